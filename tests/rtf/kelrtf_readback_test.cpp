// Documents written by the project's RTF writer read back by the rich-edit
// service: the text, its fonts and styles, tabs and paragraphs come back.

#include "host/richedit.h"
#include "rtf/kelrtf.h"
#include "rtf_support.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace ivo {
namespace {

// Returns a font owned by the caller, which passes it to SetFont by reference.
std::unique_ptr<TFont> MakeFont(const QString& Name, int Size, TFontStyles Style = {})
{
    auto font = std::make_unique<TFont>();
    font->SetName(Name);
    font->SetSize(Size);
    font->SetStyle(Style);
    return font;
}

// Document.find selects the text. The cursor goes one character past the selection start because
// QTextCursor::charFormat gives the format of the character before the cursor, here the text's
// first character.
QTextCharFormat FormatOf(const QTextDocument& Document, const QString& Text)
{
    const QTextCursor found = Document.find(Text);
    EXPECT_FALSE(found.isNull()) << Text.toStdString();
    // QTextCursor needs a non-const document, though the cursor only reads from it.
    QTextCursor at(const_cast<QTextDocument*>(&Document));
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

TEST(RtfWriterReadBack, TextFontsStylesAndParagraphsComeBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.rtf"));
    {
        TKelRtfFile rtf(path);
        const auto title = MakeFont(QStringLiteral("Times New Roman"), 18, TFontStyles{fsBold});
        const auto body = MakeFont(QStringLiteral("Arial"), 10);
        const auto note = MakeFont(QStringLiteral("Courier New"), 9, TFontStyles{fsItalic, fsUnderline});
        rtf.ParagraphDefault();
        rtf.SetFont(*title);
        rtf.TextOut(QStringLiteral("Quarterly report"));
        rtf.NewParagraph();
        rtf.ParagraphDefault();
        // The second argument is the alignment: 0 is a left stop and 2 a right stop, as the tab
        // list checked below shows.
        rtf.DefineTab(2880, 0);
        rtf.DefineTab(7200, 2);
        rtf.SetFont(*body);
        rtf.Tab();
        // Braces, a backslash and characters outside ASCII must come back as text, not as RTF
        // syntax.
        rtf.TextOut(QStringLiteral("Café {north} \\ 10 €"));
        rtf.Tab();
        rtf.TextOut(QStringLiteral("12,50"));
        rtf.NewParagraph();
        rtf.ParagraphDefault();
        rtf.SetFont(*note);
        // The line break inside the text must stay a line break within the paragraph.
        rtf.TextOut(QStringLiteral("Line one\nline two \u0416"));
        rtf.NewParagraph();
        rtf.Finish();
    }
    TRichEditDocument document;
    document.Load(test::FileBytes(path));
    const QString text = document.PlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"\tCaf\u00e9 {north} \\ 10 \u20ac\t12,50"))) << text.toStdString();
    // The line break comes back as U+2028, a line separator inside the same block.
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"Line one\u2028line two \u0416"))) << text.toStdString();
    const QTextDocument& d = document.Document();
    const QTextCharFormat title = FormatOf(d, "Quarterly");
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    // 18 points times 20 is 360, the twips per point that RTF sizes are counted in.
    EXPECT_EQ(title.property(QTextFormat::FontPixelSize).toInt(), 18 * 20);
    const QTextCharFormat note = FormatOf(d, "Line one");
    EXPECT_TRUE(note.fontItalic());
    EXPECT_TRUE(note.fontUnderline());
    // The face comes back under the name the reader resolved for Courier New.
    EXPECT_EQ(note.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Mono"));
    // The tab stops the writer defined, counted from the margin.
    const QList<QTextOption::Tab> tabs = d.find(QStringLiteral("12,50")).block().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].position, 2880);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    // And it lays out: everything fits a page.
    EXPECT_EQ(document.FormatRange(0, -1, TRect{0, 0, 9000, 14000}).NextChar, document.TextLength());
}

}  // namespace
}  // namespace ivo
