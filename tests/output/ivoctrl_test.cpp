// The bar code encoders: the element runs they make of a text, their
// lengths, and the bars they draw on a device.

#include "output/ivoctrl.h"

#include "host/devicecontext.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <limits>
#include <numeric>

using namespace ivo;

namespace {

// The element run as text: n narrow, W wide.
QString ElementText(const TIvoBarElements& Elements)
{
    QString text;
    // Bars and gaps alternate in the run, so the text shows the width of both; true means wide.
    for (const bool wide : Elements)
        text += wide ? u'W' : u'n';
    return text;
}

// The widths of the dark and light runs along row Y (or column X for a
// vertical code) of an image, from the first dark pixel on.
std::vector<int> Runs(const QImage& Image, bool Vertical, int At)
{
    // Pixels with gray below 128 count as dark. Each switch between dark and light opens a new
    // run, so a row "..##.###.." gives {2, 1, 3}: the lead is skipped and the trailing light is
    // dropped.
    std::vector<int> runs;
    const int length = Vertical ? Image.height() : Image.width();
    bool inCode = false;
    bool dark = false;
    for (int i = 0; i < length; ++i) {
        const QRgb pixel = Vertical ? Image.pixel(At, i) : Image.pixel(i, At);
        const bool isDark = qGray(pixel) < 128;
        // Light pixels before the first bar are skipped. The first dark pixel opens a run of 0
        // that the increment below turns into 1.
        if (!inCode) {
            if (!isDark)
                continue;
            inCode = true;
            dark = true;
            runs.push_back(0);
        }
        if (isDark != dark) {
            runs.push_back(0);
            dark = isDark;
        }
        ++runs.back();
    }
    // A row with no dark pixel gives an empty list; dark stays false, but there is nothing to pop.
    if (!runs.empty() && !dark)
        runs.pop_back();  // the white after the last bar
    return runs;
}

// A solid black brush for PrintDC, so the bars it draws read as gray 0.
HGDIOBJ BlackBrush()
{
    TLogBrush brush;
    brush.lbStyle = BS_SOLID;
    brush.lbColor = RGB(0, 0, 0);
    return CreateBrushIndirect(brush);
}

}  // namespace

TEST(IvoBarCodeTables, PatternsHaveTheStandardNumberOfWideElements)
{
    TIvo3of9BarCode code39;
    for (int i = 0; i < Bar3of9Count; ++i) {
        // A character alone is drawn between "*" and "*": its nine
        // elements are the second character's.
        const TIvoBarElements run = code39.Elements(QString(QChar(Bar3of9Char[i])));
        // Elements 0 to 9 are the start character and its gap; elements 10 to 18 are the
        // character's own nine.
        const TIvoBarElements own(run.begin() + 10, run.begin() + 19);
        EXPECT_EQ(std::count(own.begin(), own.end(), true), 3) << "Code 39 " << char(Bar3of9Char[i]);
    }
    for (int i = 0; i < Bar2of5Count; ++i) {
        int wide = 0;
        // Each entry holds its five elements in bits 7 down to 3, so bit 0 of the loop reads the
        // top bit; exactly two of them must be wide.
        for (int bit = 0; bit < 5; ++bit)
            wide += (Bar2of5Code[i] >> (7 - bit)) & 1;
        EXPECT_EQ(wide, 2) << "2 of 5 digit " << i;
        EXPECT_EQ(Bar2of5Code[i] & 0x07, 0) << "only the five most significant bits are used";
    }
}

TEST(IvoBarCode, Code39EncodesStartTextStopWithNarrowGaps)
{
    TIvo3of9BarCode code;
    // "*" nWnnWnWnn, "A" WnnnnWnnW, each followed by a narrow gap.
    EXPECT_EQ(ElementText(code.Elements("a")), "nWnnWnWnnn" "WnnnnWnnWn" "nWnnWnWnnn");
    EXPECT_TRUE(code.Elements("").empty()) << "an empty text draws nothing, not even start and stop";
    // Four characters of 3 × 3 + 7 × 1 = 16 pixels each.
    EXPECT_EQ(code.BarCodeLengthAt(96, 96, "ab"), 64);
}

TEST(IvoBarCode, Code39LeavesOutCharactersOutsideTheSetWithoutAGap)
{
    TIvo3of9BarCode code;
    // '#' and 'é' are outside the set and are dropped without a gap, so the run is the same as
    // that of "AB".
    EXPECT_EQ(code.Elements("A#B\u00e9"), code.Elements("AB"));
    EXPECT_NE(code.Elements("5%"), code.Elements("5")) << "the percent sign is one of the 44";
    // "A#B" draws *, A, B, *, which is four characters of 16 pixels, 64 in all.
    EXPECT_EQ(code.BarCodeLengthAt(96, 96, "A#B"), 64) << "what is left out takes no room";
}

TEST(IvoBarCode, Interleaved2of5PadsOddCountsAndRefusesLetters)
{
    TIvo2of5BarCode code;
    // An odd count is padded with a leading 0, so "123" encodes as "0123".
    EXPECT_EQ(code.Elements("123"), code.Elements("0123"));
    // Start nnnn; 0 (nnWWn) interleaved with 1 (WnnnW); 2 (nWnnW) with 3
    // (WWnnn); stop Wnn.
    EXPECT_EQ(ElementText(code.Elements("0123")), "nnnn" "nWnnWnWnnW" "nWWWnnnnWn" "Wnn");
    // A letter anywhere empties the whole run.
    EXPECT_TRUE(code.Elements("12A4").empty());
    EXPECT_TRUE(code.Elements("").empty());
    // D × (2W + 3N) + W + 6N with D = 4, N = 1, W = 3.
    EXPECT_EQ(code.BarCodeLengthAt(96, 96, "123"), 4 * 9 + 3 + 6);
}

TEST(IvoBarCode, InchWidthsUseTheResolutionAlongTheCode)
{
    TIvo3of9BarCode code;
    code.SetWidthInInches_1000(true);
    code.SetNarrowWidth(10);
    code.SetWideWidth(25);
    // With the inch flag, widths are thousandths of an inch at the first resolution: 10 × 600 /
    // 1000 = 6 and 25 × 600 / 1000 = 15.
    EXPECT_EQ(code.NarrowPixels(600, 300), 6);
    EXPECT_EQ(code.WidePixels(600, 300), 15);
    code.SetVertical(true);
    // A vertical code uses the second resolution: 10 × 300 / 1000 = 3, and 25 × 300 / 1000 = 7.5.
    EXPECT_EQ(code.NarrowPixels(600, 300), 3) << "a vertical code runs down the page";
    EXPECT_EQ(code.WidePixels(600, 300), 8) << "7.5 rounds up";
    code.SetNarrowWidth(1);
    // 1 × 300 / 1000 = 0.3 still gives one pixel.
    EXPECT_EQ(code.NarrowPixels(600, 300), 1) << "a bar never rounds away";
}

TEST(IvoBarCode, DrawsWholePixelBarsOnTheDevice)
{
    TImageDevice device(400, 60, 600, 600, DT_RASPRINTER);
    TIvo3of9BarCode code;
    code.SetWidthInInches_1000(true);
    code.SetNarrowWidth(10);
    code.SetWideWidth(25);
    code.SetHeight(40);
    // At 600 dpi the bars are 6 and 15 pixels wide. Here the first number is the top and the
    // second the left: bars start at row 10, column 5, and the height of 40 is in pixels.
    code.PrintDC(&device, BlackBrush(), "1", 10, 5);
    const std::vector<int> runs = Runs(device.Image(), false, 30);
    // "*", "1", "*": 27 elements, less the trailing gap.
    ASSERT_EQ(runs.size(), 29u);
    for (const int run : runs)
        EXPECT_TRUE(run == 6 || run == 15) << run;
    EXPECT_EQ(qGray(device.Image().pixel(5, 10)), 0) << "the first bar starts at (X, Y)";
    EXPECT_EQ(qGray(device.Image().pixel(5, 9)), 255);
    EXPECT_EQ(qGray(device.Image().pixel(5, 50)), 255) << "bars are Height long";
    EXPECT_EQ(qGray(device.Image().pixel(5, 49)), 0);
}

TEST(IvoBarCode, VerticalCodeRunsDown)
{
    TImageDevice device(60, 300, 96, 96, DT_RASPRINTER);
    TIvo2of5BarCode code;
    code.SetVertical(true);
    code.SetWidth(30);
    code.SetNarrowWidth(2);
    code.SetWideWidth(5);
    code.PrintDC(&device, BlackBrush(), "12", 4, 10);
    // Column 20 lies inside the bars, which span columns 10 to 39 and start at row 4.
    const std::vector<int> runs = Runs(device.Image(), true, 20);
    const TIvoBarElements elements = code.Elements("12");
    ASSERT_EQ(runs.size(), elements.size());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], elements[i] ? 5 : 2) << i;
    EXPECT_EQ(qGray(device.Image().pixel(39, 4)), 0) << "bars are Width across";
    EXPECT_EQ(qGray(device.Image().pixel(40, 4)), 255);
}

TEST(IvoBarCode, CanvasOnADeviceDrawsWithItsBrush)
{
    TImageDevice device(300, 60, 96, 96, DT_RASPRINTER);
    TIvoCanvas canvas;
    canvas.SetHandle(&device);
    TBrush brush;
    brush.SetColor(RGB(0, 0, 255));
    canvas.SetBrush(brush);
    canvas.Print2of5Barcode(10, 10, 0, 30, 1, 3, false, false, "42");
    const QImage& image = device.Image();
    // Pixel 10,20 is inside the first bar, which takes the canvas brush's blue.
    EXPECT_EQ(image.pixel(10, 20), qRgb(0, 0, 255));
    // The handle is cleared before the stack device goes out of scope.
    canvas.SetHandle(nullptr);
}

TEST(IvoBarCode, MadeByRecordType)
{
    EXPECT_TRUE(dynamic_cast<TIvo3of9BarCode*>(IvoMakeBarCode(rtPrint3of9Barcode).get()));
    EXPECT_TRUE(dynamic_cast<TIvo2of5BarCode*>(IvoMakeBarCode(rtPrint2of5Barcode).get()));
    // A record type that is not a barcode gives no encoder.
    EXPECT_FALSE(IvoMakeBarCode(rtTextout));
}

TEST(IvoBarCode, WidthsFromADamagedFileStopFarBeyondThePage)
{
    TImageDevice device(100, 60, 96, 96, DT_RASPRINTER);
    TIvo3of9BarCode code;
    code.SetNarrowWidth(32767);
    code.SetWideWidth(32767);
    code.SetHeight(40);
    const QString text(7000, QLatin1Char('W'));
    // 7000 characters of 32767-pixel elements go past 32 bits, and the length comes out as the
    // int32 maximum.
    EXPECT_EQ(code.BarCodeLengthAt(96, 96, text), std::numeric_limits<int32_t>::max());
    code.PrintDC(&device, BlackBrush(), text, 10, 5);
    // Drawing still goes ahead: the first bar fills pixel 50,30 of the 100-pixel-wide device.
    EXPECT_EQ(qGray(device.Image().pixel(50, 30)), 0) << "the first bar, 32767 pixels wide, covers the device";
}
