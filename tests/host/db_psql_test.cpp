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
    QString SkipReason;
    int Port = 0;

    PostgresServer()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            SkipReason = QStringLiteral("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
            return;
        }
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
        if (geteuid() == 0 && !HandFolderToPostgresAccount())
            return;
        Port = FreePort();
        QFile pw(FDir.filePath(QStringLiteral("pw")));
        pw.open(QIODevice::WriteOnly);
        pw.write("ivo-test-secret\n");
        pw.close();
        QFile::setPermissions(pw.fileName(), QFile::ReadOwner | QFile::ReadOther);
        const QString data = FDir.filePath(QStringLiteral("data"));
        if (!Run(QStringLiteral("initdb"), {"-D", data, "-U", "ivo", "-A", "scram-sha-256", "--pwfile", pw.fileName(),
                                            "--no-sync", "-E", "UTF8", "--locale", "C"}))
            return;
        const QString options =
            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -F").arg(Port).arg(FDir.path());
        if (!Run(QStringLiteral("pg_ctl"), {"-D", data, "-l", FDir.filePath(QStringLiteral("log")), "-o", options,
                                            "-w", "-t", "30", "start"}))
            return;
        FStarted = true;
    }

    ~PostgresServer()
    {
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

TEST(PostgresTest, RoundTripThroughDatabaseAndQuery)
{
    PostgresServer server;
    if (!server.SkipReason.isEmpty())
        GTEST_SKIP() << "PostgreSQL test skipped: " << server.SkipReason.toStdString();

    qputenv("IVO_TEST_PG_PASSWORD", "ivo-test-secret");
    TComponent form(nullptr);
    auto* db = new TDatabase(&form);
    db->SetDriverName(QStringLiteral("PSQL"));
    db->SetDatabaseName(QStringLiteral("Shop"));
    db->SetParams({QStringLiteral("DATABASE=postgres"), QStringLiteral("HOST=127.0.0.1"),
                   QStringLiteral("PORT=%1").arg(server.Port), QStringLiteral("USER NAME=ivo"),
                   QStringLiteral("PASSWORD ENV=IVO_TEST_PG_PASSWORD")});
    db->Open();
    db->ExecSQL(QStringLiteral("CREATE TABLE orders (id integer PRIMARY KEY, customer varchar(20), "
                               "amount numeric(10,2), weight double precision, placed date, "
                               "stamp timestamp, paid boolean, notes text, picture bytea)"));
    db->ExecSQL(QStringLiteral("INSERT INTO orders VALUES (1, 'Anna', 1234.56, 2.5, '2024-05-06', "
                               "'2024-05-06 07:08:09', true, 'deliver before noon', '\\x0102ff')"));
    db->ExecSQL(QStringLiteral("INSERT INTO orders (id, customer) VALUES (2, ?)"), {QStringLiteral("O'Brien")});

    auto* q = new TQuery(&form);
    q->SetName(QStringLiteral("qryOrders"));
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
    EXPECT_EQ(q->FieldByName(QStringLiteral("customer"))->Size(), 20);
    EXPECT_EQ(q->FieldByName(QStringLiteral("amount"))->AsCurrency().Raw(), 12345600);
    TMemoryStream picture;
    q->FieldByName(QStringLiteral("picture"))->SaveToStream(picture);
    EXPECT_EQ(picture.Data(), QByteArray("\x01\x02\xff"));

    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("customer"))->AsString(), QStringLiteral("O'Brien"));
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
    db.SetParams({QStringLiteral("HOST=127.0.0.1"), QStringLiteral("PORT=1"), QStringLiteral("OPTIONS=connect_timeout=2")});
    try {
        db.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot connect to nowhere"))) << e.what();
    }
    EXPECT_FALSE(db.Connected());
}

}  // namespace
