/*
 * Draws the page file's special content on a device context (graphics, shading patterns, check
 * marks, arcs, chords, pies, polygons and justified text) and converts coordinates between the
 * file's resolution and the device's. Each routine that takes a DC does nothing, or returns its
 * input or zeros, when the DC is null. IvoTextJustify decides from the alignment how wide a line
 * must come out and hands that width to IvoSetTextJustify, which draws the line one character at a
 * time through the current position and widens the spaces. The device queries read the DC's device
 * capabilities.
 */
#include "output/ivoutil.h"

#include "host/sysutils.h"

#include <vector>

namespace ivo {

// --- Graphics ---

void IvoDrawBitMap(HDC DC, int X, int Y, const TGraphic* Graphic)
{
    if (!DC || !Graphic || Graphic->Empty())
        return;
    // The saved state brackets the TCanvas, so whatever it selects into the DC is undone by
    // RestoreDC.
    const int saved = DC->SaveDC();
    TCanvas canvas(DC);
    // Metafiles are stretched to the absolute value of their reported width and height at X, Y;
    // other graphics draw at their own size.
    if (dynamic_cast<const TMetafile*>(Graphic))
        canvas.StretchDraw(Bounds(X, Y, std::abs(Graphic->Width()), std::abs(Graphic->Height())), Graphic);
    else
        canvas.Draw(X, Y, Graphic);
    DC->RestoreDC(saved);
}

void IvoStretchDrawBitMap(HDC DC, const TRect& Rect, const TGraphic* Graphic)
{
    if (!DC || !Graphic || Graphic->Empty())
        return;
    const int saved = DC->SaveDC();
    TCanvas(DC).StretchDraw(Rect, Graphic);
    DC->RestoreDC(saved);
}

// --- Shading ---

const uint8_t (&IvoShadePattern(TIvoShadePercent Shade))[8]
{
    static const uint8_t patterns[6][8] = {
        {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},  // spVeryDark: 50 % text colour
        {0x55, 0xBB, 0x66, 0xDD, 0x55, 0xBB, 0x66, 0xDD},  // spDark: 37.5 %
        {0xBB, 0xEE, 0x77, 0xDD, 0xBB, 0xEE, 0x77, 0xDD},  // spMedDark: 25 %
        {0xFB, 0xF7, 0xBE, 0xDF, 0xFB, 0x7D, 0xEF, 0xBF},  // spMedium: 15.625 %
        {0xFF, 0xFF, 0xBB, 0xFF, 0xFF, 0xFF, 0xDD, 0xFF},  // spMedLight: 6.25 %
        {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF},  // spLight: 3.125 %
    };
    // Any value outside spVeryDark..spLight, spNone included, gets the spMedium row.
    const int index = Shade >= spVeryDark && Shade <= spLight ? Shade - spVeryDark : spMedium - spVeryDark;
    return patterns[index];
}

void IvoShadeRect(HDC DC, const TRect& Rect, TIvoShadePercent Shade)
{
    if (!DC || Shade == spNone)
        return;
    const HGDIOBJ brush = CreateMonoPatternBrush(IvoShadePattern(Shade));
    const int mode = DC->SetBkMode(TRANSPARENT);
    DC->FillRect(Rect, brush);
    DC->SetBkMode(mode);
}

// --- Check marks, shapes, polygons ---

void IvoDrawCheckBox(HDC DC, const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness)
{
    if (!DC)
        return;
    // Width and height include the right and bottom edges. Margins are 10 % of the size and cx 20
    // % of the width, at least 2 each: a 30×30 rect gives mx = my = 3 and cx = 6, so the check
    // runs from (24, 3) to (15, 27) to (9, 15) relative to the top-left.
    const int w = Rect.Right - Rect.Left + 1;
    const int h = Rect.Bottom - Rect.Top + 1;
    const int mx = std::max(2, w * 10 / 100);
    const int my = std::max(2, h * 10 / 100);
    const int cx = std::max(2, w * 20 / 100);
    // The old pen is kept and reselected at the end; the copy mode draws the mark in its own
    // colour whatever ROP2 the caller had.
    const HGDIOBJ previous = DC->SelectObject(CreatePen(PS_SOLID, Thickness, ColorToRGB(Color)));
    const int rop2 = DC->SetROP2(R2_COPYPEN);
    if (CheckStyle == acsCheck) {
        DC->MoveTo(Rect.Left + w - cx, Rect.Top + my);
        DC->LineTo(Rect.Left + mx + 2 * cx, Rect.Top + h - my);
        DC->LineTo(Rect.Left + mx + cx, Rect.Top + h / 2);
    } else {
        DC->MoveTo(Rect.Left + mx, Rect.Top + my);
        DC->LineTo(Rect.Left + w - mx, Rect.Top + h - my);
        DC->MoveTo(Rect.Left + w - mx, Rect.Top + my);
        DC->LineTo(Rect.Left + mx, Rect.Top + h - my);
    }
    DC->SetROP2(rop2);
    DC->SelectObject(previous);
}

void IvoDrawShapeType(HDC DC, TIvoDrawType DrawType, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4,
                      int Y4)
{
    if (!DC)
        return;
    // Any other draw type draws nothing.
    switch (DrawType) {
    case dtArc: DC->Arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4); break;
    case dtChord: DC->Chord(X1, Y1, X2, Y2, X3, Y3, X4, Y4); break;
    case dtPie: DC->Pie(X1, Y1, X2, Y2, X3, Y3, X4, Y4); break;
    default: break;
    }
}

void IvoPolyDrawType(HDC DC, TIvoPolyType PolyType, const TPoint* Points, int Count)
{
    if (!DC)
        return;
    if (PolyType == ptPolygon)
        DC->Polygon(Points, Count);
    else if (PolyType == ptPolyLine)
        DC->Polyline(Points, Count);
}

// --- Justified text ---

int IvoInnerSpaces(const QString& Text)
{
    // Spaces at either end do not count: "  a b  c " has 3 inner spaces.
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text[first] == u' ')
        ++first;
    while (last > first && Text[last - 1] == u' ')
        --last;
    int spaces = 0;
    for (qsizetype i = first; i < last; ++i)
        if (Text[i] == u' ')
            ++spaces;
    return spaces;
}

namespace {

QString WithoutTrailingSpaces(const QString& Text)
{
    qsizetype end = Text.size();
    while (end > 0 && Text[end - 1] == u' ')
        --end;
    return Text.left(end);
}

int TextWidth(HDC DC, const QString& Text)
{
    return DC->GetTextExtentPoint(Text).cx;
}

}  // namespace

void IvoTextJustify(HDC DC, const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                    const TRect& FullRect)
{
    if (!DC)
        return;
    // Trailing spaces are dropped before measuring, so they add no width.
    const QString line = WithoutTrailingSpaces(Text);
    const int width = TextWidth(DC, line);
    const int gaps = IvoInnerSpaces(line);
    int left = X;
    int right = X;
    const uint32_t align = DC->GetTextAlign();
    // A line with inner spaces that does not end a paragraph is stretched from X to Rect.Right;
    // every other line keeps its natural width, clamped to FullRect and placed by the horizontal
    // alignment bits.
    if (gaps > 0 && !EndParagraph) {
        left = X;
        right = Rect.Right;
    } else if ((align & TA_CENTER) == TA_RIGHT) {
        right = X;
        left = std::max(X - width, FullRect.Left);
    } else if ((align & TA_CENTER) == TA_CENTER) {
        // For width 51 at X = 100: half 25, right 126, left 75; drawing then starts at 75 with
        // TA_CENTER removed from the alignment, and the width passed on is 52.
        const int half = width / 2;
        right = std::min(X + half + width % 2, FullRect.Right);
        left = std::max(X - half, FullRect.Left);
        X = left;
        DC->SetTextAlign(align - TA_CENTER);
    } else {
        left = X;
        right = std::min(X + width, FullRect.Right);
    }
    // The width is inclusive of both end columns, hence the + 1.
    IvoSetTextJustify(DC, X, Y, line, right - left + 1);
}

void IvoSetTextJustify(HDC DC, int X, int Y, const QString& Text, int Width)
{
    if (!DC)
        return;
    const int gaps = IvoInnerSpaces(Text);
    int done = 0;
    const uint32_t align = DC->GetTextAlign();
    // TA_UPDATECP makes each TextOut at (0, 0) draw at the current position and advance it; the
    // caller's alignment is restored at the end.
    if (!(align & TA_UPDATECP))
        DC->SetTextAlign(align | TA_UPDATECP);
    const bool rightToLeft = (align & TA_CENTER) == TA_RIGHT;
    const qsizetype count = Text.size();
    std::vector<int> widths(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        widths[size_t(i)] = TextWidth(DC, Text.mid(i, 1));
    const auto widthOf = [&widths](qsizetype from, qsizetype to) {
        int sum = 0;
        for (qsizetype i = from; i < to; ++i)
            sum += widths[size_t(i)];
        return sum;
    };
    // The extra width a space gets: what is left of Width after the text
    // drawn so far and the text still to come, shared by the gaps to go.
    const auto gap = [&](qsizetype i, int cur) {
        // The integer remainder carries to later gaps because each gap is recomputed from the real
        // position, and the last gap divides by 1. Example, left to right: X = 0, Width 101, "a b"
        // with widths 10, 5, 10: after the space cur = 15, used 16, rest 10, so the gap adds 75
        // and "b" ends at column 100.
        if (gaps == done)
            return 0;
        const int used = rightToLeft ? X - cur + 1 : cur - X + 1;
        const int rest = rightToLeft ? widthOf(0, i) : widthOf(i + 1, count);
        return (Width - used - rest) / (gaps - done);
    };

    DC->MoveTo(X, Y);
    int cur = X;
    for (qsizetype step = 0; step < count; ++step) {
        // Right-aligned text is walked from its last character, with cur moving left from X.
        const qsizetype i = rightToLeft ? count - 1 - step : step;
        cur += rightToLeft ? -widths[size_t(i)] : widths[size_t(i)];
        DC->TextOut(0, 0, Text.mid(i, 1));
        if (done < gaps && Text[i] == u' ') {
            cur += rightToLeft ? -gap(i, cur) : gap(i, cur);
            DC->MoveTo(cur, Y);
            ++done;
        }
    }
    DC->SetTextAlign(align);
}

// --- Mapping ---

void IvoScale(HDC DC, int WindowX, int WindowY, int ViewX, int ViewY, int PercentX, int PercentY)
{
    if (!DC)
        return;
    DC->SetMapMode(MM_ANISOTROPIC);
    if (WindowX == ViewX && WindowY == ViewY && PercentX == 100 && PercentY == 100)
        return;
    DC->SetWindowExtEx(WindowX, WindowY);
    // The viewport is the view size scaled by the percentages and rounded: ViewX 600 at 150 %
    // gives 900.
    DC->SetViewportExtEx(int(Round(ViewX * double(PercentX) / 100)), int(Round(ViewY * double(PercentY) / 100)));
}

void IvoSetOrigin(HDC DC, int FromPPIX, int FromPPIY, int X, int Y)
{
    if (!DC)
        return;
    // File pixels become device pixels: X = 100 from 96 ppi on a 600 ppi device gives 625.
    DC->SetViewportOrgEx(MulDiv(X, DC->GetDeviceCaps(LOGPIXELSX), FromPPIX),
                         MulDiv(Y, DC->GetDeviceCaps(LOGPIXELSY), FromPPIY));
}

TRect IvoScaleRect(HDC DC, int FromPPIX, int FromPPIY, const TRect& Rect, int PercentX, int PercentY)
{
    if (!DC)
        return Rect;
    const int devX = MulDiv(DC->GetDeviceCaps(LOGPIXELSX), PercentX, 100);
    const int devY = MulDiv(DC->GetDeviceCaps(LOGPIXELSY), PercentY, 100);
    const int left = MulDiv(Rect.Left, devX, FromPPIX);
    const int top = MulDiv(Rect.Top, devY, FromPPIY);
    // Sizes are scaled as inclusive counts: at 96 file ppi, 300 device ppi and 100 %, columns
    // 0..95 (96 wide) become 0..299.
    const int width = MulDiv(Rect.Right - Rect.Left + 1, devX, FromPPIX);
    const int height = MulDiv(Rect.Bottom - Rect.Top + 1, devY, FromPPIY);
    return TRect{left, top, left + width - 1, top + height - 1};
}

// --- Device queries ---

bool IvoIsScreen(HDC DC)
{
    return DC && DC->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY;
}

TPoint IvoGetResolution(HDC DC)
{
    return DC ? TPoint{DC->GetDeviceCaps(LOGPIXELSX), DC->GetDeviceCaps(LOGPIXELSY)} : TPoint{};
}

TPoint IvoGetPhysicalSize(HDC DC)
{
    return DC ? TPoint{DC->GetDeviceCaps(PHYSICALWIDTH), DC->GetDeviceCaps(PHYSICALHEIGHT)} : TPoint{};
}

TPoint IvoGetPhysicalOffset(HDC DC)
{
    return DC ? TPoint{DC->GetDeviceCaps(PHYSICALOFFSETX), DC->GetDeviceCaps(PHYSICALOFFSETY)} : TPoint{};
}

TPoint IvoGetPrintableSize(HDC DC)
{
    return DC ? TPoint{DC->GetDeviceCaps(HORZRES), DC->GetDeviceCaps(VERTRES)} : TPoint{};
}

TRect IvoGetPrintableArea(HDC DC)
{
    // The printable area starts at the physical offset from the page corner and has the HORZRES
    // and VERTRES size.
    const TPoint offset = IvoGetPhysicalOffset(DC);
    const TPoint size = IvoGetPrintableSize(DC);
    return Bounds(offset.X, offset.Y, size.X, size.Y);
}

bool IvoGetObject(const HGDIOBJ& Object, TLogFont& LogFont) { return GetObject(Object, LogFont); }
bool IvoGetObject(const HGDIOBJ& Object, TLogPen& LogPen) { return GetObject(Object, LogPen); }
bool IvoGetObject(const HGDIOBJ& Object, TLogBrush& LogBrush) { return GetObject(Object, LogBrush); }

}  // namespace ivo
