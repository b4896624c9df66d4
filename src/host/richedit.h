#pragma once

// The rich-edit service: a document read from Rich Text Format (or plain
// text) into a QTextDocument, laid out by character ranges into rectangles
// and drawn onto any device context.
//
// Layout is independent of the device: the document is laid out in twips
// (1/1440 inch) with unhinted design metrics, so a range measured for one
// device (the report's resolution, a printer) breaks its lines at the same
// characters on every other (screen, image, PDF, SVG, printer), and drawing
// only scales. Character positions are the document's: every paragraph end
// counts one character, a table also counts its own start and end.

#include "host/devicecontext.h"
#include "host/graphics.h"
#include "host/types.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QPainter;
class QTextBlock;
class QTextDocument;
class QTextTable;

#pragma GCC visibility push(default)
namespace ivo {

class TRichEditPictures;

// What a range layout answers.
struct TRichEditRange {
    // The first character that did not fit (the range's end when all did).
    int32_t NextChar = 0;
    // The bottom, in twips, of what was laid out; the rectangle's top when
    // nothing was.
    int32_t Bottom = 0;
};

class TRichEditDocument {
public:
    TRichEditDocument();
    ~TRichEditDocument();
    TRichEditDocument(const TRichEditDocument&) = delete;
    TRichEditDocument& operator=(const TRichEditDocument&) = delete;

    // Replaces the document. Data starting with "{\rtf" is read as Rich Text
    // Format, anything else as plain text (UTF-16 with its byte order mark,
    // UTF-8, or Windows-1252 when it is not valid UTF-8). A damaged document
    // gives what could be read; reading never fails.
    void Load(const QByteArray& Data);
    // The number of characters (not counting the document's final end of
    // paragraph).
    int32_t TextLength() const;
    // The document's text, paragraphs ended by U+2029 (tests and debugging).
    QString PlainText() const;
    // Text without a font, size, style or colour of its own takes Font's;
    // without this call it takes the document's default font at 12 points,
    // in black.
    void SetDefaultFont(const TFont& Font);
    // Back to the document's own default font and black, as after Load.
    void UseDocumentDefaultFont();

    // Lays out the characters from Start up to End (negative: to the end)
    // into Rect (twips; the width gives the line length, the height the
    // room) without drawing. At least one line is laid out even when it is
    // taller than the room. A forced page break ends the range too.
    TRichEditRange FormatRange(int32_t Start, int32_t End, const TRect& Rect);
    // As FormatRange, and draws what fits onto DC. Rect is in twips; the
    // device context's logical units are PixelsPerInchX × PixelsPerInchY
    // to the inch, in its current mapping. Draws nothing without DC. A
    // range that does not start and end at this layout's line breaks (one
    // measured at another line length) is laid out from its first
    // character, so exactly its characters are drawn.
    TRichEditRange DrawRange(HDC DC, int PixelsPerInchX, int PixelsPerInchY, int32_t Start, int32_t End,
                             const TRect& Rect);
    // Forgets the layout; the next range lays the document out again.
    void DiscardLayout();

    // The Qt document (tests inspect its formats).
    const QTextDocument& Document() const { return *FDocument; }

private:
    struct TUnit;
    void EnsureLayout(int Width);
    void BuildUnits();
    void AddBlockUnits(const QTextBlock& Block);
    void AddTableUnits(QTextTable& Table);
    // Index of the unit holding Start and of the last unit that fits.
    bool FitUnits(int32_t Start, int32_t End, int32_t Room, size_t& First, size_t& Last) const;
    TRichEditRange RangeResult(size_t First, size_t Last, int32_t End, const TRect& Rect) const;
    // A document of the characters from Start to End alone.
    std::unique_ptr<QTextDocument> RangeDocument(int32_t Start, int32_t End) const;
    // Draws the units from First to Last with the first one's top at the
    // painter's origin.
    void DrawUnits(QPainter& Painter, size_t First, size_t Last) const;
    // Draws the part of Document between Top and Bottom (twips) with Top
    // at the painter's origin.
    void DrawDocument(QPainter& Painter, QTextDocument& Document, qreal Top, qreal Bottom) const;

    // Declared before the document, so the document and its layout go
    // first.
    std::unique_ptr<TRichEditPictures> FPictures;
    std::unique_ptr<QTextDocument> FDocument;
    std::vector<TUnit> FUnits;
    int FLaidOutWidth = -1;
    TColor FDefaultColor = clBlack;
    // The default font Load gave the document.
    std::unique_ptr<QFont> FDocumentFont;
};

}  // namespace ivo
#pragma GCC visibility pop
