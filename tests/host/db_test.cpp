/*
 * Tests the host data-access layer: memory tables, fields and their conversions, field
 * definitions, data links and a forward-reading buffer. Most tests build a TMemoryTable, declare
 * columns through FieldDefs, and append rows before or after Open. They then check the cursor
 * (First, Next, Prior, Last, MoveBy, Bof, Eof, RecNo) and the typed getters of the fields it
 * exposes. NumberSource overrides the fetch, restart and count hooks of TDataSet and counts how
 * often they are called. That lets the read-forward tests check when records stay buffered and
 * when the source is read again. The link tests put a TDataSource between a table and a link and
 * check the order of the notifications.
 */
#include "host/db.h"
#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

using namespace ivo;

namespace {

// A memory table with one column of every kind the engine reads, a full row
// and a row of nulls.
struct TypedTable {
    // owner is declared before table, so it is built first and already exists when the table is
    // created with its address.
    TComponent owner{nullptr};
    TMemoryTable* table = new TMemoryTable(&owner);

    TypedTable()
    {
        table->SetName(QStringLiteral("tblTyped"));
        TFieldDefs& defs = table->FieldDefs();
        defs.Add(QStringLiteral("S"), ftString, 20);
        defs.Add(QStringLiteral("I"), ftInteger);
        defs.Add(QStringLiteral("F"), ftFloat);
        defs.Add(QStringLiteral("C"), ftCurrency);
        defs.Add(QStringLiteral("D"), ftDate);
        defs.Add(QStringLiteral("DT"), ftDateTime);
        defs.Add(QStringLiteral("B"), ftBoolean);
        defs.Add(QStringLiteral("M"), ftMemo);
        defs.Add(QStringLiteral("G"), ftGraphic);
        // Values arrive as text or plain numbers and are read back according to each column's
        // type. The currency text has four decimals, so it reads back with raw value 123456, and
        // the graphic bytes get an explicit length of 6 so the whole array is stored.
        table->AppendRecord({"abc", 42, 2.5, "12.3456", "2024-02-29", "2024-02-29 13:45:00", true,
                             "line 1\nline 2", QByteArray("\x89PNG\0\1", 6)});
        // The second row has one invalid QVariant per column, and the tests read every field of it
        // as null.
        table->AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                             QVariant(), QVariant()});
        // The table is opened after both rows are appended, so the cursor starts on the full row
        // and Next reaches the null row.
        table->Open();
    }
};

// TMemoryTable counts as a TDataSet but not as a TDBDataSet, while TQuery passes for each name
// checked; testing for "TQuery" tells a query apart from a table.
TEST(DataSetTest, ClassNamesServeTheQueryKindTest)
{
    TQuery query(nullptr);
    TTable table(nullptr);
    TMemoryTable memory(nullptr);
    EXPECT_TRUE(query.InheritsFrom("TQuery"));
    EXPECT_TRUE(query.InheritsFrom("TDBDataSet"));
    EXPECT_TRUE(query.InheritsFrom("TDataSet"));
    EXPECT_FALSE(table.InheritsFrom("TQuery"));
    EXPECT_EQ(table.ClassName(), QStringLiteral("TTable"));
    EXPECT_TRUE(memory.InheritsFrom("TDataSet"));
    EXPECT_FALSE(memory.InheritsFrom("TDBDataSet"));
}

TEST(DataSetTest, CursorWalksForwardAndBack)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    for (int i = 1; i <= 3; ++i)
        t.AppendRecord({i});
    // Rows appended before Open are kept, but RecordCount reads 0 until the data set is open.
    EXPECT_EQ(t.RecordCount(), 0) << "a closed data set counts nothing";
    t.Open();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 3);
    QList<int> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen << t.FieldByName(QStringLiteral("n"))->AsInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Moving past the last record leaves the cursor on it.
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 3);
    // RecNo is 1-based, and after the loop it stays at 3, not 4.
    EXPECT_EQ(t.RecNo(), 3);
    t.Prior();
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 2);
    EXPECT_FALSE(t.Eof());
    // Last sets Eof at once, whereas Open on a non-empty table leaves Eof false.
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 3);
    // MoveBy returns the distance actually moved: from record 3, a move of -2 lands on record 1.
    EXPECT_EQ(t.MoveBy(-2), -2);
    EXPECT_EQ(t.RecNo(), 1);
    // Prior on record 1 stays on that record and sets Bof.
    t.Prior();
    EXPECT_TRUE(t.Bof());
}

TEST(DataSetTest, EmptyDataSetIsAtBothEnds)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    t.Open();
    // With no rows, First sets both Eof and Bof, and every field reads as null.
    t.First();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Fields()[0]->IsNull());
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(DataSetTest, ClosedDataSetRefusesToMove)
{
    TMemoryTable t(nullptr);
    t.SetName(QStringLiteral("tblClosed"));
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    try {
        // Moving a closed data set raises EDatabaseError, and its message carries the data set's
        // name.
        t.First();
        FAIL() << "First on a closed data set must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tblClosed"))) << e.what();
    }
}

TEST(DataSetTest, UnknownFieldNamesFieldAndDataSet)
{
    TypedTable t;
    EXPECT_EQ(t.table->FindField(QStringLiteral("Missing")), nullptr);
    try {
        // FindField returns nullptr for an unknown name, while FieldByName raises an error that
        // names the quoted field and the data set.
        t.table->FieldByName(QStringLiteral("Missing"));
        FAIL() << "FieldByName must raise";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'Missing'"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tblTyped"))) << e.what();
    }
    // The lookup "dt" matches without regard to case, and FieldName returns the declared spelling
    // "DT".
    EXPECT_EQ(t.table->FieldByName(QStringLiteral("dt"))->FieldName(), QStringLiteral("DT"));
}

TEST(DataSetTest, FieldsHaveTheClassesOfTheirTypes)
{
    TypedTable t;
    const struct {
        const char* Field;
        const char* Class;
        TFieldType Type;
    } cases[] = {
        {"S", "TStringField", ftString},   {"I", "TIntegerField", ftInteger},
        {"F", "TFloatField", ftFloat},     {"C", "TCurrencyField", ftCurrency},
        {"D", "TDateField", ftDate},       {"DT", "TDateTimeField", ftDateTime},
        {"B", "TBooleanField", ftBoolean}, {"M", "TMemoField", ftMemo},
        {"G", "TGraphicField", ftGraphic},
    };
    // Each column's field object has the class that matches its declared type; the graphic field
    // also counts as a TBlobField.
    for (const auto& c : cases) {
        TField* f = t.table->FieldByName(QLatin1String(c.Field));
        EXPECT_TRUE(f->InheritsFrom(c.Class)) << c.Field << " is a " << f->ClassName().toStdString();
        EXPECT_EQ(f->DataType(), c.Type) << c.Field;
    }
    EXPECT_TRUE(t.table->FieldByName(QStringLiteral("G"))->InheritsFrom("TBlobField"));
    // Integer fields are right-justified, and a string field's display width is its declared size
    // of 20.
    EXPECT_EQ(t.table->FieldByName(QStringLiteral("I"))->Alignment(), taRightJustify);
    EXPECT_EQ(t.table->FieldByName(QStringLiteral("S"))->DisplayWidth(), 20);
}

TEST(DataSetTest, FieldTypeOrdinalsAreTheCustomaryOnes)
{
    // Report variables map these numbers to value kinds.
    EXPECT_EQ(int(ftString), 1);
    EXPECT_EQ(int(ftCurrency), 7);
    EXPECT_EQ(int(ftAutoInc), 14);
    EXPECT_EQ(int(ftMemo), 16);
    EXPECT_EQ(int(ftGraphic), 17);
    EXPECT_EQ(int(ftWideString), 24);
    EXPECT_EQ(int(ftLargeint), 25);
    EXPECT_EQ(int(ftTimeStamp), 36);
    EXPECT_EQ(int(ftWideMemo), 39);
    EXPECT_EQ(int(ftSingle), 51);
    // FieldTypeName gives the type's name without the ft prefix.
    EXPECT_EQ(FieldTypeName(ftFMTBcd), QStringLiteral("FMTBcd"));
}

TEST(FieldTest, ValuesConvertPerType)
{
    TypedTable t;
    auto f = [&](const char* name) { return t.table->FieldByName(QLatin1String(name)); };
    EXPECT_EQ(f("S")->AsString(), QStringLiteral("abc"));
    EXPECT_EQ(f("I")->AsInteger(), 42);
    EXPECT_EQ(f("I")->AsString(), QStringLiteral("42"));
    EXPECT_DOUBLE_EQ(f("I")->AsFloat(), 42.0);
    EXPECT_DOUBLE_EQ(f("F")->AsFloat(), 2.5);
    EXPECT_EQ(f("F")->AsString(), QStringLiteral("2.5"));
    EXPECT_EQ(f("F")->AsInteger(), 2) << "halves round to even";
    // Currency keeps a raw integer in ten-thousandths: 12.3456 × 10000 = 123456.
    EXPECT_EQ(f("C")->AsCurrency().Raw(), 123456);
    EXPECT_EQ(f("C")->AsString(), QStringLiteral("12.3456"));
    // 29 Feb 2024 is day 45351 after 30 Dec 1899.
    EXPECT_DOUBLE_EQ(f("D")->AsDateTime(), 45351.0);
    EXPECT_EQ(f("D")->AsString(), QStringLiteral("2024-02-29"));
    // Time of day is a fraction of a day: 13:45 is 825 minutes, and 825 / 1440 ≈ 0.5729 is added
    // to day 45351.
    EXPECT_NEAR(f("DT")->AsDateTime(), 45351.0 + (13 * 60 + 45) / 1440.0, 1e-9);
    EXPECT_EQ(f("DT")->AsString(), QStringLiteral("2024-02-29 13:45:00"));
    EXPECT_TRUE(f("B")->AsBoolean());
    EXPECT_EQ(f("B")->AsString(), QStringLiteral("True"));
    EXPECT_EQ(f("M")->AsString(), QStringLiteral("line 1\nline 2"));
    // A memo or graphic field that holds content displays an upper-case tag; the null row's memo
    // displays the lower-case form.
    EXPECT_EQ(f("M")->DisplayText(), QStringLiteral("(MEMO)"));
    EXPECT_EQ(f("G")->DisplayText(), QStringLiteral("(GRAPHIC)"));
    EXPECT_EQ(f("G")->AsBytes().size(), 6);
}

TEST(FieldTest, NullReadsAsEmptyZeroOrFalsePerType)
{
    TypedTable t;
    // Next moves to the second row, where every value is null.
    t.table->Next();
    for (int i = 0; i < t.table->FieldCount(); ++i) {
        TField* f = t.table->Fields()[i];
        SCOPED_TRACE(f->FieldName().toStdString());
        EXPECT_TRUE(f->IsNull());
        // Every getter on a null field returns the empty, zero or false value of its kind instead
        // of raising, whatever the column type.
        EXPECT_EQ(f->AsString(), QString());
        EXPECT_EQ(f->AsInteger(), 0);
        EXPECT_EQ(f->AsFloat(), 0.0);
        EXPECT_EQ(f->AsCurrency().Raw(), 0);
        EXPECT_EQ(f->AsDateTime(), 0.0);
        EXPECT_FALSE(f->AsBoolean());
        EXPECT_TRUE(f->AsBytes().isEmpty());
    }
    EXPECT_EQ(t.table->FieldByName(QStringLiteral("M"))->DisplayText(), QStringLiteral("(memo)"));
}

TEST(FieldTest, ConversionFailureNamesFieldAndDataSet)
{
    TypedTable t;
    try {
        // Text that is not a number raises EConvertError rather than EDatabaseError, and the
        // message quotes the value and the field and names the data set.
        t.table->FieldByName(QStringLiteral("S"))->AsInteger();
        FAIL() << "'abc' is no integer";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'abc'"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'S'"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tblTyped"))) << e.what();
    }
}

TEST(FieldTest, BlobContentGoesToAStream)
{
    TypedTable t;
    TMemoryStream stream;
    stream.WriteBuffer("x", 1);
    // SaveToStream writes at the stream's current position, after the one byte already there,
    // which gives 7 bytes in all.
    t.table->FieldByName(QStringLiteral("G"))->SaveToStream(stream);
    EXPECT_EQ(stream.Data(), QByteArray("x\x89PNG\0\1", 7)) << "written at the stream's position, bytes unchanged";
    TMemoryStream memo;
    // A memo field writes its text content to the stream.
    t.table->FieldByName(QStringLiteral("M"))->SaveToStream(memo);
    EXPECT_EQ(memo.Data(), QByteArray("line 1\nline 2"));
}

TEST(FieldTest, GetTextHandlerReplacesTheText)
{
    TypedTable t;
    TField* f = t.table->FieldByName(QStringLiteral("I"));
    // The handler gets the formatted text and the Display flag and prefixes "#" only when Display
    // is set, so AsString still returns "42" while DisplayText returns "#42".
    f->OnGetText = [](TField*, QString& Text, bool Display) { Text = (Display ? "#" : "") + Text; };
    EXPECT_EQ(f->AsString(), QStringLiteral("42"));
    EXPECT_EQ(f->DisplayText(), QStringLiteral("#42"));
}

TEST(FieldTest, DateTimeConversionsAroundTheEpoch)
{
    const struct {
        const char* Name;
        QDate Date;
        QTime Time;
        double Days;
    } cases[] = {
        {"epoch", QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {"noon after", QDate(1899, 12, 31), QTime(12, 0), 1.5},
        // Before the epoch the fraction still counts forward from midnight.
        {"six before", QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {"leap day", QDate(2000, 2, 29), QTime(0, 0), 36585.0},
    };
    // Each case converts in both directions: from date and time to a day count from 30 Dec 1899,
    // and from that count back to the same date and time. For -1.25, the whole part -1 selects 29
    // Dec and the 0.25 of magnitude selects 06:00.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DataDateTimeFromQt(c.Date, c.Time), c.Days) << c.Name;
        const QDateTime back = DataDateTimeToQt(c.Days);
        EXPECT_EQ(back.date(), c.Date) << c.Name;
        EXPECT_EQ(back.time(), c.Time) << c.Name;
    }
}

TEST(FieldTest, NormalizeRejectsValuesThatDoNotFit)
{
    const struct {
        TFieldType Type;
        QVariant Value;
        QVariant Expected;  // invalid: must raise
    } cases[] = {
        {ftInteger, "12", qlonglong(12)},
        {ftInteger, "012x", QVariant()},
        {ftFloat, "1e3", 1000.0},
        {ftBoolean, "yes", true},
        {ftBoolean, "maybe", QVariant()},
        {ftDate, "2024-13-01", QVariant()},
        // Five decimals round half away from zero into four.
        {ftCurrency, "0.00005", 0.0001},
        {ftCurrency, "-1.23455", -1.2346},
    };
    for (const auto& c : cases) {
        // An invalid Expected marks a value that must raise EConvertError. Otherwise the
        // normalized variant must equal Expected: for example "12" becomes a qlonglong and "1e3"
        // becomes the double 1000.
        if (c.Expected.isValid()) {
            EXPECT_EQ(NormalizeFieldValue(c.Type, c.Value, QStringLiteral("ctx")), c.Expected)
                << c.Value.toString().toStdString();
        } else {
            EXPECT_THROW(NormalizeFieldValue(c.Type, c.Value, QStringLiteral("ctx")), EConvertError)
                << c.Value.toString().toStdString();
        }
    }
    // An empty QString becomes null for an integer column but stays an empty string for a string
    // column.
    EXPECT_TRUE(NormalizeFieldValue(ftInteger, QString(), QStringLiteral("ctx")).isNull());
    EXPECT_EQ(NormalizeFieldValue(ftString, QString(""), QStringLiteral("ctx")), QVariant(QString("")));
}

TEST(FieldTest, DeclaredColumnTypes)
{
    const struct {
        const char* Declared;
        TFieldType Type;
        int Size;
    } cases[] = {
        {"INTEGER", ftInteger, 0},      {"varchar(40)", ftString, 40}, {"TEXT", ftString, 0},
        {"CLOB", ftMemo, 0},            {"MONEY", ftCurrency, 0},      {"DECIMAL(10,2)", ftBCD, 10},
        {"DOUBLE PRECISION", ftFloat, 0}, {"DATE", ftDate, 0},         {"DATETIME", ftDateTime, 0},
        {"TIMESTAMP", ftDateTime, 0},   {"TIME", ftTime, 0},           {"BOOLEAN", ftBoolean, 0},
        {"BLOB", ftBlob, 0},            {"GRAPHIC", ftGraphic, 0},     {"BIGINT", ftLargeint, 0},
        {"SMALLINT", ftSmallint, 0},    {"", ftUnknown, 0},            {"WHATEVER", ftUnknown, 0},
    };
    for (const auto& c : cases) {
        // size starts at -1, so the test also proves the call writes 0 when the declared type
        // carries no size. "varchar(40)" yields 40, and "DECIMAL(10,2)" yields its precision, 10.
        int size = -1;
        EXPECT_EQ(FieldTypeFromDeclaredType(QLatin1String(c.Declared), size), c.Type) << c.Declared;
        EXPECT_EQ(size, c.Size) << c.Declared;
    }
}

TEST(FieldDefsTest, DefinitionsMakeDetachedFields)
{
    TFieldDefs defs;
    // SetPrecision is chained on the definition that Add returns.
    defs.Add(QStringLiteral("Price"), ftBCD, 10).SetPrecision(2);
    // "PRICE" collides with "Price" because definition names are compared without case, so the
    // duplicate raises EDatabaseError.
    EXPECT_THROW(defs.Add(QStringLiteral("PRICE"), ftInteger), EDatabaseError);
    const TFieldDef* def = defs.Find(QStringLiteral("price"));
    ASSERT_NE(def, nullptr);
    // FieldNo counts from 1 in the order of the Add calls.
    EXPECT_EQ(def->FieldNo(), 1);
    // CreateField returns an owned field that belongs to no data set, so DataSet is nullptr and
    // the value is null.
    std::unique_ptr<TField> field = def->CreateField();
    EXPECT_TRUE(field->InheritsFrom("TBCDField"));
    EXPECT_EQ(field->FieldName(), QStringLiteral("Price"));
    EXPECT_EQ(field->DataSet(), nullptr);
    EXPECT_TRUE(field->IsNull());
}

TEST(MemoryTableTest, BadRowsAreRefusedWithTheirPlace)
{
    TMemoryTable t(nullptr);
    t.SetName(QStringLiteral("tblMem"));
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    // A row with more values than columns raises EDatabaseError. A value that cannot be converted
    // raises EConvertError, whose message gives the data set, the 1-based row and the field.
    EXPECT_THROW(t.AppendRecord({1, 2}), EDatabaseError);
    try {
        t.AppendRecord({"x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tblMem, row 1, field 'N'"))) << e.what();
    }
    TMemoryTable none(nullptr);
    // A table with no field definitions cannot be opened.
    EXPECT_THROW(none.Open(), EDatabaseError);
    EXPECT_FALSE(none.Active()) << "a failed open leaves the data set closed";
}

TEST(MemoryTableTest, RowsAddedWhileOpenAppear)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    // Rows appended while the table is open show up at once in RecordCount and on the cursor, and
    // EmptyTable removes them again.
    t.AppendRecord({7});
    EXPECT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 7);
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
}

TEST(DataSetTest, OpenAndCloseEventsRunInOrder)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    QStringList log;
    t.BeforeOpen = [&](TDataSet* d) { log << QStringLiteral("BeforeOpen %1").arg(d->Active()); };
    t.AfterOpen = [&](TDataSet* d) { log << QStringLiteral("AfterOpen %1").arg(d->Active()); };
    t.BeforeClose = [&](TDataSet* d) { log << QStringLiteral("BeforeClose %1").arg(d->Active()); };
    t.AfterClose = [&](TDataSet* d) { log << QStringLiteral("AfterClose %1").arg(d->Active()); };
    // The second Open on an active data set fires no events. Each handler sees Active as it is at
    // that moment: false before opening and after closing, true in between.
    t.Open();
    t.Open();
    t.Close();
    EXPECT_EQ(log, (QStringList{"BeforeOpen 0", "AfterOpen 1", "BeforeClose 1", "AfterClose 0"}));
}

TEST(DataSetTest, UniDirectionalRefusesToGoBack)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    t.AppendRecord({1});
    t.AppendRecord({2});
    // The flag is set before Open; changing it while the table is open raises EInvalidOperation.
    t.SetUniDirectional(true);
    t.Open();
    EXPECT_THROW(t.SetUniDirectional(false), EInvalidOperation);
    t.Next();
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 2);
    // Both moving back and jumping to the end raise EDatabaseError on a one-way data set.
    EXPECT_THROW(t.Prior(), EDatabaseError);
    EXPECT_THROW(t.Last(), EDatabaseError);
    // First is allowed and restarts the source at record 1, and RecordCount still reports both
    // rows.
    t.First();
    EXPECT_EQ(t.Fields()[0]->AsInteger(), 1) << "First starts the source over";
    EXPECT_EQ(t.RecordCount(), 2);
}

// A link that records what it is told.
class RecordingLink : public TDataLink {
public:
    // Log collects one entry per notification, in the order they arrive.
    QStringList Log;

protected:
    // Active() is read when the notification arrives, so each entry shows the new state.
    void ActiveChanged() override { Log << QStringLiteral("active %1").arg(Active()); }
    void DataSetChanged() override { Log << QStringLiteral("changed"); }
    void DataSetScrolled(int) override { Log << QStringLiteral("scrolled"); }
    void RecordChanged(TField*) override { Log << QStringLiteral("record"); }
};

TEST(DataLinkTest, LinksHearOfOpeningScrollingAndClosing)
{
    TComponent form(nullptr);
    auto* table = new TMemoryTable(&form);
    table->FieldDefs().Add(QStringLiteral("N"), ftInteger);
    table->AppendRecord({1});
    table->AppendRecord({2});
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);
    RecordingLink link;
    // The link is attached before the table opens, so it stays inactive until Open and then
    // records the activation.
    link.SetDataSource(source);
    EXPECT_FALSE(link.Active());
    table->Open();
    table->Next();
    // While controls are disabled, the First call is not reported as a scroll; EnableControls then
    // sends a single "changed".
    table->DisableControls();
    table->First();
    table->EnableControls();
    source->SetEnabled(false);
    source->SetEnabled(true);
    table->Close();
    // Tracing the log: Open gives "active 1" and Next gives "scrolled". Re-enabling controls gives
    // "changed", switching the source off and on gives "active 0" and then "active 1", and Close
    // gives the final "active 0".
    EXPECT_EQ(link.Log, (QStringList{"active 1", "scrolled", "changed", "active 0", "active 1", "active 0"}));
}

TEST(DataLinkTest, FieldLinkFollowsTheOpenDataSet)
{
    TComponent form(nullptr);
    auto* table = new TMemoryTable(&form);
    table->FieldDefs().Add(QStringLiteral("Name"), ftString, 10);
    table->AppendRecord({"x"});
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);
    TFieldDataLink link;
    int activeChanges = 0;
    link.OnActiveChange = [&] { ++activeChanges; };
    link.SetDataSource(source);
    // The name "name" is matched against "Name" without case when the data set opens; until then
    // Field stays nullptr.
    link.SetFieldName(QStringLiteral("name"));
    EXPECT_EQ(link.Field(), nullptr);
    table->Open();
    ASSERT_NE(link.Field(), nullptr);
    EXPECT_EQ(link.Field()->AsString(), QStringLiteral("x"));
    table->Close();
    EXPECT_EQ(link.Field(), nullptr);
    // There are two active changes, one from Open and one from Close.
    EXPECT_EQ(activeChanges, 2);
}

TEST(DataLinkTest, FreeingTheDataSetClearsTheSourceAndDeactivatesLinks)
{
    TComponent form(nullptr);
    auto* table = new TMemoryTable(&form);
    table->FieldDefs().Add(QStringLiteral("N"), ftInteger);
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);
    RecordingLink link;
    link.SetDataSource(source);
    table->Open();
    // Freeing the table removes it from the source and deactivates the link; freeing the source
    // then clears the link's source.
    table->Free();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    source->Free();
    EXPECT_EQ(link.DataSource(), nullptr);
}

}  // namespace

namespace {

TEST(DataSetTest, ActiveReadFromAFormOpensOnceLoaded)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    // While csLoading is set, SetActive(true) does not open the table, and the later Loaded call
    // opens it.
    t.IncludeState(csLoading);
    t.SetActive(true);
    EXPECT_FALSE(t.Active()) << "nothing opens while the form is read";
    t.Loaded();
    EXPECT_TRUE(t.Active());
}

}  // namespace

namespace {

TEST(FieldTest, NumberTextsUseFifteenSignificantDigits)
{
    TMemoryTable t(nullptr);
    t.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("B"), ftBCD);
    const struct {
        double Float;
        const char* FloatText;
        const char* Bcd;
        const char* BcdText;
    } cases[] = {
        // The sum is 0.30000000000000004 in binary; fifteen digits hide that.
        {0.1 + 0.2, "0.3", "-0.5", "-0.5"},
        {1.0 / 3.0, "0.333333333333333", "12.3400", "12.34"},
        {1e20, "1e+20", "-0.0001", "-0.0001"},
        {-2.5e-7, "-2.5e-07", "1000000", "1000000"},
    };
    // Each row pairs a float with a BCD text. The float column is written with 15 significant
    // digits, and the BCD column drops trailing zeros, so "12.3400" reads back as "12.34".
    for (const auto& c : cases)
        t.AppendRecord({c.Float, QLatin1String(c.Bcd)});
    t.Open();
    for (const auto& c : cases) {
        EXPECT_EQ(t.Fields()[0]->AsString(), QLatin1String(c.FloatText));
        EXPECT_EQ(t.Fields()[1]->AsString(), QLatin1String(c.BcdText));
        t.Next();
    }
}

}  // namespace

namespace {

// The numbers 1 to N as a data set that tells how often its source starts
// over and how many records it has read.
class NumberSource : public TDataSet {
public:
    // The source yields the numbers 1 to Count. CountsItself decides whether the base class may
    // call CountSourceRecords instead of reading through every record to count them.
    NumberSource(int Count, bool CountsItself) : TDataSet(nullptr), FCount(Count), FCountsItself(CountsItself)
    {
        SetName(QStringLiteral("numbers"));
    }
    // The close runs here because virtual calls made once the base destructor has started no
    // longer reach this class's overrides.
    ~NumberSource() override { CloseForDestruction(); }

    // Restarts counts RestartSource calls, Fetched counts the records FetchRecord delivers, and
    // SourceCounts counts CountSourceRecords calls.
    int Restarts = 0;
    int Fetched = 0;
    int SourceCounts = 0;

    int Number() const { return Fields()[0]->AsInteger(); }

protected:
    void InternalOpen() override
    {
        // The definitions are cleared first because Add raises on a duplicate name, and a second
        // Open would otherwise add "N" again.
        FieldDefList().Clear();
        FieldDefList().Add(QStringLiteral("N"), ftInteger);
        FNext = 1;
    }
    void InternalClose() override {}
    bool FetchRecord(TRecord& Record) override
    {
        if (FNext > FCount)
            return false;
        // FNext is post-incremented, so the records are 1, 2, … up to Count; after that, the check
        // above returns false to end the source.
        Record = {QVariant(qlonglong(FNext++))};
        ++Fetched;
        return true;
    }
    void RestartSource() override
    {
        ++Restarts;
        // Resetting FNext makes the next fetch deliver record 1 again.
        FNext = 1;
    }
    int CountSourceRecords() override
    {
        ++SourceCounts;
        return FCount;
    }
    // When this returns false, the tests show SourceCounts staying 0 and RecordCount being found
    // by reading the source.
    bool CountsSource() const override { return FCountsItself; }

private:
    int FCount;
    bool FCountsItself;
    int FNext = 1;
};

void MoveTo(TDataSet& DataSet, int RecNo)
{
    // The absolute record number is turned into a relative move: from record 1 to record 1000 this
    // calls MoveBy(999).
    DataSet.MoveBy(RecNo - DataSet.RecNo());
}

}  // namespace

TEST(DataSetTest, ReadForwardKeepsTheLastRecordsAndReadsAgainForOlderOnes)
{
    NumberSource numbers(1000, true);
    numbers.Open();
    numbers.SetReadForward(true);
    MoveTo(numbers, 1000);
    EXPECT_EQ(numbers.Number(), 1000);
    // Going back to record 1000 - ForwardWindow needs no re-read, but one record further back lies
    // outside the kept records and makes the source restart.
    const int oldestKept = 1000 - TDataSet::ForwardWindow;
    MoveTo(numbers, oldestKept);
    EXPECT_EQ(numbers.Number(), oldestKept);
    EXPECT_EQ(numbers.Restarts, 0) << "the window's records are at hand";

    numbers.Prior();
    EXPECT_EQ(numbers.Number(), oldestKept - 1);
    EXPECT_EQ(numbers.RecNo(), oldestKept - 1);
    EXPECT_EQ(numbers.Restarts, 1) << "older records are read again from the source";
    EXPECT_FALSE(numbers.ReadForward()) << "after moving back, every record is kept again";
    // After that restart every record is kept, so going to 1000 and back to 2 reads nothing again.
    MoveTo(numbers, 1000);
    MoveTo(numbers, 2);
    EXPECT_EQ(numbers.Number(), 2);
    EXPECT_EQ(numbers.Restarts, 1);
    numbers.Prior();
    numbers.Prior();
    EXPECT_TRUE(numbers.Bof());
    EXPECT_EQ(numbers.Number(), 1);
}

TEST(DataSetTest, FirstStartsTheSourceOverOnlyWhenTheFirstRecordIsGone)
{
    NumberSource few(10, true);
    few.Open();
    few.SetReadForward(true);
    MoveTo(few, 10);
    // Ten records fit inside the window, so First still finds record 1 kept.
    few.First();
    EXPECT_EQ(few.Number(), 1);
    EXPECT_EQ(few.Restarts, 0) << "all ten records are still kept";

    NumberSource many(1000, true);
    many.Open();
    many.SetReadForward(true);
    // Each pass reads 1000 records. On the second pass First finds record 1 gone and restarts
    // once, so Fetched totals 2000 and read-forward stays on.
    for (int pass = 1; pass <= 2; ++pass) {
        many.First();
        EXPECT_TRUE(many.Bof());
        int expected = 1;
        bool inOrder = true;
        for (; !many.Eof(); many.Next())
            inOrder = inOrder && many.Number() == expected++;
        EXPECT_TRUE(inOrder) << "pass " << pass;
        EXPECT_EQ(expected, 1001) << "pass " << pass;
    }
    EXPECT_EQ(many.Restarts, 1) << "the second pass reads the source again";
    EXPECT_TRUE(many.ReadForward());
    EXPECT_EQ(many.Fetched, 2000);
}

TEST(DataSetTest, ReadForwardCountsWithoutKeepingTheRecords)
{
    // With CountsItself true, RecordCount asks the source once and only 5 records have been
    // fetched. With false, all 1000 records are read to count them and then records 1 to 5 are
    // read again, so Fetched is 1000 + 5 = 1005.
    for (const bool countsItself : {true, false}) {
        NumberSource numbers(1000, countsItself);
        numbers.Open();
        numbers.SetReadForward(true);
        MoveTo(numbers, 5);
        EXPECT_EQ(numbers.RecordCount(), 1000) << countsItself;
        EXPECT_EQ(numbers.Number(), 5) << countsItself;
        EXPECT_EQ(numbers.RecNo(), 5) << countsItself;
        EXPECT_EQ(numbers.SourceCounts, countsItself ? 1 : 0);
        EXPECT_EQ(numbers.Fetched, countsItself ? 5 : 1005) << "counting by reading reads up to the record again";
        numbers.Prior();
        EXPECT_EQ(numbers.Number(), 4) << countsItself;
        numbers.Last();
        EXPECT_EQ(numbers.Number(), 1000) << countsItself;
        EXPECT_EQ(numbers.RecordCount(), 1000) << "the whole source has been read";
    }
}

TEST(DataSetTest, LastWhileReadingForwardKeepsOnlyTheWindow)
{
    NumberSource numbers(1000, true);
    numbers.Open();
    numbers.SetReadForward(true);
    // Last reads through to record 1000 but keeps only the window, so the First call afterwards
    // has to restart the source once.
    numbers.Last();
    EXPECT_TRUE(numbers.Eof());
    EXPECT_EQ(numbers.Number(), 1000);
    EXPECT_EQ(numbers.RecNo(), 1000);
    numbers.First();
    EXPECT_EQ(numbers.Restarts, 1);
    EXPECT_EQ(numbers.Number(), 1);
}

TEST(DataSetTest, ClosingEndsReadingForward)
{
    NumberSource numbers(3, true);
    numbers.Open();
    numbers.SetReadForward(true);
    // Close switches read-forward off, so after reopening every record is buffered and RecordCount
    // counts the buffer without calling CountSourceRecords.
    numbers.Close();
    EXPECT_FALSE(numbers.ReadForward());
    numbers.Open();
    MoveTo(numbers, 3);
    EXPECT_EQ(numbers.RecordCount(), 3);
    EXPECT_EQ(numbers.SourceCounts, 0) << "a buffered data set counts what it keeps";
}
