#include "output/ivoprint.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/printers.h"
#include "host/sysutils.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"
#include "printing/ivosetup.h"

#include <algorithm>

namespace ivo {

bool DuplexNewJob = false;

namespace {

// The last page that can be played: a file still recording has its last
// page unfinished.
int LastPlayablePage(const TIvoFile& File)
{
    const auto* recording = dynamic_cast<const TIvoIvoFile*>(&File);
    return recording && recording->Running() ? File.PageCount() - 1 : File.PageCount();
}

int LimitedPage(const TIvoFile& File, int Page)
{
    return std::max(std::min(Page, LastPlayablePage(File)), 1);
}

void ApplyToPrinter(TIvoPrinterSetup& Setup)
{
    if (IvoApplyPrinterSetup)
        IvoApplyPrinterSetup(Setup);
    else
        Setup.SetData();
}

// Marks a value of Setup as chosen without changing it (the setters mark
// only a change). An unmarked value is not given to the printer, which then
// keeps its own.
void MarkChosen(TIvoPrinterSetup& Setup, int32_t (TIvoPrinterSetup::*Get)() const,
                void (TIvoPrinterSetup::*Set)(int32_t))
{
    const int32_t value = (Setup.*Get)();
    (Setup.*Set)(value + 1);
    (Setup.*Set)(value);
}

// Reads the settings recorded for Page into Setup. Orientation, paper,
// tray and duplex are in every page's record, so they count as chosen for
// every page, also where Setup held the same value already: otherwise the
// first page would get the printer's defaults and later pages their
// recorded values, whenever the two differ.
void ReadPageSettings(TIvoIvoFile& Source, TIvoPrinterSetup& Setup, int Page)
{
    if (!Source.GetPagePrinterInfo(Setup, Page))
        return;
    MarkChosen(Setup, &TIvoPrinterSetup::Orientation, &TIvoPrinterSetup::SetOrientation);
    MarkChosen(Setup, &TIvoPrinterSetup::PaperSize, &TIvoPrinterSetup::SetPaperSize);
    MarkChosen(Setup, &TIvoPrinterSetup::Source, &TIvoPrinterSetup::SetSource);
    MarkChosen(Setup, &TIvoPrinterSetup::Duplex, &TIvoPrinterSetup::SetDuplex);
}

// Asks the printer for one copy: the player makes the copies. A printer set
// up for two copies by default would otherwise make two of each.
void AskOneCopy(TIvoPrinterSetup& Setup)
{
    Setup.SetCopies(1);
    MarkChosen(Setup, &TIvoPrinterSetup::Copies, &TIvoPrinterSetup::SetCopies);
}

}  // namespace

// --- TIvoPrinter ---

// The state of one LoadPages: the page file, the output the job runs on, and
// where the walk through pages and copies stands.
struct TIvoPrinter::TPrintRun {
    TPrintRun(TIvoIvoFile& ASource, int AStartPage, int AEndPage, TIvoPrintJob* Job)
        : Source(ASource), StartPage(AStartPage), EndPage(AEndPage), Page(AStartPage)
    {
        if (Job)
            Output.SetPrinter(Job);
    }

    // The settings of the page being printed, as the printer took them.
    TIvoPrinterSetup& Setup() { return Source.IvoPrinterSetup(); }

    TIvoIvoFile& Source;
    const int StartPage;
    const int EndPage;
    TIvoOutput Output;
    // The settings of the page before, to compare with.
    TIvoPrinterSetup Scratch;
    int Page;
    int CopyIndex = 0;
    int Copies = 1;
    bool Collated = false;
    int PrevDuplex = -1;
    // A job is running on the output.
    bool JobRunning = false;
    // The job has a page started that nothing was played on yet: a job
    // begins with one.
    bool PageOpen = false;
};

TIvoPrinter::TIvoPrinter() = default;
TIvoPrinter::~TIvoPrinter() = default;

void TIvoPrinter::LoadFromFile(const QString& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

void TIvoPrinter::LoadPage(TIvoFile& IvoFile, int Page)
{
    Page = LimitedPage(IvoFile, Page);
    LoadPages(IvoFile, Page, Page);
}

void TIvoPrinter::LoadPages(TIvoFile& IvoFile, int StartPage, int EndPage)
{
    FAbortPrinting = false;
    FStopPrinting = false;
    FExceptionText.clear();
    // Only a page file holds pages and their settings.
    auto* source = dynamic_cast<TIvoIvoFile*>(&IvoFile);
    if (!source)
        return;
    EndPage = std::min(EndPage, LastPlayablePage(*source));
    StartPage = std::max(StartPage, 1);
    if (EndPage < StartPage)
        return;

    TPrintRun run(*source, StartPage, EndPage, FPrintJob);
    const int32_t horzScale = source->HorzScale();
    const int32_t vertScale = source->VertScale();
    try {
        Print(run);
    } catch (const EAbort&) {
        FAbortPrinting = true;
    } catch (const std::exception& E) {
        FExceptionText = QString::fromUtf8(E.what());
    }
    if (run.JobRunning) {
        // What was printed of a job that failed is not sent.
        try {
            run.Output.Abort();
        } catch (const std::exception&) {
            // The error that stopped the job is the one to report.
        }
    }
    // A preview that prints the file it shows keeps its zoom.
    source->SetHorzScale(horzScale);
    source->SetVertScale(vertScale);
    source->SetSetOrigin(false);
    if (FExceptionText.isEmpty())
        FExceptionText = run.Output.ExceptionText();
}

void TIvoPrinter::Status()
{
    if (OnStatus)
        OnStatus(this);
}

void TIvoPrinter::Print(TPrintRun& Run)
{
    TIvoIvoFile& source = Run.Source;
    Run.Output.SetDescription(source.Description().isEmpty() ? source.IvoFileHeader.Description
                                                             : source.Description());
    Run.Output.SetDestination(adPrinter);
    ReadFirstPageSettings(Run);
    Run.Output.SetIvoPrinterSetup(Run.Setup());
    Run.Scratch.Assign(&Run.Setup());

    FPageNumber = Run.StartPage;
    Status();
    Run.Output.BeginDoc();
    Run.JobRunning = true;
    Run.PageOpen = true;
    source.SetHorzScale(100);
    source.SetVertScale(100);
    source.SetSetOrigin(true);

    while (Run.Page <= Run.EndPage) {
        FPageNumber = Run.Page;
        Status();
        if (!FAbortPrinting && !FStopPrinting)
            PrintPage(Run);
        // A status window's Stop and Abort buttons take effect here.
        TApplication::ProcessMessages();
        MoveToNextPage(Run);
        Run.PrevDuplex = Run.Setup().Duplex();
    }

    source.SetSetOrigin(false);
    Run.JobRunning = false;
    // A job that nothing was printed on is dropped: ending it would give a
    // blank sheet.
    if (FAbortPrinting || Run.PageOpen)
        Run.Output.Abort();
    else
        Run.Output.EndDoc();
    Status();
}

// The settings of the first page go to the printer, and the copies to make
// are taken, from the page or from the printer.
void TIvoPrinter::ReadFirstPageSettings(TPrintRun& Run)
{
    TIvoPrinterSetup& setup = Run.Setup();
    ReadPageSettings(Run.Source, setup, Run.StartPage);
    const bool usePrinter = Run.Source.IgnorePrinterSettings();
    if (usePrinter)
        setup.GetData();
    Run.Copies = FCopies > 0 ? FCopies : setup.Copies();
    Run.Collated = FCopies > 0 ? FCollated : setup.CollatedCopies();
    if (!usePrinter || setup.Copies() > 1) {
        AskOneCopy(setup);
        ApplyToPrinter(setup);
    }
}

void TIvoPrinter::PrintPage(TPrintRun& Run)
{
    const bool firstPrinted = Run.Page == Run.StartPage && Run.CopyIndex == 0;
    if (Run.PrevDuplex != -1 && DuplexNewJob) {
        ReadPageSettings(Run.Source, Run.Setup(), Run.Page);
        if (Run.Setup().Duplex() != Run.PrevDuplex)
            RestartJob(Run);
    }
    if (!firstPrinted)
        PrepareNextPage(Run);
    PlaceOrigin(Run);
    Run.Source.PlayPage(Run.Output.Handle(), Run.Page);
    Run.Output.EndPage();
    Run.PageOpen = false;
}

void TIvoPrinter::PrepareNextPage(TPrintRun& Run)
{
    // The copies of a page that are not collated follow it on the same
    // settings.
    if (!Run.Source.IgnorePrinterSettings() && (Run.CopyIndex == 0 || Run.Collated))
        ApplyPageSettings(Run);
    Run.Setup().GetData();
    // After a job (re)starts, its first page is open already.
    if (!Run.PageOpen) {
        Run.Output.StartPage();
        Run.PageOpen = true;
    }
}

// Applies the page's recorded settings when they differ from the page
// before's. Both are read starting from the same copies, so that copies do
// not count as a difference when the pages record none.
void TIvoPrinter::ApplyPageSettings(TPrintRun& Run)
{
    TIvoPrinterSetup& setup = Run.Setup();
    setup.SetCopies(Run.Copies);
    ReadPageSettings(Run.Source, setup, Run.Page);
    if (Run.Page > Run.StartPage) {
        Run.Scratch.SetCopies(Run.Copies);
        Run.Source.GetPagePrinterInfo(Run.Scratch, Run.Page - 1);
        if (Run.Scratch.IsRunningEqual(setup))
            return;
    }
    // Pages that are not collated may each ask for their own copies.
    if (!Run.Collated && FCopies <= 0)
        Run.Copies = setup.Copies();
    AskOneCopy(setup);
    ApplyToPrinter(setup);
}

// Ends the job and starts a new one with the settings in Setup, for what
// the spooler takes per job (duplex) or so that a copy starts on a new sheet.
void TIvoPrinter::RestartJob(TPrintRun& Run)
{
    Run.JobRunning = false;
    if (Run.PageOpen)
        Run.Output.Abort();
    else
        Run.Output.EndDoc();
    Run.Output.SetIvoPrinterSetup(Run.Setup());
    AskOneCopy(Run.Output.IvoPrinterSetup());
    Run.Output.BeginDoc();
    Run.JobRunning = true;
    Run.PageOpen = true;
}

void TIvoPrinter::MoveToNextPage(TPrintRun& Run)
{
    if (Run.Copies < 2) {
        ++Run.Page;
        return;
    }
    if (!Run.Collated) {
        if (++Run.CopyIndex >= Run.Copies) {
            Run.CopyIndex = 0;
            ++Run.Page;
        }
        return;
    }
    if (++Run.Page <= Run.EndPage || ++Run.CopyIndex >= Run.Copies)
        return;
    Run.Page = Run.StartPage;
    // In a job printed on both sides the next copy would start on the back
    // of the last sheet; a new job starts it on a sheet of its own, with the
    // first page's settings. The spooler takes the duplex mode per job: the
    // job's, as the printer took it when the job began, is the one to ask.
    if (Run.Output.IvoPrinterSetup().Duplex() != DMDUP_SIMPLEX && !FAbortPrinting && !FStopPrinting) {
        ReadPageSettings(Run.Source, Run.Setup(), Run.StartPage);
        RestartJob(Run);
    }
}

void TIvoPrinter::PlaceOrigin(TPrintRun& Run)
{
    // The printable area's corner as seen from the sheet's, for record
    // handlers that draw relative to it.
    const TIvoPrinterSetup& setup = Run.Setup();
    Run.Source.SetOrgX(-int32_t(Round(Run.Output.PixelsPerInchX() * setup.LeftPrintArea())));
    Run.Source.SetOrgY(-int32_t(Round(Run.Output.PixelsPerInchY() * setup.TopPrintArea())));
    HDC dc = Run.Output.Handle();
    if (!dc)
        return;
    // Pages are recorded from the sheet's corner, and the job's device has
    // its origin there too: only the print offsets (1/300 inch) move them.
    dc->SetViewportOrgEx(MulDiv(PrintOffsetX, dc->GetDeviceCaps(LOGPIXELSX), 300),
                         MulDiv(PrintOffsetY, dc->GetDeviceCaps(LOGPIXELSY), 300));
}

// --- TIvoDeviceContext ---

TIvoDeviceContext::TIvoDeviceContext() = default;

void TIvoDeviceContext::LoadPage(TIvoFile& IvoFile, int Page)
{
    if (LastPlayablePage(IvoFile) < 1)
        return;
    IvoFile.PlayPage(FDC, LimitedPage(IvoFile, Page));
}

void TIvoDeviceContext::LoadFromFile(const QString& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

// --- TIvoFiler ---

TIvoFiler::TIvoFiler() = default;
TIvoFiler::~TIvoFiler() = default;

void TIvoFiler::SetIvoFile(std::unique_ptr<TIvoFile> Value)
{
    FIvoFile = std::move(Value);
}

void TIvoFiler::LoadFromFile(const QString& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

void TIvoFiler::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    QByteArray head(IvoFileHeaderSize, '\0');
    head.resize(qsizetype(Stream.Read(head.data(), head.size())));
    TIvoByteReader reader(head);
    char name[3];
    int32_t key = 0;
    if (!reader.Bytes(name, 3) || !reader.LongInt(key) || key != IvoFileKey)
        throw Exception(QStringLiteral("ERROR: not an IVO file"));
    auto file = std::make_unique<TIvoIvoFile>();
    TIvoIvoFile& loading = *file;
    SetIvoFile(std::move(file));
    Stream.SetPosition(0);
    try {
        loading.LoadFromStream(Stream);
    } catch (...) {
        FIvoFile.reset();
        throw;
    }
}

void TIvoFiler::SaveToFile(const QString& FileName)
{
    if (FIvoFile)
        FIvoFile->SaveToFile(FileName);
}

void TIvoFiler::SaveToStream(TStream& Stream)
{
    if (FIvoFile)
        FIvoFile->SaveToStream(Stream);
}

void TIvoFiler::Send(TIvoFile& AF)
{
    if (FIvoFile)
        FIvoFile->Send(AF);
}

void TIvoFiler::SendPage(TIvoFile& AF, int Page)
{
    if (FIvoFile)
        FIvoFile->SendPage(AF, Page);
}

void TIvoFiler::SendPages(TIvoFile& AF, int StartPage, int EndPage)
{
    if (FIvoFile)
        FIvoFile->SendPages(AF, StartPage, EndPage);
}

// --- Utility functions ---

void IvoFilePrint(const QString& FileName)
{
    TIvoIvoFile file;
    file.LoadFromFile(FileName);
    TIvoPrinter printer;
    printer.LoadPages(file, 1, file.PageCount());
    if (!printer.ExceptionText().isEmpty())
        throw Exception(printer.ExceptionText());
}

}  // namespace ivo
