/*
 * Runs the band manager form: two owner-drawn lists showing a page's bands as an indented tree and
 * its groups with their variable and OnCheckBroken event, plus right-click menus and drag and drop
 * that add, move and delete bands and groups. Each rebuild reads the page into parallel vectors
 * (FBandListBands, FGroupPosList), so a list row index maps straight to a band or group; selection
 * is kept as a row index in TKelItemList. Every edit ends the same way: the page orders and
 * arranges its bands, the lists are rebuilt, and the designer is told the form changed. Window
 * messages trigger list refreshes, data-source registration and the data control window, which the
 * manager creates once and frees in its destructor.
 */
#include "design/pageman.h"

#include "design/dsvaropt.h"
#include "design/ivodescribe.h"
#include "host/application.h"
#include "host/db.h"
#include "host/formfile.h"
#include "host/stdctrls.h"
#include "output/ivolib.h"
#include "printing/kelutil.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ivo {

namespace {

// Shown by RefuseInherited when a band or group to be deleted comes from an ancestor form.
const char* const AncestorRefusal = "Selection contains a component introduced in an ancestor form which cannot be deleted";

// Clears a re-entry flag however the guarded work ends.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

bool IsOverlay(const TKelBand* B) { return dynamic_cast<const TKelOverlayBand*>(B) != nullptr; }
bool IsSubBand(const TKelBand* B) { return dynamic_cast<const TKelSubBand*>(B) != nullptr; }
bool IsSubData(const TKelBand* B) { return dynamic_cast<const TKelSubDataBand*>(B) != nullptr; }
bool IsDataHF(const TKelBand* B) { return dynamic_cast<const TKelDataHeadBand*>(B) != nullptr; }
// IsDataHF covers both header and footer bands; a header is one that is not a TKelDataFootBand.
bool IsDataHead(const TKelBand* B) { return IsDataHF(B) && !dynamic_cast<const TKelDataFootBand*>(B); }
// The five main bands and the group bands are plain bands.
bool IsPlain(const TKelBand* B) { return B && &B->ClassInfo() == &TKelBand::StaticClassInfo(); }

// A plain band is a group band only if some group uses it as header or footer; BandLine uses this
// to colour group bands green instead of blue.
bool IsGroupBand(const TKelPage& Page, const TKelBand* Band)
{
    for (TKelGroup* group : Page.Groups())
        if (group->Header() == Band || group->Footer() == Band)
            return true;
    return false;
}

// How deep a band hangs in the print tree: main bands other than the
// detail and overlays at 0, group bands at their group's level + 1, the
// detail below every group, attached bands one below what they hang from.
int BandDepth(const TKelPage& Page, TKelBand* Band, int Guard = 0)
{
    // The guard stops the recursion after 64 steps, so a cycle in the master chain yields a finite
    // depth instead of endless recursion.
    if (Guard > 64 || IsOverlay(Band))
        return 0;
    // With two groups, the detail sits at depth 3, one below the deepest group bands.
    if (Band == Page.Detail())
        return 1 + int(Page.Groups().size());
    for (TKelGroup* group : Page.Groups())
        if (group->Header() == Band || group->Footer() == Band)
            return group->Level() + 1;
    // Bands with a master are one deeper than it, e.g. a sub band of the detail in a two-group
    // page gets depth 4.
    if (Band->Band())
        return 1 + BandDepth(Page, Band->Band(), Guard + 1);
    return 0;
}

// Whether Ancestor is Band's master, directly or further up.
bool HangsFrom(TKelBand* Band, const TKelBand* Ancestor)
{
    int guard = 0;
    // The walk starts at Band's master, not Band itself, so a band never counts as its own
    // ancestor; it stops after 64 steps in case the chain loops.
    for (TKelBand* b = Band ? Band->Band() : nullptr; b && guard < 64; b = b->Band(), ++guard)
        if (b == Ancestor)
            return true;
    return false;
}

// Connector columns: a vertical line runs on below line i at depth column
// c when a later line sits at depth c before any line shallower than c.
void ComputeContinues(std::vector<TKelListLine>& Lines)
{
    for (size_t i = 0; i < Lines.size(); ++i) {
        // Sized Depth + 1 so the delegate can index columns 1 to Depth directly; index 0 stays
        // unused.
        Lines[i].Continues.assign(size_t(Lines[i].Depth) + 1, false);
        for (int c = 1; c <= Lines[i].Depth; ++c) {
            for (size_t j = i + 1; j < Lines.size(); ++j) {
                // A shallower line closes the branch, so nothing further down can extend this
                // column.
                if (Lines[j].Depth < c)
                    break;
                if (Lines[j].Depth == c) {
                    Lines[i].Continues[size_t(c)] = true;
                    break;
                }
            }
        }
    }
}

// Draws TKelListLine items: indentation of 10 pixels a depth with thin
// connectors, the text, then the columns.
class TLineDelegate : public QStyledItemDelegate {
public:
    TLineDelegate(const TKelItemList* List, QObject* Parent) : QStyledItemDelegate(Parent), FList(List) {}
    // Fixed 14-pixel rows, matching the uniform item sizes the list widget is given.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 14}; }
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const auto& lines = FList->Lines();
        // Rows with no matching line fall back to default painting, which covers a list whose
        // widget items and Lines are briefly out of step.
        if (Index.row() < 0 || size_t(Index.row()) >= lines.size())
            return QStyledItemDelegate::paint(P, Option, Index);
        const TKelListLine& line = lines[size_t(Index.row())];
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        P->save();
        // A selected row is drawn inverted: filled with the line's own colour, with its text in
        // the base colour.
        P->fillRect(r, selected ? QBrush(line.Colour) : Option.palette.base());
        const QColor text = selected ? Option.palette.base().color() : line.Colour;
        P->setPen(QPen(Qt::black, 1));
        const int mid = r.top() + r.height() / 2;
        for (int c = 1; c <= line.Depth; ++c) {
            // Connector column c runs at 10c − 5 pixels from the left, e.g. 5 for depth 1 and 15
            // for depth 2, in the middle of each 10-pixel indent.
            const int x = r.left() + c * 10 - 5;
            if (c == line.Depth) {
                // At the line's own depth an elbow is drawn: down to the bottom if a sibling
                // follows, otherwise only to mid-height, then a 5-pixel stub to the right.
                P->drawLine(x, r.top(), x, line.Continues[size_t(c)] ? r.bottom() : mid);
                P->drawLine(x, mid, x + 5, mid);
            } else if (line.Continues[size_t(c)]) {
                P->drawLine(x, r.top(), x, r.bottom());
            }
        }
        P->setPen(text);
        // The text starts after the indent, 10 pixels per depth plus 2.
        P->drawText(r.adjusted(line.Depth * 10 + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, line.Text);
        for (const auto& column : line.Columns) {
            P->setPen(selected ? text : column.Colour);
            // Column positions are fractions of the row width, so they scale with the list; 0.6 of
            // a 480-pixel row puts a column at 288.
            const int x = r.left() + int(column.At * r.width());
            P->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, column.Text);
        }
        P->restore();
    }

private:
    const TKelItemList* FList;
};

// The list widget with the right-click menu and line-on-line dragging.
class TLineListWidget : public QListWidget {
public:
    explicit TLineListWidget(TKelItemList* List, QWidget* Parent) : QListWidget(Parent), FList(List)
    {
        setItemDelegate(new TLineDelegate(List, this));
        setUniformItemSizes(true);
    }
    void EnableDragging()
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::InternalMove);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* E) override
    {
        // The row under the mouse is made current first so that OnPopup enables menu entries for
        // that row.
        if (QListWidgetItem* item = itemAt(E->pos()))
            setCurrentItem(item);
        if (!FList->PopupMenu)
            return;
        if (FList->OnPopup)
            CallGuarded(FList->OnPopup);
        FList->PopupMenu->Popup(E->globalPos().x(), E->globalPos().y());
    }
    void dragMoveEvent(QDragMoveEvent* E) override
    {
        const int to = indexAt(E->position().toPoint()).row();
        // Only drags that start in this same list are accepted, and only when OnDragOver approves
        // moving the current row onto the row under the cursor.
        if (E->source() == this && FList->OnDragOver && to >= 0 && FList->OnDragOver(currentRow(), to))
            E->acceptProposedAction();
        else
            E->ignore();
    }
    void dropEvent(QDropEvent* E) override
    {
        const int to = indexAt(E->position().toPoint()).row();
        const int from = currentRow();
        // The drop is marked as ignored so the view never moves or removes the row itself; rows
        // only change when the page is rebuilt after OnDragDrop.
        E->setDropAction(Qt::IgnoreAction);
        E->accept();
        if (E->source() == this && FList->OnDragDrop && to >= 0)
            CallGuarded([&] { FList->OnDragDrop(from, to); });
    }

private:
    TKelItemList* FList;
};

}  // namespace

// --- TKelItemList ---

TKelItemList::TKelItemList(TComponent* AOwner) : TWinControl(AOwner)
{
    // Default size until a form's layout places it.
    SetBounds(0, 0, 200, 120);
}

void TKelItemList::SetItems(const QStringList& Value)
{
    std::vector<TKelListLine> lines;
    for (const QString& item : Value)
        lines.push_back({item});
    SetLines(lines);
}

void TKelItemList::SetLines(const std::vector<TKelListLine>& Value)
{
    FLines = Value;
    FItems.clear();
    for (const TKelListLine& line : FLines)
        FItems << QString(line.Depth * 2, QLatin1Char(' ')) + line.Text;
    // The selection is clamped to the new count; an empty list gives −1, while a row that is still
    // in range is kept.
    FItemIndex = std::min(FItemIndex, int(FItems.size()) - 1);
    if (HandleAllocated())
        WidgetCreated();
}

void TKelItemList::SetItemIndex(int Value)
{
    // Any out-of-range value, including a too-large one, clears the selection to −1.
    FItemIndex = Value >= 0 && Value < FItems.size() ? Value : -1;
    if (HandleAllocated()) {
        auto* list = static_cast<QListWidget*>(Handle());
        // Signals are blocked so setting the row does not feed back through currentRowChanged or
        // trigger listeners.
        const QSignalBlocker block(list);
        list->setCurrentRow(FItemIndex);
        if (FItemIndex < 0)
            list->clearSelection();
    }
}

QWidget* TKelItemList::CreateWidget(QWidget* ParentWidget)
{
    auto* list = new TLineListWidget(this, ParentWidget);
    // Dragging is switched on only if OnDragDrop is already set when the widget is made; setting
    // it later leaves an existing widget without dragging.
    if (OnDragDrop)
        list->EnableDragging();
    LinkStandardWidget(list);
    // Only the user's click selects in the designer: the list making a row
    // current as it takes the focus must not.
    QObject::connect(list, &QListWidget::itemClicked, list, [this, list](QListWidgetItem* Item) {
        FItemIndex = list->row(Item);
        CallGuarded([this] { Click(); });
    });
    // Keyboard moves still keep FItemIndex in step, without firing Click.
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int Row) { FItemIndex = Row; });
    return list;
}

void TKelItemList::WidgetCreated()
{
    auto* list = static_cast<QListWidget*>(Handle());
    // Refilling is done with signals blocked so clearing and re-adding rows does not overwrite
    // FItemIndex through currentRowChanged.
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(FItems);
    list->setCurrentRow(FItemIndex);
}

// --- TKelPageManager ---

TKelPageManager::TKelPageManager(TComponent* AOwner) : TForm(AOwner)
{
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 480, 420);
    CreateFormItems(*this, {
        {"BandHeader", &MakeControl<TPanel>, {}, Rect(0, 0, 480, 20), {}, alTop},
        {"BandsLabel", &MakeControl<TLabel>, "BandHeader", Rect(4, 3, 100, 17), "Bands"},
        {"DataSourcesLabel", &MakeControl<TLabel>, "BandHeader", Rect(288, 3, 400, 17), "DataSources"},
        {"BandList", &MakeControl<TKelItemList>, {}, Rect(0, 20, 480, 220), {}, alTop},
        {"GroupHeader", &MakeControl<TPanel>, {}, Rect(0, 220, 480, 240), {}, alTop},
        {"GroupsLabel", &MakeControl<TLabel>, "GroupHeader", Rect(4, 3, 100, 17), "Groups"},
        {"VariableLabel", &MakeControl<TLabel>, "GroupHeader", Rect(144, 3, 260, 17), "Variable"},
        {"EventLabel", &MakeControl<TLabel>, "GroupHeader", Rect(278, 3, 470, 17), "OnCheckBroken Event"},
        {"grouplist", &MakeControl<TKelItemList>, {}, Rect(0, 240, 480, 420), {}, alClient},
    });
    FBandList = &ComponentNamed<TKelItemList>(*this, "BandList");
    FGroupList = &ComponentNamed<TKelItemList>(*this, "grouplist");
    FBandList->OnClick = [this](TPersistent* Sender) { BandListClick(Sender); };
    FGroupList->OnClick = [this](TPersistent* Sender) { GroupListClick(Sender); };
    // Both lists share the same small font.
    for (TWinControl* list : {static_cast<TWinControl*>(FBandList), static_cast<TWinControl*>(FGroupList)}) {
        list->Font()->SetName(QStringLiteral("Arial"));
        list->Font()->SetHeight(-11);
    }
    FBandList->OnDragOver = [this](int From, int To) {
        // Row indices are checked against FBandListBands, since a drag can report a row past the
        // bands once the list changes.
        return From >= 0 && size_t(From) < FBandListBands.size() && size_t(To) < FBandListBands.size() &&
               ValidMove(FBandListBands[size_t(From)], FBandListBands[size_t(To)]);
    };
    FBandList->OnDragDrop = [this](int From, int To) {
        if (From >= 0 && size_t(From) < FBandListBands.size() && size_t(To) < FBandListBands.size())
            DragBand(FBandListBands[size_t(From)], FBandListBands[size_t(To)]);
    };
    BuildMenus();
}

TKelPageManager::~TKelPageManager()
{
    // The data control has no owner, so the manager frees it here; exchange clears the pointer
    // before Free runs.
    if (FDataControl)
        std::exchange(FDataControl, nullptr)->Free();
}

TMenuItem* TKelPageManager::MenuItem(TMenuItem* Parent, const QString& Caption, TNotifyEvent OnClick, int Tag)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(Caption);
    item->SetTag(Tag);
    if (OnClick)
        item->OnClick = [OnClick](TPersistent* Sender) { CallGuarded([&] { OnClick(Sender); }); };
    Parent->Add(item);
    return item;
}

void TKelPageManager::BuildMenus()
{
    FBandMenu = new TPopupMenu(this);
    TMenuItem* bands = FBandMenu->Items();
    // UpdateBandMenu finds these entries by caption, so a changed caption here must also change
    // there.
    MenuItem(bands, "Move Up", [this](TPersistent*) { MoveBand(false); });
    MenuItem(bands, "Move Down", [this](TPersistent*) { MoveBand(true); }, 1);
    MenuItem(bands, "-");
    TMenuItem* sub = MenuItem(bands, "Add Sub Band");
    MenuItem(sub, "Above", [this](TPersistent*) { AddSubBand(true); });
    MenuItem(sub, "Below", [this](TPersistent*) { AddSubBand(false); });
    // Its sub-items are rebuilt by RebuildDataBandItems each time the menu opens.
    MenuItem(bands, "Add Data Band");
    TMenuItem* hf = MenuItem(bands, "Add Head/Foot");
    MenuItem(hf, "Header", [this](TPersistent*) { AddHeadFoot(true); });
    MenuItem(hf, "Footer", [this](TPersistent*) { AddHeadFoot(false); });
    TMenuItem* overlay = MenuItem(bands, "Add Overlay");
    MenuItem(overlay, "Print First", [this](TPersistent*) { AddOverlay(true); });
    MenuItem(overlay, "Print Last", [this](TPersistent*) { AddOverlay(false); });
    MenuItem(bands, "-");
    MenuItem(bands, "Delete", [this](TPersistent*) { DeleteSelectedBand(); });
    FBandList->PopupMenu = FBandMenu;
    FBandList->OnPopup = [this] { UpdateBandMenu(); };

    FGroupMenu = new TPopupMenu(this);
    TMenuItem* groups = FGroupMenu->Items();
    MenuItem(groups, "&Add", [this](TPersistent*) { AddGroup(); });
    MenuItem(groups, "&Delete", [this](TPersistent*) { DeleteSelectedGroup(); });
    MenuItem(groups, "Move&Up", [this](TPersistent*) { MoveGroup(false); });
    MenuItem(groups, "Move&Down", [this](TPersistent*) { MoveGroup(true); });
    FGroupList->PopupMenu = FGroupMenu;
    FGroupList->OnPopup = [this] { UpdateGroupMenu(); };
}

void TKelPageManager::SetPage(TKelGrouppage* Value)
{
    FPage = Value;
    UpdateLists();
}

void TKelPageManager::UpdateLists()
{
    // Re-entry is ignored: rebuilding can fire events that ask for another rebuild while one is
    // running.
    if (InUpdateLists)
        return;
    const TFlagGuard guard(InUpdateLists);
    FGroupPosList.clear();
    std::vector<TKelListLine> groups;
    if (FPage) {
        for (TKelGroup* group : FPage->Groups()) {
            FGroupPosList.push_back(group);
            groups.push_back(GroupLine(group));
        }
    }
    // The group selection is restored by row, so it stays on the same position even if the groups
    // changed.
    const int groupIndex = FGroupList->ItemIndex();
    FGroupList->SetLines(groups);
    FGroupList->SetItemIndex(groupIndex);
    SetCaption(QStringLiteral("Band Manager for ") + (FPage ? FPage->Name() : QString()));
    UpdateOutline();
}

void TKelPageManager::UpdateOutline()
{
    if (InUpdateOutline)
        return;
    const TFlagGuard guard(InUpdateOutline);
    TKelBand* selected = SelectedBand();
    FBandListBands.clear();
    std::vector<TKelListLine> lines;
    bool mismatch = false;
    if (FPage) {
        // The page keeps its bands in print order once it has ordered them.
        FPage->OrderBands();
        for (TKelBand* band : FPage->Bands()) {
            FBandListBands.push_back(band);
            lines.push_back(BandLine(band));
            // A red single column is how BandLine marks an update-level mismatch; any such band
            // puts a "* " before the caption.
            mismatch = mismatch || lines.back().Columns.size() == 1 &&
                                       lines.back().Columns.front().Colour == QColor(Qt::red);
        }
    }
    ComputeContinues(lines);
    FBandList->SetLines(lines);
    // The band selection is restored by pointer rather than by row, because ordering may have
    // moved the selected band to another row.
    const auto found = std::find(FBandListBands.begin(), FBandListBands.end(), selected);
    FBandList->SetItemIndex(found == FBandListBands.end() ? -1 : int(found - FBandListBands.begin()));
    const QString caption = QStringLiteral("Band Manager for ") + (FPage ? FPage->Name() : QString());
    SetCaption(mismatch ? QStringLiteral("* ") + caption : caption);
}

TKelListLine TKelPageManager::BandLine(TKelBand* Band)
{
    TKelListLine line;
    // The designer-given band name is shown when set, else the component name.
    line.Text = Band->BandName().isEmpty() ? Band->Name() : Band->BandName();
    line.Depth = BandDepth(*FPage, Band);
    if (IsPlain(Band))
        line.Colour = IsGroupBand(*FPage, Band) ? QColor(Qt::darkGreen) : QColor(Qt::blue);
    else if (IsSubData(Band))
        line.Colour = QColor(0x80, 0, 0);
    else if (IsDataHF(Band))
        line.Colour = QColor(Qt::darkGreen);
    // Only sub-data bands, the detail band and overlays get a second column; other bands show just
    // their name.
    TDataSource* source = nullptr;
    QString text;
    bool hasColumn = false;
    if (auto* subData = dynamic_cast<TKelSubDataBand*>(Band)) {
        source = subData->DataSource();
        text = source ? source->Name() : QStringLiteral("Fill in DataSource.");
        hasColumn = true;
    } else if (Band == FPage->Detail()) {
        source = FPage->DataSource();
        text = source ? source->Name() : QStringLiteral("Fill in DataSource");
        hasColumn = true;
    } else if (auto* overlay = dynamic_cast<TKelOverlayBand*>(Band)) {
        text = QString::fromLatin1(overlay->First() ? "PrintFirst at Offset: " : "PrintLast at Offset: ") +
               QString::number(overlay->TopOffset());
        hasColumn = true;
    }
    if (hasColumn) {
        TKelListLine::TColumn column{0.6, text};
        // A guide at another level than the band: the data would advance
        // at the wrong time.
        if (source && !FPage->DataSourceList().empty() && !IsSameLevel(source, Band)) {
            column.Text += QStringLiteral(" (UpdateLevels do not match)");
            column.Colour = Qt::red;
        }
        line.Columns.push_back(column);
    }
    return line;
}

TKelListLine TKelPageManager::GroupLine(TKelGroup* Group)
{
    TKelListLine line;
    line.Text = Group->Name();
    const QString event = IvoGetMethodValue(Group, QStringLiteral("OnCheckBroken"), FPageDesigner);
    QString variable = Group->Variable() ? Group->Variable()->Name() : QString();
    QString eventText = event;
    // With neither set the row asks for both; with one set, the missing one is shown as not
    // assigned.
    if (variable.isEmpty() && eventText.isEmpty()) {
        variable = QStringLiteral("Fill in Variable");
        eventText = QStringLiteral("Fill in OnCheckBroken event.");
    } else {
        if (variable.isEmpty())
            variable = QStringLiteral("Not assigned.");
        if (eventText.isEmpty())
            eventText = QStringLiteral("Not assigned.");
    }
    line.Columns.push_back({0.3, variable});
    // The event column sits at 0.58 of the width; in a 480-pixel row that puts the variable at 144
    // and the event at about 278, under the header labels.
    line.Columns.push_back({0.3 + 0.4 * 0.7, eventText});
    return line;
}

const std::vector<TKelListLine>& TKelPageManager::BandLines() const
{
    return FBandList->Lines();
}

const std::vector<TKelListLine>& TKelPageManager::GroupLines() const
{
    return FGroupList->Lines();
}

QStringList TKelPageManager::BandItems() const
{
    return FBandList->Items();
}

QStringList TKelPageManager::GroupItems() const
{
    return FGroupList->Items();
}

void TKelPageManager::AddDataLists(const QString& S)
{
    if (!FPage || !FPageDesigner)
        return;
    // Only names that resolve to a TDataSource in the designer are taken.
    auto* source = dynamic_cast<TDataSource*>(FPageDesigner->GetComponent(S));
    if (!source)
        return;
    const auto& sources = FPage->FullDSList();
    // A source already listed is skipped, so repeated messages add no duplicates.
    if (std::find(sources.begin(), sources.end(), source) != sources.end())
        return;
    // The source list and the name list are extended together and handed back as a pair so their
    // entries stay aligned.
    std::vector<TDataSource*> list = sources;
    QStringList names = FPage->FullDSNames();
    list.push_back(source);
    names << S;
    FPage->SetFullDSLists(list, names);
}

bool TKelPageManager::IsSameLevel(TDataSource* Source, TKelBand* Band) const
{
    if (!Source || !Band || !FPage || FPage->DataSourceList().empty())
        return false;
    // The first guide for the source decides; a source with no guide counts as not matching.
    for (TKelDSGuide* guide : FPage->DataSourceList())
        if (guide->DataSource() == Source)
            return guide->UpdateLevel() == Band->UpdateLevel();
    return false;
}

// --- Selection ---

TKelBand* TKelPageManager::SelectedBand() const
{
    const int index = FBandList->ItemIndex();
    // An index outside the current band vector gives no band, e.g. after a rebuild with fewer
    // bands.
    return index >= 0 && size_t(index) < FBandListBands.size() ? FBandListBands[size_t(index)] : nullptr;
}

void TKelPageManager::SelectBand(TKelBand* Band)
{
    const auto found = std::find(FBandListBands.begin(), FBandListBands.end(), Band);
    FBandList->SetItemIndex(found == FBandListBands.end() ? -1 : int(found - FBandListBands.begin()));
    // Runs the click handler so the designer selection follows, as if the user had clicked.
    BandListClick(FBandList);
}

TKelGroup* TKelPageManager::SelectedGroup() const
{
    const int index = FGroupList->ItemIndex();
    return index >= 0 && size_t(index) < FGroupPosList.size() ? FGroupPosList[size_t(index)] : nullptr;
}

void TKelPageManager::SelectGroup(TKelGroup* Group)
{
    const auto found = std::find(FGroupPosList.begin(), FGroupPosList.end(), Group);
    FGroupList->SetItemIndex(found == FGroupPosList.end() ? -1 : int(found - FGroupPosList.begin()));
    GroupListClick(FGroupList);
}

int TKelPageManager::GroupIndex() const
{
    return FGroupList->ItemIndex();
}

int TKelPageManager::BandIndex() const
{
    return FBandList->ItemIndex();
}

void TKelPageManager::BandListClick(TPersistent*)
{
    TKelBand* band = SelectedBand();
    if (!band)
        return;
    // Selecting a band clears the group list's selection; a group click does not clear the band
    // list.
    FGroupList->SetItemIndex(-1);
    if (FPageDesigner)
        FPageDesigner->SelectComponent(band);
}

void TKelPageManager::GroupListClick(TPersistent*)
{
    if (TKelGroup* group = SelectedGroup(); group && FPageDesigner)
        FPageDesigner->SelectComponent(group);
}

// --- Menus ---

void TKelPageManager::UpdateBandMenu()
{
    TMenuItem* items = FBandMenu->Items();
    TKelBand* band = SelectedBand();
    bool move = false, addSub = false, addData = false, addHF = false, del = false;
    // Plain bands can never be moved or deleted; only sub-data bands may get a header or footer.
    if (band && FPage) {
        if (IsPlain(band)) {
            addSub = true;
            // No data band may hang from the page footer, either directly or from one of its sub
            // bands.
            addData = band != FPage->PageFoot();
        } else if (IsSubBand(band)) {
            move = del = true;
            addData = band->Band() != FPage->PageFoot();
        } else if (IsSubData(band)) {
            move = addSub = addData = addHF = del = true;
        } else if (IsDataHF(band)) {
            addSub = addData = del = true;
        } else if (IsOverlay(band)) {
            move = del = true;
        }
    }
    items->Find("Move Up")->SetEnabled(move);
    items->Find("Move Down")->SetEnabled(move);
    items->Find("Add Sub Band")->SetEnabled(addSub);
    items->Find("Add Data Band")->SetEnabled(addData);
    items->Find("Add Head/Foot")->SetEnabled(addHF);
    items->Find("Delete")->SetEnabled(del);
    // Each of Header and Footer is offered only if the selected sub-data band does not already
    // have one.
    if (addHF) {
        bool hasHead = false, hasFoot = false;
        for (TKelBand* hf : FPage->DataHFBands()) {
            if (hf->Band() != band)
                continue;
            (IsDataHead(hf) ? hasHead : hasFoot) = true;
        }
        items->Find("Header")->SetEnabled(!hasHead);
        items->Find("Footer")->SetEnabled(!hasFoot);
    }
    RebuildDataBandItems();
}

void TKelPageManager::RebuildDataBandItems()
{
    TMenuItem* data = FBandMenu->Items()->Find("Add Data Band");
    // The old entries are freed from the end so the remaining indices stay valid while the loop
    // runs.
    while (data->Count() > 0)
        data->Items(data->Count() - 1)->Free();
    // Tag 0 means no data source; tag n stands for the n-th guide, which AddDataBand reads as
    // guides[n − 1].
    MenuItem(data, "No DataSource", [this](TPersistent*) { AddDataBand(0); }, 0);
    if (!FPage)
        return;
    int tag = 1;
    for (TKelDSGuide* guide : FPage->DataSourceList()) {
        const QString name = guide->DataSource() ? guide->DataSource()->Name() : QString();
        MenuItem(data, name, [this, tag](TPersistent*) { AddDataBand(tag); }, tag);
        ++tag;
    }
}

void TKelPageManager::UpdateGroupMenu()
{
    TMenuItem* items = FGroupMenu->Items();
    const int index = GroupIndex();
    const int count = int(FGroupPosList.size());
    items->Find("&Delete")->SetEnabled(index >= 0);
    items->Find("Move&Up")->SetEnabled(index > 0);
    // Up needs a group above the current one, Down one below it.
    items->Find("Move&Down")->SetEnabled(index >= 0 && index < count - 1);
}

// --- Adding ---

TKelBand* TKelPageManager::NewBand(TKelBand* band, const QString& Stem, const QString& Failure)
{
    // A band that cannot be named is freed before the exception, so a failed add leaves nothing
    // behind.
    if (!KelAutoSetComponentName(band, Stem, false)) {
        band->Free();
        throw Exception(Failure);
    }
    // Order 999 puts the new band after its existing siblings.
    band->StoreOrder(999);
    return band;
}

TKelLevel* TKelPageManager::NewLevel(TKelBand* Band, bool Header)
{
    // The level belongs to the page's owner, as the bands do, and is parented to the page.
    auto* level = new TKelLevel(FPage->Owner());
    KelAutoSetComponentName(level, Band->Name() + QStringLiteral("Level"), false);
    level->SetIsHeader(Header);
    level->SetParent(FPage);
    return level;
}

// A new band is placed and named as every band the manager makes, joins
// the outline and is selected.
void TKelPageManager::BandAdded(TKelBand* Band)
{
    Band->SetParent(FPage);
    // An overlay only gets a height; every other band also gets position and width.
    if (IsOverlay(Band))
        Band->SetHeight(20);
    else
        Band->SetBounds(0, 0, 200, 20);
    Band->SetCaption(QStringLiteral(" "));
    Band->SetBandName(Band->Name());
    // The page orders and arranges before the outline is rebuilt, so the new band already has its
    // row when SelectBand looks for it.
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
    Changed();
    SelectBand(Band);
}

TKelBand* TKelPageManager::AddSubBand(bool Above)
{
    TKelBand* selected = SelectedBand();
    if (!FPage || !selected)
        return nullptr;
    auto* band = static_cast<TKelSubBand*>(
        NewBand(new TKelSubBand(FPage->Owner()), selected->Name() + QStringLiteral("Sub"), "Could not create band."));
    band->SetBand(selected);
    // A sub band shares its master's update level instead of getting one of its own, which is why
    // SubbandDelete leaves the level alone.
    band->SetUpdateLevel(selected->UpdateLevel());
    band->SetAbove(Above);
    band->StoreOrder(999);
    BandAdded(band);
    return band;
}

TKelBand* TKelPageManager::AddDataBand(int Tag)
{
    TKelBand* selected = SelectedBand();
    if (!FPage || !selected)
        return nullptr;
    auto* band = static_cast<TKelSubDataBand*>(
        NewBand(new TKelSubDataBand(FPage->Owner()), QStringLiteral("Data"), "Could not create band."));
    band->SetBand(selected);
    TKelLevel* level = NewLevel(band, false);
    band->SetUpdateLevel(level);
    const auto& guides = FPage->DataSourceList();
    // With a guide chosen, the guide is moved onto the new band's level so the two match and
    // BandLine shows no mismatch warning.
    if (Tag > 0 && size_t(Tag) <= guides.size()) {
        TKelDSGuide* guide = guides[size_t(Tag - 1)];
        guide->SetUpdateLevel(level);
        band->SetDataSource(guide->DataSource());
    }
    band->StoreOrder(999);
    BandAdded(band);
    return band;
}

TKelBand* TKelPageManager::AddHeadFoot(bool Header)
{
    TKelBand* selected = SelectedBand();
    // A header or footer can only hang from a sub-data band.
    if (!FPage || !IsSubData(selected))
        return nullptr;
    TKelBand* made = Header ? new TKelDataHeadBand(FPage->Owner()) : new TKelDataFootBand(FPage->Owner());
    TKelBand* band =
        NewBand(made, selected->Name() + QString::fromLatin1(Header ? "Header" : "Footer"), "Invalid band name");
    band->SetBand(selected);
    band->SetUpdateLevel(NewLevel(band, Header));
    BandAdded(band);
    return band;
}

TKelBand* TKelPageManager::AddOverlay(bool First)
{
    if (!FPage)
        return nullptr;
    auto* band = new TKelOverlayBand(FPage->Owner());
    // Unlike the other adders, a naming failure here frees the band and returns null without
    // throwing.
    if (!KelAutoSetComponentName(band, QStringLiteral("OverlayBand"), false)) {
        band->Free();
        return nullptr;
    }
    band->SetUpdateLevel(NewLevel(band, false));
    band->SetFirst(First);
    band->StoreOrder(999);
    BandAdded(band);
    return band;
}

TKelGroup* TKelPageManager::AddGroup()
{
    if (!FPage)
        return nullptr;
    auto* group = new TKelGroup(FPage->Owner());
    // If naming, parenting or attaching bands throws, the half-made group is detached and freed
    // before the exception goes on.
    try {
        KelAutoSetComponentName(group, QStringLiteral("Group"), false);
        group->SetParent(FPage);
        group->AddBands(FPage);
        group->SetLevel(int32_t(FPage->Groups().size()));
    } catch (...) {
        group->SetParent(nullptr);
        group->Free();
        throw;
    }
    Reordered();
    SelectGroup(group);
    return group;
}

// --- Moving ---

void TKelPageManager::MoveBand(bool Down)
{
    TKelBand* band = SelectedBand();
    if (!FPage || !band)
        return;
    auto* sub = dynamic_cast<TKelSubBand*>(band);
    auto* overlay = dynamic_cast<TKelOverlayBand*>(band);
    // Only sub bands, overlays and sub-data bands can be moved; the menu offers Move only for
    // these.
    if (!sub && !overlay && !IsSubData(band))
        return;
    // Above (first) or below (last): the side a sub band or overlay is on.
    const auto side = [](TKelBand* b) {
        if (auto* s = dynamic_cast<TKelSubBand*>(b))
            return s->Above();
        return static_cast<TKelOverlayBand*>(b)->First();
    };
    const auto setSide = [](TKelBand* b, bool Value) {
        if (auto* s = dynamic_cast<TKelSubBand*>(b))
            s->SetAbove(Value);
        else
            static_cast<TKelOverlayBand*>(b)->SetFirst(Value);
    };
    const std::vector<TKelBand*>& kind =
        sub ? FPage->SubBands() : overlay ? FPage->OverLayBands() : FPage->SubDataBands();
    // Siblings share the same master; for sub bands and overlays they must also be on the given
    // side, while sub-data bands have no side.
    const auto siblings = [&](bool Side) {
        std::vector<TKelBand*> found;
        for (TKelBand* b : kind)
            if (b != band && b->Band() == band->Band() && (IsSubData(band) || side(b) == Side))
                found.push_back(b);
        return found;
    };
    const int oldOrder = band->Order();
    int newOrder = Down ? oldOrder + 1 : oldOrder - 1;
    if (!IsSubData(band)) {
        const bool before = side(band);
        // Moving down past the last band above switches to below, with order −1 to come first
        // there; e.g. an above band of order 1 with one other above sibling goes to 2 > 1 and
        // switches.
        if (Down && before && newOrder > int(siblings(true).size())) {
            setSide(band, false);
            newOrder = -1;
        } else if (!Down && !before && newOrder < 0) {
            setSide(band, true);
            newOrder = 999;
        }
    }
    // The sibling already holding the new order takes the old one, so the two swap places.
    for (TKelBand* b : siblings(IsSubData(band) ? false : side(band)))
        if (b->Order() == newOrder)
            b->StoreOrder(oldOrder);
    band->StoreOrder(newOrder);
    Reordered();
}

void TKelPageManager::MoveGroup(bool Down)
{
    TKelGroup* group = SelectedGroup();
    if (!FPage || !group)
        return;
    // A step of two carries the stored level past a neighbour one level away; the page then
    // reorders and every group's level is set again from the result.
    group->StoreLevel(Down ? group->Level() + 2 : group->Level() - 2);
    FPage->OrderBands();
    for (TKelGroup* g : FPage->Groups())
        g->SetLevel(g->Level());
    Reordered();
    SelectGroup(group);
}

bool TKelPageManager::ValidMove(TKelBand* Dragged, TKelBand* Target) const
{
    if (!Dragged || !Target || !FPage)
        return false;
    // Plain bands, overlays and data headers or footers are never dragged, and nothing is dropped
    // onto an overlay.
    if (IsPlain(Dragged) || IsOverlay(Dragged) || IsOverlay(Target) || IsDataHF(Dragged))
        return false;
    if (IsSubBand(Dragged) && IsSubBand(Target))
        return false;
    // Only sub bands may be dropped on the page footer, in line with the footer getting no data
    // bands.
    if (Target == FPage->PageFoot() && !IsSubBand(Dragged))
        return false;
    if (Target == Dragged)
        return false;
    // Dropping a band onto one of its own dependants would make a cycle in the master chain, so it
    // is refused.
    return !HangsFrom(Target, Dragged);
}

void TKelPageManager::DragBand(TKelBand* Dragged, TKelBand* Target)
{
    if (!ValidMove(Dragged, Target))
        return;
    Dragged->SetBand(Target);
    // Order −1 puts the band before the target's existing children.
    Dragged->StoreOrder(-1);
    if (IsSubBand(Dragged))
        Dragged->SetUpdateLevel(Target->UpdateLevel());
    Reordered();
    SelectBand(Dragged);
}

// After a move: the page orders and arranges, the lists follow, the form
// is modified.
void TKelPageManager::Reordered()
{
    // The same order, arrange, rebuild, mark-modified sequence closes every move and add.
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateLists();
    Changed();
}

void TKelPageManager::Changed()
{
    // Without a designer, the modification is reported through the page instead.
    if (FPageDesigner)
        FPageDesigner->Modified();
    else if (FPage)
        NotifyDesignerModified(FPage);
}

// --- Deleting ---

bool TKelPageManager::RefuseInherited(const TComponent* Component)
{
    if (!IvoIsAncestor(Component))
        return false;
    TApplication::MessageBox(QString::fromLatin1(AncestorRefusal), QCoreApplication::applicationName(),
                             TApplication::MB_OK);
    return true;
}

void TKelPageManager::DetachAndDelete(TKelBand* Band)
{
    // The designer is pointed at the page first so it holds no selection on the band about to go.
    if (FPageDesigner)
        FPageDesigner->SelectComponent(FPage);
    Band->SetParent(nullptr);
    Band->SafeDelete();
}

namespace {

// Deletes every band of a page list that hangs from Owner. Each deletion
// changes the page's lists, so the list is asked for again after each one.
template <typename List, typename Delete>
void DeleteEachOf(TKelBand* Owner, List Bands, Delete DeleteBand)
{
    // Children are found one at a time, because each deletion can recurse and change the list
    // being walked.
    for (;;) {
        TKelBand* next = nullptr;
        for (TKelBand* b : Bands())
            if (b->Band() == Owner) {
                next = b;
                break;
            }
        if (!next)
            return;
        DeleteBand(next);
    }
}

}  // namespace

void TKelPageManager::DeleteSubBandsOf(TKelBand* Band)
{
    DeleteEachOf(Band, [this]() -> const auto& { return FPage->SubBands(); }, [this](TKelBand* b) { SubbandDelete(b); });
}

void TKelPageManager::DeleteSubDataBandsOf(TKelBand* Band)
{
    DeleteEachOf(Band, [this]() -> const auto& { return FPage->SubDataBands(); }, [this](TKelBand* b) { SubdataDelete(b); });
}

void TKelPageManager::DeleteHFBandsOf(TKelBand* Band)
{
    DeleteEachOf(Band, [this]() -> const auto& { return FPage->DataHFBands(); }, [this](TKelBand* b) { DataHFDelete(b); });
}

void TKelPageManager::SubdataDelete(TKelBand* Band)
{
    // The band's own level is unhooked and freed before its dependants go.
    TKelLevel* level = Band->UpdateLevel();
    Band->SetUpdateLevel(nullptr);
    if (level) {
        level->SetParent(nullptr);
        level->Free();
    }
    // A sub-data band takes its sub bands, nested sub-data bands and its header and footer with
    // it.
    DeleteSubBandsOf(Band);
    DeleteSubDataBandsOf(Band);
    DeleteHFBandsOf(Band);
    DetachAndDelete(Band);
}

void TKelPageManager::DataHFDelete(TKelBand* Band)
{
    TKelLevel* level = Band->UpdateLevel();
    Band->SetUpdateLevel(nullptr);
    if (level) {
        level->SetParent(nullptr);
        level->Free();
    }
    // Headers and footers can carry sub bands and sub-data bands, but no further headers or
    // footers.
    DeleteSubBandsOf(Band);
    DeleteSubDataBandsOf(Band);
    DetachAndDelete(Band);
}

void TKelPageManager::SubbandDelete(TKelBand* Band)
{
    // The level is shared with the master band and stays.
    DeleteSubDataBandsOf(Band);
    DetachAndDelete(Band);
}

void TKelPageManager::OverlayDelete(TKelBand* Band)
{
    TKelLevel* level = Band->UpdateLevel();
    Band->SetUpdateLevel(nullptr);
    if (level) {
        level->SetParent(nullptr);
        level->Free();
    }
    DetachAndDelete(Band);
}

void TKelPageManager::DeleteSelectedBand()
{
    TKelBand* band = SelectedBand();
    // Plain bands are never deleted from here.
    if (!FPage || !band || IsPlain(band))
        return;
    if (RefuseInherited(band))
        return;
    bool hasChildren = !band->Labels().empty();
    // A band counts as having children if it has labels or any band names it as master.
    for (TKelBand* b : FPage->Bands())
        hasChildren = hasChildren || b->Band() == band;
    if (hasChildren &&
        TApplication::MessageBox(QStringLiteral("This band contains labels or child bands.  Delete Anyway?"),
                                 QStringLiteral("Confirm Delete"), TApplication::MB_YESNO) != TApplication::IDYES)
        return;
    if (IsSubData(band))
        SubdataDelete(band);
    else if (IsDataHF(band))
        DataHFDelete(band);
    else if (IsSubBand(band))
        SubbandDelete(band);
    else if (IsOverlay(band))
        OverlayDelete(band);
    // The selection is cleared before the rebuild, since the deleted band's row is gone.
    FBandList->SetItemIndex(-1);
    Changed();
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
}

void TKelPageManager::DeleteSelectedGroup()
{
    TKelGroup* group = SelectedGroup();
    if (!FPage || !group)
        return;
    if (RefuseInherited(group))
        return;
    if (FPageDesigner)
        FPageDesigner->SelectComponent(FPage);
    // Only the bands attached to the group's header and footer are deleted here; the header and
    // footer go with the group.
    for (TKelBand* band : {group->Header(), group->Footer()}) {
        if (!band)
            continue;
        DeleteSubBandsOf(band);
        DeleteSubDataBandsOf(band);
    }
    FGroupList->SetItemIndex(-1);
    // The group is dropped from the row map at once so no stale pointer remains before UpdateLists
    // rebuilds it.
    FGroupPosList.erase(std::remove(FGroupPosList.begin(), FGroupPosList.end(), group), FGroupPosList.end());
    group->SetParent(nullptr);
    group->SafeDelete();
    // The remaining groups are renumbered from 1 in their current order, closing the gap left by
    // the deleted group.
    int level = 1;
    for (TKelGroup* g : FPage->Groups())
        g->SetLevel(level++);
    FPage->ArrangeBands();
    FPage->OrderBands();
    Changed();
    UpdateLists();
}

// --- Messages ---

void TKelPageManager::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case KM_UPDATELISTS: UpdateListsMessage(); return;
    case KM_ADDDATALISTS: AddDataListsMessage(); return;
    case KM_SELECTPAGE: SelectPageMessage(); return;
    // Open and update share one handler; only the open message may show the window.
    case KM_OPENDATACONTROL: OpenDataControlMessage(true); return;
    case KM_UPDATEDATACONTROL: OpenDataControlMessage(false); return;
    case KM_OBJECTCHANGED: ObjectChangedMessage(); return;
    case KM_OVERVIEWREPORT: DescribingReportMessage(true); return;
    case KM_DIAGNOSTICREPORT: DescribingReportMessage(false); return;
    default: TForm::WndProc(Message);
    }
}

void TKelPageManager::UpdateListsMessage()
{
    UpdateLists();
    // A list refresh also refreshes an open data control.
    if (FDataControl)
        FDataControl->ObjectChanged();
}

void TKelPageManager::AddDataListsMessage()
{
    if (!FPageDesigner)
        return;
    QStringList names;
    // Names are collected first and added afterwards, so AddDataLists never runs during the
    // designer's enumeration.
    FPageDesigner->GetComponentNames(TDataSource::StaticClassInfo(), [&names](const QString& Name) { names << Name; });
    for (const QString& name : names)
        AddDataLists(name);
}

void TKelPageManager::SelectPageMessage()
{
    if (FPageDesigner && FPage)
        FPageDesigner->SelectComponent(FPage);
}

void TKelPageManager::OpenDataControlMessage(bool Show)
{
    // A nested open during UpdateVars is ignored through the InDataControl flag.
    if (InDataControl || !FPage)
        return;
    const TFlagGuard guard(InDataControl);
    FPage->UpdateVarList();
    // The window is made once and kept for later messages; the destructor frees it.
    if (!FDataControl)
        FDataControl = new TKelDSVariableOptions(nullptr, this);
    // The window is shown only when UpdateVars reports success and the message asked to open it.
    if (FDataControl->UpdateVars() && Show)
        FDataControl->Show();
}

void TKelPageManager::ObjectChangedMessage()
{
    if (FDataControl)
        FDataControl->ObjectChanged();
}

void TKelPageManager::DescribingReportMessage(bool Overview)
{
    if (!FPage || !FPage->Report())
        return;
    CallGuarded([&] {
        if (Overview)
            IvoRunOverview(FPage->Report());
        else
            IvoRunDiagnostic(FPage->Report(), FPageDesigner);
    });
}

// --- Designer helpers ---

QString IvoGetMethodValue(const TComponent* Instance, const QString& PropertyName, TFormDesigner* Designer)
{
    if (!Instance)
        return {};
    // The designer's root is used when there is one; otherwise the owner chain is walked up to its
    // top.
    const TComponent* root = Designer ? Designer->Root() : nullptr;
    if (!root) {
        root = Instance;
        while (root->Owner())
            root = root->Owner();
    }
    // Only a TFormRoot can name the method bound to the event; any other root gives an empty
    // string.
    if (auto* formRoot = dynamic_cast<const TFormRoot*>(root))
        return formRoot->MethodName(Instance, PropertyName);
    return {};
}

void IvoRevertToAncestor(TComponent* Instance, TFormDesigner* Designer)
{
    // Forms here are not inherited from ancestor forms, so there is no
    // ancestor value to go back to; an inherited component keeps its own.
    if (!IvoIsAncestor(Instance) || !Designer)
        return;
    Designer->Modified();
}

}  // namespace ivo
