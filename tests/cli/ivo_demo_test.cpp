// The demo forms of examples/ as a new user meets them: run by ivo run,
// finding their database, and numbering their pages "Page N of M".

#include "cli/tool_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

// Runs the ivo tool built with the tests, whose path comes from the IVO_TOOL macro; Folder is
// handed on to Start unchanged, and most calls leave it empty.
TResult Ivo(const QStringList& Args, const QString& Folder = QString())
{
    return Start(QStringLiteral(IVO_TOOL), Args, Folder);
}

// Builds the full paths of the .kfm files directly in the examples folder, sorted by name.
// QDir::Files skips folders, and an empty folder gives an empty list, which the page-numbering
// test rejects.
QStringList DemoForms()
{
    const QDir examples(QStringLiteral(IVO_EXAMPLES_DIR));
    QStringList forms;
    for (const QString& name : examples.entryList({QStringLiteral("*.kfm")}, QDir::Files, QDir::Name))
        forms << examples.filePath(name);
    return forms;
}

// The texts each page draws, in order, from ivo info --records --json.
std::vector<QStringList> PageTexts(const QString& PageFile)
{
    // A failed info run only records a failure and goes on. Output that is not JSON then parses to
    // an empty document, so the loop below runs zero times and the result is an empty vector
    // rather than a crash.
    const TResult info = Ivo({"info", PageFile, "--records", "--json"});
    EXPECT_EQ(info.Status, 0) << info.Err.toStdString();
    std::vector<QStringList> pages;
    for (const QJsonValue& page : QJsonDocument::fromJson(info.Out.toUtf8()).object().value("pages").toArray()) {
        QStringList texts;
        for (const QJsonValue& record : page.toObject().value("records").toArray()) {
            const QJsonValue text = record.toObject().value("fields").toObject().value("Text");
            // Records with no Text field, or one that is not a string, are skipped, so each page
            // keeps only its texts, in record order.
            if (text.isString())
                texts << text.toString();
        }
        // Pushed even when a page has no texts, so index N of the vector is always page N + 1.
        pages.push_back(texts);
    }
    return pages;
}

// A small demo database, built once for all tests.
class IvoDemo : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The folder is allocated on the heap so that it
    // outlives each test object, and deleting it in TearDownTestSuite removes the database and
    // every page file the tests wrote into it.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Database = Dir->filePath(QStringLiteral("demo.sqlite"));
        // The sizes matter to the tests below: 12 products give the catalogue's twelve pictures,
        // and 400 orders spread every demo form over more than one page.
        const TResult built = Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                    {Database, "--customers", "30", "--products", "12", "--orders", "400"});
        ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    }
    static void TearDownTestSuite() { delete Dir; }

    // Shared by every test of the suite: the folder holding the database and the page files the
    // tests write.
    static QTemporaryDir* Dir;
    static QString Database;
};
// Static members need one definition outside the class; Dir stays null until SetUpTestSuite runs.
QTemporaryDir* IvoDemo::Dir = nullptr;
QString IvoDemo::Database;

}  // namespace

TEST_F(IvoDemo, EveryDemoFormNumbersItsPagesOfTheRightCount)
{
    const QStringList forms = DemoForms();
    // With no forms the loop below would pass without checking anything, so an empty list fails
    // here.
    ASSERT_FALSE(forms.isEmpty());
    // Anchored at both ends, so only a text that is exactly "Page N of M" counts; captured(0)
    // below is therefore the whole text.
    static const QRegularExpression pageOfPages(QStringLiteral("^Page (\\d+) of (\\d+)$"));
    for (const QString& form : forms) {
        // completeBaseName keeps everything before the last dot, so examples/orders.kfm is written
        // as orders.ivo in the suite's folder.
        const QString out = Dir->filePath(QFileInfo(form).completeBaseName() + QStringLiteral(".ivo"));
        const TResult run = Ivo({"run", form, "--db", Database, "-o", out});
        ASSERT_EQ(run.Status, 0) << form.toStdString() << ": " << run.Err.toStdString();
        const std::vector<QStringList> pages = PageTexts(out);
        // A single page would let "Page 1 of 1" pass without testing the count of pages.
        ASSERT_GT(pages.size(), 1u) << form.toStdString() << ": the small database still fills pages";
        for (size_t page = 0; page < pages.size(); ++page) {
            // All matches on a page are joined, so a page with no number, or with two, fails the
            // comparison. For example, the second of five pages must hold exactly one "Page 2 of
            // 5".
            QStringList numbers;
            for (const QString& text : pages[page]) {
                const QRegularExpressionMatch match = pageOfPages.match(text);
                if (match.hasMatch())
                    numbers << match.captured(0);
            }
            // Every demo page says which page it is and how many there are.
            EXPECT_EQ(numbers.join(" | ").toStdString(),
                      QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages.size()).toStdString())
                << form.toStdString() << ", page " << page + 1;
        }
    }
}

TEST_F(IvoDemo, AFormFindsTheDatabaseBesideItFromAnyFolder)
{
    // The demo forms name "demo.sqlite"; ./run demo builds it beside them.
    const QTemporaryDir forms, elsewhere;
    // The form is copied alone into a fresh folder with the database beside it, and the run starts
    // from a second, empty folder, so the copy beside the form is the only demo.sqlite the tool
    // can reach.
    const QString form = forms.filePath(QStringLiteral("orders.kfm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), form));
    ASSERT_TRUE(QFile::copy(Database, forms.filePath(QStringLiteral("demo.sqlite"))));

    const QString out = elsewhere.filePath(QStringLiteral("orders.ivo"));
    // There is no --db and no demo.sqlite in elsewhere, so this run succeeds only if the tool also
    // looks in the form's own folder.
    const TResult run = Ivo({"run", form, "-o", out}, elsewhere.path());
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFile::exists(out));

    // From the form's own folder, by a relative name, as before.
    const TResult here = Ivo({"run", "orders.kfm", "-o", "here.ivo"}, forms.path());
    // The relative output name here.ivo is looked for in the forms folder, the folder this second
    // run was started from.
    EXPECT_EQ(here.Status, 0) << here.Err.toStdString();
    EXPECT_TRUE(QFile::exists(forms.filePath(QStringLiteral("here.ivo"))));
}

TEST_F(IvoDemo, AMissingDatabaseIsNamedWithWhereItWasLookedFor)
{
    const QTemporaryDir forms, elsewhere;
    const QString form = forms.filePath(QStringLiteral("orders.kfm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), form));

    // Neither folder holds demo.sqlite and there is no --db, so the run must fail with status 1.
    const TResult run = Ivo({"run", form, "-o", "x.pdf"}, elsewhere.path());
    EXPECT_EQ(run.Status, 1);
    // Exactly one newline: the whole message is a single line, with nothing printed after it.
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    // The message must list the folder the tool ran in first and the form's folder second, both as
    // absolute paths.
    const QString inCurrentFolder = QDir(elsewhere.path()).filePath(QStringLiteral("demo.sqlite"));
    const QString besideTheForm = QDir(forms.path()).filePath(QStringLiteral("demo.sqlite"));
    EXPECT_EQ(run.Err.toStdString(),
              QStringLiteral("ivo: %1: database file not found: demo.sqlite (looked for %2 and %3); "
                             "--db PATH points the form at another database\n")
                  .arg(form, inCurrentFolder, besideTheForm)
                  .toStdString());
    // x.pdf is a relative name and would land in the folder the tool ran in. A failed run must not
    // leave even a partial file there.
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("x.pdf"))));

    // --db points it at a database anywhere.
    const TResult pointed = Ivo({"run", form, "--db", Database, "-o", "x.ivo"}, elsewhere.path());
    // The same form and folder succeed once --db names the suite's database by its absolute path.
    EXPECT_EQ(pointed.Status, 0) << pointed.Err.toStdString();
}

TEST_F(IvoDemo, InvoiceNumbersReadBackFromTheirBarCodes)
{
    // zbarimg is an outside program; without it the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString pageFile = Dir->filePath(QStringLiteral("invoices.ivo"));
    const TResult run = Ivo({"run", IVO_EXAMPLES_DIR "/invoices.kfm", "--db", Database, "-o", pageFile});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const std::vector<QStringList> pages = PageTexts(pageFile);
    // Pages 1 to 4 are each read below, so fewer than four pages would index past the end.
    ASSERT_GE(pages.size(), 4u);
    const TResult exported =
        Ivo({"export", pageFile, "-o", Dir->filePath(QStringLiteral("invoice-%d.png")), "--pages", "1-4"});
    // The %d in the export name becomes the page number, which is why each page is read back below
    // as invoice-N.png.
    ASSERT_EQ(exported.Status, 0) << exported.Err.toStdString();
    for (int page = 1; page <= 4; ++page) {
        // Every invoice starts a page, and the first orders have few lines.
        const QString number = QString::number(page);
        // Invoice N is expected on page N, so the page's texts must include the bare number, for
        // example "3" on page 3.
        ASSERT_TRUE(pages[size_t(page - 1)].contains(number)) << "page " << page << " is invoice " << page;
        const TResult read = Start(QStringLiteral("zbarimg"),
                                   {"-q", Dir->filePath(QStringLiteral("invoice-%1.png").arg(page))});
        // With -q, zbarimg prints each code as its symbology, a colon and its data, so page 3 must
        // read back exactly as CODE-39:3.
        EXPECT_EQ(read.Out.trimmed(), QStringLiteral("CODE-39:") + number) << "page " << page;
    }
}

TEST_F(IvoDemo, CatalogueShowsAPictureAndACheckBoxPerProduct)
{
    const QString pageFile = Dir->filePath(QStringLiteral("catalogue.ivo"));
    const TResult run = Ivo({"run", IVO_EXAMPLES_DIR "/catalogue.kfm", "--db", Database, "-o", pageFile});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const TResult info = Ivo({"info", pageFile, "--json"});
    ASSERT_EQ(info.Status, 0) << info.Err.toStdString();
    // A kind missing from recordCounts leaves its count at 0, so a missing kind fails the checks
    // below instead of being passed over.
    int pictures = 0, checkBoxes = 0;
    for (const QJsonValue& count : QJsonDocument::fromJson(info.Out.toUtf8()).object().value("recordCounts").toArray()) {
        const QString name = count.toObject().value("name").toString();
        if (name == "Draw")
            pictures = count.toObject().value("count").toInt();
        if (name == "DrawCheckBox")
            checkBoxes = count.toObject().value("count").toInt();
    }
    EXPECT_EQ(pictures, 12) << "one picture for each of the twelve products";
    // The small database's products 11 (and 22, ...) are discontinued.
    EXPECT_EQ(checkBoxes, 1);
}

TEST_F(IvoDemo, ADamagedPictureInTheDatabasePrintsAnEmptyFrameAndTheCatalogueGoesOn)
{
    // The damage is done to a copy in a folder of its own, so the suite's shared database stays
    // intact for the other tests.
    const QTemporaryDir copy;
    const QString damagedDb = copy.filePath(QStringLiteral("demo.sqlite"));
    ASSERT_TRUE(QFile::copy(Database, damagedDb));
    {
        // A named connection, so Qt's default connection is left alone. The block ends db's
        // lifetime before removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(damagedDb);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The start of a PNG whose header is cut off.
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE products SET picture = ? WHERE id = 3")));
        static const char cutPng[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0";
        // sizeof also counts the null that ends the string literal, and the - 1 leaves it out. The
        // nulls inside the array stay, because the length is given explicitly.
        q.addBindValue(QByteArray(cutPng, sizeof cutPng - 1));
        ASSERT_TRUE(q.exec());
        db.close();
    }
    // Called only after db has gone out of scope, because Qt reports a connection that is still in
    // use when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));

    const QString pageFile = copy.filePath(QStringLiteral("catalogue.ivo"));
    const TResult run = Ivo({"run", IVO_EXAMPLES_DIR "/catalogue.kfm", "--db", damagedDb, "-o", pageFile});
    // The damaged picture must not stop the run: the status must still be 0.
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const TResult info = Ivo({"info", pageFile, "--json"});
    int pictures = 0;
    for (const QJsonValue& count : QJsonDocument::fromJson(info.Out.toUtf8()).object().value("recordCounts").toArray())
        if (count.toObject().value("name").toString() == "Draw")
            pictures = count.toObject().value("count").toInt();
    // One of the twelve pictures is damaged, so one fewer Draw record is expected: 11.
    EXPECT_EQ(pictures, 11) << "every other product's picture still prints";
    const std::vector<QStringList> pages = PageTexts(pageFile);
    int products = 0;
    for (const QStringList& texts : pages)
        products += int(texts.filter(QRegularExpression(QStringLiteral("^Item 10\\d\\d of our"))).size());
    EXPECT_EQ(products, 12) << "and every product's row";
}

namespace {

bool HasPdfTools()
{
    // Returns true only when all four programs are on the PATH; the PDF test calls each of them.
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

// The words of some texts, sorted: the same words however lines break.
QStringList Words(const QStringList& Texts)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // SkipEmptyParts drops the empty strings that leading or trailing space would leave. For
    // example, "b a" and "a\nb" both give [a, b].
    QStringList words = Texts.join(u' ').split(space, Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// The share of pixels of A whose grey differs by more than a quarter from
// that of every pixel of B at most one pixel away: renderers place the
// edges of glyphs and lines to within a pixel of each other, no closer.
double DifferentPixels(const QImage& A, const QImage& B)
{
    int64_t different = 0;
    // Only the overlap of the two images is compared; the caller separately allows their sizes to
    // differ by one pixel.
    const int width = std::min(A.width(), B.width()), height = std::min(A.height(), B.height());
    // Grayscale8 stores one byte per pixel, so a scan line is indexed directly by x.
    const QImage a = A.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = B.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grey = a.constScanLine(y)[x];
            bool near = false;
            // The loops stop at the first neighbour in B whose grey is within 64 (a quarter of
            // 256) of A's pixel. A neighbour outside the overlap never counts as near.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                           std::abs(grey - b.constScanLine(ny)[nx]) <= 64;
                }
            if (!near)
                ++different;
        }
    // The count is divided by the number of pixels in the overlap. For example, 40 unmatched
    // pixels on a 794 × 1123 page give about 0.000045.
    return double(different) / (double(width) * height);
}

}  // namespace

// Each demo report as PDF: sound, fonts embedded as subsets, the text of
// each page the text its records hold, and each page as the player draws it.
TEST_F(IvoDemo, EveryDemoReportAsPdfHoldsItsTextAndLooksAsPlayed)
{
    if (!HasPdfTools())
        GTEST_SKIP() << "qpdf and poppler-utils are not installed";
    for (const QString& form : DemoForms()) {
        const QString name = QFileInfo(form).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        const QString pageFile = Dir->filePath(name + QStringLiteral(".ivo"));
        const QString pdf = Dir->filePath(name + QStringLiteral(".pdf"));
        ASSERT_EQ(Ivo({"run", form, "--db", Database, "-o", pageFile}).Status, 0);
        ASSERT_EQ(Ivo({"export", pageFile, "-o", pdf}).Status, 0);
        // The player's own PNGs of pages 1 and 2 at 96 dpi, the same resolution pdftoppm uses
        // below, so the two renderings of a page come out the same size.
        ASSERT_EQ(Ivo({"export", pageFile, "-o", Dir->filePath(name + QStringLiteral("-played-%d.png")), "--dpi",
                       "96", "--pages", "1-2"})
                      .Status,
                  0);
        const TResult check = Start(QStringLiteral("qpdf"), {"--check", pdf});
        // qpdf --check prints its findings on standard output, which is why Out goes into the
        // failure message.
        EXPECT_EQ(check.Status, 0) << check.Out.toStdString();
        // pdffonts prints two heading lines before one line per font, and mid(2) drops them.
        const QStringList fonts = Start(QStringLiteral("pdffonts"), {pdf}).Out.split(u'\n', Qt::SkipEmptyParts).mid(2);
        EXPECT_FALSE(fonts.isEmpty());
        // Each font line must start with a six-capital subset prefix and a plus sign, and must say
        // yes in its emb, sub and uni columns.
        for (const QString& font : fonts)
            EXPECT_TRUE(font.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes +yes +yes "))))
                << font.toStdString();

        const std::vector<QStringList> pages = PageTexts(pageFile);
        // Only the first two pages are compared, because only they were exported as PNGs; a report
        // of one page checks just that page.
        for (int page = 1; page <= 2 && page <= int(pages.size()); ++page) {
            const QString number = QString::number(page);
            const QStringList read = Words(
                {Start(QStringLiteral("pdftotext"), {"-f", number, "-l", number, pdf, "-"}).Out});
            const QStringList recorded = Words(pages[size_t(page - 1)]);
            // Rich text is drawn from its document, not from text records:
            // there the records' words are among the page's.
            if (name == QLatin1String("product-notes")) {
                for (const QString& word : recorded)
                    EXPECT_TRUE(read.contains(word)) << "page " << page << ": " << word.toStdString();
            } else {
                // Sorted words make the comparison independent of line breaks and reading order,
                // but each word must still appear as many times in the PDF as in the records.
                EXPECT_EQ(read.join(u' ').toStdString(), recorded.join(u' ').toStdString()) << "page " << page;
            }

            // -singlefile makes pdftoppm write exactly this name plus .png, with no page-number
            // suffix, which is the name loaded below.
            const QString rendered = Dir->filePath(name + QStringLiteral("-rendered-") + number);
            ASSERT_EQ(Start(QStringLiteral("pdftoppm"),
                            {"-r", "96", "-f", number, "-l", number, "-singlefile", "-png", pdf, rendered})
                          .Status,
                      0);
            const QImage fromPdf(rendered + QStringLiteral(".png"));
            const QImage played(Dir->filePath(name + QStringLiteral("-played-%1.png").arg(page)));
            ASSERT_FALSE(fromPdf.isNull());
            ASSERT_FALSE(played.isNull());
            // The two renderings may differ in size by at most one pixel each way.
            EXPECT_LE(std::abs(fromPdf.width() - played.width()), 1);
            EXPECT_LE(std::abs(fromPdf.height() - played.height()), 1);
            // The measure is taken both ways, because DifferentPixels only asks whether A's pixels
            // have a near match in B, so a line drawn only in B would go unseen from A's side. At
            // most half a percent of the pixels may differ.
            const double different = std::max(DifferentPixels(fromPdf, played), DifferentPixels(played, fromPdf));
            EXPECT_LT(different, 0.005) << "page " << page;
        }
    }
}
