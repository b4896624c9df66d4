#pragma once

// The rich-text drawer: a document in Rich Text Format (or plain text), the
// character range still to print and the rectangle to print it into. The
// rich-text label measures with it; the canvas and the page player draw
// with it (IvoDrawRichText, installed when the application object is made).
//
// Rectangles are pixels at PixelsPerInchX × PixelsPerInchY; the document is
// laid out in twips (host/richedit.h), so a range measured at the report's
// resolution breaks its lines the same way on every device.

#include "host/devicecontext.h"
#include "host/graphics.h"
#include "host/richedit.h"
#include "host/streams.h"
#include "host/types.h"

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

struct TIvoRichTextRequest;

class TIvoRtfDraw {
public:
    TIvoRtfDraw();
    ~TIvoRtfDraw();
    TIvoRtfDraw(const TIvoRtfDraw&) = delete;
    TIvoRtfDraw& operator=(const TIvoRtfDraw&) = delete;

    // Back to the start: position 0, open range, nothing measured, no
    // resolution and no device.
    void Reset();
    // Replaces the document with Stream's bytes from its beginning (a
    // TMemoryStream's are shared, not copied).
    void LoadFromStream(TStream& Stream);
    void LoadFromBytes(const QByteArray& Bytes);
    // The bytes loaded last.
    const QByteArray& DocumentBytes() const { return FBytes; }
    // Measures and draws Document, already read, until the next load: a
    // page file's player keeps the documents it draws. Not owned.
    void UseDocument(TRichEditDocument& Document);

    // The document's character count, found once per document.
    int32_t TextLength();
    // The first character not printed yet; setting it forgets the measure.
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    // Where to lay out, in pixels at the drawer's resolution.
    const TRect& OutRect() const { return FOutRect; }
    void SetOutRect(const TRect& Value);
    // The device Print draws on; not owned.
    HDC Handle() const { return FHandle; }
    void SetHandle(HDC Value) { FHandle = Value; }
    int PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int Value);
    int PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int Value);
    // The characters to print; −1 leaves that end open.
    int32_t RangeStart() const { return FRangeStart; }
    void SetRangeStart(int32_t Value);
    int32_t RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(int32_t Value);
    // The characters from Position on that fit into OutRect, and their
    // height in pixels; measured when asked after a change.
    int32_t PrintCount();
    int32_t Height();
    // Forgets the measure, so the next question measures again.
    void ClearPrintCount();
    // Owned; the setter copies.
    const TFont& Font() const { return *FFont; }
    void SetFont(const TFont& Value);
    // Apply Font to text without a format of its own before laying out.
    bool SetDefaultFont() const { return FSetDefaultFont; }
    void SetSetDefaultFont(bool Value);

    // A pixel rectangle in twips at the drawer's resolution: left and top
    // scaled, right and bottom one twip inside the next pixel.
    TRect ScaleRect(const TRect& Rect) const;
    // The rectangle Print draws into. The document is drawn in the device
    // context's logical units at the drawer's resolution, so every device
    // takes the same rectangle as measuring does.
    TRect PScaleRect(const TRect& Rect) const;

    // Measures PrintCount and Height for the range from Position.
    void SetCountHeight();
    // Draws the range from Position on Handle and moves Position past it.
    void Print();

    // The document in use: the drawer's own (made when first needed), or
    // the one handed to UseDocument.
    TRichEditDocument& RichEdit();

private:
    void ApplyDefaultFont();
    int32_t FirstCharacter() const;

    // Not owned; null for the drawer's own document.
    TRichEditDocument* FRichEdit = nullptr;
    std::unique_ptr<TRichEditDocument> FOwnDocument;
    QByteArray FBytes;
    int32_t FPosition = 0;
    TRect FOutRect;
    HDC FHandle = nullptr;
    int32_t FTextLength = -1;  // −1: not counted yet
    int FPixelsPerInchX = 0;
    int FPixelsPerInchY = 0;
    int32_t FRangeStart = -1;
    int32_t FRangeEnd = -1;
    int32_t FPrintCount = 0;
    int32_t FHeight = 0;
    bool FMeasured = false;
    std::unique_ptr<TFont> FFont;
    bool FSetDefaultFont = false;
};

// Draws a recorded or direct RtfDraw request on DC: a drawer with the
// request's font, default-font flag, range, resolution and rectangle loads
// the document (or takes the request's document, already read) and prints.
// This is what IvoDrawRichText does.
void IvoPrintRichText(HDC DC, const TIvoRichTextRequest& Request);

}  // namespace ivo
#pragma GCC visibility pop
