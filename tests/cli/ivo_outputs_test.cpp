// The spreadsheet, HTML and CSV outputs of ivo run and ivo export, read back
// by independent readers (openpyxl, Python's csv module, Chromium), and the
// demo invoices' payment QR code read back by zbarimg.

#include "cli/tool_process.h"

#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

// Unlike the demo suite's helper, this one passes no folder to Start.
TResult Ivo(const QStringList& Args) { return Start(QStringLiteral(IVO_TOOL), Args); }

// Gives the full path of a named form in the examples folder.
QString Example(const char* Name) { return QDir(QStringLiteral(IVO_EXAMPLES_DIR)).filePath(QString::fromLatin1(Name)); }

QString Script(const char* Name)
{
    // The check scripts are kept under outputs/ in the test data folder.
    return QDir(QStringLiteral(IVO_TEST_DATA_DIR)).filePath(QStringLiteral("outputs/") + QString::fromLatin1(Name));
}

// The Debian interpreter, which has the distribution's Python modules.
QString Python()
{
    // /usr/bin is searched first; only when python3 is missing there does the PATH decide.
    const QString debian = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return debian.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : debian;
}

bool PythonHas(const char* Modules)
{
    // Modules follows "import " in a single statement, so a comma-separated list such as "csv,
    // sqlite3" checks every module at once. The result is false when no python3 is found or when
    // any import fails.
    return !Python().isEmpty() &&
           Start(Python(), {QStringLiteral("-c"), QStringLiteral("import ") + QString::fromLatin1(Modules)}).Status == 0;
}

// What a check script prints: "ok", or its problems.
QString Check(const char* ScriptName, const QStringList& Args)
{
    // A nonzero status turns into the script's standard error behind a prefix. That text can never
    // equal "ok", so the caller's EXPECT_EQ fails and shows the error.
    const TResult result = Start(Python(), QStringList{Script(ScriptName)} + Args);
    return result.Status == 0 ? result.Out.trimmed() : QStringLiteral("the script failed: ") + result.Err;
}

// A small demo database, built once for all tests.
class IvoOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        // Smaller than the demo suite's database: 12 customers, 10 products and 150 orders.
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "12", "--products", "10", "--orders", "150"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    // FOut belongs to the fixture object, and gtest makes a new fixture object for each test, so
    // each test writes its outputs into a folder of its own that is removed afterwards.
    QString Out(const QString& Name) const { return FOut.filePath(Name); }

    static QTemporaryDir* Dir;
    static QString Database;
    QTemporaryDir FOut;
};
QTemporaryDir* IvoOutputs::Dir = nullptr;
QString IvoOutputs::Database;

}  // namespace

TEST_F(IvoOutputs, OrdersWorkbookHoldsNumbersThatSumToTheGrandTotal)
{
    if (!PythonHas("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString book = Out("orders.xlsx");
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", book});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // The test passes only when the check script prints exactly "ok".
    EXPECT_EQ(Check("orders_xlsx.py", {book}), "ok");
}

TEST_F(IvoOutputs, WorkbookSheetsPerPageAndHeadersOnce)
{
    if (!PythonHas("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString pages = Out("orders.ivo");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", pages}).Status, 0);
    ASSERT_EQ(Ivo({"export", pages, "-o", Out("every.xlsx")}).Status, 0);
    ASSERT_EQ(Ivo({"export", pages, "-o", Out("once.xlsx"), "--headers-once"}).Status, 0);
    // --sheet-per-page together with --pages 1-2 should give a book of exactly two sheets.
    ASSERT_EQ(Ivo({"export", pages, "-o", Out("sheets.xlsx"), "--sheet-per-page", "--pages", "1-2"}).Status, 0);
    // How many cells say "Orders by customer" and "Page N of M", and the
    // sheets' names, in each book.
    const QString count = QStringLiteral(
        "import sys, openpyxl\n"
        "for path in sys.argv[1:]:\n"
        "    book = openpyxl.load_workbook(path)\n"
        "    cells = [c.value for s in book.worksheets for r in s.iter_rows() for c in r if c.value is not None]\n"
        "    print(cells.count('Orders by customer'), sum(str(v).startswith('Page ') for v in cells),\n"
        "          ','.join(book.sheetnames))\n");
    // The script prints one line per path, in the order given: every, once, sheets.
    const TResult counted = Start(Python(), {"-c", count, Out("every.xlsx"), Out("once.xlsx"), Out("sheets.xlsx")});
    ASSERT_EQ(counted.Status, 0) << counted.Err.toStdString();
    const QStringList lines = counted.Out.trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    // The first number in every.xlsx counts the title cells. It is taken as the page count,
    // because that book should hold the page header once per page.
    const int pageCount = lines[0].section(u' ', 0, 0).toInt();
    EXPECT_GT(pageCount, 1) << "the report has several pages";
    // For example, a 5-page report must give "5 5 Report": five titles, five "Page" footers and a
    // single sheet named Report.
    EXPECT_EQ(lines[0], QStringLiteral("%1 %1 Report").arg(pageCount)) << "the page header on every page";
    EXPECT_EQ(lines[1], "1 1 Report") << "the page header and footer once";
    EXPECT_EQ(lines[2], "2 2 Page 1,Page 2");
}

TEST_F(IvoOutputs, OrdersCsvHasOneRowPerOrderUnderTheCaptions)
{
    if (Python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString csv = Out("orders.csv");
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", csv});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(Check("orders_csv.py", {csv, Database}), "ok");

    // Only the rows of the pages asked for.
    const QString second = Out("second.csv");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", second, "--pages", "2"}).Status, 0);
    // Lines are split on CRLF, the CSV line ending the tool is expected to write. Empty parts are
    // dropped so that the final line ending adds no row.
    const auto lines = [](const QString& Path) {
        QFile file(Path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    const QStringList all = lines(csv), page = lines(second);
    // More than one line means the captions plus at least one data row.
    ASSERT_GT(page.size(), 1);
    EXPECT_LT(page.size(), all.size());
    // page[0] is the captions line, so the search uses page 2's first data row. Its index must lie
    // past the captions and the rows of page 1.
    const qsizetype first = all.indexOf(page[1]);
    EXPECT_GT(first, 1) << "page 2 starts after the first rows";
    // Page 2's rows must appear in the full file as one unbroken run in the same order. For
    // example, with first = 20 and 15 data rows, all[20..34] is compared with page[1..15].
    EXPECT_EQ(all.mid(first, page.size() - 1), page.mid(1)) << "the rows of page 2, in order";
}

// The invoices' detail band is a card, not a table: the page header's
// "Demo shop" stands over several of its labels and names none, so each
// column is named by its field; one row per invoice, nothing of the page
// header or footer, dates in ISO form.
TEST_F(IvoOutputs, InvoicesCsvColumnsAreNamedByTheirFields)
{
    // Checks both modules in one import statement.
    if (!PythonHas("csv, sqlite3"))
        GTEST_SKIP() << "python3 is not installed";
    const QString csv = Out("invoices.csv");
    const TResult run = Ivo({"run", Example("invoices.kfm"), "--db", Database, "-o", csv});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const TResult read = Start(
        Python(), {"-c",
                   "import csv, sqlite3, sys\n"
                   "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                   "db = sqlite3.connect(sys.argv[2])\n"
                   "expected = [[str(v) for v in r] for r in db.execute(\n"
                   "    'SELECT c.name, c.company, c.city, o.id, c.country, substr(o.order_date, 1, 10) '\n"
                   "    'FROM orders o JOIN customers c ON c.id = o.customer_id ORDER BY o.id')]\n"
                   "print(rows[0])\n"
                   "print(len(rows) - 1 == len(expected), rows[1:] == expected)\n",
                   csv, Database});
    ASSERT_EQ(read.Status, 0) << read.Err.toStdString();
    // The first line is Python's repr of the header row, the field names. Then two booleans: the
    // row count matches the query, and every row matches it in order.
    EXPECT_EQ(read.Out, "['name', 'company', 'city', 'id', 'country', 'order_date']\nTrue True\n");
}

TEST_F(IvoOutputs, ACsvFileIsNotMadeOfAPageFile)
{
    const QString pages = Out("orders.ivo");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", pages}).Status, 0);
    const TResult exported = Ivo({"export", pages, "-o", Out("orders.csv")});
    // Status 2, with a hint naming ivo run: CSV is made only from a form, so exporting a page file
    // to .csv is refused and no file is left.
    EXPECT_EQ(exported.Status, 2);
    EXPECT_TRUE(exported.Err.contains("ivo run FORM.kfm -o")) << exported.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Out("orders.csv")));
}

TEST_F(IvoOutputs, OrdersHtmlInChromiumLooksLikeItsFirstPage)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty() || !PythonHas("PIL"))
        GTEST_SKIP() << "chromium or python3-pil is not installed";
    const QString html = Out("orders.html");
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", html});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // The same first page as the tool's own 96 dpi PNG, to compare with the browser's screenshot.
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", Out("page.png"), "--pages", "1", "--dpi", "96"})
                  .Status,
              0);
    // A4 at the browser's 96 pixels per inch: 794 × 1123.
    const TResult shot = Start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                          "--force-device-scale-factor=1", "--window-size=794,1123",
                                          "--user-data-dir=" + Out("profile"), "--screenshot=" + Out("shot.png"),
                                          QStringLiteral("file://") + html});
    ASSERT_EQ(shot.Status, 0) << shot.Err.toStdString();
    EXPECT_EQ(Check("same_page.py", {Out("shot.png"), Out("page.png")}), "ok");

    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // 8.27 by 11.69 inches is A4; the @page rule's name carries the same size in hundredths of an
    // inch.
    EXPECT_TRUE(text.contains("@page p827x1169 { size: 8.27in 11.69in; margin: 0 }")) << "printed on A4";
    EXPECT_TRUE(text.contains(">Grand total</div>")) << "text stays text";
    // Each page div must pair with one text starting "Page ", its footer, so a page without a
    // footer breaks the equality.
    EXPECT_EQ(text.count("<div class=\"page\""), text.count("Page ") ) << "every page, each with its footer";
}

// The logo of every invoice page is one picture of the document, written
// once; a browser still shows it on each page.
TEST_F(IvoOutputs, HtmlWritesEachPictureOnce)
{
    const QString html = Out("invoices.html");
    const TResult run = Ivo({"run", Example("invoices.kfm"), "--db", Database, "-o", html, "--pages", "1-6"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // --pages 1-6 must give exactly six page divs.
    ASSERT_EQ(text.count("<div class=\"page\""), 6);
    // Every picture's data once; the logo's class on every page.
    static const QRegularExpression data(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=]+)"));
    QStringList pictures;
    for (auto it = data.globalMatch(text); it.hasNext();)
        pictures << it.next().captured(1);
    ASSERT_FALSE(pictures.isEmpty());
    // removeDuplicates on a copy returns how many entries it dropped, so 0 means every picture's
    // base64 data appears only once.
    EXPECT_EQ(QStringList(pictures).removeDuplicates(), 0) << "a picture written twice";
    // Each element that shows a picture carries the class i and a class iN naming the picture;
    // uses counts the elements per picture class.
    static const QRegularExpression use(QStringLiteral("<div class=\"i (i\\d+)\""));
    std::map<QString, int> uses;
    for (auto it = use.globalMatch(text); it.hasNext();)
        ++uses[it.next().captured(1)];
    int most = 0;
    for (const auto& [name, count] : uses) {
        most = std::max(most, count);
        // Every picture class in use must have a CSS rule that sets its data as background-image,
        // the one place the data is written.
        EXPECT_TRUE(text.contains(QStringLiteral(".%1 { background-image: url(data:image/png").arg(name))) << name.toStdString();
    }
    // The most-used picture is taken to be the logo, which must be used at least once on each of
    // the six pages.
    EXPECT_GE(most, 6) << "the logo on every page";

    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty() || !PythonHas("PIL"))
        GTEST_SKIP() << "chromium or python3-pil is not installed: the pictures are not looked at";
    const QString first = Out("first.html");
    ASSERT_EQ(Ivo({"run", Example("invoices.kfm"), "--db", Database, "-o", first, "--pages", "1"}).Status, 0);
    ASSERT_EQ(Ivo({"run", Example("invoices.kfm"), "--db", Database, "-o", Out("page.png"), "--pages", "1", "--dpi", "96"})
                  .Status,
              0);
    const TResult shot = Start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                          "--force-device-scale-factor=1", "--window-size=794,1123",
                                          "--user-data-dir=" + Out("profile"), "--screenshot=" + Out("shot.png"),
                                          QStringLiteral("file://") + first});
    ASSERT_EQ(shot.Status, 0) << shot.Err.toStdString();
    EXPECT_EQ(Check("same_page.py", {Out("shot.png"), Out("page.png")}), "ok");
}

TEST_F(IvoOutputs, HtmlFilePerPage)
{
    const QString pages = Out("orders.ivo");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", pages}).Status, 0);
    // With --file-per-page, the %d in the name becomes the page number, giving one file for each
    // page asked for; only pages 1 and 2 are asked for.
    const TResult exported = Ivo({"export", pages, "-o", Out("page-%d.html"), "--file-per-page", "--pages", "1-2"});
    ASSERT_EQ(exported.Status, 0) << exported.Err.toStdString();
    for (const char* name : {"page-1.html", "page-2.html"}) {
        QFile file(Out(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray html = file.readAll();
        EXPECT_EQ(html.count("<div class=\"page\""), 1) << name;
        // name[5] is the character after "page-", the page's digit, so page-2.html must hold "Page
        // 2 of ".
        EXPECT_TRUE(html.contains(QStringLiteral("Page %1 of ").arg(name[5]).toUtf8())) << name;
    }
    // The report has more pages, but no third file may be written.
    EXPECT_FALSE(QFile::exists(Out("page-3.html")));
}

TEST_F(IvoOutputs, InvoiceQrCodeReadsAsItsPaymentText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() || !PythonHas("sqlite3"))
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString png = Out("invoice.png");
    const TResult run =
        Ivo({"run", Example("invoices.kfm"), "--db", Database, "-o", png, "--pages", "1", "--dpi", "300"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // The expected text comes from the database: the first order's total is the sum of quantity
    // times unit price, printed with two decimals, so a total of 59.5 reads as 59.50.
    const TResult expected = Start(
        Python(), {"-c",
                   "import sqlite3, sys\n"
                   "db = sqlite3.connect(sys.argv[1])\n"
                   "id, = db.execute('SELECT MIN(id) FROM orders').fetchone()\n"
                   "total, = db.execute('SELECT SUM(quantity * unit_price) FROM order_lines WHERE order_id = ?', "
                   "(id,)).fetchone()\n"
                   "print(f'Pay EUR {total:.2f} to Demo shop, IBAN DE89370400440532013000, reference invoice {id}')\n",
                   Database});
    ASSERT_EQ(expected.Status, 0) << expected.Err.toStdString();
    const TResult read = Start(QStringLiteral("zbarimg"), {"-q", png});
    // zbarimg prints each code on its own line as "QR-Code:" followed by its data. One matching
    // line is enough, since the page may carry other codes as well.
    EXPECT_TRUE(read.Out.split(u'\n').contains(QStringLiteral("QR-Code:") + expected.Out.trimmed()))
        << read.Out.toStdString() << " expected " << expected.Out.toStdString();
}

TEST_F(IvoOutputs, RichTextIsACellOfItsLines)
{
    if (!PythonHas("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString book = Out("notes.xlsx");
    const TResult run = Ivo({"run", Example("product-notes.kfm"), "--db", Database, "-o", book, "--pages", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // Each product's row: its name, then its description, whose first line
    // is the name again, wrapped in its cell.
    const TResult read = Start(Python(), {"-c",
                                          "import sys, openpyxl\n"
                                          "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                                          "row = sheet[3]\n"
                                          "name, text = row[0].value, row[1].value\n"
                                          "print(text.split('\\n')[0] == name, row[1].alignment.wrap_text, "
                                          "text.count('\\n') > 0, f'belongs to our' in text)\n",
                                          book});
    ASSERT_EQ(read.Status, 0) << read.Err.toStdString();
    // The script prints four booleans for the third row (openpyxl counts rows from 1): the text's
    // first line equals the name, the cell wraps, the text has several lines, and it contains
    // "belongs to our". All four must be True.
    EXPECT_EQ(read.Out.trimmed(), "True True True True");
}
