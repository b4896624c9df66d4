// Text on the device context: logical fonts turned into Qt fonts, their
// measurements cached per font, and text output that places every glyph at
// the advance the measurement gave, so measured and drawn widths agree.

#include "host/devicecontext.h"

#include "host/pdfwriter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>

namespace ivo {

// The families that stored reports name, and the installed faces with the
// same metrics.
QString ResolveFontFamily(const QString& FaceName)
{
    const QString face = FaceName.trimmed().toLower();
    if (face.isEmpty() || face == u"arial" || face == u"helvetica" || face == u"ms sans serif" ||
        face == u"microsoft sans serif" || face == u"system")
        return QStringLiteral("Liberation Sans");
    if (face == u"times new roman" || face == u"times" || face == u"ms serif")
        return QStringLiteral("Liberation Serif");
    if (face == u"courier new" || face == u"courier")
        return QStringLiteral("Liberation Mono");
    return FaceName.trimmed();
}

namespace {

QFont BaseFont(const TLogFont& LogFont)
{
    QFont font(ResolveFontFamily(LogFont.lfFaceName));
    const int weight = LogFont.lfWeight <= 0 ? FW_NORMAL : std::clamp(LogFont.lfWeight, 1, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(LogFont.lfItalic != 0);
    font.setUnderline(LogFont.lfUnderline != 0);
    font.setStrikeOut(LogFont.lfStrikeOut != 0);
    // Advances must add up: no kerning, no ligatures, no hinting. Layout then
    // scales linearly between screen and printer resolutions.
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::PreferQuality));
    font.setHintingPreference(QFont::PreferNoHinting);
    if ((LogFont.lfPitchAndFamily & 0x3) == FIXED_PITCH)
        font.setFixedPitch(true);
    return font;
}

// Text larger than this (almost seven inches at 600 pixels per inch) comes
// only from damaged files; glyphs that big would cost gigabytes to draw.
constexpr int kMaxPixelSize = 4096;
// A logical font of height 0 asks for the device's default size.
constexpr int kDefaultCellHeight = 16;

int EmPixelSize(const TLogFont& LogFont, const QFont& Base)
{
    if (LogFont.lfHeight < 0)
        return std::clamp(-int64_t(LogFont.lfHeight), int64_t(1), int64_t(kMaxPixelSize));
    const int cell = LogFont.lfHeight == 0 ? kDefaultCellHeight : std::min(LogFont.lfHeight, kMaxPixelSize);
    // A positive height is ascent plus descent; find the em size that gives it.
    constexpr int kReference = 1000;
    QFont reference = Base;
    reference.setPixelSize(kReference);
    const QRawFont raw = QRawFont::fromFont(reference);
    const double cellAtReference = raw.isValid() ? raw.ascent() + raw.descent() : kReference * 1.15;
    return std::clamp(int(std::lround(cell * kReference / cellAtReference)), 1, kMaxPixelSize);
}

}  // namespace

QFont LogFontToQFont(const TLogFont& LogFont)
{
    QFont font = BaseFont(LogFont);
    font.setPixelSize(EmPixelSize(LogFont, font));
    if (LogFont.lfWidth > 0) {
        const QRawFont raw = QRawFont::fromFont(font);
        const double natural = raw.isValid() ? raw.averageCharWidth() : 0;
        if (natural > 0)
            font.setStretch(std::clamp(int(std::lround(LogFont.lfWidth * 100.0 / natural)), 1, 4000));
    }
    return font;
}

// The text being drawn: its glyphs and advances when it is simple, where
// each glyph starts, the device mapping it was checked against and the
// area it may reach; kept to reuse their storage.
struct TTextRunScratch {
    std::vector<quint32> Glyphs;
    std::vector<int> Advances;
    std::vector<double> X;
    QTransform Device;
    bool Simple = false;
    TPdfClip Clip;
};

// Measurements of one logical font. Texts in the scripts the font covers
// simply (Latin, Greek, Cyrillic) are measured from a per-character table of
// rounded advances and drawn glyph by glyph at those advances; any other text
// is shaped by Qt, measured once per distinct text and drawn by Qt.
class TFontMetricsCache {
public:
    explicit TFontMetricsCache(const TLogFont& LogFont);

    // The glyph and rounded advance of each character of a simple text, in
    // one pass; false, with the arrays partly filled, when the text is not
    // simple.
    bool SimpleGlyphs(const QString& Text, quint32* Glyphs, int* Advances) const;
    quint32 Glyph(char16_t C) const;
    int TextWidth(const QString& Text) const;

    TLogFont LogFont;
    QFont Font;
    QRawFont Raw;
    TTextMetric Metric;
    // A cache serves one thread (see ThreadMetrics), so the text it draws
    // can keep its working storage here.
    mutable TTextRunScratch Scratch;

private:
    void Load(char16_t C) const;

    static constexpr char16_t kTableSize = 0x0590;
    mutable std::vector<int32_t> FAdvance;  // −1: not measured yet
    mutable std::vector<quint32> FGlyph;
    mutable QHash<QString, int> FRuns;
};

TFontMetricsCache::TFontMetricsCache(const TLogFont& AFont)
    : LogFont(AFont), Font(LogFontToQFont(AFont)), Raw(QRawFont::fromFont(Font)),
      FAdvance(kTableSize, -1), FGlyph(kTableSize, 0)
{
    const QFontMetricsF fm(Font);
    const double ascent = Raw.isValid() ? Raw.ascent() : fm.ascent();
    const double descent = Raw.isValid() ? Raw.descent() : fm.descent();
    Metric.tmAscent = int(std::lround(ascent));
    Metric.tmDescent = int(std::lround(descent));
    Metric.tmHeight = Metric.tmAscent + Metric.tmDescent;
    Metric.tmInternalLeading = std::max(0, Metric.tmHeight - Font.pixelSize());
    Metric.tmExternalLeading = int(std::lround(Raw.isValid() ? Raw.leading() : fm.leading()));
    Metric.tmAveCharWidth = int(std::lround(Raw.isValid() ? Raw.averageCharWidth() : fm.averageCharWidth()));
    Metric.tmMaxCharWidth = int(std::lround(Raw.isValid() ? Raw.maxCharWidth() : fm.maxWidth()));
    Metric.tmWeight = AFont.lfWeight <= 0 ? FW_NORMAL : AFont.lfWeight;
    Metric.tmItalic = AFont.lfItalic;
    Metric.tmUnderlined = AFont.lfUnderline;
    Metric.tmStruckOut = AFont.lfStrikeOut;
    Metric.tmPitchAndFamily = AFont.lfPitchAndFamily;
    Metric.tmCharSet = AFont.lfCharSet;
}

void TFontMetricsCache::Load(char16_t C) const
{
    const QChar ch(C);
    quint32 glyph = 0;
    int count = 1;
    if (Raw.isValid())
        Raw.glyphIndexesForChars(&ch, 1, &glyph, &count);
    FGlyph[C] = count == 1 ? glyph : 0;
    if (FGlyph[C] != 0) {
        const QList<QPointF> advances = Raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
        FAdvance[C] = advances.isEmpty() ? 0 : int(std::lround(advances.first().x()));
    } else {
        FAdvance[C] = int(std::lround(QFontMetricsF(Font).horizontalAdvance(ch)));
    }
}

quint32 TFontMetricsCache::Glyph(char16_t C) const
{
    if (FAdvance[C] < 0)
        Load(C);
    return FGlyph[C];
}

bool TFontMetricsCache::SimpleGlyphs(const QString& Text, quint32* Glyphs, int* Advances) const
{
    const QChar* chars = Text.constData();
    const qsizetype count = Text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= kTableSize)
            return false;
        if (FAdvance[c] < 0)
            Load(c);
        if (FGlyph[c] == 0)
            return false;
        Glyphs[i] = FGlyph[c];
        Advances[i] = FAdvance[c];
    }
    return true;
}

int TFontMetricsCache::TextWidth(const QString& Text) const
{
    int width = 0;
    for (const QChar ch : Text) {
        const char16_t c = ch.unicode();
        if (c >= kTableSize || Glyph(c) == 0) {
            const auto found = FRuns.constFind(Text);
            if (found != FRuns.constEnd())
                return *found;
            const int shaped = int(std::lround(QFontMetricsF(Font).horizontalAdvance(Text)));
            FRuns.insert(Text, shaped);
            return shaped;
        }
        width += FAdvance[c];
    }
    return width;
}

namespace {

using TMetricsTable = std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t, QString>,
                                std::unique_ptr<TFontMetricsCache>>;

bool OnApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// The fonts selected on the calling thread, each measured once. Threads do
// not share measurements: they load their characters as they are first
// used. The application thread's table is never destroyed: Qt fonts must not
// outlive the application object, and static destructors would run after
// it. Another thread's table goes with its thread.
TMetricsTable& ThreadMetrics()
{
    if (OnApplicationThread()) {
        static auto& table = *new TMetricsTable;
        return table;
    }
    thread_local TMetricsTable table;
    return table;
}

const TFontMetricsCache& MetricsFor(const TLogFont& LogFont)
{
    const uint32_t flags = uint32_t(LogFont.lfItalic) | uint32_t(LogFont.lfUnderline) << 8 |
                           uint32_t(LogFont.lfStrikeOut) << 16 | uint32_t(LogFont.lfPitchAndFamily & 0x3) << 24;
    auto key = std::make_tuple(LogFont.lfHeight, LogFont.lfWidth, LogFont.lfWeight, LogFont.lfEscapement, flags,
                               LogFont.lfFaceName.left(LF_FACESIZE - 1));
    TMetricsTable& table = ThreadMetrics();
    auto& entry = table[key];
    if (!entry)
        entry = std::make_unique<TFontMetricsCache>(LogFont);
    return *entry;
}

QColor TextQColor(TColor Color)
{
    const TColor rgb = ColorToRGB(Color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// A text the per-character table cannot draw (other scripts, characters
// its font lacks) at explicit advances. Qt shapes the whole text, with
// right-to-left runs, joined forms and fallback fonts, as when it draws it
// without advances; each cluster of characters then keeps its glyphs but
// stands in a cell as wide as its characters' advances, the cells side by
// side in the order the clusters are shown. Painters that keep text only
// when given its characters get each cluster's characters in its cell.
void DrawSpacedText(QPainter& Painter, const TFontMetricsCache& Cache, int Left, int Baseline, const QString& Text,
                    const int* Dx, bool GlyphRunsKeepText)
{
    QTextLayout layout(Text, Cache.Font);
    // The paragraph direction the painter gives text drawn without advances.
    const QTextLine line = LayOutUnwrappedLine(layout, Painter.layoutDirection());
    if (!line.isValid())
        return;

    struct TCluster {
        int From, Length;
        double NaturalLeft;
        int64_t Width;
        QList<QGlyphRun> Runs;
    };
    std::vector<TCluster> clusters;
    for (int from = 0; from < Text.size();) {
        int to = layout.nextCursorPosition(from, QTextLayout::SkipCharacters);
        if (to <= from)
            to = from + 1;
        TCluster cluster{from, to - from, line.cursorToX(from), 0, layout.glyphRuns(from, to - from)};
        for (int i = from; i < to; ++i)
            cluster.Width += Dx[i];
        // Glyph origins are the cluster's left edge whatever the direction.
        bool first = true;
        for (const QGlyphRun& run : cluster.Runs)
            for (const QPointF& p : run.positions()) {
                cluster.NaturalLeft = first ? p.x() : std::min(cluster.NaturalLeft, p.x());
                first = false;
            }
        clusters.push_back(std::move(cluster));
        from = to;
    }
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const TCluster& A, const TCluster& B) { return A.NaturalLeft < B.NaturalLeft; });

    Painter.setFont(Cache.Font);
    const double layoutBaseline = line.y() + line.ascent();
    int64_t cell = Left;
    for (const TCluster& cluster : clusters) {
        if (GlyphRunsKeepText) {
            const QPointF shift(double(cell) - cluster.NaturalLeft, Baseline - layoutBaseline);
            for (const QGlyphRun& run : cluster.Runs)
                Painter.drawGlyphRun(shift, run);
        } else {
            Painter.drawText(QPointF(double(cell), Baseline), Text.mid(cluster.From, cluster.Length));
        }
        cell += cluster.Width;
    }
}

}  // namespace

const TFontMetricsCache& TDeviceContext::FontCache() const
{
    if (!FFontCache) {
        const TDeviceObject& font = FState.Font ? *FState.Font : *GetStockObject(SYSTEM_FONT);
        if (font.SharedByThreads)
            FFontCache = &MetricsFor(font.LogFont);
        else {
            if (!font.MetricsCache)
                font.MetricsCache = &MetricsFor(font.LogFont);
            FFontCache = font.MetricsCache;
        }
    }
    return *FFontCache;
}

TSize TDeviceContext::GetTextExtentPoint(const QString& Text) const
{
    const TFontMetricsCache& cache = FontCache();
    return TSize{cache.TextWidth(Text), cache.Metric.tmHeight};
}

TTextMetric TDeviceContext::GetTextMetrics() const
{
    return FontCache().Metric;
}

void TDeviceContext::TextOut(int X, int Y, const QString& Text)
{
    ExtTextOut(X, Y, 0, nullptr, Text, nullptr);
}

void TDeviceContext::ExtTextOut(int X, int Y, uint32_t Options, const TRect* ARect, const QString& Text,
                                const int* Dx)
{
    const TRect clamped = ARect ? ClampRect(*ARect) : TRect();
    const TRect* Rect = ARect ? &clamped : nullptr;
    if (!FPainter || !FPainter->isActive())
        return;
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if ((Options & ETO_OPAQUE) && Rect && !Rect->IsEmpty())
        FPainter->fillRect(QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()), TextQColor(FState.BkColor));
    if (Text.isEmpty())
        return;
    const bool clipped = (Options & ETO_CLIPPED) && Rect;
    if (clipped && TPdfPaintEngine::Of(FPainter)) {
        // Our PDF writer takes the clip with the text.
        FTextClip = Rect;
        DrawTextRun(X, Y, Text, Dx, FState.BkMode == OPAQUE);
        FTextClip = nullptr;
        return;
    }
    if (clipped) {
        FPainter->save();
        if (FPainter->hasClipping())
            FPainter->setClipRect(QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()), Qt::IntersectClip);
        else
            FPainter->setClipRect(QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()));
    }
    DrawTextRun(X, Y, Text, Dx, FState.BkMode == OPAQUE);
    if (clipped)
        FPainter->restore();
}

namespace {

// Device pixels from the text's anchor beyond which no glyph is drawn: half
// a million pixels is 200 inches at 2400 pixels per inch, beyond any page
// (pages are at most 32767 pixels).
constexpr double kFarthest = 1 << 19;

// A damaged picture's mapping can throw text far beyond any page, magnify
// it a million times, or stretch it a hundred times more one way than the
// other. No page shows such text, and the font engine fails on it (making
// its glyphs, it crashes), so it is left out. Magnification is how many
// device pixels a logical unit becomes, along the more magnified axis.
bool TextFitsTheDevice(const QTransform& Device, int X, int Y, int Height, double& Magnification)
{
    constexpr double kLargestGlyph = 32767;
    constexpr double kMostStretched = 32;
    // hypot(a, 0) is |a|: the common unturned mapping needs no square roots.
    const bool unturned = Device.m12() == 0 && Device.m21() == 0;
    const double across = unturned ? std::abs(Device.m11()) : std::hypot(Device.m11(), Device.m12());
    const double down = unturned ? std::abs(Device.m22()) : std::hypot(Device.m21(), Device.m22());
    Magnification = std::max(across, down);
    const QPointF anchor = unturned && Device.m13() == 0 && Device.m23() == 0 && Device.m33() == 1
                               ? QPointF(X * Device.m11() + Device.dx(), Y * Device.m22() + Device.dy())
                               : Device.map(QPointF(X, Y));
    return Height * Magnification <= kLargestGlyph && Magnification <= kMostStretched * std::min(across, down) &&
           std::abs(anchor.x()) <= kFarthest && std::abs(anchor.y()) <= kFarthest;
}

// The characters of a run whose cells, laid side by side from Left by
// their advances, lie within Reach of the anchor on either side: [First,
// Last). The cells of a run that goes back on itself (negative advances of
// a damaged file) end the window where they first leave it.
void WindowWithin(const int* Advances, size_t Count, int Left, double Reach, size_t& First, size_t& Last)
{
    int64_t position = Left;
    First = Count;
    Last = Count;
    for (size_t i = 0; i < Count; ++i) {
        const int64_t next = position + Advances[i];
        const bool inside = std::abs(double(position)) <= Reach && std::abs(double(next)) <= Reach;
        if (inside && First == Count)
            First = i;
        else if (!inside && First != Count) {
            Last = i;
            return;
        }
        position = next;
    }
}

// One advance per character of a text Qt shapes: each cluster of
// characters as wide as Qt shapes it, on its first character, rounded so
// that the cells add up to the shaped widths.
std::vector<int> ShapedAdvances(const QString& Text, const QFont& Font, Qt::LayoutDirection Direction)
{
    std::vector<int> advances(size_t(Text.size()), 0);
    QTextLayout layout(Text, Font);
    LayOutUnwrappedLine(layout, Direction);
    const QFontMetricsF metrics(Font);
    double sum = 0;
    for (int from = 0; from < Text.size();) {
        int to = layout.nextCursorPosition(from, QTextLayout::SkipCharacters);
        if (to <= from)
            to = from + 1;
        const double width = metrics.horizontalAdvance(Text.mid(from, to - from));
        advances[size_t(from)] = int(std::lround(sum + width) - std::lround(sum));
        sum += width;
        from = to;
    }
    return advances;
}

}  // namespace

void TDeviceContext::DrawTextRun(int X, int Y, const QString& Text, const int* Dx, bool Opaque)
{
    const TFontMetricsCache& cache = FontCache();
    TTextRunScratch& scratch = cache.Scratch;
    const size_t fullCount = size_t(Text.size());
    scratch.Glyphs.resize(fullCount);
    scratch.Advances.resize(fullCount);
    const bool simple = cache.SimpleGlyphs(Text, scratch.Glyphs.data(), scratch.Advances.data());
    scratch.Simple = simple;
    int64_t total = 0;
    if (Dx)
        for (size_t i = 0; i < fullCount; ++i)
            total += Dx[i];
    else if (simple)
        for (size_t i = 0; i < fullCount; ++i)
            total += scratch.Advances[i];
    else
        total = cache.TextWidth(Text);
    int width = ClampCoordinate(total);

    const uint32_t align = FState.TextAlign;
    if (align & TA_UPDATECP) {
        X = FState.CurrentPosition.X;
        Y = FState.CurrentPosition.Y;
    }
    X = ClampCoordinate(X);
    Y = ClampCoordinate(Y);
    const uint32_t horizontal = align & TA_CENTER;
    const uint32_t vertical = align & TA_BASELINE;
    int left = horizontal == TA_CENTER ? -(width / 2) : horizontal == TA_RIGHT ? -width : 0;
    const int baseline = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -cache.Metric.tmDescent
                                                                             : cache.Metric.tmAscent;

    if (align & TA_UPDATECP) {
        if (horizontal == TA_RIGHT)
            FState.CurrentPosition.X = X - width;
        else if (horizontal != TA_CENTER)
            FState.CurrentPosition.X = X + width;
    }
    // The combined transform without its product when the painter has no
    // view transform.
    scratch.Device = FPainter->viewTransformEnabled() ? FPainter->combinedTransform() : FPainter->worldTransform();
    double magnification = 1;
    if (!TextFitsTheDevice(scratch.Device, X, Y, cache.Metric.tmHeight, magnification))
        return;

    // A line longer than any page (a 20,000-character line reaches past
    // half a million pixels at 600 pixels per inch) keeps the characters
    // that can show, however the label clips them; the rest are not drawn.
    const double reach = kFarthest / magnification - cache.Metric.tmHeight;
    QString kept;
    std::vector<int> shapedAdvances;
    const QString* shownText = &Text;
    const int* dx = Dx;
    if (std::abs(double(left)) > reach || std::abs(double(left) + width) > reach) {
        if (!Dx && !simple)
            shapedAdvances = ShapedAdvances(Text, cache.Font, FPainter->layoutDirection());
        const int* advances = Dx ? Dx : simple ? scratch.Advances.data() : shapedAdvances.data();
        size_t first = 0, last = 0;
        WindowWithin(advances, fullCount, left, reach, first, last);
        if (first >= last)
            return;
        int64_t skipped = 0, keptWidth = 0;
        for (size_t i = 0; i < first; ++i)
            skipped += advances[i];
        for (size_t i = first; i < last; ++i)
            keptWidth += advances[i];
        left = int(left + skipped);
        width = int(keptWidth);
        kept = Text.mid(qsizetype(first), qsizetype(last - first));
        shownText = &kept;
        if (Dx)
            dx = Dx + first;
        else if (!simple)
            dx = shapedAdvances.data() + first;
        if (simple) {
            scratch.Glyphs.erase(scratch.Glyphs.begin(), scratch.Glyphs.begin() + ptrdiff_t(first));
            scratch.Advances.erase(scratch.Advances.begin(), scratch.Advances.begin() + ptrdiff_t(first));
            scratch.Glyphs.resize(last - first);
            scratch.Advances.resize(last - first);
        }
    }
    const QString& shown = *shownText;
    const size_t count = size_t(shown.size());

    if (DrawTextToPdf(X, Y, left, baseline, width, shown, dx, Opaque))
        return;

    FPainter->save();
    FPainter->translate(X, Y);
    if (cache.LogFont.lfEscapement != 0)
        FPainter->rotate(-cache.LogFont.lfEscapement / 10.0);
    if (Opaque)
        FPainter->fillRect(QRect(left, baseline - cache.Metric.tmAscent, width, cache.Metric.tmHeight),
                           TextQColor(FState.BkColor));
    FPainter->setPen(TextQColor(FState.TextColor));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->setBackgroundMode(Qt::TransparentMode);
    if (simple && cache.Raw.isValid() && FGlyphRunsKeepText) {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(shown.size());
        positions.reserve(shown.size());
        double x = left;
        for (size_t i = 0; i < count; ++i) {
            glyphs << scratch.Glyphs[i];
            positions << QPointF(x, 0);
            x += dx ? dx[i] : scratch.Advances[i];
        }
        QGlyphRun run;
        run.setRawFont(cache.Raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(cache.LogFont.lfUnderline != 0);
        run.setStrikeOut(cache.LogFont.lfStrikeOut != 0);
        FPainter->drawGlyphRun(QPointF(0, baseline), run);
    } else if (dx) {
        DrawSpacedText(*FPainter, cache, left, baseline, shown, dx, FGlyphRunsKeepText);
    } else {
        FPainter->setFont(cache.Font);
        FPainter->drawText(QPointF(left, baseline), shown);
    }
    FPainter->restore();
}

namespace {

// Translate(X, Y) * M for an affine M, with the products and sums Qt's
// matrix product makes for each kind of M (a zero term adds nothing), so
// that the text lands where the painter's transforms would put it.
QTransform TranslatedBefore(double X, double Y, const QTransform& M)
{
    return QTransform(M.m11(), M.m12(), M.m21(), M.m22(), X * M.m11() + Y * M.m21() + M.dx(),
                      X * M.m12() + Y * M.m22() + M.dy());
}

}  // namespace

// Text straight into our PDF writer: the same glyphs at the same places as
// drawn through the painter, without the painter's state and text layers.
// DrawTextRun has measured the text into its font cache's scratch.
bool TDeviceContext::DrawTextToPdf(int X, int Y, int Left, int Baseline, int Width, const QString& Text,
                                   const int* Dx, bool Opaque)
{
    TPdfPaintEngine* pdf = TPdfPaintEngine::Of(FPainter);
    if (!pdf)
        return false;
    const TFontMetricsCache& cache = FontCache();
    TTextRunScratch& scratch = cache.Scratch;
    const QTransform& device = scratch.Device;
    // The run's space: its start at the origin, turned by the escapement.
    QTransform matrix;
    QTransform onBaseline;
    const bool affine = device.m13() == 0 && device.m23() == 0 && device.m33() == 1;
    if (cache.LogFont.lfEscapement == 0 && affine) {
        matrix = TranslatedBefore(X, Y, device);
        onBaseline = TranslatedBefore(0, Baseline, matrix);
    } else {
        matrix.translate(X, Y);
        if (cache.LogFont.lfEscapement != 0)
            matrix.rotate(-cache.LogFont.lfEscapement / 10.0);
        matrix *= device;
        onBaseline = QTransform::fromTranslate(0, Baseline) * matrix;
    }

    TPdfClip& clip = scratch.Clip;
    clip.On = false;
    clip.Rects.clear();
    if (FState.Clipped) {
        clip.On = true;
        for (const TRect& r : FState.ClipRects)
            if (!r.IsEmpty())
                clip.Rects.push_back(PdfClipRect(FBaseTransform.mapRect(QRectF(r.Left, r.Top, r.Width(), r.Height()))));
    }
    if (FTextClip) {
        const QRectF area = PdfClipRect(
            device.mapRect(QRectF(FTextClip->Left, FTextClip->Top, FTextClip->Width(), FTextClip->Height())));
        if (!clip.On) {
            clip.On = true;
            clip.Rects.push_back(area);
        } else {
            size_t kept = 0;
            for (const QRectF& r : clip.Rects) {
                const QRectF both = r.intersected(area);
                if (!both.isEmpty())
                    clip.Rects[kept++] = both;
            }
            clip.Rects.resize(kept);
        }
    }

    if (Opaque)
        pdf->FillRect(matrix, QRectF(Left, Baseline - cache.Metric.tmAscent, Width, cache.Metric.tmHeight),
                      TextQColor(FState.BkColor), clip);
    const QColor color = TextQColor(FState.TextColor);
    if (!scratch.Simple || !cache.Raw.isValid()) {
        pdf->DrawText(QTransform::fromTranslate(Left, 0) * onBaseline, Text, cache.Font,
                      FPainter->layoutDirection() == Qt::RightToLeft, Dx, color, clip);
        return true;
    }
    const size_t count = size_t(Text.size());
    scratch.X.resize(count);
    double x = Left;
    for (size_t i = 0; i < count; ++i) {
        scratch.X[i] = x;
        x += Dx ? Dx[i] : scratch.Advances[i];
    }
    TPdfGlyphRun run;
    run.Font = &cache.Raw;
    run.FontKey = &cache;
    run.Glyphs = scratch.Glyphs.data();
    run.X = scratch.X.data();
    run.Count = int(count);
    run.Text = Text.constData();
    run.WholePixelAdvances = true;
    pdf->DrawGlyphs(onBaseline, run, color, clip);
    // Underline and strike-out as the painter draws them: bars of the
    // font's line thickness across the text's advance.
    if (cache.LogFont.lfUnderline || cache.LogFont.lfStrikeOut) {
        const double thickness = std::max(1.0, double(cache.Raw.lineThickness()));
        if (cache.LogFont.lfUnderline)
            pdf->FillRect(onBaseline,
                          QRectF(Left, cache.Raw.underlinePosition() - thickness / 2, x - Left, thickness), color,
                          clip);
        if (cache.LogFont.lfStrikeOut)
            pdf->FillRect(onBaseline, QRectF(Left, -cache.Raw.ascent() / 3 - thickness / 2, x - Left, thickness),
                          color, clip);
    }
    return true;
}

}  // namespace ivo
