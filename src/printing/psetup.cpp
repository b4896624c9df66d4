/*
 * Keeps a report's page setup (paper size, orientation, source, duplex, quality, copies, margins
 * and units) and moves it to and from a printer setup record that holds the current printer's
 * values. WriteToAPS turns the page fields into the record's driver numbers and leaves fields at a
 * UseCurrent value unmarked, and LoadSettings then applies the record. CopySettings and
 * ReadFromAPS go the other way, converting the record's inch lengths into the page's units. Tables
 * and paired helpers translate paper sizes, sources, orientation, duplex, quality and TrueType
 * options to and from driver numbers. Most setters store a changed value and ask a page being
 * designed to refresh, and the file ends by registering both classes' streamed properties with
 * their defaults.
 */
#include "printing/psetup.h"

#include "host/filer.h"
#include "host/sysutils.h"
#include "host/typinfo.h"
#include "printing/ivopset.h"
#include "printing/ivosetup.h"

#include <utility>

namespace ivo {

namespace {

// The standard paper sizes: driver number and default dimensions (width ×
// height, portrait), in inches or millimetres; no dimensions for psCustom.
struct TPaperDefault {
    // Number handed to the record's paper size for this entry.
    int Driver;
    double Width;
    double Height;
    // Tells whether Width and Height are millimetres or inches, so SetSize converts from the
    // matching unit.
    bool Millimetres;
};

// Indexed by TKelPaperSize value, so entries must stay in enumeration order; the static_assert
// checks only that the count equals psUseCurrent, 27.
constexpr TPaperDefault KStandardPapers[] = {
    {1, 8.5, 11, false},     // psLetter
    {7, 7.25, 10.5, false},  // psExecutive
    {5, 8.5, 14, false},     // psLegal
    {9, 210, 297, true},     // psA4
    {256, 0, 0, false},      // psCustom: Height and Width stay
    {2, 8.5, 11, false},     // psLetterSmall
    {3, 11, 17, false},      // psTabloid
    {4, 17, 11, false},      // psLedger
    {6, 5.5, 8.5, false},    // psStatement
    {8, 297, 420, true},     // psA3
    {10, 210, 297, true},    // psA4Small
    {11, 148, 210, true},    // psA5
    {12, 250, 354, true},    // psB4
    {13, 182, 257, true},    // psB5
    {14, 8.5, 13, false},    // psFolio
    {15, 215, 275, true},    // psQuarto
    {16, 10, 14, false},     // ps10x14
    {17, 11, 17, false},     // ps11x17
    {18, 8.5, 11, false},    // psNote
    {19, 3.875, 8.875, false},  // psEnv_9
    {20, 4.125, 9.5, false},    // psEnv_10
    {21, 4.5, 10.375, false},   // psEnv_11
    {22, 4.75, 11, false},      // psEnv_12
    {23, 5, 11.5, false},       // psEnv_14
    {24, 17, 22, false},        // psCSheet
    {25, 22, 34, false},        // psDSheet
    {26, 34, 44, false},        // psESheet
};
static_assert(std::size(KStandardPapers) == psUseCurrent, "one entry per standard paper size");

// Driver bins of the paper sources psUpper … psLargeFmt, in source order.
constexpr int KSourceBins[] = {1, 2, 7, 4, 5, 6, 14, 3, 9, 11, 8, 10};
// The bins are indexed by TKelPaperSource value; 7 sits only at psAuto, so SourceWtoD reads bin 7
// back as psAuto.
static_assert(std::size(KSourceBins) == ppsUseCurrent, "one bin per paper source");
// Bin SourceDtoW falls back to when neither a standard source nor a positive override applies; it
// equals psAuto's bin.
constexpr int KAutoBin = 7;

// Every value but landscape, poUseCurrent included, gives 1, and reading back treats every number
// but 2 as portrait.
int32_t OrientationToDriver(TKelPaperOrientation O) { return O == poLandscape ? 2 : 1; }
TKelPaperOrientation OrientationFromDriver(int32_t V) { return V == 2 ? poLandscape : poPortrait; }

// Enumeration value plus one: simplex, long edge and short edge give 1, 2 and 3. WriteToAPS never
// passes pdUseCurrent.
int32_t DuplexToDriver(TKelPaperDuplex D) { return int32_t(D) + 1; }
TKelPaperDuplex DuplexFromDriver(int32_t V)
{
    return V == 2 ? pdDuplexLongEdge : V == 3 ? pdDuplexShortEdge : pdSimplex;
}

// Quality levels become the negative codes -4 to -1, and pqCustom and pqUseCurrent give 0. Reading
// back, any number outside -4 to -1 gives pqCustom.
int32_t QualityToDriver(TKelPrintQuality Q)
{
    switch (Q) {
    case pqHigh: return -4;
    case pqMedium: return -3;
    case pqLow: return -2;
    case pqDraft: return -1;
    default: return 0;
    }
}

TKelPrintQuality QualityFromDriver(int32_t V)
{
    switch (V) {
    case -4: return pqHigh;
    case -3: return pqMedium;
    case -2: return pqLow;
    case -1: return pqDraft;
    default: return pqCustom;
    }
}

// Enumeration value plus one, so ttBitmap 0 gives 1 and ttDownLoadOutline 3 gives 4. Reading back,
// 2 and every unknown number give ttDownLoad.
int32_t TrueTypeToDriver(TKelTrueTypeOption T) { return int32_t(T) + 1; }
TKelTrueTypeOption TrueTypeFromDriver(int32_t V)
{
    switch (V) {
    case 1: return ttBitmap;
    case 3: return ttSubDev;
    case 4: return ttDownLoadOutline;
    default: return ttDownLoad;
    }
}

}  // namespace

// Split once on first call. The names follow TKelPaperSize order (27 standard sizes, then
// psUseCurrent, then the rest), and the Size property takes its names from here.
QStringList KelPaperSizeNames()
{
    static const QStringList names = QStringLiteral(
        "psLetter psExecutive psLegal psA4 psCustom psLetterSmall psTabloid psLedger psStatement psA3 psA4Small "
        "psA5 psB4 psB5 psFolio psQuarto ps10x14 ps11x17 psNote psEnv_9 psEnv_10 psEnv_11 psEnv_12 psEnv_14 "
        "psCSheet psDSheet psESheet psUseCurrent psENV_DL psENV_C5 psENV_C3 psENV_C4 psENV_C6 psENV_C65 psENV_B4 "
        "psENV_B5 psENV_B6 psENV_ITALY psENV_MONARCH psENV_PERSONAL psFANFOLD_US psFANFOLD_STD_GERMAN "
        "psFANFOLD_LGL_GERMAN psISO_B4 psJAPANESE_POSTCARD ps9X11 ps10X11 ps15X11 psENV_INVITE psLETTER_EXTRA "
        "psLEGAL_EXTRA psTABLOID_EXTRA psA4_EXTRA psLETTER_TRANSVERSE psA4_TRANSVERSE psLETTER_EXTRA_TRANSVERSE "
        "psA_PLUS psB_PLUS psLETTER_PLUS psA4_PLUS psA5_TRANSVERSE psB5_TRANSVERSE psA3_EXTRA psA5_EXTRA "
        "psB5_EXTRA psA2 psA3_TRANSVERSE psA3_EXTRA_TRANSVERSE psDBL_JAPANESE_POSTCARD psA6 psLETTER_ROTATED "
        "psA3_ROTATED psA4_ROTATED psA5_ROTATED psB4_JIS_ROTATED psB5_JIS_ROTATED psJAPANESE_POSTCARD_ROTATED "
        "psDBL_JAPANESE_POSTCARD_ROTATED psA6_ROTATED psB6_JIS psB6_JIS_ROTATED ps12X11 psP16K psP32K psP32KBIG "
        "psPENV_1 psPENV_2 psPENV_3 psPENV_4 psPENV_5 psPENV_6 psPENV_7 psPENV_8 psPENV_9 psPENV_10 "
        "psPENV_1_ROTATED psPENV_2_ROTATED psPENV_3_ROTATED psPENV_4_ROTATED psPENV_5_ROTATED psPENV_6_ROTATED "
        "psPENV_7_ROTATED psPENV_8_ROTATED psPENV_9_ROTATED psPENV_10_ROTATED").split(QLatin1Char(' '));
    return names;
}

// Standard sizes come from the table, and later sizes map range by range with a growing offset,
// which leaves gaps between ranges. The value right after psUseCurrent, 28, gives 27, which
// continues after psESheet's 26. Values beyond psPENV_10_ROTATED give 0, like psUseCurrent.
int KelPaperSizeToDriver(TKelPaperSize Size)
{
    const int v = int(Size);
    if (v < psUseCurrent)
        return KStandardPapers[v].Driver;
    if (v == psUseCurrent)
        return 0;
    if (v <= psENV_INVITE)
        return v - 1;
    if (v <= psA6)
        return v + 1;
    if (v <= psA6_ROTATED)
        return v + 5;
    if (v <= ps12X11)
        return v + 9;
    if (v <= psPENV_10)
        return v + 11;
    if (v <= psPENV_10_ROTATED)
        return v + 14;
    return 0;
}

// Linear search through the forward mapping, skipping psUseCurrent, so both directions agree. A
// number that no size produces, 0 included, gives psUseCurrent.
TKelPaperSize KelDriverToPaperSize(int Number)
{
    for (int v = 0; v <= psPENV_10_ROTATED; ++v)
        if (v != psUseCurrent && KelPaperSizeToDriver(TKelPaperSize(v)) == Number)
            return TKelPaperSize(v);
    return psUseCurrent;
}

// --- Preview settings ---

void TKelPreviewSettings::Assign(const TPersistent* Source)
{
    // A source of another type goes to the base Assign; otherwise the modal, owner, form-style and
    // window-state fields are copied.
    const auto* other = dynamic_cast<const TKelPreviewSettings*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    FModalPreview = other->FModalPreview;
    FPreviewOwner = other->FPreviewOwner;
    FFormStyle = other->FFormStyle;
    FWindowState = other->FWindowState;
}

// --- Page setup ---

TKelPageSetup::TKelPageSetup()
    : FUM(std::make_unique<TKelUnitMaster>()),
      FPreviewSettings(std::make_unique<TKelPreviewSettings>()),
      FIvoPrinterSetup(std::make_unique<TIvoPrinterSetup>())
{
    // Fills the record from the current printer right away; with no printer, GetData leaves it
    // untouched.
    FIvoPrinterSetup->GetData();
}

TKelPageSetup::~TKelPageSetup() = default;

void TKelPageSetup::Assign(const TPersistent* Source)
{
    const auto* other = dynamic_cast<const TKelPageSetup*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    // Taken first: ReadFromAPS inside it derives fields from the copied record, and the
    // assignments below then replace those with the source's own values.
    SetIvoPrinterSetup(*other->FIvoPrinterSetup);
    FOrientation = other->FOrientation;
    FSize = other->FSize;
    FSource = other->FSource;
    FCopies = other->FCopies;
    FDuplex = other->FDuplex;
    FHeight = other->FHeight;
    FWidth = other->FWidth;
    FPrintQuality = other->FPrintQuality;
    FColor = other->FColor;
    FPixelsPerUnit = other->FPixelsPerUnit;
    FLeftMargin = other->FLeftMargin;
    FTopMargin = other->FTopMargin;
    FBottomMargin = other->FBottomMargin;
    FRightMargin = other->FRightMargin;
    FUnits = other->FUnits;
    FRangeStart = other->FRangeStart;
    FRangeEnd = other->FRangeEnd;
    FDestination = other->FDestination;
    FCollatedCopies = other->FCollatedCopies;
    FDirectPrinter = other->FDirectPrinter;
    FFormName = other->FFormName;
    // Copies values into this setup's own preview settings; the pointer itself is not shared.
    FPreviewSettings->Assign(other->FPreviewSettings.get());
    // Both setups now point at the same page, so both can refresh it.
    FPage = other->FPage;
}

void TKelPageSetup::LoadSettings()
{
    // The record must carry the page's marked values before SetData applies them.
    WriteToAPS();
    FIvoPrinterSetup->SetData();
}

void TKelPageSetup::CopySettings()
{
    // Refresh the record from the printer first, so ReadFromAPS converts current printer values.
    FIvoPrinterSetup->GetData();
    ReadFromAPS();
}

void TKelPageSetup::SetIvoPrinterSetup(const TIvoPrinterSetup& ps)
{
    // ReadFromAPS then brings the page fields into line with the copied record.
    FIvoPrinterSetup->Assign(&ps);
    ReadFromAPS();
}

void TKelPageSetup::GetIvoPrinterSetup(TIvoPrinterSetup& ps) const
{
    ps.Assign(FIvoPrinterSetup.get());
}

bool TKelPageSetup::PrinterAvailable() const
{
    return FIvoPrinterSetup->PrinterCount() > 0;
}

bool TKelPageSetup::AnyPrinters() const
{
    return PrinterAvailable();
}

bool TKelPageSetup::PageLoading() const
{
    // False without a page; otherwise true while the page is loading or reading, when SetSize,
    // SetUnits and PageRefresh hold back.
    return FPage && (FPage->ComponentState().Contains(csLoading) || FPage->ComponentState().Contains(csReading));
}

// In millimetre units with 11.81 pixels per unit, 25.4 × 11.81 rounds to 300.
int32_t TKelPageSetup::PixelsPerInch() const
{
    // Pixels per unit times units per inch.
    return int32_t(Round(FUM->UnitToUnit(1.0, unitInches, FUnits) * FPixelsPerUnit));
}

// Standard sources map through KSourceBins, and psOverride uses FSourceNum when it is positive.
// Anything else, ppsUseCurrent included, gets the auto bin 7.
int32_t TKelPageSetup::SourceDtoW() const
{
    if (FSource < ppsUseCurrent)
        return KSourceBins[FSource];
    if (FSource == psOverride && FSourceNum > 0)
        return FSourceNum;
    return KAutoBin;
}

// Not const: an unknown positive bin is kept in FSourceNum and reported as psOverride, so
// SourceDtoW gives the same bin back later. A bin of 0 or below gives ppsUseCurrent, and a known
// bin gives its first matching source.
TKelPaperSource TKelPageSetup::SourceWtoD(int32_t Bin)
{
    if (Bin <= 0)
        return ppsUseCurrent;
    for (int s = 0; s < ppsUseCurrent; ++s)
        if (KSourceBins[s] == Bin)
            return TKelPaperSource(s);
    FSourceNum = Bin;
    return psOverride;
}

void TKelPageSetup::WriteToAPS()
{
    TIvoPrinterSetup& ps = *FIvoPrinterSetup;
    // Without a printer, a size left to the printer becomes Letter for good, so the record still
    // gets a definite paper size.
    const bool printer = PrinterAvailable();
    if (!printer && FSize == psUseCurrent)
        FSize = psLetter;
    // Fields at a UseCurrent value and zero copies stay unmarked, leaving the printer's own
    // setting; collation and colour are always written.
    if (FOrientation != poUseCurrent)
        ps.SetOrientation(OrientationToDriver(FOrientation));
    if (FSize != psUseCurrent) {
        ps.SetPaperSize(KelPaperSizeToDriver(FSize));
        // Custom sizes always send their lengths; a standard size sends them only when no printer
        // is available.
        if (FSize == psCustom) {
            // The record takes lengths in inches: a height of 210 in millimetre units becomes
            // 8.27.
            ps.SetLength(FUM->ToIn(FHeight, FUnits));
            ps.SetWidth(FUM->ToIn(FWidth, FUnits));
        } else if (!printer) {
            // Through 1 inch first, so that both are marked even when unchanged.
            ps.SetLength(1);
            ps.SetWidth(1);
            ps.SetLength(FUM->ToIn(FHeight, FUnits));
            ps.SetWidth(FUM->ToIn(FWidth, FUnits));
        }
    }
    if (FCopies != 0)
        ps.SetCopies(FCopies);
    if (FSource != ppsUseCurrent)
        ps.SetSource(SourceDtoW());
    if (FTrueTypeOption != ttUseCurrent)
        ps.SetTTOption(TrueTypeToDriver(FTrueTypeOption));
    ps.SetCollatedCopies(FCollatedCopies);
    if (!FFormName.isEmpty())
        ps.SetFormName(FFormName);
    if (FPrintQuality != pqUseCurrent)
        ps.SetPrintQuality(QualityToDriver(FPrintQuality));
    // Colour goes out as 2 and monochrome as 1; ReadFromAPS reads only 2 back as true.
    ps.SetColor(FColor ? 2 : 1);
    if (FDuplex != pdUseCurrent)
        ps.SetDuplex(DuplexToDriver(FDuplex));
}

void TKelPageSetup::ReadFromAPS()
{
    const TIvoPrinterSetup& ps = *FIvoPrinterSetup;
    // Mirrors WriteToAPS: fields at a UseCurrent value stay that way and are not overwritten from
    // the record.
    const bool printer = PrinterAvailable();
    if (!printer && FSize == psUseCurrent)
        FSize = psLetter;
    if (FOrientation != poUseCurrent)
        FOrientation = OrientationFromDriver(ps.Orientation());
    if (FSize != psUseCurrent) {
        // A record number that maps to no size keeps the current FSize.
        const TKelPaperSize size = KelDriverToPaperSize(ps.PaperSize());
        if (size != psUseCurrent)
            FSize = size;
    }
    // Custom dimensions belong to the page and are kept; every other size, psUseCurrent included,
    // takes the record's inch lengths in page units.
    if (FSize != psCustom) {
        FHeight = FUM->InTo(ps.Length(), FUnits);
        FWidth = FUM->InTo(ps.Width(), FUnits);
    }
    if (FSource != ppsUseCurrent)
        FSource = SourceWtoD(ps.Source());
    if (FDuplex != pdUseCurrent)
        FDuplex = DuplexFromDriver(ps.Duplex());
    if (FPrintQuality != pqUseCurrent)
        FPrintQuality = QualityFromDriver(ps.PrintQuality());
    // The printer's dots per inch is converted as if it were a length in page units, which gives
    // pixels per unit, and then rounded. At 300 dpi in millimetres this gives 11.81, stored as 12;
    // without a printer the old value stays.
    if (printer)
        FPixelsPerUnit = double(Round(FUM->ToIn(ps.PixelsPerInchX(), FUnits)));
    FColor = ps.Color() == 2;
    // Zero copies means the printer decides and is kept; otherwise the record's count is taken.
    if (FCopies != 0)
        FCopies = TKelPaperCopies(ps.Copies());
    if (FTrueTypeOption != ttUseCurrent)
        FTrueTypeOption = TrueTypeFromDriver(ps.TTOption());
    FCollatedCopies = ps.CollatedCopies();
    FFormName = ps.FormName();
    // The record's print-area borders, which GetData derives from the printer's physical offset
    // and printable size, are converted to page units.
    FLeftPrint = FUM->InTo(ps.LeftPrintArea(), FUnits);
    FTopPrint = FUM->InTo(ps.TopPrintArea(), FUnits);
    FRightPrint = FUM->InTo(ps.RightPrintArea(), FUnits);
    FBottomPrint = FUM->InTo(ps.BottomPrintArea(), FUnits);
    // With AdjustMargin, each margin narrower than its unprintable border is widened to that
    // border through its setter, which may refresh the page; custom sizes are left alone.
    if (FAdjustMargin && FSize != psCustom) {
        if (FLeftMargin < FLeftPrint)
            SetLeftMargin(FLeftPrint);
        if (FRightMargin < FRightPrint)
            SetRightMargin(FRightPrint);
        if (FTopMargin < FTopPrint)
            SetTopMargin(FTopPrint);
        if (FBottomMargin < FBottomPrint)
            SetBottomMargin(FBottomPrint);
    }
}

void TKelPageSetup::SetSize(TKelPaperSize S)
{
    // Reapplying the same size does nothing, so edited dimensions survive.
    if (S == FSize)
        return;
    FSize = S;
    // Only fresh portrait dimensions are turned for landscape: the ones a
    // size without defaults keeps are in the page's orientation already.
    if (S < psUseCurrent && KStandardPapers[S].Width > 0) {
        // A4 in inch units: 210 by 297 mm become 8.27 by 11.69 inches, and landscape turns them to
        // 11.69 wide and 8.27 high.
        const TPaperDefault& p = KStandardPapers[S];
        FWidth = p.Millimetres ? FUM->MMTo(p.Width, FUnits) : FUM->InTo(p.Width, FUnits);
        FHeight = p.Millimetres ? FUM->MMTo(p.Height, FUnits) : FUM->InTo(p.Height, FUnits);
        if (FOrientation == poLandscape)
            std::swap(FWidth, FHeight);
    }
    // No refresh without a page or while it loads.
    if (FPage && !PageLoading())
        PageRefresh();
}

void TKelPageSetup::SetOrientation(TKelPaperOrientation O)
{
    if (O == FOrientation)
        return;
    // Dimensions are reloaded from the record rather than turned from the fields. With a portrait
    // Letter record, landscape gives width 11 and height 8.5, and going back to portrait reloads
    // 8.5 by 11 without a swap. Custom sizes keep their fields.
    if (FSize != psCustom) {
        const TIvoPrinterSetup& ps = *FIvoPrinterSetup;
        FHeight = FUM->InTo(ps.Length(), FUnits);
        FWidth = FUM->InTo(ps.Width(), FUnits);
        const bool recordLandscape = ps.Orientation() == 2;
        if (O != poUseCurrent && (O == poLandscape) != recordLandscape)
            std::swap(FHeight, FWidth);
    }
    // For poUseCurrent the record's lengths are used as they are, without turning.
    FOrientation = O;
    PageRefresh();
}

void TKelPageSetup::SetUnits(TKelUnits U)
{
    if (U == FUnits)
        return;
    // Lengths are converted only for an attached page outside loading; otherwise only the unit
    // changes and the numbers stay. From inches to millimetres, 8.5 becomes 215.9 and 300 pixels
    // per inch becomes 11.81 per millimetre.
    if (FPage && !PageLoading()) {
        const TKelUnits old = FUnits;
        // The print-area borders are converted with the margins, so AdjustMargin keeps comparing
        // like units.
        for (double* length : {&FWidth, &FHeight, &FLeftMargin, &FTopMargin, &FBottomMargin, &FRightMargin,
                               &FLeftPrint, &FTopPrint, &FBottomPrint, &FRightPrint})
            *length = FUM->UnitToUnit(*length, old, U);
        // One new unit holds this many old units' worth of pixels.
        FPixelsPerUnit *= FUM->UnitToUnit(1.0, U, old);
    }
    FUnits = U;
    PageRefresh();
}

namespace {

// Assigns only a different value and reports the change, so the setters below refresh only on a
// real change; doubles compare exactly.
template <class T>
bool Store(T& Field, const T& Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

}  // namespace

void TKelPageSetup::SetSource(TKelPaperSource Value)
{
    if (Store(FSource, Value))
        PageRefresh();
}

void TKelPageSetup::SetDuplex(TKelPaperDuplex Value)
{
    if (Store(FDuplex, Value))
        PageRefresh();
}

void TKelPageSetup::SetCopies(TKelPaperCopies Value)
{
    if (Store(FCopies, Value))
        PageRefresh();
}

void TKelPageSetup::SetHeight(double Value)
{
    if (Store(FHeight, Value))
        PageRefresh();
}

void TKelPageSetup::SetWidth(double Value)
{
    if (Store(FWidth, Value))
        PageRefresh();
}

void TKelPageSetup::SetPixelsPerUnit(double Value)
{
    if (Store(FPixelsPerUnit, Value))
        PageRefresh();
}

void TKelPageSetup::SetPrintQuality(TKelPrintQuality Value)
{
    if (Store(FPrintQuality, Value))
        PageRefresh();
}

void TKelPageSetup::SetLeftMargin(double Value)
{
    if (Store(FLeftMargin, Value))
        PageRefresh();
}

void TKelPageSetup::SetTopMargin(double Value)
{
    if (Store(FTopMargin, Value))
        PageRefresh();
}

void TKelPageSetup::SetBottomMargin(double Value)
{
    if (Store(FBottomMargin, Value))
        PageRefresh();
}

void TKelPageSetup::SetRightMargin(double Value)
{
    if (Store(FRightMargin, Value))
        PageRefresh();
}

// Colour and the TrueType option are stored without a refresh, unlike the other setters.
void TKelPageSetup::SetColor(bool Value)
{
    FColor = Value;
}

void TKelPageSetup::SetTrueTypeOption(TKelTrueTypeOption Value)
{
    FTrueTypeOption = Value;
}

// Reads a margin by name, and PixelsPerUnit is accepted and dropped. Any other name returns false,
// leaving it to the caller.
bool TKelPageSetup::ReadStreamEntry(const QString& Name, double Value)
{
    if (Name == QLatin1String("LeftMargin"))
        FLeftMargin = Value;
    else if (Name == QLatin1String("RightMargin"))
        FRightMargin = Value;
    else if (Name == QLatin1String("TopMargin"))
        FTopMargin = Value;
    else if (Name == QLatin1String("BottomMargin"))
        FBottomMargin = Value;
    else if (Name != QLatin1String("PixelsPerUnit"))  // older streams; never written
        return false;
    return true;
}

void TKelPageSetup::DefineProperties(TFiler& Filer)
{
    TPersistent::DefineProperties(Filer);
    // Each margin is streamed as a custom float property whose lambdas hold a pointer into this
    // object, so the filer must use them while this setup lives.
    const std::pair<const char*, double*> margins[] = {
        {"LeftMargin", &FLeftMargin},
        {"RightMargin", &FRightMargin},
        {"TopMargin", &FTopMargin},
        {"BottomMargin", &FBottomMargin},
    };
    // Named members, not a structured binding: clang before 16 refuses to
    // capture a binding in a lambda.
    for (const auto& margin : margins) {
        double* field = margin.second;
        // The margin is written only when MarginStored allows it for the current value.
        Filer.DefineProperty(
            QLatin1String(margin.first), [field](TReader& r) { *field = r.ReadFloat(); },
            [field](TWriter& w) { w.WriteFloat(*field); }, MarginStored(*field));
    }
    // PixelsPerUnit is still read from older streams and discarded; no writer and false keep it
    // out of new ones.
    Filer.DefineProperty(QStringLiteral("PixelsPerUnit"), [](TReader& r) { r.ReadFloat(); }, nullptr, false);
}

void TKelPageSetup::PageRefresh()
{
    // Fires only while the page is being designed and not loading, and only when a handler is set.
    if (FPage && FPage->Designing() && !PageLoading() && OnPageRefresh)
        OnPageRefresh(this);
}

}  // namespace ivo

namespace ivo {

IVO_REGISTER_CLASSES(Psetup)
{
    RegisterClass<TKelPreviewSettings>()
        .Enumeration("ModalPreview", {"mpModal", "mpNonModal", "mpDefault"}, &TKelPreviewSettings::ModalPreview,
                     &TKelPreviewSettings::SetModalPreview)
        .Default(mpDefault)
        .Enumeration("PreviewOwner", {"poFormOwned", "poAppOwned", "poDefault"}, &TKelPreviewSettings::PreviewOwner,
                     &TKelPreviewSettings::SetPreviewOwner)
        .Default(poDefault)
        .Enumeration("FormStyle", {"pfsNormal", "pfsMDIChild", "pfsStayOnTop", "pfsDefault"},
                     &TKelPreviewSettings::FormStyle, &TKelPreviewSettings::SetFormStyle)
        .Default(pfsDefault)
        .Enumeration("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, &TKelPreviewSettings::WindowState,
                     &TKelPreviewSettings::SetWindowState)
        .Default(wsMaximized)
        .Enumeration("Zoom",
                     {"az200", "az150", "az100", "az75", "az50", "az25", "az10", "azWidth", "azHeight", "azPage"},
                     &TKelPreviewSettings::Zoom, &TKelPreviewSettings::SetZoom)
        .Default(az100);

    // Size takes its names from KelPaperSizeNames. Source lists the twelve standard sources, then
    // ppsUseCurrent and psOverride, in the same order as KSourceBins.
    RegisterClass<TKelPageSetup>()
        .Enumeration("Orientation", {"poPortrait", "poLandscape", "poUseCurrent"}, &TKelPageSetup::Orientation,
                     &TKelPageSetup::SetOrientation)
        .Default(poUseCurrent)
        .Enumeration("Size", KelPaperSizeNames(), &TKelPageSetup::Size, &TKelPageSetup::SetSize)
        .Default(psUseCurrent)
        .Enumeration("Source",
                     {"psUpper", "psLower", "psAuto", "psManual", "psEnvelope", "psEnvelopeManual", "psCassette",
                      "psMiddle", "psSmallFmt", "psLargeCapacity", "psTractor", "psLargeFmt", "ppsUseCurrent",
                      "psOverride"},
                     &TKelPageSetup::Source, &TKelPageSetup::SetSource)
        .Default(ppsUseCurrent)
        .Integer("SourceNum", &TKelPageSetup::SourceNum, &TKelPageSetup::SetSourceNum)
        .Default(0)
        .Enumeration("Duplex", {"pdSimplex", "pdDuplexLongEdge", "pdDuplexShortEdge", "pdUseCurrent"},
                     &TKelPageSetup::Duplex, &TKelPageSetup::SetDuplex)
        .Default(pdUseCurrent)
        .Integer("Copies", &TKelPageSetup::Copies, &TKelPageSetup::SetCopies)
        .Default(1)
        .Float("Height", &TKelPageSetup::Height, &TKelPageSetup::SetHeight)
        .Default(0.0)
        .Float("Width", &TKelPageSetup::Width, &TKelPageSetup::SetWidth)
        .Default(0.0)
        // The property writes the field; the virtual setter also refreshes.
        .Enumeration("PrintQuality", {"pqHigh", "pqMedium", "pqLow", "pqDraft", "pqCustom", "pqUseCurrent"},
                     &TKelPageSetup::PrintQuality, &TKelPageSetup::SetPrintQualityField)
        .Default(pqUseCurrent)
        .Enumeration("TrueTypeOption", {"ttBitmap", "ttDownLoad", "ttSubDev", "ttDownLoadOutline", "ttUseCurrent"},
                     &TKelPageSetup::TrueTypeOption, &TKelPageSetup::SetTrueTypeOption)
        .Default(ttUseCurrent)
        .Boolean("Color", &TKelPageSetup::Color, &TKelPageSetup::SetColor)
        .Default(true)
        .Enumeration("Units", {"unitInches", "unitMiliMeters", "unitCentiMeters"}, &TKelPageSetup::Units,
                     &TKelPageSetup::SetUnits)
        .Default(unitInches)
        .Integer("RangeStart", &TKelPageSetup::RangeStart, &TKelPageSetup::SetRangeStart)
        .Default(0)
        .Integer("RangeEnd", &TKelPageSetup::RangeEnd, &TKelPageSetup::SetRangeEnd)
        .Default(0)
        .Enumeration("Destination", {"destPrinter", "destScreen", "destFile"}, &TKelPageSetup::Destination,
                     &TKelPageSetup::SetDestination)
        .Default(destScreen)
        .Boolean("AdjustMargin", &TKelPageSetup::AdjustMargin, &TKelPageSetup::SetAdjustMargin)
        .Default(true)
        .Object("PreviewSettings", &TKelPageSetup::PreviewSettings)
        .Boolean("TextDriverCompatibility", &TKelPageSetup::TextDriverCompatibility,
                 &TKelPageSetup::SetTextDriverCompatibility)
        .Default(false)
        .Boolean("DirectPrinter", &TKelPageSetup::DirectPrinter, &TKelPageSetup::SetDirectPrinter)
        .Default(false)
        .Boolean("CollatedCopies", &TKelPageSetup::CollatedCopies, &TKelPageSetup::SetCollatedCopies)
        .Default(true)
        .String("FormName", &TKelPageSetup::FormName, &TKelPageSetup::SetFormName)
        .Default(QString());
}

}  // namespace ivo
