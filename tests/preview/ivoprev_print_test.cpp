// The preview sends its pages to the printer player, on the tests' own
// spooler.

#include "preview/ivoprev.h"

#include "host/printers.h"
#include "printing/printer_spooler.h"
#include "preview_support.h"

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

}  // namespace
}  // namespace ivo
