/*
 * Tests the data source guides that a report page keeps on its design surface. A ListingDesigner
 * is installed as the report's design tool: it hands the page its lists of data sources and names,
 * and counts the variable list rebuilds. DesignedReport wires it into a report form in design
 * mode. The tests check that UpdateVarList builds one guide per listed source outside the
 * no-design list, that a guide gives up a freed level or data source, that a guide survives a
 * write and read through form text, and that a failing design tool leaves no update flag set.
 */
#include "report_support.h"

#include "engine/ivopage.h"
#include "host/formfile.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ivo;
using namespace ivo::test;

namespace {

// The design tools' part: they list the data sources the report can see.
class ListingDesigner : public TKelRptDsgn {
public:
    // Sources and Names are given to the page in matching order; DesignedReport sets them pair by
    // pair.
    std::vector<TDataSource*> Sources;
    QStringList Names;
    // Counts only the VarListUpdated calls that did not throw.
    int Rebuilt = 0;

    // The next call of each fails, as a design tool in trouble would.
    bool FailRefresh = false;
    bool FailRebuilt = false;

    void RefreshDataLists(TKelPage* Page) override
    {
        // std::exchange clears the flag as it reads it, so exactly one call throws and the next
        // one lists as usual.
        if (std::exchange(FailRefresh, false))
            throw Exception("cannot list the data sources");
        Page->SetFullDSLists(Sources, Names);
    }
    void VarListUpdated(TKelPage*) override
    {
        if (std::exchange(FailRebuilt, false))
            throw Exception("cannot show the variables");
        ++Rebuilt;
    }
};

struct DesignedReport : ReportForm {
    // Designer is handed to the report as a unique_ptr in the constructor, so the report deletes
    // it and this pointer is only borrowed. Customers and CustomerTable belong to Form, their
    // parent.
    ListingDesigner* Designer = new ListingDesigner;
    TDataSource* Customers = new TDataSource(&Form);
    TMemoryTable* CustomerTable = new TMemoryTable(&Form);

    DesignedReport()
    {
        Source->SetName("dsOrders");
        Customers->SetName("dsCustomers");
        Customers->SetDataSet(CustomerTable);
        Report->SetRepDesign(std::unique_ptr<TKelRptDsgn>(Designer));
        Designer->Sources = {Source, Customers};
        Designer->Names = {"Form1.dsOrders", "Form1.dsCustomers"};
        // Design mode matters: AddDataSource adds no guides outside the design surface.
        Form.SetDesigning(true);
    }
};

}  // namespace

TEST(DataSourceGuides, VarListGetsTheStandardVariablesAndAGuidePerDataSource)
{
    DesignedReport f;
    // Excluding dsCustomers leaves only dsOrders with a guide. The lookups below show that names
    // match regardless of case.
    f.Page->SetNoDsgList({"Form1.dsCustomers"});
    f.Page->UpdateVarList();
    ASSERT_EQ(f.Page->DataSourceList().size(), 1u);
    TKelDSGuide* guide = f.Page->DataSourceList()[0];
    EXPECT_EQ(guide->DataSource(), f.Source);
    EXPECT_EQ(guide->UpdateLevel(), f.Page->DetailLevel());
    EXPECT_EQ(guide->Name(), "DataSourceGuide");
    EXPECT_EQ(f.Page->GetDataSourceGuide("FORM1.DSORDERS"), guide);
    EXPECT_EQ(f.Page->GetDataSourceGuide("Form1.dsCustomers"), nullptr);
    EXPECT_EQ(f.Page->GetDataSourceGuide(""), nullptr);
    EXPECT_NE(f.Form.FindComponent("svarDateTime"), nullptr);
    EXPECT_NE(f.Form.FindComponent("svarPage"), nullptr);
    EXPECT_EQ(f.Designer->Rebuilt, 1);

    // A second rebuild adds nothing twice.
    f.Page->UpdateVarList();
    EXPECT_EQ(f.Page->DataSourceList().size(), 1u);
    // A second UpdateVarList keeps both lists at the same size as after the first.
    EXPECT_EQ(f.Page->VarList().size(), 2u);
}

TEST(DataSourceGuides, LoseTheirDataSourceAndLevelCleanly)
{
    DesignedReport f;
    f.Page->UpdateVarList();
    ASSERT_EQ(f.Page->DataSourceList().size(), 2u);
    TKelDSGuide* customers = f.Page->GetDataSourceGuide("form1.dscustomers");
    ASSERT_NE(customers, nullptr);

    // Freeing a level that a guide updates on sends the guide back to the page's detail level.
    auto* level = new TKelLevel(&f.Form);
    level->SetParent(f.Page);
    customers->SetUpdateLevel(level);
    level->Free();
    EXPECT_EQ(customers->UpdateLevel(), f.Page->DetailLevel());

    // Without its data source a guide is dropped at the next rebuild.
    f.Designer->Sources = {f.Source};
    f.Designer->Names = {"Form1.dsOrders"};
    // The guide's pointer is cleared as soon as the source is freed, before any rebuild runs.
    f.Customers->Free();
    EXPECT_EQ(customers->DataSource(), nullptr);
    f.Page->UpdateVarList();
    EXPECT_EQ(f.Page->DataSourceList().size(), 1u);
}

TEST(DataSourceGuides, AreAddedOnlyOnTheDesignSurface)
{
    ReportForm f;
    f.Page->AddDataSource(f.Source);
    EXPECT_TRUE(f.Page->DataSourceList().empty());
}

TEST(DataSourceGuides, RoundTripThroughAForm)
{
    TFormRoot root;
    auto* report = new TKelReport(&root);
    report->SetName("Report");
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    auto* source = new TDataSource(&root);
    source->SetName("dsOrders");
    auto* guide = new TKelDataSourceGuide(&root);
    guide->SetName("Guide");
    guide->SetParent(page);
    guide->SetDataSource(source);
    guide->SetUpdateLevel(page->DetailLevel());
    // CreateVariables is set to false so that the read-back check shows the value came through the
    // form text.
    guide->SetCreateVariables(false);

    // The loaded form resolves the guide's data source and page by name, so they must be the
    // loaded objects and not the originals.
    const QByteArray text = WriteForm(root);
    TFormRoot loaded;
    ReadForm(text, "guide.kfm", loaded);
    auto* back = dynamic_cast<TKelDataSourceGuide*>(loaded.FindComponent("Guide"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->CreateVariables());
    EXPECT_EQ(back->DataSource(), loaded.FindComponent("dsOrders"));
    auto* loadedPage = dynamic_cast<TKelPage*>(back->Parent());
    ASSERT_NE(loadedPage, nullptr);
    EXPECT_EQ(back->UpdateLevel(), loadedPage->DetailLevel());
    EXPECT_EQ(loadedPage->DataSourceList(), std::vector<TKelDSGuide*>{back});
}

TEST(DataSourceGuides, UpdatesGoOnAfterADesignToolFailed)
{
    DesignedReport f;
    // The failing refresh must not leave InUpdateDataLists set. Otherwise the next UpdateDataLists
    // would be skipped and FullDSList would stay empty.
    f.Designer->FailRefresh = true;
    EXPECT_THROW(f.Page->UpdateDataLists(), Exception);
    EXPECT_FALSE(f.Page->InUpdateDataLists());
    f.Page->UpdateDataLists();
    EXPECT_EQ(f.Page->FullDSList().size(), 2u) << "the next update is not skipped";

    f.Designer->FailRebuilt = true;
    // The throwing call ends before it can count, so Rebuilt reaches only 1 after the second call.
    EXPECT_THROW(f.Page->UpdateVarList(), Exception);
    EXPECT_FALSE(f.Page->PageState().Contains(psUpdateVarList));
    f.Page->UpdateVarList();
    EXPECT_EQ(f.Designer->Rebuilt, 1);
}
