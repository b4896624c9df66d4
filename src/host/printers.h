#pragma once

// The host printer: the printers the spooler (CUPS) offers, one device-mode
// block per printer holding the settings the next job is printed with, the
// driver capability queries, and print jobs whose pages are drawn on a device
// context and sent to the spooler as one PDF document.
//
// Numeric codes (paper, bin, duplex, quality, orientation and colour codes,
// present bits) keep their documented values, because page files and stored
// forms carry them. Lengths of paper are in tenths of a millimetre.

#include "host/types.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// --- Device mode ---

// Present bits of TDevMode::dmFields: which members hold a value.
enum : uint32_t {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_SCALE = 0x10,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000,
    DM_YRESOLUTION = 0x2000,
    DM_TTOPTION = 0x4000,
    DM_COLLATE = 0x8000,
    DM_FORMNAME = 0x10000,
};

enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };

// The paper codes this layer names; every documented code 1–118 is known to
// PaperCodeSize below.
enum : int16_t {
    DMPAPER_LETTER = 1,
    DMPAPER_LETTERSMALL = 2,
    DMPAPER_TABLOID = 3,
    DMPAPER_LEDGER = 4,
    DMPAPER_LEGAL = 5,
    DMPAPER_STATEMENT = 6,
    DMPAPER_EXECUTIVE = 7,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A4SMALL = 10,
    DMPAPER_A5 = 11,
    DMPAPER_B4 = 12,
    DMPAPER_B5 = 13,
    DMPAPER_ENV_DL = 27,
    DMPAPER_A6 = 70,
    DMPAPER_USER = 256,
    // Papers of a printer without a documented code are numbered from here on.
    DMPAPER_FIRST_PRINTER_SPECIFIC = 257,
};

enum : int16_t {
    DMBIN_UPPER = 1,
    DMBIN_ONLYONE = 1,
    DMBIN_LOWER = 2,
    DMBIN_MIDDLE = 3,
    DMBIN_MANUAL = 4,
    DMBIN_ENVELOPE = 5,
    DMBIN_ENVMANUAL = 6,
    DMBIN_AUTO = 7,
    DMBIN_TRACTOR = 8,
    DMBIN_SMALLFMT = 9,
    DMBIN_LARGEFMT = 10,
    DMBIN_LARGECAPACITY = 11,
    DMBIN_CASSETTE = 14,
    DMBIN_FORMSOURCE = 15,
    DMBIN_USER = 256,
    // Bins of a printer without a documented code are numbered from here on.
    DMBIN_FIRST_PRINTER_SPECIFIC = 257,
};

enum : int16_t { DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4 };
enum : int16_t { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : int16_t { DMTT_BITMAP = 1, DMTT_DOWNLOAD = 2, DMTT_SUBDEV = 3, DMTT_DOWNLOAD_OUTLINE = 4 };
enum : int16_t { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };

// The settings a printer prints with. A member counts only when its bit is
// in dmFields. dmPrintQuality is a DMRES_ code or, when positive, the
// horizontal resolution in dots per inch (dmYResolution the vertical one).
// Paper length and width are in tenths of a millimetre, as for portrait.
struct TDevMode {
    QString dmDeviceName;
    uint32_t dmFields = 0;
    int16_t dmOrientation = DMORIENT_PORTRAIT;
    int16_t dmPaperSize = DMPAPER_LETTER;
    int16_t dmPaperLength = 0;
    int16_t dmPaperWidth = 0;
    int16_t dmScale = 100;
    int16_t dmCopies = 1;
    int16_t dmDefaultSource = DMBIN_AUTO;
    int16_t dmPrintQuality = 0;
    int16_t dmColor = DMCOLOR_COLOR;
    int16_t dmDuplex = DMDUP_SIMPLEX;
    int16_t dmYResolution = 0;
    int16_t dmTTOption = DMTT_DOWNLOAD;
    int16_t dmCollate = DMCOLLATE_TRUE;
    QString dmFormName;  // at most 31 characters
    bool operator==(const TDevMode&) const = default;
};

// The documented size of a paper code in tenths of a millimetre, width then
// height as for portrait; (0, 0) for a code without a documented size.
TSize PaperCodeSize(int PaperCode);
// The first documented paper code whose size matches Size (tenths of a
// millimetre, either way round is not accepted) within 1 mm; 0 when none.
int PaperCodeForSize(TSize Size);

// --- Capabilities ---

struct TPrinterPaper {
    QString Name;     // as shown to the user: "A4", "Letter", "Legal", ...
    int Number = 0;   // documented paper code, or 257 upward in the printer's order
    TSize Size;       // width and height for portrait, tenths of a millimetre
    TRect Margins;    // unprintable border on each side for portrait, tenths of a millimetre
    QString Keyword;  // the spooler's name of the medium ("iso_a4_210x297mm")
};

struct TPrinterBin {
    QString Name;     // "Tray 1", "Manual", ...
    int Number = 0;   // documented bin code, or 257 upward in the printer's order
    QString Keyword;  // the spooler's name of the input slot ("tray-1")
};

struct TPrinterResolution {
    int X = 0;  // dots per inch
    int Y = 0;
    bool operator==(const TPrinterResolution&) const = default;
};

// What a printer offers, in its own order.
struct TPrinterCapabilities {
    std::vector<TPrinterPaper> Papers;
    std::vector<TPrinterBin> Bins;
    std::vector<TPrinterResolution> Resolutions;
    int MaxCopies = 0;  // 0 when the printer does not say
    bool Duplex = false;
    bool Color = false;
    QString MakeAndModel;
    QString DeviceUri;

    const TPrinterPaper* PaperByNumber(int Number) const;
    const TPrinterPaper* PaperByKeyword(const QString& Keyword) const;
    const TPrinterBin* BinByNumber(int Number) const;
    const TPrinterBin* BinByKeyword(const QString& Keyword) const;
};

// A page of the current printer in device pixels: resolution, the sheet and
// its printable part, for the device mode's paper and orientation.
struct TPrinterPageCaps {
    int PixelsPerInchX = 0;
    int PixelsPerInchY = 0;
    TSize Physical;         // the whole sheet
    TPoint PhysicalOffset;  // the printable part's top-left corner on the sheet
    TSize Printable;        // the printable part
};

// A job the spooler holds, for inspection (tests, the command line).
struct TSpooledJob {
    int Id = 0;
    QString Printer;
    QString Title;
    QString State;  // "pending", "held", "processing", "completed", ...
    // The job's attributes as text: "copies" → "2", "media" → "iso_a4_210x297mm", ...
    QMap<QString, QString> Attributes;
};

class TDeviceContext;
class TPrintJob;

// The process-wide printer object (Printer()). Everything runs on the thread
// that uses it. Having no printer at all is a normal state: Printers() is
// empty, PrinterIndex() is −1, DevMode() is null, and the operations that
// need a printer raise EInvalidOperation saying so.
class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The spooler's destinations, "Name" or "Name/Instance", read on first use.
    const QStringList& Printers();
    // Reads the destinations again. The current printer stays selected when
    // it is still there; otherwise the default is selected. Device modes and
    // capabilities of printers still present are kept.
    void Refresh();
    bool HasPrinters() { return !Printers().isEmpty(); }

    // The current printer's index; selecting −1 selects the default printer
    // (the spooler's default destination, else the first one). Reading gives
    // the real index, or −1 when there is no printer. Raises
    // EInvalidOperation for an index out of range or while a job runs.
    int PrinterIndex();
    void SetPrinterIndex(int Value);
    int DefaultPrinterIndex();
    // The current printer's name; empty when there is none.
    QString PrinterName();
    // Index of a printer by name (exact, or ignoring case); −1 when absent.
    int IndexOf(const QString& Name);

    // The current printer's capabilities, read from the spooler once per
    // printer. Raises EInvalidOperation (no printer) or Exception naming the
    // printer when the spooler cannot be asked.
    const TPrinterCapabilities& Capabilities();

    // The current printer's device-mode block (owned by this object); null
    // when there is no printer. Its first contents are the printer's
    // defaults; changes stay in force for later jobs until reset.
    TDevMode* DevMode();
    // Device (printer name), driver (make and model), port (device address)
    // and the device-mode block of the current printer; empty and null when
    // there is no printer. As a driver would, it first brings the form name
    // and paper size in line with a paper given by number.
    void GetPrinter(QString& Device, QString& Driver, QString& Port, TDevMode*& DeviceMode);
    // Selects the printer named Device. With a device mode, the block becomes
    // a copy of it; without one, the block goes back to the printer's
    // defaults. Raises EInvalidOperation naming Device when it is not
    // installed.
    void SetPrinter(const QString& Device, const QString& Driver, const QString& Port,
                    const TDevMode* DeviceMode);

    // The page the device mode describes, in pixels of the printer's resolution.
    TPrinterPageCaps PageCaps();
    int PixelsPerInchX() { return PageCaps().PixelsPerInchX; }
    int PixelsPerInchY() { return PageCaps().PixelsPerInchY; }

    // --- Print jobs ---
    // The job's name in the spooler.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    // Starts a job on the current printer with its device mode: copies,
    // collation, duplex, bin, quality, colour and resolution are taken now
    // and hold for the whole job (the spooler takes them per job); paper and
    // orientation are taken at every page. Raises EInvalidOperation when
    // there is no printer or a job runs already.
    void BeginDoc();
    // Ends the page and starts the next with the device mode's paper and
    // orientation as they are now.
    void NewPage();
    // Ends the last page and hands the document to the spooler. Raises
    // Exception naming the printer when the spooler refuses it; then no part
    // of the job stays queued.
    void EndDoc();
    // Drops the job; nothing of it reaches the spooler.
    void Abort();
    bool Printing() const { return FJob != nullptr; }
    bool Aborted() const { return FAborted; }
    int PageNumber() const;
    // The current page's device context, in device pixels with (0, 0) at the
    // paper's corner; null outside a job. Owned by the job.
    TDeviceContext* Handle() const;
    // The spooler's id of the last job EndDoc submitted; 0 before.
    int LastJobId() const { return FLastJobId; }
    // The spooler options of the running (or last) job: "copies", "sides",
    // "media", "media-source", "print-quality", ... with their values.
    const QMap<QString, QString>& JobOptions() const { return FJobOptions; }

    // Every printer described as text, for the command line: name, default
    // mark, maker and model, papers, bins, duplex, copies and resolutions.
    QString Describe();

    // While set, this object behaves as on a machine without a spooler: no
    // printers, and nothing asks the spooler (its client library is not even
    // loaded). Tools whose output must not depend on the printers installed
    // set it. Clearing it reads the destinations again on next use. Raises
    // EInvalidOperation while a job runs.
    bool IgnoresSpooler() const { return FIgnoreSpooler; }
    void SetIgnoreSpooler(bool Value);

private:
    struct TDestination;
    void EnsureLoaded();
    void RequirePrinter(const char* What);
    void RequireIdle(const char* What);
    TDestination& Current();
    // The spooler's queue of the current printer (its name without instance).
    QString QueueName();
    // The paper the device mode names, with its size for portrait.
    TPrinterPaper CurrentPaper();
    QMap<QString, QString> BuildJobOptions(const TDevMode& Dm, const TPrinterPaper& FirstPaper, bool Landscape);
    void LoadDefaults(TDestination& Dest);
    // The spooler's side of a job, kept with the rest of the code that talks
    // to it: sends the PDF document Document as a job with the options and
    // returns the job's id.
    static int SubmitToSpooler(const QString& Queue, const QString& PrinterName, const QString& Title,
                               const QMap<QString, QString>& Options, const QString& Document);
    // The spooler's name of a paper of that size (tenths of a millimetre).
    static QString CustomMediaKeyword(TSize Tenths);

    std::vector<std::unique_ptr<TDestination>> FDestinations;
    QStringList FNames;
    bool FLoaded = false;
    bool FIgnoreSpooler = false;
    int FPrinterIndex = -1;
    QString FTitle;
    // The job lives in its own source file; so does the code that frees it.
    struct TPrintJobDeleter {
        void operator()(TPrintJob* Job) const;
    };
    std::unique_ptr<TPrintJob, TPrintJobDeleter> FJob;
    bool FAborted = false;
    int FLastJobId = 0;
    QMap<QString, QString> FJobOptions;

    friend class TPrintJob;
};

// The process-wide printer object.
TPrinter* Printer();

// Points this process at another spooler ("localhost:8631", or a socket
// path) and reads the destinations again. An empty text goes back to the
// usual spooler.
void SetPrinterServer(const QString& Server);

// The jobs the spooler holds for a printer (all printers when Printer is
// empty), with their attributes; including finished ones when Completed.
std::vector<TSpooledJob> SpooledJobs(const QString& Printer, bool Completed = false);

}  // namespace ivo
#pragma GCC visibility pop
