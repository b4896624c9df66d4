// ivo describe: the overview report of a form (its page setup, band tree and
// every label), or its diagnostic report, written without a window.

#include "cli.h"

#include "design/ivodescribe.h"
#include "engine/kelrep.h"
#include "host/formfile.h"

#include <QFileInfo>

namespace ivo::cli {

namespace {

// The form as the designer reads it: events keep their method names and
// nothing is run.
TKelReport* DescribedReport(TComponent& Root, const QString& FormName)
{
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* report = dynamic_cast<TKelReport*>(Root.Components(i)); report && report->Page())
            return report;
    throw ECliFailure(FormName, QStringLiteral("the form holds no report with a page"));
}

// Checks run in a set order: the output name first, then that the form file exists, then loading
// and finding a report with a page. A bad output name is therefore refused before the form is
// read, and a missing form before anything is loaded.
int RunDescribe(const TArguments& Args)
{
    const QString form = Args.Positional().front();
    const bool diagnostic = Args.Has(QStringLiteral("diagnostic"));
    // Without -o the output goes to the current folder and is named from the form's complete base
    // name. For example, "forms/orders.kfm" gives "orders-overview.pdf", or
    // "orders-diagnostic.pdf" with --diagnostic. The help text below states these names and must
    // stay in step with them.
    const QString output = Args.Value(QStringLiteral("output"),
                                      QFileInfo(form).completeBaseName() +
                                          QString::fromLatin1(diagnostic ? "-diagnostic.pdf" : "-overview.pdf"));
    // The returned kind is discarded. The call is made only to refuse an output name no format
    // fits, before any work is done.
    OutputKindOf(output);
    if (!QFileInfo(form).isFile())
        throw ECliFailure(form, QStringLiteral("no such form file"));
    TFormRootPtr root = WithSubject(form, [&] { return LoadForm(form); });
    TKelReport* report = DescribedReport(*root, form);
    // The pages are built from the report's own settings. The diagnostic flag chooses between the
    // two reports, and nothing of the report is run.
    std::unique_ptr<TIvoIvoFile> pages =
        WithSubject(form, [&] { return IvoDescribingPages(report, diagnostic, nullptr); });
    TOutputOptions options;
    options.SourceName = form;
    // Accepts 1 to 2400; 0 when --dpi is not given, which leaves the resolution to the output
    // format.
    options.PixelsPerInch = Args.Number(QStringLiteral("dpi"), 1, 2400, 0);
    // options.Progress points at this local bar, so the bar must stay alive until WriteOutput has
    // returned.
    TProgressBar progress(QStringLiteral("ivo describe"));
    options.Progress = &progress;
    WriteOutput(*pages, output, options);
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("describe"),
        QStringLiteral("FORM.kfm [-o OUT] [--diagnostic] [--dpi N]"),
        QStringLiteral("Write the overview report of a form's report page (or its diagnostic report)"),
        QStringLiteral(
            "Reads the form without running its report or opening its data and\n"
            "writes the overview report the designer's \"Overview\" button shows:\n"
            "the page description, the page setup, the tree of the bands, and\n"
            "every band with its settings and every label with its position,\n"
            "kind, font, border, format and further properties. --diagnostic\n"
            "writes the diagnostic report (\"Diagnostic\") instead. OUT's\n"
            "extension chooses the format (.ivo, .pdf, .png, .svg); without -o\n"
            "the report goes to FORM-overview.pdf (FORM-diagnostic.pdf) in the\n"
            "current folder."),
        {
            {QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("OUT"), QStringLiteral("The file to write (its extension chooses the format)")},
            {QStringLiteral("diagnostic"), QChar(), QString(), QStringLiteral("Write the diagnostic report instead of the overview")},
            {QStringLiteral("dpi"), QChar(), QStringLiteral("N"), QStringLiteral("Resolution of PDF, PNG and SVG output")},
        },
        1, 1},
    RunDescribe);

}  // namespace

}  // namespace ivo::cli
