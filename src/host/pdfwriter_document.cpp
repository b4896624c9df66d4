// The PDF writer's document: objects written as they are finished (pages at
// each page end, images when first drawn), the fonts, the resources, the
// page tree and the index at the end.

#include "host/pdfwriter_document.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QPointF>

#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ivo {

namespace {

// Compression level of every stream: the fastest. Content streams of text
// come out about an eighth larger than at level 4 and take half the time.
constexpr int kCompressionLevel = 1;
// The output is handed to the device in pieces of about this size.
constexpr size_t kFlushSize = 1 << 18;

// Writes Value in decimal with std::to_chars; 24 bytes hold any int64_t, whose longest form (the
// minimum, with its sign) is 20 characters.
void AppendInt(std::string& Out, int64_t Value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, Value).ptr;
    Out.append(buffer, size_t(end - buffer));
}

// One entry of a resource dictionary: " /F3 12 0 R".
void AppendResource(std::string& Out, const char* Prefix, int64_t Number, int64_t Object)
{
    Out += " /";
    Out += Prefix;
    AppendInt(Out, Number);
    Out += ' ';
    AppendInt(Out, Object);
    Out += " 0 R";
}

// Builds a PDF text string as a hex literal: the byte order mark FEFF, then four hex digits per
// UTF-16 code unit, so "A" becomes <FEFF0041>.
std::string HexUtf16(const QString& Text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        out += hex[(u >> 12) & 15];
        out += hex[(u >> 8) & 15];
        out += hex[(u >> 4) & 15];
        out += hex[u & 15];
    }
    out += '>';
    return out;
}

// A name of letters and digits only, as PostScript font names are.
std::string PostScriptName(const QRawFont& Raw)
{
    // Characters other than ASCII letters and digits are dropped, so family "My Font" with style
    // "Bold Italic" gives "MyFont-BoldItalic"; a style of "Regular", in any case, adds nothing.
    std::string name;
    const auto add = [&name](const QString& Part) {
        for (const QChar c : Part)
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                name += char(c.unicode());
    };
    add(Raw.familyName());
    const QString style = Raw.styleName();
    if (!style.isEmpty() && style.compare(QLatin1String("Regular"), Qt::CaseInsensitive) != 0) {
        name += '-';
        add(style);
    }
    // A family with no ASCII letters or digits falls back to "Font", so the name after the subset
    // prefix is never empty.
    return name.empty() ? std::string("Font") : name;
}

// Packs the first four characters of Name into a big-endian 32-bit tag, as the sfnt table
// directory stores it; Name must have at least four characters.
uint32_t Tag(const char* Name)
{
    return uint32_t(uint8_t(Name[0])) << 24 | uint32_t(uint8_t(Name[1])) << 16 | uint32_t(uint8_t(Name[2])) << 8 |
           uint32_t(uint8_t(Name[3]));
}

// Big-endian, as every integer in an sfnt file is; PutU32 writes the high half first.
void PutU16(std::string& Out, uint32_t V)
{
    Out += char((V >> 8) & 0xFF);
    Out += char(V & 0xFF);
}

void PutU32(std::string& Out, uint32_t V)
{
    PutU16(Out, V >> 16);
    PutU16(Out, V & 0xFFFF);
}

// The sfnt table checksum is the table read as big-endian 32-bit words, with the last word padded
// with zero bytes, summed with wraparound. For example, a 6-byte table counts as two words, the
// second ending in two zero bytes.
uint32_t TableChecksum(const QByteArray& Table)
{
    uint32_t sum = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(Table.constData());
    for (qsizetype i = 0; i < Table.size(); i += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k)
            word = word << 8 | (i + k < Table.size() ? bytes[i + k] : 0);
        sum += word;
    }
    return sum;
}

// The font file again, from the tables the font engine hands out: the ones
// a PDF viewer needs to draw the glyphs.
std::string FontFileOf(const QRawFont& Raw, bool& Cff)
{
    // The tags are in ascending byte order, with capitals before lower case. Filtering keeps that
    // order, so the table directory comes out sorted, as the sfnt format requires.
    static const char* const kTables[] = {"CFF ", "OS/2", "cvt ", "fpgm", "glyf", "head", "hhea",
                                          "hmtx", "loca", "maxp", "post", "prep"};
    std::vector<std::pair<const char*, QByteArray>> tables;
    for (const char* tag : kTables) {
        QByteArray data = Raw.fontTable(tag);
        // Tables the font lacks come back empty and are left out, so a TrueType font gets no "CFF
        // " entry and a CFF font gets no glyf or loca.
        if (!data.isEmpty())
            tables.emplace_back(tag, std::move(data));
    }
    // A CFF table makes this an OpenType font with CFF outlines; Cff tells the caller which
    // embedding keys to use.
    Cff = std::any_of(tables.begin(), tables.end(), [](const auto& T) { return std::strcmp(T.first, "CFF ") == 0; });
    const uint32_t count = uint32_t(tables.size());
    // The header's searchRange, entrySelector and rangeShift come from the largest power of two
    // not above the table count. For 10 tables, power is 8 and log2 is 3, giving searchRange 128
    // and rangeShift 32.
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    std::string file;
    PutU32(file, Cff ? Tag("OTTO") : 0x00010000);
    PutU16(file, count);
    PutU16(file, power * 16);
    PutU16(file, log2);
    PutU16(file, count * 16 - power * 16);
    // The first table starts after the 12-byte header and a 16-byte directory entry per table.
    // Each next offset moves on by the table's length rounded up to a multiple of four, matching
    // the padding appended below.
    uint32_t offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        PutU32(file, Tag(tag));
        PutU32(file, TableChecksum(data));
        PutU32(file, offset);
        PutU32(file, uint32_t(data.size()));
        offset += (uint32_t(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        file.append(data.constData(), size_t(data.size()));
        // Pads with (4 - size % 4) % 4 zero bytes: 0 for a length of 8, 3 for a length of 9.
        file.append((4 - data.size() % 4) % 4, '\0');
    }
    return file;
}

// Reads a big-endian signed 16-bit value at Offset, or 0 when the table is too short or empty.
int16_t ReadI16(const QByteArray& Table, int Offset)
{
    if (Table.size() < Offset + 2)
        return 0;
    return int16_t(uint16_t(uint8_t(Table[Offset])) << 8 | uint8_t(Table[Offset + 1]));
}

}  // namespace

// Converts to a whole number of thousandths through PdfRoundHalfAway. Magnitudes of 1e12 or more
// become 0, which keeps Value * 1000 well inside the int64_t range.
int64_t PdfThousandths(double Value)
{
    // Also false for NaN and the infinities.
    if (!(std::abs(Value) < 1e12))
        return 0;
    return PdfRoundHalfAway(Value * 1000);
}

void AppendPdfThousandths(std::string& Out, int64_t Thousandths)
{
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    // WritePdfThousandthsBefore fills the buffer backwards from end and returns where the text
    // begins, so the characters from start to end are the number.
    const char* start = WritePdfThousandthsBefore(end, Thousandths);
    Out.append(start, size_t(end - start));
}

void AppendPdfNumber(std::string& Out, double Value)
{
    AppendPdfThousandths(Out, PdfThousandths(Value));
}

// The start of a tiling pattern's dictionary: one cell of Width by Height
// repeated edge to edge (PaintType 1 paints its own colours, 2 takes the
// fill colour).
static std::string TilingPattern(int PaintType, double Width, double Height)
{
    // BBox, XStep and YStep use the same Width and Height, so cells meet without gaps or overlap.
    std::string dictionary = "/Type /Pattern /PatternType 1 /PaintType ";
    AppendInt(dictionary, PaintType);
    dictionary += " /TilingType 1 /BBox [0 0 ";
    AppendPdfNumber(dictionary, Width);
    dictionary += ' ';
    AppendPdfNumber(dictionary, Height);
    dictionary += "] /XStep ";
    AppendPdfNumber(dictionary, Width);
    dictionary += " /YStep ";
    AppendPdfNumber(dictionary, Height);
    return dictionary;
}

// Widths are cached per glyph number in 1000ths of the em. A slot other than kUnknownWidth also
// marks the glyph as used, which WriteFont relies on to pick the subset and build the W array.
int32_t TPdfFont::MeasureWidth(quint32 Glyph)
{
    // Width and Text grow together, so every measured glyph has a Text slot; new slots start as
    // kUnknownWidth and empty text.
    if (Glyph >= Width.size()) {
        Width.resize(Glyph + 1, kUnknownWidth);
        Text.resize(Glyph + 1);
    }
    int32_t& width = Width[Glyph];
    if (width == kUnknownWidth) {
        const QList<QPointF> advances =
            Raw.advancesForGlyphIndexes(QList<quint32>{Glyph}, QRawFont::UseDesignMetrics);
        // The advance comes in pixels at the raw font's pixel size, and dividing by that size
        // gives 1000 units per em. For example, 6 pixels at a 12-pixel size gives 500; a size of
        // zero or below counts as 1.
        const double size = Raw.pixelSize() > 0 ? Raw.pixelSize() : 1;
        width = advances.isEmpty() ? 0 : int32_t(std::lround(advances.first().x() * 1000 / size));
    }
    return width;
}

TPdfDocument::TPdfDocument(QIODevice* Out, const TPdfPageSize& FirstPage, const QString& Title)
    : FOut(Out), FPage(FirstPage), FTitle(Title)
{
    // One compressor serves every stream of the document; the destructor frees it.
    FCompressor = libdeflate_alloc_compressor(kCompressionLevel);
    if (!FCompressor)
        throw std::bad_alloc();
    // The second line is a PDF comment of bytes above 127, so readers treat the file as binary.
    static const char header[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    Write(header, sizeof header - 1);
    // The catalog, page tree, shared resources and info get their numbers now, so pages written
    // before Finish can refer to the page tree and resources. Their bodies are written only in
    // Finish.
    FCatalog = NewObject();
    FPages = NewObject();
    FResources = NewObject();
    FInfo = NewObject();
    // A page is open from the start, so every finished document has at least one page.
    BeginPage();
}

TPdfDocument::~TPdfDocument()
{
    libdeflate_free_compressor(FCompressor);
}

// Reserves the next object number with offset 0, which BeginObject fills in. Numbers index
// FOffsets, and Finish turns FOffsets into the cross-reference table from index 1.
int TPdfDocument::NewObject()
{
    FOffsets.push_back(0);
    return int(FOffsets.size() - 1);
}

void TPdfDocument::BeginObject(int Number)
{
    // The object's file offset is what has reached the device plus what is still buffered, which
    // is where "N 0 obj" will sit. Call this before appending the object's text.
    FOffsets[size_t(Number)] = FWritten + int64_t(FBuffer.size());
    AppendInt(FBuffer, Number);
    FBuffer += " 0 obj\n";
}

void TPdfDocument::Write(const char* Data, size_t Size)
{
    FBuffer.append(Data, Size);
    // Text appended straight to FBuffer skips this check, so callers that do so check the size
    // themselves, as EndPage and Finish do.
    if (FBuffer.size() >= kFlushSize)
        Flush();
}

void TPdfDocument::Flush()
{
    if (FBuffer.empty())
        return;
    // After one failed write, no more data goes to the device. FWritten still grows, so later
    // offsets stay consistent, and Finish reports the failure.
    if (!FFailed && FOut->write(FBuffer.data(), qint64(FBuffer.size())) != qint64(FBuffer.size()))
        FFailed = true;
    FWritten += int64_t(FBuffer.size());
    FBuffer.clear();
}

const std::string& TPdfDocument::Deflate(const char* Data, size_t Size)
{
    // Uses the zlib format, which the FlateDecode filter reads. The result lives in FPacked and
    // the next call overwrites it, so it must be written before deflating again.
    FPacked.resize(libdeflate_zlib_compress_bound(FCompressor, Size));
    const size_t packed = libdeflate_zlib_compress(FCompressor, Data, Size, FPacked.data(), FPacked.size());
    FPacked.resize(packed);
    return FPacked;
}

void TPdfDocument::WriteStream(int Number, const std::string& Dictionary, const char* Data, size_t Size,
                               bool Compress)
{
    // body points either to FPacked or to the local copy; both last until the stream is written
    // below.
    const std::string* body = nullptr;
    std::string raw;
    if (Compress) {
        body = &Deflate(Data, Size);
    } else {
        raw.assign(Data, Size);
        body = &raw;
    }
    BeginObject(Number);
    FBuffer += "<< ";
    FBuffer += Dictionary;
    FBuffer += " /Length ";
    // Length is the size of the bytes actually written, that is, after compression.
    AppendInt(FBuffer, int64_t(body->size()));
    if (Compress)
        FBuffer += " /Filter /FlateDecode";
    FBuffer += " >>\nstream\n";
    Write(body->data(), body->size());
    Write("\nendstream\nendobj\n", 18);
}

void TPdfDocument::BeginPage()
{
    FContent.clear();
    FEmitted = TEmitted();
    // Device pixels, y downwards, on a page measured in points; the outer
    // q/Q pair lets clip changes return to an unclipped page.
    const double sx = FPage.WidthPixels > 0 ? FPage.WidthPoints / FPage.WidthPixels : 1;
    const double sy = FPage.HeightPixels > 0 ? FPage.HeightPoints / FPage.HeightPixels : 1;
    // The matrix [sx 0 0 -sy 0 H] maps pixel (x, y) to point (x*sx, H - y*sy). For a 595 by 842
    // point page drawn at 794 by 1123 pixels, sx and sy are about 0.75 and pixel row 0 lands on
    // the top edge.
    AppendPdfNumber(FContent, sx);
    FContent += " 0 0 ";
    AppendPdfNumber(FContent, -sy);
    FContent += " 0 ";
    AppendPdfNumber(FContent, FPage.HeightPoints);
    FContent += " cm\nq\n";
}

void TPdfDocument::EndPage()
{
    // Any open text object is closed before this Q balances the outer q from BeginPage.
    EndText();
    FContent += "Q\n";
    // The content stream and page object get their numbers only at page end and are written at
    // once; the page number is kept for the Kids of the page tree.
    const int contents = NewObject();
    WriteStream(contents, std::string(), FContent.data(), FContent.size());
    const int page = NewObject();
    BeginObject(page);
    FBuffer += "<< /Type /Page /Parent ";
    AppendInt(FBuffer, FPages);
    FBuffer += " 0 R /MediaBox [0 0 ";
    AppendPdfNumber(FBuffer, FPage.WidthPoints);
    FBuffer += ' ';
    AppendPdfNumber(FBuffer, FPage.HeightPoints);
    FBuffer += "] /Resources ";
    // Every page points to the same resource dictionary, which Finish writes with every font,
    // image, pattern and graphics state of the document.
    AppendInt(FBuffer, FResources);
    FBuffer += " 0 R /Contents ";
    AppendInt(FBuffer, contents);
    FBuffer += " 0 R >>\nendobj\n";
    FPageObjects.push_back(page);
    // The page text was appended directly to FBuffer, bypassing Write's flush check.
    if (FBuffer.size() >= kFlushSize)
        Flush();
}

void TPdfDocument::NewPage(const TPdfPageSize& Page)
{
    // Once Finish has run, further pages are ignored.
    if (FFinished)
        return;
    EndPage();
    FPage = Page;
    BeginPage();
}

TPdfFont& TPdfDocument::Font(const QRawFont& Raw, const void* Key)
{
    // A one-entry cache on the last key; a null Key never hits it and is looked up by description
    // each time.
    if (Key && Key == FLastFontKey)
        return *FLastFont;
    TPdfFont& font = FindFont(Raw, Key);
    FLastFontKey = Key;
    FLastFont = &font;
    return font;
}

TPdfFont& TPdfDocument::FindFont(const QRawFont& Raw, const void* Key)
{
    if (Key) {
        const auto found = FFontByKey.find(Key);
        if (found != FFontByKey.end())
            return *found->second;
    }
    // Fonts are identified by family, style name, weight, style and units per em, so different
    // keys with the same description share one TPdfFont.
    const QString name = QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(Raw.familyName(), Raw.styleName())
                             .arg(Raw.weight())
                             .arg(int(Raw.style()))
                             .arg(Raw.unitsPerEm());
    // operator[] inserts a null pointer for a new name, which is filled below.
    TPdfFont*& font = FFontByName[name];
    if (!font) {
        auto made = std::make_unique<TPdfFont>();
        made->Raw = Raw;
        // Base fonts and sized fonts draw numbers from the same counter, so each /F name in the
        // resources is distinct.
        made->Number = ++FFontNumbers;
        font = made.get();
        // FFonts owns the fonts through unique_ptr, so the pointers in the maps and in FLastFont
        // stay valid as more fonts are added.
        FFonts.push_back(std::move(made));
    }
    if (Key)
        FFontByKey.emplace(Key, font);
    return *font;
}

// Reserves the font's own object on first use. A nonzero Object later tells WriteFont to write the
// base font with its 1000-unit widths.
int TPdfDocument::UseFontItself(TPdfFont& Font)
{
    if (Font.Object == 0)
        Font.Object = NewObject();
    return Font.Number;
}

TPdfSizedFont& TPdfDocument::SizedFont(TPdfFont& Font, double Size)
{
    // Sizes are compared exactly, so 12 and 12.0001 make two sized fonts. FLastSizedBase is
    // checked first, so FLastSized is read only after it has been set.
    if (FLastSizedBase == &Font && FLastSized->Size == Size)
        return *FLastSized;
    TPdfSizedFont* sized = nullptr;
    for (const auto& candidate : Font.Sized)
        if (candidate->Size == Size)
            sized = candidate.get();
    if (!sized) {
        auto made = std::make_unique<TPdfSizedFont>();
        made->Size = Size;
        made->Number = ++FFontNumbers;
        // Each size gets its own resource number and a reserved object, which WriteSizedFont
        // writes later.
        made->Object = NewObject();
        sized = made.get();
        Font.Sized.push_back(std::move(made));
    }
    FLastSizedBase = &Font;
    FLastSized = sized;
    return *sized;
}

// Unlike TPdfFont::MeasureWidth, this measures again on every call and overwrites the slot.
double TPdfSizedFont::MeasureWidth(quint32 Glyph, const QRawFont& Raw)
{
    if (Glyph >= Width.size())
        Width.resize(Glyph + 1, kUnknownWidth);
    // The advance as the device context rounds it.
    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(QList<quint32>{Glyph}, QRawFont::UseDesignMetrics);
    const double pixels = advances.isEmpty() ? 0 : double(std::lround(advances.first().x()));
    // The advance is rounded to whole pixels and stored in thousandths. For example, 6.4 pixels at
    // Size 12 rounds to 6, giving 500 per 1000 em; it is stored as 500000 and returned as 500.
    Width[Glyph] = PdfThousandths(Size > 0 ? pixels * 1000 / Size : 0);
    return double(Width[Glyph]) / 1000;
}

// Gives the same pixel-to-point matrix that BeginPage sets, as text. Patterns carry it in their
// own /Matrix because pattern space is tied to the page's default space, not to the matrix set in
// the content.
std::string TPdfDocument::PixelMatrix() const
{
    std::string matrix;
    AppendPdfNumber(matrix, FPage.WidthPixels > 0 ? FPage.WidthPoints / FPage.WidthPixels : 1);
    matrix += " 0 0 ";
    AppendPdfNumber(matrix, FPage.HeightPixels > 0 ? -FPage.HeightPoints / FPage.HeightPixels : -1);
    matrix += " 0 ";
    AppendPdfNumber(matrix, FPage.HeightPoints);
    return matrix;
}

int TPdfDocument::WritePattern(const std::string& Dictionary, const std::string& Content)
{
    const int object = NewObject();
    WriteStream(object, Dictionary, Content.data(), Content.size());
    FPatternObjects.push_back(object);
    // Pattern numbers start at 1 and match the /P names that Finish writes in the order of
    // FPatternObjects.
    return int(FPatternObjects.size());
}

int TPdfDocument::HatchPattern(int Style)
{
    const std::string matrix = PixelMatrix();
    // The key includes the matrix, so a pattern is reused only on pages with the same pixel scale;
    // a number of 0 means not yet written.
    int& number = FPatternNumbers[{Style, 0, matrix}];
    if (number)
        return number;
    // A cell of six points (eight pixels at 96 pixels per inch), lines a
    // pixel of that resolution wide.
    const double cell = FPage.WidthPoints > 0 ? 6 * FPage.WidthPixels / FPage.WidthPoints : 8;
    const double half = cell / 2;
    std::string content;
    // The stroke width is an eighth of the cell, one pixel when the cell is 8 pixels.
    AppendPdfNumber(content, cell / 8);
    content += " w\n";
    const auto line = [&content](double X1, double Y1, double X2, double Y2) {
        AppendPdfNumber(content, X1);
        content += ' ';
        AppendPdfNumber(content, Y1);
        content += " m ";
        AppendPdfNumber(content, X2);
        content += ' ';
        AppendPdfNumber(content, Y2);
        content += " l\n";
    };
    const bool horizontal = Style == Qt::HorPattern || Style == Qt::CrossPattern;
    const bool vertical = Style == Qt::VerPattern || Style == Qt::CrossPattern;
    // Pixels go down the page: a backward diagonal falls from the top left.
    const bool backward = Style == Qt::BDiagPattern || Style == Qt::DiagCrossPattern;
    const bool forward = Style == Qt::FDiagPattern || Style == Qt::DiagCrossPattern;
    if (horizontal)
        line(0, half, cell, half);
    if (vertical)
        line(half, 0, half, cell);
    // Diagonals run a pixel past the cell's corners, so their ends are covered and neighbouring
    // cells join into unbroken lines.
    if (forward) {
        line(-1, -1, cell + 1, cell + 1);
    }
    if (backward) {
        line(-1, cell + 1, cell + 1, -1);
    }
    content += "S\n";
    // PaintType 2 takes its colour from the fill colour set along with the pattern; Finish defines
    // the /CsP colour space, with an RGB base, for that.
    std::string dictionary = TilingPattern(2, cell, cell);
    dictionary += " /Resources << >> /Matrix [" + matrix + "]";
    number = WritePattern(dictionary, content);
    return number;
}

int TPdfDocument::TexturePattern(const QImage& Texture)
{
    // Registers the texture first, writing its image object if it is new, so the image number can
    // be part of the pattern's key.
    const int image = Image(Texture);
    const std::string matrix = PixelMatrix();
    // The style -1 keeps texture keys apart from hatch keys, which pass image number 0.
    int& number = FPatternNumbers[{-1, image, matrix}];
    if (number)
        return number;
    int imageObject = 0;
    // Finds the image's object number from its resource number.
    for (const auto& [key, entry] : FImages)
        if (entry.first == image)
            imageObject = entry.second;
    const int width = Texture.width(), height = Texture.height();
    std::string content;
    // Scales and flips the image's unit square to width by height pixels, so the image's first row
    // lies at pattern y 0, the top in pixel space.
    AppendInt(content, width);
    content += " 0 0 ";
    AppendInt(content, -height);
    content += " 0 ";
    AppendInt(content, height);
    content += " cm /Im";
    AppendInt(content, image);
    content += " Do\n";
    std::string dictionary = TilingPattern(1, width, height);
    // A pattern's content uses its own resources, so the image is named again here.
    dictionary += " /Resources << /XObject << /Im";
    AppendInt(dictionary, image);
    dictionary += ' ';
    AppendInt(dictionary, imageObject);
    dictionary += " 0 R >> >> /Matrix [" + matrix + "]";
    number = WritePattern(dictionary, content);
    return number;
}

int TPdfDocument::AlphaState(int Fill, int Stroke)
{
    // Keyed by fill and stroke alpha out of 255. A new entry takes the map's new size as its
    // number, so numbers run 1, 2, 3 in order of first use; the object is reserved now and written
    // in Finish.
    auto& entry = FAlphaStates[{Fill, Stroke}];
    if (entry.first == 0) {
        entry.first = int(FAlphaStates.size());
        entry.second = NewObject();
    }
    return entry.first;
}

int TPdfDocument::Image(const QImage& Image)
{
    // Images are identified by a hash of their pixel bytes, seeded with the format, plus width and
    // height. The same picture drawn again reuses the object written the first time.
    const TImageKey key{qHashBits(Image.constBits(), size_t(Image.sizeInBytes()), size_t(Image.format())),
                        Image.width(), Image.height()};
    auto found = FImages.find(key);
    if (found != FImages.end())
        return found->second.first;
    const int object = WriteImage(Image);
    // Resource numbers run from 1 in order of first use and form the /Im names.
    const int number = int(FImages.size()) + 1;
    FImages.emplace(key, std::make_pair(number, object));
    return number;
}

int TPdfDocument::WriteImage(const QImage& Source)
{
    // A soft mask is written only when the image has an alpha channel and some pixel's alpha is
    // below 255.
    const bool alpha = Source.hasAlphaChannel() && !Source.convertToFormat(QImage::Format_Alpha8).isNull() &&
                       [&] {
                           const QImage a = Source.convertToFormat(QImage::Format_Alpha8);
                           for (int y = 0; y < a.height(); ++y) {
                               const uchar* line = a.constScanLine(y);
                               for (int x = 0; x < a.width(); ++x)
                                   if (line[x] != 255)
                                       return true;
                           }
                           return false;
                       }();
    const bool grey = Source.allGray();
    // Images whose pixels are all grey take one byte per pixel; all others take three.
    const QImage pixels = Source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int bytesPerRow = pixels.width() * (grey ? 1 : 3);
    std::string rows;
    rows.reserve(size_t(bytesPerRow) * size_t(pixels.height()));
    // Only bytesPerRow bytes of each scan line are copied, leaving out the padding QImage uses to
    // align its lines.
    for (int y = 0; y < pixels.height(); ++y)
        rows.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), size_t(bytesPerRow));

    int mask = 0;
    if (alpha) {
        const QImage a = Source.convertToFormat(QImage::Format_Alpha8);
        std::string alphaRows;
        alphaRows.reserve(size_t(a.width()) * size_t(a.height()));
        for (int y = 0; y < a.height(); ++y)
            alphaRows.append(reinterpret_cast<const char*>(a.constScanLine(y)), size_t(a.width()));
        // The mask is written before the image, so its number is known when the image's /SMask
        // refers to it.
        mask = NewObject();
        std::string dictionary = "/Type /XObject /Subtype /Image /Width ";
        AppendInt(dictionary, a.width());
        dictionary += " /Height ";
        AppendInt(dictionary, a.height());
        dictionary += " /ColorSpace /DeviceGray /BitsPerComponent 8";
        WriteStream(mask, dictionary, alphaRows.data(), alphaRows.size());
    }
    const int object = NewObject();
    std::string dictionary = "/Type /XObject /Subtype /Image /Width ";
    AppendInt(dictionary, pixels.width());
    dictionary += " /Height ";
    AppendInt(dictionary, pixels.height());
    dictionary += grey ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
    dictionary += " /BitsPerComponent 8";
    if (mask) {
        dictionary += " /SMask ";
        AppendInt(dictionary, mask);
        dictionary += " 0 R";
    }
    WriteStream(object, dictionary, rows.data(), rows.size());
    return object;
}

// A Type 0 font over a CID font whose character codes are glyph numbers;
// the embedded subset keeps every glyph at its number.
void TPdfDocument::WriteFont(TPdfFont& Font)
{
    // A glyph counts as used when the base font has measured its width.
    std::vector<uint32_t> used;
    for (size_t glyph = 0; glyph < Font.Width.size(); ++glyph)
        if (Font.Width[glyph] != TPdfFont::kUnknownWidth)
            used.push_back(uint32_t(glyph));

    bool cff = false;
    const std::string file = FontFileOf(Font.Raw, cff);
    // The blob reads file without copying it; file outlives the blob and face, which are destroyed
    // below.
    hb_blob_t* blob = hb_blob_create(file.data(), unsigned(file.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    std::string subsetData;
    if (input) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        // Glyph 0, the .notdef glyph, is always kept.
        hb_set_add(glyphs, 0);
        for (uint32_t glyph : used)
            hb_set_add(glyphs, glyph);
        // RETAIN_GIDS keeps each glyph at its old number, which the Identity encoding and Identity
        // CIDToGIDMap below depend on; hinting is dropped.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
            hb_blob_t* subsetBlob = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* data = hb_blob_get_data(subsetBlob, &length);
            subsetData.assign(data, length);
            hb_blob_destroy(subsetBlob);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    // If subsetting fails at any step, the whole rebuilt font file is embedded.
    const std::string& embedded = subsetData.empty() ? file : subsetData;

    // A subset's name starts with six capital letters of its own.
    std::string name(6, 'A');
    // The prefix is six base-26 digits, lowest first, of the font number times a fixed constant
    // modulo 2^32, so it depends only on Font.Number.
    uint32_t seed = uint32_t(Font.Number) * 2654435761u;
    for (char& c : name) {
        c = char('A' + seed % 26);
        seed /= 26;
    }
    name += '+' + PostScriptName(Font.Raw);

    const int fontFile = NewObject();
    std::string fileDictionary;
    // A CFF font goes in as FontFile3 with subtype OpenType; a TrueType font goes in as FontFile2
    // with Length1, its uncompressed length.
    if (cff) {
        fileDictionary = "/Subtype /OpenType";
    } else {
        fileDictionary = "/Length1 ";
        AppendInt(fileDictionary, int64_t(embedded.size()));
    }
    WriteStream(fontFile, fileDictionary, embedded.data(), embedded.size());

    // QRawFont metrics are in pixels at its pixel size, so scale turns them into 1000 units per
    // em; the head table's box is in font units and uses unitScale instead.
    const double pixels = Font.Raw.pixelSize() > 0 ? Font.Raw.pixelSize() : 1;
    const double scale = 1000.0 / pixels;
    const QByteArray head = Font.Raw.fontTable("head");
    const double unitScale = 1000.0 / std::max(1.0, double(Font.Raw.unitsPerEm()));
    const int descriptor = NewObject();
    BeginObject(descriptor);
    std::string text = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
    // Offsets 36 to 42 of the head table hold xMin, yMin, xMax and yMax; a missing table gives [0
    // 0 0 0].
    AppendInt(text, std::lround(ReadI16(head, 36) * unitScale));
    text += ' ';
    AppendInt(text, std::lround(ReadI16(head, 38) * unitScale));
    text += ' ';
    AppendInt(text, std::lround(ReadI16(head, 40) * unitScale));
    text += ' ';
    AppendInt(text, std::lround(ReadI16(head, 42) * unitScale));
    text += "] /ItalicAngle ";
    text += Font.Raw.style() == QFont::StyleNormal ? "0" : "-12";
    text += " /Ascent ";
    AppendInt(text, std::lround(Font.Raw.ascent() * scale));
    text += " /Descent ";
    // The descent is negated, since PDF gives Descent as a negative value below the baseline.
    AppendInt(text, -std::lround(Font.Raw.descent() * scale));
    text += " /CapHeight ";
    AppendInt(text, std::lround(Font.Raw.capHeight() * scale));
    text += " /StemV 80 ";
    text += cff ? "/FontFile3 " : "/FontFile2 ";
    AppendInt(text, fontFile);
    text += " 0 R >>\nendobj\n";
    Write(text);

    std::string cidFontStart = "<< /Type /Font /Subtype ";
    cidFontStart += cff ? "/CIDFontType0" : "/CIDFontType2";
    cidFontStart += " /BaseFont /" + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    AppendInt(cidFontStart, descriptor);
    cidFontStart += " 0 R";
    // Identity makes each character code the glyph number in the embedded TrueType data.
    if (!cff)
        cidFontStart += " /CIDToGIDMap /Identity";
    // DW 0 gives any glyph missing from W a width of zero.
    cidFontStart += " /DW 0 /W [";
    const std::string type0Start =
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
    // The Unicode map, the same for every size.
    const int toUnicode = NewObject();
    std::string type0End = " 0 R] /ToUnicode ";
    AppendInt(type0End, toUnicode);
    type0End += " 0 R >>\nendobj\n";

    // The font itself, with its own widths, when text was drawn in it.
    if (Font.Object != 0) {
        const int cidFont = NewObject();
        BeginObject(cidFont);
        text = cidFontStart;
        // Consecutive used glyphs form one run "first [w w ...]": glyphs 3, 4, 5 and 9 become "3
        // [w3 w4 w5] 9 [w9]".
        for (size_t i = 0; i < used.size();) {
            size_t j = i + 1;
            while (j < used.size() && used[j] == used[j - 1] + 1)
                ++j;
            text += ' ';
            AppendInt(text, used[i]);
            text += " [";
            for (size_t k = i; k < j; ++k) {
                if (k > i)
                    text += ' ';
                AppendInt(text, Font.Width[used[k]]);
            }
            text += ']';
            i = j;
        }
        text += " ] >>\nendobj\n";
        Write(text);
        // The Type 0 font goes at the number UseFontItself reserved.
        BeginObject(Font.Object);
        text = type0Start;
        AppendInt(text, cidFont);
        text += type0End;
        Write(text);
    }
    for (const auto& sized : Font.Sized)
        WriteSizedFont(*sized, cidFontStart, type0Start, type0End);

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<uint32_t> mapped;
    // Only used glyphs with recorded text get an entry.
    for (uint32_t glyph : used)
        if (!Font.Text[glyph].empty())
            mapped.push_back(glyph);
    static const char hex[] = "0123456789ABCDEF";
    const auto appendHex4 = [&cmap](uint32_t V) {
        cmap += hex[(V >> 12) & 15];
        cmap += hex[(V >> 8) & 15];
        cmap += hex[(V >> 4) & 15];
        cmap += hex[V & 15];
    };
    // Each bfchar block holds at most 100 entries, so 250 mapped glyphs make blocks of 100, 100
    // and 50.
    for (size_t from = 0; from < mapped.size(); from += 100) {
        const size_t count = std::min<size_t>(100, mapped.size() - from);
        AppendInt(cmap, int64_t(count));
        cmap += " beginbfchar\n";
        for (size_t i = from; i < from + count; ++i) {
            cmap += '<';
            appendHex4(mapped[i]);
            cmap += "> <";
            // Text is UTF-16, so a character beyond the basic plane comes out as its two surrogate
            // units in one destination string.
            for (char16_t u : Font.Text[mapped[i]])
                appendHex4(u);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(toUnicode, std::string(), cmap.data(), cmap.size());
}

// Writes a CID font with this size's widths, then the Type 0 font at the object SizedFont
// reserved. The dictionary starts and end come from WriteFont, so the descriptor and ToUnicode map
// are shared with the base font.
void TPdfDocument::WriteSizedFont(const TPdfSizedFont& Sized, const std::string& CidFontStart,
                                  const std::string& Type0Start, const std::string& Type0End)
{
    const int cidFont = NewObject();
    BeginObject(cidFont);
    std::string text = CidFontStart;
    const auto known = [&Sized](size_t Glyph) { return Sized.Width[Glyph] != TPdfSizedFont::kUnknownWidth; };
    size_t glyph = 0;
    while (glyph < Sized.Width.size()) {
        if (!known(glyph)) {
            ++glyph;
            continue;
        }
        // A run of consecutive glyphs: first [w w ...].
        const size_t first = glyph;
        text += ' ';
        AppendInt(text, int64_t(first));
        text += " [";
        for (; glyph < Sized.Width.size() && known(glyph); ++glyph) {
            if (glyph > first)
                text += ' ';
            // Widths are stored in thousandths, so they come out with up to three decimals: 500000
            // is written as 500.
            AppendPdfThousandths(text, Sized.Width[glyph]);
        }
        text += ']';
    }
    text += " ] >>\nendobj\n";
    Write(text);

    BeginObject(Sized.Object);
    text = Type0Start;
    AppendInt(text, cidFont);
    text += Type0End;
    Write(text);
}

bool TPdfDocument::Finish()
{
    // A second call writes nothing and only reports whether all output reached the device.
    if (FFinished)
        return !FFailed;
    // Fonts are written only after the last page closes, because only then are all used glyphs and
    // sizes known.
    EndPage();
    FFinished = true;
    for (const auto& font : FFonts)
        WriteFont(*font);
    for (const auto& [alphas, entry] : FAlphaStates) {
        BeginObject(entry.second);
        FBuffer += "<< /Type /ExtGState /ca ";
        // Alphas out of 255 become PDF opacities: 128 gives about 0.502.
        AppendPdfNumber(FBuffer, alphas.first / 255.0);
        FBuffer += " /CA ";
        AppendPdfNumber(FBuffer, alphas.second / 255.0);
        FBuffer += " >>\nendobj\n";
    }

    BeginObject(FResources);
    FBuffer += "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!FFonts.empty()) {
        FBuffer += " /Font <<";
        for (const auto& font : FFonts) {
            // A base font appears only when UseFontItself reserved its object; every sized font
            // appears.
            if (font->Object != 0)
                AppendResource(FBuffer, "F", font->Number, font->Object);
            for (const auto& sized : font->Sized)
                AppendResource(FBuffer, "F", sized->Number, sized->Object);
        }
        FBuffer += " >>";
    }
    if (!FImages.empty()) {
        FBuffer += " /XObject <<";
        for (const auto& [key, entry] : FImages) {
            AppendResource(FBuffer, "Im", entry.first, entry.second);
        }
        FBuffer += " >>";
    }
    if (!FPatternObjects.empty()) {
        // /CsP is a pattern colour space over DeviceRGB, which lets uncoloured hatch patterns take
        // an RGB colour.
        FBuffer += " /ColorSpace << /CsP [/Pattern /DeviceRGB] >> /Pattern <<";
        for (size_t i = 0; i < FPatternObjects.size(); ++i) {
            AppendResource(FBuffer, "P", int64_t(i + 1), FPatternObjects[i]);
        }
        FBuffer += " >>";
    }
    if (!FAlphaStates.empty()) {
        FBuffer += " /ExtGState <<";
        for (const auto& [alphas, entry] : FAlphaStates) {
            AppendResource(FBuffer, "GS", entry.first, entry.second);
        }
        FBuffer += " >>";
    }
    FBuffer += " >>\nendobj\n";

    BeginObject(FPages);
    FBuffer += "<< /Type /Pages /Count ";
    AppendInt(FBuffer, int64_t(FPageObjects.size()));
    FBuffer += " /Kids [";
    for (size_t i = 0; i < FPageObjects.size(); ++i) {
        FBuffer += ' ';
        AppendInt(FBuffer, FPageObjects[i]);
        FBuffer += " 0 R";
        // A long Kids list is flushed as it grows, since this text bypasses Write.
        if (FBuffer.size() >= kFlushSize)
            Flush();
    }
    FBuffer += " ] >>\nendobj\n";

    BeginObject(FCatalog);
    FBuffer += "<< /Type /Catalog /Pages ";
    AppendInt(FBuffer, FPages);
    FBuffer += " 0 R >>\nendobj\n";

    BeginObject(FInfo);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FBuffer += "<<";
    if (!FTitle.isEmpty())
        FBuffer += " /Title " + HexUtf16(FTitle);
    FBuffer += " /Creator " + HexUtf16(QStringLiteral("ivo"));
    FBuffer += " /Producer " + HexUtf16(QStringLiteral("ivo PDF writer"));
    // The creation date is taken in UTC, which the trailing Z marks.
    FBuffer += " /CreationDate (D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + "Z)";
    FBuffer += " >>\nendobj\n";

    // Records the offset where "xref" begins, before the table is appended; startxref repeats it.
    const int64_t xref = FWritten + int64_t(FBuffer.size());
    FBuffer += "xref\n0 ";
    AppendInt(FBuffer, int64_t(FOffsets.size()));
    // Each entry is exactly 20 bytes, as the cross-reference format requires; entry 0 heads the
    // free list with generation 65535.
    FBuffer += "\n0000000000 65535 f \n";
    char line[24];
    for (size_t i = 1; i < FOffsets.size(); ++i) {
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(FOffsets[i]));
        FBuffer += line;
        if (FBuffer.size() >= kFlushSize)
            Flush();
    }
    FBuffer += "trailer\n<< /Size ";
    AppendInt(FBuffer, int64_t(FOffsets.size()));
    FBuffer += " /Root ";
    AppendInt(FBuffer, FCatalog);
    FBuffer += " 0 R /Info ";
    AppendInt(FBuffer, FInfo);
    FBuffer += " 0 R >>\nstartxref\n";
    AppendInt(FBuffer, xref);
    FBuffer += "\n%%EOF\n";
    // The final flush sends the rest; the result is false when any write to the device fell short.
    Flush();
    return !FFailed;
}

}  // namespace ivo
