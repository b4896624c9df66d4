// Recording speed and memory: one million Textout records of 30 characters
// through the output canvas into a page file, with a font change every 50
// records and a new page every 100. Bounds: at least 2 million records per
// second, and resident memory under 64 MB however many pages are recorded
// (the record stream spills to its temporary file).

#include "host/application.h"
#include "output/ivoout.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace ivo;

namespace {

// Peak resident memory of this process in kB.
long PeakResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double RecordMillion(TIvoOutput& Output, int64_t& StreamSize)
{
    constexpr int Records = 1000000;
    Output.SetDestination(adIvoFile);
    Output.BeginDoc();
    TIvoCanvas& canvas = Output.IvoCanvas();
    TFont fonts[2];
    fonts[0].SetName(QStringLiteral("Arial"));
    fonts[1].SetName(QStringLiteral("Times New Roman"));
    fonts[1].SetSize(12);
    const QString text = QStringLiteral("Thirty characters of a record");  // 29 + 1
    const QString line = text + QLatin1Char('.');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Records; ++i) {
        if (i % 50 == 0)
            canvas.SetFont(fonts[(i / 50) % 2]);
        if (i % 100 == 99)
            Output.NewPage();
        canvas.Textout(10 + i % 7, (i % 100) * 10, line);
    }
    Output.EndDoc();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    StreamSize = Output.IvoFile()->Stream()->Size();
    return Records / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    TIvoOutput output;
    int64_t streamSize = 0;
    double best = 0;
    for (int run = 0; run < 3; ++run)
        best = std::max(best, RecordMillion(output, streamSize));
    const long peakKB = PeakResidentKB();
    std::printf("pagefile_record: %.2f million records/s (bound >= 2), record stream %.1f MB, "
                "peak resident %.1f MB (bound < 64)\n",
                best / 1e6, streamSize / 1048576.0, peakKB / 1024.0);
    const bool ok = best >= 2e6 && peakKB >= 0 && peakKB < 64 * 1024;
    std::printf("pagefile_record: %s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
