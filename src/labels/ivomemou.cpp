#include "labels/ivomemou.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/sysutils.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"

#include <QStringDecoder>

#include <algorithm>

namespace ivo {

namespace {

// The one surface every memo measures on. Text extents in logical units do
// not depend on the surface's own resolution: the font's pixel height,
// taken at the memo's resolution, decides them. The surface is never
// destroyed: its painter holds Qt fonts, which must not outlive the
// application object, and static destructors would run after it.
TDeviceContext& MeasuringSurface()
{
    static TImageDevice& surface = *new TImageDevice(1, 1);
    return surface;
}

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

// Selects the memo font, at Resolution, on the measuring surface for the
// lifetime of the object.
class TMeasure {
public:
    TMeasure(const TFont& Font, int32_t Resolution) : FHalfInch(std::max(1, Resolution / 2))
    {
        TLogFont logFont = Font.LogFont();
        logFont.lfHeight = -MulDiv(Font.Size(), Resolution, 72);
        logFont.lfEscapement = 0;
        logFont.lfOrientation = 0;
        MeasuringSurface().SelectObject(CreateFontIndirect(logFont));
    }

    int Width(const QString& Text) const
    {
        return Text.isEmpty() ? 0 : MeasuringSurface().GetTextExtentPoint(Text).cx;
    }
    int CellHeight() const { return MeasuringSurface().GetTextMetrics().tmHeight; }
    int HalfInch() const { return FHalfInch; }

    // The next tab stop strictly beyond X.
    int NextStop(int X) const { return (X / FHalfInch) * FHalfInch + FHalfInch; }

    // The width of Text with its tabs expanded, as ParseString measures it:
    // up to the end of the last part (a trailing tab adds nothing).
    int TabbedWidth(const QString& Text) const
    {
        int x = 0;
        int end = 0;
        qsizetype start = 0;
        for (;;) {
            const qsizetype tab = Text.indexOf(u'\t', start);
            const QString part = Text.mid(start, tab < 0 ? -1 : tab - start);
            if (tab < 0) {
                if (!part.isEmpty())
                    end = x + Width(part);
                return end;
            }
            const int w = Width(part);
            end = x + w;
            x = NextStop(x + w);
            start = tab + 1;
        }
    }

private:
    int FHalfInch;
};

QString DecodeText(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(Bytes.mid(2));
    if (Bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(Bytes.mid(2));
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(Bytes);
    if (!utf8.hasError())
        return text;
    return IvoAnsiToString(Bytes.constData(), int(Bytes.size()));
}

// Paragraphs between hard line breaks (CR LF, CR or LF). A break at the
// very end closes the last paragraph rather than opening an empty one, so
// lines written with a line break after each give no extra blank line.
QStringList SplitParagraphs(const QString& Text)
{
    QStringList paragraphs;
    qsizetype start = 0;
    const qsizetype length = Text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        paragraphs.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < length && Text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        paragraphs.append(Text.mid(start));
    return paragraphs;
}

}  // namespace

int IvoMeasureTextWidth(const TFont& Font, int32_t PixelsPerInch, const QString& Text)
{
    return TMeasure(Font, PixelsPerInch).Width(Text);
}

TTextMetric IvoMeasureFontMetrics(const TFont& Font, int32_t PixelsPerInch)
{
    const TMeasure measure(Font, PixelsPerInch);
    return MeasuringSurface().GetTextMetrics();
}

TIvoMemo::TIvoMemo()
    : FPixelsPerInch(TApplication::ScreenPixelsPerInch()), FFont(std::make_unique<TFont>()),
      FWidth(FPixelsPerInch), FMemoStream(std::make_unique<TMemoryStream>())
{
}

TIvoMemo::~TIvoMemo() = default;

void TIvoMemo::SetFont(const TFont& Value)
{
    FFont->Assign(&Value);
}

void TIvoMemo::SetMemoStream(TStream& Value)
{
    FMemoStream->Clear();
    Value.SetPosition(0);
    FMemoStream->CopyFrom(Value, 0);
    FMemoStream->SetPosition(0);
}

QString TIvoMemo::SourceText() const
{
    return DecodeText(FMemoStream->Data());
}

// --- Layout ---

void TIvoMemo::UpdateMemo()
{
    FMemoStrings.clear();
    FLineParagraph.clear();
    FMemoLines = 0;

    const TMeasure measure(*FFont, FPixelsPerInch);
    FLineHeight = int32_t(Round(std::abs(measure.CellHeight()) * double(FWrapHeightPercent) / 100));

    const QStringList paragraphs = SplitParagraphs(SourceText());
    for (int32_t p = 0; p < paragraphs.size(); ++p)
        BreakParagraph(paragraphs[p], p);

    if (FSuppressBlankLines) {
        for (int i = int(FMemoStrings.size()) - 1; i >= 0; --i)
            if (FMemoStrings[i].isEmpty())
                DeleteLine(i);
    }
    if (FSuppressWhiteSpace) {
        while (!FMemoStrings.isEmpty() && FMemoStrings.first().isEmpty())
            DeleteLine(0);
        while (!FMemoStrings.isEmpty() && FMemoStrings.last().isEmpty())
            DeleteLine(int(FMemoStrings.size()) - 1);
    }
    FindCarriageReturns();

    FMemoLines = int32_t(FMemoStrings.size());
    if (FMemoLines > 0 && !FWrapText)
        FMemoLines = 1;
}

// Word wrap as a multi-line text box does it: a line takes whole words as
// long as the words (not the blanks after them) fit; blanks at a soft break
// hang beyond the edge and are dropped from the line; a word wider than a
// line is broken between characters, and every line holds at least one
// character, so a zero width still makes progress.
void TIvoMemo::BreakParagraph(const QString& Paragraph, int32_t ParagraphIndex)
{
    const TMeasure measure(*FFont, FPixelsPerInch);
    auto addLine = [&](const QString& Line) {
        FMemoStrings.append(Line);
        FLineParagraph.push_back(ParagraphIndex);
    };
    if (Paragraph.isEmpty()) {
        addLine(QString());
        return;
    }
    const qsizetype length = Paragraph.size();
    qsizetype pos = 0;
    while (pos < length) {
        qsizetype lineEnd = pos;
        qsizetype i = pos;
        while (i < length) {
            qsizetype wordEnd = i;
            if (i == pos)  // blanks opening a paragraph belong to its first word
                while (wordEnd < length && IsBlank(Paragraph[wordEnd]))
                    ++wordEnd;
            while (wordEnd < length && !IsBlank(Paragraph[wordEnd]))
                ++wordEnd;
            qsizetype blanksEnd = wordEnd;
            while (blanksEnd < length && IsBlank(Paragraph[blanksEnd]))
                ++blanksEnd;
            if (measure.TabbedWidth(Paragraph.mid(pos, wordEnd - pos)) > FWidth)
                break;
            lineEnd = blanksEnd;
            i = blanksEnd;
        }
        if (lineEnd == pos) {
            qsizetype count = 1;
            while (pos + count < length && measure.TabbedWidth(Paragraph.mid(pos, count + 1)) <= FWidth)
                ++count;
            lineEnd = pos + count;
        }
        QString line = Paragraph.mid(pos, lineEnd - pos);
        if (lineEnd < length) {
            qsizetype kept = line.size();
            while (kept > 0 && IsBlank(line[kept - 1]))
                --kept;
            if (kept > 0)
                line.truncate(kept);
        }
        addLine(line);
        pos = lineEnd;
    }
}

void TIvoMemo::DeleteLine(int Index)
{
    FMemoStrings.removeAt(Index);
    FLineParagraph.erase(FLineParagraph.begin() + Index);
}

// A paragraph ends at each line whose successor belongs to another
// paragraph, and at the last line. Deleting a line therefore moves the
// later ends up by one and drops the end of a paragraph that lost its
// only line.
void TIvoMemo::FindCarriageReturns()
{
    FCarriageReturnList.clear();
    if (FMemoAlignment != maJustify)
        return;
    const int count = int(FMemoStrings.size());
    for (int i = 0; i < count; ++i)
        if (i + 1 == count || FLineParagraph[size_t(i) + 1] != FLineParagraph[size_t(i)])
            FCarriageReturnList.push_back(i);
}

// --- Tabs ---

void TIvoMemo::ClearParts()
{
    FParts.clear();
}

void TIvoMemo::ParseString(const QString& S)
{
    ClearParts();
    const TMeasure measure(*FFont, FPixelsPerInch);
    int x = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype tab = S.indexOf(u'\t', start);
        if (tab < 0)
            break;
        TIvoTabStringPos part;
        part.Pos = x;
        part.Text = S.mid(start, tab - start);
        part.Width = measure.Width(part.Text);
        x = measure.NextStop(x + part.Width);
        FParts.push_back(std::move(part));
        start = tab + 1;
    }
    if (start < S.size()) {
        TIvoTabStringPos part;
        part.Pos = x;
        part.Text = S.mid(start);
        part.Width = measure.Width(part.Text);
        FParts.push_back(std::move(part));
    }
    FTextLen = FParts.empty() ? 0 : FParts.back().Pos + FParts.back().Width;
}

// --- Printing ---

bool TIvoMemo::JustifyLine(int Spot) const
{
    if (FMemoAlignment != maJustify)
        return false;
    if (Spot == FMemoLines - 1)
        return FJustifyLastLine;
    return std::find(FCarriageReturnList.begin(), FCarriageReturnList.end(), Spot) == FCarriageReturnList.end();
}

// Centring and right alignment move the whole line, tab gaps included, as
// one block; every part is then drawn left-aligned from where that block
// puts it. Drawing the parts with the device centring or right-aligning
// them would not place them there: justified text output turns a centred
// device to left alignment after the first part, and it leaves out the
// blanks a part ends with, which the layout counted.
int TIvoMemo::LineShift() const
{
    switch (FMemoAlignment) {
    case maCenter:
        return std::max(0, (FWidth - FTextLen) / 2);
    case maRight:
        return std::max(0, FWidth - FTextLen);
    default:
        return 0;
    }
}

void TIvoMemo::PrintLine(TIvoCanvas& IvoCanvas, const QString& Text, int Spot, const TRect& Rect)
{
    const bool justify = JustifyLine(Spot);
    IvoCanvas.SetFont(*FFont);
    IvoCanvas.SetTextAlign(uint16_t(TA_LEFT | TA_TOP));

    ParseString(Text);
    const int shift = LineShift();
    const size_t count = FParts.size();
    for (size_t i = 0; i < count; ++i) {
        const TIvoTabStringPos& part = FParts[i];
        const int x = Rect.Left + shift + part.Pos;
        if (FTextDriverCompatibility)
            IvoCanvas.Textout(x, Rect.Top, part.Text);
        else if (justify && i + 1 == count)
            IvoCanvas.TextJustify(Rect, x, Rect.Top, part.Text, false, Rect);
        else
            IvoCanvas.TextJustify(ivo::Rect(Rect.Left, Rect.Top, x + part.Width, Rect.Bottom), x, Rect.Top, part.Text,
                                  true, Rect);
    }
}

void TIvoMemo::RangeBounds(int& First, int& Last) const
{
    First = std::max(FRangeBegin, 0);
    Last = (FRangeEnd < 0 || FRangeEnd >= FMemoLines) ? FMemoLines - 1 : FRangeEnd;
}

void TIvoMemo::Print(TIvoCanvas& IvoCanvas, int X, int Y)
{
    UpdateMemo();
    IvoCanvas.SetFont(*FFont);
    if (FMemoLines <= 0)
        return;
    int first = 0;
    int last = 0;
    RangeBounds(first, last);
    for (int i = first; i <= last; ++i)
        PrintLine(IvoCanvas, FMemoStrings[i], i, Bounds(X, Y + FLineHeight * (i - first), FWidth, FLineHeight));
}

int32_t TIvoMemo::GetPrintHeight() const
{
    int first = 0;
    int last = 0;
    RangeBounds(first, last);
    return std::max(0, FLineHeight * (last - first + 1));
}

}  // namespace ivo
