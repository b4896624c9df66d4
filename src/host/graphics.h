#pragma once

#include "host/classes.h"
#include "host/sets.h"

#include <QString>

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

// --- Colours ---

// 32 bits: red in the lowest byte, then green, then blue. A set top bit names
// a system colour by its index in the lowest byte; it is resolved to RGB only
// when drawn (ColorToRGB).
using TColor = int32_t;

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r | (g << 8) | (b << 16)); }
constexpr uint8_t GetRValue(TColor c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(TColor c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor c) { return uint8_t((c >> 16) & 0xFF); }

constexpr TColor SystemColor(int index) { return TColor(0x80000000u | uint32_t(index)); }
constexpr bool IsSystemColor(TColor c) { return (uint32_t(c) & 0x80000000u) != 0; }

// System colour indexes, as stored colour values carry them.
enum : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
};

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour; system colours resolve through a fixed table
// (the same on every machine, so output does not depend on a desktop theme).
TColor ColorToRGB(TColor Color);

// Colour names ("clRed", "clBtnFace") and their values, as forms store them.
bool ColorToIdent(TColor Color, QString& Ident);
bool IdentToColor(const QString& Ident, TColor& Color);
// A name when the colour has one, else "$00BBGGRR".
QString ColorToString(TColor Color);
// A name, a "$hex" value or a decimal value; raises EConvertError otherwise.
TColor StringToColor(const QString& S);

// --- Logical records of the drawing device ---

constexpr int LF_FACESIZE = 32;

// Font weights, character sets, precisions, qualities and pitches keep the
// numeric values that page files store.
enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };
enum : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : uint8_t { OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0 };
enum : uint8_t { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };

struct TLogFont {
    int32_t lfHeight = 0;       // < 0: character height in device pixels; > 0: cell height
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;   // tenths of a degree, anticlockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = DEFAULT_CHARSET;
    uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
    uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
    uint8_t lfQuality = DEFAULT_QUALITY;
    uint8_t lfPitchAndFamily = DEFAULT_PITCH;
    QString lfFaceName;         // at most LF_FACESIZE - 1 characters are significant
    bool operator==(const TLogFont&) const = default;
};

// Pen styles: the page file's pen style codes.
enum : uint32_t {
    PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
    PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8,
};

struct TLogPen {
    uint32_t lopnStyle = PS_SOLID;
    int32_t lopnWidth = 1;      // pixels; only the x of the classic point is used
    TColor lopnColor = clBlack;
    bool operator==(const TLogPen&) const = default;
};

enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int32_t {
    HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5,
};

struct TLogBrush {
    uint32_t lbStyle = BS_SOLID;
    TColor lbColor = clWhite;
    int32_t lbHatch = 0;
    bool operator==(const TLogBrush&) const = default;
};

// Raster operations of line drawing (binary raster operation codes).
enum : int {
    R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
    R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
    R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16,
};

// --- Graphics objects with change notification ---

class TGraphicsObject : public TPersistent {
    IVO_CLASS(TGraphicsObject, TPersistent)

public:
    TNotifyEvent OnChange;

protected:
    // Fires OnChange, or remembers the change while an update is open.
    void Changed();

public:
    // Batches several changes into one notification.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
};

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

// A font. The pixel height is what it stores; the point size is derived from
// it at the font's PixelsPerInch (Size = -Height * 72 / PixelsPerInch).
class TFont : public TGraphicsObject {
    IVO_CLASS(TFont, TGraphicsObject)

public:
    TFont();

    void Assign(const TPersistent* Source) override;

    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Changes the resolution only; the pixel height stays, so Size follows.
    void SetPixelsPerInch(int Value)
    {
        FPixelsPerInch = Value;
        UpdateSize();
    }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    // Rotation of the text in tenths of a degree, anticlockwise.
    int Orientation() const { return FOrientation; }
    void SetOrientation(int Value);

    // The logical font the device draws with; and setting the font from one.
    TLogFont LogFont() const;
    void SetLogFont(const TLogFont& Value);

private:
    // The point size follows the height and the resolution; it is asked for
    // every text a report prints, so it is kept rather than worked out.
    void UpdateSize();

    QString FName = QStringLiteral("Arial");
    int FHeight = -11;   // 8 points at 96 pixels per inch
    int FPixelsPerInch = 96;
    int FSize = 8;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TFontPitch FPitch = fpDefault;
    int FOrientation = 0;
};

// Orders match the page file's pen style and mode codes.
enum TPenStyle : uint8_t {
    psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate,
};
enum TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor,
};

// The binary raster operation code of a pen mode.
int PenModeToRop2(TPenMode Mode);
TPenMode Rop2ToPenMode(int Rop2);

class TPen : public TGraphicsObject {
    IVO_CLASS(TPen, TGraphicsObject)

public:
    void Assign(const TPersistent* Source) override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);

    TLogPen LogPen() const;
    void SetLogPen(const TLogPen& Value);

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

// Order matches the page file's brush style codes.
enum TBrushStyle : uint8_t {
    bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross,
};

class TBitmap;

class TBrush : public TGraphicsObject {
    IVO_CLASS(TBrush, TGraphicsObject)

public:
    void Assign(const TPersistent* Source) override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    // An 8 × 8 pattern that replaces the style when set; not owned.
    TBitmap* Bitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* Value);

    TLogBrush LogBrush() const;
    void SetLogBrush(const TLogBrush& Value);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap* FBitmap = nullptr;
};

}  // namespace ivo
#pragma GCC visibility pop
