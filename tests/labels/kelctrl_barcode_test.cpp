// The bar code label: where it puts the code in its box, and codes read
// back by an independent decoder (zbarimg) from pages exported to images.

#include "labels/kelctrl.h"

#include "label_test_support.h"
#include "labels/ivomemou.h"
#include "output/ivoctrl.h"
#include "rtf/ivoxdev.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

using namespace ivo;
using namespace ivo::test;

namespace {

// Keeps only the Code 39 and 2-of-5 records from everything recorded, through Only.
QStringList BarcodeRecords(LabelReport& R)
{
    return Only(R.Rec.Records(), {"Print3of9Barcode", "Print2of5Barcode"});
}

// What zbarimg reads in the image file Path, one "TYPE:data" per symbol;
// empty when it reads nothing.
QStringList Decode(const QString& Path)
{
    // zbarimg gets 60 seconds. On a timeout a single message is returned, so the comparison fails
    // and shows why.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), Path});
    if (!zbar.waitForFinished(60000))
        return {QStringLiteral("zbarimg did not finish")};
    QStringList symbols = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Symbols are sorted so the comparison does not depend on the order zbarimg finds them on the
    // page.
    symbols.sort();
    return symbols;
}

// True when zbarimg is found on the executable search path; the decoding tests skip otherwise.
bool HaveZbar()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// The first page of R's recording as a PNG file at PixelsPerInch.
QString ExportPng(LabelReport& R, const QTemporaryDir& Dir, int PixelsPerInch)
{
    // The recording is taken before export. The file name carries the resolution, so exports at
    // several resolutions in one directory do not overwrite each other.
    R.Rec.Records();
    TIvoPngExportFilter png(nullptr);
    png.SetPixelsPerInch(PixelsPerInch);
    const QString path = Dir.filePath(QStringLiteral("page-%1.png").arg(PixelsPerInch));
    png.ExportToFile(*R.Rec.Output().IvoFile(), path);
    return path;
}

// Each label is 400 × 50 at 40 pixels from the band's left. Callers space them by Top.
TKelBarCodeLabel* AddCode(LabelReport& R, TKelVar* Variable, int Top, TKelBarCodeType Type)
{
    auto* label = R.Add<TKelBarCodeLabel>(40, Top, 400, 50);
    label->SetVariable(Variable);
    label->SetBarCodeType(Type);
    return label;
}

}  // namespace

// --- Layout ---

struct LayoutCase {
    const char* Name;
    TKelDirection Direction;
    TKelVerticalAlign Vertical;
    TKelHorizontalAlign Horizontal;
    const char* Expected;
};

// The label is 200 × 100 at (50, 100) with a border margin of 2; the code
// "AB" is 64 pixels long (N 1, W 3). A horizontal code is placed across by
// AlignHorizontal with bars Height − 4 long; a vertical one down by
// AlignVertical with bars Width − 4 long.
const LayoutCase LayoutCases[] = {
    {"HorizontalLeft", bdHorizontal, laBottom, laLeft, "Print3of9Barcode 52,102 0x96 1/3 AB"},
    // (200 − 64) div 2 = 68.
    {"HorizontalCenter", bdHorizontal, laBottom, laCenter, "Print3of9Barcode 118,102 0x96 1/3 AB"},
    // 200 − 64 − 2 = 134.
    {"HorizontalRight", bdHorizontal, laTop, laRight, "Print3of9Barcode 184,102 0x96 1/3 AB"},
    {"VerticalTop", bdVertical, laTop, laRight, "Print3of9Barcode 52,102 196x0 1/3 vertical AB"},
    // (100 − 64) div 2 = 18.
    {"VerticalMiddle", bdVertical, laMiddle, laLeft, "Print3of9Barcode 52,118 196x0 1/3 vertical AB"},
    {"VerticalCenterVert", bdVertical, laCenterVert, laLeft, "Print3of9Barcode 52,118 196x0 1/3 vertical AB"},
    // 100 − 64 − 2 = 34.
    {"VerticalBottom", bdVertical, laBottom, laLeft, "Print3of9Barcode 52,134 196x0 1/3 vertical AB"},
};

// Runs PlacesTheCodeInItsBox once for each entry of LayoutCases.
class KelBarCodeLayout : public testing::TestWithParam<LayoutCase> {};

// In the cases, a horizontal code ignores the vertical alignment (HorizontalLeft asks for laBottom
// yet starts at 102). A vertical code ignores the horizontal one (VerticalTop asks for laRight yet
// starts at 52).
TEST_P(KelBarCodeLayout, PlacesTheCodeInItsBox)
{
    const LayoutCase& c = GetParam();
    LabelReport r;
    // The data is fed in lower case; the record shows it in upper case.
    TKelExprVar* code = Feed(r, "Code", dtypeString, {"ab"});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 200, 100);
    label->SetVariable(code);
    label->SetDirection(c.Direction);
    label->SetAlignVertical(c.Vertical);
    label->SetAlignHorizontal(c.Horizontal);
    // Advance is called before printing so the label prints the fed value.
    Advance({code});
    label->Print(r.Page, 200);
    EXPECT_EQ(BarcodeRecords(r), QStringList{QString::fromLatin1(c.Expected)}) << "the text in upper case";
}

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(Cases, KelBarCodeLayout, testing::ValuesIn(LayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& Info) { return std::string(Info.param.Name); });

// Widths in thousandths of an inch are turned into page pixels before centring: 21 × 96 / 1000 ≈
// 2, 52 × 96 / 1000 ≈ 5.
TEST(KelBarCodeLabel, InchWidthsAreCentredByTheirLengthInPagePixels)
{
    LabelReport r;
    TKelExprVar* code = Feed(r, "Code", dtypeString, {"123456"});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 300, 40);
    label->SetVariable(code);
    label->SetBarCodeType(bct2of5);
    label->SetWidthInInches_1000(true);
    label->SetNarrowWidth(21);  // 2 pixels at 96 per inch
    label->SetWideWidth(52);    // 5 pixels
    label->SetAlignHorizontal(laCenter);
    Advance({code});
    label->Print(r.Page, 200);
    // 6 × (2 × 5 + 3 × 2) + 5 + 6 × 2 = 113 long; (300 − 113) div 2 = 93.
    EXPECT_EQ(BarcodeRecords(r), QStringList{"Print2of5Barcode 143,102 0x36 21/52 inches 123456"});
}

// With no variable the label prints a message and its border instead of a code; the single border
// is recorded as four FillRect records.
TEST(KelBarCodeLabel, WithoutAVariablePrintsWhatIsMissing)
{
    LabelReport r;
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 200, 40);
    label->SetBorderType(btSingle);
    label->Print(r.Page, 200);
    const QStringList records = r.Rec.Records();
    EXPECT_TRUE(BarcodeRecords(r).isEmpty());
    EXPECT_EQ(Only(records, {"Textout"}), QStringList{"Textout 52,138 Fill in variable."});
    EXPECT_EQ(Only(records, {"FillRect"}).size(), 4) << "and its border";

    RtfLog rtf;
    // Neither tab nor rich-text output gets anything from a bar code label. The label is still
    // finished after printing.
    label->PrintTab(r.Page, rtf, 0);
    label->PrintRtf(r.Page, rtf, 0);
    EXPECT_TRUE(rtf.Lines.isEmpty()) << "bar codes write nothing into rich text";
    EXPECT_TRUE(label->EndPrint());
}

TEST(KelBarCodeLabel, BarsAreDrawnWithTheBarCodeBrush)
{
    LabelReport r;
    TKelExprVar* code = Feed(r, "Code", dtypeString, {"7"});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 200, 40);
    label->SetVariable(code);
    // The brush colour must reach the played bars. Pixel (52, 120) lies inside the label's margin
    // at the left edge of the first bar.
    label->BarCodeBrush()->SetColor(RGB(0, 0, 200));
    Advance({code});
    label->Print(r.Page, 200);
    r.Rec.Records();
    TImageDevice device(400, 200);
    r.Rec.Output().IvoFile()->PlayPage(&device, 1);
    EXPECT_EQ(device.Image().pixel(52, 120), qRgb(0, 0, 200)) << "the start character's first bar";
}

// --- Read back by a decoder ---

class KelBarCodeDecoded : public testing::TestWithParam<int> {};

// Five labels, 80 pixels apart, cover each rule of the two symbologies, exported at each
// resolution of the parameter.
TEST_P(KelBarCodeDecoded, ZbarReadsTheVariablesText)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LabelReport r;
    TKelExprVar* invoice = Feed(r, "Invoice", dtypeString, {"inv-10042"});
    // # and é are outside Code 39, so zbar reads "ABC $/+%.".
    TKelExprVar* symbols = Feed(r, "Symbols", dtypeString, {"A#B\u00e9C $/+%."});
    TKelExprVar* even = Feed(r, "Even", dtypeString, {"20240611"});
    // Five digits, an odd count, are read with a leading zero. The text with a letter draws no
    // code, so the decoder reports four symbols.
    TKelExprVar* odd = Feed(r, "Odd", dtypeString, {"12345"});
    TKelExprVar* letter = Feed(r, "Letter", dtypeString, {"12A456"});
    AddCode(r, invoice, 0, bct3of9);
    AddCode(r, symbols, 80, bct3of9);
    AddCode(r, even, 160, bct2of5);
    TKelBarCodeLabel* inches = AddCode(r, odd, 240, bct2of5);
    inches->SetWidthInInches_1000(true);
    inches->SetNarrowWidth(12);
    inches->SetWideWidth(30);
    AddCode(r, letter, 320, bct2of5);
    Advance({invoice, symbols, even, odd, letter});
    // Every control of the band here is one of the five bar code labels.
    for (TControl* control : r.Band->Labels())
        static_cast<TKelLabel*>(control)->Print(r.Page, 400);
    const QString png = ExportPng(r, dir, GetParam());
    // Upper case; characters outside Code 39 left out; an odd digit count
    // with its leading zero; the text with a letter draws nothing.
    EXPECT_EQ(Decode(png), (QStringList{"CODE-39:ABC $/+%.", "CODE-39:INV-10042", "I2/5:012345", "I2/5:20240611"}));
}

INSTANTIATE_TEST_SUITE_P(PixelsPerInch, KelBarCodeDecoded, testing::Values(300, 600));

TEST(KelBarCodeLabel, PdfBarsAreVectorRectanglesThatRenderReadably)
{
    // The test needs zbarimg plus the two PDF tools, and skips if any is missing.
    if (!HaveZbar() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "zbarimg, pdftoppm or pdfimages is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LabelReport r;
    TKelExprVar* invoice = Feed(r, "Invoice", dtypeString, {"INV-10042"});
    auto* label = AddCode(r, invoice, 0, bct3of9);
    Advance({invoice});
    label->Print(r.Page, 400);
    r.Rec.Records();
    const QString pdf = dir.filePath("page.pdf");
    TIvoPdfExportFilter filter(nullptr);
    filter.ExportToFile(*r.Rec.Output().IvoFile(), pdf);

    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    // pdfimages -list prints two heading lines and one line per embedded image. Exactly two lines
    // means the bars are not an image.
    EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size(), 2)
        << "the list's two heading lines and no image";

    QProcess render;
    // The PDF is rasterised at 300 pixels per inch to a single file, rendered.png, and decoded
    // there.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath("rendered")});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(Decode(dir.filePath("rendered.png")), QStringList{"CODE-39:INV-10042"});
}

namespace {

// A page with one Code 39 label of "INV-10042" in widths of thousandths of
// an inch, recorded at 96 pixels per inch.
struct InvoiceCodePage {
    // Narrow 12 and wide 30 thousandths are about 1.2 and 2.9 pixels at 96 pixels per inch, so the
    // printer and zoomed cases must convert them at the device's scale.
    LabelReport R;
    TKelBarCodeLabel* Label = nullptr;

    InvoiceCodePage()
    {
        TKelExprVar* invoice = Feed(R, "Invoice", dtypeString, {"INV-10042"});
        Label = AddCode(R, invoice, 0, bct3of9);
        Label->SetWidthInInches_1000(true);
        Label->SetNarrowWidth(12);
        Label->SetWideWidth(30);
        Advance({invoice});
    }
};

// Writes Image as a PNG named Name in Dir and returns its path for the decoder.
QString SavePng(const QImage& Image, const QTemporaryDir& Dir, const QString& Name)
{
    const QString path = Dir.filePath(Name);
    Image.save(path, "PNG");
    return path;
}

}  // namespace

TEST(KelBarCodeLabel, SvgBarsAreShapesThatRenderReadably)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InvoiceCodePage page;
    page.Label->Print(page.R.Page, 400);
    page.R.Rec.Records();
    TIvoSvgExportFilter svg(nullptr);
    // Page 1 is exported at 300 pixels per inch into memory. A bitmap of the code would show as an
    // <image> element, which must be absent.
    svg.SetPixelsPerInch(300);
    TMemoryStream picture;
    svg.ExportToStream(*page.R.Rec.Output().IvoFile(), picture, 1);
    EXPECT_FALSE(picture.Data().contains("<image")) << "no bitmap of the code";

    QSvgRenderer renderer(picture.Data());
    ASSERT_TRUE(renderer.isValid());
    // At the picture's own pixels (its size is given in millimetres).
    QImage image(renderer.viewBox().size(), QImage::Format_RGB32);
    // The image is filled white first so undrawn areas are not read as dark.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    EXPECT_EQ(Decode(SavePng(image, dir, "svg.png")), QStringList{"CODE-39:INV-10042"});
}

TEST(KelBarCodeLabel, ReadableOnAZoomedScreen)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InvoiceCodePage page;
    page.Label->Print(page.R.Page, 400);
    page.R.Rec.Records();
    TIvoIvoFile& file = *page.R.Rec.Output().IvoFile();
    // The preview plays on the screen's 96 pixels per inch, scaled by its zoom.
    file.SetHorzScale(200);
    file.SetVertScale(200);
    TImageDevice screen(1400, 600);
    file.PlayPage(&screen, 1);
    EXPECT_EQ(Decode(SavePng(screen.Image(), dir, "screen.png")), QStringList{"CODE-39:INV-10042"});
}

TEST(KelBarCodeLabel, ReadableDrawnStraightOnAPrinter)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InvoiceCodePage page;
    // A printer's canvas draws on the device at the device's resolution.
    TImageDevice printer(2400, 600, 600, 600, DT_RASPRINTER);
    TIvoCanvas canvas;
    canvas.SetPixelsPerInchX(600);
    canvas.SetPixelsPerInchY(600);
    canvas.SetHandle(&printer);
    page.Label->PrintLabel(canvas, Bounds(100, 100, 2000, 300), 300);
    canvas.SetHandle(nullptr);
    EXPECT_EQ(Decode(SavePng(printer.Image(), dir, "printer.png")), QStringList{"CODE-39:INV-10042"});
}

// --- Symbologies encoded by libzint ---

namespace {

// The Debian interpreter, which has the distribution's Python modules.
QString Python()
{
    // A python3 in /usr/bin is preferred; otherwise the first one on the search path is used.
    const QString debian = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return debian.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : debian;
}

bool HaveZxing()
{
    // Both modules must import in a normal exit with code 0. A missing interpreter or module gives
    // false, and those cases skip.
    if (Python().isEmpty())
        return false;
    QProcess probe;
    probe.start(Python(), {QStringLiteral("-c"), QStringLiteral("import zxingcpp, PIL")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// What the ZXing C++ decoder reads in the image file Path, "FORMAT:text"
// per symbol, sorted. The decoder is shown what is drawn with a margin
// around it, as a scanner frames a code: on a whole sheet at 300 pixels per
// inch version 1.4 of it misses small Data Matrix symbols.
QStringList DecodeZxing(const QString& Path)
{
    QProcess zxing;
    // The script reads the image in grey and inverts it, so getbbox bounds the dark (drawn)
    // pixels. It crops that box with 60 pixels to spare on each side and prints one line per
    // symbol found.
    zxing.start(Python(), {QStringLiteral("-c"),
                           QStringLiteral("import sys, zxingcpp\nfrom PIL import Image, ImageOps\n"
                                          "page = Image.open(sys.argv[1]).convert('L')\n"
                                          "l, t, r, b = ImageOps.invert(page).getbbox()\n"
                                          "framed = page.crop((l - 60, t - 60, r + 60, b + 60))\n"
                                          "for r in zxingcpp.read_barcodes(framed):\n"
                                          "    print(f'{r.format.name}:{r.text}')\n"),
                           Path});
    if (!zxing.waitForFinished(60000))
        return {QStringLiteral("the decoder did not finish")};
    QStringList symbols = QString::fromUtf8(zxing.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    symbols.sort();
    return symbols;
}

// One symbology case: the type, the direction, the data fed, what the decoder must report, and
// which decoder reads it.
struct SymbolCase {
    const char* Name;
    TKelBarCodeType Type;
    TKelDirection Direction;
    const char* Data;
    const char* Read;       // what the decoder reports
    bool ByZxing;           // zbar reads neither Data Matrix nor PDF417
};

const SymbolCase SymbolCases[] = {
    {"Code128", bctCode128, bdHorizontal, "Ivo-128 abc", "CODE-128:Ivo-128 abc", false},
    {"Code128Vertical", bctCode128, bdVertical, "UP-DOWN 42", "CODE-128:UP-DOWN 42", false},
    // The check digit is added to twelve digits.
    {"Ean13", bctEan13, bdHorizontal, "400638133393", "EAN-13:4006381333931", false},
    {"Ean13WithCheckDigit", bctEan13, bdHorizontal, "9780201379624", "EAN-13:9780201379624", false},
    // zbar reads a UPC-A code as the EAN-13 code of a leading zero.
    {"UpcA", bctUpcA, bdHorizontal, "03600029145", "EAN-13:0036000291452", false},
    {"QrCode", bctQrCode, bdHorizontal, "Pay EUR 12.50 to Demo shop, reference 10042",
     "QR-Code:Pay EUR 12.50 to Demo shop, reference 10042", false},
    {"QrCodeVertical", bctQrCode, bdVertical, "turned a quarter", "QR-Code:turned a quarter", false},
    {"DataMatrix", bctDataMatrix, bdHorizontal, "DM 12345 data", "DataMatrix:DM 12345 data", true},
    {"Pdf417", bctPdf417, bdHorizontal, "PDF417 text 42", "PDF417:PDF417 text 42", true},
};

}  // namespace

class KelSymbolDecoded : public testing::TestWithParam<SymbolCase> {};

// Each case prints one symbol in a 400 × 200 label with 15-thousandth modules. It must print
// without any page problem before it is exported at 300 pixels per inch and decoded.
TEST_P(KelSymbolDecoded, ReadBackFromAPngAt300PixelsPerInch)
{
    const SymbolCase& c = GetParam();
    if (c.ByZxing ? !HaveZxing() : !HaveZbar())
        GTEST_SKIP() << (c.ByZxing ? "python3-zxing-cpp" : "zbarimg (zbar-tools)") << " is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LabelReport r;
    TKelExprVar* data = Feed(r, "Data", dtypeString, {QString::fromUtf8(c.Data)});
    auto* label = r.Add<TKelBarCodeLabel>(40, 0, 400, 200);
    label->SetVariable(data);
    label->SetBarCodeType(c.Type);
    label->SetDirection(c.Direction);
    label->SetWidthInInches_1000(true);
    label->SetNarrowWidth(15);
    Advance({data});
    label->Print(r.Page, 400);
    // One PrintSymbol record means the code was drawn as a single symbol.
    ASSERT_EQ(Only(r.Rec.Records(), {"PrintSymbol"}).size(), 1);
    EXPECT_TRUE(r.Page->Problems().isEmpty()) << r.Page->Problems().join("; ").toStdString();
    const QString png = ExportPng(r, dir, 300);
    EXPECT_EQ(c.ByZxing ? DecodeZxing(png) : Decode(png), QStringList{QString::fromUtf8(c.Read)});
}

INSTANTIATE_TEST_SUITE_P(Kinds, KelSymbolDecoded, testing::ValuesIn(SymbolCases),
                         [](const testing::TestParamInfo<SymbolCase>& Info) { return std::string(Info.param.Name); });

// An input that cannot be encoded, the symbol size asked for, and the start of the problem the
// page must report.
struct InvalidSymbolCase {
    const char* Name;
    TKelBarCodeType Type;
    int Size;
    const char* Data;
    const char* Problem;
};

// Problems are compared by prefix, so text that follows the given start, such as the encoder's own
// detail, does not matter.
const InvalidSymbolCase InvalidSymbolCases[] = {
    {"EanCheckDigit", bctEan13, 0, "4006381333932", "label Code: EAN-13 cannot encode \"4006381333932\": Invalid check digit"},
    {"EanFiveDigits", bctEan13, 0, "40063", "label Code: EAN-13 takes 12 digits, or 13 with the check digit, not \"40063\""},
    {"UpcLetters", bctUpcA, 0, "0360002914A", "label Code: UPC-A takes 11 digits"},
    {"QrTooMuchForItsSize", bctQrCode, 1, "This text is far too long for a QR code of version one",
     "label Code: QR code cannot encode"},
    {"QrSizeOutOfRange", bctQrCode, 41, "x", "label Code: QR code: size 41 is outside 0 to 40"},
};

class KelSymbolInvalid : public testing::TestWithParam<InvalidSymbolCase> {};

// Human-readable text is turned on so the test also shows that no text is printed when the code
// fails.
TEST_P(KelSymbolInvalid, PrintsNoCodeAndTellsThePageWhy)
{
    const InvalidSymbolCase& c = GetParam();
    LabelReport r;
    TKelExprVar* data = Feed(r, "Data", dtypeString, {QString::fromUtf8(c.Data)});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 300, 120);
    // The label's name, Code, opens each problem message.
    label->SetName("Code");
    label->SetVariable(data);
    label->SetBarCodeType(c.Type);
    label->SetSymbolSize(c.Size);
    label->SetHumanReadable(true);
    Advance({data});
    label->Print(r.Page, 200);
    const QStringList records = r.Rec.Records();
    EXPECT_TRUE(Only(records, {"PrintSymbol", "Textout"}).isEmpty()) << records.join("\n").toStdString();
    // Exactly one problem is reported for the one failed print.
    ASSERT_EQ(r.Page->Problems().size(), 1);
    EXPECT_TRUE(r.Page->Problems().front().startsWith(QString::fromUtf8(c.Problem)))
        << r.Page->Problems().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, KelSymbolInvalid, testing::ValuesIn(InvalidSymbolCases),
                         [](const testing::TestParamInfo<InvalidSymbolCase>& Info) { return std::string(Info.param.Name); });

// EAN-13 is 95 modules; at 2 pixels each the bars are 190 long, and x = 50 + 55 = 105.
TEST(KelSymbolLabel, HumanReadableTextIsCentredUnderTheBars)
{
    LabelReport r;
    TKelExprVar* data = Feed(r, "Data", dtypeString, {"400638133393"});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 300, 80);
    label->SetVariable(data);
    label->SetBarCodeType(bctEan13);
    label->SetNarrowWidth(2);   // 95 modules: 190 pixels
    label->SetHumanReadable(true);
    label->SetAlignHorizontal(laCenter);
    label->SetAlignVertical(laTop);
    Advance({data});
    label->Print(r.Page, 200);
    const QStringList records = r.Rec.Records();
    // (300 − 190) div 2 = 55 from the label's left; the text's line is
    // taken from the bars' length.
    const QStringList symbols = Only(records, {"PrintSymbol"});
    ASSERT_EQ(symbols.size(), 1);
    const int textHeight = int(IvoMeasureFontMetrics(*label->Font(), 96).tmHeight);
    // The bars are 80 − 4 − textHeight long, leaving the text line below them inside the margins.
    EXPECT_EQ(symbols.front(), QStringLiteral("PrintSymbol 3/0 105,102 0x%1 2 400638133393").arg(80 - 4 - textHeight));
    // The text is centred on 105 + 190 / 2 = 200 and starts where the bars end.
    EXPECT_EQ(Only(records, {"Textout"}), QStringList{QStringLiteral("Textout 200,%1 4006381333931").arg(102 + 80 - 4 - textHeight)})
        << "the code's text, check digit included, under the middle of the bars";
}

// A version 1 QR code is 21 × 21 modules. Although human-readable text is asked for, no Textout is
// recorded.
TEST(KelSymbolLabel, QrCodeWithoutTextAndSizedByItsModules)
{
    LabelReport r;
    TKelExprVar* data = Feed(r, "Data", dtypeString, {"hello"});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 300, 200);
    label->SetVariable(data);
    label->SetBarCodeType(bctQrCode);
    label->SetNarrowWidth(3);
    label->SetHumanReadable(true);  // a QR code defines no text
    label->SetAlignHorizontal(laRight);
    Advance({data});
    label->Print(r.Page, 200);
    const QStringList records = r.Rec.Records();
    EXPECT_TRUE(Only(records, {"Textout"}).isEmpty());
    // 21 modules of 3 pixels: 63; right-aligned: 300 − 63 − 2 = 235, at the
    // bottom: 200 − 63 − 2 = 135. Both
    // sizes are zero: a symbol has its own.
    EXPECT_EQ(Only(records, {"PrintSymbol"}), QStringList{"PrintSymbol 5/0 285,235 0x63 3 hello"});
}

namespace {

// One symbology that prints digits under its bars, and the data fed to it.
struct ReadableTextCase {
    const char* Name;
    TKelBarCodeType Type;
    const char* Data;
};

const ReadableTextCase ReadableTextCases[] = {
    {"Code128", bctCode128, "ABC-12345"},
    {"Ean13", bctEan13, "400638133393"},
    {"UpcA", bctUpcA, "03600029145"},
};

// The share of dark pixels in a rectangle of Image.
double DarkShare(const QImage& Image, const QRect& Area)
{
    int dark = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            dark += qGray(Image.pixel(x, y)) < 128;
    return double(dark) / (Area.width() * Area.height());
}

}  // namespace

class KelSymbolText : public testing::TestWithParam<ReadableTextCase> {};

// The bars' solid brush must not stay selected for the text: an opaque
// text in black on black is a black box.
TEST_P(KelSymbolText, DigitsUnderTheBarsAreTextNotABox)
{
    const ReadableTextCase& c = GetParam();
    LabelReport r;
    TKelExprVar* data = Feed(r, "Data", dtypeString, {QString::fromLatin1(c.Data)});
    auto* label = r.Add<TKelBarCodeLabel>(0, 0, 300, 80);
    label->SetVariable(data);
    label->SetBarCodeType(c.Type);
    label->SetNarrowWidth(2);
    label->SetHumanReadable(true);
    label->SetAlignHorizontal(laCenter);
    Advance({data});
    label->Print(r.Page, 200);
    const QStringList texts = Only(r.Rec.Records(), {"Textout"});
    ASSERT_EQ(texts.size(), 1);
    // "Textout X,Y digits", the text centred on X with its top at Y.
    const QStringList at = texts.front().section(u' ', 1, 1).split(u',');
    const int x = at[0].toInt(), y = at[1].toInt();
    const int textHeight = int(IvoMeasureFontMetrics(*label->Font(), 96).tmHeight);

    // Played three times the recorded size, as a zoomed preview does.
    TIvoIvoFile& file = *r.Rec.Output().IvoFile();
    file.SetHorzScale(300);
    file.SetVertScale(300);
    TImageDevice device(1200, 700);
    file.PlayPage(&device, 1);
    // The area is 50 recorded pixels wide, centred on the text's x. It is inset 3 device pixels at
    // top and bottom to keep the bars' ends out, all scaled by 3.
    const QRect digits(3 * (x - 25), 3 * y + 3, 3 * 50, 3 * textHeight - 6);
    const double share = DarkShare(device.Image(), digits);
    // Below half dark means the digits are not a filled box; above 5 % means something was drawn
    // there.
    EXPECT_LT(share, 0.5) << "the digits' line is " << int(share * 100) << " % dark";
    EXPECT_GT(share, 0.05) << "the digits are drawn";
}

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(Kinds, KelSymbolText, testing::ValuesIn(ReadableTextCases),
                         [](const testing::TestParamInfo<ReadableTextCase>& Info) { return std::string(Info.param.Name); });
