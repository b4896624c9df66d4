/*
 * Tests how report bands are placed on pages: the space check that decides whether a band fits
 * above the page footer, memo bands that stretch across pages, keep-together, minimum height,
 * reserved space, hidden bands, band fill and overlays that run out of room. Most tests build a
 * ReportForm, add orders, run it and compare each page's texts, or the y positions read back from
 * the recorded page file. MemoReport sets up a short page whose stretching detail shows one text
 * line per memo line, and MemoLines strips the page header and footer texts so only memo lines are
 * compared.
 */
#include "report_support.h"

#include "../labels/label_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <climits>

using namespace ivo;
using namespace ivo::test;

namespace {

// Joins Prefix plus each number from From to To with newlines, e.g. Lines("L", 1, 3) gives
// "L1\nL2\nL3"; From above To gives an empty string.
QString Lines(const QString& Prefix, int From, int To)
{
    QStringList lines;
    for (int i = From; i <= To; ++i)
        lines << QStringLiteral("%1%2").arg(Prefix).arg(i);
    return lines.join('\n');
}

// A short page (192 printable pixels, 20-pixel page header and footer) whose
// stretching detail band shows the Notes memo, one text line per memo line.
struct MemoReport : ReportForm {
    // Kept so tests can change the memo label's font.
    TKelvarlabel* Notes = nullptr;

    MemoReport()
    {
        Page->PageSetup()->SetHeight(3);
        Text(Page->PageHead(), "PH");
        Text(Page->PageFoot(), "PF");
        // The Foot band is hidden, so the only texts on a page are PH, PF and the memo lines.
        Page->Foot()->SetVisible(false);
        Page->Detail()->SetStretch(true);
        Notes = Value(Page->Detail(), Field("Notes"), 0, 0, 300, 16);
        // Wrapping together with the stretching detail lets one record's memo grow well past the
        // label's 16 pixels.
        Notes->SetWrapText(true);
    }

    // The memo lines of every page, page header and footer left out.
    std::vector<QStringList> MemoLines()
    {
        std::vector<QStringList> pages = Run();
        for (QStringList& texts : pages) {
            texts.removeAll("PH");
            texts.removeAll("PF");
        }
        return pages;
    }
};

}  // namespace

// Each row checks that a height fits only when strictly below Bottom - Foot - YPos, e.g. 240 - 20
// - 120 = 100, so 100 is refused and 99 fits; the row near INT32_MAX must come out false, and 48 +
// 192 with no footer fills the page exactly and is refused.
TEST(PageSpace, HeightFitsOnlyStrictlyAboveThePageFooter)
{
    struct Case {
        int32_t YPos, Height, Foot, Bottom;
        bool Fits;
    };
    const Case cases[] = {
        {120, 100, 20, 240, false},  // exactly the available space
        {120, 99, 20, 240, true},
        {120, 0, 20, 240, true},
        {220, 0, 20, 240, false},  // nothing fits once the footer is reached
        {INT32_MAX - 5, 100, 20, 240, false},
        {48, 192, 0, 240, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KelHeightFits(c.YPos, c.Height, c.Foot, c.Bottom), c.Fits) << c.YPos << "+" << c.Height;
        // The same rows tie KelHeightFits to KelAvailableSpace, so both functions must agree.
        EXPECT_EQ(c.Height < KelAvailableSpace(c.Bottom, c.Foot, c.YPos), c.Fits);
    }
}

// Twenty memo lines overflow a 192-pixel page, so the band must split over at least two pages,
// with no page left without memo lines and no line lost or repeated.
TEST(BandPrinting, StretchingBandContinuesOnTheNextPage)
{
    MemoReport f;
    f.AddOrder(1, "Ann", 1, Lines("L", 1, 20));
    const auto pages = f.MemoLines();
    ASSERT_GE(pages.size(), 2u);
    QStringList all;
    for (const QStringList& page : pages) {
        EXPECT_FALSE(page.isEmpty());
        all << page;
    }
    EXPECT_EQ(all.join('\n'), Lines("L", 1, 20));

    // Outside the print range the lines are consumed without being drawn.
    f.Page->PageSetup()->SetRangeStart(2);
    const auto fromTwo = f.MemoLines();
    // Starting the range at page 2 drops exactly one page, and the new first page matches the old
    // second, so lines before the range still take up their space.
    ASSERT_EQ(fromTwo.size(), pages.size() - 1);
    EXPECT_EQ(fromTwo[0], pages[1]);
}

// Without KeepTogether, Bob's first lines share page one with Ann's five; with it, all ten of
// Bob's lines move to page two.
TEST(BandPrinting, KeepTogetherStartsTheBandOnANewPage)
{
    MemoReport f;
    f.AddOrder(1, "Ann", 1, Lines("A", 1, 5));
    f.AddOrder(2, "Bob", 1, Lines("B", 1, 10));
    auto pages = f.MemoLines();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].contains("B1"));

    f.Page->Detail()->SetKeepTogether(true);
    pages = f.MemoLines();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].join('\n'), Lines("A", 1, 5));
    EXPECT_EQ(pages[1].join('\n'), Lines("B", 1, 10));
}

// On an 11-inch page with a 60-pixel detail, one-line memos still step the Id labels 60 pixels
// apart, so stretching never shrinks a band below its design height.
TEST(BandPrinting, StretchingBandTakesAtLeastItsDesignHeight)
{
    MemoReport f;
    f.Page->PageSetup()->SetHeight(11);
    f.Page->Detail()->SetHeight(60);
    f.Value(f.Page->Detail(), f.Field("Id"), 400, 0, 50, 16);
    for (int id = 1; id <= 3; ++id)
        f.AddOrder(id, "Ann", 1, "x");
    f.Run();
    TextPositions positions;
    f.File->VisitPage(1, positions);
    std::vector<int> idRows;
    for (const auto& [text, y] : positions.Items)
        if (text == "1" || text == "2" || text == "3")
            idRows.push_back(y);
    ASSERT_EQ(idRows.size(), 3u);
    EXPECT_EQ(idRows[1] - idRows[0], 60);
    EXPECT_EQ(idRows[2] - idRows[1], 60);
}

TEST(BandPrinting, ReserveSpaceKeepsRoomForFollowingBands)
{
    ReportForm f;
    f.Page->PageSetup()->SetHeight(3);
    f.Text(f.Page->PageHead(), "PH");
    f.Text(f.Page->PageFoot(), "PF");
    f.Page->Foot()->SetVisible(false);
    for (int id = 1; id <= 5; ++id)
        f.AddOrder(id, id <= 4 ? "Ann" : "Bob", 1);
    TKelDBVar* customer = f.Field("Customer");
    TKelGroup* group = f.Group(customer);
    f.Value(group->Header(), customer);
    group->Footer()->SetVisible(false);
    f.Value(f.Page->Detail(), f.Field("Id"));
    // After Ann's four records the header of Bob is at 168: it fits alone
    // (168 + 20 + 20 < 240) but not with room for three 20-pixel details.
    auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);

    // Reserving three details (3 × 20 = 60) under the header makes 168 + 20 + 60 = 248 pass the
    // 220 above the footer, so Bob's header moves to page two with his record.
    group->Header()->ReserveSpace()->SetBand(f.Page->Detail());
    group->Header()->ReserveSpace()->SetBandCount(3);
    EXPECT_EQ(group->Header()->ReserveSpace()->Reserve(), 60);
    pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], (QStringList{"PH", "Bob", "5", "PF"}));
}

// The 30-pixel sub band's OnPrintWhen answers false; the report footer lands 20 pixels below the
// Id, just one detail's height, so the sub band took no room and neither of its print events
// fired.
TEST(BandPrinting, InvisibleAndPrintWhenFalseBandsTakeNoSpaceAndFireNoEvents)
{
    ReportForm f;
    f.AddOrder(1, "Ann", 1);
    f.Value(f.Page->Detail(), f.Field("Id"));
    auto* sub = new TKelSubBand(&f.Form);
    sub->SetParent(f.Page);
    sub->SetBand(f.Page->Detail());
    sub->SetHeight(30);
    f.Text(sub, "sub");
    int events = 0;
    sub->OnBeforePrint = [&](TKelBand*) { ++events; };
    sub->OnAfterPrint = [&](TKelBand*) { ++events; };
    sub->OnPrintWhen = [](TKelBand*, bool& Print) { Print = false; };
    f.Text(f.Page->Foot(), "RF");
    f.Run();
    TextPositions positions;
    f.File->VisitPage(1, positions);
    int idY = 0, footY = 0;
    for (const auto& [text, y] : positions.Items) {
        if (text == "1")
            idY = y;
        if (text == "RF")
            footY = y;
    }
    EXPECT_EQ(footY - idY, 20);
    EXPECT_EQ(events, 0);
}

// Only the yellow page header gets a FillRect, as the white detail brings none; the rectangle runs
// from y 49, one below the band's top of 48, to 69, with its right edge at 767 = 48 + 720 - 1.
TEST(BandPrinting, ColouredBandsAreFilledOnePixelBelowTheirTop)
{
    ReportForm f;
    f.AddOrder(1, "Ann", 1);
    f.Page->Detail()->SetColor(clWhite);
    f.Page->PageHead()->SetColor(clYellow);
    f.Page->PageFoot()->SetVisible(false);
    f.Page->Foot()->SetVisible(false);
    f.Run();
    RecordDump dump;
    f.File->VisitPage(1, dump);
    // Page header at (48, 48), 720 pixels wide and 20 high.
    EXPECT_EQ(Only(dump.Lines, {"FillRect"}), QStringList{"FillRect 48,49,767,69"});
}

// A 200-point font makes each memo line taller than the page, yet the run still ends with every
// memo line and both Ids, in the order A, 1, B, C, 2.
TEST(BandPrinting, LineTallerThanThePageDoesNotStopTheReport)
{
    MemoReport f;
    f.Notes->Font()->SetSize(200);
    f.Value(f.Page->Detail(), f.Field("Id"), 400, 0, 50, 16);
    f.AddOrder(1, "Ann", 1, "A\nB");
    f.AddOrder(2, "Bob", 1, "C");
    QStringList all;
    for (const QStringList& page : f.MemoLines())
        all << page;
    EXPECT_EQ(all.filter(QRegularExpression("^[12ABC]$")), (QStringList{"A", "1", "B", "C", "2"}));
}

// An overlay that stretches past the room above the page footer prints the lines that fit, drops
// the rest, adds no page and fires OnAfterPrint once.
TEST(BandPrinting, StretchingOverlayThatDoesNotFitPrintsWhatFitsAndEnds)
{
    struct Case {
        const char* Name;
        int TopOffset;  // from the top margin
        int Lines;
        bool FirstLinePrints;
    };
    // The page has 192 printable pixels, the last 20 for the page footer.
    const Case cases[] = {
        {"more lines than a page", 0, 40, true},
        {"one line in the page footer's zone", 180, 1, false},
    };
    for (const Case& c : cases) {
        ReportForm f;
        f.Page->PageSetup()->SetHeight(3);
        f.Text(f.Page->PageFoot(), "PF");
        f.Value(f.Page->Detail(), f.Field("Id"));
        f.AddOrder(1, "Ann", 1);
        auto* overlay = new TKelOverlayBand(&f.Form);
        overlay->SetParent(f.Page);
        overlay->SetHeight(20);
        overlay->SetStretch(true);
        // A TopOffset of 180 puts the overlay's first line inside the footer's last 20 pixels, so
        // none of its lines print.
        overlay->SetTopOffset(c.TopOffset);
        TKelTextLabel* text = f.Text(overlay, QString(), 0, 0, 300, 16);
        text->SetWrapText(true);
        text->SetLines(Lines("O", 1, c.Lines).split('\n'));
        int ended = 0;
        overlay->OnAfterPrint = [&](TKelBand*) { ++ended; };

        const std::vector<QStringList> pages = f.Run();
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        EXPECT_TRUE(pages[0].contains("1")) << c.Name;
        EXPECT_TRUE(pages[0].contains("PF")) << c.Name;
        EXPECT_EQ(pages[0].contains("O1"), c.FirstLinePrints) << c.Name;
        EXPECT_FALSE(pages[0].contains(QStringLiteral("O%1").arg(c.Lines))) << c.Name << ": the last line does not fit";
        EXPECT_EQ(ended, 1) << c.Name;
    }
}
