// ivo check: the diagnostic report's findings on a form, as text lines, for
// scripts and continuous integration.

#include "cli.h"

#include "design/ivodescribe.h"
#include "engine/kelrep.h"
#include "host/formfile.h"

#include <QFileInfo>

namespace ivo::cli {

namespace {

int RunCheck(const TArguments& Args)
{
    const QString form = Args.Positional().front();
    if (!QFileInfo(form).isFile())
        throw ECliFailure(form, QStringLiteral("no such form file"));
    TFormRootPtr root = WithSubject(form, [&] { return LoadForm(form); });
    int findings = 0;
    bool anyPage = false;
    for (int i = 0; i < root->ComponentCount(); ++i) {
        auto* report = dynamic_cast<TKelReport*>(root->Components(i));
        if (!report || !report->Page())
            continue;
        anyPage = true;
        for (const TIvoFinding& finding : IvoDiagnose(*report->Page(), nullptr)) {
            PrintOut(QStringLiteral("%1: %2: %3: %4")
                         .arg(form, finding.Group, finding.Section.trimmed(), finding.Text.trimmed()));
            ++findings;
        }
    }
    if (!anyPage)
        throw ECliFailure(form, QStringLiteral("the form holds no report with a page"));
    return findings > 0 ? ExitFailure : ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("check"),
        QStringLiteral("FORM.kfm"),
        QStringLiteral("Check a form's report for the problems the diagnostic report lists"),
        QStringLiteral(
            "Reads the form without running its report or opening its data and\n"
            "prints one line per finding of the diagnostic report:\n"
            "  FORM: GROUP: SECTION: TEXT\n"
            "GROUP is \"Severe Problems\" (UpdateLevel Errors, DataSource Errors),\n"
            "\"Possible Errors\" (Blank Label Errors) or \"Suggestions and Hints\"\n"
            "(Misc Errors). The exit status is 0 when there is nothing to report\n"
            "and 1 when there are findings (or the form cannot be read), so the\n"
            "command can guard a build."),
        {},
        1, 1},
    RunCheck);

}  // namespace

}  // namespace ivo::cli
