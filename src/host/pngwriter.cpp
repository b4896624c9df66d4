// A PNG encoder for page pictures: each row filtered against the row above
// (white margins and repeated rows become zeros), one zlib stream packed by
// libdeflate at a fast level.

#include "host/pngwriter.h"

#include <libdeflate.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace ivo {

namespace {

constexpr int kCompressionLevel = 3;

// Writes V big-endian, the byte order PNG uses for every number: 256 becomes the bytes 00 00 01
// 00.
void PutU32(std::string& Out, uint32_t V)
{
    const char bytes[4] = {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
    Out.append(bytes, 4);
}

// The length field counts only the data, while the CRC covers the four type bytes and the data.
// That is why start is taken before the type is appended and Size + 4 bytes are checksummed.
void PutChunk(std::string& Out, const char* Type, const char* Data, size_t Size)
{
    PutU32(Out, uint32_t(Size));
    const size_t start = Out.size();
    Out.append(Type, 4);
    Out.append(Data, Size);
    PutU32(Out, libdeflate_crc32(0, Out.data() + start, Size + 4));
}

// Stops at the first pixel whose channels differ and ignores alpha; an image with no pixels counts
// as grey. EncodePagePng calls it only once alpha has been ruled out.
bool AllGrey(const QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    }
    return true;
}

// An image that has an alpha channel but only opaque pixels is written without alpha, saving a
// quarter of the data.
bool AllOpaque(const QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

struct TCompressorDeleter {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
};

}  // namespace

// Formats other than RGB32 and ARGB32, premultiplied ARGB included, are converted first, so that
// every scan line can be read as QRgb values with straight (not premultiplied) alpha, which PNG
// stores.
QByteArray EncodePagePng(const QImage& Source)
{
    if (Source.isNull())
        return QByteArray();
    const QImage argb = Source.format() == QImage::Format_RGB32 || Source.format() == QImage::Format_ARGB32
                            ? Source
                            : Source.convertToFormat(Source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                              : QImage::Format_RGB32);
    const bool alpha = argb.hasAlphaChannel() && !AllOpaque(argb);
    const bool grey = !alpha && AllGrey(argb);
    // The bytes per pixel: a 100-pixel row takes 100 bytes in grey, 300 in RGB and 400 in RGBA,
    // plus one filter byte per row in raw.
    const int channels = grey ? 1 : alpha ? 4 : 3;
    const int width = argb.width(), height = argb.height();
    const size_t rowBytes = size_t(width) * size_t(channels);

    // Each row: the filter byte (2, "up") and the differences from the row above.
    std::string raw(size_t(height) * (rowBytes + 1), '\0');
    // previous starts as zeros, so the first row's "up" differences are its own bytes.
    std::string previous(rowBytes, '\0'), current(rowBytes, '\0');
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* out = reinterpret_cast<uint8_t*>(current.data());
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            // AllGrey proved red, green and blue equal here, so red alone is the grey level.
            if (grey) {
                out[x] = uint8_t(qRed(p));
            } else {
                uint8_t* o = out + size_t(x) * size_t(channels);
                o[0] = uint8_t(qRed(p));
                o[1] = uint8_t(qGreen(p));
                o[2] = uint8_t(qBlue(p));
                if (alpha)
                    o[3] = uint8_t(qAlpha(p));
            }
        }
        auto* row = reinterpret_cast<uint8_t*>(raw.data()) + size_t(y) * (rowBytes + 1);
        row[0] = 2;
        const auto* above = reinterpret_cast<const uint8_t*>(previous.data());
        // The difference wraps modulo 256 in uint8_t. A byte of 10 under 250 is stored as 16, and
        // the decoder gets 10 back from (250 + 16) mod 256.
        for (size_t i = 0; i < rowBytes; ++i)
            row[1 + i] = uint8_t(out[i] - above[i]);
        // The row just built becomes the row above; the old buffer is reused and fully overwritten
        // by the next row.
        previous.swap(current);
    }

    // One compressor per thread, made on the thread's first call and freed by TCompressorDeleter
    // when the thread ends, so threads encoding at once never share one.
    thread_local std::unique_ptr<libdeflate_compressor, TCompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    // A null compressor means the allocation failed.
    if (!compressor)
        throw std::bad_alloc();
    // Sized to libdeflate's worst case for this input, then cut to the bytes actually written.
    std::string packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()), '\0');
    packed.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), packed.data(), packed.size()));

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, uint32_t(width));
    PutU32(header, uint32_t(height));
    header += char(8);                                  // bits per sample
    header += char(grey ? 0 : alpha ? 6 : 2);           // grey, RGBA, RGB
    header.append(3, '\0');                             // deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", header.data(), header.size());
    // The physical size chunk is written only when both densities are known; Qt keeps them in dots
    // per metre, the unit PNG uses, so they pass through unchanged.
    if (Source.dotsPerMeterX() > 0 && Source.dotsPerMeterY() > 0) {
        std::string physical;
        PutU32(physical, uint32_t(Source.dotsPerMeterX()));
        PutU32(physical, uint32_t(Source.dotsPerMeterY()));
        physical += char(1);                            // per metre
        PutChunk(png, "pHYs", physical.data(), physical.size());
    }
    PutChunk(png, "IDAT", packed.data(), packed.size());
    PutChunk(png, "IEND", nullptr, 0);
    return QByteArray(png.data(), qsizetype(png.size()));
}

}  // namespace ivo
