/*
 * Exercises TIvoViewer, the window around one or two TIvoPreview panes, mostly through real key,
 * mouse and wheel events and menu clicks, plus TIvoGotoPage and TIvoMeter. ViewerFixture creates a
 * 700 x 800 viewer with no owner, hands it a file from MakePageFile, shows it and frees it at the
 * end unless the window is already gone. Where a dialog must be answered during a blocking call, a
 * lambda is posted to the application with a queued connection so it runs on a later pass of the
 * message loop. Hooks such as IvoFileDialogExecute and TApplication::OnException are set for one
 * test and reset to nullptr before it ends.
 */
#include "preview/ivoview.h"

#include "host/application.h"
#include "preview/ivogoto.h"
#include "preview_support.h"
#include "rtf/ivoxport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::MakePageFile;
using test::WidgetNamed;

struct ViewerFixture {
    TIvoViewer* Viewer = new TIvoViewer(nullptr);
    // The weak pointer expires once the viewer is destroyed, so the destructor frees it only if
    // nothing else did.
    std::weak_ptr<bool> Alive = Viewer->AliveFlag();
    std::unique_ptr<TIvoIvoFile> File;

    explicit ViewerFixture(int Pages = 3)
    {
        File = MakePageFile(Pages);
        Viewer->SetBounds(0, 0, 700, 800);
        Viewer->SetIvoFile(File.get());
        // After the move File is empty; the fixture keeps no pointer of its own to the pages.
        Viewer->AdoptIvoFile(std::move(File));
        Viewer->UpdatePage();
        Viewer->Show();
    }
    ~ViewerFixture()
    {
        if (!Alive.expired())
            Viewer->Free();
    }
    TIvoPreview& Left() const { return Viewer->LeftPreview(); }
};

TEST(Viewer, PageKeysStopAtTheEndsAndTheLabelFollows)
{
    ViewerFixture f(3);
    QWidget* window = f.Viewer->Handle();
    // PageDown steps one page, Ctrl+PageDown jumps to the last, and PageDown on the last does
    // nothing; the label reads "Page: current/total".
    QTest::keyClick(window, Qt::Key_PageDown);
    EXPECT_EQ(f.Left().Page(), 2);
    QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f.Left().Page(), 3);
    QTest::keyClick(window, Qt::Key_PageDown);
    EXPECT_EQ(f.Left().Page(), 3);
    EXPECT_EQ(f.Viewer->PageNum().Caption(), QStringLiteral("Page: 3/3"));
    // Ctrl+PageUp returns to page 1, and PageUp there keeps it.
    QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(f.Left().Page(), 1);
    QTest::keyClick(window, Qt::Key_PageUp);
    EXPECT_EQ(f.Viewer->PageNum().Caption(), QStringLiteral("Page: 1/3"));
}

TEST(Viewer, ArrowKeysScrollOnTheNextMessagePass)
{
    ViewerFixture f(1);
    // At 200 % the page is 1632 pixels wide, more than the 700-pixel window, so there is room to
    // scroll.
    f.Viewer->SetZoom(az200);
    QTest::keyClick(f.Viewer->Handle(), Qt::Key_Down);
    // Posted: carried out after the key handler returned.
    EXPECT_EQ(f.Left().VertScrollBar()->Position(), 0);
    // QTRY_COMPARE keeps processing events until the posted scroll has run, one line of 24.
    QTRY_COMPARE(f.Left().VertScrollBar()->Position(), 24);
    // End scrolls to the page's right edge, also on a later pass.
    QTest::keyClick(f.Viewer->Handle(), Qt::Key_End);
    QTRY_COMPARE(f.Left().HorzScrollBar()->Position(), f.Left().HorzScrollBar()->MaxPosition());
}

TEST(Viewer, ToolbarDoubleClickTogglesWholePageAndHundredPercent)
{
    ViewerFixture f;
    f.Viewer->SetZoom(az50);
    QWidget* toolbar = WidgetNamed(*f.Viewer, QStringLiteral("ToolBar"));
    ASSERT_NE(toolbar, nullptr);
    // (630, 20) is a point on the toolbar; the first double-click goes from 50 % to the whole-page
    // fit, and the zoom box's item index matches the enum value.
    QTest::mouseDClick(toolbar, Qt::LeftButton, Qt::NoModifier, QPoint(630, 20));
    EXPECT_EQ(f.Viewer->ZoomValues().ItemIndex(), azPage);
    EXPECT_EQ(f.Left().IvoZoom(), azPage);
    // A second double-click from whole page gives 100 %.
    QTest::mouseDClick(toolbar, Qt::LeftButton, Qt::NoModifier, QPoint(630, 20));
    EXPECT_EQ(f.Left().IvoZoom(), az100);
    EXPECT_EQ(f.Left().Zoom(), 100);
}

TEST(Viewer, CtrlWheelStepsThroughTheZooms)
{
    ViewerFixture f;
    QWidget* viewport = f.Left().ClientWidget();
    // One notch of 120 up with Ctrl held zooms in to 150; two notches down reach 75, so one zoom
    // step lies between 150 and 75, and the zoom box follows.
    QWheelEvent in(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &in);
    EXPECT_EQ(f.Left().Zoom(), 150);
    QWheelEvent out(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &out);
    QApplication::sendEvent(viewport, &out);
    EXPECT_EQ(f.Left().Zoom(), 75);
    EXPECT_EQ(f.Viewer->ZoomValues().ItemIndex(), az75);
}

TEST(Viewer, TwoPagesShareTheFileAndCloseKeepsIt)
{
    ViewerFixture f(2);
    // TwoPage1 switches on two pages; the right preview takes half the viewer width and shows the
    // same file object as the left.
    f.Viewer->MenuItem(QStringLiteral("TwoPage1")).Click();
    EXPECT_TRUE(f.Viewer->RightPreview().Visible());
    EXPECT_TRUE(f.Viewer->Divider().Visible());
    EXPECT_EQ(f.Viewer->RightPreview().IvoFile(), f.Left().IvoFile());
    EXPECT_EQ(f.Viewer->RightPreview().Width(), f.Viewer->Width() / 2);

    // Closing the current preview's file while the other shows it too
    // frees nothing: the other preview keeps it.
    f.Viewer->SelectPreview(&f.Viewer->RightPreview());
    // Close1 acts on the current preview, the right one here.
    f.Viewer->MenuItem(QStringLiteral("Close1")).Click();
    EXPECT_EQ(f.Viewer->RightPreview().IvoFile(), nullptr);
    ASSERT_NE(f.Left().IvoFile(), nullptr);
    EXPECT_EQ(f.Left().IvoFile()->PageCount(), 2);

    // A second click leaves two-page mode and makes the left preview current again.
    f.Viewer->MenuItem(QStringLiteral("TwoPage1")).Click();
    EXPECT_FALSE(f.Viewer->RightPreview().Visible());
    EXPECT_EQ(f.Viewer->CurrentPreview(), &f.Left());
}

TEST(Viewer, TheDividerStaysOffTheLeftEdge)
{
    ViewerFixture f;
    f.Viewer->MenuItem(QStringLiteral("TwoPage1")).Click();
    QWidget* divider = WidgetNamed(*f.Viewer, QStringLiteral("Divider"));
    ASSERT_NE(divider, nullptr);
    // Pressing on the divider shows the cursor-position marker that tracks the drag.
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, QPoint(1, 100));
    EXPECT_TRUE(f.Viewer->CursorPosition().Visible());
    // Dragged to x = 5 of the window: kept at 20.
    const QPoint to(5 - f.Viewer->Divider().Left(), 100);
    // A move while dragging carries no button of its own and LeftButton as held.
    QMouseEvent move(QEvent::MouseMove, to, divider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &move);
    EXPECT_EQ(f.Viewer->CursorPosition().Left(), 20);
    // Releasing hides the marker and gives the right preview the aligned area's width less the 20
    // kept on the left.
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(f.Viewer->CursorPosition().Visible());
    EXPECT_EQ(f.Viewer->RightPreview().Width(), f.Viewer->AlignRect().Width() - 20);
    EXPECT_EQ(f.Viewer->RightPreview().Align(), alRight);
    EXPECT_EQ(f.Left().Align(), alClient);
}

// A filter that writes nothing, to see what save dialogs offer.
class TNullFilter : public TIvoExportFilter {
public:
    // Pattern may list several extensions joined by ';'; the name is what the save filter shows.
    explicit TNullFilter(const QString& Name, const QString& Pattern) : TIvoExportFilter(nullptr)
    {
        SetDisplayName(Name);
        SetFileExtension(Pattern);
    }
    // Records what SaveClick handed over, so the test can check the name and page.
    void GenerateToFile(TStream&, const QString& FileName, int CurrentPage) override
    {
        Written = FileName;
        Page = CurrentPage;
    }
    void GenerateToStream(TStream&, TStream&, int) override {}
    QString Written;
    int Page = 0;
};

TEST(Viewer, TheSaveFilterListsTheExportFilters)
{
    ViewerFixture f;
    // No filter exists yet, so only the Ivo File entry appears; creating the two filters is enough
    // for SaveFilter to list them in creation order as name|pattern pairs.
    ASSERT_EQ(ExportFiltersList(), nullptr);
    EXPECT_EQ(f.Viewer->SaveFilter(), QStringLiteral("Ivo File (*.ivo)|*.ivo"));
    TNullFilter rtf(QStringLiteral("Rich Text"), QStringLiteral("*.rtf"));
    TNullFilter text(QStringLiteral("Text"), QStringLiteral("*.txt;*.asc"));
    EXPECT_EQ(f.Viewer->SaveFilter(),
              QStringLiteral("Ivo File (*.ivo)|*.ivo|Rich Text|*.rtf|Text|*.txt;*.asc"));

    struct Case {
        const char* Name;
        const char* FileName;
        int FilterIndex;
        const char* Expected;
    };
    // Index 1 is the Ivo File entry and later ones follow the list; the directory is dropped, and
    // the extension is kept when the chosen filter lists it, else replaced by the filter's first.
    const Case cases[] = {
        {"the page file type", "/tmp/report.rtf", 1, "report.ivo"},
        {"a filter's only extension", "report.ivo", 2, "report.rtf"},
        {"an extension the filter has keeps", "report.asc", 3, "report.asc"},
        {"otherwise the filter's first one", "report.ivo", 3, "report.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Viewer->NameForFileType(QString::fromLatin1(c.FileName), c.FilterIndex),
                  QString::fromLatin1(c.Expected))
            << c.Name;

    // Saving through a filter hands it the chosen name and the page shown.
    IvoFileDialogExecute = [](TOpenDialog& Dialog) {
        Dialog.SetFilterIndex(2);
        Dialog.SetFileName(QStringLiteral("/tmp/out.rtf"));
        return true;
    };
    f.Left().SetPage(2);
    f.Viewer->SaveClick(nullptr);
    IvoFileDialogExecute = nullptr;
    EXPECT_EQ(rtf.Written, QStringLiteral("/tmp/out.rtf"));
    // Page 2 was the one shown when saving.
    EXPECT_EQ(rtf.Page, 2);
}

TEST(Viewer, GeneratingEndsWhenTheFileIsComplete)
{
    TIvoViewer* viewer = new TIvoViewer(nullptr);
    // The file starts unfinished; setting its percent done to 100 later completes it.
    std::unique_ptr<TIvoIvoFile> running = MakePageFile(1, 40.0f);
    viewer->SetIvoFile(running.get());
    viewer->UpdatePage();
    // While generating, ShowFirst is set, Stop is enabled and the File menu is disabled; all
    // reverse once UpdatePage sees the file complete.
    EXPECT_TRUE(viewer->Generating());
    EXPECT_TRUE(viewer->ShowFirst);
    EXPECT_TRUE(viewer->StopButton().Enabled());
    EXPECT_FALSE(viewer->MenuItem(QStringLiteral("File1")).Enabled());
    running->SetPercentDone(100.0f);
    viewer->UpdatePage();
    EXPECT_FALSE(viewer->Generating());
    EXPECT_FALSE(viewer->ShowFirst);
    EXPECT_FALSE(viewer->StopButton().Enabled());
    EXPECT_TRUE(viewer->ViewerMode().Empty());
    EXPECT_TRUE(viewer->MenuItem(QStringLiteral("File1")).Enabled());
    viewer->Free();
}

TEST(Viewer, StopAbortsTheGenerationOnce)
{
    TIvoViewer* viewer = new TIvoViewer(nullptr);
    std::unique_ptr<TIvoIvoFile> running = MakePageFile(2, 50.0f);
    viewer->SetIvoFile(running.get());
    int aborts = 0;
    // The abort handler throws; StopClick passes the message to TApplication::OnException instead
    // of letting it out.
    viewer->SetOnAbort([&] {
        ++aborts;
        throw Exception(QStringLiteral("reported, not raised"));
    });
    QStringList reported;
    TApplication::OnException = [&](const QString& Message) { reported << Message; };
    viewer->StopClick(nullptr);
    // A second Stop after generation has ended calls the handler no more.
    viewer->StopClick(nullptr);
    TApplication::OnException = nullptr;
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(reported, QStringList{QStringLiteral("reported, not raised")});
    EXPECT_FALSE(viewer->Generating());
    viewer->Free();
}

TEST(Viewer, ClosingFreesTheWindow)
{
    auto* viewer = new TIvoViewer(nullptr);
    const std::weak_ptr<bool> alive = viewer->AliveFlag();
    viewer->Show();
    viewer->Close();
    // QTRY_VERIFY processes events until the flag expires, so the freeing may come after Close
    // returns.
    QTRY_VERIFY(alive.expired());
}

TEST(Viewer, JumpToPageKeepsWithinTheFile)
{
    TIvoGotoPage dialog(nullptr);
    struct Case {
        const char* Entry;
        int Expected;
    };
    // Entries are clamped to 1..5; a non-number throws.
    const Case cases[] = {{"0", 1}, {"-4", 1}, {"2", 2}, {"5", 5}, {"99", 5}};
    for (const Case& c : cases) {
        dialog.PageNum().SetText(QString::fromLatin1(c.Entry));
        EXPECT_EQ(dialog.ChosenPage(5), c.Expected) << c.Entry;
    }
    dialog.PageNum().SetText(QStringLiteral("x"));
    EXPECT_THROW(dialog.ChosenPage(5), Exception);
}

TEST(Viewer, TheGoToDialogIsDrivenByItsComponents)
{
    ViewerFixture f(4);
    // Posted before the blocking JumpToPageClick so it runs inside the dialog's message loop: it
    // finds the visible "Page Movement" window, types 3 and clicks Go.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* edit = window->findChild<QWidget*>(QStringLiteral("PageNum"));
                auto* go = window->findChild<QWidget*>(QStringLiteral("GoButton"));
                if (window->isVisible() && window->windowTitle() == QStringLiteral("Page Movement") && edit && go) {
                    QTest::keyClicks(edit, QStringLiteral("3"));
                    QTest::mouseClick(go, Qt::LeftButton);
                }
            }
        },
        Qt::QueuedConnection);
    f.Viewer->JumpToPageClick(nullptr);
    EXPECT_EQ(f.Left().Page(), 3);
}

TEST(Viewer, FindGoesToThePagesWithTheText)
{
    ViewerFixture f(12);
    // Matching ignores case and takes substrings, so "page 1" also hits pages 10 to 12.
    EXPECT_EQ(f.Viewer->FindPages(QStringLiteral("page 1")), (std::vector<int>{1, 10, 11, 12}));
    EXPECT_TRUE(f.Viewer->FindNext(QStringLiteral("Page 1")));
    EXPECT_EQ(f.Left().Page(), 10);
    // true searches backwards, from page 10 to page 1.
    EXPECT_TRUE(f.Viewer->FindNext(QStringLiteral("Page 1"), true));
    EXPECT_EQ(f.Left().Page(), 1);
    EXPECT_FALSE(f.Viewer->FindNext(QStringLiteral("no such text")));
}

TEST(Viewer, TheFindBarMarksTheTextAndMovesBetweenItsPages)
{
    ViewerFixture f(12);
    f.Viewer->MenuItem(QStringLiteral("Find1")).Click();
    EXPECT_TRUE(f.Viewer->FindBar().Visible());
    QWidget* edit = WidgetNamed(*f.Viewer, QStringLiteral("FindText"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("page 1"));
    // Typing in the find bar sets the preview's highlight as the text changes.
    EXPECT_EQ(f.Left().Highlight(), QStringLiteral("page 1"));
    // "Page 1" is drawn at (96, 96), top-aligned, at 100 %.
    const std::vector<TRect> marks = f.Left().HighlightRects();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.front().Left, 96);
    EXPECT_EQ(marks.front().Top, 96);
    EXPECT_GT(marks.front().Width(), 20);
    const QImage shot = f.Left().ClientWidget()->grab().toImage();
    int marked = 0;
    // Scans the row just under the mark's top for yellowish pixels, high red and green with low
    // blue, to confirm the mark is painted.
    for (int x = marks.front().Left; x < marks.front().Right; ++x) {
        const QColor c = shot.pixelColor(x, marks.front().Top + 1);
        if (c.red() > 200 && c.green() > 200 && c.blue() < 100)
            ++marked;
    }
    EXPECT_GT(marked, 0);

    // Return goes to the next page with a match and Shift+Return to the previous; Escape hides the
    // bar and clears the highlight.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.Left().Page(), 10);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.Left().Page(), 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(f.Viewer->FindBar().Visible());
    EXPECT_EQ(f.Left().Highlight(), QString());
}

TEST(Viewer, KeyboardHelpHasItsSixteenLines)
{
    // Sixteen lines: a title, a blank line, then the key lines ending with END.
    const QStringList lines = TIvoViewer::KeyboardHelpText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines.front(), QStringLiteral("Keyboard Navigation in the IVO Previewer"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines.back(), QStringLiteral("END - move screen to right edge of page"));
}

TEST(Meter, FractionAndText)
{
    TIvoMeter meter(nullptr);
    struct Case {
        int Min, Max, Progress;
        const char* Text;
    };
    // Progress above Max shows 100.0%, Min equal to Max shows 0.0%, and 1 of 0..3 gives 33.3% with
    // one decimal.
    const Case cases[] = {
        {0, 100, 0, "0.0%"}, {0, 100, 42, "42.0%"}, {0, 100, 150, "100.0%"},
        {10, 10, 5, "0.0%"},  {0, 3, 1, "33.3%"},
    };
    for (const Case& c : cases) {
        meter.SetMin(c.Min);
        meter.SetMax(c.Max);
        meter.SetProgress(c.Progress);
        EXPECT_EQ(meter.PercentText(), QString::fromLatin1(c.Text)) << c.Progress;
    }
}

}  // namespace
}  // namespace ivo
