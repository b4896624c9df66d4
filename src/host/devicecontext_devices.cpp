// The devices that own their painter: an image in memory and a PDF file.

#include "host/devicecontext.h"

#include "host/sysutils.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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

// --- TPdfDevice ---

namespace {

QPageLayout PaperLayout(int PaperWidth, int PaperHeight, TPdfOrientation Orientation)
{
    if (PaperWidth <= 0 || PaperHeight <= 0)
        throw EInvalidOperation(
            QStringLiteral("Paper of %1 x %2 tenths of a millimetre is not possible").arg(PaperWidth).arg(PaperHeight));
    const QPageSize size(QSizeF(PaperWidth / 10.0, PaperHeight / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

}  // namespace

TPdfDevice::TPdfDevice(const QString& FileName, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation)
    : FPixelsPerInch(PixelsPerInch)
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    FWriter = std::make_unique<QPdfWriter>(FileName);
    Begin(PaperWidth, PaperHeight, Orientation, QStringLiteral("file \"%1\"").arg(FileName));
}

TPdfDevice::TPdfDevice(QIODevice* Device, int PixelsPerInch, int PaperWidth, int PaperHeight,
                       TPdfOrientation Orientation)
    : FPixelsPerInch(PixelsPerInch)
{
    if (PixelsPerInch <= 0)
        throw EInvalidOperation(QStringLiteral("PDF resolution %1 is not possible").arg(PixelsPerInch));
    if (!Device)
        throw EInvalidOperation(QStringLiteral("PDF device needs a target to write to"));
    FWriter = std::make_unique<QPdfWriter>(Device);
    Begin(PaperWidth, PaperHeight, Orientation, QStringLiteral("the PDF stream"));
}

void TPdfDevice::Begin(int PaperWidth, int PaperHeight, TPdfOrientation Orientation, const QString& Target)
{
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

}  // namespace ivo
