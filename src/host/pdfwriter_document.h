#pragma once

// The document side of the PDF writer (objects, pages, fonts, images); only
// the writer's own sources include this header.

#include "host/pdfwriter.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct libdeflate_compressor;
class QIODevice;

#pragma GCC visibility push(default)
namespace ivo {

// Value rounded half away from zero, as std::llround, without the library
// call: the part after the point, v - trunc(v), is exact. Value's magnitude
// must be far below 2^62.
inline int64_t PdfRoundHalfAway(double Value)
{
    int64_t whole = int64_t(Value);
    const double rest = Value - double(whole);
    if (rest >= 0.5)
        ++whole;
    else if (rest <= -0.5)
        --whole;
    return whole;
}

// Numbers as content streams write them: at most three decimals, no
// exponent, no trailing zeros.
void AppendPdfNumber(std::string& Out, double Value);
// Value in whole thousandths as AppendPdfNumber rounds it (half away from
// zero; 0 for values it does not write).
int64_t PdfThousandths(double Value);
// Thousandths, written as AppendPdfNumber writes the number they make.
void AppendPdfThousandths(std::string& Out, int64_t Thousandths);

// Writes Thousandths / 1000 as AppendPdfThousandths does so that it ends
// before End (at most 22 characters); returns where it starts.
inline char* WritePdfThousandthsBefore(char* End, int64_t Thousandths)
{
    uint64_t magnitude = Thousandths < 0 ? uint64_t(0) - uint64_t(Thousandths) : uint64_t(Thousandths);
    uint64_t fraction = magnitude % 1000;
    char* p = End;
    if (fraction != 0) {
        int decimals = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --decimals;
        }
        for (int i = 0; i < decimals; ++i) {
            *--p = char('0' + fraction % 10);
            fraction /= 10;
        }
        *--p = '.';
    }
    magnitude /= 1000;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (Thousandths < 0)
        *--p = '-';
    return p;
}

struct TPdfFont;

// A font at one pixel size whose glyph widths are the whole-pixel advances
// the device context sets its text at, so that such text needs no
// adjustment between glyphs. It shares its font's file, descriptor and
// Unicode map; only its widths are its own.
struct TPdfSizedFont {
    double Size = 0;
    int Number = 0;        // /F<Number>
    int Object = 0;        // its Type 0 font's object
    std::vector<int64_t> Width;  // per glyph, thousandths of the written width; kUnknownWidth until used
    static constexpr int64_t kUnknownWidth = INT64_MIN;

    // Glyph's width in thousandths of the em, as written: its advance in
    // Raw (a font of this size), rounded to whole pixels.
    double WidthOf(quint32 Glyph, const QRawFont& Raw)
    {
        if (Glyph < Width.size() && Width[Glyph] != kUnknownWidth)
            return double(Width[Glyph]) / 1000;
        return MeasureWidth(Glyph, Raw);
    }

private:
    double MeasureWidth(quint32 Glyph, const QRawFont& Raw);
};

// A font used by the document: the glyphs drawn so far with their widths
// (thousandths of the em) and the characters each stands for.
struct TPdfFont {
    QRawFont Raw;
    int Number = 0;        // /F<Number>
    int Object = 0;        // the Type 0 font's object; 0 while no text uses it (only sizes of it)
    std::vector<int32_t> Width;       // per glyph, kUnknownWidth until used
    std::vector<std::u16string> Text; // per glyph, what it shows
    static constexpr int32_t kUnknownWidth = INT32_MIN;
    std::vector<std::unique_ptr<TPdfSizedFont>> Sized;

    int32_t WidthOf(quint32 Glyph)
    {
        if (Glyph < Width.size() && Width[Glyph] != kUnknownWidth)
            return Width[Glyph];
        return MeasureWidth(Glyph);
    }

private:
    int32_t MeasureWidth(quint32 Glyph);
};

// A text matrix: a b c d e f as Tm takes them.
struct TPdfTextMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
};

class TPdfDocument {
public:
    TPdfDocument(QIODevice* Out, const TPdfPageSize& FirstPage, const QString& Title);
    ~TPdfDocument();

    // The content stream of the page being drawn.
    std::string& Content() { return FContent; }
    const TPdfPageSize& PageSize() const { return FPage; }
    void NewPage(const TPdfPageSize& Page);
    bool Finish();
    bool Finished() const { return FFinished; }

    // What the content stream has set since the page's state was last
    // reset; Q resets it, so each clip change forgets it.
    struct TEmitted {
        TPdfClip Clip;
        QRgb Fill = 0;
        bool FillKnown = false;
        QRgb Stroke = 0;
        bool StrokeKnown = false;
        int FillAlpha = 255;
        int StrokeAlpha = 255;
        double LineWidth = -1;
        int Cap = -1;
        int Join = -1;
        std::vector<double> Dash;
        bool DashKnown = false;
        int Font = -1;
        double FontSize = -1;
        // Inside BT ... ET, with the line matrix Td moves from (as written,
        // rounded to thousandths).
        bool InText = false;
        bool LineKnown = false;
        TPdfTextMatrix Line;
    };
    TEmitted& Emitted() { return FEmitted; }
    // Closes the text object text runs leave open for the next run.
    void EndText()
    {
        if (FEmitted.InText) {
            FContent += "ET\n";
            FEmitted.InText = false;
        }
    }

    // The font for Raw, added on first use; Key, when given, finds it faster.
    TPdfFont& Font(const QRawFont& Raw, const void* Key);
    // Font's number (/F<n>) for text drawn in the font itself.
    int UseFontItself(TPdfFont& Font);
    // Font at Size with whole-pixel widths, added on first use.
    TPdfSizedFont& SizedFont(TPdfFont& Font, double Size);
    // The image's XObject number (/Im<n>), written once per distinct image.
    int Image(const QImage& Image);
    // The tiling pattern (/P<n>) of a hatch style (Qt's Hor-, Ver-, Cross-,
    // BDiag-, FDiag- and DiagCrossPattern; uncoloured: the fill gives the
    // colour) or of a texture image (coloured), tiled from the page's
    // origin in device pixels.
    int HatchPattern(int Style);
    int TexturePattern(const QImage& Texture);
    // The graphics state name (/GS<n>) setting these alphas.
    int AlphaState(int Fill, int Stroke);

private:
    int NewObject();
    void BeginObject(int Number);
    void Write(const char* Data, size_t Size);
    void Write(const std::string& Text) { Write(Text.data(), Text.size()); }
    void Flush();
    const std::string& Deflate(const char* Data, size_t Size);
    void WriteStream(int Number, const std::string& Dictionary, const char* Data, size_t Size, bool Compress = true);
    void BeginPage();
    void EndPage();
    void WriteFont(TPdfFont& Font);
    int WriteImage(const QImage& Image);

    QIODevice* FOut;
    std::string FBuffer;
    int64_t FWritten = 0;
    bool FFailed = false;
    bool FFinished = false;
    std::vector<int64_t> FOffsets{0};
    int FCatalog = 0, FPages = 0, FResources = 0, FInfo = 0;
    std::vector<int> FPageObjects;
    TPdfPageSize FPage;
    std::string FContent;
    TEmitted FEmitted;
    QString FTitle;

    libdeflate_compressor* FCompressor = nullptr;
    std::string FPacked;

    std::vector<std::unique_ptr<TPdfFont>> FFonts;
    TPdfFont& FindFont(const QRawFont& Raw, const void* Key);
    std::unordered_map<const void*, TPdfFont*> FFontByKey;
    // The font asked for last: runs of one font come one after another.
    const void* FLastFontKey = nullptr;
    TPdfFont* FLastFont = nullptr;
    TPdfFont* FLastSizedBase = nullptr;
    TPdfSizedFont* FLastSized = nullptr;
    int FFontNumbers = 0;  // the resource numbers handed out to fonts
    void WriteSizedFont(const TPdfSizedFont& Sized, const std::string& CidFontStart, const std::string& Type0Start,
                        const std::string& Type0End);
    QHash<QString, TPdfFont*> FFontByName;
    struct TImageKey {
        size_t Hash;
        int Width, Height;
        bool operator==(const TImageKey& O) const { return Hash == O.Hash && Width == O.Width && Height == O.Height; }
    };
    struct TImageKeyHash {
        size_t operator()(const TImageKey& K) const { return K.Hash; }
    };
    std::unordered_map<TImageKey, std::pair<int, int>, TImageKeyHash> FImages;  // number, object
    std::map<std::pair<int, int>, std::pair<int, int>> FAlphaStates;            // number, object
    int WritePattern(const std::string& Dictionary, const std::string& Content);
    // The pattern space every pattern of the page is drawn in: device pixels.
    std::string PixelMatrix() const;
    std::map<std::tuple<int, int, std::string>, int> FPatternNumbers;  // (style, image, matrix) -> number
    std::vector<int> FPatternObjects;
};

}  // namespace ivo
#pragma GCC visibility pop
