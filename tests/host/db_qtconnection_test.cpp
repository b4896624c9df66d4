/*
 * Tests that a TDatabase given SetQtConnectionName, or a TQuery naming a Qt connection directly,
 * works through a QSqlDatabase connection the test registered itself, and that closing the
 * component leaves that connection registered and open. SetUp makes the SQLite file and the named
 * connection with two customers. Each test builds components owned by form, and TearDown frees
 * form before removing the connection.
 */
#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace ivo;

namespace {

// The application opens its own connection, as a Qt database application
// does at start-up; the data-access components use it by its name.
class ApplicationConnectionTest : public testing::Test {
protected:
    // Holds the SQLite file and deletes it with the fixture.
    QTemporaryDir dir;
    QString connection = QStringLiteral("app-main");
    // Freed before the connection goes, as an application's forms are.
    TComponent* form = new TComponent(nullptr);

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath("app.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE customers (id INTEGER, name VARCHAR(20))"));
        ASSERT_TRUE(q.exec("INSERT INTO customers VALUES (1, 'Anna'), (2, 'Ben')"));
    }
    void TearDown() override
    {
        // Every component a test makes is owned by form, so freeing it first ends their use of the
        // connection before removeDatabase is called.
        form->Free();
        QSqlDatabase::removeDatabase(connection);
    }

    // Moves the cursor of the data set passed in, from First to Eof, collecting the name column.
    static QStringList Names(TDataSet& DataSet)
    {
        QStringList names;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            names << DataSet.FieldByName("name")->AsString();
        return names;
    }
};

TEST_F(ApplicationConnectionTest, DatabaseUsesTheApplicationsConnectionAndLeavesItOpen)
{
    auto* db = new TDatabase(form);
    db->SetQtConnectionName(connection);
    auto* q = new TQuery(form);
    q->SetDatabase(db);
    q->SetSQLText("SELECT id, name FROM customers ORDER BY id");
    q->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->ConnectionName(), connection);
    EXPECT_TRUE(db->IsSQLite());
    // The declared type is read through the application's connection too.
    EXPECT_EQ(q->FieldByName("name")->DataType(), ftString);
    EXPECT_EQ(Names(*q), QStringList({"Anna", "Ben"}));

    // Closing the TDatabase closes its queries but, as the checks below show, neither unregisters
    // nor closes the borrowed Qt connection.
    db->Close();
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(QSqlDatabase::contains(connection));
    EXPECT_TRUE(QSqlDatabase::database(connection, false).isOpen());
}

TEST_F(ApplicationConnectionTest, QueryNamingTheConnectionFindsIt)
{
    auto* q = new TQuery(form);
    // The Qt connection's name alone is enough for the query to find it; the test makes no
    // TDatabase.
    q->SetDatabaseName(connection);
    q->SetSQLText("SELECT name FROM customers WHERE id = :id");
    q->ParamByName("id").SetAsInteger(2);
    q->Open();
    EXPECT_EQ(Names(*q), QStringList({"Ben"}));
    q->Close();
    EXPECT_TRUE(QSqlDatabase::database(connection, false).isOpen());
}

TEST_F(ApplicationConnectionTest, ConnectionMadeButNotOpenedIsOpened)
{
    // database(connection, false) returns the registered connection without opening it, so it is
    // closed here before Open.
    QSqlDatabase::database(connection, false).close();
    auto* db = new TDatabase(form);
    db->SetQtConnectionName(connection);
    db->Open();
    EXPECT_TRUE(QSqlDatabase::database(connection, false).isOpen());
}

TEST_F(ApplicationConnectionTest, UnknownConnectionIsNamed)
{
    auto* db = new TDatabase(form);
    db->SetName("dbMain");
    db->SetQtConnectionName("nowhere");
    try {
        db->Open();
        FAIL() << "connected to a connection that does not exist";
    } catch (const EDatabaseError& E) {
        // The message starts with the Name set above and quotes the requested connection name.
        EXPECT_EQ(E.Message(), "dbMain: the application has no Qt database connection named 'nowhere'");
    }
    EXPECT_FALSE(db->Connected());
}

}  // namespace
