// The orders workload measured in one process. bench/report.sh drives it,
// and uses it in place of the ivo tool while that has no run or export
// command; the two commands take the tool's arguments.
//
//   ivo_bench_orders run FORM.kfm -o OUT.ivo|OUT.pdf [--db PATH]
//   ivo_bench_orders export FILE.ivo -o OUT.pdf|page-%d.png [--dpi N]
//   ivo_bench_orders play FILE.ivo [--pages N]     playback at 96 pixels per inch
//   ivo_bench_orders scan DB                       the query read with QSqlQuery
//   ivo_bench_orders pages FILE.ivo                the page count
//
// Every command ends with one line of figures, "key=value" separated by
// spaces, that the script reads: times in milliseconds, peak_rss_kb from
// getrusage.

#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/devicecontext.h"
#include "host/formfile.h"
#include "output/ivofile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ivo;

namespace {

// The same SQL as the orders form's query, so scan reads exactly the rows a run reads.
const char* const OrdersQuery = "SELECT * FROM orders ORDER BY customer, id";

// Starts timing when constructed; Milliseconds can be read any number of times.
class TStopwatch {
public:
    double Milliseconds() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

long PeakResidentKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is the peak resident set in kilobytes, which is what the figures'
    // peak_rss_kb reports.
    return usage.ru_maxrss;
}

// Every error path throws, and main's catch prints the message with the command name and exits
// with 1.
[[noreturn]] void Fail(const QString& Message)
{
    throw std::runtime_error(Message.toStdString());
}

// The command's arguments: positional ones in order, and the values of
// "-o", "--db", "--dpi" and "--pages".
struct TArguments {
    QStringList Positional;
    QString Output;
    QString Database;
    int Dpi = 96;
    int Pages = 100;

    explicit TArguments(const QStringList& Args)
    {
        // An option missing its value is rejected before Args[++i] runs, so that index never
        // passes the end of the list.
        for (int i = 0; i < Args.size(); ++i) {
            const QString& arg = Args[i];
            const bool hasValue = i + 1 < Args.size();
            if ((arg == QLatin1String("-o") || arg == QLatin1String("--db") || arg == QLatin1String("--dpi") ||
                 arg == QLatin1String("--pages")) &&
                !hasValue)
                Fail(QStringLiteral("%1 needs a value").arg(arg));
            if (arg == QLatin1String("-o"))
                Output = Args[++i];
            else if (arg == QLatin1String("--db"))
                Database = Args[++i];
            else if (arg == QLatin1String("--dpi"))
                Dpi = PositiveNumber(arg, Args[++i]);
            else if (arg == QLatin1String("--pages"))
                Pages = PositiveNumber(arg, Args[++i]);
            else if (arg.startsWith(QLatin1Char('-')))
                Fail(QStringLiteral("unknown option %1").arg(arg));
            else
                Positional << arg;
        }
    }

    static int PositiveNumber(const QString& Option, const QString& Text)
    {
        bool ok = false;
        const int value = Text.toInt(&ok);
        if (!ok || value <= 0)
            Fail(QStringLiteral("%1 needs a positive number, not \"%2\"").arg(Option, Text));
        return value;
    }

    // Requires exactly one positional argument; What names it in the error message.
    const QString& Input(const char* What) const
    {
        if (Positional.size() != 1)
            Fail(QStringLiteral("give one %1").arg(QLatin1String(What)));
        return Positional.front();
    }
};

bool EndsWith(const QString& Path, const char* Suffix)
{
    return Path.endsWith(QLatin1String(Suffix), Qt::CaseInsensitive);
}

// --- Export ---

// Tenths of a millimetre of a length in pixels at PixelsPerInch.
int Tenths(int Pixels, int PixelsPerInch)
{
    // For example, an A4 width of 794 pixels at 96 pixels per inch gives 794 × 254 / 96 = 2100.8,
    // which rounds to 2101 tenths.
    return int(std::lround(Pixels * 254.0 / PixelsPerInch));
}

void ExportPdf(TIvoIvoFile& File, const QString& Output)
{
    const auto paper = [&File](int& Width, int& Height) {
        Width = Tenths(File.PageWidth(), File.PixelsPerInchX());
        Height = Tenths(File.PageHeight(), File.PixelsPerInchY());
    };
    int width = 0;
    int height = 0;
    paper(width, height);
    // The PDF draws at the recording's own resolution: nothing is rescaled.
    TPdfDevice pdf(Output, File.PixelsPerInchX(), width, height, pdfPortrait);
    for (int page = 1; page <= File.PageCount(); ++page) {
        if (page > 1)
            pdf.NewPage(width, height, pdfPortrait);
        File.PlayPage(&pdf, page);
    }
    pdf.EndDoc();
}

// Pattern holds one %d for the page number.
void ExportPng(TIvoIvoFile& File, const QString& Pattern, int Dpi)
{
    // Exactly one %d, so each page gets its own name, for example page-3.png for page 3.
    if (Pattern.count(QLatin1String("%d")) != 1)
        Fail(QStringLiteral("the PNG name needs one %d for the page number: %1").arg(Pattern));
    // Scales the recorded page to Dpi. For example, 2100 pixels at 254 pixels per inch becomes
    // 2100 × 96 / 254 = 793.7, which rounds to 794 at 96 dpi.
    const int width = int(std::lround(double(File.PageWidth()) * Dpi / File.PixelsPerInchX()));
    const int height = int(std::lround(double(File.PageHeight()) * Dpi / File.PixelsPerInchY()));
    for (int page = 1; page <= File.PageCount(); ++page) {
        TImageDevice image(width, height, Dpi, Dpi);
        File.PlayPage(&image, page);
        QString name = Pattern;
        name.replace(QLatin1String("%d"), QString::number(page));
        if (!image.Image().save(name, "PNG"))
            Fail(QStringLiteral("cannot write %1").arg(name));
    }
}

void Export(TIvoIvoFile& File, const QString& Output, int Dpi)
{
    // The suffix alone chooses the format, case-insensitively; --dpi matters only for PNG.
    if (EndsWith(Output, ".pdf"))
        ExportPdf(File, Output);
    else if (EndsWith(Output, ".png"))
        ExportPng(File, Output, Dpi);
    else
        Fail(QStringLiteral("the output must end in .pdf or .png: %1").arg(Output));
}

// --- Commands ---

TKelReport* FindReport(TComponent& Root)
{
    // Searches only the root's direct components and returns the first report found.
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* report = dynamic_cast<TKelReport*>(Root.Components(i)))
            return report;
    Fail(QStringLiteral("the form holds no report"));
}

void PointDataSetsAt(TComponent& Root, const QString& Database)
{
    // Redirects every data set directly under the root. main passes an absolute path, so the
    // result does not depend on the current directory.
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TDBDataSet*>(Root.Components(i)))
            dataSet->SetDatabaseName(Database);
}

int RunCommand(const TArguments& Args)
{
    const QString& form = Args.Input("form file");
    // The output name is checked before the form is loaded, so a bad -o fails without doing any
    // work.
    if (!EndsWith(Args.Output, ".ivo") && !EndsWith(Args.Output, ".pdf"))
        Fail(QStringLiteral("-o must name a .ivo or .pdf file"));
    TStopwatch total;
    TMethodTable methods;
    KelAddStandardMethods(methods);
    TFormRootPtr root = LoadForm(form, methods.Resolver());
    if (!Args.Database.isEmpty())
        PointDataSetsAt(*root, QFileInfo(Args.Database).absoluteFilePath());
    TKelReport* report = FindReport(*root);
    TKelPage* page = report->Page();
    page->PageSetup()->SetDestination(destScreen);
    page->OnPreview = [](TPersistent*) {};
    const double loadMs = total.Milliseconds();

    TStopwatch running;
    report->Run();
    // Errors raised during the run are read from ExceptionText and turned into Fail here.
    if (!report->ExceptionText().isEmpty())
        Fail(report->ExceptionText());
    std::unique_ptr<TIvoIvoFile> file = page->TakeIvoFile();
    if (!file)
        Fail(QStringLiteral("the run recorded no pages"));
    const double runMs = running.Milliseconds();

    TStopwatch writing;
    // A .ivo output saves the recording as it is; a .pdf output goes through Export.
    if (EndsWith(Args.Output, ".ivo"))
        file->SaveToFile(Args.Output);
    else
        Export(*file, Args.Output, Args.Dpi);
    const double writeMs = writing.Milliseconds();
    // total_ms spans load, run and write, since that stopwatch started first.
    std::printf("pages=%d load_ms=%.1f run_ms=%.1f write_ms=%.1f total_ms=%.1f peak_rss_kb=%ld\n",
                file->PageCount(), loadMs, runMs, writeMs, total.Milliseconds(), PeakResidentKB());
    return 0;
}

std::unique_ptr<TIvoIvoFile> LoadPageFile(const QString& Path)
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->LoadFromFile(Path);
    // Rejecting empty files guarantees at least one page to every caller. This keeps PlayCommand's
    // times vector from being empty.
    if (file->PageCount() == 0)
        Fail(QStringLiteral("%1 holds no pages").arg(Path));
    return file;
}

int ExportCommand(const TArguments& Args)
{
    TStopwatch total;
    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(Args.Input("page file"));
    Export(*file, Args.Output, Args.Dpi);
    std::printf("pages=%d total_ms=%.1f peak_rss_kb=%ld\n", file->PageCount(), total.Milliseconds(),
                PeakResidentKB());
    return 0;
}

// Each of the first N pages played once onto a fresh image of its page at
// 96 pixels per inch (100 %); only the playing is timed.
int PlayCommand(const TArguments& Args)
{
    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(Args.Input("page file"));
    constexpr int Dpi = 96;
    const int width = int(std::lround(double(file->PageWidth()) * Dpi / file->PixelsPerInchX()));
    const int height = int(std::lround(double(file->PageHeight()) * Dpi / file->PixelsPerInchY()));
    {
        // Fonts and glyph caches are loaded once per process, not per page.
        TImageDevice warm(width, height, Dpi, Dpi);
        file->PlayPage(&warm, 1);
    }
    const int pages = std::min(Args.Pages, file->PageCount());
    std::vector<double> times;
    for (int page = 1; page <= pages; ++page) {
        // The image is created before the stopwatch starts, so only PlayPage is timed.
        TImageDevice image(width, height, Dpi, Dpi);
        TStopwatch playing;
        file->PlayPage(&image, page);
        times.push_back(playing.Milliseconds());
    }
    // Sorted for the median. With an even count the upper middle is taken: for 4 times, index 2.
    std::sort(times.begin(), times.end());
    std::printf("pages=%d image=%dx%d median_ms=%.3f min_ms=%.3f max_ms=%.3f\n", pages, width, height,
                times[times.size() / 2], times.front(), times.back());
    return 0;
}

// The least any run of the report must do: the same query, every field the
// report prints read in its own type.
int ScanCommand(const TArguments& Args)
{
    const QString& path = Args.Input("database");
    // Opening a missing path with SQLite would create an empty database, so existence is checked
    // first.
    if (!QFileInfo::exists(path))
        Fail(QStringLiteral("no database %1").arg(path));
    TStopwatch total;
    qlonglong rows = 0;
    qlonglong check = 0;
    const QString connection = QStringLiteral("orders-scan");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            Fail(db.lastError().text());
        QSqlQuery q(db);
        // Forward-only reading lets the driver skip keeping already-read rows.
        q.setForwardOnly(true);
        if (!q.exec(QLatin1String(OrdersQuery)))
            Fail(q.lastError().text());
        // Column indexes follow the table's column order because the query selects *. The check
        // sum uses every value, so each field is actually read and converted.
        while (q.next()) {
            ++rows;
            check += q.value(0).toLongLong();                        // id
            check += q.value(1).toString().size();                   // customer
            check += q.value(2).toString().size();                   // city
            check += q.value(3).toString().size();                   // product
            check += q.value(4).toInt();                             // qty
            check += qlonglong(q.value(5).toDouble() * 100 + 0.5);   // price
            check += q.value(6).toString().size();                   // order_date
        }
    }
    QSqlDatabase::removeDatabase(connection);
    std::printf("rows=%lld check=%lld total_ms=%.1f peak_rss_kb=%ld\n", rows, check, total.Milliseconds(),
                PeakResidentKB());
    return 0;
}

int PagesCommand(const TArguments& Args)
{
    std::printf("pages=%d\n", LoadPageFile(Args.Input("page file"))->PageCount());
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: ivo_bench_orders run FORM.kfm -o OUT.ivo|OUT.pdf [--db PATH]\n"
                 "       ivo_bench_orders export FILE.ivo -o OUT.pdf|page-%%d.png [--dpi N]\n"
                 "       ivo_bench_orders play FILE.ivo [--pages N]\n"
                 "       ivo_bench_orders scan DB\n"
                 "       ivo_bench_orders pages FILE.ivo\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    // Drops the program name; the first remaining argument is the command.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    try {
        // Parsing can throw, for example on an unknown option, and that error is reported like any
        // command's.
        const TArguments arguments(args);
        if (command == QLatin1String("run"))
            return RunCommand(arguments);
        if (command == QLatin1String("export"))
            return ExportCommand(arguments);
        if (command == QLatin1String("play"))
            return PlayCommand(arguments);
        if (command == QLatin1String("scan"))
            return ScanCommand(arguments);
        if (command == QLatin1String("pages"))
            return PagesCommand(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ivo_bench_orders %s: %s\n", qPrintable(command), e.what());
        return 1;
    }
    // An unknown command falls through to the usage text and exit code 2.
    return Usage();
}
