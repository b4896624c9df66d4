#pragma once

// The HTML export filter: the recorded pages as one self-contained HTML
// document (or one per page) that a browser shows, searches and prints on
// the paper each page was recorded for.
//
// Each page is a box of its sheet's size. Texts stay texts, placed
// absolutely in points at their recorded places (anchored at their left
// edge, centre or right edge as they were aligned) in their fonts; lines,
// shapes, shades and bar codes are one inline SVG picture under the texts,
// drawn in the page file's pixels; pictures are PNG images inside the
// document as data: URIs, each distinct one once, as a class of the style
// sheet that every box showing it names. A print style sheet gives every
// page its own @page size.

#include "rtf/ivoxtext.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoHtmlExportFilter : public TIvoTextExportFilter {
    IVO_CLASS(TIvoHtmlExportFilter, TIvoTextExportFilter)

public:
    explicit TIvoHtmlExportFilter(TComponent* AOwner);

    void ExportToFile(TIvoIvoFile& File, const QString& FileName) override;
    void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) override;

    // One document per page, FileName a pattern as for IvoPageFileName.
    bool FilePerPage() const { return FFilePerPage; }
    void SetFilePerPage(bool Value) { FFilePerPage = Value; }

    void SetLogFont(TFont* Font, const TIvoLogFont& LogFont) override;
    void SetPen(TPen* Pen) override;
    void SetBrush(TBrush* Brush) override;
    void MoveTo(int X, int Y) override;
    void LineTo(int X, int Y) override;
    void FillRect(const TRect& Rect) override;
    void Rectangle(int X1, int Y1, int X2, int Y2) override;
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override;
    void Ellipse(int X1, int Y1, int X2, int Y2) override;
    void StretchDraw(const TRect& Rect, TGraphic* Graphic) override;
    void DrawBitmap(int X, int Y, TStream& Stream) override;
    void StretchDrawBitmap(const TRect& Rect, TStream& Stream) override;
    // Rich text is a picture of the text: its layout is the rich-text
    // drawer's alone.
    void RtfDraw(const TRect& Rect, TStream& Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont) override;
    void ShadeRect(const TRect& Rect, TIvoShadePercent Shade) override;
    void DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness) override;
    void PolyDrawType(TIvoPolyType pt, const TPoint& FirstPoint, int Count) override;
    void Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData) override;
    void Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData) override;
    void PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth, bool Inches,
                     bool Vertical, const QString& Data) override;

protected:
    void AddText(const TIvoPlacedText& Text) override;

private:
    QString Document(TIvoIvoFile& File, int First, int Last);
    QString PageBox(TIvoIvoFile& File, int Page);
    void Bars(int RecordType, int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
              bool Vertical, const QString& BarData);
    // Blend: the picture's white lets what lies under it show (rich text
    // drawn on the image device's white over a band's lines).
    void Picture(const TRect& Rect, const std::function<void(TDeviceContext& Device, const TRect& Box, int Resolution)>& Draw,
                 bool Blend = false);
    QString Stroke() const;
    QString Fill() const;

    bool FFilePerPage = false;
    QStringList FShapes;        // the page's SVG elements
    QStringList FTexts;         // the page's text elements
    QStringList FImages;        // the page's picture elements
    QHash<QByteArray, int> FPictureIndex;   // the document's pictures (PNG) by their number
    QStringList FPictureStyles; // the document's picture classes
    TColor FPenColor = clBlack;
    int FPenWidth = 1;
    bool FPenClear = false;
    TColor FBrushColor = clWhite;
    bool FBrushClear = false;
    TPoint FPosition;
    std::unique_ptr<TFont> FFont;   // the font selected last, for rich text
    int FPageWidth = 0;         // the page's width in pixels
};

}  // namespace ivo
#pragma GCC visibility pop
