/*
 * Tests for report labels (text, variable, total and custom) drawn on a recording canvas and
 * written to a rich-text log. They check where labels sit in the band and page lists, and how
 * alignment, clipping, background and borders become drawing records. They also check how
 * print-when handlers and events gate output, and how wrapped text is split across pages through
 * StartPrint, SpendHeight, PrintHeight and EndPrint. Most tests build a LabelReport, add labels,
 * print, and compare the records that Only keeps. Recorded coordinates carry the band's position,
 * so a label at 0,0 draws from 50,100.
 */
#include "labels/kelctrl.h"

#include "engine/kelrep.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/sysutils.h"
#include "label_test_support.h"
#include "values/kelfloat.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ivo;
using namespace ivo::test;

namespace {

// Gives tests the designer's painting state.
class PaintedVarLabel : public TKelvarlabel {
public:
    using TKelvarlabel::TKelvarlabel;
    using TKelLabel::SetPainting;
};

}  // namespace

// --- Parent and lists ---

TEST(KelLabel, LivesOnBandsOnlyAndLeavesTheListsWhenFreed)
{
    LabelReport r;
    // Add creates the label on the report's band, so the band and the page list it straight away.
    auto* label = r.Add<TKelTextLabel>(0, 0, 65, 17);
    EXPECT_EQ(label->Width(), 65);
    EXPECT_EQ(r.Band->Labels(), std::vector<TControl*>{label});
    EXPECT_EQ(r.Page->Labels(), std::vector<TControl*>{label});
    EXPECT_EQ(label->Page(), r.Page);

    // Making a page the parent raises EAbort, and the parent stays the band, as the next check
    // shows.
    EXPECT_THROW(label->SetParent(r.Page), EAbort) << "a page is refused silently";
    EXPECT_EQ(label->Parent(), r.Band);

    // Moving to the foot band takes the label out of the first band's list and into the foot's.
    label->SetParent(r.Page->Foot());
    EXPECT_TRUE(r.Band->Labels().empty());
    EXPECT_EQ(r.Page->Foot()->Labels(), std::vector<TControl*>{label});

    // Freeing unlinks the label from both the band it sits on and the page's list.
    label->Free();
    EXPECT_TRUE(r.Page->Foot()->Labels().empty());
    EXPECT_TRUE(r.Page->Labels().empty());
}

// --- One line ---

TEST(KelLabel, AnchorsOneLineByItsAlignment)
{
    // Each case pairs an alignment with the SetTextAlign flags it must map to and the point
    // Textout must receive.
    struct Case {
        TKelHorizontalAlign h;
        TKelVerticalAlign v;
        int flags;
        int x;
        int y;
    } cases[] = {
        // Box at (60, 105), 100 × 20, border margin 2.
        {laLeft, laTop, TA_LEFT | TA_TOP, 62, 107},
        {laLeft, laBottom, TA_LEFT | TA_BOTTOM, 62, 123},  // bottom 2 pixels above the box's bottom
        {laCenter, laMiddle, TA_CENTER | TA_BASELINE, 110, 115},  // baseline on the middle line
        {laRight, laBottom, TA_RIGHT | TA_BOTTOM, 158, 123},
        // Centred vertically: the box's middle less half of 4/3 of the 11-pixel font.
        {laLeft, laCenterVert, TA_LEFT | TA_TOP, 62, 105 + (20 - 14) / 2},
    };
    // A fresh report per case keeps the records of earlier cases out of the comparison.
    for (const Case& c : cases) {
        LabelReport r;
        // With the 50,100 band offset, the box at 10,5 lands at 60,105, which the case table's
        // numbers assume.
        auto* label = r.Add<TKelTextLabel>(10, 5, 100, 20);
        label->SetCaption("Total");
        label->SetAlignHorizontal(c.h);
        label->SetAlignVertical(c.v);
        // The flags come from the alignment alone, so they are checked before anything is printed.
        EXPECT_EQ(label->AlignFlags(), c.flags);
        label->Print(r.Page, 20);
        // Only keeps just the named record kinds in their order, dropping font and colour setup.
        const QStringList records = Only(r.Rec.Records(), {"SetTextAlign", "Textout"});
        EXPECT_EQ(records, (QStringList{QStringLiteral("SetTextAlign %1").arg(c.flags),
                                        QStringLiteral("Textout %1,%2 Total").arg(c.x).arg(c.y)}))
            << int(c.h) << "/" << int(c.v);
        // A one-line label is done after a single print, so EndPrint reports it finished.
        EXPECT_TRUE(label->EndPrint());
    }
}

TEST(KelLabel, ClipsByItsOwnSettingOrThePageDefault)
{
    // The clip setting decides between TextRect, bounded by the box, and a plain Textout;
    // ctDefault defers to the page.
    struct Case {
        TKelClipTypes clip;
        bool pageClips;
        bool clipped;
    } cases[] = {
        {ctDefault, false, false}, {ctDefault, true, true}, {ctClip, false, true}, {ctNoClip, true, false},
    };
    for (const Case& c : cases) {
        LabelReport r;
        // The page default is set before the label is added, and only matters to ctDefault.
        r.Page->SetClipLabels(c.pageClips);
        auto* label = r.Add<TKelTextLabel>(0, 0, 40, 20);
        label->SetCaption("abc");
        label->SetClipType(c.clip);
        label->Print(r.Page, 20);
        const QStringList drawn = r.Drawn();
        ASSERT_EQ(drawn.size(), 1);
        // Both forms start the text at 52,118. That is the box's left 50 plus the 2-pixel margin
        // and its bottom 120 less 2, as in the bottom-anchored cases above.
        EXPECT_EQ(drawn[0], c.clipped ? QStringLiteral("TextRect 50,100,90,120 52,118 abc")
                                      : QStringLiteral("Textout 52,118 abc"))
            << int(c.clip) << " page " << c.pageClips;
    }
}

TEST(KelLabel, BackgroundIsClearColouredOrShaded)
{
    LabelReport r;
    // A label left transparent draws no fill at all, which is why only two background records are
    // expected for three labels.
    auto* clear = r.Add<TKelTextLabel>(0, 0, 40, 20);
    auto* coloured = r.Add<TKelTextLabel>(0, 20, 40, 20);
    coloured->SetTransparent(false);
    coloured->SetColor(clYellow);
    auto* shaded = r.Add<TKelTextLabel>(0, 40, 40, 20);
    // Setting a shade switches Transparent off, and spNone does not switch it back, so the shade
    // must be set again before printing.
    shaded->SetShade(spMedium);
    EXPECT_FALSE(shaded->Transparent()) << "a shade turns transparency off";
    shaded->SetShade(spNone);
    EXPECT_FALSE(shaded->Transparent()) << "and clearing the shade leaves it off";
    shaded->SetShade(spMedium);
    for (TKelLabel* l : {clear, coloured, shaded})
        l->Print(r.Page, 60);
    // The coloured label at top 20 fills 50,120,90,140. The shaded one at top 40 records its
    // pattern as the shade value.
    EXPECT_EQ(Only(r.Rec.Records(), {"FillRect", "ShadeRect"}),
              (QStringList{"FillRect 50,120,90,140", QStringLiteral("ShadeRect 50,140,90,160 %1").arg(int(spMedium))}));
}

TEST(KelLabel, BordersAreOnePixelFills)
{
    struct Case {
        TKelBorderType type;
        QStringList fills;
    } cases[] = {
        {btNone, {}},
        // One pixel beyond the box on the right and at the bottom.
        {btSingle, {"FillRect 0,0,101,1", "FillRect 100,0,101,20", "FillRect 0,0,1,20", "FillRect 0,20,101,21"}},
        {btUnderLine, {"FillRect 0,20,101,21"}},
        // Inside 0..99 across.
        {btSmall, {"FillRect 0,0,100,1", "FillRect 99,0,100,20", "FillRect 0,20,100,21", "FillRect 0,0,1,20"}},
    };
    for (const Case& c : cases) {
        Recording rec;
        // Outside the designer (last argument false), borders come out as FillRect calls only.
        // MoveTo and LineTo are in the filter so that any line drawing would show up as a
        // mismatch.
        KelDrawBorder(rec.Canvas(), Rect(0, 0, 100, 20), c.type, false);
        EXPECT_EQ(Only(rec.Records(), {"FillRect", "MoveTo", "LineTo"}), c.fills) << int(c.type);
    }

    // In the designer a label without border shows a dotted guide.
    Recording designer;
    // In the designer, a label with btNone gets an outline traced as MoveTo/LineTo around the full
    // 100 × 20 box.
    KelDrawBorder(designer.Canvas(), Rect(0, 0, 100, 20), btNone, true);
    EXPECT_EQ(Only(designer.Records(), {"FillRect", "MoveTo", "LineTo"}),
              (QStringList{"MoveTo 0,0", "LineTo 100,0", "LineTo 100,20", "LineTo 0,20", "LineTo 0,0"}));
}

// --- Print-when and events ---

TEST(KelLabel, PrintWhenDecidesAndEventErrorsDoNotStopPrinting)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 40, 20);
    label->SetCaption("x");
    int before = 0;
    // Counts OnBeforePrint calls so the invisible-label checks can prove no event ran.
    label->OnBeforePrint = [&](TKelLabel*) { ++before; };

    // Result evidently starts false, so a handler that never sets it suppresses the label and its
    // height is 0.
    label->LabelPrintWhen = [](TKelLabel*, bool&) {};
    EXPECT_EQ(label->SpendHeight(r.Page, 100), 0) << "a handler that leaves Result alone suppresses";
    // An exception from the print-when handler is caught and counts as "do not print".
    label->LabelPrintWhen = [](TKelLabel*, bool&) { throw Exception("broken"); };
    EXPECT_FALSE(label->PrintOk()) << "a failing handler suppresses";
    label->LabelPrintWhen = [](TKelLabel*, bool& Result) { Result = true; };
    // Once printing is allowed, the label needs its top 0 plus its height 20.
    EXPECT_EQ(label->SpendHeight(r.Page, 100), 20);

    // An invisible label is finished as soon as it starts and needs no room in either height call.
    label->SetIsVisible(false);
    label->StartPrint();
    EXPECT_TRUE(label->EndPrint());
    EXPECT_EQ(label->SpendHeight(r.Page, 100), 0);
    EXPECT_EQ(label->PrintHeight(r.Page, 100, 100), 0);
    EXPECT_EQ(before, 0) << "an invisible label calls no events";

    label->SetIsVisible(true);
    QStringList reported;
    // Exceptions from the other events go to TApplication::OnException, and printing goes on.
    TApplication::OnException = [&](const QString& Message) { reported << Message; };
    label->OnBeforePrint = [](TKelLabel*) { throw Exception("before failed"); };
    label->Print(r.Page, 20);
    // The hook captures the local list by reference, so it is cleared before that list goes out of
    // scope.
    TApplication::OnException = nullptr;
    EXPECT_EQ(reported, QStringList{"before failed"});
    EXPECT_EQ(r.Drawn(), QStringList{"Textout 52,118 x"}) << "printed all the same";

    // A label that finished in one pass starts again in the next.
    label->StartPrint();
    EXPECT_FALSE(label->EndPrint());
}

TEST(KelLabel, CustomLabelDrawsThroughItsEvent)
{
    LabelReport r;
    // The custom label's box at left 10 reaches the event as 60,100,90,110 after the band offset.
    auto* label = r.Add<TKelCustomLabel>(10, 0, 30, 10);
    label->SetBorderType(btUnderLine);
    TRect given;
    label->OnDraw = [&](TKelLabel*, TIvoCanvas& Canvas, const TRect& Box) {
        given = Box;
        Canvas.Textout(Box.Left, Box.Top, "drawn");
    };
    label->Print(r.Page, 10);
    EXPECT_EQ(given, Rect(60, 100, 90, 110));
    // The event's drawing comes first and the border after it. The underline reaches one pixel
    // past the right edge, 91, as in the btSingle table.
    EXPECT_EQ(r.Drawn(), (QStringList{"Textout 60,100 drawn", "FillRect 60,110,91,111"}));
}

// --- Wrapping text over pages ---

TEST(KelTextLabel, WrappedLabelContinuesOverPages)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 5, 200, 20);
    // Ten separate lines give a known count of memo lines to split between two pages.
    label->SetLines({"line 0", "line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8",
                     "line 9"});
    label->SetWrapText(true);
    EXPECT_TRUE(label->Stretch()) << "wrapping makes the label stretch";

    label->StartPrint();
    // The line height depends on the font, so all expectations below are written in terms of lh.
    const int lh = label->IvoMemo().LineHeight();
    ASSERT_EQ(label->IvoMemo().MemoLines(), 10);
    ASSERT_GE(lh, 10);
    // Room for exactly four lines below the label's top and margins.
    const int room = 5 + 4 + 4 * lh + 1;
    // The label never asks for less than its design box, top 5 plus height 20, hence the max with
    // 25.
    EXPECT_EQ(label->SpendHeight(r.Page, room), std::max(4 * lh + 5 + 4, 25));
    // PrintHeight reports the printed part's height, at least the box's 20, plus the top 5 it
    // started below.
    EXPECT_EQ(label->PrintHeight(r.Page, room, room), std::max(4 * lh + 4, 20) + 5);
    EXPECT_FALSE(label->EndPrint());
    // DataRow counts the lines already printed; the next part resumes from the fifth.
    EXPECT_EQ(label->DataRow(), 4);

    r.Rec.NewPage();
    // The continuation starts at the new page's position 60. Its top is 1 rather than the designed
    // 5, which the +1 reflects.
    r.Page->SetYPos(60);
    // At most six lines remain; with 200 pixels the space allows (200-4)/lh lines, each part
    // adding the 4 margin pixels and the 1-pixel top.
    EXPECT_EQ(label->SpendHeight(r.Page, 200), std::min(6, (200 - 4) / lh) * lh + 4 + 1);
    EXPECT_EQ(label->PrintHeight(r.Page, 200, 200), 6 * lh + 4);
    EXPECT_TRUE(label->EndPrint());

    QStringList first;
    for (int i = 0; i < 4; ++i)
        first << QStringLiteral("line %1 @%2").arg(i).arg(100 + 5 + 2 + i * lh);
    QStringList second;
    for (int i = 4; i < 10; ++i)
        second << QStringLiteral("line %1 @%2").arg(i).arg(60 + 1 + 2 + (i - 4) * lh);
    // A TextJustify record's third field is "x,y", and the next two are the two words "line N".
    // The y after the comma is kept as "@y".
    auto placed = [](const QStringList& Records) {
        QStringList texts;
        for (const QString& rec : Only(Records, {"TextJustify"})) {
            const QStringList parts = rec.split(' ');
            texts << parts[3] + ' ' + parts[4] + " @" + parts[2].section(',', 1, 1);
        }
        return texts;
    };
    EXPECT_EQ(placed(r.Rec.Records(1)), first);
    EXPECT_EQ(placed(r.Rec.Records(2)), second) << "the continuation starts one pixel below the band's top";
}

TEST(KelTextLabel, WrappedCaptionPrintsEveryLineOnceAcrossTheBandsParts)
{
    // The caption is long enough to need several lines in a 120-pixel width, giving more than two
    // pages.
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 120, 20);
    label->SetCaption("A wrapping caption that runs on for many words so that it needs a good number of lines "
                      "and therefore has to continue on the pages that follow the first one, where each part "
                      "of the band holds only a few of its lines before the page is full again");
    label->SetWrapText(true);
    label->SetBorderType(btSingle);

    // The band's side of the contract: ask, print what fits, break the page.
    label->StartPrint();
    const QStringList expected = label->IvoMemo().MemoStrings();
    ASSERT_GT(expected.size(), 6);
    int pages = 1;
    int space = 60;
    while (!label->EndPrint()) {
        const int need = label->SpendHeight(r.Page, space);
        const int used = label->PrintHeight(r.Page, space, need);
        // A part may exceed a small space only up to the label's box height of 20.
        EXPECT_LE(used, std::max(space, 20)) << "page " << pages;
        if (!label->EndPrint()) {
            r.Rec.NewPage();
            ++pages;
            space = 40;
        }
    }
    // More than two pages proves at least one middle part was neither first nor last.
    ASSERT_GT(pages, 2);

    QStringList printed;
    for (int p = 1; p <= pages; ++p) {
        const QStringList records = r.Rec.Records(p);
        for (const QString& rec : Only(records, {"TextJustify"}))
            printed << rec.section(' ', 3, -2);
        // btSingle draws four fills, and each part redraws its own border around the lines it
        // holds.
        EXPECT_EQ(Only(records, {"FillRect"}).size(), 4) << "each part has its own border, page " << p;
    }
    // The lines printed across all pages, in order, equal the memo's lines: none lost or repeated.
    EXPECT_EQ(printed, expected);
}

TEST(KelTextLabel, RoomForNoLine)
{
    LabelReport r;
    // The box's height 8 is less than one line height, so no line fits in its own box.
    auto* label = r.Add<TKelTextLabel>(0, 0, 200, 8);
    label->SetLines({"one", "two"});
    label->SetWrapText(true);
    label->StartPrint();
    const int lh = label->IvoMemo().LineHeight();
    ASSERT_GT(lh, 8);

    label->PrintHeight(r.Page, 8, 8);
    // Even without room, the first part prints one line so the label makes progress.
    EXPECT_EQ(label->DataRow(), 1) << "the first part prints one line even without room";

    r.Rec.NewPage();
    // On a continuation page the label asks only for its margins 4 and the 1-pixel top.
    EXPECT_EQ(label->SpendHeight(r.Page, 5), 4 + 1);
    // With room for no line it prints nothing and reports the whole 5. The band moves on while
    // DataRow stays at 1 and EndPrint stays false.
    EXPECT_EQ(label->PrintHeight(r.Page, 5, 5), 5) << "no room: claims it all so the band moves on";
    EXPECT_FALSE(label->EndPrint());
    EXPECT_EQ(label->DataRow(), 1);
    EXPECT_TRUE(Only(r.Rec.Records(2), {"TextJustify"}).isEmpty());
}

// A band with less room than the label's top: the first part still prints
// one line, neither nothing nor every line; only the room -1 means no limit.
TEST(KelTextLabel, LessRoomThanItsTopStillLimitsTheFirstPart)
{
    // Each case gives a room and the number of lines the first part must print from a label whose
    // top is 30.
    struct Case {
        int space;
        int rows;
    } cases[] = {
        {20, 1},
        {29, 1},  // one pixel less than the top leaves a room of -1 below it
        {30, 1},
        {-1, 5},  // no limit
    };
    for (const Case& c : cases) {
        LabelReport r;
        auto* label = r.Add<TKelTextLabel>(0, 30, 200, 20);
        label->SetLines({"1", "2", "3", "4", "5"});
        label->SetWrapText(true);
        label->StartPrint();
        // The space passed as the limit is the band's whole room, so anything under 30 leaves no
        // room below the label's top.
        label->PrintHeight(r.Page, c.space, c.space);
        EXPECT_EQ(label->DataRow(), c.rows) << "room " << c.space;
        EXPECT_EQ(label->EndPrint(), c.rows == 5) << "room " << c.space;
        EXPECT_EQ(Only(r.Rec.Records(), {"TextJustify"}).size(), c.rows) << "room " << c.space;
    }

    // Asked first, such a label needs its box; only no limit asks for every line.
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 30, 200, 20);
    label->SetLines({"1", "2", "3", "4", "5"});
    label->SetWrapText(true);
    label->StartPrint();
    const int lh = label->IvoMemo().LineHeight();
    // A negative room other than -1 is treated as limited, so the label asks for its box bottom,
    // 30 + 20 = 50.
    EXPECT_EQ(label->SpendHeight(r.Page, -5), 30 + 20);
    // With no limit it asks for all five lines plus top and margins, at least its box bottom 50.
    EXPECT_EQ(label->SpendHeight(r.Page, -1), std::max(5 * lh + 30 + 4, 50));

    // A band that does not stretch prints one line of it too.
    label->Print(r.Page, 20);
    EXPECT_EQ(Only(r.Rec.Records(), {"TextJustify"}).size(), 1);
}

TEST(KelTextLabel, WithoutStretchTheTextIsCutAtTheBox)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 200, 20);
    label->SetLines({"one", "two", "three"});
    label->SetWrapText(true);
    // Switching Stretch off after WrapText keeps the text inside the 20-pixel box, room for one
    // line.
    label->SetStretch(false);
    label->Print(r.Page, 20);
    EXPECT_EQ(Only(r.Rec.Records(), {"TextJustify"}).size(), 1);

    // One line, the first of the lines, without wrapping.
    LabelReport s;
    auto* plain = s.Add<TKelTextLabel>(0, 0, 200, 20);
    plain->SetLines({"one", "two"});
    plain->Print(s.Page, 20);
    // Without wrapping, only the first of several lines is printed, as a plain Textout.
    EXPECT_EQ(Only(s.Rec.Records(), {"Textout"}), QStringList{"Textout 52,118 one"});
}

// --- Variables and totals ---

TEST(KelvarLabel, PrintsTheFormattedValueAndSuppressesRepeats)
{
    LabelReport r;
    // Feed makes a string variable that yields these three values, one per Advance.
    TKelExprVar* customer = Feed(r, "Customer", dtypeString, {"Ann", "Ann", "Bob"});
    auto* label = r.Add<TKelvarlabel>(0, 0, 60, 20);
    label->SetVariable(customer);
    label->SetSuppressRepeats(true);
    label->SetBorderType(btUnderLine);
    // Each row advances the variable to its next value before the label prints it.
    for (int row = 0; row < 3; ++row) {
        Advance({customer});
        label->Print(r.Page, 20);
    }
    // The second "Ann" equals the previous value and is skipped. Its border is skipped with it, so
    // only two Textout/FillRect pairs appear.
    EXPECT_EQ(Only(r.Rec.Records(), {"Textout", "FillRect"}),
              (QStringList{"Textout 52,118 Ann", "FillRect 50,120,111,121", "Textout 52,118 Bob",
                           "FillRect 50,120,111,121"}))
        << "a repeated value draws neither text nor border";

    // Freeing the variable clears the label's reference to it, and an unbound label prints an
    // empty string.
    customer->Free();
    EXPECT_EQ(label->Variable(), nullptr);
    EXPECT_EQ(label->DataNow(), "") << "unbound at run time: nothing";
}

TEST(KelvarLabel, DesignerShowsWhatIsMissing)
{
    LabelReport r;
    // Built directly rather than through Add so painting can be switched on before any value is
    // asked for.
    auto* label = new PaintedVarLabel(&r.Form);
    label->SetParent(r.Band);
    label->SetPainting(true);
    // In the painting state an unbound variable label shows a prompt instead of an empty value.
    EXPECT_EQ(label->DataNow(), "Fill in variable.");
    auto* text = r.Add<TKelTextLabel>(0, 0, 60, 20);
    EXPECT_EQ(text->DataNow(), "");
}

TEST(KelvarLabel, MemoValuesWrapThroughTheMemoEngine)
{
    LabelReport r;
    auto* notes = new TKelExprVar(&r.Form);
    notes->SetName("Notes");
    notes->SetParent(r.Page);
    notes->SetDataType(dtypeMemo);
    notes->SetUpdateLevel(r.Page->Detail()->UpdateLevel());
    // The getter writes two CRLF-separated lines into the value's stream, making it a two-line
    // memo.
    notes->OnGetData = [](TKelExprVar* v) {
        TMemoryStream s;
        s.SetData("first line\r\nsecond line");
        v->DataNow()->SetAsStream(s);
    };
    notes->Initialize();
    // Advance loads the first value, so the label has data before it is bound.
    Advance({notes});
    auto* label = r.Add<TKelvarlabel>(0, 0, 200, 40);
    label->SetVariable(notes);
    // IsMemo follows the variable's memo type, not the WrapText setting.
    EXPECT_TRUE(label->IsMemo()) << "a memo value goes through the memo engine without WrapText";
    label->SetStretch(true);
    label->StartPrint();
    label->PrintHeight(r.Page, 200, 200);
    // One print with ample room finishes the label, even though only one line was drawn.
    EXPECT_TRUE(label->EndPrint());

    label->SetWrapText(true);
    // The second run goes to a new page so the two record sets can be told apart.
    r.Rec.NewPage();
    label->StartPrint();
    label->PrintHeight(r.Page, 200, 200);
    EXPECT_EQ(Only(r.Rec.Records(1), {"TextJustify"}).size(), 1) << "without WrapText only the first line shows";
    // With WrapText on, both memo lines are printed.
    EXPECT_EQ(Only(r.Rec.Records(2), {"TextJustify"}).size(), 2);
}

namespace {

// A memory table of one order behind a data source, and a data-field
// variable on its quantity, whose display text is "three" while the value
// is 3.
struct FieldLabels {
    LabelReport R;
    TMemoryTable* Orders = new TMemoryTable(&R.Form);
    TDataSource* Source = new TDataSource(&R.Form);

    // The data set is opened before its field is looked up by name and given the display-text
    // handler.
    FieldLabels()
    {
        Orders->FieldDefs().Add("Qty", ftInteger);
        Orders->FieldDefs().Add("Notes", ftMemo);
        Orders->AppendRecord({3, "first\nsecond\n"});
        Source->SetDataSet(Orders);
        Orders->Open();
        // The handler changes the text only when display text is asked for, so the value and its
        // own formatting still give 3.
        Orders->FieldByName("Qty")->OnGetText = [](TField*, QString& Text, bool DisplayText) {
            if (DisplayText)
                Text = "three";
        };
    }

    // Binds a data-field variable to the shared source at the detail band's level. It initializes
    // it and advances once so it holds the single record.
    TKelDBVar* Var(const char* Field)
    {
        auto* var = new TKelDBVar(&R.Form);
        var->SetName(Field);
        var->SetParent(R.Page);
        var->SetDataSource(Source);
        var->SetDataField(Field);
        var->SetUpdateLevel(R.Page->Detail()->UpdateLevel());
        var->Initialize();
        Advance({var});
        return var;
    }
};

// The texts a label drew and wrote into rich text.
QStringList Texts(const QStringList& Records)
{
    QStringList texts;
    // For Textout the text is everything from the third field.
    for (const QString& rec : Only(Records, {"Textout"}))
        texts << rec.section(' ', 2);
    // For TextJustify it is the fourth field up to, but not including, the last, as in the
    // wrapping tests.
    for (const QString& rec : Only(Records, {"TextJustify"}))
        texts << rec.section(' ', 3, -2);
    return texts;
}

}  // namespace

TEST(KelvarLabel, UseDisplayTextPrintsTheFieldsDisplayTextOnEveryPath)
{
    struct Case {
        const char* name;
        // Both label kinds are tested to show that display text applies to either.
        bool text;  // a text label rather than a variable label
        bool wrap;  // the memo path
        bool useDisplayText;
        QString printed;
    } cases[] = {
        {"own format", false, false, false, "3"},
        {"one line", false, false, true, "three"},
        {"memo path", false, true, true, "three"},
        {"text label, one line", true, false, true, "three"},
        {"text label, memo path", true, true, true, "three"},
        {"own format, memo path", true, true, false, "3"},
    };
    for (const Case& c : cases) {
        FieldLabels f;
        TKelDBVar* qty = f.Var("Qty");
        // Both kinds are handled through their shared base so one loop can set the variable and
        // options.
        TKelTVLabel* label = c.text ? static_cast<TKelTVLabel*>(f.R.Add<TKelTextLabel>(0, 0, 100, 20))
                                    : f.R.Add<TKelvarlabel>(0, 0, 100, 20);
        label->SetVariable(qty);
        label->SetWrapText(c.wrap);
        label->SetUseDisplayText(c.useDisplayText);

        label->Print(f.R.Page, 20);
        EXPECT_EQ(Texts(f.R.Rec.Records()), QStringList{c.printed}) << c.name << ": page";

        RtfLog rtf;
        // Print finished the label, so StartPrint begins a new pass before the rich-text calls.
        label->StartPrint();
        label->PrintTab(f.R.Page, rtf, 0);
        label->PrintRtf(f.R.Page, rtf, 0);
        // The rich-text output must carry the same text as the page, whichever path produced it.
        EXPECT_EQ(Only(rtf.Lines, {"text"}), QStringList{"text " + c.printed})
            << c.name << ": rich text";
    }
}

TEST(KelvarLabel, MemoFieldEndingInALineBreakPrintsNoBlankLine)
{
    FieldLabels f;
    auto* label = f.R.Add<TKelvarlabel>(0, 0, 200, 60);
    label->SetVariable(f.Var("Notes"));
    label->SetWrapText(true);
    label->StartPrint();
    // The memo text ends in a line break, yet it splits into two strings, not three.
    EXPECT_EQ(label->IvoMemo().MemoStrings(), (QStringList{"first", "second"}));
    label->PrintHeight(f.R.Page, 200, 200);
    EXPECT_EQ(Texts(f.R.Rec.Records()), (QStringList{"first", "second"}));
}

TEST(KelTotalvarLabel, PrintsTheFigureOfItsLevel)
{
    LabelReport r;
    // Each level gets its index as its number so the bands' update levels are told apart.
    for (size_t i = 0; i < r.Page->Levels().size(); ++i)
        r.Page->Levels()[i]->SetLevel(int32_t(i));
    TKelExprVar* amount = Feed(r, "Amount", dtypeFloat, {1.0, 2.0, 4.0});
    auto* total = new TKelTotalvar(&r.Form);
    total->SetName("TotalAmount");
    total->SetParent(r.Page);
    total->SetVariable(amount);
    total->SetUpdateLevel(r.Page->Detail()->UpdateLevel());
    total->Initialize();

    TKelBand* footer = r.Page->Foot();
    auto* onFooter = r.Add<TKelTotalvarLabel>(0, 0, 80, 20, footer);
    onFooter->SetTotalVariable(total);
    auto* chosen = r.Add<TKelTotalvarLabel>(0, 0, 80, 20);
    chosen->SetTotalVariable(total);
    // With AutoLevel off, the level set here is used although the label sits on the detail band.
    chosen->SetAutoLevel(false);
    chosen->SetLevel(footer->UpdateLevel());
    auto* own = r.Add<TKelTotalvarLabel>(0, 0, 80, 20);
    own->SetTotalVariable(total);
    // Total labels default to right alignment.
    EXPECT_EQ(own->AlignHorizontal(), laRight);

    Advance({amount, total});
    Advance({amount, total});
    // Resetting at the detail level after two records (1 + 2) leaves 4 at that level, while the
    // footer's level keeps the running 7.
    total->ResetAtlevel(r.Band->UpdateLevel());
    Advance({amount, total});

    EXPECT_EQ(onFooter->DataNow(), "7.00") << "AutoLevel: the footer band's level";
    EXPECT_EQ(chosen->DataNow(), "7.00") << "the level chosen";
    EXPECT_EQ(own->DataNow(), "4.00") << "the detail band's level, reset before the last record";

    auto* unbound = r.Add<TKelTotalvarLabel>(0, 0, 80, 20);
    // An unbound total label shows the prompt even outside the painting state.
    EXPECT_EQ(unbound->DataNow(), "Fill in variable.");
    total->Free();
    // Freeing the total clears the label's reference.
    EXPECT_EQ(own->TotalVariable(), nullptr);
}

TEST(KelLabel, PaintsInTheDesignerThroughACanvasOnTheDevice)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 80, 20);
    label->SetCaption("Wide");
    label->SetAlignVertical(laTop);
    TImageDevice device(80, 20);
    // Paint switches the painting state on only while it draws, then back off.
    label->Paint(&device);
    EXPECT_FALSE(label->Painting());

    const QImage& image = device.Image();
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    int guide = 0;
    // Counts dark pixels on the top row. More than 10 but fewer than all 79 means a broken line
    // rather than none or a solid one.
    for (int x = 0; x < 79; ++x)
        guide += dark(x, 0);
    EXPECT_GT(guide, 10) << "a dotted guide along the top";
    EXPECT_LT(guide, 79) << "dotted, not solid";
    int ink = 0;
    // The caption is looked for inside the margins, away from the guide.
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 60; ++x)
            ink += dark(x, y);
    EXPECT_GT(ink, 20) << "the caption is drawn";
}

// --- Rich text and design-time sizing ---

TEST(KelLabel, WritesItsRowIntoRichText)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(96, 0, 96, 20);
    label->SetCaption("Name");
    // Underline is set so the second font record can be told from the first.
    label->Font()->SetStyle(TFontStyles{fsUnderline});
    label->SetRow(1);
    RtfLog rtf;
    // With the label on row 1, row 0 writes neither a tab stop nor text.
    label->PrintTab(r.Page, rtf, 0);
    label->PrintRtf(r.Page, rtf, 0);
    EXPECT_TRUE(rtf.Lines.isEmpty()) << "another row";
    // PrintTab is called twice on row 1, once before and once after the alignment change, giving
    // the two tab records.
    label->PrintTab(r.Page, rtf, 1);
    label->SetAlignHorizontal(laRight);
    label->PrintTab(r.Page, rtf, 1);
    label->PrintRtf(r.Page, rtf, 1);
    // One inch is 1440 twips; a right tab sits at the label's right edge.
    EXPECT_EQ(rtf.Lines, (QStringList{"tab 1440 0", "tab 2880 2", "font", "\\tab", "font underlined", "text Name"}));
    EXPECT_TRUE(label->EndPrint());
    // With a resolution of 0 the label falls back to the screen's pixels per inch.
    r.Report->SetPixelsPerInch(0);
    EXPECT_EQ(label->PixelsPerInch(), TApplication::ScreenPixelsPerInch()) << "a damaged resolution is not used";
}

TEST(KelTextLabel, WritesOneRowPerMemoLineIntoRichText)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 200, 20);
    // A tab inside a memo line splits it into parts, each placed at its own tab stop.
    label->SetLines({"a\tb", "c"});
    label->SetWrapText(true);
    label->SetRow(3);
    RtfLog rtf;
    label->StartPrint();
    // With Row 3, memo line one goes to row 3 and line two to row 4.
    for (int row = 3; row <= 4; ++row) {
        label->PrintTab(r.Page, rtf, row);
        label->PrintRtf(r.Page, rtf, row);
    }
    // Left tabs at XPos (Left + 1) + the margin + each part's position.
    EXPECT_EQ(rtf.Lines, (QStringList{"tab 45 0", "tab 765 0", "font", "\\tab", "font", "text a", "\\tab", "font",
                                      "text b", "tab 45 0", "font", "\\tab", "font", "text c"}));
    EXPECT_TRUE(label->EndPrint());
}

TEST(KelLabel, FontTakesThePageResolutionWhenLoaded)
{
    LabelReport r;
    r.Report->SetPixelsPerInch(300);
    auto* label = r.Add<TKelTextLabel>(0, 0, 60, 20);
    label->Font()->SetHeight(-40);
    // The font must be the label's own; only then does loading change its resolution.
    ASSERT_FALSE(label->ParentFont());
    ASSERT_EQ(label->Font()->PixelsPerInch(), 96);
    // Loaded gives the font the report's 300 pixels per inch but keeps its height in pixels.
    label->Loaded();
    EXPECT_EQ(label->Font()->PixelsPerInch(), 300);
    EXPECT_EQ(label->Font()->Height(), -40) << "the pixel height is kept";
}

TEST(KelLabel, AutoSizeFitsTheCaptionInTheDesigner)
{
    LabelReport r;
    auto* label = r.Add<TKelTextLabel>(0, 0, 10, 10);
    label->SetCaption("Customer name");
    label->SetAutoSize(true);
    // Outside the designer, AutoSize does not change the size.
    EXPECT_EQ(label->Width(), 10) << "only in the designer";
    label->SetAutoSize(false);

    label->SetDesigning(true);
    // In the designer, AutoSize fits the caption. The width is the text plus both margins (4) plus
    // one widest character. The height is the 11-pixel font plus 4.
    label->SetAutoSize(true);
    const TTextMetric metric = IvoMeasureFontMetrics(*label->Font(), 96);
    const int textWidth = IvoMeasureTextWidth(*label->Font(), 96, "Customer name");
    EXPECT_EQ(label->Width(), textWidth + 4 + metric.tmMaxCharWidth);
    EXPECT_EQ(label->Height(), 11 + 4);
    // Changing the margin resizes an auto-sized label at once: 11 + 2 × 5 = 21.
    label->SetBorderMargin(5);
    EXPECT_EQ(label->Height(), 11 + 10) << "the margin resizes an auto-sized label";
}
