// ivo check and ivo describe: the diagnostic report's findings as lines and
// the overview report without a window.

#include "tool_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ivo::cli_test;

namespace {

// A small form whose detail band holds Labels and whose page holds Extra.
QByteArray Form(const QByteArray& Labels, const QByteArray& Extra = {}, bool PageEvents = true)
{
    // The page has two levels, and V is updated at OtherLevel while the band is updated at
    // DetailLevel, so a label of V placed in the band meets the UpdateLevel finding. PageEvents
    // false drops both OnDataStart and OnDataSkip, which on a page with no DataSource gives the
    // DataSource finding. Extra lands inside the page, before its end.
    return "object CheckForm: TFormRoot\n"
           "  object Report: TKelReport\n"
           "    object ReportPage: TKelGrouppage\n"
           "      Detail = DetailBand\n" +
           QByteArray(PageEvents ? "      OnDataStart = NextRecord\n      OnDataSkip = NextRecord\n" : "") +
           "      object DetailBand: TKelBand\n        Height = 40\n        Updatelevel = DetailLevel\n" + Labels +
           "      end\n"
           "      object DetailLevel: TKelLevel\n      end\n"
           "      object OtherLevel: TKelLevel\n      end\n"
           "      object V: TKelExprVar\n        DataType = dtypeString\n        UpdateLevel = OtherLevel\n"
           "        ID = vidExprVar\n      end\n" +
           Extra + "    end\n  end\nend\n";
}

// Writes Text to a file named Name in Dir and returns its full path, which is also what the tool
// prints in front of each finding.
QString Write(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text)
{
    const QString path = Dir.filePath(Name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(Text);
    // The QFile closes when it goes out of scope, so Text is flushed before the tool is started on
    // the path.
    return path;
}

}  // namespace

// Each case plants one fault in the small form and expects the tool to list exactly that fault.
TEST(IvoCheck, EachPlantedFaultIsListedAndFails)
{
    QTemporaryDir dir;
    const struct {
        const char* Name;
        QByteArray Text;
        QString Line;  // after "FILE: "
    } cases[] = {
        {"clean", Form(""), {}},
        {"level", Form("        object L: TKelvarlabel\n          Variable = V\n        end\n"),
         "Severe Problems: UpdateLevel Errors: L's variable, V, has a different UpdateLevel than L's parent, "
         "DetailBand"},
        {"source", Form("", {}, false),
         "Severe Problems: DataSource Errors: The TKelGroupPage, ReportPage, has a nil DataSource and one or both "
         "of the OnDataStart and OnDataSkip events are not filled in."},
        {"subdata", Form("", "      object Sub: TKelSubDataBand\n        Band = DetailBand\n      end\n"),
         "Severe Problems: DataSource Errors: The TKelSubDataBand, Sub, has a nil DataSource and one or both of "
         "the OnDataStart and OnDataSkip events are not filled in."},
        {"blank", Form("        object L: TKelvarlabel\n        end\n"),
         "Possible Errors: Blank Label Errors: L has no variable, its lines property is nil, and its caption is "
         "blank."},
        {"wrap", Form("        object L: TKelTextLabel\n          Caption = 'x'\n          WrapText = True\n"
                      "          Stretch = False\n        end\n"),
         "Suggestions and Hints: Misc Errors: The label L has its Stretch property  set to false, but its WrapText "
         "property is set to True."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = Write(dir, QString::fromLatin1(c.Name) + ".kfm", c.Text);
        const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", form});
        // An empty Line marks the clean case: the tool must exit with 0 and print nothing.
        if (c.Line.isEmpty()) {
            EXPECT_EQ(result.Status, 0) << result.Err.toStdString();
            EXPECT_TRUE(result.Out.isEmpty()) << result.Out.toStdString();
            continue;
        }
        // A finding makes the tool exit with 1; findings go to standard output, so Err is printed
        // only to explain a wrong status.
        EXPECT_EQ(result.Status, 1) << result.Err.toStdString();
        const QStringList lines = result.Out.split('\n', Qt::SkipEmptyParts);
        // Exactly one line: a planted fault must not bring further findings with it.
        ASSERT_EQ(lines.size(), 1) << result.Out.toStdString();
        // Only the start of the line is compared, with the form's path and a colon in front of the
        // expected text.
        EXPECT_TRUE(lines[0].startsWith(form + ": " + c.Line)) << lines[0].toStdString();
    }
}

namespace {

// A small demo database for the checks that read the forms' data.
class IvoCheckData : public ::testing::Test {
protected:
    // The demo database is built once for all tests of the suite by the demo-database tool, with
    // 10 customers, 8 products and 30 orders.
    static void SetUpTestSuite()
    {
        // Dir lives on the heap so that it outlasts each test and is deleted in TearDownTestSuite,
        // which also removes the temporary directory.
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "10", "--products", "8", "--orders", "30"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    // A copy of the demo form Name with each edit's text (which must occur
    // once) replaced; empty when an edit does not apply.
    static QString Edited(const char* Name, const QString& Copy, const std::vector<std::pair<QString, QString>>& Edits)
    {
        // A shipped form that cannot be read gives an empty result, which each caller asserts
        // against.
        QFile source(QStringLiteral(IVO_EXAMPLES_DIR "/") + QString::fromLatin1(Name));
        if (!source.open(QIODevice::ReadOnly))
            return QString();
        QString text = QString::fromUtf8(source.readAll());
        for (const auto& [from, to] : Edits) {
            const qsizetype at = text.indexOf(from);
            // An edit whose text is missing or occurs twice makes the whole copy empty, so a
            // change to the shipped form that breaks an edit fails at ASSERT_FALSE instead of
            // editing the wrong place.
            if (at < 0 || text.indexOf(from, at + 1) >= 0)
                return QString();
            // Edits apply in order, each to the text left by the ones before, so a later edit can
            // match text an earlier one inserted.
            text.replace(at, from.size(), to);
        }
        // The copy goes into the suite's shared directory under Copy, so each case needs its own
        // name.
        return Write(*Dir, Copy, text.toUtf8());
    }

    // The line of the form file that holds Text (1-based; 0 when none).
    static int LineOf(const QString& Form, const QString& Text)
    {
        QFile file(Form);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // Splitting on each newline makes index i line i + 1.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The first line containing Text wins, so each case's At must not also occur on an earlier
        // line.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(Text))
                return int(i) + 1;
        return 0;
    }

    // Shared by every test of the suite and set once in SetUpTestSuite.
    static QTemporaryDir* Dir;
    static QString Database;
};
QTemporaryDir* IvoCheckData::Dir = nullptr;
QString IvoCheckData::Database;

}  // namespace

// The shipped forms are what users copy: on their database they pass the
// check without a finding.
TEST_F(IvoCheckData, EveryDemoFormPassesCleanly)
{
    const QDir examples(QStringLiteral(IVO_EXAMPLES_DIR));
    const QStringList forms = examples.entryList({QStringLiteral("*.kfm")}, QDir::Files, QDir::Name);
    // The count pins the set of shipped forms: adding or removing one means changing this number.
    ASSERT_EQ(forms.size(), 6);
    for (const QString& name : forms) {
        SCOPED_TRACE(name.toStdString());
        // Every form is checked against the one demo database given with --db.
        const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", examples.filePath(name), "--db", Database});
        EXPECT_EQ(result.Status, 0) << result.Err.toStdString();
        // A clean pass exits with 0 and prints nothing on either stream.
        EXPECT_TRUE(result.Out.isEmpty()) << result.Out.toStdString();
        EXPECT_TRUE(result.Err.isEmpty()) << result.Err.toStdString();
    }
}

// Faults the report would meet at run time are found without running it,
// each at its form, line, component and property.
TEST_F(IvoCheckData, RunTimeFaultsAreFoundAtTheirLineComponentAndProperty)
{
    // Each case edits a copy of orders.kfm and expects one finding located at the line holding At.
    const struct {
        const char* Name;
        std::vector<std::pair<QString, QString>> Edits;
        QString At;    // text of the line the finding names
        QString Text;  // after "FORM, line N: "
    } cases[] = {
        {"misspelt-field",
         {{"DataField = 'ship_via'", "DataField = 'shipvia'"}},
         "DataField = 'shipvia'",
         "Severe Problems: Data Errors: var_ship_via.DataField: the data set qryOrders has no field \"shipvia\"; its "
         "fields are id, order_date, ship_via, total, customer"},
        {"unknown-table",
         {{"FROM orders o JOIN", "FROM ordrs o JOIN"}},
         "SQL = (",
         "Severe Problems: Data Errors: qryOrders.SQL: no such table: ordrs"},
        {"unknown-column",
         {{"o.ship_via, o.total", "o.shipvia, o.total"}},
         "SQL = (",
         "Severe Problems: Data Errors: qryOrders.SQL: no such column: o.shipvia"},
        // A field of an expression is checked against the query's columns.
        {"misspelt-expression-field",
         {{"Caption = 'Demo shop'", "Caption = 'Demo shop'\n          PrintWhen = 'dsOrders.totl > 0'"}},
         "PrintWhen = 'dsOrders.totl > 0'",
         "Severe Problems: Expression Errors: lbl7.PrintWhen, column 1: unknown field totl of qryOrders; expected one "
         "of id, order_date, ship_via, total, customer"},
        {"total-of-itself",
         {{"Variable = var_total\n        UpdateLevel", "Variable = totAmount\n        UpdateLevel"}},
         "  Variable = totAmount",  // not the labels' TotalVariable
         "Severe Problems: Variable Errors: totAmount.Variable: Circular variable reference for variable: totAmount"},
        {"expression-of-itself",
         {{"Expression = '\"Page \" + ", "Expression = 'varPageOfPages + \"Page \" + "}},
         "Expression = 'varPageOfPages",
         "Severe Problems: Variable Errors: varPageOfPages.Expression: Circular variable reference for variable: "
         "varPageOfPages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = Edited("orders.kfm", QString::fromLatin1(c.Name) + ".kfm", c.Edits);
        ASSERT_FALSE(form.isEmpty());
        const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", form, "--db", Database});
        EXPECT_EQ(result.Status, 1) << result.Err.toStdString();
        const QStringList lines = result.Out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << result.Out.toStdString();
        // The expected line number is looked up in the edited copy, not written into the case, so
        // the test follows the shipped form as it changes.
        const int line = LineOf(form, c.At);
        ASSERT_GT(line, 0);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("%1, line %2: ").arg(form).arg(line) + c.Text))
            << lines[0].toStdString();
    }
}

// What the check finds, the run meets: a total of itself, or two totals of
// each other, fail the run with the circular reference instead of
// overflowing the stack, and nothing is written.
TEST_F(IvoCheckData, ARunOfCircularTotalsFailsNamingTheVariable)
{
    // Both cases make totAmount's Variable lead back to totAmount, directly or through the added
    // totOther, whose own Variable is totAmount.
    const struct {
        const char* Name;
        std::vector<std::pair<QString, QString>> Edits;
    } cases[] = {
        {"run-total-of-itself", {{"Variable = var_total\n        UpdateLevel", "Variable = totAmount\n        UpdateLevel"}}},
        {"run-totals-of-each-other",
         {{"Variable = var_total\n        UpdateLevel", "Variable = totOther\n        UpdateLevel"},
          {"      object varPageOfPages: TKelExprVar",
           "      object totOther: TKelTotalvar\n        Variable = totAmount\n        UpdateLevel = DetailBandlevel\n"
           "        ID = vidTotalVar\n      end\n      object varPageOfPages: TKelExprVar"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = Edited("orders.kfm", QString::fromLatin1(c.Name) + ".kfm", c.Edits);
        ASSERT_FALSE(form.isEmpty());
        const QString out = Dir->filePath(QString::fromLatin1(c.Name) + ".ivo");
        // The run is given an output path so that the test can see nothing was written there.
        const TResult run = Start(QStringLiteral(IVO_TOOL), {"run", form, "--db", Database, "-o", out});
        EXPECT_EQ(run.Status, 1);
        // The error goes to standard error as one line, prefixed with ivo and the form's path, and
        // names totAmount in both cases.
        EXPECT_EQ(run.Err, "ivo: " + form + ": circular variable reference for variable: totAmount\n");
        EXPECT_FALSE(QFile::exists(out));
        // The same form is then checked; contains is used since only the finding's text is pinned,
        // not its location.
        const TResult check = Start(QStringLiteral(IVO_TOOL), {"check", form, "--db", Database});
        EXPECT_EQ(check.Status, 1);
        EXPECT_TRUE(check.Out.contains("totAmount.Variable: Circular variable reference for variable: totAmount"))
            << check.Out.toStdString();
    }
}

// A name that resolves to nothing stops the form from loading: the error
// names the file once, with the line.
TEST_F(IvoCheckData, AFormThatDoesNotLoadIsNamedOnce)
{
    // PrintWhen names totAmont, which resolves to nothing, so the form fails to load before any
    // check runs.
    const QString form = Edited("orders.kfm", "misspelt-variable.kfm",
                                {{"Caption = 'Demo shop'", "Caption = 'Demo shop'\n          PrintWhen = 'totAmont > 0'"}});
    ASSERT_FALSE(form.isEmpty());
    const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", form, "--db", Database});
    EXPECT_EQ(result.Status, 1);
    // A load failure gives no findings on standard output; the error goes to standard error
    // instead.
    EXPECT_TRUE(result.Out.isEmpty()) << result.Out.toStdString();
    EXPECT_TRUE(result.Err.startsWith(QStringLiteral("ivo: %1: line ").arg(form))) << result.Err.toStdString();
    EXPECT_TRUE(result.Err.contains("lbl7.PrintWhen, column 1: unknown name totAmont")) << result.Err.toStdString();
    // The path appears once: the load error is not prefixed with the file name a second time.
    EXPECT_EQ(result.Err.count(form), 1) << result.Err.toStdString();
}

// Without its database the form's data cannot be checked, and the check
// says so rather than passing it.
TEST_F(IvoCheckData, AMissingDatabaseIsAFinding)
{
    // The form is copied alone into an empty directory and named by a relative path there, so the
    // demo.sqlite it refers to is not found.
    QTemporaryDir elsewhere;
    QFile::copy(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), elsewhere.filePath("orders.kfm"));
    const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", "orders.kfm"}, elsewhere.path());
    EXPECT_EQ(result.Status, 1);
    // Without --db the check looks for the database the form names, and a missing one is a severe
    // finding with status 1 rather than a pass.
    EXPECT_TRUE(result.Out.startsWith("orders.kfm: Severe Problems: Data Errors: database file not found: demo.sqlite"))
        << result.Out.toStdString();
}

// Both commands print their usage on --help with status 0; a form path that does not exist exits
// with 1.
TEST(IvoCheck, Help)
{
    for (const char* command : {"check", "describe"}) {
        const TResult help = Start(QStringLiteral(IVO_TOOL), {QString::fromLatin1(command), "--help"});
        EXPECT_EQ(help.Status, 0);
        EXPECT_TRUE(help.Out.startsWith("Usage: ivo " + QString::fromLatin1(command) + " FORM.kfm"));
    }
    const TResult missing = Start(QStringLiteral(IVO_TOOL), {"check", "/nonexistent/form.kfm"});
    EXPECT_EQ(missing.Status, 1);
}

// describe renders the overview to the PDF named by -o without opening a window.
TEST(IvoDescribe, WritesTheOverviewOfADemoForm)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("overview.pdf");
    const TResult result =
        Start(QStringLiteral(IVO_TOOL), {"describe", QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), "-o", pdf});
    EXPECT_EQ(result.Status, 0) << result.Err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the file's PDF signature is checked, not its pages.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}
