// ivo run on the demo forms and database, and its errors.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct TResult {
    int Status = -1;
    QString Out;
    QString Err;
};

TResult Start(const QString& Program, const QStringList& Args, const QString& Folder = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (!Folder.isEmpty())
        process.setWorkingDirectory(Folder);
    process.start(Program, Args);
    TResult result;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.Status = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

TResult Ivo(const QStringList& Args, const QString& Folder = QString())
{
    return Start(QStringLiteral(IVO_TOOL), Args, Folder);
}

QString Example(const char* Name)
{
    return QStringLiteral(IVO_EXAMPLES_DIR "/") + QLatin1String(Name);
}

// The demo database, small, built once for all tests.
class IvoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "20", "--products", "12", "--orders", "300"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    static QTemporaryDir* Dir;
    static QString Database;
};
QTemporaryDir* IvoRun::Dir = nullptr;
QString IvoRun::Database;

bool HasPoppler()
{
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
    const int pages = QJsonDocument::fromJson(info.Out.toUtf8()).object().value("pageCount").toInt();
    EXPECT_GT(pages, 1);

    if (!HasPoppler())
        GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    const TResult pdfInfo = Start("pdfinfo", {pdf});
    EXPECT_TRUE(pdfInfo.Out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        << pdfInfo.Out.toStdString();
    const TResult text = Start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.Out.contains("Orders by customer"));
    EXPECT_TRUE(text.Out.contains("Customer total"));
    EXPECT_TRUE(text.Out.contains(QRegularExpression("Grand total\\s+[0-9,]+\\.[0-9]{2}")));
    EXPECT_TRUE(text.Out.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

TEST_F(IvoRun, RunsEveryDemoForm)
{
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
    file.write("object Form: TFormRoot\n  object Report: TKelReport\n    Prompt = Maybe\n");
    file.close();
    const QString missingDb = Dir->filePath("nowhere.sqlite");
    const QTemporaryDir empty;
    // A form whose database is neither in the current folder nor beside it.
    const QString lonely = empty.filePath("orders.kfm");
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
    EXPECT_EQ(Ivo({"run"}).Status, 2);
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "-o", "x.doc"}).Status, 2);
    EXPECT_EQ(Ivo({"run", Example("orders.kfm"), "--db", Database, "--param", "nothing", "-o", "x.pdf"}).Status, 2);
    const TResult help = Ivo({"run", "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.contains("--db PATH"));
}
