// The viewer as the user sees it: on the offscreen platform its own
// painting is grabbed; under a real X server (the ViewerOnXvfb test runs
// these under Xvfb) the screen itself is.

#include "preview/ivoview.h"

#include "engine/report_support.h"
#include "host/application.h"
#include "host/devicecontext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::ReportForm;

bool OnRealScreen()
{
    return TApplication::HasDisplay();
}

// What the window shows of Widget: the screen's pixels on a display.
QImage Shot(QWidget* Widget)
{
    if (!OnRealScreen())
        return Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = Widget->mapToGlobal(QPoint(0, 0));
    return Widget->screen()
        ->grabWindow(0, origin.x(), origin.y(), Widget->width(), Widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Parts per thousand of the pixels of Area that differ by more than a
// little in some colour.
int DifferingPerMille(const QImage& A, const QImage& B, const QRect& Area)
{
    int differing = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor a = A.pixelColor(x, y);
            const QColor b = B.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 48 || std::abs(a.green() - b.green()) > 48 ||
                std::abs(a.blue() - b.blue()) > 48)
                ++differing;
        }
    return differing * 1000 / std::max(1, Area.width() * Area.height());
}

// Ink: pixels that are not white.
int InkPixels(const QImage& Image, const QRect& Area)
{
    int ink = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (QColor(Image.pixel(x, y)).lightness() < 128)
                ++ink;
    return ink;
}

void AddOrders(ReportForm& F, int Count)
{
    F.Text(F.Page->Head(), QStringLiteral("Order listing"), 0, 0, 300, 24);
    F.SetBandHeight(F.Page->Head(), 40);
    TKelVar* id = F.Field(QStringLiteral("Id"));
    TKelVar* customer = F.Field(QStringLiteral("Customer"));
    F.Value(F.Page->Detail(), id, 0, 0, 80, 18);
    F.Value(F.Page->Detail(), customer, 100, 0, 300, 18);
    F.SetBandHeight(F.Page->Detail(), 20);
    for (int i = 1; i <= Count; ++i)
        F.AddOrder(i, QStringLiteral("Customer %1").arg(i), i * 10.0);
}

TEST(OnScreen, TheViewerShowsPageOneAsThePlayerDrawsIt)
{
    ReportForm f;
    AddOrders(f, 60);
    f.Run();
    ASSERT_TRUE(f.File);
    ASSERT_GE(f.File->PageCount(), 2);

    auto* viewer = new TIvoViewer(nullptr);
    const std::weak_ptr<bool> alive = viewer->AliveFlag();
    viewer->SetBounds(0, 0, 900, 1000);
    TIvoIvoFile* file = f.File.get();
    viewer->CurrentPreview()->AdoptIvoFile(std::move(f.File));
    viewer->UpdatePage();
    viewer->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer->Handle()));
    EXPECT_EQ(viewer->PageNum().Caption(), QStringLiteral("Page: 1/%1").arg(file->PageCount()));

    QWidget* viewport = viewer->LeftPreview().ClientWidget();
    const int ppi = TApplication::ScreenPixelsPerInch();
    TImageDevice player(viewport->width(), viewport->height(), ppi, ppi);
    file->SetHorzScale(100);
    file->SetVertScale(100);
    file->PlayPage(&player, 1);
    const QImage expected = player.Image().convertToFormat(QImage::Format_RGB32);
    const TSize page = viewer->LeftPreview().PageSize();
    const QRect area(0, 0, std::min(page.cx, viewport->width()) - 1, std::min(page.cy, viewport->height()) - 1);
    ASSERT_GT(InkPixels(expected, area), 100);
    // The window is painted on the next passes of the message loop.
    QTRY_VERIFY(DifferingPerMille(Shot(viewport), expected, area) <= 5);
    if (!qEnvironmentVariableIsEmpty("IVO_VIEWER_SHOT"))
        Shot(viewer->Handle()).save(qEnvironmentVariable("IVO_VIEWER_SHOT"));
    if (!alive.expired())
        viewer->Free();
}

TEST(OnScreen, ALiveRunShowsPageOneBeforeItEnds)
{
    IvoInstallViewer();
    TIvoViewer* viewer = nullptr;
    IvoViewEvent = [&](TIvoViewer* av) { viewer = av; };
    ReportForm f;
    AddOrders(f, 400);
    f.Page->OnPreview = nullptr;
    f.Page->PageSetup()->PreviewSettings()->SetModalPreview(mpNonModal);
    bool pageOneSeen = false;
    float percentWhenSeen = 100;
    f.Page->OnUpdateStatus = [&](TKelPage* Page, TKelStatus) {
        if (pageOneSeen || !viewer || Page->PageNumber() < 3)
            return;
        QWidget* viewport = viewer->LeftPreview().ClientWidget();
        viewport->repaint();
        const QImage shot = viewport->grab().toImage();
        pageOneSeen = viewer->Showing() && viewer->LeftPreview().Page() == 1 &&
                      InkPixels(shot, QRect(0, 0, std::min(600, shot.width()), std::min(200, shot.height()))) > 50;
        percentWhenSeen = Page->PercentDone();
    };
    f.Report->Run();
    IvoViewEvent = nullptr;
    KelCreatePreviewWindow = nullptr;
    IvoCreateViewer = nullptr;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(pageOneSeen);
    EXPECT_LT(percentWhenSeen, 100.0f);
    // The run handed its pages to the viewer, which now shows them all.
    EXPECT_FALSE(viewer->Generating());
    EXPECT_GE(viewer->LeftPreview().PageCount(), 3);
    viewer->Free();
}

}  // namespace
}  // namespace ivo
