/*
 * Tests the SQLite side of TDatabase, TQuery and TTable against a file made fresh for each test.
 * It covers how declared and undeclared column types become field types, how parameters are parsed
 * and bound, which statements are refused before they run, and the errors raised for missing files
 * and failing statements. SetUp creates an empty file and a writable TDatabase db, which creates
 * the items table and inserts three rows. NewQuery makes queries that name the file path rather
 * than db. Every component is owned by form and goes with the fixture.
 */
#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ivo;

namespace {

// A SQLite file made for each test, with a table of every column kind.
class SqliteTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    // A member, so the components it owns, db among them, are destroyed with the fixture and need
    // no separate delete.
    TComponent form{nullptr};
    TDatabase* db = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("test.sqlite"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << "an empty file is an empty SQLite database";
        file.close();
        db = new TDatabase(&form);
        db->SetName(QStringLiteral("dbTest"));
        // Queries that name the file make read-only databases of their own.
        db->SetDatabaseName(QStringLiteral("Test"));
        // Params are KEY=VALUE lines: DATABASE gives the file, while the DatabaseName "Test" is
        // the name data sets can look this database up by.
        db->SetParams({QStringLiteral("DATABASE=%1").arg(path)});
        // The test writes its data through this database.
        db->SetReadOnly(false);
        db->ExecSQL(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(30), price MONEY, amount DECIMAL(10,2), "
            "weight REAL, made DATE, stamp DATETIME, ok BOOLEAN, notes CLOB, picture GRAPHIC, raw BLOB)"));
        db->ExecSQL(QStringLiteral("INSERT INTO items VALUES (1, 'Bolt', 1.25, '10.50', 0.5, '2024-01-31', "
                                   "'2024-01-31 08:15:00', 1, 'first line', X'89504E47', X'0001')"));
        // Row 2 sets only id, leaving every other column null.
        db->ExecSQL(QStringLiteral("INSERT INTO items (id) VALUES (2)"));
        // The second argument supplies the positional ? values; row 3 sets only id and name.
        db->ExecSQL(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {3, QStringLiteral("Nut")});
    }

    // The Name qryTest is what refusal and error messages begin with, and the file path stands in
    // place of a TDatabase.
    TQuery* NewQuery(const QString& SQL)
    {
        auto* q = new TQuery(&form);
        q->SetName(QStringLiteral("qryTest"));
        q->SetDatabaseName(path);
        q->SetSQLText(SQL);
        return q;
    }
};

TEST_F(SqliteTest, DeclaredTypesBecomeFieldTypes)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM items ORDER BY id"));
    q->Open();
    const struct {
        const char* Field;
        TFieldType Type;
    } cases[] = {
        {"id", ftInteger},    {"name", ftString},    {"price", ftCurrency}, {"amount", ftBCD},
        {"weight", ftFloat},  {"made", ftDate},      {"stamp", ftDateTime}, {"ok", ftBoolean},
        {"notes", ftMemo},    {"picture", ftGraphic}, {"raw", ftBlob},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q->FieldByName(QLatin1String(c.Field))->DataType(), c.Type) << c.Field;
    EXPECT_EQ(q->FieldByName(QStringLiteral("name"))->Size(), 30);
    // Raw() holds the amount scaled by 10000, so 1.25 reads as 12500.
    EXPECT_EQ(q->FieldByName(QStringLiteral("price"))->AsCurrency().Raw(), 12500);
    // The DECIMAL inserted as '10.50' reads back as 10.5, without the trailing zero.
    EXPECT_EQ(q->FieldByName(QStringLiteral("amount"))->AsString(), QStringLiteral("10.5"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("made"))->AsString(), QStringLiteral("2024-01-31"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("stamp"))->AsString(), QStringLiteral("2024-01-31 08:15:00"));
    EXPECT_TRUE(q->FieldByName(QStringLiteral("ok"))->AsBoolean());
    EXPECT_EQ(q->FieldByName(QStringLiteral("notes"))->AsString(), QStringLiteral("first line"));
    TMemoryStream picture;
    q->FieldByName(QStringLiteral("picture"))->SaveToStream(picture);
    // The GRAPHIC column streams back exactly the bytes of the hex literal inserted in SetUp.
    EXPECT_EQ(picture.Data(), QByteArray("\x89PNG"));
}

TEST_F(SqliteTest, ExpressionColumnsTakeTheTypeOfTheirValue)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT count(*) AS n, 'x' || name AS label, 1.5 * 2 AS f FROM items"));
    q->Open();
    EXPECT_EQ(int(q->FieldByName(QStringLiteral("n"))->DataType()), int(ftInteger));
    // count(*) over the three rows of items gives 3 and an integer field.
    EXPECT_EQ(q->FieldByName(QStringLiteral("n"))->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName(QStringLiteral("f"))->DataType(), ftFloat);
}

TEST_F(SqliteTest, NullColumnsReadAsNull)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM items WHERE id = 2"));
    q->Open();
    // Starts at 1 to skip id, the only column row 2 sets.
    for (int i = 1; i < q->FieldCount(); ++i) {
        TField* f = q->Fields()[i];
        EXPECT_TRUE(f->IsNull()) << f->FieldName().toStdString();
        EXPECT_EQ(f->AsString(), QString()) << f->FieldName().toStdString();
        // A null reads as an empty string and as 0.0.
        EXPECT_EQ(f->AsFloat(), 0.0) << f->FieldName().toStdString();
    }
    TMemoryStream empty;
    q->FieldByName(QStringLiteral("raw"))->SaveToStream(empty);
    // A null blob writes nothing to the stream.
    EXPECT_EQ(empty.Size(), 0);
}

TEST_F(SqliteTest, ParametersAreBoundNeverSpliced)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT name FROM items WHERE name = :name OR id = :id"));
    // :name and :id give exactly two parameters.
    ASSERT_EQ(q->Params().Count(), 2);
    // A value that would change the statement if it were pasted into it.
    q->ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("x' OR '1'='1"));
    q->ParamByName(QStringLiteral("id")).SetAsInteger(3);
    q->Open();
    // The quoted text is compared as one whole value, which no name matches, so only row 3, found
    // by id, comes back.
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Fields()[0]->AsString(), QStringLiteral("Nut"));
    // Asking for a name not in the statement throws instead of adding a parameter.
    EXPECT_THROW(q->ParamByName(QStringLiteral("missing")), EDatabaseError);
}

TEST_F(SqliteTest, DateParametersCompareWithStoredDates)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT id FROM items WHERE made = :day"));
    // A null QTime gives a date-only value, which matches the text '2024-01-31' stored in row 1.
    q->ParamByName(QStringLiteral("day")).SetAsDate(DataDateTimeFromQt(QDate(2024, 1, 31), QTime()));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
}

TEST_F(SqliteTest, ParameterNamesSkipQuotesCommentsAndCasts)
{
    // Only :First and :second count: the quoted ':no' and "a:b", the :: cast and the names inside
    // both comment forms are skipped.
    const QStringList names = ParseSQLParamNames(QStringLiteral(
        "SELECT ':no', \"a:b\", x::text -- :comment\n FROM t /* :block */ WHERE a = :First AND b = :second "
        "AND c = :first"));
    // :first differs from :First only in case and is listed once, under the spelling seen first.
    EXPECT_EQ(names, (QStringList{"First", "second"}));
}

TEST_F(SqliteTest, ParameterValuesSurviveAnSQLChange)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM items WHERE id = :id"));
    q->ParamByName(QStringLiteral("id")).SetAsInteger(1);
    // Setting new SQL parses the parameters again: id keeps its value 1 and the new name parameter
    // starts null.
    q->SetSQLText(QStringLiteral("SELECT * FROM items WHERE id = :id OR name = :name"));
    EXPECT_EQ(q->ParamByName(QStringLiteral("id")).Value().toInt(), 1);
    EXPECT_TRUE(q->ParamByName(QStringLiteral("name")).IsNull());
}

TEST_F(SqliteTest, MissingDatabaseFileIsAnErrorNamingThePath)
{
    const QString missing = dir.filePath(QStringLiteral("nowhere.sqlite"));
    // Owned by nothing, so it is destroyed at the end of the test; its DatabaseName is the missing
    // path itself.
    TDatabase other(nullptr);
    other.SetDatabaseName(missing);
    try {
        other.Open();
        FAIL() << "opening a missing file must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.what();
    }
    // Open fails instead of creating the file.
    EXPECT_FALSE(QFile::exists(missing)) << "no new empty database is made";
    TQuery q(nullptr);
    q.SetDatabaseName(missing);
    q.SetSQLText(QStringLiteral("SELECT 1"));
    // A query naming the missing path fails the same way and stays closed.
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(SqliteTest, FailingStatementGivesDriverMessageAndFirstLine)
{
    // The statement spans two lines so the message can be checked to quote only the first.
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM no_such_table\nWHERE x = 1"));
    try {
        q->Open();
        FAIL() << "the statement must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SELECT * FROM no_such_table"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("WHERE"))) << e.what();
    }
    EXPECT_FALSE(q->Active()) << "no data set is left half-open";
    // A failed Open leaves no fields behind, and the same query opens after SetSQLText.
    EXPECT_EQ(q->FieldCount(), 0);
    q->SetSQLText(QStringLiteral("SELECT id FROM items"));
    q->Open();
    EXPECT_TRUE(q->Active()) << "the same query opens once the statement is right";
}

TEST_F(SqliteTest, StatementWithoutRecordsCannotBeOpened)
{
    TQuery* q = NewQuery(QStringLiteral("UPDATE items SET name = 'x' WHERE id = 1"));
    try {
        q->Open();
        FAIL() << "an update opened as a query";
    } catch (const EDatabaseError& e) {
        // The refusal names the table the statement would write, before it runs.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("qryTest: the statement would write to the table items")))
            << e.what();
    }
    // A query that names its file reads only; a database that allows
    // writing runs the statement, but not as a data set.
    EXPECT_THROW(q->ExecSQL(), EDatabaseError);
    // Through the writable db the reason changes: the UPDATE is refused only because it returns no
    // records.
    q->SetDatabase(db);
    try {
        q->Open();
        FAIL() << "an update opened as a query";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("qryTest: the statement is not a query"))) << e.what();
    }
    // ExecSQL returns the number of rows changed, here row 1.
    EXPECT_EQ(q->ExecSQL(), 1);
    q->SetSQLText(QStringLiteral("SELECT count(*) FROM items WHERE name = 'x'"));
    q->Open();
    // Only the ExecSQL through db ran; the earlier refusals changed nothing, so one row is named
    // 'x'.
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 1) << "the refused update did not run, the allowed one did";
}

TEST_F(SqliteTest, UniDirectionalQueryCountsOnlyWhenAsked)
{
    // The trailing semicolon is accepted; ids 2 and 3 meet id >= 2.
    TQuery* q = NewQuery(QStringLiteral("SELECT id FROM items WHERE id >= :low;"));
    q->ParamByName(QStringLiteral("low")).SetAsInteger(2);
    q->SetUniDirectional(true);
    q->Open();
    // RecordCount still gives 2 on a unidirectional query.
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 2) << "counting does not move the cursor";
    q->Next();
    q->Next();
    EXPECT_TRUE(q->Eof());
    // First after Eof returns to the row with id 2.
    q->First();
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 2);
}

TEST_F(SqliteTest, DataSetsFindTheirDatabaseByName)
{
    db->SetDatabaseName(QStringLiteral("Stock"));
    db->SetParams({QStringLiteral("DATABASE=%1").arg(path)});
    auto* q = new TQuery(&form);
    // "stock" finds db's "Stock": the lookup ignores case.
    q->SetDatabaseName(QStringLiteral("stock"));
    q->SetSQLText(QStringLiteral("SELECT id FROM items"));
    q->Open();
    EXPECT_TRUE(db->Connected());
    // The query is counted among db's data sets.
    EXPECT_EQ(db->DataSetCount(), 1);
    TDatabase twin(nullptr);
    twin.SetDatabaseName(QStringLiteral("STOCK"));
    twin.SetParams({QStringLiteral("DATABASE=%1").arg(path)});
    // STOCK differs from db's name only in case, so this second database cannot open while db
    // holds the name.
    EXPECT_THROW(twin.Open(), EDatabaseError) << "one connection per name";
    db->Close();
    EXPECT_FALSE(q->Active()) << "closing the database closes its data sets";
}

TEST_F(SqliteTest, PasswordIsNeverTakenFromParams)
{
    db->SetParams({QStringLiteral("DATABASE=%1").arg(path), QStringLiteral("PASSWORD=secret")});
    try {
        db->Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The refusal points to --password-env and does not repeat the value given.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("--password-env"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.what();
    }
    // A form naming an environment variable chooses nothing: the line is
    // not read, set or not (PostgresTest shows no password is sent).
    db->SetParams({QStringLiteral("DATABASE=%1").arg(path), QStringLiteral("PASSWORD ENV=IVO_TEST_UNSET_VARIABLE")});
    EXPECT_NO_THROW(db->Open());
}

TEST_F(SqliteTest, TableReadsAWholeTableAndChecksItsName)
{
    auto* t = new TTable(&form);
    t->SetName(QStringLiteral("tblItems"));
    t->SetDatabase(db);
    t->SetTableName(QStringLiteral("ITEMS"));
    // All 11 columns of items are listed before Open.
    EXPECT_EQ(t->FieldDefs().Count(), 11) << "field definitions come without opening";
    EXPECT_FALSE(t->Active());
    t->Open();
    // ITEMS finds items regardless of case, and all three rows are read.
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("price"))->DataType(), ftCurrency);
    t->Close();
    // A name that is no table is reported as not found rather than run; the DELETE below shows
    // items still exists.
    t->SetTableName(QStringLiteral("items; DROP TABLE items"));
    try {
        t->Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not found"))) << e.what();
    }
    EXPECT_EQ(db->ExecSQL(QStringLiteral("DELETE FROM items WHERE id = 3")), 1) << "the table is still there";
}

TEST_F(SqliteTest, DatabaseFreedBeforeItsQuery)
{
    auto* q = new TQuery(&form);
    q->SetDatabase(db);
    q->SetSQLText(QStringLiteral("SELECT id FROM items"));
    q->Open();
    // Freeing the database closes its query and clears the query's Database pointer.
    db->Free();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Database(), nullptr);
}

// Columns without a declared type (expressions, CAST, aggregates): SQLite's
// driver would type them by the first row's value.
TEST_F(SqliteTest, UndeclaredColumnsHoldEveryRowsValue)
{
    // Quantities 1, 6, 2 times unit prices 1680, 49.25, 303.35 give 1680, 295.5 and 606.7.
    db->ExecSQL(QStringLiteral("CREATE TABLE lines (n INTEGER, quantity INTEGER, unit_price CURRENCY, note TEXT)"));
    db->ExecSQL(QStringLiteral("INSERT INTO lines VALUES (1, 1, 1680, 'ten'), (2, 6, 49.25, NULL), "
                               "(3, 2, 303.35, '10')"));
    // Each case gives the expected field type and the AsString text for rows n = 1, 2, 3; for
    // example quantity * 3000000000 reaches 6 * 3000000000 = 18000000000, beyond 32 bits, hence
    // ftLargeint.
    const struct {
        const char* Expression;
        TFieldType Type;
        QStringList Texts;
    } cases[] = {
        // A whole number first, then decimals: a float field.
        {"quantity * unit_price", ftFloat, {"1680", "295.5", "606.7"}},
        {"CAST(quantity * unit_price AS REAL)", ftFloat, {"1680", "295.5", "606.7"}},
        {"SUM(quantity * unit_price) OVER (ORDER BY n)", ftFloat, {"1680", "1975.5", "2582.2"}},
        // Null first, then decimals.
        {"CASE WHEN n = 1 THEN NULL ELSE unit_price END", ftFloat, {"", "49.25", "303.35"}},
        // Text among numbers stays text.
        {"CASE WHEN n = 2 THEN 'none' ELSE quantity END", ftString, {"1", "none", "2"}},
        {"printf('%.2f', quantity * unit_price)", ftString, {"1680.00", "295.50", "606.70"}},
        {"coalesce(note, quantity)", ftString, {"ten", "6", "10"}},
        // Whole numbers only: an integer field, a large one when needed.
        {"quantity * 10", ftInteger, {"10", "60", "20"}},
        {"quantity * 3000000000", ftLargeint, {"3000000000", "18000000000", "6000000000"}},
    };
    // A unidirectional query, which keeps no records, has them typed by the
    // database; the others from the records read at opening.
    for (bool uniDirectional : {false, true}) {
        // Every case runs twice, keeping records and unidirectional, and must give the same type
        // and texts both ways.
        for (const auto& c : cases) {
            TQuery* q = NewQuery(QStringLiteral("SELECT %1 AS v FROM lines WHERE n >= :first ORDER BY n")
                                     .arg(QLatin1String(c.Expression)));
            q->SetUniDirectional(uniDirectional);
            q->ParamByName(QStringLiteral("first")).SetAsInteger(1);
            q->Open();
            TField* v = q->FieldByName(QStringLiteral("v"));
            // Compared through FieldTypeName so a mismatch prints type names.
            EXPECT_EQ(FieldTypeName(v->DataType()), FieldTypeName(c.Type)) << c.Expression << uniDirectional;
            QStringList texts;
            for (; !q->Eof(); q->Next())
                texts << v->AsString();
            EXPECT_EQ(texts, c.Texts) << c.Expression << uniDirectional;
            // Only a query that keeps records is sent back with First.
            if (!uniDirectional) {
                q->First();
                EXPECT_EQ(v->AsString(), c.Texts.front()) << "read again from the start: " << c.Expression;
            }
            // Each query is freed before the next case makes another.
            q->Free();
        }
    }
    TQuery* q = NewQuery(QStringLiteral("SELECT quantity * unit_price AS amount FROM lines ORDER BY n"));
    q->Open();
    std::vector<double> amounts;
    for (; !q->Eof(); q->Next())
        amounts.push_back(q->Fields()[0]->AsFloat());
    // AsFloat of the same products, compared as exact doubles.
    EXPECT_EQ(amounts, (std::vector<double>{1680, 295.5, 606.7}));
}

TEST_F(SqliteTest, UndeclaredColumnsOfEmptyAndSpecialStatements)
{
    // No row has id > 99, yet the query still opens, at Eof.
    TQuery* q = NewQuery(QStringLiteral("SELECT id * 1.5 AS v FROM items WHERE id > 99"));
    q->Open();
    EXPECT_TRUE(q->Eof());
    q->Close();
    // Statements that cannot stand in a WITH clause keep the first row's types.
    q->SetSQLText(QStringLiteral("PRAGMA table_info(items)"));
    q->Open();
    // table_info gives one row per column, 11 for items.
    EXPECT_EQ(q->RecordCount(), 11);
    q->Close();
    q->SetSQLText(QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 0.5 FROM r WHERE x < 2) "
                                 "SELECT x FROM r;"));
    q->Open();
    // The recursive statement yields x = 1, 1.5 and 2, three rows, read as a float field.
    EXPECT_EQ(q->Fields()[0]->DataType(), ftFloat);
    EXPECT_EQ(q->RecordCount(), 3);
}

// A report reads: the statements of its data sets never change the
// database or write files, whatever they say.
TEST_F(SqliteTest, ReadOnlyDatabaseRefusesStatementsThatWriteBeforeTheyRun)
{
    // Neither path may exist at the end, showing ATTACH and VACUUM INTO never ran.
    const QString attached = dir.filePath(QStringLiteral("attached.sqlite"));
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    // Each case pairs a statement with text its refusal must hold; an empty text marks one that
    // must open, and "qryTest" only checks the prefix.
    const struct {
        QString SQL;
        const char* Message;
    } cases[] = {
        {QStringLiteral("UPDATE items SET name = 'gone'"), "would write to the table items"},
        {QStringLiteral("DELETE FROM items RETURNING id"), "would write to the table items"},
        {QStringLiteral("INSERT INTO items (id) VALUES (7) RETURNING id"), "would write to the table items"},
        {QStringLiteral("ATTACH DATABASE '%1' AS other").arg(attached), "would attach a database file"},
        {QStringLiteral("VACUUM INTO '%1'").arg(copy), "the statement is not a query"},
        {QStringLiteral("VACUUM"), "the statement is not a query"},
        {QStringLiteral("PRAGMA user_version = 7"), "would run PRAGMA user_version with a value"},
        {QStringLiteral("PRAGMA writable_schema = 1"), "would run PRAGMA writable_schema"},
        {QStringLiteral("CREATE TEMP TABLE t AS SELECT 1"), "would write to the table sqlite_temp_master"},
        {QStringLiteral("SELECT id FROM items; DELETE FROM items"), "qryTest"},
        {QStringLiteral("SELECT * FROM (SELECT 1) JOIN pragma_user_version"), ""},
    };
    // reader is never given SetReadOnly(false), and every case runs both through it and through a
    // query naming the path.
    auto* reader = new TDatabase(&form);
    reader->SetName(QStringLiteral("dbReader"));
    reader->SetDatabaseName(QStringLiteral("Reader"));
    reader->SetParams({QStringLiteral("DATABASE=%1").arg(path)});
    for (bool byPath : {true, false}) {
        for (const auto& c : cases) {
            TQuery* q = NewQuery(c.SQL);
            if (!byPath)
                q->SetDatabase(reader);
            if (QLatin1String(c.Message).isEmpty()) {
                EXPECT_NO_THROW(q->Open()) << c.SQL.toStdString();
                q->Free();
                continue;
            }
            try {
                q->Open();
                // ADD_FAILURE, not FAIL, so the loop goes on to the remaining cases.
                ADD_FAILURE() << "ran: " << c.SQL.toStdString();
            } catch (const EDatabaseError& e) {
                // Every refusal begins with the query's name.
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("qryTest: "))) << e.what();
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.Message))) << e.what();
            }
            q->Free();
        }
    }
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_FALSE(QFile::exists(copy));
    // The writable database sees everything as it was.
    TQuery* q = NewQuery(QStringLiteral("SELECT count(*), max(name), (SELECT user_version FROM pragma_user_version) "
                                        "FROM items"));
    q->SetDatabase(db);
    q->Open();
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 3);
    // Three rows remain, and max over Bolt, null and Nut is Nut.
    EXPECT_EQ(q->Fields()[1]->AsString(), QStringLiteral("Nut"));
    EXPECT_EQ(q->Fields()[2]->AsInteger(), 0);
    q->Close();
    // Reading schema listings is allowed.
    q->SetDatabase(reader);
    q->SetSQLText(QStringLiteral("PRAGMA table_info(items)"));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 11);
    try {
        // ExecSQL on the read-only database itself is refused too, naming that database.
        reader->ExecSQL(QStringLiteral("DELETE FROM items"));
        FAIL() << "ExecSQL ran on a read-only database";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("dbReader: the database is read-only"))) << e.what();
    }
}

TEST_F(SqliteTest, WritingIsTheApplicationsChoice)
{
    // A data set on a database that allows writing may run a statement that
    // writes and returns records; one that is no query is still refused.
    TQuery* q = NewQuery(QStringLiteral("DELETE FROM items WHERE id = 3 RETURNING name"));
    // Through the writable db, DELETE ... RETURNING opens as a data set holding the deleted row's
    // name.
    q->SetDatabase(db);
    q->Open();
    EXPECT_EQ(q->Fields()[0]->AsString(), QStringLiteral("Nut"));
    q->Close();
    q->SetSQLText(QStringLiteral("VACUUM"));
    // VACUUM returns no records, so Open refuses it even on db.
    EXPECT_THROW(q->Open(), EDatabaseError);
    // ExecSQL runs a write that returns no records and gives the count changed.
    EXPECT_EQ(db->ExecSQL(QStringLiteral("UPDATE items SET name = 'Screw' WHERE id = 1")), 1);
}

}  // namespace
