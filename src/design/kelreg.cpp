/*
 * Registers the report components with the form designer and supplies the property editors that
 * let a designer pick a variable, total variable, level or reserve band from the page the edited
 * component belongs to, plus a component editor that opens a page manager for a group page. Each
 * reference editor first finds the page through KelEditedPage, which throws when there is none. It
 * then lists candidates or matches a typed name against them with a case-insensitive comparison.
 * An empty value always clears the reference. Register itself is handed to the designer by a
 * static initializer that runs when the library loads, and that initializer also sets the
 * design-object hook.
 */
#include "design/kelreg.h"

#include "design/kelrepds.h"
#include "design/pageman.h"
#include "host/application.h"
#include "host/db.h"
#include "labels/kelctrl.h"
#include "preview/ivometer.h"
#include "preview/ivoprev.h"

#include <vector>

namespace ivo {

// Palette page under which every RegisterComponents call in Register places its classes.
const QString KelPalettePage = QStringLiteral("Ivo Reports");

namespace {

// Message of the exception KelEditedPage throws when a component yields no page.
const QString NoPage = QStringLiteral("variable property editor can not find page");
const QString InvalidProperty = QStringLiteral("Invalid Property");

// The registered classes of these names, in order. A class that is not
// linked into this build (a label kind still to come) is left out.
std::vector<const TClassInfo*> Classes(std::initializer_list<const char*> Names)
{
    // Looks each name up with FindClassEntry and keeps the given order; a name with no entry is
    // skipped silently, so the result may be shorter than Names.
    std::vector<const TClassInfo*> classes;
    for (const char* name : Names)
        if (const TClassEntry* entry = FindClassEntry(QString::fromLatin1(name)))
            classes.push_back(entry->Info);
    return classes;
}

// Unlike Classes, a missing name is refused here by throwing EClassNotFound rather than being
// skipped.
const TClassInfo& ClassNamed(const char* Name)
{
    const TClassEntry* entry = FindClassEntry(QString::fromLatin1(Name));
    if (!entry)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(Name)));
    return *entry->Info;
}

QString NameOf(TComponent* Component)
{
    // A null reference shows as an empty string, which is also the value that SetValue treats as
    // clearing.
    return Component ? Component->Name() : QString();
}

TKelPage* PageOfLabel(TPersistent* Component)
{
    auto* label = dynamic_cast<TKelLabel*>(Component);
    // Gives nullptr when the component is not a label or its page is not a TKelPage, and
    // KelEditedPage turns that into its NoPage exception.
    return label ? dynamic_cast<TKelPage*>(label->Page()) : nullptr;
}

// The form's components in component order (the designer's root).
template <typename Each>
void ForEachFormComponent(const TPropertyEditor& Editor, Each&& Do)
{
    // Without a designer or a root the callback is never called, so a list comes out empty and a
    // SetValue finds nothing.
    TComponent* root = Editor.Designer() ? Editor.Designer()->Root() : nullptr;
    if (!root)
        return;
    for (int i = 0; i < root->ComponentCount(); ++i)
        Do(root->Components(i));
}

bool IsTotal(const TKelVar* Var)
{
    return dynamic_cast<const TKelTotalvar*>(Var) != nullptr;
}

bool SameName(const QString& A, const QString& B)
{
    // Names compare case-insensitively by upper-casing both sides, so "sum1" matches "SUM1".
    return A.toUpper() == B.toUpper();
}

}  // namespace

// Each lookup kind accepts its own component kinds. plVariable takes groups, labels and variables,
// plLevel takes bands, labels, variables and data-source guides, and plReserveBand takes reserve
// spaces and bands. Any other component, or a parent that is not a TKelPage, ends in an Exception,
// so callers never receive null.
TKelPage* KelEditedPage(TPersistent* Component, TKelPageLookup Lookup)
{
    TKelPage* page = nullptr;
    switch (Lookup) {
    case plVariable:
        if (auto* group = dynamic_cast<TKelGroup*>(Component))
            page = group->Page();
        else if (dynamic_cast<TKelLabel*>(Component))
            page = PageOfLabel(Component);
        else if (auto* var = dynamic_cast<TKelVar*>(Component))
            page = dynamic_cast<TKelPage*>(var->Parent());
        break;
    case plLevel:
        if (auto* band = dynamic_cast<TKelBand*>(Component))
            page = band->Page();
        else if (dynamic_cast<TKelLabel*>(Component))
            page = PageOfLabel(Component);
        else if (dynamic_cast<TKelVar*>(Component) || dynamic_cast<TKelDSGuide*>(Component))
            page = dynamic_cast<TKelPage*>(static_cast<TControl*>(Component)->Parent());
        break;
    case plReserveBand:
        if (auto* reserve = dynamic_cast<TKelReserveSpace*>(Component))
            page = reserve->Owner() ? dynamic_cast<TKelPage*>(reserve->Owner()->Parent()) : nullptr;
        else if (auto* band = dynamic_cast<TKelBand*>(Component))
            page = dynamic_cast<TKelPage*>(band->Parent());
        break;
    }
    if (!page)
        throw Exception(NoPage);
    return page;
}

// --- TKelVarProperty ---

QString TKelVarProperty::GetValue()
{
    return NameOf(GetComponentReference());
}

void TKelVarProperty::GetValues(const TGetStrProc& Proc)
{
    // The page's data-source lists are filled from the designer before the variable list is
    // rebuilt, so the listed variables reflect the data sources on the form right now.
    TKelPage* page = KelEditedPage(GetComponent(0), plVariable);
    std::vector<TDataSource*> sources;
    QStringList names;
    if (Designer()) {
        QStringList found;
        // Names are collected first and then resolved one by one; any name whose component is not
        // a TDataSource is dropped from both lists, which keeps names and sources index-aligned.
        Designer()->GetComponentNames(TDataSource::StaticClassInfo(), [&found](const QString& Name) { found << Name; });
        for (const QString& name : found)
            if (auto* source = dynamic_cast<TDataSource*>(Designer()->GetComponent(name))) {
                names << name;
                sources.push_back(source);
            }
    }
    page->SetFullDSLists(sources, names);
    // The lists were just made here: the variable list must not empty them.
    page->SetLetUpdateDataList(false);
    // If UpdateVarList throws, the flag is restored before rethrowing, so a failed update does not
    // leave the page refusing to update its data lists.
    try {
        page->UpdateVarList();
    } catch (...) {
        page->SetLetUpdateDataList(true);
        throw;
    }
    page->SetLetUpdateDataList(true);
    // Iterates over a copy of VarList, so the loop does not depend on the page's own list staying
    // unchanged while Proc runs.
    for (TKelVar* var : std::vector<TKelVar*>(page->VarList()))
        if (!IsTotal(var))
            Proc(var->Name());
}

void TKelVarProperty::SetValue(const QString& Value)
{
    if (Value.isEmpty()) {
        SetComponentReference(nullptr);
        return;
    }
    // No UpdateVarList here: the name is matched against the list as GetValues or the page last
    // built it.
    TKelPage* page = KelEditedPage(GetComponent(0), plVariable);
    TKelVar* found = nullptr;
    // The whole list is scanned, so with duplicate names the last match wins, and a total of that
    // name throws even if a plain variable also matches.
    for (TKelVar* var : page->VarList()) {
        if (!SameName(var->Name(), Value))
            continue;
        if (IsTotal(var))
            throw Exception(QStringLiteral("You cannot assign a Total Variable to a Variable Property"));
        found = var;
    }
    if (!found)
        throw EPropertyError(InvalidProperty);
    SetComponentReference(found);
}

// --- TKelTotalVarProperty ---

QString TKelTotalVarProperty::GetValue()
{
    return NameOf(GetComponentReference());
}

void TKelTotalVarProperty::GetValues(const TGetStrProc& Proc)
{
    TKelPage* page = KelEditedPage(GetComponent(0), plVariable);
    // Unlike the plain variable editor, this refreshes the list without first rebuilding the
    // data-source lists.
    page->UpdateVarList();
    for (TKelVar* var : std::vector<TKelVar*>(page->VarList()))
        if (IsTotal(var))
            Proc(var->Name());
}

void TKelTotalVarProperty::SetValue(const QString& Value)
{
    if (Value.isEmpty()) {
        SetComponentReference(nullptr);
        return;
    }
    TKelPage* page = KelEditedPage(GetComponent(0), plVariable);
    TKelVar* found = nullptr;
    // The rule is the mirror of TKelVarProperty::SetValue: a matching non-total throws, and the
    // last matching total is kept.
    for (TKelVar* var : page->VarList()) {
        if (!SameName(var->Name(), Value))
            continue;
        if (!IsTotal(var))
            throw Exception(QStringLiteral("You must assign a Total Variable."));
        found = var;
    }
    if (!found)
        throw EPropertyError(InvalidProperty);
    SetComponentReference(found);
}

// --- TKelLevelProperty ---

QString TKelLevelProperty::GetValue()
{
    return NameOf(GetComponentReference());
}

void TKelLevelProperty::GetValues(const TGetStrProc& Proc)
{
    TKelPage* page = KelEditedPage(GetComponent(0), plLevel);
    ForEachFormComponent(*this, [&](TComponent* c) {
        auto* level = dynamic_cast<TKelLevel*>(c);
        // Unnamed levels and levels of other pages are left out, and header levels appear only
        // when OffersHeaderLevels allows them.
        if (level && !level->Name().isEmpty() && level->Page() == page && (OffersHeaderLevels() || !level->IsHeader()))
            Proc(level->Name());
    });
}

void TKelLevelProperty::SetValue(const QString& Value)
{
    // The page is found first: a component without one is refused even
    // when the level is only cleared.
    TKelPage* page = KelEditedPage(GetComponent(0), plLevel);
    if (Value.isEmpty()) {
        SetComponentReference(nullptr);
        return;
    }
    TKelLevel* found = nullptr;
    ForEachFormComponent(*this, [&](TComponent* c) {
        auto* level = dynamic_cast<TKelLevel*>(c);
        // Matches in component order with no early stop, so the last level that matches wins; an
        // unnamed level can never match because Value is not empty here.
        if (level && level->Page() == page && SameName(level->Name(), Value) &&
            (OffersHeaderLevels() || !level->IsHeader()))
            found = level;
    });
    if (!found)
        throw EPropertyError(InvalidProperty);
    SetComponentReference(found);
}

// --- Class-typed editors ---

TPropertyAttributes TKelReadOnlySubProperty::GetAttributes()
{
    return {paSubProperties, paReadOnly};
}

TPropertyAttributes TKelDataSourceDSGProperty::GetAttributes()
{
    return {paSubProperties, paReadOnly};
}

QString TKelDataSourceDSGProperty::GetValue()
{
    // Shows the plain class-property text; the attributes above make the value read-only and
    // expandable into sub-properties.
    return TClassProperty::GetValue();
}

// --- TKelDataSetProperty ---

QString TKelDataSetProperty::GetValue()
{
    return NameOf(GetComponentReference());
}

void TKelDataSetProperty::GetValues(const TGetStrProc&)
{
    // Offers no values and only shows a notice pointing to the DataSource property.
    TApplication::MessageBox(QStringLiteral("Dataset is no longer being supported, use the DataSource property instead"),
                             QString(), TApplication::MB_OK);
}

void TKelDataSetProperty::SetValue(const QString& Value)
{
    // Only clearing is accepted; a non-empty value is ignored without an error.
    if (Value.isEmpty())
        SetComponentReference(nullptr);
}

// --- TKelReserveBandProperty ---

QString TKelReserveBandProperty::GetValue()
{
    return NameOf(GetComponentReference());
}

void TKelReserveBandProperty::GetValues(const TGetStrProc& Proc)
{
    TKelPage* page = KelEditedPage(GetComponent(0), plReserveBand);
    ForEachFormComponent(*this, [&](TComponent* c) {
        auto* band = dynamic_cast<TKelBand*>(c);
        // Candidates are the named bands whose direct parent is the page found for the reserve
        // space or band.
        if (band && !band->Name().isEmpty() && band->Parent() == page)
            Proc(band->Name());
    });
}

void TKelReserveBandProperty::SetValue(const QString& Value)
{
    if (Value.isEmpty()) {
        SetComponentReference(nullptr);
        return;
    }
    TKelPage* page = KelEditedPage(GetComponent(0), plReserveBand);
    TKelBand* found = nullptr;
    ForEachFormComponent(*this, [&](TComponent* c) {
        auto* band = dynamic_cast<TKelBand*>(c);
        // The !found test keeps the first matching band in component order, unlike the level
        // editor, which keeps the last.
        if (!found && band && band->Parent() == page && SameName(band->Name(), Value))
            found = band;
    });
    if (!found)
        throw EPropertyError(InvalidProperty);
    SetComponentReference(found);
}

// --- TKelGrouppageEditor ---

TKelGrouppageEditor::TKelGrouppageEditor(TComponent* Component, TFormDesigner* Designer)
    : TComponentEditor(Component, Designer)
{
    TKelGrouppage* page = Page();
    // Setup runs only for the first editor on a page that has no manager yet; later editors find
    // the manager and skip it.
    if (!page || page->PageManager())
        return;
    FFirst = true;
    // The manager is created without an owner, attached to the page, and kept hidden until a later
    // Edit shows it.
    auto* manager = new TKelPageManager(nullptr);
    page->SetPageManager(manager);
    manager->SetPage(page);
    manager->Hide();
    manager->SetPageDesigner(Designer);
}

TKelGrouppage* TKelGrouppageEditor::Page() const
{
    return dynamic_cast<TKelGrouppage*>(Component());
}

void TKelGrouppageEditor::Edit()
{
    TKelGrouppage* page = Page();
    auto* manager = page ? dynamic_cast<TKelPageManager*>(page->PageManager()) : nullptr;
    if (!manager)
        return;
    // The designer is set again on every Edit because this editor instance may differ from the one
    // that created the manager.
    manager->SetPageDesigner(Designer());
    // The editor that made the manager was made for the toolbar's own
    // double-click, which must not show it.
    if (FFirst) {
        FFirst = false;
        return;
    }
    manager->Show();
}

QString TKelGrouppageEditor::GetVerb(int Index)
{
    // Only verb 0 exists, and it opens the page manager through Edit.
    return Index == 0 ? QStringLiteral("Page Manager") : QString();
}

void TKelGrouppageEditor::ExecuteVerb(int Index)
{
    if (Index == 0)
        Edit();
}

// --- Register ---

void Register()
{
    // Label kinds that are not linked into this build are dropped by Classes and never reach the
    // palette.
    RegisterComponents(KelPalettePage, Classes({"TKelvarlabel", "TKelTotalvarLabel", "TKelLine", "TKelShape",
                                                "TKelImageLabel", "TKelVerticalDivider", "TKelCheckLabel",
                                                "TKelBarCodeLabel", "TKelCustomLabel"}));
    RegisterComponents(KelPalettePage, Classes({"TKelReportButton", "TKelRichTextLabel", "TKelReport"}));
    // Every class below is registered for streaming by the run-time library.
    RegisterNoIcon(Classes({"TKelTextLabel", "TKelGroup", "TKelPage", "TKelBand", "TKelSubBand", "TKelSubDataBand",
                            "TKelGrouppage", "TKelDataSourceGuide", "TKelDataHeadBand", "TKelDataFootBand",
                            "TKelOverlayBand"}));
    // DataSet properties of group pages and sub data bands get the editor that only clears the
    // value and otherwise shows a notice.
    RegisterPropertyEditor(TDataSet::StaticClassInfo(), &TKelGrouppage::StaticClassInfo(), QString(),
                           PropertyEditorOf<TKelDataSetProperty>());
    RegisterPropertyEditor(TDataSet::StaticClassInfo(), &TKelSubDataBand::StaticClassInfo(), QString(),
                           PropertyEditorOf<TKelDataSetProperty>());
    // The date-time and page-number variables are streamed but never created by hand.
    RegisterNoIcon(Classes({"TKelLevel", "TKelExprVar", "TKelTotalvar", "TKelDBVar"}));
    RegisterComponentEditor(TKelGrouppage::StaticClassInfo(), ComponentEditorOf<TKelGrouppageEditor>());
    RegisterPropertyEditor(TKelVar::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TKelVarProperty>());
    RegisterPropertyEditor(TKelTotalvar::StaticClassInfo(), nullptr, QString(),
                           PropertyEditorOf<TKelTotalVarProperty>());
    RegisterPropertyEditor(TKelLevel::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TKelLevelProperty>());
    // Only the property named "level" on total-variable labels gets the total-level editor; every
    // other TKelLevel property uses TKelLevelProperty.
    RegisterPropertyEditor(TKelLevel::StaticClassInfo(), &TKelTotalvarLabel::StaticClassInfo(), QStringLiteral("level"),
                           PropertyEditorOf<TKelTotalLevelProperty>());
    // Band-typed properties, and level properties on bands, are shown read-only with expandable
    // sub-properties.
    RegisterPropertyEditor(TKelBand::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TKelReadOnlySubProperty>());
    RegisterPropertyEditor(TKelLevel::StaticClassInfo(), &TKelBand::StaticClassInfo(), QString(),
                           PropertyEditorOf<TKelReadOnlySubProperty>());
    RegisterPropertyEditor(TCustomPanel::StaticClassInfo(), &TKelReserveSpace::StaticClassInfo(), QString(),
                           PropertyEditorOf<TKelReserveBandProperty>());
    RegisterPropertyEditor(TDataSource::StaticClassInfo(), &TKelDataSourceGuide::StaticClassInfo(), QString(),
                           PropertyEditorOf<TKelDataSourceDSGProperty>());
    // The meter and the preview control are not streamed by class name, so
    // they are named by their own class identity.
    RegisterComponents(KelPalettePage, {&TIvoMeter::StaticClassInfo(), &TIvoPreview::StaticClassInfo()});
}

namespace {

// Loading the library: the designer hears of Register, and every report
// made on the design surface gets its designer object.
const bool Announced = [] {
    // Runs once when the library loads: the design-object hook is set first, then the package is
    // registered with Register as its callback.
    KelDesignCreate = &KelRepDesign;
    RegisterDesignPackage(QStringLiteral("ivodsg"), &Register);
    return true;
}();

}  // namespace

}  // namespace ivo
