#pragma once

// Images of the output: the device-independent bitmap drawer, the graphic
// recogniser that turns stored picture data into a host graphic, and the
// placeable metafile header.

#include "host/devicecontext.h"
#include "host/images.h"
#include "host/streams.h"
#include "host/types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

enum TIvoBitmapType : uint8_t { abtNone, abtWindows, abtPresMan };

class TIvoImage {
public:
    virtual ~TIvoImage() = default;
};

// A device-independent bitmap held in memory as its file's bytes, drawn at
// its physical size. The drawing devices are true-colour, so the colour
// table goes to the device with the pixels and no logical palette is made.
class TIvoBitmap : public TIvoImage {
public:
    TIvoBitmap();

    // Reads a bitmap file from the stream's position; anything that is not
    // one (no "BM", a header other than 12 or 40 bytes, sizes the bytes
    // cannot hold, more than 2^28 pixels) leaves the bitmap empty.
    void LoadFromStream(TStream* Stream);
    // At (X, Y) with the physical size the bitmap records.
    void Draw(HDC DC, int X, int Y);
    // Into Rect, whose Right and Bottom are inside: the bitmap covers
    // Right − Left + 1 by Bottom − Top + 1 device pixels.
    void StretchDraw(HDC DC, const TRect& Rect);
    // Device pixels for the physical size; 0 when empty.
    int GetWidth(HDC DC) const;
    int GetHeight(HDC DC) const;
    void Clear();

    bool Empty() const { return FBitmapType == abtNone; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The resolution assumed when the bitmap records none; the screen's at first.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    bool Monochrome() const { return FMonochrome; }
    TIvoBitmapType BitmapType() const { return FBitmapType; }
    const TBitmapInfoHeader& InfoHeader() const { return FInfoHeader; }
    uint16_t ColorSize() const { return FColorSize; }
    int32_t BitsSize() const { return FBitsSize; }

private:
    void InitBitmap();
    bool ReadHeaders();

    int64_t FDIBBits = 0;  // offset of the pixel data in FBitmapStream
    bool FMonochrome = false;
    TIvoBitmapType FBitmapType = abtNone;
    TBitmapFileHeader FBitmapFileHeader;
    TMemoryStream FBitmapStream;
    TBitmapCoreHeader FCoreHeader;
    TBitmapInfoHeader FInfoHeader;
    uint16_t FColorSize = 0;
    int32_t FBitsSize = 0;
    QByteArray FBitmapInfo;  // header and colour table as the device takes them
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FPixelsPerInch;
};

// --- Graphic recognition ---

// From position 0: a stored database graphic's 8-byte header (Word 1,
// Word 256, LongInt size − 8) is skipped and true returned; otherwise the
// stream is left at 0.
bool IvoIsBlob(TStream& Stream);
// At the current position, which is kept: the letters BM.
bool IvoIsBitmap(TStream& Stream);
// More than 108 bytes remain, type 1 and the " EMF" signature at offset 40.
bool IvoIsEMF(TStream& Stream);
// More than 22 bytes remain, the placeable key and a matching checksum.
bool IvoIsPlaceWMF(TStream& Stream);
// Data remains and the second Word (the resource type) is below 2.
bool IvoIsIcon(TStream& Stream);
// The graphic the stream holds, tried as bitmap, metafile, icon, PNG, GIF,
// JPEG and any other decodable image in that order; none when nothing
// loads. Never raises for bad data. The caller owns the result.
std::unique_ptr<TGraphic> IvoGetGraphic(TStream* Stream);
// The same; when nothing loads, Problem (if given) says why: the error of
// the kind the data's signature names (a PNG's CRC error, say), or that
// the data is of no kind known.
std::unique_ptr<TGraphic> IvoGetGraphic(TStream* Stream, QString* Problem);

// --- Placeable metafile header ---

constexpr uint32_t IvoPlaceHeadKey = 0x9AC6CDD7;

struct TIvoPlaceMetaHeader {  // 22 bytes as stored
    uint32_t Key = 0;
    int16_t Hmf = 0;
    int16_t BBox[4] = {0, 0, 0, 0};  // left, top, right, bottom
    uint16_t Inch = 0;
    uint32_t Reserved = 0;
    uint16_t CheckSum = 0;

    // The 22 stored bytes, and reading them back.
    QByteArray ToBytes() const;
    static TIvoPlaceMetaHeader FromBytes(const char* Data);
};
constexpr int kIvoPlaceMetaHeaderSize = 22;

// From position 0 reads 22 bytes: true when all were there and the first
// LongInt is the placeable key.
bool IvoIsPlaceableMetaFile(TStream& Stream);
// Key, Hmf, Reserved and the checksum over the first ten Words; the caller
// fills BBox and Inch first.
void IvoFillPlaceHead(TIvoPlaceMetaHeader& Header);

}  // namespace ivo
#pragma GCC visibility pop
