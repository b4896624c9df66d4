/*
 * Writes a report's pages as an Excel workbook. Each page is played through the text filter into
 * placed texts; TGrid gathers them into rows by their tops and columns by anchor and position, and
 * RepeatedRows finds the header and footer rows pages share so they can be kept once. CellsOf
 * joins the texts of a row that fall in one column into a cell, and IvoCellValue reads its text
 * back as a number or date with a format picture; AlignGrouping evens out a column's grouping.
 * TWorkbookWriter writes the cells through libxlsxwriter, loaded on first use, into a staged file
 * committed only after the workbook is closed.
 */
#include "rtf/ivoxxlsx.h"

#include "host/formatting.h"
#include "host/richedit.h"
#include "host/savefile.h"
#include "host/sharedlibrary.h"
#include "host/sysutils.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace ivo {

// --- Reading values back from texts ---

namespace {

// Digits with the thousand separator only between groups of three, then the
// decimals: the shapes FormatFloat and FormatCurr print.
bool ParseDigits(const QString& Text, const TFormatSettings& Settings, double& Value, int& Decimals, bool& Grouped)
{
    // The whole part is either groups of three after one to three digits, each group led by the
    // thousand separator, or plain digits; then optional decimals after the decimal separator.
    // With ',' and '.', "1,234.50" matches, "12,34" does not.
    const QString pattern = QStringLiteral("^(\\d{1,3}(?:%1\\d{3})+|\\d+)(?:%2(\\d+))?$")
                                .arg(QRegularExpression::escape(QString(Settings.ThousandSeparator)),
                                     QRegularExpression::escape(QString(Settings.DecimalSeparator)));
    const QRegularExpression shape(pattern);
    const QRegularExpressionMatch match = shape.match(Text);
    if (!match.hasMatch())
        return false;
    QString whole = match.captured(1);
    Grouped = whole.contains(Settings.ThousandSeparator);
    whole.remove(Settings.ThousandSeparator);
    // "007" is a code, not the number 7.
    if (whole.size() > 1 && whole.startsWith(u'0'))
        return false;
    const QString decimals = match.captured(2);
    Decimals = int(decimals.size());
    bool ok = false;
    // Rebuilt with '.' so the conversion reads it whatever the settings: "1,234.50" becomes
    // "1234.50", 1234.5 with Decimals 2 and Grouped true.
    Value = (whole + QLatin1Char('.') + (decimals.isEmpty() ? QStringLiteral("0") : decimals)).toDouble(&ok);
    return ok && std::isfinite(Value);
}

QString NumberPicture(int Decimals, bool Grouped)
{
    // Decimals 2 and grouped give "#,##0.00"; no decimals, ungrouped give "0".
    QString picture = Grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (Decimals > 0)
        picture += QLatin1Char('.') + QString(Decimals, u'0');
    return picture;
}

bool ParseNumber(QString Text, TIvoCellValue& Cell)
{
    const TFormatSettings& settings = FormatSettings();
    Text = Text.trimmed();
    if (Text.isEmpty())
        return false;
    bool negative = false;
    // "(1,234.00)" is taken as negative, and only "1,234.00" is read further.
    const bool parenthesised = Text.startsWith(u'(') && Text.endsWith(u')');
    if (parenthesised) {
        negative = true;
        Text = Text.mid(1, Text.size() - 2).trimmed();
    }
    const auto takeMinus = [&] {
        // A minus at either end is taken once, and not at all inside parentheses.
        if (!negative && (Text.startsWith(u'-') || Text.endsWith(u'-'))) {
            negative = true;
            Text = Text.startsWith(u'-') ? Text.mid(1).trimmed() : Text.chopped(1).trimmed();
        }
    };
    takeMinus();
    QString prefix, suffix;
    const QString currency = settings.CurrencyString;
    if (!currency.isEmpty() && Text.startsWith(currency)) {
        prefix = currency;
        Text = Text.mid(currency.size());
    } else if (!currency.isEmpty() && Text.endsWith(currency)) {
        suffix = currency;
        Text.chop(currency.size());
    }
    // A space between currency and digits is kept in the picture, so the cell shows as the report
    // did.
    const bool spaced = Text.startsWith(u' ') || Text.endsWith(u' ');
    Text = Text.trimmed();
    // Taken again after the currency, so a minus before or after the currency symbol is read
    // alike.
    takeMinus();
    bool percent = false;
    // A percent sign is read only without a currency: "12.5%" becomes 0.125 with picture "0.0%".
    if (prefix.isEmpty() && suffix.isEmpty() && Text.endsWith(u'%')) {
        percent = true;
        Text = Text.chopped(1).trimmed();
    }
    double value = 0;
    int decimals = 0;
    bool grouped = false;
    if (!ParseDigits(Text, settings, value, decimals, grouped))
        return false;
    if (negative)
        value = -value;
    QString picture = NumberPicture(decimals, grouped);
    // The currency is quoted so the spreadsheet shows it literally in the number format.
    const QString quoted = QLatin1Char('"') + currency + QLatin1Char('"');
    const QString gap = spaced ? QStringLiteral(" ") : QString();
    if (!prefix.isEmpty())
        picture = quoted + gap + picture;
    else if (!suffix.isEmpty())
        picture = picture + gap + quoted;
    if (percent) {
        value /= 100;
        picture += QLatin1Char('%');
    }
    // Negative amounts shown in parentheses keep them.
    if (parenthesised)
        picture = picture + QStringLiteral(";(") + picture + QLatin1Char(')');
    // The second section of a picture formats negative values, so "(1,234.00)" gives
    // "#,##0.00;(#,##0.00)" with value −1234.
    Cell.Kind = TIvoCellValue::ckNumber;
    Cell.Number = value;
    Cell.NumberFormat = picture;
    return true;
}

bool ParseIsoDate(const QString& Text, TIvoCellValue& Cell)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = iso.match(Text);
    TDateTime date = 0;
    // Four, two and two digits are required, and TryEncodeDate rejects a month or day that does
    // not exist.
    if (!match.hasMatch() ||
        !TryEncodeDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), date))
        return false;
    Cell.Kind = TIvoCellValue::ckDate;
    Cell.Number = date;
    Cell.NumberFormat = QStringLiteral("yyyy-mm-dd");
    return true;
}

// Day, month and year in the order of the short date format, which names
// them with d, m and y between its '/' separators.
bool ParseShortDate(const QString& Text, TIvoCellValue& Cell)
{
    const TFormatSettings& settings = FormatSettings();
    const QStringList picture = settings.ShortDateFormat.split(u'/');
    // The picture is always split at '/', the text at the date separator; both must give three
    // parts.
    const QStringList parts = Text.split(settings.DateSeparator);
    if (picture.size() != 3 || parts.size() != 3)
        return false;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int number = parts[i].toInt(&ok);
        const QString& field = picture[i];
        // Each part must be a number of at most four characters.
        if (!ok || parts[i].isEmpty() || field.isEmpty() || parts[i].size() > 4)
            return false;
        const QChar kind = field[0].toLower();
        // A field must be one letter repeated, as "dd" or "yyyy"; a mix such as "dm" fails.
        if (field.count(kind, Qt::CaseInsensitive) != field.size())
            return false;
        if (kind == u'd')
            day = number;
        else if (kind == u'm')
            month = number;
        else if (kind == u'y')
            year = field.size() <= 2 && number < 100 ? 2000 + number : number;
        else
            return false;
    }
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return false;
    Cell.Kind = TIvoCellValue::ckDate;
    Cell.Number = date;
    // The format is the picture joined with the text's separator in lower case: "dd/MM/yyyy" with
    // '-' becomes "dd-mm-yyyy".
    Cell.NumberFormat = picture.join(settings.DateSeparator).toLower();
    return true;
}

}  // namespace

TIvoCellValue IvoCellValue(const QString& Text)
{
    TIvoCellValue cell;
    const QString trimmed = Text.trimmed();
    // A number is tried first, then an ISO date, then the short date format; a text none of them
    // reads gets a default value.
    if (ParseNumber(trimmed, cell) || ParseIsoDate(trimmed, cell) || ParseShortDate(trimmed, cell))
        return cell;
    return TIvoCellValue();
}

// --- The grid ---

namespace {

// The page and texts of one grid row; Top is that of the row's first text, which the row tolerance
// is measured from.
struct TGridRow {
    int Page = 0;
    int Top = 0;
    std::vector<const TIvoPlacedText*> Texts;
};

// A column: texts anchored the same way within a few pixels of each other.
struct TColumnKey {
    TIvoTextAnchor Anchor;
    int X;
};

class TGrid {
public:
    // Tolerances scale with resolution: at 96 pixels per inch a column spans 4 pixels either way
    // and a row 6 pixels below its first text.
    explicit TGrid(int Resolution) : FTolerance(std::max(2, Resolution / 24)), FRowTolerance(std::max(2, Resolution / 14)) {}

    void AddPage(int Page, const TIvoPageTexts& Texts)
    {
        std::vector<const TIvoPlacedText*> sorted;
        // Blank texts are dropped; the pointers stay valid only while the caller keeps Texts
        // alive.
        for (const TIvoPlacedText& text : Texts)
            if (!text.Text.trimmed().isEmpty())
                sorted.push_back(&text);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TIvoPlacedText* A, const TIvoPlacedText* B) { return A->Top < B->Top; });
        std::vector<TGridRow> rows;
        for (const TIvoPlacedText* text : sorted) {
            // A text more than FRowTolerance below the row's first top starts a new row.
            if (rows.empty() || text->Top - rows.back().Top > FRowTolerance)
                rows.push_back(TGridRow{Page, text->Top, {}});
            rows.back().Texts.push_back(text);
        }
        for (TGridRow& row : rows) {
            // Within a row, texts go left to right; the stable sort keeps drawing order for equal
            // positions.
            std::stable_sort(row.Texts.begin(), row.Texts.end(),
                             [](const TIvoPlacedText* A, const TIvoPlacedText* B) { return A->X < B->X; });
            for (const TIvoPlacedText* text : row.Texts)
                NoteAnchor(*text);
        }
        FPages.push_back(std::move(rows));
    }

    std::vector<std::vector<TGridRow>>& Pages() { return FPages; }

    // The columns in order of their anchors, left to right.
    void Finish()
    {
        // Equal positions are ordered by anchor, so the order does not depend on which page a
        // column was first seen on.
        std::sort(FColumns.begin(), FColumns.end(),
                  [](const TColumnKey& A, const TColumnKey& B) { return A.X < B.X || (A.X == B.X && A.Anchor < B.Anchor); });
    }

    int ColumnOf(const TIvoPlacedText& Text) const
    {
        // The first column with the same anchor within tolerance is taken; each text given to
        // AddPage either joined or made a column, so it finds one.
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Anchor == Text.Anchor && std::abs(FColumns[i].X - Text.X) <= FTolerance)
                return int(i);
        return 0;
    }

    int ColumnCount() const { return int(FColumns.size()); }

private:
    void NoteAnchor(const TIvoPlacedText& Text)
    {
        // The first text of a column fixes its X: with a column at 100 and tolerance 4, a text at
        // 103 joins it, a text at 105 makes a new column.
        for (const TColumnKey& column : FColumns)
            if (column.Anchor == Text.Anchor && std::abs(column.X - Text.X) <= FTolerance)
                return;
        FColumns.push_back(TColumnKey{Text.Anchor, Text.X});
    }

    int FTolerance;
    int FRowTolerance;
    std::vector<TColumnKey> FColumns;
    std::vector<std::vector<TGridRow>> FPages;
};

QString RowSignature(const TGridRow& Row, bool DigitsAlike)
{
    // The top and each text's position are part of the signature, so a row repeats only at the
    // same place on the page.
    QString signature = QString::number(Row.Top);
    for (const TIvoPlacedText* text : Row.Texts) {
        QString shown = text->Text;
        if (DigitsAlike)
            shown.replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#"));
        signature += QLatin1Char('|') + QString::number(text->X) + QLatin1Char(':') + shown;
    }
    return signature;
}

// How many rows at the top of every page repeat with the same texts, and
// how many at the bottom with the same texts but for their digits.
std::pair<size_t, size_t> RepeatedRows(const std::vector<std::vector<TGridRow>>& Pages)
{
    // A single page has nothing repeated to drop.
    if (Pages.size() < 2)
        return {0, 0};
    size_t head = Pages.front().size();
    size_t foot = Pages.front().size();
    for (const std::vector<TGridRow>& page : Pages) {
        const std::vector<TGridRow>& first = Pages.front();
        size_t same = 0;
        // The head can only shrink: each page keeps as many leading rows as match the first
        // page's, so three pages matching 2 then 1 rows give a head of 1.
        while (same < std::min(head, page.size()) && RowSignature(page[same], false) == RowSignature(first[same], false))
            ++same;
        head = same;
        size_t sameFoot = 0;
        // The foot is counted the same way from the last row upward, with digits alike.
        while (sameFoot < std::min(foot, page.size()) &&
               RowSignature(page[page.size() - 1 - sameFoot], true) ==
                   RowSignature(first[first.size() - 1 - sameFoot], true))
            ++sameFoot;
        foot = sameFoot;
    }
    return {head, foot};
}

// --- Writing the workbook ---

// libxlsxwriter is loaded with the first workbook: linked, it and what it
// needs (OpenSSL's libcrypto, minizip) were mapped and relocated at the start
// of every program. IVO_XLSXWRITER_LIBRARY and _PACKAGE are its soname and
// Debian package, from the build.
#define IVO_XLSXWRITER_FUNCTIONS(X)                                                                      \
    X(format_set_align) X(format_set_bold) X(format_set_font_color) X(format_set_font_name)              \
    X(format_set_font_size) X(format_set_font_strikeout) X(format_set_italic) X(format_set_num_format)   \
    X(format_set_text_wrap) X(format_set_underline) X(lxw_strerror) X(lxw_workbook_free)                 \
    X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close) X(workbook_new)                   \
    X(worksheet_set_column) X(worksheet_write_number) X(worksheet_write_string)

struct TXlsxWriterLibrary {
#define IVO_XLSXWRITER_MEMBER(Name) decltype(&::Name) Name = nullptr;
    IVO_XLSXWRITER_FUNCTIONS(IVO_XLSXWRITER_MEMBER)
#undef IVO_XLSXWRITER_MEMBER
};

TXlsxWriterLibrary LoadXlsxWriter()
{
    const TSharedLibrary library(IVO_XLSXWRITER_LIBRARY, "Writing a workbook", IVO_XLSXWRITER_PACKAGE);
    TXlsxWriterLibrary functions;
#define IVO_XLSXWRITER_RESOLVE(Name) library.Resolve(functions.Name, #Name);
    IVO_XLSXWRITER_FUNCTIONS(IVO_XLSXWRITER_RESOLVE)
#undef IVO_XLSXWRITER_RESOLVE
    return functions;
}

// Loaded on first use; raises Exception naming the library when it cannot
// be loaded.
const TXlsxWriterLibrary& Xlsx()
{
    // Loaded once; if loading raises, the static stays uninitialised and the next call tries
    // again.
    static const TXlsxWriterLibrary library = LoadXlsxWriter();
    return library;
}

struct TFormatKey {
    TIvoTextFont Font;
    QString NumberFormat;
    TIvoTextAnchor Anchor;
    bool Wrap;
    bool operator<(const TFormatKey& B) const
    {
        const auto tie = [](const TFormatKey& K) {
            // Every font field, the number format, anchor and wrap take part, so only identical
            // cells share a format.
            return std::make_tuple(K.Font.Name, K.Font.Points, K.Font.Bold, K.Font.Italic, K.Font.Underline,
                                   K.Font.StrikeOut, uint32_t(K.Font.Color), K.NumberFormat, int(K.Anchor), K.Wrap);
        };
        return tie(*this) < tie(B);
    }
};

class TWorkbookWriter {
public:
    // The workbook is written to Path; errors name FileName.
    TWorkbookWriter(const QString& Path, const QString& FileName)
        : FBook(Xlsx().workbook_new(QFile::encodeName(Path).constData())), FFileName(FileName)
    {
        // A workbook that cannot be begun is reported as a file that cannot be created.
        if (!FBook)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
    }
    // A workbook left unclosed (the export failed or was stopped) is freed
    // without being written: writing it is the long step.
    ~TWorkbookWriter()
    {
        // Null after Close, which hands the workbook to workbook_close instead.
        if (FBook)
            Xlsx().lxw_workbook_free(FBook);
    }
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

    lxw_worksheet* AddSheet(const QString& Name)
    {
        lxw_worksheet* sheet = Xlsx().workbook_add_worksheet(FBook, Name.toUtf8().constData());
        if (!sheet)
            throw EInvalidOperation(QStringLiteral("Cannot add the sheet \"%1\"").arg(Name));
        return sheet;
    }

    // Wrap: the cell's text has lines of its own.
    lxw_format* Format(const TIvoTextFont& Font, const QString& NumberFormat, TIvoTextAnchor Anchor, bool Wrap)
    {
        const TFormatKey key{Font, NumberFormat, Anchor, Wrap};
        // Formats are kept per key, so the workbook holds one format for each distinct look
        // however many cells use it.
        const auto found = FFormats.find(key);
        if (found != FFormats.end())
            return found->second;
        lxw_format* format = Xlsx().workbook_add_format(FBook);
        if (!Font.Name.isEmpty())
            Xlsx().format_set_font_name(format, Font.Name.toUtf8().constData());
        Xlsx().format_set_font_size(format, Font.Points);
        if (Font.Bold)
            Xlsx().format_set_bold(format);
        if (Font.Italic)
            Xlsx().format_set_italic(format);
        if (Font.Underline)
            Xlsx().format_set_underline(format, LXW_UNDERLINE_SINGLE);
        if (Font.StrikeOut)
            Xlsx().format_set_font_strikeout(format);
        const TColor c = Font.Color;
        // The colour is packed as 0xRRGGBB from its red, green and blue parts.
        Xlsx().format_set_font_color(format, (lxw_color_t(GetRValue(c)) << 16) | (lxw_color_t(GetGValue(c)) << 8) |
                                          lxw_color_t(GetBValue(c)));
        if (!NumberFormat.isEmpty())
            Xlsx().format_set_num_format(format, NumberFormat.toUtf8().constData());
        if (Anchor == taRightEdge)
            Xlsx().format_set_align(format, LXW_ALIGN_RIGHT);
        else if (Anchor == taCentre)
            Xlsx().format_set_align(format, LXW_ALIGN_CENTER);
        if (Wrap)
            Xlsx().format_set_text_wrap(format);
        FFormats.emplace(key, format);
        return format;
    }

    void Close()
    {
        lxw_workbook* book = FBook;
        // Cleared first, since workbook_close also frees the workbook and the destructor must not
        // free it again.
        FBook = nullptr;
        // Reset so errno afterwards holds only a reason set during this close.
        errno = 0;
        const lxw_error error = Xlsx().workbook_close(book);
        const int systemError = errno;
        if (error == LXW_NO_ERROR)
            return;
        // The library's own text for a failed write says only that the zip
        // archive failed; the system's reason is what the user can act on.
        switch (systemError) {
        // These system reasons name something the user can change, such as space, quota or
        // permissions; other failures keep the library's text.
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
        case EIO:
        case EROFS:
        case EACCES:
        case EPERM:
            throw EWriteError(
                QStringLiteral("Cannot write file \"%1\": %2").arg(FFileName, SystemErrorText(systemError)));
        default:
            throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2")
                                  .arg(FFileName, QString::fromUtf8(Xlsx().lxw_strerror(error))));
        }
    }

private:
    lxw_workbook* FBook;
    QString FFileName;
    std::map<TFormatKey, lxw_format*> FFormats;
};

struct TCell {
    QString Text;
    // The first text of the cell; its font and anchor format the whole cell.
    const TIvoPlacedText* First = nullptr;
    TIvoCellValue Value;
};

using TRowCells = std::map<int, TCell>;

TRowCells CellsOf(const TGridRow& Row, const TGrid& Grid)
{
    TRowCells cells;
    for (const TIvoPlacedText* text : Row.Texts) {
        // Texts of a row falling in one column join with a space in left-to-right order: "Total"
        // and "due" become "Total due".
        TCell& cell = cells[Grid.ColumnOf(*text)];
        if (!cell.First)
            cell.First = text;
        else
            cell.Text += QLatin1Char(' ');
        cell.Text += text->Text;
    }
    // Cells are read back only once joined, so a number split over two texts is still seen whole.
    for (auto& [column, cell] : cells)
        cell.Value = IvoCellValue(cell.Text);
    return cells;
}

// A number below a thousand shows no thousand separator; where others of
// its column do, it gets their format, so the column formats alike.
void AlignGrouping(std::vector<TRowCells>& Rows)
{
    std::map<std::pair<int, QString>, QString> grouped;     // (column, ungrouped picture) -> grouped one
    for (const TRowCells& row : Rows)
        for (const auto& [column, cell] : row) {
            const QString& picture = cell.Value.NumberFormat;
            // The ungrouped form of each grouped picture is noted per column: "#,##0.00" gives
            // "0.00" for its column.
            if (cell.Value.Kind == TIvoCellValue::ckNumber && picture.contains(QLatin1String("#,##0")))
                grouped[{column, QString(picture).replace(QLatin1String("#,##0"), QLatin1String("0"))}] = picture;
        }
    for (TRowCells& row : Rows)
        for (auto& [column, cell] : row) {
            const auto found = grouped.find({column, cell.Value.NumberFormat});
            // A cell of that column with picture "0.00", as 12.50 gives, then takes "#,##0.00".
            if (cell.Value.Kind == TIvoCellValue::ckNumber && found != grouped.end())
                cell.Value.NumberFormat = found->second;
        }
}

void WriteRow(TWorkbookWriter& Book, lxw_worksheet* Sheet, int Row, const TRowCells& Cells, std::vector<int>& Widths)
{
    for (const auto& [column, cell] : Cells) {
        const TIvoCellValue& value = cell.Value;
        // A newline, as rich text gives, makes the cell wrap.
        lxw_format* format =
            Book.Format(cell.First->Font, value.NumberFormat, cell.First->Anchor, cell.Text.contains(u'\n'));
        if (value.Kind == TIvoCellValue::ckText)
            Xlsx().worksheet_write_string(Sheet, lxw_row_t(Row), lxw_col_t(column), cell.Text.toUtf8().constData(),
                                          format);
        else
            Xlsx().worksheet_write_number(Sheet, lxw_row_t(Row), lxw_col_t(column), value.Number, format);
        // A text of several lines is as wide as its widest line.
        for (const QString& line : cell.Text.split(u'\n'))
            Widths[size_t(column)] = std::max(Widths[size_t(column)], int(line.size()));
    }
}

void WriteSheet(TWorkbookWriter& Book, const QString& Name, TGrid& Grid, bool HeadersOnce)
{
    // Columns are sorted before any text is given its column.
    Grid.Finish();
    lxw_worksheet* sheet = Book.AddSheet(Name);
    std::vector<std::vector<TGridRow>>& pages = Grid.Pages();
    const auto [head, foot] = HeadersOnce ? RepeatedRows(pages) : std::pair<size_t, size_t>{0, 0};
    std::vector<TRowCells> rows;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<TGridRow>& page = pages[p];
        // Only the first page keeps the repeated header rows.
        const size_t from = p == 0 ? 0 : std::min(head, page.size());
        // Every page but the last drops its footer rows, never past from: with head 2, foot 1 and
        // pages of 10 rows, the first gives rows 0–8, middle pages 2–8, the last 2–9.
        const size_t to = p + 1 == pages.size() ? page.size() : page.size() - std::min(foot, page.size() - from);
        for (size_t r = from; r < to; ++r)
            rows.push_back(CellsOf(page[r], Grid));
    }
    AlignGrouping(rows);
    // At least one column, so an empty sheet still has a width set.
    std::vector<int> widths(size_t(std::max(1, Grid.ColumnCount())), 0);
    for (size_t r = 0; r < rows.size(); ++r)
        WriteRow(Book, sheet, int(r), rows[r], widths);
    for (size_t column = 0; column < widths.size(); ++column)
        Xlsx().worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), std::clamp(widths[column] + 2, 4, 80), nullptr);
}

}  // namespace

// --- TIvoXlsxExportFilter ---

TIvoXlsxExportFilter::TIvoXlsxExportFilter(TComponent* AOwner) : TIvoTextExportFilter(AOwner)
{
    FDisplayName = QStringLiteral("Excel workbook (XLSX)");
    FFileExtension = QStringLiteral("*.xlsx");
}

void TIvoXlsxExportFilter::RtfDraw(const TRect& Rect, TStream& Stream, int32_t StartPos, int32_t EndPos, bool)
{
    // The whole stream is read from its start, whatever its position was.
    QByteArray data(int(Stream.Size()), '\0');
    Stream.SetPosition(0);
    Stream.ReadBuffer(data.data(), data.size());
    TRichEditDocument document;
    document.Load(data);
    const QString text = document.PlainText();
    const int32_t start = std::clamp<int32_t>(StartPos, 0, int32_t(text.size()));
    // An EndPos below zero means the end of the text; otherwise both ends are kept within the text
    // and end is never before start.
    const int32_t end = EndPos < 0 ? int32_t(text.size()) : std::clamp<int32_t>(EndPos, start, int32_t(text.size()));
    QString shown = text.mid(start, end - start);
    // Paragraph separators become newlines, so the cell wraps where the paragraphs broke.
    shown.replace(QChar(0x2029), u'\n');
    const QString trimmed = shown.trimmed();
    if (!trimmed.isEmpty()) {
        // The text is placed by its left edge and top, at the rectangle's top-left corner.
        SetTextAlign(0);
        Textout(Rect.Left, Rect.Top, trimmed);
    }
}

void TIvoXlsxExportFilter::WriteWorkbook(TIvoIvoFile& File, int First, int Last, TStagedFile& Output)
{
    // The same fallback as PlayThrough, so the grid's tolerances scale with the coordinates the
    // texts come in.
    const int resolution = File.PixelsPerInchY() > 0 ? File.PixelsPerInchY() : 96;
    // libxlsxwriter writes only to a file it opens by name.
    TWorkbookWriter book(Output.WritePath(), Output.Target());
    // The texts live as long as the grid that points at them.
    std::vector<TIvoPageTexts> texts;
    texts.reserve(size_t(Last - First + 1));
    auto grid = std::make_unique<TGrid>(resolution);
    for (int page = First; page <= Last; ++page) {
        texts.push_back(PageTexts(File, page));
        grid->AddPage(page, texts.back());
        // A sheet per page gets a fresh grid, so its columns come from that page only, and no
        // header rows are dropped.
        if (FSheetPerPage) {
            WriteSheet(book, QStringLiteral("Page %1").arg(page), *grid, false);
            grid = std::make_unique<TGrid>(resolution);
        }
        Progress(page - First + 1, Last - First + 1);
    }
    if (!FSheetPerPage)
        WriteSheet(book, QStringLiteral("Report"), *grid, FHeadersOnce);
    // Writing happens here; if anything raised before, the destructor frees the workbook
    // unwritten.
    book.Close();
}

void TIvoXlsxExportFilter::ExportToFile(TIvoIvoFile& File, const QString& FileName)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    // Written straight beside FileName without a name: nothing is left
    // behind if the process dies, and an older workbook stays as it was
    // until the new one is whole.
    TStagedFile output(FileName);
    WriteWorkbook(File, first, last, output);
    // Committed only after Close succeeded, so a failed export leaves an older workbook in place.
    output.Commit();
}

void TIvoXlsxExportFilter::ExportToStream(TIvoIvoFile& File, TStream& Target, int)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    // A file of the temporary folder that is never given a name.
    TStagedFile scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("ivo-workbook.xlsx")));
    WriteWorkbook(File, first, last, scratch);
    // The whole written workbook is copied into Target.
    const QByteArray bytes = scratch.ReadAll();
    Target.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace ivo
