// Rich text through ivo run as a user meets it: the demo product notes to
// PDF without a word on standard error, and a long document in a stretching
// band, which a page file stores once and a PDF lays out once.

#include "cli/tool_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

TResult Ivo(const QStringList& Args, const QString& Folder = QString())
{
    return Start(QStringLiteral(IVO_TOOL), Args, Folder);
}

// A document of Paragraphs numbered paragraphs of about 100 bytes each; the
// last one says "Closing paragraph".
QByteArray LongRtf(int Paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int i = 1; i <= Paragraphs; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of a {\\b long} note that runs over many pages of the report.\\par ";
    return rtf + "Closing paragraph.\\par}";
}

// A database holding the demo's products table with one product whose
// notes are Notes.
void WriteProducts(const QString& FileName, const QByteArray& Notes)
{
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(FileName);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, category TEXT, notes BLOB)"));
        ASSERT_TRUE(query.prepare("INSERT INTO products VALUES (1, 'Long notes', 'Test', ?)"));
        query.addBindValue(Notes);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(connection);
}

qint64 SizeOf(const QString& FileName)
{
    return QFileInfo(FileName).size();
}

QString ProductNotesForm()
{
    return QStringLiteral(IVO_EXAMPLES_DIR "/product-notes.kfm");
}

}  // namespace

TEST(IvoRichText, DemoProductNotesGoToPdfWithoutAWordOnStandardError)
{
    // The notes are laid out while the PDF is written on its own thread;
    // Qt warned there once for every note long enough to be laid out in
    // steps ("QBasicTimer can only be used with threads started with
    // QThread").
    const QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.sqlite"));
    const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                {database, "--customers", "30", "--products", "12", "--orders", "400"});
    ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));
    const TResult run = Ivo({"run", ProductNotesForm(), "--db", database, "-o", pdf});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err.toStdString(), "");
    EXPECT_GT(SizeOf(pdf), 0);
}

TEST(IvoRichText, ALongDocumentIsStoredOnceAndItsPdfIsWritten)
{
    // A document of 1 MB runs over a few hundred pages. Each page used to
    // carry the whole document (pages × 1 MB) and the PDF writer read and
    // laid it out again for every page.
    const QTemporaryDir dir;
    const QByteArray half = LongRtf(6500);
    const QByteArray whole = LongRtf(13000);
    ASSERT_GT(whole.size(), 1000000);
    qint64 pageFiles[2] = {0, 0};
    int i = 0;
    for (const QByteArray& notes : {half, whole}) {
        const QString database = dir.filePath(QStringLiteral("notes%1.sqlite").arg(i));
        WriteProducts(database, notes);
        const QString ivo = dir.filePath(QStringLiteral("notes%1.ivo").arg(i));
        const TResult run = Ivo({"run", ProductNotesForm(), "--db", database, "-o", ivo});
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        pageFiles[i++] = SizeOf(ivo);
    }
    const TResult info = Ivo({"info", dir.filePath(QStringLiteral("notes1.ivo"))});
    ASSERT_EQ(info.Status, 0);
    ASSERT_TRUE(info.Out.contains(QRegularExpression(QStringLiteral("Pages\\s+[1-9][0-9][0-9]")))) << info.Out.toStdString();
    // The document once and a few hundred bytes a page: twice the text,
    // twice the file.
    EXPECT_LT(pageFiles[1], whole.size() + 300 * 1024);
    EXPECT_GT(pageFiles[1], whole.size());
    EXPECT_NEAR(double(pageFiles[1]) / double(pageFiles[0]), 2.0, 0.2);

    const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));
    const TResult run = Ivo({"run", ProductNotesForm(), "--db", dir.filePath(QStringLiteral("notes1.sqlite")), "-o", pdf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Err.toStdString(), "");
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess text;
    text.start(pdftotext, {"-f", "1", "-l", "1", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Paragraph 1 of a long note")));
    QProcess last;
    last.start(pdftotext, {"-layout", pdf, "-"});
    ASSERT_TRUE(last.waitForFinished(60000));
    const QString all = QString::fromUtf8(last.readAllStandardOutput());
    EXPECT_TRUE(all.contains(QStringLiteral("Paragraph 13000 of a long note"))) << "the document's end is in the PDF";
    EXPECT_TRUE(all.contains(QStringLiteral("Closing paragraph.")));
}
