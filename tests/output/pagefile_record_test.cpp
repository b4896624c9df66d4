// Recording and playing: the object cache, page starts, the page being
// recorded, scaling, and what the player does with odd records.

#include "pagefile_support.h"

#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

void Begin(TIvoIvoFile& File)
{
    File.SetPixelsPerInchX(96);
    File.SetPixelsPerInchY(96);
    File.BeginDoc();
}

// The object numbers of the select-object records of page Page.
struct TSelections {
    std::vector<int> Numbers;
    template <class R>
    void operator()(const R&) {}
    void operator()(const TIvoRecSelectObject& R) { Numbers.push_back(R.Number); }
    void Unknown(int) {}
};

struct TGrabRtf {
    TIvoRecRtfDrawDocument Record;
    template <class R>
    void operator()(const R&) {}
    void operator()(const TIvoRecRtfDrawDocument& R) { Record = R; }
    void Unknown(int) {}
};

std::vector<int> Selections(TIvoIvoFile& File, int Page)
{
    TSelections s;
    File.VisitPage(Page, s);
    return s.Numbers;
}

}  // namespace

TEST(PageFileRecorder, ObjectCacheKeepsOneEntryPerDistinctObject)
{
    TIvoIvoFile file;
    Begin(file);
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    for (int i = 0; i < 3; ++i)
        file.SetFont(font);
    TFont lower;
    lower.SetName(QStringLiteral("arial"));  // names compare case-sensitively
    file.SetFont(lower);
    TPen pen;
    file.SetPen(pen);
    file.SetPen(pen);
    TBrush brush;
    file.SetBrush(brush);
    brush.SetColor(clRed);
    file.SetBrush(brush);
    file.SetFont(font);
    file.EndDoc();

    ASSERT_EQ(file.Objects().size(), 5u);
    EXPECT_EQ(file.Objects()[0]->ObjectType, aotFont);
    EXPECT_EQ(file.Objects()[1]->ObjectType, aotFont);
    EXPECT_EQ(file.Objects()[2]->ObjectType, aotPen);
    EXPECT_EQ(file.Objects()[3]->ObjectType, aotBrush);
    EXPECT_EQ(file.Objects()[4]->LogBrush.Color, clRed);
    // A selection of the entry the device has selected already is not
    // written: the font three times and the pen twice make one record each.
    EXPECT_EQ(Selections(file, 1), (std::vector<int>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(file.CurrFont(), 0);
    EXPECT_EQ(file.CurrPen(), 2);
    EXPECT_EQ(file.CurrBrush(), 4);
}

// A selection is left out when, since the last record that was not a
// selection, the last selection of its kind was already the same entry.
// A selection or text alignment the device already has when the records
// before it are played is not written again: text, lines and fills with a
// brush of their own leave them as they were; other drawing and a new page
// may not.
TEST(PageFileRecorder, SelectionsAndAlignmentsTheDeviceHasAreNotWrittenAgain)
{
    TFont fontA;
    TFont fontB;
    fontB.SetName(QStringLiteral("Courier New"));
    TBrush brush;
    TPen pen;
    struct TCase {
        const char* Steps;  // A, B: fonts; b: brush; p: pen; l, r: alignments; t: text;
                            // f: fill; e: ellipse; n: new page
        QStringList Page1;
        QStringList Page2;
    };
    const QString F = QStringLiteral("SelectObject");
    const QString T = QStringLiteral("Textout");
    const QString L = QStringLiteral("SetTextAlign");
    const QString R = QStringLiteral("FillRect");
    const QString E = QStringLiteral("Ellipse");
    const TCase cases[] = {
        {"AA", {F}, {}},
        {"AbA", {F, F}, {}},
        {"AbAb", {F, F}, {}},
        {"ApbpA", {F, F, F}, {}},
        {"AtA", {F, T}, {}},
        {"ABA", {F, F, F}, {}},
        {"AtAA", {F, T}, {}},
        {"AtBtAt", {F, T, F, T, F, T}, {}},
        {"bAfbA", {F, F, R}, {}},
        {"AeA", {F, E, F}, {}},
        {"AltlAlt", {F, L, T, T}, {}},
        {"lAtrtlt", {L, F, T, L, T, L, T}, {}},
        {"lelt", {L, E, L, T}, {}},
        {"bAn", {F, F}, {F, F}},
        {"bAnAbt", {F, F}, {F, F, T}},
        {"ltnlt", {L, T}, {L, T}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Steps);
        TIvoIvoFile file;
        Begin(file);
        for (const char* step = c.Steps; *step; ++step) {
            switch (*step) {
            case 'A': file.SetFont(fontA); break;
            case 'B': file.SetFont(fontB); break;
            case 'b': file.SetBrush(brush); break;
            case 'p': file.SetPen(pen); break;
            case 'l': file.SetTextAlign(TA_LEFT | TA_TOP); break;
            case 'r': file.SetTextAlign(TA_RIGHT | TA_TOP); break;
            case 't': file.Textout(1, 2, QStringLiteral("x")); break;
            case 'f': file.FillRect(Rect(0, 0, 5, 5)); break;
            case 'e': file.Ellipse(0, 0, 5, 5); break;
            case 'n': file.NewPage(); break;
            }
        }
        file.EndDoc();
        EXPECT_EQ(PageRecords(file, 1).mid(2), c.Page1);
        if (file.PageCount() > 1) {
            EXPECT_EQ(PageRecords(file, 2).mid(2), c.Page2);
        }
    }
}

// A record written field by field (an application's own, here one that sets
// the background colour) may change what the device has selected, so the
// selection after it is written again.
TEST(PageFileRecorder, ARecordWrittenFieldByFieldEndsTheRunOfSelections)
{
    TIvoIvoFile file;
    Begin(file);
    TFont font;
    file.SetFont(font);
    file.WriteType(rtSetBkColor);
    file.WriteLongInt(clRed);
    file.SetFont(font);
    file.EndDoc();
    EXPECT_EQ(Selections(file, 1), (std::vector<int>{0, 0}));
}

TEST(PageFileRecorder, LaterPagesStartWithTheCurrentObjects)
{
    TIvoIvoFile file;
    Begin(file);
    TBrush brush;
    file.SetBrush(brush);
    TFont font;
    file.SetFont(font);
    TPen pen;
    file.SetPen(pen);
    file.NewPage();
    file.EndDoc();
    EXPECT_EQ(PageRecords(file, 2), (QStringList{QStringLiteral("PrinterSetup"), QStringLiteral("PageStart"),
                                                 QStringLiteral("SelectObject"), QStringLiteral("SelectObject"),
                                                 QStringLiteral("SelectObject")}));
    // Font, pen, brush, in that order.
    EXPECT_EQ(Selections(file, 2), (std::vector<int>{1, 2, 0}));
    // The index points at each page's printer-setup record.
    EXPECT_EQ(PageRecords(file, 1).first(), QStringLiteral("PrinterSetup"));
}

TEST(PageFileRecorder, OnlyFinishedPagesPlayWhileRecording)
{
    TIvoIvoFile file;
    Begin(file);
    file.Textout(1, 1, QStringLiteral("page 1"));
    TImageDevice device(16, 16);
    TRecordLog log;
    file.SetExporting(true);
    file.SetExportFilter(&log);
    file.PlayPage(&device, 1);  // the only page is still being recorded
    EXPECT_TRUE(log.Calls.isEmpty());
    file.NewPage();
    file.Textout(2, 2, QStringLiteral("page 2"));
    file.NewPage();
    file.Textout(3, 3, QStringLiteral("page 3"));
    const int64_t recordingAt = file.Stream()->Position();
    for (int page : {0, 1, 2, 3, 4})
        file.PlayPage(&device, page);
    EXPECT_EQ(log.Calls, (QStringList{QStringLiteral("Textout 1 1 page 1"), QStringLiteral("Textout 2 2 page 2")}));
    // Playing does not move the recording position.
    EXPECT_EQ(file.Stream()->Position(), recordingAt);
    file.Textout(4, 4, QStringLiteral("more"));
    file.EndDoc();
    log.Calls.clear();
    file.PlayPage(&device, 3);
    EXPECT_EQ(log.Calls, (QStringList{QStringLiteral("Textout 3 3 page 3"), QStringLiteral("Textout 4 4 more")}));
    // Once finished, a page outside the file is an error.
    EXPECT_THROW(file.PlayPage(&device, 4), EListError);
    EXPECT_THROW(file.PlayPage(&device, 0), EListError);
}

TEST(PageFileRecorder, EveryPageGivesBackTheSettingsRecordedForIt)
{
    TIvoIvoFile file;
    Begin(file);
    for (int page = 2; page <= 5; ++page) {
        file.IvoPrinterSetup().SetSource(page);
        file.NewPage();
    }
    TIvoPrinterSetup aps;
    // While recording the last page is not offered.
    EXPECT_TRUE(file.GetPagePrinterInfo(aps, 9));
    EXPECT_EQ(aps.Source(), 4);
    file.EndDoc();
    EXPECT_TRUE(file.GetPagePrinterInfo(aps, 7));  // a page beyond the last is the last
    EXPECT_EQ(aps.Source(), 5);
    EXPECT_TRUE(file.GetPagePrinterInfo(aps, -3));
    EXPECT_EQ(aps.Source(), 1);

    TIvoIvoFile empty;
    empty.IvoPrinterSetup().SetCopies(4);
    EXPECT_FALSE(empty.GetPagePrinterInfo(aps, 1));
    EXPECT_EQ(aps.Copies(), 4);
}

TEST(PageFilePlayer, ScalesCoordinatesToTheDeviceAndTheZoom)
{
    TIvoIvoFile file;
    Begin(file);
    file.Rectangle(100, 100, 300, 200);
    file.FillRect(Rect(10, 10, 30, 20));  // no brush yet: nothing
    TBrush brush;
    file.SetBrush(brush);
    file.FillRect(Rect(10, 10, 31, 21));
    const TPoint points[] = {{100, 200}, {-100000, 300}};
    file.PolyDrawType(ptPolygon, points, 2);
    file.DrawShapeType(dtPie, 10, 20, 30, 40, 50, 60, 70, 80);
    file.EndDoc();

    file.SetHorzScale(50);
    file.SetVertScale(50);
    EXPECT_EQ(PlayedCalls(file, 1, 96),
              (QStringList{QStringLiteral("Rectangle 50 50 150 100"), QStringLiteral("SetBrush 0"),
                           QStringLiteral("FillRect (5,5,16,11)"),
                           QStringLiteral("PolyDrawType 0 50,100 -50000,150"),
                           QStringLiteral("DrawShapeType 2 5 10 15 20 25 30 35 40")}));
    file.SetHorzScale(100);
    file.SetVertScale(200);
    // A 192-pixels-per-inch device doubles X; Y doubles again for the zoom.
    EXPECT_EQ(PlayedCalls(file, 1, 192).first(), QStringLiteral("Rectangle 200 400 600 800"));
}

TEST(PageFilePlayer, RectangleAtHalfSizeOnAnImage)
{
    TIvoIvoFile file;
    Begin(file);
    TPen pen;
    pen.SetWidth(2);
    file.SetPen(pen);
    TBrush brush;
    brush.SetStyle(bsClear);
    file.SetBrush(brush);
    file.Rectangle(100, 100, 300, 200);
    file.EndDoc();
    file.SetHorzScale(50);
    file.SetVertScale(50);
    TImageDevice device(200, 200);
    file.PlayPage(&device, 1);
    const QImage& image = device.Image();
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Drawn as (50, 50, 150, 100), with the 2-pixel pen widened to 1.
    EXPECT_TRUE(dark(50, 75));
    EXPECT_TRUE(dark(100, 50));
    EXPECT_TRUE(dark(149, 75));
    EXPECT_TRUE(dark(100, 99));
    EXPECT_FALSE(dark(48, 75));
    EXPECT_FALSE(dark(100, 75));
    EXPECT_FALSE(dark(151, 75));
    EXPECT_FALSE(dark(100, 101));
}

TEST(PageFilePlayer, ShadesOutsideTheListDrawTheMediumPattern)
{
    auto played = [](int Shade) {
        TIvoIvoFile file;
        Begin(file);
        file.ShadeRect(Rect(0, 0, 40, 40), TIvoShadePercent(Shade));
        file.EndDoc();
        TImageDevice device(40, 40);
        file.PlayPage(&device, 1);
        return device.Image();
    };
    const QImage blank = TImageDevice(40, 40).Image();
    const QImage medium = played(spMedium);
    ASSERT_NE(medium, blank);
    EXPECT_EQ(played(spNone), blank);
    for (int shade : {7, 9, 255}) {
        SCOPED_TRACE(shade);
        EXPECT_EQ(played(shade), medium);
    }
}

TEST(PageFilePlayer, TextRectIsOpaqueOnlyWithASelectedBrush)
{
    auto background = [](bool withBrush) {
        TIvoIvoFile file;
        Begin(file);
        if (withBrush) {
            TBrush brush;
            brush.SetColor(clRed);
            file.SetBrush(brush);
        }
        file.SetBkColor(clRed);
        file.TextRect(Rect(0, 0, 40, 20), 2, 2, QStringLiteral("."));
        file.EndDoc();
        TImageDevice device(50, 30);
        file.PlayPage(&device, 1);
        return device.Image().pixel(35, 15);
    };
    EXPECT_EQ(background(false), qRgb(255, 255, 255));
    EXPECT_EQ(background(true), qRgb(255, 0, 0));
}

TEST(PageFilePlayer, BarcodesNeedABrush)
{
    std::vector<TIvoBarcodeRequest> drawn;
    const TIvoBarcodeDrawer encoders = IvoDrawBarcode;
    IvoDrawBarcode = [&](HDC, const TIvoBarcodeRequest& r) { drawn.push_back(r); };
    TIvoIvoFile file;
    Begin(file);
    file.Print3of9Barcode(10, 20, 300, 40, 2, 5, false, false, QStringLiteral("NOBRUSH"));
    TBrush brush;
    file.SetBrush(brush);
    file.Print2of5Barcode(10, 20, 300, 40, 2, 5, false, true, QStringLiteral("123"));
    file.Print3of9Barcode(10, 20, 300, 40, 10, 30, true, false, QStringLiteral("INCH"));
    file.EndDoc();
    TImageDevice device(8, 8, 192, 192, DT_RASPRINTER);
    file.PlayPage(&device, 1);
    IvoDrawBarcode = encoders;
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].RecordType, rtPrint2of5Barcode);
    EXPECT_EQ(drawn[0].Left, 20);
    EXPECT_EQ(drawn[0].Height, 80);
    EXPECT_EQ(drawn[0].NarrowWidth, 4);  // pixel widths scale with the device
    EXPECT_EQ(drawn[0].Data, QStringLiteral("123"));
    EXPECT_TRUE(drawn[0].Brush);
    EXPECT_EQ(drawn[1].NarrowWidth, 10);  // thousandths of an inch stay on a printer
    EXPECT_EQ(drawn[1].WideWidth, 30);
}

TEST(PageFilePlayer, SelectingAnObjectOutsideTheTableIsAnIndexError)
{
    TIvoIvoFile file;
    Begin(file);
    file.WriteType(rtSelectObject);
    file.WriteSmallInt(3);
    file.EndDoc();
    TImageDevice device(8, 8);
    EXPECT_THROW(file.PlayPage(&device, 1), EListError);
    // The stream and the device were given back.
    EXPECT_EQ(file.Stream()->Position(), file.Stream()->Size());
}

TEST(PageFilePlayer, ApplicationRecordsPlayThroughTheFirstHandlerOfTheirCode)
{
    static QStringList seen;
    IvoAddRecordType(1000, [](HDC, TIvoIvoFile& f) {
        const TRect r = f.ReadRect();
        seen << QStringLiteral("1000 %1 %2 %3").arg(r.Right).arg(f.ReadString()).arg(f.ReadLongInt());
    });
    IvoAddRecordType(1000, [](HDC, TIvoIvoFile&) { seen << QStringLiteral("second handler"); });
    // A built-in code is never handed to an application.
    IvoAddRecordType(rtTextout, [](HDC, TIvoIvoFile&) { seen << QStringLiteral("stolen"); });

    TIvoIvoFile file;
    Begin(file);
    file.WriteType(1000);
    file.WriteRect(Rect(1, 2, 3, 4));
    file.WriteString(QStringLiteral("own"));
    file.WriteLongInt(77);
    file.Textout(0, 0, QStringLiteral("after"));
    file.WriteType(1001);  // nobody handles 1001: the page ends here
    file.WriteLongInt(5);
    file.Textout(0, 0, QStringLiteral("never"));
    file.EndDoc();

    TRecordLog log;
    TImageDevice device(8, 8);
    file.SetExporting(true);
    file.SetExportFilter(&log);
    file.PlayPage(&device, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("1000 3 own 77")});
    EXPECT_EQ(log.Calls, QStringList{QStringLiteral("Textout 0 0 after")});
    EXPECT_EQ(PageRecords(file, 1).last(), QStringLiteral("Unknown 1000"));
}

// Strings are read into storage the reader reuses; strings a handler keeps
// stay as they were read, whatever is read after them.
TEST(PageFilePlayer, StringsAHandlerKeepsStayAsTheyWereRead)
{
    static QStringList kept;
    const QStringList written = {QStringLiteral("a longer first string"), QStringLiteral("short"), QString(),
                                 QStringLiteral("the last and longest of the four strings")};
    IvoAddRecordType(1300, [](HDC, TIvoIvoFile& f) {
        for (int i = 0; i < 4; ++i)
            kept << f.ReadString();
    });
    TIvoIvoFile file;
    Begin(file);
    file.WriteType(1300);
    for (const QString& text : written)
        file.WriteString(text);
    file.Textout(0, 0, QStringLiteral("after"));
    file.EndDoc();
    TImageDevice device(8, 8);
    file.PlayPage(&device, 1);
    file.PlayPage(&device, 1);
    EXPECT_EQ(kept, written + written);
}

TEST(PageFilePlayer, HandlerReadingPastTheEndEndsThePage)
{
    static int calls = 0;
    IvoAddRecordType(1100, [](HDC, TIvoIvoFile& f) {
        ++calls;
        char16_t buffer[4] = {};
        // Only the page-end record's two bytes follow: the array's length
        // cannot be read.
        EXPECT_EQ(f.ReadPChar(buffer, 4), 0);
        EXPECT_TRUE(f.ReadFailed());
        EXPECT_EQ(f.ReadLongInt(), 0);
    });
    TIvoIvoFile file;
    Begin(file);
    file.NewPage();
    file.WriteType(1100);
    file.EndDoc();
    TImageDevice device(8, 8);
    EXPECT_NO_THROW(file.PlayPage(&device, 2));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(file.ReadFailed());  // a new play starts afresh
}

TEST(PageFilePlayer, ReplayingIntoARecorderGivesTheSameRecords)
{
    // Record every kind of drawing record once, play it into a log, and
    // compare with the calls the recording was made of.
    TIvoIvoFile file;
    Begin(file);
    TFont font;
    font.SetName(QStringLiteral("Courier New"));
    font.SetSize(10);
    file.SetFont(font);
    TPen pen;
    file.SetPen(pen);
    TBrush brush;
    file.SetBrush(brush);
    file.SetTextAlign(24);
    file.Textout(1, 2, QStringLiteral("a"));
    file.MoveTo(3, 4);
    file.LineTo(5, 6);
    const char16_t chars[] = u"pchar";
    file.PTextout(7, 8, chars, 5);
    file.ExtTextout(9, 10, 4, Rect(1, 1, 2, 2), chars, 2);
    file.TextRect(Rect(0, 0, 5, 5), 1, 1, QStringLiteral("tr"));
    file.RoundRect(1, 2, 3, 4, 5, 6);
    file.Ellipse(1, 2, 3, 4);
    file.ShadeRect(Rect(1, 2, 3, 4), spMedium);
    file.SetBkColor(clBlue);
    TMemoryStream rtf;
    rtf.WriteBuffer("{\\rtf1 x}", 9);
    file.RtfDraw(Rect(1, 2, 3, 4), &rtf, 0, 5, true);
    file.DrawCheckBox(Rect(1, 2, 3, 4), acsCheck, clGreen, 2);
    TMemoryStream empty;
    file.DrawBitmap(1, 1, &empty);  // nothing recorded for an empty stream
    file.Draw(1, 1, nullptr);       // nor for a missing graphic
    file.EndDoc();

    EXPECT_EQ(PlayedCalls(file, 1),
              (QStringList{
                  QStringLiteral("SetLogFont Courier New 10"), QStringLiteral("SetPen 1"), QStringLiteral("SetBrush 0"),
                  QStringLiteral("SetTextAlign 24"), QStringLiteral("Textout 1 2 a"), QStringLiteral("MoveTo 3 4"),
                  QStringLiteral("LineTo 5 6"), QStringLiteral("PTextout 7 8 pchar"),
                  QStringLiteral("ExtTextout 9 10 4 (1,1,2,2) pc"), QStringLiteral("TextRect (0,0,5,5) 1 1 tr"),
                  QStringLiteral("RoundRect 1 2 3 4 5 6"), QStringLiteral("Ellipse 1 2 3 4"),
                  QStringLiteral("ShadeRect (1,2,3,4) 4"), QStringLiteral("SetBkColor 16711680"),
                  QStringLiteral("RtfDraw (1,2,3,4) 9 0 5 1"), QStringLiteral("DrawCheckBox (1,2,3,4) 1 32768 2")}));

    // The rich-text record's size field counts itself and what follows; its
    // document is stored apart.
    TGrabRtf grab;
    file.VisitPage(1, grab);
    EXPECT_EQ(grab.Record.Size, 25);
    EXPECT_EQ(file.RichTextDocument(grab.Record.Document), QByteArray("{\\rtf1 x}"));
}

TEST(PageFileRecorder, TooManyPointsOrObjectsAreRefused)
{
    TIvoIvoFile file;
    Begin(file);
    std::vector<TPoint> points(40000);
    EXPECT_THROW(file.PolyDrawType(ptPolygon, points.data(), int(points.size())), EInvalidOperation);
    TPen pen;
    for (int i = 0; i < 32768; ++i) {
        pen.SetColor(TColor(i));
        file.SetPen(pen);
    }
    pen.SetColor(TColor(40000));
    EXPECT_THROW(file.SetPen(pen), EInvalidOperation);
    file.EndDoc();
}

TEST(PageFileRecorder, RecordingBeforeBeginDocIsRefused)
{
    TIvoIvoFile file;
    EXPECT_THROW(file.Textout(1, 1, QStringLiteral("x")), EInvalidOperation);
    EXPECT_THROW(file.WriteLongInt(1), EInvalidOperation);
    EXPECT_THROW(file.NewPage(), EInvalidOperation);
    EXPECT_THROW(file.EndDoc(), EInvalidOperation);
    TImageDevice device(8, 8);
    EXPECT_NO_THROW(file.PlayPage(&device, 1));  // an empty file has nothing to play
    TIvoPrinterSetup setup;
    EXPECT_FALSE(file.GetPagePrinterInfo(setup, 1));
}

TEST(PageFileRecorder, RecordNamesComeFromTheOneList)
{
    EXPECT_EQ(IvoRecordTypeName(21), QStringLiteral("Textout"));
    EXPECT_EQ(IvoRecordTypeName(101), QStringLiteral("PrinterSetup"));
    EXPECT_EQ(IvoRecordTypeName(22), QString());
    EXPECT_TRUE(IvoIsBuiltInRecordType(45));
    EXPECT_FALSE(IvoIsBuiltInRecordType(36));
    EXPECT_EQ(int(rtPolyDrawType), 43);
}
