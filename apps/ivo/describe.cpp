// Describing a page file: the model ivo info prints as text or JSON.

#include "describe.h"

#include "cli.h"
#include "host/printers.h"
#include "printing/ivopset.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <utility>
#include <vector>

namespace ivo::cli {

namespace {

// --- Values ---

// "#rrggbb" for a colour, "system N" for a system colour by index, and the
// number in hexadecimal for anything else.
QString ColorText(TColor Color)
{
    // Tested from the top byte down: 0x8000000F gives "system 15", any other non-zero top byte
    // gives eight hex digits, and 0x000000FF gives "#ff0000", because GetRValue takes the low
    // byte.
    const auto value = uint32_t(Color);
    if ((value & 0xFF000000u) == 0x80000000u)
        return QStringLiteral("system %1").arg(value & 0xFFu);
    if ((value & 0xFF000000u) != 0)
        return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(Color), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(Color), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(Color), 2, 16, QLatin1Char('0'));
}

QJsonObject RectJson(const TRect& R)
{
    return QJsonObject{{QStringLiteral("left"), R.Left}, {QStringLiteral("top"), R.Top},
                       {QStringLiteral("right"), R.Right}, {QStringLiteral("bottom"), R.Bottom}};
}

// What a data block holds, told by its first bytes; empty when unknown.
QString DataFormat(const QByteArray& Data)
{
    // Matched as prefixes in the listed order, and the first match wins; the explicit lengths keep
    // zero bytes that a C-string constructor would stop at.
    static const std::pair<QByteArray, const char*> signatures[] = {
        {QByteArray("\x89PNG", 4), "png"},          {QByteArray("\xFF\xD8\xFF", 3), "jpeg"},
        {QByteArray("GIF8"), "gif"},                {QByteArray("BM"), "bmp"},
        {QByteArray("\xD7\xCD\xC6\x9A", 4), "wmf"}, {QByteArray("\x00\x00\x01\x00", 4), "ico"},
        {QByteArray("{\\rtf"), "rtf"},
    };
    for (const auto& [bytes, name] : signatures)
        if (Data.startsWith(bytes))
            return QLatin1String(name);
    // This format is told by four bytes at offset 40 rather than by a prefix, so the block needs
    // at least 44 bytes and is tested after the prefix list.
    if (Data.size() >= 44 && Data.mid(40, 4) == QByteArray(" EMF"))
        return QStringLiteral("emf");
    return QString();
}

QJsonObject PrinterInfoJson(const TIvoFilePrinterInfo& P)
{
    return QJsonObject{
        {QStringLiteral("Orientation"), P.Orientation}, {QStringLiteral("PaperSize"), P.PaperSize},
        {QStringLiteral("Length"), P.Length},           {QStringLiteral("Width"), P.Width},
        {QStringLiteral("Scale"), P.Scale},             {QStringLiteral("Copies"), P.Copies},
        {QStringLiteral("Source"), P.Source},           {QStringLiteral("PrintQuality"), P.PrintQuality},
        {QStringLiteral("Color"), P.Color},             {QStringLiteral("Duplex"), P.Duplex},
        {QStringLiteral("YResolution"), P.YResolution}, {QStringLiteral("TTOption"), P.TTOption},
        {QStringLiteral("CollatedCopies"), P.CollatedCopies},
    };
}

// The items of a printer-setup block as stored: lengths in tenths of a
// millimetre, codes as the driver numbers them. Only the items present.
struct TSetupItemCollector {
    // Keyed by each item type's Name; a name seen twice keeps its last value.
    QJsonObject Items;

    // IvoVisitSetupItems calls this once for each item it finds, with the value as stored and not
    // converted.
    template <class Item>
    void operator()(Item, const typename Item::TStored& Stored)
    {
        Items[QLatin1String(Item::Name)] = Stored;
    }
    // There is a single UnknownTag key, so with several unknown tags only the last one stays.
    void UnknownTag(int16_t Tag) { Items[QStringLiteral("UnknownTag")] = Tag; }
};

QJsonObject SetupJson(const QByteArray& Items)
{
    TSetupItemCollector collect;
    IvoVisitSetupItems(Items, collect);
    return collect.Items;
}

// Collects a record's fields by their names.
class TFieldCollector {
public:
    void operator()(const char* Name, int16_t V) { Add(Name, V); }
    void operator()(const char* Name, uint16_t V) { Add(Name, V); }
    void operator()(const char* Name, int32_t V)
    {
        // Only an int32 field named Color is turned into colour text, for example 255 into
        // "#ff0000"; other int32 fields stay numbers.
        if (qstrcmp(Name, "Color") == 0)
            Add(Name, ColorText(V));
        else
            Add(Name, V);
    }
    void operator()(const char* Name, bool V) { Add(Name, V); }
    void operator()(const char* Name, const TRect& R) { Add(Name, RectJson(R)); }
    void operator()(const char* Name, const QString& Text) { Add(Name, Text); }
    void operator()(const char* Name, const TIvoChars& Chars) { Add(Name, Chars.Text); }
    void operator()(const char* Name, const TIvoDataBlock& Block)
    {
        // A data block is reduced to its size plus a recognised format; its contents are never
        // copied into the description.
        QJsonObject data{{QStringLiteral("bytes"), Block.Data.size()}};
        const QString format = DataFormat(Block.Data);
        if (!format.isEmpty())
            data[QStringLiteral("format")] = format;
        Add(Name, data);
    }
    // Each point becomes a two-number array, which ValueText later prints as (x,y).
    void operator()(const char* Name, const TIvoPointList& List)
    {
        QJsonArray points;
        for (const TPoint& p : List.Points)
            points.append(QJsonArray{p.X, p.Y});
        Add(Name, points);
    }
    void operator()(const char* Name, const TIvoFilePrinterInfo& Info) { Add(Name, PrinterInfoJson(Info)); }
    void operator()(const char* Name, const TIvoSetupBlock& Block) { Add(Name, SetupJson(Block.Items)); }
    // Only the first rectangle is kept, under the field's name; the second is ignored.
    void FullRect(const char* Name, const TRect& Full, const TRect&) { (*this)(Name, Full); }
    static constexpr bool Ok() { return true; }

    QJsonObject Fields;

private:
    // A repeated name overwrites the earlier value.
    void Add(const char* Name, const QJsonValue& Value) { Fields[QLatin1String(Name)] = Value; }
};

// Collects the names a record's field list gives, in file order.
struct TFieldNameLister {
    // Filled in call order, which is the order the record's Fields function reports them;
    // RecordFieldNames uses this to order text output.
    QStringList Names;

    template <class T>
    void operator()(const char* Name, const T&) { Names << QLatin1String(Name); }
    void FullRect(const char* Name, const TRect&, const TRect&) { Names << QLatin1String(Name); }
};

// Walks one page: counts the records of each type and, when asked, keeps
// each record with its fields.
class TRecordLister {
public:
    // Counts is shared by the listers of all pages, so it adds up over the whole file; Start is
    // the offset of the page's first record.
    TRecordLister(TIvoIvoFile& File, int64_t Start, bool Keep, std::map<int, int>& Counts)
        : F(File), FStart(Start), FKeep(Keep), FCounts(Counts) {}

    template <class R>
    void operator()(const R& Record)
    {
        // Count grows for every record, whether or not its fields are kept.
        ++Count;
        ++FCounts[R::Type];
        if (FKeep) {
            TFieldCollector collect;
            R::Fields(Record, collect);
            Records.append(QJsonObject{{QStringLiteral("offset"), FStart},
                                       {QStringLiteral("type"), R::Type},
                                       {QStringLiteral("name"), IvoRecordTypeName(R::Type)},
                                       {QStringLiteral("fields"), collect.Fields}});
        }
        // After a record has been handed over, the stream sits at the next record, so this becomes
        // that record's offset; it relies on being called right after each read.
        FStart = F.ReadPosition();
    }
    // Unknown types are counted and, when kept, listed with an empty name and no fields.
    void Unknown(int Type)
    {
        ++Count;
        ++FCounts[Type];
        if (FKeep)
            Records.append(QJsonObject{{QStringLiteral("offset"), FStart}, {QStringLiteral("type"), Type},
                                       {QStringLiteral("name"), QString()}, {QStringLiteral("fields"), QJsonObject()}});
    }

    // The page-end record closes the walk without being handed over; it is
    // listed when it is there.
    void PageEnd()
    {
        // Peeks at the type word at FStart and then restores the saved position, so the caller's
        // stream position is left as it was.
        TIvoStream& stream = *F.Stream();
        const int64_t saved = stream.Position();
        stream.SetPosition(FStart);
        int16_t type = 0;
        // type starts at 0, so a short read never counts as a page end.
        const bool ended = stream.Read(&type, 2) == 2 && type == rtPageEnd;
        stream.SetPosition(saved);
        if (ended)
            (*this)(TIvoRecPageEnd());
    }

    int Count = 0;
    QJsonArray Records;

private:
    TIvoIvoFile& F;
    qint64 FStart;
    bool FKeep;
    std::map<int, int>& FCounts;
};

// --- Parts of the description ---

QJsonObject PaperJson(TIvoIvoFile& File, int Page)
{
    const TIvoPageSheet sheet = IvoPageSheet(File, Page);
    // A code without a documented size has no standard name.
    const bool named = sheet.PaperSize == DMPAPER_USER || PaperCodeSize(sheet.PaperSize) != TSize{};
    // Inches to millimetres, rounded to a tenth: 8.5 in gives qRound(2159.0) / 10 = 215.9.
    const auto mm = [](double Inches) { return qRound(Inches * 254) / 10.0; };
    return QJsonObject{
        {QStringLiteral("code"), sheet.PaperSize},
        {QStringLiteral("name"), named ? GetPaperName(sheet.PaperSize) : QString()},
        {QStringLiteral("widthMM"), mm(sheet.Width)},
        {QStringLiteral("lengthMM"), mm(sheet.Length)},
        {QStringLiteral("orientation"), sheet.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
    };
}

QString NameOf(int Index, std::initializer_list<const char*> Names)
{
    // An index inside the list picks its name; anything else, negative included, prints as a
    // number: style 2 gives "dot", 20 gives "20".
    return Index >= 0 && size_t(Index) < Names.size() ? QLatin1String(Names.begin()[Index]) : QString::number(Index);
}

QJsonObject ObjectJson(const TIvoIvoFileObject& Entry, int Number)
{
    // Number is the entry's index in the object table; a type outside the cases below leaves only
    // this key.
    QJsonObject object{{QStringLiteral("number"), Number}};
    switch (Entry.ObjectType) {
    case aotFont: {
        const TIvoLogFont& f = Entry.LogFont;
        object[QStringLiteral("kind")] = QStringLiteral("font");
        object[QStringLiteral("name")] = f.Name;
        object[QStringLiteral("size")] = f.Size;
        object[QStringLiteral("weight")] = f.Weight;
        // Any non-zero flag byte counts as set.
        object[QStringLiteral("italic")] = f.Italic != 0;
        object[QStringLiteral("underline")] = f.Underline != 0;
        object[QStringLiteral("strikeOut")] = f.StrikeOut != 0;
        object[QStringLiteral("escapement")] = f.Escapement;
        object[QStringLiteral("charSet")] = f.CharSet;
        object[QStringLiteral("color")] = ColorText(f.Color);
        break;
    }
    case aotPen:
        object[QStringLiteral("kind")] = QStringLiteral("pen");
        object[QStringLiteral("style")] = NameOf(Entry.LogPen.Style, {"solid", "dash", "dot", "dash-dot", "dash-dot-dot",
                                                                      "clear", "inside frame", "user style", "alternate"});
        object[QStringLiteral("width")] = Entry.LogPen.Width;
        object[QStringLiteral("mode")] = NameOf(Entry.LogPen.Mode, {"black", "white", "no-op", "not", "copy", "not-copy",
                                                                    "merge-pen-not", "mask-pen-not", "merge-not-pen",
                                                                    "mask-not-pen", "merge", "not-merge", "mask",
                                                                    "not-mask", "xor", "not-xor"});
        object[QStringLiteral("color")] = ColorText(Entry.LogPen.Color);
        break;
    case aotBrush:
        object[QStringLiteral("kind")] = QStringLiteral("brush");
        object[QStringLiteral("style")] = NameOf(Entry.LogBrush.Style, {"solid", "clear", "horizontal", "vertical",
                                                                        "forward diagonal", "backward diagonal",
                                                                        "cross", "diagonal cross"});
        object[QStringLiteral("color")] = ColorText(Entry.LogBrush.Color);
        break;
    case aotNone:
        object[QStringLiteral("kind")] = QStringLiteral("none");
        break;
    }
    return object;
}

QStringList FileProblems(TIvoIvoFile& File)
{
    QStringList problems;
    // Checks the counts in the file information against what the page index and the object table
    // actually hold.
    if (File.IvoFileInfo.Pages != File.PageCount())
        problems << QStringLiteral("the file information gives %1 pages, the page index holds %2")
                        .arg(File.IvoFileInfo.Pages)
                        .arg(File.PageCount());
    if (File.IvoFileInfo.Objects != File.Objects().size())
        problems << QStringLiteral("the file information gives %1 objects, the object table holds %2")
                        .arg(File.IvoFileInfo.Objects)
                        .arg(File.Objects().size());
    return problems;
}

// --- Text ---

QString ValueText(const QJsonValue& Value)
{
    switch (Value.type()) {
    case QJsonValue::String:
        // Strings are JSON-escaped by writing a one-element array and stripping its brackets, so
        // a"b prints as "a\"b" with its quotes.
        return QString::fromUtf8(QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    case QJsonValue::Bool:
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QString::number uses six significant digits, so whole values print without a decimal
        // point.
        return QString::number(Value.toDouble());
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue& item : Value.toArray()) {
            // A two-element array is taken for a point, so a point list reads [(1,2) (3,4)].
            if (item.isArray() && item.toArray().size() == 2)
                items << QStringLiteral("(%1,%2)").arg(ValueText(item[0]), ValueText(item[1]));
            else
                items << ValueText(item);
        }
        return QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = Value.toObject();
        // A four-key object with left is taken for a rectangle from RectJson; other objects print
        // as key=value pairs in QJsonObject's sorted key order.
        if (object.size() == 4 && object.contains(QStringLiteral("left")))
            return QStringLiteral("(%1,%2,%3,%4)")
                .arg(object[QStringLiteral("left")].toInt())
                .arg(object[QStringLiteral("top")].toInt())
                .arg(object[QStringLiteral("right")].toInt())
                .arg(object[QStringLiteral("bottom")].toInt());
        QStringList items;
        for (auto it = object.begin(); it != object.end(); ++it)
            items << it.key() + QLatin1Char('=') + ValueText(it.value());
        return QLatin1Char('{') + items.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    default:
        // Null and undefined values, such as a missing key, print as null.
        return QStringLiteral("null");
    }
}

// The line with its end of line, without the padding of an empty last column.
QString WithoutTrailingSpace(QString Line)
{
    // An entry with empty text, such as a none object, ends "  none   "; the chop removes those
    // spaces before the end of line is added.
    while (Line.endsWith(QLatin1Char(' ')))
        Line.chop(1);
    return Line + QLatin1Char('\n');
}

QString ObjectText(const QJsonObject& O)
{
    const QString kind = O[QStringLiteral("kind")].toString();
    QString text;
    if (kind == QLatin1String("font")) {
        QStringList style;
        style << QStringLiteral("weight %1").arg(O[QStringLiteral("weight")].toInt());
        for (const char* flag : {"italic", "underline", "strikeOut"})
            if (O[QLatin1String(flag)].toBool())
                style << QLatin1String(flag);
        if (const int escapement = O[QStringLiteral("escapement")].toInt())
            style << QStringLiteral("turned %1°").arg(escapement / 10.0);
        text = QStringLiteral("%1, %2 pt, %3, colour %4")
                   .arg(O[QStringLiteral("name")].toString())
                   .arg(O[QStringLiteral("size")].toInt())
                   .arg(style.join(QStringLiteral(", ")), O[QStringLiteral("color")].toString());
    } else if (kind == QLatin1String("pen")) {
        text = QStringLiteral("%1, width %2, %3, colour %4")
                   .arg(O[QStringLiteral("style")].toString())
                   .arg(O[QStringLiteral("width")].toInt())
                   .arg(O[QStringLiteral("mode")].toString(), O[QStringLiteral("color")].toString());
    } else if (kind == QLatin1String("brush")) {
        text = QStringLiteral("%1, colour %2").arg(O[QStringLiteral("style")].toString(), O[QStringLiteral("color")].toString());
    }
    return WithoutTrailingSpace(
        QStringLiteral("  %1  %2  %3").arg(O[QStringLiteral("number")].toInt(), 4).arg(kind, -5).arg(text));
}

QString RecordText(const QJsonObject& R)
{
    const int type = R[QStringLiteral("type")].toInt();
    const QJsonObject fields = R[QStringLiteral("fields")].toObject();
    QStringList parts;
    // Fields print in the record type's declared order rather than QJsonObject's sorted order;
    // fields missing from that list, as for unknown types, are not printed.
    for (const QString& name : RecordFieldNames(type))
        if (fields.contains(name))
            parts << name + QLatin1Char('=') + ValueText(fields[name]);
    const QString name = R[QStringLiteral("name")].toString();
    // Offset written as @N padded to eight columns, type right-aligned in four, and name padded to
    // seventeen, with "(unknown)" standing in for an empty name.
    return WithoutTrailingSpace(QStringLiteral("  %1  %2  %3  %4")
                                    .arg(QStringLiteral("@%1").arg(R[QStringLiteral("offset")].toInteger()), -8)
                                    .arg(type, 4)
                                    .arg(name.isEmpty() ? QStringLiteral("(unknown)") : name, -17)
                                    .arg(parts.join(QLatin1Char(' '))));
}

}  // namespace

// One case per record type in IVO_RECORD_TYPES; each runs its field list over a
// default-constructed record to learn the names, and an unlisted type gives an empty list.
QStringList RecordFieldNames(int Type)
{
    switch (Type) {
#define IVO_NAMES_CASE(Name)                                \
    case TIvoRec##Name::Type: {                             \
        const TIvoRec##Name record{};                       \
        TFieldNameLister names;                             \
        TIvoRec##Name::Fields(record, names);               \
        return names.Names;                                 \
    }
        IVO_RECORD_TYPES(IVO_NAMES_CASE)
#undef IVO_NAMES_CASE
    default:
        return QStringList();
    }
}

// Builds the JSON model of the whole file; DescriptionText reads only this model, so text and JSON
// output share one source.
QJsonObject DescribePageFile(TIvoIvoFile& File, const QString& FileName, bool Records)
{
    QJsonObject result;
    result[QStringLiteral("file")] = FileName;
    result[QStringLiteral("version")] = double(File.Version());
    result[QStringLiteral("description")] = File.Description();
    result[QStringLiteral("pageCount")] = File.PageCount();
    result[QStringLiteral("pixelsPerInch")] =
        QJsonObject{{QStringLiteral("x"), File.PixelsPerInchX()}, {QStringLiteral("y"), File.PixelsPerInchY()}};
    result[QStringLiteral("userDataBytes")] = qint64(File.UserStream().Size());

    // std::map keeps types in ascending order, so recordCounts comes out sorted by type.
    std::map<int, int> counts;
    QJsonArray pages;
    for (int page = 1; page <= File.PageCount(); ++page) {
        // A fresh lister for each page starts at that page's offset and shares counts with the
        // others.
        TRecordLister lister(File, File.PagePos(page), Records, counts);
        // The page end is only looked for when VisitPage reports that the walk went through.
        if (File.VisitPage(page, lister))
            lister.PageEnd();
        QJsonObject entry{{QStringLiteral("page"), page},
                          {QStringLiteral("offset"), File.PagePos(page)},
                          {QStringLiteral("paper"), PaperJson(File, page)},
                          {QStringLiteral("recordCount"), lister.Count}};
        // records is present only when asked for; DescriptionText uses its presence to decide
        // which pages to list.
        if (Records)
            entry[QStringLiteral("records")] = lister.Records;
        pages.append(entry);
    }
    result[QStringLiteral("pages")] = pages;

    QJsonArray objects;
    for (size_t i = 0; i < File.Objects().size(); ++i)
        objects.append(ObjectJson(*File.Objects()[i], int(i)));
    result[QStringLiteral("objects")] = objects;

    QJsonArray recordCounts;
    for (const auto& [type, count] : counts)
        recordCounts.append(QJsonObject{{QStringLiteral("type"), type},
                                        {QStringLiteral("name"), IvoRecordTypeName(type)},
                                        {QStringLiteral("count"), count}});
    result[QStringLiteral("recordCounts")] = recordCounts;

    QStringList problems = FileProblems(File);
    // Page checks run over pages 1 through PageCount, and only when there is at least one page.
    if (File.PageCount() > 0)
        for (const TPageProblem& problem : PageProblems(File, 1, File.PageCount()))
            problems << problem.Text;
    result[QStringLiteral("problems")] = QJsonArray::fromStringList(problems);
    return result;
}

QString DescriptionText(const QJsonObject& D)
{
    const QJsonObject ppi = D[QStringLiteral("pixelsPerInch")].toObject();
    QString text;
    text += QStringLiteral("File         %1\n").arg(D[QStringLiteral("file")].toString());
    // Version is shown with one decimal.
    text += QStringLiteral("Version      %1\n").arg(D[QStringLiteral("version")].toDouble(), 0, 'f', 1);
    text += QStringLiteral("Description  %1\n").arg(D[QStringLiteral("description")].toString());
    text += QStringLiteral("Pages        %1\n").arg(D[QStringLiteral("pageCount")].toInt());
    text += QStringLiteral("Resolution   %1 x %2 pixels per inch\n")
                .arg(ppi[QStringLiteral("x")].toInt())
                .arg(ppi[QStringLiteral("y")].toInt());
    text += QStringLiteral("User data    %1 bytes\n").arg(D[QStringLiteral("userDataBytes")].toInteger());

    const QJsonArray pages = D[QStringLiteral("pages")].toArray();
    // The page table and its header are left out for a file with no pages.
    if (!pages.isEmpty()) {
        text += QStringLiteral("\nPage  Paper             Size (mm)        Orientation  Records\n");
        for (const QJsonValue& value : pages) {
            const QJsonObject page = value.toObject();
            const QJsonObject paper = page[QStringLiteral("paper")].toObject();
            const QString name = paper[QStringLiteral("name")].toString();
            const QString code = QString::number(paper[QStringLiteral("code")].toInt());
            text += QStringLiteral("%1  %2  %3  %4  %5\n")
                        .arg(page[QStringLiteral("page")].toInt(), 4)
                        .arg(name.isEmpty() ? QStringLiteral("code ") + code : QStringLiteral("%1 (%2)").arg(name, code), -16)
                        .arg(QStringLiteral("%1 x %2")
                                 .arg(paper[QStringLiteral("widthMM")].toDouble(), 0, 'f', 1)
                                 .arg(paper[QStringLiteral("lengthMM")].toDouble(), 0, 'f', 1),
                             -15)
                        .arg(paper[QStringLiteral("orientation")].toString(), -11)
                        .arg(page[QStringLiteral("recordCount")].toInt(), 7);
        }
    }

    const QJsonArray objects = D[QStringLiteral("objects")].toArray();
    text += QStringLiteral("\nObjects (%1)\n").arg(objects.size());
    for (const QJsonValue& value : objects)
        text += ObjectText(value.toObject());

    text += QStringLiteral("\nRecords by type\n");
    for (const QJsonValue& value : D[QStringLiteral("recordCounts")].toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry[QStringLiteral("name")].toString();
        text += QStringLiteral("  %1  %2  %3\n")
                    .arg(entry[QStringLiteral("type")].toInt(), 4)
                    .arg(name.isEmpty() ? QStringLiteral("(unknown)") : name, -17)
                    .arg(entry[QStringLiteral("count")].toInt(), 7);
    }

    // Per-page record lists appear only for pages that carry a records key.
    for (const QJsonValue& value : pages) {
        const QJsonObject page = value.toObject();
        if (!page.contains(QStringLiteral("records")))
            continue;
        text += QStringLiteral("\nRecords of page %1\n").arg(page[QStringLiteral("page")].toInt());
        for (const QJsonValue& record : page[QStringLiteral("records")].toArray())
            text += RecordText(record.toObject());
    }

    const QJsonArray problems = D[QStringLiteral("problems")].toArray();
    // The Problems section is left out when nothing was found.
    if (!problems.isEmpty()) {
        text += QStringLiteral("\nProblems\n");
        for (const QJsonValue& problem : problems)
            text += QStringLiteral("  %1\n").arg(problem.toString());
    }
    return text;
}

}  // namespace ivo::cli
