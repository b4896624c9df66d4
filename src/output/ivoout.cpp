/*
 * Routes every drawing call through one rule: with an adPrinter destination and a device handle,
 * the canvas draws on the device; with adIvoFile or adPreview and a page file held by its output,
 * it appends a record to that file; otherwise the call does nothing. Font, pen and brush are
 * objects whose change callbacks refresh the canvas's logical records, drop the cached device
 * objects and select or record them again. TIvoOutput drives a run in order: BeginDoc, then
 * drawing with NewPage between pages, then EndDoc or Abort. BeginDoc opens the printer job or the
 * page file and viewer, and last of all hands the canvas its output, device and resolution. EndDoc
 * and Abort detach the device, put back the printer setup that BeginDoc saved, and end the job or
 * give the page file to the viewer.
 */
#include "output/ivoout.h"

#include "host/application.h"
#include "host/images.h"
#include "host/sysutils.h"
#include "output/ivoimg.h"

namespace ivo {

// Read by FixupPage only, right after OnPrintOffset runs, so the handler can set them for each
// printer page.
int32_t PrintOffsetX = 0;
int32_t PrintOffsetY = 0;
TIvoPrintOffsetEvent OnPrintOffset;
// Copied into each TIvoOutput as it is constructed; changing it later does not affect outputs that
// already exist.
TIvoPrintJob* IvoPrinter = nullptr;
// Consulted only by BeginDoc for a preview run; when it is empty, the recording stays in the
// output.
TIvoViewerFactory IvoCreateViewer;

// --- TIvoCanvas ---

TIvoCanvas::TIvoCanvas()
    : FFont(std::make_unique<TFont>()),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()),
      FPixelsPerInchX(TApplication::ScreenPixelsPerInch()),
      FPixelsPerInchY(TApplication::ScreenPixelsPerInch())
{
    // The records are taken straight from the objects, and the callbacks are attached only
    // afterwards, so building the canvas neither selects nor records anything.
    FLogFont = FFont->LogFont();
    FLogPen = FPen->LogPen();
    FLogBrush = FBrush->LogBrush();
    AttachNotifications();
}

TIvoCanvas::~TIvoCanvas()
{
    // The device objects are let go of with the callbacks off. The callbacks capture this, so they
    // are cleared before the owned font, pen and brush are destroyed.
    SetHandle(nullptr);
    DetachNotifications();
}

bool TIvoCanvas::Recording() const
{
    // After a preview's EndDoc the page file belongs to the viewer, so this is false and later
    // drawing is dropped.
    return (FDestination == adIvoFile || FDestination == adPreview) && FIvoOutput && FIvoOutput->IvoFile();
}

TIvoIvoFile& TIvoCanvas::File() const
{
    // Dereferences without a check, so it is called only after Recording() has returned true.
    return *FIvoOutput->IvoFile();
}

// The device drawn on, or null when this canvas does not draw directly.
HDC TIvoCanvas::Device() const
{
    // A handle stored while recording is ignored here: any destination other than adPrinter gives
    // null.
    return FDestination == adPrinter ? FHandle : nullptr;
}

void TIvoCanvas::AttachNotifications()
{
    // From here on, any change made through Font(), Pen() or Brush() reaches the device or the
    // recording at once.
    FFont->OnChange = [this](TPersistent*) { UpdateFont(); };
    FPen->OnChange = [this](TPersistent*) { UpdatePen(); };
    FBrush->OnChange = [this](TPersistent*) { UpdateBrush(); };
}

void TIvoCanvas::DetachNotifications()
{
    FFont->OnChange = nullptr;
    FPen->OnChange = nullptr;
    FBrush->OnChange = nullptr;
}

// --- State ---

void TIvoCanvas::SetFont(const TFont& Value)
{
    // No FontChanged call follows; selecting or recording the font is left to FFont's OnChange
    // callback.
    FFont->Assign(&Value);
}

void TIvoCanvas::SetBrush(const TBrush& Value)
{
    FBrush->Assign(&Value);
    // Pushes the new brush to the device or the recording, depending on the destination.
    BrushStep();
}

void TIvoCanvas::SetPen(const TPen& Value)
{
    FPen->Assign(&Value);
    PenStep();
}

namespace {

// Compares every field except lfHeight. Face names are compared first by shared data pointer and
// length, a quick match for QStrings that share storage, and only then by their text.
bool SameButHeight(const TLogFont& A, const TLogFont& B)
{
    return A.lfWidth == B.lfWidth && A.lfEscapement == B.lfEscapement && A.lfOrientation == B.lfOrientation
           && A.lfWeight == B.lfWeight && A.lfItalic == B.lfItalic && A.lfUnderline == B.lfUnderline
           && A.lfStrikeOut == B.lfStrikeOut && A.lfCharSet == B.lfCharSet && A.lfOutPrecision == B.lfOutPrecision
           && A.lfClipPrecision == B.lfClipPrecision && A.lfQuality == B.lfQuality
           && A.lfPitchAndFamily == B.lfPitchAndFamily
           && ((A.lfFaceName.constData() == B.lfFaceName.constData() && A.lfFaceName.size() == B.lfFaceName.size())
               || A.lfFaceName == B.lfFaceName);
}

}  // namespace

void TIvoCanvas::SetLogFont(const TLogFont& Value)
{
    // The negative height asks for the character height rather than the cell height. For a
    // 10-point font at 96 pixels per inch, MulDiv(10, 96, 72) rounds 13.33 to 13, giving −13; at
    // 300 it gives −42.
    const int32_t height = -MulDiv(FFont->Size(), FPixelsPerInchY, 72);
    // The record is replaced, and the recorded-font cache invalidated, only when something
    // differs. An identical font keeps the cache, so RecordFont can reuse the file's entry.
    if (FLogFont.lfHeight != height || !SameButHeight(FLogFont, Value)) {
        FLogFont = Value;
        FLogFont.lfHeight = height;
        FRecordedFont.File = nullptr;
    }
    // Dropped every time, so the next SelectFont builds a device font from the current record.
    FSelectFont.reset();
    FontChanged();
}

void TIvoCanvas::SetLogPen(const TLogPen& Value)
{
    FLogPen = Value;
    FSelectPen.reset();
}

void TIvoCanvas::SetLogBrush(const TLogBrush& Value)
{
    FLogBrush = Value;
    FSelectBrush.reset();
}

void TIvoCanvas::SetFontAngle(double Angle)
{
    TLogFont font = FLogFont;
    // lfEscapement is in tenths of a degree: 45.5 degrees becomes 455.
    font.lfEscapement = int32_t(Round(Angle * 10));
    SetLogFont(font);
}

void TIvoCanvas::FontChanged()
{
    // A device gets the font and its text colour; a recording gets a font record. With neither,
    // only the logical record changes.
    if (HDC dc = Device()) {
        dc->SelectObject(SelectFont());
        dc->SetTextColor(ColorToRGB(FFont->Color()));
    } else if (Recording()) {
        RecordFont();
    }
}

void TIvoCanvas::RecordFont()
{
    TIvoIvoFile& file = File();
    const TRecordedFont& recorded = FRecordedFont;
    // The cache holds when the file is the same, its object table has not been rebuilt (same
    // serial), and the cached entry is still the file's current font with the same colour and
    // size. Then the existing entry is only selected again, and no new font entry is written.
    if (recorded.File == &file && recorded.Serial == file.ObjectTableSerial() && recorded.Entry >= 0
        && recorded.Entry == file.CurrFont() && recorded.Color == FFont->Color() && recorded.Size == FFont->Size()) {
        file.SelectCurrFont();
        return;
    }
    file.SetLogFont(*FFont, FLogFont);
    // Remembers the entry the file has just made current, so the next identical font can reuse it.
    FRecordedFont = {&file, file.ObjectTableSerial(), file.CurrFont(), FFont->Color(), FFont->Size()};
}

void TIvoCanvas::UpdateFont()
{
    // SetLogFont recomputes the height from the point size and already calls FontChanged once.
    SetLogFont(FFont->LogFont());
    // The font reaches the destination a second time; a recording's object
    // cache makes that one more select-object record of the same entry.
    FontChanged();
}

void TIvoCanvas::UpdatePen()
{
    // Passes the TPen object itself to a recording, not the logical record.
    SetLogPen(FPen->LogPen());
    PenStep();
}

void TIvoCanvas::UpdateBrush()
{
    SetLogBrush(FBrush->LogBrush());
    BrushStep();
}

void TIvoCanvas::PenStep()
{
    // The device takes a cached pen object; a recording is given the whole TPen.
    if (HDC dc = Device())
        dc->SelectObject(SelectPen());
    else if (Recording())
        File().SetPen(*FPen);
}

void TIvoCanvas::BrushStep()
{
    // The background mode follows the brush: bsSolid is opaque, any other style is transparent.
    if (HDC dc = Device()) {
        dc->SelectObject(SelectBrush());
        dc->SetBkColor(ColorToRGB(FBrush->Color()));
        dc->SetBkMode(FBrush->Style() == bsSolid ? OPAQUE : TRANSPARENT);
    } else if (Recording()) {
        File().SetBrush(*FBrush);
    }
}

const HGDIOBJ& TIvoCanvas::SelectFont()
{
    // Made lazily. The cache is emptied by SetLogFont, or by SetSelectFont(nullptr) when the
    // handle changes.
    if (!FSelectFont)
        FSelectFont = CreateFontIndirect(FLogFont);
    return FSelectFont;
}

const HGDIOBJ& TIvoCanvas::SelectBrush()
{
    if (!FSelectBrush)
        FSelectBrush = CreateBrushIndirect(FLogBrush);
    return FSelectBrush;
}

const HGDIOBJ& TIvoCanvas::SelectPen()
{
    if (!FSelectPen)
        FSelectPen = CreatePenIndirect(FLogPen);
    return FSelectPen;
}

// When nothing is held or there is no device, no stock object is selected and only the held value
// changes. For example, SetSelectFont(nullptr) with a font selected into a device first selects
// SYSTEM_FONT.
void TIvoCanvas::ReplaceObject(HGDIOBJ& Held, const HGDIOBJ& Value, int StockObject)
{
    // The device lets go of the held object before it is released.
    if (Held && FHandle)
        FHandle->SelectObject(GetStockObject(StockObject));
    Held = Value;
}

// Each kind is replaced by a stock object of the same kind, so the device is never left holding
// the released object.
void TIvoCanvas::SetSelectFont(const HGDIOBJ& Value) { ReplaceObject(FSelectFont, Value, SYSTEM_FONT); }
void TIvoCanvas::SetSelectBrush(const HGDIOBJ& Value) { ReplaceObject(FSelectBrush, Value, NULL_BRUSH); }
void TIvoCanvas::SetSelectPen(const HGDIOBJ& Value) { ReplaceObject(FSelectPen, Value, BLACK_PEN); }

void TIvoCanvas::SetHandle(HDC Value)
{
    // Nothing of this reset is recorded: the notifications are off and the
    // device objects are only let go of, to be made again on first use. The
    // old device may be gone already (a job that gives every page a device
    // of its own), so the stock objects go into the new one.
    DetachNotifications();
    FHandle = Value;
    SetSelectFont(nullptr);
    SetSelectPen(nullptr);
    SetSelectBrush(nullptr);
    AttachNotifications();
}

void TIvoCanvas::SelectCurrentObjects()
{
    // Only a printer device needs this; a recording re-records the font itself on the next change.
    if (!Device())
        return;
    PenStep();
    BrushStep();
    FontChanged();
}

// --- Drawing ---

void TIvoCanvas::SetTextAlign(uint16_t Flags)
{
    if (HDC dc = Device())
        dc->SetTextAlign(Flags);
    else if (Recording())
        File().SetTextAlign(Flags);
}

void TIvoCanvas::Textout(int X, int Y, const QString& Text)
{
    // Empty text is skipped on a device but is still recorded.
    if (HDC dc = Device()) {
        if (!Text.isEmpty())
            dc->TextOut(X, Y, Text);
    } else if (Recording()) {
        File().Textout(X, Y, Text);
    }
}

void TIvoCanvas::MoveTo(int X, int Y)
{
    if (HDC dc = Device())
        dc->MoveTo(X, Y);
    else if (Recording())
        File().MoveTo(X, Y);
}

void TIvoCanvas::LineTo(int X, int Y)
{
    if (HDC dc = Device())
        dc->LineTo(X, Y);
    else if (Recording())
        File().LineTo(X, Y);
}

void TIvoCanvas::PTextOut(int X, int Y, const char16_t* Text, int Count)
{
    if (HDC dc = Device()) {
        // A null pointer or a count of zero or less draws nothing on a device, yet it is passed to
        // the recording as given.
        if (Text && Count > 0)
            dc->TextOut(X, Y, QString(reinterpret_cast<const QChar*>(Text), Count));
    } else if (Recording()) {
        File().PTextout(X, Y, Text, Count);
    }
}

void TIvoCanvas::ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text,
                            uint16_t Count)
{
    if (HDC dc = Device()) {
        // A null Text becomes an empty string, so with ETO_OPAQUE only the rectangle is filled.
        const QString text = Text ? QString(reinterpret_cast<const QChar*>(Text), Count) : QString();
        dc->ExtTextOut(X, Y, Options, &Rect, text);
    } else if (Recording()) {
        File().ExtTextout(X, Y, Options, Rect, Text, Count);
    }
}

void TIvoCanvas::TextRect(const TRect& Rect, int X, int Y, const QString& Text)
{
    if (HDC dc = Device()) {
        // Text is always clipped to Rect, and its background is filled unless the brush is
        // bsClear.
        uint32_t options = ETO_CLIPPED;
        if (FBrush->Style() != bsClear)
            options |= ETO_OPAQUE;
        dc->ExtTextOut(X, Y, options, &Rect, Text);
    } else if (Recording()) {
        File().TextRect(Rect, X, Y, Text);
    }
}

void TIvoCanvas::FillRect(const TRect& Rect)
{
    // Fills with the canvas brush's device object, created on first use.
    if (HDC dc = Device())
        dc->FillRect(Rect, SelectBrush());
    else if (Recording())
        File().FillRect(Rect);
}

void TIvoCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    if (HDC dc = Device())
        dc->Rectangle(X1, Y1, X2, Y2);
    else if (Recording())
        File().Rectangle(X1, Y1, X2, Y2);
}

void TIvoCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    if (HDC dc = Device())
        dc->RoundRect(X1, Y1, X2, Y2, X3, Y3);
    else if (Recording())
        File().RoundRect(X1, Y1, X2, Y2, X3, Y3);
}

void TIvoCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    if (HDC dc = Device())
        dc->Ellipse(X1, Y1, X2, Y2);
    else if (Recording())
        File().Ellipse(X1, Y1, X2, Y2);
}

// Pictures take the brush colour as background and the font colour as text
// colour (monochrome images draw in them).
void TIvoCanvas::PrepareImageColors()
{
    // Uses FHandle directly; callers reach it only in the device branch, where the handle is set.
    FHandle->SetBkColor(ColorToRGB(FBrush->Color()));
    FHandle->SetTextColor(ColorToRGB(FFont->Color()));
}

void TIvoCanvas::Draw(int X, int Y, const TGraphic* Graphic)
{
    // A missing or empty graphic is neither drawn nor recorded.
    if (!Graphic || Graphic->Empty())
        return;
    if (HDC dc = Device()) {
        PrepareImageColors();
        IvoDrawBitMap(dc, X, Y, Graphic);
    } else if (Recording()) {
        File().Draw(X, Y, Graphic);
    }
}

void TIvoCanvas::StretchDraw(const TRect& Rect, const TGraphic* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    if (HDC dc = Device()) {
        PrepareImageColors();
        IvoStretchDrawBitMap(dc, Rect, Graphic);
    } else if (Recording()) {
        File().StretchDraw(Rect, Graphic);
    }
}

void TIvoCanvas::ShadeRect(const TRect& Rect, TIvoShadePercent Shade)
{
    if (HDC dc = Device())
        IvoShadeRect(dc, Rect, Shade);
    else if (Recording())
        File().ShadeRect(Rect, Shade);
}

void TIvoCanvas::SetBkColor(TColor Color)
{
    if (HDC dc = Device())
        dc->SetBkColor(Color);
    else if (Recording())
        File().SetBkColor(Color);
}

void TIvoCanvas::TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                             const TRect& FullRect)
{
    if (HDC dc = Device())
        IvoTextJustify(dc, Rect, X, Y, Text, EndParagraph, FullRect);
    else if (Recording())
        File().TextJustify(Rect, X, Y, Text, EndParagraph, FullRect);
}

void TIvoCanvas::DrawBitmap(int X, int Y, TStream* Stream)
{
    // An empty stream is ignored. A non-empty one is rewound to 0 before loading, so the caller's
    // position does not matter.
    if (!Stream || Stream->Size() == 0)
        return;
    if (HDC dc = Device()) {
        PrepareImageColors();
        TIvoBitmap bitmap;
        Stream->SetPosition(0);
        bitmap.LoadFromStream(Stream);
        bitmap.Draw(dc, X, Y);
    } else if (Recording()) {
        File().DrawBitmap(X, Y, Stream);
    }
}

void TIvoCanvas::StretchDrawBitmap(const TRect& Rect, TStream* Stream)
{
    if (!Stream || Stream->Size() == 0)
        return;
    if (HDC dc = Device()) {
        PrepareImageColors();
        TIvoBitmap bitmap;
        Stream->SetPosition(0);
        bitmap.LoadFromStream(Stream);
        bitmap.StretchDraw(dc, Rect);
    } else if (Recording()) {
        File().StretchDrawBitmap(Rect, Stream);
    }
}

void TIvoCanvas::RtfDraw(const TRect& Rect, TStream* Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont)
{
    if (!Stream || Stream->Size() == 0)
        return;
    if (HDC dc = Device()) {
        // Without a rich-text renderer nothing is drawn, and because a device exists nothing is
        // recorded either.
        if (!IvoDrawRichText)
            return;
        PrepareImageColors();
        TIvoRichTextRequest request;
        // The renderer gets the canvas font, its resolution and the whole stream, read from the
        // start.
        request.Font = FFont.get();
        request.SetDefFont = SetDefFont;
        request.StartPos = StartPos;
        request.EndPos = EndPos;
        request.PixelsPerInchX = FPixelsPerInchX;
        request.PixelsPerInchY = FPixelsPerInchY;
        request.Rect = Rect;
        Stream->SetPosition(0);
        request.RichText = Stream->ReadAll();
        IvoDrawRichText(dc, request);
    } else if (Recording()) {
        File().RtfDraw(Rect, Stream, StartPos, EndPos, SetDefFont);
    }
}

void TIvoCanvas::DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness)
{
    if (HDC dc = Device())
        IvoDrawCheckBox(dc, Rect, CheckStyle, Color, Thickness);
    else if (Recording())
        File().DrawCheckBox(Rect, CheckStyle, Color, Thickness);
}

void TIvoCanvas::DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    if (HDC dc = Device())
        IvoDrawShapeType(dc, dt, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    else if (Recording())
        File().DrawShapeType(dt, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TIvoCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // Arc, Chord and Pie differ only in the shape code passed on.
    DrawShapeType(dtArc, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TIvoCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    DrawShapeType(dtChord, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TIvoCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    DrawShapeType(dtPie, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TIvoCanvas::PolyDrawType(TIvoPolyType pt, const std::vector<TPoint>& Points)
{
    // An empty vector is passed on as a count of zero.
    if (HDC dc = Device())
        IvoPolyDrawType(dc, pt, Points.data(), int(Points.size()));
    else if (Recording())
        File().PolyDrawType(pt, Points.data(), int(Points.size()));
}

void TIvoCanvas::Polygon(const std::vector<TPoint>& Points) { PolyDrawType(ptPolygon, Points); }
void TIvoCanvas::Polyline(const std::vector<TPoint>& Points) { PolyDrawType(ptPolyLine, Points); }

namespace {

TIvoBarcodeRequest BarcodeRequest(int16_t Type, int Left, int Top, int Width, int Height, int NarrowWidth,
                                  int WideWidth, bool Inches, bool Vertical, const QString& BarData)
{
    // Brush is left unset here; DrawRequestOnDevice fills it in only when a device exists.
    TIvoBarcodeRequest request;
    request.RecordType = Type;
    request.Left = Left;
    request.Top = Top;
    request.Width = Width;
    request.Height = Height;
    request.NarrowWidth = NarrowWidth;
    request.WideWidth = WideWidth;
    request.Inches = Inches;
    request.Vertical = Vertical;
    request.Data = BarData;
    return request;
}

}  // namespace

bool TIvoCanvas::DrawBarcodeOnDevice(int16_t Type, int Left, int Top, int Width, int Height, int NarrowWidth,
                                     int WideWidth, bool Inches, bool Vertical, const QString& BarData)
{
    return DrawRequestOnDevice(
        BarcodeRequest(Type, Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical, BarData));
}

// Returns true whenever a device exists, even when IvoDrawBarcode is unset, so the caller records
// nothing in that case either.
bool TIvoCanvas::DrawRequestOnDevice(TIvoBarcodeRequest Request)
{
    HDC dc = Device();
    if (!dc)
        return false;
    if (IvoDrawBarcode) {
        Request.Brush = SelectBrush();
        IvoDrawBarcode(dc, Request);
    }
    return true;
}

void TIvoCanvas::PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth,
                             bool Inches, bool Vertical, const QString& Data)
{
    TIvoBarcodeRequest request =
        BarcodeRequest(rtPrintSymbol, Left, Top, Width, Height, ModuleWidth, ModuleWidth, Inches, Vertical, Data);
    request.Symbology = int16_t(Symbology);
    request.Size = int16_t(Size);
    // Recorded only when there was no device to draw on.
    if (!DrawRequestOnDevice(request) && Recording())
        File().PrintSymbol(Symbology, Size, Left, Top, Width, Height, ModuleWidth, Inches, Vertical, Data);
}

void TIvoCanvas::Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                  bool Inches, bool Vertical, const QString& BarData)
{
    if (!DrawBarcodeOnDevice(rtPrint3of9Barcode, Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical,
                             BarData) &&
        Recording())
        File().Print3of9Barcode(Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical, BarData);
}

void TIvoCanvas::Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                  bool Inches, bool Vertical, const QString& BarData)
{
    if (!DrawBarcodeOnDevice(rtPrint2of5Barcode, Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical,
                             BarData) &&
        Recording())
        File().Print2of5Barcode(Left, Top, Width, Height, NarrowWidth, WideWidth, Inches, Vertical, BarData);
}

// --- TIvoOutput ---

TIvoOutput::TIvoOutput()
    : FPrinter(IvoPrinter),
      FIvoCanvas(std::make_unique<TIvoCanvas>()),
      FIvoPrinterSetup(std::make_unique<TIvoPrinterSetup>()),
      FPixelsPerInchX(TApplication::ScreenPixelsPerInch()),
      FPixelsPerInchY(TApplication::ScreenPixelsPerInch())
{
}

TIvoOutput::~TIvoOutput() = default;

void TIvoOutput::SetDestination(TIvoDestination Value)
{
    // The canvas copy of the destination is kept in step only through this setter.
    if (Value == FDestination)
        return;
    FDestination = Value;
    FIvoCanvas->SetDestination(Value);
}

HDC TIvoOutput::GetHandle() const
{
    // The printer's handle is read live, because a job may change its device per page; other
    // destinations return the handle stored by BeginDoc, which is null.
    if (FDestination == adPrinter)
        return FPrinter ? FPrinter->Handle() : nullptr;
    return FHandle;
}

void TIvoOutput::ApplyPrinterSetup()
{
    // An unset hook leaves the printer untouched.
    if (IvoApplyPrinterSetup)
        IvoApplyPrinterSetup(*FIvoPrinterSetup);
}

void TIvoOutput::RestoreDocumentSetup()
{
    // A second call is a no-op, so Abort followed by EndDoc restores the setup only once.
    if (!FDocumentSetup)
        return;
    FIvoPrinterSetup->Assign(FDocumentSetup.get());
    FDocumentSetup.reset();
}

void TIvoOutput::BeginDoc()
{
    FLoadPercent = 0;
    FIvoViewer = nullptr;
    // The snapshot is taken before anything can throw, so a failed printer start still leaves a
    // setup to restore.
    FDocumentSetup = std::make_unique<TIvoPrinterSetup>();
    FDocumentSetup->Assign(FIvoPrinterSetup.get());
    switch (FDestination) {
    case adPrinter:
        if (!FPrinter)
            throw Exception(QStringLiteral("No printer is available to print on"));
        ApplyPrinterSetup();
        // An empty description gives the job the title "Untitled Report".
        FPrinter->SetTitle(FDescription.isEmpty() ? QStringLiteral("Untitled Report") : FDescription);
        FPrinter->BeginDoc();
        FHandle = FPrinter->Handle();
        // Runs before the canvas is set up, so the device resolution it reads reaches the canvas
        // at the end of BeginDoc.
        FixupPage();
        break;
    case adIvoFile:
    case adPreview: {
        FIvoFile = std::make_unique<TIvoIvoFile>();
        // Only a named file on disk takes the CreateFile flag; a preview or an unnamed file keeps
        // the page file's own default.
        if (FDestination == adIvoFile && !FFileName.isEmpty())
            FIvoFile->SetCreateFile(FCreateFile);
        FIvoFile->SetFileName(FFileName);
        FIvoFile->SetDescription(FDescription);
        FHandle = nullptr;
        ApplyPrinterSetup();
        FIvoFile->SetIvoPrinterSetup(*FIvoPrinterSetup);
        FIvoFile->SetPixelsPerInchX(FPixelsPerInchX);
        FIvoFile->SetPixelsPerInchY(FPixelsPerInchY);
        // Copied once; a handler set later does not reach this recording.
        FIvoFile->OnPageFinished = OnPageFinished;
        FIvoFile->BeginDoc();
        if (FDestination == adPreview && IvoCreateViewer) {
            FIvoViewer = IvoCreateViewer();
            if (FIvoViewer) {
                FIvoViewer->SetGenerating(true);
                // The viewer only shows the file while it is generated; the output still owns it.
                FIvoViewer->SetIvoFile(FIvoFile.get());
                FIvoViewer->Show();
            }
        }
        break;
    }
    case adNoWhere:
        break;
    }
    // Attached last, so the canvas gets the handle and the resolution that FixupPage has just set
    // for a printer.
    FIvoCanvas->SetIvoOutput(this);
    FIvoCanvas->SetHandle(GetHandle());
    FIvoCanvas->SetPixelsPerInchX(FPixelsPerInchX);
    FIvoCanvas->SetPixelsPerInchY(FPixelsPerInchY);
}

void TIvoOutput::NewPage()
{
    EndPage();
    StartPage();
}

void TIvoOutput::EndPage()
{
    // Only a printer job has a page to close here; recordings close a page within
    // TIvoIvoFile::NewPage.
    if (FDestination == adPrinter && FPrinter)
        FPrinter->EndPage();
}

void TIvoOutput::StartPage()
{
    switch (FDestination) {
    case adPrinter:
        if (!FPrinter)
            return;
        FPrinter->StartPage();
        FHandle = FPrinter->Handle();
        FixupPage();
        // A job that keeps one device only has the font selected again.
        if (FIvoCanvas->Handle() != FHandle) {
            // A job may give each page a device of its own: the canvas's
            // pen, brush and font go into it.
            FIvoCanvas->SetHandle(FHandle);
            FIvoCanvas->SelectCurrentObjects();
        } else {
            FIvoCanvas->FontChanged();
        }
        break;
    case adIvoFile:
    case adPreview:
        // Nothing happens before BeginDoc or after EndDoc.
        if (!FIvoFile || !FIvoFile->Running())
            return;
        // The setup is passed at each page, so changes made between pages go into the recording.
        FIvoFile->SetIvoPrinterSetup(*FIvoPrinterSetup);
        FIvoFile->NewPage();
        FIvoFile->SetPercentDone(FLoadPercent);
        break;
    case adNoWhere:
        break;
    }
}

void TIvoOutput::EndDoc()
{
    FLoadPercent = 100;
    // The device objects are let go of while the device still exists. The setup is restored before
    // the destination work, even when that work returns early.
    FIvoCanvas->SetHandle(nullptr);
    RestoreDocumentSetup();
    switch (FDestination) {
    case adPrinter:
        if (!FPrinter)
            return;
        try {
            FPrinter->EndDoc();
        } catch (const EAbort&) {
            // An abort passes to the caller; any other failure is kept in ExceptionText and EndDoc
            // returns normally.
            throw;
        } catch (const Exception& E) {
            // The job's end is reported once, when the run returns.
            FExceptionText = E.Message();
        }
        break;
    case adIvoFile:
    case adPreview:
        if (!FIvoFile || !FIvoFile->Running())
            return;
        FIvoFile->EndDoc();
        FIvoFile->SetPercentDone(100);
        if (FDestination == adPreview && FIvoViewer) {
            // After this, IvoFile() is null and Recording() is false. With no viewer, the file
            // stays in the output for TakeIvoFile.
            FIvoViewer->AdoptIvoFile(std::move(FIvoFile));
            FIvoViewer->SetGenerating(false);
        }
        break;
    case adNoWhere:
        break;
    }
}

void TIvoOutput::Abort()
{
    FIvoCanvas->SetHandle(nullptr);
    RestoreDocumentSetup();
    if (FDestination == adPrinter) {
        if (FPrinter)
            FPrinter->Abort();
        return;
    }
    // A recording is finished normally, at 100 percent; the setup restore it repeats does nothing.
    EndDoc();
}

void TIvoOutput::FixupPage()
{
    if (FDestination != adPrinter)
        return;
    HDC dc = GetHandle();
    if (!dc)
        return;
    const int deviceX = dc->GetDeviceCaps(LOGPIXELSX);
    const int deviceY = dc->GetDeviceCaps(LOGPIXELSY);
    // The device's own resolution replaces the output's, and BeginDoc passes it on to the canvas.
    FPixelsPerInchX = deviceX;
    FPixelsPerInchY = deviceY;
    // With window and viewport extents of 1:1, one logical unit is one device pixel, while the
    // origin can still be moved.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExtEx(1, 1);
    dc->SetViewportExtEx(1, 1);
    if (OnPrintOffset)
        OnPrintOffset();
    // Offsets are in 1/300 inch: 30 at 600 dpi gives 60 pixels. With a left print area of 0.25
    // inch at 600 dpi, leftArea is 150, and the origin becomes −90.
    const int shiftX = MulDiv(PrintOffsetX, deviceX, 300);
    const int shiftY = MulDiv(PrintOffsetY, deviceY, 300);
    const int leftArea = int(Round(FPixelsPerInchX * FIvoPrinterSetup->LeftPrintArea()));
    const int topArea = int(Round(FPixelsPerInchY * FIvoPrinterSetup->TopPrintArea()));
    // Logical (0, 0) is the physical corner of the sheet, moved by the offsets.
    dc->SetViewportOrgEx(shiftX - leftArea, shiftY - topArea);
}

}  // namespace ivo
