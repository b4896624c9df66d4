/*
 * Resolves method names case-insensitively and keeps, per component and lowercased property path,
 * the name of the method bound to it. Resolver's callback captures this table, so the table must
 * outlive the callback. TFormRoot drops a component's bindings when it is removed.
 */
#include "host/formfile.h"

#include "host/typinfo.h"

namespace ivo {

std::any TMethodTable::Find(const QString& MethodName) const
{
    // Only lowercase keys in FMethods can match; an unknown name yields an empty std::any.
    const auto it = FMethods.find(MethodName.toLower());
    return it == FMethods.end() ? std::any() : it->second;
}

TEventResolver TMethodTable::Resolver() const
{
    return [this](const QString& MethodName) { return Find(MethodName); };
}

QString TFormRoot::FormClassName() const
{
    // An empty form class name falls back to the class name.
    return FFormClassName.isEmpty() ? ClassName() : FFormClassName;
}

QString TFormRoot::MethodName(const TComponent* Instance, const QString& Path) const
{
    const auto it = FMethodNames.find({Instance, Path.toLower()});
    return it == FMethodNames.end() ? QString() : it->second;
}

void TFormRoot::SetMethodName(const TComponent* Instance, const QString& Path, const QString& MethodName)
{
    // An empty name unbinds instead of storing an empty entry.
    if (MethodName.isEmpty())
        FMethodNames.erase({Instance, Path.toLower()});
    else
        FMethodNames[{Instance, Path.toLower()}] = MethodName;
}

void TFormRoot::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // A component that leaves takes its bindings along, so a later component
    // at the same address does not inherit them.
    for (auto it = FMethodNames.begin(); it != FMethodNames.end();)
        it = it->first.first == AComponent ? FMethodNames.erase(it) : std::next(it);
}

IVO_REGISTER_CLASSES(FormRoot)
{
    RegisterClass<TFormRoot>();
}

}  // namespace ivo
