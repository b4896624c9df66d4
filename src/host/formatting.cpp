/*
 * Builds format settings: English defaults, or values read from a Qt locale (separators, currency
 * symbol, decimals and placement, date and time pictures, am/pm strings, month and day names).
 * FromLocale starts from English() and overwrites what the locale supplies. Currency placement is
 * found by rendering 1 and -1 through the locale and trying each pattern with CurrToStrF until the
 * texts match, so the decimal separator must be set before FillCurrency runs. The shared settings
 * live in one function-local static, filled from the system locale on first use and replaced
 * wholesale by SetFormatSettings.
 */
#include "host/formatting.h"

#include <QLocale>

#include <optional>

namespace ivo {

namespace {

const char* const EnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
const char* const EnglishDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Qt's non-breaking and narrow spaces and its minus sign become the plain
// characters the currency patterns are written with.
QString PlainSpacesAndMinus(QString Text)
{
    Text.replace(QChar(0x00A0), u' ');
    Text.replace(QChar(0x202F), u' ');
    Text.replace(QChar(0x2212), u'-');
    return Text;
}

// The first character between two fields of a Qt date or time picture.
QChar SeparatorOf(const QString& QtFormat, QChar Fallback)
{
    // Quoted text is skipped, and a separator only counts once a field letter has been seen:
    // "dd.MM.yyyy" gives '.', "h:mm AP" gives ':', while "d MMM yyyy" has only spaces and so gives
    // Fallback.
    bool inQuote = false;
    bool fieldSeen = false;
    for (QChar ch : QtFormat) {
        if (ch == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (ch.isLetter())
            fieldSeen = true;
        else if (fieldSeen && ch != u' ' && ch != u',')
            return ch;
    }
    return Fallback;
}

// Translates a Qt date or time picture into the FormatDateTime language:
// M becomes m, m (minutes) becomes n, H becomes h, AP/ap/A/a become ampm,
// t (time zone) is dropped, the separators become '/' and ':' (when
// TranslateSeparators is set), and other letters are kept in quotes so they
// stay literal. Long dates keep their punctuation as written: the '.' of
// "d. MMMM" is not a date separator.
QString FromQtPicture(const QString& QtFormat, QChar DateSeparator, QChar TimeSeparator, bool TranslateSeparators)
{
    QString result;
    const int length = int(QtFormat.size());
    for (int i = 0; i < length; ++i) {
        const QChar ch = QtFormat[i];
        // Length of the run of equal characters starting at i, so "MMMM" is handled as one field
        // of four.
        int run = 1;
        while (i + run < length && QtFormat[i + run] == ch)
            ++run;
        if (ch == u'\'') {
            // Quoted text is re-quoted with double quotes; without a closing quote it runs to the
            // end of the picture.
            int close = int(QtFormat.indexOf(u'\'', i + 1));
            if (close < 0)
                close = length;
            const QString text = QtFormat.mid(i + 1, close - i - 1);
            if (!text.isEmpty())
                result += u'"' + text + u'"';
            i = close;
            continue;
        }
        const QString same(run, ch);
        if (ch == u'd' || ch == u'y' || ch == u'h' || ch == u's' || ch == u'z')
            result += same;
        else if (ch == u'M')
            result += same.toLower();
        else if (ch == u'm')
            result += QString(run, u'n');
        else if (ch == u'H')
            result += same.toLower();
        else if (ch == u'A' || ch == u'a') {
            result += QStringLiteral("ampm");
            // "AP" or "ap" is one specifier, so run becomes 2 to consume the P as well: "h:mm AP"
            // becomes "h:nn ampm".
            if (i + 1 < length && (QtFormat[i + 1] == u'P' || QtFormat[i + 1] == u'p'))
                run = 2;
        } else if (ch == u't')
            ;
        else if (TranslateSeparators && ch == DateSeparator)
            result += QString(run, u'/');
        else if (TranslateSeparators && ch == TimeSeparator)
            result += QString(run, u':');
        else if (ch.isLetter() || ch == u'"' || ch == u'/' || ch == u':')
            result += u'"' + same + u'"';
        else
            result += same;
        // Skips the rest of the run; the loop's ++i steps past its last character.
        i += run - 1;
    }
    // Removes blanks left where a time zone field was dropped: "HH:mm:ss t" gives "hh:nn:ss".
    return result.trimmed();
}

// Finds which of the sixteen negative patterns (or four positive ones)
// renders like Sample, with "1" as the amount.
std::optional<int> MatchCurrencyPattern(const QString& Sample, bool Negative, TFormatSettings Probe)
{
    const int count = Negative ? 16 : 4;
    for (int pattern = 0; pattern < count; ++pattern) {
        if (Negative)
            Probe.NegCurrFormat = uint8_t(pattern);
        else
            Probe.CurrencyFormat = uint8_t(pattern);
        const Currency one = Currency::FromInt(Negative ? -1 : 1);
        // Digits 0 matches the samples, which FillCurrency renders with precision 0.
        if (CurrToStrF(one, ffCurrency, 0, Probe) == Sample)
            return pattern;
    }
    return std::nullopt;
}

void FillCurrency(TFormatSettings& S, const QLocale& Locale)
{
    S.CurrencyString = Locale.currencySymbol(QLocale::CurrencySymbol);
    if (S.CurrencyString.isEmpty())
        S.CurrencyString = Locale.currencySymbol(QLocale::CurrencyIsoCode);
    const QString sample = Locale.toCurrencyString(1.0);
    // Counts the digits after the decimal separator in the locale's rendering of 1.0: "$1.00"
    // gives 2; with no separator found the loop does not run and the count is 0.
    const qsizetype point = sample.indexOf(S.DecimalSeparator);
    int decimals = 0;
    for (qsizetype i = point + 1; point >= 0 && i < sample.size() && sample[i].isDigit(); ++i)
        ++decimals;
    S.CurrencyDecimals = uint8_t(decimals);
    const QString symbol = S.CurrencyString;
    // The samples use the symbol chosen above and no decimals, so they look like "$1" or "-$1".
    // When no pattern matches, the format keeps its English default.
    const QString positive = PlainSpacesAndMinus(Locale.toCurrencyString(1.0, symbol, 0));
    const QString negative = PlainSpacesAndMinus(Locale.toCurrencyString(-1.0, symbol, 0));
    if (auto pattern = MatchCurrencyPattern(positive, false, S))
        S.CurrencyFormat = uint8_t(*pattern);
    if (auto pattern = MatchCurrencyPattern(negative, true, S))
        S.NegCurrFormat = uint8_t(*pattern);
}

void FillNames(TFormatSettings& S, const QLocale& Locale)
{
    for (int month = 1; month <= 12; ++month) {
        S.LongMonthNames[month - 1] = Locale.monthName(month, QLocale::LongFormat);
        S.ShortMonthNames[month - 1] = Locale.monthName(month, QLocale::ShortFormat);
    }
    // Qt counts Monday as 1 and Sunday as 7; the names here start on Sunday.
    for (int day = 0; day < 7; ++day) {
        // Sunday (index 0) is Qt day 7; indexes 1..6 are Monday..Saturday in both numberings.
        const int qtDay = day == 0 ? 7 : day;
        S.LongDayNames[day] = Locale.dayName(qtDay, QLocale::LongFormat);
        S.ShortDayNames[day] = Locale.dayName(qtDay, QLocale::ShortFormat);
    }
}

}  // namespace

TFormatSettings TFormatSettings::English()
{
    TFormatSettings s;
    for (int i = 0; i < 12; ++i) {
        s.LongMonthNames[i] = QString::fromLatin1(EnglishMonths[i]);
        // Short names are the first three letters of the long ones.
        s.ShortMonthNames[i] = s.LongMonthNames[i].left(3);
    }
    for (int i = 0; i < 7; ++i) {
        s.LongDayNames[i] = QString::fromLatin1(EnglishDays[i]);
        s.ShortDayNames[i] = s.LongDayNames[i].left(3);
    }
    return s;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& Locale)
{
    TFormatSettings s = English();
    // Qt gives the decimal point as a string; only its first character is kept, '.' when it is
    // empty.
    s.DecimalSeparator = Locale.decimalPoint().isEmpty() ? QChar(u'.') : Locale.decimalPoint()[0];
    s.ThousandSeparator = Locale.groupSeparator().isEmpty() ? QChar(u',') : Locale.groupSeparator()[0];
    // Non-breaking and narrow group separators become a plain space.
    if (s.ThousandSeparator == QChar(0x00A0) || s.ThousandSeparator == QChar(0x202F))
        s.ThousandSeparator = u' ';
    FillCurrency(s, Locale);

    const QString shortDate = Locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = Locale.timeFormat(QLocale::ShortFormat);
    // The separators are found before the pictures are translated, because FromQtPicture maps them
    // to '/' and ':'.
    s.DateSeparator = SeparatorOf(shortDate, u'/');
    s.TimeSeparator = SeparatorOf(shortTime, u':');
    const QString longDate = Locale.dateFormat(QLocale::LongFormat);
    const QString longTime = Locale.timeFormat(QLocale::LongFormat);
    s.ShortDateFormat = FromQtPicture(shortDate, s.DateSeparator, s.TimeSeparator, true);
    // The long date keeps its punctuation literally, so a '.' in "d. MMMM" is not turned into '/'.
    s.LongDateFormat = FromQtPicture(longDate, s.DateSeparator, s.TimeSeparator, false);
    s.ShortTimeFormat = FromQtPicture(shortTime, s.DateSeparator, s.TimeSeparator, true);
    s.LongTimeFormat = FromQtPicture(longTime, s.DateSeparator, s.TimeSeparator, true);
    if (!Locale.amText().isEmpty())
        s.TimeAMString = Locale.amText();
    if (!Locale.pmText().isEmpty())
        s.TimePMString = Locale.pmText();
    FillNames(s, Locale);
    return s;
}

TFormatSettings& FormatSettings()
{
    // Initialized once, on the first call; every later call returns the same object.
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

void SetFormatSettings(const TFormatSettings& Settings)
{
    // Assigns into the shared object, so references obtained earlier from FormatSettings() see the
    // new values.
    FormatSettings() = Settings;
}

}  // namespace ivo
