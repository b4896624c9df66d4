#include "host/formatting_numbers.h"
#include "host/sysutils.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace ivo {

namespace {

// A number as its decimal digits: value = 0.Digits × 10^Exponent. Digits has
// no leading or trailing zeros; empty Digits is zero. Rounding works on the
// digits, so "half away from zero" means what it says on the decimal text.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
    // The digit at position Index of the digit string, zero past its end.
    char DigitAt(int Index) const
    {
        return Index >= 0 && Index < int(Digits.size()) ? Digits[Index] : '0';
    }
};

void Normalize(TDecimal& D)
{
    size_t first = D.Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        D.Digits.clear();
        D.Exponent = 0;
        return;
    }
    D.Digits.erase(0, first);
    D.Exponent -= int(first);
    D.Digits.erase(D.Digits.find_last_not_of('0') + 1);
}

// Keeps the first Keep digits, rounding half away from zero on the next one.
void KeepDigits(TDecimal& D, int Keep)
{
    if (Keep >= int(D.Digits.size()))
        return;
    if (Keep < 0) {
        D.Digits.clear();
        Normalize(D);
        return;
    }
    const bool roundUp = D.Digits[Keep] >= '5';
    D.Digits.resize(Keep);
    if (roundUp) {
        int i = Keep - 1;
        while (i >= 0 && D.Digits[i] == '9')
            D.Digits[i--] = '0';
        if (i >= 0) {
            ++D.Digits[i];
        } else {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Exponent;
        }
    }
    Normalize(D);
}

void RoundToDecimals(TDecimal& D, int Decimals)
{
    KeepDigits(D, D.Exponent + Decimals);
}

void RoundToSignificant(TDecimal& D, int Significant)
{
    KeepDigits(D, Significant);
}

// The decimal digits of Value rounded half away from zero to Significant
// digits. A whole number below 2^53 gives its digits directly (reports print
// many record numbers and quantities); any other value is read from its
// 17-digit scientific text, which identifies every double exactly.
TDecimal DecimalFromDouble(double Value, int Significant)
{
    TDecimal d;
    d.Negative = std::signbit(Value);
    if (Value == 0)
        return d;
    const double magnitude = std::fabs(Value);
    constexpr double ExactWholeLimit = 9007199254740992.0;  // 2^53
    if (magnitude < ExactWholeLimit && magnitude == std::floor(magnitude)) {
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(magnitude)).ptr;
        const char* begin = buffer;
        d.Digits.assign(begin, end);
        d.Exponent = int(end - begin);
    } else {
        // "d.dddddddddddddddde-XX", as printf's "%.16e" writes it.
        char buffer[32];
        const char* end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 16).ptr;
        const char* begin = buffer;
        const char* e = std::find(begin, end, 'e');
        d.Digits.reserve(17);
        d.Digits.push_back(begin[0]);
        d.Digits.append(begin + 2, e);
        int exponent = 0;
        std::from_chars(e + (e + 1 < end && e[1] == '+' ? 2 : 1), end, exponent);
        d.Exponent = exponent + 1;
    }
    Normalize(d);
    RoundToSignificant(d, Significant);
    return d;
}

TDecimal DecimalFromCurrency(Currency Value)
{
    TDecimal d;
    const int64_t raw = Value.Raw();
    d.Negative = raw < 0;
    // The magnitude of INT64_MIN does not fit an int64_t; unsigned holds it.
    const uint64_t magnitude = raw < 0 ? 0 - uint64_t(raw) : uint64_t(raw);
    d.Digits = std::to_string(magnitude);
    d.Exponent = int(d.Digits.size()) - 4;
    Normalize(d);
    return d;
}

QString Latin(const std::string& Text)
{
    return QString::fromLatin1(Text.data(), qsizetype(Text.size()));
}

// The integral digits of D ("" for a value below one).
std::string IntegralDigits(const TDecimal& D)
{
    std::string result;
    for (int i = 0; i < D.Exponent; ++i)
        result += D.DigitAt(i);
    return result;
}

// Count decimals of D, padded with zeros or cut (no rounding).
std::string FractionDigits(const TDecimal& D, int Count)
{
    std::string result;
    for (int i = 0; i < Count; ++i)
        result += D.DigitAt(D.Exponent + i);
    return result;
}

QString GroupThousands(const std::string& Integral, QChar Separator)
{
    QString result;
    const int length = int(Integral.size());
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            result += Separator;
        result += QChar(Integral[i]);
    }
    return result;
}

QString ExponentText(int Exponent, bool AlwaysSign, int MinDigits)
{
    QString digits = QString::number(std::abs(Exponent));
    while (digits.size() < MinDigits)
        digits.prepend(u'0');
    if (Exponent < 0)
        return u'-' + digits;
    return AlwaysSign ? u'+' + digits : digits;
}

// --- Renderings of FloatToStrF / CurrToStrF on a decimal --------------------

QString SignPrefix(const TDecimal& D)
{
    return D.Negative && !D.IsZero() ? QStringLiteral("-") : QString();
}

QString RenderGeneral(const TDecimal& D, int Precision, int ExponentDigits, const TFormatSettings& S)
{
    if (D.IsZero())
        return QStringLiteral("0");
    if (D.Exponent <= Precision && D.Exponent >= -4) {
        std::string integral = IntegralDigits(D);
        const int decimals = std::max(0, int(D.Digits.size()) - D.Exponent);
        QString text = Latin(integral.empty() ? "0" : integral);
        if (decimals > 0)
            text += S.DecimalSeparator + Latin(FractionDigits(D, decimals));
        return SignPrefix(D) + text;
    }
    QString text = QChar(D.Digits[0]);
    if (D.Digits.size() > 1)
        text += S.DecimalSeparator + Latin(D.Digits.substr(1));
    return SignPrefix(D) + text + u'E' + ExponentText(D.Exponent - 1, false, ExponentDigits);
}

QString RenderExponent(TDecimal D, int Precision, int ExponentDigits, const TFormatSettings& S)
{
    RoundToSignificant(D, Precision);
    QString text = QChar(D.DigitAt(0));
    if (Precision > 1) {
        text += S.DecimalSeparator;
        for (int i = 1; i < Precision; ++i)
            text += QChar(D.DigitAt(i));
    }
    const int exponent = D.IsZero() ? 0 : D.Exponent - 1;
    return SignPrefix(D) + text + u'E' + ExponentText(exponent, true, ExponentDigits);
}

// The unsigned fixed-point text of D with Digits decimals.
QString FixedMagnitude(TDecimal& D, int Digits, bool Thousands, const TFormatSettings& S)
{
    RoundToDecimals(D, Digits);
    const std::string integral = D.Exponent > 0 ? IntegralDigits(D) : std::string(1, '0');
    QString text = Thousands ? GroupThousands(integral, S.ThousandSeparator) : Latin(integral);
    if (Digits > 0)
        text += S.DecimalSeparator + Latin(FractionDigits(D, Digits));
    return text;
}

QString PlaceCurrency(const QString& Amount, bool Negative, const TFormatSettings& S)
{
    const QString& c = S.CurrencyString;
    if (!Negative) {
        switch (S.CurrencyFormat) {
        case 1: return Amount + c;
        case 2: return c + u' ' + Amount;
        case 3: return Amount + u' ' + c;
        default: return c + Amount;
        }
    }
    switch (S.NegCurrFormat) {
    case 0: return u'(' + c + Amount + u')';
    case 2: return c + u'-' + Amount;
    case 3: return c + Amount + u'-';
    case 4: return u'(' + Amount + c + u')';
    case 5: return u'-' + Amount + c;
    case 6: return Amount + u'-' + c;
    case 7: return Amount + c + u'-';
    case 8: return u'-' + Amount + u' ' + c;
    case 9: return u'-' + c + u' ' + Amount;
    case 10: return Amount + u' ' + c + u'-';
    case 11: return c + u' ' + Amount + u'-';
    case 12: return c + u' ' + u'-' + Amount;
    case 13: return Amount + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + Amount + u')';
    case 15: return u'(' + Amount + u' ' + c + u')';
    default: return u'-' + c + Amount;
    }
}

QString RenderFixed(TDecimal D, TFloatFormat Format, int Digits, const TFormatSettings& S)
{
    const QString magnitude = FixedMagnitude(D, Digits, Format != ffFixed, S);
    const bool negative = D.Negative && !D.IsZero();
    if (Format == ffCurrency)
        return PlaceCurrency(magnitude, negative, S);
    return negative ? u'-' + magnitude : magnitude;
}

// --- The short route of the fixed-point renderings --------------------------
// Prices and amounts print once per record. Below 10^15 their digits fit a
// small buffer, so the short route rounds them exactly as TDecimal does (the
// same digits, the same two roundings) without heap strings, and writes the
// text straight into one QString.

constexpr double ShortRouteLimit = 1e15;

struct TShortDecimal {
    bool Negative = false;
    int Count = 0;
    int Exponent = 0;
    char Digits[24];

    char DigitAt(int Index) const { return Index >= 0 && Index < Count ? Digits[Index] : '0'; }
};

void DropTrailingZeros(TShortDecimal& D)
{
    while (D.Count > 0 && D.Digits[D.Count - 1] == '0')
        --D.Count;
    if (D.Count == 0)
        D.Exponent = 0;
}

// KeepDigits on the short form: the digits never start with a zero, so only
// trailing zeros need dropping afterwards.
void KeepShortDigits(TShortDecimal& D, int Keep)
{
    if (Keep >= D.Count)
        return;
    if (Keep < 0) {
        D.Count = 0;
        D.Exponent = 0;
        return;
    }
    const bool roundUp = D.Digits[Keep] >= '5';
    D.Count = Keep;
    if (roundUp) {
        int i = Keep - 1;
        while (i >= 0 && D.Digits[i] == '9')
            D.Digits[i--] = '0';
        if (i >= 0) {
            ++D.Digits[i];
        } else {
            // All nines: the carry makes a one followed by zeros only.
            D.Digits[0] = '1';
            D.Count = 1;
            ++D.Exponent;
        }
    }
    DropTrailingZeros(D);
}

constexpr uint64_t PowersOfTen[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

// The digits of the 17-digit scientific text of Magnitude (positive, below
// ShortRouteLimit) as one number, and the power of ten of its first digit:
// the exact value times a power of ten, rounded to the nearest whole number,
// a tie to the even one, as std::to_chars rounds. Magnitude is m·2^-shift;
// from 10^-3 up, m·10^(16-k) fits 128 bits and the shift is below 64, so the
// arithmetic is exact. False for what that leaves out.
bool SeventeenDigits(double Magnitude, uint64_t& Digits, int& Exponent)
{
    const uint64_t bits = std::bit_cast<uint64_t>(Magnitude);
    const int biased = int(bits >> 52);
    if (biased == 0)
        return false;  // subnormal
    const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased;
    if (shift <= 0 || shift > 64)
        return false;
    // floor(log10(2^e)) for the binary exponent e: the first digit's power
    // of ten or one below it.
    int k = ((biased - 1023) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (k < -3 || k > 14)
            return false;
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * PowersOfTen[16 - k];
        uint64_t digits = uint64_t(product >> shift);
        if (digits >= PowersOfTen[17]) {
            ++k;
            continue;
        }
        if (digits < PowersOfTen[16]) {
            --k;
            continue;
        }
        const unsigned __int128 rest = product - (static_cast<unsigned __int128>(digits) << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (digits & 1) != 0))
            ++digits;
        if (digits == PowersOfTen[17]) {
            digits = PowersOfTen[16];
            ++k;
        }
        Digits = digits;
        Exponent = k;
        return true;
    }
    return false;
}

// DecimalFromDouble for a magnitude below ShortRouteLimit, before rounding.
TShortDecimal ShortDecimalFromDouble(double Value)
{
    TShortDecimal d;
    d.Negative = std::signbit(Value);
    if (Value == 0)
        return d;
    const double magnitude = std::fabs(Value);
    if (magnitude == std::floor(magnitude)) {
        const char* end = std::to_chars(d.Digits, d.Digits + sizeof d.Digits, uint64_t(magnitude)).ptr;
        d.Count = int(end - d.Digits);
        d.Exponent = d.Count;
    } else if (uint64_t digits = 0; SeventeenDigits(magnitude, digits, d.Exponent)) {
        for (int i = 16; i >= 0; --i) {
            d.Digits[i] = char('0' + digits % 10);
            digits /= 10;
        }
        d.Count = 17;
        ++d.Exponent;
    } else {
        // "d.dddddddddddddddde-XX": seventeen digits, then the exponent.
        char buffer[32];
        const char* end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 16).ptr;
        d.Digits[0] = buffer[0];
        std::copy(buffer + 2, buffer + 18, d.Digits + 1);
        d.Count = 17;
        const char* e = buffer + 18;
        const bool negativeExponent = e[1] == '-';
        int exponent = 0;
        for (const char* p = e + 2; p < end; ++p)
            exponent = exponent * 10 + (*p - '0');
        d.Exponent = (negativeExponent ? -exponent : exponent) + 1;
    }
    DropTrailingZeros(d);
    return d;
}

// The currency placements of PlaceCurrency: 'c' stands for the currency
// string, 'A' for the amount, every other character for itself.
const char* CurrencyPattern(bool Negative, const TFormatSettings& S)
{
    static const char* const positive[] = {"cA", "Ac", "c A", "A c"};
    static const char* const negative[] = {"(cA)", "-cA",  "c-A",  "cA-",  "(Ac)", "-Ac",  "A-c",   "Ac-",
                                           "-A c", "-c A", "A c-", "c A-", "c -A", "A- c", "(c A)", "(A c)"};
    if (!Negative)
        return S.CurrencyFormat < std::size(positive) ? positive[S.CurrencyFormat] : positive[0];
    return S.NegCurrFormat < std::size(negative) ? negative[S.NegCurrFormat] : negative[1];
}

QString PlaceShortCurrency(const char16_t* Amount, int Length, bool Negative, const TFormatSettings& S)
{
    const char* pattern = CurrencyPattern(Negative, S);
    const QString& currency = S.CurrencyString;
    qsizetype total = 0;
    for (const char* p = pattern; *p; ++p)
        total += *p == 'c' ? currency.size() : *p == 'A' ? Length : 1;
    QString text(total, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char* p = pattern; *p; ++p) {
        if (*p == 'c') {
            out = std::copy(currency.cbegin(), currency.cend(), out);
        } else if (*p == 'A') {
            std::copy(Amount, Amount + Length, reinterpret_cast<char16_t*>(out));
            out += Length;
        } else {
            *out++ = QLatin1Char(*p);
        }
    }
    return text;
}

// FloatToStrF's ffFixed, ffNumber and ffCurrency for a finite Value below
// ShortRouteLimit, with Precision and Digits already in range. False when the
// value needs the scientific notation, which the decimal route writes.
bool ShortFixedText(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& S,
                    QString& Text)
{
    TShortDecimal d = ShortDecimalFromDouble(Value);
    KeepShortDigits(d, Precision);
    if (d.Exponent > Precision)
        return false;
    KeepShortDigits(d, d.Exponent + Digits);
    const bool negative = d.Negative && d.Count > 0;

    // A sign, 16 integral digits with 5 separators, the point and 18 decimals.
    char16_t buffer[48];
    char16_t* const amount = buffer + 1;
    int length = 0;
    if (d.Exponent > 0) {
        const bool grouped = Format != ffFixed;
        for (int i = 0; i < d.Exponent; ++i) {
            if (grouped && i > 0 && (d.Exponent - i) % 3 == 0)
                amount[length++] = S.ThousandSeparator.unicode();
            amount[length++] = char16_t(d.DigitAt(i));
        }
    } else {
        amount[length++] = u'0';
    }
    if (Digits > 0) {
        amount[length++] = S.DecimalSeparator.unicode();
        for (int i = 0; i < Digits; ++i)
            amount[length++] = char16_t(d.DigitAt(d.Exponent + i));
    }
    if (Format == ffCurrency) {
        Text = PlaceShortCurrency(amount, length, negative, S);
    } else if (negative) {
        buffer[0] = u'-';
        Text = QString(reinterpret_cast<const QChar*>(buffer), length + 1);
    } else {
        Text = QString(reinterpret_cast<const QChar*>(amount), length);
    }
    return true;
}

bool IsFixedPoint(TFloatFormat Format)
{
    return Format == ffFixed || Format == ffNumber || Format == ffCurrency;
}

QString SpecialValueText(double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// --- Number pictures ---------------------------------------------------------

enum TPictureTokenKind : uint8_t { ptLiteral, ptDigit, ptDecimalPoint, ptExponent };

struct TPictureToken {
    TPictureTokenKind Kind = ptLiteral;
    QString Text;              // ptLiteral: the text; ptExponent: "E" or "e"
    bool Zero = false;         // ptDigit: '0' rather than '#'
    bool AfterPoint = false;   // ptDigit: right of the decimal point
    bool AlwaysSign = false;   // ptExponent: "E+"
    int ExponentDigits = 0;    // ptExponent: the '0's after the sign
};

struct TPicture {
    std::vector<TPictureToken> Tokens;
    bool Thousands = false;
    bool Scientific = false;
    int IntegerPlaces = 0;     // placeholders left of the point
    int MinIntegerDigits = 0;  // from the first '0' left of the point
    int MaxDecimals = 0;       // placeholders right of the point
    int MinDecimals = 0;       // up to the last '0' right of the point
};

// Splits at ';' outside quotes; a quote without partner runs to the end.
QStringList SplitSections(const QString& Format)
{
    QStringList sections(1);
    QChar quote;
    for (QChar ch : Format) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += ch;
    }
    return sections;
}

void AddLiteral(TPicture& P, const QString& Text)
{
    if (!P.Tokens.empty() && P.Tokens.back().Kind == ptLiteral)
        P.Tokens.back().Text += Text;
    else
        P.Tokens.push_back({ptLiteral, Text});
}

TPicture ParsePicture(const QString& Section)
{
    TPicture p;
    bool pointSeen = false;
    bool exponentSeen = false;
    int firstIntegerZero = -1;
    const int length = int(Section.size());
    for (int i = 0; i < length; ++i) {
        const QChar ch = Section[i];
        if (ch == u'\'' || ch == u'"') {
            int close = int(Section.indexOf(ch, i + 1));
            if (close < 0)
                close = length;
            AddLiteral(p, Section.mid(i + 1, close - i - 1));
            i = close;
        } else if ((ch == u'0' || ch == u'#') && !exponentSeen) {
            TPictureToken t;
            t.Kind = ptDigit;
            t.Zero = ch == u'0';
            t.AfterPoint = pointSeen;
            if (pointSeen) {
                ++p.MaxDecimals;
                if (t.Zero)
                    p.MinDecimals = p.MaxDecimals;
            } else {
                if (t.Zero && firstIntegerZero < 0)
                    firstIntegerZero = p.IntegerPlaces;
                ++p.IntegerPlaces;
            }
            p.Tokens.push_back(t);
        } else if (ch == u'.' && !exponentSeen) {
            if (!pointSeen)
                p.Tokens.push_back(TPictureToken{ptDecimalPoint, QString()});
            pointSeen = true;
        } else if (ch == u',' && !exponentSeen) {
            p.Thousands = true;
        } else if ((ch == u'E' || ch == u'e') && !exponentSeen && i + 1 < length
                   && (Section[i + 1] == u'+' || Section[i + 1] == u'-')) {
            TPictureToken t{ptExponent, QString(ch)};
            t.AlwaysSign = Section[i + 1] == u'+';
            i += 2;
            while (i < length && Section[i] == u'0' && t.ExponentDigits < 4) {
                ++t.ExponentDigits;
                ++i;
            }
            --i;
            p.Tokens.push_back(t);
            exponentSeen = true;
            p.Scientific = true;
        } else {
            AddLiteral(p, QString(ch));
        }
    }
    p.MinIntegerDigits = firstIntegerZero < 0 ? 0 : p.IntegerPlaces - firstIntegerZero;
    return p;
}

// False for a picture of text only, which shows no digits and so no sign.
bool ShowsDigits(const TPicture& P)
{
    const auto isPoint = [](const TPictureToken& t) { return t.Kind == ptDecimalPoint; };
    return P.IntegerPlaces + P.MaxDecimals > 0 || std::any_of(P.Tokens.begin(), P.Tokens.end(), isPoint);
}

// Rounds D the way Picture shows it.
void RoundForPicture(TDecimal& D, const TPicture& P)
{
    if (P.Scientific)
        RoundToSignificant(D, std::max(1, P.IntegerPlaces + P.MaxDecimals));
    else
        RoundToDecimals(D, P.MaxDecimals);
}

// The digits a picture places: one text per integral digit (with the
// thousand separator that precedes it, at least MinIntegerDigits digits),
// the decimals after trimming optional trailing zeros, and the exponent in
// scientific notation.
struct TPlacedNumber {
    QStringList IntegralDigits;
    QString Fraction;
    int Exponent = 0;
};

QString TrimOptionalZeros(std::string Fraction, int MinDecimals)
{
    while (int(Fraction.size()) > MinDecimals && Fraction.back() == '0')
        Fraction.pop_back();
    return Latin(Fraction);
}

TPlacedNumber PlaceNumber(const TDecimal& D, const TPicture& P, const TFormatSettings& S)
{
    TPlacedNumber placed;
    std::string integral;
    std::string fraction;
    if (P.Scientific) {
        for (int i = 0; i < P.IntegerPlaces; ++i)
            integral += D.DigitAt(i);
        for (int i = 0; i < P.MaxDecimals; ++i)
            fraction += D.DigitAt(P.IntegerPlaces + i);
        placed.Exponent = D.IsZero() ? 0 : D.Exponent - P.IntegerPlaces;
        integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
    } else {
        integral = IntegralDigits(D);
        fraction = FractionDigits(D, P.MaxDecimals);
    }
    while (int(integral.size()) < P.MinIntegerDigits)
        integral.insert(integral.begin(), '0');
    const int length = int(integral.size());
    const bool grouped = P.Thousands && !P.Scientific;
    for (int i = 0; i < length; ++i) {
        QString unit;
        if (grouped && i > 0 && (length - i) % 3 == 0)
            unit += S.ThousandSeparator;
        unit += QChar(integral[i]);
        placed.IntegralDigits.append(unit);
    }
    placed.Fraction = TrimOptionalZeros(fraction, P.MinDecimals);
    return placed;
}

// The integral digits the placeholder at Index of Count shows, aligned from
// the right: the digits beyond Count all go with the first placeholder.
QString IntegralPart(const TPlacedNumber& N, int Index, int Count)
{
    const int length = int(N.IntegralDigits.size());
    const int last = length - Count + Index;
    const int first = Index == 0 ? 0 : last;
    QString text;
    for (int i = std::max(first, 0); i <= last; ++i)
        text += N.IntegralDigits[i];
    return text;
}

QString RenderPicture(const TPicture& P, const TDecimal& D, bool WithSign, const TFormatSettings& S)
{
    const TPlacedNumber placed = PlaceNumber(D, P, S);
    QString result = WithSign ? QStringLiteral("-") : QString();
    int integerIndex = 0;
    int decimalIndex = 0;
    for (const TPictureToken& t : P.Tokens) {
        switch (t.Kind) {
        case ptLiteral:
            result += t.Text;
            break;
        case ptDigit:
            if (t.AfterPoint) {
                if (decimalIndex < placed.Fraction.size())
                    result += placed.Fraction[decimalIndex];
                ++decimalIndex;
            } else {
                result += IntegralPart(placed, integerIndex++, P.IntegerPlaces);
            }
            break;
        case ptDecimalPoint:
            if (P.IntegerPlaces == 0)
                result += placed.IntegralDigits.join(QString());
            if (!placed.Fraction.isEmpty())
                result += S.DecimalSeparator;
            break;
        case ptExponent:
            result += t.Text + ExponentText(placed.Exponent, t.AlwaysSign, t.ExponentDigits);
            break;
        }
    }
    return result;
}

QString FormatDecimal(const QString& Format, const TDecimal& Value, const QString& General,
                      const TFormatSettings& S)
{
    const QStringList sections = SplitSections(Format);
    const bool hasNegative = sections.size() >= 2 && !sections[1].isEmpty();
    const bool hasZero = sections.size() >= 3 && !sections[2].isEmpty();

    const bool useNegative = Value.Negative && hasNegative;
    const QString& chosen = useNegative ? sections[1] : sections[0];
    if (chosen.isEmpty())
        return General;
    TPicture picture = ParsePicture(chosen);
    TDecimal rounded = Value;
    RoundForPicture(rounded, picture);
    if (rounded.IsZero()) {
        const TPicture zeroPicture = ParsePicture(hasZero ? sections[2] : sections[0]);
        return RenderPicture(zeroPicture, TDecimal(), false, S);
    }
    const bool withSign = Value.Negative && !useNegative && ShowsDigits(picture);
    return RenderPicture(picture, rounded, withSign, S);
}

int ClampInt(int Value, int Low, int High)
{
    return std::min(std::max(Value, Low), High);
}

QString InvalidNumberText(const QString& Text, const char* Kind)
{
    return QStringLiteral("'%1' is not a valid %2").arg(Text, QLatin1String(Kind));
}

// Text as ASCII with '.' for the settings' decimal separator, or empty when
// it holds characters no number has.
std::string NumberChars(const QString& Text, const TFormatSettings& S)
{
    std::string chars;
    for (QChar ch : Text.trimmed()) {
        if (ch == S.DecimalSeparator)
            chars += '.';
        else if (ch.unicode() < 128 && ch != u'.')
            chars += char(ch.unicode());
        else
            return std::string();
    }
    return chars;
}

// True when Chars is [sign] digits [. digits] [e [sign] digits] with a digit
// in the mantissa: the only shape the parsers accept.
bool IsPlainNumber(const std::string& Chars)
{
    size_t i = 0;
    if (i < Chars.size() && (Chars[i] == '+' || Chars[i] == '-'))
        ++i;
    bool digit = false;
    while (i < Chars.size() && std::isdigit(static_cast<unsigned char>(Chars[i]))) {
        ++i;
        digit = true;
    }
    if (i < Chars.size() && Chars[i] == '.') {
        ++i;
        while (i < Chars.size() && std::isdigit(static_cast<unsigned char>(Chars[i]))) {
            ++i;
            digit = true;
        }
    }
    if (!digit)
        return false;
    if (i < Chars.size() && (Chars[i] == 'e' || Chars[i] == 'E')) {
        ++i;
        if (i < Chars.size() && (Chars[i] == '+' || Chars[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < Chars.size() && std::isdigit(static_cast<unsigned char>(Chars[i])))
            ++i;
        if (i == start)
            return false;
    }
    return i == Chars.size();
}

}  // namespace

Currency Currency::FromDouble(double Value)
{
    const double scaled = std::nearbyint(Value * double(Scale));
    // 2^63 is the first double past the int64_t range.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        throw EConvertError(QStringLiteral("%1 is outside the currency range").arg(Value));
    return FromRaw(int64_t(scaled));
}

QString FormatFloat(const QString& Format, double Value)
{
    return FormatFloat(Format, Value, FormatSettings());
}

QString FormatFloat(const QString& Format, double Value, const TFormatSettings& Settings)
{
    const QString general = FloatToStrF(Value, ffGeneral, 15, 0, Settings);
    if (Format.isEmpty() || !std::isfinite(Value))
        return general;
    // 15 digits are what a double holds reliably; rounding the picture's
    // decimals from them makes 1.005 show as 1.01, as written.
    return FormatDecimal(Format, DecimalFromDouble(Value, 15), general, Settings);
}

QString FormatCurr(const QString& Format, Currency Value)
{
    return FormatCurr(Format, Value, FormatSettings());
}

QString FormatCurr(const QString& Format, Currency Value, const TFormatSettings& Settings)
{
    const QString general = CurrToStrF(Value, ffGeneral, 0, Settings);
    if (Format.isEmpty())
        return general;
    return FormatDecimal(Format, DecimalFromCurrency(Value), general, Settings);
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits)
{
    return FloatToStrF(Value, Format, Precision, Digits, FormatSettings());
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings)
{
    // Not-a-number and infinities fail the comparison.
    if (IsFixedPoint(Format) && std::fabs(Value) < ShortRouteLimit) {
        QString text;
        if (ShortFixedText(Value, Format, ClampInt(Precision, 1, 17), ClampInt(Digits, 0, 18), Settings, text))
            return text;
    }
    return FloatToStrFDecimal(Value, Format, Precision, Digits, Settings);
}

QString FloatToStrFDecimal(double Value, TFloatFormat Format, int Precision, int Digits,
                           const TFormatSettings& Settings)
{
    if (!std::isfinite(Value))
        return SpecialValueText(Value);
    Precision = ClampInt(Precision, 1, 17);
    const TDecimal d = DecimalFromDouble(Value, Precision);
    switch (Format) {
    case ffExponent:
        return RenderExponent(d, Precision, ClampInt(Digits, 0, 4), Settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        if (d.Exponent > Precision)
            return RenderExponent(d, Precision, 0, Settings);
        return RenderFixed(d, Format, ClampInt(Digits, 0, 18), Settings);
    default:
        return RenderGeneral(d, Precision, ClampInt(Digits, 0, 4), Settings);
    }
}

QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits)
{
    return CurrToStrF(Value, Format, Digits, FormatSettings());
}

QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings)
{
    const TDecimal d = DecimalFromCurrency(Value);
    switch (Format) {
    case ffExponent:
        return RenderExponent(d, 15, ClampInt(Digits, 0, 4), Settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        return RenderFixed(d, Format, ClampInt(Digits, 0, 18), Settings);
    default:
        // Nineteen digits hold every currency amount, so no exponent appears.
        return RenderGeneral(d, 19, 0, Settings);
    }
}

QString FloatToStr(double Value)
{
    return FloatToStrF(Value, ffGeneral, 15, 0, FormatSettings());
}

QString FloatToStr(double Value, const TFormatSettings& Settings)
{
    return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
}

QString CurrToStr(Currency Value)
{
    return CurrToStrF(Value, ffGeneral, 0, FormatSettings());
}

QString IntToStr(int64_t Value)
{
    return QString::number(Value);
}

bool TryStrToInt(const QString& Text, int& Value)
{
    QString t = Text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t[0] == u'-';
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty() || !t[0].isLetterOrNumber())
        return false;
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -magnitude : magnitude;
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return false;
    Value = int(signedValue);
    return true;
}

int StrToInt(const QString& Text)
{
    int value = 0;
    if (!TryStrToInt(Text, value))
        throw EConvertError(InvalidNumberText(Text, "integer value"));
    return value;
}

bool TryStrToFloat(const QString& Text, double& Value, const TFormatSettings& Settings)
{
    std::string chars = NumberChars(Text, Settings);
    if (!IsPlainNumber(chars))
        return false;
    if (chars[0] == '+')
        chars.erase(0, 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(chars.data(), chars.data() + chars.size(), parsed);
    if (error != std::errc() || end != chars.data() + chars.size())
        return false;
    Value = parsed;
    return true;
}

double StrToFloat(const QString& Text)
{
    return StrToFloat(Text, FormatSettings());
}

double StrToFloat(const QString& Text, const TFormatSettings& Settings)
{
    double value = 0;
    if (!TryStrToFloat(Text, value, Settings))
        throw EConvertError(InvalidNumberText(Text, "floating point value"));
    return value;
}

Currency StrToCurr(const QString& Text)
{
    return StrToCurr(Text, FormatSettings());
}

Currency StrToCurr(const QString& Text, const TFormatSettings& Settings)
{
    const std::string chars = NumberChars(Text, Settings);
    const bool exponent = chars.find_first_of("eE") != std::string::npos;
    if (!IsPlainNumber(chars) || exponent) {
        double value = 0;
        if (!exponent || !TryStrToFloat(Text, value, Settings))
            throw EConvertError(InvalidNumberText(Text, "currency value"));
        return Currency::FromDouble(value);
    }
    const bool negative = chars[0] == '-';
    const size_t begin = (chars[0] == '-' || chars[0] == '+') ? 1 : 0;
    const size_t point = chars.find('.');
    std::string integral = chars.substr(begin, (point == std::string::npos ? chars.size() : point) - begin);
    std::string fraction = point == std::string::npos ? std::string() : chars.substr(point + 1);
    fraction.resize(std::max<size_t>(fraction.size(), 5), '0');
    // Four decimals are kept; the fifth and beyond round half to even.
    const std::string kept = integral + fraction.substr(0, 4);
    const std::string rest = fraction.substr(4);
    const size_t significant = kept.find_first_not_of('0');
    if (significant != std::string::npos && kept.size() - significant > 19)
        throw EConvertError(QStringLiteral("'%1' is outside the currency range").arg(Text));
    unsigned long long raw = 0;
    for (char c : kept)
        raw = raw * 10 + unsigned(c - '0');
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool exactlyHalf = rest[0] == '5' && !aboveHalf;
    if (aboveHalf || (exactlyHalf && raw % 2 == 1))
        ++raw;
    if (raw > uint64_t(std::numeric_limits<int64_t>::max()))
        throw EConvertError(QStringLiteral("'%1' is outside the currency range").arg(Text));
    const int64_t scaled = int64_t(raw);
    return Currency::FromRaw(negative ? -scaled : scaled);
}

}  // namespace ivo
