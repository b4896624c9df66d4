/*
 * Moves printer settings between the application's settings objects and the current printer's
 * device mode, and keeps one record of each printer's capabilities for the whole process. A
 * default-constructed TIvoPrinterInfo finds the cache entry for the current printer name, or
 * builds it with Update and the entry settings' GetValues, and then copies that entry into itself.
 * GetValues reads the device mode's present fields into marked properties. SetValues writes this
 * object's marked values, or the cached first-seen ones, back to the device mode, checking papers,
 * bins and value ranges against the printer first. Each device mode is fetched through
 * GetDeviceMode, and a scope guard releases it on every way out.
 */
#include "printing/ivopset.h"

#include "host/printers.h"

#include <QMap>

#include <algorithm>

namespace ivo {

namespace {

// Members of the device mode by settings index, with their present bits.
constexpr uint32_t KPresentBits[IvoPrintSettingsCount] = {
    DM_ORIENTATION, DM_PAPERSIZE,    DM_PAPERLENGTH, DM_PAPERWIDTH, DM_SCALE,    DM_COPIES,  DM_DEFAULTSOURCE,
    DM_PRINTQUALITY, DM_COLOR,       DM_DUPLEX,      DM_YRESOLUTION, DM_TTOPTION, DM_COLLATE, DM_FORMNAME,
};

// Maps a settings index to its 16-bit device-mode field. The form name has no integer field, so it
// gives null, and Write must never be given apsFormName.
int16_t* Member(TDevMode& Dm, TIvoPrintSettings Index)
{
    switch (Index) {
    case apsOrientation: return &Dm.dmOrientation;
    case apsPaperSize: return &Dm.dmPaperSize;
    case apsPaperLength: return &Dm.dmPaperLength;
    case apsPaperWidth: return &Dm.dmPaperWidth;
    case apsScale: return &Dm.dmScale;
    case apsCopies: return &Dm.dmCopies;
    case apsDefaultSource: return &Dm.dmDefaultSource;
    case apsPrintQuality: return &Dm.dmPrintQuality;
    case apsColor: return &Dm.dmColor;
    case apsDuplex: return &Dm.dmDuplex;
    case apsYResolution: return &Dm.dmYResolution;
    case apsTTOption: return &Dm.dmTTOption;
    case apsCollate: return &Dm.dmCollate;
    case apsFormName: break;
    }
    return nullptr;
}

// KPresentBits is indexed directly by the enum value, so its order must follow TIvoPrintSettings,
// just as the cases in Member do.
bool Present(const TDevMode& Dm, TIvoPrintSettings Index) { return (Dm.dmFields & KPresentBits[Index]) != 0; }

// Narrows to 16 bits and marks the field present. For example, Write(dm, apsCopies, 3) stores 3 in
// dmCopies and ORs DM_COPIES into dmFields.
void Write(TDevMode& Dm, TIvoPrintSettings Index, int32_t Value)
{
    *Member(Dm, Index) = int16_t(Value);
    Dm.dmFields |= KPresentBits[Index];
}

// The process-wide printer information, one entry per printer name.
std::vector<std::unique_ptr<TIvoPrinterInfo>>& PrinterInfoCache()
{
    // A function-local static that is built on first use. Entries are only ever added, never
    // removed.
    static std::vector<std::unique_ptr<TIvoPrinterInfo>> cache;
    return cache;
}

// Set while the cache is being filled: the descriptions made meanwhile stay
// empty instead of filling the cache again.
bool GFillingCache = false;

// Clears the flag on any scope exit, including exceptions. It resets the flag to false rather than
// to an earlier value, which works because the constructor never starts filling while the flag is
// already set.
struct TFillingGuard {
    TFillingGuard() { GFillingCache = true; }
    ~TFillingGuard() { GFillingCache = false; }
    TFillingGuard(const TFillingGuard&) = delete;
    TFillingGuard& operator=(const TFillingGuard&) = delete;
};

// Releases a printer information's device mode however the scope is left.
struct TDeviceModeHold {
    // Each use declares the hold right after its info, so the hold is destroyed first while the
    // info still exists.
    TIvoPrinterInfo& Info;
    ~TDeviceModeHold() { Info.ReleaseDeviceMode(); }
};

// Names of the driver paper numbers after the standard 26, as the paper-size
// identifiers of the page setup spell them without their prefix.
const QMap<int, QString>& ExtendedPaperNames()
{
    // Built once, on the first call. Each group numbers its names one after another from its
    // start, so from27's third name is paper 29.
    static const QMap<int, QString> names = [] {
        QMap<int, QString> m;
        const char* const from27[] = {"ENV_DL",       "ENV_C5",       "ENV_C3",          "ENV_C4",
                                      "ENV_C6",       "ENV_C65",      "ENV_B4",          "ENV_B5",
                                      "ENV_B6",       "ENV_ITALY",    "ENV_MONARCH",     "ENV_PERSONAL",
                                      "FANFOLD_US",   "FANFOLD_STD_GERMAN", "FANFOLD_LGL_GERMAN", "ISO_B4",
                                      "JAPANESE_POSTCARD", "9X11",    "10X11",           "15X11",
                                      "ENV_INVITE"};
        const char* const from50[] = {"LETTER_EXTRA", "LEGAL_EXTRA", "TABLOID_EXTRA", "A4_EXTRA",
                                      "LETTER_TRANSVERSE", "A4_TRANSVERSE", "LETTER_EXTRA_TRANSVERSE", "A_PLUS",
                                      "B_PLUS", "LETTER_PLUS", "A4_PLUS", "A5_TRANSVERSE", "B5_TRANSVERSE",
                                      "A3_EXTRA", "A5_EXTRA", "B5_EXTRA", "A2", "A3_TRANSVERSE",
                                      "A3_EXTRA_TRANSVERSE", "DBL_JAPANESE_POSTCARD", "A6"};
        const char* const from75[] = {"LETTER_ROTATED", "A3_ROTATED", "A4_ROTATED", "A5_ROTATED",
                                      "B4_JIS_ROTATED", "B5_JIS_ROTATED", "JAPANESE_POSTCARD_ROTATED",
                                      "DBL_JAPANESE_POSTCARD_ROTATED", "A6_ROTATED"};
        const char* const from88[] = {"B6_JIS", "B6_JIS_ROTATED", "12X11"};
        const char* const from93[] = {"P16K", "P32K", "P32KBIG"};
        // First is taken by value and incremented for each name, so each group is independent of
        // the others.
        auto add = [&m](int First, const auto& Names) {
            for (const char* n : Names)
                m.insert(First++, QLatin1String(n));
        };
        add(27, from27);
        add(50, from50);
        add(75, from75);
        add(88, from88);
        add(93, from93);
        // The ten PENV names take 96 to 105, and their rotated forms take 109 to 118.
        for (int i = 1; i <= 10; ++i) {
            m.insert(95 + i, QStringLiteral("PENV_%1").arg(i));
            m.insert(108 + i, QStringLiteral("PENV_%1_ROTATED").arg(i));
        }
        return m;
    }();
    return names;
}

}  // namespace

// --- Settings ---

TIvoPrinterSettings::TIvoPrinterSettings()
{
    // All numeric values start at 0 and nothing is marked, so SetValues falls back to the cached
    // values for every setting.
    std::fill(std::begin(FPSProperties), std::end(FPSProperties), 0);
    std::fill(std::begin(FPrintSet), std::end(FPrintSet), false);
}

void TIvoPrinterSettings::Assign(const TIvoPrinterSettings* Source)
{
    // A null source leaves this object unchanged.
    if (!Source)
        return;
    std::copy(std::begin(Source->FPSProperties), std::end(Source->FPSProperties), std::begin(FPSProperties));
    std::copy(std::begin(Source->FPrintSet), std::end(Source->FPrintSet), std::begin(FPrintSet));
    FFormName = Source->FFormName;
    FCustomPaperSize = Source->FCustomPaperSize;
}

int32_t TIvoPrinterSettings::GetPSProperty(TIvoPrintSettings Index) const
{
    // The form name, and any index after it, has no numeric slot, so the result is 0.
    return Index < apsFormName ? FPSProperties[Index] : 0;
}

void TIvoPrinterSettings::SetPSProperty(TIvoPrintSettings Index, int32_t Value)
{
    // The form name can only be set through SetFormName, which is also what marks it.
    if (Index >= apsFormName)
        return;
    FPSProperties[Index] = Value;
    FPrintSet[Index] = true;
}

void TIvoPrinterSettings::SetFormName(const QString& Value)
{
    FFormName = Value;
    FPrintSet[apsFormName] = true;
}

// Reads only the fields the driver marked present. Paper length and width are skipped in the loop
// because they are worked out below from the chosen paper.
void TIvoPrinterSettings::GetValues()
{
    TIvoPrinterInfo info;
    TDeviceModeHold hold{info};
    info.GetDeviceMode(false);
    TDevMode* dm = info.DeviceMode();
    if (!dm)
        return;
    for (int i = apsOrientation; i <= apsCollate; ++i) {
        const auto index = TIvoPrintSettings(i);
        if (index != apsPaperLength && index != apsPaperWidth && Present(*dm, index))
            SetPSProperty(index, *Member(*dm, index));
    }
    const TIvoPaper* paper = nullptr;
    if (Present(*dm, apsPaperSize))
        paper = info.GetPaperByNum(dm->dmPaperSize);
    if (Present(*dm, apsFormName)) {
        // A form name, truncated to 32 characters, replaces any paper found by number, because it
        // is looked up second.
        FFormName = dm->dmFormName.left(32);
        paper = info.GetPaperByName(FFormName);
    }
    if (!paper)
        return;
    // A custom paper takes its explicit dimensions from the driver. Otherwise the dimensions come
    // from the paper's own size. In portrait, X=2100 and Y=2970 give length 2970 and width 2100.
    // Any other orientation, including none read, gives the swapped values.
    if (paper->PaperNum == DMPAPER_USER) {
        FCustomPaperSize = true;
        if (Present(*dm, apsPaperLength))
            SetPSProperty(apsPaperLength, dm->dmPaperLength);
        if (Present(*dm, apsPaperWidth))
            SetPSProperty(apsPaperWidth, dm->dmPaperWidth);
    } else if (GetPSProperty(apsOrientation) == DMORIENT_PORTRAIT) {
        SetPSProperty(apsPaperLength, paper->PaperSize.Y);
        SetPSProperty(apsPaperWidth, paper->PaperSize.X);
    } else {
        SetPSProperty(apsPaperLength, paper->PaperSize.X);
        SetPSProperty(apsPaperWidth, paper->PaperSize.Y);
    }
}

// Reset is passed on to GetDeviceMode, which resets the printer before fetching the device mode.
void TIvoPrinterSettings::SetValues(bool Reset)
{
    TIvoPrinterInfo info;
    TDeviceModeHold hold{info};
    info.GetDeviceMode(Reset);
    TDevMode* dm = info.DeviceMode();
    if (!dm)
        return;
    // These are the cached settings read when this printer was first seen. They supply every value
    // this object has not marked.
    const TIvoPrinterSettings& firstSeen = *info.PrinterSettings();
    // A value is this object's when marked here, else the printer's first-seen one.
    auto available = [this, &firstSeen](TIvoPrintSettings Index, int32_t& Value) {
        if (FPrintSet[Index]) {
            Value = GetPSProperty(Index);
            return true;
        }
        if (firstSeen.IsSet(Index)) {
            Value = firstSeen.GetPSProperty(Index);
            return true;
        }
        return false;
    };
    int32_t v = 0;
    // Any orientation value other than portrait or landscape is dropped and never written.
    if (available(apsOrientation, v) && (v == DMORIENT_PORTRAIT || v == DMORIENT_LANDSCAPE))
        Write(*dm, apsOrientation, v);

    // The paper is only touched when this object marked a form name or a paper size. A paper
    // number that is merely cached does not trigger it.
    if (FPrintSet[apsFormName] || FPrintSet[apsPaperSize]) {
        const QString wanted = FPrintSet[apsFormName] ? FFormName : firstSeen.FormName();
        const TIvoPaper* paper = nullptr;
        if (FPrintSet[apsFormName] && !FFormName.isEmpty())
            paper = info.GetPaperByName(FFormName);
        int32_t size = 0;
        const bool sizeAvailable = available(apsPaperSize, size);
        // The paper is chosen by falling through: the marked form name, then the paper number,
        // then a word match on that number's standard name, then the wanted name (which may be the
        // first-seen form name).
        if (!paper && sizeAvailable)
            paper = info.GetPaperByNum(size);
        if (!paper && sizeAvailable)
            paper = info.FindPaperByName(GetPaperName(size));
        if (!paper && !wanted.isEmpty())
            paper = info.GetPaperByName(wanted);
        // Both bits are cleared first, so if no paper is found the device mode claims neither a
        // size nor a form.
        dm->dmFields &= ~(DM_PAPERSIZE | DM_FORMNAME);
        if (paper) {
            if (FPrintSet[apsFormName] && IvoWinVersion() == awvWinNT) {
                dm->dmFormName = paper->PaperName.left(31);
                dm->dmFields |= DM_FORMNAME;
            }
            Write(*dm, apsPaperSize, paper->PaperNum);
            // Length and width are written only for the user paper or when the settings flagged a
            // custom size.
            if (paper->PaperNum == DMPAPER_USER || FCustomPaperSize) {
                if (available(apsPaperLength, v))
                    Write(*dm, apsPaperLength, v);
                if (available(apsPaperWidth, v))
                    Write(*dm, apsPaperWidth, v);
            }
        }
    }

    // These four values are written without any range check.
    for (TIvoPrintSettings index : {apsScale, apsCopies, apsDuplex, apsCollate})
        if (available(index, v))
            Write(*dm, index, v);
    // The bin must exist on this printer. If number 4 is missing, bins whose names contain the
    // word "Manual" are tried next, and the matched bin's own number is written.
    if (available(apsDefaultSource, v))
        if (const TIvoBinInfo* bin = info.FindBinByNum(v))
            Write(*dm, apsDefaultSource, bin->binNumber);
    // Quality is written only as one of the DMRES constants in the range from DMRES_HIGH to
    // DMRES_DRAFT.
    if (available(apsPrintQuality, v) && v >= DMRES_HIGH && v <= DMRES_DRAFT)
        Write(*dm, apsPrintQuality, v);
    if (available(apsColor, v) && (v == DMCOLOR_MONOCHROME || v == DMCOLOR_COLOR))
        Write(*dm, apsColor, v);
    // The TrueType option is written only when the printer reported TrueType support above 0.
    if (info.TrueType() > 0 && available(apsTTOption, v))
        Write(*dm, apsTTOption, v);
    // A running job takes the device mode up at its next page by itself.
}

// --- Printer information ---

TIvoPrinterInfo::TIvoPrinterInfo(TEmpty) : FPrinterSettings(std::make_unique<TIvoPrinterSettings>()) {}

// The object stays empty when there are no printers or while the cache is being filled.
TIvoPrinterInfo::TIvoPrinterInfo() : TIvoPrinterInfo(TEmpty{})
{
    if (GFillingCache || IvoGetPrinterCount() == 0)
        return;
    TFillingGuard filling;
    const QString name = Printer()->PrinterName();
    auto& cache = PrinterInfoCache();
    auto it = std::find_if(cache.begin(), cache.end(), [&name](const auto& e) { return e->FPrinterName == name; });
    if (it == cache.end()) {
        // This nested construction sees GFillingCache set and returns empty, so there is no
        // recursion. Update then fills it.
        auto entry = std::make_unique<TIvoPrinterInfo>();
        entry->Update();
        entry->FPrinterSettings->GetValues();
        cache.push_back(std::move(entry));
        it = cache.end() - 1;
    }
    // The caller gets its own copy of the lists and settings. The device mode and the device,
    // driver and port are not copied.
    Assign(it->get());
}

TIvoPrinterInfo::~TIvoPrinterInfo()
{
    ReleaseDeviceMode();
}

void TIvoPrinterInfo::Assign(const TIvoPrinterInfo* Source)
{
    if (!Source)
        return;
    FBinList = Source->FBinList;
    FResolutions = Source->FResolutions;
    FPaperList = Source->FPaperList;
    FCopies = Source->FCopies;
    FDuplex = Source->FDuplex;
    FPrinterName = Source->FPrinterName;
    FTrueType = Source->FTrueType;
    FPrinterSettings->Assign(Source->FPrinterSettings.get());
}

// Appends to the lists, so it expects them to start empty, as they do for a fresh cache entry.
// Bins are capped at 256, bin names at 24 characters and paper names at 64.
void TIvoPrinterInfo::Update()
{
    TDeviceModeHold hold{*this};
    GetDeviceMode(false);
    if (!FDeviceMode)
        return;
    const TPrinterCapabilities& caps = Printer()->Capabilities();
    FCopies = caps.MaxCopies;
    constexpr size_t KMaxBins = 256;
    for (size_t i = 0; i < caps.Bins.size() && i < KMaxBins; ++i)
        FBinList.push_back(TIvoBinInfo{caps.Bins[i].Name.left(24), uint16_t(caps.Bins[i].Number)});
    FDuplex = caps.Duplex;
    for (const TPrinterResolution& r : caps.Resolutions)
        FResolutions.push_back(TIvoResolution{r.X, r.Y});
    for (const TPrinterPaper& p : caps.Papers)
        FPaperList.push_back(TIvoPaper{p.Name.left(64), uint16_t(p.Number), TPoint{p.Size.cx, p.Size.cy}});
    FPrinterName = Printer()->PrinterName();
}

const TIvoPaper* TIvoPrinterInfo::GetPaperByNum(int Value) const
{
    for (const TIvoPaper& p : FPaperList)
        if (p.PaperNum == Value)
            return &p;
    return nullptr;
}

const TIvoPaper* TIvoPrinterInfo::GetPaperByName(const QString& FormName) const
{
    for (const TIvoPaper& p : FPaperList)
        if (p.PaperName.compare(FormName, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TIvoPaper* TIvoPrinterInfo::FindPaperByName(const QString& FormName) const
{
    for (const TIvoPaper& p : FPaperList)
        if (CompareStrings(FormName, p.PaperName))
            return &p;
    return nullptr;
}

const TIvoBinInfo* TIvoPrinterInfo::GetBinByNum(int n) const
{
    for (const TIvoBinInfo& b : FBinList)
        if (b.binNumber == n)
            return &b;
    return nullptr;
}

const TIvoBinInfo* TIvoPrinterInfo::FindBinByName(const QString& BinName) const
{
    for (const TIvoBinInfo& b : FBinList)
        if (CompareStrings(BinName, b.binName))
            return &b;
    return nullptr;
}

const TIvoBinInfo* TIvoPrinterInfo::FindBinByNum(int BinNum) const
{
    if (const TIvoBinInfo* b = GetBinByNum(BinNum))
        return b;
    return FindBinByName(GetBinName(BinNum));
}

// Gives the last resolution that meets both minimums, or the first entry if none does. With 300,
// 600 and 1200 square and a request for 600x600, the result is 1200. A request for 2400 gives 300.
// An empty list gives null.
const TIvoResolution* TIvoPrinterInfo::GetResolution(int HorzRes, int VertRes) const
{
    const TIvoResolution* result = nullptr;
    for (const TIvoResolution& r : FResolutions)
        if (!result || (r.VertRes >= VertRes && r.HorzRes >= HorzRes))
            result = &r;
    return result;
}

// Always false when there are no printers.
bool TIvoPrinterInfo::PrinterChanged() const
{
    return IvoGetPrinterCount() > 0 && Printer()->PrinterName() != FPrinterName;
}

void TIvoPrinterInfo::GetPrinter(bool Reset)
{
    if (Reset)
        IvoResetPrinter();
    TPrinter* printer = Printer();
    printer->GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
    // If the printer gave no device mode, re-selecting its current index makes it load one, and
    // the read is tried again.
    if (!FDeviceMode && printer->HasPrinters()) {
        printer->SetPrinterIndex(printer->PrinterIndex());
        printer->GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
    }
}

void TIvoPrinterInfo::GetDeviceMode(bool Reset)
{
    // A device mode already held is kept as it is, so Reset only has an effect on the first fetch
    // after a release.
    if (FDeviceMode || IvoGetPrinterCount() == 0)
        return;
    GetPrinter(Reset);
}

void TIvoPrinterInfo::ReleaseDeviceMode()
{
    // This only forgets the pointer. The next GetDeviceMode fetches a device mode again.
    FDeviceMode = nullptr;
}

// --- Free functions ---

bool CompareStrings(const QString& A, const QString& B)
{
    // Every space-separated word of A must appear somewhere in B, ignoring case. "ENV 10" matches
    // "Envelope #10". An empty A, or a double or leading space, yields an empty word and so
    // returns false.
    const QString upperB = B.toUpper();
    for (const QString& word : A.toUpper().split(QLatin1Char(' ')))
        if (word.isEmpty() || !upperB.contains(word))
            return false;
    return true;
}

QString GetPaperName(int Number)
{
    static const char* const standard[] = {
        "Letter",  "LETTER SMALL", "TABLOID", "LEDGER",  "Legal",  "STATEMENT", "Executive", "A3",     "A4",
        "A4 SMALL", "A5",          "B4",      "B5",      "FOLIO",  "QUARTO",    "10 14",     "11 17",  "NOTE",
        "ENV 9",   "ENV 10",       "ENV 11",  "ENV 12",  "ENV 14", "C SHEET",   "D SHEET",   "E SHEET",
    };
    // Numbers 1 to 26 name the standard papers. DMPAPER_USER is "Custom", and any unknown number
    // falls back to "Letter".
    if (Number >= 1 && Number <= int(std::size(standard)))
        return QLatin1String(standard[Number - 1]);
    if (Number == DMPAPER_USER)
        return QStringLiteral("Custom");
    return ExtendedPaperNames().value(Number, QStringLiteral("Letter"));
}

QString GetBinName(int Number)
{
    switch (Number) {
    case 1: return QStringLiteral("Upper");
    case 2: return QStringLiteral("Lower");
    case 3: return QStringLiteral("Middle");
    case 4: return QStringLiteral("Manual");
    case 5: return QStringLiteral("Envelope");
    case 6: return QStringLiteral("Envelope Manual");
    case 7: return QStringLiteral("Auto");
    case 8: return QStringLiteral("Tractor");
    case 9: return QStringLiteral("Small Format");
    case 10: return QStringLiteral("Large Format");
    case 11: return QStringLiteral("Large Capacity");
    case 14: return QStringLiteral("Cassette");
    case 15: return QStringLiteral("Form Source");
    // For example, 20 gives "Override Bin #20".
    default: return QStringLiteral("Override Bin #%1").arg(Number);
    }
}

int IvoGetPrinterCount()
{
    return int(Printer()->Printers().size());
}

void IvoResetPrinter()
{
    TPrinter* printer = Printer();
    // Does nothing when there are no printers or while a job is printing.
    if (IvoGetPrinterCount() == 0 || printer->Printing())
        return;
    const int index = printer->PrinterIndex();
    try {
        // Selects the default printer and then the original one again. An exception from the first
        // step is ignored so that the second step still runs.
        printer->SetPrinterIndex(-1);
    } catch (const std::exception&) {
        // Selecting the default is only a detour; the printer comes back below.
    }
    printer->SetPrinterIndex(index);
    QString device, driver, port;
    TDevMode* dm = nullptr;
    printer->GetPrinter(device, driver, port, dm);
    // Re-sets the same device, driver and port with no device mode.
    printer->SetPrinter(device, driver, port, nullptr);
}

// Printers here have form names (papers are named), as on the NT line.
TIvoWinVersion IvoWinVersion()
{
    // Always NT, so SetValues always considers writing the form name.
    return awvWinNT;
}

}  // namespace ivo
