#pragma once

#include "host/classes.h"
#include "host/sysutils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// What a published property holds, which decides how a form file spells it.
enum TTypeKind : uint8_t {
    tkInteger,      // 123, -4, $FF
    tkFloat,        // 1.5, 2e-3
    tkString,       // 'text' with #nnn codes and + continuation
    tkEnumeration,  // a member name (Booleans are False/True)
    tkSet,          // [member, member]
    tkColor,        // a colour name (clWhite) or a number (TColor, 32 bits)
    tkClass,        // a persistent sub-object, stored as dotted sub-properties
    tkStrings,      // a string list: ( 'a' 'b' )
    tkComponent,    // a reference to another component by name, resolved after reading
    tkMethod,       // an event, stored as the name of the method bound to it
    tkBinary,       // { hex bytes }
    tkItems,        // a list of persistent items: < item ... end >
};

class EClassNotFound : public EReadError { using EReadError::EReadError; };

// Access to a property that holds a list of persistent items.
struct TItemListAccess {
    std::function<int(TPersistent&)> Count;
    std::function<TPersistent*(TPersistent&, int Index)> Item;
    std::function<TPersistent*(TPersistent&)> Add;
    std::function<void(TPersistent&)> Clear;
};

// One published property: its kind, its accessors (only those of its kind
// are set) and the default that keeps it out of a form file.
struct TPropInfo {
    QString Name;
    TTypeKind Kind = tkInteger;
    // Member names of an enumeration or of a set's element type, by ordinal.
    QStringList Names;
    // The class a reference (tkComponent) or a sub-object (tkClass) holds,
    // so that the designer can choose an editor by the property's type.
    const TClassInfo* PropertyClass = nullptr;
    // Range of an integer property's type; reading refuses anything outside.
    int64_t MinValue = std::numeric_limits<int64_t>::min();
    int64_t MaxValue = std::numeric_limits<int64_t>::max();

    // Integer, enumeration, set (its bit mask) and colour values.
    std::function<int64_t(TPersistent&)> GetOrdinal;
    std::function<void(TPersistent&, int64_t)> SetOrdinal;
    std::function<double(TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<QString(TPersistent&)> GetString;
    std::function<void(TPersistent&, const QString&)> SetString;
    std::function<QStringList(TPersistent&)> GetStrings;
    std::function<void(TPersistent&, const QStringList&)> SetStrings;
    std::function<QByteArray(TPersistent&)> GetBinary;
    std::function<void(TPersistent&, const QByteArray&)> SetBinary;
    // The sub-object; it belongs to the instance.
    std::function<TPersistent*(TPersistent&)> GetObject;
    std::function<TComponent*(TPersistent&)> GetComponent;
    // False when the component is not of the class the property accepts.
    std::function<bool(TPersistent&, TComponent*)> SetComponent;
    std::function<bool(TPersistent&)> EventAssigned;
    // Binds a handler (an empty value clears the event); false when the
    // handler is not of the event's type.
    std::function<bool(TPersistent&, const std::any& Handler)> SetEvent;
    TItemListAccess Items;

    // Stored defaults: a property equal to its default is not written; a
    // property without one is always written (unless its stored rule says no).
    std::optional<int64_t> OrdinalDefault;
    std::optional<double> FloatDefault;
    std::optional<QString> StringDefault;
    std::function<bool(TPersistent&)> StoredRule;

    bool IsOrdinal() const { return Kind == tkInteger || Kind == tkEnumeration || Kind == tkSet || Kind == tkColor; }
    // The stored rule allows writing it (sub-objects, references and events
    // have their own emptiness test in IsDefault).
    bool IsStored(TPersistent& Instance) const { return !StoredRule || StoredRule(Instance); }
    // True when the value equals the stored default, or is empty for the
    // kinds that have no default (nil reference, unbound event, empty list).
    bool IsDefault(TPersistent& Instance) const;
    // Index of a member name compared without regard to case, or -1.
    int IndexOfName(const QString& Member) const;
};

using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;

// A registered class: its identity, how to create it (component classes
// only) and the properties it adds to its parent's.
struct TClassEntry {
    const TClassInfo* Info = nullptr;
    TComponentFactory Factory;
    std::vector<TPropInfo> Properties;
};

// The registered class of that name (compared without regard to case), or nullptr.
const TClassEntry* FindClassEntry(const QString& ClassName);
const TClassEntry* FindClassEntry(const TClassInfo& Info);
// Creates a registered component class by name; raises EClassNotFound
// naming the class when it is unknown or cannot be created.
TComponent* CreateComponent(const QString& ClassName, TComponent* AOwner);

// Every published property of the class: ancestors' first, in registration
// order; a property a descendant registers again replaces the ancestor's in place.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& Info);
// The property of that name (without regard to case), most derived first; nullptr when absent.
const TPropInfo* FindPropInfo(const TClassInfo& Info, const QString& Name);

namespace detail {
TClassEntry& RegisterClassEntry(const TClassInfo& Info);

// Reads a property through a member function, a data member or a callable.
// Getters are called on a non-const object so that a plain `TFont* Font()`
// accessor can serve as the sub-object getter.
template <class T, class G>
decltype(auto) InvokeGet(const G& Get, TPersistent& Instance)
{
    return std::invoke(Get, static_cast<T&>(Instance));
}

template <class T, class S, class V>
void InvokeSet(const S& Set, TPersistent& Instance, V&& Value)
{
    if constexpr (std::is_member_object_pointer_v<S>)
        std::invoke(Set, static_cast<T&>(Instance)) = std::forward<V>(Value);
    else
        std::invoke(Set, static_cast<T&>(Instance), std::forward<V>(Value));
}

template <class T, class G>
using GetResult = std::decay_t<decltype(std::invoke(std::declval<const G&>(), std::declval<T&>()))>;

template <class S>
struct TSetElement;
template <class E>
struct TSetElement<TSet<E>> { using Type = E; };
}  // namespace detail

// Registers T (declared with IVO_CLASS) and builds its property table with
// one call per property. Accessors may be member functions, data members
// or callables taking T&. Modifiers (Default, Stored) apply to the property
// added last:
//
//   RegisterClass<TKelBand>()
//       .Boolean("Stretch", &TKelBand::Stretch, &TKelBand::SetStretch).Default(false)
//       .Enumeration("BorderType", {"btNone", "btSingle"}, &TKelBand::BorderType, &TKelBand::SetBorderType)
//       .Object("Font", &TKelBand::Font)
//       .Event("OnBeforePrint", &TKelBand::FOnBeforePrint);
//
// Registering a class again replaces its table. A component class that can
// be constructed from an owner gets a factory, so forms can create it by name.
template <class T>
class TClassRegistration {
public:
    TClassRegistration() : FEntry(detail::RegisterClassEntry(T::StaticClassInfo()))
    {
        FEntry.Properties.clear();
        if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                      std::is_constructible_v<T, TComponent*>)
            FEntry.Factory = [](TComponent* AOwner) -> TComponent* { return new T(AOwner); };
    }

    template <class G, class S>
    TClassRegistration& Integer(const char* Name, G Get, S Set)
    {
        using V = detail::GetResult<T, G>;
        static_assert(std::is_integral_v<V>, "Integer needs an integral getter");
        TPropInfo& p = Add(Name, tkInteger);
        p.MinValue = int64_t(std::numeric_limits<V>::min());
        if constexpr (std::is_unsigned_v<V> && sizeof(V) >= sizeof(int64_t))
            p.MaxValue = std::numeric_limits<int64_t>::max();
        else
            p.MaxValue = int64_t(std::numeric_limits<V>::max());
        p.GetOrdinal = [Get](TPersistent& o) { return int64_t(detail::InvokeGet<T>(Get, o)); };
        p.SetOrdinal = [Set](TPersistent& o, int64_t v) { detail::InvokeSet<T>(Set, o, V(v)); };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& Float(const char* Name, G Get, S Set)
    {
        using V = detail::GetResult<T, G>;
        TPropInfo& p = Add(Name, tkFloat);
        p.GetFloat = [Get](TPersistent& o) { return double(detail::InvokeGet<T>(Get, o)); };
        p.SetFloat = [Set](TPersistent& o, double v) { detail::InvokeSet<T>(Set, o, V(v)); };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& String(const char* Name, G Get, S Set)
    {
        TPropInfo& p = Add(Name, tkString);
        p.GetString = [Get](TPersistent& o) { return QString(detail::InvokeGet<T>(Get, o)); };
        p.SetString = [Set](TPersistent& o, const QString& v) { detail::InvokeSet<T>(Set, o, v); };
        return *this;
    }

    // Names are the members in ordinal order.
    template <class G, class S>
    TClassRegistration& Enumeration(const char* Name, const QStringList& Names, G Get, S Set)
    {
        using V = detail::GetResult<T, G>;
        TPropInfo& p = Add(Name, tkEnumeration);
        p.Names = Names;
        p.GetOrdinal = [Get](TPersistent& o) { return int64_t(detail::InvokeGet<T>(Get, o)); };
        p.SetOrdinal = [Set](TPersistent& o, int64_t v) { detail::InvokeSet<T>(Set, o, static_cast<V>(v)); };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& Boolean(const char* Name, G Get, S Set)
    {
        return Enumeration(Name, {QStringLiteral("False"), QStringLiteral("True")}, Get, Set);
    }

    // A TSet<E>; Names are E's members in ordinal order.
    template <class G, class S>
    TClassRegistration& Set(const char* Name, const QStringList& Names, G Get, S Set)
    {
        using V = detail::GetResult<T, G>;
        TPropInfo& p = Add(Name, tkSet);
        p.Names = Names;
        p.GetOrdinal = [Get](TPersistent& o) { return int64_t(detail::InvokeGet<T>(Get, o).Bits()); };
        p.SetOrdinal = [Set](TPersistent& o, int64_t v) { detail::InvokeSet<T>(Set, o, V::FromBits(uint64_t(v))); };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& Color(const char* Name, G Get, S Set)
    {
        using V = detail::GetResult<T, G>;
        TPropInfo& p = Add(Name, tkColor);
        p.MinValue = std::numeric_limits<int32_t>::min();
        p.MaxValue = std::numeric_limits<uint32_t>::max();
        // Colours are 32 bits; the ordinal is their signed value, so system
        // colours (top bit set) compare equal to their constants.
        p.GetOrdinal = [Get](TPersistent& o) { return int64_t(int32_t(detail::InvokeGet<T>(Get, o))); };
        p.SetOrdinal = [Set](TPersistent& o, int64_t v) { detail::InvokeSet<T>(Set, o, V(int32_t(uint32_t(v)))); };
        return *this;
    }

    // A sub-object owned by the instance (a font, a page setup), stored as
    // its own properties under dotted names.
    template <class G>
    TClassRegistration& Object(const char* Name, G Get)
    {
        TPropInfo& p = Add(Name, tkClass);
        using P = std::remove_pointer_t<detail::GetResult<T, G>>;
        if constexpr (requires { P::StaticClassInfo(); })
            p.PropertyClass = &P::StaticClassInfo();
        p.GetObject = [Get](TPersistent& o) -> TPersistent* { return detail::InvokeGet<T>(Get, o); };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& Strings(const char* Name, G Get, S Set)
    {
        TPropInfo& p = Add(Name, tkStrings);
        p.GetStrings = [Get](TPersistent& o) { return QStringList(detail::InvokeGet<T>(Get, o)); };
        p.SetStrings = [Set](TPersistent& o, const QStringList& v) { detail::InvokeSet<T>(Set, o, v); };
        return *this;
    }

    // A reference to a component of the getter's pointer type (or a descendant).
    template <class G, class S>
    TClassRegistration& Component(const char* Name, G Get, S Set)
    {
        using P = std::remove_pointer_t<detail::GetResult<T, G>>;
        static_assert(std::is_base_of_v<TComponent, P>, "Component needs a getter returning a component pointer");
        TPropInfo& p = Add(Name, tkComponent);
        p.PropertyClass = &P::StaticClassInfo();
        p.GetComponent = [Get](TPersistent& o) -> TComponent* { return detail::InvokeGet<T>(Get, o); };
        p.SetComponent = [Set](TPersistent& o, TComponent* c) {
            P* typed = dynamic_cast<P*>(c);
            if (c && !typed)
                return false;
            detail::InvokeSet<T>(Set, o, typed);
            return true;
        };
        return *this;
    }

    // An event: a std::function member, or a getter and setter of one.
    template <class G>
    TClassRegistration& Event(const char* Name, G Field)
    {
        return Event(Name, Field, Field);
    }

    template <class G, class S>
    TClassRegistration& Event(const char* Name, G Get, S Set)
    {
        using F = detail::GetResult<T, G>;
        TPropInfo& p = Add(Name, tkMethod);
        p.EventAssigned = [Get](TPersistent& o) { return bool(detail::InvokeGet<T>(Get, o)); };
        p.SetEvent = [Set](TPersistent& o, const std::any& handler) {
            if (!handler.has_value()) {
                detail::InvokeSet<T>(Set, o, F());
                return true;
            }
            const F* typed = std::any_cast<F>(&handler);
            if (!typed)
                return false;
            detail::InvokeSet<T>(Set, o, *typed);
            return true;
        };
        return *this;
    }

    template <class G, class S>
    TClassRegistration& Binary(const char* Name, G Get, S Set)
    {
        TPropInfo& p = Add(Name, tkBinary);
        p.GetBinary = [Get](TPersistent& o) { return QByteArray(detail::InvokeGet<T>(Get, o)); };
        p.SetBinary = [Set](TPersistent& o, const QByteArray& v) { detail::InvokeSet<T>(Set, o, v); };
        return *this;
    }

    // A list of persistent items (each item's class registered with its own
    // table): Count(T&), Item(T&, int), Add(T&) returning the new item, Clear(T&).
    template <class C, class I, class A, class X>
    TClassRegistration& Items(const char* Name, C Count, I Item, A AddItem, X Clear)
    {
        TPropInfo& p = Add(Name, tkItems);
        p.Items.Count = [Count](TPersistent& o) { return int(std::invoke(Count, static_cast<T&>(o))); };
        p.Items.Item = [Item](TPersistent& o, int i) -> TPersistent* { return std::invoke(Item, static_cast<T&>(o), i); };
        p.Items.Add = [AddItem](TPersistent& o) -> TPersistent* { return std::invoke(AddItem, static_cast<T&>(o)); };
        p.Items.Clear = [Clear](TPersistent& o) { std::invoke(Clear, static_cast<T&>(o)); };
        return *this;
    }

    // The stored default of the property added last.
    template <class V>
    TClassRegistration& Default(V Value)
    {
        TPropInfo& p = Last();
        if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
            if (p.Kind == tkFloat)
                p.FloatDefault = double(Value);
            else
                p.OrdinalDefault = int64_t(Value);
        } else if constexpr (std::is_floating_point_v<V>) {
            p.FloatDefault = double(Value);
        } else if constexpr (std::is_convertible_v<V, QString>) {
            p.StringDefault = QString(Value);
        } else {
            p.OrdinalDefault = int64_t(Value.Bits());
        }
        return *this;
    }

    // When the property is written at all: a predicate on T, a member
    // function returning bool, or a constant.
    template <class P>
    TClassRegistration& Stored(P Predicate)
    {
        if constexpr (std::is_same_v<P, bool>)
            Last().StoredRule = [Predicate](TPersistent&) { return Predicate; };
        else
            Last().StoredRule = [Predicate](TPersistent& o) { return bool(std::invoke(Predicate, static_cast<T&>(o))); };
        return *this;
    }

private:
    TPropInfo& Add(const char* Name, TTypeKind Kind)
    {
        TPropInfo& p = FEntry.Properties.emplace_back();
        p.Name = QString::fromLatin1(Name);
        p.Kind = Kind;
        return p;
    }
    TPropInfo& Last()
    {
        if (FEntry.Properties.empty())
            throw EInvalidOperation(QStringLiteral("A property modifier needs a property before it"));
        return FEntry.Properties.back();
    }

    TClassEntry& FEntry;
};

template <class T>
TClassRegistration<T> RegisterClass()
{
    return TClassRegistration<T>();
}

// Runs the block once when the library is loaded, so a module registers its
// classes where they are defined:
//   IVO_REGISTER_CLASSES(Kelrep) { RegisterClass<TKelBand>()...; }
#define IVO_REGISTER_CLASSES(Tag)                                                      \
    static void IvoRegisterClasses_##Tag();                                            \
    [[maybe_unused]] static const bool IvoClassesRegistered_##Tag =                    \
        (IvoRegisterClasses_##Tag(), true);                                            \
    static void IvoRegisterClasses_##Tag()

}  // namespace ivo
#pragma GCC visibility pop
