/*
 * Tests the application helpers in a process without a display. ProcessMessages must deliver
 * posted events and zero-delay timers. CallGuarded must turn exceptions into false plus a message
 * to OnException, while Abort gives false without a message. MessageBox and the screen resolution
 * must fall back to fixed defaults.
 */
#include "host/application.h"
#include "host/sysutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ivo;

namespace {

// Collects every message sent to the static OnException handler. The destructor clears the handler
// so later tests do not call into a destroyed capture.
struct HandlerCapture {
    QStringList messages;
    HandlerCapture()
    {
        TApplication::OnException = [this](const QString& m) { messages << m; };
    }
    ~HandlerCapture() { TApplication::OnException = nullptr; }
};

// Counts the events of one custom type it receives.
class EventCounter : public QObject {
public:
    // An offset from QEvent::User keeps the type within the range Qt leaves for application
    // events.
    static constexpr QEvent::Type Kind = QEvent::Type(QEvent::User + 17);
    int Count = 0;

protected:
    bool event(QEvent* E) override
    {
        if (E->type() != Kind)
            return QObject::event(E);
        ++Count;
        return true;
    }
};

}  // namespace

TEST(TApplication, ProcessMessagesDeliversPostedEventsAtEveryCall)
{
    EventCounter counter;
    for (int i = 1; i <= 3; ++i) {
        QCoreApplication::postEvent(&counter, new QEvent(EventCounter::Kind));
        // One call per post, checked straight away. For example, the third pass expects a count of
        // 3.
        TApplication::ProcessMessages();
        EXPECT_EQ(counter.Count, i) << "calls in quick succession still deliver what was posted";
    }
}

TEST(TApplication, TimersFireWhileALoopKeepsProcessingMessages)
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    QElapsedTimer waited;
    waited.start();
    // The 5000 ms cap ends the loop if the zero-delay timer never fires, so the test fails instead
    // of hanging.
    while (!fired && waited.elapsed() < 5000)
        TApplication::ProcessMessages();
    EXPECT_TRUE(fired);
}

TEST(TApplication, GuardedHandlersReportErrorsAndGoOn)
{
    HandlerCapture capture;
    EXPECT_TRUE(CallGuarded([] {}));
    // Both the library's own exception and a standard one give false, and each has its message
    // passed to OnException in order.
    EXPECT_FALSE(CallGuarded([] { throw EConvertError("'x' is not a valid integer value"); }));
    EXPECT_FALSE(CallGuarded([] { throw std::runtime_error("plain C++ error"); }));
    // A null callable counts as success and reports nothing.
    EXPECT_TRUE(CallGuarded(nullptr)) << "no handler assigned";
    EXPECT_EQ(capture.messages, (QStringList{"'x' is not a valid integer value", "plain C++ error"}));
}

TEST(TApplication, SilentAbortIsNeverReported)
{
    HandlerCapture capture;
    // Abort throws from inside the callable. CallGuarded still returns false, but no message
    // reaches OnException.
    EXPECT_FALSE(CallGuarded([] { Abort(); }));
    EXPECT_TRUE(capture.messages.isEmpty());
}

TEST(TApplication, HeadlessDefaults)
{
    EXPECT_FALSE(TApplication::HasDisplay());
    EXPECT_EQ(TApplication::ScreenPixelsPerInch(), 96);
    // With no display and no OnMessageBox, MessageBox answers IDYES without asking. Once a handler
    // is assigned, its answer is returned.
    EXPECT_EQ(TApplication::MessageBox("Abort?", "Title", TApplication::MB_YESNOCANCEL), TApplication::IDYES);
    TApplication::OnMessageBox = [](const QString&, const QString&, int) { return int(TApplication::IDNO); };
    EXPECT_EQ(TApplication::MessageBox("Abort?", "Title", TApplication::MB_YESNOCANCEL), TApplication::IDNO);
    TApplication::OnMessageBox = nullptr;
    TApplication::ProcessMessages();
}
