// The report destination dialog, and a run that asks for its destination
// first.

#include "dialogs/keldest.h"

#include "dialog_support.h"
#include "dialogs/ivodialogs.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/sysutils.h"
#include "printing/printer_spooler.h"
#include "printing/psetup.h"

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Play;

// Drives the report destination dialog over a page setup that starts with the screen as its
// destination.
class ReportDestination : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
        IvoInstallDialogs();
        FSetup.SetDestination(destScreen);
        FDialog.SetPageSetup(&FSetup);
    }
    void TearDown() override { test::StopPlaying(); }

    // Shows the dialog modally with Actions played on it once it shows;
    // the dialog's answer.
    bool ShowWith(std::function<void(TKelReportDestination&)> Actions)
    {
        // Queued before ShowModal, which keeps the message loop running until the dialog closes.
        // The action waits for the dialog to show and then runs once.
        Play([this, Actions] {
            if (!FDialog.Showing())
                return false;
            Actions(FDialog);
            return true;
        });
        return FDialog.ShowModal();
    }

    // FDialog is declared after FSetup, so it is destroyed first while its page setup still
    // exists.
    TKelPageSetup FSetup;
    TKelReportDestination FDialog{nullptr};
};

TEST_F(ReportDestination, ShowsTheTablesTexts)
{
    ShowWith([](TKelReportDestination& D) {
        EXPECT_EQ(D.Caption(), QStringLiteral("Report Destination"));
        EXPECT_EQ(D.goPrinter().Caption(), QStringLiteral("P&rinter"));
        EXPECT_EQ(D.goScreen().Caption(), QStringLiteral("Scr&een"));
        EXPECT_EQ(D.rangeAll().Caption(), QStringLiteral("All"));
        EXPECT_EQ(D.rangePages().Caption(), QStringLiteral("Pages"));
        EXPECT_EQ(D.CollatedCopies().Caption(), QStringLiteral("Collate"));
        EXPECT_EQ(D.btnPrint().Caption(), QStringLiteral("&Print"));
        EXPECT_EQ(D.btnCancel().Caption(), QStringLiteral("&Cancel"));
        EXPECT_EQ(D.printersetup().Caption(), QStringLiteral("Printer &Setup"));
        // Print is the default button and Cancel the cancel button, as Return and Escape expect.
        EXPECT_TRUE(D.btnPrint().Default());
        EXPECT_TRUE(D.btnCancel().Cancel());
        EXPECT_EQ(D.FormStyle(), fsStayOnTop);
        test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
    });
}

TEST_F(ReportDestination, AFileDestinationShowsTheScreenAndBecomesIt)
{
    // A file destination is not offered as such. The dialog shows Screen checked, and confirming
    // writes destScreen back.
    FSetup.SetDestination(destFile);
    const bool confirmed = ShowWith([](TKelReportDestination& D) {
        EXPECT_TRUE(D.goScreen().Checked());
        EXPECT_FALSE(D.goPrinter().Checked());
        EXPECT_TRUE(D.rangeAll().Checked());
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(FSetup.Destination(), destScreen);
}

TEST_F(ReportDestination, PagesFromThreeToZeroPrintFromPageThreeToTheEnd)
{
    const bool confirmed = ShowWith([](TKelReportDestination& D) {
        test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
        EXPECT_TRUE(D.StartRange().Enabled());
        D.StartRange().SetText(QStringLiteral("3"));
        // An end page of 0 (here "0 " with a trailing blank) means to the last page. The setup
        // keeps 3 and 0 as they were typed.
        D.EndRange().SetText(QStringLiteral("0 "));
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(FSetup.RangeStart(), 3);
    EXPECT_EQ(FSetup.RangeEnd(), 0);
}

// Choosing Pages fills the empty boxes with 1 and 0, meaning the whole report. Going back to All
// empties the boxes and disables them.
TEST_F(ReportDestination, PagesFillEmptyBoxesAndAllEmptiesThem)
{
    ShowWith([](TKelReportDestination& D) {
        EXPECT_FALSE(D.StartRange().Enabled());
        test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
        EXPECT_EQ(D.StartRange().Text(), QStringLiteral("1"));
        EXPECT_EQ(D.EndRange().Text(), QStringLiteral("0"));
        test::ClickChild(D.Handle(), QStringLiteral("rangeAll"));
        EXPECT_EQ(D.StartRange().Text(), QString());
        EXPECT_EQ(D.EndRange().Text(), QString());
        EXPECT_FALSE(D.EndRange().Enabled());
        test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
    });
}

TEST_F(ReportDestination, ARangeInThePageSetupSelectsPages)
{
    // A start page in the setup makes the dialog open on Pages, and the start box shows it.
    FSetup.SetRangeStart(2);
    FSetup.SetCopies(3);
    FSetup.SetCollatedCopies(false);
    ShowWith([](TKelReportDestination& D) {
        EXPECT_TRUE(D.rangePages().Checked());
        // Selecting "Pages" fills the empty box, as a click would.
        EXPECT_EQ(D.StartRange().Text(), QStringLiteral("2"));
        EXPECT_EQ(D.EndRange().Text(), QStringLiteral("0"));
        EXPECT_EQ(D.Copies().Text(), QStringLiteral("3"));
        EXPECT_FALSE(D.CollatedCopies().Checked());
        test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
    });
}

TEST_F(ReportDestination, ABoxThatIsNoNumberChangesNothingAndNamesTheBox)
{
    // Every case types a printer destination, pages 4 to 5 and 2 copies before spoiling one box.
    // The checks after Cancel then show that no field of the setup was written, neither
    // destination, nor range, nor copies.
    FSetup.SetRangeStart(0);
    FSetup.SetCopies(1);
    const struct {
        const char* Box;
        const char* Text;
        const char* Named;
    } cases[] = {{"StartRange", "x1", "From"}, {"EndRange", "2y", "To"}, {"Copies", "two", "Copies"}};
    for (const auto& c : cases) {
        const bool confirmed = ShowWith([&c](TKelReportDestination& D) {
            test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
            test::ClickChild(D.Handle(), QStringLiteral("goPrinter"));
            D.StartRange().SetText(QStringLiteral("4"));
            D.EndRange().SetText(QStringLiteral("5"));
            D.Copies().SetText(QStringLiteral("2"));
            ComponentNamed<TEdit>(D, QString::fromLatin1(c.Box)).SetText(QString::fromLatin1(c.Text));
            try {
                D.btnPrintClick(&D.btnPrint());
                ADD_FAILURE() << c.Box << ": no error";
            } catch (const EConvertError& E) {
                EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Named))) << E.Message().toStdString();
                // Besides the box's label, the message quotes the text that failed to convert.
                EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Text))) << E.Message().toStdString();
            }
            // The dialog is still open, for the user to correct the box.
            EXPECT_TRUE(D.Showing()) << c.Box;
            test::ClickChild(D.Handle(), QStringLiteral("btnCancel"));
        });
        EXPECT_FALSE(confirmed) << c.Box;
        EXPECT_EQ(FSetup.Destination(), destScreen) << c.Box;
        EXPECT_EQ(FSetup.RangeStart(), 0) << c.Box;
        EXPECT_EQ(FSetup.Copies(), 1) << c.Box;
    }
}

TEST_F(ReportDestination, ConfirmingKeepsTheReportsCustomPaper)
{
    // Custom inch paper of 8.5 by 3 must come through a confirmation to the printer unchanged.
    FSetup.SetUnits(unitInches);
    FSetup.SetSize(psCustom);
    FSetup.SetWidth(8.5);
    FSetup.SetHeight(3);
    const bool confirmed = ShowWith([](TKelReportDestination& D) {
        test::ClickChild(D.Handle(), QStringLiteral("goPrinter"));
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(FSetup.Destination(), destPrinter);
    EXPECT_EQ(FSetup.Size(), psCustom);
    EXPECT_DOUBLE_EQ(FSetup.Height(), 3);
    EXPECT_DOUBLE_EQ(FSetup.Width(), 8.5);
}

TEST_F(ReportDestination, WithoutPrintersOnlyTheScreenIsOffered)
{
    // Without a spooler there is no printer to offer. The printer choice and Printer Setup are
    // disabled, and Screen is checked even though the setup asked for the printer.
    test::UseNoSpooler();
    FSetup.SetDestination(destPrinter);
    const bool confirmed = ShowWith([](TKelReportDestination& D) {
        EXPECT_FALSE(D.goPrinter().Enabled());
        EXPECT_FALSE(D.printersetup().Enabled());
        EXPECT_TRUE(D.goScreen().Checked());
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    test::TTestSpooler::Instance();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(FSetup.Destination(), destScreen);
}

// Runs reports whose prompt shows the destination dialog before the run goes on.
class PromptedRun : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
        IvoInstallDialogs();
    }
    void TearDown() override
    {
        test::StopPlaying();
        IvoInstallDialogs();
    }
};

// Plays the destination dialog of a run with Actions once it shows.
void OnDestinationDialog(std::function<void(TKelReportDestination&)> Actions)
{
    // The slot is shared between the factory wrapper and the queued action. It stays null until
    // the run creates its dialog.
    auto shown = std::make_shared<TKelReportDestination*>(nullptr);
    // The wrapper keeps the factory it replaces and still calls it, only recording the dialog. If
    // the dialog is not a TKelReportDestination, the cast leaves the slot null and the action
    // keeps waiting.
    TKelDestinationDialogFactory original = KelCreateDestinationDialog;
    KelCreateDestinationDialog = [original, shown](TComponent* Owner) {
        std::unique_ptr<TKelDestinationDialog> dialog = original(Owner);
        *shown = dynamic_cast<TKelReportDestination*>(dialog.get());
        return dialog;
    };
    // Play waits until the run has created the dialog and the dialog is showing, then plays
    // Actions once.
    Play([Actions, shown] {
        if (!*shown || !(*shown)->Showing())
            return false;
        Actions(**shown);
        return true;
    });
}

// Cancelling the prompt ends Run quietly: no exception, no preview, no page file, no exception
// text, and the report is no longer printing.
TEST_F(PromptedRun, CancelledEndsTheRunWithoutOutputOrError)
{
    test::PrintedReport f(20);
    f.Report->SetPrompt(true);
    bool previewed = false;
    f.Page->OnPreview = [&](TPersistent*) { previewed = true; };
    OnDestinationDialog([](TKelReportDestination& D) { test::ClickChild(D.Handle(), QStringLiteral("btnCancel")); });
    EXPECT_NO_THROW(f.Report->Run());
    EXPECT_FALSE(previewed);
    EXPECT_FALSE(f.Page->TakeIvoFile());
    EXPECT_TRUE(f.Report->ExceptionText().isEmpty());
    EXPECT_FALSE(f.Report->Printing());
}

TEST_F(PromptedRun, ConfirmedForThePrinterPrintsTheChosenCopiesAndRange)
{
    test::PrintedReport whole(40);
    // A run without a prompt counts the whole report's pages. At least 4 are needed so that pages
    // 2 to 3 are a strict part of it.
    const size_t allPages = whole.Run().size();
    ASSERT_GE(allPages, 4u);

    test::PrintedReport f(40);
    f.Report->SetPrompt(true);
    f.Page->OnPreview = nullptr;
    OnDestinationDialog([](TKelReportDestination& D) {
        test::ClickChild(D.Handle(), QStringLiteral("goPrinter"));
        test::ClickChild(D.Handle(), QStringLiteral("rangePages"));
        D.StartRange().SetText(QStringLiteral("2"));
        D.EndRange().SetText(QStringLiteral("3"));
        D.Copies().SetText(QStringLiteral("2"));
        D.CollatedCopies().SetChecked(true);
        test::ClickChild(D.Handle(), QStringLiteral("btnPrint"));
    });
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    f.Report->Run();
    // Only the jobs added by this run are kept.
    const std::vector<TSpooledJob> jobs = test::JobsAfter(QStringLiteral("Office"), before);
    ASSERT_FALSE(jobs.empty());
    // Pages 2 and 3, twice. The player makes the copies; on this printer,
    // which prints on both sides, each collated copy is a job of its own so
    // that it starts on a sheet of its own.
    QStringList printed;
    for (const TSpooledJob& job : jobs) {
        // A job without a "copies" attribute counts as one copy. Each copy adds its document's
        // page count, so two copies of pages 2 to 3 give "2" twice, whether as one job or two.
        const int copies = job.Attributes.value(QStringLiteral("copies"), QStringLiteral("1")).toInt();
        for (int copy = 0; copy < copies; ++copy)
            printed << QString::number(test::PdfPageCount(test::TTestSpooler::Instance()->JobDocument(job.Id)));
    }
    EXPECT_EQ(printed, (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    // The page setup the dialog changed is the report's again after the run.
    EXPECT_EQ(f.Page->PageSetup()->RangeStart(), 0);
    EXPECT_EQ(f.Page->PageSetup()->Destination(), destScreen);
}

}  // namespace
}  // namespace ivo
