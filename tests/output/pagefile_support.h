/*
 * Provides test helpers that build expected bytes, inspect a page file's records and play its
 * pages into logs or images. PlayedCalls routes a page's playback through a TRecordLog export
 * target, which turns each drawing call into one line of text. PageRecords and TNameLister instead
 * list record names straight from the stream, without drawing. Bytes assembles expected binary
 * layouts field by field. TImagePrintJob stands in for a printer by giving each page a fresh image
 * device and counting the job's calls, and the PrintTo overloads make gtest show QString and
 * QStringList values readably.
 */
#pragma once

// Helpers shared by the page file, canvas and spill stream tests.

#include "host/devicecontext.h"
#include "output/ivofile.h"
#include "output/ivoout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <memory>

#include <ostream>

// Readable test failures for texts and lists of texts.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }
// Each text goes on its own line between braces, so long lists stay readable in failure messages.
inline void PrintTo(const QStringList& L, std::ostream* Os)
{
    *Os << "{\n";
    for (const QString& s : L)
        *Os << "  \"" << s.toStdString() << "\"\n";
    *Os << "}";
}

namespace ivo::test {

// Builds expected bytes by hand, field by field, little-endian.
class Bytes {
public:
    // Each call appends to B and returns the builder, so fields chain in layout order; for
    // example, Bytes().u16(1).i32(2) gives six bytes.
    Bytes& u8(uint8_t v) { B.append(char(v)); return *this; }
    // u16 through f64 copy the value's bytes as they lie in memory.
    Bytes& u16(uint16_t v) { return raw(&v, 2); }
    Bytes& i16(int16_t v) { return raw(&v, 2); }
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    // Appends the characters up to, but not including, the terminating NUL.
    Bytes& ascii(const char* s) { B.append(s); return *this; }
    // Two bytes per UTF-16 code unit, with no length or terminator, so "ab" gives four bytes.
    Bytes& utf16(const QString& s) { return raw(s.utf16(), int(s.size() * 2)); }
    // One byte per character.
    Bytes& latin1(const QString& s) { B.append(s.toLatin1()); return *this; }
    Bytes& zeros(int n) { B.append(QByteArray(n, '\0')); return *this; }
    Bytes& bytes(const QByteArray& b) { B.append(b); return *this; }
    Bytes& raw(const void* p, int n) { B.append(static_cast<const char*>(p), n); return *this; }
    int size() const { return int(B.size()); }
    QByteArray B;
};

// Lists the played records as text, one line per call of the export target:
// the record's name and its scaled values.
class TRecordLog : public TIvoExportTarget {
public:
    // One entry per export call, in the order the player made them.
    QStringList Calls;

    void SetLogFont(TFont* Font, const TIvoLogFont& LogFont) override
    {
        Calls << QStringLiteral("SetLogFont %1 %2").arg(LogFont.Name).arg(LogFont.Size);
    }
    // A null pen or brush is logged as -1, so a missing object shows apart from a width or style
    // of 0.
    void SetPen(TPen* Pen) override { Calls << QStringLiteral("SetPen %1").arg(Pen ? Pen->Width() : -1); }
    void SetBrush(TBrush* Brush) override
    {
        Calls << QStringLiteral("SetBrush %1").arg(Brush ? int(Brush->Style()) : -1);
    }
    void SetTextAlign(uint16_t Flags) override { Calls << QStringLiteral("SetTextAlign %1").arg(Flags); }
    void Textout(int X, int Y, const QString& Text) override
    {
        Calls << QStringLiteral("Textout %1 %2 %3").arg(X).arg(Y).arg(Text);
    }
    void MoveTo(int X, int Y) override { Calls << QStringLiteral("MoveTo %1 %2").arg(X).arg(Y); }
    void LineTo(int X, int Y) override { Calls << QStringLiteral("LineTo %1 %2").arg(X).arg(Y); }
    void PTextout(int X, int Y, const char16_t* Text, int Count) override
    {
        Calls << QStringLiteral("PTextout %1 %2 %3").arg(X).arg(Y).arg(QString(reinterpret_cast<const QChar*>(Text), Count));
    }
    void ExtTextout(int X, int Y, uint16_t Options, const TRect& R, const char16_t* Text, uint16_t Count) override
    {
        Calls << QStringLiteral("ExtTextout %1 %2 %3 %4 %5")
                     .arg(X).arg(Y).arg(Options).arg(Rect(R))
                     .arg(QString(reinterpret_cast<const QChar*>(Text), Count));
    }
    void TextRect(const TRect& R, int X, int Y, const QString& Text) override
    {
        Calls << QStringLiteral("TextRect %1 %2 %3 %4").arg(Rect(R)).arg(X).arg(Y).arg(Text);
    }
    void FillRect(const TRect& R) override { Calls << QStringLiteral("FillRect %1").arg(Rect(R)); }
    void Rectangle(int X1, int Y1, int X2, int Y2) override
    {
        Calls << QStringLiteral("Rectangle %1 %2 %3 %4").arg(X1).arg(Y1).arg(X2).arg(Y2);
    }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override
    {
        Calls << QStringLiteral("RoundRect %1 %2 %3 %4 %5 %6").arg(X1).arg(Y1).arg(X2).arg(Y2).arg(X3).arg(Y3);
    }
    void Ellipse(int X1, int Y1, int X2, int Y2) override
    {
        Calls << QStringLiteral("Ellipse %1 %2 %3 %4").arg(X1).arg(Y1).arg(X2).arg(Y2);
    }
    void StretchDraw(const TRect& R, TGraphic*) override { Calls << QStringLiteral("StretchDraw %1").arg(Rect(R)); }
    void ShadeRect(const TRect& R, TIvoShadePercent Shade) override
    {
        Calls << QStringLiteral("ShadeRect %1 %2").arg(Rect(R)).arg(int(Shade));
    }
    void SetBkColor(TColor Color) override { Calls << QStringLiteral("SetBkColor %1").arg(Color); }
    void TextJustify(const TRect& R, int X, int Y, const QString& Text, bool EndParagraph,
                     const TRect& Full) override
    {
        Calls << QStringLiteral("TextJustify %1 %2 %3 %4 %5 %6")
                     .arg(Rect(R)).arg(X).arg(Y).arg(Text).arg(EndParagraph).arg(Rect(Full));
    }
    void DrawBitmap(int X, int Y, TStream& Stream) override
    {
        Calls << QStringLiteral("DrawBitmap %1 %2 %3").arg(X).arg(Y).arg(Stream.Size());
    }
    void StretchDrawBitmap(const TRect& R, TStream& Stream) override
    {
        Calls << QStringLiteral("StretchDrawBitmap %1 %2").arg(Rect(R)).arg(Stream.Size());
    }
    // The stream is logged by its size only, not its contents, as in the bitmap calls.
    void RtfDraw(const TRect& R, TStream& Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont) override
    {
        Calls << QStringLiteral("RtfDraw %1 %2 %3 %4 %5").arg(Rect(R)).arg(Stream.Size()).arg(StartPos).arg(EndPos).arg(SetDefFont);
    }
    void DrawCheckBox(const TRect& R, TIvoCheckStyle Style, TColor Color, int Thickness) override
    {
        Calls << QStringLiteral("DrawCheckBox %1 %2 %3 %4").arg(Rect(R)).arg(int(Style)).arg(Color).arg(Thickness);
    }
    void DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override
    {
        Calls << QStringLiteral("DrawShapeType %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(int(dt)).arg(X1).arg(Y1).arg(X2).arg(Y2).arg(X3).arg(Y3).arg(X4).arg(Y4);
    }
    // First must be the first of Count consecutive points; each is logged as X,Y, with the points
    // separated by spaces.
    void PolyDrawType(TIvoPolyType pt, const TPoint& First, int Count) override
    {
        QStringList points;
        for (int i = 0; i < Count; ++i)
            points << QStringLiteral("%1,%2").arg((&First)[i].X).arg((&First)[i].Y);
        Calls << QStringLiteral("PolyDrawType %1 %2").arg(int(pt)).arg(points.join(QLatin1Char(' ')));
    }
    void Print3of9Barcode(int Left, int Top, int Width, int Height, int Narrow, int Wide, bool Inches,
                          bool Vertical, const QString& Data) override
    {
        Calls << QStringLiteral("Print3of9Barcode %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(Left).arg(Top).arg(Width).arg(Height).arg(Narrow).arg(Wide).arg(Inches).arg(Vertical).arg(Data);
    }
    void Print2of5Barcode(int Left, int Top, int Width, int Height, int Narrow, int Wide, bool Inches,
                          bool Vertical, const QString& Data) override
    {
        Calls << QStringLiteral("Print2of5Barcode %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(Left).arg(Top).arg(Width).arg(Height).arg(Narrow).arg(Wide).arg(Inches).arg(Vertical).arg(Data);
    }

    // Formats a rectangle as (Left,Top,Right,Bottom).
    static QString Rect(const TRect& R)
    {
        return QStringLiteral("(%1,%2,%3,%4)").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
    }
};

// Lists the record names of a page as read from the stream (no drawing).
struct TNameLister {
    QStringList Names;
// Defines one overload per record type listed by IVO_RECORD_TYPES, each adding the type's name
// without the TIvoRec prefix; the macro is undefined right after so it goes no further.
#define IVO_TEST_NAME(Name) \
    void operator()(const TIvoRec##Name&) { Names << QStringLiteral(#Name); }
    IVO_RECORD_TYPES(IVO_TEST_NAME)
#undef IVO_TEST_NAME
    void Unknown(int Type) { Names << QStringLiteral("Unknown %1").arg(Type); }
};

inline QStringList PageRecords(TIvoIvoFile& File, int Page)
{
    TNameLister lister;
    // The result of VisitPage is not checked; callers see only the names collected.
    File.VisitPage(Page, lister);
    return lister.Names;
}

// Plays page Page into a record log, scaled for a device of PixelsPerInch.
inline QStringList PlayedCalls(TIvoIvoFile& File, int Page, int PixelsPerInch = 96)
{
    TRecordLog log;
    // An 8 by 8 device is enough because the image is never examined, only the log.
    TImageDevice device(8, 8, PixelsPerInch, PixelsPerInch);
    // Exporting is switched on and the log installed before playing, then both are reset, so later
    // plays of the same file draw normally and the file keeps no pointer to the local log.
    File.SetExporting(true);
    File.SetExportFilter(&log);
    File.PlayPage(&device, Page);
    File.SetExporting(false);
    File.SetExportFilter(nullptr);
    return log.Calls;
}

// A print job drawing every page onto an image device of its own.
class TImagePrintJob : public TIvoPrintJob {
public:
    TImagePrintJob(int Width, int Height, int PixelsPerInch)
        : FWidth(Width), FHeight(Height), FPixelsPerInch(PixelsPerInch) {}

    void SetTitle(const QString& Title) override { this->Title = Title; }
    // Starts the first page, so the job has a device before any explicit StartPage call.
    void BeginDoc() override { StartPage(); }
    void EndPage() override { ++PagesEnded; }
    void StartPage() override
    {
        // Each page gets a new image device, which drops the previous page's image, so Device
        // holds only the latest page.
        Device = std::make_unique<TImageDevice>(FWidth, FHeight, FPixelsPerInch, FPixelsPerInch, DT_RASPRINTER);
        ++PagesStarted;
    }
    void EndDoc() override
    {
        ++Ended;
        // A non-empty EndError makes EndDoc throw after counting, so tests can make the end of a
        // job fail.
        if (!EndError.isEmpty())
            throw Exception(EndError);
    }
    void Abort() override { ++Aborted; }
    // The device pointer serves as the handle; it is null until BeginDoc or StartPage has run.
    HDC Handle() override { return Device.get(); }

    QString Title;
    QString EndError;
    // Counts of job calls, for checking how many pages a print started and ended and whether the
    // job ended or was aborted.
    int PagesStarted = 0, PagesEnded = 0, Ended = 0, Aborted = 0;
    std::unique_ptr<TImageDevice> Device;

private:
    int FWidth, FHeight, FPixelsPerInch;
};

inline QByteArray ReadFileBytes(const QString& Name)
{
    // Reads the whole file into memory and returns its bytes.
    TMemoryStream m;
    m.LoadFromFile(Name);
    return m.Data();
}

}  // namespace ivo::test
