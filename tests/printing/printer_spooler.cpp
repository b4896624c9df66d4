/*
 * Runs a private cupsd for the printer tests. It writes its configuration into a temporary folder,
 * spawns the daemon on a free loopback port and points the host printer at it. The folder is made
 * and CUPS_SERVERROOT set during static initialisation, and a static TSpoolerCleanup kills the
 * daemon and deletes the folder when the process exits. TTestSpooler::Instance tries the start
 * once per process, later calls return the same spooler or null, and Reason tells why.
 * UseNoSpooler instead aims the printer at a socket path where no server listens.
 */
#include "printer_spooler.h"

#include "host/printers.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

// Other test folders build the spooler too; its fixtures stay here.
#ifndef IVO_SPOOLER_DATA_DIR
#define IVO_SPOOLER_DATA_DIR IVO_TEST_DATA_DIR
#endif

namespace ivo::test {

namespace {

const char* const KShippedPpds = "/usr/share/ppd/cupsfilters";

// The client side reads the instances (lpoptions) from CUPS_SERVERROOT when
// it first starts, which may be before the first printer test: so the folder
// is made and named before main.
QString MakeClientRoot()
{
    // mkdtemp replaces the X's in place and creates the folder. On failure, the empty result tells
    // Start and the cleanup that there is no folder.
    char pattern[] = "/tmp/ivo-spooler-XXXXXX";
    if (!mkdtemp(pattern))
        return QString();
    setenv("CUPS_SERVERROOT", pattern, 1);
    const QString dir = QString::fromLocal8Bit(pattern);
    QFile lpoptions(dir + QStringLiteral("/lpoptions"));
    if (lpoptions.open(QIODevice::WriteOnly))
        // A "Dest" line alone leaves the client with no default; "Default" restores it.
        lpoptions.write("Dest Office/Draft media=iso_a4_210x297mm copies=2\nDefault Office\n");
    return dir;
}

const QString& ClientRoot()
{
    // The function-local static makes the folder once, on whichever call comes first.
    static const QString dir = MakeClientRoot();
    return dir;
}


// Binding port 0 lets the kernel choose an unused loopback port, which getsockname reads back
// before the socket closes. Any failure gives 0.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// A successful TCP connect counts as cupsd being ready.
bool Listening(int Port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(Port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// True only when the file opens and every byte of the UTF-8 text is written.
bool WriteFile(const QString& Path, const QString& Text)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Text.toUtf8()) == Text.toUtf8().size();
}

QString QueueEntry(const QString& Name, bool IsDefault, const QString& Dir)
{
    const QString tag = IsDefault ? QStringLiteral("DefaultPrinter") : QStringLiteral("Printer");
    // %1 is the section tag, %2 the queue name and %3 the folder, so each queue's file device
    // writes under out/.
    return QStringLiteral("<%1 %2>\nInfo %2 test queue\nDeviceURI file://%3/out/%2.prn\nState Stopped\n"
                          "Accepting Yes\nShared No\nErrorPolicy abort-job\n</%1>\n")
        .arg(tag, Name, Dir);
}

}  // namespace

// Stops the spooler and removes its folder when the process ends.
struct TSpoolerCleanup {
    std::unique_ptr<TTestSpooler> Spooler;
    bool Tried = false;
    ~TSpoolerCleanup()
    {
        // FPid is 0 when the start failed or cupsd exited early, leaving nothing to kill.
        if (Spooler && Spooler->FPid > 0) {
            // Nothing of the spooler outlives the test, so it need not shut down in order.
            kill(pid_t(Spooler->FPid), SIGKILL);
            // Waits for the killed daemon to be gone before its folder is removed.
            waitpid(pid_t(Spooler->FPid), nullptr, 0);
        }
        if (!ClientRoot().isEmpty())
            QDir(ClientRoot()).removeRecursively();
    }
};

namespace {

TSpoolerCleanup& Cleanup()
{
    static TSpoolerCleanup cleanup;
    return cleanup;
}

// Makes the folder before main (see MakeClientRoot), and the cleanup after
// it, so that the cleanup runs while the folder's name still exists.
const bool KClientRootMade = !ClientRoot().isEmpty() && (Cleanup(), true);

// Starts cupsd in the foreground; it is stopped with this process even when
// the process dies.
pid_t SpawnSpooler(const QByteArray& Conf, const QByteArray& FilesConf)
{
    // The parent gets the child's pid, or -1 when fork fails, and returns at once; only the child
    // goes on.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // PR_SET_PDEATHSIG is what delivers SIGTERM to cupsd if this process dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The daemon's output and errors go to /dev/null, away from the test output.
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", Conf.constData(), "-s", FilesConf.constData(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips static destructors, so the child cannot run the
    // cleanup that deletes the shared folder.
    _exit(127);
}

}  // namespace

// Checks the prerequisites, lays out the folder and writes cupsd.conf, cups-files.conf and
// printers.conf, then spawns cupsd and waits for it to listen. Each failure stores a reason and
// returns false.
bool TTestSpooler::Start()
{
    FDirectory = ClientRoot();
    if (FDirectory.isEmpty()) {
        FReason = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
        FReason = QStringLiteral("/usr/sbin/cupsd is not installed (package cups)");
        return false;
    }
    const QString office = QString::fromLatin1(KShippedPpds) + QStringLiteral("/Ricoh-PDF_Printer-PDF.ppd");
    const QString mono = QString::fromLatin1(KShippedPpds) + QStringLiteral("/pxlmono.ppd");
    if (!QFile::exists(office) || !QFile::exists(mono)) {
        FReason = QStringLiteral("the PPDs of cups-filters are not installed under %1").arg(QLatin1String(KShippedPpds));
        return false;
    }
    // cups-files.conf points the spool, cache, state and logs at these subfolders; out receives
    // the file devices.
    for (const char* sub : {"ppd", "spool", "cache", "state", "log", "out"})
        QDir(FDirectory).mkpath(QLatin1String(sub));
    QFile::copy(office, FDirectory + QStringLiteral("/ppd/Office.ppd"));
    QFile::copy(mono, FDirectory + QStringLiteral("/ppd/Mono.ppd"));
    FPort = FreePort();
    if (FPort <= 0) {
        FReason = QStringLiteral("no free loopback port");
        return false;
    }
    const QString& d = FDirectory;
    const QString cupsd = QStringLiteral(
                              "Listen 127.0.0.1:%1\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                              "DefaultAuthType None\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                              .arg(FPort);
    // cupsd refuses to run its helpers as root; as root it runs them as lp.
    const QString user = getuid() == 0 && getpwnam("lp") ? QStringLiteral("User lp\nGroup lp\n") : QString();
    const QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                         "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                         "Printcap %1/printcap\nFileDevice Yes\n")
                              .arg(d) +
                          user;
    // Closed reuses the mono PPD; Odd comes from the tests' own data folder.
    QFile::copy(mono, FDirectory + QStringLiteral("/ppd/Closed.ppd"));
    QFile::copy(QStringLiteral(IVO_SPOOLER_DATA_DIR "/odd.ppd"), FDirectory + QStringLiteral("/ppd/Odd.ppd"));
    // Office is the default queue, and Closed alone refuses jobs through Accepting No.
    const QString printers = QueueEntry(QStringLiteral("Office"), true, d) + QueueEntry(QStringLiteral("Mono"), false, d) +
                             QueueEntry(QStringLiteral("Closed"), false, d).replace(QStringLiteral("Accepting Yes"),
                                                                                   QStringLiteral("Accepting No")) +
                             QueueEntry(QStringLiteral("Odd"), false, d);
    if (!WriteFile(d + QStringLiteral("/cupsd.conf"), cupsd) || !WriteFile(d + QStringLiteral("/cups-files.conf"), files) ||
        !WriteFile(d + QStringLiteral("/printers.conf"), printers)) {
        FReason = QStringLiteral("cannot write the spooler's configuration in %1").arg(d);
        return false;
    }

    const QByteArray conf = (d + QStringLiteral("/cupsd.conf")).toLocal8Bit();
    const QByteArray filesConf = (d + QStringLiteral("/cups-files.conf")).toLocal8Bit();
    const pid_t pid = SpawnSpooler(conf, filesConf);
    if (pid < 0) {
        FReason = QStringLiteral("cannot start /usr/sbin/cupsd");
        return false;
    }
    FPid = pid;
    // Polls every 20 ms up to 250 times, about 5 seconds. If cupsd exits meanwhile, its error log
    // becomes the reason.
    for (int i = 0; i < 250; ++i) {
        if (Listening(FPort))
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Cleared so the cleanup does not signal a process already reaped.
            FPid = 0;
            QFile log(d + QStringLiteral("/log/error_log"));
            log.open(QIODevice::ReadOnly);
            FReason = QStringLiteral("cupsd stopped at once: %1").arg(QString::fromUtf8(log.readAll()).trimmed());
            return false;
        }
        QThread::msleep(20);
    }
    FReason = QStringLiteral("cupsd did not listen on port %1 within 5 seconds").arg(FPort);
    return false;
}

TTestSpooler* TTestSpooler::Instance()
{
    TSpoolerCleanup& c = Cleanup();
    // Tried makes a failed start final: later calls return null without trying again.
    if (!c.Tried) {
        c.Tried = true;
        c.Spooler.reset(new TTestSpooler);
        c.Spooler->Start();
    }
    if (!c.Spooler || c.Spooler->FPid <= 0)
        return nullptr;
    // Set on every successful call, so a test that ran UseNoSpooler gets the spooler back.
    SetPrinterServer(QStringLiteral("127.0.0.1:%1").arg(c.Spooler->FPort));
    return c.Spooler.get();
}

QString TTestSpooler::Reason()
{
    TSpoolerCleanup& c = Cleanup();
    return c.Spooler ? c.Spooler->FReason : QStringLiteral("the spooler was not started");
}

QString TTestSpooler::JobDocument(int JobId) const
{
    // The id is zero-padded to five digits: job 42 is spool/d00042-001.
    return FDirectory + QStringLiteral("/spool/d%1-001").arg(JobId, 5, 10, QLatin1Char('0'));
}

void UseNoSpooler()
{
    SetPrinterServer(QStringLiteral("/nonexistent/ivo-no-spooler.sock"));
}

}  // namespace ivo::test
