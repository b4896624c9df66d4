/*
 * Runs the separate ivo-demo-db program to build the demo SQLite database, then checks the result.
 * Two builds must give byte-identical files, the row counts must match the requested sizes, the
 * column types must be as expected, and each order's total must match its lines. The invoices
 * report must print every line amount and order total in the order that SQLite computes them.
 * Build returns the builder's error output on failure and nothing on success. Digest hashes a file
 * so that two builds can be compared, and Printed turns SQLite's printf text into the grouped form
 * the invoice shows.
 */
#include "engine/report_support.h"

#include "engine/kelmethods.h"
#include "host/dbtables.h"
#include "host/formfile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace ivo;

namespace {

// The demo database builder sits beside the tests in the build tree.
QString DemoBuilder()
{
    // The path is relative to the test binary's folder. Both tests skip when nothing is there.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../apps/ivo-demo-db");
}

// The default sizes are 20 customers, 12 products and 300 orders, matching the counts checked
// below. Passing an empty list leaves the sizes to the builder.
QString Build(const QString& File, const QStringList& Sizes = {"--customers", "20", "--products", "12", "--orders",
                                                                 "300"})
{
    QProcess p;
    p.start(DemoBuilder(), QStringList{File} + Sizes);
    // A start failure, a run longer than 60 seconds or a nonzero exit code all return the
    // builder's error output as the failure text.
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
    // Equal SHA-256 digests show that the same sizes always give the same file.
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
    // The parameter is set before Open so that the query runs with id 5.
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
        // The tolerance is 0.01 × 6 = 0.06: at most six lines, and each line can be up to a cent
        // below its exact value.
        EXPECT_NEAR(q.Fields()[0]->AsFloat(), q.Fields()[1]->AsFloat(), 0.01 * 6) << "each line rounds down to the cent";
    }
    EXPECT_EQ(orders, 300);
}

// An amount as the demo invoice prints it (ffNumber, two digits), from the
// database's own rendering of the value.
QString Printed(const QString& Fixed)
{
    // Example: "-12345.60" is negative, so the whole part is "12345". The loop inserts a comma at
    // position 2, giving "12,345", and the result is "-12,345.60". For "1234567.00" the commas go
    // in at 4 and then at 1, giving "1,234,567.00". SQLite's printf('%.2f') always supplies the
    // point this relies on.
    const bool negative = Fixed.startsWith(QLatin1Char('-'));
    QString whole = Fixed.section(QLatin1Char('.'), 0, 0).mid(negative ? 1 : 0);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + Fixed.section(QLatin1Char('.'), 1);
}

// Every invoice of the demo prints the amounts of its lines and its total as
// SQLite computes them, also where an invoice's first line is a whole amount
// and a later one is not.
TEST(DemoDatabaseTest, InvoicesPrintTheDatabasesAmountsAndTotals)
{
    if (!QFile::exists(DemoBuilder()))
        GTEST_SKIP() << "ivo-demo-db is not built";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.sqlite"));
    ASSERT_EQ(Build(file, {}), QString());

    // The expected amounts, in the order the invoices print them.
    QStringList expected;
    // Counts the orders whose first line is an integer product and that have at least one real
    // product in a later line. The check at the end needs this case to be present in the data.
    int wholeThenFraction = 0;
    {
        // A separate named connection keeps the default connection untouched. The enclosing block
        // destroys the handle and the queries before removeDatabase, so the connection is no
        // longer in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-expected"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery lines(db);
        ASSERT_TRUE(lines.exec(QStringLiteral(
            "SELECT l.order_id, printf('%.2f', l.quantity * l.unit_price), "
            "  (SELECT printf('%.2f', SUM(t.quantity * t.unit_price)) FROM order_lines t WHERE t.order_id = l.order_id), "
            "  l.line_no = (SELECT MAX(t.line_no) FROM order_lines t WHERE t.order_id = l.order_id) "
            "FROM orders o JOIN order_lines l ON l.order_id = o.id ORDER BY o.id, l.line_no")));
        // Each line adds its amount. The last line of an order (column 3 true) also adds the order
        // total, which is the same order the invoice prints them in.
        while (lines.next()) {
            expected << Printed(lines.value(1).toString());
            if (lines.value(3).toBool())
                expected << Printed(lines.value(2).toString());
        }
        QSqlQuery mixed(db);
        ASSERT_TRUE(mixed.exec(QStringLiteral(
            "SELECT count(*) FROM orders o WHERE "
            "  (SELECT typeof(l.quantity * l.unit_price) FROM order_lines l WHERE l.order_id = o.id "
            "   ORDER BY l.line_no LIMIT 1) = 'integer' "
            "  AND EXISTS (SELECT 1 FROM order_lines l WHERE l.order_id = o.id "
            "              AND typeof(l.quantity * l.unit_price) = 'real')")));
        ASSERT_TRUE(mixed.next());
        wholeThenFraction = mixed.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-expected"));
    ASSERT_GT(wholeThenFraction, 0) << "the demo data has invoices whose first line is a whole amount";

    // The form file comes from the examples folder, reached relative to the test data folder.
    QFile formFile(QStringLiteral(IVO_TEST_DATA_DIR "/../../../examples/invoices.kfm"));
    ASSERT_TRUE(formFile.open(QIODevice::ReadOnly));
    TMethodTable methods;
    KelAddStandardMethods(methods);
    TFormRoot root;
    ReadForm(formFile.readAll(), QStringLiteral("invoices.kfm"), root, methods.Resolver());
    // Each query in the form is pointed at the temporary database before the report runs.
    for (int i = 0; i < root.ComponentCount(); ++i)
        if (auto* query = dynamic_cast<TQuery*>(root.Components(i)))
            query->SetDatabaseName(file);
    TKelReport* report = nullptr;
    for (int i = 0; i < root.ComponentCount() && report == nullptr; ++i)
        report = dynamic_cast<TKelReport*>(root.Components(i));
    ASSERT_NE(report, nullptr);
    // The prompt and status output are turned off, and the page goes to screen with an empty
    // preview handler. The rendered pages are then taken from the page with TakeIvoFile.
    report->SetPrompt(false);
    report->SetSuppressStatus(true);
    TKelPage* page = report->Page();
    page->PageSetup()->SetDestination(destScreen);
    page->OnPreview = [](TPersistent*) {};
    report->Run();
    std::unique_ptr<TIvoIvoFile> pages = page->TakeIvoFile();
    ASSERT_TRUE(pages);
    const QStringList printed = test::Flatten(test::PageTexts(*pages));

    // Each expected amount appears, in order, among the printed texts.
    qsizetype at = 0;
    // Each search starts one text after the previous match. This enforces the order, and an amount
    // expected twice needs two separate printed occurrences.
    for (const QString& amount : expected) {
        const qsizetype found = printed.indexOf(amount, at);
        ASSERT_GE(found, 0) << "not printed (after text " << at << "): " << amount.toStdString();
        at = found + 1;
    }
}

}  // namespace
