// Metafiles: placeable Windows metafiles and enhanced metafiles, loaded as
// bytes and played record by record onto a device context. Every read is
// checked against the record's bytes; a record that does not fit ends the
// playback, and a record the player does not know is skipped.

#include "host/images.h"

#include <cmath>
#include <map>

namespace ivo {

namespace {

// The value the first four bytes of a placeable Windows metafile must hold; LoadFromStream
// compares U32(0) with it only after the enhanced-metafile test has failed.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The value an enhanced metafile must hold at byte 40 of its first record, tested together with a
// record type of EMR_HEADER at byte 0.
constexpr uint32_t kEnhancedSignature = 0x464D4520;
// The Windows metafile header starts this many bytes in. LoadFromStream also demands 18 bytes past
// it, and PlayWindows begins its header reader there.
constexpr size_t kPlaceableHeaderSize = 22;
// Natural sizes are given in pixels at this resolution. For example, one inch (2540 hundredths of
// a millimetre, or 1440 placeable units by default) becomes 96 pixels.
constexpr int kScreenPixelsPerInch = 96;

// Bounds-checked little-endian reads from one record; a read past the end
// gives 0 and marks the reader failed.
class TRecordReader {
public:
    // The reader does not own Data; the bytes must outlive it. Every Offset below counts from
    // Data, which the players set to the start of one record, so a read can never reach into the
    // next record.
    TRecordReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    bool Ok() const { return FOk; }
    size_t Size() const { return FSize; }
    // Offset is checked first so that FSize - Offset cannot wrap, and the test never forms Offset
    // + Count, which damaged counts could overflow. For example, with FSize 10, Offset 8 and Count
    // 4, the test is 4 <= 2 and fails.
    bool Has(size_t Offset, size_t Count) const { return Offset <= FSize && Count <= FSize - Offset; }

    // Bytes are little-endian: 0x34 then 0x12 give 0x1234. A read that does not fit yields 0 and
    // marks the reader failed.
    int16_t I16(size_t Offset)
    {
        if (!Has(Offset, 2))
            return Fail();
        return int16_t(FData[Offset] | FData[Offset + 1] << 8);
    }
    // Goes through I16, so a failed read gives 0 here as well.
    uint16_t U16(size_t Offset) { return uint16_t(I16(Offset)); }
    // Each byte is widened to uint32_t before shifting, so the top byte cannot overflow a signed
    // int.
    int32_t I32(size_t Offset)
    {
        if (!Has(Offset, 4))
            return Fail();
        return int32_t(uint32_t(FData[Offset]) | uint32_t(FData[Offset + 1]) << 8 |
                       uint32_t(FData[Offset + 2]) << 16 | uint32_t(FData[Offset + 3]) << 24);
    }
    uint32_t U32(size_t Offset) { return uint32_t(I32(Offset)); }
    // Narrowing Fail's 0 keeps the same failure result as the wider reads.
    uint8_t U8(size_t Offset)
    {
        if (!Has(Offset, 1))
            return uint8_t(Fail());
        return FData[Offset];
    }
    // Hands out a pointer to Count bytes of the record, for blocks such as a bitmap that go to the
    // device whole. When they do not fit, it returns nullptr and marks the reader failed.
    const uint8_t* At(size_t Offset, size_t Count)
    {
        if (!Has(Offset, Count)) {
            Fail();
            return nullptr;
        }
        return FData + Offset;
    }

private:
    // Once cleared, FOk stays false for the reader's life. The record players check it once, after
    // the drawing call has already run with zeros, and a false result ends the playback.
    int16_t Fail()
    {
        FOk = false;
        return 0;
    }

    const uint8_t* FData;
    size_t FSize;
    bool FOk = true;
};

// The objects a metafile creates, by its own numbering.
class TObjectTable {
public:
    // Windows metafiles put a new object into the lowest free slot.
    void AddToFreeSlot(HGDIOBJ Object)
    {
        // Linear search from 0: with slots 0, 1 and 3 taken, the new object goes into 2. Deleting
        // object 1 makes 1 the next slot used.
        uint32_t slot = 0;
        while (FObjects.count(slot))
            ++slot;
        FObjects[slot] = std::move(Object);
    }
    // Enhanced records carry their own index; an object already at that index is replaced.
    void Put(uint32_t Index, HGDIOBJ Object) { FObjects[Index] = std::move(Object); }
    void Remove(uint32_t Index) { FObjects.erase(Index); }
    // An unknown index gives a default HGDIOBJ, which SelectObject then receives as it is.
    HGDIOBJ Get(uint32_t Index) const
    {
        const auto found = FObjects.find(Index);
        return found == FObjects.end() ? HGDIOBJ() : found->second;
    }

private:
    // A slot may hold an empty handle: an object the player cannot use
    // (palette, region) still takes its number.
    std::map<uint32_t, HGDIOBJ> FObjects;
};

// Keeps the low three bytes and drops the top byte: 0x02123456 gives 0x123456.
TColor ColorRef(uint32_t Value)
{
    return TColor(Value & 0xFFFFFF);
}

// Reads at most LF_FACESIZE characters, one byte each, or two when Wide is set. It stops at the
// first zero or at the first read past the record's end. A name cut off by the record's end keeps
// what was read, and the failure stays in R for the caller to see.
QString FaceName(TRecordReader& R, size_t Offset, bool Wide)
{
    QString name;
    for (int i = 0; i < LF_FACESIZE; ++i) {
        const char16_t c = Wide ? R.U16(Offset + 2 * size_t(i)) : R.U8(Offset + size_t(i));
        if (c == 0 || !R.Ok())
            break;
        name += QChar(c);
    }
    return name;
}

// Sets the device to map the picture's frame onto Dest; Frame and the
// picture's own window give the logical units.
struct TPlacement {
    TRect Frame;  // picture units
    QRectF Dest;  // device pixels
};

// Maps the picture's logical window (origin, extent) through its own
// viewport and then from the frame onto the destination.
void ApplyPictureMapping(TDeviceContext& DC, const TPlacement& P, TPoint WindowOrg, TSize WindowExt,
                         TPoint ViewportOrg, TSize ViewportExt)
{
    // Guards the divisions below. Any frame width below 1, a negative one included, counts as 1.
    const double frameW = std::max(1, P.Frame.Width());
    const double frameH = std::max(1, P.Frame.Height());
    // Picture units to device pixels: the picture's viewport/window ratio times destination over
    // frame. With extents 1000/1000, a frame 1000 wide and Dest 200 pixels wide, sx is 0.2.
    // WindowExt is never zero here: callers store only nonzero extents, and MM_TEXT passes 1.
    const double sx = double(ViewportExt.cx) / WindowExt.cx * P.Dest.width() / frameW;
    const double sy = double(ViewportExt.cy) / WindowExt.cy * P.Dest.height() / frameH;
    // Damaged pictures give any numbers: differences are taken wide.
    const double orgX = P.Dest.left() + (double(ViewportOrg.X) - P.Frame.Left) * P.Dest.width() / frameW;
    // As for orgX, the picture's viewport origin is offset from the frame's top-left, scaled by
    // destination over frame, and added to the destination corner. A ViewportOrg.Y equal to
    // Frame.Top lands on Dest.top().
    const double orgY = P.Dest.top() + (double(ViewportOrg.Y) - P.Frame.Top) * P.Dest.height() / frameH;
    // Extents are integers: express the scale as a ratio with a fine unit.
    constexpr double kUnit = 65536.0;
    // Anisotropic mapping lets x and y scale independently, so the frame can stretch to any
    // rectangle.
    DC.SetMapMode(MM_ANISOTROPIC);
    DC.SetWindowOrgEx(WindowOrg.X, WindowOrg.Y);
    // Fixing the window extent at 65536 turns the scale into an integer viewport extent that keeps
    // its fraction. Scale 0.2 becomes 13107, where an extent of 1 would round to 0.
    DC.SetWindowExtEx(int(kUnit), int(kUnit));
    // Clamped to ±2e9 before rounding, so lround and the int conversion stay in range for damaged
    // numbers. Negative values pass through and mirror the picture.
    DC.SetViewportExtEx(int(std::lround(std::clamp(sx * kUnit, -2e9, 2e9))),
                        int(std::lround(std::clamp(sy * kUnit, -2e9, 2e9))));
    // With window origin WindowOrg and this viewport origin, the logical point WindowOrg lands at
    // (orgX, orgY) in device pixels.
    DC.SetViewportOrgEx(int(std::lround(std::clamp(orgX, -2e9, 2e9))), int(std::lround(std::clamp(orgY, -2e9, 2e9))));
}

// The mapping the picture's own records have set so far. Every change is followed by Apply, so the
// device always maps the latest origins and extents relative to the placement.
struct TPictureMapping {
    TPoint WindowOrg;
    // Extents start at 1 × 1, so ApplyPictureMapping never divides by zero before the picture sets
    // them.
    TSize WindowExt{1, 1};
    TPoint ViewportOrg;
    TSize ViewportExt{1, 1};
    // Enhanced playback keeps this MM_TEXT start; PlayWindows switches to MM_ANISOTROPIC.
    int MapMode = MM_TEXT;

    void Apply(TDeviceContext& DC, const TPlacement& P) const
    {
        // In MM_TEXT the stored extents are ignored, so one logical unit is one frame unit and
        // only the origins move the picture. A frame 500 wide drawn into 250 pixels gives sx = 1 /
        // 1 × 250 / 500 = 0.5.
        if (MapMode == MM_TEXT)
            ApplyPictureMapping(DC, P, WindowOrg, TSize{1, 1}, ViewportOrg, TSize{1, 1});
        else
            ApplyPictureMapping(DC, P, WindowOrg, WindowExt, ViewportOrg, ViewportExt);
    }
};

// Converts the caller's rectangle through the device's current mapping. It must run before
// ApplyPictureMapping replaces that mapping. Width and height are taken in double, so a wide span
// cannot overflow int.
QRectF DeviceRect(TDeviceContext& DC, const TRect& Rect)
{
    const TPoint a = DC.LPtoDP(TPoint{Rect.Left, Rect.Top});
    const TPoint b = DC.LPtoDP(TPoint{Rect.Right, Rect.Bottom});
    return QRectF(a.X, a.Y, double(b.X) - a.X, double(b.Y) - a.Y);
}

// Count pairs of 16-bit x and y, 4 bytes per point, with the whole array checked up front. Count 3
// at offset 8 needs bytes 8 to 19. When the count is not positive or the array does not fit, the
// result is empty and R is not marked failed; the caller then draws with zero points.
std::vector<TPoint> ReadPoints16(TRecordReader& R, size_t Offset, int Count)
{
    std::vector<TPoint> points;
    if (Count <= 0 || !R.Has(Offset, size_t(Count) * 4))
        return points;
    points.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i)
        points.push_back(TPoint{R.I16(Offset + 4 * size_t(i)), R.I16(Offset + 4 * size_t(i) + 2)});
    return points;
}

// The same with 32-bit coordinates, 8 bytes per point.
std::vector<TPoint> ReadPoints32(TRecordReader& R, size_t Offset, int Count)
{
    std::vector<TPoint> points;
    if (Count <= 0 || !R.Has(Offset, size_t(Count) * 8))
        return points;
    points.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i)
        points.push_back(TPoint{R.I32(Offset + 8 * size_t(i)), R.I32(Offset + 8 * size_t(i) + 4)});
    return points;
}

// --- Windows metafile records ---

enum : uint16_t {
    // Function numbers read from byte 4 of each Windows metafile record. The switch acts only on
    // these; every other number falls to its default and is skipped.
    META_EOF = 0x0000, META_SAVEDC = 0x001E, META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106, META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E, META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E, META_LINETO = 0x0213, META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_CREATEREGION = 0x06FF, META_ARC = 0x0817,
    META_PIE = 0x081A, META_CHORD = 0x0830, META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
};

// Reorders the four 16-bit values into TRect's Left, Top, Right, Bottom order, so the value at
// Offset + 6 becomes Left. A record too short reads zeros and fails R.
TRect WmfRect(TRecordReader& R, size_t Offset)
{
    // Stored bottom, right, top, left.
    return TRect{R.I16(Offset + 6), R.I16(Offset + 4), R.I16(Offset + 2), R.I16(Offset)};
}

// The bitmap fills the rest of the record from DibOffset. The code works out how many bytes of
// header and colour table come before the pixel bits, and passes the two parts to StretchDIBits.
// Nothing is drawn when the header cannot be read or claims more than the record holds.
void DrawWmfDIB(TDeviceContext& DC, TRecordReader& R, size_t DibOffset, int XDest, int YDest, int DestW,
                int DestH, int XSrc, int YSrc, int SrcW, int SrcH)
{
    // The 4-byte header size must be present before anything else is read.
    if (!R.Has(DibOffset, 4))
        return;
    const size_t available = R.Size() - DibOffset;
    // Cannot fail: available is exactly what is left of the record.
    const uint8_t* dib = R.At(DibOffset, available);
    TBitmapInfoHeader info;
    size_t infoSize = 0;
    const uint32_t headerSize = R.U32(DibOffset);
    // A 12-byte header has 3-byte colour entries and a table only up to 8 bits. For example, 8
    // bits gives 12 + 256 × 3 = 780 bytes.
    if (headerSize == 12) {
        TBitmapCoreHeader core;
        if (!ReadBitmapCoreHeader(dib, available, core))
            return;
        infoSize = 12 + (core.bcBitCount <= 8 ? (size_t(1) << core.bcBitCount) * 3 : 0);
    } else if (ReadBitmapInfoHeader(dib, available, info) && headerSize >= 40) {
        const size_t colors = info.biBitCount <= 8 ? (info.biClrUsed ? info.biClrUsed : size_t(1) << info.biBitCount) : 0;
        // For 40-byte and larger headers, colour entries are 4 bytes each. The table has biClrUsed
        // entries, or 2 to the bit count when biClrUsed is 0, capped at 256. A plain 40-byte
        // header with BI_BITFIELDS adds 12 bytes. For example, 4 bits and biClrUsed 0 give 40 + 16
        // × 4 = 104.
        infoSize = headerSize + std::min<size_t>(colors, 256) * 4 + (info.biCompression == BI_BITFIELDS && headerSize == 40 ? 12 : 0);
    }
    // Zero means the header was neither a readable 12-byte one nor a readable one of 40 bytes or
    // more.
    if (infoSize == 0 || infoSize > available)
        return;
    // The pixel bits start right after the header and table and run to the record's end.
    DC.StretchDIBits(XDest, YDest, DestW, DestH, XSrc, YSrc, SrcW, SrcH, dib + infoSize, available - infoSize, dib,
                     infoSize);
}

// Each byte becomes the character code of the same value; there is no code page conversion. The
// 16-bit spacing array is used only when DxOffset is nonzero and the whole array fits; otherwise
// the device spaces the text itself.
void WmfText(TDeviceContext& DC, TRecordReader& R, int X, int Y, uint32_t Options, const TRect* Rect,
             size_t TextOffset, int Count, size_t DxOffset)
{
    // Uses Has rather than a read, so text that does not fit is skipped without ending the
    // playback.
    if (Count <= 0 || !R.Has(TextOffset, size_t(Count)))
        return;
    QString text;
    for (int i = 0; i < Count; ++i)
        text += QChar(char16_t(R.U8(TextOffset + size_t(i))));
    std::vector<int> dx;
    if (DxOffset != 0 && R.Has(DxOffset, size_t(Count) * 2)) {
        for (int i = 0; i < Count; ++i)
            dx.push_back(R.I16(DxOffset + 2 * size_t(i)));
    }
    DC.ExtTextOut(X, Y, Options, Rect, text, dx.empty() ? nullptr : dx.data());
}

// Plays one record; false ends the playback.
bool PlayWmfRecord(TDeviceContext& DC, TRecordReader& R, uint16_t Function, TObjectTable& Objects,
                   TPictureMapping& Map, const TPlacement& Place)
{
    constexpr size_t p = 6;  // parameters follow the size and the function
    switch (Function) {
    // Returning false stops PlayWindows's loop.
    case META_EOF: return false;
    case META_SAVEDC: DC.SaveDC(); break;
    case META_RESTOREDC: DC.RestoreDC(R.I16(p)); break;
    case META_SETBKMODE: DC.SetBkMode(R.I16(p)); break;
    case META_SETMAPMODE:
        // Every mode other than MM_TEXT, the fixed-scale modes included, is handled as
        // anisotropic, so the stored window extents take effect.
        Map.MapMode = R.I16(p) == MM_TEXT ? MM_TEXT : MM_ANISOTROPIC;
        Map.Apply(DC, Place);
        break;
    case META_SETROP2: DC.SetROP2(R.I16(p)); break;
    case META_SETPOLYFILLMODE: DC.SetPolyFillMode(R.I16(p)); break;
    case META_SETTEXTALIGN: DC.SetTextAlign(R.U16(p)); break;
    case META_SETBKCOLOR: DC.SetBkColor(ColorRef(R.U32(p))); break;
    case META_SETTEXTCOLOR: DC.SetTextColor(ColorRef(R.U32(p))); break;
    case META_SETWINDOWORG:
        // Windows metafile parameters are stored last-to-first: y is at p and x at p + 2.
        Map.WindowOrg = TPoint{R.I16(p + 2), R.I16(p)};
        Map.Apply(DC, Place);
        break;
    case META_SETWINDOWEXT:
        // A zero extent is ignored, because ApplyPictureMapping divides by it.
        if (R.I16(p) != 0 && R.I16(p + 2) != 0) {
            Map.WindowExt = TSize{R.I16(p + 2), R.I16(p)};
            Map.Apply(DC, Place);
        }
        break;
    // The placement owns the viewport: a picture's own viewport records
    // would move it off its rectangle.
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT: break;
    // Again y first: the record holds y at p and x at p + 2.
    case META_MOVETO: DC.MoveTo(R.I16(p + 2), R.I16(p)); break;
    case META_LINETO: DC.LineTo(R.I16(p + 2), R.I16(p)); break;
    case META_RECTANGLE: {
        const TRect r = WmfRect(R, p);
        DC.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case META_ELLIPSE: {
        const TRect r = WmfRect(R, p);
        DC.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case META_ROUNDRECT: {
        // The corner height is at p and the width at p + 2; the rectangle follows at p + 4.
        const TRect r = WmfRect(R, p + 4);
        DC.RoundRect(r.Left, r.Top, r.Right, r.Bottom, R.I16(p + 2), R.I16(p));
        break;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        // The end point comes first (y at p, x at p + 2), then the start point, then the rectangle
        // at p + 8. The calls below take them in start-then-end order.
        const TRect r = WmfRect(R, p + 8);
        const int xEnd = R.I16(p + 2), yEnd = R.I16(p), xStart = R.I16(p + 6), yStart = R.I16(p + 4);
        if (Function == META_ARC)
            DC.Arc(r.Left, r.Top, r.Right, r.Bottom, xStart, yStart, xEnd, yEnd);
        else if (Function == META_PIE)
            DC.Pie(r.Left, r.Top, r.Right, r.Bottom, xStart, yStart, xEnd, yEnd);
        else
            DC.Chord(r.Left, r.Top, r.Right, r.Bottom, xStart, yStart, xEnd, yEnd);
        break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        // The point count is at p and the points follow it. Points that do not fit give an empty
        // vector, so nothing is drawn.
        const std::vector<TPoint> points = ReadPoints16(R, p + 2, R.I16(p));
        if (Function == META_POLYGON)
            DC.Polygon(points.data(), int(points.size()));
        else
            DC.Polyline(points.data(), int(points.size()));
        break;
    }
    case META_POLYPOLYGON: {
        const int polygons = R.I16(p);
        // A polygon count is followed by one 16-bit point count per polygon, then all the points
        // back to back. Two polygons of 3 and 4 points have counts at 8 and 10, and points at 12
        // to 23 and at 24 to 39.
        size_t at = p + 2 + 2 * size_t(std::max(0, polygons));
        // Stops after a failed count read. A negative count advances nothing.
        for (int i = 0; i < polygons && R.Ok(); ++i) {
            const int count = R.I16(p + 2 + 2 * size_t(i));
            const std::vector<TPoint> points = ReadPoints16(R, at, count);
            DC.Polygon(points.data(), int(points.size()));
            at += 4 * size_t(std::max(0, count));
        }
        break;
    }
    case META_TEXTOUT: {
        const int count = R.I16(p);
        // The text is padded to an even length, and y and x follow it. For count 5, the text is at
        // 8 to 12 and after is 6 + 2 + 6 = 14, so y is at 14 and x at 16.
        const size_t after = p + 2 + size_t((std::max(0, count) + 1) / 2 * 2);
        WmfText(DC, R, R.I16(after + 2), R.I16(after), 0, nullptr, p + 2, count, 0);
        break;
    }
    case META_EXTTEXTOUT: {
        // Then come the options, a rectangle only when they hold ETO_OPAQUE or ETO_CLIPPED, the
        // text padded to even length, and the spacing.
        const int y = R.I16(p), x = R.I16(p + 2), count = R.I16(p + 4);
        const uint16_t options = R.U16(p + 6);
        size_t at = p + 8;
        TRect rect;
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (hasRect) {
            // This rectangle is read as Left, Top, Right, Bottom, not reversed as in WmfRect.
            rect = TRect{R.I16(at), R.I16(at + 2), R.I16(at + 4), R.I16(at + 6)};
            at += 8;
        }
        // When the record ends after the text, WmfText finds no room for spacing and uses none.
        const size_t dxAt = at + size_t((std::max(0, count) + 1) / 2 * 2);
        WmfText(DC, R, x, y, options, hasRect ? &rect : nullptr, at, count, dxAt);
        break;
    }
    case META_STRETCHDIB:
        // The parameters run last-to-first: destination x at p + 20 down to source height at p +
        // 6, with the bitmap from p + 22. Fields before p + 6 are not read.
        DrawWmfDIB(DC, R, p + 22, R.I16(p + 20), R.I16(p + 18), R.I16(p + 16), R.I16(p + 14), R.I16(p + 12),
                   R.I16(p + 10), R.I16(p + 8), R.I16(p + 6));
        break;
    case META_DIBSTRETCHBLT:
        // The same order, shifted: the bitmap starts at p + 20 and fields before p + 4 are not
        // read.
        DrawWmfDIB(DC, R, p + 20, R.I16(p + 18), R.I16(p + 16), R.I16(p + 14), R.I16(p + 12), R.I16(p + 10),
                   R.I16(p + 8), R.I16(p + 6), R.I16(p + 4));
        break;
    case META_DIBBITBLT: {
        const int w = R.I16(p + 10), h = R.I16(p + 8);
        // There is no source size, so the source is w × h as well and the bitmap copies unscaled.
        DrawWmfDIB(DC, R, p + 16, R.I16(p + 14), R.I16(p + 12), w, h, R.I16(p + 6), R.I16(p + 4), w, h);
        break;
    }
    case META_CREATEPENINDIRECT:
        // Only the low byte of the style word is used. The width is the 16-bit value at p + 2, the
        // value at p + 4 is not read, and the colour is at p + 6.
        Objects.AddToFreeSlot(CreatePen(R.U16(p) & 0xFF, R.I16(p + 2), ColorRef(R.U32(p + 6))));
        break;
    case META_CREATEBRUSHINDIRECT:
        // Style, colour and hatch, in that order.
        Objects.AddToFreeSlot(CreateBrushIndirect(TLogBrush{R.U16(p), ColorRef(R.U32(p + 2)), R.I16(p + 6)}));
        break;
    case META_CREATEFONTINDIRECT: {
        TLogFont lf;
        lf.lfHeight = R.I16(p);
        lf.lfWidth = R.I16(p + 2);
        lf.lfEscapement = R.I16(p + 4);
        lf.lfOrientation = R.I16(p + 6);
        lf.lfWeight = R.I16(p + 8);
        lf.lfItalic = R.U8(p + 10);
        lf.lfUnderline = R.U8(p + 11);
        lf.lfStrikeOut = R.U8(p + 12);
        lf.lfCharSet = R.U8(p + 13);
        lf.lfPitchAndFamily = R.U8(p + 17);
        // The face name is single-byte here, unlike the wide name of the enhanced record.
        lf.lfFaceName = FaceName(R, p + 18, false);
        Objects.AddToFreeSlot(CreateFontIndirect(lf));
        return true;
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_DIBCREATEPATTERNBRUSH:
    // Objects the player cannot use still take a slot, so later numbers match the picture's. A
    // palette created first takes 0, and the next pen gets 1, as the picture's select records
    // expect.
    case META_CREATEREGION: Objects.AddToFreeSlot(HGDIOBJ()); break;
    case META_SELECTOBJECT: DC.SelectObject(Objects.Get(R.U16(p))); break;
    // The freed slot is the next one AddToFreeSlot fills, if it is the lowest.
    case META_DELETEOBJECT: Objects.Remove(R.U16(p)); break;
    case META_INTERSECTCLIPRECT: DC.IntersectClipRect(WmfRect(R, p)); break;
    case META_EXCLUDECLIPRECT: DC.ExcludeClipRect(WmfRect(R, p)); break;
    // Unknown functions draw nothing; PlayWindows still moves on by the record's size.
    default: break;
    }
    // Any read past the record's end during this record ends the playback.
    return R.Ok();
}

// --- Enhanced metafile records ---

enum : uint32_t {
    // Record types read from byte 0 of each enhanced record; the record's size in bytes is at byte
    // 4.
    EMR_HEADER = 1, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14,
    EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
    EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47,
    EMR_LINETO = 54, EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87, EMR_POLYPOLYGON16 = 91,
};

// Four 32-bit values already in Left, Top, Right, Bottom order, unlike WmfRect.
TRect EmfRect(TRecordReader& R, size_t Offset)
{
    return TRect{R.I32(Offset), R.I32(Offset + 4), R.I32(Offset + 8), R.I32(Offset + 12)};
}

// The record holds offset and size pairs for the bitmap header and for its bits, with offsets
// counted from the record's start. R.At checks that each block lies within the record. InfoAt of p
// + 40 reads the offset at 48 and the size at 52.
void EmfDIB(TDeviceContext& DC, TRecordReader& R, int XDest, int YDest, int DestW, int DestH, int XSrc, int YSrc,
            int SrcW, int SrcH, size_t InfoAt, size_t BitsAt)
{
    const uint32_t infoOffset = R.U32(InfoAt), infoSize = R.U32(InfoAt + 4);
    const uint32_t bitsOffset = R.U32(BitsAt), bitsSize = R.U32(BitsAt + 4);
    const uint8_t* info = R.At(infoOffset, infoSize);
    const uint8_t* bits = R.At(bitsOffset, bitsSize);
    // Nothing is drawn when either block falls outside the record or the header size is 0.
    if (info && bits && infoSize > 0)
        DC.StretchDIBits(XDest, YDest, DestW, DestH, XSrc, YSrc, SrcW, SrcH, bits, bitsSize, info, infoSize);
}

void EmfText(TDeviceContext& DC, TRecordReader& R, bool Wide)
{
    constexpr size_t text = 36;  // the text block after bounds and scales
    // Relative to text: x and y, count at + 8, string offset at + 12, options at + 16, rectangle
    // at + 20, spacing offset at + 36. Both offsets count from the record's start.
    const int x = R.I32(text), y = R.I32(text + 4);
    const int count = R.I32(text + 8);
    const uint32_t offString = R.U32(text + 12), options = R.U32(text + 16);
    const TRect rect = EmfRect(R, text + 20);
    const uint32_t offDx = R.U32(text + 36);
    // The whole string must fit: 2 bytes per character when Wide is set, otherwise 1.
    if (count <= 0 || !R.Has(offString, size_t(count) * (Wide ? 2 : 1)))
        return;
    QString s;
    s.reserve(count);
    // Wide text is taken as UTF-16 code units; narrow bytes become characters of the same value.
    for (int i = 0; i < count; ++i)
        s += QChar(Wide ? R.U16(offString + 2 * size_t(i)) : char16_t(R.U8(offString + size_t(i))));
    std::vector<int> dx;
    // The 32-bit spacing array is used only when its offset is nonzero and all count entries fit.
    if (offDx != 0 && R.Has(offDx, size_t(count) * 4))
        for (int i = 0; i < count; ++i)
            dx.push_back(R.I32(offDx + 4 * size_t(i)));
    const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    // Only ETO_OPAQUE and ETO_CLIPPED reach the device; every other option bit is dropped.
    DC.ExtTextOut(x, y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, s,
                  dx.empty() ? nullptr : dx.data());
}

// With the top bit set, the rest is a stock object number: 0x80000000 | 5 asks GetStockObject for
// 5. Other indices look up the picture's table.
HGDIOBJ EmfObject(const TObjectTable& Objects, uint32_t Index)
{
    // Stock objects have the top bit set.
    if (Index & 0x80000000u)
        return GetStockObject(int(Index & 0x7FFFFFFF));
    return Objects.Get(Index);
}

bool PlayEmfRecord(TDeviceContext& DC, TRecordReader& R, uint32_t Type, TObjectTable& Objects,
                   TPictureMapping& Map, const TPlacement& Place)
{
    // Parameters follow the 4-byte type and the 4-byte size.
    constexpr size_t p = 8;
    switch (Type) {
    case EMR_EOF: return false;
    case EMR_SETWINDOWEXTEX:
        // A zero extent is ignored, because ApplyPictureMapping divides by it.
        if (R.I32(p) != 0 && R.I32(p + 4) != 0) {
            Map.WindowExt = TSize{R.I32(p), R.I32(p + 4)};
            Map.Apply(DC, Place);
        }
        break;
    case EMR_SETWINDOWORGEX:
        Map.WindowOrg = TPoint{R.I32(p), R.I32(p + 4)};
        Map.Apply(DC, Place);
        break;
    // Unlike Windows metafiles, enhanced viewport records are kept and folded into the mapping
    // relative to the placement.
    case EMR_SETVIEWPORTEXTEX:
        if (R.I32(p) != 0 && R.I32(p + 4) != 0) {
            Map.ViewportExt = TSize{R.I32(p), R.I32(p + 4)};
            Map.Apply(DC, Place);
        }
        break;
    case EMR_SETVIEWPORTORGEX:
        Map.ViewportOrg = TPoint{R.I32(p), R.I32(p + 4)};
        Map.Apply(DC, Place);
        break;
    case EMR_SETMAPMODE:
        // As in Windows metafiles, every mode but MM_TEXT is handled as anisotropic.
        Map.MapMode = R.I32(p) == MM_TEXT ? MM_TEXT : MM_ANISOTROPIC;
        Map.Apply(DC, Place);
        break;
    case EMR_SETBKMODE: DC.SetBkMode(R.I32(p)); break;
    case EMR_SETPOLYFILLMODE: DC.SetPolyFillMode(R.I32(p)); break;
    case EMR_SETROP2: DC.SetROP2(R.I32(p)); break;
    case EMR_SETTEXTALIGN: DC.SetTextAlign(R.U32(p)); break;
    case EMR_SETTEXTCOLOR: DC.SetTextColor(ColorRef(R.U32(p))); break;
    case EMR_SETBKCOLOR: DC.SetBkColor(ColorRef(R.U32(p))); break;
    case EMR_MOVETOEX: DC.MoveTo(R.I32(p), R.I32(p + 4)); break;
    case EMR_LINETO: DC.LineTo(R.I32(p), R.I32(p + 4)); break;
    case EMR_EXCLUDECLIPRECT: DC.ExcludeClipRect(EmfRect(R, p)); break;
    case EMR_INTERSECTCLIPRECT: DC.IntersectClipRect(EmfRect(R, p)); break;
    case EMR_SAVEDC: DC.SaveDC(); break;
    case EMR_RESTOREDC: DC.RestoreDC(R.I32(p)); break;
    // Goes through EmfObject, so stock objects can be selected as well as the picture's own.
    case EMR_SELECTOBJECT: DC.SelectObject(EmfObject(Objects, R.U32(p))); break;
    case EMR_DELETEOBJECT: Objects.Remove(R.U32(p)); break;
    case EMR_CREATEPEN:
        // The object index is at p and the style at p + 4 (low byte only). The width is at p + 8,
        // p + 12 is not read, and the colour is at p + 16.
        Objects.Put(R.U32(p), CreatePen(R.U32(p + 4) & 0xFF, R.I32(p + 8), ColorRef(R.U32(p + 16))));
        break;
    case EMR_CREATEBRUSHINDIRECT:
        // Index, then style, colour and hatch.
        Objects.Put(R.U32(p), CreateBrushIndirect(TLogBrush{R.U32(p + 4), ColorRef(R.U32(p + 8)), R.I32(p + 12)}));
        break;
    case EMR_EXTCREATEFONTINDIRECTW: {
        // The font description starts after the 4-byte object index; its wide face name starts 28
        // bytes into it.
        const size_t f = p + 4;
        TLogFont lf;
        lf.lfHeight = R.I32(f);
        lf.lfWidth = R.I32(f + 4);
        lf.lfEscapement = R.I32(f + 8);
        lf.lfOrientation = R.I32(f + 12);
        lf.lfWeight = R.I32(f + 16);
        lf.lfItalic = R.U8(f + 20);
        lf.lfUnderline = R.U8(f + 21);
        lf.lfStrikeOut = R.U8(f + 22);
        lf.lfCharSet = R.U8(f + 23);
        lf.lfPitchAndFamily = R.U8(f + 27);
        lf.lfFaceName = FaceName(R, f + 28, true);
        Objects.Put(R.U32(p), CreateFontIndirect(lf));
        break;
    }
    case EMR_RECTANGLE:
    case EMR_ELLIPSE: {
        const TRect r = EmfRect(R, p);
        if (Type == EMR_RECTANGLE)
            DC.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        else
            DC.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case EMR_ROUNDRECT: {
        const TRect r = EmfRect(R, p);
        DC.RoundRect(r.Left, r.Top, r.Right, r.Bottom, R.I32(p + 16), R.I32(p + 20));
        break;
    }
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: {
        const TRect r = EmfRect(R, p);
        const int x3 = R.I32(p + 16), y3 = R.I32(p + 20), x4 = R.I32(p + 24), y4 = R.I32(p + 28);
        if (Type == EMR_ARC)
            DC.Arc(r.Left, r.Top, r.Right, r.Bottom, x3, y3, x4, y4);
        else if (Type == EMR_CHORD)
            DC.Chord(r.Left, r.Top, r.Right, r.Bottom, x3, y3, x4, y4);
        else
            DC.Pie(r.Left, r.Top, r.Right, r.Bottom, x3, y3, x4, y4);
        break;
    }
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYGON16:
    case EMR_POLYLINE16: {
        // A 16-byte bounds rectangle comes first, then the count at p + 16 and the points at p +
        // 20. The 16-bit variants use 4 bytes per point.
        const int count = R.I32(p + 16);
        const bool small = Type == EMR_POLYGON16 || Type == EMR_POLYLINE16;
        const std::vector<TPoint> points = small ? ReadPoints16(R, p + 20, count) : ReadPoints32(R, p + 20, count);
        if (Type == EMR_POLYGON || Type == EMR_POLYGON16)
            DC.Polygon(points.data(), int(points.size()));
        else
            DC.Polyline(points.data(), int(points.size()));
        break;
    }
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: {
        // After the bounds, the polygon count is at p + 16 and the total point count at p + 20,
        // which is not read. Then come 32-bit counts per polygon from p + 24, then the points. Two
        // polygons of 3 and 4 16-bit points: counts at 32 and 36, points at 40 to 51 and 52 to 67.
        const int polygons = R.I32(p + 16);
        // The count array is checked whole; leaving here does not mark R failed.
        if (polygons <= 0 || !R.Has(p + 24, size_t(polygons) * 4))
            break;
        const size_t pointSize = Type == EMR_POLYPOLYGON16 ? 4 : 8;
        size_t at = p + 24 + 4 * size_t(polygons);
        for (int i = 0; i < polygons && R.Ok(); ++i) {
            const int count = R.I32(p + 24 + 4 * size_t(i));
            const std::vector<TPoint> points =
                pointSize == 4 ? ReadPoints16(R, at, count) : ReadPoints32(R, at, count);
            DC.Polygon(points.data(), int(points.size()));
            at += pointSize * size_t(std::max(0, count));
        }
        break;
    }
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA: EmfText(DC, R, Type == EMR_EXTTEXTOUTW); break;
    case EMR_STRETCHDIBITS:
        // Destination x and y are at p + 16 and p + 20, and source x, y, width and height at p +
        // 24 to p + 36. The header pair is at p + 40, the bits pair at p + 48, and the destination
        // size at p + 64 and p + 68.
        EmfDIB(DC, R, R.I32(p + 16), R.I32(p + 20), R.I32(p + 64), R.I32(p + 68), R.I32(p + 24), R.I32(p + 28),
               R.I32(p + 32), R.I32(p + 36), p + 40, p + 48);
        break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        const int w = R.I32(p + 24), h = R.I32(p + 28);
        const bool stretch = Type == EMR_STRETCHBLT;
        // Only STRETCHBLT carries a source size; BITBLT copies the destination's w × h unscaled.
        const int srcW = stretch ? R.I32(p + 92) : w, srcH = stretch ? R.I32(p + 96) : h;
        EmfDIB(DC, R, R.I32(p + 16), R.I32(p + 20), w, h, R.I32(p + 36), R.I32(p + 40), srcW, srcH, p + 76,
               p + 84);
        break;
    }
    default: break;
    }
    return R.Ok();
}

}  // namespace

// --- TMetafile ---

void TMetafile::LoadFromStream(TStream& Stream)
{
    // Cleared first, so a throw below leaves the metafile empty. FData is set only at the very
    // end.
    FData.clear();
    FWidth = FHeight = 0;
    FFrame = TRect();
    const QByteArray bytes = Stream.ReadAll();
    TRecordReader r(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    // The enhanced form is tried first: at least 88 bytes, a first record of type EMR_HEADER and
    // the expected value at byte 40. Otherwise the placeable key is tried.
    if (r.Has(0, 88) && r.U32(0) == EMR_HEADER && r.U32(40) == kEnhancedSignature) {
        // The frame is in hundredths of a millimetre; the bounds in pixels of
        // the device the picture was made on.
        const TRect frame = EmfRect(r, 24);
        const TRect bounds = EmfRect(r, 8);
        // The reference device's size, in pixels at 72 and 76 and in millimetres at 80 and 84.
        const int64_t devW = r.I32(72), devH = r.I32(76), mmW = r.I32(80), mmH = r.I32(84);
        // Coordinates beyond this are no real picture; they also keep the
        // arithmetic below far from overflowing.
        constexpr int64_t kFar = 1 << 24;
        // kFar is 16777216. Any one of the eight coordinates beyond it rejects the picture.
        for (const int32_t v : {frame.Left, frame.Top, frame.Right, frame.Bottom, bounds.Left, bounds.Top,
                                bounds.Right, bounds.Bottom})
            if (std::abs(int64_t(v)) > kFar)
                throw EInvalidGraphic(QStringLiteral("Metafile has an impossible size"));
        FEnhanced = true;
        // Hundredths of a millimetre to device pixels. A frame right of 21000 on a device of 1920
        // pixels over 480 millimetres gives 21000 × 1920 / 48000 = 840.
        const auto scale = [](int64_t value, int64_t pixels, int64_t millimetres) {
            return int(std::llround(double(value) * pixels / (millimetres * 100.0)));
        };
        // Used only when all four reference sizes are positive and the pixel counts stay within
        // kFar. Otherwise FFrame stays empty and the bounds are used instead.
        if (mmW > 0 && mmH > 0 && devW > 0 && devH > 0 && devW <= kFar && devH <= kFar)
            FFrame = TRect{scale(frame.Left, devW, mmW), scale(frame.Top, devH, mmH), scale(frame.Right, devW, mmW),
                           scale(frame.Bottom, devH, mmH)};
        // The bounds include their right and bottom edges, hence the + 1: bounds from 0 to 99 give
        // a width of 100.
        if (FFrame.IsEmpty())
            FFrame = TRect{bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1};
        // Frame hundredths of a millimetre at 2540 per inch: a width of 5080 gives 192 pixels at
        // 96 per inch.
        FWidth = MulDiv(frame.Right - frame.Left, kScreenPixelsPerInch, 2540);
        FHeight = MulDiv(frame.Bottom - frame.Top, kScreenPixelsPerInch, 2540);
    } else if (r.Has(0, kPlaceableHeaderSize + 18) && r.U32(0) == kPlaceableKey) {
        FEnhanced = false;
        // The placeable bounding box is four 16-bit values at 6 to 13, as Left, Top, Right,
        // Bottom.
        FFrame = TRect{r.I16(6), r.I16(8), r.I16(10), r.I16(12)};
        // Units per inch, with 0 treated as 1440. A box 2880 units wide then gives 192 pixels.
        const int inch = r.U16(14) ? r.U16(14) : 1440;
        // abs keeps the natural size positive for a flipped box.
        FWidth = MulDiv(std::abs(FFrame.Width()), kScreenPixelsPerInch, inch);
        FHeight = MulDiv(std::abs(FFrame.Height()), kScreenPixelsPerInch, inch);
    } else {
        throw EInvalidGraphic(QStringLiteral("Metafile is not valid"));
    }
    // A zero frame would also make PlayWindows's window extent zero. Width and height are reset so
    // the sizes read 0 after the throw.
    if (FFrame.Width() == 0 || FFrame.Height() == 0 || FWidth <= 0 || FHeight <= 0) {
        FWidth = FHeight = 0;
        throw EInvalidGraphic(QStringLiteral("Metafile has no size"));
    }
    // Empty() tests FData, so the graphic counts as loaded only once every check has passed.
    FData = bytes;
    Changed();
}

void TMetafile::SaveToStream(TStream& Stream) const
{
    // Written back exactly as loaded, never re-encoded.
    if (!FData.isEmpty())
        Stream.WriteBuffer(FData.constData(), FData.size());
}

// Copies the bytes and every derived value, so the copy draws without parsing again.
std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto copy = std::make_unique<TMetafile>();
    copy->FData = FData;
    copy->FEnhanced = FEnhanced;
    copy->FWidth = FWidth;
    copy->FHeight = FHeight;
    copy->FFrame = FFrame;
    return copy;
}

void TMetafile::Draw(TDeviceContext& DC, const TRect& Rect) const
{
    // Nothing is drawn for an empty picture or a target of zero width or height.
    if (FData.isEmpty() || Rect.Width() == 0 || Rect.Height() == 0)
        return;
    // Playback changes the device's mapping and state; the state saved here is restored after it.
    const int saved = DC.SaveDC();
    if (FEnhanced)
        PlayEnhanced(DC, Rect);
    else
        PlayWindows(DC, Rect);
    DC.RestoreDC(saved);
}

void TMetafile::PlayWindows(TDeviceContext& DC, const TRect& Rect) const
{
    const auto* data = reinterpret_cast<const uint8_t*>(FData.constData());
    const size_t size = size_t(FData.size());
    // Built before map.Apply, because DeviceRect must convert Rect through the caller's own
    // mapping.
    const TPlacement place{FFrame, DeviceRect(DC, Rect)};
    TPictureMapping map;
    // Window and viewport both start equal to the frame. The picture's ratio is then 1 and orgX
    // equals Dest's left, so the frame's top-left lands on Rect's top-left, scaled by destination
    // over frame.
    map.MapMode = MM_ANISOTROPIC;
    map.WindowOrg = TPoint{FFrame.Left, FFrame.Top};
    map.WindowExt = TSize{FFrame.Width(), FFrame.Height()};
    map.ViewportOrg = map.WindowOrg;
    map.ViewportExt = map.WindowExt;
    map.Apply(DC, place);
    TObjectTable objects;
    // The 16-bit value at byte 2 of the header counts 2-byte words: a value of 9 puts the first
    // record at 22 + 18 = 40.
    TRecordReader header(data + kPlaceableHeaderSize, size - kPlaceableHeaderSize);
    size_t at = kPlaceableHeaderSize + size_t(header.U16(2)) * 2;
    // Each record holds its size in words at byte 0 and its function at byte 4.
    while (at + 6 <= size) {
        TRecordReader head(data + at, size - at);
        // Widened before doubling, so the size cannot wrap. A size below 6 bytes or beyond the
        // data stops the loop instead of reading past it.
        const uint64_t recordSize = uint64_t(head.U32(0)) * 2;
        if (recordSize < 6 || recordSize > size - at)
            break;
        // This reader is bounded to exactly this record, so reads past its end fail instead of
        // reaching the next record.
        TRecordReader record(data + at, size_t(recordSize));
        if (!PlayWmfRecord(DC, record, record.U16(4), objects, map, place))
            break;
        at += size_t(recordSize);
    }
}

void TMetafile::PlayEnhanced(TDeviceContext& DC, const TRect& Rect) const
{
    const auto* data = reinterpret_cast<const uint8_t*>(FData.constData());
    const size_t size = size_t(FData.size());
    const TPlacement place{FFrame, DeviceRect(DC, Rect)};
    TPictureMapping map;
    // The MM_TEXT start with 1 × 1 extents puts the frame straight onto Rect until the picture's
    // own records change it.
    map.Apply(DC, place);
    TObjectTable objects;
    size_t at = 0;
    while (at + 8 <= size) {
        TRecordReader head(data + at, size - at);
        const uint32_t type = head.U32(0);
        // The size is in bytes here. A record shorter than 8 bytes or running past the data stops
        // the loop.
        const uint32_t recordSize = head.U32(4);
        if (recordSize < 8 || recordSize > size - at)
            break;
        TRecordReader record(data + at, recordSize);
        // The header record is skipped; LoadFromStream already took its bounds and sizes.
        if (type != EMR_HEADER && !PlayEmfRecord(DC, record, type, objects, map, place))
            break;
        at += recordSize;
    }
}

}  // namespace ivo
