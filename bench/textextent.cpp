// Text measurement speed: the widths of one million short texts (10 to 30
// characters, 20 fonts) through the device context's text extent, against
// asking QFontMetrics for each text. The target is a factor of at least 5.
//
// Usage: ivo_bench_textextent [number of texts]

#include "host/application.h"
#include "host/devicecontext.h"

#include <QFont>
#include <QFontMetrics>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace ivo;

namespace {

// Builds Count texts of 10 to 30 characters, each character drawn at random from the pool. The
// fixed seed gives the same texts on every run, so both timed loops and repeated runs measure
// identical input.
std::vector<QString> MakeTexts(int Count)
{
    const QString pool = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789     .,;:-/()%$&äöüßéèàçÄÖÜ");
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> length(10, 30);
    // pick spans every index of the pool, from 0 to its size minus one.
    std::uniform_int_distribution<int> pick(0, int(pool.size()) - 1);
    std::vector<QString> texts;
    texts.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) {
        QString text;
        const int n = length(random);
        for (int c = 0; c < n; ++c)
            text += pool[pick(random)];
        texts.push_back(text);
    }
    return texts;
}

// Twenty fonts cycle through the five face entries. Heights run from -10 for i = 0 to -29 for i =
// 19. Every third font is bold and every fourth italic, so font 0 is bold italic Arial at -10 and
// font 1 is plain Times New Roman at -11.
std::vector<TLogFont> MakeFonts()
{
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Arial", "Times New Roman"};
    std::vector<TLogFont> fonts;
    for (int i = 0; i < 20; ++i) {
        TLogFont lf;
        lf.lfFaceName = QString::fromLatin1(faces[i % 5]);
        lf.lfHeight = -(10 + i);
        lf.lfWeight = i % 3 == 0 ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = i % 4 == 0;
        fonts.push_back(lf);
    }
    return fonts;
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    // atoi returns 0 for an unparsable argument, and std::max raises that or any negative count to
    // 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const std::vector<QString> texts = MakeTexts(count);
    const std::vector<TLogFont> logFonts = MakeFonts();

    // QFontMetrics, made once per font, asked for every text.
    std::vector<QFontMetrics> metrics;
    for (const TLogFont& lf : logFonts)
        metrics.emplace_back(LogFontToQFont(lf));
    auto start = std::chrono::steady_clock::now();
    long long qtTotal = 0;
    // Text i is measured in font i mod 20, as in the device loop below. Both totals therefore
    // cover the same texts in the same fonts and should agree.
    for (size_t i = 0; i < texts.size(); ++i)
        qtTotal += metrics[i % metrics.size()].horizontalAdvance(texts[i]);
    const double qtSeconds = Seconds(start);

    // The device context, selecting the text's font before each measurement.
    TImageDevice device(16, 16);
    std::vector<HGDIOBJ> fonts;
    for (const TLogFont& lf : logFonts)
        fonts.push_back(CreateFontIndirect(lf));
    start = std::chrono::steady_clock::now();
    long long dcTotal = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Consecutive texts always use different fonts, so every measurement includes an actual
        // font change.
        device.SelectObject(fonts[i % fonts.size()]);
        dcTotal += device.GetTextExtentPoint(texts[i]).cx;
    }
    const double dcSeconds = Seconds(start);

    // A factor above 1 means the device context was faster. For example, 2.0 s against 0.4 s gives
    // 5.0, which just meets the target.
    const double factor = qtSeconds / dcSeconds;
    std::printf("texts: %d in 20 fonts\n", count);
    std::printf("QFontMetrics per text:     %8.3f s (total width %lld)\n", qtSeconds, qtTotal);
    std::printf("device context text extent: %8.3f s (total width %lld)\n", dcSeconds, dcTotal);
    std::printf("factor: %.1f (target at least 5): %s\n", factor, factor >= 5 ? "met" : "NOT met");
    // A missed target exits with 1, so a script running the benchmark can fail on it.
    return factor >= 5 ? 0 : 1;
}
