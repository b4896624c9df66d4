// Printing for the commands: choosing the printer and printing a page file.

#include "cli.h"

#include "host/printers.h"
#include "output/ivoprint.h"

namespace ivo::cli {

void SelectPrinter(const QString& Name, const QString& Subject)
{
    TPrinter* printer = Printer();
    const QStringList names = WithSubject(Subject, [&] { return printer->Printers(); });
    if (names.isEmpty())
        throw ECliFailure(Subject, QStringLiteral("no printers are installed"));
    const int index = Name.isEmpty() ? -1 : printer->IndexOf(Name);
    if (!Name.isEmpty() && index < 0)
        throw ECliFailure(Name, QStringLiteral("no such printer (see ivo printers)"));
    WithSubject(Name.isEmpty() ? Subject : Name, [&] { printer->SetPrinterIndex(index); });
}

void PrintPages(TIvoIvoFile& File, const TPrintOptions& Options)
{
    // Named pages, not a structured binding: the status handler below uses
    // them, and clang before 16 refuses a lambda that captures a binding.
    const std::pair<int, int> pages = ResolvePageRange(Options.Pages, File.PageCount(), Options.SourceName);
    const int first = pages.first;
    const int last = pages.second;
    ReportPageProblems(File, first, last, Options.SourceName);
    TIvoPrinter player;
    player.SetCopies(Options.Copies);
    player.SetCollated(Options.Collate);
    TProgressBar progress(QStringLiteral("ivo print"));
    StopIfInterrupted();
    player.OnStatus = [&](TPersistent*) {
        // The player drops the job when it is aborted.
        if (InterruptSignal() != 0)
            player.SetAbortPrinting(true);
        progress.Update(player.PageNumber() - first, last - first + 1);
    };
    File.SendPages(player, first, last);
    progress.Finish();
    if (!player.ExceptionText().isEmpty())
        throw ECliFailure(Options.SourceName, ProblemText(Exception(player.ExceptionText())));
}

}  // namespace ivo::cli
