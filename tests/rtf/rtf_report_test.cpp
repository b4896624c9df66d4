// Reports run with the rich-text output type, read back with unrtf.

#include "rtf/kelrtf.h"

#include "engine/kelrep.h"
#include "host/sysutils.h"
#include "rtf_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::FileBytes;
using test::ReportForm;
using test::UnrtfText;

// Replaces whatever is at Path with Bytes; tests use it to plant an older document that a run must
// leave untouched.
void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

// A rich-text report whose bands have no height of their own unless a test
// gives them one, so only the bands that hold labels make paragraphs.
class RtfReportTest : public ::testing::Test {
protected:
    // Dir is declared before Path, so it already exists when Path's initializer asks it for a file
    // name; each test gets its own folder, which QTemporaryDir removes with the fixture.
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("report.rtf"));
    ReportForm R;

    RtfReportTest()
    {
        R.Page->SetOutputType(otRichText);
        R.Page->SetRtfFile(Path);
        // Every band starts at height zero, so only bands that a test gives a height end their
        // output with a paragraph break.
        for (TKelBand* band : {R.Page->Head(), R.Page->PageHead(), R.Page->Detail(), R.Page->PageFoot(),
                               R.Page->Foot()})
            band->SetHeight(0);
        // The head is made visible so that a label placed in it prints; the other bands keep their
        // own visibility.
        R.Page->Head()->SetVisible(true);
    }

    // Three records in a fixed order; the accented name means every test using them also checks
    // that a non-ASCII character survives the round trip through unrtf.
    void AddOrders()
    {
        R.AddOrder(1, QStringLiteral("Ada"), 12.5);
        R.AddOrder(2, QStringLiteral("Brian"), 7);
        R.AddOrder(3, QStringLiteral("Chloé"), 30.25);
    }

    // The report must have run and closed its file before unrtf reads it back, so Run comes first.
    QString RunText()
    {
        R.Report->Run();
        return UnrtfText(Path);
    }
};

TEST_F(RtfReportTest, BandsAreParagraphsAndLabelsTabbedRuns)
{
    AddOrders();
    R.Page->Head()->SetHeight(20);
    // The title sits 96 pixels (one inch) in, so it needs a tab to reach its stop, hence the
    // leading tab in the expected text.
    R.Text(R.Page->Head(), QStringLiteral("Orders"), 96, 0, 200);
    R.Page->Detail()->SetHeight(20);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")), 0, 0, 150);
    TKelvarlabel* amount = R.Value(R.Page->Detail(), R.Field(QStringLiteral("Amount")), 300, 0, 96);
    // Right alignment makes the stop a right tab at the label's right edge (300 + 96 = 396 pixels)
    // rather than a left tab at its start.
    amount->SetAlignHorizontal(laRight);
    // The customer stands at the band's left edge: at the margin, without
    // a tab or a stop.
    EXPECT_EQ(RunText(), QStringLiteral("\tOrders\n"
                                        "Ada\t12.5\n"
                                        "Brian\t7\n"
                                        "Chloé\t30.25\n"));
    const QByteArray document = FileBytes(Path);
    // 96 pixels at 96 per inch is an inch: 1440 twips. The amount's right
    // edge at 396 pixels is 5940 twips, a right tab.
    EXPECT_TRUE(document.contains("\\tx1440 ")) << document.constData();
    EXPECT_TRUE(document.contains("\\fs16 \\tqr\\tx5940 Ada")) << document.constData();
    EXPECT_FALSE(document.contains("\\tx0 ")) << document.constData();
}

TEST_F(RtfReportTest, LabelTextComesBackExactly)
{
    R.AddOrder(1, QStringLiteral("Ada"), 1);
    R.Page->Head()->SetHeight(20);
    // Backslashes, braces and text that looks like a control word must be escaped, and the emoji
    // lies beyond 16 bits, so it comes back as two units that DecodeUnitEntities joins again.
    const QString text = QStringLiteral("C:\\reports {draft} \\b0 Ελληνικά 中文 \U0001F600");
    R.Text(R.Page->Head(), text, 0, 0, 600);
    EXPECT_EQ(RunText(), text + QStringLiteral("\n"));
}

TEST_F(RtfReportTest, StylesCoverTheTextButNotTheTabBeforeIt)
{
    R.AddOrder(1, QStringLiteral("Ada"), 1);
    R.Page->Head()->SetHeight(20);
    // Labels at 0, 300 and 500 pixels give two tabs; each style must close before the tab that
    // follows its text.
    TKelTextLabel* bold = R.Text(R.Page->Head(), QStringLiteral("Bold"), 0);
    bold->Font()->SetStyle(TFontStyles{fsBold});
    TKelTextLabel* underlined = R.Text(R.Page->Head(), QStringLiteral("Under"), 300);
    underlined->Font()->SetStyle(TFontStyles{fsUnderline});
    R.Text(R.Page->Head(), QStringLiteral("Plain"), 500);
    const QString text = RunText();
    EXPECT_EQ(text, QStringLiteral("<b>Bold</b>\t<u>Under</u>\tPlain\n"));
}

TEST_F(RtfReportTest, AWrappedLabelWritesOneRowPerLine)
{
    // The notes hold two line breaks, so the wrapped label needs three rows; the second and third
    // rows start with a tab because the customer column has nothing more to print.
    R.AddOrder(1, QStringLiteral("Ada"), 1, QStringLiteral("first line\nsecond line\nthird"));
    R.Page->Detail()->SetHeight(20);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")), 0, 0, 80);
    TKelvarlabel* notes = R.Value(R.Page->Detail(), R.Field(QStringLiteral("Notes")), 200, 0, 300);
    notes->SetWrapText(true);
    EXPECT_EQ(RunText(), QStringLiteral("Ada\tfirst line\n\tsecond line\n\tthird\n"));
}

TEST_F(RtfReportTest, ABandWithNewPageBreaksBeforeEveryPrintButTheFirst)
{
    AddOrders();
    R.Page->Detail()->SetHeight(20);
    // With three records this gives two page breaks, one before Brian and one before Chloé.
    R.Page->Detail()->SetNewPage(true);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    EXPECT_EQ(RunText(), QStringLiteral("Ada\n<page>Brian\n<page>Chloé\n"));
}

TEST_F(RtfReportTest, ABandOfHeightZeroWritesNoParagraphBreak)
{
    AddOrders();
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    // Without paragraph breaks the records' texts are one paragraph, kept
    // apart by tabs.
    EXPECT_EQ(RunText(), QStringLiteral("Ada\tBrian\tChloé"));
}

TEST_F(RtfReportTest, TheDocumentTakesTheFormsPaperAndMargins)
{
    R.AddOrder(1, QStringLiteral("Ada"), 1);
    TKelPageSetup* setup = R.Page->PageSetup();
    // 6 by 9 inches at 1440 twips per inch gives 8640 by 12960; the left margin of 1 inch is 1440
    // and the top of 0.75 is 1080, while the right and bottom margins are left unset here and come
    // out as 720.
    setup->SetWidth(6);
    setup->SetHeight(9);
    setup->SetLeftMargin(1);
    setup->SetTopMargin(0.75);
    R.Report->Run();
    const QByteArray document = FileBytes(Path);
    EXPECT_TRUE(document.contains("\\paperw8640\\paperh12960")) << document.constData();
    EXPECT_TRUE(document.contains("\\margl1440\\margr720\\margt1080\\margb720 ")) << document.constData();
}

TEST_F(RtfReportTest, AnAbortedRunLeavesACompleteDocumentOfWhatItWrote)
{
    AddOrders();
    R.Page->Detail()->SetHeight(20);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    int printed = 0;
    R.Page->Detail()->OnAfterPrint = [&](TKelBand*) {
        // The abort is raised after the second detail band has printed, so Chloé never prints, yet
        // the document is still closed with its final brace.
        if (++printed == 2)
            R.Page->SetAbortPrinting(true);
    };
    EXPECT_EQ(RunText(), QStringLiteral("Ada\nBrian\n"));
    EXPECT_TRUE(FileBytes(Path).endsWith("}"));
}

TEST_F(RtfReportTest, ACancelledRunLeavesTheOlderDocument)
{
    WriteFile(Path, "older document");
    AddOrders();
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    // Cancelling after the first band discards the run: the older file keeps its bytes, and the
    // folder holds no other file.
    R.Page->Detail()->OnAfterPrint = [&](TKelBand*) { R.Report->SetCancelPrintJob(true); };
    R.Report->Run();
    EXPECT_EQ(FileBytes(Path), QByteArray("older document"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.rtf")});
}

TEST_F(RtfReportTest, AReportThatQuitsWithoutDataWritesNoDocument)
{
    WriteFile(Path, "older document");
    // No records are added, so with NoDataQuit set the run ends before any document replaces the
    // older one.
    R.Page->SetNoDataQuit(true);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    R.Report->Run();
    EXPECT_EQ(FileBytes(Path), QByteArray("older document"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.rtf")});
}

TEST_F(RtfReportTest, ADocumentThatCannotBeCreatedIsTheRunsError)
{
    const QString missing = Dir.filePath(QStringLiteral("no/such/folder/report.rtf"));
    R.Page->SetRtfFile(missing);
    AddOrders();
    try {
        R.Report->Run();
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(missing)) << E.Message().toStdString();
    }
    // The error must also leave the report no longer printing.
    EXPECT_FALSE(R.Report->Printing());
}

TEST_F(RtfReportTest, AWriteErrorIsTheRunsError)
{
    const QString folder = Dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    R.Page->SetRtfFile(folder + QStringLiteral("/report.rtf"));
    AddOrders();
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    // Removing the folder once the first band has printed makes a later write fail partway through
    // the run; the error must name the document.
    R.Page->Detail()->OnAfterPrint = [&](TKelBand*) { QDir(folder).removeRecursively(); };
    try {
        R.Report->Run();
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("report.rtf"))) << E.Message().toStdString();
    }
}

// A row before the first would never come: the label prints in the first.
TEST_F(RtfReportTest, ALabelWithANegativeRowPrintsInTheFirstRow)
{
    R.AddOrder(1, QStringLiteral("Ada"), 1);
    R.Page->Detail()->SetHeight(20);
    // Row -1 lies before the first row, so the label is placed in the first row instead.
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")))->SetRow(-1);
    EXPECT_EQ(RunText(), QStringLiteral("Ada\n"));
}

TEST_F(RtfReportTest, WithoutAFileNameTheDocumentIsIvoRtf)
{
    R.Page->SetRtfFile(QString());
    R.AddOrder(1, QStringLiteral("Ada"), 1);
    R.Value(R.Page->Detail(), R.Field(QStringLiteral("Customer")));
    const QString saved = QDir::currentPath();
    // Without a file name the document is written to the current directory, so the test points
    // that directory at its own temporary folder and then restores it.
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    R.Report->Run();
    QDir::setCurrent(saved);
    EXPECT_EQ(UnrtfText(Dir.filePath(QStringLiteral("IvoRtf.rtf"))), QStringLiteral("Ada"));
}

}  // namespace
}  // namespace ivo
