/*
 * Checks the colour, font, pen and brush value types. The colour tests cover how a TColor packs
 * RGB bytes or a system colour index and converts to and from text. The font tests cover how a
 * TFont keeps its pixel height when resolution changes and sends change notifications. The pen and
 * brush tests cover how pens and brushes convert to logical records and back.
 */
#include "host/graphics.h"
#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;

TEST(TColor, SystemColoursResolveOnlyWhenAsked)
{
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    EXPECT_EQ(uint32_t(clBtnFace), 0x8000000Fu);
    // System colours keep their index until ColorToRGB resolves them; plain colours pass through
    // unchanged.
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    // Red is the lowest byte, so RGB(1, 2, 3) is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201);
}

TEST(TColor, NamesAndNumbersRoundTrip)
{
    struct Case { TColor color; const char* text; };
    const Case cases[] = {
        {clRed, "clRed"}, {clBtnFace, "clBtnFace"}, {clNone, "clNone"},
        {RGB(0x12, 0x34, 0x56), "$00563412"}, {SystemColor(99), "$80000063"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
    // Plain numbers are read as well; 255 fills only the red byte.
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_THROW(StringToColor("clMauve"), EConvertError);
}

TEST(TFont, HeightIsKeptAcrossResolutionChanges)
{
    TFont f;
    f.SetSize(10);
    // 10 pt at 96 pixels per inch is 10 × 96 / 72 ≈ 13.3 pixels, stored as a negative height of
    // 13.
    EXPECT_EQ(f.Height(), -13);  // 10 pt at 96 pixels per inch
    // The pixel height stays and the size is recomputed: 13 × 72 / 300 ≈ 3.1, so 3.
    f.SetPixelsPerInch(300);
    EXPECT_EQ(f.Height(), -13);
    EXPECT_EQ(f.Size(), 3);

    TFont g;
    g.SetPixelsPerInch(300);
    g.Assign(&f);  // other resolution: the point size carries over
    EXPECT_EQ(g.Size(), 3);
    EXPECT_EQ(g.Height(), -13);
}

TEST(TFont, ChangesNotifyOnceWhenBatched)
{
    TFont f;
    int changes = 0;
    f.OnChange = [&](TPersistent*) { ++changes; };
    f.SetName("Times New Roman");
    // Setting the same name again sends no notification.
    f.SetName("Times New Roman");
    EXPECT_EQ(changes, 1);

    TLogFont lf = f.LogFont();
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfHeight = -20;
    // Weight, italic and height all change, yet only one notification goes out.
    f.SetLogFont(lf);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(f.Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(f.Height(), -20);
    EXPECT_EQ(f.LogFont(), lf);
}

TEST(TPenAndBrush, LogicalRecordsCarryTheStoredCodes)
{
    TPen pen;
    pen.SetStyle(psDashDot);
    pen.SetWidth(3);
    pen.SetColor(clRed);
    EXPECT_EQ(pen.LogPen(), (TLogPen{PS_DASHDOT, 3, clRed}));
    EXPECT_EQ(PenModeToRop2(pmCopy), R2_COPYPEN);
    EXPECT_EQ(PenModeToRop2(pmXor), R2_XORPEN);
    EXPECT_EQ(Rop2ToPenMode(R2_NOT), pmNot);

    struct Case { TBrushStyle style; uint32_t lbStyle; int32_t hatch; };
    const Case cases[] = {
        {bsSolid, BS_SOLID, 0}, {bsClear, BS_NULL, 0}, {bsHorizontal, BS_HATCHED, HS_HORIZONTAL},
        {bsVertical, BS_HATCHED, HS_VERTICAL}, {bsFDiagonal, BS_HATCHED, HS_FDIAGONAL},
        {bsBDiagonal, BS_HATCHED, HS_BDIAGONAL}, {bsCross, BS_HATCHED, HS_CROSS},
        {bsDiagCross, BS_HATCHED, HS_DIAGCROSS},
    };
    for (const Case& c : cases) {
        TBrush brush;
        brush.SetStyle(c.style);
        const TLogBrush lb = brush.LogBrush();
        EXPECT_EQ(lb.lbStyle, c.lbStyle) << int(c.style);
        EXPECT_EQ(lb.lbHatch, c.hatch) << int(c.style);
        TBrush back;
        // Reading the logical record back recovers each style, so the mapping runs both ways.
        back.SetLogBrush(lb);
        EXPECT_EQ(back.Style(), c.style);
    }
}

TEST(TBrush, ColourOnAClearBrushMakesItSolid)
{
    TBrush b;
    b.SetStyle(bsClear);
    b.SetColor(clRed);
    EXPECT_EQ(b.Style(), bsSolid);
}
