// ivo print: a saved page file on a printer.

#include "cli.h"

namespace ivo::cli {

namespace {

// All arguments are checked before the page file is loaded, so a usage error never waits on
// reading the file.
int RunPrint(const TArguments& Args)
{
    const QString input = Args.Positional().front();
    TPrintOptions options;
    options.SourceName = input;
    if (Args.Has(QStringLiteral("pages")))
        options.Pages = ParsePageRange(Args.Value(QStringLiteral("pages")));
    // Accepts 1 to 9999. It is 0 when --copies is absent, which leaves the number of copies the
    // page file records.
    options.Copies = Args.Number(QStringLiteral("copies"), 1, 9999, 0);
    options.Collate = Args.Has(QStringLiteral("collate"));
    // --collate alone leaves Copies at 0 and is refused, because there is no explicit set count to
    // collate.
    if (options.Collate && options.Copies == 0)
        throw ECliUsage(QStringLiteral("--collate needs --copies"));

    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(input);
    // The printer is chosen only after the file has loaded, so an unreadable file fails before any
    // printer is selected.
    SelectPrinter(Args.Value(QStringLiteral("printer")), input);
    PrintPages(*file, options);
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("print"),
        QStringLiteral("FILE.ivo [--printer NAME] [--pages A-B] [--copies N] [--collate]"),
        QStringLiteral("Print a page file"),
        QStringLiteral(
            "Prints the pages on the printer NAME (as ivo printers lists it), or\n"
            "on the default printer, as one print job. Every page is printed on\n"
            "the paper, orientation and tray recorded for it.\n"
            "The copies are those the page file records unless --copies says\n"
            "otherwise; copies come page by page (1, 1, 2, 2, ...) unless\n"
            "--collate asks for whole sets (1, 2, ..., 1, 2, ...).\n"
            "A page whose records are damaged is printed as far as they can be\n"
            "read, with a warning; a page that refers to objects the file does not\n"
            "hold is a failure, and nothing is printed. So is a job the printer\n"
            "refuses."),
        {
            {QStringLiteral("printer"), QLatin1Char('p'), QStringLiteral("NAME"), QStringLiteral("The printer (default: the default printer)")},
            {QStringLiteral("pages"), QChar(), QStringLiteral("A-B"), QStringLiteral("Only these pages: 3, 2-5, 4- (to the end) or -3 (from the start)")},
            {QStringLiteral("copies"), QChar(), QStringLiteral("N"), QStringLiteral("Copies to print (1 to 9999)")},
            {QStringLiteral("collate"), QChar(), QString(), QStringLiteral("Print the copies as whole sets (needs --copies)")},
        },
        1,
        1,
    },
    RunPrint);

}  // namespace

}  // namespace ivo::cli
