/*
 * Tests TDatabase and TQuery against a real PostgreSQL server that PostgresServer starts in a
 * temporary folder for each test and stops in its destructor. When the driver, the server tools or
 * a usable account are missing, the test skips with the reason. The tests cover field types, error
 * messages, where a password may come from, numeric expressions keeping their decimals, and what a
 * read-only database lets a query do. ServerParams and ServerDatabase build the connection
 * settings for the loopback server.
 */
#include "host/dbtables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ivo;

namespace {

// A PostgreSQL server of its own in a temporary folder, listening on a free
// loopback port, for the length of one test. The server refuses to run as
// root, so under root it runs as the "postgres" account.
class PostgresServer {
public:
    // Each failing step in the constructor sets this and returns early, leaving FStarted false.
    // The tests skip whenever it holds text.
    QString SkipReason;
    int Port = 0;

    PostgresServer()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            SkipReason = QStringLiteral("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
            return;
        }
        // Later folders in name order overwrite earlier ones, so the last version folder with
        // pg_ctl is used.
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& v : versions)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(v)))
                FBin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
        if (FBin.isEmpty()) {
            SkipReason = QStringLiteral("the PostgreSQL server (Debian package postgresql) is not installed");
            return;
        }
        if (!FDir.isValid()) {
            SkipReason = QStringLiteral("no temporary folder");
            return;
        }
        // Under root, the folder is handed to the postgres account and each tool runs through
        // runuser as that account.
        if (geteuid() == 0 && !HandFolderToPostgresAccount())
            return;
        Port = FreePort();
        // This password file feeds initdb. It is made readable by others so that the postgres
        // account can read it when the test runs as root.
        QFile pw(FDir.filePath(QStringLiteral("pw")));
        pw.open(QIODevice::WriteOnly);
        pw.write("ivo-test-secret\n");
        pw.close();
        QFile::setPermissions(pw.fileName(), QFile::ReadOwner | QFile::ReadOther);
        const QString data = FDir.filePath(QStringLiteral("data"));
        // initdb creates the superuser ivo with scram-sha-256, so every connection needs the
        // password. It uses UTF8 and the C locale and skips syncing to disk.
        if (!Run(QStringLiteral("initdb"), {"-D", data, "-U", "ivo", "-A", "scram-sha-256", "--pwfile", pw.fileName(),
                                            "--no-sync", "-E", "UTF8", "--locale", "C"}))
            return;
        const QString options =
            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -F").arg(Port).arg(FDir.path());
        // -w makes pg_ctl wait up to 30 seconds until the server accepts connections.
        if (!Run(QStringLiteral("pg_ctl"), {"-D", data, "-l", FDir.filePath(QStringLiteral("log")), "-o", options,
                                            "-w", "-t", "30", "start"}))
            return;
        FStarted = true;
    }

    ~PostgresServer()
    {
        // An immediate stop runs only for a server that started. FDir is destroyed after this
        // body, so the data folder is removed only after the server is down.
        if (FStarted)
            Run(QStringLiteral("pg_ctl"), {"-D", FDir.filePath(QStringLiteral("data")), "-m", "immediate", "-w", "stop"});
    }

private:
    bool HandFolderToPostgresAccount()
    {
        const passwd* account = getpwnam("postgres");
        if (account == nullptr) {
            SkipReason = QStringLiteral("running as root and there is no postgres account to run the server");
            return false;
        }
        FUser = QStringLiteral("postgres");
        if (chown(FDir.path().toLocal8Bit().constData(), account->pw_uid, account->pw_gid) != 0) {
            SkipReason = QStringLiteral("cannot hand the temporary folder to the postgres account");
            return false;
        }
        return true;
    }

    // The address is zero-filled, so binding asks for port 0 and the system picks a free one,
    // which getsockname reads back. If any step fails, 54329 is used.
    static int FreePort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 54329;
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (s >= 0)
            close(s);
        return port;
    }

    // When FUser is set, the tool runs through runuser -u. A timeout, a crash or a nonzero exit
    // stores the tool's name and its error output in SkipReason.
    bool Run(const QString& Tool, const QStringList& Arguments)
    {
        QProcess p;
        p.setWorkingDirectory(FDir.path());
        if (FUser.isEmpty())
            p.start(FBin + Tool, Arguments);
        else
            p.start(QStringLiteral("runuser"), QStringList{"-u", FUser, "--", FBin + Tool} + Arguments);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            SkipReason = QStringLiteral("%1 failed: %2").arg(Tool, QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        return true;
    }

    QTemporaryDir FDir;
    QString FBin;
    QString FUser;
    bool FStarted = false;
};

QStringList ServerParams(const PostgresServer& Server)
{
    // The server's initial database, postgres, and the ivo user. The password is not part of these
    // params.
    return {QStringLiteral("DATABASE=postgres"), QStringLiteral("HOST=127.0.0.1"),
            QStringLiteral("PORT=%1").arg(Server.Port), QStringLiteral("USER NAME=ivo")};
}

// A database of the test server: Name, read-only unless Writer.
TDatabase* ServerDatabase(TComponent& Form, const PostgresServer& Server, const QString& Name, bool Writer)
{
    auto* db = new TDatabase(&Form);
    db->SetName(Name);
    db->SetDriverName(QStringLiteral("PSQL"));
    db->SetDatabaseName(Name);
    db->SetParams(ServerParams(Server));
    db->SetPassword(QStringLiteral("ivo-test-secret"));
    // A database is read-only unless Writer is set.
    db->SetReadOnly(!Writer);
    return db;
}

TEST(PostgresTest, RoundTripThroughDatabaseAndQuery)
{
    PostgresServer server;
    if (!server.SkipReason.isEmpty())
        GTEST_SKIP() << "PostgreSQL test skipped: " << server.SkipReason.toStdString();

    TComponent form(nullptr);
    auto* db = new TDatabase(&form);
    db->SetDriverName(QStringLiteral("PSQL"));
    db->SetDatabaseName(QStringLiteral("Shop"));
    db->SetParams(ServerParams(server));
    db->SetPassword(QStringLiteral("ivo-test-secret"));
    db->SetReadOnly(false);
    db->Open();
    db->ExecSQL(QStringLiteral("CREATE TABLE orders (id integer PRIMARY KEY, customer varchar(20), "
                               "amount numeric(10,2), weight double precision, placed date, "
                               "stamp timestamp, paid boolean, notes text, picture bytea)"));
    db->ExecSQL(QStringLiteral("INSERT INTO orders VALUES (1, 'Anna', 1234.56, 2.5, '2024-05-06', "
                               "'2024-05-06 07:08:09', true, 'deliver before noon', '\\x0102ff')"));
    // The question mark is bound to the value, so the quote inside the value needs no escaping.
    db->ExecSQL(QStringLiteral("INSERT INTO orders (id, customer) VALUES (2, ?)"), {QStringLiteral("O'Brien")});

    auto* q = new TQuery(&form);
    q->SetName(QStringLiteral("qryOrders"));
    // The name differs in case from the DatabaseName "Shop", and the query still finds the
    // database.
    q->SetDatabaseName(QStringLiteral("shop"));
    q->SetSQLText(QStringLiteral("SELECT * FROM orders WHERE id >= :first ORDER BY id"));
    q->ParamByName(QStringLiteral("first")).SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    const struct {
        const char* Field;
        TFieldType Type;
        const char* Text;
    } cases[] = {
        {"id", ftInteger, "1"},
        {"customer", ftString, "Anna"},
        {"amount", ftBCD, "1234.56"},
        {"weight", ftFloat, "2.5"},
        {"placed", ftDate, "2024-05-06"},
        {"stamp", ftDateTime, "2024-05-06 07:08:09"},
        {"paid", ftBoolean, "True"},
        {"notes", ftMemo, "deliver before noon"},
    };
    for (const auto& c : cases) {
        TField* f = q->FieldByName(QLatin1String(c.Field));
        EXPECT_EQ(int(f->DataType()), int(c.Type)) << c.Field;
        EXPECT_EQ(f->AsString(), QLatin1String(c.Text)) << c.Field;
    }
    // The varchar(20) length becomes the field's Size.
    EXPECT_EQ(q->FieldByName(QStringLiteral("customer"))->Size(), 20);
    // 1234.56 is stored scaled by 10000: 1234.56 × 10000 = 12345600.
    EXPECT_EQ(q->FieldByName(QStringLiteral("amount"))->AsCurrency().Raw(), 12345600);
    TMemoryStream picture;
    q->FieldByName(QStringLiteral("picture"))->SaveToStream(picture);
    // The bytea hex literal gives three bytes.
    EXPECT_EQ(picture.Data(), QByteArray("\x01\x02\xff"));

    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("customer"))->AsString(), QStringLiteral("O'Brien"));
    // Row 2 set only id and customer, so every other column is null.
    for (const char* name : {"amount", "placed", "stamp", "paid", "notes", "picture"})
        EXPECT_TRUE(q->FieldByName(QLatin1String(name))->IsNull()) << name;

    q->Close();
    q->SetSQLText(QStringLiteral("SELECT * FROM missing_table"));
    try {
        q->Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("missing_table"))) << e.what();
    }
    db->Close();
}

TEST(PostgresTest, UnreachableServerNamesTheDatabase)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "the Qt PostgreSQL driver (libqt6sql6-psql) is not installed";
    TDatabase db(nullptr);
    db.SetDriverName(QStringLiteral("PSQL"));
    db.SetDatabaseName(QStringLiteral("nowhere"));
    // Nothing listens on port 1, and the two-second connect timeout keeps the failure quick. The
    // message names the DatabaseName.
    db.SetParams({QStringLiteral("HOST=127.0.0.1"), QStringLiteral("PORT=1"), QStringLiteral("OPTIONS=connect_timeout=2")});
    try {
        db.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot connect to nowhere"))) << e.what();
    }
    EXPECT_FALSE(db.Connected());
}

// A form names the server; the password it gets is never one the form
// chose: a PASSWORD ENV line is not read, whatever the variable holds.
TEST(PostgresTest, PasswordComesFromTheApplicationOrThePasswordFile)
{
    PostgresServer server;
    if (!server.SkipReason.isEmpty())
        GTEST_SKIP() << "PostgreSQL test skipped: " << server.SkipReason.toStdString();
    // libpq is left no password source: PGPASSWORD is unset and PGPASSFILE points at a file that
    // does not exist.
    qunsetenv("PGPASSWORD");
    QTemporaryDir home;
    qputenv("PGPASSFILE", home.filePath(QStringLiteral("none")).toLocal8Bit());
    qputenv("IVO_TEST_PG_PASSWORD", "ivo-test-secret");

    TComponent form(nullptr);
    auto* db = new TDatabase(&form);
    db->SetName(QStringLiteral("dbShop"));
    db->SetDriverName(QStringLiteral("PSQL"));
    db->SetDatabaseName(QStringLiteral("Shop"));
    // The variable holds the right password, yet Open must fail. The message must hint at
    // --password-env and must not leak the value.
    db->SetParams(ServerParams(server) << QStringLiteral("PASSWORD ENV=IVO_TEST_PG_PASSWORD"));
    try {
        db->Open();
        FAIL() << "connected with the password of a variable the form named";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("ivo-test-secret"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("--password-env"))) << e.what();
    }
    EXPECT_FALSE(db->Connected());

    // The application's password for every database (ivo run --password-env).
    TDatabase::SetDefaultPassword(QStringLiteral("ivo-test-secret"));
    EXPECT_NO_THROW(db->Open());
    db->Close();
    TDatabase::SetDefaultPassword(QString());

    // The user's password file.
    QFile passwords(home.filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(passwords.open(QIODevice::WriteOnly));
    // The line follows the host:port:database:user:password form, where * matches any database.
    passwords.write(QStringLiteral("127.0.0.1:%1:*:ivo:ivo-test-secret\n").arg(server.Port).toUtf8());
    passwords.close();
    // libpq ignores a password file that group or others can read, so it is limited to the owner.
    passwords.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", passwords.fileName().toLocal8Bit());
    EXPECT_NO_THROW(db->Open());
    db->Close();
    qunsetenv("PGPASSFILE");
    qunsetenv("IVO_TEST_PG_PASSWORD");
}

// numeric columns and expressions of them keep their decimals.
TEST(PostgresTest, NumericColumnsAndExpressionsKeepTheirDecimals)
{
    PostgresServer server;
    if (!server.SkipReason.isEmpty())
        GTEST_SKIP() << "PostgreSQL test skipped: " << server.SkipReason.toStdString();
    TComponent form(nullptr);
    TDatabase* writer = ServerDatabase(form, server, QStringLiteral("Writer"), true);
    writer->ExecSQL(QStringLiteral("CREATE TABLE lines (n integer, quantity integer, unit_price numeric(10,2), "
                                   "weight double precision)"));
    // The amounts are 1 × 1680 = 1680, 6 × 49.25 = 295.5 and 2 × 303.35 = 606.70. Scaled by 10000,
    // these become 16800000, 2955000 and 6067000, and the running sums 1680, 1975.5 and 2582.2
    // give 16800000, 19755000 and 25822000.
    writer->ExecSQL(QStringLiteral("INSERT INTO lines VALUES (1, 1, 1680, 2), (2, 6, 49.25, 0.5), "
                                   "(3, 2, 303.35, 1.25)"));
    ServerDatabase(form, server, QStringLiteral("Reader"), false);
    auto* q = new TQuery(&form);
    q->SetDatabaseName(QStringLiteral("Reader"));
    q->SetSQLText(QStringLiteral("SELECT quantity * unit_price AS amount, CAST(quantity * unit_price AS float8) AS f, "
                                 "SUM(quantity * unit_price) OVER (ORDER BY n) AS running, quantity * weight AS w "
                                 "FROM lines ORDER BY n"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("amount"))->DataType(), ftBCD);
    EXPECT_EQ(q->FieldByName(QStringLiteral("running"))->DataType(), ftBCD);
    EXPECT_EQ(q->FieldByName(QStringLiteral("f"))->DataType(), ftFloat);
    EXPECT_EQ(q->FieldByName(QStringLiteral("w"))->DataType(), ftFloat);
    std::vector<int64_t> amounts, running;
    std::vector<double> floats, weights;
    // The loop starts without First, because Open leaves the cursor on the first record.
    for (; !q->Eof(); q->Next()) {
        amounts.push_back(q->FieldByName(QStringLiteral("amount"))->AsCurrency().Raw());
        running.push_back(q->FieldByName(QStringLiteral("running"))->AsCurrency().Raw());
        floats.push_back(q->FieldByName(QStringLiteral("f"))->AsFloat());
        weights.push_back(q->FieldByName(QStringLiteral("w"))->AsFloat());
    }
    EXPECT_EQ(amounts, (std::vector<int64_t>{16800000, 2955000, 6067000}));
    EXPECT_EQ(running, (std::vector<int64_t>{16800000, 19755000, 25822000}));
    EXPECT_EQ(floats, (std::vector<double>{1680, 295.5, 606.7}));
    // The weights are 1 × 2, 6 × 0.5 and 2 × 1.25.
    EXPECT_EQ(weights, (std::vector<double>{2, 3, 2.5}));
}

// A read-only database reads in read-only transactions, sends one query at a
// time, and what a query sets is rolled back.
TEST(PostgresTest, ReadOnlyDatabaseRefusesStatementsThatWrite)
{
    PostgresServer server;
    if (!server.SkipReason.isEmpty())
        GTEST_SKIP() << "PostgreSQL test skipped: " << server.SkipReason.toStdString();
    TComponent form(nullptr);
    TDatabase* writer = ServerDatabase(form, server, QStringLiteral("Writer"), true);
    writer->ExecSQL(QStringLiteral("CREATE TABLE customers (id integer, name text)"));
    writer->ExecSQL(QStringLiteral("INSERT INTO customers VALUES (1, 'Anna'), (2, 'Ben')"));
    TDatabase* reader = ServerDatabase(form, server, QStringLiteral("Reader"), false);
    auto* q = new TQuery(&form);
    q->SetName(QStringLiteral("qryCustomers"));
    q->SetDatabase(reader);
    const struct {
        const char* SQL;
        const char* Message;
    } refused[] = {
        {"DELETE FROM customers RETURNING id", "is not a query"},
        {"SELECT 1; COMMIT; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; DELETE FROM customers",
         "more than one statement"},
        {"SET default_transaction_read_only = off", "is not a query"},
        {"COMMIT", "is not a query"},
        {"WITH gone AS (DELETE FROM customers RETURNING id) SELECT * FROM gone", "read-only transaction"},
        {"SELECT set_config('transaction_read_only', 'off', false)", "read-write mode"},
    };
    // Each statement must fail with a message containing its text. The first four are not a single
    // plain query. The last two are queries that try to write, or to leave read-only mode, inside
    // the read-only transaction.
    for (const auto& c : refused) {
        q->SetSQLText(QLatin1String(c.SQL));
        try {
            q->Open();
            ADD_FAILURE() << "ran: " << c.SQL;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Message))) << c.SQL << ": " << e.what();
        }
    }
    // A query that changes the session's default changes nothing after it.
    q->SetSQLText(QStringLiteral("SELECT set_config('default_transaction_read_only', 'off', false)"));
    // This is a plain query, so it runs. What it sets is rolled back, so the write that follows
    // still fails.
    q->Open();
    q->Close();
    q->SetSQLText(QStringLiteral("WITH gone AS (DELETE FROM customers RETURNING id) SELECT * FROM gone"));
    EXPECT_THROW(q->Open(), EDatabaseError);
    // ExecSQL on the read-only database is refused as well.
    EXPECT_THROW(reader->ExecSQL(QStringLiteral("DELETE FROM customers")), EDatabaseError);

    // Master and detail read together on one connection.
    auto* master = new TQuery(&form);
    master->SetDatabase(reader);
    master->SetSQLText(QStringLiteral("SELECT id FROM customers ORDER BY id"));
    auto* source = new TDataSource(&form);
    source->SetDataSet(master);
    auto* detail = new TQuery(&form);
    detail->SetDatabase(reader);
    detail->SetSQLText(QStringLiteral("SELECT name FROM customers WHERE id = :id"));
    detail->SetDataSource(source);
    master->Open();
    detail->Open();
    QStringList names;
    for (; !master->Eof(); master->Next())
        names << detail->Fields()[0]->AsString();
    EXPECT_EQ(names, QStringList({"Anna", "Ben"}));
    master->Close();
    detail->Close();

    q->SetDatabase(writer);
    q->SetSQLText(QStringLiteral("SELECT count(*) FROM customers"));
    // The writer still counts two rows, so none of the refused deletes took effect.
    q->Open();
    EXPECT_EQ(q->Fields()[0]->AsInteger(), 2);
}

}  // namespace
