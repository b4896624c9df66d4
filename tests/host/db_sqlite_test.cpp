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
        db->SetDatabaseName(path);
        db->ExecSQL(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(30), price MONEY, amount DECIMAL(10,2), "
            "weight REAL, made DATE, stamp DATETIME, ok BOOLEAN, notes CLOB, picture GRAPHIC, raw BLOB)"));
        db->ExecSQL(QStringLiteral("INSERT INTO items VALUES (1, 'Bolt', 1.25, '10.50', 0.5, '2024-01-31', "
                                   "'2024-01-31 08:15:00', 1, 'first line', X'89504E47', X'0001')"));
        db->ExecSQL(QStringLiteral("INSERT INTO items (id) VALUES (2)"));
        db->ExecSQL(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {3, QStringLiteral("Nut")});
    }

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
    EXPECT_EQ(q->FieldByName(QStringLiteral("price"))->AsCurrency().Raw(), 12500);
    EXPECT_EQ(q->FieldByName(QStringLiteral("amount"))->AsString(), QStringLiteral("10.5"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("made"))->AsString(), QStringLiteral("2024-01-31"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("stamp"))->AsString(), QStringLiteral("2024-01-31 08:15:00"));
    EXPECT_TRUE(q->FieldByName(QStringLiteral("ok"))->AsBoolean());
    EXPECT_EQ(q->FieldByName(QStringLiteral("notes"))->AsString(), QStringLiteral("first line"));
    TMemoryStream picture;
    q->FieldByName(QStringLiteral("picture"))->SaveToStream(picture);
    EXPECT_EQ(picture.Data(), QByteArray("\x89PNG"));
}

TEST_F(SqliteTest, ExpressionColumnsTakeTheTypeOfTheirValue)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT count(*) AS n, 'x' || name AS label, 1.5 * 2 AS f FROM items"));
    q->Open();
    EXPECT_EQ(int(q->FieldByName(QStringLiteral("n"))->DataType()), int(ftInteger));
    EXPECT_EQ(q->FieldByName(QStringLiteral("n"))->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName(QStringLiteral("f"))->DataType(), ftFloat);
}

TEST_F(SqliteTest, NullColumnsReadAsNull)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM items WHERE id = 2"));
    q->Open();
    for (int i = 1; i < q->FieldCount(); ++i) {
        TField* f = q->Fields()[i];
        EXPECT_TRUE(f->IsNull()) << f->FieldName().toStdString();
        EXPECT_EQ(f->AsString(), QString()) << f->FieldName().toStdString();
        EXPECT_EQ(f->AsFloat(), 0.0) << f->FieldName().toStdString();
    }
    TMemoryStream empty;
    q->FieldByName(QStringLiteral("raw"))->SaveToStream(empty);
    EXPECT_EQ(empty.Size(), 0);
}

TEST_F(SqliteTest, ParametersAreBoundNeverSpliced)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT name FROM items WHERE name = :name OR id = :id"));
    ASSERT_EQ(q->Params().Count(), 2);
    // A value that would change the statement if it were pasted into it.
    q->ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("x' OR '1'='1"));
    q->ParamByName(QStringLiteral("id")).SetAsInteger(3);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Fields()[0]->AsString(), QStringLiteral("Nut"));
    EXPECT_THROW(q->ParamByName(QStringLiteral("missing")), EDatabaseError);
}

TEST_F(SqliteTest, DateParametersCompareWithStoredDates)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT id FROM items WHERE made = :day"));
    q->ParamByName(QStringLiteral("day")).SetAsDate(DataDateTimeFromQt(QDate(2024, 1, 31), QTime()));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
}

TEST_F(SqliteTest, ParameterNamesSkipQuotesCommentsAndCasts)
{
    const QStringList names = ParseSQLParamNames(QStringLiteral(
        "SELECT ':no', \"a:b\", x::text -- :comment\n FROM t /* :block */ WHERE a = :First AND b = :second "
        "AND c = :first"));
    EXPECT_EQ(names, (QStringList{"First", "second"}));
}

TEST_F(SqliteTest, ParameterValuesSurviveAnSQLChange)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT * FROM items WHERE id = :id"));
    q->ParamByName(QStringLiteral("id")).SetAsInteger(1);
    q->SetSQLText(QStringLiteral("SELECT * FROM items WHERE id = :id OR name = :name"));
    EXPECT_EQ(q->ParamByName(QStringLiteral("id")).Value().toInt(), 1);
    EXPECT_TRUE(q->ParamByName(QStringLiteral("name")).IsNull());
}

TEST_F(SqliteTest, MissingDatabaseFileIsAnErrorNamingThePath)
{
    const QString missing = dir.filePath(QStringLiteral("nowhere.sqlite"));
    TDatabase other(nullptr);
    other.SetDatabaseName(missing);
    try {
        other.Open();
        FAIL() << "opening a missing file must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(missing)) << "no new empty database is made";
    TQuery q(nullptr);
    q.SetDatabaseName(missing);
    q.SetSQLText(QStringLiteral("SELECT 1"));
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(SqliteTest, FailingStatementGivesDriverMessageAndFirstLine)
{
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
    EXPECT_EQ(q->FieldCount(), 0);
    q->SetSQLText(QStringLiteral("SELECT id FROM items"));
    q->Open();
    EXPECT_TRUE(q->Active()) << "the same query opens once the statement is right";
}

TEST_F(SqliteTest, StatementWithoutRecordsCannotBeOpened)
{
    TQuery* q = NewQuery(QStringLiteral("UPDATE items SET name = 'x' WHERE id = 99"));
    EXPECT_THROW(q->Open(), EDatabaseError);
    EXPECT_EQ(q->ExecSQL(), 0);
}

TEST_F(SqliteTest, UniDirectionalQueryCountsOnlyWhenAsked)
{
    TQuery* q = NewQuery(QStringLiteral("SELECT id FROM items WHERE id >= :low;"));
    q->ParamByName(QStringLiteral("low")).SetAsInteger(2);
    q->SetUniDirectional(true);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 2) << "counting does not move the cursor";
    q->Next();
    q->Next();
    EXPECT_TRUE(q->Eof());
    q->First();
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 2);
}

TEST_F(SqliteTest, DataSetsFindTheirDatabaseByName)
{
    db->SetDatabaseName(QStringLiteral("Stock"));
    db->SetParams({QStringLiteral("DATABASE=%1").arg(path)});
    auto* q = new TQuery(&form);
    q->SetDatabaseName(QStringLiteral("stock"));
    q->SetSQLText(QStringLiteral("SELECT id FROM items"));
    q->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->DataSetCount(), 1);
    TDatabase twin(nullptr);
    twin.SetDatabaseName(QStringLiteral("STOCK"));
    twin.SetParams({QStringLiteral("DATABASE=%1").arg(path)});
    EXPECT_THROW(twin.Open(), EDatabaseError) << "one connection per name";
    db->Close();
    EXPECT_FALSE(q->Active()) << "closing the database closes its data sets";
}

TEST_F(SqliteTest, PasswordIsNeverTakenFromParams)
{
    db->SetParams({QStringLiteral("PASSWORD=secret")});
    try {
        db->Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("PASSWORD ENV"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.what();
    }
    db->SetParams({QStringLiteral("PASSWORD ENV=IVO_TEST_UNSET_VARIABLE")});
    EXPECT_THROW(db->Open(), EDatabaseError);
}

TEST_F(SqliteTest, TableReadsAWholeTableAndChecksItsName)
{
    auto* t = new TTable(&form);
    t->SetName(QStringLiteral("tblItems"));
    t->SetDatabase(db);
    t->SetTableName(QStringLiteral("ITEMS"));
    EXPECT_EQ(t->FieldDefs().Count(), 11) << "field definitions come without opening";
    EXPECT_FALSE(t->Active());
    t->Open();
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("price"))->DataType(), ftCurrency);
    t->Close();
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
    db->Free();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Database(), nullptr);
}

}  // namespace
