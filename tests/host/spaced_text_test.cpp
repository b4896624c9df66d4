// Text drawn at explicit character advances (ExtTextOut with advances, the
// path metafile text takes) shows every script the text path shows: the same
// glyphs, right-to-left runs shown from the right, joined forms joined.

#include "host/devicecontext.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace ivo {
namespace {

TLogFont Arial(int Height)
{
    TLogFont lf;
    lf.lfHeight = Height;
    lf.lfFaceName = QStringLiteral("Arial");
    return lf;
}

bool Ink(const QImage& Image, int X, int Y)
{
    return X >= 0 && Y >= 0 && X < Image.width() && Y < Image.height() && qGray(Image.pixel(X, Y)) < 160;
}

int InkCount(const QImage& Image)
{
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            count += Ink(Image, x, y);
    return count;
}

// The share of A's ink that has ink of B at most Radius pixels away: 1 when
// B shows the same shapes at the same places, give or take Radius.
double Covered(const QImage& A, const QImage& B, int Radius)
{
    int ink = 0, near = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            if (!Ink(A, x, y))
                continue;
            ++ink;
            bool found = false;
            for (int dy = -Radius; dy <= Radius && !found; ++dy)
                for (int dx = -Radius; dx <= Radius && !found; ++dx)
                    found = Ink(B, x + dx, y + dy);
            near += found;
        }
    return ink == 0 ? 0 : double(near) / ink;
}

// The advance the text path gives each character of a text that runs in
// one direction: the distance its cursor moves over it, summed and rounded
// so that no character is more than half a pixel from its place.
std::vector<int> TextPathAdvances(const TLogFont& Font, const QString& Text)
{
    QTextLayout layout(Text, LogFontToQFont(Font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    std::vector<int> advances;
    double sum = 0;
    for (int i = 0; i < Text.size(); ++i) {
        const double width = std::abs(line.cursorToX(i + 1) - line.cursorToX(i));
        advances.push_back(int(std::lround(sum + width) - std::lround(sum)));
        sum += width;
    }
    return advances;
}

struct TPictures {
    QImage Plain, Spaced;
};

TPictures DrawnBothWays(const QString& Text, const std::vector<int>& Advances, int Height)
{
    TImageDevice plain(520, 80), spaced(520, 80);
    for (TImageDevice* d : {&plain, &spaced}) {
        d->SelectObject(CreateFontIndirect(Arial(Height)));
        d->SetBkMode(TRANSPARENT);
    }
    plain.TextOut(10, 10, Text);
    spaced.ExtTextOut(10, 10, 0, nullptr, Text, Advances.data());
    return {plain.Image(), spaced.Image()};
}

}  // namespace

TEST(SpacedText, EveryScriptShowsTheGlyphsOfTheTextPath)
{
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no font for Chinese text is installed (./run installs fonts-wqy-microhei)";
    const struct {
        const char* Script;
        QString Text;
    } cases[] = {
        {"Greek", QStringLiteral("Καλημέρα κόσμε")},
        {"Hebrew", QStringLiteral("שלום עולם")},
        {"Arabic", QStringLiteral("مرحبا بالعالم")},
        {"CJK", QStringLiteral("你好，世界。漢字かなカナ한글")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        const TPictures pictures = DrawnBothWays(c.Text, TextPathAdvances(Arial(-32), c.Text), -32);
        ASSERT_GT(InkCount(pictures.Plain), 200);
        EXPECT_GT(Covered(pictures.Spaced, pictures.Plain, 2), 0.97);
        EXPECT_GT(Covered(pictures.Plain, pictures.Spaced, 2), 0.97);
    }
}

TEST(SpacedText, RightToLeftCharactersFillTheirCellsFromTheRight)
{
    // Alef then bet: bet stands in the left cell, alef in the right one.
    const int advances[] = {60, 60};
    TImageDevice spaced(160, 60), pieces(160, 60);
    for (TImageDevice* d : {&spaced, &pieces}) {
        d->SelectObject(CreateFontIndirect(Arial(-30)));
        d->SetBkMode(TRANSPARENT);
    }
    spaced.ExtTextOut(10, 10, 0, nullptr, QStringLiteral("אב"), advances);
    pieces.TextOut(10, 10, QStringLiteral("ב"));
    pieces.TextOut(70, 10, QStringLiteral("א"));
    ASSERT_GT(InkCount(pieces.Image()), 50);
    EXPECT_GT(Covered(spaced.Image(), pieces.Image(), 1), 0.97);
    EXPECT_GT(Covered(pieces.Image(), spaced.Image(), 1), 0.97);
}

TEST(SpacedText, CharactersTheFontLacksComeFromAnotherFont)
{
    // Armenian lies below the scripts that need shaping, and Arial's
    // stand-in has none of it.
    const QString text = QStringLiteral("Բարեւ");
    const TPictures pictures = DrawnBothWays(text, TextPathAdvances(Arial(-32), text), -32);
    ASSERT_GT(InkCount(pictures.Plain), 100);
    EXPECT_GT(Covered(pictures.Spaced, pictures.Plain, 2), 0.97);
    EXPECT_GT(Covered(pictures.Plain, pictures.Spaced, 2), 0.97);
}

TEST(SpacedText, AnSvgPictureKeepsTheCharactersInTheOrderShown)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TSvgDevice svg(&buffer, 200, 60, 96);
        svg.SelectObject(CreateFontIndirect(Arial(-16)));
        const int advances[] = {30, 30};
        svg.ExtTextOut(10, 10, 0, nullptr, QStringLiteral("אב"), advances);
    }
    const QString picture = QString::fromUtf8(bytes);
    EXPECT_TRUE(picture.contains(QRegularExpression(QStringLiteral("x=\"0\"[^>]*>ב</text>")))) << picture.toStdString();
    EXPECT_TRUE(picture.contains(QRegularExpression(QStringLiteral("x=\"30\"[^>]*>א</text>")))) << picture.toStdString();
}

}  // namespace ivo
