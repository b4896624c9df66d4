/*
 * Tests TKelDBVar, the report variable that reads one field of a data set through a data source.
 * DataForm builds a report page with a memory table of two orders holding fields of several types.
 * Var binds a new variable to one field at the detail's update level. Update performs one update
 * step by hand; after it the variable answers from the current record and DataLast from the one
 * before. The tests cover type mapping, nulls, memo lines, missing fields, how a run opens and
 * closes data sets, text tables and when the display text is made.
 */
#include "engine/kelrep.h"
#include "host/dbtables.h"
#include "values/kelfloat.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// A page with a memory table of orders behind a data source.
struct DataForm {
    // Declared first: members are built in declaration order and every later one is given &Form,
    // just as Page needs Report to exist already.
    TComponent Form{nullptr};
    TKelReport* Report = new TKelReport(&Form);
    TKelGrouppage* Page = Report->ToolAddPage();
    TMemoryTable* Orders = new TMemoryTable(&Form);
    TDataSource* Source = new TDataSource(&Form);

    DataForm()
    {
        Page->AddMainBands();
        Orders->FieldDefs().Add("Customer", ftString, 20);
        Orders->FieldDefs().Add("Qty", ftInteger);
        Orders->FieldDefs().Add("Price", ftCurrency);
        Orders->FieldDefs().Add("Shipped", ftDate);
        Orders->FieldDefs().Add("Notes", ftMemo);
        Orders->FieldDefs().Add("Serial", ftLargeint);
        // Ann has a null Shipped and a two-line memo; Bob has a null Qty and no memo; Serial
        // exercises the large-integer type.
        Orders->AppendRecord({"Ann", 3, 1.5, QVariant(), "first line\nsecond", 7});
        Orders->AppendRecord({"Bob", QVariant(), 2.25, 45000.0, QVariant(), 8});
        Source->SetDataSet(Orders);
    }

    TKelDBVar* Var(const char* Field)
    {
        auto* v = new TKelDBVar(&Form);
        v->SetParent(Page);
        v->SetDataSource(Source);
        v->SetDataField(Field);
        v->SetUpdateLevel(Page->Detail()->UpdateLevel());
        return v;
    }
};

// UpdateLast comes first so the value read at the previous update becomes DataLast before
// UpdateData reads the current record; after moving from Ann to Bob, DataLast is "Ann".
void Update(TKelVar* V)
{
    V->UpdateLast();
    V->SetUpdateMode(umNeedUpdate);
    V->UpdateData();
}

}  // namespace

TEST(KelDBVar, ReadsEachFieldKind)
{
    DataForm f;
    f.Orders->Open();
    TKelDBVar* customer = f.Var("Customer");
    TKelDBVar* qty = f.Var("qty");  // field names are found without regard to case
    TKelDBVar* price = f.Var("Price");
    TKelDBVar* shipped = f.Var("Shipped");
    TKelDBVar* notes = f.Var("Notes");
    TKelDBVar* serial = f.Var("Serial");
    for (TKelDBVar* v : {customer, qty, price, shipped, notes, serial})
        v->Initialize();

    EXPECT_EQ(customer->DataType(), dtypeString);
    EXPECT_EQ(qty->DataType(), dtypeInteger);
    EXPECT_EQ(price->DataType(), dtypeCurrency);
    EXPECT_EQ(shipped->DataType(), dtypeDateTime);
    EXPECT_EQ(notes->DataType(), dtypeMemo);
    EXPECT_EQ(serial->DataType(), dtypeUnknown) << "large integers are not read";

    for (TKelDBVar* v : {customer, qty, price, shipped, notes, serial})
        Update(v);
    EXPECT_EQ(customer->AsString(), "Ann");
    EXPECT_EQ(qty->AsInteger(), 3);
    // The raw value counts ten-thousandths: the record's 1.5 is 15000.
    EXPECT_EQ(price->AsCurrency(), Currency::FromRaw(15000));
    EXPECT_TRUE(shipped->IsNull());
    EXPECT_EQ(shipped->AsString(), "") << "a null date has empty text";
    // The memo's single LF becomes CR LF, and the last line gets one too.
    EXPECT_EQ(notes->DataNow()->AsStream().Data(), QByteArray("first line\r\nsecond\r\n"));
    EXPECT_EQ(customer->DisplayText(), "Ann");

    f.Orders->Next();
    // Notes and Serial are not updated on Bob's record.
    for (TKelDBVar* v : {customer, qty, price, shipped})
        Update(v);
    EXPECT_EQ(customer->AsString(), "Bob");
    EXPECT_EQ(customer->DataLast()->AsString(), "Ann");
    EXPECT_TRUE(qty->IsNull());
    EXPECT_EQ(qty->AsInteger(), 0) << "a null number is 0";
    EXPECT_FALSE(shipped->IsNull());
}

// A memo's text arrives as its lines, each ended by CR LF; a line break at
// the very end ends the last line and adds no empty one.
TEST(KelDBVar, MemoTextBecomesItsLines)
{
    // Beyond LF, a lone CR also ends a line, CR LF stays as it is, and empty content gives an
    // empty stream.
    struct Case {
        QString content;
        QByteArray stream;
    } cases[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r", "a\r\n"},
        {"a\n\n", "a\r\n\r\n"},  // one empty line, then the end
        {"\n", "\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A fresh form per case, whose source is pointed at a one-field memo table.
        DataForm f;
        auto* memos = new TMemoryTable(&f.Form);
        memos->FieldDefs().Add("Notes", ftMemo);
        memos->AppendRecord({c.content});
        f.Source->SetDataSet(memos);
        memos->Open();
        TKelDBVar* notes = f.Var("Notes");
        notes->Initialize();
        Update(notes);
        EXPECT_EQ(notes->DataNow()->AsStream().Data(), c.stream) << c.content.toStdString();
    }
}

// Initialize on an open data set without the field leaves the variable with no field and unknown
// types.
TEST(KelDBVar, MissingFieldOrClosedDataSet)
{
    DataForm f;
    TKelDBVar* missing = f.Var("NoSuchField");
    f.Orders->Open();
    missing->Initialize();
    EXPECT_EQ(missing->Field(), nullptr);
    EXPECT_EQ(missing->DataType(), dtypeUnknown);
    EXPECT_EQ(missing->FieldDataType(), ftUnknown);

    f.Orders->Close();
    TKelDBVar* closed = f.Var("Qty");
    closed->Initialize();
    EXPECT_FALSE(closed->Active()) << "outside a run a closed data set stays closed";
    EXPECT_EQ(closed->FieldDataType(), ftInteger) << "the field definition still names the type";

    // Opening the data set activates the variable through its link.
    f.Orders->Open();
    EXPECT_TRUE(closed->Active());
    EXPECT_EQ(closed->DataType(), dtypeInteger);
    f.Orders->Close();
    EXPECT_FALSE(closed->Active());
    EXPECT_EQ(closed->Field(), nullptr);
}

TEST(KelDBVar, RunOpensDataSetsOnceAndClosesOnlyThoseItOpened)
{
    DataForm f;
    TKelDBVar* a = f.Var("Customer");
    TKelDBVar* b = f.Var("Qty");
    // While running, Initialize opens a closed data set and registers it with the page's
    // DataSourceManager; both variables share Source, so the list holds one entry.
    a->SetRunning(true);
    b->SetRunning(true);
    a->Initialize();
    b->Initialize();
    EXPECT_TRUE(f.Orders->Active()) << "the run opened it";
    EXPECT_EQ(f.Page->DataSourceManager()->DSList().size(), 1u) << "once, for both variables";
    f.Page->DataSourceManager()->CloseDataSources();
    EXPECT_FALSE(f.Orders->Active());

    // Already open before Initialize, the table is not closed by CloseDataSources.
    f.Orders->Open();
    a->Initialize();
    f.Page->DataSourceManager()->CloseDataSources();
    EXPECT_TRUE(f.Orders->Active()) << "open before the run: left open";

    // A data source that goes away leaves the variable without one.
    f.Source->Free();
    EXPECT_EQ(a->DataSource(), nullptr);
    EXPECT_TRUE(f.Page->DataSourceManager()->DSList().empty());
}

TEST(KelDBVar, TextTablesNeverGiveNulls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.csv");
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Customer,Qty\nAnn,\n");
    csv.close();

    DataForm f;
    auto* table = new TTable(&f.Form);
    // An ASCII table read from the CSV written above, in which Ann's Qty is empty.
    table->SetTableType(ttASCII);
    table->SetTableName(path);
    f.Source->SetDataSet(table);
    table->Open();
    TKelDBVar* qty = f.Var("Qty");
    qty->Initialize();
    Update(qty);
    EXPECT_FALSE(qty->IsNull()) << "a text table's empty value is not null";
}

TEST(KelDBVar, FieldMissingOnlyWhenTheOpenDataSetLacksIt)
{
    DataForm f;
    TKelDBVar* misspelt = f.Var("Custmer");
    TKelDBVar* present = f.Var("customer");
    // An empty field name counts as missing once the data set is open.
    TKelDBVar* unnamed = f.Var("");
    auto* unbound = new TKelDBVar(&f.Form);
    unbound->SetParent(f.Page);
    unbound->SetDataField("Customer");
    // A closed data set cannot tell which fields it will have.
    EXPECT_FALSE(misspelt->FieldMissing());
    f.Orders->Open();
    EXPECT_TRUE(misspelt->FieldMissing());
    EXPECT_FALSE(present->FieldMissing()) << "field names match in any case";
    EXPECT_TRUE(unnamed->FieldMissing());
    EXPECT_FALSE(unbound->FieldMissing()) << "without a data source there is no field to miss";
}

// The display text is made when first asked for, from the record of the
// update; once asked for, every update makes it, so that it stays the
// update's text even when the data set has moved on before it is read.
TEST(KelDBVar, DisplayTextIsThatOfTheLastUpdate)
{
    DataForm f;
    f.Orders->Open();
    TKelDBVar* price = f.Var("Price");
    price->Initialize();
    Update(price);
    f.Orders->Next();
    Update(price);
    EXPECT_EQ(price->DisplayText(), "2.25");

    // DisplayText was asked for above, so this update makes the text from record 1 at once, and
    // the Next after it does not change it.
    f.Orders->First();
    Update(price);
    f.Orders->Next();
    EXPECT_EQ(price->DisplayText(), "1.5") << "the first record's text, though the data set moved on";
}
