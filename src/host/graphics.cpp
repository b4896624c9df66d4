/*
 * Converts colours between values, names and strings, and implements the font, pen and brush
 * objects that report changes through OnChange. System colours resolve through a fixed table
 * indexed by the colour's low byte, and a single name table serves both directions. Every setter
 * compares before assigning and calls Changed only on a real change. Changed waits for the
 * outermost EndUpdate while BeginUpdate calls are open, so the SetLog* methods, which set several
 * properties inside one update, fire at most one notification. Assign copies fields directly from
 * an object of the same kind and hands any other source to TPersistent::Assign.
 */
#include "host/graphics.h"

#include "host/sysutils.h"

#include <array>
#include <typeinfo>

namespace ivo {

namespace {

// The classic desktop scheme: fixed, so a report draws the same everywhere.
constexpr std::array<TColor, 25> kSystemColors = {
    RGB(0xC8, 0xC8, 0xC8),  // scroll bar
    RGB(0x00, 0x80, 0x80),  // background
    RGB(0x00, 0x00, 0x80),  // active caption
    RGB(0x80, 0x80, 0x80),  // inactive caption
    RGB(0xF0, 0xF0, 0xF0),  // menu
    RGB(0xFF, 0xFF, 0xFF),  // window
    RGB(0x00, 0x00, 0x00),  // window frame
    RGB(0x00, 0x00, 0x00),  // menu text
    RGB(0x00, 0x00, 0x00),  // window text
    RGB(0xFF, 0xFF, 0xFF),  // caption text
    RGB(0xB4, 0xB4, 0xB4),  // active border
    RGB(0xF4, 0xF7, 0xFC),  // inactive border
    RGB(0xAB, 0xAB, 0xAB),  // application workspace
    RGB(0x00, 0x78, 0xD7),  // highlight
    RGB(0xFF, 0xFF, 0xFF),  // highlight text
    RGB(0xF0, 0xF0, 0xF0),  // button face
    RGB(0xA0, 0xA0, 0xA0),  // button shadow
    RGB(0x6D, 0x6D, 0x6D),  // grey text
    RGB(0x00, 0x00, 0x00),  // button text
    RGB(0x00, 0x00, 0x00),  // inactive caption text
    RGB(0xFF, 0xFF, 0xFF),  // button highlight
    RGB(0x69, 0x69, 0x69),  // 3-D dark shadow
    RGB(0xE3, 0xE3, 0xE3),  // 3-D light
    RGB(0x00, 0x00, 0x00),  // tooltip text
    RGB(0xFF, 0xFF, 0xE1),  // tooltip background
};

// One entry of kColorNames, pairing a colour value with the identifier that forms store.
struct ColorName {
    TColor Value;
    const char* Name;
};

// Both directions search this table linearly: ColorToIdent takes the first entry with the value,
// and IdentToColor takes the first name that matches. clNone and clDefault have no top bit set, so
// ColorToRGB passes them through unchanged.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// Source as a T, or null. Fonts, pens and brushes are assigned from their
// own kind for every label printed: an object of exactly that class needs
// no search of the class tree.
template <class T>
const T* SameKind(const TPersistent* Source)
{
    // The fast path compares type_info addresses. A subclass, or the same type with a different
    // type_info object, falls through to dynamic_cast and gets the same answer more slowly. A null
    // Source fails the test, and dynamic_cast then returns null.
    if (Source && &typeid(*Source) == &typeid(T))
        return static_cast<const T*>(Source);
    return dynamic_cast<const T*>(Source);
}

}  // namespace

TColor ColorToRGB(TColor Color)
{
    if (!IsSystemColor(Color))
        return Color;
    // Only the low byte is used. For example, clBtnFace (0x8000000F) gives index 15, the button
    // face entry, and any index of 25 or more gives clBlack.
    const size_t index = size_t(Color & 0xFF);
    return index < kSystemColors.size() ? kSystemColors[index] : clBlack;
}

bool ColorToIdent(TColor Color, QString& Ident)
{
    for (const ColorName& c : kColorNames)
        if (c.Value == Color) {
            Ident = QString::fromLatin1(c.Name);
            return true;
        }
    return false;
}

bool IdentToColor(const QString& Ident, TColor& Color)
{
    for (const ColorName& c : kColorNames)
        if (Ident.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            Color = c.Value;
            return true;
        }
    return false;
}

QString ColorToString(TColor Color)
{
    QString name;
    if (ColorToIdent(Color, name))
        return name;
    // Width 8 with '0' padding gives, for RGB(0x12, 0x34, 0x56), "$00563412". An unnamed system
    // colour such as SystemColor(30) gives "$8000001E".
    return QStringLiteral("$%1").arg(uint32_t(Color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& S)
{
    TColor color = 0;
    // The name is matched against S exactly as given, and only the numeric forms are trimmed, so "
    // clRed" falls through to the number parse and throws.
    if (IdentToColor(S, color))
        return color;
    bool ok = false;
    const QString text = S.trimmed();
    const qlonglong value = text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    // The range accepts both the signed and the unsigned 32-bit spelling: "$80000005" and
    // "-2147483643" both give clWindow.
    if (!ok || value < INT32_MIN || value > UINT32_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid colour").arg(S));
    return TColor(uint32_t(value));
}

// --- TGraphicsObject ---

void TGraphicsObject::Changed()
{
    // While an update is open, only a flag records the change; EndUpdate reports it later.
    if (FUpdateCount > 0) {
        FChangedWhileUpdating = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TGraphicsObject::EndUpdate()
{
    // EndUpdate with no update open does nothing, and only the outermost one notifies. The flag is
    // cleared first, and because the count is zero by then, Changed fires OnChange directly.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        Changed();
    }
}

// --- TFont ---

TFont::TFont() = default;

void TFont::Assign(const TPersistent* Source)
{
    const auto* font = SameKind<TFont>(Source);
    if (!font) {
        TPersistent::Assign(Source);
        return;
    }
    // Between resolutions the point size is what carries over.
    FName = font->FName;
    // The target keeps its own resolution, so a differing one recomputes the height from the
    // source's point size. For example, a source of 8 points copied into a 144 ppi font gives -(8
    // × 144 / 72) = -16.
    FHeight = FPixelsPerInch == font->FPixelsPerInch ? font->FHeight
                                                     : -MulDiv(font->Size(), FPixelsPerInch, 72);
    // FSize is recomputed at this font's resolution; FPixelsPerInch is never copied from the
    // source.
    UpdateSize();
    FColor = font->FColor;
    FStyle = font->FStyle;
    FCharset = font->FCharset;
    FPitch = font->FPitch;
    FOrientation = font->FOrientation;
    // Assign notifies once, even when no field differed.
    Changed();
}

void TFont::SetName(const QString& Value)
{
    // An empty name is ignored and the current name stays, which is also what SetLogFont gets from
    // an empty face name.
    if (Value.isEmpty() || FName == Value)
        return;
    FName = Value;
    Changed();
}

void TFont::UpdateSize()
{
    // A negative character height gives a positive Size, while a positive cell height gives a
    // negative Size.
    FSize = -MulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(int Value)
{
    // For example, 12 points at 96 ppi gives 12 × 96 / 72 = 16 pixels, stored as height -16. If
    // the height is unchanged, SetHeight sends no notification.
    SetHeight(-MulDiv(Value, FPixelsPerInch, 72));
}

void TFont::SetHeight(int Value)
{
    if (FHeight == Value)
        return;
    FHeight = Value;
    UpdateSize();
    Changed();
}

void TFont::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    Changed();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (FCharset == Value)
        return;
    FCharset = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value)
{
    if (FPitch == Value)
        return;
    FPitch = Value;
    Changed();
}

void TFont::SetOrientation(int Value)
{
    if (FOrientation == Value)
        return;
    FOrientation = Value;
    Changed();
}

TLogFont TFont::LogFont() const
{
    TLogFont lf;
    lf.lfHeight = FHeight;
    lf.lfEscapement = FOrientation;
    // Both fields come from the single FOrientation, so the text and its characters turn together.
    lf.lfOrientation = FOrientation;
    // Only two weights are produced, with any other weight falling to normal. Record fields not
    // set here keep their TLogFont defaults.
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    // The name is cut to the LF_FACESIZE - 1 significant characters.
    lf.lfFaceName = FName.left(LF_FACESIZE - 1);
    return lf;
}

void TFont::SetLogFont(const TLogFont& Value)
{
    TFontStyles style;
    // Bold needs a weight of at least FW_BOLD, so a weight of 600 is read as not bold.
    if (Value.lfWeight >= FW_BOLD)
        style.Include(fsBold);
    if (Value.lfItalic)
        style.Include(fsItalic);
    if (Value.lfUnderline)
        style.Include(fsUnderline);
    if (Value.lfStrikeOut)
        style.Include(fsStrikeOut);
    // Each setter below would notify on its own, and the update turns them into at most one
    // OnChange.
    BeginUpdate();
    SetName(Value.lfFaceName);
    SetHeight(Value.lfHeight);
    SetStyle(style);
    SetCharset(Value.lfCharSet);
    // The low two bits carry the pitch, and the value 3 maps to fpDefault.
    const uint8_t pitch = Value.lfPitchAndFamily & 0x3;
    SetPitch(pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault);
    // The rotation is read from lfEscapement, and lfOrientation is not read.
    SetOrientation(Value.lfEscapement);
    EndUpdate();
}

// --- TPen ---

int PenModeToRop2(TPenMode Mode)
{
    static constexpr int kRop2[] = {
        R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
        R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN,
        R2_XORPEN, R2_NOTXORPEN,
    };
    // The table follows the order of TPenMode, so pmXor (14) gives R2_XORPEN. A value past
    // pmNotXor gives R2_COPYPEN.
    return Mode <= pmNotXor ? kRop2[Mode] : R2_COPYPEN;
}

TPenMode Rop2ToPenMode(int Rop2)
{
    // The inverse is a linear search over every mode, and an unknown code gives pmCopy.
    for (int m = pmBlack; m <= pmNotXor; ++m)
        if (PenModeToRop2(TPenMode(m)) == Rop2)
            return TPenMode(m);
    return pmCopy;
}

void TPen::Assign(const TPersistent* Source)
{
    const auto* pen = SameKind<TPen>(Source);
    if (!pen) {
        TPersistent::Assign(Source);
        return;
    }
    FColor = pen->FColor;
    FWidth = pen->FWidth;
    FStyle = pen->FStyle;
    // The mode is copied even though LogPen does not carry it.
    FMode = pen->FMode;
    Changed();
}

void TPen::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    Changed();
}

void TPen::SetWidth(int Value)
{
    // A negative width is ignored.
    if (Value < 0 || FWidth == Value)
        return;
    FWidth = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value)
{
    if (FMode == Value)
        return;
    FMode = Value;
    Changed();
}

TLogPen TPen::LogPen() const
{
    // The plain cast works because TPenStyle follows the PS_ code order; for example, psClear
    // becomes PS_NULL (5).
    return TLogPen{uint32_t(FStyle), FWidth, FColor};
}

void TPen::SetLogPen(const TLogPen& Value)
{
    BeginUpdate();
    // Codes above PS_ALTERNATE become psSolid. The record has no mode, so the pen's mode stays as
    // it was.
    SetStyle(Value.lopnStyle <= PS_ALTERNATE ? TPenStyle(Value.lopnStyle) : psSolid);
    SetWidth(Value.lopnWidth);
    SetColor(Value.lopnColor);
    EndUpdate();
}

// --- TBrush ---

void TBrush::Assign(const TPersistent* Source)
{
    const auto* brush = SameKind<TBrush>(Source);
    if (!brush) {
        TPersistent::Assign(Source);
        return;
    }
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    // The bitmap pointer is shared, not owned. The style is copied directly, so a clear brush with
    // a colour stays clear here, unlike through SetColor.
    FBitmap = brush->FBitmap;
    Changed();
}

void TBrush::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // A colour on a clear brush makes it solid, as painting code expects.
    if (FStyle == bsClear)
        FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    Changed();
}

void TBrush::SetBitmap(TBitmap* Value)
{
    if (FBitmap == Value)
        return;
    FBitmap = Value;
    Changed();
}

TLogBrush TBrush::LogBrush() const
{
    TLogBrush lb;
    lb.lbColor = FColor;
    if (FBitmap) {
        // A bitmap wins over any style.
        lb.lbStyle = BS_PATTERN;
    } else if (FStyle == bsSolid) {
        lb.lbStyle = BS_SOLID;
    } else if (FStyle == bsClear) {
        lb.lbStyle = BS_NULL;
    } else {
        lb.lbStyle = BS_HATCHED;
        // The hatch index is the style's offset from bsHorizontal; for example, bsCross (6) minus
        // 2 gives 4, which is HS_CROSS.
        lb.lbHatch = int32_t(FStyle) - int32_t(bsHorizontal);
    }
    return lb;
}

void TBrush::SetLogBrush(const TLogBrush& Value)
{
    BeginUpdate();
    switch (Value.lbStyle) {
    case BS_NULL:
        // The colour is assigned directly so that SetColor's clear-to-solid rule cannot act before
        // the style becomes clear.
        FColor = Value.lbColor;
        SetStyle(bsClear);
        break;
    case BS_HATCHED:
        // SetColor runs first, and SetStyle then settles the final style. For example, a hatch of
        // 4 gives bsCross, and a hatch outside HS_HORIZONTAL..HS_DIAGCROSS gives bsSolid.
        SetColor(Value.lbColor);
        SetStyle(Value.lbHatch >= HS_HORIZONTAL && Value.lbHatch <= HS_DIAGCROSS
                     ? TBrushStyle(bsHorizontal + Value.lbHatch)
                     : bsSolid);
        break;
    // Both BS_SOLID and BS_PATTERN land here, and the brush's bitmap is left as it is.
    default:
        SetColor(Value.lbColor);
        SetStyle(bsSolid);
        break;
    }
    EndUpdate();
}

}  // namespace ivo
