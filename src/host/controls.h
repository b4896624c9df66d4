#pragma once

#include "host/classes.h"
#include "host/graphics.h"
#include "host/messages.h"
#include "host/types.h"

#include <QString>

#include <memory>
#include <vector>

class QWidget;

#pragma GCC visibility push(default)
namespace ivo {

class TDeviceContext;
class TWinControl;
class TWindowLink;

using TMouseEvent = std::function<void(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TPersistent* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TPersistent* Sender, uint16_t& Key, TShiftState Shift)>;
using TMouseWheelEvent =
    std::function<void(TPersistent* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// How a form window first shows.
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// A control: a component with a parent control, bounds, colour, font and
// caption. A control is a data object until it is shown: then its window
// (see TWinControl) or its parent's window shows it and passes painting,
// input and messages to the handlers below.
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
    void SetEnabled(bool Value)
    {
        if (FEnabled == Value)
            return;
        FEnabled = Value;
        EnabledChanged();
    }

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

    // --- Windows (windows.cpp) ---
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Paints the control now when a window shows it.
    void Repaint();
    // Sends a message to the control's WndProc and returns its result.
    intptr_t Perform(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
    // The device the control paints on, while its Paint runs; null otherwise.
    TDeviceContext* PaintDC() const { return FPaintDC; }
    // The window that shows the control: its own, or its parent's for a
    // control without one; null while none is made.
    virtual QWidget* ShowingWidget() const;

    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    // True when the control takes the mouse itself at P (its own
    // coordinates) while its form is being designed: a check box or button
    // the designer puts on a component. Everywhere else the form designer
    // takes the mouse to select, move and size.
    virtual bool DesignWantsMouse(TPoint P) const { return false; }

    // A completed click (button pressed and released on the control) or a
    // key that presses it; runs OnClick.
    virtual void Click();
    virtual void DblClick();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    friend class TWindowLink;
    // Every message goes through here; the default handles nothing.
    virtual void WndProc(TMessage& Message) {}
    // Draws the control on PaintDC.
    virtual void Paint() {}
    // Mouse handlers, in the control's own coordinates; they run the events.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    // Asks the window that shows the control to repaint its area.
    void InvalidateWindow();
    // Paints through Paint on DC (the window's painter, placed at the
    // control's top-left corner).
    void PaintOn(TDeviceContext* DC);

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
    QString FHint;
    bool FShowHint = false;
    TCursor FCursor = crDefault;
    TDeviceContext* FPaintDC = nullptr;
};

// A control that holds other controls. Destroying it destroys its controls.
//
// Its window (its handle, a Qt widget) is made on demand, when the control
// or a parent is shown or when Handle is asked for, and freed with the
// control. The window passes painting, erasing, sizing, scrolling, mouse,
// wheel, keys and focus to the control's handlers; controls without a
// window of their own (TGraphicControl) are painted and given the mouse by
// their parent's window.
class TWinControl : public TControl {
    IVO_CLASS(TWinControl, TControl)

public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(size_t(Index)); }
    const std::vector<TControl*>& ControlList() const { return FControls; }
    bool ContainsControl(const TControl* Control) const;

    // The host's own parent change, without any acceptance test.
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);

    // --- Windows (windows.cpp) ---
    // The window, made on demand (with the windows of the parents).
    QWidget* Handle();
    bool HandleAllocated() const;
    // Where child controls' windows go: the window itself, or the part of
    // it that holds children (a scroll box's viewport, a form's client).
    virtual QWidget* ClientWidget();
    QWidget* ShowingWidget() const override;
    // The rectangle aligned children share, in client coordinates.
    virtual TRect AlignRect() const;
    // Places the aligned children: top, bottom, left and right ones in
    // their order along the edges, client-aligned ones in what is left.
    void AlignControls();
    // The visible graphic child under client point P (topmost first).
    TControl* ControlAtPos(TPoint P) const;
    // Counts the window's paints: controls that paint the whole window from
    // more than one child's paint handler do it once per paint.
    int PaintSerial() const;

    void SetFocus();
    bool Focused() const;
    void SetCaption(const QString& Value) override;
    // Queues a message for the control; WndProc receives it on the next
    // pass of the message loop. Nothing once the control is gone.
    void PostMessage(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnResize;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void BeforeDestruction() override;
    void FontChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void WndProc(TMessage& Message) override;

    // Makes the window under ParentWidget (null for a top-level one). The
    // default is a plain widget that the control paints.
    virtual QWidget* CreateWidget(QWidget* ParentWidget);
    // After the window is made and placed: descendants copy their state in.
    virtual void WidgetCreated() {}
    // For a CreateWidget that makes a standard widget: events reach the
    // control's handlers, but the widget paints itself and keeps its own
    // mouse handling.
    void LinkStandardWidget(QWidget* Widget);
    // Frees the window (and those of the children).
    void DestroyHandle();
    // Copies caption, font, colour, visibility, enablement and bounds to the
    // window when there is one.
    virtual void UpdateWidget();
    // Erases Rect of the window with the control's colour (WM_ERASEBKGND's
    // default), on DC.
    void EraseBackground(TDeviceContext* DC);
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    // True when the wheel was handled.
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
    virtual void Resize();
    virtual void DoEnter();
    virtual void DoExit();

    // The window's link to this control; null while there is no window.
    TWindowLink* FLink = nullptr;

private:
    friend class TWindowLink;
    friend class TControl;
    friend class TScrollBox;
    std::vector<TControl*> FControls;
    bool FAligning = false;
};

enum TBorderStyle : uint8_t { bsNone, bsSingle };
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// A scroll bar of a scroll box: its range follows the children's extent,
// Position is in pixels.
class TControlScrollBar {
public:
    TControlScrollBar(TWinControl* Control, TScrollBarKind Kind) : FControl(Control), FKind(Kind) {}
    TScrollBarKind Kind() const { return FKind; }
    int Position() const { return FPosition; }
    // Kept within 0 and the range; moves the box's contents.
    void SetPosition(int Value);
    // The extent of the contents beyond which nothing scrolls.
    int Range() const { return FRange; }
    // Pixels of one line step.
    int Increment() const { return FIncrement; }
    void SetIncrement(int Value);
    // The largest position: the range less the visible part.
    int MaxPosition() const;
    // Carries out a scroll action (SB_ codes); Thumb is the position of
    // SB_THUMBPOSITION and SB_THUMBTRACK.
    void ScrollMessage(int Code, int Thumb);
    // Whether the bar is shown when the contents are larger than the box;
    // a hidden bar still scrolls by code.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

private:
    friend class TScrollBox;
    TWinControl* FControl;
    TScrollBarKind FKind;
    int FPosition = 0;
    int FRange = 0;
    int FIncrement = 8;
    bool FVisible = true;
};

class TScrollBox : public TWinControl {
    IVO_CLASS(TScrollBox, TWinControl)

public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

    TControlScrollBar* HorzScrollBar() { return &FHorzScrollBar; }
    TControlScrollBar* VertScrollBar() { return &FVertScrollBar; }
    // Recomputes the scroll ranges from the children's extent.
    void UpdateScrollRange();
    // The visible part of the contents (the viewport's size).
    TSize ViewportSize() const;

    QWidget* ClientWidget() override;
    TRect AlignRect() const override;

protected:
    friend class TControlScrollBar;
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;
    void WndProc(TMessage& Message) override;
    // The scroll positions changed: the contents move.
    virtual void ScrollPositionChanged();

private:
    TBorderStyle FBorderStyle = bsSingle;
    TControlScrollBar FHorzScrollBar{this, sbHorizontal};
    TControlScrollBar FVertScrollBar{this, sbVertical};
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

protected:
    // The colour, the bevels and the centred caption (stdctrls.cpp).
    void Paint() override;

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

protected:
    // A push button (stdctrls.cpp).
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;
};

// A push button with a glyph beside its caption.
class TBitBtn : public TButtonControl {
    IVO_CLASS(TBitBtn, TButtonControl)

public:
    using TButtonControl::TButtonControl;
};

}  // namespace ivo
#pragma GCC visibility pop
