// The page's own operations: its plain data set, its variables, drawing at
// the print position and printing its own labels.

#include "report_support.h"

#include "../labels/label_test_support.h"

#include "host/application.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// Collects every message sent to TApplication::OnException while it lives.
struct ReportedErrors {
    QStringList Messages;
    ReportedErrors()
    {
        TApplication::OnException = [this](const QString& Message) { Messages << Message; };
    }
    // Clears the handler so nothing writes into this object after it is destroyed.
    ~ReportedErrors() { TApplication::OnException = nullptr; }
};

// A page header "PH" and a detail "D" per record; the detail counts itself.
struct CountingReport : ReportForm {
    int Details = 0;

    CountingReport()
    {
        // Footers hidden so the printed text is only the page header and the details.
        Page->Foot()->SetVisible(false);
        Page->PageFoot()->SetVisible(false);
        Text(Page->PageHead(), "PH");
        Text(Page->Detail(), "D");
        Page->Detail()->OnBeforePrint = [this](TKelBand*) { ++Details; };
    }
};

// An opened memory table with Id 1 and Id 2; Owner may be null.
TMemoryTable* TwoRecords(TComponent* Owner)
{
    auto* table = new TMemoryTable(Owner);
    table->FieldDefs().Add("Id", ftInteger);
    table->AppendRecord({1});
    table->AppendRecord({2});
    table->Open();
    return table;
}

// A string expression variable on Band's update level, initialized and ready to take values.
TKelExprVar* Expression(TKelPage* Page, TComponent* Owner, TKelBand* Band)
{
    auto* var = new TKelExprVar(Owner);
    var->SetParent(Page);
    var->SetDataType(dtypeString);
    var->SetUpdateLevel(Band->UpdateLevel());
    var->Initialize();
    return var;
}

}  // namespace

TEST(PageDataSet, FreeingThePlainDataSetLeavesARunWithoutData)
{
    enum Owner { SameForm, OtherForm, NoOwner };
    struct Case {
        const char* Name;
        Owner By;
    };
    // The page hears of the data set going whoever owns it.
    const Case cases[] = {{"owned by the report's form", SameForm}, {"owned by another form", OtherForm},
                          {"owned by nothing", NoOwner}};
    for (const Case& c : cases) {
        // Made per case so each case starts with no messages.
        ReportedErrors errors;
        CountingReport f;
        TComponent other(nullptr);
        TComponent* owner = c.By == SameForm ? &f.Form : c.By == OtherForm ? &other : nullptr;
        TMemoryTable* table = TwoRecords(owner);
        // The data source is cleared so the page reads the table only through its plain data set.
        f.Page->SetDataSource(nullptr);
        f.Page->SetDataSet(table);
        f.Run();
        // Two records give two details.
        EXPECT_EQ(f.Details, 2) << c.Name;

        table->Free();
        EXPECT_EQ(f.Page->DataSet(), nullptr) << c.Name;
        f.Details = 0;
        // As any run without data: the report prints without records and
        // the missing data is reported.
        EXPECT_EQ(Flatten(f.Run()), QStringList{"PH"}) << c.Name;
        EXPECT_EQ(f.Details, 0) << c.Name;
        // The run without data reports exactly one error, about the DataSource property.
        ASSERT_EQ(errors.Messages.size(), 1) << c.Name;
        EXPECT_TRUE(errors.Messages[0].startsWith("The DataSource property on the TKelGroupPage component"));
    }
}

TEST(PageDataSet, FreeingThePagesDataSourceClearsThePlainDataSetToo)
{
    CountingReport f;
    TMemoryTable* table = TwoRecords(&f.Form);
    f.Page->SetDataSet(table);
    // f.Source is the page's data source; freeing it clears the plain data set as well.
    f.Source->Free();
    EXPECT_EQ(f.Page->DataSource(), nullptr);
    EXPECT_EQ(f.Page->DataSet(), nullptr);
}

TEST(PageVariables, UpdateVarsKeepsTheCurrentValuesAsTheLastOnes)
{
    ReportForm f;
    TKelExprVar* detail = Expression(f.Page, &f.Form, f.Page->Detail());
    TKelExprVar* header = Expression(f.Page, &f.Form, f.Page->PageHead());
    int fetched = 0;
    detail->OnGetData = [&](TKelExprVar*) { ++fetched; };
    detail->SetAsString("now");
    header->SetAsString("header now");

    // Copies the current value to DataLast only for variables on the detail level, without calling
    // OnGetData.
    f.Page->UpdateVars(f.Page->DetailLevel());
    EXPECT_EQ(detail->DataLast()->AsString(), "now");
    EXPECT_EQ(header->DataLast()->AsString(), "") << "another level is left alone";
    EXPECT_EQ(fetched, 0) << "nothing is fetched";
}

TEST(PageVariables, UpdateDataFetchesEveryVariableThatWaitsForAnUpdate)
{
    ReportForm f;
    QStringList fetched;
    // One variable per level, each marked umNeedUpdate.
    for (TKelBand* band : {f.Page->Detail(), f.Page->PageHead(), f.Page->Foot()}) {
        TKelExprVar* var = Expression(f.Page, &f.Form, band);
        var->OnGetData = [&fetched, band](TKelExprVar*) { fetched << band->BandName(); };
        var->SetUpdateMode(umNeedUpdate);
    }
    f.Page->UpdateData();
    // Expected in the order the variables were created.
    EXPECT_EQ(fetched, (QStringList{"Detail", "Page Header", "Report Footer"}));
}

TEST(PageVariables, VarUsedFindsLabelsTotalsAndGroups)
{
    ReportForm f;
    TKelDBVar* shown = f.Field("Customer");
    TKelDBVar* totalled = f.Field("Amount");
    TKelDBVar* breaking = f.Field("Id");
    TKelDBVar* unused = f.Field("Notes");
    f.Value(f.Page->Detail(), shown);
    auto* total = new TKelTotalvar(&f.Form);
    total->SetParent(f.Page);
    total->SetVariable(totalled);
    // A group breaking on the field counts as a use.
    f.Group(breaking);
    auto* totalLabel = new TKelTotalvarLabel(&f.Form);
    totalLabel->SetParent(f.Page->Foot());

    EXPECT_TRUE(f.Page->VarUsed(shown));
    EXPECT_TRUE(f.Page->VarUsed(totalled));
    EXPECT_TRUE(f.Page->VarUsed(breaking));
    EXPECT_FALSE(f.Page->VarUsed(unused));
    // A total counts as used only once a total label refers to it.
    EXPECT_FALSE(f.Page->VarUsed(total)) << "no label shows the total yet";
    totalLabel->SetTotalVariable(total);
    EXPECT_TRUE(f.Page->VarUsed(total));
    EXPECT_FALSE(f.Page->VarUsed(nullptr));
}

TEST(PageDrawing, DrawsAtThePrintPositionOnlyInsideThePrintRange)
{
    ReportForm f;
    f.AddOrder(1, "Ann", 1);
    f.Page->PageHead()->SetVisible(false);
    f.Page->PageFoot()->SetVisible(false);
    f.Page->Foot()->SetVisible(false);
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) {
        // Coordinates are band-relative; the page adds the margins, 48 across and 48 down: 10,2
        // becomes 58,50 and the rectangle 0,5,20,15 becomes 48,53,68,63.
        f.Page->MoveTo(10, 2);
        f.Page->LineTo(100, 2);
        f.Page->FillRect(Rect(0, 5, 20, 15));
    };
    f.Run();
    RecordDump dump;
    f.File->VisitPage(1, dump);
    // The detail is the first band: its top-left corner is at the margins.
    EXPECT_EQ(Only(dump.Lines, {"MoveTo", "LineTo", "FillRect"}),
              (QStringList{"MoveTo 58,50", "LineTo 148,50", "FillRect 48,53,68,63"}));

    // Outside the range nothing is drawn: nine details fill page 1, which is
    // left out, and only the details of page 1 draw.
    f.Page->PageSetup()->SetHeight(3);
    // Eleven more orders give twelve details on three-inch pages.
    for (int id = 2; id <= 12; ++id)
        f.AddOrder(id, "Ann", 1);
    f.Page->PageSetup()->SetRangeStart(2);
    // Keeps the drawing handler and calls it only while page 1 is printing.
    const TKelBandPrintEvent draw = f.Page->Detail()->OnBeforePrint;
    f.Page->Detail()->OnBeforePrint = [&](TKelBand* Band) {
        if (f.Page->PageNumber() == 1)
            draw(Band);
    };
    f.Run();
    ASSERT_EQ(f.File->PageCount(), 1);
    dump.Lines.clear();
    f.File->VisitPage(1, dump);
    EXPECT_TRUE(Only(dump.Lines, {"MoveTo", "LineTo", "FillRect"}).isEmpty());
    // Outside a run there is no canvas to draw on.
    f.Page->LineTo(1, 1);
}

TEST(PageRun, PrintsThePagesOwnLabelsAndDoesNotRunTheReport)
{
    ReportForm f;
    f.AddOrder(1, "Ann", 1);
    int runs = 0;
    f.Report->OnBeforePrint = [&](TKelReport*) { ++runs; };
    // Labels refuse a page as parent; one placed there by the host's own
    // parent setter still belongs to the page.
    auto* own = new TKelTextLabel(&f.Form);
    // Calls the base class setter directly, bypassing the label's own refusal; InsertLabel then
    // registers it with the page.
    own->TGraphicControl::SetParent(f.Page);
    own->SetBounds(5, 2, 100, 16);
    own->SetCaption("page label");
    f.Page->InsertLabel(own);
    f.Text(f.Page->Detail(), "D");

    // Running the page alone fires no report event and leaves the report not printing.
    f.Page->Run();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(f.Report->Printing());

    // Runs the page inside the report's run after the single detail, so its label prints once
    // beside the detail's D.
    f.Page->Detail()->OnAfterPrint = [&](TKelBand*) { f.Page->Run(); };
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].count("page label"), 1);
    EXPECT_EQ(pages[0].count("D"), 1) << "band labels are the bands' to print";
}
