/*
 * Loads a delimited UTF-8 text file into the rows of a TTable whose TableName is a file path. The
 * whole file is decoded and split by TDelimitedReader into records of cells, and blank lines are
 * dropped. OpenTextTable then takes an optional "#types:" line and a header line, and checks every
 * remaining record's cell count against the column count. Each column's type is either declared or
 * guessed by TColumnTypeGuess, and the field definitions are added before each cell is converted
 * into FTextRows. Errors name the file and the line on which the offending record starts.
 */
#include "host/dbtables.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace ivo {

namespace {

// Text holds the value without its quotes. Quoted tells an empty quoted value ("") apart from an
// empty unquoted one, which later becomes null.
struct TTextCell {
    QString Text;
    bool Quoted = false;
};

// LineNo is the line the record starts on, which stays correct when a quoted value inside it spans
// line breaks.
struct TTextLine {
    int LineNo = 0;
    std::vector<TTextCell> Cells;
};

const QLatin1String TypesMarker("#types:");

// Splits delimited text into records. A quoted value may hold delimiters,
// doubled quotes and line breaks; each record remembers the line it starts on.
class TDelimitedReader {
public:
    TDelimitedReader(const QString& Text, QChar Delimiter, QChar Quote, const QString& FileName)
        : FText(Text), FDelimiter(Delimiter), FQuote(Quote), FFileName(FileName) {}

    // Returns false only at the end of the text. The last cell is always pushed, so an empty line
    // yields one empty cell. Example: the line a,"b""c" yields the cell "a" and the quoted cell
    // b"c.
    bool Read(TTextLine& Line)
    {
        if (FPos >= FText.size())
            return false;
        Line.LineNo = FLineNo;
        Line.Cells.clear();
        TTextCell cell;
        bool afterQuote = false;
        while (FPos < FText.size()) {
            const QChar c = FText[FPos++];
            // A "\r" followed by "\n" is skipped, so the pair counts as one line break and ends
            // the record once.
            if (c == QLatin1Char('\r') && FPos < FText.size() && FText[FPos] == QLatin1Char('\n'))
                continue;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                ++FLineNo;
                break;
            }
            if (c == FDelimiter) {
                Line.Cells.push_back(std::move(cell));
                cell = TTextCell();
                afterQuote = false;
            } else if (afterQuote) {
                // Only a delimiter or a line break may follow a closing quote, so "a"b fails.
                Fail(Line.LineNo, QStringLiteral("unexpected '%1' after a closing quote").arg(c));
            } else if (c == FQuote && cell.Text.isEmpty() && !cell.Quoted) {
                cell.Quoted = true;
                ReadQuoted(cell.Text, Line.LineNo);
                afterQuote = true;
            } else {
                cell.Text += c;
            }
        }
        Line.Cells.push_back(std::move(cell));
        return true;
    }

    [[noreturn]] void Fail(int LineNo, const QString& What) const
    {
        throw EDatabaseError(QStringLiteral("%1, line %2: %3").arg(FFileName).arg(LineNo).arg(What));
    }

private:
    // Reads from just past the opening quote up to the closing one, turning each doubled quote
    // into one. Each "\n" inside advances FLineNo, so later records keep their real line numbers.
    // If the text ends first, it fails naming StartLine.
    void ReadQuoted(QString& Text, int StartLine)
    {
        while (FPos < FText.size()) {
            const QChar c = FText[FPos++];
            if (c == FQuote) {
                if (FPos < FText.size() && FText[FPos] == FQuote) {
                    Text += FQuote;
                    ++FPos;
                    continue;
                }
                return;
            }
            if (c == QLatin1Char('\n'))
                ++FLineNo;
            Text += c;
        }
        Fail(StartLine, QStringLiteral("the quoted value is not closed"));
    }

    // A reference to the caller's string, which must outlive the reader.
    const QString& FText;
    QChar FDelimiter;
    QChar FQuote;
    QString FFileName;
    qsizetype FPos = 0;
    int FLineNo = 1;
};

// A quoted empty value ("") is not blank, so such a line stays a record.
bool IsBlankLine(const TTextLine& Line)
{
    return Line.Cells.size() == 1 && !Line.Cells[0].Quoted && Line.Cells[0].Text.trimmed().isEmpty();
}

// The narrowest type that reads every non-empty value of a column.
class TColumnTypeGuess {
public:
    // Each flag stays true only while every non-empty value seen fits that type. Values that are
    // only whitespace are ignored, and FMaxLength uses the untrimmed length.
    void See(const QString& Value)
    {
        const QString v = Value.trimmed();
        if (v.isEmpty())
            return;
        FSeen = true;
        FMaxLength = std::max(FMaxLength, int(Value.size()));
        static const QRegularExpression integer(QStringLiteral("^[+-]?(0|[1-9]\\d*)$"));
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        static const QRegularExpression time(QStringLiteral("^\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?$"));
        static const QRegularExpression dateTime(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?$"));
        if (FInteger && integer.match(v).hasMatch()) {
            bool ok = false;
            // toLongLong fails beyond the 64-bit range, and the column then is no integer at all.
            // Example: 2147483648 is an integer but sets FLarge.
            const qlonglong i = v.toLongLong(&ok);
            if (!ok)
                FInteger = FLarge = false;
            else if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
                FLarge = true;
        } else {
            FInteger = false;
        }
        // A leading zero ("01234") marks a code, not a number.
        static const QRegularExpression leadingZero(QStringLiteral("^[+-]?0\\d"));
        // The number pattern accepts forms such as "1.", ".5" and "2e3". Values like "007" fail
        // both the integer and the number tests.
        FNumber = FNumber && number.match(v).hasMatch() && !leadingZero.match(v).hasMatch();
        const QString lower = v.toLower();
        FBoolean = FBoolean && (lower == QLatin1String("true") || lower == QLatin1String("false"));
        FDate = FDate && date.match(v).hasMatch();
        FTime = FTime && time.match(v).hasMatch();
        // A plain date also counts as a date-time, but Type tests FDate first.
        FDateTime = FDateTime && (dateTime.match(v).hasMatch() || date.match(v).hasMatch());
    }

    // The tests run from narrowest to widest, so an integer column, which also passes FNumber,
    // stays integer. A column with no values is a string of size 0. Size is set only for a string
    // column that has values.
    TFieldType Type(int& Size) const
    {
        Size = 0;
        if (!FSeen)
            return ftString;
        if (FInteger)
            return FLarge ? ftLargeint : ftInteger;
        if (FNumber)
            return ftFloat;
        if (FBoolean)
            return ftBoolean;
        if (FDate)
            return ftDate;
        if (FTime)
            return ftTime;
        if (FDateTime)
            return ftDateTime;
        Size = FMaxLength;
        return ftString;
    }

private:
    bool FSeen = false;
    bool FInteger = true;
    bool FLarge = false;
    bool FNumber = true;
    bool FBoolean = true;
    bool FDate = true;
    bool FTime = true;
    bool FDateTime = true;
    int FMaxLength = 0;
};

// Refuses a path that is not a regular file before opening it. The decoder is stateless, and a
// leading byte order mark is removed.
QString ReadTextFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        throw EDatabaseError(QStringLiteral("Text table file not found: %1").arg(FileName));
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot read text table %1: %2").arg(FileName, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

void TTable::OpenTextTable()
{
    // A delimiter equal to the quote or to a line break would leave the reader unable to tell
    // cells apart.
    if (FDelimiter == FQuoteChar || FDelimiter == QLatin1Char('\n') || FDelimiter == QLatin1Char('\r'))
        throw EDatabaseError(QStringLiteral("%1: the delimiter must differ from the quote and line breaks").arg(DisplayName()));
    const QString text = ReadTextFile(FTableName);
    TDelimitedReader reader(text, FDelimiter, FQuoteChar, FTableName);

    std::vector<TTextLine> lines;
    TTextLine line;
    // Blank lines are dropped before the type and header lines are looked for, so those may follow
    // blank lines; LineNo still gives the real line.
    while (reader.Read(line))
        if (!IsBlankLine(line))
            lines.push_back(line);

    size_t next = 0;
    std::vector<QString> declared;
    int typesLine = 0;
    // Only the first kept line can be the type line, and the marker is matched without regard to
    // case. The marker is cut from the first cell, so "#types:integer,text" gives "integer" and
    // "text".
    if (next < lines.size() && lines[next].Cells[0].Text.startsWith(TypesMarker, Qt::CaseInsensitive)) {
        typesLine = lines[next].LineNo;
        lines[next].Cells[0].Text.remove(0, TypesMarker.size());
        for (const TTextCell& c : lines[next].Cells)
            declared.push_back(c.Text.trimmed());
        ++next;
    }

    QStringList names;
    int headerLine = 0;
    if (FHasHeader) {
        if (next >= lines.size())
            throw EDatabaseError(QStringLiteral("%1, line 1: the header line is missing").arg(FTableName));
        headerLine = lines[next].LineNo;
        for (const TTextCell& c : lines[next].Cells)
            names << c.Text.trimmed();
        ++next;
    } else {
        // Without a header, the column count comes from the first data line, or from the type line
        // when the file has no data lines.
        const size_t columns = next < lines.size() ? lines[next].Cells.size() : declared.size();
        for (size_t i = 0; i < columns; ++i)
            names << QStringLiteral("Field%1").arg(i + 1);
    }
    // The type line must give exactly one entry per column; an empty entry means the type is
    // guessed.
    if (!declared.empty() && declared.size() != size_t(names.size()))
        reader.Fail(typesLine, QStringLiteral("%1 types for %2 columns").arg(declared.size()).arg(names.size()));

    const size_t columns = size_t(names.size());
    for (size_t r = next; r < lines.size(); ++r)
        if (lines[r].Cells.size() != columns)
            reader.Fail(lines[r].LineNo, QStringLiteral("%1 values where the table has %2 columns")
                                             .arg(lines[r].Cells.size())
                                             .arg(columns));

    TFieldDefs& defs = FieldDefList();
    for (size_t i = 0; i < columns; ++i) {
        int size = 0;
        TFieldType type = ftUnknown;
        if (!declared.empty() && !declared[i].isEmpty()) {
            type = FieldTypeFromDeclaredType(declared[i], size);
            // A type word that FieldTypeFromDeclaredType does not know fails at the type line.
            if (type == ftUnknown)
                reader.Fail(typesLine, QStringLiteral("unknown column type '%1'").arg(declared[i]));
        } else {
            TColumnTypeGuess guess;
            for (size_t r = next; r < lines.size(); ++r)
                guess.See(lines[r].Cells[i].Text);
            type = guess.Type(size);
        }
        // An empty header name becomes FieldN by position. A name already defined fails at the
        // header line.
        const QString name = names[qsizetype(i)].isEmpty() ? QStringLiteral("Field%1").arg(i + 1) : names[qsizetype(i)];
        if (defs.IndexOf(name) >= 0)
            reader.Fail(headerLine, QStringLiteral("the column name '%1' appears twice").arg(name));
        defs.Add(name, type, size);
    }

    FTextRows.clear();
    FTextRows.reserve(lines.size() - next);
    for (size_t r = next; r < lines.size(); ++r) {
        TRecord record(columns);
        for (size_t i = 0; i < columns; ++i) {
            const TTextCell& cell = lines[r].Cells[i];
            // An unquoted empty cell stays null, while a quoted empty one is converted from empty
            // text.
            if (!cell.Quoted && cell.Text.isEmpty())
                continue;
            const QString context = QStringLiteral("%1, line %2, column '%3'")
                                        .arg(FTableName)
                                        .arg(lines[r].LineNo)
                                        .arg(defs[int(i)].Name());
            try {
                record[i] = NormalizeFieldValue(defs[int(i)].DataType(), cell.Text, context);
            } catch (const EConvertError& e) {
                // A conversion error is raised again as EDatabaseError, keeping its message.
                throw EDatabaseError(e.Message());
            }
        }
        FTextRows.push_back(std::move(record));
    }
    // Fetching starts again from the first row.
    FTextPos = 0;
}

}  // namespace ivo
