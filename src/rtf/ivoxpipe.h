#pragma once

// A PDF document written on a thread of its own from the pages of a
// recording as the recording finishes them: the report generates on one core
// while its PDF is written on the other, and finished pages wait in memory
// only a few at a time.
//
// Pages cross from the recording's thread as bytes (TIvoPageParcel); every
// object that plays them — fonts, pictures, laid-out rich text — is made,
// used and destroyed on the writing thread. That thread is a QThread, so the
// Qt objects made there (a rich-text layout starts timers) have the event
// dispatcher Qt expects of their thread.

#include "output/ivofile.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

class QThread;

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPdfExportFilter;
class TStagedDevice;

class TIvoPdfPipeline {
public:
    // Creates FileName's temporary file; FileName itself is written only by
    // Finish. PixelsPerInch 0 takes the PDF filter's resolution. Raises
    // EFCreateError naming the file when it cannot be created.
    TIvoPdfPipeline(const QString& FileName, int PixelsPerInch);
    // Stops the writing thread; a document not finished is dropped.
    ~TIvoPdfPipeline();
    TIvoPdfPipeline(const TIvoPdfPipeline&) = delete;
    TIvoPdfPipeline& operator=(const TIvoPdfPipeline&) = delete;

    // For TIvoIvoFile::OnPageFinished, on the recording's thread: hands
    // finished page Page over to the writer, waiting while the writer is
    // kPagesInFlight pages behind.
    void PageFinished(TIvoIvoFile& Recording, int Page);
    // Waits until every page handed over is written, then finishes and
    // commits the document. False when the pages did not come as one
    // recording's pages from its first on (a second recording began, or a
    // page was missed): nothing is written and the caller writes the
    // document from the recording itself. Raises what writing raised.
    bool Finish();
    int PagesWritten() const;

    static constexpr size_t kPagesInFlight = 8;

private:
    void Work();
    void WriteParcel(const TIvoPageParcel& Parcel);
    // Ends the writing thread, after the pages waiting when WritePending.
    void StopWorker(bool WritePending);

    QString FFileName;
    std::unique_ptr<TStagedDevice> FFile;
    std::unique_ptr<TIvoPdfExportFilter> FFilter;
    // The pages' player on the writing thread.
    std::unique_ptr<TIvoIvoFile> FReceiver;
    int32_t FObjectsSent = 0;
    int FPagesHanded = 0;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TIvoPageParcel> FQueue;
    bool FClosing = false;
    bool FBroken = false;        // the pages were not one recording's
    std::exception_ptr FFailure;
    int FPagesWritten = 0;
    std::unique_ptr<QThread> FWorker;
};

}  // namespace ivo
#pragma GCC visibility pop
