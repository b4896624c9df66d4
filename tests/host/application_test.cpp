#include "host/application.h"
#include "host/sysutils.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ivo;

namespace {

struct HandlerCapture {
    QStringList messages;
    HandlerCapture()
    {
        TApplication::OnException = [this](const QString& m) { messages << m; };
    }
    ~HandlerCapture() { TApplication::OnException = nullptr; }
};

}  // namespace

TEST(TApplication, GuardedHandlersReportErrorsAndGoOn)
{
    HandlerCapture capture;
    EXPECT_TRUE(CallGuarded([] {}));
    EXPECT_FALSE(CallGuarded([] { throw EConvertError("'x' is not a valid integer value"); }));
    EXPECT_FALSE(CallGuarded([] { throw std::runtime_error("plain C++ error"); }));
    EXPECT_TRUE(CallGuarded(nullptr)) << "no handler assigned";
    EXPECT_EQ(capture.messages, (QStringList{"'x' is not a valid integer value", "plain C++ error"}));
}

TEST(TApplication, SilentAbortIsNeverReported)
{
    HandlerCapture capture;
    EXPECT_FALSE(CallGuarded([] { Abort(); }));
    EXPECT_TRUE(capture.messages.isEmpty());
}

TEST(TApplication, HeadlessDefaults)
{
    EXPECT_FALSE(TApplication::HasDisplay());
    EXPECT_EQ(TApplication::ScreenPixelsPerInch(), 96);
    EXPECT_EQ(TApplication::MessageBox("Abort?", "Title", TApplication::MB_YESNOCANCEL), TApplication::IDYES);
    TApplication::OnMessageBox = [](const QString&, const QString&, int) { return int(TApplication::IDNO); };
    EXPECT_EQ(TApplication::MessageBox("Abort?", "Title", TApplication::MB_YESNOCANCEL), TApplication::IDNO);
    TApplication::OnMessageBox = nullptr;
    TApplication::ProcessMessages();
}
