/*
 * The object inspector for the design surface's selection. A drop-down lists the form's named
 * components, and two trees show the properties and events that every selected instance shares.
 * Rebuild clears all rows and makes them again when the selection changes or the form is replaced.
 * RefreshValues reads every row's value again after any form change, and queues a Rebuild instead
 * when a row's sub-objects are no longer the ones shown. Each row owns a property editor, and
 * RowKinds picks the widget for it. Typed edits go through Commit, and each dialog writes through
 * the editor or the property's accessors and then refreshes every row.
 */
#include "formdesigner/inspector.h"

#include "formdesigner/designsurface.h"
#include "host/application.h"
#include "host/graphics.h"
#include "host/images.h"
#include "host/stdctrls.h"
#include "host/streams.h"
#include "host/typinfo.h"
#include "host/windows.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ivo {

// One row of either tree. Path is "Name", an event name, or a property name behind its parents'
// prefixes, as in "Font.Size". Refresh and Stale are set by whichever Make function built the row;
// a row without Stale never forces a rebuild.
struct TObjectInspector::TRow {
    QString Path;
    // Null for the name row.
    std::unique_ptr<TPropertyEditor> Editor;
    QTreeWidgetItem* Item = nullptr;
    QWidget* Widget = nullptr;
    // Reads the value into the widget again.
    std::function<void()> Refresh;
    // True when the objects the row's sub-rows show are not those any more.
    std::function<bool()> Stale;
    // Set only on the name row. Commit uses it to rename the component directly, since that row
    // has no editor.
    TComponent* Named = nullptr;
    // The value text last read from the editor. Commit skips text equal to it, so leaving an
    // unchanged field sets nothing.
    QString Shown;
};

namespace {

// Sub-object rows nest at most this many levels: top-level rows are depth 0, and a class property
// met at depth 3 still gets its own row but no children.
const int MaxDepth = 3;

// A drop-down whose values are asked for when it opens, so that an editor
// that computes them (or refuses to) does it when the user asks.
class TValueListCombo : public QComboBox {
public:
    // Editor is borrowed from the row that owns it. OnError shows the message when GetValues fails
    // with anything but EAbort.
    TValueListCombo(TPropertyEditor* Editor, bool Sorted, std::function<void(const QString&)> OnError, QWidget* Parent)
        : QComboBox(Parent), FEditor(Editor), FSorted(Sorted), FOnError(std::move(OnError))
    {
    }

    void FillValues()
    {
        // EAbort keeps whatever values came before it, silently. Any other Exception is reported,
        // and the partial list is still shown.
        QStringList values;
        try {
            FEditor->GetValues([&](const QString& Value) { values << Value; });
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            FOnError(e.Message());
        }
        if (FSorted)
            values.sort(Qt::CaseInsensitive);
        // The current entry survives the refill: an editable combo keeps its typed text, and a
        // fixed one selects the same entry, or none (index -1) when that entry is no longer
        // listed.
        const QString current = currentText();
        // Signals are blocked so that clearing and refilling reach none of the row's handlers.
        const QSignalBlocker block(this);
        clear();
        addItems(values);
        const int index = findText(current);
        if (isEditable())
            setEditText(current);
        else
            setCurrentIndex(index);
    }

    // The list is filled each time it opens, so it holds the editor's values as they are at that
    // moment.
    void showPopup() override
    {
        FillValues();
        QComboBox::showPopup();
    }

private:
    TPropertyEditor* FEditor;
    bool FSorted;
    std::function<void(const QString&)> FOnError;
};

// A two-name enumeration whose first name is False in any case, such as {"false", "true"}, counts
// as a boolean and gets a check box.
bool IsBoolean(const TPropInfo& Prop)
{
    return Prop.Kind == tkEnumeration && Prop.Names.size() == 2 &&
           Prop.Names.at(0).compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

// The properties every instance has, as component 0's class describes
// them; a property another class registers for itself is left out, as its
// accessors belong to that class.
std::vector<const TPropInfo*> CommonProperties(const std::vector<TPersistent*>& Instances)
{
    // Instances must not be empty, since front() is read. For example, with a label and a button
    // selected, the label's Caption is kept only if looking it up on the button's class returns
    // the very same TPropInfo.
    std::vector<const TPropInfo*> common;
    for (const TPropInfo* prop : GetPropList(Instances.front()->ClassInfo())) {
        bool everywhere = true;
        for (size_t i = 1; i < Instances.size() && everywhere; ++i)
            everywhere = FindPropInfo(Instances[i]->ClassInfo(), prop->Name) == prop;
        if (everywhere)
            common.push_back(prop);
    }
    return common;
}

// Editors give colours as decimal ordinals. The value is wrapped to 32 bits, so "4294967295"
// becomes -1, before ColorToString names it. Text that is not a number is returned unchanged.
QString ColorText(const QString& Ordinal)
{
    bool ok = false;
    const qint64 value = Ordinal.toLongLong(&ok);
    return ok ? ColorToString(TColor(int32_t(uint32_t(value)))) : Ordinal;
}

// The graphic class a picture file of that extension holds.
std::unique_ptr<TGraphic> GraphicForFile(const QString& FileName)
{
    // The suffix is compared in lower case, so "Photo.JPG" gets a TJPEGImage. Any extension not
    // listed gets a TGeneralImage.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("bmp"))
        return std::make_unique<TBitmap>();
    if (ext == QLatin1String("png"))
        return std::make_unique<TPngImage>();
    if (ext == QLatin1String("gif"))
        return std::make_unique<TGIFImage>();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return std::make_unique<TJPEGImage>();
    if (ext == QLatin1String("ico"))
        return std::make_unique<TIcon>();
    if (ext == QLatin1String("wmf") || ext == QLatin1String("emf"))
        return std::make_unique<TMetafile>();
    return std::make_unique<TGeneralImage>();
}

}  // namespace

// The Properties and Events trees are built alike, as two columns whose name column fits its
// contents.
TObjectInspector::TObjectInspector(TDesignSurface* Surface, QWidget* Parent) : QWidget(Parent), FSurface(Surface)
{
    setObjectName(QStringLiteral("ObjectInspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FComponents = new QComboBox(this);
    FComponents->setObjectName(QStringLiteral("ComponentList"));
    layout->addWidget(FComponents);
    FTabs = new QTabWidget(this);
    layout->addWidget(FTabs);
    for (QTreeWidget** tree : {&FProperties, &FEvents}) {
        *tree = new QTreeWidget(FTabs);
        (*tree)->setColumnCount(2);
        (*tree)->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
        (*tree)->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        (*tree)->setRootIsDecorated(true);
    }
    FProperties->setObjectName(QStringLiteral("Properties"));
    FEvents->setObjectName(QStringLiteral("Events"));
    FTabs->addTab(FProperties, QStringLiteral("Properties"));
    FTabs->addTab(FEvents, QStringLiteral("Events"));
    // Each item's data holds the component's name, which is looked up again when the item is
    // picked. A name that no longer resolves selects nothing.
    connect(FComponents, &QComboBox::activated, this, [this](int Index) {
        const QString name = FComponents->itemData(Index).toString();
        if (TComponent* c = FSurface->GetComponent(name))
            FSurface->SelectComponent(c);
    });
    // A new selection or a replaced form means new components behind the rows, so the rows are
    // rebuilt. A plain change only rereads the values.
    connect(Surface, &TDesignSurface::SelectionChanged, this, &TObjectInspector::Rebuild);
    connect(Surface, &TDesignSurface::FormReplaced, this, &TObjectInspector::Rebuild);
    connect(Surface, &TDesignSurface::FormChanged, this, &TObjectInspector::RefreshValues);
    Rebuild();
}

TObjectInspector::~TObjectInspector() = default;

void TObjectInspector::ShowError(const QString& Message)
{
    TApplication::MessageBox(Message, QStringLiteral("Error"), TApplication::MB_OK);
}

// Only components with a non-empty name are listed. The current entry is set only when exactly one
// component is selected and it is listed; otherwise no entry is current.
void TObjectInspector::FillComponentList()
{
    // Blocked so that the refill emits no signals to the activated handler.
    const QSignalBlocker block(FComponents);
    FComponents->clear();
    const TComponent* root = FSurface->Root();
    if (!root)
        return;
    const std::vector<TPersistent*> selection = FSurface->GetSelections();
    for (int i = 0; i < root->ComponentCount(); ++i) {
        const TComponent* c = root->Components(i);
        if (c->Name().isEmpty())
            continue;
        FComponents->addItem(QStringLiteral("%1: %2").arg(c->Name(), c->ClassName()), c->Name());
        if (selection.size() == 1 && selection.front() == c)
            FComponents->setCurrentIndex(FComponents->count() - 1);
    }
    if (selection.size() != 1)
        FComponents->setCurrentIndex(-1);
}

// FRebuilding makes a nested call return at once. Commit and RefreshValues also check it, so
// signals from widgets made during the rebuild set nothing.
void TObjectInspector::Rebuild()
{
    if (FRebuilding)
        return;
    FRebuilding = true;
    FillComponentList();
    // The trees are cleared before FRows, so the items go before the rows their widgets' handlers
    // point to.
    FProperties->clear();
    FEvents->clear();
    FRows.clear();
    std::vector<TPersistent*> selection = FSurface->GetSelections();
    if (!selection.empty()) {
        // The Name row appears only when a single component is selected.
        if (selection.size() == 1)
            if (auto* c = dynamic_cast<TComponent*>(selection.front()))
                AddNameRow(c);
        AddRows(nullptr, QString(), selection, 0);
    }
    FRebuilding = false;
}

// Makes one editor per property common to all Instances. Prefix builds dotted paths: "Font." with
// Size gives "Font.Size".
void TObjectInspector::AddRows(QTreeWidgetItem* Parent, const QString& Prefix, const std::vector<TPersistent*>& Instances,
                               int Depth)
{
    for (const TPropInfo* prop : CommonProperties(Instances)) {
        std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(FSurface, Instances, *prop);
        // Event properties go to the Events tab and never take a tree row under a parent.
        if (prop->Kind == tkMethod) {
            // Events of sub-objects are not named in the form.
            if (Depth == 0)
                AddEventRow(prop->Name, std::move(editor));
            continue;
        }
        AddRow(Parent, Prefix + prop->Name, std::move(editor), Depth);
    }
}

// The edit starts with the current name, so no Refresh is run here. The row has no Editor, and
// Commit renames through Named.
void TObjectInspector::AddNameRow(TComponent* Component)
{
    auto row = std::make_unique<TRow>();
    row->Path = QStringLiteral("Name");
    row->Named = Component;
    row->Item = new QTreeWidgetItem(FProperties, {QStringLiteral("Name")});
    auto* edit = new QLineEdit(Component->Name());
    edit->setObjectName(QStringLiteral("Value:Name"));
    row->Widget = edit;
    FProperties->setItemWidget(row->Item, 1, edit);
    TRow* r = row.get();
    row->Refresh = [r, edit] {
        const QSignalBlocker block(edit);
        edit->setText(r->Named->Name());
    };
    connect(edit, &QLineEdit::editingFinished, this, [this, r, edit] { Commit(*r, edit->text()); });
    FRows.push_back(std::move(row));
}

// Shows the method name that the form root records for the first selected component and this
// event. AddRow is not used, so Refresh is called here directly.
void TObjectInspector::AddEventRow(const QString& Path, std::unique_ptr<TPropertyEditor> Editor)
{
    auto row = std::make_unique<TRow>();
    row->Path = Path;
    row->Editor = std::move(Editor);
    row->Item = new QTreeWidgetItem(FEvents, {Path});
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Value:") + Path);
    row->Widget = edit;
    FEvents->setItemWidget(row->Item, 1, edit);
    TRow* r = row.get();
    row->Refresh = [this, r, edit] {
        auto* root = dynamic_cast<TFormRoot*>(FSurface->Root());
        auto* component = dynamic_cast<TComponent*>(r->Editor->GetComponent(0));
        const QSignalBlocker block(edit);
        edit->setText(root && component ? root->MethodName(component, r->Path) : QString());
    };
    row->Refresh();
    connect(edit, &QLineEdit::editingFinished, this, [this, r, edit] { Commit(*r, edit->text()); });
    FRows.push_back(std::move(row));
}

// Order matters. A read-only boolean fails the first test and falls to the value list when its
// editor has paValueList, otherwise to the text row. A class property with a value list still
// becomes a sub-object row.
const std::vector<TObjectInspector::TRowKind>& TObjectInspector::RowKinds()
{
    // The first row whose test holds makes the row's widgets.
    static const std::vector<TRowKind> kinds{
        {[](TRow& r) { return IsBoolean(r.Editor->PropInfo()) && !r.Editor->GetAttributes().Contains(paReadOnly); },
         &TObjectInspector::MakeBooleanRow},
        {[](TRow& r) { return r.Editor->PropInfo().Kind == tkSet; }, &TObjectInspector::MakeSetRow},
        {[](TRow& r) { return r.Editor->PropInfo().Kind == tkClass || r.Editor->GetAttributes().Contains(paSubProperties); },
         &TObjectInspector::MakeSubObjectRow},
        {[](TRow& r) { return r.Editor->GetAttributes().Contains(paValueList); }, &TObjectInspector::MakeValueListRow},
        {[](TRow& r) { return r.Editor->PropInfo().Kind == tkColor; }, &TObjectInspector::MakeColorRow},
        {[](TRow& r) { return r.Editor->PropInfo().Kind == tkStrings; }, &TObjectInspector::MakeStringsRow},
        {[](TRow&) { return true; }, &TObjectInspector::MakeTextRow},
    };
    return kinds;
}

// The row goes into FRows before its Make function runs. Making a sub-object row appends further
// rows through AddRows, and r stays valid because each TRow lives behind its own unique_ptr.
void TObjectInspector::AddRow(QTreeWidgetItem* Parent, const QString& Path, std::unique_ptr<TPropertyEditor> Editor,
                              int Depth)
{
    auto row = std::make_unique<TRow>();
    row->Path = Path;
    row->Editor = std::move(Editor);
    const QString label = row->Editor->GetName();
    row->Item = Parent ? new QTreeWidgetItem(Parent, {label}) : new QTreeWidgetItem(FProperties, {label});
    TRow& r = *row;
    FRows.push_back(std::move(row));
    for (const TRowKind& kind : RowKinds())
        if (kind.Matches(r)) {
            (this->*kind.Make)(r, Depth);
            break;
        }
    // Only runs if the Make function set a Refresh.
    if (r.Refresh)
        r.Refresh();
}

// Lays the editor out stretched, with a "..." button named "Dialog:" plus Path to its right that
// runs Action.
QWidget* TObjectInspector::WithDialogButton(QWidget* Editor, const QString& Path, std::function<void()> Action)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Editor, 1);
    auto* button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    button->setObjectName(QStringLiteral("Dialog:") + Path);
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [Action = std::move(Action)] { Action(); });
    return box;
}

void TObjectInspector::MakeTextRow(TRow& Row, int)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Value:") + Row.Path);
    const TPropertyAttributes attributes = Row.Editor->GetAttributes();
    const TTypeKind kind = Row.Editor->PropInfo().Kind;
    // Binary and item-collection properties are shown here but cannot be edited as text.
    edit->setReadOnly(attributes.Contains(paReadOnly) || kind == tkBinary || kind == tkItems);
    Row.Widget = edit;
    TRow* r = &Row;
    Row.Refresh = [r, edit] {
        r->Shown = r->Editor->GetValue();
        const QSignalBlocker block(edit);
        edit->setText(r->Shown);
    };
    connect(edit, &QLineEdit::editingFinished, this, [this, r, edit] { Commit(*r, edit->text()); });
    QWidget* shown = edit;
    if (attributes.Contains(paDialog))
        shown = WithDialogButton(edit, Row.Path, [this, r] {
            try {
                r->Editor->Edit();
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ShowError(e.Message());
            }
            RefreshValues();
        });
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, shown);
}

// Checked when the editor's text reads True in any case, and the box's label shows that text.
// Toggling commits the literal "True" or "False".
void TObjectInspector::MakeBooleanRow(TRow& Row, int)
{
    auto* check = new QCheckBox;
    check->setObjectName(QStringLiteral("Value:") + Row.Path);
    Row.Widget = check;
    TRow* r = &Row;
    Row.Refresh = [r, check] {
        r->Shown = r->Editor->GetValue();
        const QSignalBlocker block(check);
        check->setChecked(r->Shown.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        check->setText(r->Shown);
    };
    connect(check, &QCheckBox::toggled, this,
            [this, r](bool On) { Commit(*r, On ? QStringLiteral("True") : QStringLiteral("False")); });
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, check);
}

// One child check box per set member, capped at 64 because the set is held as a 64-bit mask. The
// parent label shows the editor's text for the whole set.
void TObjectInspector::MakeSetRow(TRow& Row, int)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("Value:") + Row.Path);
    Row.Widget = label;
    TRow* r = &Row;
    std::vector<QCheckBox*> members;
    const QStringList names = Row.Editor->PropInfo().Names;
    for (int i = 0; i < names.size() && i < 64; ++i) {
        auto* item = new QTreeWidgetItem(Row.Item, {names.at(i)});
        auto* check = new QCheckBox;
        check->setObjectName(QStringLiteral("Value:%1.%2").arg(Row.Path, names.at(i)));
        Row.Item->treeWidget()->setItemWidget(item, 1, check);
        members.push_back(check);
        // A member switched on or off sets the whole set through the editor.
        connect(check, &QCheckBox::toggled, this, [this, r, i](bool On) {
            const uint64_t bits = uint64_t(r->Editor->GetOrdValue());
            const uint64_t bit = uint64_t(1) << i;
            try {
                r->Editor->SetOrdValue(int64_t(On ? bits | bit : bits & ~bit));
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ShowError(e.Message());
            }
            RefreshValues();
        });
    }
    // Signals are blocked per box so that refreshing does not fire the toggle handlers and set the
    // value again.
    Row.Refresh = [r, label, members] {
        r->Shown = r->Editor->GetValue();
        label->setText(r->Shown);
        const uint64_t bits = uint64_t(r->Editor->GetOrdValue());
        for (size_t i = 0; i < members.size(); ++i) {
            const QSignalBlocker block(members[i]);
            members[i]->setChecked(bits & (uint64_t(1) << i));
            members[i]->setText(bits & (uint64_t(1) << i) ? QStringLiteral("True") : QStringLiteral("False"));
        }
    };
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, label);
}

void TObjectInspector::MakeValueListRow(TRow& Row, int)
{
    const TPropertyAttributes attributes = Row.Editor->GetAttributes();
    // Only non-enumeration, writable value lists accept typed text. A fixed list is filled now so
    // that Refresh can find the current value in it; a typed one is filled only when it opens.
    const bool typed = Row.Editor->PropInfo().Kind != tkEnumeration && !attributes.Contains(paReadOnly);
    auto* combo = new TValueListCombo(Row.Editor.get(), attributes.Contains(paSortList),
                                      [this](const QString& Message) { ShowError(Message); }, nullptr);
    combo->setObjectName(QStringLiteral("Value:") + Row.Path);
    combo->setEditable(typed);
    // Typed text is a value to set, never a new entry of the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (!typed)
        combo->FillValues();
    Row.Widget = combo;
    TRow* r = &Row;
    Row.Refresh = [r, combo, typed] {
        r->Shown = r->Editor->GetValue();
        const QSignalBlocker block(combo);
        if (typed) {
            combo->setEditText(r->Shown);
        } else {
            int index = combo->findText(r->Shown);
            // A value that is not in the list, such as one left by a refusing GetValues, is
            // appended so that a fixed combo can still show it.
            if (index < 0) {
                combo->addItem(r->Shown);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
        }
    };
    // A pick commits the picked entry. In a typed combo, finishing the edit also commits, and
    // Commit skips text equal to Shown.
    connect(combo, &QComboBox::activated, this, [this, r, combo](int Index) {
        if (Index >= 0)
            Commit(*r, combo->itemText(Index));
    });
    if (typed)
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, r, combo] { Commit(*r, combo->currentText()); });
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, combo);
}

// Shows the colour by name through ColorText. Typed names or $-hex are converted in Commit, and
// the "..." button opens EditColor.
void TObjectInspector::MakeColorRow(TRow& Row, int)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Value:") + Row.Path);
    Row.Widget = edit;
    TRow* r = &Row;
    Row.Refresh = [r, edit] {
        r->Shown = ColorText(r->Editor->GetValue());
        const QSignalBlocker block(edit);
        edit->setText(r->Shown);
    };
    connect(edit, &QLineEdit::editingFinished, this, [this, r, edit] { Commit(*r, edit->text()); });
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, WithDialogButton(edit, Row.Path, [this, r] { EditColor(*r); }));
}

// Read-only text of the first instance's lines joined with " | ", or "(TStrings)" when there are
// none or no getter. Changes are made only through EditStrings.
void TObjectInspector::MakeStringsRow(TRow& Row, int)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("Value:") + Row.Path);
    Row.Widget = label;
    TRow* r = &Row;
    Row.Refresh = [r, label] {
        const TPropInfo& prop = r->Editor->PropInfo();
        const QStringList lines = prop.GetStrings ? prop.GetStrings(*r->Editor->GetComponent(0)) : QStringList();
        r->Shown = lines.isEmpty() ? QStringLiteral("(TStrings)") : lines.join(QStringLiteral(" | "));
        label->setText(r->Shown);
    };
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, WithDialogButton(label, Row.Path, [this, r] { EditStrings(*r); }));
}

void TObjectInspector::MakeSubObjectRow(TRow& Row, int Depth)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("Value:") + Row.Path);
    Row.Widget = label;
    TRow* r = &Row;
    Row.Refresh = [r, label] {
        r->Shown = r->Editor->GetValue();
        label->setText(r->Shown);
    };
    // For a class property, each instance's sub-object is collected. If any instance yields none,
    // the list is cleared and no sub-rows are made.
    const TPropInfo& prop = Row.Editor->PropInfo();
    std::vector<TPersistent*> objects;
    if (prop.Kind == tkClass && prop.GetObject) {
        for (int i = 0; i < Row.Editor->PropCount(); ++i)
            if (TPersistent* o = prop.GetObject(*Row.Editor->GetComponent(i)))
                objects.push_back(o);
        if (int(objects.size()) != Row.Editor->PropCount())
            objects.clear();
        // Captures the objects shown. Once any instance's getter returns a different object,
        // RefreshValues rebuilds all rows.
        Row.Stale = [r, objects] {
            for (int i = 0; i < r->Editor->PropCount(); ++i)
                if (r->Editor->PropInfo().GetObject(*r->Editor->GetComponent(i)) != objects.at(size_t(i)))
                    return true;
            return false;
        };
    } else if (prop.Kind == tkComponent) {
        TComponent* referenced = Row.Editor->GetComponentReference();
        if (referenced)
            objects.push_back(referenced);
        Row.Stale = [r, referenced] { return r->Editor->GetComponentReference() != referenced; };
    }
    QWidget* shown = label;
    // The first object decides the dialog: a font dialog, a picture loader, or else the editor's
    // own dialog when it asks for one.
    if (!objects.empty() && objects.front()->InheritsFrom("TFont"))
        shown = WithDialogButton(label, Row.Path, [this, r] { EditFont(*r); });
    else if (!objects.empty() && objects.front()->InheritsFrom("TPicture"))
        shown = WithDialogButton(label, Row.Path, [this, r] { EditPicture(*r); });
    else if (Row.Editor->GetAttributes().Contains(paDialog))
        shown = WithDialogButton(label, Row.Path, [this, r] {
            try {
                r->Editor->Edit();
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ShowError(e.Message());
            }
            RefreshValues();
        });
    Row.Item->treeWidget()->setItemWidget(Row.Item, 1, shown);
    if (!objects.empty() && Depth < MaxDepth)
        AddRows(Row.Item, Row.Path + QLatin1Char('.'), objects, Depth + 1);
}

// Ignored while rows are being built. The three cases are renaming through the name row, naming an
// event's method, or setting a value through the editor. Whatever happens, every row is refreshed
// at the end, so a refused value is replaced by the current one.
void TObjectInspector::Commit(TRow& Row, const QString& Text)
{
    if (FRebuilding)
        return;
    try {
        if (Row.Named) {
            // An unchanged name does nothing. SetName may throw, in which case the message is
            // shown and Modified is not reached.
            if (Text == Row.Named->Name())
                return;
            Row.Named->SetName(Text);
            FSurface->Modified();
        } else if (Row.Editor->PropInfo().Kind == tkMethod) {
            auto* root = dynamic_cast<TFormRoot*>(FSurface->Root());
            if (!root)
                return;
            // Text is trimmed, and an empty name clears the event. A non-empty name must be a
            // valid identifier, and it is set on every selected component.
            const QString name = Text.trimmed();
            if (!name.isEmpty() && !IsValidIdent(name))
                throw EPropertyError(QStringLiteral("'%1' is not a valid method name").arg(name));
            for (int i = 0; i < Row.Editor->PropCount(); ++i)
                if (auto* c = dynamic_cast<TComponent*>(Row.Editor->GetComponent(i)))
                    root->SetMethodName(c, Row.Path, name);
            Row.Editor->Modified();
        } else {
            if (Text == Row.Shown)
                return;
            QString value = Text;
            // Colours are typed by name (clRed) or number; the editor takes numbers.
            if (Row.Editor->PropInfo().Kind == tkColor) {
                TColor color = 0;
                if (IdentToColor(Text.trimmed(), color))
                    value = QString::number(int32_t(color));
                else if (Text.trimmed().startsWith(QLatin1Char('$')))
                    value = QString::number(int32_t(Text.trimmed().mid(1).toUInt(nullptr, 16)));
            }
            Row.Editor->SetValue(value);
        }
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    RefreshValues();
}

// All rows are checked for staleness before any is refreshed, so no row is reread once the tree no
// longer matches the objects.
void TObjectInspector::RefreshValues()
{
    if (FRebuilding)
        return;
    for (const std::unique_ptr<TRow>& row : FRows) {
        if (row->Stale && row->Stale()) {
            // A sub-object or a referenced component changed: new rows.
            QMetaObject::invokeMethod(this, &TObjectInspector::Rebuild, Qt::QueuedConnection);
            return;
        }
    }
    for (const std::unique_ptr<TRow>& row : FRows) {
        if (!row->Refresh)
            continue;
        // Reading errors are swallowed, and the widget keeps its old text.
        try {
            row->Refresh();
        } catch (const Exception&) {
            // A value that cannot be read now shows what it showed.
        }
    }
    FillComponentList();
}

// Paths compare in any case, and the first row in creation order wins.
TObjectInspector::TRow* TObjectInspector::FindRow(const QString& Path) const
{
    for (const std::unique_ptr<TRow>& row : FRows)
        if (row->Path.compare(Path, Qt::CaseInsensitive) == 0)
            return row.get();
    return nullptr;
}

// For a path like "Anchors.akLeft" with no row of its own, the "Anchors" row is found and then its
// child whose label is akLeft. A leading dot does not count as a split.
QTreeWidgetItem* TObjectInspector::Row(const QString& Path) const
{
    if (TRow* row = FindRow(Path))
        return row->Item;
    // A set's member.
    const int dot = Path.lastIndexOf(QLatin1Char('.'));
    if (TRow* set = dot > 0 ? FindRow(Path.left(dot)) : nullptr)
        for (int i = 0; i < set->Item->childCount(); ++i)
            if (set->Item->child(i)->text(0).compare(Path.mid(dot + 1), Qt::CaseInsensitive) == 0)
                return set->Item->child(i);
    return nullptr;
}

// The row's widget, or for a set member the check box in the member's value column.
QWidget* TObjectInspector::Editor(const QString& Path) const
{
    if (TRow* row = FindRow(Path))
        return row->Widget;
    QTreeWidgetItem* item = Row(Path);
    return item ? item->treeWidget()->itemWidget(item, 1) : nullptr;
}

// The value as the widget shows it. A check box gives "True" or "False", and any other widget
// gives an empty string.
QString TObjectInspector::ValueText(const QString& Path) const
{
    QWidget* w = Editor(Path);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return {};
}

// ---- Dialogs ----

void TObjectInspector::EditColor(TRow& Row)
{
    // The ordinal is wrapped to 32 bits and resolved to RGB. Red is the low byte and blue sits in
    // bits 16 to 23, so 0x0000FF opens the dialog on pure red.
    const int64_t value = Row.Editor->GetOrdValue();
    const TColor rgb = ScreenColorToRGB(TColor(int32_t(uint32_t(value))));
    const QColor initial(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, this);
    // A cancelled dialog returns an invalid colour and changes nothing.
    if (!chosen.isValid())
        return;
    // The chosen colour is repacked in the same byte order and set as decimal text.
    const TColor color = TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    try {
        Row.Editor->SetValue(QString::number(int32_t(color)));
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    RefreshValues();
}

// The dialog starts from the first instance's font, and the choice is applied to every instance's
// font.
void TObjectInspector::EditFont(TRow& Row)
{
    const TPropInfo& prop = Row.Editor->PropInfo();
    auto* first = dynamic_cast<TFont*>(prop.GetObject(*Row.Editor->GetComponent(0)));
    if (!first)
        return;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, LogFontToQFont(first->LogFont()), this);
    if (!ok)
        return;
    for (int i = 0; i < Row.Editor->PropCount(); ++i) {
        auto* font = dynamic_cast<TFont*>(prop.GetObject(*Row.Editor->GetComponent(i)));
        if (!font)
            continue;
        font->SetName(chosen.family());
        // A font sized in pixels has no point size (pointSize is -1), so the old size is kept.
        if (chosen.pointSize() > 0)
            font->SetSize(chosen.pointSize());
        // The style is replaced with exactly the dialog's four flags.
        TFontStyles style;
        if (chosen.bold())
            style.Include(fsBold);
        if (chosen.italic())
            style.Include(fsItalic);
        if (chosen.underline())
            style.Include(fsUnderline);
        if (chosen.strikeOut())
            style.Include(fsStrikeOut);
        font->SetStyle(style);
    }
    Row.Editor->Modified();
    RefreshValues();
}

// The graphic class comes from the file's extension. Loading happens before the loop, so a file
// that fails to load changes no picture.
void TObjectInspector::EditPicture(TRow& Row)
{
    TOpenDialog dialog(nullptr);
    dialog.SetTitle(QStringLiteral("Load picture"));
    dialog.SetFilter(QStringLiteral("Pictures|*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.ico;*.wmf;*.emf|All files|*"));
    if (!dialog.Execute())
        return;
    try {
        std::unique_ptr<TGraphic> graphic = GraphicForFile(dialog.FileName());
        TFileStream stream(dialog.FileName(), TFileStream::fmOpenRead);
        graphic->LoadFromStream(stream);
        const TPropInfo& prop = Row.Editor->PropInfo();
        // The same loaded graphic is handed to every instance's picture.
        for (int i = 0; i < Row.Editor->PropCount(); ++i)
            if (auto* picture = dynamic_cast<TPicture*>(prop.GetObject(*Row.Editor->GetComponent(i))))
                picture->SetGraphic(graphic.get());
        Row.Editor->Modified();
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    RefreshValues();
}

// Needs both a getter and a setter, otherwise no dialog opens. The dialog shows the first
// instance's lines.
void TObjectInspector::EditStrings(TRow& Row)
{
    const TPropInfo& prop = Row.Editor->PropInfo();
    if (!prop.GetStrings || !prop.SetStrings)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("StringListEditor"));
    dialog.setWindowTitle(QStringLiteral("String list editor"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("Lines"));
    text->setPlainText(prop.GetStrings(*Row.Editor->GetComponent(0)).join(QLatin1Char('\n')));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}, and an empty text
    // gives no lines at all.
    QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    try {
        // Every selected instance gets the same lines.
        for (int i = 0; i < Row.Editor->PropCount(); ++i)
            prop.SetStrings(*Row.Editor->GetComponent(i), lines);
        Row.Editor->Modified();
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    RefreshValues();
}

}  // namespace ivo
