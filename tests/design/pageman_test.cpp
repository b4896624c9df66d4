// The page manager's band and group commands.
#include "tools_support.h"

using namespace ivo;
using namespace ivo::test;

namespace {

// Adds one helper to the DesignTools fixture: looking up an item of the page manager's band menu
// by its caption.
struct PageManager : DesignTools {
    TMenuItem* BandItem(const char* Caption)
    {
        // UpdateBandMenu runs before every lookup, so the item's Enabled state is the one computed
        // for the band selected at the moment of the call, not for an earlier selection.
        Manager->UpdateBandMenu();
        return Manager->BandMenu()->Items()->Find(QString::fromLatin1(Caption));
    }
};

}  // namespace

// A data band under the detail can be given a header once. After that, the Header item is off for
// the data band while Footer stays on, and the designer has counted at least one modification.
TEST_F(PageManager, SecondDataHeaderCannotBeAdded)
{
    Select(Page->Detail());
    // With the detail selected, AddDataBand(0) adds the data band, and the manager selects the new
    // band, as the next check shows.
    TKelBand* data = Manager->AddDataBand(0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Manager->SelectedBand(), data);
    EXPECT_TRUE(BandItem("Header")->Enabled());
    // AddHeadFoot(true) adds a header to the selected data band. The new band's update level
    // reports itself as a header.
    TKelBand* header = Manager->AddHeadFoot(true);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->UpdateLevel()->IsHeader());
    // The data band is selected again because the header became the selection; the menu must be
    // judged for the data band.
    Select(data);
    EXPECT_FALSE(BandItem("Header")->Enabled());
    EXPECT_TRUE(BandItem("Footer")->Enabled());
    EXPECT_GT(Designer.ModifiedCount, 0);
}

TEST_F(PageManager, MenuFollowsTheKindOfTheSelectedBand)
{
    Select(Page->Detail());
    // This sub band is made with false. The moving test below adds its "above" sub bands with
    // true.
    TKelBand* sub = Manager->AddSubBand(false);
    struct Row {
        TKelBand* Band;
        bool Move, AddSub, AddData, AddHF, Delete;
    };
    // The detail can take sub and data bands but cannot move or be deleted. The page footer takes
    // only sub bands. A sub band can move, take data bands and be deleted, but takes no sub band
    // of its own. Add Overlay is on for all three.
    const Row rows[] = {
        {Page->Detail(), false, true, true, false, false},
        {Page->PageFoot(), false, true, false, false, false},
        {sub, true, false, true, false, true},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE puts the band's name on every failure raised inside this iteration.
        SCOPED_TRACE(row.Band->Name().toStdString());
        Select(row.Band);
        EXPECT_EQ(BandItem("Move Up")->Enabled(), row.Move);
        EXPECT_EQ(BandItem("Add Sub Band")->Enabled(), row.AddSub);
        EXPECT_EQ(BandItem("Add Data Band")->Enabled(), row.AddData);
        EXPECT_EQ(BandItem("Add Head/Foot")->Enabled(), row.AddHF);
        EXPECT_EQ(BandItem("Delete")->Enabled(), row.Delete);
        EXPECT_TRUE(BandItem("Add Overlay")->Enabled());
    }
}

TEST_F(PageManager, DragRulesOfAttachedBands)
{
    Select(Page->Detail());
    // Builds one sub band below the detail, one above the page head, a data band under the detail
    // and a second data band nested under that one.
    TKelBand* sub1 = Manager->AddSubBand(false);
    Select(Page->PageHead());
    TKelBand* sub2 = Manager->AddSubBand(true);
    Select(Page->Detail());
    TKelBand* data = Manager->AddDataBand(0);
    Select(data);
    TKelBand* inner = Manager->AddDataBand(0);
    struct Row {
        TKelBand* Dragged;
        TKelBand* Target;
        bool Valid;
    };
    const Row rows[] = {
        {sub1, sub2, false},               // a sub band onto a sub band
        {data, inner, false},              // onto one of its own descendants
        {inner, Page->PageHead(), true},   // a sub-data band to another master
        {Page->Detail(), data, false},     // main bands never move
        {data, Page->PageFoot(), false},   // only sub bands go to the page footer
        {sub1, Page->PageFoot(), true},
        {data, data, false},
    };
    // ValidMove only answers whether a drop is allowed. No band moves until DragBand below.
    for (const Row& row : rows) {
        SCOPED_TRACE((row.Dragged->Name() + " -> " + row.Target->Name()).toStdString());
        EXPECT_EQ(Manager->ValidMove(row.Dragged, row.Target), row.Valid);
    }
    // Performs the one drop the table allows to the page footer. The sub band then hangs from the
    // footer and takes the footer's update level.
    Manager->DragBand(sub1, Page->PageFoot());
    EXPECT_EQ(sub1->Band(), Page->PageFoot());
    EXPECT_EQ(sub1->UpdateLevel(), Page->PageFoot()->UpdateLevel());
}

TEST_F(PageManager, MovingTheLastAboveSubBandDownMakesItTheFirstBelow)
{
    Select(Page->Detail());
    // The bands start in the order above1, above2, Detail, below. above2 is the last band placed
    // above the detail.
    auto* above1 = static_cast<TKelSubBand*>(Manager->AddSubBand(true));
    Select(Page->Detail());
    auto* above2 = static_cast<TKelSubBand*>(Manager->AddSubBand(true));
    Select(Page->Detail());
    auto* below = static_cast<TKelSubBand*>(Manager->AddSubBand(false));
    Select(above2);
    // MoveBand(true) moves the selection down. For the last band above, that means crossing the
    // detail and becoming the first band below it.
    Manager->MoveBand(true);
    EXPECT_FALSE(above2->Above());
    const auto& bands = Page->Bands();
    // bands is a reference to the page's list, so every call to at reads the order as it stands
    // after the latest move.
    const auto at = [&](TKelBand* b) { return std::find(bands.begin(), bands.end(), b) - bands.begin(); };
    EXPECT_EQ(at(above1) + 1, at(Page->Detail()));
    EXPECT_EQ(at(Page->Detail()) + 1, at(above2));
    EXPECT_EQ(at(above2) + 1, at(below));

    // And back up: the first below band returns to the last place above.
    Select(above2);
    // MoveBand(false) moves the band up. The first band below goes back to sit directly before the
    // detail.
    Manager->MoveBand(false);
    EXPECT_TRUE(above2->Above());
    EXPECT_EQ(at(above2) + 1, at(Page->Detail()));
}

TEST_F(PageManager, DeletingASubDataBandTakesItsChildrenAndTheirLevels)
{
    Select(Page->Detail());
    TKelBand* data = Manager->AddDataBand(0);
    Select(data);
    TKelBand* inner = Manager->AddDataBand(0);
    Select(data);
    TKelBand* footer = Manager->AddHeadFoot(false);
    // The names are copied before the delete, so Exists can still check by name once the bands and
    // their update levels are gone.
    const QStringList names = {data->Name(), inner->Name(), footer->Name(), data->UpdateLevel()->Name(),
                               inner->UpdateLevel()->Name(), footer->UpdateLevel()->Name()};
    for (const QString& name : names)
        ASSERT_TRUE(Exists(name)) << name.toStdString();
    // Clearing the list leaves only what the delete itself asks.
    Messages.clear();
    Select(data);
    Manager->DeleteSelectedBand();
    // The fixture answers Yes, so the one question about labels or child bands lets the delete go
    // through.
    EXPECT_EQ(Messages, QStringList{"This band contains labels or child bands.  Delete Anyway?"});
    for (const QString& name : names)
        EXPECT_FALSE(Exists(name)) << name.toStdString();
    EXPECT_EQ(Manager->BandListBands(), Page->Bands());
    // 5 is the count both delete tests return to once everything they added has been removed.
    EXPECT_EQ(Page->Bands().size(), 5u);
}

TEST_F(PageManager, AnsweringNoKeepsTheBand)
{
    Select(Page->Detail());
    TKelBand* data = Manager->AddDataBand(0);
    Select(data);
    // The sub band gives the data band a child, so deleting it raises the question that
    // AnswerMessages now answers No.
    Manager->AddSubBand(false);
    AnswerMessages(TApplication::IDNO);
    Select(data);
    Manager->DeleteSelectedBand();
    EXPECT_TRUE(Exists(data->Name()));
}

TEST_F(PageManager, LevelMismatchOfTheDetailIsShownInRed)
{
    TDataSource* orders = Source("dsOrders", {"Id"});
    Page->SetDataSource(orders);
    // UpdateVarList brings the page's data source into DataSourceList, which must then hold
    // exactly that one source.
    Page->UpdateVarList();
    ASSERT_EQ(Page->DataSourceList().size(), 1u);
    Manager->UpdateLists();
    // The detail's index is looked up afresh on each call, so the line is read from the lists as
    // rebuilt by the latest UpdateLists.
    const auto detailLine = [&] {
        const auto& bands = Manager->BandListBands();
        return Manager->BandLines()[size_t(std::find(bands.begin(), bands.end(), Page->Detail()) - bands.begin())];
    };
    ASSERT_EQ(detailLine().Columns.size(), 1u);
    EXPECT_EQ(detailLine().Columns[0].Text, "dsOrders");
    EXPECT_FALSE(Manager->Caption().startsWith("* "));

    // Giving the source the page head's update level makes it differ from the detail's level.
    // UpdateLists then marks the line and the caption.
    Page->DataSourceList().front()->SetUpdateLevel(Page->PageHead()->UpdateLevel());
    Manager->UpdateLists();
    EXPECT_EQ(detailLine().Columns[0].Text, "dsOrders (UpdateLevels do not match)");
    EXPECT_EQ(detailLine().Columns[0].Colour, QColor(Qt::red));
    EXPECT_EQ(Manager->Caption(), "* Band Manager for " + Page->Name());
}

TEST_F(PageManager, GroupsAreAddedMovedAndDeleted)
{
    // Each AddGroup appends to the page's groups in call order, as the next check shows.
    TKelGroup* g1 = Manager->AddGroup();
    TKelGroup* g2 = Manager->AddGroup();
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(Page->Groups(), (std::vector<TKelGroup*>{g1, g2}));
    // A new group's line shows placeholder texts in both columns.
    EXPECT_EQ(Manager->GroupLines()[0].Columns[0].Text, "Fill in Variable");
    EXPECT_EQ(Manager->GroupLines()[0].Columns[1].Text, "Fill in OnCheckBroken event.");
    Manager->SelectGroup(g2);
    Manager->UpdateGroupMenu();
    // The group menu's captions carry their accelerator ampersand. g2 is last, so Up is on and
    // Down is off.
    EXPECT_TRUE(Manager->GroupMenu()->Items()->Find("Move&Up")->Enabled());
    EXPECT_FALSE(Manager->GroupMenu()->Items()->Find("Move&Down")->Enabled());
    // MoveGroup(false) moves the selected group up, swapping the two.
    Manager->MoveGroup(false);
    EXPECT_EQ(Page->Groups(), (std::vector<TKelGroup*>{g2, g1}));
    // The header's name is kept because the band object is removed with its group.
    const QString header = g2->Header()->Name();
    Manager->SelectGroup(g2);
    Manager->DeleteSelectedGroup();
    EXPECT_EQ(Page->Groups(), std::vector<TKelGroup*>{g1});
    EXPECT_FALSE(Exists(header));
    // The page renumbers its groups from 0 as it orders them.
    EXPECT_EQ(g1->Level(), 0);
}

TEST_F(PageManager, OverlaysShowTheirPlaceAndOffset)
{
    TKelBand* overlay = Manager->AddOverlay(false);
    ASSERT_NE(overlay, nullptr);
    const auto& bands = Manager->BandListBands();
    const size_t at = size_t(std::find(bands.begin(), bands.end(), overlay) - bands.begin());
    // at equals bands.size() when the overlay is not listed. The assertion stops the test before
    // BandLines is indexed past its end.
    ASSERT_LT(at, bands.size());
    EXPECT_EQ(Manager->BandLines()[at].Columns[0].Text, "PrintLast at Offset: 0");
    Select(overlay);
    Manager->DeleteSelectedBand();
    // Deleting an overlay that holds nothing asks no question.
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Page->Bands().size(), 5u);
}
