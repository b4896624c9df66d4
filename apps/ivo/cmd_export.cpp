// ivo export: a saved page file through an export filter, or a part of it
// as a page file of its own.

#include "cli.h"

namespace ivo::cli {

namespace {

int RunExport(const TArguments& Args)
{
    const QString input = Args.Positional().front();
    // Unlike describe and run, export has no default output name: without -o it stops with a usage
    // error before the page file is opened.
    if (!Args.Has(QStringLiteral("output")))
        throw ECliUsage(QStringLiteral("missing -o OUT"));
    const QString output = Args.Value(QStringLiteral("output"));
    // A name no format fits is refused before any work is done.
    OutputKindOf(output);
    TOutputOptions options;
    // Accepts 1 to 2400; 0 when --dpi is not given, which leaves each format its own default (600,
    // 150 and 96, as the help says).
    options.PixelsPerInch = Args.Number(QStringLiteral("dpi"), 1, 2400, 0);
    UsePdfEngine(Args);
    if (Args.Has(QStringLiteral("pages")))
        options.Pages = ParsePageRange(Args.Value(QStringLiteral("pages")));
    options.SourceName = input;

    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(input);
    // The page count recorded in the file's info, which can differ from the pages actually
    // readable.
    const int stated = file->IvoFileInfo.Pages;
    // A file that records pages but holds none, or has an empty stream, is a failure. For example,
    // a recorded count of 12 with a stream of size 0 reports "none of its 12 pages can be read".
    // With a recorded count of 0 this check is skipped.
    if (stated > 0 && (file->PageCount() == 0 || !file->Stream() || file->Stream()->Size() == 0))
        throw ECliFailure(input, QStringLiteral("the file is cut short: none of its %1 pages can be read").arg(stated));
    // first and last serve only the damage check below. WriteOutput takes the range from
    // options.Pages itself.
    const auto [first, last] = ResolvePageRange(options.Pages, file->PageCount(), input);
    // Runs before WriteOutput, so a page that fails here stops the command with nothing written.
    ReportPageProblems(*file, first, last, input);
    TProgressBar progress(QStringLiteral("ivo export"));
    options.Progress = &progress;
    WriteOutput(*file, output, options);
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("export"),
        QStringLiteral("FILE.ivo -o OUT [--dpi N] [--pages A-B]"),
        QStringLiteral("Write a page file as PDF, PNG or SVG, or some of its pages as a page file"),
        QStringLiteral(
            "The format is the one OUT's extension names:\n"
            "  .pdf  one document; every page on the paper recorded for it, text\n"
            "        searchable, fonts embedded\n"
            "  .png  one image per page\n"
            "  .svg  one picture per page\n"
            "  .ivo  a page file of the pages chosen\n"
            "For PNG and SVG, %d in OUT stands for the page number (%03d pads it to\n"
            "three digits): page-%d.png writes page-1.png, page-2.png, ... A name\n"
            "without %d gets -N before its extension when there are several pages.\n"
            "Existing files are replaced only once their new contents are complete.\n"
            "A page whose records are damaged is written as far as they can be read,\n"
            "with a warning; a page that refers to objects the file does not hold is\n"
            "a failure, and nothing is written."),
        {
            {QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("OUT"), QStringLiteral("The file to write (its extension chooses the format)")},
            {QStringLiteral("dpi"), QChar(), QStringLiteral("N"), QStringLiteral("Resolution of PDF, PNG and SVG output (defaults 600, 150, 96)")},
            {QStringLiteral("pdf-engine"), QChar(), QStringLiteral("NAME"), QStringLiteral("PDF back end: own (the default) or qt (QPdfWriter, for comparison)")},
            {QStringLiteral("pages"), QChar(), QStringLiteral("A-B"), QStringLiteral("Only these pages: 3, 2-5, 4- (to the end) or -3 (from the start)")},
        },
        1,
        1,
    },
    RunExport);

}  // namespace

}  // namespace ivo::cli
