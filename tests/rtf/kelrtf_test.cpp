/*
 * Checks TKelRtfFile, the RTF writer: the header with its font table and paper words, font groups,
 * tab stops, rich-text inserts, text escaping, borders and frames. Body words collect in the
 * buffer that Stream() returns, while fonts used along the way go into FontList(). Finish then
 * writes the header, font table and body to the file, closing any group still open. Until then an
 * older file at the path stays in place. Destroying an unfinished writer finishes it, whereas
 * Discard drops the new document. Many tests read the written file back through unrtf to check
 * what a reader makes of it.
 */
#include "rtf/kelrtf.h"

#include "host/sysutils.h"
#include "printing/ivosetup.h"
#include "printing/psetup.h"
#include "rtf_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ivo {
namespace {

using test::FileBytes;
using test::UnrtfText;

// Fonts are not copied (they carry change notification): a test holds one.
std::unique_ptr<TFont> MakeFont(const QString& Name, int Size, TFontStyles Style = {}, TFontPitch Pitch = fpDefault)
{
    auto font = std::make_unique<TFont>();
    font->SetName(Name);
    font->SetSize(Size);
    font->SetStyle(Style);
    font->SetPitch(Pitch);
    return font;
}

// Each test gets its own temporary folder, removed with it, and writes to doc.rtf inside.
class RtfFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("doc.rtf"));

    // A4 in millimetres with 20 mm margins and the driver's A4 code.
    static std::unique_ptr<TKelPageSetup> A4Setup()
    {
        auto setup = std::make_unique<TKelPageSetup>();
        setup->SetUnits(unitMiliMeters);
        setup->SetSize(psA4);
        setup->SetWidth(210);
        setup->SetHeight(297);
        setup->SetLeftMargin(20);
        setup->SetRightMargin(20);
        setup->SetTopMargin(20);
        setup->SetBottomMargin(20);
        // The printer's paper number 9 is written as \psz9 in the header.
        setup->IvoPrinterSetup()->SetPaperSize(9);
        return setup;
    }

    // Finish must come first: the file holds the new document only once Finish has written it.
    QByteArray Finished(TKelRtfFile& Rtf)
    {
        Rtf.Finish();
        return FileBytes(Path);
    }
};

// 210 mm is 8.2677 inches, 11905.5 twips: 11906. 20 mm is 1133.9: 1134.
TEST_F(RtfFileTest, EmptyDocumentHasHeaderOneFontAndTheBodyStart)
{
    TKelRtfFile rtf(Path);
    std::unique_ptr<TKelPageSetup> setup = A4Setup();
    rtf.SetPageSetup(setup.get());
    // The header keeps one default font, Arial as \f1. \fs16 is 8 points, since RTF sizes are in
    // half points.
    EXPECT_EQ(Finished(rtf), QByteArray("{\\rtf1\\ansi {\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 Arial;}}"
                                        "\\paperh16838\\paperw11906\\psz9"
                                        "\\margl1134\\margr1134\\margt1134\\margb1134 "
                                        "\\pard\\plain\\f1\\fs16 }"));
    EXPECT_EQ(UnrtfText(Path), QString());
}

struct PaperCase {
    const char* Name;
    TKelPaperSize Size;
    TKelPaperOrientation Orientation;
    // Width, height and margin are in inches, and every margin takes the same value.
    double Width, Height, Margin;  // inches
    const char* Header;            // after the font table
};

class RtfPaperTest : public RtfFileTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(RtfPaperTest, PaperAndMarginsAreTwips)
{
    const PaperCase& c = GetParam();
    TKelPageSetup setup;
    setup.SetUnits(unitInches);
    setup.SetSize(c.Size);
    setup.SetOrientation(c.Orientation);
    setup.SetWidth(c.Width);
    setup.SetHeight(c.Height);
    // One pointer-to-member loop sets all four margins to the same value.
    for (auto set : {&TKelPageSetup::SetLeftMargin, &TKelPageSetup::SetRightMargin, &TKelPageSetup::SetTopMargin,
                     &TKelPageSetup::SetBottomMargin})
        (setup.*set)(c.Margin);
    // Paper number 256 for the custom size and 1 otherwise, so \psz256 and \psz1 appear in the
    // header.
    setup.IvoPrinterSetup()->SetPaperSize(c.Size == psCustom ? 256 : 1);
    TKelRtfFile rtf(Path);
    rtf.SetPageSetup(&setup);
    const QByteArray document = Finished(rtf);
    // Compares only what lies between the end of the font table and the first \pard.
    const qsizetype start = document.indexOf("}}") + 2;
    EXPECT_EQ(document.mid(start, document.indexOf("\\pard") - start), QByteArray(c.Header));
}

INSTANTIATE_TEST_SUITE_P(
    Papers, RtfPaperTest,
    ::testing::Values(
        // Standard sizes name the height first.
        PaperCase{"Letter", psLetter, poPortrait, 8.5, 11, 0.5,
                  "\\paperh15840\\paperw12240\\psz1\\margl720\\margr720\\margt720\\margb720 "},
        // A custom size names the width first.
        PaperCase{"Custom", psCustom, poPortrait, 5, 7, 0.25,
                  "\\paperw7200\\paperh10080\\psz256\\margl360\\margr360\\margt360\\margb360 "},
        // The printer's own paper: no paper words at all; zero margins are bare words.
        PaperCase{"UseCurrent", psUseCurrent, poPortrait, 8.5, 11, 0,
                  "\\margl\\margr\\margt\\margb "},
        PaperCase{"Landscape", psLetter, poLandscape, 11, 8.5, 1,
                  "\\paperh12240\\paperw15840\\psz1\\margl1440\\margr1440\\margt1440\\margb1440\\landscape "}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(RtfFileTest, SameFaceInBoldSharesTheFontTableEntry)
{
    TKelRtfFile rtf(Path);
    rtf.SetFont(*MakeFont(QStringLiteral("Arial"), 10));
    rtf.TextOut(QStringLiteral("plain"));
    rtf.SetFont(*MakeFont(QStringLiteral("Arial"), 10, TFontStyles{fsBold}));
    rtf.TextOut(QStringLiteral("bold"));
    // Styles do not count as a new face: the list keeps one entry.
    EXPECT_EQ(rtf.FontList().size(), 1u);
    const QByteArray body = rtf.Stream();
    EXPECT_TRUE(body.contains("{\\plain\\f1\\fs20 plain}{\\plain\\f1\\fs20\\b bold")) << body.constData();
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("plain<b>bold</b>"));
}

TEST_F(RtfFileTest, SameFaceWithAnotherPitchIsAnotherEntry)
{
    TKelRtfFile rtf(Path);
    rtf.SetFont(*MakeFont(QStringLiteral("Courier New"), 10, {}, fpFixed));
    rtf.SetFont(*MakeFont(QStringLiteral("Courier New"), 10, {}, fpVariable));
    // Three entries: the default Arial at \f1, then the two Courier New entries.
    ASSERT_EQ(rtf.FontList().size(), 3u);
    const QByteArray document = Finished(rtf);
    EXPECT_TRUE(document.contains("{\\f2\\fnil\\fcharset0\\fprq1 Courier New;}{\\f3\\fnil\\fcharset0\\fprq2 Courier New;}"))
        << document.constData();
}

TEST_F(RtfFileTest, AnUnchangedFontOpensNoGroup)
{
    TKelRtfFile rtf(Path);
    const QByteArray before = rtf.Stream();
    // A default TFont matches the font already in effect, so nothing is written and no group is
    // opened.
    rtf.SetFont(TFont());
    EXPECT_EQ(rtf.Stream(), before);
    EXPECT_EQ(rtf.BraceCount(), 0);
}

// A paragraph starts in the first font outside any group. When a label in
// the first face was bold, that run is bold too; a plain label after it
// must not inherit the bold.
TEST_F(RtfFileTest, APlainRunAfterABoldParagraphStartIsPlain)
{
    // The first paragraph opens a bold group in the default face. The second paragraph's plain run
    // must not stay inside it.
    TKelRtfFile rtf(Path);
    rtf.ParagraphDefault();
    rtf.SetFont(*MakeFont(QStringLiteral("Arial"), 8, TFontStyles{fsBold}));
    rtf.TextOut(QStringLiteral("Head"));
    rtf.NewParagraph();
    rtf.ParagraphDefault();
    rtf.SetFont(*MakeFont(QStringLiteral("Arial"), 8));
    rtf.TextOut(QStringLiteral("body"));
    rtf.NewParagraph();
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("<b>Head\n</b>body\n"));
}

// The group count cannot go below zero, and an unmatched PopBrace writes no closing brace.
TEST_F(RtfFileTest, PopBraceWithoutAGroupWritesNothing)
{
    TKelRtfFile rtf(Path);
    const QByteArray before = rtf.Stream();
    rtf.PopBrace();
    EXPECT_EQ(rtf.Stream(), before);
    EXPECT_EQ(rtf.BraceCount(), 0);
    rtf.PushBrace();
    rtf.PushBrace();
    rtf.PopBrace();
    EXPECT_EQ(rtf.BraceCount(), 1);
    // Finishing closes the group still open, then the document.
    EXPECT_TRUE(Finished(rtf).endsWith("{{}}}"));
}

struct TabCase {
    const char* Name;
    int32_t XPos;
    TKelTabAlignment Alignment;
    const char* Written;
};

class RtfTabTest : public RtfFileTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(RtfTabTest, DefineTabWritesKindThenPosition)
{
    TKelRtfFile rtf(Path);
    // Only what DefineTab adds to the buffer is compared.
    const qsizetype start = rtf.Stream().size();
    rtf.DefineTab(GetParam().XPos, int(GetParam().Alignment));
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray(GetParam().Written));
}

INSTANTIATE_TEST_SUITE_P(Tabs, RtfTabTest,
                         ::testing::Values(TabCase{"Right", 2880, TKelTabAlignment::taRight, "\\tqr\\tx2880 "},
                                           TabCase{"Centre", 1440, TKelTabAlignment::taCenter, "\\tqc\\tx1440 "},
                                           TabCase{"Left", 720, TKelTabAlignment::taLeft, "\\tx720 "},
                                           // The margin needs no stop.
                                           TabCase{"Zero", 0, TKelTabAlignment::taLeft, ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// unrtf reads each Tab() back as a tab character before its text.
TEST_F(RtfFileTest, TabsStandWhereTheyAreDefined)
{
    TKelRtfFile rtf(Path);
    rtf.ParagraphDefault();
    rtf.DefineTab(1440, int(TKelTabAlignment::taLeft));
    rtf.DefineTab(4320, int(TKelTabAlignment::taRight));
    rtf.Tab();
    rtf.TextOut(QStringLiteral("left"));
    rtf.Tab();
    rtf.TextOut(QStringLiteral("right"));
    rtf.NewParagraph();
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("\tleft\tright\n"));
}

// A row of labels: each defines its stop, then each tabs to it and writes
// its text. A word processor's tab goes to the first stop beyond the text
// so far, so a stop at the margin or at a place already reached must not
// cost a tab: the texts after it would all move one column on.
struct RowCase {
    const char* Name;
    // Position and alignment of each label's stop, in the order the labels define them.
    std::vector<std::pair<int32_t, TKelTabAlignment>> Stops;
    const char* Stopped;    // the \tx words written
    const char* Text;       // as unrtf reads the paragraph
};

class RtfRowTest : public RtfFileTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RtfRowTest, EachTextGoesToItsOwnStop)
{
    TKelRtfFile rtf(Path);
    rtf.ParagraphDefault();
    const qsizetype start = rtf.Stream().size();
    for (const auto& [xPos, alignment] : GetParam().Stops)
        rtf.DefineTab(xPos, int(alignment));
    QByteArray stops = rtf.Stream().mid(start);
    // Any \plain\f1\fs16 font reset among the stops is removed, so only the tab words are
    // compared.
    stops.replace("\\plain\\f1\\fs16 ", "");
    EXPECT_EQ(stops, QByteArray(GetParam().Stopped));
    // Label i writes the letter 'a' + i, so a, b and c show which stop each text reached.
    for (size_t i = 0; i < GetParam().Stops.size(); ++i) {
        rtf.Tab();
        rtf.TextOut(QString(QChar(u'a' + int(i))));
    }
    rtf.NewParagraph();
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QString::fromLatin1(GetParam().Text));
}

constexpr TKelTabAlignment Left = TKelTabAlignment::taLeft;
constexpr TKelTabAlignment Right = TKelTabAlignment::taRight;
constexpr TKelTabAlignment Centre = TKelTabAlignment::taCenter;

INSTANTIATE_TEST_SUITE_P(
    Rows, RtfRowTest,
    ::testing::Values(RowCase{"Columns", {{1440, Left}, {4320, Right}}, "\\tx1440 \\tqr\\tx4320 ", "\ta\tb\n"},
                      RowCase{"FirstAtTheMargin", {{0, Left}, {1440, Left}, {2880, Right}}, "\\tx1440 \\tqr\\tx2880 ",
                              "a\tb\tc\n"},
                      RowCase{"SharedLeftEdge", {{1440, Left}, {1440, Left}, {2880, Left}}, "\\tx1440 \\tx2880 ",
                              "\ta b\tc\n"},
                      RowCase{"TwoAtTheMargin", {{0, Left}, {0, Left}, {2880, Centre}}, "\\tqc\\tx2880 ",
                              "a b\tc\n"},
                      // A right edge before an earlier left edge: overlapping
                      // labels run on after a space.
                      RowCase{"Behind", {{2880, Left}, {2000, Right}, {4000, Left}},
                              "\\tx2880 \\tqr\\tx2000 \\tx4000 ", "\ta b\tc\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(RtfFileTest, EveryParagraphCountsItsOwnStops)
{
    TKelRtfFile rtf(Path);
    // The stop count starts again at each ParagraphDefault. Otherwise "two" would be written after
    // a tab, as the first paragraph's stops would still count.
    for (const char* text : {"one", "two"}) {
        rtf.ParagraphDefault();
        rtf.DefineTab(0, int(Left));
        rtf.DefineTab(1440, int(Left));
        rtf.Tab();
        rtf.TextOut(QString::fromLatin1(text));
        rtf.Tab();
        rtf.TextOut(QStringLiteral("x"));
        rtf.NewParagraph();
    }
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("one\tx\ntwo\tx\n"));
}

// Rich text: the document's paragraphs after the row, in the column given,
// with its fonts and colours in the document's tables.
TEST_F(RtfFileTest, RichTextFollowsTheRowInItsColumn)
{
    TKelRtfFile rtf(Path);
    std::unique_ptr<TKelPageSetup> setup = A4Setup();
    rtf.SetPageSetup(setup.get());
    rtf.ParagraphDefault();
    rtf.TextOut(QStringLiteral("row"));
    const auto label = MakeFont(QStringLiteral("Arial"), 10);
    // The inserted document brings its own font and colour tables. Its faces join the writer's
    // font table, and its \cf1 keeps pointing at the copied colour.
    rtf.RichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Courier New;}}"
                 "{\\colortbl;\\red200\\green0\\blue0;}"
                 "\\f0\\fs24 Plain {\\b bold} {\\cf1 red}\\par\\qc {\\f1\\fs20 centred}\\par}",
                 *label, false, 1440, 2880);
    rtf.NewParagraph();
    rtf.ParagraphDefault();
    rtf.TextOut(QStringLiteral("next"));
    rtf.NewParagraph();
    const QByteArray document = Finished(rtf);
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("row\nPlain <b>bold</b> red\ncentred\nnext\n"));
    // 170 mm between the margins are 9637.8 twips: the column ends 9638 −
    // 1440 − 2880 twips before the right margin.
    EXPECT_EQ(document.count("{\\pard\\li1440\\ri5318"), 2) << document.constData();
    EXPECT_TRUE(document.contains("\\qc ")) << document.constData();
    EXPECT_TRUE(document.contains("{\\colortbl;\\red200\\green0\\blue0;}")) << document.constData();
    EXPECT_TRUE(document.contains("\\cf1 red}")) << document.constData();
    EXPECT_TRUE(document.contains("\\fs24\\b bold}")) << document.constData();
    EXPECT_TRUE(document.contains("\\fs20 centred}")) << document.constData();
    // Two faces more in the font table (as the fonts installed name them).
    EXPECT_TRUE(document.contains("{\\f3\\f")) << document.constData();
    EXPECT_FALSE(document.contains("{\\f4\\f")) << document.constData();
}

TEST_F(RtfFileTest, RichTextTakesThePlaceOfAnEmptyRowAndTheLabelsFont)
{
    TKelRtfFile rtf(Path);
    rtf.ParagraphDefault();
    const auto label = MakeFont(QStringLiteral("Courier New"), 9, TFontStyles{fsItalic});
    // Not RTF: the text is taken as plain, each \r\n ends a paragraph, and the label's italic
    // 9-point font applies to both lines.
    rtf.RichText("plain text\r\nsecond line", *label, true, 0, 0);
    rtf.NewParagraph();
    const QByteArray document = Finished(rtf);
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("<i>plain text</i>\n<i>second line</i>\n"));
    // \fs18 is 9 points in half points.
    EXPECT_TRUE(document.contains("\\fs18\\i plain text}")) << document.constData();
    EXPECT_FALSE(document.contains("\\ri")) << "no column width: to the right margin";
}

TEST_F(RtfFileTest, TextLongerThan300CharactersIsWrittenWhole)
{
    QString text;
    // Adds numbered words until the text reaches 1000 characters, well past 300.
    for (int i = 0; text.size() < 1000; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    TKelRtfFile rtf(Path);
    rtf.TextOut(text);
    // The whole text ends the buffer as one run.
    EXPECT_TRUE(rtf.Stream().endsWith(text.toLatin1()));
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), text);
}

// Backslashes and braces would end groups or start control words; a line
// break would vanish. Characters outside the code page must survive too.
TEST_F(RtfFileTest, ReportTextComesBackExactly)
{
    // Backslashes, braces, a literal \par and {\b x}, a line break, Latin-1, Windows code-page,
    // Greek and Chinese characters, and one character beyond 16 bits.
    const QString text = QStringLiteral("a\\b {c} \\par{\\b x}\nnext café €5 – "
                                        "Ελληνικά 中文 \U0001F600 end");
    TKelRtfFile rtf(Path);
    rtf.TextOut(text);
    rtf.Finish();
    QString expected = text;
    EXPECT_EQ(UnrtfText(Path), expected);
}

TEST_F(RtfFileTest, CharactersOutsideTheCodePageAreUnicodeWithAFallback)
{
    EXPECT_EQ(KelRtfEscapeText(QStringLiteral("é€α中")), QByteArray("\\'e9\\'80\\u945?\\u20013?"));
    // Beyond 16 bits: the two UTF-16 halves, as signed numbers.
    EXPECT_EQ(KelRtfEscapeText(QStringLiteral("\U0001F600")), QByteArray("\\u-10179?\\u-8704?"));
    // \r\n and a lone \r each become one \line, \t becomes \tab, and the control character 0x01 is
    // dropped.
    EXPECT_EQ(KelRtfEscapeText(QStringLiteral("a\r\nb\rc\td\x01")), QByteArray("a\\line b\\line c\\tab d"));
}

TEST_F(RtfFileTest, AStreamIsAnRtfFragmentWrittenAsItIs)
{
    TMemoryStream fragment;
    fragment.SetData("{\\i fragment}");
    // Position 5 lies inside the fragment, yet the fragment is written whole, from its first byte.
    fragment.SetPosition(5);
    TKelRtfFile rtf(Path);
    rtf.TextOutStream(fragment);
    EXPECT_TRUE(rtf.Stream().endsWith("{\\i fragment}"));
    rtf.Finish();
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("<i>fragment</i>"));
}

TEST_F(RtfFileTest, BordersAndPageBreaksStartTheParagraph)
{
    TKelRtfFile rtf(Path);
    // The border type and the page break are written by the next ParagraphDefault, right after
    // \pard.
    rtf.SetBorderType(rbtBox);
    rtf.StartBorder();
    rtf.SetPageBreak(true);
    qsizetype start = rtf.Stream().size();
    rtf.ParagraphDefault();
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray("\\pard \\page\\box\\brdrs \\plain\\f1\\fs16 "));
    rtf.SetPageBreak(false);
    start = rtf.Stream().size();
    rtf.EndBorder();
    // A box ends with an empty paragraph, so the next one is not drawn into it.
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray("\\pard\\plain\\f1\\fs16 \\par "));
    rtf.SetBorderType(rbtBottom);
    rtf.StartBorder();
    start = rtf.Stream().size();
    rtf.ParagraphDefault();
    rtf.EndBorder();
    // Bottom-border words follow \pard, and EndBorder for a bottom border writes nothing after the
    // paragraph.
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray("\\pard\\brdrb\\brdrs \\plain\\f1\\fs16 "));
}

TEST_F(RtfFileTest, FramesArePositionedInTwips)
{
    TKelRtfFile rtf(Path);
    qsizetype start = rtf.Stream().size();
    // The positions and the width are written unchanged as twips in \posx, \posy and \absw.
    rtf.StartFrame(720, 1440, 2880, 0);
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray("\\pard\\plain\\f1\\fs16 \\posyt\\phmrg\\posx720\\posy1440"
                                                  "\\absw2880\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0 "));
    start = rtf.Stream().size();
    rtf.EndFrame();
    // EndFrame ends the frame's paragraph and starts a fresh one in the default font.
    EXPECT_EQ(rtf.Stream().mid(start), QByteArray("\\par \\pard\\plain\\f1\\fs16 "));
}

// --- The file ---

TEST_F(RtfFileTest, AnOlderDocumentStaysUntilTheNewOneIsComplete)
{
    QFile old(Path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older document");
    old.close();
    {
        TKelRtfFile rtf(Path);
        rtf.TextOut(QStringLiteral("new"));
        // Text written before Finish has not replaced the older file.
        EXPECT_EQ(FileBytes(Path), QByteArray("older document"));
        rtf.Finish();
    }
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("new"));
}

TEST_F(RtfFileTest, ADiscardedDocumentLeavesTheOlderOneAndNoTemporaryFile)
{
    QFile old(Path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older document");
    old.close();
    {
        TKelRtfFile rtf(Path);
        rtf.TextOut(QStringLiteral("new"));
        // Discard drops the new document, so the destructor that follows finishes nothing.
        rtf.Discard();
    }
    EXPECT_EQ(FileBytes(Path), QByteArray("older document"));
    // Only doc.rtf is in the folder: no temporary file was left behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.rtf")});
}

TEST_F(RtfFileTest, FreeingAnUnfinishedWriterCompletesTheDocument)
{
    {
        TKelRtfFile rtf(Path);
        rtf.SetFont(*MakeFont(QStringLiteral("Arial"), 12, TFontStyles{fsItalic}));
        rtf.TextOut(QStringLiteral("kept"));
    }
    // The destructor closed the italic group and then the document.
    EXPECT_TRUE(FileBytes(Path).endsWith("kept}}"));
    EXPECT_EQ(UnrtfText(Path), QStringLiteral("<i>kept</i>"));
}

TEST_F(RtfFileTest, AFileThatCannotBeCreatedFailsAtOnceNamingIt)
{
    const QString missing = Dir.filePath(QStringLiteral("no/such/folder/doc.rtf"));
    // The constructor itself must throw, before any text is written, with the path in the message.
    try {
        TKelRtfFile rtf(missing);
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(missing)) << E.Message().toStdString();
    }
}

TEST_F(RtfFileTest, AWriteErrorIsRaisedByFinish)
{
    const QString folder = Dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/doc.rtf");
    TKelRtfFile rtf(path);
    rtf.TextOut(QStringLiteral("text"));
    // The folder vanishes after construction, so the new document cannot be stored.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_THROW(rtf.Finish(), Exception);
    // After the failure nothing is left at the path.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace ivo
