/*
 * Exercises TKelPageSetup, the page description a report page carries. It covers the
 * Letter-in-inches defaults and how size, orientation and units rewrite the stored dimensions. It
 * checks how LoadSettings pushes the choices into a TIvoPrinterSetup record or the printer's
 * device mode, and how CopySettings reads them back. It also checks how the setup streams through
 * form files. PageSetupTest runs with UseNoSpooler, so there is no printer and only the record
 * changes; PageSetupPrinterTest needs the test spooler and skips itself when cupsd cannot start.
 * Both fixtures attach a plain TComponent as the page, whose designing and loading states decide
 * whether refreshes fire and whether units convert.
 */
#include "printer_spooler.h"

#include "host/classes.h"
#include "host/formfile.h"
#include "host/typinfo.h"
#include "host/printers.h"
#include "host/sysutils.h"
#include "printing/ivosetup.h"
#include "printing/psetup.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// A page setup on a page (a plain component here), without any printer.
class PageSetupTest : public testing::Test {
protected:
    // UseNoSpooler comes before the setup is built, so the new setup finds no printers, which is
    // why AnyPrinters is false and the resolution stays at 300.
    void SetUp() override
    {
        ivo::test::UseNoSpooler();
        FSetup = std::make_unique<TKelPageSetup>();
        FSetup->SetPage(&FPage);
    }

    // Declared before FSetup, so members are destroyed in reverse order and the setup goes first,
    // never outliving the page it points to.
    TComponent FPage{nullptr};
    std::unique_ptr<TKelPageSetup> FSetup;
};

}  // namespace

// A fresh setup is Letter, 8.5 x 11 inches, with half-inch margins, so the print area is 7.5 x 10.
// Every printer choice is use-current, and with one unit an inch, pixels per unit and per inch
// agree at 300.
TEST_F(PageSetupTest, NewSetupIsLetterInInches)
{
    const TKelPageSetup& s = *FSetup;
    EXPECT_EQ(s.Height(), 11);
    EXPECT_EQ(s.Width(), 8.5);
    EXPECT_EQ(s.LeftMargin(), 0.5);
    EXPECT_EQ(s.BottomMargin(), 0.5);
    EXPECT_EQ(s.PrintHeight(), 10);
    EXPECT_EQ(s.PrintWidth(), 7.5);
    EXPECT_EQ(s.Orientation(), poUseCurrent);
    EXPECT_EQ(s.Size(), psUseCurrent);
    EXPECT_EQ(s.Source(), ppsUseCurrent);
    EXPECT_EQ(s.Duplex(), pdUseCurrent);
    EXPECT_EQ(s.PrintQuality(), pqUseCurrent);
    EXPECT_EQ(s.TrueTypeOption(), ttUseCurrent);
    EXPECT_EQ(s.Copies(), 1);
    EXPECT_EQ(s.Units(), unitInches);
    EXPECT_EQ(s.Destination(), destScreen);
    EXPECT_TRUE(s.Color());
    EXPECT_TRUE(s.AdjustMargin());
    EXPECT_TRUE(s.CollatedCopies());
    EXPECT_EQ(s.PixelsPerUnit(), 300);
    EXPECT_EQ(s.PixelsPerInch(), 300);
    EXPECT_FALSE(s.AnyPrinters());
    const TKelPreviewSettings& p = *s.PreviewSettings();
    EXPECT_EQ(p.ModalPreview(), mpDefault);
    EXPECT_EQ(p.PreviewOwner(), poDefault);
    EXPECT_EQ(p.FormStyle(), pfsDefault);
    EXPECT_EQ(p.WindowState(), wsMaximized);
    EXPECT_EQ(p.Zoom(), az100);
}

TEST_F(PageSetupTest, SizeSetsTheDimensionsInTheUnitAndOrientation)
{
    // SetSize writes the paper's standard dimensions converted into the current unit: Letter's 8.5
    // inches x 25.4 gives 215.9 mm.
    FSetup->SetUnits(unitMiliMeters);
    FSetup->SetSize(psA4);
    EXPECT_DOUBLE_EQ(FSetup->Width(), 210);
    EXPECT_DOUBLE_EQ(FSetup->Height(), 297);
    FSetup->SetSize(psLetter);
    EXPECT_DOUBLE_EQ(FSetup->Width(), 215.9);
    FSetup->SetOrientation(poLandscape);
    FSetup->SetSize(psA4);
    EXPECT_DOUBLE_EQ(FSetup->Width(), 297);
    EXPECT_DOUBLE_EQ(FSetup->Height(), 210);
    // A size without default dimensions keeps them, in either orientation.
    FSetup->SetSize(psENV_DL);
    EXPECT_DOUBLE_EQ(FSetup->Width(), 297);
    EXPECT_DOUBLE_EQ(FSetup->Height(), 210);
}

TEST_F(PageSetupTest, UseCurrentOrientationNeverSwaps)
{
    FSetup->SetOrientation(poLandscape);
    EXPECT_EQ(FSetup->Width(), 11);  // the record is portrait Letter
    EXPECT_EQ(FSetup->Height(), 8.5);
    FSetup->SetOrientation(poUseCurrent);
    EXPECT_EQ(FSetup->Width(), 8.5);
    EXPECT_EQ(FSetup->Height(), 11);
}

TEST_F(PageSetupTest, UnitsConvertLengthsAndPixelsPerUnit)
{
    FSetup->SetUnits(unitMiliMeters);
    EXPECT_DOUBLE_EQ(FSetup->LeftMargin(), 12.7);
    EXPECT_DOUBLE_EQ(FSetup->Height(), 279.4);
    EXPECT_NEAR(FSetup->PixelsPerUnit(), 11.811, 0.001);
    EXPECT_EQ(FSetup->PixelsPerInch(), 300);  // the same resolution, counted per inch
    FSetup->SetUnits(unitCentiMeters);
    EXPECT_DOUBLE_EQ(FSetup->LeftMargin(), 1.27);
    FSetup->SetUnits(unitInches);
    EXPECT_DOUBLE_EQ(FSetup->LeftMargin(), 0.5);
    EXPECT_DOUBLE_EQ(FSetup->PixelsPerUnit(), 300);

    // While the page is read from a stream, the values already are in the new unit.
    FPage.IncludeState(csLoading);
    // Under csLoading, SetUnits only records the unit; converting margins that were streamed in
    // that unit would scale them twice.
    FSetup->SetUnits(unitMiliMeters);
    EXPECT_EQ(FSetup->LeftMargin(), 0.5);
    EXPECT_EQ(FSetup->Units(), unitMiliMeters);
}

// A record bin that is not one of the named sources (15 here) turns Source into psOverride and
// keeps the number in SourceNum. LoadSettings then writes that number back unchanged.
TEST_F(PageSetupTest, OverrideBinRoundTrips)
{
    TIvoPrinterSetup record;
    record.SetSource(15);
    FSetup->SetSource(psUpper);
    FSetup->SetIvoPrinterSetup(record);
    EXPECT_EQ(FSetup->Source(), psOverride);
    EXPECT_EQ(FSetup->SourceNum(), 15);
    FSetup->LoadSettings();
    EXPECT_EQ(FSetup->IvoPrinterSetup()->Source(), 15);

    // The standard bins map both ways.
    record.SetSource(14);
    FSetup->SetIvoPrinterSetup(record);
    EXPECT_EQ(FSetup->Source(), psCassette);
}

// With no printer, LoadSettings writes only into the record, in driver-style codes. Here psLetter
// becomes paper 1, landscape becomes orientation 2, short-edge duplex becomes 3 and draft quality
// becomes -1.
TEST_F(PageSetupTest, WithoutPrinterTheChoicesAreRecorded)
{
    FSetup->SetUnits(unitMiliMeters);
    FSetup->SetOrientation(poLandscape);
    FSetup->SetCopies(0);
    FSetup->SetDuplex(pdDuplexShortEdge);
    FSetup->SetPrintQualityField(pqDraft);
    FSetup->LoadSettings();
    const TIvoPrinterSetup& r = *FSetup->IvoPrinterSetup();
    // Use-current size becomes Letter; its dimensions are recorded even though unchanged.
    EXPECT_EQ(FSetup->Size(), psLetter);
    EXPECT_EQ(r.PaperSize(), 1);
    EXPECT_TRUE(r.IsSet(apsPaperLength));
    EXPECT_TRUE(r.IsSet(apsPaperWidth));
    EXPECT_DOUBLE_EQ(r.Length(), 8.5);  // landscape height in inches
    EXPECT_EQ(r.Orientation(), 2);
    EXPECT_FALSE(r.IsSet(apsCopies));  // 0 copies: the printer's count stays
    EXPECT_EQ(r.Duplex(), 3);
    EXPECT_EQ(r.PrintQuality(), -1);
    EXPECT_FALSE(r.IsSet(apsCollate));  // collated already: the record marks changes only
    EXPECT_FALSE(r.IsSet(apsFormName));
}

// Paper number 256 reads back as psCustom, so CopySettings keeps the setup's own height and its
// 0.1 margin even though the record's printable area starts at 0.25.
TEST_F(PageSetupTest, CustomPaperKeepsItsMargins)
{
    // A record as a printer with a quarter-inch border would leave it.
    TIvoPrinterSetup& record = *FSetup->IvoPrinterSetup();
    record.SetPaperSize(256);
    record.SetPrintArea(0.25, 0.25, 0.25, 0.25);
    FSetup->SetSize(psCustom);
    FSetup->SetHeight(20);
    FSetup->SetLeftMargin(0.1);
    FSetup->CopySettings();
    EXPECT_EQ(FSetup->Size(), psCustom);
    EXPECT_EQ(FSetup->LeftMargin(), 0.1);
    EXPECT_EQ(FSetup->LeftPrint(), 0.25);
    EXPECT_EQ(FSetup->Height(), 20);  // a custom paper keeps its dimensions too

    // SetSize alone leaves the record untouched, so CopySettings still finds 256 there.
    FSetup->SetSize(psLetter);
    FSetup->CopySettings();  // 256 reads back as custom
    EXPECT_EQ(FSetup->Size(), psCustom);
    FSetup->SetSize(psLetter);
    FSetup->SetLeftMargin(0.1);
    // With paper 1 (Letter) and AdjustMargin on by default, the 0.1 margin is raised to the
    // record's 0.25 border.
    record.SetPaperSize(1);
    FSetup->CopySettings();  // not custom: the margin goes up to the border
    EXPECT_EQ(FSetup->LeftMargin(), 0.25);
}

// A half-unit margin is the default and is left out of the stream, as is a zero dimension.
// ReadStreamEntry returns true for names it consumes and false for unknown ones such as Gutter.
TEST_F(PageSetupTest, MarginsAreStreamedOnlyWhenNotHalfAUnit)
{
    EXPECT_FALSE(FSetup->MarginStored(0.5));
    EXPECT_TRUE(FSetup->MarginStored(0.75));
    EXPECT_TRUE(FSetup->ReadStreamEntry(QStringLiteral("LeftMargin"), 0.75));
    EXPECT_TRUE(FSetup->ReadStreamEntry(QStringLiteral("BottomMargin"), 1));
    EXPECT_EQ(FSetup->LeftMargin(), 0.75);
    EXPECT_EQ(FSetup->BottomMargin(), 1);
    // The old entry is read and dropped.
    EXPECT_TRUE(FSetup->ReadStreamEntry(QStringLiteral("PixelsPerUnit"), 96));
    EXPECT_EQ(FSetup->PixelsPerUnit(), 300);
    EXPECT_FALSE(FSetup->ReadStreamEntry(QStringLiteral("Gutter"), 1));
    EXPECT_FALSE(TKelPageSetup::DimensionStored(0));
    EXPECT_TRUE(TKelPageSetup::DimensionStored(8.5));
}

// OnPageRefresh fires only while the page is designing and not loading, and only when a value
// changes; colour is excluded. Of the calls below, only the first SetLeftMargin(2) counts.
TEST_F(PageSetupTest, RefreshOnlyInTheDesignerAndNotWhileLoading)
{
    int refreshes = 0;
    FSetup->OnPageRefresh = [&refreshes](TKelPageSetup*) { ++refreshes; };
    FSetup->SetLeftMargin(1);
    EXPECT_EQ(refreshes, 0);  // not designing
    FPage.SetDesigning(true);
    FSetup->SetLeftMargin(2);
    FSetup->SetLeftMargin(2);  // unchanged: no refresh
    FSetup->SetColor(false);   // colour never refreshes
    EXPECT_EQ(refreshes, 1);
    FPage.IncludeState(csLoading);
    FSetup->SetTopMargin(2);
    EXPECT_EQ(refreshes, 1);
}

// Assign takes the other setup's sheet, unit, margins, range, destination, form name and
// direct-printer flag, plus its modal-preview choice.
TEST_F(PageSetupTest, AssignCopiesTheChoices)
{
    TKelPageSetup other;
    other.SetUnits(unitCentiMeters);  // no page: the numbers stay
    other.SetSize(psLegal);
    other.SetLeftMargin(2);
    other.SetRangeStart(3);
    other.SetRangeEnd(9);
    other.SetDestination(destFile);
    other.SetFormName(QStringLiteral("Legal"));
    other.SetDirectPrinter(true);
    other.PreviewSettings()->SetModalPreview(mpModal);
    other.PreviewSettings()->SetZoom(azPage);
    other.SetTrueTypeOption(ttBitmap);
    FSetup->Assign(&other);
    EXPECT_EQ(FSetup->Size(), psLegal);
    EXPECT_EQ(FSetup->Units(), unitCentiMeters);
    EXPECT_EQ(FSetup->LeftMargin(), 2);
    EXPECT_EQ(FSetup->RangeStart(), 3);
    EXPECT_EQ(FSetup->RangeEnd(), 9);
    EXPECT_EQ(FSetup->Destination(), destFile);
    EXPECT_EQ(FSetup->FormName(), QStringLiteral("Legal"));
    EXPECT_TRUE(FSetup->DirectPrinter());
    EXPECT_EQ(FSetup->PreviewSettings()->ModalPreview(), mpModal);
    // Left as they were: the zoom, the TrueType option, the page.
    EXPECT_EQ(FSetup->PreviewSettings()->Zoom(), az100);
    EXPECT_EQ(FSetup->TrueTypeOption(), ttUseCurrent);
    EXPECT_EQ(FSetup->Page(), nullptr);  // the page is copied too

    // A preview-settings object is not a page setup, and Assign throws EConvertError for it.
    TKelPreviewSettings preview;
    EXPECT_THROW(FSetup->Assign(&preview), EConvertError);
}

// Each size maps to its driver number and, when that number is positive, back again. psUseCurrent
// gives 0 one way only. Every unlisted number tried, including gaps such as 48 and 49, 0 and -1,
// reads as psUseCurrent.
TEST(PaperSizeTable, DriverNumbersBothWays)
{
    struct {
        TKelPaperSize Size;
        int Driver;
    } const cases[] = {
        {psLetter, 1},          {psA4, 9},           {psCustom, 256},    {psESheet, 26},
        {psUseCurrent, 0},      {psENV_DL, 27},      {psENV_INVITE, 47}, {psLETTER_EXTRA, 50},
        {psA6, 70},             {psLETTER_ROTATED, 75}, {psA6_ROTATED, 83}, {psB6_JIS, 88},
        {ps12X11, 90},          {psP16K, 93},        {psPENV_10, 105},   {psPENV_1_ROTATED, 109},
        {psPENV_10_ROTATED, 118},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KelPaperSizeToDriver(c.Size), c.Driver) << int(c.Size);
        if (c.Driver > 0) {
            EXPECT_EQ(KelDriverToPaperSize(c.Driver), c.Size) << c.Driver;
        }
    }
    for (int unknown : {48, 49, 71, 74, 84, 87, 91, 92, 106, 108, 119, 0, -1})
        EXPECT_EQ(KelDriverToPaperSize(unknown), psUseCurrent) << unknown;
}

namespace {

class PageSetupPrinterTest : public testing::Test {
protected:
    // If the spooler cannot start, IVO_REQUIRE_SPOOLER skips the test from here. Otherwise Office
    // is selected with no device mode, so each setup reads that printer's defaults.
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
        FSetup = std::make_unique<TKelPageSetup>();
        FSetup->SetPage(&FPage);
    }

    TComponent FPage{nullptr};
    std::unique_ptr<TKelPageSetup> FSetup;
};

}  // namespace

// Construction copies the printer's paper (1, Letter) and its 600 dpi into the record, while the
// setup's own size stays use-current and its pixels per unit stay 300.
TEST_F(PageSetupPrinterTest, ConstructionReadsThePrinterIntoTheRecordOnly)
{
    EXPECT_TRUE(FSetup->AnyPrinters());
    EXPECT_EQ(FSetup->IvoPrinterSetup()->PaperSize(), 1);
    EXPECT_EQ(FSetup->IvoPrinterSetup()->PrintQuality(), 600);
    EXPECT_EQ(FSetup->Size(), psUseCurrent);
    EXPECT_EQ(FSetup->PixelsPerUnit(), 300);
}

// LoadSettings writes each choice into the device mode. CopySettings then reads everything back,
// including the form name and printable area the printer reports.
TEST_F(PageSetupPrinterTest, LoadAndCopySettingsInMillimetres)
{
    TKelPageSetup& s = *FSetup;
    s.SetUnits(unitMiliMeters);
    s.SetSize(psA4);
    s.SetOrientation(poLandscape);
    s.SetCopies(2);
    s.SetDuplex(pdSimplex);
    s.SetSource(psAuto);
    s.SetPrintQualityField(pqDraft);
    s.SetColor(false);
    s.LoadSettings();
    const TDevMode& dm = *Printer()->DevMode();
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmCopies, 2);
    EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(dm.dmDefaultSource, DMBIN_AUTO);
    EXPECT_EQ(dm.dmPrintQuality, DMRES_DRAFT);
    EXPECT_EQ(dm.dmColor, DMCOLOR_MONOCHROME);

    s.CopySettings();
    EXPECT_EQ(s.Size(), psA4);
    EXPECT_EQ(s.Orientation(), poLandscape);
    EXPECT_NEAR(s.Width(), 297, 0.05);
    EXPECT_NEAR(s.Height(), 210, 0.05);
    EXPECT_EQ(s.Copies(), 2);
    EXPECT_EQ(s.Duplex(), pdSimplex);
    EXPECT_EQ(s.Source(), psAuto);
    EXPECT_EQ(s.PrintQuality(), pqDraft);
    EXPECT_FALSE(s.Color());
    EXPECT_EQ(s.FormName(), QStringLiteral("A4"));
    // Printable area, landscape: the sheet's 12.7 mm top border is now on the left.
    EXPECT_NEAR(s.LeftPrint(), 12.7, 0.05);
    EXPECT_NEAR(s.RightPrint(), 12.7, 0.05);
    EXPECT_NEAR(s.TopPrint(), 6.4, 0.05);
    EXPECT_NEAR(s.BottomPrint(), 6.4, 0.05);
    // AdjustMargin is on, so the left margin is never inside the border; the tolerance absorbs
    // rounding from the unit conversion.
    EXPECT_GE(s.LeftMargin(), s.LeftPrint() - 1e-9);
    // 600 dpi is about 23.6 pixels per millimetre, kept as a whole number.
    EXPECT_EQ(s.PixelsPerUnit(), 24);
}

// CopySettings raises a margin below the printer's border up to it (0.1 in to 0.25 in) and leaves
// a larger one (0.75 in) alone. With AdjustMargin off, 0.1 stays.
TEST_F(PageSetupPrinterTest, AdjustMarginRaisesMarginsToThePrintableArea)
{
    FSetup->SetLeftMargin(0.1);
    FSetup->SetTopMargin(0.75);
    FSetup->CopySettings();
    EXPECT_NEAR(FSetup->LeftMargin(), 0.25, 0.005);  // the printer's quarter inch
    EXPECT_DOUBLE_EQ(FSetup->LeftMargin(), FSetup->LeftPrint());
    EXPECT_EQ(FSetup->TopMargin(), 0.75);  // already inside the printable area

    FSetup->SetAdjustMargin(false);
    FSetup->SetLeftMargin(0.1);
    FSetup->CopySettings();
    EXPECT_EQ(FSetup->LeftMargin(), 0.1);
}

// Size stays use-current, but the dimensions come from the device mode's paper: Legal gives 8.5 x
// 14 inches.
TEST_F(PageSetupPrinterTest, UseCurrentSizeGetsThePrintersPaper)
{
    Printer()->DevMode()->dmPaperSize = DMPAPER_LEGAL;
    FSetup->CopySettings();
    EXPECT_EQ(FSetup->Size(), psUseCurrent);
    EXPECT_NEAR(FSetup->Height(), 14, 0.001);
    EXPECT_NEAR(FSetup->Width(), 8.5, 0.001);
}

namespace {

// A component carrying a page setup, as a report page does.
class TSetupHolder : public TComponent {
    IVO_CLASS(TSetupHolder, TComponent)

public:
    explicit TSetupHolder(TComponent* AOwner) : TComponent(AOwner) {}
    TKelPageSetup* PageSetup() { return &FPageSetup; }

private:
    // Held by value and never given a page, so SetUnits on it leaves the numbers unconverted.
    TKelPageSetup FPageSetup;
};

IVO_REGISTER_CLASSES(PageSetupTest)
{
    // PageSetup becomes a nested object property, which is what yields entries such as
    // PageSetup.Size and PageSetup.PreviewSettings.Zoom.
    RegisterClass<TSetupHolder>().Object("PageSetup", &TSetupHolder::PageSetup);
}

}  // namespace

// Writes the holder as form text and checks that the set values appear and the defaults do not. It
// then reads the text into a fresh holder and expects the same values back.
TEST_F(PageSetupTest, FormFileRoundTrip)
{
    TSetupHolder holder(nullptr);
    holder.SetName(QStringLiteral("Holder"));
    TKelPageSetup& s = *holder.PageSetup();
    s.SetUnits(unitMiliMeters);  // no page: the numbers stay
    s.SetSize(psA4);
    s.SetOrientation(poLandscape);
    s.SetHeight(210);
    s.SetWidth(297);
    s.SetLeftMargin(0.75);
    s.SetSource(psOverride);
    s.SetSourceNum(261);
    s.SetCopies(3);
    s.SetColor(false);
    s.SetFormName(QStringLiteral("A4"));
    s.PreviewSettings()->SetModalPreview(mpModal);
    s.PreviewSettings()->SetZoom(azWidth);
    const QString text = QString::fromUtf8(WriteForm(holder));
    for (const char* line : {"PageSetup.Size = psA4", "PageSetup.Orientation = poLandscape",
                             "PageSetup.Units = unitMiliMeters", "PageSetup.Height = 210",
                             "PageSetup.LeftMargin = 0.75", "PageSetup.Source = psOverride",
                             "PageSetup.SourceNum = 261", "PageSetup.Copies = 3", "PageSetup.Color = False",
                             "PageSetup.FormName = 'A4'", "PageSetup.PreviewSettings.ModalPreview = mpModal",
                             "PageSetup.PreviewSettings.Zoom = azWidth"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // Defaults stay out: half-unit margins, the destination, the never-written PixelsPerUnit.
    for (const char* absent : {"TopMargin", "Destination", "PixelsPerUnit", "AdjustMargin", "WindowState"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent << "\n" << text.toStdString();

    TSetupHolder copy(nullptr);
    ReadForm(text.toUtf8(), QStringLiteral("holder"), copy);
    const TKelPageSetup& c = *copy.PageSetup();
    EXPECT_EQ(c.Size(), psA4);
    EXPECT_EQ(c.Orientation(), poLandscape);
    EXPECT_EQ(c.Units(), unitMiliMeters);
    EXPECT_EQ(c.Height(), 210);
    EXPECT_EQ(c.Width(), 297);
    EXPECT_EQ(c.LeftMargin(), 0.75);
    // TopMargin was never written, so it keeps its 0.5 default.
    EXPECT_EQ(c.TopMargin(), 0.5);
    EXPECT_EQ(c.Source(), psOverride);
    EXPECT_EQ(c.SourceNum(), 261);
    EXPECT_EQ(c.Copies(), 3);
    EXPECT_FALSE(c.Color());
    EXPECT_EQ(c.FormName(), QStringLiteral("A4"));
    EXPECT_EQ(c.PreviewSettings()->ModalPreview(), mpModal);
    EXPECT_EQ(c.PreviewSettings()->Zoom(), azWidth);
}

// The old entry is consumed and ignored, and reading goes on, so the later BottomMargin still
// lands.
TEST_F(PageSetupTest, OldPixelsPerUnitEntryIsDropped)
{
    const QByteArray form = "object Holder: TSetupHolder\n"
                            "  PageSetup.PixelsPerUnit = 96\n"
                            "  PageSetup.BottomMargin = 1.25\n"
                            "end\n";
    TSetupHolder holder(nullptr);
    ReadForm(form, QStringLiteral("old"), holder);
    EXPECT_EQ(holder.PageSetup()->PixelsPerUnit(), 300);
    EXPECT_EQ(holder.PageSetup()->BottomMargin(), 1.25);
}
