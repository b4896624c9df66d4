#pragma once

#include "host/sets.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TComponent;
class TFiler;
class TPersistent;

// The plain event: who sent it.
using TNotifyEvent = std::function<void(TPersistent* Sender)>;

// Run-time class identity: a name and the parent class, so that code can test
// a class by name ("is this a TQuery?") the way stored forms and the engine do.
struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;
    bool InheritsFrom(const char* ClassName) const;
};

// Declares the class identity of a TPersistent descendant. Put it first in the
// class body: IVO_CLASS(TKelBand, TCustomPanel)
#define IVO_CLASS(Class, ParentClass)                                                  \
public:                                                                                \
    static const ::ivo::TClassInfo& StaticClassInfo()                                  \
    {                                                                                  \
        static const ::ivo::TClassInfo info{#Class, &ParentClass::StaticClassInfo()};  \
        return info;                                                                   \
    }                                                                                  \
    const ::ivo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); } \
                                                                                       \
private:

class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent() = default;

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    QString ClassName() const { return QString::fromLatin1(ClassInfo().Name); }
    bool InheritsFrom(const char* ClassName) const { return ClassInfo().InheritsFrom(ClassName); }

    // Copies Source into this object. The base asks Source to AssignTo this
    // object and raises EConvertError naming both classes when neither can.
    virtual void Assign(const TPersistent* Source);

    // Extra stream properties that the published property table does not
    // describe: an override calls Filer.DefineProperty for each of them.
    virtual void DefineProperties(TFiler& Filer) {}

protected:
    virtual void AssignTo(TPersistent* Dest) const;
};

enum TComponentStateFlag : uint8_t {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csInline,
};
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation : uint8_t { opInsert, opRemove };

// A component: named, owned by another component that frees it, and told
// about every component of the same owner that is inserted or removed.
//
// Destroy components with Free() (owners do so for what they own): it tells
// the others while the object is still whole, so a Notification handler can
// still ask what kind of component is leaving. A plain delete also notifies,
// but by then only the TComponent part of the object is left.
class TComponent : public TPersistent {
    IVO_CLASS(TComponent, TPersistent)

public:
    // Joins AOwner's components when AOwner is given; does not take ownership
    // of anything else.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    void Free();

    const QString& Name() const { return FName; }
    // Raises EComponentError naming the value when it is not an identifier or
    // when another component of the same owner has it.
    virtual void SetName(const QString& NewName);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(size_t(Index)); }
    int ComponentIndex() const;
    TComponent* FindComponent(const QString& AName) const;

    // Moves AComponent from its current owner to this one.
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponentState ComponentState() const { return FComponentState; }
    void IncludeState(TComponentStateFlag Flag) { FComponentState.Include(Flag); }
    void ExcludeState(TComponentStateFlag Flag) { FComponentState.Exclude(Flag); }
    bool Designing() const { return FComponentState.Contains(csDesigning); }
    // Sets or clears csDesigning on this component and everything it owns.
    void SetDesigning(bool Value, bool SetChildren = true);
    // Marks this component and everything it owns as coming from an ancestor.
    void SetAncestor(bool Value);

    // Asks for a removal notification when AComponent, of another owner, is
    // destroyed. Both sides are told, so the link is dropped from either end.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Sets csDestroying here and on everything owned.
    void Destroying();

    // Called once the whole form has been read; clears csLoading.
    virtual void Loaded();

    int32_t Tag() const { return FTag; }
    void SetTag(int32_t Value) { FTag = Value; }

    // The component a streamed child is nested in (its parent control, or
    // its owner); and whether it has one.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    virtual void SetParentComponent(TComponent* Value) {}

    // Called for each component of the same owner (and for the owner) when a
    // component is inserted or removed; forwards to everything this owns.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

protected:
    // Runs first in Free, before anything is torn down: a component that
    // refuses to be deleted raises here and stays whole.
    virtual void ValidateFree() {}
    // Runs while the object is still whole, before the destructors: the
    // place to leave parents and lists. Overrides call the base last.
    virtual void BeforeDestruction();

    virtual void ValidateRename(TComponent* AComponent, const QString& CurName, const QString& NewName) const;

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    // The owned components by name, so that a form of thousands finds one
    // without a search.
    static QString NameKey(const QString& Name);
    void Index(TComponent* AComponent);
    void Unindex(TComponent* AComponent);
    void DestroyComponents();
    void NotifyAndLeave();

    TComponent* FOwner = nullptr;
    QString FName;
    std::vector<TComponent*> FComponents;
    QHash<QString, TComponent*> FNames;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
    int32_t FTag = 0;
    bool FDestructionPrepared = false;
    // Counts the components that left; a notification in progress tells by
    // it whether the list it copied may hold departed ones.
    uint64_t FRemovals = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
