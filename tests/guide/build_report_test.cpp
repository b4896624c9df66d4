/*
 * Checks the guide's name-list snippet. Run over two names, the report draws one page holding the
 * title and then each name in order.
 */
#include "guide/build_report.inc"

#include "guide_support.h"

using namespace guide_test;

TEST(GuideBuildReport, ListsTheNamesUnderTheTitle)
{
    ivo::TComponent form(nullptr);
    ivo::TKelReport* report = BuildNameList(form, Names(form, {"Anna", "Ben"}));
    const std::vector<QStringList> pages = RunToPages(*report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], QStringList({"Names", "Anna", "Ben"}));
}
