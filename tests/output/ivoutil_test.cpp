/*
 * Tests the drawing helpers: rectangle shading, check boxes, justified text, scaling and mapping,
 * device queries and shape dispatch. Every case draws onto a TImageDevice backed by an image and
 * checks pixels with Inked or InkBounds, or compares the image with one drawn by plain TextOut
 * calls. The Justify fixture gives both of its devices the same 18-pixel font and transparent
 * text, so the two images differ only where the helper's spacing differs.
 */
#include "output/ivoutil.h"

#include <QImage>

#include <gtest/gtest.h>

namespace ivo {
namespace {

constexpr QRgb kWhite = 0xFFFFFF;

QRect InkBounds(const QImage& Image)
{
    QRect bounds;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != kWhite)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// True when the pixel at (X, Y) is anything but white.
bool Inked(const TImageDevice& D, int X, int Y)
{
    return (D.Image().pixel(X, Y) & 0xFFFFFF) != kWhite;
}

HGDIOBJ Font18()
{
    TLogFont lf;
    // A negative height asks for a character height of 18 pixels.
    lf.lfHeight = -18;
    lf.lfFaceName = QStringLiteral("Arial");
    return CreateFontIndirect(lf);
}

// --- Shading ---

TEST(IvoShadeRect, EachShadeCoversItsShareInTheTextColour)
{
    struct Case {
        TIvoShadePercent Shade;
        double Share;  // percent of pixels in the text colour
    };
    const Case cases[] = {
        {spVeryDark, 50}, {spDark, 37.5}, {spMedDark, 25}, {spMedium, 15.625}, {spMedLight, 6.25}, {spLight, 3.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Shade));
        TImageDevice d(100, 100);
        d.SetTextColor(clBlack);
        d.SetBkColor(clWhite);
        // Shades the 90 × 80 rectangle from (3, 5) to (93, 85); the loop counts black among its
        // 7200 pixels and allows one percentage point either way.
        IvoShadeRect(&d, Rect(3, 5, 93, 85), c.Shade);
        int black = 0;
        for (int y = 5; y < 85; ++y)
            for (int x = 3; x < 93; ++x)
                black += (d.Image().pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_NEAR(black * 100.0 / (90 * 80), c.Share, 1.0);
        // Nothing outside the rectangle, and the device's mode is kept.
        EXPECT_TRUE(InkBounds(d.Image()).united(QRect(3, 5, 90, 80)) == QRect(3, 5, 90, 80));
        EXPECT_EQ(d.GetBkMode(), OPAQUE);
    }
}

TEST(IvoShadeRect, NoneDrawsNothingAndUnknownShadesDrawMedium)
{
    TImageDevice none(40, 40);
    IvoShadeRect(&none, Rect(0, 0, 40, 40), spNone);
    EXPECT_TRUE(InkBounds(none.Image()).isEmpty());

    TImageDevice medium(40, 40), unknown(40, 40);
    IvoShadeRect(&medium, Rect(0, 0, 40, 40), spMedium);
    // 9 lies outside the named shades and must draw exactly as spMedium.
    IvoShadeRect(&unknown, Rect(0, 0, 40, 40), TIvoShadePercent(9));
    EXPECT_EQ(unknown.Image(), medium.Image());
}

// --- Check boxes ---

TEST(IvoDrawCheckBox, TenByTenCrossKeepsTwoPixelMargins)
{
    TImageDevice d(20, 20);
    // Remembers the selected pen so the test can check the helper puts it back.
    const HGDIOBJ pen = d.GetCurrentObject(dokPen);
    IvoDrawCheckBox(&d, Rect(0, 0, 9, 9), acsCross, clRed, 1);
    // 10 % of 10 is 1, raised to 2: lines from (2, 2) to (8, 8) and (8, 2) to (2, 8).
    EXPECT_TRUE(Inked(d, 2, 2));
    EXPECT_TRUE(Inked(d, 7, 7));
    EXPECT_TRUE(Inked(d, 8, 2));
    EXPECT_TRUE(Inked(d, 3, 7));
    // The line takes the colour passed, red.
    EXPECT_EQ(d.Image().pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    const QRect ink = InkBounds(d.Image());
    EXPECT_EQ(ink.left(), 2);
    EXPECT_EQ(ink.top(), 2);
    // Lines leave out their end points (8, 8) and (2, 8): the last rows
    // drawn are (7, 7) and (3, 7); (8, 2), where the second line starts, is in.
    EXPECT_EQ(ink.right(), 8);
    EXPECT_EQ(ink.bottom(), 7);
    EXPECT_FALSE(Inked(d, 8, 8));
    EXPECT_FALSE(Inked(d, 2, 8));
    EXPECT_EQ(d.GetCurrentObject(dokPen), pen);
}

TEST(IvoDrawCheckBox, CheckMarkRunsDownAndBackUp)
{
    TImageDevice d(20, 20);
    IvoDrawCheckBox(&d, Rect(0, 0, 9, 9), acsCheck, clBlack, 1);
    // From (8, 2) down to (6, 8), then on towards (4, 5).
    EXPECT_TRUE(Inked(d, 8, 2));
    EXPECT_TRUE(Inked(d, 6, 8));
    EXPECT_TRUE(Inked(d, 5, 6));
    // A tick leaves (2, 2), a corner of the cross, white.
    EXPECT_FALSE(Inked(d, 2, 2));
}

// --- Justification ---

class Justify : public testing::Test {
protected:
    void SetUp() override
    {
        // Same font and transparent text on both devices, so their images differ only in where the
        // text lands.
        for (TImageDevice* d : {&Actual, &Expected}) {
            d->SelectObject(Font18());
            d->SetBkMode(TRANSPARENT);
        }
        // Liberation Sans at 18 pixels: digits 10 pixels, spaces 5.
        ASSERT_EQ(Actual.GetTextExtentPoint(QStringLiteral("1 2 3")).cx, 40);
    }

    TImageDevice Actual{200, 40};
    TImageDevice Expected{200, 40};
    // Where each justified line starts.
    const int X = 20;
    const int Y = 5;
};

TEST_F(Justify, ExtraWidthGoesToTheInnerSpaces)
{
    // Width 80: 19 extra pixels after the first space and 20 after the
    // second, so the last letter starts at X + 69 and ends at X + 79.
    IvoSetTextJustify(&Actual, X, Y, QStringLiteral("1 2 3"), 80);
    Expected.TextOut(X, Y, QStringLiteral("1"));
    Expected.TextOut(X + 10 + 5 + 19, Y, QStringLiteral("2"));
    Expected.TextOut(X + 34 + 10 + 5 + 20, Y, QStringLiteral("3"));
    EXPECT_EQ(Actual.Image(), Expected.Image());
    // The helper leaves the current position at the end of the drawn text, X + 79, and the
    // alignment at TA_LEFT | TA_TOP.
    EXPECT_EQ(Actual.GetCurrentPosition().X, X + 79);
    EXPECT_EQ(Actual.GetTextAlign(), TA_LEFT | TA_TOP);
}

TEST_F(Justify, TextJustifyStretchesToTheRectangle)
{
    IvoTextJustify(&Actual, Rect(0, 0, X + 79, 30), X, Y, QStringLiteral("1 2 3  "), false, Rect(0, 0, 199, 39));
    IvoSetTextJustify(&Expected, X, Y, QStringLiteral("1 2 3"), 80);
    EXPECT_EQ(Actual.Image(), Expected.Image());
}

TEST_F(Justify, EndOfParagraphKeepsNormalSpacingWhereTheAlignmentSays)
{
    Actual.SetTextAlign(TA_RIGHT);
    // The last line of a paragraph is not stretched: with TA_RIGHT at 150 it matches a plain
    // TextOut, and the alignment stays TA_RIGHT.
    IvoTextJustify(&Actual, Rect(0, 0, 150, 30), 150, Y, QStringLiteral("1 2 3"), true, Rect(0, 0, 199, 39));
    Expected.SetTextAlign(TA_RIGHT);
    Expected.TextOut(150, Y, QStringLiteral("1 2 3"));
    EXPECT_EQ(Actual.Image(), Expected.Image());
    EXPECT_EQ(Actual.GetTextAlign(), TA_RIGHT);
}

TEST_F(Justify, CentredLinesTurnTheDeviceToLeftAlignment)
{
    Actual.SetTextAlign(TA_CENTER);
    // Centred on 100, the 40-pixel text starts at 80; the helper draws it left-aligned from there
    // and leaves TA_LEFT set.
    IvoTextJustify(&Actual, Rect(0, 0, 199, 30), 100, Y, QStringLiteral("1 2 3"), true, Rect(0, 0, 199, 39));
    Expected.TextOut(80, Y, QStringLiteral("1 2 3"));
    EXPECT_EQ(Actual.Image(), Expected.Image());
    EXPECT_EQ(Actual.GetTextAlign(), TA_LEFT);
}

TEST(IvoInnerSpaces, CountsSpacesBetweenWords)
{
    // Spaces count only between words: "a b  c" has three, and leading or trailing ones none.
    EXPECT_EQ(IvoInnerSpaces(QStringLiteral("a b  c")), 3);
    EXPECT_EQ(IvoInnerSpaces(QStringLiteral("  a b ")), 1);
    EXPECT_EQ(IvoInnerSpaces(QStringLiteral("   ")), 0);
    EXPECT_EQ(IvoInnerSpaces(QString()), 0);
}

// --- Mapping and queries ---

TEST(IvoScaleRect, ScalesPositionAndInclusiveSize)
{
    // 600 pixels per inch across and 300 down.
    TImageDevice d(10, 10, 600, 300);
    // Left 96 at 96 ppi is one inch: 600 pixels; 97 pixels wide at 50 % of
    // 600 ppi is MulDiv(97, 300, 96) = 303.
    EXPECT_EQ(IvoScaleRect(&d, 96, 96, Rect(96, 48, 192, 96), 100, 100), Rect(600, 150, 1205, 302));
    // At 50 % across, 600 pixels per inch act as 300: 97 pixels give 303, right 302; the one-row
    // height gives MulDiv(1, 300, 96) = 3 rows, bottom 2.
    EXPECT_EQ(IvoScaleRect(&d, 96, 96, Rect(0, 0, 96, 0), 50, 100), Rect(0, 0, 302, 2));
}

TEST(IvoScale, SetsAnisotropicExtentsUnlessOneToOne)
{
    TImageDevice d(10, 10);
    // At equal resolutions and full zoom the viewport extent is 1 × 1, while the mode still
    // becomes MM_ANISOTROPIC.
    IvoScale(&d, 96, 96, 96, 96, 100, 100);
    EXPECT_EQ(d.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(d.GetViewportExtEx(), (TSize{1, 1}));
    // 600 at 50 % and 600 at 25 % give viewport extents 300 and 150 against a window extent of 96.
    IvoScale(&d, 96, 96, 600, 600, 50, 25);
    EXPECT_EQ(d.GetWindowExtEx(), (TSize{96, 96}));
    EXPECT_EQ(d.GetViewportExtEx(), (TSize{300, 150}));
    IvoSetOrigin(&d, 96, 96, 48, -96);
    EXPECT_EQ(d.GetViewportOrgEx(), (TPoint{48, -96}));
}

TEST(IvoDeviceQueries, ReportTheDevice)
{
    TImageDevice screen(120, 80, 96, 96);
    EXPECT_TRUE(IvoIsScreen(&screen));
    // A printer without margins: physical and printable sizes both equal the device size and the
    // offset is 0.
    TImageDevice printer(300, 200, 600, 600, DT_RASPRINTER);
    EXPECT_FALSE(IvoIsScreen(&printer));
    EXPECT_EQ(IvoGetResolution(&printer), (TPoint{600, 600}));
    EXPECT_EQ(IvoGetPhysicalSize(&printer), (TPoint{300, 200}));
    EXPECT_EQ(IvoGetPrintableSize(&printer), (TPoint{300, 200}));
    EXPECT_EQ(IvoGetPhysicalOffset(&printer), (TPoint{0, 0}));
    EXPECT_EQ(IvoGetPrintableArea(&printer), Rect(0, 0, 300, 200));
    TLogPen pen;
    EXPECT_TRUE(IvoGetObject(printer.GetCurrentObject(dokPen), pen));
}

TEST(IvoDrawShapeType, DrawsTheKindAskedAndNothingElse)
{
    TImageDevice arc(60, 60), pie(60, 60), other(60, 60);
    arc.SelectObject(CreateSolidBrush(clBlack));
    pie.SelectObject(CreateSolidBrush(clBlack));
    // Same box and end points with a black brush: the pie is filled at (35, 15), the arc is not,
    // and type 7 draws nothing at all.
    IvoDrawShapeType(&arc, dtArc, 0, 0, 50, 50, 50, 25, 25, 0);
    IvoDrawShapeType(&pie, dtPie, 0, 0, 50, 50, 50, 25, 25, 0);
    IvoDrawShapeType(&other, TIvoDrawType(7), 0, 0, 50, 50, 50, 25, 25, 0);
    EXPECT_FALSE(Inked(arc, 35, 15));  // an arc has no inside
    EXPECT_TRUE(Inked(pie, 35, 15));
    EXPECT_TRUE(InkBounds(other.Image()).isEmpty());

    const TPoint points[] = {{5, 5}, {50, 5}, {5, 50}};
    TImageDevice line(60, 60);
    line.SelectObject(CreateSolidBrush(clBlack));
    // A polyline neither closes nor fills; the polygon through the same points fills (15, 15) with
    // the brush.
    IvoPolyDrawType(&line, ptPolyLine, points, 3);
    EXPECT_FALSE(Inked(line, 15, 15));
    IvoPolyDrawType(&line, ptPolygon, points, 3);
    EXPECT_TRUE(Inked(line, 15, 15));
}

}  // namespace
}  // namespace ivo
