// The viewer's speed: a page change at 100 % on a page of 80 text lines,
// painted (bound: one frame, 16 ms), and opening a page file of 20,800 pages
// in the viewer (bounds: 0.5 s, 50 MB resident).

#include "host/application.h"
#include "host/windows.h"
#include "output/ivoout.h"
#include "preview/ivoview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace ivo;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since Start in milliseconds, taken from the steady clock so that a change of the
// wall clock cannot distort it.
double Milliseconds(Clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// Resident memory in megabytes, from /proc.
double ResidentMegabytes()
{
    // Reads the VmRSS line of the process status. The number after the label is in kilobytes; stod
    // skips the leading blanks and stops before the unit, and dividing by 1024 gives megabytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    // Without the file or the line, both readings are 0, so the growth reads as 0.
    return 0;
}

// Pages of Lines text lines each, recorded as a report would.
void WritePages(const QString& FileName, int Pages, int Lines)
{
    // Writes straight to a page file at 96 pixels per inch through the same output component a
    // report run uses.
    TIvoOutput output;
    output.SetDestination(adIvoFile);
    output.SetPixelsPerInchX(96);
    output.SetPixelsPerInchY(96);
    output.SetCreateFile(true);
    output.SetFileName(FileName);
    output.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    for (int page = 1; page <= Pages; ++page) {
        // Only pages after the first begin with NewPage; the first follows BeginDoc directly.
        if (page > 1)
            output.NewPage();
        output.IvoCanvas().SetFont(font);
        // Lines step 12 pixels down from 48, so 80 lines end at 48 + 79 * 12 = 996 pixels.
        for (int line = 0; line < Lines; ++line)
            output.IvoCanvas().Textout(48, 48 + line * 12,
                                       QStringLiteral("Page %1, line %2: an order position, 12.50 EUR").arg(page).arg(line));
    }
    output.EndDoc();
}

bool PageChange()
{
    const QString name = QDir::temp().filePath(QStringLiteral("ivo-bench-viewer-2.ivo"));
    // Two pages are enough for the loop below to switch back and forth.
    WritePages(name, 2, 80);
    auto* viewer = new TIvoViewer(nullptr);
    viewer->SetBounds(0, 0, 900, 1150);
    viewer->CurrentPreview()->LoadFromFile(name);
    // Showing the viewer and grabbing once before the loop keeps the first paint out of the timed
    // runs.
    viewer->Show();
    QWidget* viewport = viewer->CurrentPreview()->ClientWidget();
    // Rendering the window into a picture runs its paint as showing it
    // would, on any platform.
    viewport->grab();
    // An odd number of runs leaves a single middle value once sorted: with 101 times, the median
    // is index 50.
    constexpr int Runs = 101;
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        // Even runs go to page 2 and odd runs to page 1. The viewer starts on page 1, so every run
        // is a real page change.
        viewer->CurrentPreview()->SetPage(run % 2 == 0 ? 2 : 1);
        viewer->UpdatePage();
        viewport->grab();
        times.push_back(Milliseconds(start));
    }
    // The viewer is freed and its file removed before reporting, so the next measurement starts
    // without them.
    viewer->Free();
    QFile::remove(name);
    std::sort(times.begin(), times.end());
    const double median = times[Runs / 2];
    std::printf("viewer: page change at 100 %%, 80 lines, painted: median %.2f ms, best %.2f ms (bound < 16)\n",
                median, times.front());
    return median < 16.0;
}

bool OpenLargeFile()
{
    const QString name = QDir::temp().filePath(QStringLiteral("ivo-bench-viewer-20800.ivo"));
    // The 20,800-page file is written before the baseline and the clock, so writing is neither
    // timed nor counted as memory.
    WritePages(name, 20800, 40);
    const double before = ResidentMegabytes();
    const auto start = Clock::now();
    auto* viewer = new TIvoViewer(nullptr);
    viewer->CurrentPreview()->LoadFromFile(name);
    // UpdatePage is inside the timing, so the time covers loading plus showing the first page.
    viewer->UpdatePage();
    const double elapsed = Milliseconds(start);
    const double grown = ResidentMegabytes() - before;
    // The page count is read before Free, and the file size before the file is removed.
    const int pages = viewer->CurrentPreview()->PageCount();
    viewer->Free();
    const qint64 size = QFileInfo(name).size();
    QFile::remove(name);
    std::printf("viewer: opening %d pages (%.1f MB file): %.0f ms, resident +%.1f MB (bounds < 500 ms, < 50 MB)\n",
                pages, size / 1048576.0, elapsed, grown);
    // Both the time bound and the memory bound must hold.
    return elapsed < 500 && grown < 50;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    // The two measurements are separate statements, so the large file is opened even when the page
    // change is out of bounds.
    const bool change = PageChange();
    const bool open = OpenLargeFile();
    const bool ok = change && open;
    std::printf("viewer: %s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
