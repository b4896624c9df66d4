// Export filters that capture the drawing of a drawing device: PDF, PNG and
// SVG.

#include "rtf/ivoxdev.h"

#include "host/devicecontext.h"
#include "host/pngwriter.h"
#include "host/printers.h"
#include "host/savefile.h"
#include "host/sysutils.h"
#include "host/typinfo.h"

#include <QBuffer>

#include <algorithm>
#include <deque>
#include <future>
#include <limits>

namespace ivo {

namespace {

// Sheets are given to the PDF writer in tenths of a millimetre.
int Tenths(double Inches)
{
    return int(Round(Inches * 254));
}

// Routes the pages a filter plays through it, and gives the page file its
// previous routing back afterwards.
class TRouteThrough {
public:
    TRouteThrough(TIvoIvoFile& File, TIvoExportTarget* Filter)
        : F(File), FExporting(File.Exporting()), FFilter(File.ExportFilter())
    {
        F.SetExporting(true);
        F.SetExportFilter(Filter);
    }
    ~TRouteThrough()
    {
        F.SetExporting(FExporting);
        F.SetExportFilter(FFilter);
    }
    TRouteThrough(const TRouteThrough&) = delete;
    TRouteThrough& operator=(const TRouteThrough&) = delete;

private:
    TIvoIvoFile& F;
    bool FExporting;
    TIvoExportTarget* FFilter;
};

}  // namespace

// --- Sheets and file names ---

namespace {

// A sheet's width and length in inches, upright; false when they are not
// known (a sheet of no size cannot be drawn on).
bool SheetSize(double Width, double Length, double& AWidth, double& ALength)
{
    if (!(Width > 0 && Length > 0))
        return false;
    AWidth = Width;
    ALength = Length;
    return true;
}

}  // namespace

TIvoPageSheet IvoPageSheet(TIvoIvoFile& File, int Page)
{
    // A page's settings hold its paper's length and width only where they
    // were set for it (the paper number always): without them, the paper
    // number's documented size stands, and then the file's own settings.
    TIvoPrinterSetup setup;
    setup.Assign(&File.IvoPrinterSetup());
    setup.SetLength(0);
    setup.SetWidth(0);
    if (File.PageCount() > 0)
        File.GetPagePrinterInfo(setup, Page);
    TIvoPageSheet sheet;
    sheet.PaperSize = setup.PaperSize();
    const TSize documented = PaperCodeSize(setup.PaperSize());
    if (!SheetSize(setup.Width(), setup.Length(), sheet.Width, sheet.Length) &&
        !SheetSize(documented.cx / 254.0, documented.cy / 254.0, sheet.Width, sheet.Length))
        SheetSize(File.IvoPrinterSetup().Width(), File.IvoPrinterSetup().Length(), sheet.Width, sheet.Length);
    // Settings give the sheet as it lies; older files gave it upright.
    if (setup.Orientation() == 2 && sheet.Width < sheet.Length)
        std::swap(sheet.Width, sheet.Length);
    sheet.Landscape = sheet.Width > sheet.Length;
    return sheet;
}

QString IvoPageFileName(const QString& Pattern, int Page, bool Several)
{
    QString result;
    bool numbered = false;
    for (qsizetype i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != QLatin1Char('%')) {
            result += Pattern[i];
            continue;
        }
        if (i + 1 < Pattern.size() && Pattern[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // %d or %0Nd; anything else is kept as it stands.
        qsizetype j = i + 1;
        int width = 0;
        if (j < Pattern.size() && Pattern[j] == QLatin1Char('0')) {
            ++j;
            while (j < Pattern.size() && Pattern[j].isDigit() && width < 100)
                width = width * 10 + Pattern[j++].digitValue();
        }
        if (j < Pattern.size() && Pattern[j] == QLatin1Char('d')) {
            result += QStringLiteral("%1").arg(Page, width, 10, QLatin1Char('0'));
            numbered = true;
            i = j;
        } else {
            result += Pattern[i];
        }
    }
    if (numbered || !Several)
        return result;
    // The extension is what follows the last dot of the last path part.
    const qsizetype slash = result.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = result.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > slash + 1 ? dot : result.size();
    return result.left(at) + QStringLiteral("-%1").arg(Page) + result.mid(at);
}

// --- TIvoGraphicExportFilter ---

TIvoGraphicExportFilter::TIvoGraphicExportFilter(TComponent* AOwner) : TIvoExportFilter(AOwner)
{
    FIsGraphicExport = true;
}

namespace {

// Points a filter's main stream at the stream of the current call only: the
// caller's stream may be gone once the call returns.
class TMainStreamDuringCall {
public:
    TMainStreamDuringCall(TStream*& Field, TStream& Stream) : FField(Field) { FField = &Stream; }
    ~TMainStreamDuringCall() { FField = nullptr; }
    TMainStreamDuringCall(const TMainStreamDuringCall&) = delete;
    TMainStreamDuringCall& operator=(const TMainStreamDuringCall&) = delete;

private:
    TStream*& FField;
};

}  // namespace

void TIvoGraphicExportFilter::GenerateToFile(TStream& IvoFileStream, const QString& FileName, int CurrentPage)
{
    TMainStreamDuringCall main(FMainStream, IvoFileStream);
    FFileName = FileName;
    TIvoIvoFile file;
    file.LoadFromStream(IvoFileStream);
    ExportToFile(file, FileName);
}

void TIvoGraphicExportFilter::GenerateToStream(TStream& IvoFileStream, TStream& UserStream, int CurrentPage)
{
    TMainStreamDuringCall main(FMainStream, UserStream);
    FFileName.clear();
    TIvoIvoFile file;
    file.LoadFromStream(IvoFileStream);
    ExportToStream(file, UserStream, CurrentPage);
}

void TIvoGraphicExportFilter::PageRange(const TIvoIvoFile& File, int& First, int& Last) const
{
    First = FStartPage > 0 ? FStartPage : 1;
    Last = FEndPage > 0 ? std::min(FEndPage, File.PageCount()) : File.PageCount();
    if (File.PageCount() == 0)
        throw EListError(QStringLiteral("The page file has no pages"));
    if (First > Last)
        throw EListError(QStringLiteral("Pages %1 to %2 are not in the page file (1 to %3)")
                             .arg(First)
                             .arg(FEndPage > 0 ? FEndPage : File.PageCount())
                             .arg(File.PageCount()));
}

int TIvoGraphicExportFilter::DeviceResolution(const TIvoIvoFile& File) const
{
    const int resolution = FPixelsPerInch > 0 ? FPixelsPerInch : File.PixelsPerInchY();
    if (resolution <= 0)
        throw EInvalidOperation(QStringLiteral("The page file states no resolution; give one to export it"));
    return resolution;
}

TSize TIvoGraphicExportFilter::PagePixels(const TIvoPageSheet& Sheet, int Resolution)
{
    // Played coordinates are 16-bit values.
    constexpr int64_t limit = std::numeric_limits<int16_t>::max();
    const int64_t width = std::max<int64_t>(1, Round(Sheet.Width * Resolution));
    const int64_t height = std::max<int64_t>(1, Round(Sheet.Length * Resolution));
    if (width > limit || height > limit)
        throw EInvalidOperation(QStringLiteral("A page of %1 x %2 inches at %3 pixels per inch is larger than %4 "
                                               "pixels; choose a lower resolution")
                                    .arg(Sheet.Width, 0, 'f', 2)
                                    .arg(Sheet.Length, 0, 'f', 2)
                                    .arg(Resolution)
                                    .arg(limit));
    return TSize{int(width), int(height)};
}

void TIvoGraphicExportFilter::PlayPage(TIvoIvoFile& File, HDC DC, int Page)
{
    TRouteThrough route(File, this);
    File.PlayPage(DC, Page);
}

void TIvoGraphicExportFilter::Progress(int PagesDone, int PageCount)
{
    if (OnProgress)
        OnProgress(PagesDone, PageCount);
}

// --- TIvoPdfExportFilter ---

TIvoPdfExportFilter::TIvoPdfExportFilter(TComponent* AOwner) : TIvoGraphicExportFilter(AOwner)
{
    FDisplayName = QStringLiteral("PDF document");
    FFileExtension = QStringLiteral("*.pdf");
    // The resolution of a good printer: positions and font sizes keep the
    // precision the recording had.
    FPixelsPerInch = 600;
}

TIvoPdfExportFilter::~TIvoPdfExportFilter() = default;

void TIvoPdfExportFilter::BeginDocument(QIODevice& Device)
{
    FPdf.reset();
    FDevice = &Device;
}

void TIvoPdfExportFilter::WritePage(TIvoIvoFile& File, int Page)
{
    if (!FDevice)
        throw EInvalidOperation(QStringLiteral("A PDF page written before BeginDocument"));
    const int resolution = DeviceResolution(File);
    const TIvoPageSheet sheet = IvoPageSheet(File, Page);
    // Refuses a sheet whose coordinates would overflow at this resolution.
    PagePixels(sheet, resolution);
    // The writer takes the sheet upright and turns it for landscape.
    const int across = Tenths(sheet.Width), down = Tenths(sheet.Length);
    const int upright = std::min(across, down), tall = std::max(across, down);
    const TPdfOrientation orientation = sheet.Landscape ? pdfLandscape : pdfPortrait;
    if (!FPdf)
        FPdf = std::make_unique<TPdfDevice>(FDevice, resolution, upright, tall, orientation, File.Description());
    else
        FPdf->NewPage(upright, tall, orientation);
    PlayPage(File, FPdf.get(), Page);
}

void TIvoPdfExportFilter::EndDocument()
{
    if (FPdf)
        FPdf->EndDoc();
    FPdf.reset();
    FDevice = nullptr;
}

void TIvoPdfExportFilter::WritePdf(TIvoIvoFile& File, QIODevice& Device)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    BeginDocument(Device);
    for (int page = first; page <= last; ++page) {
        WritePage(File, page);
        Progress(page - first + 1, last - first + 1);
    }
    EndDocument();
}

void TIvoPdfExportFilter::ExportToFile(TIvoIvoFile& File, const QString& FileName)
{
    TStagedDevice file(FileName);
    WritePdf(File, file);
    file.Commit();
}

void TIvoPdfExportFilter::ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WritePdf(File, buffer);
    buffer.close();
    Target.WriteBuffer(bytes.constData(), bytes.size());
}

// --- One file per page ---

namespace {

// The page a single-picture stream gets: the current page when it is in
// the range, else the range's first.
int PageForStream(int CurrentPage, int First, int Last)
{
    return CurrentPage >= First && CurrentPage <= Last ? CurrentPage : First;
}

}  // namespace

TIvoPngExportFilter::TIvoPngExportFilter(TComponent* AOwner) : TIvoGraphicExportFilter(AOwner)
{
    FDisplayName = QStringLiteral("PNG images");
    FFileExtension = QStringLiteral("*.png");
    FPixelsPerInch = 150;
}

QByteArray TIvoPngExportFilter::PageImage(TIvoIvoFile& File, int Page)
{
    const int resolution = DeviceResolution(File);
    const TSize size = PagePixels(IvoPageSheet(File, Page), resolution);
    // An image of the printed page: bar codes keep their measured widths.
    TImageDevice image(size.cx, size.cy, resolution, resolution, DT_RASPRINTER);
    PlayPage(File, &image, Page);
    return EncodePagePng(image.Image());
}

void TIvoPngExportFilter::ExportToFile(TIvoIvoFile& File, const QString& FileName)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    const int resolution = DeviceResolution(File);
    // Pages are played here, one after another (the page file is read in
    // order), and encoded and written on other threads: encoding is most
    // of a picture's time. At most two pages wait, so memory stays small;
    // progress and failures are reported in page order.
    constexpr size_t kPagesInFlight = 2;
    // The pictures replace older ones only when every page is written.
    TStagedFiles files;
    std::deque<std::future<void>> writing;
    int done = 0;
    const auto finishOldest = [&] {
        writing.front().get();
        writing.pop_front();
        Progress(++done, last - first + 1);
    };
    for (int page = first; page <= last; ++page) {
        const TSize size = PagePixels(IvoPageSheet(File, page), resolution);
        auto image = std::make_shared<TImageDevice>(size.cx, size.cy, resolution, resolution, DT_RASPRINTER);
        PlayPage(File, image.get(), page);
        if (writing.size() >= kPagesInFlight)
            finishOldest();
        TStagedFile& file = files.Add(IvoPageFileName(FileName, page, last > first));
        writing.push_back(std::async(std::launch::async, [image = std::move(image), &file] {
            file.Write(EncodePagePng(image->Image()));
            file.Close();
        }));
    }
    while (!writing.empty())
        finishOldest();
    files.Commit();
}

void TIvoPngExportFilter::ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    const QByteArray bytes = PageImage(File, PageForStream(CurrentPage, first, last));
    Target.WriteBuffer(bytes.constData(), bytes.size());
    Progress(1, 1);
}

TIvoSvgExportFilter::TIvoSvgExportFilter(TComponent* AOwner) : TIvoGraphicExportFilter(AOwner)
{
    FDisplayName = QStringLiteral("SVG pictures");
    FFileExtension = QStringLiteral("*.svg");
    // Pixels of the picture are then the CSS pixels viewers assume.
    FPixelsPerInch = 96;
}

QByteArray TIvoSvgExportFilter::PagePicture(TIvoIvoFile& File, int Page)
{
    const int resolution = DeviceResolution(File);
    const TSize size = PagePixels(IvoPageSheet(File, Page), resolution);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        const QString title = File.Description().isEmpty()
                                  ? QStringLiteral("Page %1").arg(Page)
                                  : QStringLiteral("%1 - page %2").arg(File.Description()).arg(Page);
        TSvgDevice svg(&buffer, size.cx, size.cy, resolution, title);
        PlayPage(File, &svg, Page);
        svg.EndDoc();
    }
    return bytes;
}

void TIvoSvgExportFilter::ExportToFile(TIvoIvoFile& File, const QString& FileName)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    // The pictures replace older ones only when every page is written.
    TStagedFiles files;
    for (int page = first; page <= last; ++page) {
        TStagedFile& file = files.Add(IvoPageFileName(FileName, page, last > first));
        file.Write(PagePicture(File, page));
        file.Close();
        Progress(page - first + 1, last - first + 1);
    }
    files.Commit();
}

void TIvoSvgExportFilter::ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    const QByteArray bytes = PagePicture(File, PageForStream(CurrentPage, first, last));
    Target.WriteBuffer(bytes.constData(), bytes.size());
    Progress(1, 1);
}

// --- Form files ---

IVO_REGISTER_CLASSES(Ivoxdev)
{
    RegisterClass<TIvoGraphicExportFilter>();
    RegisterClass<TIvoPdfExportFilter>()
        .String("DisplayName", &TIvoExportFilter::DisplayName, &TIvoExportFilter::SetDisplayName)
        .Default(QStringLiteral("PDF document"))
        .String("FileExtension", &TIvoExportFilter::FileExtension, &TIvoExportFilter::SetFileExtension)
        .Default(QStringLiteral("*.pdf"))
        .Integer("PixelsPerInch", &TIvoGraphicExportFilter::PixelsPerInch, &TIvoGraphicExportFilter::SetPixelsPerInch)
        .Default(600);
    RegisterClass<TIvoPngExportFilter>()
        .String("DisplayName", &TIvoExportFilter::DisplayName, &TIvoExportFilter::SetDisplayName)
        .Default(QStringLiteral("PNG images"))
        .String("FileExtension", &TIvoExportFilter::FileExtension, &TIvoExportFilter::SetFileExtension)
        .Default(QStringLiteral("*.png"))
        .Integer("PixelsPerInch", &TIvoGraphicExportFilter::PixelsPerInch, &TIvoGraphicExportFilter::SetPixelsPerInch)
        .Default(150);
    RegisterClass<TIvoSvgExportFilter>()
        .String("DisplayName", &TIvoExportFilter::DisplayName, &TIvoExportFilter::SetDisplayName)
        .Default(QStringLiteral("SVG pictures"))
        .String("FileExtension", &TIvoExportFilter::FileExtension, &TIvoExportFilter::SetFileExtension)
        .Default(QStringLiteral("*.svg"))
        .Integer("PixelsPerInch", &TIvoGraphicExportFilter::PixelsPerInch, &TIvoGraphicExportFilter::SetPixelsPerInch)
        .Default(96);
}

}  // namespace ivo
