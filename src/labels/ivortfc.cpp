/*
 * Prints a rich-text document, taken from the label's variable, into the label's box, either cut
 * to that box or, when the label stretches, piece by piece across the room each band pass offers.
 * StartPrint resets the drawer and loads the document, SpendHeight measures how much height the
 * next piece needs, and PrintHeight prints it through PrintMemo. The drawer's position is carried
 * between pieces, so each piece continues where the last one stopped. FirstTime marks the first
 * piece, which sits at the label's Top and keeps at least its designed height. EndPrint tells the
 * band when the document is done, and PrintRtf instead hands the whole document to an RTF writer
 * in twips.
 */
#include "labels/ivortfc.h"

#include "host/filer.h"
#include "host/typinfo.h"
#include "output/ivoout.h"

#include <algorithm>

namespace ivo {

namespace {

// The room bands give when there is no limit.
constexpr int32_t NoSpaceLimit = -1;
// A room with no limit is measured as this many pixels: more than any page.
constexpr int32_t kUnlimitedRoom = 1000000;

}  // namespace

TKelRichTextLabel::TKelRichTextLabel(TComponent* AOwner)
    : TKelLabel(AOwner), FRtfDraw(std::make_unique<TIvoRtfDraw>())
{
}

TKelRichTextLabel::~TKelRichTextLabel() = default;

void TKelRichTextLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    // Forgets the variable when that component is removed, so no later call reaches it.
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelRichTextLabel::DefineProperties(TFiler& Filer)
{
    TKelLabel::DefineProperties(Filer);
    // Reads a stored AutoSize value and drops it; no writer is given.
    Filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& Reader) { Reader.ReadBoolean(); }, nullptr, false);
}

// --- Properties ---

void TKelRichTextLabel::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (FVariable)
        FVariable->FreeNotification(this);
    // The caption shows the variable's name, or a prompt when there is none.
    SetCaption(GetDisplayText());
    LabelChanged(this);
}

void TKelRichTextLabel::SetBottomMargin(int32_t Value)
{
    if (FBottomMargin == Value)
        return;
    FBottomMargin = Value;
    LabelChanged(this);
}

void TKelRichTextLabel::SetSetDefaultFont(bool Value)
{
    if (FSetDefaultFont == Value)
        return;
    FSetDefaultFont = Value;
    LabelChanged(this);
}

QString TKelRichTextLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

QString TKelRichTextLabel::GetDataNow()
{
    return GetDisplayText();
}

// --- The drawer ---

bool TKelRichTextLabel::ActiveVariable()
{
    if (!FVariable)
        return false;
    // A variable is initialized on first use, before its Active state is asked.
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->Active();
}

void TKelRichTextLabel::RefreshDrawerFont()
{
    FRtfDraw->SetFont(*Font());
    FRtfDraw->SetSetDefaultFont(FSetDefaultFont);
}

void TKelRichTextLabel::ResetDrawer()
{
    FRtfDraw->Reset();
    RefreshDrawerFont();
    FRtfDraw->SetPixelsPerInchX(GetPPI());
    FRtfDraw->SetPixelsPerInchY(GetPPI());
}

void TKelRichTextLabel::LoadDocument()
{
    if (ActiveVariable())
        FRtfDraw->LoadFromStream(FVariable->AsStream());
    else
        FRtfDraw->LoadFromBytes(QByteArray());
}

int32_t TKelRichTextLabel::Room(int32_t Space)
{
    // For example, NoSpaceLimit (-1) gives 1000000, and a Space of 500 stays 500.
    return Space == NoSpaceLimit ? kUnlimitedRoom : Space;
}

int32_t TKelRichTextLabel::MeasuredHeight(int32_t Room)
{
    FRtfDraw->SetPixelsPerInchX(GetPPI());
    FRtfDraw->SetPixelsPerInchY(GetPPI());
    // The box is the label's width less a border margin on each side, and Room high. Height is
    // what the drawer reports for that box.
    FRtfDraw->SetOutRect(Bounds(100, 100, Width() - 2 * BorderMargin(), Room));
    return FRtfDraw->Height();
}

// --- Printing ---

int32_t TKelRichTextLabel::PrintMemo(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    const int32_t margin = BorderMargin();
    // The border margin counts above and below, plus the bottom margin. For example, BorderMargin
    // 2 and BottomMargin 5 give 9.
    const int32_t margins = 2 * margin + FBottomMargin;
    // The count is cleared so that PrintCount is taken afresh for the box set below.
    FRtfDraw->ClearPrintCount();
    FRtfDraw->SetPixelsPerInchX(GetPPI());
    FRtfDraw->SetPixelsPerInchY(GetPPI());
    TRect inner = Bounds(Rect.Left + margin, Rect.Top + margin, Rect.Width() - 2 * margin, Rect.Height() - margins);
    RefreshDrawerFont();

    int32_t count = 0;
    int32_t used = 0;
    if (Stretch()) {
        // When stretching, the text gets the whole room less the margins. For example, a Space of
        // 300 with margins of 9 leaves 291.
        inner.Bottom = inner.Top + Room(Space) - margins;
        FRtfDraw->SetOutRect(inner);
        count = FRtfDraw->PrintCount();
        used = FRtfDraw->Height() + margins;
        // The first piece never takes less than the label's designed height.
        if (FirstTime())
            used = std::max(used, Height());
        // Printing ends once this piece reaches the document's end. For example, Position 0, count
        // 120 and TextLength 120 end it.
        SetEndPrint(FRtfDraw->Position() + count >= FRtfDraw->TextLength());
    } else {
        // What does not fit into the box is cut off.
        inner.Bottom = inner.Top + Height() - margins;
        FRtfDraw->SetOutRect(inner);
        SetEndPrint(true);
        used = Height();
        count = FRtfDraw->PrintCount();
    }

    InitPrint(IvoCanvas, Bounds(Rect.Left, Rect.Top, Width(), used - 1));
    if (ActiveVariable() && count > 0) {
        IvoCanvas.SetFont(*Font());
        // The position is read before it advances: this piece draws the characters from position
        // up to position + count.
        const int32_t position = FRtfDraw->Position();
        // The document measured, its bytes shared: every page of it hands
        // over the same bytes, which a page file then stores once.
        TMemoryStream document;
        document.SetData(FRtfDraw->DocumentBytes());
        IvoCanvas.RtfDraw(inner, &document, position, position + count, FSetDefaultFont);
        // The next piece continues after the characters drawn here.
        FRtfDraw->SetPosition(position + count);
    }
    // On screen the border surrounds the whole given rectangle; on output it surrounds the label's
    // width and the height used.
    PrintBorder(IvoCanvas, Painting() ? Rect : Bounds(Rect.Left, Rect.Top, Width(), used));
    return used;
}

void TKelRichTextLabel::PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space)
{
    PrintMemo(IvoCanvas, Rect, Space);
}

void TKelRichTextLabel::Paint(HDC DC)
{
    if (FVariable && !FVariable->Initialized())
        FVariable->Initialize();
    // Each paint lays the document out again from its start.
    SetFirstTime(true);
    ResetDrawer();
    LoadDocument();
    TKelLabel::Paint(DC);
}

// --- Band contract ---

void TKelRichTextLabel::Print(TKelLabelPage* Page, int32_t Space)
{
    SetEndPrint(false);
    if (GetPrintOk()) {
        BeforePrint();
        SetFirstTime(true);
        ResetDrawer();
        LoadDocument();
        if (TIvoCanvas* canvas = CanvasOf(Page))
            PrintLabel(*canvas, BandBox(Page), Space == NoSpaceLimit ? Space : std::max(0, Space - Top()));
        AfterPrint();
    }
    // The label is done after this single call, whatever was printed.
    SetEndPrint(true);
}

void TKelRichTextLabel::StartPrint()
{
    SetEndPrint(false);
    const TKelLabelPage* page = Page();
    // The label ends at once when it may not print, or when the page outputs rich text but this
    // label does not print through RTF.
    if (!GetPrintOk() || (!RtfPrint() && page && page->RichTextOutput())) {
        SetEndPrint(true);
        return;
    }
    SetFirstTime(true);
    if (!FVariable)
        return;
    ResetDrawer();
    FRtfDraw->SetOutRect(Bounds(100, 100, Width() - 2 * BorderMargin(), 2000));
    LoadDocument();
}

int32_t TKelRichTextLabel::SpendHeight(TKelLabelPage*, int32_t Space)
{
    if (!GetPrintOk() || !FVariable)
        return 0;
    FRtfDraw->ClearPrintCount();
    RefreshDrawerFont();
    // A label that does not stretch always needs exactly its box, down to its bottom.
    if (!Stretch())
        return Top() + Height();
    const int32_t margins = 2 * BorderMargin() + FBottomMargin;
    if (FirstTime()) {
        // When the room below Top cannot hold the designed height, the label asks only for that
        // height.
        if (Space != NoSpaceLimit && Space - Top() < Height())
            return Top() + Height();
        // For example, Space 500, Top 40 and margins 9 measure in 451. A measured height of 200
        // returns the larger of 249 and Top + Height.
        const int32_t measured = MeasuredHeight(Room(Space) - Top() - margins);
        return std::max(measured + Top() + margins, Top() + Height());
    }
    // A continuation piece starts at the page's current line, not at Top. The extra pixel matches
    // the YPos + 1 start in PrintHeight.
    return MeasuredHeight(Room(Space) - margins) + margins + 1;
}

int32_t TKelRichTextLabel::PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t)
{
    TIvoCanvas* canvas = CanvasOf(Page);
    if (!GetPrintOk() || !FVariable || !canvas) {
        SetEndPrint(true);
        return 0;
    }
    const bool first = FirstTime();
    // Continuation pieces start one pixel below the page's current position; the first starts at
    // the label's Top.
    int32_t top = Page->YPos() + 1;
    if (first) {
        BeforePrint();
        top = Page->YPos() + Top();
        if (Space != NoSpaceLimit)
            Space -= Top();
    }
    const TRect box = Bounds(Page->XPos() + Left(), top, Width(), Room(Space));
    int32_t reached = PrintMemo(*canvas, box, Space);
    // PrintMemo's height counts from the box's top, so the first piece adds the label's offset.
    if (first)
        reached += Top();
    if (EndPrint())
        AfterPrint();
    // Later calls in this run are treated as continuation pieces.
    SetFirstTime(false);
    return reached;
}

// The document goes to the writer whole, in the column of the label's box.
void TKelRichTextLabel::PrintRtf(TKelLabelPage*, TKelLabelRtf& Rtf, int32_t PrintRow)
{
    if (!GetPrintOk())
        return;
    if (!RtfPrint()) {
        SetEndPrint(true);
        return;
    }
    // The label writes only in its own row of the RTF output.
    if (PrintRow != RtfRow())
        return;
    BeforePrint();
    if (ActiveVariable()) {
        const QByteArray document = FVariable->AsStream().Data();
        // Twips are 1440 per inch. For example, 100 pixels at 96 ppi give 1500.
        const auto twips = [this](int32_t Pixels) { return int32_t(Round(double(Pixels) / GetPPI() * 1440)); };
        const int32_t margin = BorderMargin();
        Rtf.RichText(document, *Font(), FSetDefaultFont, twips(Left() + margin), twips(Width() - 2 * margin));
    }
    AfterPrint();
    SetEndPrint(true);
}

// --- Registration ---

IVO_REGISTER_CLASSES(Ivortfc)
{
    const QStringList clipTypeNames{"ctDefault", "ctClip", "ctNoClip"};
    const QStringList verticalAlignNames{"laTop", "laMiddle", "laBottom", "laCenterVert"};
    const QStringList horizontalAlignNames{"laLeft", "laCenter", "laRight"};
    const QStringList borderTypeNames{"btNone", "btSingle", "btUnderLine", "btSmall"};
    const QStringList shadeNames{"spNone", "spVeryDark", "spDark", "spMedDark", "spMedium", "spMedLight", "spLight"};
    // Transparent and Shade come before the rest, as on the other labels,
    // so that a stored shade (which turns Transparent off) wins.
    RegisterClass<TKelRichTextLabel>()
        .Component("Variable", &TKelRichTextLabel::Variable, &TKelRichTextLabel::SetVariable)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Enumeration("ClipType", clipTypeNames, &TKelLabel::ClipType, &TKelLabel::SetClipType).Default(ctDefault)
        .Enumeration("AlignVertical", verticalAlignNames, &TKelLabel::AlignVertical, &TKelLabel::SetAlignVertical)
        .Default(laBottom)
        .Enumeration("AlignHorizontal", horizontalAlignNames, &TKelLabel::AlignHorizontal,
                     &TKelLabel::SetAlignHorizontal)
        .Default(laLeft)
        .Boolean("Stretch", &TKelLabel::Stretch, &TKelLabel::SetStretch).Default(false)
        .Enumeration("BorderType", borderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Enumeration("Shade", shadeNames, &TKelLabel::Shade, &TKelLabel::SetShade).Default(spNone)
        .Integer("BorderMargin", &TKelLabel::BorderMargin, &TKelLabel::SetBorderMargin).Default(2)
        .Integer("BottomMargin", &TKelRichTextLabel::BottomMargin, &TKelRichTextLabel::SetBottomMargin)
        .Boolean("SetDefaultFont", &TKelRichTextLabel::SetDefaultFont, &TKelRichTextLabel::SetSetDefaultFont)
        .Default(false);
}

}  // namespace ivo
