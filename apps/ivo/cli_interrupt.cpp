// Interruption: SIGINT and SIGTERM ask the work to stop at its next step.

#include "cli.h"

#include "host/savefile.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace ivo::cli {

namespace {

// 0 while the work goes on; the signal that asked it to stop; or
// kReplacing once an output has begun to take the place of an older one,
// after which a signal changes nothing: the work is as good as done.
constexpr int kReplacing = -1;
std::atomic<int> gState{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Set while the work holds nothing a signal would have to clean up: the
// tool may then end at once.
std::atomic<bool> gNothingToCleanUp{false};
// "ivo COMMAND: interrupted\n", made before any signal can come.
char gInterruptedLine[128] = {};
size_t gInterruptedLength = 0;

void OnInterrupt(int Signal)
{
    int state = 0;
    if (gState.compare_exchange_strong(state, Signal)) {
        // Nothing is named that would be left behind (new files are
        // nameless until they take their places): stopping now is
        // stopping at once.
        if (gNothingToCleanUp.load() && !NamedTemporariesExist()) {
            if (gInterruptedLength > 0 && ::write(STDERR_FILENO, gInterruptedLine, gInterruptedLength) < 0) {
                // Nothing more can be said.
            }
            ::_exit(128 + Signal);
        }
        return;
    }
    // A second signal means the user will not wait for the clean-up.
    if (state > 0)
        ::_exit(128 + Signal);
}

// The replace gate: an output takes its place only when no signal has asked
// the work to stop, and from then on none does.
void EnterReplacing()
{
    int state = 0;
    if (!gState.compare_exchange_strong(state, kReplacing) && state != kReplacing)
        throw ECliInterrupted();
}

}  // namespace

void CatchInterrupts(const QString& Command)
{
    const QByteArray line = QStringLiteral("ivo %1: interrupted\n").arg(Command).toLocal8Bit();
    gInterruptedLength = std::min(size_t(line.size()), sizeof gInterruptedLine);
    std::memcpy(gInterruptedLine, line.constData(), gInterruptedLength);
    SetReplaceGate(EnterReplacing);

    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way go on instead of failing half done.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal the tool was started to ignore (a shell's background
        // job and Ctrl+C) stays ignored.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptSignal()
{
    const int state = gState.load();
    return state > 0 ? state : 0;
}

void StopIfInterrupted()
{
    if (InterruptSignal() != 0)
        throw ECliInterrupted();
}

TStopAtOnce::TStopAtOnce()
{
    StopIfInterrupted();
    gNothingToCleanUp.store(true);
    // A signal that came just before is not missed.
    if (InterruptSignal() != 0) {
        gNothingToCleanUp.store(false);
        throw ECliInterrupted();
    }
}

TStopAtOnce::~TStopAtOnce()
{
    gNothingToCleanUp.store(false);
}

}  // namespace ivo::cli
