#include "host/images.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace ivo {
namespace {

QRgb Pixel(const TImageDevice& D, int X, int Y)
{
    return D.Image().pixel(X, Y) & 0xFFFFFF;
}

QRect InkBounds(const QImage& Image)
{
    QRect bounds;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

void Append16(QByteArray& B, int V)
{
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
}

void Append32(QByteArray& B, uint32_t V)
{
    Append16(B, int(V & 0xFFFF));
    Append16(B, int(V >> 16));
}

// A placeable Windows metafile made of the given records over a bounding
// box of 0..100 units at 1440 units per inch.
class WmfBuilder {
public:
    void Record(int Function, std::initializer_list<int> Words)
    {
        Append32(FRecords, uint32_t(3 + Words.size()));
        Append16(FRecords, Function);
        for (int w : Words)
            Append16(FRecords, w);
    }
    void Record(int Function, const QByteArray& Parameters)
    {
        Append32(FRecords, uint32_t(3 + Parameters.size() / 2));
        Append16(FRecords, Function);
        FRecords += Parameters;
    }
    QByteArray Bytes() const
    {
        QByteArray b;
        Append32(b, 0x9AC6CDD7);
        Append16(b, 0);
        for (int v : {0, 0, 100, 100})
            Append16(b, v);
        Append16(b, 1440);
        Append32(b, 0);
        uint16_t sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= uint16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
        Append16(b, sum);
        // The metafile header: type, header words, version, size, objects, largest record, unused.
        Append16(b, 1);
        Append16(b, 9);
        Append16(b, 0x300);
        Append32(b, 0);
        Append16(b, 4);
        Append32(b, 0);
        Append16(b, 0);
        return b + FRecords;
    }

private:
    QByteArray FRecords;
};

WmfBuilder RedSquareWmf()
{
    WmfBuilder w;
    w.Record(0x020B, {0, 0});      // window origin
    w.Record(0x020C, {100, 100});  // window extent
    w.Record(0x02FC, {0 /* solid */, 0x00FF, 0x0000, 0});  // brush: red
    w.Record(0x012D, {0});         // select it
    w.Record(0x02FA, {5 /* null pen */, 0, 0, 0, 0});
    w.Record(0x012D, {1});
    w.Record(0x041B, {80, 80, 20, 20});  // rectangle 20..80 (bottom, right, top, left)
    return w;
}

std::unique_ptr<TMetafile> LoadMetafile(const QByteArray& Bytes)
{
    TMemoryStream s;
    s.SetData(Bytes);
    auto metafile = std::make_unique<TMetafile>();
    metafile->LoadFromStream(s);
    return metafile;
}

TEST(TMetafile, PlaceableMetafileDrawsStretchedIntoItsRectangle)
{
    WmfBuilder w = RedSquareWmf();
    w.Record(0, {});
    const auto metafile = LoadMetafile(w.Bytes());
    EXPECT_FALSE(metafile->Enhanced());
    // 100 units at 1440 per inch: 6.67 screen pixels, rounded.
    EXPECT_EQ(metafile->Width(), 7);
    TImageDevice d(200, 200);
    metafile->Draw(d, Rect(0, 0, 200, 100));
    const QRect ink = InkBounds(d.Image());
    EXPECT_NEAR(ink.left(), 40, 1);
    EXPECT_NEAR(ink.right(), 159, 2);
    EXPECT_NEAR(ink.top(), 20, 1);
    EXPECT_NEAR(ink.bottom(), 79, 2);
    EXPECT_EQ(Pixel(d, 100, 50), 0xFF0000u);
    // The device is as it was.
    EXPECT_EQ(d.GetMapMode(), MM_TEXT);
    TLogBrush brush;
    ASSERT_TRUE(GetObject(d.GetCurrentObject(dokBrush), brush));
    EXPECT_EQ(brush.lbColor, clWhite);
}

TEST(TMetafile, UnknownRecordsAreSkippedAndTextAndLinesDraw)
{
    WmfBuilder w = RedSquareWmf();
    w.Record(0x0999, {1, 2, 3});       // a record nobody knows
    w.Record(0x0214, {10, 0});         // move to (0, 10)
    w.Record(0x02FA, {0, 1, 0, 0, 0});  // black pen
    w.Record(0x012D, {2});
    w.Record(0x0213, {10, 100});       // line to (100, 10)
    w.Record(0x0521, {2, 'H' | 'I' << 8, 90, 5});  // "HI" at (5, 90)
    const auto metafile = LoadMetafile(w.Bytes());
    TImageDevice d(100, 100);
    metafile->Draw(d, Rect(0, 0, 100, 100));
    EXPECT_EQ(Pixel(d, 50, 50), 0xFF0000u);
    EXPECT_EQ(Pixel(d, 50, 10), 0x000000u);
    EXPECT_FALSE(InkBounds(d.Image().copy(0, 85, 30, 15)).isEmpty());
}

TEST(TMetafile, BitmapRecordsStretchTheirPixels)
{
    QByteArray parameters;
    for (int w : {0x0020, 0x00CC, 0 /* usage */, 1, 1, 0, 0 /* source */, 50, 50, 10, 10 /* destination */})
        Append16(parameters, w);
    // A 1 × 1 bitmap, 24 bits, blue.
    for (uint32_t v : {40u, 1u, 1u})
        Append32(parameters, v);
    Append16(parameters, 1);
    Append16(parameters, 24);
    for (int i = 0; i < 6; ++i)
        Append32(parameters, 0);
    Append32(parameters, 0x000000FF);
    WmfBuilder w;
    w.Record(0x0F43, parameters);
    TImageDevice d(100, 100);
    LoadMetafile(w.Bytes())->Draw(d, Rect(0, 0, 100, 100));
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 10, 50, 50));
    EXPECT_EQ(Pixel(d, 30, 30), 0x0000FFu);
}

TEST(TMetafile, DamagedMetafilesDrawWhatComesBeforeTheDamage)
{
    const QByteArray whole = RedSquareWmf().Bytes();
    for (int cut = 23; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        TMemoryStream s;
        s.SetData(whole.left(cut));
        TMetafile metafile;
        try {
            metafile.LoadFromStream(s);
        } catch (const EInvalidGraphic&) {
            continue;
        }
        TImageDevice d(50, 50);
        metafile.Draw(d, Rect(0, 0, 50, 50));
        EXPECT_TRUE(InkBounds(d.Image()).isEmpty());
    }
    // Records claiming sizes past the end, or of no size at all.
    WmfBuilder w = RedSquareWmf();
    QByteArray bytes = w.Bytes();
    Append32(bytes, 0xFFFFFFF0);
    Append16(bytes, 0x041B);
    Append32(bytes, 0);
    TImageDevice d(50, 50);
    LoadMetafile(bytes)->Draw(d, Rect(0, 0, 50, 50));
    EXPECT_EQ(Pixel(d, 25, 25), 0xFF0000u);
}

TEST(TMetafile, ForeignDataIsRefused)
{
    TMemoryStream s;
    s.SetData(QByteArray(64, 'x'));
    TMetafile metafile;
    EXPECT_THROW(metafile.LoadFromStream(s), EInvalidGraphic);
    EXPECT_TRUE(metafile.Empty());
}

// An enhanced metafile: header, then the given records, then the end.
QByteArray Emf(const QList<QByteArray>& Records)
{
    QByteArray header;
    Append32(header, 1);    // type
    Append32(header, 88);   // size
    for (int v : {0, 0, 99, 99})  // bounds
        Append32(header, uint32_t(v));
    for (int v : {0, 0, 2540, 2540})  // frame: one inch
        Append32(header, uint32_t(v));
    Append32(header, 0x464D4520);
    Append32(header, 0x10000);
    Append32(header, 0);  // bytes
    Append32(header, uint32_t(Records.size() + 2));
    Append16(header, 4);
    Append16(header, 0);
    Append32(header, 0);
    Append32(header, 0);
    Append32(header, 0);
    Append32(header, 100);  // reference device: 100 pixels ...
    Append32(header, 100);
    Append32(header, 25);   // ... in 25.4 mm (the frame is what counts)
    Append32(header, 25);
    QByteArray b = header;
    for (const QByteArray& r : Records)
        b += r;
    QByteArray eof;
    Append32(eof, 14);
    Append32(eof, 20);
    Append32(eof, 0);
    Append32(eof, 0);
    Append32(eof, 20);
    return b + eof;
}

QByteArray EmfRecord(uint32_t Type, std::initializer_list<uint32_t> Values)
{
    QByteArray r;
    Append32(r, Type);
    Append32(r, uint32_t(8 + 4 * Values.size()));
    for (uint32_t v : Values)
        Append32(r, v);
    return r;
}

TEST(TMetafile, EnhancedMetafileDrawsIntoItsRectangle)
{
    const QByteArray bytes = Emf({
        EmfRecord(39, {1, 0 /* solid */, 0x0000FF00, 0}),  // green brush as object 1
        EmfRecord(37, {1}),
        EmfRecord(37, {0x80000008}),  // stock null pen
        EmfRecord(43, {0, 0, 50, 50}),
        EmfRecord(12345, {1, 2}),  // unknown
    });
    const auto metafile = LoadMetafile(bytes);
    EXPECT_TRUE(metafile->Enhanced());
    EXPECT_EQ(metafile->Width(), 96);
    TImageDevice d(200, 200);
    metafile->Draw(d, Rect(0, 0, 200, 200));
    // The frame is 100 reference pixels wide (one inch): 50 of them is half.
    EXPECT_EQ(Pixel(d, 50, 50), 0x00FF00u);
    EXPECT_EQ(Pixel(d, 150, 150), 0xFFFFFFu);
    const QRect ink = InkBounds(d.Image());
    EXPECT_NEAR(ink.right(), 97, 2);
}

TEST(TMetafile, DamagedMetafilesFoundByFuzzingDraw)
{
    // Reference devices whose millimetres make the mapping stretch text a
    // hundred times one way, magnify it, or throw it millions of pixels
    // away (the font engine crashed making such glyphs), and a viewport
    // origin at the end of the integers (the mapping's sums overflowed).
    for (const char* name : {"emf_text_magnified.emf", "emf_text_far_off.emf", "emf_text_stretched.emf",
                             "emf_viewport_far_off.emf"}) {
        SCOPED_TRACE(name);
        TMemoryStream s;
        s.LoadFromFile(QStringLiteral(IVO_TEST_DATA_DIR "/") + QLatin1String(name));
        TMetafile metafile;
        metafile.LoadFromStream(s);
        TImageDevice d(64, 64);
        metafile.Draw(d, Rect(0, 0, 64, 64));
        metafile.Draw(d, Rect(64, 0, 0, 32));
        TCanvas(&d).Draw(3, 5, &metafile);
    }
    SUCCEED();
}

TEST(TMetafile, CorruptedBytesNeverCrash)
{
    WmfBuilder wmf = RedSquareWmf();
    wmf.Record(0x0521, {2, 'H' | 'I' << 8, 90, 5});
    wmf.Record(0x0538, {2, 3, 3, 0, 0, 10, 0, 0, 10, 50, 50, 60, 50, 50, 60});
    const QByteArray emf = Emf({EmfRecord(39, {1, 0, 0xFF, 0}), EmfRecord(37, {1}), EmfRecord(43, {0, 0, 50, 50}),
                                EmfRecord(86, {0, 0, 9, 9, 3, 0x00000000, 0x00090009, 0x00000009})});
    for (const QByteArray& original : {wmf.Bytes(), emf}) {
        for (int at = 0; at < original.size(); ++at) {
            for (const char value : {'\0', '\x7F', '\xFF'}) {
                QByteArray bytes = original;
                bytes[at] = value;
                TMemoryStream s;
                s.SetData(bytes);
                TMetafile metafile;
                try {
                    metafile.LoadFromStream(s);
                } catch (const EInvalidGraphic&) {
                    continue;
                }
                TImageDevice d(30, 30);
                metafile.Draw(d, Rect(0, 0, 30, 30));
            }
        }
    }
}

TEST(Graphics, RasterGraphicsDrawStretchedAndPicturesCopy)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    TPngImage png;
    png.SetImage(image);
    TImageDevice d(40, 40);
    TCanvas canvas(&d);
    canvas.StretchDraw(Rect(10, 10, 30, 20), &png);
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 10, 20, 10));
    canvas.Draw(0, 0, &png);
    EXPECT_EQ(Pixel(d, 1, 1), 0x0000FFu);

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&changes](TPersistent*) { ++changes; };
    picture.SetGraphic(&png);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_NE(picture.Graphic(), &png);
    EXPECT_EQ(changes, 1);
    TMemoryStream saved;
    picture.Graphic()->SaveToStream(saved);
    saved.SetPosition(0);
    TPngImage reloaded;
    reloaded.LoadFromStream(saved);
    EXPECT_EQ(reloaded.Image().pixel(0, 0), image.pixel(0, 0));
}

TEST(PdfDevice, WritesPagesOfTheirOwnPaper)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    {
        TPdfDevice pdf(file, 600, 2100, 2970, pdfPortrait);  // A4
        EXPECT_EQ(pdf.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(pdf.GetDeviceCaps(LOGPIXELSX), 600);
        // 210 × 297 mm at 600 pixels per inch, within the writer's whole points.
        EXPECT_NEAR(pdf.GetDeviceCaps(HORZRES), 4961, 5);
        EXPECT_NEAR(pdf.GetDeviceCaps(VERTRES), 7016, 5);
        pdf.TextOut(600, 600, QStringLiteral("Page one"));
        pdf.NewPage(2100, 2970, pdfLandscape);
        EXPECT_NEAR(pdf.GetDeviceCaps(HORZRES), 7016, 5);
        pdf.Rectangle(600, 600, 1200, 1200);
        pdf.EndDoc();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TPdfDevice stream(&buffer, 300, 2159, 2794, pdfPortrait);  // Letter
        stream.TextOut(300, 300, QStringLiteral("Letter"));
    }
    EXPECT_TRUE(buffer.data().startsWith("%PDF"));
    EXPECT_THROW(TPdfDevice(dir.filePath(QStringLiteral("missing/dir/x.pdf")), 300, 2100, 2970, pdfPortrait),
                 EFCreateError);
}

}  // namespace
}  // namespace ivo

namespace ivo {
namespace {

// What the process writes on standard error (file descriptor 2, where
// libpng writes its own errors) while Do runs.
template <class Function>
std::string StandardErrorOf(Function Do)
{
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    if (!capture)
        return "no temporary file";
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    Do();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    return text;
}

QByteArray Encoded(const char* Format)
{
    QImage image(24, 24, QImage::Format_RGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 10, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

// Data with Count bytes from At turned over.
QByteArray Flipped(QByteArray Bytes, qsizetype At, int Count)
{
    for (int i = 0; i < Count && At + i < Bytes.size(); ++i)
        Bytes[At + i] = char(~Bytes[At + i]);
    return Bytes;
}

}  // namespace

// Damaged pictures are refused, or shown as far as they go, with the reason
// in the error and nothing written on standard error by the decoders.
TEST(RasterGraphic, DamagedPicturesSayWhyOnlyInTheirError)
{
    const QByteArray png = Encoded("PNG");
    const qsizetype idat = png.indexOf("IDAT");
    const QByteArray jpeg = Encoded("JPEG");
    struct Case {
        const char* Name;
        QByteArray Data;
        bool Png;
        const char* Error;  // the start of the error; null: it loads
        bool EitherWay = false;  // loaded or refused, as the damage falls
    };
    const Case cases[] = {
        {"png: compressed pixels", Flipped(png, idat + 6, 4), true, "Invalid PNG image: IDAT: "},
        {"png: header checksum", Flipped(png, 29, 1), true, "Invalid PNG image: IHDR: CRC error"},
        {"png: cut off in its pixels", png.left(idat + 20), true, "Invalid PNG image: "},
        {"png: whole", png, true, nullptr},
        // libjpeg warns of the damage, through Qt's messages.
        {"jpeg: scan data", Flipped(jpeg, jpeg.size() / 2, 8), false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int time = 0; time < 2; ++time) {  // the second time from what the first remembered
            TMemoryStream stream;
            stream.SetData(c.Data);
            std::unique_ptr<TRasterGraphic> graphic;
            if (c.Png)
                graphic = std::make_unique<TPngImage>();
            else
                graphic = std::make_unique<TJPEGImage>();
            QString error;
            const std::string said = StandardErrorOf([&] {
                try {
                    graphic->LoadFromStream(stream);
                } catch (const EInvalidGraphic& e) {
                    error = e.Message();
                }
            });
            EXPECT_EQ(said, "");
            if (c.EitherWay) {
                EXPECT_EQ(graphic->Empty(), !error.isEmpty());
            } else if (c.Error) {
                EXPECT_TRUE(error.startsWith(QLatin1String(c.Error))) << error.toStdString();
                EXPECT_TRUE(graphic->Empty());
            } else {
                EXPECT_EQ(error, QString());
                EXPECT_EQ(graphic->Width(), 24);
            }
        }
    }
}

}  // namespace ivo
