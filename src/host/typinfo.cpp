/*
 * Keeps a process-wide table of registered classes keyed by their class-info object and answers
 * lookups over it: by class-info pointer, by name without regard to case, and along the Parent
 * chain for properties. A registration fills an entry through RegisterClassEntry. CreateComponent
 * uses an entry's factory, while GetPropList and FindPropInfo merge or search the entries of a
 * class and its ancestors. IsDefault decides, per property kind, whether a value is the one that
 * keeps it out of a form file. TComponent's Tag is registered here as well.
 */
#include "host/typinfo.h"

#include <algorithm>
#include <map>
#include <memory>

namespace ivo {

namespace {

// Entries are kept behind pointers so that a registration in progress keeps
// a stable reference while other classes register.
std::map<const TClassInfo*, std::unique_ptr<TClassEntry>>& Registry()
{
    // Built on first call, so registration blocks that run at load time in any translation unit
    // find the map ready.
    static std::map<const TClassInfo*, std::unique_ptr<TClassEntry>> registry;
    return registry;
}

const TPropInfo* FindOwnProp(const TClassEntry& Entry, const QString& Name)
{
    for (const TPropInfo& p : Entry.Properties)
        if (p.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

}  // namespace

bool TPropInfo::IsDefault(TPersistent& Instance) const
{
    switch (Kind) {
    case tkInteger:
    case tkEnumeration:
    case tkSet:
    case tkColor:
        // Ordinal kinds compare against the stored default only when one was given; without a
        // default the property never counts as default and is always written.
        return OrdinalDefault && GetOrdinal(Instance) == *OrdinalDefault;
    case tkFloat:
        return FloatDefault && GetFloat(Instance) == *FloatDefault;
    case tkString:
        return StringDefault && GetString(Instance) == *StringDefault;
    case tkClass:
        return GetObject(Instance) == nullptr;
    case tkStrings:
        return GetStrings(Instance).isEmpty();
    case tkComponent:
        return GetComponent(Instance) == nullptr;
    case tkMethod:
        return !EventAssigned(Instance);
    case tkBinary:
        return GetBinary(Instance).isEmpty();
    case tkItems:
        return Items.Count(Instance) == 0;
    }
    return false;
}

int TPropInfo::IndexOfName(const QString& Member) const
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(Member, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace detail {

TClassEntry& RegisterClassEntry(const TClassInfo& Info)
{
    // operator[] inserts an empty slot the first time this class info is seen; registering the
    // same class again reuses the existing entry, whose Properties the registration then clears.
    std::unique_ptr<TClassEntry>& slot = Registry()[&Info];
    if (!slot) {
        slot = std::make_unique<TClassEntry>();
        slot->Info = &Info;
    }
    return *slot;
}

}  // namespace detail

const TClassEntry* FindClassEntry(const QString& ClassName)
{
    // A linear scan over every registered class, since the map is keyed by pointer rather than by
    // name.
    for (const auto& [info, entry] : Registry())
        if (ClassName.compare(QLatin1String(info->Name), Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

const TClassEntry* FindClassEntry(const TClassInfo& Info)
{
    const auto it = Registry().find(&Info);
    return it == Registry().end() ? nullptr : it->second.get();
}

TComponent* CreateComponent(const QString& ClassName, TComponent* AOwner)
{
    const TClassEntry* entry = FindClassEntry(ClassName);
    if (!entry)
        throw EClassNotFound(QStringLiteral("Class %1 is not registered").arg(ClassName));
    if (!entry->Factory)
        throw EClassNotFound(QStringLiteral("Class %1 is not a component class that can be created").arg(ClassName));
    return entry->Factory(AOwner);
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& Info)
{
    std::vector<const TClassInfo*> chain;
    // Collects the class and its ancestors, most derived first; the loop below walks the chain
    // backwards so ancestors' properties come first.
    for (const TClassInfo* c = &Info; c; c = c->Parent)
        chain.push_back(c);

    std::vector<const TPropInfo*> list;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TClassEntry* entry = FindClassEntry(**it);
        // Classes in the chain that never registered contribute nothing.
        if (!entry)
            continue;
        for (const TPropInfo& p : entry->Properties) {
            auto same = std::find_if(list.begin(), list.end(), [&](const TPropInfo* q) {
                return q->Name.compare(p.Name, Qt::CaseInsensitive) == 0;
            });
            // A property registered again keeps the ancestor's slot: TScrollBox's Color takes the
            // position of TControl's Color instead of being appended.
            if (same != list.end())
                *same = &p;
            else
                list.push_back(&p);
        }
    }
    return list;
}

const TPropInfo* FindPropInfo(const TClassInfo& Info, const QString& Name)
{
    // Searches the most derived class first, so a property registered again in a descendant
    // shadows the ancestor's.
    for (const TClassInfo* c = &Info; c; c = c->Parent)
        if (const TClassEntry* entry = FindClassEntry(*c))
            if (const TPropInfo* p = FindOwnProp(*entry, Name))
                return p;
    return nullptr;
}

IVO_REGISTER_CLASSES(Classes)
{
    // Tag defaults to 0, so a component whose Tag is 0 leaves it out of a form file.
    RegisterClass<TComponent>().Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

}  // namespace ivo
