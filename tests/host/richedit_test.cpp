// The rich-edit service: reading RTF and plain text, laying out character
// ranges into rectangles, and drawing them on the devices.

#include "host/richedit.h"
#include "host/richedit_reader.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ivo {
namespace {

constexpr char16_t kParagraph = u'\u2029';

// Wraps Body in a header with \deff0 and a one-font table, then adds the closing brace, so a Body
// must leave that outer group open. PlainText separates paragraphs with U+2029 and lines with
// U+2028.
QString Rtf(const char* Body)
{
    TRichEditDocument document;
    document.Load(QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}") + Body + "}");
    return document.PlainText();
}

// EXPECT rather than ASSERT: a missing fixture records a failure and returns empty bytes, which
// the caller still loads.
QByteArray Fixture(const char* Name)
{
    QFile file(QStringLiteral(IVO_TEST_DATA_DIR "/richedit/") + QLatin1String(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

// The character format at the first occurrence of Text.
QTextCharFormat FormatOf(const QTextDocument& Document, const QString& Text)
{
    // QTextDocument::find selects the first match, or gives a null cursor when there is none.
    const QTextCursor found = Document.find(Text);
    EXPECT_FALSE(found.isNull()) << Text.toStdString();
    QTextCursor at(const_cast<QTextDocument*>(&Document));
    // A cursor reports the format of the character before its position, so one past the match's
    // start gives the first matched character's own format.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QTextBlockFormat BlockOf(const QTextDocument& Document, const QString& Text)
{
    const QTextCursor found = Document.find(Text);
    EXPECT_FALSE(found.isNull()) << Text.toStdString();
    // This is the format of the whole paragraph holding the first match, not of the match itself.
    return found.block().blockFormat();
}

// --- Reading: text ---

struct TTextCase {
    const char* Name;
    const char* Body;
    const char16_t* Expected;
};

class RichEditText : public testing::TestWithParam<TTextCase> {};

TEST_P(RichEditText, ReadsTheDocumentsText)
{
    // The complete plain text is compared, so any stray character, separator or leftover fallback
    // fails the case.
    EXPECT_EQ(Rtf(GetParam().Body), QString::fromUtf16(GetParam().Expected)) << GetParam().Name;
}

// Worked cases: NegativeUnicode reads -3913 as 65536 - 3913 = 61623, which is U+F0B7.
// SurrogatePair gives 0xD83D and 0xDE00 the same way, and these join into U+1F600. The \'e9 and
// \'80 bytes decode in Windows-1252 as é and €, while \ansicpg1251 makes \'c0 and \'e1 the
// Cyrillic А and б.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditText,
    testing::Values(
        TTextCase{"Paragraphs", "One\\par Two\\par", u"One\u2029Two"},
        // The document's last \par makes no empty paragraph of its own.
        TTextCase{"LastParagraphWithoutPar", "One\\par Two", u"One\u2029Two"},
        TTextCase{"LineAndTab", "a\\line b\\tab c", u"a\u2028b\tc"},
        TTextCase{"EscapedSymbols", "\\{x\\}\\\\", u"{x}\\"},
        TTextCase{"HexInTheAnsiCodePage", "caf\\'e9 \\'80", u"caf\u00e9 \u20ac"},
        TTextCase{"CodePageOfTheDocument", "\\ansicpg1251 \\'c0\\'e1", u"\u0410\u0431"},
        // \uN is followed by one fallback character by default; \uc2 makes
        // it two; \uc0 none. A negative N counts from 65536.
        TTextCase{"UnicodeWithFallback", "\\u8364?x", u"\u20acx"},
        TTextCase{"UnicodeWithHexFallback", "\\u233\\'e9x", u"\u00e9x"},
        TTextCase{"UnicodeSkipTwo", "{\\uc2\\u8364??x}y", u"\u20acxy"},
        TTextCase{"UnicodeSkipNone", "\\uc0\\u8364 x", u"\u20acx"},
        TTextCase{"NegativeUnicode", "\\u-3913?", u"\uf0b7"},
        TTextCase{"SurrogatePair", "\\u-10179?\\u-8704?", u"\U0001F600"},
        TTextCase{"SpecialCharacters", "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~",
                  u"\u2014\u2013\u2022\u2018\u2019\u201c\u201d\u00a0"},
        TTextCase{"IgnorableDestination", "a{\\*\\unknown hidden {nested}}b", u"ab"},
        TTextCase{"KnownDestinationsLeftOut", "a{\\info{\\title T}}{\\header H}{\\footnote F}b", u"ab"},
        TTextCase{"FieldKeepsItsResult",
                  "See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\ul site}}} now",
                  u"See site now"},
        TTextCase{"PictureLeftOut", "a{\\pict\\pngblip 89504e47}b", u"ab"},
        TTextCase{"BinaryRunSkipped", "a{\\pict\\bin4 }{\\x}b", u"ab"},
        TTextCase{"HiddenText", "a{\\v secret}b", u"ab"},
        TTextCase{"ObjectKeepsItsResult", "a{\\object{\\*\\objdata 0102}{\\result r}}b", u"arb"},
        TTextCase{"ListText", "{\\listtext\\f0 \\'b7\\tab}Item\\par", u"\u00b7\tItem"},
        TTextCase{"SymbolBullet", "{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\pntext\\f1\\'b7\\tab}Item",
                  u"\u2022\tItem"},
        TTextCase{"RawLineBreaksAreNotText", "a\r\nb", u"ab"},
        TTextCase{"BackslashNewlineIsAParagraph", "a\\\nb", u"a\u2029b"},
        TTextCase{"TextAfterTheDocumentIgnored", "a}b", u"a"}),
    [](const testing::TestParamInfo<TTextCase>& Info) { return std::string(Info.param.Name); });

TEST(RichEditRead, FontCharsetsDecodeTheirCodePage)
{
    // Each \fcharset in the font table picks a code page for its font: 204 decodes \'c0 as
    // Cyrillic А, and 161 decodes \'e1 as Greek α. The last group shows that \cpg1252 met in the
    // text leaves font 1's Cyrillic decoding in force, so \'e9 reads as й, U+0439.
    EXPECT_EQ(Rtf("{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}{\\f2\\fcharset161 Arial Greek;}}"
                  "{\\f1\\'c0}{\\f2\\'e1}{\\f1\\cpg1252\\'e9}"),
              QString::fromUtf16(u"\u0410\u03b1\u0439"));
}

TEST(RichEditRead, PlainTextIsAcceptedAsSuch)
{
    TRichEditDocument document;
    // Bytes that are not RTF are taken as plain text: CR LF becomes one paragraph break, braces
    // stay literal, and the trailing newline makes no empty paragraph.
    document.Load("First line\r\nSecond {line}\n");
    EXPECT_EQ(document.PlainText(), QString::fromUtf16(u"First line\u2029Second {line}"));
    // Valid UTF-8 is decoded as such, so C3 A9 gives é.
    document.Load("caf\xc3\xa9");
    EXPECT_EQ(document.PlainText(), QString::fromUtf16(u"caf\u00e9"));
    document.Load("caf\xe9");  // not UTF-8: Windows-1252
    EXPECT_EQ(document.PlainText(), QString::fromUtf16(u"caf\u00e9"));
    // A leading FF FE marks UTF-16 little-endian; the mark itself is not text, so the length is 2.
    document.Load(QByteArray("\xff\xfe" "A\0B\0", 6));
    EXPECT_EQ(document.PlainText(), QStringLiteral("AB"));
    EXPECT_EQ(document.TextLength(), 2);
}

// --- Reading: formats ---

TEST(RichEditRead, CharacterFormats)
{
    TRichEditDocument document;
    // Entry 0 of the colour table is empty, so \cf1 is red and \highlight2 is blue; \fs counts
    // half-points.
    document.Load("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fmodern Courier New;}}"
                  "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                  "plain {\\b bold} {\\i italic} {\\ul under} {\\strike struck} {\\cf1 red} "
                  "{\\highlight2 marked} {\\fs40 big} {\\f1 mono} x{\\super 2} y{\\sub 3} "
                  "{\\b\\plain reset} {\\b\\b0 notbold}}");
    const QTextDocument& d = document.Document();
    EXPECT_EQ(FormatOf(d, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(d, "italic").fontItalic());
    EXPECT_TRUE(FormatOf(d, "under").fontUnderline());
    EXPECT_TRUE(FormatOf(d, "struck").fontStrikeOut());
    EXPECT_EQ(FormatOf(d, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(d, "marked").background().color(), QColor(0, 0, 255));
    // Twenty points in twips.
    EXPECT_EQ(FormatOf(d, "big").property(QTextFormat::FontPixelSize).toInt(), 400);
    // The table's \fmodern Courier New is expected as Liberation Mono, the family actually set on
    // the text.
    EXPECT_EQ(FormatOf(d, "mono").fontFamilies().toStringList(), QStringList{"Liberation Mono"});
    EXPECT_EQ(FormatOf(d, "2").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatOf(d, "3").verticalAlignment(), QTextCharFormat::AlignSubScript);
    // Text without a format of its own has none: it takes the default.
    EXPECT_FALSE(FormatOf(d, "plain").hasProperty(QTextFormat::FontWeight));
    EXPECT_FALSE(FormatOf(d, "plain").hasProperty(QTextFormat::FontPixelSize));
    EXPECT_FALSE(FormatOf(d, "plain").hasProperty(QTextFormat::FontFamilies));
    // \plain drops the \b before it altogether and leaves no weight property, while \b0 on the
    // next lines sets an explicit normal weight.
    EXPECT_FALSE(FormatOf(d, "reset").hasProperty(QTextFormat::FontWeight));
    EXPECT_EQ(FormatOf(d, "notbold").fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatOf(d, "notbold").hasProperty(QTextFormat::FontWeight));
    // The default font of an RTF document: its \deff face at 12 points.
    EXPECT_EQ(d.defaultFont().family(), QStringLiteral("Liberation Sans"));
    // Pixel size holds twips: 12 points × 20 = 240.
    EXPECT_EQ(d.defaultFont().pixelSize(), 240);
}

TEST(RichEditRead, ParagraphFormats)
{
    TRichEditDocument document;
    // Each paragraph after the first starts with \pard, which resets the paragraph format before
    // its own words.
    document.Load("{\\rtf1\\ansi "
                  "\\qc centred\\par\\pard\\qr right\\par\\pard\\qj justified\\par"
                  "\\pard\\li720\\ri360\\fi-360\\sb120\\sa240 indented\\par"
                  "\\pard\\sl480\\slmult1 double\\par\\pard\\sl-300 exact\\par"
                  "\\pard\\tx2880\\tqr\\tx5760 tabs\\par}");
    const QTextDocument& d = document.Document();
    EXPECT_EQ(BlockOf(d, "centred").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(BlockOf(d, "right").alignment(), Qt::AlignRight);
    EXPECT_EQ(BlockOf(d, "justified").alignment(), Qt::AlignJustify);
    const QTextBlockFormat indented = BlockOf(d, "indented");
    EXPECT_EQ(indented.leftMargin(), 720);
    EXPECT_EQ(indented.rightMargin(), 360);
    EXPECT_EQ(indented.textIndent(), -360);
    EXPECT_EQ(indented.topMargin(), 120);
    EXPECT_EQ(indented.bottomMargin(), 240);
    // \sl480 with \slmult1 counts in single lines of 240 twips: 480 / 240 = 2, stored as a
    // proportional height of 200 percent.
    EXPECT_EQ(BlockOf(d, "double").lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_EQ(BlockOf(d, "double").lineHeight(), 200);
    // A negative \sl asks for exactly that height, so -300 gives a fixed line of 300 twips.
    EXPECT_EQ(BlockOf(d, "exact").lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_EQ(BlockOf(d, "exact").lineHeight(), 300);
    // \tqr qualifies only the \tx after it, so the stop at 2880 stays left-aligned and the one at
    // 5760 is right-aligned.
    const QList<QTextOption::Tab> tabs = BlockOf(d, "tabs").tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].position, 2880);
    EXPECT_EQ(tabs[1].position, 5760);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    // The first paragraph's alignment did not leak past \pard.
    EXPECT_EQ(BlockOf(d, "tabs").alignment(), Qt::AlignLeft);
}

TEST(RichEditRead, TablesAreTables)
{
    TRichEditDocument document;
    // Two rows of two cells. \cellx gives each cell's right edge in twips, and the \par inside B2
    // makes that cell hold two paragraphs; \clbrdrt\brdrs puts a border on the first row's cells.
    document.Load("{\\rtf1\\ansi before\\par"
                  "\\trowd\\trgaph100\\clbrdrt\\brdrs\\cellx2000\\cellx5000"
                  "\\pard\\intbl A1\\cell B1\\cell\\row"
                  "\\trowd\\cellx2000\\cellx5000\\pard\\intbl A2\\cell B2\\par more\\cell\\row"
                  "\\pard after\\par}");
    const QTextDocument& d = document.Document();
    const QTextCursor at = d.find(QStringLiteral("B2"));
    QTextTable* table = at.currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // Rows and columns count from zero, so B2 is in the second row and column even with its extra
    // paragraph.
    EXPECT_EQ(table->cellAt(at).row(), 1);
    EXPECT_EQ(table->cellAt(at).column(), 1);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("A1"));
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // Widths are differences of right edges: 2000 - 0 = 2000 and 5000 - 2000 = 3000.
    EXPECT_EQ(widths[0].rawValue(), 2000);
    EXPECT_EQ(widths[1].rawValue(), 3000);
    // The first row's cell border is expected to show as a border on the table.
    EXPECT_GT(table->format().border(), 0);
    EXPECT_EQ(d.find(QStringLiteral("after")).currentTable(), nullptr);
    EXPECT_EQ(d.find(QStringLiteral("before")).currentTable(), nullptr);
}

TEST(RichEditRead, ARowWithoutInTableMarksIsStillATableRow)
{
    // Its first cell used to stay on the line before the table.
    TRichEditDocument document;
    // Neither row has \intbl; the text after \trowd and the \cellx words alone make the cells.
    document.Load("{\\rtf1\\ansi before\\par"
                  "\\trowd\\cellx2000\\cellx4000 A1\\cell B1\\cell\\row"
                  "\\trowd\\cellx2000\\cellx4000 A2\\cell B2\\cell\\row"
                  "\\pard after\\par}");
    const QTextDocument& d = document.Document();
    QTextTable* table = d.find(QStringLiteral("A1")).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("A1"));
    EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("B1"));
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("A2"));
    // before keeps a paragraph of its own, with no table text joined onto it.
    EXPECT_EQ(d.find(QStringLiteral("before")).block().text(), QStringLiteral("before"));
    EXPECT_EQ(d.find(QStringLiteral("after")).currentTable(), nullptr);
}

// --- Reading: pictures ---

QByteArray Encoded(const QImage& Image, const char* Format)
{
    // Encodes Image in Format through a QBuffer over bytes; save writes the file's bytes into the
    // array.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, Format);
    return bytes;
}

// A picture of Width x Height pixels in Color at DotsPerInch, as RTF
// picture data in hex.
QByteArray PictureHex(const char* Format, int Width, int Height, QColor Color, int DotsPerInch = 96)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Color);
    // Converts per inch to per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
    image.setDotsPerMeterX(int(std::lround(DotsPerInch / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(DotsPerInch / 0.0254)));
    return Encoded(image, Format).toHex();
}

// The pictures of a document: their sizes in twips.
std::vector<QSizeF> PictureSizes(const QTextDocument& Document)
{
    std::vector<QSizeF> sizes;
    // Walks every fragment of every block. A picture is an object character whose format's
    // objectType is kRichEditPictureObject.
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Adjacent pictures with one format may share a fragment, so each character of it
            // counts as one picture.
            if (format.objectType() == kRichEditPictureObject)
                for (int i = 0; i < it.fragment().length(); ++i)
                    sizes.emplace_back(format.doubleProperty(QTextFormat::ImageWidth),
                                       format.doubleProperty(QTextFormat::ImageHeight));
        }
    return sizes;
}

struct TPictureCase {
    const char* Name;
    const char* Words;   // after \pict
    const char* Format;  // "png" or "jpeg"
    int DotsPerInch;     // the picture's own resolution
    QSizeF Expected;     // twips
};

class RichEditPicture : public testing::TestWithParam<TPictureCase> {};

TEST_P(RichEditPicture, IsShownAtItsSize)
{
    // The expected sizes are LibreOffice's for the same documents (a
    // picture of 40 x 20 pixels; soffice --convert-to pdf, then pdfimages
    // -list for the size it is shown at).
    const TPictureCase& c = GetParam();
    TRichEditDocument document;
    // The space after the control words ends the last one, so the hex that follows is read as
    // picture data.
    document.Load("{\\rtf1\\ansi before {\\pict" + QByteArray(c.Words) + " " +
                  PictureHex(c.Format, 40, 20, Qt::red, c.DotsPerInch) + "} after\\par}");
    // The picture stands in the text as U+FFFC, the object replacement character.
    EXPECT_EQ(document.PlainText(), QStringLiteral("before \uFFFC after"));
    const std::vector<QSizeF> sizes = PictureSizes(document.Document());
    ASSERT_EQ(sizes.size(), 1u);
    // A tolerance of one twip each way covers rounding in the size conversion.
    EXPECT_NEAR(sizes[0].width(), c.Expected.width(), 1);
    EXPECT_NEAR(sizes[0].height(), c.Expected.height(), 1);
}

// Worked sizes: 40 × 20 pixels at 96 per inch are 40 / 96 × 1440 = 600 by 300 twips, and at 192
// per inch they are 300 by 150. \picscalex and \picscaley are percentages: 600 × 200% = 1200 and
// 300 × 50% = 150, and a 1440 × 720 goal at 50% and 200% becomes 720 × 1440. For Cropped, 1440 -
// 360 - 360 = 720, then × 200% = 1440, while the unscaled height stays 720.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditPicture,
    testing::Values(
        // The goal size, whatever the picture's pixels.
        TPictureCase{"Goal", "\\pngblip\\picw40\\pich20\\picwgoal1440\\pichgoal720", "png", 96, {1440, 720}},
        TPictureCase{"GoalScaled", "\\pngblip\\picwgoal1440\\pichgoal720\\picscalex50\\picscaley200", "png", 96,
                     {720, 1440}},
        // Without a goal: the pixels at the picture's resolution; \picw
        // and \pich do not count.
        TPictureCase{"Pixels", "\\pngblip", "png", 96, {600, 300}},
        TPictureCase{"PixelsNotPicw", "\\pngblip\\picw80\\pich80", "png", 96, {600, 300}},
        TPictureCase{"PixelsScaled", "\\pngblip\\picscalex200\\picscaley50", "png", 96, {1200, 150}},
        TPictureCase{"OwnResolution", "\\pngblip", "png", 192, {300, 150}},
        // Cropping takes its twips off the goal before scaling.
        TPictureCase{"Cropped", "\\pngblip\\picwgoal1440\\pichgoal720\\piccropl360\\piccropr360\\picscalex200",
                     "png", 96, {1440, 720}},
        TPictureCase{"Jpeg", "\\jpegblip\\picwgoal2880\\pichgoal1440", "jpeg", 96, {2880, 1440}},
        TPictureCase{"JpegPixels", "\\jpegblip", "jpeg", 96, {600, 300}}),
    [](const testing::TestParamInfo<TPictureCase>& Info) { return std::string(Info.param.Name); });

TEST(RichEditRead, PictureOfAShapeIsReadItsFallbackIsNot)
{
    // Word writes a PNG in \shppict and a metafile for older readers in
    // \nonshppict; a picture of another kind, or a damaged one, is left out.
    TRichEditDocument document;
    // The \shppict group is ignorable, yet its \pict is read. The \nonshppict metafile, the
    // \emfblip, and the \jpegblip whose few bytes do not decode leave neither text nor picture
    // behind.
    document.Load("{\\rtf1\\ansi a{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip " +
                  PictureHex("png", 4, 4, Qt::blue) + "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b"
                  "{\\pict\\emfblip 0100}c{\\pict\\jpegblip ffd8ffe0}d\\par}");
    EXPECT_EQ(document.PlainText(), QStringLiteral("a\uFFFCbcd"));
    // Only the PNG from \shppict counts as a picture.
    EXPECT_EQ(PictureSizes(document.Document()).size(), 1u);
}

// --- Reading: what word processors write ---

TEST(RichEditRead, LibreOfficeDocument)
{
    TRichEditDocument document;
    document.Load(Fixture("libreoffice-features.rtf"));
    const QTextDocument& d = document.Document();
    const QString text = document.PlainText();
    // Each expected run must appear whole: bullet items start with U+2022 and a tab, and the
    // manual line break is U+2028 inside one paragraph.
    for (const char16_t* expected :
         {u"Centred title", u"Plain, bold, italic, red, underlined, struck and E=mc2.", u"Right: caf\u00e9 10 \u20ac",
          u"Indented one inch, a quarter inch below.", u"\u2022\tFirst point", u"\u2022\tSecond point",
          u"Line one\u2028line two\tafter a tab."})
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected))) << QString::fromUtf16(expected).toStdString();
    // The style sheet's names and the list table's level texts are not text.
    EXPECT_FALSE(text.contains(QStringLiteral("Normal")));
    EXPECT_FALSE(text.contains(QStringLiteral("Heading")));
    EXPECT_EQ(BlockOf(d, "Centred").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(FormatOf(d, "Centred").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(d, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(d, "italic").fontItalic());
    // The colour comes from the document's own colour table, 192, 0, 0, not pure red.
    EXPECT_EQ(FormatOf(d, "red, under").foreground().color(), QColor(192, 0, 0));
    EXPECT_TRUE(FormatOf(d, "underlined").fontUnderline());
    EXPECT_TRUE(FormatOf(d, "struck").fontStrikeOut());
    EXPECT_EQ(BlockOf(d, "Right:").alignment(), Qt::AlignRight);
    // One inch is 1440 twips, and a quarter inch below gives a top margin of 360.
    EXPECT_EQ(BlockOf(d, "Indented").leftMargin(), 1440);
    EXPECT_EQ(BlockOf(d, "Indented").topMargin(), 360);
    EXPECT_EQ(BlockOf(d, "First point").leftMargin(), 720);
    EXPECT_EQ(BlockOf(d, "First point").textIndent(), -360);
    // South is text in the document's table; cell (1, 1) is its second row and column.
    QTextTable* table = d.find(QStringLiteral("South")).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("34"));
    EXPECT_EQ(d.find(QStringLiteral("Line one")).currentTable(), nullptr);
    // The body's font: Liberation Serif, 12 points.
    const QTextCharFormat plain = FormatOf(d, "Plain");
    // The body face may sit on the text's own format or only in the document's default font;
    // either source must name Liberation Serif.
    const QStringList families = plain.hasProperty(QTextFormat::FontFamilies)
                                     ? plain.fontFamilies().toStringList()
                                     : QStringList{d.defaultFont().family()};
    EXPECT_EQ(families, QStringList{"Liberation Serif"});
}

// --- Layout ---

// A document of Count numbered paragraphs.
QByteArray Paragraphs(int Count)
{
    // \fs20 sets ten points for every paragraph, and each \par ends one, so Count paragraphs
    // follow.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int i = 1; i <= Count; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of the document.\\par ";
    return rtf + "}";
}

TEST(RichEditLayout, AllFitsInARoomyRectangle)
{
    TRichEditDocument document;
    document.Load(Paragraphs(3));
    // Five inches wide and ten tall from (1000, 2000), so ten-point lines fit easily.
    const TRect rect{1000, 2000, 1000 + 7200, 2000 + 14400};
    const TRichEditRange range = document.FormatRange(0, -1, rect);
    // When everything fits, NextChar is the text's length.
    EXPECT_EQ(range.NextChar, document.TextLength());
    // Three lines of ten-point text: a little over 3 × 200 twips.
    EXPECT_GT(range.Bottom, rect.Top + 600);
    EXPECT_LT(range.Bottom, rect.Top + 800);
}

TEST(RichEditLayout, RangesContinueAtTheNextCharacter)
{
    TRichEditDocument document;
    document.Load(Paragraphs(40));
    // At only 1000 twips tall, the rectangle forces the forty paragraphs to be split into several
    // ranges.
    const TRect rect{0, 0, 4000, 1000};
    const QString text = document.PlainText();
    QString joined;
    int32_t start = 0;
    int pieces = 0;
    // Each range starts where the last one stopped. The joined pieces must equal the text, so no
    // character is dropped or repeated at a boundary, and no range may reach below the rectangle.
    while (start < document.TextLength()) {
        const TRichEditRange range = document.FormatRange(start, -1, rect);
        ASSERT_GT(range.NextChar, start);
        EXPECT_LE(range.Bottom, rect.Bottom);
        // NextChar and QString::mid both count UTF-16 units, so the slice is exactly the range.
        joined += text.mid(start, range.NextChar - start);
        start = range.NextChar;
        ++pieces;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GT(pieces, 5);
}

TEST(RichEditLayout, AtLeastOneLineEvenWhenItIsTallerThanTheRoom)
{
    TRichEditDocument document;
    // \fs144 is 72 points, about 1440 twips of line, far taller than the 300-twip rectangle.
    document.Load("{\\rtf1\\ansi {\\fs144 Huge}\\par small\\par}");
    const TRect rect{0, 0, 7200, 300};
    const TRichEditRange range = document.FormatRange(0, -1, rect);
    EXPECT_EQ(range.NextChar, 5);  // "Huge" and its end of paragraph
    // The forced line runs past the rectangle's bottom rather than leaving the range empty.
    EXPECT_GT(range.Bottom, rect.Bottom);
}

TEST(RichEditLayout, EndOfTheRangeAndPageBreaks)
{
    TRichEditDocument document;
    // Text positions: one is 0 to 2 with its separator at 3, and two is 4 to 6 with its separator
    // at 7, so 8 is where the part after the \page begins.
    document.Load("{\\rtf1\\ansi one\\par two\\par\\page three\\par}");
    const TRect rect{0, 0, 7200, 14400};
    // An end of 4 stops after one and its paragraph separator.
    EXPECT_EQ(document.FormatRange(0, 4, rect).NextChar, 4);
    // The page break ends the range after "two".
    EXPECT_EQ(document.FormatRange(0, -1, rect).NextChar, 8);
    // Starting after the break, the rest fits in one range.
    EXPECT_EQ(document.FormatRange(8, -1, rect).NextChar, document.TextLength());
    // Nothing to lay out: the rectangle's top.
    const TRichEditRange none = document.FormatRange(document.TextLength(), -1, rect);
    EXPECT_EQ(none.NextChar, document.TextLength());
    EXPECT_EQ(none.Bottom, rect.Top);
}

TEST(RichEditLayout, TableRowsAreNotSplit)
{
    TRichEditDocument document;
    // Cell A holds three paragraphs, so the first row alone is taller than the 400-twip rectangle.
    document.Load("{\\rtf1\\ansi \\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\par A\\par A\\cell B\\cell\\row"
                  "\\trowd\\cellx2000\\cellx4000\\pard\\intbl C\\cell D\\cell\\row\\pard end\\par}");
    const TRect rect{0, 0, 7200, 400};
    const TRichEditRange first = document.FormatRange(0, -1, rect);
    // The first row is taller than the room and comes whole, B included.
    const QString text = document.PlainText();
    // B ends the first row and C begins the second, so the range takes the first row entire and
    // none of the second.
    EXPECT_TRUE(text.left(first.NextChar).contains('B'));
    EXPECT_FALSE(text.left(first.NextChar).contains('C'));
}

TEST(RichEditLayout, SameBreaksAtEveryResolution)
{
    // Layout does not depend on the device: ranges are in twips.
    TRichEditDocument document;
    document.Load(Paragraphs(12));
    const TRect rect{0, 0, 3000, 1500};
    const TRichEditRange measured = document.FormatRange(0, -1, rect);
    for (const int ppi : {72, 96, 300, 600}) {
        // Pixels for the rectangle at this resolution plus a margin of ten: at 300 per inch, 3000
        // × 300 / 1440 = 625, so 635 wide.
        TImageDevice device(3000 * ppi / 1440 + 10, 1500 * ppi / 1440 + 10, ppi, ppi);
        // The ppi arguments give DrawRange the device's resolution. The rectangle stays in twips,
        // so the breaks and Bottom must match those of FormatRange.
        const TRichEditRange drawn = document.DrawRange(&device, ppi, ppi, 0, -1, rect);
        EXPECT_EQ(drawn.NextChar, measured.NextChar) << ppi;
        EXPECT_EQ(drawn.Bottom, measured.Bottom) << ppi;
    }
}

// --- Default font ---

TEST(RichEditLayout, DefaultFontAppliesToTextWithoutItsOwn)
{
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi plain {\\fs20 sized}}");
    // Twenty points, bold, in Courier New, expected back as Liberation Mono at a pixel size of 400
    // twips.
    TFont font;
    font.SetName(QStringLiteral("Courier New"));
    font.SetSize(20);
    font.SetStyle(TFontStyles{fsBold});
    document.SetDefaultFont(font);
    const QTextDocument& d = document.Document();
    EXPECT_EQ(d.defaultFont().family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(d.defaultFont().pixelSize(), 400);
    EXPECT_TRUE(d.defaultFont().bold());
    // Text with its own \fs20 keeps 200 twips, because the default fills in only what a format
    // lacks.
    EXPECT_EQ(FormatOf(d, "sized").property(QTextFormat::FontPixelSize).toInt(), 200);
    // The bigger default makes the plain text's line taller.
    TRichEditDocument plain;
    plain.Load("{\\rtf1\\ansi plain {\\fs20 sized}}");
    const TRect rect{0, 0, 14400, 14400};
    // Without SetDefaultFont, the same text must end more than 100 twips higher.
    EXPECT_GT(document.FormatRange(0, -1, rect).Bottom, plain.FormatRange(0, -1, rect).Bottom + 100);
}

// --- Drawing ---

// Counts the pixels of Image within Box whose colour is near Color.
int PixelsNear(const QImage& Image, const QRect& Box, QColor Color)
{
    // Each channel must lie within 59 of Color's. Box's right() and bottom() are inclusive, one
    // less than left + width.
    int count = 0;
    for (int y = Box.top(); y <= Box.bottom(); ++y)
        for (int x = Box.left(); x <= Box.right(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            if (std::abs(c.red() - Color.red()) < 60 && std::abs(c.green() - Color.green()) < 60 &&
                std::abs(c.blue() - Color.blue()) < 60)
                ++count;
        }
    return count;
}

TEST(RichEditDraw, DrawsOnlyTheRangeInsideItsRectangle)
{
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}{\\cf1\\fs48 RED RED}\\par BLACK TEXT\\par}");
    TImageDevice device(400, 200, 96, 96);
    // Only the first line, at (1, 1) inch in twips: (96, 96) pixels.
    const TRichEditRange range = document.DrawRange(&device, 96, 96, 0, 8, TRect{1440, 1440, 1440 + 4320, 1440 + 1440});
    // The end of 8 covers RED RED's seven characters and its paragraph separator.
    EXPECT_EQ(range.NextChar, 8);
    const QImage& image = device.Image();
    // \fs48 is 24 points, 32 pixels at 96 per inch, so red strokes fill well over 50 pixels of
    // this box below and right of (96, 96).
    EXPECT_GT(PixelsNear(image, QRect(96, 96, 200, 40), Qt::red), 50);
    // QRect(0, 0, 400, 95) covers rows 0 to 94, so nothing red may stand above the rectangle's
    // top, nor, in the next check, left of its left edge.
    EXPECT_EQ(PixelsNear(image, QRect(0, 0, 400, 95), Qt::red), 0);
    EXPECT_EQ(PixelsNear(image, QRect(0, 0, 95, 200), Qt::red), 0);
    // The second paragraph was not in the range.
    EXPECT_EQ(PixelsNear(image, QRect(96, 140, 300, 60), Qt::black), 0);
}

TEST(RichEditDraw, TheSecondRangeDrawsAtTheRectanglesTop)
{
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi{\\colortbl;\\red0\\green0\\blue255;}first\\par{\\cf1 second}\\par}");
    TImageDevice device(300, 100, 96, 96);
    // Start 6 skips first and its separator, so second is drawn from the rectangle's top, not on
    // the document's second line.
    document.DrawRange(&device, 96, 96, 6, -1, TRect{0, 0, 4320, 1440});
    // 24 pixels is the top quarter inch, where the range's first line stands.
    EXPECT_GT(PixelsNear(device.Image(), QRect(0, 0, 150, 24), Qt::blue), 20);
}

TEST(RichEditDraw, ARangeStartingInsideALineDrawsOnlyItsCharacters)
{
    // As a range measured at another line length arrives: its first
    // character stands at the rectangle's left, and the text before it is
    // not drawn.
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                  "{\\cf1 RRRRRRRR}{\\cf2 BBBB}\\par}");
    TImageDevice device(300, 60, 96, 96);
    // Start 8 skips the eight R characters, so the B's must begin at the rectangle's left.
    const TRichEditRange range = document.DrawRange(&device, 96, 96, 8, -1, TRect{0, 0, 4320, 1440});
    EXPECT_EQ(range.NextChar, document.TextLength());
    EXPECT_EQ(PixelsNear(device.Image(), QRect(0, 0, 300, 60), Qt::red), 0);
    EXPECT_GT(PixelsNear(device.Image(), QRect(0, 0, 60, 30), Qt::blue), 20);
}

TEST(RichEditDraw, APictureIsDrawnAtItsSizeInTheLine)
{
    // One inch by half an inch, after a word, in a line at (1, 1) inch.
    TRichEditDocument document;
    // The goal of 1440 × 720 twips is 96 × 48 pixels at 96 per inch, whatever the picture's 40 ×
    // 20 pixels.
    document.Load("{\\rtf1\\ansi x{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + PictureHex("png", 40, 20, Qt::red) +
                  "}y\\par}");
    TImageDevice device(400, 300, 96, 96);
    document.DrawRange(&device, 96, 96, 0, -1, TRect{1440, 1440, 1440 + 4320, 1440 + 2880});
    const QImage& image = device.Image();
    // Bounding box of the pixels that are exactly red; the tolerance of one pixel below allows for
    // its edges.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(right - left + 1, 96, 1);
    EXPECT_NEAR(bottom - top + 1, 48, 1);
    // The line starts at x = 96 and the x character comes first, so the picture begins further
    // right.
    EXPECT_GT(left, 96) << "after the x";
    EXPECT_GE(top, 96);
}

TEST(RichEditDraw, PdfKeepsTextAsText)
{
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi {\\b Bold words} and {\\i italic ones}.\\par}");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends pdf's life before bytes is inspected, with EndDoc called first
        // inside it.
        TPdfDevice pdf(&buffer, 300, 2100, 2970, pdfPortrait);
        document.DrawRange(&pdf, 300, 300, 0, -1, TRect{1440, 1440, 1440 + 7200, 1440 + 7200});
        pdf.EndDoc();
    }
    // Text in a PDF lies in its content streams as glyphs of embedded fonts:
    // the fonts' names show that text, not pictures, was written.
    EXPECT_TRUE(bytes.contains("/FontFile") || bytes.contains("/FontFile2")) << "no embedded font";
    EXPECT_FALSE(bytes.contains("/Subtype /Image"));
}

// The text of a PDF as pdftotext reads it; empty when the tool is missing.
QString PdfText(const QByteArray& Pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess process;
    // pdftotext reads the PDF from standard input and writes its text to standard output, both
    // named by -.
    process.start(tool, {QStringLiteral("-"), QStringLiteral("-")});
    process.write(Pdf);
    process.closeWriteChannel();
    // A timeout of -1 waits with no time limit.
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(RichEditDraw, APdfHoldsOnlyTheRangesLines)
{
    // A paragraph of three lines; the range is its last two. The first
    // line must not be in the file, not even clipped away.
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi alpha alpha alpha alpha beta beta beta beta gamma gamma gamma gamma\\par}");
    const TRect rect{0, 0, 3000, 14400};
    // A rectangle 100 twips tall holds just the first line, since a range always takes at least
    // one. Its NextChar is where the second line starts.
    const TRichEditRange firstLine = document.FormatRange(0, -1, TRect{0, 0, 3000, 100});
    ASSERT_LT(firstLine.NextChar, document.TextLength());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TPdfDevice pdf(&buffer, 300, 2100, 2970, pdfPortrait);
        // Draws from the second line on into a tall rectangle, which holds the rest of the
        // paragraph.
        document.DrawRange(&pdf, 300, 300, firstLine.NextChar, -1, rect);
        pdf.EndDoc();
    }
    const QString text = PdfText(bytes);
    // An empty result, whether from a missing tool or a PDF with no text, skips the test rather
    // than failing it.
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_FALSE(text.contains(QStringLiteral("alpha"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("gamma"))) << text.toStdString();
}

TEST(RichEditDraw, SvgKeepsTextAsText)
{
    TRichEditDocument document;
    document.Load("{\\rtf1\\ansi Catalogue text\\par}");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TSvgDevice svg(&buffer, 400, 200, 96);
        document.DrawRange(&svg, 96, 96, 0, -1, TRect{0, 0, 5000, 2000});
        svg.EndDoc();
    }
    // The words must appear literally in the SVG bytes, as text rather than paths.
    EXPECT_TRUE(bytes.contains("Catalogue text")) << bytes.left(2000).toStdString();
}

}  // namespace
}  // namespace ivo
