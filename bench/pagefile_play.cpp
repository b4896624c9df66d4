// Playing speed: a recorded page of 80 text lines onto a 96-pixels-per-inch
// image of a letter page. Bound: under 2 ms per page.

#include "host/application.h"
#include "host/devicecontext.h"
#include "output/ivoout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ivo;

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    TIvoOutput output;
    output.SetDestination(adIvoFile);
    output.SetPixelsPerInchX(96);
    output.SetPixelsPerInchY(96);
    output.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    output.IvoCanvas().SetFont(font);
    for (int line = 0; line < 80; ++line)
        output.IvoCanvas().Textout(48, 48 + line * 12,
                                   QStringLiteral("Line %1 of the page: an invoice position, 12.50 EUR").arg(line));
    output.NewPage();
    output.EndDoc();
    TIvoIvoFile& file = *output.IvoFile();

    TImageDevice device(816, 1056, 96, 96);
    file.PlayPage(&device, 1);  // warm the font caches
    // The median, so that a busy machine's pauses do not decide the result.
    constexpr int Runs = 201;
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        file.PlayPage(&device, 1);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[Runs / 2];
    std::printf("pagefile_play: 80 text lines, median %.3f ms, best %.3f ms per page (bound < 2)\n", median,
                times.front());
    const bool ok = median < 2.0;
    std::printf("pagefile_play: %s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
