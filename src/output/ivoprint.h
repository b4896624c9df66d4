#pragma once

// Targets that recorded pages are sent to: the printer player, which prints
// pages with the printer settings recorded for each of them and makes the
// copies itself; a device context that shows one page (the preview paints
// with it); and the filer, which holds the page file a preview shows.

#include "host/classes.h"
#include "host/streams.h"
#include "host/types.h"
#include "output/ivofile.h"

#include <QString>

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoOutput;
class TIvoPrintJob;

// When true, the printer player ends the print job and starts a new one
// wherever a page's recorded duplex mode differs from the page before it, so
// that each part is printed with its own duplex mode (the spooler takes it
// per job).
extern bool DuplexNewJob;

// Prints the pages a page file sends it. Every page is printed with the
// printer settings recorded for it, applied only where they differ from the
// page before. Copies are made here, collated (1, 2, 3, 1, 2, 3) or not
// (1, 1, 2, 2, 3, 3); the spooler is always asked for one copy.
//
// Errors met while printing (a page that cannot be played, a job the
// spooler refuses) are not raised: the job is dropped and the message is
// kept in ExceptionText.
class TIvoPrinter : public TIvoFile {
    IVO_CLASS(TIvoPrinter, TIvoFile)

public:
    TIvoPrinter();
    ~TIvoPrinter() override;

    // Prints pages StartPage to EndPage (1-based, inclusive) of IvoFile, a
    // TIvoIvoFile; the range is cut to the pages there are (a file still
    // recording has its last page unfinished). IvoFile's printer setup is
    // left with the settings of the last page printed.
    void LoadPages(TIvoFile& IvoFile, int StartPage, int EndPage) override;
    // Prints one page; a page before the first prints the first, one beyond
    // the last prints the last.
    void LoadPage(TIvoFile& IvoFile, int Page) override;
    // Checks that the file can be opened; a player holds no pages.
    void LoadFromFile(const QString& FileName) override;
    void LoadIvoFile(TIvoFile& IvoFile) override {}
    void LoadFromStream(TStream& LoadStream) override {}
    void Send(TIvoFile& Target) override {}
    void SendPage(TIvoFile& Target, int Page) override {}
    void SendPages(TIvoFile& Target, int StartPage, int EndPage) override {}
    void SaveToFile(const QString& FileName) override {}
    void SaveToStream(TStream& SaveStream) override {}
    void PlayPage(HDC DC, int Page) override {}

    // Set while printing (by OnStatus or a status window): drop the job.
    // The remaining pages are still walked through, with OnStatus, but not
    // printed.
    bool AbortPrinting() const { return FAbortPrinting; }
    void SetAbortPrinting(bool Value) { FAbortPrinting = Value; }
    // Set while printing: print no further pages, but end the job normally
    // so that the pages printed so far come out.
    bool StopPrinting() const { return FStopPrinting; }
    void SetStopPrinting(bool Value) { FStopPrinting = Value; }
    // The page being printed (1-based).
    int32_t PageNumber() const { return FPageNumber; }

    // The print job the pages go to; not owned. Null (the default) is the
    // application's printer, IvoPrinter.
    TIvoPrintJob* PrintJob() const { return FPrintJob; }
    void SetPrintJob(TIvoPrintJob* Value) { FPrintJob = Value; }
    // Copies of the pages to make instead of the copies the pages record;
    // 0 (the default) keeps the recorded ones.
    int32_t Copies() const { return FCopies; }
    void SetCopies(int32_t Value) { FCopies = Value; }
    // Whether the copies asked for by Copies are collated; without Copies
    // the recorded collation holds.
    bool Collated() const { return FCollated; }
    void SetCollated(bool Value) { FCollated = Value; }

    // Called before and after the job, and before every page and every copy
    // of a page, also for the pages skipped after a stop or an abort.
    TNotifyEvent OnStatus;

private:
    struct TPrintRun;

    void Print(TPrintRun& Run);
    void ReadFirstPageSettings(TPrintRun& Run);
    void PrintPage(TPrintRun& Run);
    void PrepareNextPage(TPrintRun& Run);
    void MoveToNextPage(TPrintRun& Run);
    void RestartJob(TPrintRun& Run);
    void ApplyPageSettings(TPrintRun& Run);
    void PlaceOrigin(TPrintRun& Run);
    void Status();

    bool FAbortPrinting = false;
    bool FStopPrinting = false;
    int32_t FPageNumber = 0;
    TIvoPrintJob* FPrintJob = nullptr;
    int32_t FCopies = 0;
    bool FCollated = false;
};

// Plays one page of the page files sent to it onto a device context (a
// preview's window, an image).
class TIvoDeviceContext : public TIvoFile {
    IVO_CLASS(TIvoDeviceContext, TIvoFile)

public:
    TIvoDeviceContext();

    // Plays Page onto DC; a page before the first plays the first, one
    // beyond the last plays the last. Nothing for a file without a page
    // that can be played.
    void LoadPage(TIvoFile& IvoFile, int Page) override;
    // Checks that the file can be opened; the target holds no pages.
    void LoadFromFile(const QString& FileName) override;
    void LoadIvoFile(TIvoFile& IvoFile) override {}
    void LoadPages(TIvoFile& IvoFile, int StartPage, int EndPage) override {}
    void LoadFromStream(TStream& LoadStream) override {}
    void Send(TIvoFile& Target) override {}
    void SendPage(TIvoFile& Target, int Page) override {}
    void SendPages(TIvoFile& Target, int StartPage, int EndPage) override {}
    void SaveToFile(const QString& FileName) override {}
    void SaveToStream(TStream& SaveStream) override {}
    void PlayPage(HDC DC, int Page) override {}

    // The device pages are played on; not owned.
    HDC DC() const { return FDC; }
    void SetDC(HDC Value) { FDC = Value; }

private:
    HDC FDC = nullptr;
};

// Holds the page file a preview shows and passes loading, saving and
// sending on to it.
class TIvoFiler {
public:
    TIvoFiler();
    virtual ~TIvoFiler();
    TIvoFiler(const TIvoFiler&) = delete;
    TIvoFiler& operator=(const TIvoFiler&) = delete;

    // The page file held (owned); null when none is.
    TIvoFile* IvoFile() const { return FIvoFile.get(); }
    // Holds Value; a page file held before is freed.
    virtual void SetIvoFile(std::unique_ptr<TIvoFile> Value);
    // Forgets the page file held without freeing it: the caller owns it.
    std::unique_ptr<TIvoFile> TakeIvoFile() { return std::move(FIvoFile); }

    virtual void LoadFromFile(const QString& FileName);
    // A stream that does not start like a page file raises "ERROR: not an
    // IVO file" and changes nothing. Otherwise a new page file is held and
    // loads from the stream; when that fails, none is held and the error is
    // raised.
    virtual void LoadFromStream(TStream& Stream);
    // The operations below go to the page file held; nothing without one.
    virtual void SaveToFile(const QString& FileName);
    virtual void SaveToStream(TStream& Stream);
    virtual void Send(TIvoFile& AF);
    virtual void SendPage(TIvoFile& AF, int Page);
    virtual void SendPages(TIvoFile& AF, int StartPage, int EndPage);

private:
    std::unique_ptr<TIvoFile> FIvoFile;
};

// Loads the page file FileName and prints all its pages on the current
// printer. Raises the loading error, or the error met while printing.
void IvoFilePrint(const QString& FileName);

}  // namespace ivo
#pragma GCC visibility pop
