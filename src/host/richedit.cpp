// Range layout of a rich-text document. The document is laid out once per
// line length; its lines are then cut into units — a line of a paragraph,
// or a whole table row, which is never split — that cover the characters
// in order with their top and bottom. Fitting a range into a rectangle is a
// walk over those units, and drawing it is the document's own painting,
// shifted and clipped to them.

#include "host/richedit.h"

#include "host/richedit_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextObjectInterface>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ivo {

namespace {

constexpr int kTwipsPerInch = 1440;
// Larger fonts are only in damaged documents (the word processors' limit).
constexpr int kMaxPointSize = 1638;

QFont PlainTextDefaultFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12 * kTwipsPerPoint);
    return font;
}

// Advances must add up and scale: no kerning and no hinting, as the device
// context draws text.
void PrepareFont(QFont& Font)
{
    Font.setKerning(false);
    Font.setHintingPreference(QFont::PreferNoHinting);
}

}  // namespace

// Draws the pictures of a document (and of the documents made of its
// ranges) at their size, from the picture their format holds: nothing is
// looked up by name, and a picture is drawn as an image on every thread.
class TRichEditPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& Format) override
    {
        return QSizeF(Format.doubleProperty(QTextFormat::ImageWidth), Format.doubleProperty(QTextFormat::ImageHeight));
    }

    void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument*, int, const QTextFormat& Format) override
    {
        const QImage image = Format.property(kRichEditPictureImage).value<QImage>();
        if (!image.isNull())
            Painter->drawImage(Rect, image);
    }

    void Serve(QTextDocument& Document)
    {
        Document.documentLayout()->registerHandler(kRichEditPictureObject, this);
    }
};

struct TRichEditDocument::TUnit {
    int32_t End = 0;       // first character after the unit
    qreal Top = 0;         // twips, document coordinates
    qreal Bottom = 0;
    bool BreakBefore = false;
    int Block = -1;        // the line's block number; −1 for a table row
    int Line = -1;         // the line within its block
};

TRichEditDocument::TRichEditDocument()
    : FPictures(std::make_unique<TRichEditPictures>()), FDocument(std::make_unique<QTextDocument>())
{
    FPictures->Serve(*FDocument);
    Load(QByteArray());
}

TRichEditDocument::~TRichEditDocument() = default;

void TRichEditDocument::Load(const QByteArray& Data)
{
    // No page size, no layout: the text is read without being laid out
    // after every piece, and laid out once, at the width a range asks for.
    FDocument->setPageSize(QSizeF());
    RichEditPrepareDocument(*FDocument);
    if (RichEditIsRtf(Data)) {
        RichEditReadRtf(Data, *FDocument);
    } else {
        RichEditReadPlainText(Data, *FDocument);
        FDocument->setDefaultFont(PlainTextDefaultFont());
    }
    QFont font = FDocument->defaultFont();
    PrepareFont(font);
    FDocument->setDefaultFont(font);
    FDocumentFont = std::make_unique<QFont>(font);
    FDefaultColor = clBlack;
    DiscardLayout();
}

void TRichEditDocument::UseDocumentDefaultFont()
{
    FDefaultColor = clBlack;
    if (!FDocumentFont || FDocument->defaultFont() == *FDocumentFont)
        return;
    FDocument->setPageSize(QSizeF());
    FDocument->setDefaultFont(*FDocumentFont);
    DiscardLayout();
}

int32_t TRichEditDocument::TextLength() const
{
    return std::max(0, FDocument->characterCount() - 1);
}

QString TRichEditDocument::PlainText() const
{
    return FDocument->toRawText();
}

void TRichEditDocument::SetDefaultFont(const TFont& Font)
{
    QFont font = FDocument->defaultFont();
    font.setFamilies(QStringList{ResolveFontFamily(Font.Name())});
    font.setPixelSize(std::clamp(std::abs(Font.Size()), 1, kMaxPointSize) * kTwipsPerPoint);
    font.setWeight(Font.Style().Contains(fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(Font.Style().Contains(fsItalic));
    font.setUnderline(Font.Style().Contains(fsUnderline));
    font.setStrikeOut(Font.Style().Contains(fsStrikeOut));
    PrepareFont(font);
    FDefaultColor = Font.Color();
    if (font == FDocument->defaultFont())
        return;
    // Laid out again at the next range's width, not now at the old one.
    FDocument->setPageSize(QSizeF());
    FDocument->setDefaultFont(font);
    DiscardLayout();
}

void TRichEditDocument::DiscardLayout()
{
    FUnits.clear();
    FLaidOutWidth = -1;
}

// --- Layout ---

void TRichEditDocument::EnsureLayout(int Width)
{
    Width = std::max(1, Width);
    if (Width == FLaidOutWidth)
        return;
    FDocument->setTextWidth(Width);
    FDocument->documentLayout()->documentSize();
    FLaidOutWidth = Width;
    BuildUnits();
}

void TRichEditDocument::BuildUnits()
{
    FUnits.clear();
    QTextFrame* root = FDocument->rootFrame();
    for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
        QTextFrame::iterator next = it;
        ++next;
        // The empty block that ends in a table's start lies under the
        // table's first row: it takes no room of its own.
        if (!it.currentFrame() && !next.atEnd() && next.currentFrame() && it.currentBlock().text().isEmpty())
            continue;
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                AddTableUnits(*table);
            } else {
                const QRectF box = FDocument->documentLayout()->frameBoundingRect(frame);
                FUnits.push_back({frame->lastPosition() + 1, box.top(), box.bottom(), false});
            }
        } else {
            AddBlockUnits(it.currentBlock());
        }
    }
    // Every character belongs to exactly one unit, in order, and the last
    // one ends the text.
    const int32_t length = TextLength();
    int32_t previous = 0;
    for (TUnit& unit : FUnits) {
        unit.End = std::clamp(unit.End, previous, length);
        previous = unit.End;
    }
    if (!FUnits.empty())
        FUnits.back().End = length;
}

void TRichEditDocument::AddBlockUnits(const QTextBlock& Block)
{
    const QTextLayout* layout = Block.layout();
    const QRectF box = FDocument->documentLayout()->blockBoundingRect(Block);
    const int32_t blockEnd = Block.position() + Block.length();
    const int lines = layout ? layout->lineCount() : 0;
    if (lines == 0) {
        if (FUnits.empty())
            FUnits.push_back({blockEnd, box.top(), box.top(), false, Block.blockNumber(), 0});
        else
            FUnits.back().End = blockEnd;
        return;
    }
    const bool breakBefore = Block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal top = box.top() + line.y();
        const int32_t end = i + 1 == lines ? blockEnd : Block.position() + line.textStart() + line.textLength();
        FUnits.push_back({end, top, top + line.height(), breakBefore && i == 0, Block.blockNumber(), i});
    }
}

void TRichEditDocument::AddTableUnits(QTextTable& Table)
{
    QAbstractTextDocumentLayout* layout = FDocument->documentLayout();
    const QRectF box = layout->frameBoundingRect(&Table);
    const QTextTableFormat format = Table.format();
    const qreal edge = format.cellPadding() + format.border();
    const int rows = Table.rows();
    const int columns = Table.columns();
    // The top of each row's content: the highest first line of its cells.
    std::vector<qreal> contentTop(size_t(std::max(0, rows)), box.bottom());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = Table.cellAt(r, c);
            if (!cell.isValid() || cell.row() != r)
                continue;
            const QTextBlock first = cell.firstCursorPosition().block();
            contentTop[size_t(r)] = std::min(contentTop[size_t(r)], layout->blockBoundingRect(first).top());
        }
    for (int r = 0; r < rows; ++r) {
        const qreal top = r == 0 ? box.top() : contentTop[size_t(r)] - edge;
        const qreal bottom = r + 1 == rows ? box.bottom() : contentTop[size_t(r) + 1] - edge;
        const QTextTableCell last = Table.cellAt(r, columns - 1);
        const int32_t end = r + 1 == rows || !last.isValid() ? Table.lastPosition() + 1 : last.lastPosition() + 1;
        FUnits.push_back({end, top, std::max(top, bottom), false});
    }
}

bool TRichEditDocument::FitUnits(int32_t Start, int32_t End, int32_t Room, size_t& First, size_t& Last) const
{
    if (FUnits.empty() || Start >= End)
        return false;
    const auto holding = std::upper_bound(FUnits.begin(), FUnits.end(), Start,
                                          [](int32_t Position, const TUnit& Unit) { return Position < Unit.End; });
    if (holding == FUnits.end())
        return false;
    First = size_t(holding - FUnits.begin());
    Last = First;
    const qreal top = FUnits[First].Top;
    while (Last + 1 < FUnits.size()) {
        const TUnit& next = FUnits[Last + 1];
        if (FUnits[Last].End >= End || next.BreakBefore || next.Bottom - top > Room)
            break;
        ++Last;
    }
    return true;
}

TRichEditRange TRichEditDocument::RangeResult(size_t First, size_t Last, int32_t End, const TRect& Rect) const
{
    TRichEditRange range;
    range.NextChar = std::min(FUnits[Last].End, End);
    range.Bottom = Rect.Top + int32_t(std::lround(FUnits[Last].Bottom - FUnits[First].Top));
    return range;
}

TRichEditRange TRichEditDocument::FormatRange(int32_t Start, int32_t End, const TRect& Rect)
{
    const int32_t length = TextLength();
    const int32_t end = End < 0 || End > length ? length : End;
    Start = std::max(0, Start);
    EnsureLayout(Rect.Right - Rect.Left);
    size_t first = 0;
    size_t last = 0;
    if (!FitUnits(Start, end, Rect.Bottom - Rect.Top, first, last))
        return TRichEditRange{std::max(Start, end), Rect.Top};
    return RangeResult(first, last, end, Rect);
}

TRichEditRange TRichEditDocument::DrawRange(HDC DC, int PixelsPerInchX, int PixelsPerInchY, int32_t Start,
                                            int32_t End, const TRect& Rect)
{
    const int32_t length = TextLength();
    const int32_t end = End < 0 || End > length ? length : End;
    Start = std::max(0, Start);
    EnsureLayout(Rect.Right - Rect.Left);
    size_t first = 0;
    size_t last = 0;
    if (!FitUnits(Start, end, Rect.Bottom - Rect.Top, first, last))
        return TRichEditRange{std::max(Start, end), Rect.Top};
    TRichEditRange range = RangeResult(first, last, end, Rect);
    QPainter* painter = DC ? DC->Painter() : nullptr;
    if (!painter || !painter->isActive())
        return range;
    const int32_t rangeBegin = first == 0 ? 0 : FUnits[first - 1].End;
    painter->save();
    const qreal scaleX = (PixelsPerInchX > 0 ? PixelsPerInchX : 96) / qreal(kTwipsPerInch);
    const qreal scaleY = (PixelsPerInchY > 0 ? PixelsPerInchY : 96) / qreal(kTwipsPerInch);
    painter->translate(Rect.Left * scaleX, Rect.Top * scaleY);
    painter->scale(scaleX, scaleY);
    if (rangeBegin == Start && FUnits[last].End <= end) {
        DrawUnits(*painter, first, last);
    } else {
        // The range does not begin or end where this layout's lines do: it
        // was measured at a slightly different line length (another
        // device's rounding). Its characters alone are laid out and drawn,
        // so none is lost or drawn twice.
        const std::unique_ptr<QTextDocument> part = RangeDocument(Start, range.NextChar);
        part->setTextWidth(FLaidOutWidth);
        const qreal height = part->documentLayout()->documentSize().height();
        DrawDocument(*painter, *part, 0, height);
        range.Bottom = Rect.Top + int32_t(std::lround(height));
    }
    painter->restore();
    return range;
}

std::unique_ptr<QTextDocument> TRichEditDocument::RangeDocument(int32_t Start, int32_t End) const
{
    QTextCursor selection(FDocument.get());
    selection.setPosition(std::clamp(Start, 0, TextLength()));
    selection.setPosition(std::clamp(End, 0, TextLength()), QTextCursor::KeepAnchor);
    auto part = std::make_unique<QTextDocument>();
    FPictures->Serve(*part);
    RichEditPrepareDocument(*part);
    part->setDefaultFont(FDocument->defaultFont());
    part->setDefaultTextOption(FDocument->defaultTextOption());
    QTextCursor(part.get()).insertFragment(QTextDocumentFragment(selection));
    if (FDocument->findBlock(Start).position() != Start) {
        // It continues a paragraph: no first-line indent, no space before.
        QTextCursor first(part.get());
        QTextBlockFormat format = first.blockFormat();
        format.setTextIndent(0);
        format.setTopMargin(0);
        first.setBlockFormat(format);
    }
    return part;
}

// Lines are drawn one by one: the document's own painting draws every line
// of a paragraph that reaches into the range, and on vector devices the
// text of lines outside it would be in the file, hidden only by clipping.
// Table rows are drawn by the document, clipped to them.
void TRichEditDocument::DrawUnits(QPainter& Painter, size_t First, size_t Last) const
{
    const bool linesOnly = std::all_of(FUnits.begin() + std::ptrdiff_t(First), FUnits.begin() + std::ptrdiff_t(Last) + 1,
                                       [](const TUnit& Unit) { return Unit.Block >= 0; });
    if (!linesOnly) {
        DrawDocument(Painter, *FDocument, FUnits[First].Top, FUnits[Last].Bottom);
        return;
    }
    const TColor color = ColorToRGB(FDefaultColor);
    Painter.save();
    Painter.translate(0, -FUnits[First].Top);
    Painter.setPen(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    // The device context may have left an opaque background behind: text
    // here has none unless its format gives one.
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.setBrush(Qt::NoBrush);
    QAbstractTextDocumentLayout* layout = FDocument->documentLayout();
    for (size_t i = First; i <= Last; ++i) {
        const QTextBlock block = FDocument->findBlockByNumber(FUnits[i].Block);
        const QTextLayout* lines = block.layout();
        if (!lines || FUnits[i].Line >= lines->lineCount())
            continue;
        lines->lineAt(FUnits[i].Line).draw(&Painter, layout->blockBoundingRect(block).topLeft());
    }
    Painter.restore();
}

void TRichEditDocument::DrawDocument(QPainter& Painter, QTextDocument& Document, qreal Top, qreal Bottom) const
{
    const qreal width = Document.textWidth();
    // Wide enough for text that overhangs its line (italics, a wide table).
    const QRectF clip(-width, Top, 3.0 * width, Bottom - Top);
    Painter.save();
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.setBrush(Qt::NoBrush);
    Painter.translate(0, -Top);
    Painter.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout draws every line that touches its clip, also the lines
    // just outside it whose edges reach a little into it; on vector devices
    // their text would be in the file, outside the painter's clip. A point
    // inside (less for tiny ranges) keeps to the range's own lines.
    const qreal inset = std::min<qreal>(20, (Bottom - Top) / 4);
    context.clip = clip.adjusted(0, inset, 0, -inset);
    const TColor color = ColorToRGB(FDefaultColor);
    context.palette.setColor(QPalette::Text, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    Document.documentLayout()->draw(&Painter, context);
    Painter.restore();
}

}  // namespace ivo

#include "richedit.moc"
