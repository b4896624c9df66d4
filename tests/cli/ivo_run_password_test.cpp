// Which password ivo run sends to the database server a form names: the one
// the user gives on the command line, never one the form chose.

#include "cli/tool_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

// A listener on a loopback port that speaks just enough of the PostgreSQL
// protocol to ask every client for its password in clear text, and keeps
// every byte the clients send.
class PasswordCatcher {
public:
    // Binds to port 0 on loopback so the system picks a free port, which getsockname reads back.
    // On any failure Port stays 0 and no thread starts, which the tests catch with ASSERT_GT.
    PasswordCatcher()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(FSocket, 4) != 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        Port = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }

    // Setting FStop lets Serve leave its loop within about a second, the poll timeout, before the
    // join. The listening socket is closed only after the thread that uses it has ended.
    ~PasswordCatcher()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FSocket >= 0)
            close(FSocket);
    }

    // Everything received so far; call once the client has finished.
    QByteArray Received()
    {
        // Stops the serving thread and waits for it, so FReceived is read only after its one
        // writer has ended. A client still talking is served until it has been quiet for a second.
        // A second call returns the same bytes.
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        return FReceived;
    }

    int Port = 0;

private:
    // Waits for data on Socket for up to a second; false when there is none.
    static bool Readable(int Socket)
    {
        // poll's timeout is in milliseconds. A timeout returns 0 and an error returns -1, and both
        // count as no data.
        pollfd p{Socket, POLLIN, 0};
        return poll(&p, 1, 1000) > 0;
    }

    // Fills Buffer with Size bytes and records each byte in FReceived as it arrives. It returns
    // false, with Buffer only partly filled, when the client is silent for a second or closes.
    bool ReadExactly(int Client, char* Buffer, size_t Size)
    {
        size_t done = 0;
        while (done < Size) {
            if (!Readable(Client))
                return false;
            const ssize_t n = read(Client, Buffer + done, Size - done);
            if (n <= 0)
                return false;
            FReceived.append(Buffer + done, n);
            done += size_t(n);
        }
        return true;
    }

    // Serves one client at a time until FStop. The one-second wait in Readable bounds how late a
    // stop is noticed between clients.
    void Serve()
    {
        while (!FStop) {
            if (!Readable(FSocket))
                continue;
            const int client = accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            Talk(client);
            close(client);
        }
    }

    void Talk(int Client)
    {
        // Requests for encryption are declined; then comes the startup packet.
        for (;;) {
            char header[8];
            if (!ReadExactly(Client, header, sizeof header))
                return;
            // The length and the code arrive in network byte order. memcpy copies them out of the
            // char buffer without an unaligned read.
            uint32_t length = 0;
            uint32_t code = 0;
            std::memcpy(&length, header, 4);
            std::memcpy(&code, header + 4, 4);
            length = ntohl(length);
            code = ntohl(code);
            // An encryption request gets a one-byte refusal. The client then sends its next packet
            // on the same connection, so the loop reads another header instead of breaking.
            if (code == 80877103 || code == 80877104) {
                if (write(Client, "N", 1) != 1)
                    return;
                continue;
            }
            // The length counts the eight header bytes, so a value below 8 cannot be a packet, and
            // the cap bounds the allocation below. For example, a length of 40 leaves 32 bytes to
            // read.
            if (length < 8 || length > 10000)
                return;
            // The rest of the startup packet is read so that its bytes land in FReceived. The
            // first test searches those bytes for the user name.
            QByteArray rest(int(length - 8), '\0');
            if (!ReadExactly(Client, rest.data(), size_t(rest.size())))
                return;
            break;
        }
        // AuthenticationCleartextPassword, then whatever the client answers.
        const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        if (write(Client, ask, sizeof ask) != ssize_t(sizeof ask))
            return;
        char buffer[4096];
        // Keeps every byte until the client is quiet for a second or closes. The password message
        // is stored, never parsed.
        while (Readable(Client)) {
            const ssize_t n = read(Client, buffer, sizeof buffer);
            if (n <= 0)
                return;
            FReceived.append(buffer, n);
        }
    }

    int FSocket = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    QByteArray FReceived;
};

// Copies the demo order form into Folder as server.kfm, with its query moved off the SQLite file
// onto a PSQL database component aimed at Port. It returns an empty string when the demo cannot be
// read, no longer holds the query block, or the copy cannot be opened.
QString Form(const QString& Folder, int Port)
{
    QFile source(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(source.readAll());
    const QString from = QStringLiteral("  object qryOrders: TQuery\n    DatabaseName = 'demo.sqlite'\n");
    if (!text.contains(from))
        return QString();
    text.replace(from, QStringLiteral("  object dbShop: TDatabase\n"
                                      "    DatabaseName = 'Shop'\n"
                                      "    DriverName = 'PSQL'\n"
                                      "    Params = (\n"
                                      "      'DATABASE=shop'\n"
                                      "      'HOST=127.0.0.1'\n"
                                      "      'PORT=%1'\n"
                                      "      'USER NAME=ivo'\n"
                                      "      'PASSWORD ENV=IVO_TEST_SECRET'\n"
                                      "      'OPTIONS=connect_timeout=10')\n"
                                      "  end\n"
                                      "  object qryOrders: TQuery\n"
                                      "    DatabaseName = 'Shop'\n")
                           .arg(Port));
    const QString path = Folder + QStringLiteral("/server.kfm");
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly))
        return QString();
    copy.write(text.toUtf8());
    return path;
}

TEST(IvoRunPassword, TheFormNeverChoosesWhatIsSentToItsServer)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "the Qt PostgreSQL driver (libqt6sql6-psql) is not installed";
    QTemporaryDir dir;
    // The form's variable and the user's variable hold different passwords, so the catcher's bytes
    // show which one was sent. PGPASSFILE names a file that is never created, and PGPASSWORD and
    // PGSERVICEFILE are set empty.
    const QStringList environment{"IVO_TEST_SECRET=catch-me-if-you-can", "IVO_TEST_MINE=the-users-own",
                                  "PGPASSFILE=" + dir.filePath("none"), "PGPASSWORD=", "PGSERVICEFILE="};
    const QString out = dir.filePath("out.pdf");

    {
        // Each block has its own catcher on a fresh port, closed when the block ends.
        PasswordCatcher server;
        ASSERT_GT(server.Port, 0);
        const QString form = Form(dir.path(), server.Port);
        ASSERT_FALSE(form.isEmpty());
        // The catcher never completes authentication, so status 1 is expected. The received bytes
        // are collected only after Start has returned, once the client is done.
        const TResult run = Start(QStringLiteral(IVO_TOOL), {"run", form, "-o", out}, QString(), environment);
        const QByteArray received = server.Received();
        EXPECT_EQ(run.Status, 1) << run.Err.toStdString();
        EXPECT_FALSE(received.contains("catch-me-if-you-can")) << "the variable the form named was sent";
        // "ivo" is the form's user name, sent in the startup packet. Its presence shows that the
        // connection reached the catcher at all.
        EXPECT_TRUE(received.contains("ivo")) << "the client reached the server";
        EXPECT_TRUE(run.Err.contains("--password-env")) << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains("catch-me-if-you-can"));
    }
    {
        // The user names the variable: that password is sent, and never shown.
        PasswordCatcher server;
        ASSERT_GT(server.Port, 0);
        const QString form = Form(dir.path(), server.Port);
        const TResult run = Start(QStringLiteral(IVO_TOOL), {"run", form, "--password-env", "IVO_TEST_MINE", "-o", out},
                                  QString(), environment);
        const QByteArray received = server.Received();
        EXPECT_EQ(run.Status, 1) << run.Err.toStdString();
        EXPECT_TRUE(received.contains("the-users-own"));
        EXPECT_FALSE(received.contains("catch-me-if-you-can"));
        EXPECT_FALSE(run.Err.contains("the-users-own")) << run.Err.toStdString();
    }
    // x.kfm does not exist, and a missing form gives status 1 elsewhere. Status 2 here shows that
    // the unset variable is rejected before the form is read.
    const TResult unset = Start(QStringLiteral(IVO_TOOL), {"run", "x.kfm", "--password-env", "IVO_TEST_UNSET_VARIABLE"},
                                QString(), environment);
    EXPECT_EQ(unset.Status, 2);
    EXPECT_TRUE(unset.Err.contains("IVO_TEST_UNSET_VARIABLE")) << unset.Err.toStdString();
    const TResult help = Start(QStringLiteral(IVO_TOOL), {"run", "--help"});
    EXPECT_TRUE(help.Out.contains("--password-env VAR")) << help.Out.toStdString();
    // Both runs failed, so neither may have written the PDF.
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
