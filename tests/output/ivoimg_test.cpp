/*
 * Tests bitmap loading and drawing and the functions that recognise picture formats from a
 * stream's leading bytes. Pictures are built in memory: MonochromeBmp and the core-header case
 * write bitmap files byte by byte with Put16 and Put32, Encoded has QImage write PNG, JPEG or ICO,
 * and WithBlobHeader puts an eight-byte size header in front. Each case wraps the bytes in a
 * TMemoryStream through StreamOf, loads or probes them, and draws onto a TImageDevice whose image
 * InkBounds scans for anything not white.
 */
#include "output/ivoimg.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace ivo {
namespace {

constexpr QRgb kWhite = 0xFFFFFF;

// Returns the smallest rectangle covering every pixel whose RGB part is not white, alpha masked
// off; an all-white image gives an empty QRect, which the tests read as nothing drawn.
QRect InkBounds(const QImage& Image)
{
    QRect bounds;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != kWhite)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Writes the low 16 bits of V little-endian at At and At + 1; Put32 writes the low half first, so
// 0x00012345 becomes 45 23 01 00.
void Put16(QByteArray& B, int At, uint32_t V)
{
    B[At] = char(V & 0xFF);
    B[At + 1] = char((V >> 8) & 0xFF);
}

void Put32(QByteArray& B, int At, uint32_t V)
{
    Put16(B, At, V & 0xFFFF);
    Put16(B, At + 2, V >> 16);
}

// A bitmap file: a one-bit picture, every pixel in colour 0 (black), with
// the header size and resolution given.
QByteArray MonochromeBmp(int Width, int Height, int PixelsPerMetre, uint32_t HeaderSize = 40)
{
    // Each row of one-bit pixels is padded to whole 32-bit words: 300 pixels need ten words, 40
    // bytes, and 9 pixels still take 4.
    const int stride = ((Width + 31) / 32) * 4;
    const int colorTable = 8;
    // Zero-filled, so every field not set below stays 0 and every pixel bit is 0, which is colour
    // 0.
    QByteArray b(14 + int(HeaderSize) + colorTable + stride * Height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // Standard little-endian fields: file size at 2, pixel data offset at 10, header size at 14,
    // width and height at 18 and 22, planes and bits per pixel at 26 and 28, resolutions at 38 and
    // 42.
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, 14 + HeaderSize + colorTable);
    Put32(b, 14, HeaderSize);
    Put32(b, 18, uint32_t(Width));
    Put32(b, 22, uint32_t(Height));
    Put16(b, 26, 1);
    Put16(b, 28, 1);
    Put32(b, 38, uint32_t(PixelsPerMetre));
    Put32(b, 42, uint32_t(PixelsPerMetre));
    Put32(b, 14 + int(HeaderSize) + 4, 0xFFFFFF);  // colour 1 white
    return b;
}

TMemoryStream StreamOf(const QByteArray& Bytes)
{
    TMemoryStream s;
    s.SetData(Bytes);
    return s;
}

// --- TIvoBitmap ---

TEST(TIvoBitmap, PhysicalSizeDrawnAtPrinterResolutionIncludesTheEdges)
{
    // 300 × 300 pixels at 11811 pixels per metre is one inch; at 600 pixels
    // per inch Draw asks for (X, Y)-(X + 600, Y + 600), and StretchDraw
    // covers both edges: 601 × 601 device pixels.
    TMemoryStream s = StreamOf(MonochromeBmp(300, 300, 11811));
    TIvoBitmap bitmap;
    bitmap.LoadFromStream(&s);
    ASSERT_EQ(bitmap.BitmapType(), abtWindows);
    EXPECT_TRUE(bitmap.Monochrome());
    EXPECT_EQ(bitmap.Width(), 300);
    // A raster printer at 600 pixels per inch both ways, 700 pixels square, with room for the
    // 601-pixel square at (10, 20).
    TImageDevice printer(700, 700, 600, 600, DT_RASPRINTER);
    EXPECT_EQ(bitmap.GetWidth(&printer), 600);
    EXPECT_EQ(bitmap.GetHeight(&printer), 600);
    bitmap.Draw(&printer, 10, 20);
    EXPECT_EQ(InkBounds(printer.Image()), QRect(10, 20, 601, 601));
}

TEST(TIvoBitmap, WithoutRecordedResolutionUsesItsPixelsPerInch)
{
    // With 0 pixels per metre recorded, the 96 set below applies: 96 × 48 pixels are 1 × 0.5 inch,
    // which is 192 × 96 pixels on the 192-per-inch device.
    TMemoryStream s = StreamOf(MonochromeBmp(96, 48, 0));
    TIvoBitmap bitmap;
    bitmap.LoadFromStream(&s);
    bitmap.SetPixelsPerInch(96);
    TImageDevice d(10, 10, 192, 192);
    EXPECT_EQ(bitmap.GetWidth(&d), 192);
    EXPECT_EQ(bitmap.GetHeight(&d), 96);
    // The colour table: two entries of four bytes.
    EXPECT_EQ(bitmap.ColorSize(), 8);
}

TEST(TIvoBitmap, CoreHeaderBitmapsDraw)
{
    // 2 × 1 pixels, 24 bits, core header: red then blue.
    QByteArray b(14 + 12 + 8, '\0');
    // The buffer is 14 bytes of file header, 12 of core header and one row of two 3-byte pixels
    // padded from 6 to 8 bytes.
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 26);
    // The core header has 16-bit fields: width 2 at 18, height 1 at 20, one plane at 22 and 24
    // bits per pixel at 24; pixel data starts at 14 + 12 = 26.
    Put32(b, 14, 12);
    Put16(b, 18, 2);
    Put16(b, 20, 1);
    Put16(b, 22, 1);
    Put16(b, 24, 24);
    // Pixels are stored blue, green, red: 00 00 FF is red and FF 00 00 is blue.
    const char pixels[] = {0, 0, '\xFF', '\xFF', 0, 0};
    for (int i = 0; i < 6; ++i)
        b[26 + i] = pixels[i];
    TMemoryStream s = StreamOf(b);
    TIvoBitmap bitmap;
    bitmap.LoadFromStream(&s);
    ASSERT_EQ(bitmap.BitmapType(), abtPresMan);
    EXPECT_EQ(bitmap.BitsSize(), 8);
    TImageDevice d(20, 20);
    // Rect(0, 0, 9, 9) covers ten pixels each way, so each source pixel fills five columns: x 2 is
    // red and x 7 is blue.
    bitmap.StretchDraw(&d, Rect(0, 0, 9, 9));
    EXPECT_EQ(d.Image().pixel(2, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d.Image().pixel(7, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(InkBounds(d.Image()), QRect(0, 0, 10, 10));
}

TEST(TIvoBitmap, DamagedOrForeignDataStaysEmptyAndDrawsNothing)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    // Each variant breaks one thing: the first signature byte, the last 100 of 512 pixel bytes, a
    // 65536-square size whose 8192-byte rows would need 512 MiB, and a colours-used count at
    // offset 46 far beyond the bytes present.
    QByteArray notBm = MonochromeBmp(8, 8, 0);
    notBm[0] = 'X';
    QByteArray truncated = MonochromeBmp(64, 64, 0);
    truncated.chop(100);
    QByteArray impossible = MonochromeBmp(8, 8, 0);
    Put32(impossible, 18, 1 << 16);  // 65536 × 65536 pixels in a few bytes
    Put32(impossible, 22, 1 << 16);
    QByteArray tooManyColours = MonochromeBmp(8, 8, 0);
    Put32(tooManyColours, 46, 0x40000000);
    // A 124-byte header and a file cut to its first 20 bytes are refused as well, so every case
    // loads as empty and draws nothing.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"shorter than the file header", QByteArray("BM\0\0", 4)},
        {"not BM", notBm},
        {"124-byte header", MonochromeBmp(8, 8, 0, 124)},
        {"truncated pixels", truncated},
        {"impossible size", impossible},
        {"colour count beyond the data", tooManyColours},
        {"header only", MonochromeBmp(8, 8, 0).left(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s = StreamOf(c.Bytes);
        TIvoBitmap bitmap;
        bitmap.LoadFromStream(&s);
        EXPECT_TRUE(bitmap.Empty());
        TImageDevice d(20, 20);
        EXPECT_EQ(bitmap.GetWidth(&d), 0);
        bitmap.Draw(&d, 0, 0);
        bitmap.StretchDraw(&d, Rect(0, 0, 19, 19));
        EXPECT_TRUE(InkBounds(d.Image()).isEmpty());
    }
    TIvoBitmap none;
    none.LoadFromStream(nullptr);
    EXPECT_TRUE(none.Empty());
}

TEST(TIvoBitmap, CorruptedHeadersNeverCrash)
{
    const QByteArray original = MonochromeBmp(9, 5, 3780);
    // Every byte of the 62-byte file header, info header and colour table is set in turn to 0,
    // 0x7F and 0xFF; there are no assertions, only loading, drawing and recognising without a
    // crash.
    for (int at = 0; at < 14 + 40 + 8; ++at) {
        for (const char value : {'\0', '\x7F', '\xFF'}) {
            QByteArray bytes = original;
            bytes[at] = value;
            TMemoryStream s = StreamOf(bytes);
            TIvoBitmap bitmap;
            bitmap.LoadFromStream(&s);
            TImageDevice d(20, 20);
            bitmap.Draw(&d, 0, 0);
            // Rewinds so IvoGetGraphic also reads from the first byte.
            s.SetPosition(0);
            IvoGetGraphic(&s);
        }
    }
}

// --- Recognition ---

QByteArray Encoded(const char* Format)
{
    // A 4 × 3 red image encoded by Qt; an unsupported format leaves the array empty, which
    // RecognisesEachKind rejects with its first assertion.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

QByteArray WithBlobHeader(const QByteArray& Bytes)
{
    // Eight-byte prefix: a 16-bit 1, a 16-bit 256, then the 32-bit length of the payload, which
    // must match the bytes that follow.
    QByteArray b(8, '\0');
    Put16(b, 0, 1);
    Put16(b, 2, 256);
    Put32(b, 4, uint32_t(Bytes.size()));
    return b + Bytes;
}

TEST(IvoIsBlob, SkipsTheStoredGraphicHeader)
{
    TMemoryStream s = StreamOf(WithBlobHeader(QByteArray("BMxxxxxx", 8)));
    // The position starts at 3, yet the header is found and the stream is left at 8, right after
    // it; IvoIsBitmap then probes the payload and keeps that position.
    s.SetPosition(3);
    EXPECT_TRUE(IvoIsBlob(s));
    EXPECT_EQ(s.Position(), 8);
    EXPECT_TRUE(IvoIsBitmap(s));
    EXPECT_EQ(s.Position(), 8);

    // A size that does not match leaves the stream at 0.
    QByteArray wrong = WithBlobHeader(QByteArray("BMxxxxxx", 8));
    // A length of 9 for an 8-byte payload.
    Put32(wrong, 4, 9);
    TMemoryStream w = StreamOf(wrong);
    EXPECT_FALSE(IvoIsBlob(w));
    EXPECT_EQ(w.Position(), 0);
}

TEST(IvoGetGraphic, RecognisesEachKind)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Class;
    };
    const Case cases[] = {
        {"bitmap", MonochromeBmp(4, 4, 0), "TBitmap"},
        {"bitmap in a blob", WithBlobHeader(MonochromeBmp(4, 4, 0)), "TBitmap"},
        {"PNG", Encoded("PNG"), "TPngImage"},
        {"JPEG", Encoded("JPEG"), "TJPEGImage"},
        {"icon", Encoded("ICO"), "TIcon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.isEmpty());
        TMemoryStream s = StreamOf(c.Bytes);
        const std::unique_ptr<TGraphic> graphic = IvoGetGraphic(&s);
        ASSERT_TRUE(graphic);
        EXPECT_EQ(graphic->ClassName(), QString::fromLatin1(c.Class));
        EXPECT_FALSE(graphic->Empty());
        EXPECT_GT(graphic->Width(), 0);
    }
}

TEST(IvoGetGraphic, DamagedDataGivesNothing)
{
    QByteArray png = Encoded("PNG");
    QByteArray jpeg = Encoded("JPEG");
    QByteArray brokenBitmap = MonochromeBmp(64, 64, 0);
    brokenBitmap.chop(200);
    // Empty, plain text, half a PNG, a JPEG short of its last ten bytes, a bitmap 200 bytes short,
    // and 200 zero bytes.
    const QByteArray cases[] = {
        QByteArray(), QByteArray("garbage data that is no picture at all"), png.left(png.size() / 2),
        jpeg.left(jpeg.size() - 10), brokenBitmap, QByteArray(200, '\0'),
    };
    for (const QByteArray& bytes : cases) {
        TMemoryStream s = StreamOf(bytes);
        EXPECT_FALSE(IvoGetGraphic(&s));
    }
    EXPECT_FALSE(IvoGetGraphic(nullptr));
}

// --- Placeable metafile header ---

TEST(IvoPlaceMetaHeader, ChecksumAndRecognition)
{
    // Bounding box 1000 × 500 at 1440 units per inch; IvoFillPlaceHead fills in Key and CheckSum.
    TIvoPlaceMetaHeader h;
    h.BBox[2] = 1000;
    h.BBox[3] = 500;
    h.Inch = 1440;
    IvoFillPlaceHead(h);
    EXPECT_EQ(h.Key, IvoPlaceHeadKey);
    const QByteArray bytes = h.ToBytes();
    ASSERT_EQ(bytes.size(), kIvoPlaceMetaHeaderSize);
    // The checksum is the XOR of the first ten little-endian 16-bit words, bytes 0 to 19, and sits
    // in bytes 20 and 21.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    EXPECT_EQ(h.CheckSum, sum);
    EXPECT_EQ(TIvoPlaceMetaHeader::FromBytes(bytes.constData()).BBox[2], 1000);

    // Ten bytes after the header stand in for records, which IvoIsPlaceWMF requires.
    TMemoryStream s = StreamOf(bytes + QByteArray(10, '\0'));
    EXPECT_TRUE(IvoIsPlaceableMetaFile(s));
    s.SetPosition(0);
    EXPECT_TRUE(IvoIsPlaceWMF(s));
    TMemoryStream exact = StreamOf(bytes);  // 22 bytes: no records can follow
    EXPECT_FALSE(IvoIsPlaceWMF(exact));
    QByteArray bad = bytes + QByteArray(10, '\0');
    // Flipping one bit of the stored checksum makes the header fail.
    bad[20] = char(bad[20] ^ 1);
    TMemoryStream b = StreamOf(bad);
    EXPECT_FALSE(IvoIsPlaceWMF(b));
    TMemoryStream shortStream = StreamOf(bytes.left(21));
    EXPECT_FALSE(IvoIsPlaceableMetaFile(shortStream));
}

TEST(IvoIsEMF, NeedsTypeSignatureAndLength)
{
    // Type 1 in the first 32-bit word and the signature value at offset 40, in 120 bytes; cut to
    // 108 bytes, or with the signature zeroed, it is refused.
    QByteArray emf(120, '\0');
    Put32(emf, 0, 1);
    Put32(emf, 40, 0x464D4520);
    TMemoryStream s = StreamOf(emf);
    EXPECT_TRUE(IvoIsEMF(s));
    TMemoryStream shortOne = StreamOf(emf.left(108));
    EXPECT_FALSE(IvoIsEMF(shortOne));
    Put32(emf, 40, 0);
    TMemoryStream unsigned_ = StreamOf(emf);
    EXPECT_FALSE(IvoIsEMF(unsigned_));
}

TEST(IvoIsIcon, LooksAtTheResourceType)
{
    // The 16-bit value at bytes 2 and 3 decides: 1 passes, 2 fails, and an empty stream fails.
    TMemoryStream icon = StreamOf(QByteArray("\0\0\1\0\1\0", 6));
    EXPECT_TRUE(IvoIsIcon(icon));
    TMemoryStream cursor = StreamOf(QByteArray("\0\0\2\0\1\0", 6));
    EXPECT_FALSE(IvoIsIcon(cursor));
    TMemoryStream empty;
    EXPECT_FALSE(IvoIsIcon(empty));
}

}  // namespace
}  // namespace ivo
