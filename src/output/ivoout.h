#pragma once

// The output and its canvas: every band, label and border draws through
// them, and the output's destination decides whether drawing goes straight
// to a printer's device, into a page file (on disk or in a preview), or
// nowhere.

#include "host/devicecontext.h"
#include "host/graphics.h"
#include "host/streams.h"
#include "host/types.h"
#include "output/ivofile.h"
#include "output/ivoutil.h"
#include "printing/ivosetup.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TGraphic;
class TIvoOutput;

enum TIvoDestination : uint8_t { adPrinter, adIvoFile, adPreview, adNoWhere };

// Extra shift of everything printed directly on a printer, in 1/300 inch.
extern int32_t PrintOffsetX;
extern int32_t PrintOffsetY;
// Called at every printer page set-up before the offsets are read.
using TIvoPrintOffsetEvent = std::function<void()>;
extern TIvoPrintOffsetEvent OnPrintOffset;

// A printer's print job as the output drives it. The application-wide one
// (IvoPrinter) is the host printer's, installed when the library loads
// (ivoout_job.cpp); any implementation over a device context can stand in
// for it.
class TIvoPrintJob {
public:
    virtual ~TIvoPrintJob() = default;
    virtual void SetTitle(const QString& Title) = 0;
    // Starts the job and its first page.
    virtual void BeginDoc() = 0;
    virtual void EndPage() = 0;
    virtual void StartPage() = 0;
    virtual void EndDoc() = 0;
    // Drops the job and what was sent of it.
    virtual void Abort() = 0;
    // The job's device context; null outside a job.
    virtual HDC Handle() = 0;
};
// The application-wide printer; null until the host printer's job is
// installed as the library loads.
extern TIvoPrintJob* IvoPrinter;

// The window that shows a recording while it is generated. The preview
// layer supplies it through IvoCreateViewer.
class TIvoOutputViewer {
public:
    virtual ~TIvoOutputViewer() = default;
    // Shows the page file being recorded; not owned yet.
    virtual void SetIvoFile(TIvoIvoFile* IvoFile) = 0;
    // At the end of the recording the viewer takes the page file over.
    virtual void AdoptIvoFile(std::unique_ptr<TIvoIvoFile> IvoFile) = 0;
    virtual void SetGenerating(bool Value) = 0;
    virtual void Show() = 0;
};
// Makes a viewer window owned by the application; null when there is none,
// and then a preview run keeps its page file in the output.
using TIvoViewerFactory = std::function<TIvoOutputViewer*()>;
extern TIvoViewerFactory IvoCreateViewer;

// The drawing operations. Coordinates are pixels at the caller's
// resolution: printer pixels from the sheet's corner on the printer, pixels
// at the output's PixelsPerInchX/Y when recording (kept within a 16-bit
// range, as page files store them).
class TIvoCanvas {
public:
    TIvoCanvas();
    ~TIvoCanvas();
    TIvoCanvas(const TIvoCanvas&) = delete;
    TIvoCanvas& operator=(const TIvoCanvas&) = delete;

    // --- Drawing ---
    void SetTextAlign(uint16_t Flags);
    void Textout(int X, int Y, const QString& Text);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void PTextOut(int X, int Y, const char16_t* Text, int Count);
    void ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text, uint16_t Count);
    void TextRect(const TRect& Rect, int X, int Y, const QString& Text);
    void FillRect(const TRect& Rect);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Draw(int X, int Y, const TGraphic* Graphic);
    void StretchDraw(const TRect& Rect, const TGraphic* Graphic);
    void ShadeRect(const TRect& Rect, TIvoShadePercent Shade);
    void SetBkColor(TColor Color);
    void TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                     const TRect& FullRect);
    // Stream holds a bitmap file; drawn at its physical size.
    void DrawBitmap(int X, int Y, TStream* Stream);
    void StretchDrawBitmap(const TRect& Rect, TStream* Stream);
    void RtfDraw(const TRect& Rect, TStream* Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont);
    void DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness);
    void DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void PolyDrawType(TIvoPolyType pt, const std::vector<TPoint>& Points);
    void Polygon(const std::vector<TPoint>& Points);
    void Polyline(const std::vector<TPoint>& Points);
    void Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData);
    void Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData);
    // A libzint symbology (TIvoSymbology of ivoctrl.h) from (Left, Top); a
    // linear code's bars are Height long (Width for a vertical one).
    void PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth, bool Inches,
                     bool Vertical, const QString& Data);

    // --- State ---
    TIvoOutput* IvoOutput() const { return FIvoOutput; }
    void SetIvoOutput(TIvoOutput* Value) { FIvoOutput = Value; }
    TFont& Font() const { return *FFont; }
    void SetFont(const TFont& Value);
    TBrush& Brush() const { return *FBrush; }
    void SetBrush(const TBrush& Value);
    TPen& Pen() const { return *FPen; }
    void SetPen(const TPen& Value);
    const TLogFont& LogFont() const { return FLogFont; }
    // Stores the record with its height recomputed from the font's point
    // size at PixelsPerInchY, and selects or records it.
    void SetLogFont(const TLogFont& Value);
    const TLogPen& LogPen() const { return FLogPen; }
    void SetLogPen(const TLogPen& Value);
    const TLogBrush& LogBrush() const { return FLogBrush; }
    void SetLogBrush(const TLogBrush& Value);
    // Rotates the text: Angle in degrees, anticlockwise.
    void SetFontAngle(double Angle);
    void FontChanged();
    HDC Handle() const { return FHandle; }
    // Resets the drawing state (nothing is recorded) and draws on Value.
    void SetHandle(HDC Value);
    // Selects the pen, brush and font into the printer device; for a device
    // that begins a page.
    void SelectCurrentObjects();
    TIvoDestination Destination() const { return FDestination; }
    void SetDestination(TIvoDestination Value) { FDestination = Value; }
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t Value) { FPixelsPerInchX = Value; }
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t Value) { FPixelsPerInchY = Value; }
    // Device objects made from the logical records on first use.
    const HGDIOBJ& SelectFont();
    void SetSelectFont(const HGDIOBJ& Value);
    const HGDIOBJ& SelectBrush();
    void SetSelectBrush(const HGDIOBJ& Value);
    const HGDIOBJ& SelectPen();
    void SetSelectPen(const HGDIOBJ& Value);

private:
    bool Recording() const;
    TIvoIvoFile& File() const;
    HDC Device() const;
    void AttachNotifications();
    void DetachNotifications();
    void UpdateFont();
    void UpdatePen();
    void UpdateBrush();
    void PenStep();
    void BrushStep();
    void PrepareImageColors();
    // Draws a bar code on the device through IvoDrawBarcode; false when the
    // canvas has no device (it records instead).
    bool DrawBarcodeOnDevice(int16_t Type, int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                             bool Inches, bool Vertical, const QString& BarData);
    bool DrawRequestOnDevice(TIvoBarcodeRequest Request);
    void ReplaceObject(HGDIOBJ& Held, const HGDIOBJ& Value, int StockObject);
    void RecordFont();

    // The page file entry that describes the font and logical font as they
    // were last recorded; labels record the same font several times for
    // every text they print, and while this still holds nothing need be
    // compared again.
    struct TRecordedFont {
        const TIvoIvoFile* File = nullptr;
        uint64_t Serial = 0;
        int32_t Entry = -1;
        TColor Color = 0;
        int Size = 0;
    };

    TIvoOutput* FIvoOutput = nullptr;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    HDC FHandle = nullptr;
    TIvoDestination FDestination = adPrinter;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    TLogFont FLogFont;
    TRecordedFont FRecordedFont;
    TLogPen FLogPen;
    TLogBrush FLogBrush;
    HGDIOBJ FSelectFont;
    HGDIOBJ FSelectBrush;
    HGDIOBJ FSelectPen;
};

// Owns the print job or the recording of one run at a time.
class TIvoOutput {
public:
    TIvoOutput();
    ~TIvoOutput();
    TIvoOutput(const TIvoOutput&) = delete;
    TIvoOutput& operator=(const TIvoOutput&) = delete;

    // A document may change the printer setup from page to page (and the
    // engine clears its marks after every page); EndDoc and Abort give it
    // back as BeginDoc found it, so that the next document, such as the
    // second pass of a two-pass report, starts with the same settings.
    void BeginDoc();
    void NewPage();
    void EndPage();
    void StartPage();
    void EndDoc();
    void Abort();
    // Printer page set-up: resolution, mapping and print offsets.
    void FixupPage();

    const QString& ExceptionText() const { return FExceptionText; }
    TIvoDestination Destination() const { return FDestination; }
    void SetDestination(TIvoDestination Value);
    TIvoCanvas& IvoCanvas() const { return *FIvoCanvas; }
    HDC Handle() const { return GetHandle(); }
    HDC GetHandle() const;
    // The printer job driven for adPrinter; not owned. IvoPrinter at first.
    TIvoPrintJob* Printer() const { return FPrinter; }
    void SetPrinter(TIvoPrintJob* Value) { FPrinter = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    // The page file recorded; held until a preview's viewer takes it.
    TIvoIvoFile* IvoFile() const { return FIvoFile.get(); }
    // Hands the page file to the caller.
    std::unique_ptr<TIvoIvoFile> TakeIvoFile() { return std::move(FIvoFile); }
    TIvoOutputViewer* IvoViewer() const { return FIvoViewer; }
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t Value) { FPixelsPerInchX = Value; }
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t Value) { FPixelsPerInchY = Value; }
    TIvoPrinterSetup& IvoPrinterSetup() const { return *FIvoPrinterSetup; }
    void SetIvoPrinterSetup(const TIvoPrinterSetup& Value) { FIvoPrinterSetup->Assign(&Value); }
    float LoadPercent() const { return FLoadPercent; }
    void SetLoadPercent(float Value) { FLoadPercent = Value; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool Value) { FCreateFile = Value; }

    // Given to every page file recorded (TIvoIvoFile::OnPageFinished).
    TIvoPageFinishedEvent OnPageFinished;

private:
    void ApplyPrinterSetup();
    void RestoreDocumentSetup();

    TIvoPrintJob* FPrinter = nullptr;
    TIvoDestination FDestination = adPrinter;
    std::unique_ptr<TIvoCanvas> FIvoCanvas;
    HDC FHandle = nullptr;
    QString FFileName;
    std::unique_ptr<TIvoIvoFile> FIvoFile;
    std::unique_ptr<TIvoPrinterSetup> FIvoPrinterSetup;
    // The printer setup as the current document began; null between
    // documents.
    std::unique_ptr<TIvoPrinterSetup> FDocumentSetup;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    float FLoadPercent = 0;
    TIvoOutputViewer* FIvoViewer = nullptr;
    QString FDescription;
    bool FCreateFile = true;
    QString FExceptionText;
};

}  // namespace ivo
#pragma GCC visibility pop
