#include "host/classes.h"

#include "host/sysutils.h"

#include <algorithm>
#include <cstring>

namespace ivo {

bool TClassInfo::InheritsFrom(const char* ClassName) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (std::strcmp(c->Name, ClassName) == 0)
            return true;
    return false;
}

// --- TPersistent ---

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info{"TPersistent", nullptr};
    return info;
}

void TPersistent::Assign(const TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError(QStringLiteral("Cannot assign nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), Dest->ClassName()));
}

// --- TComponent ---

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    if (!FDestructionPrepared) {
        Destroying();
        NotifyAndLeave();
    }
}

void TComponent::Free()
{
    ValidateFree();
    Destroying();
    BeforeDestruction();
    delete this;
}

void TComponent::BeforeDestruction()
{
    NotifyAndLeave();
}

void TComponent::NotifyAndLeave()
{
    FDestructionPrepared = true;
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto& back = other->FFreeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    // Everything owned goes down with the owner: no sibling is told, since
    // all of them are going too.
    while (!FComponents.empty()) {
        TComponent* instance = FComponents.back();
        Remove(instance);
        instance->Free();
    }
}

void TComponent::Destroying()
{
    if (FComponentState.Contains(csDestroying))
        return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::SetName(const QString& NewName)
{
    if (FName == NewName)
        return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("\"%1\" is not a valid component name").arg(NewName));
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    if (FOwner)
        FOwner->Unindex(this);
    FName = NewName;
    if (FOwner)
        FOwner->Index(this);
}

QString TComponent::NameKey(const QString& Name)
{
    // Names compare without regard to case, as QString's case-insensitive
    // comparison folds them.
    return Name.toCaseFolded();
}

void TComponent::Index(TComponent* AComponent)
{
    if (!AComponent->FName.isEmpty())
        FNames.insert(NameKey(AComponent->FName), AComponent);
}

void TComponent::Unindex(TComponent* AComponent)
{
    if (AComponent->FName.isEmpty())
        return;
    const auto found = FNames.find(NameKey(AComponent->FName));
    if (found != FNames.end() && found.value() == AComponent)
        FNames.erase(found);
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& CurName, const QString& NewName) const
{
    if (!AComponent || NewName.isEmpty() || CurName.compare(NewName, Qt::CaseInsensitive) == 0)
        return;
    if (TComponent* other = FindComponent(NewName); other && other != AComponent)
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    const auto& list = FOwner->FComponents;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(const QString& AName) const
{
    if (AName.isEmpty())
        return nullptr;
    return FNames.value(NameKey(AName), nullptr);
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (AComponent->FOwner == this)
        return;
    ValidateRename(AComponent, QString(), AComponent->FName);
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    // What an owner on the design surface holds is designed too.
    if (Designing())
        AComponent->SetDesigning(true);
    // While a form file is read into this owner nobody is told of each new
    // component: references are resolved once everything is read, and
    // telling every component of a form of thousands about every other one
    // made reading grow with the square of its size.
    if (!FComponentState.Contains(csReading))
        Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (AComponent->FOwner != this)
        return;
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent)
{
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Index(AComponent);
}

void TComponent::Remove(TComponent* AComponent)
{
    // An owner that frees what it owns leaves from the end of its list.
    if (!FComponents.empty() && FComponents.back() == AComponent)
        FComponents.pop_back();
    else
        FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
    Unindex(AComponent);
    AComponent->FOwner = nullptr;
    ++FRemovals;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    if (FComponents.empty())
        return;
    // Copy: a handler may free components while being told. Only once one
    // has left this owner must each be looked for before it is told; an
    // owner of thousands told of each new one would otherwise search its
    // list once per component, for every component it gains.
    const std::vector<TComponent*> owned = FComponents;
    const uint64_t removals = FRemovals;
    for (TComponent* c : owned)
        if (FRemovals == removals || std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
            c->Notification(AComponent, Operation);
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    auto& back = AComponent->FFreeNotifies;
    if (std::find(back.begin(), back.end(), this) == back.end())
        back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
    auto& back = AComponent->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    if (Value)
        FComponentState.Include(csDesigning);
    else
        FComponentState.Exclude(csDesigning);
    if (SetChildren)
        for (TComponent* c : FComponents)
            c->SetDesigning(Value, true);
}

void TComponent::SetAncestor(bool Value)
{
    if (Value)
        FComponentState.Include(csAncestor);
    else
        FComponentState.Exclude(csAncestor);
    for (TComponent* c : FComponents)
        c->SetAncestor(Value);
}

void TComponent::Loaded()
{
    FComponentState.Exclude(csLoading);
}

}  // namespace ivo
