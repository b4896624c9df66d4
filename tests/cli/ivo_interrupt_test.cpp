// Interrupting ivo run: a signal in the middle of a report that has spilled
// its pages to a temporary file leaves nothing behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <utility>
#include <vector>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A report without end: a query that counts for ever, read forward only
// and not counted first, one line per record. Its pages pass the spill
// threshold within a second or two, and it never finishes by itself.
constexpr char EndlessForm[] = R"(object EndlessForm: TFormRoot
  object qryNumbers: TQuery
    DatabaseName = 'empty.sqlite'
    UniDirectional = True
    SQL = (
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)'
      'SELECT ''Line number '' || i AS line FROM n')
  end
  object dsNumbers: TDataSource
    DataSet = qryNumbers
  end
  object Report: TKelReport
    Prompt = False
    object ReportPage: TKelGrouppage
      NoRecordCount = True
      Detail = DetailBand
      DataSource = dsNumbers
      object DetailBand: TKelBand
        Height = 20
        Updatelevel = DetailLevel
        object lblLine: TKelvarlabel
          Left = 20
          Top = 2
          Width = 300
          Height = 17
          Variable = varLine
        end
      end
      object DetailLevel: TKelLevel
      end
      object varLine: TKelDBVar
        DataField = 'line'
        DataSource = dsNumbers
        UpdateLevel = DetailLevel
      end
    end
  end
end
)";

// Watches a folder for files made and removed in it.
class TFolderWatch {
public:
    explicit TFolderWatch(const QString& Folder) : FHandle(inotify_init1(IN_CLOEXEC))
    {
        inotify_add_watch(FHandle, QFile::encodeName(Folder).constData(), IN_CREATE | IN_DELETE);
    }
    ~TFolderWatch() { ::close(FHandle); }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Waits for the event Mask on a name that starts with Prefix; the name,
    // or empty when TimeoutMs passes first. Events read before are kept
    // for later waits.
    QString WaitFor(uint32_t Mask, const QString& Prefix, int TimeoutMs)
    {
        for (;;) {
            for (auto event = FEvents.begin(); event != FEvents.end(); ++event) {
                if ((event->first & Mask) != 0 && event->second.startsWith(Prefix)) {
                    const QString name = event->second;
                    FEvents.erase(event);
                    return name;
                }
            }
            pollfd ready{FHandle, POLLIN, 0};
            if (::poll(&ready, 1, TimeoutMs) <= 0)
                return QString();
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(FHandle, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                FEvents.emplace_back(event->mask, event->len > 0 ? QFile::decodeName(event->name) : QString());
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FHandle;
    std::vector<std::pair<uint32_t, QString>> FEvents;
};

QStringList EntriesOf(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(IvoInterrupt, ASignalStopsASpilledRunAndLeavesNothingBehind)
{
    struct Case {
        const char* Name;
        int Signal;
        int Status;  // -1: the process is killed and has none
    };
    const Case cases[] = {
        {"Ctrl+C", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        // Nothing can clean up after a kill: the spill file must already
        // have no name.
        {"SIGKILL", SIGKILL, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QTemporaryDir work, temporary;
        QFile form(work.filePath(QStringLiteral("endless.kfm")));
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write(EndlessForm);
        form.close();
        // An empty file is an empty SQLite database.
        QFile database(work.filePath(QStringLiteral("empty.sqlite")));
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        database.close();
        // An older report of the same name must survive the interrupted run.
        const QString output = work.filePath(QStringLiteral("endless.pdf"));
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("the older report");
        older.close();

        TFolderWatch watch(temporary.path());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        // As from a terminal: a test run in the background of a shell would
        // hand the tool SIGINT ignored.
        process.setChildProcessModifier([] {
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
        });
        process.start(QStringLiteral(IVO_TOOL), {QStringLiteral("run"), QStringLiteral("endless.kfm"),
                                                 QStringLiteral("-o"), output});
        ASSERT_TRUE(process.waitForStarted());

        const QString spill = watch.WaitFor(IN_CREATE, QStringLiteral("Ivo"), 120000);
        ASSERT_FALSE(spill.isEmpty()) << "the run never spilled";
        if (c.Signal == SIGKILL) {
            EXPECT_EQ(watch.WaitFor(IN_DELETE, spill, 60000).toStdString(), spill.toStdString())
                << "the spill file keeps its name while in use";
        }
        ::kill(pid_t(process.processId()), c.Signal);
        ASSERT_TRUE(process.waitForFinished(60000));

        if (c.Status < 0) {
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), c.Status);
            EXPECT_EQ(process.readAllStandardError().toStdString(), "ivo run: interrupted\n");
        }
        EXPECT_EQ(EntriesOf(temporary.path()).join(' ').toStdString(), "");
        EXPECT_EQ(EntriesOf(work.path()).join(' ').toStdString(), "empty.sqlite endless.kfm endless.pdf");
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("the older report"));
        older.close();
    }
}

namespace {

// The endless report cut to Lines lines: a page file of some hundred pages.
QByteArray CountedForm(int Lines)
{
    QByteArray form(EndlessForm);
    form.replace("FROM n)'", "FROM n LIMIT " + QByteArray::number(Lines) + ")'");
    return form;
}

// True once the process Pid has a file open in one of Folders other than
// Input: the output it writes, or a temporary file of it (a file without a
// name shows as "Folder/#123 (deleted)").
bool WritesIn(qint64 Pid, const QStringList& Folders, const QString& Input)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(Pid));
    for (const QString& entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(entry)).constData(), target, sizeof target);
        const QString name = length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
        for (const QString& folder : Folders)
            if (name.startsWith(folder + QLatin1Char('/')) && name != Input)
                return true;
    }
    return false;
}

}  // namespace

// A signal while a workbook is written: the older workbook stays, and
// nothing is left in the folder or the temporary folder, not even after a
// kill.
TEST(IvoInterrupt, AnInterruptedWorkbookLeavesTheOlderOneAndNothingElse)
{
    const QTemporaryDir work;
    QFile form(work.filePath(QStringLiteral("lines.kfm")));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.write(CountedForm(30000));
    form.close();
    QFile database(work.filePath(QStringLiteral("empty.sqlite")));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.close();
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(work.path());
        run.start(QStringLiteral(IVO_TOOL), {QStringLiteral("run"), QStringLiteral("lines.kfm"), QStringLiteral("-o"),
                                             QStringLiteral("lines.ivo")});
        ASSERT_TRUE(run.waitForFinished(300000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }

    struct Case {
        const char* Name;
        int Signal;
        int Status;  // -1: killed
    };
    const Case cases[] = {{"Ctrl+C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGKILL", SIGKILL, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QTemporaryDir temporary;
        const QString output = work.filePath(QStringLiteral("lines.xlsx"));
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("the older workbook");
        older.close();
        const QStringList before = EntriesOf(work.path());

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        process.setChildProcessModifier([] {
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
        });
        process.start(QStringLiteral(IVO_TOOL),
                      {QStringLiteral("export"), QStringLiteral("lines.ivo"), QStringLiteral("-o"), output});
        ASSERT_TRUE(process.waitForStarted());
        // Once the workbook is being written, beside the older one.
        bool writing = false;
        while (!writing && process.state() == QProcess::Running) {
            writing = WritesIn(process.processId(), {work.path(), temporary.path()}, work.filePath("lines.ivo"));
            if (!writing)
                process.waitForFinished(2);
        }
        ASSERT_TRUE(writing) << "the export ended before it wrote: " << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), c.Signal);
        ASSERT_TRUE(process.waitForFinished(60000));

        if (c.Status < 0) {
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), c.Status);
            EXPECT_EQ(process.readAllStandardError().toStdString(), "ivo export: interrupted\n");
        }
        EXPECT_EQ(EntriesOf(temporary.path()).join(' ').toStdString(), "");
        EXPECT_EQ(EntriesOf(work.path()), before);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("the older workbook"));
        older.close();
    }
}
