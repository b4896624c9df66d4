/*
 * Converts database values held in QVariant into the form each field type expects, and turns them
 * back into text. Dates and times are TDateTime day counts: whole days from a fixed epoch, plus
 * the time of day as a fraction. DataDateTimeFromQt and DecodeDays convert these counts to and
 * from Qt types. The Try* helpers coerce a single QVariant and return false on failure;
 * NormalizeFieldValue and the TField accessors turn that false into EConvertError. TFieldDefs
 * holds named definitions, and CreateField builds the TField subclass for each one; a TField reads
 * its value from its data set, or sees null when it has none.
 */
#include "host/db.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ivo {

namespace {

constexpr double MSecsPerDay = 86400000.0;

const QDate& DateEpoch()
{
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

}  // namespace

TDateTime DataDateTimeFromQt(const QDate& Date, const QTime& Time)
{
    // daysTo is negative for dates before the epoch.
    const double days = double(DateEpoch().daysTo(Date));
    const double fraction = Time.isValid() ? Time.msecsSinceStartOfDay() / MSecsPerDay : 0.0;
    // The fraction moves away from zero on both sides, so the magnitude's fractional part is
    // always the time of day. Day -1 at 06:00 gives -1.25, not -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

namespace {

// The date and time of a day count, without building a QDateTime: that
// would consult the time zone on every call.
void DecodeDays(TDateTime Value, QDate& Date, QTime& Time)
{
    // Mirrors DataDateTimeFromQt: trunc keeps the day, and fabs recovers the time for negative
    // values too. -1.25 gives day -1 and 0.25, which is 06:00.
    const double days = std::trunc(Value);
    const double fraction = std::fabs(Value - days);
    Date = DateEpoch().addDays(int64_t(days));
    int msecs = int(std::llround(fraction * MSecsPerDay));
    // Rounding a fraction just under 1.0 can reach a full day of milliseconds, which is not a
    // valid QTime. Clamping keeps it at the last millisecond of the same day.
    msecs = std::clamp(msecs, 0, int(MSecsPerDay) - 1);
    Time = QTime::fromMSecsSinceStartOfDay(msecs);
}

}  // namespace

QDateTime DataDateTimeToQt(TDateTime Value)
{
    QDate date;
    QTime time;
    DecodeDays(Value, date, time);
    return QDateTime(date, time);
}

namespace {

// Reads Count digits at Pos; false when one is not a digit.
bool ReadDigits(const QString& Text, qsizetype Pos, int Count, int& Value)
{
    // Needs exactly Count ASCII digits, so a short string or a non-digit inside the range fails.
    // Value is only meaningful when the result is true.
    if (Pos + Count > Text.size())
        return false;
    Value = 0;
    for (int i = 0; i < Count; ++i) {
        const char16_t c = Text[Pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        Value = Value * 10 + (c - u'0');
    }
    return true;
}

// "HH:mm", "HH:mm:ss" or "HH:mm:ss.zzz" (one to three decimals) from Pos
// to the end of Text.
bool ParseIsoTime(const QString& Text, qsizetype Pos, QTime& Time)
{
    int h = 0, m = 0, sec = 0, ms = 0;
    // The Pos + 2 bound is checked before Text[Pos + 2] is read, so "14" alone fails instead of
    // indexing past the end.
    if (!ReadDigits(Text, Pos, 2, h) || Pos + 2 >= Text.size() || Text[Pos + 2] != u':' ||
        !ReadDigits(Text, Pos + 3, 2, m))
        return false;
    qsizetype p = Pos + 5;
    if (p < Text.size()) {
        if (Text[p] != u':' || !ReadDigits(Text, p + 1, 2, sec))
            return false;
        p += 3;
        if (p < Text.size()) {
            // The decimals must run to the end of Text, so trailing text of any kind fails the
            // parse.
            const qsizetype decimals = Text.size() - p - 1;
            if (Text[p] != u'.' || decimals < 1 || decimals > 3 || !ReadDigits(Text, p + 1, int(decimals), ms))
                return false;
            // Scales the fraction to milliseconds: ".5" gives 500 and ".12" gives 120.
            for (qsizetype i = decimals; i < 3; ++i)
                ms *= 10;
        }
    }
    Time = QTime(h, m, sec, ms);
    // The digits alone accept "25:00" and "12:60"; QTime rejects them here.
    return Time.isValid();
}

// ISO dates and times as databases store them as text: "2024-03-05",
// "2024-03-05 14:30[:00[.000]]" (or with "T"), "14:30[:00[.000]]". Other ISO
// forms (with a zone) go through Qt's parser.
bool ParseDateTimeText(const QString& Text, TDateTime& Value)
{
    const QString t = Text.trimmed();
    int y = 0, mo = 0, d = 0;
    // The fast path needs a "yyyy-MM-dd" prefix. ReadDigits also rejects a string under ten
    // characters, so the t[4] and t[7] reads stay in range.
    if (ReadDigits(t, 0, 4, y) && t.size() >= 10 && t[4] == u'-' && ReadDigits(t, 5, 2, mo) && t[7] == u'-' &&
        ReadDigits(t, 8, 2, d)) {
        const QDate date(y, mo, d);
        if (!date.isValid())
            return false;
        QTime time(0, 0);
        // Anything after the date other than a space or "T" followed by a plain time goes to Qt's
        // ISO parser, for example a zone suffix. A date with no time stays at midnight.
        if (t.size() > 10 && !((t[10] == u' ' || t[10] == u'T') && ParseIsoTime(t, 11, time))) {
            const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!dt.isValid())
                return false;
            Value = DataDateTimeFromQt(dt.date(), dt.time());
            return true;
        }
        Value = DataDateTimeFromQt(date, time);
        return true;
    }
    QTime time;
    if (ParseIsoTime(t, 0, time)) {
        // A time with no date is just the day fraction, so it lands on day 0, the epoch.
        Value = time.msecsSinceStartOfDay() / MSecsPerDay;
        return true;
    }
    return false;
}

bool IsIntegerMeta(int Id)
{
    switch (Id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatMeta(int Id) { return Id == QMetaType::Double || Id == QMetaType::Float; }

bool TryToInt64(const QVariant& V, int64_t& Out)
{
    const int id = V.typeId();
    if (IsIntegerMeta(id) || id == QMetaType::Bool) {
        Out = V.toLongLong();
        return true;
    }
    if (IsFloatMeta(id)) {
        const double d = V.toDouble();
        // Rejects NaN, infinities and magnitudes beyond what int64_t can hold before Round
        // converts the value.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return false;
        Out = Round(d);
        return true;
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        bool ok = false;
        // Text must be a whole number once surrounding blanks are trimmed, so "1.5" fails here
        // even though a double 1.5 passes above.
        Out = V.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

bool TryToDouble(const QVariant& V, double& Out)
{
    const int id = V.typeId();
    if (IsIntegerMeta(id) || IsFloatMeta(id) || id == QMetaType::Bool) {
        Out = V.toDouble();
        return true;
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        bool ok = false;
        Out = V.toString().trimmed().toDouble(&ok);
        return ok;
    }
    // Dates, times and date-times become TDateTime day counts, so every date type also reads as a
    // number.
    if (id == QMetaType::QDate) {
        Out = DataDateTimeFromQt(V.toDate(), QTime());
        return true;
    }
    if (id == QMetaType::QTime) {
        Out = V.toTime().msecsSinceStartOfDay() / MSecsPerDay;
        return true;
    }
    if (id == QMetaType::QDateTime) {
        const QDateTime dt = V.toDateTime();
        Out = DataDateTimeFromQt(dt.date(), dt.time());
        return true;
    }
    return false;
}

// Decimal text to currency without passing through binary floating point,
// rounding half away from zero at the fifth decimal.
bool TryParseCurrency(const QString& Text, int64_t& Out)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const auto m = pattern.match(Text.trimmed());
    // Rejects text with no digits at all, such as "", "+" or ".", which the pattern itself allows.
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    const QString whole = m.captured(2);
    QString decimals = m.captured(3);
    // At most 14 whole digits, so whole times 10 000 plus the decimals stays far inside int64_t.
    if (whole.size() > 14)
        return false;
    // Only the fifth decimal decides the rounding. "-1.23456" keeps "2345" and rounds up to 12346
    // before the sign is applied, giving -12346, which is -1.2346. Applying the sign last is what
    // makes halves round away from zero.
    const bool roundUp = decimals.size() > 4 && decimals.at(4) >= QLatin1Char('5');
    decimals = decimals.left(4).leftJustified(4, QLatin1Char('0'));
    int64_t value = (whole.isEmpty() ? 0 : whole.toLongLong()) * 10000 + decimals.toLongLong();
    if (roundUp)
        ++value;
    Out = m.captured(1) == QLatin1String("-") ? -value : value;
    return true;
}

bool TryToCurrency(const QVariant& V, int64_t& Out)
{
    const int id = V.typeId();
    if (IsIntegerMeta(id) || id == QMetaType::Bool) {
        Out = V.toLongLong() * 10000;
        return true;
    }
    if (IsFloatMeta(id)) {
        // Scales before rounding; llround sends halves away from zero. Out-of-range values fail
        // instead of overflowing.
        const double d = V.toDouble() * 10000.0;
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return false;
        Out = std::llround(d);
        return true;
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray)
        return TryParseCurrency(V.toString(), Out);
    return false;
}

bool TryToDateTime(const QVariant& V, TDateTime& Out)
{
    const int id = V.typeId();
    // Text goes through the ISO parser. Everything else, numbers included, is read as a day count
    // through TryToDouble.
    if (id == QMetaType::QString || id == QMetaType::QByteArray)
        return ParseDateTimeText(V.toString(), Out);
    return TryToDouble(V, Out);
}

bool TryToBoolean(const QVariant& V, bool& Out)
{
    const int id = V.typeId();
    if (id == QMetaType::Bool || IsIntegerMeta(id) || IsFloatMeta(id)) {
        Out = V.toDouble() != 0.0;
        return true;
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        // Matching is case-insensitive, so the "True" and "False" that PlainText writes read back.
        const QString t = V.toString().trimmed().toLower();
        static const QStringList yes{"true", "t", "yes", "y", "1"};
        static const QStringList no{"false", "f", "no", "n", "0"};
        if (yes.contains(t)) {
            Out = true;
            return true;
        }
        if (no.contains(t)) {
            Out = false;
            return true;
        }
    }
    return false;
}

// Value with at most Precision significant digits. The shortest form that
// reads back exactly is much cheaper to make; it is the answer whenever it
// needs no more digits than allowed.
QString FloatText(double Value, int Precision)
{
    // Precision runs from 1 to 17 digits; zero or negative means 15.
    Precision = Precision > 0 ? std::min(Precision, 17) : 15;
    const double magnitude = std::fabs(Value);
    // The shortest form is tried only for zero and for magnitudes from 1e-4 up to 1e15; values
    // outside that range are formatted with Precision directly.
    if (Value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15)) {
        QString shortest = QString::number(Value, 'g', QLocale::FloatingPointShortest);
        int digits = 0;
        bool leading = true;
        for (QChar c : shortest) {
            // Counts significant digits by skipping leading zeros. 0.1 + 0.2 prints as
            // "0.30000000000000004", which is 17 digits, so with 15 allowed it falls back and
            // gives "0.3".
            if (c.isDigit() && !(leading && c == u'0')) {
                leading = false;
                ++digits;
            }
        }
        if (digits <= Precision)
            return shortest;
    }
    return QString::number(Value, 'g', Precision);
}

QString CurrencyText(int64_t Value)
{
    const bool negative = Value < 0;
    // Negating in unsigned arithmetic also handles the most negative int64_t, whose magnitude has
    // no signed form.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
    QString text = QString::number(magnitude / 10000);
    const uint64_t decimals = magnitude % 10000;
    if (decimals != 0) {
        // Pads the fraction to four digits, then drops trailing zeros. -12500 gives "1", then
        // "2500", then "25", so the result is "-1.25". Whole amounts print with no decimal point.
        QString d = QStringLiteral("%1").arg(decimals, 4, 10, QLatin1Char('0'));
        while (d.endsWith(QLatin1Char('0')))
            d.chop(1);
        text += QLatin1Char('.') + d;
    }
    return negative ? QLatin1Char('-') + text : text;
}

void AppendDigits(QString& Text, int Value, int Count)
{
    // Writes exactly Count zero-padded digits, right to left. Count must be 4 or less to fit the
    // buffer, and Value must have no more than Count digits, otherwise the high digits are lost.
    char16_t digits[4];
    for (int i = Count - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + Value % 10);
        Value /= 10;
    }
    Text.append(reinterpret_cast<const QChar*>(digits), Count);
}

QString DateTimeText(TFieldType Type, TDateTime Value)
{
    QDate date;
    QTime time;
    DecodeDays(Value, date, time);
    QString text;
    text.reserve(19);
    const bool withDate = Type != ftTime;
    // ftDate never shows a time, ftTime always does, and other types show it only when it is not
    // midnight. Milliseconds are never shown.
    const bool withTime = Type == ftTime || (Type != ftDate && time.msecsSinceStartOfDay() != 0);
    if (withDate) {
        // AppendDigits can write only four year digits, so years outside 0–9999 return just Qt's
        // ISO date text, with no time.
        if (date.year() < 0 || date.year() > 9999)
            return date.toString(Qt::ISODate);
        AppendDigits(text, date.year(), 4);
        text += u'-';
        AppendDigits(text, date.month(), 2);
        text += u'-';
        AppendDigits(text, date.day(), 2);
    }
    if (withTime) {
        if (withDate)
            text += u' ';
        AppendDigits(text, time.hour(), 2);
        text += u':';
        AppendDigits(text, time.minute(), 2);
        text += u':';
        AppendDigits(text, time.second(), 2);
    }
    return text;
}

QString PlainText(const QVariant& V)
{
    switch (V.typeId()) {
    case QMetaType::QString:
        return V.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(V.toByteArray());
    case QMetaType::Bool:
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Doubles get 15 significant digits, so near-misses like 0.30000000000000004 show as
        // "0.3".
        return FloatText(V.toDouble(), 15);
    case QMetaType::QDate:
        return V.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return V.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return V.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return V.toString();
    }
}

bool IsStringType(TFieldType Type)
{
    switch (Type) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsIntegerType(TFieldType Type)
{
    switch (Type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeType(TFieldType Type)
{
    return Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftTimeStamp;
}

QString ValueText(const QVariant& V)
{
    QString t = PlainText(V);
    // Caps error-message text at 40 characters plus "...".
    if (t.size() > 40)
        t = t.left(40) + QStringLiteral("...");
    return t;
}

}  // namespace

// --- field types ---

QString FieldTypeName(TFieldType Type)
{
    static const char* const names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
        "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
        "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
        "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
        "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo",
        "OraTimeStamp", "OraInterval", "LongWord", "Shortint", "Byte", "Extended", "Connection",
        "Params", "Stream", "TimeStampOffset", "Object", "Single",
    };
    // Keeps the name table the same length as the enum up to ftSingle, since it is indexed by
    // Type.
    static_assert(sizeof(names) / sizeof(names[0]) == ftSingle + 1);
    return Type <= ftSingle ? QString::fromLatin1(names[Type]) : QStringLiteral("Unknown");
}

TFieldType FieldTypeFromDeclaredType(const QString& Declared, int& Size)
{
    Size = 0;
    const QString t = Declared.trimmed().toUpper();
    // Size comes from the first number after a parenthesis: "VARCHAR(30)" gives 30, and
    // "DECIMAL(10,2)" gives 10.
    static const QRegularExpression lengthPattern(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = lengthPattern.match(t);
    if (m.hasMatch())
        Size = m.captured(1).toInt();
    auto has = [&t](const char* word) { return t.contains(QLatin1String(word)); };
    if (t.isEmpty())
        return ftUnknown;
    // The tests run in order and match substrings, so the order matters. DATETIME is tested before
    // DATE and TIME, BIGINT and SMALLINT before INT, and the memo and blob words before CHAR. That
    // way "LONG VARCHAR" becomes ftMemo and "VARBINARY" becomes ftBlob.
    if (has("DATETIME") || has("TIMESTAMP"))
        return ftDateTime;
    if (has("DATE"))
        return ftDate;
    if (has("TIME"))
        return ftTime;
    if (has("BOOL") || t == QLatin1String("BIT"))
        return ftBoolean;
    if (has("BIGINT") || has("INT8") || has("LARGEINT"))
        return ftLargeint;
    if (has("SMALLINT") || has("INT2") || has("TINYINT"))
        return ftSmallint;
    if (has("AUTOINC") || has("SERIAL"))
        return ftAutoInc;
    if (has("INT"))
        return ftInteger;
    if (has("MONEY") || has("CURRENCY"))
        return ftCurrency;
    if (has("DECIMAL") || has("NUMERIC"))
        return ftBCD;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return ftFloat;
    if (has("GRAPHIC") || has("IMAGE") || has("PICTURE"))
        return ftGraphic;
    if (has("MEMO") || has("CLOB") || has("LONGTEXT") || has("MEDIUMTEXT") || has("LONG VARCHAR"))
        return ftMemo;
    if (has("BLOB") || has("BYTEA") || has("BINARY"))
        return ftBlob;
    if (has("CHAR") || has("TEXT") || has("STRING"))
        return ftString;
    // An unrecognised type never keeps a size read from its parentheses.
    Size = 0;
    return ftUnknown;
}

QVariant NormalizeFieldValue(TFieldType Type, const QVariant& Value, const QString& Context)
{
    if (Value.isNull())
        return QVariant();
    const bool emptyText = (Value.typeId() == QMetaType::QString && Value.toString().isEmpty());
    // String types keep an empty string as it is; for every other type, empty text means null.
    if (IsStringType(Type))
        return PlainText(Value);
    if (emptyText)
        return QVariant();
    // Declared to return QVariant only so it can stand in the ternaries below; it always throws,
    // with Context in front of the message.
    auto fail = [&](const char* kind) -> QVariant {
        throw EConvertError(QStringLiteral("%1: '%2' is not a valid %3 value")
                                .arg(Context, ValueText(Value), QLatin1String(kind)));
    };
    if (IsIntegerType(Type)) {
        int64_t i = 0;
        return TryToInt64(Value, i) ? QVariant(qlonglong(i)) : fail("integer");
    }
    switch (Type) {
    case ftFloat: case ftSingle: case ftExtended: {
        double d = 0;
        return TryToDouble(Value, d) ? QVariant(d) : fail("number");
    }
    case ftCurrency: case ftBCD: case ftFMTBcd: {
        int64_t c = 0;
        // Stored as a double of the exactly parsed amount, so "1.23456" is stored as 1.2346.
        return TryToCurrency(Value, c) ? QVariant(double(c) / 10000.0) : fail("currency");
    }
    case ftBoolean: {
        bool b = false;
        return TryToBoolean(Value, b) ? QVariant(b) : fail("boolean");
    }
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
        TDateTime d = 0;
        return TryToDateTime(Value, d) ? QVariant(d) : fail("date and time");
    }
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle: case ftDBaseOle:
        // Bytes pass through unchanged; anything else is stored as the UTF-8 bytes of its text.
        return Value.typeId() == QMetaType::QByteArray ? Value : QVariant(PlainText(Value).toUtf8());
    default:
        return Value;
    }
}

// --- TFieldDef, TFieldDefs ---

std::unique_ptr<TField> TFieldDef::CreateField() const
{
    std::unique_ptr<TField> f;
    switch (FDataType) {
    // Only the BCD, memo, graphic, blob, string and default cases pass FSize; all other field
    // types get size 0.
    case ftSmallint: case ftShortint: case ftByte: f = std::make_unique<TSmallintField>(FDataType, 0); break;
    case ftInteger: f = std::make_unique<TIntegerField>(FDataType, 0); break;
    case ftWord: case ftLongWord: f = std::make_unique<TWordField>(FDataType, 0); break;
    case ftAutoInc: f = std::make_unique<TAutoIncField>(FDataType, 0); break;
    case ftLargeint: f = std::make_unique<TLargeintField>(FDataType, 0); break;
    case ftFloat: case ftSingle: case ftExtended: f = std::make_unique<TFloatField>(FDataType, 0); break;
    case ftCurrency: f = std::make_unique<TCurrencyField>(FDataType, 0); break;
    case ftBCD: case ftFMTBcd: f = std::make_unique<TBCDField>(FDataType, FSize); break;
    case ftBoolean: f = std::make_unique<TBooleanField>(FDataType, 0); break;
    case ftDate: f = std::make_unique<TDateField>(FDataType, 0); break;
    case ftTime: f = std::make_unique<TTimeField>(FDataType, 0); break;
    case ftDateTime: case ftTimeStamp: f = std::make_unique<TDateTimeField>(FDataType, 0); break;
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob:
        f = std::make_unique<TMemoField>(FDataType, FSize);
        break;
    case ftGraphic: f = std::make_unique<TGraphicField>(FDataType, FSize); break;
    case ftBlob: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob: case ftParadoxOle:
    case ftDBaseOle:
        f = std::make_unique<TBlobField>(FDataType, FSize);
        break;
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
        f = std::make_unique<TStringField>(FDataType, FSize);
        break;
    default: f = std::make_unique<TField>(FDataType, FSize); break;
    }
    f->SetFieldName(FName);
    if (FPrecision > 0) {
        // A precision is applied only when the created field is a TBCDField; other fields ignore
        // it.
        if (auto* bcd = dynamic_cast<TBCDField*>(f.get()))
            bcd->SetPrecision(FPrecision);
    }
    return f;
}

const TFieldDef& TFieldDefs::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("Field definition index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)];
}

TFieldDef& TFieldDefs::Add(const QString& Name, TFieldType DataType, int Size, bool Required)
{
    if (Name.isEmpty())
        throw EDatabaseError(QStringLiteral("A field definition needs a name"));
    // Names are compared case-insensitively, so "Id" and "ID" are duplicates.
    if (IndexOf(Name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(Name));
    // Count() + 1 is evaluated before the new item is added, so the first definition gets 1.
    FItems.emplace_back(Name, DataType, Size, Count() + 1);
    FItems.back().SetRequired(Required);
    return FItems.back();
}

int TFieldDefs::IndexOf(const QString& Name) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name().compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& Name) const
{
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : &FItems[size_t(i)];
}

// --- TField ---

TField::TField(TFieldType ADataType, int ASize) : TComponent(nullptr), FDataType(ADataType), FSize(ASize) {}

const QVariant& TField::Value() const
{
    static const QVariant null;
    // A field with no data set reads as a shared null value. Otherwise the reference comes from
    // the data set's current value at FIndex.
    return FDataSet != nullptr ? FDataSet->CurrentValue(FIndex) : null;
}

bool TField::IsBlobType(TFieldType Type)
{
    switch (Type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

int TField::DisplayWidth() const
{
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    // ftMemo counts as both a string type and a blob type, so it skips this branch and gets the
    // default width of 10.
    if (IsStringType(FDataType) && !IsBlobType(FDataType))
        return FSize > 0 ? FSize : 20;
    switch (FDataType) {
    case ftSmallint: case ftWord: return 6;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: case ftTimeStamp: return 19;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftLargeint: return 15;
    default: return 10;
    }
}

void TField::ConversionFailed(const char* Target) const
{
    const QString owner = FDataSet != nullptr ? FDataSet->DisplayName() : QStringLiteral("no data set");
    // Always throws. Callers rely on that, because after calling it they return their unset local
    // variable.
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for field '%3' of %4")
                            .arg(ValueText(Value()), QLatin1String(Target), FFieldName, owner));
}

QString TField::GetAsString() const { return PlainText(Value()); }

QString TField::AsString() const
{
    if (!OnGetText)
        return GetAsString();
    QString text = GetAsString();
    // The handler takes a non-const field, hence the cast. Its last argument is false here and
    // true in DisplayText.
    OnGetText(const_cast<TField*>(this), text, false);
    return text;
}

QString TField::DisplayText() const
{
    QString text = GetDisplayText();
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    return text;
}

int32_t TField::AsInteger() const
{
    const int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        ConversionFailed("32-bit integer");
    return int32_t(v);
}

int64_t TField::AsLargeInt() const
{
    const QVariant& v = Value();
    if (v.isNull())
        return 0;
    // Dates, currency and BCD go through AsFloat and Round, so a date-time gives its rounded day
    // count and a currency of 2.5 gives Round(2.5).
    if (IsDateTimeType(FDataType) || FDataType == ftCurrency || FDataType == ftBCD) {
        return Round(AsFloat());
    }
    int64_t i = 0;
    if (!TryToInt64(v, i))
        ConversionFailed("integer");
    return i;
}

double TField::AsFloat() const
{
    const QVariant& v = Value();
    if (v.isNull())
        return 0.0;
    // Date fields take the AsDateTime path, so text stored in a date field yields its day count
    // instead of failing as a number.
    if (IsDateTimeType(FDataType))
        return AsDateTime();
    double d = 0;
    if (!TryToDouble(v, d))
        ConversionFailed("number");
    return d;
}

Currency TField::AsCurrency() const
{
    const QVariant& v = Value();
    if (v.isNull())
        return Currency();
    int64_t scaled = 0;
    if (!TryToCurrency(v, scaled))
        ConversionFailed("currency");
    return Currency::FromRaw(scaled);
}

TDateTime TField::AsDateTime() const
{
    const QVariant& v = Value();
    if (v.isNull())
        return 0.0;
    TDateTime d = 0;
    if (!TryToDateTime(v, d))
        ConversionFailed("date and time");
    return d;
}

bool TField::AsBoolean() const
{
    const QVariant& v = Value();
    if (v.isNull())
        return false;
    bool b = false;
    if (!TryToBoolean(v, b))
        ConversionFailed("boolean");
    return b;
}

QByteArray TField::AsBytes() const
{
    const QVariant& v = Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // Values that are not bytes become the UTF-8 of AsString, which includes any OnGetText change;
    // null gives no bytes.
    return v.isNull() ? QByteArray() : AsString().toUtf8();
}

void TField::SaveToStream(TStream& Stream) const
{
    const QByteArray bytes = AsBytes();
    // A null field writes nothing to the stream.
    Stream.WriteBuffer(bytes.constData(), bytes.size());
}

TNumericField::TNumericField(TFieldType ADataType, int ASize) : TField(ADataType, ASize)
{
    SetAlignment(taRightJustify);
}

QString TFloatField::GetAsString() const
{
    // FloatText turns an unset precision of zero or less into 15 digits.
    return IsNull() ? QString() : FloatText(AsFloat(), FPrecision);
}

TCurrencyField::TCurrencyField(TFieldType ADataType, int ASize) : TFloatField(ADataType, ASize)
{
    SetCurrency(true);
}

// Goes through the exact scaled amount, so BCD text has at most four decimals and no trailing
// zeros.
QString TBCDField::GetAsString() const { return IsNull() ? QString() : CurrencyText(AsCurrency().Raw()); }

QString TBooleanField::GetAsString() const
{
    if (IsNull())
        return QString();
    return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}

QString TDateTimeField::GetAsString() const
{
    // DataType picks the form: date only, time only, or date with a time when one is set.
    return IsNull() ? QString() : DateTimeText(DataType(), AsDateTime());
}

// Each byte becomes one character, so the text is never rejected as invalid UTF-8.
QString TBlobField::GetAsString() const { return QString::fromLatin1(AsBytes()); }

QString TBlobField::GetDisplayText() const
{
    // Only graphic and memo fields name their own type; every other blob type shows as Blob.
    QString kind = QStringLiteral("(%1)").arg(FieldTypeName(DataType() == ftGraphic || DataType() == ftMemo
                                                                ? DataType()
                                                                : ftBlob));
    // Upper case marks content: "(MEMO)" when bytes are present, "(memo)" when the field is null
    // or empty.
    return IsNull() || AsBytes().isEmpty() ? kind.toLower() : kind.toUpper();
}

// Unlike TBlobField, byte values are decoded as UTF-8 through PlainText.
QString TMemoField::GetAsString() const { return PlainText(Value()); }

// --- TFields ---

TField* TFields::Fields(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("Field index out of range (%1 of %2)").arg(Index).arg(Count()));
    return FItems[size_t(Index)].get();
}

int TFields::IndexOf(const TField* Field) const
{
    // Matches by pointer identity, not by name.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Field)
            return int(i);
    return -1;
}

TField* TFields::FindField(const QString& Name) const
{
    // Case-insensitive; returns the first field whose name matches, or null if none does.
    for (const auto& f : FItems)
        if (f->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

}  // namespace ivo
