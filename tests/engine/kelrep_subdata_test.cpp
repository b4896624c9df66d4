/*
 * Tests the sub-data band, which loops over a second data set once for each detail record.
 * InvoiceReport writes a temporary SQLite database of orders and lines, then builds a report whose
 * detail prints each order's id. The detail's OnBeforePrint reopens the lines query for that id,
 * and the sub-data band prints those lines between a caption head band and a foot band with their
 * quantity total. Each test changes one piece and compares the flattened page texts, with "|"
 * between pages; ReportedErrors collects what TApplication::OnException receives.
 */
#include "report_support.h"

#include "host/application.h"
#include "host/dbtables.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// An invoice report over a SQLite database made here: orders as the master
// data, their lines as a sub-data band of the detail with a data head band
// of captions and a data foot band with the order's total quantity. The
// page is short: 192 printable pixels with a 20-pixel page header and footer.
struct InvoiceReport : ReportForm {
    // Keeps the database file for the fixture's whole life, as every Run reopens both queries from
    // its path.
    QTemporaryDir Dir;
    TQuery* OrderQuery = new TQuery(&Form);
    TQuery* LineQuery = new TQuery(&Form);
    TDataSource* LineSource = new TDataSource(&Form);
    TKelSubDataBand* Lines = new TKelSubDataBand(&Form);
    TKelDataHeadBand* Head = new TKelDataHeadBand(&Form);
    TKelDataFootBand* Foot = new TKelDataFootBand(&Form);

    // LinesPerOrder[i] is the line count of order i + 1: {2, 1} makes orders 1 and 2 with lines
    // P1.1 (qty 1), P1.2 (qty 2) and P2.1 (qty 1).
    explicit InvoiceReport(const std::vector<int>& LinesPerOrder)
    {
        const QString path = Dir.filePath("shop.sqlite");
        {
            // A named connection leaves the default one alone; it lives in the inner block so no
            // QSqlDatabase copy remains when removeDatabase runs below.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "invoice-setup");
            db.setDatabaseName(path);
            db.open();
            QSqlQuery setup(db);
            setup.exec("CREATE TABLE orders (id INTEGER, customer TEXT)");
            setup.exec("CREATE TABLE lines (order_id INTEGER, product TEXT, qty INTEGER)");
            for (size_t order = 0; order < LinesPerOrder.size(); ++order) {
                setup.exec(QStringLiteral("INSERT INTO orders VALUES (%1, 'C%1')").arg(order + 1));
                // Each line's qty is its number, so an order of n lines totals n(n + 1)/2: twelve
                // lines give 78, printed "78.00".
                for (int line = 1; line <= LinesPerOrder[order]; ++line)
                    setup.exec(QStringLiteral("INSERT INTO lines VALUES (%1, 'P%1.%2', %2)").arg(order + 1).arg(line));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("invoice-setup");

        Page->PageSetup()->SetHeight(3);
        Page->Foot()->SetVisible(false);
        Text(Page->PageHead(), "PH");
        Text(Page->PageFoot(), "PF");
        OrderQuery->SetDatabaseName(path);
        OrderQuery->SetSQLText("SELECT * FROM orders ORDER BY id");
        Source->SetDataSet(OrderQuery);
        LineQuery->SetDatabaseName(path);
        LineQuery->SetSQLText("SELECT * FROM lines WHERE order_id = :id ORDER BY qty");
        LineSource->SetDataSet(LineQuery);

        TKelDBVar* orderId = Field("id");
        Value(Page->Detail(), orderId);
        // The lines of the order being printed.
        Page->Detail()->OnBeforePrint = [this, orderId](TKelBand*) {
            // Closing first lets the new parameter take effect on Open; as this runs before every
            // detail print, the sub-data band under it reads only the current order's lines.
            LineQuery->Close();
            LineQuery->ParamByName("id").SetValue(orderId->AsInteger());
            LineQuery->Open();
        };

        Lines->SetParent(Page);
        Lines->SetBand(Page->Detail());
        Lines->SetHeight(20);
        Lines->SetDataSource(LineSource);
        // A level of its own, which LineField and the total take, so they update per line rather
        // than per order; it must be set before LineField is first called.
        Lines->SetUpdateLevel(NewLevel());
        auto* product = LineField("product");
        Value(Lines, product);
        Head->SetParent(Page);
        Head->SetBand(Lines);
        Head->SetHeight(20);
        Text(Head, "Product");
        Foot->SetParent(Page);
        Foot->SetBand(Lines);
        Foot->SetHeight(20);
        Text(Foot, "Total");
        auto* total = new TKelTotalvar(&Form);
        total->SetParent(Page);
        total->SetVariable(LineField("qty"));
        total->SetUpdateLevel(Lines->UpdateLevel());
        auto* totalLabel = new TKelTotalvarLabel(&Form);
        totalLabel->SetParent(Foot);
        totalLabel->SetBounds(200, 0, 100, 16);
        totalLabel->SetTotalVariable(total);
        // With AutoLevel off the label follows the detail's level; the expected 3.00 for order 1's
        // two lines, then 1.00 for order 2, show the sum starting again for each order.
        totalLabel->SetAutoLevel(false);
        totalLabel->SetLevel(Page->Detail()->UpdateLevel());
    }

    TKelLevel* NewLevel()
    {
        auto* level = new TKelLevel(&Form);
        level->SetParent(Page);
        return level;
    }

    // Binds a column of the lines' current record at Lines' level; Lines->UpdateLevel() must
    // already be set when this runs.
    TKelDBVar* LineField(const QString& Name)
    {
        auto* var = new TKelDBVar(&Form);
        var->SetParent(Page);
        var->SetDataSource(LineSource);
        var->SetDataField(Name);
        var->SetUpdateLevel(Lines->UpdateLevel());
        return var;
    }
};

// Collects every message passed to TApplication::OnException while it lives; that handler is a
// single static, so a second instance would replace the first one's.
struct ReportedErrors {
    QStringList Messages;
    ReportedErrors()
    {
        TApplication::OnException = [this](const QString& Message) { Messages << Message; };
    }
    // Clears the handler, whose lambda holds this and would otherwise point at a destroyed object.
    ~ReportedErrors() { TApplication::OnException = nullptr; }
};

}  // namespace

TEST(SubDataBand, PrintsEachOrdersLinesWithHeadAndTotal)
{
    // Page 1 takes seven bands: order 1, its captions, two lines, its total, order 2 and its
    // captions; P2.1 and its total go to page 2 without captions.
    InvoiceReport f({2, 1});
    // The second order's first line no longer fits on the page.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "Product", "P1.1", "P1.2", "Total", "3.00", "2", "Product",
                                             "PF", "|", "PH", "P2.1", "Total", "1.00", "PF"}));
}

TEST(SubDataBand, LineLoopCrossesPagesAndRepeatsItsHead)
{
    InvoiceReport f({12});
    // Five lines fit under the order and its captions on page 1, six on
    // page 2 under the repeated captions.
    f.Head->SetNewPageRepeat(true);
    EXPECT_EQ(Flatten(f.Run()),
              (QStringList{"PH", "1", "Product", "P1.1", "P1.2", "P1.3", "P1.4", "P1.5", "PF", "|", "PH", "Product",
                           "P1.6", "P1.7", "P1.8", "P1.9", "P1.10", "P1.11", "PF", "|", "PH", "Product", "P1.12",
                           "Total", "78.00", "PF"}));

    f.Head->SetNewPageRepeat(false);
    const QStringList plain = Flatten(f.Run());
    EXPECT_EQ(plain.count("Product"), 1);
}

// Both bands hang on the same detail and read LineSource; SetOrder alone decides which prints
// first. The notes band has no head or foot, so it prints "note" once for order 1's single line.
TEST(SubDataBand, TwoSubDataBandsPrintInTheirOrder)
{
    InvoiceReport f({1});
    auto* notes = new TKelSubDataBand(&f.Form);
    notes->SetParent(f.Page);
    notes->SetBand(f.Page->Detail());
    notes->SetHeight(20);
    notes->SetDataSource(f.LineSource);
    f.Text(notes, "note");
    notes->SetOrder(0);
    f.Lines->SetOrder(1);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "note", "Product", "P1.1", "Total", "1.00", "PF"}));

    notes->SetOrder(2);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "Product", "P1.1", "Total", "1.00", "note", "PF"}));
}

TEST(SubDataBand, FilterRejectingEveryLinePrintsNeitherHeadNorFoot)
{
    InvoiceReport f({3});
    int filtered = 0;
    // Rejects and counts each offered line; all three lines are offered at least once, yet no
    // line, caption or total prints.
    f.Lines->OnDataFilter = [&](TPersistent*, bool& Accept) {
        ++filtered;
        Accept = false;
    };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "PF"}));
    EXPECT_GE(filtered, 3);
}

TEST(SubDataBand, SingleRecordRangePrintsTheCurrentLineOnly)
{
    InvoiceReport f({3});
    f.Lines->SetDataRange(drSingleRecord);
    // Replaces the per-order handler: it fixes order 1 and steps to its second line, so the
    // single-record band prints P1.2 alone and the total is its qty, 2.00.
    f.Page->Detail()->OnBeforePrint = [&](TKelBand*) {
        f.LineQuery->Close();
        f.LineQuery->ParamByName("id").SetValue(1);
        f.LineQuery->Open();
        f.LineQuery->Next();
    };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "Product", "P1.2", "Total", "2.00", "PF"}));
}

TEST(SubDataBand, RunClosesOnlyTheDataSetsItOpened)
{
    InvoiceReport f({1});
    // With no handler and no parameter, nothing opens the lines query before the run, so the run
    // opens both queries and closes both afterwards.
    f.Page->Detail()->OnBeforePrint = nullptr;
    f.LineQuery->SetSQLText("SELECT * FROM lines ORDER BY qty");
    f.Run();
    EXPECT_FALSE(f.OrderQuery->Active());
    EXPECT_FALSE(f.LineQuery->Active());

    // Opened beforehand, OrderQuery is left open, while the run still closes LineQuery, which it
    // opened.
    f.OrderQuery->Open();
    f.Run();
    EXPECT_TRUE(f.OrderQuery->Active());
    EXPECT_FALSE(f.LineQuery->Active());

    f.Page->SetCloseDataSources(false);
    f.OrderQuery->Close();
    f.Run();
    EXPECT_TRUE(f.OrderQuery->Active());
    EXPECT_TRUE(f.LineQuery->Active());
}

TEST(SubDataBand, ErrorInDataSkipIsReportedAndTheLoopGoesOn)
{
    ReportedErrors errors;
    InvoiceReport f({3});
    int skips = 0;
    // The first skip throws before moving the query, so the error is reported and P1.1 prints
    // twice; the total therefore counts 1 + 1 + 2 + 3 = 7.
    f.Lines->OnDataSkip = [&](TPersistent*) {
        if (++skips == 1)
            throw Exception("skip failed");
        f.LineQuery->Next();
        f.Lines->SetDataIsFinished(f.LineQuery->Eof());
    };
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "Product", "P1.1", "P1.1", "P1.2", "P1.3", "Total", "7.00",
                                             "PF"}));
    EXPECT_EQ(errors.Messages, QStringList{"skip failed"});
}

TEST(SubDataBand, RepeatedLoopPrintsAllItsRecordsAgainAfterABreak)
{
    InvoiceReport f({8});
    // Repeating the loop makes the band start again at its first record on the page after a break;
    // the first eight line texts from the first "|" on must be P1.1 to P1.8.
    f.Lines->SetNewPageRepeat(true);
    const QStringList all = Flatten(f.Run());
    const int secondPage = int(all.indexOf("|"));
    ASSERT_GT(secondPage, 0);
    QStringList repeated;
    for (int i = secondPage; i < all.size(); ++i)
        if (all[i].startsWith("P1."))
            repeated << all[i];
    EXPECT_EQ(repeated.mid(0, 8), (QStringList{"P1.1", "P1.2", "P1.3", "P1.4", "P1.5", "P1.6", "P1.7", "P1.8"}));
    EXPECT_EQ(all.count("Total"), 1);
}

TEST(SubDataBand, LinesFollowTheirMasterQueryWithoutCode)
{
    InvoiceReport f({2, 1});
    f.Page->Detail()->OnBeforePrint = nullptr;
    // Linked to the orders' source, the lines query takes :id from the current order's id field,
    // giving the same pages as the constructor's handler.
    f.LineQuery->SetDataSource(f.Source);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "1", "Product", "P1.1", "P1.2", "Total", "3.00", "2", "Product",
                                             "PF", "|", "PH", "P2.1", "Total", "1.00", "PF"}));
}

namespace {

// Thirty rows counted by a recursive query; row FailingRow cannot be
// computed (the absolute value of the smallest integer overflows), so the
// query fails there and not before.
QString CountingQuery(const QString& Columns, int FailingRow)
{
    // %1 gives the leading columns and %2 the failing row: with "n AS id, 'C' AS customer" and 15
    // the query yields orders 1 to 14, then fails reading row 15.
    return QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30) "
                          "SELECT %1, CASE WHEN n = %2 THEN abs(-9223372036854775808) ELSE n END AS qty FROM c")
        .arg(Columns)
        .arg(FailingRow);
}

}  // namespace

TEST(SubDataBand, QueryFailingOnALaterRowEndsTheRunNamingTheRecord)
{
    struct Case {
        const char* Name;
        bool MasterFails;  // else the lines' query fails
        bool TwoPass;
    };
    const Case cases[] = {
        {"master query", true, false},
        {"master query, two passes", true, true},
        {"lines query", false, false},
    };
    for (const Case& c : cases) {
        ReportedErrors errors;
        // In the lines case the :id parameter is selected as order_id and the products are P1 to
        // P30, failing at P4.
        InvoiceReport f({1});
        f.OrderQuery->SetName("qryOrders");
        f.LineQuery->SetName("qryLines");
        f.Page->SetTwoPass(c.TwoPass);
        if (c.MasterFails)
            f.OrderQuery->SetSQLText(CountingQuery("n AS id, 'C' AS customer", 15));
        else
            f.LineQuery->SetSQLText(CountingQuery(":id AS order_id, 'P' || n AS product", 4));
        // Were the failing row skipped over and read again and again, the
        // run would never end: these stop it after many more prints than
        // there are rows.
        int prints = 0;
        const auto count = [&] {
            if (++prints > 1000)
                f.Report->AbortReport();
        };
        // Keeps the constructor's handler so each detail still reopens its lines before being
        // counted.
        const auto reopenLines = f.Page->Detail()->OnBeforePrint;
        f.Page->Detail()->OnBeforePrint = [&, reopenLines](TKelBand* Band) {
            reopenLines(Band);
            count();
        };
        f.Lines->OnBeforePrint = [&](TKelBand*) { count(); };

        const QString failing = c.MasterFails ? QStringLiteral("qryOrders, record 15: integer overflow")
                                              : QStringLiteral("qryLines, record 4: integer overflow");
        QString raised;
        try {
            f.Report->Run();
        } catch (const Exception& E) {
            raised = E.Message();
        }
        EXPECT_TRUE(raised.startsWith(failing)) << c.Name << ": " << raised.toStdString();
        EXPECT_TRUE(raised.contains("WITH RECURSIVE")) << c.Name << ": the statement is named";
        // The error ended the run before the abort limit, printing stopped, and the error was both
        // reported once through OnException and thrown to the caller.
        EXPECT_LT(prints, 1000) << c.Name;
        EXPECT_FALSE(f.Report->Printing()) << c.Name;
        EXPECT_EQ(errors.Messages.size(), 1) << c.Name;

        // What was read before the failing row printed once, in order.
        std::unique_ptr<TIvoIvoFile> file = f.Page->TakeIvoFile();
        ASSERT_NE(file, nullptr) << c.Name;
        QStringList printed;
        for (const QString& text : Flatten(PageTexts(*file)))
            if (c.MasterFails ? text.toInt() > 0 : text.startsWith('P') && text.size() > 1 && text != "PH" &&
                                                       text != "PF" && text != "Product")
                printed << text;
        QStringList expected;
        // Rows 1 to 14, or 1 to 3: each row before the failing one, once and in order.
        for (int row = 1; row < (c.MasterFails ? 15 : 4); ++row)
            expected << (c.MasterFails ? QString::number(row) : QStringLiteral("P%1").arg(row));
        EXPECT_EQ(printed, expected) << c.Name;
    }
}
