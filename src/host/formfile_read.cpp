/*
 * Builds live components from a parsed form tree in four ordered steps. First it reads properties
 * and children depth-first, then it resolves component references, then events, and finally it
 * calls Loaded. During the first step, references and events are only recorded as fixups, because
 * they may name components that come later in the file. Each component touched enters the loading
 * and reading states and is recorded with its line. Newly created components are also listed on
 * their own, so that a failure at any step can free them and restore the rest. Guard wraps errors
 * raised inside component code into EFormError that carries the file line.
 */
#include "host/formfile.h"

#include "host/graphics.h"
#include "host/typinfo.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace ivo {

namespace {

// Identifiers and numbers are shown with their text; every other kind takes ValueTypeDescription's
// wording.
QString DescribeValue(const TFormValue& Value)
{
    switch (Value.Type) {
    case vaIdent: return QStringLiteral("identifier %1").arg(Value.Text);
    case vaInteger: return QStringLiteral("integer %1").arg(Value.Integer);
    case vaFloat: return QStringLiteral("number %1").arg(Value.Float);
    default: return ValueTypeDescription(Value.Type);
    }
}

// Gives "Panel1: TPanel" for a named object, or just "TPanel" when it has no name.
QString ObjectTitle(const TFormObject& Object)
{
    return Object.Name.isEmpty() ? Object.ClassName : QStringLiteral("%1: %2").arg(Object.Name, Object.ClassName);
}

// Builds a form from its parsed object tree. Everything it creates is
// remembered, so that a failure at any step frees exactly that.
class TFormLoader {
public:
    // FFormRoot is set only when Root is a TFormRoot. Only then are the top class name and the
    // event method names kept. The resolver is held by reference and must outlive the loader, as
    // it does within ReadForm.
    TFormLoader(const QString& SourceName, TComponent& Root, const TEventResolver& Resolver)
        : FReader(&Root, SourceName), FRoot(Root), FFormRoot(dynamic_cast<TFormRoot*>(&Root)), FResolver(Resolver)
    {
    }

    void Load(const TFormObject& Top)
    {
        // References are resolved only after every component exists, events after references, and
        // Loaded only once all properties and links are in place.
        try {
            ReadRoot(Top);
            ResolveReferences();
            ResolveEvents();
            CallLoaded();
        } catch (...) {
            Abandon();
            throw;
        }
    }

private:
    // A reference or event named in the file, set once everything is read.
    struct TFixup {
        // The object holding the property: the component itself, a sub-object reached through a
        // dotted name, or a collection item.
        TPersistent* Instance;
        // Also the key, together with Path, under which the event's method name is stored on the
        // form root.
        TComponent* Component;  // the component the instance belongs to
        const TPropInfo* Prop;
        QString Path;           // the property as the file names it
        // The component name for a reference, or the method name for an event.
        QString Value;
        int Line;
    };

    struct TLoadedEntry {
        TComponent* Component;
        int Line;
    };

    [[noreturn]] void Error(int Line, const QString& What) const { FReader.Error(Line, What); }

    // Runs a step that calls into a component; its own errors become form
    // errors at Line. A refused parent (the silent abort) is reported too.
    template <class F>
    void Guard(int Line, const QString& Step, F Action)
    {
        // The order of the catch clauses matters. EFormError already has its line and passes
        // through unchanged. EFormPropertyError keeps its own message. EAbort becomes "<step> was
        // refused". Other Exception and std::exception types become "<step> failed: <message>",
        // for example "creating Panel1: TPanel failed: ...". Any other exception propagates as it
        // is.
        try {
            Action();
        } catch (const EFormError&) {
            throw;
        } catch (const EFormPropertyError& e) {
            Error(Line, e.Message());
        } catch (const EAbort&) {
            Error(Line, QStringLiteral("%1 was refused").arg(Step));
        } catch (const Exception& e) {
            Error(Line, QStringLiteral("%1 failed: %2").arg(Step, e.Message()));
        } catch (const std::exception& e) {
            Error(Line, QStringLiteral("%1 failed: %2").arg(Step, QString::fromUtf8(e.what())));
        }
    }

    void ReadRoot(const TFormObject& Top)
    {
        // A TFormRoot accepts any top class and keeps it for saving. Any other root must have the
        // file's class name, compared case-insensitively, so tform1 matches TForm1.
        if (FFormRoot)
            FFormRoot->SetFormClassName(Top.ClassName);
        else if (Top.ClassName.compare(FRoot.ClassName(), Qt::CaseInsensitive) != 0)
            Error(Top.Line, QStringLiteral("expected an object of class %1, found %2").arg(FRoot.ClassName(), Top.ClassName));
        // The root is the first entry in FLoaded, so its Loaded call comes before its children's.
        StartLoading(FRoot, Top.Line);
        // When the top object has no name, Root keeps whatever name it already has.
        if (!Top.Name.isEmpty())
            Guard(Top.Line, QStringLiteral("naming the form %1").arg(Top.Name), [&] { FRoot.SetName(Top.Name); });
        ReadBody(FRoot, Top);
    }

    void StartLoading(TComponent& Component, int Line)
    {
        Component.IncludeState(csLoading);
        Component.IncludeState(csReading);
        FLoaded.push_back({&Component, Line});
    }

    void ReadBody(TComponent& Component, const TFormObject& Object)
    {
        // A component's own properties are set first, then its children are read in file order;
        // csReading is cleared only after the whole subtree is done.
        for (const TFormProperty& property : Object.Properties)
            ReadProperty(Component, Component, property);
        for (const TFormObject& child : Object.Children)
            ReadChild(child, Component);
        Component.ExcludeState(csReading);
    }

    void ReadChild(const TFormObject& Object, TComponent& Parent)
    {
        // An inherited object must already exist under Root and keeps its name. Any other object
        // is created new and named from the file, which may give an empty name.
        TComponent* component = Object.Inherited ? FindInherited(Object) : Create(Object);
        if (!Object.Inherited)
            Guard(Object.Line, QStringLiteral("naming %1").arg(ObjectTitle(Object)),
                  [&] { component->SetName(Object.Name); });
        // Objects directly under the top object get no parent here. Deeper ones whose HasParent is
        // true get the enclosing component: Label1 inside Panel1 is parented to Panel1, while
        // Panel1 itself is not.
        if (&Parent != &FRoot && component->HasParent())
            Guard(Object.Line, QStringLiteral("placing %1 in %2").arg(ObjectTitle(Object), Parent.Name()),
                  [&] { component->SetParentComponent(&Parent); });
        ReadBody(*component, Object);
    }

    TComponent* Create(const TFormObject& Object)
    {
        // The class is looked up in the registry; a registered class without a factory cannot be
        // created from a file.
        const TClassEntry* entry = FindClassEntry(Object.ClassName);
        if (!entry || !entry->Factory)
            Error(Object.Line, QStringLiteral("unknown class %1; expected a registered component class").arg(Object.ClassName));
        TComponent* component = nullptr;
        // Every created component is owned by Root, however deeply it is nested in the file.
        Guard(Object.Line, QStringLiteral("creating %1").arg(ObjectTitle(Object)),
              [&] { component = entry->Factory(&FRoot); });
        // Recorded right after creation, before anything else can fail, so that Abandon frees it.
        // If the factory throws, nothing has been recorded.
        FCreated.push_back(component);
        StartLoading(*component, Object.Line);
        return component;
    }

    TComponent* FindInherited(const TFormObject& Object)
    {
        // Searched among Root's owned components by name; an empty name is shown as "(no name)" in
        // the error.
        TComponent* component = FRoot.FindComponent(Object.Name);
        if (!component)
            Error(Object.Line, QStringLiteral("expected an inherited component named %1 in %2")
                                   .arg(Object.Name.isEmpty() ? QStringLiteral("(no name)") : Object.Name, FRoot.Name()));
        // The existing component must pass InheritsFrom for the class named in the file, or the
        // load fails.
        if (!component->InheritsFrom(Object.ClassName.toLatin1().constData()))
            Error(Object.Line, QStringLiteral("inherited component %1 is a %2, not a %3")
                                   .arg(Object.Name, component->ClassName(), Object.ClassName));
        StartLoading(*component, Object.Line);
        return component;
    }

    // Follows a dotted name through sub-objects to the property it sets.
    void ReadProperty(TComponent& Component, TPersistent& Instance, const TFormProperty& Property)
    {
        // "Font.Name" reads the Font object through its tkClass property, then sets Name on that
        // object. Every part but the last must name a tkClass property that holds an object.
        const QStringList parts = Property.Name.split(QLatin1Char('.'));
        TPersistent* target = &Instance;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const TPropInfo* holder = FindPropInfo(target->ClassInfo(), parts[i]);
            if (!holder)
                Error(Property.Line, QStringLiteral("unknown property %1 of %2").arg(parts[i], target->ClassName()));
            if (holder->Kind != tkClass)
                Error(Property.Line, QStringLiteral("expected %1 to be an object with properties of its own").arg(parts[i]));
            target = holder->GetObject(*target);
            if (!target)
                Error(Property.Line, QStringLiteral("%1 of %2 holds no object to set %3 on")
                                         .arg(parts[i], Component.Name(), Property.Name));
        }
        const QString& name = parts.back();
        const TPropInfo* prop = FindPropInfo(target->ClassInfo(), name);
        // A name that is not published is offered to FReader.ReadDefinedProperty. It is an error
        // only when that call reports the property as not taken.
        if (!prop) {
            bool taken = false;
            Guard(Property.Line, QStringLiteral("reading %1").arg(Property.Name),
                  [&] { taken = FReader.ReadDefinedProperty(*target, name, Property.Value); });
            if (!taken)
                Error(Property.Line, QStringLiteral("unknown property %1 of %2; expected a published or defined property")
                                         .arg(Property.Name, target->ClassName()));
            return;
        }
        Guard(Property.Line, QStringLiteral("setting %1").arg(Property.Name),
              [&] { SetValue(Component, *target, *prop, Property); });
    }

    [[noreturn]] void WrongKind(const TFormProperty& Property, const TFormValue& Value, const QString& Expected) const
    {
        Error(Value.Line, QStringLiteral("expected %1 for %2, found %3").arg(Expected, Property.Name, DescribeValue(Value)));
    }

    void Require(const TFormProperty& Property, const TFormValue& Value, TValueType Type, const QString& Expected) const
    {
        if (Value.Type != Type)
            WrongKind(Property, Value, Expected);
    }

    // The property's kind chooses the case. Each case checks the file value's kind first and
    // raises an error that names the form it expected.
    void SetValue(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop, const TFormProperty& Property)
    {
        const TFormValue& v = Property.Value;
        switch (Prop.Kind) {
        case tkInteger:
            Require(Property, v, vaInteger, QStringLiteral("an integer"));
            // The integer must lie within the property's MinValue..MaxValue before it is stored;
            // with a range of 0..255, the value 256 is refused.
            if (v.Integer < Prop.MinValue || v.Integer > Prop.MaxValue)
                WrongKind(Property, v, QStringLiteral("an integer from %1 to %2").arg(Prop.MinValue).arg(Prop.MaxValue));
            Prop.SetOrdinal(Instance, v.Integer);
            return;
        case tkEnumeration:
            Prop.SetOrdinal(Instance, MemberOrdinal(Prop, Property, v));
            return;
        case tkSet:
            Prop.SetOrdinal(Instance, SetBits(Prop, Property));
            return;
        case tkColor:
            Prop.SetOrdinal(Instance, ColorValue(Prop, Property));
            return;
        case tkFloat:
            // A float property also takes an integer, converted, so "3" sets 3.0.
            if (v.Type != vaFloat && v.Type != vaInteger)
                WrongKind(Property, v, QStringLiteral("a number"));
            Prop.SetFloat(Instance, v.Type == vaFloat ? v.Float : double(v.Integer));
            return;
        case tkString:
            Require(Property, v, vaString, QStringLiteral("a string"));
            Prop.SetString(Instance, v.Text);
            return;
        case tkStrings:
            Prop.SetStrings(Instance, StringList(Property));
            return;
        case tkBinary:
            Require(Property, v, vaBinary, QStringLiteral("binary data in { }"));
            Prop.SetBinary(Instance, v.Bytes);
            return;
        // An object property cannot take a value; the file must set its properties by dotted name.
        // WrongKind never returns, so this case does not fall through into tkComponent.
        case tkClass:
            WrongKind(Property, v, QStringLiteral("the object's own properties (%1.Name = ...), not a value").arg(Property.Name));
        case tkComponent:
            Reference(Component, Instance, Prop, Property);
            return;
        case tkMethod:
            Event(Component, Instance, Prop, Property);
            return;
        case tkItems:
            ReadItems(Component, Instance, Prop, Property);
            return;
        }
    }

    // A value that is not an identifier gets -1, so it fails with the same message, which lists
    // every allowed name.
    int64_t MemberOrdinal(const TPropInfo& Prop, const TFormProperty& Property, const TFormValue& Value) const
    {
        const int ordinal = Value.Type == vaIdent ? Prop.IndexOfName(Value.Text) : -1;
        if (ordinal < 0)
            WrongKind(Property, Value, QStringLiteral("one of %1").arg(Prop.Names.join(QLatin1String(", "))));
        return ordinal;
    }

    // Each member sets the bit at its ordinal, so members with ordinals 0 and 3 give 9. A repeated
    // member sets the same bit again, and "[]" gives 0. Ordinals of 64 and above cannot fit in the
    // 64-bit mask.
    int64_t SetBits(const TPropInfo& Prop, const TFormProperty& Property) const
    {
        Require(Property, Property.Value, vaSet, QStringLiteral("a set [ ... ]"));
        uint64_t bits = 0;
        for (const TFormValue& member : Property.Value.Elements) {
            const int64_t ordinal = MemberOrdinal(Prop, Property, member);
            if (ordinal >= 64)
                WrongKind(Property, member, QStringLiteral("a member with an ordinal below 64"));
            bits |= uint64_t(1) << ordinal;
        }
        return int64_t(bits);
    }

    // A colour is either a name that IdentToColor knows or an integer within the property's range.
    // The integer is narrowed through uint32 to signed, so 4294967295 becomes -1 when the range
    // allows it.
    int64_t ColorValue(const TPropInfo& Prop, const TFormProperty& Property) const
    {
        const TFormValue& v = Property.Value;
        if (v.Type == vaIdent) {
            TColor color = 0;
            if (!IdentToColor(v.Text, color))
                WrongKind(Property, v, QStringLiteral("a colour name or number"));
            return color;
        }
        if (v.Type != vaInteger || v.Integer < Prop.MinValue || v.Integer > Prop.MaxValue)
            WrongKind(Property, v, QStringLiteral("a colour name or a 32-bit number"));
        return int32_t(uint32_t(v.Integer));
    }

    // Every element must be a string; "()" gives an empty list.
    QStringList StringList(const TFormProperty& Property) const
    {
        Require(Property, Property.Value, vaList, QStringLiteral("a list of strings ( ... )"));
        QStringList list;
        for (const TFormValue& element : Property.Value.Elements) {
            if (element.Type != vaString)
                WrongKind(Property, element, QStringLiteral("a string in the list"));
            list.append(element.Text);
        }
        return list;
    }

    void Reference(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop, const TFormProperty& Property)
    {
        const TFormValue& v = Property.Value;
        // nil is set at once because it needs no lookup. A name is deferred, because the component
        // it names may be declared later in the file.
        if (v.Type == vaNil) {
            Prop.SetComponent(Instance, nullptr);
            return;
        }
        Require(Property, v, vaIdent, QStringLiteral("a component name or nil"));
        FReferences.push_back({&Instance, &Component, &Prop, Property.Name, v.Text, v.Line});
    }

    void Event(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop, const TFormProperty& Property)
    {
        const TFormValue& v = Property.Value;
        // FItemDepth is above zero while the properties of a collection item are read, and any
        // event met there is refused.
        if (FItemDepth > 0)
            Error(v.Line, QStringLiteral("expected no event in an item list, found %1").arg(Property.Name));
        // nil clears the handler and removes any method name recorded for this component and path.
        if (v.Type == vaNil) {
            Prop.SetEvent(Instance, std::any());
            if (FFormRoot)
                FFormRoot->SetMethodName(&Component, Property.Name, QString());
            return;
        }
        Require(Property, v, vaIdent, QStringLiteral("a method name or nil"));
        if (v.Text.contains(QLatin1Char('.')))
            WrongKind(Property, v, QStringLiteral("a method name"));
        // Keyed by the owning component and the file's path, such as Button1 with "Font.OnChange",
        // even when the event belongs to a sub-object.
        FEvents.push_back({&Instance, &Component, &Prop, Property.Name, v.Text, v.Line});
    }

    void ReadItems(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop, const TFormProperty& Property)
    {
        Require(Property, Property.Value, vaCollection, QStringLiteral("an item list < ... >"));
        // Existing items are cleared first, so the file's list replaces them rather than adding to
        // them. Item properties are read with the same owning component, so references inside
        // items are deferred like any others.
        Prop.Items.Clear(Instance);
        ++FItemDepth;
        for (const TFormCollectionItem& item : Property.Value.Items) {
            TPersistent* added = Prop.Items.Add(Instance);
            for (const TFormProperty& itemProperty : item.Properties)
                ReadProperty(Component, *added, itemProperty);
        }
        --FItemDepth;
    }

    // A component of the form before the form itself, so that a reference
    // the writer spelt with a component's name comes back to that component.
    TComponent* FindByName(const QString& Name) const
    {
        // Components owned by Root come first. Root itself matches only by its own non-empty name,
        // compared case-insensitively, so an unnamed root cannot be referenced.
        if (TComponent* owned = FRoot.FindComponent(Name))
            return owned;
        if (!FRoot.Name().isEmpty() && Name.compare(FRoot.Name(), Qt::CaseInsensitive) == 0)
            return &FRoot;
        return nullptr;
    }

    void ResolveReferences()
    {
        for (const TFixup& f : FReferences) {
            TComponent* target = FindByName(f.Value);
            if (!target)
                Error(f.Line, QStringLiteral("unresolved reference %1 for %2 of %3; expected the name of a component in the form")
                                  .arg(f.Value, f.Path, f.Component->Name()));
            // SetComponent returns false when the target does not suit the property, and that is
            // reported with the target's name and class.
            bool accepted = false;
            Guard(f.Line, QStringLiteral("setting %1").arg(f.Path), [&] { accepted = f.Prop->SetComponent(*f.Instance, target); });
            if (!accepted)
                Error(f.Line, QStringLiteral("expected a component of another class for %1, found %2 (a %3)")
                                  .arg(f.Path, target->Name(), target->ClassName()));
        }
    }

    void ResolveEvents()
    {
        // The method name is recorded even without a resolver, so a designer can keep it and save
        // it back; without a resolver no handler is bound.
        for (const TFixup& f : FEvents) {
            if (FFormRoot)
                FFormRoot->SetMethodName(f.Component, f.Path, f.Value);
            if (!FResolver)
                continue;
            // An empty std::any means the application has no method of that name.
            const std::any handler = FResolver(f.Value);
            if (!handler.has_value())
                Error(f.Line, QStringLiteral("unresolved event handler %1 for %2 of %3; expected a method the application provides")
                                  .arg(f.Value, f.Path, f.Component->Name()));
            bool bound = false;
            // A false result means the handler is not of the event's exact std::function type.
            Guard(f.Line, QStringLiteral("binding %1").arg(f.Path), [&] { bound = f.Prop->SetEvent(*f.Instance, handler); });
            if (!bound)
                Error(f.Line, QStringLiteral("expected a handler of the type of %1, found method %2 of another type")
                                  .arg(f.Path, f.Value));
        }
    }

    void CallLoaded()
    {
        // Loaded runs in FLoaded order: the root, then each created or inherited component in the
        // order the file reads them, a parent before its children. csReading is cleared for all of
        // them only after every Loaded call has returned.
        for (const TLoadedEntry& entry : FLoaded)
            Guard(entry.Line, QStringLiteral("finishing %1").arg(entry.Component->Name()), [&] { entry.Component->Loaded(); });
        for (const TLoadedEntry& entry : FLoaded)
            entry.Component->ExcludeState(csReading);
    }

    // Only pointers are compared, so a component that has already been freed is found absent
    // without being touched.
    bool OwnedByRoot(const TComponent* Component) const
    {
        for (int i = 0; i < FRoot.ComponentCount(); ++i)
            if (FRoot.Components(i) == Component)
                return true;
        return false;
    }

    // Frees what this read created, newest first (children before their
    // parents), skipping any that another component already freed; leaves
    // the root and inherited components out of the loading state.
    void Abandon()
    {
        for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
            if (OwnedByRoot(*it))
                (*it)->Free();
        // Method names already recorded on the form root are cleared for the root and for
        // components that still exist.
        for (const TFixup& f : FEvents)
            if (FFormRoot && (f.Component == &FRoot || OwnedByRoot(f.Component)))
                FFormRoot->SetMethodName(f.Component, f.Path, QString());
        // The root and any surviving inherited components leave both states, so they can be used
        // after the failed load.
        for (const TLoadedEntry& entry : FLoaded)
            if (entry.Component == &FRoot || OwnedByRoot(entry.Component)) {
                entry.Component->ExcludeState(csLoading);
                entry.Component->ExcludeState(csReading);
            }
    }

    // Handles defined properties and raises the loader's errors under the source name.
    TReader FReader;
    TComponent& FRoot;
    TFormRoot* FFormRoot;
    const TEventResolver& FResolver;
    // Only the components this read made; FLoaded also holds the root and inherited components.
    std::vector<TComponent*> FCreated;
    std::vector<TLoadedEntry> FLoaded;
    std::vector<TFixup> FReferences;
    std::vector<TFixup> FEvents;
    int FItemDepth = 0;
};

}  // namespace

// Parsing is complete before any component is touched, so a syntax error leaves Root as it was.
void ReadForm(const QByteArray& Text, const QString& SourceName, TComponent& Root, const TEventResolver& Resolver)
{
    const TFormObject top = ParseFormText(Text, SourceName);
    TFormLoader(SourceName, Root, Resolver).Load(top);
}

TFormRootPtr LoadForm(const QString& FileName, const TEventResolver& Resolver)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open form file %1: %2").arg(FileName, file.errorString()));
    const QByteArray text = file.readAll();
    // From here the root is owned by TFormRootPtr, so it is freed if ReadForm throws; by then the
    // loader has already freed the children it created.
    TFormRootPtr root(new TFormRoot(nullptr));
    ReadForm(text, FileName, *root, Resolver);
    return root;
}

}  // namespace ivo
