// The designer as the user sees it. The FormDesignerOnXvfb test runs these
// under Xvfb, where the windows are real and the screen is grabbed; the
// shots are kept in the build folder (or in IVO_SCREENSHOT_DIR).

#include "designer_support.h"

#include "cli/tool_process.h"
#include "formdesigner/palette.h"
#include "host/designintf.h"
#include "labels/kelctrl.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Click;
using test::RectOf;

QString ScreenshotFile(const QString& Name)
{
    const QByteArray dir = qgetenv("IVO_SCREENSHOT_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral(IVO_SCREENSHOT_DIR_DEFAULT) : QString::fromLocal8Bit(dir)).filePath(Name);
}

// What the window shows: the screen's pixels on a display, else its own painting.
QImage Shot(QWidget* Widget)
{
    if (!TApplication::HasDisplay())
        return Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = Widget->mapToGlobal(QPoint(0, 0));
    return Widget->screen()
        ->grabWindow(0, origin.x(), origin.y(), Widget->width(), Widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int PixelsOf(const QImage& Image, const QRect& Area, QRgb Colour)
{
    int count = 0;
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF))
                ++count;
    return count;
}

class DesignerOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnregisterDesignTime();
        RegisterComponents(QStringLiteral("Report"), {&TKelTextLabel::StaticClassInfo(), &TKelvarlabel::StaticClassInfo()});
    }
    void TearDown() override { UnregisterDesignTime(); }
};

TEST_F(DesignerOnScreen, TheOrdersFormShowsItsReportWithBandsAndLabels)
{
    TDesignerWindow window;
    ASSERT_TRUE(window.OpenFile(test::ExampleFile("orders.kfm")));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TDesignSurface& surface = *window.Surface();
    surface.SelectComponent(surface.GetComponent(QStringLiteral("DetailBand")));
    QCoreApplication::processEvents();

    const QImage shot = Shot(&window);
    const QString file = ScreenshotFile(QStringLiteral("ivodesigner-orders.png"));
    EXPECT_TRUE(shot.save(file)) << file.toStdString();

    // The page is white and the labels' text dark on it; the selected band
    // has its black grab handles.
    QWidget* form = surface.FormWidget();
    const QPoint formOrigin = form->mapTo(&window, QPoint(0, 0));
    const QRect page = RectOf(surface, QStringLiteral("ReportPage")).translated(formOrigin).intersected(
        surface.viewport()->geometry().translated(surface.mapTo(&window, QPoint(0, 0))));
    EXPECT_GT(PixelsOf(shot, page, qRgb(255, 255, 255)), page.width() * page.height() / 4);
    const QRect band = surface.VisibleRect(test::Named(surface, QStringLiteral("DetailBand"))).translated(formOrigin);
    const QRect handle = TDesignSurface::HandleRect(band, ghBottomRight);
    EXPECT_GT(PixelsOf(shot, handle, qRgb(0, 0, 0)), 10);
}

// The must-show script: open the invoices form, drop a text label on the
// detail band, give it a caption in the inspector, save, and run the saved
// form with the ivo tool: the caption prints on every page.
TEST_F(DesignerOnScreen, AScriptedLabelOnTheDetailBandPrintsOnEveryPage)
{
    QTemporaryDir dir;
    const QString form = dir.filePath(QStringLiteral("invoices.kfm"));
    ASSERT_TRUE(QFile::copy(test::ExampleFile("invoices.kfm"), form));
    QFile::setPermissions(form, QFile::ReadOwner | QFile::WriteOwner);
    const cli_test::TResult built = cli_test::Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                                    {dir.filePath(QStringLiteral("demo.sqlite")), "--customers", "4",
                                                     "--products", "5", "--orders", "4"});
    ASSERT_EQ(built.Status, 0) << built.Err.toStdString();

    TDesignerWindow window;
    ASSERT_TRUE(window.OpenFile(form));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TDesignSurface& surface = *window.Surface();

    QToolButton* tool = window.Palette()->Button(QStringLiteral("TKelTextLabel"));
    ASSERT_NE(tool, nullptr);
    QTest::mouseClick(tool, Qt::LeftButton);
    Click(surface, test::VisiblePoint(surface, QStringLiteral("DetailBand")));
    auto* label = dynamic_cast<TKelTextLabel*>(surface.GetComponent(QStringLiteral("KelTextLabel1")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), surface.GetComponent(QStringLiteral("DetailBand")));

    auto* caption = qobject_cast<QLineEdit*>(window.Inspector()->Editor(QStringLiteral("Caption")));
    ASSERT_NE(caption, nullptr);
    test::TypeInto(caption, QStringLiteral("Shipped with care"));
    EXPECT_EQ(label->Caption(), QStringLiteral("Shipped with care"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shot(&window).save(ScreenshotFile(QStringLiteral("ivodesigner-invoices-script.png"))));

    window.Action(QStringLiteral("Save"))->trigger();
    EXPECT_FALSE(window.isWindowModified());

    const QString pdf = dir.filePath(QStringLiteral("invoices.pdf"));
    const cli_test::TResult run = cli_test::Start(QStringLiteral(IVO_TOOL), {"run", form, "-o", pdf}, dir.path());
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const cli_test::TResult text = cli_test::Start(QStringLiteral("pdftotext"), {pdf, "-"});
    ASSERT_EQ(text.Status, 0);
    QStringList pages = text.Out.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // One invoice a page: the detail band starts a new page for every order.
    ASSERT_EQ(pages.size(), 4);
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Shipped with care"))) << page.toStdString();
}

}  // namespace
}  // namespace ivo
