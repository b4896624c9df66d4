/*
 * Tests the report object model that the engine builds in memory. ReportForm makes one report with
 * one group page holding the five main bands, and its Attach and Sub helpers add further bands
 * tied to a parent band with a stored order. The tests cover names and levels, SetParent refusals,
 * OrderBands rebuilding the band list into print order, MakeList splitting it into band families,
 * group header and footer bands, and the clearing of pointers when a referenced component is
 * freed.
 */
#include "engine/kelrep.h"
#include "host/sysutils.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// A form holding one report with one page and its five main bands.
struct ReportForm {
    TComponent Form{nullptr};
    // Members initialize in declaration order, so Form must be declared before Report, whose
    // initializer takes its address.
    TKelReport* Report = new TKelReport(&Form);
    TKelGrouppage* Page = nullptr;

    ReportForm()
    {
        Report->SetName("Report");
        Page = Report->ToolAddPage();
        Page->AddMainBands();
    }

    // Creates a band of the given type on the page, ties it to To (null for overlays) and stores
    // the Order that OrderBands sorts by.
    template <typename Band>
    Band* Attach(TKelBand* To, int Order, const char* Name)
    {
        auto* b = new Band(&Form);
        b->SetName(Name);
        b->SetParent(Page);
        b->SetBand(To);
        b->StoreOrder(Order);
        return b;
    }

    // Above decides whether the sub band prints before or after its band.
    TKelSubBand* Sub(TKelBand* To, bool Above, int Order, const char* Name)
    {
        auto* b = Attach<TKelSubBand>(To, Order, Name);
        b->SetAbove(Above);
        return b;
    }

    // Names in the page's current band order, which OrderBands rewrites.
    QStringList BandNames() const
    {
        QStringList names;
        for (TKelBand* b : Page->Bands())
            names << b->Name();
        return names;
    }
};

}  // namespace

TEST(KelReportModel, NewPageHasFiveMainBandsWithTheirLevels)
{
    ReportForm f;
    EXPECT_EQ(f.Page->Name(), "ReportPage");
    EXPECT_EQ(f.Report->Page(), f.Page);
    EXPECT_EQ(f.BandNames(),
              (QStringList{"ReportHeaderBand", "PageHeaderBand", "DetailBand", "PageFooterBand", "ReportFooterBand"}));
    // One update level for each main band.
    ASSERT_EQ(f.Page->Levels().size(), 5u);
    EXPECT_EQ(f.Page->Head()->BandName(), "Report Header");
    EXPECT_FALSE(f.Page->Head()->Visible());
    EXPECT_EQ(f.Page->Head()->Height(), 5);
    EXPECT_EQ(f.Page->Head()->UpdateLevel()->Name(), "ReportHeaderBandlevel");
    EXPECT_TRUE(f.Page->Head()->UpdateLevel()->IsHeader());
    EXPECT_TRUE(f.Page->PageHead()->UpdateLevel()->IsHeader());
    EXPECT_FALSE(f.Page->Detail()->UpdateLevel()->IsHeader());
    EXPECT_EQ(f.Page->Detail()->Width(), f.Page->Width() - 3);

    // A second page added by the tool gets the next free name.
    TKelGrouppage* second = f.Report->ToolAddPage();
    // ReportPage is taken, so the tool picks ReportPage1.
    EXPECT_EQ(second->Name(), "ReportPage1");
    EXPECT_EQ(second->Caption(), " ");
}

// A refused SetParent throws EAbort and leaves the previous parent in place.
TEST(KelReportModel, RefusedParentsAbortSilentlyAndKeepTheOldOne)
{
    ReportForm f;
    auto* plainPage = new TKelPage(&f.Form);
    auto* sub = new TKelSubBand(&f.Form);
    // A plain TKelPage is not a group page, so the sub band is refused.
    EXPECT_THROW(sub->SetParent(plainPage), EAbort) << "sub bands need a group page";
    EXPECT_EQ(sub->Parent(), nullptr);

    auto* band = new TKelBand(&f.Form);
    band->SetParent(f.Page);
    EXPECT_THROW(band->SetParent(f.Report), EAbort);
    // The band stays on f.Page after the refused move onto the report.
    EXPECT_EQ(band->Page(), f.Page);

    auto* group = new TKelGroup(&f.Form);
    EXPECT_THROW(group->SetParent(plainPage), EAbort);
    EXPECT_THROW(plainPage->SetParent(f.Page), EAbort) << "pages live on reports";
}

TEST(KelReportModel, RemovalEmptiesTheListsAndStopsOrdering)
{
    ReportForm f;
    auto* sub = f.Sub(f.Page->Detail(), false, 0, "SubBand");
    EXPECT_EQ(f.Page->SubBands().size(), 1u);
    // Freeing the sub band removes it from the page's SubBands list.
    sub->Free();
    EXPECT_TRUE(f.Page->SubBands().empty());

    f.Page->Detail()->Free();
    EXPECT_EQ(f.Page->Detail(), nullptr);
    const QStringList before = f.BandNames();
    f.Page->OrderBands();  // a main band is missing: nothing happens
    EXPECT_EQ(f.BandNames(), before);

    // Iterates over a copy, because each Free removes the band from the live Bands list.
    for (TKelBand* b : std::vector<TKelBand*>(f.Page->Bands()))
        b->Free();
    EXPECT_TRUE(f.Page->Bands().empty());
    // Ordering an empty page leaves it empty.
    f.Page->OrderBands();
    EXPECT_TRUE(f.Page->Bands().empty());
}

TEST(KelReportModel, OrderBandsBuildsThePrintTree)
{
    ReportForm f;
    TKelGrouppage* page = f.Page;
    auto* outer = new TKelGroup(&f.Form);
    outer->SetName("Outer");
    outer->SetParent(page);
    // AddBands creates the group's header and footer on the page, named OuterHeader and
    // OuterFooter here.
    outer->AddBands(page);
    outer->StoreLevel(5);
    auto* inner = new TKelGroup(&f.Form);
    inner->SetName("Inner");
    inner->SetParent(page);
    inner->AddBands(page);
    inner->StoreLevel(5);  // equal levels: the earlier group is outermost

    // Equal orders: the later sub band prints first and gets Order 0.
    auto* aboveA = f.Sub(page->Detail(), true, 1, "AboveA");
    auto* aboveB = f.Sub(page->Detail(), true, 1, "AboveB");
    // Above is false, so Below prints after the detail and its sub-data bands.
    f.Sub(page->Detail(), false, 0, "Below");
    // Equal orders of sub-data bands: the earlier one first.
    auto* dataA = f.Attach<TKelSubDataBand>(page->Detail(), 3, "DataA");
    f.Attach<TKelSubDataBand>(page->Detail(), 3, "DataB");
    // The foot is attached before the head, yet ordering puts the head before DataA and the foot
    // after it.
    f.Attach<TKelDataFootBand>(dataA, 0, "DataAFoot");
    f.Attach<TKelDataHeadBand>(dataA, 0, "DataAHead");
    // Overlays have no band and are placed after the report footer; the stored 7 is renumbered to
    // 0.
    auto* overlay = f.Attach<TKelOverlayBand>(nullptr, 7, "Overlay");
    f.Sub(overlay, false, 0, "OnOverlay");  // not reachable: dropped
    auto* late = f.Attach<TKelOverlayBand>(nullptr, 0, "LateOverlay");
    // With First cleared, this overlay comes after Overlay although its stored order is lower.
    late->SetFirst(false);

    page->OrderBands();

    // Order traced: report and page headers, group headers from outer to inner, above sub bands,
    // the detail, each sub-data band with its head and foot, below sub bands, group footers from
    // inner to outer, page and report footers, then overlays.
    EXPECT_EQ(f.BandNames(),
              (QStringList{"ReportHeaderBand", "PageHeaderBand", "OuterHeader", "InnerHeader", "AboveB", "AboveA",
                           "DetailBand", "DataAHead", "DataA", "DataAFoot", "DataB", "Below", "InnerFooter",
                           "OuterFooter", "PageFooterBand", "ReportFooterBand", "Overlay", "LateOverlay"}));
    // Group levels are renumbered from 0 by nesting.
    EXPECT_EQ(outer->Level(), 0);
    EXPECT_EQ(inner->Level(), 1);
    EXPECT_EQ(aboveB->Order(), 0);
    EXPECT_EQ(aboveA->Order(), 1);
    EXPECT_EQ(dataA->Order(), 0);
    EXPECT_EQ(overlay->Order(), 0);
}

TEST(KelReportModel, BandFamiliesAndTheirHeight)
{
    ReportForm f;
    TKelGrouppage* page = f.Page;
    auto* above = f.Sub(page->Detail(), true, 0, "Above");
    above->SetHeight(7);
    auto* data = f.Attach<TKelSubDataBand>(page->Detail(), 0, "Data");
    data->SetHeight(11);
    auto* head = f.Attach<TKelDataHeadBand>(data, 0, "DataHead");
    head->SetHeight(13);
    page->OrderBands();
    // MakeList builds MainList, one entry per main band, and PageList, the family list each band
    // reaches through ListPos.
    page->MakeList();

    ASSERT_EQ(page->MainList().size(), 5u);
    const auto& family = page->PageList()[size_t(page->Detail()->ListPos())];
    // The detail's family holds its above sub band, itself and its sub-data band; DataHead is in
    // Data's own family.
    EXPECT_EQ(family, (std::vector<TKelBand*>{above, page->Detail(), data}));
    const auto& dataFamily = page->PageList()[size_t(data->ListPos())];
    EXPECT_EQ(dataFamily, (std::vector<TKelBand*>{head, data}));
    // 7 + 20 + 13 + 11 = 51: the detail's height is 20, and DataHead's height comes in through
    // Data's family.
    EXPECT_EQ(page->GetBandListHeight(page->Detail()), 7 + 20 + 13 + 11);

    head->OnPrintWhen = [](TKelBand*, bool& Result) { Result = false; };
    // Height drops by DataHead's 13 to 38.
    EXPECT_EQ(page->GetBandListHeight(page->Detail()), 7 + 20 + 11) << "bands that do not print count 0";
    // A handler that throws makes PrintOk answer false.
    data->OnPrintWhen = [](TKelBand*, bool&) { throw Exception("handler failed"); };
    EXPECT_FALSE(data->PrintOk()) << "a failing print-when handler means the band does not print";
}

TEST(KelReportModel, GroupsNameTheirBandsAndLeaveCleanly)
{
    ReportForm f;
    auto* group = new TKelGroup(&f.Form);
    group->SetName("Customer");
    group->SetParent(f.Page);
    group->AddBands(f.Page);
    // The header is named group name + "Header", its level header name + "Level".
    EXPECT_EQ(group->Header()->Name(), "CustomerHeader");
    EXPECT_EQ(group->Header()->UpdateLevel()->Name(), "CustomerHeaderLevel");
    EXPECT_TRUE(group->Header()->UpdateLevel()->IsHeader());
    EXPECT_FALSE(group->Footer()->UpdateLevel()->IsHeader());

    // Renaming the group renames the captions of both its bands.
    group->SetName("Region");
    EXPECT_EQ(group->Header()->BandName(), "Region Header");
    EXPECT_EQ(group->Footer()->BandName(), "Region Footer");
    group->SetLevel(3);
    EXPECT_EQ(group->GroupName(), "Group: 3");
    f.Page->SetOrder(0);
    EXPECT_EQ(f.Page->PageName(), "Page: 0");

    group->SetBounds(1, 2, 3, 4);
    EXPECT_EQ(group->BoundsRect(), Rect(0, 0, 0, 0)) << "groups keep empty bounds";

    const size_t levels = f.Page->Levels().size();
    // Removes the header, footer and their two levels; Bands is back to the five main bands.
    group->DeleteBands();
    EXPECT_EQ(group->Header(), nullptr);
    EXPECT_EQ(f.Page->Levels().size(), levels - 2);
    EXPECT_EQ(f.Page->Bands().size(), 5u);
}

TEST(KelReportModel, DestroyingThePageTakesItsGroupsFirst)
{
    ReportForm f;
    for (const char* name : {"G1", "G2", "G3"}) {
        auto* g = new TKelGroup(&f.Form);
        g->SetName(name);
        g->SetParent(f.Page);
        g->AddBands(f.Page);
    }
    // Freeing the page frees its groups and bands too, and clears the report's page pointer and
    // page list.
    f.Page->Free();
    EXPECT_EQ(f.Report->Page(), nullptr);
    EXPECT_TRUE(f.Report->Pages().empty());
    EXPECT_EQ(f.Form.ComponentCount(), 1) << "only the report is left";
}

TEST(KelReportModel, ReferencesAreClearedWhenTheirTargetGoes)
{
    ReportForm f;
    auto* reserved = new TKelBand(&f.Form);
    reserved->SetParent(f.Page);
    reserved->SetHeight(30);
    f.Page->Detail()->ReserveSpace()->SetBand(reserved);
    f.Page->Detail()->ReserveSpace()->SetBandCount(2);
    f.Page->Detail()->ReserveSpace()->SetSpace(5);
    // Reserve is band height times count plus space: 30 * 2 + 5 = 65.
    EXPECT_EQ(f.Page->Detail()->ReserveSpace()->Reserve(), 65);
    reserved->Free();
    EXPECT_EQ(f.Page->Detail()->ReserveSpace()->Band(), nullptr);
    // With the band gone only the 5 of space is left.
    EXPECT_EQ(f.Page->Detail()->ReserveSpace()->Reserve(), 5);

    TKelLevel* level = f.Page->Detail()->UpdateLevel();
    // Freeing the level clears the detail's pointer and drops Levels from 5 to 4.
    level->Free();
    EXPECT_EQ(f.Page->Detail()->UpdateLevel(), nullptr);
    EXPECT_EQ(f.Page->Levels().size(), 4u);
}
