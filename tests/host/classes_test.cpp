/*
 * Tests the component model. It covers owners freeing what they own and telling siblings of
 * insertions and removals, FreeNotification across owners, identifier names unique within an owner
 * with case-blind lookup, state flags reaching owned components, Assign errors, class ancestry,
 * and a free vetoed by ValidateFree. Watcher logs each notice and drops its Peer when that
 * component leaves, so tests check a cleared reference. Special flags its own destruction. Refuser
 * vetoes a free, and Freer frees a sibling from inside a notice.
 */
#include "host/classes.h"
#include "host/sysutils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ivo;

namespace {

// Remembers what it was told, and drops its reference to a removed peer as
// report components do.
class Watcher : public TComponent {
    IVO_CLASS(Watcher, TComponent)

public:
    using TComponent::TComponent;
    TComponent* Peer = nullptr;
    std::vector<std::pair<TComponent*, TOperation>> Told;
    std::vector<QString> RemovedClasses;

    // The base handler runs first, then the pair is logged. On removal the class name is read at
    // the moment of the notice, so a test can see the leaving object's real class.
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        Told.emplace_back(AComponent, Operation);
        if (Operation == opRemove) {
            RemovedClasses.push_back(AComponent->ClassName());
            if (AComponent == Peer)
                Peer = nullptr;
        }
    }
};

class Special : public Watcher {
    IVO_CLASS(Special, Watcher)

public:
    using Watcher::Watcher;
    // Points at a flag the destructor sets, letting a test see that an owner's free reached this
    // object.
    bool* Destroyed = nullptr;
    ~Special() override
    {
        if (Destroyed)
            *Destroyed = true;
    }
};

}  // namespace

TEST(TComponent, OwnerFreesWhatItOwns)
{
    bool destroyed = false;
    auto* form = new TComponent(nullptr);
    auto* a = new Special(form);
    a->Destroyed = &destroyed;
    // Owned by a, not by form, so form's count stays 1 and a's count is 1.
    new TComponent(a);  // owned in turn by a
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(a->ComponentCount(), 1);
    // Freeing form frees a, whose destructor sets destroyed.
    form->Free();
    EXPECT_TRUE(destroyed);
}

TEST(TComponent, FreeTellsEverySiblingWhileTheObjectIsWhole)
{
    TComponent form(nullptr);
    auto* watcher = new Watcher(&form);
    auto* leaving = new Special(&form);
    watcher->Peer = leaving;
    // Drops the insertion notices so that only what the free causes is counted.
    watcher->Told.clear();

    leaving->Free();

    EXPECT_EQ(watcher->Peer, nullptr) << "reference cleared";
    ASSERT_EQ(watcher->RemovedClasses.size(), 1u);
    // The sibling can still see what kind of component is leaving.
    EXPECT_EQ(watcher->RemovedClasses[0], "Special");
    // Only the watcher is still owned by form.
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(TComponent, InsertionIsAnnouncedToSiblings)
{
    TComponent form(nullptr);
    auto* watcher = new Watcher(&form);
    watcher->Told.clear();
    // Creating a component with an owner inserts it, and that insertion is the one notice the
    // watcher gets.
    auto* added = new TComponent(&form);
    ASSERT_EQ(watcher->Told.size(), 1u);
    EXPECT_EQ(watcher->Told[0].first, added);
    EXPECT_EQ(watcher->Told[0].second, opInsert);
}

TEST(TComponent, PlainDeleteStillNotifies)
{
    TComponent form(nullptr);
    auto* watcher = new Watcher(&form);
    auto* other = new TComponent(&form);
    watcher->Peer = other;
    // delete skips Free but must still tell siblings and take other out of form's list.
    delete other;
    EXPECT_EQ(watcher->Peer, nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(TComponent, FreeNotificationCrossesOwners)
{
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* watcher = new Watcher(&formA);
    auto* remote = new TComponent(&formB);
    watcher->Peer = remote;
    // remote has another owner, so the watcher hears of its removal only because it registered
    // here.
    watcher->FreeNotification(remote);
    remote->Free();
    EXPECT_EQ(watcher->Peer, nullptr);

    // Once the watcher is gone, freeing the other side must not reach it.
    auto* remote2 = new TComponent(&formB);
    watcher->FreeNotification(remote2);
    // The watcher is freed first, so remote2's free afterwards must not call into it.
    watcher->Free();
    remote2->Free();
}

TEST(TComponent, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName("DetailBand");
    // Lookup ignores case: "detailband" finds "DetailBand".
    EXPECT_EQ(form.FindComponent("detailband"), a);

    try {
        // A second "DetailBand" under the same owner is refused, and the error names it.
        b->SetName("DetailBand");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_TRUE(e.Message().contains("DetailBand")) << e.Message().toStdString();
    }
    try {
        // A leading digit and a space make this no identifier.
        b->SetName("2nd band");
        FAIL() << "non-identifier accepted";
    } catch (const EComponentError& e) {
        EXPECT_TRUE(e.Message().contains("2nd band")) << e.Message().toStdString();
    }
    // Both refusals left b without a name.
    EXPECT_TRUE(b->Name().isEmpty());
    b->SetName("DetailBand1");
    a->SetName("DETAILBAND");  // a case change of its own name is no clash
    EXPECT_EQ(a->Name(), "DETAILBAND");
}

TEST(TComponent, StateFlagsReachOwnedComponents)
{
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    // Setting the owner's design flag is seen by the owned component.
    form.SetDesigning(true);
    EXPECT_TRUE(a->Designing());
    a->IncludeState(csLoading);
    // Loaded clears csLoading.
    a->Loaded();
    EXPECT_FALSE(a->ComponentState().Contains(csLoading));
    // Destroying marks the owned component with csDestroying too.
    form.Destroying();
    EXPECT_TRUE(a->ComponentState().Contains(csDestroying));
}

TEST(TPersistent, AssignBetweenUnrelatedClassesNamesBoth)
{
    TComponent a(nullptr);
    TComponent b(nullptr);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        // The message names both classes; with two plain components, both names are TComponent.
        EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TComponent");
    }
}

TEST(TClassInfo, ClassNamesAndAncestry)
{
    Special s(nullptr);
    EXPECT_EQ(s.ClassName(), "Special");
    // InheritsFrom matches any ancestor by class name, not only the direct parent.
    EXPECT_TRUE(s.InheritsFrom("Watcher"));
    EXPECT_TRUE(s.InheritsFrom("TPersistent"));
    EXPECT_FALSE(s.InheritsFrom("TControl"));
}

namespace {

// A component that refuses to go until it is let go.
class Refuser : public TComponent {
public:
    using TComponent::TComponent;
    bool Refuse = true;

protected:
    // Throwing here vetoes the free, and the test below checks that nothing was taken apart.
    void ValidateFree() override
    {
        if (Refuse)
            throw Exception("in use");
    }
};

}  // namespace

TEST(TComponent, RefusedFreeLeavesTheComponentWhole)
{
    TComponent owner(nullptr);
    auto* child = new TComponent(nullptr);
    auto* refuser = new Refuser(&owner);
    refuser->SetName("Refuser1");
    child->SetName("Child1");
    // child had no owner and is inserted into refuser, so the refused free must leave it in place
    // as well.
    refuser->InsertComponent(child);
    // The veto comes before anything changes: refuser stays findable under its owner, keeps its
    // child, and neither is marked csDestroying.
    EXPECT_THROW(refuser->Free(), Exception);
    EXPECT_EQ(owner.FindComponent("Refuser1"), refuser);
    EXPECT_EQ(refuser->FindComponent("Child1"), child);
    EXPECT_FALSE(refuser->ComponentState().Contains(csDestroying));
    EXPECT_FALSE(child->ComponentState().Contains(csDestroying));
    refuser->Refuse = false;
    // With Refuse cleared, the same call goes through and the name leaves the owner.
    refuser->Free();
    EXPECT_EQ(owner.FindComponent("Refuser1"), nullptr);
}

TEST(TComponent, FindComponentFollowsRenamesMovesAndFrees)
{
    TComponent form(nullptr);
    TComponent other(nullptr);
    auto* a = new TComponent(&form);
    a->SetName("Header");
    auto* b = new TComponent(&form);
    b->SetName("Footer");
    EXPECT_EQ(form.FindComponent("HEADER"), a);

    a->SetName("Title");
    // Renaming releases the old name in the owner's lookup.
    EXPECT_EQ(form.FindComponent("Header"), nullptr) << "the old name is free";
    EXPECT_EQ(form.FindComponent("title"), a);
    b->SetName("Header");  // the freed name can be taken
    EXPECT_EQ(form.FindComponent("Header"), b);

    // Inserting into another owner moves a: form no longer finds it, other does.
    other.InsertComponent(a);
    EXPECT_EQ(form.FindComponent("Title"), nullptr);
    EXPECT_EQ(other.FindComponent("Title"), a);
    // Clearing the name takes a out of other's lookup.
    a->SetName(QString());
    EXPECT_EQ(other.FindComponent("Title"), nullptr);

    // Freeing b releases "Header", so a new component can take the name.
    b->Free();
    EXPECT_EQ(form.FindComponent("Header"), nullptr);
    auto* c = new TComponent(&form);
    c->SetName("Header");
    EXPECT_EQ(form.FindComponent("header"), c);
}

namespace {

// Frees a sibling the first time it is told of an insertion.
class Freer : public TComponent {
    IVO_CLASS(Freer, TComponent)

public:
    using TComponent::TComponent;
    TComponent* Victim = nullptr;

    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // Victim is cleared before the free, so a notice caused by that free cannot free it a
        // second time.
        if (Operation == opInsert && Victim) {
            TComponent* victim = Victim;
            Victim = nullptr;
            victim->Free();
        }
    }
};

}  // namespace

TEST(TComponent, ASiblingFreedWhileOthersAreToldIsNotToldAfterwards)
{
    TComponent form(nullptr);
    auto* first = new Watcher(&form);
    auto* freer = new Freer(&form);
    auto* victim = new Watcher(&form);
    auto* last = new Watcher(&form);
    freer->Victim = victim;
    first->Told.clear();
    last->Told.clear();

    // The freer is told before the victim and frees it; the victim's
    // memory is gone, so it must not be told, and the last one still is.
    auto* added = new TComponent(&form);
    // first hears of added, then of the victim's removal, which happens while the freer is being
    // told: 2 notices.
    ASSERT_EQ(first->Told.size(), 2u);
    EXPECT_EQ(first->Told[0].first, added);
    EXPECT_EQ(first->Told[1].second, opRemove);
    ASSERT_EQ(last->Told.size(), 2u);
    EXPECT_EQ(last->Told[0].second, opRemove) << "told of the victim leaving";
    EXPECT_EQ(last->Told[1].first, added);
    // After the victim leaves, form owns first, freer, last and added: 4 components.
    EXPECT_EQ(form.ComponentCount(), 4);
}
