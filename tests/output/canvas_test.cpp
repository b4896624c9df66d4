// The output and its canvas across their four destinations.

#include "pagefile_support.h"

#include "host/sysutils.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// Destination and resolution are set before BeginDoc. A test that needs a printer job attaches it
// before calling this.
void RecordInto(TIvoOutput& Output, TIvoDestination Destination)
{
    Output.SetDestination(Destination);
    Output.SetPixelsPerInchX(96);
    Output.SetPixelsPerInchY(96);
    Output.BeginDoc();
}

// Draws one of everything the canvas offers.
void DrawEverything(TIvoCanvas& C)
{
    TFont font;
    font.SetSize(14);
    C.SetFont(font);
    C.SetTextAlign(0);
    C.Textout(1, 1, QStringLiteral("x"));
    C.MoveTo(1, 1);
    C.LineTo(5, 5);
    C.Rectangle(1, 1, 5, 5);
    C.FillRect(Rect(1, 1, 3, 3));
    C.Ellipse(1, 1, 9, 9);
    C.Pie(1, 1, 9, 9, 1, 1, 9, 9);
    C.Polyline({{1, 1}, {2, 2}});
    C.ShadeRect(Rect(0, 0, 4, 4), spLight);
}

}  // namespace

// The job is attached but never used: with adNoWhere no page file exists, and no page is started,
// aborted or ended on the job.
TEST(IvoCanvas, NoWhereLeavesNoTrace)
{
    TIvoOutput output;
    TImagePrintJob job(50, 50, 96);
    output.SetPrinter(&job);
    RecordInto(output, adNoWhere);
    DrawEverything(output.IvoCanvas());
    output.NewPage();
    output.Abort();  // behaves as EndDoc, which does nothing here
    EXPECT_EQ(output.IvoFile(), nullptr);
    EXPECT_EQ(job.PagesStarted, 0);
    EXPECT_EQ(job.Aborted, 0);
    EXPECT_EQ(job.Ended, 0);
}

// The output starts out aimed at the printer, and the canvas starts with the same destination.
TEST(IvoCanvas, SettingTheSameDestinationChangesNothing)
{
    TIvoOutput output;
    EXPECT_EQ(output.Destination(), adPrinter);
    EXPECT_EQ(output.IvoCanvas().Destination(), adPrinter);
    output.SetDestination(adPreview);
    EXPECT_EQ(output.IvoCanvas().Destination(), adPreview);
    output.IvoCanvas().SetDestination(adNoWhere);  // the canvas's own mirror
    // Setting the output to the destination it already has does not push that value to the canvas
    // again, so the canvas keeps its own adNoWhere.
    output.SetDestination(adPreview);
    EXPECT_EQ(output.IvoCanvas().Destination(), adNoWhere);
    // A new output reports CreateFile as true.
    EXPECT_TRUE(output.CreateFile());
}

TEST(IvoCanvas, RecordingAndItsSpecialCases)
{
    TIvoOutput output;
    RecordInto(output, adIvoFile);  // no file name: nothing is written
    TIvoCanvas& canvas = output.IvoCanvas();
    canvas.Textout(5, 6, QString());  // an empty text is still recorded
    // The null pictures, the empty bitmap stream and the empty rich text leave no record. The
    // expected page shows only the setup, the page start, the empty Textout and one font
    // selection.
    canvas.Draw(0, 0, nullptr);
    canvas.StretchDraw(Rect(0, 0, 1, 1), nullptr);
    TMemoryStream empty;
    canvas.DrawBitmap(0, 0, &empty);
    canvas.StretchDrawBitmap(Rect(0, 0, 1, 1), nullptr);
    canvas.RtfDraw(Rect(0, 0, 1, 1), &empty, 0, 0, false);
    // 45 degrees is stored in tenths, so the escapement is 450 in both the canvas font and the
    // last object in the file's table; that font is the closing SelectObject.
    canvas.SetFontAngle(45);
    output.EndDoc();
    ASSERT_NE(output.IvoFile(), nullptr);
    // With no file name nothing is written to disk. After EndDoc the file has stopped running and
    // reports 100 percent, and so does the output.
    EXPECT_FALSE(output.IvoFile()->CreateFile());
    EXPECT_FALSE(output.IvoFile()->Running());
    EXPECT_EQ(output.IvoFile()->PercentDone(), 100.0f);
    EXPECT_EQ(output.LoadPercent(), 100.0f);
    EXPECT_EQ(canvas.LogFont().lfEscapement, 450);
    EXPECT_EQ(output.IvoFile()->Objects().back()->LogFont.Escapement, 450);
    EXPECT_EQ(PageRecords(*output.IvoFile(), 1),
              (QStringList{QStringLiteral("PrinterSetup"), QStringLiteral("PageStart"), QStringLiteral("Textout"),
                           QStringLiteral("SelectObject")}));
}

// The canvas hands a changed font (and pen) to the recording twice; with
// nothing drawn between, the second selection is left out of the file.
TEST(IvoCanvas, AFontChangeIsRecordedOnce)
{
    TIvoOutput output;
    RecordInto(output, adPreview);  // no viewer factory: the output keeps the file
    TFont font;
    font.SetName(QStringLiteral("Times New Roman"));
    output.IvoCanvas().SetFont(font);
    TPen pen;
    pen.SetWidth(3);
    output.IvoCanvas().SetPen(pen);
    output.EndDoc();
    TIvoIvoFile& file = *output.IvoFile();
    // mid(2) drops the PrinterSetup and PageStart that open the page, leaving one selection for
    // the font and one for the pen.
    EXPECT_EQ(PageRecords(file, 1).mid(2),
              (QStringList{QStringLiteral("SelectObject"), QStringLiteral("SelectObject")}));
    EXPECT_EQ(PlayedCalls(file, 1),
              (QStringList{QStringLiteral("SetLogFont Times New Roman 8"), QStringLiteral("SetPen 3")}));
    // Two table entries: the font and the pen, each described once.
    EXPECT_EQ(file.Objects().size(), 2u);
}

// The canvas selects the entry it recorded a font in again while nothing
// changed; a font selected in the file by someone else, and the file begun
// anew (its object table emptied), make it describe the font again.
TEST(IvoCanvas, AFontRecordedAgainAfterTheFileChangedIsTheCanvasFont)
{
    TIvoOutput output;
    TFont times;
    times.SetName(QStringLiteral("Times New Roman"));
    TFont courier;
    courier.SetName(QStringLiteral("Courier New"));
    const QStringList expected{QStringLiteral("SetLogFont Courier New 8"), QStringLiteral("Textout"),
                               QStringLiteral("SetLogFont Times New Roman 8"), QStringLiteral("Textout")};
    RecordInto(output, adPreview);
    TIvoCanvas& canvas = output.IvoCanvas();
    TIvoIvoFile& file = *output.IvoFile();
    canvas.SetFont(times);
    canvas.Textout(1, 1, QStringLiteral("x"));
    // The first round continues the document already begun. The second restarts the same file,
    // which empties its object table. In both rounds the canvas must describe Times again and not
    // select an entry by a number that no longer holds it.
    for (int document = 0; document < 2; ++document) {
        SCOPED_TRACE(document);
        if (document == 1)
            file.BeginDoc();  // the same file, its entries numbered from 0 again
        // Selecting Courier on the file directly changes the file's current font behind the
        // canvas, whose own font is still Times.
        file.SetFont(courier);
        canvas.Textout(1, 1, QStringLiteral("x"));
        canvas.SetFont(times);
        canvas.Textout(1, 1, QStringLiteral("x"));
        file.EndDoc();
        QStringList calls = PlayedCalls(file, 1);
        // Each Textout line is cut down to its kind so only the order of fonts and text counts.
        // Only the last four calls are compared because what comes before them differs between the
        // rounds.
        calls.replaceInStrings(QRegularExpression(QStringLiteral("^Textout.*")), QStringLiteral("Textout"));
        EXPECT_EQ(calls.mid(calls.size() - 4), expected);
    }
}

TEST(IvoCanvas, NewPagesCarryTheOutputsPrinterSetupAndProgress)
{
    TIvoOutput output;
    output.SetDescription(QStringLiteral("Pages"));
    RecordInto(output, adIvoFile);
    output.IvoPrinterSetup().SetOrientation(2);
    // The orientation and progress set before NewPage reach the new page: the file reports 40
    // percent done, and page 2's setup reads orientation 2.
    output.SetLoadPercent(40);
    output.NewPage();
    EXPECT_EQ(output.IvoFile()->PercentDone(), 40.0f);
    EXPECT_EQ(output.IvoFile()->PageCount(), 2);
    TIvoPrinterSetup page2;
    output.EndDoc();
    EXPECT_TRUE(output.IvoFile()->GetPagePrinterInfo(page2, 2));
    EXPECT_EQ(page2.Orientation(), 2);
    EXPECT_EQ(output.IvoFile()->Description(), QStringLiteral("Pages"));
    // TakeIvoFile moves ownership out: the output is left with no file, and the taken file still
    // holds both pages.
    std::unique_ptr<TIvoIvoFile> taken = output.TakeIvoFile();
    EXPECT_EQ(output.IvoFile(), nullptr);
    EXPECT_EQ(taken->PageCount(), 2);
}

TEST(IvoCanvas, EveryDocumentStartsWithThePrinterSetupItWasGiven)
{
    // As in a two-pass report: the first pass draws nowhere and, like every
    // pass, clears the marks after each page and may change a page's
    // settings; the second pass still records the paper it was given.
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort);
        TIvoOutput output;
        TIvoPrinterSetup a4;
        a4.SetPaperSize(9);
        a4.SetLength(297 / 25.4);
        a4.SetWidth(210 / 25.4);
        output.SetIvoPrinterSetup(a4);
        RecordInto(output, adNoWhere);
        // The first pass ends a page, wipes and changes the output's setup, and starts the next
        // page.
        output.EndPage();
        output.IvoPrinterSetup().ClearSettings();
        output.IvoPrinterSetup().SetOrientation(2);
        output.StartPage();
        if (abort)
            output.Abort();
        else
            output.EndDoc();
        // After EndDoc or Abort, the setup is again the one SetIvoPrinterSetup gave: the paper
        // length is still set and the orientation is 1, not 2.
        EXPECT_TRUE(output.IvoPrinterSetup().IsSet(apsPaperLength));
        EXPECT_EQ(output.IvoPrinterSetup().Orientation(), 1);

        RecordInto(output, adIvoFile);
        output.EndDoc();
        // Saving and reloading checks that A4, 297 by 210 mm stored in inches, comes back within
        // 0.1 mm on page 1 and in the file's own setup.
        TMemoryStream saved;
        output.IvoFile()->SaveToStream(saved);
        TIvoIvoFile loaded;
        loaded.LoadFromStream(saved);
        TIvoPrinterSetup page1;
        EXPECT_TRUE(loaded.GetPagePrinterInfo(page1, 1));
        EXPECT_NEAR(page1.Length() * 25.4, 297, 0.1);
        EXPECT_NEAR(page1.Width() * 25.4, 210, 0.1);
        EXPECT_NEAR(loaded.IvoPrinterSetup().Length() * 25.4, 297, 0.1);
    }
}

TEST(IvoCanvas, AbortOfAFileRunStillWritesThePages)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("aborted.ivo"));
    TIvoOutput output;
    output.SetFileName(name);
    RecordInto(output, adIvoFile);
    output.IvoCanvas().Textout(1, 1, QStringLiteral("kept"));
    output.NewPage();
    // Abort on a page-file run still writes the named file; both pages are in it, and page 1 plays
    // back its text.
    output.Abort();
    TIvoIvoFile loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.PageCount(), 2);
    EXPECT_EQ(PlayedCalls(loaded, 1), QStringList{QStringLiteral("Textout 1 1 kept")});
}

TEST(IvoCanvas, PreviewHandsThePageFileToTheViewer)
{
    struct TFakeViewer : TIvoOutputViewer {
        TIvoIvoFile* Shown = nullptr;
        std::unique_ptr<TIvoIvoFile> Owned;
        QStringList Steps;
        void SetIvoFile(TIvoIvoFile* F) override { Shown = F; Steps << QStringLiteral("file"); }
        void AdoptIvoFile(std::unique_ptr<TIvoIvoFile> F) override { Owned = std::move(F); Steps << QStringLiteral("adopt"); }
        void SetGenerating(bool V) override { Steps << (V ? QStringLiteral("generating") : QStringLiteral("done")); }
        void Show() override { Steps << QStringLiteral("show"); }
    } viewer;
    // The factory is used while the document begins and is cleared right after, so later tests do
    // not get this stack viewer.
    IvoCreateViewer = [&] { return &viewer; };
    TIvoOutput output;
    RecordInto(output, adPreview);
    IvoCreateViewer = nullptr;
    EXPECT_EQ(output.IvoViewer(), &viewer);
    EXPECT_EQ(viewer.Shown, output.IvoFile());
    // EndDoc passes the file to the viewer as owner: the output's pointer becomes null, and the
    // viewer now owns the same file it was shown.
    output.EndDoc();
    EXPECT_EQ(output.IvoFile(), nullptr);
    ASSERT_NE(viewer.Owned, nullptr);
    EXPECT_EQ(viewer.Owned.get(), viewer.Shown);
    EXPECT_EQ(viewer.Steps, (QStringList{QStringLiteral("generating"), QStringLiteral("file"), QStringLiteral("show"),
                                         QStringLiteral("adopt"), QStringLiteral("done")}));
}

TEST(IvoCanvas, PrinterRunDrawsOnTheJobsDevice)
{
    TImagePrintJob job(300, 300, 96);
    TIvoOutput output;
    output.SetPrinter(&job);
    output.BeginDoc();
    // No description was set, so the job gets the default title.
    EXPECT_EQ(job.Title, QStringLiteral("Untitled Report"));
    EXPECT_EQ(output.Handle(), job.Device.get());
    EXPECT_EQ(output.IvoCanvas().Handle(), job.Device.get());
    TBrush brush;
    brush.SetColor(clBlue);
    output.IvoCanvas().SetBrush(brush);
    output.IvoCanvas().FillRect(Rect(10, 10, 20, 20));
    output.IvoCanvas().Textout(0, 0, QString());  // draws nothing, records nothing
    // Direct drawing lands on the job's image at once: the blue fill covers pixel 15,15.
    EXPECT_EQ(job.Device->Image().pixel(15, 15), qRgb(0, 0, 255));
    // NewPage ends one page on the job and starts the next, so one page has ended and two have
    // started.
    output.NewPage();
    EXPECT_EQ(job.PagesEnded, 1);
    EXPECT_EQ(job.PagesStarted, 2);
    // This job gives the new page a device of its own; the canvas follows
    // it with its brush.
    EXPECT_EQ(output.IvoCanvas().Handle(), job.Device.get());
    output.IvoCanvas().FillRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(job.Device->Image().pixel(15, 15), qRgb(0, 0, 255));
    // An error the job reports at EndDoc is stored in ExceptionText, and the canvas is left
    // without a device.
    job.EndError = QStringLiteral("paper jam");
    output.EndDoc();  // the job's error is kept, not raised
    EXPECT_EQ(output.ExceptionText(), QStringLiteral("paper jam"));
    EXPECT_EQ(output.IvoCanvas().Handle(), nullptr);
}

TEST(IvoCanvas, PrintOffsetsMoveEverythingOnThePrinter)
{
    TImagePrintJob job(1200, 1200, 600);
    TIvoOutput output;
    output.SetPrinter(&job);
    int offsetCalls = 0;
    OnPrintOffset = [&] { ++offsetCalls; };
    // The offset is converted to the device's 600 dpi: 300 units become a viewport origin of 600
    // pixels, so logical 0,0 maps to device 600,0.
    PrintOffsetX = 300;  // one inch at 1/300 inch
    output.BeginDoc();
    // The offset is taken during BeginDoc. Both globals are reset at once so other tests see no
    // offset, and the callback ran exactly once.
    PrintOffsetX = 0;
    OnPrintOffset = nullptr;
    EXPECT_EQ(offsetCalls, 1);
    EXPECT_EQ(output.PixelsPerInchX(), 600);
    EXPECT_EQ(job.Device->GetViewportOrgEx(), (TPoint{600, 0}));
    EXPECT_EQ(job.Device->LPtoDP(TPoint{0, 0}), (TPoint{600, 0}));
    output.EndDoc();
}

TEST(IvoCanvas, RecordedAndDirectDrawingGiveTheSamePicture)
{
    auto draw = [](TIvoCanvas& C) {
        TPen pen;
        pen.SetColor(clRed);
        pen.SetWidth(3);
        C.SetPen(pen);
        TBrush brush;
        brush.SetColor(clYellow);
        C.SetBrush(brush);
        C.Rectangle(10, 10, 90, 60);
        C.Ellipse(20, 20, 50, 50);
        C.MoveTo(0, 99);
        C.LineTo(99, 0);
        C.FillRect(Rect(60, 70, 80, 90));
    };
    TImagePrintJob job(100, 100, 96);
    TIvoOutput direct;
    direct.SetPrinter(&job);
    direct.BeginDoc();
    draw(direct.IvoCanvas());
    // The image is copied before EndDoc, so the comparison does not depend on the job's device
    // after the document ends.
    const QImage expected = job.Device->Image().copy();
    direct.EndDoc();

    TIvoOutput recorded;
    RecordInto(recorded, adIvoFile);
    draw(recorded.IvoCanvas());
    recorded.EndDoc();
    TImageDevice device(100, 100);
    // Page 1 of the recording is played onto a fresh 100 by 100 device. After a format conversion
    // it must match the direct picture pixel for pixel.
    recorded.IvoFile()->PlayPage(&device, 1);
    EXPECT_EQ(device.Image().convertToFormat(expected.format()), expected);
}
