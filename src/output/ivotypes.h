#pragma once

// The page file's stored structures, their byte encodings, and the one list
// of drawing records from which the type codes, the writer, the reader, the
// players' dispatch, the player's export routing (ivofile_play.cpp) and the
// names debug dumps give records and their fields are all generated.

#include "host/bytes.h"
#include "host/graphics.h"
#include "host/types.h"
#include "printing/ivosetup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// --- File constants ---

constexpr int32_t IvoFileKey = 101071;
constexpr float IvoFileVersion = 5.0f;
constexpr int IvoFileHeaderSize = 217;      // version 5 and later
constexpr int IvoAnsiFileHeaderSize = 116;  // before version 5
constexpr int IvoFileInfoSize = 10;
constexpr int IvoDescriptionLength = 100;   // characters stored of a description
constexpr int IvoFaceNameLength = 31;       // characters stored of a face name

// Constants applications know from the page file's interface; no part of the
// file uses them.
constexpr int32_t IvoMC_NewPage = 3500;
constexpr int32_t IvoMC_DrawMetaFile = 3501;
constexpr int32_t IvoMC_StretchDrawMetaFile = 3502;

// Object table kinds as the file stores them.
enum : uint16_t { IvoFileObjectFont = 1, IvoFileObjectPen = 2, IvoFileObjectBrush = 3 };

// --- Stored structures ---

struct TIvoFileHeader {
    char Name[3] = {'I', 'V', 'O'};
    int32_t Key = IvoFileKey;
    float Version = IvoFileVersion;
    int32_t HeaderLen = 0;      // file offset of the record stream
    QString Description;        // at most 100 characters are stored
};

struct TIvoFileInfo {
    int32_t Pages = 0;
    uint16_t Objects = 0;
    uint16_t PixelsPerInchX = 0;
    uint16_t PixelsPerInchY = 0;
};

// A recorded font: 18 bytes of attributes, then the face name.
struct TIvoLogFont {
    static constexpr int ByteSize = 82;
    static constexpr int AnsiByteSize = 50;     // before version 5
    static constexpr int AttributeByteSize = 18;

    TColor Color = clBlack;
    uint16_t Size = 0;          // points
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint16_t Escapement = 0;    // tenths of a degree
    uint16_t Weight = FW_NORMAL;
    uint8_t CharSet = DEFAULT_CHARSET;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    QString Name;               // at most 31 characters

    // The object cache's test: the 18 attribute bytes equal, names equal
    // (case-sensitive).
    bool operator==(const TIvoLogFont&) const = default;
};

struct TIvoLogPen {
    static constexpr int ByteSize = 8;
    TColor Color = clBlack;
    uint8_t Style = 0;          // TPenStyle order
    uint16_t Width = 1;         // pixels at the file's resolution
    uint8_t Mode = 4;           // TPenMode order; 4 is copy
    bool operator==(const TIvoLogPen&) const = default;
};

struct TIvoLogBrush {
    static constexpr int ByteSize = 5;
    TColor Color = clWhite;
    uint8_t Style = 0;          // TBrushStyle order
    bool operator==(const TIvoLogBrush&) const = default;
};

// --- Text of older files ---

// Text of the system's ANSI code page (Windows-1252) to UTF-16 and back;
// characters the code page lacks become '?'.
QString IvoAnsiToString(const char* Text, int Length);
QByteArray IvoStringToAnsi(const QString& Text);

// --- Byte encoding ---

// Writes the page file's stored structures in little-endian fields.
class TIvoByteWriter : public TByteWriter {
public:
    using TByteWriter::TByteWriter;

    void Header(const TIvoFileHeader& H);
    void Info(const TIvoFileInfo& I);
    void LogFont(const TIvoLogFont& F);
    void LogPen(const TIvoLogPen& P);
    void LogBrush(const TIvoLogBrush& B);
};

// Reads the page file's stored structures; a structure that is not all
// there leaves its target as it was (see TByteReader).
class TIvoByteReader : public TByteReader {
public:
    using TByteReader::TByteReader;

    // Count ANSI characters, up to the first zero.
    bool FixedAnsiText(QString& Text, int Count);

    // The version 5 header; the ANSI header of older files.
    bool Header(TIvoFileHeader& H);
    bool AnsiHeader(TIvoFileHeader& H);
    bool Info(TIvoFileInfo& I);
    bool LogFont(TIvoLogFont& F, bool Ansi);
    bool LogPen(TIvoLogPen& P);
    bool LogBrush(TIvoLogBrush& B);
};

// --- Drawing records ---
//
// Field types of record payloads, besides SmallInt (int16_t), Word
// (uint16_t), LongInt (int32_t), Boolean (bool), Rect (TRect, four SmallInts)
// and String (QString: by version, see the format document):

// Character array: LongInt count, then the characters (UTF-16 in version 5,
// ANSI before).
struct TIvoChars {
    QString Text;
};

// Data block: LongInt n, then n bytes.
struct TIvoDataBlock {
    QByteArray Data;
};

// SmallInt count, then count pairs of LongInt X, Y.
struct TIvoPointList {
    std::vector<TPoint> Points;
};

// Printer-setup block: LongInt L, then L bytes of tagged items.
struct TIvoSetupBlock {
    QByteArray Items;
};

// Each record is a struct with its type code and its fields in file order.
// Fields(record, visitor) hands every field with its name to the visitor
// (visitor(Name, field)), so one field list serves writing (visitor over a
// const record), reading and describing records.

struct TIvoRecSelectObject {
    static constexpr int16_t Type = 4;
    int16_t Number = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("Number", r.Number); }
};

struct TIvoRecPageStart {
    static constexpr int16_t Type = 5;
    template <class R, class F> static void Fields(R&, F&) {}
};

struct TIvoRecPageEnd {
    static constexpr int16_t Type = 6;
    template <class R, class F> static void Fields(R&, F&) {}
};

struct TIvoRecSetTextAlign {
    static constexpr int16_t Type = 20;
    uint16_t Flags = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("Flags", r.Flags); }
};

struct TIvoRecTextout {
    static constexpr int16_t Type = 21;
    int16_t X = 0, Y = 0;
    QString Text;
    template <class R, class F> static void Fields(R& r, F& f) { f("X", r.X); f("Y", r.Y); f("Text", r.Text); }
};

struct TIvoRecMoveTo {
    static constexpr int16_t Type = 23;
    int16_t X = 0, Y = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("X", r.X); f("Y", r.Y); }
};

struct TIvoRecLineTo {
    static constexpr int16_t Type = 24;
    int16_t X = 0, Y = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("X", r.X); f("Y", r.Y); }
};

struct TIvoRecPTextout {
    static constexpr int16_t Type = 25;
    int16_t X = 0, Y = 0;
    TIvoChars Text;
    template <class R, class F> static void Fields(R& r, F& f) { f("X", r.X); f("Y", r.Y); f("Text", r.Text); }
};

struct TIvoRecExtTextout {
    static constexpr int16_t Type = 26;
    int16_t X = 0, Y = 0;
    uint16_t Options = 0;
    TRect Rect;
    TIvoChars Text;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("X", r.X); f("Y", r.Y); f("Options", r.Options); f("Rect", r.Rect); f("Text", r.Text);
    }
};

struct TIvoRecTextRect {
    static constexpr int16_t Type = 27;
    TRect Rect;
    int16_t X = 0, Y = 0;
    QString Text;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Rect", r.Rect); f("X", r.X); f("Y", r.Y); f("Text", r.Text);
    }
};

struct TIvoRecFillRect {
    static constexpr int16_t Type = 28;
    TRect Rect;
    template <class R, class F> static void Fields(R& r, F& f) { f("Rect", r.Rect); }
};

struct TIvoRecRectangle {
    static constexpr int16_t Type = 29;
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("X1", r.X1); f("Y1", r.Y1); f("X2", r.X2); f("Y2", r.Y2);
    }
};

struct TIvoRecRoundRect {
    static constexpr int16_t Type = 30;
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("X1", r.X1); f("Y1", r.Y1); f("X2", r.X2); f("Y2", r.Y2); f("X3", r.X3); f("Y3", r.Y3);
    }
};

struct TIvoRecEllipse {
    static constexpr int16_t Type = 31;
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("X1", r.X1); f("Y1", r.Y1); f("X2", r.X2); f("Y2", r.Y2);
    }
};

// Graphic kinds of the Draw records; readers recognise the data itself.
enum : uint16_t { IvoGraphicIcon = 0, IvoGraphicBitmap = 1, IvoGraphicMetafile = 2, IvoGraphicOther = 3 };

struct TIvoRecDraw {
    static constexpr int16_t Type = 32;
    int16_t X = 0, Y = 0;
    uint16_t Kind = IvoGraphicOther;
    TIvoDataBlock Graphic;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("X", r.X); f("Y", r.Y); f("Kind", r.Kind); f("Graphic", r.Graphic);
    }
};

struct TIvoRecStretchDraw {
    static constexpr int16_t Type = 33;
    TRect Rect;
    uint16_t Kind = IvoGraphicOther;
    TIvoDataBlock Graphic;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Rect", r.Rect); f("Kind", r.Kind); f("Graphic", r.Graphic);
    }
};

struct TIvoRecShadeRect {
    static constexpr int16_t Type = 34;
    TRect Rect;
    int16_t Shade = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("Rect", r.Rect); f("Shade", r.Shade); }
};

struct TIvoRecSetBkColor {
    static constexpr int16_t Type = 35;
    int32_t Color = 0;
    template <class R, class F> static void Fields(R& r, F& f) { f("Color", r.Color); }
};

// Version 1 files lack FullRect; it then equals Rect.
struct TIvoRecTextJustify {
    static constexpr int16_t Type = 37;
    TRect Rect;
    int16_t X = 0, Y = 0;
    QString Text;
    bool EndParagraph = false;
    TRect FullRect;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Rect", r.Rect); f("X", r.X); f("Y", r.Y); f("Text", r.Text); f("EndParagraph", r.EndParagraph);
        f.FullRect("FullRect", r.FullRect, r.Rect);
    }
};

struct TIvoRecDrawBitmap {
    static constexpr int16_t Type = 38;
    int16_t X = 0, Y = 0;
    TIvoDataBlock Bitmap;
    template <class R, class F> static void Fields(R& r, F& f) { f("X", r.X); f("Y", r.Y); f("Bitmap", r.Bitmap); }
};

struct TIvoRecStretchDrawBitmap {
    static constexpr int16_t Type = 39;
    TRect Rect;
    TIvoDataBlock Bitmap;
    template <class R, class F> static void Fields(R& r, F& f) { f("Rect", r.Rect); f("Bitmap", r.Bitmap); }
};

// Size: bytes after the type Word, this field included (25 + text length).
struct TIvoRecRtfDraw {
    static constexpr int16_t Type = 40;
    int32_t Size = 0;
    TRect Rect;
    bool SetDefFont = false;
    int32_t StartPos = 0, EndPos = 0;
    TIvoDataBlock RichText;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Size", r.Size); f("Rect", r.Rect); f("SetDefFont", r.SetDefFont); f("StartPos", r.StartPos);
        f("EndPos", r.EndPos); f("RichText", r.RichText);
    }
};

// A rich-text document stored once in the record stream, for the RtfDrawDocument
// records that draw ranges of it; the record's offset in the record stream
// (counted as page index entries are) names it. It draws nothing itself.
struct TIvoRecRtfDocument {
    static constexpr int16_t Type = 47;
    TIvoDataBlock RichText;
    template <class R, class F> static void Fields(R& r, F& f) { f("RichText", r.RichText); }
};

// RtfDraw of a document stored by an RtfDocument record earlier in the
// record stream, at offset Document. Size: bytes after the type Word, this
// field included (25).
struct TIvoRecRtfDrawDocument {
    static constexpr int16_t Type = 48;
    static constexpr int32_t ByteSize = 25;
    int32_t Size = ByteSize;
    TRect Rect;
    bool SetDefFont = false;
    int32_t StartPos = 0, EndPos = 0;
    int32_t Document = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Size", r.Size); f("Rect", r.Rect); f("SetDefFont", r.SetDefFont); f("StartPos", r.StartPos);
        f("EndPos", r.EndPos); f("Document", r.Document);
    }
};

struct TIvoRecDrawCheckBox {
    static constexpr int16_t Type = 41;
    TRect Rect;
    int16_t Style = 0;          // 0 cross, 1 check
    int32_t Color = 0;
    int16_t Thickness = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Rect", r.Rect); f("Style", r.Style); f("Color", r.Color); f("Thickness", r.Thickness);
    }
};

// The four X values are stored before the four Y values.
struct TIvoRecDrawShapeType {
    static constexpr int16_t Type = 42;
    int16_t Shape = 0;          // 0 arc, 1 chord, 2 pie
    int32_t X1 = 0, X2 = 0, X3 = 0, X4 = 0, Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Shape", r.Shape);
        f("X1", r.X1); f("X2", r.X2); f("X3", r.X3); f("X4", r.X4);
        f("Y1", r.Y1); f("Y2", r.Y2); f("Y3", r.Y3); f("Y4", r.Y4);
    }
};

struct TIvoRecPolyDrawType {
    static constexpr int16_t Type = 43;
    int16_t Kind = 0;           // 0 polygon, 1 polyline
    TIvoPointList Points;
    template <class R, class F> static void Fields(R& r, F& f) { f("Kind", r.Kind); f("Points", r.Points); }
};

struct TIvoBarcodeFields {
    int16_t Left = 0, Top = 0, Width = 0, Height = 0, NarrowWidth = 0, WideWidth = 0;
    bool Inches = false;        // widths in thousandths of an inch, else pixels
    bool Vertical = false;
    QString Data;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Left", r.Left); f("Top", r.Top); f("Width", r.Width); f("Height", r.Height);
        f("NarrowWidth", r.NarrowWidth); f("WideWidth", r.WideWidth);
        f("Inches", r.Inches); f("Vertical", r.Vertical); f("Data", r.Data);
    }
};

struct TIvoRecPrint3of9Barcode : TIvoBarcodeFields {
    static constexpr int16_t Type = 44;
};

struct TIvoRecPrint2of5Barcode : TIvoBarcodeFields {
    static constexpr int16_t Type = 45;
};

// A symbol of a libzint symbology (TIvoSymbology of ivoctrl.h): Size its
// size option, ModuleWidth the width of one module.
struct TIvoRecPrintSymbol {
    static constexpr int16_t Type = 46;
    int16_t Symbology = 0, Size = 0;
    int16_t Left = 0, Top = 0, Width = 0, Height = 0, ModuleWidth = 0;
    bool Inches = false;        // module width in thousandths of an inch, else pixels
    bool Vertical = false;
    QString Data;
    template <class R, class F> static void Fields(R& r, F& f)
    {
        f("Symbology", r.Symbology); f("Size", r.Size);
        f("Left", r.Left); f("Top", r.Top); f("Width", r.Width); f("Height", r.Height);
        f("ModuleWidth", r.ModuleWidth); f("Inches", r.Inches); f("Vertical", r.Vertical); f("Data", r.Data);
    }
};

struct TIvoRecPrinterInfo {
    static constexpr int16_t Type = 100;
    TIvoFilePrinterInfo Info;
    template <class R, class F> static void Fields(R& r, F& f) { f("Info", r.Info); }
};

struct TIvoRecPrinterSetup {
    static constexpr int16_t Type = IvoPrinterSetupRecordType;
    TIvoSetupBlock Block;
    template <class R, class F> static void Fields(R& r, F& f) { f("Settings", r.Block); }
};

// The one list of built-in records. Everything that must agree about them is
// generated from it: IVO_RECORD_TYPES(X) calls X(Name) for each record, whose
// struct is TIvoRec<Name> and whose code is TIvoRec<Name>::Type.
#define IVO_RECORD_TYPES(X) \
    X(SelectObject)         \
    X(PageStart)            \
    X(PageEnd)              \
    X(SetTextAlign)         \
    X(Textout)              \
    X(MoveTo)               \
    X(LineTo)               \
    X(PTextout)             \
    X(ExtTextout)           \
    X(TextRect)             \
    X(FillRect)             \
    X(Rectangle)            \
    X(RoundRect)            \
    X(Ellipse)              \
    X(Draw)                 \
    X(StretchDraw)          \
    X(ShadeRect)            \
    X(SetBkColor)           \
    X(TextJustify)          \
    X(DrawBitmap)           \
    X(StretchDrawBitmap)    \
    X(RtfDraw)              \
    X(DrawCheckBox)         \
    X(DrawShapeType)        \
    X(PolyDrawType)         \
    X(Print3of9Barcode)     \
    X(Print2of5Barcode)     \
    X(PrintSymbol)          \
    X(RtfDocument)          \
    X(RtfDrawDocument)      \
    X(PrinterInfo)          \
    X(PrinterSetup)

// Type codes: rtTextout = 21, ...
enum TIvoRecordType : int16_t {
#define IVO_RECORD_CODE(Name) rt##Name = TIvoRec##Name::Type,
    IVO_RECORD_TYPES(IVO_RECORD_CODE)
#undef IVO_RECORD_CODE
};

// The record's name for debug dumps ("Textout"); empty for a code that is
// not a built-in record.
QString IvoRecordTypeName(int Type);
// True for the codes of the list above; those never reach application
// record handlers.
bool IvoIsBuiltInRecordType(int Type);

// Reads the record of type Type with Reader and hands it to Visitor, whose
// operator() must accept every record struct of the list. Returns false
// when Type is not built in (nothing is read) or the record could not be
// read whole (Visitor is not called).
template <class Reader, class Visitor>
bool IvoVisitRecord(int Type, Reader& ARead, Visitor& AVisit)
{
    switch (Type) {
#define IVO_RECORD_CASE(Name)                           \
    case TIvoRec##Name::Type: {                         \
        TIvoRec##Name record;                           \
        TIvoRec##Name::Fields(record, ARead);           \
        if (!ARead.Ok())                                \
            return false;                               \
        AVisit(record);                                 \
        return true;                                    \
    }
        IVO_RECORD_TYPES(IVO_RECORD_CASE)
#undef IVO_RECORD_CASE
    default:
        return false;
    }
}

}  // namespace ivo
#pragma GCC visibility pop
