#pragma once

// The RTF writer of rich-text runs. A band becomes one or more paragraphs, a
// label a tab stop and a run of text in its own font. The body is collected
// in memory while the report runs; Finish writes the complete document —
// header with the font table, paper size and margins, then the body — and
// only then replaces the file it names. All measures are twips (1/1440 inch).

#include "engine/kelwin.h"
#include "host/graphics.h"
#include "host/streams.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QSaveFile;

#pragma GCC visibility push(default)
namespace ivo {

class TKelPageSetup;
class TKelRtfFile;

// Scoped: the host's TAlignment already names a taCenter (with another value).
enum class TKelTabAlignment : uint8_t { taLeft, taCenter, taRight };

// One entry of the document's font table: a face with its pitch, and the
// last font assigned to it (style, size, colour).
class TKelRtfFont {
public:
    TKelRtfFont() = default;
    virtual ~TKelRtfFont() = default;
    TKelRtfFont(const TKelRtfFont&) = delete;
    TKelRtfFont& operator=(const TKelRtfFont&) = delete;

    // The host font takes Value's values; pitch and family, character set
    // and face name are read from its logical font.
    virtual void SetFont(const TFont& Value);
    // From another entry: its font. A null Source changes nothing.
    virtual void Assign(const TKelRtfFont* Source);
    // Style, point size, colour, pitch and face name (case-sensitive) equal.
    virtual bool FontSame(const TFont& Font) const;
    // Pitch and face name equal: the same font table entry serves both.
    virtual bool DefinitionSame(const TFont& Font) const;
    // The entry's font table definition: {\fN\fFAMILY\fcharset0\fprqP NAME;}
    virtual void WriteHeader(TStream& Stream) const;
    // The run of this font into the writer's body: \plain\fN\fsS, then \b,
    // \i and \ul as the style has them, then a space.
    void WriteFont(TKelRtfFile& RtfFile) const;

    int32_t Number() const { return FNumber; }
    void SetNumber(int32_t Value) { FNumber = Value; }
    uint8_t PitchAndFamily() const { return FPitchAndFamily; }
    uint8_t CharSet() const { return FCharSet; }
    const QString& Name() const { return FName; }
    const TFont& Font() const { return FFont; }

private:
    int32_t FNumber = 0;
    uint8_t FPitchAndFamily = 0;
    uint8_t FCharSet = 0;
    QString FName;
    TFont FFont;
};

// The family word of a font table entry ("nil", "roman", "swiss", "modern",
// "script", "decor") by the family half of a pitch-and-family value.
QByteArray KelRtfFamilyWord(uint8_t PitchAndFamily);

// Report text as RTF: backslashes and braces escaped, a line break as \line,
// a tab as \tab, characters of the Windows-1252 code page (the one \ansi
// declares) above 127 as \'hh, and every other character as \uN followed by
// the fallback "?" (characters beyond the 16-bit range as their two UTF-16
// halves). Other control characters are dropped: they have no meaning in a
// document and readers reject them.
QByteArray KelRtfEscapeText(const QString& Text);

class TKelRtfFile : public TKelRtfWriter {
public:
    // Opens a temporary file beside FileName that Finish renames into place,
    // so an existing document stays untouched until the new one is complete.
    // Raises an Exception naming the file when it cannot be created. The
    // first font table entry is the host's default font.
    explicit TKelRtfFile(const QString& FileName);
    // Finishes the document unless Finish or Discard ran; a write error is
    // lost there, which is why the run calls Finish itself.
    ~TKelRtfFile() override;
    TKelRtfFile(const TKelRtfFile&) = delete;
    TKelRtfFile& operator=(const TKelRtfFile&) = delete;

    // The own page setup takes Value's values; does not take ownership.
    void SetPageSetup(const TKelPageSetup* Value);
    const TKelPageSetup* PageSetup() const { return FPageSetup.get(); }

    // Appends Text (control words) to the body.
    void Write(const QByteArray& Text);
    // Appends report text, escaped (KelRtfEscapeText).
    void TextOut(const QString& Text) override;
    // Appends the whole of Stream, from its start, unchanged: an RTF fragment.
    virtual void TextOutStream(TStream& Stream);

    // The current font; a changed font starts a new group with its run.
    void SetFont(const TFont& Value) override;
    const TFont& Font() const { return FFont; }
    // Appends Font to the font table, numbered with the table's new length,
    // and makes it current.
    virtual void AddFont(const TFont& Font);
    TKelRtfFont* RtfFont() const { return FRtfFont; }
    virtual void SetRtfFont(TKelRtfFont* Value) { FRtfFont = Value; }
    const std::vector<std::unique_ptr<TKelRtfFont>>& FontList() const { return FFontList; }

    void NewParagraph() override;
    // Moves to the paragraph's next tab stop, in the order DefineTab defined
    // them: the Nth call goes to the Nth stop. A word processor's tab goes
    // to the first stop beyond the text written so far, so a stop at or
    // before the one the previous tab went to would be passed over and
    // everything after it would move one column on: such a stop gets a
    // space (none at the start of the paragraph, for a stop at the margin)
    // in place of the tab. A tab without a stop of its own, and the first
    // one after a \pard that did not end the paragraph (a band of no height
    // before), is written as it is.
    void Tab() override;
    // A tab stop at XPos twips; Alignment is a TKelTabAlignment. A stop at
    // the margin (0 or less) and a second stop at the same place are not
    // written again; Tab still counts them.
    void DefineTab(int32_t XPos, int Alignment) override;
    // The document's paragraphs, each with its alignment, and its text in
    // runs of its fonts (face, size, bold, italic, underline, strike-out,
    // colour), indented to the column; they follow the paragraph being
    // written when it ends (NewParagraph), or stand in its place when it
    // holds no text. Tables are their cells' paragraphs one after another;
    // pictures are left out.
    void RichText(const QByteArray& Document, const TFont& Font, bool UseFont, int32_t XPos, int32_t Width) override;
    virtual void PushBrace();
    // Closes the innermost group this writer opened; nothing when none is open.
    virtual void PopBrace();
    int32_t BraceCount() const { return FBraceCount; }

    // Starts a paragraph: closes the open group, \pard, the page break and
    // the border when set, and the first font's run.
    void ParagraphDefault() override;
    void StartBorder() override;
    void EndBorder() override;
    bool Border() const { return FBorder; }
    TKelRtfBorderType BorderType() const { return FBorderType; }
    void SetBorderType(TKelRtfBorderType Value) override { FBorderType = Value; }
    bool PageBreak() const { return FPageBreak; }
    void SetPageBreak(bool Value) override { FPageBreak = Value; }
    // A frame at (X, Y) twips from the margin and top of page; a width or
    // height of 0 or less is left to the reader.
    void StartFrame(int32_t X, int32_t Y, int32_t W, int32_t H);
    void EndFrame();

    // Closes every open group and the document, writes header and body and
    // renames the file into place. Raises an Exception naming the file when
    // the document cannot be written; the older file, if any, then stays.
    void Finish() override;
    // Drops the document: the temporary file goes, an older file stays.
    void Discard() override;
    // Writes the header and then the body to Target.
    virtual void WriteFile(TStream& Target);

    // The body so far.
    const QByteArray& Stream() const { return FStream.Data(); }
    const QString& FileName() const { return FFileName; }

private:
    void WriteHeaderTo(TStream& Target) const;
    // The number of Font's face in the font table, added when missing; the
    // current entry stays current.
    int32_t FontNumber(const TFont& Font);
    // The number of Color in the colour table, added when missing (from 1).
    int32_t ColorNumber(TColor Color);
    // Writes the rich text waiting for the end of the paragraph.
    void WriteRichText();

    QString FFileName;
    std::unique_ptr<QSaveFile> FWriteStream;
    TMemoryStream FStream;
    TFont FFont;
    TKelRtfFont* FRtfFont = nullptr;
    std::vector<std::unique_ptr<TKelRtfFont>> FFontList;
    int32_t FBraceCount = 0;
    std::unique_ptr<TKelPageSetup> FPageSetup;
    bool FBorder = false;
    TKelRtfBorderType FBorderType = rbtBox;
    bool FPageBreak = false;
    bool FClosed = false;
    // The tab stops of the current paragraph in the order defined, the
    // places written as \tx, how many stops Tab used, and the place of the
    // last one it went to (-1: none yet).
    struct TTabStop {
        int32_t XPos;
        int Alignment;
    };
    std::vector<TTabStop> FTabStops;
    std::vector<int32_t> FWrittenStops;
    size_t FTabsUsed = 0;
    int32_t FTabReached = -1;
    // The paragraph holds text from before its last \pard.
    bool FTabContinues = false;
    // Whether the current paragraph holds text, and the rich text to follow it.
    bool FParagraphText = false;
    QByteArray FRichText;
    std::vector<TColor> FColorList;
};

// Makes KelCreateRtfWriter make a TKelRtfFile given the page setup. This
// happens by itself when the application object is made, unless the
// application installed a writer of its own before.
void KelInstallRtfWriter();

}  // namespace ivo
#pragma GCC visibility pop
