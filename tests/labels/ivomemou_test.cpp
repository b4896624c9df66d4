#include "labels/ivomemou.h"

#include "host/devicecontext.h"
#include "host/sysutils.h"
#include "label_test_support.h"

#include <QImage>

#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// A memo at 96 pixels per inch with a 10-point Arial; widths in the tests
// are measured with the same metrics the memo and the drawing use.
struct MemoFixture {
    TFont Font;
    TIvoMemo Memo;

    MemoFixture()
    {
        Font.SetName("Arial");
        Font.SetSize(10);
        Memo.SetPixelsPerInch(96);
        Memo.SetFont(Font);
    }

    int W(const QString& Text) const { return IvoMeasureTextWidth(Font, 96, Text); }

    void SetText(const QByteArray& Bytes)
    {
        TMemoryStream stream;
        stream.SetData(Bytes);
        Memo.SetMemoStream(stream);
    }
    void SetText(const QString& Text) { SetText(Text.toUtf8()); }

    QStringList Layout(const QString& Text, int Width)
    {
        SetText(Text);
        Memo.SetWidth(Width);
        Memo.UpdateMemo();
        return Memo.MemoStrings();
    }
};

QByteArray Utf16WithMark(const QString& Text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : Text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

TEST(IvoMemo, BreaksAtBlanksAndInsideWordsTooLongForALine)
{
    MemoFixture f;
    const int pair = f.W("xxxx xxxx");
    const int word = f.W("xxxx");
    struct Case {
        const char* name;
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        // Two words fit exactly: the width is inclusive.
        {"two words per line", "xxxx xxxx xxxx xxxx", pair, {"xxxx xxxx", "xxxx xxxx"}},
        // One pixel less and the second word no longer fits.
        {"one word per line", "xxxx xxxx xxxx", pair - 1, {"xxxx", "xxxx", "xxxx"}},
        // Blanks at a soft break hang beyond the edge and are dropped.
        {"blanks at a break hang", "xxxx      xxxx", word, {"xxxx", "xxxx"}},
        // A word wider than the line is cut between characters, no hyphen added.
        {"long word cut between characters", "xxxxxxxxxx", word, {"xxxx", "xxxx", "xx"}},
        {"long word after a short one", "x xxxxxxxxxx", word, {"x", "xxxx", "xxxx", "xx"}},
        // Every line holds at least one character, whatever the width.
        {"zero width", "abc", 0, {"a", "b", "c"}},
        // Blanks opening a paragraph stay with its first word.
        {"leading blanks kept", "  xx", word, {"  xx"}},
        {"hard breaks of each kind", "a\r\nb\rc\n\nd", 500, {"a", "b", "c", "", "d"}},
        // A break at the end closes the last paragraph; no extra blank line.
        {"final break adds no line", "a\r\nb\r\n", 500, {"a", "b"}},
        {"empty text", "", 500, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Layout(c.text, c.width), c.lines) << c.name;
}

TEST(IvoMemo, LinesFitTheWidthAsTheDeviceDrawsThem)
{
    MemoFixture f;
    const QString text = "The quick brown fox jumps over the lazy dog and keeps running far beyond the hill";
    const int width = 150;
    const QStringList lines = f.Layout(text, width);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.join(' '), text) << "soft breaks lose only the blanks they replace";

    // Drawn on an image device, no line reaches beyond the memo's width.
    TImageDevice device(400, 300);
    TIvoCanvas canvas;
    canvas.SetPixelsPerInchX(96);
    canvas.SetPixelsPerInchY(96);
    canvas.SetHandle(&device);
    f.Memo.Print(canvas, 10, 10);
    canvas.SetHandle(nullptr);
    const QImage& image = device.Image();
    int inkRight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                inkRight = std::max(inkRight, x);
    EXPECT_GT(inkRight, 10 + width / 2) << "something was drawn";
    EXPECT_LE(inkRight, 10 + width);
}

TEST(IvoMemo, LineHeightFollowsTheFontCellAndSpacing)
{
    MemoFixture f;
    const int cell = IvoMeasureFontMetrics(f.Font, 96).tmHeight;
    ASSERT_GT(cell, 0);
    f.Layout("a", 100);
    EXPECT_EQ(f.Memo.LineHeight(), cell);
    f.Memo.SetWrapHeightPercent(150);
    f.Memo.UpdateMemo();
    EXPECT_EQ(f.Memo.LineHeight(), Round(cell * 1.5));

    // The same text at 300 pixels per inch: the point size carries over.
    f.Memo.SetWrapHeightPercent(100);
    f.Memo.SetPixelsPerInch(300);
    f.Memo.UpdateMemo();
    EXPECT_NEAR(f.Memo.LineHeight(), cell * 300.0 / 96, 2.0);
}

TEST(IvoMemo, ReadsTheEncodingItsMarkNames)
{
    MemoFixture f;
    const QString text = QString::fromUtf8("caf\u00e9 \u20ac5");
    f.Memo.SetWidth(500);
    f.SetText(Utf16WithMark(text));
    f.Memo.UpdateMemo();
    EXPECT_EQ(f.Memo.MemoStrings(), QStringList{text}) << "UTF-16 behind FF FE";
    f.SetText(text.toUtf8());
    f.Memo.UpdateMemo();
    EXPECT_EQ(f.Memo.MemoStrings(), QStringList{text}) << "valid UTF-8 without a mark";
    f.SetText(QByteArray("caf\xE9", 4));
    f.Memo.UpdateMemo();
    EXPECT_EQ(f.Memo.MemoStrings(), QStringList{QString::fromUtf8("caf\u00e9")}) << "ANSI bytes";
}

TEST(IvoMemo, WrapTextOffKeepsOnlyTheFirstLine)
{
    MemoFixture f;
    f.Memo.SetWrapText(false);
    f.Layout("first\r\nsecond\r\nthird", 500);
    EXPECT_EQ(f.Memo.MemoLines(), 1);
    EXPECT_EQ(f.Memo.PrintHeight(), f.Memo.LineHeight());
}

TEST(IvoMemo, SuppressedLinesKeepParagraphEndsInPlace)
{
    MemoFixture f;
    f.Memo.SetMemoAlignment(maJustify);
    const int word = f.W("xxxx");
    // Paragraphs: "xxxx xxxx" (2 lines), "" (1 line), "xxxx xxxx" (2 lines).
    const QString text = "xxxx xxxx\r\n\r\nxxxx xxxx";
    f.Layout(text, word);
    EXPECT_EQ(f.Memo.CarriageReturnList(), (std::vector<int32_t>{1, 2, 4}));

    f.Memo.SetSuppressBlankLines(true);
    f.Layout(text, word);
    EXPECT_EQ(f.Memo.MemoStrings(), (QStringList{"xxxx", "xxxx", "xxxx", "xxxx"}));
    EXPECT_EQ(f.Memo.CarriageReturnList(), (std::vector<int32_t>{1, 3}));

    f.Memo.SetSuppressBlankLines(false);
    f.Memo.SetSuppressWhiteSpace(true);
    EXPECT_EQ(f.Layout("\r\n\r\nmiddle\r\n\r\nend\r\n\r\n", 500), (QStringList{"middle", "", "end"}))
        << "only the blank lines at the start and the end go";
    EXPECT_EQ(f.Layout(" \r\nx", 500), (QStringList{" ", "x"})) << "a line of blanks is not empty";
}

TEST(IvoMemo, TabsStopOnTheHalfInchGrid)
{
    MemoFixture f;
    f.Memo.ParseString("a\tb");
    ASSERT_EQ(f.Memo.Parts().size(), 2u);
    EXPECT_EQ(f.Memo.Parts()[0].Pos, 0);
    EXPECT_EQ(f.Memo.Parts()[0].Width, f.W("a"));
    EXPECT_EQ(f.Memo.Parts()[1].Pos, 48) << "first half-inch stop beyond the a";
    EXPECT_EQ(f.Memo.TextLen(), 48 + f.W("b"));

    // An empty part ends exactly on a stop: the next part moves to the following one.
    f.Memo.ParseString("\t\tb");
    ASSERT_EQ(f.Memo.Parts().size(), 3u);
    EXPECT_EQ(f.Memo.Parts()[1].Pos, 48);
    EXPECT_EQ(f.Memo.Parts()[2].Pos, 96);

    // A part wider than a stop moves past it; a trailing tab adds no part.
    const QString wide = "wwwwwwwwww";
    ASSERT_GT(f.W(wide), 48);
    f.Memo.ParseString(wide + "\tz\t");
    ASSERT_EQ(f.Memo.Parts().size(), 2u);
    EXPECT_EQ(f.Memo.Parts()[1].Pos, (f.W(wide) / 48) * 48 + 48);
    EXPECT_EQ(f.Memo.TextLen(), f.Memo.Parts()[1].Pos + f.W("z"));

    f.Memo.ParseString("");
    EXPECT_TRUE(f.Memo.Parts().empty());
    EXPECT_EQ(f.Memo.TextLen(), 0);
}

TEST(IvoMemo, PrintsARangeOfLinesOneBelowTheOther)
{
    MemoFixture f;
    f.Layout("l0\nl1\nl2\nl3\nl4\nl5", 200);
    const int lh = f.Memo.LineHeight();
    f.Memo.SetRangeBegin(3);
    f.Memo.SetRangeEnd(4);
    EXPECT_EQ(f.Memo.PrintHeight(), 2 * lh);
    Recording rec;
    f.Memo.Print(rec.Canvas(), 20, 30);
    EXPECT_EQ(Only(rec.Records(), {"TextJustify", "Textout"}),
              (QStringList{QStringLiteral("TextJustify 20,30,%1,%2 20,30 l3 natural").arg(20 + f.W("l3")).arg(30 + lh),
                           QStringLiteral("TextJustify 20,%1,%2,%3 20,%1 l4 natural")
                               .arg(30 + lh)
                               .arg(20 + f.W("l4"))
                               .arg(30 + 2 * lh)}));

    // Beyond the end means to the last line; a range past the lines prints nothing.
    f.Memo.SetRangeEnd(99);
    EXPECT_EQ(f.Memo.PrintHeight(), 3 * lh);
    f.Memo.SetRangeBegin(10);
    EXPECT_EQ(f.Memo.PrintHeight(), 0);

    TIvoMemo empty;
    empty.UpdateMemo();
    EXPECT_EQ(empty.MemoLines(), 0);
    EXPECT_EQ(empty.PrintHeight(), 0);
    Recording none;
    empty.Print(none.Canvas(), 0, 0);
    EXPECT_TRUE(Only(none.Records(), {"TextJustify", "Textout"}).isEmpty());
}

TEST(IvoMemo, AlignsEachLineAsOneBlock)
{
    MemoFixture f;
    const int width = 200;
    const int a = f.W("ab");
    // Every part is drawn left-aligned from the left edge the alignment
    // gives the whole line.
    struct Case {
        TIvoMemoAlignment alignment;
        int x;
    } cases[] = {
        {maLeft, 10},
        {maCenter, 10 + (width - a) / 2},
        {maRight, 10 + width - a},
    };
    for (const Case& c : cases) {
        f.Memo.SetMemoAlignment(c.alignment);
        f.Layout("ab", width);
        Recording rec;
        f.Memo.Print(rec.Canvas(), 10, 0);
        const QStringList records = Only(rec.Records(), {"SetTextAlign", "TextJustify"});
        ASSERT_EQ(records.size(), 2) << int(c.alignment);
        EXPECT_EQ(records[0], QStringLiteral("SetTextAlign %1").arg(TA_LEFT | TA_TOP));
        EXPECT_TRUE(records[1].contains(QStringLiteral(" %1,0 ab ").arg(c.x))) << records[1].toStdString();
    }

    // Tab parts of a right-aligned line keep their gaps and end at the right edge.
    f.Memo.SetMemoAlignment(maRight);
    f.Layout("a\tb", width);
    Recording rec;
    f.Memo.Print(rec.Canvas(), 0, 0);
    const int textLen = 48 + f.W("b");
    const QStringList parts = Only(rec.Records(), {"TextJustify"});
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0].contains(QStringLiteral(" %1,0 a ").arg(width - textLen))) << parts[0].toStdString();
    EXPECT_TRUE(parts[1].contains(QStringLiteral(" %1,0 b ").arg(width - f.W("b")))) << parts[1].toStdString();
}

namespace {

// The columns the memo's lines ink on an image when printed from (X, 10),
// as runs "first-last".
std::string InkedColumns(TIvoMemo& Memo, int X)
{
    TImageDevice device(320, 40);
    TIvoCanvas canvas;
    canvas.SetPixelsPerInchX(96);
    canvas.SetPixelsPerInchY(96);
    canvas.SetHandle(&device);
    Memo.Print(canvas, X, 10);
    canvas.SetHandle(nullptr);
    const QImage& image = device.Image();
    auto inked = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
        return false;
    };
    QStringList runs;
    for (int x = 0; x < image.width(); ++x) {
        if (!inked(x))
            continue;
        const int first = x;
        while (x + 1 < image.width() && inked(x + 1))
            ++x;
        runs << QStringLiteral("%1-%2").arg(first).arg(x);
    }
    return runs.join(' ').toStdString();
}

}  // namespace

// A centred or right-aligned line with tabs looks exactly like the same line
// left-aligned and moved right by the room the line leaves: every part,
// the first and the later ones, keeps its place in the line, and a part
// ending in blanks keeps them.
TEST(IvoMemo, AlignedLinesWithTabsKeepEveryPartInPlace)
{
    MemoFixture f;
    const int width = 240;
    for (const QString& text : {QStringLiteral("ab\tcd\tef"), QStringLiteral("Qty \t12\tx")}) {
        f.Memo.SetMemoAlignment(maLeft);
        f.Layout(text, width);
        f.Memo.ParseString(text);
        const int room = width - f.Memo.TextLen();
        ASSERT_GT(room, 0);
        const std::string left = InkedColumns(f.Memo, 10);
        for (const auto& [alignment, shift] : {std::pair{maCenter, room / 2}, std::pair{maRight, room}}) {
            f.Memo.SetMemoAlignment(maLeft);
            const std::string expected = InkedColumns(f.Memo, 10 + shift);
            f.Memo.SetMemoAlignment(alignment);
            const std::string aligned = InkedColumns(f.Memo, 10);
            EXPECT_NE(aligned, left) << "the line moved";
            EXPECT_EQ(aligned, expected) << text.toStdString() << " alignment " << int(alignment);
        }
    }
}

TEST(IvoMemo, JustifiesAllButTheLastLineOfEachParagraph)
{
    MemoFixture f;
    f.Memo.SetMemoAlignment(maJustify);
    const int width = f.W("xx xx");
    f.Layout("xx xx xx\nxx xx xx", width);
    ASSERT_EQ(f.Memo.MemoStrings(), (QStringList{"xx xx", "xx", "xx xx", "xx"}));
    Recording rec;
    f.Memo.Print(rec.Canvas(), 0, 0);
    const QStringList lines = Only(rec.Records(), {"TextJustify"});
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TextJustify 0,0,%1,").arg(width)) && lines[0].endsWith("spread"))
        << "spread over the whole line box";
    EXPECT_TRUE(lines[1].endsWith("natural")) << "end of a paragraph";
    EXPECT_TRUE(lines[2].endsWith("spread"));
    EXPECT_TRUE(lines[3].endsWith("natural")) << "last line of the text";

    f.Memo.SetJustifyLastLine(true);
    Recording last;
    f.Memo.Print(last.Canvas(), 0, 0);
    EXPECT_TRUE(Only(last.Records(), {"TextJustify"})[3].endsWith("spread"));

    // Plain text output never justifies.
    f.Memo.SetTextDriverCompatibility(true);
    Recording plain;
    f.Memo.Print(plain.Canvas(), 0, 0);
    EXPECT_EQ(Only(plain.Records(), {"Textout"}).size(), 4);
    EXPECT_TRUE(Only(plain.Records(), {"TextJustify"}).isEmpty());
}
