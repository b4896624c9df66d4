/*
 * Tests run reports through the ReportForm helpers and compare what they print: Run() returns each
 * page's texts, and Flatten puts "|" between pages. ShortPageReport makes a page short enough that
 * page breaks come after a few bands, and AddOrders and ShowIds fill in the data and the detail
 * text. ReportedErrors takes over TApplication::OnException for as long as it lives, so a test can
 * count the messages the engine reports. CountedOrders and DetailIds support the tests on record
 * counting and on long data sets. The tests cover group and page breaks, print ranges, two passes,
 * aborts and errors, progress, destinations and the report button.
 */
#include "report_support.h"

#include "host/application.h"
#include "values/keldata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace ivo;
using namespace ivo::test;

namespace {

// Collects what the application's exception handler is given.
struct ReportedErrors {
    // Each message handed to the application's exception handler, in the order it came.
    QStringList Messages;
    ReportedErrors()
    {
        // The lambda captures this, so the object must stay alive while any report that can raise
        // an error runs. Each test declares it before building its report.
        TApplication::OnException = [this](const QString& Message) { Messages << Message; };
    }
    // Clearing the handler keeps a later test from calling into a destroyed object.
    ~ReportedErrors() { TApplication::OnException = nullptr; }
};

// A short page: 2 printable inches (192 pixels). With a 20-pixel page header
// and footer, seven 20-pixel bands fit on a page.
struct ShortPageReport : ReportForm {
    // A height of 3 gives the 192 printable pixels. Taking away 20 for the page header and 20 for
    // the page footer leaves 152: seven 20-pixel bands use 140, and an eighth would need 160.
    ShortPageReport()
    {
        Page->PageSetup()->SetHeight(3);
        Text(Page->PageHead(), "PH");
        Text(Page->PageFoot(), "PF");
    }

    // Customers come in runs of five, from (id - 1) / 5: ids 1 to 5 belong to "C0" and 6 to 10 to
    // "C1". The third value is the id itself.
    void AddOrders(int Count)
    {
        for (int id = 1; id <= Count; ++id)
            AddOrder(id, QStringLiteral("C%1").arg((id - 1) / 5), id);
    }

    // Each detail then prints its record's Id, so the flattened output lists the ids in print
    // order.
    void ShowIds() { Value(Page->Detail(), Field("Id")); }
};

}  // namespace

TEST(ReportRun, PrintsHeaderDetailsAndFooterOnOnePage)
{
    ReportForm f;
    f.Text(f.Page->PageHead(), "Orders");
    f.Value(f.Page->Detail(), f.Field("Customer"));
    f.Text(f.Page->PageFoot(), "End of page");
    f.Text(f.Page->Foot(), "Grand total");
    f.AddOrder(1, "Ann", 10);
    f.AddOrder(2, "Bob", 20);
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    // The report footer ("Grand total") prints before the page footer of the last page.
    EXPECT_EQ(pages[0], (QStringList{"Orders", "Ann", "Bob", "Grand total", "End of page"}));
}

TEST(ReportRun, PrintsTwoGroupsAcrossPageBreaksInOrder)
{
    ShortPageReport f;
    f.Orders->FieldDefs().Add("Country", ftString, 10);
    f.Orders->AppendRecord({1, "Ann", 1, QVariant(), "DE"});
    f.Orders->AppendRecord({2, "Ann", 1, QVariant(), "DE"});
    f.Orders->AppendRecord({3, "Bob", 1, QVariant(), "DE"});
    f.Orders->AppendRecord({4, "Cid", 1, QVariant(), "FR"});
    TKelDBVar* country = f.Field("Country");
    TKelDBVar* customer = f.Field("Customer");
    TKelGroup* byCountry = f.Group(country);
    TKelGroup* byCustomer = f.Group(customer);
    f.Value(byCountry->Header(), country);
    f.Text(byCountry->Footer(), "end");
    // A second label in the same footer band: each customer or country footer adds "end" and then
    // the group's value to the output.
    f.Value(byCountry->Footer(), country, 200);
    f.Value(byCustomer->Header(), customer);
    f.Text(byCustomer->Footer(), "end");
    f.Value(byCustomer->Footer(), customer, 200);
    f.ShowIds();
    f.Text(f.Page->Foot(), "RF");

    // Footers show the values of the group's last record; the customer
    // footer closes before the country footer, and the break to page 2
    // comes when the footer of Bob no longer fits.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "DE", "Ann", "1", "2", "end", "Ann", "Bob", "3", "PF", "|",
                                             "PH", "end", "Bob", "end", "DE", "FR", "Cid", "4", "end", "Cid", "end",
                                             "FR", "PF", "|", "PH", "RF", "PF"}));
}

TEST(ReportRun, ReportHeaderStandsAloneOnTheFirstPage)
{
    ShortPageReport f;
    f.AddOrders(2);
    f.ShowIds();
    f.Text(f.Page->Head(), "Title");
    // The report header is made visible here, and it fills the first page by itself, with no page
    // header or footer. Hidden again, it leaves no page behind.
    f.Page->Head()->SetVisible(true);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"Title", "|", "PH", "1", "2", "PF"}));

    f.Page->Head()->SetVisible(false);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "2", "PF"}));
}

TEST(ReportRun, PrintRangeKeepsOnlyItsPages)
{
    struct Case {
        int Start, End;
        QStringList Expected;
    };
    // The report: a title page, then 15 records at seven per page.
    const Case cases[] = {
        {0, 0, {"Title", "|", "PH", "1", "2", "3", "4", "5", "6", "7", "PF", "|", "PH", "8", "9", "10", "11", "12",
                "13", "14", "PF", "|", "PH", "15", "RF", "PF"}},
        // The title page is generated but not drawn: no blank page first.
        {2, 0, {"PH", "1", "2", "3", "4", "5", "6", "7", "PF", "|", "PH", "8", "9", "10", "11", "12", "13", "14",
                "PF", "|", "PH", "15", "RF", "PF"}},
        // Generation stops at the break to page 4: no report footer.
        {2, 3, {"PH", "1", "2", "3", "4", "5", "6", "7", "PF", "|", "PH", "8", "9", "10", "11", "12", "13", "14",
                "PF"}},
        {1, 1, {"Title"}},
    };
    // Every case builds a new report, so no range setting carries over from the case before.
    for (const Case& c : cases) {
        ShortPageReport f;
        f.AddOrders(15);
        f.ShowIds();
        f.Text(f.Page->Head(), "Title");
        f.Page->Head()->SetVisible(true);
        f.Text(f.Page->Foot(), "RF");
        f.Page->PageSetup()->SetRangeStart(c.Start);
        f.Page->PageSetup()->SetRangeEnd(c.End);
        EXPECT_EQ(Flatten(f.Run()), c.Expected) << c.Start << "-" << c.End;
    }
}

TEST(ReportRun, PageBreakOnAnEmptyPageIsIgnored)
{
    // The group header is invisible but asks for a new page; the detail asks
    // for one too: a group break gives one new page, not two.
    ShortPageReport f;
    f.AddOrder(1, "A", 1);
    f.AddOrder(2, "B", 1);
    f.AddOrder(3, "B", 1);
    TKelGroup* group = f.Group(f.Field("Customer"));
    group->Header()->SetVisible(false);
    group->Header()->SetNewPage(true);
    group->Footer()->SetVisible(false);
    f.Page->Detail()->SetNewPage(true);
    f.ShowIds();
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "PF", "|", "PH", "2", "PF", "|", "PH", "3", "PF"}));
}

TEST(ReportRun, OnlyTheBrokenGroupHeaderStartsANewPage)
{
    ShortPageReport f;
    f.Orders->FieldDefs().Add("Country", ftString, 10);
    f.Orders->AppendRecord({1, "Ann", 1, QVariant(), "DE"});
    f.Orders->AppendRecord({2, "Bob", 1, QVariant(), "DE"});
    f.Orders->AppendRecord({3, "Cid", 1, QVariant(), "FR"});
    TKelDBVar* country = f.Field("Country");
    TKelDBVar* customer = f.Field("Customer");
    TKelGroup* byCountry = f.Group(country);
    TKelGroup* byCustomer = f.Group(customer);
    byCountry->Header()->SetVisible(false);
    byCountry->Footer()->SetVisible(false);
    byCustomer->Footer()->SetVisible(false);
    // Only the customer header has a label; the country header stays hidden, so the customer names
    // alone show which page each record started.
    byCustomer->Header()->SetHeight(16);
    f.Value(byCustomer->Header(), customer);
    byCountry->Header()->SetNewPage(true);
    byCustomer->Header()->SetNewPage(true);
    // A customer break only breaks the page when the customer group itself
    // broke; at a country break only the country header's request counts.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "Ann", "PF", "|", "PH", "Bob", "PF", "|", "PH", "Cid", "PF"}));

    // With the page's group page breaks turned on, this data still gives three pages.
    f.Page->SetGroupPageBreaks(true);
    EXPECT_EQ(f.Run().size(), 3u);
}

TEST(ReportRun, EmptyDataStillPrintsHeadersAndFooters)
{
    ShortPageReport f;
    TKelGroup* group = f.Group(f.Field("Customer"));
    f.Text(group->Header(), "GH");
    f.Text(group->Footer(), "GF");
    f.Text(f.Page->Head(), "Title");
    f.Text(f.Page->Foot(), "RF");
    f.ShowIds();
    // Counting the report's before and after events shows that they still fire once when a run
    // ends for lack of data.
    int before = 0, after = 0;
    f.Report->OnBeforePrint = [&](TKelReport*) { ++before; };
    f.Report->OnAfterPrint = [&](TKelReport*) { ++after; };
    // With no records the group header and footer each print once, then the report footer; no
    // detail prints.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "GH", "GF", "RF", "PF"}));

    f.Page->SetNoDataQuit(true);
    before = after = 0;
    // With NoDataQuit set and no records, the run keeps no page file. Both events still fire once,
    // and the report leaves its printing state.
    f.Report->Run();
    EXPECT_EQ(f.Page->TakeIvoFile(), nullptr);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(f.Report->Printing());
}

TEST(ReportRun, SingleRecordRangePrintsTheCurrentRecord)
{
    ShortPageReport f;
    f.AddOrders(3);
    f.ShowIds();
    f.Orders->Open();
    // The cursor is moved to record 2 before the run, and drSingleRecord prints only the record
    // the cursor is on.
    f.Orders->Next();
    f.Page->SetDataRange(drSingleRecord);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "2", "PF"}));

    // A filter that accepts nothing leaves only the page header and footer.
    f.Page->OnDataFilter = [](TPersistent*, bool& Accept) { Accept = false; };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "PF"}));
}

TEST(ReportRun, BeforeNewPageCancelsOnlyWhenItMovesThePositionUp)
{
    ShortPageReport f;
    f.AddOrders(10);
    f.ShowIds();
    int calls = 0;
    f.Page->OnBeforeNewPage = [&](TKelPage*, bool& DoNewPage) {
        ++calls;
        DoNewPage = false;
    };
    // Ten records at seven a page need one break, so the handler runs once. Setting DoNewPage to
    // false alone does not stop that break: there are still two pages.
    EXPECT_EQ(f.Run().size(), 2u);
    EXPECT_EQ(calls, 1);

    f.Page->OnBeforeNewPage = [&](TKelPage* Page, bool& DoNewPage) {
        // Moving the y position back to LastPagePos frees room, and with that the refusal holds:
        // all ten records stay on one page.
        static_cast<TKelPage*>(Page)->SetYPos(Page->LastPagePos());
        DoNewPage = false;
    };
    EXPECT_EQ(f.Run().size(), 1u);
}

TEST(ReportRun, ProgressReachesOneHundredOnlyAtTheEnd)
{
    ShortPageReport f;
    f.AddOrders(4);
    f.ShowIds();
    std::vector<float> seen;
    // The report footer's hook also records progress: after the four details it reads 99, not 100.
    f.Page->Foot()->OnBeforePrint = [&](TKelBand*) { seen.push_back(f.Page->PercentDone()); };
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) { seen.push_back(f.Page->PercentDone()); };
    f.Run();
    // Before each detail, PercentDone is the share of the four records already printed: 0, 25, 50,
    // 75. It becomes 100 only once the run is over.
    EXPECT_EQ(seen, (std::vector<float>{0, 25, 50, 75, 99}));
    EXPECT_EQ(f.Page->PercentDone(), 100);
}

TEST(ReportRun, PageFooterHeightCountsVisibleBandsOnly)
{
    ShortPageReport f;
    f.AddOrders(8);
    f.ShowIds();
    // A page footer that declines to print still keeps its 20 pixels: eight records do not fit, so
    // there are two pages and page 1 shows no "PF".
    f.Page->PageFoot()->OnPrintWhen = [](TKelBand*, bool& Print) { Print = false; };
    auto pages = f.Run();
    EXPECT_EQ(f.Page->PFHeight(), 20);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].contains("PF"));

    // Invisible, it takes no room: eight records fit on the first page.
    f.Page->PageFoot()->OnPrintWhen = nullptr;
    f.Page->PageFoot()->SetVisible(false);
    // The report footer is hidden too, so that the eight details (160 pixels) are all that share
    // the 172 pixels under the page header.
    f.Page->Foot()->SetVisible(false);
    pages = f.Run();
    EXPECT_EQ(f.Page->PFHeight(), 0);
    EXPECT_EQ(pages.size(), 1u);
}

TEST(ReportRun, TwoPassesKnowThePageCount)
{
    ShortPageReport f;
    f.AddOrders(10);
    f.ShowIds();
    auto* pageOf = new TKelExprVar(&f.Form);
    pageOf->SetParent(f.Page);
    pageOf->SetDataType(dtypeString);
    // The variable takes the page footer's update level, so its text is computed each time that
    // footer prints.
    pageOf->SetUpdateLevel(f.Page->PageFoot()->UpdateLevel());
    pageOf->OnGetData = [&](TKelExprVar* Var) {
        Var->DataNow()->SetAsString(QStringLiteral("Page %1 of %2").arg(f.Page->PageNumber()).arg(f.Page->PageCount()));
    };
    f.Value(f.Page->PageFoot(), pageOf, 200);
    int passes = 0;
    // OnBeforePrint fires once per pass. The first pass finds the page count, so PageCount()
    // already reads 2 on page 1 in the second pass.
    f.Report->OnBeforePrint = [&](TKelReport*) { ++passes; };
    f.Page->SetTwoPass(true);
    const auto pages = f.Run();
    EXPECT_EQ(passes, 2);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].contains("Page 1 of 2"));
    EXPECT_TRUE(pages[1].contains("Page 2 of 2"));
}

TEST(ReportRun, AbortKeepsWhatWasGenerated)
{
    ShortPageReport f;
    f.AddOrders(20);
    f.ShowIds();
    f.Text(f.Page->Foot(), "RF");
    int printed = 0;
    f.Page->Detail()->OnAfterPrint = [&](TKelBand*) {
        // The abort comes after the ninth detail. The pages made so far are kept, but page 2 gets
        // neither its page footer nor the report footer.
        if (++printed == 9)
            f.Report->AbortReport();
    };
    const QStringList all = Flatten(f.Run());
    EXPECT_EQ(all, (QStringList{"PH", "1", "2", "3", "4", "5", "6", "7", "PF", "|", "PH", "8", "9"}));
}

TEST(ReportRun, MissingDataSourceIsReportedAndTheReportPrintsWithoutRecords)
{
    ReportedErrors errors;
    ShortPageReport f;
    f.AddOrders(3);
    f.ShowIds();
    // With no data source, one message is reported through the application handler. The report
    // still prints its page header and footer, with no records.
    f.Page->SetDataSource(nullptr);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "PF"}));
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_TRUE(errors.Messages[0].startsWith("The DataSource property on the TKelGroupPage component is not "
                                              "filled in.  You need to set"));
}

TEST(ReportRun, GroupWithoutBreakVariableNeverBreaks)
{
    ShortPageReport f;
    f.AddOrders(3);
    // A group with no break variable never breaks: its header prints once before the first record
    // and its footer once after the last.
    TKelGroup* group = f.Group(nullptr);
    f.Text(group->Header(), "GH");
    f.Text(group->Footer(), "GF");
    f.ShowIds();
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "GH", "1", "2", "3", "GF", "PF"}));
}

TEST(ReportRun, BandTallerThanThePagePrintsOnItsOwnPage)
{
    ShortPageReport f;
    f.AddOrders(3);
    f.ShowIds();
    // A detail of 1000 pixels cannot fit in the 152 free pixels. Each one starts a new page, still
    // under a page header. The report footer is hidden so that it adds no page of its own.
    f.Page->Detail()->SetHeight(1000);
    f.Page->Foot()->SetVisible(false);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "PF", "|", "PH", "2", "PF", "|", "PH", "3", "PF"}));
}

TEST(ReportRun, SecondRunWhileRunningDoesNothing)
{
    ShortPageReport f;
    f.AddOrders(2);
    f.ShowIds();
    int nested = 0;
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) {
        ++nested;
        // The nested Run changes nothing: the output holds both records once, and the counter
        // shows the handler ran for each.
        f.Report->Run();
    };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "2", "PF"}));
    EXPECT_EQ(nested, 2);
}

TEST(ReportRun, ErrorWhileMovingIsReportedAndTheLoopGoesOn)
{
    ReportedErrors errors;
    ShortPageReport f;
    f.AddOrders(3);
    f.ShowIds();
    bool failed = false;
    // The handler must move the cursor itself and set DataIsFinished from Eof. Without the second
    // step the loop would not end.
    f.Page->OnDataSkip = [&](TPersistent*) {
        if (!failed) {
            failed = true;
            // This throw comes on the first move. The cursor stays on record 1, the message goes
            // to the handler, and the loop goes on.
            throw Exception("cannot move");
        }
        f.Orders->Next();
        f.Page->SetDataIsFinished(f.Orders->Eof());
    };
    // The failed move leaves the cursor where it was: record 1 prints twice.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "1", "2", "3", "PF"}));
    EXPECT_EQ(errors.Messages, QStringList{"cannot move"});
}

TEST(ReportRun, WindowsThatAreMissingAreNamed)
{
    struct Case {
        TKelDestination Destination;
        bool Prompt;
        const char* Expected;
    };
    const Case cases[] = {
        {destScreen, false, "No preview window is available to show Report"},
        {destPrinter, false, "No printer player is available to print Report"},
        {destFile, true, "No destination dialog is available to ask where Report goes"},
    };
    for (const Case& c : cases) {
        ReportForm f;
        f.Report->SetName("Report");
        // Taking away the preview hook leaves the screen destination with no window to show the
        // pages.
        f.Page->OnPreview = nullptr;
        f.Page->PageSetup()->SetDestination(c.Destination);
        f.Report->SetPrompt(c.Prompt);
        // The library installs a printer player of its own: taken away here.
        const TKelPrintPlayerFactory player = std::exchange(KelCreatePrintPlayer, nullptr);
        try {
            f.Report->Run();
            ADD_FAILURE() << c.Expected;
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().startsWith(c.Expected)) << E.Message().toStdString();
        }
        KelCreatePrintPlayer = player;
        // Whatever exception is raised, the report leaves its printing state.
        EXPECT_FALSE(f.Report->Printing());
    }
}

TEST(ReportRun, FileDestinationWritesThePageFile)
{
    QTemporaryDir dir;
    ShortPageReport f;
    f.AddOrders(2);
    f.ShowIds();
    f.Page->PageSetup()->SetDestination(destFile);
    const QString path = dir.filePath("orders.ivo");
    f.Page->SetIvoFileName(path);
    f.Page->SetDescription("Orders");
    f.Report->Run();
    TIvoIvoFile file;
    file.LoadFromFile(path);
    // The saved file holds the one page and the page's description.
    EXPECT_EQ(PageTexts(file), (std::vector<QStringList>{{"PH", "1", "2", "PF"}}));
    EXPECT_EQ(file.Description(), "Orders");

    // Without a file name the pages are recorded and dropped.
    f.Page->SetIvoFileName(QString());
    // With an empty file name nothing new is written: the directory still holds only the first
    // file.
    f.Report->Run();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"orders.ivo"});
}

TEST(ReportRun, PageSetupChangedDuringTheRunIsRestored)
{
    ShortPageReport f;
    f.AddOrders(10);
    f.ShowIds();
    f.Page->PageSetup()->SetUnits(unitMiliMeters);
    const TKelPaperOrientation before = f.Page->PageSetup()->Orientation();
    f.Page->OnNewPage = [](TKelGrouppage* Page, TIvoOutput*, int32_t) {
        // Each new page sets landscape. After the run, both the units and the orientation are back
        // to what they were before.
        Page->PageSetup()->SetOrientation(poLandscape);
    };
    EXPECT_EQ(f.Run().size(), 2u);
    EXPECT_EQ(f.Page->PageSetup()->Units(), unitMiliMeters);
    EXPECT_EQ(int(f.Page->PageSetup()->Orientation()), int(before));
}

TEST(ReportButton, RunsWithItsChoicesAndThenItsOwnClick)
{
    ShortPageReport f;
    f.AddOrders(1);
    f.ShowIds();
    f.Page->PageSetup()->SetDestination(destPrinter);
    f.Report->SetPrompt(true);
    auto* button = new TKelReportButton(&f.Form);
    button->SetReport(f.Report);
    // The button's own destination and prompt choices replace the report's printer and prompt
    // settings for this run.
    button->SetDestination(bdScreen);
    button->SetPrompt(bpNoPrompt);
    QStringList order;
    f.Report->OnAfterPrint = [&](TKelReport*) { order << "report"; };
    button->OnClick = [&](TPersistent*) { order << "click"; };
    button->Click();
    // The report runs, and finishes, before the button's OnClick. Its prompt is left off
    // afterwards. Because the destination is the screen, a page file was kept.
    EXPECT_EQ(order, (QStringList{"report", "click"}));
    EXPECT_FALSE(f.Report->Prompt());
    EXPECT_NE(f.Page->TakeIvoFile(), nullptr);

    // A failing OnBeforeRun cancels the run but not the click.
    order.clear();
    // An OnBeforeRun that throws stops the run, but the click handler still runs.
    button->OnBeforeRun = [](TPersistent*) { throw Exception("no"); };
    button->Click();
    EXPECT_EQ(order, QStringList{"click"});

    // Freeing the report clears the button's reference to it.
    f.Report->Free();
    EXPECT_EQ(button->Report(), nullptr);
}

TEST(ReportRun, TwoPassesCountTheWholeReportWhateverThePageRange)
{
    ShortPageReport f;
    f.AddOrders(15);
    f.ShowIds();
    auto* pageOf = new TKelExprVar(&f.Form);
    pageOf->SetParent(f.Page);
    pageOf->SetDataType(dtypeString);
    pageOf->SetUpdateLevel(f.Page->PageFoot()->UpdateLevel());
    pageOf->OnGetData = [&](TKelExprVar* Var) {
        Var->DataNow()->SetAsString(QStringLiteral("Page %1 of %2").arg(f.Page->PageNumber()).arg(f.Page->PageCount()));
    };
    f.Value(f.Page->PageFoot(), pageOf, 200);
    f.Page->SetTwoPass(true);
    // Seven records a page: three pages, of which only the second is made.
    f.Page->PageSetup()->SetRangeStart(2);
    f.Page->PageSetup()->SetRangeEnd(2);
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].contains("8"));
    EXPECT_TRUE(pages[0].contains("Page 2 of 3")) << pages[0].join(' ').toStdString();
}

TEST(ReportRun, ErrorThatEndsThePassIsKeptReportedOnceAndRaised)
{
    struct Case {
        const char* Name;
        bool PageHeaderFails;  // else the detail of record 3 fails
        bool TwoPass;
        QStringList Expected;
    };
    // The pass closes with what it has: report footer and last page footer.
    const Case cases[] = {
        {"a detail record", false, false, {"PH", "1", "ok", "2", "ok", "RF", "PF"}},
        {"a detail record, in both passes", false, true, {"PH", "1", "ok", "2", "ok", "RF", "PF"}},
        {"the page header at the start", true, false, {"RF", "PF"}},
    };
    for (const Case& c : cases) {
        ReportedErrors errors;
        ShortPageReport f;
        f.AddOrders(5);
        f.ShowIds();
        f.Text(f.Page->Foot(), "RF");
        // The failing variable gets the chosen band's update level, so its error comes up just
        // when that band prints.
        TKelBand* band = c.PageHeaderFails ? f.Page->PageHead() : f.Page->Detail();
        auto* check = new TKelExprVar(&f.Form);
        check->SetParent(f.Page);
        check->SetDataType(dtypeString);
        check->SetUpdateLevel(band->UpdateLevel());
        check->OnGetData = [&](TKelExprVar* Var) {
            // A failing page header throws every time. A failing detail throws only for the record
            // with Id 3, after records 1 and 2 have printed with "ok".
            if (c.PageHeaderFails || f.Orders->FindField("Id")->AsInteger() == 3)
                throw Exception("no value here");
            Var->DataNow()->SetAsString("ok");
        };
        f.Value(band, check, 300);
        f.Page->SetTwoPass(c.TwoPass);

        try {
            // The error leaves Run as an exception. It is also kept in ExceptionText and reported
            // to the handler only once, even when there are two passes.
            f.Report->Run();
            ADD_FAILURE() << c.Name << ": the run passed for a whole report";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "no value here") << c.Name;
        }
        EXPECT_EQ(f.Report->ExceptionText(), "no value here") << c.Name;
        EXPECT_EQ(errors.Messages, QStringList{"no value here"}) << c.Name;
        EXPECT_FALSE(f.Report->Printing()) << c.Name;
        std::unique_ptr<TIvoIvoFile> file = f.Page->TakeIvoFile();
        // The file keeps what was made before the error, and the pass closes with the report
        // footer and the last page footer. When the page header fails at the start, only those two
        // remain.
        ASSERT_NE(file, nullptr) << c.Name;
        EXPECT_EQ(Flatten(PageTexts(*file)), c.Expected) << c.Name;
    }
}

TEST(ReportRun, SilentAbortInARecordStopsTheReportWithoutAnError)
{
    ReportedErrors errors;
    ShortPageReport f;
    f.AddOrders(5);
    f.ShowIds();
    auto* stop = new TKelExprVar(&f.Form);
    stop->SetParent(f.Page);
    stop->SetDataType(dtypeString);
    stop->SetUpdateLevel(f.Page->Detail()->UpdateLevel());
    stop->OnGetData = [&](TKelExprVar*) {
        if (f.Orders->FindField("Id")->AsInteger() == 3)
            Abort();
    };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "2", "PF"}));
    EXPECT_TRUE(f.Report->ExceptionText().isEmpty());
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST(ReportRun, PageWithoutRoomToPrintDoesNotStart)
{
    struct Case {
        const char* Name;
        TKelUnits Units;
        TKelPaperSize Size;
        double Height, Top, Bottom, Left, Right;
        QStringList Named;  // parts of the message
    };
    const Case cases[] = {
        {"no height", unitInches, psCustom, 0, 0.5, 0.5, 0.5, 0.5,
         {"ReportPage", "(Custom, 8.5 x 0 in)", "top 0.5", "leaves 7.5 x -1 in"}},
        {"margins taller than the paper", unitMiliMeters, psA4, 297, 200, 200, 10, 10,
         {"ReportPage", "A4", "x 297 mm", "top 200", "bottom 200 mm", "x -103 mm"}},
        {"margins wider than the paper", unitInches, psCustom, 11, 0.5, 0.5, 4.5, 4, {"left 4.5", "right 4"}},
    };
    for (const Case& c : cases) {
        ShortPageReport f;
        f.AddOrders(3);
        f.ShowIds();
        TKelPageSetup* setup = f.Page->PageSetup();
        setup->SetUnits(c.Units);
        setup->SetSize(c.Size);
        setup->SetHeight(c.Height);
        // Only a custom size gets a width here; A4 keeps its own width.
        if (c.Size == psCustom)
            setup->SetWidth(8.5);
        setup->SetTopMargin(c.Top);
        setup->SetBottomMargin(c.Bottom);
        setup->SetLeftMargin(c.Left);
        setup->SetRightMargin(c.Right);
        int passes = 0;
        f.Report->OnBeforePrint = [&](TKelReport*) { ++passes; };
        try {
            f.Report->Run();
            ADD_FAILURE() << c.Name << ": the run started";
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().startsWith("The page ReportPage has no room to print: ")) << E.Message().toStdString();
            for (const QString& part : c.Named)
                EXPECT_TRUE(E.Message().contains(part)) << c.Name << ": " << E.Message().toStdString();
        }
        // The check comes before any pass: no OnBeforePrint, no page file, and the printing state
        // is cleared.
        EXPECT_EQ(passes, 0) << c.Name;
        EXPECT_EQ(f.Page->TakeIvoFile(), nullptr) << c.Name;
        EXPECT_FALSE(f.Report->Printing()) << c.Name;
        // The height read back is the one the case set, so whatever the run changed in the setup
        // has been restored.
        EXPECT_EQ(setup->Height(), c.Height) << c.Name << ": the page setup is restored";
    }
}

namespace {

// The orders as a memory table that tells how often it was asked for its
// count.
class CountedOrders : public TMemoryTable {
public:
    using TMemoryTable::TMemoryTable;
    int Counts = 0;

protected:
    // Adds one to Counts each time the table's record count is computed, then returns the base
    // table's count.
    int CountSourceRecords() override
    {
        ++Counts;
        return TMemoryTable::CountSourceRecords();
    }
};

// The ids the detail band printed, in order.
QStringList DetailIds(const std::vector<QStringList>& Pages)
{
    // Drops the page header, the page footer and the page separators. What is left is the detail
    // texts, which are the ids as long as ShowIds is the only other text printing.
    QStringList ids;
    for (const QString& text : Flatten(Pages))
        if (text != QLatin1String("PH") && text != QLatin1String("PF") && text != QLatin1String("|"))
            ids << text;
    return ids;
}

// Inclusive on both ends: Numbers(1, 4) gives "1", "2", "3", "4".
QStringList Numbers(int From, int To)
{
    QStringList numbers;
    for (int n = From; n <= To; ++n)
        numbers << QString::number(n);
    return numbers;
}

}  // namespace

TEST(ReportRun, RecordsAreCountedOnlyWhenTheProgressIsAskedFor)
{
    ShortPageReport f;
    auto* orders = new CountedOrders(&f.Form);
    // Copies each field's name, type and size from f.Orders, so the appended rows have the same
    // layout: id, customer, id, and a null fourth value.
    for (int i = 0; i < f.Orders->FieldDefs().Count(); ++i)
        orders->FieldDefs().Add(f.Orders->FieldDefs()[i].Name(), f.Orders->FieldDefs()[i].DataType(),
                                f.Orders->FieldDefs()[i].Size());
    for (int id = 1; id <= 4; ++id)
        orders->AppendRecord({id, QStringLiteral("C"), id, QVariant()});
    // The page's source now reads the counting table instead of f.Orders.
    f.Source->SetDataSet(orders);
    f.ShowIds();
    EXPECT_EQ(DetailIds(f.Run()), Numbers(1, 4));
    // No handler reads PercentDone, so the records are never counted.
    EXPECT_EQ(orders->Counts, 0) << "nobody showed the percentage";

    std::vector<float> seen;
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) { seen.push_back(f.Page->PercentDone()); };
    f.Run();
    // Reading the progress makes the page count the records, once for the whole run. Records()
    // then reports the four.
    EXPECT_EQ(orders->Counts, 1);
    EXPECT_EQ(seen, (std::vector<float>{0, 25, 50, 75}));
    EXPECT_EQ(f.Page->Records(), 4);
}

TEST(ReportRun, ManyRecordsPrintInOrderInBothPasses)
{
    ShortPageReport f;
    const int count = 3 * TDataSet::ForwardWindow;
    f.AddOrders(count);
    f.ShowIds();
    std::vector<int> firstIdPerPass;
    // Each pass pushes -1, and the first detail of that pass replaces it with the id it prints.
    f.Report->OnBeforePrint = [&](TKelReport*) { firstIdPerPass.push_back(-1); };
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) {
        if (firstIdPerPass.back() < 0)
            firstIdPerPass.back() = f.Orders->Fields()[0]->AsInteger();
    };
    f.Page->SetTwoPass(true);
    // Three forward windows of records, read twice, still print once each and in order.
    EXPECT_EQ(DetailIds(f.Run()), Numbers(1, count));
    EXPECT_EQ(firstIdPerPass, (std::vector<int>{1, 1})) << "the second pass starts the data over";
}

TEST(ReportRun, AHandlerThatMovesFarBackStillPrintsEveryRecordOnce)
{
    ShortPageReport f;
    const int count = 3 * TDataSet::ForwardWindow;
    f.AddOrders(count);
    f.ShowIds();
    bool movedBack = false;
    f.Page->OnAfterDataSkip = [&](TKelGrouppage*) {
        // Looks at a record long passed, then comes back.
        if (movedBack || f.Orders->RecNo() != 2 * TDataSet::ForwardWindow)
            return;
        movedBack = true;
        // From record 2W, going back W + 10 lands on record W - 10 (W being ForwardWindow). MoveBy
        // returns how far it actually moved, so moving by minus that amount brings the cursor back
        // to where it was.
        const int back = f.Orders->MoveBy(-(TDataSet::ForwardWindow + 10));
        EXPECT_EQ(f.Orders->Fields()[0]->AsInteger(), TDataSet::ForwardWindow - 10);
        f.Orders->MoveBy(-back);
    };
    EXPECT_EQ(DetailIds(f.Run()), Numbers(1, count));
    EXPECT_TRUE(movedBack);
}
