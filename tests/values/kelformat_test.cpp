/*
 * Checks how TKelFormat and TKelFloatFormat turn report values into text. It covers default
 * settings, float renderings without a picture, display-format pictures for numbers, currency,
 * text, dates and booleans, and the HH:MM duration picture. It also covers null suppression,
 * letter case, blob kinds, stream output and change notices sent to an attached label. Every test
 * runs under the English settings that the fixture installs, so separators, currency sign and
 * short date are fixed. The fixture restores the earlier settings afterwards. Expectations are
 * exact strings, so they also pin down rounding.
 */
#include "host/formatting.h"
#include "values/kelcurr.h"
#include "values/keldata.h"
#include "values/kelfloat.h"

#include <gtest/gtest.h>

using namespace ivo;

// Lets gtest print QString values in failure messages as quoted text.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

class KelFormat : public testing::Test {
protected:
    void SetUp() override
    {
        // Saves the active settings before replacing them, so TearDown can put them back and a
        // test that changes settings, as CurrencyRenderingAndItsDecimals does, cannot affect later
        // tests.
        FSaved = FormatSettings();
        SetFormatSettings(TFormatSettings::English());
    }
    void TearDown() override { SetFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

// Counts FormatChanged calls so ChangesTellTheLabel can check that each setter notifies the
// attached label once per real change.
class TCountingLabel : public TKelFormatLabel {
public:
    void FormatChanged() override { ++Changes; }
    int Changes = 0;
};


}  // namespace

TEST_F(KelFormat, Defaults)
{
    TKelFormat format;
    EXPECT_EQ(format.DisplayFormat(), "");
    EXPECT_EQ(format.Width(), 15);
    EXPECT_EQ(format.TextCase(), tcNone);
    EXPECT_FALSE(format.SuppressNulls());
    EXPECT_FALSE(format.UseCurrencyDecimals());
    EXPECT_EQ(format.FloatFormat(), ffGeneral);
    EXPECT_EQ(format.Digits(), 0);
    EXPECT_EQ(format.KelLabel(), nullptr);

    // TKelFloatFormat differs from the base in its float rendering and digit count; the width of
    // 15 is shared.
    TKelFloatFormat floatFormat;
    EXPECT_EQ(floatFormat.FloatFormat(), ffNumber);
    EXPECT_EQ(floatFormat.Digits(), 2);
    EXPECT_EQ(floatFormat.Width(), 15);
    EXPECT_EQ(floatFormat.ClassName(), "TKelFloatFormat");
    EXPECT_TRUE(floatFormat.InheritsFrom("TKelRootFormat"));
}

TEST_F(KelFormat, NumbersWithoutPicture)
{
    TKelFloat f;
    f.SetAsFloat(1234);
    TKelFloatFormat totals;
    // ffNumber with 2 digits adds the thousands separator and fixed decimals, so 1234 becomes
    // 1,234.00.
    EXPECT_EQ(totals.FormatAsString(f), "1,234.00") << "number rendering, two decimals";
    TKelFormat plain;
    EXPECT_EQ(plain.FormatAsString(f), "1234") << "general rendering";
    plain.SetDisplayFormat("   ");
    EXPECT_EQ(plain.FormatAsString(f), "1234") << "a blank picture counts as none";

    TKelInteger i;
    i.SetAsInteger(-42);
    // With ffFixed and one digit, -42 prints as -42.0, so integers take the float path rather than
    // plain integer text.
    plain.SetFloatFormat(ffFixed);
    plain.SetDigits(1);
    EXPECT_EQ(plain.FormatAsString(i), "-42.0") << "integers go through the float renderings";

    plain.SetFloatFormat(ffGeneral);
    // 1234 at precision 3 keeps only 1.23, and the dropped digit forces exponent form, giving
    // 1.23E3.
    plain.SetWidth(3);
    EXPECT_EQ(plain.FormatAsString(f), "1.23E3") << "Width is the precision";
}

// Whole numbers in the general rendering take a short way; it must give what
// the general rendering gives, at every precision and around its limits.
TEST_F(KelFormat, WholeNumbersRenderAsTheGeneralFormatDoes)
{
    // Includes both signed zeros, the 32-bit limits and values around 2^53, where doubles stop
    // holding every integer. It also includes 1e15 to 1e17, near the default width of 15, and two
    // fractions that must not take the short way.
    const double values[] = {0.0, -0.0, 7, -7, 42, 999, 1000, -1000, 123456789, 2147483647.0, -2147483648.0,
                             999999999999999.0, 9007199254740991.0, 9007199254740992.0, 1e17, 2.5, -0.5,
                             -9007199254740991.0, -999999999999999.0, 1e15, -1e16};
    TKelFormat format;
    TKelFloat f;
    for (int width : {0, 1, 3, 4, 9, 15, 16, 17, 30}) {
        format.SetWidth(width);
        for (double value : values) {
            SCOPED_TRACE(testing::Message() << width << " " << value);
            f.SetAsFloat(value);
            // The reference is FloatToStrF with the same width and zero digits, so any divergence
            // of the short way at any width, including 0, fails here.
            EXPECT_EQ(format.FormatAsString(f), FloatToStrF(value, ffGeneral, width, 0));
        }
    }
}

// A display format is a picture only when it holds more than blanks; a
// picture with blanks around it keeps them as literal text.
TEST_F(KelFormat, BlankDisplayFormatsAreNone)
{
    struct Case { const char16_t* displayFormat; const char* expected; };
    // The fourth case uses non-ASCII spaces, so any whitespace counts as blank. In the last two, '
    // 0.00' keeps its leading space, and '0 ' rounds 1234.5 up to 1235 and keeps the trailing
    // space.
    const Case cases[] = {
        {u"", "1234.5"},
        {u" ", "1234.5"},
        {u"\t\r\n ", "1234.5"},
        {u"\u00A0\u3000", "1234.5"},
        {u" 0.00", " 1234.50"},
        {u"0 ", "1235 "},
    };
    TKelFormat format;
    TKelFloat f;
    f.SetAsFloat(1234.5);
    for (const Case& c : cases) {
        format.SetDisplayFormat(QString::fromUtf16(c.displayFormat));
        // The message names the picture that failed, since the loop shares one expectation.
        EXPECT_EQ(format.FormatAsString(f).toStdString(), c.expected) << QString::fromUtf16(c.displayFormat).toStdString();
    }
}

TEST_F(KelFormat, CurrencyRenderingAndItsDecimals)
{
    TFormatSettings s = TFormatSettings::English();
    // Currency decimals of 3 differ from Digits of 1, so each expectation shows which of the two
    // took effect.
    s.CurrencyDecimals = 3;
    SetFormatSettings(s);
    TKelFloat f;
    f.SetAsFloat(1234.5);
    TKelCurrency c;
    c.SetAsString("1234.5");
    TKelFloatFormat format;
    format.SetFloatFormat(ffCurrency);
    format.SetDigits(1);
    EXPECT_EQ(format.FormatAsString(f), "$1,234.5") << "Digits without UseCurrencyDecimals";
    EXPECT_EQ(format.FormatAsString(c), "$1,234.5");
    format.SetUseCurrencyDecimals(true);
    EXPECT_EQ(format.FormatAsString(f), "$1,234.500") << "the locale's decimals, Digits ignored";
    EXPECT_EQ(format.FormatAsString(c), "$1,234.500");
    format.SetFloatFormat(ffNumber);
    // Under ffNumber the same format falls back to Digits, giving one decimal.
    EXPECT_EQ(format.FormatAsString(c), "1,234.5") << "UseCurrencyDecimals only counts for currency";
}

TEST_F(KelFormat, Pictures)
{
    TKelFormat format;
    TKelFloat f;
    f.SetAsFloat(1234.567);
    format.SetDisplayFormat("#,##0.00");
    EXPECT_EQ(format.FormatAsString(f), "1,234.57");

    TKelInteger i;
    i.SetAsInteger(1234);
    format.SetDisplayFormat("#,##0");
    EXPECT_EQ(format.FormatAsString(i), "1,234");

    TKelCurrency c;
    // The expectation shows this raw amount is -1.2345. The negative section supplies the
    // parentheses without a minus, and the fourth decimal rounds the third up to 5.
    c.SetAsCurrency(Currency::FromRaw(-12345));
    format.SetDisplayFormat("0.000;(0.000)");
    EXPECT_EQ(format.FormatAsString(c), "(1.235)") << "exact amount, half away from zero";

    TKelString s;
    s.SetAsString("5551234567");
    // For text the picture acts as an edit mask: the ten digits fill its ten 0 places, and the
    // output shows a space where the mask has _.
    format.SetDisplayFormat("(000)_000-0000;0;_");
    EXPECT_EQ(format.FormatAsString(s), "(555) 123-4567") << "text goes through the edit mask";

    TKelDateTime d;
    // Adding 0.5 to the encoded date gives noon, since the fraction of a date-time is the time of
    // day.
    d.SetAsDateTime(EncodeDate(2024, 3, 5) + 0.5);
    format.SetDisplayFormat("yyyy-mm-dd hh:nn");
    EXPECT_EQ(format.FormatAsString(d), "2024-03-05 12:00");
    format.SetDisplayFormat("");
    EXPECT_EQ(format.FormatAsString(d), "3/5/2024") << "no picture: the short date";
    // A date-time of 0 counts as no date and prints empty.
    d.SetAsDateTime(0);
    EXPECT_EQ(format.FormatAsString(d), "") << "no date";
}

TEST_F(KelFormat, BooleanPictures)
{
    TKelBoolean yes;
    yes.SetAsBoolean(true);
    TKelBoolean no;
    struct Case { QString picture; QString whenTrue, whenFalse; };
    // Only the first semicolon splits the picture, so 'a;b;c' shows b;c when false. A single part
    // is the true text with an empty false text, and the true text is cut to 255 characters.
    const Case cases[] = {
        {"", "True", "False"},
        {"Yes;No", "Yes", "No"},
        {"Paid", "Paid", ""},
        {";Open", "", "Open"},
        {"a;b;c", "a", "b;c"},
        {QString(300, u'x') + ";n", QString(255, u'x'), "n"},
    };
    TKelFormat format;
    for (const Case& c : cases) {
        format.SetDisplayFormat(c.picture);
        EXPECT_EQ(format.FormatAsString(yes), c.whenTrue) << c.picture.left(20).toStdString();
        EXPECT_EQ(format.FormatAsString(no), c.whenFalse) << c.picture.left(20).toStdString();
    }
}

TEST_F(KelFormat, HoursAndMinutes)
{
    struct Case { double days; const char* expected; const char* why; };
    // Values are days. Hours are not capped at 24, so 2 days is 48:00. Minutes round to the
    // nearest whole one: 0.0625 days is 1.5 hours, 01:30, and 0.4 of a minute rounds down while
    // 0.6 rounds up.
    const Case cases[] = {
        {0.5, "12:00", "noon"},
        {0.0625, "01:30", "an hour and a half, not 02:30"},
        {2.0, "48:00", "beyond one day"},
        {1.5, "36:00", "a day and a half"},
        {125.0 / 24, "125:00", "more than two hour digits"},
        {0.5 + 0.4 / 1440, "12:00", "rounded to whole minutes"},
        {0.5 + 0.6 / 1440, "12:01", "rounded up"},
        {-0.0625, "-01:30", "a negative duration"},
    };
    TKelFormat format;
    format.SetDisplayFormat("HH:MM");
    for (const Case& c : cases) {
        TKelFloat f;
        f.SetAsFloat(c.days);
        EXPECT_EQ(format.FormatAsString(f), c.expected) << c.why;
    }
    TKelCurrency c;
    // By the same scale as the picture test above, raw 625 is 0.0625, so currency takes the
    // duration path as floats do.
    c.SetAsCurrency(Currency::FromRaw(625));
    EXPECT_EQ(format.FormatAsString(c), "01:30") << "currency amounts too";

    TKelFloat half;
    half.SetAsFloat(0.5);
    format.SetDisplayFormat("hh:mm");
    // Only upper-case HH:MM selects the duration rendering; lower-case letters with no digit
    // placeholders are printed unchanged.
    EXPECT_EQ(format.FormatAsString(half), "hh:mm") << "lower case is an ordinary number picture";
}

TEST_F(KelFormat, NullsAndLetterCase)
{
    TKelInteger i;
    i.Reset();
    // The value is reset first, so the null carries a payload of 0, which is what prints.
    i.SetIsNull(true);
    TKelFormat format;
    EXPECT_EQ(format.FormatAsString(i), "0") << "a null value shows its reset payload";
    format.SetSuppressNulls(true);
    format.SetTextCase(tcUpper);
    EXPECT_EQ(format.FormatAsString(i), "") << "suppressed, whatever the case";

    TKelString s;
    s.SetAsString(QString::fromUtf8("Straße café Ab"));
    // tcUpper changes only ASCII letters, so ß and é stay as they are.
    EXPECT_EQ(format.FormatAsString(s), QString::fromUtf8("STRAßE CAFé AB")) << "ASCII letters only";
    format.SetTextCase(tcLower);
    EXPECT_EQ(format.FormatAsString(s), QString::fromUtf8("straße café ab"));
    // Formatting through the value and through the format gives the same text.
    EXPECT_EQ(s.AsFormat(format), format.FormatAsString(s));
}

TEST_F(KelFormat, BlobKindsIgnoreThePicture)
{
    TKelFormat format;
    format.SetDisplayFormat("0.00");
    TKelBlob blob;
    // A blob throws even with a numeric picture set, so the test fails if no exception arrives.
    try {
        format.FormatAsString(blob);
        ADD_FAILURE() << "a blob was formatted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "I am not allowing blob or graphic value AsString.");
    }
    TKelUnknown unknown;
    EXPECT_EQ(format.FormatAsString(unknown), "Unknown type, check to see if field exists.");
    TKelMemo memo;
    memo.SetAsStrings({"a"});
    // A memo prints each of its lines ended by CR LF.
    EXPECT_EQ(format.FormatAsString(memo), "a\r\n");
}

TEST_F(KelFormat, StreamHoldsTheTextBehindItsMark)
{
    TKelFormat format;
    TKelString s;
    s.SetAsString(QString::fromUtf8("Aé"));
    // The returned stream is rewound to 0. Its data is a two-byte mark followed by two bytes per
    // character, six bytes for two characters.
    TMemoryStream& stream = format.FormatAsStream(s);
    EXPECT_EQ(stream.Data(), QByteArray("\xFF\xFE" "A\0\xE9\0", 6));
    EXPECT_EQ(stream.Position(), 0);
    s.SetAsString("B");
    // A second call reuses the same stream object, and its size drops to 4 for one character. The
    // old contents are therefore replaced, and a caller holding the reference sees the new text.
    EXPECT_EQ(&format.FormatAsStream(s), &stream) << "the format's own stream, overwritten";
    EXPECT_EQ(stream.Size(), 4);
}

TEST_F(KelFormat, ChangesTellTheLabel)
{
    TCountingLabel label;
    TKelFormat format;
    format.SetKelLabel(&label);
    format.SetDisplayFormat("0.00");
    // Setting the same display format again sends no notice. Each of the six setters below changes
    // a value and adds one, reaching 7.
    format.SetDisplayFormat("0.00");
    EXPECT_EQ(label.Changes, 1) << "an unchanged value is no change";
    format.SetTextCase(tcUpper);
    format.SetFloatFormat(ffFixed);
    format.SetWidth(10);
    format.SetDigits(3);
    format.SetSuppressNulls(true);
    format.SetUseCurrencyDecimals(true);
    EXPECT_EQ(label.Changes, 7);

    TKelFloatFormat copy;
    // Assign copies the settings from a TKelFormat into a TKelFloatFormat, but not the label link.
    copy.Assign(&format);
    EXPECT_EQ(copy.DisplayFormat(), "0.00");
    EXPECT_EQ(copy.FloatFormat(), ffFixed);
    EXPECT_EQ(copy.Digits(), 3);
    EXPECT_EQ(copy.Width(), 10);
    EXPECT_TRUE(copy.SuppressNulls());
    EXPECT_EQ(copy.KelLabel(), nullptr) << "the label is not copied";
}
