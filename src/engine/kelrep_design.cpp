// The report components on the design surface: arrival of a new report,
// band heads and stacking, minimizing, the deletion rules and the messages
// the components post. None of it runs off the design surface.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/designintf.h"
#include "host/devicecontext.h"
#include "host/filer.h"
#include "labels/kelctrl.h"
#include "output/ivoout.h"
#include "output/ivoutil.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace ivo {

namespace {

// Clears a flag however the guarded work ends.
template <typename Clear>
class TReentryGuard {
public:
    explicit TReentryGuard(Clear Do) : FClear(std::move(Do)) {}
    ~TReentryGuard() { FClear(); }
    TReentryGuard(const TReentryGuard&) = delete;
    TReentryGuard& operator=(const TReentryGuard&) = delete;

private:
    Clear FClear;
};

// A control is being destroyed with something above it: its form (which
// marks everything it owns first) or a parent control freeing its children.
bool GoingWithItsContainer(const TControl& Control)
{
    if (Control.ComponentState().Contains(csDestroying))
        return true;
    for (const TWinControl* p = Control.Parent(); p; p = p->Parent())
        if (p->ComponentState().Contains(csDestroying))
            return true;
    return false;
}

bool IsReading(const TComponent& Component)
{
    return Component.ComponentState().Contains(csReading) || Component.ComponentState().Contains(csLoading);
}

// Frees Component with its AllowDelete set; a failure clears it again and
// leaves the component as it was.
template <typename T>
void FreeAllowed(T& Component)
{
    Component.SetAllowDelete(true);
    try {
        Component.Free();
    } catch (...) {
        Component.SetAllowDelete(false);
        Component.ExcludeState(csDestroying);
    }
}

const QString BandRefused = QStringLiteral("You are not allowed to delete a band outside of the page manager.");
const QString GroupRefused = QStringLiteral("You are not allowed to delete a group outside of the page manager");
const QString PageRefused = QStringLiteral("You cannot delete this Group Page");
const QString ReportQuestion = QStringLiteral("Are you sure you want to delete this report?");
const QString SubDataRepeat = QStringLiteral("Look in the help on how to set repeat on a subdata band.");

constexpr int MinimizedWidth = 82;
constexpr int MinimizedHeight = 44;

}  // namespace

// --- Helpers ---

void KelDesignerModified(const TComponent* Component)
{
    if (Component && Component->Designing())
        NotifyDesignerModified(Component);
}

void KelArrowPoints(int Width, int Height, TPoint (&Points)[3])
{
    Points[0] = TPoint{1, Height - 1};
    Points[1] = TPoint{Width / 2, 1};
    Points[2] = TPoint{Width - 1, Height - 1};
}

bool KelTextLabelToVarLabel(QString& FormText, const QString& Name)
{
    if (Name.isEmpty())
        return false;
    const bool crlf = FormText.contains(QLatin1String("\r\n"));
    QStringList lines = FormText.split(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    bool changed = false;
    // FormText keeps whichever line ending it already uses: it is split on CRLF if any CRLF is
    // present, otherwise on LF, and rejoined the same way only when a line changed. An empty Name
    // returns false at once and leaves the text untouched.
    for (QString& line : lines) {
        // Only the label's own object line: "object <Name>: TKelTextLabel",
        // so a label whose name merely ends in Name is left alone.
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("object "), Qt::CaseInsensitive))
            continue;
        // Seven characters is the length of "object ", so rest starts at the name. For example, "
        // object Lbl1: TKelTextLabel" gives rest "Lbl1: TKelTextLabel", and the line becomes "
        // object Lbl1: TKelvarlabel" with its indent kept.
        const QString rest = trimmed.mid(7).trimmed();
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0 || rest.left(colon).trimmed().compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        if (rest.mid(colon + 1).trimmed().compare(QLatin1String("TKelTextLabel"), Qt::CaseInsensitive) != 0)
            continue;
        // The trimmed line starts with "object", and leading whitespace holds no 'o', so this
        // finds where the indent ends.
        const qsizetype indent = line.indexOf(QLatin1Char('o'), 0, Qt::CaseInsensitive);
        line = line.left(indent) + QStringLiteral("object ") + rest.left(colon).trimmed() +
               QStringLiteral(": TKelvarlabel");
        changed = true;
    }
    if (changed)
        FormText = lines.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    return changed;
}

// --- TKelNoScaleBtn ---

void TKelNoScaleBtn::SetPicture(std::unique_ptr<TGraphic> Value)
{
    FPicture = std::move(Value);
    Invalidate();
}

void TKelNoScaleBtn::SetMargin(int Value)
{
    FMargin = Value;
    Invalidate();
}

void TKelNoScaleBtn::Paint()
{
    TSpeedButton::Paint();
    if (!FPicture || FPicture->Empty() || !PaintDC())
        return;
    // A negative margin centres the picture horizontally. For example, a 30-pixel button with a
    // 16-pixel picture gives left = 7. The picture is always centred vertically.
    const int left = FMargin >= 0 ? FMargin : (Width() - FPicture->Width()) / 2;
    const int top = (Height() - FPicture->Height()) / 2;
    TCanvas(PaintDC()).Draw(left, top, FPicture.get());
}

// --- TKelBandHead ---

TKelBandHead::TKelBandHead(TComponent* AOwner, TKelBand* Band) : TCustomPanel(AOwner), FBand(Band)
{
    SetBevelOuter(bvNone);
    SetCaption(QString());
    SetHeight(StripHeight);
    // Every child is parented to the strip and laid out at fixed x positions across the 15-pixel
    // height.
    FArrow = new TPaintBox(this);
    FArrow->SetParent(this);
    FArrow->SetBounds(25, 0, StripHeight, StripHeight);
    FArrow->OnPaint = [this](TPersistent* Sender) { PaintArrow(Sender); };
    Fnamelabel = new TLabel(this);
    Fnamelabel->SetParent(this);
    Fnamelabel->SetBounds(50, 1, 100, StripHeight - 2);
    Fnamelabel->Font()->SetName(QStringLiteral("Arial"));
    Fnamelabel->Font()->SetSize(7);
    Fvisiblecheck = MakeCheck(QStringLiteral("Visible"), 175);
    FNewPageCheck = MakeCheck(QStringLiteral("New Page"), 275);
    FNewPageRepeatCheck = MakeCheck(QStringLiteral("Repeat"), 375);
    FStretchCheck = MakeCheck(QStringLiteral("Stretch"), 475);
}

TCheckBox* TKelBandHead::MakeCheck(const QString& Caption, int Left)
{
    auto* check = new TCheckBox(this);
    check->SetParent(this);
    check->SetCaption(Caption);
    check->SetBounds(Left, 0, 75, StripHeight);
    check->Font()->SetName(QStringLiteral("Arial"));
    check->Font()->SetSize(7);
    check->OnClick = [this](TPersistent* Sender) { CheckClicked(Sender); };
    return check;
}

void TKelBandHead::Refresh()
{
    // SetChecked below may fire the boxes' OnClick. While this flag is set, CheckClicked returns
    // early, so copying the band in never writes back. The guard clears the flag even if a getter
    // throws.
    FRefreshing = true;
    const TReentryGuard guard([this] { FRefreshing = false; });
    Fnamelabel->SetCaption(FBand->BandName().isEmpty() ? FBand->Name() : FBand->BandName());
    Fvisiblecheck->SetChecked(FBand->Visible());
    FNewPageCheck->SetChecked(FBand->NewPage());
    FNewPageRepeatCheck->SetChecked(FBand->NewPageRepeat());
    FStretchCheck->SetChecked(FBand->Stretch());

    const TKelPage* page = FBand->Page();
    const bool pageHeader = page && page->PageHead() == FBand;
    const bool reportHeader = page && page->Head() == FBand;
    // Footer-like means the page footer or any overlay band. They lose New Page, Repeat and
    // Stretch. Page and report headers lose New Page, page headers also lose Repeat, and subdata
    // bands lose only Repeat.
    const bool footerLike = (page && page->PageFoot() == FBand) || dynamic_cast<TKelOverlayBand*>(FBand);
    const bool subData = dynamic_cast<TKelSubDataBand*>(FBand) != nullptr;
    FNewPageCheck->SetVisible(!pageHeader && !reportHeader && !footerLike);
    FNewPageRepeatCheck->SetVisible(!pageHeader && !footerLike && !subData);
    FStretchCheck->SetVisible(!footerLike);
}

void TKelBandHead::CheckClicked(TPersistent* Sender)
{
    if (FRefreshing)
        return;
    // Only the four boxes made by MakeCheck route their clicks here, so Sender is always one of
    // them.
    auto* check = static_cast<TCheckBox*>(Sender);
    if (check == Fvisiblecheck)
        FBand->SetVisible(check->Checked());
    else if (check == FNewPageCheck)
        FBand->SetNewPage(check->Checked());
    else if (check == FNewPageRepeatCheck)
        FBand->SetNewPageRepeat(check->Checked());
    else if (check == FStretchCheck)
        FBand->SetStretch(check->Checked());
    // The band may have refused the value: the box shows what it holds.
    Refresh();
    KelDesignerModified(FBand);
}

void TKelBandHead::PaintArrow(TPersistent*)
{
    HDC dc = FArrow->PaintDC();
    if (!dc)
        return;
    TPoint points[3];
    // For the 15 × 15 box, the corners are (1,14), (7,1) and (14,14): an upward triangle filled
    // black.
    KelArrowPoints(FArrow->Width(), FArrow->Height(), points);
    dc->SelectObject(GetStockObject(BLACK_PEN));
    dc->SelectObject(GetStockObject(BLACK_BRUSH));
    dc->Polygon(points, 3);
}

// --- Bands ---

bool TKelBand::OkDelete() const
{
    // Deletion is allowed off the design surface, when SafeDelete set FAllowDelete, while an owner
    // or parent is being destroyed, for a band with no parent, or for one inherited from an
    // ancestor form.
    return !Designing() || FAllowDelete || GoingWithItsContainer(*this) || !Parent() ||
           ComponentState().Contains(csAncestor);
}

void TKelBand::ValidateFree()
{
    // The base check runs first, so its own refusals come before this one. Throwing here makes
    // FreeAllowed undo its flags.
    TCustomPanel::ValidateFree();
    if (!OkDelete())
        throw Exception(BandRefused);
}

void TKelBand::SafeDelete()
{
    FreeAllowed(*this);
}

TKelBandHead* TKelBand::BandHead() const
{
    if (!FPage)
        return nullptr;
    // This is a linear search of the page's strips. It returns nullptr with no page or before
    // SyncBandHeads has made this band's strip.
    for (TKelBandHead* head : FPage->BandHeads())
        if (head->Band() == this)
            return head;
    return nullptr;
}

void TKelBand::RefreshHead()
{
    if (TKelBandHead* head = BandHead())
        head->Refresh();
}

bool TKelBand::KelDropOK(TPersistent* Source) const
{
    TKelReport* report = Report();
    // The default designer object always refuses, so drops happen only once the design-time tools
    // have installed theirs.
    return Designing() && report && report->RepDesign() && report->RepDesign()->KelDropOK(Source);
}

void TKelBand::KelDroplabels(TPersistent* Source, int X, int Y)
{
    if (KelDropOK(Source))
        Report()->RepDesign()->KelDroplabels(Source, this, X, Y);
}

void TKelBand::WndProc(TMessage& Message)
{
    if (Message.Msg != KM_KELLABEL) {
        TCustomPanel::WndProc(Message);
        return;
    }
    // The label may have gone since it was written (a cut): its name was
    // kept when it left.
    QString name;
    // LParam carries the label's pointer. It is looked up among the current labels, or among the
    // names kept when it was written. If neither holds it, name stays empty and
    // KelTextLabelToVarLabel leaves the clipboard alone.
    auto* label = reinterpret_cast<TControl*>(Message.LParam);
    if (std::find(FLabels.begin(), FLabels.end(), label) != FLabels.end())
        name = label->Name();
    else if (auto gone = FWrittenLabelNames.find(label); gone != FWrittenLabelNames.end())
        name = gone->second;
    // The kept names serve a single message, so a later message cannot resolve a stale pointer.
    FWrittenLabelNames.clear();
    QString text = TApplication::ClipboardText();
    if (KelTextLabelToVarLabel(text, name))
        TApplication::SetClipboardText(text);
}

void TKelBand::Paint()
{
    TCustomPanel::Paint();
    HDC dc = PaintDC();
    if (!dc)
        return;
    if (FShade != spNone)
        IvoShadeRect(dc, ClientRect(), FShade);
    if (FPage) {
        // The dotted line is drawn at the page's PageWidth, at the same x on every band.
        const int x = FPage->PageWidth();
        dc->SelectObject(CreatePen(PS_DOT, 1, clBlack));
        dc->MoveTo(x, 0);
        dc->LineTo(x, Height());
    }
    TIvoCanvas canvas;
    // The border is measured in the page's resolution if the band has a page, otherwise in the
    // screen's. The rectangle below ends at Width()-1 and Height()-1 so its right and bottom edges
    // stay inside the band.
    canvas.SetPixelsPerInchX(FPage ? FPage->PixelsPerInch() : TApplication::ScreenPixelsPerInch());
    canvas.SetPixelsPerInchY(FPage ? FPage->PixelsPerInch() : TApplication::ScreenPixelsPerInch());
    canvas.SetHandle(dc);
    KelDrawBorder(canvas, Rect(0, 0, Width() - 1, Height() - 1), FBorderType, true);
}

void TKelBand::BoundsChanged()
{
    TCustomPanel::BoundsChanged();
    // Nothing is rearranged while the band is being read, because the page arranges all its bands
    // itself once loading ends.
    if (!Designing() || !FPage || IsReading(*this))
        return;
    // Vertical dividers always run the band's full height.
    for (TControl* label : FLabels)
        if (label->InheritsFrom("TKelVerticalDivider") && label->Height() != Height())
            label->SetHeight(Height());
    // ArrangeBands sets this band's bounds again, but it is not re-entered here, because its
    // psArrangeBands flag makes the nested call return.
    FPage->ArrangeBands();
    if (TKelReport* report = Report(); report && report->RepDesign())
        report->RepDesign()->RepositionButtons();
}

void TKelBand::MouseMove(TShiftState Shift, int X, int Y)
{
    if (Designing())
        if (TKelReport* report = Report(); report && report->RepDesign())
            report->RepDesign()->RulerXY(X, Y + Top());
    TCustomPanel::MouseMove(Shift, X, Y);
}

void TKelSubDataBand::SetNewPageRepeat(bool Value)
{
    // Only switching Repeat on from the designer is refused. Reading and switching off pass
    // through. RefreshHead puts the strip's box back to the value the band still holds.
    if (Value && Designing() && !IsReading(*this)) {
        TApplication::MessageBox(SubDataRepeat, QString(), TApplication::MB_OK);
        RefreshHead();
        return;
    }
    TKelBand::SetNewPageRepeat(Value);
}

// --- Groups ---

bool TKelGroup::OkDelete() const
{
    return !Designing() || FAllowDelete || GoingWithItsContainer(*this) || !Parent() ||
           ComponentState().Contains(csAncestor);
}

void TKelGroup::ValidateFree()
{
    TControl::ValidateFree();
    if (!OkDelete())
        throw Exception(GroupRefused);
}

void TKelGroup::SafeDelete()
{
    FreeAllowed(*this);
}

// --- Pages ---

bool TKelPage::DesignSurface() const
{
    return Designing() && !ComponentState().Contains(csDestroying);
}

bool TKelPage::OkDelete() const
{
    // Unlike bands and groups, a page inherited from an ancestor is not exempt here.
    return !Designing() || FAllowDelete || GoingWithItsContainer(*this) || !Parent();
}

void TKelPage::ValidateFree()
{
    TScrollBox::ValidateFree();
    if (!OkDelete())
        throw Exception(PageRefused);
}

void TKelPage::SafeDelete()
{
    FreeAllowed(*this);
}

void TKelPage::DeleteAllGroups()
{
    // Each group leaves Groups while it is destroyed: walk the groups the
    // page held when the deletion started, not list positions.
    const std::vector<TKelGroup*> groups = FGroups;
    for (TKelGroup* group : groups)
        if (std::find(FGroups.begin(), FGroups.end(), group) != FGroups.end())
            group->SafeDelete();
}

void TKelPage::SetPageManager(TForm* Value)
{
    if (FPageManager == Value)
        return;
    // The old manager stops notifying this page, and the new one will tell it when it is freed.
    if (FPageManager)
        RemoveFreeNotification(FPageManager);
    FPageManager = Value;
    if (FPageManager)
        FreeNotification(FPageManager);
}

void TKelPage::FreePageManager()
{
    // The field is cleared before Free, so any notification raised while the manager is freed
    // finds no manager to act on.
    TForm* manager = std::exchange(FPageManager, nullptr);
    if (!manager)
        return;
    RemoveFreeNotification(manager);
    manager->Free();
}

void TKelPage::UpdatePageManager()
{
    if (!Designing() || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying) ||
        !FPageManager)
        return;
    // Posting lets the manager rebuild its lists later, after the current change has finished.
    FPageManager->PostMessage(KM_UPDATELISTS);
}

void TKelPage::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // On the design surface, a page's bounds are always taken from the report, whatever is asked.
    // For example, an 800 × 600 report gives a page at (35,55) of 745 × 525. A report narrower
    // than 55 pixels gives width 0.
    if (Designing() && FReport && !ComponentState().Contains(csReading)) {
        ALeft = 35;
        ATop = 55;
        AWidth = std::max(0, FReport->Width() - 55);
        AHeight = std::max(0, FReport->Height() - 75);
    }
    TScrollBox::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKelPage::ScrollPositionChanged()
{
    TScrollBox::ScrollPositionChanged();
    if (Designing() && FReport && FReport->RepDesign())
        FReport->RepDesign()->RepositionButtons();
}

void TKelPage::SyncBandHeads()
{
    std::vector<TKelBandHead*> heads;
    // Existing strips are reused by band. New strips are owned and parented by the page, and
    // strips whose band has gone are freed. Afterwards FBandHeads has exactly one strip per band,
    // in FBands order, which ArrangeBands relies on when it indexes both lists together.
    for (TKelBand* band : FBands) {
        auto found = std::find_if(FBandHeads.begin(), FBandHeads.end(),
                                  [band](const TKelBandHead* h) { return h->Band() == band; });
        TKelBandHead* head = found != FBandHeads.end() ? *found : nullptr;
        if (!head) {
            head = new TKelBandHead(this, band);
            head->SetParent(this);
        }
        heads.push_back(head);
    }
    for (TKelBandHead* old : FBandHeads)
        if (std::find(heads.begin(), heads.end(), old) == heads.end())
            old->Free();
    FBandHeads = heads;
}

void TKelPage::DropBandHead(TKelBand* Band)
{
    auto found = std::find_if(FBandHeads.begin(), FBandHeads.end(),
                              [Band](const TKelBandHead* h) { return h->Band() == Band; });
    if (found == FBandHeads.end())
        return;
    TKelBandHead* head = *found;
    FBandHeads.erase(found);
    // While the page is being destroyed, the strip is only removed from the list and is not freed
    // here.
    if (!ComponentState().Contains(csDestroying))
        head->Free();
}

void TKelPage::FreeBandHeads()
{
    // The list is emptied before the strips are freed, so nothing reached during the frees finds a
    // freed strip in it.
    const std::vector<TKelBandHead*> heads = std::exchange(FBandHeads, {});
    for (TKelBandHead* head : heads)
        head->Free();
}

void TKelPage::ArrangeBands()
{
    // Nothing is done off the design surface, with four or fewer bands, while reading, during a
    // band insertion, or when this call is nested inside another arrangement.
    if (!DesignSurface() || FBands.size() <= 4 || IsReading(*this) || FPageState.Contains(psInsertBand) ||
        FPageState.Contains(psArrangeBands))
        return;
    FPageState.Include(psArrangeBands);
    const TReentryGuard guard([this] { FPageState.Exclude(psArrangeBands); });
    SyncBandHeads();
    // Children stand in content coordinates here, so the stack starts at
    // the top-left corner whatever the scroll position; the bands reach at
    // least past the right edge of what is visible.
    const int scrolled = HorzScrollBar()->Position();
    // For example, with PageWidth 600, scroll position 0 and a client width of 400, width =
    // max(650, 450) = 650.
    const int width = std::max(PageWidth() + 50, scrolled + Width() + 50);
    int top = 0;
    // Each band is followed by its strip. For example, bands 40 and 30 pixels high are placed at
    // tops 0 and 55, their strips at 40 and 85, and the stack ends at 100.
    for (size_t i = 0; i < FBands.size(); ++i) {
        TKelBand* band = FBands[i];
        band->SetBounds(0, top, width, band->Height());
        top += band->Height();
        TKelBandHead* head = FBandHeads[i];
        head->SetBounds(0, top, width, TKelBandHead::StripHeight);
        head->Refresh();
        top += TKelBandHead::StripHeight;
    }
    UpdateScrollRange();
    if (FReport && FReport->RepDesign()) {
        FReport->RepDesign()->RulerUpdate();
        FReport->RepDesign()->RepositionButtons();
    }
}

void TKelPage::Loaded()
{
    TScrollBox::Loaded();
    if (!DesignSurface())
        return;
    // Calling SetBounds with the current values reapplies the placement it forces from the report,
    // now that loading has finished.
    SetBounds(Left(), Top(), Width(), Height());
    OrderBands();
    ArrangeBands();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RulerUpdate();
    // Every strip is refreshed here, including when ArrangeBands returned early because of the
    // band count.
    for (TKelBandHead* head : FBandHeads)
        head->Refresh();
}

void TKelPage::WndProc(TMessage& Message)
{
    if (Message.Msg != KM_ADDMAINBANDS) {
        TScrollBox::WndProc(Message);
        return;
    }
    if (!DesignSurface() || ComponentState().Contains(csLoading) || !FBands.empty())
        return;
    // The rest of the drop (naming, the report's own page) comes first.
    TApplication::ProcessMessages();
    // The checks are repeated because the messages just processed may have added bands or started
    // destroying the page.
    if (FBands.empty() && DesignSurface())
        AddMainBands();
}

// --- The report ---

bool TKelReport::OkDelete() const
{
    // No AllowDelete flag applies to the report. On the design surface, with a parent and no
    // destroyed container, ValidateFree asks instead of refusing outright.
    return !Designing() || GoingWithItsContainer(*this) || !Parent();
}

void TKelReport::ValidateFree()
{
    TScrollBox::ValidateFree();
    if (OkDelete())
        return;
    if (TApplication::MessageBox(ReportQuestion, QStringLiteral("Delete?"), TApplication::MB_YESNO) !=
        TApplication::IDYES)
        Abort();
}

void TKelReport::BeforeDestruction()
{
    // The designer object's buttons and rulers are the report's: they go
    // before the report frees what it owns.
    FRepDesign.reset();
    // FRepDesign is reset before the base BeforeDestruction runs.
    TScrollBox::BeforeDestruction();
}

void TKelReport::SetParent(TWinControl* AParent)
{
    TScrollBox::SetParent(AParent);
    if (AParent && Designing())
        PostMessage(KM_ADDPAGE);
}

void TKelReport::WndProc(TMessage& Message)
{
    if (Message.Msg != KM_ADDPAGE) {
        TScrollBox::WndProc(Message);
        return;
    }
    if (Designing() && !ComponentState().Contains(csDestroying) && !FPage)
        ToolAddPage();
}

void TKelReport::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (Designing() && !IsReading(*this)) {
        // While minimized, only the position is remembered in FMLeft and FMTop, and the size is
        // forced to 82 × 44. Otherwise the whole rectangle is remembered for restoring. Nothing is
        // recorded while reading.
        if (FMinimized) {
            FMLeft = ALeft;
            FMTop = ATop;
            AWidth = MinimizedWidth;
            AHeight = MinimizedHeight;
        } else {
            FSLeft = ALeft;
            FSTop = ATop;
            FSWidth = AWidth;
            FSHeight = AHeight;
        }
    }
    TScrollBox::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKelReport::BoundsChanged()
{
    TScrollBox::BoundsChanged();
    if (!Designing())
        return;
    for (TKelPage* page : FPages)
        page->SetBounds(page->Left(), page->Top(), page->Width(), page->Height());
    if (FRepDesign)
        FRepDesign->RepositionButtons();
}

void TKelReport::SetMinimized(bool Value)
{
    if (!Designing() || IsReading(*this)) {
        // Outside designing, or while reading, only the flag is stored. Loaded applies it later
        // through ApplyMinimized.
        FMinimized = Value;
        return;
    }
    if (FMinimized == Value)
        return;
    if (Value) {
        FSLeft = Left();
        FSTop = Top();
        FSWidth = Width();
        FSHeight = Height();
        FSAlign = Align();
        // FMinimized is set before SetBounds so that SetBounds takes its minimized branch.
        // Alignment is switched off so it cannot resize the report back.
        FMinimized = true;
        SetAlign(alNone);
        SetBounds(FMLeft, FMTop, MinimizedWidth, MinimizedHeight);
    } else {
        // FMinimized is cleared first so that SetBounds does not force 82 × 44, and records the
        // restored rectangle as the full-size one. The alignment is held in a local because
        // restoring bounds and alignment goes through these setters.
        FMinimized = false;
        const TAlign align = FSAlign;
        SetBounds(FSLeft, FSTop, FSWidth, FSHeight);
        SetAlign(align);
        FSAlign = align;
    }
    if (FRepDesign)
        FRepDesign->SetMinMax();
}

void TKelReport::ApplyMinimized()
{
    if (!FMinimized)
        return;
    SetAlign(alNone);
    SetBounds(FMLeft, FMTop, MinimizedWidth, MinimizedHeight);
}

void TKelReport::Loaded()
{
    TScrollBox::Loaded();
    if (!Designing())
        return;
    // The resolution is taken from the screen the design surface is on, after the base Loaded has
    // run.
    FPixelsPerInch = TApplication::ScreenPixelsPerInch();
    ApplyMinimized();
    if (FRepDesign)
        FRepDesign->SetMinMax();
}

}  // namespace ivo
