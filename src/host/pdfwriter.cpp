// The PDF writer's paint engine and device: QPainter's drawing turned into
// content-stream operators as it happens.

#include "host/pdfwriter.h"

#include "host/pdfwriter_document.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ivo {

namespace {

// The rectangles a path is made of, when it is nothing but axis-aligned
// rectangles (as clip regions are).
bool PathRects(const QPainterPath& Path, std::vector<QRectF>& Rects)
{
    Rects.clear();
    const int count = Path.elementCount();
    // Each subpath must be one moveTo followed by three or four lineTos, and with four the last
    // must return to the start. For example, moveTo (0,0) then lines to (10,0), (10,5) and (0,5)
    // gives n = 4, passes the "across" test and yields the rectangle from (0,0) to (10,5). Any
    // other element ends the test with false.
    int i = 0;
    while (i < count) {
        if (!Path.elementAt(i).isMoveTo())
            return false;
        int n = 1;
        while (i + n < count && Path.elementAt(i + n).isLineTo())
            ++n;
        if (n != 4 && n != 5)
            return false;
        QPointF p[5];
        for (int k = 0; k < n; ++k)
            p[k] = Path.elementAt(i + k);
        if (n == 5 && p[4] != p[0])
            return false;
        // "across" means the first edge is horizontal and "down" means it is vertical. Either of
        // these edge orders describes an axis-aligned rectangle.
        const bool across = p[0].y() == p[1].y() && p[1].x() == p[2].x() && p[2].y() == p[3].y() && p[3].x() == p[0].x();
        const bool down = p[0].x() == p[1].x() && p[1].y() == p[2].y() && p[2].x() == p[3].x() && p[3].y() == p[0].y();
        if (!across && !down)
            return false;
        // p[0] and p[2] are opposite corners. PdfClipRect snaps them to thousandths and normalizes
        // the result, so two clips with the same rectangles compare equal in TPdfClip::operator==.
        Rects.push_back(PdfClipRect(QRectF(p[0], p[2])));
        i += n;
    }
    return true;
}

int CapOf(Qt::PenCapStyle Cap)
{
    // Maps the style to the PDF line cap number: 1 for round, 2 for projecting square, and 0
    // (butt) for flat or any other style.
    return Cap == Qt::RoundCap ? 1 : Cap == Qt::SquareCap ? 2 : 0;
}

int JoinOf(Qt::PenJoinStyle Join)
{
    // Maps the style to the PDF line join number: 1 for round, 2 for bevel, and 0 (miter)
    // otherwise.
    return Join == Qt::RoundJoin ? 1 : Join == Qt::BevelJoin ? 2 : 0;
}

void AppendColor(std::string& Out, const QColor& Color)
{
    AppendPdfNumber(Out, Color.redF());
    Out += ' ';
    AppendPdfNumber(Out, Color.greenF());
    Out += ' ';
    AppendPdfNumber(Out, Color.blueF());
}

void AppendPoint(std::string& Out, double X, double Y)
{
    AppendPdfNumber(Out, X);
    Out += ' ';
    AppendPdfNumber(Out, Y);
}

void AppendMatrix(std::string& Out, const QTransform& M)
{
    AppendPdfNumber(Out, M.m11());
    Out += ' ';
    AppendPdfNumber(Out, M.m12());
    Out += ' ';
    AppendPdfNumber(Out, M.m21());
    Out += ' ';
    AppendPdfNumber(Out, M.m22());
    Out += ' ';
    AppendPdfNumber(Out, M.dx());
    Out += ' ';
    AppendPdfNumber(Out, M.dy());
}

// Writes a line's glyph codes, and the adjustments between them, through a
// buffer of its own: one append to the content stream per stretch of the
// line rather than several per glyph. The codes go in literal strings, two
// bytes each (hex strings take four); a line without adjustments is one
// string shown by Tj, the others a TJ array.
class TGlyphArrayWriter {
public:
    // The buffer's first byte is kept for the array's "[" until it is known
    // whether there is an array.
    explicit TGlyphArrayWriter(std::string& Out) : FOut(Out) { Put("?(", 2); }
    // Closes the last string. The line ends as a TJ array if an adjustment or a flush has turned
    // it into one, and as a single Tj string otherwise.
    ~TGlyphArrayWriter()
    {
        if (FArray)
            Put(")] TJ\n", 6);
        else
            Put(") Tj\n", 5);
        // If the line never became an array, FStart is still 1 and the placeholder byte is
        // skipped. For glyphs 1 and 2 with no adjustment the output is "(" followed by their four
        // code bytes, then ") Tj".
        Flush();
    }
    TGlyphArrayWriter(const TGlyphArrayWriter&) = delete;
    TGlyphArrayWriter& operator=(const TGlyphArrayWriter&) = delete;

    // A glyph number as a two-byte code, high byte first.
    void Glyph(quint32 Glyph)
    {
        // One glyph writes at most four bytes, because each of its two bytes may be escaped.
        MakeRoom();
        PutCodeByte(char((Glyph >> 8) & 0xFF));
        PutCodeByte(char(Glyph & 0xFF));
    }

    // A move between two glyphs, in tenths of a thousandth of the em, as
    // AppendPdfNumber writes it.
    void Adjust(int64_t Tenths)
    {
        MakeRoom();
        char digits[24];
        char* const end = digits + sizeof digits;
        char* p = end;
        // The magnitude is computed in unsigned arithmetic, so even the most negative int64_t does
        // not overflow when negated.
        uint64_t magnitude = Tenths < 0 ? uint64_t(0) - uint64_t(Tenths) : uint64_t(Tenths);
        // Only a non-zero tenths digit is written. For example, 125 gives "12.5", -125 gives
        // "-12.5" and 30 gives "3".
        if (magnitude % 10 != 0) {
            *--p = char('0' + magnitude % 10);
            *--p = '.';
        }
        magnitude /= 10;
        do {
            *--p = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (Tenths < 0)
            *--p = '-';
        // An adjustment forces an array: the current string is closed, the number is written, and
        // a new string is opened.
        MakeArray();
        Put(")", 1);
        Put(p, size_t(end - p));
        Put("(", 1);
    }

private:
    // The most one glyph or adjustment writes, with the array's end.
    static constexpr size_t kLongest = 40;

    void MakeRoom()
    {
        // The test keeps at least kLongest bytes free in the 1024-byte buffer. When more than 984
        // bytes are used, the buffer is sent to Out before the next write.
        if (FSize > sizeof FData - kLongest) {
            // The buffer's start goes out: past it, the line is an array.
            MakeArray();
            // Once part of the line has reached Out, the leading placeholder can no longer be
            // changed. The line is therefore made an array first, so that its "[" goes out with
            // that part.
            Flush();
        }
    }
    void MakeArray()
    {
        if (!FArray) {
            FArray = true;
            // The placeholder byte becomes "[" and FStart drops to 0, so the next Flush writes the
            // bracket too.
            FData[0] = '[';
            FStart = 0;
        }
    }
    void Flush()
    {
        // Sends everything from FStart on to the content stream and then empties the buffer.
        FOut.append(FData + FStart, FSize - FStart);
        FSize = 0;
        FStart = 0;
    }
    // A byte of a literal string: the delimiters and the backslash are
    // escaped, and so is a carriage return, which a reader would take for
    // an end of line and turn into a line feed.
    void PutCodeByte(char Byte)
    {
        if (Byte == '(' || Byte == ')' || Byte == '\\') {
            FData[FSize++] = '\\';
            FData[FSize++] = Byte;
        } else if (Byte == '\r') {
            FData[FSize++] = '\\';
            FData[FSize++] = 'r';
        } else {
            FData[FSize++] = Byte;
        }
    }
    void Put(const char* Text, size_t Size)
    {
        std::memcpy(FData + FSize, Text, Size);
        FSize += Size;
    }

    std::string& FOut;
    char FData[1024];
    size_t FSize = 0;
    // Starts at 1, so byte 0 is skipped unless MakeArray turns it into "[".
    size_t FStart = 1;  // where the buffer's content starts
    bool FArray = false;
};

// Moves the text line to Text: by Td from the line before when they share
// their orientation (only the move is written), else by Tm. The emitted line
// keeps what was written, rounded, so that rounding errors do not add up.
void MoveTextLine(std::string& Out, TPdfDocument::TEmitted& Emitted, const TPdfTextMatrix& Text)
{
    TPdfTextMatrix& line = Emitted.Line;
    // Td can only carry a translation. It is used when both matrices have the same scale and no
    // rotation or shear and a line has already been emitted since BT; in every other case a full
    // Tm is written.
    if (Emitted.LineKnown && Text.A == line.A && Text.D == line.D && Text.B == 0 && Text.C == 0 && line.B == 0 &&
        line.C == 0 && Text.A != 0 && Text.D != 0) {
        // Td operands are in text-space units, so the device offset is divided by the scale. For
        // example, a line at E = 100, a new E of 112.5 and A = 10 give an across move of 1.25.
        const int64_t across = PdfThousandths((Text.E - line.E) / Text.A);
        const int64_t down = PdfThousandths((Text.F - line.F) / Text.D);
        // Written from its end in one piece: "across down Td".
        char buffer[56];
        char* const end = buffer + sizeof buffer;
        char* p = end - 4;
        std::memcpy(p, " Td\n", 4);
        p = WritePdfThousandthsBefore(p, down);
        *--p = ' ';
        p = WritePdfThousandthsBefore(p, across);
        Out.append(p, size_t(end - p));
        // The stored line advances by the rounded value that was written, not by Text.E, so the
        // next Td is measured from where a reader will actually stand.
        line.E += double(across) / 1000 * Text.A;
        line.F += double(down) / 1000 * Text.D;
        return;
    }
    // The full matrix is written as six thousandths values, and the same values are kept as the
    // emitted line.
    const int64_t written[6] = {PdfThousandths(Text.A), PdfThousandths(Text.B), PdfThousandths(Text.C),
                                PdfThousandths(Text.D), PdfThousandths(Text.E), PdfThousandths(Text.F)};
    for (int k = 0; k < 6; ++k) {
        AppendPdfThousandths(Out, written[k]);
        Out += k < 5 ? " " : " Tm\n";
    }
    line = TPdfTextMatrix{double(written[0]) / 1000, double(written[1]) / 1000, double(written[2]) / 1000,
                          double(written[3]) / 1000, double(written[4]) / 1000, double(written[5]) / 1000};
    Emitted.LineKnown = true;
}

double Scale(const QTransform& M)
{
    // The square root of the absolute determinant is the transform's average linear scale. A
    // uniform scale by 2 has determinant 4, which gives 2.
    return std::sqrt(std::abs(M.determinant()));
}

}  // namespace

QRectF PdfClipRect(const QRectF& R)
{
    // Each edge is rounded to thousandths, so near-identical clip rectangles produced by float
    // noise compare equal.
    const auto snap = [](double V) { return std::round(V * 1000) / 1000; };
    return QRectF(QPointF(snap(R.left()), snap(R.top())), QPointF(snap(R.right()), snap(R.bottom()))).normalized();
}

bool TPdfClip::operator==(const TPdfClip& Other) const
{
    // Two clips that are both off are equal, whatever stale rectangles or path they still hold.
    if (On != Other.On)
        return false;
    if (!On)
        return true;
    if (IsPath != Other.IsPath)
        return false;
    return IsPath ? Path == Other.Path : Rects == Other.Rects;
}

// --- The engine ---

TPdfPaintEngine::TPdfPaintEngine(TPdfDocument& Document)
    : QPaintEngine(QPaintEngine::AllFeatures), FDocument(Document)
{
}

TPdfPaintEngine::~TPdfPaintEngine() = default;

TPdfPaintEngine* TPdfPaintEngine::Of(const QPainter* Painter)
{
    QPaintEngine* engine = Painter ? Painter->paintEngine() : nullptr;
    // The engine type is checked before the cast, so any other engine gives nullptr.
    return engine && engine->type() == Type(kType) ? static_cast<TPdfPaintEngine*>(engine) : nullptr;
}

bool TPdfPaintEngine::begin(QPaintDevice*)
{
    // Marking the clip dirty makes the first drawing read the painter's clip. Painting cannot
    // begin once the document is finished.
    FPainterClipDirty = true;
    return !FDocument.Finished();
}

bool TPdfPaintEngine::end()
{
    return true;
}

void TPdfPaintEngine::updateState(const QPaintEngineState& State)
{
    // Only the state is recorded here. Nothing is written until a drawing call compares this state
    // with what was last emitted.
    const DirtyFlags flags = State.state();
    if (flags & DirtyTransform)
        FMatrix = State.transform();
    if (flags & DirtyPen)
        FPen = State.pen();
    if (flags & DirtyBrush)
        FBrush = State.brush();
    if (flags & DirtyOpacity)
        FOpacity = State.opacity();
    // Clip changes are only flagged here; UsePainterClip rebuilds the clip when something is next
    // drawn.
    if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled))
        FPainterClipDirty = true;
}

void TPdfPaintEngine::UsePainterClip()
{
    if (FPainterClipDirty) {
        FPainterClipDirty = false;
        FPainterClip = TPdfClip();
        const QPainter* p = painter();
        if (p && p->hasClipping()) {
            FPainterClip.On = true;
            // The clip is mapped into device coordinates, the same space that WritePath writes in.
            // Clips made only of axis-aligned rectangles are kept as snapped rectangles so they
            // compare cheaply; any other clip is kept as a path.
            const QPainterPath device = p->combinedTransform().map(p->clipPath());
            if (!PathRects(device, FPainterClip.Rects)) {
                FPainterClip.IsPath = true;
                FPainterClip.Path = device;
            }
        }
    }
    UseClip(FPainterClip);
}

void TPdfPaintEngine::UseClip(const TPdfClip& Clip)
{
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // An unchanged clip writes nothing, which avoids a Q/q pair and the loss of every emitted
    // setting that comes with it.
    if (emitted.Clip == Clip)
        return;
    WriteClip(Clip);
}

void TPdfPaintEngine::WriteClip(const TPdfClip& Clip)
{
    FDocument.EndText();
    std::string& out = FDocument.Content();
    // PDF clipping can only shrink. Restoring with Q and saving again with q drops the old clip,
    // and this pair leaves a saved state open for the next WriteClip.
    out += "Q\nq\n";
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // Q also restores the colours, widths, alpha and text state in the reader, so every emitted
    // value is forgotten and will be written again when next needed.
    emitted = TPdfDocument::TEmitted();
    emitted.Clip = Clip;
    if (!Clip.On)
        return;
    if (Clip.IsPath) {
        WritePath(Clip.Path);
        out += Clip.Path.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
        return;
    }
    if (Clip.Rects.empty()) {
        // An empty rectangle list means clipping to nothing: a zero-size rectangle hides
        // everything that is drawn.
        out += "0 0 0 0 re W n\n";
        return;
    }
    for (const QRectF& r : Clip.Rects) {
        AppendPoint(out, r.x(), r.y());
        out += ' ';
        AppendPoint(out, r.width(), r.height());
        out += " re\n";
    }
    // "W n" makes the rectangles the clip without painting them.
    out += "W n\n";
}

void TPdfPaintEngine::SetAlpha(int Fill, int Stroke)
{
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // Each fill and stroke alpha pair is a graphics-state resource named /GS plus the number the
    // document assigns. It is written only when the pair changes.
    if (emitted.FillAlpha == Fill && emitted.StrokeAlpha == Stroke)
        return;
    emitted.FillAlpha = Fill;
    emitted.StrokeAlpha = Stroke;
    std::string& out = FDocument.Content();
    out += "/GS";
    AppendPdfNumber(out, FDocument.AlphaState(Fill, Stroke));
    out += " gs\n";
}

void TPdfPaintEngine::SetFillColor(const QColor& Color)
{
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // Fill alpha is the colour's alpha times the opacity. For example, alpha 200 at opacity 0.5
    // gives 100. At opacity 1 the alpha is taken unchanged.
    const int alpha = FOpacity == 1 ? Color.alpha() : std::clamp(int(std::lround(Color.alpha() * FOpacity)), 0, 255);
    if (alpha != emitted.FillAlpha)
        SetAlpha(alpha, emitted.StrokeAlpha);
    // Alpha is masked off because it goes through SetAlpha; the colour is compared on red, green
    // and blue only.
    const QRgb rgb = Color.rgb() & 0xFFFFFF;
    if (emitted.FillKnown && emitted.Fill == rgb)
        return;
    emitted.FillKnown = true;
    emitted.Fill = rgb;
    std::string& out = FDocument.Content();
    // Red, green and blue are written as fractions from 0 to 1, as "rg" expects.
    AppendColor(out, Color);
    out += " rg\n";
}

void TPdfPaintEngine::SetStrokeColor(const QColor& Color)
{
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // Unlike fill, stroke alpha is always scaled and clamped, even at opacity 1.
    const int alpha = std::clamp(int(std::lround(Color.alpha() * FOpacity)), 0, 255);
    if (alpha != emitted.StrokeAlpha)
        SetAlpha(emitted.FillAlpha, alpha);
    const QRgb rgb = Color.rgb() & 0xFFFFFF;
    if (emitted.StrokeKnown && emitted.Stroke == rgb)
        return;
    emitted.StrokeKnown = true;
    emitted.Stroke = rgb;
    std::string& out = FDocument.Content();
    AppendColor(out, Color);
    out += " RG\n";
}

// The brush for filling: solid colours, hatches and textures as tiling
// patterns; gradients fill in their brush's colour.
void TPdfPaintEngine::SetFillBrush()
{
    const Qt::BrushStyle style = FBrush.style();
    // The hatch test depends on Qt listing the hatch styles from HorPattern to DiagCrossPattern in
    // one unbroken run.
    const bool hatch = style >= Qt::HorPattern && style <= Qt::DiagCrossPattern;
    const bool texture = style == Qt::TexturePattern && !FBrush.textureImage().isNull();
    if (!hatch && !texture) {
        SetFillColor(FBrush.color());
        return;
    }
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // A texture takes full alpha scaled by the opacity, while a hatch uses its brush colour's
    // alpha.
    const int alpha = std::clamp(int(std::lround((texture ? 255 : FBrush.color().alpha()) * FOpacity)), 0, 255);
    if (alpha != emitted.FillAlpha)
        SetAlpha(alpha, emitted.StrokeAlpha);
    std::string& out = FDocument.Content();
    if (hatch) {
        // A hatch is an uncoloured pattern: the colour components are given with "scn" in the /CsP
        // space. A texture is a coloured pattern in the plain /Pattern space.
        out += "/CsP cs ";
        AppendColor(out, FBrush.color());
        out += " /P";
        AppendPdfNumber(out, FDocument.HatchPattern(style));
    } else {
        out += "/Pattern cs /P";
        AppendPdfNumber(out, FDocument.TexturePattern(FBrush.textureImage()));
    }
    out += " scn\n";
    // The next solid colour sets the colour space back.
    emitted.FillKnown = false;
}

// Sets the pen for stroking paths given in device pixels; false for no pen.
bool TPdfPaintEngine::SetStroke()
{
    // There is no stroke for an empty pen or for a pen whose brush is empty.
    if (FPen.style() == Qt::NoPen || FPen.brush().style() == Qt::NoBrush)
        return false;
    SetStrokeColor(FPen.color());
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    std::string& out = FDocument.Content();
    // A cosmetic pen is as wide on every device; width 0 is the thinnest
    // line the output can show.
    const double width = FPen.isCosmetic() ? FPen.widthF() : FPen.widthF() * Scale(FMatrix);
    if (width != emitted.LineWidth) {
        emitted.LineWidth = width;
        AppendPdfNumber(out, width);
        out += " w\n";
    }
    const int cap = CapOf(FPen.capStyle());
    if (cap != emitted.Cap) {
        emitted.Cap = cap;
        AppendPdfNumber(out, cap);
        out += " J\n";
    }
    const int join = JoinOf(FPen.joinStyle());
    if (join != emitted.Join) {
        emitted.Join = join;
        AppendPdfNumber(out, join);
        out += " j\n";
    }
    std::vector<double> dash;
    if (FPen.style() != Qt::SolidLine) {
        // Qt gives dash lengths in pen widths, and the unit is at least 1 so that thin-pen dashes
        // stay visible. For example, a pattern of 4 and 2 with width 3 becomes [12 6].
        const double unit = std::max(width, 1.0);
        for (qreal d : FPen.dashPattern())
            dash.push_back(d * unit);
    }
    // A solid pen writes an empty array, "[] 0 d", the first time or after a dashed pen.
    if (!emitted.DashKnown || dash != emitted.Dash) {
        emitted.DashKnown = true;
        emitted.Dash = dash;
        out += '[';
        for (size_t i = 0; i < dash.size(); ++i) {
            if (i)
                out += ' ';
            AppendPdfNumber(out, dash[i]);
        }
        out += "] 0 d\n";
    }
    return true;
}

void TPdfPaintEngine::WritePath(const QPainterPath& DevicePath)
{
    std::string& out = FDocument.Content();
    const int count = DevicePath.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = DevicePath.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            AppendPoint(out, e.x, e.y);
            out += " m\n";
            break;
        case QPainterPath::LineToElement:
            AppendPoint(out, e.x, e.y);
            out += " l\n";
            break;
        case QPainterPath::CurveToElement: {
            // A CurveToElement holds the first control point. The two elements after it hold the
            // second control point and the end point, and together they make one "c". A curve
            // missing its data stops the path there.
            if (i + 2 >= count)
                return;
            const QPainterPath::Element& c2 = DevicePath.elementAt(i + 1);
            const QPainterPath::Element& end = DevicePath.elementAt(i + 2);
            AppendPoint(out, e.x, e.y);
            out += ' ';
            AppendPoint(out, c2.x, c2.y);
            out += ' ';
            AppendPoint(out, end.x, end.y);
            out += " c\n";
            i += 2;
            break;
        }
        // Curve data elements are consumed by the curve case above and are skipped here.
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

void TPdfPaintEngine::FillAndStroke(bool Fill, bool Stroke, bool OddEven)
{
    std::string& out = FDocument.Content();
    // "B" and "B*" fill and stroke, "f" and "f*" fill, and "S" strokes, with the starred forms
    // using the even-odd rule. "n" ends the path without painting it.
    if (Fill && Stroke)
        out += OddEven ? "B*\n" : "B\n";
    else if (Fill)
        out += OddEven ? "f*\n" : "f\n";
    else if (Stroke)
        out += "S\n";
    else
        out += "n\n";
}

void TPdfPaintEngine::drawPath(const QPainterPath& Path)
{
    if (FDocument.Finished() || Path.isEmpty())
        return;
    UsePainterClip();
    // Path operators are not allowed inside a text object, so any open BT is closed first.
    FDocument.EndText();
    // Hatched, gradient and texture brushes fill in their colour.
    const bool fill = FBrush.style() != Qt::NoBrush;
    if (fill)
        SetFillBrush();
    const bool stroke = SetStroke();
    // With neither fill nor stroke, no path is written at all.
    if (!fill && !stroke)
        return;
    WritePath(FMatrix.map(Path));
    FillAndStroke(fill, stroke, Path.fillRule() == Qt::OddEvenFill);
}

void TPdfPaintEngine::drawRects(const QRectF* Rects, int Count)
{
    if (FDocument.Finished() || Count <= 0)
        return;
    // A rotation or shear cannot be written as "re", so the rectangles go through drawPath
    // instead.
    if (FMatrix.type() > QTransform::TxScale) {
        QPainterPath path;
        for (int i = 0; i < Count; ++i)
            path.addRect(Rects[i]);
        drawPath(path);
        return;
    }
    UsePainterClip();
    FDocument.EndText();
    const bool fill = FBrush.style() != Qt::NoBrush;
    if (fill)
        SetFillBrush();
    const bool stroke = SetStroke();
    if (!fill && !stroke)
        return;
    std::string& out = FDocument.Content();
    for (int i = 0; i < Count; ++i) {
        const QRectF r = FMatrix.mapRect(Rects[i]);
        AppendPoint(out, r.x(), r.y());
        out += ' ';
        AppendPoint(out, r.width(), r.height());
        out += " re\n";
    }
    FillAndStroke(fill, stroke, false);
}

void TPdfPaintEngine::drawRects(const QRect* Rects, int Count)
{
    // The integer overloads convert the values and forward them. A negative Count gives an empty
    // vector, and the forwarded call then returns at once.
    std::vector<QRectF> rects(Rects, Rects + std::max(Count, 0));
    drawRects(rects.data(), Count);
}

void TPdfPaintEngine::drawLines(const QLineF* Lines, int Count)
{
    if (FDocument.Finished() || Count <= 0)
        return;
    UsePainterClip();
    FDocument.EndText();
    if (!SetStroke())
        return;
    std::string& out = FDocument.Content();
    for (int i = 0; i < Count; ++i) {
        const QPointF a = FMatrix.map(Lines[i].p1());
        const QPointF b = FMatrix.map(Lines[i].p2());
        AppendPoint(out, a.x(), a.y());
        out += " m ";
        AppendPoint(out, b.x(), b.y());
        out += " l\n";
    }
    out += "S\n";
}

void TPdfPaintEngine::drawLines(const QLine* Lines, int Count)
{
    std::vector<QLineF> lines(Lines, Lines + std::max(Count, 0));
    drawLines(lines.data(), Count);
}

void TPdfPaintEngine::drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode)
{
    if (FDocument.Finished() || Count <= 0)
        return;
    UsePainterClip();
    FDocument.EndText();
    // A polyline is never filled, whatever the brush.
    const bool fill = Mode != PolylineMode && FBrush.style() != Qt::NoBrush;
    if (fill)
        SetFillBrush();
    const bool stroke = SetStroke();
    if (!fill && !stroke)
        return;
    std::string& out = FDocument.Content();
    for (int i = 0; i < Count; ++i) {
        const QPointF p = FMatrix.map(Points[i]);
        AppendPoint(out, p.x(), p.y());
        out += i == 0 ? " m\n" : " l\n";
    }
    // "h" closes the polygon, so its outline is stroked back to the first point.
    if (Mode != PolylineMode)
        out += "h\n";
    FillAndStroke(fill, stroke, Mode == OddEvenMode);
}

void TPdfPaintEngine::drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode)
{
    std::vector<QPointF> points(Points, Points + std::max(Count, 0));
    drawPolygon(points.data(), Count, Mode);
}

void TPdfPaintEngine::drawEllipse(const QRectF& Rect)
{
    QPainterPath path;
    path.addEllipse(Rect);
    drawPath(path);
}

void TPdfPaintEngine::drawPoints(const QPointF* Points, int Count)
{
    if (FDocument.Finished() || Count <= 0 || FPen.style() == Qt::NoPen)
        return;
    UsePainterClip();
    FDocument.EndText();
    // A point is a square as wide as the pen (a pixel for thin pens).
    const double width = std::max(1.0, FPen.isCosmetic() ? FPen.widthF() : FPen.widthF() * Scale(FMatrix));
    SetFillColor(FPen.color());
    std::string& out = FDocument.Content();
    for (int i = 0; i < Count; ++i) {
        const QPointF p = FMatrix.map(Points[i]);
        AppendPoint(out, p.x() - width / 2, p.y() - width / 2);
        out += ' ';
        AppendPoint(out, width, width);
        out += " re\n";
    }
    out += "f\n";
}

void TPdfPaintEngine::drawPixmap(const QRectF& Target, const QPixmap& Pixmap, const QRectF& Source)
{
    drawImage(Target, Pixmap.toImage(), Source);
}

void TPdfPaintEngine::drawImage(const QRectF& Target, const QImage& Image, const QRectF& Source,
                                Qt::ImageConversionFlags)
{
    if (FDocument.Finished() || Image.isNull() || Target.isEmpty())
        return;
    const QRect whole = Image.rect();
    // The source rectangle is rounded outwards and trimmed to the image. The image is copied only
    // when just part of it is used.
    const QRect part = Source.toAlignedRect().intersected(whole);
    if (part.isEmpty())
        return;
    UsePainterClip();
    FDocument.EndText();
    // Image opacity goes through the fill alpha, and the stroke alpha is left as it is.
    if (FOpacity < 1)
        SetAlpha(std::clamp(int(std::lround(255 * FOpacity)), 0, 255), FDocument.Emitted().StrokeAlpha);
    else if (FDocument.Emitted().FillAlpha != 255)
        SetAlpha(255, FDocument.Emitted().StrokeAlpha);
    const int number = FDocument.Image(part == whole ? Image : Image.copy(part));
    // The image fills the unit square, its first row at the top.
    const QTransform place(Target.width(), 0, 0, -Target.height(), Target.x(), Target.y() + Target.height());
    std::string& out = FDocument.Content();
    // q and Q keep the "cm" local to this image.
    out += "q ";
    // In Qt's convention place is applied first and the painter's transform after it.
    AppendMatrix(out, place * FMatrix);
    out += " cm /Im";
    AppendPdfNumber(out, number);
    out += " Do Q\n";
}

void TPdfPaintEngine::drawTextItem(const QPointF& Origin, const QTextItem& Item)
{
    if (FDocument.Finished())
        return;
    const QString text = Item.text();
    if (text.isEmpty()) {
        // Glyphs without their characters: drawn as outlines.
        QPaintEngine::drawTextItem(Origin, Item);
        return;
    }
    UsePainterClip();
    FDocument.EndText();
    // The item's origin is applied before the painter's transform, so glyph positions are relative
    // to the origin.
    QTransform matrix = QTransform::fromTranslate(Origin.x(), Origin.y()) * FMatrix;
    DrawText(matrix, text, Item.font(), Item.renderFlags() & QTextItem::RightToLeft, nullptr, FPen.color(),
             FPainterClip, Item.width());
}

QTextLine LayOutUnwrappedLine(QTextLayout& Layout, Qt::LayoutDirection Direction)
{
    // Lays out the whole text as one line. Wrapping is off and the width is very large, so the
    // text is never broken.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Direction);
    Layout.setTextOption(option);
    Layout.beginLayout();
    QTextLine line = Layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    Layout.endLayout();
    return line;
}

// Text shaped again from its characters, with the fallback fonts and
// right-to-left runs Qt draws it with; each cluster's glyphs keep its
// characters for the ToUnicode map.
void TPdfPaintEngine::DrawText(const QTransform& Matrix, const QString& Text, const QFont& Font, bool RightToLeft,
                               const int* Dx, const QColor& Color, const TPdfClip& Clip, double Width)
{
    QTextLayout layout(Text, Font);
    const QTextLine line = LayOutUnwrappedLine(layout, RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (!line.isValid())
        return;
    // Glyph y positions are measured from the top of the layout. Subtracting the baseline makes
    // them relative to the baseline, which is where Origin lies.
    const double baseline = line.y() + line.ascent();

    struct TCluster {
        int From, To;
        double NaturalLeft = 0;
        int64_t Width = 0;
        QList<QGlyphRun> Runs;
    };
    std::vector<TCluster> clusters;
    double textLeft = 0;
    for (int from = 0; from < Text.size();) {
        // Clusters follow cursor positions, so a combining sequence stays whole. Forcing at least
        // one character per step keeps the loop moving.
        int to = layout.nextCursorPosition(from, QTextLayout::SkipCharacters);
        if (to <= from)
            to = from + 1;
        TCluster cluster{from, to, 0, 0, layout.glyphRuns(from, to - from)};
        // With Dx given, a cluster's cell width is the sum of its characters' advances.
        if (Dx)
            for (int i = from; i < to; ++i)
                cluster.Width += Dx[i];
        bool first = true;
        for (const QGlyphRun& run : cluster.Runs)
            for (const QPointF& p : run.positions()) {
                // NaturalLeft is the smallest shaped x of any glyph in the cluster.
                cluster.NaturalLeft = first ? p.x() : std::min(cluster.NaturalLeft, p.x());
                first = false;
            }
        textLeft = clusters.empty() ? cluster.NaturalLeft : std::min(textLeft, cluster.NaturalLeft);
        clusters.push_back(std::move(cluster));
        from = to;
    }
    // Justified text is wider than shaped: its spaces take the difference.
    double perSpace = 0;
    // Justification applies only without Dx. The extra width is shared equally among the space
    // clusters. For example, a width of 110 against a natural 100 with 4 spaces gives 2.5 per
    // space.
    if (!Dx && Width > 0) {
        const int spaces = int(std::count_if(clusters.begin(), clusters.end(),
                                             [&Text](const TCluster& C) { return Text[C.From].isSpace(); }));
        const double extra = Width - line.naturalTextWidth();
        if (spaces > 0 && extra > 0.01)
            perSpace = extra / spaces;
    }
    // Clusters are sorted by visual position so that cells and added space build up from left to
    // right, right-to-left text included.
    if (Dx || perSpace > 0)
        std::stable_sort(clusters.begin(), clusters.end(),
                         [](const TCluster& A, const TCluster& B) { return A.NaturalLeft < B.NaturalLeft; });
    double added = 0;

    std::vector<double> xs, ys;
    std::vector<int> offsets;
    int64_t cell = 0;
    for (const TCluster& cluster : clusters) {
        // Where the cluster's glyphs move: into their cell, or by as much as
        // the whole text's left end.
        const double shift = Dx ? double(cell) - cluster.NaturalLeft : added - textLeft;
        // The space itself is placed before its extra is added, so only the clusters after it move
        // right.
        if (perSpace > 0 && Text[cluster.From].isSpace())
            added += perSpace;
        for (const QGlyphRun& run : cluster.Runs) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            if (glyphs.isEmpty())
                continue;
            const QRawFont raw = run.rawFont();
            xs.resize(size_t(glyphs.size()));
            ys.resize(size_t(glyphs.size()));
            // Only the first glyph gets the cluster's range; every other offset is To, which gives
            // an empty span. As a result, the first glyph carries the cluster's whole text.
            offsets.assign(size_t(glyphs.size()) + 1, cluster.To);
            offsets[0] = cluster.From;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                xs[size_t(i)] = positions[i].x() + shift;
                ys[size_t(i)] = positions[i].y() - baseline;
            }
            TPdfGlyphRun pdfRun;
            // The run points into locals that are refilled for each run, so it is valid only for
            // the DrawGlyphs call that follows.
            pdfRun.Font = &raw;
            pdfRun.Glyphs = glyphs.constData();
            pdfRun.X = xs.data();
            pdfRun.Y = ys.data();
            pdfRun.Count = int(glyphs.size());
            pdfRun.Text = Text.constData();
            pdfRun.TextOffsets = offsets.data();
            DrawGlyphs(Matrix, pdfRun, Color, Clip);
        }
        cell += cluster.Width;
    }
}

void TPdfPaintEngine::DrawGlyphs(const QTransform& Matrix, const TPdfGlyphRun& Run, const QColor& Color,
                                 const TPdfClip& Clip)
{
    if (FDocument.Finished() || Run.Count <= 0 || !Run.Font || !Run.Font->isValid())
        return;
    UseClip(Clip);
    SetFillColor(Color);
    TPdfFont& font = FDocument.Font(*Run.Font, Run.FontKey);
    const double size = Run.Font->pixelSize();
    if (size <= 0)
        return;
    // With whole-pixel advances, a sized font supplies its own widths; otherwise the font itself
    // is used.
    TPdfSizedFont* sized = Run.WholePixelAdvances ? &FDocument.SizedFont(font, size) : nullptr;
    const int number = sized ? sized->Number : FDocument.UseFontItself(font);
    std::string& out = FDocument.Content();
    TPdfDocument::TEmitted& emitted = FDocument.Emitted();
    // BT starts with an identity text matrix, so the emitted line is unknown and the first move
    // writes a full Tm.
    if (!emitted.InText) {
        out += "BT\n";
        emitted.InText = true;
        emitted.LineKnown = false;
    }
    if (emitted.Font != number || emitted.FontSize != size) {
        emitted.Font = number;
        emitted.FontSize = size;
        out += "/F";
        AppendPdfNumber(out, number);
        out += ' ';
        AppendPdfNumber(out, size);
        out += " Tf\n";
    }
    int i = 0;
    while (i < Run.Count) {
        // Glyphs on one line of y share a text matrix; the others start anew.
        const double y = Run.Y ? Run.Y[i] : 0;
        // PDF text space points up while device y points down, so the second row is negated. E and
        // F are the run's point (X[i], y) mapped through Matrix.
        const TPdfTextMatrix text{Matrix.m11(),
                                  Matrix.m12(),
                                  -Matrix.m21(),
                                  -Matrix.m22(),
                                  Matrix.m11() * Run.X[i] + Matrix.m21() * y + Matrix.dx(),
                                  Matrix.m12() * Run.X[i] + Matrix.m22() * y + Matrix.dy()};
        MoveTextLine(out, emitted, text);
        TGlyphArrayWriter array(out);
        int j = i;
        for (; j < Run.Count; ++j) {
            // A change of y ends the stretch, and the next glyph starts a new Tm or Td.
            if (j > i && Run.Y && Run.Y[j] != y)
                break;
            // The number is kept to 16 bits to fit the two-byte code.
            const quint32 glyph = Run.Glyphs[j] & 0xFFFF;
            // The font's own width also marks the glyph used for the subset.
            const double fontWidth = font.WidthOf(glyph);
            const double width = sized ? sized->WidthOf(glyph, *Run.Font) : fontWidth;
            // The first text seen for a glyph is kept for the ToUnicode map, and later text for it
            // is ignored.
            std::u16string& shows = font.Text[glyph];
            if (shows.empty() && Run.Text) {
                if (Run.TextOffsets)
                    shows.assign(reinterpret_cast<const char16_t*>(Run.Text + Run.TextOffsets[j]),
                                 size_t(std::max(0, Run.TextOffsets[j + 1] - Run.TextOffsets[j])));
                else
                    shows.assign(1, Run.Text[j].unicode());
            }
            array.Glyph(glyph);
            if (j + 1 < Run.Count && !(Run.Y && Run.Y[j + 1] != y)) {
                // Where the next glyph stands, against where the font's
                // advance would put it (thousandths of the em, leftwards).
                const double wanted = (Run.X[j + 1] - Run.X[j]) * 1000 / size;
                const double adjust = width - wanted;
                // Differences under 0.05 thousandths of an em are dropped, which keeps most lines
                // as plain Tj.
                if (std::abs(adjust) >= 0.05)
                    array.Adjust(PdfRoundHalfAway(adjust * 10));
            }
        }
        i = j;
    }
}

void TPdfPaintEngine::FillRect(const QTransform& Matrix, const QRectF& Rect, const QColor& Color,
                               const TPdfClip& Clip)
{
    if (FDocument.Finished())
        return;
    UseClip(Clip);
    FDocument.EndText();
    SetFillColor(Color);
    std::string& out = FDocument.Content();
    // Without rotation or shear the rectangle is written as "re"; otherwise its four mapped
    // corners are written as a closed path.
    if (Matrix.type() <= QTransform::TxScale) {
        const QRectF r = Matrix.mapRect(Rect);
        AppendPoint(out, r.x(), r.y());
        out += ' ';
        AppendPoint(out, r.width(), r.height());
        out += " re f\n";
        return;
    }
    const QPolygonF corners = Matrix.map(QPolygonF(Rect));
    for (int i = 0; i < 4; ++i) {
        AppendPoint(out, corners[i].x(), corners[i].y());
        out += i == 0 ? " m " : " l ";
    }
    out += "h f\n";
}

// --- The device ---

TPdfPaintDevice::TPdfPaintDevice(QIODevice* Out, int PixelsPerInch, const TPdfPageSize& FirstPage,
                                 const QString& Title)
    : FDocument(std::make_unique<TPdfDocument>(Out, FirstPage, Title)),
      FEngine(std::make_unique<TPdfPaintEngine>(*FDocument)), FPixelsPerInch(PixelsPerInch)
{
}

TPdfPaintDevice::~TPdfPaintDevice() = default;

QPaintEngine* TPdfPaintDevice::paintEngine() const
{
    return FEngine.get();
}

const TPdfPageSize& TPdfPaintDevice::PageSize() const
{
    return FDocument->PageSize();
}

void TPdfPaintDevice::NewPage(const TPdfPageSize& Page)
{
    FDocument->NewPage(Page);
}

bool TPdfPaintDevice::Finish()
{
    return FDocument->Finish();
}

int TPdfPaintDevice::metric(PaintDeviceMetric Metric) const
{
    const TPdfPageSize& page = FDocument->PageSize();
    switch (Metric) {
    case PdmWidth: return page.WidthPixels;
    case PdmHeight: return page.HeightPixels;
    // Points become millimetres at 72 points and 25.4 mm to the inch, so a 595-point width gives
    // 210.
    case PdmWidthMM: return int(std::lround(page.WidthPoints * 25.4 / 72));
    case PdmHeightMM: return int(std::lround(page.HeightPoints * 25.4 / 72));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return FPixelsPerInch;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

}  // namespace ivo
