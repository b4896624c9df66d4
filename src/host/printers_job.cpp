// Print jobs: the pages are drawn on a PDF device, each with the paper and
// orientation the device mode holds when it starts, and the finished document
// goes to the spooler as one job. Nothing reaches the spooler before EndDoc,
// so an aborted or failed job leaves nothing queued.

#include "host/devicecontext.h"
#include "host/printers.h"
#include "host/sysutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace ivo {

namespace {

// The spooler's option values for a device mode.

QString SidesOption(int Duplex)
{
    switch (Duplex) {
    case DMDUP_VERTICAL: return QStringLiteral("two-sided-long-edge");
    case DMDUP_HORIZONTAL: return QStringLiteral("two-sided-short-edge");
    default: return QStringLiteral("one-sided");
    }
}

QString QualityOption(int Quality)
{
    switch (Quality) {
    case DMRES_HIGH: return QStringLiteral("5");
    case DMRES_MEDIUM: return QStringLiteral("4");
    default: return QStringLiteral("3");  // low and draft
    }
}

}  // namespace

class TPrintJob {
public:
    // Creates a uniquely named temporary PDF file and opens a PDF device on it at the printer's
    // horizontal resolution, starting the first page. The file is opened only to create it and is
    // closed again; the device then writes to that path. QTemporaryFile removes the file when the
    // job is destroyed, both after EndDoc submits it and on Abort.
    TPrintJob(TPrinter& APrinter, const TPrinterPaper& Paper, bool Landscape)
        : FPrinter(APrinter), FFile(QDir::tempPath() + QStringLiteral("/IvoPrintXXXXXX.pdf"))
    {
        if (!FFile.open())
            throw EFCreateError(QStringLiteral("Cannot create a temporary file for the print job in \"%1\"")
                                    .arg(QDir::tempPath()));
        FFile.close();
        const TPrinterPageCaps page = FPrinter.PageCaps();
        FDevice = std::make_unique<TPdfDevice>(FFile.fileName(), page.PixelsPerInchX, Paper.Size.cx, Paper.Size.cy,
                                               Landscape ? pdfLandscape : pdfPortrait);
        ApplyPrintableArea(page);
        // The device opens with the first page already started, so the count begins at one.
        FPages = 1;
    }

    TPdfDevice* Device() const { return FDevice.get(); }
    int Pages() const { return FPages; }

    void NewPage(const TPrinterPaper& Paper, bool Landscape)
    {
        // Each page takes the paper and orientation passed now, and gets its own printable area.
        FDevice->NewPage(Paper.Size.cx, Paper.Size.cy, Landscape ? pdfLandscape : pdfPortrait);
        ApplyPrintableArea(FPrinter.PageCaps());
        ++FPages;
    }

    // Finishes the document; returns its file.
    QString Finish()
    {
        FDevice->EndDoc();
        return FFile.fileName();
    }

private:
    // The device draws on the whole sheet with (0, 0) at its corner; what the
    // printer can reach is told through the device's capabilities.
    void ApplyPrintableArea(const TPrinterPageCaps& Page)
    {
        // Converts the printer's page, measured in printer pixels, to the device's resolution and
        // keeps the device's own sheet size. Example: at 600 dpi on the printer and 300 dpi on the
        // device, a 100-pixel offset becomes 50. The margins are the whole unprintable width and
        // height, sheet minus printable part.
        TDeviceCaps caps = FDevice->Caps();
        const int dpi = caps.PixelsPerInchX;
        const auto scale = [dpi, &Page](int Pixels, int PrinterDpi) { return MulDiv(Pixels, dpi, PrinterDpi); };
        caps.PhysicalOffset = TPoint{scale(Page.PhysicalOffset.X, Page.PixelsPerInchX),
                                     scale(Page.PhysicalOffset.Y, Page.PixelsPerInchY)};
        const TSize margins{scale(Page.Physical.cx - Page.Printable.cx, Page.PixelsPerInchX),
                            scale(Page.Physical.cy - Page.Printable.cy, Page.PixelsPerInchY)};
        caps.Printable = TSize{caps.Physical.cx - margins.cx, caps.Physical.cy - margins.cy};
        FDevice->SetCaps(caps);
    }

    TPrinter& FPrinter;
    QTemporaryFile FFile;
    std::unique_ptr<TPdfDevice> FDevice;
    int FPages = 0;
};

void TPrinter::TPrintJobDeleter::operator()(TPrintJob* Job) const
{
    delete Job;
}

void TPrinter::BeginDoc()
{
    RequirePrinter("start a print job");
    RequireIdle("start a print job");
    // Reset here so Aborted() describes only the job started last.
    FAborted = false;
    const TDevMode& dm = *DevMode();
    const TPrinterPaper paper = CurrentPaper();
    // Landscape counts only when the orientation bit is present; without it the page is portrait.
    const bool landscape = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
    FJobOptions = BuildJobOptions(dm, paper, landscape);
    // FJob is set only once the job has been built, so a failed temporary file leaves Printing()
    // false.
    FJob.reset(new TPrintJob(*this, paper, landscape));
}

void TPrinter::NewPage()
{
    if (!FJob)
        throw EInvalidOperation(QStringLiteral("Cannot start a new page: no print job is running"));
    const TDevMode& dm = *DevMode();
    FJob->NewPage(CurrentPaper(), (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE);
}

void TPrinter::EndDoc()
{
    if (!FJob)
        throw EInvalidOperation(QStringLiteral("Cannot end the print job: no print job is running"));
    // The job is over whatever the spooler answers.
    std::unique_ptr<TPrintJob, TPrintJobDeleter> job = std::move(FJob);
    // A job without a title reaches the spooler as "Report".
    const QString title = FTitle.isEmpty() ? QStringLiteral("Report") : FTitle;
    // The job is still alive during submission, so its file exists until SubmitToSpooler returns;
    // it is freed when this function leaves, also when the call throws.
    FLastJobId = SubmitToSpooler(QueueName(), PrinterName(), title, FJobOptions, job->Finish());
}

void TPrinter::Abort()
{
    if (!FJob)
        return;
    // Freeing the job discards the device and its file; nothing was sent, since submission happens
    // only in EndDoc.
    FJob.reset();
    FAborted = true;
}

int TPrinter::PageNumber() const
{
    return FJob ? FJob->Pages() : 0;
}

TDeviceContext* TPrinter::Handle() const
{
    return FJob ? FJob->Device() : nullptr;
}

QMap<QString, QString> TPrinter::BuildJobOptions(const TDevMode& Dm, const TPrinterPaper& FirstPaper, bool Landscape)
{
    const TPrinterCapabilities& caps = Capabilities();
    QMap<QString, QString> options;
    // A missing copies bit or a count of zero or less prints one copy.
    const int copies = (Dm.dmFields & DM_COPIES) && Dm.dmCopies > 0 ? Dm.dmCopies : 1;
    options.insert(QStringLiteral("copies"), QString::number(copies));
    // Copies are collated unless the collate bit is present with DMCOLLATE_FALSE.
    options.insert(QStringLiteral("multiple-document-handling"),
                   (Dm.dmFields & DM_COLLATE) && Dm.dmCollate == DMCOLLATE_FALSE
                       ? QStringLiteral("separate-documents-uncollated-copies")
                       : QStringLiteral("separate-documents-collated-copies"));
    // "sides" is sent only to printers that offer duplex; without the duplex bit the job is
    // one-sided.
    if (caps.Duplex)
        options.insert(QStringLiteral("sides"), SidesOption((Dm.dmFields & DM_DUPLEX) ? int(Dm.dmDuplex) : int(DMDUP_SIMPLEX)));
    // A paper without a spooler keyword is named from its size.
    options.insert(QStringLiteral("media"),
                   FirstPaper.Keyword.isEmpty() ? CustomMediaKeyword(FirstPaper.Size) : FirstPaper.Keyword);
    options.insert(QStringLiteral("orientation-requested"), Landscape ? QStringLiteral("4") : QStringLiteral("3"));
    // A bin the printer's capabilities do not list adds no "media-source", so the spooler chooses.
    if (Dm.dmFields & DM_DEFAULTSOURCE)
        if (const TPrinterBin* bin = caps.BinByNumber(Dm.dmDefaultSource))
            options.insert(QStringLiteral("media-source"), bin->Keyword);
    if (Dm.dmFields & DM_PRINTQUALITY) {
        // A negative value is a quality code and a positive one a resolution; zero sends neither.
        // Example: 600 without a vertical value gives "600x600dpi".
        if (Dm.dmPrintQuality < 0) {
            options.insert(QStringLiteral("print-quality"), QualityOption(Dm.dmPrintQuality));
        } else if (Dm.dmPrintQuality > 0) {
            const int y = (Dm.dmFields & DM_YRESOLUTION) && Dm.dmYResolution > 0 ? Dm.dmYResolution : Dm.dmPrintQuality;
            options.insert(QStringLiteral("printer-resolution"),
                           QStringLiteral("%1x%2dpi").arg(Dm.dmPrintQuality).arg(y));
        }
    }
    // Colour is asked for only when the device mode wants it and the printer can print it;
    // otherwise it is monochrome.
    if (Dm.dmFields & DM_COLOR)
        options.insert(QStringLiteral("print-color-mode"), Dm.dmColor == DMCOLOR_COLOR && caps.Color
                                                               ? QStringLiteral("color")
                                                               : QStringLiteral("monochrome"));
    return options;
}

}  // namespace ivo
