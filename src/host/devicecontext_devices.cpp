// The devices that own their painter: an image in memory, a PDF file and an
// SVG picture.

#include "host/devicecontext.h"

#include "host/pdfwriter.h"
#include "host/sysutils.h"

#include <QPageLayout>
#include <QPageSize>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>
#include <optional>

namespace ivo {

// --- TImageDevice ---

TImageDevice::TImageDevice(int Width, int Height, int PixelsPerInchX, int PixelsPerInchY, int Technology)
{
    // Both sides must be positive and the area must not exceed kMaxBitmapPixels. The product is
    // formed in 64 bits, so 50000 x 50000 (2.5e9 pixels) is compared as it is instead of wrapping
    // a 32-bit int.
    if (Width <= 0 || Height <= 0 || int64_t(Width) * Height > kMaxBitmapPixels)
        throw EInvalidOperation(QStringLiteral("Image device of %1 x %2 pixels is not possible").arg(Width).arg(Height));
    if (PixelsPerInchX <= 0 || PixelsPerInchY <= 0)
        throw EInvalidOperation(
            QStringLiteral("Image device resolution %1 x %2 is not possible").arg(PixelsPerInchX).arg(PixelsPerInchY));
    FImage = QImage(Width, Height, QImage::Format_RGB32);
    // A QImage built from a size holds undefined pixels, so the white fill gives a blank page
    // before any drawing. Format_RGB32 has no alpha channel.
    FImage.fill(Qt::white);
    // QImage stores resolution per metre, so pixels per inch are divided by 0.0254. For example,
    // 96 / 0.0254 = 3779.53, which rounds to 3780.
    FImage.setDotsPerMeterX(int(std::lround(PixelsPerInchX / 0.0254)));
    FImage.setDotsPerMeterY(int(std::lround(PixelsPerInchY / 0.0254)));
    // The painter is begun on FImage only after the image has its final size and resolution.
    // Attach receives caps that report the whole image as both printable and physical area.
    FOwnPainter = std::make_unique<QPainter>(&FImage);
    TDeviceCaps caps;
    caps.PixelsPerInchX = PixelsPerInchX;
    caps.PixelsPerInchY = PixelsPerInchY;
    caps.Technology = Technology;
    caps.Printable = TSize{Width, Height};
    caps.Physical = TSize{Width, Height};
    Attach(FOwnPainter.get(), caps);
}

TImageDevice::~TImageDevice()
{
    // The painter is ended so that everything drawn is in FImage before the image goes away.
    if (FOwnPainter)
        FOwnPainter->end();
}

// The image is saved into an in-memory QBuffer that wraps bytes, using Format as the Qt image
// format name. If the save fails, EWriteError names that format.
QByteArray TImageDevice::Encode(const char* Format) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!FImage.save(&buffer, Format))
        throw EWriteError(QStringLiteral("The picture cannot be encoded as %1").arg(QLatin1String(Format)));
    return bytes;
}

// --- TPdfDevice ---

namespace {

// Paper sizes are in tenths of a millimetre, so 2100 x 2970 becomes 210 x 297 mm. ExactMatch keeps
// that size instead of a nearby named one, and the margins are zero.
QPageLayout PaperLayout(int PaperWidth, int PaperHeight, TPdfOrientation Orientation)
{
    if (PaperWidth <= 0 || PaperHeight <= 0)
        throw EInvalidOperation(
            QStringLiteral("Paper of %1 x %2 tenths of a millimetre is not possible").arg(PaperWidth).arg(PaperHeight));
    const QPageSize size(QSizeF(PaperWidth / 10.0, PaperHeight / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, Orientation == pdfLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

}  // namespace

namespace {

// Unset: the environment decides.
std::optional<TPdfEngine> gDefaultPdfEngine;

TPdfEngine ResolveEngine(TPdfEngine Engine)
{
    // A device never keeps pdfEngineDefault in FEngine, because the choice is made once, when the
    // device is built.
    return Engine == pdfEngineDefault ? TPdfDevice::DefaultEngine() : Engine;
}

}  // namespace

TPdfEngine TPdfDevice::DefaultEngine()
{
    // An explicit setting wins unless it is pdfEngineDefault. Otherwise IVO_PDF_ENGINE equal to
    // "qt", in any letter case, selects the Qt writer; any other value, or none, selects the own
    // writer.
    if (gDefaultPdfEngine && *gDefaultPdfEngine != pdfEngineDefault)
        return *gDefaultPdfEngine;
    return qEnvironmentVariable("IVO_PDF_ENGINE").compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0
               ? pdfEngineQt
               : pdfEngineOwn;
}

void TPdfDevice::SetDefaultEngine(TPdfEngine Engine)
{
    // The setting affects only devices built after this call. Storing pdfEngineDefault hands the
    // choice back to the environment.
    gDefaultPdfEngine = Engine;
}

TPdfDevice::TPdfDevice(const QString& FileName, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation, const QString& Title, TPdfEngine Engine)
    : FPixelsPerInch(PixelsPerInch), FEngine(ResolveEngine(Engine))
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    const QString target = QStringLiteral("file \"%1\"").arg(FileName);
    if (FEngine == pdfEngineQt) {
        // With the Qt engine the QPdfWriter opens the file itself, so a file that cannot be
        // created shows up as a failed begin inside Begin.
        FWriter = std::make_unique<QPdfWriter>(FileName);
        Begin(PaperWidth, PaperHeight, Orientation, nullptr, target, Title);
        return;
    }
    // The result is discarded. The call only checks the paper size, so a bad size throws before
    // the file is created or truncated.
    PaperLayout(PaperWidth, PaperHeight, Orientation);
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create %1").arg(target));
    // The file is kept only once it is open, and EndDoc closes it.
    FOwnFile = std::move(file);
    Begin(PaperWidth, PaperHeight, Orientation, FOwnFile.get(), target, Title);
}

TPdfDevice::TPdfDevice(QIODevice* Device, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation, const QString& Title, TPdfEngine Engine)
    : FPixelsPerInch(PixelsPerInch), FEngine(ResolveEngine(Engine))
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    if (!Device)
        throw EInvalidOperation(QStringLiteral("PDF device needs a target to write to"));
    // Device is not owned here and nothing in this class closes it. With the Qt engine Begin
    // ignores the Device argument, because FWriter already wraps it.
    if (FEngine == pdfEngineQt)
        FWriter = std::make_unique<QPdfWriter>(Device);
    Begin(PaperWidth, PaperHeight, Orientation, Device, QStringLiteral("the PDF stream"), Title);
}

namespace {

// The page as our writer records it: the page box in points, exactly the
// paper's size, and the drawing area in whole device pixels.
TPdfPageSize OwnPageSize(int PaperWidth, int PaperHeight, TPdfOrientation Orientation, int PixelsPerInch)
{
    // The paper size is checked through PaperLayout only for its exceptions. Landscape then swaps
    // the sides.
    PaperLayout(PaperWidth, PaperHeight, Orientation);
    int width = PaperWidth, height = PaperHeight;
    if (Orientation == pdfLandscape)
        std::swap(width, height);
    TPdfPageSize size;
    // There are 254 tenths of a millimetre and 72 points per inch, so 2100 gives 595.28 points. At
    // 300 pixels per inch it gives 2480.3, rounded to 2480 pixels. std::max keeps a tiny paper at
    // least one pixel wide.
    size.WidthPoints = width * 72.0 / 254;
    size.HeightPoints = height * 72.0 / 254;
    size.WidthPixels = std::max(1, int(std::lround(width * double(PixelsPerInch) / 254)));
    size.HeightPixels = std::max(1, int(std::lround(height * double(PixelsPerInch) / 254)));
    return size;
}

}  // namespace

void TPdfDevice::Begin(int PaperWidth, int PaperHeight, TPdfOrientation Orientation, QIODevice* Device,
                       const QString& Target, const QString& Title)
{
    // FEngine picks the branch; both branches end by attaching the same painter.
    FOwnPainter = std::make_unique<QPainter>();
    if (FEngine == pdfEngineQt) {
        // The document information is written when painting begins.
        FWriter->setTitle(Title);
        // Resolution and layout are set before painting begins, so that the width and height read
        // in PageCaps are in pixels at FPixelsPerInch.
        FWriter->setResolution(FPixelsPerInch);
        FWriter->setPageLayout(PaperLayout(PaperWidth, PaperHeight, Orientation));
        if (!FOwnPainter->begin(FWriter.get()))
            throw EFCreateError(QStringLiteral("Cannot create %1").arg(Target));
    } else {
        FOwnWriter = std::make_unique<TPdfPaintDevice>(
            Device, FPixelsPerInch, OwnPageSize(PaperWidth, PaperHeight, Orientation, FPixelsPerInch), Title);
        if (!FOwnPainter->begin(FOwnWriter.get()))
            throw EFCreateError(QStringLiteral("Cannot create %1").arg(Target));
    }
    // PageCaps reads the writer's page size, so Attach can only run after the writer has been set
    // up.
    Attach(FOwnPainter.get(), PageCaps());
}

TPdfDevice::~TPdfDevice()
{
    try {
        // EndDoc returns at once if it already ran, so an explicit EndDoc before destruction
        // finishes the document only once.
        EndDoc();
    } catch (const std::exception&) {
        // Nothing to tell from a destructor; EndDoc tells its callers.
    }
}

TDeviceCaps TPdfDevice::PageCaps() const
{
    TDeviceCaps caps;
    caps.PixelsPerInchX = FPixelsPerInch;
    caps.PixelsPerInchY = FPixelsPerInch;
    caps.Technology = DT_RASPRINTER;
    // Printable and physical areas are equal because every page layout has zero margins. The own
    // writer reports its rounded pixel size.
    if (FOwnWriter) {
        caps.Printable = TSize{FOwnWriter->PageSize().WidthPixels, FOwnWriter->PageSize().HeightPixels};
    } else {
        // What the writer really offers: paper sizes pass through whole points.
        caps.Printable = TSize{FWriter->width(), FWriter->height()};
    }
    caps.Physical = caps.Printable;
    return caps;
}

void TPdfDevice::NewPage(int PaperWidth, int PaperHeight, TPdfOrientation Orientation)
{
    // Once EndDoc has ended the painter, further pages are ignored.
    if (!FOwnPainter || !FOwnPainter->isActive())
        return;
    if (FOwnWriter) {
        // Each page may have its own size and orientation.
        FOwnWriter->NewPage(OwnPageSize(PaperWidth, PaperHeight, Orientation, FPixelsPerInch));
    } else {
        FWriter->setPageLayout(PaperLayout(PaperWidth, PaperHeight, Orientation));
        FWriter->newPage();
    }
    // The caps are replaced with the new page's size before ApplyState runs.
    SetCaps(PageCaps());
    ApplyState();
}

void TPdfDevice::EndDoc()
{
    if (!FOwnPainter || !FOwnPainter->isActive())
        return;
    // The painter is ended first, so that all drawing reaches the writer before Finish. The file
    // is closed even when Finish fails, and only then is the error thrown. The Qt engine reports
    // no failure here.
    FOwnPainter->end();
    if (FOwnWriter) {
        const bool written = FOwnWriter->Finish();
        if (FOwnFile)
            FOwnFile->close();
        if (!written)
            throw EWriteError(QStringLiteral("The PDF file could not be written whole"));
    }
}

// --- TSvgDevice ---

TSvgDevice::TSvgDevice(QIODevice* Device, int Width, int Height, int PixelsPerInch, const QString& Title)
{
    if (!Device)
        throw EInvalidOperation(QStringLiteral("SVG device needs a target to write to"));
    if (Width <= 0 || Height <= 0 || PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("SVG picture of %1 x %2 pixels at %3 pixels per inch is not possible")
                                    .arg(Width)
                                    .arg(Height)
                                    .arg(PixelsPerInch));
    FGenerator = std::make_unique<QSvgGenerator>();
    FGenerator->setOutputDevice(Device);
    // The view box equals the size in pixels, so one SVG user unit is one device pixel. A title is
    // set only when one is given.
    FGenerator->setResolution(PixelsPerInch);
    FGenerator->setSize(QSize(Width, Height));
    FGenerator->setViewBox(QRect(0, 0, Width, Height));
    if (!Title.isEmpty())
        FGenerator->setTitle(Title);
    FOwnPainter = std::make_unique<QPainter>();
    if (!FOwnPainter->begin(FGenerator.get()))
        throw EFCreateError(QStringLiteral("Cannot write the SVG picture"));
    TDeviceCaps caps;
    caps.PixelsPerInchX = PixelsPerInch;
    caps.PixelsPerInchY = PixelsPerInch;
    // The SVG device reports the same technology value as the PDF device.
    caps.Technology = DT_RASPRINTER;
    caps.Printable = TSize{Width, Height};
    caps.Physical = caps.Printable;
    Attach(FOwnPainter.get(), caps);
}

TSvgDevice::~TSvgDevice()
{
    // Ending the painter completes the SVG output on Device.
    EndDoc();
}

void TSvgDevice::EndDoc()
{
    // EndDoc does nothing if painting has already ended, so calling it again is harmless.
    if (FOwnPainter && FOwnPainter->isActive())
        FOwnPainter->end();
}

}  // namespace ivo
