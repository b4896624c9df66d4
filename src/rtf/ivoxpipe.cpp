/*
 * Writes a PDF on a thread of its own from pages handed over by a recording's thread. PageFinished
 * turns each finished page into a parcel on the caller's thread and queues it, holding at most
 * kPagesInFlight. Work takes parcels off the queue, plays each through FReceiver and writes it
 * through FFilter, then ends the document. The queue and the flags FClosing, FBroken and FFailure
 * are guarded by FLock, and both threads wait on FChanged. Finish comes after the last page: it
 * lets the queue drain, raises a failure of the writer, and commits the file only when the pages
 * came as one unbroken run.
 */
#include "rtf/ivoxpipe.h"

#include "host/savefile.h"
#include "host/sysutils.h"
#include "rtf/ivoxdev.h"

#include <QThread>

namespace ivo {

TIvoPdfPipeline::TIvoPdfPipeline(const QString& FileName, int PixelsPerInch)
    : FFileName(FileName), FFile(std::make_unique<TStagedDevice>(FileName)),
      FFilter(std::make_unique<TIvoPdfExportFilter>(nullptr)), FReceiver(std::make_unique<TIvoIvoFile>())
{
    if (PixelsPerInch > 0)
        FFilter->SetPixelsPerInch(PixelsPerInch);
    // The document is begun on the constructing thread, before the worker exists.
    FFilter->BeginDocument(*FFile);
    // The lambda holds this; the destructor waits for the thread, so the thread never runs past
    // the members it uses.
    FWorker.reset(QThread::create([this] { Work(); }));
    FWorker->setObjectName(QStringLiteral("PDF writer"));
    FWorker->start();
}

TIvoPdfPipeline::~TIvoPdfPipeline()
{
    StopWorker(false);
}

void TIvoPdfPipeline::StopWorker(bool WritePending)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
        // Dropping the queue and setting FBroken makes Work leave its loop at its next check
        // without writing the pages that were waiting.
        if (!WritePending) {
            FBroken = true;
            FQueue.clear();
        }
    }
    // Wakes both the worker and a PageFinished waiting for room in the queue.
    FChanged.notify_all();
    if (FWorker)
        FWorker->wait();
}

void TIvoPdfPipeline::PageFinished(TIvoIvoFile& Recording, int Page)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FBroken || FFailure || FClosing)
            return;
        // Page 1 again is a new recording of the same report (another
        // pass): the pages written so far are not its pages.
        if (Page != FPagesHanded + 1) {
            // Pages must come as 1, 2, 3…: after three pages FPagesHanded is 3, so only Page 4 is
            // taken, and a first call must be Page 1.
            FBroken = true;
            FQueue.clear();
            FChanged.notify_all();
            return;
        }
    }
    if (Page == 1)
        FReceiver->ReceiveFrom(Recording);
    // Each parcel carries the recording's objects from FObjectsSent on: a first parcel starting at
    // 0 with 5 objects makes the next one start at 5.
    TIvoPageParcel parcel = Recording.FinishedPage(Page, FObjectsSent);
    FObjectsSent = parcel.FirstObject + int32_t(parcel.Objects.size());
    ++FPagesHanded;
    std::unique_lock<std::mutex> lock(FLock);
    // Holds the recording back while 8 parcels wait; a failure or break also wakes it, so the
    // recording is never left waiting on a writer that stopped.
    FChanged.wait(lock, [this] { return FQueue.size() < kPagesInFlight || FFailure || FBroken; });
    if (FFailure || FBroken)
        return;
    FQueue.push_back(std::move(parcel));
    FChanged.notify_all();
}

void TIvoPdfPipeline::Work()
{
    try {
        while (true) {
            TIvoPageParcel parcel;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FChanged.wait(lock, [this] { return !FQueue.empty() || FClosing || FBroken; });
                // FClosing with an empty queue ends the loop; while parcels remain they are still
                // written, which is how Finish drains the queue.
                if (FBroken || FQueue.empty())
                    break;
                parcel = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // A slot has been freed, so a PageFinished waiting for room may go on.
            FChanged.notify_all();
            // Written outside the lock, so the recording keeps handing over pages meanwhile.
            WriteParcel(parcel);
        }
        // The document's end is written here too, by the thread that drew
        // its pages; a document given up is not committed.
        FFilter->EndDocument();
    } catch (...) {
        const std::lock_guard<std::mutex> lock(FLock);
        // Kept for Finish to raise; PageFinished's wait sees it and stops queuing.
        FFailure = std::current_exception();
        FQueue.clear();
    }
    // The pages' fonts and objects were made on this thread: they go with it.
    FReceiver.reset();
    FChanged.notify_all();
}

void TIvoPdfPipeline::WriteParcel(const TIvoPageParcel& Parcel)
{
    FReceiver->ReceivePage(Parcel);
    // The page just received is written as the receiver's page 1.
    FFilter->WritePage(*FReceiver, 1);
    const std::lock_guard<std::mutex> lock(FLock);
    ++FPagesWritten;
}

bool TIvoPdfPipeline::Finish()
{
    // Returns only after the worker has written the queued pages and ended.
    StopWorker(true);
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFailure)
            std::rethrow_exception(FFailure);
        // With no page handed over there is nothing to commit; dropping FFile leaves FileName
        // untouched.
        if (FBroken || FPagesHanded == 0) {
            FFile.reset();
            return false;
        }
    }
    FFile->Commit();
    FFile.reset();
    return true;
}

int TIvoPdfPipeline::PagesWritten() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FPagesWritten;
}

}  // namespace ivo
