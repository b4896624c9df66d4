/*
 * Implements the typed values and their factory. Each kind keeps one native payload and converts
 * it in its As… readers and writers. The base raises EKelAbstractError for text, integer and date
 * reads and for any write a kind does not override, and gives zero or false for the other reads.
 * Blob kinds keep bytes in a stream: text is stored as marked UTF-16 and lines as 8-bit text, and
 * TKelMemo decodes both. Scalar kinds rebuild their stream and list from AsString on each call.
 */
#include "values/keldata.h"

#include "values/kelcurr.h"
#include "values/kelfloat.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ivo {

namespace {

// Indexed by TKelDataTypes ordinal, so the order here must follow the enum's.
const char* const KindNames[] = {"TKelUnknown",  "TKelString", "TKelFloat", "TKelInteger",
                                 "TKelBoolean",  "TKelDateTime", "TKelBlob", "TKelMemo",
                                 "TKelGraphic",  "TKelCurrency"};

const QString& BlobTextRefused()
{
    static const QString text = QStringLiteral("I am not allowing blob or graphic value AsString.");
    return text;
}

const QString& UnknownTypeText()
{
    static const QString text = QStringLiteral("Unknown type, check to see if field exists.");
    return text;
}

QByteArray Utf16LittleEndian(const QString& Text)
{
    // No byte-order mark is written; callers that need one put it in front.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(Text);
}

// Rewinds after filling, so a reader starts at the first byte whatever position the stream had.
void ReplaceContent(TMemoryStream& Stream, const QByteArray& Bytes)
{
    Stream.Clear();
    Stream.SetData(Bytes);
    Stream.SetPosition(0);
}

// Decodes bytes by their byte-order mark; without one they are in the
// system's 8-bit encoding.
QString DecodeText(const QByteArray& Bytes)
{
    // The UTF-16 marks are tested before the UTF-8 one, and each mark is cut off before decoding.
    // Bytes with no mark, as SetAsStrings writes them, fall through to the 8-bit decoder.
    if (Bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(Bytes.mid(2));
    if (Bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(Bytes.mid(2));
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    return QString::fromLocal8Bit(Bytes);
}

QStringList SplitLines(const QString& Text)
{
    QString normal = Text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    if (normal.isEmpty())
        return {};
    // For example, "a\r\nb\n" gives "a" and "b", and "a\r\rb" gives "a", an empty line and "b".
    QStringList lines = normal.split(u'\n');
    // A final line break ends the last line rather than starting a new one.
    if (normal.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

// The message names the kind, the variant's type and its text, as in: A TKelInteger value cannot
// hold QString 'abc'.
[[noreturn]] void RaisePayload(const char* Kind, const QVariant& Value)
{
    throw EConvertError(QStringLiteral("A %1 value cannot hold %2 '%3'")
                            .arg(QLatin1String(Kind), QLatin1String(Value.typeName()), Value.toString()));
}

}  // namespace

// --- TKelData ----------------------------------------------------------------

TKelData::TKelData(TKelDataTypes DataType) : FDataType(DataType) {}

TKelData::~TKelData() = default;

const char* TKelData::KindName() const
{
    // FDataType is unsigned, so only an ordinal past dtypeCurrency, set through SetDataType, needs
    // the fallback name.
    return FDataType <= dtypeCurrency ? KindNames[FDataType] : "TKelData";
}

void TKelData::RaiseAbstract(const char* Operation) const
{
    throw EKelAbstractError(QStringLiteral("%1 does not define %2").arg(QLatin1String(KindName()),
                                                                        QLatin1String(Operation)));
}

void TKelData::RequireKind(const TKelData& Data, bool Accepted) const
{
    if (!Accepted)
        throw EConvertError(QStringLiteral("A %1 value cannot be copied into a %2 value")
                                .arg(QLatin1String(Data.KindName()), QLatin1String(KindName())));
}

QString TKelData::GetAsString() { RaiseAbstract("AsString"); }
int32_t TKelData::GetAsInteger() { RaiseAbstract("AsInteger"); }
// Float, currency and Boolean reads default to zero or false instead of raising.
double TKelData::GetAsFloat() { return 0.0; }
Currency TKelData::GetAsCurrency() { return Currency(); }
TDateTime TKelData::GetAsDateTime() { RaiseAbstract("AsDateTime"); }
bool TKelData::GetAsBoolean() { return false; }
TMemoryStream& TKelData::GetAsStream() { return TextStream(); }
const QStringList& TKelData::GetAsStrings() { return TextLines(); }

void TKelData::SetAsString(const QString&) { RaiseAbstract("setting AsString"); }
void TKelData::SetAsInteger(int32_t) { RaiseAbstract("setting AsInteger"); }
void TKelData::SetAsFloat(double) { RaiseAbstract("setting AsFloat"); }
void TKelData::SetAsCurrency(Currency) { RaiseAbstract("setting AsCurrency"); }
void TKelData::SetAsDateTime(TDateTime) { RaiseAbstract("setting AsDateTime"); }
void TKelData::SetAsBoolean(bool) { RaiseAbstract("setting AsBoolean"); }
void TKelData::SetAsStream(TStream&) { RaiseAbstract("setting AsStream"); }
void TKelData::SetAsStrings(const QStringList&) { RaiseAbstract("setting AsStrings"); }

// The base accepts and ignores any payload and any copy; each kind overrides what it stores.
void TKelData::SetValue(const QVariant&) {}
void TKelData::SetData(TKelData&) {}

// Only IsNull lives here; each kind's Reset calls this and then clears its payload.
void TKelData::Reset()
{
    FIsNull = false;
}

QString TKelData::AsFormat(TKelRootFormat& Format)
{
    return Format.FormatAsString(*this);
}

TMemoryStream& TKelData::TextStream()
{
    // AsString is read before the stream is touched, so a kind whose AsString raises leaves the
    // earlier stream content alone. The stream is made once and reused, which is why the reference
    // lasts only until the next call.
    const QString text = AsString();
    if (!FReturnStream)
        FReturnStream = std::make_unique<TMemoryStream>();
    ReplaceContent(*FReturnStream, Utf16LittleEndian(text));
    return *FReturnStream;
}

const QStringList& TKelData::TextLines()
{
    // One line holding the whole text, breaks included; only TKelMemo splits at line breaks.
    const QString text = AsString();
    FStrings.clear();
    FStrings.append(text);
    return FStrings;
}

// --- TKelString ----------------------------------------------------------------

void TKelString::SetValue(const QVariant& Value) { FValueString = Value.toString(); }

void TKelString::SetData(TKelData& Data)
{
    // Any kind copies in as its text, so a blob source raises through its AsString before anything
    // changes.
    FValueString = Data.AsString();
    SetIsNull(Data.IsNull());
}

void TKelString::Reset()
{
    TKelData::Reset();
    FValueString.clear();
}

QString TKelString::GetAsString() { return FValueString; }
int32_t TKelString::GetAsInteger() { return StrToInt(FValueString); }

double TKelString::GetAsFloat()
{
    double value = 0;
    // Text that does not parse under FormatSettings() reads as 0 instead of raising.
    return TryStrToFloat(FValueString, value, FormatSettings()) ? value : 0.0;
}

TDateTime TKelString::GetAsDateTime() { return StrToDateTime(FValueString); }

bool TKelString::GetAsBoolean()
{
    // Only the first character counts: "yes" and "True" read true, while "" and "no" read false.
    return !FValueString.isEmpty() && QStringView(u"TtYy").contains(FValueString[0]);
}

void TKelString::SetAsString(const QString& Value) { FValueString = Value; }
void TKelString::SetAsInteger(int32_t Value) { FValueString = IntToStr(Value); }
void TKelString::SetAsFloat(double Value) { FValueString = FloatToStr(Value); }
void TKelString::SetAsDateTime(TDateTime Value) { FValueString = DateToStr(Value); }
void TKelString::SetAsBoolean(bool Value) { FValueString = Value ? QStringLiteral("True") : QStringLiteral("False"); }

// --- TKelInteger ---------------------------------------------------------------

void TKelInteger::SetValue(const QVariant& Value)
{
    bool ok = false;
    const int32_t number = Value.toInt(&ok);
    // Text that is no number, such as "abc", raises, and the old integer stays.
    if (!ok)
        RaisePayload(KindName(), Value);
    FValueInteger = number;
}

void TKelInteger::SetData(TKelData& Data)
{
    // Goes through AsInteger, so a source without an integer reading, such as TKelDateTime, raises
    // EKelAbstractError.
    FValueInteger = Data.AsInteger();
    SetIsNull(Data.IsNull());
}

void TKelInteger::Reset()
{
    TKelData::Reset();
    FValueInteger = 0;
}

QString TKelInteger::GetAsString() { return IntToStr(FValueInteger); }
int32_t TKelInteger::GetAsInteger() { return FValueInteger; }
double TKelInteger::GetAsFloat() { return FValueInteger; }
bool TKelInteger::GetAsBoolean() { return FValueInteger != 0; }
void TKelInteger::SetAsString(const QString& Value) { FValueInteger = StrToInt(Value); }
void TKelInteger::SetAsInteger(int32_t Value) { FValueInteger = Value; }
void TKelInteger::SetAsFloat(double Value) { FValueInteger = KelTruncToInteger(Value); }
void TKelInteger::SetAsBoolean(bool Value) { FValueInteger = Value ? 1 : 0; }

// --- TKelDateTime --------------------------------------------------------------

void TKelDateTime::SetValue(const QVariant& Value)
{
    // The exact date types are tested first, and a QDate counts from the start of its day; only
    // other payloads are read as a number of days.
    if (Value.metaType() == QMetaType::fromType<QDateTime>()) {
        FValueDateTime = QDateTimeToDateTime(Value.toDateTime());
        return;
    }
    if (Value.metaType() == QMetaType::fromType<QDate>()) {
        FValueDateTime = QDateTimeToDateTime(Value.toDate().startOfDay());
        return;
    }
    bool ok = false;
    const double days = Value.toDouble(&ok);
    if (!ok)
        RaisePayload(KindName(), Value);
    FValueDateTime = days;
}

void TKelDateTime::SetData(TKelData& Data)
{
    // A source that does not define AsDateTime, such as TKelInteger or TKelBoolean, raises before
    // anything changes.
    FValueDateTime = Data.AsDateTime();
    SetIsNull(Data.IsNull());
}

void TKelDateTime::Reset()
{
    TKelData::Reset();
    FValueDateTime = 0;
}

QString TKelDateTime::GetAsString()
{
    // 0 stands for no date, so it prints empty like a null value.
    if (FValueDateTime == 0 || IsNull())
        return QString();
    return DateToStr(FValueDateTime);
}

double TKelDateTime::GetAsFloat() { return FValueDateTime; }
TDateTime TKelDateTime::GetAsDateTime() { return FValueDateTime; }
// A date never reads as true, whatever its value.
bool TKelDateTime::GetAsBoolean() { return false; }
void TKelDateTime::SetAsString(const QString& Value) { FValueDateTime = StrToDateTime(Value); }
void TKelDateTime::SetAsFloat(double Value) { FValueDateTime = Value; }
void TKelDateTime::SetAsDateTime(TDateTime Value) { FValueDateTime = Value; }

// --- TKelBoolean ---------------------------------------------------------------

void TKelBoolean::SetValue(const QVariant& Value) { FValueBoolean = Value.toBool(); }

void TKelBoolean::SetData(TKelData& Data)
{
    FValueBoolean = Data.AsBoolean();
    SetIsNull(Data.IsNull());
}

void TKelBoolean::Reset()
{
    TKelData::Reset();
    FValueBoolean = false;
}

QString TKelBoolean::GetAsString() { return FValueBoolean ? QStringLiteral("True") : QStringLiteral("False"); }
int32_t TKelBoolean::GetAsInteger() { return FValueBoolean ? 1 : 0; }
double TKelBoolean::GetAsFloat() { return FValueBoolean ? 1.0 : 0.0; }
bool TKelBoolean::GetAsBoolean() { return FValueBoolean; }

void TKelBoolean::SetAsString(const QString& Value)
{
    // "1", "Yes" and "T" all store false, unlike TKelString's first-letter test.
    FValueBoolean = Value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TKelBoolean::SetAsInteger(int32_t Value) { FValueBoolean = Value != 0; }
void TKelBoolean::SetAsFloat(double Value) { FValueBoolean = Value != 0; }
void TKelBoolean::SetAsBoolean(bool Value) { FValueBoolean = Value; }

// --- Blob kinds ----------------------------------------------------------------

void TKelBlob::SetValue(const QVariant& Value)
{
    // A QString converts too, as its UTF-8 bytes. A payload that cannot become bytes raises, and
    // the old bytes stay.
    if (!Value.canConvert<QByteArray>())
        RaisePayload(KindName(), Value);
    ReplaceContent(FValueStream, Value.toByteArray());
}

void TKelBlob::SetData(TKelData& Data)
{
    TKelBlob* source = dynamic_cast<TKelBlob*>(&Data);
    RequireKind(Data, source != nullptr);
    // Copying a blob onto itself is skipped: ReplaceContent would clear the stream before reading
    // the bytes it refers to.
    if (source != this)
        ReplaceContent(FValueStream, source->FValueStream.Data());
    SetIsNull(Data.IsNull());
}

void TKelBlob::Reset()
{
    TKelData::Reset();
    FValueStream.Clear();
}

QString TKelBlob::GetAsString()
{
    throw Exception(BlobTextRefused());
}

TMemoryStream& TKelBlob::GetAsStream()
{
    FValueStream.SetPosition(0);
    return FValueStream;
}

const QStringList& TKelBlob::GetAsStrings()
{
    return TextLines();
}

void TKelBlob::SetAsString(const QString& Value)
{
    // Empty text stores no bytes at all, not even the mark. Other text is FF FE and then UTF-16LE,
    // which TKelMemo decodes by that mark.
    FValueStream.Clear();
    if (!Value.isEmpty())
        ReplaceContent(FValueStream, QByteArray("\xFF\xFE", 2) + Utf16LittleEndian(Value));
}

void TKelBlob::SetAsStream(TStream& Stream)
{
    // A blob handed its own AsStream already holds the content, and clearing it first would lose
    // it.
    if (&Stream == &FValueStream)
        return;
    // The source is read from its start, whatever its position was.
    Stream.SetPosition(0);
    ReplaceContent(FValueStream, Stream.ReadAll());
}

QString TKelMemo::GetAsString()
{
    // Bytes written by SetAsString (marked UTF-16) and by SetAsStrings (unmarked 8-bit) both
    // decode here.
    return DecodeText(ValueStream().Data());
}

const QStringList& TKelMemo::GetAsStrings()
{
    // Rebuilt from the bytes on every call, so edits to the stream show in the next list.
    Strings() = SplitLines(GetAsString());
    return Strings();
}

void TKelMemo::SetAsStrings(const QStringList& Value)
{
    Strings().clear();
    QByteArray bytes;
    // Each line, the last one too, ends with CR LF. SplitLines drops the final break, so ["a", ""]
    // comes back as ["a", ""] when the system encoding holds the text. An empty list stores no
    // bytes.
    for (const QString& line : Value)
        bytes += line.toLocal8Bit() + "\r\n";
    ReplaceContent(ValueStream(), bytes);
}

// Other blob kinds raise on AsString; this one gives the warning text, also as its single
// AsStrings line.
QString TKelUnknown::GetAsString()
{
    return UnknownTypeText();
}

std::unique_ptr<TKelData> KelCreateData(TKelDataTypes DataType)
{
    switch (DataType) {
    case dtypeString: return std::make_unique<TKelString>();
    case dtypeFloat: return std::make_unique<TKelFloat>();
    case dtypeInteger: return std::make_unique<TKelInteger>();
    case dtypeBoolean: return std::make_unique<TKelBoolean>();
    case dtypeDateTime: return std::make_unique<TKelDateTime>();
    case dtypeBlob: return std::make_unique<TKelBlob>();
    case dtypeMemo: return std::make_unique<TKelMemo>();
    case dtypeGraphic: return std::make_unique<TKelGraphic>();
    case dtypeCurrency: return std::make_unique<TKelCurrency>();
    // Any ordinal not listed, dtypeUnknown included, yields a TKelUnknown.
    default: return std::make_unique<TKelUnknown>();
    }
}

}  // namespace ivo
