/*
 * Tests TModelDataSet, which reads a Qt item model into records. Column types are inferred from
 * the values, a QSqlQueryModel is read past its first fetch, and a custom model gives its edit
 * values instead of its display text. Each Open or Refresh reads the model anew, header names are
 * made unique or made up, and a missing or destroyed model fails with a clear error. Contents
 * renders a whole data set as one string for comparison, and PriceModel is a small two-column
 * model whose display and edit roles differ.
 */
#include "host/dbmodel.h"
#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace ivo;

namespace {

// The values of every record, as AsString gives them, rows joined by "|".
QString Contents(TDataSet& DataSet)
{
    // Contents walks from First until Eof, so it leaves the cursor past the last record. Null
    // values print as "null", which keeps them apart from empty text.
    QStringList rows;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        QStringList values;
        for (int i = 0; i < DataSet.FieldCount(); ++i)
            values << (DataSet.Fields()[i]->IsNull() ? QStringLiteral("null") : DataSet.Fields()[i]->AsString());
        rows << values.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char('|'));
}

// A model of the application's own: a fixed table whose display text
// differs from its edit value, as views of formatted amounts often have.
class PriceModel : public QAbstractTableModel {
public:
    struct Row {
        QString Item;
        QVariant Price;  // null for "on request"
    };
    std::vector<Row> Rows;

    // The table is flat: any valid parent has no rows.
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : int(Rows.size());
    }
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : 2; }
    // Column 0 answers only the display role. Column 1 gives the raw price, possibly null, for the
    // edit role, and formatted text for display: 12.5 shows as "€ 12.5" but edits as 12.5.
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        const Row& row = Rows[size_t(Index.row())];
        if (Index.column() == 0)
            return Role == Qt::DisplayRole ? QVariant(row.Item) : QVariant();
        if (Role == Qt::EditRole)
            return row.Price;
        if (Role == Qt::DisplayRole)
            return row.Price.isNull() ? QStringLiteral("on request") : QStringLiteral("€ %1").arg(row.Price.toDouble());
        return QVariant();
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
            return QVariant();
        return Section == 0 ? QStringLiteral("Item") : QStringLiteral("Price");
    }
    // The reset brackets the swap so that anything attached to the model sees a full reset.
    void Replace(std::vector<Row> NewRows)
    {
        beginResetModel();
        Rows = std::move(NewRows);
        endResetModel();
    }
};

class ModelDataSetTest : public testing::Test {
protected:
    TComponent form{nullptr};
    // The data set is owned by form, so it goes away with the fixture.
    TModelDataSet* data = new TModelDataSet(&form);
};

TEST_F(ModelDataSetTest, StandardItemModelColumnsTakeTheTypesOfTheirValues)
{
    QStandardItemModel model(0, 7);
    model.setHorizontalHeaderLabels({"Name", "Qty", "Big", "Price", "Due", "Paid", "Mixed"});
    auto row = [](std::initializer_list<QVariant> Values) {
        QList<QStandardItem*> items;
        for (const QVariant& v : Values) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            items << item;
        }
        return items;
    };
    // 1 << 40 does not fit in 32 bits, so the Big column becomes ftLargeint.
    model.appendRow(row({"Bolt", 3, qlonglong(1) << 40, 1.5, QDate(2024, 3, 5), true, 7}));
    // Whole and real numbers make a float column; a null cell stays null.
    model.appendRow(row({"Nut", QVariant(), 2, 2, QDate(2024, 3, 6), false, "seven"}));
    data->SetModel(&model);
    data->Open();

    const struct {
        const char* Field;
        TFieldType Type;
    } cases[] = {
        {"Name", ftString}, {"Qty", ftInteger}, {"Big", ftLargeint}, {"Price", ftFloat},
        {"Due", ftDate},    {"Paid", ftBoolean},
        // An integer in one row and text in another: only text holds both.
        {"Mixed", ftString},
    };
    for (const auto& c : cases) {
        ASSERT_NE(data->FindField(c.Field), nullptr) << c.Field;
        EXPECT_EQ(data->FindField(c.Field)->DataType(), c.Type) << c.Field;
    }
    EXPECT_EQ(data->RecordCount(), 2);
    EXPECT_EQ(data->FieldByName("Big")->AsLargeInt(), int64_t(1) << 40);
    // A date reads back as a date-time at midnight.
    EXPECT_EQ(data->FieldByName("Due")->AsDateTime(), DataDateTimeFromQt(QDate(2024, 3, 5), QTime(0, 0)));
    data->Next();
    EXPECT_TRUE(data->FieldByName("Qty")->IsNull());
    EXPECT_EQ(data->FieldByName("Price")->AsFloat(), 2.0);
    EXPECT_EQ(data->FieldByName("Mixed")->AsString(), "seven");
}

TEST_F(ModelDataSetTest, SqlQueryModelIsReadToItsEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString connection = QStringLiteral("model-test");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath("orders.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE orders (id INTEGER, customer TEXT, amount REAL, note TEXT)");
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO orders VALUES (?, ?, ?, ?)");
        // More rows than QSqlQueryModel fetches at once (256).
        for (int i = 1; i <= 600; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(QStringLiteral("Customer %1").arg(i));
            insert.addBindValue(i * 1.25);
            // Even ids get a null string, so id 600 has a null note at 559.
            insert.addBindValue(i % 2 ? QVariant(QStringLiteral("odd")) : QVariant(QMetaType(QMetaType::QString)));
            ASSERT_TRUE(insert.exec());
        }
        db.commit();
    }
    {
        QSqlQueryModel model;
        model.setQuery("SELECT id, customer, amount, note FROM orders ORDER BY id", QSqlDatabase::database(connection));
        data->SetModel(&model);
        data->Open();
        EXPECT_EQ(data->RecordCount(), 600);
        // SQLite's integer column comes through as ftLargeint, not ftInteger.
        EXPECT_EQ(data->FieldByName("id")->DataType(), ftLargeint);
        EXPECT_EQ(data->FieldByName("customer")->DataType(), ftString);
        EXPECT_EQ(data->FieldByName("amount")->DataType(), ftFloat);
        EXPECT_EQ(data->FieldByName("note")->DataType(), ftString);
        data->Last();
        EXPECT_EQ(data->FieldByName("id")->AsInteger(), 600);
        // 600 × 1.25 = 750.
        EXPECT_EQ(data->FieldByName("amount")->AsFloat(), 750.0);
        EXPECT_TRUE(data->FieldByName("note")->IsNull());
        data->Close();
    }
    QSqlDatabase::removeDatabase(connection);
}

TEST_F(ModelDataSetTest, CustomModelGivesEditValuesAndNulls)
{
    PriceModel model;
    model.Rows = {{"Lantern", 12.5}, {"Tent", QVariant()}};
    data->SetModel(&model);
    data->Open();
    // The raw price, not the "€ 12.5" the view shows.
    EXPECT_EQ(data->FieldByName("Price")->DataType(), ftFloat);
    EXPECT_EQ(Contents(*data), "Lantern,12.5|Tent,null");
}

TEST_F(ModelDataSetTest, EachOpeningReadsTheModelAsItIsThen)
{
    PriceModel model;
    model.Rows = {{"Lantern", 12.5}};
    data->SetModel(&model);
    data->Open();
    EXPECT_EQ(Contents(*data), "Lantern,12.5");
    data->Close();

    model.Replace({{"Rope", 3}, {"Stove", 40.25}});
    data->Open();
    EXPECT_EQ(Contents(*data), "Rope,3|Stove,40.25");

    // While open, the records stay what was read until Refresh.
    model.Replace({{"Pump", 9}});
    EXPECT_EQ(Contents(*data), "Rope,3|Stove,40.25");
    data->Refresh();
    EXPECT_EQ(Contents(*data), "Pump,9");
}

TEST_F(ModelDataSetTest, RefreshAfterTheColumnsChangedReopens)
{
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({"A"});
    model.setItem(0, 0, new QStandardItem("x"));
    data->SetModel(&model);
    data->Open();
    // The model now has two columns. Refresh sees that the field names no longer match and reopens
    // with B and C.
    model.setHorizontalHeaderLabels({"B", "C"});
    model.setItem(0, 1, new QStandardItem("y"));
    data->Refresh();
    ASSERT_TRUE(data->Active());
    EXPECT_EQ(data->GetFieldNames(), QStringList({"B", "C"}));
    EXPECT_EQ(Contents(*data), "x,y");
}

TEST_F(ModelDataSetTest, HeadersGiveNamesAndMissingOnesAreMadeUp)
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderItem(0, new QStandardItem("Name"));
    model.setHorizontalHeaderItem(1, new QStandardItem("name"));
    data->SetModel(&model);
    // QStandardItemModel numbers a column without a header item itself.
    EXPECT_EQ(data->GetFieldNames(), QStringList({"Name", "name_2", "3"}));
}

TEST_F(ModelDataSetTest, EmptyColumnsAreTextAndAnEmptyModelOpens)
{
    // Columns with no values to judge by become ftString.
    QStandardItemModel model(0, 2);
    data->SetModel(&model);
    data->Open();
    EXPECT_TRUE(data->IsEmpty());
    EXPECT_EQ(data->FieldCount(), 2);
    EXPECT_EQ(data->Fields()[0]->DataType(), ftString);
}

TEST_F(ModelDataSetTest, OpeningWithoutAModelOrAfterItWentFailsClearly)
{
    EXPECT_THROW(data->Open(), EDatabaseError);
    auto model = std::make_unique<QStandardItemModel>(1, 1);
    data->SetModel(model.get());
    data->Open();
    // Destroying the model leaves the records already read in place. After Close, the data set
    // reports no model.
    model.reset();
    // What was read stays readable; the next opening names the problem.
    EXPECT_EQ(data->RecordCount(), 1);
    data->Close();
    EXPECT_EQ(data->Model(), nullptr);
    try {
        data->Open();
        FAIL() << "opened without a model";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains("has no model")) << E.what();
    }
}

}  // namespace
