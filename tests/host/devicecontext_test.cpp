/*
 * Exercises TImageDevice, an in-memory drawing surface driven by GDI-style calls. The tests cover
 * device capabilities, object selection, lines and shapes with their end-point rules, raster
 * operations, saved state, mapping modes, clipping, text placement and measurement, and the
 * decoding of device-independent bitmaps. Pixel and InkBounds read the image back, and most tests
 * compare the ink's bounding box with an expected rectangle. Several tests feed extreme
 * coordinates and require only that drawing finishes and shows the part that falls on the image.
 */
#include "host/devicecontext.h"
#include "host/sysutils.h"

#include <QFont>
#include <QImage>

#include <climits>

#include <gtest/gtest.h>

namespace ivo {
namespace {

QRgb Pixel(const TImageDevice& D, int X, int Y)
{
    // Masks off the alpha byte so comparisons use RGB only: opaque red 0xFFFF0000 compares as
    // 0xFF0000.
    return D.Image().pixel(X, Y) & 0xFFFFFF;
}

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;

// The bounding box of every pixel that is not white; empty when none.
QRect InkBounds(const QImage& Image)
{
    QRect bounds;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != kWhite)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A negative Height asks for that character height in pixels, a positive one for the cell height,
// as LogicalFontHeightsAndFaces checks.
HGDIOBJ ArialFont(int Height)
{
    TLogFont lf;
    lf.lfHeight = Height;
    lf.lfFaceName = QStringLiteral("Arial");
    return CreateFontIndirect(lf);
}

TEST(DeviceContext, CapabilitiesOfAnImageDevice)
{
    // Takes a width of 200 and a height of 100 pixels, 300 by 150 pixels per inch and the reported
    // technology.
    TImageDevice d(200, 100, 300, 150, DT_RASPRINTER);
    EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSX), 300);
    EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSY), 150);
    EXPECT_EQ(d.GetDeviceCaps(HORZRES), 200);
    EXPECT_EQ(d.GetDeviceCaps(VERTRES), 100);
    // Physical width equals HORZRES with no offset: the image is the whole page.
    EXPECT_EQ(d.GetDeviceCaps(PHYSICALWIDTH), 200);
    EXPECT_EQ(d.GetDeviceCaps(PHYSICALOFFSETX), 0);
    EXPECT_EQ(d.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(d.GetDeviceCaps(SIZEPALETTE), 0);
}

TEST(DeviceContext, ImpossibleImageDeviceIsRefused)
{
    // A zero width is refused, and so is a 32768 × 32768 image.
    EXPECT_THROW(TImageDevice(0, 10), EInvalidOperation);
    EXPECT_THROW(TImageDevice(1 << 15, 1 << 15), EInvalidOperation);
}

TEST(DeviceContext, SelectObjectReturnsThePreviousOfItsKind)
{
    TImageDevice d(10, 10);
    const HGDIOBJ red = CreatePen(PS_SOLID, 1, clRed);
    // A fresh device holds a black pen, which the first pen selection hands back.
    const HGDIOBJ before = d.SelectObject(red);
    TLogPen pen;
    ASSERT_TRUE(GetObject(before, pen));
    EXPECT_EQ(pen.lopnColor, clBlack);
    EXPECT_EQ(d.SelectObject(before), red);
    // Selecting a null handle changes nothing and returns null.
    EXPECT_EQ(d.SelectObject(HGDIOBJ()), HGDIOBJ());
    TLogFont font;
    // A pen handle does not read back as a font.
    EXPECT_FALSE(GetObject(red, font));
}

TEST(DeviceContext, LinesLeaveOutTheirEndPoint)
{
    TImageDevice d(20, 20);
    d.MoveTo(2, 5);
    d.LineTo(10, 5);
    EXPECT_EQ(Pixel(d, 2, 5), kBlack);
    EXPECT_EQ(Pixel(d, 9, 5), kBlack);
    // The line covers columns 2 to 9, leaving out its end point while the current position still
    // moves to it.
    EXPECT_EQ(Pixel(d, 10, 5), kWhite);
    EXPECT_EQ(d.GetCurrentPosition(), (TPoint{10, 5}));
}

TEST(DeviceContext, LinesInAnyDirectionCoverTheirStartOnly)
{
    // A frame drawn corner to corner: each side starts where the previous
    // one ended, so every corner is covered exactly once.
    TImageDevice d(20, 20);
    d.MoveTo(2, 2);
    d.LineTo(12, 2);
    d.LineTo(12, 9);
    d.LineTo(2, 9);
    d.LineTo(2, 2);
    // Each LineTo leaves out its end, but the next side starts there, so the frame spans (2,2) to
    // (12,9) inclusive.
    EXPECT_EQ(InkBounds(d.Image()), QRect(QPoint(2, 2), QPoint(12, 9)));
    for (const QPoint corner : {QPoint(2, 2), QPoint(12, 2), QPoint(12, 9), QPoint(2, 9)})
        EXPECT_EQ(Pixel(d, corner.x(), corner.y()), kBlack);

    TImageDevice diagonal(20, 20);
    diagonal.MoveTo(8, 2);
    diagonal.LineTo(2, 8);
    EXPECT_EQ(Pixel(diagonal, 8, 2), kBlack);
    EXPECT_EQ(Pixel(diagonal, 2, 8), kWhite);
    // Six steps from (8,2) towards (2,8) ink (8,2) through (3,7), giving x 3 to 8 and y 2 to 7.
    EXPECT_EQ(InkBounds(diagonal.Image()), QRect(QPoint(3, 2), QPoint(8, 7)));
}

TEST(DeviceContext, FarFlungCoordinatesDrawOnlyWhatIsVisible)
{
    // Damaged pictures can carry any coordinate: nothing may overflow or
    // step through billions of invisible pixels.
    TImageDevice d(20, 20);
    d.MoveTo(-2000000000, 5);
    d.LineTo(2000000000, 5);
    // Of a line across four billion columns, only row 5 of the 20-pixel image gets ink.
    EXPECT_EQ(InkBounds(d.Image()), QRect(0, 5, 20, 1));
    const TPoint far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}};
    d.Polygon(far, 3);
    d.Polyline(far, 3);
    d.Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    d.Ellipse(INT32_MIN, 0, INT32_MAX, 10);
    d.Arc(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 1, 1);
    const TRect all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    d.FillRect(all, CreateSolidBrush(clBlack));
    const int dx[] = {INT32_MAX, INT32_MAX};
    d.ExtTextOut(INT32_MAX, INT32_MIN, ETO_OPAQUE | ETO_CLIPPED, &all, QStringLiteral("ab"), dx);
    d.IntersectClipRect(all);
    d.ExcludeClipRect(all);
    // The test passes when none of the calls above crash or hang.
    SUCCEED();
}

TEST(DeviceContext, RectangleOutlinesInsideItsRightAndBottom)
{
    TImageDevice d(40, 40);
    d.SelectObject(CreateSolidBrush(clRed));
    // The outline of Rectangle(10,10,20,20) covers 10 to 19 each way, and the red brush fills the
    // inside.
    d.Rectangle(10, 10, 20, 20);
    EXPECT_EQ(Pixel(d, 10, 10), kBlack);
    EXPECT_EQ(Pixel(d, 19, 19), kBlack);
    EXPECT_EQ(Pixel(d, 20, 20), kWhite);
    EXPECT_EQ(Pixel(d, 15, 15), 0xFF0000u);

    // Without a pen the fill is one pixel smaller each way.
    d.SelectObject(GetStockObject(NULL_PEN));
    // With no pen, the fill of 25 to 30 covers 25 to 28.
    d.Rectangle(25, 25, 30, 30);
    EXPECT_EQ(Pixel(d, 25, 25), 0xFF0000u);
    EXPECT_EQ(Pixel(d, 28, 28), 0xFF0000u);
    EXPECT_EQ(Pixel(d, 29, 29), kWhite);
}

TEST(DeviceContext, WidePensCentreOnTheOutlineUnlessInsideFrame)
{
    TImageDevice centred(60, 60), inside(60, 60);
    centred.SelectObject(CreatePen(PS_SOLID, 6, clBlack));
    centred.Rectangle(20, 20, 40, 40);
    // A 6-pixel pen centred on the outline at x = 20 reaches left of it.
    EXPECT_LT(InkBounds(centred.Image()).left(), 20);
    inside.SelectObject(CreatePen(PS_INSIDEFRAME, 6, clBlack));
    inside.Rectangle(20, 20, 40, 40);
    inside.Ellipse(20, 20, 40, 40);
    const QRect ink = InkBounds(inside.Image());
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.right(), 39);
    // The inside-frame pen inks its full width from the left edge inwards, including (20,30).
    EXPECT_EQ(Pixel(inside, 20, 30), kBlack);
}

TEST(DeviceContext, FillRectExcludesRightAndBottom)
{
    TImageDevice d(20, 20);
    d.FillRect(Rect(2, 3, 8, 9), CreateSolidBrush(clBlue));
    // Rect(2,3,8,9) fills columns 2 to 7 and rows 3 to 8.
    EXPECT_EQ(InkBounds(d.Image()), QRect(QPoint(2, 3), QPoint(7, 8)));
}

TEST(DeviceContext, ShapesFillWithTheBrushAndSkipClearOnes)
{
    TImageDevice d(100, 100);
    d.SelectObject(CreateSolidBrush(clLime));
    d.Ellipse(0, 0, 40, 40);
    EXPECT_EQ(Pixel(d, 20, 20), 0x00FF00u);
    EXPECT_EQ(Pixel(d, 1, 1), kWhite);
    // The radials run to the right middle (90,20) and the top middle (70,0), bounding the upper
    // right quarter: (78,10) is inside it and (62,30) in the lower left is not.
    d.Pie(50, 0, 90, 40, 90, 20, 70, 0);  // the upper right quarter
    EXPECT_EQ(Pixel(d, 78, 10), 0x00FF00u);
    EXPECT_EQ(Pixel(d, 62, 30), kWhite);
    d.SelectObject(GetStockObject(NULL_BRUSH));
    d.Ellipse(0, 50, 40, 90);
    EXPECT_EQ(Pixel(d, 20, 70), kWhite);
    const TPoint triangle[] = {{50, 50}, {90, 50}, {50, 90}};
    d.SelectObject(CreateSolidBrush(clRed));
    d.Polygon(triangle, 3);
    EXPECT_EQ(Pixel(d, 55, 55), 0xFF0000u);
    // (85,85) lies past the hypotenuse, where x + y = 140, because 85 + 85 = 170.
    EXPECT_EQ(Pixel(d, 85, 85), kWhite);
}

TEST(DeviceContext, HatchedBrushesLeaveGaps)
{
    TImageDevice d(40, 40);
    d.SelectObject(GetStockObject(NULL_PEN));
    // A transparent background leaves the hatch gaps white instead of filling them with the
    // background colour.
    d.SetBkMode(TRANSPARENT);
    d.SelectObject(CreateBrushIndirect(TLogBrush{BS_HATCHED, clBlack, HS_CROSS}));
    // Right and bottom of 41 make the penless fill cover all 40 × 40 pixels.
    d.Rectangle(0, 0, 41, 41);
    int black = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            black += Pixel(d, x, y) == kBlack;
    // A solid fill would ink all 1600 pixels, so these bounds accept only a pattern with gaps.
    EXPECT_GT(black, 100);
    EXPECT_LT(black, 1000);
}

TEST(DeviceContext, RasterOperationsCombineWithTheImage)
{
    TImageDevice d(20, 20);
    // R2_NOT inverts what is there whatever the pen is: white turns black, and a second line turns
    // it back to white.
    d.SetROP2(R2_NOT);
    d.MoveTo(0, 1);
    d.LineTo(10, 1);
    EXPECT_EQ(Pixel(d, 5, 1), kBlack);
    d.MoveTo(0, 1);
    d.LineTo(10, 1);
    EXPECT_EQ(Pixel(d, 5, 1), kWhite);

    d.SetROP2(R2_XORPEN);
    d.SelectObject(CreatePen(PS_SOLID, 1, clRed));
    d.MoveTo(0, 3);
    d.LineTo(10, 3);
    // 0xFFFFFF xor 0xFF0000 = 0x00FFFF.
    EXPECT_EQ(Pixel(d, 5, 3), 0x00FFFFu);  // white xor red

    d.SetROP2(R2_NOP);
    d.MoveTo(0, 5);
    d.LineTo(10, 5);
    // R2_NOP leaves the image as it was.
    EXPECT_EQ(Pixel(d, 5, 5), kWhite);
}

TEST(DeviceContext, SaveAndRestoreTheWholeState)
{
    TImageDevice d(20, 20);
    const HGDIOBJ pen = CreatePen(PS_SOLID, 1, clRed);
    d.SelectObject(pen);
    d.SetTextColor(clBlue);
    const int level = d.SaveDC();
    // The first save is level 1.
    EXPECT_EQ(level, 1);
    d.SelectObject(GetStockObject(NULL_PEN));
    d.SetTextColor(clGreen);
    d.SetMapMode(MM_ANISOTROPIC);
    d.SaveDC();
    d.SetViewportOrgEx(5, 5);
    // -1 restores the latest save, dropping the viewport origin set after it.
    EXPECT_TRUE(d.RestoreDC(-1));
    EXPECT_EQ(d.GetViewportOrgEx(), (TPoint{0, 0}));
    EXPECT_TRUE(d.RestoreDC(level));
    // Restoring level 1 brings back the red pen, blue text and MM_TEXT set before the first save.
    EXPECT_EQ(d.GetCurrentObject(dokPen), pen);
    EXPECT_EQ(d.GetTextColor(), clBlue);
    EXPECT_EQ(d.GetMapMode(), MM_TEXT);
    // Level 1 was consumed by the restore above, so restoring it again fails.
    EXPECT_FALSE(d.RestoreDC(1));
}

TEST(DeviceContext, AnisotropicMappingScalesAndMovesDrawing)
{
    TImageDevice d(100, 100);
    d.SetMapMode(MM_ANISOTROPIC);
    d.SetWindowExtEx(100, 100);
    d.SetViewportExtEx(200, 200);
    d.SetViewportOrgEx(10, 20);
    // A window of 100 against a viewport of 200 doubles coordinates: (5,5) × 2 + (10,20) =
    // (20,30).
    EXPECT_EQ(d.LPtoDP(TPoint{5, 5}), (TPoint{20, 30}));
    d.FillRect(Rect(0, 0, 10, 10), CreateSolidBrush(clBlack));
    // Logical 0 to 10 maps to device columns 10 to 30 and rows 20 to 40, a 20 × 20 square.
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 20, 20, 20));
}

TEST(DeviceContext, ClipRectanglesLimitDrawing)
{
    TImageDevice d(40, 40);
    d.IntersectClipRect(Rect(10, 10, 30, 30));
    d.ExcludeClipRect(Rect(15, 15, 25, 25));
    d.FillRect(Rect(0, 0, 40, 40), CreateSolidBrush(clBlack));
    // The fill stops at the intersected 10..29 square, and the excluded 15..24 hole stays white.
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 10, 20, 20));
    EXPECT_EQ(Pixel(d, 20, 20), kWhite);
    // The clip box is the bounding rectangle of the region, so the hole does not shrink it.
    EXPECT_EQ(d.GetClipBox(), Rect(10, 10, 30, 30));
    // Removing the clip lets the earlier hole be drawn into.
    d.SelectClipNone();
    d.FillRect(Rect(20, 20, 21, 21), CreateSolidBrush(clBlack));
    EXPECT_EQ(Pixel(d, 20, 20), kBlack);
}

TEST(DeviceContext, ClipRectanglesOfAMagnifyingMappingStayInRange)
{
    // A damaged metafile's clip rectangle under a mapping that magnifies a
    // thousand times: the device rectangle is clamped, not overflowed.
    TImageDevice d(20, 20);
    d.SetMapMode(MM_ANISOTROPIC);
    d.SetWindowExtEx(1, 1);
    d.SetViewportExtEx(1000, 1000);
    d.IntersectClipRect(Rect(-kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, kMaxCoordinate));
    d.ExcludeClipRect(Rect(-kMaxCoordinate, -kMaxCoordinate, -kMaxCoordinate / 2, -kMaxCoordinate / 2));
    d.FillRect(Rect(0, 0, 1, 1), CreateSolidBrush(clBlack));
    // The excluded corner maps wholly off the image. The 1 × 1 logical fill is magnified a
    // thousand times and covers the whole 20 × 20 image.
    EXPECT_EQ(InkBounds(d.Image()), QRect(0, 0, 20, 20));
}

TEST(DeviceContext, TextFarOffOrMagnifiedBeyondAnyPageIsLeftOut)
{
    // Mappings of damaged pictures: text tens of millions of pixels off the
    // page (the font engine's fixed-point coordinates overflow there), and
    // a 12-pixel font magnified a hundred thousand times.
    struct Case {
        const char* Name;
        // ViewportX and ViewportY set the viewport extent against a 1 × 1 window, and OriginX sets
        // the viewport origin.
        int ViewportX, ViewportY, OriginX;
    };
    const Case cases[] = {
        {"far off", 64, 1, -29360000},
        {"magnified", 1, 100000, 0},
    };
    for (const Case& c : cases) {
        TImageDevice d(64, 64);
        TLogFont lf;
        lf.lfHeight = -12;
        lf.lfEscapement = 0x4e508900;
        lf.lfFaceName = QStringLiteral("Arial");
        d.SelectObject(CreateFontIndirect(lf));
        d.SetMapMode(MM_ANISOTROPIC);
        d.SetWindowExtEx(1, 1);
        d.SetViewportExtEx(c.ViewportX, c.ViewportY);
        d.SetViewportOrgEx(c.OriginX, 0);
        d.SetTextAlign(TA_UPDATECP);
        // With TA_UPDATECP the text starts at (10,10), and the 0,0 given to ExtTextOut is ignored.
        d.MoveTo(10, 10);
        d.ExtTextOut(0, 0, 0, nullptr, QString::fromUtf16(u"\u2D00\u2D01 Hello"), nullptr);
        EXPECT_EQ(InkBounds(d.Image()), QRect()) << c.Name;
        EXPECT_GT(d.GetCurrentPosition().X, 10) << c.Name << ": the text still moves the current position";
    }
}

// A line far longer than any page (20,000 characters of a 100-pixel font
// reach two million pixels) is drawn where it meets the page, whichever way
// it is aligned; only its characters beyond any page are left out.
TEST(DeviceContext, TextLongerThanAnyPageShowsWhereItIsPlaced)
{
    struct Case {
        const char* Name;
        uint32_t Align;
        QString Text;
        int FirstInk, LastInk;  // columns the ink must start at or before, end at or after
    };
    // 3334 repeats of six characters make 20,004 characters.
    const QString latin = QStringLiteral("Hello ").repeated(3334);
    // Characters the per-character table leaves to Qt's shaping.
    const QString shaped = QString::fromUtf16(u"\u10D0\u10D1\u10D2 ").repeated(5000);
    const Case cases[] = {
        {"left", TA_LEFT, latin, 40, 580},
        // The text ends in a space: its last ink is a space's width short.
        {"right", TA_RIGHT, latin, 20, 250},
        {"centred", TA_CENTER, latin, 20, 580},
        {"left, shaped", TA_LEFT, shaped, 40, 580},
    };
    for (const Case& c : cases) {
        TImageDevice d(600, 160);
        d.SelectObject(ArialFont(-100));
        d.SetBkMode(TRANSPARENT);
        d.SetTextAlign(c.Align);
        // Left-aligned text starts at column 30; right- and centre-aligned text is anchored at
        // column 300 of the 600.
        d.TextOut(c.Align == TA_LEFT ? 30 : 300, 20, c.Text);
        const QRect ink = InkBounds(d.Image());
        ASSERT_FALSE(ink.isEmpty()) << c.Name;
        EXPECT_LE(ink.left(), c.FirstInk) << c.Name;
        EXPECT_GE(ink.right(), c.LastInk) << c.Name;
        if (c.Align == TA_RIGHT) {
            // Right-aligned ink must end at its reference point, and left-aligned ink must start
            // at it.
            EXPECT_LE(ink.right(), 300) << c.Name;
        } else if (c.Align == TA_LEFT) {
            EXPECT_GE(ink.left(), 30) << c.Name;
        }
    }
}

// --- Text ---

class TextAlignment : public testing::Test {
protected:
    void SetUp() override
    {
        // Both devices get the same font and background mode, so their images can be compared
        // exactly.
        for (TImageDevice* d : {&Expected, &Actual}) {
            d->SelectObject(ArialFont(-20));
            d->SetBkMode(TRANSPARENT);
        }
        Metric = Expected.GetTextMetrics();
        Width = Expected.GetTextExtentPoint(Text).cx;
        // Expected uses the default alignment, so (60,30) is the top left of the text cell.
        Expected.TextOut(X, Y, Text);  // left and top
    }

    TImageDevice Expected{200, 100};
    TImageDevice Actual{200, 100};
    TTextMetric Metric;
    const QString Text = QStringLiteral("HxgH");
    const int X = 60;
    const int Y = 30;
    int Width = 0;
};

TEST_F(TextAlignment, TopBaselineAndBottomPlaceTheSameText)
{
    ASSERT_GT(Metric.tmAscent, 10);
    // The cell height splits exactly into ascent and descent, which the baseline and bottom
    // placements below rely on.
    ASSERT_EQ(Metric.tmHeight, Metric.tmAscent + Metric.tmDescent);
    const QRect ink = InkBounds(Expected.Image());
    // "H" stands on the baseline, "g" hangs below it but stays in the cell.
    EXPECT_LE(ink.top(), Y + Metric.tmAscent - 12);
    EXPECT_GE(ink.top(), Y);
    EXPECT_GT(ink.bottom(), Y + Metric.tmAscent);
    EXPECT_LE(ink.bottom(), Y + Metric.tmHeight);  // antialiasing may touch the next row

    Actual.SetTextAlign(TA_BASELINE);
    // The baseline lies ascent pixels below the cell top, so this reference point draws the same
    // picture as Expected.
    Actual.TextOut(X, Y + Metric.tmAscent, Text);
    EXPECT_EQ(Actual.Image(), Expected.Image());
}

TEST_F(TextAlignment, BottomAlignsTheCellBottom)
{
    Actual.SetTextAlign(TA_BOTTOM);
    // The cell bottom lies tmHeight below the top.
    Actual.TextOut(X, Y + Metric.tmHeight, Text);
    EXPECT_EQ(Actual.Image(), Expected.Image());
}

TEST_F(TextAlignment, RightAndCentreMeasureFromTheReferencePoint)
{
    Actual.SetTextAlign(TA_RIGHT);
    Actual.TextOut(X + Width, Y, Text);
    EXPECT_EQ(Actual.Image(), Expected.Image());

    TImageDevice centred(200, 100);
    centred.SelectObject(ArialFont(-20));
    centred.SetTextAlign(TA_CENTER);
    // The reference point is the middle of the measured text.
    centred.TextOut(X + Width / 2, Y, Text);
    EXPECT_EQ(centred.Image(), Expected.Image());
}

TEST_F(TextAlignment, UpdateCurrentPositionContinuesTheText)
{
    Actual.SetTextAlign(TA_UPDATECP);
    Actual.MoveTo(X, Y);
    Actual.TextOut(0, 0, Text.left(2));
    // Under TA_UPDATECP both 0,0 and 999,999 are ignored; "gH" continues where "Hx" ended.
    Actual.TextOut(999, 999, Text.mid(2));
    EXPECT_EQ(Actual.GetCurrentPosition(), (TPoint{X + Width, Y}));
    EXPECT_EQ(Actual.Image(), Expected.Image());

    // Right-aligned output moves the position back along the text.
    TImageDevice d(200, 100);
    d.SelectObject(ArialFont(-20));
    d.SetTextAlign(TA_UPDATECP | TA_RIGHT);
    d.MoveTo(150, 10);
    d.TextOut(0, 0, Text);
    // Right-aligned output ends at the current position and leaves it at the start of the text.
    EXPECT_EQ(d.GetCurrentPosition(), (TPoint{150 - Width, 10}));
}

TEST(DeviceContext, TextAlignmentFlagsKeepTheirStoredValues)
{
    // These flags are combined as bits. TA_CENTER (6) includes TA_RIGHT's bit 2, and TA_BASELINE
    // (24) includes TA_BOTTOM's bit 8.
    EXPECT_EQ(TA_LEFT, 0u);
    EXPECT_EQ(TA_RIGHT, 2u);
    EXPECT_EQ(TA_CENTER, 6u);
    EXPECT_EQ(TA_TOP, 0u);
    EXPECT_EQ(TA_BOTTOM, 8u);
    EXPECT_EQ(TA_BASELINE, 24u);
    EXPECT_EQ(TA_UPDATECP, 1u);
    EXPECT_EQ(ETO_OPAQUE, 2u);
    EXPECT_EQ(ETO_CLIPPED, 4u);
}

TEST(DeviceContext, ExtTextOutOpaqueFillsItsRectangle)
{
    TImageDevice d(100, 60);
    d.SetBkColor(clRed);
    const TRect r = Rect(10, 10, 60, 40);
    // Even with no text, ETO_OPAQUE fills the rectangle with the background colour, columns 10 to
    // 59 and rows 10 to 39.
    d.ExtTextOut(12, 12, ETO_OPAQUE, &r, QString());
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 10, 50, 30));
    EXPECT_EQ(Pixel(d, 10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(d, 59, 39), 0xFF0000u);
}

TEST(DeviceContext, ExtTextOutClippedKeepsTextInsideItsRectangle)
{
    TImageDevice d(200, 60);
    d.SelectObject(ArialFont(-30));
    d.SetBkMode(TRANSPARENT);
    const TRect r = Rect(10, 5, 40, 50);
    d.ExtTextOut(10, 5, ETO_CLIPPED, &r, QStringLiteral("WWWWWW"));
    const QRect ink = InkBounds(d.Image());
    ASSERT_FALSE(ink.isEmpty());
    // The text runs past the rectangle, and its ink stops at column 39, just inside the right edge
    // of 40.
    EXPECT_EQ(ink.right(), 39);
    EXPECT_GE(ink.left(), 10);

    // Opaque and clipped together: the background covers exactly the rectangle.
    TImageDevice both(200, 60);
    both.SelectObject(ArialFont(-30));
    both.SetBkColor(clYellow);
    both.ExtTextOut(10, 5, ETO_CLIPPED | ETO_OPAQUE, &r, QStringLiteral("WWWWWW"));
    // The background covers exactly 30 × 45 pixels, the clip rectangle.
    EXPECT_EQ(InkBounds(both.Image()), QRect(10, 5, 30, 45));
}

TEST(DeviceContext, TextAfterShapesIsDrawnWhereAsked)
{
    // Shapes leave the painter with an opaque background and a brush; text
    // drawn after them once came out nowhere.
    TImageDevice shapes(100, 100), plain(100, 100);
    shapes.Rectangle(60, 60, 70, 70);
    shapes.TextOut(5, 50, QStringLiteral("HI"));
    plain.TextOut(5, 50, QStringLiteral("HI"));
    // Only the left half is compared, leaving out the rectangle drawn at 60.
    EXPECT_EQ(shapes.Image().copy(0, 0, 50, 100), plain.Image().copy(0, 0, 50, 100));
}

TEST(DeviceContext, OpaqueBackgroundModeFillsTheTextCell)
{
    TImageDevice d(200, 60);
    d.SelectObject(ArialFont(-20));
    d.SetBkColor(clBlue);
    d.TextOut(10, 10, QStringLiteral("ab"));
    const TSize extent = d.GetTextExtentPoint(QStringLiteral("ab"));
    // The default opaque background fills exactly the measured cell at the reference point.
    EXPECT_EQ(InkBounds(d.Image()), QRect(10, 10, extent.cx, extent.cy));
}

TEST(DeviceContext, ExtentIsTheSumOfCharacterAdvances)
{
    TImageDevice d(10, 10);
    d.SelectObject(ArialFont(-18));
    // Liberation Sans digits are 1139/2048 em, the space 569/2048.
    EXPECT_EQ(d.GetTextExtentPoint(QStringLiteral("1")).cx, 10);
    EXPECT_EQ(d.GetTextExtentPoint(QStringLiteral(" ")).cx, 5);
    EXPECT_EQ(d.GetTextExtentPoint(QStringLiteral("1 2 3")).cx, 40);
    EXPECT_EQ(d.GetTextExtentPoint(QString()).cx, 0);
}

TEST(DeviceContext, MeasuredWidthIsTheDrawnWidth)
{
    // A text in one run and the same text one character at a time at the
    // measured advances give the same picture.
    TImageDevice whole(300, 40), pieces(300, 40);
    const QString text = QStringLiteral("Quarterly Report: Ölmühle 12");
    for (TImageDevice* d : {&whole, &pieces}) {
        d->SelectObject(ArialFont(-15));
        d->SetBkMode(TRANSPARENT);
    }
    whole.TextOut(5, 5, text);
    int x = 5;
    for (const QChar c : text) {
        pieces.TextOut(x, 5, QString(c));
        // Each character is placed at the sum of the measured advances before it.
        x += pieces.GetTextExtentPoint(QString(c)).cx;
    }
    EXPECT_EQ(x - 5, whole.GetTextExtentPoint(text).cx);
    EXPECT_EQ(whole.Image(), pieces.Image());
}

TEST(DeviceContext, ExtTextOutAdvancesPlaceEachCharacter)
{
    TImageDevice spaced(120, 40), pieces(120, 40);
    for (TImageDevice* d : {&spaced, &pieces}) {
        d->SelectObject(ArialFont(-16));
        d->SetBkMode(TRANSPARENT);
    }
    // Each entry is the distance to the next character's start: A at 10, B at 10 + 30 = 40 and C
    // at 40 + 12 = 52. C's 5 places nothing after it.
    const int dx[] = {30, 12, 5};
    spaced.ExtTextOut(10, 5, 0, nullptr, QStringLiteral("ABC"), dx);
    pieces.TextOut(10, 5, QStringLiteral("A"));
    pieces.TextOut(40, 5, QStringLiteral("B"));
    pieces.TextOut(52, 5, QStringLiteral("C"));
    EXPECT_EQ(spaced.Image(), pieces.Image());
}

TEST(DeviceContext, LogicalFontHeightsAndFaces)
{
    TLogFont lf;
    lf.lfFaceName = QStringLiteral("Times New Roman");
    lf.lfHeight = -40;
    QFont font = LogFontToQFont(lf);
    // Times New Roman is drawn with Liberation Serif, and the negative height becomes a 40-pixel
    // size.
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(font.pixelSize(), 40);

    // A positive height is the cell: ascent plus descent.
    TImageDevice d(10, 10);
    lf.lfHeight = 40;
    d.SelectObject(CreateFontIndirect(lf));
    EXPECT_NEAR(d.GetTextMetrics().tmHeight, 40, 1);
    // A positive height is the whole cell, so the character size it gives is below 40.
    EXPECT_LT(LogFontToQFont(lf).pixelSize(), 40);

    lf.lfFaceName = QStringLiteral("Courier New");
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    font = LogFontToQFont(lf);
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    lf.lfFaceName = QStringLiteral("Arial");
    EXPECT_EQ(LogFontToQFont(lf).family(), QStringLiteral("Liberation Sans"));
}

TEST(DeviceContext, EscapementRotatesAboutTheReferencePoint)
{
    TImageDevice d(200, 200);
    TLogFont lf;
    lf.lfHeight = -20;
    // Escapement counts tenths of a degree, so 900 is 90 degrees.
    lf.lfEscapement = 900;  // upwards
    d.SelectObject(CreateFontIndirect(lf));
    d.SetBkMode(TRANSPARENT);
    d.TextOut(100, 150, QStringLiteral("HHHHH"));
    const QRect ink = InkBounds(d.Image());
    EXPECT_GT(ink.height(), ink.width());
    // Upward text from the reference point (100,150) has ink above row 150 and right of column
    // 100.
    EXPECT_LE(ink.bottom(), 150);
    EXPECT_GE(ink.left(), 100);
}

// --- Bitmaps ---

QByteArray Info(int Width, int Height, int Bits, uint32_t Compression, const QList<uint32_t>& Table)
{
    // Builds a 40-byte little-endian bitmap info header: header size at 0, width at 4, height at
    // 8, planes at 12, bits per pixel at 14, compression at 16 and colours used at 32. The table
    // entries follow the header.
    QByteArray b(40, '\0');
    auto put32 = [&b](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, 40);
    put32(4, uint32_t(Width));
    // A positive height means the rows are stored bottom row first.
    put32(8, uint32_t(Height));
    b[12] = 1;
    b[14] = char(Bits);
    put32(16, Compression);
    // Colours used is set only for palette depths; for BI_BITFIELDS the three masks follow the
    // header as the table.
    if (Bits <= 8)
        put32(32, uint32_t(Table.size()));  // colours used
    for (uint32_t v : Table) {
        const int at = b.size();
        b.resize(at + 4);
        put32(at, v);
    }
    return b;
}

struct DibCase {
    const char* Name;
    int Bits;
    uint32_t Compression;
    QList<uint32_t> Table;
    QByteArray Rows;  // bottom row first, each padded to 4 bytes
};

TEST(DecodeDIB, EveryDepthGivesTheSamePicture)
{
    // A 2 × 2 picture: top row red, blue; bottom row green, white.
    const DibCase cases[] = {
        {"1 bit", 1, BI_RGB, {0x00FF00, 0xFFFFFF}, QByteArray("\x40\0\0\0\x00\0\0\0", 8)},
        {"4 bits", 4, BI_RGB, {0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF}, QByteArray("\x01\0\0\0\x23\0\0\0", 8)},
        {"8 bits", 8, BI_RGB, {0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF}, QByteArray("\x00\x01\0\0\x02\x03\0\0", 8)},
        {"16 bits 5-5-5", 16, BI_RGB, {}, QByteArray("\xE0\x03\xFF\x7F\x00\x7C\x1F\x00", 8)},
        {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, QByteArray("\xE0\x07\xFF\xFF\x00\xF8\x1F\x00", 8)},
        {"24 bits", 24, BI_RGB, {}, QByteArray("\x00\xFF\x00\xFF\xFF\xFF\0\0\x00\x00\xFF\xFF\x00\x00\0\0", 16)},
        {"32 bits", 32, BI_RGB, {}, QByteArray("\x00\xFF\x00\x00\xFF\xFF\xFF\x00\x00\x00\xFF\x00\xFF\x00\x00\x00", 16)},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<uint32_t> table = c.Table;
        if (c.Bits == 1)
            table = {0x00FF00, 0xFFFFFF};
        const QByteArray info = Info(2, 2, c.Bits, c.Compression, table);
        QByteArray rows = c.Rows;
        if (c.Bits == 1)  // green white / red blue cannot be two colours: check green/white only
            rows = QByteArray("\x40\0\0\0\x40\0\0\0", 8);
        const QImage image = DecodeDIB(info.constData(), size_t(info.size()), rows.constData(), size_t(rows.size()));
        ASSERT_FALSE(image.isNull());
        // Row 1 of the decoded image is the bottom row, the first one stored.
        EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
        if (c.Bits != 1) {
            EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
            EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0x0000FFu);
        }
    }
}

TEST(DecodeDIB, DamagedOrImpossibleBitmapsGiveNothing)
{
    const QByteArray info = Info(2, 2, 24, BI_RGB, {});
    const QByteArray rows(16, '\0');
    EXPECT_FALSE(DecodeDIB(info.constData(), size_t(info.size()), rows.constData(), 16).isNull());
    // Two rows of 2 × 3 bytes, each padded to 8, need 16 bytes; 15 is refused.
    EXPECT_TRUE(DecodeDIB(info.constData(), size_t(info.size()), rows.constData(), 15).isNull());
    // A header block shorter than the 40-byte header is refused.
    EXPECT_TRUE(DecodeDIB(info.constData(), 39, rows.constData(), 16).isNull());
    EXPECT_TRUE(DecodeDIB(nullptr, 0, rows.constData(), 16).isNull());
    // 2^15 × 2^15 pixels with 16 bytes: refused before allocating.
    const QByteArray huge = Info(1 << 15, 1 << 15, 24, BI_RGB, {});
    EXPECT_TRUE(DecodeDIB(huge.constData(), size_t(huge.size()), rows.constData(), 16).isNull());
    // At one bit per pixel, 32768 × 16384 pixels are also refused with only 16 bytes of rows.
    const QByteArray tooMany = Info(1 << 15, 1 << 14, 1, BI_RGB, {0, 0xFFFFFF});
    EXPECT_TRUE(DecodeDIB(tooMany.constData(), size_t(tooMany.size()), rows.constData(), 16).isNull());
    // A colour table that runs past the header block.
    const QByteArray shortTable = Info(2, 2, 8, BI_RGB, {0, 0});
    // The two-entry table takes 8 bytes after the header, and the block given is one byte short.
    EXPECT_TRUE(DecodeDIB(shortTable.constData(), size_t(shortTable.size()) - 1, rows.constData(), 16).isNull());
    const QByteArray rle = Info(2, 2, 8, BI_RLE8, QList<uint32_t>(256, 0));
    // BI_RLE8 compression is refused, even with a full 256-entry table.
    EXPECT_TRUE(DecodeDIB(rle.constData(), size_t(rle.size()), rows.constData(), 16).isNull());
}

TEST(DeviceContext, StretchDIBitsCoversTheDestination)
{
    const QByteArray info = Info(1, 1, 24, BI_RGB, {});
    const QByteArray rows("\x00\x00\xFF\x00", 4);
    TImageDevice d(50, 50);
    // The one-pixel bitmap is stretched over 20 × 10 pixels at (5,6), and the call returns 1.
    EXPECT_EQ(d.StretchDIBits(5, 6, 20, 10, 0, 0, 1, 1, rows.constData(), 4, info.constData(), 40), 1);
    EXPECT_EQ(InkBounds(d.Image()), QRect(5, 6, 20, 10));
    EXPECT_EQ(Pixel(d, 5, 6), 0xFF0000u);
}

TEST(DeviceContext, StretchDIBitsOfFarFlungRectanglesDrawsOnlyWhatIsThere)
{
    // Found by fuzzing: a damaged metafile's bitmap record whose sums of
    // positions and sizes overflowed.
    const QByteArray info = Info(1, 1, 24, BI_RGB, {});
    const QByteArray rows("\x00\x00\xFF\x00", 4);
    TImageDevice d(50, 50);
    // A destination that starts near INT32_MAX lies off the image: the call still returns 1, and
    // nothing is drawn.
    EXPECT_EQ(d.StretchDIBits(INT32_MAX - 5, 0, INT32_MAX, 10, 0, 0, 1, 1, rows.constData(), 4, info.constData(), 40),
              1);
    // A source rectangle wholly outside the bitmap returns 0.
    EXPECT_EQ(d.StretchDIBits(0, 0, 10, 10, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, rows.constData(), 4,
                              info.constData(), 40),
              0);
    EXPECT_EQ(InkBounds(d.Image()), QRect());
    // A source that starts before the bitmap keeps the part inside it.
    EXPECT_EQ(d.StretchDIBits(0, 0, 10, 10, -5, 0, 10, 1, rows.constData(), 4, info.constData(), 40), 1);
    EXPECT_EQ(InkBounds(d.Image()), QRect(0, 0, 10, 10));
}

}  // namespace
}  // namespace ivo
