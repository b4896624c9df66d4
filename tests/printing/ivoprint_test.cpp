// The printer player, the device-context target and the filer: page files
// printed on a print job of the test's own, and on the test spooler.

#include "printer_spooler.h"

#include "host/devicecontext.h"
#include "host/printers.h"
#include "host/streams.h"
#include "host/sysutils.h"
#include "output/ivofile.h"
#include "output/ivoout.h"
#include "output/ivoprint.h"
#include "printing/ivosetup.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

using namespace ivo;

namespace {

// What reached the print job, as one line: "[" a job begins, "|" a new page
// starts, a digit is the page played, "]" the job ends, "x" it is dropped,
// "(L)" or "(P)" the printer is given landscape or portrait settings.
QString GLog;

// A record of the test's own type that logs its page's number when played;
// a negative number raises instead.
constexpr int16_t KPageMark = 2000;

void RegisterPageMark()
{
    static const bool registered = [] {
        IvoAddRecordType(KPageMark, [](HDC, TIvoIvoFile& File) {
            const int32_t page = File.ReadLongInt();
            if (page < 0)
                throw Exception(QStringLiteral("paper jam"));
            GLog += QString::number(page);
        });
        return true;
    }();
    (void)registered;
}

class TLogJob : public TIvoPrintJob {
public:
    void SetTitle(const QString& Value) override { Title = Value; }
    void BeginDoc() override { GLog += QLatin1Char('['); }
    void EndPage() override {}
    void StartPage() override { GLog += QLatin1Char('|'); }
    void EndDoc() override
    {
        GLog += QLatin1Char(']');
        if (!EndError.isEmpty())
            throw Exception(EndError);
    }
    void Abort() override { GLog += QLatin1Char('x'); }
    HDC Handle() override { return &Device; }

    QString Title;
    QString EndError;
    TImageDevice Device{100, 100};
};

struct TPageSettings {
    int Orientation = 1;
    int Duplex = 1;
    int Copies = 1;
    bool Collated = true;
};

// A page file whose page N carries a page mark N (or Marks[N-1] when given)
// and the settings given for it.
std::unique_ptr<TIvoIvoFile> PageFile(const std::vector<TPageSettings>& Pages, bool Finish = true,
                                      const std::vector<int>& Marks = {})
{
    RegisterPageMark();
    auto file = std::make_unique<TIvoIvoFile>();
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->SetDescription(QStringLiteral("Orders"));
    for (size_t i = 0; i < Pages.size(); ++i) {
        TIvoPrinterSetup& setup = file->IvoPrinterSetup();
        setup.SetOrientation(Pages[i].Orientation);
        setup.SetDuplex(Pages[i].Duplex);
        setup.SetCopies(Pages[i].Copies);
        setup.SetCollatedCopies(Pages[i].Collated);
        if (i == 0)
            file->BeginDoc();
        else
            file->NewPage();
        file->WriteType(KPageMark);
        file->WriteLongInt(i < Marks.size() ? Marks[i] : int32_t(i + 1));
    }
    if (Finish)
        file->EndDoc();
    return file;
}

std::vector<TPageSettings> Pages(int Count, TPageSettings Settings = {})
{
    return std::vector<TPageSettings>(size_t(Count), Settings);
}

// The player's tests run without a printer, so the printer settings stay
// as the pages record them, and on a print job that logs what it is given.
class IvoPrinterTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::UseNoSpooler();
        GLog.clear();
        FPlayer.SetPrintJob(&FJob);
    }
    void TearDown() override
    {
        DuplexNewJob = false;
        IvoApplyPrinterSetup = [](TIvoPrinterSetup& Setup) { Setup.SetData(); };
    }

    QString Print(TIvoIvoFile& File, int StartPage = 1, int EndPage = 99)
    {
        GLog.clear();
        File.SendPages(FPlayer, StartPage, EndPage);
        return GLog;
    }

    TLogJob FJob;
    TIvoPrinter FPlayer;
};

}  // namespace

TEST_F(IvoPrinterTest, CopiesAreMadeByThePlayerCollatedOrNot)
{
    struct Case {
        const char* Name;
        TPageSettings Recorded;
        int CopiesAsked;  // 0: as recorded
        bool CollateAsked;
        const char* Expected;
    };
    const Case cases[] = {
        {"one copy", {1, 1, 1, true}, 0, false, "[1|2|3]"},
        {"not collated", {1, 1, 2, false}, 0, false, "[1|1|2|2|3|3]"},
        {"collated, simplex", {1, 1, 2, true}, 0, false, "[1|2|3|1|2|3]"},
        // The second copy would start on the back of page 3's sheet.
        {"collated, duplex", {1, 2, 2, true}, 0, false, "[1|2|3][1|2|3]"},
        {"copies asked override the recorded", {1, 1, 2, true}, 3, false, "[1|1|1|2|2|2|3|3|3]"},
        {"collation asked with them", {1, 1, 1, false}, 2, true, "[1|2|3|1|2|3]"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(3, c.Recorded));
        FPlayer.SetCopies(c.CopiesAsked);
        FPlayer.SetCollated(c.CollateAsked);
        EXPECT_EQ(Print(*file), QLatin1String(c.Expected)) << c.Name;
        EXPECT_TRUE(FPlayer.ExceptionText().isEmpty()) << c.Name;
    }
    EXPECT_EQ(FJob.Title, QStringLiteral("Orders"));
}

TEST_F(IvoPrinterTest, PageRangesAreCutToThePagesThereAre)
{
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(3));
    EXPECT_EQ(Print(*file, 2, 3), QStringLiteral("[2|3]"));
    EXPECT_EQ(Print(*file, -5, 1), QStringLiteral("[1]"));
    EXPECT_EQ(Print(*file, 3, 2), QString());
    GLog.clear();
    file->SendPage(FPlayer, 0);
    file->SendPage(FPlayer, 9);
    EXPECT_EQ(GLog, QStringLiteral("[1][3]"));

    // While a file records, its last page is not finished.
    std::unique_ptr<TIvoIvoFile> recording = PageFile(Pages(3), false);
    EXPECT_EQ(Print(*recording), QStringLiteral("[1|2]"));
    GLog.clear();
    recording->SendPage(FPlayer, 3);
    EXPECT_EQ(GLog, QStringLiteral("[2]"));

    TIvoIvoFile empty;
    EXPECT_EQ(Print(empty), QString());
}

TEST_F(IvoPrinterTest, EachPagesSettingsReachThePrinterBeforeItStartsAndOnlyWhenTheyChange)
{
    IvoApplyPrinterSetup = [](TIvoPrinterSetup& Setup) {
        GLog += Setup.Orientation() == 2 ? QStringLiteral("(L)") : QStringLiteral("(P)");
    };
    std::unique_ptr<TIvoIvoFile> file = PageFile({{1}, {1}, {2}, {2}, {1}});
    // The first page's settings are taken twice: by the player, then by the
    // job as it begins.
    EXPECT_EQ(Print(*file), QStringLiteral("(P)(P)[1|2(L)|3|4(P)|5]"));
    // The file is left with the settings of the last page printed.
    EXPECT_EQ(file->IvoPrinterSetup().Orientation(), 1);
    EXPECT_EQ(Print(*file, 3, 5), QStringLiteral("(L)(L)[3|4(P)|5]"));
}

TEST_F(IvoPrinterTest, DuplexNewJobStartsAJobWhereTheDuplexModeChanges)
{
    std::unique_ptr<TIvoIvoFile> file = PageFile({{1, 1}, {1, 1}, {1, 2}, {1, 2}, {1, 1}});
    EXPECT_EQ(Print(*file), QStringLiteral("[1|2|3|4|5]"));
    DuplexNewJob = true;
    EXPECT_EQ(Print(*file), QStringLiteral("[1|2][3|4][5]"));
}

TEST_F(IvoPrinterTest, StopEndsTheJobWithThePagesPrintedAbortDropsIt)
{
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(5));
    std::vector<int> statusPages;
    bool abort = false;
    int stopAt = 3;
    FPlayer.OnStatus = [&](TPersistent* Sender) {
        EXPECT_EQ(Sender, &FPlayer);
        statusPages.push_back(FPlayer.PageNumber());
        if (FPlayer.PageNumber() == stopAt && GLog.contains(QLatin1Char('[')))
            abort ? FPlayer.SetAbortPrinting(true) : FPlayer.SetStopPrinting(true);
    };
    EXPECT_EQ(Print(*file), QStringLiteral("[1|2]"));
    // Before the job, before every page (also those skipped), after the job.
    EXPECT_EQ(statusPages, (std::vector<int>{1, 1, 2, 3, 4, 5, 5}));
    EXPECT_TRUE(FPlayer.StopPrinting());

    abort = true;
    EXPECT_EQ(Print(*file), QStringLiteral("[1|2x"));
    EXPECT_TRUE(FPlayer.AbortPrinting());
    EXPECT_FALSE(FPlayer.StopPrinting());  // every run starts afresh

    // A stop before anything was printed leaves no job, not a blank sheet.
    abort = false;
    stopAt = 1;
    EXPECT_EQ(Print(*file), QStringLiteral("[x"));
}

TEST_F(IvoPrinterTest, ErrorsWhilePrintingAreKeptNotRaised)
{
    // Page 2 cannot be played: the job is dropped.
    std::unique_ptr<TIvoIvoFile> failing = PageFile(Pages(3), true, {1, -1, 3});
    EXPECT_NO_THROW(Print(*failing));
    EXPECT_EQ(GLog, QStringLiteral("[1|x"));
    EXPECT_EQ(FPlayer.ExceptionText(), QStringLiteral("paper jam"));

    // The spooler refuses the finished job.
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(2));
    FJob.EndError = QStringLiteral("Printer \"Office\" refused the print job");
    EXPECT_EQ(Print(*file), QStringLiteral("[1|2]"));
    EXPECT_EQ(FPlayer.ExceptionText(), FJob.EndError);

    FJob.EndError.clear();
    Print(*file);
    EXPECT_TRUE(FPlayer.ExceptionText().isEmpty());

    // Without a printer at all.
    FPlayer.SetPrintJob(nullptr);
    TIvoPrintJob* const application = IvoPrinter;
    IvoPrinter = nullptr;
    Print(*file);
    IvoPrinter = application;
    EXPECT_FALSE(FPlayer.ExceptionText().isEmpty());
}

TEST_F(IvoPrinterTest, APreviewsZoomSurvivesPrinting)
{
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(1));
    file->SetHorzScale(150);
    file->SetVertScale(75);
    Print(*file);
    EXPECT_EQ(file->HorzScale(), 150);
    EXPECT_EQ(file->VertScale(), 75);
    EXPECT_FALSE(file->SetOrigin());
}

TEST_F(IvoPrinterTest, DeviceContextPlaysOnePageOnItsDevice)
{
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(3));
    TImageDevice device(50, 50);
    TIvoDeviceContext target;
    EXPECT_EQ(target.DC(), nullptr);
    target.SetDC(&device);
    for (int page : {0, 2, 7})
        file->SendPage(target, page);
    file->SendPages(target, 1, 3);  // a device shows one page at a time
    EXPECT_EQ(GLog, QStringLiteral("123"));

    TIvoIvoFile empty;
    EXPECT_NO_THROW(empty.SendPage(target, 1));
}

TEST_F(IvoPrinterTest, FilerHoldsTheLoadedPageFileAndPassesCallsOn)
{
    TIvoFiler filer;
    TMemoryStream none;
    EXPECT_NO_THROW(filer.SaveToStream(none));  // nothing held, nothing done
    EXPECT_EQ(none.Size(), 0);

    TMemoryStream saved;
    PageFile(Pages(2))->SaveToStream(saved);
    filer.LoadFromStream(saved);
    TIvoFile* held = filer.IvoFile();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->PageCount(), 2);
    filer.SendPages(FPlayer, 1, 2);
    filer.SendPage(FPlayer, 2);
    EXPECT_EQ(GLog, QStringLiteral("[1|2][2]"));

    TMemoryStream text;
    text.SetData(QByteArray("this is a plain text file, long enough to hold a header"));
    try {
        filer.LoadFromStream(text);
        ADD_FAILURE() << "a text file was loaded";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("ERROR: not an IVO file"));
    }
    EXPECT_EQ(filer.IvoFile(), held);

    // A page file of a version to come: the key is right, loading fails.
    QByteArray future = saved.Data();
    const float version = 99;
    memcpy(future.data() + 7, &version, 4);
    TMemoryStream unsupported;
    unsupported.SetData(future);
    EXPECT_THROW(filer.LoadFromStream(unsupported), Exception);
    EXPECT_EQ(filer.IvoFile(), nullptr);

    filer.LoadFromStream(saved);
    std::unique_ptr<TIvoFile> taken = filer.TakeIvoFile();
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(filer.IvoFile(), nullptr);
}

TEST_F(IvoPrinterTest, IvoFilePrintPrintsEveryPageOnTheApplicationsPrinter)
{
    QTemporaryDir dir;
    const QString pages = dir.filePath(QStringLiteral("orders.ivo"));
    PageFile(Pages(3))->SaveToFile(pages);
    const QString text = dir.filePath(QStringLiteral("notes.ivo"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a page file at all, but long enough to have a header's worth of bytes");
    notes.close();

    TIvoPrintJob* const application = IvoPrinter;
    IvoPrinter = &FJob;
    GLog.clear();
    IvoFilePrint(pages);
    EXPECT_EQ(GLog, QStringLiteral("[1|2|3]"));
    GLog.clear();
    try {
        IvoFilePrint(text);
        ADD_FAILURE() << "a text file was printed";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("ERROR: not an IVO file"));
    }
    FJob.EndError = QStringLiteral("out of paper");
    EXPECT_THROW(IvoFilePrint(pages), Exception);
    IvoPrinter = application;
    EXPECT_EQ(GLog, QStringLiteral("[1|2|3]"));
}

// --- On the test spooler ---

namespace {

struct TPdfPage {
    double Width;  // points
    double Height;
};

std::vector<TPdfPage> JobPages(const test::TTestSpooler& Spooler, int JobId)
{
    QFile document(Spooler.JobDocument(JobId));
    std::vector<TPdfPage> pages;
    if (!document.open(QIODevice::ReadOnly))
        return pages;
    static const QRegularExpression page(QStringLiteral(
        "/Type\\s*/Page\\b[^>]*?/MediaBox\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    auto it = page.globalMatch(QString::fromLatin1(document.readAll()));
    while (it.hasNext()) {
        const auto m = it.next();
        pages.push_back({m.captured(3).toDouble() - m.captured(1).toDouble(),
                         m.captured(4).toDouble() - m.captured(2).toDouble()});
    }
    return pages;
}

// The jobs queued on Printer after the first Before of them.
std::vector<TSpooledJob> NewJobs(const QString& Printer, size_t Before)
{
    std::vector<TSpooledJob> jobs = SpooledJobs(Printer);
    std::sort(jobs.begin(), jobs.end(), [](const TSpooledJob& A, const TSpooledJob& B) { return A.Id < B.Id; });
    jobs.erase(jobs.begin(), jobs.begin() + std::min(Before, jobs.size()));
    return jobs;
}

class IvoPrinterSpoolerTest : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        FSpooler = test::TTestSpooler::Instance();
        Select(QStringLiteral("Office"));
    }
    void TearDown() override { DuplexNewJob = false; }

    static void Select(const QString& Name) { Printer()->SetPrinter(Name, QString(), QString(), nullptr); }

    test::TTestSpooler* FSpooler = nullptr;
};

}  // namespace

TEST_F(IvoPrinterSpoolerTest, PagesReachTheSpoolerOnTheirOwnPaperWithTheirCopies)
{
    // The instance asks for two copies of everything by default.
    Select(QStringLiteral("Office/Draft"));
    std::unique_ptr<TIvoIvoFile> file = PageFile({{1, 1, 2, false}, {2, 1, 2, false}});
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    TIvoPrinter player;
    file->SendPages(player, 1, 2);
    EXPECT_TRUE(player.ExceptionText().isEmpty()) << player.ExceptionText().toStdString();

    const std::vector<TSpooledJob> jobs = NewJobs(QStringLiteral("Office"), before);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Title, QStringLiteral("Orders"));
    // The player made the copies; the spooler makes no more.
    EXPECT_EQ(jobs[0].Attributes.value(QStringLiteral("copies")), QStringLiteral("1"));
    const std::vector<TPdfPage> pages = JobPages(*FSpooler, jobs[0].Id);
    ASSERT_EQ(pages.size(), 4u);
    for (int i : {0, 1})
        EXPECT_LT(pages[size_t(i)].Width, pages[size_t(i)].Height) << "page 1, copy " << i + 1;
    for (int i : {2, 3})
        EXPECT_GT(pages[size_t(i)].Width, pages[size_t(i)].Height) << "page 2, copy " << i - 1;

    // Pages that record one copy get one, not the two of the destination.
    PageFile(Pages(1))->SendPages(player, 1, 1);
    const std::vector<TSpooledJob> single = NewJobs(QStringLiteral("Office"), before + 1);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].Attributes.value(QStringLiteral("copies")), QStringLiteral("1"));
}

TEST_F(IvoPrinterSpoolerTest, EachDuplexModeGetsAJobOfItsOwn)
{
    DuplexNewJob = true;
    // Office prints on both sides by default; page 1 records one side, and
    // gets it like every other page.
    std::unique_ptr<TIvoIvoFile> file =
        PageFile({{1, DMDUP_SIMPLEX}, {1, DMDUP_VERTICAL}, {1, DMDUP_VERTICAL}});
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    TIvoPrinter player;
    file->SendPages(player, 1, 3);
    EXPECT_TRUE(player.ExceptionText().isEmpty()) << player.ExceptionText().toStdString();

    const std::vector<TSpooledJob> jobs = NewJobs(QStringLiteral("Office"), before);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].Attributes.value(QStringLiteral("sides")), QStringLiteral("one-sided"));
    EXPECT_EQ(JobPages(*FSpooler, jobs[0].Id).size(), 1u);
    EXPECT_EQ(jobs[1].Attributes.value(QStringLiteral("sides")), QStringLiteral("two-sided-long-edge"));
    EXPECT_EQ(JobPages(*FSpooler, jobs[1].Id).size(), 2u);
}

TEST_F(IvoPrinterSpoolerTest, ARefusedJobIsReportedAndLeavesNothingQueued)
{
    Select(QStringLiteral("Closed"));
    std::unique_ptr<TIvoIvoFile> file = PageFile(Pages(2));
    TIvoPrinter player;
    file->SendPages(player, 1, 2);
    EXPECT_TRUE(player.ExceptionText().contains(QStringLiteral("\"Closed\""))) << player.ExceptionText().toStdString();
    EXPECT_TRUE(SpooledJobs(QStringLiteral("Closed")).empty());
    EXPECT_FALSE(Printer()->Printing());
}
