#pragma once

#include "host/classes.h"
#include "host/graphics.h"
#include "host/types.h"

#include <QString>

#include <memory>
#include <vector>

namespace ivo {

class TWinControl;

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// How a form window first shows.
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// A control: a component with a parent control, bounds, colour, font and
// caption. These are data objects; the windows that show them are built on
// them by the preview and designer code.
class TControl : public TComponent {
    IVO_CLASS(TControl, TComponent)

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    // Moves the control into AParent's controls (nil: out of any parent).
    // Descendants that accept only some parents check first and raise the
    // silent abort to refuse, keeping the old parent.
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    TRect ClientRect() const { return Rect(0, 0, FWidth, FHeight); }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    // Owned; never nil. Changing it clears ParentFont.
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    const QString& Caption() const { return FCaption; }
    virtual void SetCaption(const QString& Value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    // Asks whoever shows the control to paint it again; does nothing when
    // nothing shows it.
    virtual void Invalidate();

    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* Value) override;

    // Repaint request hook for the window that shows this control.
    TNotifyEvent OnInvalidate;

protected:
    void BeforeDestruction() override;
    // Hooks for descendants: called after the value changed.
    virtual void BoundsChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}

    // The parent's font or colour changed; followed when the Parent… flag is set.
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();

private:
    friend class TWinControl;
    void FontChangedByUser();

    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FFollowingParentFont = false;
    QString FCaption;
    TAlign FAlign = alNone;
};

// A control that holds other controls. Destroying it destroys its controls.
class TWinControl : public TControl {
    IVO_CLASS(TWinControl, TControl)

public:
    explicit TWinControl(TComponent* AOwner);

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(size_t(Index)); }
    const std::vector<TControl*>& ControlList() const { return FControls; }
    bool ContainsControl(const TControl* Control) const;

    // The host's own parent change, without any acceptance test.
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);

protected:
    void BeforeDestruction() override;
    void FontChanged() override;
    void ColorChanged() override;

private:
    std::vector<TControl*> FControls;
};

enum TBorderStyle : uint8_t { bsNone, bsSingle };
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TScrollBox : public TWinControl {
    IVO_CLASS(TScrollBox, TWinControl)

public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }

private:
    TBorderStyle FBorderStyle = bsSingle;
};

class TCustomControl : public TWinControl {
    IVO_CLASS(TCustomControl, TWinControl)

public:
    using TWinControl::TWinControl;
};

class TCustomPanel : public TCustomControl {
    IVO_CLASS(TCustomPanel, TCustomControl)

public:
    explicit TCustomPanel(TComponent* AOwner);

    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value) { FBevelInner = Value; Invalidate(); }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value) { FBevelOuter = Value; Invalidate(); }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value) { FBevelWidth = Value; Invalidate(); }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; Invalidate(); }

private:
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
    IVO_CLASS(TPanel, TCustomPanel)

public:
    using TCustomPanel::TCustomPanel;
};

// A control without children of its own, painted by its parent's window.
class TGraphicControl : public TControl {
    IVO_CLASS(TGraphicControl, TControl)

public:
    using TControl::TControl;
};

// A push button. Click runs OnClick; the window that shows it presses it.
class TButtonControl : public TWinControl {
    IVO_CLASS(TButtonControl, TWinControl)

public:
    using TWinControl::TWinControl;
    virtual void Click()
    {
        if (OnClick)
            OnClick(this);
    }

    TNotifyEvent OnClick;
};

// A push button with a glyph beside its caption.
class TBitBtn : public TButtonControl {
    IVO_CLASS(TBitBtn, TButtonControl)

public:
    using TButtonControl::TButtonControl;
};

}  // namespace ivo
