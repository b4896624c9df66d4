#pragma once

// A spooler of the tests' own: cupsd on loopback with its own configuration
// in a temporary folder, started once per test process on first use, with
// three queues made from PPDs that CUPS ships:
//   Office  default; seven trays, duplex (long edge by default), A4, Letter,
//           Legal; colour; Letter by default
//   Mono    monochrome, eight trays, no duplexer installed
//   Office/Draft  an instance of Office whose options ask for A4 and two copies
//   Closed  like Mono, but not accepting jobs
//   Odd     from data/odd.ppd: Letter and a long "A4 Roll", trays whose names
//           say Upper and Lower without being the documented bins
// The queues are stopped, so submitted jobs stay queued where the tests can
// look at them; their device is a file in the folder.

#include <QString>

#include <gtest/gtest.h>

namespace ivo::test {

class TTestSpooler {
public:
    // The running spooler, or null when it cannot be started (then Reason()
    // says why). Points the host printer object at it.
    static TTestSpooler* Instance();
    static QString Reason();

    int Port() const { return FPort; }
    // The document of a queued job as the spooler stored it.
    QString JobDocument(int JobId) const;

private:
    TTestSpooler() = default;
    bool Start();

    QString FDirectory;
    int FPort = 0;
    long FPid = 0;
    QString FReason;

    friend struct TSpoolerCleanup;
};

// Points the host printer object at a spooler address where nothing
// listens: the "no printer installed" state.
void UseNoSpooler();

}  // namespace ivo::test

// Skips the current test with the reason when there is no test spooler.
#define IVO_REQUIRE_SPOOLER()                                                                       \
    do {                                                                                            \
        if (!::ivo::test::TTestSpooler::Instance())                                                 \
            GTEST_SKIP() << "Printer test skipped: " << ::ivo::test::TTestSpooler::Reason().toStdString(); \
    } while (false)
