// The demo forms of examples/ as a new user meets them: run by ivo run,
// finding their database.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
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

// A small demo database, built once for all tests.
class IvoDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "30", "--products", "12", "--orders", "400"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    static QTemporaryDir* Dir;
    static QString Database;
};
QTemporaryDir* IvoDemo::Dir = nullptr;
QString IvoDemo::Database;

}  // namespace

TEST_F(IvoDemo, AFormFindsTheDatabaseBesideItFromAnyFolder)
{
    // The demo forms name "demo.sqlite"; ./run demo builds it beside them.
    const QTemporaryDir forms, elsewhere;
    const QString form = forms.filePath(QStringLiteral("orders.kfm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), form));
    ASSERT_TRUE(QFile::copy(Database, forms.filePath(QStringLiteral("demo.sqlite"))));

    const QString out = elsewhere.filePath(QStringLiteral("orders.ivo"));
    const TResult run = Ivo({"run", form, "-o", out}, elsewhere.path());
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFile::exists(out));

    // From the form's own folder, by a relative name, as before.
    const TResult here = Ivo({"run", "orders.kfm", "-o", "here.ivo"}, forms.path());
    EXPECT_EQ(here.Status, 0) << here.Err.toStdString();
    EXPECT_TRUE(QFile::exists(forms.filePath(QStringLiteral("here.ivo"))));
}

TEST_F(IvoDemo, AMissingDatabaseIsNamedWithWhereItWasLookedFor)
{
    const QTemporaryDir forms, elsewhere;
    const QString form = forms.filePath(QStringLiteral("orders.kfm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), form));

    const TResult run = Ivo({"run", form, "-o", "x.pdf"}, elsewhere.path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    const QString inCurrentFolder = QDir(elsewhere.path()).filePath(QStringLiteral("demo.sqlite"));
    const QString besideTheForm = QDir(forms.path()).filePath(QStringLiteral("demo.sqlite"));
    EXPECT_EQ(run.Err.toStdString(),
              QStringLiteral("ivo: %1: database file not found: demo.sqlite (looked for %2 and %3); "
                             "--db PATH points the form at another database\n")
                  .arg(form, inCurrentFolder, besideTheForm)
                  .toStdString());
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("x.pdf"))));

    // --db points it at a database anywhere.
    const TResult pointed = Ivo({"run", form, "--db", Database, "-o", "x.ivo"}, elsewhere.path());
    EXPECT_EQ(pointed.Status, 0) << pointed.Err.toStdString();
}
