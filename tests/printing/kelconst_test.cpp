/*
 * Checks that KelLoadStr turns numeric ids into the print dialog's labels and the abort prompt's
 * texts, and that an id with no text gives an empty string instead of failing.
 */
#include "printing/kelconst.h"

#include <gtest/gtest.h>

using namespace ivo;

TEST(KelLoadStr, GivesTheDialogAndAbortTexts)
{
    struct Case { int id; const char* text; };
    const Case cases[] = {
        {56407, "Max"},
        {56408, "Min"},
        {56420, "Collate"},
        {56424, "P&rinter"},
        {56433, "Copies"},
        {56441, "Printing, Please Wait..."},
        {56442, "Generating, Please Wait ..."},
        {56445, "Print Status"},
        // The abort question lines up its dashes: six blanks after "Yes",
        // seven after "No".
        {56450, "Yes      - Discard Report"},
        {56451, "No       - Retain partial report"},
        {56452, "Cancel - Continue generating report"},
        {56453, "Abort Report?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KelLoadStr(c.id), QString::fromUtf8(c.text)) << c.id;
}

TEST(KelLoadStr, UnknownIdGivesEmptyText)
{
    // 56434 lies between listed ids, 0 is below all of them and 56494 is above the last one; each
    // comes back empty.
    EXPECT_TRUE(KelLoadStr(56434).isEmpty());
    EXPECT_TRUE(KelLoadStr(0).isEmpty());
    EXPECT_TRUE(KelLoadStr(56494).isEmpty());
}
