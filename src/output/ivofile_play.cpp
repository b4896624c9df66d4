// Playing recorded pages onto a device context or into an export target.

#include "output/ivofile.h"

#include "host/devicecontext.h"
#include "host/images.h"
#include "host/sysutils.h"
#include "output/ivoimg.h"
#include "output/ivoutil.h"

#include <algorithm>

namespace ivo {

TIvoBarcodeDrawer IvoDrawBarcode;
TIvoRichTextDrawer IvoDrawRichText;

// --- Object table entries ---

void TIvoIvoFileObject::CreateObject(int PixelsPerInchY)
{
    switch (ObjectType) {
    case aotBrush:
        if (!Brush) {
            Brush = std::make_unique<TBrush>();
            Brush->SetColor(LogBrush.Color);
            Brush->SetStyle(TBrushStyle(std::min<uint8_t>(LogBrush.Style, bsDiagCross)));
            SelectBrush = CreateBrushIndirect(Brush->LogBrush());
        }
        break;
    case aotFont:
        if (!Font) {
            TLogFont lf;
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
            SelectFont = CreateFontIndirect(lf);
            Font = std::make_unique<TFont>();
            Font->SetLogFont(lf);
            Font->SetName(LogFont.Name);
            Font->SetPixelsPerInch(PixelsPerInchY);
            Font->SetColor(LogFont.Color);
            Font->SetHeight(lf.lfHeight);
            Font->SetPitch(fpDefault);
            TFontStyles style;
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
            Pen->SetMode(TPenMode(std::min<uint8_t>(LogPen.Mode, pmNotXor)));
            Pen->SetStyle(TPenStyle(std::min<uint8_t>(LogPen.Style, psAlternate)));
            SelectPen = CreatePenIndirect(Pen->LogPen());
        }
        break;
    case aotNone:
        break;
    }
}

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
        FDevX = DC ? DC->GetDeviceCaps(LOGPIXELSX) : F.PixelsPerInchX();
        FDevY = DC ? DC->GetDeviceCaps(LOGPIXELSY) : F.PixelsPerInchY();
        if (F.HorzScale() != 100)
            FDevX = MulDiv(FDevX, F.HorzScale(), 100);
        if (F.VertScale() != 100)
            FDevY = MulDiv(FDevY, F.VertScale(), 100);
        if (F.Exporting() && F.ExportFilter() && !F.ExportFilter()->IsGraphicExport())
            FExport = F.ExportFilter();
    }

    // Plays the record of type Type; false when the page cannot go on.
    bool Play(int16_t Type)
    {
        if (IvoVisitRecord(Type, Reader, *this))
            return true;
        if (IvoIsBuiltInRecordType(Type) || F.ReadFailed())
            return false;
        const TIvoRecType* handler = IvoFindRecordType(Type);
        if (!handler || !handler->RecordPrintEvent)
            return false;
        // A copy: the handler may register further types while it runs.
        const TIvoRecordPrintEvent event = handler->RecordPrintEvent;
        event(DC, F);
        return !F.ReadFailed();
    }

    void operator()(const TIvoRecSelectObject& R)
    {
        if (R.Number < 0 || size_t(R.Number) >= F.FObjects.size())
            throw EListError(QStringLiteral("List index out of bounds (%1): the page selects object %1 of %2")
                                 .arg(R.Number)
                                 .arg(F.FObjects.size()));
        TIvoIvoFileObject& entry = *F.FObjects[size_t(R.Number)];
        entry.CreateObject(FDevY);
        switch (entry.ObjectType) {
        case aotBrush:
            if (FExport)
                FExport->SetBrush(entry.Brush.get());
            else if (DC) {
                DC->SelectObject(entry.SelectBrush);
                DC->SetBkColor(ColorToRGB(entry.LogBrush.Color));
                DC->SetBkMode(entry.LogBrush.Style == bsSolid ? OPAQUE : TRANSPARENT);
            }
            F.FLastBrush = R.Number;
            break;
        case aotFont:
            if (FExport)
                FExport->SetLogFont(entry.Font.get(), entry.LogFont);
            else if (DC) {
                DC->SelectObject(entry.SelectFont);
                DC->SetTextColor(ColorToRGB(entry.LogFont.Color));
            }
            F.FLastFont = R.Number;
            break;
        case aotPen:
            if (FExport)
                FExport->SetPen(entry.Pen.get());
            else if (DC)
                DC->SelectObject(entry.SelectPen);
            F.FLastPen = R.Number;
            break;
        case aotNone:
            break;
        }
    }

    void operator()(const TIvoRecPageStart&) {}
    void operator()(const TIvoRecPageEnd&) {}

    void operator()(const TIvoRecSetTextAlign& R)
    {
        if (FExport)
            FExport->SetTextAlign(R.Flags);
        else if (DC)
            DC->SetTextAlign(R.Flags);
    }

    void operator()(const TIvoRecTextout& R)
    {
        if (FExport)
            FExport->Textout(X(R.X), Y(R.Y), R.Text);
        else if (DC)
            DC->TextOut(X(R.X), Y(R.Y), R.Text);
    }

    void operator()(const TIvoRecMoveTo& R)
    {
        if (FExport)
            FExport->MoveTo(X(R.X), Y(R.Y));
        else if (DC)
            DC->MoveTo(X(R.X), Y(R.Y));
    }

    void operator()(const TIvoRecLineTo& R)
    {
        if (FExport)
            FExport->LineTo(X(R.X), Y(R.Y));
        else if (DC)
            DC->LineTo(X(R.X), Y(R.Y));
    }

    void operator()(const TIvoRecPTextout& R)
    {
        const QString& text = R.Text.Text;
        if (FExport)
            FExport->PTextout(X(R.X), Y(R.Y), reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
        else if (DC)
            DC->TextOut(X(R.X), Y(R.Y), text);
    }

    void operator()(const TIvoRecExtTextout& R)
    {
        const QString& text = R.Text.Text;
        const TRect rect = Rect(R.Rect);
        if (FExport)
            FExport->ExtTextout(X(R.X), Y(R.Y), R.Options, rect, reinterpret_cast<const char16_t*>(text.utf16()),
                                uint16_t(text.size()));
        else if (DC)
            DC->ExtTextOut(X(R.X), Y(R.Y), R.Options, &rect, text);
    }

    void operator()(const TIvoRecTextRect& R)
    {
        const TRect rect = Rect(R.Rect);
        if (FExport) {
            FExport->TextRect(rect, X(R.X), Y(R.Y), R.Text);
            return;
        }
        if (!DC)
            return;
        uint32_t options = ETO_CLIPPED;
        if (const TIvoIvoFileObject* brush = Selected(F.FLastBrush); brush && brush->LogBrush.Style != bsClear)
            options |= ETO_OPAQUE;
        DC->ExtTextOut(X(R.X), Y(R.Y), options, &rect, R.Text);
    }

    void operator()(const TIvoRecFillRect& R)
    {
        const TIvoIvoFileObject* brush = Selected(F.FLastBrush);
        if (!brush)
            return;
        TRect rect = Rect(R.Rect);
        if (FExport) {
            FExport->FillRect(rect);
            return;
        }
        if (!DC)
            return;
        // A screen shows at least one pixel of a rule that scaled to nothing.
        if (IvoIsScreen(DC)) {
            if (rect.Right <= rect.Left)
                rect.Right = rect.Left + 1;
            if (rect.Bottom <= rect.Top)
                rect.Bottom = rect.Top + 1;
        }
        DC->FillRect(rect, brush->SelectBrush);
    }

    void operator()(const TIvoRecRectangle& R)
    {
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2);
        if (FExport)
            FExport->Rectangle(x1, y1, x2, y2);
        else if (DC)
            WithWidenedPen([&] { DC->Rectangle(x1, y1, x2, y2); });
    }

    void operator()(const TIvoRecRoundRect& R)
    {
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2), x3 = X(R.X3), y3 = Y(R.Y3);
        if (FExport)
            FExport->RoundRect(x1, y1, x2, y2, x3, y3);
        else if (DC)
            WithWidenedPen([&] { DC->RoundRect(x1, y1, x2, y2, x3, y3); });
    }

    void operator()(const TIvoRecEllipse& R)
    {
        const int x1 = X(R.X1), y1 = Y(R.Y1), x2 = X(R.X2), y2 = Y(R.Y2);
        if (FExport)
            FExport->Ellipse(x1, y1, x2, y2);
        else if (DC)
            WithWidenedPen([&] { DC->Ellipse(x1, y1, x2, y2); });
    }

    void operator()(const TIvoRecDraw& R)
    {
        TMemoryStream data;
        data.SetData(R.Graphic.Data);
        std::unique_ptr<TGraphic> graphic = IvoGetGraphic(&data);
        if (!graphic)
            return;
        const int x = X(R.X), y = Y(R.Y);
        DrawGraphic(TRect{x, y, x + X(graphic->Width()), y + Y(graphic->Height())}, graphic.get());
    }

    void operator()(const TIvoRecStretchDraw& R)
    {
        TMemoryStream data;
        data.SetData(R.Graphic.Data);
        std::unique_ptr<TGraphic> graphic = IvoGetGraphic(&data);
        if (graphic)
            DrawGraphic(Rect(R.Rect), graphic.get());
    }

    void operator()(const TIvoRecShadeRect& R)
    {
        const TRect rect = Rect(R.Rect);
        const auto shade = TIvoShadePercent(uint8_t(R.Shade));
        // A shade the list does not name draws the medium pattern, as on a
        // printer; only spNone draws nothing.
        if (FExport)
            FExport->ShadeRect(rect, shade);
        else if (DC)
            IvoShadeRect(DC, rect, shade);
    }

    void operator()(const TIvoRecSetBkColor& R)
    {
        if (FExport)
            FExport->SetBkColor(R.Color);
        else if (DC)
            DC->SetBkColor(R.Color);
    }

    void operator()(const TIvoRecTextJustify& R)
    {
        if (!Selected(F.FLastFont))
            return;
        const TRect rect = Rect(R.Rect), full = Rect(R.FullRect);
        if (FExport)
            FExport->TextJustify(rect, X(R.X), Y(R.Y), R.Text, R.EndParagraph, full);
        else if (DC)
            IvoTextJustify(DC, rect, X(R.X), Y(R.Y), R.Text, R.EndParagraph, full);
    }

    void operator()(const TIvoRecDrawBitmap& R)
    {
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        if (FExport) {
            FExport->DrawBitmap(X(R.X), Y(R.Y), data);
            return;
        }
        if (!DC)
            return;
        TIvoBitmap bitmap;
        bitmap.LoadFromStream(&data);
        bitmap.SetPixelsPerInch(MulDiv(F.PixelsPerInchX(), 100, F.VertScale()));
        bitmap.Draw(DC, X(R.X), Y(R.Y));
    }

    void operator()(const TIvoRecStretchDrawBitmap& R)
    {
        TMemoryStream data;
        data.SetData(R.Bitmap.Data);
        const TRect rect = Rect(R.Rect);
        if (FExport) {
            FExport->StretchDrawBitmap(rect, data);
            return;
        }
        if (!DC)
            return;
        TIvoBitmap bitmap;
        bitmap.LoadFromStream(&data);
        bitmap.SetPixelsPerInch(F.PixelsPerInchX());
        bitmap.StretchDraw(DC, rect);
    }

    void operator()(const TIvoRecRtfDraw& R)
    {
        const TRect rect = Rect(R.Rect);
        if (FExport) {
            TMemoryStream data;
            data.SetData(R.RichText.Data);
            FExport->RtfDraw(rect, data, R.StartPos, R.EndPos, R.SetDefFont);
            return;
        }
        // The text's default font is the font selected last.
        if (F.FLastFont < 0 || size_t(F.FLastFont) >= F.FObjects.size())
            throw EListError(QStringLiteral("List index out of bounds (%1): rich text before any font").arg(F.FLastFont));
        TIvoIvoFileObject& font = *F.FObjects[size_t(F.FLastFont)];
        font.CreateObject(FDevY);
        if (!DC || !IvoDrawRichText)
            return;
        TIvoRichTextRequest request;
        request.Font = font.Font.get();
        request.SetDefFont = R.SetDefFont;
        request.StartPos = R.StartPos;
        request.EndPos = R.EndPos;
        request.PixelsPerInchX = FDevX;
        request.PixelsPerInchY = FDevY;
        request.Rect = rect;
        request.RichText = R.RichText.Data;
        IvoDrawRichText(DC, request);
    }

    void operator()(const TIvoRecDrawCheckBox& R)
    {
        const TRect rect = Rect(R.Rect);
        const int thickness = X(R.Thickness);
        const auto style = TIvoCheckStyle(R.Style == 1 ? acsCheck : acsCross);
        if (FExport)
            FExport->DrawCheckBox(rect, style, R.Color, thickness);
        else if (DC)
            IvoDrawCheckBox(DC, rect, style, R.Color, thickness);
    }

    void operator()(const TIvoRecDrawShapeType& R)
    {
        const auto shape = TIvoDrawType(std::clamp<int16_t>(R.Shape, dtArc, dtPie));
        const int x1 = X(R.X1), x2 = X(R.X2), x3 = X(R.X3), x4 = X(R.X4);
        const int y1 = Y(R.Y1), y2 = Y(R.Y2), y3 = Y(R.Y3), y4 = Y(R.Y4);
        if (FExport)
            FExport->DrawShapeType(shape, x1, y1, x2, y2, x3, y3, x4, y4);
        else if (DC)
            WithWidenedPen([&] { IvoDrawShapeType(DC, shape, x1, y1, x2, y2, x3, y3, x4, y4); });
    }

    void operator()(const TIvoRecPolyDrawType& R)
    {
        const auto kind = TIvoPolyType(R.Kind == 1 ? ptPolyLine : ptPolygon);
        std::vector<TPoint> points = R.Points.Points;
        for (TPoint& p : points)
            p = TPoint{MulDiv(p.X, FDevX, F.PixelsPerInchX()), MulDiv(p.Y, FDevY, F.PixelsPerInchY())};
        if (points.empty())
            return;
        if (FExport)
            FExport->PolyDrawType(kind, points.front(), int(points.size()));
        else if (DC)
            WithWidenedPen([&] { IvoPolyDrawType(DC, kind, points.data(), int(points.size())); });
    }

    void operator()(const TIvoRecPrint3of9Barcode& R) { Barcode(R, TIvoRecPrint3of9Barcode::Type); }
    void operator()(const TIvoRecPrint2of5Barcode& R) { Barcode(R, TIvoRecPrint2of5Barcode::Type); }

    void operator()(const TIvoRecPrinterInfo& R) { F.IvoFilePrinterInfo = R.Info; }

    void operator()(const TIvoRecPrinterSetup& R) { F.IvoPrinterSetup().ReadRecordBody(R.Block.Items); }

private:
    // Scaled coordinates are kept as 16-bit values, as the file's are.
    int X(int V) const { return int16_t(MulDiv(V, FDevX, F.PixelsPerInchX())); }
    int Y(int V) const { return int16_t(MulDiv(V, FDevY, F.PixelsPerInchY())); }

    TRect Rect(const TRect& R) const
    {
        const int left = X(R.Left), top = Y(R.Top);
        return TRect{left, top, int16_t(left + X(R.Right - R.Left)), int16_t(top + Y(R.Bottom - R.Top))};
    }

    // The entry selected last of a kind, or null when none has been.
    const TIvoIvoFileObject* Selected(int32_t Number) const
    {
        if (Number < 0 || size_t(Number) >= F.FObjects.size())
            return nullptr;
        return F.FObjects[size_t(Number)].get();
    }

    // Shapes are outlined with the recorded pen made as wide as the
    // scaling asks; lines keep the recorded pen.
    template <class Draw>
    void WithWidenedPen(Draw DrawShape)
    {
        const TIvoIvoFileObject* pen = Selected(F.FLastPen);
        TLogPen logPen;
        if (!pen || !GetObject(pen->SelectPen, logPen)) {
            DrawShape();
            return;
        }
        logPen.lopnWidth = X(logPen.lopnWidth);
        DC->SelectObject(CreatePenIndirect(logPen));
        DrawShape();
        DC->SelectObject(pen->SelectPen);
    }

    void DrawGraphic(const TRect& Rect, TGraphic* Graphic)
    {
        if (FExport)
            FExport->StretchDraw(Rect, Graphic);
        else if (DC)
            IvoStretchDrawBitMap(DC, Rect, Graphic);
    }

    void Barcode(const TIvoBarcodeFields& R, int16_t Type)
    {
        const TIvoIvoFileObject* brush = Selected(F.FLastBrush);
        if (!brush)
            return;
        TIvoBarcodeRequest request;
        request.RecordType = Type;
        request.Left = X(R.Left);
        request.Top = Y(R.Top);
        request.Width = X(R.Width);
        request.Height = Y(R.Height);
        request.NarrowWidth = R.NarrowWidth;
        request.WideWidth = R.WideWidth;
        request.Inches = R.Inches;
        request.Vertical = R.Vertical;
        request.Data = R.Data;
        request.Brush = brush->SelectBrush;
        if (!R.Inches || (DC && IvoIsScreen(DC))) {
            request.NarrowWidth = R.Vertical ? Y(R.NarrowWidth) : X(R.NarrowWidth);
            request.WideWidth = R.Vertical ? Y(R.WideWidth) : X(R.WideWidth);
        }
        if (FExport) {
            auto print = Type == TIvoRecPrint3of9Barcode::Type ? &TIvoExportTarget::Print3of9Barcode
                                                               : &TIvoExportTarget::Print2of5Barcode;
            (FExport->*print)(request.Left, request.Top, request.Width, request.Height, request.NarrowWidth,
                              request.WideWidth, request.Inches, request.Vertical, request.Data);
        } else if (DC && IvoDrawBarcode) {
            IvoDrawBarcode(DC, request);
        }
    }

    TIvoIvoFile& F;
    HDC DC;
    TIvoFieldReader Reader;
    TIvoExportTarget* FExport = nullptr;
    int FDevX = 96;
    int FDevY = 96;
};

bool TIvoIvoFile::PlayRecord(int16_t RecType, HDC DC)
{
    TIvoDevicePlayer player(*this, DC);
    return player.Play(RecType);
}

void TIvoIvoFile::ReleasePlayObjects(HDC DC)
{
    if (DC) {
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
    FStream->SetPosition(PagePos(Page));
    TIvoDevicePlayer player(*this, DC);
    while (true) {
        const int16_t type = ReadType();
        if (FReadFailed || type == rtPageEnd || FStream->Position() >= FStream->Size())
            break;
        // An unknown or damaged record ends the page: its length is unknown,
        // so nothing after it could be read reliably.
        if (!player.Play(type))
            break;
    }
}

}  // namespace ivo
