/*
 * Pins down the text that the formatting and parsing functions produce and accept. It covers
 * picture-driven FormatFloat and FormatCurr, FloatToStrF and CurrToStrF renderings, FormatDateTime
 * and FormatMaskText, reading integers, floats, amounts, dates and times from text, and encoding
 * dates as day counts. Most cases pass an explicit TFormatSettings, either the shared English set
 * or a German set copied from it, so results do not depend on the machine's locale. Only the last
 * test uses the global settings, and it puts back the ones it found. Table-driven tests carry a
 * reason with each row, which is printed on failure so the broken rule is named.
 */
#include "host/formatting.h"
#include "host/sysutils.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ivo;

// Readable failure messages; static so other test files may have their own.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// English names, '.' decimals, ',' thousands, "$1" and "-$1", m/d/yyyy.
const TFormatSettings& English()
{
    // Built once on first use and returned by const reference, so every test sees the same
    // unchanged English set; a test that needs changes copies it into a local first, as
    // ClockAndSeparators and CurrencyPlacements do.
    static const TFormatSettings settings = TFormatSettings::English();
    return settings;
}

// Returned by value and built afresh on each call, so a test may change its copy without touching
// other tests.
TFormatSettings German()
{
    TFormatSettings s = TFormatSettings::English();
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.CurrencyString = QString::fromUtf8("€");
    // Placement 3 puts the symbol after the amount with a space, and negative placement 8 puts a
    // leading minus with the symbol trailing, as the CurrencyPlacements tables show; together they
    // give -1.234,50 €.
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.DateSeparator = u'.';
    // The '/' in the picture prints as DateSeparator, so the short date comes out as 05.03.2024.
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    return s;
}

// 5 March 2024 was a Tuesday.
TDateTime TuesdayAfternoon()
{
    // Every field differs from the others (minute 7 against month 3, day 5, second 9, millisecond
    // 45), so a specifier that reads the wrong field shows visibly wrong digits.
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
}

}  // namespace

TEST(FormatFloat, PictureElements)
{
    struct Case { const char* picture; double value; const char* expected; const char* why; };
    // Rounding is half away from zero on decimal digits, taken after the value is reduced to the
    // 15 significant digits a double holds, which is why 1.005 shows 1.01. In exponent pictures
    // 'E+' always prints the sign, 'E-' prints only a minus, and the zeros after the sign set the
    // least exponent width.
    const Case cases[] = {
        {"0", 1234.5, "1235", "halves round away from zero"},
        {"0", -2.5, "-3", "negative halves round away from zero too"},
        {"0.00", 1.005, "1.01", "rounded from the 15 digits the double holds"},
        {"0.00", 0.125, "0.13", "exact half at the picture's decimals"},
        {"00000", 42, "00042", "'0' fills with zeros"},
        {"#", 42, "42", "'#' shows significant digits"},
        {"#.##", 1.5, "1.5", "optional decimals are trimmed"},
        {"#.##", 0.5, ".5", "'#' shows no leading zero"},
        {"#.##", 1, "1", "no decimal separator without decimals"},
        {"0.0#", 1.2, "1.2", "decimals kept up to the last '0'"},
        {"0.0#", 1.256, "1.26", "the '#' decimal shows a significant digit"},
        {"0.###", 1.23456, "1.235", "rounded to three decimals"},
        {".00", 12.5, "12.50", "integral digits appear before the point"},
        {"#,##0.00", 1234567.891, "1,234,567.89", "thousand separators"},
        {"#,##0.00", -1234.5, "-1,234.50", "minus before the picture"},
        {"0.0,", 1234.5, "1,234.5", "',' anywhere asks for separators"},
        {"#,##0", 999.5, "1,000", "rounding carries into a new group"},
        {"#-###-####", 5551234567, "555-123-4567", "literals between placeholders"},
        {"'$'#,##0.00", 5, "$5.00", "single-quoted literal"},
        {"\"Total: \"0", 7, "Total: 7", "double-quoted literal"},
        {"0.00 'kg", 1.5, "1.50 kg", "an unbalanced quote quotes the rest"},
        {"'Paid'", 12, "Paid", "a picture without placeholders shows only its text"},
        {"0.0", -0.04, "0.0", "a value that rounds to zero has no sign"},
        {"0.00", 1e20, "100000000000000000000.00", "large values stay fixed"},
        {"0.00E+00", 1234.5, "1.23E+03", "scientific, sign always"},
        {"0.00E+00", 0.000123, "1.23E-04", "negative exponent"},
        {"0.00E-00", 1234.5, "1.23E03", "'E-' shows only a negative sign"},
        {"0.00E-00", 0.000123, "1.23E-04", "'E-' with a negative exponent"},
        {"0.00e+0", 1234.5, "1.23e+3", "lower-case exponent, one digit"},
        {"00.0E+0", 1234.5, "12.3E+2", "two integral places"},
        {"0.0E+00", 9.96, "1.0E+01", "rounding carries into the exponent"},
        {"0.00E+00", 0, "0.00E+00", "zero in scientific notation"},
        {"", 1234.5, "1234.5", "an empty picture is the general rendering"},
    };
    // The picture and its reason follow the failure message, so a broken row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value, English()), c.expected) << c.picture << " " << c.why;
}

TEST(FormatFloat, Sections)
{
    struct Case { const char* picture; double value; const char* expected; const char* why; };
    // Sections split on unquoted ';' into positive, negative and zero. The section is picked after
    // rounding: 0.001 under '0.00' becomes 0.00 and so takes the zero section, while -0.001 with
    // no zero section falls back to the positive one and loses its sign. A negative section prints
    // no minus of its own.
    const Case cases[] = {
        {"0.00;(0.00)", -5, "(5.00)", "the negative section carries its own sign"},
        {"0.00;(0.00)", 5, "5.00", "positive section"},
        {"0.00;(0.00);'zero'", 0, "zero", "zero section"},
        {"0.00;(0.00);'-'", 0.001, "-", "a value rounding to zero uses the zero section"},
        {"0.00;(0.00)", -0.001, "0.00", "rounding to zero without a zero section: positive one"},
        {"0;;'none'", -3, "-3", "an empty negative section means the positive one with '-'"},
        {"0;(0);", 0, "0", "an empty zero section means the positive one"},
        {"0;(0);'z';'extra'", -2, "(2)", "sections past the third are ignored"},
        {"0;(0);'z';'extra'", 0, "z", "the third section still applies"},
        {"'a;b'0", 1, "a;b1", "a quoted ';' does not split"},
        {"0;'neg", -1, "neg", "an unbalanced quote in a later section"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value, English()), c.expected) << c.picture << " " << c.why;
}

TEST(FormatFloat, OddPicturesFormatWhatTheyCan)
{
    struct Case { const char* picture; double value; const char* expected; const char* why; };
    // Malformed pictures never throw; each yields a fixed text. '0E+0000000' shows the exponent
    // cap: four zeros are exponent placeholders and the last three are plain text, so 1234.5 gives
    // 1E+0003 followed by 000.
    const Case cases[] = {
        {";", 1234.5, "1234.5", "an empty positive section is the general rendering"},
        {";;;", -2, "-2", "only separators"},
        {"'", 1234.5, "", "a lone quote quotes nothing"},
        {"\"", 5, "", "a lone double quote"},
        {".", 1234.5, "1235", "a point without placeholders rounds to units"},
        {".", -2, "-2", "and keeps the sign"},
        {",", 1234.5, "", "a separator without placeholders shows nothing"},
        {"0.0.0", 1234.5, "1234.50", "a second point is ignored"},
        {"0E+", 1234.5, "1E+3", "an exponent without digits"},
        {"0E+0000000", 1234.5, "1E+0003000", "at most four exponent digits; the rest is text"},
        {"00 00", 1234.5, "12 35", "text between integral placeholders"},
        {"';'", 3, ";", "a quoted section separator"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value, English()), c.expected) << c.picture << " " << c.why;
}

TEST(FormatFloat, LocaleSeparatorsAndSpecialValues)
{
    // Both separators come from the settings: the picture's ',' and '.' only mark positions.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, German()), "1.234.567,89");
    // Special values ignore the picture and print as words, keeping the sign of an infinity.
    EXPECT_EQ(FormatFloat("0.00", std::nan(""), English()), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity(), English()), "-INF");
}

TEST(FormatCurr, ExactAmounts)
{
    struct Case { const char* picture; int64_t raw; const char* expected; const char* why; };
    // A Currency holds a 64-bit count of ten-thousandths, so FromRaw(12345678) is 1234.5678, and
    // rounding works on that exact integer: -12345 is exactly -1.2345 and rounds away from zero to
    // -1.235. The int64 minimum is -922337203685477.5808, which rounds to -922337203685478.
    const Case cases[] = {
        {"#,##0.00", 12345678, "1,234.57", "1234.5678 rounded"},
        {"0.000", -12345, "-1.235", "-1.2345 rounds away from zero, exactly"},
        {"0.00", 5, "0.00", "0.0005 rounds to zero"},
        {"0.0000", 1, "0.0001", "the smallest amount"},
        {"0", std::numeric_limits<int64_t>::min(), "-922337203685478", "the most negative amount"},
        {"", 12345000, "1234.5", "an empty picture is the general rendering"},
        {"0.00;(0.00);'nil'", 0, "nil", "sections work on currency"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCurr(c.picture, Currency::FromRaw(c.raw), English()), c.expected) << c.picture << " " << c.why;
}

TEST(FloatToStrF, Renderings)
{
    struct Case { double value; TFloatFormat format; int precision, digits; const char* expected; const char* why; };
    // ffGeneral stays fixed while the integral digits fit in Precision and the value is at least
    // 0.00001, otherwise it turns scientific with no '+' and with Digits as the least exponent
    // width. ffFixed, ffNumber and ffCurrency round twice, first to Precision significant digits
    // and then to Digits decimals: 1234.5678 at precision 6 is 1234.57, which four decimals pad to
    // 1234.5700. When the integral part needs more digits than Precision allows, they fall back to
    // scientific form.
    const Case cases[] = {
        {1234.5, ffGeneral, 15, 0, "1234.5", "fixed when it fits"},
        {0.1 + 0.2, ffGeneral, 15, 0, "0.3", "15 significant digits"},
        {1e20, ffGeneral, 15, 0, "1E20", "too many integral digits: scientific without '+'"},
        {1e-7, ffGeneral, 15, 0, "1E-7", "below 0.00001: scientific"},
        {1e-7, ffGeneral, 15, 2, "1E-07", "Digits is the least exponent width"},
        {0.00001, ffGeneral, 15, 0, "0.00001", "0.00001 still fixed"},
        {123456, ffGeneral, 3, 0, "1.23E5", "precision limits the fixed form"},
        {-2.5, ffGeneral, 15, 0, "-2.5", "sign"},
        {0, ffGeneral, 15, 0, "0", "zero"},
        {100, ffGeneral, 15, 0, "100", "whole number: trailing zeros are the exponent's"},
        {-42, ffGeneral, 15, 0, "-42", "negative whole number"},
        {123456789012345, ffGeneral, 15, 0, "123456789012345", "15 whole digits still fixed"},
        {1234567890123456, ffGeneral, 15, 0, "1.23456789012346E15", "16 whole digits: rounded, scientific"},
        {9007199254740991.0, ffGeneral, 17, 0, "9007199254740991", "largest whole number of the direct path"},
        {9007199254740992.0, ffGeneral, 17, 0, "9007199254740992", "2^53: read from its text"},
        {0.1, ffGeneral, 17, 0, "0.10000000000000001", "17 digits show the double's exact digits"},
        {2.5e-300, ffGeneral, 15, 0, "2.5E-300", "three-digit exponent"},
        {1234.5, ffExponent, 4, 2, "1.235E+03", "exponent: precision digits, half away from zero"},
        {-0.00012, ffExponent, 3, 0, "-1.20E-4", "trailing zeros kept"},
        {0, ffExponent, 3, 2, "0.00E+00", "zero"},
        {-1234.5678, ffFixed, 15, 2, "-1234.57", "fixed decimals"},
        {1234.5678, ffFixed, 6, 4, "1234.5700", "precision cuts before the decimals"},
        {-0.001, ffFixed, 15, 2, "0.00", "rounds to zero without sign"},
        {1e20, ffFixed, 15, 2, "1.00000000000000E+20", "too many integral digits"},
        {0.5, ffFixed, 15, 0, "1", "no decimals, half away from zero"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89", "thousand separators"},
        {-999.999, ffNumber, 15, 2, "-1,000.00", "rounding carries into a new group"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50", "currency"},
        {-1234.5, ffCurrency, 15, 2, "-$1,234.50", "negative currency"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, English()), c.expected) << c.why;
    // NaN and infinity ignore format, precision and digits.
    EXPECT_EQ(FloatToStrF(std::nan(""), ffFixed, 15, 2, English()), "NAN");
    EXPECT_EQ(FloatToStrF(std::numeric_limits<double>::infinity(), ffGeneral, 15, 2, English()), "INF");
}

TEST(FloatToStrF, CurrencyPlacements)
{
    TFormatSettings s = English();
    s.CurrencyString = QStringLiteral("EUR");
    // Indexed by CurrencyFormat: symbol before or after the amount, with or without a space.
    const char* const positive[] = {"EUR1.00", "1.00EUR", "EUR 1.00", "1.00 EUR"};
    for (int format = 0; format < 4; ++format) {
        s.CurrencyFormat = uint8_t(format);
        EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 2, s), positive[format]) << format;
    }
    // Indexed by NegCurrFormat. Brackets replace the minus sign at placements 0, 4, 14 and 15.
    const char* const negative[] = {"(EUR1.00)", "-EUR1.00", "EUR-1.00", "EUR1.00-", "(1.00EUR)", "-1.00EUR",
                                    "1.00-EUR", "1.00EUR-", "-1.00 EUR", "-EUR 1.00", "1.00 EUR-",
                                    "EUR 1.00-", "EUR -1.00", "1.00- EUR", "(EUR 1.00)", "(1.00 EUR)"};
    for (int format = 0; format < 16; ++format) {
        s.NegCurrFormat = uint8_t(format);
        EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 2, s), negative[format]) << format;
    }
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, German()), QString::fromUtf8("-1.234,50 €"));
}

TEST(CurrToStrF, Renderings)
{
    struct Case { int64_t raw; TFloatFormat format; int digits; const char* expected; };
    // With four fixed decimals, ffGeneral drops trailing zeros and never shows more than four
    // decimals, so raw -5 is -0.0005 and the int64 maximum prints in full. The ffExponent mantissa
    // carries 15 significant digits whatever Digits is.
    const Case cases[] = {
        {12345000, ffGeneral, 2, "1234.5"},
        {-5, ffGeneral, 0, "-0.0005"},
        {std::numeric_limits<int64_t>::max(), ffGeneral, 0, "922337203685477.5807"},
        {12345000, ffFixed, 2, "1234.50"},
        {12345, ffFixed, 3, "1.235"},
        {12345678, ffNumber, 2, "1,234.57"},
        {-12345678, ffCurrency, 2, "-$1,234.57"},
        {12345000, ffExponent, 2, "1.23450000000000E+03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrToStrF(Currency::FromRaw(c.raw), c.format, c.digits, English()), c.expected) << c.raw;
}

TEST(FormatDateTime, Specifiers)
{
    struct Case { const char* picture; const char* expected; };
    // Specifier runs longer than any known one are absorbed whole, so ten 'd's give the long date
    // once and 'zzzzz' gives three digits. An 'm' run right after an hour counts minutes, even as
    // 'mmm', so 'hhh:mmm' is 14:07. When another specifier stands between, as in 'h:n:m', 'm' is
    // the month again. An incomplete 'am/p' is no clock marker, so its letters stay as text around
    // a month and a date separator. Unknown letters such as 'x' print as themselves.
    const Case cases[] = {
        {"d", "5"}, {"dd", "05"}, {"ddd", "Tue"}, {"dddd", "Tuesday"},
        {"ddddd", "3/5/2024"}, {"dddddd", "Tuesday, March 5, 2024"},
        {"m", "3"}, {"mm", "03"}, {"mmm", "Mar"}, {"mmmm", "March"},
        {"yy", "24"}, {"yyyy", "2024"},
        {"h", "14"}, {"hh", "14"}, {"n", "7"}, {"nn", "07"}, {"s", "9"}, {"ss", "09"},
        {"z", "45"}, {"zzz", "045"},
        {"h:m", "14:7"}, {"hh:mm", "14:07"}, {"hh mm", "14 07"},
        {"mm/dd/yy hh:nn", "03/05/24 14:07"},
        {"h am/pm", "2 pm"}, {"hh AM/PM", "02 PM"}, {"h a/p", "2 p"}, {"h A/P", "2 P"},
        {"h ampm", "2 PM"},
        {"t", "2:07 PM"}, {"tt", "2:07:09 PM"},
        {"c", "3/5/2024 2:07:09 PM"}, {"", "3/5/2024 2:07:09 PM"},
        {"'Day' d", "Day 5"}, {"\"at\" h", "at 14"}, {"d 'rest", "5 rest"},
        {"DD-MMM", "05-Mar"}, {"x", "x"},
        {"dddddddddd", "Tuesday, March 5, 2024"}, {"mmmmmmmm", "March"}, {"yyyyyyy", "2024"},
        {"hhh:mmm", "14:07"}, {"zzzzz", "045"}, {"ttt", "2:07:09 PM"}, {"'", ""},
        {"am/p", "a3/p"}, {"m h m", "3 14 7"}, {"h:n:m", "14:7:3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.picture, TuesdayAfternoon(), English()), c.expected) << c.picture;
}

TEST(FormatDateTime, ClockAndSeparators)
{
    const TDateTime morning = EncodeDate(2024, 3, 5) + EncodeTime(9, 5, 0, 0);
    // A clock marker switches the hour to 12-hour form and prints the marker in the case written
    // in the picture.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", morning, English()), "9:05 am");
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeDate(2024, 3, 5), English()), "12 am") << "midnight is 12 am";
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeDate(2024, 3, 5) + 0.5, English()), "12 pm") << "noon is 12 pm";
    // 'c' leaves out the time when the value falls exactly on midnight.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), English()), "3/5/2024") << "no time at midnight";

    TFormatSettings s = English();
    // The '/' and ':' in a picture print the settings' separators rather than themselves, hence
    // 2024-03-05 14.07.
    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", TuesdayAfternoon(), s), "2024-03-05 14.07");
    EXPECT_EQ(FormatDateTime("ddddd", TuesdayAfternoon(), German()), "05.03.2024");
}

TEST(FormatDateTime, EdgeValues)
{
    // Day zero is 30 December 1899.
    EXPECT_EQ(FormatDateTime("m/d/yyyy", 0, English()), "12/30/1899");
    // -1.25 is day -1 plus a quarter day: the integral part counts days back while the fraction
    // still runs forward from midnight, so the result is 06:00 and not 18:00.
    EXPECT_EQ(FormatDateTime("d/m/yyyy hh:nn", -1.25, English()), "29/12/1899 06:00")
        << "before day zero the fraction is still the time of day";
    // This is less than a millisecond short of midnight; rounding to whole milliseconds carries
    // into the next day instead of showing 24:00:00.000.
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", 0.99999999999, English()), "00:00:00.000")
        << "a time that rounds to midnight moves to the next day";
    // Values with no calendar date throw instead of producing text.
    EXPECT_THROW(FormatDateTime("c", 1e300, English()), EConvertError);
    EXPECT_THROW(FormatDateTime("c", std::nan(""), English()), EConvertError);

    TFormatSettings selfNaming = English();
    // 'c' expands to ShortDateFormat, and 'ddddd' in turn means the short date, so this setting
    // would loop unless the expansion stops.
    selfNaming.ShortDateFormat = QStringLiteral("ddddd");
    EXPECT_NO_THROW(FormatDateTime("c", 1, selfNaming)) << "a picture that names itself ends";
}

TEST(FormatMaskText, MaskElements)
{
    TFormatSettings s = English();
    // A time separator other than ':' shows that the mask's ':' is replaced by it.
    s.TimeSeparator = u'.';
    struct Case { const char* mask; const char* value; const char* expected; const char* why; };
    // A mask has up to three ';' fields: the pattern, a flag saying whether the value already
    // contains the literals, and the blank character. With flag 1 the literals in '(555) 123-4567'
    // are skipped over; with 0 only placeholder characters are taken. A missing blank field falls
    // back to '_'. '!' moves the blanks from the end to the start.
    const Case cases[] = {
        {"(000)_000-0000;0;*", "5551234567", "(555) 123-4567", "literals inserted, '_' a blank"},
        {"(000)_000-0000;1;_", "(555) 123-4567", "(555) 123-4567", "saved literals are skipped"},
        {"000-0000;1;_", "5551234", "555-1234", "saved-literal flag with bare digits"},
        {"00000;0;_", "123", "123__", "missing characters blank at the end"},
        {"!00000;0;_", "123", "__123", "'!' blanks at the start"},
        {"00000;0; ", "123", "123  ", "blank character given"},
        {"000;0;_", "12345", "123", "extra characters dropped"},
        {">LLL;0;_", "abc", "ABC", "upper case"},
        {"<LLL;0;_", "ABC", "abc", "lower case"},
        {">l<ll;0;_", "hEL", "Hel", "case changes in the middle"},
        {">L<>ll;0;_", "heL", "HeL", "'<>' ends case changes"},
        {"\\(000\\);0;_", "123", "(123)", "'\\' makes a literal"},
        {"00:00;0;_", "1230", "12.30", "':' is the time separator"},
        {"00/00/0000;0;_", "01022024", "01/02/2024", "'/' is the date separator"},
        {"aAcC99#;0;_", "x1 ?45-", "x1 ?45-", "optional and required places take what comes"},
        {"000-000", "123", "123-___", "without fields literals are saved and '_' blanks"},
        {"aa;0", "x", "x_", "missing blank field"},
        {"", "as is", "as is", "an empty mask leaves the text"},
        {"\\", "ab1", "ab1", "a lone escape"},
        {"<>", "ab1", "ab1", "case marks only"},
        {"0\\", "ab1", "a", "an escape at the end"},
        {"\\;0;0;*", "ab1", ";a", "an escaped ';' belongs to the mask"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMaskText(c.mask, c.value, s), c.expected) << c.mask << " " << c.why;
}

TEST(TextToNumber, IntegersAndTheirErrors)
{
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt(" -7 "), -7);
    // A '$' prefix and '0x' both mean hexadecimal.
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToInt("0x10"), 16);
    // The most negative int is accepted, so the sign is handled without overflowing.
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<int>::min());
    // Every rejected text throws EConvertError, and the message quotes the text as given,
    // including an empty one.
    for (const char* bad : {"abc", "", "1.5", "3000000000", "--1", "- 1", "12a"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(bad));
        }
    }
}

TEST(TextToNumber, FloatsAndCurrency)
{
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", English()), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -2e3 ", English()), -2000);
    EXPECT_DOUBLE_EQ(StrToFloat("+.5", English()), 0.5);
    // The German comma is the decimal separator when reading.
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", German()), 1.5);
    // '1,000' fails under English because thousand separators are not accepted when reading, and
    // 'inf' is not read as a number.
    for (const char* bad : {"abc", "", "1,5", "1e", ".", "1.2.3", "1,000", "inf"})
        EXPECT_THROW(StrToFloat(bad, English()), EConvertError) << bad;
    try {
        StrToFloat("x1", English());
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }

    // The text is rounded to four decimals with ties to even: 1.23455 is 12345.5 ten-thousandths
    // and goes up to 12346, and 1.23465 is 12346.5 and goes down to 12346.
    EXPECT_EQ(StrToCurr("1.23456", English()).Raw(), 12346);
    EXPECT_EQ(StrToCurr("1.23455", English()).Raw(), 12346) << "ties to even";
    EXPECT_EQ(StrToCurr("1.23465", English()).Raw(), 12346) << "ties to even";
    EXPECT_EQ(StrToCurr("-2.5", English()).Raw(), -25000);
    // The largest amount reads exactly; one past the range throws rather than wrapping.
    EXPECT_EQ(StrToCurr("922337203685477.5807", English()).Raw(), std::numeric_limits<int64_t>::max());
    EXPECT_THROW(StrToCurr("922337203685478", English()), EConvertError);
    EXPECT_THROW(StrToCurr("abc", English()), EConvertError);

    // FromDouble scales to ten-thousandths, so 0.1 becomes 1000 and half a unit rounds to even
    // zero.
    EXPECT_EQ(Currency::FromDouble(0.1).Raw(), 1000);
    EXPECT_EQ(Currency::FromDouble(0.00005).Raw(), 0) << "ties to even";
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EConvertError);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

TEST(DateEncoding, DaysSinceDayZero)
{
    // Dates count whole days from 30 December 1899, negative before it.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    // A time is the fraction of a day, so noon is 0.5.
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // DayOfWeek counts Sunday as 1, so the Saturday of day zero is 7 and a Tuesday is 3.
    EXPECT_EQ(DayOfWeek(0), 7) << "30 December 1899 was a Saturday";
    EXPECT_EQ(DayOfWeek(TuesdayAfternoon()), 3);

    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(TuesdayAfternoon(), y, m, d);
    DecodeTime(TuesdayAfternoon(), h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(2024, 3, 5));
    // Packs the four fields into one number so that a single comparison covers them all:
    // 14:07:09.045 becomes 140709045.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 14 * 10000000 + 7 * 100000 + 9 * 1000 + 45);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(DateTimeToQDateTime(TuesdayAfternoon())), TuesdayAfternoon());
    // Date() is the current moment with its fraction cut off.
    EXPECT_EQ(Date(), std::floor(Now()));
}

TEST(DateEncoding, ReadingDatesAndTimes)
{
    const TDateTime march5 = EncodeDate(2024, 3, 5);
    EXPECT_EQ(StrToDate("3/5/2024", English()), march5);
    // Surrounding spaces and two-digit years are accepted.
    EXPECT_EQ(StrToDate(" 3/5/24 ", English()), march5);
    // The ISO year-month-day form is read whatever the short date picture.
    EXPECT_EQ(StrToDate("2024-03-05", English()), march5);
    EXPECT_EQ(StrToDate("5.3.2024", German()), march5) << "day first in the German picture";
    // A date without a year takes the current year.
    EXPECT_EQ(StrToDate("3/5", English()), EncodeDate(QDate::currentDate().year(), 3, 5));
    int y = 0, m = 0, d = 0;
    DecodeDate(StrToDate("1/1/99", English()), y, m, d);
    // Two-digit years are placed relative to the current year and not in a fixed century, so 99
    // must land within 50 years of now.
    EXPECT_LE(std::abs(y - QDate::currentDate().year()), 50) << "two-digit years lie within 50 years";

    EXPECT_DOUBLE_EQ(StrToTime("14:07", English()), EncodeTime(14, 7, 0, 0));
    // 'PM' adds twelve hours, '12:00 am' is midnight, and a fractional second becomes
    // milliseconds.
    EXPECT_DOUBLE_EQ(StrToTime("2:07:09 PM", English()), EncodeTime(14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToTime("12:00 am", English()), 0);
    EXPECT_DOUBLE_EQ(StrToTime("1:02:03.5", English()), EncodeTime(1, 2, 3, 500));
    EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024 14:07:09", English()), march5 + EncodeTime(14, 7, 9, 0));
    // Text holding only a time is read as that time on day zero.
    EXPECT_DOUBLE_EQ(StrToDateTime("14:07", English()), EncodeTime(14, 7, 0, 0));

    struct Bad { const char* text; const char* message; };
    // Only the end of each message is compared; the empty text leaves just the closing quote and
    // the phrase to check.
    const Bad bad[] = {
        {"13/45/2024", "'13/45/2024' is not a valid date"},
        {"", "' is not a valid date"},
        {"3/5/2024x", "'3/5/2024x' is not a valid date"},
    };
    for (const Bad& b : bad) {
        try {
            StrToDate(b.text, English());
            ADD_FAILURE() << b.text << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().endsWith(b.message)) << e.what();
        }
    }
    // Hours past 23 fail, and so do hours past 12 when a clock marker follows.
    EXPECT_THROW(StrToTime("25:00", English()), EConvertError);
    EXPECT_THROW(StrToTime("13:00 PM", English()), EConvertError);
    EXPECT_THROW(StrToDateTime("3/5/2024 noon", English()), EConvertError);
}

TEST(FormatSettings, FromLocale)
{
    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.ThousandSeparator, u',');
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyFormat, 0);
    EXPECT_EQ(us.CurrencyDecimals, 2);
    EXPECT_EQ(us.DateSeparator, u'/');
    EXPECT_EQ(us.TimeSeparator, u':');
    EXPECT_EQ(us.LongMonthNames[0], "January");
    EXPECT_EQ(us.ShortDayNames[0], "Sun");
    // Zeros are removed so the check holds whether or not the locale's picture pads day and month.
    EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 3, 5), us).remove(u'0'), "3/5/24")
        << "short date picture in month-day-year order";

    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ThousandSeparator, u'.');
    EXPECT_EQ(de.CurrencyString, QString::fromUtf8("€"));
    EXPECT_EQ(de.CurrencyFormat, 3);
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 3, 5), de), "05.03.24");
    // The long date keeps the locale's own punctuation instead of taking DateSeparator.
    EXPECT_EQ(FormatDateTime("dddddd", EncodeDate(2024, 3, 5), de), QString::fromUtf8("Dienstag, 5. März 2024"))
        << "the long date keeps its own punctuation";
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), QString::fromUtf8("-1.234,50 €"));
}

TEST(FormatSettings, GlobalIsSettable)
{
    // Copied first so that tests running later see the settings they started with.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings s = German();
    SetFormatSettings(s);
    EXPECT_EQ(FormatFloat("0.00", 1.5), "1,50");
    EXPECT_EQ(FloatToStr(2.25), "2,25");
    // FormatSettings() hands back the live global settings by reference, so a field changed
    // through it applies at once.
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_EQ(FormatFloat("0.00", 1.5), "1.50");
    // EXPECT_EQ failures do not return early, so this restore still runs when a check above fails.
    SetFormatSettings(saved);
}
