/*
 * Turns recorded pages into HTML by playing each page through this filter as if it were a drawing
 * device. SetPen, SetBrush and SetLogFont keep the current drawing state. Shapes, shades and bar
 * codes become SVG elements in FShapes. Pictures are drawn onto an image device, encoded as PNG
 * and listed once per document in FPictureStyles. AddText, called for each placed text, adds
 * absolutely placed divs. PageBox resets the per-page state, plays one page and assembles its box.
 * Document clears the picture list, builds every page, and only then writes the head, so the
 * picture classes are complete when it is written.
 */
#include "rtf/ivoxhtml.h"

#include "host/devicecontext.h"
#include "host/images.h"
#include "host/savefile.h"
#include "host/sysutils.h"
#include "output/ivoctrl.h"
#include "output/ivotypes.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ivo {

namespace {

// Escapes the characters that would end an attribute or element. A single quote is left as it is,
// which is why the style attribute is double-quoted and FontFamily uses single quotes.
QString Escaped(const QString& Text) { return Text.toHtmlEscaped(); }

// Builds a CSS hex colour from the colour's RGB value with two zero-padded hex digits per channel;
// red 255, green 8, blue 0 gives #ff0800.
QString Css(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'));
}

// Writes two decimals, then strips trailing zeros and a dot left before them: 12.50 gives "12.5"
// and 3.00 gives "3". The integer part is never touched because the format always puts a dot
// before the stripped zeros, so 100.00 gives "100".
QString Number(double Value) { return QString::number(Value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

// Adds a generic CSS family as a fallback, chosen by name: "Courier New" gives "'Courier New',
// monospace". Single quotes are removed from the name so they cannot close the quoted family. An
// empty name gives the generic family alone.
QString FontFamily(const QString& Name)
{
    const QString generic = Name.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ? QStringLiteral("monospace")
                            : Name.contains(QLatin1String("Times"), Qt::CaseInsensitive) ? QStringLiteral("serif")
                                                                                          : QStringLiteral("sans-serif");
    return Name.isEmpty() ? generic : QStringLiteral("'%1', %2").arg(QString(Name).remove(u'\''), generic);
}

// The whole contents are written before Commit is called.
void SaveBytes(const QByteArray& Bytes, const QString& FileName)
{
    TStagedFile file(FileName);
    file.Write(Bytes);
    file.Commit();
}

// Shades as the grey a printer would show of their patterns.
int ShadeGrey(TIvoShadePercent Shade)
{
    // Shade values past the table's end all use its last grey, 224.
    static const int grey[] = {255, 64, 96, 128, 160, 192, 224};
    return grey[std::min<int>(Shade, 6)];
}

}  // namespace

TIvoHtmlExportFilter::TIvoHtmlExportFilter(TComponent* AOwner) : TIvoTextExportFilter(AOwner)
{
    FDisplayName = QStringLiteral("Web page (HTML)");
    FFileExtension = QStringLiteral("*.html");
}

// --- Pens and brushes ---

void TIvoHtmlExportFilter::SetLogFont(TFont* Font, const TIvoLogFont& LogFont)
{
    // The base filter still gets the font for its text handling. The copy kept here is only for
    // RtfDraw, which draws nothing until a font has been set. A null Font leaves the previous copy
    // in place.
    TIvoTextExportFilter::SetLogFont(Font, LogFont);
    if (!Font)
        return;
    if (!FFont)
        FFont = std::make_unique<TFont>();
    FFont->Assign(Font);
}

// The width is at least 1, so stroke-width is never 0. A clear pen makes LineTo and polylines draw
// nothing and gives closed shapes stroke="none". A null pen keeps the previous state.
void TIvoHtmlExportFilter::SetPen(TPen* Pen)
{
    if (!Pen)
        return;
    FPenColor = Pen->Color();
    FPenWidth = std::max(1, Pen->Width());
    FPenClear = Pen->Style() == psClear;
}

void TIvoHtmlExportFilter::SetBrush(TBrush* Brush)
{
    if (!Brush)
        return;
    FBrushColor = Brush->Color();
    FBrushClear = Brush->Style() == bsClear;
}

// Returns attribute text with a leading space, ready to be appended inside an element.
QString TIvoHtmlExportFilter::Stroke() const
{
    if (FPenClear)
        return QStringLiteral(" stroke=\"none\"");
    return QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(Css(FPenColor)).arg(FPenWidth);
}

QString TIvoHtmlExportFilter::Fill() const
{
    return FBrushClear ? QStringLiteral(" fill=\"none\"") : QStringLiteral(" fill=\"%1\"").arg(Css(FBrushColor));
}

// --- Shapes ---

void TIvoHtmlExportFilter::MoveTo(int X, int Y) { FPosition = TPoint{X, Y}; }

// The current position moves even when a clear pen draws nothing, so the next LineTo starts from
// this end point.
void TIvoHtmlExportFilter::LineTo(int X, int Y)
{
    if (!FPenClear)
        FShapes << QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"%5/>")
                       .arg(FPosition.X)
                       .arg(FPosition.Y)
                       .arg(X)
                       .arg(Y)
                       .arg(Stroke());
    FPosition = TPoint{X, Y};
}

// Empty or inverted rectangles are skipped. Bars and PrintSymbol also draw through here, so bar
// codes take the current brush colour.
void TIvoHtmlExportFilter::FillRect(const TRect& Rect)
{
    if (!FBrushClear && Rect.Right > Rect.Left && Rect.Bottom > Rect.Top)
        FShapes << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5/>")
                       .arg(Rect.Left)
                       .arg(Rect.Top)
                       .arg(Rect.Right - Rect.Left)
                       .arg(Rect.Bottom - Rect.Top)
                       .arg(Fill());
}

// The outline lies inside the rectangle's right and bottom edges, as the
// device draws it.
void TIvoHtmlExportFilter::Rectangle(int X1, int Y1, int X2, int Y2)
{
    // SVG centres a stroke on the outline, so each edge moves in by half the pen width. With pen 4
    // on 10,10–110,60 this gives x 12, y 12, width 96, height 46, and the stroke covers 10..110 as
    // on the device. The width is clamped at 0 for very thin rectangles.
    const double inset = FPenClear ? 0 : FPenWidth / 2.0;
    FShapes << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5%6/>")
                   .arg(Number(X1 + inset))
                   .arg(Number(Y1 + inset))
                   .arg(Number(std::max(0.0, X2 - X1 - 2 * inset)))
                   .arg(Number(std::max(0.0, Y2 - Y1 - 2 * inset)))
                   .arg(Fill(), Stroke());
}

// X3 and Y3 are taken as the corner ellipse's width and height and halved to get radii. Integer
// division drops an odd pixel, so 15 gives 7.
void TIvoHtmlExportFilter::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    const double inset = FPenClear ? 0 : FPenWidth / 2.0;
    FShapes << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%6\"%7%8/>")
                   .arg(Number(X1 + inset))
                   .arg(Number(Y1 + inset))
                   .arg(Number(std::max(0.0, X2 - X1 - 2 * inset)))
                   .arg(Number(std::max(0.0, Y2 - Y1 - 2 * inset)))
                   .arg(X3 / 2)
                   .arg(Y3 / 2)
                   .arg(Fill(), Stroke());
}

// The centre and radii come from the bounding box. std::abs keeps the radii positive when corners
// are given in reverse. Unlike Rectangle, there is no inset for the pen.
void TIvoHtmlExportFilter::Ellipse(int X1, int Y1, int X2, int Y2)
{
    FShapes << QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5%6/>")
                   .arg(Number((X1 + X2) / 2.0))
                   .arg(Number((Y1 + Y2) / 2.0))
                   .arg(Number(std::abs(X2 - X1) / 2.0))
                   .arg(Number(std::abs(Y2 - Y1) / 2.0))
                   .arg(Fill(), Stroke());
}

// Drawn in a fixed grey with no stroke, independent of the current pen and brush.
void TIvoHtmlExportFilter::ShadeRect(const TRect& Rect, TIvoShadePercent Shade)
{
    if (Shade == spNone)
        return;
    const int grey = ShadeGrey(Shade);
    FShapes << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>")
                   .arg(Rect.Left)
                   .arg(Rect.Top)
                   .arg(Rect.Right - Rect.Left)
                   .arg(Rect.Bottom - Rect.Top)
                   .arg(Css(RGB(grey, grey, grey)));
}

// acsCheck draws a tick as three points at fractions of the box: for 0,0–20,20 the points are 3,11
// 8,16 17,4. Every other style draws a cross from corner to corner. Both use Color and Thickness,
// never the current pen.
void TIvoHtmlExportFilter::DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness)
{
    const int w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    const QString stroke =
        QStringLiteral(" fill=\"none\" stroke=\"%1\" stroke-width=\"%2\"").arg(Css(Color)).arg(std::max(1, Thickness));
    if (CheckStyle == acsCheck)
        FShapes << QStringLiteral("<polyline points=\"%1,%2 %3,%4 %5,%6\"%7/>")
                       .arg(Number(Rect.Left + w * 0.15))
                       .arg(Number(Rect.Top + h * 0.55))
                       .arg(Number(Rect.Left + w * 0.4))
                       .arg(Number(Rect.Top + h * 0.8))
                       .arg(Number(Rect.Left + w * 0.85))
                       .arg(Number(Rect.Top + h * 0.2))
                       .arg(stroke);
    else
        FShapes << QStringLiteral("<path d=\"M%1 %2L%3 %4M%3 %2L%1 %4\"%5/>")
                       .arg(Rect.Left)
                       .arg(Rect.Top)
                       .arg(Rect.Right)
                       .arg(Rect.Bottom)
                       .arg(stroke);
}

// FirstPoint is read as the first of Count contiguous points. A polygon is filled and stroked. Any
// other type is an unfilled polyline, skipped when the pen is clear. A Count of 0 gives an empty
// points list.
void TIvoHtmlExportFilter::PolyDrawType(TIvoPolyType pt, const TPoint& FirstPoint, int Count)
{
    QStringList points;
    const TPoint* point = &FirstPoint;
    for (int i = 0; i < Count; ++i)
        points << QStringLiteral("%1,%2").arg(point[i].X).arg(point[i].Y);
    if (pt == ptPolygon)
        FShapes << QStringLiteral("<polygon points=\"%1\"%2%3/>").arg(points.join(u' '), Fill(), Stroke());
    else if (!FPenClear)
        FShapes << QStringLiteral("<polyline points=\"%1\" fill=\"none\"%2/>").arg(points.join(u' '), Stroke());
}

// --- Bar codes: the same rectangles the devices get ---

void TIvoHtmlExportFilter::Bars(int RecordType, int Left, int Top, int Width, int Height, int NarrowWidth,
                                int WideWidth, bool Inches, bool Vertical, const QString& BarData)
{
    // An unknown record type gives no encoder, and nothing is drawn.
    std::unique_ptr<TIvoBarCode> code = IvoMakeBarCode(RecordType);
    if (!code)
        return;
    code->SetNarrowWidth(NarrowWidth);
    code->SetWideWidth(WideWidth);
    code->SetVertical(Vertical);
    code->SetWidthInInches_1000(Inches);
    const int narrow = code->NarrowPixels(Resolution(), Resolution());
    const int wide = code->WidePixels(Resolution(), Resolution());
    // Even elements are bars and odd ones are spaces; true means wide. With narrow 2 and wide 5,
    // the elements narrow, wide, narrow draw bars at Left..Left+2 and Left+7..Left+9.
    const TIvoBarElements elements = code->Elements(BarData);
    int64_t position = Vertical ? Top : Left;
    // The position is 64-bit and the loop stops once it passes 1<<20 pixels, so a very long code
    // cannot overflow int.
    for (size_t i = 0; i < elements.size() && position < (1 << 20); ++i) {
        const int width = elements[i] ? wide : narrow;
        if (i % 2 == 0) {
            const TRect bar = Vertical ? Rect(Left, int(position), Left + Width, int(position) + width)
                                       : Rect(int(position), Top, int(position) + width, Top + Height);
            FillRect(bar);
        }
        position += width;
    }
}

void TIvoHtmlExportFilter::Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                            bool Inches, bool Vertical, const QString& BarData)
{
    Bars(rtPrint3of9Barcode, Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical, BarData);
}

void TIvoHtmlExportFilter::Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                            bool Inches, bool Vertical, const QString& BarData)
{
    Bars(rtPrint2of5Barcode, Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical, BarData);
}

void TIvoHtmlExportFilter::PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height,
                                       int ModuleWidth, bool Inches, bool Vertical, const QString& Data)
{
    // The same device-independent drawer as on screen and paper, here on a
    // device that keeps its rectangles: a device of the page's resolution
    // would be a bitmap, so the modules are placed again in pixels.
    const TIvoSymbol symbol = IvoEncodeSymbol(Symbology, Data, Size);
    if (!symbol.Error.isEmpty())
        return;
    const int module = IvoModulePixels(ModuleWidth, Inches, Resolution());
    const int barLength = Vertical ? Width : Height;
    const TSize extent = IvoSymbolExtent(symbol, module, barLength);
    int across = 0;
    for (int row = 0; row < symbol.Rows; ++row) {
        // A row with a positive height takes that many modules. A row of height 0 spans the whole
        // bar length: Height, or Width when vertical.
        const int rowHeight = symbol.RowHeights[size_t(row)] > 0 ? symbol.RowHeights[size_t(row)] * module : barLength;
        for (int column = 0; column < symbol.Columns;) {
            if (!symbol.Dark(row, column)) {
                ++column;
                continue;
            }
            // Consecutive dark modules are merged into one rectangle, so a run of five dark
            // modules gives one element instead of five.
            int end = column;
            while (end < symbol.Columns && symbol.Dark(row, end))
                ++end;
            const int along = column * module, length = (end - column) * module;
            // For a vertical symbol, rows are laid from the right end of the extent leftward and
            // columns run down. With extent.cy 40 and a first row 10 high, that row covers
            // Left+30..Left+40.
            FillRect(Vertical ? Rect(Left + extent.cy - across - rowHeight, Top + along, Left + extent.cy - across,
                                     Top + along + length)
                              : Rect(Left + along, Top + across, Left + along + length, Top + across + rowHeight));
            column = end;
        }
        across += rowHeight;
    }
}

// --- Pictures ---

void TIvoHtmlExportFilter::Picture(
    const TRect& Rect, const std::function<void(TDeviceContext& Device, const TRect& Box, int Resolution)>& Draw,
    bool Blend)
{
    // Empty or inverted rectangles draw nothing.
    const int width = Rect.Right - Rect.Left, height = Rect.Bottom - Rect.Top;
    if (width <= 0 || height <= 0)
        return;
    // Drawn at twice the page's resolution, so that it stays sharp when
    // the browser zooms or prints; a damaged file's giant rectangle gets no
    // more than 4000 pixels a side.
    const double scale = std::min(2.0, 4000.0 / std::max(width, height));
    // A 300×200 box is drawn at 600×400. A 3000×100 box gets scale 4000/3000 and is drawn at
    // 4000×133. The resolution is scaled by the same factor so that drawers measuring in inches
    // fill the image.
    const int pixelsWide = std::max(1, int(width * scale)), pixelsHigh = std::max(1, int(height * scale));
    const int resolution = std::max(1, int(Resolution() * scale));
    TImageDevice image(pixelsWide, pixelsHigh, resolution, resolution);
    Draw(image, ivo::Rect(0, 0, pixelsWide, pixelsHigh), resolution);
    const QByteArray png = image.Encode("PNG");
    // Each distinct picture once in the document's style sheet; every use
    // is a box that shows it.
    auto known = FPictureIndex.constFind(png);
    if (known == FPictureIndex.constEnd()) {
        FPictureStyles << QStringLiteral(".i%1 { background-image: url(data:image/png;base64,%2) }")
                              .arg(FPictureIndex.size())
                              .arg(QString::fromLatin1(png.toBase64()));
        // The size before the insert becomes the new picture's number, so the first picture is
        // class i0.
        known = FPictureIndex.insert(png, int(FPictureIndex.size()));
    }
    // Page pixels become points through 72/Resolution: at 96 pixels per inch, left 192 gives
    // 144pt.
    FImages << QStringLiteral("<div class=\"i i%1\" role=\"img\" style=\"left:%2pt;top:%3pt;width:%4pt;"
                              "height:%5pt%6\"></div>")
                   .arg(known.value())
                   .arg(Number(Rect.Left * 72.0 / Resolution()))
                   .arg(Number(Rect.Top * 72.0 / Resolution()))
                   .arg(Number(width * 72.0 / Resolution()))
                   .arg(Number(height * 72.0 / Resolution()))
                   .arg(Blend ? QStringLiteral(";mix-blend-mode:multiply") : QString());
}

void TIvoHtmlExportFilter::StretchDraw(const TRect& Rect, TGraphic* Graphic)
{
    // The lambda captures by reference; Picture calls it before returning.
    if (Graphic && !Graphic->Empty())
        Picture(Rect, [&](TDeviceContext& Device, const TRect& Box, int) { Graphic->Draw(Device, Box); });
}

// Drawn at its natural size, one bitmap pixel per page pixel. A bitmap that fails to load draws
// nothing.
void TIvoHtmlExportFilter::DrawBitmap(int X, int Y, TStream& Stream)
{
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(Stream);
    } catch (const Exception&) {
        return;     // a damaged picture shows nothing, as on a device
    }
    if (!bitmap.Empty())
        Picture(Rect(X, Y, X + bitmap.Width(), Y + bitmap.Height()),
                [&](TDeviceContext& Device, const TRect& Box, int) { bitmap.Draw(Device, Box); });
}

void TIvoHtmlExportFilter::StretchDrawBitmap(const TRect& Rect, TStream& Stream)
{
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(Stream);
    } catch (const Exception&) {
        return;
    }
    if (!bitmap.Empty())
        Picture(Rect, [&](TDeviceContext& Device, const TRect& Box, int) { bitmap.Draw(Device, Box); });
}

void TIvoHtmlExportFilter::RtfDraw(const TRect& Rect, TStream& Stream, int32_t StartPos, int32_t EndPos,
                                   bool SetDefFont)
{
    // Nothing is drawn when no rich-text drawer is set or no font has been selected on this page,
    // since PageBox clears FFont.
    if (!IvoDrawRichText || !FFont)
        return;
    TIvoRichTextRequest request;
    request.Font = FFont.get();
    request.SetDefFont = SetDefFont;
    request.StartPos = StartPos;
    request.EndPos = EndPos;
    // The whole stream is read from its start; StartPos and EndPos choose the part to draw.
    Stream.SetPosition(0);
    request.RichText.resize(int(Stream.Size()));
    Stream.ReadBuffer(request.RichText.data(), request.RichText.size());
    // The drawer lays out at the image's scaled resolution, not the page's. The result is blended
    // so the white around the text lets lines beneath it show.
    Picture(Rect, [&](TDeviceContext& Device, const TRect& Box, int Resolution) {
        request.PixelsPerInchX = request.PixelsPerInchY = Resolution;
        request.Rect = Box;
        IvoDrawRichText(&Device, request);
    }, true);
}

// --- Texts ---

void TIvoHtmlExportFilter::AddText(const TIvoPlacedText& Text)
{
    // Pixels become points through 72/Resolution.
    const double scale = 72.0 / Resolution();
    QString place;
    // A right-anchored text is placed from the page's right edge: with page width 816, X 720 and
    // 96 pixels per inch it gets right:72pt. A centred text is shifted back by half its own width.
    if (Text.Anchor == taRightEdge)
        place = QStringLiteral("right:%1pt").arg(Number((FPageWidth - Text.X) * scale));
    else if (Text.Anchor == taCentre)
        place = QStringLiteral("left:%1pt;transform:translateX(-50%)").arg(Number(Text.X * scale));
    else
        place = QStringLiteral("left:%1pt").arg(Number(Text.X * scale));
    const TIvoTextFont& font = Text.Font;
    QString style = QStringLiteral("%1;top:%2pt;font-family:%3;font-size:%4pt;color:%5")
                        .arg(place)
                        .arg(Number(Text.Top * scale))
                        .arg(FontFamily(font.Name))
                        .arg(Number(font.Points))
                        .arg(Css(font.Color));
    if (font.Bold)
        style += QStringLiteral(";font-weight:bold");
    if (font.Italic)
        style += QStringLiteral(";font-style:italic");
    // Both decorations together give "underline line-through".
    if (font.Underline || font.StrikeOut)
        style += QStringLiteral(";text-decoration:%1%2")
                     .arg(font.Underline ? QStringLiteral("underline ") : QString(),
                          font.StrikeOut ? QStringLiteral("line-through") : QString());
    // The style is escaped as well because it holds the font name.
    FTexts << QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>").arg(Escaped(style), Escaped(Text.Text));
}

// --- Pages and documents ---

QString TIvoHtmlExportFilter::PageBox(TIvoIvoFile& File, int Page)
{
    const TIvoPageSheet sheet = IvoPageSheet(File, Page);
    // The page's pixels use the file's vertical resolution, or 96 when it has none: 8.5in at 96
    // gives 816 pixels.
    const int resolution = File.PixelsPerInchY() > 0 ? File.PixelsPerInchY() : 96;
    const int widthPixels = int(std::lround(sheet.Width * resolution));
    const int heightPixels = int(std::lround(sheet.Length * resolution));
    // Set before the page plays so that right-anchored texts measure from this page's edge.
    FPageWidth = widthPixels;
    FShapes.clear();
    FTexts.clear();
    FImages.clear();
    // Each page starts with a black 1-pixel pen, a white brush, no font and position 0,0, since
    // only this page's records are played.
    FPenColor = clBlack, FPenWidth = 1, FPenClear = false;
    FBrushColor = clWhite, FBrushClear = false;
    FPosition = TPoint();
    FFont.reset();
    PlayThrough(File, Page);
    const QString width = Number(sheet.Width) + QStringLiteral("in");
    const QString height = Number(sheet.Length) + QStringLiteral("in");
    // The page name, e.g. p850x1100 for 8.5×11in, matches an @page rule written by Document.
    QString box = QStringLiteral("<div class=\"page\" id=\"page-%1\" style=\"width:%2;height:%3;page:p%4x%5\">\n")
                      .arg(Page)
                      .arg(width, height)
                      .arg(int(std::lround(sheet.Width * 100)))
                      .arg(int(std::lround(sheet.Length * 100)));
    // The viewBox in page pixels maps the drawing coordinates onto the sheet's size in inches.
    box += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\" "
                          "shape-rendering=\"crispEdges\">\n")
               .arg(width, height)
               .arg(widthPixels)
               .arg(heightPixels);
    // Later siblings paint above earlier ones: pictures lie over shapes, and texts over both.
    box += FShapes.join(u'\n');
    box += QStringLiteral("\n</svg>\n");
    box += FImages.join(u'\n');
    box += FTexts.join(u'\n');
    box += QStringLiteral("\n</div>\n");
    return box;
}

QString TIvoHtmlExportFilter::Document(TIvoIvoFile& File, int First, int Last)
{
    // Cleared per document so picture classes are numbered from 0 and list only pictures used in
    // this document.
    FPictureIndex.clear();
    FPictureStyles.clear();
    QStringList sizes;
    QString pages;
    for (int page = First; page <= Last; ++page) {
        const TIvoPageSheet sheet = IvoPageSheet(File, page);
        const QString name = QStringLiteral("p%1x%2").arg(int(std::lround(sheet.Width * 100))).arg(int(std::lround(sheet.Length * 100)));
        const QString size = QStringLiteral("@page %1 { size: %2in %3in; margin: 0 }").arg(name, Number(sheet.Width), Number(sheet.Length));
        // Pages sharing a sheet size share one @page rule.
        if (!sizes.contains(size))
            sizes << size;
        pages += PageBox(File, page);
        Progress(page - First + 1, Last - First + 1);
    }
    // The unnamed @page rule takes the first page's sheet.
    const TIvoPageSheet first = IvoPageSheet(File, First);
    QString title = File.Description();
    if (title.isEmpty())
        title = QStringLiteral("Report");
    // Text boxes are one line high with no leading, so a text's top is the
    // top of its glyph cell as on the devices.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
               "@page { size: %2in %3in; margin: 0 }\n%4\n"
               "html, body { margin: 0; padding: 0; background: #fff; }\n"
               ".page { position: relative; overflow: hidden; background: #fff; break-after: page; }\n"
               ".page:last-child { break-after: auto; }\n"
               ".page > svg { position: absolute; left: 0; top: 0; }\n"
               ".page > .i { position: absolute; background-size: 100% 100%; background-repeat: no-repeat;\n"
               "  -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
               "%6\n"
               ".t { position: absolute; white-space: pre; line-height: 1.3; }\n"
               "@media screen { body { background: #eee; } .page { margin: 0 0 8px 0; } }\n"
               "</style>\n</head>\n<body>\n%5</body>\n</html>\n")
        .arg(Escaped(title), Number(first.Width), Number(first.Length), sizes.join(u'\n'), pages,
             FPictureStyles.join(u'\n'));
}

// PageRange raises EListError when the range holds no page.
void TIvoHtmlExportFilter::ExportToFile(TIvoIvoFile& File, const QString& FileName)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    if (!FFilePerPage) {
        SaveBytes(Document(File, first, last).toUtf8(), FileName);
        return;
    }
    // The pages replace older ones only when every page is written.
    TStagedFiles files;
    for (int page = first; page <= last; ++page) {
        // The file name gets a page number only when the range has more than one page, so a
        // one-page range without %d uses FileName as it stands.
        TStagedFile& file = files.Add(IvoPageFileName(FileName, page, last > first));
        file.Write(Document(File, page, page).toUtf8());
        file.Close();
    }
    files.Commit();
}

void TIvoHtmlExportFilter::ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage)
{
    int first = 0, last = 0;
    PageRange(File, first, last);
    if (FFilePerPage) {
        // In per-page mode only one page is written: CurrentPage when it lies within the range,
        // the range's first page otherwise.
        const int page = CurrentPage >= first && CurrentPage <= last ? CurrentPage : first;
        first = last = page;
    }
    const QByteArray bytes = Document(File, first, last).toUtf8();
    Target.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace ivo
