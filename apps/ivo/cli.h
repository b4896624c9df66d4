#pragma once

// What the commands of the ivo tool share: the command table, options and
// help, errors and exit statuses, page ranges, the progress bar, loading a
// page file, writing one out in the format its name asks for, and printing
// one.
//
// A command is one source file, apps/ivo/cmd_<name>.cpp, that registers
// itself; adding a command changes no other file:
//
//   const TCommandRegistration Registration(
//       TCommandDefinition{"export", "FILE.ivo -o OUT [...]", "One line for ivo --help",
//                          "Paragraphs for ivo export --help",
//                          {{"output", 'o', "OUT", "Where to write"}}, 1, 1},
//       RunExport);
//
// RunExport(const TArguments&) does the work and returns ExitSuccess; it
// reports failures by raising ECliFailure (or ECliUsage for a command line
// that makes no sense), and RunTool prints them as one line. Help (-h,
// --help), option parsing, interruption by a signal and the exit statuses
// are handled for it; long work calls StopIfInterrupted between its steps.

#include "output/ivofile.h"
#include "rtf/ivoxdev.h"

#include "host/sysutils.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ivo {
class TComponent;
class TKelReport;
}

namespace ivo::cli {

enum TExitStatus : int { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2 };

// The components of a loaded form that are of kind T, in their order.
template <class T>
std::vector<T*> ComponentsOf(TComponent& Root)
{
    std::vector<T*> found;
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* component = dynamic_cast<T*>(Root.Components(i)))
            found.push_back(component);
    return found;
}

// --- Errors ---

// A failure of the work, printed as "ivo: Subject: Problem" (exit status 1).
// Subject is what failed: usually a file name.
class ECliFailure : public Exception {
public:
    ECliFailure(const QString& Subject, const QString& Problem);
    const QString& Subject() const { return FSubject; }
    const QString& Problem() const { return FProblem; }

private:
    QString FSubject;
    QString FProblem;
};

// A command line that cannot be carried out, printed as
// "ivo COMMAND: Problem (see ivo COMMAND --help)" (exit status 2).
class ECliUsage : public Exception {
public:
    using Exception::Exception;
};

// The text of an error of the library as the tail of an error line: its
// "ERROR: " prefix dropped and a capital that only starts the sentence made
// small ("Cannot open" → "cannot open"; "IVO" stays).
QString ProblemText(const Exception& E);

// Runs Work; an error of the library it raises becomes an ECliFailure
// naming Subject. Errors of the tool itself pass unchanged.
template <class Work>
decltype(auto) WithSubject(const QString& Subject, Work&& DoWork)
{
    try {
        return std::forward<Work>(DoWork)();
    } catch (const ECliFailure&) {
        throw;
    } catch (const ECliUsage&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw ECliFailure(Subject, ProblemText(e));
    }
}

// A line on standard output, and a line on standard error.
void PrintOut(const QString& Text);
void PrintError(const QString& Line);
// "ivo: Subject: warning: Problem" on standard error; the work goes on.
void PrintWarning(const QString& Subject, const QString& Problem);

// --- Interruption ---

// SIGINT (Ctrl+C) and SIGTERM ask the work to stop at its next step: a
// report run after its current page, an export or a print job before its
// next page. Nothing more is written, an output file being written is
// dropped (an older one stays as it was), a print job is cancelled, and
// the tool ends with status 128 + the signal's number (130, 143). A second
// such signal ends the tool at once.
//
// An output takes the place of an older one only when no signal has come
// (the library's replace gate, see host/savefile.h); a signal that comes
// once it has begun to is too late and the work ends as it would have.
// Command names the command in "ivo COMMAND: interrupted".
void CatchInterrupts(const QString& Command);
// The signal that asked the work to stop; 0 while none has.
int InterruptSignal();
// Raised by StopIfInterrupted; passes WithSubject unchanged, as an abort.
class ECliInterrupted : public EAbort {
public:
    ECliInterrupted() : EAbort(QStringLiteral("interrupted")) {}
};
// Raises ECliInterrupted when a signal has asked the work to stop.
void StopIfInterrupted();

// While one lives, the work holds nothing a signal would have to clean up
// (the outputs being written have no names yet, see host/savefile.h), so a
// signal ends the tool at once, as an interrupted one, instead of at the
// next step: for long steps that have no steps to stop at (a workbook being
// packed). Raises ECliInterrupted when a signal has already come.
class TStopAtOnce {
public:
    TStopAtOnce();
    ~TStopAtOnce();
    TStopAtOnce(const TStopAtOnce&) = delete;
    TStopAtOnce& operator=(const TStopAtOnce&) = delete;
};

// --- Options and help ---

struct TOptionDefinition {
    QString Name;           // "output" for --output
    QChar Short;            // 'o' for -o; null for none
    QString ValueName;      // "OUT" when the option takes a value; empty for a switch
    QString Help;           // one line
    bool Repeatable = false;
};

struct TCommandDefinition {
    QString Name;           // "export"
    QString Synopsis;       // the arguments after the name: "FILE.ivo -o OUT [--dpi N]"
    QString Summary;        // one line for ivo --help
    QString Description;    // paragraphs for ivo COMMAND --help
    std::vector<TOptionDefinition> Options;
    int MinArguments = 0;   // positional arguments
    int MaxArguments = 0;
};

// A command line parsed against its command's options.
class TArguments {
public:
    bool Has(const QString& Name) const;
    // The option's value; Default when it was not given.
    QString Value(const QString& Name, const QString& Default = QString()) const;
    // Every value of a repeatable option, in order.
    QStringList Values(const QString& Name) const;
    // The option's value as a whole number within Min..Max; Default when it
    // was not given. Raises ECliUsage for anything else.
    int Number(const QString& Name, int Min, int Max, int Default) const;
    const QStringList& Positional() const { return FPositional; }

private:
    friend TArguments ParseArguments(const TCommandDefinition& Definition, const QStringList& Args);
    std::vector<std::pair<QString, QString>> FOptions;
    QStringList FPositional;
};

// Parses Args (after the command's name): long options as --name VALUE or
// --name=VALUE, short ones as -o VALUE or -oVALUE, "--" ends the options.
// Raises ECliUsage for an unknown option, a missing value, a switch given a
// value, an option given twice that may be given once, and too few or too
// many arguments.
TArguments ParseArguments(const TCommandDefinition& Definition, const QStringList& Args);
// The text of ivo COMMAND --help.
QString HelpText(const TCommandDefinition& Definition);
// True when Args ask for help (-h or --help before any "--").
bool AsksForHelp(const QStringList& Args);

// --- Commands ---

using TCommandRun = std::function<int(const TArguments& Args)>;

struct TCommand {
    TCommandDefinition Definition;
    TCommandRun Run;
};

// Adds a command to the table; a command's source file does it with a
// static TCommandRegistration.
void RegisterCommand(TCommand Command);
// The commands in the order of their names.
std::vector<const TCommand*> Commands();
const TCommand* FindCommand(const QString& Name);

struct TCommandRegistration {
    TCommandRegistration(TCommandDefinition Definition, TCommandRun Run);
};

// The text of ivo --help.
QString ToolHelpText();
// Runs the tool on its arguments (without the program name) and returns
// the exit status; prints help, errors and warnings.
int RunTool(const QStringList& Args);

// --- Page ranges ---

// Pages A to B, 1-based and inclusive; 0 leaves an end open (the first or
// the last page).
struct TPageRange {
    int First = 0;
    int Last = 0;
};

// "3", "2-5", "4-" (to the end) or "-3" (from the start). Raises ECliUsage
// for anything else, for page 0 and for a range that runs backwards.
TPageRange ParsePageRange(const QString& Text);
// The pages of Range within a file of PageCount pages; an end beyond the
// last page is taken as the last page. Raises ECliFailure naming Subject
// when the file has no pages or the range starts beyond its last page.
std::pair<int, int> ResolvePageRange(const TPageRange& Range, int PageCount, const QString& Subject);

// --- Progress ---

// A progress bar on one line of standard error. It shows only when standard
// error is a terminal and the work has taken more than a second, and clears
// its line when it is destroyed, so errors and results start on a clean line.
class TProgressBar {
public:
    explicit TProgressBar(const QString& Label);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    void Update(int Done, int Total);
    // True when Update would draw the bar now: what it is given need not
    // be worked out otherwise.
    bool Showing() const;
    // An export filter's progress event that updates this bar.
    TIvoExportProgressEvent Callback();
    // Clears the line when the bar has been shown.
    void Finish();

private:
    QString FLabel;
    QElapsedTimer FClock;
    bool FTerminal = false;
    bool FShown = false;
};

// --- Page files in and out ---

// Loads a page file. Raises ECliFailure naming the file when it is missing,
// unreadable or not a page file.
std::unique_ptr<TIvoIvoFile> LoadPageFile(const QString& FileName);

enum TOutputKind : uint8_t { okPageFile, okPdf, okPng, okSvg, okXlsx, okHtml, okCsv };

// The output format a file name asks for by its extension (.ivo, .pdf, .png,
// .svg, .xlsx, .html, .csv, in any case). Raises ECliUsage naming the file
// for any other.
TOutputKind OutputKindOf(const QString& FileName);

// The options of the spreadsheet and HTML outputs (--sheet-per-page,
// --headers-once, --file-per-page), for the option tables of the commands
// that write outputs, followed by the command's own.
std::vector<TOptionDefinition> WithOutputFormatOptions(std::vector<TOptionDefinition> Options);

struct TOutputOptions {
    // Resolution of PDF, PNG and SVG output; 0 for the format's own default
    // (600 for PDF, 150 for PNG, 96 for SVG).
    int PixelsPerInch = 0;
    TPageRange Pages;
    // What the pages come from (a page file, a form), named when the range
    // does not fit them.
    QString SourceName;
    // Shows the progress of PDF, PNG and SVG output; may be null.
    TProgressBar* Progress = nullptr;
    // XLSX: one sheet per page; the page headers and footers once per sheet.
    bool SheetPerPage = false;
    bool HeadersOnce = false;
    // HTML: one document per page.
    bool FilePerPage = false;

    // Reads the format options of WithOutputFormatOptions from Args.
    void ReadFormatOptions(const TArguments& Args);
};

// --pdf-engine qt|own: the PDF back end of this command's PDF output (our
// own writer unless asked otherwise). Raises ECliUsage for another name.
void UsePdfEngine(const TArguments& Args);

// Writes the pages of File to FileName in the format of its extension: a
// page file, a PDF document, or one PNG image or SVG picture per page (a
// name with "%d" numbers the files; a name without one gets "-N" before its
// extension when there are several pages). Returns the names of the files
// written. Raises ECliUsage for an unknown extension and ECliFailure naming
// the output (or the source, for a range that does not fit) on failure.
QStringList WriteOutput(TIvoIvoFile& File, const QString& FileName, const TOutputOptions& Options);

// --- Printing ---

// Makes the printer named Name (as ivo printers lists it) the current one;
// the default printer for an empty name. Raises ECliFailure naming Subject
// when there are no printers, and naming Name when there is no such printer.
void SelectPrinter(const QString& Name, const QString& Subject);

struct TPrintOptions {
    TPageRange Pages;
    // Copies of the pages; 0 for the copies the pages record.
    int Copies = 0;
    // Copies given by Copies come collated (1, 2, 3, 1, 2, 3); otherwise
    // each page's copies come together (1, 1, 2, 2, 3, 3).
    bool Collate = false;
    // What the pages come from, named in errors.
    QString SourceName;
};

// Prints the pages of File on the current printer as one print job, each
// page on the paper recorded for it. Damaged pages are warned about as for
// export. Raises ECliFailure naming the source when a page cannot be played
// or the printer refuses the job; the job is then dropped.
void PrintPages(TIvoIvoFile& File, const TPrintOptions& Options);

// A problem playing a page would meet.
struct TPageProblem {
    int Page = 0;
    QString Text;           // "page 3: the record at offset 120 cannot be read; ..."
    // The player refuses the page (a reference to an object that is not
    // there); otherwise the page only ends early.
    bool Refused = false;
};

// The problems of pages First..Last: records that cannot be read, records
// of types no one knows, references the player refuses. At most one per
// page, the first met.
std::vector<TPageProblem> PageProblems(TIvoIvoFile& File, int First, int Last);
// Prints a warning for every problem that only shortens a page, and raises
// ECliFailure naming Subject for the first the player would refuse.
void ReportPageProblems(TIvoIvoFile& File, int First, int Last, const QString& Subject);

// --- The viewer (cmd_view.cpp) ---

// Runs Report into the viewer window, which shows the pages while they are
// generated, and returns when the window is closed. Raises ECliFailure
// naming FormName without a display or when the run fails.
int RunWithPreview(TKelReport& Report, const QString& FormName);

// --- The databases of a form (cmd_run.cpp) ---

// Points every data set of the form Root that reads a database file, and
// every SQLite database component, at DatabaseFile (--db).
void UseFormDatabase(TComponent& Root, const QString& DatabaseFile);
// Finds the database files the form names by relative paths: in the
// current folder, then in the form's folder. Raises ECliFailure naming
// FormFile and the places looked in when one is in neither.
void LocateFormDatabases(TComponent& Root, const QString& FormFile);

}  // namespace ivo::cli
