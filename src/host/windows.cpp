/*
 * Connects the host control classes to Qt widgets. Handle creates each windowed control's widget
 * on demand, together with a TWindowLink child object that filters the widget's events and turns
 * them into the control's messages and handlers: painting through a device context, mouse input
 * routed to the graphic child under the pointer, keys as virtual key codes, resizing, focus, hints
 * and closing. Graphic controls own no widget and are drawn and hit-tested on their parent's
 * surface. Scroll boxes map Qt scroll bars onto scroll messages, and forms build top-level or MDI
 * windows with a menu bar, run modal loops and free themselves later through a queued call.
 */
#include "host/windows.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/menus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace ivo {

namespace {

// Registered once at load; TWindowLink::event recognises posted messages by this type.
const QEvent::Type PostedMessageEvent = QEvent::Type(QEvent::registerEventType());

class TPostedMessage : public QEvent {
public:
    // Result starts at 0; whatever the handler stores there is dropped for a posted message.
    TPostedMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam)
        : QEvent(PostedMessageEvent), Message{Msg, WParam, LParam, 0}
    {
    }
    TMessage Message;
};

// Keyboard callers pass no buttons, so their set holds only Shift, Alt and Ctrl.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton)
{
    TShiftState shift;
    if (Modifiers & Qt::ShiftModifier)
        shift.Include(ssShift);
    if (Modifiers & Qt::AltModifier)
        shift.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier)
        shift.Include(ssCtrl);
    if (Buttons & Qt::LeftButton)
        shift.Include(ssLeft);
    if (Buttons & Qt::RightButton)
        shift.Include(ssRight);
    if (Buttons & Qt::MiddleButton)
        shift.Include(ssMiddle);
    return shift;
}

// Every button other than right or middle, including no button, reports as the left button.
TMouseButton ButtonOf(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// Qt's key to the virtual key code; 0 for keys without one.
uint16_t VirtualKeyOf(int Key)
{
    // Keys in this table map by lookup; digits, letters and F1 to F24 map by arithmetic below, and
    // every other key gives 0, which callers leave to Qt.
    static const std::pair<int, uint16_t> keys[] = {
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
        {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
        {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Delete, VK_DELETE},
    };
    for (const auto& [qt, vk] : keys)
        if (qt == Key)
            return vk;
    // The Qt code of a digit or letter is returned unchanged as the virtual key.
    if ((Key >= Qt::Key_0 && Key <= Qt::Key_9) || (Key >= Qt::Key_A && Key <= Qt::Key_Z))
        return uint16_t(Key);
    // Function keys are taken as consecutive: Key_F3 gives VK_F1 + 2.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return uint16_t(VK_F1 + (Key - Qt::Key_F1));
    return 0;
}

// Cursors without a mapping here fall back to the arrow.
Qt::CursorShape CursorShapeOf(TCursor Cursor)
{
    switch (Cursor) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// Each screen surface gets the application's pixels per inch, and its printable area is the
// widget's current size, which EraseBackground fills.
TDeviceCaps ScreenCaps(const QWidget* Widget)
{
    TDeviceCaps caps;
    caps.PixelsPerInchX = caps.PixelsPerInchY = TApplication::ScreenPixelsPerInch();
    caps.Printable = TSize{Widget->width(), Widget->height()};
    return caps;
}

// Goes up by one for each self-painted frame; each link keeps the value of its last one, so
// PaintSerial shows which windows painted and in what order.
int PaintSerialCounter = 0;

// The first form shown unless SetApplicationMainForm says otherwise; cleared when that form is
// destroyed.
TForm* MainForm = nullptr;

}  // namespace

// Carries a control's window events to its handlers. It belongs to the
// control's widget (a child QObject), so it goes when the widget goes.
class TWindowLink : public QObject {
public:
    // The widget is the QObject parent, so Qt deletes the link with it. Widget and Surface differ
    // for scroll boxes (the viewport) and forms (the client area): keys, focus and closing are
    // taken on Widget, painting, mouse and hints on Surface.
    TWindowLink(TWinControl* Control, QWidget* Widget, QWidget* Surface, bool PaintsItself)
        : QObject(Widget), Control(Control), Widget(Widget), Surface(Surface), PaintsItself(PaintsItself)
    {
        Widget->installEventFilter(this);
        if (Surface != Widget)
            Surface->installEventFilter(this);
        // Without tracking Qt sends moves only while a button is held; hover cursors and
        // OnMouseMove need every move.
        Surface->setMouseTracking(true);
    }
    // DestroyHandle clears FLink before deleting the widget, so this matters when the widget is
    // deleted some other way, such as with its parent window, and the control must not keep a
    // dangling link.
    ~TWindowLink() override
    {
        if (Control && Control->FLink == this)
            Control->FLink = nullptr;
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;

    // Where a child shows, in the surface's coordinates: a scroll box moves
    // the children that are not aligned.
    TRect DisplayRect(const TControl* Child) const;
    TPoint ScrollOffset(const TControl* Child) const;

    // Null once the control has given up its window; eventFilter then lets every event through.
    TWinControl* Control;
    // Guarded pointers go null when Qt deletes the widget, which HandleAllocated relies on.
    QPointer<QWidget> Widget;
    QPointer<QWidget> Surface;
    bool PaintsItself;
    // Set while the control itself moves its window, so that the move is not
    // taken for one made by the user.
    bool Placing = false;
    // The global counter's value at this link's last Paint; 0 before any.
    int PaintSerial = 0;
    // The control that got the last button press; moves and the release go to it until then, even
    // outside its rectangle.
    TControl* Captured = nullptr;
    // The last target the cursor shape was set for, so the shape changes only when the pointer
    // reaches another control.
    TControl* Hovered = nullptr;

    TControl* Target(TPoint P) const;

private:
    bool Paint(QPaintEvent* Event);
    // A standard widget (a group box) paints itself; its graphic children
    // (labels) are painted over it.
    bool PaintOverStandardWidget(QPaintEvent* Event);
    void PaintGraphicChildren(QPainter& Painter, const TDeviceCaps& Caps);
    bool Mouse(QMouseEvent* Event);
    bool Wheel(QWheelEvent* Event);
    bool Key(QKeyEvent* Event, bool Down);
    void Resized();
};

// Only unaligned children of a scroll box move with the scroll position; aligned children, and the
// children of any other control, stay put.
TPoint TWindowLink::ScrollOffset(const TControl* Child) const
{
    auto* box = dynamic_cast<TScrollBox*>(Control);
    if (!box || Child->Align() != alNone)
        return TPoint{0, 0};
    return TPoint{box->HorzScrollBar()->Position(), box->VertScrollBar()->Position()};
}

TRect TWindowLink::DisplayRect(const TControl* Child) const
{
    const TPoint offset = ScrollOffset(Child);
    // A child at Left 100, Top 50 in a box scrolled to (30, 20) shows at (70, 30) with its own
    // size.
    return Bounds(Child->Left() - offset.X, Child->Top() - offset.Y, Child->Width(), Child->Height());
}

TControl* TWindowLink::Target(TPoint P) const
{
    // Scans from the end of the list, so the child added last, which paints last and lies on top,
    // wins the hit. Windowed children are skipped because their own widgets get their events, and
    // a point on no child falls to the control itself.
    const std::vector<TControl*>& children = Control->ControlList();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TControl* child = *it;
        if (dynamic_cast<TWinControl*>(child) || !child->Visible())
            continue;
        if (DisplayRect(child).Contains(P))
            return child;
    }
    return Control;
}

bool TWindowLink::event(QEvent* Event)
{
    if (Event->type() != PostedMessageEvent)
        return QObject::event(Event);
    // The handler works on a copy, and any Result it sets is dropped.
    TMessage message = static_cast<TPostedMessage*>(Event)->Message;
    Control->WndProc(message);
    return true;
}

bool TWindowLink::eventFilter(QObject* Watched, QEvent* Event)
{
    // After DestroyHandle the link can outlive its control until Qt deletes the widget; events
    // then pass to Qt unchanged.
    if (!Control)
        return false;
    switch (Event->type()) {
    case QEvent::Paint:
        if (Watched != Surface)
            return false;
        // Self-painting controls paint everything; standard widgets paint themselves and only
        // their graphic children are drawn over them.
        return PaintsItself ? Paint(static_cast<QPaintEvent*>(Event))
                            : PaintOverStandardWidget(static_cast<QPaintEvent*>(Event));
    case QEvent::Resize:
        // A resize of either the surface or the outer widget counts as a size change; a form's
        // window and client area can each send one.
        if (Watched == Surface || (Watched == Widget && Surface == Widget))
            Resized();
        else if (Watched == Widget)
            Resized();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Mouse events count only on the surface; Mouse's result decides whether Qt's own handling
        // still runs.
        return Watched == Surface && Mouse(static_cast<QMouseEvent*>(Event));
    case QEvent::Wheel:
        return Watched == Surface && Wheel(static_cast<QWheelEvent*>(Event));
    case QEvent::KeyPress:
        // Keys are taken on the outer widget, which holds the focus.
        return Watched == Widget && Key(static_cast<QKeyEvent*>(Event), true);
    case QEvent::KeyRelease:
        return Watched == Widget && Key(static_cast<QKeyEvent*>(Event), false);
    case QEvent::ShortcutOverride: {
        // Arrow keys go to a control that asks for them, before any shortcut
        // or focus move takes them.
        auto* key = static_cast<QKeyEvent*>(Event);
        const int k = key->key();
        const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
        // Accepting ShortcutOverride makes Qt deliver the arrow as a KeyPress instead of using it
        // for a shortcut or a focus move; returning false lets the event go on.
        if (Watched == Widget && arrow && (Control->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS))
            Event->accept();
        return false;
    }
    case QEvent::FocusIn:
        if (Watched == Widget)
            Control->DoEnter();
        return false;
    case QEvent::FocusOut:
        if (Watched == Widget)
            Control->DoExit();
        return false;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(Event);
        if (Watched != Surface)
            return false;
        // The hint comes from the graphic child under the pointer, or from the control itself when
        // none is there.
        const TControl* target = Target(TPoint{help->pos().x(), help->pos().y()});
        if (target && target->ShowHint() && !target->Hint().isEmpty()) {
            QToolTip::showText(help->globalPos(), target->Hint(), Surface);
            return true;
        }
        return false;
    }
    case QEvent::Close: {
        if (Watched != Widget)
            return false;
        // The control decides; Qt's own closing is never used.
        Event->ignore();
        Control->Perform(WM_CLOSE);
        return true;
    }
    default:
        return false;
    }
}

bool TWindowLink::Paint(QPaintEvent*)
{
    PaintSerial = ++PaintSerialCounter;
    QPainter painter(Surface);
    const TDeviceCaps caps = ScreenCaps(Surface);
    {
        TDeviceContext dc(&painter, caps);
        // FPaintDC is set only for the WM_ERASEBKGND and WM_PAINT calls, and the inner scope ends
        // that context before the graphic children get their own contexts on the same painter.
        Control->FPaintDC = &dc;
        // The context's address travels in WParam; WndProc casts it back.
        Control->Perform(WM_ERASEBKGND, intptr_t(&dc));
        Control->Perform(WM_PAINT);
        Control->FPaintDC = nullptr;
    }
    // Graphic children paint after the control, over it.
    PaintGraphicChildren(painter, caps);
    return true;
}

bool TWindowLink::PaintOverStandardWidget(QPaintEvent* Event)
{
    const std::vector<TControl*>& children = Control->ControlList();
    const bool anyGraphic = std::any_of(children.begin(), children.end(), [](TControl* Child) {
        return !dynamic_cast<TWinControl*>(Child) && Child->Visible();
    });
    // With no visible graphic child the event goes on to the widget unfiltered.
    if (!anyGraphic)
        return false;
    // The widget's own painting first (straight to it, past this filter),
    // then the children on top.
    static_cast<QObject*>(Surface)->event(Event);
    QPainter painter(Surface);
    PaintGraphicChildren(painter, ScreenCaps(Surface));
    return true;
}

void TWindowLink::PaintGraphicChildren(QPainter& Painter, const TDeviceCaps& Caps)
{
    // A copy, so a child's Paint that adds or removes controls leaves this loop's list intact.
    const std::vector<TControl*> children = Control->ControlList();
    for (TControl* child : children) {
        if (dynamic_cast<TWinControl*>(child) || !child->Visible())
            continue;
        const TRect r = DisplayRect(child);
        // Children with no area are not painted.
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        // save and restore bracket the clip and translation, so each child draws from (0,0) inside
        // its own rectangle and the next child starts from the parent's state.
        Painter.save();
        Painter.setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
        Painter.translate(r.Left, r.Top);
        {
            TDeviceCaps childCaps = Caps;
            // The child's context reports the child's own size as its printable area.
            childCaps.Printable = TSize{r.Width(), r.Height()};
            TDeviceContext dc(&Painter, childCaps);
            child->PaintOn(&dc);
        }
        Painter.restore();
    }
}

bool TWindowLink::Mouse(QMouseEvent* Event)
{
    const TPoint p{qRound(Event->position().x()), qRound(Event->position().y())};
    const QEvent::Type type = Event->type();
    // While a button is held, events go to the control that got the press, so a drag that leaves
    // it still ends there.
    TControl* target = Captured ? Captured : Target(p);
    // A disabled target gets nothing, and Qt handles the event.
    if (!target->Enabled())
        return false;
    // Coordinates become relative to the target: the control itself keeps surface coordinates, and
    // a graphic child subtracts its display rectangle, so a press at (75, 40) on a child shown at
    // (70, 30) arrives as (5, 10).
    const TRect r = target == Control ? TRect{0, 0, 0, 0} : DisplayRect(target);
    const int x = p.X - r.Left;
    const int y = p.Y - r.Top;
    const TShiftState shift = ShiftOf(Event->modifiers(), Event->buttons());
    // A handler may destroy the window, for instance a form freeing itself on a click; the guarded
    // pointer stops later calls after that.
    QPointer<QWidget> alive = Surface;
    switch (type) {
    case QEvent::MouseButtonPress:
        Captured = target;
        target->MouseDown(ButtonOf(Event->button()), shift, x, y);
        break;
    case QEvent::MouseButtonDblClick:
        // A double click runs DblClick, then a MouseDown carrying ssDouble.
        target->DblClick();
        if (alive)
            target->MouseDown(ButtonOf(Event->button()), shift + TShiftState{ssDouble}, x, y);
        break;
    case QEvent::MouseButtonRelease: {
        Captured = nullptr;
        // Click needs the left button released inside the target's own size, so dragging off
        // before releasing does not click.
        const bool inside = x >= 0 && y >= 0 && x < target->Width() && y < target->Height();
        const bool left = Event->button() == Qt::LeftButton;
        // A graphic child clicks before its MouseUp; the control itself clicks after it, and only
        // when it paints itself.
        if (left && inside && target != Control)
            target->Click();
        if (alive)
            target->MouseUp(ButtonOf(Event->button()), shift, x, y);
        if (alive && left && inside && target == Control && PaintsItself)
            Control->Click();
        break;
    }
    default:
        // The cursor shape is changed only when the pointer moves onto a different control.
        if (Hovered != target && alive) {
            Hovered = target;
            Surface->setCursor(CursorShapeOf(target->Cursor()));
        }
        target->MouseMove(shift, x, y);
        break;
    }
    // Standard widgets (buttons, edits) go on with their own handling.
    return PaintsItself;
}

bool TWindowLink::Wheel(QWheelEvent* Event)
{
    const TPoint p{qRound(Event->position().x()), qRound(Event->position().y())};
    // Only the vertical angle delta is passed; the event is consumed only when an OnMouseWheel
    // handler sets handled.
    return Control->DoMouseWheel(ShiftOf(Event->modifiers()), Event->angleDelta().y(), p);
}

bool TWindowLink::Key(QKeyEvent* Event, bool Down)
{
    uint16_t key = VirtualKeyOf(Event->key());
    // Keys without a virtual code go to Qt untouched.
    if (key == 0)
        return false;
    const TShiftState shift = ShiftOf(Event->modifiers());
    if (Down)
        Control->KeyDown(key, shift);
    else
        Control->KeyUp(key, shift);
    // KeyDown and KeyUp take the key by reference; a handler that sets it to 0 consumes the event,
    // otherwise Qt handles it too.
    return key == 0;
}

void TWindowLink::Resized()
{
    // Geometry changes the control makes itself are ignored, as are events arriving after the
    // widget is gone.
    if (Placing || !Widget)
        return;
    // A top-level window writes its geometry straight into the bounds fields, bypassing SetBounds,
    // so the change is not pushed back to the widget.
    if (Widget->isWindow()) {
        // The user or the window manager sized a form.
        const QRect g = Widget->geometry();
        Control->FLeft = g.x();
        Control->FTop = g.y();
        Control->FWidth = g.width();
        Control->FHeight = g.height();
    }
    // WM_SIZE realigns the children and fires OnResize.
    Control->Perform(WM_SIZE);
}

// --- TControl's window side ---

void TControl::Repaint()
{
    // Queues an update for the control's area, then makes the widget paint at once.
    InvalidateWindow();
    if (QWidget* widget = ShowingWidget())
        widget->repaint();
}

intptr_t TControl::Perform(uint32_t Msg, intptr_t WParam, intptr_t LParam)
{
    // Synchronous: the message goes straight to WndProc, and its Result, 0 unless a handler sets
    // it, comes back.
    TMessage message{Msg, WParam, LParam, 0};
    WndProc(message);
    return message.Result;
}

QWidget* TControl::ShowingWidget() const
{
    // A graphic control shows on its parent's surface, and only once the parent has a widget; none
    // is created here.
    if (!FParent || !FParent->HandleAllocated())
        return nullptr;
    return FParent->FLink->Surface;
}

void TControl::InvalidateWindow()
{
    QWidget* widget = ShowingWidget();
    if (!widget)
        return;
    // On the parent's surface only the child's display rectangle is invalidated; a control with a
    // widget of its own updates the whole widget.
    if (FParent && FParent->FLink && widget == FParent->FLink->Surface) {
        const TRect r = FParent->FLink->DisplayRect(this);
        widget->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
    } else {
        widget->update();
    }
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    // A graphic control only keeps the value; its parent's link applies it on hover.
    if (auto* self = dynamic_cast<TWinControl*>(this); self && self->HandleAllocated())
        self->FLink->Surface->setCursor(CursorShapeOf(Value));
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::EnabledChanged()
{
    Invalidate();
}

void TControl::VisibleChanged() {}

void TControl::PaintOn(TDeviceContext* DC)
{
    // FPaintDC points at the caller's context only during Paint, and it is reset even when Paint
    // throws.
    FPaintDC = DC;
    try {
        Paint();
    } catch (...) {
        FPaintDC = nullptr;
        throw;
    }
    FPaintDC = nullptr;
}

// --- TWinControl's window side ---

TWinControl::~TWinControl()
{
    // The widget and its link go before the control's members.
    DestroyHandle();
}

bool TWinControl::HandleAllocated() const
{
    // Needs both the link and a live widget.
    return FLink && FLink->Widget;
}

QWidget* TWinControl::Handle()
{
    if (HandleAllocated())
        return FLink->Widget;
    TApplication::EnsureInitialized();
    // Asking for the parent's client widget creates the parent's window first, and that can
    // already create this one as a child.
    QWidget* parentWidget = Parent() ? Parent()->ClientWidget() : nullptr;
    // Making the parent's window made the children's windows too.
    if (HandleAllocated())
        return FLink->Widget;
    // CreateWidget sets FLink; UpdateWidget then places and styles the widget, and WidgetCreated
    // runs per-class setup. Windowed children are created next, and alignment runs last with the
    // real sizes.
    QWidget* widget = CreateWidget(parentWidget);
    widget->setObjectName(Name());
    UpdateWidget();
    WidgetCreated();
    // A copy, so children created during the loop cannot disturb it.
    const std::vector<TControl*> children = FControls;
    for (TControl* child : children)
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
            windowed->Handle();
    AlignControls();
    return widget;
}

QWidget* TWinControl::CreateWidget(QWidget* ParentWidget)
{
    auto* widget = new QWidget(ParentWidget);
    // Opaque, so Qt does not clear the widget before WM_ERASEBKGND paints the background.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    FLink = new TWindowLink(this, widget, widget, true);
    return widget;
}

void TWinControl::LinkStandardWidget(QWidget* Widget)
{
    // For Qt's standard widgets: the link does not paint them, and mouse events continue to the
    // widget.
    FLink = new TWindowLink(this, Widget, Widget, false);
}

void TWinControl::SetCaption(const QString& Value)
{
    // An unchanged caption returns early, without reapplying the widget's settings.
    if (Value == Caption())
        return;
    TControl::SetCaption(Value);
    if (HandleAllocated()) {
        // UpdateWidget and WidgetCreated run again so the widget picks up the new text.
        UpdateWidget();
        WidgetCreated();
    }
}

QWidget* TWinControl::ClientWidget()
{
    // Creates the window if needed, so a widget is always returned.
    Handle();
    return FLink->Surface;
}

QWidget* TWinControl::ShowingWidget() const
{
    return HandleAllocated() ? FLink->Surface.data() : TControl::ShowingWidget();
}

void TWinControl::DestroyHandle()
{
    if (!FLink)
        return;
    // FLink and the link's Control are cleared before the widget is deleted, so events and the
    // link's destructor during the deletion find no control to reach.
    TWindowLink* link = FLink;
    FLink = nullptr;
    link->Control = nullptr;
    // Deleting the widget also deletes the link, its child object.
    delete link->Widget.data();
}

void TWinControl::UpdateWidget()
{
    if (!HandleAllocated())
        return;
    QWidget* widget = FLink->Widget;
    // Placing marks the geometry change as the control's own, so Resized ignores it.
    FLink->Placing = true;
    if (!widget->isWindow()) {
        // A child widget sits at its display rectangle on the parent's surface; a top-level window
        // keeps its position here and only takes the size, at least 1x1.
        const TRect r = Parent() && Parent()->FLink ? Parent()->FLink->DisplayRect(this) : BoundsRect();
        widget->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    } else {
        widget->resize(std::max(1, Width()), std::max(1, Height()));
    }
    FLink->Placing = false;
    widget->setEnabled(Enabled());
    if (!Hint().isEmpty() && ShowHint())
        widget->setToolTip(Hint());
    if (!widget->isWindow())
        widget->setVisible(Visible());
    FLink->Surface->setCursor(CursorShapeOf(Cursor()));
    QFont font = LogFontToQFont(Font()->LogFont());
    widget->setFont(font);
}

void TWinControl::BoundsChanged()
{
    // Moves or resizes the widget unless the change came from the widget itself; WM_SIZE is sent
    // either way.
    if (HandleAllocated() && !FLink->Placing) {
        QWidget* widget = FLink->Widget;
        FLink->Placing = true;
        if (widget->isWindow()) {
            widget->move(Left(), Top());
            widget->resize(std::max(1, Width()), std::max(1, Height()));
        } else {
            const TRect r = Parent() && Parent()->FLink ? Parent()->FLink->DisplayRect(this) : BoundsRect();
            widget->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
        }
        FLink->Placing = false;
    }
    Perform(WM_SIZE);
}

void TWinControl::EnabledChanged()
{
    if (HandleAllocated())
        FLink->Widget->setEnabled(Enabled());
    TControl::EnabledChanged();
}

void TWinControl::VisibleChanged()
{
    // Top-level windows are left alone here and shown or hidden by the form's own calls.
    if (HandleAllocated() && !FLink->Widget->isWindow())
        FLink->Widget->setVisible(Visible());
}

void TWinControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SIZE:
        AlignControls();
        Resize();
        break;
    case WM_ERASEBKGND:
        // WParam carries the device context's address from Paint; Result 1 marks the background as
        // erased.
        EraseBackground(reinterpret_cast<TDeviceContext*>(Message.WParam));
        Message.Result = 1;
        break;
    case WM_PAINT:
        Paint();
        break;
    case CM_CHILDCHANGED: {
        // LParam is the child; WParam 1 asks for a windowed child's widget to be created when this
        // control already has one.
        auto* child = reinterpret_cast<TControl*>(Message.LParam);
        if (auto* windowed = dynamic_cast<TWinControl*>(child);
            windowed && Message.WParam == 1 && HandleAllocated() && !windowed->HandleAllocated())
            windowed->Handle();
        // Only an aligned child changes the layout, so only then are the children realigned.
        if (child && child->Align() != alNone)
            AlignControls();
        break;
    }
    default:
        break;
    }
}

void TWinControl::EraseBackground(TDeviceContext* DC)
{
    if (!DC)
        return;
    const TSize size = DC->Caps().Printable;
    // Fills the whole printable area with the control's colour, system colours resolved through
    // the application palette.
    DC->FillRect(Rect(0, 0, size.cx, size.cy), CreateSolidBrush(ScreenColorToRGB(Color())));
}

TRect TWinControl::AlignRect() const
{
    if (HandleAllocated()) {
        const QWidget* surface = FLink->Surface;
        return Rect(0, 0, surface->width(), surface->height());
    }
    return ClientRect();
}

void TWinControl::AlignControls()
{
    // FAligning stops re-entry while children are being placed.
    if (FAligning)
        return;
    FAligning = true;
    // Children take strips off this rectangle in a fixed order: all top children, then bottom,
    // left and right, and client children fill what is left. In 400x300, a 30-high top child gets
    // (0,0,400,30), a 100-wide left child then gets (0,30,100,300), and a client child gets
    // (100,30,400,300).
    TRect space = AlignRect();
    const auto place = [&](TAlign Kind) {
        for (TControl* child : FControls) {
            if (child->Align() != Kind || !child->Visible())
                continue;
            switch (Kind) {
            case alTop:
                child->SetBounds(space.Left, space.Top, space.Width(), child->Height());
                space.Top += child->Height();
                break;
            case alBottom:
                child->SetBounds(space.Left, space.Bottom - child->Height(), space.Width(), child->Height());
                space.Bottom -= child->Height();
                break;
            case alLeft:
                child->SetBounds(space.Left, space.Top, child->Width(), space.Height());
                space.Left += child->Width();
                break;
            case alRight:
                child->SetBounds(space.Right - child->Width(), space.Top, child->Width(), space.Height());
                space.Right -= child->Width();
                break;
            case alClient:
                // Client children share the same remaining space and do not shrink it.
                child->SetBounds(space.Left, space.Top, std::max(0, space.Width()), std::max(0, space.Height()));
                break;
            case alNone:
                break;
            }
        }
    };
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient})
        place(kind);
    FAligning = false;
}

TControl* TWinControl::ControlAtPos(TPoint P) const
{
    // Without a window the hit test uses plain bounds with no scroll offset; with one it uses the
    // link, whose fallback to the control itself is turned into nullptr.
    if (!FLink) {
        for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
            if ((*it)->Visible() && !dynamic_cast<TWinControl*>(*it) && (*it)->BoundsRect().Contains(P))
                return *it;
        return nullptr;
    }
    TControl* target = FLink->Target(P);
    return target == this ? nullptr : target;
}

int TWinControl::PaintSerial() const
{
    return FLink ? FLink->PaintSerial : 0;
}

void TWinControl::SetFocus()
{
    // Creates the window if needed before focusing it.
    Handle()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return HandleAllocated() && FLink->Widget->hasFocus();
}

void TWinControl::PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam)
{
    // The link must exist to receive the event; TWindowLink::event delivers the message later,
    // from the event loop.
    Handle();
    // Qt takes ownership of the posted event and deletes it after delivery.
    QCoreApplication::postEvent(FLink, new TPostedMessage(Msg, WParam, LParam));
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

void TWinControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// --- TScrollBox ---

int TControlScrollBar::MaxPosition() const
{
    // The largest scroll position is the content extent minus the viewport, never below 0: a range
    // of 800 in a 300-wide viewport gives 500.
    const TSize view = static_cast<TScrollBox*>(FControl)->ViewportSize();
    return std::max(0, FRange - (FKind == sbHorizontal ? view.cx : view.cy));
}

void TControlScrollBar::SetVisible(bool Value)
{
    FVisible = Value;
    auto* box = static_cast<TScrollBox*>(FControl);
    if (!box->HandleAllocated())
        return;
    auto* area = static_cast<QAbstractScrollArea*>(box->Handle());
    // Visible means shown when needed, not always shown.
    const Qt::ScrollBarPolicy policy = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (FKind == sbHorizontal)
        area->setHorizontalScrollBarPolicy(policy);
    else
        area->setVerticalScrollBarPolicy(policy);
}

void TControlScrollBar::SetPosition(int Value)
{
    // Clamped to 0..MaxPosition; the Qt bar is set with its signals blocked, so valueChanged does
    // not send a scroll message back into this method.
    const int position = std::clamp(Value, 0, MaxPosition());
    auto* box = static_cast<TScrollBox*>(FControl);
    if (box->HandleAllocated()) {
        auto* area = static_cast<QAbstractScrollArea*>(box->Handle());
        QScrollBar* bar = FKind == sbHorizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
        const QSignalBlocker block(bar);
        bar->setValue(position);
    }
    // The children move only when the position really changed.
    if (position == FPosition)
        return;
    FPosition = position;
    box->ScrollPositionChanged();
}

void TControlScrollBar::SetIncrement(int Value)
{
    // At least 1, so line scrolling always moves; the range is pushed to Qt again to refresh the
    // step.
    FIncrement = std::max(1, Value);
    static_cast<TScrollBox*>(FControl)->UpdateScrollRange();
}

void TControlScrollBar::ScrollMessage(int Code, int Thumb)
{
    const TSize view = static_cast<TScrollBox*>(FControl)->ViewportSize();
    // A page is nine tenths of the viewport, at least 1: a 300-high viewport pages by 270.
    const int page = std::max(1, (FKind == sbHorizontal ? view.cx : view.cy) * 9 / 10);
    switch (Code) {
    case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
    case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
    case SB_PAGEUP: SetPosition(FPosition - page); break;
    case SB_PAGEDOWN: SetPosition(FPosition + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetPosition(Thumb); break;
    case SB_TOP: SetPosition(0); break;
    // SB_BOTTOM passes the full range, and SetPosition clamps it to MaxPosition.
    case SB_BOTTOM: SetPosition(FRange); break;
    default: break;
    }
}

TSize TScrollBox::ViewportSize() const
{
    if (HandleAllocated()) {
        // With a widget the viewport excludes the frame and scroll bars; without one the control's
        // whole size stands in.
        const QWidget* viewport = static_cast<QAbstractScrollArea*>(FLink->Widget.data())->viewport();
        return TSize{viewport->width(), viewport->height()};
    }
    return TSize{Width(), Height()};
}

QWidget* TScrollBox::CreateWidget(QWidget* ParentWidget)
{
    auto* area = new QAbstractScrollArea(ParentWidget);
    area->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    area->setHorizontalScrollBarPolicy(FHorzScrollBar.Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(FVertScrollBar.Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The viewport is the surface, so painting and mouse events go there, while keys and resizes
    // arrive on the outer area.
    FLink = new TWindowLink(this, area, area->viewport(), true);
    // The user's scrolling arrives as the scroll messages keys and code send.
    QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, FLink,
                     [this](int Value) { Perform(WM_HSCROLL, SB_THUMBPOSITION, Value); });
    // FLink as the context object ends both connections when the link is deleted, so the lambdas
    // never run for a control that gave up its window.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, FLink,
                     [this](int Value) { Perform(WM_VSCROLL, SB_THUMBPOSITION, Value); });
    return area;
}

void TScrollBox::WidgetCreated()
{
    auto* area = static_cast<QAbstractScrollArea*>(FLink->Widget.data());
    area->setFrameShape(FBorderStyle == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    // The range needs the viewport, which exists only now.
    UpdateScrollRange();
}

QWidget* TScrollBox::ClientWidget()
{
    Handle();
    return FLink->Surface;
}

TRect TScrollBox::AlignRect() const
{
    const TSize view = ViewportSize();
    return Rect(0, 0, view.cx, view.cy);
}

void TScrollBox::UpdateScrollRange()
{
    // The range is the far edge of the visible unaligned children, since aligned ones follow the
    // viewport: children ending at x 250 and 600 give a horizontal range of 600.
    int right = 0;
    int bottom = 0;
    for (const TControl* child : ControlList()) {
        if (!child->Visible() || child->Align() != alNone)
            continue;
        right = std::max(right, child->Left() + child->Width());
        bottom = std::max(bottom, child->Top() + child->Height());
    }
    FHorzScrollBar.FRange = right;
    FVertScrollBar.FRange = bottom;
    if (HandleAllocated()) {
        auto* area = static_cast<QAbstractScrollArea*>(FLink->Widget.data());
        const TSize view = ViewportSize();
        for (TControlScrollBar* bar : {&FHorzScrollBar, &FVertScrollBar}) {
            QScrollBar* qbar = bar->Kind() == sbHorizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
            // Signals are blocked so that setting the range is not reported as user scrolling.
            const QSignalBlocker block(qbar);
            qbar->setRange(0, bar->MaxPosition());
            qbar->setPageStep(bar->Kind() == sbHorizontal ? view.cx : view.cy);
            qbar->setSingleStep(bar->Increment());
        }
    }
    // Reapplying the position clamps it to the new range and moves the children when that changes
    // it.
    FHorzScrollBar.SetPosition(FHorzScrollBar.Position());
    FVertScrollBar.SetPosition(FVertScrollBar.Position());
}

void TScrollBox::ScrollPositionChanged()
{
    // Windowed unaligned children are moved to their new display rectangles; graphic children are
    // repainted along with the surface.
    for (TControl* child : ControlList())
        if (auto* windowed = dynamic_cast<TWinControl*>(child); windowed && child->Align() == alNone)
            windowed->UpdateWidget();
    if (HandleAllocated())
        FLink->Surface->update();
}

void TScrollBox::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_HSCROLL:
        // The low 16 bits of WParam select the action and LParam carries the thumb position, as
        // the valueChanged connections send them.
        FHorzScrollBar.ScrollMessage(int(Message.WParam & 0xFFFF), int(Message.LParam));
        break;
    case WM_VSCROLL:
        FVertScrollBar.ScrollMessage(int(Message.WParam & 0xFFFF), int(Message.LParam));
        break;
    case WM_SIZE:
        // After alignment and OnResize the range is recomputed for the new viewport.
        TWinControl::WndProc(Message);
        UpdateScrollRange();
        break;
    case CM_CHILDCHANGED:
        TWinControl::WndProc(Message);
        UpdateScrollRange();
        break;
    default:
        TWinControl::WndProc(Message);
        break;
    }
}

// --- TForm ---

namespace {

// Gives the form's key handler each key before the focused control, when
// the form asks for it (KeyPreview).
class TKeyPreviewFilter : public QObject {
public:
    // Installed on the whole application, so it sees key presses meant for any widget, and it acts
    // only on those in this form's window.
    TKeyPreviewFilter(TForm* Form, QWidget* Window) : QObject(Window), Form(Form), Window(Window) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress || !Form->KeyPreview())
            return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        // The key's first receiver: the focused control, or the window when
        // the key was sent to it directly.
        if (!widget || widget->window() != Window || !(widget->hasFocus() || widget == Window))
            return false;
        auto* keyEvent = static_cast<QKeyEvent*>(Event);
        uint16_t key = VirtualKeyOf(keyEvent->key());
        if (key == 0)
            return false;
        // The key goes by address so the form's KeyDown can clear it, and the shift set travels as
        // its bit mask in LParam; the form's WndProc unpacks both.
        Form->Perform(WM_KEYDOWN, intptr_t(&key), intptr_t(ShiftOf(keyEvent->modifiers()).Bits()));
        // A cleared key stops the event before the focused control sees it.
        return key == 0;
    }
    TForm* Form;
    QWidget* Window;
};

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    // Forms start hidden, at 640x480, with the button-face colour.
    SetColor(clBtnFace);
    SetVisible(false);
    SetBounds(0, 0, 640, 480);
}

TForm::~TForm()
{
    // A plain delete (as code that got the form through an interface does)
    // frees the controls while the form is still whole, as Free does.
    if (!ComponentState().Contains(csDestroying)) {
        // Runs these only when the form is not already marked as being destroyed.
        Destroying();
        BeforeDestruction();
    }
    *FAlive = false;
    if (MainForm == this)
        MainForm = nullptr;
    // A ShowModal still waiting is woken; with the form gone it returns mrCancel.
    if (FModalLoop)
        FModalLoop->quit();
}

void TForm::SetWindowState(TWindowState Value)
{
    FWindowState = Value;
    // While the form is hidden or has no window only the value is kept; Show applies it.
    if (!HandleAllocated() || !Visible())
        return;
    QWidget* window = Handle();
    switch (Value) {
    case wsMaximized: window->showMaximized(); break;
    case wsMinimized: window->showMinimized(); break;
    case wsNormal: window->showNormal(); break;
    }
}

void TForm::SetMenu(TMainMenu* Value)
{
    FMenu = Value;
    if (HandleAllocated())
        BuildMenuBar();
}

QWidget* TForm::CreateWidget(QWidget*)
{
    QWidget* window = nullptr;
    TForm* frame = ApplicationMainForm();
    // An MDI child needs a main form of MDI style other than itself; otherwise it becomes an
    // ordinary top-level window.
    if (FFormStyle == fsMDIChild && frame && frame != this && frame->FormStyle() == fsMDIForm) {
        auto* area = qobject_cast<QMdiArea*>(frame->ClientWidget());
        window = new QWidget;
        // addSubWindow wraps the widget in a QMdiSubWindow, which Show then shows as well.
        if (area)
            area->addSubWindow(window);
    } else {
        window = new QWidget(nullptr, FFormStyle == fsStayOnTop ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menu bar always exists, hidden until a menu is set, so BuildMenuBar can fill it at any
    // time.
    FMenuBar = new QMenuBar(window);
    FMenuBar->setVisible(false);
    layout->addWidget(FMenuBar);
    if (FFormStyle == fsMDIForm) {
        // An MDI form's client is the MDI area, which Qt paints itself, so the link below does not
        // paint it.
        FClient = new QMdiArea(window);
    } else {
        FClient = new QWidget(window);
        FClient->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    layout->addWidget(FClient, 1);
    FLink = new TWindowLink(this, window, FClient, FFormStyle != fsMDIForm);
    FKeyFilter = new TKeyPreviewFilter(this, window);
    // Application-wide, so key presses reach the filter before the focused widget; the filter is a
    // child of the window and goes with it.
    QApplication::instance()->installEventFilter(FKeyFilter);
    BuildMenuBar();
    return window;
}

void TForm::BuildMenuBar()
{
    auto* bar = static_cast<QMenuBar*>(FMenuBar);
    bar->clear();
    if (FMenu)
        FMenu->BuildMenuBar(bar);
    bar->setVisible(FMenu != nullptr);
}

void TForm::UpdateWidget()
{
    TWinControl::UpdateWidget();
    if (HandleAllocated())
        Handle()->setWindowTitle(Caption());
}

QWidget* TForm::ClientWidget()
{
    Handle();
    return FClient;
}

TRect TForm::AlignRect() const
{
    if (HandleAllocated() && FClient) {
        // Before the window is shown the layout has not placed the client.
        const int menu = FMenuBar && FMenu ? FMenuBar->sizeHint().height() : 0;
        const int width = FClient->isVisible() ? FClient->width() : Width();
        const int height = FClient->isVisible() ? FClient->height() : std::max(0, Height() - menu);
        return Rect(0, 0, width, height);
    }
    return ClientRect();
}

void TForm::PlaceOnScreen()
{
    // Centres in the available screen area: a 640x480 form on a 1024x768 area goes to (192, 144).
    if (FPosition == poScreenCenter)
        SetBounds((ScreenWidth() - Width()) / 2, (ScreenHeight() - Height()) / 2, Width(), Height());
}

void TForm::Show()
{
    QWidget* window = Handle();
    // The first form shown becomes the main form, which MDI children look for.
    if (!MainForm)
        MainForm = this;
    PlaceOnScreen();
    window->setWindowTitle(Caption());
    // Position and size are applied before showing, so the window opens where the bounds say.
    window->move(Left(), Top());
    window->resize(std::max(1, Width()), std::max(1, Height()));
    SetVisible(true);
    switch (FWindowState) {
    case wsMaximized: window->showMaximized(); break;
    case wsMinimized: window->showMinimized(); break;
    case wsNormal: window->show(); break;
    }
    // An MDI child's wrapping sub-window must be shown too.
    if (QWidget* sub = window->parentWidget(); sub && qobject_cast<QMdiSubWindow*>(sub))
        sub->show();
    if (TApplication::HasDisplay()) {
        window->raise();
        window->activateWindow();
    }
    // Realigns now that the client area has its real size.
    AlignControls();
    if (OnShow)
        OnShow(this);
}

TModalResult TForm::ShowModal()
{
    QWidget* window = Handle();
    // Application modality blocks input to other windows while the loop runs.
    window->setWindowModality(Qt::ApplicationModal);
    FModalResult = mrNone;
    // A weak reference to the alive flag tells, after the loop, whether the form was destroyed
    // during it.
    const std::weak_ptr<bool> alive = FAlive;
    Show();
    QEventLoop loop;
    FModalLoop = &loop;
    // When something during Show already set a modal result, the loop is skipped.
    if (FModalResult == mrNone)
        loop.exec();
    // A destroyed form's members are not touched, and the call reports mrCancel.
    if (alive.expired() || !*alive.lock())
        return mrCancel;
    FModalLoop = nullptr;
    if (HandleAllocated()) {
        Handle()->hide();
        Handle()->setWindowModality(Qt::NonModal);
    }
    SetVisible(false);
    return FModalResult;
}

void TForm::SetModalResult(TModalResult Value)
{
    FModalResult = Value;
    // Any result other than mrNone ends a running modal loop.
    if (Value != mrNone && FModalLoop)
        FModalLoop->quit();
}

bool TForm::Showing() const
{
    return HandleAllocated() && FLink->Widget->isVisible();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    // caHide is the default action; OnClose may change it.
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caNone: return;
    case caMinimize: SetWindowState(wsMinimized); return;
    case caHide:
    case caFree:
        if (HandleAllocated())
            Handle()->hide();
        SetVisible(false);
        // Closing a modal form that has no result makes ShowModal return mrCancel.
        if (FModalLoop) {
            if (FModalResult == mrNone)
                FModalResult = mrCancel;
            FModalLoop->quit();
        }
        if (action == caFree)
            Release();
        return;
    }
}

void TForm::Release()
{
    // Freeing is deferred to the event loop so the caller, often one of this form's own handlers,
    // returns first; the alive flag skips the call when the form is destroyed in the meantime.
    const std::weak_ptr<bool> alive = FAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
            if (alive.expired())
                return;
            // A modal loop still running returns first; ShowModal's caller
            // sees the form gone through its alive flag.
            if (FModalLoop) {
                // The loop is quit and the release queued again, so ShowModal unwinds before the
                // form is freed.
                FModalLoop->quit();
                Release();
                return;
            }
            Free();
        },
        Qt::QueuedConnection);
}

void TForm::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CLOSE:
        Close();
        break;
    case WM_KEYDOWN:
        // Unpacks what TKeyPreviewFilter packed: the key's address and the shift bits.
        KeyDown(*reinterpret_cast<uint16_t*>(Message.WParam), TShiftState::FromBits(uint64_t(Message.LParam)));
        break;
    default:
        TWinControl::WndProc(Message);
        break;
    }
}

void CreateFormItems(TForm& Form, const std::vector<TFormItem>& Items)
{
    // Items are created in order, so an item's parent, looked up by name, must come earlier in the
    // list.
    for (const TFormItem& item : Items) {
        TControl* control = item.Make(&Form);
        control->SetName(item.Name);
        TWinControl* parent = &Form;
        if (!item.Parent.isEmpty())
            parent = &ComponentNamed<TWinControl>(Form, item.Parent);
        control->SetParent(parent);
        // Bounds are set after the parent, so a child is placed on the right surface; alignment is
        // set last.
        control->SetBoundsRect(item.Bounds);
        if (!item.Caption.isEmpty())
            control->SetCaption(item.Caption);
        if (!item.Hint.isEmpty()) {
            control->SetHint(item.Hint);
            control->SetShowHint(true);
        }
        control->SetAlign(item.Align);
    }
}

// --- The screen ---

int ScreenWidth()
{
    // Without a display fixed sizes are returned.
    if (!TApplication::HasDisplay())
        return 1024;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

int ScreenHeight()
{
    if (!TApplication::HasDisplay())
        return 768;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 768;
}

TColor ScreenColorToRGB(TColor Color)
{
    // Colours that are not system colours, and any colour when there is no widget application to
    // supply a palette, go through ColorToRGB.
    if (!IsSystemColor(Color) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return ColorToRGB(Color);
    const QPalette palette = QApplication::palette();
    QColor c;
    // The low byte of a system colour selects the palette role.
    switch (Color & 0xFF) {
    case COLOR_BTNFACE: c = palette.color(QPalette::Button); break;
    case COLOR_WINDOW: c = palette.color(QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = palette.color(QPalette::WindowText); break;
    case COLOR_BTNTEXT: c = palette.color(QPalette::ButtonText); break;
    case COLOR_HIGHLIGHT: c = palette.color(QPalette::Highlight); break;
    case COLOR_HIGHLIGHTTEXT: c = palette.color(QPalette::HighlightedText); break;
    case COLOR_BTNSHADOW: c = palette.color(QPalette::Dark); break;
    case COLOR_BTNHIGHLIGHT: c = palette.color(QPalette::Light); break;
    default: return ColorToRGB(Color);
    }
    return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

TForm* ApplicationMainForm()
{
    return MainForm;
}

void SetApplicationMainForm(TForm* Form)
{
    MainForm = Form;
}

}  // namespace ivo
