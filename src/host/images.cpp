#include "host/images.h"

#include <QBuffer>
#include <QImageReader>

namespace ivo {

// --- TRasterGraphic ---

void TRasterGraphic::Draw(TDeviceContext& DC, const TRect& Rect) const
{
    DC.StretchImage(Rect, FImage);
}

void TRasterGraphic::SetImage(const QImage& Value)
{
    FImage = Value;
    FData.clear();
    Changed();
}

namespace {

// Decoders show whatever part of a cut-off picture they got; a picture
// without its end marker is damaged and is not shown at all. The general
// decoder leaves the formats that have their own, stricter, class alone.
bool IsComplete(const QByteArray& Bytes, const QByteArray& Format)
{
    if (Format == "jpeg" || Format == "jpg")
        return Bytes.lastIndexOf("\xFF\xD9") > 2;
    if (Format == "gif")
        return Bytes.lastIndexOf(';') > 12;
    return true;
}

}  // namespace

void TRasterGraphic::DecodeImage(const QByteArray& Bytes, const char* Format, const char* Kind)
{
    FImage = QImage();
    FData.clear();
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    if (!IsComplete(Bytes, reader.format()))
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(QLatin1String(Kind)));
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > kMaxBitmapPixels)
        throw EInvalidGraphic(QStringLiteral("%1 image of %2 x %3 pixels is too large")
                                  .arg(QLatin1String(Kind))
                                  .arg(size.width())
                                  .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Invalid %1 image: %2").arg(QLatin1String(Kind), reader.errorString()));
    FImage = std::move(image);
    FData = Bytes;
    Changed();
}

namespace {

void WriteBytes(TStream& Stream, const QByteArray& Bytes)
{
    if (!Bytes.isEmpty())
        Stream.WriteBuffer(Bytes.constData(), Bytes.size());
}

QByteArray Encode(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    if (Image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, Format);
    return bytes;
}

}  // namespace

// --- TBitmap ---

void TBitmap::LoadFromStream(TStream& Stream)
{
    FImage = QImage();
    FData.clear();
    const QByteArray bytes = Stream.ReadAll();
    TBitmapFileHeader file;
    if (!ReadBitmapFileHeader(bytes.constData(), size_t(bytes.size()), file) || file.bfType != 0x4D42)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    const size_t total = size_t(bytes.size());
    const size_t offBits = file.bfOffBits;
    if (offBits < size_t(kBitmapFileHeaderSize) + 12 || offBits > total)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    const char* info = bytes.constData() + kBitmapFileHeaderSize;
    QImage image = DecodeDIB(info, offBits - kBitmapFileHeaderSize, bytes.constData() + offBits, total - offBits);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    FImage = std::move(image);
    FData = bytes;
    Changed();
}

void TBitmap::SaveToStream(TStream& Stream) const
{
    WriteBytes(Stream, FData.isEmpty() ? Encode(FImage, "BMP") : FData);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto copy = std::make_unique<TBitmap>();
    copy->FImage = FImage;
    copy->FData = FData;
    return copy;
}

// --- Decoded formats ---

#define IVO_RASTER_LOAD(Class, Format, Kind)                                     \
    void Class::LoadFromStream(TStream& Stream)                                  \
    {                                                                            \
        DecodeImage(Stream.ReadAll(), Format, Kind);                             \
    }

#define IVO_RASTER_SAVE_AND_CLONE(Class)                                         \
    void Class::SaveToStream(TStream& Stream) const                              \
    {                                                                            \
        WriteBytes(Stream, FData.isEmpty() ? Encode(FImage, "PNG") : FData);     \
    }                                                                            \
    std::unique_ptr<TGraphic> Class::Clone() const                               \
    {                                                                            \
        auto copy = std::make_unique<Class>();                                   \
        copy->FImage = FImage;                                                   \
        copy->FData = FData;                                                     \
        return copy;                                                             \
    }

IVO_RASTER_LOAD(TIcon, "ico", "icon")
IVO_RASTER_LOAD(TPngImage, "png", "PNG")
IVO_RASTER_LOAD(TGIFImage, "gif", "GIF")
IVO_RASTER_LOAD(TJPEGImage, "jpeg", "JPEG")
IVO_RASTER_SAVE_AND_CLONE(TIcon)
IVO_RASTER_SAVE_AND_CLONE(TPngImage)
IVO_RASTER_SAVE_AND_CLONE(TGIFImage)
IVO_RASTER_SAVE_AND_CLONE(TJPEGImage)
IVO_RASTER_SAVE_AND_CLONE(TGeneralImage)

void TGeneralImage::LoadFromStream(TStream& Stream)
{
    const QByteArray bytes = Stream.ReadAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader(&buffer).format();
    static const QList<QByteArray> ownClasses = {"bmp", "dib", "png", "gif", "jpeg", "jpg", "ico", "cur"};
    if (ownClasses.contains(format))
        throw EInvalidGraphic(QStringLiteral("Image is not valid"));
    DecodeImage(bytes, "", "");
}

#undef IVO_RASTER_LOAD
#undef IVO_RASTER_SAVE_AND_CLONE

// --- TPicture ---

void TPicture::SetGraphic(const TGraphic* Value)
{
    TakeGraphic(Value ? Value->Clone() : nullptr);
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> Value)
{
    FGraphic = std::move(Value);
    if (OnChange)
        OnChange(this);
}

void TPicture::Assign(const TPersistent* Source)
{
    if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
        SetGraphic(picture->Graphic());
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        SetGraphic(graphic);
        return;
    }
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    TPersistent::Assign(Source);
}

// --- TCanvas ---

void TCanvas::Draw(int X, int Y, const TGraphic* Graphic)
{
    if (FHandle && Graphic && !Graphic->Empty())
        Graphic->Draw(*FHandle, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic* Graphic)
{
    if (FHandle && Graphic && !Graphic->Empty())
        Graphic->Draw(*FHandle, Rect);
}

}  // namespace ivo
