// Printer information, device settings and the printer setup record's
// exchange with the printer.

#include "printer_spooler.h"

#include "host/devicecontext.h"
#include "host/printers.h"
#include "output/ivoout.h"
#include "printing/ivopset.h"
#include "printing/ivosetup.h"

#include <gtest/gtest.h>

using namespace ivo;

// Each case checks that every space-separated word of A occurs, ignoring case, somewhere inside B.
// An empty word never matches, so a doubled or leading space fails even against an identical
// string.
TEST(CompareStrings, EveryWordOfTheFirstOccursInTheSecond)
{
    struct {
        const char* A;
        const char* B;
        bool Expected;
    } const cases[] = {
        {"A4", "A4 210 x 297 mm", true},
        {"a4", "A4 Small", true},           // case is ignored
        {"ENV 10", "Envelope #10", true},   // words are substrings anywhere
        {"Upper", "Upper Paper Tray", true},
        {"Upper", "Lower Paper Tray", false},
        {"Legal Extra", "Legal", false},
        {"A4  Small", "A4  Small", false},  // two spaces make an empty word
        {" A4", "A4", false},               // so does a leading space
        {"", "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareStrings(QLatin1String(c.A), QLatin1String(c.B)), c.Expected) << c.A << " / " << c.B;
}

// A number with no standard paper name falls back to "Letter", as 0, 48, 84 and 119 show, while
// 256 has its own name "Custom". Bin numbers without a standard name are reported as "Override Bin
// #n".
TEST(StandardNames, PapersAndBins)
{
    struct {
        int Number;
        const char* Name;
    } const papers[] = {
        {1, "Letter"},         {2, "LETTER SMALL"},  {9, "A4"},           {16, "10 14"},
        {26, "E SHEET"},       {27, "ENV_DL"},       {47, "ENV_INVITE"},  {50, "LETTER_EXTRA"},
        {53, "A4_EXTRA"},      {70, "A6"},           {75, "LETTER_ROTATED"}, {83, "A6_ROTATED"},
        {88, "B6_JIS"},        {89, "B6_JIS_ROTATED"}, {90, "12X11"},     {93, "P16K"},
        {96, "PENV_1"},        {105, "PENV_10"},     {109, "PENV_1_ROTATED"}, {118, "PENV_10_ROTATED"},
        {256, "Custom"},       {48, "Letter"},       {84, "Letter"},      {119, "Letter"},
        {0, "Letter"},
    };
    for (const auto& p : papers)
        EXPECT_EQ(GetPaperName(p.Number), QLatin1String(p.Name)) << p.Number;
    EXPECT_EQ(GetBinName(1), QStringLiteral("Upper"));
    EXPECT_EQ(GetBinName(7), QStringLiteral("Auto"));
    EXPECT_EQ(GetBinName(14), QStringLiteral("Cassette"));
    EXPECT_EQ(GetBinName(15), QStringLiteral("Form Source"));
    EXPECT_EQ(GetBinName(12), QStringLiteral("Override Bin #12"));
    EXPECT_EQ(GetBinName(20), QStringLiteral("Override Bin #20"));
}

namespace {

// A description made by hand, as a driver might report it.
struct HandMadeInfo : testing::Test {
    // Built from the TEmpty tag, so each test fills the paper, bin and resolution lists itself
    // instead of taking them from a printer.
    TIvoPrinterInfo Info{TIvoPrinterInfo::TEmpty{}};
};

}  // namespace

TEST_F(HandMadeInfo, BinByNumberFallsBackToTheStandardName)
{
    // Bin numbers 260 and 261 are driver numbers, so lookups of the standard numbers must go
    // through names.
    Info.BinList() = {{QStringLiteral("Lower Paper Tray"), 260}, {QStringLiteral("Upper Paper Tray"), 261}};
    // No bin has number 1; its standard name "Upper" finds the upper tray.
    ASSERT_NE(Info.FindBinByNum(1), nullptr);
    EXPECT_EQ(Info.FindBinByNum(1)->binNumber, 261);
    EXPECT_EQ(Info.FindBinByNum(260)->binNumber, 260);
    // Bin 5 is neither a listed number nor has a name that matches either tray, so the lookup
    // gives null rather than a guess.
    EXPECT_EQ(Info.FindBinByNum(5), nullptr);
}

TEST_F(HandMadeInfo, PaperByNameFallbacks)
{
    Info.PaperList() = {{QStringLiteral("Letter 8 1/2 x 11 in"), 300, {2159, 2794}},
                        {QStringLiteral("A4 210 x 297 mm"), 301, {2100, 2970}}};
    // No paper 9: the standard name A4 finds the paper by its words.
    EXPECT_EQ(Info.GetPaperByNum(9), nullptr);
    // GetPaperName(9) gives "A4", and CompareStrings("A4", "A4 210 x 297 mm") is true, so paper
    // 301 is found.
    EXPECT_EQ(Info.FindPaperByName(GetPaperName(9))->PaperNum, 301);
    // A paper listed earlier whose name also holds the word wins.
    Info.PaperList().insert(Info.PaperList().begin(), {QStringLiteral("A4 Small"), 302, {2100, 2970}});
    // The search runs in list order, and "A4 Small" also holds the word A4, so the inserted entry
    // now hides the 210 x 297 mm paper.
    EXPECT_EQ(Info.FindPaperByName(GetPaperName(9))->PaperNum, 302);
    // The exact lookup ignores case only.
    EXPECT_EQ(Info.GetPaperByName(QStringLiteral("a4 small"))->PaperNum, 302);
    // GetPaperByName needs the whole name to match, so "A4" is not enough where FindPaperByName
    // would succeed.
    EXPECT_EQ(Info.GetPaperByName(QStringLiteral("A4")), nullptr);
}

TEST_F(HandMadeInfo, ResolutionTakesTheLastFineEnoughEntry)
{
    // The list runs from finest to coarsest, and the lookup wants the last entry at least as fine
    // as the request. For 300 x 300, both 600 and 300 qualify, and 300 is the last of them.
    Info.Resolutions() = {{600, 600}, {300, 300}, {150, 150}};
    EXPECT_EQ(Info.GetResolution(300, 300)->HorzRes, 300);
    EXPECT_EQ(Info.GetResolution(1200, 1200)->HorzRes, 600);  // none fine enough: the first
    Info.Resolutions() = {{150, 150}};
    // With one coarser entry there is nothing fine enough, so the first entry, 150, is returned
    // instead of null.
    EXPECT_EQ(Info.GetResolution(300, 300)->HorzRes, 150);
    Info.Resolutions().clear();
    EXPECT_EQ(Info.GetResolution(300, 300), nullptr);
}

// A setter marks its field even when the value equals the default, as SetCopies(0) does here. The
// mark, not the value, is what later decides whether the field is written.
TEST(PrinterSettings, SettersMarkEvenUnchangedValuesAndAssignCopies)
{
    TIvoPrinterSettings s;
    EXPECT_FALSE(s.IsSet(apsCopies));
    EXPECT_EQ(s.Copies(), 0);
    s.SetCopies(0);
    EXPECT_TRUE(s.IsSet(apsCopies));
    s.SetFormName(QStringLiteral("A4"));
    s.SetCustomPaperSize(true);
    TIvoPrinterSettings copy;
    // Assign carries the set marks along with the values, so the copy writes the same fields the
    // source would.
    copy.Assign(&s);
    EXPECT_TRUE(copy.IsSet(apsCopies));
    EXPECT_TRUE(copy.IsSet(apsFormName));
    EXPECT_EQ(copy.FormName(), QStringLiteral("A4"));
    EXPECT_TRUE(copy.CustomPaperSize());
    // Assigning from null leaves the target's values and marks as they were.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.IsSet(apsCopies));
}

TEST(PrinterSetupRecord, ZeroPaperLengthFromTheDriverGivesLetter)
{
    TIvoPrinterSetup setup;
    setup.PrinterSettings()->SetPaperLength(0);
    setup.PrinterSettings()->SetPaperWidth(2100);
    // A driver length of 0 makes the record fall back to Letter, 11 by 8.5 in, ignoring the width
    // of 2100 that came with it.
    setup.CopyFromPrinterSettings();
    EXPECT_EQ(setup.Length(), 11);
    EXPECT_EQ(setup.Width(), 8.5);
    EXPECT_FALSE(setup.IsSet(apsPaperLength));  // taking over marks nothing
}

TEST(PrinterSetupRecord, CopyToSettingsCarriesOnlyMarkedValues)
{
    TIvoPrinterSetup setup;
    setup.SetLength(11.69);
    setup.SetOrientation(2);
    setup.SetCollatedCopies(false);
    setup.CopyToPrinterSettings();
    const TIvoPrinterSettings& s = *setup.PrinterSettings();
    EXPECT_TRUE(s.IsSet(apsPaperLength));
    // Inches are turned into tenths of a millimetre: 11.69 x 254 = 2969.26, rounded to 2969.
    EXPECT_EQ(s.PaperLength(), 2969);  // 11.69 in × 254, rounded
    EXPECT_EQ(s.Orientation(), 2);
    EXPECT_FALSE(s.IsSet(apsPaperWidth));
    // Collation is left out even though it was marked on the record.
    EXPECT_FALSE(s.IsSet(apsCollate));  // the page file player collates
}

TEST(PrinterWithoutSpooler, SettingsAndRecordStayAsTheyAre)
{
    // With no spooler, every call below must go through without failing. Reads mark nothing, and
    // the record keeps what was set on it.
    ivo::test::UseNoSpooler();
    EXPECT_EQ(IvoGetPrinterCount(), 0);
    TIvoPrinterSettings s;
    s.GetValues();
    EXPECT_FALSE(s.IsSet(apsOrientation));
    s.SetPaperSize(9);
    s.SetValues(true);
    TIvoPrinterInfo info;
    EXPECT_TRUE(info.PaperList().empty());
    EXPECT_FALSE(info.PrinterChanged());
    IvoResetPrinter();

    TIvoPrinterSetup setup;
    setup.SetPaperSize(9);
    setup.SetData();
    EXPECT_EQ(setup.PaperSize(), 9);
    EXPECT_EQ(setup.Length(), 11);
    EXPECT_EQ(setup.PrinterCount(), 0);
    // Without a device there is no resolution, so the record reports 0 pixels per inch.
    EXPECT_EQ(setup.PixelsPerInchX(), 0);
}

namespace {

class PrinterInfoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test needs the test spooler and starts with the "Office" printer selected.
        IVO_REQUIRE_SPOOLER();
        Select(QStringLiteral("Office"));
    }

    // Only the printer name is passed; the other arguments are left empty or null.
    static void Select(const QString& Name) { Printer()->SetPrinter(Name, QString(), QString(), nullptr); }
};

}  // namespace

TEST_F(PrinterInfoTest, DescribesTheCurrentPrinterFromTheCache)
{
    TIvoPrinterInfo info;
    EXPECT_EQ(info.PrinterName(), QStringLiteral("Office"));
    // The paper list is taken whole from the printer's capabilities, so its size follows the
    // spooler's paper table.
    EXPECT_EQ(info.PaperList().size(), Printer()->Capabilities().Papers.size());
    EXPECT_EQ(info.BinList().size(), 7u);
    EXPECT_TRUE(info.Duplex());
    EXPECT_EQ(info.Copies(), 9999);
    EXPECT_EQ(info.Resolutions().size(), 2u);
    EXPECT_EQ(info.GetPaperByNum(DMPAPER_A4)->PaperSize, (TPoint{2100, 2970}));
    EXPECT_EQ(info.TrueType(), 0);
    EXPECT_FALSE(info.PrinterChanged());
    // The first-seen settings come with the cache entry.
    EXPECT_TRUE(info.PrinterSettings()->IsSet(apsPaperSize));
    EXPECT_EQ(info.PrinterSettings()->PaperSize(), DMPAPER_LETTER);

    Select(QStringLiteral("Mono"));
    // An info object describes the printer current when it was made, and PrinterChanged tells it
    // that a different one is now selected.
    EXPECT_TRUE(info.PrinterChanged());
    TIvoPrinterInfo mono;
    EXPECT_EQ(mono.PrinterName(), QStringLiteral("Mono"));
    EXPECT_FALSE(mono.Duplex());
}

TEST_F(PrinterInfoTest, GetValuesReadsTheDeviceMode)
{
    TIvoPrinterSettings s;
    s.GetValues();
    EXPECT_EQ(s.Orientation(), DMORIENT_PORTRAIT);
    EXPECT_EQ(s.PaperSize(), DMPAPER_LETTER);
    EXPECT_EQ(s.PaperLength(), 2794);
    EXPECT_EQ(s.PaperWidth(), 2159);
    EXPECT_EQ(s.DefaultSource(), DMBIN_AUTO);
    EXPECT_EQ(s.Duplex(), DMDUP_VERTICAL);
    EXPECT_EQ(s.Color(), DMCOLOR_COLOR);
    EXPECT_EQ(s.PrintQuality(), 600);
    EXPECT_EQ(s.FormName(), QStringLiteral("Letter"));
    // Values read from the device mode are not marked, so a later SetValues will not write them
    // back.
    EXPECT_FALSE(s.IsSet(apsFormName));  // read, not chosen
    EXPECT_FALSE(s.CustomPaperSize());

    // In landscape the length is the paper's width.
    Printer()->DevMode()->dmOrientation = DMORIENT_LANDSCAPE;
    TIvoPrinterSettings landscape;
    landscape.GetValues();
    EXPECT_EQ(landscape.PaperLength(), 2159);
    EXPECT_EQ(landscape.PaperWidth(), 2794);
}

TEST_F(PrinterInfoTest, SetValuesRoundTrip)
{
    TIvoPrinterSettings s;
    s.SetPaperSize(DMPAPER_A4);
    s.SetOrientation(DMORIENT_LANDSCAPE);
    s.SetCopies(3);
    s.SetDuplex(DMDUP_SIMPLEX);
    s.SetDefaultSource(Printer()->Capabilities().BinByKeyword(QStringLiteral("3-tray"))->Number);
    // 600 is a dots-per-inch value and is never written to the device mode. Only the negative
    // DMRES constants, as in the draft case below, reach dmPrintQuality.
    s.SetPrintQuality(600);  // dots per inch are never written
    s.SetColor(DMCOLOR_MONOCHROME);
    s.SetValues(false);
    const TDevMode& dm = *Printer()->DevMode();
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(dm.dmDefaultSource, s.DefaultSource());
    EXPECT_EQ(dm.dmColor, DMCOLOR_MONOCHROME);
    // Unmarked fields stay out of dmFields, so the driver keeps its own form name.
    EXPECT_EQ(dm.dmFields & DM_FORMNAME, 0u);  // no form name was chosen

    TIvoPrinterSettings back;
    back.GetValues();
    EXPECT_EQ(back.PaperSize(), DMPAPER_A4);
    // The orientation is still landscape, so A4's width of 2100 is read back as the length and
    // 2970 as the width.
    EXPECT_EQ(back.PaperLength(), 2100);
    EXPECT_EQ(back.PaperWidth(), 2970);
    EXPECT_EQ(back.Copies(), 3);

    TIvoPrinterSettings draft;
    draft.SetPrintQuality(DMRES_MEDIUM);
    draft.SetValues(false);
    EXPECT_EQ(Printer()->DevMode()->dmPrintQuality, DMRES_MEDIUM);

    // Reset first brings the printer's defaults back.
    TIvoPrinterSettings none;
    // Passing true resets the device mode to the printer's defaults before writing. An object with
    // nothing marked therefore just restores Letter and 1 copy.
    none.SetValues(true);
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 1);
}

TEST_F(PrinterInfoTest, SetValuesFindsPaperAndBinByName)
{
    // A form name chosen by name wins over the number.
    TIvoPrinterSettings byName;
    byName.SetPaperSize(DMPAPER_LETTER);
    byName.SetFormName(QStringLiteral("legal"));
    // The name is matched ignoring case, and the driver's own spelling "Legal" is written back.
    byName.SetValues(false);
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_LEGAL);
    EXPECT_EQ(Printer()->DevMode()->dmFormName, QStringLiteral("Legal"));

    // A form name matching nothing, with no paper size of its own, falls
    // back to the printer's first-seen paper.
    TIvoPrinterSettings unknown;
    unknown.SetFormName(QStringLiteral("Papyrus"));
    // Neither a name match nor a marked paper size exists, so the paper seen when the printer was
    // first cached is used.
    unknown.SetValues(false);
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(Printer()->DevMode()->dmFormName, QStringLiteral("Letter"));

    // The odd printer has no bin 1 (Upper); its tray named "Paper Upper" is taken.
    Select(QStringLiteral("Odd"));
    const int upperTray = Printer()->Capabilities().BinByKeyword(QStringLiteral("paper-upper"))->Number;
    EXPECT_GE(upperTray, DMBIN_FIRST_PRINTER_SPECIFIC);
    // The lower tray is put in first so that the assertion below shows the upper tray was really
    // written.
    Printer()->DevMode()->dmDefaultSource =
        int16_t(Printer()->Capabilities().BinByKeyword(QStringLiteral("paper-lower"))->Number);
    TIvoPrinterSettings bin;
    bin.SetDefaultSource(DMBIN_UPPER);
    // It has no paper 9 nor one named A4 either: the first-seen form name keeps Letter.
    bin.SetPaperSize(DMPAPER_A4);
    bin.SetValues(false);
    // Bin 1 has the standard name "Upper", and every word of it occurs in "Paper Upper", so that
    // tray's driver number is written.
    EXPECT_EQ(Printer()->DevMode()->dmDefaultSource, upperTray);
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_LETTER);
}

TEST_F(PrinterInfoTest, ResetDiscardsTheModifications)
{
    Printer()->DevMode()->dmCopies = 7;
    // The reset drops the changed copy count but keeps the same printer selected.
    IvoResetPrinter();
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 1);
    EXPECT_EQ(Printer()->PrinterName(), QStringLiteral("Office"));
    // During a job nothing is reset.
    Printer()->DevMode()->dmCopies = 7;
    Printer()->BeginDoc();
    IvoResetPrinter();
    // While a document is open the reset does nothing, and Abort then ends the job so later tests
    // start without one.
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 7);
    Printer()->Abort();
}

TEST_F(PrinterInfoTest, SettingsDuringAJobApplyFromTheNextPage)
{
    TPrinter* p = Printer();
    p->BeginDoc();
    const int letterWidth = p->Handle()->GetDeviceCaps(PHYSICALWIDTH);
    TIvoPrinterSettings s;
    s.SetOrientation(DMORIENT_LANDSCAPE);
    s.SetValues(false);
    // The device context keeps its page size until the next page begins, and only after NewPage
    // does the landscape width show.
    EXPECT_EQ(p->Handle()->GetDeviceCaps(PHYSICALWIDTH), letterWidth);
    p->NewPage();
    EXPECT_GT(p->Handle()->GetDeviceCaps(PHYSICALWIDTH), letterWidth);
    p->Abort();
}

TEST_F(PrinterInfoTest, RecordGetDataReadsPaperAndPrintableArea)
{
    TIvoPrinterSetup setup;
    setup.GetData();
    EXPECT_EQ(setup.PaperSize(), DMPAPER_LETTER);
    EXPECT_DOUBLE_EQ(setup.Length(), 11);
    EXPECT_DOUBLE_EQ(setup.Width(), 8.5);
    EXPECT_EQ(setup.Orientation(), 1);
    EXPECT_EQ(setup.FormName(), QStringLiteral("Letter"));
    // As with the settings, reading the record marks nothing.
    EXPECT_FALSE(setup.IsSet(apsPaperSize));
    // The PPD's Letter page: a quarter inch at the sides, half an inch above and below.
    EXPECT_NEAR(setup.LeftPrintArea(), 0.25, 0.005);
    EXPECT_NEAR(setup.RightPrintArea(), 0.25, 0.005);
    EXPECT_NEAR(setup.TopPrintArea(), 0.5, 0.005);
    EXPECT_NEAR(setup.BottomPrintArea(), 0.5, 0.005);
    EXPECT_EQ(setup.PixelsPerInchX(), 600);
    EXPECT_GT(setup.PrinterCount(), 0);

    setup.SetPaperSize(DMPAPER_A4);
    setup.SetOrientation(2);
    setup.SetData();
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_A4);
    EXPECT_NEAR(setup.Length(), 8.27, 0.01);  // landscape: the length is A4's width
    EXPECT_NEAR(setup.Width(), 11.69, 0.01);
    // In landscape the sheet is turned, so the half-inch top margin becomes the left one.
    EXPECT_NEAR(setup.LeftPrintArea(), 0.5, 0.005);  // the sheet's top edge is now on the left

    setup.SetOrientation(1);
    // SetDataReset resets the device mode to the defaults and then writes the marked fields. A4
    // therefore stays, and orientation 1 gives portrait.
    setup.SetDataReset();
    EXPECT_EQ(Printer()->DevMode()->dmPaperSize, DMPAPER_A4);  // the marked paper survives the reset
    EXPECT_EQ(Printer()->DevMode()->dmOrientation, DMORIENT_PORTRAIT);
}

TEST_F(PrinterInfoTest, OutputPrintsThroughTheHostPrinter)
{
    ASSERT_NE(IvoPrinter, nullptr);
    const int before = Printer()->LastJobId();
    IvoPrinter->SetTitle(QStringLiteral("Two pages"));
    IvoPrinter->BeginDoc();
    ASSERT_NE(IvoPrinter->Handle(), nullptr);
    // BeginDoc has already opened page 1, so this closes it and StartPage begins page 2.
    IvoPrinter->EndPage();
    IvoPrinter->StartPage();
    EXPECT_EQ(Printer()->PageNumber(), 2);
    IvoPrinter->EndPage();
    IvoPrinter->EndDoc();
    EXPECT_FALSE(Printer()->Printing());
    // The spooler receives a new job once EndDoc finishes the document.
    EXPECT_GT(Printer()->LastJobId(), before);
}
