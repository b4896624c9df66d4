// The viewer's print dialog, and the viewer's Print through it.

#include "dialogs/ivodest.h"

#include "dialog_support.h"
#include "dialogs/ivodialogs.h"
#include "host/application.h"
#include "host/sysutils.h"
#include "preview/ivoprev.h"
#include "preview/ivoview.h"
#include "printing/ivosetup.h"
#include "printing/printer_spooler.h"

#include "../preview/preview_support.h"

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Play;

// Drives the viewer's print dialog against a preview holding a five-page file, with the "Office"
// printer chosen. The dialog's copies and collation are kept in FSetup.
class PrintDestination : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
        IvoInstallDialogs();
        FFile = test::MakePageFile(5);
        FPreview.SetBounds(0, 0, 400, 400);
        FPreview.LoadFromIvoFile(FFile.get());
        FDialog.IvoPrinterSetup = &FSetup;
    }
    // StopPlaying sets the shared flag to false so any action still queued from this test does
    // nothing, and gives the next test a fresh flag.
    void TearDown() override { test::StopPlaying(); }

    // Queues Actions before Execute, because Execute does not return while the dialog is open.
    // Play retries on every pass of the loop until the dialog shows, then runs Actions once. The
    // result is Execute's answer: true in these tests after Print, false after Cancel.
    bool ExecuteWith(std::function<void(TIvoPrintDestination&)> Actions)
    {
        Play([this, Actions] {
            if (!FDialog.Showing())
                return false;
            Actions(FDialog);
            return true;
        });
        return FDialog.Execute();
    }

    // Members are destroyed in reverse order, so FDialog goes first, before FSetup and FPreview,
    // which it points to.
    std::unique_ptr<TIvoIvoFile> FFile;
    TIvoPreview FPreview{nullptr};
    TIvoPrinterSetup FSetup;
    TIvoPrintDestination FDialog{nullptr};
};

TEST_F(PrintDestination, ShowsTheTablesTexts)
{
    // The dialog opens with copies and collation taken from FSetup.
    FSetup.SetCopies(3);
    FSetup.SetCollatedCopies(false);
    ExecuteWith([](TIvoPrintDestination& D) {
        EXPECT_EQ(D.Caption(), QStringLiteral("Report Destination"));
        EXPECT_EQ(D.rangeAll().Caption(), QStringLiteral("All"));
        EXPECT_EQ(D.rangeCurrent().Caption(), QStringLiteral("Current Page"));
        EXPECT_EQ(D.rangePages().Caption(), QStringLiteral("Pages"));
        EXPECT_EQ(D.printersetup().Caption(), QStringLiteral("Printer &Setup"));
        EXPECT_EQ(D.Copies().Text(), QStringLiteral("3"));
        EXPECT_FALSE(D.CollatedCopies().Checked());
        EXPECT_TRUE(D.rangeAll().Checked());
        EXPECT_EQ(D.FormStyle(), fsStayOnTop);
        test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
    });
}

TEST_F(PrintDestination, TheRangeChoices)
{
    // The preview's current page is 4, which the "current page" case expects as both start and
    // end.
    FPreview.SetPage(4);
    // Each case picks a preview or none, a radio button, and optional texts for the boxes, then
    // gives the StartPage and EndPage expected after Print. "3 " shows that a trailing blank is
    // accepted.
    const struct {
        const char* Name;
        bool WithPreview;
        const char* Radio;
        const char* From;  // null: leave the box
        const char* To;
        int Start;
        int End;
    } cases[] = {
        {"all", true, "rangeAll", nullptr, nullptr, 0, 0},
        {"current page", true, "rangeCurrent", nullptr, nullptr, 4, 4},
        // Without a preview the current page is 0 to 0: the whole file.
        {"current page, no preview", false, "rangeCurrent", nullptr, nullptr, 0, 0},
        {"pages as filled", true, "rangePages", nullptr, nullptr, 1, 5},
        {"pages 2 to 3", true, "rangePages", "2", "3 ", 2, 3},
        {"pages, empty boxes", false, "rangePages", nullptr, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // The same dialog object is executed once per case, with only its preview swapped.
        FDialog.Preview = c.WithPreview ? &FPreview : nullptr;
        const bool confirmed = ExecuteWith([&c](TIvoPrintDestination& D) {
            test::ClickChild(D.Handle(), QString::fromLatin1(c.Radio));
            if (c.From)
                D.StartRange().SetText(QString::fromLatin1(c.From));
            if (c.To)
                D.EndRange().SetText(QString::fromLatin1(c.To));
            test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
        });
        EXPECT_TRUE(confirmed) << c.Name;
        EXPECT_EQ(FDialog.StartPage, c.Start) << c.Name;
        EXPECT_EQ(FDialog.EndPage, c.End) << c.Name;
    }
}

// Choosing Pages enables the boxes and fills them with 1 and the preview's 5 pages, or leaves them
// empty without a preview. Going back to Current Page empties the boxes and disables them again.
TEST_F(PrintDestination, PagesFillsTheBoxesFromThePreview)
{
    const struct {
        bool WithPreview;
        const char* From;
        const char* To;
    } cases[] = {{true, "1", "5"}, {false, "", ""}};
    for (const auto& c : cases) {
        FDialog.Preview = c.WithPreview ? &FPreview : nullptr;
        ExecuteWith([&c](TIvoPrintDestination& D) {
            EXPECT_FALSE(D.StartRange().Enabled());
            test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
            EXPECT_TRUE(D.StartRange().Enabled());
            EXPECT_EQ(D.StartRange().Text(), QString::fromLatin1(c.From));
            EXPECT_EQ(D.EndRange().Text(), QString::fromLatin1(c.To));
            test::ClickChild(D.Handle(), QStringLiteral("rangeCurrent"));
            EXPECT_EQ(D.StartRange().Text(), QString());
            EXPECT_FALSE(D.EndRange().Enabled());
            test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
        });
    }
}

TEST_F(PrintDestination, CopiesAndCollationGoToThePrinterSetup)
{
    FDialog.Preview = &FPreview;
    ExecuteWith([](TIvoPrintDestination& D) {
        // "3 " with a trailing blank still reads as 3. It reaches FSetup only through Print.
        D.Copies().SetText(QStringLiteral("3 "));
        D.CollatedCopies().SetChecked(false);
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    EXPECT_EQ(FSetup.Copies(), 3);
    EXPECT_FALSE(FSetup.CollatedCopies());
}

TEST_F(PrintDestination, ABoxThatIsNoNumberChangesNothingAndNamesTheBox)
{
    FDialog.Preview = &FPreview;
    // Copies is typed as 2 in every case, so an unchanged 1 afterwards shows that a failed Print
    // wrote none of the boxes, not even the valid ones.
    FSetup.SetCopies(1);
    const struct {
        const char* Box;
        const char* Named;
    } cases[] = {{"StartRange", "From"}, {"EndRange", "To"}, {"Copies", "Copies"}};
    for (const auto& c : cases) {
        const bool confirmed = ExecuteWith([&c](TIvoPrintDestination& D) {
            test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
            D.Copies().SetText(QStringLiteral("2"));
            ComponentNamed<TEdit>(D, QString::fromLatin1(c.Box)).SetText(QStringLiteral("abc"));
            try {
                // btnPrintClick is called directly so the EConvertError reaches the test's catch.
                // Its message must name the label of the bad box.
                D.btnPrintClick(&D.btnPrint());
                ADD_FAILURE() << c.Box << ": no error";
            } catch (const EConvertError& E) {
                EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Named))) << E.Message().toStdString();
            }
            EXPECT_TRUE(D.Showing());
            test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
        });
        EXPECT_FALSE(confirmed) << c.Box;
        EXPECT_EQ(FSetup.Copies(), 1) << c.Box;
    }
}

TEST_F(PrintDestination, TheViewersPrintPrintsTheChosenRange)
{
    // Unlike the tests above, the viewer opens the dialog itself, so the action finds it by window
    // title and types into its line edits as a user would.
    auto* viewer = new TIvoViewer(nullptr);
    viewer->CurrentPreview()->AdoptIvoFile(test::MakePageFile(5));
    viewer->Show();
    bool statusShown = false;
    Play([&statusShown] {
        QWidget* window = test::WindowTitled(QStringLiteral("Report Destination"));
        if (!window)
            return false;
        test::ClickChild(window, QStringLiteral("rangePages"));
        auto* from = window->findChild<QLineEdit*>(QStringLiteral("StartRange"));
        auto* to = window->findChild<QLineEdit*>(QStringLiteral("EndRange"));
        // selectAll makes the typed digit replace the text that choosing Pages put into the box.
        from->selectAll();
        QTest::keyClicks(from, QStringLiteral("2"));
        to->selectAll();
        QTest::keyClicks(to, QStringLiteral("4"));
        test::ClickChild(window, QStringLiteral("btnPrint"));
        // Queued from inside the first action, this second one watches the passes that follow
        // Print until a window titled "Print Status" has shown.
        Play([&statusShown] {
            statusShown = statusShown || test::WindowTitled(QStringLiteral("Print Status"));
            return statusShown;
        });
        return true;
    });
    // The jobs already queued are counted, so JobsAfter keeps only the job this print adds.
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    viewer->PrintClick(viewer);
    const std::vector<TSpooledJob> jobs = test::JobsAfter(QStringLiteral("Office"), before);
    ASSERT_EQ(jobs.size(), 1u);
    // Pages 2 to 4 inclusive give a three-page document.
    EXPECT_EQ(test::PdfPageCount(test::TTestSpooler::Instance()->JobDocument(jobs[0].Id)), 3);
    EXPECT_TRUE(statusShown);
    // The viewer was made without an owner, so it is freed here.
    viewer->Free();
}

TEST_F(PrintDestination, CancelInTheViewerPrintsNothing)
{
    auto* viewer = new TIvoViewer(nullptr);
    viewer->CurrentPreview()->AdoptIvoFile(test::MakePageFile(2));
    viewer->Show();
    Play([] {
        QWidget* window = test::WindowTitled(QStringLiteral("Report Destination"));
        if (!window)
            return false;
        test::ClickChild(window, QStringLiteral("btnCancel"));
        return true;
    });
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    viewer->PrintClick(viewer);
    // Cancel in the viewer's dialog must add no job to the printer's queue.
    EXPECT_TRUE(test::JobsAfter(QStringLiteral("Office"), before).empty());
    viewer->Free();
}

}  // namespace
}  // namespace ivo
