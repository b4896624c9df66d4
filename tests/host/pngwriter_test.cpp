// Page pictures as PNG: grey pages as 8-bit grey, others in colour, with
// transparency when they have it; the pixels and the resolution come back
// as they were.

#include "host/pngwriter.h"

#include <QImage>

#include <gtest/gtest.h>

namespace ivo {
namespace {

// Builds a 97 x 41 page that is grey throughout, unless Coloured adds one red pixel or Transparent
// adds one fully clear pixel. Only a transparent page uses ARGB32, so an opaque page has no alpha
// channel for the PNG to keep.
QImage Page(bool Coloured, bool Transparent)
{
    QImage image(97, 41, Transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 5, qRgb(0, 0, 0));
        // This second grey run uses x itself as its level, so the page holds many distinct greys;
        // for x = 10 the pixel (10, 29) becomes qRgb(10, 10, 10), since 70 mod 41 is 29.
        image.setPixel(x, (x * 7) % 41, qRgb(x, x, x));
    }
    if (Coloured)
        image.setPixel(50, 20, qRgb(200, 30, 10));
    if (Transparent)
        image.setPixel(10, 30, qRgba(0, 0, 0, 0));
    image.setDotsPerMeterX(3780);  // 96 pixels per inch
    image.setDotsPerMeterY(3780);
    return image;
}

struct TCase {
    bool Coloured, Transparent;
    bool GreyFile, AlphaFile;
};

class PagePng : public ::testing::TestWithParam<TCase> {};

TEST_P(PagePng, KeepsPixelsAndResolution)
{
    const TCase c = GetParam();
    const QImage page = Page(c.Coloured, c.Transparent);
    const QByteArray png = EncodePagePng(page);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    // Only the opaque, uncoloured case expects Format_Grayscale8 back; a transparent grey page is
    // expected back with alpha and not as grey.
    EXPECT_EQ(back.format() == QImage::Format_Grayscale8, c.GreyFile);
    EXPECT_EQ(back.hasAlphaChannel(), c.AlphaFile);
    ASSERT_EQ(back.size(), page.size());
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ASSERT_EQ(back.pixel(x, y), page.pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back.dotsPerMeterY(), 3780);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagePng,
                         ::testing::Values(TCase{false, false, true, false}, TCase{true, false, false, false},
                                           TCase{true, true, false, true}, TCase{false, true, false, true}));

TEST(PagePngNull, GivesNothing)
{
    EXPECT_TRUE(EncodePagePng(QImage()).isEmpty());
}

}  // namespace
}  // namespace ivo
