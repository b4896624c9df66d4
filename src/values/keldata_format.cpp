/*
 * Turns a TKelData value into display text according to a format object's settings, and hands the
 * same text out as a little-endian UTF-16 stream. FormatAsString is the entry point: it decides
 * whether the display format counts as a picture, returns empty text for a suppressed null,
 * dispatches on the data's type to the number, currency, boolean, mask or date-time routines, and
 * applies the text case last. Every setter and Assign end in Changed, which tells the attached
 * label to refresh. FormatAsStream refills one stream that the format owns on every call.
 */
#include "values/keldata.h"

#include <algorithm>
#include <cmath>

namespace ivo {

namespace {

// The special picture for durations; only this exact spelling is special,
// "hh:mm" goes to the number picture routine like any other text.
const QString& HoursMinutesPicture()
{
    static const QString picture = QStringLiteral("HH:MM");
    return picture;
}

// The longest text either half of a boolean picture may yield; longer halves are cut to this many
// characters.
constexpr int MaxBooleanText = 255;

// Only ASCII letters change case and every other character passes through, so "straße" in upper
// case becomes "STRAßE".
QString InAsciiCase(QString Text, TKelTextCase Case)
{
    if (Case == tcNone)
        return Text;
    QString result = std::move(Text);
    for (QChar& ch : result) {
        if (Case == tcUpper && ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
        else if (Case == tcLower && ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    }
    return result;
}

// The general format of a whole number below 2^53 of at most Precision
// digits: its digits alone, with no rounding, exponent or separator. Fields
// of record numbers and quantities print one for every record, and this
// spares them the general formatting's decimal expansion.
bool GeneralWholeNumber(double Value, int Precision, QString& Text)
{
    constexpr double ExactWholeLimit = 9007199254740992.0;  // 2^53
    const double magnitude = std::fabs(Value);
    // Past 2^53 not every whole double is exact, and fractions need real formatting, so both
    // return false; NaN and infinity also fail the negated comparison.
    if (!(magnitude < ExactWholeLimit) || magnitude != std::floor(magnitude))
        return false;
    uint64_t whole = uint64_t(magnitude);
    int digits = 1;
    for (uint64_t rest = whole; rest >= 10; rest /= 10)
        ++digits;
    // Precision is clamped to 1..17, so a width of 0 still allows one digit; a number with more
    // digits than that falls back to the general formatting.
    if (digits > std::clamp(Precision, 1, 17))
        return false;
    // The digits from the right, behind a sign for a negative number (not
    // for -0, which shows as 0).
    const bool negative = Value < 0 && whole != 0;
    char16_t buffer[18];
    const int length = digits + (negative ? 1 : 0);
    // Worked example: -42 at precision 15 gives digits 2 and length 3, so the loop writes '2' at
    // index 2 and '4' at index 1 and the sign fills index 0, giving "-42". Below 2^53 there are at
    // most 16 digits, so 18 slots suffice.
    for (int i = length - 1; i >= length - digits; --i) {
        buffer[i] = char16_t(u'0' + whole % 10);
        whole /= 10;
    }
    if (negative)
        buffer[0] = u'-';
    Text = QString(reinterpret_cast<const QChar*>(buffer), length);
    return true;
}

// False for a display format of blanks only, which means none.
bool HasPicture(const QString& DisplayFormat)
{
    return std::any_of(DisplayFormat.cbegin(), DisplayFormat.cend(), [](QChar ch) { return !ch.isSpace(); });
}

}  // namespace

QString KelHoursMinutes(double Days)
{
    // Days become whole minutes rounded to nearest: 1.5 days gives 2160 minutes, 36 hours and
    // "36:00"; 0.0104 days gives 14.976, rounded to 15, shown "00:15".
    const double minutes = std::nearbyint(Days * 1440.0);
    // A negative duration shows as the positive one behind a minus sign.
    if (minutes < 0)
        return u'-' + KelHoursMinutes(-Days);
    const double hours = std::trunc(minutes / 60.0);
    // The hours picture pads to two digits and grows as needed, so 125 hours shows "125:00"; the
    // minutes left over are 0 to 59 after the rounding above.
    return FormatFloat(QStringLiteral("###00"), hours) + u':'
           + FormatFloat(QStringLiteral("00"), minutes - 60.0 * hours);
}

// With no label attached, a change is only stored.
void TKelRootFormat::Changed()
{
    if (FKelLabel)
        FKelLabel->FormatChanged();
}

void TKelRootFormat::SetDisplayFormat(const QString& Value)
{
    // An equal value returns before Changed, so the label is not refreshed for nothing; the other
    // setters follow the same pattern.
    if (Value == FDisplayFormat)
        return;
    FDisplayFormat = Value;
    Changed();
}

void TKelRootFormat::SetTextCase(TKelTextCase Value)
{
    if (Value == FTextCase)
        return;
    FTextCase = Value;
    Changed();
}

void TKelRootFormat::SetFloatFormat(TFloatFormat Value)
{
    if (Value == FFloatFormat)
        return;
    FFloatFormat = Value;
    Changed();
}

void TKelRootFormat::SetWidth(int32_t Value)
{
    if (Value == FWidth)
        return;
    FWidth = Value;
    Changed();
}

void TKelRootFormat::SetDigits(int32_t Value)
{
    if (Value == FDigits)
        return;
    FDigits = Value;
    Changed();
}

void TKelRootFormat::SetSuppressNulls(bool Value)
{
    if (Value == FSuppressNulls)
        return;
    FSuppressNulls = Value;
    Changed();
}

void TKelRootFormat::SetUseCurrencyDecimals(bool Value)
{
    if (Value == FUseCurrencyDecimals)
        return;
    FUseCurrencyDecimals = Value;
    Changed();
}

void TKelRootFormat::Assign(const TPersistent* Source)
{
    // Any other source goes to the base class Assign. A format source has all seven settings
    // copied and then notifies once, not once per field; the cached return stream and the label
    // link stay this object's own.
    const TKelRootFormat* other = dynamic_cast<const TKelRootFormat*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    FDisplayFormat = other->FDisplayFormat;
    FTextCase = other->FTextCase;
    FFloatFormat = other->FFloatFormat;
    FWidth = other->FWidth;
    FDigits = other->FDigits;
    FSuppressNulls = other->FSuppressNulls;
    FUseCurrencyDecimals = other->FUseCurrencyDecimals;
    Changed();
}

QString TKelRootFormat::FormatNumber(TKelData& Data, bool HasPicture)
{
    if (!HasPicture) {
        // With UseCurrencyDecimals, the currency format takes its decimals from the format
        // settings instead of Digits.
        if (FFloatFormat == ffCurrency && FUseCurrencyDecimals)
            return FloatToStrF(Data.AsFloat(), ffCurrency, FWidth, FormatSettings().CurrencyDecimals);
        const double value = Data.AsFloat();
        QString text;
        // The whole-number shortcut is tried only for the general format, with Width as its
        // precision; a fraction or too many digits falls through to FloatToStrF.
        if (FFloatFormat == ffGeneral && GeneralWholeNumber(value, FWidth, text))
            return text;
        return FloatToStrF(value, FFloatFormat, FWidth, FDigits);
    }
    // Only the exact picture "HH:MM" reads the number as days and prints hours and minutes; any
    // other picture goes to FormatFloat.
    if (FDisplayFormat == HoursMinutesPicture())
        return KelHoursMinutes(Data.AsFloat());
    return FormatFloat(FDisplayFormat, Data.AsFloat());
}

QString TKelRootFormat::FormatCurrencyValue(TKelData& Data, bool HasPicture)
{
    if (!HasPicture) {
        if (FFloatFormat == ffCurrency && FUseCurrencyDecimals)
            return CurrToStrF(Data.AsCurrency(), ffCurrency, FormatSettings().CurrencyDecimals);
        return CurrToStrF(Data.AsCurrency(), FFloatFormat, FDigits);
    }
    if (FDisplayFormat == HoursMinutesPicture())
        return KelHoursMinutes(Data.AsCurrency().ToDouble());
    return FormatCurr(FDisplayFormat, Data.AsCurrency());
}

QString TKelRootFormat::FormatBoolean(TKelData& Data, bool HasPicture)
{
    if (!HasPicture)
        return Data.AsString();
    // The first semicolon splits the picture: "Yes;No" gives "Yes" for true and "No" for false,
    // while "Yes;No;Maybe" gives "No;Maybe" for false because the rest is taken whole.
    const qsizetype separator = FDisplayFormat.indexOf(u';');
    // Without a semicolon, the picture is the true text and false prints nothing.
    if (separator < 0)
        return Data.AsBoolean() ? FDisplayFormat.left(MaxBooleanText) : QString();
    if (Data.AsBoolean())
        return FDisplayFormat.left(separator).left(MaxBooleanText);
    return FDisplayFormat.mid(separator + 1).left(MaxBooleanText);
}

QString TKelRootFormat::FormatAsString(TKelData& Data)
{
    // A display format of blanks only counts as no picture, and each type then takes its plain
    // text or its settings-driven format.
    const bool hasPicture = HasPicture(FDisplayFormat);
    // A suppressed null returns empty text before the type is looked at, so no text case is
    // applied to it.
    if (FSuppressNulls && Data.IsNull())
        return QString();
    QString text;
    switch (Data.DataType()) {
    case dtypeString:
        text = hasPicture ? FormatMaskText(FDisplayFormat, Data.AsString()) : Data.AsString();
        break;
    case dtypeFloat:
    case dtypeInteger:
        text = FormatNumber(Data, hasPicture);
        break;
    case dtypeCurrency:
        text = FormatCurrencyValue(Data, hasPicture);
        break;
    case dtypeBoolean:
        text = FormatBoolean(Data, hasPicture);
        break;
    case dtypeDateTime:
        text = hasPicture ? FormatDateTime(FDisplayFormat, Data.AsDateTime()) : Data.AsString();
        break;
    default:
        text = Data.AsString();
        break;
    }
    // Case conversion comes last, so it applies to every type's output, picture or not.
    return InAsciiCase(std::move(text), FTextCase);
}

TMemoryStream& TKelRootFormat::FormatAsStream(TKelData& Data)
{
    const QString text = FormatAsString(Data);
    // One stream per format, made on first use and refilled on every call; a reference kept from
    // an earlier call sees the new text.
    if (!FReturnStream)
        FReturnStream = std::make_unique<TMemoryStream>();
    // Little-endian UTF-16 byte order mark, then each character as its low byte followed by its
    // high byte, so "A" adds 0x41 0x00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar ch : text) {
        bytes += char(ch.unicode() & 0xFF);
        bytes += char(ch.unicode() >> 8);
    }
    FReturnStream->SetData(bytes);
    return *FReturnStream;
}

}  // namespace ivo
