// The preview sends its pages to the printer player, on the tests' own
// spooler.

#include "preview/ivoprev.h"

#include "preview/ivopstat.h"
#include "preview/ivoview.h"

#include "host/printers.h"
#include "printing/printer_spooler.h"
#include "preview_support.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace ivo {
namespace {

class PreviewPrinting : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        Printer()->SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr);
        FFile = test::MakePageFile(5);
        FPreview.SetBounds(0, 0, 400, 400);
        FPreview.LoadFromIvoFile(FFile.get());
    }

    std::unique_ptr<TIvoIvoFile> FFile;
    TIvoPreview FPreview{nullptr};
};

TEST_F(PreviewPrinting, AnEndOfZeroPrintsToTheLastPage)
{
    std::vector<int> pages;
    FPreview.PrintStatus = [&](TPersistent*) {
        ASSERT_NE(FPreview.IvoPrinter(), nullptr);
        const int page = FPreview.IvoPrinter()->PageNumber();
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
    };
    FPreview.SendPagesToPrinter(3, 0);
    EXPECT_EQ(pages, (std::vector<int>{3, 4, 5}));
    // The status callback is for one print only.
    EXPECT_FALSE(FPreview.PrintStatus);
    EXPECT_FALSE(FPreview.Printing());
}

TEST_F(PreviewPrinting, APrintWithinAPrintIsRefused)
{
    QStringList refused;
    FPreview.PrintStatus = [&](TPersistent*) {
        try {
            FPreview.SendPageToPrinter();
        } catch (const Exception& E) {
            refused << E.Message();
        }
    };
    FPreview.SendPagesToPrinter(1, 1);
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused.front(), QStringLiteral("Printing in progress."));
    // The first print ended normally and the preview can print again.
    EXPECT_NO_THROW(FPreview.SendPageToPrinter());
}

TEST_F(PreviewPrinting, EachPageShowsOnItsRecordedPaper)
{
    // Page 1 on Letter upright, page 2 on A4 lying down.
    TIvoIvoFile file;
    file.SetPixelsPerInchX(96);
    file.SetPixelsPerInchY(96);
    file.IvoPrinterSetup().SetPaperSize(1);
    file.IvoPrinterSetup().SetOrientation(1);
    file.BeginDoc();
    file.Textout(96, 96, QStringLiteral("Letter"));
    file.IvoPrinterSetup().SetPaperSize(9);
    file.IvoPrinterSetup().SetOrientation(2);
    file.NewPage();
    file.Textout(96, 96, QStringLiteral("A4"));
    file.EndDoc();
    FPreview.LoadFromIvoFile(&file);
    EXPECT_EQ(FPreview.PaintBox()->Width(), 816);
    EXPECT_EQ(FPreview.PaintBox()->Height(), 1056);
    FPreview.NextPage();
    // 297 x 210 mm lying down at 96 pixels per inch.
    EXPECT_NEAR(FPreview.PaintBox()->Width(), 1123, 2);
    EXPECT_NEAR(FPreview.PaintBox()->Height(), 794, 2);
    FPreview.PriorPage();
    EXPECT_EQ(FPreview.PaintBox()->Width(), 816);
}

// The pages of the newest job queued on Printer after Before jobs; -1
// when there is none.
int NewestJobPages(const QString& Printer, size_t Before)
{
    std::vector<TSpooledJob> jobs = SpooledJobs(Printer);
    if (jobs.size() <= Before)
        return -1;
    const auto newest = std::max_element(jobs.begin(), jobs.end(),
                                         [](const TSpooledJob& A, const TSpooledJob& B) { return A.Id < B.Id; });
    QFile document(test::TTestSpooler::Instance()->JobDocument(newest->Id));
    if (!document.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    return int(QString::fromLatin1(document.readAll()).count(page));
}

// Clicks the print status window's Abort once Viewer's printer player is
// at Page, answering the abort question with Answer. The check runs on each
// pass of the message loop, which the player lets run between pages.
void AbortAtPage(TIvoViewer* Viewer, int Page, int Answer)
{
    IvoAskAbort = [Answer] { return Answer; };
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Viewer, Alive = Viewer->AliveFlag(), Page, Answer] {
            if (Alive.expired())
                return;
            TIvoPrinter* player = Viewer->CurrentPreview()->IvoPrinter();
            if (!player || player->PageNumber() < Page) {
                AbortAtPage(Viewer, Page, Answer);
                return;
            }
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == QStringLiteral("Print Status"))
                    if (auto* abort = window->findChild<QWidget*>(QStringLiteral("AbortButton")))
                        QTest::mouseClick(abort, Qt::LeftButton);
        },
        Qt::QueuedConnection);
}

TEST_F(PreviewPrinting, TheStatusWindowsAbortKeepsOrDropsThePages)
{
    struct Case {
        const char* Name;
        int Answer;
        int PagesQueued;  // -1: no job
    };
    // The click arrives when page 3 is about to print: No keeps pages 1
    // and 2, Yes drops the job, Cancel prints on.
    const Case cases[] = {{"no", mrNo, 2}, {"yes", mrYes, -1}, {"cancel", mrCancel, 5}};
    for (const Case& c : cases) {
        auto* viewer = new TIvoViewer(nullptr);
        viewer->CurrentPreview()->AdoptIvoFile(test::MakePageFile(5));
        viewer->Show();
        const size_t before = SpooledJobs(QStringLiteral("Office")).size();
        AbortAtPage(viewer, 3, c.Answer);
        viewer->PrintWithoutPrompt();
        EXPECT_EQ(NewestJobPages(QStringLiteral("Office"), before), c.PagesQueued) << c.Name;
        EXPECT_TRUE(viewer->ViewerMode().Empty()) << c.Name;
        viewer->Free();
    }
    IvoAskAbort = nullptr;
}

}  // namespace
}  // namespace ivo
