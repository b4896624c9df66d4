/*
 * Tests the host's window layer on Qt widgets: alignment of child controls, and widgets made on
 * show and destroyed with their controls. Also tested are graphic controls that paint on and take
 * the mouse from their parent's widget, posted messages, modal forms and closing. The rest covers
 * menus as actions, standard controls, tool and status bars, MDI and stay-on-top forms, and screen
 * queries. Events go in directly through sendEvent and sendPostedEvents, so no user is needed.
 * Modal loops are ended from zero-delay timers that fire once ShowModal's loop runs.
 */
#include "host/windows.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/menus.h"
#include "host/stdctrls.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace ivo {
namespace {

// Sends a press and then a release of the same button at At, in widget coordinates, straight to
// Widget. The release has no buttons held, as after a real click.
void SendClick(QWidget* Widget, QPoint At, Qt::MouseButton Button = Qt::LeftButton)
{
    const QPointF global = Widget->mapToGlobal(QPointF(At));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), global, Button, Button, Qt::NoModifier);
    QApplication::sendEvent(Widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), global, Button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &release);
}

// A control that paints itself one colour and counts what reaches it.
class TProbe : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int Downs = 0;

protected:
    // Fills its whole rectangle red, so a grab of the parent shows where it was painted.
    void Paint() override { PaintDC()->Painter()->fillRect(0, 0, Width(), Height(), Qt::red); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override
    {
        ++Downs;
        LastX = X;
        // Passing on to the base keeps whatever the base does on a mouse down.
        TGraphicControl::MouseDown(Button, Shift, X, Y);
    }

public:
    int LastX = -1;
};

class TMessageProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<uint32_t> Seen;

protected:
    void WndProc(TMessage& Message) override
    {
        // Records only messages from WM_USER up to, not including, CM_CHILDCHANGED, so other
        // traffic stays out of Seen. Every message still reaches the base.
        if (Message.Msg >= WM_USER && Message.Msg < CM_CHILDCHANGED)
            Seen.push_back(Message.Msg);
        TCustomControl::WndProc(Message);
    }
};

TEST(Windows, AlignedChildrenShareTheClientArea)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* top = new TPanel(&form);
    top->SetParent(&form);
    top->SetHeight(30);
    top->SetAlign(alTop);
    auto* right = new TPanel(&form);
    right->SetParent(&form);
    right->SetWidth(100);
    right->SetAlign(alRight);
    auto* client = new TPanel(&form);
    client->SetParent(&form);
    client->SetAlign(alClient);
    // alTop takes the full width at the top, and alRight the right 100 pixels below it. alClient
    // takes the rest: 400 - 100 = 300 wide and 300 - 30 = 270 high.
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 30));
    EXPECT_EQ(right->BoundsRect(), Rect(300, 30, 400, 300));
    EXPECT_EQ(client->BoundsRect(), Rect(0, 30, 300, 300));
    // Hiding one gives its place to the others.
    right->SetVisible(false);
    EXPECT_EQ(client->BoundsRect(), Rect(0, 30, 400, 300));
}

TEST(Windows, WindowsAreMadeWhenShownAndGoWithTheirControls)
{
    auto* form = new TForm(nullptr);
    form->SetName(QStringLiteral("Form1"));
    auto* panel = new TPanel(form);
    panel->SetName(QStringLiteral("Panel1"));
    panel->SetParent(form);
    // No widget exists until the form is shown; Show also makes the widgets of its children.
    EXPECT_FALSE(panel->HandleAllocated());
    form->Show();
    ASSERT_TRUE(panel->HandleAllocated());
    QPointer<QWidget> window = form->Handle();
    QPointer<QWidget> panelWindow = panel->Handle();
    // The panel's name becomes its widget's object name, and that widget is found among the form
    // widget's children.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Panel1")), panelWindow.data());
    panel->Free();
    // QPointer turns null when its widget is deleted, so this checks that Free destroys the widget
    // at once.
    EXPECT_TRUE(panelWindow.isNull());
    form->Free();
    EXPECT_TRUE(window.isNull());
}

TEST(Windows, GraphicControlsPaintOnTheirParentAndGetItsMouse)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* probe = new TProbe(&form);
    probe->SetParent(&form);
    probe->SetBounds(50, 20, 40, 30);
    int clicks = 0;
    probe->OnClick = [&](TPersistent*) { ++clicks; };
    form.Show();
    // The probe has no widget of its own and shows only in the grab of the form's client widget.
    // (60,30) lies inside its rectangle, 50..90 by 20..50, and (10,10) lies outside.
    const QImage shot = form.ClientWidget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(60, 30)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(10, 10)), QColor(Qt::red));
    SendClick(form.ClientWidget(), QPoint(55, 25));
    EXPECT_EQ(probe->Downs, 1);
    // The click at (55,25) on the parent reaches the probe in its own coordinates: 55 - 50 = 5.
    EXPECT_EQ(probe->LastX, 5);
    EXPECT_EQ(clicks, 1);
    // A right click is a mouse down, not a click.
    SendClick(form.ClientWidget(), QPoint(55, 25), Qt::RightButton);
    EXPECT_EQ(probe->Downs, 2);
    EXPECT_EQ(clicks, 1);
}

TEST(Windows, GraphicControlsPaintOnAStandardWidgetToo)
{
    // A label in a group box shows over the box's own painting.
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    auto* group = new TGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(10, 10, 180, 100);
    group->SetCaption(QStringLiteral("Range"));
    auto* probe = new TProbe(&form);
    probe->SetParent(group);
    probe->SetBounds(40, 40, 30, 20);
    form.Show();
    // The parent here is a group box that paints itself. The probe at (40,40) in the box covers
    // (50,50) of the box's grab, drawn over the box's painting.
    const QImage shot = group->Handle()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(20, 80)), QColor(Qt::red));
}

TEST(Windows, PostedMessagesArriveOnTheNextPass)
{
    TForm form(nullptr);
    auto* probe = new TMessageProbe(&form);
    probe->SetParent(&form);
    // PostMessage only queues the message. Nothing arrives until posted events are sent, and then
    // the messages come in the order they were posted.
    probe->PostMessage(WM_USER + 1);
    probe->PostMessage(WM_USER + 2);
    EXPECT_TRUE(probe->Seen.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(probe->Seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
}

TEST(Windows, AMessageForAControlThatIsGoneIsDropped)
{
    auto* form = new TForm(nullptr);
    auto* probe = new TMessageProbe(form);
    probe->SetParent(form);
    probe->PostMessage(WM_USER + 1);
    // Freeing the form destroys the probe while its message is still queued. Sending posted events
    // afterwards must then pass over it; the test only needs to get through.
    form->Free();
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

TEST(Windows, AButtonsModalResultEndsShowModal)
{
    TForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->SetName(QStringLiteral("OkButton"));
    ok->SetParent(&form);
    ok->SetModalResult(mrOk);
    // The timer fires once ShowModal's loop runs. Clicking a button that has a modal result ends
    // the loop with that result and hides the form.
    QTimer::singleShot(0, [&] { ok->Click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Showing());
}

TEST(Windows, ClosingAModalFormGivesCancel)
{
    TForm form(nullptr);
    // Closing a modal form without a modal result ends its loop with mrCancel.
    QTimer::singleShot(0, [&] { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Windows, CloseFreesAFormThatAsksForIt)
{
    auto* form = new TForm(nullptr);
    // The weak pointer expires when the form is destroyed, so it shows whether the form was freed
    // without touching a deleted object.
    const std::weak_ptr<bool> alive = form->AliveFlag();
    bool asked = false;
    // The first query refuses and the second allows, so only the second Close goes through.
    form->OnCloseQuery = [&](TPersistent*, bool& CanClose) {
        CanClose = asked;
        asked = true;
    };
    form->OnClose = [](TPersistent*, TCloseAction& Action) { Action = caFree; };
    form->Show();
    form->Close();
    EXPECT_TRUE(form->Showing());
    form->Close();
    // caFree defers the freeing: the form is still alive after Close and goes only when posted
    // events are sent.
    EXPECT_FALSE(alive.expired());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(alive.expired());
}

TEST(Windows, MenuItemsAreActions)
{
    TForm form(nullptr);
    auto* menu = new TMainMenu(&form);
    auto* file = new TMenuItem(&form);
    file->SetCaption(QStringLiteral("&File"));
    auto* open = new TMenuItem(&form);
    open->SetName(QStringLiteral("Open1"));
    open->SetCaption(QStringLiteral("&Open"));
    open->SetShortCut(QStringLiteral("Ctrl+O"));
    int opened = 0;
    open->OnClick = [&](TPersistent*) { ++opened; };
    menu->Items()->Add(file);
    file->Add(open);
    form.SetMenu(menu);
    form.Show();
    // Each menu item is backed by a QAction that carries its shortcut, runs OnClick when triggered
    // and follows SetEnabled.
    EXPECT_EQ(open->Action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    open->Action()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(menu->Items()->Find(QStringLiteral("Open")), open);
    open->SetEnabled(false);
    EXPECT_FALSE(open->Action()->isEnabled());
}

TEST(Windows, StandardControlsKeepTheirValues)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->SetItemIndex(1);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText(QStringLiteral("12"));
    auto* first = new TRadioButton(&form);
    first->SetParent(&form);
    auto* second = new TRadioButton(&form);
    second->SetParent(&form);
    first->SetChecked(true);
    // Radio buttons with the same parent exclude each other, so checking second unchecks first.
    second->SetChecked(true);
    // Values set before the widgets exist must survive their creation on Show.
    form.Show();
    EXPECT_EQ(combo->Text(), QStringLiteral("b"));
    EXPECT_EQ(edit->Text(), QStringLiteral("12"));
    EXPECT_FALSE(first->Checked());
    EXPECT_TRUE(second->Checked());
    edit->SetText(QStringLiteral("34"));
    EXPECT_EQ(edit->Text(), QStringLiteral("34"));
}

TEST(Windows, AToolBarPlacesItsButtonsSideBySide)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* bar = new TToolBar(&form);
    bar->SetParent(&form);
    auto* first = new TSpeedButton(&form);
    first->SetParent(bar);
    auto* second = new TSpeedButton(&form);
    second->SetParent(bar);
    auto* status = new TStatusBar(&form);
    status->SetParent(&form);
    // The tool bar takes the top 29 pixels across the 300-wide form. Its buttons are 23 wide with
    // 2 pixels before each, so the second starts at 27. The status bar takes the bottom 20 pixels.
    EXPECT_EQ(bar->BoundsRect(), Rect(0, 0, 300, 29));
    EXPECT_EQ(first->Left(), 2);
    EXPECT_EQ(second->Left(), 2 + 23 + 2);
    EXPECT_EQ(status->BoundsRect(), Rect(0, 180, 300, 200));
}

TEST(Windows, AnMdiChildGoesIntoTheMainFormsFrame)
{
    TForm frame(nullptr);
    frame.SetFormStyle(fsMDIForm);
    // The MDI child finds its frame through the application's main form, so that is set before the
    // child is shown. It is cleared at the end so later tests do not see this frame.
    SetApplicationMainForm(&frame);
    frame.Show();
    TForm child(nullptr);
    child.SetFormStyle(fsMDIChild);
    child.Show();
    // The child's widget is not a top-level window; it lies among the descendants of the frame's
    // client widget.
    EXPECT_FALSE(child.Handle()->isWindow() && child.Handle()->parentWidget() == nullptr);
    EXPECT_EQ(frame.ClientWidget()->findChildren<QWidget*>().contains(child.Handle()), true);
    TForm loose(nullptr);
    loose.SetFormStyle(fsStayOnTop);
    loose.Show();
    EXPECT_TRUE(loose.Handle()->windowFlags() & Qt::WindowStaysOnTopHint);
    SetApplicationMainForm(nullptr);
}

TEST(Windows, TheScreenAnswersWithoutADisplay)
{
    // Screen sizes are positive even without a display. A plain colour passes through
    // ScreenColorToRGB unchanged, and a system colour comes back as a plain one.
    EXPECT_GT(ScreenWidth(), 0);
    EXPECT_GT(ScreenHeight(), 0);
    EXPECT_EQ(ScreenColorToRGB(clRed), clRed);
    EXPECT_FALSE(IsSystemColor(ScreenColorToRGB(clBtnFace)));
}

}  // namespace
}  // namespace ivo
