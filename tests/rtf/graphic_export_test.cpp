// PDF, PNG and SVG export: sheets per page, page ranges, resolutions and
// file names, and that text stays text where the format can hold it.

#include "sample_pages.h"

#include "host/sysutils.h"
#include "rtf/ivoxdev.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ivo;
using namespace ivo::test;

namespace {

// Output of a poppler tool, or an empty text when it is not installed.
QString Poppler(const QString& Tool, const QStringList& Args)
{
    // Checking for the tool first lets a test skip, rather than fail, where poppler-utils are
    // missing.
    if (QStandardPaths::findExecutable(Tool).isEmpty())
        return QString();
    QProcess process;
    process.start(Tool, Args);
    // Waits up to 30 seconds. Whatever output there is by then is returned, even if the tool has
    // not finished.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray ReadAll(const QString& FileName)
{
    QFile file(FileName);
    // A file that cannot be opened reads as empty bytes, so startsWith and contains checks then
    // fail instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The pattern takes printf-style page numbers. "%%" is a literal percent, and without any number
// several pages get "-N" before the extension.
TEST(PageFileName, NumbersPagesByThePattern)
{
    struct {
        const char* Pattern;
        int Page;
        bool Several;
        const char* Expected;
    } cases[] = {
        {"page-%d.png", 3, true, "page-3.png"},
        {"page-%03d.png", 7, true, "page-007.png"},
        {"100%%-%d.svg", 2, true, "100%-2.svg"},
        // Without a number, several pages get one before the extension...
        {"out/report.png", 2, true, "out/report-2.png"},
        {"out.d/report", 4, true, "out.d/report-4"},
        // ...and a single page keeps the name.
        {"report.png", 1, false, "report.png"},
        // A percent that is no number stays as it is.
        {"50%x-%d.png", 1, true, "50%x-1.png"},
    };
    // The pattern is streamed with each failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(IvoPageFileName(QString::fromUtf8(c.Pattern), c.Page, c.Several), QString::fromUtf8(c.Expected))
            << c.Pattern;
}

TEST(PageSheet, ComesFromThePrinterSettingsOfEachPage)
{
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    // Sheet sizes are in inches: Letter is 8.5 by 11.
    const TIvoPageSheet letter = IvoPageSheet(*pages, 1);
    EXPECT_DOUBLE_EQ(letter.Width, 8.5);
    EXPECT_DOUBLE_EQ(letter.Length, 11);
    EXPECT_FALSE(letter.Landscape);
    const TIvoPageSheet a4 = IvoPageSheet(*pages, 2);
    // Paper number 9 is A4. Lying down it is 297 mm wide and 210 mm long, compared after
    // converting inches to millimetres.
    EXPECT_NEAR(a4.Width * 25.4, 297, 0.1);
    EXPECT_NEAR(a4.Length * 25.4, 210, 0.1);
    EXPECT_TRUE(a4.Landscape);
    EXPECT_EQ(a4.PaperSize, 9);

    // Settings that give a landscape sheet upright are turned.
    TIvoIvoFile upright;
    // The paper is given upright, 210 by 297 mm, together with the orientation value 2 that
    // SetOrientation also uses below. IvoPageSheet must still report a lying sheet.
    UsePaper(upright.IvoPrinterSetup(), 9, 210, 297, 2);
    upright.BeginDoc();
    upright.EndDoc();
    EXPECT_TRUE(IvoPageSheet(upright, 1).Landscape);
}

TEST(PageSheet, APageWithoutLengthAndWidthHasThePaperOfItsNumber)
{
    // A page's settings always hold the paper number, its length and width
    // only where they were set for the page.
    TIvoIvoFile file;
    // Set before BeginDoc, paper 9 goes into the file's settings as well as the first page's.
    file.IvoPrinterSetup().SetPaperSize(9);
    file.BeginDoc();
    // SetOrientation(2) between pages applies to page 2 only.
    file.IvoPrinterSetup().SetOrientation(2);
    file.NewPage();
    file.IvoPrinterSetup().SetPaperSize(4242);  // no documented size
    file.NewPage();
    file.EndDoc();
    TMemoryStream saved;
    file.SaveToStream(saved);
    TIvoIvoFile loaded;
    // The sheet is taken from the reloaded file, so only what the saved pages recorded counts.
    loaded.LoadFromStream(saved);

    const TIvoPageSheet a4 = IvoPageSheet(loaded, 1);
    EXPECT_EQ(a4.PaperSize, 9);
    // Page 1 recorded only the number 9, so its size comes from that number: A4 upright, 210 by
    // 297 mm.
    EXPECT_NEAR(a4.Width * 25.4, 210, 0.1);
    EXPECT_NEAR(a4.Length * 25.4, 297, 0.1);
    EXPECT_FALSE(a4.Landscape);
    const TIvoPageSheet lying = IvoPageSheet(loaded, 2);
    EXPECT_NEAR(lying.Width * 25.4, 297, 0.1);
    EXPECT_NEAR(lying.Length * 25.4, 210, 0.1);
    EXPECT_TRUE(lying.Landscape);
    // Neither a size nor a known number: the file's settings, here Letter.
    const TIvoPageSheet unknown = IvoPageSheet(loaded, 3);
    // Page 3's number 4242 has no size, so the file's Letter settings are used. Width 11 and
    // length 8.5 show the orientation set before page 2 still holding.
    EXPECT_DOUBLE_EQ(unknown.Width, 11);
    EXPECT_DOUBLE_EQ(unknown.Length, 8.5);

    // A paper of its own size, recorded at the start only, keeps that size
    // on the pages after.
    TIvoIvoFile custom;
    // A custom paper, number 256, of 100 by 150 mm, upright.
    UsePaper(custom.IvoPrinterSetup(), 256, 100, 150, 1);
    custom.BeginDoc();
    // ClearSettings leaves the next page with nothing recorded. Page 2 must still inherit the
    // custom 100 by 150 mm from the start.
    custom.IvoPrinterSetup().ClearSettings();
    custom.NewPage();
    custom.EndDoc();
    TMemoryStream customSaved;
    custom.SaveToStream(customSaved);
    TIvoIvoFile customLoaded;
    customLoaded.LoadFromStream(customSaved);
    const TIvoPageSheet second = IvoPageSheet(customLoaded, 2);
    EXPECT_NEAR(second.Width * 25.4, 100, 0.1);
    EXPECT_NEAR(second.Length * 25.4, 150, 0.1);
}

TEST(PdfExport, WritesEveryPageOnItsSheetWithSearchableText)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("sample.pdf"));
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoPdfExportFilter pdf(nullptr);
    std::vector<std::pair<int, int>> progress;
    // Progress is reported once per page as (pages done, page count).
    pdf.OnProgress = [&](int Done, int Count) { progress.emplace_back(Done, Count); };
    pdf.ExportToFile(*pages, name);

    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    // The file must start as a PDF even where poppler is not installed and the rest is skipped.
    EXPECT_TRUE(ReadAll(name).startsWith("%PDF-"));
    // The -f and -l options make pdfinfo print a size line for each of pages 1 and 2.
    const QString info = Poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("2"), name});
    if (info.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    // 8.5 x 11 inches, then A4 lying down (points).
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+612 x 792 pts")))) << info.toStdString();
    // A4 lying down is about 841.9 by 595.3 points, so 841 and 842 are both accepted.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+84[12]\\S* x 595\\S* pts"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Sample\\n"))));

    // Finding the report's text with pdftotext shows it was written as text, not as a picture.
    const QString text = Poppler(QStringLiteral("pdftotext"), {name, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly totals")));
    EXPECT_TRUE(text.contains(QStringLiteral("Landscape summary")));
    const QString fonts = Poppler(QStringLiteral("pdffonts"), {name});
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans")));
    // In pdffonts' table the column after the encoding is "emb". A line ending with "no", then two
    // yes/no columns and an object ID, names a font that was not embedded, and no such line may
    // appear.
    EXPECT_FALSE(fonts.contains(QRegularExpression(QStringLiteral("\\bno\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"),
                                                   QRegularExpression::MultilineOption)))
        << fonts.toStdString();
}

TEST(PdfExport, WritesOnlyThePagesOfTheRange)
{
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoPdfExportFilter pdf(nullptr);
    // The start page wins here. Although 1 is passed as the current page below, the stream holds
    // only page 2.
    pdf.SetStartPage(2);
    TMemoryStream stream;
    pdf.ExportToStream(*pages, stream, 1);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("second.pdf"));
    // The stream is saved to a file because pdftotext reads from a file.
    stream.SaveToFile(name);
    const QString text = Poppler(QStringLiteral("pdftotext"), {name, QStringLiteral("-")});
    if (text.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_FALSE(text.contains(QStringLiteral("Quarterly")));
    EXPECT_TRUE(text.contains(QStringLiteral("Landscape summary")));
}

TEST(PngExport, WritesOneImagePerPageAtTheResolution)
{
    QTemporaryDir dir;
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoPngExportFilter png(nullptr);
    // At 48 pixels per inch, half the file's 96, pixel sizes are half the file's.
    png.SetPixelsPerInch(48);
    // Several pages from a pattern without a number: the files become page-1.png and page-2.png.
    png.ExportToFile(*pages, dir.filePath(QStringLiteral("page.png")));

    const QImage first(dir.filePath(QStringLiteral("page-1.png")));
    const QImage second(dir.filePath(QStringLiteral("page-2.png")));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // 8.5 by 11 inches times 48 gives 408 by 528 pixels.
    EXPECT_EQ(first.size(), QSize(408, 528));   // 8.5 x 11 inches at 48
    // 297 by 210 mm is 11.69 by 8.27 inches. At 48 that is 561.3 by 396.9, which gives 561 by 397.
    EXPECT_EQ(second.size(), QSize(561, 397));  // A4 lying down
    // The bar covers (48, 96)-(96, 108) at half the file's resolution.
    EXPECT_EQ(first.pixelColor(70, 100), QColor(Qt::black));
    // Below the bar, at y 120, the sheet is white, so the background was filled.
    EXPECT_EQ(first.pixelColor(70, 120), QColor(Qt::white));
    // The PNG records the resolution in dots per metre: 48 / 0.0254 is about 1890.
    EXPECT_NEAR(first.dotsPerMeterX(), 48 / 0.0254, 1);
}

TEST(PngExport, AStreamGetsTheCurrentPage)
{
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoPngExportFilter png(nullptr);
    png.SetPixelsPerInch(24);
    TMemoryStream stream;
    // A stream holds one image, that of the page passed, here page 2.
    png.ExportToStream(*pages, stream, 2);
    const QImage image = QImage::fromData(stream.Data(), "PNG");
    // A4 lying down at 24 pixels per inch: 280.6 by 198.4, which gives 281 by 198.
    EXPECT_EQ(image.size(), QSize(281, 198));
}

TEST(SvgExport, KeepsTheTextAndTheSheet)
{
    QTemporaryDir dir;
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoSvgExportFilter svg(nullptr);
    // EndPage 1 limits the export to the first page, so page-2.svg must not appear.
    svg.SetEndPage(1);
    svg.ExportToFile(*pages, dir.filePath(QStringLiteral("page-%d.svg")));

    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("page-2.svg"))));
    const QString picture = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("page-1.svg"))));
    // The text is an SVG text element, not drawn outlines.
    EXPECT_TRUE(picture.contains(QStringLiteral(">Quarterly totals</text>"))) << picture.toStdString();
    // The sheet's physical width is 8.5 inches, which is 215.9 mm.
    EXPECT_TRUE(picture.contains(QStringLiteral("width=\"215.9mm\""))) << picture.left(600).toStdString();
    // The view box is in pixels at 96 per inch: 8.5 by 11 inches gives 816 by 1056.
    EXPECT_TRUE(picture.contains(QStringLiteral("viewBox=\"0 0 816 1056\"")));
    EXPECT_TRUE(picture.contains(QStringLiteral("<title>Sample - page 1</title>")));
}

TEST(GraphicExport, RefusesWhatCannotBeWritten)
{
    QTemporaryDir dir;
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TIvoPngExportFilter png(nullptr);
    // Start page 3 is beyond the sample's two pages and raises EListError.
    png.SetStartPage(3);
    EXPECT_THROW(png.ExportToFile(*pages, dir.filePath(QStringLiteral("p.png"))), EListError);

    // 11 inches at 3000 pixels per inch is beyond a page's 16-bit coordinates.
    TIvoPdfExportFilter pdf(nullptr);
    // 11 inches at 3000 pixels per inch is 33000, above the 32767 a signed 16-bit coordinate
    // holds.
    pdf.SetPixelsPerInch(3000);
    EXPECT_THROW(pdf.ExportToFile(*pages, dir.filePath(QStringLiteral("big.pdf"))), EInvalidOperation);
    // The refusal comes before anything is written, so no partial file is left.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("big.pdf"))));

    TIvoSvgExportFilter svg(nullptr);
    // The folder "missing" does not exist, so the file cannot be created.
    EXPECT_THROW(svg.ExportToFile(*pages, dir.filePath(QStringLiteral("missing/p.svg"))), EFCreateError);

    TIvoIvoFile empty;
    // A page file without pages has nothing to export and raises EListError like an empty range.
    EXPECT_THROW(svg.ExportToFile(empty, dir.filePath(QStringLiteral("none.svg"))), EListError);
}

TEST(GraphicExport, GeneratesFromAPageFileStream)
{
    QTemporaryDir dir;
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TMemoryStream stream;
    pages->SaveToStream(stream);
    TIvoPngExportFilter png(nullptr);
    png.SetPixelsPerInch(24);
    // GenerateToFile reads the pages back from the saved stream and numbers files by the pattern.
    png.GenerateToFile(stream, dir.filePath(QStringLiteral("p%d.png")), 1);
    // p2.png must exist at A4 lying down, 24 pixels per inch, so the stream's second page was
    // written too.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("p2.png"))).size(), QSize(281, 198));
}
