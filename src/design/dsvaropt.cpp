/*
 * Backs the "Data Control Center" window, which shows a page's data source guides, the fields of
 * the current guide's data set, and its DB, expression and total variables in six list views. It
 * keeps the automatic DB variables in step with the fields, and lets the user create, define,
 * undefine, delete and optimize variables through popup menus, drag and drop and buttons.
 * TKelVarListView holds plain lines and a selection vector and rebuilds its TVarTree from them, so
 * the tree only mirrors that state. Each edit changes the page, then calls Modified() and
 * RefreshLists(), which rebuilds every list from the page. State flags stop RefreshLists and
 * UpdateVars from being re-entered, and ObjectChanged defers the refresh through a posted WM_USER
 * message.
 */
#include "design/dsvaropt.h"

#include "design/ivodescribe.h"
#include "design/kelvhelp.h"
#include "design/pageman.h"
#include "host/application.h"
#include "host/db.h"
#include "host/stdctrls.h"
#include "output/ivolib.h"
#include "printing/kelutil.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace ivo {

namespace {

// Shown by UnDefine, DeleteSelected and DeleteGuide when the item was introduced in an ancestor
// form.
const char* const AncestorRefusal = "Selection contains a component introduced in an ancestor form which cannot be deleted";

// Indexed by data type number. Index 0 is the fallback for any number outside 0..9 in
// RefreshExprVars. Tags 1..9 become the "Add Expression Type" entries, so the tag handed to
// AddExpression is the same index.
const char* const TypeNames[] = {"Unknown", "String",   "Float", "Integer", "Boolean",
                                 "DateTime", "Blob", "Memo",  "Graphic", "Currency"};

QString LevelName(const TKelLevel* Level)
{
    // A variable or guide without a level shows this prompt in its Level column instead of a
    // blank.
    return Level ? Level->Name() : QStringLiteral("Fill in UpdateLevel.");
}

// Clears a state flag however the guarded work ends.
class TStateGuard {
public:
    // Includes the flag on construction and excludes it in the destructor, so the flag is cleared
    // even when the guarded work throws. Callers test Contains first and only build a guard while
    // the flag is clear. A guard made while the flag was already set would clear it early.
    TStateGuard(TSet<TIvoDSOptionsStateFlag>& State, TIvoDSOptionsStateFlag Flag) : FState(State), FFlag(Flag)
    {
        FState.Include(FFlag);
    }
    ~TStateGuard() { FState.Exclude(FFlag); }
    TStateGuard(const TStateGuard&) = delete;
    TStateGuard& operator=(const TStateGuard&) = delete;

private:
    TSet<TIvoDSOptionsStateFlag>& FState;
    TIvoDSOptionsStateFlag FFlag;
};

// The full name of a guide's data source as the page lists it.
QString GuideFullName(const TKelPage& Page, const TKelDSGuide* Guide)
{
    // The position of the guide's data source in FullDSList indexes FullDSNames. For example, a
    // source at position 2 with three names gives FullDSNames()[2].
    const auto& sources = Page.FullDSList();
    const auto found = std::find(sources.begin(), sources.end(), Guide->DataSource());
    // The size check covers a names list shorter than the source list. In that case, or when the
    // source is not listed, the source's own name is used, or an empty string when there is no
    // source.
    if (found != sources.end() && (found - sources.begin()) < Page.FullDSNames().size())
        return Page.FullDSNames()[found - sources.begin()];
    return Guide->DataSource() ? Guide->DataSource()->Name() : QString();
}

// The tree widget behind a TKelVarListView: drags its selection to the
// other lists of the window and accepts what the view's handler accepts.
class TVarTree : public QTreeWidget {
public:
    // Every tree accepts drops, but only views marked DragSource can start a drag. Without
    // DragSource the tree is drop-only.
    TVarTree(TKelVarListView* View, QWidget* Parent) : QTreeWidget(Parent), FView(View)
    {
        setRootIsDecorated(false);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setAcceptDrops(true);
        setDragEnabled(View->DragSource);
        setDragDropMode(View->DragSource ? QAbstractItemView::DragDrop : QAbstractItemView::DropOnly);
        header()->setStretchLastSection(true);
    }
    TKelVarListView* View() const { return FView; }

protected:
    // Only another TVarTree counts as a source. A drop from the same tree or from any other widget
    // yields null and is refused.
    TKelVarListView* SourceOf(QDropEvent* E) const
    {
        auto* tree = dynamic_cast<TVarTree*>(E->source());
        return tree && tree != this ? tree->View() : nullptr;
    }
    void dragEnterEvent(QDragEnterEvent* E) override { Accept(E); }
    void dragMoveEvent(QDragMoveEvent* E) override { Accept(E); }
    void Accept(QDragMoveEvent* E)
    {
        // The view's OnDragOver decides. A view without that handler ignores every drag.
        TKelVarListView* source = SourceOf(E);
        if (source && FView->OnDragOver && FView->OnDragOver(source))
            E->acceptProposedAction();
        else
            E->ignore();
    }
    void dropEvent(QDropEvent* E) override
    {
        TKelVarListView* source = SourceOf(E);
        // The drop is accepted with IgnoreAction, so Qt moves no items between trees. The handler
        // edits the page instead, and the lists are then rebuilt from it.
        E->setDropAction(Qt::IgnoreAction);
        E->accept();
        if (source && FView->OnDragDrop)
            CallGuarded([&] { FView->OnDragDrop(source); });
    }
    void contextMenuEvent(QContextMenuEvent* E) override
    {
        if (!FView->PopupMenu)
            return;
        // OnPopup runs before the menu opens, so UpdateMenu can enable entries and rebuild the
        // "Add" submenu for the current state.
        if (FView->OnPopup)
            CallGuarded(FView->OnPopup);
        FView->PopupMenu->Popup(E->globalPos().x(), E->globalPos().y());
    }

private:
    TKelVarListView* FView;
};

}  // namespace

// Returns an empty list when the guide, its data source or its data set is missing, or when
// GetFieldNames throws std::exception.
QStringList KelGuideFieldNames(const TKelDSGuide* Guide)
{
    TDataSource* source = Guide ? Guide->DataSource() : nullptr;
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet)
        return {};
    try {
        return dataSet->GetFieldNames();
    } catch (const std::exception&) {
        // A data set that cannot say its fields counts as having none.
        return {};
    }
}

// Collects the page's DB variables with Id vidAutoDataVar and the guide's data source, in VarList
// order. A null guide gives an empty vector.
std::vector<TKelDBVar*> KelGuideAutoVars(const TKelPage& Page, const TKelDSGuide* Guide)
{
    std::vector<TKelDBVar*> vars;
    if (!Guide)
        return vars;
    for (TKelVar* var : Page.VarList()) {
        auto* dbVar = dynamic_cast<TKelDBVar*>(var);
        if (dbVar && dbVar->Id() == vidAutoDataVar && dbVar->DataSource() == Guide->DataSource())
            vars.push_back(dbVar);
    }
    return vars;
}

// --- TKelVarListView ---

TKelVarListView::TKelVarListView(TComponent* AOwner) : TWinControl(AOwner)
{
    // Default size until the window's layout sets the panel bounds.
    SetBounds(0, 0, 200, 100);
}

void TKelVarListView::SetHeaders(const QStringList& Value)
{
    FHeaders = Value;
    SyncWidget();
}

void TKelVarListView::SetLines(const std::vector<TLine>& Value)
{
    FLines = Value;
    // The selection is reset to one false entry per new line, so Selected and FLines always have
    // the same length.
    Selected.assign(FLines.size(), false);
    // Only clamps downward. An empty list gives Count() - 1 = -1, meaning no current line.
    if (ItemIndex >= Count())
        ItemIndex = Count() - 1;
    SyncWidget();
}

QStringList TKelVarListView::Names() const
{
    QStringList names;
    // Index i of the result is line i. VarOfItem, DropOn and the delete paths map selected indexes
    // to names through it. A line without texts gives an empty name.
    for (const TLine& line : FLines)
        names << (line.Texts.isEmpty() ? QString() : line.Texts.front());
    return names;
}

void TKelVarListView::SetSelected(int Index, bool Value)
{
    // An out-of-range index is ignored without a resync.
    if (Index >= 0 && Index < Count()) {
        Selected[size_t(Index)] = Value;
        SyncWidget();
    }
}

void TKelVarListView::ClearSelection()
{
    Selected.assign(FLines.size(), false);
    SyncWidget();
}

std::vector<int> TKelVarListView::SelectedIndexes() const
{
    std::vector<int> indexes;
    for (size_t i = 0; i < Selected.size(); ++i)
        if (Selected[i])
            indexes.push_back(int(i));
    return indexes;
}

QString TKelVarListView::DisplayText(int Line, int Column) const
{
    const TLine& line = FLines.at(size_t(Line));
    QString text = Column < line.Texts.size() ? line.Texts[Column] : QString();
    // Column 0 of a used line gets "> ". The column named by Unmatched then gets "* ", so a used
    // line unmatched in column 0 reads "* > name". An Unmatched of -1 matches no column.
    if (Column == 0 && line.Used)
        text = QStringLiteral("> ") + text;
    if (Column == line.Unmatched)
        text = QStringLiteral("* ") + text;
    return text;
}

QWidget* TKelVarListView::CreateWidget(QWidget* ParentWidget)
{
    auto* tree = new TVarTree(this, ParentWidget);
    LinkStandardWidget(tree);
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this, tree] {
        // SyncWidget's clear and setSelected calls fire this signal too. FSyncing keeps those
        // calls from writing the half-built tree back into Selected.
        if (FSyncing)
            return;
        // Rebuilds the selection from the tree and sets ItemIndex to the current item's row, or -1
        // when there is none, before calling Click.
        Selected.assign(FLines.size(), false);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (size_t(i) < Selected.size())
                Selected[size_t(i)] = tree->topLevelItem(i)->isSelected();
        ItemIndex = tree->currentItem() ? tree->indexOfTopLevelItem(tree->currentItem()) : -1;
        CallGuarded([this] { Click(); });
    });
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [this, tree](QTreeWidgetItem* Item, int Column) {
        // Only column 0 carries the check box, and OnCheck receives the row of the changed item.
        if (FSyncing || Column != 0 || !OnCheck)
            return;
        const int row = tree->indexOfTopLevelItem(Item);
        CallGuarded([this, row] { OnCheck(row); });
    });
    return tree;
}

void TKelVarListView::WidgetCreated()
{
    SyncWidget();
}

void TKelVarListView::BoundsChanged()
{
    TWinControl::BoundsChanged();
    if (!HandleAllocated())
        return;
    auto* tree = static_cast<QTreeWidget*>(Handle());
    int used = 0;
    const int width = Width() - 4;
    // Every column but the last gets a width, and the last stretches. A positive FixedWidths entry
    // wins, then a ColumnFractions share, then an equal split of what is left among the remaining
    // columns.
    for (int c = 0; c + 1 < FHeaders.size(); ++c) {
        int w = c < int(FixedWidths.size()) && FixedWidths[size_t(c)] > 0 ? FixedWidths[size_t(c)]
                : c < int(ColumnFractions.size()) ? int(ColumnFractions[size_t(c)] * width)
                                                  : (width - used) / int(FHeaders.size() - c);
        // A negative fixed width means "the whole width minus this much". For DataSourceList at a
        // width of 404 (400 usable) with {30, -190}: column 0 is 30. Column 1 first computes (400
        // - 30) / 2 = 185, then is overridden to 400 - 190 = 210.
        if (c < int(FixedWidths.size()) && FixedWidths[size_t(c)] < 0)
            w = width + FixedWidths[size_t(c)];
        // No column is set narrower than 10, but `used` adds the unclamped width.
        tree->setColumnWidth(c, std::max(w, 10));
        used += w;
    }
}

// Rebuilds the whole tree from FLines and Selected. The column count stays at least 1 even with no
// headers.
void TKelVarListView::SyncWidget()
{
    if (!HandleAllocated())
        return;
    FSyncing = true;
    auto* tree = static_cast<QTreeWidget*>(Handle());
    tree->setColumnCount(int(std::max<qsizetype>(FHeaders.size(), 1)));
    tree->setHeaderLabels(FHeaders);
    tree->clear();
    for (int i = 0; i < Count(); ++i) {
        auto* item = new QTreeWidgetItem(tree);
        const TLine& line = FLines[size_t(i)];
        for (int c = 0; c < tree->columnCount(); ++c)
            item->setText(c, DisplayText(i, c));
        if (line.Used)
            item->setForeground(0, QColor(Qt::darkGreen));
        if (line.Unmatched >= 0)
            item->setForeground(line.Unmatched, QColor(Qt::red));
        // Only lines with Check >= 0 get a check box. RefreshGuides fills Check from
        // CreateVariables.
        if (line.Check >= 0)
            item->setCheckState(0, line.Check ? Qt::Checked : Qt::Unchecked);
        item->setSelected(Selected[size_t(i)]);
    }
    if (ItemIndex >= 0 && ItemIndex < Count())
        tree->setCurrentItem(tree->topLevelItem(ItemIndex), 0, QItemSelectionModel::NoUpdate);
    FSyncing = false;
    // Column widths are reapplied because setColumnCount and setHeaderLabels may reset them.
    BoundsChanged();
}

// --- TKelDSVariableOptions ---

TKelDSVariableOptions::TKelDSVariableOptions(TComponent* AOwner, TKelPageManager* Manager)
    : TForm(AOwner), PageManager(Manager)
{
    SetCaption(QStringLiteral("Data Control Center"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Uses the larger 700 x 500 size when the primary screen is at least 800 wide, or when no
    // screen is reported.
    const bool wide = !screen || screen->geometry().width() >= 800;
    SetBounds(0, 0, wide ? 700 : 600, wide ? 500 : 450);
    SetPosition(poScreenCenter);
    if (TApplication::ScreenPixelsPerInch() > 96)
        Font()->SetSize(7);
    BuildWindow();
    BuildMenus();
    Relayout();
    // Each showing refreshes the lists from the page and points the designer at the current guide.
    OnShow = [this](TPersistent*) {
        RefreshLists();
        if (TKelDSGuide* guide = CurrentGuide())
            SelectInDesigner(guide);
    };
}

TKelDSVariableOptions::~TKelDSVariableOptions() = default;

TKelGrouppage* TKelDSVariableOptions::Page() const
{
    // Null without a page manager. Most methods return early on a null page, but the Refresh*
    // fillers expect RefreshLists to have checked it.
    return PageManager ? PageManager->Page() : nullptr;
}

void TKelDSVariableOptions::BuildWindow()
{
    struct PanelRow {
        const char* Panel;
        const char* Title;
        const char* List;
        const char* Zoom;
        QStringList Headers;
        bool DragSource;
    };
    // Each row makes a panel with a header strip holding a title and a "+" zoom button, plus a
    // client-aligned list. Only the expression, DB, field and variable lists start drags.
    const PanelRow panels[] = {
        {"DataSourcePanel", "DataSources", "DataSourceList", "DataSourceZoom", {"Auto", "DataSource", "Level"}, false},
        {"ExprPanel", "Expression Variables", "ExprVarList", "ExprZoom",
         {"Expression Variables", "Level", "OnGetData Event", "Type"}, true},
        {"totalpanel", "Total Variables", "TotalVarList", "TotalZoom", {"Total Variables", "Level", "Variable"}, false},
        {"DBVarPanel", "DB Variables", "DBVarList", "DbVarZoom", {"DB Variables", "DataSource", "Field", "Level"}, true},
        {"FieldsPanel", "Available Fields", "flist", "FieldZoom", {"Available Fields", ""}, true},
        {"VarPanel", "Variables", "clist", "VarZoom", {"Variables", ""}, true},
    };
    for (const PanelRow& row : panels) {
        CreateFormItems(*this, {
            {row.Panel, &MakeControl<TPanel>, {}, Rect(0, 0, 200, 100)},
            {QString::fromLatin1(row.Panel) + "Head", &MakeControl<TPanel>, row.Panel, Rect(0, 0, 200, 18), {}, alTop},
            {QString::fromLatin1(row.Panel) + "Title", &MakeControl<TLabel>, QString::fromLatin1(row.Panel) + "Head",
             Rect(4, 2, 180, 16), row.Title},
            {row.Zoom, &MakeControl<TButton>, QString::fromLatin1(row.Panel) + "Head", Rect(180, 1, 196, 17), "+"},
            {row.List, &MakeControl<TKelVarListView>, row.Panel, Rect(0, 18, 200, 100), {}, alClient},
        });
        auto& list = ComponentNamed<TKelVarListView>(*this, row.List);
        list.DragSource = row.DragSource;
        list.SetHeaders(row.Headers);
        const QString panel = QString::fromLatin1(row.Panel);
        ComponentNamed<TButton>(*this, row.Zoom).OnClick = [this, panel](TPersistent*) { ToggleZoom(panel); };
        TKelVarListView* self = &list;
        // Clicking a list clears the selection of every other list except DataSourceList, whose
        // current row picks the guide that the field and variable lists show.
        list.OnClick = [this, self](TPersistent*) {
            // One list holds the selection at a time.
            for (const char* other : {"DataSourceList", "ExprVarList", "TotalVarList", "DBVarList", "flist", "clist"}) {
                TKelVarListView* view = List(QString::fromLatin1(other));
                if (view != self && view != List("DataSourceList") && !view->SelectedIndexes().empty())
                    view->ClearSelection();
            }
            // A click in DataSourceList refreshes only the two field lists. A click elsewhere
            // selects the clicked variable in the designer, or the page when nothing is current.
            if (self == List("DataSourceList")) {
                RefreshFields();
                if (TKelDSGuide* guide = CurrentGuide())
                    SelectInDesigner(guide);
                return;
            }
            SelectInDesigner(self->ItemIndex >= 0 ? VarOfItem(self, self->ItemIndex) : nullptr);
        };
        // Both drag handlers pass the target view, so AcceptsDrop and DropOn can apply their
        // per-pair rules.
        list.OnDragOver = [this, self](TKelVarListView* Source) { return AcceptsDrop(self, Source); };
        list.OnDragDrop = [this, self](TKelVarListView* Source) { DropOn(self, Source); };
    }
    TKelVarListView* grid = List("DataSourceList");
    // Column 0 holds the Auto check box at 30 pixels, column 1 fills the width minus 190, and the
    // Level column stretches over the rest.
    grid->FixedWidths = {30, -190};
    grid->OnCheck = [this](int Row) { ToggleCreateVariables(Row); };
    List("TotalVarList")->ColumnFractions = {0.45};
    // The first three of the four expression columns take 25%, 25% and 37.5%, and Type stretches.
    List("ExprVarList")->ColumnFractions = {0.25, 0.25, 0.375};
    List("DBVarList")->ColumnFractions = {0.25, 0.25, 0.25};

    // The panel is 110 high, matching buttonHeight in Relayout.
    CreateFormItems(*this, {
        {"ButtonPanel", &MakeControl<TPanel>, {}, Rect(0, 0, 210, 110)},
        {"UsedLegend", &MakeControl<TLabel>, "ButtonPanel", Rect(8, 6, 200, 20), "> Used in Report"},
        {"UnmatchedLegend", &MakeControl<TLabel>, "ButtonPanel", Rect(8, 22, 200, 36), "* Unmatched Levels"},
        {"CloseButton", &MakeControl<TButton>, "ButtonPanel", Rect(8, 44, 100, 68), "&Close"},
        {"HelpButton", &MakeControl<TButton>, "ButtonPanel", Rect(108, 44, 200, 68), "&Help"},
        {"OptimizeButton", &MakeControl<TButton>, "ButtonPanel", Rect(8, 74, 100, 98), "&Optimize"},
        {"PrintButton", &MakeControl<TButton>, "ButtonPanel", Rect(108, 74, 200, 98), "&Print"},
    });
    ComponentNamed<TLabel>(*this, "UsedLegend").Font()->SetColor(clGreen);
    ComponentNamed<TLabel>(*this, "UnmatchedLegend").Font()->SetColor(clRed);
    ComponentNamed<TButton>(*this, "CloseButton").OnClick = [this](TPersistent*) { Close(); };
    ComponentNamed<TButton>(*this, "HelpButton").OnClick = [this](TPersistent*) { HelpClick(); };
    ComponentNamed<TButton>(*this, "OptimizeButton").OnClick = [this](TPersistent*) { Optimize(); };
    ComponentNamed<TButton>(*this, "PrintButton").OnClick = [this](TPersistent*) { PrintClick(); };
}

void TKelDSVariableOptions::BuildMenus()
{
    // Makes a popup for a view and hooks OnPopup to UpdateMenu, then returns the root item for the
    // entries.
    const auto menu = [this](const char* Name, TKelVarListView* View) {
        auto* popup = new TPopupMenu(this);
        popup->SetName(QString::fromLatin1(Name));
        View->PopupMenu = popup;
        View->OnPopup = [this, View] { UpdateMenu(View); };
        return popup->Items();
    };
    // An entry with an empty action gets no OnClick. "Add Expression Type" and the guide menu's
    // "Add" use this and act only as submenu parents.
    const auto item = [this](TMenuItem* Parent, const QString& Caption, std::function<void()> Do, int Tag = 0) {
        auto* i = new TMenuItem(this);
        i->SetCaption(Caption);
        i->SetTag(Tag);
        if (Do)
            i->OnClick = [Do](TPersistent*) { CallGuarded(Do); };
        Parent->Add(i);
        return i;
    };
    // The captions given below are what UpdateMenu looks up with Find, so a renamed caption must
    // also change there.
    TKelVarListView* clist = List("clist");
    TKelVarListView* flist = List("flist");
    TKelVarListView* expr = List("ExprVarList");
    TKelVarListView* total = List("TotalVarList");
    TKelVarListView* db = List("DBVarList");

    TMenuItem* c = menu("clistPopup", clist);
    item(c, "Un&Define", [this] { UnDefine(); });
    item(c, "Select All &Unused", [this, clist] { SelectAllUnused(clist); });
    item(c, "Se&lect All", [this, clist] { SelectAll(clist); });

    TMenuItem* f = menu("flistpopup", flist);
    item(f, "&Define", [this] { Define(); });
    item(f, "Se&lect All", [this, flist] { SelectAll(flist); });

    TMenuItem* e = menu("ExprListPopup", expr);
    item(e, "&Delete", [this, expr] { DeleteSelected(expr); });
    item(e, "Select All &Unused", [this, expr] { SelectAllUnused(expr); });
    item(e, "Se&lect All", [this, expr] { SelectAll(expr); });
    TMenuItem* types = item(e, "&Add Expression Type", {});
    for (int tag = 1; tag <= 9; ++tag)
        item(types, QString::fromLatin1(TypeNames[tag]), [this, tag] { AddExpression(tag); }, tag);

    TMenuItem* t = menu("TotalListPopup", total);
    item(t, "&Delete", [this, total] { DeleteSelected(total); });
    item(t, "Select All &Unused", [this, total] { SelectAllUnused(total); });
    item(t, "Se&lect All", [this, total] { SelectAll(total); });

    TMenuItem* d = menu("DSListPopup", List("DataSourceList"));
    item(d, "Revert to Ancestor", [this] { RevertGuide(); });
    item(d, "Delete", [this] { DeleteGuide(); });
    // Filled each time the menu opens, from the page's NoDsgList.
    item(d, "Add", {});

    TMenuItem* b = menu("DBListPopup", db);
    item(b, "&Delete", [this, db] { DeleteSelected(db); });
    item(b, "Select All &Unused", [this, db] { SelectAllUnused(db); });
    item(b, "Se&lect All", [this, db] { SelectAll(db); });
    item(b, "&Add", [this] { AddDB(); });
}

TKelVarListView* TKelDSVariableOptions::List(const QString& Name) const
{
    return &ComponentNamed<TKelVarListView>(*this, Name);
}

TPopupMenu* TKelDSVariableOptions::MenuOf(TKelVarListView* View) const
{
    return View->PopupMenu;
}

// --- Layout ---

void TKelDSVariableOptions::BoundsChanged()
{
    TForm::BoundsChanged();
    // The constructor's SetBounds runs before BuildWindow has made the panels. Waiting for
    // ButtonPanel keeps Relayout from looking up controls that don't exist yet.
    if (FindComponent(QStringLiteral("ButtonPanel")))
        Relayout();
}

void TKelDSVariableOptions::ToggleZoom(const QString& Panel)
{
    // At most one of the four left panels is zoomed. Toggling one clears the others: with
    // ExprZoomed set, a click on DBVarPanel leaves only DBVarZoomed true.
    bool* left[] = {&DataSourceZoomed, &ExprZoomed, &TotalZoomed, &DBVarZoomed};
    const char* leftNames[] = {"DataSourcePanel", "ExprPanel", "totalpanel", "DBVarPanel"};
    for (int i = 0; i < 4; ++i)
        if (Panel == QLatin1String(leftNames[i])) {
            const bool value = !*left[i];
            for (bool* z : left)
                *z = false;
            *left[i] = value;
        }
    // On the right, FieldsPanel and VarPanel zoom in turn, and zooming one unzooms the other.
    if (Panel == QLatin1String("FieldsPanel")) {
        FieldZoomed = !FieldZoomed;
        VarZoomed = false;
    } else if (Panel == QLatin1String("VarPanel")) {
        VarZoomed = !VarZoomed;
        FieldZoomed = false;
    }
    Relayout();
}

void TKelDSVariableOptions::Relayout()
{
    const TRect client = AlignRect();
    const int w = client.Right - client.Left;
    const int h = client.Bottom - client.Top;
    // The left column takes 70% of the width, with the four panels stacked top to bottom.
    const int leftWidth = w * 70 / 100;
    const bool anyLeft = DataSourceZoomed || ExprZoomed || TotalZoomed || DBVarZoomed;
    const std::pair<const char*, bool> left[] = {
        {"DataSourcePanel", DataSourceZoomed}, {"ExprPanel", ExprZoomed}, {"totalpanel", TotalZoomed}, {"DBVarPanel", DBVarZoomed}};
    const int plain[] = {40, 20, 20, 20};
    int top = 0;
    for (int i = 0; i < 4; ++i) {
        // Unzoomed heights are 40/20/20/20 percent. Otherwise the zoomed panel gets 70% and each
        // other panel 10%.
        const int percent = anyLeft ? (left[i].second ? 70 : 10) : plain[i];
        // The last panel takes whatever height remains, so rounding leaves no gap. For a height of
        // 400: 160, 80 and 80, then 80. With ExprPanel zoomed: 40, 280 and 40, then 40.
        const int height = i == 3 ? h - top : h * percent / 100;
        ComponentNamed<TPanel>(*this, left[i].first).SetBounds(0, top, leftWidth, height);
        top += height;
    }
    const int buttonHeight = 110;
    const int rest = h - buttonHeight;
    // The right column splits its height minus the 110-pixel button panel. At a height of 400,
    // rest is 290, giving 145 each, or 261/29 with FieldsPanel zoomed.
    const int fieldHeight = FieldZoomed ? rest * 90 / 100 : VarZoomed ? rest * 10 / 100 : rest / 2;
    ComponentNamed<TPanel>(*this, "FieldsPanel").SetBounds(leftWidth, 0, w - leftWidth, fieldHeight);
    ComponentNamed<TPanel>(*this, "VarPanel").SetBounds(leftWidth, fieldHeight, w - leftWidth, rest - fieldHeight);
    ComponentNamed<TPanel>(*this, "ButtonPanel").SetBounds(leftWidth, rest, w - leftWidth, buttonHeight);
    const std::pair<const char*, bool> zooms[] = {
        {"DataSourceZoom", DataSourceZoomed}, {"ExprZoom", ExprZoomed}, {"TotalZoom", TotalZoomed},
        {"DbVarZoom", DBVarZoomed},          {"FieldZoom", FieldZoomed}, {"VarZoom", VarZoomed}};
    for (const auto& [name, zoomed] : zooms) {
        auto& button = ComponentNamed<TButton>(*this, name);
        button.SetCaption(zoomed ? QStringLiteral("-") : QStringLiteral("+"));
        // Each zoom button sits 18 pixels from the right edge of its header, which is re-read
        // after the panels move.
        if (auto* head = button.Parent())
            button.SetBounds(head->Width() - 18, 1, 16, 16);
    }
}

// --- Messages ---

void TKelDSVariableOptions::ObjectChanged()
{
    // The refresh is posted, so it runs from the message loop after the current change
    // notification has returned, not inside it.
    PostMessage(WM_USER);
}

void TKelDSVariableOptions::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_USER) {
        RefreshLists();
        return;
    }
    TForm::WndProc(Message);
}

// --- Lookups ---

TKelDSGuide* TKelDSVariableOptions::CurrentGuide() const
{
    TKelGrouppage* page = Page();
    // Rows of DataSourceList match FDsgList entries, because RefreshGuides builds both in the same
    // order. The guide is found again by its stored name and is null if that name is gone.
    const int row = List("DataSourceList")->ItemIndex;
    if (!page || row < 0 || size_t(row) >= FDsgList.size())
        return nullptr;
    return page->GetDataSourceGuide(FDsgList[size_t(row)]->DataSourceName);
}

TKelVar* TKelDSVariableOptions::GetVar(const QString& Name) const
{
    // Linear search by exact name; the first match wins.
    if (TKelGrouppage* page = Page())
        for (TKelVar* var : page->VarList())
            if (var->Name() == Name)
                return var;
    return nullptr;
}

TKelVar* TKelDSVariableOptions::GetDbVar(const TKelDSGuide* Guide, const QString& FieldName) const
{
    TKelGrouppage* page = Page();
    if (!Guide || !page)
        return nullptr;
    // Matches the field name exactly, while UpdateDSG's stale-field test ignores case.
    for (TKelDBVar* var : KelGuideAutoVars(*page, Guide))
        if (var->DataField() == FieldName)
            return var;
    return nullptr;
}

TKelVar* TKelDSVariableOptions::VarOfItem(TKelVarListView* View, int Index) const
{
    if (Index < 0 || Index >= View->Count())
        return nullptr;
    const QString name = View->Names()[Index];
    // clist lines show the field name in column 0, so their variable is found through the current
    // guide's auto variables. Every other list shows variable names.
    if (View == List("clist"))
        return GetDbVar(CurrentGuide(), name);
    return GetVar(name);
}

bool TKelDSVariableOptions::Used(const TKelVar* Var) const
{
    return Var && Page() && Page()->VarUsed(Var);
}

void TKelDSVariableOptions::SelectInDesigner(TPersistent* Instance)
{
    TFormDesigner* designer = PageManager ? PageManager->PageDesigner() : nullptr;
    // A null instance selects the page. Every delete path calls this with null before freeing
    // variables, so the designer is moved off them first.
    if (designer)
        designer->SelectComponent(Instance ? Instance : Page());
}

void TKelDSVariableOptions::Modified()
{
    TFormDesigner* designer = PageManager ? PageManager->PageDesigner() : nullptr;
    // Without a designer, the page is reported modified through NotifyDesignerModified.
    if (designer)
        designer->Modified();
    else if (Page())
        NotifyDesignerModified(Page());
}

bool TKelDSVariableOptions::ShowInherited(const QString& Text)
{
    TApplication::MessageBox(Text, QCoreApplication::applicationName(), TApplication::MB_OK);
    // Always returns true, and the callers ignore the result.
    return true;
}

void TKelDSVariableOptions::DeleteVar(TKelVar* Var)
{
    // Detaches the variable from its page before freeing it.
    Var->SetParent(nullptr);
    Var->Free();
}

// --- Keeping the automatic variables in step ---

bool TKelDSVariableOptions::UpdateVars()
{
    TKelGrouppage* page = Page();
    // Returns true without work while already updating, without a page, or when the page has no
    // guides.
    if (FDSOptionsState.Contains(dsoUpdatingVars) || !page || page->DataSourceList().empty())
        return true;
    const TStateGuard guard(FDSOptionsState, dsoUpdatingVars);
    const std::vector<TKelDSGuide*> guides = page->DataSourceList();
    int missing = 0;
    // Counts fields lacking an auto variable over guides that make their own. Guides with more
    // variables than fields lower the total.
    for (TKelDSGuide* guide : guides)
        if (guide->CreateVariables())
            missing += int(KelGuideFieldNames(guide).size()) - int(KelGuideAutoVars(*page, guide).size());
    // Under 100 missing, each guide is brought in step. For example, two guides of 60 fields and
    // no variables give 120 and take the other branch.
    if (missing < 100) {
        for (TKelDSGuide* guide : guides)
            UpdateDSG(guide);
        return true;
    }
    TApplication::MessageBox(QStringLiteral("There is %1 fields.  You must manually create the db Variables when > 99.")
                                 .arg(missing),
                             Caption(), TApplication::MB_OK);
    // Past the limit, CreateVariables is turned off on every guide that is out of step, the window
    // is shown modally so the user can pick fields by hand, and false is returned.
    for (TKelDSGuide* guide : guides)
        if (guide->CreateVariables() &&
            KelGuideFieldNames(guide).size() != qsizetype(KelGuideAutoVars(*page, guide).size()))
            guide->SetCreateVariables(false);
    ShowModal();
    return false;
}

void TKelDSVariableOptions::UpdateDSG(TKelDSGuide* Guide)
{
    TKelGrouppage* page = Page();
    if (!page || !Guide)
        return;
    bool changed = false;
    std::vector<TKelDBVar*> vars = KelGuideAutoVars(*page, Guide);
    const QStringList fields = KelGuideFieldNames(Guide);
    // Stale variables are deleted only when the data set reports fields, so a data set that
    // reports none removes nothing. Ancestor variables are kept, and the list is reread after
    // deleting.
    if (!fields.isEmpty()) {
        for (TKelDBVar* var : vars)
            if (!fields.contains(var->DataField(), Qt::CaseInsensitive) && !IvoIsAncestor(var)) {
                DeleteVar(var);
                changed = true;
            }
        vars = KelGuideAutoVars(*page, Guide);
    }
    // Adds a variable for each field without one, only while the guide makes its own and has fewer
    // variables than fields.
    if (Guide->CreateVariables() && qsizetype(vars.size()) < fields.size()) {
        for (const QString& field : fields)
            if (!GetDbVar(Guide, field)) {
                AddDbVar(Guide, field);
                changed = true;
            }
    }
    // Copies the guide's CreateVariables and UpdateLevel onto each auto variable, recording a
    // change when either differed.
    for (TKelDBVar* var : KelGuideAutoVars(*page, Guide)) {
        changed = changed || var->AutoVar() != Guide->CreateVariables() || var->UpdateLevel() != Guide->UpdateLevel();
        var->SetAutoVar(Guide->CreateVariables());
        var->SetUpdateLevel(Guide->UpdateLevel());
    }
    // Opening the window changes nothing when everything is in step: only a
    // real change is an undo step.
    if (changed)
        Modified();
}

void TKelDSVariableOptions::AddDbVar(TKelDSGuide* Guide, const QString& FieldName)
{
    TKelGrouppage* page = Page();
    // Returns without adding when the field already has a variable.
    if (!Guide || !page || GetDbVar(Guide, FieldName))
        return;
    TDataSet* dataSet = Guide->DataSource() ? Guide->DataSource()->DataSet() : nullptr;
    auto* var = new TKelDBVar(page->Owner());
    // The name is the lowercased data set name, then the field, then "Var". Data set "Orders" with
    // field "Total" gives "ordersTotalVar".
    KelAutoSetComponentName(var, (dataSet ? dataSet->Name().toLower() : QString()) + FieldName + QStringLiteral("Var"),
                            false);
    var->SetParent(page);
    var->SetAutoVar(Guide->CreateVariables());
    var->SetId(vidAutoDataVar);
    var->SetDataSource(Guide->DataSource());
    var->SetDataField(FieldName);
    var->SetUpdateLevel(Guide->UpdateLevel());
}

// --- Filling the lists ---

void TKelDSVariableOptions::RefreshLists()
{
    // Refreshing can lead back here through notifications, and the flag makes such a nested call
    // return at once.
    if (FDSOptionsState.Contains(dsoRefreshLists))
        return;
    const TStateGuard guard(FDSOptionsState, dsoRefreshLists);
    if (Page()) {
        // Guides come first, because RefreshFields reads the current guide from the rebuilt guide
        // list.
        RefreshGuides();
        RefreshFields();
        RefreshDBVars();
        RefreshExprVars();
        RefreshTotals();
    }
    // Runs even when there is no page.
    TApplication::ProcessMessages();
}

void TKelDSVariableOptions::RefreshGuides()
{
    TKelGrouppage* page = Page();
    FDsgList.clear();
    std::vector<TKelVarListView::TLine> lines;
    for (TKelDSGuide* guide : page->DataSourceList()) {
        const auto& sources = page->FullDSList();
        const auto found = std::find(sources.begin(), sources.end(), guide->DataSource());
        // Guides whose data source isn't in FullDSList get no row, which keeps rows and FDsgList
        // aligned.
        if (found == sources.end())
            continue;
        auto item = std::make_unique<TDsgItem>();
        item->CreateVariables = guide->CreateVariables();
        const qsizetype index = found - sources.begin();
        item->DataSourceName = index < page->FullDSNames().size() ? page->FullDSNames()[index] : QString();
        item->UpdateLevelName = LevelName(guide->UpdateLevel());
        // Column 0 stays blank for the check box, and Check carries CreateVariables.
        lines.push_back({{QString(), item->DataSourceName, item->UpdateLevelName}, false, -1, item->CreateVariables});
        FDsgList.push_back(std::move(item));
    }
    TKelVarListView* grid = List("DataSourceList");
    const int row = grid->ItemIndex;
    grid->SetLines(lines);
    // SetLines only clamps downward. This also raises -1 to 0, so the first row is current
    // whenever rows exist.
    grid->ItemIndex = lines.empty() ? -1 : std::clamp(row, 0, int(lines.size()) - 1);
    grid->SyncWidget();
}

void TKelDSVariableOptions::RefreshFields()
{
    TKelGrouppage* page = Page();
    TKelDSGuide* guide = CurrentGuide();
    std::vector<TKelVarListView::TLine> vars;
    std::vector<TKelVarListView::TLine> fields;
    // clist lists the guide's auto variables as field and name, and flist lists the fields that
    // have none. Both are empty without a guide that has a data source.
    if (page && guide && guide->DataSource()) {
        QStringList defined;
        for (TKelDBVar* var : KelGuideAutoVars(*page, guide)) {
            defined << var->DataField();
            vars.push_back({{var->DataField(), var->Name()}, Used(var)});
        }
        for (const QString& field : KelGuideFieldNames(guide))
            if (!defined.contains(field))
                fields.push_back({{field}});
    }
    List("clist")->SetLines(vars);
    List("flist")->SetLines(fields);
}

void TKelDSVariableOptions::RefreshDBVars()
{
    TKelGrouppage* page = Page();
    FDBList.clear();
    std::vector<TKelVarListView::TLine> lines;
    for (TKelVar* v : page->VarList()) {
        auto* var = dynamic_cast<TKelDBVar*>(v);
        // Only hand-made DB variables are listed: neither the auto id nor the AutoVar flag.
        if (!var || var->Id() == vidAutoDataVar || var->AutoVar())
            continue;
        auto item = std::make_unique<TDBItem>();
        item->DBName = var->Name();
        item->DataSourceName = var->DataSource() ? var->DataSource()->Name() : QStringLiteral("Fill in DataSource.");
        item->DataField = var->DataField().isEmpty() ? QStringLiteral("Fill in Field.") : var->DataField();
        item->LevelName = LevelName(var->UpdateLevel());
        item->Used = Used(var);
        // LevelMatch is reassigned only when the variable has a level and a data source with a
        // guide. A mismatch marks column 3, Level.
        if (var->UpdateLevel() && var->DataSource())
            if (TKelDSGuide* guide = page->GetDataSourceGuide(var->DataSource()->Name()))
                item->LevelMatch = guide->UpdateLevel() == var->UpdateLevel();
        lines.push_back({{item->DBName, item->DataSourceName, item->DataField, item->LevelName}, item->Used,
                         item->LevelMatch ? -1 : 3});
        FDBList.push_back(std::move(item));
    }
    List("DBVarList")->SetLines(lines);
}

void TKelDSVariableOptions::RefreshExprVars()
{
    TKelGrouppage* page = Page();
    FExprList.clear();
    std::vector<TKelVarListView::TLine> lines;
    TFormDesigner* designer = PageManager ? PageManager->PageDesigner() : nullptr;
    for (TKelVar* var : page->VarList()) {
        // Only variables with Id vidExprVar are listed.
        if (var->Id() != vidExprVar)
            continue;
        auto item = std::make_unique<TExprItem>();
        item->ExprName = var->Name();
        item->ExprLevelName = LevelName(var->UpdateLevel());
        // The OnGetData handler name comes through the designer, and an empty name shows a prompt.
        item->ExprEventName = IvoGetMethodValue(var, QStringLiteral("OnGetData"), designer);
        if (item->ExprEventName.isEmpty())
            item->ExprEventName = QStringLiteral("Fill in OnGetData event.");
        const int type = int(var->DataType());
        item->ExprTypeName = QString::fromLatin1(type >= 0 && type <= 9 ? TypeNames[type] : TypeNames[0]);
        item->Used = Used(var);
        lines.push_back({{item->ExprName, item->ExprLevelName, item->ExprEventName, item->ExprTypeName}, item->Used});
        FExprList.push_back(std::move(item));
    }
    List("ExprVarList")->SetLines(lines);
}

void TKelDSVariableOptions::RefreshTotals()
{
    TKelGrouppage* page = Page();
    FTotalList.clear();
    std::vector<TKelVarListView::TLine> lines;
    for (TKelVar* v : page->TotalVars()) {
        auto* total = dynamic_cast<TKelTotalvar*>(v);
        if (!total)
            continue;
        auto item = std::make_unique<TTotalItem>();
        item->TotalName = total->Name();
        item->TotalLevelName = LevelName(total->UpdateLevel());
        item->TotalVarName = total->Variable() ? total->Variable()->Name() : QStringLiteral("Fill in Variable.");
        item->Used = Used(total);
        // Marked as unmatched only when the total and its variable both have levels and these
        // differ. The mark goes on column 1, Level.
        item->LevelMatch = !(total->UpdateLevel() && total->Variable() && total->Variable()->UpdateLevel() &&
                             total->Variable()->UpdateLevel() != total->UpdateLevel());
        lines.push_back({{item->TotalName, item->TotalLevelName, item->TotalVarName}, item->Used,
                         item->LevelMatch ? -1 : 1});
        FTotalList.push_back(std::move(item));
    }
    List("TotalVarList")->SetLines(lines);
}

// --- Menus ---

void TKelDSVariableOptions::UpdateMenu(TKelVarListView* View)
{
    TMenuItem* items = View->PopupMenu->Items();
    const bool selection = !View->SelectedIndexes().empty();
    const bool anyItems = View->Count() > 0;
    TKelDSGuide* guide = CurrentGuide();
    // Find returns null for captions this menu lacks, so one set of calls serves every list's
    // menu.
    const auto enable = [items](const char* Caption, bool Value) {
        if (TMenuItem* item = items->Find(QString::fromLatin1(Caption)))
            item->SetEnabled(Value);
    };
    enable("&Delete", selection);
    enable("Se&lect All", anyItems);
    enable("Select All &Unused", anyItems);
    // Define and UnDefine need a guide that isn't from an ancestor. UnDefine also needs
    // CreateVariables off, as UnDefine itself requires.
    enable("&Define", selection && guide && !IvoIsAncestor(guide));
    enable("Un&Define", selection && guide && !IvoIsAncestor(guide) && !guide->CreateVariables());
    enable("&Add Expression Type", true);
    if (View == List("DataSourceList")) {
        // The "Add" submenu is rebuilt from NoDsgList on each opening and hidden when that list is
        // empty.
        TMenuItem* add = items->Find("Add");
        while (add->Count() > 0)
            add->Items(add->Count() - 1)->Free();
        const QStringList names = Page() ? Page()->NoDsgList() : QStringList();
        for (const QString& name : names) {
            auto* item = new TMenuItem(this);
            item->SetCaption(name);
            item->OnClick = [this, name](TPersistent*) { CallGuarded([&] { AddGuideBack(name); }); };
            add->Add(item);
        }
        add->SetVisible(!names.isEmpty());
        // "Delete" without an accelerator is the guide menu's entry, separate from the variable
        // menus' "&Delete".
        enable("Delete", guide != nullptr);
    }
}

void TKelDSVariableOptions::SelectAll(TKelVarListView* View)
{
    for (int i = 0; i < View->Count(); ++i)
        View->Selected[size_t(i)] = true;
    View->SyncWidget();
}

void TKelDSVariableOptions::SelectAllUnused(TKelVarListView* View)
{
    // Also deselects used lines. A line with no variable counts as unused and is selected.
    for (int i = 0; i < View->Count(); ++i)
        View->Selected[size_t(i)] = !Used(VarOfItem(View, i));
    View->SyncWidget();
}

// --- Creating ---

void TKelDSVariableOptions::SelectNew(TKelVarListView* View, int OldCount)
{
    View->ClearSelection();
    for (int i = OldCount; i < View->Count(); ++i)
        View->Selected[size_t(i)] = true;
    if (View->Count() > OldCount) {
        View->ItemIndex = View->Count() - 1;
        SelectInDesigner(VarOfItem(View, View->ItemIndex));
    }
    View->SyncWidget();
}

void TKelDSVariableOptions::AddExpression(int TypeTag)
{
    TKelGrouppage* page = Page();
    if (!page)
        return;
    TKelVarListView* view = List("ExprVarList");
    const int oldCount = view->Count();
    // Named from "ExprVar", at the page's detail level, with the data type taken from the menu
    // tag.
    auto* var = new TKelExprVar(page->Owner());
    KelAutoSetComponentName(var, QStringLiteral("ExprVar"), false);
    var->SetParent(page);
    var->SetId(vidExprVar);
    var->SetUpdateLevel(page->DetailLevel());
    var->SetDataType(TKelDataTypes(TypeTag));
    Modified();
    RefreshLists();
    SelectNew(view, oldCount);
}

void TKelDSVariableOptions::AddDB()
{
    TKelGrouppage* page = Page();
    if (!page)
        return;
    TKelVarListView* view = List("DBVarList");
    const int oldCount = view->Count();
    // Made with no data source or field, so it shows the "Fill in" prompts until these are set.
    auto* var = new TKelDBVar(page->Owner());
    KelAutoSetComponentName(var, QStringLiteral("DB"), false);
    var->SetParent(page);
    var->SetUpdateLevel(page->DetailLevel());
    Modified();
    RefreshLists();
    SelectNew(view, oldCount);
}

bool TKelDSVariableOptions::AcceptsDrop(TKelVarListView* Target, TKelVarListView* Source) const
{
    // Allowed drops: clist or flist onto DBVarList; clist, ExprVarList or DBVarList onto
    // TotalVarList; flist onto clist. clist onto flist is allowed only while the current guide
    // doesn't make its own variables.
    const auto is = [this](TKelVarListView* View, const char* Name) { return View == List(QString::fromLatin1(Name)); };
    if (is(Target, "DBVarList"))
        return is(Source, "clist") || is(Source, "flist");
    if (is(Target, "TotalVarList"))
        return is(Source, "clist") || is(Source, "ExprVarList") || is(Source, "DBVarList");
    if (is(Target, "clist"))
        return is(Source, "flist");
    if (is(Target, "flist")) {
        TKelDSGuide* guide = CurrentGuide();
        return is(Source, "clist") && guide && !guide->CreateVariables();
    }
    return false;
}

void TKelDSVariableOptions::DropOn(TKelVarListView* Target, TKelVarListView* Source)
{
    TKelGrouppage* page = Page();
    // The pair is checked again, because a drop can arrive without a prior accepted drag-over.
    if (!page || !AcceptsDrop(Target, Source))
        return;
    QStringList names;
    for (int i : Source->SelectedIndexes())
        names << Source->Names()[i];
    // Define and UnDefine read the selection of flist and clist themselves, which are the only
    // sources allowed onto these targets.
    if (Target == List("clist")) {
        Define();
        return;
    }
    if (Target == List("flist")) {
        UnDefine();
        return;
    }
    TKelDSGuide* guide = CurrentGuide();
    const int oldCount = Target->Count();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        // From clist or flist the names are field names. Each becomes a DB variable named "DB"
        // plus the field, taking the guide's data source and level when there is a guide.
        if (Target == List("DBVarList")) {
            auto* var = new TKelDBVar(page->Owner());
            KelAutoSetComponentName(var, QStringLiteral("DB") + name, false);
            var->SetParent(page);
            if (guide) {
                var->SetDataSource(guide->DataSource());
                var->SetUpdateLevel(guide->UpdateLevel());
            }
            var->SetDataField(name);
        } else {
            // A clist name is a field, so its variable is found through the guide. Other sources
            // list variable names, and names with no variable are skipped.
            TKelVar* source = Source == List("clist") ? GetDbVar(guide, name) : GetVar(name);
            if (!source)
                continue;
            auto* dbVar = dynamic_cast<TKelDBVar*>(source);
            auto* total = new TKelTotalvar(page->Owner());
            // DB variables give "TotalOf" plus their field, and others "TotalOf" plus their name.
            // The total takes the source variable's level.
            KelAutoSetComponentName(total, QStringLiteral("TotalOf") + (dbVar ? dbVar->DataField() : source->Name()),
                                    false);
            total->SetParent(page);
            total->SetUpdateLevel(source->UpdateLevel());
            total->SetVariable(source);
        }
    }
    Modified();
    RefreshLists();
    SelectNew(Target, oldCount);
}

void TKelDSVariableOptions::Define()
{
    TKelDSGuide* guide = CurrentGuide();
    if (!guide)
        return;
    if (IvoIsAncestor(guide)) {
        ShowInherited(QStringLiteral("Selection contains a component introduced in an ancestor form.  Define fields there."));
        return;
    }
    TKelVarListView* flist = List("flist");
    // AddDbVar skips fields that already have a variable.
    for (int i : flist->SelectedIndexes())
        AddDbVar(guide, flist->Names()[i]);
    Modified();
    RefreshLists();
}

void TKelDSVariableOptions::UnDefine()
{
    TKelDSGuide* guide = CurrentGuide();
    if (!guide)
        return;
    if (IvoIsAncestor(guide)) {
        ShowInherited(QString::fromLatin1(AncestorRefusal));
        return;
    }
    // While the guide makes its variables itself, they would come straight back.
    if (guide->CreateVariables())
        return;
    TKelVarListView* clist = List("clist");
    // The variables are collected before any is freed, because freeing changes what GetDbVar
    // finds.
    std::vector<TKelVar*> vars;
    for (int i : clist->SelectedIndexes())
        if (TKelVar* var = GetDbVar(guide, clist->Names()[i]))
            vars.push_back(var);
    SelectInDesigner(nullptr);
    for (TKelVar* var : vars)
        DeleteVar(var);
    Modified();
    RefreshLists();
}

// --- Deleting ---

void TKelDSVariableOptions::DeleteSelected(TKelVarListView* View)
{
    SelectInDesigner(nullptr);
    std::vector<TKelVar*> vars;
    bool inherited = false;
    // Ancestor variables are left in place and reported once after the others are deleted.
    for (int i : View->SelectedIndexes())
        if (TKelVar* var = GetVar(View->Names()[i])) {
            if (IvoIsAncestor(var))
                inherited = true;
            else
                vars.push_back(var);
        }
    for (TKelVar* var : vars)
        DeleteVar(var);
    RefreshLists();
    Modified();
    if (inherited)
        ShowInherited(QString::fromLatin1(AncestorRefusal));
}

void TKelDSVariableOptions::DeleteGuide()
{
    TKelGrouppage* page = Page();
    TKelDSGuide* guide = CurrentGuide();
    if (!page || !guide)
        return;
    if (IvoIsAncestor(guide)) {
        ShowInherited(QString::fromLatin1(AncestorRefusal));
        return;
    }
    const std::vector<TKelDBVar*> vars = KelGuideAutoVars(*page, guide);
    const bool anyUsed = std::any_of(vars.begin(), vars.end(), [this](TKelDBVar* v) { return Used(v); });
    // Asks only when one of the guide's auto variables is in use, and stops unless the answer is
    // Yes.
    if (anyUsed && TApplication::MessageBox(QStringLiteral("There are variables that are being used from this DataSource."),
                                            QStringLiteral("Confirm Delete?"),
                                            TApplication::MB_YESNO) != TApplication::IDYES)
        return;
    SelectInDesigner(nullptr);
    QStringList noGuides = page->NoDsgList();
    // The full name is taken while the guide still exists. The entry lets the "Add" submenu offer
    // the guide back through AddGuideBack.
    noGuides << GuideFullName(*page, guide);
    page->SetNoDsgList(noGuides);
    for (TKelDBVar* var : vars)
        DeleteVar(var);
    guide->SetParent(nullptr);
    guide->Free();
    // The var list is updated and the remaining guides brought in step before the window lists are
    // rebuilt.
    page->UpdateVarList();
    UpdateVars();
    RefreshLists();
    Modified();
}

void TKelDSVariableOptions::AddGuideBack(const QString& Name)
{
    TKelGrouppage* page = Page();
    if (!page)
        return;
    QString plain = Name;
    // The '&' characters are stripped from the caption so the text matches the NoDsgList entry.
    plain.remove(QLatin1Char('&'));
    QStringList noGuides = page->NoDsgList();
    noGuides.removeAll(plain);
    page->SetNoDsgList(noGuides);
    Modified();
    page->UpdateVarList();
    UpdateVars();
    RefreshLists();
}

void TKelDSVariableOptions::RevertGuide()
{
    TKelGrouppage* page = Page();
    TKelDSGuide* guide = CurrentGuide();
    if (!page || !guide)
        return;
    // Reverts the guide and each of its auto variables through the designer. No Modified call
    // follows.
    IvoRevertToAncestor(guide, PageManager ? PageManager->PageDesigner() : nullptr);
    for (TKelDBVar* var : KelGuideAutoVars(*page, guide))
        IvoRevertToAncestor(var, PageManager ? PageManager->PageDesigner() : nullptr);
    RefreshLists();
}

void TKelDSVariableOptions::Optimize()
{
    TKelGrouppage* page = Page();
    if (!page)
        return;
    if (TApplication::MessageBox(QStringLiteral("This will delete any unused auto dbvars.  If you use any variables "
                                                "in code, I cannot detect that.  Optimize?"),
                                 QStringLiteral("Confirm Optimize?"), TApplication::MB_YESNO) != TApplication::IDYES)
        return;
    SelectInDesigner(nullptr);
    std::vector<TKelDSGuide*> optimized;
    // Walks a copy, because guides are freed in the second loop.
    for (TKelDSGuide* guide : std::vector<TKelDSGuide*>(page->DataSourceList())) {
        if (IvoIsAncestor(guide))
            continue;
        // Each guide not from an ancestor stops making its own variables and loses its unused auto
        // variables. A guide with 10 variables, 2 of them used, keeps those 2.
        guide->SetCreateVariables(false);
        for (TKelDBVar* var : KelGuideAutoVars(*page, guide))
            if (!Used(var))
                DeleteVar(var);
        optimized.push_back(guide);
    }
    for (TKelDSGuide* guide : optimized) {
        // Only guides left with no auto variables are removed and listed in NoDsgList.
        if (!KelGuideAutoVars(*page, guide).empty())
            continue;
        QStringList noGuides = page->NoDsgList();
        noGuides << GuideFullName(*page, guide);
        page->SetNoDsgList(noGuides);
        guide->SetParent(nullptr);
        guide->Free();
    }
    page->UpdateVarList();
    UpdateVars();
    RefreshLists();
    Modified();
}

void TKelDSVariableOptions::ToggleCreateVariables(int Row)
{
    TKelGrouppage* page = Page();
    if (!page || Row < 0 || size_t(Row) >= FDsgList.size())
        return;
    // The row indexes FDsgList, and the guide is found by its stored name. Ancestor guides are
    // left unchanged.
    TKelDSGuide* guide = page->GetDataSourceGuide(FDsgList[size_t(Row)]->DataSourceName);
    if (!guide || IvoIsAncestor(guide))
        return;
    guide->SetCreateVariables(!guide->CreateVariables());
    FDsgList[size_t(Row)]->CreateVariables = guide->CreateVariables();
    // UpdateDSG adds the missing variables or flips the AutoVar flags right away. The refresh then
    // redraws the check box from the guide.
    UpdateDSG(guide);
    Modified();
    RefreshLists();
}

void TKelDSVariableOptions::HelpClick()
{
    // Modal help window, freed after it closes.
    auto* help = new TKelVarHelp(nullptr);
    help->ShowModal();
    help->Free();
}

void TKelDSVariableOptions::PrintClick()
{
    if (TKelGrouppage* page = Page())
        IvoRunVariablesReport(page, *this);
}

}  // namespace ivo
