/*
 * Checks the guide's line-count handler on a three-name report. Each of two runs of the same
 * report must print "3 lines", so the count is not carried over into the next run.
 */
#include "guide/events.inc"

#include "guide_support.h"

namespace {
#include "guide/build_report.inc"
}

using namespace guide_test;

TEST(GuideEvents, FooterCountsTheLinesOfEachRun)
{
    ivo::TComponent form(nullptr);
    ivo::TKelReport* report = BuildNameList(form, Names(form, {"Anna", "Ben", "Clara"}));
    AddLineCount(form, *report);
    EXPECT_TRUE(AllTexts(RunToPages(*report)).contains("3 lines"));
    // The count starts over with the next run.
    EXPECT_TRUE(AllTexts(RunToPages(*report)).contains("3 lines"));
}
