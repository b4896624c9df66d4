// FloatToStrF writes ordinary fixed-point values by a short route of its own;
// these tests hold it to the decimal route that serves every value.
#include "host/formatting_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace ivo;

namespace {

// Values chosen to meet the rounding rules at their edges.
std::vector<double> EdgeValues()
{
    return {
        0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, 0.375,
        1.005, 2.675, 1.015, 1.045, 8.345, -1.005, -2.675, 0.045, 0.0049999999999999,
        9.995, 99.995, 0.995, 9.5, 99.5, 999.5, 9999.995, 0.9999999999999999, 9.9999999999999982,
        999999.995, 999999999999999.9, 999999999999999.5, 999999999999999.0, 999999999999999.4,
        1e15 - 1, -(1e15 - 1), 1e15, 1e15 + 1, 1e16, 9007199254740991.0, 9007199254740992.0, 1e20, -1e20,
        0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, -1.0 / 3, 123456789.125, 1234567.891, -999.999,
        // Exact values with an 18th significant digit of 5: the 17-digit
        // text rounds them to even, up or down.
        123456789012345.125, 123456789012345.375, -123456789012345.625, 12345678901234.0625,
        12345678901234.1875, 1234567890123.03125, 0.5000000000000000555, 0.1000000000000000055,
        1e-3, 0.0009999999999999998, 0.001000000000000000021, 9.999999999999999e-4,
        1e-5, 1e-7, 5e-19, 4.9999999999999996e-19, 5.0000000000000004e-19, 1e-18, 1e-20, 1e-300,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
}

// A fixed sequence of doubles across magnitudes 10^-20 to 10^16, both
// signs, in three shapes: arbitrary binary fractions, decimal amounts such
// as prices (cents, mills), and exact halves of a decimal place.
std::vector<double> DrawnValues(int Count)
{
    std::mt19937_64 random(20261214);
    std::vector<double> values;
    for (int i = 0; i < Count; ++i) {
        const int exponent = int(random() % 37) - 20;
        const bool negative = random() % 2 == 1;
        double value = 0;
        switch (i % 3) {
        case 0:  // 53 random bits scaled to the magnitude
            value = double(random() >> 11) * 0x1p-53 * std::pow(10.0, exponent);
            break;
        case 1: {  // a whole number of hundredths or thousandths
            const int places = 2 + int(random() % 2);
            value = double(random() % 100000000000) / std::pow(10.0, places);
            break;
        }
        default: {  // half a unit of the last of 0..6 decimals
            const int places = int(random() % 7);
            value = (double(random() % 10000000) + 0.5) / std::pow(10.0, places);
            break;
        }
        }
        values.push_back(negative ? -value : value);
    }
    return values;
}

std::vector<double> AllValues()
{
    std::vector<double> values = EdgeValues();
    const std::vector<double> drawn = DrawnValues(600);
    values.insert(values.end(), drawn.begin(), drawn.end());
    return values;
}

TFormatSettings Comma()
{
    TFormatSettings s = TFormatSettings::English();
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.CurrencyString = QString::fromUtf8("€");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    return s;
}

// Compares both routes for every value, stopping the report after a few
// differences so that one fault does not bury the output.
class TRouteComparison {
public:
    void Check(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& S)
    {
        if (FReported >= 10)
            return;
        const QString shortRoute = FloatToStrF(Value, Format, Precision, Digits, S);
        const QString decimalRoute = FloatToStrFDecimal(Value, Format, Precision, Digits, S);
        if (shortRoute == decimalRoute)
            return;
        ++FReported;
        char value[32];
        std::snprintf(value, sizeof value, "%.17g", Value);
        ADD_FAILURE() << "value " << value << " format " << int(Format) << " precision " << Precision
                      << " digits " << Digits << ": \"" << shortRoute.toStdString() << "\" against \""
                      << decimalRoute.toStdString() << "\"";
    }

private:
    int FReported = 0;
};

const TFloatFormat FixedFormats[] = {ffFixed, ffNumber, ffCurrency};

}  // namespace

TEST(FloatToStrFRoutes, AgreeForEveryPrecisionAndDigits)
{
    // Out-of-range precision and digits are clamped; both routes must clamp alike.
    std::vector<int> precisions = {-3, 0, 18, 40};
    for (int p = 1; p <= 17; ++p)
        precisions.push_back(p);
    std::vector<int> digits = {-1, 19, 30};
    for (int d = 0; d <= 18; ++d)
        digits.push_back(d);
    const TFormatSettings english = TFormatSettings::English();
    TRouteComparison comparison;
    for (double value : AllValues())
        for (int precision : precisions)
            for (int digitCount : digits)
                comparison.Check(value, ffFixed, precision, digitCount, english);
}

TEST(FloatToStrFRoutes, AgreeWithSeparatorsAndCurrency)
{
    TFormatSettings unusual = TFormatSettings::English();
    unusual.DecimalSeparator = u'\'';
    unusual.ThousandSeparator = QChar(0x00A0);
    unusual.CurrencyString = QString();
    const TFormatSettings settings[] = {TFormatSettings::English(), Comma(), unusual};
    const int precisions[] = {1, 2, 3, 7, 12, 15, 16, 17};
    const int digits[] = {0, 1, 2, 3, 6, 18};
    TRouteComparison comparison;
    for (const TFormatSettings& s : settings)
        for (double value : AllValues())
            for (TFloatFormat format : FixedFormats)
                for (int precision : precisions)
                    for (int digitCount : digits)
                        comparison.Check(value, format, precision, digitCount, s);
}

TEST(FloatToStrFRoutes, AgreeInEveryCurrencyPlacement)
{
    TFormatSettings s = TFormatSettings::English();
    s.CurrencyString = QStringLiteral("CHF");
    TRouteComparison comparison;
    // Placements past the known ones fall back to the first; 255 is the largest stored.
    for (int positive : {0, 1, 2, 3, 4, 255}) {
        for (int negative = 0; negative <= 17; ++negative) {
            s.CurrencyFormat = uint8_t(positive);
            s.NegCurrFormat = uint8_t(negative);
            for (double value : EdgeValues())
                for (int digitCount : {0, 2})
                    comparison.Check(value, ffCurrency, 15, digitCount, s);
        }
    }
}

TEST(FloatToStrFRoutes, KnownTexts)
{
    // Both roundings in turn: 17-digit text to Precision digits, then to Digits decimals.
    struct Case { double value; TFloatFormat format; int precision, digits; const char* expected; };
    const Case cases[] = {
        {9.995, ffFixed, 15, 2, "10.00"},
        {-0.0, ffFixed, 15, 2, "0.00"},
        {-0.004, ffNumber, 15, 2, "0.00"},
        {999999999999999.9, ffNumber, 17, 0, "1,000,000,000,000,000"},
        {999999999999999.9, ffNumber, 15, 0, "1.00000000000000E+15"},
        {2.675, ffFixed, 15, 2, "2.68"},
        {2.675, ffFixed, 17, 2, "2.67"},
        {123456, ffCurrency, 3, 2, "1.23E+5"},
        {1234.5, ffGeneral, 15, 0, "1234.5"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
    };
    const TFormatSettings english = TFormatSettings::English();
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, english).toStdString(), c.expected)
            << c.value << " " << int(c.format) << " " << c.precision << " " << c.digits;
}
