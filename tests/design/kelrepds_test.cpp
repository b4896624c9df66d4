// The report's toolbar, the alignment command, the rulers, the help window
// and the page manager window.
#include "design_support.h"

#include "design/ivoalign.h"
#include "design/kelreg.h"
#include "design/kelrepds.h"
#include "design/kelruler.h"
#include "design/kelvhelp.h"
#include "design/pageman.h"
#include "labels/kelctrl.h"

#include <QTest>
#include <QWidget>

#include <cmath>

using namespace ivo;
using namespace ivo::test;

namespace {

struct Toolbar : DesignedForm {
    // The report's design object, which holds the toolbar buttons and the rulers.
    TKelReportDesign* Design = nullptr;

    void SetUp() override
    {
        DesignedForm::SetUp();
        Register();
        Design = dynamic_cast<TKelReportDesign*>(Report->RepDesign());
        ASSERT_NE(Design, nullptr);
    }
    void TearDown() override
    {
        UnregisterDesignTime();
        DesignedForm::TearDown();
    }

    TKelTextLabel* LabelAt(const QString& Name, int Left, int Width)
    {
        auto* label = Add<TKelTextLabel>(Name, Page->Detail());
        // Every label is 14 high at top 2, so only its left edge and width vary.
        label->SetBounds(Left, 2, Width, 14);
        return label;
    }
};

}  // namespace

TEST_F(Toolbar, ButtonsStandWhereTheirTableSays)
{
    struct Row {
        TKelNoScaleBtn* Button;
        const char* Caption;
        const char* Hint;
        TRect Bounds;
        bool Picture;
    };
    // The two report buttons are half an inch plus 2 pixels wide: 50 at 96 pixels per inch.
    const int repWidth = TApplication::ScreenPixelsPerInch() / 2 + 2;
    // The big buttons are 35 square in a row from 0. The align buttons are 17 square from 225,
    // with the page-centre button under the centre one. The report buttons stack from 291.
    const Row rows[] = {
        {Design->MinMaxButton(), "Min", "Minimize/Maximize Report", Rect(0, 0, 35, 35), false},
        {Design->SelectButton(), "", "Select GroupPage", Rect(35, 0, 70, 35), true},
        {Design->PageManButton(), "Band", "Band Manager", Rect(70, 0, 105, 35), false},
        {Design->DataButton(), "Data", "Data Control", Rect(105, 0, 140, 35), false},
        {Design->AutoLabelButton(), "Fast", "Fast Label Placement", Rect(140, 0, 175, 35), false},
        {Design->RunButton(), "Run", "Run Report", Rect(175, 0, 210, 35), false},
        {Design->LeftAlignButton(), "", "Align left Edges", Rect(225, 0, 242, 17), true},
        {Design->CenterAlignButton(), "", "Align horizontal centers", Rect(242, 0, 259, 17), true},
        {Design->RightAlignButton(), "", "Align right edges", Rect(259, 0, 276, 17), true},
        {Design->PageCenterButton(), "", "Horizontal page center", Rect(242, 17, 259, 34), true},
        {Design->Rep1Button(), "Overview", "Run Overview Report", Rect(291, 0, 291 + repWidth, 17), false},
        {Design->Rep2Button(), "Diagnostic", "Run Diagnostic Report", Rect(291, 17, 291 + repWidth, 34), false},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.Button, nullptr) << row.Hint;
        EXPECT_EQ(row.Button->Caption(), QString::fromLatin1(row.Caption)) << row.Hint;
        EXPECT_EQ(row.Button->Hint(), QString::fromLatin1(row.Hint));
        EXPECT_TRUE(row.Button->ShowHint());
        EXPECT_EQ(row.Button->Parent(), Report) << row.Hint;
        // Owned by the report, so the buttons are not streamed with the form.
        EXPECT_EQ(row.Button->Owner(), Report) << row.Hint << ": never written with the form";
        EXPECT_EQ(row.Button->BoundsRect().Left, row.Bounds.Left) << row.Hint;
        EXPECT_EQ(row.Button->BoundsRect().Top, row.Bounds.Top) << row.Hint;
        EXPECT_EQ(row.Button->Width(), row.Bounds.Width()) << row.Hint;
        EXPECT_EQ(row.Button->Height(), row.Bounds.Height()) << row.Hint;
        EXPECT_EQ(row.Button->Picture() != nullptr && !row.Button->Picture()->Empty(), row.Picture) << row.Hint;
    }
    EXPECT_EQ(Design->SelectButton()->Margin(), 5);
    EXPECT_EQ(Design->RightAlignButton()->Tag(), 2);
    EXPECT_EQ(Design->PageCenterButton()->Tag(), 3);
    // The form text holds the report tree only.
    EXPECT_FALSE(QString::fromUtf8(WriteForm(*Form)).contains("TKelNoScaleBtn"));
}

TEST_F(Toolbar, FirstBandPressMakesThePageManagerAndShowsIt)
{
    ASSERT_EQ(Page->PageManager(), nullptr);
    // The first press both makes the manager and shows it, captioned for the page.
    Design->PageManClick(Design->PageManButton());
    auto* manager = dynamic_cast<TKelPageManager*>(Page->PageManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->Showing());
    EXPECT_EQ(manager->Caption(), "Band Manager for ReportPage");
    manager->Close();
}

TEST_F(Toolbar, MakingThePageManagerAloneNeverShowsIt)
{
    // Making it alone leaves it hidden; showing it is part of the press.
    Design->CreatePageManager();
    ASSERT_NE(Page->PageManager(), nullptr);
    EXPECT_FALSE(Page->PageManager()->Showing());
}

TEST_F(Toolbar, MiddleButtonOnRunDoesNothing)
{
    // The form is shown and previewed so that a real mouse event can reach the button.
    Form->SetBounds(0, 0, 900, 500);
    Report->SetBounds(0, 0, 800, 400);
    Form->Show();
    Report->SetDesignPreview(true);
    // The click reaches the button's own handler, which leaves it alone.
    int released = 0;
    TMouseEvent handler = Design->RunButton()->OnMouseUp;
    // The installed handler is wrapped so each release is counted and the handler still runs.
    Design->RunButton()->OnMouseUp = [&](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
        ++released;
        handler(s, b, sh, x, y);
    };
    QWidget* surface = Report->ClientWidget();
    // The point 190,17 lies inside the Run button, which spans 175 to 210 across and 0 to 35 down.
    QTest::mouseClick(surface, Qt::MiddleButton, {}, QPoint(190, 17));
    EXPECT_EQ(released, 1);
    // A middle click starts no run, keeps design preview on and makes no page manager.
    EXPECT_FALSE(Report->Printing());
    EXPECT_TRUE(Report->DesignPreview());
    EXPECT_EQ(Page->PageManager(), nullptr);
}

TEST_F(Toolbar, MinMaxButtonTogglesTheReportAndItsCaption)
{
    // Each click flips Minimized, and the caption names the next action: Max while minimized, Min
    // otherwise.
    Design->MinMaxClick(Design->MinMaxButton());
    EXPECT_TRUE(Report->Minimized());
    EXPECT_EQ(Design->MinMaxButton()->Caption(), "Max");
    Design->MinMaxClick(Design->MinMaxButton());
    EXPECT_FALSE(Report->Minimized());
    EXPECT_EQ(Design->MinMaxButton()->Caption(), "Min");
}

TEST_F(Toolbar, SelectButtonSelectsThePageThroughThePageManager)
{
    // A right-button release selects the page, but the selection arrives through posted messages,
    // so these are delivered before checking.
    Design->SelectButtonMouseUp(Design->SelectButton(), mbRight, {}, 0, 0);
    DeliverPostedMessages();
    ASSERT_EQ(Designer.Selection.size(), 1u);
    EXPECT_EQ(Designer.Selection[0], Page);
}

TEST_F(Toolbar, RightEdgesMeetTheFirstSelectedLabel)
{
    TKelTextLabel* first = LabelAt("A", 100, 80);
    TKelTextLabel* second = LabelAt("B", 10, 30);
    TKelTextLabel* third = LabelAt("C", 300, 120);
    TKelTextLabel* elsewhere = Add<TKelTextLabel>("D", static_cast<TKelGrouppage*>(DropReport("Other")->Page())->Detail());
    elsewhere->SetBounds(5, 0, 40, 14);
    // First is the reference, with its right edge at 100 + 80 = 180, so B (width 30) moves to 150
    // and C (width 120) to 60. The label of another report and the page itself are skipped, and
    // the designer is told once.
    Designer.Selection = {first, second, third, elsewhere, Page};
    Design->AlignClick(Design->RightAlignButton());
    EXPECT_EQ(first->Left(), 100);
    EXPECT_EQ(second->Left() + second->Width(), 180);
    EXPECT_EQ(third->Left() + third->Width(), 180);
    EXPECT_EQ(elsewhere->Left(), 5) << "a label of another page stays";
    EXPECT_EQ(Designer.ModifiedCount, 1);
}

TEST_F(Toolbar, LeftEdgesAndCentresFollowTheFirstSelectedLabel)
{
    struct Row {
        const char* Name;
        int Mode;
        int SecondLeft;  // first at 100, width 80; second 30 wide
    };
    const Row rows[] = {
        {"left edges", alignLeftEdges, 100},
        // Centre 140; 30 div 2 = 15.
        {"centres", alignCenters, 125},
    };
    for (const Row& row : rows) {
        // Fresh labels each round, named by mode, since names must be unique on the form.
        TKelTextLabel* first = LabelAt(QStringLiteral("F%1").arg(row.Mode), 100, 80);
        TKelTextLabel* second = LabelAt(QStringLiteral("S%1").arg(row.Mode), 10, 30);
        Designer.Selection = {first, second};
        // The first label in the selection keeps its place.
        IvoAlignLabel(Page, row.Mode);
        EXPECT_EQ(first->Left(), 100) << row.Name;
        EXPECT_EQ(second->Left(), row.SecondLeft) << row.Name;
    }
}

TEST_F(Toolbar, PageCentringMovesTheGroupAsAWhole)
{
    // Letter paper less half-inch margins prints 7.5 inches: 600 pixels at 80.
    Report->SetPixelsPerInch(80);
    ASSERT_EQ(Page->PageWidth(), 600);
    TKelTextLabel* a = LabelAt("A", 10, 50);
    TKelTextLabel* b = LabelAt("B", 110, 100);  // the group spans 10 to 210: 200 pixels
    // Although b is selected first, the group is the span of all selected labels, 10 to 210.
    // Centred in 600 it starts at (600 − 200) / 2 = 200, so each label moves by 190: a to 200, b
    // to 300.
    Designer.Selection = {b, a};
    Design->AlignClick(Design->PageCenterButton());
    EXPECT_EQ(a->Left(), 200);
    EXPECT_EQ(b->Left(), 300);
}

TEST(Rulers, MillimetreRulerAt96PixelsPerInch)
{
    TKelRuler ruler(nullptr);
    ruler.SetPixelsPerInch(96);
    ruler.SetUnits(unitMiliMeters);
    // With 25.4 millimetres to the inch, 96 / 25.4 ≈ 37.795 pixels per millimetre. An unknown unit
    // value gives 0.
    EXPECT_NEAR(ruler.MajorDivision(), 37.795, 0.001);
    ruler.SetUnits(unitInches);
    EXPECT_DOUBLE_EQ(ruler.MajorDivision(), 96);
    ruler.SetUnits(TKelUnits(7));
    EXPECT_DOUBLE_EQ(ruler.MajorDivision(), 0);
}

TEST(Rulers, HairLineIsAOnePixelStripAcrossTheRuler)
{
    TKelRuler ruler(nullptr);
    ruler.SetBounds(0, 0, 400, 20);
    // Horizontally, position 50 with a start of −30 lands at 50 − 30 = 20, a strip one pixel wide
    // over the full height. Vertically the strip is one pixel tall and spans the full width.
    ruler.SetStartPixels(-30);
    const TRect across = ruler.HairRect(50);
    EXPECT_EQ(across.Left, 20);
    EXPECT_EQ(across.Right, 21);
    EXPECT_EQ(across.Bottom, 20);
    ruler.SetVertical(true);
    const TRect down = ruler.HairRect(7);
    EXPECT_EQ(down.Top, 7);
    EXPECT_EQ(down.Bottom, 8);
    EXPECT_EQ(down.Right, 400);
    // UpdateHair stores the position that CrossHairPosition reads back.
    ruler.UpdateHair(12);
    EXPECT_EQ(ruler.CrossHairPosition(), 12);
}

TEST_F(Toolbar, BandRulersStandBesideTheBandsAndTheHairFollowsTheMouse)
{
    Report->SetBounds(0, 0, 800, 220);
    TKelRulerContainer* column = Design->LeftRuler();
    column->UpdateRulers();
    // One vertical ruler for each band, in band order. The column sits just left of the page and
    // is as tall as the page.
    ASSERT_EQ(column->Rulers().size(), Page->Bands().size());
    EXPECT_EQ(column->Left(), Page->Left() - column->Width());
    EXPECT_EQ(column->Height(), Page->Height());
    // A single border moves the bands 2 pixels into the page, and the rulers follow.
    const int border = Page->BorderStyle() == bsSingle ? 2 : 0;
    for (size_t i = 0; i < Page->Bands().size(); ++i) {
        TKelRuler* ruler = column->Rulers()[i];
        EXPECT_TRUE(ruler->Vertical());
        EXPECT_EQ(ruler->Top(), Page->Bands()[i]->Top() + border);
        // A ruler is visible only when its top lies within the column.
        EXPECT_EQ(ruler->Visible(), ruler->Top() <= column->Height()) << i;
    }
    // A band well below the page's visible height has a hidden ruler.
    Page->Foot()->SetHeight(400);
    column->UpdateRulers();
    EXPECT_FALSE(column->Rulers().back()->Visible() && column->Rulers().back()->Top() > column->Height());

    // The mouse over the detail band: the hair line moves in both rulers.
    TKelBand* detail = Page->Detail();
    // RulerXY takes page coordinates: the top ruler takes X and the column takes Y. The ruler of
    // the band under the pointer shows the hair line measured from its own top.
    Report->RepDesign()->RulerXY(40, detail->Top() + 5);
    EXPECT_EQ(Design->TopRuler()->CrossHairPosition(), 40);
    EXPECT_EQ(column->CrossHairPosition(), detail->Top() + 5);
    size_t index = 0;
    while (Page->Bands()[index] != detail)
        ++index;
    TKelRuler* ruler = column->Rulers()[index];
    EXPECT_TRUE(ruler->ShowCrossHair());
    EXPECT_EQ(ruler->CrossHairPosition(), detail->Top() + 5 - ruler->Top());
}

TEST(HelpWindow, ShowsItsTextAndExitCloses)
{
    TApplication::EnsureInitialized();
    TKelVarHelp help(nullptr);
    EXPECT_EQ(help.Caption(), "Help for Data Control");
    EXPECT_EQ(help.Height(), 440);
    // Being both Default and Cancel, the exit button answers Enter and Escape too.
    auto& exit = ComponentNamed<TButton>(help, "ExitButton");
    EXPECT_EQ(exit.Caption(), "E&xit");
    EXPECT_TRUE(exit.Default());
    EXPECT_TRUE(exit.Cancel());
    // The help text covers the OnGetData event and the 100-field limit.
    EXPECT_TRUE(TKelVarHelp::HelpText().contains("OnGetData"));
    EXPECT_TRUE(TKelVarHelp::HelpText().contains("100"));
    help.Show();
    EXPECT_TRUE(help.Showing());
    exit.Click();
    EXPECT_FALSE(help.Showing());
}

TEST_F(Toolbar, PageManagerListsTheBandsInPrintOrderAndFollowsChanges)
{
    auto* group = Add<TKelGroup>("Group1", Page);
    // The group's bands are added and put in print order before the manager reads them, giving
    // seven bands in all.
    group->AddBands(Page);
    Page->OrderBands();
    Design->CreatePageManager();
    auto* manager = dynamic_cast<TKelPageManager*>(Page->PageManager());
    ASSERT_NE(manager, nullptr);
    const std::vector<TKelBand*>& listed = manager->BandListBands();
    ASSERT_EQ(listed, Page->Bands());
    const QStringList items = manager->BandItems();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items.front(), "Report Header");
    // Group bands are listed with two spaces of indent, and the detail band with four.
    EXPECT_TRUE(items.contains("  Group1 Header"));
    EXPECT_EQ(manager->GroupItems(), QStringList{"Group1"});

    // The renamed band shows in the list once the posted messages are delivered.
    Page->Detail()->SetBandName("Lines");
    DeliverPostedMessages();
    EXPECT_TRUE(manager->BandItems().contains("    Lines"));
}
