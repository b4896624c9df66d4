/*
 * Emulates a classic device context on top of a QPainter. Fonts, pens and brushes are shared
 * device objects selected into slots of a state block. Just before each drawing call, the selected
 * pen, brush, raster operation and background settings are turned into a Qt pen, brush and
 * composition mode. Logical coordinates reach the device through Mapping, which is built from the
 * map mode, window and viewport and applied on top of the transform the painter had at Attach.
 * Clipping is a list of device-pixel rectangles inside that state, and SaveDC/RestoreDC copy the
 * whole block. Thin solid lines are stepped pixel by pixel here; Qt draws everything else, and
 * each call puts source-over back when it is done.
 */
#include "host/devicecontext.h"

#include "host/sysutils.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPaintDevice>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace ivo {

// --- Device objects ---

HGDIOBJ CreateFontIndirect(const TLogFont& LogFont)
{
    // Each call makes a new object, so two pens with equal settings are still distinct objects.
    auto object = std::make_shared<TDeviceObject>();
    object->Kind = dokFont;
    object->LogFont = LogFont;
    return object;
}

HGDIOBJ CreatePenIndirect(const TLogPen& LogPen)
{
    auto object = std::make_shared<TDeviceObject>();
    object->Kind = dokPen;
    object->LogPen = LogPen;
    return object;
}

HGDIOBJ CreatePen(uint32_t Style, int Width, TColor Color)
{
    return CreatePenIndirect(TLogPen{Style, Width, Color});
}

HGDIOBJ CreateBrushIndirect(const TLogBrush& LogBrush)
{
    auto object = std::make_shared<TDeviceObject>();
    object->Kind = dokBrush;
    object->LogBrush = LogBrush;
    return object;
}

HGDIOBJ CreateSolidBrush(TColor Color)
{
    return CreateBrushIndirect(TLogBrush{BS_SOLID, Color, 0});
}

HGDIOBJ CreatePatternBrush(const QImage& Pattern)
{
    auto object = std::make_shared<TDeviceObject>();
    object->Kind = dokBrush;
    // The colour in LogBrush is not used for drawing; PrepareFill paints from Pattern and draws
    // nothing when the image is null.
    object->LogBrush = TLogBrush{BS_PATTERN, clBlack, 0};
    object->Pattern = Pattern;
    return object;
}

HGDIOBJ CreateMonoPatternBrush(const uint8_t (&Rows)[8])
{
    // Each byte is one 8-pixel row, with its highest bit as the leftmost pixel, as Format_Mono
    // stores it. Once ColoredPattern colours the image, a clear bit takes the text colour and a
    // set bit the background colour.
    QImage pattern(8, 8, QImage::Format_Mono);
    for (int row = 0; row < 8; ++row)
        pattern.scanLine(row)[0] = Rows[row];
    return CreatePatternBrush(pattern);
}

namespace {

// A stock font: every thread selects it.
HGDIOBJ StockFont(const TLogFont& LogFont)
{
    auto object = std::make_shared<TDeviceObject>();
    object->Kind = dokFont;
    object->LogFont = LogFont;
    object->SharedByThreads = true;
    return object;
}

}  // namespace

HGDIOBJ GetStockObject(int Index)
{
    // Made once: stock objects are shared and never change.
    static const HGDIOBJ stock[] = {
        CreateSolidBrush(clWhite),
        CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0)),
        CreateSolidBrush(RGB(0x80, 0x80, 0x80)),
        CreateSolidBrush(RGB(0x40, 0x40, 0x40)),
        CreateSolidBrush(clBlack),
        CreateBrushIndirect(TLogBrush{BS_NULL, clBlack, 0}),
        CreatePen(PS_SOLID, 0, clWhite),
        CreatePen(PS_SOLID, 0, clBlack),
        CreatePen(PS_NULL, 0, clBlack),
    };
    static const HGDIOBJ systemFont = [] {
        TLogFont lf;
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfFaceName = QStringLiteral("Arial");
        return StockFont(lf);
    }();
    static const HGDIOBJ guiFont = [] {
        TLogFont lf;
        lf.lfHeight = -11;
        lf.lfFaceName = QStringLiteral("Arial");
        return StockFont(lf);
    }();
    // Index picks an array entry directly, so the array must list the stock objects in the order
    // of the index values from WHITE_BRUSH to NULL_PEN. Any index that is neither in that range
    // nor a font index gives an empty handle.
    if (Index >= WHITE_BRUSH && Index <= NULL_PEN)
        return stock[Index];
    if (Index == SYSTEM_FONT || Index == DEVICE_DEFAULT_FONT)
        return systemFont;
    if (Index == DEFAULT_GUI_FONT)
        return guiFont;
    return {};
}

bool GetObject(const HGDIOBJ& Object, TLogFont& LogFont)
{
    // An empty handle or an object of another kind leaves LogFont untouched and returns false; the
    // pen and brush versions below behave the same way.
    if (!Object || Object->Kind != dokFont)
        return false;
    LogFont = Object->LogFont;
    return true;
}

bool GetObject(const HGDIOBJ& Object, TLogPen& LogPen)
{
    if (!Object || Object->Kind != dokPen)
        return false;
    LogPen = Object->LogPen;
    return true;
}

bool GetObject(const HGDIOBJ& Object, TLogBrush& LogBrush)
{
    if (!Object || Object->Kind != dokBrush)
        return false;
    LogBrush = Object->LogBrush;
    return true;
}

// --- Helpers ---

int32_t ClampCoordinate(int64_t Value)
{
    // Values past either end come back as plus or minus kMaxCoordinate; values inside the range
    // are unchanged.
    return int32_t(std::clamp<int64_t>(Value, -kMaxCoordinate, kMaxCoordinate));
}

TRect ClampRect(const TRect& R)
{
    return TRect{ClampCoordinate(R.Left), ClampCoordinate(R.Top), ClampCoordinate(R.Right), ClampCoordinate(R.Bottom)};
}

namespace {

QColor ToQColor(TColor Color)
{
    // The colour passes through ColorToRGB before its channels are read, and the QColor made is
    // always fully opaque.
    const TColor rgb = ColorToRGB(Color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QRect ToQRect(const TRect& R)
{
    // TRect's right and bottom edges are exclusive and QRect's are inclusive, so {0,0,10,5}
    // becomes the QRect from (0,0) to (9,4), still 10 by 5 pixels.
    return QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1));
}

TRect Normalized(int X1, int Y1, int X2, int Y2)
{
    // The corners are clamped and then ordered, so Normalized(10,20,0,5) gives {0,5,10,20}
    // whichever corner came first.
    X1 = ClampCoordinate(X1), Y1 = ClampCoordinate(Y1), X2 = ClampCoordinate(X2), Y2 = ClampCoordinate(Y2);
    return TRect{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
}

// The figure a shape's outline follows: the rectangle's right and bottom
// edges lie one pixel inside, as the classic device draws them.
QRectF OutlineRect(const TRect& R)
{
    // Example: {0,0,10,5} gives a 9 by 4 figure at the origin, and an empty rectangle gives a
    // zero-size one.
    return QRectF(R.Left, R.Top, std::max(0, R.Width() - 1), std::max(0, R.Height() - 1));
}

bool HasRasterOps(QPainter* Painter)
{
    // Raster composition modes are used only when the paint engine reports support for them; other
    // engines blend with plain source-over.
    return Painter->paintEngine() && Painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

QPainter::CompositionMode CompositionForRop2(int Rop2)
{
    // R2_BLACK and R2_WHITE are handled by colour in PrepareStroke and PrepareFill, and R2_NOP
    // stops drawing there. R2_COPYPEN and any value not listed blend as source-over.
    switch (Rop2) {
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::PenStyle QtPenStyle(uint32_t Style)
{
    switch (Style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    // PS_ALTERNATE is drawn as a dotted line; styles not listed, PS_INSIDEFRAME among them, draw
    // solid.
    case PS_ALTERNATE: return Qt::DotLine;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle QtHatchStyle(int32_t Hatch)
{
    switch (Hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;
    case HS_BDIAGONAL: return Qt::BDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    case HS_DIAGCROSS: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// A monochrome pattern takes its colours from the device when it is used.
QImage ColoredPattern(const QImage& Pattern, TColor TextColor, TColor BkColor)
{
    // Colour images are used as they are. For a mono image, colour index 0 (clear bits) takes
    // TextColor and index 1 (set bits) takes BkColor, and the result is converted to RGB32.
    if (Pattern.format() != QImage::Format_Mono && Pattern.format() != QImage::Format_MonoLSB)
        return Pattern;
    QImage colored = Pattern;
    colored.setColorTable({ToQColor(TextColor).rgb(), ToQColor(BkColor).rgb()});
    return colored.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// --- Construction and state ---

TDeviceContext::TDeviceContext() = default;

TDeviceContext::TDeviceContext(QPainter* Painter, const TDeviceCaps& Caps)
{
    Attach(Painter, Caps);
}

TDeviceContext::~TDeviceContext() = default;

void TDeviceContext::Attach(QPainter* Painter, const TDeviceCaps& Caps)
{
    FPainter = Painter;
    FCaps = Caps;
    // The base transform is what the painter carries at this moment, and every later mapping is
    // composed on top of it, so any device offset must already be set on the painter before
    // Attach.
    FBaseTransform = Painter ? Painter->worldTransform() : QTransform();
    // The SVG engine writes a run of glyph indexes as an empty text element:
    // it needs the characters to keep the text.
    FGlyphRunsKeepText = !(Painter && Painter->paintEngine() && Painter->paintEngine()->type() == QPaintEngine::SVG);
    // Only the font, pen and brush slots are reset here; the rest of FState, including the clip
    // and the mode settings, and the saved levels stay as they were.
    FState.Font = GetStockObject(SYSTEM_FONT);
    FState.Pen = GetStockObject(BLACK_PEN);
    FState.Brush = GetStockObject(WHITE_BRUSH);
    ApplyState();
}

void TDeviceContext::ApplyState()
{
    // With no painter, or one that has not begun, nothing is applied; the state reaches the
    // painter only when a later call that applies the mapping or clip finds it active.
    if (!FPainter || !FPainter->isActive())
        return;
    // Shape antialiasing is off so that outlines and fills fall on whole device pixels; text keeps
    // its smoothing.
    FPainter->setRenderHint(QPainter::Antialiasing, false);
    FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ApplyMapping();
    ApplyClip();
}

int TDeviceContext::GetDeviceCaps(int Index) const
{
    const auto physical = [this](int physicalValue, int printable) {
        // A physical size of zero or less falls back to the printable size.
        return physicalValue > 0 ? physicalValue : printable;
    };
    switch (Index) {
    case TECHNOLOGY: return FCaps.Technology;
    // Millimetres from pixels: pixels × 25.4 / pixels per inch, kept in integers as × 254 / (ppi ×
    // 10). For example, 2480 pixels at 300 ppi give about 210.
    case HORZSIZE: return MulDiv(FCaps.Printable.cx, 254, FCaps.PixelsPerInchX * 10);
    case VERTSIZE: return MulDiv(FCaps.Printable.cy, 254, FCaps.PixelsPerInchY * 10);
    case HORZRES: return FCaps.Printable.cx;
    case VERTRES: return FCaps.Printable.cy;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_STRETCHDIB;
    case LOGPIXELSX: return FCaps.PixelsPerInchX;
    case LOGPIXELSY: return FCaps.PixelsPerInchY;
    // True-colour devices only: there is never a palette to realise.
    case SIZEPALETTE: return 0;
    case PHYSICALWIDTH: return physical(FCaps.Physical.cx, FCaps.Printable.cx);
    case PHYSICALHEIGHT: return physical(FCaps.Physical.cy, FCaps.Printable.cy);
    case PHYSICALOFFSETX: return FCaps.PhysicalOffset.X;
    case PHYSICALOFFSETY: return FCaps.PhysicalOffset.Y;
    default: return 0;
    }
}

HGDIOBJ TDeviceContext::SelectObject(const HGDIOBJ& Object)
{
    // A null object selects nothing, returns an empty handle and leaves every slot as it was.
    if (!Object)
        return {};
    // The slot follows the object's kind: fonts and pens have their own slots, and every other
    // kind goes to the brush slot.
    HGDIOBJ* slot = Object->Kind == dokFont ? &FState.Font : Object->Kind == dokPen ? &FState.Pen : &FState.Brush;
    HGDIOBJ previous = *slot;
    *slot = Object;
    // The font cache is dropped whenever the selected font may change, both here and in RestoreDC.
    if (Object->Kind == dokFont)
        FFontCache = nullptr;
    return previous;
}

HGDIOBJ TDeviceContext::GetCurrentObject(TDeviceObjectKind Kind) const
{
    return Kind == dokFont ? FState.Font : Kind == dokPen ? FState.Pen : FState.Brush;
}

TColor TDeviceContext::SetTextColor(TColor Color)
{
    return std::exchange(FState.TextColor, Color);
}

TColor TDeviceContext::SetBkColor(TColor Color)
{
    return std::exchange(FState.BkColor, Color);
}

int TDeviceContext::SetBkMode(int Mode)
{
    // An unknown mode is refused with 0 and the state is kept; SetROP2 and SetPolyFillMode follow
    // the same rule.
    if (Mode != TRANSPARENT && Mode != OPAQUE)
        return 0;
    return std::exchange(FState.BkMode, Mode);
}

int TDeviceContext::SetROP2(int Rop2)
{
    if (Rop2 < R2_BLACK || Rop2 > R2_WHITE)
        return 0;
    return std::exchange(FState.Rop2, Rop2);
}

uint32_t TDeviceContext::SetTextAlign(uint32_t Flags)
{
    return std::exchange(FState.TextAlign, Flags);
}

int TDeviceContext::SetPolyFillMode(int Mode)
{
    if (Mode != ALTERNATE && Mode != WINDING)
        return 0;
    return std::exchange(FState.PolyFillMode, Mode);
}

TPoint TDeviceContext::MoveTo(int X, int Y)
{
    // Only moves the position; LineTo draws from it and updates it, while Polyline neither reads
    // it nor moves it.
    return std::exchange(FState.CurrentPosition, TPoint{X, Y});
}

int TDeviceContext::SaveDC()
{
    // The whole state block is copied, including the clip rectangles and the selected objects. The
    // returned depth, 1 for the first save, is the value RestoreDC takes.
    FSaved.push_back(FState);
    return int(FSaved.size());
}

bool TDeviceContext::RestoreDC(int SavedDC)
{
    // A negative value counts back from the latest save: with three levels saved, -1 means level 3
    // and -3 means level 1. That level becomes current and is removed together with every level
    // above it, so RestoreDC(1) empties the stack.
    const int level = SavedDC < 0 ? int(FSaved.size()) + SavedDC + 1 : SavedDC;
    if (level < 1 || level > int(FSaved.size()))
        return false;
    FState = FSaved[size_t(level - 1)];
    FSaved.resize(size_t(level - 1));
    // The restored state may hold another font, mapping and clip, so all three are refreshed.
    FFontCache = nullptr;
    ApplyMapping();
    ApplyClip();
    return true;
}

// --- Mapping ---

int TDeviceContext::SetMapMode(int Mode)
{
    if (Mode != MM_TEXT && Mode != MM_ISOTROPIC && Mode != MM_ANISOTROPIC)
        return 0;
    const int previous = std::exchange(FState.MapMode, Mode);
    ApplyMapping();
    return previous;
}

TSize TDeviceContext::SetWindowExtEx(int X, int Y)
{
    const TSize previous = FState.WindowExt;
    // A zero component is ignored because Mapping divides by the window extent; the previous
    // extent is returned either way.
    if (X != 0 && Y != 0) {
        FState.WindowExt = TSize{X, Y};
        ApplyMapping();
    }
    return previous;
}

TSize TDeviceContext::SetViewportExtEx(int X, int Y)
{
    const TSize previous = FState.ViewportExt;
    if (X != 0 && Y != 0) {
        FState.ViewportExt = TSize{X, Y};
        ApplyMapping();
    }
    return previous;
}

TPoint TDeviceContext::SetViewportOrgEx(int X, int Y)
{
    const TPoint previous = std::exchange(FState.ViewportOrg, TPoint{X, Y});
    ApplyMapping();
    return previous;
}

TPoint TDeviceContext::SetWindowOrgEx(int X, int Y)
{
    const TPoint previous = std::exchange(FState.WindowOrg, TPoint{X, Y});
    ApplyMapping();
    return previous;
}

QTransform TDeviceContext::Mapping() const
{
    double sx = 1;
    double sy = 1;
    if (FState.MapMode != MM_TEXT) {
        // Device = ViewportOrg + (logical − WindowOrg) × scale. Example: window extent 1000,
        // viewport extent 100, window origin 0 and viewport origin 10 map logical 500 to 10 + 50 =
        // 60. In MM_TEXT the scale stays 1 and only the origins shift.
        sx = double(FState.ViewportExt.cx) / FState.WindowExt.cx;
        sy = double(FState.ViewportExt.cy) / FState.WindowExt.cy;
        if (FState.MapMode == MM_ISOTROPIC) {
            // Isotropic mode uses the smaller absolute scale on both axes and keeps each axis's
            // own sign, so 0.1 and -0.2 become 0.1 and -0.1.
            const double scale = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(scale, sx);
            sy = std::copysign(scale, sy);
        }
    }
    return QTransform(sx, 0, 0, sy, FState.ViewportOrg.X - FState.WindowOrg.X * sx,
                      FState.ViewportOrg.Y - FState.WindowOrg.Y * sy);
}

void TDeviceContext::ApplyMapping()
{
    // QTransform applies the left factor first, so points go through the logical mapping and then
    // through the painter's base transform.
    if (FPainter && FPainter->isActive())
        FPainter->setWorldTransform(Mapping() * FBaseTransform);
}

TPoint TDeviceContext::LPtoDP(TPoint P) const
{
    // Only the logical mapping is applied, not the base transform, and the results are rounded to
    // the nearest pixel.
    const QPointF d = Mapping().map(QPointF(P.X, P.Y));
    return TPoint{int(std::lround(d.x())), int(std::lround(d.y()))};
}

// --- Clipping ---

namespace {

// Device pixels of a logical rectangle. A mapping that magnifies carries
// even clamped coordinates far beyond what an integer holds (a damaged
// picture's clip rectangle, say): they are clamped again on the device side.
TRect MapClipRect(const QTransform& Mapping, const TRect& Logical)
{
    const TRect clamped = ClampRect(Logical);
    const QRectF device = Mapping.mapRect(QRectF(clamped.Left, clamped.Top, clamped.Width(), clamped.Height()));
    const auto pixel = [](double Value) {
        // A NaN or infinite edge becomes 0.
        if (!std::isfinite(Value))
            return 0;
        return ClampCoordinate(int64_t(std::round(std::clamp(Value, -double(kMaxCoordinate), double(kMaxCoordinate)))));
    };
    return TRect{pixel(device.left()), pixel(device.top()), pixel(device.right()), pixel(device.bottom())};
}

}  // namespace

void TDeviceContext::IntersectClipRect(const TRect& ARect)
{
    const TRect r = MapClipRect(Mapping(), ARect);
    // Clip rectangles are held in the device pixels Mapping produces, without the base transform.
    // The first intersection replaces the unclipped state with that one rectangle; later ones keep
    // only the overlaps and drop pieces that vanish, so the list can end up empty and hide
    // everything.
    if (!FState.Clipped) {
        FState.Clipped = true;
        FState.ClipRects = {r};
    } else {
        std::vector<TRect> kept;
        for (const TRect& c : FState.ClipRects) {
            TRect common;
            if (IntersectRect(common, c, r))
                kept.push_back(common);
        }
        FState.ClipRects = std::move(kept);
    }
    ApplyClip();
}

void TDeviceContext::ExcludeClipRect(const TRect& ARect)
{
    const TRect r = MapClipRect(Mapping(), ARect);
    if (!FState.Clipped) {
        // Without a clip region the whole coordinate space is visible.
        constexpr int kFar = 1 << 24;
        FState.Clipped = true;
        FState.ClipRects = {TRect{-kFar, -kFar, kFar, kFar}};
    }
    // Rectangles the hole misses are kept whole. For one it cuts, {0,0,10,10} minus {3,3,6,6}
    // leaves {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}, which do not overlap one another.
    std::vector<TRect> kept;
    for (const TRect& c : FState.ClipRects) {
        TRect common;
        if (!IntersectRect(common, c, r)) {
            kept.push_back(c);
            continue;
        }
        // What is left of c around the hole: bands above and below, then
        // the pieces left and right of it.
        const TRect pieces[] = {
            {c.Left, c.Top, c.Right, common.Top},
            {c.Left, common.Bottom, c.Right, c.Bottom},
            {c.Left, common.Top, common.Left, common.Bottom},
            {common.Right, common.Top, c.Right, common.Bottom},
        };
        for (const TRect& p : pieces)
            if (!p.IsEmpty())
                kept.push_back(p);
    }
    FState.ClipRects = std::move(kept);
    ApplyClip();
}

void TDeviceContext::SelectClipNone()
{
    FState.Clipped = false;
    FState.ClipRects.clear();
    ApplyClip();
}

TRect TDeviceContext::GetClipBox() const
{
    // The box bounds every clip rectangle, or the physical page when there is no clip. It is
    // turned back into logical units and rounded outward with floor and ceil, so it encloses every
    // visible pixel.
    QRect bounds;
    if (FState.Clipped) {
        for (const TRect& c : FState.ClipRects)
            bounds |= ToQRect(c);
    } else {
        const int w = GetDeviceCaps(PHYSICALWIDTH);
        const int h = GetDeviceCaps(PHYSICALHEIGHT);
        bounds = QRect(0, 0, w, h);
    }
    const QRectF logical = Mapping().inverted().mapRect(QRectF(bounds));
    return TRect{int(std::floor(logical.left())), int(std::floor(logical.top())), int(std::ceil(logical.right())),
                 int(std::ceil(logical.bottom()))};
}

void TDeviceContext::ApplyClip()
{
    if (!FPainter || !FPainter->isActive())
        return;
    if (!FState.Clipped) {
        FPainter->setClipping(false);
        return;
    }
    QRegion region;
    for (const TRect& c : FState.ClipRects)
        region += ToQRect(c);
    // The rectangles are already in mapped device pixels, so the region is set under the base
    // transform alone, and the logical mapping is put back afterwards.
    FPainter->setWorldTransform(FBaseTransform);
    FPainter->setClipRegion(region);
    // An empty region is replaced by an empty clip rectangle, which keeps clipping on with nothing
    // visible.
    if (region.isEmpty())
        FPainter->setClipRect(QRect(0, 0, 0, 0));
    ApplyMapping();
}

// --- Pens and brushes ---

bool TDeviceContext::PrepareStroke()
{
    if (!FPainter || !FPainter->isActive())
        return false;
    TLogPen pen;
    // Nothing is stroked without a pen object, with a null pen, or under R2_NOP; the caller then
    // draws no outline.
    if (!GetObject(FState.Pen, pen) || pen.lopnStyle == PS_NULL || FState.Rop2 == R2_NOP)
        return false;
    QColor color = ToQColor(pen.lopnColor);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // R2_BLACK and R2_WHITE paint a fixed colour whatever the pen's colour; other operations need
    // raster support from the engine and otherwise blend as source-over.
    if (FState.Rop2 == R2_BLACK)
        color = Qt::black;
    else if (FState.Rop2 == R2_WHITE)
        color = Qt::white;
    else if (HasRasterOps(FPainter))
        mode = CompositionForRop2(FState.Rop2);
    QPen qpen(color);
    qpen.setStyle(QtPenStyle(pen.lopnStyle));
    if (pen.lopnWidth <= 1) {
        // One device pixel whatever the mapping; the flat cap leaves out the
        // end point of a line, as line drawing must.
        qpen.setWidth(0);
        qpen.setCosmetic(true);
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::MiterJoin);
    } else {
        qpen.setWidth(pen.lopnWidth);
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    }
    FPainter->setPen(qpen);
    FPainter->setCompositionMode(mode);
    // The background mode and colour fill the gaps of a dashed or dotted pen.
    FPainter->setBackgroundMode(FState.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    FPainter->setBackground(ToQColor(FState.BkColor));
    return true;
}

bool TDeviceContext::PrepareFill()
{
    // No brush object or R2_NOP means no fill; BS_NULL and a pattern brush without an image also
    // stop below.
    if (!FPainter || !FPainter->isActive() || !FState.Brush || FState.Rop2 == R2_NOP)
        return false;
    const TDeviceObject& brush = *FState.Brush;
    QBrush qbrush;
    switch (brush.LogBrush.lbStyle) {
    case BS_NULL:
        return false;
    case BS_HATCHED:
        qbrush = QBrush(ToQColor(brush.LogBrush.lbColor), QtHatchStyle(brush.LogBrush.lbHatch));
        break;
    case BS_PATTERN:
        if (brush.Pattern.isNull())
            return false;
        qbrush = QBrush(ColoredPattern(brush.Pattern, FState.TextColor, FState.BkColor));
        break;
    default:
        // BS_SOLID, and any style not listed, fills with the plain colour.
        qbrush = QBrush(ToQColor(brush.LogBrush.lbColor));
        break;
    }
    if (FState.Rop2 == R2_BLACK)
        qbrush = QBrush(Qt::black);
    else if (FState.Rop2 == R2_WHITE)
        qbrush = QBrush(Qt::white);
    FPainter->setBrush(qbrush);
    // The brush origin is reset so that patterns and hatches line up at the painter's origin on
    // every fill.
    FPainter->setBrushOrigin(0, 0);
    FPainter->setBackgroundMode(FState.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    FPainter->setBackground(ToQColor(FState.BkColor));
    return true;
}

bool TDeviceContext::PrepareShape(bool& HasPen, bool& HasBrush)
{
    HasPen = PrepareStroke();
    // Without a pen the composition mode is still set from the raster operation, so a fill on its
    // own follows it too.
    if (!HasPen && FPainter && FPainter->isActive()) {
        FPainter->setPen(Qt::NoPen);
        FPainter->setCompositionMode(HasRasterOps(FPainter) ? CompositionForRop2(FState.Rop2)
                                                            : QPainter::CompositionMode_SourceOver);
    }
    HasBrush = PrepareFill();
    if (!HasBrush && FPainter && FPainter->isActive())
        FPainter->setBrush(Qt::NoBrush);
    return HasPen || HasBrush;
}

void TDeviceContext::DrawShapePath(const QPainterPath& Path, bool Closed)
{
    bool hasPen = false;
    bool hasBrush = false;
    if (!PrepareShape(hasPen, hasBrush))
        return;
    // An open path, such as an arc, is stroked only, even when a brush is selected.
    if (!Closed)
        FPainter->setBrush(Qt::NoBrush);
    FPainter->drawPath(Path);
    // Every drawing call restores source-over, so raster operations never carry over into later Qt
    // drawing on the painter.
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// --- Lines and shapes ---

void TDeviceContext::LineTo(int X, int Y)
{
    // The current position moves to X, Y even when the pen draws nothing.
    const TPoint from = std::exchange(FState.CurrentPosition, TPoint{X, Y});
    if (!PrepareStroke())
        return;
    const TPoint points[] = {from, TPoint{X, Y}};
    DrawOpenLine(points, 2);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool TDeviceContext::IsThinSolidPen() const
{
    TLogPen pen;
    // PS_INSIDEFRAME counts as solid here, and having no pen object gives false.
    return GetObject(FState.Pen, pen) && pen.lopnWidth <= 1 &&
           (pen.lopnStyle == PS_SOLID || pen.lopnStyle == PS_INSIDEFRAME);
}

void TDeviceContext::DrawOpenLine(const TPoint* Points, int Count)
{
    if (!IsThinSolidPen()) {
        QPolygon polygon;
        // Dashed or wide lines go to Qt's own polyline with clamped coordinates, and their end
        // points follow Qt's rules.
        for (int i = 0; i < Count; ++i)
            polygon << QPoint(ClampCoordinate(Points[i].X), ClampCoordinate(Points[i].Y));
        FPainter->drawPolyline(polygon);
        return;
    }
    // Thin solid lines are stepped here, in device pixels, so that each one
    // covers its start point and leaves out its end point whichever way it
    // runs (Qt's own stepping leaves out the end with the larger coordinate).
    // Each segment is first cut to what the device can show, so that a
    // far-flung line costs no more than a visible one.
    const QTransform mapping = Mapping();
    const QRectF visible = VisibleDeviceArea();
    QList<QPoint> pixels;
    // Each segment's end is the next segment's start, so a shared vertex is drawn once and only
    // the last point of the polyline is left out.
    QPointF start = mapping.map(QPointF(Points[0].X, Points[0].Y));
    for (int i = 1; i < Count; ++i) {
        const QPointF end = mapping.map(QPointF(Points[i].X, Points[i].Y));
        QPointF a = start;
        QPointF b = end;
        if (ClipSegment(visible, a, b)) {
            const QPoint from(qRound(a.x()), qRound(a.y()));
            const QPoint to(qRound(b.x()), qRound(b.y()));
            AppendLinePixels(from, to, pixels);
            if (b != end)  // the real end lies beyond: the last visible pixel is drawn
                pixels << to;
        }
        start = end;
    }
    // The pixels are already in device coordinates, so they are drawn under the base transform
    // alone, one point each with the cosmetic pen PrepareStroke set. The logical mapping is then
    // put back.
    FPainter->setWorldTransform(FBaseTransform);
    FPainter->drawPoints(pixels.constData(), int(pixels.size()));
    ApplyMapping();
}

QRectF TDeviceContext::VisibleDeviceArea() const
{
    const QPaintDevice* device = FPainter->device();
    // The device's full size is taken back through the base transform into the space Mapping
    // produces and widened by two pixels on each side; with no device, a 1 by 1 area is used.
    const QRectF area = device ? QRectF(0, 0, device->width(), device->height()) : QRectF(0, 0, 1, 1);
    return FBaseTransform.inverted().mapRect(area).adjusted(-2, -2, 2, 2);
}

bool TDeviceContext::ClipSegment(const QRectF& Area, QPointF& A, QPointF& B)
{
    // Liang-Barsky: the part of A..B inside Area, as fractions t0..t1.
    const double dx = B.x() - A.x();
    const double dy = B.y() - A.y();
    double t0 = 0;
    double t1 = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {A.x() - Area.left(), Area.right() - A.x(), A.y() - Area.top(), Area.bottom() - A.y()};
    for (int i = 0; i < 4; ++i) {
        // A zero p means the segment runs parallel to that edge, and a negative q then puts it
        // wholly outside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // Example: A (-10,5) and B (10,5) against an area from 0 to 20. The left edge gives t =
        // 0.5, so A moves to (0,5) and B stays where it is.
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both new ends are computed from the original A, so moving A cannot shift the new B.
    const QPointF a = A;
    if (t1 < 1)
        B = QPointF(a.x() + t1 * dx, a.y() + t1 * dy);
    if (t0 > 0)
        A = QPointF(a.x() + t0 * dx, a.y() + t0 * dy);
    return true;
}

void TDeviceContext::AppendLinePixels(QPoint From, QPoint To, QList<QPoint>& Pixels)
{
    const int dx = std::abs(To.x() - From.x());
    const int dy = -std::abs(To.y() - From.y());
    const int sx = From.x() < To.x() ? 1 : -1;
    const int sy = From.y() < To.y() ? 1 : -1;
    // Error-term stepping that works in every direction. Example, (0,0) to (3,1): the pixels are
    // (0,0), (1,0) and (2,1). The loop stops on reaching To, so the end pixel is never added, and
    // equal ends add nothing.
    int error = dx + dy;
    int x = From.x();
    int y = From.y();
    while (x != To.x() || y != To.y()) {
        Pixels << QPoint(x, y);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void TDeviceContext::Rectangle(int X1, int Y1, int X2, int Y2)
{
    const TRect r = Normalized(X1, Y1, X2, Y2);
    TLogPen pen;
    // A pen wider than one pixel strokes the whole outline as a path around ShapeBox.
    if (GetObject(FState.Pen, pen) && pen.lopnStyle != PS_NULL && pen.lopnWidth > 1) {
        QPainterPath path;
        path.addRect(ShapeBox(r));
        DrawShapePath(path, true);
        return;
    }
    bool hasPen = false;
    bool hasBrush = false;
    if (!PrepareShape(hasPen, hasBrush))
        return;
    // Without a pen the filled area is one pixel smaller each way.
    const QRect box(r.Left, r.Top, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1));
    // Example {0,0,10,5}: the box is 9 by 4. With a pen, the aliased outline on its edges spans 10
    // by 5 pixels; without one, the fill covers just the 9 by 4 box.
    if (hasPen)
        FPainter->drawRect(box);
    else
        FPainter->fillRect(box, FPainter->brush());
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QRectF TDeviceContext::ShapeBox(const TRect& Bounds) const
{
    QRectF box = OutlineRect(Bounds);
    TLogPen pen;
    // An inside-frame pen keeps its whole width within the bounds.
    if (GetObject(FState.Pen, pen) && pen.lopnStyle == PS_INSIDEFRAME && pen.lopnWidth > 1) {
        // Example: a 5-pixel inside-frame pen insets the box by 2 on each side, and never by more
        // than half the box.
        const double inset = std::min({(pen.lopnWidth - 1) / 2.0, box.width() / 2, box.height() / 2});
        box.adjust(inset, inset, -inset, -inset);
    }
    return box;
}

void TDeviceContext::RoundRect(int X1, int Y1, int X2, int Y2, int CornerWidth, int CornerHeight)
{
    QPainterPath path;
    // Corner width and height give the corner ellipse's full size and are halved here into radii;
    // their signs are ignored.
    path.addRoundedRect(ShapeBox(Normalized(X1, Y1, X2, Y2)), std::abs(CornerWidth) / 2.0,
                        std::abs(CornerHeight) / 2.0);
    DrawShapePath(path, true);
}

void TDeviceContext::Ellipse(int X1, int Y1, int X2, int Y2)
{
    QPainterPath path;
    path.addEllipse(ShapeBox(Normalized(X1, Y1, X2, Y2)));
    DrawShapePath(path, true);
}

void TDeviceContext::ArcPath(QPainterPath& Path, int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3,
                             int X4, int Y4)
{
    const QRectF box = ShapeBox(Normalized(X1, Y1, X2, Y2));
    const QPointF c = box.center();
    // Each radius is at least half a pixel, so the angle below never divides by zero.
    const double rx = std::max(box.width() / 2, 0.5);
    const double ry = std::max(box.height() / 2, 0.5);
    // The ray to a point meets the ellipse at this parametric angle, which
    // is the angle QPainterPath measures along an ellipse.
    const auto angle = [&](int x, int y) {
        // Y is negated because device y grows downwards while the angles run counter-clockwise.
        return std::atan2(-(y - c.y()) / ry, (x - c.x()) / rx) * 180.0 / M_PI;
    };
    const double start = angle(X3, Y3);
    double sweep = angle(X4, Y4) - start;
    // The arc runs counter-clockwise from the start ray to the end ray, and equal angles give a
    // full 360-degree sweep.
    if (sweep <= 0)
        sweep += 360;
    // Kind 0 is an open arc, 1 is a chord closed straight back to the arc's start, and 2 is a pie
    // that starts and closes at the centre.
    if (Kind == 2)
        Path.moveTo(c);
    else
        Path.arcMoveTo(box, start);
    Path.arcTo(box, start, sweep);
    if (Kind != 0)
        Path.closeSubpath();
}

void TDeviceContext::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    QPainterPath path;
    ArcPath(path, 0, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    DrawShapePath(path, false);
}

void TDeviceContext::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    QPainterPath path;
    ArcPath(path, 1, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    DrawShapePath(path, true);
}

void TDeviceContext::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    QPainterPath path;
    ArcPath(path, 2, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    DrawShapePath(path, true);
}

void TDeviceContext::Polygon(const TPoint* Points, int Count)
{
    // Fewer than two points draw nothing, and the points are clamped so Qt gets integers within
    // range.
    if (!Points || Count < 2)
        return;
    QPolygon polygon;
    polygon.reserve(Count);
    for (int i = 0; i < Count; ++i)
        polygon << QPoint(ClampCoordinate(Points[i].X), ClampCoordinate(Points[i].Y));
    bool hasPen = false;
    bool hasBrush = false;
    if (!PrepareShape(hasPen, hasBrush))
        return;
    // WINDING fills every enclosed area, while ALTERNATE, the other accepted mode, fills by
    // even-odd crossings.
    FPainter->drawPolygon(polygon, FState.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TDeviceContext::Polyline(const TPoint* Points, int Count)
{
    if (!Points || Count < 2 || !PrepareStroke())
        return;
    DrawOpenLine(Points, Count);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TDeviceContext::FillRect(const TRect& Rect, const HGDIOBJ& Brush)
{
    if (!FPainter || !FPainter->isActive() || !Brush || Brush->Kind != dokBrush || Rect.IsEmpty())
        return;
    // The given brush and a plain copy operation are used only for this fill; the selected brush
    // and raster operation are put back afterwards, and no pen is drawn.
    const HGDIOBJ previous = std::exchange(FState.Brush, Brush);
    const int rop2 = std::exchange(FState.Rop2, R2_COPYPEN);
    if (PrepareFill())
        FPainter->fillRect(ToQRect(ClampRect(Rect)), FPainter->brush());
    FState.Rop2 = rop2;
    FState.Brush = previous;
}

// --- Bitmaps ---

void TDeviceContext::StretchImage(const TRect& Dest, const QImage& Image)
{
    if (!FPainter || !FPainter->isActive() || Image.isNull() || Dest.Width() == 0 || Dest.Height() == 0)
        return;
    // Saving the painter keeps the smoothing and composition changes below from leaking into later
    // drawing.
    FPainter->save();
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A negative width or height mirrors the picture.
    const QImage oriented = Image.mirrored(Dest.Width() < 0, Dest.Height() < 0);
    // The mirroring is done on the image, and the destination is then normalised to a positive
    // size.
    const TRect r = Normalized(Dest.Left, Dest.Top, Dest.Right, Dest.Bottom);
    FPainter->drawImage(QRectF(r.Left, r.Top, r.Width(), r.Height()), oriented,
                        QRectF(0, 0, oriented.width(), oriented.height()));
    FPainter->restore();
}

int TDeviceContext::StretchDIBits(int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc,
                                  int SrcWidth, int SrcHeight, const void* Bits, size_t BitsSize,
                                  const void* Info, size_t InfoSize)
{
    const QImage image = DecodeDIB(Info, InfoSize, Bits, BitsSize);
    if (image.isNull())
        return 0;
    // The source rectangle counts rows from the bottom of the bitmap. A
    // damaged picture can give any numbers: the sums are made wide, so none
    // overflows, and cut to the bitmap and to the coordinate range.
    const auto span = [](int64_t From, int64_t Length, int Size) {
        // Example span(5, -3, 10): the range 2..5 gives (2, 3). A range wholly outside the bitmap,
        // such as span(20, 5, 10), gives length 0.
        const int64_t first = std::max<int64_t>(0, std::min(From, From + Length));
        const int64_t last = std::min<int64_t>(Size, std::max(From, From + Length));
        return std::pair<int, int>(int(first), int(std::max(first, last) - first));
    };
    const auto [left, width] = span(XSrc, SrcWidth, image.width());
    // Rows count from the bottom: with height 100, YSrc 10 and SrcHeight 20, From is 70, and rows
    // 70 to 89 are taken.
    const auto [top, height] = span(int64_t(image.height()) - YSrc - SrcHeight, SrcHeight, image.height());
    const QRect source(left, top, width, height);
    if (source.isEmpty())
        return 0;
    // Right and bottom come from wide sums before clamping; a negative DestWidth or DestHeight
    // reaches StretchImage as it is, and there it mirrors the picture.
    const TRect dest{ClampCoordinate(XDest), ClampCoordinate(YDest), ClampCoordinate(int64_t(XDest) + DestWidth),
                     ClampCoordinate(int64_t(YDest) + DestHeight)};
    // The whole image is passed without a copy when the source covers all of it. The result is the
    // number of source rows taken, or 0 when the bitmap does not decode or the source is empty.
    StretchImage(dest, source == image.rect() ? image : image.copy(source));
    return source.height();
}

}  // namespace ivo
