// The progress bar on standard error.

#include "cli.h"

#include <cstdio>
#include <unistd.h>

namespace ivo::cli {

namespace {

constexpr int kBarWidth = 30;
// Work that is over within this time shows no bar at all.
constexpr qint64 kQuietMilliseconds = 1000;

void WriteError(const QString& Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

TProgressBar::TProgressBar(const QString& Label) : FLabel(Label), FTerminal(isatty(STDERR_FILENO) == 1)
{
    FClock.start();
}

TProgressBar::~TProgressBar()
{
    Finish();
}

bool TProgressBar::Showing() const
{
    return FTerminal && FClock.elapsed() >= kQuietMilliseconds;
}

void TProgressBar::Update(int Done, int Total)
{
    if (!Showing() || Total <= 0)
        return;
    Done = std::clamp(Done, 0, Total);
    const int filled = int(int64_t(Done) * kBarWidth / Total);
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
    WriteError(QStringLiteral("\r%1 [%2] %3/%4").arg(FLabel, bar).arg(Done).arg(Total));
    FShown = true;
}

TIvoExportProgressEvent TProgressBar::Callback()
{
    return [this](int Done, int Total) { Update(Done, Total); };
}

void TProgressBar::Finish()
{
    if (!FShown)
        return;
    // Blank the line and go back to its start.
    WriteError(QStringLiteral("\r\x1b[K"));
    FShown = false;
}

}  // namespace ivo::cli
