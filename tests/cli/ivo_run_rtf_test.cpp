// ivo run -o NAME.rtf on the demo forms, read back by independent readers:
// unrtf in every run, LibreOffice's headless conversion in one slower test.

#include "cli/tool_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

TResult Ivo(const QStringList& Args)
{
    return Start(QStringLiteral(IVO_TOOL), Args);
}

QString Example(const QString& Name)
{
    return QStringLiteral(IVO_EXAMPLES_DIR "/") + Name;
}

QString Tool(const char* Name)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(Name));
    if (path.isEmpty())
        ADD_FAILURE() << Name << " is not installed (./run installs it)";
    return path;
}

QString FileText(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of an RTF document as unrtf reads it, with the configuration of
// the rtf tests: a tab where unrtf writes a bare line break, "\n" for a line
// or paragraph break, and characters given as UTF-16 units.
QString UnrtfText(const QString& Path)
{
    const TResult read = Start(Tool("unrtf"), {QStringLiteral("-P"), QStringLiteral(IVO_RTF_UNRTF_CONFIG),
                                               QStringLiteral("-t"), QStringLiteral("ivo"), Path});
    EXPECT_EQ(read.Status, 0) << read.Err.toStdString();
    const qsizetype begin = read.Out.indexOf(QStringLiteral("<body>"));
    const qsizetype end = read.Out.lastIndexOf(QStringLiteral("</body>"));
    if (begin < 0 || end < begin)
        return QString();
    QString body = read.Out.mid(begin + 6, end - begin - 6);
    body.remove(QRegularExpression(QStringLiteral("</?[biu]>|<page>")));
    body.replace(QLatin1Char('\n'), QLatin1Char('\t'));
    body.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += body.mid(last, m.capturedStart() - last) + QChar(char16_t(m.captured(1).toUInt()));
        last = m.capturedEnd();
    }
    return out + body.mid(last);
}

// The lines of a text, each split at its tabs, without empty fields.
std::vector<QStringList> Rows(const QString& Text)
{
    std::vector<QStringList> rows;
    for (const QString& line : Text.split(QLatin1Char('\n'))) {
        QStringList fields;
        for (const QString& field : line.split(QLatin1Char('\t')))
            if (!field.trimmed().isEmpty())
                fields << field.trimmed();
        if (!fields.isEmpty())
            rows.push_back(fields);
    }
    return rows;
}

// A word of a PDF page as pdftotext -bbox places it, in points.
struct TWord {
    QString Text;
    double XMin = 0, YMin = 0, XMax = 0;
};

std::vector<TWord> PdfWords(const QString& Pdf, int Page)
{
    const TResult boxes = Start(Tool("pdftotext"), {"-bbox", "-f", QString::number(Page), "-l", QString::number(Page),
                                                     Pdf, "-"});
    EXPECT_EQ(boxes.Status, 0) << boxes.Err.toStdString();
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    std::vector<TWord> words;
    for (auto it = word.globalMatch(boxes.Out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return words;
}

// The words on the line that starts with Text (within an inch of the
// paper's left edge), left to right.
std::vector<TWord> LineOf(const std::vector<TWord>& Words, const QString& Text)
{
    const auto found =
        std::find_if(Words.begin(), Words.end(), [&](const TWord& W) { return W.Text == Text && W.XMin < 72; });
    if (found == Words.end())
        return {};
    std::vector<TWord> line;
    for (const TWord& word : Words)
        if (std::abs(word.YMin - found->YMin) < 3)
            line.push_back(word);
    std::sort(line.begin(), line.end(), [](const TWord& A, const TWord& B) { return A.XMin < B.XMin; });
    return line;
}

// How often each word occurs in a text.
std::map<QString, int> WordCounts(const QString& Text)
{
    std::map<QString, int> counts;
    static const QRegularExpression separators(QStringLiteral("[^\\w]+"));
    for (const QString& word : Text.split(separators, Qt::SkipEmptyParts))
        ++counts[word];
    return counts;
}

struct TOrder {
    QString Customer;
    QString Id;
    double Total = 0;
};

class IvoRunRtf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "8", "--products", "12", "--orders", "40"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    // The order listing's rows, straight from the database.
    static std::vector<TOrder> Orders()
    {
        const TResult query =
            Start(Tool("sqlite3"), {QStringLiteral("-separator"), QStringLiteral("\t"), Database,
                                    QStringLiteral("SELECT c.name, o.id, o.total FROM orders o JOIN customers c "
                                                   "ON c.id = o.customer_id ORDER BY c.name, o.id")});
        EXPECT_EQ(query.Status, 0) << query.Err.toStdString();
        std::vector<TOrder> orders;
        for (const QString& line : query.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            orders.push_back({f.value(0), f.value(1), f.value(2).toDouble()});
        }
        return orders;
    }

    static double Amount(const QString& Text)
    {
        QString digits = Text;
        digits.remove(QLatin1Char(','));
        bool ok = false;
        const double value = digits.toDouble(&ok);
        return ok ? value : NAN;
    }

    // Every customer in order with its orders, each order's total and the
    // grand total, as the listing's text shows them.
    static void ExpectTheOrderListing(const QString& Text)
    {
        const std::vector<TOrder> orders = Orders();
        ASSERT_FALSE(orders.empty());
        const std::vector<QStringList> rows = Rows(Text);
        size_t next = 0;
        QString customer;
        double grandTotal = 0;
        for (const TOrder& order : orders)
            grandTotal += order.Total;
        bool grandTotalSeen = false;
        for (const QStringList& row : rows) {
            if (next < orders.size() && row.contains(orders[next].Customer) && row.size() <= 2)
                customer = orders[next].Customer;
            if (next < orders.size() && row.first() == orders[next].Id) {
                EXPECT_EQ(customer, orders[next].Customer) << "order " << row.first().toStdString();
                EXPECT_NEAR(Amount(row.last()), orders[next].Total, 0.005) << row.join('|').toStdString();
                ++next;
            }
            if (row.first() == QStringLiteral("Grand total")) {
                grandTotalSeen = true;
                EXPECT_NEAR(Amount(row.last()), grandTotal, 0.005);
            }
        }
        EXPECT_EQ(next, orders.size()) << "orders found in order: " << next << "\n" << Text.toStdString();
        EXPECT_TRUE(grandTotalSeen) << Text.toStdString();
    }

    static QTemporaryDir* Dir;
    static QString Database;
};
QTemporaryDir* IvoRunRtf::Dir = nullptr;
QString IvoRunRtf::Database;

TEST_F(IvoRunRtf, TheOrderListingHoldsEveryCustomerOrderAndTotal)
{
    const QString rtf = Dir->filePath(QStringLiteral("orders.rtf"));
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", rtf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QString text = UnrtfText(rtf);
    // The title stands at the band's left edge: at the margin, with no tab before it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Orders by customer\t"))) << text.toStdString();
    ExpectTheOrderListing(text);
}

TEST_F(IvoRunRtf, AFailedRunLeavesTheOlderDocument)
{
    const QString rtf = Dir->filePath(QStringLiteral("kept.rtf"));
    QFile older(rtf);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older document");
    older.close();
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Dir->filePath("missing.sqlite"), "-o", rtf});
    EXPECT_NE(run.Status, 0);
    EXPECT_EQ(FileText(rtf), QStringLiteral("older document"));
    EXPECT_EQ(QDir(Dir->path()).entryList({QStringLiteral("*kept*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.rtf")});
}

TEST_F(IvoRunRtf, PrinterAndPagesDoNotGoWithADocument)
{
    const QString rtf = Dir->filePath(QStringLiteral("x.rtf"));
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", rtf, "--pages", "2"}).Status, 2);
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", rtf, "--printer="}).Status, 2);
    EXPECT_FALSE(QFile::exists(rtf));
}

// LibreOffice takes several seconds to start: one test converts all the
// documents in one go. Its texts must match what the reports print, in
// order, with tabs where the labels stand; its PDF must have the form's
// paper and margins.
TEST_F(IvoRunRtf, LibreOfficeReadsTheDemoDocuments)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the documents are not read back by it";
    QTemporaryDir work;
    QStringList documents;
    for (const QString& name : {QStringLiteral("orders"), QStringLiteral("customers"), QStringLiteral("invoices")}) {
        const QString rtf = work.filePath(name + QStringLiteral(".rtf"));
        const TResult run = Ivo({"run", Example(name + QStringLiteral(".kfm")), "--db", Database, "-o", rtf});
        ASSERT_EQ(run.Status, 0) << name.toStdString() << ": " << run.Err.toStdString();
        documents << rtf;
    }
    // A label holding what RTF would otherwise take for its own syntax, and
    // characters outside Latin-1, beyond 16 bits too.
    const QString special = QStringLiteral("C:\\orders {draft} \\par Ελληνικά 中文 \U0001F600");
    QString form = FileText(Example(QStringLiteral("orders.kfm")));
    // (Single spaces: LibreOffice's text export turns a double space into
    // special spaces.)
    QString encoded = QStringLiteral("'C:\\orders {draft} \\par'");
    for (const QChar c : QStringLiteral(" Ελληνικά 中文 \U0001F600"))
        encoded += QStringLiteral("#%1").arg(int(c.unicode()));
    ASSERT_TRUE(form.contains(QStringLiteral("'Orders by customer'")));
    form.replace(QStringLiteral("'Orders by customer'"), encoded);
    const QString specialForm = work.filePath(QStringLiteral("special.kfm"));
    {
        QFile file(specialForm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(form.toUtf8());
    }
    const QString specialRtf = work.filePath(QStringLiteral("special.rtf"));
    const TResult run = Ivo({"run", specialForm, "--db", Database, "-o", specialRtf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    documents << specialRtf;
    // The order listing's columns moved about: the order number at the
    // band's left edge, the ship-via below the date at the same left edge.
    const QString columnsRtf = work.filePath(QStringLiteral("columns.rtf"));
    const QString columnsPdf = work.filePath(QStringLiteral("columns-report.pdf"));
    for (const QString& output : {columnsRtf, columnsPdf}) {
        const TResult columns = Ivo({"run", QStringLiteral(IVO_TEST_DATA_DIR "/rtf/columns.kfm"), "--db", Database,
                                     "-o", output});
        ASSERT_EQ(columns.Status, 0) << columns.Err.toStdString();
    }
    documents << columnsRtf;

    const QString profile = QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("lo"));
    const QString textFolder = work.filePath(QStringLiteral("txt"));
    TResult converted = Start(soffice, QStringList{profile, "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                                   "--outdir", textFolder} + documents);
    ASSERT_EQ(converted.Status, 0) << converted.Err.toStdString();
    const QString pdfFolder = work.filePath(QStringLiteral("pdf"));
    converted = Start(soffice, {profile, "--headless", "--convert-to", "pdf", "--outdir", pdfFolder, documents.first(),
                                columnsRtf});
    ASSERT_EQ(converted.Status, 0) << converted.Err.toStdString();

    for (const QString& document : documents) {
        const QString name = QFileInfo(document).completeBaseName();
        QString office = FileText(textFolder + QLatin1Char('/') + name + QStringLiteral(".txt"));
        office.remove(QChar(0xFEFF));
        office.remove(QLatin1Char('\r'));
        // The same texts in the same places as unrtf reads them.
        EXPECT_EQ(Rows(office), Rows(UnrtfText(document))) << name.toStdString();
        if (name == QLatin1String("orders"))
            ExpectTheOrderListing(office);
        if (name == QLatin1String("special")) {
            EXPECT_TRUE(office.startsWith(special)) << office.toStdString();
        }
    }

    // A4 with 15 mm margins: 595 x 842 points, the first text 42.5 points in.
    const QString pdf = pdfFolder + QStringLiteral("/orders.pdf");
    const TResult info = Start(Tool("pdfinfo"), {pdf});
    EXPECT_TRUE(info.Out.contains(QRegularExpression(QStringLiteral("Page size:\\s+595\\.\\d+ x 841\\.\\d+ pts"))))
        << info.Out.toStdString();
    const TResult boxes = Start(Tool("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    double left = 1e9, top = 1e9;
    static const QRegularExpression word(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\""));
    for (auto it = word.globalMatch(boxes.Out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        left = std::min(left, m.captured(1).toDouble());
        top = std::min(top, m.captured(2).toDouble());
    }
    EXPECT_NEAR(left, 15 / 25.4 * 72, 3) << boxes.Out.left(2000).toStdString();
    EXPECT_NEAR(top, 15 / 25.4 * 72, 6);

    // The first order's row stands where the report prints it: the number
    // at the margin, the date in its column, the total ending at its right
    // edge. (The report prints the ship-via below the date; the document
    // has it after the date on the same line.) The stops stand at the
    // labels' edges, the report's texts inside them by the border margin
    // (2 pixels, 1.5 points).
    const TOrder first = Orders().front();
    const auto row = [&](const QString& Pdf) { return LineOf(PdfWords(Pdf, 1), first.Id); };
    const std::vector<TWord> report = row(columnsPdf);
    const std::vector<TWord> office = row(pdfFolder + QStringLiteral("/columns.pdf"));
    ASSERT_GE(report.size(), 3u);
    ASSERT_GE(office.size(), 4u);
    const auto describe = [](const std::vector<TWord>& Line) {
        std::string text;
        for (const TWord& word : Line)
            text += word.Text.toStdString() + "@" + std::to_string(word.XMin) + "-" + std::to_string(word.XMax) + " ";
        return text;
    };
    EXPECT_EQ(office.front().Text, first.Id) << describe(office);
    EXPECT_NEAR(office.front().XMin, report.front().XMin, 2) << describe(office) << "\n" << describe(report);
    EXPECT_EQ(office[1].Text, report[1].Text) << "the date";
    EXPECT_NEAR(office[1].XMin, report[1].XMin, 2) << describe(office) << "\n" << describe(report);
    EXPECT_EQ(office.back().Text, report.back().Text) << "the total";
    EXPECT_NEAR(office.back().XMax, report.back().XMax, 2) << describe(office) << "\n" << describe(report);
}

// The product notes are rich text: the document holds their words, as
// many as the report prints (which prints its page header and footer on
// every page, the document once).
TEST_F(IvoRunRtf, RichTextLabelsKeepTheirWords)
{
    const QString rtf = Dir->filePath(QStringLiteral("notes.rtf"));
    const QString pdf = Dir->filePath(QStringLiteral("notes.pdf"));
    for (const QString& output : {rtf, pdf}) {
        const TResult run = Ivo({"run", Example(QStringLiteral("product-notes.kfm")), "--db", Database, "-o", output});
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    }
    const TResult printed = Start(Tool("pdftotext"), {pdf, "-"});
    ASSERT_EQ(printed.Status, 0) << printed.Err.toStdString();
    const int pages = int(printed.Out.count(QChar(u'\f')));
    const std::map<QString, int> report = WordCounts(printed.Out);
    const std::map<QString, int> document = WordCounts(UnrtfText(rtf));
    int words = 0, missing = 0;
    QStringList missed;
    for (const auto& [word, count] : report) {
        words += count;
        const auto found = document.find(word);
        const int lacking = count - (found == document.end() ? 0 : found->second);
        if (lacking > 0) {
            missing += lacking;
            missed << word;
        }
    }
    EXPECT_GT(words, 500);
    // "Product notes", "Product", "Description", "Page N of M" on every page.
    EXPECT_LE(missing, 8 * pages) << "of " << words << ": " << missed.join(u' ').toStdString();
}

}  // namespace
