#pragma once

// Report labels: the label base with its contract towards bands, the
// application-drawn label, the labels that print text, variables and
// totals, the graphic labels (image, check box, shape, line, vertical
// divider) and the bar code label.
//
// Coordinates are pixels at the report's resolution (the page's
// PixelsPerInch). Labels never draw on a device themselves: at run time they
// draw through the output canvas of their page, in the designer through a
// canvas wrapped around the device context they are painted on.

#include "host/controls.h"
#include "host/devicecontext.h"
#include "host/graphics.h"
#include "host/types.h"
#include "host/images.h"
#include "host/streams.h"
#include "labels/ivomemou.h"
#include "output/ivoimg.h"
#include "output/ivoutil.h"
#include "values/keldata.h"
#include "values/kelvar.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TFiler;
class TIvoCanvas;
class TKelLabel;

enum TKelClipTypes : uint8_t { ctDefault, ctClip, ctNoClip };
enum TKelVerticalAlign : uint8_t { laTop, laMiddle, laBottom, laCenterVert };
enum TKelHorizontalAlign : uint8_t { laLeft, laCenter, laRight };
// Borders of labels, bands and pages.
enum TKelBorderType : uint8_t { btNone, btSingle, btUnderLine, btSmall };
// Degrees, 0..360.
using TKelRotateFont = int32_t;
// Line spacing in percent, 25..300.
using TKelWrapHeightPercent = int32_t;

using TKelLabelPrintWhenEvent = std::function<void(TKelLabel* lb, bool& Result)>;
using TKelLabelPrintEvent = std::function<void(TKelLabel* lb)>;
using TKelOnDrawEvent = std::function<void(TKelLabel* lb, TIvoCanvas& IvoCanvas, const TRect& Rect)>;

// What a label needs of the report page it prints on. The report page
// implements it; keeping it here lets labels reach the page without
// depending on the engine.
class TKelLabelPage {
public:
    // Every label of the page, on any band.
    virtual void InsertLabel(TControl* Label) = 0;
    virtual void RemoveLabel(TControl* Label) = 0;
    // The top-left corner of the band being printed, in page pixels.
    virtual int32_t XPos() const = 0;
    virtual int32_t YPos() const = 0;
    // The canvas of the current run's output; nil outside a run, and then
    // labels draw nothing.
    virtual TIvoCanvas* LabelCanvas() const = 0;
    // The clipping of labels whose ClipType is ctDefault.
    virtual bool ClipLabels() const = 0;
    // The report's resolution: the unit of every label coordinate.
    virtual int PixelsPerInch() const = 0;
    // The page setup's wish for plain text output of wrapped lines.
    // Pages without a page setup print justified text.
    virtual bool TextDriverCompatibility() const { return false; }
    // True while the page writes rich text rather than drawing pages.
    virtual bool RichTextOutput() const { return false; }
    // A label that printed nothing because its value cannot be shown (a bar
    // code of invalid data) says why; the run keeps the problems it hears.
    virtual void ReportProblem(const QString& Text) {}

protected:
    ~TKelLabelPage() = default;
};

// What a label needs of the band it lies on; the report band implements it.
class TKelLabelBand {
public:
    // The page the band lies on; nil while it has none.
    virtual TKelLabelPage* LabelPage() const = 0;
    // Registers the label with the band and its page, or unregisters it.
    virtual void InsertLabel(TControl* Label) = 0;
    virtual void RemoveLabel(TControl* Label) = 0;
    // The level at which the band's variables advance; nil when unset.
    virtual TKelLevel* UpdateLevel() const = 0;

protected:
    ~TKelLabelBand() = default;
};

// The rich-text writer as labels use it; the RTF writer implements it.
class TKelLabelRtf {
public:
    // A tab stop at XPos twips: Alignment 0 left, 1 centre, 2 right.
    virtual void DefineTab(int32_t XPos, int Alignment) = 0;
    virtual void Tab() = 0;
    virtual void SetFont(const TFont& Font) = 0;
    virtual void TextOut(const QString& Text) = 0;
    // A rich-text document (RTF, or plain text) as paragraphs of its own
    // below the current one, in a column XPos twips from the margin and
    // Width twips wide. Text without a font of its own takes Font when
    // UseFont is set. A writer that cannot keep rich text leaves it out.
    virtual void RichText(const QByteArray& /*Document*/, const TFont& /*Font*/, bool /*UseFont*/,
                          int32_t /*XPos*/, int32_t /*Width*/)
    {
    }

protected:
    ~TKelLabelRtf() = default;
};

// Draws a label or band border in Rect (Right and Bottom are the box's
// edges). Borders are filled one-pixel rectangles rather than pen lines, so
// they keep their thickness when a recorded page is rescaled. While
// Painting (the designer), labels without a solid border show a guide.
void KelDrawBorder(TIvoCanvas& IvoCanvas, const TRect& Rect, TKelBorderType BorderType, bool Painting);

// The base of every label: geometry, one-line text alignment, background,
// border, clipping, rotation, print-when and print events, and the contract
// by which a band asks a label for height and lets it print.
//
// Band contract (coordinates are page pixels; the page's XPos/YPos is the
// band's top-left corner; Space is the band's room on this page):
//   Print(Page, Space)        non-stretching bands; Space is the band height
//   StartPrint()              once when a stretching band begins
//   SpendHeight(Page, Space)  bottom edge, from the band's top, needed on
//                             this page (asked only while EndPrint is false)
//   PrintHeight(Page, Space, Taking)  prints what fits, returns the bottom
//                             edge reached; Taking is the height the band uses
// EndPrint turns true when the label has printed all it will in the pass.
class TKelLabel : public TGraphicControl, public TKelExprHolder {
    IVO_CLASS(TKelLabel, TGraphicControl)

public:
    explicit TKelLabel(TComponent* AOwner);
    ~TKelLabel() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Only a band is accepted; any other parent is refused with the silent
    // abort. Joining or leaving a band registers or unregisters the label.
    void SetParent(TWinControl* AParent) override;
    void SetCaption(const QString& Value) override;
    // Gives the font the page's resolution (outside the designer).
    void Loaded() override;

    // --- Band contract ---
    virtual void Print(TKelLabelPage* Page, int32_t Space);
    virtual void StartPrint();
    virtual int32_t PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t Taking);
    virtual int32_t SpendHeight(TKelLabelPage* Page, int32_t Space);
    // How far a piecewise print has come (for text, the next line); the band
    // compares it before and after a piece to see whether the label moved on.
    virtual int32_t PrintProgress() const { return 0; }
    // Rich-text output: the writer walks a band row by row and calls
    // PrintTab, then PrintRtf, on every label with the row number.
    virtual void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow);
    virtual void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow);
    // Draws the label into Rect; Space is the room below Rect.Top.
    virtual void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space);

    // Designer painting on DC, with the label's top-left corner at (0, 0).
    virtual void Paint(HDC DC);
    // Repaints.
    virtual void LabelChanged(TPersistent* Sender);

    // --- Properties ---
    // The band the label lies on; nil when none.
    TKelLabelBand* Band() const;
    // The page of the label's band; nil when none.
    TKelLabelPage* Page() const;
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool Value);
    TKelClipTypes ClipType() const { return FClipType; }
    void SetClipType(TKelClipTypes Value);
    TKelVerticalAlign AlignVertical() const { return FVerticalAlign; }
    void SetAlignVertical(TKelVerticalAlign Value);
    TKelHorizontalAlign AlignHorizontal() const { return FHorizontalAlign; }
    void SetAlignHorizontal(TKelHorizontalAlign Value);
    TKelBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TKelBorderType Value);
    int32_t BorderMargin() const { return FBorderMargin; }
    void SetBorderMargin(int32_t Value);
    bool WrapText() const { return FWrapText; }
    // Switching it on outside loading also sets Stretch.
    virtual void SetWrapText(bool Value);
    bool Stretch() const { return FStretch; }
    virtual void SetStretch(bool Value);
    TKelRotateFont RotateFont() const { return FRotateFont; }
    virtual void SetRotateFont(TKelRotateFont Value);
    TIvoShadePercent Shade() const { return FShade; }
    // Any shade but spNone also turns Transparent off.
    virtual void SetShade(TIvoShadePercent Value);
    // Owned; the setters copy the given object.
    TBrush* Brush() const { return FBrush.get(); }
    void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }
    TPen* Pen() const { return FPen.get(); }
    void SetPen(const TPen* Value) { FPen->Assign(Value); }
    TPen* BorderPen() const { return FBorderPen.get(); }
    void SetBorderPen(const TPen* Value) { FBorderPen->Assign(Value); }
    // Run-time switch: print this label.
    bool IsVisible() const { return FIsVisible; }
    void SetIsVisible(bool Value) { FIsVisible = Value; }
    int32_t Row() const { return FRow; }
    void SetRow(int32_t Value) { FRow = Value; }
    // The rich-text row the label starts in. Bands count rows from 0, so a
    // stored row below that would never come and the band would never end.
    int32_t RtfRow() const { return FRow < 0 ? 0 : FRow; }
    bool RtfPrint() const { return FRtfPrint; }
    void SetRtfPrint(bool Value) { FRtfPrint = Value; }
    bool EndPrint() const { return FEndPrint; }
    void SetEndPrint(bool Value) { FEndPrint = Value; }
    bool FirstTime() const { return FFirstTime; }
    void SetFirstTime(bool Value) { FFirstTime = Value; }
    // True while the label paints itself in the designer.
    bool Painting() const { return FPainting; }
    int32_t PixelsPerInch() const { return GetPPI(); }
    void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }

    bool ClipRect() const { return GetClipRect(); }
    uint16_t AlignFlags() const { return GetAlignFlags(); }
    int32_t XPos() const { return GetXPos(); }
    int32_t YPos() const { return GetYPos(); }
    QString DataNow() { return GetDataNow(); }
    QString DisplayText() { return GetDisplayText(); }
    // The one line the label prints at this moment of a run (its value,
    // formatted as it prints).
    QString ValueText() { return PrintedText(); }
    bool PrintOk() { return GetPrintOk(); }

    // --- Helpers of the drawing ---
    // Runs OnBeforePrint / OnAfterPrint; an error goes to the application's
    // exception handler and printing goes on.
    void BeforePrint();
    void AfterPrint();
    // The text anchor for a box whose left or top edge is X or Y.
    int GetXSpot(int X) const;
    int GetYSpot(int Y) const;
    // Background of Rect: nothing when transparent, else shade or colour.
    void InitPrint(TIvoCanvas& IvoCanvas, const TRect& Rect);
    void PrintBorder(TIvoCanvas& IvoCanvas, const TRect& Rect);
    // False when invisible or done; else the print-when answer (false when
    // the handler raises or leaves it alone), or true without a handler.
    bool GetPrintOk();
    // The band's or page's resolution; the screen's without either.
    int32_t GetPPI() const;
    bool GetClipRect() const;
    uint16_t GetAlignFlags() const;
    int32_t GetXPos() const;
    int32_t GetYPos() const;
    // AutoSize in the designer: fits the box around the caption.
    void AdjustBounds();

    TKelLabelPrintWhenEvent LabelPrintWhen;
    TKelLabelPrintEvent OnBeforePrint;
    TKelLabelPrintEvent OnAfterPrint;

    // A condition: false (or null) suppresses the label as a LabelPrintWhen
    // handler answering false does; both must allow it when both are set.
    // A value that is not a Boolean ends the run with the error.
    const QString& PrintWhen() const { return FPrintWhen.Text(); }
    void SetPrintWhen(const QString& Value) { FPrintWhen.SetText(Value); }
    // Totals in the condition read the figures of the band's level.
    TKelLevel* ExprLevel() override;
    TKelVarPage* ExprPage() override;
    std::vector<TKelExpressionProperty*> ExprProperties() override { return {&FPrintWhen}; }

protected:
    void BeforeDestruction() override;
    void FontChanged() override;
    // The window that shows the label paints it as the designer does.
    void Paint() override;

    virtual QString GetDataNow();
    // The text shown when there is nothing to print; the caption here.
    virtual QString GetDisplayText();
    // The one line the label prints and writes into rich text: DataNow here.
    virtual QString PrintedText() { return GetDataNow(); }
    // The page's canvas; nil outside a run.
    static TIvoCanvas* CanvasOf(TKelLabelPage* Page);
    // The box at the band's position: (XPos + Left, YPos + Top, Width, Height).
    TRect BandBox(TKelLabelPage* Page) const;
    // One line of DataNow, anchored, aligned, clipped and bordered.
    void PrintOneLine(TIvoCanvas& IvoCanvas, const TRect& Rect, const QString& Text);
    void SetPainting(bool Value) { FPainting = Value; }
    bool Reading() const;

private:
    // The band found for the parent FBandOf: labels ask for their band and
    // page several times for every text they print.
    mutable const TWinControl* FBandOf = nullptr;
    mutable TKelLabelBand* FBand = nullptr;
    TKelClipTypes FClipType = ctDefault;
    TKelVerticalAlign FVerticalAlign = laBottom;
    TKelHorizontalAlign FHorizontalAlign = laLeft;
    bool FEndPrint = false;
    bool FFirstTime = false;
    bool FWrapText = false;
    bool FStretch = false;
    TKelBorderType FBorderType = btNone;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TBrush> FBrushSet;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TPen> FPenSet;
    std::unique_ptr<TPen> FBorderPen;
    int32_t FPixelsPerInch = 0;
    int32_t FRow = 0;
    bool FRtfPrint = true;
    TKelRotateFont FRotateFont = 0;
    TIvoShadePercent FShade = spNone;
    bool FPainting = false;
    int32_t FBorderMargin = 2;
    bool FIsVisible = true;
    bool FAutoSize = false;
    bool FTransparent = true;
    TKelExpressionProperty FPrintWhen{*this, *this, "PrintWhen"};
};

// The simplest complete label: the application draws its content in OnDraw.
class TKelCustomLabel : public TKelLabel {
    IVO_CLASS(TKelCustomLabel, TKelLabel)

public:
    using TKelLabel::TKelLabel;

    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    // Calls OnDraw when assigned.
    virtual void DrawLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space);
    // A custom label writes nothing into rich text.
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    TKelOnDrawEvent OnDraw;
};

// The base of text and variable labels: one line, or many lines through the
// memo layout engine when the label wraps or shows a memo or blob value. A
// wrapping label in a stretching band continues over pages: it tells the
// band how much it needs, prints the lines that fit and resumes with the
// next line on the following page.
class TKelTVLabel : public TKelLabel, public TKelFormatLabel {
    IVO_CLASS(TKelTVLabel, TKelLabel)

public:
    explicit TKelTVLabel(TComponent* AOwner);
    ~TKelTVLabel() override;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Older report files store an "AutoSize" flag on variable labels; it is
    // read and ignored (text labels publish AutoSize, which comes first).
    void DefineProperties(TFiler& Filer) override;

    void Print(TKelLabelPage* Page, int32_t Space) override;
    void StartPrint() override;
    int32_t PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t Taking) override;
    int32_t SpendHeight(TKelLabelPage* Page, int32_t Space) override;
    int32_t PrintProgress() const override { return FDataRow; }
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void Paint(HDC DC) override;

    // Fills the memo engine with the current value and settings and lays it out.
    virtual void UpdateMemo();
    // Whether the label prints through the memo engine.
    bool IsMemo();
    // Prints the lines that fit in Space from DataRow on; returns the height used.
    int32_t PrintMemo(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space);
    int32_t SpendMemo(TKelLabelPage* Page, int32_t Space);

    // Not owned; cleared when that component goes away.
    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    // Index of the next memo line to print.
    int32_t DataRow() const { return FDataRow; }
    void SetDataRow(int32_t Value) { FDataRow = Value; }
    TKelWrapHeightPercent WrapHeightPercent() const { return FWrapHeightPercent; }
    void SetWrapHeightPercent(TKelWrapHeightPercent Value);
    TIvoMemo& IvoMemo() const { return *FIvoMemo; }
    bool JustifyMemo() const { return FJustifyMemo; }
    void SetJustifyMemo(bool Value);
    // Owned; the setter copies.
    TKelFormat* DataFormat() const { return FDataFormat.get(); }
    void SetDataFormat(const TKelFormat* Value) { FDataFormat->Assign(Value); }
    bool SuppressRepeats() const { return FSuppressRepeats; }
    void SetSuppressRepeats(bool Value) { FSuppressRepeats = Value; }
    const QStringList& Lines() const { return FLines; }
    void SetLines(const QStringList& Value);
    bool SuppressBlankLines() const { return FSuppressBlankLines; }
    void SetSuppressBlankLines(bool Value);
    bool SuppressWhiteSpace() const { return FSuppressWhiteSpace; }
    void SetSuppressWhiteSpace(bool Value);
    bool UseDisplayText() const { return FUseDisplayText; }
    void SetUseDisplayText(bool Value) { FUseDisplayText = Value; }

    void FormatChanged() override { LabelChanged(this); }

protected:
    QString GetDataNow() override;
    // The variable's name; without one "Fill in variable." in the designer.
    QString GetDisplayText() override;
    // The field's display text when UseDisplayText applies, else DataNow.
    QString PrintedText() override;
    // Twips of a page-pixel position.
    int32_t ToTwips(int32_t Position) const;

private:
    void WriteMemoText(const QString& Text);
    void WriteMemoLines();
    // The variable is set, initialized (now, if it was not) and active.
    bool ActiveVariable();
    // The data-field variable whose display text the label prints instead of
    // its own formatting of the value: set with UseDisplayText, active and
    // reading a field; nil otherwise.
    TKelDBVar* DisplayTextVariable();
    void SetMemoSettings();
    // The room below the label's top, from the band's room; no limit stays no limit.
    int32_t RoomBelowTop(int32_t Space) const;
    int32_t MemoTabPosition(const TIvoTabStringPos& Part, bool Single, bool Last) const;

    TKelVar* FVariable = nullptr;
    int32_t FDataRow = 0;
    TKelWrapHeightPercent FWrapHeightPercent = 100;
    std::unique_ptr<TIvoMemo> FIvoMemo;
    bool FJustifyMemo = false;
    std::unique_ptr<TKelFormat> FDataFormat;
    bool FSuppressRepeats = false;
    QStringList FLines;
    bool FSuppressBlankLines = false;
    bool FSuppressWhiteSpace = false;
    bool FUseDisplayText = false;
};

// A fixed caption or fixed lines.
class TKelTextLabel : public TKelTVLabel {
    IVO_CLASS(TKelTextLabel, TKelTVLabel)

public:
    using TKelTVLabel::TKelTVLabel;
    // On the design surface, writing the label tells its band (message
    // WM_USER + 13 with the label), which turns the label's copy on the
    // clipboard into a variable label.
    void DefineProperties(TFiler& Filer) override;

protected:
    // The caption; without one "Fill in caption." in the designer.
    QString GetDisplayText() override;
};

// The value of a variable.
class TKelvarlabel : public TKelTVLabel {
    IVO_CLASS(TKelvarlabel, TKelTVLabel)

public:
    using TKelTVLabel::TKelTVLabel;
};

// A running total at a level: the band's own level, or a chosen one.
class TKelTotalvarLabel : public TKelLabel, public TKelFormatLabel {
    IVO_CLASS(TKelTotalvarLabel, TKelLabel)

public:
    explicit TKelTotalvarLabel(TComponent* AOwner);
    ~TKelTotalvarLabel() override;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Older report files store an "AutoSize" flag; it is read and ignored.
    void DefineProperties(TFiler& Filer) override;

    // Not owned; cleared when that component goes away.
    TKelTotalvar* TotalVariable() const { return FTotalVariable; }
    void SetTotalVariable(TKelTotalvar* Value);
    // Not owned; cleared when that component goes away.
    TKelLevel* Level() const { return FLevel; }
    void SetLevel(TKelLevel* Value);
    bool AutoLevel() const { return FAutoLevel; }
    void SetAutoLevel(bool Value);
    TKelTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TKelTotalType Value);
    // Owned; the setter copies.
    TKelFloatFormat* DataFormat() const { return FDataFormat.get(); }
    void SetDataFormat(const TKelFloatFormat* Value) { FDataFormat->Assign(Value); }
    // The level whose figure prints: the band's with AutoLevel or without a Level.
    TKelLevel* PrintLevel() const;

    void FormatChanged() override { LabelChanged(this); }

protected:
    QString GetDataNow() override;
    QString GetDisplayText() override;

private:
    TKelTotalvar* FTotalVariable = nullptr;
    bool FAutoLevel = true;
    TKelLevel* FLevel = nullptr;
    TKelTotalType FTotalType = ttSum;
    std::unique_ptr<TKelFloatFormat> FDataFormat;
};

// --- Graphic labels ---
//
// They print graphics instead of text; only the check box writes into rich
// text, the others finish without writing anything.

enum TKelCheckStyle : uint8_t { csCross, csCheck };
enum TKelShapeType : uint8_t { sstCircle, sstEllipse, sstRectangle, sstRoundRect, sstRoundSquare, sstSquare };
enum TKelLineType : uint8_t { ltHorizontal, ltVertical, ltDiagonalLeft, ltDiagonalRight };

// A picture: the fixed Picture, or the graphic or blob value of a variable
// (a database graphic's storage header is skipped). It prints at its natural
// size, growing a stretching band to show it whole, or stretched into the
// box with Stretch, keeping its proportions with KeepAspect. Bytes that do
// not decode print as no image: only the border shows.
class TKelImageLabel : public TKelLabel {
    IVO_CLASS(TKelImageLabel, TKelLabel)

public:
    explicit TKelImageLabel(TComponent* AOwner);
    ~TKelImageLabel() override;

    void Notification(TComponent* AComponent, TOperation Operation) override;

    void StartPrint() override;
    int32_t SpendHeight(TKelLabelPage* Page, int32_t Space) override;
    int32_t PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t Taking) override;
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    // Reads the image of this print from the variable or the fixed picture
    // and decodes it.
    void UpdateImage();
    // The decoded image of the current print: true when there is one, with
    // its natural size in pixels.
    bool HasImage() const;
    int ImageWidth() const;
    int ImageHeight() const;
    // The rectangle a stretched image of Width × Height fills within Rect
    // (right and bottom excluded), by KeepAspect and Center.
    TRect StretchTarget(const TRect& Rect, int ImageWidth, int ImageHeight) const;

    // Not owned; cleared when that component goes away.
    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    // Owned; the setter copies the given picture.
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(const TPicture* Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool KeepAspect() const { return FKeepAspect; }
    void SetKeepAspect(bool Value);
    bool KeepBorderAspect() const { return FKeepBorderAspect; }
    void SetKeepBorderAspect(bool Value);

protected:
    // The variable's name; without one "Fill in variable.".
    QString GetDisplayText() override;

private:
    void ClearImage();
    void ReadImageBytes();
    void DecodeImage();
    // Tells the page, once for each damaged picture, what cannot be shown.
    void ReportDamage(const QString& Problem);
    bool WritingRichText() const
    {
        const TKelLabelPage* page = Page();
        return page && page->RichTextOutput();
    }
    int32_t NeededHeight();

    TKelVar* FVariable = nullptr;
    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TPicture> FData;
    bool FCenter = false;
    bool FKeepAspect = false;
    bool FKeepBorderAspect = false;
    std::unique_ptr<TMemoryStream> FImageStream;
    std::unique_ptr<TIvoBitmap> FIvoBitmap;
    // The bytes FIvoBitmap and FData were decoded from: the same picture
    // on the next record (a logo) is not decoded again.
    QByteArray FDecodedBytes;
    bool FDecoded = false;
    // The damaged picture reported last.
    QByteArray FReportedBytes;
};

// A check mark for a Boolean variable: drawn for true, nothing for false.
// Without a variable the mark always shows.
class TKelCheckLabel : public TKelLabel {
    IVO_CLASS(TKelCheckLabel, TKelLabel)

public:
    explicit TKelCheckLabel(TComponent* AOwner);

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    // "Y" or "N" at its tab stop, which PrintTab defines as for text.
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    // The value shown: the variable's, or true without one.
    bool Checked();

    // Not owned; cleared when that component goes away.
    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    TKelCheckStyle CheckStyle() const { return FCheckStyle; }
    void SetCheckStyle(TKelCheckStyle Value);

protected:
    QString GetDisplayText() override;

private:
    TKelVar* FVariable = nullptr;
    TKelCheckStyle FCheckStyle = csCross;
};

// A geometric figure outlined with Pen and filled with Brush. The figures
// other than the rectangle lie inside the box by half the pen's width, so
// a thick outline stays within it; circles and squares are the largest
// that fit, centred.
class TKelShape : public TKelLabel {
    IVO_CLASS(TKelShape, TKelLabel)

public:
    using TKelLabel::TKelLabel;

    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    TKelShapeType ShapeType() const { return FShapeType; }
    void SetShapeType(TKelShapeType Value);

private:
    TKelShapeType FShapeType = sstRectangle;
};

// A straight line. Horizontal and vertical lines are filled bars as thick
// as the pen is wide, placed by the alignment, so they keep their thickness
// when a recorded page is rescaled; diagonals are drawn with the pen.
class TKelLine : public TKelLabel {
    IVO_CLASS(TKelLine, TKelLabel)

public:
    using TKelLabel::TKelLabel;

    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    // The bar a horizontal or vertical line fills within Rect (right and
    // bottom excluded); empty for a diagonal.
    TRect LineBar(const TRect& Rect) const;

    TKelLineType LineType() const { return FLineType; }
    void SetLineType(TKelLineType Value);

private:
    TKelLineType FLineType = ltHorizontal;
};

// A vertical bar down the whole height its band takes on each page, so the
// columns of a stretching band stay apart. It always spans its band: top 1,
// the band's height less one, DividerWidth + 1 wide.
class TKelVerticalDivider : public TKelLabel {
    IVO_CLASS(TKelVerticalDivider, TKelLabel)

public:
    explicit TKelVerticalDivider(TComponent* AOwner);

    // Keeps ALeft and forces the rest of the geometry.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(TWinControl* AParent) override;

    // Its own height: it never asks the band for more room.
    int32_t SpendHeight(TKelLabelPage* Page, int32_t Space) override;
    // Draws over Taking, the height the band takes on this page; needs no
    // room of its own.
    int32_t PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t Taking) override;
    // Space is the height to cover, from the band's top edge.
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    int32_t DividerWidth() const { return FDividerWidth; }
    void SetDividerWidth(int32_t Value);
    TColor DividerColor() const { return FDividerColor; }
    void SetDividerColor(TColor Value);

private:
    int32_t FDividerWidth = 1;
    TColor FDividerColor = clBlack;
};

// --- Bar codes ---

// The kinds from bctCode128 on are encoded by libzint; their ordinals are the
// TIvoSymbology numbers of ivoctrl.h, so stored forms and page files agree.
enum TKelBarCodeType : uint8_t { bct3of9, bct2of5, bctCode128, bctEan13, bctUpcA, bctQrCode, bctDataMatrix, bctPdf417 };
enum TKelDirection : uint8_t { bdVertical, bdHorizontal };

// The text of a variable as a bar code. The label places the code in its
// box and hands the canvas one bar code call; the bars are drawn on the
// real device, whole device pixels wide.
//
// For the libzint kinds NarrowWidth is the width of one module (WideWidth
// is not used), SymbolSize picks the symbol's size where the symbology has
// sizes (0: as the data needs), and HumanReadable prints the code's text
// under the bars in the label's font where the symbology defines one.
// Data the kind cannot encode prints no code: the label reports the problem
// to its page and the rest of the report prints on.
class TKelBarCodeLabel : public TKelLabel {
    IVO_CLASS(TKelBarCodeLabel, TKelLabel)

public:
    explicit TKelBarCodeLabel(TComponent* AOwner);
    ~TKelBarCodeLabel() override;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;

    // The code's length along its direction in page pixels.
    int32_t CodeLength(const QString& Text) const;

    // Not owned; cleared when that component goes away.
    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    TKelDirection Direction() const { return FDirection; }
    void SetDirection(TKelDirection Value);
    // Pixels, or thousandths of an inch with WidthInInches_1000.
    int32_t NarrowWidth() const { return FNarrowWidth; }
    void SetNarrowWidth(int32_t Value);
    int32_t WideWidth() const { return FWideWidth; }
    void SetWideWidth(int32_t Value);
    // Owned, solid black at first; the setter copies.
    TBrush* BarCodeBrush() const { return FBarCodeBrush.get(); }
    void SetBarCodeBrush(const TBrush* Value) { FBarCodeBrush->Assign(Value); }
    TKelBarCodeType BarCodeType() const { return FBarCodeType; }
    void SetBarCodeType(TKelBarCodeType Value);
    bool WidthInInches_1000() const { return FWidthInInches_1000; }
    void SetWidthInInches_1000(bool Value);
    bool HumanReadable() const { return FHumanReadable; }
    void SetHumanReadable(bool Value);
    int32_t SymbolSize() const { return FSymbolSize; }
    void SetSymbolSize(int32_t Value);

protected:
    QString GetDisplayText() override;

private:
    void PrintSymbol(TIvoCanvas& IvoCanvas, const TRect& Rect, const QString& Data);
    void ReportProblem(const QString& Text) const;

private:
    TKelVar* FVariable = nullptr;
    TKelDirection FDirection = bdHorizontal;
    int32_t FNarrowWidth = 1;
    int32_t FWideWidth = 3;
    std::unique_ptr<TBrush> FBarCodeBrush;
    TKelBarCodeType FBarCodeType = bct3of9;
    bool FWidthInInches_1000 = false;
    bool FHumanReadable = false;
    int32_t FSymbolSize = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
