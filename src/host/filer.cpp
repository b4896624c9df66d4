/*
 * Reads and writes form files as text. TReader serves values from a tree of TFormValue:
 * ReadDefinedProperty records the sought name and value, calls the instance's DefineProperties,
 * and the one definition whose name matches hands the value to its reader proc, which consumes it
 * through Take while a stack of list frames tracks the position inside nested lists. TWriter
 * appends to FText, where FLevel counts object and item nesting and FListDepth counts open lists;
 * together they set every line's indentation. Reader errors carry the source name and line through
 * EFormError.
 */
#include "host/filer.h"

#include <charconv>
#include <cmath>

namespace ivo {

namespace {

// Spaces per nesting level; NewLine, BeginObject, EndObject, BeginProperty and EndItem all indent
// by Level times this.
constexpr int IndentWidth = 2;
// Strings longer than this are split into + continued pieces, and binary
// data into lines of this many hex digits, so form files stay readable in
// a diff.
constexpr qsizetype StringChunk = 64;
// 32 bytes become one line of 64 hex digits.
constexpr qsizetype BinaryBytesPerLine = 32;

// Characters that may stand inside quotes: control characters below 32 and DEL (127) are written
// as #code, so a tab becomes #9. A surrogate counts only as half of a complete pair, so a lone
// surrogate also becomes a #number.
bool WritesLiterally(QChar c, bool InPair)
{
    if (c.isSurrogate())
        return InPair;
    return c.unicode() >= 32 && c.unicode() != 127;
}

}  // namespace

// The message reads "Source, line N: what", and the source and line are also kept apart.
EFormError::EFormError(const QString& SourceName, int Line, const QString& What)
    : EReadError(QStringLiteral("%1, line %2: %3").arg(SourceName).arg(Line).arg(What)),
      FSourceName(SourceName),
      FLine(Line)
{
}

// The phrase used in "expected X, found Y" messages; any type not listed falls through to "a
// value".
QString ValueTypeDescription(TValueType Type)
{
    switch (Type) {
    case vaInteger: return QStringLiteral("an integer");
    case vaFloat: return QStringLiteral("a number");
    case vaString: return QStringLiteral("a string");
    case vaIdent: return QStringLiteral("an identifier");
    case vaNil: return QStringLiteral("nil");
    case vaSet: return QStringLiteral("a set");
    case vaList: return QStringLiteral("a list");
    case vaCollection: return QStringLiteral("an item list");
    case vaBinary: return QStringLiteral("binary data");
    }
    return QStringLiteral("a value");
}

// --- TReader ---

TReader::TReader(TComponent* Root, QString SourceName) : TFiler(Root), FSourceName(std::move(SourceName)) {}

// Only the first definition whose name matches, compared case-insensitively, reads the value;
// FFound makes later matches do nothing. After the proc runs, CheckAllRead throws if it took
// nothing or left a list open.
void TReader::DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc&, bool)
{
    if (!FSoughtValue || FFound || !ReadData || Name.compare(FSoughtName, Qt::CaseInsensitive) != 0)
        return;
    FFound = true;
    StartValue(*FSoughtValue);
    ReadData(*this);
    CheckAllRead();
}

// The value reaches the proc as a memory stream; ReadBinary has already taken it, so no
// CheckAllRead is needed.
void TReader::DefineBinaryProperty(const QString& Name, const TStreamProc& ReadData, const TStreamProc&, bool)
{
    if (!FSoughtValue || FFound || !ReadData || Name.compare(FSoughtName, Qt::CaseInsensitive) != 0)
        return;
    FFound = true;
    StartValue(*FSoughtValue);
    TMemoryStream stream;
    stream.SetData(ReadBinary());
    ReadData(stream);
}

// Returns whether any definition matched. The TClear guard resets the value, the sought value and
// the list stack on every exit, exceptions included, so a stray Peek or Take afterwards throws.
bool TReader::ReadDefinedProperty(TPersistent& Instance, const QString& Name, const TFormValue& Value)
{
    FSoughtName = Name;
    FSoughtValue = &Value;
    FFound = false;
    struct TClear {
        TReader& R;
        ~TClear() { R.FSoughtValue = nullptr; R.FValue = nullptr; R.FLists.clear(); }
    } clear{*this};
    Instance.DefineProperties(*this);
    return FFound;
}

// A property's value outside any list can be taken exactly once; the list stack starts empty.
void TReader::StartValue(const TFormValue& Value)
{
    FValue = &Value;
    FValueTaken = false;
    FLists.clear();
}

void TReader::CheckAllRead() const
{
    if (!FLists.empty())
        Error(FLists.back().List->Line, QStringLiteral("list of %1 was not read to its end").arg(FSoughtName));
    if (!FValueTaken)
        Error(FValue->Line, QStringLiteral("value of %1 was not read").arg(FSoughtName));
}

// Like Take but leaves the position where it is: outside lists it is the property's single value,
// inside them the next element of the innermost list.
const TFormValue& TReader::Peek() const
{
    if (!FValue)
        throw EReadError(QStringLiteral("No form value is being read"));
    if (FLists.empty()) {
        if (FValueTaken)
            Error(FValue->Line, QStringLiteral("expected a value, found the end of the property"));
        return *FValue;
    }
    const TListFrame& frame = FLists.back();
    if (frame.Next >= frame.List->Elements.size())
        Error(frame.List->Line, QStringLiteral("expected a value, found the end of the list"));
    return frame.List->Elements[frame.Next];
}

// Advances the innermost list's Next, or marks the whole value taken; Expected names the wanted
// kind in the error message.
const TFormValue& TReader::Take(const QString& Expected)
{
    if (!FValue)
        throw EReadError(QStringLiteral("No form value is being read"));
    if (FLists.empty()) {
        if (FValueTaken)
            Error(FValue->Line, QStringLiteral("expected %1, found the end of the property").arg(Expected));
        FValueTaken = true;
        return *FValue;
    }
    TListFrame& frame = FLists.back();
    if (frame.Next >= frame.List->Elements.size())
        Error(frame.List->Line, QStringLiteral("expected %1, found the end of the list").arg(Expected));
    return frame.List->Elements[frame.Next++];
}

TValueType TReader::NextValue() const
{
    return Peek().Type;
}

// The line for error messages: the next element of the innermost list, or the list's own line once
// its elements are used up; 0 when nothing is being read.
int TReader::Line() const
{
    if (!FValue)
        return 0;
    if (!FLists.empty()) {
        const TListFrame& frame = FLists.back();
        return frame.Next < frame.List->Elements.size() ? frame.List->Elements[frame.Next].Line : frame.List->Line;
    }
    return FValue->Line;
}

void TReader::Error(int Line, const QString& What) const
{
    throw EFormError(FSourceName, Line, What);
}

int64_t TReader::ReadInteger()
{
    const TFormValue& v = Take(QStringLiteral("an integer"));
    if (v.Type != vaInteger)
        Error(v.Line, QStringLiteral("expected an integer, found %1").arg(ValueTypeDescription(v.Type)));
    return v.Integer;
}

// Integers are accepted too, so 3 reads as 3.0.
double TReader::ReadFloat()
{
    const TFormValue& v = Take(QStringLiteral("a number"));
    if (v.Type == vaInteger)
        return double(v.Integer);
    if (v.Type != vaFloat)
        Error(v.Line, QStringLiteral("expected a number, found %1").arg(ValueTypeDescription(v.Type)));
    return v.Float;
}

QString TReader::ReadString()
{
    const TFormValue& v = Take(QStringLiteral("a string"));
    if (v.Type != vaString)
        Error(v.Line, QStringLiteral("expected a string, found %1").arg(ValueTypeDescription(v.Type)));
    return v.Text;
}

QString TReader::ReadIdent()
{
    const TFormValue& v = Take(QStringLiteral("an identifier"));
    if (v.Type != vaIdent)
        Error(v.Line, QStringLiteral("expected an identifier, found %1").arg(ValueTypeDescription(v.Type)));
    return v.Text;
}

// True and False match in any case; a wrong identifier is quoted by its text in the message. Error
// always throws, so nothing follows it.
bool TReader::ReadBoolean()
{
    const TFormValue& v = Take(QStringLiteral("True or False"));
    if (v.Type == vaIdent && v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.Type == vaIdent && v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    Error(v.Line, QStringLiteral("expected True or False, found %1")
                      .arg(v.Type == vaIdent ? v.Text : ValueTypeDescription(v.Type)));
}

QByteArray TReader::ReadBinary()
{
    const TFormValue& v = Take(QStringLiteral("binary data"));
    if (v.Type != vaBinary)
        Error(v.Line, QStringLiteral("expected binary data, found %1").arg(ValueTypeDescription(v.Type)));
    return v.Bytes;
}

// Pushes a frame at element 0; elements are then read with Take until EndOfList, and ReadListEnd
// pops it.
void TReader::ReadListBegin()
{
    const TFormValue& v = Take(QStringLiteral("a list"));
    if (v.Type != vaList)
        Error(v.Line, QStringLiteral("expected a list, found %1").arg(ValueTypeDescription(v.Type)));
    FLists.push_back({&v, 0});
}

// Also true outside any list.
bool TReader::EndOfList() const
{
    return FLists.empty() || FLists.back().Next >= FLists.back().List->Elements.size();
}

// Every element must have been read before the frame is popped.
void TReader::ReadListEnd()
{
    if (FLists.empty())
        Error(Line(), QStringLiteral("expected a value, found the end of a list that was not begun"));
    if (!EndOfList())
        Error(Line(), QStringLiteral("expected the end of the list, found %1").arg(ValueTypeDescription(Peek().Type)));
    FLists.pop_back();
}

// Takes one value whole; a list is skipped without entering it.
void TReader::SkipValue()
{
    Take(QStringLiteral("a value"));
}

// --- TWriter ---

TWriter::TWriter(TComponent* Root) : TFiler(Root) {}

// Writes nothing unless HasData; otherwise a complete "Name = value" line, and a proc that leaves
// a list open aborts with EWriteError.
void TWriter::DefineProperty(const QString& Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    BeginProperty(Name);
    WriteData(*this);
    if (FListDepth != 0)
        throw EWriteError(QStringLiteral("The writer of %1 left a list open").arg(Name));
    EndProperty();
}

// The proc fills the stream before BeginProperty, so a proc that throws leaves no half-written
// "Name = " in the text.
void TWriter::DefineBinaryProperty(const QString& Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    TMemoryStream stream;
    WriteData(stream);
    BeginProperty(Name);
    WriteBinary(stream.Data());
    EndProperty();
}

// Level times IndentWidth spaces after the line break.
void TWriter::NewLine(int Level)
{
    FText += QLatin1Char('\n');
    FText += QString(Level * IndentWidth, QLatin1Char(' '));
}

// Outside lists a value follows " = " on the property line; inside, each value gets its own line,
// one level deeper per open list.
void TWriter::BeginValue()
{
    if (FListDepth > 0)
        NewLine(FLevel + FListDepth);
}

void TWriter::WriteInteger(int64_t Value)
{
    BeginValue();
    FText += QString::number(Value);
}

void TWriter::WriteFloat(double Value)
{
    if (!std::isfinite(Value))
        throw EWriteError(QStringLiteral("Cannot store the number %1 in a form").arg(Value));
    // The shortest text that reads back as the same double. Negative zero
    // is written as 0, which is what "-0" reads back as.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value == 0 ? 0.0 : Value);
    BeginValue();
    FText += QString::fromLatin1(buffer, result.ptr - buffer);
}

void TWriter::WriteString(const QString& Value)
{
    BeginValue();
    if (Value.isEmpty()) {
        FText += QLatin1String("''");
        return;
    }
    // Pieces of 64 UTF-16 units, joined by " +" and continued one level deeper; a piece that would
    // split a surrogate pair takes one unit more. A 130-character string gives pieces 0–64, 64–128
    // and 128–130.
    for (qsizetype from = 0; from < Value.size();) {
        qsizetype to = std::min(Value.size(), from + StringChunk);
        if (to < Value.size() && Value[to - 1].isHighSurrogate() && Value[to].isLowSurrogate())
            ++to;
        if (from > 0) {
            FText += QLatin1String(" +");
            NewLine(FLevel + FListDepth + 1);
        }
        WriteStringChunk(Value, from, to);
        from = to;
    }
}

// Runs of literal characters go inside quotes, a quote doubled; other characters go as #code
// between runs. a'b followed by a tab becomes 'a''b'#9.
void TWriter::WriteStringChunk(const QString& Value, qsizetype From, qsizetype To)
{
    bool quoted = false;
    for (qsizetype i = From; i < To; ++i) {
        const QChar c = Value[i];
        // Pairs are checked only within the piece; WriteString never splits a pair between pieces,
        // so this sees each whole pair.
        const bool inPair = (c.isHighSurrogate() && i + 1 < To && Value[i + 1].isLowSurrogate()) ||
                            (c.isLowSurrogate() && i > From && Value[i - 1].isHighSurrogate());
        if (WritesLiterally(c, inPair)) {
            if (!quoted)
                FText += QLatin1Char('\'');
            quoted = true;
            FText += c;
            if (c == QLatin1Char('\''))
                FText += c;
        } else {
            if (quoted)
                FText += QLatin1Char('\'');
            quoted = false;
            FText += QLatin1Char('#') + QString::number(c.unicode());
        }
    }
    if (quoted)
        FText += QLatin1Char('\'');
}

void TWriter::WriteIdent(const QString& Value)
{
    if (!IsValidIdent(Value))
        throw EWriteError(QStringLiteral("\"%1\" is not an identifier").arg(Value));
    BeginValue();
    FText += Value;
}

void TWriter::WriteBoolean(bool Value)
{
    WriteIdent(Value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TWriter::WriteNil()
{
    BeginValue();
    FText += QLatin1String("nil");
}

// Members are joined as given, without being checked as identifiers.
void TWriter::WriteSet(const QStringList& Members)
{
    BeginValue();
    FText += QLatin1Char('[') + Members.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Empty data writes {}; otherwise each line of hex digits sits one level deeper than the value.
void TWriter::WriteBinary(const QByteArray& Value)
{
    BeginValue();
    FText += QLatin1Char('{');
    for (qsizetype from = 0; from < Value.size(); from += BinaryBytesPerLine) {
        NewLine(FLevel + FListDepth + 1);
        FText += QString::fromLatin1(Value.mid(from, BinaryBytesPerLine).toHex().toUpper());
    }
    FText += QLatin1Char('}');
}

// "$", upper-case hex, left-padded with zeros to Digits; longer values are not cut. 255 with 4
// digits gives $00FF.
void TWriter::WriteHex(uint64_t Value, int Digits)
{
    BeginValue();
    FText += QLatin1Char('$') + QString::number(Value, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

void TWriter::WriteListBegin()
{
    BeginValue();
    FText += QLatin1Char('(');
    ++FListDepth;
}

// The closing parenthesis follows the list's last value on the same line.
void TWriter::WriteListEnd()
{
    if (FListDepth == 0)
        throw EWriteError(QStringLiteral("A list was ended that was not begun"));
    --FListDepth;
    FText += QLatin1Char(')');
}

// "object Name: Class" or "inherited Name: Class", the name left out when empty; the object's
// properties are indented one level deeper until EndObject.
void TWriter::BeginObject(bool Inherited, const QString& Name, const QString& ClassName)
{
    FText += QString(FLevel * IndentWidth, QLatin1Char(' '));
    FText += Inherited ? QLatin1String("inherited ") : QLatin1String("object ");
    if (!Name.isEmpty())
        FText += Name + QLatin1String(": ");
    FText += ClassName + QLatin1Char('\n');
    ++FLevel;
}

void TWriter::EndObject()
{
    --FLevel;
    FText += QString(FLevel * IndentWidth, QLatin1Char(' ')) + QLatin1String("end\n");
}

// Each property starts outside any list.
void TWriter::BeginProperty(const QString& Name)
{
    FText += QString(FLevel * IndentWidth, QLatin1Char(' ')) + FPrefix + Name + QLatin1String(" = ");
    FListDepth = 0;
}

void TWriter::EndProperty()
{
    FText += QLatin1Char('\n');
}

// An item list is written as BeginItems, then BeginItem, properties and EndItem for each item,
// then EndItems; FLevel rises once for the list and once for each item.
void TWriter::BeginItems()
{
    BeginValue();
    FText += QLatin1Char('<');
    ++FLevel;
}

void TWriter::BeginItem()
{
    NewLine(FLevel);
    FText += QLatin1String("item\n");
    ++FLevel;
}

// "end" gets no line break; the next BeginItem or the property's EndProperty supplies it.
void TWriter::EndItem()
{
    --FLevel;
    FText += QString(FLevel * IndentWidth, QLatin1Char(' ')) + QLatin1String("end");
}

void TWriter::EndItems()
{
    --FLevel;
    FText += QLatin1Char('>');
}

}  // namespace ivo
