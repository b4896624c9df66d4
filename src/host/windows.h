#pragma once

// Forms: top-level windows made of host controls, shown modally (with their
// own message loop) or not, staying on top, or as MDI children of an MDI
// frame. And what windows need of the screen.
//
// A form's components are usually made from one table (TFormItem rows):
// name, class, parent, bounds, caption and alignment; its behaviour lives in
// named handlers that the form attaches after making the table.

#include "host/controls.h"
#include "host/sysutils.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QObject;

#pragma GCC visibility push(default)
namespace ivo {

class TMainMenu;

enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TPosition : uint8_t { poDesigned, poScreenCenter };

using TModalResult = int;
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

using TCloseEvent = std::function<void(TPersistent* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TPersistent* Sender, bool& CanClose)>;

class TForm : public TWinControl {
    IVO_CLASS(TForm, TWinControl)

public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TFormStyle FormStyle() const { return FFormStyle; }
    // Takes effect when the window is next made.
    void SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    // The form sees keys before the control that has the focus.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    // The form's main menu; not owned.
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* Value);

    // Shows the window and returns at once.
    void Show();
    // Shows the window and runs a message loop until ModalResult is set or
    // the window is closed (then mrCancel); returns ModalResult.
    TModalResult ShowModal();
    bool Modal() const { return FModalLoop != nullptr; }
    TModalResult ModalResult() const { return FModalResult; }
    // A non-zero result ends ShowModal.
    void SetModalResult(TModalResult Value);
    // Asks OnCloseQuery, then OnClose decides: hide (the default), free the
    // form later (caFree), or nothing.
    void Close();
    // Frees the form on the next pass of the message loop, so that a
    // handler of the form may still return into it.
    void Release();
    // The window is shown on the screen.
    bool Showing() const;

    QWidget* ClientWidget() override;
    TRect AlignRect() const override;

    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnShow;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void UpdateWidget() override;
    void WndProc(TMessage& Message) override;
    virtual bool CloseQuery();
    virtual void DoClose(TCloseAction& Action);

private:
    void BuildMenuBar();
    void PlaceOnScreen();

    TFormStyle FFormStyle = fsNormal;
    TWindowState FWindowState = wsNormal;
    TPosition FPosition = poDesigned;
    bool FKeyPreview = false;
    TMainMenu* FMenu = nullptr;
    TModalResult FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    QWidget* FClient = nullptr;
    QWidget* FMenuBar = nullptr;
    QObject* FKeyFilter = nullptr;
    // Cleared when the form goes, for work queued on it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

public:
    // Stays true while the form lives; for code that may outlive it.
    std::weak_ptr<bool> AliveFlag() const { return FAlive; }
};

// One component of a form's table. Make creates it with the form as owner.
struct TFormItem {
    QString Name;
    TControl* (*Make)(TComponent* Owner);
    QString Parent = {};  // empty: the form
    TRect Bounds;       // left, top, right, bottom
    QString Caption = {};
    TAlign Align = alNone;
    QString Hint = {};
};

template <class T>
TControl* MakeControl(TComponent* Owner)
{
    return new T(Owner);
}

// Makes the rows' components on Form, in order (a parent before its
// children), names them and places them.
void CreateFormItems(TForm& Form, const std::vector<TFormItem>& Items);

// The component Name of Owner as a T; raises EComponentError when there is
// none of that class.
template <class T>
T& ComponentNamed(const TComponent& Owner, const QString& Name)
{
    if (auto* found = dynamic_cast<T*>(Owner.FindComponent(Name)))
        return *found;
    throw EComponentError(QStringLiteral("No component %1 of class %2").arg(Name, QString::fromLatin1(T::StaticClassInfo().Name)));
}

// --- The screen ---

// Available screen size in pixels (1024 × 768 without a display).
int ScreenWidth();
int ScreenHeight();
// A colour's RGB value on the screen: system colours (button face and the
// others) come from the screen's palette where there is one.
TColor ScreenColorToRGB(TColor Color);

// The application's main form (the first form shown unless set); null
// while there is none. An MDI child's window goes into it when it is an
// MDI frame (fsMDIForm).
TForm* ApplicationMainForm();
void SetApplicationMainForm(TForm* Form);

}  // namespace ivo
#pragma GCC visibility pop
