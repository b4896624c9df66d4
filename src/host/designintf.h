#pragma once

// The host's form-designer interfaces: what components lying on a form in the
// designer, and the design-time library, call on that designer; and what the
// design-time library registers with it (palette components, property editors,
// component editors). The designer itself (surface, selection, inspector,
// palette) implements TFormDesigner and reads these registrations.
//
// Nothing here draws or needs a display, so the engine can reach its form's
// designer and tests can run editors against a designer of their own.

#include "host/classes.h"
#include "host/sets.h"
#include "host/sysutils.h"
#include "host/types.h"
#include "host/typinfo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// The designer of one form being designed.
class TFormDesigner {
public:
    virtual ~TFormDesigner() = default;

    // The form being designed: the owner of the names and of the component order.
    virtual TComponent* Root() const = 0;
    // The form changed: mark it modified, take an undo step, refresh the inspector.
    virtual void Modified() = 0;

    // The current selection, in the order the user selected it.
    virtual std::vector<TPersistent*> GetSelections() const = 0;
    virtual void SetSelections(const std::vector<TPersistent*>& Selections) = 0;
    // Selects only this one.
    virtual void SelectComponent(TPersistent* Instance) = 0;

    // The names of every component of the class (or a descendant) that the
    // form can reach, in component order.
    virtual void GetComponentNames(const TClassInfo& Class, const std::function<void(const QString&)>& Proc) const = 0;
    // The reachable component of that name (without regard to case), or nullptr.
    virtual TComponent* GetComponent(const QString& Name) const = 0;
    virtual QString GetComponentName(TComponent* Component) const = 0;
    // A name of the form BaseName + n that no component of the form has.
    virtual QString UniqueName(const QString& BaseName) const = 0;

    // Creates a component of a registered class on the form, owned by the
    // root and parented to Parent (a control) at Bounds, as a palette drop does;
    // selects it and marks the form modified.
    virtual TComponent* CreateComponent(const TClassInfo& Class, TComponent* Parent, const TRect& Bounds) = 0;
};

// The designer of the form that owns the component (walking up the owners to
// the root), or nullptr when it lies on no form being designed.
TFormDesigner* FindRootDesigner(const TComponent* Component);
// Attaches a designer to a form's root component (nullptr detaches it). The
// designer does not own the root, nor the root the designer.
void SetRootDesigner(TComponent* Root, TFormDesigner* Designer);
// Tells the designer of the component's form, if any, that the form changed.
void NotifyDesignerModified(const TComponent* Component);

// ---- Property editors ----

enum TPropertyAttribute : uint8_t {
    paValueList,      // offers a list of values
    paSubProperties,  // expands into the referenced object's own properties
    paDialog,         // has an Edit dialog ("...")
    paMultiSelect,    // may be edited for several components at once
    paAutoUpdate,     // SetValue on every keystroke
    paSortList,       // the value list is shown sorted
    paReadOnly,       // the value cannot be typed
    paRevertable,     // may be reverted to the inherited value
};
using TPropertyAttributes = TSet<TPropertyAttribute>;

// A property value that cannot be set ("Invalid Property"); the designer shows
// the message and keeps the previous value.
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

using TGetStrProc = std::function<void(const QString&)>;

// Edits one published property of the selected components (component 0 is
// the one whose value is shown). The base class edits by the property's kind.
class TPropertyEditor {
public:
    TPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop);
    virtual ~TPropertyEditor() = default;

    TFormDesigner* Designer() const { return FDesigner; }
    int PropCount() const { return int(FComponents.size()); }
    TPersistent* GetComponent(int Index) const { return FComponents.at(size_t(Index)); }
    const TPropInfo& PropInfo() const { return FProp; }
    QString GetName() const { return FProp.Name; }

    virtual TPropertyAttributes GetAttributes();
    // The value as the inspector shows it.
    virtual QString GetValue();
    // The values the drop-down list offers.
    virtual void GetValues(const TGetStrProc& Proc);
    // Sets the property of every selected component from typed text; raises
    // EPropertyError (or another Exception) naming what is wrong.
    virtual void SetValue(const QString& Value);
    // The dialog behind "..." (paDialog).
    virtual void Edit() {}

    // Typed access to component 0's value and setting every component's.
    int64_t GetOrdValue() const;
    void SetOrdValue(int64_t Value);
    QString GetStrValue() const;
    void SetStrValue(const QString& Value);
    TComponent* GetComponentReference() const;
    // Raises EPropertyError when a component refuses the reference.
    void SetComponentReference(TComponent* Value);

    // Tells the designer that the form changed.
    void Modified();

private:
    TFormDesigner* FDesigner;
    std::vector<TPersistent*> FComponents;
    const TPropInfo& FProp;
};

// A reference to a component: shows its name, offers the names of the form's
// components of the property's class, sets the one typed.
class TComponentProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;
};

// A persistent sub-object (a font, a band of a page): shows "(TClassName)"
// and expands into its own properties.
class TClassProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    QString GetValue() override;
};

// ---- Component editors ----

// The designer's commands on one component: its verbs (a context menu) and
// its default action (a double-click).
class TComponentEditor {
public:
    TComponentEditor(TComponent* Component, TFormDesigner* Designer) : FComponent(Component), FDesigner(Designer) {}
    virtual ~TComponentEditor() = default;

    TComponent* Component() const { return FComponent; }
    TFormDesigner* Designer() const { return FDesigner; }

    // The default action: the first verb, when there is one.
    virtual void Edit();
    virtual int GetVerbCount() { return 0; }
    virtual QString GetVerb(int Index) { return {}; }
    virtual void ExecuteVerb(int Index) {}

private:
    TComponent* FComponent;
    TFormDesigner* FDesigner;
};

// ---- Registration ----

using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(
    TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)>;
using TComponentEditorFactory =
    std::function<std::unique_ptr<TComponentEditor>(TComponent* Component, TFormDesigner* Designer)>;

template <class E>
TPropertyEditorFactory PropertyEditorOf()
{
    return [](TFormDesigner* d, std::vector<TPersistent*> c, const TPropInfo& p) -> std::unique_ptr<TPropertyEditor> {
        return std::make_unique<E>(d, std::move(c), p);
    };
}

template <class E>
TComponentEditorFactory ComponentEditorOf()
{
    return [](TComponent* c, TFormDesigner* d) -> std::unique_ptr<TComponentEditor> { return std::make_unique<E>(c, d); };
}

struct TPaletteEntry {
    QString Page;
    const TClassInfo* Class = nullptr;
};

// Components offered on a palette page, in registration order.
void RegisterComponents(const QString& Page, const std::vector<const TClassInfo*>& Classes);
// Components the designer may create and stream without a palette button.
void RegisterNoIcon(const std::vector<const TClassInfo*>& Classes);
// An editor for the properties whose value is of PropertyType (or a
// descendant) — a referenced component's class or a sub-object's class.
// ComponentClass nullptr means any component, an empty PropertyName any name.
void RegisterPropertyEditor(const TClassInfo& PropertyType, const TClassInfo* ComponentClass,
                            const QString& PropertyName, TPropertyEditorFactory Factory);
void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorFactory Factory);
// A design-time library announces its registration entry when it is loaded;
// the designer runs every announced entry once before it shows its palette.
void RegisterDesignPackage(const QString& Name, std::function<void()> Register);
// Runs the entries not run yet; returns the names of every package announced.
QStringList LoadDesignPackages();
// Forgets every registration (a design-time library being unloaded, tests).
void UnregisterDesignTime();

const std::vector<TPaletteEntry>& PaletteEntries();
bool IsRegisteredNoIcon(const TClassInfo& Class);

// The editor for the property of the selected components: the most specific
// registration (component class nearest to component 0's, then a named
// property before any name, then the nearest property type), else the
// base editor of its kind (TComponentProperty, TClassProperty, TPropertyEditor).
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const TPropInfo& Prop);
// The registered editor of the nearest class, or a plain TComponentEditor.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, TFormDesigner* Designer);

}  // namespace ivo
#pragma GCC visibility pop
