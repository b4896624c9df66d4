// The graphic labels: image, check box, shape, line and vertical divider.

#include "labels/kelctrl.h"

#include "host/db.h"
#include "output/ivoout.h"

#include <algorithm>

namespace ivo {

namespace {

// A brush made on the spot, so the label's own brush and pen are left unchanged.
void SetSolidBrush(TIvoCanvas& IvoCanvas, TColor Color)
{
    TBrush brush;
    brush.SetColor(Color);
    brush.SetStyle(bsSolid);
    IvoCanvas.SetBrush(brush);
}

// A variable that is set, initialized (now, if it was not) and active.
bool ActiveVariable(TKelVar* Variable)
{
    // Unlike the bar code label's check, this initializes the variable whether painting or not.
    if (!Variable)
        return false;
    if (!Variable->Initialized())
        Variable->Initialize();
    return Variable->Active() && Variable->Data();
}

QString VariableDisplayText(const TKelVar* Variable)
{
    return Variable ? Variable->Name() : QStringLiteral("Fill in variable.");
}

}  // namespace

// --- TKelImageLabel ---

TKelImageLabel::TKelImageLabel(TComponent* AOwner)
    : TKelLabel(AOwner), FPicture(std::make_unique<TPicture>()), FData(std::make_unique<TPicture>()),
      FImageStream(std::make_unique<TMemoryStream>()), FIvoBitmap(std::make_unique<TIvoBitmap>())
{
    // Only the design-time picture raises LabelChanged. FData holds pictures decoded at print
    // time.
    FPicture->OnChange = [this](TPersistent* Sender) { LabelChanged(Sender); };
}

TKelImageLabel::~TKelImageLabel() = default;

void TKelImageLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelImageLabel::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (FVariable)
        FVariable->FreeNotification(this);
    LabelChanged(this);
}

void TKelImageLabel::SetPicture(const TPicture* Value)
{
    // The picture is assigned and announced even when it is the same picture.
    FPicture->Assign(Value);
    LabelChanged(this);
}

void TKelImageLabel::SetCenter(bool Value)
{
    if (FCenter == Value)
        return;
    FCenter = Value;
    LabelChanged(this);
}

void TKelImageLabel::SetKeepAspect(bool Value)
{
    if (FKeepAspect == Value)
        return;
    FKeepAspect = Value;
    LabelChanged(this);
}

void TKelImageLabel::SetKeepBorderAspect(bool Value)
{
    if (FKeepBorderAspect == Value)
        return;
    FKeepBorderAspect = Value;
    LabelChanged(this);
}

QString TKelImageLabel::GetDisplayText()
{
    return VariableDisplayText(FVariable);
}

void TKelImageLabel::ClearImage()
{
    // Both decoded forms are emptied, so HasImage stays false unless the following decode
    // succeeds.
    FIvoBitmap->Clear();
    FData->SetGraphic(nullptr);
}

void TKelImageLabel::ReadImageBytes()
{
    if (Painting() && FVariable && !FVariable->Initialized())
        FVariable->Initialize();
    // While painting, an inactive variable leaves the stream empty, and the label then shows no
    // picture.
    if (Painting() && FVariable && !FVariable->Active())
        return;
    const TKelDataTypes kind = FVariable ? FVariable->DataType() : dtypeUnknown;
    // Graphic and blob variables supply the bytes. Any other kind, or no variable, falls back to
    // the design-time picture.
    if (FVariable && (kind == dtypeGraphic || kind == dtypeBlob)) {
        // Null data leaves the stream empty, so DecodeImage clears the picture without reporting
        // anything.
        if (!FVariable->Data())
            return;
        TMemoryStream& source = FVariable->AsStream();
        source.SetPosition(0);
        IvoIsBlob(source);
        const QByteArray bytes = source.ReadAll();
        // The bytes are appended. UpdateImage clears the stream first, so it holds only this
        // print's bytes.
        FImageStream->WriteBuffer(bytes.constData(), bytes.size());
    } else if (!FPicture->Empty()) {
        FPicture->Graphic()->SaveToStream(*FImageStream);
    }
    FImageStream->SetPosition(0);
}

void TKelImageLabel::DecodeImage()
{
    ClearImage();
    // An empty stream means no picture, which is not damage.
    if (FImageStream->Size() == 0)
        return;
    FImageStream->SetPosition(0);
    // Bitmaps are kept apart from other formats. They are later drawn straight from FImageStream,
    // not from a decoded graphic.
    if (IvoIsBitmap(*FImageStream)) {
        FIvoBitmap->LoadFromStream(FImageStream.get());
        // The stream is rewound because the bitmap draw reads it from the start.
        FImageStream->SetPosition(0);
        if (FIvoBitmap->Empty())
            ReportDamage(QStringLiteral("Bitmap image is not valid"));
        return;
    }
    QString problem;
    // IvoGetGraphic fills in the reason, which is used only if nothing was decoded.
    FData->TakeGraphic(IvoGetGraphic(FImageStream.get(), &problem));
    FImageStream->SetPosition(0);
    if (FData->Empty())
        ReportDamage(problem);
}

void TKelImageLabel::ReportDamage(const QString& Problem)
{
    TKelLabelPage* page = Page();
    // A damaged picture is reported once per distinct byte content. The same broken picture
    // repeated over many records gives one report. Nothing is reported while painting or off a
    // page.
    if (!page || Painting() || FReportedBytes == FImageStream->Data())
        return;
    FReportedBytes = FImageStream->Data();
    QString where;
    // A database field names the record number and data set when a data set is reachable. Any
    // other variable is named by itself. Without a variable the location is left blank.
    if (const auto* field = dynamic_cast<const TKelDBVar*>(FVariable)) {
        const TDataSource* source = field->DataSource();
        const TDataSet* data = source ? source->DataSet() : nullptr;
        where = data ? QStringLiteral(" in record %1 of %2").arg(data->RecNo()).arg(data->Name())
                     : QStringLiteral(" of variable %1").arg(field->Name());
    } else if (FVariable) {
        where = QStringLiteral(" of variable %1").arg(FVariable->Name());
    }
    page->ReportProblem(QStringLiteral("label %1: the picture%2 cannot be shown: %3").arg(Name(), where, Problem));
}

// The stream is read again for every print (a field's picture changes from
// record to record); decoding it is the costly part, done only when the
// bytes differ from the last ones decoded. A run that writes rich text
// draws no picture, and does not decode one (see StartPrint).
void TKelImageLabel::UpdateImage()
{
    FImageStream->Clear();
    ReadImageBytes();
    // FDecoded makes sure the first call always decodes, even before any bytes were compared.
    if (FDecoded && FImageStream->Data() == FDecodedBytes)
        return;
    DecodeImage();
    FDecodedBytes = FImageStream->Data();
    FDecoded = true;
}

bool TKelImageLabel::HasImage() const
{
    return !FIvoBitmap->Empty() || !FData->Empty();
}

int TKelImageLabel::ImageWidth() const
{
    // A bitmap takes precedence over the other decoded graphic, matching the draw order in
    // PrintLabel.
    return !FIvoBitmap->Empty() ? FIvoBitmap->Width() : FData->Width();
}

int TKelImageLabel::ImageHeight() const
{
    return !FIvoBitmap->Empty() ? FIvoBitmap->Height() : FData->Height();
}

TRect TKelImageLabel::StretchTarget(const TRect& Rect, int ImageWidth, int ImageHeight) const
{
    TRect target = Rect;
    // Without KeepAspect, or for an image with no size, the image fills the whole rectangle.
    if (!FKeepAspect || ImageWidth <= 0 || ImageHeight <= 0)
        return target;
    const int64_t bw = Rect.Right - Rect.Left;
    const int64_t bh = Rect.Bottom - Rect.Top;
    if (bw <= 0 || bh <= 0)
        return target;
    int64_t sx = 0, sy = 0;
    // Compared in thousandths, as the proportions were always compared.
    if (bw * 1000 / bh < int64_t(ImageWidth) * 1000 / ImageHeight)
        sy = bh - bw * ImageHeight / ImageWidth;
    else
        sx = bw - bh * ImageWidth / ImageHeight;
    // Without Center the fitted image stays in the top-left corner.
    if (FCenter) {
        target.Left += int(sx / 2);
        target.Top += int(sy / 2);
    }
    target.Right = target.Left + int(bw - sx);
    target.Bottom = target.Top + int(bh - sy);
    return target;
}

int32_t TKelImageLabel::NeededHeight()
{
    // A stretched image, or no image, keeps the label's own height. Otherwise the image's height
    // decides.
    if (Stretch() || !HasImage())
        return Top() + Height();
    return Top() + ImageHeight();
}

void TKelImageLabel::StartPrint()
{
    SetEndPrint(false);
    SetEndPrint(!GetPrintOk());
    if (!EndPrint() && !WritingRichText())
        UpdateImage();
}

int32_t TKelImageLabel::SpendHeight(TKelLabelPage*, int32_t)
{
    if (WritingRichText())
        return GetPrintOk() ? Top() + Height() : 0;
    // The image is refreshed before measuring, so NeededHeight uses this record's picture size.
    UpdateImage();
    if (!GetPrintOk())
        return 0;
    return NeededHeight();
}

int32_t TKelImageLabel::PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t)
{
    int32_t reached = 0;
    if (GetPrintOk()) {
        Print(Page, Space);
        reached = NeededHeight();
    }
    // The image prints in one pass. The label is marked done whether or not it printed, and
    // reports 0 when it didn't.
    SetEndPrint(true);
    return reached;
}

void TKelImageLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    // The image is refreshed on every draw. The byte comparison in UpdateImage keeps a repeated
    // picture from being decoded again.
    UpdateImage();
    InitPrint(IvoCanvas, Rect);
    if (!HasImage()) {
        PrintBorder(IvoCanvas, Rect);
        return;
    }
    const int iw = ImageWidth();
    const int ih = ImageHeight();
    TRect border = Rect;
    if (Stretch()) {
        const TRect target = StretchTarget(Rect, iw, ih);
        // A bitmap is drawn from its raw bytes, and other formats from the decoded graphic.
        if (!FIvoBitmap->Empty())
            IvoCanvas.StretchDrawBitmap(target, FImageStream.get());
        else
            IvoCanvas.StretchDraw(target, FData->Graphic());
        // With KeepBorderAspect the output border wraps the fitted image. The designer keeps the
        // label's full box.
        if (FKeepBorderAspect && !Painting())
            border = target;
    } else {
        int x = Rect.Left;
        int y = Rect.Top;
        if (FCenter) {
            // The offset goes negative when the image is larger than the label, e.g. Width 100 and
            // image 140 give x - 20.
            x += (Width() - iw) / 2;
            y += (Height() - ih) / 2;
        }
        if (!FIvoBitmap->Empty())
            IvoCanvas.DrawBitmap(x, y, FImageStream.get());
        else
            IvoCanvas.Draw(x, y, FData->Graphic());
        if (!Painting())
            border = Bounds(x, y, iw, ih);
    }
    PrintBorder(IvoCanvas, border);
}

void TKelImageLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    SetEndPrint(true);
}

// --- TKelCheckLabel ---

TKelCheckLabel::TKelCheckLabel(TComponent* AOwner) : TKelLabel(AOwner)
{
    // A new check box starts 12x12 at its current position.
    SetBounds(Left(), Top(), 12, 12);
}

void TKelCheckLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelCheckLabel::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (FVariable)
        FVariable->FreeNotification(this);
    LabelChanged(this);
}

void TKelCheckLabel::SetCheckStyle(TKelCheckStyle Value)
{
    if (FCheckStyle == Value)
        return;
    FCheckStyle = Value;
    LabelChanged(this);
}

QString TKelCheckLabel::GetDisplayText()
{
    return VariableDisplayText(FVariable);
}

bool TKelCheckLabel::Checked()
{
    // No variable means checked. While painting, a variable that can't be made active also counts
    // as checked. In output, a variable without data counts as unchecked.
    if (!FVariable)
        return true;
    if (Painting())
        return ActiveVariable(FVariable) ? FVariable->AsBoolean() : true;
    if (!FVariable->Data())
        return false;
    return FVariable->AsBoolean();
}

void TKelCheckLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    const bool checked = Checked();
    InitPrint(IvoCanvas, Rect);
    if (checked)
        IvoCanvas.DrawCheckBox(Rect, FCheckStyle == csCheck ? acsCheck : acsCross, Pen()->Color(), Pen()->Width());
    PrintBorder(IvoCanvas, Rect);
}

void TKelCheckLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    // The label returns without marking itself done.
    if (!GetPrintOk())
        return;
    if (!RtfPrint()) {
        SetEndPrint(true);
        return;
    }
    // The label writes only on the row it belongs to.
    if (PrintRow != RtfRow())
        return;
    BeforePrint();
    // The tab is written in the font without underline so the gap before the mark isn't
    // underlined. Then the label's own font is restored for Y or N.
    TFont plain;
    plain.Assign(Font());
    TFontStyles style = plain.Style();
    plain.SetStyle(style.Exclude(fsUnderline));
    Rtf.SetFont(plain);
    Rtf.Tab();
    Rtf.SetFont(*Font());
    // Without a variable the mark prints on the page, so the text says so too.
    Rtf.TextOut(Checked() ? QStringLiteral("Y") : QStringLiteral("N"));
    AfterPrint();
    SetEndPrint(true);
}

// --- TKelShape ---

void TKelShape::SetShapeType(TKelShapeType Value)
{
    if (FShapeType == Value)
        return;
    FShapeType = Value;
    LabelChanged(this);
}

void TKelShape::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    InitPrint(IvoCanvas, Rect);
    IvoCanvas.SetBrush(*Brush());
    IvoCanvas.SetPen(*Pen());
    const int penWidth = Pen()->Width();
    int dx = penWidth / 2;
    int dy = penWidth / 2;
    // The shape is inset by half the pen so the stroke stays inside the label, e.g. Width 50 and
    // pen 5 give dx 2 and w 46.
    int w = Width() - penWidth + 1;
    int h = Height() - penWidth + 1;
    const int m = std::min(w, h);
    // Square kinds use the shorter side, centred: 80x40 with pen 1 gives m 40 and dx 0 + 20.
    if (FShapeType == sstCircle || FShapeType == sstRoundSquare || FShapeType == sstSquare) {
        dx += (w - m) / 2;
        dy += (h - m) / 2;
        w = h = m;
    }
    const int x = Rect.Left + dx;
    const int y = Rect.Top + dy;
    // The designer's box is drawn one pixel inside its right and bottom.
    const int shrink = Painting() ? 1 : 0;
    switch (FShapeType) {
    case sstRectangle:
        // The rectangle ignores the pen insets and uses the whole rectangle.
        IvoCanvas.Rectangle(Rect.Left, Rect.Top, Rect.Right - shrink, Rect.Bottom - shrink);
        break;
    case sstSquare:
        IvoCanvas.Rectangle(x, y, x + w - shrink, y + h - shrink);
        break;
    case sstRoundRect:
    case sstRoundSquare:
        // The corner radius is a quarter of the shorter side.
        IvoCanvas.RoundRect(x, y, x + w, y + h, m / 4, m / 4);
        break;
    case sstCircle:
    case sstEllipse:
        IvoCanvas.Ellipse(x, y, x + w, y + h);
        break;
    }
}

void TKelShape::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    SetEndPrint(true);
}

// --- TKelLine ---

void TKelLine::SetLineType(TKelLineType Value)
{
    if (FLineType == Value)
        return;
    FLineType = Value;
    LabelChanged(this);
}

TRect TKelLine::LineBar(const TRect& Rect) const
{
    const int P = Pen()->Width();
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    if (FLineType == ltHorizontal) {
        // By default the bar's bottom edge meets B. Top alignment puts it at T, and middle
        // alignment at half the label's height. The bar spans R - L + 1 so it includes the right
        // edge.
        int y = B - P;
        if (AlignVertical() == laTop)
            y = T;
        else if (AlignVertical() == laMiddle || AlignVertical() == laCenterVert)
            y = T + Height() / 2;
        return Bounds(L, y, R - L + 1, P);
    }
    if (FLineType == ltVertical) {
        int x = L;
        if (AlignHorizontal() == laCenter)
            x = L + Width() / 2;
        else if (AlignHorizontal() == laRight)
            x = R - P;
        return Bounds(x, T, P, B - T + 1);
    }
    // Diagonal types have no bar. PrintLabel draws them with strokes instead.
    return TRect{};
}

void TKelLine::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t)
{
    InitPrint(IvoCanvas, Rect);
    IvoCanvas.SetPen(*Pen());
    IvoCanvas.SetBrush(*Brush());
    if (FLineType == ltHorizontal || FLineType == ltVertical) {
        // A bar in the pen's colour rather than a pen stroke.
        SetSolidBrush(IvoCanvas, Pen()->Color());
        IvoCanvas.FillRect(LineBar(Rect));
    } else if (FLineType == ltDiagonalLeft) {
        // ltDiagonalLeft runs from top-left to bottom-right. Every other type reaching here runs
        // from top-right to bottom-left.
        IvoCanvas.MoveTo(Rect.Left, Rect.Top);
        IvoCanvas.LineTo(Rect.Right, Rect.Bottom);
    } else {
        IvoCanvas.MoveTo(Rect.Right, Rect.Top);
        IvoCanvas.LineTo(Rect.Left, Rect.Bottom);
    }
    PrintBorder(IvoCanvas, Rect);
}

void TKelLine::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    SetEndPrint(true);
}

// --- TKelVerticalDivider ---

TKelVerticalDivider::TKelVerticalDivider(TComponent* AOwner) : TKelLabel(AOwner)
{
    // The constructor goes through the overriding SetBounds, so top, width and height are fixed
    // from the start.
    SetBounds(Left(), Top(), Width(), Height());
}

void TKelVerticalDivider::SetBounds(int ALeft, int, int, int)
{
    // Only the left edge is taken from the caller. Top is 1, width is the divider width plus one,
    // and height follows the band. Without a parent the divider is 2 wide and 1000 tall.
    if (TWinControl* band = Parent())
        TKelLabel::SetBounds(ALeft, 1, FDividerWidth + 1, band->Height() - 1);
    else
        TKelLabel::SetBounds(ALeft, 1, 2, 1000);
}

void TKelVerticalDivider::SetParent(TWinControl* AParent)
{
    TKelLabel::SetParent(AParent);
    // Bounds are reapplied so the height follows the new band.
    SetBounds(Left(), Top(), Width(), Height());
}

void TKelVerticalDivider::SetDividerWidth(int32_t Value)
{
    if (FDividerWidth == Value)
        return;
    FDividerWidth = Value;
    SetWidth(FDividerWidth + 1);
    LabelChanged(this);
}

void TKelVerticalDivider::SetDividerColor(TColor Value)
{
    if (FDividerColor == Value)
        return;
    FDividerColor = Value;
    LabelChanged(this);
}

int32_t TKelVerticalDivider::SpendHeight(TKelLabelPage*, int32_t)
{
    return Height();
}

int32_t TKelVerticalDivider::PrintHeight(TKelLabelPage* Page, int32_t, int32_t Taking)
{
    SetEndPrint(false);
    // The space passed in is what it takes. It reports no height of its own.
    TKelLabel::PrintHeight(Page, Taking, Taking);
    SetEndPrint(true);
    return 0;
}

void TKelVerticalDivider::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    SetEndPrint(false);
    if (GetPrintOk()) {
        BeforePrint();
        // Width 0 gives a hairline pen. Otherwise a filled bar in the divider colour is drawn.
        // Both start one pixel above the top and run for the given space, not the divider's own
        // height.
        if (FDividerWidth == 0) {
            TPen pen;
            pen.SetStyle(psSolid);
            pen.SetWidth(0);
            IvoCanvas.SetPen(pen);
            IvoCanvas.MoveTo(Rect.Left, Rect.Top - 1);
            IvoCanvas.LineTo(Rect.Left, Rect.Top + Space);
        } else {
            SetSolidBrush(IvoCanvas, FDividerColor);
            IvoCanvas.FillRect(Bounds(Rect.Left, Rect.Top - 1, FDividerWidth, Space));
        }
        AfterPrint();
    }
    SetEndPrint(true);
}

void TKelVerticalDivider::PrintRtf(TKelLabelPage*, TKelLabelRtf&, int32_t)
{
    SetEndPrint(true);
}

}  // namespace ivo
