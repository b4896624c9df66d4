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

#include <cups/cups.h>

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

QString CustomMediaKeyword(TSize Tenths)
{
    char name[IPP_MAX_NAME];
    pwgFormatSizeName(name, sizeof(name), "custom", nullptr, Tenths.cx * 10, Tenths.cy * 10, nullptr);
    return QString::fromUtf8(name);
}

}  // namespace

class TPrintJob {
public:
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
        FPages = 1;
    }

    TPdfDevice* Device() const { return FDevice.get(); }
    int Pages() const { return FPages; }

    void NewPage(const TPrinterPaper& Paper, bool Landscape)
    {
        FDevice->NewPage(Paper.Size.cx, Paper.Size.cy, Landscape ? pdfLandscape : pdfPortrait);
        ApplyPrintableArea(FPrinter.PageCaps());
        ++FPages;
    }

    // Finishes the document and sends it; returns the spooler's job id.
    int Submit(const QString& Queue, const QString& PrinterName, const QString& Title, cups_option_t* Options,
               int OptionCount)
    {
        FDevice->EndDoc();
        QFile pdf(FFile.fileName());
        if (!pdf.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot read the print job's document \"%1\"").arg(pdf.fileName()));
        const QByteArray queue = Queue.toUtf8();
        const QByteArray title = Title.toUtf8();
        const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), OptionCount, Options);
        if (id <= 0)
            throw Exception(QStringLiteral("Printer \"%1\" refused the print job: %2")
                                .arg(PrinterName, QString::fromUtf8(cupsLastErrorString())));
        try {
            SendDocument(queue, id, title, pdf);
        } catch (...) {
            // Drop what was created, so that no partial job stays queued.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 1);
            throw;
        }
        return id;
    }

private:
    // The device draws on the whole sheet with (0, 0) at its corner; what the
    // printer can reach is told through the device's capabilities.
    void ApplyPrintableArea(const TPrinterPageCaps& Page)
    {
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

    void SendDocument(const QByteArray& Queue, int Id, const QByteArray& Title, QFile& Pdf)
    {
        const QString printer = QString::fromUtf8(Queue);
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, Queue.constData(), Id, Title.constData(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE)
            throw Exception(QStringLiteral("Printer \"%1\" refused the print job's document: %2")
                                .arg(printer, QString::fromUtf8(cupsLastErrorString())));
        while (!Pdf.atEnd()) {
            const QByteArray chunk = Pdf.read(64 * 1024);
            if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(chunk.size())) !=
                HTTP_STATUS_CONTINUE) {
                cupsFinishDocument(CUPS_HTTP_DEFAULT, Queue.constData());
                throw Exception(QStringLiteral("Printer \"%1\": sending the print job failed: %2")
                                    .arg(printer, QString::fromUtf8(cupsLastErrorString())));
            }
        }
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, Queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw Exception(QStringLiteral("Printer \"%1\" did not accept the print job: %2")
                                .arg(printer, QString::fromUtf8(cupsLastErrorString())));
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
    FAborted = false;
    const TDevMode& dm = *DevMode();
    const TPrinterPaper paper = CurrentPaper();
    const bool landscape = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
    FJobOptions = BuildJobOptions(dm, paper, landscape);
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
    cups_option_t* options = nullptr;
    int count = 0;
    for (auto it = FJobOptions.cbegin(); it != FJobOptions.cend(); ++it)
        count = cupsAddOption(it.key().toUtf8().constData(), it.value().toUtf8().constData(), count, &options);
    try {
        const QString title = FTitle.isEmpty() ? QStringLiteral("Report") : FTitle;
        FLastJobId = job->Submit(QueueName(), PrinterName(), title, options, count);
    } catch (...) {
        cupsFreeOptions(count, options);
        throw;
    }
    cupsFreeOptions(count, options);
}

void TPrinter::Abort()
{
    if (!FJob)
        return;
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
    const int copies = (Dm.dmFields & DM_COPIES) && Dm.dmCopies > 0 ? Dm.dmCopies : 1;
    options.insert(QStringLiteral("copies"), QString::number(copies));
    options.insert(QStringLiteral("multiple-document-handling"),
                   (Dm.dmFields & DM_COLLATE) && Dm.dmCollate == DMCOLLATE_FALSE
                       ? QStringLiteral("separate-documents-uncollated-copies")
                       : QStringLiteral("separate-documents-collated-copies"));
    if (caps.Duplex)
        options.insert(QStringLiteral("sides"), SidesOption((Dm.dmFields & DM_DUPLEX) ? int(Dm.dmDuplex) : int(DMDUP_SIMPLEX)));
    options.insert(QStringLiteral("media"),
                   FirstPaper.Keyword.isEmpty() ? CustomMediaKeyword(FirstPaper.Size) : FirstPaper.Keyword);
    options.insert(QStringLiteral("orientation-requested"), Landscape ? QStringLiteral("4") : QStringLiteral("3"));
    if (Dm.dmFields & DM_DEFAULTSOURCE)
        if (const TPrinterBin* bin = caps.BinByNumber(Dm.dmDefaultSource))
            options.insert(QStringLiteral("media-source"), bin->Keyword);
    if (Dm.dmFields & DM_PRINTQUALITY) {
        if (Dm.dmPrintQuality < 0) {
            options.insert(QStringLiteral("print-quality"), QualityOption(Dm.dmPrintQuality));
        } else if (Dm.dmPrintQuality > 0) {
            const int y = (Dm.dmFields & DM_YRESOLUTION) && Dm.dmYResolution > 0 ? Dm.dmYResolution : Dm.dmPrintQuality;
            options.insert(QStringLiteral("printer-resolution"),
                           QStringLiteral("%1x%2dpi").arg(Dm.dmPrintQuality).arg(y));
        }
    }
    if (Dm.dmFields & DM_COLOR)
        options.insert(QStringLiteral("print-color-mode"), Dm.dmColor == DMCOLOR_COLOR && caps.Color
                                                               ? QStringLiteral("color")
                                                               : QStringLiteral("monochrome"));
    return options;
}

}  // namespace ivo
