/*
 * Prints a variable, a caption or fixed lines either as one line or, for memo data or wrapped
 * text, as a memo that can continue across pages. Text comes from the first of these that applies:
 * a display-text field, the variable's current value, the caption, the fixed lines, or a
 * placeholder. UpdateMemo rebuilds the memo's settings and stream before each measure, print or
 * rich-text row. Between calls, FDataRow holds the next memo line to print and the first-time flag
 * says whether the label's top offset still applies. Rich text output works row by row, indexing
 * the memo by the requested row minus RtfRow.
 */
#include "labels/kelctrl.h"

#include "host/filer.h"
#include "host/sysutils.h"
#include "output/ivoout.h"

#include <algorithm>

namespace ivo {

namespace {

// The room bands give when there is no limit (continuous output, or a band
// that prints its rest in full). Any other room below zero is simply no
// room at all.
constexpr int32_t NoSpaceLimit = -1;

// True for every kind except blob, memo and graphic; GetDataNow formats only these kinds straight
// to a string.
bool IsTextOnlyKind(TKelDataTypes Kind)
{
    return Kind != dtypeBlob && Kind != dtypeMemo && Kind != dtypeGraphic;
}

// Blob and memo data reach the memo as a raw stream instead of being formatted; graphic is
// neither.
bool IsMemoKind(TKelDataTypes Kind)
{
    return Kind == dtypeMemo || Kind == dtypeBlob;
}

}  // namespace

TKelTVLabel::TKelTVLabel(TComponent* AOwner)
    : TKelLabel(AOwner), FIvoMemo(std::make_unique<TIvoMemo>()), FDataFormat(std::make_unique<TKelFormat>())
{
    FDataFormat->SetKelLabel(this);
}

TKelTVLabel::~TKelTVLabel() = default;

void TKelTVLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    // Drops the reference when the variable component is removed, so a freed variable is never
    // used; SetVariable registers for this notice through FreeNotification.
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelTVLabel::DefineProperties(TFiler& Filer)
{
    TKelLabel::DefineProperties(Filer);
    // Reads a stored AutoSize boolean and throws it away, with no writer, so streams that hold it
    // still load but it is never written out.
    Filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& Reader) { Reader.ReadBoolean(); }, nullptr, false);
}

// --- Property writers ---

void TKelTVLabel::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (FVariable)
        FVariable->FreeNotification(this);
    LabelChanged(this);
}

void TKelTVLabel::SetWrapHeightPercent(TKelWrapHeightPercent Value)
{
    // Out-of-range values throw before any change, so the stored value stays within 25..300.
    if (Value < 25 || Value > 300)
        throw EInvalidOperation(QStringLiteral("WrapHeightPercent %1 is outside 25..300").arg(Value));
    if (FWrapHeightPercent == Value)
        return;
    FWrapHeightPercent = Value;
    LabelChanged(this);
}

void TKelTVLabel::SetJustifyMemo(bool Value)
{
    if (FJustifyMemo == Value)
        return;
    FJustifyMemo = Value;
    LabelChanged(this);
}

void TKelTVLabel::SetLines(const QStringList& Value)
{
    // There is no equality check, so every assignment triggers LabelChanged.
    FLines = Value;
    LabelChanged(this);
}

void TKelTVLabel::SetSuppressBlankLines(bool Value)
{
    if (FSuppressBlankLines == Value)
        return;
    FSuppressBlankLines = Value;
    LabelChanged(this);
}

void TKelTVLabel::SetSuppressWhiteSpace(bool Value)
{
    if (FSuppressWhiteSpace == Value)
        return;
    FSuppressWhiteSpace = Value;
    LabelChanged(this);
}

// --- Values ---

bool TKelTVLabel::ActiveVariable()
{
    // Initializes the variable on first use; the result is true only when the variable is active
    // and has a current value.
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->Active() && FVariable->DataNow();
}

TKelDBVar* TKelTVLabel::DisplayTextVariable()
{
    // Null unless display text is wanted and the variable is active, and also null when the
    // variable is not a TKelDBVar.
    if (!FUseDisplayText || !ActiveVariable())
        return nullptr;
    return dynamic_cast<TKelDBVar*>(FVariable);
}

bool TKelTVLabel::IsMemo()
{
    // Memo data kinds always print as a memo; otherwise wrapping text is what turns a label into
    // one.
    if (FVariable && IsMemoKind(FVariable->DataType()))
        return true;
    return WrapText();
}

QString TKelTVLabel::GetDataNow()
{
    if (FVariable) {
        // In design or before initialization, ActiveVariable initializes and fetches the value:
        // text-only kinds are formatted, other kinds show the display text. At run time, an
        // initialized variable formats Data(); a null Data() falls through to the caption.
        if (Designing() || !FVariable->Initialized()) {
            if (ActiveVariable()) {
                if (IsTextOnlyKind(FVariable->DataType()))
                    return FDataFormat->FormatAsString(*FVariable->DataNow());
                return GetDisplayText();
            }
        } else if (TKelData* data = FVariable->Data()) {
            return FDataFormat->FormatAsString(*data);
        }
    }
    // Fallbacks in order: caption, first fixed line, display text.
    if (!Caption().isEmpty())
        return Caption();
    if (!FLines.isEmpty())
        return FLines.first();
    return GetDisplayText();
}

// ActiveVariable has fetched the current value before the display text is
// read, so the text belongs to the same record as the value.
QString TKelTVLabel::PrintedText()
{
    if (TKelDBVar* field = DisplayTextVariable())
        return field->DisplayText();
    return GetDataNow();
}

QString TKelTVLabel::GetDisplayText()
{
    if (FVariable)
        return FVariable->Name();
    // The placeholder appears only while painting; printed output gets an empty string.
    return Painting() ? QStringLiteral("Fill in variable.") : QString();
}

void TKelTextLabel::DefineProperties(TFiler& Filer)
{
    TKelTVLabel::DefineProperties(Filer);
    // Only when a designed label with a parent is being written (the filer is a TWriter) does it
    // post WM_USER + 13 to the parent, with this label's address as the last argument.
    if (Designing() && Parent() && dynamic_cast<TWriter*>(&Filer))
        Parent()->PostMessage(WM_USER + 13, 0, reinterpret_cast<intptr_t>(this));
}

QString TKelTextLabel::GetDisplayText()
{
    // A text label ignores any variable and shows its caption, or the placeholder only while
    // painting.
    if (!Caption().isEmpty())
        return Caption();
    return Painting() ? QStringLiteral("Fill in caption.") : QString();
}

// --- Memo ---

void TKelTVLabel::WriteMemoText(const QString& Text)
{
    // Empty text writes nothing, not even the byte order mark, so the memo stays empty.
    if (Text.isEmpty())
        return;
    TMemoryStream& stream = FIvoMemo->MemoStream();
    // Writes UTF-16 little-endian: the FF FE mark, then each code unit low byte first, so 'A'
    // (0x0041) becomes 41 00.
    const char bom[2] = {char(0xFF), char(0xFE)};
    stream.WriteBuffer(bom, 2);
    QByteArray units;
    units.reserve(Text.size() * 2);
    for (const QChar c : Text) {
        units.append(char(c.unicode() & 0xFF));
        units.append(char(c.unicode() >> 8));
    }
    stream.WriteBuffer(units.constData(), units.size());
}

// Fixed lines go in as plain text (UTF-8, the system's code page here),
// each followed by CR LF.
void TKelTVLabel::WriteMemoLines()
{
    TMemoryStream& stream = FIvoMemo->MemoStream();
    for (const QString& line : FLines) {
        // No byte order mark, unlike WriteMemoText.
        const QByteArray bytes = line.toUtf8() + "\r\n";
        stream.WriteBuffer(bytes.constData(), bytes.size());
    }
}

void TKelTVLabel::SetMemoSettings()
{
    TIvoMemo& memo = *FIvoMemo;
    const TKelLabelPage* page = Page();
    // Compatibility applies only when the label has a page and that page asks for it.
    memo.SetTextDriverCompatibility(page && page->TextDriverCompatibility());
    memo.SetPixelsPerInch(GetPPI());
    memo.SetFont(*Font());
    // Border margins on both sides are taken off; a width of 200 with margin 4 leaves 192 for
    // text.
    memo.SetWidth(Width() - 2 * BorderMargin());
    memo.SetWrapText(WrapText());
    memo.SetWrapHeightPercent(FWrapHeightPercent);
    memo.SetSuppressBlankLines(FSuppressBlankLines);
    memo.SetSuppressWhiteSpace(FSuppressWhiteSpace);
    TIvoMemoAlignment alignment = maLeft;
    if (AlignHorizontal() == laCenter)
        alignment = maCenter;
    else if (AlignHorizontal() == laRight)
        alignment = maRight;
    // Justify overrides the horizontal alignment.
    memo.SetMemoAlignment(FJustifyMemo ? maJustify : alignment);
}

void TKelTVLabel::UpdateMemo()
{
    // Clearing first makes each call rebuild the text from scratch instead of adding to the
    // previous text.
    FIvoMemo->MemoStream().Clear();
    SetMemoSettings();
    // Source order: display-text field, then the active variable (memo kinds as their raw stream,
    // other kinds formatted to a stream), then caption, fixed lines and display text.
    if (TKelDBVar* field = DisplayTextVariable()) {
        WriteMemoText(field->DisplayText());
    } else if (ActiveVariable()) {
        if (IsMemoKind(FVariable->DataType()))
            FIvoMemo->SetMemoStream(FVariable->AsStream());
        else
            FIvoMemo->SetMemoStream(FDataFormat->FormatAsStream(*FVariable->DataNow()));
    } else if (!Caption().isEmpty()) {
        WriteMemoText(Caption());
    } else if (!FLines.isEmpty()) {
        WriteMemoLines();
    } else {
        WriteMemoText(GetDisplayText());
    }
    // Lays out lines from the stream and settings; MemoLines, LineHeight and MemoStrings are read
    // only after this.
    FIvoMemo->UpdateMemo();
}

int32_t TKelTVLabel::SpendMemo(TKelLabelPage*, int32_t Space)
{
    UpdateMemo();
    const int32_t lines = FIvoMemo->MemoLines();
    // Clamped to 1 so the divisions below can never divide by zero.
    const int32_t lineHeight = std::max(1, FIvoMemo->LineHeight());
    const int32_t margins = 2 * BorderMargin();
    // On continued parts, leading empty lines are skipped by advancing FDataRow itself, so the
    // next PrintMemo starts past them too.
    if (SuppressWhiteSpace() && !FirstTime())
        while (FDataRow < lines && FIvoMemo->MemoStrings()[FDataRow].isEmpty())
            ++FDataRow;
    const int32_t left = std::max(0, lines - FDataRow);
    if (!Stretch())
        return Top() + Height();
    // A first part is measured from the band top, so Top is included. Top 10, Height 40, margins
    // 8, line height 12, Space 100 and 10 lines left give fit (100-10-8)/12 = 6 and a result of
    // max(6*12+10+8, 50) = 90.
    if (FirstTime()) {
        const int32_t whole = Top() + Height();
        // With less room below the top than the designed height, the full box is returned, so the
        // label is not shrunk to fit.
        if (Space != NoSpaceLimit && Space - Top() < Height())
            return whole;
        const int32_t fit = Space == NoSpaceLimit ? left : std::max(0, (Space - Top() - margins) / lineHeight);
        return std::max(std::min(left, fit) * lineHeight + Top() + margins, whole);
    }
    // A continued part has no top offset; the extra pixel matches the one-pixel start PrintHeight
    // gives a continued part.
    const int32_t fit = Space == NoSpaceLimit ? left : std::max(0, (Space - margins) / lineHeight);
    return std::min(left, fit) * lineHeight + margins + 1;
}

int32_t TKelTVLabel::PrintMemo(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    // Resets the font angle so memo lines always print horizontally.
    IvoCanvas.SetFontAngle(0);
    UpdateMemo();
    const int32_t lines = FIvoMemo->MemoLines();
    const int32_t lineHeight = std::max(1, FIvoMemo->LineHeight());
    const int32_t margin = BorderMargin();
    const int32_t left = std::max(0, lines - FDataRow);
    int32_t used = 0;
    int32_t count = 0;
    if (Stretch()) {
        // Lines that fit in Space after both margins: Space 70, margin 4 and line height 12 give
        // (70-8)/12 = 5. A first part always gets at least one line.
        count = Space == NoSpaceLimit ? left : std::max(0, (Space - 2 * margin) / lineHeight);
        if (FirstTime())
            count = std::max(count, 1);
        count = std::min(count, left);
        used = count * lineHeight + 2 * margin;
        // A first part never takes less than its designed height.
        if (FirstTime())
            used = std::max(used, Height());
        // The label ends when no text exists or when this part reaches the last line.
        if (lines <= 0 || FDataRow + count >= lines)
            SetEndPrint(true);
        // No line fits on this page: claim all the room, so the band moves
        // on to a new page.
        if (count == 0 && lines > 0 && !EndPrint())
            used = Space;
    } else {
        used = Height();
        // A fixed box takes as many lines as fit, at least one and at most all: Height 40, margin
        // 4 and line height 12 give (40-8)/12 = 2.
        count = std::min(lines, std::max(1, (Height() - 2 * margin) / lineHeight));
        SetEndPrint(true);  // the rest of the text is cut off
    }

    InitPrint(IvoCanvas, Bounds(Rect.Left, Rect.Top, Width(), used - 1));
    if (count > 0) {
        // The range is inclusive, from FDataRow to FDataRow + count - 1.
        FIvoMemo->SetRangeBegin(FDataRow);
        FIvoMemo->SetRangeEnd(FDataRow + count - 1);
        FIvoMemo->Print(IvoCanvas, Rect.Left + margin, Rect.Top + margin);
    }
    // While painting the border follows the whole rectangle; in print it follows the height used.
    PrintBorder(IvoCanvas, Painting() ? Rect : Bounds(Rect.Left, Rect.Top, Width(), used));
    // Moves on to the first line the next part will print.
    FDataRow += count;
    return used;
}

// A band with less room than the label's top leaves it no room at all (a
// first part still prints one line), never a negative room that would read
// as no limit.
int32_t TKelTVLabel::RoomBelowTop(int32_t Space) const
{
    // The no-limit value passes through unchanged.
    if (Space == NoSpaceLimit)
        return Space;
    return std::max(0, Space - Top());
}

// --- Drawing ---

void TKelTVLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    // Initializing here lets a painted label show a value.
    if (Painting() && FVariable && !FVariable->Initialized())
        FVariable->Initialize();
    if (IsMemo()) {
        PrintMemo(IvoCanvas, Rect, Space);
        return;
    }
    // Only single-line labels suppress repeats, and only by comparing current and last values as
    // strings.
    if (FSuppressRepeats && ActiveVariable()) {
        // A repeated value draws nothing at all: no background, no border.
        TKelData* last = FVariable->DataLast();
        if (last && FVariable->DataNow()->AsString() == last->AsString())
            return;
    }
    PrintOneLine(IvoCanvas, Rect, PrintedText());
}

void TKelTVLabel::Paint(HDC DC)
{
    FDataRow = 0;
    SetFirstTime(true);
    TKelLabel::Paint(DC);
}

// --- Band contract ---

void TKelTVLabel::Print(TKelLabelPage* Page, int32_t Space)
{
    // Prints the whole label in one call; the label ends afterwards whether or not printing was
    // allowed.
    SetEndPrint(false);
    if (GetPrintOk()) {
        BeforePrint();
        FDataRow = 0;
        SetFirstTime(true);
        // The memo's room is measured below the label's top, since the box starts at the band.
        if (IsMemo())
            Space = RoomBelowTop(Space);
        if (TIvoCanvas* canvas = CanvasOf(Page))
            PrintLabel(*canvas, BandBox(Page), Space);
        AfterPrint();
    }
    SetEndPrint(true);
}

void TKelTVLabel::StartPrint()
{
    SetEndPrint(false);
    // The label ends at once when printing is disabled, or when the page writes rich text and this
    // label does not print to it; otherwise the row is reset and the memo built.
    if (!GetPrintOk())
        SetEndPrint(true);
    const TKelLabelPage* page = Page();
    if (!RtfPrint() && page && page->RichTextOutput())
        SetEndPrint(true);
    if (EndPrint())
        return;
    FDataRow = 0;
    SetFirstTime(true);
    UpdateMemo();
}

int32_t TKelTVLabel::SpendHeight(TKelLabelPage* Page, int32_t Space)
{
    if (!GetPrintOk())
        return 0;
    // A single-line label takes its whole box, counted from the band top.
    if (!IsMemo())
        return Top() + Height();
    return SpendMemo(Page, Space);
}

int32_t TKelTVLabel::PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t)
{
    if (!GetPrintOk()) {
        SetEndPrint(true);
        return 0;
    }
    if (!IsMemo()) {
        Print(Page, Space);
        SetEndPrint(true);
        return Top() + Height();
    }
    TIvoCanvas* canvas = CanvasOf(Page);
    if (!canvas) {
        SetEndPrint(true);
        return 0;
    }
    // Read before PrintMemo; the flag is cleared only after this part.
    const bool first = FirstTime();
    TRect box;
    if (first) {
        BeforePrint();
        box = BandBox(Page);
        Space = RoomBelowTop(Space);
    } else {
        // A continued label starts one pixel below the band's top.
        box = Bounds(Page->XPos() + Left(), Page->YPos() + 1, Width(), Height());
    }
    int32_t reached = PrintMemo(*canvas, box, Space);
    // The first part's height is reported from the band top, so Top is added.
    if (first)
        reached += Top();
    // AfterPrint runs only once the last line has been printed.
    if (EndPrint())
        AfterPrint();
    SetFirstTime(false);
    return reached;
}

// --- Rich text ---

int32_t TKelTVLabel::ToTwips(int32_t Position) const
{
    // Converts pixels to twips at 1440 per inch: 48 pixels at 96 ppi give 720.
    return int32_t(Round(double(Position) / GetPPI() * 1440));
}

int32_t TKelTVLabel::MemoTabPosition(const TIvoTabStringPos& Part, bool Single, bool Last) const
{
    const int32_t margin = BorderMargin();
    // Centre: a single part at the label's centre, others at their own centre. Right: the last
    // part at XPos minus the margin, others at their right edge shifted back by Width. Left:
    // margin plus the part's position.
    switch (AlignHorizontal()) {
    case laCenter:
        if (Single)
            return Left() + Width() / 2;
        return Left() + margin + Part.Pos + Part.Width / 2;
    case laRight:
        if (Last)
            return XPos() - margin;
        return XPos() + Part.Pos + Part.Width - margin - Width();
    default:
        return XPos() + margin + Part.Pos;
    }
}

void TKelTVLabel::PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    if (!IsMemo()) {
        TKelLabel::PrintTab(Page, Rtf, PrintRow);
        return;
    }
    if (!RtfPrint() || !GetPrintOk())
        return;
    UpdateMemo();
    // k is the memo line for this row; rows outside the memo define no tabs.
    const int32_t k = PrintRow - RtfRow();
    if (k < 0 || k >= FIvoMemo->MemoLines())
        return;
    FIvoMemo->ParseString(FIvoMemo->MemoStrings()[k]);
    const std::vector<TIvoTabStringPos>& parts = FIvoMemo->Parts();
    // Tab kind follows the alignment: 0 left, 1 centre, 2 right.
    const int kind = AlignHorizontal() == laCenter ? 1 : AlignHorizontal() == laRight ? 2 : 0;
    for (size_t i = 0; i < parts.size(); ++i)
        Rtf.DefineTab(ToTwips(MemoTabPosition(parts[i], parts.size() == 1, i + 1 == parts.size())), kind);
}

void TKelTVLabel::PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    if (!IsMemo()) {
        TKelLabel::PrintRtf(Page, Rtf, PrintRow);
        return;
    }
    if (!GetPrintOk())
        return;
    // A label that does not print to rich text ends at once when asked for a rich-text row.
    if (!RtfPrint()) {
        SetEndPrint(true);
        return;
    }
    BeforePrint();
    UpdateMemo();
    const int32_t lines = FIvoMemo->MemoLines();
    if (lines <= 0) {
        SetEndPrint(true);
        return;
    }
    const int32_t k = PrintRow - RtfRow();
    // Rows outside the memo print nothing and do not end the label.
    if (k < 0 || k >= lines)
        return;
    BeforePrint();
    // The tab is written with a copy of the font without underline, and each part's text with the
    // label's own font.
    TFont plain;
    plain.Assign(Font());
    TFontStyles style = plain.Style();
    plain.SetStyle(style.Exclude(fsUnderline));
    Rtf.SetFont(plain);
    FIvoMemo->ParseString(FIvoMemo->MemoStrings()[k]);
    for (const TIvoTabStringPos& part : FIvoMemo->Parts()) {
        Rtf.Tab();
        Rtf.SetFont(*Font());
        Rtf.TextOut(part.Text);
    }
    AfterPrint();
    // The memo's last line ends the label.
    if (k == lines - 1)
        SetEndPrint(true);
}

}  // namespace ivo
