#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace ivo;

namespace {

// The demo database builder sits beside the tests in the build tree.
QString DemoBuilder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../apps/ivo-demo-db");
}

QString Build(const QString& File)
{
    QProcess p;
    p.start(DemoBuilder(), {File, "--customers", "20", "--products", "12", "--orders", "300"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

QByteArray Digest(const QString& File)
{
    QFile f(File);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST(DemoDatabaseTest, BuildsTheSameDataEveryTime)
{
    if (!QFile::exists(DemoBuilder()))
        GTEST_SKIP() << "ivo-demo-db is not built";
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.sqlite"));
    const QString b = dir.filePath(QStringLiteral("b.sqlite"));
    ASSERT_EQ(Build(a), QString());
    ASSERT_EQ(Build(b), QString());
    EXPECT_EQ(Digest(a), Digest(b));

    TQuery q(nullptr);
    q.SetDatabaseName(a);
    q.SetSQLText(QStringLiteral("SELECT (SELECT count(*) FROM customers) AS customers, "
                                "(SELECT count(*) FROM products) AS products, "
                                "(SELECT count(*) FROM orders) AS orders"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("customers"))->AsInteger(), 20);
    EXPECT_EQ(q.FieldByName(QStringLiteral("products"))->AsInteger(), 12);
    EXPECT_EQ(q.FieldByName(QStringLiteral("orders"))->AsInteger(), 300);
    q.Close();

    // Every product has a PNG picture and notes; the types come from the schema.
    q.SetSQLText(QStringLiteral("SELECT picture, notes, unit_price FROM products WHERE id = :id"));
    q.ParamByName(QStringLiteral("id")).SetAsInteger(5);
    q.Open();
    EXPECT_EQ(q.Fields()[0]->DataType(), ftGraphic);
    EXPECT_EQ(q.Fields()[1]->DataType(), ftMemo);
    EXPECT_EQ(q.Fields()[2]->DataType(), ftCurrency);
    TMemoryStream picture;
    q.Fields()[0]->SaveToStream(picture);
    EXPECT_TRUE(picture.Data().startsWith("\x89PNG"));
    EXPECT_FALSE(q.Fields()[1]->AsString().isEmpty());
    q.Close();

    // An order's total is the sum of its discounted lines, each rounded down
    // to the cent (at most six lines).
    q.SetSQLText(QStringLiteral(
        "SELECT o.total, SUM(l.quantity * l.unit_price * (100 - l.discount) / 100.0) AS lines "
        "FROM orders o JOIN order_lines l ON l.order_id = o.id GROUP BY o.id ORDER BY o.id"));
    q.Open();
    int orders = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        ++orders;
        EXPECT_NEAR(q.Fields()[0]->AsFloat(), q.Fields()[1]->AsFloat(), 0.01 * 6) << "each line rounds down to the cent";
    }
    EXPECT_EQ(orders, 300);
}

}  // namespace
