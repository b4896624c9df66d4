/*
 * Exercises low-level helpers one call at a time against values worked out by hand: a pointer list
 * kept in chunks, right-trimming and integer text, paper sizes by orientation and code, form names
 * looked up by string, temporary files and a component's ancestor state.
 */
#include "host/classes.h"
#include "host/sysutils.h"
#include "output/ivolib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace ivo;

TEST(IvoList, GrowsInChunksOfAThousand)
{
    TIvoList list;
    // Sized once, so the stored addresses stay valid; Add returns each new index, 0 to 2499.
    std::vector<int> items(2500);
    for (int i = 0; i < 2500; ++i)
        EXPECT_EQ(list.Add(&items[size_t(i)]), i);
    EXPECT_EQ(list.Count(), 2500);
    // Chunks of 1000: 2500 items fill two and start a third with 500.
    EXPECT_EQ(list.ChunkCount(), 3);
    // 1999 is the last position of the second chunk.
    EXPECT_EQ(list.Items(1999), &items[1999]);
    EXPECT_EQ(list.Items(2000), &items[2000]);
    EXPECT_EQ(list.Items(0), &items[0]);
    // Indexes outside 0 to Count − 1 throw EListError, on either side.
    EXPECT_THROW(list.Items(2500), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear drops the chunks too, after which index 0 is out of range.
    EXPECT_EQ(list.ChunkCount(), 0);
    EXPECT_THROW(list.Items(0), EListError);
}

TEST(IvoText, RightTrimEmptyAndIntToStr)
{
    const QString text = QString(298, QLatin1Char('x')) + QStringLiteral("  ");
    EXPECT_EQ(IvoRightTrim(text), QString(298, QLatin1Char('x')));
    // Only trailing spaces go: the tab stops the trim and leading spaces stay; all spaces give an
    // empty string.
    EXPECT_EQ(IvoRightTrim(QStringLiteral("  a b \t ")), QStringLiteral("  a b \t"));
    EXPECT_EQ(IvoRightTrim(QStringLiteral("   ")), QString());

    EXPECT_TRUE(IvoEmpty(QString()));
    EXPECT_TRUE(IvoEmpty(QStringLiteral("    ")));
    EXPECT_FALSE(IvoEmpty(QStringLiteral("\t")));  // only the space character counts as empty
    EXPECT_FALSE(IvoEmpty(QStringLiteral("  x ")));

    // INT_MIN has no positive counterpart in 32 bits, so it is tested apart from INT_MIN + 1.
    struct { int32_t value; const char* text; } cases[] = {
        {-305, "-305"}, {0, "0"}, {7, "7"}, {INT_MAX, "2147483647"}, {INT_MIN + 1, "-2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IvoIntToStr(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(IvoText, StrToPCharGivesAnUnsharedTerminatedBuffer)
{
    QString original = QStringLiteral("abc");
    QString copy = original;
    // copy shares its text with original; writing through p changes copy alone, so the call gave
    // copy its own buffer first.
    char16_t* p = IvoStrToPChar(copy);
    EXPECT_EQ(p[0], u'a');
    EXPECT_EQ(p[3], u'\0');
    p[0] = u'z';
    EXPECT_EQ(original, QStringLiteral("abc"));  // the shared text was not touched
    EXPECT_EQ(copy, QStringLiteral("zbc"));

    const char a[] = "abcdef", b[] = "abcxef";
    // Only the first N characters count: the arrays differ at index 3, so 3 matches, 4 does not,
    // and 0 always does.
    EXPECT_TRUE(IvoIsPCharEqual(a, b, 3));
    EXPECT_FALSE(IvoIsPCharEqual(a, b, 4));
    EXPECT_TRUE(IvoIsPCharEqual(a, b, 0));
}

TEST(IvoPaper, SizesByCodeUnitAndOrientation)
{
    double w = -1, l = -1;
    // The first argument is the orientation, 2 swapping width and length; code 75 is already
    // rotated, so orientation 1 gives 11 × 8.5.
    IvoPaperSizeMM(2, 9, w, l);  // A4 landscape: documented 210 × 297 mm, swapped
    EXPECT_DOUBLE_EQ(w, 297);
    EXPECT_DOUBLE_EQ(l, 210);
    IvoPaperSizeInch(1, 9, w, l);
    // 210 / 25.4 = 8.27 and 297 / 25.4 = 11.69 inches; letter's 8.5 × 11 inches are 215.9 × 279.4
    // mm.
    EXPECT_NEAR(w, 8.27, 0.005);
    EXPECT_NEAR(l, 11.69, 0.005);
    IvoPaperSizeMM(1, 1, w, l);  // letter is documented in inches
    EXPECT_DOUBLE_EQ(w, 215.9);
    EXPECT_DOUBLE_EQ(l, 279.4);
    IvoPaperSizeInch(1, 75, w, l);  // letter rotated
    EXPECT_DOUBLE_EQ(w, 11);
    EXPECT_DOUBLE_EQ(l, 8.5);
    IvoPaperSizeMM(1, 118, w, l);
    EXPECT_DOUBLE_EQ(w, 458);
    EXPECT_DOUBLE_EQ(l, 324);

    // Every code of the documented ranges has a size; the gaps and the
    // user-defined size have none.
    auto known = [](int code) {
        return (code >= 1 && code <= 47) || (code >= 50 && code <= 70) || (code >= 75 && code <= 83)
            || (code >= 88 && code <= 90) || (code >= 93 && code <= 105) || (code >= 109 && code <= 118);
    };
    // Codes −1 to 260 include 0, a negative and the gaps between the ranges; each must give
    // positive sizes exactly when known says so, with unit argument 1.
    for (int code = -1; code <= 260; ++code) {
        IvoPaperSizeUnit(1, code, w, l, 1);
        EXPECT_EQ(w > 0 && l > 0, known(code)) << "paper code " << code;
    }
}

TEST(IvoPaper, FormNames)
{
    // Lookup ignores case but not spaces, and gives −1 for no match, including the empty name.
    EXPECT_EQ(IvoGetForm(QStringLiteral("a4")), 8);
    EXPECT_EQ(IvoGetForm(QStringLiteral("A4 ")), -1);
    EXPECT_EQ(IvoGetForm(QStringLiteral("LETTER")), 0);
    EXPECT_EQ(IvoGetForm(QStringLiteral("Env_14")), 22);
    EXPECT_EQ(IvoGetForm(QStringLiteral("ESHEET")), 25);
    EXPECT_EQ(IvoGetForm(QString()), -1);
}

TEST(IvoFiles, TempFileAndAncestor)
{
    // Each call creates a new empty file in the system temporary folder, named with the given
    // prefix; the test deletes both.
    const QString name = IvoGetTempFile(QStringLiteral("Ivo"));
    const QFileInfo info(name);
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("Ivo")));
    EXPECT_EQ(info.absoluteDir(), QDir(QDir::tempPath()));
    const QString another = IvoGetTempFile(QStringLiteral("Ivo"));
    EXPECT_NE(another, name);
    QFile::remove(name);
    QFile::remove(another);

    // Null is no ancestor; a component becomes one only once csAncestor is in its state.
    EXPECT_FALSE(IvoIsAncestor(nullptr));
    TComponent component(nullptr);
    EXPECT_FALSE(IvoIsAncestor(&component));
    component.IncludeState(csAncestor);
    EXPECT_TRUE(IvoIsAncestor(&component));
}
