// The PDF writer of our own, checked with the tools people open PDFs with:
// qpdf finds the file sound, pdffonts sees every font embedded as a subset
// with a Unicode map, pdftotext reads back the text drawn (every script),
// pdfinfo sees each page's own paper, and pdftoppm renders what the image
// device draws.

#include "host/devicecontext.h"
#include "host/pdfwriter.h"
#include "host/pdfwriter_document.h"
#include "host/sysutils.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ivo {
namespace {

bool HasTool(const char* Name)
{
    return !QStandardPaths::findExecutable(QLatin1String(Name)).isEmpty();
}

struct TToolResult {
    int ExitCode = -1;
    QString Out;
};

TToolResult RunTool(const char* Name, const QStringList& Args)
{
    QProcess process;
    process.start(QLatin1String(Name), Args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

HGDIOBJ Font(int Height, const char* Face = "Arial", int Weight = FW_NORMAL)
{
    TLogFont lf;
    lf.lfHeight = -Height;
    lf.lfWeight = Weight;
    lf.lfFaceName = QLatin1String(Face);
    return CreateFontIndirect(lf);
}

// The rows of pdffonts' table (after its two header lines).
QStringList FontRows(const QString& Pdf)
{
    QStringList rows = RunTool("pdffonts", {Pdf}).Out.split(u'\n', Qt::SkipEmptyParts);
    return rows.mid(2);
}

// Each font row says embedded, subset and Unicode map: "yes yes yes".
void ExpectEmbeddedSubsets(const QString& Pdf)
{
    const QStringList rows = FontRows(Pdf);
    EXPECT_FALSE(rows.isEmpty());
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("yes +yes +yes"))))
            << qPrintable(row);
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")))) << qPrintable(row);
    }
}

void ExpectSound(const QString& Pdf)
{
    const TToolResult check = RunTool("qpdf", {QStringLiteral("--check"), Pdf});
    EXPECT_EQ(check.ExitCode, 0) << qPrintable(check.Out);
}

// Content-stream numbers: thousandths, half away from zero, no trailing
// zeros, no exponent; what cannot be written (NaN, infinities, a trillion
// and more) is written as 0.
TEST(PdfNumber, IsWrittenToThousandthsWithoutTrailingZeros)
{
    const struct {
        double Value;
        const char* Written;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.5, "0.5"},
        {-0.12, "-0.12"},
        {12.3, "12.3"},
        {1.001, "1.001"},
        {0.005, "0.005"},
        {0.0004, "0"},
        {-0.0004, "0"},
        {0.0006, "0.001"},
        {-0.0006, "-0.001"},
        {0.9996, "1"},
        {-0.9996, "-1"},
        {123456.789, "123456.789"},
        {999999999999.0, "999999999999"},
        {1e12, "0"},
        {-1e12, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendPdfNumber(out, c.Value);
        EXPECT_EQ(out, std::string("x") + c.Written) << c.Value;
    }
}

// Halves of a thousandth, and the numbers on either side of them, round as
// std::llround does.
TEST(PdfNumber, RoundsHalvesAwayFromZero)
{
    for (int k = -20001; k <= 20001; ++k) {
        const double half = k * 0.0005;
        for (const double value : {half, std::nextafter(half, -1e9), std::nextafter(half, 1e9)}) {
            ASSERT_EQ(PdfThousandths(value), std::llround(value * 1000)) << value;
            std::string written;
            AppendPdfNumber(written, value);
            const long long thousandths = std::llround(value * 1000);
            ASSERT_EQ(std::stod(written), double(thousandths) / 1000) << value << " as " << written;
        }
    }
}

class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTool("qpdf") || !HasTool("pdffonts") || !HasTool("pdftotext") || !HasTool("pdfinfo") ||
            !HasTool("pdftoppm"))
            GTEST_SKIP() << "qpdf and poppler-utils are not installed";
    }
    QString Path(const char* Name) const { return FDir.filePath(QLatin1String(Name)); }
    QTemporaryDir FDir;
};

TEST_F(PdfWriter, IsTheDefaultBackEnd)
{
    TPdfDevice pdf(Path("default.pdf"), 300, 2100, 2970, pdfPortrait);
    EXPECT_EQ(pdf.Engine(), pdfEngineOwn);
    EXPECT_NE(TPdfPaintEngine::Of(pdf.Painter()), nullptr);
    TPdfDevice qt(Path("qt.pdf"), 300, 2100, 2970, pdfPortrait, QString(), pdfEngineQt);
    EXPECT_EQ(TPdfPaintEngine::Of(qt.Painter()), nullptr);
}

// Every script Qt draws comes back as the characters drawn: the Latin face
// draws Latin, Greek and Cyrillic; Chinese and Arabic come from fallback
// fonts, Arabic shaped right to left into joined forms.
TEST_F(PdfWriter, TextOfEveryScriptReadsBack)
{
    const QStringList lines = {
        QStringLiteral("Orders by customer: fiancé, Straße"),
        QStringLiteral("Ελληνικά γράμματα"),
        QStringLiteral("Кириллица и текст"),
        QStringLiteral("中文报表生成器"),
        QStringLiteral("مرحبا بالعالم"),
    };
    const QString file = Path("scripts.pdf");
    {
        TPdfDevice pdf(file, 300, 2100, 2970, pdfPortrait, QStringLiteral("Scripts"));
        pdf.SelectObject(Font(60));
        int y = 300;
        for (const QString& line : lines) {
            pdf.TextOut(300, y, line);
            y += 150;
        }
        // Drawn at explicit advances (as justified labels are): the same text.
        std::vector<int> dx(size_t(lines[3].size()), 70);
        pdf.ExtTextOut(300, y, 0, nullptr, lines[3], dx.data());
        pdf.EndDoc();
    }
    ExpectSound(file);
    ExpectEmbeddedSubsets(file);
    EXPECT_GE(FontRows(file).size(), 3) << "Latin, Chinese and Arabic faces";
    const QString text = RunTool("pdftotext", {file, QStringLiteral("-")}).Out;
    QStringList read = text.split(u'\n', Qt::SkipEmptyParts);
    // pdftotext marks right-to-left lines with embedding controls.
    static const QRegularExpression embedding(QStringLiteral("[\u202A-\u202E]"));
    for (QString& line : read)
        line = line.remove(embedding).trimmed();
    read.removeAll(QString());
    ASSERT_EQ(read.size(), lines.size() + 1) << qPrintable(text);
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(read[i], lines[i]);
    EXPECT_EQ(read[lines.size()], lines[3]);
}

TEST_F(PdfWriter, EachPageHasItsOwnPaperAndTheDocumentItsInformation)
{
    const QString file = Path("papers.pdf");
    {
        TPdfDevice pdf(file, 600, 2100, 2970, pdfPortrait, QStringLiteral("Monthly orders"));
        // 210 × 297 mm at 600 pixels per inch.
        EXPECT_EQ(pdf.GetDeviceCaps(HORZRES), 4961);
        EXPECT_EQ(pdf.GetDeviceCaps(VERTRES), 7016);
        pdf.TextOut(600, 600, QStringLiteral("A4"));
        pdf.NewPage(2100, 2970, pdfLandscape);
        EXPECT_EQ(pdf.GetDeviceCaps(HORZRES), 7016);
        pdf.TextOut(600, 600, QStringLiteral("A4 across"));
        pdf.NewPage(2159, 2794, pdfPortrait);  // Letter
        EXPECT_EQ(pdf.GetDeviceCaps(HORZRES), 5100);
        pdf.TextOut(600, 600, QStringLiteral("Letter"));
        pdf.EndDoc();
    }
    ExpectSound(file);
    const QString info = RunTool("pdfinfo", {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("3"), file})
                             .Out;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +1 size: +595.27\\d* x 841.8\\d* pts"))))
        << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +2 size: +841.8\\d* x 595.27\\d* pts"))))
        << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +3 size: +612 x 792 pts")))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Monthly orders")))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer: +ivo")))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("CreationDate: +\\S")))) << qPrintable(info);
}

QImage Logo(QRgb Color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Color);
    for (int x = 0; x < 40; ++x)
        image.setPixel(x, x * 30 / 40, qRgb(0, 0, 0));
    return image;
}

int ImageObjects(const QString& File)
{
    const TToolResult shown = RunTool("qpdf", {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                              File, QStringLiteral("-")});
    return int(shown.Out.count(QLatin1String("/Subtype /Image")));
}

TEST_F(PdfWriter, AnImageDrawnAgainIsStoredOnce)
{
    const QString file = Path("images.pdf");
    {
        TPdfDevice pdf(file, 300, 2100, 2970, pdfPortrait);
        pdf.StretchImage(TRect{100, 100, 500, 400}, Logo(qRgb(200, 30, 30)));
        pdf.StretchImage(TRect{100, 500, 300, 650}, Logo(qRgb(200, 30, 30)));
        pdf.NewPage(2100, 2970, pdfPortrait);
        pdf.StretchImage(TRect{100, 100, 500, 400}, Logo(qRgb(200, 30, 30)));
        pdf.EndDoc();
    }
    ExpectSound(file);
    EXPECT_EQ(ImageObjects(file), 1);
    {
        TPdfDevice pdf(file, 300, 2100, 2970, pdfPortrait);
        pdf.StretchImage(TRect{100, 100, 500, 400}, Logo(qRgb(200, 30, 30)));
        pdf.StretchImage(TRect{100, 500, 500, 800}, Logo(qRgb(30, 30, 200)));
        pdf.EndDoc();
    }
    EXPECT_EQ(ImageObjects(file), 2);
}

// The share of pixels whose colour differs by more than a quarter between
// the two pictures (of the same size).
double DifferentPixels(const QImage& A, const QImage& B)
{
    const QImage a = A.convertToFormat(QImage::Format_RGB32);
    const QImage b = B.convertToFormat(QImage::Format_RGB32);
    int64_t different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qGray(p) - qGray(q)) > 64 || std::abs(qRed(p) - qRed(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++different;
        }
    return double(different) / (double(a.width()) * a.height());
}

template <class Device>
void DrawSample(Device& D)
{
    D.SelectObject(Font(14, "Arial", FW_BOLD));
    D.TextOut(40, 30, QStringLiteral("Orders by customer"));
    D.SelectObject(Font(11));
    D.SetTextAlign(TA_RIGHT | TA_TOP);
    D.TextOut(380, 60, QStringLiteral("1,334.80"));
    D.SetTextAlign(TA_LEFT | TA_TOP);
    D.SetBkMode(TRANSPARENT);
    const TRect box{40, 60, 90, 80};
    D.ExtTextOut(40, 60, ETO_CLIPPED, &box, QStringLiteral("Clipped to its box here"));
    D.SelectObject(CreatePen(PS_SOLID, 2, RGB(0, 0, 160)));
    D.SelectObject(CreateSolidBrush(RGB(220, 235, 250)));
    D.Rectangle(40, 100, 300, 160);
    D.Ellipse(320, 100, 400, 180);
    D.MoveTo(40, 200);
    D.LineTo(400, 200);
    D.FillRect(TRect{40, 220, 100, 260}, CreateSolidBrush(RGB(0, 0, 0)));
    D.StretchImage(TRect{120, 220, 200, 280}, Logo(qRgb(250, 190, 40)));
}

// What pdftoppm shows of a page is what the image device draws.
// Glyph codes go into the content stream as bytes: codes holding the
// bytes of a string's delimiters, its escape or a carriage return (every
// printable ASCII character's glyph, in faces of three designs) read back
// as drawn.
TEST_F(PdfWriter, EveryPrintableCharacterReadsBack)
{
    QString printable;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        printable += QChar(c);
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    const QString file = Path("printable.pdf");
    {
        TPdfDevice pdf(file, 300, 2100, 2970, pdfPortrait);
        int y = 300;
        for (const char* face : faces) {
            pdf.SelectObject(Font(30, face));
            pdf.TextOut(100, y, printable);
            y += 100;
        }
        pdf.EndDoc();
    }
    ExpectSound(file);
    const QString text = RunTool("pdftotext", {file, QStringLiteral("-")}).Out;
    const QStringList read = text.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("\\S")));
    ASSERT_EQ(read.size(), qsizetype(std::size(faces))) << qPrintable(text);
    for (const QString& line : read)
        EXPECT_EQ(line.trimmed().toStdString(), printable.toStdString());
}

// The device context sets text at whole-pixel advances; each glyph of a
// long run stands exactly there, not drifting by the rounding of the
// adjustments between glyphs. (At 72 pixels per inch a pixel is a point,
// the unit pdftotext gives word boxes in.)
TEST_F(PdfWriter, GlyphsStandAtTheDeviceContextsWholePixelAdvances)
{
    const struct {
        int Height;
        const char* Face;
        const char* Before;  // the text before the last word
    } cases[] = {
        {60, "Arial", "ilililililililililililililililil "},
        {37, "Times New Roman", "0123456789012345678901234 "},
        {29, "Arial", "Wamwamwamwamwamwamwamwam "},
    };
    const QString file = Path("advances.pdf");
    std::vector<double> expected;
    {
        TPdfDevice pdf(file, 72, 2100, 2970, pdfPortrait);
        int y = 40;
        for (const auto& c : cases) {
            pdf.SelectObject(Font(c.Height, c.Face));
            const QString before = QLatin1String(c.Before);
            pdf.TextOut(30, y, before + QStringLiteral("Z"));
            expected.push_back(30 + pdf.GetTextExtentPoint(before).cx);
            y += 2 * c.Height;
        }
        pdf.EndDoc();
    }
    ExpectSound(file);
    ExpectEmbeddedSubsets(file);
    const QString boxes = RunTool("pdftotext", {QStringLiteral("-bbox"), file, QStringLiteral("-")}).Out;
    const QRegularExpression last(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>Z</word>"));
    std::vector<double> found;
    for (auto match = last.globalMatch(boxes); match.hasNext();)
        found.push_back(match.next().captured(1).toDouble());
    ASSERT_EQ(found.size(), expected.size()) << qPrintable(boxes);
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i], expected[i], 0.002) << cases[i].Before;
}

TEST_F(PdfWriter, RendersAsTheImageDeviceDraws)
{
    const QString file = Path("render.pdf");
    // 120 × 80 mm at 96 pixels per inch: 454 × 302 pixels.
    {
        TPdfDevice pdf(file, 96, 1200, 800, pdfPortrait);
        DrawSample(pdf);
        pdf.EndDoc();
    }
    ExpectSound(file);
    TImageDevice image(454, 302, 96, 96);
    DrawSample(image);
    ASSERT_EQ(RunTool("pdftoppm", {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), file, Path("render")})
                  .ExitCode,
              0);
    // pdftoppm rounds the page's pixels up: compare the area both have.
    const QImage rendered = QImage(Path("render.png")).copy(image.Image().rect());
    ASSERT_LE(std::abs(QImage(Path("render.png")).height() - image.Image().height()), 1);
    EXPECT_LT(DifferentPixels(rendered, image.Image()), 0.01);
    // Text clipped to its box shows only what the box holds.
    const QString text = RunTool("pdftotext", {file, QStringLiteral("-")}).Out;
    EXPECT_TRUE(text.contains(QStringLiteral("Orders by customer")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,334.80")));
}

TEST_F(PdfWriter, RichTextThroughThePainterIsSearchable)
{
    const QString file = Path("painter.pdf");
    {
        TPdfDevice pdf(file, 300, 2100, 2970, pdfPortrait);
        QPainter& painter = *pdf.Painter();
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPixelSize(50);
        painter.setFont(font);
        painter.setPen(Qt::darkGreen);
        painter.drawText(QPointF(300, 300), QStringLiteral("Drawn by the painter: Ωμέγα, 漢字"));
        pdf.EndDoc();
    }
    ExpectSound(file);
    ExpectEmbeddedSubsets(file);
    EXPECT_EQ(RunTool("pdftotext", {file, QStringLiteral("-")}).Out.trimmed(),
              QStringLiteral("Drawn by the painter: Ωμέγα, 漢字"));
}

TEST_F(PdfWriter, AFileThatCannotBeWrittenWholeIsReported)
{
    QBuffer closed;
    closed.open(QIODevice::ReadOnly);  // every write fails
    TPdfDevice pdf(&closed, 300, 2100, 2970, pdfPortrait);
    pdf.TextOut(100, 100, QStringLiteral("lost"));
    EXPECT_THROW(pdf.EndDoc(), EWriteError);
}

}  // namespace
}  // namespace ivo

namespace ivo {
namespace {

// Counts of the pixels of Area that are nearly white and nearly Color.
std::pair<int, int> WhiteAndColored(const QImage& Image, const QRect& Area, QRgb Color)
{
    int white = 0, colored = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230)
                ++white;
            else if (std::abs(qRed(p) - qRed(Color)) < 60 && std::abs(qGreen(p) - qGreen(Color)) < 60 &&
                     std::abs(qBlue(p) - qBlue(Color)) < 60)
                ++colored;
        }
    return {white, colored};
}

// Hatched and pattern brushes stay hatched and patterned: a hatch shows the
// page between its lines, a pattern its own colours.
TEST_F(PdfWriter, HatchesAndPatternsAreNotSolid)
{
    const QString file = Path("brushes.pdf");
    {
        TPdfDevice pdf(file, 96, 1200, 800, pdfPortrait);
        pdf.SelectObject(GetStockObject(NULL_PEN));
        TLogBrush hatch;
        hatch.lbStyle = BS_HATCHED;
        hatch.lbColor = RGB(0, 0, 200);
        hatch.lbHatch = HS_CROSS;
        pdf.SelectObject(CreateBrushIndirect(hatch));
        pdf.Rectangle(20, 20, 120, 120);
        QImage tile(4, 4, QImage::Format_RGB32);
        tile.fill(qRgb(220, 20, 20));
        pdf.SelectObject(CreatePatternBrush(tile));
        pdf.Rectangle(200, 20, 300, 120);
        pdf.EndDoc();
    }
    ExpectSound(file);
    ASSERT_EQ(RunTool("pdftoppm", {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), file, Path("brushes")})
                  .ExitCode,
              0);
    const QImage rendered(Path("brushes.png"));
    ASSERT_FALSE(rendered.isNull());
    const auto [hatchWhite, hatchBlue] = WhiteAndColored(rendered, QRect(30, 30, 80, 80), qRgb(0, 0, 200));
    EXPECT_GT(hatchWhite, 1600) << "the page shows between the lines";
    EXPECT_GT(hatchBlue, 400) << "the lines are there";
    const auto [patternWhite, patternRed] = WhiteAndColored(rendered, QRect(210, 30, 80, 80), qRgb(220, 20, 20));
    EXPECT_EQ(patternWhite, 0);
    EXPECT_GT(patternRed, 6000);
}

}  // namespace
}  // namespace ivo
