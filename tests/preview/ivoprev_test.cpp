/*
 * Checks TIvoPreview on its own: how fitted and percentage zooms follow the control and the paper,
 * the page size drawn, page bounds, behaviour with no file, loading from a stream, file ownership,
 * dialog key codes, scroll messages, mouse clicks and painting. PreviewFixture places a named
 * preview on a TForm at a chosen size and loads a file from MakePageFile, which the fixture keeps
 * in File while the preview only shows it. Letter paper at 96 pixels per inch, 816 x 1056, is the
 * 100 % page size most numbers derive from.
 */
#include "preview/ivoprev.h"

#include "host/application.h"
#include "host/streams.h"
#include "host/windows.h"
#include "preview_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::MakePageFile;

// A preview on a form, with a page file it shows.
struct PreviewFixture {
    // Form is declared first, so it exists when Preview's initializer passes it as the owner.
    TForm Form{nullptr};
    TIvoPreview* Preview = new TIvoPreview(&Form);
    std::unique_ptr<TIvoIvoFile> File;

    explicit PreviewFixture(int Pages = 3, int Width = 500, int Height = 600)
    {
        Preview->SetName(QStringLiteral("Preview"));
        Preview->SetParent(&Form);
        Preview->SetBounds(0, 0, Width, Height);
        File = MakePageFile(Pages);
        // The preview is handed the fixture's file, not a copy; OwnsIvoFile stays false.
        Preview->LoadFromIvoFile(File.get());
    }
};

TEST(Preview, FittedZoomsFollowTheControlAndThePaper)
{
    // Each case builds its own one-page preview at the given size and reads the zoom chosen for
    // it.
    struct Case {
        const char* Name;
        int Width, Height;
        TIvoZoom Choice;
        int Expected;
    };
    // Letter paper at 96 pixels per inch is 816 x 1056 pixels.
    const Case cases[] = {
        // 500 x 100 / 816 = 61.3, rounded 61, less 2.
        {"width", 500, 600, azWidth, 59},
        // 600 x 100 / 1056 = 56.8, rounded 57, less 2.
        {"height", 500, 600, azHeight, 55},
        // Taller than the paper's proportions: the page-width fit.
        {"page on a tall control", 500, 2000, azPage, 59},
        // Wider than the paper's proportions: the page-height fit.
        {"page on a wide control", 2000, 600, azPage, 55},
        {"a percentage", 500, 600, az75, 75},
    };
    for (const Case& c : cases) {
        PreviewFixture f(1, c.Width, c.Height);
        f.Preview->SetIvoZoom(c.Choice);
        EXPECT_EQ(f.Preview->Zoom(), c.Expected) << c.Name;
    }
}

TEST(Preview, ResizingRefitsFittedZoomsAndKeepsPercentages)
{
    PreviewFixture f;
    // A fitted zoom is refitted when the control changes size; a percentage zoom is not.
    f.Preview->SetIvoZoom(azWidth);
    f.Preview->SetWidth(1000);
    // 1000 x 100 / 816 = 122.5, rounded 123, less 2.
    EXPECT_EQ(f.Preview->Zoom(), 121);
    f.Preview->SetIvoZoom(az50);
    f.Preview->SetWidth(400);
    EXPECT_EQ(f.Preview->Zoom(), 50);
}

TEST(Preview, PageSizeFollowsTheZoom)
{
    PreviewFixture f;
    // Half of 816 x 1056; the horizontal scroll range matches the page width.
    f.Preview->SetZoom(50);
    EXPECT_EQ(f.Preview->PaintBox()->Width(), 408);
    EXPECT_EQ(f.Preview->PaintBox()->Height(), 528);
    EXPECT_EQ(f.Preview->HorzScrollBar()->Range(), 408);
}

TEST(Preview, PagesOutsideTheFileChangeNothing)
{
    PreviewFixture f(3);
    // Pages 0 and 4 lie outside 1..3 and leave page 1 shown; stepping past either end stays put.
    f.Preview->SetPage(0);
    EXPECT_EQ(f.Preview->Page(), 1);
    f.Preview->SetPage(4);
    EXPECT_EQ(f.Preview->Page(), 1);
    f.Preview->LastPage();
    EXPECT_EQ(f.Preview->Page(), 3);
    f.Preview->NextPage();
    EXPECT_EQ(f.Preview->Page(), 3);
    f.Preview->FirstPage();
    f.Preview->PriorPage();
    EXPECT_EQ(f.Preview->Page(), 1);
}

TEST(Preview, WithoutAFileNothingHappens)
{
    // With no file loaded, the page reads 1, the count 0 and the load 0, and a description is not
    // kept.
    TIvoPreview preview(nullptr);
    preview.SetBounds(0, 0, 500, 600);
    preview.NextPage();
    preview.SetIvoZoom(azWidth);
    EXPECT_EQ(preview.Page(), 1);
    EXPECT_EQ(preview.PageCount(), 0);
    EXPECT_EQ(preview.LoadPercent(), 0.0f);
    preview.SetDescription(QStringLiteral("ignored"));
    EXPECT_EQ(preview.Description(), QString());
}

TEST(Preview, LoadingAStreamAlwaysShowsPageOne)
{
    PreviewFixture f(3);
    TMemoryStream stream;
    f.File->SaveToStream(stream);
    // Loading from a stream gives the preview a file it owns; it shows page 1 at 816 wide, the 100
    // % size.
    f.Preview->LoadFromStream(stream);
    EXPECT_EQ(f.Preview->Page(), 1);
    EXPECT_EQ(f.Preview->PageCount(), 3);
    EXPECT_TRUE(f.Preview->OwnsIvoFile());
    EXPECT_EQ(f.Preview->PaintBox()->Width(), 816);
}

TEST(Preview, ASharedFileIsNotFreedByThePreview)
{
    // The fixture is on the heap so it can be destroyed while the file lives on; the file is moved
    // out first so only the preview and form go.
    auto f = std::make_unique<PreviewFixture>(2);
    TIvoIvoFile* file = f->File.get();
    EXPECT_FALSE(f->Preview->OwnsIvoFile());
    std::unique_ptr<TIvoIvoFile> kept = std::move(f->File);
    f.reset();
    EXPECT_EQ(kept.get(), file);
    EXPECT_EQ(kept->PageCount(), 2);
}

TEST(Preview, ArrowKeysAreWantedInDialogs)
{
    PreviewFixture f;
    // The answer must include DLGC_WANTARROWS so a dialog passes arrow keys to the preview.
    EXPECT_EQ(f.Preview->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST(Preview, ScrollMessagesMoveThePageAndAreReported)
{
    PreviewFixture f(1, 300, 300);
    f.Form.SetBounds(0, 0, 300, 300);
    f.Form.Show();
    int reported = 0;
    f.Preview->OnVertScroll = [&](TPersistent*) { ++reported; };
    // One line down moves by the increment, 24; each of the two messages raises OnVertScroll once.
    f.Preview->VertScrollBar()->SetIncrement(24);
    f.Preview->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(f.Preview->VertScrollBar()->Position(), 24);
    f.Preview->Perform(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(f.Preview->VertScrollBar()->Position(), f.Preview->VertScrollBar()->MaxPosition());
    EXPECT_EQ(reported, 2);
}

TEST(Preview, ClicksOnThePageReachThePreview)
{
    PreviewFixture f(1, 300, 300);
    f.Form.SetBounds(0, 0, 300, 300);
    f.Form.Show();
    int clicks = 0;
    int downs = 0;
    f.Preview->OnClick = [&](TPersistent*) { ++clicks; };
    f.Preview->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, int, int) { ++downs; };
    QWidget* viewport = f.Preview->ClientWidget();
    // The click lands on the viewport at (50, 50), inside the page.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
}

TEST(Preview, PaintsTheWhitePageOverTheButtonFace)
{
    PreviewFixture f(1, 500, 400);
    f.Form.SetBounds(0, 0, 500, 400);
    f.Form.Show();
    f.Preview->SetZoom(25);
    const QImage shot = f.Preview->ClientWidget()->grab().toImage();
    // The page is 204 x 264 pixels at 25 %: white inside, button face beyond.
    EXPECT_EQ(QColor(shot.pixel(100, 150)), QColor(Qt::white));
    // clBtnFace is a screen colour, turned into RGB to compare with the pixel.
    const TColor face = ScreenColorToRGB(clBtnFace);
    EXPECT_EQ(QColor(shot.pixel(400, 150)), QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
}

}  // namespace
}  // namespace ivo
