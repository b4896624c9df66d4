/*
 * Turns UTF-8 form text into a TFormObject tree by recursive descent, without creating any
 * component. ParseTop reads exactly one top object. ParseObject reads an "object" or "inherited"
 * header, then a body of properties and nested objects up to "end". ParseValue picks the value's
 * kind from its first character. All steps share one position and one line counter, and each step
 * skips blanks before it looks at a token. Objects, lists and item lists count against a nesting
 * limit, and the first fault raises EFormError with the source name and a line.
 */
#include "host/formfile.h"

#include <cmath>

namespace ivo {

namespace {

// Objects, lists and item lists nest no deeper than this, so a damaged or
// hostile file cannot exhaust the stack.
constexpr int MaxNesting = 100;

// Identifiers are ASCII only: a letter or underscore first, so non-ASCII letters never start or
// continue a name.
bool IsIdentStart(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    // Used for "$" numbers, "#$" character codes and the digits of binary data in braces.
    return IsDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// A recursive-descent reader over the whole text. Every step checks that
// the text is there before it looks at it; the first fault raises.
class TFormParser {
public:
    // The whole byte text is decoded from UTF-8 once. A leading byte order mark is passed over by
    // starting at position 1, so it never reaches the first token.
    TFormParser(const QByteArray& Text, QString SourceName)
        : FText(QString::fromUtf8(Text)), FSource(std::move(SourceName))
    {
        if (FText.startsWith(QChar(0xFEFF)))
            FPos = 1;
    }

    TFormObject ParseTop()
    {
        SkipBlanks();
        // The file must begin with an object header; blanks are the only thing allowed before it.
        if (!AtObjectStart())
            Fail(QStringLiteral("expected \"object\" or \"inherited\""));
        TFormObject top = ParseObject();
        SkipBlanks();
        // Anything but blanks after the top object's "end" is refused, so a file holds exactly one
        // top object.
        if (!AtEnd())
            Fail(QStringLiteral("expected the end of the file after the top object"));
        return top;
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    // At the end, Peek gives a null QChar that equals none of the characters tested, so callers
    // can compare it without checking AtEnd first.
    QChar Peek() const { return AtEnd() ? QChar() : FText[FPos]; }

    // Describes the current token for error messages. A word is quoted whole. A control character
    // is given by its code, so a raw tab inside quotes gives "character #9". Any other character
    // is quoted alone.
    QString Found() const
    {
        if (AtEnd())
            return QStringLiteral("the end of the file");
        if (IsIdentStart(Peek()))
            return QLatin1Char('"') + PeekWord() + QLatin1Char('"');
        const QChar c = Peek();
        if (c.unicode() < 32 || c.unicode() == 127)
            return QStringLiteral("character #%1").arg(c.unicode());
        return QStringLiteral("\"%1\"").arg(c);
    }

    // Fail reports the current line. FailAt reports a line saved earlier, for errors found only
    // after scanning on from where the construct began.
    [[noreturn]] void Fail(const QString& Expected) const
    {
        throw EFormError(FSource, FLine, QStringLiteral("%1, found %2").arg(Expected, Found()));
    }
    [[noreturn]] void FailAt(int Line, const QString& What) const { throw EFormError(FSource, Line, What); }

    // Passes over spaces, tabs, CR and LF, counting each LF as a new line. Every other character
    // stops it.
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const QChar c = FText[FPos];
            if (c == QLatin1Char('\n'))
                ++FLine;
            else if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
                return;
            ++FPos;
        }
    }

    void Expect(QChar c, const QString& Expected)
    {
        SkipBlanks();
        if (Peek() != c)
            Fail(Expected);
        ++FPos;
    }

    // Reads the word ahead without moving. It returns an empty string when the current character
    // cannot continue an identifier.
    QString PeekWord() const
    {
        qsizetype end = FPos;
        while (end < FText.size() && IsIdentChar(FText[end]))
            ++end;
        return FText.mid(FPos, end - FPos);
    }

    // An identifier; dotted names (Font.Name, Form1.Table1) when Dotted.
    QString ReadIdent(bool Dotted, const QString& Expected)
    {
        SkipBlanks();
        if (!IsIdentStart(Peek()))
            Fail(Expected);
        const qsizetype start = FPos;
        for (;;) {
            while (!AtEnd() && IsIdentChar(Peek()))
                ++FPos;
            // With Dotted, a "." continues the name only if an identifier start follows at once.
            // "Font.Name" is returned whole, while "Font." or "Font. Name" fails.
            if (!Dotted || Peek() != QLatin1Char('.'))
                break;
            ++FPos;
            if (!IsIdentStart(Peek()))
                Fail(QStringLiteral("expected a name after \".\""));
        }
        return FText.mid(start, FPos - start);
    }

    // Keywords compare case-insensitively, so "END", "Object" and "NIL" all count.
    bool IsKeyword(const QString& Word, const char* Keyword) const
    {
        return Word.compare(QLatin1String(Keyword), Qt::CaseInsensitive) == 0;
    }

    // "object" or "inherited" starting a nested object, as opposed to a
    // property of that name (which is followed by "=").
    bool AtObjectStart()
    {
        // In "object = 5" or "object.X = 5" the word is a property name; in "object Panel1:
        // TPanel" it starts a child. Position and line are put back, so the caller reads again
        // from the same word.
        const QString word = PeekWord();
        if (!IsKeyword(word, "object") && !IsKeyword(word, "inherited"))
            return false;
        const qsizetype pos = FPos;
        const int line = FLine;
        FPos += word.size();
        SkipBlanks();
        const bool isProperty = Peek() == QLatin1Char('=') || Peek() == QLatin1Char('.');
        FPos = pos;
        FLine = line;
        return !isProperty;
    }

    // A failure ends the whole parse, so the depth need not be unwound when one is raised between
    // Enter and Leave.
    void Enter()
    {
        if (++FDepth > MaxNesting)
            Fail(QStringLiteral("expected at most %1 levels of nesting").arg(MaxNesting));
    }
    void Leave() { --FDepth; }

    TFormObject ParseObject()
    {
        Enter();
        TFormObject object;
        // Both callers have already skipped blanks, so this is the line of the keyword itself,
        // which is used later in "expected end" messages.
        object.Line = FLine;
        // AtObjectStart has already checked the keyword, so the empty expected text can never be
        // shown.
        object.Inherited = IsKeyword(ReadIdent(false, QString()), "inherited");
        // With a colon the first word is the name and the second the class ("object Panel1:
        // TPanel"). Without one the word is the class and the object has no name ("object
        // TPanel").
        const QString first = ReadIdent(false, QStringLiteral("expected a component name or class"));
        SkipBlanks();
        if (Peek() == QLatin1Char(':')) {
            ++FPos;
            object.Name = first;
            object.ClassName = ReadIdent(false, QStringLiteral("expected a class name after \":\""));
        } else {
            object.ClassName = first;
        }
        ParseObjectBody(object);
        Leave();
        return object;
    }

    void ParseObjectBody(TFormObject& Object)
    {
        // Properties and child objects may be interleaved; each list keeps its own order from the
        // file.
        for (;;) {
            SkipBlanks();
            // Running out of text inside a body names the object, or its class when it has no
            // name, and the line where it began.
            if (AtEnd())
                Fail(QStringLiteral("expected \"end\" of %1 begun on line %2")
                         .arg(Object.Name.isEmpty() ? Object.ClassName : Object.Name)
                         .arg(Object.Line));
            const QString word = PeekWord();
            // PeekWord reads the whole word, so a property named "ending" is not taken for "end".
            if (IsKeyword(word, "end")) {
                FPos += word.size();
                return;
            }
            if (AtObjectStart())
                Object.Children.push_back(ParseObject());
            else
                Object.Properties.push_back(ParseProperty());
        }
    }

    TFormProperty ParseProperty()
    {
        TFormProperty property;
        // Dotted names are allowed here, so "Font.Name = 'Arial'" gives one property whose name is
        // "Font.Name".
        property.Name = ReadIdent(true, QStringLiteral("expected a property name, \"object\" or \"end\""));
        property.Line = FLine;
        Expect(QLatin1Char('='), QStringLiteral("expected \"=\" after %1").arg(property.Name));
        property.Value = ParseValue();
        return property;
    }

    TFormValue ParseValue()
    {
        SkipBlanks();
        TFormValue value;
        value.Line = FLine;
        const QChar c = Peek();
        // A quote or "#" starts a string, and a digit, "-" or "$" starts a number. An identifier,
        // dotted or not, is vaIdent, except "nil" in any case, which becomes vaNil.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            value.Type = vaString;
            value.Text = ParseString();
        } else if (IsDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('$')) {
            ParseNumber(value);
        } else if (c == QLatin1Char('[')) {
            ParseSet(value);
        } else if (c == QLatin1Char('(')) {
            ParseList(value);
        } else if (c == QLatin1Char('<')) {
            ParseItems(value);
        } else if (c == QLatin1Char('{')) {
            ParseBinary(value);
        } else if (IsIdentStart(c)) {
            // IsIdentStart was just checked, so the empty expected text is never shown.
            value.Text = ReadIdent(true, QString());
            value.Type = IsKeyword(value.Text, "nil") ? vaNil : vaIdent;
        } else {
            Fail(QStringLiteral("expected a value"));
        }
        return value;
    }

    // A string is one or more pieces joined with nothing between them, as in 'a'#65'b'. A "+"
    // joins pieces across blanks and lines. Two quoted pieces with only a blank between them end
    // the value after the first piece.
    QString ParseString()
    {
        QString text;
        for (;;) {
            while (Peek() == QLatin1Char('\'') || Peek() == QLatin1Char('#')) {
                if (Peek() == QLatin1Char('\''))
                    ParseQuoted(text);
                else
                    ParseCharCode(text);
            }
            SkipBlanks();
            if (Peek() != QLatin1Char('+'))
                return text;
            ++FPos;
            SkipBlanks();
            // A "+" must be followed by another piece, so a trailing "+" fails.
            if (Peek() != QLatin1Char('\'') && Peek() != QLatin1Char('#'))
                Fail(QStringLiteral("expected a string after \"+\""));
        }
    }

    // A quoted piece cannot cross a line end. Inside it, two quotes in a row stand for one quote,
    // so 'it''s' reads as it's.
    void ParseQuoted(QString& Text)
    {
        const int line = FLine;
        ++FPos;
        for (;;) {
            if (AtEnd() || Peek() == QLatin1Char('\n') || Peek() == QLatin1Char('\r'))
                FailAt(line, QStringLiteral("expected the closing quote of a string"));
            const QChar c = FText[FPos];
            // Control characters are spelt #nnn; a raw one means damage.
            if (c.unicode() < 32 || c.unicode() == 127)
                Fail(QStringLiteral("expected printable text or #%1 outside the quotes").arg(c.unicode()));
            ++FPos;
            if (c != QLatin1Char('\'')) {
                Text += c;
                continue;
            }
            // A quote followed by another quote is an escaped quote and both are consumed; any
            // other character closes the piece.
            if (Peek() != QLatin1Char('\''))
                return;
            Text += c;
            ++FPos;
        }
    }

    // "#" with decimal digits, or "#$" with hex digits, gives one UTF-16 code unit; #65 and #$41
    // give the same character. With no digits the text is empty, toUInt fails, and the code is
    // refused like one above 65535.
    void ParseCharCode(QString& Text)
    {
        ++FPos;
        const bool hex = Peek() == QLatin1Char('$');
        if (hex)
            ++FPos;
        const qsizetype start = FPos;
        while (!AtEnd() && (hex ? IsHexDigit(Peek()) : IsDigit(Peek())))
            ++FPos;
        bool ok = false;
        const uint code = FText.mid(start, FPos - start).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code > 0xFFFF)
            Fail(QStringLiteral("expected a character code from 0 to 65535 after \"#\""));
        Text += QChar(char16_t(code));
    }

    void ParseNumber(TFormValue& Value)
    {
        const bool negative = Peek() == QLatin1Char('-');
        if (negative)
            ++FPos;
        if (Peek() == QLatin1Char('$')) {
            ++FPos;
            const qsizetype start = FPos;
            while (!AtEnd() && IsHexDigit(Peek()))
                ++FPos;
            bool ok = false;
            // Up to 16 hex digits fill 64 bits read as unsigned, then taken as signed:
            // $FFFFFFFFFFFFFFFF and -$1 both give -1. The length check also refuses more than 16
            // digits that start with zeros, which the conversion alone would accept.
            const qulonglong bits = FText.mid(start, FPos - start).toULongLong(&ok, 16);
            if (!ok || FPos - start > 16)
                Fail(QStringLiteral("expected up to 16 hex digits after \"$\""));
            Value.Type = vaInteger;
            Value.Integer = negative ? int64_t(0 - bits) : int64_t(bits);
            return;
        }
        if (!IsDigit(Peek()))
            Fail(QStringLiteral("expected a digit after \"-\""));
        const qsizetype start = negative ? FPos - 1 : FPos;
        bool isFloat = false;
        SkipDigits();
        // A decimal point needs a digit after it ("1." fails). Either a fraction or an exponent
        // makes the value a float, so 15 is an integer while 1.5 and 1e3 are floats.
        if (Peek() == QLatin1Char('.')) {
            isFloat = true;
            ++FPos;
            if (!IsDigit(Peek()))
                Fail(QStringLiteral("expected a digit after the decimal point"));
            SkipDigits();
        }
        if (Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E')) {
            isFloat = true;
            ++FPos;
            if (Peek() == QLatin1Char('+') || Peek() == QLatin1Char('-'))
                ++FPos;
            if (!IsDigit(Peek()))
                Fail(QStringLiteral("expected the digits of an exponent"));
            SkipDigits();
        }
        // A letter or digit right after the number, as in "12px", is refused rather than being
        // split into a number and an identifier.
        if (IsIdentChar(Peek()))
            Fail(QStringLiteral("expected a blank or a separator after a number"));
        const QString text = FText.mid(start, FPos - start);
        bool ok = false;
        if (isFloat) {
            Value.Type = vaFloat;
            Value.Float = text.toDouble(&ok);
            // An overflow such as 1e999 is refused whether the conversion marks it as failed or
            // gives infinity.
            if (!ok || !std::isfinite(Value.Float))
                FailAt(Value.Line, QStringLiteral("number %1 is out of range").arg(text));
        } else {
            Value.Type = vaInteger;
            Value.Integer = text.toLongLong(&ok);
            if (!ok)
                FailAt(Value.Line, QStringLiteral("integer %1 is out of range").arg(text));
        }
    }

    void SkipDigits()
    {
        while (!AtEnd() && IsDigit(Peek()))
            ++FPos;
    }

    // Sets hold plain identifiers separated by commas. "[]" is empty, and a trailing comma, as in
    // "[a,]", fails at ReadIdent. Sets hold no nested values, so they do not count toward the
    // nesting limit.
    void ParseSet(TFormValue& Value)
    {
        Value.Type = vaSet;
        ++FPos;
        SkipBlanks();
        if (Peek() == QLatin1Char(']')) {
            ++FPos;
            return;
        }
        for (;;) {
            TFormValue member;
            member.Type = vaIdent;
            member.Text = ReadIdent(false, QStringLiteral("expected a set member"));
            member.Line = FLine;
            Value.Elements.push_back(std::move(member));
            SkipBlanks();
            if (Peek() == QLatin1Char(']')) {
                ++FPos;
                return;
            }
            Expect(QLatin1Char(','), QStringLiteral("expected \",\" or \"]\" in a set"));
        }
    }

    // List elements are any values separated only by blanks, so lists can nest; a comma between
    // elements fails in ParseValue.
    void ParseList(TFormValue& Value)
    {
        Enter();
        Value.Type = vaList;
        ++FPos;
        for (;;) {
            SkipBlanks();
            if (Peek() == QLatin1Char(')')) {
                ++FPos;
                break;
            }
            // Tested after ")" because Peek at the end gives a null character, which is never ")".
            if (AtEnd())
                Fail(QStringLiteral("expected \")\" closing the list begun on line %1").arg(Value.Line));
            Value.Elements.push_back(ParseValue());
        }
        Leave();
    }

    // An item list is "<", then any number of "item ... end" blocks holding only properties, then
    // ">"; "<>" is empty.
    void ParseItems(TFormValue& Value)
    {
        Enter();
        Value.Type = vaCollection;
        ++FPos;
        for (;;) {
            SkipBlanks();
            if (Peek() == QLatin1Char('>')) {
                ++FPos;
                break;
            }
            if (!IsKeyword(PeekWord(), "item"))
                Fail(QStringLiteral("expected \"item\" or \">\" in the item list begun on line %1").arg(Value.Line));
            TFormCollectionItem item;
            item.Line = FLine;
            // PeekWord matched exactly "item", so skipping its four characters is exact; the "end"
            // below is skipped by three characters in the same way.
            FPos += 4;
            for (;;) {
                SkipBlanks();
                if (IsKeyword(PeekWord(), "end")) {
                    FPos += 3;
                    break;
                }
                if (AtEnd())
                    Fail(QStringLiteral("expected \"end\" of the item begun on line %1").arg(item.Line));
                item.Properties.push_back(ParseProperty());
            }
            Value.Items.push_back(std::move(item));
        }
        Leave();
    }

    // Hex digits between braces, with blanks and line breaks allowed between any of them; each
    // pair makes one byte, so "{0A 1B}" gives two bytes. An odd count is reported on the line of
    // the opening brace.
    void ParseBinary(TFormValue& Value)
    {
        Value.Type = vaBinary;
        ++FPos;
        QByteArray hex;
        for (;;) {
            SkipBlanks();
            if (Peek() == QLatin1Char('}')) {
                ++FPos;
                break;
            }
            if (!IsHexDigit(Peek()))
                Fail(QStringLiteral("expected hex digits or \"}\" in binary data"));
            // Peek is a hex digit here, so it is ASCII and narrowing it to char keeps it
            // unchanged.
            hex += char(Peek().unicode());
            ++FPos;
        }
        if (hex.size() % 2 != 0)
            FailAt(Value.Line, QStringLiteral("expected an even number of hex digits in binary data"));
        Value.Bytes = QByteArray::fromHex(hex);
    }

    // The decoded text. FPos indexes into it in UTF-16 units, FLine counts from 1, and FDepth
    // counts the constructs open at the moment.
    QString FText;
    QString FSource;
    qsizetype FPos = 0;
    int FLine = 1;
    int FDepth = 0;
};

}  // namespace

// A fresh parser is made for each call, so no state carries over from one parse to the next.
TFormObject ParseFormText(const QByteArray& Text, const QString& SourceName)
{
    return TFormParser(Text, SourceName).ParseTop();
}

}  // namespace ivo
