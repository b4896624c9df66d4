// The RTF reader: a single pass over the bytes with an explicit stack of
// group states (no recursion, so nesting depth costs memory only up to a
// bound), writing into a QTextDocument through a cursor that stays at the
// document's end.

#include "host/richedit_reader.h"

#include "host/devicecontext.h"
#include "host/images.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ivo {

namespace {

// Groups nested deeper than this are read as part of the group around them:
// a hostile document of a million braces then costs no more memory than a
// sane one.
constexpr size_t kMaxGroupDepth = 200;
// Rows wider than this are damaged; their further cells join the last one.
constexpr int kMaxTableColumns = 64;
// Lengths beyond 22 inches and fonts beyond 1638 points (the word
// processors' own limits) come only from damaged documents.
constexpr int kMaxTwips = 31680;
// Sizes are counted in half-points, so this cap is 1638 points.
constexpr int kMaxHalfPoints = 3276;
// 24 half-points is the 12-point default size.
constexpr int kDefaultHalfPoints = 24;
// 720 twips puts the default tab stops half an inch apart until \deftab gives another spacing.
constexpr int kDefaultTabTwips = 720;
// Word's default gap between a table cell's edge and its text.
constexpr int kDefaultCellGap = 108;
// The ANSI code page used until \ansicpg, \mac, \pc or \pca gives another, or a font's character
// set overrides it.
constexpr int kDefaultCodePage = 1252;

// Keeps signed lengths (indents, crops, cell edges) within ±31680 twips, so that, for example,
// \li99999 becomes 31680.
int ClampTwips(int Value)
{
    return std::clamp(Value, -kMaxTwips, kMaxTwips);
}

// --- Code pages ---

// The code page of a font table character set.
int CharsetCodePage(int Charset, int DocumentCodePage)
{
    // A character set not listed here takes the document's code page. That includes the symbol set
    // 2, whose bytes AddByte and FlushBytes send through SymbolCharacter instead of a decoder.
    switch (Charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return DocumentCodePage;
    }
}

QByteArray CodePageName(int CodePage)
{
    // Gives the codec name that Decode builds its QStringDecoder from. Pages 1250 to 1258 are
    // named by number (1251 gives "windows-1251"), and any other unknown page falls back to
    // windows-1252 so that a decoder can still be made.
    switch (CodePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default:
        if (CodePage >= 1250 && CodePage <= 1258)
            return "windows-" + QByteArray::number(CodePage);
        return "windows-1252";
    }
}

// The character set of symbol fonts (Symbol, Wingdings) has no Unicode
// mapping of its own; the bullets that lists use are mapped, anything else
// is taken as Latin-1.
char16_t SymbolCharacter(uint8_t Byte)
{
    // A byte with no entry here keeps its value as the code point, which is the Latin-1 reading.
    switch (Byte) {
    case 0xB7: return u'\u2022';  // Symbol bullet
    case 0xA7: return u'\u25AA';  // Wingdings small square
    case 0x6C: return u'\u25CF';  // Wingdings black circle
    case 0x6E: return u'\u25A0';  // Wingdings black square
    case 0x6F: return u'\u25A1';  // Wingdings white square
    case 0x71: return u'\u2751';  // Wingdings shadowed square
    case 0x76: return u'\u2756';  // Wingdings diamond
    case 0xD8: return u'\u27A2';  // Wingdings arrowhead
    case 0xFC: return u'\u2714';  // Wingdings check mark
    case 0xA8: return u'\u25FB';  // Wingdings medium square
    default: return char16_t(Byte);
    }
}

// --- Control words ---

enum TWord : uint8_t {
    // Control words that LookUp does not find become wUnknown, which ApplyWord and the table
    // handlers ignore.
    wUnknown,
    // destinations
    wFontTable, wColorTable, wSkipDestination, wFieldResult, wListText, wObject, wResult, wField,
    wPicture, wShapePicture,
    // pictures
    wPngBlip, wJpegBlip, wOtherBlip, wPictureWidth, wPictureHeight, wPictureGoalWidth, wPictureGoalHeight,
    wPictureScaleX, wPictureScaleY, wPictureCropLeft, wPictureCropRight, wPictureCropTop, wPictureCropBottom,
    // document
    wAnsi, wMac, wPc, wPca, wAnsiCodePage, wDefaultFont, wDefaultTab,
    // font table
    wFontFamilyNil, wFontFamilyRoman, wFontFamilySwiss, wFontFamilyModern, wFontFamilyScript,
    wFontFamilyDecor, wFontFamilyTech, wFontCharset, wFontCodePage,
    // colour table
    wRed, wGreen, wBlue,
    // characters
    wPlain, wFont, wFontSize, wBold, wItalic, wUnderline, wUnderlineNone, wStrike, wColor, wBackground,
    wSuper, wSub, wNoSuperSub, wHidden, wCaps, wSmallCaps,
    // paragraphs
    wParagraphDefault, wAlignLeft, wAlignCenter, wAlignRight, wAlignJustify, wLeftIndent, wRightIndent,
    wFirstIndent, wSpaceBefore, wSpaceAfter, wLineSpacing, wLineMultiple, wTabPosition, wTabRight,
    wTabCenter, wTabDecimal, wInTable, wTableLevel, wPageBreakBefore,
    // special characters and breaks
    wParagraph, wLine, wTab, wPage, wSection, wCell, wRow, wNestedCell, wNestedRow, wUnicode,
    wUnicodeSkip, wBinary, wEmDash, wEnDash, wBullet, wLeftQuote, wRightQuote, wLeftDoubleQuote,
    wRightDoubleQuote, wEmSpace, wEnSpace, wQuarterSpace, wZeroWidthJoiner, wZeroWidthNonJoiner,
    wColumn,
    // table rows
    wRowDefaults, wCellRight, wRowGap, wRowLeft, wCellBorder,
};

const std::unordered_map<std::string_view, TWord>& WordTable()
{
    // The function-local static is built once, on first use. Keys are case-sensitive, and several
    // RTF words share one TWord: every underline style maps to wUnderline, and both "tx" and "tb"
    // map to wTabPosition.
    static const std::unordered_map<std::string_view, TWord> table{
        {"fonttbl", wFontTable}, {"colortbl", wColorTable}, {"fldrslt", wFieldResult},
        {"listtext", wListText}, {"pntext", wListText}, {"object", wObject}, {"result", wResult},
        {"field", wField}, {"pict", wPicture}, {"shppict", wShapePicture},
        {"pngblip", wPngBlip}, {"jpegblip", wJpegBlip}, {"emfblip", wOtherBlip}, {"macpict", wOtherBlip},
        {"pmmetafile", wOtherBlip}, {"wmetafile", wOtherBlip}, {"dibitmap", wOtherBlip},
        {"wbitmap", wOtherBlip}, {"picw", wPictureWidth}, {"pich", wPictureHeight},
        {"picwgoal", wPictureGoalWidth}, {"pichgoal", wPictureGoalHeight}, {"picscalex", wPictureScaleX},
        {"picscaley", wPictureScaleY}, {"piccropl", wPictureCropLeft}, {"piccropr", wPictureCropRight},
        {"piccropt", wPictureCropTop}, {"piccropb", wPictureCropBottom},
        // Destinations whose text is not part of the document.
        {"stylesheet", wSkipDestination}, {"info", wSkipDestination},
        {"header", wSkipDestination}, {"headerl", wSkipDestination}, {"headerr", wSkipDestination},
        {"headerf", wSkipDestination}, {"footer", wSkipDestination}, {"footerl", wSkipDestination},
        {"footerr", wSkipDestination}, {"footerf", wSkipDestination}, {"footnote", wSkipDestination},
        {"annotation", wSkipDestination}, {"fldinst", wSkipDestination}, {"xe", wSkipDestination},
        {"tc", wSkipDestination}, {"txe", wSkipDestination}, {"rxe", wSkipDestination},
        {"nonshppict", wSkipDestination}, {"shp", wSkipDestination}, {"shpinst", wSkipDestination},
        {"listtable", wSkipDestination}, {"listoverridetable", wSkipDestination},
        {"revtbl", wSkipDestination}, {"rsidtbl", wSkipDestination}, {"pn", wSkipDestination},
        {"bkmkstart", wSkipDestination}, {"bkmkend", wSkipDestination}, {"objdata", wSkipDestination},
        {"falt", wSkipDestination}, {"panose", wSkipDestination}, {"template", wSkipDestination},
        {"atnid", wSkipDestination}, {"atnauthor", wSkipDestination}, {"comment", wSkipDestination},
        {"author", wSkipDestination}, {"title", wSkipDestination}, {"subject", wSkipDestination},
        {"operator", wSkipDestination}, {"keywords", wSkipDestination}, {"doccomm", wSkipDestination},
        {"filetbl", wSkipDestination}, {"datafield", wSkipDestination}, {"do", wSkipDestination},
        {"ansi", wAnsi}, {"mac", wMac}, {"pc", wPc}, {"pca", wPca}, {"ansicpg", wAnsiCodePage},
        {"deff", wDefaultFont}, {"deftab", wDefaultTab},
        {"fnil", wFontFamilyNil}, {"froman", wFontFamilyRoman}, {"fswiss", wFontFamilySwiss},
        {"fmodern", wFontFamilyModern}, {"fscript", wFontFamilyScript}, {"fdecor", wFontFamilyDecor},
        {"ftech", wFontFamilyTech}, {"fbidi", wFontFamilyNil}, {"fcharset", wFontCharset},
        {"cpg", wFontCodePage},
        {"red", wRed}, {"green", wGreen}, {"blue", wBlue},
        {"plain", wPlain}, {"f", wFont}, {"fs", wFontSize}, {"b", wBold}, {"i", wItalic},
        {"ul", wUnderline}, {"uld", wUnderline}, {"uldb", wUnderline}, {"uldash", wUnderline},
        {"uldashd", wUnderline}, {"uldashdd", wUnderline}, {"ulth", wUnderline}, {"ulw", wUnderline},
        {"ulwave", wUnderline}, {"ulhwave", wUnderline}, {"ululdbwave", wUnderline},
        {"ulthd", wUnderline}, {"ulthdash", wUnderline}, {"ulldash", wUnderline},
        {"ulnone", wUnderlineNone}, {"strike", wStrike}, {"striked", wStrike}, {"cf", wColor},
        {"cb", wBackground}, {"highlight", wBackground}, {"chcbpat", wBackground}, {"super", wSuper},
        {"sub", wSub}, {"nosupersub", wNoSuperSub}, {"v", wHidden}, {"caps", wCaps},
        {"scaps", wSmallCaps},
        {"pard", wParagraphDefault}, {"ql", wAlignLeft}, {"qc", wAlignCenter}, {"qr", wAlignRight},
        {"qj", wAlignJustify}, {"qd", wAlignJustify}, {"li", wLeftIndent}, {"lin", wLeftIndent},
        {"ri", wRightIndent}, {"rin", wRightIndent}, {"fi", wFirstIndent}, {"sb", wSpaceBefore},
        {"sa", wSpaceAfter}, {"sl", wLineSpacing}, {"slmult", wLineMultiple}, {"tx", wTabPosition},
        {"tb", wTabPosition}, {"tqr", wTabRight}, {"tqc", wTabCenter}, {"tqdec", wTabDecimal},
        {"intbl", wInTable}, {"itap", wTableLevel}, {"pagebb", wPageBreakBefore},
        {"par", wParagraph}, {"line", wLine}, {"tab", wTab}, {"page", wPage}, {"sect", wSection},
        {"cell", wCell}, {"row", wRow}, {"nestcell", wNestedCell}, {"nestrow", wNestedRow},
        {"u", wUnicode}, {"uc", wUnicodeSkip}, {"bin", wBinary}, {"emdash", wEmDash},
        {"endash", wEnDash}, {"bullet", wBullet}, {"lquote", wLeftQuote}, {"rquote", wRightQuote},
        {"ldblquote", wLeftDoubleQuote}, {"rdblquote", wRightDoubleQuote}, {"emspace", wEmSpace},
        {"enspace", wEnSpace}, {"qmspace", wQuarterSpace}, {"zwj", wZeroWidthJoiner},
        {"zwnj", wZeroWidthNonJoiner}, {"column", wColumn},
        {"trowd", wRowDefaults}, {"cellx", wCellRight}, {"trgaph", wRowGap}, {"trleft", wRowLeft},
        {"clbrdrt", wCellBorder}, {"clbrdrl", wCellBorder}, {"clbrdrb", wCellBorder},
        {"clbrdrr", wCellBorder}, {"trbrdrt", wCellBorder}, {"trbrdrl", wCellBorder},
        {"trbrdrb", wCellBorder}, {"trbrdrr", wCellBorder},
    };
    // The keys are views of string literals, so they stay valid for the table's whole life.
    return table;
}

// Name points into the reader's data; it only needs to live for the length of this lookup.
TWord LookUp(std::string_view Name)
{
    const auto& table = WordTable();
    const auto found = table.find(Name);
    // An unknown word gives wUnknown, so a document's private or newer control words are read past
    // without effect.
    return found == table.end() ? wUnknown : found->second;
}

// --- Group state ---

enum TDestination : uint8_t {
    // The destination belongs to the group state, so closing a group brings back the destination
    // of the group around it.
    dText,        // the document's text
    dSkip,        // nothing of the group is read
    dFontTable,
    dColorTable,
    dNoText,      // formatting is read, text is not (an object around its result)
    dPicture,     // a picture's properties and data
};

// A picture being read: its kind, its sizes and its data. Sizes in twips
// but Width and Height (the picture's own units, not used for the blips
// read here) and the scales (percent).
struct TPictureProps {
    // pkOther marks metafiles and bitmaps that are recognised but never shown, because EndPicture
    // keeps only PNG and JPEG.
    enum TKind : uint8_t { pkNone, pkPng, pkJpeg, pkOther } Kind = pkNone;
    int GoalWidth = 0, GoalHeight = 0;
    int ScaleX = 100, ScaleY = 100;
    int CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
    QByteArray Data;
    // -1 means no half is pending, because hex digits arrive one byte at a time through
    // AddPictureByte.
    int Nibble = -1;  // the first half of a hex byte read
};

// Character properties; -1 and 0 mean "not given": such text takes the
// document's default (which the label's font may replace).
struct TCharProps {
    // Font -1, HalfPoints 0 and the tri-state -1 values mean the property was not given, so
    // CharFormat sets nothing for it. Colour index 0 likewise leaves the default colour.
    int Font = -1;
    int HalfPoints = 0;
    int8_t Bold = -1, Italic = -1, Underline = -1, Strike = -1;
    int Color = 0;
    int Background = 0;
    uint8_t Vertical = 0;  // 1 superscript, 2 subscript
    uint8_t Caps = 0;      // 1 all capitals, 2 small capitals
    bool Hidden = false;

    // AddText compares these to decide when a run of text must be split, and CloseGroup compares
    // them to decide whether pending text must be flushed.
    bool operator==(const TCharProps&) const = default;
};

struct TTabStop {
    // Twips from the page's left margin; BlockFormat converts it to a distance from where the
    // first line starts.
    int Position = 0;
    QTextOption::TabType Kind = QTextOption::LeftTab;
    bool operator==(const TTabStop&) const = default;
};

struct TParaProps {
    // Reset by \pard and carried in the group state, so paragraph settings made inside a group end
    // with that group.
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0, Line = 0;
    bool LineMultiple = false;
    std::vector<TTabStop> Tabs;
    // Set by \tqr, \tqc or \tqdec, it applies only to the next \tx and then goes back to a left
    // tab.
    QTextOption::TabType NextTabKind = QTextOption::LeftTab;
    bool InTable = false;
    bool PageBreakBefore = false;
};

struct TGroupState {
    TCharProps Char;
    TParaProps Para;
    int UnicodeSkip = 1;
    TDestination Destination = dText;
};

struct TFontEntry {
    QString Name;
    // Raw bytes of the name until ';' (or the entry's closing brace) ends it; EndFontName then
    // decodes them into Name.
    QByteArray NameBytes;
    int Charset = 0;
    int CodePage = 0;  // 0: from the character set
    QFont::StyleHint Hint = QFont::AnyStyle;
};

class TRtfReader {
public:
    // FData is held by reference, so Data must outlive the reader.
    TRtfReader(const QByteArray& Data, QTextDocument& Document)
        : FData(Data), FDocument(Document), FCursor(&Document)
    {
    }

    // Reads the whole of the data into the document and then finishes the document with its
    // default font and tab spacing.
    void Read();

private:
    // --- Tokens ---
    void ReadControl();
    void ReadControlWord();
    void ReadControlSymbol(char Symbol);
    void OpenGroup();
    void CloseGroup();
    void SkipBinary(int64_t Count);
    void ApplyPictureWord(TWord Word, int Parameter);
    void AddPictureByte(uint8_t Byte);
    // Puts the picture read into the text, at its size.
    void EndPicture();

    // --- Text ---
    void AddByte(uint8_t Byte);
    void AddCharacter(char16_t Character);
    void AddText(const QString& Text);
    void FlushBytes();
    void FlushText();
    QString Decode(const QByteArray& Bytes, int CodePage);
    int CurrentCodePage() const;
    bool ReadingText() const;
    // A character of the fallback that follows \uN is dropped.
    bool SkipFallback();

    // --- Words ---
    void ApplyWord(TWord Word, bool HasParameter, int Parameter);
    void ApplyFontTableWord(TWord Word, int Parameter);
    void EndFontName();
    void EndColor();

    // --- Structure ---
    void BeginContent();
    void EndParagraph();
    void PageBreak();
    void EndCell();
    void EndRow();
    void StartTable();
    void EndTable();
    void NextRow();
    void NextCell();
    void InsertPendingBlock();
    void FinishDocument();
    QTextCharFormat CharFormat(const TCharProps& Props) const;
    QTextBlockFormat BlockFormat(const TParaProps& Props) const;
    QTextTableFormat TableFormat() const;
    void ApplyColumnWidths();

    const QByteArray& FData;
    qsizetype FPos = 0;
    QTextDocument& FDocument;
    QTextCursor FCursor;

    // The state of the innermost open group; every word and byte is read against it.
    TGroupState S;
    // The states of the enclosing groups. Its size is the nesting depth, kept below
    // kMaxGroupDepth.
    std::vector<TGroupState> FStack;
    // Counts the braces opened beyond kMaxGroupDepth, so that their closing braces are swallowed
    // without popping a state.
    size_t FOverflowDepth = 0;
    // Set when the document's own group closes; Read stops there.
    bool FFinished = false;
    // The group just opened is an ignorable destination (\*): it is left
    // out unless its word names one this reader knows; FStarredFrom is the
    // destination it would have had.
    bool FStarred = false;
    TDestination FStarredFrom = dText;

    TPictureProps FPicture;
    // The depth of the picture's own group (its nested groups share it).
    size_t FPictureDepth = 0;
    // Counts the pictures inserted into the text.
    int FPictures = 0;

    int FCodePage = kDefaultCodePage;
    // The \deff font; it stays -1 when the document gives none.
    int FDefaultFont = -1;
    int FDefaultTab = kDefaultTabTwips;
    // Font table entries, keyed by their \fN number.
    std::map<int, TFontEntry> FFonts;
    // The entry the font table is filling; -1 before the first \f.
    int FFontEntry = -1;
    // Colour table entries in their index order, so \cf1 uses the second entry.
    std::vector<QColor> FColors;
    // The components of the colour entry being read; -1 means a component has not been given.
    int FRed = -1, FGreen = -1, FBlue = -1;

    // Bytes waiting to be decoded, all in one code page (FBytesCodePage) and one symbol mode
    // (FBytesSymbol).
    QByteArray FBytes;
    int FBytesCodePage = kDefaultCodePage;
    bool FBytesSymbol = false;
    // Decoded text waiting to be inserted, all of it in the format FTextProps.
    QString FText;
    TCharProps FTextProps;
    int FFallbackLeft = 0;
    // One decoder per code page, made on first use.
    std::map<int, QStringDecoder> FDecoders;

    // The paragraph before has ended; the next content starts a new block.
    bool FBlockPending = false;
    // A page break waits here until the next paragraph's block format is built.
    bool FBreakPending = false;
    bool FAnyContent = false;

    // The table being filled; it is owned by the document and is null outside tables.
    QTextTable* FTable = nullptr;
    // The cell the cursor writes into.
    int FRow = 0, FColumn = 0;
    // \row has been read, so the next table content starts a new row.
    bool FRowEnded = false;
    // \cell has been read, so the next table content goes into the next cell.
    bool FCellEnded = false;
    // Column widths are set only once per table, from the first row that gives cell edges.
    bool FWidthsSet = false;
    // A row has been defined (\trowd) and not ended: its text is in the
    // table even where its paragraphs do not say so (\intbl).
    bool FRowOpen = false;
    // Right edges of the row's cells in twips, from \cellx, up to kMaxTableColumns of them.
    std::vector<int> FCellRight;
    int FRowLeft = 0;
    // The text's inset from a cell's edges, from \trgaph.
    int FRowGap = kDefaultCellGap;
    bool FRowBorders = false;
};

void TRtfReader::Read()
{
    // Reading stops at the end of the data or when the document's own group closes, whichever
    // comes first.
    while (FPos < FData.size() && !FFinished) {
        const char c = FData[FPos];
        switch (c) {
        case '{':
            ++FPos;
            OpenGroup();
            break;
        case '}':
            ++FPos;
            CloseGroup();
            break;
        case '\\':
            ++FPos;
            ReadControl();
            break;
        // Raw line breaks in RTF are not text; only \par and its relatives end a paragraph.
        case '\r':
        case '\n':
            ++FPos;
            break;
        case '\t':
            ++FPos;
            FlushBytes();
            if (!SkipFallback())
                AddCharacter(u'\t');
            break;
        default:
            ++FPos;
            // Control bytes below 0x20 are dropped. NUL still goes through AddByte, where it can
            // use up a fallback character, and FlushBytes later removes it from the text.
            if (uint8_t(c) >= 0x20 || c == 0)
                AddByte(uint8_t(c));
            break;
        }
    }
    // Runs even when the data ends inside a group, so a truncated document keeps what was read.
    FinishDocument();
}

// --- Tokens ---

void TRtfReader::OpenGroup()
{
    // Pending bytes are decoded under the current state before that state is saved and changed.
    FlushBytes();
    FFallbackLeft = 0;
    // \* counts only as the first token of its group, so a new group starts without it.
    FStarred = false;
    // Past the depth limit the group is not pushed, so its formatting changes act on the enclosing
    // state. For example, three extra opening braces leave FOverflowDepth at 3, and the next three
    // closing braces only count it back down.
    if (FStack.size() >= kMaxGroupDepth) {
        ++FOverflowDepth;
        return;
    }
    FStack.push_back(S);
}

void TRtfReader::CloseGroup()
{
    FlushBytes();
    FFallbackLeft = 0;
    FStarred = false;
    // Closing braces of groups beyond the depth limit are matched first and restore nothing.
    if (FOverflowDepth > 0) {
        --FOverflowDepth;
        return;
    }
    // Only the picture's own brace ends it: groups nested inside the picture also have dPicture
    // but sit deeper on the stack. The surrounding state is restored before EndPicture, so the
    // picture takes the character format of the text around it.
    if (S.Destination == dPicture && FStack.size() == FPictureDepth && !FStack.empty()) {
        // The picture goes into the text around its group.
        S = FStack.back();
        FStack.pop_back();
        EndPicture();
        return;
    }
    // A last font entry whose name has no trailing ';' is still named when its group closes.
    if (S.Destination == dFontTable && FFontEntry >= 0 && !FFonts[FFontEntry].NameBytes.isEmpty())
        EndFontName();
    // An empty stack means this brace matches the opening brace that RichEditReadRtf skipped.
    if (FStack.empty()) {
        // The document's own group has closed: anything after it is not part of it.
        FFinished = true;
        return;
    }
    // The group's text goes out in the group's format before it is restored.
    if (S.Char != FStack.back().Char)
        FlushText();
    S = std::move(FStack.back());
    FStack.pop_back();
}

void TRtfReader::ReadControl()
{
    // A backslash at the very end of the data is dropped.
    if (FPos >= FData.size())
        return;
    const char c = FData[FPos];
    // A letter starts a control word; any other character is a one-character control symbol and is
    // consumed here.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        ReadControlWord();
        return;
    }
    ++FPos;
    ReadControlSymbol(c);
}

void TRtfReader::ReadControlSymbol(char Symbol)
{
    // \'hh reads up to two hex digits: "\'e9" gives 14×16+9 = 233, and "\'4" gives 4. With no
    // digits, nothing is added. The byte goes through AddByte, so it is decoded in the run's code
    // page and can be a fallback character.
    if (Symbol == '\'') {
        int value = 0;
        int digits = 0;
        while (digits < 2 && FPos < FData.size()) {
            // Only '0' to '9' count as digits in Latin-1. The | 0x20 folds uppercase A–F to
            // lowercase.
            const int digit = QChar::fromLatin1(FData[FPos]).isDigit() ? FData[FPos] - '0'
                              : (FData[FPos] | 0x20) >= 'a' && (FData[FPos] | 0x20) <= 'f'
                                  ? (FData[FPos] | 0x20) - 'a' + 10
                                  : -1;
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
            ++FPos;
        }
        if (digits > 0)
            AddByte(uint8_t(value));
        return;
    }
    FlushBytes();
    FStarred = false;
    // Pending text is flushed before the destination changes. FStarredFrom keeps the destination
    // the group would have had, so that \*\shppict can bring it back.
    if (Symbol == '*') {
        // An ignorable destination: the whole group goes, unless its word
        // names the one starred destination this reader reads (a picture's
        // shape, around the picture).
        FlushText();
        FStarred = true;
        FStarredFrom = S.Destination;
        S.Destination = dSkip;
        return;
    }
    if (SkipFallback())
        return;
    switch (Symbol) {
    case '\\':
    case '{':
    case '}':
        // Escaped braces and backslashes are literal bytes, decoded like the text around them.
        AddByte(uint8_t(Symbol));
        break;
    case '~':
        AddCharacter(u'\u00A0');
        break;
    case '-':
        AddCharacter(u'\u00AD');
        break;
    case '_':
        AddCharacter(u'\u2011');
        break;
    // A backslash followed by a line break ends a paragraph, as \par does.
    case '\r':
    case '\n':
        if (ReadingText())
            EndParagraph();
        break;
    case '\t':
        AddCharacter(u'\t');
        break;
    default:
        break;
    }
}

void TRtfReader::ReadControlWord()
{
    const qsizetype start = FPos;
    while (FPos < FData.size() && ((FData[FPos] >= 'a' && FData[FPos] <= 'z') || (FData[FPos] >= 'A' && FData[FPos] <= 'Z')))
        ++FPos;
    // The view points into FData and is used only by LookUp below.
    const std::string_view name(FData.constData() + start, size_t(FPos - start));
    bool negative = false;
    bool hasParameter = false;
    int64_t parameter = 0;
    // A '-' is taken even when no digits follow: "\b-" then has no parameter and counts as on.
    if (FPos < FData.size() && FData[FPos] == '-') {
        negative = true;
        ++FPos;
    }
    while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
        hasParameter = true;
        // Digits beyond the 32-bit range are read and saturate.
        parameter = std::min<int64_t>(parameter * 10 + (FData[FPos] - '0'), int64_t(1) << 31);
        ++FPos;
    }
    if (negative)
        parameter = -parameter;
    parameter = std::clamp<int64_t>(parameter, INT32_MIN, INT32_MAX);
    // One space after a control word only ends the word and is not text.
    if (FPos < FData.size() && FData[FPos] == ' ')
        ++FPos;

    const TWord word = LookUp(name);
    // \binN is followed by N raw bytes. Inside a picture they are its data; elsewhere they are
    // skipped so they are not read as RTF. The count is limited to the bytes left.
    if (word == wBinary) {
        FlushBytes();
        FStarred = false;
        if (S.Destination == dPicture && parameter > 0) {
            const qsizetype count = qsizetype(std::min<int64_t>(parameter, FData.size() - FPos));
            FPicture.Data.append(FData.constData() + FPos, count);
        }
        SkipBinary(hasParameter ? parameter : 0);
        // The whole binary run counts as a single fallback character.
        SkipFallback();
        return;
    }
    FlushBytes();
    // After \*, only \shppict takes back the group's destination, and not when the group was
    // already inside a skipped one. Any other starred word leaves the group skipped.
    if (FStarred) {
        FStarred = false;
        if (word == wShapePicture && FStarredFrom != dSkip)
            S.Destination = FStarredFrom;
    }
    if (S.Destination == dSkip)
        return;
    if (word != wUnicode && SkipFallback())
        return;
    ApplyWord(word, hasParameter, int(parameter));
}

void TRtfReader::SkipBinary(int64_t Count)
{
    // A missing, zero or negative count skips nothing.
    if (Count <= 0)
        return;
    FPos += qsizetype(std::min<int64_t>(Count, FData.size() - FPos));
}

// --- Text ---

bool TRtfReader::SkipFallback()
{
    FStarred = false;
    if (FFallbackLeft <= 0)
        return false;
    --FFallbackLeft;
    return true;
}

bool TRtfReader::ReadingText() const
{
    return S.Destination == dText;
}

int TRtfReader::CurrentCodePage() const
{
    // A font's \cpg comes first, then its character set, then the document's code page. A font
    // missing from the table uses the document's page.
    const int font = S.Char.Font >= 0 ? S.Char.Font : FDefaultFont;
    const auto found = FFonts.find(font);
    if (found == FFonts.end())
        return FCodePage;
    if (found->second.CodePage > 0)
        return found->second.CodePage;
    return CharsetCodePage(found->second.Charset, FCodePage);
}

void TRtfReader::AddByte(uint8_t Byte)
{
    // Inside a picture, each byte is a candidate hex digit and never counts as a fallback
    // character.
    if (S.Destination == dPicture) {
        AddPictureByte(Byte);
        return;
    }
    if (SkipFallback())
        return;
    // Bytes in the font table form a font's name up to ';'. Bytes before the first \f are dropped.
    if (S.Destination == dFontTable) {
        if (Byte == ';')
            EndFontName();
        else if (FFontEntry >= 0)
            FFonts[FFontEntry].NameBytes.append(char(Byte));
        return;
    }
    // In the colour table only ';' matters; the values themselves arrive as the parameters of
    // \red, \green and \blue.
    if (S.Destination == dColorTable) {
        if (Byte == ';')
            EndColor();
        return;
    }
    // Hidden text is dropped here, byte by byte.
    if (!ReadingText() || S.Char.Hidden)
        return;
    const int font = S.Char.Font >= 0 ? S.Char.Font : FDefaultFont;
    const auto entry = FFonts.find(font);
    // Character set 2 marks a symbol font, whose bytes are mapped by SymbolCharacter instead of
    // being decoded.
    const bool symbol = entry != FFonts.end() && entry->second.Charset == 2;
    const int codePage = CurrentCodePage();
    // Bytes are collected and decoded together so that a multi-byte character written as several
    // \'hh escapes stays whole. The run is flushed only when the code page or the symbol mode
    // changes.
    if (!FBytes.isEmpty() && (codePage != FBytesCodePage || symbol != FBytesSymbol))
        FlushBytes();
    FBytesCodePage = codePage;
    FBytesSymbol = symbol;
    FBytes.append(char(Byte));
}

void TRtfReader::FlushBytes()
{
    if (FBytes.isEmpty())
        return;
    QString text;
    if (FBytesSymbol) {
        for (const char c : std::as_const(FBytes))
            text.append(QChar(SymbolCharacter(uint8_t(c))));
    } else {
        text = Decode(FBytes, FBytesCodePage);
    }
    FBytes.clear();
    // NUL characters never reach the document.
    text.remove(QChar(0));
    AddText(text);
}

QString TRtfReader::Decode(const QByteArray& Bytes, int CodePage)
{
    // Decoders are cached per code page and are stateless, so each flush decodes on its own.
    auto found = FDecoders.find(CodePage);
    if (found == FDecoders.end()) {
        QStringDecoder decoder(CodePageName(CodePage).constData(), QStringConverter::Flag::Stateless);
        // A codec that this Qt build lacks falls back to windows-1252.
        if (!decoder.isValid())
            decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
        found = FDecoders.emplace(CodePage, std::move(decoder)).first;
    }
    // If even windows-1252 cannot be made, the bytes are read as Latin-1.
    if (!found->second.isValid())
        return QString::fromLatin1(Bytes);
    return found->second.decode(Bytes);
}

void TRtfReader::AddCharacter(char16_t Character)
{
    if (!ReadingText() || S.Char.Hidden)
        return;
    AddText(QString(QChar(Character)));
}

void TRtfReader::AddText(const QString& Text)
{
    if (Text.isEmpty() || !ReadingText() || S.Char.Hidden)
        return;
    // Each run is inserted with a single format, so a change of character properties flushes the
    // run before it.
    if (!FText.isEmpty() && !(FTextProps == S.Char))
        FlushText();
    // The first text of a run decides where the run goes (a new table, row or cell, or a new
    // block) before its properties are recorded.
    if (FText.isEmpty()) {
        BeginContent();
        InsertPendingBlock();
        FTextProps = S.Char;
    }
    FText.append(Text);
}

void TRtfReader::FlushText()
{
    if (FText.isEmpty())
        return;
    // Lone halves of surrogate pairs (from damaged \uN runs) would confuse
    // the layout.
    for (qsizetype i = 0; i < FText.size(); ++i) {
        const QChar c = FText[i];
        if (c.isHighSurrogate() && i + 1 < FText.size() && FText[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            FText[i] = QChar::ReplacementCharacter;
    }
    // The format is built now from FTextProps, using the current font and colour tables.
    FCursor.insertText(FText, CharFormat(FTextProps));
    FText.clear();
    FAnyContent = true;
}

// --- Words ---

void TRtfReader::ApplyWord(TWord Word, bool HasParameter, int Parameter)
{
    // A toggle word is on without a parameter or with any nonzero one, so \b turns bold on and \b0
    // turns it off.
    const bool on = !HasParameter || Parameter != 0;
    // Inside the font and colour tables, words describe entries, not text.
    if (S.Destination == dFontTable || S.Destination == dColorTable) {
        ApplyFontTableWord(Word, Parameter);
        return;
    }
    if (S.Destination == dPicture) {
        ApplyPictureWord(Word, Parameter);
        return;
    }
    TCharProps& c = S.Char;
    TParaProps& p = S.Para;
    switch (Word) {
    // Entries stay unassigned until a \fN names one.
    case wFontTable: S.Destination = dFontTable; FFontEntry = -1; break;
    // A new colour table replaces the old one entirely.
    case wColorTable: S.Destination = dColorTable; FColors.clear(); FRed = FGreen = FBlue = -1; break;
    // Pending text is inserted before its group stops being text.
    case wSkipDestination: FlushText(); S.Destination = dSkip; break;
    // An object's formatting is still read, but its text is not, until its \result group switches
    // back to text.
    case wObject: S.Destination = dNoText; break;
    case wPicture:
        // Pictures in the text are shown; others (a list's bullet picture)
        // are not. A picture inside a picture is the outer one's data.
        FlushText();
        if (ReadingText() && !S.Char.Hidden) {
            S.Destination = dPicture;
            FPicture = TPictureProps();
            FPictureDepth = FStack.size();
        } else {
            S.Destination = dSkip;
        }
        break;
    // \shppict changes nothing by itself; its group's destination was settled by the \* handling
    // in ReadControlWord.
    case wShapePicture: break;
    case wResult:
    case wFieldResult:
    case wListText:
    case wField:
        // Field results, object results and list text are read as text, even inside an object's
        // dNoText group.
        if (S.Destination != dSkip)
            S.Destination = dText;
        break;
    case wAnsi: FCodePage = 1252; break;
    case wMac: FCodePage = 10000; break;
    case wPc: FCodePage = 437; break;
    case wPca: FCodePage = 850; break;
    // \ansicpg0 and negative values leave the code page unchanged.
    case wAnsiCodePage: if (Parameter > 0) FCodePage = Parameter; break;
    case wDefaultFont: FDefaultFont = Parameter; break;
    // \deftab0 and negative values leave the spacing unchanged; larger ones are capped at 31680
    // twips.
    case wDefaultTab: if (Parameter > 0) FDefaultTab = std::min(Parameter, kMaxTwips); break;

    // \plain resets every character property, hidden text included, to "not given".
    case wPlain: c = TCharProps(); break;
    case wFont: c.Font = Parameter; break;
    // \fs22 gives 11 points. Zero or a negative size means the default size.
    case wFontSize: c.HalfPoints = Parameter > 0 ? std::min(Parameter, kMaxHalfPoints) : 0; break;
    case wBold: c.Bold = on; break;
    case wItalic: c.Italic = on; break;
    case wUnderline: c.Underline = on; break;
    case wUnderlineNone: c.Underline = 0; break;
    case wStrike: c.Strike = on; break;
    // Negative colour indexes become 0, the default colour.
    case wColor: c.Color = std::max(0, Parameter); break;
    case wBackground: c.Background = std::max(0, Parameter); break;
    case wSuper: c.Vertical = on ? 1 : 0; break;
    case wSub: c.Vertical = on ? 2 : 0; break;
    case wNoSuperSub: c.Vertical = 0; break;
    case wHidden: c.Hidden = on; break;
    case wCaps: c.Caps = on ? 1 : 0; break;
    case wSmallCaps: c.Caps = on ? 2 : 0; break;

    // \pard also clears InTable and the tab stops, so table text after it relies on FRowOpen.
    case wParagraphDefault: p = TParaProps(); break;
    case wAlignLeft: p.Align = Qt::AlignLeft; break;
    case wAlignCenter: p.Align = Qt::AlignHCenter; break;
    case wAlignRight: p.Align = Qt::AlignRight; break;
    case wAlignJustify: p.Align = Qt::AlignJustify; break;
    case wLeftIndent: p.Left = ClampTwips(Parameter); break;
    case wRightIndent: p.Right = ClampTwips(Parameter); break;
    case wFirstIndent: p.First = ClampTwips(Parameter); break;
    case wSpaceBefore: p.Before = std::clamp(Parameter, 0, kMaxTwips); break;
    case wSpaceAfter: p.After = std::clamp(Parameter, 0, kMaxTwips); break;
    case wLineSpacing: p.Line = ClampTwips(Parameter); break;
    case wLineMultiple: p.LineMultiple = on; break;
    case wTabPosition:
        // A paragraph keeps at most 64 tab stops, but \tx still clears the pending tab kind either
        // way.
        if (p.Tabs.size() < 64)
            p.Tabs.push_back({std::clamp(Parameter, 0, kMaxTwips), p.NextTabKind});
        p.NextTabKind = QTextOption::LeftTab;
        break;
    case wTabRight: p.NextTabKind = QTextOption::RightTab; break;
    case wTabCenter: p.NextTabKind = QTextOption::CenterTab; break;
    case wTabDecimal: p.NextTabKind = QTextOption::DelimiterTab; break;
    case wInTable: p.InTable = on; break;
    // Any nesting level above 0 counts as in a table. Nested tables are flattened into the outer
    // one.
    case wTableLevel: p.InTable = Parameter > 0; break;
    case wPageBreakBefore: p.PageBreakBefore = on; break;

    // Section and column breaks only end the paragraph.
    case wParagraph:
    case wSection:
    case wColumn:
        if (ReadingText())
            EndParagraph();
        break;
    // A nested row ends with a line break and a nested cell with a tab, inside the outer table's
    // cell.
    case wNestedRow:
    case wLine: AddCharacter(u'\u2028'); break;
    case wNestedCell:
    case wTab: AddCharacter(u'\t'); break;
    case wPage: if (ReadingText()) PageBreak(); break;
    case wCell: if (ReadingText()) EndCell(); break;
    case wRow: if (ReadingText()) EndRow(); break;
    case wUnicode: {
        const int code = Parameter < 0 ? Parameter + 65536 : Parameter;
        AddCharacter(code >= 0 && code <= 0xFFFF ? char16_t(code) : u'\uFFFD');
        FFallbackLeft = S.UnicodeSkip;
        break;
    }
    case wUnicodeSkip: S.UnicodeSkip = std::max(0, Parameter); break;
    case wEmDash: AddCharacter(u'\u2014'); break;
    case wEnDash: AddCharacter(u'\u2013'); break;
    case wBullet: AddCharacter(u'\u2022'); break;
    case wLeftQuote: AddCharacter(u'\u2018'); break;
    case wRightQuote: AddCharacter(u'\u2019'); break;
    case wLeftDoubleQuote: AddCharacter(u'\u201C'); break;
    case wRightDoubleQuote: AddCharacter(u'\u201D'); break;
    case wEmSpace: AddCharacter(u'\u2003'); break;
    case wEnSpace: AddCharacter(u'\u2002'); break;
    case wQuarterSpace: AddCharacter(u'\u2005'); break;
    case wZeroWidthJoiner: AddCharacter(u'\u200D'); break;
    case wZeroWidthNonJoiner: AddCharacter(u'\u200C'); break;

    // \trowd starts a row definition: cell edges, indent, gap and borders start afresh, and
    // FRowOpen makes the text that follows table content.
    case wRowDefaults:
        FRowOpen = true;
        FCellRight.clear();
        FRowLeft = 0;
        FRowGap = kDefaultCellGap;
        FRowBorders = false;
        break;
    // Cells beyond 64 add no width; NextCell keeps the table within that count too.
    case wCellRight: if (FCellRight.size() < size_t(kMaxTableColumns)) FCellRight.push_back(ClampTwips(Parameter)); break;
    case wRowGap: FRowGap = std::clamp(Parameter, 0, kMaxTwips); break;
    case wRowLeft: FRowLeft = ClampTwips(Parameter); break;
    case wCellBorder: FRowBorders = true; break;
    default: break;
    }
}

// --- Pictures ---

void TRtfReader::ApplyPictureWord(TWord Word, int Parameter)
{
    TPictureProps& p = FPicture;
    switch (Word) {
    case wPngBlip: p.Kind = TPictureProps::pkPng; break;
    case wJpegBlip: p.Kind = TPictureProps::pkJpeg; break;
    case wOtherBlip: p.Kind = TPictureProps::pkOther; break;
    // Goal sizes are in twips; negative ones become 0, meaning the size is taken from the image.
    case wPictureGoalWidth: p.GoalWidth = std::clamp(Parameter, 0, kMaxTwips); break;
    case wPictureGoalHeight: p.GoalHeight = std::clamp(Parameter, 0, kMaxTwips); break;
    // Scales are percentages from 1 to 10000. Zero or a negative value means 100.
    case wPictureScaleX: p.ScaleX = Parameter > 0 ? std::min(Parameter, 10000) : 100; break;
    case wPictureScaleY: p.ScaleY = Parameter > 0 ? std::min(Parameter, 10000) : 100; break;
    case wPictureCropLeft: p.CropLeft = ClampTwips(Parameter); break;
    case wPictureCropRight: p.CropRight = ClampTwips(Parameter); break;
    case wPictureCropTop: p.CropTop = ClampTwips(Parameter); break;
    case wPictureCropBottom: p.CropBottom = ClampTwips(Parameter); break;
    default: break;
    }
}

void TRtfReader::AddPictureByte(uint8_t Byte)
{
    // Bytes that are not hex digits, such as line breaks, are ignored, so picture data may be
    // spread over lines: "8 9" gives the byte 0x89.
    int digit = -1;
    if (Byte >= '0' && Byte <= '9')
        digit = Byte - '0';
    else if ((Byte | 0x20) >= 'a' && (Byte | 0x20) <= 'f')
        digit = (Byte | 0x20) - 'a' + 10;
    if (digit < 0)
        return;
    if (FPicture.Nibble < 0) {
        FPicture.Nibble = digit;
        return;
    }
    // The pending half is the high nibble.
    FPicture.Data.append(char(FPicture.Nibble << 4 | digit));
    FPicture.Nibble = -1;
}

void TRtfReader::EndPicture()
{
    // The picture is moved out first, so FPicture is fresh for the next one whatever happens
    // below.
    TPictureProps picture = std::move(FPicture);
    FPicture = TPictureProps();
    // Only PNG and JPEG are shown. Other kinds, and pictures with no blip word, leave nothing in
    // the text.
    if (picture.Kind != TPictureProps::pkPng && picture.Kind != TPictureProps::pkJpeg)
        return;
    // A damaged picture is left out, as unreadable text would be.
    QImage image = RichEditDecodePicture(picture.Data, picture.Kind == TPictureProps::pkPng ? "png" : "jpeg");
    if (image.isNull())
        return;
    // The size the picture is shown at before scaling: its goal, else its
    // pixels at the resolution it gives (96 pixels per inch when it gives
    // none), as word processors show it.
    const auto twips = [](int Pixels, int DotsPerMeter) {
        const double perInch = DotsPerMeter > 0 ? DotsPerMeter * 0.0254 : 96.0;
        return int(std::lround(Pixels * 1440.0 / perInch));
    };
    const double width = picture.GoalWidth > 0 ? picture.GoalWidth : twips(image.width(), image.dotsPerMeterX());
    const double height = picture.GoalHeight > 0 ? picture.GoalHeight : twips(image.height(), image.dotsPerMeterY());
    if (width <= 0 || height <= 0)
        return;
    // Cropping takes twips off the unscaled picture's sides (a negative
    // crop would add a margin: it is taken as none).
    const double left = std::clamp<double>(picture.CropLeft, 0, width);
    const double right = std::clamp<double>(picture.CropRight, 0, width - left);
    const double top = std::clamp<double>(picture.CropTop, 0, height);
    const double bottom = std::clamp<double>(picture.CropBottom, 0, height - top);
    const double keptWidth = width - left - right;
    const double keptHeight = height - top - bottom;
    if (keptWidth < 1 || keptHeight < 1)
        return;
    // Crops map to pixels in proportion: a left crop of 360 twips on a 1440-twip, 96-pixel-wide
    // picture removes 24 pixels.
    if (left + right + top + bottom > 0) {
        const QRect kept(int(std::lround(left / width * image.width())), int(std::lround(top / height * image.height())),
                         std::max(1, int(std::lround(keptWidth / width * image.width()))),
                         std::max(1, int(std::lround(keptHeight / height * image.height()))));
        image = image.copy(kept);
    }
    // Scaling applies to the cropped size: 1440 twips at \picscalex50 shows as 720. The result is
    // held between 1 and 31680 twips.
    const int shownWidth = std::clamp(int(std::lround(keptWidth * picture.ScaleX / 100)), 1, kMaxTwips);
    const int shownHeight = std::clamp(int(std::lround(keptHeight * picture.ScaleY / 100)), 1, kMaxTwips);
    // The picture ends the pending run of text and is placed (table cell, new block) as text would
    // be. It becomes an object replacement character that carries the image in its format.
    FlushText();
    BeginContent();
    InsertPendingBlock();
    QTextCharFormat format = CharFormat(S.Char);
    RichEditPictureFormat(format, image, shownWidth, shownHeight);
    FCursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    FAnyContent = true;
    ++FPictures;
}

void TRtfReader::ApplyFontTableWord(TWord Word, int Parameter)
{
    if (S.Destination == dColorTable) {
        // Components are clamped to 0..255.
        const int value = std::clamp(Parameter, 0, 255);
        if (Word == wRed)
            FRed = value;
        else if (Word == wGreen)
            FGreen = value;
        else if (Word == wBlue)
            FBlue = value;
        return;
    }
    switch (Word) {
    // \fN starts a new entry and replaces any earlier entry with the same number.
    case wFont:
        FFontEntry = Parameter;
        FFonts[FFontEntry] = TFontEntry();
        break;
    // Named groups such as {\falt ...} are skipped, so their text does not join the font's name.
    case wSkipDestination: S.Destination = dSkip; break;
    default: break;
    }
    // Words before the first \f have no entry to describe and are dropped.
    if (FFontEntry < 0)
        return;
    TFontEntry& entry = FFonts[FFontEntry];
    switch (Word) {
    case wFontCharset: entry.Charset = Parameter; break;
    case wFontCodePage: entry.CodePage = std::max(0, Parameter); break;
    case wFontFamilyRoman: entry.Hint = QFont::Serif; break;
    case wFontFamilySwiss: entry.Hint = QFont::SansSerif; break;
    case wFontFamilyModern: entry.Hint = QFont::Monospace; break;
    case wFontFamilyScript: entry.Hint = QFont::Cursive; break;
    case wFontFamilyDecor: entry.Hint = QFont::Decorative; break;
    default: break;
    }
}

void TRtfReader::EndFontName()
{
    if (FFontEntry < 0)
        return;
    TFontEntry& entry = FFonts[FFontEntry];
    // The code page follows the same order as CurrentCodePage: the font's \cpg, then its character
    // set, then the document's page.
    const int codePage = entry.CodePage > 0 ? entry.CodePage : CharsetCodePage(entry.Charset, FCodePage);
    // Symbol fonts' names are read as Latin-1. trimmed() drops the spaces around the name.
    entry.Name = (entry.Charset == 2 ? QString::fromLatin1(entry.NameBytes) : Decode(entry.NameBytes, codePage))
                     .trimmed();
    entry.NameBytes.clear();
}

void TRtfReader::EndColor()
{
    // The table keeps at most 1024 entries; later ones are ignored.
    if (FColors.size() >= 1024)
        return;
    // An entry with no components, such as the usual leading ";", is an invalid QColor, which
    // CharFormat treats as the default colour.
    if (FRed < 0 && FGreen < 0 && FBlue < 0)
        FColors.push_back(QColor());  // automatic
    else
        FColors.push_back(QColor(std::max(0, FRed), std::max(0, FGreen), std::max(0, FBlue)));
    FRed = FGreen = FBlue = -1;
}

// --- Formats ---

QTextCharFormat TRtfReader::CharFormat(const TCharProps& Props) const
{
    QTextCharFormat format;
    // The default font is not set per run. FinishDocument makes it the document's default, so that
    // SetDefaultFont can replace it for all such text.
    if (Props.Font >= 0 && Props.Font != FDefaultFont) {
        const auto found = FFonts.find(Props.Font);
        // Symbol fonts' characters have been mapped to Unicode: the default face draws them.
        if (found != FFonts.end() && found->second.Charset != 2 && !found->second.Name.isEmpty()) {
            format.setFontFamilies(QStringList{ResolveFontFamily(found->second.Name)});
            if (found->second.Hint != QFont::AnyStyle)
                format.setFontStyleHint(found->second.Hint);
        }
    }
    // Sizes are pixel sizes measured in twips, which are the layout's unit. \fs24 gives
    // 24×kTwipsPerPoint/2, which is 240 at 20 twips per point.
    if (Props.HalfPoints > 0)
        format.setProperty(QTextFormat::FontPixelSize, Props.HalfPoints * kTwipsPerPoint / 2);
    // Only the properties that were given are set; the others follow the document default.
    if (Props.Bold >= 0)
        format.setFontWeight(Props.Bold ? QFont::Bold : QFont::Normal);
    if (Props.Italic >= 0)
        format.setFontItalic(Props.Italic != 0);
    if (Props.Underline >= 0)
        format.setFontUnderline(Props.Underline != 0);
    if (Props.Strike >= 0)
        format.setFontStrikeOut(Props.Strike != 0);
    // Index 0, indexes past the table and automatic entries all leave the default colour.
    if (Props.Color > 0 && size_t(Props.Color) < FColors.size() && FColors[size_t(Props.Color)].isValid())
        format.setForeground(FColors[size_t(Props.Color)]);
    if (Props.Background > 0 && size_t(Props.Background) < FColors.size() &&
        FColors[size_t(Props.Background)].isValid())
        format.setBackground(FColors[size_t(Props.Background)]);
    if (Props.Vertical == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (Props.Vertical == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (Props.Caps == 1)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (Props.Caps == 2)
        format.setFontCapitalization(QFont::SmallCaps);
    return format;
}

QTextBlockFormat TRtfReader::BlockFormat(const TParaProps& Props) const
{
    QTextBlockFormat format;
    format.setAlignment(Props.Align);
    // A negative left indent counts as 0, and a first-line indent may not hang past the margin:
    // \li360\fi-720 gives a first indent of -360.
    const int left = std::max(0, Props.Left);
    const int first = std::max(Props.First, -left);
    format.setLeftMargin(left);
    format.setRightMargin(std::max(0, Props.Right));
    format.setTextIndent(first);
    format.setTopMargin(Props.Before);
    format.setBottomMargin(Props.After);
    // With \slmult1, 240 means single spacing, so \sl360 gives 150%. A positive \sl alone sets a
    // minimum height, and a negative one an exact height.
    if (Props.Line > 0 && Props.LineMultiple)
        format.setLineHeight(Props.Line * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else if (Props.Line > 0)
        format.setLineHeight(Props.Line, QTextBlockFormat::MinimumHeight);
    else if (Props.Line < 0)
        format.setLineHeight(-Props.Line, QTextBlockFormat::FixedHeight);
    // Tab stops count from the page's left margin; the layout counts them
    // from where the paragraph's first line starts.
    const int lineStart = left + first;
    QList<QTextOption::Tab> tabs;
    if (first < 0)
        tabs.append(QTextOption::Tab(-first, QTextOption::LeftTab));  // the hanging indent's own stop
    for (const TTabStop& tab : Props.Tabs)
        if (tab.Position > lineStart && tab.Position != left)
            tabs.append(QTextOption::Tab(tab.Position - lineStart, tab.Kind,
                                         tab.Kind == QTextOption::DelimiterTab ? QChar('.') : QChar()));
    // The hanging indent's stop was added first, so the list is sorted into position order.
    std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    // The break before comes from \pagebb or from a \page that is waiting.
    if (Props.PageBreakBefore || FBreakPending)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

QTextTableFormat TRtfReader::TableFormat() const
{
    QTextTableFormat format;
    format.setCellSpacing(0);
    // Cell text is inset by the row's gap in twips on every side.
    format.setCellPadding(FRowGap);
    format.setMargin(0);
    format.setBorderCollapse(true);
    // Any border word gives every cell a 10-twip black border; otherwise no borders are drawn.
    format.setBorder(FRowBorders ? 10 : 0);
    format.setBorderBrush(QBrush(Qt::black));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // A negative \trleft counts as 0.
    format.setLeftMargin(std::max(0, FRowLeft));
    format.setAlignment(Qt::AlignLeft);
    return format;
}

// --- Structure ---

// Text and paragraph ends inside a table paragraph go into the current cell,
// those after a table's last row close it.
void TRtfReader::BeginContent()
{
    // The first table content starts the table; after \row it starts a row, and after \cell the
    // next cell. Content outside a table ends any open table.
    if (S.Para.InTable || FRowOpen) {
        if (!FTable)
            StartTable();
        else if (FRowEnded)
            NextRow();
        else if (FCellEnded)
            NextCell();
    } else if (FTable) {
        EndTable();
    }
}

void TRtfReader::InsertPendingBlock()
{
    // Blocks are inserted only when content follows, so a document's final \par adds no empty
    // block, and a table can start in the place of the block.
    if (!FBlockPending)
        return;
    FBlockPending = false;
    FCursor.insertBlock();
}

void TRtfReader::EndParagraph()
{
    // The text is flushed first so that it lands in the block being ended. BeginContent places
    // even an empty paragraph in its cell, and the format set is the one current at \par.
    FlushText();
    BeginContent();
    InsertPendingBlock();
    FCursor.setBlockFormat(BlockFormat(S.Para));
    FBreakPending = false;
    FBlockPending = true;
    FAnyContent = true;
}

void TRtfReader::PageBreak()
{
    FlushText();
    // A page break after an empty or already-ended paragraph adds no paragraph; the break goes
    // into the next block's format through FBreakPending.
    if (!FCursor.block().text().isEmpty() && !FBlockPending)
        EndParagraph();
    FBreakPending = true;
}

// The table starts where the paragraph before it ended: its start ends
// that paragraph's block, so no empty block comes between them.
void TRtfReader::StartTable()
{
    FlushText();
    FBlockPending = false;
    // A table has at least one column even when its row gives no \cellx; NextCell adds more as
    // content needs them.
    const int columns = std::max<int>(1, int(FCellRight.size()));
    FTable = FCursor.insertTable(1, columns, TableFormat());
    FRow = 0;
    FColumn = 0;
    FRowEnded = false;
    FWidthsSet = false;
    ApplyColumnWidths();
    FAnyContent = true;
}

void TRtfReader::ApplyColumnWidths()
{
    if (!FTable || FWidthsSet || FCellRight.empty())
        return;
    QList<QTextLength> widths;
    int left = FRowLeft;
    for (const int right : FCellRight) {
        // With \trleft0, \cellx2000 and \cellx4000 give two columns of 2000 twips. An edge that
        // does not move right gives a 1-twip column.
        widths.append(QTextLength(QTextLength::FixedLength, std::max(1, right - left)));
        left = right;
    }
    // Columns beyond the given edges get variable widths.
    while (widths.size() < FTable->columns())
        widths.append(QTextLength(QTextLength::VariableLength, 0));
    QTextTableFormat format = FTable->format();
    format.setColumnWidthConstraints(widths);
    FTable->setFormat(format);
    // Later rows with other edges do not change the widths.
    FWidthsSet = true;
}

void TRtfReader::NextRow()
{
    FTable->appendRows(1);
    ++FRow;
    FColumn = 0;
    FRowEnded = false;
    FCellEnded = false;
    // The cursor moves into the new row's first cell.
    FCursor = FTable->cellAt(FRow, 0).firstCursorPosition();
    FBlockPending = false;
}

// The cell after the one \cell ended, made when content arrives for it, so
// that a row's last \cell makes no column of its own.
void TRtfReader::NextCell()
{
    FCellEnded = false;
    // Extra cells grow the table. Past 64 columns, the text of further cells joins the last cell
    // after a tab, and FColumn stays where it is.
    if (FColumn + 1 >= FTable->columns()) {
        if (FTable->columns() >= kMaxTableColumns) {
            FCursor.insertText(QStringLiteral("\t"));
            return;
        }
        FTable->appendColumns(1);
    }
    ++FColumn;
    FCursor = FTable->cellAt(FRow, FColumn).firstCursorPosition();
    FBlockPending = false;
}

void TRtfReader::EndCell()
{
    FlushText();
    // A cell whose paragraphs were not marked as in a table still is one.
    S.Para.InTable = true;
    BeginContent();
    InsertPendingBlock();
    // \cell formats the cell's last block, as \par formats a paragraph's.
    FCursor.setBlockFormat(BlockFormat(S.Para));
    FBreakPending = false;
    // The next cell is made only when content arrives for it.
    FCellEnded = true;
}

void TRtfReader::EndRow()
{
    FlushText();
    // \row closes the row definition even when no table is open.
    FRowOpen = false;
    // A \row with no table, or a repeated one, changes nothing more.
    if (!FTable || FRowEnded)
        return;
    ApplyColumnWidths();
    FRowEnded = true;
    FCellEnded = false;
    FBlockPending = false;
}

void TRtfReader::EndTable()
{
    // The table is left as it is; content after it goes below it.
    FTable = nullptr;
    FRowEnded = false;
    FCellEnded = false;
    // The document's end lies after the table, so later text follows the table.
    FCursor.movePosition(QTextCursor::End);
    // The block after the table takes the next paragraph, so no new block is inserted for it.
    FBlockPending = false;
}

void TRtfReader::FinishDocument()
{
    FlushBytes();
    FlushText();
    // A table still open at the end is simply left.
    if (FTable) {
        FTable = nullptr;
        FCursor.movePosition(QTextCursor::End);
    } else if (!FBlockPending) {
        FCursor.setBlockFormat(BlockFormat(S.Para));
    }
    // An RTF document ends its last paragraph with \par: that makes no
    // empty paragraph after it.
    QFont font(QStringLiteral("Liberation Sans"));
    const auto found = FFonts.find(FDefaultFont);
    if (found != FFonts.end() && found->second.Charset != 2 && !found->second.Name.isEmpty()) {
        font.setFamilies(QStringList{ResolveFontFamily(found->second.Name)});
        font.setStyleHint(found->second.Hint);
    }
    // 12 points, given in twips as the layout's unit.
    font.setPixelSize(kDefaultHalfPoints * kTwipsPerPoint / 2);
    FDocument.setDefaultFont(font);
    QTextOption option = FDocument.defaultTextOption();
    // \deftab's spacing, or 720 twips when the document gives none.
    option.setTabStopDistance(FDefaultTab);
    FDocument.setDefaultTextOption(option);
}

}  // namespace

// --- Entry points ---

void RichEditPictureFormat(QTextCharFormat& Format, const QImage& Image, int Width, int Height)
{
    // The picture is a custom text object: the image travels in a format property, and its shown
    // size is in twips.
    Format.setObjectType(kRichEditPictureObject);
    Format.setProperty(kRichEditPictureImage, Image);
    Format.setProperty(QTextFormat::ImageWidth, qreal(Width));
    Format.setProperty(QTextFormat::ImageHeight, qreal(Height));
}

QImage RichEditDecodePicture(const QByteArray& Data, const char* Format)
{
    TMemoryStream stream;
    stream.SetData(Data);
    try {
        // Any format other than "png" is read as JPEG.
        if (qstrcmp(Format, "png") == 0) {
            TPngImage picture;
            picture.LoadFromStream(stream);
            return picture.Image();
        }
        TJPEGImage picture;
        picture.LoadFromStream(stream);
        return picture.Image();
    } catch (const Exception&) {
        return QImage();
    }
}

void RichEditPrepareDocument(QTextDocument& Document)
{
    Document.clear();
    // With no document margin, the layout fills the given rectangle exactly.
    Document.setDocumentMargin(0);
    Document.setUseDesignMetrics(true);
    // Indents are a quarter inch, 360 twips.
    Document.setIndentWidth(360);
    QTextOption option = Document.defaultTextOption();
    option.setTabStopDistance(kDefaultTabTwips);
    // A word wider than the line is broken anywhere instead of overrunning the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Document.setDefaultTextOption(option);
}

bool RichEditIsRtf(const QByteArray& Data)
{
    qsizetype i = 0;
    // A UTF-8 byte order mark and leading white space are allowed before the RTF prefix.
    if (Data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < Data.size() && (Data[i] == ' ' || Data[i] == '\t' || Data[i] == '\r' || Data[i] == '\n'))
        ++i;
    // The comparison is case-sensitive, so data starting "{\RTF" is read as plain text.
    return Data.mid(i, 5) == "{\\rtf";
}

void RichEditReadRtf(const QByteArray& Data, QTextDocument& Document)
{
    // The reader starts inside the document's own group: the first '{' is skipped, so its matching
    // '}' empties the stack and ends reading. Data with no '{' gives an empty document.
    const qsizetype start = Data.indexOf('{');
    const QByteArray body = start < 0 ? QByteArray() : Data.mid(start + 1);
    // body lives until the end of this function, longer than the reader that holds a reference to
    // it.
    TRtfReader reader(body, Document);
    reader.Read();
}

void RichEditReadPlainText(const QByteArray& Data, QTextDocument& Document)
{
    QString text;
    // UTF-16 is recognised only by its byte order mark.
    if (Data.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        text = decoder.decode(Data.mid(2));
    } else if (Data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        text = decoder.decode(Data.mid(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(Data.startsWith("\xEF\xBB\xBF") ? Data.mid(3) : Data);
        // Data that is not valid UTF-8 is read again, in full, as windows-1252.
        if (utf8.hasError()) {
            QStringDecoder ansi("windows-1252", QStringConverter::Flag::Stateless);
            text = ansi.isValid() ? ansi.decode(Data) : QString::fromLatin1(Data);
        }
    }
    // CRLF and lone CR both count as line ends, and each line end starts a new paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.remove(QChar(0));
    // A final line end adds no empty paragraph: "a\nb\n" gives two paragraphs.
    if (text.endsWith(QChar('\n')))
        text.chop(1);
    QTextCursor cursor(&Document);
    const QStringList paragraphs = text.split(QChar('\n'));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // Each paragraph after the first starts a new block; the first goes into the block the
        // cursor starts in.
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraphs[i]);
    }
}

}  // namespace ivo
