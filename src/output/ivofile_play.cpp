// Playing recorded pages onto a device context or into an export target.

#include "output/ivofile.h"

#include "host/devicecontext.h"
#include "host/images.h"
#include "host/sysutils.h"
#include "output/ivoctrl.h"
#include "output/ivoimg.h"
#include "output/ivoutil.h"

#include <algorithm>

namespace ivo {

// Draw paths check IvoDrawBarcode for null before calling it, so setting it to null makes bar
// codes and symbols draw nothing on a device.
TIvoBarcodeDrawer IvoDrawBarcode = IvoPrintBarcode;
// Every rich-text Draw path checks this before use; while it is unset, rich-text records draw
// nothing on the device.
TIvoRichTextDrawer IvoDrawRichText;

// --- Object table entries ---

void TIvoIvoFileObject::CreateObject(int PixelsPerInchY)
{
    // Each case builds its objects only when its pointer is empty, so later selects of the same
    // entry reuse them until DeleteObject clears them. PixelsPerInchY matters only for fonts.
    switch (ObjectType) {
    case aotBrush:
        if (!Brush) {
            Brush = std::make_unique<TBrush>();
            Brush->SetColor(LogBrush.Color);
            // A style byte past the enum's end is clamped to bsDiagCross rather than cast as it
            // stands; a recorded 200 becomes bsDiagCross.
            Brush->SetStyle(TBrushStyle(std::min<uint8_t>(LogBrush.Style, bsDiagCross)));
            SelectBrush = CreateBrushIndirect(Brush->LogBrush());
        }
        break;
    case aotFont:
        if (!Font) {
            TLogFont lf;
            // Point size to device pixels, negated so the height asks for the character height. At
            // 96 pixels per inch a 12-point font gives -MulDiv(12, 96, 72) = -16.
            lf.lfHeight = -MulDiv(LogFont.Size, PixelsPerInchY, 72);
            lf.lfWidth = 0;
            lf.lfEscapement = int16_t(LogFont.Escapement);
            lf.lfOrientation = 0;
            lf.lfWeight = LogFont.Weight;
            lf.lfItalic = LogFont.Italic;
            lf.lfUnderline = LogFont.Underline;
            lf.lfStrikeOut = LogFont.StrikeOut;
            lf.lfCharSet = LogFont.CharSet;
            lf.lfOutPrecision = LogFont.OutPrecision;
            lf.lfClipPrecision = LogFont.ClipPrecision;
            lf.lfQuality = LogFont.Quality;
            lf.lfPitchAndFamily = LogFont.PitchAndFamily;
            lf.lfFaceName = LogFont.Name;
            // Two forms are kept: the handle is what gets selected into a device, and the TFont
            // goes to export targets and serves as the default font for rich text.
            SelectFont = CreateFontIndirect(lf);
            Font = std::make_unique<TFont>();
            Font->SetLogFont(lf);
            Font->SetName(LogFont.Name);
            Font->SetPixelsPerInch(PixelsPerInchY);
            Font->SetColor(LogFont.Color);
            Font->SetHeight(lf.lfHeight);
            Font->SetPitch(fpDefault);
            TFontStyles style;
            // Any weight from FW_BOLD up counts as bold in the style set; a semi-bold 600 does
            // not.
            if (LogFont.Weight >= FW_BOLD)
                style.Include(fsBold);
            if (LogFont.Italic)
                style.Include(fsItalic);
            if (LogFont.Underline)
                style.Include(fsUnderline);
            if (LogFont.StrikeOut)
                style.Include(fsStrikeOut);
            Font->SetStyle(style);
        }
        break;
    case aotPen:
        if (!Pen) {
            Pen = std::make_unique<TPen>();
            Pen->SetColor(LogPen.Color);
            Pen->SetWidth(LogPen.Width);
            // Mode and style are clamped to their enums' last values, as the brush style is.
            Pen->SetMode(TPenMode(std::min<uint8_t>(LogPen.Mode, pmNotXor)));
            Pen->SetStyle(TPenStyle(std::min<uint8_t>(LogPen.Style, psAlternate)));
            SelectPen = CreatePenIndirect(Pen->LogPen());
        }
        break;
    case aotNone:
        break;
    }
}

// Drops the wrapper objects and the selectable handles alike, so the next CreateObject rebuilds
// them, possibly for another resolution. ReleasePlayObjects first selects stock objects into the
// device, then calls this.
void TIvoIvoFileObject::DeleteObject()
{
    Pen.reset();
    Brush.reset();
    Font.reset();
    SelectPen.reset();
    SelectBrush.reset();
    SelectFont.reset();
}

// --- The player ---

// Plays records of one page onto a device, or hands them to the export
// target. Every coordinate is scaled in one place: from the file's
// resolution to the device's, times the zoom.
class TIvoDevicePlayer {
public:
    TIvoDevicePlayer(TIvoIvoFile& File, HDC DC) : F(File), DC(DC), Reader(File)
    {
        // Without a device the file's own resolution is used, so coordinates change only by the
        // zoom. A 600 dpi file shown at 96 dpi with HorzScale 150 gives FDevX = MulDiv(96, 150,
        // 100) = 144.
        FDevX = DC ? DC->GetDeviceCaps(LOGPIXELSX) : F.PixelsPerInchX();
        FDevY = DC ? DC->GetDeviceCaps(LOGPIXELSY) : F.PixelsPerInchY();
        if (F.HorzScale() != 100)
            FDevX = MulDiv(FDevX, F.HorzScale(), 100);
        if (F.VertScale() != 100)
            FDevY = MulDiv(FDevY, F.VertScale(), 100);
        // Only a non-graphic export filter takes records; otherwise FExport stays null and every
        // record goes down the Draw route.
        if (F.Exporting() && F.ExportFilter() && !F.ExportFilter()->IsGraphicExport())
            FExport = F.ExportFilter();
    }

    // Plays the record of type Type; false when the page cannot go on.
    bool Play(int16_t Type)
    {
        // If the visitor does not accept the record, a built-in type or a failed read means it
        // could not be played, and the page stops.
        if (IvoVisitRecord(Type, Reader, *this))
            return true;
        if (IvoIsBuiltInRecordType(Type) || F.ReadFailed())
            return false;
        // Types that are not built in go to their registered print event, which gets the raw
        // device and none of this player's scaling or export routing.
        const TIvoRecType* handler = IvoFindRecordType(Type);
        if (!handler || !handler->RecordPrintEvent)
            return false;
        // A copy: the handler may register further types while it runs.
        const TIvoRecordPrintEvent event = handler->RecordPrintEvent;
        // The handler may read the stream itself.
        F.CloseReadWindow();
        event(DC, F);
        // The handler reports no result of its own; success is judged only by the file's
        // read-failure flag afterwards.
        return !F.ReadFailed();
    }

    // The routing, made from the record list: a record goes to the export
    // target when the file exports into one, else to the device. Export and
    // Draw below have an overload for each record and no fallback (the
    // deleted templates take any record without one of its own), so a
    // record added to the list without both does not compile.
#define IVO_RECORD_ROUTE(Name)                  \
    void operator()(const TIvoRec##Name& R)     \
    {                                           \
        if (FExport)                            \
            Export(R);                          \
        else                                    \
            Draw(R);                            \
    }
    // Expands into one operator() for each type in the record list.
    IVO_RECORD_TYPES(IVO_RECORD_ROUTE)
#undef IVO_RECORD_ROUTE

private:
    template <class Record>
    void Export(const Record&) = delete;
    template <class Record>
    void Draw(const Record&) = delete;

    // --- Records that draw nothing: both routes do the same ---

    void Export(const TIvoRecPageStart&) {}
    void Draw(const TIvoRecPageStart&) {}
    void Export(const TIvoRecPageEnd&) {}
    void Draw(const TIvoRecPageEnd&) {}
    // Both routes store the printer information on the file, so later code sees it whether the
    // page was drawn or exported.
    void Export(const TIvoRecPrinterInfo& R) { F.IvoFilePrinterInfo = R.Info; }
    void Draw(const TIvoRecPrinterInfo& R) { F.IvoFilePrinterInfo = R.Info; }
    void Export(const TIvoRecPrinterSetup& R) { F.IvoPrinterSetup().ReadRecordBody(R.Block.Items); }
    void Draw(const TIvoRecPrinterSetup& R) { F.IvoPrinterSetup().ReadRecordBody(R.Block.Items); }

    // --- Export: one call of the target per record, coordinates scaled ---

    void Export(const TIvoRecSelectObject& R)
    {
        // Entry throws for a number outside the table and makes the entry's objects at the
        // device's vertical resolution before the target sees them.
        TIvoIvoFileObject& entry = Entry(R.Number);
        switch (entry.ObjectType) {
        case aotBrush: FExport->SetBrush(entry.Brush.get()); break;
        // The font goes over together with the recorded logical font, so the target has both the
        // made TFont and the raw fields.
        case aotFont: FExport->SetLogFont(entry.Font.get(), entry.LogFont); break;
        case aotPen: FExport->SetPen(entry.Pen.get()); break;
        case aotNone: break;
        }
        // The selection is noted after the target call, so later records such as FillRect and
        // TextJustify see this entry.
        NoteSelected(entry, R.Number);
    }

    void Export(const TIvoRecSetTextAlign& R) { FExport->SetTextAlign(R.Flags); }
    void Export(const TIvoRecTextout& R) { FExport->Textout(X(R.X), Y(R.Y), R.Text); }
    void Export(const TIvoRecMoveTo& R) { FExport->MoveTo(X(R.X), Y(R.Y)); }
    void Export(const TIvoRecLineTo& R) { FExport->LineTo(X(R.X), Y(R.Y)); }

    void Export(const TIvoRecPTextout& R)
    {
        const QString& text = R.Text.Text;
        // The text goes over as its UTF-16 units and their count, not as a string object.
        FExport->PTextout(X(R.X), Y(R.Y), reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
    }

    void Export(const TIvoRecExtTextout& R)
    {
        const QString& text = R.Text.Text;
        FExport->ExtTextout(X(R.X), Y(R.Y), R.Options, Rect(R.Rect), reinterpret_cast<const char16_t*>(text.utf16()),
                            uint16_t(text.size()));
    }

    void Export(const TIvoRecTextRect& R) { FExport->TextRect(Rect(R.Rect), X(R.X), Y(R.Y), R.Text); }

    void Export(const TIvoRecFillRect& R)
    {
        // The target fills with the brush it was last given; a fill before any brush is selected
        // in this page is skipped.
        if (Selected(F.FLastBrush))
            FExport->FillRect(Rect(R.Rect));
    }

    void Export(const TIvoRecRectangle& R) { FExport->Rectangle(X(R.X1), Y(R.Y1), X(R.X2), Y(R.Y2)); }

    void Export(const TIvoRecRoundRect& R)
    {
        FExport->RoundRect(X(R.X1), Y(R.Y1), X(R.X2), Y(R.Y2), X(R.X3), Y(R.Y3));
    }

    void Export(const TIvoRecEllipse& R) { FExport->Ellipse(X(R.X1), Y(R.Y1), X(R.X2), Y(R.Y2)); }

    // Graphics of both kinds reach the target through StretchDraw.
    void Export(const TIvoRecDraw& R)
    {
        // Graphic returns null when IvoGetGraphic makes nothing from the bytes, and the record is
        // then skipped.
        if (std::unique_ptr<TGraphic> graphic = Graphic(R.Graphic))
            FExport->StretchDraw(GraphicRect(R, *graphic), graphic.get());
    }

    void Export(const TIvoRecStretchDraw& R)
    {
        if (std::unique_ptr<TGraphic> graphic = Graphic(R.Graphic))
            FExport->StretchDraw(Rect(R.Rect), graphic.get());
    }

    void Export(const TIvoRecShadeRect& R) { FExport->ShadeRect(Rect(R.Rect), Shade(R)); }
    void Export(const TIvoRecSetBkColor& R) { FExport->SetBkColor(R.Color); }

    void Export(const TIvoRecTextJustify& R)
    {
        if (Selected(F.FLastFont))
            FExport->TextJustify(Rect(R.Rect), X(R.X), Y(R.Y), R.Text, R.EndParagraph, Rect(R.FullRect));
    }

    void Export(const TIvoRecDrawBitmap& R)
    {
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        FExport->DrawBitmap(X(R.X), Y(R.Y), data);
    }

    void Export(const TIvoRecStretchDrawBitmap& R)
    {
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        FExport->StretchDrawBitmap(Rect(R.Rect), data);
    }

    void Export(const TIvoRecRtfDraw& R)
    {
        TMemoryStream data;
        data.SetData(R.RichText.Data);
        FExport->RtfDraw(Rect(R.Rect), data, R.StartPos, R.EndPos, R.SetDefFont);
    }

    // A document record only holds text that later RtfDrawDocument records refer to by offset, so
    // it has nothing of its own to export.
    void Export(const TIvoRecRtfDocument&) {}

    // The target is handed the document's bytes, as for an RtfDraw record.
    void Export(const TIvoRecRtfDrawDocument& R)
    {
        // Export needs only the document's bytes, so no laid-out document is made; the bytes are
        // still cached for later pages.
        const TIvoIvoFile::TPlayedRichText* document = F.PlayedRichText(R.Document, false);
        if (!document)
            return;
        TMemoryStream data;
        data.SetData(document->Bytes);
        FExport->RtfDraw(Rect(R.Rect), data, R.StartPos, R.EndPos, R.SetDefFont);
    }

    void Export(const TIvoRecDrawCheckBox& R)
    {
        FExport->DrawCheckBox(Rect(R.Rect), CheckStyle(R), R.Color, X(R.Thickness));
    }

    void Export(const TIvoRecDrawShapeType& R)
    {
        FExport->DrawShapeType(Shape(R), X(R.X1), Y(R.Y1), X(R.X2), Y(R.Y2), X(R.X3), Y(R.Y3), X(R.X4), Y(R.Y4));
    }

    void Export(const TIvoRecPolyDrawType& R)
    {
        // Points are scaled here; an empty list sends nothing, since front() is then not
        // available.
        const std::vector<TPoint> points = Points(R);
        if (!points.empty())
            FExport->PolyDrawType(PolyKind(R), points.front(), int(points.size()));
    }

    void Export(const TIvoRecPrint3of9Barcode& R)
    {
        TIvoBarcodeRequest b;
        // Barcode fails when no brush has been selected, so a bar code before any brush is not
        // exported.
        if (Barcode(R, TIvoRecPrint3of9Barcode::Type, b))
            FExport->Print3of9Barcode(b.Left, b.Top, b.Width, b.Height, b.NarrowWidth, b.WideWidth, b.Inches,
                                      b.Vertical, b.Data);
    }

    void Export(const TIvoRecPrint2of5Barcode& R)
    {
        TIvoBarcodeRequest b;
        if (Barcode(R, TIvoRecPrint2of5Barcode::Type, b))
            FExport->Print2of5Barcode(b.Left, b.Top, b.Width, b.Height, b.NarrowWidth, b.WideWidth, b.Inches,
                                      b.Vertical, b.Data);
    }

    void Export(const TIvoRecPrintSymbol& R)
    {
        TIvoBarcodeRequest b;
        if (Symbol(R, b))
            FExport->PrintSymbol(b.Symbology, b.Size, b.Left, b.Top, b.Width, b.Height, b.NarrowWidth, b.Inches,
                                 b.Vertical, b.Data);
    }

    // --- Draw: the record on the device, when there is one ---

    void Draw(const TIvoRecSelectObject& R)
    {
        TIvoIvoFileObject& entry = Entry(R.Number);
        // Without a device the selection is still noted, so later records see the same state as on
        // a device.
        if (DC)
            SelectIntoDevice(entry);
        NoteSelected(entry, R.Number);
    }

    void Draw(const TIvoRecSetTextAlign& R)
    {
        if (DC)
            DC->SetTextAlign(R.Flags);
    }

    void Draw(const TIvoRecTextout& R)
    {
        if (DC)
            DC->TextOut(X(R.X), Y(R.Y), R.Text);
    }

    void Draw(const TIvoRecMoveTo& R)
    {
        if (DC)
            DC->MoveTo(X(R.X), Y(R.Y));
    }

    void Draw(const TIvoRecLineTo& R)
    {
        if (DC)
            DC->LineTo(X(R.X), Y(R.Y));
    }

    void Draw(const TIvoRecPTextout& R)
    {
        if (DC)
            DC->TextOut(X(R.X), Y(R.Y), R.Text.Text);
    }

    void Draw(const TIvoRecExtTextout& R)
    {
        const TRect rect = Rect(R.Rect);
        if (DC)
            DC->ExtTextOut(X(R.X), Y(R.Y), R.Options, &rect, R.Text.Text);
    }

    void Draw(const TIvoRecTextRect& R)
    {
        if (!DC)
            return;
        const TRect rect = Rect(R.Rect);
        // Text in a rectangle is always clipped to it; it is painted opaque only when the last
        // brush is not clear, using the background colour SelectIntoDevice set from that brush.
        uint32_t options = ETO_CLIPPED;
        if (const TIvoIvoFileObject* brush = Selected(F.FLastBrush); brush && brush->LogBrush.Style != bsClear)
            options |= ETO_OPAQUE;
        DC->ExtTextOut(X(R.X), Y(R.Y), options, &rect, R.Text);
    }

    void Draw(const TIvoRecFillRect& R)
    {
        const TIvoIvoFileObject* brush = Selected(F.FLastBrush);
        if (!brush || !DC)
            return;
        TRect rect = Rect(R.Rect);
        // A screen shows at least one pixel of a rule that scaled to nothing.
        if (IvoIsScreen(DC)) {
            if (rect.Right <= rect.Left)
                rect.Right = rect.Left + 1;
            if (rect.Bottom <= rect.Top)
                rect.Bottom = rect.Top + 1;
        }
        // The fill uses the last brush's handle directly, whatever brush the device currently
        // holds.
        DC->FillRect(rect, brush->SelectBrush);
    }

    void Draw(const TIvoRecRectangle& R)
    {
        // Coordinates are scaled before the device check; only the drawing itself needs a device.
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2);
        if (DC)
            WithWidenedPen([&] { DC->Rectangle(x1, y1, x2, y2); });
    }

    void Draw(const TIvoRecRoundRect& R)
    {
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2), x3 = X(R.X3), y3 = Y(R.Y3);
        if (DC)
            WithWidenedPen([&] { DC->RoundRect(x1, y1, x2, y2, x3, y3); });
    }

    void Draw(const TIvoRecEllipse& R)
    {
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2);
        if (DC)
            WithWidenedPen([&] { DC->Ellipse(x1, y1, x2, y2); });
    }

    void Draw(const TIvoRecDraw& R)
    {
        if (std::unique_ptr<TGraphic> graphic = Graphic(R.Graphic))
            DrawGraphic(GraphicRect(R, *graphic), graphic.get());
    }

    void Draw(const TIvoRecStretchDraw& R)
    {
        if (std::unique_ptr<TGraphic> graphic = Graphic(R.Graphic))
            DrawGraphic(Rect(R.Rect), graphic.get());
    }

    void Draw(const TIvoRecShadeRect& R)
    {
        // A shade the list does not name draws the medium pattern, as on a
        // printer; only spNone draws nothing.
        if (DC)
            IvoShadeRect(DC, Rect(R.Rect), Shade(R));
    }

    void Draw(const TIvoRecSetBkColor& R)
    {
        if (DC)
            DC->SetBkColor(R.Color);
    }

    void Draw(const TIvoRecTextJustify& R)
    {
        if (Selected(F.FLastFont) && DC)
            IvoTextJustify(DC, Rect(R.Rect), X(R.X), Y(R.Y), R.Text, R.EndParagraph, Rect(R.FullRect));
    }

    void Draw(const TIvoRecDrawBitmap& R)
    {
        if (!DC)
            return;
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        TIvoBitmap bitmap;
        bitmap.LoadFromStream(&data);
        // The bitmap is told a resolution derived from the file's horizontal resolution and the
        // vertical scale: a 600 dpi file at VertScale 200 gives MulDiv(600, 100, 200) = 300.
        bitmap.SetPixelsPerInch(MulDiv(F.PixelsPerInchX(), 100, F.VertScale()));
        bitmap.Draw(DC, X(R.X), Y(R.Y));
    }

    void Draw(const TIvoRecStretchDrawBitmap& R)
    {
        if (!DC)
            return;
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        TIvoBitmap bitmap;
        bitmap.LoadFromStream(&data);
        // The target rectangle is already scaled, so the bitmap is given the file's resolution
        // unchanged.
        bitmap.SetPixelsPerInch(F.PixelsPerInchX());
        bitmap.StretchDraw(DC, Rect(R.Rect));
    }

    void Draw(const TIvoRecRtfDraw& R)
    {
        TIvoRichTextRequest request;
        // RichTextRequest makes the font and checks it exists before looking at the device or
        // drawer, so rich text before any font throws even when nothing would be drawn.
        if (!RichTextRequest(R.Rect, R.SetDefFont, R.StartPos, R.EndPos, request))
            return;
        request.RichText = R.RichText.Data;
        IvoDrawRichText(DC, request);
    }

    void Draw(const TIvoRecRtfDocument&) {}

    // The document is read and laid out once for all the pages that draw
    // it, and drawn by range.
    void Draw(const TIvoRecRtfDrawDocument& R)
    {
        TIvoRichTextRequest request;
        if (!RichTextRequest(R.Rect, R.SetDefFont, R.StartPos, R.EndPos, request))
            return;
        // True lays the document out once and keeps it in the file's cache, so the next page
        // drawing another range of it reuses the layout.
        TIvoIvoFile::TPlayedRichText* document = F.PlayedRichText(R.Document, true);
        if (!document)
            return;
        request.RichText = document->Bytes;
        request.Document = document->Document.get();
        IvoDrawRichText(DC, request);
    }

    // The drawing request of a rich-text record, but its document; false
    // when there is nothing to draw on or with. The text's default font is
    // the font selected last: rich text before any font is an error.
    bool RichTextRequest(const TRect& R, bool SetDefFont, int32_t StartPos, int32_t EndPos,
                         TIvoRichTextRequest& Request)
    {
        // FLastFont is -1 from the start of each page until a font is selected, so this throws
        // EListError for rich text that comes first.
        if (F.FLastFont < 0 || size_t(F.FLastFont) >= F.FObjects.size())
            throw EListError(QStringLiteral("List index out of bounds (%1): rich text before any font").arg(F.FLastFont));
        TIvoIvoFileObject& font = *F.FObjects[size_t(F.FLastFont)];
        // Making the font at FDevY, which includes the vertical zoom, sizes the default font with
        // the zoom.
        font.CreateObject(FDevY);
        if (!DC || !IvoDrawRichText)
            return false;
        Request.Font = font.Font.get();
        Request.SetDefFont = SetDefFont;
        Request.StartPos = StartPos;
        Request.EndPos = EndPos;
        // The drawer gets the device resolutions with zoom applied, not the file's.
        Request.PixelsPerInchX = FDevX;
        Request.PixelsPerInchY = FDevY;
        Request.Rect = Rect(R);
        return true;
    }

    void Draw(const TIvoRecDrawCheckBox& R)
    {
        if (DC)
            IvoDrawCheckBox(DC, Rect(R.Rect), CheckStyle(R), R.Color, X(R.Thickness));
    }

    void Draw(const TIvoRecDrawShapeType& R)
    {
        const TIvoDrawType shape = Shape(R);
        const int x1 = X(R.X1), x2 = X(R.X2), x3 = X(R.X3), x4 = X(R.X4);
        const int y1 = Y(R.Y1), y2 = Y(R.Y2), y3 = Y(R.Y3), y4 = Y(R.Y4);
        if (DC)
            WithWidenedPen([&] { IvoDrawShapeType(DC, shape, x1, y1, x2, y2, x3, y3, x4, y4); });
    }

    void Draw(const TIvoRecPolyDrawType& R)
    {
        std::vector<TPoint> points = Points(R);
        if (!points.empty() && DC)
            WithWidenedPen([&] { IvoPolyDrawType(DC, PolyKind(R), points.data(), int(points.size())); });
    }

    void Draw(const TIvoRecPrint3of9Barcode& R) { DrawBarcode(R, TIvoRecPrint3of9Barcode::Type); }
    void Draw(const TIvoRecPrint2of5Barcode& R) { DrawBarcode(R, TIvoRecPrint2of5Barcode::Type); }

    void Draw(const TIvoRecPrintSymbol& R)
    {
        TIvoBarcodeRequest request;
        if (Symbol(R, request) && DC && IvoDrawBarcode)
            IvoDrawBarcode(DC, request);
    }

    void DrawBarcode(const TIvoBarcodeFields& R, int16_t Type)
    {
        TIvoBarcodeRequest request;
        if (Barcode(R, Type, request) && DC && IvoDrawBarcode)
            IvoDrawBarcode(DC, request);
    }

    // --- Steps both routes share ---

    // Scaled coordinates are kept as 16-bit values, as the file's are.
    int X(int V) const { return int16_t(MulDiv(V, FDevX, F.PixelsPerInchX())); }
    int Y(int V) const { return int16_t(MulDiv(V, FDevY, F.PixelsPerInchY())); }

    TRect Rect(const TRect& R) const
    {
        // Width and height are scaled on their own and added to the scaled corner, so two equal
        // boxes at different places keep equal sizes: in 600-to-96 scaling a 3-unit width is X(3)
        // = 0 wherever the box starts.
        const int left = X(R.Left), top = Y(R.Top);
        return TRect{left, top, int16_t(left + X(R.Right - R.Left)), int16_t(top + Y(R.Bottom - R.Top))};
    }

    // The entry selected last of a kind, or null when none has been.
    const TIvoIvoFileObject* Selected(int32_t Number) const
    {
        // Also returns null for -1, which PlayPage sets for each kind at the start of a page.
        if (Number < 0 || size_t(Number) >= F.FObjects.size())
            return nullptr;
        return F.FObjects[size_t(Number)].get();
    }

    // The object table entry a select-object record names, with its objects
    // made; a number outside the table is an error.
    TIvoIvoFileObject& Entry(int16_t Number)
    {
        if (Number < 0 || size_t(Number) >= F.FObjects.size())
            throw EListError(QStringLiteral("List index out of bounds (%1): the page selects object %1 of %2")
                                 .arg(Number)
                                 .arg(F.FObjects.size()));
        TIvoIvoFileObject& entry = *F.FObjects[size_t(Number)];
        // The objects are made at FDevY, so a font's pixel height follows the zoomed vertical
        // resolution.
        entry.CreateObject(FDevY);
        return entry;
    }

    void SelectIntoDevice(const TIvoIvoFileObject& Entry)
    {
        switch (Entry.ObjectType) {
        case aotBrush:
            DC->SelectObject(Entry.SelectBrush);
            // Selecting a brush also sets the background: a solid brush makes it opaque in the
            // brush's colour, any other style transparent.
            DC->SetBkColor(ColorToRGB(Entry.LogBrush.Color));
            DC->SetBkMode(Entry.LogBrush.Style == bsSolid ? OPAQUE : TRANSPARENT);
            break;
        case aotFont:
            DC->SelectObject(Entry.SelectFont);
            // ColorToRGB turns the recorded colour into a plain RGB value before the device gets
            // it.
            DC->SetTextColor(ColorToRGB(Entry.LogFont.Color));
            break;
        case aotPen:
            DC->SelectObject(Entry.SelectPen);
            break;
        case aotNone:
            break;
        }
    }

    // Later records draw with the font, pen or brush selected last.
    void NoteSelected(const TIvoIvoFileObject& Entry, int16_t Number)
    {
        switch (Entry.ObjectType) {
        case aotBrush: F.FLastBrush = Number; break;
        case aotFont: F.FLastFont = Number; break;
        case aotPen: F.FLastPen = Number; break;
        case aotNone: break;
        }
    }

    // The recorded bytes are copied into a memory stream and handed to IvoGetGraphic, which may
    // give null.
    static std::unique_ptr<TGraphic> Graphic(const TIvoDataBlock& Data)
    {
        TMemoryStream data;
        data.SetData(Data.Data);
        return IvoGetGraphic(&data);
    }

    // A graphic drawn at its own size from the record's corner.
    TRect GraphicRect(const TIvoRecDraw& R, const TGraphic& Graphic) const
    {
        const int x = X(R.X), y = Y(R.Y);
        // The graphic's own width and height are scaled like file coordinates, so it keeps the
        // size it has in the file's units.
        return TRect{x, y, x + X(Graphic.Width()), y + Y(Graphic.Height())};
    }

    static TIvoShadePercent Shade(const TIvoRecShadeRect& R) { return TIvoShadePercent(uint8_t(R.Shade)); }
    static TIvoCheckStyle CheckStyle(const TIvoRecDrawCheckBox& R)
    {
        // Style 1 is a check mark; any other value draws a cross.
        return TIvoCheckStyle(R.Style == 1 ? acsCheck : acsCross);
    }
    static TIvoDrawType Shape(const TIvoRecDrawShapeType& R)
    {
        // A shape number outside dtArc..dtPie is clamped to the nearer end of that range.
        return TIvoDrawType(std::clamp<int16_t>(R.Shape, dtArc, dtPie));
    }
    static TIvoPolyType PolyKind(const TIvoRecPolyDrawType& R)
    {
        // Kind 1 is a polyline; any other value is a closed polygon.
        return TIvoPolyType(R.Kind == 1 ? ptPolyLine : ptPolygon);
    }

    std::vector<TPoint> Points(const TIvoRecPolyDrawType& R) const
    {
        std::vector<TPoint> points = R.Points.Points;
        for (TPoint& p : points)
            p = TPoint{MulDiv(p.X, FDevX, F.PixelsPerInchX()), MulDiv(p.Y, FDevY, F.PixelsPerInchY())};
        return points;
    }

    // Shapes are outlined with the recorded pen made as wide as the
    // scaling asks; lines keep the recorded pen.
    template <class DrawFunction>
    void WithWidenedPen(DrawFunction DrawShape)
    {
        const TIvoIvoFileObject* pen = Selected(F.FLastPen);
        TLogPen logPen;
        // With no pen selected in this page, or when the handle's logical pen cannot be read, the
        // shape is drawn with whatever pen the device holds.
        if (!pen || !GetObject(pen->SelectPen, logPen)) {
            DrawShape();
            return;
        }
        // The width is scaled horizontally: a 10-unit pen in a 600 dpi file at 96 dpi becomes
        // MulDiv(10, 96, 600) = 2 pixels.
        logPen.lopnWidth = X(logPen.lopnWidth);
        DC->SelectObject(CreatePenIndirect(logPen));
        DrawShape();
        // The recorded pen is selected back, so lines drawn after the shape use the unwidened pen.
        DC->SelectObject(pen->SelectPen);
    }

    void DrawGraphic(const TRect& Rect, TGraphic* Graphic)
    {
        if (DC)
            IvoStretchDrawBitMap(DC, Rect, Graphic);
    }

    // The bar code scaled for the target; false when no brush has been
    // selected to draw the bars with. Widths in thousandths of an inch stay
    // as they are, except on a screen.
    bool Barcode(const TIvoBarcodeFields& R, int16_t Type, TIvoBarcodeRequest& Request) const
    {
        // The bars are drawn with the last selected brush, whose handle goes into the request.
        const TIvoIvoFileObject* brush = Selected(F.FLastBrush);
        if (!brush)
            return false;
        Request.RecordType = Type;
        Request.Left = X(R.Left);
        Request.Top = Y(R.Top);
        Request.Width = X(R.Width);
        Request.Height = Y(R.Height);
        // Widths are first copied unscaled; they stay so only for widths in inch units on a device
        // that is not a screen.
        Request.NarrowWidth = R.NarrowWidth;
        Request.WideWidth = R.WideWidth;
        Request.Inches = R.Inches;
        Request.Vertical = R.Vertical;
        Request.Data = R.Data;
        Request.Brush = brush->SelectBrush;
        // With widths in file units, or on a screen, they are scaled: NarrowWidth 10 in a 600 dpi
        // file on a 96 dpi screen becomes 2. A vertical code scales widths along Y, since its bars
        // are stacked downward.
        if (!R.Inches || (DC && IvoIsScreen(DC))) {
            Request.NarrowWidth = R.Vertical ? Y(R.NarrowWidth) : X(R.NarrowWidth);
            Request.WideWidth = R.Vertical ? Y(R.WideWidth) : X(R.WideWidth);
        }
        return true;
    }

    // The symbol scaled like a bar code: its module width is the narrow
    // width.
    bool Symbol(const TIvoRecPrintSymbol& R, TIvoBarcodeRequest& Request) const
    {
        TIvoBarcodeFields fields;
        fields.Left = R.Left, fields.Top = R.Top, fields.Width = R.Width, fields.Height = R.Height;
        // A symbol has a single module width, so it fills both the narrow and the wide width and
        // is scaled the same way.
        fields.NarrowWidth = R.ModuleWidth, fields.WideWidth = R.ModuleWidth;
        fields.Inches = R.Inches, fields.Vertical = R.Vertical, fields.Data = R.Data;
        if (!Barcode(fields, TIvoRecPrintSymbol::Type, Request))
            return false;
        // Symbology and size are copied only after Barcode succeeds, so a request with no brush
        // stays unfilled.
        Request.Symbology = R.Symbology;
        Request.Size = R.Size;
        return true;
    }

    // The file holds the state that outlives one player: the object table, the last-selected
    // numbers and the read flags.
    TIvoIvoFile& F;
    HDC DC;
    TIvoFieldReader Reader;
    TIvoExportTarget* FExport = nullptr;
    int FDevX = 96;
    int FDevY = 96;
};

// Documents are cached by offset, least recently used first. A hit moves to the back; a miss reads
// the bytes, returns null without caching when they are empty, and drops the front entry when four
// are held. From [A, B, C, D], asking for B gives [A, C, D, B]; then asking for E gives [C, D, B,
// E].
TIvoIvoFile::TPlayedRichText* TIvoIvoFile::PlayedRichText(int32_t Offset, bool WithDocument)
{
    // Pages of one long document follow each other; a few documents are
    // kept for reports that alternate between them.
    constexpr size_t kPlayedRichTextsKept = 4;
    auto found = std::find_if(FPlayedRichTexts.begin(), FPlayedRichTexts.end(),
                              [&](const TPlayedRichText& Played) { return Played.Offset == Offset; });
    if (found == FPlayedRichTexts.end()) {
        TPlayedRichText played;
        played.Offset = Offset;
        played.Bytes = RichTextDocument(Offset);
        if (played.Bytes.isEmpty())
            return nullptr;
        if (FPlayedRichTexts.size() >= kPlayedRichTextsKept)
            FPlayedRichTexts.erase(FPlayedRichTexts.begin());
        FPlayedRichTexts.push_back(std::move(played));
    } else if (found + 1 != FPlayedRichTexts.end()) {
        // Rotating by one moves the found entry to the back and keeps the others' order, so back()
        // is the requested document in either case.
        std::rotate(found, found + 1, FPlayedRichTexts.end());
    }
    TPlayedRichText& played = FPlayedRichTexts.back();
    // The laid-out document is made only when a caller asks for it, and once made it is kept with
    // the cached bytes.
    if (WithDocument && !played.Document) {
        played.Document = std::make_unique<TRichEditDocument>();
        played.Document->Load(played.Bytes);
    }
    return &played;
}

bool TIvoIvoFile::PlayRecord(int16_t RecType, HDC DC)
{
    // A fresh player is built per record, so resolutions and the export target are worked out on
    // each call; selections carry over through the file's last-selected numbers.
    TIvoDevicePlayer player(*this, DC);
    return player.Play(RecType);
}

void TIvoIvoFile::ReleasePlayObjects(HDC DC)
{
    if (DC) {
        // Stock objects are selected first so none of the table's objects is held by the device
        // when DeleteObject releases them.
        DC->SelectObject(GetStockObject(SYSTEM_FONT));
        DC->SelectObject(GetStockObject(NULL_BRUSH));
        DC->SelectObject(GetStockObject(BLACK_PEN));
    }
    for (auto& entry : FObjects)
        entry->DeleteObject();
}

void TIvoIvoFile::PlayPage(HDC DC, int Page)
{
    if (!PlayablePage(Page))
        return;
    // Position and device state are saved before anything is read, so the restore below can give
    // them back even when playing throws.
    const int64_t saved = FStream->Position();
    const int savedDC = DC ? DC->SaveDC() : 0;
    // Whatever happens on the way, the recording position, the device's
    // state and the objects made for playing are given back.
    struct TRestore {
        TIvoIvoFile& File;
        HDC DC;
        int SavedDC;
        int64_t Position;
        ~TRestore()
        {
            // The read window is closed and the objects released before the device state is
            // restored; the stream position and the read-failure flag are reset last, so the next
            // page starts clean.
            File.FWindowOpen = false;
            File.ReleasePlayObjects(DC);
            if (DC)
                DC->RestoreDC(SavedDC);
            File.FStream->SetPosition(Position);
            File.FReadFailed = false;
        }
    } restore{*this, DC, savedDC, saved};

    // Every page plays the same whatever was played before it.
    FLastFont = FLastPen = FLastBrush = -1;
    FReadFailed = false;
    // Reading starts at the page's recorded position, inside a window limited to that page.
    FStream->SetPosition(PagePos(Page));
    OpenReadWindow(Page);
    TIvoDevicePlayer player(*this, DC);
    while (true) {
        const int16_t type = ReadType();
        // The page ends on a failed read, a page-end record, or no bytes left in the page's
        // window; the type just read is not played in those cases.
        if (FReadFailed || type == rtPageEnd || Remaining() == 0)
            break;
        // An unknown or damaged record ends the page: its length is unknown,
        // so nothing after it could be read reliably.
        if (!player.Play(type))
            break;
    }
}

}  // namespace ivo
