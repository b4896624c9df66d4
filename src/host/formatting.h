#pragma once

#include "host/currency.h"

#include <QString>

#include <array>
#include <cstdint>

class QDateTime;
class QLocale;

#pragma GCC visibility push(default)
namespace ivo {

// A date and time: whole days since 30 December 1899 plus the time of day as
// the fraction (0.5 is noon). For values before that day the integral part
// counts backwards and the fraction is still the time of day (-1.25 is
// 29 December 1899, 06:00).
using TDateTime = double;

// The conventions numbers, money and dates are shown and read with. Month and
// day names are indexed from 0: months January..December, days Sunday..Saturday.
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QString CurrencyString = QStringLiteral("$");
    // Placement of the currency string for positive amounts:
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    uint8_t CurrencyFormat = 0;
    // The negative amount pattern: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-",
    // 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-",
    // 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    uint8_t NegCurrFormat = 1;
    uint8_t CurrencyDecimals = 2;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    // Date and time pictures in the FormatDateTime language, '/' and ':'
    // standing for the separators above.
    QString ShortDateFormat = QStringLiteral("m/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;

    // English names and the conventions of the United States; the members'
    // initial values above plus the English month and day names.
    static TFormatSettings English();
    // Separators, currency, date and time pictures and names of Locale.
    static TFormatSettings FromLocale(const QLocale& Locale);
};

// The settings every routine below uses unless it is given its own. Filled
// from the system locale on first use; the application may change it.
TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& Settings);

// The five renderings of FloatToStrF and CurrToStrF.
enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Number pictures. Up to three sections separated by ';' (positive; negative;
// zero; an empty or missing negative section means the positive one with a
// leading '-', an empty or missing zero section means the positive one; a
// value that rounds to zero uses the zero section). In a section: '0' a digit
// or a zero, '#' a digit or nothing, '.' the decimal separator (the first one
// only), ',' anywhere asks for thousand separators, 'E+' 'E-' 'e+' 'e-'
// followed by up to four '0' scientific notation ('+' always shows the
// exponent's sign, '-' only a negative one), text in '…' or "…" literally,
// every other character literally. The value is rounded half away from zero
// to the picture's decimals. An empty picture gives the general rendering.
// A quote without its partner quotes the rest of the section; sections past
// the third are ignored.
QString FormatFloat(const QString& Format, double Value);
QString FormatFloat(const QString& Format, double Value, const TFormatSettings& Settings);
// The same picture language on an exact money amount.
QString FormatCurr(const QString& Format, Currency Value);
QString FormatCurr(const QString& Format, Currency Value, const TFormatSettings& Settings);

// Precision is the number of significant digits (1..17), Digits:
// ffGeneral    shortest of fixed or scientific notation ("1E20", "1E-7"),
//              trailing zeros dropped; Digits is the least number of exponent
//              digits (0..4);
// ffExponent   d.dddE+dd with Precision significant digits and at least
//              Digits (0..4) exponent digits;
// ffFixed      Digits decimals (0..18), rounded half away from zero; scientific
//              when the integral part needs more than Precision digits;
// ffNumber     as ffFixed with thousand separators;
// ffCurrency   as ffNumber in the settings' currency placement.
// Not-a-number and infinities give "NAN", "INF" and "-INF".
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings);
// As FloatToStrF on the exact amount: ffGeneral shows every significant
// decimal without exponent, ffExponent uses 15 significant digits, the other
// renderings Digits (0..18) decimals.
QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits);
QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings);

// The general rendering with 15 significant digits.
QString FloatToStr(double Value);
QString FloatToStr(double Value, const TFormatSettings& Settings);
QString CurrToStr(Currency Value);
QString IntToStr(int64_t Value);

// Text to numbers. Blanks around the number are allowed; the decimal
// separator is the settings' one; no thousand separators. StrToInt also takes
// hexadecimal written "$FF" or "0xFF". A text that is not a number of the kind
// raises EConvertError naming the text.
int StrToInt(const QString& Text);
bool TryStrToInt(const QString& Text, int& Value);
double StrToFloat(const QString& Text);
double StrToFloat(const QString& Text, const TFormatSettings& Settings);
bool TryStrToFloat(const QString& Text, double& Value, const TFormatSettings& Settings);
// Exact: decimals past the fourth are rounded half to even.
Currency StrToCurr(const QString& Text);
Currency StrToCurr(const QString& Text, const TFormatSettings& Settings);

// Date pictures: c (short date, then the long time unless it is midnight),
// d dd (day), ddd dddd (short, long day name), ddddd dddddd (short, long date),
// m mm (month; minutes when it follows h or hh), mmm mmmm (short, long month
// name), yy yyyy, h hh (12-hour when an am/pm specifier is present), n nn,
// s ss, z zzz (milliseconds), t tt (short, long time), am/pm and a/p (in the
// case written), ampm (the settings' strings), '/' and ':' (the separators),
// text in '…' or "…" literally, every other character literally. An empty
// picture means "c". Raises EConvertError for a value outside years 1..9999.
QString FormatDateTime(const QString& Format, TDateTime Value);
QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings);

// Edit masks: "mask;save-literals;blank". Mask characters: '!' optional
// positions blank at the start instead of the end, '>' upper case and '<'
// lower case for what follows ("<>" ends both), '\' the next character is a
// literal, 'L' 'l' letter, 'A' 'a' letter or digit, 'C' 'c' any character,
// '0' '9' digit, '#' digit or sign (capital and '0' required, the others
// optional), ':' and '/' the time and date separators, '_' a blank; every
// other character is a literal. Value holds the characters for the mask
// positions in order; when the save-literals flag is not "0" it may hold the
// literals as well, which are then skipped where they stand. Positions Value
// does not fill show the blank character ('_' unless given).
QString FormatMaskText(const QString& EditMask, const QString& Value);
QString FormatMaskText(const QString& EditMask, const QString& Value, const TFormatSettings& Settings);

// Dates. Years 1..9999. The encoders raise EConvertError naming the arguments.
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value);
TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond);
bool TryEncodeTime(int Hour, int Minute, int Second, int MilliSecond, TDateTime& Value);
// Raise EConvertError for a value outside years 1..9999.
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime Value);
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime QDateTimeToDateTime(const QDateTime& Value);
QDateTime DateTimeToQDateTime(TDateTime Value);

// The short date; the long time; the short date and, unless midnight, the
// long time.
QString DateToStr(TDateTime Value);
QString DateToStr(TDateTime Value, const TFormatSettings& Settings);
QString TimeToStr(TDateTime Value);
QString DateTimeToStr(TDateTime Value);

// Dates are read in the order of the short date picture (day, month, year),
// with the date separator; the year may be left out (this year) or given
// with two digits (the century that puts it within 50 years of today);
// "yyyy-mm-dd" is also read. Times are h[:n[:s[.z]]] with an optional am/pm
// string. Text that is not a date or time raises EConvertError naming it.
TDateTime StrToDate(const QString& Text);
TDateTime StrToDate(const QString& Text, const TFormatSettings& Settings);
TDateTime StrToTime(const QString& Text);
TDateTime StrToTime(const QString& Text, const TFormatSettings& Settings);
TDateTime StrToDateTime(const QString& Text);
TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings);
bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings);

}  // namespace ivo
#pragma GCC visibility pop
