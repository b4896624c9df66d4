#pragma once

// The drawing device: a device context with the classic semantics that page
// files and labels rely on (logical fonts, pens and brushes selected into it,
// text alignment flags, a current position, background mode, raster
// operations, window/viewport mapping), drawn with a QPainter.
//
// Coordinates given to a device context are logical units; the mapping mode
// turns them into device pixels. Numeric codes (alignment flags, text output
// options, pen and brush styles, capability indexes) keep their documented
// values because page files store them.
//
// Raster operations (SetROP2) are exact on raster devices (image, screen,
// preview widgets): every binary operation maps onto a QPainter raster
// composition mode. Vector devices (PDF, the print job) cannot combine with
// what is already on the page, so there R2_NOT, R2_XORPEN and the mask and
// merge forms draw as R2_COPYPEN; R2_BLACK and R2_WHITE draw in black and
// white, R2_NOP draws nothing. Text and FillRect ignore the raster operation.

#include "host/graphics.h"
#include "host/types.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QPainterPath;
class QPdfWriter;
class QSvgGenerator;
class QIODevice;
class QFont;

#pragma GCC visibility push(default)
namespace ivo {

class TDeviceContext;
class TFontMetricsCache;
// The device handle the drawing routines take.
using HDC = TDeviceContext*;

// --- Codes ---

enum : uint32_t {
    TA_NOUPDATECP = 0, TA_UPDATECP = 1,
    TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
    TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
};
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { MM_TEXT = 1, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };

// GetDeviceCaps indexes.
enum : int {
    TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
    NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
    PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113,
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int { RC_STRETCHDIB = 0x2000 };

// What a device is: resolution, printable area and the sheet around it, all
// in device pixels.
struct TDeviceCaps {
    int PixelsPerInchX = 96;
    int PixelsPerInchY = 96;
    int Technology = DT_RASDISPLAY;
    TSize Printable;        // HORZRES, VERTRES
    TSize Physical;         // PHYSICALWIDTH, PHYSICALHEIGHT (the printable size when 0)
    TPoint PhysicalOffset;  // PHYSICALOFFSETX, PHYSICALOFFSETY
};

struct TTextMetric {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
};

// --- Device objects ---

enum TDeviceObjectKind : uint8_t { dokFont, dokPen, dokBrush };

// A font, pen or brush as selected into a device context. Handles are shared:
// selecting one keeps it alive, so deleting an object that is still selected
// (which the classic interface forbids) is harmless here.
struct TDeviceObject {
    TDeviceObjectKind Kind = dokPen;
    TLogFont LogFont;
    TLogPen LogPen;
    TLogBrush LogBrush;
    // For BS_PATTERN: the pattern, tiled from the device origin. A
    // monochrome pattern (QImage::Format_Mono) draws its 0 bits in the text
    // colour and its 1 bits in the background colour.
    QImage Pattern;
    // The font's measurements, found on first use and shared by every device.
    // Each thread measures on its own, so an object is used on one thread
    // only, except those SharedByThreads (the stock fonts), which keep no
    // measurements.
    mutable const TFontMetricsCache* MetricsCache = nullptr;
    bool SharedByThreads = false;
};
using HGDIOBJ = std::shared_ptr<const TDeviceObject>;

HGDIOBJ CreateFontIndirect(const TLogFont& LogFont);
HGDIOBJ CreatePenIndirect(const TLogPen& LogPen);
HGDIOBJ CreatePen(uint32_t Style, int Width, TColor Color);
HGDIOBJ CreateBrushIndirect(const TLogBrush& LogBrush);
HGDIOBJ CreateSolidBrush(TColor Color);
HGDIOBJ CreatePatternBrush(const QImage& Pattern);
// An 8 × 8 one-bit pattern brush, one byte per row from the top, the most
// significant bit leftmost: set bits show the background colour, clear bits
// the text colour.
HGDIOBJ CreateMonoPatternBrush(const uint8_t (&Rows)[8]);

enum : int {
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
    WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
    DEFAULT_GUI_FONT = 17,
};
// A stock object; an unknown index gives an empty handle.
HGDIOBJ GetStockObject(int Index);

// The object description query: true and the record when Object is of that kind.
bool GetObject(const HGDIOBJ& Object, TLogFont& LogFont);
bool GetObject(const HGDIOBJ& Object, TLogPen& LogPen);
bool GetObject(const HGDIOBJ& Object, TLogBrush& LogBrush);

// --- Device-independent bitmaps ---

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : uint32_t { DIB_RGB_COLORS = 0 };

// The bitmap file header, 14 bytes as stored.
struct TBitmapFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};
constexpr int kBitmapFileHeaderSize = 14;

struct TBitmapCoreHeader {  // 12 bytes
    uint32_t bcSize = 12;
    uint16_t bcWidth = 0;
    uint16_t bcHeight = 0;
    uint16_t bcPlanes = 1;
    uint16_t bcBitCount = 0;
};

struct TBitmapInfoHeader {  // 40 bytes
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // negative: rows stored top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Little-endian readers of the stored headers; false when Size is too short.
bool ReadBitmapFileHeader(const void* Data, size_t Size, TBitmapFileHeader& Header);
bool ReadBitmapCoreHeader(const void* Data, size_t Size, TBitmapCoreHeader& Header);
bool ReadBitmapInfoHeader(const void* Data, size_t Size, TBitmapInfoHeader& Header);

// More pixels than this is refused as impossible before anything is allocated.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

// Decodes a device-independent bitmap: Info is the header (core or
// information, 12 or 40 bytes) followed by its colour table or bit-field
// masks, Bits the pixel rows. 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed or with bit fields. Anything malformed, truncated or of
// impossible size (more pixels than kMaxBitmapPixels, rows beyond BitsSize)
// gives a null image; nothing is allocated for impossible sizes.
QImage DecodeDIB(const void* Info, size_t InfoSize, const void* Bits, size_t BitsSize);

// --- The device context ---

// Logical coordinates beyond this magnitude are drawn as if at it, so that
// damaged input cannot overflow the arithmetic of a drawing operation.
constexpr int32_t kMaxCoordinate = 1 << 27;
int32_t ClampCoordinate(int64_t Value);
TRect ClampRect(const TRect& Rect);

class TDeviceContext {
public:
    // Draws with Painter, which must be active; does not take ownership. The
    // painter's transform at this moment is the base the mapping mode builds
    // on, so a widget's or print job's own scaling stays in force.
    TDeviceContext(QPainter* Painter, const TDeviceCaps& Caps);
    virtual ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    QPainter* Painter() const { return FPainter; }
    const TDeviceCaps& Caps() const { return FCaps; }
    // For a print job whose next page has another paper or resolution.
    void SetCaps(const TDeviceCaps& Caps) { FCaps = Caps; }
    int GetDeviceCaps(int Index) const;

    // Selects a font, pen or brush and returns the one of that kind it
    // replaces; an empty handle changes nothing and returns an empty handle.
    HGDIOBJ SelectObject(const HGDIOBJ& Object);
    HGDIOBJ GetCurrentObject(TDeviceObjectKind Kind) const;

    TColor SetTextColor(TColor Color);  // returns the previous colour
    TColor GetTextColor() const { return FState.TextColor; }
    TColor SetBkColor(TColor Color);
    TColor GetBkColor() const { return FState.BkColor; }
    int SetBkMode(int Mode);            // TRANSPARENT or OPAQUE
    int GetBkMode() const { return FState.BkMode; }
    int SetROP2(int Rop2);              // R2_ codes
    int GetROP2() const { return FState.Rop2; }
    uint32_t SetTextAlign(uint32_t Flags);
    uint32_t GetTextAlign() const { return FState.TextAlign; }
    int SetPolyFillMode(int Mode);      // ALTERNATE or WINDING
    int GetPolyFillMode() const { return FState.PolyFillMode; }

    // Current position; MoveTo returns the previous one.
    TPoint MoveTo(int X, int Y);
    TPoint GetCurrentPosition() const { return FState.CurrentPosition; }

    // --- Text ---
    // Text at the reference point (X, Y), or at the current position when
    // the alignment has TA_UPDATECP (which then moves it along the text).
    void TextOut(int X, int Y, const QString& Text);
    // As TextOut; ETO_OPAQUE fills Rect with the background colour first,
    // ETO_CLIPPED clips the text to Rect. Dx, when given, holds one advance
    // per character of Text (logical units) in place of the font's widths.
    void ExtTextOut(int X, int Y, uint32_t Options, const TRect* Rect, const QString& Text,
                    const int* Dx = nullptr);
    // Width and height of Text in the selected font (logical units). The
    // width is what TextOut advances, to the pixel.
    TSize GetTextExtentPoint(const QString& Text) const;
    TTextMetric GetTextMetrics() const;

    // --- Lines and shapes (the pen outlines, the brush fills) ---
    // Draws from the current position to (X, Y), excluding the end point.
    void LineTo(int X, int Y);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void RoundRect(int X1, int Y1, int X2, int Y2, int CornerWidth, int CornerHeight);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    // Counter-clockwise along the ellipse bounded by (X1, Y1)-(X2, Y2), from
    // where the ray from its centre to (X3, Y3) meets it to where the ray to
    // (X4, Y4) does.
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Polygon(const TPoint* Points, int Count);
    void Polyline(const TPoint* Points, int Count);
    // Fills Rect (right and bottom excluded) with Brush, without outline.
    void FillRect(const TRect& Rect, const HGDIOBJ& Brush);

    // --- Bitmaps ---
    // Stretches the source rectangle of a device-independent bitmap (see
    // DecodeDIB) onto the destination rectangle; a bitmap that cannot be
    // decoded draws nothing. Returns the number of rows drawn.
    int StretchDIBits(int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc,
                      int SrcWidth, int SrcHeight, const void* Bits, size_t BitsSize, const void* Info,
                      size_t InfoSize);
    // Stretches Image into Dest (right and bottom excluded), dropping or
    // repeating pixels rather than blending them.
    void StretchImage(const TRect& Dest, const QImage& Image);

    // --- State ---
    // Pushes the whole drawing state; returns its level (1 for the first).
    int SaveDC();
    // Pops back to level SavedDC, or to that many levels up when negative.
    bool RestoreDC(int SavedDC);

    // --- Mapping ---
    int SetMapMode(int Mode);
    int GetMapMode() const { return FState.MapMode; }
    // Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC; origins always.
    TSize SetWindowExtEx(int X, int Y);
    TSize SetViewportExtEx(int X, int Y);
    TPoint SetViewportOrgEx(int X, int Y);
    TPoint SetWindowOrgEx(int X, int Y);
    TSize GetWindowExtEx() const { return FState.WindowExt; }
    TSize GetViewportExtEx() const { return FState.ViewportExt; }
    TPoint GetViewportOrgEx() const { return FState.ViewportOrg; }
    TPoint GetWindowOrgEx() const { return FState.WindowOrg; }
    TPoint LPtoDP(TPoint P) const;

    // --- Clipping (logical coordinates, kept in device coordinates) ---
    void IntersectClipRect(const TRect& Rect);
    void ExcludeClipRect(const TRect& Rect);
    // Removes all clipping.
    void SelectClipNone();
    // The clip region's bounds in logical coordinates, or the whole device.
    TRect GetClipBox() const;

    // For a painter that has begun again (a print job's next page or
    // document): puts the mapping, clipping and render settings back on it.
    void ApplyState();

protected:
    // For devices that make their painter after the base is built.
    TDeviceContext();
    void Attach(QPainter* Painter, const TDeviceCaps& Caps);

private:
    struct TState {
        HGDIOBJ Font, Pen, Brush;
        TColor TextColor = clBlack;
        TColor BkColor = clWhite;
        int BkMode = OPAQUE;
        int Rop2 = R2_COPYPEN;
        uint32_t TextAlign = TA_LEFT | TA_TOP;
        int PolyFillMode = ALTERNATE;
        TPoint CurrentPosition;
        int MapMode = MM_TEXT;
        TSize WindowExt{1, 1}, ViewportExt{1, 1};
        TPoint WindowOrg, ViewportOrg;
        bool Clipped = false;
        std::vector<TRect> ClipRects;       // device rectangles; their union is the region
    };

    QTransform Mapping() const;
    void ApplyMapping();
    void ApplyClip();
    bool PrepareStroke();
    bool PrepareFill();
    bool PrepareShape(bool& HasPen, bool& HasBrush);
    void DrawShapePath(const QPainterPath& Path, bool Closed);
    bool IsThinSolidPen() const;
    QRectF ShapeBox(const TRect& Bounds) const;
    void DrawOpenLine(const TPoint* Points, int Count);
    static void AppendLinePixels(QPoint From, QPoint To, QList<QPoint>& Pixels);
    QRectF VisibleDeviceArea() const;
    static bool ClipSegment(const QRectF& Area, QPointF& A, QPointF& B);
    void DrawTextRun(int X, int Y, const QString& Text, const int* Dx, bool Opaque);
    bool DrawTextToPdf(int X, int Y, int Left, int Baseline, int Width, const QString& Text, const int* Dx,
                       bool Opaque);
    void ArcPath(QPainterPath& Path, int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4,
                 int Y4);
    const TFontMetricsCache& FontCache() const;

    QPainter* FPainter = nullptr;
    TDeviceCaps FCaps;
    QTransform FBaseTransform;
    TState FState;
    std::vector<TState> FSaved;
    mutable const TFontMetricsCache* FFontCache = nullptr;
    // False for painters that keep text only when given its characters.
    bool FGlyphRunsKeepText = true;
    // ETO_CLIPPED's rectangle while its text is drawn straight to a PDF.
    const TRect* FTextClip = nullptr;
};

// --- Devices ---

// A device drawing into a QImage (32-bit RGB) at any resolution; a raster
// display unless said otherwise. The image starts filled with white.
class TImageDevice : public TDeviceContext {
public:
    TImageDevice(int Width, int Height, int PixelsPerInchX = 96, int PixelsPerInchY = 96,
                 int Technology = DT_RASDISPLAY);
    ~TImageDevice() override;

    // The picture so far.
    const QImage& Image() const { return FImage; }
    // The picture encoded in Format ("PNG", "JPG", "BMP"), with the
    // device's resolution. Raises EWriteError when it cannot be encoded.
    QByteArray Encode(const char* Format = "PNG") const;

private:
    QImage FImage;
    std::unique_ptr<QPainter> FOwnPainter;
};

enum TPdfOrientation : uint8_t { pdfPortrait, pdfLandscape };

// Which PDF back end writes: the library's own writer (the default: fast,
// fonts embedded as subsets) or Qt's QPdfWriter (kept for comparison).
// pdfEngineDefault is TPdfDevice::DefaultEngine().
enum TPdfEngine : uint8_t { pdfEngineDefault, pdfEngineOwn, pdfEngineQt };

class TPdfPaintDevice;

// A device writing a PDF file: every page has its own paper size (tenths of
// a millimetre) and orientation; the whole sheet is printable.
class TPdfDevice : public TDeviceContext {
public:
    // Creates FileName and opens the first page. Raises EFCreateError naming
    // the file when it cannot be written.
    // Title, when given, is the document's title for viewers and indexes.
    TPdfDevice(const QString& FileName, int PixelsPerInch, int PaperWidth, int PaperHeight,
               TPdfOrientation Orientation, const QString& Title = QString(),
               TPdfEngine Engine = pdfEngineDefault);
    // Writes to Device, which must be open for writing; does not take ownership.
    TPdfDevice(QIODevice* Device, int PixelsPerInch, int PaperWidth, int PaperHeight,
               TPdfOrientation Orientation, const QString& Title = QString(),
               TPdfEngine Engine = pdfEngineDefault);
    ~TPdfDevice() override;

    // Ends the current page and starts the next on the paper given; the
    // drawing state is kept.
    void NewPage(int PaperWidth, int PaperHeight, TPdfOrientation Orientation);
    // Finishes the file; the device draws nothing afterwards. Raises
    // EWriteError when the file could not be written whole.
    void EndDoc();

    // The back end of devices made with pdfEngineDefault: the one set here,
    // else the environment's IVO_PDF_ENGINE ("qt" or "own"), else our own.
    static TPdfEngine DefaultEngine();
    static void SetDefaultEngine(TPdfEngine Engine);
    TPdfEngine Engine() const { return FEngine; }

private:
    void Begin(int PaperWidth, int PaperHeight, TPdfOrientation Orientation, QIODevice* Device,
               const QString& Target, const QString& Title);
    TDeviceCaps PageCaps() const;

    std::unique_ptr<QPdfWriter> FWriter;
    std::unique_ptr<QIODevice> FOwnFile;
    std::unique_ptr<TPdfPaintDevice> FOwnWriter;
    std::unique_ptr<QPainter> FOwnPainter;
    int FPixelsPerInch;
    TPdfEngine FEngine;
};

// A device writing one SVG picture of Width × Height pixels at
// PixelsPerInch; the picture states its size in millimetres from both. Text
// stays text. The whole picture is printable; the device reports itself as
// a printer, since a picture, like paper, has no minimum pixel to show.
class TSvgDevice : public TDeviceContext {
public:
    // Writes to Device, which must be open for writing; does not take
    // ownership. Title, when given, becomes the picture's title.
    TSvgDevice(QIODevice* Device, int Width, int Height, int PixelsPerInch, const QString& Title = QString());
    ~TSvgDevice() override;

    // Finishes the picture; the device draws nothing afterwards.
    void EndDoc();

private:
    std::unique_ptr<QSvgGenerator> FGenerator;
    std::unique_ptr<QPainter> FOwnPainter;
};

// The Qt font a logical font draws with: Arial, Times New Roman and Courier
// New (and their kin) resolve to the metric-compatible Liberation faces; a
// negative height is the character (em) height in pixels, a positive one the
// cell height (ascent + descent).
QFont LogFontToQFont(const TLogFont& LogFont);
// The Qt font family a face name draws with (the resolution above).
QString ResolveFontFamily(const QString& FaceName);

}  // namespace ivo
#pragma GCC visibility pop
