/*
 * Exercises the guide's output snippets on a two-name report that the fixture builds fresh for
 * each test. Each output is judged by its effect: a PDF file's first bytes, an RTF file's header
 * and body, a new visible top-level window, or one more job in the Office queue.
 */
#include "guide/run.inc"

#include "guide_support.h"

#include "printing/printer_spooler.h"

#include <ivo/host/printers.h>
#include <ivo/preview/ivoview.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {
#include "guide/build_report.inc"
}

using namespace guide_test;

namespace {

// Reads at most Size bytes. A file that cannot be opened gives an empty array, so the comparisons
// fail instead of the test throwing.
QByteArray Head(const QString& FileName, int Size)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.read(Size) : QByteArray();
}

class GuideRun : public testing::Test {
protected:
    QTemporaryDir dir;
    ivo::TComponent form{nullptr};
    // Members are initialised in declaration order, so form exists before the report is built into
    // it.
    ivo::TKelReport* report = BuildNameList(form, Names(form, {"Anna", "Ben"}));
};

TEST_F(GuideRun, SavePdfWritesADocument)
{
    SavePdf(*report, dir.filePath("names.pdf"));
    EXPECT_EQ(Head(dir.filePath("names.pdf"), 5), "%PDF-");
}

TEST_F(GuideRun, SaveRtfWritesADocument)
{
    SaveRtf(*report, dir.filePath("names.rtf"));
    // Reads up to 100000 bytes so that the name in the body is reached, not only the RTF header.
    const QByteArray rtf = Head(dir.filePath("names.rtf"), 100000);
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(20).toStdString();
    EXPECT_TRUE(rtf.contains("Anna"));
}

TEST_F(GuideRun, PreviewStaysOpenAfterTheRun)
{
    // Tests run offscreen, where the viewer is not installed by itself.
    ivo::IvoInstallViewer();
    // The viewer is the visible top-level widget absent from this list taken before the preview.
    const QWidgetList before = QApplication::topLevelWidgets();
    ShowPreview(*report);
    QWidget* viewer = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!before.contains(widget) && widget->isVisible())
            viewer = widget;
    ASSERT_NE(viewer, nullptr);
    viewer->close();
}

TEST_F(GuideRun, PrintGoesToTheDefaultPrinter)
{
    IVO_REQUIRE_SPOOLER();
    // The queue length is taken before printing, so jobs already spooled do not affect the check.
    const size_t before = ivo::SpooledJobs("Office").size();
    PrintReport(*report, false);
    EXPECT_EQ(ivo::SpooledJobs("Office").size(), before + 1);
    ivo::SetPrinterServer(QString());
}

}  // namespace
