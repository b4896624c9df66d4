// The host printer against a real spooler (see printer_spooler.h).

#include "printer_spooler.h"

#include "host/devicecontext.h"
#include "host/printers.h"
#include "host/sysutils.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ivo;
using ivo::test::TTestSpooler;

namespace {

// Each test starts with the Office queue selected from its defaults, or is skipped when the
// spooler cannot start.
class PrinterTest : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        FSpooler = TTestSpooler::Instance();
        Select(QStringLiteral("Office"));
    }

    static void Select(const QString& Name)
    {
        TPrinter* p = Printer();
        // Selecting with no device mode starts from the printer's defaults.
        p->SetPrinter(Name, QString(), QString(), nullptr);
    }

    // Linear search by exact name; null when the printer lists no paper of that name.
    static const TPrinterPaper* Paper(const TPrinterCapabilities& Caps, const QString& Name)
    {
        for (const TPrinterPaper& p : Caps.Papers)
            if (p.Name == Name)
                return &p;
        return nullptr;
    }

    TTestSpooler* FSpooler = nullptr;
};

}  // namespace

// Instances appear as destinations of their own. Index -1 selects the default printer, and IndexOf
// ignores case and gives -1 for unknown names.
TEST_F(PrinterTest, ListsDestinationsWithInstancesAndTheDefault)
{
    TPrinter* p = Printer();
    const QStringList names = p->Printers();
    EXPECT_TRUE(names.contains(QStringLiteral("Office")));
    EXPECT_TRUE(names.contains(QStringLiteral("Mono")));
    EXPECT_TRUE(names.contains(QStringLiteral("Office/Draft")));
    // Mono is selected first so that -1 visibly returns to the default rather than keeping the
    // current choice.
    p->SetPrinterIndex(int(names.indexOf(QStringLiteral("Mono"))));
    p->SetPrinterIndex(-1);
    EXPECT_EQ(p->PrinterName(), QStringLiteral("Office"));
    EXPECT_EQ(p->PrinterIndex(), p->DefaultPrinterIndex());
    EXPECT_EQ(p->IndexOf(QStringLiteral("office")), p->IndexOf(QStringLiteral("Office")));
    EXPECT_EQ(p->IndexOf(QStringLiteral("Nowhere")), -1);
}

TEST_F(PrinterTest, OfficeOffersTraysDuplexAndTheUsualPapers)
{
    const TPrinterCapabilities& caps = Printer()->Capabilities();
    // Papers of a documented size carry its code and size in tenths of a millimetre.
    struct {
        const char* Name;
        int Number;
        TSize Size;
    } const expected[] = {
        {"Letter", DMPAPER_LETTER, {2159, 2794}},
        {"A4", DMPAPER_A4, {2100, 2970}},
        {"Legal", DMPAPER_LEGAL, {2159, 3556}},
        {"A5", DMPAPER_A5, {1480, 2100}},
    };
    for (const auto& e : expected) {
        const TPrinterPaper* paper = Paper(caps, QLatin1String(e.Name));
        ASSERT_NE(paper, nullptr) << e.Name;
        EXPECT_EQ(paper->Number, e.Number) << e.Name;
        EXPECT_EQ(paper->Size, e.Size) << e.Name;
    }
    // Numbers are unique; papers without a documented size count from 257 in list order.
    std::vector<int> numbers;
    // Starting one below the first printer-specific number makes the first such paper equal it
    // exactly, and each later one follow without a gap.
    int lastSpecific = DMPAPER_FIRST_PRINTER_SPECIFIC - 1;
    for (const TPrinterPaper& paper : caps.Papers) {
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), paper.Number), 0) << paper.Name.toStdString();
        numbers.push_back(paper.Number);
        if (paper.Number >= DMPAPER_FIRST_PRINTER_SPECIFIC) {
            EXPECT_EQ(paper.Number, lastSpecific + 1);
            lastSpecific = paper.Number;
        }
    }
    // The Letter page the PPD describes has 1/4 inch sides and 1/2 inch top and bottom.
    EXPECT_EQ(Paper(caps, QStringLiteral("Letter"))->Margins, (TRect{64, 127, 64, 127}));

    // The first tray listed gets the first printer-specific bin number, while the auto keyword
    // maps to DMBIN_AUTO.
    ASSERT_EQ(caps.Bins.size(), 7u);
    EXPECT_EQ(caps.BinByKeyword(QStringLiteral("auto"))->Number, DMBIN_AUTO);
    EXPECT_EQ(caps.Bins.front().Number, DMBIN_FIRST_PRINTER_SPECIFIC);
    EXPECT_EQ(caps.Bins.front().Name, QStringLiteral("Multi Tray"));
    EXPECT_TRUE(caps.Duplex);
    EXPECT_TRUE(caps.Color);
    EXPECT_EQ(caps.MaxCopies, 9999);
    EXPECT_EQ(caps.Resolutions, (std::vector<TPrinterResolution>{{600, 600}, {1200, 1200}}));
    EXPECT_EQ(caps.MakeAndModel, QStringLiteral("Ricoh PDF Printer"));
}

TEST_F(PrinterTest, MonoHasNoDuplexerAndNoColour)
{
    Select(QStringLiteral("Mono"));
    const TPrinterCapabilities& caps = Printer()->Capabilities();
    EXPECT_FALSE(caps.Duplex);
    EXPECT_FALSE(caps.Color);
    // "auto" is listed twice by the driver; the list holds it once.
    QStringList keywords;
    for (const TPrinterBin& b : caps.Bins)
        keywords.append(b.Keyword);
    EXPECT_EQ(keywords.join(QLatin1Char(',')),
              QStringLiteral("auto,by-pass-tray,top,bottom,large-capacity,manual,envelope"));
    // Keywords that match a standard bin take its code; by-pass-tray matches none and gets the
    // first printer-specific number.
    EXPECT_EQ(caps.BinByKeyword(QStringLiteral("top"))->Number, DMBIN_UPPER);
    EXPECT_EQ(caps.BinByKeyword(QStringLiteral("bottom"))->Number, DMBIN_LOWER);
    EXPECT_EQ(caps.BinByKeyword(QStringLiteral("manual"))->Number, DMBIN_MANUAL);
    EXPECT_EQ(caps.BinByKeyword(QStringLiteral("by-pass-tray"))->Number, DMBIN_FIRST_PRINTER_SPECIFIC);
    EXPECT_EQ(Printer()->DevMode()->dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(Printer()->DevMode()->dmDuplex, DMDUP_SIMPLEX);
}

// The device mode is filled from the PPD's defaults, and every field it sets is marked in
// dmFields.
TEST_F(PrinterTest, DeviceModeStartsWithThePrinterDefaultsAndCanBeReset)
{
    TDevMode* dm = Printer()->DevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->dmDeviceName, QStringLiteral("Office"));
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(dm->dmPaperWidth, 2159);
    EXPECT_EQ(dm->dmPaperLength, 2794);
    EXPECT_EQ(dm->dmFormName, QStringLiteral("Letter"));
    EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL);  // the PPD's default is long-edge duplex
    EXPECT_EQ(dm->dmColor, DMCOLOR_COLOR);
    EXPECT_EQ(dm->dmPrintQuality, 600);
    EXPECT_EQ(dm->dmYResolution, 600);
    EXPECT_EQ(dm->dmDefaultSource, DMBIN_AUTO);
    EXPECT_EQ(dm->dmCopies, 1);
    const uint32_t present = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                             DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION |
                             DM_COLLATE | DM_FORMNAME;
    EXPECT_EQ(dm->dmFields & present, present);

    // Changes stay with the printer until it is selected again without a device mode.
    const TDevMode defaults = *dm;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = 3;
    Select(QStringLiteral("Mono"));
    // Switching to Mono and back by index keeps Office's edited mode (3 copies), while selecting
    // by name with no device mode resets it.
    Printer()->SetPrinterIndex(Printer()->IndexOf(QStringLiteral("Office")));
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 3);
    Select(QStringLiteral("Office"));
    EXPECT_EQ(*Printer()->DevMode(), defaults);

    // An instance's options are its defaults.
    Select(QStringLiteral("Office/Draft"));
    // A4 and two copies come from the lpoptions line written into the client folder before main.
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 2);
}

// At 600 dpi Letter's 8.5 x 11 inches is 5100 x 6600 pixels. Printable size is the sheet less both
// borders: 5100 - 2 x 151 = 4798 and 6600 - 2 x 300 = 6000.
TEST_F(PrinterTest, PageCapsFollowPaperAndOrientation)
{
    TPrinterPageCaps letter = Printer()->PageCaps();
    EXPECT_EQ(letter.PixelsPerInchX, 600);
    EXPECT_EQ(letter.Physical, (TSize{5100, 6600}));
    // 6.4 mm sides and 12.7 mm top and bottom (tenths of a millimetre) at 600 dpi.
    EXPECT_EQ(letter.PhysicalOffset, (TPoint{151, 300}));
    EXPECT_EQ(letter.Printable, (TSize{4798, 6000}));

    // Landscape swaps every pair, so the offsets become 300 across and 151 down.
    Printer()->DevMode()->dmOrientation = DMORIENT_LANDSCAPE;
    TPrinterPageCaps landscape = Printer()->PageCaps();
    EXPECT_EQ(landscape.Physical, (TSize{6600, 5100}));
    EXPECT_EQ(landscape.PhysicalOffset, (TPoint{300, 151}));
    EXPECT_EQ(landscape.Printable, (TSize{6000, 4798}));
}

// The message quotes the unknown name, and an index past the list throws the same exception type.
TEST_F(PrinterTest, UnknownPrinterNameIsAClearError)
{
    try {
        Printer()->SetPrinter(QStringLiteral("Nowhere"), QString(), QString(), nullptr);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Nowhere\""))) << e.what();
    }
    EXPECT_THROW(Printer()->SetPrinterIndex(99), EInvalidOperation);
}

// Each destination is listed, the default marked, with papers shown as code, name and size in
// millimetres, and lines for duplex, copies and resolutions.
TEST_F(PrinterTest, DescribesEveryPrinter)
{
    const QString text = Printer()->Describe();
    EXPECT_TRUE(text.contains(QStringLiteral("Office (default)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mono\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Office/Draft\n")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n +9  A4 +210.0 x 297.0 mm\\n"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Duplex: yes")));
    EXPECT_TRUE(text.contains(QStringLiteral("Duplex: no")));
    EXPECT_TRUE(text.contains(QStringLiteral("Copies: up to 9999")));
    EXPECT_TRUE(text.contains(QStringLiteral("Resolutions: 600 dpi, 1200 dpi")));
}

namespace {

// PDF points, 72 to the inch.
struct TPdfPage {
    double Width;   // points
    double Height;
};

// The pages of a PDF in file order, from their media boxes.
std::vector<TPdfPage> PdfPages(const QByteArray& Pdf)
{
    std::vector<TPdfPage> pages;
    // Matching stops at a '>' so a page's MediaBox is never taken from a later object, and \b
    // keeps /Pages nodes out. Width and height are the box's x and y differences.
    static const QRegularExpression page(QStringLiteral(
        "/Type\\s*/Page\\b[^>]*?/MediaBox\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    // Latin-1 keeps each byte as one character, so binary streams cannot break the text.
    auto it = page.globalMatch(QString::fromLatin1(Pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        pages.push_back({m.captured(3).toDouble() - m.captured(1).toDouble(),
                         m.captured(4).toDouble() - m.captured(2).toDouble()});
    }
    return pages;
}

void SetPaper(TDevMode& Dm, int Paper, int Orientation)
{
    Dm.dmPaperSize = int16_t(Paper);
    Dm.dmOrientation = int16_t(Orientation);
}

// Counts the jobs the spooler still holds for that queue.
int QueuedJobs(const QString& Printer) { return int(SpooledJobs(Printer).size()); }

}  // namespace

// Paper and orientation change between pages, and each NewPage takes the current values. The
// stored PDF keeps one media box per page, while the job's media and orientation attributes match
// the first page, not the last.
TEST_F(PrinterTest, ThreePageJobReachesTheSpoolAsOneDocument)
{
    TPrinter* p = Printer();
    TDevMode& dm = *p->DevMode();
    SetPaper(dm, DMPAPER_A4, DMORIENT_PORTRAIT);
    dm.dmCopies = 2;
    dm.dmCollate = DMCOLLATE_FALSE;
    dm.dmDuplex = DMDUP_HORIZONTAL;
    // The device mode stores the printer-specific number the 2-tray keyword was given.
    dm.dmDefaultSource = int16_t(p->Capabilities().BinByKeyword(QStringLiteral("2-tray"))->Number);
    dm.dmColor = DMCOLOR_MONOCHROME;
    p->SetTitle(QStringLiteral("Three pages"));

    p->BeginDoc();
    EXPECT_TRUE(p->Printing());
    ASSERT_NE(p->Handle(), nullptr);
    // The device is in printer pixels with the sheet's corner at (0, 0).
    // A4 is 4961 pixels wide at 600 dpi; the PDF sizes pages in whole points.
    EXPECT_NEAR(p->Handle()->GetDeviceCaps(PHYSICALWIDTH), 4961, 4);
    EXPECT_EQ(p->Handle()->GetDeviceCaps(PHYSICALOFFSETX), 151);
    p->Handle()->TextOut(300, 300, QStringLiteral("Page 1"));
    SetPaper(dm, DMPAPER_A4, DMORIENT_LANDSCAPE);
    p->NewPage();
    // Landscape A4: 297 mm at 600 dpi is about 7016 pixels wide.
    EXPECT_NEAR(p->Handle()->GetDeviceCaps(PHYSICALWIDTH), 7016, 4);
    p->Handle()->TextOut(300, 300, QStringLiteral("Page 2"));
    SetPaper(dm, DMPAPER_LETTER, DMORIENT_PORTRAIT);
    p->NewPage();
    EXPECT_EQ(p->PageNumber(), 3);
    p->Handle()->TextOut(300, 300, QStringLiteral("Page 3"));
    p->EndDoc();
    EXPECT_FALSE(p->Printing());
    // The spooler's id for the job just sent; JobDocument needs it to find the stored PDF.
    const int id = p->LastJobId();
    ASSERT_GT(id, 0);

    const std::vector<TSpooledJob> jobs = SpooledJobs(QStringLiteral("Office"));
    auto job = std::find_if(jobs.begin(), jobs.end(), [id](const TSpooledJob& j) { return j.Id == id; });
    ASSERT_NE(job, jobs.end());
    EXPECT_EQ(job->Title, QStringLiteral("Three pages"));
    EXPECT_EQ(job->Printer, QStringLiteral("Office"));
    const QMap<QString, QString>& a = job->Attributes;
    EXPECT_EQ(a.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(a.value(QStringLiteral("multiple-document-handling")),
              QStringLiteral("separate-documents-uncollated-copies"));
    // DMDUP_HORIZONTAL is sent as short-edge, just as DMCOLLATE_FALSE became uncollated copies
    // above.
    EXPECT_EQ(a.value(QStringLiteral("sides")), QStringLiteral("two-sided-short-edge"));
    EXPECT_EQ(a.value(QStringLiteral("media")), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(a.value(QStringLiteral("media-source")), QStringLiteral("2-tray"));
    EXPECT_EQ(a.value(QStringLiteral("orientation-requested")), QStringLiteral("portrait"));
    EXPECT_EQ(a.value(QStringLiteral("print-color-mode")), QStringLiteral("monochrome"));
    EXPECT_EQ(a.value(QStringLiteral("printer-resolution")), QStringLiteral("600dpi"));

    QFile document(FSpooler->JobDocument(id));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << document.fileName().toStdString();
    const std::vector<TPdfPage> pages = PdfPages(document.readAll());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NEAR(pages[0].Width, 595.3, 0.5);  // A4 portrait
    EXPECT_NEAR(pages[0].Height, 841.9, 0.5);
    EXPECT_NEAR(pages[1].Width, 841.9, 0.5);  // A4 landscape
    EXPECT_NEAR(pages[1].Height, 595.3, 0.5);
    EXPECT_NEAR(pages[2].Width, 612, 0.5);  // Letter
    EXPECT_NEAR(pages[2].Height, 792, 0.5);
}

// Abort drops both the device handle and the job, so the queue count is what it was before
// BeginDoc.
TEST_F(PrinterTest, AbortLeavesNoJobQueued)
{
    TPrinter* p = Printer();
    const int before = QueuedJobs(QStringLiteral("Office"));
    p->BeginDoc();
    p->Handle()->TextOut(10, 10, QStringLiteral("never printed"));
    p->NewPage();
    p->Abort();
    EXPECT_FALSE(p->Printing());
    EXPECT_TRUE(p->Aborted());
    EXPECT_EQ(p->Handle(), nullptr);
    EXPECT_EQ(QueuedJobs(QStringLiteral("Office")), before);
}

// The refusal surfaces at EndDoc as an exception naming the queue, and the document ends anyway.
TEST_F(PrinterTest, RefusedJobIsAClearErrorAndLeavesNothingQueued)
{
    Select(QStringLiteral("Closed"));
    TPrinter* p = Printer();
    p->BeginDoc();
    try {
        p->EndDoc();
        FAIL() << "the closed queue took the job";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Closed\""))) << e.what();
    }
    EXPECT_FALSE(p->Printing());
    EXPECT_EQ(QueuedJobs(QStringLiteral("Closed")), 0);
}

// NewPage and EndDoc need a started document, and a second BeginDoc or a printer change during one
// is refused. Abort ends the document so later tests start idle.
TEST_F(PrinterTest, JobStateGuards)
{
    TPrinter* p = Printer();
    EXPECT_THROW(p->NewPage(), EInvalidOperation);
    EXPECT_THROW(p->EndDoc(), EInvalidOperation);
    p->BeginDoc();
    EXPECT_THROW(p->BeginDoc(), EInvalidOperation);
    EXPECT_THROW(p->SetPrinterIndex(0), EInvalidOperation);
    p->Abort();
}

// With no server reachable the printer is empty rather than broken: index -1, no device mode,
// empty name and zero resolution. Capabilities and BeginDoc throw.
TEST(PrinterWithoutSpooler, NoPrinterIsANormalState)
{
    ivo::test::UseNoSpooler();
    TPrinter* p = Printer();
    EXPECT_TRUE(p->Printers().isEmpty());
    EXPECT_FALSE(p->HasPrinters());
    EXPECT_EQ(p->PrinterIndex(), -1);
    p->SetPrinterIndex(-1);
    EXPECT_EQ(p->PrinterIndex(), -1);
    EXPECT_EQ(p->DevMode(), nullptr);
    EXPECT_TRUE(p->PrinterName().isEmpty());
    EXPECT_EQ(p->PageCaps().PixelsPerInchX, 0);
    QString device = QStringLiteral("x"), driver, port;
    // A non-null dummy shows that GetPrinter overwrites the pointer with null instead of leaving
    // it.
    TDevMode* dm = reinterpret_cast<TDevMode*>(1);
    p->GetPrinter(device, driver, port, dm);
    EXPECT_TRUE(device.isEmpty());
    EXPECT_EQ(dm, nullptr);
    EXPECT_THROW(p->Capabilities(), EInvalidOperation);
    EXPECT_THROW(p->BeginDoc(), EInvalidOperation);
    EXPECT_EQ(p->Describe(), QStringLiteral("No printers are installed.\n"));
}

// While the spooler is ignored, the printer behaves as if none were installed. Turning that off
// lists the queues again and selects the default.
TEST_F(PrinterTest, IgnoringTheSpoolerHidesThePrintersUntilTurnedOff)
{
    TPrinter* p = Printer();
    p->SetIgnoreSpooler(true);
    EXPECT_TRUE(p->Printers().isEmpty());
    EXPECT_EQ(p->PrinterIndex(), -1);
    EXPECT_EQ(p->DevMode(), nullptr);
    EXPECT_THROW(p->BeginDoc(), EInvalidOperation);
    p->SetIgnoreSpooler(false);
    EXPECT_TRUE(p->Printers().contains(QStringLiteral("Office")));
    EXPECT_EQ(p->PrinterName(), QStringLiteral("Office"));
}

// Sizes are in tenths of a millimetre, and an empty size means the code has none. 118 is the
// number the size table pairs with psPENV_10_ROTATED.
TEST(PaperCodes, DocumentedSizes)
{
    EXPECT_EQ(PaperCodeSize(DMPAPER_A4), (TSize{2100, 2970}));
    EXPECT_EQ(PaperCodeSize(118), (TSize{4580, 3240}));
    EXPECT_EQ(PaperCodeSize(48), TSize{});  // a code the documentation leaves out
    // Sizes rounded from points still find their code; the first of equal sizes wins.
    EXPECT_EQ(PaperCodeForSize(TSize{2099, 2970}), DMPAPER_A4);
    EXPECT_EQ(PaperCodeForSize(TSize{2159, 2794}), DMPAPER_LETTER);
    EXPECT_EQ(PaperCodeForSize(TSize{2794, 4318}), DMPAPER_TABLOID);
    EXPECT_EQ(PaperCodeForSize(TSize{1000, 1000}), 0);
}

// A job on an instance goes to its base queue, Office, carrying the instance's A4 and two copies.
// An empty printer name lists the jobs of every queue.
TEST_F(PrinterTest, InstanceJobGoesToItsQueueWithItsOptions)
{
    Select(QStringLiteral("Office/Draft"));
    TPrinter* p = Printer();
    p->SetTitle(QStringLiteral("Draft copy"));
    p->BeginDoc();
    p->EndDoc();
    const int id = p->LastJobId();
    // Listed with all printers' jobs, on the instance's queue.
    const std::vector<TSpooledJob> jobs = SpooledJobs(QString());
    auto job = std::find_if(jobs.begin(), jobs.end(), [id](const TSpooledJob& j) { return j.Id == id; });
    ASSERT_NE(job, jobs.end());
    EXPECT_EQ(job->Printer, QStringLiteral("Office"));
    EXPECT_EQ(job->Attributes.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(job->Attributes.value(QStringLiteral("media")), QStringLiteral("iso_a4_210x297mm"));
}
