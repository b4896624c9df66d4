/*
 * Draws and prints report labels. A TKelLabel lives in a TKelLabelBand, which it finds through its
 * parent and caches. Through that band it reaches its page, canvas, level and resolution. A print
 * pass calls StartPrint, then Print or PrintHeight, which check GetPrintOk, fire BeforePrint, draw
 * through PrintLabel, fire AfterPrint and set FEndPrint once done; rich-text output uses PrintTab
 * and PrintRtf instead. Drawing runs InitPrint for the background, then the text at the spot the
 * alignment gives, then KelDrawBorder. The designer's Paint uses the same path on a temporary
 * canvas with FPainting set, so borders also draw their guides.
 */
#include "labels/kelctrl.h"

#include "host/application.h"
#include "host/sysutils.h"
#include "output/ivoout.h"

#include <cstdlib>

namespace ivo {

namespace {

// Fill colour of the btSmall border edges.
constexpr TColor kSilver = RGB(0xC0, 0xC0, 0xC0);

// Gives the canvas a new brush of the given colour and style; the designer guide and every border
// kind set their brush this way.
void SetCanvasBrush(TIvoCanvas& IvoCanvas, TColor Color, TBrushStyle Style)
{
    TBrush brush;
    brush.SetColor(Color);
    brush.SetStyle(Style);
    IvoCanvas.SetBrush(brush);
}

// Edges are filled rectangles with Right and Bottom exclusive, so a one-pixel line at column L is
// passed as L to L+1.
void FillEdge(TIvoCanvas& IvoCanvas, int Left, int Top, int Right, int Bottom)
{
    IvoCanvas.FillRect(Rect(Left, Top, Right, Bottom));
}

// Clears the designer-painting flag however painting ends.
class TPaintingScope {
public:
    explicit TPaintingScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TPaintingScope() { FFlag = false; }
    TPaintingScope(const TPaintingScope&) = delete;
    TPaintingScope& operator=(const TPaintingScope&) = delete;

private:
    // Holds a reference, so the flag must outlive the scope; copying is deleted so only one object
    // resets it.
    bool& FFlag;
};

}  // namespace

// Draws the border of Rect: btSingle gives four black edges, btUnderLine only the bottom one and
// btSmall four silver edges. Painting is true for designer drawing; without it, btNone draws
// nothing.
void KelDrawBorder(TIvoCanvas& IvoCanvas, const TRect& Rect, TKelBorderType BorderType, bool Painting)
{
    const int L = Rect.Left;
    const int T = Rect.Top;
    const int R = Rect.Right;
    const int B = Rect.Bottom;

    // In the designer a label without a solid border shows its box as a
    // dotted guide; a small border draws its own silver edges below.
    if (Painting && (BorderType == btNone || BorderType == btUnderLine)) {
        TPen pen;
        pen.SetWidth(1);
        pen.SetMode(pmBlack);
        pen.SetStyle(psDot);
        IvoCanvas.SetPen(pen);
        SetCanvasBrush(IvoCanvas, clWhite, bsClear);
        IvoCanvas.MoveTo(L, T);
        IvoCanvas.LineTo(R, T);
        IvoCanvas.LineTo(R, B);
        IvoCanvas.LineTo(L, B);
        IvoCanvas.LineTo(L, T);
    }

    // btSingle edges reach the rect's Right and Bottom coordinates: for Rect(0,0,64,16) the bottom
    // edge fills columns 0..64 on row 16 and the right edge fills column 64.
    if (BorderType == btSingle || BorderType == btUnderLine) {
        SetCanvasBrush(IvoCanvas, clBlack, bsSolid);
        if (BorderType == btSingle) {
            FillEdge(IvoCanvas, L, T, R + 1, T + 1);
            FillEdge(IvoCanvas, R, T, R + 1, B);
            FillEdge(IvoCanvas, L, T, L + 1, B);
        }
        FillEdge(IvoCanvas, L, B, R + 1, B + 1);
        IvoCanvas.Brush().SetStyle(bsClear);
    }

    if (BorderType == btSmall) {
        TPen pen;
        pen.SetWidth(1);
        pen.SetMode(Painting ? pmBlack : pmCopy);
        pen.SetStyle(psSolid);
        IvoCanvas.SetPen(pen);
        SetCanvasBrush(IvoCanvas, kSilver, bsSolid);
        // btSmall edges stay left of R: for Rect(0,0,64,16), W=64 and H=16, the right edge is
        // column 63 and the bottom edge is row 16.
        const int W = R - L;
        const int H = B - T;
        FillEdge(IvoCanvas, L, T, L + W, T + 1);
        FillEdge(IvoCanvas, L + W - 1, T, L + W, T + H);
        FillEdge(IvoCanvas, L, T + H, L + W, T + H + 1);
        FillEdge(IvoCanvas, L, T, L + 1, T + H);
    }
}

// --- TKelLabel ---

TKelLabel::TKelLabel(TComponent* AOwner)
    : TGraphicControl(AOwner), FBrush(std::make_unique<TBrush>()), FBrushSet(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()), FPenSet(std::make_unique<TPen>()), FBorderPen(std::make_unique<TPen>())
{
    // Changes to the published brush, pen and border pen only invalidate the label. FBrushSet and
    // FPenSet are working copies and get no handler.
    SetBounds(Left(), Top(), 65, 17);
    auto repaint = [this](TPersistent* Sender) { LabelChanged(Sender); };
    FBrush->OnChange = repaint;
    FPen->OnChange = repaint;
    FBorderPen->OnChange = repaint;
}

TKelLabel::~TKelLabel() = default;

// Re-runs the cast only when the parent differs from the one cached in FBandOf; a parent that is
// not a TKelLabelBand caches and returns null.
TKelLabelBand* TKelLabel::Band() const
{
    const TWinControl* parent = Parent();
    if (parent != FBandOf) {
        FBand = dynamic_cast<TKelLabelBand*>(Parent());
        FBandOf = parent;
    }
    return FBand;
}

TKelLabelPage* TKelLabel::Page() const
{
    if (TKelLabelBand* band = Band())
        return band->LabelPage();
    return nullptr;
}

void TKelLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    FPrintWhen.Notification(AComponent, Operation);
}

// The band's UpdateLevel, or null for a label outside a band.
TKelLevel* TKelLabel::ExprLevel()
{
    TKelLabelBand* band = Band();
    return band ? band->UpdateLevel() : nullptr;
}

TKelVarPage* TKelLabel::ExprPage()
{
    return dynamic_cast<TKelVarPage*>(Page());
}

// Only bands may hold a label: a non-null parent of any other kind is refused by Abort before the
// old band is touched. The old band drops the label before the move and the new band adds it
// after. The cache is cleared between those steps so Band() reads the new parent. A null parent
// only detaches the label.
void TKelLabel::SetParent(TWinControl* AParent)
{
    if (AParent == Parent())
        return;
    auto* newBand = dynamic_cast<TKelLabelBand*>(AParent);
    if (AParent && !newBand)
        Abort();
    if (TKelLabelBand* oldBand = Band())
        oldBand->RemoveLabel(this);
    TGraphicControl::SetParent(AParent);
    FBandOf = nullptr;
    FBand = nullptr;
    if (newBand)
        newBand->InsertLabel(this);
}

// Leaves the band first so the band holds no pointer to a label being destroyed.
void TKelLabel::BeforeDestruction()
{
    if (TKelLabelBand* band = Band())
        band->RemoveLabel(this);
    TGraphicControl::BeforeDestruction();
}

// True while a form is streamed in; writers use it to leave stored values alone.
bool TKelLabel::Reading() const
{
    return ComponentState().Contains(csReading) || ComponentState().Contains(csLoading);
}

void TKelLabel::SetCaption(const QString& Value)
{
    TGraphicControl::SetCaption(Value);
    if (FAutoSize)
        AdjustBounds();
}

void TKelLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    if (FAutoSize)
        AdjustBounds();
}

// Labels are laid out in page pixels: a font stored at another resolution
// keeps its pixel height and takes the page's resolution, so it prints as
// tall as it was designed.
void TKelLabel::Loaded()
{
    TGraphicControl::Loaded();
    FPrintWhen.Loaded();
    if (Designing() || ParentFont())
        return;
    // For a font stored at 96 ppi on a 300 ppi page, the font's resolution becomes 300 and
    // FontChanged runs. Fonts taken from the parent and labels in the designer keep theirs.
    const int32_t ppi = GetPPI();
    if (Font()->PixelsPerInch() != ppi) {
        Font()->SetPixelsPerInch(ppi);
        FontChanged();
    }
}

// --- Property writers ---

void TKelLabel::LabelChanged(TPersistent*)
{
    // Appearance writers end here; this only invalidates, and the redraw happens later through
    // Paint.
    Invalidate();
}

void TKelLabel::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    LabelChanged(this);
}

void TKelLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    // Turning AutoSize off keeps the current size; turning it on resizes at once, though
    // AdjustBounds acts only in the designer.
    FAutoSize = Value;
    if (FAutoSize)
        AdjustBounds();
}

void TKelLabel::SetClipType(TKelClipTypes Value)
{
    if (FClipType == Value)
        return;
    FClipType = Value;
    LabelChanged(this);
}

void TKelLabel::SetAlignVertical(TKelVerticalAlign Value)
{
    if (FVerticalAlign == Value)
        return;
    FVerticalAlign = Value;
    LabelChanged(this);
}

void TKelLabel::SetAlignHorizontal(TKelHorizontalAlign Value)
{
    if (FHorizontalAlign == Value)
        return;
    FHorizontalAlign = Value;
    LabelChanged(this);
}

void TKelLabel::SetBorderType(TKelBorderType Value)
{
    if (FBorderType == Value)
        return;
    FBorderType = Value;
    LabelChanged(this);
}

void TKelLabel::SetBorderMargin(int32_t Value)
{
    if (FBorderMargin == Value)
        return;
    FBorderMargin = Value;
    // Under AutoSize the label is resized, because the margin counts twice into both its width and
    // its height.
    if (FAutoSize)
        AdjustBounds();
    else
        LabelChanged(this);
}

void TKelLabel::SetWrapText(bool Value)
{
    if (FWrapText == Value)
        return;
    FWrapText = Value;
    // Switching WrapText on also turns Stretch on, except while a form is read, so a stored
    // Stretch of false survives loading.
    if (FWrapText && !Reading())
        FStretch = true;
    LabelChanged(this);
}

void TKelLabel::SetStretch(bool Value)
{
    if (FStretch == Value)
        return;
    FStretch = Value;
    LabelChanged(this);
}

void TKelLabel::SetRotateFont(TKelRotateFont Value)
{
    // The range is checked before the equality test, so a value outside 0..360 always throws.
    if (Value < 0 || Value > 360)
        throw EInvalidOperation(QStringLiteral("RotateFont %1 is outside 0..360 degrees").arg(Value));
    if (FRotateFont == Value)
        return;
    FRotateFont = Value;
    LabelChanged(this);
}

void TKelLabel::SetShade(TIvoShadePercent Value)
{
    if (FShade == Value)
        return;
    FShade = Value;
    // A shade needs a solid background, so it turns Transparent off; going back to spNone leaves
    // Transparent as it is.
    if (FShade != spNone)
        FTransparent = false;
    LabelChanged(this);
}

// --- Queries ---

bool TKelLabel::GetPrintOk()
{
    // A finished or hidden label stops here. Next comes the PrintWhen expression, then the
    // LabelPrintWhen event, which starts from false and must set the result to true.
    if (!FIsVisible || FEndPrint)
        return false;
    // Outside the handler's guard: a condition that cannot be evaluated is a
    // fault of the form, and ends the run instead of hiding the label.
    if (FPrintWhen.Assigned() && !FPrintWhen.EvaluateCondition())
        return false;
    if (!LabelPrintWhen)
        return true;
    bool result = false;
    try {
        LabelPrintWhen(this, result);
    } catch (...) {
        return false;
    }
    return result;
}

// A resolution that is not positive (a damaged form) is never used: lengths
// are divided by it.
int32_t TKelLabel::GetPPI() const
{
    // The page's resolution comes first, then the label's own FPixelsPerInch, then the screen's.
    if (const TKelLabelPage* page = Page(); page && page->PixelsPerInch() > 0)
        return page->PixelsPerInch();
    if (FPixelsPerInch > 0)
        return FPixelsPerInch;
    return TApplication::ScreenPixelsPerInch();
}

// ctClip always clips and ctNoClip never does. ctDefault follows the page's ClipLabels, and there
// is no clipping without a page.
bool TKelLabel::GetClipRect() const
{
    if (FClipType == ctClip)
        return true;
    if (FClipType != ctDefault)
        return false;
    const TKelLabelPage* page = Page();
    return page && page->ClipLabels();
}

uint16_t TKelLabel::GetAlignFlags() const
{
    // Vertical alignment picks TA_TOP, TA_BASELINE for laMiddle or TA_BOTTOM for laBottom.
    // Horizontal alignment may add TA_CENTER or TA_RIGHT. laCenterVert keeps TA_TOP; GetYSpot
    // moves its y down instead.
    uint16_t flags = TA_TOP;
    if (FVerticalAlign == laMiddle)
        flags = TA_BASELINE;
    else if (FVerticalAlign == laBottom)
        flags = TA_BOTTOM;
    if (FHorizontalAlign == laCenter)
        flags |= TA_CENTER;
    else if (FHorizontalAlign == laRight)
        flags |= TA_RIGHT;
    return flags;
}

// Reference point in parent coordinates: with Left 10 and Width 65, centre gives 10+32=42, right
// gives 74 and left gives 11.
int32_t TKelLabel::GetXPos() const
{
    switch (FHorizontalAlign) {
    case laCenter:
        return Left() + Width() / 2;
    case laRight:
        return Left() + Width() - 1;
    default:
        return Left() + 1;
    }
}

int32_t TKelLabel::GetYPos() const
{
    switch (FVerticalAlign) {
    case laTop:
        return Top() + 1;
    case laBottom:
        return Top() + Height() - 1;
    default:
        return Top() + Height() / 2;
    }
}

// Text x relative to X: with X 0, Width 65 and BorderMargin 2, centre gives 32, right gives 63 and
// left gives 2.
int TKelLabel::GetXSpot(int X) const
{
    switch (FHorizontalAlign) {
    case laCenter:
        return X + Width() / 2;
    case laRight:
        return X + Width() - FBorderMargin;
    default:
        return X + FBorderMargin;
    }
}

int TKelLabel::GetYSpot(int Y) const
{
    switch (FVerticalAlign) {
    case laTop:
        return Y + FBorderMargin;
    case laMiddle:
        return Y + Height() / 2;
    case laCenterVert:
        // With Height 30 and font Height -12: 12*4/3=16, (30-16)/2=7, so y is Y+7.
        return Y + (Height() - (std::abs(Font()->Height()) * 4) / 3) / 2;
    default:
        return Y + Height() - FBorderMargin;
    }
}

QString TKelLabel::GetDataNow()
{
    return GetDisplayText();
}

QString TKelLabel::GetDisplayText()
{
    return Caption();
}

void TKelLabel::AdjustBounds()
{
    // Acts only in the designer and never during loading.
    if (!Designing() || Reading())
        return;
    const int32_t ppi = GetPPI();
    const TTextMetric metric = IvoMeasureFontMetrics(*Font(), ppi);
    // Text width plus both margins plus one widest character: 40 + 2*2 + 9 = 53.
    const int width = IvoMeasureTextWidth(*Font(), ppi, Caption()) + 2 * FBorderMargin + metric.tmMaxCharWidth;
    // A font Height of -12 with margin 2 gives 16.
    const int height = std::abs(Font()->Height()) + 2 * FBorderMargin;
    SetBounds(Left(), Top(), width, height);
}

// --- Events ---

void TKelLabel::BeforePrint()
{
    if (OnBeforePrint)
        CallGuarded([this] { OnBeforePrint(this); });
}

void TKelLabel::AfterPrint()
{
    if (OnAfterPrint)
        CallGuarded([this] { OnAfterPrint(this); });
}

// --- Drawing ---

TIvoCanvas* TKelLabel::CanvasOf(TKelLabelPage* Page)
{
    // Null when there is no page; Print then skips drawing but still fires its events.
    return Page ? Page->LabelCanvas() : nullptr;
}

TRect TKelLabel::BandBox(TKelLabelPage* Page) const
{
    // Adds the page's current offset to the label's band position; Print calls this only after
    // CanvasOf found a canvas, so Page is not null.
    return Bounds(Page->XPos() + Left(), Page->YPos() + Top(), Width(), Height());
}

void TKelLabel::InitPrint(TIvoCanvas& IvoCanvas, const TRect& Rect)
{
    // Printing changes only the FBrushSet copy of FBrush. A transparent label leaves the
    // background untouched and returns with a clear brush.
    FBrushSet->Assign(FBrush.get());
    if (FTransparent) {
        FBrushSet->SetColor(clWhite);
        FBrushSet->SetStyle(bsClear);
        IvoCanvas.SetBrush(*FBrushSet);
        return;
    }
    if (FShade != spNone) {
        FBrushSet->SetColor(clWhite);
        FBrushSet->SetStyle(bsSolid);
        IvoCanvas.SetBrush(*FBrushSet);
        // Shaded labels start from solid white and let ShadeRect paint the shade percentage.
        IvoCanvas.ShadeRect(Rect, FShade);
    } else {
        FBrushSet->SetColor(Color());
        FBrushSet->SetStyle(bsSolid);
        IvoCanvas.SetBrush(*FBrushSet);
        IvoCanvas.FillRect(Rect);
    }
    // Text goes over the background without a box of its own.
    IvoCanvas.Brush().SetStyle(bsClear);
}

void TKelLabel::PrintBorder(TIvoCanvas& IvoCanvas, const TRect& Rect)
{
    KelDrawBorder(IvoCanvas, Rect, FBorderType, FPainting);
}

void TKelLabel::PrintOneLine(TIvoCanvas& IvoCanvas, const TRect& Rect, const QString& Text)
{
    // The spot is taken from Rect's corner, so one routine serves page coordinates when printing
    // and 0-based coordinates in Paint.
    const int x = GetXSpot(Rect.Left);
    const int y = GetYSpot(Rect.Top);
    InitPrint(IvoCanvas, Rect);
    IvoCanvas.SetFont(*Font());
    IvoCanvas.SetTextAlign(GetAlignFlags());
    IvoCanvas.SetFontAngle(FRotateFont);
    if (GetClipRect())
        IvoCanvas.TextRect(Rect, x, y, Text);
    else
        IvoCanvas.Textout(x, y, Text);
    PrintBorder(IvoCanvas, Rect);
}

void TKelLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    // A plain label prints PrintedText as one line and ignores Space.
    PrintOneLine(IvoCanvas, Rect, PrintedText());
}

void TKelLabel::Paint()
{
    if (PaintDC())
        Paint(PaintDC());
}

void TKelLabel::Paint(HDC DC)
{
    TIvoCanvas canvas;
    // Same resolution on both axes as printing uses, so font heights measure alike in designer and
    // print.
    canvas.SetPixelsPerInchX(GetPPI());
    canvas.SetPixelsPerInchY(GetPPI());
    canvas.SetHandle(DC);
    // FPainting makes KelDrawBorder draw the designer guides; the scope resets it even if
    // PrintLabel throws.
    const TPaintingScope painting(FPainting);
    // The rect stops one short of the control size, so btSingle edges drawn at R and B land on the
    // last visible column and row.
    PrintLabel(canvas, Rect(0, 0, Width() - 1, Height() - 1), Height());
}

// --- Band contract ---

void TKelLabel::Print(TKelLabelPage* Page, int32_t Space)
{
    // Cleared first so GetPrintOk does not refuse. Set at the end whether or not anything printed,
    // so the label counts as done for this pass.
    FEndPrint = false;
    if (GetPrintOk()) {
        BeforePrint();
        if (TIvoCanvas* canvas = CanvasOf(Page))
            PrintLabel(*canvas, BandBox(Page), Space);
        AfterPrint();
    }
    FEndPrint = true;
}

// EndPrint of the pass before is cleared first: otherwise a label that
// finished once would never print in a later pass.
void TKelLabel::StartPrint()
{
    FEndPrint = false;
    FEndPrint = !GetPrintOk();
}

int32_t TKelLabel::SpendHeight(TKelLabelPage*, int32_t)
{
    // The label's bottom within its band, or 0 if it will not print: Top 20 and Height 17 give 37.
    return GetPrintOk() ? Top() + Height() : 0;
}

int32_t TKelLabel::PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t)
{
    int32_t reached = 0;
    if (GetPrintOk()) {
        Print(Page, Space);
        reached = Top() + Height();
    }
    // Finished even when GetPrintOk refused, so a later check in this pass sees it as done.
    FEndPrint = true;
    return reached;
}

// --- Rich text ---

void TKelLabel::PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    // Only a printable RTF label on the row being written defines a tab.
    if (PrintRow != RtfRow() || !FRtfPrint || !GetPrintOk())
        return;
    int32_t position = Left();
    int kind = 0;
    if (FHorizontalAlign == laCenter) {
        position = Left() + Width() / 2;
        kind = 1;
    } else if (FHorizontalAlign == laRight) {
        position = Left() + Width();
        kind = 2;
    }
    // Converts pixels to 1440 units per inch: position 150 at 96 ppi gives 150/96*1440 = 2250.
    // kind is 0 for left, 1 for centre and 2 for right.
    Rtf.DefineTab(int32_t(Round(double(position) / GetPPI() * 1440)), kind);
}

void TKelLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    if (!GetPrintOk())
        return;
    // With RtfPrint off the label counts as finished without output. A label on another row
    // returns with FEndPrint unchanged and waits for its row.
    if (!FRtfPrint) {
        FEndPrint = true;
        return;
    }
    if (PrintRow != RtfRow())
        return;
    BeforePrint();
    TFont plain;
    plain.Assign(Font());
    TFontStyles style = plain.Style();
    // The tab is written in the label's font without underline; the text that follows uses the
    // full font.
    plain.SetStyle(style.Exclude(fsUnderline));
    Rtf.SetFont(plain);
    Rtf.Tab();
    Rtf.SetFont(*Font());
    Rtf.TextOut(PrintedText());
    AfterPrint();
    FEndPrint = true;
}

// --- TKelCustomLabel ---

void TKelCustomLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    // Same sequence as PrintOneLine, but the content is whatever OnDraw paints between background
    // and border.
    InitPrint(IvoCanvas, Rect);
    DrawLabel(IvoCanvas, Rect, Space);
    PrintBorder(IvoCanvas, Rect);
}

void TKelCustomLabel::DrawLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    if (OnDraw)
        CallGuarded([&] { OnDraw(this, IvoCanvas, Rect); });
}

void TKelCustomLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    // Custom drawing has no rich-text form: the label only counts as finished.
    SetEndPrint(true);
}

}  // namespace ivo
