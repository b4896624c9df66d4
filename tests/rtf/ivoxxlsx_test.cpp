// Values read back from the texts a report printed, for the spreadsheet.

#include "rtf/ivoxxlsx.h"

#include "host/formatting.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// One text with the kind and value it must read as. Number and Format are checked only for numbers
// and dates.
struct CellCase {
    const char* Text;
    TIvoCellValue::TKind Kind;
    double Number;
    const char* Format;
};

// English settings; German ones for the last rows (see the test).
const CellCase EnglishCases[] = {
    {"1,234.50", TIvoCellValue::ckNumber, 1234.5, "#,##0.00"},
    {"1234.50", TIvoCellValue::ckNumber, 1234.5, "0.00"},
    {"10001", TIvoCellValue::ckNumber, 10001, "0"},
    {"-7", TIvoCellValue::ckNumber, -7, "0"},
    {"(12.00)", TIvoCellValue::ckNumber, -12, "0.00;(0.00)"},
    {"$1,200.00", TIvoCellValue::ckNumber, 1200, "\"$\"#,##0.00"},
    {"-$3.10", TIvoCellValue::ckNumber, -3.1, "\"$\"0.00"},
    {"12.5%", TIvoCellValue::ckNumber, 0.125, "0.0%"},
    {"0.75", TIvoCellValue::ckNumber, 0.75, "0.00"},
    {"2024-02-29", TIvoCellValue::ckDate, 45351, "yyyy-mm-dd"},
    {"3/4/2024", TIvoCellValue::ckDate, 45355, "m/d/yyyy"},
    // Texts that only look like values.
    {"007", TIvoCellValue::ckText, 0, ""},
    {"1,23", TIvoCellValue::ckText, 0, ""},
    {"12,34,567", TIvoCellValue::ckText, 0, ""},
    {"2024-02-30", TIvoCellValue::ckText, 0, ""},
    {"13/1/2024", TIvoCellValue::ckText, 0, ""},
    {"Page 1 of 3", TIvoCellValue::ckText, 0, ""},
    {"1.2.3", TIvoCellValue::ckText, 0, ""},
    {"", TIvoCellValue::ckText, 0, ""},
};

// IvoCellValue reads the global format settings. The fixture sets English ones for every case and
// puts the previous ones back afterwards.
class IvoCellValueTest : public testing::TestWithParam<CellCase> {
protected:
    void SetUp() override
    {
        FSaved = FormatSettings();
        SetFormatSettings(TFormatSettings::English());
    }
    void TearDown() override { SetFormatSettings(FSaved); }

    TFormatSettings FSaved;
};

}  // namespace

TEST_P(IvoCellValueTest, ReadsTheValueBackFromTheText)
{
    const CellCase& c = GetParam();
    const TIvoCellValue value = IvoCellValue(QString::fromUtf8(c.Text));
    EXPECT_EQ(value.Kind, c.Kind) << c.Text;
    // A text has no meaningful Number or NumberFormat, so neither is compared.
    if (c.Kind != TIvoCellValue::ckText) {
        EXPECT_DOUBLE_EQ(value.Number, c.Number) << c.Text;
        EXPECT_EQ(value.NumberFormat, QString::fromUtf8(c.Format)) << c.Text;
    }
}

INSTANTIATE_TEST_SUITE_P(English, IvoCellValueTest, testing::ValuesIn(EnglishCases));

TEST(IvoCellValue, FollowsTheSeparatorsOfTheFormatSettings)
{
    // The settings are global. The values are read first and the old settings restored before any
    // EXPECT, so a failing check cannot leave German settings behind.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings german = TFormatSettings::English();
    german.DecimalSeparator = u',';
    german.ThousandSeparator = u'.';
    german.CurrencyString = QStringLiteral("€");
    german.DateSeparator = u'.';
    // The "/" in ShortDateFormat stands for the date separator, so the format is written back as
    // dd.mm.yyyy.
    german.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    SetFormatSettings(german);
    const TIvoCellValue amount = IvoCellValue(QStringLiteral("1.234,50 €"));
    // Day first: 4 March 2024, the same serial 45355 as the English "3/4/2024".
    const TIvoCellValue date = IvoCellValue(QStringLiteral("04.03.2024"));
    // With "." for thousands and "," for decimals, "1,234.50" fits neither a number nor a date.
    const TIvoCellValue english = IvoCellValue(QStringLiteral("1,234.50"));
    SetFormatSettings(saved);
    EXPECT_EQ(amount.Kind, TIvoCellValue::ckNumber);
    EXPECT_DOUBLE_EQ(amount.Number, 1234.5);
    EXPECT_EQ(amount.NumberFormat, QStringLiteral("#,##0.00 \"€\"")) << "the spreadsheet's own picture language";
    EXPECT_EQ(date.Kind, TIvoCellValue::ckDate);
    EXPECT_DOUBLE_EQ(date.Number, 45355);
    EXPECT_EQ(date.NumberFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(english.Kind, TIvoCellValue::ckText) << "not a number in these settings";
}
