// The devices that own their painter: an image in memory, a PDF file and an
// SVG picture.

#include "host/devicecontext.h"

#include "host/sysutils.h"

#include <QPageLayout>
#include <QPageSize>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

namespace ivo {

// --- TImageDevice ---

TImageDevice::TImageDevice(int Width, int Height, int PixelsPerInchX, int PixelsPerInchY, int Technology)
{
    if (Width <= 0 || Height <= 0 || int64_t(Width) * Height > kMaxBitmapPixels)
        throw EInvalidOperation(QStringLiteral("Image device of %1 x %2 pixels is not possible").arg(Width).arg(Height));
    if (PixelsPerInchX <= 0 || PixelsPerInchY <= 0)
        throw EInvalidOperation(
            QStringLiteral("Image device resolution %1 x %2 is not possible").arg(PixelsPerInchX).arg(PixelsPerInchY));
    FImage = QImage(Width, Height, QImage::Format_RGB32);
    FImage.fill(Qt::white);
    FImage.setDotsPerMeterX(int(std::lround(PixelsPerInchX / 0.0254)));
    FImage.setDotsPerMeterY(int(std::lround(PixelsPerInchY / 0.0254)));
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
    if (FOwnPainter)
        FOwnPainter->end();
}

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

TPdfDevice::TPdfDevice(const QString& FileName, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation, const QString& Title)
    : FPixelsPerInch(PixelsPerInch)
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    FWriter = std::make_unique<QPdfWriter>(FileName);
    Begin(PaperWidth, PaperHeight, Orientation, QStringLiteral("file \"%1\"").arg(FileName), Title);
}

TPdfDevice::TPdfDevice(QIODevice* Device, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation, const QString& Title)
    : FPixelsPerInch(PixelsPerInch)
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    if (!Device)
        throw EInvalidOperation(QStringLiteral("PDF device needs a target to write to"));
    FWriter = std::make_unique<QPdfWriter>(Device);
    Begin(PaperWidth, PaperHeight, Orientation, QStringLiteral("the PDF stream"), Title);
}

void TPdfDevice::Begin(int PaperWidth, int PaperHeight, TPdfOrientation Orientation, const QString& Target,
                       const QString& Title)
{
    // The document information is written when painting begins.
    FWriter->setTitle(Title);
    FWriter->setResolution(FPixelsPerInch);
    FWriter->setPageLayout(PaperLayout(PaperWidth, PaperHeight, Orientation));
    FOwnPainter = std::make_unique<QPainter>();
    if (!FOwnPainter->begin(FWriter.get()))
        throw EFCreateError(QStringLiteral("Cannot create %1").arg(Target));
    Attach(FOwnPainter.get(), PageCaps());
}

TPdfDevice::~TPdfDevice()
{
    EndDoc();
}

TDeviceCaps TPdfDevice::PageCaps() const
{
    // What the writer really offers: paper sizes pass through whole points.
    const QRect full(0, 0, FWriter->width(), FWriter->height());
    TDeviceCaps caps;
    caps.PixelsPerInchX = FPixelsPerInch;
    caps.PixelsPerInchY = FPixelsPerInch;
    caps.Technology = DT_RASPRINTER;
    caps.Printable = TSize{full.width(), full.height()};
    caps.Physical = caps.Printable;
    return caps;
}

void TPdfDevice::NewPage(int PaperWidth, int PaperHeight, TPdfOrientation Orientation)
{
    if (!FOwnPainter || !FOwnPainter->isActive())
        return;
    FWriter->setPageLayout(PaperLayout(PaperWidth, PaperHeight, Orientation));
    FWriter->newPage();
    SetCaps(PageCaps());
    ApplyState();
}

void TPdfDevice::EndDoc()
{
    if (FOwnPainter && FOwnPainter->isActive())
        FOwnPainter->end();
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
    caps.Technology = DT_RASPRINTER;
    caps.Printable = TSize{Width, Height};
    caps.Physical = caps.Printable;
    Attach(FOwnPainter.get(), caps);
}

TSvgDevice::~TSvgDevice()
{
    EndDoc();
}

void TSvgDevice::EndDoc()
{
    if (FOwnPainter && FOwnPainter->isActive())
        FOwnPainter->end();
}

}  // namespace ivo
