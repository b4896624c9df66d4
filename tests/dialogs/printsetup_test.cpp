// The host's printer setup dialog on the test spooler's queues: the choices
// land in the printer's device mode, are read back into the printer setup
// record and the page setup, and go with the next job.

#include "host/printdialogs.h"

#include "dialog_support.h"
#include "dialogs/ivodest.h"
#include "dialogs/keldest.h"
#include "host/printers.h"
#include "printing/ivosetup.h"
#include "printing/printer_spooler.h"
#include "printing/psetup.h"

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Play;

class PrinterSetupDialog : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
    }
    void TearDown() override
    {
        test::StopPlaying();
        if (test::TTestSpooler::Instance())
            Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
    }

    // Runs the dialog with Actions played on its window once it shows.
    bool ExecuteWith(std::function<void(TPrinterSetupForm&)> Actions)
    {
        FDialog.OnShowForm = [Actions](TPrinterSetupForm& Form) {
            Play([&Form, Actions] {
                if (!Form.Showing())
                    return false;
                Actions(Form);
                return true;
            });
        };
        return FDialog.Execute();
    }

    TPrinterSetupDialog FDialog{nullptr};
};

int IndexOfItem(const TComboBox& Combo, const QString& Text)
{
    return int(Combo.Items().indexOf(Text));
}

TEST_F(PrinterSetupDialog, ShowsThePrintersAndTheirOwnPapers)
{
    ExecuteWith([](TPrinterSetupForm& F) {
        EXPECT_EQ(F.Caption(), QStringLiteral("Print Setup"));
        EXPECT_EQ(F.PrinterName().Text(), QStringLiteral("Office"));
        EXPECT_GE(IndexOfItem(F.PrinterName(), QStringLiteral("Mono")), 0);
        EXPECT_GE(IndexOfItem(F.PaperSize(), QStringLiteral("A4")), 0);
        EXPECT_EQ(F.PaperSize().Text(), QStringLiteral("Letter"));
        EXPECT_GE(F.PaperSource().Items().size(), 7);
        EXPECT_TRUE(F.Duplex().Enabled());
        EXPECT_TRUE(F.Color().Enabled());
        EXPECT_TRUE(F.Portrait().Checked());
        // Another printer brings its own lists: Odd has a paper of its own
        // and Mono no duplexer and no colour.
        F.PrinterName().SetItemIndex(IndexOfItem(F.PrinterName(), QStringLiteral("Odd")));
        F.PrinterName().OnChange(&F.PrinterName());
        // Letter and its long roll paper, which has no name of its own.
        EXPECT_EQ(F.PaperSize().Items().size(), 2) << F.PaperSize().Items().join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(IndexOfItem(F.PaperSize(), QStringLiteral("A4")), -1);
        F.PrinterName().SetItemIndex(IndexOfItem(F.PrinterName(), QStringLiteral("Mono")));
        F.PrinterName().OnChange(&F.PrinterName());
        EXPECT_FALSE(F.Duplex().Enabled());
        EXPECT_FALSE(F.Color().Enabled());
        test::ClickChild(F.Handle(), QStringLiteral("CancelButton"));
    });
    // Cancelled: the printer chosen before is the printer again.
    EXPECT_EQ(Printer()->PrinterName(), QStringLiteral("Office"));
}

TEST_F(PrinterSetupDialog, TheChoicesAreReadBackAndSentWithTheJob)
{
    int lowerBin = 0;
    const bool confirmed = ExecuteWith([&lowerBin](TPrinterSetupForm& F) {
        F.PaperSize().SetItemIndex(IndexOfItem(F.PaperSize(), QStringLiteral("A4")));
        test::ClickChild(F.Handle(), QStringLiteral("Landscape"));
        F.PaperSource().SetItemIndex(1);
        lowerBin = Printer()->Capabilities().Bins[1].Number;
        F.Duplex().SetItemIndex(2);
        F.Copies().SetValue(3);
        F.Collate().SetChecked(false);
        F.Color().SetChecked(false);
        F.Quality().SetItemIndex(IndexOfItem(F.Quality(), QStringLiteral("Draft")));
        test::ClickChild(F.Handle(), QStringLiteral("OKButton"));
    });
    ASSERT_TRUE(confirmed);

    // The printer setup record reads what a driver's dialog would leave.
    TIvoPrinterSetup record;
    record.GetData();
    EXPECT_EQ(record.PaperSize(), DMPAPER_A4);
    EXPECT_EQ(record.Orientation(), DMORIENT_LANDSCAPE);
    EXPECT_EQ(record.Source(), lowerBin);
    EXPECT_EQ(record.Duplex(), DMDUP_HORIZONTAL);
    EXPECT_EQ(record.Copies(), 3);
    // Collation is the page file player's: the record leaves it alone, the
    // printer has it.
    EXPECT_EQ(Printer()->DevMode()->dmCollate, DMCOLLATE_FALSE);
    EXPECT_EQ(record.Color(), DMCOLOR_MONOCHROME);
    EXPECT_EQ(record.PrintQuality(), DMRES_DRAFT);

    // So does the page setup, for what it does not leave to the printer.
    TKelPageSetup pageSetup;
    pageSetup.SetSize(psLetter);
    pageSetup.SetOrientation(poPortrait);
    pageSetup.SetDuplex(pdSimplex);
    pageSetup.CopySettings();
    EXPECT_EQ(pageSetup.Size(), psA4);
    EXPECT_EQ(pageSetup.Orientation(), poLandscape);
    EXPECT_EQ(pageSetup.Duplex(), pdDuplexShortEdge);
    EXPECT_EQ(pageSetup.Copies(), 3);
    EXPECT_FALSE(pageSetup.Color());

    // And the next job carries them to the spooler.
    Printer()->SetTitle(QStringLiteral("Setup dialog"));
    Printer()->BeginDoc();
    Printer()->EndDoc();
    const QMap<QString, QString>& options = Printer()->JobOptions();
    EXPECT_EQ(options.value(QStringLiteral("copies")), QStringLiteral("3"));
    EXPECT_EQ(options.value(QStringLiteral("sides")), QStringLiteral("two-sided-short-edge"));
    EXPECT_TRUE(options.value(QStringLiteral("media")).contains(QStringLiteral("a4"))) << options.value("media").toStdString();
}

TEST_F(PrinterSetupDialog, AnotherPrinterChosenIsSelected)
{
    const bool confirmed = ExecuteWith([](TPrinterSetupForm& F) {
        F.PrinterName().SetItemIndex(IndexOfItem(F.PrinterName(), QStringLiteral("Mono")));
        F.PrinterName().OnChange(&F.PrinterName());
        F.Copies().SetValue(2);
        test::ClickChild(F.Handle(), QStringLiteral("OKButton"));
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(Printer()->PrinterName(), QStringLiteral("Mono"));
    EXPECT_EQ(Printer()->DevMode()->dmCopies, 2);
}

TEST_F(PrinterSetupDialog, TheDestinationDialogsPrinterSetupTakesTheChoicesOver)
{
    TKelPageSetup pageSetup;
    pageSetup.SetSize(psLetter);
    TKelReportDestination dialog(nullptr);
    dialog.SetPageSetup(&pageSetup);
    dialog.PrintDialog().OnShowForm = [](TPrinterSetupForm& Form) {
        Play([&Form] {
            if (!Form.Showing())
                return false;
            Form.Copies().SetValue(4);
            Form.PaperSize().SetItemIndex(IndexOfItem(Form.PaperSize(), QStringLiteral("Legal")));
            test::ClickChild(Form.Handle(), QStringLiteral("OKButton"));
            return true;
        });
    };
    Play([&dialog] {
        if (!dialog.Showing())
            return false;
        EXPECT_EQ(dialog.FormStyle(), fsStayOnTop);
        test::ClickChild(dialog.Handle(), QStringLiteral("printersetup"));
        // Back on top after the setup dialog.
        EXPECT_EQ(dialog.FormStyle(), fsStayOnTop);
        test::ClickChild(dialog.Handle(), QStringLiteral("goPrinter"));
        test::ClickChild(dialog.Handle(), QStringLiteral("btnPrint"));
        return true;
    });
    ASSERT_TRUE(dialog.ShowModal());
    EXPECT_EQ(pageSetup.Size(), psLegal);
    // The copies box, shown before the setup dialog, has the last word.
    EXPECT_EQ(pageSetup.Copies(), 1);
}

}  // namespace
}  // namespace ivo
