/*
 * Keeps the process-wide design-time state: which designer belongs to each form root, and what
 * design packages register for the palette, for icon-less classes, for property editors and for
 * component editors. Lookups climb class parents with InheritanceDistance, which matches a class
 * by pointer or by name, and pick the nearest registration; when none matches, the base editor for
 * the property's kind is made. Property editors read component 0, write every selected component,
 * and then tell the designer through Modified. Each package registers once per LoadDesignPackages
 * cycle, and UnregisterDesignTime starts a new cycle.
 */
#include "host/designintf.h"

#include <unordered_map>

namespace ivo {

namespace {

// Maps a form's root component to its designer without owning either one; an entry stays until
// SetRootDesigner detaches it.
std::unordered_map<const TComponent*, TFormDesigner*>& RootDesigners()
{
    static std::unordered_map<const TComponent*, TFormDesigner*> designers;
    return designers;
}

// One property-editor registration: PropertyType must be an ancestor of the property's class, a
// null ComponentClass matches any component, and an empty PropertyName matches any property.
struct TPropertyEditorEntry {
    const TClassInfo* PropertyType;
    const TClassInfo* ComponentClass;
    QString PropertyName;
    TPropertyEditorFactory Factory;
};

struct TComponentEditorEntry {
    const TClassInfo* ComponentClass;
    TComponentEditorFactory Factory;
};

struct TDesignPackage {
    QString Name;
    std::function<void()> Register;
    bool Loaded = false;
};

std::vector<TDesignPackage>& DesignPackages()
{
    static std::vector<TDesignPackage> packages;
    return packages;
}

struct TDesignTimeRegistry {
    std::vector<TPaletteEntry> Palette;
    std::vector<const TClassInfo*> NoIcon;
    std::vector<TPropertyEditorEntry> PropertyEditors;
    std::vector<TComponentEditorEntry> ComponentEditors;
};

TDesignTimeRegistry& Registry()
{
    static TDesignTimeRegistry registry;
    return registry;
}

// How many steps up from Class to Ancestor, or -1 when Class does not descend from it.
int InheritanceDistance(const TClassInfo* Class, const TClassInfo& Ancestor)
{
    // Example: when Class is a grandchild of Ancestor, the loop checks Class (0), its parent (1)
    // and Ancestor (2), and returns 2. A chain that ends without a match gives -1, and so does a
    // null Class. Because names are compared as well as pointers, two class records with the same
    // Name count as one class.
    int distance = 0;
    for (const TClassInfo* c = Class; c; c = c->Parent, ++distance)
        if (c == &Ancestor || qstrcmp(c->Name, Ancestor.Name) == 0)
            return distance;
    return -1;
}

}  // namespace

TFormDesigner* FindRootDesigner(const TComponent* Component)
{
    const auto& designers = RootDesigners();
    // Climbs from the component through its owners, so a component whose owner's owner is a
    // designed root still finds that root's designer; the nearest owner with a designer wins.
    for (const TComponent* c = Component; c; c = c->Owner()) {
        auto it = designers.find(c);
        if (it != designers.end())
            return it->second;
    }
    return nullptr;
}

void SetRootDesigner(TComponent* Root, TFormDesigner* Designer)
{
    // A null Designer removes the root's entry, and erasing a root that has no entry does nothing.
    if (Designer)
        RootDesigners()[Root] = Designer;
    else
        RootDesigners().erase(Root);
}

void NotifyDesignerModified(const TComponent* Component)
{
    if (TFormDesigner* designer = FindRootDesigner(Component))
        designer->Modified();
}

// ---- TPropertyEditor ----

TPropertyEditor::TPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)
    : FDesigner(Designer), FComponents(std::move(Components)), FProp(Prop)
{
    // Every accessor reads GetComponent(0), so an editor without components is refused at
    // construction.
    if (FComponents.empty())
        throw EInvalidOperation(QStringLiteral("A property editor for %1 needs a component").arg(Prop.Name));
}

TPropertyAttributes TPropertyEditor::GetAttributes()
{
    // Every kind can be edited across several components and reverted; only enumerations add a
    // value list, which matches GetValues.
    TPropertyAttributes attributes{paMultiSelect, paRevertable};
    if (FProp.Kind == tkEnumeration)
        attributes.Include(paValueList);
    return attributes;
}

QString TPropertyEditor::GetValue()
{
    TPersistent& instance = *GetComponent(0);
    switch (FProp.Kind) {
    case tkInteger:
    case tkColor:
        return QString::number(FProp.GetOrdinal(instance));
    case tkFloat:
        return QString::number(FProp.GetFloat(instance), 'g', 15);
    case tkString:
        return FProp.GetString(instance);
    case tkEnumeration: {
        const int64_t ordinal = FProp.GetOrdinal(instance);
        // An ordinal outside the name list is shown as its number: 7 with five names shows "7".
        return ordinal >= 0 && ordinal < FProp.Names.size() ? FProp.Names.at(int(ordinal)) : QString::number(ordinal);
    }
    case tkSet: {
        const uint64_t bits = uint64_t(FProp.GetOrdinal(instance));
        QStringList members;
        // Bit i stands for Names[i], and bits beyond the names or above bit 63 are not shown.
        // Example: bits 101 with names a, b, c show "[a,c]".
        for (int i = 0; i < FProp.Names.size() && i < 64; ++i)
            if (bits & (uint64_t(1) << i))
                members << FProp.Names.at(i);
        return QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case tkClass:
    case tkItems:
        return QStringLiteral("(%1)").arg(QString::fromLatin1(FProp.PropertyClass ? FProp.PropertyClass->Name : ""));
    case tkStrings:
        return QStringLiteral("(TStrings)");
    case tkComponent: {
        TComponent* c = FProp.GetComponent(instance);
        return c ? c->Name() : QString();
    }
    case tkMethod:
    case tkBinary:
        return {};
    }
    return {};
}

void TPropertyEditor::GetValues(const TGetStrProc& Proc)
{
    if (FProp.Kind == tkEnumeration)
        for (const QString& name : FProp.Names)
            Proc(name);
}

void TPropertyEditor::SetValue(const QString& Value)
{
    switch (FProp.Kind) {
    case tkInteger:
    case tkColor: {
        bool ok = false;
        // Surrounding spaces are ignored. Text that is not a whole 64-bit integer, or that falls
        // outside MinValue..MaxValue, is refused before any component changes.
        const int64_t v = Value.trimmed().toLongLong(&ok);
        if (!ok || v < FProp.MinValue || v > FProp.MaxValue)
            throw EPropertyError(QStringLiteral("'%1' is not a valid value for %2").arg(Value, FProp.Name));
        SetOrdValue(v);
        return;
    }
    case tkFloat: {
        bool ok = false;
        const double v = Value.trimmed().toDouble(&ok);
        if (!ok)
            throw EPropertyError(QStringLiteral("'%1' is not a valid floating point value").arg(Value));
        // Each component gets the float through SetFloat, and the designer is told once after the
        // loop.
        for (TPersistent* c : FComponents)
            FProp.SetFloat(*c, v);
        Modified();
        return;
    }
    case tkString:
        SetStrValue(Value);
        return;
    case tkEnumeration: {
        // The name is looked up after trimming, and its index becomes the ordinal, so Names must
        // be in ordinal order.
        const int index = FProp.IndexOfName(Value.trimmed());
        if (index < 0)
            throw EPropertyError(QStringLiteral("Invalid Property"));
        SetOrdValue(index);
        return;
    }
    case tkComponent:
        // Empty text clears the reference. Any other name must resolve through the designer;
        // without a designer every name is refused. This base path does not check the component's
        // class; TComponentProperty does.
        if (Value.isEmpty()) {
            SetComponentReference(nullptr);
            return;
        }
        if (TComponent* c = FDesigner ? FDesigner->GetComponent(Value) : nullptr) {
            SetComponentReference(c);
            return;
        }
        throw EPropertyError(QStringLiteral("Invalid Property"));
    // Sets, classes, item lists, string lists, methods and binary data have no typed form.
    default:
        throw EPropertyError(QStringLiteral("Property %1 cannot be typed").arg(FProp.Name));
    }
}

int64_t TPropertyEditor::GetOrdValue() const { return FProp.GetOrdinal(*GetComponent(0)); }

// Writes the components in order and then notifies once; if a setter throws, the earlier
// components keep the new value and Modified is skipped.
void TPropertyEditor::SetOrdValue(int64_t Value)
{
    for (TPersistent* c : FComponents)
        FProp.SetOrdinal(*c, Value);
    Modified();
}

QString TPropertyEditor::GetStrValue() const { return FProp.GetString(*GetComponent(0)); }

void TPropertyEditor::SetStrValue(const QString& Value)
{
    for (TPersistent* c : FComponents)
        FProp.SetString(*c, Value);
    Modified();
}

TComponent* TPropertyEditor::GetComponentReference() const { return FProp.GetComponent(*GetComponent(0)); }

void TPropertyEditor::SetComponentReference(TComponent* Value)
{
    // Stops at the first component that refuses the reference; the components before it keep the
    // new value, and the designer is not told.
    for (TPersistent* c : FComponents)
        if (!FProp.SetComponent(*c, Value))
            throw EPropertyError(QStringLiteral("Invalid Property"));
    Modified();
}

void TPropertyEditor::Modified()
{
    if (FDesigner)
        FDesigner->Modified();
}

// ---- TComponentProperty, TClassProperty ----

TPropertyAttributes TComponentProperty::GetAttributes()
{
    return {paMultiSelect, paValueList, paSortList, paRevertable};
}

QString TComponentProperty::GetValue()
{
    // A null reference shows as empty text, and SetValue reads empty text back as clearing the
    // reference.
    TComponent* c = GetComponentReference();
    if (!c)
        return {};
    return Designer() ? Designer()->GetComponentName(c) : c->Name();
}

void TComponentProperty::GetValues(const TGetStrProc& Proc)
{
    // Without a designer, or without a class recorded for the property, the drop-down list stays
    // empty.
    if (Designer() && PropInfo().PropertyClass)
        Designer()->GetComponentNames(*PropInfo().PropertyClass, Proc);
}

void TComponentProperty::SetValue(const QString& Value)
{
    TComponent* c = nullptr;
    if (!Value.isEmpty()) {
        c = Designer() ? Designer()->GetComponent(Value) : nullptr;
        // The named component's class chain must reach the property's class, otherwise the value
        // is refused with "Invalid Property". A property with no recorded class accepts any
        // reachable component.
        if (!c || (PropInfo().PropertyClass && InheritanceDistance(&c->ClassInfo(), *PropInfo().PropertyClass) < 0))
            throw EPropertyError(QStringLiteral("Invalid Property"));
    }
    SetComponentReference(c);
}

// Read only: the sub-object is edited through its expanded properties, not as typed text.
TPropertyAttributes TClassProperty::GetAttributes() { return {paMultiSelect, paSubProperties, paReadOnly}; }

QString TClassProperty::GetValue()
{
    return QStringLiteral("(%1)").arg(QString::fromLatin1(PropInfo().PropertyClass ? PropInfo().PropertyClass->Name : ""));
}

// ---- TComponentEditor ----

void TComponentEditor::Edit()
{
    if (GetVerbCount() > 0)
        ExecuteVerb(0);
}

// ---- Registration ----

void RegisterComponents(const QString& Page, const std::vector<const TClassInfo*>& Classes)
{
    for (const TClassInfo* c : Classes)
        Registry().Palette.push_back({Page, c});
}

void RegisterNoIcon(const std::vector<const TClassInfo*>& Classes)
{
    auto& noIcon = Registry().NoIcon;
    noIcon.insert(noIcon.end(), Classes.begin(), Classes.end());
}

void RegisterPropertyEditor(const TClassInfo& PropertyType, const TClassInfo* ComponentClass,
                            const QString& PropertyName, TPropertyEditorFactory Factory)
{
    Registry().PropertyEditors.push_back({&PropertyType, ComponentClass, PropertyName, std::move(Factory)});
}

void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorFactory Factory)
{
    Registry().ComponentEditors.push_back({&ComponentClass, std::move(Factory)});
}

void RegisterDesignPackage(const QString& Name, std::function<void()> Register)
{
    DesignPackages().push_back({Name, std::move(Register)});
}

// Loaded is set before Register runs, so a package runs at most once per cycle. The returned names
// also include packages loaded by earlier calls.
QStringList LoadDesignPackages()
{
    QStringList names;
    for (TDesignPackage& package : DesignPackages()) {
        if (!package.Loaded) {
            package.Loaded = true;
            package.Register();
        }
        names << package.Name;
    }
    return names;
}

// The packages count as not loaded again, so the next LoadDesignPackages
// registers them afresh.
void UnregisterDesignTime()
{
    // Only the registrations are dropped; the announced packages stay in the list.
    Registry() = TDesignTimeRegistry();
    for (TDesignPackage& package : DesignPackages())
        package.Loaded = false;
}

const std::vector<TPaletteEntry>& PaletteEntries() { return Registry().Palette; }

bool IsRegisteredNoIcon(const TClassInfo& Class)
{
    for (const TClassInfo* c : Registry().NoIcon)
        if (c == &Class || qstrcmp(c->Name, Class.Name) == 0)
            return true;
    return false;
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const TPropInfo& Prop)
{
    const TClassInfo* componentClass = Components.empty() ? nullptr : &Components.front()->ClassInfo();
    const TPropertyEditorEntry* best = nullptr;
    // Nearer component class first, then a named property, then a nearer
    // property type; a later registration wins a tie.
    auto rank = [&](const TPropertyEditorEntry& e, int& componentDistance, int& typeDistance) {
        // Registrations match on the property's class, so a property without a PropertyClass never
        // gets a registered editor and falls through to the kind-based defaults below.
        if (!Prop.PropertyClass)
            return false;
        typeDistance = InheritanceDistance(Prop.PropertyClass, *e.PropertyType);
        if (typeDistance < 0)
            return false;
        if (!e.PropertyName.isEmpty() && e.PropertyName.compare(Prop.Name, Qt::CaseInsensitive) != 0)
            return false;
        // An entry bound to any component gets a distance far above that of any matching component
        // class, so every matching component-bound entry ranks before it.
        componentDistance = 1 << 20;
        if (e.ComponentClass) {
            // With no components there is no class to descend from, so a component-bound entry is
            // skipped.
            componentDistance = componentClass ? InheritanceDistance(componentClass, *e.ComponentClass) : -1;
            if (componentDistance < 0)
                return false;
        }
        return true;
    };
    int bestComponent = 0, bestNamed = 0, bestType = 0;
    for (const TPropertyEditorEntry& e : Registry().PropertyEditors) {
        int componentDistance = 0, typeDistance = 0;
        if (!rank(e, componentDistance, typeDistance))
            continue;
        // named is 0 for an entry bound to a property name and 1 otherwise, so among equal
        // component distances a named entry ranks first.
        const int named = e.PropertyName.isEmpty() ? 1 : 0;
        // Example: entry A binds any component and the name Font at type distance 1; entry B binds
        // a component class at distance 0, any name, at type distance 2. B wins because component
        // distance is compared first. The final <= lets a later entry with equal ranks replace an
        // earlier one.
        const bool better = !best || componentDistance < bestComponent ||
                            (componentDistance == bestComponent &&
                             (named < bestNamed || (named == bestNamed && typeDistance <= bestType)));
        if (better) {
            best = &e;
            bestComponent = componentDistance;
            bestNamed = named;
            bestType = typeDistance;
        }
    }
    if (best)
        return best->Factory(Designer, std::move(Components), Prop);
    // Without a registration, component references and sub-objects get their own editors, and
    // every other kind gets the base editor.
    if (Prop.Kind == tkComponent)
        return std::make_unique<TComponentProperty>(Designer, std::move(Components), Prop);
    if (Prop.Kind == tkClass)
        return std::make_unique<TClassProperty>(Designer, std::move(Components), Prop);
    return std::make_unique<TPropertyEditor>(Designer, std::move(Components), Prop);
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, TFormDesigner* Designer)
{
    const TComponentEditorEntry* best = nullptr;
    int bestDistance = 0;
    for (const TComponentEditorEntry& e : Registry().ComponentEditors) {
        // The nearest ancestor class wins, and through <= the later of two registrations at equal
        // distance wins; Component must not be null because its class is read.
        const int distance = InheritanceDistance(&Component->ClassInfo(), *e.ComponentClass);
        if (distance >= 0 && (!best || distance <= bestDistance)) {
            best = &e;
            bestDistance = distance;
        }
    }
    if (best)
        return best->Factory(Component, Designer);
    return std::make_unique<TComponentEditor>(Component, Designer);
}

}  // namespace ivo
