// The bar code label.

#include "labels/kelctrl.h"

#include "labels/ivomemou.h"
#include "output/ivoctrl.h"
#include "output/ivoout.h"

namespace ivo {

// Brush for the bars, black and solid. The OnChange hook is attached after colour and style are
// set, so those two starting values don't raise LabelChanged while the label is being built. Later
// edits to the brush notify like any property setter does.
TKelBarCodeLabel::TKelBarCodeLabel(TComponent* AOwner)
    : TKelLabel(AOwner), FBarCodeBrush(std::make_unique<TBrush>())
{
    FBarCodeBrush->SetColor(clBlack);
    FBarCodeBrush->SetStyle(bsSolid);
    FBarCodeBrush->OnChange = [this](TPersistent* Sender) { LabelChanged(Sender); };
}

TKelBarCodeLabel::~TKelBarCodeLabel() = default;

void TKelBarCodeLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    // This pairs with the FreeNotification in SetVariable. When the variable is removed, the
    // pointer is cleared, so later prints fall back to the display text instead of touching a
    // freed object.
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelBarCodeLabel::SetVariable(TKelVar* Value)
{
    // Every setter here returns early on an unchanged value, so LabelChanged is raised only on a
    // real change.
    if (FVariable == Value)
        return;
    FVariable = Value;
    // A null value skips registration. The label then shows the fill-in prompt.
    if (FVariable)
        FVariable->FreeNotification(this);
    LabelChanged(this);
}

void TKelBarCodeLabel::SetDirection(TKelDirection Value)
{
    if (FDirection == Value)
        return;
    FDirection = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetNarrowWidth(int32_t Value)
{
    if (FNarrowWidth == Value)
        return;
    FNarrowWidth = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetWideWidth(int32_t Value)
{
    if (FWideWidth == Value)
        return;
    FWideWidth = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetBarCodeType(TKelBarCodeType Value)
{
    if (FBarCodeType == Value)
        return;
    FBarCodeType = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetWidthInInches_1000(bool Value)
{
    if (FWidthInInches_1000 == Value)
        return;
    FWidthInInches_1000 = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetHumanReadable(bool Value)
{
    if (FHumanReadable == Value)
        return;
    FHumanReadable = Value;
    LabelChanged(this);
}

void TKelBarCodeLabel::SetSymbolSize(int32_t Value)
{
    if (FSymbolSize == Value)
        return;
    FSymbolSize = Value;
    LabelChanged(this);
}

QString TKelBarCodeLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

// Measured in page pixels (the report's resolution), the unit the offsets
// are in, so centring and right alignment hold whatever the widths' unit.
int32_t TKelBarCodeLabel::CodeLength(const QString& Text) const
{
    // A throwaway coder is built only to measure. It gets the same narrow width, wide width,
    // direction and unit that PrintLabel passes to the canvas, so the measured length matches the
    // drawn one. Any type other than bct2of5 is measured as 3 of 9.
    std::unique_ptr<TIvoBarCode> code = IvoMakeBarCode(FBarCodeType == bct2of5 ? rtPrint2of5Barcode
                                                                                : rtPrint3of9Barcode);
    code->SetNarrowWidth(FNarrowWidth);
    code->SetWideWidth(FWideWidth);
    code->SetVertical(FDirection == bdVertical);
    code->SetWidthInInches_1000(FWidthInInches_1000);
    const int ppi = GetPPI();
    // The same resolution is used on both axes.
    return code->BarCodeLengthAt(ppi, ppi, Text);
}

void TKelBarCodeLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    // Only while painting does the label initialize its variable itself.
    if (Painting() && FVariable && !FVariable->Initialized())
        FVariable->Initialize();
    // Without a value the label shows what is missing, background and
    // border included.
    if (!FVariable || !FVariable->Active() || !FVariable->Data()) {
        PrintOneLine(IvoCanvas, Rect, GetDisplayText());
        return;
    }
    // Two-dimensional and other symbologies take the value as it stands. Linear codes below are
    // upper-cased.
    if (IvoIsSymbology(FBarCodeType)) {
        PrintSymbol(IvoCanvas, Rect, FVariable->AsString());
        return;
    }
    InitPrint(IvoCanvas, Rect);
    const bool vertical = FDirection == bdVertical;
    // The text is upper-cased once, so the measurement and the drawing encode the same characters.
    const QString text = FVariable->AsString().toUpper();
    const int32_t length = CodeLength(text);
    const int margin = BorderMargin();
    int x = margin;
    int y = margin;
    if (vertical) {
        // A vertical code is aligned only along Y and a horizontal one only along X. The other
        // axis stays at the margin. Example: Height 100, length 60 and middle alignment give y =
        // 20. With bottom alignment and margin 2, y = 100 - 60 - 2 = 38.
        if (AlignVertical() == laMiddle || AlignVertical() == laCenterVert)
            y = (Height() - length) / 2;
        else if (AlignVertical() == laBottom)
            y = Height() - length - margin;
    } else {
        if (AlignHorizontal() == laCenter)
            x = (Width() - length) / 2;
        else if (AlignHorizontal() == laRight)
            x = Width() - length - margin;
    }
    // The code's running axis gets 0. The cross axis gets the inside size, e.g. Width 50 with
    // margin 2 gives 46-pixel bars.
    const int barWidth = vertical ? Width() - 2 * margin : 0;
    const int barHeight = vertical ? 0 : Height() - 2 * margin;
    IvoCanvas.SetBrush(*FBarCodeBrush);
    if (FBarCodeType == bct2of5)
        IvoCanvas.Print2of5Barcode(Rect.Left + x, Rect.Top + y, barWidth, barHeight, FNarrowWidth, FWideWidth,
                                   FWidthInInches_1000, vertical, text);
    else
        IvoCanvas.Print3of9Barcode(Rect.Left + x, Rect.Top + y, barWidth, barHeight, FNarrowWidth, FWideWidth,
                                   FWidthInInches_1000, vertical, text);
    // The border is drawn last so it lies on top of the bars.
    PrintBorder(IvoCanvas, Rect);
}

// The symbol is encoded here as well as where it is drawn: here to place it
// by its size and to report data it cannot take, there (on any device, from
// the recorded data) to draw its modules.
void TKelBarCodeLabel::PrintSymbol(TIvoCanvas& IvoCanvas, const TRect& Rect, const QString& Data)
{
    InitPrint(IvoCanvas, Rect);
    // If the data can't be encoded, the problem is reported and only the border is drawn.
    const TIvoSymbol symbol = IvoEncodeSymbol(FBarCodeType, Data, FSymbolSize);
    if (!symbol.Error.isEmpty()) {
        ReportProblem(symbol.Error);
        PrintBorder(IvoCanvas, Rect);
        return;
    }
    const bool vertical = FDirection == bdVertical;
    const int ppi = GetPPI();
    // The module is the narrow width converted to pixels, in the chosen unit, at the page
    // resolution.
    const int module = IvoModulePixels(FNarrowWidth, FWidthInInches_1000, ppi);
    const int margin = BorderMargin();
    // The text goes under a horizontal code only: a turned text would need
    // a turned font on every device.
    const bool withText = FHumanReadable && !vertical && IvoSymbologyHasText(FBarCodeType) && !symbol.Text.isEmpty();
    // The text's height is reserved below the code and is zero when no text is shown.
    const int textHeight = withText ? int(IvoMeasureFontMetrics(*Font(), ppi).tmHeight) : 0;
    // This is the room across the code. For a horizontal code the text comes off it, e.g. Height
    // 100, margin 2 and text 14 give 82.
    const int across = vertical ? Width() - 2 * margin : Height() - 2 * margin - textHeight;
    // The room is floored at 1 for a label too small to hold the code. The extent's cx is the
    // length along the code and cy its thickness.
    const TSize extent = IvoSymbolExtent(symbol, module, std::max(across, 1));
    const int along = extent.cx;
    const int thickness = extent.cy;
    int x = margin;
    int y = margin;
    if (vertical) {
        if (AlignVertical() == laMiddle || AlignVertical() == laCenterVert)
            y = (Height() - along) / 2;
        else if (AlignVertical() == laBottom)
            y = Height() - along - margin;
        if (AlignHorizontal() == laCenter)
            x = (Width() - thickness) / 2;
        else if (AlignHorizontal() == laRight)
            x = Width() - thickness - margin;
    } else {
        if (AlignHorizontal() == laCenter)
            x = (Width() - along) / 2;
        else if (AlignHorizontal() == laRight)
            x = Width() - along - margin;
        // A horizontal code is placed vertically by the code and its text together.
        const int height = thickness + textHeight;
        if (AlignVertical() == laMiddle || AlignVertical() == laCenterVert)
            y = (Height() - height) / 2;
        else if (AlignVertical() == laBottom)
            y = Height() - height - margin;
    }
    // Only the cross axis gets a size, the symbol's thickness, as in PrintLabel.
    const int barWidth = vertical ? thickness : 0;
    const int barHeight = vertical ? 0 : thickness;
    IvoCanvas.SetBrush(*FBarCodeBrush);
    IvoCanvas.PrintSymbol(FBarCodeType, FSymbolSize, Rect.Left + x, Rect.Top + y, barWidth, barHeight, FNarrowWidth,
                          FWidthInInches_1000, vertical, Data);
    if (withText) {
        // A solid brush also makes text opaque in its colour: the bars'
        // black would box the digits in black.
        IvoCanvas.Brush().SetStyle(bsClear);
        IvoCanvas.SetFont(*Font());
        IvoCanvas.SetTextAlign(TA_CENTER | TA_TOP);
        // The text is centred on the code's midpoint, starting just under its bottom edge.
        IvoCanvas.Textout(Rect.Left + x + along / 2, Rect.Top + y + thickness, symbol.Text);
    }
    PrintBorder(IvoCanvas, Rect);
}

void TKelBarCodeLabel::ReportProblem(const QString& Text) const
{
    TKelLabelPage* page = Page();
    // Problems go to the page only during real output, never while painting, and only when the
    // label sits on a page.
    if (page && !Painting())
        page->ReportProblem(QStringLiteral("label %1: %2").arg(Name(), Text));
}

void TKelBarCodeLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    // Rich-text output writes nothing for a bar code. It only marks the label done.
    SetEndPrint(true);
}

}  // namespace ivo
