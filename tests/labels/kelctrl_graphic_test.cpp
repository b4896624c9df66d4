// The graphic labels: shapes, lines, vertical dividers, check boxes and
// images, as the records they leave on a page.

#include "labels/kelctrl.h"

#include "host/images.h"
#include "label_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace ivo;
using namespace ivo::test;

namespace {

// Labels in these tests lie at (0, 0) of the detail band, whose top-left
// corner prints at (50, 100).
constexpr int BandX = 50;
// The stretched-divider test adds BandY to the band's printed height to get the divider's bottom
// edge.
constexpr int BandY = 100;

// Encodes the image with Qt's writer for the named format into a byte array; if saving fails, the
// result is empty.
QByteArray Encoded(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, Format);
    return bytes;
}

// One solid colour, so only the size and the format vary between tests.
QImage Picture(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    return image;
}

// A database graphic's storage header: Word 1, Word 256, LongInt size.
QByteArray WithStorageHeader(const QByteArray& Bytes)
{
    // The layout is little-endian. Bytes 0–1 hold 1; bytes 2–3 hold 256, with header[3] as the
    // high byte; bytes 4–7 hold the payload size, low byte first. For a 300-byte payload the size
    // bytes are 2C 01 00 00.
    QByteArray header(8, '\0');
    header[0] = 1;
    header[3] = 1;
    const uint32_t size = uint32_t(Bytes.size());
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((size >> (8 * i)) & 0xFF);
    return header + Bytes;
}

// The recorded calls narrowed to the three kinds a shape can draw; each case expects exactly one
// of them.
QStringList DrawnShapes(LabelReport& R)
{
    return Only(R.Rec.Records(), {"Rectangle", "RoundRect", "Ellipse"});
}

}  // namespace

// --- Shapes ---

struct ShapeCase {
    const char* Name;
    TKelShapeType Type;
    int Width, Height, PenWidth;
    // One record in page coordinates, where the box's (0, 0) lies at (BandX, BandY) = (50, 100).
    const char* Expected;
};

// The box is 100 × 40 unless said; P is the pen width. Every figure but the
// rectangle is inset by P div 2 and is Width − P + 1 by Height − P + 1;
// circles and squares take the smaller side and are centred.
const ShapeCase ShapeCases[] = {
    // 40 across centred in 100: 30 from the left.
    {"CircleCentredInAWideBox", sstCircle, 100, 40, 1, "Ellipse 80,100,120,140"},
    // P 4: inset 2, sides 97 × 37, the circle 37 centred: 2 + 30 = 32.
    {"CircleWithAThickPenIsInset", sstCircle, 100, 40, 4, "Ellipse 82,102,119,139"},
    // A tall box centres the circle vertically.
    {"CircleCentredInATallBox", sstCircle, 20, 60, 1, "Ellipse 50,120,70,140"},
    {"EllipseFillsTheInsetBox", sstEllipse, 100, 40, 3, "Ellipse 51,101,149,139"},
    // The rectangle is the whole box whatever the pen.
    {"RectangleOnTheBoxEdges", sstRectangle, 100, 40, 5, "Rectangle 50,100,150,140"},
    {"SquareCentred", sstSquare, 100, 40, 1, "Rectangle 80,100,120,140"},
    // Corners of the smaller side div 4.
    {"RoundRectCorners", sstRoundRect, 100, 40, 1, "RoundRect 50,100,150,140 10,10"},
    // P 2: inset 1, 99 × 39, square 39 centred: 1 + 30 = 31.
    {"RoundSquareInsetAndCentred", sstRoundSquare, 100, 40, 2, "RoundRect 81,101,120,140 9,9"},
};

class KelShapeGeometry : public testing::TestWithParam<ShapeCase> {};

// The pen width is set before Print because it decides the inset; the rectangle case at P 5 shows
// that the rectangle ignores it.
TEST_P(KelShapeGeometry, DrawsTheFigureInItsBox)
{
    const ShapeCase& c = GetParam();
    LabelReport r;
    auto* shape = r.Add<TKelShape>(0, 0, c.Width, c.Height);
    shape->SetShapeType(c.Type);
    shape->Pen()->SetWidth(c.PenWidth);
    shape->Print(r.Page, 200);
    // For example, EllipseFillsTheInsetBox: P 3 insets by 1, the sides become 98 × 38, so the
    // ellipse runs from 51,101 to 149,139.
    EXPECT_EQ(DrawnShapes(r), QStringList{QString::fromLatin1(c.Expected)});
}

// The fourth argument names each instance after the case's Name field, so a failure reports which
// case failed.
INSTANTIATE_TEST_SUITE_P(Cases, KelShapeGeometry, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& Info) { return std::string(Info.param.Name); });

TEST(KelShape, DrawsWithItsBrushAndPenAndNoBorder)
{
    LabelReport r;
    auto* shape = r.Add<TKelShape>(0, 0, 100, 40);
    shape->SetBorderType(btSingle);
    shape->Brush()->SetColor(RGB(0, 0, 255));
    shape->Pen()->SetColor(RGB(255, 0, 0));
    shape->Pen()->SetWidth(3);
    shape->Print(r.Page, 200);
    r.Rec.Records();
    // Page 1 is played into a 300 × 200 image so that colours, not just records, can be checked.
    TImageDevice device(300, 200);
    r.Rec.Output().IvoFile()->PlayPage(&device, 1);
    const QImage& image = device.Image();
    // The point (100, 120) is inside the box, away from the edges; (51, 120) lies in the 3-pixel
    // outline that starts at x 50.
    EXPECT_EQ(image.pixel(100, 120), qRgb(0, 0, 255)) << "filled with the brush";
    EXPECT_EQ(image.pixel(51, 120), qRgb(255, 0, 0)) << "outlined with the pen";
    // btSingle was set, yet no FillRect is recorded.
    EXPECT_EQ(Only(r.Rec.Records(), {"FillRect"}), QStringList{}) << "a shape draws no border";
}

// --- Lines ---

struct LineCase {
    const char* Name;
    TKelLineType Type;
    TKelVerticalAlign Vertical;
    TKelHorizontalAlign Horizontal;
    int PenWidth;
    // The expected recorded calls, in order: one FillRect for a straight line, MoveTo and LineTo
    // for a diagonal.
    QStringList Expected;
};

// The box is 100 × 40 at (50, 100): L 50, T 100, R 150, B 140 (Right and
// Bottom one past the box). A straight line is a bar P thick, R − L + 1
// long across or B − T + 1 down.
const LineCase LineCases[] = {
    // The default: the last pixel row of the box.
    {"DefaultIsTheBottomRow", ltHorizontal, laBottom, laLeft, 1, {"FillRect 50,139,151,140"}},
    {"TopWithAThickPen", ltHorizontal, laTop, laLeft, 3, {"FillRect 50,100,151,103"}},
    {"Middle", ltHorizontal, laMiddle, laLeft, 1, {"FillRect 50,120,151,121"}},
    {"CenterVertIsTheMiddle", ltHorizontal, laCenterVert, laLeft, 2, {"FillRect 50,120,151,122"}},
    // A thick bottom line still ends on the box's last row.
    {"ThickBottom", ltHorizontal, laBottom, laLeft, 4, {"FillRect 50,136,151,140"}},
    {"VerticalLeft", ltVertical, laBottom, laLeft, 1, {"FillRect 50,100,51,141"}},
    {"VerticalCenter", ltVertical, laBottom, laCenter, 3, {"FillRect 100,100,103,141"}},
    {"VerticalRight", ltVertical, laBottom, laRight, 2, {"FillRect 148,100,150,141"}},
    // Width 0 fills an empty rectangle: nothing shows.
    {"NoWidthNoBar", ltHorizontal, laBottom, laLeft, 0, {"FillRect 50,140,151,140"}},
    {"DiagonalLeft", ltDiagonalLeft, laBottom, laLeft, 1, {"MoveTo 50,100", "LineTo 150,140"}},
    {"DiagonalRight", ltDiagonalRight, laBottom, laLeft, 1, {"MoveTo 150,100", "LineTo 50,140"}},
};

class KelLinePlacement : public testing::TestWithParam<LineCase> {};

TEST_P(KelLinePlacement, PlacesTheLineByItsAlignment)
{
    const LineCase& c = GetParam();
    LabelReport r;
    auto* line = r.Add<TKelLine>(0, 0, 100, 40);
    line->SetLineType(c.Type);
    line->SetAlignVertical(c.Vertical);
    line->SetAlignHorizontal(c.Horizontal);
    line->Pen()->SetWidth(c.PenWidth);
    line->Print(r.Page, 200);
    // Some worked cases. The default at P 1 fills rows 139 to 140, the box's last row; at P 4 it
    // fills rows 136 to 140. The vertical centre at P 3 starts at x 100, that is 50 + 100 div 2,
    // and is 41 tall (B − T + 1). The vertical right at P 2 starts at R − P = 148. The right
    // diagonal starts at the top-right corner, 150,100.
    EXPECT_EQ(Only(r.Rec.Records(), {"FillRect", "MoveTo", "LineTo"}), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KelLinePlacement, testing::ValuesIn(LineCases),
                         [](const testing::TestParamInfo<LineCase>& Info) { return std::string(Info.param.Name); });

TEST(KelLine, BarIsInThePensColour)
{
    LabelReport r;
    auto* line = r.Add<TKelLine>(0, 0, 100, 40);
    line->Pen()->SetColor(RGB(0, 128, 0));
    line->Pen()->SetWidth(2);
    line->Print(r.Page, 200);
    r.Rec.Records();
    TImageDevice device(300, 200);
    r.Rec.Output().IvoFile()->PlayPage(&device, 1);
    // With P 2 the bottom bar covers rows 138 and 139, so row 139 is green and row 137 stays
    // white.
    EXPECT_EQ(device.Image().pixel(100, 139), qRgb(0, 128, 0));
    EXPECT_EQ(device.Image().pixel(100, 137), qRgb(255, 255, 255));
}

// --- Vertical dividers ---

TEST(KelVerticalDivider, AlwaysSpansItsBand)
{
    LabelReport r;
    r.Band->SetHeight(30);
    // The requested position and size are overridden, and only Left 120 survives. Top becomes 1,
    // the width becomes DividerWidth + 1 = 2, and the height becomes 30 − 1 = 29.
    auto* divider = r.Add<TKelVerticalDivider>(120, 5, 40, 5);
    EXPECT_EQ(divider->BoundsRect(), Bounds(120, 1, 2, 29)) << "top 1, DividerWidth + 1 wide, band height − 1";
    divider->SetDividerWidth(3);
    EXPECT_EQ(divider->Width(), 4);
    // A divider owned by a plain component has no band and gets a height of 1000.
    TComponent owner(nullptr);
    TKelVerticalDivider loose(&owner);
    EXPECT_EQ(loose.BoundsRect(), Bounds(0, 1, 2, 1000)) << "without a band";
}

TEST(KelVerticalDivider, RunsDownTheWholeHeightTheStretchedBandTakes)
{
    LabelReport r;
    r.Band->SetHeight(20);
    r.Band->SetStretch(true);
    // Six lines in a 20-high wrapping text label make the stretching band grow; the assertion
    // requires at least 60.
    auto* notes = r.Add<TKelTextLabel>(0, 0, 100, 20);
    notes->SetWrapText(true);
    notes->SetLines({"one", "two", "three", "four", "five", "six"});
    auto* divider = r.Add<TKelVerticalDivider>(120, 0, 0, 0);
    divider->SetDividerWidth(2);
    r.Band->StartPrint();
    const int32_t taken = r.Band->PrintHeight(r.Page, 1000);
    ASSERT_GE(taken, 3 * 20) << "the band stretched to three times its height";
    // The band's left 50 plus 120 gives x 170, and DividerWidth 2 makes the bar 170 to 172. The
    // bar runs from 100 down to 100 plus the height the band took.
    EXPECT_EQ(Only(r.Rec.Records(), {"FillRect"}),
              QStringList{QStringLiteral("FillRect 170,100,172,%1").arg(BandY + taken)})
        << "from the band's top edge down the whole height taken";
    // 19 is the band's height of 20 less 1.
    EXPECT_EQ(divider->SpendHeight(r.Page, 1000), 19) << "it never asks for more room than the band has";
}

TEST(KelVerticalDivider, WidthZeroIsAOnePixelPenLine)
{
    LabelReport r;
    auto* divider = r.Add<TKelVerticalDivider>(10, 0, 0, 0);
    divider->SetDividerWidth(0);
    EXPECT_EQ(divider->PrintHeight(r.Page, 500, 60), 0) << "needs no room of its own";
    // Width 0 gives a MoveTo/LineTo line instead of a bar. It sits at x 50 + 10 = 60 and runs from
    // the band top at 100 to 161, one past 100 + 60.
    EXPECT_EQ(Only(r.Rec.Records(), {"FillRect", "MoveTo", "LineTo"}), (QStringList{"MoveTo 60,100", "LineTo 60,161"}));
}

// --- Check boxes ---

TEST(KelCheckLabel, WithoutAVariableTheMarkPrintsAtRunTime)
{
    LabelReport r;
    auto* check = r.Add<TKelCheckLabel>(0, 0, 12, 12);
    // The 12 × 12 box at (50, 100) gives the rectangle 50,100,62,112.
    check->Print(r.Page, 100);
    EXPECT_EQ(Only(r.Rec.Records(), {"DrawCheckBox"}),
              QStringList{"DrawCheckBox 50,100,62,112 style 0 colour 0 thickness 1"});
    EXPECT_EQ(check->DisplayText(), "Fill in variable.");
}

TEST(KelCheckLabel, ShowsTheBooleanWithThePensColourAndWidth)
{
    LabelReport r;
    // The variable is fed true and then false; each Advance before a Print steps it to the next
    // value.
    TKelExprVar* paid = Feed(r, "Paid", dtypeBoolean, {true, false});
    auto* check = r.Add<TKelCheckLabel>(0, 0, 12, 12);
    check->SetVariable(paid);
    check->SetCheckStyle(csCheck);
    check->Pen()->SetWidth(3);
    check->Pen()->SetColor(RGB(0, 0, 255));
    check->SetBorderType(btSingle);
    Advance({paid});
    check->Print(r.Page, 100);
    Advance({paid});
    check->Print(r.Page, 100);
    const QStringList records = Only(r.Rec.Records(), {"DrawCheckBox", "FillRect"});
    EXPECT_EQ(records.filter("DrawCheckBox"),
              QStringList{QStringLiteral("DrawCheckBox 50,100,62,112 style 1 colour %1 thickness 3").arg(RGB(0, 0, 255))})
        << "true draws a mark as thick as the pen, false none";
    // Eight records: four border edges for each of the two prints.
    EXPECT_EQ(records.filter("FillRect").size(), 8) << "the border shows both times";
    // With a variable set, the display text becomes the variable's name.
    EXPECT_EQ(check->DisplayText(), "Paid");
}

TEST(KelCheckLabel, WritesYesOrNoIntoRichText)
{
    LabelReport r;
    TKelExprVar* paid = Feed(r, "Paid", dtypeBoolean, {false});
    auto* check = r.Add<TKelCheckLabel>(96, 0, 12, 12);
    check->SetVariable(paid);
    Advance({paid});
    RtfLog rtf;
    // The stop with the other labels' stops, before any text of the row.
    check->PrintTab(r.Page, rtf, 0);
    // Left 96 becomes a tab stop at 1440, which is 15 units per pixel.
    EXPECT_EQ(rtf.Lines, QStringList{"tab 1440 0"});
    check->PrintRtf(r.Page, rtf, 0);
    // A false value is written as "N" after a tab, with font records around the tab.
    EXPECT_EQ(rtf.Lines, (QStringList{"tab 1440 0", "font", "\\tab", "font", "text N"}));
    EXPECT_TRUE(check->EndPrint());
}

// --- Images ---

struct StretchCase {
    const char* Name;
    int ImageWidth, ImageHeight;
    bool KeepAspect, Center;
    TRect Expected;  // within a box of (0, 0, 100, 100)
};

// The image is scaled by the smaller of the box-to-image ratios. The spare space is split evenly
// when Center is set; otherwise it is left below or to the right. For example, 100 × 200 becomes
// 50 × 100, with 25 of the 50 spare on the left.
const StretchCase StretchCases[] = {
    {"FillsTheBoxWithoutKeepAspect", 200, 100, false, true, Rect(0, 0, 100, 100)},
    // 200 × 100 into 100 × 100: 100 × 50, the 50 spare split above and below.
    {"WideImageCentred", 200, 100, true, true, Rect(0, 25, 100, 75)},
    {"WideImageAtTheTop", 200, 100, true, false, Rect(0, 0, 100, 50)},
    {"TallImageCentred", 100, 200, true, true, Rect(25, 0, 75, 100)},
    {"TallImageAtTheLeft", 100, 200, true, false, Rect(0, 0, 50, 100)},
    {"SameProportionsFillTheBox", 20, 20, true, true, Rect(0, 0, 100, 100)},
    // 3 × 1 into 100 × 100: 100 × 33, 67 spare, 33 above.
    {"RoundsTheSlackDown", 3, 1, true, true, Rect(0, 33, 100, 66)},
};

class KelImageStretch : public testing::TestWithParam<StretchCase> {};

TEST_P(KelImageStretch, FitsTheImageInTheBox)
{
    const StretchCase& c = GetParam();
    TComponent owner(nullptr);
    TKelImageLabel image(&owner);
    image.SetKeepAspect(c.KeepAspect);
    image.SetCenter(c.Center);
    // StretchTarget is a pure calculation, so a label with no band or report is enough.
    EXPECT_EQ(image.StretchTarget(Rect(0, 0, 100, 100), c.ImageWidth, c.ImageHeight), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KelImageStretch, testing::ValuesIn(StretchCases),
                         [](const testing::TestParamInfo<StretchCase>& Info) { return std::string(Info.param.Name); });

TEST(KelImageLabel, StretchedWithKeepAspectAndCenter)
{
    LabelReport r;
    auto* image = r.Add<TKelImageLabel>(0, 0, 100, 100);
    TPngImage png;
    png.SetImage(Picture(200, 100));
    TPicture picture;
    picture.SetGraphic(&png);
    image->SetPicture(&picture);
    image->SetStretch(true);
    image->SetKeepAspect(true);
    image->SetCenter(true);
    image->SetKeepBorderAspect(true);
    image->SetBorderType(btSingle);
    image->Print(r.Page, 200);
    const QStringList records = Only(r.Rec.Records(), {"StretchDraw", "FillRect"});
    ASSERT_FALSE(records.isEmpty());
    // A 200 × 100 image in a 100 × 100 box at (50, 100) is drawn 100 × 50, with 25 spare above, so
    // from 50,125 to 150,175.
    EXPECT_TRUE(records[0].startsWith("StretchDraw 50,125,150,175 ")) << records[0].toStdString();
    // With KeepBorderAspect the frame goes round that rectangle, so its top edge is row 125, from
    // 50 to 151.
    EXPECT_TRUE(records.contains("FillRect 50,125,151,126")) << "the border goes round the image drawn";
}

TEST(KelImageLabel, NaturalSizeGrowsAStretchingBand)
{
    LabelReport r;
    auto* image = r.Add<TKelImageLabel>(0, 5, 65, 17);
    TPngImage png;
    png.SetImage(Picture(40, 60));
    TPicture picture;
    picture.SetGraphic(&png);
    image->SetPicture(&picture);
    image->SetCenter(true);
    image->SetBorderType(btSingle);
    // The image is not stretched, so the label asks for its top of 5 plus the image's 60, rather
    // than its box height of 17.
    EXPECT_EQ(image->SpendHeight(r.Page, 500), 5 + 60) << "the image's own height";
    image->StartPrint();
    EXPECT_EQ(image->PrintHeight(r.Page, 500, 65), 65);
    const QStringList records = Only(r.Rec.Records(), {"Draw", "FillRect"});
    // Centred: (65 − 40) div 2 = 12 across, (17 − 60) div 2 = −21 down.
    EXPECT_TRUE(records[0].startsWith("Draw 62,84 ")) << records[0].toStdString();
    // The image's bottom is 84 + 60 = 144 and its right edge 62 + 40 = 102; the frame's bottom
    // edge runs to 103.
    EXPECT_TRUE(records.contains("FillRect 62,144,103,145")) << "the border one pixel past the image";
    image->SetStretch(true);
    image->StartPrint();
    // Once stretched, the label asks for its top plus its box height: 22.
    EXPECT_EQ(image->SpendHeight(r.Page, 500), 5 + 17) << "a stretched image keeps the box";
}

TEST(KelImageLabel, BlobWithAStorageHeaderShowsTheSameImage)
{
    const QByteArray png = Encoded(Picture(30, 20), "PNG");
    QStringList drawn;
    // A fresh report for each blob, so each records only its own draw: first the plain PNG, then
    // the same bytes behind the 8-byte header.
    for (const QByteArray& blob : {png, WithStorageHeader(png)}) {
        LabelReport r;
        TKelExprVar* photo = Feed(r, "Photo", dtypeBlob, {blob});
        auto* image = r.Add<TKelImageLabel>(0, 0, 65, 17);
        image->SetVariable(photo);
        Advance({photo});
        image->StartPrint();
        image->PrintHeight(r.Page, 500, 20);
        drawn << Only(r.Rec.Records(), {"Draw"});
    }
    ASSERT_EQ(drawn.size(), 2);
    // Both blobs give the same Draw record, so the header did not change the image.
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_TRUE(drawn[0].startsWith("Draw 50,100 "));
}

TEST(KelImageLabel, BitmapBlobsDrawAsBitmaps)
{
    LabelReport r;
    // BMP bytes in a graphic-typed variable; with Stretch on, the recorder sees StretchDrawBitmap.
    TKelExprVar* photo = Feed(r, "Photo", dtypeGraphic, {Encoded(Picture(30, 20), "BMP")});
    auto* image = r.Add<TKelImageLabel>(0, 0, 65, 17);
    image->SetVariable(photo);
    image->SetStretch(true);
    Advance({photo});
    image->Print(r.Page, 100);
    EXPECT_EQ(Only(r.Rec.Records(), {"StretchDrawBitmap"}).size(), 1);
}

TEST(KelImageLabel, DamagedImagePrintsAnEmptyFramedBox)
{
    // Truncating to 40 bytes and overwriting byte 20 damages the first value; the second value is
    // a whole PNG.
    QByteArray damaged = Encoded(Picture(30, 20), "PNG");
    damaged.truncate(40);
    damaged[20] = 'X';
    LabelReport r;
    TKelExprVar* photo = Feed(r, "Photo", dtypeGraphic, {damaged, Encoded(Picture(30, 20), "PNG")});
    auto* image = r.Add<TKelImageLabel>(0, 0, 65, 17);
    image->SetVariable(photo);
    image->SetStretch(true);
    image->SetBorderType(btSingle);
    for (int row = 0; row < 2; ++row) {
        Advance({photo});
        image->StartPrint();
        // Neither row may throw, the damaged one included.
        ASSERT_NO_THROW(image->PrintHeight(r.Page, 500, 17));
    }
    const QStringList records = Only(r.Rec.Records(), {"StretchDraw", "FillRect"});
    // The 65 × 17 box at (50, 100) gives four frame edges that end at x 116 and y 117 or 118, with
    // no picture drawn.
    EXPECT_EQ(records.mid(0, 4),
              (QStringList{"FillRect 50,100,116,101", "FillRect 115,100,116,117", "FillRect 50,100,51,117",
                           "FillRect 50,117,116,118"}))
        << "the first row: only the frame";
    EXPECT_EQ(records.filter("StretchDraw").size(), 1) << "the next row's picture still prints";
}

TEST(KelImageLabel, FixedPictureWithoutVariable)
{
    LabelReport r;
    auto* image = r.Add<TKelImageLabel>(0, 0, 65, 17);
    // Without a variable, the display text asks for one.
    EXPECT_EQ(image->DisplayText(), "Fill in variable.");
    image->Print(r.Page, 100);
    EXPECT_TRUE(Only(r.Rec.Records(), {"Draw", "StretchDraw"}).isEmpty()) << "no picture, no image";

    RtfLog rtf;
    image->PrintRtf(r.Page, rtf, 0);
    // Nothing is written, not even a tab.
    EXPECT_TRUE(rtf.Lines.isEmpty()) << "images write nothing into rich text";
    EXPECT_TRUE(image->EndPrint());
}

// --- The designer ---

TEST(KelGraphicLabels, EachPaintsItselfInTheDesigner)
{
    LabelReport r;
    r.Band->SetHeight(40);
    // The divider is added at 0,0,0,0, but it takes its size from the 40-high band, as its own
    // tests show.
    std::vector<std::pair<const char*, TKelLabel*>> labels = {
        {"image", r.Add<TKelImageLabel>(0, 0, 60, 30)},   {"check box", r.Add<TKelCheckLabel>(0, 0, 12, 12)},
        {"shape", r.Add<TKelShape>(0, 0, 60, 30)},        {"line", r.Add<TKelLine>(0, 0, 60, 30)},
        {"divider", r.Add<TKelVerticalDivider>(0, 0, 0, 0)}, {"bar code", r.Add<TKelBarCodeLabel>(0, 0, 120, 30)},
    };
    // Each label paints into an image of its own size. ink counts the pixels darker than mid grey
    // (qGray below 128), so a label that paints nothing dark fails. Painting() must be false once
    // Paint returns.
    for (const auto& [kind, label] : labels) {
        TImageDevice device(label->Width(), label->Height());
        label->Paint(&device);
        int ink = 0;
        for (int y = 0; y < device.Image().height(); ++y)
            for (int x = 0; x < device.Image().width(); ++x)
                ink += qGray(device.Image().pixel(x, y)) < 128;
        EXPECT_GT(ink, 0) << kind;
        EXPECT_FALSE(label->Painting()) << kind;
    }
}
