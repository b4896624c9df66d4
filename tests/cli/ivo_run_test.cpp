// ivo run on the demo forms and database, and its errors.

#include "cli/tool_process.h"

#include <QString>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>
#include <sys/resource.h>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

// Runs the built tool with Args. Folder goes on to Start as the working folder, which the tests
// that resolve relative outputs and form databases rely on.
TResult Ivo(const QStringList& Args, const QString& Folder = QString())
{
    return Start(QStringLiteral(IVO_TOOL), Args, Folder);
}

// Name is appended to the examples folder as Latin-1 text.
QString Example(const char* Name)
{
    return QStringLiteral(IVO_EXAMPLES_DIR "/") + QLatin1String(Name);
}

// The demo database, small, built once for all tests.
class IvoRun : public ::testing::Test {
protected:
    // Builds the demo database once for the whole suite, with 20 customers, 12 products and 300
    // orders. The page-count tests rely on the order listing running over more than three pages at
    // this size. A failed build fails the suite's setup.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "20", "--products", "12", "--orders", "300"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. Deleting it removes the folder
    // with the database and every output the tests wrote there.
    static QTemporaryDir* Dir;
    static QString Database;
};
QTemporaryDir* IvoRun::Dir = nullptr;
QString IvoRun::Database;

// A copy of the demo form Name, written to Copy, with each edit's text
// replaced once by its replacement.
QString EditedExample(const char* Name, const QString& Copy, const std::vector<std::pair<QString, QString>>& Edits)
{
    QFile source(Example(Name));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(source.readAll());
    for (const auto& [from, to] : Edits) {
        // Each text must occur exactly once; no occurrence or a second one returns an empty
        // string, which every caller asserts against. A changed demo form therefore fails the test
        // instead of quietly missing the edit. Edits apply in order, each on the text the earlier
        // ones left.
        const qsizetype at = text.indexOf(from);
        if (at < 0 || text.indexOf(from, at + 1) >= 0)
            return QString();
        text.replace(at, from.size(), to);
    }
    // Copy is overwritten, and its path is returned only when it could be opened for writing.
    QFile copy(Copy);
    if (!copy.open(QIODevice::WriteOnly))
        return QString();
    copy.write(text.toUtf8());
    return Copy;
}

// The texts of every page of a page file, in drawing order.
std::vector<QStringList> PageTexts(const QString& PageFile)
{
    // Runs ivo info with records and walks pages, then records, then fields.Text. Records without
    // a string Text are skipped, and output that is not JSON gives no pages at all.
    const TResult info = Ivo({"info", PageFile, "--json", "--records"});
    std::vector<QStringList> pages;
    for (const QJsonValue& page : QJsonDocument::fromJson(info.Out.toUtf8()).object().value("pages").toArray()) {
        QStringList texts;
        for (const QJsonValue& record : page[QStringLiteral("records")].toArray()) {
            const QJsonValue text = record[QStringLiteral("fields")][QStringLiteral("Text")];
            if (text.isString())
                texts << text.toString();
        }
        pages.push_back(texts);
    }
    return pages;
}

bool HasPoppler()
{
    // Both Poppler tools are needed: pdfinfo for page counts, pdftotext for the texts.
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

}  // namespace

TEST_F(IvoRun, WritesThePageFileAndThePdfOfTheOrderListing)
{
    const QString ivo = Dir->filePath("orders.ivo");
    const QString pdf = Dir->filePath("orders.pdf");
    TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", ivo});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    run = Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", pdf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();

    const TResult info = Ivo({"info", ivo, "--json"});
    ASSERT_EQ(info.Status, 0) << info.Err.toStdString();
    // The page file's count is the reference for the PDF's page count and for its last footer.
    const int pages = QJsonDocument::fromJson(info.Out.toUtf8()).object().value("pageCount").toInt();
    EXPECT_GT(pages, 1);

    // The page-file checks above run even without Poppler; only the PDF checks are skipped.
    if (!HasPoppler())
        GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    const TResult pdfInfo = Start("pdfinfo", {pdf});
    EXPECT_TRUE(pdfInfo.Out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        << pdfInfo.Out.toStdString();
    const TResult text = Start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.Out.contains("Orders by customer"));
    EXPECT_TRUE(text.Out.contains("Customer total"));
    EXPECT_TRUE(text.Out.contains(QRegularExpression("Grand total\\s+[0-9,]+\\.[0-9]{2}")));
    // The last page's footer shows the count twice, for example "Page 7 of 7" for seven pages.
    EXPECT_TRUE(text.Out.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

TEST_F(IvoRun, RunsEveryDemoForm)
{
    // The order listing is covered above. These forms only need to run and write their page files.
    for (const char* form : {"customers.kfm", "invoices.kfm"}) {
        const QString out = Dir->filePath(QString::fromLatin1(form) + ".ivo");
        const TResult run = Ivo({"run", Example(form), "--db", Database, "-o", out});
        EXPECT_EQ(run.Status, 0) << form << ": " << run.Err.toStdString();
        EXPECT_TRUE(QFile::exists(out)) << form;
    }
}

TEST_F(IvoRun, GeneratesOnlyThePagesAsked)
{
    const QString out = Dir->filePath("two.ivo");
    // A range of two pages must give a page file of exactly two pages.
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "--pages", "2-3", "-o", out});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const TResult info = Ivo({"info", out, "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(info.Out.toUtf8()).object().value("pageCount").toInt(), 2);
}

TEST_F(IvoRun, FailuresAreOneLineNamingTheFile)
{
    const QString broken = Dir->filePath("broken.kfm");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file lacks its end lines and gives Prompt a value other than True or False.
    file.write("object Form: TFormRoot\n  object Report: TKelReport\n    Prompt = Maybe\n");
    file.close();
    const QString missingDb = Dir->filePath("nowhere.sqlite");
    const QTemporaryDir empty;
    // A form whose database is neither in the current folder nor beside it.
    const QString lonely = empty.filePath("orders.kfm");
    // Run from the empty folder without --db, this copy finds demo.sqlite in neither place. The
    // message must name the form, not the database.
    ASSERT_TRUE(QFile::copy(Example("orders.kfm"), lonely));

    struct Case {
        QStringList Args;
        QString Folder;
        QString Subject;
    };
    const Case cases[] = {
        {{"run", Dir->filePath("missing.kfm"), "-o", Dir->filePath("x.pdf")}, {}, Dir->filePath("missing.kfm")},
        {{"run", broken, "-o", Dir->filePath("x.pdf")}, {}, broken},
        {{"run", Example("orders.kfm"), "--db", missingDb, "-o", Dir->filePath("x.pdf")}, {}, missingDb},
        // The form's own database, demo.sqlite, is missing.
        {{"run", lonely, "-o", Dir->filePath("x.pdf")}, empty.path(), lonely},
    };
    // Every case must fail with status 1 and exactly one line. That line is "ivo: ", the file at
    // fault, then ": ", and no case may leave x.pdf behind.
    for (const Case& c : cases) {
        const TResult run = Ivo(c.Args, c.Folder);
        EXPECT_EQ(run.Status, 1) << c.Args.join(' ').toStdString();
        EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.startsWith("ivo: " + c.Subject + ": ")) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(Dir->filePath("x.pdf")));
    }
}

TEST_F(IvoRun, UsageErrorsExitWithTwo)
{
    // Three usage errors must exit with status 2: no form, an output extension the tool does not
    // write, and --param given the bare word nothing. --help exits 0 and prints to standard
    // output.
    EXPECT_EQ(Ivo({"run"}).Status, 2);
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "-o", "x.doc"}).Status, 2);
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "--param", "nothing", "-o", "x.pdf"}).Status, 2);
    const TResult help = Ivo({"run", "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.contains("--db PATH"));
}

TEST_F(IvoRun, PageCountOfARangeIsTheWholeReports)
{
    const QString all = Dir->filePath("all-pages.ivo");
    const QString some = Dir->filePath("some-pages.ivo");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", all}).Status, 0);
    const TResult run = Ivo({"run", Example("orders.kfm"), "--db", Database, "--pages", "2-3", "-o", some});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // The whole report's count, more than three, is what the partial run's footers must show. With
    // 8 pages, its two pages read "Page 2 of 8" and "Page 3 of 8".
    const int count = int(PageTexts(all).size());
    ASSERT_GT(count, 3);
    const std::vector<QStringList> pages = PageTexts(some);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 2 of %1").arg(count))) << pages[0].join(' ').toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 3 of %1").arg(count))) << pages[1].join(' ').toStdString();
}

TEST_F(IvoRun, CustomerHeaderSetToRepeatStartsEveryContinuedPage)
{
    // The edit adds NewPageRepeat = True on the line after the customer header's BandName.
    const QString form = EditedExample("orders.kfm", Dir->filePath("orders-repeat.kfm"),
                                       {{"BandName = 'grpCustomer Header'",
                                         "BandName = 'grpCustomer Header'\n        NewPageRepeat = True"}});
    ASSERT_FALSE(form.isEmpty());
    const QString out = Dir->filePath("orders-repeat.ivo");
    const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const std::vector<QStringList> pages = PageTexts(out);
    ASSERT_GT(pages.size(), 2u);
    // Each page starts with the title and four column captions. Customers
    // are named by a first and a last name, the only body texts of two words
    // without digits besides the fixed ones. The customer whose orders run
    // over a page break comes first on the next page.
    const QStringList captions{"Orders by customer", "Order", "Date", "Ship via", "Total"};
    const QRegularExpression twoWords(QStringLiteral("^[A-Za-z]+ [A-Za-z]+$"));
    const auto isCustomer = [&](const QString& Text) {
        return twoWords.match(Text).hasMatch() && Text != "Customer total" && Text != "Grand total" &&
               Text != "Demo shop";
    };
    // running holds the customer whose header was seen but whose "Customer total" was not. If it
    // is set at a page's end, the next page's first text after the captions must be that customer.
    QString running;
    for (size_t p = 0; p < pages.size(); ++p) {
        const QStringList& texts = pages[p];
        // texts[5] is the first text after the title and the four captions.
        ASSERT_EQ(texts.mid(0, 5), captions) << "page " << p + 1;
        ASSERT_GT(texts.size(), 5) << "page " << p + 1;
        EXPECT_TRUE(isCustomer(texts[5])) << "page " << p + 1 << " starts with " << texts[5].toStdString();
        if (p > 0 && !running.isEmpty()) {
            EXPECT_EQ(texts[5], running) << "page " << p + 1;
        }
        // Rebuilt from this page's own texts, so only a customer left open on this page constrains
        // the next one.
        running.clear();
        for (qsizetype i = 5; i < texts.size(); ++i) {
            if (isCustomer(texts[i]))
                running = texts[i];
            else if (texts[i] == "Customer total")
                running.clear();
        }
    }
}

TEST_F(IvoRun, ErrorInADetailLabelFailsTheRunNamingIt)
{
    // The order total's label shows the running total itself, which cannot
    // be read as a value.
    const QString form = EditedExample("orders.kfm", Dir->filePath("orders-broken-label.kfm"),
                                       {{"          Variable = var_total\n", "          Variable = totAmount\n"}});
    ASSERT_FALSE(form.isEmpty());
    const QString out = Dir->filePath("broken-label.pdf");
    const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
    EXPECT_EQ(run.Status, 1);
    // The whole message is fixed: the form's path, then the complaint naming the running total the
    // label was given.
    EXPECT_EQ(run.Err, "ivo: " + form + ": invalid access to totalvar: totAmount\n");
    EXPECT_FALSE(QFile::exists(out));
}

// A form whose output type is rich text names files of its own: they are
// written only where the user names no output, and only inside the form's
// folder unless the user allows more.
TEST_F(IvoRun, ARichTextFormWritesOnlyWhatTheCommandLineNames)
{
    // root holds forms, work and target side by side, so target lies outside the forms folder.
    // Each run starts in work, where relative -o names and form-derived default names land.
    const QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("forms"));
    ASSERT_TRUE(QDir(root.path()).mkpath("work"));
    const QString forms = root.filePath("forms");
    const QString work = root.filePath("work");
    // What a hostile form aims at, outside its folder.
    const QString target = root.filePath("target");
    // Inserts rich-text output, the given lines and a file destination right after the report
    // page's first line. This gives each form its own file names.
    const auto form = [&](const QString& Name, const QString& Lines) {
        return EditedExample("orders.kfm", forms + "/" + Name,
                             {{"    object ReportPage: TKelGrouppage\n",
                               "    object ReportPage: TKelGrouppage\n      OutputType = otRichText\n" + Lines +
                                   "      PageSetup.Destination = destFile\n"}});
    };
    // Both of the hostile form's names climb out of forms to target.
    const QString hostile = form("hostile.kfm", "      RtfFile = '../target'\n      IvoFileName = '../target'\n");
    const QString ordinary = form("ordinary.kfm", QString());
    const QString beside = form("beside.kfm", "      RtfFile = 'beside-doc.rtf'\n");
    ASSERT_FALSE(hostile.isEmpty());
    ASSERT_FALSE(ordinary.isEmpty());
    ASSERT_FALSE(beside.isEmpty());

    struct Case {
        const char* Name;
        QStringList Args;
        int Status;
        QString Written;     // the one file the run makes; empty for none
        const char* Starts;  // how that file starts
        QString Error;       // the start of the error line
    };
    // Written is the only new file each case may make. Relative -o names land in work. Without -o,
    // beside writes next to its form and ordinary gets work/ordinary.rtf, named after the form.
    // The allowed case writes target itself.
    const Case cases[] = {
        // The output is what -o names: pages for a PDF, the document for an RTF.
        {"hostile form to a PDF", {"run", hostile, "--db", Database, "-o", "a.pdf"}, 0, work + "/a.pdf", "%PDF", {}},
        {"hostile form to an RTF", {"run", hostile, "--db", Database, "-o", "a.rtf"}, 0, work + "/a.rtf", "{\\rtf", {}},
        {"ordinary form to a PDF", {"run", ordinary, "--db", Database, "-o", "b.pdf"}, 0, work + "/b.pdf", "%PDF", {}},
        {"page file", {"run", hostile, "--db", Database, "-o", "c.ivo"}, 0, work + "/c.ivo", "", {}},
        // Without -o the form's RtfFile counts, within the form's folder.
        {"no -o, out of the folder", {"run", hostile, "--db", Database}, 1, {}, "",
         "ivo: " + hostile + ": ReportPage.RtfFile '../target' leads out of the form's folder"},
        {"no -o, beside the form", {"run", beside, "--db", Database}, 0, forms + "/beside-doc.rtf", "{\\rtf", {}},
        {"no -o, no RtfFile", {"run", ordinary, "--db", Database}, 0, work + "/ordinary.rtf", "{\\rtf", {}},
        // The user may let the form write where it says.
        {"allowed", {"run", hostile, "--db", Database, "--allow-form-paths"}, 0, target, "{\\rtf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // target is reset to "precious" before every case. The allowed case's overwrite is then
        // visible, and every other case can check that target was left alone.
        QFile older(target);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("precious");
        older.close();
        const QStringList before = QDir(work).entryList(QDir::Files | QDir::Hidden);
        const QStringList formsBefore = QDir(forms).entryList(QDir::Files | QDir::Hidden);

        const TResult run = Ivo(c.Args, work);
        EXPECT_EQ(run.Status, c.Status) << run.Err.toStdString();
        if (c.Error.isEmpty())
            EXPECT_EQ(run.Err, QString());
        else
            EXPECT_TRUE(run.Err.startsWith(c.Error)) << run.Err.toStdString();
        // Nothing but the one file named.
        QStringList made = QDir(work).entryList(QDir::Files | QDir::Hidden);
        // Names new in forms join the names in work; then the names work held before are dropped,
        // leaving only what the run made.
        for (const QString& name : QDir(forms).entryList(QDir::Files | QDir::Hidden))
            if (!formsBefore.contains(name))
                made << name;
        for (const QString& name : before)
            made.removeAll(name);
        QFile written(c.Written);
        // target lies outside both folders, so even the case that writes it must show no new file
        // in them.
        if (c.Written.isEmpty() || c.Written == target) {
            EXPECT_EQ(made, QStringList());
        } else {
            EXPECT_EQ(made, QStringList{QFileInfo(c.Written).fileName()});
        }
        // The page-file case has an empty Starts, which any content starts with.
        ASSERT_TRUE(c.Written.isEmpty() || written.open(QIODevice::ReadOnly));
        if (!c.Written.isEmpty()) {
            EXPECT_TRUE(written.readAll().startsWith(c.Starts)) << c.Written.toStdString();
            written.close();
            // The new file is removed so the next case starts from the same folders. target is
            // kept, since the next case rewrites it anyway.
            if (c.Written != target)
                written.remove();
        }
        if (c.Written != target) {
            ASSERT_TRUE(older.open(QIODevice::ReadOnly));
            EXPECT_EQ(older.readAll(), QByteArray("precious"));
            older.close();
        }
    }
}

TEST_F(IvoRun, PageSetupWithoutRoomToPrintFailsTheRunNamingItsValues)
{
    // 200 mm top and bottom margins on A4 leave 297 - 400 = -103 mm of height. The width stays 210
    // - 15 - 15 = 180 mm. These are the two figures the message must show.
    const QString form = EditedExample("orders.kfm", Dir->filePath("orders-no-room.kfm"),
                                       {{"PageSetup.TopMargin = 15", "PageSetup.TopMargin = 200"},
                                        {"PageSetup.BottomMargin = 15", "PageSetup.BottomMargin = 200"}});
    ASSERT_FALSE(form.isEmpty());
    const QString out = Dir->filePath("no-room.pdf");
    const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "ivo: " + form +
                           ": the page ReportPage has no room to print: the paper (A4, 210 x 297 mm) less the margins "
                           "(left 15, top 200, right 15, bottom 200 mm) leaves 180 x -103 mm\n");
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(IvoRun, MisspeltFieldIsWarnedAboutOnceAndTheReportStillRuns)
{
    const QString form = EditedExample("orders.kfm", Dir->filePath("orders-misspelt.kfm"),
                                       {{"DataField = 'ship_via'", "DataField = 'shipvia'"}});
    ASSERT_FALSE(form.isEmpty());
    const QString out = Dir->filePath("misspelt.ivo");
    // A misspelt field is only a warning: the run still exits 0 and writes the page file. Its one
    // warning line lists the data set's real fields.
    const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
    EXPECT_EQ(run.Status, 0);
    // The warning says what the page shows where the variable's labels stand.
    const QString unknown = QStringLiteral("Unknown type, check to see if field exists.");
    EXPECT_EQ(run.Err, "ivo: " + form +
                           ": warning: variable var_ship_via: the data set qryOrders has no field \"shipvia\", so its "
                           "labels show \"" + unknown + "\"; its fields are id, order_date, ship_via, total, customer\n");
    const std::vector<QStringList> pages = PageTexts(out);
    ASSERT_FALSE(pages.empty());
    // The first page must show the placeholder text where the ship-via labels stand.
    EXPECT_TRUE(pages.front().contains(unknown)) << pages.front().join(" | ").toStdString();
}

namespace {

// "6,167.30": the total labels' number rendering of an amount in cents.
QString Money(qint64 Cents)
{
    // Commas go in every three digits from the right. For 616730 cents, whole is "6167" and a
    // comma at 1 gives "6,167". The cents pad to two digits, giving "6,167.30".
    QString whole = QString::number(Cents / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return QStringLiteral("%1.%2").arg(whole).arg(Cents % 100, 2, 10, QLatin1Char('0'));
}

// The order totals of the order-lines demo, in cents, worked out here the
// way its expression does: quantity times unit price times (100 - discount)
// / 100, exact to the fourth decimal, then rounded to cents with halves to
// even.
std::vector<std::pair<int, qint64>> OrderTotals(const QString& Database)
{
    std::vector<std::pair<int, qint64>> totals;
    {
        // A named connection keeps clear of any default one. The inner block ends db and q before
        // removeDatabase, which Qt expects to find no copy of the connection still alive.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "order-lines-totals");
        db.setDatabaseName(Database);
        if (!db.open())
            return totals;
        QSqlQuery q(db);
        q.exec("SELECT order_id, quantity, unit_price, discount FROM order_lines WHERE order_id <= 12 "
               "ORDER BY order_id, line_no");
        while (q.next()) {
            const int order = q.value(0).toInt();
            // The price is held in ten-thousandths, and scaled multiplies it by the quantity and
            // the percentage kept. For 3 at 19.99 with 10 off: 3 x 199900 x 90 = 53973000.
            // Dividing by 100 gives 539730 ten-thousandths; dividing by 100 again gives 5397 rest
            // 30, which is 53.97.
            const qint64 price = qRound64(q.value(2).toDouble() * 10000);
            const qint64 scaled = q.value(1).toLongLong() * price * (100 - q.value(3).toLongLong());
            // scaled / 100 is the amount in 1/10 000; 1/10 000 to cents is / 100.
            qint64 amount = scaled / 100, rest = scaled % 100;
            // rest * 2 == 100 is an exact half. It rounds up only when the kept part is odd, so
            // the result ends even.
            if (rest * 2 > 100 || (rest * 2 == 100 && amount % 2 != 0))
                ++amount;
            qint64 cents = amount / 100;
            rest = amount % 100;
            if (rest * 2 > 100 || (rest * 2 == 100 && cents % 2 != 0))
                ++cents;
            // Rows come sorted by order, so a new pair starts whenever the order changes, and each
            // line's cents add into it. The WHERE keeps orders numbered up to 12, and the test
            // expects twelve totals.
            if (totals.empty() || totals.back().first != order)
                totals.emplace_back(order, 0);
            totals.back().second += cents;
        }
    }
    QSqlDatabase::removeDatabase("order-lines-totals");
    return totals;
}

}  // namespace

TEST_F(IvoRun, TheOrderLinesDemoComputesItsFiguresFromExpressions)
{
    const std::vector<std::pair<int, qint64>> totals = OrderTotals(Database);
    ASSERT_EQ(totals.size(), 12u);
    // The demo's threshold is 5,000; this small database's orders are
    // smaller, so the test puts it at the median order, an exact amount.
    std::vector<qint64> sorted;
    for (const auto& [order, cents] : totals)
        sorted.push_back(cents);
    std::sort(sorted.begin(), sorted.end());
    // With twelve totals the threshold is sorted[6], the seventh smallest. An order equal to it is
    // not above it, so it does not count as large.
    const qint64 threshold = sorted[sorted.size() / 2];
    // The threshold is written as a decimal literal: 123456 cents becomes "1234.56".
    const QString form = EditedExample(
        "order-lines.kfm", Dir->filePath("order-lines.kfm"),
        {{"totAmount > 5000", QStringLiteral("totAmount > %1.%2").arg(threshold / 100).arg(threshold % 100, 2, 10, QLatin1Char('0'))}});
    ASSERT_FALSE(form.isEmpty());
    const QString pdf = Dir->filePath("order-lines.pdf");
    const TResult run = Ivo({"run", form, "--db", Database, "-o", pdf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    if (!HasPoppler())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = Start("pdftotext", {"-layout", pdf, "-"}).Out;
    qint64 grand = 0;
    int large = 0;
    for (const auto& [order, cents] : totals) {
        // Money is escaped because its dot would otherwise act as pattern syntax. The amount must
        // end its line.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Order total\\s+%1\\n").arg(QRegularExpression::escape(Money(cents))))))
            << "order " << order << ": " << Money(cents).toStdString();
        grand += cents;
        // Strictly greater, as the form's > comparison is.
        large += cents > threshold ? 1 : 0;
    }
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Grand total\\s+%1").arg(QRegularExpression::escape(Money(grand))))))
        << Money(grand).toStdString();
    // The band of large orders prints once for every order above the threshold.
    EXPECT_GT(large, 0);
    EXPECT_EQ(text.count("delivery is free"), large);
}

TEST_F(IvoRun, AMisspeltFieldInAnExpressionFailsWithOneLineNamingComponentAndColumn)
{
    // Only the field name changes. The message must point at LineAmount's expression at column 27
    // and name both the field and the query.
    const QString form = EditedExample("order-lines.kfm", Dir->filePath("misspelt.kfm"),
                                       {{"qryLines.unit_price", "qryLines.unit_prise"}});
    ASSERT_FALSE(form.isEmpty());
    const QString out = Dir->filePath("misspelt.pdf");
    const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
    EXPECT_NE(run.Status, 0);
    EXPECT_FALSE(QFile::exists(out));
    // trimmed drops the final newline, so a one-line message splits into one element.
    const QStringList lines = run.Err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << run.Err.toStdString();
    EXPECT_TRUE(lines[0].contains("LineAmount.Expression, column 27: unknown field unit_prise of qryLines"))
        << lines[0].toStdString();
}

TEST_F(IvoRun, LoadsTheSpoolersAndTheWorkbookWritersLibrariesOnlyWhenTheyAreNeeded)
{
    // The dynamic loader names every library it loads on standard error.
    const auto loaded = [&](const QString& Output) {
        const QStringList args{"run", Example("orders.kfm"), "--db", Database, "-o", Output};
        // The extra environment entry turns on the loader's trace for this run only. The status is
        // checked, then each library name is searched for in standard error.
        const TResult run = Start(QStringLiteral(IVO_TOOL), args, QString(), {QStringLiteral("LD_DEBUG=files")});
        EXPECT_EQ(run.Status, 0) << run.Err.right(2000).toStdString();
        QStringList libraries;
        for (const char* name : {"libcups", "libxlsxwriter"})
            if (run.Err.contains(QLatin1String(name)))
                libraries << QLatin1String(name);
        return libraries;
    };
    // A page file needs neither library; a workbook needs only the workbook writer's.
    EXPECT_EQ(loaded(Dir->filePath("lean.ivo")), QStringList());
    EXPECT_EQ(loaded(Dir->filePath("lean.xlsx")), QStringList{"libxlsxwriter"});
}

namespace {

// The tool run as on a disk that holds files of at most Bytes bytes: writing
// past that fails with EFBIG ("File too large"), as a full disk fails with
// ENOSPC, through the same calls.
TResult IvoWithFileLimit(const QStringList& Args, const QString& Folder, rlim_t Bytes)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the tool start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(Folder);
    // The modifier runs in the child after fork and before exec, so only the tool gets the limit.
    // An ignored signal stays ignored across exec.
    process.setChildProcessModifier([Bytes] {
        // The write then fails instead of the signal ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Bytes, Bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(IVO_TOOL), Args);
    TResult result;
    // Waits up to five minutes. A timeout or a crash returns the result with nothing read into it.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.Status = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList FilesIn(const QString& Folder)
{
    // Hidden files and folders count too, sorted by name, so a temporary file or folder left
    // behind makes the lists differ.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Every output that cannot be written whole names the file and the system's
// reason, and leaves the older file as it was and nothing else.
TEST_F(IvoRun, AFullDiskNamesTheFileAndTheReason)
{
    const QTemporaryDir work;
    const QString pages = work.filePath("orders.ivo");
    // The page file is written first, without any limit, as the source of the export cases.
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "-o", pages}).Status, 0);

    struct Case {
        QString Output;         // in the work folder
        QString Command;        // run (the form) or export (the page file)
        QString Problem;        // the message's text before the file's name
        QStringList Extra;
    };
    // Five outputs come from the page file through export; the CSV and the RTF come from the form
    // through run. PNG and SVG are asked for page 1 only.
    const Case cases[] = {
        {"out.xlsx", "export", "cannot write file", {}},
        {"out.html", "export", "cannot write file", {}},
        {"out.png", "export", "cannot write file", {"--pages", "1"}},
        {"out.svg", "export", "cannot write file", {"--pages", "1"}},
        {"out.pdf", "export", "cannot write file", {}},
        {"out.csv", "run", "cannot write file", {}},
        {"out.rtf", "run", "cannot write the RTF document", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output.toStdString());
        const QString output = work.filePath(c.Output);
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
        older.close();
        // Listed after the older file is written, so the run must leave exactly this set.
        const QStringList before = FilesIn(work.path());
        QStringList args = c.Command == "run" ? QStringList{"run", Example("orders.kfm"), "--db", Database}
                                              : QStringList{"export", pages};
        args << "-o" << output << c.Extra;
        // The 5-byte older file fits under 2048 bytes, so any failure comes from the new output
        // growing past the limit.
        const TResult run = IvoWithFileLimit(args, work.path(), 2048);
        EXPECT_EQ(run.Status, 1);
        // The RTF message names the path bare; the others quote it.
        const QString quoted = c.Problem.endsWith("document") ? output : '"' + output + '"';
        // The error line ends what the tool says (libxlsxwriter says its own
        // words before it).
        EXPECT_TRUE(run.Err.endsWith("\nivo: " + output + ": " + c.Problem + " " + quoted + ": File too large\n") ||
                    run.Err == "ivo: " + output + ": " + c.Problem + " " + quoted + ": File too large\n")
            << run.Err.toStdString();
        // The same names as before, so no temporary file stays.
        EXPECT_EQ(FilesIn(work.path()), before);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("older"));
        older.close();
    }
}

// Pictures, one file per page, replace an older set only once every page is
// written: a page that cannot be written leaves every older page as it was.
TEST_F(IvoRun, APageSetReplacesTheOlderOneWhole)
{
    const QTemporaryDir work;
    const QString pages = work.filePath("orders.ivo");
    // A page file of four pages, each becoming one picture file below.
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "--pages", "1-4", "-o", pages}).Status, 0);
    for (const char* format : {"png", "svg", "html"}) {
        SCOPED_TRACE(format);
        const QString pattern = work.filePath(QStringLiteral("page-%d.") + format);
        // The pattern's %d becomes the page number: page-%d.png gives page-3.png for page 3.
        const auto pageFile = [&](int Page) { return QString(pattern).replace("%d", QString::number(Page)); };
        for (int page = 1; page <= 4; ++page) {
            QFile older(pageFile(page));
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("older");
        }
        // Page 3's place is taken by a folder: it cannot be written.
        const QString blocked = pageFile(3);
        // The older page 3 file goes and a folder takes its name, so creating page 3 must fail.
        ASSERT_TRUE(QFile::remove(blocked));
        ASSERT_TRUE(QDir().mkdir(blocked));
        const QStringList before = FilesIn(work.path());

        QStringList args{"export", pages, "-o", pattern};
        // HTML writes one file per page only with --file-per-page.
        if (QLatin1String(format) == QLatin1String("html"))
            args << "--file-per-page";
        const TResult run = Ivo(args, work.path());
        EXPECT_EQ(run.Status, 1);
        // args[3] is the pattern, which the message names first.
        EXPECT_TRUE(run.Err.startsWith("ivo: " + args[3] + ": cannot create file \"" + blocked + "\": "))
            << run.Err.toStdString();
        // Nothing is new and nothing is gone. Pages 1, 2 and 4 still hold "older", even pages 1
        // and 2, which come before the blocked one.
        EXPECT_EQ(FilesIn(work.path()), before);
        for (const int page : {1, 2, 4}) {
            QFile older(pageFile(page));
            ASSERT_TRUE(older.open(QIODevice::ReadOnly));
            EXPECT_EQ(older.readAll(), QByteArray("older")) << page;
        }
        // With the folder gone, the same command must succeed and replace all four pages.
        ASSERT_TRUE(QDir(blocked).removeRecursively());

        // Written whole, the set replaces the older one.
        ASSERT_EQ(Ivo(args, work.path()).Status, 0);
        for (int page = 1; page <= 4; ++page) {
            QFile written(pageFile(page));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_NE(written.readAll(), QByteArray("older")) << page;
        }
    }
}

// A writer killed before it could clean up leaves its file's temporary name
// beside the target; the next writer of that target removes it, and leaves
// those of writers that still live.
TEST_F(IvoRun, TheNextRunRemovesWhatAKilledOneLeftBesideItsOutput)
{
    const QTemporaryDir work;
    const QString pages = work.filePath("orders.ivo");
    ASSERT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "--pages", "1", "-o", pages}).Status, 0);
    // A process that has ended, and one that lives (this one).
    QProcess ended;
    // sh prints its own process id and exits, so once waitForFinished returns that id belongs to
    // no live writer.
    ended.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(ended.waitForFinished());
    const QString endedPid = QString::fromLatin1(ended.readAllStandardOutput()).trimmed();
    // The test process itself stays alive through the export below.
    const QString livingPid = QString::number(QCoreApplication::applicationPid());
    // Both names have the form of a writer's temporary file for out.pdf: a dot, the target's name,
    // .ivo-, the writer's process id and a suffix. Only the process id differs between them.
    const QString stale = work.filePath(".out.pdf.ivo-" + endedPid + "-aB3dE9");
    const QString held = work.filePath(".out.pdf.ivo-" + livingPid + "-aB3dE9");
    for (const QString& name : {stale, held}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The export targets out.pdf, so it is the next writer of that target and cleans up its
    // leftovers.
    const TResult run = Ivo({"export", pages, "-o", work.filePath("out.pdf")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(work.filePath("out.pdf")));
}

TEST_F(IvoRun, AQueryFailingOnALaterRowFailsTheRunNamingTheRecordInEveryOutput)
{
    // 3000 numbers, of which the 1500th cannot be computed: the absolute
    // value of the smallest integer overflows.
    const QString form = Dir->filePath("failing-row.kfm");
    QFile file(form);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The form names the database by its full path, so the runs below need no --db. Its query
    // yields 1 to 3000 and fails at row 1500, after earlier rows have been read.
    file.write(QStringLiteral(
                   "object FailingRow: TFormRoot\n"
                   "  object qryNumbers: TQuery\n"
                   "    DatabaseName = '%1'\n"
                   "    SQL = (\n"
                   "      'WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000)'\n"
                   "      'SELECT CASE WHEN n = 1500 THEN abs(-9223372036854775808) ELSE n END AS n FROM c')\n"
                   "  end\n"
                   "  object dsNumbers: TDataSource\n"
                   "    DataSet = qryNumbers\n"
                   "  end\n"
                   "  object Report: TKelReport\n"
                   "    Prompt = False\n"
                   "    SuppressStatus = True\n"
                   "    object ReportPage: TKelGrouppage\n"
                   "      Detail = DetailBand\n"
                   "      DataSource = dsNumbers\n"
                   "      object DetailBand: TKelBand\n"
                   "        Width = 700\n"
                   "        Height = 20\n"
                   "        Updatelevel = DetailBandlevel\n"
                   "        object valN: TKelvarlabel\n"
                   "          Width = 100\n"
                   "          Height = 17\n"
                   "          Variable = var_n\n"
                   "        end\n"
                   "      end\n"
                   "      object DetailBandlevel: TKelLevel\n"
                   "      end\n"
                   "      object var_n: TKelDBVar\n"
                   "        DataField = 'n'\n"
                   "        DataSource = dsNumbers\n"
                   "        UpdateLevel = DetailBandlevel\n"
                   "      end\n"
                   "    end\n"
                   "  end\n"
                   "end\n")
                   .arg(Database)
                   .toUtf8());
    file.close();

    // Each format gets a fresh folder. Each run must fail with one line naming the query and
    // record 1500, and must leave the folder empty, with no partial or temporary file.
    for (const char* extension : {"ivo", "pdf", "png", "svg", "xlsx", "html", "csv"}) {
        const QTemporaryDir outputs;
        const QString out = outputs.filePath(QStringLiteral("numbers.") + QLatin1String(extension));
        const TResult run = Ivo({"run", form, "-o", out});
        EXPECT_EQ(run.Status, 1) << extension << ": " << run.Err.toStdString();
        EXPECT_EQ(run.Err.count('\n'), 1) << extension << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.startsWith("ivo: " + form + ": qryNumbers, record 1500: integer overflow"))
            << extension << ": " << run.Err.toStdString();
        EXPECT_TRUE(QDir(outputs.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << extension << ": " << QDir(outputs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}
