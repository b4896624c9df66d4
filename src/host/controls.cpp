/*
 * Controls keep their parent link, bounds, visibility, colour, font, caption and alignment. Each
 * setter returns early on an unchanged value; otherwise it stores the value, calls a descendant
 * hook, tells the parent through CM_CHILDCHANGED and asks for a repaint. TWinControl keeps its
 * FControls list and each child's FParent in step through InsertControl and RemoveControl. Font
 * and colour changes flow down: the container's FontChanged and ColorChanged call each child's
 * ParentFontChanged and ParentColorChanged. Free tears down a container by freeing its children
 * before it leaves its own parent.
 */
#include "host/controls.h"

#include "host/sysutils.h"

#include <QWidget>

#include <algorithm>

namespace ivo {

// --- TControl ---

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>())
{
    // Any font change that is not copied from the parent reaches FontChangedByUser, which stops
    // the control following its parent's font.
    FFont->OnChange = [this](TPersistent*) { FontChangedByUser(); };
}

TControl::~TControl()
{
    // Reached by a plain delete: leave the parent so it holds no dangling pointer.
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::BeforeDestruction()
{
    // The control leaves its parent while the object is still whole; the base then tells linked
    // components and frees what this owns.
    if (FParent)
        FParent->RemoveControl(this);
    TComponent::BeforeDestruction();
}

void TControl::SetParent(TWinControl* AParent)
{
    if (FParent == AParent)
        return;
    // The walk runs from AParent upward. If P holds Q and P.SetParent(Q) is called, the walk meets
    // P and raises before the old parent is left.
    for (TWinControl* p = AParent; p; p = p->Parent())
        if (p == this)
            throw EInvalidOperation(QStringLiteral("A control cannot be its own parent"));
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    BoundsChanged();
    // WParam 0 means a change; only InsertControl sends 1. LParam carries the control.
    if (FParent)
        FParent->Perform(CM_CHILDCHANGED, 0, intptr_t(this));
    Invalidate();
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    VisibleChanged();
    if (FParent)
        FParent->Perform(CM_CHILDCHANGED, 0, intptr_t(this));
    Invalidate();
}

void TControl::SetColor(TColor Value)
{
    // With ParentColor set, an equal colour still passes, so an explicit colour detaches the
    // control from its parent's colour.
    if (FColor == Value && !FParentColor)
        return;
    FColor = Value;
    FParentColor = false;
    ColorChanged();
    Invalidate();
}

void TControl::SetParentColor(bool Value)
{
    if (FParentColor == Value)
        return;
    FParentColor = Value;
    // Switching this on copies the parent's colour at once; switching it off keeps the current
    // colour.
    if (Value)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    // Without a parent the flag stays set, and InsertControl's later call copies the colour.
    if (!FParentColor || !FParent)
        return;
    FColor = FParent->Color();
    ColorChanged();
    Invalidate();
}

void TControl::SetParentFont(bool Value)
{
    if (FParentFont == Value)
        return;
    FParentFont = Value;
    if (Value)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent)
        return;
    // If Assign fires the font's OnChange, FontChangedByUser sees this flag and keeps ParentFont
    // set.
    FFollowingParentFont = true;
    FFont->Assign(FParent->Font());
    FFollowingParentFont = false;
    // On a TWinControl this passes on to its children, so the font reaches every nesting depth.
    FontChanged();
    Invalidate();
}

void TControl::FontChangedByUser()
{
    if (FFollowingParentFont)
        return;
    FParentFont = false;
    FontChanged();
    Invalidate();
}

void TControl::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    Invalidate();
}

void TControl::SetAlign(TAlign Value)
{
    if (FAlign == Value)
        return;
    FAlign = Value;
    if (FParent)
        FParent->Perform(CM_CHILDCHANGED, 0, intptr_t(this));
    Invalidate();
}

void TControl::Invalidate()
{
    if (OnInvalidate)
        OnInvalidate(this);
    InvalidateWindow();
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::SetParentComponent(TComponent* Value)
{
    // Only a TWinControl can be a parent; any other component leaves the parent unchanged.
    if (auto* parent = dynamic_cast<TWinControl*>(Value))
        SetParent(parent);
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

bool TWinControl::ContainsControl(const TControl* Control) const
{
    // The walk starts at Control itself, so a control contains itself and anything nested at any
    // depth.
    for (const TControl* c = Control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::InsertControl(TControl* AControl)
{
    if (AControl->FParent == this)
        return;
    // The old parent lets go first, so the control sits in at most one list.
    if (AControl->FParent)
        AControl->FParent->RemoveControl(AControl);
    FControls.push_back(AControl);
    AControl->FParent = this;
    // A window made while its control had no parent (to post it a message)
    // is a top-level window: it moves into this control's window.
    if (auto* windowed = dynamic_cast<TWinControl*>(AControl);
        windowed && windowed->HandleAllocated() && windowed->Handle()->isWindow()) {
        windowed->Handle()->setParent(ClientWidget());
        windowed->UpdateWidget();
    }
    // FParent is already set at this point, so following children copy the new parent's font and
    // colour.
    AControl->ParentFontChanged();
    AControl->ParentColorChanged();
    Perform(CM_CHILDCHANGED, 1, intptr_t(AControl));
    Invalidate();
}

void TWinControl::RemoveControl(TControl* AControl)
{
    const auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end())
        return;
    FControls.erase(it);
    AControl->FParent = nullptr;
    // A window lives inside its parent's window: it goes with the parent.
    if (auto* windowed = dynamic_cast<TWinControl*>(AControl))
        windowed->DestroyHandle();
    Perform(CM_CHILDCHANGED, 0, intptr_t(AControl));
    Invalidate();
}

void TWinControl::BeforeDestruction()
{
    // Each child's Free leaves this control through its own BeforeDestruction, which is what
    // shortens FControls on each pass.
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        child->Free();
    }
    TControl::BeforeDestruction();
}

void TWinControl::FontChanged()
{
    // Iterating a copy keeps the loop valid if a child's handler changes the list.
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
        c->ParentFontChanged();
}

void TWinControl::ColorChanged()
{
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
        c->ParentColorChanged();
}

// --- Panels and boxes ---

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetColor(clBtnFace);
    SetParentColor(false);
}

void TScrollBox::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    UpdateWidget();
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    // SetColor also clears ParentColor, so the panel keeps clBtnFace after it joins a parent.
    SetColor(clBtnFace);
}

}  // namespace ivo
