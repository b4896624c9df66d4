#pragma once

// The page file in memory: recorder behind the output canvas, loader and
// saver of the .ivo format, and player of its pages onto a device context or
// into an export target.

#include "host/classes.h"
#include "host/graphics.h"
#include "host/richedit.h"
#include "host/streams.h"
#include "host/types.h"
#include "output/ivolib.h"
#include "output/ivostr.h"
#include "output/ivotypes.h"
#include "output/ivoutil.h"
#include "printing/ivosetup.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TGraphic;
class TIvoIvoFile;

// One page index entry: offset of the page's first record in the record
// stream.
class TIvoPagePosition {
public:
    int32_t Pos = 0;
};

// The protocol through which page files are delivered: a page file sends
// itself to a target (a printer player, a device), which decides what
// receiving pages means.
class TIvoFile : public TPersistent {
    IVO_CLASS(TIvoFile, TPersistent)

public:
    TIvoFile();
    ~TIvoFile() override;

    virtual void LoadIvoFile(TIvoFile& IvoFile) = 0;
    virtual void LoadPage(TIvoFile& IvoFile, int Page) = 0;
    virtual void LoadPages(TIvoFile& IvoFile, int StartPage, int EndPage) = 0;
    virtual void LoadFromFile(const QString& FileName) = 0;
    virtual void LoadFromStream(TStream& LoadStream) = 0;
    virtual void Send(TIvoFile& Target) = 0;
    virtual void SendPage(TIvoFile& Target, int Page) = 0;
    virtual void SendPages(TIvoFile& Target, int StartPage, int EndPage) = 0;
    virtual void SaveToFile(const QString& FileName) = 0;
    virtual void SaveToStream(TStream& SaveStream) = 0;
    virtual void PlayPage(HDC DC, int Page) = 0;
    // Frees the record stream and the page index entries.
    virtual void Clear();

    // The record stream; null until recording or loading.
    TIvoStream* Stream() const { return FStream.get(); }
    // Page index; items are TIvoPagePosition, owned by this file.
    const TIvoList& Pages() const { return FPages; }
    int PageCount() const { return FPages.Count(); }
    // Offset of page Page (1-based) in the record stream.
    int32_t PagePos(int Page) const;

    TIvoPrinterSetup& IvoPrinterSetup() const { return *FIvoPrinterSetup; }
    void SetIvoPrinterSetup(const TIvoPrinterSetup& Value) { FIvoPrinterSetup->Assign(&Value); }
    // Zoom in percent applied when playing.
    int32_t HorzScale() const { return FHorzScale; }
    void SetHorzScale(int32_t Value) { FHorzScale = Value; }
    int32_t VertScale() const { return FVertScale; }
    void SetVertScale(int32_t Value) { FVertScale = Value; }
    // Origin shift published by the printer player while it plays.
    int32_t OrgX() const { return FOrgX; }
    void SetOrgX(int32_t Value) { FOrgX = Value; }
    int32_t OrgY() const { return FOrgY; }
    void SetOrgY(int32_t Value) { FOrgY = Value; }
    bool SetOrigin() const { return FSetOrigin; }
    void SetSetOrigin(bool Value) { FSetOrigin = Value; }
    bool IgnorePrinterSettings() const { return FIgnorePrinterSettings; }
    void SetIgnorePrinterSettings(bool Value) { FIgnorePrinterSettings = Value; }
    const QString& ExceptionText() const { return FExceptionText; }
    void SetExceptionText(const QString& Value) { FExceptionText = Value; }

protected:
    void AddPage(int32_t Pos);
    void MakeStream();

    std::unique_ptr<TIvoStream> FStream;
    TIvoList FPages;
    std::unique_ptr<TIvoPrinterSetup> FIvoPrinterSetup;
    int32_t FHorzScale = 100;
    int32_t FVertScale = 100;
    int32_t FOrgX = 0;
    int32_t FOrgY = 0;
    bool FSetOrigin = false;
    bool FIgnorePrinterSettings = false;
    QString FExceptionText;
};

// Kinds of object table entries in memory (the file's codes differ:
// font 1, pen 2, brush 3).
enum TIvoIvoFileObjectTypes : uint8_t { aotNone, aotBrush, aotFont, aotPen };

// One object table entry: the recorded description, and the host and device
// objects made from it while a page plays.
class TIvoIvoFileObject {
public:
    TIvoIvoFileObjectTypes ObjectType = aotNone;
    std::unique_ptr<TPen> Pen;
    std::unique_ptr<TBrush> Brush;
    std::unique_ptr<TFont> Font;
    HGDIOBJ SelectFont;
    HGDIOBJ SelectBrush;
    HGDIOBJ SelectPen;
    TIvoLogPen LogPen;
    TIvoLogBrush LogBrush;
    TIvoLogFont LogFont;

    // Makes the host and device objects when not yet made; fonts get their
    // height at PixelsPerInchY.
    void CreateObject(int PixelsPerInchY);
    // Releases the host and device objects of the entry's kind.
    void DeleteObject();
};

// Where played records go instead of a device when a page file exports: one
// call per record, with coordinates already scaled. The export filters
// implement it; the default operations ignore the record. Which call a
// record makes is the player's export route for it: the player has one for
// every record of the list, or it does not compile (ivofile_play.cpp).
class TIvoExportTarget {
public:
    virtual ~TIvoExportTarget() = default;
    // True when the player should draw on the device it is given instead.
    virtual bool IsGraphicExport() const { return false; }

    virtual void SetLogFont(TFont* Font, const TIvoLogFont& LogFont) {}
    virtual void SetPen(TPen* Pen) {}
    virtual void SetBrush(TBrush* Brush) {}
    virtual void SetTextAlign(uint16_t Flags) {}
    virtual void Textout(int X, int Y, const QString& Text) {}
    virtual void MoveTo(int X, int Y) {}
    virtual void LineTo(int X, int Y) {}
    virtual void PTextout(int X, int Y, const char16_t* Text, int Count) {}
    virtual void ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text,
                            uint16_t Count) {}
    virtual void TextRect(const TRect& Rect, int X, int Y, const QString& Text) {}
    virtual void FillRect(const TRect& Rect) {}
    virtual void Rectangle(int X1, int Y1, int X2, int Y2) {}
    virtual void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {}
    virtual void Ellipse(int X1, int Y1, int X2, int Y2) {}
    virtual void StretchDraw(const TRect& Rect, TGraphic* Graphic) {}
    virtual void ShadeRect(const TRect& Rect, TIvoShadePercent Shade) {}
    virtual void SetBkColor(TColor Color) {}
    virtual void TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                             const TRect& FullRect) {}
    virtual void DrawBitmap(int X, int Y, TStream& Stream) {}
    virtual void StretchDrawBitmap(const TRect& Rect, TStream& Stream) {}
    virtual void RtfDraw(const TRect& Rect, TStream& Stream, int32_t StartPos, int32_t EndPos,
                         bool SetDefFont) {}
    virtual void DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness) {}
    virtual void DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {}
    virtual void PolyDrawType(TIvoPolyType pt, const TPoint& FirstPoint, int Count) {}
    virtual void Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                  bool Inches, bool Vertical, const QString& BarData) {}
    virtual void Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                  bool Inches, bool Vertical, const QString& BarData) {}
    // A libzint symbology (TIvoSymbology of ivoctrl.h); ModuleWidth in
    // thousandths of an inch with Inches, else in pixels.
    virtual void PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth,
                             bool Inches, bool Vertical, const QString& Data) {}
};

// Drawing services that pages need while they play (and the canvas on a
// printer): the two bar code kinds and the rich-text drawer.
// The bar codes are drawn by the encoders of ivoctrl (IvoPrintBarcode) unless
// an application puts its own drawer in their place. The rich-text drawer
// is installed by the label layer; until then those records draw nothing.
struct TIvoBarcodeRequest {
    int16_t RecordType = 0;         // rtPrint3of9Barcode, rtPrint2of5Barcode or rtPrintSymbol
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int NarrowWidth = 0, WideWidth = 0;   // rtPrintSymbol: the module width in NarrowWidth
    int16_t Symbology = 0;          // rtPrintSymbol only
    int16_t Size = 0;               // rtPrintSymbol only
    bool Inches = false;            // widths in thousandths of an inch
    bool Vertical = false;
    QString Data;
    HGDIOBJ Brush;                  // the brush the bars are drawn with
};
using TIvoBarcodeDrawer = std::function<void(HDC DC, const TIvoBarcodeRequest& Request)>;
extern TIvoBarcodeDrawer IvoDrawBarcode;

struct TIvoRichTextRequest {
    const TFont* Font = nullptr;    // default font of the text
    bool SetDefFont = false;
    int32_t StartPos = 0, EndPos = 0;
    int PixelsPerInchX = 96, PixelsPerInchY = 96;
    TRect Rect;
    QByteArray RichText;
    // The document of RichText already read (and laid out, when it was
    // drawn before), kept by the page file that plays it; null for a
    // drawer to read RichText itself. Not owned; used on the thread that
    // plays the page, which made it.
    TRichEditDocument* Document = nullptr;
};
using TIvoRichTextDrawer = std::function<void(HDC DC, const TIvoRichTextRequest& Request)>;
extern TIvoRichTextDrawer IvoDrawRichText;

// Handler of an application record type: reads its payload with the page
// file's reading primitives and draws on DC.
using TIvoRecordPrintEvent = std::function<void(HDC DC, TIvoIvoFile& IvoFile)>;

struct TIvoRecType {
    int16_t RecordType = 0;
    TIvoRecordPrintEvent RecordPrintEvent;
};

// Registers a handler for an application record type. A code of a built-in
// record is never delivered to it. Registrations cannot be removed.
void IvoAddRecordType(int16_t Code, TIvoRecordPrintEvent Proc);
// The first registration with Code, or null.
const TIvoRecType* IvoFindRecordType(int Code);

// Told that page Page of a recording is finished.
using TIvoPageFinishedEvent = std::function<void(TIvoIvoFile& File, int Page)>;

// A finished page of a recording with what playing it needs, so that
// another page file, on another thread, can play it while the recording goes
// on: see TIvoIvoFile::FinishedPage and ReceivePage.
struct TIvoPageParcel {
    struct TObject {
        TIvoIvoFileObjectTypes ObjectType = aotNone;
        TIvoLogPen LogPen;
        TIvoLogBrush LogBrush;
        TIvoLogFont LogFont;
    };
    int Page = 0;                   // the page's number in the recording
    QByteArray Records;             // from its printer-setup record to its page-end record
    int32_t FirstObject = 0;        // the number of Objects' first entry
    std::vector<TObject> Objects;   // object table entries from FirstObject on
    // Every rich-text document the page draws, by the offset of its
    // RtfDocument record in the recording's record stream (which may be on
    // an earlier page).
    std::vector<std::pair<int32_t, QByteArray>> Documents;
};

class TIvoIvoFile : public TIvoFile, public TIvoSetupRecordFile {
    IVO_CLASS(TIvoIvoFile, TIvoFile)

public:
    TIvoIvoFile();
    ~TIvoIvoFile() override;

    // --- Recording ---
    // Starts page 1: a printer-setup record of IvoPrinterSetup and a
    // page-start record.
    void BeginDoc();
    // Ends the current page and starts the next with the printer setup as
    // it is now and selections of the current font, pen and brush.
    void NewPage();
    // Ends the last page; writes FileName when CreateFile is set.
    void EndDoc();

    // Called on the recording's thread when page Page is finished (by
    // NewPage and EndDoc), before recording goes on.
    TIvoPageFinishedEvent OnPageFinished;
    // Finished page Page with the object table entries from FirstObject on.
    // The page finished last is handed over from the records kept while it
    // was recorded (see StartPageCapture); others are read back.
    TIvoPageParcel FinishedPage(int Page, int32_t FirstObject);
    // Prepares this file to play the pages of Recording handed over to it:
    // its resolution, header, printer settings and description.
    void ReceiveFrom(const TIvoIvoFile& Recording);
    // Makes Parcel's page this file's only page, page 1, and adds the object
    // table entries it brings; its rich-text documents are drawn from the
    // parcel. Parcels come in the order of their pages.
    // Raises EInvalidOperation when entries are missing between the ones this
    // file has and the ones Parcel brings.
    void ReceivePage(const TIvoPageParcel& Parcel);

    // The object cache: one table entry per distinct font, pen and brush;
    // each call records a selection of the entry, unless the last selection
    // of its kind since the last record that was not a selection already was
    // that entry (nothing drawn in between: the device has it selected).
    void SetFont(const TFont& Font);
    void SetLogFont(const TFont& Font, const TLogFont& LogFont);
    void SetPen(const TPen& Pen);
    void SetBrush(const TBrush& Brush);

    // Drawing records; coordinates are pixels at PixelsPerInchX/Y and are
    // stored as 16-bit values where the format says so.
    void SetTextAlign(uint16_t Flags);
    void Textout(int X, int Y, const QString& Text);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void PTextout(int X, int Y, const char16_t* Text, int Count);
    void ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text, uint16_t Count);
    void TextRect(const TRect& Rect, int X, int Y, const QString& Text);
    void FillRect(const TRect& Rect);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    // Nothing is recorded for a missing graphic or one that saves no bytes.
    void Draw(int X, int Y, const TGraphic* Graphic);
    void StretchDraw(const TRect& Rect, const TGraphic* Graphic);
    // The streams are copied from their beginning; nothing is recorded for a
    // missing or empty stream.
    void DrawBitmap(int X, int Y, TStream* Stream);
    void StretchDrawBitmap(const TRect& Rect, TStream* Stream);
    void ShadeRect(const TRect& Rect, TIvoShadePercent Shade);
    void SetBkColor(TColor Color);
    void TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                     const TRect& FullRect);
    // Records an RtfDrawDocument record. The document (Stream's bytes from
    // its beginning) is stored once per page file, by an RtfDocument record
    // written before the first record that draws it: a document drawn again,
    // on this page or any later one, is referred to. A stream handing over
    // the same bytes as the call before (a TMemoryStream sharing them) is
    // known without comparing them.
    void RtfDraw(const TRect& Rect, TStream* Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont);
    void DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness);
    void DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    // Raises EInvalidOperation for more than 32767 points (the count is a
    // 16-bit field).
    void PolyDrawType(TIvoPolyType pt, const TPoint* Points, int Count);
    void Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData);
    void Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth, bool Inches,
                          bool Vertical, const QString& BarData);
    void PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth, bool Inches,
                     bool Vertical, const QString& Data);

    // Appends any record of the list (the operations above do this).
    template <class R>
    void WriteRecord(const R& Record);

    // Field writers for application records, in the file's encodings.
    void WriteType(int16_t Type);
    void WriteRect(const TRect& Rect);
    void WriteWord(uint16_t Value);
    void WriteSmallInt(int16_t Value);
    void WriteLongInt(int32_t Value);
    void WriteString(const QString& Text);
    void WritePChar(const char16_t* Text, int Count);
    // A data block of the whole of Stream, from its beginning.
    void WriteStream(TStream& Stream);
    void WriteBoolean(bool Value);
    // A type 100 record.
    void WritePrinterInfo(const TIvoFilePrinterInfo& Info);
    // A type 101 record of Setup.
    void WritePrinterSetup(const TIvoPrinterSetup& Setup) override;

    // --- Reading primitives, for record handlers ---
    // A read that would run past the end of the stream reads nothing,
    // returns 0 or an empty value and marks the reading failed; the page
    // being played then ends after the handler returns.
    int16_t ReadType();
    TRect ReadRect();
    uint16_t ReadWord();
    int16_t ReadSmallInt();
    int32_t ReadLongInt();
    QString ReadString();
    // Reads a character array into Buffer (at most Count characters are
    // stored; the rest of the array is skipped). Returns the array's length.
    int ReadPChar(char16_t* Buffer, int Count);
    // Appends a data block to Stream.
    void ReadStream(TStream& Stream);
    bool ReadBoolean();
    TIvoFilePrinterInfo ReadPrinterInfo();
    // Reads a printer-setup record body (after its type) into Setup.
    bool ReadPrinterSetup(TIvoPrinterSetup& Setup) override;
    bool ReadFailed() const { return FReadFailed; }
    // Where the next field is read in the record stream. While a page plays
    // or is visited its records are read from memory, and the stream's own
    // position does not move.
    int64_t ReadPosition() const;

    // --- Playing ---
    // Plays page Page (1-based) onto DC, scaled from PixelsPerInchX/Y to
    // DC's resolution and by HorzScale/VertScale. While recording, only
    // finished pages play. Raises EListError for a page outside the index.
    void PlayPage(HDC DC, int Page) override;
    // Plays one record whose type has just been read; false when the page
    // cannot go on (unknown type without handler, or a damaged record).
    bool PlayRecord(int16_t RecType, HDC DC);
    // The printer settings recorded at the start of Page into APS.
    bool GetPagePrinterInfo(TIvoPrinterSetup& APS, int Page);
    // The rich-text document of the RtfDocument record at Offset of the
    // record stream, or handed over with the page received last; empty when
    // there is none.
    QByteArray RichTextDocument(int32_t Offset);

    // Calls Visitor for each record of page Page, as read from the stream,
    // without drawing; returns false when the page ended on a record that
    // could not be read or that no one knows. Records of application types
    // are reported to Unknown (code, then the stream is positioned at the
    // payload) and the walk ends there.
    template <class Visitor>
    bool VisitPage(int Page, Visitor& AVisit);

    // --- Loading, saving, delivery ---
    void LoadIvoFile(TIvoFile& IvoFile) override {}
    void LoadPage(TIvoFile& IvoFile, int Page) override {}
    void LoadPages(TIvoFile& IvoFile, int StartPage, int EndPage) override {}
    void LoadFromFile(const QString& FileName) override;
    // Raises Exception "ERROR: not an IVO file" or "This IVO File Version is
    // not supported"; the page file is then empty.
    void LoadFromStream(TStream& LoadStream) override;
    void Send(TIvoFile& Target) override { Target.LoadIvoFile(*this); }
    void SendPage(TIvoFile& Target, int Page) override { Target.LoadPage(*this, Page); }
    void SendPages(TIvoFile& Target, int StartPage, int EndPage) override
    {
        Target.LoadPages(*this, StartPage, EndPage);
    }
    // Writes a temporary file beside FileName and renames it over FileName,
    // so a failure never leaves a half-written file. Nothing while running.
    void SaveToFile(const QString& FileName) override;
    // The whole file into SaveStream (empty, at position 0). Nothing while
    // running.
    void SaveToStream(TStream& SaveStream) override;
    // Pages StartPage to EndPage (1-based, inclusive) as a page file of their
    // own, as SaveToFile and SaveToStream write it. Every page starts with
    // its printer settings and its selections, so the pages need nothing
    // from the pages left out. Raises EListError for a range that is not
    // within the file's pages. Nothing while running.
    void SavePagesToFile(const QString& FileName, int StartPage, int EndPage);
    void SavePagesToStream(TStream& SaveStream, int StartPage, int EndPage);
    void Clear() override;

    // --- Properties ---
    float PercentDone() const { return FPercentDone; }
    void SetPercentDone(float Value) { FPercentDone = Value; }
    // Page size in pixels at the file's resolution.
    int PageWidth() const;
    int PageHeight() const;
    int PixelsPerInchX() const { return IvoFileInfo.PixelsPerInchX; }
    void SetPixelsPerInchX(int Value) { IvoFileInfo.PixelsPerInchX = uint16_t(Value); }
    int PixelsPerInchY() const { return IvoFileInfo.PixelsPerInchY; }
    void SetPixelsPerInchY(int Value) { IvoFileInfo.PixelsPerInchY = uint16_t(Value); }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    TMemoryStream& UserStream() const { return *FUserStream; }
    // Replaces the user data with a copy of the whole of Value.
    void SetUserStream(TStream& Value);
    bool Running() const { return FRunning; }
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool Value) { FCreateFile = Value; }
    const std::vector<std::unique_ptr<TIvoIvoFileObject>>& Objects() const { return FObjects; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    int32_t LastFont() const { return FLastFont; }
    int32_t LastPen() const { return FLastPen; }
    int32_t LastBrush() const { return FLastBrush; }
    int32_t CurrFont() const { return FCurrFont; }
    int32_t CurrPen() const { return FCurrPen; }
    int32_t CurrBrush() const { return FCurrBrush; }
    // Changes whenever the object table is emptied: with an entry number it
    // names one description for as long as the file keeps it.
    uint64_t ObjectTableSerial() const { return FObjectTableSerial; }
    // What SetLogFont writes for a font the current entry describes.
    void SelectCurrFont() { SelectCurrent(aotFont, FCurrFont); }
    bool Exporting() const { return FExporting; }
    void SetExporting(bool Value) { FExporting = Value; }
    // Not owned.
    TIvoExportTarget* ExportFilter() const { return FExportFilter; }
    void SetExportFilter(TIvoExportTarget* Value) { FExportFilter = Value; }
    // Version of the loaded file (5 for a recording).
    float Version() const { return IvoFileHeader.Version; }

    TIvoFileHeader IvoFileHeader;
    TIvoFileInfo IvoFileInfo;
    TIvoFilePrinterInfo IvoFilePrinterInfo;

private:
    friend class TIvoFieldReader;
    friend class TIvoDevicePlayer;

    void FlushRecord();
    // While OnPageFinished is set, the records of the page being recorded
    // are kept as they are written, so that a finished page is handed over
    // without reading the (perhaps spilled) stream back.
    void StartPageCapture();
    void EndPageCapture();
    template <class T>
    void WriteField(const T& Value);
    void SelectObjectRecord(int32_t Number);
    // The select-object record of Number, the current entry of Kind.
    void SelectCurrent(TIvoIvoFileObjectTypes Kind, int32_t Number)
    {
        if (FSelectedSinceDrawing[Kind] != Number)
            WriteRecord(TIvoRecSelectObject{int16_t(Number)});
    }
    // Keeps track of the selections since the last record that may change
    // them.
    void NoteSelection(int32_t Number);
    void ForgetDeviceState()
    {
        FSelectedSinceDrawing.fill(-1);
        FTextAlignWritten = -1;
    }
    int32_t FindOrAddObject(TIvoIvoFileObjectTypes Kind, const TIvoLogFont* Font, const TIvoLogPen* Pen,
                            const TIvoLogBrush* Brush);
    // Writes pages StartPage to EndPage (all pages when EndPage is 0).
    void WriteFile(TStream& Target, const TIvoPrinterSetup& StartSetup, int StartPage = 1, int EndPage = 0);
    // Everything before the record stream, in the layout of Version, for
    // pages at Offsets of the record stream that follows.
    void WriteHead(TStream& Target, const TIvoPrinterSetup& StartSetup, float Version,
                   const std::vector<int32_t>& Offsets);
    // The records of pages StartPage to EndPage in the current version's
    // encodings into Records, each page's offset into Offsets, and the
    // rich-text documents they draw stored before the first record that
    // draws each (DrawsDocuments: there was one). False when a page holds a
    // record of an application type: its payload is the handler's to read,
    // in the encodings of the file's own version.
    bool ConvertPages(int StartPage, int EndPage, TStream& Records, std::vector<int32_t>& Offsets,
                      bool& DrawsDocuments);
    void WriteFileTo(const QString& FileName, const TIvoPrinterSetup& StartSetup, int StartPage = 1,
                     int EndPage = 0);
    void CheckPageRange(int StartPage, int EndPage) const;
    void ReadFile(TStream& LoadStream);
    void ReadObjectTable(TStream& LoadStream, bool Ansi);
    bool ReadBytes(void* Buffer, int64_t Count);
    int64_t Remaining() const;
    // Reads the records of page Page into the read window in one go.
    void OpenReadWindow(int Page);
    // Reading goes on from the stream, at the window's position.
    void CloseReadWindow();
    bool PlayablePage(int Page) const;
    void ReleasePlayObjects(HDC DC);
    // The offset of the RtfDocument record holding Bytes, written now when
    // this file has none; -1 when the record stream is too long for offsets.
    int32_t StoreRichTextDocument(const QByteArray& Bytes);
    void ForgetRichTextDocuments();

    // A rich-text document drawn lately: its bytes, and its document once a
    // device player has read it (made on the playing thread).
    struct TPlayedRichText {
        int32_t Offset = -1;
        QByteArray Bytes;
        std::unique_ptr<TRichEditDocument> Document;
    };
    // The document at Offset, from the documents drawn lately or read now;
    // null when there is none there. WithDocument reads it for drawing.
    TPlayedRichText* PlayedRichText(int32_t Offset, bool WithDocument);

    std::vector<std::unique_ptr<TIvoIvoFileObject>> FObjects;
    // The object cache's index: an entry's kind and stored bytes to its
    // number (the first entry with that description).
    QHash<QByteArray, int32_t> FObjectIndex;
    QString FFileName;
    int32_t FLastFont = -1;
    int32_t FLastPen = -1;
    int32_t FLastBrush = -1;
    uint64_t FObjectTableSerial = 0;
    int32_t FCurrFont = -1;
    int32_t FCurrPen = -1;
    int32_t FCurrBrush = -1;
    // The entries selected before the current ones: labels switch between
    // two brushes for every text they print.
    int32_t FPrevFont = -1;
    int32_t FPrevPen = -1;
    int32_t FPrevBrush = -1;
    // By kind: the entry the device has selected when the records written so
    // far are played, or -1 when that is not known. Only the records of
    // IvoRecordKeepsDeviceState are known to leave the selections (and the
    // text alignment) as they found them; any other record forgets them all.
    std::array<int32_t, 4> FSelectedSinceDrawing{-1, -1, -1, -1};
    // Likewise the text alignment last written, or -1.
    int32_t FTextAlignWritten = -1;
    bool FRunning = false;
    float FPercentDone = 0;
    QString FDescription;
    std::unique_ptr<TMemoryStream> FUserStream;
    bool FCreateFile = false;
    std::unique_ptr<TIvoPrinterSetup> FIvoStartPrinterSetup;
    bool FExporting = false;
    TIvoExportTarget* FExportFilter = nullptr;
    bool FReadFailed = false;
    // While a page plays, its records are read from this copy of them, not
    // field by field from the stream: stream bytes [FWindowStart,
    // FWindowStart + size), the next read at FWindowPos. FStreamSize is the
    // stream's size when the window opened.
    QByteArray FWindow;
    int64_t FWindowStart = 0;
    qsizetype FWindowPos = 0;
    int64_t FStreamSize = 0;
    bool FWindowOpen = false;
    QByteArray FPageRecords;
    bool FCapturingPage = false;
    // The records of page FFinishedPage, finished last, when they were kept
    // whole.
    QByteArray FFinishedRecords;
    int FFinishedPage = 0;
    bool FFinishedCaptured = false;
    // Bytes of the record being written, appended to the stream at once.
    QByteArray FRecord;
    // The rich-text documents stored: their SHA-256 digests to the offsets
    // of their RtfDocument records, and the last one drawn with its bytes.
    QHash<QByteArray, int32_t> FDocumentIndex;
    QByteArray FLastDocument;
    int32_t FLastDocumentOffset = -1;
    // The documents the page being recorded draws, and those of the page
    // finished last, while pages are captured; the documents of the page
    // received last.
    std::vector<std::pair<int32_t, QByteArray>> FPageDocuments;
    std::vector<std::pair<int32_t, QByteArray>> FFinishedDocuments;
    std::vector<std::pair<int32_t, QByteArray>> FReceivedDocuments;
    // Played lately, the most recent last: a document that runs over many
    // pages is read and laid out once.
    std::vector<TPlayedRichText> FPlayedRichTexts;
};

// --- Templates ---

// Writes record fields in the file's version 5 encodings.
class TIvoFieldWriter {
public:
    explicit TIvoFieldWriter(QByteArray& Bytes) : W(Bytes) {}

    void operator()(int16_t V) { W.SmallInt(V); }
    void operator()(uint16_t V) { W.Word(V); }
    void operator()(int32_t V) { W.LongInt(V); }
    void operator()(bool V) { W.Boolean(V); }
    void operator()(const TRect& R);
    void operator()(const QString& Text);
    void operator()(const TIvoChars& Chars);
    void operator()(const TIvoDataBlock& Block);
    void operator()(const TIvoPointList& List);
    void operator()(const TIvoFilePrinterInfo& Info) { Info.Write(W); }
    void operator()(const TIvoSetupBlock& Block) { W.Bytes(Block.Items.constData(), Block.Items.size()); }
    // A record's field, from its field list.
    template <class T>
    void operator()(const char*, const T& Field) { (*this)(Field); }
    void FullRect(const char*, const TRect& Full, const TRect&) { (*this)(Full); }
    static constexpr bool Ok() { return true; }

private:
    TIvoByteWriter W;
};

// Reads record fields from a page file's stream in the encodings of the
// file's version; see TIvoIvoFile's reading primitives.
class TIvoFieldReader {
public:
    explicit TIvoFieldReader(TIvoIvoFile& File) : F(File) {}

    void operator()(int16_t& V) { V = F.ReadSmallInt(); }
    void operator()(uint16_t& V) { V = F.ReadWord(); }
    void operator()(int32_t& V) { V = F.ReadLongInt(); }
    void operator()(bool& V) { V = F.ReadBoolean(); }
    void operator()(TRect& R) { R = F.ReadRect(); }
    void operator()(QString& Text) { Text = F.ReadString(); }
    void operator()(TIvoChars& Chars);
    void operator()(TIvoDataBlock& Block);
    void operator()(TIvoPointList& List);
    void operator()(TIvoFilePrinterInfo& Info) { Info = F.ReadPrinterInfo(); }
    void operator()(TIvoSetupBlock& Block);
    // A record's field, from its field list.
    template <class T>
    void operator()(const char*, T& Field) { (*this)(Field); }
    // Version 1 files have no full rectangle; it equals the rectangle.
    void FullRect(const char*, TRect& Full, const TRect& Rect);
    bool Ok() const { return !F.ReadFailed(); }

private:
    TIvoIvoFile& F;
};

// Records whose playing leaves the device's selected font, pen and brush, and
// its text alignment, as they were: text, lines, rectangles filled with a
// brush of their own, and a stored rich-text document, which draws nothing. (Shapes may widen the pen, bar codes and rich text
// select their own objects, a background colour changes what a brush
// selection sets.)
template <class R>
inline constexpr bool IvoRecordKeepsDeviceState =
    std::is_same_v<R, TIvoRecTextout> || std::is_same_v<R, TIvoRecPTextout> ||
    std::is_same_v<R, TIvoRecExtTextout> || std::is_same_v<R, TIvoRecTextRect> ||
    std::is_same_v<R, TIvoRecMoveTo> || std::is_same_v<R, TIvoRecLineTo> || std::is_same_v<R, TIvoRecFillRect> ||
    std::is_same_v<R, TIvoRecRtfDocument>;

template <class R>
void TIvoIvoFile::WriteRecord(const R& Record)
{
    FRecord.resize(0);
    TIvoFieldWriter w(FRecord);
    w(int16_t(R::Type));
    R::Fields(Record, w);
    FlushRecord();
    if constexpr (std::is_same_v<R, TIvoRecSelectObject>)
        NoteSelection(Record.Number);
    else if constexpr (std::is_same_v<R, TIvoRecSetTextAlign>)
        FTextAlignWritten = Record.Flags;
    else if constexpr (!IvoRecordKeepsDeviceState<R>)
        ForgetDeviceState();
}

template <class Visitor>
bool TIvoIvoFile::VisitPage(int Page, Visitor& AVisit)
{
    if (!FStream || Page < 1 || Page > PageCount())
        return false;
    const int64_t saved = FStream->Position();
    FStream->SetPosition(PagePos(Page));
    OpenReadWindow(Page);
    FReadFailed = false;
    TIvoFieldReader reader(*this);
    bool clean = true;
    while (Remaining() > 0) {
        const int16_t type = ReadType();
        if (FReadFailed) {
            clean = false;
            break;
        }
        if (type == rtPageEnd)
            break;
        if (!IvoVisitRecord(type, reader, AVisit)) {
            if (!IvoIsBuiltInRecordType(type)) {
                // The stream is left at the record's payload.
                CloseReadWindow();
                AVisit.Unknown(type);
            }
            clean = false;
            break;
        }
    }
    FWindowOpen = false;
    FStream->SetPosition(saved);
    return clean;
}

}  // namespace ivo
#pragma GCC visibility pop
