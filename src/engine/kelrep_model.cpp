// The report tree: parents, the page's lists, removal, naming and the
// creation of main and group bands.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/sysutils.h"
#include "output/ivofile.h"
#include "output/ivoout.h"
#include "printing/kelutil.h"

#include <algorithm>

namespace ivo {

// Design-time hook, null until set; the TKelReport constructor calls it only while designing and
// only when it is non-null.
TKelDesignCreate KelDesignCreate = nullptr;

namespace {

// Appends Item only when no equal pointer is present, so lists filled through it stay free of
// duplicates; the search is linear.
template <typename T>
void AddOnce(std::vector<T*>& List, T* Item)
{
    if (std::find(List.begin(), List.end(), Item) == List.end())
        List.push_back(Item);
}

// Erases every occurrence of Item and does nothing when it is absent, so removing twice or
// removing an unknown item is harmless.
template <typename T>
void RemoveAll(std::vector<T*>& List, const T* Item)
{
    List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

template <typename T>
bool Holds(const std::vector<T*>& List, const T* Item)
{
    return std::find(List.begin(), List.end(), Item) != List.end();
}

}  // namespace

// --- TKelReserveSpace ---

void TKelReserveSpace::Assign(const TPersistent* Source)
{
    // A source of another type falls back to the base Assign; a matching source copies the band
    // pointer, so both objects then refer to the same band.
    const auto* other = dynamic_cast<const TKelReserveSpace*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    FBand = other->FBand;
    FBandCount = other->FBandCount;
    FSpace = other->FSpace;
}

int32_t TKelReserveSpace::Reserve() const
{
    // With a band, the band's height times FBandCount plus FSpace (height 20, count 3, space 5
    // gives 65); without a band, only FSpace.
    return FBand ? FBand->Height() * FBandCount + FSpace : FSpace;
}

// --- TKelBand ---

TKelBand::TKelBand(TComponent* AOwner)
    : TCustomPanel(AOwner),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()),
      FReserveSpace(std::make_unique<TKelReserveSpace>(this))
{
    SetColor(clBtnFace);
    SetParentColor(true);
}

TKelBand::~TKelBand() = default;

TKelReport* TKelBand::Report() const
{
    // Null while the band stands on no page.
    return FPage ? FPage->Report() : nullptr;
}

bool TKelBand::AcceptsPage(TWinControl* AParent) const
{
    // Any TKelPage is accepted here; the attached kinds override this to require a TKelGrouppage.
    return dynamic_cast<TKelPage*>(AParent) != nullptr;
}

void TKelBand::SetParent(TWinControl* AParent)
{
    // Giving the current parent again returns before any list is touched, so a band is never
    // inserted twice.
    if (AParent == Parent())
        return;
    // An unsuitable parent stops here, before the band leaves its old page.
    if (AParent && !AcceptsPage(AParent))
        Abort();
    // The old page's lists are left before the new ones are joined; the kind list exists only on
    // group pages.
    if (FPage) {
        if (auto* groupPage = dynamic_cast<TKelGrouppage*>(FPage))
            LeavePageKindList(groupPage);
        FPage->RemoveBand(this);
        FPage = nullptr;
    }
    if (auto* page = dynamic_cast<TKelPage*>(AParent)) {
        if (auto* groupPage = dynamic_cast<TKelGrouppage*>(page))
            JoinPageKindList(groupPage);
        FPage = page;
        // The band is in the page's lists before the base SetParent runs, so anything that reacts
        // to the reparenting already finds it there.
        page->InsertBand(this);
    }
    TCustomPanel::SetParent(AParent);
}

void TKelBand::BeforeDestruction()
{
    // Leave the page's lists even when no owner will announce the removal.
    TCustomPanel::BeforeDestruction();
    // FPage is cleared after leaving, so later calls during destruction no longer reach the page.
    if (FPage) {
        if (auto* groupPage = dynamic_cast<TKelGrouppage*>(FPage))
            LeavePageKindList(groupPage);
        FPage->RemoveBand(this);
        FPage = nullptr;
    }
}

void TKelBand::Loaded()
{
    TCustomPanel::Loaded();
    // The print-when condition also gets the end-of-load step.
    FPrintWhen.Loaded();
}

TKelLevel* TKelBand::ExprLevel()
{
    // Only a TKelSubBand evaluates expressions at its main band's update level; other kinds,
    // including those that override GetMainBand, use their own.
    if (dynamic_cast<TKelSubBand*>(this))
        return GetMainBand()->UpdateLevel();
    return UpdateLevel();
}

TKelVarPage* TKelBand::ExprPage()
{
    return FPage;
}

void TKelBand::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomPanel::Notification(AComponent, Operation);
    FPrintWhen.Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Only labels held by this band are handled; while designing, the label's name is recorded
    // before it leaves the band and the page.
    if (auto* control = dynamic_cast<TControl*>(AComponent); control && Holds(FLabels, control)) {
        if (Designing())
            FWrittenLabelNames[control] = control->Name();
        RemoveAll(FLabels, control);
        if (FPage)
            FPage->RemoveLabel(control);
    }
    // The reserve space must not keep pointing at a band that is being removed.
    if (AComponent == FReserveSpace->Band())
        FReserveSpace->SetBand(nullptr);
    // The references below would otherwise dangle.
    if (AComponent == FUpdateLevel)
        FUpdateLevel = nullptr;
    if (AComponent == FBand)
        FBand = nullptr;
}

// The page manager and the head are refreshed only on a real change of name.
void TKelBand::SetBandName(const QString& Value)
{
    if (FBandName == Value)
        return;
    FBandName = Value;
    if (FPage)
        FPage->UpdatePageManager();
    RefreshHead();
    Invalidate();
}

void TKelBand::SetVisible(bool Value)
{
    // No equality check: every call refreshes the head.
    TCustomPanel::SetVisible(Value);
    RefreshHead();
}

void TKelBand::SetStretch(bool Value)
{
    if (FStretch == Value)
        return;
    FStretch = Value;
    RefreshHead();
    Invalidate();
}

void TKelBand::SetNewPage(bool Value)
{
    // Unlike SetStretch, every call refreshes the head, changed or not.
    FNewPage = Value;
    RefreshHead();
}

void TKelBand::SetNewPageRepeat(bool Value)
{
    FNewPageRepeat = Value;
    RefreshHead();
}

void TKelBand::SetBorderType(TKelBorderType Value)
{
    if (FBorderType == Value)
        return;
    FBorderType = Value;
    Invalidate();
}

void TKelBand::SetShade(TIvoShadePercent Value)
{
    if (FShade == Value)
        return;
    FShade = Value;
    Invalidate();
}

void TKelBand::SetUpdateLevel(TKelLevel* Value)
{
    // A plain assignment; the reference is cleared again in Notification when the level is
    // removed.
    FUpdateLevel = Value;
}

void TKelBand::SetOrder(int32_t Value)
{
    if (FOrder == Value)
        return;
    FOrder = Value;
    ReorderPage();
}

void TKelBand::SetBand(TKelBand* Value)
{
    if (FBand == Value)
        return;
    FBand = Value;
    ReorderPage();
}

void TKelBand::ReorderPage()
{
    // Reordering is skipped without a page, outside design mode and while streaming in, where the
    // values arrive one by one.
    if (FPage && Designing() && !ComponentState().Contains(csReading))
        FPage->OrderBands();
}

TKelBand* TKelBand::GetMainBand()
{
    // A main band is its own main band; attached kinds override this to follow Band.
    return this;
}

void TKelBand::InsertLabel(TControl* Label)
{
    // The label joins both the band's list and the page's list, each at most once.
    AddOnce(FLabels, Label);
    if (FPage)
        FPage->InsertLabel(Label);
}

void TKelBand::RemoveLabel(TControl* Label)
{
    // While designing, the name of a label this band holds is kept before it is dropped.
    if (Designing() && Holds(FLabels, Label))
        FWrittenLabelNames[Label] = Label->Name();
    RemoveAll(FLabels, Label);
    if (FPage)
        FPage->RemoveLabel(Label);
}

TKelLabelPage* TKelBand::LabelPage() const
{
    return FPage;
}

bool TKelBand::PrintOk()
{
    // A continued band prints again only when FNewPageRepeat is set.
    if (!Visible() || (FContinued && !FNewPageRepeat))
        return false;
    // Outside the handler's guard: a condition that cannot be evaluated is a
    // fault of the form, and ends the run instead of hiding the band.
    if (FPrintWhen.Assigned() && !FPrintWhen.EvaluateCondition())
        return false;
    if (!OnPrintWhen)
        return true;
    // The handler starts from false, so it must set the flag to true for the band to print.
    bool result = false;
    try {
        OnPrintWhen(this, result);
    } catch (...) {
        // A failing print-when handler means the band does not print.
        return false;
    }
    return result;
}

int32_t TKelBand::PHeight()
{
    // A band that does not print takes no height, which is what GetBandListHeight adds up.
    return PrintOk() ? Height() : 0;
}

// --- Attached band kinds ---

namespace {

bool IsGroupPage(TWinControl* AParent)
{
    return dynamic_cast<TKelGrouppage*>(AParent) != nullptr;
}

// Example: A names B, B names A. Seen is {A}; B is not seen, so b becomes B and seen is {A, B};
// B's Band is A, already seen, so the walk stops and returns B.
TKelBand* MainBandOf(TKelBand* Self)
{
    // Follows Band references to the main list; a loop ends at the band
    // where it closes instead of running forever.
    std::vector<TKelBand*> seen{Self};
    TKelBand* b = Self;
    while (b->Band() && !Holds(seen, b->Band())) {
        b = b->Band();
        seen.push_back(b);
        if (b->ClassInfo().InheritsFrom("TKelBand") && !b->Band())
            break;
    }
    return b;
}

}  // namespace

TKelBand* TKelSubBand::GetMainBand()
{
    // Without a Band reference the attached band counts as its own main band.
    return Band() ? MainBandOf(this) : this;
}

void TKelSubBand::SetAbove(bool Value)
{
    if (FAbove == Value)
        return;
    FAbove = Value;
    ReorderPage();
}

// Attached kinds live only on group pages, and join and leave the page's list for their kind.
bool TKelSubBand::AcceptsPage(TWinControl* AParent) const { return IsGroupPage(AParent); }
void TKelSubBand::JoinPageKindList(TKelGrouppage* Page) { Page->InsertSubBand(this); }
void TKelSubBand::LeavePageKindList(TKelGrouppage* Page) { Page->RemoveSubBand(this); }

void TKelOverlayBand::SetFirst(bool Value)
{
    if (FFirst == Value)
        return;
    FFirst = Value;
    ReorderPage();
}

bool TKelOverlayBand::AcceptsPage(TWinControl* AParent) const { return IsGroupPage(AParent); }
void TKelOverlayBand::JoinPageKindList(TKelGrouppage* Page) { Page->InsertOverLayBand(this); }
void TKelOverlayBand::LeavePageKindList(TKelGrouppage* Page) { Page->RemoveOverLayBand(this); }

TKelBand* TKelSubDataBand::GetMainBand()
{
    return Band() ? MainBandOf(this) : this;
}

bool TKelSubDataBand::AcceptsPage(TWinControl* AParent) const { return IsGroupPage(AParent); }
void TKelSubDataBand::JoinPageKindList(TKelGrouppage* Page) { Page->InsertSubDataBand(this); }
void TKelSubDataBand::LeavePageKindList(TKelGrouppage* Page) { Page->RemoveSubDataBand(this); }

TKelBand* TKelDataHeadBand::GetMainBand()
{
    return Band() ? MainBandOf(this) : this;
}

bool TKelDataHeadBand::AcceptsPage(TWinControl* AParent) const { return IsGroupPage(AParent); }
void TKelDataHeadBand::JoinPageKindList(TKelGrouppage* Page) { Page->InsertDataHFBand(this); }
void TKelDataHeadBand::LeavePageKindList(TKelGrouppage* Page) { Page->RemoveDataHFBand(this); }

// --- TKelGroup ---

TKelGroup::TKelGroup(TComponent* AOwner) : TControl(AOwner)
{
    // A group is an invisible control that only carries data for the page.
    SetVisible(false);
}

TKelGrouppage* TKelGroup::Page() const
{
    // Null when the parent is not a group page.
    return dynamic_cast<TKelGrouppage*>(Parent());
}

void TKelGroup::SetParent(TWinControl* AParent)
{
    if (AParent == Parent())
        return;
    auto* newPage = dynamic_cast<TKelGrouppage*>(AParent);
    // Any parent other than a group page stops here, before the old page is left.
    if (AParent && !newPage)
        Abort();
    if (TKelGrouppage* oldPage = Page())
        oldPage->RemoveGroup(this);
    if (newPage)
        newPage->InsertGroup(this);
    TControl::SetParent(AParent);
}

void TKelGroup::BeforeDestruction()
{
    // Deleted by the page manager: the header and footer bands go too.
    if (FAllowDelete)
        DeleteBands();
    // Leave the page's list even when no owner will announce the removal.
    if (TKelGrouppage* page = Page())
        page->RemoveGroup(this);
    TControl::BeforeDestruction();
}

void TKelGroup::SetName(const QString& NewName)
{
    // The header and footer band names follow the group name, and the page manager then shows the
    // new names.
    TControl::SetName(NewName);
    ApplyNameToBands();
    if (TKelGrouppage* page = Page())
        page->UpdatePageManager();
}

void TKelGroup::ApplyNameToBands()
{
    // Example: a group named G1 gives the band names "G1 Header" and "G1 Footer".
    if (FHeader)
        FHeader->SetBandName(Name() + QStringLiteral(" Header"));
    if (FFooter)
        FFooter->SetBandName(Name() + QStringLiteral(" Footer"));
}

void TKelGroup::Notification(TComponent* AComponent, TOperation Operation)
{
    TControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Each reference is cleared when its component goes, so the group never holds a freed variable
    // or band.
    if (AComponent == FVariable)
        FVariable = nullptr;
    if (AComponent == FHeader)
        FHeader = nullptr;
    if (AComponent == FFooter)
        FFooter = nullptr;
}

void TKelGroup::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (TKelGrouppage* page = Page())
        page->UpdatePageManager();
}

void TKelGroup::SetLevel(int32_t Pos)
{
    // FLevel is stored directly and the group name follows it, so level 2 gives "Group: 2";
    // nothing is reordered here.
    FLevel = Pos;
    SetGroupName(QStringLiteral("Group: ") + QString::number(Pos));
}

void TKelGroup::AddBands(TWinControl* BandParent)
{
    auto makeBand = [&](const QString& Suffix, bool HeaderLevel) {
        // Both bands and their levels belong to the group's owner, not the group, and are placed
        // on BandParent.
        auto* band = new TKelBand(Owner());
        band->SetParent(BandParent);
        band->SetHeight(20);
        band->SetCaption(QStringLiteral(" "));
        // The component names come from the group name plus the suffix; the readable band names
        // are set afterwards by ApplyNameToBands.
        KelAutoSetComponentName(band, Name() + Suffix, false);
        auto* level = new TKelLevel(Owner());
        KelAutoSetComponentName(level, band->Name() + QStringLiteral("Level"), false);
        // Only the header band's level is marked as a header level.
        level->SetIsHeader(HeaderLevel);
        level->SetParent(BandParent);
        band->SetUpdateLevel(level);
        return band;
    };
    FHeader = makeBand(QStringLiteral("Header"), true);
    FFooter = makeBand(QStringLiteral("Footer"), false);
    ApplyNameToBands();
}

void TKelGroup::DeleteBands()
{
    for (TKelBand** slot : {&FHeader, &FFooter}) {
        TKelBand* band = *slot;
        if (!band)
            continue;
        // The band's level is detached and freed first, then the band leaves its page through
        // SetParent.
        if (TKelLevel* level = band->UpdateLevel()) {
            level->SetParent(nullptr);
            level->Free();
        }
        band->SetParent(nullptr);
        *slot = nullptr;
        band->Free();
    }
}

// --- TKelPage ---

TKelPage::TKelPage(TComponent* AOwner) : TScrollBox(AOwner), FPageSetup(std::make_unique<TKelPageSetup>())
{
    FPageSetup->SetPage(this);
    // Every page-setup refresh repaints the page.
    FPageSetup->OnPageRefresh = [this](TKelPageSetup*) { Invalidate(); };
    SetColor(clWhite);
    // Nine inches wide at screen resolution: 864 pixels at 96 pixels per inch.
    SetBounds(0, 0, 9 * TApplication::ScreenPixelsPerInch(), 400);
}

TKelPage::~TKelPage() = default;

void TKelPage::BeforeDestruction()
{
    FreeBandHeads();
    FreePageManager();
    // Only when FAllowDelete is set are all groups deleted here.
    if (FAllowDelete)
        DeleteAllGroups();
    // Groups go first; each leaves Groups as it goes, so walk a copy.
    const std::vector<TKelGroup*> groups = FGroups;
    for (TKelGroup* g : groups)
        if (Holds(FGroups, g))
            g->Free();
    TScrollBox::BeforeDestruction();
    // The report is left after the base destruction step, and FReport is cleared so nothing later
    // reaches it.
    if (FReport) {
        FReport->RemovePage(this);
        FReport = nullptr;
    }
}

void TKelPage::SetParent(TWinControl* AParent)
{
    if (AParent != Parent()) {
        auto* report = dynamic_cast<TKelReport*>(AParent);
        // Only a report may hold a page; any other parent stops here.
        if (AParent && !report)
            Abort();
        if (FReport) {
            FReport->RemovePage(this);
            FReport = nullptr;
        }
        if (report) {
            // InsertPage also makes this page the report's current page.
            report->InsertPage(this);
            FReport = report;
        }
        TScrollBox::SetParent(AParent);
    }
    // A page placed on a report of the design surface gets its main bands
    // once the drop is complete; also when the parent is given again. Posted
    // only once the page stands in the report, so its window is made there.
    if (AParent && Designing())
        PostMessage(KM_ADDMAINBANDS);
}

int TKelPage::PixelsPerInch() const
{
    // The report's resolution wins; without a report, the screen's is used.
    return FReport ? FReport->PixelsPerInch() : TApplication::ScreenPixelsPerInch();
}

TIvoCanvas* TKelPage::LabelCanvas() const
{
    // Null when there is no print target.
    return FPrintTo ? &FPrintTo->IvoCanvas() : nullptr;
}

void TKelPage::Notification(TComponent* AComponent, TOperation Operation)
{
    TScrollBox::Notification(AComponent, Operation);
    // The page's own removal is ignored here.
    if (Operation != opRemove || AComponent == this)
        return;
    // The plain data set is not owned: a run after it is gone runs without
    // data instead of reading freed memory.
    if (AComponent == FDataSet)
        FDataSet = nullptr;
    if (AComponent == FPageManager)
        FPageManager = nullptr;
    if (auto* source = dynamic_cast<TDataSource*>(AComponent)) {
        // When the page's own data source goes, the page drops both the source and its data set.
        if (source == DataSource()) {
            SetDataSource(nullptr);
            FDataSet = nullptr;
        }
        FDataSourceManager->ForgetDataSource(source);
        // The design tools' lists never keep a data source that is gone.
        for (size_t i = FFullDSList.size(); i-- > 0;) {
            if (FFullDSList[i] != source)
                continue;
            FFullDSList.erase(FFullDSList.begin() + qsizetype(i));
            if (qsizetype(i) < FFullDSNames.size())
                FFullDSNames.removeAt(qsizetype(i));
        }
    }
    if (AComponent->InheritsFrom("TKelLabel")) {
        RemoveLabel(static_cast<TControl*>(AComponent));
        UpdatePageManager();
    } else if (auto* var = dynamic_cast<TKelVar*>(AComponent)) {
        RemoveVar(var);
        UpdatePageManager();
    } else if (auto* level = dynamic_cast<TKelLevel*>(AComponent)) {
        RemoveLevel(level);
        UpdatePageManager();
    } else if (auto* group = dynamic_cast<TKelGroup*>(AComponent)) {
        RemoveGroup(group);
        UpdatePageManager();
    } else if (auto* guide = dynamic_cast<TKelDSGuide*>(AComponent)) {
        RemoveDataSourceGuide(guide);
        UpdatePageManager();
    } else if (auto* band = dynamic_cast<TKelBand*>(AComponent)) {
        RemoveBand(band);
        if (dynamic_cast<TKelOverlayBand*>(band))
            RemoveOverLayBand(band);
        else if (dynamic_cast<TKelSubBand*>(band))
            RemoveSubBand(band);
        else if (dynamic_cast<TKelSubDataBand*>(band))
            RemoveSubDataBand(band);
        else if (dynamic_cast<TKelDataHeadBand*>(band))
            RemoveDataHFBand(band);
        // A main band that is gone leaves the page incomplete, not dangling.
        for (TKelBand** main : {&FHead, &FPageHead, &FDetail, &FPageFoot, &FFoot})
            if (*main == band)
                *main = nullptr;
    }
}

void TKelPage::InsertBand(TKelBand* Band)
{
    // psInsertBand guards against re-entry while the band is added; OrderBands also returns while
    // it is set.
    if (FPageState.Contains(psInsertBand))
        return;
    FPageState.Include(psInsertBand);
    AddOnce(FBands, Band);
    FPageState.Exclude(psInsertBand);
}

void TKelPage::RemoveBand(TKelBand* Band)
{
    // The band's head is dropped and the remaining bands are rearranged.
    RemoveAll(FBands, Band);
    DropBandHead(Band);
    ArrangeBands();
}

void TKelPage::InsertLevel(TKelLevel* Level) { AddOnce(FLevels, Level); }
void TKelPage::RemoveLevel(TKelLevel* Level) { RemoveAll(FLevels, Level); }
void TKelPage::InsertGroup(TKelGroup* Group) { AddOnce(FGroups, Group); }
void TKelPage::RemoveGroup(TKelGroup* Group) { RemoveAll(FGroups, Group); }
void TKelPage::InsertLabel(TControl* Label) { AddOnce(FLabels, Label); }
void TKelPage::RemoveLabel(TControl* Label) { RemoveAll(FLabels, Label); }

void TKelPage::InsertVar(TKelVar* Var, bool IsTotal)
{
    // A total variable sits in both FVars and FTotalVars, and RemoveVar clears it from both.
    AddOnce(FVars, Var);
    if (IsTotal)
        AddOnce(FTotalVars, Var);
}

void TKelPage::RemoveVar(TKelVar* Var)
{
    RemoveAll(FVars, Var);
    RemoveAll(FTotalVars, Var);
}

namespace {

TKelLevel* LevelOnGroupPage(const TKelPage* Page, const TKelBand* Band)
{
    // Levels are reported only on group pages and only when the band exists; otherwise null.
    return dynamic_cast<const TKelGrouppage*>(Page) && Band ? Band->UpdateLevel() : nullptr;
}

}  // namespace

TKelLevel* TKelPage::DetailLevel() const { return LevelOnGroupPage(this, FDetail); }
TKelLevel* TKelPage::ReportHeaderLevel() const { return LevelOnGroupPage(this, FHead); }
TKelLevel* TKelPage::PageHeaderLevel() const { return LevelOnGroupPage(this, FPageHead); }

bool TKelPage::ActivateDataSource(TDataSource* DataSource)
{
    // The manager keeps the data source until the run ends: hear of its
    // going even when its owner frees it without telling the others.
    if (DataSource)
        DataSource->FreeNotification(this);
    return FDataSourceManager->ActivateDataSource(DataSource);
}

void TKelPage::VarChanged(TKelVar* Var)
{
    // Nothing is updated while the page is being destroyed.
    if (ComponentState().Contains(csDestroying))
        return;
    UpdatePageManager();
    if (FPageManager)
        FPageManager->Perform(KM_OBJECTCHANGED);
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->VarChanged(this);
}

// Attached bands show a single blank as caption once on a page.
void TKelPage::InsertSubBand(TKelBand* Band)
{
    // Repeated insertion keeps one entry but sets the caption again.
    AddOnce(FSubBands, Band);
    Band->SetCaption(QStringLiteral(" "));
}

void TKelPage::RemoveSubBand(TKelBand* Band) { RemoveAll(FSubBands, Band); }

void TKelPage::InsertSubDataBand(TKelBand* Band)
{
    AddOnce(FSubDataBands, Band);
    Band->SetCaption(QStringLiteral(" "));
}

void TKelPage::RemoveSubDataBand(TKelBand* Band) { RemoveAll(FSubDataBands, Band); }

void TKelPage::InsertDataHFBand(TKelBand* Band)
{
    AddOnce(FDataHFBands, Band);
    Band->SetCaption(QStringLiteral(" "));
}

void TKelPage::RemoveDataHFBand(TKelBand* Band) { RemoveAll(FDataHFBands, Band); }

void TKelPage::InsertOverLayBand(TKelBand* Band)
{
    AddOnce(FOverLayBands, Band);
    Band->SetCaption(QStringLiteral(" "));
}

void TKelPage::RemoveOverLayBand(TKelBand* Band) { RemoveAll(FOverLayBands, Band); }

void TKelPage::SetOrder(int32_t Pos)
{
    FOrder = Pos;
    // Example: position 3 gives the page name "Page: 3".
    SetPageName(QStringLiteral("Page: ") + QString::number(Pos));
}

TKelBand* TKelPage::MakeMainBand(const QString& BandName, const QString& Stem, int Height, bool HeaderLevel,
                                 bool Visible, int Top)
{
    auto* band = new TKelBand(Owner());
    // The band is named before it gets its parent; its width is 3 pixels less than the page's.
    KelAutoSetComponentName(band, Stem, false);
    band->SetParent(this);
    band->SetBounds(0, Top, Width() - 3, Height);
    band->SetCaption(QStringLiteral(" "));
    band->SetBandName(BandName);
    band->SetVisible(Visible);
    auto* level = new TKelLevel(Owner());
    // The level is named after the band, with a lowercase "level" suffix, and is given as the
    // band's update level.
    KelAutoSetComponentName(level, band->Name() + QStringLiteral("level"), false);
    level->SetIsHeader(HeaderLevel);
    level->SetParent(this);
    band->SetUpdateLevel(level);
    return band;
}

void TKelPage::AddMainBands()
{
    struct MainBand {
        TKelBand** Field;
        const char* BandName;
        const char* Stem;
        int Height;
        bool HeaderLevel;
        bool Visible;
    };
    const MainBand mains[] = {
        {&FHead, "Report Header", "ReportHeaderBand", 5, true, false},
        {&FPageHead, "Page Header", "PageHeaderBand", 20, true, true},
        {&FDetail, "Detail", "DetailBand", 20, false, true},
        {&FPageFoot, "Page Footer", "PageFooterBand", 20, false, true},
        {&FFoot, "Report Footer", "ReportFooterBand", 20, false, true},
    };
    // Bands are stacked from top 20 with a 15-pixel gap: tops 20, 40, 75, 110, 145 for heights 5,
    // 20, 20, 20, 20.
    int top = 20;
    for (const MainBand& m : mains) {
        *m.Field = MakeMainBand(QString::fromLatin1(m.BandName), QString::fromLatin1(m.Stem), m.Height,
                                m.HeaderLevel, m.Visible, top);
        top += m.Height + 15;
    }
    // Ordering and arranging happen only when there is a design surface.
    if (DesignSurface()) {
        OrderBands();
        ArrangeBands();
    }
}

// --- TKelReport ---

TKelReport::TKelReport(TComponent* AOwner)
    : TScrollBox(AOwner), FPixelsPerInch(TApplication::ScreenPixelsPerInch())
{
    SetBounds(0, 0, 800, 400);
    // The page scrolls on the design surface, not the report; the design
    // tools install their toolbar and rulers through the hook.
    if (Designing()) {
        // While designing, the report's scroll bars are hidden and the design hook runs, if one is
        // set.
        HorzScrollBar()->SetVisible(false);
        VertScrollBar()->SetVisible(false);
        if (KelDesignCreate)
            KelDesignCreate(this);
    }
}

TKelReport::~TKelReport() = default;

void TKelReport::InsertPage(TKelPage* APage)
{
    // The inserted page becomes the current page, FPage.
    AddOnce(FPages, APage);
    FPage = APage;
}

void TKelReport::RemovePage(TKelPage* APage)
{
    RemoveAll(FPages, APage);
    // The current page becomes null when it is removed; no other page takes its place.
    if (FPage == APage)
        FPage = nullptr;
}

void TKelReport::Notification(TComponent* AComponent, TOperation Operation)
{
    TScrollBox::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != this)
        if (auto* page = dynamic_cast<TKelPage*>(AComponent))
            RemovePage(page);
}

TKelGrouppage* TKelReport::ToolAddPage()
{
    auto* page = new TKelGrouppage(Owner());
    // SetParent has already inserted the page, so the order is the new count: the first page gets
    // order 1 and the name "Page: 1".
    page->SetParent(this);
    KelAutoSetComponentName(page, QStringLiteral("ReportPage"), false);
    page->SetCaption(QStringLiteral(" "));
    page->SetOrder(int32_t(FPages.size()));
    return page;
}

}  // namespace ivo
