/*
 * Builds an RTF document from a stream of calls: text and tabs, font changes, paragraphs, tab
 * stops, borders, frames and rich-text documents. The body goes to the in-memory FStream as the
 * calls come, while fonts and colours are numbered in FFontList and FColorList as they are met.
 * Finish closes the open groups, puts the font table, colour table and page setup before the body,
 * and writes the whole through a QSaveFile that replaces the target only on commit. Each font
 * change closes the current run group and opens a new one, so that PopBrace and PushBrace keep
 * FBraceCount equal to the unclosed "{" in the body.
 */
#include "rtf/kelrtf.h"

#include "host/richedit.h"
#include "host/sysutils.h"
#include "output/ivolib.h"
#include "printing/ivosetup.h"
#include "printing/kelutil.h"
#include "printing/psetup.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <array>
#include <cmath>

namespace ivo {

namespace {

constexpr double TwipsPerInch = 1440;

QByteArray RtfNumber(int32_t Value)
{
    return IvoIntToStr(Value).toLatin1();
}

// A control word with a number; 0 gives the bare word, which readers take
// as their default.
QByteArray WordOrBare(const char* Word, int32_t Value)
{
    // WordOrBare("\\margl", 1440) gives "\margl1440"; WordOrBare("\\margl", 0) gives "\margl".
    return QByteArray(Word) + (Value == 0 ? QByteArray() : RtfNumber(Value));
}

int32_t InchesToTwips(double Value, TKelUnits Units)
{
    // Converts to inches in the page setup's units, then to whole twips: 0.5 inch gives 720.
    return int32_t(Round(TKelUnitMaster().UnitToUnit(Value, Units, unitInches) * TwipsPerInch));
}

// The Unicode characters of bytes 0x80..0x9F in Windows-1252; 0 where the
// code page leaves the byte undefined. 0xA0..0xFF are Latin-1 itself.
constexpr std::array<char16_t, 32> Cp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a character above 127, or 0 when it has none.
uint8_t Cp1252Byte(char16_t Char)
{
    // Bytes 0xA0..0xFF are the same numbers as their characters.
    if (Char >= 0xA0 && Char <= 0xFF)
        return uint8_t(Char);
    // An entry's position is its byte: entry i is byte 0x80 + i; zero entries never match, since
    // Char is above 127.
    for (size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] != 0 && Cp1252High[i] == Char)
            return uint8_t(0x80 + i);
    return 0;
}

void AppendHexByte(QByteArray& Out, uint8_t Byte)
{
    static const char Digits[] = "0123456789abcdef";
    // Writes \'hh in lower-case hex: byte 0xA7 gives "\'a7".
    Out += "\\'";
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 0xF];
}

}  // namespace

// --- Text ---

QByteArray KelRtfEscapeText(const QString& Text)
{
    QByteArray out;
    // At least one byte per character, which is exact for plain ASCII text.
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        switch (c) {
        // Backslash and braces are RTF syntax and need a backslash before them.
        case u'\\':
        case u'{':
        case u'}':
            out += '\\';
            out += char(c);
            continue;
        case u'\r':
            // A CR LF pair counts as one line break, as do a lone CR and a lone LF.
            if (i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
            continue;
        case u'\n':
            out += "\\line ";
            continue;
        case u'\t':
            out += "\\tab ";
            continue;
        default:
            break;
        }
        // Other control characters and DEL are dropped.
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c < 0x80) {
            out += char(c);
        } else if (const uint8_t byte = Cp1252Byte(c)) {
            AppendHexByte(out, byte);
        } else {
            // \u takes a signed 16-bit number; the "?" is what readers
            // without Unicode show (one character, the default \uc1).
            out += "\\u";
            out += RtfNumber(int16_t(c));
            out += '?';
        }
    }
    return out;
}

QByteArray KelRtfFamilyWord(uint8_t PitchAndFamily)
{
    // The high nibble picks the family: 0x22 gives 2, "swiss"; nibbles outside 1..5 give "nil".
    switch (PitchAndFamily >> 4) {
    case 1: return "roman";
    case 2: return "swiss";
    case 3: return "modern";
    case 4: return "script";
    case 5: return "decor";
    default: return "nil";
    }
}

// --- TKelRtfFont ---

void TKelRtfFont::SetFont(const TFont& Value)
{
    // Caches the pitch and family, charset and face name from the font's log font for the
    // font-table entry.
    FFont.Assign(&Value);
    const TLogFont logFont = FFont.LogFont();
    FPitchAndFamily = logFont.lfPitchAndFamily;
    FCharSet = logFont.lfCharSet;
    FName = logFont.lfFaceName;
}

void TKelRtfFont::Assign(const TKelRtfFont* Source)
{
    // A null source changes nothing.
    if (Source)
        SetFont(Source->Font());
}

bool TKelRtfFont::FontSame(const TFont& Font) const
{
    // Same definition plus the same style, size and colour, so SetFile can skip writing a run.
    return Font.Style() == FFont.Style() && Font.Size() == FFont.Size() && Font.Color() == FFont.Color() &&
           DefinitionSame(Font);
}

bool TKelRtfFont::DefinitionSame(const TFont& Font) const
{
    // Name and pitch alone decide which font-table entry a font shares.
    return Font.Pitch() == FFont.Pitch() && Font.Name() == FFont.Name();
}

void TKelRtfFont::WriteHeader(TStream& Stream) const
{
    // \fprq: 1 for fixed pitch, 2 for variable, 0 for the default.
    const int pitchCode = FFont.Pitch() == fpFixed ? 1 : FFont.Pitch() == fpVariable ? 2 : 0;
    QByteArray entry = "{\\f" + RtfNumber(FNumber) + "\\f" + KelRtfFamilyWord(FPitchAndFamily) +
                       "\\fcharset0\\fprq" + RtfNumber(pitchCode) + ' ' + KelRtfEscapeText(FName) + ";}";
    Stream.WriteBuffer(entry.constData(), entry.size());
}

void TKelRtfFont::WriteFont(TKelRtfFile& RtfFile) const
{
    // \plain first: the paragraph's own run and the groups around runs
    // would otherwise hand bold, italic or underline on to a run without.
    QByteArray run = "\\plain\\f" + RtfNumber(FNumber) + "\\fs" + RtfNumber(FFont.Size() * 2);
    const TFontStyles style = FFont.Style();
    if (style.Contains(fsBold))
        run += "\\b";
    if (style.Contains(fsItalic))
        run += "\\i";
    if (style.Contains(fsUnderline))
        run += "\\ul";
    // The space ends the last control word, so the text that follows is not read as part of it.
    run += ' ';
    RtfFile.Write(run);
}

// --- TKelRtfFile ---

TKelRtfFile::TKelRtfFile(const QString& FileName)
    : FFileName(FileName), FWriteStream(std::make_unique<QSaveFile>(FileName)),
      FPageSetup(std::make_unique<TKelPageSetup>())
{
    // The constructor throws when the file cannot be opened, so a writer always has an open
    // target.
    if (!FWriteStream->open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create the RTF document %1: %2")
                            .arg(FileName, FWriteStream->errorString()));
    // The first font becomes \f1, the font ParagraphDefault returns to.
    AddFont(TFont());
    Write("\\pard");
    FRtfFont->WriteFont(*this);
}

TKelRtfFile::~TKelRtfFile()
{
    // Finish and Discard both set FClosed, so the destructor finishes only a writer left open.
    if (FClosed)
        return;
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report; runs call Finish and see the error.
    }
}

void TKelRtfFile::SetPageSetup(const TKelPageSetup* Value)
{
    // A null setup leaves the writer's own default setup in place.
    if (Value)
        FPageSetup->Assign(Value);
}

void TKelRtfFile::Write(const QByteArray& Text)
{
    // Everything goes to the body in memory; the header is only known at Finish, since fonts and
    // colours are added while the body is written.
    FStream.WriteBuffer(Text.constData(), Text.size());
}

void TKelRtfFile::TextOut(const QString& Text)
{
    // NewParagraph and ParagraphDefault use this to know whether the paragraph holds text.
    if (!Text.isEmpty())
        FParagraphText = true;
    Write(KelRtfEscapeText(Text));
}

void TKelRtfFile::TextOutStream(TStream& Stream)
{
    // The whole stream is copied from its start, unescaped, so it must already be RTF.
    Stream.SetPosition(0);
    const QByteArray fragment = Stream.ReadAll();
    Write(fragment);
}

void TKelRtfFile::SetFont(const TFont& Value)
{
    // A font equal in every written property writes nothing.
    if (FRtfFont && FRtfFont->FontSame(Value))
        return;
    TKelRtfFont* found = nullptr;
    for (const std::unique_ptr<TKelRtfFont>& entry : FFontList) {
        if (entry->DefinitionSame(Value)) {
            found = entry.get();
            break;
        }
    }
    // A font with the same name and pitch reuses that entry's number even when its size or style
    // differ.
    if (found)
        SetRtfFont(found);
    else
        AddFont(Value);
    FFont.Assign(&Value);
    // The entry takes the new size and style, which its next run writes.
    FRtfFont->SetFont(Value);
    // Each run has its own group: closing the old one drops its formatting before the new run;
    // with no group open, PopBrace writes nothing.
    PopBrace();
    PushBrace();
    FRtfFont->WriteFont(*this);
}

void TKelRtfFile::AddFont(const TFont& Font)
{
    auto entry = std::make_unique<TKelRtfFont>();
    entry->SetFont(Font);
    FFontList.push_back(std::move(entry));
    // Numbers are 1-based and follow list order: the second font added is \f2.
    FFontList.back()->SetNumber(int32_t(FFontList.size()));
    SetRtfFont(FFontList.back().get());
}

void TKelRtfFile::NewParagraph()
{
    // A paragraph that holds nothing but the rich text to follow it gives
    // way to that text.
    if (FRichText.isEmpty() || FParagraphText)
        Write("\\par ");
    // Waiting rich text goes after the paragraph mark, as paragraphs of its own.
    WriteRichText();
    FParagraphText = false;
    // The stops written stay in force until \pard; the next paragraph's
    // tabs count the stops defined for it.
    FTabStops.clear();
    FTabsUsed = 0;
    FTabReached = -1;
    FTabContinues = false;
}

void TKelRtfFile::Tab()
{
    // More tabs than stops defined for this paragraph fall back to a plain \tab.
    if (FTabsUsed >= FTabStops.size()) {
        Write("\\tab ");
        return;
    }
    const int32_t stop = FTabStops[FTabsUsed++].XPos;
    if (FTabContinues) {
        // After the text of the paragraph's earlier part: where that ended
        // is not known, and a tab keeps the texts apart.
        Write("\\tab ");
        FTabContinues = false;
    } else if (FTabReached >= 0 || stop > 0) {
        Write(stop <= FTabReached ? QByteArray(" ") : QByteArray("\\tab "));
    }
    // After the first tab FTabReached stays at least 0 and never moves back.
    FTabReached = std::max(FTabReached, std::max(stop, 0));
}

void TKelRtfFile::DefineTab(int32_t XPos, int Alignment)
{
    // Every call adds a stop for Tab to use, but \tx is written only for positions above 0 not yet
    // written since the last ParagraphDefault.
    FTabStops.push_back({XPos, Alignment});
    if (XPos <= 0 || std::find(FWrittenStops.begin(), FWrittenStops.end(), XPos) != FWrittenStops.end())
        return;
    FWrittenStops.push_back(XPos);
    // Other alignments get no prefix and are left stops.
    if (Alignment == int(TKelTabAlignment::taCenter))
        Write("\\tqc");
    else if (Alignment == int(TKelTabAlignment::taRight))
        Write("\\tqr");
    Write("\\tx" + RtfNumber(XPos) + ' ');
}

// --- Rich text ---

int32_t TKelRtfFile::FontNumber(const TFont& Font)
{
    // Finds or adds a font-table number without changing the current font; numbering matches
    // AddFont's.
    for (const std::unique_ptr<TKelRtfFont>& entry : FFontList)
        if (entry->DefinitionSame(Font))
            return entry->Number();
    auto entry = std::make_unique<TKelRtfFont>();
    entry->SetFont(Font);
    entry->SetNumber(int32_t(FFontList.size()) + 1);
    FFontList.push_back(std::move(entry));
    return FFontList.back()->Number();
}

int32_t TKelRtfFile::ColorNumber(TColor Color)
{
    // Colour numbers start at 1 because the table begins with an empty entry: the first new colour
    // gets 1.
    const auto found = std::find(FColorList.begin(), FColorList.end(), Color);
    if (found != FColorList.end())
        return int32_t(found - FColorList.begin()) + 1;
    FColorList.push_back(Color);
    return int32_t(FColorList.size());
}

void TKelRtfFile::RichText(const QByteArray& Document, const TFont& Font, bool UseFont, int32_t XPos, int32_t Width)
{
    // Each block of the rich document becomes a paragraph group in FRichText, written out at the
    // next NewParagraph, ParagraphDefault or Finish.
    TRichEditDocument rich;
    rich.Load(Document);
    if (UseFont)
        rich.SetDefaultFont(Font);
    const QTextDocument& document = rich.Document();
    const QFont base = document.defaultFont();
    const TColor baseColor = UseFont ? ColorToRGB(Font.Color()) : TColor(clBlack);

    // The column: from XPos to XPos + Width within the margins.
    const TKelPageSetup& setup = *FPageSetup;
    // The text width between the margins, in twips: an 8.5-inch page with 1-inch margins gives
    // 9360.
    const int32_t textWidth =
        InchesToTwips(setup.Width() - setup.LeftMargin() - setup.RightMargin(), setup.Units());
    QByteArray column = "{\\pard\\li" + RtfNumber(std::max(0, XPos));
    // With that width, XPos 1440 and Width 2880 give \li1440\ri5040; a column reaching the right
    // margin gets no \ri.
    if (Width > 0 && textWidth > XPos + Width)
        column += "\\ri" + RtfNumber(textWidth - XPos - Width);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QByteArray paragraph = column;
        const Qt::Alignment align = block.blockFormat().alignment();
        // Centring is tested before right and justify; left alignment writes nothing.
        if (align & Qt::AlignHCenter)
            paragraph += "\\qc";
        else if (align & Qt::AlignRight)
            paragraph += "\\qr";
        else if (align & Qt::AlignJustify)
            paragraph += "\\qj";
        paragraph += ' ';
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            // A line separator becomes "\n", which KelRtfEscapeText turns into \line.
            text.remove(QChar::ObjectReplacementCharacter);    // a picture
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            if (text.isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QFont font = format.font().resolve(base);
            TFont face;
            // Only the name is set, from the first family or, when the list is empty, from
            // family().
            face.SetName(font.families().value(0, font.family()));
            // The document measures fonts in twips: 20 to the point.
            const int halfPoints = font.pixelSize() > 0 ? int(std::lround(font.pixelSize() / 10.0))
                                                        : int(std::lround(std::max(1.0, font.pointSizeF()) * 2));
            QByteArray run = "{\\plain\\f" + RtfNumber(FontNumber(face)) + "\\fs" + RtfNumber(std::max(1, halfPoints));
            if (font.bold())
                run += "\\b";
            if (font.italic())
                run += "\\i";
            if (font.underline())
                run += "\\ul";
            if (font.strikeOut())
                run += "\\strike";
            TColor color = baseColor;
            // An explicit foreground colour in the fragment overrides the base colour.
            if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = format.foreground().color();
                color = RGB(c.red(), c.green(), c.blue());
            }
            // Black gets no \cf and takes no colour-table entry.
            if (color != TColor(clBlack))
                run += "\\cf" + RtfNumber(ColorNumber(color));
            paragraph += run + ' ' + KelRtfEscapeText(text) + '}';
        }
        // Each block is its own group opening with \pard, so its indents and alignment do not
        // reach the text after it.
        FRichText += paragraph + "\\par}";
    }
}

void TKelRtfFile::WriteRichText()
{
    if (FRichText.isEmpty())
        return;
    // Outside the run's group, and the group opened again after it, so the
    // current font stays what it was.
    const bool inGroup = FBraceCount > 0;
    // Rich text is written outside the current run group.
    PopBrace();
    Write(FRichText);
    FRichText.clear();
    if (inGroup) {
        // The group is opened again with the current font's run, so that text written later keeps
        // the current font.
        PushBrace();
        FRtfFont->WriteFont(*this);
    }
}

void TKelRtfFile::PushBrace()
{
    ++FBraceCount;
    Write("{");
}

void TKelRtfFile::PopBrace()
{
    // With no group open nothing is written, so extra calls never write a stray "}".
    if (FBraceCount <= 0)
        return;
    --FBraceCount;
    Write("}");
}

void TKelRtfFile::ParagraphDefault()
{
    // Waiting rich text is flushed before the paragraph properties reset.
    if (!FRichText.isEmpty())
        NewParagraph();
    PopBrace();
    Write("\\pard");
    // \pard clears the stops but does not end the paragraph: text written
    // before goes on in it.
    FTabStops.clear();
    FWrittenStops.clear();
    FTabsUsed = 0;
    FTabReached = -1;
    // A paragraph that already has text makes its next first tab write \tab.
    FTabContinues = FParagraphText;
    if (FPageBreak)
        Write(" \\page");
    // A border set by StartBorder is given to the paragraphs from this \pard on: a bottom line, or
    // a box otherwise.
    if (FBorder)
        Write(FBorderType == rbtBottom ? "\\brdrb\\brdrs " : "\\box\\brdrs ");
    // Back to the first font, the document default.
    SetRtfFont(FFontList.front().get());
    FRtfFont->WriteFont(*this);
}

void TKelRtfFile::StartBorder()
{
    // Takes effect at the next ParagraphDefault.
    FBorder = true;
}

void TKelRtfFile::EndBorder()
{
    FBorder = false;
    // A bottom border needs no separating paragraph.
    if (FBorderType != rbtBottom) {
        // The next paragraph must not join the box: RTF draws one box around
        // adjacent paragraphs with the same border.
        ParagraphDefault();
        NewParagraph();
    }
}

void TKelRtfFile::StartFrame(int32_t X, int32_t Y, int32_t W, int32_t H)
{
    ParagraphDefault();
    // The frame's top is Y and its left is X from the left margin, in twips.
    Write("\\posyt\\phmrg\\posx" + RtfNumber(X) + "\\posy" + RtfNumber(Y));
    if (W > 0)
        Write("\\absw" + RtfNumber(W));
    if (H > 0)
        Write("\\absh" + RtfNumber(H));
    // 180 twips, an eighth of an inch, of space from text on the frame's sides, none above and
    // below.
    Write("\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0 ");
}

void TKelRtfFile::EndFrame()
{
    // Ends the frame's paragraph, then \pard so later paragraphs are not in the frame.
    NewParagraph();
    ParagraphDefault();
}

void TKelRtfFile::WriteHeaderTo(TStream& Target) const
{
    // The fonts are written in list order, which is their number order.
    QByteArray header = "{\\rtf1\\ansi {\\fonttbl";
    Target.WriteBuffer(header.constData(), header.size());
    for (const std::unique_ptr<TKelRtfFont>& entry : FFontList)
        entry->WriteHeader(Target);
    header = "}";
    if (!FColorList.empty()) {
        header += "{\\colortbl;";
        for (const TColor color : FColorList)
            header += "\\red" + RtfNumber(GetRValue(color)) + "\\green" + RtfNumber(GetGValue(color)) + "\\blue" +
                      RtfNumber(GetBValue(color)) + ';';
        header += '}';
    }
    const TKelPageSetup& setup = *FPageSetup;
    const TKelUnits units = setup.Units();
    // 0 when there is no printer setup.
    const int32_t paperCode = setup.IvoPrinterSetup() ? setup.IvoPrinterSetup()->PaperSize() : 0;
    const int32_t width = InchesToTwips(setup.Width(), units);
    const int32_t height = InchesToTwips(setup.Height(), units);
    // Custom sizes always write both dimensions; other sizes may give bare words when a dimension
    // is 0; psUseCurrent writes no paper size.
    if (setup.Size() == psCustom)
        header += "\\paperw" + RtfNumber(width) + "\\paperh" + RtfNumber(height) + "\\psz" + RtfNumber(paperCode);
    else if (setup.Size() != psUseCurrent)
        header += WordOrBare("\\paperh", height) + WordOrBare("\\paperw", width) + "\\psz" + RtfNumber(paperCode);
    header += WordOrBare("\\margl", InchesToTwips(setup.LeftMargin(), units));
    header += WordOrBare("\\margr", InchesToTwips(setup.RightMargin(), units));
    header += WordOrBare("\\margt", InchesToTwips(setup.TopMargin(), units));
    header += WordOrBare("\\margb", InchesToTwips(setup.BottomMargin(), units));
    if (setup.Orientation() == poLandscape)
        header += "\\landscape";
    // The space ends the last control word before the body.
    header += ' ';
    Target.WriteBuffer(header.constData(), header.size());
}

void TKelRtfFile::WriteFile(TStream& Target)
{
    WriteHeaderTo(Target);
    // The body follows the header; the "}" that Finish writes last closes the header's "{\rtf1".
    Target.WriteBuffer(FStream.Memory(), FStream.Size());
}

void TKelRtfFile::Finish()
{
    if (FClosed)
        return;
    // Rich text waiting for a paragraph end is written before the groups close.
    if (!FRichText.isEmpty())
        NewParagraph();
    FClosed = true;
    // Closes every run group still open before the final brace.
    while (FBraceCount > 0)
        PopBrace();
    Write("}");
    TMemoryStream document;
    WriteFile(document);
    const QByteArray& bytes = document.Data();
    // A write that stops short (a full disk) says why only when it is tried
    // again, and commit() forgets the reason: it is taken before.
    qint64 done = 0;
    while (done < bytes.size()) {
        // Write until all bytes are taken or a write takes none.
        const qint64 wrote = FWriteStream->write(bytes.constData() + done, bytes.size() - done);
        if (wrote <= 0)
            break;
        done += wrote;
    }
    const bool written = done == bytes.size() && FWriteStream->flush();
    const QString reason = FWriteStream->errorString();
    if (!written || !FWriteStream->commit())
        throw Exception(QStringLiteral("Cannot write the RTF document %1: %2")
                            .arg(FFileName, written ? FWriteStream->errorString() : reason));
}

void TKelRtfFile::Discard()
{
    // After Finish or Discard nothing more is done.
    if (FClosed)
        return;
    FClosed = true;
    // cancelWriting leaves the target file as it was; FClosed makes the destructor skip Finish.
    FWriteStream->cancelWriting();
    FWriteStream.reset();
}

// --- Installation ---

void KelInstallRtfWriter()
{
    // Each writer made copies the given page setup, or keeps its default setup when none is given.
    KelCreateRtfWriter = [](const QString& FileName, TKelPageSetup* PageSetup) -> std::unique_ptr<TKelRtfWriter> {
        auto writer = std::make_unique<TKelRtfFile>(FileName);
        writer->SetPageSetup(PageSetup);
        return writer;
    };
}

namespace {

// Installed when the application object is made rather than when the
// library loads: the factory is itself a global of the library, and globals
// of different source files are set up in no fixed order. A writer the
// application installed before is kept.
void InstallUnlessInstalled()
{
    if (!KelCreateRtfWriter)
        KelInstallRtfWriter();
}

// Q_COREAPP_STARTUP_FUNCTION runs the function when the QCoreApplication is constructed.
Q_COREAPP_STARTUP_FUNCTION(InstallUnlessInstalled)

}  // namespace

}  // namespace ivo
