// PDF back ends side by side on the pages of a page file: the time each
// takes per page and the size of what it writes. The candidates:
//
//   qpdfwriter  QPdfWriter, playing each page onto the PDF device
//   cairo       cairo's PDF surface (it subsets the fonts itself)
//   direct      a writer of our own: one content stream per page written
//               straight from the text records, fonts embedded once at the
//               end, subset with HarfBuzz, with a ToUnicode map
//   own         the library's own writer (TPdfDevice's default), playing
//               each page onto the PDF device like qpdfwriter
//   (reading)   no writer: the page file's records read and handed on, the
//               part of the export targets' time that is not theirs
//
//   ivo_bench_pdf_writers FILE.ivo [--out DIR] [--runs N]
//
// The cairo and direct candidates are prototypes that know the records the
// orders report writes: font selections, text alignment and text. They
// place text as the device context does (the alignment flags, the font's
// ascent and descent) so that the pages compare with the others'. Check
// them with pdffonts (embedded, subset) and pdftotext (searchable).

#include "host/application.h"
#include "host/devicecontext.h"
#include "output/ivofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ivo;

namespace {

// --- Fonts through fontconfig and FreeType ---

struct TFontKey {
    QString Name;
    bool Bold = false;
    bool Italic = false;
    // Orders keys by name, then bold, then italic, so that every combination of the three gets its
    // own entry in the std::map tables below.
    bool operator<(const TFontKey& Other) const
    {
        return std::tie(Name, Bold, Italic) < std::tie(Other.Name, Other.Bold, Other.Italic);
    }
};

// A weight of FW_BOLD or more counts as bold, so weights below it share the regular face; any
// nonzero italic value counts as italic.
TFontKey KeyOf(const TIvoLogFont& Font)
{
    return {Font.Name, Font.Weight >= FW_BOLD, Font.Italic != 0};
}

// The file fontconfig chooses for a face name ("Arial" finds its metric
// twin, Liberation Sans).
std::pair<std::string, int> FontFile(const TFontKey& Key)
{
    // The name is parsed as a fontconfig pattern and then given the weight and slant; fontconfig's
    // matching expects both substitution steps to have run before FcFontMatch.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(Key.Name.toUtf8().constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, Key.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, Key.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The query pattern is released before the check, so it is not leaked when no match is found
    // and the function throws.
    FcPatternDestroy(pattern);
    if (!match)
        throw std::runtime_error("no font for " + Key.Name.toStdString());
    FcChar8* file = nullptr;
    int index = 0;
    // The file string belongs to the match pattern, so it is copied into the returned pair before
    // the match is destroyed; the index stays 0 when the pattern carries none.
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    std::pair<std::string, int> found{reinterpret_cast<const char*>(file), index};
    FcPatternDestroy(match);
    return found;
}

FT_Library FreeType()
{
    // The library is made once, on the first call, and shared by every face; if initialisation
    // throws, the static stays uninitialised and the next call tries again.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            throw std::runtime_error("FreeType does not start");
        return made;
    }();
    return library;
}

// One face with the glyphs and advances looked up so far.
struct TFace {
    std::string File;
    int Index = 0;
    FT_Face Face = nullptr;
    double UnitsPerEm = 1000;
    // One slot for each UTF-16 code unit, -1 meaning not yet looked up; FreeType's answer for a
    // missing character is glyph 0, and it is cached like any other.
    std::vector<int32_t> GlyphOfChar = std::vector<int32_t>(65536, -1);
    // Indexed by glyph number and sized to the face's glyph count by the constructor.
    std::vector<int32_t> Advance;           // font units, -1 unknown
    // Holds the last character seen for each glyph; a glyph reached from two characters keeps the
    // later one.
    std::vector<char16_t> CharOfGlyph;      // for the ToUnicode map, 0 unused

    explicit TFace(const TFontKey& Key)
    {
        // Throws when fontconfig finds nothing or FreeType cannot open the chosen file, so a TFace
        // always holds an open face.
        std::tie(File, Index) = FontFile(Key);
        if (FT_New_Face(FreeType(), File.c_str(), Index, &Face) != 0)
            throw std::runtime_error("cannot open " + File);
        UnitsPerEm = Face->units_per_EM;
        Advance.assign(size_t(Face->num_glyphs), -1);
        CharOfGlyph.assign(size_t(Face->num_glyphs), 0);
    }
    // Copying is deleted so that no two objects ever release the same FT_Face.
    ~TFace() { FT_Done_Face(Face); }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;

    // Char is a single UTF-16 unit, so it is always within the 65536 slots; a surrogate pair is
    // looked up as two separate units.
    uint32_t Glyph(char16_t Char)
    {
        int32_t& glyph = GlyphOfChar[Char];
        if (glyph < 0)
            glyph = int32_t(FT_Get_Char_Index(Face, Char));
        return uint32_t(glyph);
    }
    // FT_LOAD_NO_SCALE returns the advance in font units; for example 1229 units in a 2048-unit em
    // at 10 pt gives 6 pt. A failed lookup leaves 0, and that is cached.
    int32_t AdvanceOf(uint32_t Glyph)
    {
        int32_t& advance = Advance[Glyph];
        if (advance < 0) {
            FT_Fixed value = 0;
            FT_Get_Advance(Face, Glyph, FT_LOAD_NO_SCALE, &value);
            advance = int32_t(value);
        }
        return advance;
    }
    // Both are fractions of the em; FreeType's descender is negative, so the negation gives a
    // positive depth, e.g. -434 / 2048 gives 0.21.
    double Ascent() const { return Face->ascender / UnitsPerEm; }
    double Descent() const { return -Face->descender / UnitsPerEm; }
};

class TFaces {
public:
    // operator[] inserts an empty pointer for a new key, and the face is built only then; map
    // nodes are never erased, so the returned reference stays valid. If the constructor throws,
    // the empty entry remains and a later call retries.
    TFace& Get(const TFontKey& Key)
    {
        std::unique_ptr<TFace>& face = FFaces[Key];
        if (!face)
            face = std::make_unique<TFace>(Key);
        return *face;
    }
    std::map<TFontKey, std::unique_ptr<TFace>>& All() { return FFaces; }

private:
    std::map<TFontKey, std::unique_ptr<TFace>> FFaces;
};

// Where a text run's baseline starts, in points from the page's top left,
// given the reference point and the alignment flags of the record.
struct TPlacement {
    double X = 0;
    double Baseline = 0;
};

// TA_CENTER and TA_BASELINE are tested with all their bits first because, in the GDI values, they
// contain the TA_RIGHT and TA_BOTTOM bits. Y grows downward: a top-aligned run at Y 50 with an
// ascent of 9.05 gets its baseline at 59.05, and a centred run at X 100 that is 40 wide starts at
// 80.
TPlacement Place(double X, double Y, uint16_t Align, double Width, double Ascent, double Descent)
{
    TPlacement p{X, Y};
    if ((Align & TA_CENTER) == TA_CENTER)
        p.X -= Width / 2;
    else if (Align & TA_RIGHT)
        p.X -= Width;
    if ((Align & TA_BASELINE) == TA_BASELINE)
        ;
    else if (Align & TA_BOTTOM)
        p.Baseline -= Descent;
    else
        p.Baseline += Ascent;
    return p;
}

// --- The page file's text, page by page ---

// Text records of one page, in points, for the prototypes.
class TTextTarget : public TIvoExportTarget {
public:
    // PointsPerPixel turns the record's pixel coordinates into points; at 96 pixels per inch it is
    // 0.75, so X 48 becomes 36 pt.
    explicit TTextTarget(double PointsPerPixel) : FScale(PointsPerPixel) {}

    void SetLogFont(TFont*, const TIvoLogFont& LogFont) override { FFont = LogFont; }
    void SetTextAlign(uint16_t Flags) override { FAlign = Flags; }
    // Each run is handed on with the font and alignment last set; before any SetTextAlign the
    // alignment is 0.
    void Textout(int X, int Y, const QString& Text) override { Text_(X * FScale, Y * FScale, FAlign, FFont, Text); }

protected:
    virtual void Text_(double X, double Y, uint16_t Align, const TIvoLogFont& Font, const QString& Text) = 0;

private:
    double FScale;
    TIvoLogFont FFont;
    uint16_t FAlign = 0;
};

// --- Candidate: cairo ---

class TCairoWriter : public TTextTarget {
public:
    TCairoWriter(const QString& Path, double WidthPt, double HeightPt, double PointsPerPixel)
        : TTextTarget(PointsPerPixel)
    {
        // The surface is sized in points, and the source colour is set once because every run is
        // drawn in black.
        FSurface = cairo_pdf_surface_create(Path.toUtf8().constData(), WidthPt, HeightPt);
        FCairo = cairo_create(FSurface);
        cairo_set_source_rgb(FCairo, 0, 0, 0);
    }
    ~TCairoWriter() override
    {
        for (auto& [key, face] : FCairoFaces)
            cairo_font_face_destroy(face);
        cairo_destroy(FCairo);
        cairo_surface_destroy(FSurface);
    }

    // cairo_show_page emits the current page and starts an empty one.
    void EndPage() { cairo_show_page(FCairo); }
    void Finish() { cairo_surface_finish(FSurface); }

protected:
    // Cairo faces are cached per key over the shared FreeType faces. The font size is used as it
    // stands, in points, and the width and the ascent and descent come from cairo at that size, so
    // placement matches what cairo draws.
    void Text_(double X, double Y, uint16_t Align, const TIvoLogFont& Font, const QString& Text) override
    {
        const TFontKey key = KeyOf(Font);
        cairo_font_face_t*& face = FCairoFaces[key];
        if (!face)
            face = cairo_ft_font_face_create_for_ft_face(FFaces.Get(key).Face, 0);
        cairo_set_font_face(FCairo, face);
        cairo_set_font_size(FCairo, Font.Size);
        const QByteArray utf8 = Text.toUtf8();
        cairo_text_extents_t extents;
        cairo_text_extents(FCairo, utf8.constData(), &extents);
        cairo_font_extents_t font;
        cairo_font_extents(FCairo, &font);
        const TPlacement p = Place(X, Y, Align, extents.x_advance, font.ascent, font.descent);
        cairo_move_to(FCairo, p.X, p.Baseline);
        cairo_show_text(FCairo, utf8.constData());
    }

private:
    cairo_surface_t* FSurface = nullptr;
    cairo_t* FCairo = nullptr;
    TFaces FFaces;
    std::map<TFontKey, cairo_font_face_t*> FCairoFaces;
};

// --- Candidate: a direct writer ---

// Numbers as PDF writes them: at most two decimals, no exponent.
void AppendNumber(std::string& Out, double Value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::round(Value * 100) / 100,
                                   std::chars_format::fixed)
                         .ptr;
    Out.append(buffer, end);
}

class TDeflater {
public:
    TDeflater()
    {
        // One compressor is initialised here and reset for each stream; construction throws if
        // zlib fails to start.
        if (deflateInit(&FStream, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("zlib does not start");
    }
    ~TDeflater() { deflateEnd(&FStream); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // One zlib stream of Data; the compressor's state is reused.
    const std::string& Deflate(const void* Data, size_t Size)
    {
        // The reset makes every call produce an independent zlib stream with its own header, as
        // each PDF stream needs.
        deflateReset(&FStream);
        // deflateBound is the worst-case size, so a single Z_FINISH call always has room to
        // finish.
        FOut.resize(deflateBound(&FStream, uLong(Size)));
        FStream.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
        FStream.avail_in = uInt(Size);
        FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
        FStream.avail_out = uInt(FOut.size());
        deflate(&FStream, Z_FINISH);
        FOut.resize(FOut.size() - FStream.avail_out);
        // The returned buffer is reused, so the caller must write it out before the next Deflate
        // call overwrites it.
        return FOut;
    }

private:
    z_stream FStream{};
    std::string FOut;
};

class TDirectWriter : public TTextTarget {
public:
    TDirectWriter(const QString& Path, double WidthPt, double HeightPt, double PointsPerPixel)
        : TTextTarget(PointsPerPixel), FOut(Path.toStdString(), std::ios::binary), FWidth(WidthPt),
          FHeight(HeightPt)
    {
        if (!FOut)
            throw std::runtime_error("cannot write " + Path.toStdString());
        // The catalog, page tree and resources receive object numbers 1, 2 and 3 here, because
        // entry 0 of the offsets is the xref free entry. Only the catalog is written now; the
        // other two are written in Finish, once every page and font is known.
        FOut << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        FCatalog = NewObject();
        FPages = NewObject();
        FResources = NewObject();
        BeginObject(FCatalog);
        FOut << "<< /Type /Catalog /Pages " << FPages << " 0 R >>\nendobj\n";
    }

    void EndPage()
    {
        // The text object is closed and the current font forgotten so that the next page's first
        // run issues its own Tf, since a content stream starts with no font.
        if (FInText)
            FContent += "ET\n";
        FInText = false;
        FCurrentFont = -1;
        // The content stream is written before the page object that refers to it. Every page
        // shares the single resources dictionary, and the MediaBox is in points.
        const std::string& packed = FDeflate.Deflate(FContent.data(), FContent.size());
        const int contents = NewObject();
        BeginObject(contents);
        FOut << "<< /Length " << packed.size() << " /Filter /FlateDecode >>\nstream\n";
        FOut.write(packed.data(), std::streamsize(packed.size()));
        FOut << "\nendstream\nendobj\n";
        const int page = NewObject();
        BeginObject(page);
        FOut << "<< /Type /Page /Parent " << FPages << " 0 R /MediaBox [0 0 " << FWidth << ' ' << FHeight
             << "] /Resources " << FResources << " 0 R /Contents " << contents << " 0 R >>\nendobj\n";
        FPageObjects.push_back(page);
        FContent.clear();
    }

    // Embeds the fonts (subset) and writes the page tree and the index.
    // Returns the seconds spent subsetting.
    double Finish()
    {
        // Each font's object number was reserved when the font was first used, so the fonts are
        // written first. The time measured covers subsetting and writing the font objects.
        const auto start = std::chrono::steady_clock::now();
        std::string fonts;
        for (auto& [number, font] : FFontsInUse)
            WriteFont(*font.Face, font.Object, font.Name);
        const double subsetting = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        BeginObject(FResources);
        FOut << "<< /Font <<";
        for (auto& [number, font] : FFontsInUse)
            FOut << " /F" << number << ' ' << font.Object << " 0 R";
        FOut << " >> >>\nendobj\n";
        BeginObject(FPages);
        FOut << "<< /Type /Pages /Count " << FPageObjects.size() << " /Kids [";
        for (int page : FPageObjects)
            FOut << ' ' << page << " 0 R";
        FOut << " ] >>\nendobj\n";
        // Each xref entry is exactly 20 bytes: ten digits of offset, the generation and the n
        // flag. Entry 0 is the free head with generation 65535, and /Size counts it.
        const std::streamoff xref = FOut.tellp();
        FOut << "xref\n0 " << FOffsets.size() << "\n0000000000 65535 f \n";
        char line[24];
        for (size_t i = 1; i < FOffsets.size(); ++i) {
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(FOffsets[i]));
            FOut << line;
        }
        FOut << "trailer\n<< /Size " << FOffsets.size() << " /Root " << FCatalog << " 0 R >>\nstartxref\n"
             << xref << "\n%%EOF\n";
        FOut.close();
        return subsetting;
    }

protected:
    void Text_(double X, double Y, uint16_t Align, const TIvoLogFont& Font, const QString& Text) override
    {
        // Font numbers are given in order of first use starting at 1, so the first font is /F1;
        // its Type0 object number is reserved at the same moment.
        const TFontKey key = KeyOf(Font);
        auto found = FFontNumbers.find(key);
        if (found == FFontNumbers.end()) {
            const int number = int(FFontNumbers.size()) + 1;
            found = FFontNumbers.emplace(key, number).first;
            TFace& face = FFaces.Get(key);
            FFontsInUse[number] = {&face, NewObject(), FontName(face)};
        }
        TFace& face = *FFontsInUse[found->second].Face;
        const double size = Font.Size;
        FGlyphs.clear();
        int64_t advance = 0;
        // There is no shaping: each UTF-16 unit maps straight to one glyph through the font's
        // character map, and the character is recorded for the ToUnicode map.
        for (const QChar c : Text) {
            const uint32_t glyph = face.Glyph(c.unicode());
            face.CharOfGlyph[glyph] = c.unicode();
            advance += face.AdvanceOf(glyph);
            FGlyphs.push_back(glyph);
        }
        // With advances summing to 20480 units at size 10 in a 2048-unit em, the width is 100 pt.
        const double width = advance * size / face.UnitsPerEm;
        const TPlacement p = Place(X, Y, Align, width, face.Ascent() * size, face.Descent() * size);
        if (!FInText)
            FContent += "BT\n";
        FInText = true;
        // Tf is written only when the font or size changes, which keeps runs in the same font
        // short.
        if (found->second != FCurrentFont || size != FCurrentSize) {
            FContent += "/F" + std::to_string(found->second) + ' ';
            AppendNumber(FContent, size);
            FContent += " Tf\n";
            FCurrentFont = found->second;
            FCurrentSize = size;
        }
        // The text matrix is set absolutely for every run. PDF's y axis points up, so a baseline
        // 59.05 pt from the top of a 792 pt page becomes 732.95.
        FContent += "1 0 0 1 ";
        AppendNumber(FContent, p.X);
        FContent += ' ';
        AppendNumber(FContent, FHeight - p.Baseline);
        FContent += " Tm <";
        static const char hex[] = "0123456789ABCDEF";
        // Identity-H takes two-byte codes, so each glyph number is written as four hex digits.
        for (uint32_t glyph : FGlyphs) {
            FContent += hex[(glyph >> 12) & 15];
            FContent += hex[(glyph >> 8) & 15];
            FContent += hex[(glyph >> 4) & 15];
            FContent += hex[glyph & 15];
        }
        FContent += "> Tj\n";
    }

private:
    struct TFontInUse {
        TFace* Face = nullptr;
        int Object = 0;
        std::string Name;
    };

    // Reserves the next object number with offset 0; BeginObject must later be called for it, or
    // its xref entry points at offset 0.
    int NewObject()
    {
        FOffsets.push_back(0);
        return int(FOffsets.size() - 1);
    }
    void BeginObject(int Number)
    {
        // Records the object's byte offset for the xref table.
        FOffsets[size_t(Number)] = FOut.tellp();
        FOut << Number << " 0 obj\n";
    }
    std::string FontName(TFace& Face)
    {
        // A subset's name carries six capital letters of its own.
        std::string tag = "AAAAAA";
        // The sixth letter steps with the number of fonts already registered, so that subsets of
        // different faces get different tags; it wraps around after 26 fonts.
        tag[5] = char('A' + FFontsInUse.size() % 26);
        const char* postscript = FT_Get_Postscript_Name(Face.Face);
        // Falls back to "Font" when the face has no PostScript name.
        return tag + '+' + (postscript ? postscript : "Font");
    }
    void WriteStream(int Number, const std::string& Dictionary, const void* Data, size_t Size)
    {
        const std::string& packed = FDeflate.Deflate(Data, Size);
        BeginObject(Number);
        // The caller's entries come first; an empty dictionary is allowed, and /Length is the
        // compressed size.
        FOut << "<< " << Dictionary << " /Length " << packed.size() << " /Filter /FlateDecode >>\nstream\n";
        FOut.write(packed.data(), std::streamsize(packed.size()));
        FOut << "\nendstream\nendobj\n";
    }

    // A Type 0 font over a CID TrueType font whose glyph numbers are the
    // character codes; the subset keeps every used glyph at its number.
    void WriteFont(TFace& Face, int Object, const std::string& Name)
    {
        // The used glyphs are those with a recorded character; glyph 0 is always added to the
        // subset.
        std::vector<uint32_t> used;
        for (size_t glyph = 0; glyph < Face.CharOfGlyph.size(); ++glyph)
            if (Face.CharOfGlyph[glyph] != 0)
                used.push_back(uint32_t(glyph));

        hb_blob_t* blob = hb_blob_create_from_file(Face.File.c_str());
        hb_face_t* face = hb_face_create(blob, unsigned(Face.Index));
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        hb_set_add(glyphs, 0);
        for (uint32_t glyph : used)
            hb_set_add(glyphs, glyph);
        // Keeping glyph numbers means the codes already written into the content streams and the
        // Identity CIDToGIDMap still name the same glyphs in the subset.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_face_t* subset = hb_subset_or_fail(face, input);
        if (!subset)
            throw std::runtime_error("HarfBuzz cannot subset " + Face.File);
        hb_blob_t* subsetBlob = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char* data = hb_blob_get_data(subsetBlob, &length);

        const int file = NewObject();
        // /Length1 is the uncompressed length of the font program. The HarfBuzz objects are
        // released only after the data, which points into the subset blob, has been written.
        WriteStream(file, "/Length1 " + std::to_string(length), data, length);
        hb_blob_destroy(subsetBlob);
        hb_face_destroy(subset);
        hb_subset_input_destroy(input);
        hb_face_destroy(face);
        hb_blob_destroy(blob);

        // PDF font metrics are in thousandths of an em; for a 2048-unit em the scale is about
        // 0.488.
        const double scale = 1000.0 / Face.UnitsPerEm;
        const int descriptor = NewObject();
        BeginObject(descriptor);
        const FT_BBox& box = Face.Face->bbox;
        FOut << "<< /Type /FontDescriptor /FontName /" << Name << " /Flags 32 /FontBBox [" << int(box.xMin * scale)
             << ' ' << int(box.yMin * scale) << ' ' << int(box.xMax * scale) << ' ' << int(box.yMax * scale)
             << "] /ItalicAngle 0 /Ascent " << int(Face.Face->ascender * scale) << " /Descent "
             << int(Face.Face->descender * scale) << " /CapHeight " << int(Face.Face->ascender * scale)
             << " /StemV 80 /FontFile2 " << file << " 0 R >>\nendobj\n";

        const int cidFont = NewObject();
        BeginObject(cidFont);
        FOut << "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" << Name
             << " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
             << descriptor << " 0 R /CIDToGIDMap /Identity /W [";
        // Widths are listed one entry per used glyph as "glyph [width]", e.g. a 1229-unit advance
        // becomes 600.
        for (uint32_t glyph : used)
            FOut << ' ' << glyph << " [" << int(std::lround(Face.AdvanceOf(glyph) * scale)) << ']';
        FOut << " ] >>\nendobj\n";

        std::string cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
        // The entries are split into blocks of at most 100 bfchar entries, the limit the CMap
        // format sets per block; each entry maps a glyph code to its UTF-16 unit.
        for (size_t from = 0; from < used.size(); from += 100) {
            const size_t count = std::min<size_t>(100, used.size() - from);
            cmap += std::to_string(count) + " beginbfchar\n";
            char entry[24];
            for (size_t i = from; i < from + count; ++i) {
                std::snprintf(entry, sizeof entry, "<%04X> <%04X>\n", used[i], unsigned(Face.CharOfGlyph[used[i]]));
                cmap += entry;
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
        const int toUnicode = NewObject();
        WriteStream(toUnicode, "", cmap.data(), cmap.size());

        // The Type0 font is written last, into the number the page resources already refer to.
        BeginObject(Object);
        FOut << "<< /Type /Font /Subtype /Type0 /BaseFont /" << Name << " /Encoding /Identity-H /DescendantFonts ["
             << cidFont << " 0 R] /ToUnicode " << toUnicode << " 0 R >>\nendobj\n";
    }

    std::ofstream FOut;
    double FWidth;
    double FHeight;
    // Starts with entry 0 for the xref free entry, so real objects are numbered from 1.
    std::vector<std::streamoff> FOffsets{0};
    int FCatalog = 0;
    int FPages = 0;
    int FResources = 0;
    std::vector<int> FPageObjects;
    // Holds the current page's content, uncompressed until EndPage.
    std::string FContent;
    bool FInText = false;
    // -1 means no font has been set in the current content stream.
    int FCurrentFont = -1;
    double FCurrentSize = 0;
    std::vector<uint32_t> FGlyphs;
    TFaces FFaces;
    std::map<TFontKey, int> FFontNumbers;
    std::map<int, TFontInUse> FFontsInUse;
    TDeflater FDeflate;
};

// Reads the records and writes nothing: the part of every candidate's time
// that is the page file's, not the writer's.
class TNoWriter : public TTextTarget {
public:
    // Takes the same arguments as the other writers so that WriteWith can build it.
    TNoWriter(const QString&, double, double, double PointsPerPixel) : TTextTarget(PointsPerPixel) {}
    void EndPage() {}
    void Finish() {}

protected:
    void Text_(double, double, uint16_t, const TIvoLogFont&, const QString&) override {}
};

// --- Running the candidates ---

struct TResult {
    double Seconds = 0;
    double SubsetSeconds = 0;
    qint64 Bytes = 0;
};

template <class Writer>
TResult WriteWith(TIvoIvoFile& File, const QString& Path)
{
    // Only the X resolution is used, for both axes; at 96 pixels per inch a page of 816 by 1056
    // pixels becomes 612 by 792 pt. The writer is built inside the timed span, so opening its file
    // counts.
    const double pointsPerPixel = 72.0 / File.PixelsPerInchX();
    const auto start = std::chrono::steady_clock::now();
    Writer writer(Path, File.PageWidth() * pointsPerPixel, File.PageHeight() * pointsPerPixel, pointsPerPixel);
    // Each page is played with no device while the writer is set as export filter, receiving the
    // records.
    File.SetExportFilter(&writer);
    File.SetExporting(true);
    for (int page = 1; page <= File.PageCount(); ++page) {
        File.PlayPage(nullptr, page);
        writer.EndPage();
    }
    File.SetExporting(false);
    File.SetExportFilter(nullptr);
    TResult result;
    // Only the direct writer's Finish returns subsetting seconds; the others return nothing, so
    // the branch has to be chosen at compile time.
    if constexpr (std::is_same_v<Writer, TDirectWriter>)
        result.SubsetSeconds = writer.Finish();
    else
        writer.Finish();
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The size is read after Finish has written the end of the file.
    result.Bytes = QFileInfo(Path).size();
    return result;
}

// The device context on a PDF device of the back end given: the library's
// own writer (the default) or QPdfWriter.
template <TPdfEngine Engine>
TResult WriteWithPdfDevice(TIvoIvoFile& File, const QString& Path)
{
    const auto start = std::chrono::steady_clock::now();
    // Pixels are converted to tenths of a millimetre: 816 pixels at 96 per inch give 2159.
    const int width = int(std::lround(File.PageWidth() * 254.0 / File.PixelsPerInchX()));
    const int height = int(std::lround(File.PageHeight() * 254.0 / File.PixelsPerInchY()));
    {
        TPdfDevice pdf(Path, File.PixelsPerInchX(), width, height, pdfPortrait, QString(), Engine);
        for (int page = 1; page <= File.PageCount(); ++page) {
            // The device begins with the first page, so NewPage is called only from the second
            // page on.
            if (page > 1)
                pdf.NewPage(width, height, pdfPortrait);
            File.PlayPage(&pdf, page);
        }
        pdf.EndDoc();
    }
    TResult result;
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Bytes = QFileInfo(Path).size();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString outDir = QDir::tempPath();
    int runs = 3;
    // Options are removed in pairs, leaving only the positional argument. A trailing option with
    // no value is left in place, so the count check below rejects it.
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] == QLatin1String("--out")) {
            outDir = args[i + 1];
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("--runs")) {
            // A value that is not a number reads as 0 and becomes 1 run.
            runs = std::max(1, args[i + 1].toInt());
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    // Exit status 2 means a usage error, 1 a failure while running.
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: ivo_bench_pdf_writers FILE.ivo [--out DIR] [--runs N]\n");
        return 2;
    }
    try {
        TIvoIvoFile file;
        file.LoadFromFile(args[0]);
        const int pages = file.PageCount();
        std::printf("%d pages of %s, best of %d runs\n", pages, qPrintable(QFileInfo(args[0]).fileName()), runs);
        std::printf("| writer     | ms/page | pages/s | seconds | of which subsetting | size MB |\n");
        std::printf("| ---------- | ------- | ------- | ------- | ------------------- | ------- |\n");
        // Every run of a candidate overwrites the same file. The fastest run is kept, together
        // with its subsetting time and size.
        const auto report = [&](const char* Name, auto Write) {
            const QString path = QDir(outDir).filePath(QStringLiteral("candidate-%1.pdf").arg(QLatin1String(Name)));
            TResult best;
            best.Seconds = 1e300;
            for (int run = 0; run < runs; ++run) {
                const TResult result = Write(file, path);
                if (result.Seconds < best.Seconds)
                    best = result;
            }
            std::printf("| %-10s | %7.3f | %7.0f | %7.3f | %19.3f | %7.2f |\n", Name, best.Seconds * 1000 / pages,
                        pages / best.Seconds, best.Seconds, best.SubsetSeconds, best.Bytes / 1048576.0);
        };
        report("(reading)", WriteWith<TNoWriter>);
        report("qpdfwriter", WriteWithPdfDevice<pdfEngineQt>);
        report("own", WriteWithPdfDevice<pdfEngineOwn>);
        report("cairo", WriteWith<TCairoWriter>);
        report("direct", WriteWith<TDirectWriter>);
        std::printf("written to %s/candidate-*.pdf\n", qPrintable(outDir));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ivo_bench_pdf_writers: %s\n", e.what());
        return 1;
    }
    return 0;
}
