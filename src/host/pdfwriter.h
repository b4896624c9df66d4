#pragma once

// A PDF writer of our own: a paint device whose engine writes each page's
// content stream straight from the drawing, so that everything a QPainter
// draws reaches it (text, shapes, lines, images). Fonts are embedded at the
// end as subsets (CID fonts addressed by glyph number, with a ToUnicode map
// so that text can be searched and copied); images are compressed once and
// shared however often they are drawn; one compressor serves every stream.
//
// Coordinates are device pixels at the resolution the device was made with,
// y downwards, as on every other device; each page has its own size.
//
// The device context's text output goes straight to DrawGlyphs (no QPainter
// in between), which is where the time of a report's pages goes.

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QBrush>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class QTextLayout;
class QTextLine;

#pragma GCC visibility push(default)
namespace ivo {

class TPdfDocument;

// Lays Layout's text out as one line that never wraps, its paragraph going
// in Direction; the line is invalid when there is nothing to lay out.
QTextLine LayOutUnwrappedLine(QTextLayout& Layout, Qt::LayoutDirection Direction);

// A rectangle as clips keep it: to a thousandth of a pixel, so that the same
// clip reached by different ways compares equal.
QRectF PdfClipRect(const QRectF& Rect);

// A page's size: points for the page box, device pixels for the drawing.
struct TPdfPageSize {
    double WidthPoints = 0;
    double HeightPoints = 0;
    int WidthPixels = 0;
    int HeightPixels = 0;
};

// Where drawing may reach, in device pixels: nothing limits it, or the union
// of some rectangles, or a path.
struct TPdfClip {
    bool On = false;
    bool IsPath = false;
    std::vector<QRectF> Rects;
    QPainterPath Path;
    bool operator==(const TPdfClip& Other) const;
};

// A run of glyphs of one font on one baseline. X and Y are the glyph
// origins relative to the run's origin (Y grows downwards); Text holds, for
// each glyph, the characters it shows (TextOffsets[i] to TextOffsets[i + 1]
// into Text; glyphs of one cluster after its first show none).
struct TPdfGlyphRun {
    const QRawFont* Font = nullptr;
    // Identifies Font for a fast look-up (a cache entry that lives as long
    // as the process); null to look the font up by its description.
    const void* FontKey = nullptr;
    const quint32* Glyphs = nullptr;
    const double* X = nullptr;
    const double* Y = nullptr;  // null: all on the baseline
    int Count = 0;
    // One character per glyph when TextOffsets is null.
    const QChar* Text = nullptr;
    const int* TextOffsets = nullptr;
    // The glyphs stand at their advances in Font rounded to whole pixels
    // (or at spacings of the caller's, not the font's): they are written in
    // a font whose widths are those rounded advances.
    bool WholePixelAdvances = false;
};

class TPdfPaintEngine : public QPaintEngine {
public:
    static constexpr int kType = QPaintEngine::User + 25;

    explicit TPdfPaintEngine(TPdfDocument& Document);
    ~TPdfPaintEngine() override;

    bool begin(QPaintDevice* Device) override;
    bool end() override;
    void updateState(const QPaintEngineState& State) override;
    void drawPath(const QPainterPath& Path) override;
    void drawRects(const QRectF* Rects, int Count) override;
    void drawRects(const QRect* Rects, int Count) override;
    void drawLines(const QLineF* Lines, int Count) override;
    void drawLines(const QLine* Lines, int Count) override;
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override;
    void drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode) override;
    void drawEllipse(const QRectF& Rect) override;
    void drawPoints(const QPointF* Points, int Count) override;
    void drawPixmap(const QRectF& Target, const QPixmap& Pixmap, const QRectF& Source) override;
    void drawImage(const QRectF& Target, const QImage& Image, const QRectF& Source,
                   Qt::ImageConversionFlags Flags = Qt::AutoColor) override;
    void drawTextItem(const QPointF& Origin, const QTextItem& Item) override;
    Type type() const override { return Type(kType); }

    // --- Straight from the device context ---
    // Glyphs in Color; Matrix maps the run's space (origin at 0, 0) to the
    // device. Clip is the device area they may reach.
    void DrawGlyphs(const QTransform& Matrix, const TPdfGlyphRun& Run, const QColor& Color, const TPdfClip& Clip);
    // Text shaped by Qt (fallback fonts, right-to-left runs, joined forms)
    // with its left end at the origin and its baseline on y = 0. Dx, when
    // given, holds one advance per character: each cluster then stands in a
    // cell as wide as its characters' advances, cells side by side in the
    // order the clusters are shown. Without Dx, a Width wider than the
    // shaped text (justified text) widens its spaces to fill it.
    void DrawText(const QTransform& Matrix, const QString& Text, const QFont& Font, bool RightToLeft,
                  const int* Dx, const QColor& Color, const TPdfClip& Clip, double Width = 0);
    // A rectangle of the run's space filled with Color.
    void FillRect(const QTransform& Matrix, const QRectF& Rect, const QColor& Color, const TPdfClip& Clip);

    // The engine Painter draws on, or null when it is not this writer.
    static TPdfPaintEngine* Of(const class QPainter* Painter);

private:
    void UsePainterClip();
    void UseClip(const TPdfClip& Clip);
    void WriteClip(const TPdfClip& Clip);
    void SetFillColor(const QColor& Color);
    void SetFillBrush();
    void SetStrokeColor(const QColor& Color);
    bool SetStroke();
    void SetAlpha(int Fill, int Stroke);
    void WritePath(const QPainterPath& DevicePath);
    void FillAndStroke(bool Fill, bool Stroke, bool OddEven);

    TPdfDocument& FDocument;
    QTransform FMatrix;
    QPen FPen;
    QBrush FBrush;
    qreal FOpacity = 1;
    bool FPainterClipDirty = true;
    TPdfClip FPainterClip;
};

// The paint device: begin a QPainter on it, or draw through its engine.
class TPdfPaintDevice : public QPaintDevice {
public:
    // Writes to Out, which must be open for writing and outlive the device;
    // the first page is open at once.
    TPdfPaintDevice(QIODevice* Out, int PixelsPerInch, const TPdfPageSize& FirstPage, const QString& Title);
    ~TPdfPaintDevice() override;
    TPdfPaintDevice(const TPdfPaintDevice&) = delete;
    TPdfPaintDevice& operator=(const TPdfPaintDevice&) = delete;

    QPaintEngine* paintEngine() const override;
    TPdfPaintEngine& Engine() const { return *FEngine; }
    const TPdfPageSize& PageSize() const;

    // Ends the current page and opens the next.
    void NewPage(const TPdfPageSize& Page);
    // Ends the last page and writes the fonts, the page tree and the index;
    // false when something could not be written. Nothing is drawn afterwards.
    bool Finish();

protected:
    int metric(PaintDeviceMetric Metric) const override;

private:
    std::unique_ptr<TPdfDocument> FDocument;
    std::unique_ptr<TPdfPaintEngine> FEngine;
    int FPixelsPerInch;
};

}  // namespace ivo
#pragma GCC visibility pop
