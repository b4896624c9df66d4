// Damaged and hostile RTF documents: each gives what could be read, lays
// out and draws, and never crashes or hangs.

#include "host/richedit.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace ivo {
namespace {

// One hostile input. Name becomes the test's name through the generator at the instantiation, so
// each Name must be unique and made only of letters, digits and underscores.
struct TDamagedCase {
    const char* Name;
    // Builds the bytes when the case runs, so the large inputs of 100000 repetitions exist only
    // for the case in hand.
    std::function<QByteArray()> Make;
    // Text the reader must still find; empty when nothing is promised.
    const char* Keeps;
};

QByteArray Repeat(const char* Piece, int Count)
{
    return QByteArray(Piece).repeated(Count);
}

// A NUL inside a string literal would end a plain C string, so NulBytes passes its length, 16, to
// keep the raw zero byte between a and b.
const TDamagedCase kCases[] = {
    {"UnclosedGroups", [] { return QByteArray("{\\rtf1\\ansi {\\b bold {\\i both text"); }, "both text"},
    {"ExtraClosingBraces", [] { return QByteArray("{\\rtf1 kept}}}}} lost"); }, "kept"},
    {"ClosingBraceFirst", [] { return QByteArray("{\\rtf1 }text"); }, ""},
    {"HugeUnicode", [] { return QByteArray("{\\rtf1 a\\u99999999999999999999 ?b\\u-99999999999 ?c\\u2147483648 ?d}"); },
     "d"},
    {"HugeUnicodeSkip", [] { return QByteArray("{\\rtf1 {\\uc2147483647\\u65 xyz} after}"); }, "after"},
    {"DeepNesting", [] { return "{\\rtf1 " + Repeat("{\\b ", 100000) + "deep" + Repeat("}", 100000) + " out}"; },
     "deep"},
    {"DeepNestingNeverClosed", [] { return "{\\rtf1 " + Repeat("{", 200000) + "x"; }, "x"},
    {"BinaryRun", [] { return QByteArray("{\\rtf1 a{\\pict\\bin6 }{}\\}\\}b}"); }, "ab"},
    {"BinaryRunBeyondTheEnd", [] { return QByteArray("{\\rtf1 a\\bin2147483647 xyz"); }, "a"},
    {"BinaryRunNegative", [] { return QByteArray("{\\rtf1 a\\bin-5 b}"); }, "ab"},
    {"BinaryHugeDigits", [] { return "{\\rtf1 a\\bin" + Repeat("9", 5000) + " b}"; }, "a"},
    {"LongControlWord", [] { return "{\\rtf1 \\" + Repeat("x", 100000) + " text}"; }, "text"},
    {"LongParameter", [] { return "{\\rtf1 \\fs" + Repeat("7", 100000) + " text}"; }, "text"},
    {"TruncatedHex", [] { return QByteArray("{\\rtf1 a\\'"); }, "a"},
    {"BadHex", [] { return QByteArray("{\\rtf1 a\\'zzb}"); }, "zzb"},
    {"TruncatedControlWord", [] { return QByteArray("{\\rtf1 a\\"); }, "a"},
    {"NulBytes", [] { return QByteArray("{\\rtf1 a\0b\\'00c}", 16); }, "abc"},
    {"LoneSurrogates", [] { return QByteArray("{\\rtf1 \\u-10179?x\\u-8704?}"); }, "x"},
    {"HugeFontSize", [] { return QByteArray("{\\rtf1 \\fs2147483647 big\\fs-5 small}"); }, "big"},
    {"HugeIndents", [] { return QByteArray("{\\rtf1 \\li2147483647\\fi-2147483647\\ri999999999\\sb99999999 x\\par}"); },
     "x"},
    {"ManyTabStops", [] { return "{\\rtf1 " + Repeat("\\tx100", 100000) + " a\\tab b}"; }, "a"},
    {"CellsWithoutTable", [] { return "{\\rtf1 " + Repeat("c\\cell ", 1000) + "\\row end}"; }, "end"},
    {"RowsWithoutCells", [] { return "{\\rtf1 " + Repeat("\\row ", 1000) + "\\intbl x\\row end}"; }, "end"},
    {"TableLeftOpen", [] { return QByteArray("{\\rtf1 \\trowd\\cellx1000\\intbl a\\cell b"); }, "b"},
    {"ManyColors", [] { return "{\\rtf1 {\\colortbl" + Repeat("\\red300\\green-1\\blue9;", 5000) + "}\\cf4999 x}"; },
     "x"},
    {"FontTableNeverClosed", [] { return QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 X;}{\\f1 Y"); }, ""},
    {"UnknownCharset", [] { return QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset999\\cpg77777 X;}}\\f1\\'e9 ok}"); },
     "ok"},
    {"StarEverywhere", [] { return QByteArray("{\\rtf1 a\\*\\*\\* b}c"); }, "a"},
    {"PageBreaksOnly", [] { return "{\\rtf1 " + Repeat("\\page ", 1000) + "}"; }, ""},
};

class RichEditDamaged : public testing::TestWithParam<TDamagedCase> {};

TEST_P(RichEditDamaged, ReadsLaysOutAndDrawsWhatItCan)
{
    TRichEditDocument document;
    document.Load(GetParam().Make());
    // Latin-1 is enough here because every Keeps text is plain ASCII.
    const QString keeps = QString::fromLatin1(GetParam().Keeps);
    if (!keeps.isEmpty()) {
        // Paragraph separators are removed before the search, so only the characters themselves
        // must survive, in order.
        EXPECT_TRUE(document.PlainText().remove(QChar(0x2029)).contains(keeps))
            << document.PlainText().left(200).toStdString();
    }
    // 200 pixels at 96 per inch is just over two inches, and rect is 2880 twips, exactly two
    // inches, so the whole rectangle lands on the device.
    TImageDevice device(200, 200, 96, 96);
    const TRect rect{0, 0, 2880, 2880};
    int32_t start = 0;
    int pieces = 0;
    // Each DrawRange must move start forward. The ASSERT stops the test on a range that does not
    // advance, and the cap of 100000 pieces also bounds the loop.
    while (start < document.TextLength() && pieces < 100000) {
        // An end of -1 sets no end character, so only the rectangle limits each piece.
        const TRichEditRange range = document.DrawRange(&device, 96, 96, start, -1, rect);
        ASSERT_GT(range.NextChar, start);
        start = range.NextChar;
        ++pieces;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RichEditDamaged, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TDamagedCase>& Info) { return std::string(Info.param.Name); });

// The seeds of the RTF fuzz target and whatever fuzzing found there: each
// one reads and lays out.
TEST(RichEditDamaged, FuzzSeedsRead)
{
    // The folder is found relative to the test data directory; each regular file in it is one
    // seed, read as raw bytes.
    const QDir folder(QStringLiteral(IVO_TEST_DATA_DIR "/../../../fuzz/corpus/richtext"));
    const QStringList files = folder.entryList(QDir::Files);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        TRichEditDocument document;
        document.Load(file.readAll());
        // Only layout runs here, and the check asks only for a non-negative NextChar: loading and
        // laying out each seed must return.
        const TRichEditRange range = document.FormatRange(0, -1, TRect{0, 0, 2880, 2880});
        EXPECT_GE(range.NextChar, 0) << name.toStdString();
    }
}

}  // namespace
}  // namespace ivo
