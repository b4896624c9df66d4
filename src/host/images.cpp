#include "host/images.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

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

// --- PNG data checked before Qt decodes it ---
//
// libpng writes its errors to standard error itself when Qt decodes a
// damaged PNG, and a report that shows the picture on every record prints
// them every time. So libpng reads the data here first, with handlers of
// ours that keep its message, and Qt sees only data libpng reads whole.

struct TPngCheck {
    const QByteArray* Bytes = nullptr;
    size_t At = 0;
    std::vector<png_byte> Row;
    char Error[200] = {};
};

void ReadPngBytes(png_structp Png, png_bytep Out, size_t Count)
{
    auto* check = static_cast<TPngCheck*>(png_get_io_ptr(Png));
    const size_t size = size_t(check->Bytes->size());
    if (size - check->At < Count)
        png_error(Png, "the data ends before the picture does");
    std::memcpy(Out, check->Bytes->constData() + check->At, Count);
    check->At += Count;
}

void KeepPngError(png_structp Png, png_const_charp Message)
{
    auto* check = static_cast<TPngCheck*>(png_get_error_ptr(Png));
    std::strncpy(check->Error, Message ? Message : "damaged data", sizeof check->Error - 1);
    png_longjmp(Png, 1);
}

// Warnings are about data libpng mends or leaves out (a damaged text
// chunk, a colour profile it does not trust); the picture still shows.
void IgnorePngWarning(png_structp, png_const_charp) {}

// Reads every row once; false with Check.Error set when libpng stops.
// Nothing of this frame changes between setjmp and the jump back: the
// rows go into Check, which the caller holds.
bool ReadEveryRow(png_structp Png, png_infop Info, TPngCheck& Check)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_info(Png, Info);
    const png_uint_32 width = png_get_image_width(Png, Info);
    const png_uint_32 height = png_get_image_height(Png, Info);
    // Too large to draw: the caller refuses it by its size, unread.
    if (int64_t(width) * height > kMaxBitmapPixels)
        return true;
    const int passes = png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    Check.Row.resize(png_get_rowbytes(Png, Info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(Png, Check.Row.data(), nullptr);
    png_read_end(Png, nullptr);
    return true;
}

// Empty when libpng reads Bytes whole, else why it cannot.
QString PngProblem(const QByteArray& Bytes)
{
    TPngCheck check;
    check.Bytes = &Bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &check, KeepPngError, IgnorePngWarning);
    if (!png)
        return QStringLiteral("out of memory");
    png_infop info = png_create_info_struct(png);
    bool read = false;
    if (info) {
        png_set_read_fn(png, &check, ReadPngBytes);
        read = ReadEveryRow(png, info, check);
    } else {
        std::strcpy(check.Error, "out of memory");
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return read ? QString() : QString::fromLatin1(check.Error);
}

// The pictures of this thread that were read whole lately: a report draws
// its logo on every page, and the check need not run every time.
bool CheckedBefore(const QByteArray& Bytes, bool Remember)
{
    thread_local std::array<QByteArray, 8> checked;
    thread_local size_t next = 0;
    for (const QByteArray& known : checked)
        if (known.size() == Bytes.size() && known == Bytes)
            return true;
    if (Remember) {
        checked[next] = Bytes;
        next = (next + 1) % checked.size();
    }
    return false;
}

// --- Qt's own messages while a picture decodes ---
//
// Qt's image plug-ins report damage through Qt's message handler ("Corrupt
// JPEG data", libpng's warnings) as well as in the reader's error. While
// this thread decodes, those messages are dropped: the caller gets the
// error. Every other message goes to the handler there was before.

thread_local int DecodingDepth = 0;
QtMessageHandler PreviousHandler = nullptr;

void FilterImageMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    const bool imageIo = Context.category && std::strncmp(Context.category, "qt.gui.imageio", 14) == 0;
    if (DecodingDepth > 0 && (imageIo || Message.startsWith(QLatin1String("libpng"))))
        return;
    if (PreviousHandler)
        PreviousHandler(Type, Context, Message);
    else
        qt_message_output(Type, Context, Message);
}

class TQuietDecoding {
public:
    TQuietDecoding()
    {
        static const bool installed = [] {
            PreviousHandler = qInstallMessageHandler(FilterImageMessages);
            return true;
        }();
        (void)installed;
        ++DecodingDepth;
    }
    ~TQuietDecoding() { --DecodingDepth; }
    TQuietDecoding(const TQuietDecoding&) = delete;
    TQuietDecoding& operator=(const TQuietDecoding&) = delete;
};

}  // namespace

void TRasterGraphic::DecodeImage(const QByteArray& Bytes, const char* Format, const char* Kind)
{
    FImage = QImage();
    FData.clear();
    const TQuietDecoding quiet;
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    if (!IsComplete(Bytes, reader.format()))
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(QLatin1String(Kind)));
    if (reader.format() == "png" && !CheckedBefore(Bytes, false)) {
        const QString problem = PngProblem(Bytes);
        if (!problem.isEmpty())
            throw EInvalidGraphic(QStringLiteral("Invalid %1 image: %2").arg(QLatin1String(Kind), problem));
        CheckedBefore(Bytes, true);
    }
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
