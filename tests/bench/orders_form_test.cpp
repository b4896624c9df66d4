// The orders workload's form (bench/orders.kfm) and data generator: the
// form loads with the standard methods, runs over a small database of the
// generated rows, and prints what the benchmark claims it prints.
#include "../../bench/orders_data.h"
#include "../engine/report_support.h"

#include "engine/kelmethods.h"
#include "host/formfile.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ivo;
using namespace ivo::test;
using namespace ivo::bench;

namespace {

const QString FormPath = QDir::cleanPath(QStringLiteral(IVO_TEST_DATA_DIR "/../../../bench/orders.kfm"));

TEST(OrdersData, RowsFollowTheirDefinition)
{
    struct Case {
        const char* Why;
        int64_t Index;
        TOrderRow Expected;
    };
    // Worked out by hand from the definitions of each column.
    const Case cases[] = {
        {"first row: every rotation starts at its origin", 0,
         {1, "Customer 0001", "Warsaw", "Gadget", 1, 1.00, "2020-01-01"}},
        {"second row: price 7919 cents / 100 + 1", 1,
         {2, "Customer 0001", "Warsaw", "Lever", 18, 80.19, "2020-01-12"}},
        {"first row of the second customer", 50,
         {51, "Customer 0002", "Amsterdam", "Gear", 11, 60.50, "2021-07-04"}},
        {"dates wrap after 1461 days: 1463 is day 2", 133,
         {134, "Customer 0003", "Vienna", "Gear", 2, 33.27, "2020-01-03"}},
        {"customer numbers grow past four digits", 499999,
         {500000, "Customer 10000", "Berlin", "Nut", 4, 21.81, "2022-02-24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TOrderRow row = MakeOrderRow(c.Index);
        EXPECT_EQ(row.Id, c.Expected.Id);
        EXPECT_EQ(row.Customer, c.Expected.Customer);
        EXPECT_EQ(row.City, c.Expected.City);
        EXPECT_EQ(row.Product, c.Expected.Product);
        EXPECT_EQ(row.Qty, c.Expected.Qty);
        EXPECT_DOUBLE_EQ(row.Price, c.Expected.Price);
        EXPECT_EQ(row.OrderDate, c.Expected.OrderDate);
    }
}

class OrdersForm : public ::testing::Test {
protected:
    static constexpr int Rows = 150;  // three customers

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Database = Dir.filePath("orders.sqlite");
        WriteOrdersTable(Database, Rows);
        TMethodTable methods;
        KelAddStandardMethods(methods);
        Root = LoadForm(FormPath, methods.Resolver());
        auto* query = dynamic_cast<TQuery*>(Root->FindComponent("qryOrders"));
        ASSERT_NE(query, nullptr);
        query->SetDatabaseName(Database);
        Report = dynamic_cast<TKelReport*>(Root->FindComponent("Report"));
        ASSERT_NE(Report, nullptr);
        Report->Page()->PageSetup()->SetDestination(destScreen);
        Report->Page()->OnPreview = [](TPersistent*) {};
    }

    std::vector<QStringList> Run()
    {
        Report->Run();
        File = Report->Page()->TakeIvoFile();
        return File ? PageTexts(*File) : std::vector<QStringList>{};
    }

    QTemporaryDir Dir;
    QString Database;
    TFormRootPtr Root;
    TKelReport* Report = nullptr;
    std::unique_ptr<TIvoIvoFile> File;
};

TEST_F(OrdersForm, PrintsA4PagesWithCaptionsGroupsTotalsAndPageNumbers)
{
    const std::vector<QStringList> pages = Run();
    ASSERT_GE(pages.size(), 3u);
    // A4 at the file's resolution: 210 x 297 mm.
    EXPECT_NEAR(File->PageWidth() * 25.4 / File->PixelsPerInchX(), 210, 1);
    EXPECT_NEAR(File->PageHeight() * 25.4 / File->PixelsPerInchY(), 297, 1);

    QStringList all;
    for (size_t p = 0; p < pages.size(); ++p) {
        const QStringList& texts = pages[p];
        SCOPED_TRACE(p + 1);
        EXPECT_EQ(texts.mid(0, 7),
                  (QStringList{"Orders by customer", "Id", "Date", "City", "Product", "Qty", "Price"}));
        EXPECT_TRUE(texts.contains(QStringLiteral("Page %1").arg(p + 1)));
        all << texts;
    }
    // The first order: its six fields in column order, the price with two decimals.
    const qsizetype first = all.indexOf("Customer 0001");
    ASSERT_GE(first, 0);
    EXPECT_EQ(all.mid(first + 1, 6), (QStringList{"1", "2020-01-01", "Warsaw", "Gadget", "1", "1.00"}));

    // Each customer's footer shows the sum of its prices, with thousands
    // separators; no other text on these pages holds a comma.
    QStringList expectedTotals;
    for (int customer = 0; customer < Rows / OrdersPerCustomer; ++customer) {
        int64_t cents = 0;
        for (int64_t i = customer * OrdersPerCustomer; i < (customer + 1) * OrdersPerCustomer; ++i)
            cents += std::llround(MakeOrderRow(i).Price * 100);
        expectedTotals << QLocale(QLocale::English).toString(double(cents) / 100, 'f', 2);
    }
    QStringList totals;
    for (const QString& text : all)
        if (text.contains(QLatin1Char(',')))
            totals << text;
    EXPECT_EQ(totals, expectedTotals);
}

}  // namespace
