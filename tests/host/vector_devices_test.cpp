// The SVG device keeps text as text, also where every character has its own
// advance; the image device encodes its picture.

#include "host/devicecontext.h"
#include "host/sysutils.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ivo {
namespace {

// Runs Draw on a 400 by 200 SVG device at 96 pixels per inch, titled Picture, with Arial at height
// -16 already selected. The device lives in its own block, so whatever it writes when destroyed is
// in the buffer before the bytes are read.
QString SvgOf(const std::function<void(TDeviceContext&)>& Draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TSvgDevice svg(&buffer, 400, 200, 96, QStringLiteral("Picture"));
        TLogFont font;
        font.lfHeight = -16;
        font.lfFaceName = QStringLiteral("Arial");
        svg.SelectObject(CreateFontIndirect(font));
        Draw(svg);
    }
    return QString::fromUtf8(bytes);
}

TEST(SvgDevice, TextStaysText)
{
    const QString svg = SvgOf([](TDeviceContext& DC) { DC.TextOut(10, 10, QStringLiteral("Grand total")); });
    EXPECT_TRUE(svg.contains(QStringLiteral(">Grand total</text>"))) << svg.toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral("<title>Picture</title>")));
    EXPECT_TRUE(svg.contains(QStringLiteral("viewBox=\"0 0 400 200\"")));
}

TEST(SvgDevice, CharactersWithTheirOwnAdvancesStandWhereTheyArePut)
{
    const int advances[] = {30, 30, 30};
    const QString svg = SvgOf([&](TDeviceContext& DC) {
        // Uses no options, no clipping rectangle and one advance per character. The checks below
        // expect each character as its own text element.
        DC.ExtTextOut(10, 10, 0, nullptr, QStringLiteral("abc"), advances);
    });
    // Relative to the reference point, 30 apart.
    for (const char* c : {"x=\"0\"[^>]*>a</text>", "x=\"30\"[^>]*>b</text>", "x=\"60\"[^>]*>c</text>"})
        EXPECT_TRUE(svg.contains(QRegularExpression(QLatin1String(c)))) << c;
}

TEST(SvgDevice, ImpossiblePicturesAreRefused)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A zero width and a null output device each make construction throw EInvalidOperation.
    EXPECT_THROW(TSvgDevice(&buffer, 0, 10, 96), EInvalidOperation);
    EXPECT_THROW(TSvgDevice(nullptr, 10, 10, 96), EInvalidOperation);
}

TEST(ImageDevice, EncodesItsPictureWithItsResolution)
{
    // 20 by 10 pixels at 150 dots per inch in both directions; only the top-left 5 by 5 square is
    // painted red.
    TImageDevice device(20, 10, 150, 150);
    device.FillRect(Rect(0, 0, 5, 5), CreateSolidBrush(clRed));
    const QImage decoded = QImage::fromData(device.Encode("PNG"), "PNG");
    EXPECT_EQ(decoded.size(), QSize(20, 10));
    EXPECT_EQ(decoded.pixelColor(2, 2), QColor(Qt::red));
    // PNG keeps resolution in dots per metre, so 150 dpi becomes 150 / 0.0254, about 5906; the
    // tolerance of 1 allows for rounding to whole dots.
    EXPECT_NEAR(decoded.dotsPerMeterX(), 150 / 0.0254, 1);
    // A format the encoder does not know raises EWriteError instead of returning empty data.
    EXPECT_THROW(device.Encode("NO-SUCH-FORMAT"), EWriteError);
}

}  // namespace
}  // namespace ivo
