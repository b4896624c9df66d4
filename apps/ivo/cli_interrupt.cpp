// Interruption: SIGINT and SIGTERM ask the work to stop at its next step.

#include "cli.h"

#include <csignal>
#include <unistd.h>

namespace ivo::cli {

namespace {

volatile std::sig_atomic_t gInterruptSignal = 0;

// Only notes the signal: the work stops where it can let go of what it
// holds (temporary files, an unfinished output, a print job). A second
// signal means the user will not wait for that.
void OnInterrupt(int Signal)
{
    if (gInterruptSignal != 0)
        ::_exit(128 + Signal);
    gInterruptSignal = Signal;
}

}  // namespace

void CatchInterrupts()
{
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
    return gInterruptSignal;
}

void StopIfInterrupted()
{
    if (gInterruptSignal != 0)
        throw ECliInterrupted();
}

}  // namespace ivo::cli
