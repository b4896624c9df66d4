/*
 * Holds a device-independent bitmap file in memory and draws it at its recorded physical size,
 * recognises which kind of picture a stream holds, and reads and writes the 22-byte placeable
 * metafile header. TIvoBitmap::LoadFromStream checks the file header, copies the rest of the
 * stream into FBitmapStream, and then InitBitmap and ReadHeaders derive the offsets and sizes that
 * StretchDraw passes to the device. IvoGetGraphic runs the Ivo* tests in a fixed order, and each
 * candidate loader gets the stream back at the same start position when it fails. The byte readers
 * decode little-endian fields whatever the host's byte order.
 */
#include "output/ivoimg.h"

#include "host/application.h"
#include "host/sysutils.h"

#include <cstring>

namespace ivo {

namespace {

constexpr uint16_t kBitmapType = 19778;  // "BM"

// Both readers assemble the value byte by byte in little-endian order, so they work at any
// alignment and on any host.
uint16_t Word(const char* P) { return uint16_t(uint8_t(P[0]) | uint8_t(P[1]) << 8); }
uint32_t Long(const char* P)
{
    return uint32_t(uint8_t(P[0])) | uint32_t(uint8_t(P[1])) << 8 | uint32_t(uint8_t(P[2])) << 16 |
           uint32_t(uint8_t(P[3])) << 24;
}

// Reads up to Count bytes at the position and puts the position back.
QByteArray Peek(TStream& Stream, int64_t Count)
{
    const int64_t position = Stream.Position();
    QByteArray bytes(Count, '\0');
    const int64_t read = Stream.Read(bytes.data(), Count);
    Stream.SetPosition(position);
    // A short or failed read shrinks the result, so callers compare its size with what they asked
    // for before decoding; a negative read count gives an empty array.
    bytes.resize(std::max<int64_t>(read, 0));
    return bytes;
}

int64_t Remaining(TStream& Stream)
{
    // This is negative when the position lies past the end, which the callers' `<= 0` tests treat
    // as no data.
    return Stream.Size() - Stream.Position();
}

int64_t RowBytes(int64_t Width, int BitCount)
{
    // Each row is padded to a multiple of 4 bytes. For example, width 10 at 24 bits gives ((240 +
    // 31) / 32) * 4 = 8 * 4 = 32 bytes, so 30 bytes of pixels plus 2 of padding.
    return ((Width * BitCount + 31) / 32) * 4;
}

}  // namespace

// --- TIvoBitmap ---

TIvoBitmap::TIvoBitmap() : FPixelsPerInch(TApplication::ScreenPixelsPerInch()) {}

// Every parsed field is reset, but FPixelsPerInch keeps any value set through SetPixelsPerInch.
void TIvoBitmap::Clear()
{
    FBitmapStream.Clear();
    FBitmapInfo.clear();
    FBitmapType = abtNone;
    FMonochrome = false;
    FDIBBits = 0;
    FColorSize = 0;
    FBitsSize = 0;
    FWidth = 0;
    FHeight = 0;
    FCoreHeader = TBitmapCoreHeader();
    FInfoHeader = TBitmapInfoHeader();
}

void TIvoBitmap::LoadFromStream(TStream* Stream)
{
    Clear();
    if (!Stream || Remaining(*Stream) <= 0)
        return;
    char header[kBitmapFileHeaderSize];
    if (Stream->Read(header, kBitmapFileHeaderSize) != kBitmapFileHeaderSize)
        return;
    ReadBitmapFileHeader(header, sizeof header, FBitmapFileHeader);
    if (FBitmapFileHeader.bfType != kBitmapType)
        return;
    // Everything after the file header is copied, so FBitmapStream starts at the size field of the
    // core or info header, and FDIBBits counts from there.
    FBitmapStream.CopyFrom(*Stream, Remaining(*Stream));
    if (FBitmapStream.Size() == 0)
        return;
    InitBitmap();
}

bool TIvoBitmap::ReadHeaders()
{
    const QByteArray& data = FBitmapStream.Data();
    const size_t size = size_t(data.size());
    if (size < 4)
        return false;
    const uint32_t headerSize = Long(data.constData());
    // A 12-byte header is the core form. Its colour entries are 3 bytes each, so an 8-bit image
    // gives 256 * 3 = 768 colour bytes, and the pixels start at 12 + 768 = 780.
    if (headerSize == 12) {
        if (!ReadBitmapCoreHeader(data.constData(), size, FCoreHeader))
            return false;
        const int bits = FCoreHeader.bcBitCount;
        FBitmapType = abtPresMan;
        FMonochrome = FCoreHeader.bcPlanes == 1 && bits == 1;
        const int colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
        FColorSize = uint16_t(colors * 3);
        FDIBBits = 12 + FColorSize;
        FWidth = FCoreHeader.bcWidth;
        FHeight = FCoreHeader.bcHeight;
        // For the core form the pixel size comes from the row arithmetic rather than from the data
        // length, and it is capped so that it fits in int32_t.
        FBitsSize = int32_t(std::min<int64_t>(RowBytes(FWidth, bits) * FHeight, INT32_MAX));
        return true;
    }
    if (headerSize == 40) {
        if (!ReadBitmapInfoHeader(data.constData(), size, FInfoHeader))
            return false;
        const int bits = FInfoHeader.biBitCount;
        FBitmapType = abtWindows;
        FMonochrome = FInfoHeader.biPlanes == 1 && bits == 1;
        // When the header states no colour count, the full table is assumed. For example, 8 bits
        // gives 256 entries * 4 = 1024 bytes, so FDIBBits = 40 + 1024 = 1064. Three 4-byte masks
        // are added for 16 or 32 bits with BI_BITFIELDS.
        if (FInfoHeader.biClrUsed == 0 && bits <= 8 && (bits == 1 || bits == 4 || bits == 8))
            FInfoHeader.biClrUsed = 1u << bits;
        // A colour count the bytes cannot hold is a damaged header.
        const int64_t colorBytes = int64_t(FInfoHeader.biClrUsed) * 4 +
                                   ((bits == 16 || bits == 32) && FInfoHeader.biCompression == BI_BITFIELDS ? 12 : 0);
        if (colorBytes > 0xFFFF)
            return false;
        FColorSize = uint16_t(colorBytes);
        FDIBBits = 40 + FColorSize;
        FWidth = FInfoHeader.biWidth;
        // A negative height (a top-down bitmap) is stored as its magnitude, so the later size
        // checks see a positive row count.
        FHeight = FInfoHeader.biHeight < 0 ? -FInfoHeader.biHeight : FInfoHeader.biHeight;
        const int64_t rest = int64_t(size) - FDIBBits;
        FBitsSize = int32_t(std::clamp<int64_t>(rest, 0, INT32_MAX));
        // The stated image size is used only when it is smaller than the bytes that actually
        // follow the colour table, so FBitsSize never exceeds the data.
        if (FInfoHeader.biSizeImage != 0 && int64_t(FInfoHeader.biSizeImage) < rest)
            FBitsSize = int32_t(FInfoHeader.biSizeImage);
        return true;
    }
    return false;
}

void TIvoBitmap::InitBitmap()
{
    if (!ReadHeaders()) {
        Clear();
        return;
    }
    const int64_t size = FBitmapStream.Size();
    // Core bitmaps have no compression field, so they are checked as BI_RGB.
    const int bits = FBitmapType == abtPresMan ? FCoreHeader.bcBitCount : FInfoHeader.biBitCount;
    const uint32_t compression = FBitmapType == abtPresMan ? BI_RGB : FInfoHeader.biCompression;
    // Refused before any pixel memory exists: sizes the data cannot be.
    const bool impossible = FWidth <= 0 || FHeight <= 0 || bits <= 0 ||
                            int64_t(FWidth) * FHeight > kMaxBitmapPixels || FDIBBits > size ||
                            ((compression == BI_RGB || compression == BI_BITFIELDS) &&
                             RowBytes(FWidth, bits) * FHeight > size - FDIBBits);
    if (impossible) {
        Clear();
        return;
    }
    // The device takes the header and colour table as one block, which is the first FDIBBits bytes
    // of the stored data.
    FBitmapInfo = FBitmapStream.Data().left(FDIBBits);
}

int TIvoBitmap::GetWidth(HDC DC) const
{
    if (Empty() || !DC)
        return 0;
    // The recorded pixels-per-metre are turned into pixels per inch. For example, MulDiv(3780,
    // 254, 10000) = 96, so a 192-pixel-wide bitmap on a 600-dpi device is 192 * 600 / 96 = 1200
    // device pixels.
    int resolution = FPixelsPerInch;
    if (FBitmapType == abtWindows && FInfoHeader.biXPelsPerMeter != 0)
        resolution = MulDiv(FInfoHeader.biXPelsPerMeter, 254, 10000);
    return MulDiv(FWidth, DC->GetDeviceCaps(LOGPIXELSX), resolution);
}

int TIvoBitmap::GetHeight(HDC DC) const
{
    if (Empty() || !DC)
        return 0;
    int resolution = FPixelsPerInch;
    if (FBitmapType == abtWindows && FInfoHeader.biYPelsPerMeter != 0)
        resolution = MulDiv(FInfoHeader.biYPelsPerMeter, 254, 10000);
    return MulDiv(FHeight, DC->GetDeviceCaps(LOGPIXELSY), resolution);
}

void TIvoBitmap::Draw(HDC DC, int X, int Y)
{
    StretchDraw(DC, TRect{X, Y, X + GetWidth(DC), Y + GetHeight(DC)});
}

void TIvoBitmap::StretchDraw(HDC DC, const TRect& Rect)
{
    if (Empty() || !DC)
        return;
    // SaveDC and RestoreDC bracket the call so that any device state changed by StretchDIBits is
    // restored for the caller.
    const int saved = DC->SaveDC();
    const QByteArray& data = FBitmapStream.Data();
    const size_t available = size_t(data.size() - FDIBBits);
    // FBitsSize is clamped to the bytes after FDIBBits so that the device is never told to read
    // past the stored data.
    const size_t bitsSize = std::min(size_t(std::max(FBitsSize, 0)), available);
    DC->StretchDIBits(Rect.Left, Rect.Top, Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1, 0, 0, FWidth,
                      FHeight, data.constData() + FDIBBits, bitsSize, FBitmapInfo.constData(),
                      size_t(FBitmapInfo.size()));
    DC->RestoreDC(saved);
}

// --- Recognition ---

bool IvoIsBlob(TStream& Stream)
{
    // On success the position is left at 8, just past the blob header, so later readers start at
    // the picture itself.
    Stream.SetPosition(0);
    const int64_t size = Stream.Size();
    char header[8];
    if (size >= 8 && Stream.Read(header, 8) == 8 && Word(header) == 1 && Word(header + 2) == 256 &&
        int64_t(int32_t(Long(header + 4))) == size - 8)
        return true;
    Stream.SetPosition(0);
    return false;
}

bool IvoIsBitmap(TStream& Stream)
{
    const QByteArray bytes = Peek(Stream, 2);
    return bytes.size() == 2 && Word(bytes.constData()) == kBitmapType;
}

bool IvoIsEMF(TStream& Stream)
{
    if (Remaining(Stream) <= 108)
        return false;
    const QByteArray bytes = Peek(Stream, 44);
    // The record type at offset 0 must be 1, and the signature must sit at offset 40.
    return bytes.size() == 44 && Long(bytes.constData()) == 1 && Long(bytes.constData() + 40) == 0x464D4520;
}

bool IvoIsPlaceWMF(TStream& Stream)
{
    if (Remaining(Stream) <= kIvoPlaceMetaHeaderSize)
        return false;
    const QByteArray bytes = Peek(Stream, kIvoPlaceMetaHeaderSize);
    if (bytes.size() != kIvoPlaceMetaHeaderSize || Long(bytes.constData()) != IvoPlaceHeadKey)
        return false;
    // The checksum is the XOR of the first ten 16-bit words, which is the same rule
    // IvoFillPlaceHead uses to write it.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= Word(bytes.constData() + 2 * i);
    return sum == Word(bytes.constData() + 20);
}

bool IvoIsIcon(TStream& Stream)
{
    if (Remaining(Stream) <= 0)
        return false;
    const QByteArray bytes = Peek(Stream, 6);
    // Only the type word is checked, so this test matches loosely; the icon loader that follows
    // decides whether the data really is an icon.
    return bytes.size() == 6 && Word(bytes.constData() + 2) < 2;
}

namespace {

// Error, when given, receives the reason the data did not load as T (only
// the first reason: the kind the data claims to be is tried first).
template <typename T>
std::unique_ptr<TGraphic> TryLoad(TStream& Stream, int64_t Start, QString* Error = nullptr)
{
    // On success the stream is left wherever the loader stopped. Only failure rewinds it to Start,
    // so each later candidate reads from the same place.
    auto graphic = std::make_unique<T>();
    try {
        graphic->LoadFromStream(Stream);
        if (!graphic->Empty())
            return graphic;
    } catch (const Exception& e) {
        // Not this kind: the next candidate gets the stream from the start.
        if (Error && Error->isEmpty())
            *Error = e.Message();
    } catch (const std::exception&) {
    }
    // A loader that returns an empty graphic without throwing also lands here, and it records no
    // error.
    Stream.SetPosition(Start);
    return nullptr;
}

// The signature at the stream's position names this kind of picture.
bool Signed(TStream& Stream, const char* Signature)
{
    const size_t length = std::strlen(Signature);
    const QByteArray bytes = Peek(Stream, int64_t(length));
    return size_t(bytes.size()) == length && std::memcmp(bytes.constData(), Signature, length) == 0;
}

}  // namespace

std::unique_ptr<TGraphic> IvoGetGraphic(TStream* Stream)
{
    return IvoGetGraphic(Stream, nullptr);
}

std::unique_ptr<TGraphic> IvoGetGraphic(TStream* Stream, QString* Problem)
{
    if (!Stream)
        return nullptr;
    // The blob header, if present, is skipped first, so start marks the picture data for every
    // candidate.
    IvoIsBlob(*Stream);
    const int64_t start = Stream->Position();
    QString why;
    QString* claimed = Problem ? &why : nullptr;
    // A loader's error is kept only when the data carries that kind's signature, so a PNG failure
    // is not reported for data that never claimed to be PNG.
    const auto claims = [&](const char* Signature) { return Signed(*Stream, Signature) ? claimed : nullptr; };
    std::unique_ptr<TGraphic> graphic;
    if (IvoIsBitmap(*Stream) && (graphic = TryLoad<TBitmap>(*Stream, start, claimed)))
        return graphic;
    if ((IvoIsEMF(*Stream) || IvoIsPlaceWMF(*Stream)) && (graphic = TryLoad<TMetafile>(*Stream, start, claimed)))
        return graphic;
    // Icons and the general decoder pass no error pointer, so their failures never become the
    // reported problem.
    if (IvoIsIcon(*Stream) && (graphic = TryLoad<TIcon>(*Stream, start)))
        return graphic;
    if ((graphic = TryLoad<TPngImage>(*Stream, start, claims("\x89PNG\r\n\x1a\n"))) ||
        (graphic = TryLoad<TGIFImage>(*Stream, start, claims("GIF8"))) ||
        (graphic = TryLoad<TJPEGImage>(*Stream, start, claims("\xFF\xD8\xFF"))) ||
        (graphic = TryLoad<TGeneralImage>(*Stream, start)))
        return graphic;
    // why holds the first claimed kind's error, because TryLoad writes only while it is still
    // empty.
    if (Problem)
        *Problem = why.isEmpty() ? QStringLiteral("the data is not a picture of a kind that can be shown") : why;
    return nullptr;
}

// --- Placeable metafile header ---

QByteArray TIvoPlaceMetaHeader::ToBytes() const
{
    QByteArray bytes(kIvoPlaceMetaHeaderSize, '\0');
    char* p = bytes.data();
    // Fields are written little-endian, and put32 writes its low half first. The sizes 4 + 2 + 8 +
    // 2 + 4 + 2 add up to exactly 22 bytes.
    const auto put16 = [&p](uint16_t v) {
        *p++ = char(v & 0xFF);
        *p++ = char(v >> 8);
    };
    const auto put32 = [&put16](uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    };
    put32(Key);
    put16(uint16_t(Hmf));
    for (int16_t v : BBox)
        put16(uint16_t(v));
    put16(Inch);
    put32(Reserved);
    put16(CheckSum);
    return bytes;
}

// Data must point to at least kIvoPlaceMetaHeaderSize readable bytes; nothing here checks the
// length.
TIvoPlaceMetaHeader TIvoPlaceMetaHeader::FromBytes(const char* Data)
{
    TIvoPlaceMetaHeader h;
    h.Key = Long(Data);
    h.Hmf = int16_t(Word(Data + 4));
    for (int i = 0; i < 4; ++i)
        h.BBox[i] = int16_t(Word(Data + 6 + 2 * i));
    h.Inch = Word(Data + 14);
    h.Reserved = Long(Data + 16);
    h.CheckSum = Word(Data + 20);
    return h;
}

bool IvoIsPlaceableMetaFile(TStream& Stream)
{
    Stream.SetPosition(0);
    char bytes[kIvoPlaceMetaHeaderSize];
    // The position is left after the bytes read, not restored to 0.
    return Stream.Read(bytes, kIvoPlaceMetaHeaderSize) == kIvoPlaceMetaHeaderSize &&
           Long(bytes) == IvoPlaceHeadKey;
}

void IvoFillPlaceHead(TIvoPlaceMetaHeader& Header)
{
    Header.Key = IvoPlaceHeadKey;
    Header.Hmf = 0;
    Header.Reserved = 0;
    // CheckSum sits at offset 20, outside the ten words summed, so any old checksum value does not
    // affect the new one.
    const QByteArray bytes = Header.ToBytes();
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= Word(bytes.constData() + 2 * i);
    Header.CheckSum = sum;
}

}  // namespace ivo
