#pragma once

// Driving the designer as a user does: mouse events delivered to the window
// under a point of the surface, the components by name, the messages the
// designer shows, and the demo forms.

#include "formdesigner/designsurface.h"
#include "formdesigner/inspector.h"
#include "formdesigner/mainwindow.h"
#include "host/application.h"
#include "host/controls.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QTextStream>

#include <ostream>

namespace ivo {
// Readable failures for texts.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
}  // namespace ivo

namespace ivo::test {

inline QString ExampleFile(const char* Name)
{
    return QStringLiteral(IVO_EXAMPLES_DIR "/") + QLatin1String(Name);
}

inline QByteArray ExampleText(const char* Name)
{
    QFile file(ExampleFile(Name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the designer's message boxes with Answer and keeps their texts.
class TMessageCatcher {
public:
    explicit TMessageCatcher(int Answer = TApplication::IDOK)
    {
        TApplication::OnMessageBox = [this, Answer](const QString& Text, const QString&, int) {
            Messages << Text;
            return Answer;
        };
    }
    ~TMessageCatcher() { TApplication::OnMessageBox = nullptr; }
    TMessageCatcher(const TMessageCatcher&) = delete;
    TMessageCatcher& operator=(const TMessageCatcher&) = delete;

    QStringList Messages;
};

template <class T = TControl>
T* Named(TDesignSurface& Surface, const QString& Name)
{
    return dynamic_cast<T*>(Surface.GetComponent(Name));
}

// The window a click at P (FormWidget coordinates) reaches, and P in it.
inline QWidget* WindowAt(TDesignSurface& Surface, QPoint P, QPoint& Local)
{
    QWidget* form = Surface.FormWidget();
    QWidget* target = form->childAt(P);
    if (!target)
        target = form;
    Local = target->mapFrom(form, P);
    return target;
}

inline void SendMouse(TDesignSurface& Surface, QEvent::Type Type, QPoint P, Qt::MouseButton Button,
                      Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QPoint local;
    QWidget* target = WindowAt(Surface, P, local);
    QMouseEvent event(Type, QPointF(local), QPointF(target->mapToGlobal(local)), Button, Buttons, Modifiers);
    QApplication::sendEvent(target, &event);
}

inline void Click(TDesignSurface& Surface, QPoint P, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    SendMouse(Surface, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Modifiers);
    SendMouse(Surface, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Modifiers);
}

// Press at From, move in steps to To, release there.
inline void Drag(TDesignSurface& Surface, QPoint From, QPoint To, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    SendMouse(Surface, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Modifiers);
    for (int step = 1; step <= 4; ++step)
        SendMouse(Surface, QEvent::MouseMove, From + (To - From) * step / 4, Qt::NoButton, Qt::LeftButton, Modifiers);
    SendMouse(Surface, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton, Modifiers);
}

inline void Key(TDesignSurface& Surface, Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QTest::keyClick(Surface.FormWidget(), K, Modifiers);
}

// Types Text into an inspector row's line edit (or editable drop-down) as a
// user does: select all, type, press Return.
inline void TypeInto(QWidget* Editor, const QString& Text)
{
    Editor->setFocus();
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Editor, Text);
    QTest::keyClick(Editor, Qt::Key_Return);
}

inline QRect RectOf(TDesignSurface& Surface, const QString& Name)
{
    return Surface.ControlRect(Named(Surface, Name));
}

// A point near the middle of the named control where a click reaches the
// control itself: for a band, a place where no label lies and no other
// band covers it.
inline QPoint VisiblePoint(TDesignSurface& Surface, const QString& Name)
{
    TControl* control = Named(Surface, Name);
    const QRect r = Surface.ControlRect(control);
    for (int dy = 0; dy <= r.height() / 2; dy += 2)
        for (int dx = 0; dx <= r.width() / 2; dx += 4)
            for (const QPoint sign : {QPoint(1, 1), QPoint(-1, 1), QPoint(1, -1), QPoint(-1, -1)}) {
                const QPoint p = r.center() + QPoint(sign.x() * dx, sign.y() * dy);
                if (Surface.ControlAt(p) == control)
                    return p;
            }
    return r.center();
}

}  // namespace ivo::test
