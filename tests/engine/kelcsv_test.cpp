// CSV fields as RFC 4180 quotes them.

#include "engine/kelcsv.h"

#include <gtest/gtest.h>

using namespace ivo;

// Each case pairs an input value with the CSV field expected for it.
TEST(KelCsvField, QuotesOnlyWhatNeedsIt)
{
    // A comma, double quote, LF, CR or edge space makes the field quoted, and each inner quote is
    // doubled; empty and non-ASCII text stay bare.
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"1,234.50", "\"1,234.50\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded ", "\" padded \""},
        {QString::fromUtf8("Müller & Søn"), QString::fromUtf8("Müller & Søn")},
    };
    // The value is streamed after a failure so the failing case names itself.
    for (const auto& [value, field] : cases)
        EXPECT_EQ(KelCsvField(value), field) << value.toStdString();
}
