/*
 * Reaches the CUPS spooler through a client library loaded on first use. The printer list becomes
 * TDestination entries. Each printer's capabilities and defaults come from one IPP
 * Get-Printer-Attributes request, made the first time they are needed and kept across refreshes.
 * From that answer it builds paper, bin and resolution lists numbered with device-mode codes
 * (DMPAPER_, DMBIN_, DMRES_) and a default TDevMode, which the setup dialog and the rest of the
 * program read and change. Page sizes in device pixels are derived from the device mode's paper,
 * margins, orientation and resolution. A job is submitted by creating it, streaming a PDF file
 * into it and cancelling it if anything fails, and queued jobs are read back as attribute maps.
 */
#include "host/printers.h"

#include "host/sharedlibrary.h"
#include "host/sysutils.h"

#include <QFile>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ivo {

namespace {

// --- The CUPS client library ---

// libcups brings some twenty libraries of its own (TLS, Kerberos, DNS-SD,
// ...). Linked, they were loaded and relocated at the start of every
// program, a fifth of the start-up of a command that prints nothing; so the
// library is loaded the first time something asks the spooler.
// IVO_CUPS_LIBRARY and _PACKAGE are its soname and Debian package, from the
// build.

// The functions called here, looked up once.
#define IVO_CUPS_FUNCTIONS(X)                                                                                \
    X(cupsAddOption) X(cupsCancelJob2) X(cupsCreateJob) X(cupsDoRequest) X(cupsFinishDocument)                \
    X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDests2) X(cupsLastError) X(cupsLastErrorString)              \
    X(cupsSetServer) X(cupsStartDocument) X(cupsUser) X(cupsWriteRequestData) X(httpAssembleURI)              \
    X(ippAddString) X(ippAddStrings) X(ippAttributeString) X(ippDelete) X(ippFindAttribute)                   \
    X(ippFirstAttribute) X(ippGetBoolean) X(ippGetCollection) X(ippGetCount) X(ippGetGroupTag)                \
    X(ippGetInteger) X(ippGetName) X(ippGetRange) X(ippGetResolution) X(ippGetString) X(ippGetValueTag)       \
    X(ippNewRequest) X(ippNextAttribute) X(ippPort) X(pwgFormatSizeName) X(pwgMediaForLegacy)                 \
    X(pwgMediaForPPD) X(pwgMediaForPWG)

// One pointer per function in IVO_CUPS_FUNCTIONS, typed by decltype from the CUPS header's own
// declaration, so a call through it is checked like a direct call.
struct TCupsLibrary {
#define IVO_CUPS_MEMBER(Name) decltype(&::Name) Name = nullptr;
    IVO_CUPS_FUNCTIONS(IVO_CUPS_MEMBER)
#undef IVO_CUPS_MEMBER
};

// Resolve fills each member by the function's own name taken from the macro.
TCupsLibrary LoadCups()
{
    const TSharedLibrary library(IVO_CUPS_LIBRARY, "Printing", IVO_CUPS_PACKAGE);
    TCupsLibrary functions;
#define IVO_CUPS_RESOLVE(Name) library.Resolve(functions.Name, #Name);
    IVO_CUPS_FUNCTIONS(IVO_CUPS_RESOLVE)
#undef IVO_CUPS_RESOLVE
    return functions;
}

// The library, loaded on first use; raises Exception naming it when it
// cannot be loaded (and tries again at the next call).
const TCupsLibrary& Cups()
{
    // A function-local static: only the first caller runs LoadCups, and C++ makes that one-time
    // start-up safe across threads.
    static const TCupsLibrary library = LoadCups();
    return library;
}

// --- Talking to the spooler ---

struct TCupsDestination {
    QString Name;
    QString Instance;
    bool IsDefault = false;
    // The destination's own options (name to value), which QueryPrinter lets override the
    // printer's defaults.
    QMap<QString, QString> Options;
};

// A null C string gives a null QString, so a missing value reads as empty.
QString Text(const char* Value) { return Value ? QString::fromUtf8(Value) : QString(); }

QString LastCupsError() { return Text(Cups().cupsLastErrorString()); }

// Copies every destination into QString and QMap values before cupsFreeDests releases the list. A
// count of 0 gives an empty vector.
std::vector<TCupsDestination> CupsDestinations()
{
    cups_dest_t* dests = nullptr;
    const int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<TCupsDestination> result;
    for (int i = 0; i < count; ++i) {
        TCupsDestination d;
        d.Name = Text(dests[i].name);
        d.Instance = Text(dests[i].instance);
        d.IsDefault = dests[i].is_default != 0;
        for (int k = 0; k < dests[i].num_options; ++k)
            d.Options.insert(Text(dests[i].options[k].name), Text(dests[i].options[k].value));
        result.push_back(std::move(d));
    }
    Cups().cupsFreeDests(count, dests);
    return result;
}

// Frees an IPP message when it goes out of scope.
struct TIppHolder {
    ipp_t* Ipp;
    explicit TIppHolder(ipp_t* AIpp) : Ipp(AIpp) {}
    ~TIppHolder() { Cups().ippDelete(Ipp); }
    TIppHolder(const TIppHolder&) = delete;
    TIppHolder& operator=(const TIppHolder&) = delete;
};

QString PrinterUri(const QString& QueueName)
{
    char uri[HTTP_MAX_URI];
    const QByteArray resource = "/printers/" + QueueName.toUtf8();
    Cups().httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", Cups().ippPort(),
                           resource.constData());
    return QString::fromUtf8(uri);
}

// IPP_TAG_ZERO accepts any value type; a missing attribute gives an empty list.
QStringList StringValues(ipp_t* Response, const char* Name)
{
    QStringList values;
    ipp_attribute_t* attr = Cups().ippFindAttribute(Response, Name, IPP_TAG_ZERO);
    for (int i = 0; attr && i < Cups().ippGetCount(attr); ++i)
        values.append(Text(Cups().ippGetString(attr, i, nullptr)));
    return values;
}

QString StringValue(ipp_t* Response, const char* Name)
{
    const QStringList values = StringValues(Response, Name);
    return values.isEmpty() ? QString() : values.first();
}

// Only integer and enum values are read; any other type, or a missing attribute, gives Default.
int IntegerValue(ipp_t* Response, const char* Name, int Default)
{
    ipp_attribute_t* attr = Cups().ippFindAttribute(Response, Name, IPP_TAG_ZERO);
    if (!attr)
        return Default;
    switch (Cups().ippGetValueTag(attr)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM:
        return Cups().ippGetInteger(attr, 0);
    default:
        return Default;
    }
}

// Dots per inch of a resolution value; resolutions per centimetre are converted.
TPrinterResolution ResolutionValue(ipp_attribute_t* Attr, int Index)
{
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x = Cups().ippGetResolution(Attr, Index, &y, &units);
    if (units == IPP_RES_PER_CM) {
        x = int(std::lround(x * 2.54));
        y = int(std::lround(y * 2.54));
    }
    return TPrinterResolution{x, y};
}

// Hundredths of a millimetre (the spooler's unit) to tenths.
int Tenths(int Hundredths) { return (Hundredths + 5) / 10; }

// One entry of the printer's media database: a size with its margins.
struct TMediaEntry {
    TSize Size;     // hundredths of a millimetre
    TRect Margins;  // hundredths of a millimetre
    // A database entry with all four margins zero is the borderless form of its size.
    bool Borderless() const { return Margins == TRect{}; }
};

// A missing member reads as 0, so an entry without margin members counts as borderless.
int MemberInteger(ipp_t* Collection, const char* Name)
{
    ipp_attribute_t* attr = Cups().ippFindAttribute(Collection, Name, IPP_TAG_INTEGER);
    return attr ? Cups().ippGetInteger(attr, 0) : 0;
}

// Without a media-size member the entry keeps an empty size, which SameSize matches only with
// sizes within 1 mm of zero.
TMediaEntry MediaEntry(ipp_t* Collection)
{
    TMediaEntry entry;
    if (ipp_attribute_t* size = Cups().ippFindAttribute(Collection, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* sizeCollection = Cups().ippGetCollection(size, 0);
        entry.Size = TSize{MemberInteger(sizeCollection, "x-dimension"), MemberInteger(sizeCollection, "y-dimension")};
    }
    entry.Margins = TRect{MemberInteger(Collection, "media-left-margin"), MemberInteger(Collection, "media-top-margin"),
                          MemberInteger(Collection, "media-right-margin"),
                          MemberInteger(Collection, "media-bottom-margin")};
    return entry;
}

std::vector<TMediaEntry> MediaDatabase(ipp_t* Response)
{
    std::vector<TMediaEntry> entries;
    ipp_attribute_t* attr = Cups().ippFindAttribute(Response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    for (int i = 0; attr && i < Cups().ippGetCount(attr); ++i)
        entries.push_back(MediaEntry(Cups().ippGetCollection(attr, i)));
    return entries;
}

// Both sides are in hundredths, so 100 is a tolerance of 1 mm on each axis.
bool SameSize(TSize A, TSize B)
{
    // Sizes from points or inches differ from the named sizes by a fraction of a millimetre.
    return std::abs(A.cx - B.cx) <= 100 && std::abs(A.cy - B.cy) <= 100;
}

// The margins of a medium: from the database entry of its size, a
// borderless entry for a borderless medium and a bordered one otherwise.
TRect MediaMargins(const std::vector<TMediaEntry>& Database, const QString& Keyword, TSize Size)
{
    const bool wantBorderless =
        Keyword.contains(QLatin1String("fullbleed")) || Keyword.contains(QLatin1String("borderless"));
    const TMediaEntry* fallback = nullptr;
    for (const TMediaEntry& e : Database) {
        if (!SameSize(e.Size, Size))
            continue;
        if (e.Borderless() == wantBorderless)
            return e.Margins;
        if (!fallback)
            fallback = &e;
    }
    return fallback ? fallback->Margins : TRect{};
}

// A medium's name for people: the usual short name ("A4", "Letter") when the
// medium has one, else the name part of its keyword.
QString MediaName(const QString& Keyword, const pwg_media_t* Media)
{
    if (Media && Media->ppd && !Keyword.startsWith(QLatin1String("custom_")))
        return Text(Media->ppd);
    const int first = int(Keyword.indexOf(QLatin1Char('_')));
    const int last = int(Keyword.lastIndexOf(QLatin1Char('_')));
    if (first >= 0 && last > first)
        return Keyword.mid(first + 1, last - first - 1);
    return Keyword;
}

// The size of a medium named by keyword, legacy or usual short name.
const pwg_media_t* FindMedia(const QString& Name)
{
    const QByteArray utf8 = Name.toUtf8();
    if (const pwg_media_t* m = Cups().pwgMediaForPWG(utf8.constData()))
        return m;
    if (const pwg_media_t* m = Cups().pwgMediaForLegacy(utf8.constData()))
        return m;
    return Cups().pwgMediaForPPD(utf8.constData());
}

// Keywords that pwgMediaForPWG cannot size, or that give a zero size, are skipped.
// Printer-specific numbers are handed out from DMPAPER_FIRST_PRINTER_SPECIFIC in the order the
// spooler lists the media, so they stay stable only while that list does.
std::vector<TPrinterPaper> PapersOf(ipp_t* Response)
{
    const std::vector<TMediaEntry> database = MediaDatabase(Response);
    std::vector<TPrinterPaper> papers;
    int nextNumber = DMPAPER_FIRST_PRINTER_SPECIFIC;
    for (const QString& keyword : StringValues(Response, "media-supported")) {
        const pwg_media_t* media = Cups().pwgMediaForPWG(keyword.toUtf8().constData());
        if (!media || media->width <= 0 || media->length <= 0)
            continue;
        TPrinterPaper paper;
        paper.Keyword = keyword;
        paper.Name = MediaName(keyword, media);
        paper.Size = TSize{Tenths(media->width), Tenths(media->length)};
        // Margins are looked up with the medium's size in hundredths, the database's unit, and
        // converted to tenths afterwards.
        const TRect margins = MediaMargins(database, keyword, TSize{media->width, media->length});
        paper.Margins = TRect{Tenths(margins.Left), Tenths(margins.Top), Tenths(margins.Right), Tenths(margins.Bottom)};
        // A documented code goes to the first paper of its size only, so
        // that numbers stay unique (a borderless twin gets its own number).
        const int code = PaperCodeForSize(paper.Size);
        const bool codeTaken = std::any_of(papers.begin(), papers.end(),
                                           [code](const TPrinterPaper& p) { return p.Number == code; });
        paper.Number = code > 0 && !codeTaken ? code : nextNumber++;
        papers.push_back(std::move(paper));
    }
    return papers;
}

// The documented bin codes of the standard input slots.
int BinCodeOf(const QString& Keyword)
{
    static const QMap<QString, int> codes{
        {QStringLiteral("top"), DMBIN_UPPER},
        {QStringLiteral("bottom"), DMBIN_LOWER},
        {QStringLiteral("middle"), DMBIN_MIDDLE},
        {QStringLiteral("manual"), DMBIN_MANUAL},
        {QStringLiteral("envelope"), DMBIN_ENVELOPE},
        {QStringLiteral("auto"), DMBIN_AUTO},
        {QStringLiteral("continuous"), DMBIN_TRACTOR},
        {QStringLiteral("large-capacity"), DMBIN_LARGECAPACITY},
        {QStringLiteral("disc"), DMBIN_CASSETTE},
    };
    return codes.value(Keyword, 0);
}

// "by-pass-tray" → "By Pass Tray", "tray-1" → "Tray 1".
QString BinName(const QString& Keyword)
{
    QStringList words = Keyword.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (QString& w : words)
        w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// Repeated and empty keywords are dropped. Known slots get their documented code, and the rest are
// numbered from DMBIN_FIRST_PRINTER_SPECIFIC in list order.
std::vector<TPrinterBin> BinsOf(ipp_t* Response)
{
    std::vector<TPrinterBin> bins;
    int nextNumber = DMBIN_FIRST_PRINTER_SPECIFIC;
    for (const QString& keyword : StringValues(Response, "media-source-supported")) {
        const bool seen = std::any_of(bins.begin(), bins.end(),
                                      [&keyword](const TPrinterBin& b) { return b.Keyword == keyword; });
        if (seen || keyword.isEmpty())
            continue;
        const int code = BinCodeOf(keyword);
        bins.push_back(TPrinterBin{BinName(keyword), code > 0 ? code : nextNumber++, keyword});
    }
    return bins;
}

std::vector<TPrinterResolution> ResolutionsOf(ipp_t* Response)
{
    std::vector<TPrinterResolution> resolutions;
    ipp_attribute_t* attr = Cups().ippFindAttribute(Response, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    for (int i = 0; attr && i < Cups().ippGetCount(attr); ++i)
        resolutions.push_back(ResolutionValue(attr, i));
    return resolutions;
}

// A range such as 1-9999 gives its upper bound 9999; a single integer is taken as is. Anything
// else gives 0, which the dialog reads as no limit.
int MaxCopiesOf(ipp_t* Response)
{
    ipp_attribute_t* attr = Cups().ippFindAttribute(Response, "copies-supported", IPP_TAG_ZERO);
    if (!attr)
        return 0;
    if (Cups().ippGetValueTag(attr) == IPP_TAG_RANGE) {
        int upper = 0;
        Cups().ippGetRange(attr, 0, &upper);
        return upper;
    }
    return Cups().ippGetValueTag(attr) == IPP_TAG_INTEGER ? Cups().ippGetInteger(attr, 0) : 0;
}

// What a printer offers and how it prints when nothing is chosen.
struct TPrinterQuery {
    TPrinterCapabilities Capabilities;
    // All zero when the printer names no resolution; DeviceResolution then falls back on 300 dpi.
    TPrinterResolution DefaultResolution;
    QString DefaultMedia;
    QString DefaultSource;
    QString DefaultSides;
    QString DefaultColorMode;
    QString DefaultCollation;
    int DefaultCopies = 1;
    int DefaultOrientation = 3;   // IPP: 3 portrait, 4 landscape
    int DefaultQuality = 4;       // IPP: 3 draft, 4 normal, 5 high
};

// The request asks for exactly these attributes, so any attribute QueryPrinter reads must also be
// listed here or it comes back missing.
const char* const KPrinterAttributes[] = {
    "media-supported",           "media-col-database",          "media-default",
    "media-source-supported",    "media-source-default",        "sides-supported",
    "sides-default",             "copies-supported",            "copies-default",
    "printer-resolution-supported", "printer-resolution-default", "print-quality-default",
    "print-color-mode-supported", "print-color-mode-default",   "color-supported",
    "orientation-requested-default", "multiple-document-handling-default", "printer-make-and-model",
    "device-uri",                "printer-uri-supported",
};

// cupsDoRequest takes the request and frees it, and TIppHolder frees the response on every path,
// the throw included. Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are outside IPP's successful
// range and count as failure.
TPrinterQuery QueryPrinter(const QString& QueueName, const QString& DisplayName,
                           const QMap<QString, QString>& Options)
{
    ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(QueueName).toUtf8().constData());
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(KPrinterAttributes)), nullptr, KPrinterAttributes);
    TIppHolder response(Cups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response.Ipp || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw Exception(QStringLiteral("Printer \"%1\": the spooler did not describe it (%2)")
                            .arg(DisplayName, LastCupsError()));
    ipp_t* r = response.Ipp;
    TPrinterQuery q;
    TPrinterCapabilities& caps = q.Capabilities;
    caps.Papers = PapersOf(r);
    caps.Bins = BinsOf(r);
    caps.Resolutions = ResolutionsOf(r);
    caps.MaxCopies = MaxCopiesOf(r);
    const QStringList sides = StringValues(r, "sides-supported");
    // Any "two-sided-..." value in sides-supported counts as duplex.
    caps.Duplex = std::any_of(sides.begin(), sides.end(),
                              [](const QString& s) { return s.startsWith(QLatin1String("two-sided")); });
    // The boolean color-supported decides when the printer sends it; otherwise a "color"
    // print-color-mode is taken as proof of colour.
    ipp_attribute_t* colorSupported = Cups().ippFindAttribute(r, "color-supported", IPP_TAG_BOOLEAN);
    caps.Color = colorSupported ? Cups().ippGetBoolean(colorSupported, 0) != 0
                                : StringValues(r, "print-color-mode-supported").contains(QLatin1String("color"));
    caps.MakeAndModel = StringValue(r, "printer-make-and-model");
    caps.DeviceUri = StringValue(r, "device-uri");
    // Printers without a device URI are named by their own IPP URI.
    if (caps.DeviceUri.isEmpty())
        caps.DeviceUri = StringValue(r, "printer-uri-supported");

    // The printer's own default resolution comes first, then its first supported one; with
    // neither, the default stays zero.
    if (ipp_attribute_t* res = Cups().ippFindAttribute(r, "printer-resolution-default", IPP_TAG_RESOLUTION))
        q.DefaultResolution = ResolutionValue(res, 0);
    else if (!caps.Resolutions.empty())
        q.DefaultResolution = caps.Resolutions.front();
    q.DefaultMedia = StringValue(r, "media-default");
    q.DefaultSource = StringValue(r, "media-source-default");
    q.DefaultSides = StringValue(r, "sides-default");
    q.DefaultColorMode = StringValue(r, "print-color-mode-default");
    q.DefaultCollation = StringValue(r, "multiple-document-handling-default");
    q.DefaultCopies = IntegerValue(r, "copies-default", 1);
    q.DefaultOrientation = IntegerValue(r, "orientation-requested-default", 3);
    q.DefaultQuality = IntegerValue(r, "print-quality-default", 4);

    // The destination's own options (an instance's, the user's) come first.
    auto option = [&Options](const char* Name, const QString& Fallback) {
        return Options.value(QLatin1String(Name), Fallback);
    };
    q.DefaultMedia = option("media", q.DefaultMedia);
    q.DefaultSource = option("media-source", q.DefaultSource);
    q.DefaultSides = option("sides", q.DefaultSides);
    q.DefaultColorMode = option("print-color-mode", q.DefaultColorMode);
    q.DefaultCollation = option("multiple-document-handling", q.DefaultCollation);
    // A "collate" option of "false" means uncollated copies, whatever multiple-document-handling
    // says.
    if (Options.value(QStringLiteral("collate")) == QLatin1String("false"))
        q.DefaultCollation = QStringLiteral("separate-documents-uncollated-copies");
    // A non-numeric copies option gives 0, which DefaultDevMode clamps up to 1.
    q.DefaultCopies = option("copies", QString::number(q.DefaultCopies)).toInt();
    q.DefaultOrientation = option("orientation-requested", QString::number(q.DefaultOrientation)).toInt();
    // Any "landscape" option, whatever its value, forces IPP orientation 4.
    if (Options.contains(QStringLiteral("landscape")))
        q.DefaultOrientation = 4;
    return q;
}

// The paper a media name (keyword, legacy or short name) stands for.
const TPrinterPaper* PaperForMedia(const TPrinterCapabilities& Caps, const QString& Media)
{
    if (const TPrinterPaper* p = Caps.PaperByKeyword(Media))
        return p;
    const pwg_media_t* m = FindMedia(Media);
    if (!m)
        return nullptr;
    const TSize size{Tenths(m->width), Tenths(m->length)};
    for (const TPrinterPaper& p : Caps.Papers)
        if (std::abs(p.Size.cx - size.cx) <= 10 && std::abs(p.Size.cy - size.cy) <= 10)
            return &p;
    return nullptr;
}

// IPP quality 3 is draft and 5 high; 4 and any other value map to medium.
int16_t QualityCode(int IppQuality)
{
    switch (IppQuality) {
    case 3: return DMRES_DRAFT;
    case 5: return DMRES_HIGH;
    default: return DMRES_MEDIUM;
    }
}

int16_t DuplexCode(const QString& Sides)
{
    if (Sides == QLatin1String("two-sided-long-edge"))
        return DMDUP_VERTICAL;
    if (Sides == QLatin1String("two-sided-short-edge"))
        return DMDUP_HORIZONTAL;
    return DMDUP_SIMPLEX;
}

// IPP orientations 4 and 5 (landscape and reverse landscape) both become landscape. Paper and bin
// fall back on the printer's first entry when the defaults name none it has. A known default
// resolution is stored as dpi with the Y flag, and otherwise a DMRES quality code is used. Colour
// needs both the capability and a mode other than "monochrome".
TDevMode DefaultDevMode(const TPrinterQuery& Q, const QString& DisplayName)
{
    const TPrinterCapabilities& caps = Q.Capabilities;
    TDevMode dm;
    dm.dmDeviceName = DisplayName;
    dm.dmFields = DM_ORIENTATION | DM_SCALE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                  DM_TTOPTION | DM_COLLATE;
    dm.dmOrientation = Q.DefaultOrientation == 4 || Q.DefaultOrientation == 5 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;

    const TPrinterPaper* paper = PaperForMedia(caps, Q.DefaultMedia);
    if (!paper && !caps.Papers.empty())
        paper = &caps.Papers.front();
    if (paper) {
        dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
        dm.dmPaperSize = int16_t(paper->Number);
        dm.dmPaperWidth = int16_t(paper->Size.cx);
        dm.dmPaperLength = int16_t(paper->Size.cy);
        dm.dmFormName = paper->Name.left(31);
    }

    // Spoolers seldom name a default input slot; automatic selection is the usual one.
    const TPrinterBin* bin = caps.BinByKeyword(Q.DefaultSource.isEmpty() ? QStringLiteral("auto") : Q.DefaultSource);
    if (!bin && !caps.Bins.empty())
        bin = &caps.Bins.front();
    if (bin) {
        dm.dmFields |= DM_DEFAULTSOURCE;
        dm.dmDefaultSource = int16_t(bin->Number);
    }

    dm.dmCopies = int16_t(std::clamp(Q.DefaultCopies, 1, 9999));
    if (Q.DefaultResolution.X > 0) {
        dm.dmFields |= DM_YRESOLUTION;
        dm.dmPrintQuality = int16_t(Q.DefaultResolution.X);
        dm.dmYResolution = int16_t(Q.DefaultResolution.Y);
    } else {
        dm.dmPrintQuality = QualityCode(Q.DefaultQuality);
    }
    dm.dmColor = caps.Color && Q.DefaultColorMode != QLatin1String("monochrome") ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    dm.dmDuplex = caps.Duplex ? DuplexCode(Q.DefaultSides) : int16_t(DMDUP_SIMPLEX);
    dm.dmCollate = Q.DefaultCollation == QLatin1String("separate-documents-uncollated-copies") ? DMCOLLATE_FALSE
                                                                                              : DMCOLLATE_TRUE;
    return dm;
}

// The paper the device mode names, with its size for portrait; a size the
// device mode gives itself for the user-defined paper.
TPrinterPaper PaperOf(const TPrinterCapabilities& Caps, const TDevMode& Dm)
{
    // Without its present bit the paper number still names the paper the
    // printer has: settings that leave the paper out leave it as it was.
    const bool custom = Dm.dmPaperSize == DMPAPER_USER;
    if (!custom)
        if (const TPrinterPaper* p = Caps.PaperByNumber(Dm.dmPaperSize))
            return *p;
    TPrinterPaper paper;
    paper.Number = custom ? int(DMPAPER_USER) : int(Dm.dmPaperSize);
    paper.Size = PaperCodeSize(paper.Number);
    if ((Dm.dmFields & DM_PAPERWIDTH) && (Dm.dmFields & DM_PAPERLENGTH) && Dm.dmPaperWidth > 0 && Dm.dmPaperLength > 0)
        paper.Size = TSize{Dm.dmPaperWidth, Dm.dmPaperLength};
    if (paper.Size.cx <= 0 || paper.Size.cy <= 0)
        paper.Size = PaperCodeSize(DMPAPER_LETTER);
    return paper;
}

// What a driver does with a device mode it is handed: a paper given by
// number brings its own form name and size.
void ValidateDevMode(const TPrinterCapabilities& Caps, TDevMode& Dm)
{
    if (!(Dm.dmFields & DM_PAPERSIZE) || Dm.dmPaperSize == DMPAPER_USER)
        return;
    const TPrinterPaper* paper = Caps.PaperByNumber(Dm.dmPaperSize);
    if (!paper)
        return;
    Dm.dmFormName = paper->Name.left(31);
    Dm.dmPaperWidth = int16_t(paper->Size.cx);
    Dm.dmPaperLength = int16_t(paper->Size.cy);
    Dm.dmFields |= DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
}

// Positive dmPrintQuality is dots per inch. For 600 without the Y flag the result is 600x600. A
// negative DMRES code keeps the printer's default, and a printer without one gets 300x300.
TPrinterResolution DeviceResolution(const TPrinterQuery& Q, const TDevMode& Dm)
{
    TPrinterResolution res = Q.DefaultResolution;
    if ((Dm.dmFields & DM_PRINTQUALITY) && Dm.dmPrintQuality > 0) {
        res.X = Dm.dmPrintQuality;
        res.Y = (Dm.dmFields & DM_YRESOLUTION) && Dm.dmYResolution > 0 ? Dm.dmYResolution : res.X;
    }
    if (res.X <= 0)
        res = TPrinterResolution{300, 300};
    if (res.Y <= 0)
        res.Y = res.X;
    return res;
}

// Tenths of a millimetre to pixels through 25.4 mm per inch: 2100 tenths (210 mm) at 300 dpi is
// 2100 * 300 / 254, about 2480 pixels.
int TenthsToPixels(int Tenths, int PixelsPerInch) { return MulDiv(Tenths, PixelsPerInch, 254); }

// Printable is the physical size less the left and top offsets and the right and bottom margins,
// all converted at the axis's own resolution.
TPrinterPageCaps PageCapsFor(const TPrinterQuery& Q, const TDevMode& Dm)
{
    const TPrinterPaper paper = PaperOf(Q.Capabilities, Dm);
    const TPrinterResolution res = DeviceResolution(Q, Dm);
    TSize size = paper.Size;
    TRect m = paper.Margins;
    if ((Dm.dmFields & DM_ORIENTATION) && Dm.dmOrientation == DMORIENT_LANDSCAPE) {
        // The sheet turned a quarter to the left: its top edge is now on the left.
        size = TSize{size.cy, size.cx};
        // The margins rotate with the sheet: left 30, top 50, right 30, bottom 120 become left 50,
        // top 30, right 120, bottom 30.
        m = TRect{m.Top, m.Right, m.Bottom, m.Left};
    }
    TPrinterPageCaps caps;
    caps.PixelsPerInchX = res.X;
    caps.PixelsPerInchY = res.Y;
    caps.Physical = TSize{TenthsToPixels(size.cx, res.X), TenthsToPixels(size.cy, res.Y)};
    caps.PhysicalOffset = TPoint{TenthsToPixels(m.Left, res.X), TenthsToPixels(m.Top, res.Y)};
    caps.Printable = TSize{caps.Physical.cx - caps.PhysicalOffset.X - TenthsToPixels(m.Right, res.X),
                           caps.Physical.cy - caps.PhysicalOffset.Y - TenthsToPixels(m.Bottom, res.Y)};
    return caps;
}

// Tenths to millimetres with one decimal: 2159 gives "215.9".
QString Millimetres(int Tenths) { return QString::number(Tenths / 10.0, 'f', 1); }

QString DescribeCapabilities(const QString& Name, bool IsDefault, const TPrinterCapabilities& Caps)
{
    QString text = Name + (IsDefault ? QStringLiteral(" (default)") : QString()) + QLatin1Char('\n');
    if (!Caps.MakeAndModel.isEmpty())
        text += QStringLiteral("  Model: %1\n").arg(Caps.MakeAndModel);
    text += QStringLiteral("  Papers:\n");
    // A field width of 4 right-aligns the number and -24 left-aligns and pads the name, so the
    // columns line up for short names.
    for (const TPrinterPaper& p : Caps.Papers)
        text += QStringLiteral("    %1  %2  %3 x %4 mm\n")
                    .arg(p.Number, 4)
                    .arg(p.Name, -24)
                    .arg(Millimetres(p.Size.cx), Millimetres(p.Size.cy));
    text += QStringLiteral("  Bins:%1\n").arg(Caps.Bins.empty() ? QStringLiteral(" none") : QString());
    for (const TPrinterBin& b : Caps.Bins)
        text += QStringLiteral("    %1  %2\n").arg(b.Number, 4).arg(b.Name);
    text += QStringLiteral("  Duplex: %1\n").arg(Caps.Duplex ? QStringLiteral("yes") : QStringLiteral("no"));
    text += QStringLiteral("  Copies: up to %1\n").arg(Caps.MaxCopies);
    QStringList resolutions;
    for (const TPrinterResolution& r : Caps.Resolutions)
        resolutions.append(r.X == r.Y ? QStringLiteral("%1 dpi").arg(r.X) : QStringLiteral("%1x%2 dpi").arg(r.X).arg(r.Y));
    text += QStringLiteral("  Resolutions: %1\n")
                .arg(resolutions.isEmpty() ? QStringLiteral("none") : resolutions.join(QStringLiteral(", ")));
    return text;
}

QString JobStateName(int State)
{
    switch (State) {
    case IPP_JSTATE_PENDING: return QStringLiteral("pending");
    case IPP_JSTATE_HELD: return QStringLiteral("held");
    case IPP_JSTATE_PROCESSING: return QStringLiteral("processing");
    case IPP_JSTATE_STOPPED: return QStringLiteral("stopped");
    case IPP_JSTATE_CANCELED: return QStringLiteral("canceled");
    case IPP_JSTATE_ABORTED: return QStringLiteral("aborted");
    case IPP_JSTATE_COMPLETED: return QStringLiteral("completed");
    default: return QString::number(State);
    }
}

// The first call measures the text without its terminator; the buffer adds one byte for it.
QString AttributeText(ipp_attribute_t* Attr)
{
    const int length = Cups().ippAttributeString(Attr, nullptr, 0);
    QByteArray buffer(length + 1, '\0');
    Cups().ippAttributeString(Attr, buffer.data(), size_t(buffer.size()));
    return QString::fromUtf8(buffer.constData());
}

// Reads consecutive job-group attributes through the message's own cursor, which SpooledJobs
// starts with ippFirstAttribute. On return Attr is at the first attribute after the job, or null,
// so the caller continues from there. Nameless attributes are skipped. The printer is the last
// path segment of job-printer-uri, so ".../printers/office" gives "office".
TSpooledJob SpooledJobFrom(ipp_t* Response, ipp_attribute_t*& Attr)
{
    TSpooledJob job;
    for (; Attr && Cups().ippGetGroupTag(Attr) == IPP_TAG_JOB; Attr = Cups().ippNextAttribute(Response)) {
        const QString name = Text(Cups().ippGetName(Attr));
        if (name.isEmpty())
            continue;
        const QString value = AttributeText(Attr);
        job.Attributes.insert(name, value);
        if (name == QLatin1String("job-id"))
            job.Id = Cups().ippGetInteger(Attr, 0);
        else if (name == QLatin1String("job-name"))
            job.Title = value;
        else if (name == QLatin1String("job-state"))
            job.State = JobStateName(Cups().ippGetInteger(Attr, 0));
        else if (name == QLatin1String("job-printer-uri"))
            job.Printer = value.section(QLatin1Char('/'), -1);
    }
    return job;
}

// An empty name passes null, which sends CUPS back to its default server.
void SetCupsServerName(const QString& Server)
{
    Cups().cupsSetServer(Server.isEmpty() ? nullptr : Server.toUtf8().constData());
}

// The spooler option list of a job, freed when it goes out of scope.
struct TCupsOptions {
    // cupsAddOption grows the array and returns the new count, so Count and Options are always
    // updated together and handed to cupsFreeOptions as a pair.
    cups_option_t* Options = nullptr;
    int Count = 0;
    explicit TCupsOptions(const QMap<QString, QString>& Values)
    {
        for (auto it = Values.cbegin(); it != Values.cend(); ++it)
            Count = Cups().cupsAddOption(it.key().toUtf8().constData(), it.value().toUtf8().constData(), Count,
                                         &Options);
    }
    ~TCupsOptions() { Cups().cupsFreeOptions(Count, Options); }
    TCupsOptions(const TCupsOptions&) = delete;
    TCupsOptions& operator=(const TCupsOptions&) = delete;
};

// The file is sent in 64 KiB pieces. A failed piece still finishes the document request before
// throwing, and the caller then cancels the job.
void SendDocument(const QByteArray& Queue, int Id, const QByteArray& Title, QFile& Pdf)
{
    const QString printer = QString::fromUtf8(Queue);
    // The final 1 marks this as the job's last document, so the spooler can start printing once it
    // is finished.
    if (Cups().cupsStartDocument(CUPS_HTTP_DEFAULT, Queue.constData(), Id, Title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        throw Exception(
            QStringLiteral("Printer \"%1\" refused the print job's document: %2").arg(printer, LastCupsError()));
    while (!Pdf.atEnd()) {
        const QByteArray chunk = Pdf.read(64 * 1024);
        if (Cups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(chunk.size())) !=
            HTTP_STATUS_CONTINUE) {
            Cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, Queue.constData());
            throw Exception(
                QStringLiteral("Printer \"%1\": sending the print job failed: %2").arg(printer, LastCupsError()));
        }
    }
    if (Cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, Queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw Exception(
            QStringLiteral("Printer \"%1\" did not accept the print job: %2").arg(printer, LastCupsError()));
}

}  // namespace

// The file is opened before the job is created, so an unreadable document never leaves a job
// behind. The options travel with the job's creation, and the spooler's job id is returned.
int TPrinter::SubmitToSpooler(const QString& Queue, const QString& PrinterName, const QString& Title,
                              const QMap<QString, QString>& Options, const QString& Document)
{
    QFile pdf(Document);
    if (!pdf.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot read the print job's document \"%1\"").arg(pdf.fileName()));
    const TCupsOptions options(Options);
    const QByteArray queue = Queue.toUtf8();
    const QByteArray title = Title.toUtf8();
    const int id =
        Cups().cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), options.Count, options.Options);
    // The spooler gives 0 instead of a job id when it refuses.
    if (id <= 0)
        throw Exception(QStringLiteral("Printer \"%1\" refused the print job: %2").arg(PrinterName, LastCupsError()));
    try {
        SendDocument(queue, id, title, pdf);
    } catch (...) {
        // Drop what was created, so that no partial job stays queued.
        Cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 1);
        throw;
    }
    return id;
}

// Tenths become the hundredths pwgFormatSizeName takes, giving a "custom" keyword for that size.
QString TPrinter::CustomMediaKeyword(TSize Tenths)
{
    char name[IPP_MAX_NAME];
    Cups().pwgFormatSizeName(name, sizeof(name), "custom", nullptr, Tenths.cx * 10, Tenths.cy * 10, nullptr);
    return QString::fromUtf8(name);
}

// Printer may be "queue/instance"; only the queue part names the URI. An empty name asks at the
// server's root for every printer. Completed selects "all" jobs instead of "not-completed".
std::vector<TSpooledJob> SpooledJobs(const QString& Printer, bool Completed)
{
    ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_JOBS);
    const QString uri = Printer.isEmpty() ? QStringLiteral("ipp://localhost/") : PrinterUri(Printer.section(QLatin1Char('/'), 0, 0));
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.toUtf8().constData());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 Completed ? "all" : "not-completed");
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    TIppHolder response(Cups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response.Ipp || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw Exception(QStringLiteral("The spooler did not list the jobs of \"%1\" (%2)")
                            .arg(Printer.isEmpty() ? QStringLiteral("all printers") : Printer, LastCupsError()));
    std::vector<TSpooledJob> jobs;
    ipp_attribute_t* attr = Cups().ippFirstAttribute(response.Ipp);
    // Attributes outside a job group are stepped over here; each job group is consumed whole by
    // SpooledJobFrom, which also moves attr on.
    while (attr) {
        if (Cups().ippGetGroupTag(attr) != IPP_TAG_JOB) {
            attr = Cups().ippNextAttribute(response.Ipp);
            continue;
        }
        jobs.push_back(SpooledJobFrom(response.Ipp, attr));
    }
    return jobs;
}

// --- Capabilities lookups ---

const TPrinterPaper* TPrinterCapabilities::PaperByNumber(int Number) const
{
    // Linear search; PapersOf keeps numbers unique, so the first match is the only one.
    for (const TPrinterPaper& p : Papers)
        if (p.Number == Number)
            return &p;
    return nullptr;
}

const TPrinterPaper* TPrinterCapabilities::PaperByKeyword(const QString& Keyword) const
{
    for (const TPrinterPaper& p : Papers)
        if (p.Keyword == Keyword)
            return &p;
    return nullptr;
}

const TPrinterBin* TPrinterCapabilities::BinByNumber(int Number) const
{
    for (const TPrinterBin& b : Bins)
        if (b.Number == Number)
            return &b;
    return nullptr;
}

const TPrinterBin* TPrinterCapabilities::BinByKeyword(const QString& Keyword) const
{
    for (const TPrinterBin& b : Bins)
        if (b.Keyword == Keyword)
            return &b;
    return nullptr;
}

// --- The printer object ---

struct TPrinter::TDestination {
    QString Name;
    QString Instance;
    bool IsDefault = false;
    QMap<QString, QString> Options;
    // Both are made on first use, by Current and DevMode, and Refresh hands them over when the
    // printer is still listed.
    std::unique_ptr<TPrinterQuery> Query;
    std::unique_ptr<TDevMode> DevMode;

    // "queue/instance", or the queue alone for the plain destination.
    QString DisplayName() const { return Instance.isEmpty() ? Name : Name + QLatin1Char('/') + Instance; }
};


TPrinter::TPrinter() = default;
TPrinter::~TPrinter() = default;

const QStringList& TPrinter::Printers()
{
    EnsureLoaded();
    return FNames;
}

void TPrinter::EnsureLoaded()
{
    if (!FLoaded)
        Refresh();
}

// The selected printer is remembered by display name and found again in the new list. If it is
// gone, the spooler's default is selected, or -1 when there are no printers.
void TPrinter::Refresh()
{
    RequireIdle("read the printer list again");
    const QString current = FLoaded && FPrinterIndex >= 0 ? FNames.at(FPrinterIndex) : QString();
    // The old entries are kept until the loop, so a printer still present can take over its query
    // and device mode.
    std::vector<std::unique_ptr<TDestination>> old = std::move(FDestinations);
    FDestinations.clear();
    FNames.clear();
    const std::vector<TCupsDestination> destinations = FIgnoreSpooler ? std::vector<TCupsDestination>{}
                                                                      : CupsDestinations();
    for (const TCupsDestination& d : destinations) {
        auto dest = std::make_unique<TDestination>();
        dest->Name = d.Name;
        dest->Instance = d.Instance;
        dest->IsDefault = d.IsDefault;
        dest->Options = d.Options;
        // A printer still present keeps what was learnt and set for it.
        for (auto& o : old)
            if (o && o->DisplayName() == dest->DisplayName()) {
                dest->Query = std::move(o->Query);
                dest->DevMode = std::move(o->DevMode);
            }
        FNames.append(dest->DisplayName());
        FDestinations.push_back(std::move(dest));
    }
    // Set before DefaultPrinterIndex runs, because that calls EnsureLoaded, which would otherwise
    // start Refresh again.
    FLoaded = true;
    FPrinterIndex = current.isEmpty() ? -1 : int(FNames.indexOf(current));
    if (FPrinterIndex < 0)
        FPrinterIndex = DefaultPrinterIndex();
}

int TPrinter::DefaultPrinterIndex()
{
    EnsureLoaded();
    for (size_t i = 0; i < FDestinations.size(); ++i)
        if (FDestinations[i]->IsDefault)
            return int(i);
    // A spooler without a default destination: the first printer serves.
    return FDestinations.empty() ? -1 : 0;
}

int TPrinter::PrinterIndex()
{
    EnsureLoaded();
    return FPrinterIndex;
}

// -1 selects the default printer; any other value outside the list throws.
void TPrinter::SetPrinterIndex(int Value)
{
    EnsureLoaded();
    RequireIdle("change the printer");
    if (Value == -1) {
        FPrinterIndex = DefaultPrinterIndex();
        return;
    }
    if (Value < 0 || Value >= int(FDestinations.size()))
        throw EInvalidOperation(QStringLiteral("Printer index %1 is out of range (%2 printers installed)")
                                    .arg(Value)
                                    .arg(FDestinations.size()));
    FPrinterIndex = Value;
}

QString TPrinter::PrinterName()
{
    EnsureLoaded();
    return FPrinterIndex >= 0 ? FNames.at(FPrinterIndex) : QString();
}

// An exact match wins; otherwise the first name equal regardless of case.
int TPrinter::IndexOf(const QString& Name)
{
    EnsureLoaded();
    int i = int(FNames.indexOf(Name));
    if (i >= 0)
        return i;
    for (int k = 0; k < FNames.size(); ++k)
        if (FNames.at(k).compare(Name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

void TPrinter::RequirePrinter(const char* What)
{
    EnsureLoaded();
    if (FPrinterIndex < 0)
        throw EInvalidOperation(QStringLiteral("Cannot %1: no printer is installed").arg(QLatin1String(What)));
}

void TPrinter::RequireIdle(const char* What)
{
    if (FJob)
        throw EInvalidOperation(
            QStringLiteral("Cannot %1 while a print job is running").arg(QLatin1String(What)));
}

// Requires a selected printer, as at() throws otherwise. The query is made on first use; if
// QueryPrinter throws, Query stays null and the next call asks again.
TPrinter::TDestination& TPrinter::Current()
{
    TDestination& dest = *FDestinations.at(size_t(FPrinterIndex));
    if (!dest.Query)
        dest.Query = std::make_unique<TPrinterQuery>(QueryPrinter(dest.Name, dest.DisplayName(), dest.Options));
    return dest;
}

QString TPrinter::QueueName()
{
    RequirePrinter("name the printer's queue");
    return Current().Name;
}

TPrinterPaper TPrinter::CurrentPaper()
{
    RequirePrinter("read the printer's paper");
    return PaperOf(Current().Query->Capabilities, *DevMode());
}

const TPrinterCapabilities& TPrinter::Capabilities()
{
    RequirePrinter("read the printer's capabilities");
    return Current().Query->Capabilities;
}

void TPrinter::LoadDefaults(TDestination& Dest)
{
    Dest.DevMode = std::make_unique<TDevMode>(DefaultDevMode(*Dest.Query, Dest.DisplayName()));
}

// Null only when no printer is selected; otherwise the destination's default device mode is built
// on first use and kept.
TDevMode* TPrinter::DevMode()
{
    EnsureLoaded();
    if (FPrinterIndex < 0)
        return nullptr;
    TDestination& dest = Current();
    if (!dest.DevMode)
        LoadDefaults(dest);
    return dest.DevMode.get();
}

// Validates the device mode in place, so its form name and size follow its paper number. Device is
// the display name, Driver the make and model, and Port the device URI.
void TPrinter::GetPrinter(QString& Device, QString& Driver, QString& Port, TDevMode*& DeviceMode)
{
    DeviceMode = DevMode();
    if (!DeviceMode) {
        Device.clear();
        Driver.clear();
        Port.clear();
        return;
    }
    const TPrinterCapabilities& caps = Current().Query->Capabilities;
    ValidateDevMode(caps, *DeviceMode);
    Device = PrinterName();
    Driver = caps.MakeAndModel;
    Port = caps.DeviceUri;
}

// Device is matched as IndexOf matches it. A given device mode is copied unless it is the
// destination's own block already; a null one resets the destination to its defaults.
void TPrinter::SetPrinter(const QString& Device, const QString& Driver, const QString& Port,
                          const TDevMode* DeviceMode)
{
    EnsureLoaded();
    const int index = IndexOf(Device);
    if (index < 0)
        throw EInvalidOperation(QStringLiteral("Printer \"%1\" is not installed").arg(Device));
    if (index != FPrinterIndex)
        SetPrinterIndex(index);
    TDestination& dest = Current();
    if (DeviceMode) {
        if (DeviceMode != dest.DevMode.get())
            dest.DevMode = std::make_unique<TDevMode>(*DeviceMode);
    } else {
        LoadDefaults(dest);
    }
}

// All zeros when no printer is installed.
TPrinterPageCaps TPrinter::PageCaps()
{
    const TDevMode* dm = DevMode();
    if (!dm)
        return TPrinterPageCaps{};
    return PageCapsFor(*Current().Query, *dm);
}

// Asks each printer not yet queried. A failing printer adds its error line and the rest are still
// described; its Query stays null, so a later call tries again.
QString TPrinter::Describe()
{
    EnsureLoaded();
    if (FDestinations.empty())
        return QStringLiteral("No printers are installed.\n");
    QString text;
    const int defaultIndex = DefaultPrinterIndex();
    for (size_t i = 0; i < FDestinations.size(); ++i) {
        TDestination& dest = *FDestinations[i];
        if (!dest.Query) {
            try {
                dest.Query = std::make_unique<TPrinterQuery>(
                    QueryPrinter(dest.Name, dest.DisplayName(), dest.Options));
            } catch (const Exception& e) {
                text += dest.DisplayName() + QStringLiteral(": ") + e.Message() + QLatin1Char('\n');
                continue;
            }
        }
        text += DescribeCapabilities(dest.DisplayName(), int(i) == defaultIndex, dest.Query->Capabilities);
    }
    return text;
}

// Only marks the list unloaded, so the next access re-reads it, which gives an empty list while
// the spooler is ignored.
void TPrinter::SetIgnoreSpooler(bool Value)
{
    if (Value == FIgnoreSpooler)
        return;
    RequireIdle(Value ? "ignore the spooler" : "turn to the spooler again");
    FIgnoreSpooler = Value;
    FLoaded = false;
}

// One printer object for the whole program, made on first call.
TPrinter* Printer()
{
    static TPrinter printer;
    return &printer;
}

// Refresh re-reads the destinations from the new server, keeping the selected printer if a
// destination of that name is there.
void SetPrinterServer(const QString& Server)
{
    SetCupsServerName(Server);
    Printer()->Refresh();
}

}  // namespace ivo
