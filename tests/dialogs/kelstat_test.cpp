// The run's status window and the abort question: texts, the page's status
// reports, and the three answers while a report is generated.

#include "dialogs/kelstat.h"

#include "dialog_support.h"
#include "dialogs/ivodialogs.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "preview/ivopstat.h"
#include "printing/printer_spooler.h"

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::PrintedReport;

class StatusWindow : public testing::Test {
protected:
    void SetUp() override { IvoInstallDialogs(); }
    void TearDown() override
    {
        test::StopPlaying();
        IvoAskAbort = KelAskAbort;
        TApplication::OnMessageBox = nullptr;
        TApplication::ProcessMessages();
    }
};

TEST_F(StatusWindow, TheAbortQuestionAsksWithTheTablesThreeLines)
{
    QString text;
    QString caption;
    int flags = -1;
    const struct {
        int Button;
        int Answer;
    } cases[] = {{TApplication::IDYES, mrYes}, {TApplication::IDNO, mrNo}, {TApplication::IDCANCEL, mrCancel}};
    for (const auto& c : cases) {
        TApplication::OnMessageBox = [&, Button = c.Button](const QString& Text, const QString& Caption, int Flags) {
            text = Text;
            caption = Caption;
            flags = Flags;
            return Button;
        };
        EXPECT_EQ(KelAskAbort(), c.Answer);
    }
    EXPECT_EQ(caption, QStringLiteral("Abort Report?"));
    EXPECT_EQ(text, QStringLiteral("Yes      - Discard Report\rNo       - Retain partial report\r"
                                   "Cancel - Continue generating report"));
    EXPECT_EQ(flags, TApplication::MB_YESNOCANCEL);
}

TEST_F(StatusWindow, ShowsTheTablesTextsAndThePagesProgress)
{
    PrintedReport f(1);
    auto* window = new TFormPrintStatus(nullptr);
    window->SetReport(f.Report);
    window->Show();
    EXPECT_EQ(window->Caption(), QStringLiteral("Print Status"));
    EXPECT_EQ(window->lbPage().Caption(), QStringLiteral("Page:"));
    EXPECT_EQ(window->abortbutton().Caption(), QStringLiteral("Abort"));
    EXPECT_EQ(window->pagenumber().Caption(), QStringLiteral("1"));
    EXPECT_TRUE(window->abortbutton().Default());

    window->UpdateStatus(f.Page, ssGenerating);
    EXPECT_EQ(window->lbWait().Caption(), QStringLiteral("Generating, Please Wait ..."));
    EXPECT_EQ(window->pagenumber().Caption(), QString::number(f.Page->PageNumber()));
    window->UpdateStatus(f.Page, ssPrinting);
    EXPECT_EQ(window->lbWait().Caption(), QStringLiteral("Printing, Please Wait..."));

    // The end of the pass: the window takes its handler off the page and
    // goes.
    f.Page->OnUpdateStatus = [](TKelPage*, TKelStatus) {};
    std::weak_ptr<bool> alive = window->AliveFlag();
    window->UpdateStatus(f.Page, ssEnd);
    EXPECT_FALSE(f.Page->OnUpdateStatus);
    EXPECT_TRUE(window->Closing);
    EXPECT_FALSE(window->Showing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TApplication::ProcessMessages();
    EXPECT_TRUE(alive.expired());
}

// Answers the abort question with Answer the first time it is asked, once
// the report's page is at Page; Asked counts the questions.
void AbortAtPage(TKelReport* Report, int Page, int Answer, int& Asked, bool ByCloseBox = false)
{
    IvoAskAbort = [&Asked, Answer] {
        ++Asked;
        return Asked == 1 ? Answer : mrCancel;
    };
    test::Play([=] {
        TKelPage* page = Report->GroupPage();
        if (!page || page->PageNumber() < Page)
            return false;
        QWidget* window = test::WindowTitled(QStringLiteral("Print Status"));
        if (!window)
            return false;
        if (ByCloseBox)
            window->close();
        else
            test::ClickChild(window, QStringLiteral("abortbutton"));
        return true;
    });
}

TEST_F(StatusWindow, TheThreeAnswersDiscardKeepOrFinishTheReport)
{
    IVO_REQUIRE_SPOOLER();
    Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
    struct Case {
        const char* Name;
        int Answer;
    };
    std::map<int, int> pagesPrinted;  // answer -> pages of its job; -1: no job
    for (const Case& c : {Case{"yes", mrYes}, Case{"no", mrNo}, Case{"cancel", mrCancel}}) {
        PrintedReport f(60);
        f.ToPrinter();
        int asked = 0;
        AbortAtPage(f.Report, 3, c.Answer, asked);
        const size_t before = SpooledJobs(QStringLiteral("Office")).size();
        f.Report->Run();
        test::StopPlaying();
        EXPECT_EQ(asked, 1) << c.Name;
        EXPECT_FALSE(f.Report->Printing()) << c.Name;
        const std::vector<TSpooledJob> jobs = test::JobsAfter(QStringLiteral("Office"), before);
        pagesPrinted[c.Answer] =
            jobs.empty() ? -1 : test::PdfPageCount(test::TTestSpooler::Instance()->JobDocument(jobs.back().Id));
        TApplication::ProcessMessages();
        EXPECT_EQ(test::WindowTitled(QStringLiteral("Print Status")), nullptr) << c.Name;
    }
    // Yes: the report is discarded; No: the pages made so far; Cancel: all.
    EXPECT_EQ(pagesPrinted[mrYes], -1);
    EXPECT_GE(pagesPrinted[mrNo], 2);
    EXPECT_GT(pagesPrinted[mrCancel], pagesPrinted[mrNo]);
    EXPECT_GE(pagesPrinted[mrCancel], 5);
}

TEST_F(StatusWindow, ARunThatFailsTakesItsStatusWindowAlong)
{
    IVO_REQUIRE_SPOOLER();
    // The closed queue refuses the job when the pages are printed, after
    // the pass that the window showed.
    Printer()->SetPrinter(QStringLiteral("Closed"), QString(), QString(), nullptr);
    test::PrintedReport f(30);
    f.ToPrinter();
    EXPECT_THROW(f.Report->Run(), Exception);
    Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
    TApplication::ProcessMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No window is left behind that would abort a report that is gone.
    EXPECT_EQ(test::WindowTitled(QStringLiteral("Print Status")), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->windowTitle(), QStringLiteral("Print Status"));
}

TEST_F(StatusWindow, AWindowThatOutlivesItsReportAbortsNothing)
{
    auto* window = new TFormPrintStatus(nullptr);
    {
        PrintedReport f(1);
        window->SetReport(f.Report);
        window->Show();
    }
    EXPECT_EQ(window->Report(), nullptr);
    int asked = 0;
    IvoAskAbort = [&asked] {
        ++asked;
        return mrYes;
    };
    test::ClickChild(window->Handle(), QStringLiteral("abortbutton"));
    EXPECT_EQ(asked, 1);
    window->Closing = true;
    window->Close();
    TApplication::ProcessMessages();
}

TEST_F(StatusWindow, TheCloseBoxAsksAndTheWindowStays)
{
    PrintedReport whole(60);
    whole.Page->PageSetup()->PreviewSettings()->SetModalPreview(mpModal);
    const size_t allPages = whole.Run().size();

    PrintedReport f(60);
    f.Page->PageSetup()->PreviewSettings()->SetModalPreview(mpModal);
    int asked = 0;
    bool stayed = false;
    AbortAtPage(f.Report, 3, mrNo, asked, true);
    // Looks again on the pass after the close request.
    test::Play([&] {
        if (asked == 0)
            return false;
        stayed = test::WindowTitled(QStringLiteral("Print Status")) != nullptr;
        return true;
    });
    const size_t pages = f.Run().size();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stayed);
    // No: generation stopped and the pages made so far remain.
    EXPECT_GE(pages, 2u);
    EXPECT_LT(pages, allPages);
}

}  // namespace
}  // namespace ivo
