/*
 * A design-time tool window that lists a page's report variables, filtered by kind or by data
 * source, and turns a selection dragged onto a band into labels. FillComboBoxes fills the filter
 * and text-band combos; FillVariableList fills the list, with each row i standing for
 * FListVars[i]. SelectionChanged keeps the chosen row indices in click order in FSelectedList. A
 * drop creates a value label per selected variable, plus an optional caption on the text band,
 * then lays them out in a row or a column. Overflow past the page width is handled as AskOverflow
 * chooses, after which dividers may be added, bands grow to fit and the new labels are selected.
 * Every label the tool creates is tracked with a free notification, so labels deleted by hand
 * become null entries, and UndoLastDrop frees what is left of the most recent drop.
 */
#include "design/droplabels.h"

#include "host/designdrag.h"
#include "design/dsvaropt.h"
#include "design/pageman.h"
#include "host/application.h"
#include "host/db.h"
#include "printing/kelutil.h"

#include <QDrag>
#include <QFontMetrics>
#include <QListWidget>
#include <QMimeData>
#include <QScreen>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace ivo {

namespace {

// Pixel width of Text in the font's face at a pixel size equal to the absolute height, at least 1.
// Only face and height are used, so weight and slant do not change the result; height -11 measures
// at 11 pixels.
int TextWidth(const TFont* Font, const QString& Text)
{
    QFont font(Font->Name());
    font.setPixelSize(std::max(1, std::abs(Font->Height())));
    return QFontMetrics(font).horizontalAdvance(Text);
}

int Right(const TControl* C) { return C->Left() + C->Width(); }
int Bottom(const TControl* C) { return C->Top() + C->Height(); }

// The data set field that stands for a data-field variable while labels
// are formatted: the data set's own field, or one made from its definition.
struct TMyField {
    // Points either at the data set's own field or at Owned. Owned keeps a field made from the
    // definition alive exactly as long as this object, so Field must not be used after it is gone.
    TField* Field = nullptr;
    std::unique_ptr<TField> Owned;
    const TFieldDef* FieldDef = nullptr;

    // Without a variable, data source or data set, the object stays empty. An exception during
    // lookup also leaves both pointers null, so callers treat a failed lookup like an absent
    // field.
    explicit TMyField(TKelDBVar* Var)
    {
        TDataSet* dataSet = Var && Var->DataSource() ? Var->DataSource()->DataSet() : nullptr;
        if (!dataSet)
            return;
        try {
            Field = dataSet->FindField(Var->DataField());
            FieldDef = dataSet->FieldDefs().Find(Var->DataField());
            // Only a definition exists, so a field is made from it. Captions and formats can then
            // still read the field's properties.
            if (!Field && FieldDef) {
                Owned = FieldDef->CreateField();
                Field = Owned.get();
            }
        } catch (const std::exception&) {
            Field = nullptr;
            FieldDef = nullptr;
        }
    }
    // Unknown whenever there is no definition, even if a field was found.
    TKelDataTypes GetDataType() const { return FieldDef ? KelFieldDataType(FieldDef->DataType()) : dtypeUnknown; }
};

// The data-field variable behind Var (itself, or the variable a total sums).
TKelDBVar* FieldVariable(TKelVar* Var)
{
    // A total yields the variable it sums if that is a data-field variable, otherwise null. Any
    // other variable yields itself only if it is a data-field variable.
    if (auto* total = dynamic_cast<TKelTotalvar*>(Var))
        return dynamic_cast<TKelDBVar*>(total->Variable());
    return dynamic_cast<TKelDBVar*>(Var);
}

class TVariableListWidget : public QListWidget {
public:
    TVariableListWidget(TIvoVariableList* List, QWidget* Parent) : QListWidget(Parent), FList(List)
    {
        // Multi-selection with top-to-bottom flow and wrapping fills each column downward before
        // starting the next. The uniform grid size set in SyncWidget fixes how many columns there
        // are.
        setSelectionMode(QAbstractItemView::MultiSelection);
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setDragEnabled(true);
        setUniformItemSizes(true);
    }

protected:
    // The mime data carries only a marker under the design-drag type. The TKelDesignDragSource for
    // this list exists only while the blocking exec call runs.
    void startDrag(Qt::DropActions) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(KelDesignDragMime), QByteArray("labels"));
        drag->setMimeData(mime);
        const TKelDesignDragSource source(FList);
        drag->exec(Qt::CopyAction);
    }

private:
    TIvoVariableList* FList;
};

}  // namespace

// --- TIvoVariableList ---

TIvoVariableList::TIvoVariableList(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 300, 100);
}

void TIvoVariableList::SetItems(const QStringList& Value)
{
    FItems = Value;
    // Selected is resized to the new item count and reset to all false, so new items always start
    // unselected.
    Selected.assign(size_t(FItems.size()), false);
    SyncWidget();
}

void TIvoVariableList::SetColumns(int Value)
{
    // Kept between 2 and 10: 12 becomes 10 and 1 becomes 2, so the + and - buttons change nothing
    // at the limits.
    FColumns = std::clamp(Value, 2, 10);
    SyncWidget();
}

void TIvoVariableList::SetSelected(int Index, bool Value)
{
    // Out-of-range indices are ignored.
    if (Index >= 0 && size_t(Index) < Selected.size()) {
        Selected[size_t(Index)] = Value;
        SyncWidget();
    }
}

QWidget* TIvoVariableList::CreateWidget(QWidget* ParentWidget)
{
    auto* list = new TVariableListWidget(this, ParentWidget);
    LinkStandardWidget(list);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, list] {
        // SyncWidget rebuilds the list with FSyncing set, so only user changes copy the selection
        // into Selected and raise Click.
        if (FSyncing)
            return;
        for (int i = 0; i < list->count() && size_t(i) < Selected.size(); ++i)
            Selected[size_t(i)] = list->item(i)->isSelected();
        CallGuarded([this] { Click(); });
    });
    return list;
}

void TIvoVariableList::WidgetCreated()
{
    SyncWidget();
}

void TIvoVariableList::SyncWidget()
{
    // Does nothing until the widget exists; WidgetCreated applies the stored items and selection
    // once it does.
    if (!HandleAllocated())
        return;
    FSyncing = true;
    auto* list = static_cast<QListWidget*>(Handle());
    list->clear();
    list->addItems(FItems);
    // Each column gets the width less 4, divided by the column count, but at least 20 pixels; rows
    // are 13 pixels high. A width of 300 in 3 columns gives columns 98 pixels wide.
    list->setGridSize(QSize(std::max(20, (Width() - 4) / FColumns), 13));
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(Selected[size_t(i)]);
    FSyncing = false;
}

// --- TIvoFastAskForm ---

TIvoFastAskForm::TIvoFastAskForm(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("FAST Label Utility"));
    SetPosition(poScreenCenter);
    CreateFormItems(*this, {
        {"Line1", &MakeControl<TLabel>, {}, Rect(10, 8, 300, 24), "Labels will be placed beyond the printable width."},
        {"Line2", &MakeControl<TLabel>, {}, Rect(10, 26, 300, 42), "Choose one of the following options."},
        {"rbWrap", &MakeControl<TRadioButton>, {}, Rect(20, 50, 250, 68), "Wrap labels?"},
        {"rbShrink", &MakeControl<TRadioButton>, {}, Rect(20, 70, 250, 88), "Shrink labels to fit?"},
        {"rbDelete", &MakeControl<TRadioButton>, {}, Rect(20, 90, 250, 108), "Delete excess labels?"},
        {"rbIgnore", &MakeControl<TRadioButton>, {}, Rect(20, 110, 250, 128), "Ignore?"},
        {"OkButton", &MakeControl<TButton>, {}, Rect(60, 140, 140, 165), "Ok"},
        {"CancelButton", &MakeControl<TButton>, {}, Rect(150, 140, 230, 165), "Cancel"},
    });
    ComponentNamed<TRadioButton>(*this, "rbWrap").SetChecked(true);
    auto& ok = ComponentNamed<TButton>(*this, "OkButton");
    ok.SetDefault(true);
    ok.OnClick = [this](TPersistent*) {
        // Only OK clears Canceled. The Cancel button and closing the window leave it as it was.
        Canceled = false;
        SetModalResult(mrOk);
    };
    auto& cancel = ComponentNamed<TButton>(*this, "CancelButton");
    cancel.SetCancel(true);
    cancel.OnClick = [this](TPersistent*) { SetModalResult(mrCancel); };
    // The client area ends 15 pixels right of and below "Cancel".
    SetBounds(0, 0, Right(&cancel) + 15, Bottom(&cancel) + 15);
}

// Returns the index of the first checked option in the order wrap, shrink, delete, ignore, or 0
// (wrap) when none is checked. The drop form casts this index straight to TIvoOverflowChoice, so
// the order must match those values.
int TIvoFastAskForm::Choice() const
{
    const char* names[] = {"rbWrap", "rbShrink", "rbDelete", "rbIgnore"};
    for (int i = 0; i < 4; ++i)
        if (ComponentNamed<TRadioButton>(*this, names[i]).Checked())
            return i;
    return 0;
}

// --- TIvoDropLabels ---

TIvoDropLabels::TIvoDropLabels(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("FAST Label Utility"));
    BuildWindow();
    // The default overflow question shows the ask form modally and maps a cancel to ocCancel,
    // otherwise the chosen option. The function can be replaced; DropLabels treats an empty one as
    // ignore.
    AskOverflow = [] {
        auto* ask = new TIvoFastAskForm(nullptr);
        ask->ShowModal();
        const TIvoOverflowChoice choice = ask->Canceled ? ocCancel : TIvoOverflowChoice(ask->Choice());
        ask->Free();
        return choice;
    };
}

TIvoDropLabels::~TIvoDropLabels() = default;

void TIvoDropLabels::BuildWindow()
{
    CreateFormItems(*this, {
        {"ToolBar", &MakeControl<TPanel>, {}, Rect(0, 0, 520, 26), {}, alTop},
        {"sbHoriz", &MakeControl<TSpeedButton>, "ToolBar", Rect(2, 2, 26, 24), "H", alNone, "Horizontal Layout"},
        {"sbHorizdiv", &MakeControl<TSpeedButton>, "ToolBar", Rect(26, 2, 50, 24), "H|", alNone,
         "Horizontal Layout with dividers"},
        {"sbVert", &MakeControl<TSpeedButton>, "ToolBar", Rect(50, 2, 74, 24), "V", alNone, "Vertical Layout"},
        {"VariableSelection", &MakeControl<TComboBox>, "ToolBar", Rect(80, 2, 200, 24), {}, alNone,
         "Select Variables here"},
        {"sbTop", &MakeControl<TSpeedButton>, "ToolBar", Rect(206, 2, 236, 24), "Top", alNone,
         "Text Label above VarLabel"},
        {"sbLeft", &MakeControl<TSpeedButton>, "ToolBar", Rect(236, 2, 266, 24), "Left", alNone,
         "Text Label To Left of VarLabel"},
        {"TextBand", &MakeControl<TComboBox>, "ToolBar", Rect(272, 2, 400, 24), {}, alNone, "Text Field Destination"},
        {"SpeedButton1", &MakeControl<TSpeedButton>, "ToolBar", Rect(406, 2, 450, 24), "Undo", alNone,
         "Undo last label drop"},
        {"SpeedButton2", &MakeControl<TSpeedButton>, "ToolBar", Rect(456, 2, 480, 24), "+", alNone,
         "Increase the number of columns"},
        {"SpeedButton3", &MakeControl<TSpeedButton>, "ToolBar", Rect(480, 2, 504, 24), "-", alNone,
         "Decrease the number of columns"},
        {"IvoVariableList", &MakeControl<TIvoVariableList>, {}, Rect(0, 26, 520, 126), {}, alNone},
    });
    SList = &ComponentNamed<TIvoVariableList>(*this, "IvoVariableList");
    SList->Font()->SetHeight(-11);
    SList->OnClick = [this](TPersistent*) { SelectionChanged(); };
    // The three layout buttons and the two caption buttons each pass their own name to
    // PressLayout.
    for (const char* name : {"sbHoriz", "sbHorizdiv", "sbVert", "sbTop", "sbLeft"}) {
        const QString n = QString::fromLatin1(name);
        Button(n).SetShowHint(true);
        Button(n).OnClick = [this, n](TPersistent*) { PressLayout(n); };
    }
    // Starts with a horizontal layout and captions above the values.
    Button("sbHoriz").SetDown(true);
    Button("sbTop").SetDown(true);
    Button("SpeedButton1").OnClick = [this](TPersistent*) { UndoLastDrop(); };
    Button("SpeedButton2").OnClick = [this](TPersistent*) { ChangeColumns(1); };
    Button("SpeedButton3").OnClick = [this](TPersistent*) { ChangeColumns(-1); };
    Combo("VariableSelection").OnClick = [this](TPersistent*) { FillVariableList(); };
    // Placed at the top of the screen, centred, as wide as the toolbar.
    SetBounds(0, 0, 520, 140);
    // Centred horizontally at the top of the primary screen; without a screen the window stays at
    // 0, 0.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        SetBounds((screen->geometry().width() - 520) / 2, 0, 520, 140);
}

TSpeedButton& TIvoDropLabels::Button(const QString& Name) const
{
    return ComponentNamed<TSpeedButton>(*this, Name);
}

TComboBox& TIvoDropLabels::Combo(const QString& Name) const
{
    return ComponentNamed<TComboBox>(*this, Name);
}

void TIvoDropLabels::PressLayout(const QString& Name)
{
    // Two groups of buttons, one down in each.
    const QStringList layout = {"sbHoriz", "sbHorizdiv", "sbVert"};
    const QStringList captions = {"sbTop", "sbLeft"};
    for (const QStringList& group : {layout, captions})
        if (group.contains(Name))
            for (const QString& b : group)
                Button(b).SetDown(b == Name);
}

void TIvoDropLabels::ChangeColumns(int Delta)
{
    SList->SetColumns(SList->Columns() + Delta);
    // Refilling resizes the list's height for the new column count and also clears the drop
    // selection.
    FillVariableList();
}

void TIvoDropLabels::FillComboBoxes()
{
    // Without a page, both combos keep their old contents.
    if (!Page)
        return;
    // Five fixed filters come first. Then come the names of the page's data-source guides whose
    // source appears in the full list and has a name. A guide that fails either test adds no
    // entry, so entries from index 5 on are matched to guides by name, not by position.
    QStringList entries = {"All", "Expression", "Total", "System", "Manual DB"};
    for (TKelDSGuide* guide : Page->DataSourceList()) {
        const auto& sources = Page->FullDSList();
        const auto found = std::find(sources.begin(), sources.end(), guide->DataSource());
        if (found != sources.end() && found - sources.begin() < Page->FullDSNames().size())
            entries << Page->FullDSNames()[found - sources.begin()];
    }
    TComboBox& selection = Combo("VariableSelection");
    const int previous = selection.ItemIndex();
    selection.SetItems(entries);
    // The previous choice is kept when it is still in range, otherwise the filter falls back to 0,
    // All.
    selection.SetItemIndex(previous >= 0 && previous < entries.size() ? previous : 0);
    FillVariableList();

    // Index 0 means no captions. Bands follow in page order, and DropLabels looks the chosen one
    // up by name.
    QStringList bands = {"No Text Label"};
    for (TKelBand* band : Page->Bands())
        bands << band->Name();
    TComboBox& textBand = Combo("TextBand");
    const int band = textBand.ItemIndex();
    textBand.SetItems(bands);
    textBand.SetItemIndex(band >= 0 && band < bands.size() ? band : 0);
}

void TIvoDropLabels::FillVariableList()
{
    // FListVars and names grow together, so list row i is FListVars[i]. FSelectedList holds row
    // indices, so it is cleared below.
    FListVars.clear();
    QStringList names;
    TComboBox& selection = Combo("VariableSelection");
    const int index = selection.ItemIndex();
    const QString entry = index >= 0 && index < selection.Items().size() ? selection.Items()[index] : QString();
    if (Page) {
        for (TKelVar* var : Page->VarList()) {
            const auto* dbVar = dynamic_cast<TKelDBVar*>(var);
            bool listed = false;
            QString name = var->Name();
            // Filter by index: 0 lists all variables, 1 expression variables, 2 totals, 3
            // date-time and page variables, and 4 data variables that are not automatic. Any later
            // index lists the automatic data variables of the chosen data source.
            if (index == 0)
                listed = true;
            else if (index == 1)
                listed = var->Id() == vidExprVar;
            else if (index == 2)
                listed = var->IsTotal();
            else if (index == 3)
                listed = dynamic_cast<TKelDateTimeVar*>(var) || dynamic_cast<TKelPageVar*>(var);
            else if (index == 4)
                listed = dbVar && var->Id() != vidAutoDataVar && !var->AutoVar();
            else if (dbVar && var->Id() == vidAutoDataVar) {
                TKelDSGuide* guide = Page->GetDataSourceGuide(entry);
                listed = guide && dbVar->DataSource() == guide->DataSource();
                // Variables of a data source are listed by their field name instead of their own
                // name.
                name = dbVar->DataField();
            }
            if (listed) {
                FListVars.push_back(var);
                names << name;
            }
        }
    }
    SList->SetItems(names);
    FSelectedList.clear();
    // Height is one 13-pixel row per full column step plus one row. For example, 25 names in 3
    // columns give 25 * 13 / 3 + 13 = 108 + 13 = 121.
    SList->SetBounds(SList->Left(), SList->Top(), SList->Width(),
                     int(names.size()) * 13 / SList->Columns() + 13);
}

// Indices that are still selected keep their place, and newly selected ones are appended in list
// order. Selecting row 4 and then row 1 gives "4", "1", and labels are created in that order.
void TIvoDropLabels::SelectionChanged()
{
    QStringList kept;
    for (const QString& index : FSelectedList) {
        const int i = index.toInt();
        if (size_t(i) < SList->Selected.size() && SList->Selected[size_t(i)])
            kept << index;
    }
    for (size_t i = 0; i < SList->Selected.size(); ++i)
        if (SList->Selected[i] && !kept.contains(QString::number(i)))
            kept << QString::number(i);
    FSelectedList = kept;
}

// --- Dropping ---

void TIvoDropLabels::Notification(TComponent* AComponent, TOperation Operation)
{
    TForm::Notification(AComponent, Operation);
    if (Operation == opRemove)
        Forget(AComponent);
}

void TIvoDropLabels::Forget(TComponent* Component)
{
    // An entry is set to null rather than erased, so value and caption lists stay paired by index.
    for (auto* list : {&FTextLabelList, &FVarLabelList, &FTextDivList, &FVarDivList}) {
        auto found = std::find(list->begin(), list->end(), Component);
        if (found != list->end())
            *found = nullptr;
    }
}

void TIvoDropLabels::Track(TKelLabel* Label, std::vector<TKelLabel*>& List)
{
    // Labels deleted by hand tell the tool, so undo never frees them twice.
    Label->FreeNotification(this);
    List.push_back(Label);
}

void TIvoDropLabels::DropLabels(TKelBand* bd, int x, int y)
{
    // Nothing happens without a selection, a page or a target band.
    if (FSelectedList.isEmpty() || !Page || !bd)
        return;
    TKelPageManager* manager = dynamic_cast<TKelPageManager*>(Page->PageManager());
    // The page manager's designer is preferred; otherwise the root designer found from the page is
    // used, which may be null.
    PageDesigner = manager && manager->PageDesigner() ? manager->PageDesigner() : FindRootDesigner(Page);
    VarLabelBand = bd;
    TextLabelBand = nullptr;
    TComboBox& textBand = Combo("TextBand");
    if (textBand.ItemIndex() > 0)
        TextLabelBand = dynamic_cast<TKelBand*>(Page->Owner()->FindComponent(textBand.Items()[textBand.ItemIndex()]));
    // The layout with dividers is also horizontal.
    DropHorz = Button("sbHoriz").Down() || Button("sbHorizdiv").Down();
    TextAbove = Button("sbTop").Down();
    Dividers = Button("sbHorizdiv").Down();
    xDrop = x;
    yDrop = y;

    CreateLabels();
    bool wrapped = Arrange(false);
    const int width = Page->PageWidth();
    // The overflow question is asked only for horizontal drops of at least two labels whose last
    // right edge passes the page width. A single label that is too wide stays as placed.
    if (DropHorz && FVarLabelList.size() > 1 && Right(FVarLabelList.back()) > width) {
        switch (AskOverflow ? AskOverflow() : ocIgnore) {
        // Cancel frees every new label and returns before dividers, band growth, selection and
        // Modified.
        case ocCancel: DeleteAll(); return;
        case ocWrap: wrapped = Arrange(true); break;
        case ocShrink: Shrink(); break;
        case ocDelete: DeleteExcess(); break;
        case ocIgnore: break;
        }
    }
    // Dividers are added only to an unwrapped row.
    if (!wrapped)
        CreateDividers();
    GrowBands();
    SelectNewLabels();
    if (PageDesigner)
        PageDesigner->Modified();
}

void TIvoDropLabels::CreateLabels()
{
    // Clearing forgets the previous drop, so undo removes only the most recent one and earlier
    // labels stay on the page.
    FTextLabelList.clear();
    FVarLabelList.clear();
    FTextDivList.clear();
    FVarDivList.clear();
    for (const QString& index : FSelectedList) {
        const int i = index.toInt();
        // Indices without a matching list row are skipped.
        if (i < 0 || size_t(i) >= FListVars.size())
            continue;
        TKelVar* var = FListVars[size_t(i)];
        // A caption and its value are appended for the same variable, keeping index i paired in
        // both lists; captions exist only when a text band was chosen.
        if (TextLabelBand)
            Track(CreateCaption(var), FTextLabelList);
        Track(CreateValue(var), FVarLabelList);
    }
}

TKelLabel* TIvoDropLabels::CreateCaption(TKelVar* Var)
{
    auto* label = new TKelvarlabel(Page->Owner());
    KelAutoSetComponentName(label, label->ClassName(), true);
    label->SetParent(TextLabelBand);
    QString text;
    if (auto* dbVar = dynamic_cast<TKelDBVar*>(Var)) {
        TMyField field(dbVar);
        // The caption text is the field's display label if there is a field, else the data field
        // name, and the variable name whenever that is empty.
        text = field.Field ? field.Field->DisplayLabel() : dbVar->DataField();
    }
    if (text.isEmpty())
        text = Var->Name();
    label->Font()->Assign(TextLabelBand->Font());
    label->SetCaption(text);
    // Text width plus 15 by absolute font height plus 6: text 60 pixels wide in a -11 font gives a
    // 75 by 17 label.
    label->SetBounds(0, 0, TextWidth(label->Font(), text) + 15, std::abs(TextLabelBand->Font()->Height()) + 6);
    return label;
}

TKelLabel* TIvoDropLabels::CreateValue(TKelVar* Var)
{
    // A total looks up the field of the variable it sums.
    TKelDBVar* dbVar = FieldVariable(Var);
    TMyField field(dbVar);
    // Data-field variables take their type from the field definition, which is unknown without
    // one; others use their own type.
    const TKelDataTypes type = dbVar ? field.GetDataType() : Var->DataType();
    auto* total = dynamic_cast<TKelTotalvar*>(Var);
    TKelLabel* label = nullptr;
    TKelvarlabel* varLabel = nullptr;
    // Totals get a total label, booleans a bordered check label, blobs and graphics an image
    // label, and everything else a variable label.
    if (total) {
        auto* t = new TKelTotalvarLabel(Page->Owner());
        t->SetTotalVariable(total);
        // Without a field, a total shows a number with 2 digits.
        if (!field.Field) {
            t->DataFormat()->SetFloatFormat(ffNumber);
            t->DataFormat()->SetDigits(2);
        }
        label = t;
    } else if (type == dtypeBoolean) {
        auto* c = new TKelCheckLabel(Page->Owner());
        c->SetVariable(Var);
        c->SetBorderType(btSingle);
        label = c;
    } else if (type == dtypeBlob || type == dtypeGraphic) {
        auto* i = new TKelImageLabel(Page->Owner());
        i->SetVariable(Var);
        label = i;
    } else {
        varLabel = new TKelvarlabel(Page->Owner());
        varLabel->SetVariable(Var);
        label = varLabel;
    }
    KelAutoSetComponentName(label, label->ClassName(), true);
    label->SetParent(VarLabelBand);
    label->Font()->Assign(VarLabelBand->Font());

    // Only variable and total labels have a format; for check and image labels it stays null and
    // the field branch below is skipped.
    TKelRootFormat* format = varLabel ? static_cast<TKelRootFormat*>(varLabel->DataFormat())
                             : total ? static_cast<TKelRootFormat*>(static_cast<TKelTotalvarLabel*>(label)->DataFormat())
                                     : nullptr;
    // Without a field, variable labels get defaults by type: floats a number with 2 digits,
    // integers a number, and both are right-aligned; memos wrap and stretch.
    if (!field.Field) {
        if (varLabel && type == dtypeFloat) {
            format->SetFloatFormat(ffNumber);
            format->SetDigits(2);
            label->SetAlignHorizontal(laRight);
        } else if (varLabel && type == dtypeInteger) {
            format->SetFloatFormat(ffNumber);
            label->SetAlignHorizontal(laRight);
        } else if (varLabel && type == dtypeDateTime) {
            format->SetDisplayFormat(QStringLiteral("ddddd"));
        } else if (varLabel && type == dtypeMemo) {
            label->SetWrapText(true);
            label->SetStretch(true);
        }
    } else if (format) {
        // With a field, its own display settings and alignment are carried over to the label.
        TField* f = field.Field;
        const TFieldType ft = field.FieldDef ? field.FieldDef->DataType() : ftUnknown;
        // String fields pass their edit mask as the display format.
        if (ft == ftString)
            format->SetDisplayFormat(f->EditMask());
        else if (ft == ftInteger || ft == ftSmallint || ft == ftWord)
            format->SetDisplayFormat(f->DisplayFormat());
        else if (ft == ftFloat || ft == ftCurrency || ft == ftBCD) {
            format->SetDisplayFormat(f->DisplayFormat());
            if (ft == ftCurrency) {
                format->SetFloatFormat(ffCurrency);
                format->SetUseCurrencyDecimals(true);
            } else {
                format->SetFloatFormat(ffNumber);
                format->SetDigits(2);
            }
        } else if (ft == ftDate || ft == ftTime || ft == ftDateTime)
            format->SetDisplayFormat(f->DisplayFormat());
        else if (ft == ftMemo) {
            label->SetWrapText(true);
            label->SetStretch(true);
        }
        label->SetAlignHorizontal(f->Alignment() == taRightJustify ? laRight
                                  : f->Alignment() == taCenter     ? laCenter
                                                                   : laLeft);
    }

    const int height = std::abs(VarLabelBand->Font()->Height()) + 6;
    const int inch = TApplication::ScreenPixelsPerInch();
    // The default width is one inch at screen resolution, and two inches for wrapping variable
    // labels. Image labels become one inch square and check labels 12 by 12, both returning before
    // the common size.
    int width = inch;
    if (varLabel && label->WrapText())
        width = 2 * inch;
    else if (dynamic_cast<TKelImageLabel*>(label)) {
        label->SetBounds(0, 0, inch, inch);
        return label;
    } else if (dynamic_cast<TKelCheckLabel*>(label)) {
        label->SetBounds(0, 0, 12, 12);
        return label;
    } else if (field.Field && field.Field->DisplayWidth() > 0)
        width = field.Field->DisplayWidth() * TextWidth(label->Font(), QStringLiteral("X"));
    else if (varLabel && (type == dtypeString || type == dtypeFloat || type == dtypeInteger || type == dtypeBoolean))
        width = std::max(width, TextWidth(label->Font(), label->DisplayText()));
    label->SetBounds(0, 0, width, height);
    return label;
}

// Places the labels from the drop point; true when rows were wrapped.
bool TIvoDropLabels::Arrange(bool Wrap)
{
    // The page width only matters when Wrap is set. Captions on another band are placed at the
    // value's x and y in that band's coordinates; captions on the same band are placed around the
    // value.
    const int width = Page->PageWidth();
    const bool captionsHere = TextLabelBand == VarLabelBand;
    const bool captions = TextLabelBand != nullptr;
    int x = xDrop;
    int y = yDrop;
    int rowBottom = y;
    bool wrapped = false;
    for (size_t i = 0; i < FVarLabelList.size(); ++i) {
        TKelLabel* value = FVarLabelList[i];
        TKelLabel* caption = captions && i < FTextLabelList.size() ? FTextLabelList[i] : nullptr;
        if (!value)
            continue;
        if (DropHorz) {
            // Room needed: side by side it is both widths plus 2, stacked it is the wider one. A
            // 40-pixel caption beside a 96-pixel value needs 138.
            const int need = caption && captionsHere && !TextAbove ? value->Width() + caption->Width() + 2
                             : caption                              ? std::max(value->Width(), caption->Width())
                                                                    : value->Width();
            // A row wraps only when Wrap is set and the label is not the first of its row, so an
            // oversized label still stays alone on one row. The new row starts 5 pixels below the
            // lowest value so far.
            if (Wrap && x != xDrop && x + need > width) {
                x = xDrop;
                y = rowBottom + 5;
                wrapped = true;
            }
            if (!caption) {
                value->SetBounds(x, y, value->Width(), value->Height());
                x += value->Width() + 10;
            } else if (!captionsHere) {
                value->SetBounds(x, y, value->Width(), value->Height());
                caption->SetBounds(x, y, caption->Width(), caption->Height());
                x += std::max(value->Width(), caption->Width()) + 10;
            } else if (TextAbove) {
                caption->SetBounds(x, y, caption->Width(), caption->Height());
                value->SetBounds(x, y + caption->Height() + 2, value->Width(), value->Height());
                x += std::max(value->Width(), caption->Width()) + 10;
            } else {
                caption->SetBounds(x, y, caption->Width(), caption->Height());
                value->SetBounds(Right(caption) + 2, y, value->Width(), value->Height());
                x = Right(value) + 10;
            }
            // Only value bottoms set the row bottom.
            rowBottom = std::max(rowBottom, Bottom(value));
        } else {
            if (!caption || !captionsHere) {
                value->SetBounds(xDrop, y, value->Width(), value->Height());
                if (caption)
                    caption->SetBounds(xDrop, y, caption->Width(), caption->Height());
            } else if (TextAbove) {
                caption->SetBounds(xDrop, y, caption->Width(), caption->Height());
                value->SetBounds(xDrop, Bottom(caption) + 2, value->Width(), value->Height());
            } else {
                value->SetBounds(xDrop, y, value->Width(), value->Height());
                // The caption ends 3 pixels left of the drop point, so a drop near the band's left
                // edge gives it a negative left.
                caption->SetBounds(xDrop - 3 - caption->Width(), y, caption->Width(), caption->Height());
            }
            // The next entry starts 5 pixels below this value.
            y = Bottom(value) + 5;
        }
    }
    return wrapped;
}

void TIvoDropLabels::Shrink()
{
    const int width = Page->PageWidth();
    int sum = 0;
    for (TKelLabel* value : FVarLabelList)
        if (value && !dynamic_cast<TKelCheckLabel*>(value))
            sum += value->Width();
    if (sum <= 0 || !FVarLabelList.back())
        return;
    const int overflow = Right(FVarLabelList.back()) - width;
    // Each width is scaled by 1 minus overflow over the summed widths: a sum of 600 with 150
    // overflow gives 0.75. Below 0.25 the factor becomes 0, so every width falls to the half-inch
    // minimum.
    double f = 1.0 - double(overflow) / double(sum);
    if (f < 0.25)
        f = 0;
    if (f > 1)
        f = 1;
    const int halfInch = TApplication::ScreenPixelsPerInch() / 2;
    // Only captions left of their values on the same band move x on; other captions just share the
    // value's left.
    const bool captionsLeft = TextLabelBand == VarLabelBand && !TextAbove;
    int x = xDrop;
    int carry = 0;
    for (size_t i = 0; i < FVarLabelList.size(); ++i) {
        TKelLabel* value = FVarLabelList[i];
        TKelLabel* caption = i < FTextLabelList.size() ? FTextLabelList[i] : nullptr;
        if (!value)
            continue;
        if (caption && captionsLeft) {
            caption->SetLeft(x);
            x = Right(caption) + 2;
        } else if (caption) {
            caption->SetLeft(x);
        }
        value->SetLeft(x);
        // A label raised to the half-inch minimum takes the difference from the next label's
        // width. With a 48-pixel minimum and a scaled width of 40, the next label loses 8.
        int w = int(value->Width() * f) - carry;
        carry = 0;
        if (w < halfInch) {
            carry = halfInch - w;
            w = halfInch;
        }
        value->SetWidth(w);
        x = Right(value) + 10;
    }
}

void TIvoDropLabels::DeleteExcess()
{
    const int width = Page->PageWidth();
    // Labels are kept up to the first whose right edge passes the page width; that one and all
    // after it, values and captions, are freed.
    size_t first = FVarLabelList.size();
    for (size_t i = 0; i < FVarLabelList.size(); ++i)
        if (FVarLabelList[i] && Right(FVarLabelList[i]) > width) {
            first = i;
            break;
        }
    for (size_t i = first; i < FVarLabelList.size(); ++i) {
        for (auto* list : {&FVarLabelList, &FTextLabelList}) {
            if (i >= list->size())
                continue;
            if (TKelLabel* label = std::exchange((*list)[i], nullptr)) {
                label->SetParent(nullptr);
                label->Free();
            }
        }
    }
    // Trailing entries, already null, are dropped so the lists end at the first freed index.
    FVarLabelList.resize(std::min(first, FVarLabelList.size()));
    FTextLabelList.resize(std::min(first, FTextLabelList.size()));
}

void TIvoDropLabels::CreateDividers()
{
    // Only the horizontal layout with dividers gets them.
    if (!DropHorz || !Dividers)
        return;
    const auto divider = [this](TKelBand* Band, int Left, const TKelLabel* Beside) {
        auto* d = new TKelVerticalDivider(Page->Owner());
        KelAutoSetComponentName(d, d->ClassName(), true);
        d->SetParent(Band);
        d->SetBounds(Left, Beside->Top(), 2, Beside->Height());
        return d;
    };
    // Each value after the first gets a 2-pixel divider 4 pixels to its left. On a shared band the
    // divider moves left of the caption and spans both; a caption on another band gets its own
    // divider there.
    for (size_t i = 1; i < FVarLabelList.size(); ++i) {
        TKelLabel* value = FVarLabelList[i];
        if (!value)
            continue;
        TKelLabel* caption = i < FTextLabelList.size() ? FTextLabelList[i] : nullptr;
        TKelLabel* d = divider(VarLabelBand, value->Left() - 4, value);
        Track(d, FVarDivList);
        if (caption && TextLabelBand == VarLabelBand) {
            d->SetLeft(caption->Left() - 4);
            const int top = std::min(caption->Top(), value->Top());
            d->SetBounds(d->Left(), top, 2, std::max(Bottom(caption), Bottom(value)) - top);
        } else if (caption) {
            Track(divider(TextLabelBand, value->Left() - 4, caption), FTextDivList);
        }
    }
}

void TIvoDropLabels::GrowBands()
{
    // A band only grows, to the lowest bottom among the labels parented to it; it never shrinks.
    const auto grow = [](TKelBand* Band, const std::vector<TKelLabel*>& Labels) {
        if (!Band)
            return;
        int bottom = Band->Height();
        for (TKelLabel* label : Labels)
            if (label && label->Parent() == Band)
                bottom = std::max(bottom, Bottom(label));
        if (bottom > Band->Height())
            Band->SetHeight(bottom);
    };
    // All four lists are passed to each band; the parent check picks out the labels that belong to
    // it.
    std::vector<TKelLabel*> all = FVarLabelList;
    all.insert(all.end(), FTextLabelList.begin(), FTextLabelList.end());
    all.insert(all.end(), FVarDivList.begin(), FVarDivList.end());
    all.insert(all.end(), FTextDivList.begin(), FTextDivList.end());
    grow(VarLabelBand, all);
    if (TextLabelBand != VarLabelBand)
        grow(TextLabelBand, all);
}

void TIvoDropLabels::SelectNewLabels()
{
    // Without a designer, nothing is selected.
    if (!PageDesigner)
        return;
    std::vector<TPersistent*> selection;
    for (const auto* list : {&FVarLabelList, &FVarDivList})
        for (TKelLabel* label : *list)
            if (label)
                selection.push_back(label);
    // Captions and their dividers are selected only when they sit on the values' band.
    if (TextLabelBand == VarLabelBand)
        for (const auto* list : {&FTextLabelList, &FTextDivList})
            for (TKelLabel* label : *list)
                if (label)
                    selection.push_back(label);
    PageDesigner->SetSelections(selection);
}

void TIvoDropLabels::DeleteAll()
{
    for (auto* list : {&FTextLabelList, &FVarLabelList, &FTextDivList, &FVarDivList}) {
        // Walks a copy and removes the notification before freeing, so Forget never writes into
        // the list being walked.
        for (TKelLabel* label : std::vector<TKelLabel*>(*list)) {
            if (!label)
                continue;
            label->RemoveFreeNotification(this);
            label->SetParent(nullptr);
            label->Free();
        }
        list->clear();
    }
}

void TIvoDropLabels::UndoLastDrop()
{
    // The page is selected first, so the designer's selection does not keep labels about to be
    // freed.
    if (PageDesigner && Page)
        PageDesigner->SelectComponent(Page);
    const bool any = !FVarLabelList.empty() || !FTextLabelList.empty();
    DeleteAll();
    // Modified is reported only when the drop had left labels.
    if (any && PageDesigner)
        PageDesigner->Modified();
}

// --- The toolbar's handle ---

TIvoDropLabelsTool::TIvoDropLabelsTool(TKelGrouppage* Page) : FForm(new TIvoDropLabels(nullptr))
{
    // The form has no owner; this tool frees it in its destructor.
    FForm->Page = Page;
}

TIvoDropLabelsTool::~TIvoDropLabelsTool()
{
    FForm->Free();
}

namespace {

// A drop on the design surface reaches the band under it (a label's band
// when it lands on a label), in the band's own coordinates.
bool DropOnBand(TControl* Target, TPersistent* Source, int X, int Y, bool Drop)
{
    // Walks up the parents to the first band, adding each control's position on the way. A drop at
    // 5, 3 on a label at 100, 20 reaches the band at 105, 23. Returns false with no band or when
    // the band refuses the source.
    for (TControl* c = Target; c; c = c->Parent()) {
        if (auto* band = dynamic_cast<TKelBand*>(c)) {
            if (!band->KelDropOK(Source))
                return false;
            if (Drop)
                band->KelDroplabels(Source, X, Y);
            return true;
        }
        X += c->Left();
        Y += c->Top();
    }
    return false;
}

// Runs once when the program loads, installing the design drop handler and the factory that makes
// this tool for a page.
const bool DropLabelsInstalled = [] {
    SetDesignDropHandler(&DropOnBand);
    KelCreateDropLabels() = [](TKelGrouppage* Page) -> std::unique_ptr<TKelDropLabelsTool> {
        return std::make_unique<TIvoDropLabelsTool>(Page);
    };
    return true;
}();

}  // namespace

}  // namespace ivo
