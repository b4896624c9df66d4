// ivo print and ivo run --printer against the test spooler.

#include "printing/printer_spooler.h"

#include "host/printers.h"
#include "output/ivofile.h"
#include "printing/ivosetup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <utility>

using namespace ivo;

namespace {

// Status keeps -1, and Out and Err stay empty, when the process does not finish in time or does
// not exit normally, so callers cannot tell a hang or crash from any real exit code.
struct TResult {
    int Status = -1;
    QString Out;
    QString Err;
};

// Runs Program with Args in Folder and collects its exit code and output. The child gets the
// system environment plus offscreen Qt and, when Spooler is given, CUPS_SERVER. Each "NAME=value"
// of Environment is applied last, so it can override either of these.
TResult Start(const QString& Program, const QStringList& Args, const QString& Spooler,
              const QString& Folder = QString(), const QStringList& Environment = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!Spooler.isEmpty())
        environment.insert(QStringLiteral("CUPS_SERVER"), Spooler);
    for (const QString& setting : Environment)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    if (!Folder.isEmpty())
        process.setWorkingDirectory(Folder);
    process.start(Program, Args);
    TResult result;
    // The wait is 300000 ms (five minutes). Output is read only after the process has finished.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.Status = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The sheets of a queued job, "P" portrait or "L" landscape each.
QString Sheets(const test::TTestSpooler& Spooler, int JobId)
{
    QFile document(Spooler.JobDocument(JobId));
    if (!document.open(QIODevice::ReadOnly))
        return QStringLiteral("(no document)");
    // A match is a page dictionary, "/Type /Page" followed by a MediaBox with no '>' in between.
    // The \b keeps "/Pages" tree nodes out. Pages come in the order their objects appear in the
    // file. Width is x2 - x1 and height is y2 - y1, so [0 0 842 595] gives 'L', and a square box
    // gives 'P'.
    static const QRegularExpression page(QStringLiteral(
        "/Type\\s*/Page\\b[^>]*?/MediaBox\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    QString sheets;
    // Latin-1 keeps every byte of the PDF as one character, so binary streams cannot break the
    // decoding.
    auto it = page.globalMatch(QString::fromLatin1(document.readAll()));
    while (it.hasNext()) {
        const auto m = it.next();
        const double width = m.captured(3).toDouble() - m.captured(1).toDouble();
        const double height = m.captured(4).toDouble() - m.captured(2).toDouble();
        sheets += width > height ? QLatin1Char('L') : QLatin1Char('P');
    }
    return sheets;
}

// Two pages: page 1 portrait, page 2 landscape.
void WriteTwoPages(const QString& FileName)
{
    // The description becomes the job title checked in the print test.
    TIvoIvoFile file;
    file.SetPixelsPerInchX(96);
    file.SetPixelsPerInchY(96);
    file.SetDescription(QStringLiteral("Two pages"));
    file.BeginDoc();
    file.Textout(10, 10, QStringLiteral("portrait"));
    // The orientation changes between the two pages, so page 1 keeps its setup and only the page
    // begun by NewPage takes the new one. The print test expects "PL" from this.
    file.IvoPrinterSetup().SetOrientation(2);
    file.NewPage();
    file.Textout(10, 10, QStringLiteral("landscape"));
    file.EndDoc();
    file.SaveToFile(FileName);
}

// Each test gets a fresh temporary folder holding two.ivo, and the address of the shared test
// spooler is passed to every run as CUPS_SERVER.
class IvoPrint : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        FSpooler = test::TTestSpooler::Instance();
        FAddress = QStringLiteral("127.0.0.1:%1").arg(FSpooler->Port());
        FPages = FDir.filePath(QStringLiteral("two.ivo"));
        WriteTwoPages(FPages);
    }

    TResult Ivo(const QStringList& Args, const QStringList& Environment = {})
    {
        // The tool runs inside FDir, so any file it writes by a relative name lands there. One
        // test relies on this to check that no orders.pdf appears.
        return Start(QStringLiteral(IVO_TOOL), Args, FAddress, FDir.path(), Environment);
    }

    // The demo database, small.
    QString MakeDatabase()
    {
        const QString database = FDir.filePath(QStringLiteral("demo.sqlite"));
        // An empty Spooler leaves CUPS_SERVER unset for the database tool.
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {database, "--customers", "5", "--products", "4", "--orders", "40"}, QString());
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_EQ(built.Status, 0) << built.Err.toStdString();
        return database;
    }

    // The jobs on Office queued since the last call, oldest first.
    std::vector<TSpooledJob> NewJobs()
    {
        // Jobs are sorted by Id, and only those above FLastSeen are returned; FLastSeen then rises
        // to the largest Id. For example, with FLastSeen 4 and jobs 3, 5 and 6, it returns 5 and 6
        // and FLastSeen becomes 6. This relies on the spooler giving increasing ids.
        std::vector<TSpooledJob> jobs = SpooledJobs(QStringLiteral("Office"));
        std::sort(jobs.begin(), jobs.end(), [](const TSpooledJob& A, const TSpooledJob& B) { return A.Id < B.Id; });
        std::vector<TSpooledJob> fresh;
        for (const TSpooledJob& job : jobs)
            if (job.Id > FLastSeen)
                fresh.push_back(job);
        if (!jobs.empty())
            FLastSeen = std::max(FLastSeen, jobs.back().Id);
        return fresh;
    }

    test::TTestSpooler* FSpooler = nullptr;
    QString FAddress;
    QTemporaryDir FDir;
    QString FPages;
    // Starting at 0 makes the first call return every job on Office.
    int FLastSeen = 0;
};

}  // namespace

TEST_F(IvoPrint, PrintsThePagesOnTheirPaperWithTheCopiesAsked)
{
    // The spooler instance is shared between tests, so this first call drops jobs queued by
    // earlier ones.
    NewJobs();
    struct Case {
        QStringList Options;
        const char* Sheets;
    };
    // Copies are laid out as extra sheets inside the one job: uncollated they repeat each page
    // ("PPLL"), and collated they repeat the whole set ("PLPL").
    const Case cases[] = {
        {{}, "PL"},
        {{"--pages", "2"}, "L"},
        {{"--copies", "2"}, "PPLL"},
        {{"--copies", "2", "--collate"}, "PLPL"},
    };
    for (const Case& c : cases) {
        const TResult run = Ivo(QStringList{"print", FPages, "--printer", "Office"} + c.Options);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty() && run.Err.isEmpty()) << run.Err.toStdString();
        // The pages record one side: the copies need no job of their own.
        const std::vector<TSpooledJob> jobs = NewJobs();
        ASSERT_EQ(jobs.size(), 1u) << c.Options.join(' ').toStdString();
        EXPECT_EQ(jobs[0].Title, QStringLiteral("Two pages"));
        EXPECT_EQ(jobs[0].Attributes.value(QStringLiteral("copies")), QStringLiteral("1"));
        EXPECT_EQ(jobs[0].Attributes.value(QStringLiteral("sides")), QStringLiteral("one-sided"));
        EXPECT_EQ(Sheets(*FSpooler, jobs[0].Id), QLatin1String(c.Sheets)) << c.Options.join(' ').toStdString();
    }
    // Without --printer, the default printer (Office).
    ASSERT_EQ(Ivo({"print", FPages}).Status, 0);
    // The plain run should also queue exactly one job on Office.
    EXPECT_EQ(NewJobs().size(), 1u);
}

TEST_F(IvoPrint, FailuresAreOneLineAndLeaveNothingQueued)
{
    QFile notes(FDir.filePath(QStringLiteral("notes.ivo")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // The text is long enough that the file is refused for its content rather than its size.
    notes.write("plain text, not a page file, and long enough to hold a header of one");
    notes.close();
    NewJobs();
    struct Case {
        QStringList Args;
        int Status;
        QString Error;
    };
    const QString text = notes.fileName();
    // Status 1 marks a failed print and 2 a wrong command line. Only a prefix of each message is
    // checked, so the --copies 0 case checks just "ivo print: ".
    const Case cases[] = {
        {{"print", FPages, "--printer", "Closed"}, 1, "ivo: " + FPages + ": printer \"Closed\" refused the print job"},
        {{"print", FPages, "--printer", "Nowhere"}, 1, "ivo: Nowhere: no such printer (see ivo printers)"},
        {{"print", text}, 1, "ivo: " + text + ": not an IVO file"},
        {{"print", FPages, "--pages", "3"}, 1, "ivo: " + FPages + ": page 3 is beyond the last page (2)"},
        {{"print", FPages, "--collate"}, 2, "ivo print: --collate needs --copies"},
        {{"print", FPages, "--copies", "0"}, 2, "ivo print: "},
    };
    for (const Case& c : cases) {
        const TResult run = Ivo(c.Args);
        EXPECT_EQ(run.Status, c.Status) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.startsWith(c.Error)) << run.Err.toStdString();
        // Exactly one newline means each failure is reported on a single line.
        EXPECT_EQ(run.Err.count(QLatin1Char('\n')), 1) << run.Err.toStdString();
    }
    EXPECT_TRUE(NewJobs().empty());
    EXPECT_TRUE(SpooledJobs(QStringLiteral("Closed")).empty());

    // A socket path that does not exist serves as the spooler address, so no printer can be found.
    const TResult none =
        Start(QStringLiteral(IVO_TOOL), {"print", FPages}, QStringLiteral("/nonexistent/ivo-no-spooler.sock"));
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Err, QStringLiteral("ivo: %1: no printers are installed\n").arg(FPages));
}

TEST_F(IvoPrint, RunPrintsTheReportAndWritesAFileOnlyWhenAsked)
{
    const QString database = FDir.filePath(QStringLiteral("demo.sqlite"));
    const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                {database, "--customers", "5", "--products", "4", "--orders", "40"}, QString());
    ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    const QString form = QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm");
    NewJobs();

    TResult run = Ivo({"run", form, "--db", database, "--pages", "1-2", "--printer", "Office"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    std::vector<TSpooledJob> jobs = NewJobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The range 1-2 should give two sheets, whatever their orientation.
    EXPECT_EQ(Sheets(*FSpooler, jobs[0].Id).size(), 2);
    // Printing alone must not also write the report to a file.
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("orders.pdf"))));

    const QString out = FDir.filePath(QStringLiteral("orders.ivo"));
    // The short forms -p and -o together should both queue one job and write the page file.
    run = Ivo({"run", form, "--db", database, "--pages", "1", "-p", "Office", "-o", out});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(NewJobs().size(), 1u);
    EXPECT_TRUE(QFile::exists(out));

    run = Ivo({"run", form, "--db", database, "--printer", "Nowhere"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, QStringLiteral("ivo: Nowhere: no such printer (see ivo printers)\n"));
}

TEST_F(IvoPrint, ARunToAFileIsLaidOutAsWithoutAPrinterAndLeavesTheSpoolerAlone)
{
    const QString database = MakeDatabase();
    const QString form = QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm");
    const auto pages = [&](const QString& Name, const QStringList& Extra, const QString& Spooler) {
        const QString out = FDir.filePath(Name);
        const QStringList args = QStringList{"run", form, "--db", database, "-o", out} + Extra;
        // LD_DEBUG=files makes the glibc dynamic loader report every library it loads on standard
        // error. The second value of the pair therefore tells whether libcups was loaded.
        const TResult run = Start(QStringLiteral(IVO_TOOL), args, Spooler, FDir.path(), {QStringLiteral("LD_DEBUG=files")});
        // Only the last 2000 characters are shown, since the loader's trace is long.
        EXPECT_EQ(run.Status, 0) << run.Err.right(2000).toStdString();
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        return std::make_pair(file.readAll(), run.Err.contains(QLatin1String("libcups")));
    };
    const auto [withSpooler, cupsLoaded] = pages(QStringLiteral("spooler.ivo"), {}, FAddress);
    EXPECT_FALSE(cupsLoaded);
    const QByteArray withoutSpooler =
        pages(QStringLiteral("none.ivo"), {}, QStringLiteral("/nonexistent/ivo.sock")).first;
    EXPECT_FALSE(withSpooler.isEmpty());
    // A reachable spooler and an unreachable one must give identical bytes when no printer is
    // named.
    EXPECT_EQ(withSpooler, withoutSpooler);

    // Pages sent to a printer are still laid out for it.
    const auto [forPrinter, cupsUsed] = pages(QStringLiteral("printer.ivo"), {"--printer", "Office"}, FAddress);
    // Naming a printer loads libcups, and the layout then differs from the file-only run.
    EXPECT_TRUE(cupsUsed);
    EXPECT_NE(forPrinter, withSpooler);
}

TEST_F(IvoPrint, ASpoolerLibraryThatCannotBeLoadedIsNamed)
{
    // A file of that name that is no library comes first in the search.
    QFile broken(FDir.filePath(QStringLiteral("libcups.so.2")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    // LD_LIBRARY_PATH puts FDir first in the library search, so the loader tries the fake
    // libcups.so.2 and fails. The tool must then name the library and its package.
    const TResult printers = Ivo({"printers"}, {QStringLiteral("LD_LIBRARY_PATH=") + FDir.path()});
    EXPECT_EQ(printers.Status, 1);
    EXPECT_TRUE(printers.Err.startsWith(QLatin1String("ivo: printers: printing needs the library libcups.so.2 "
                                                       "(package libcups2), which cannot be loaded:")))
        << printers.Err.toStdString();
}
