/*
 * Tests how a control moves between its parents' control lists, how a refused or cyclic parent
 * change keeps the old parent, how freeing a parent or a child updates ownership and lists, how
 * font and colour follow the parent until set on the child, and when SetBounds asks for a repaint.
 * Each test makes its controls owned by a local TComponent named form, and later steps depend on
 * the state that earlier ones leave.
 */
#include "host/controls.h"
#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// Accepts only panels as parents, refusing others with the silent abort.
class PanelOnly : public TGraphicControl {
    IVO_CLASS(PanelOnly, TGraphicControl)

public:
    using TGraphicControl::TGraphicControl;
    // Abort runs before the base SetParent, so a refused parent never reaches either control list.
    // A null parent passes the check, so detaching is always allowed.
    void SetParent(TWinControl* AParent) override
    {
        if (AParent && !AParent->InheritsFrom("TCustomPanel"))
            Abort();
        TGraphicControl::SetParent(AParent);
    }
};

}  // namespace

TEST(TControl, ParentChangesMoveBetweenControlLists)
{
    TComponent form(nullptr);
    auto* p1 = new TPanel(&form);
    auto* p2 = new TPanel(&form);
    auto* c = new TGraphicControl(&form);
    c->SetParent(p1);
    EXPECT_EQ(p1->ControlCount(), 1);
    c->SetParent(p2);
    // A control sits in one list at a time: joining p2 removes it from p1.
    EXPECT_EQ(p1->ControlCount(), 0);
    EXPECT_EQ(p2->Controls(0), c);
    c->SetParent(nullptr);
    EXPECT_EQ(p2->ControlCount(), 0);
    EXPECT_EQ(c->Parent(), nullptr);
}

TEST(TControl, RefusedParentKeepsTheOldOne)
{
    TComponent form(nullptr);
    auto* panel = new TPanel(&form);
    auto* box = new TScrollBox(&form);
    auto* c = new PanelOnly(&form);
    c->SetParent(panel);
    EXPECT_THROW(c->SetParent(box), EAbort);
    EXPECT_EQ(c->Parent(), panel);
    EXPECT_EQ(box->ControlCount(), 0);
}

TEST(TControl, ParentCycleIsRefused)
{
    TComponent form(nullptr);
    auto* outer = new TPanel(&form);
    auto* inner = new TPanel(&form);
    inner->SetParent(outer);
    // This would make outer a child of its own child. The throw must leave outer without a parent.
    EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
    EXPECT_EQ(outer->Parent(), nullptr);
}

TEST(TWinControl, DestroyingAParentDestroysItsControls)
{
    TComponent form(nullptr);
    auto* panel = new TPanel(&form);
    auto* child = new TGraphicControl(&form);
    child->SetName("Child");
    child->SetParent(panel);
    // The panel and the child are both owned by form. Freeing the panel also frees its child, so
    // the count drops to 0 and not to 1.
    EXPECT_EQ(form.ComponentCount(), 2);
    panel->Free();
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(form.FindComponent("Child"), nullptr);
}

TEST(TWinControl, FreeingAChildLeavesTheParent)
{
    TComponent form(nullptr);
    auto* panel = new TPanel(&form);
    auto* child = new TGraphicControl(&form);
    child->SetParent(panel);
    child->Free();
    EXPECT_EQ(panel->ControlCount(), 0);
}

TEST(TControl, ParentFontAndColourFollowUntilSetDirectly)
{
    TComponent form(nullptr);
    auto* panel = new TPanel(&form);
    auto* child = new TGraphicControl(&form);
    panel->Font()->SetName("Courier New");
    panel->SetColor(clYellow);
    child->SetParent(panel);
    EXPECT_EQ(child->Font()->Name(), "Courier New");
    EXPECT_EQ(child->Color(), clYellow);

    panel->Font()->SetSize(14);
    EXPECT_EQ(child->Font()->Size(), 14);
    EXPECT_TRUE(child->ParentFont());

    // Setting anything on the child's own font clears ParentFont, so later panel font changes no
    // longer reach the child.
    child->Font()->SetStyle({fsBold});
    EXPECT_FALSE(child->ParentFont());
    panel->Font()->SetName("Arial");
    EXPECT_EQ(child->Font()->Name(), "Courier New") << "no longer follows";

    child->SetColor(clRed);
    EXPECT_FALSE(child->ParentColor());
    panel->SetColor(clBlue);
    EXPECT_EQ(child->Color(), clRed);
}

TEST(TControl, BoundsAndInvalidate)
{
    TGraphicControl c(nullptr);
    int repaints = 0;
    c.OnInvalidate = [&](TPersistent*) { ++repaints; };
    c.SetBounds(10, 20, 30, 40);
    // Rect takes left, top, right and bottom: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(c.BoundsRect(), Rect(10, 20, 40, 60));
    EXPECT_EQ(repaints, 1);
    c.SetBounds(10, 20, 30, 40);
    EXPECT_EQ(repaints, 1) << "no change, no repaint";
}
