// Saving a range of pages as a page file of its own.

#include "pagefile_support.h"

#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// Three pages, each with its own caption; page 2 lies on landscape paper.
std::unique_ptr<TIvoIvoFile> ThreePages()
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    file->SetFont(font);
    file->Textout(10, 10, QStringLiteral("one"));
    // The orientation set before NewPage belongs to the page NewPage starts, so page 2 is
    // landscape and page 3 goes back to 1.
    file->IvoPrinterSetup().SetOrientation(2);
    file->NewPage();
    file->Textout(10, 10, QStringLiteral("two"));
    file->IvoPrinterSetup().SetOrientation(1);
    file->NewPage();
    file->Textout(10, 10, QStringLiteral("three"));
    file->EndDoc();
    return file;
}

}  // namespace

TEST(PageFilePages, ARangeLoadsAsAFileOfItsOwn)
{
    std::unique_ptr<TIvoIvoFile> file = ThreePages();
    TMemoryStream part;
    // Both bounds are inclusive: pages 2 and 3 of three, so the loaded file numbers them 1 and 2.
    file->SavePagesToStream(part, 2, 3);

    TIvoIvoFile loaded;
    loaded.LoadFromStream(part);
    ASSERT_EQ(loaded.PageCount(), 2);
    // The whole object table goes along, not just the entries the chosen pages select.
    EXPECT_EQ(loaded.Objects().size(), file->Objects().size());
    // Each page brings its settings and its font selection along.
    TIvoPrinterSetup setup;
    EXPECT_TRUE(loaded.GetPagePrinterInfo(setup, 1));
    EXPECT_EQ(setup.Orientation(), 2);
    // The font selection each page starts with is replayed before its text, so the page plays
    // without page 1.
    EXPECT_EQ(PlayedCalls(loaded, 1), (QStringList{QStringLiteral("SetLogFont Arial 8"), QStringLiteral("Textout 10 10 two")}));
    EXPECT_EQ(PlayedCalls(loaded, 2), (QStringList{QStringLiteral("SetLogFont Arial 8"), QStringLiteral("Textout 10 10 three")}));
}

TEST(PageFilePages, TheWholeRangeIsTheSavedFileAndOutsideRangesAreRefused)
{
    std::unique_ptr<TIvoIvoFile> file = ThreePages();
    TMemoryStream whole, range;
    file->SaveToStream(whole);
    file->SavePagesToStream(range, 1, 3);
    // A range covering every page gives the same bytes as saving the whole file.
    EXPECT_EQ(range.Data(), whole.Data());

    TMemoryStream refused;
    // Page 0, page 4 of three, and a reversed range each throw.
    EXPECT_THROW(file->SavePagesToStream(refused, 0, 2), EListError);
    EXPECT_THROW(file->SavePagesToStream(refused, 3, 4), EListError);
    EXPECT_THROW(file->SavePagesToStream(refused, 3, 2), EListError);
    // A refused range writes nothing.
    EXPECT_EQ(refused.Size(), 0);
}
