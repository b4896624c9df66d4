#include "report_support.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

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
    EXPECT_EQ(pages[0], (QStringList{"Orders", "Ann", "Bob", "Grand total", "End of page"}));
}
