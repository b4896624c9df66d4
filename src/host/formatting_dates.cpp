/*
 * Converts between TDateTime values (a whole day count from day zero plus a fraction for the time
 * of day), calendar fields, Qt date types and text. SplitDateTime checks the range and splits a
 * value into day number and milliseconds, and every decoder goes through it, so an out-of-range
 * value throws EConvertError wherever it is decoded. FormatDateTime decodes a value once into
 * TDateParts and hands them to TDateTimeFormatter, which walks a picture and recurses into the
 * settings' own pictures. Parsing goes the other way through TDateTimeScanner, whose single read
 * position is shared by ScanDate, ScanTime and AtEnd, so a date followed by a time is read by
 * calling them in that order on one scanner.
 */
#include "host/formatting.h"
#include "host/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <optional>

namespace ivo {

namespace {

// 24 × 60 × 60 × 1000 milliseconds; the divisor that turns milliseconds into a day fraction and
// back.
constexpr int64_t MSecsPerDay = 86400000;
// The day numbers of 1 January 0001 and 31 December 9999.
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958466.0;

// Day number 0; positive day numbers count forward from this date and negative ones backward.
const QDate& DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// The day number and the milliseconds of the day of Value; a time that rounds
// to midnight belongs to the next day.
struct TDayAndTime {
    int64_t Day = 0;
    int64_t MilliSeconds = 0;
};

TDayAndTime SplitDateTime(TDateTime Value)
{
    // Accepts only values above MinDateTime - 1 and below MaxDateTime; NaN fails both comparisons
    // and throws too.
    if (!(Value > MinDateTime - 1 && Value < MaxDateTime))
        throw EConvertError(QStringLiteral("%1 is not a valid date and time value").arg(Value));
    TDayAndTime result;
    const double day = std::trunc(Value);
    result.Day = int64_t(day);
    // The time is the magnitude of the fraction, so for -1.25 trunc gives day -1 and 0.25 ×
    // 86400000 gives 21600000 ms, 06:00 on that day.
    result.MilliSeconds = int64_t(std::llround(std::fabs(Value - day) * double(MSecsPerDay)));
    // Rounding can reach a full day, e.g. 0.9999999999 gives 86400000 ms, which becomes day 1 at 0
    // ms.
    if (result.MilliSeconds >= MSecsPerDay) {
        result.MilliSeconds -= MSecsPerDay;
        ++result.Day;
    }
    return result;
}

QDate DateOf(TDateTime Value)
{
    return DayZero().addDays(SplitDateTime(Value).Day);
}

// --- FormatDateTime ------------------------------------------------------------

struct TDateParts {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Each decoder runs SplitDateTime again, so an invalid Value throws here before any text is built.
TDateParts PartsOf(TDateTime Value)
{
    TDateParts p;
    DecodeDate(Value, p.Year, p.Month, p.Day);
    DecodeTime(Value, p.Hour, p.Minute, p.Second, p.MilliSecond);
    // 1 for Sunday through 7 for Saturday, used minus one as the index into the day-name lists.
    p.DayOfWeek = DayOfWeek(Value);
    return p;
}

QString Padded(int Value, int Width)
{
    // Pads only, never cuts: Padded(7, 2) gives "07" and Padded(2024, 2) stays "2024".
    return QString::number(Value).rightJustified(Width, u'0');
}

// Start must be inside Text; the run ignores case, so "dD" counts as a run of two.
int RunLength(const QString& Text, int Start)
{
    const QChar ch = Text[Start].toLower();
    int run = 1;
    while (Start + run < Text.size() && Text[Start + run].toLower() == ch)
        ++run;
    return run;
}

// A picture is nested inside another through c, ddddd, dddddd, t and tt; a
// picture that names itself must not recurse without end.
constexpr int MaxNesting = 3;

// Holds references to the parts and settings, so it must not outlive them; FHasTime decides
// whether 'c' adds the long time.
class TDateTimeFormatter {
public:
    TDateTimeFormatter(const TDateParts& Parts, bool HasTime, const TFormatSettings& Settings)
        : FParts(Parts), FHasTime(HasTime), FSettings(Settings)
    {
    }

    // Walks Picture once, copying quoted text and other characters and expanding specifiers.
    // afterHour makes the next 'm' mean minutes rather than month: with hour 9 and minute 5,
    // "hh:mm" gives "09", the time separator, then "05". Beyond MaxNesting the nested picture
    // yields empty text.
    QString Format(const QString& Picture, int Depth)
    {
        QString result;
        if (Depth > MaxNesting)
            return result;
        // Decided once for the whole picture, so an am/pm anywhere makes every 'h' 12-hour, even
        // one that comes before it.
        const bool twelveHour = HasAmPm(Picture);
        bool afterHour = false;
        const int length = int(Picture.size());
        int i = 0;
        while (i < length) {
            const QChar ch = Picture[i];
            const QChar lower = ch.toLower();
            // An unclosed quote copies the rest of the picture; close + 1 steps past the closing
            // quote.
            if (ch == u'\'' || ch == u'"') {
                int close = int(Picture.indexOf(ch, i + 1));
                if (close < 0)
                    close = length;
                result += Picture.mid(i + 1, close - i - 1);
                i = close + 1;
                continue;
            }
            // An 'a' that starts no am/pm specifier falls through and is copied as a plain letter
            // run.
            if (lower == u'a') {
                const int used = AmPm(Picture, i, result);
                if (used > 0) {
                    afterHour = false;
                    i += used;
                    continue;
                }
            }
            // Letters are taken as whole runs; every other character is handled one at a time.
            const int run = lower.isLetter() ? RunLength(Picture, i) : 1;
            if (lower == u'm' && afterHour) {
                result += run == 1 ? QString::number(FParts.Minute) : Padded(FParts.Minute, 2);
                afterHour = false;
            } else if (lower == u'h') {
                int hour = FParts.Hour;
                if (twelveHour) {
                    // Hour 0 shows as 12 and hour 13 as 1.
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                result += run == 1 ? QString::number(hour) : Padded(hour, 2);
                afterHour = true;
            } else if (ch == u'/' || ch == u':') {
                // Separators do not part "hh:mm" from its hour.
                result += ch == u'/' ? FSettings.DateSeparator : FSettings.TimeSeparator;
            } else if (Specifier(lower, run, Depth, result)) {
                afterHour = false;
            } else {
                // An unknown letter run is copied as written, all run characters of it.
                result += QString(run, ch);
            }
            i += run;
        }
        return result;
    }

private:
    // True when Picture holds an am/pm specifier outside quotes.
    static bool HasAmPm(const QString& Picture)
    {
        // The same quote rule as Format, so an am/pm inside quotes does not switch the hours to
        // 12-hour.
        QChar quote;
        for (int i = 0; i < Picture.size(); ++i) {
            const QChar ch = Picture[i];
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
            } else if (ch == u'\'' || ch == u'"') {
                quote = ch;
            } else if (ch.toLower() == u'a' && AmPmLength(Picture, i) > 0) {
                return true;
            }
        }
        return false;
    }

    // "am/pm" is tested before "ampm", which shares its first two letters.
    static int AmPmLength(const QString& Picture, int At)
    {
        const QStringView rest = QStringView(Picture).mid(At);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive))
            return 5;
        if (rest.startsWith(u"a/p", Qt::CaseInsensitive))
            return 3;
        if (rest.startsWith(u"ampm", Qt::CaseInsensitive))
            return 4;
        return 0;
    }

    // Appends the am/pm text of the specifier at At; answers its length, 0
    // when there is none.
    int AmPm(const QString& Picture, int At, QString& Result) const
    {
        // For "am/pm" and "a/p" the picture's own letters are copied, keeping their case: "AM/PM"
        // in the afternoon gives "PM", "a/p" gives "p". "ampm" uses the settings' strings.
        const int length = AmPmLength(Picture, At);
        const bool morning = FParts.Hour < 12;
        if (length == 5)
            Result += morning ? Picture.mid(At, 2) : Picture.mid(At + 3, 2);
        else if (length == 3)
            Result += morning ? Picture.mid(At, 1) : Picture.mid(At + 2, 1);
        else if (length == 4)
            Result += morning ? FSettings.TimeAMString : FSettings.TimePMString;
        return length;
    }

    // Appends the specifier lower × run; false when it is not one.
    bool Specifier(QChar Lower, int Run, int Depth, QString& Result)
    {
        const TDateParts& p = FParts;
        const TFormatSettings& s = FSettings;
        switch (Lower.unicode()) {
        // The run length is not used here, so "cc" writes the same as "c".
        case u'c':
            Result += Format(s.ShortDateFormat, Depth + 1);
            if (FHasTime)
                Result += u' ' + Format(s.LongTimeFormat, Depth + 1);
            return true;
        // Runs of one to four give the day number or day name; five gives the short date picture;
        // six or more the long date picture.
        case u'd':
            if (Run == 1)
                Result += QString::number(p.Day);
            else if (Run == 2)
                Result += Padded(p.Day, 2);
            else if (Run == 3)
                Result += s.ShortDayNames[p.DayOfWeek - 1];
            else if (Run == 4)
                Result += s.LongDayNames[p.DayOfWeek - 1];
            else if (Run == 5)
                Result += Format(s.ShortDateFormat, Depth + 1);
            else
                Result += Format(s.LongDateFormat, Depth + 1);
            return true;
        // Only reached when no hour precedes, so here 'm' is the month; four or more letters give
        // the long month name.
        case u'm':
            if (Run == 1)
                Result += QString::number(p.Month);
            else if (Run == 2)
                Result += Padded(p.Month, 2);
            else if (Run == 3)
                Result += s.ShortMonthNames[p.Month - 1];
            else
                Result += s.LongMonthNames[p.Month - 1];
            return true;
        case u'y':
            // "y" and "yy" give the last two digits, 2024 giving "24"; three or more give four
            // digits, year 5 giving "0005".
            Result += Run <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
            return true;
        // Always minutes, whether or not an hour comes before it.
        case u'n':
            Result += Run == 1 ? QString::number(p.Minute) : Padded(p.Minute, 2);
            return true;
        case u's':
            Result += Run == 1 ? QString::number(p.Second) : Padded(p.Second, 2);
            return true;
        case u'z':
            // With 7 ms "z" gives "7" and "zzz" gives "007".
            Result += Run < 3 ? QString::number(p.MilliSecond) : Padded(p.MilliSecond, 3);
            return true;
        case u't':
            // "t" gives the short time picture; "tt" or longer gives the long one.
            Result += Format(Run == 1 ? s.ShortTimeFormat : s.LongTimeFormat, Depth + 1);
            return true;
        default:
            return false;
        }
    }

    const TDateParts& FParts;
    bool FHasTime;
    const TFormatSettings& FSettings;
};

// --- Reading dates and times -----------------------------------------------------

class TDateTimeScanner {
public:
    // Keeps references to Text and Settings, which must outlive the scanner; FPos starts at 0 and
    // only moves forward.
    TDateTimeScanner(const QString& Text, const TFormatSettings& Settings) : FText(Text), FSettings(Settings) {}

    // Skips blanks first, so trailing spaces still count as the end.
    bool AtEnd()
    {
        SkipBlanks();
        return FPos >= FText.size();
    }

    // Reads two or three numbers split by the date separator. When that separator is not '-',
    // "2024-03-15" is still accepted: its four-digit first number followed by '-' switches the
    // separator and fixes the order as year, month, day, and all three numbers are then required.
    std::optional<TDateTime> ScanDate()
    {
        SkipBlanks();
        int numbers[3] = {0, 0, 0};
        int digits[3] = {0, 0, 0};
        int count = 0;
        QChar separator = FSettings.DateSeparator;
        while (count < 3) {
            if (count > 0) {
                if (count == 1 && digits[0] == 4 && Peek() == u'-')
                    separator = u'-';
                // Stops without consuming, leaving the position at what follows the date for a
                // later ScanTime.
                if (Peek() != separator)
                    break;
                ++FPos;
            }
            if (!ScanNumber(numbers[count], digits[count]))
                return std::nullopt;
            ++count;
        }
        // A lone number is not a date.
        if (count < 2)
            return std::nullopt;
        int year = 0, month = 0, day = 0;
        if (separator == u'-' && FSettings.DateSeparator != u'-') {
            if (count != 3)
                return std::nullopt;
            year = numbers[0], month = numbers[1], day = numbers[2];
        } else if (!Arrange(numbers, digits, count, year, month, day)) {
            return std::nullopt;
        }
        TDateTime value = 0;
        // The calendar check rejects e.g. day 31 in month 2.
        if (!TryEncodeDate(year, month, day, value))
            return std::nullopt;
        return value;
    }

    // Reads an hour and up to two more fields split by the time separator, so "9" alone gives
    // 09:00:00. Fractional seconds are allowed only after seconds, and an am/pm text may follow.
    std::optional<TDateTime> ScanTime()
    {
        SkipBlanks();
        int parts[3] = {0, 0, 0};
        int digits = 0;
        int count = 0;
        int milliSeconds = 0;
        while (count < 3) {
            if (count > 0) {
                if (Peek() != FSettings.TimeSeparator)
                    break;
                ++FPos;
            }
            if (!ScanNumber(parts[count], digits))
                return std::nullopt;
            ++count;
        }
        if (count == 3 && (Peek() == FSettings.DecimalSeparator || Peek() == u'.')) {
            ++FPos;
            // ".5" has one digit and scales to 500 ms, ".05" to 50 ms; four or more digits fail.
            if (!ScanNumber(milliSeconds, digits) || digits > 3)
                return std::nullopt;
            while (digits++ < 3)
                milliSeconds *= 10;
        }
        int hour = parts[0];
        SkipBlanks();
        if (const std::optional<bool> afternoon = ScanAmPm()) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            // 12 AM gives 0, 12 PM stays 12 and 1 PM gives 13.
            hour = hour % 12 + (*afternoon ? 12 : 0);
        }
        TDateTime value = 0;
        // Range checks happen here, so "25:00" fails.
        if (!TryEncodeTime(hour, parts[1], parts[2], milliSeconds, value))
            return std::nullopt;
        return value;
    }

private:
    // Gives a null character at the end of the text.
    QChar Peek() const { return FPos < FText.size() ? FText[FPos] : QChar(); }

    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }

    // Reads at most nine digits so Value fits an int; further digits stay unread and fail the
    // caller's later checks. Leading zeros count, so "05" has two digits.
    bool ScanNumber(int& Value, int& Digits)
    {
        Value = 0;
        Digits = 0;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9' && Digits < 9) {
            Value = Value * 10 + (FText[FPos].unicode() - u'0');
            ++Digits;
            ++FPos;
        }
        return Digits > 0;
    }

    // true for pm, false for am, nothing when neither stands here.
    std::optional<bool> ScanAmPm()
    {
        // The settings' strings are tried before plain "AM" and "PM", ignoring case; even indexes
        // mean morning, odd ones afternoon, and empty strings are skipped.
        const QStringView rest = QStringView(FText).mid(FPos);
        const QString candidates[4] = {FSettings.TimeAMString, FSettings.TimePMString, QStringLiteral("AM"),
                                       QStringLiteral("PM")};
        for (int i = 0; i < 4; ++i) {
            if (!candidates[i].isEmpty() && rest.startsWith(candidates[i], Qt::CaseInsensitive)) {
                FPos += candidates[i].size();
                return i % 2 == 1;
            }
        }
        return std::nullopt;
    }

    // Puts the numbers in the short date picture's order of day, month, year.
    bool Arrange(const int* Numbers, const int* Digits, int Count, int& Year, int& Month, int& Day) const
    {
        // The order is that of each field letter's first appearance in the short date picture,
        // e.g. "dd/mm/yyyy" gives "dmy"; anything lacking one of the three letters falls back to
        // "mdy".
        QString order;
        for (QChar ch : FSettings.ShortDateFormat) {
            const QChar lower = ch.toLower();
            if ((lower == u'd' || lower == u'm' || lower == u'y') && !order.contains(lower))
                order += lower;
        }
        if (order.size() != 3)
            order = QStringLiteral("mdy");
        // With two numbers the year is left out and defaults to the current year below.
        if (Count == 2)
            order.remove(u'y');
        Year = QDate::currentDate().year();
        for (int i = 0; i < Count; ++i) {
            if (order[i] == u'd')
                Day = Numbers[i];
            else if (order[i] == u'm')
                Month = Numbers[i];
            else
                Year = Digits[i] <= 2 ? WindowedYear(Numbers[i]) : Numbers[i];
        }
        return true;
    }

    // A two-digit year lies within 50 years of today.
    static int WindowedYear(int TwoDigits)
    {
        // With threshold 1980, 24 gives 1924, which is below it and becomes 2024, while 85 stays
        // 1985.
        const int threshold = QDate::currentDate().year() - 50;
        int year = threshold / 100 * 100 + TwoDigits;
        if (year < threshold)
            year += 100;
        return year;
    }

    const QString& FText;
    const TFormatSettings& FSettings;
    qsizetype FPos = 0;
};

QString InvalidText(const QString& Text, const char* Kind)
{
    return QStringLiteral("'%1' is not a valid %2").arg(Text, QLatin1String(Kind));
}

}  // namespace

// Limits the year to 1..9999 and counts days from day zero, so the day after it is 1.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value)
{
    if (Year < 1 || Year > 9999 || !QDate::isValid(Year, Month, Day))
        return false;
    Value = double(DayZero().daysTo(QDate(Year, Month, Day)));
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime value = 0;
    if (!TryEncodeDate(Year, Month, Day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode: year %1, month %2, day %3")
                                .arg(Year)
                                .arg(Month)
                                .arg(Day));
    return value;
}

// The result lies in [0, 1): 12:00:00.000 is 43200000 ms, giving 0.5.
bool TryEncodeTime(int Hour, int Minute, int Second, int MilliSecond, TDateTime& Value)
{
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || MilliSecond < 0
        || MilliSecond > 999)
        return false;
    const int64_t ms = ((int64_t(Hour) * 60 + Minute) * 60 + Second) * 1000 + MilliSecond;
    Value = double(ms) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond)
{
    TDateTime value = 0;
    if (!TryEncodeTime(Hour, Minute, Second, MilliSecond, value))
        throw EConvertError(QStringLiteral("Invalid argument to time encode: %1:%2:%3.%4")
                                .arg(Hour)
                                .arg(Minute)
                                .arg(Second)
                                .arg(MilliSecond));
    return value;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day)
{
    const QDate date = DateOf(Value);
    Year = date.year();
    Month = date.month();
    Day = date.day();
}

// After SplitDateTime's carry the milliseconds stay below one day, so Hour is 0..23.
void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond)
{
    int64_t ms = SplitDateTime(Value).MilliSeconds;
    MilliSecond = int(ms % 1000);
    ms /= 1000;
    Second = int(ms % 60);
    ms /= 60;
    Minute = int(ms % 60);
    Hour = int(ms / 60);
}

// Moves Sunday to 1 and shifts the rest up by one: 7 % 7 + 1 = 1, Monday 1 % 7 + 1 = 2, Saturday 6
// % 7 + 1 = 7.
int DayOfWeek(TDateTime Value)
{
    // Qt counts Monday as 1 and Sunday as 7.
    return DateOf(Value).dayOfWeek() % 7 + 1;
}

// Only date and time fields are read; a day before day zero subtracts the fraction, so day -1 at
// 06:00 gives -1.25, matching SplitDateTime.
TDateTime QDateTimeToDateTime(const QDateTime& Value)
{
    const QTime time = Value.time();
    const double days = double(DayZero().daysTo(Value.date()));
    const double fraction = double(time.msecsSinceStartOfDay()) / double(MSecsPerDay);
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DateTimeToQDateTime(TDateTime Value)
{
    const TDayAndTime parts = SplitDateTime(Value);
    return QDateTime(DayZero().addDays(parts.Day), QTime::fromMSecsSinceStartOfDay(int(parts.MilliSeconds)));
}

TDateTime Now()
{
    // The local date and time as the Qt call reports it.
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    // Whole day number only, no fraction.
    return double(DayZero().daysTo(QDate::currentDate()));
}

TDateTime Time()
{
    // Fraction only, without the day.
    return double(QTime::currentTime().msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    return FormatDateTime(Format, Value, FormatSettings());
}

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings)
{
    const TDateParts parts = PartsOf(Value);
    // Exactly midnight counts as no time, so 'c' then prints the date alone.
    const bool hasTime = SplitDateTime(Value).MilliSeconds != 0;
    TDateTimeFormatter formatter(parts, hasTime, Settings);
    // An empty picture is taken as "c".
    return formatter.Format(Format.isEmpty() ? QStringLiteral("c") : Format, 0);
}

QString DateToStr(TDateTime Value)
{
    return DateToStr(Value, FormatSettings());
}

QString DateToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(QStringLiteral("ddddd"), Value, Settings);
}

QString TimeToStr(TDateTime Value)
{
    return FormatDateTime(QStringLiteral("tt"), Value);
}

QString DateTimeToStr(TDateTime Value)
{
    return FormatDateTime(QStringLiteral("c"), Value);
}

TDateTime StrToDate(const QString& Text)
{
    return StrToDate(Text, FormatSettings());
}

// Apart from blanks, the whole text must be a date, or EConvertError is thrown.
TDateTime StrToDate(const QString& Text, const TFormatSettings& Settings)
{
    TDateTimeScanner scanner(Text, Settings);
    const std::optional<TDateTime> date = scanner.ScanDate();
    if (!date || !scanner.AtEnd())
        throw EConvertError(InvalidText(Text, "date"));
    return *date;
}

TDateTime StrToTime(const QString& Text)
{
    return StrToTime(Text, FormatSettings());
}

TDateTime StrToTime(const QString& Text, const TFormatSettings& Settings)
{
    TDateTimeScanner scanner(Text, Settings);
    const std::optional<TDateTime> time = scanner.ScanTime();
    if (!time || !scanner.AtEnd())
        throw EConvertError(InvalidText(Text, "time"));
    return *time;
}

// Tries a date first. With no date at all, e.g. "14:30" where only 14 is read before ':', the
// whole text must be a time. After a date, anything left must be a time read from the same
// position. Value is left unchanged when false is returned.
bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings)
{
    TDateTimeScanner dateScanner(Text, Settings);
    const std::optional<TDateTime> date = dateScanner.ScanDate();
    if (!date) {
        TDateTimeScanner timeScanner(Text, Settings);
        const std::optional<TDateTime> time = timeScanner.ScanTime();
        if (!time || !timeScanner.AtEnd())
            return false;
        Value = *time;
        return true;
    }
    if (dateScanner.AtEnd()) {
        Value = *date;
        return true;
    }
    // Continues on the same scanner from where the date ended.
    const std::optional<TDateTime> time = dateScanner.ScanTime();
    if (!time || !dateScanner.AtEnd())
        return false;
    // Before day zero the fraction still counts forward from midnight.
    Value = *date < 0 ? *date - *time : *date + *time;
    return true;
}

TDateTime StrToDateTime(const QString& Text)
{
    return StrToDateTime(Text, FormatSettings());
}

TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings)
{
    TDateTime value = 0;
    // Any rejected text throws with the whole input quoted.
    if (!TryStrToDateTime(Text, value, Settings))
        throw EConvertError(InvalidText(Text, "date and time"));
    return value;
}

}  // namespace ivo
