// Every event of a report can be set from C++ with a lambda or any other
// callable, beside the handler names a form file binds.

#include "report_support.h"

#include "engine/kelmethods.h"
#include "host/formfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace ivo;
using namespace ivo::test;

namespace {

// A handler object of the application's own, bound with std::bind.
class OrderTotals {
public:
    // Adds up the Amount field once per printed detail; with amounts 1 to 40 it ends at 820.
    double Sum = 0;
    TKelDBVar* Amount = nullptr;
    // Reads the field's current value as each detail finishes printing, so Amount must be set
    // before the run, as the test does.
    void AddAmount(TKelBand*) { Sum += Amount->Data()->AsFloat(); }
};

// A function object: anything callable with the event's arguments will do.
struct CountCalls {
    // Held through a pointer so that every copy of this object increments the same counter in the
    // test.
    int* Count;
    void operator()(TKelLabel*) const { ++*Count; }
};

// Sets each listed event from a lambda that records the event's name, runs once, then checks every
// name was recorded at least once.
TEST(ReportEvents, EveryEventTakesALambdaOrAnyCallable)
{
    // Forty orders on three-inch pages: several pages, so page breaks too.
    ReportForm f;
    f.Page->PageSetup()->SetHeight(3);
    for (int id = 1; id <= 40; ++id)
        f.AddOrder(id, QString("Customer %1").arg(id / 10), id);
    TKelDBVar* customer = f.Field("Customer");
    TKelDBVar* amount = f.Field("Amount");
    TKelGroup* group = f.Group(customer);
    auto* label = f.Value(f.Page->Detail(), amount);
    // A custom-drawn label in the detail band exists only to fire OnDraw.
    auto* drawn = new TKelCustomLabel(&f.Form);
    drawn->SetParent(f.Page->Detail());
    drawn->SetBounds(300, 0, 50, 16);
    // An expression variable on the detail's update level, so OnGetData is fetched while details
    // print.
    auto* computed = new TKelExprVar(&f.Form);
    computed->SetParent(f.Page);
    computed->SetDataType(dtypeString);
    computed->SetUpdateLevel(f.Page->Detail()->UpdateLevel());

    // A set, because most events fire many times and only whether each fired is checked.
    std::set<std::string> fired;
    auto note = [&fired](const char* Event) { fired.insert(Event); };
    // Prompting is switched on so the run reaches OnPromptPrint, whose handler answers true.
    f.Report->SetPrompt(true);
    f.Report->OnPromptPrint = [&](TKelPage*, bool& Result) { note("Report.OnPromptPrint"); Result = true; };
    f.Report->OnBeforePrint = [&](TKelReport*) { note("Report.OnBeforePrint"); };
    f.Report->OnAfterPrint = [&](TKelReport*) { note("Report.OnAfterPrint"); };
    f.Page->OnPreview = [&](TPersistent*) { note("Page.OnPreview"); };
    f.Page->OnUpdateStatus = [&](TKelPage*, TKelStatus) { note("Page.OnUpdateStatus"); };
    f.Page->OnUpdate = [&](TPersistent*) { note("Page.OnUpdate"); };
    f.Page->OnAfterDataSkip = [&](TKelGrouppage*) { note("Page.OnAfterDataSkip"); };
    // The filter and the print-when handlers answer true so all 40 records still print and the sum
    // and count checks below hold.
    f.Page->OnDataFilter = [&](TPersistent*, bool& Result) { note("Page.OnDataFilter"); Result = true; };
    f.Page->OnNewPage = [&](TKelGrouppage*, TIvoOutput*, int32_t) { note("Page.OnNewPage"); };
    f.Page->OnBeforeNewPage = [&](TKelPage*, bool&) { note("Page.OnBeforeNewPage"); };
    f.Page->Detail()->OnPrintWhen = [&](TKelBand*, bool& Result) { note("Band.OnPrintWhen"); Result = true; };
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) { note("Band.OnBeforePrint"); };
    group->OnCheckBroken = [&](TPersistent*) { note("Group.OnCheckBroken"); };
    computed->OnGetData = [&](TKelExprVar*) { note("ExprVar.OnGetData"); };
    label->LabelPrintWhen = [&](TKelLabel*, bool& Result) { note("Label.LabelPrintWhen"); Result = true; };
    label->OnBeforePrint = [&](TKelLabel*) { note("Label.OnBeforePrint"); };
    drawn->OnDraw = [&](TKelLabel*, TIvoCanvas&, const TRect&) { note("CustomLabel.OnDraw"); };

    OrderTotals totals;
    totals.Amount = amount;
    // std::bind makes the member function a callable taking the band; totals must stay alive for
    // the whole run.
    f.Page->Detail()->OnAfterPrint = std::bind(&OrderTotals::AddAmount, &totals, std::placeholders::_1);
    int labelsPrinted = 0;
    label->OnAfterPrint = CountCalls{&labelsPrinted};

    f.Run();
    const std::set<std::string> expected = {
        "Report.OnPromptPrint", "Report.OnBeforePrint", "Report.OnAfterPrint", "Page.OnPreview",
        "Page.OnUpdateStatus", "Page.OnUpdate", "Page.OnAfterDataSkip", "Page.OnDataFilter", "Page.OnNewPage", "Page.OnBeforeNewPage",
        "Band.OnPrintWhen", "Band.OnBeforePrint", "Group.OnCheckBroken", "ExprVar.OnGetData",
        "Label.LabelPrintWhen", "Label.OnBeforePrint", "CustomLabel.OnDraw",
    };
    for (const std::string& event : expected)
        EXPECT_TRUE(fired.count(event)) << event << " was not called";
    // 1 + 2 + ... + 40 = 40 * 41 / 2 = 820.
    EXPECT_DOUBLE_EQ(totals.Sum, 820);
    // One value label per order, so its OnAfterPrint runs 40 times.
    EXPECT_EQ(labelsPrinted, 40);
}

// OnDataStart, OnDataSkip and OnDataFinish hand the records over to the
// application: with them set, the page moves through data of its own.
TEST(ReportEvents, RecordsOfTheApplicationAreDrivenByLambdas)
{
    ReportForm f;
    const QStringList fruit = {"Apple", "Pear", "Plum"};
    // Index into fruit, shared by all the handlers below.
    int current = 0;
    bool finished = false;
    auto* name = new TKelExprVar(&f.Form);
    name->SetParent(f.Page);
    name->SetDataType(dtypeString);
    name->SetUpdateLevel(f.Page->Detail()->UpdateLevel());
    // Past the end, QList::value returns an empty string rather than failing.
    name->OnGetData = [&](TKelExprVar* Var) { Var->DataNow()->SetAsString(fruit.value(current)); };
    f.Value(f.Page->Detail(), name);
    // Resetting here makes every run start again at Apple.
    f.Page->OnDataStart = [&](TPersistent*) { current = 0; };
    f.Page->OnDataSkip = [&](TPersistent*) {
        // The third skip brings current to 3, the size of fruit, and ends the data, so exactly
        // Apple, Pear and Plum print.
        if (++current == fruit.size())
            f.Page->SetDataIsFinished(true);
    };
    f.Page->OnDataFinish = [&](TPersistent*) { finished = true; };
    EXPECT_EQ(Flatten(f.Run()), fruit);
    EXPECT_TRUE(finished);
}

// With no orders added, the run has no records and calls OnNoData.
TEST(ReportEvents, NoDataEventTakesALambda)
{
    ReportForm f;
    bool called = false;
    f.Page->OnNoData = [&](TPersistent*) { called = true; };
    f.Run();
    EXPECT_TRUE(called);
}

TEST(ReportEvents, LambdaReplacesTheHandlerAFormBoundByName)
{
    const QByteArray form = R"(object Form: TFormRoot
  object Report: TKelReport
    object Page: TKelGrouppage
      OnDataStart = StartData
    end
  end
end
)";
    QStringList calls;
    TMethodTable methods;
    // Registers StartData under the TNotifyEvent signature; the form text's OnDataStart =
    // StartData is resolved against this table through Resolver.
    methods.Add<TNotifyEvent>("StartData", [&](TPersistent*) { calls << "bound by the form"; });
    TFormRoot root;
    ReadForm(form, "events.kfm", root, methods.Resolver());
    auto* page = dynamic_cast<TKelGrouppage*>(root.FindComponent("Page"));
    ASSERT_NE(page, nullptr);
    // The name binding must have set the event before it is replaced.
    ASSERT_TRUE(page->OnDataStart);
    page->OnDataStart(page);
    // Plain assignment replaces the bound handler, so the second call reaches only the new lambda.
    page->OnDataStart = [&](TPersistent*) { calls << "set in code"; };
    page->OnDataStart(page);
    EXPECT_EQ(calls, QStringList({"bound by the form", "set in code"}));
}

}  // namespace
