/*
 * Tests data components stored in forms. A database, a query, a table and a data source are
 * written by WriteForm and read back by ReadForm, and the test checks what the text keeps and
 * leaves out, and that the table opens only once the whole form is read. The file also tests
 * reading TableType through property info and a query whose parameters follow a master data set.
 */
#include "host/dbtables.h"
#include "host/formfile.h"
#include "host/typinfo.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

QString Fixture(const char* Name)
{
    // IVO_TEST_DATA_DIR is a string literal, so the prefix is joined at compile time.
    return QStringLiteral(IVO_TEST_DATA_DIR "/") + QLatin1String(Name);
}

TEST(DataFormTest, ComponentsRoundTripThroughAFormAndOpenOnceLoaded)
{
    TFormRootPtr form(new TFormRoot);
    form->SetName(QStringLiteral("OrdersForm"));
    auto* db = new TDatabase(form.get());
    db->SetName(QStringLiteral("dbShop"));
    db->SetDriverName(QStringLiteral("PSQL"));
    db->SetDatabaseName(QStringLiteral("Shop"));
    db->SetParams({QStringLiteral("HOST=db.example"), QStringLiteral("PASSWORD ENV=SHOP_PASSWORD")});
    // This password lives only on the object: the written text must not contain it.
    db->SetPassword(QStringLiteral("never-in-a-form"));
    auto* query = new TQuery(form.get());
    query->SetName(QStringLiteral("qryOrders"));
    query->SetDatabaseName(QStringLiteral("Shop"));
    query->SetSQL({QStringLiteral("SELECT *"), QStringLiteral("FROM orders WHERE id = :id")});
    auto* table = new TTable(form.get());
    table->SetName(QStringLiteral("tblCustomers"));
    table->SetTableType(ttASCII);
    table->SetTableName(Fixture("customers.csv"));
    // The table is opened before writing, so the form stores Active = True. The database is never
    // opened, so no Connected line is written.
    table->Open();
    auto* source = new TDataSource(form.get());
    source->SetName(QStringLiteral("dsCustomers"));
    source->SetDataSet(table);

    const QByteArray text = WriteForm(*form);
    EXPECT_FALSE(text.contains("never-in-a-form"));
    EXPECT_TRUE(text.contains("TableType = ttASCII")) << text.constData();
    EXPECT_TRUE(text.contains("Active = True")) << text.constData();
    EXPECT_FALSE(text.contains("Connected")) << "a closed database is stored closed";

    TFormRoot loaded;
    ReadForm(text, QStringLiteral("orders.kfm"), loaded);
    auto* t = dynamic_cast<TTable*>(loaded.FindComponent(QStringLiteral("tblCustomers")));
    auto* s = dynamic_cast<TDataSource*>(loaded.FindComponent(QStringLiteral("dsCustomers")));
    auto* q = dynamic_cast<TQuery*>(loaded.FindComponent(QStringLiteral("qryOrders")));
    auto* d = dynamic_cast<TDatabase*>(loaded.FindComponent(QStringLiteral("dbShop")));
    ASSERT_TRUE(t && s && q && d);
    // The table opened from its stored Active flag after reading. The data source's link at 358
    // was restored by name.
    EXPECT_TRUE(t->Active()) << "the table opens once the whole form is read";
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(s->DataSet(), t);
    EXPECT_EQ(q->SQL(), query->SQL());
    // The single parameter comes from ":id" in the SQL text that was read back.
    EXPECT_EQ(q->Params().Count(), 1);
    EXPECT_EQ(d->DriverName(), QStringLiteral("PSQL"));
    EXPECT_EQ(d->Params(), db->Params());
}

TEST(DataFormTest, TableTypeIsReadableByName)
{
    // Report variables ask a data set for "TableType" without knowing its class.
    TTable table(nullptr);
    table.SetTableType(ttASCII);
    const TPropInfo* info = FindPropInfo(table.ClassInfo(), QStringLiteral("TableType"));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->IsOrdinal());
    // The ordinal property reads as the enumeration's ordinal, which for ttASCII this test expects
    // to be 4.
    EXPECT_EQ(info->GetOrdinal(table), 4);
    TQuery query(nullptr);
    // TQuery has no such property, so the lookup gives null instead of throwing.
    EXPECT_EQ(FindPropInfo(query.ClassInfo(), QStringLiteral("TableType")), nullptr);
}

}  // namespace

TEST(MasterDetailQuery, ParametersFollowTheMasterRecord)
{
    TMemoryTable master(nullptr);
    master.FieldDefs().Add("id", ftInteger);
    master.AppendRecord({2});
    master.AppendRecord({5});
    TDataSource source(nullptr);
    source.SetDataSet(&master);
    TQuery detail(nullptr);
    // An in-memory SQLite database is enough, because the SQL reads only the parameter.
    detail.SetDatabaseName(":memory:");
    detail.SetSQLText("SELECT :id * 10 AS tens");
    detail.SetDataSource(&source);
    master.Open();
    detail.Open();
    // The master's first id is 2, so 2 × 10 = 20. After Next the id is 5, and the detail reruns to
    // give 50.
    EXPECT_EQ(detail.FieldByName("tens")->AsInteger(), 20);
    master.Next();
    EXPECT_EQ(detail.FieldByName("tens")->AsInteger(), 50);
    TDataSource own(nullptr);
    own.SetDataSet(&detail);
    // This source wraps the detail itself, so making it the detail's master would form a loop.
    EXPECT_THROW(detail.SetDataSource(&own), EDatabaseError);
}
