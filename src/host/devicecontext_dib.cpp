// Device-independent bitmaps: the stored headers and the pixel decoder.
// Nothing here trusts its input: sizes are checked against the bytes there
// are before anything is read or allocated.

#include "host/devicecontext.h"

#include <bit>
#include <cstring>

namespace ivo {

namespace {

// Both helpers read little-endian byte by byte, so the result does not depend on the host's byte
// order or on pointer alignment.
uint16_t Word(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t Long(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// One channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;

    // Shift is the position of the lowest mask bit, and Max holds as many one bits as the mask
    // has. For the mask 0x7C00, Shift is 10 and Max is 31, so a channel value of 16 scales to 16 *
    // 255 / 31 = 131.
    explicit TChannel(uint32_t AMask) : Mask(AMask)
    {
        if (Mask == 0)
            return;
        Shift = std::countr_zero(Mask);
        const int bits = std::min(32, std::popcount(Mask));
        // A full 32-bit mask cannot use 1u << 32, so it gets 0xFFFFFFFF directly. A zero mask
        // leaves Max at 0, and every value then reads as 0.
        Max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    }
    int Value(uint32_t Pixel) const
    {
        if (Max == 0)
            return 0;
        // The product is formed in 64 bits, so it cannot overflow even when Max spans 32 bits.
        return int(uint64_t((Pixel & Mask) >> Shift) * 255 / Max);
    }
};

// Height is kept positive, with TopDown recording the sign. HeaderSize is where the colour table
// starts, and ColorCount stays 0 for depths above 8 bits.
struct TDIBLayout {
    int64_t Width = 0;
    int64_t Height = 0;  // absolute
    bool TopDown = false;
    int BitCount = 0;
    uint32_t Compression = BI_RGB;
    size_t HeaderSize = 0;
    size_t ColorEntrySize = 4;
    size_t ColorCount = 0;
    uint32_t Masks[3] = {0, 0, 0};
};

bool ReadLayout(const uint8_t* Info, size_t InfoSize, TDIBLayout& L)
{
    if (!Info || InfoSize < 4)
        return false;
    // The first four bytes give the header length. A length of 12 selects the core header; 40 or
    // more selects the info header, provided it fits in InfoSize.
    L.HeaderSize = Long(Info);
    if (L.HeaderSize == 12) {
        TBitmapCoreHeader core;
        if (!ReadBitmapCoreHeader(Info, InfoSize, core))
            return false;
        L.Width = core.bcWidth;
        L.Height = core.bcHeight;
        L.BitCount = core.bcBitCount;
        // Core colour entries are 3 bytes and always fill the whole table for the depth.
        L.ColorEntrySize = 3;
        L.ColorCount = L.BitCount <= 8 ? size_t(1) << L.BitCount : 0;
    } else if (L.HeaderSize >= 40 && L.HeaderSize <= InfoSize) {
        TBitmapInfoHeader info;
        if (!ReadBitmapInfoHeader(Info, InfoSize, info))
            return false;
        L.Width = info.biWidth;
        L.TopDown = info.biHeight < 0;
        L.Height = info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight);
        L.BitCount = info.biBitCount;
        L.Compression = info.biCompression;
        if (L.BitCount <= 8) {
            const size_t full = size_t(1) << L.BitCount;
            // A biClrUsed of 0 means the full table, and larger values are capped at 2 to the
            // power of the depth.
            L.ColorCount = info.biClrUsed == 0 ? full : std::min<size_t>(info.biClrUsed, full);
        }
        if (L.Compression == BI_BITFIELDS) {
            // Longer headers hold the masks; the 40-byte one is followed by them.
            const size_t at = 40;
            if (at + 12 > InfoSize)
                return false;
            for (int i = 0; i < 3; ++i)
                L.Masks[i] = Long(Info + at + 4 * i);
            // Only after a plain 40-byte header does the colour table start 12 bytes further on,
            // after the masks.
            if (L.HeaderSize == 40)
                L.HeaderSize += 12;
        }
    } else {
        return false;
    }
    const bool knownDepth = L.BitCount == 1 || L.BitCount == 4 || L.BitCount == 8 || L.BitCount == 16 ||
                            L.BitCount == 24 || L.BitCount == 32;
    // Any other compression, such as run-length coding, is rejected.
    const bool knownCompression =
        L.Compression == BI_RGB || (L.Compression == BI_BITFIELDS && (L.BitCount == 16 || L.BitCount == 32));
    if (!knownDepth || !knownCompression || L.Width <= 0 || L.Height <= 0)
        return false;
    // When no masks are given, 16 bits are read as 5-5-5 with the top bit unused, and 32 bits as
    // 8-8-8 with the top byte ignored.
    if (L.Compression == BI_RGB && L.BitCount == 16) {
        L.Masks[0] = 0x7C00, L.Masks[1] = 0x03E0, L.Masks[2] = 0x001F;
    } else if (L.Compression == BI_RGB && L.BitCount == 32) {
        L.Masks[0] = 0xFF0000, L.Masks[1] = 0xFF00, L.Masks[2] = 0xFF;
    }
    // The whole colour table must fit. For example, an 8-bit bitmap with a 40-byte header needs 40
    // + 256 * 4 = 1064 bytes.
    return L.HeaderSize + L.ColorCount * L.ColorEntrySize <= InfoSize;
}

}  // namespace

bool ReadBitmapFileHeader(const void* Data, size_t Size, TBitmapFileHeader& H)
{
    // The type field is read but not checked here.
    if (!Data || Size < size_t(kBitmapFileHeaderSize))
        return false;
    const auto* p = static_cast<const uint8_t*>(Data);
    H.bfType = Word(p);
    H.bfSize = Long(p + 2);
    H.bfReserved1 = Word(p + 6);
    H.bfReserved2 = Word(p + 8);
    H.bfOffBits = Long(p + 10);
    return true;
}

bool ReadBitmapCoreHeader(const void* Data, size_t Size, TBitmapCoreHeader& H)
{
    if (!Data || Size < 12)
        return false;
    const auto* p = static_cast<const uint8_t*>(Data);
    H.bcSize = Long(p);
    H.bcWidth = Word(p + 4);
    H.bcHeight = Word(p + 6);
    H.bcPlanes = Word(p + 8);
    H.bcBitCount = Word(p + 10);
    return true;
}

bool ReadBitmapInfoHeader(const void* Data, size_t Size, TBitmapInfoHeader& H)
{
    if (!Data || Size < 40)
        return false;
    const auto* p = static_cast<const uint8_t*>(Data);
    H.biSize = Long(p);
    // Width, height and resolution are signed, so the unsigned words are reinterpreted as int32_t.
    H.biWidth = int32_t(Long(p + 4));
    H.biHeight = int32_t(Long(p + 8));
    H.biPlanes = Word(p + 12);
    H.biBitCount = Word(p + 14);
    H.biCompression = Long(p + 16);
    H.biSizeImage = Long(p + 20);
    H.biXPelsPerMeter = int32_t(Long(p + 24));
    H.biYPelsPerMeter = int32_t(Long(p + 28));
    H.biClrUsed = Long(p + 32);
    H.biClrImportant = Long(p + 36);
    return true;
}

QImage DecodeDIB(const void* Info, size_t InfoSize, const void* Bits, size_t BitsSize)
{
    TDIBLayout L;
    const auto* info = static_cast<const uint8_t*>(Info);
    // Every failure returns a null QImage.
    if (!ReadLayout(info, InfoSize, L) || !Bits)
        return {};
    if (L.Width * L.Height > kMaxBitmapPixels)
        return {};
    // Rows are padded to whole 4-byte words. For example, 3 pixels at 24 bits are 72 bits, which
    // round up to 96 bits, so each row takes 12 bytes.
    const int64_t stride = ((L.Width * L.BitCount + 31) / 32) * 4;
    // Every padded row must lie within BitsSize before any row is read.
    if (stride * L.Height > int64_t(BitsSize))
        return {};

    std::vector<QRgb> colors(L.ColorCount);
    const uint8_t* table = info + L.HeaderSize;
    for (size_t i = 0; i < L.ColorCount; ++i) {
        const uint8_t* e = table + i * L.ColorEntrySize;
        colors[i] = qRgb(e[2], e[1], e[0]);  // stored blue, green, red
    }
    const TChannel red(L.Masks[0]), green(L.Masks[1]), blue(L.Masks[2]);

    QImage image(int(L.Width), int(L.Height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const auto* bits = static_cast<const uint8_t*>(Bits);
    for (int64_t row = 0; row < L.Height; ++row) {
        const uint8_t* src = bits + row * stride;
        // A bottom-up bitmap stores its last row first, so source row 0 goes to scan line Height -
        // 1.
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(int(L.TopDown ? row : L.Height - 1 - row)));
        for (int64_t x = 0; x < L.Width; ++x) {
            switch (L.BitCount) {
            case 1:
            case 4:
            case 8: {
                // Packed pixels fill each byte from the high bits down. At 4 bits, pixel 1 starts
                // at bit 4, so the shift is 8 - 4 - 4 = 0 and the pixel is the low nibble of byte
                // 0.
                const int64_t bit = x * L.BitCount;
                const int shift = 8 - L.BitCount - int(bit % 8);
                const size_t index = (src[bit / 8] >> shift) & ((1u << L.BitCount) - 1);
                // An index past a shortened colour table gives black.
                dst[x] = index < colors.size() ? colors[index] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const uint32_t px = Word(src + 2 * x);
                dst[x] = qRgb(red.Value(px), green.Value(px), blue.Value(px));
                break;
            }
            case 24:
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            // 32 bits is the only depth left for this branch.
            default: {
                const uint32_t px = Long(src + 4 * x);
                dst[x] = qRgb(red.Value(px), green.Value(px), blue.Value(px));
                break;
            }
            }
        }
    }
    return image;
}

}  // namespace ivo
