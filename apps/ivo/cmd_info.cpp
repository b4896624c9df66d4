// ivo info: what a page file holds.

#include "cli.h"
#include "describe.h"

#include <QJsonDocument>

namespace ivo::cli {

namespace {

// Nothing is printed until the whole description has been built. Once the file has loaded, the
// command always returns ExitSuccess, even for a damaged file, as the help text promises.
int RunInfo(const TArguments& Args)
{
    const QString input = Args.Positional().front();
    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(input);
    // --records adds every record with its fields. One QJsonObject feeds both the JSON and the
    // text output, so the two always show the same content.
    const QJsonObject description =
        WithSubject(input, [&] { return DescribePageFile(*file, input, Args.Has(QStringLiteral("records"))); });
    // The JSON is indented and converted from UTF-8 bytes to text before printing.
    if (Args.Has(QStringLiteral("json")))
        PrintOut(QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Indented)));
    else
        PrintOut(DescriptionText(description));
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("info"),
        QStringLiteral("FILE.ivo [--json] [--records]"),
        QStringLiteral("Describe a page file: pages, paper, objects, records and damage"),
        QStringLiteral(
            "Shows the file's version, description, page count and resolution, the\n"
            "paper of each page, the object table (fonts, pens, brushes), how many\n"
            "records of each type the pages hold, and the problems a player would\n"
            "meet (records that cannot be read, unknown record types, references to\n"
            "objects that are not there). A damaged file is described, not refused:\n"
            "the exit status is 0 whenever the file could be read as a page file."),
        {
            {QStringLiteral("json"), QChar(), QString(), QStringLiteral("Print the description as JSON")},
            {QStringLiteral("records"), QChar(), QString(), QStringLiteral("List every record of every page with its fields")},
        },
        1,
        1,
    },
    RunInfo);

}  // namespace

}  // namespace ivo::cli
