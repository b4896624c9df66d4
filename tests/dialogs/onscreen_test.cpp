// The dialogs as the user sees them: the DialogsOnXvfb test runs these under
// Xvfb, where each window is grabbed from the screen and, when
// IVO_SCREENSHOT_DIR names a folder, saved there as a PNG.

#include "dialogs/ivodest.h"
#include "dialogs/keldest.h"
#include "dialogs/kelstat.h"

#include "dialog_support.h"
#include "host/application.h"
#include "host/printdialogs.h"
#include "preview/ivopstat.h"
#include "printing/ivosetup.h"
#include "printing/printer_spooler.h"
#include "printing/psetup.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Play;

// Grabs the screen area under the window's frame, decorations included, so the shot shows what is
// drawn there. RGB32 gives pixel() one format to read.
QImage ScreenShot(QWidget* Window)
{
    const QRect frame = Window->frameGeometry();
    return Window->screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels darker (or, with Light, lighter) than the middle: the window's
// texts and lines, and its background.
int PixelsOf(const QImage& Image, bool Light)
{
    // Uses HSL lightness with 128 as the split. With Light set, it counts pixels of 128 or more;
    // otherwise it counts those below 128.
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((QColor(Image.pixel(x, y)).lightness() >= 128) == Light)
                ++count;
    return count;
}

// Saves the shot of Window as Name.png and checks that it shows something.
void SaveShot(QWidget* Window, const QString& Name)
{
    // Waits for exposure and then processes events so the window has painted before the grab;
    // grabbing earlier could give a blank or stale area.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window)) << Name.toStdString();
    QCoreApplication::processEvents();
    const QImage shot = ScreenShot(Window);
    ASSERT_FALSE(shot.isNull()) << Name.toStdString();
    // Texts on a light window: mostly background, and ink.
    const int light = PixelsOf(shot, true);
    // A shot of 400×300 needs more than 60000 light pixels, and more than 200 dark ones for its
    // texts and lines.
    EXPECT_GT(light, shot.width() * shot.height() / 2) << Name.toStdString();
    EXPECT_GT(PixelsOf(shot, false), 200) << Name.toStdString();
    // The file is written only when the variable names a folder. A failed save is reported, but
    // the test goes on.
    const QString folder = qEnvironmentVariable("IVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(shot.save(QDir(folder).filePath(Name + QStringLiteral(".png")))) << Name.toStdString();
}

class DialogsOnScreen : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips the test body as well.
        if (!TApplication::HasDisplay())
            GTEST_SKIP() << "needs a display (the DialogsOnXvfb test gives one)";
        IVO_REQUIRE_SPOOLER();
        // Selects a known queue so each dialog opens on the same printer.
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
    }
    void TearDown() override { test::StopPlaying(); }
};

// Waits until Form is exposed on the screen, then runs Then.
void WhenOnScreen(TForm& Form, std::function<void()> Then)
{
    // The played callback returns false to be called again until both the form and its native
    // window are visible. Form is captured by reference, so it must outlive the play.
    Play([&Form, Then] {
        if (!Form.Showing() || !Form.Handle()->isVisible())
            return false;
        Then();
        return true;
    });
}

TEST_F(DialogsOnScreen, TheReportDestinationDialog)
{
    TKelPageSetup setup;
    setup.SetRangeStart(2);
    setup.SetRangeEnd(5);
    setup.SetCopies(2);
    TKelReportDestination dialog(nullptr);
    dialog.SetPageSetup(&setup);
    // Clicking Cancel from the callback ends ShowModal. The play is queued first because ShowModal
    // blocks.
    WhenOnScreen(dialog, [&dialog] {
        SaveShot(dialog.Handle(), QStringLiteral("report-destination"));
        test::ClickChild(dialog.Handle(), QStringLiteral("btnCancel"));
    });
    dialog.ShowModal();
}

TEST_F(DialogsOnScreen, ThePrintDestinationDialog)
{
    TIvoPrinterSetup printerSetup;
    TIvoPrintDestination dialog(nullptr);
    dialog.IvoPrinterSetup = &printerSetup;
    WhenOnScreen(dialog, [&dialog] {
        SaveShot(dialog.Handle(), QStringLiteral("print-destination"));
        test::ClickChild(dialog.Handle(), QStringLiteral("btnCancel"));
    });
    dialog.Execute();
}

TEST_F(DialogsOnScreen, TheStatusWindow)
{
    test::PrintedReport f(1);
    auto* window = new TFormPrintStatus(nullptr);
    window->SetReport(f.Report);
    window->Show();
    window->UpdateStatus(f.Page, ssGenerating);
    // A part-filled meter gives the shot something to show besides its texts.
    window->LoadMeter().SetProgress(40);
    bool shot = false;
    WhenOnScreen(*window, [window, &shot] {
        SaveShot(window->Handle(), QStringLiteral("print-status"));
        shot = true;
    });
    // Show does not block, so the event loop is run here until the played callback has taken the
    // shot.
    while (!shot)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Marks the window as closing, as an ssEnd status does, before closing it.
    window->Closing = true;
    window->Close();
    TApplication::ProcessMessages();
}

TEST_F(DialogsOnScreen, TheAbortQuestion)
{
    // KelAskAbort makes its own message box, so the callback looks among the top-level widgets for
    // a visible one. It answers Cancel, which KelAskAbort returns as mrCancel.
    Play([] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                SaveShot(box, QStringLiteral("abort-question"));
                box->button(QMessageBox::Cancel)->click();
                return true;
            }
        return false;
    });
    EXPECT_EQ(KelAskAbort(), mrCancel);
}

TEST_F(DialogsOnScreen, ThePrinterSetupDialog)
{
    TPrinterSetupDialog dialog(nullptr);
    // The setup form exists only once Execute creates it, so the play is queued from the
    // OnShowForm hook. Cancelling makes Execute return false.
    dialog.OnShowForm = [](TPrinterSetupForm& Form) {
        WhenOnScreen(Form, [&Form] {
            SaveShot(Form.Handle(), QStringLiteral("printer-setup"));
            test::ClickChild(Form.Handle(), QStringLiteral("CancelButton"));
        });
    };
    EXPECT_FALSE(dialog.Execute());
}

}  // namespace
}  // namespace ivo
