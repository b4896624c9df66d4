// The command table, the tool's own help, and how errors end the tool.

#include "cli.h"

#include "host/printers.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace ivo::cli {

namespace {

// By name, so help lists the commands in order whatever order the command
// files were initialised in.
std::map<QString, TCommand>& Table()
{
    static std::map<QString, TCommand> table;
    return table;
}

void Write(FILE* Stream, const QString& Text)
{
    const QByteArray bytes = Text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), Stream);
    std::fflush(Stream);
}

// One line: the error's line breaks would make it several.
QString OneLine(QString Text)
{
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text.trimmed();
}

int Usage(const QString& Command, const QString& Problem)
{
    if (Command.isEmpty())
        PrintError(QStringLiteral("ivo: %1 (see ivo --help)").arg(OneLine(Problem)));
    else
        PrintError(QStringLiteral("ivo %1: %2 (see ivo %1 --help)").arg(Command, OneLine(Problem)));
    return ExitUsage;
}

// The commands that print or show pages in a window, where a Print button
// is: ivo printers, ivo print, ivo view, and ivo run with --printer or
// --preview.
bool UsesPrinters(const QString& Command, const TArguments& Args)
{
    if (Command == QLatin1String("run"))
        return Args.Has(QStringLiteral("printer")) || Args.Has(QStringLiteral("preview"));
    return Command == QLatin1String("printers") || Command == QLatin1String("print") ||
           Command == QLatin1String("view");
}

int RunCommand(const TCommand& Command, const QStringList& Args)
{
    if (AsksForHelp(Args)) {
        PrintOut(HelpText(Command.Definition));
        return ExitSuccess;
    }
    const QString& name = Command.Definition.Name;
    QString failure;
    try {
        const TArguments arguments = ParseArguments(Command.Definition, Args);
        // Pages that go to a file are laid out as on a machine without a
        // printer: the same file wherever it is made, and the command neither
        // loads the spooler's library nor waits for the spooler.
        if (!UsesPrinters(name, arguments))
            Printer()->SetIgnoreSpooler(true);
        const int status = Command.Run(arguments);
        if (InterruptSignal() == 0)
            return status;
    } catch (const ECliUsage& e) {
        return Usage(name, e.Message());
    } catch (const ECliFailure& e) {
        failure = QStringLiteral("ivo: %1: %2").arg(e.Subject(), OneLine(e.Problem()));
    } catch (const EAbort&) {
        failure = QStringLiteral("ivo %1: stopped").arg(name);
    } catch (const Exception& e) {
        failure = QStringLiteral("ivo %1: %2").arg(name, OneLine(ProblemText(e)));
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("ivo %1: out of memory").arg(name);
    }
    // Whatever ended the work after a signal asked it to stop (an aborted
    // run has no pages, say), the signal is the reason.
    if (const int signal = InterruptSignal()) {
        PrintError(QStringLiteral("ivo %1: interrupted").arg(name));
        return 128 + signal;
    }
    PrintError(failure);
    return ExitFailure;
}

}  // namespace

ECliFailure::ECliFailure(const QString& Subject, const QString& Problem)
    : Exception(Subject + QStringLiteral(": ") + Problem), FSubject(Subject), FProblem(Problem)
{
}

QString ProblemText(const Exception& E)
{
    QString text = E.Message().trimmed();
    if (text.startsWith(QLatin1String("ERROR: ")))
        text.remove(0, 7);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A message that starts with a name (Component.Property, …) keeps its
    // spelling; only an ordinary first word is lowered.
    const bool startsWithName = text.section(QLatin1Char(' '), 0, 0).contains(QLatin1Char('.'));
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower() && !startsWithName)
        text[0] = text[0].toLower();
    return text;
}

void PrintOut(const QString& Text)
{
    Write(stdout, Text.endsWith(QLatin1Char('\n')) ? Text : Text + QLatin1Char('\n'));
}

void PrintError(const QString& Line)
{
    Write(stderr, Line + QLatin1Char('\n'));
}

void PrintWarning(const QString& Subject, const QString& Problem)
{
    PrintError(QStringLiteral("ivo: %1: warning: %2").arg(Subject, OneLine(Problem)));
}

void RegisterCommand(TCommand Command)
{
    const QString name = Command.Definition.Name;
    Table()[name] = std::move(Command);
}

TCommandRegistration::TCommandRegistration(TCommandDefinition Definition, TCommandRun Run)
{
    RegisterCommand(TCommand{std::move(Definition), std::move(Run)});
}

std::vector<const TCommand*> Commands()
{
    std::vector<const TCommand*> commands;
    for (const auto& [name, command] : Table())
        commands.push_back(&command);
    return commands;
}

const TCommand* FindCommand(const QString& Name)
{
    const auto it = Table().find(Name);
    return it == Table().end() ? nullptr : &it->second;
}

QString ToolHelpText()
{
    QString text = QStringLiteral(
        "Usage: ivo COMMAND [OPTIONS] [ARGUMENTS]\n\n"
        "The command-line tool of the ivo report writer: page files (.ivo) in and\n"
        "out, export to PDF, PNG and SVG, and the printers.\n\n"
        "Commands:\n");
    qsizetype width = 0;
    for (const TCommand* command : Commands())
        width = std::max(width, command->Definition.Name.size());
    for (const TCommand* command : Commands())
        text += QStringLiteral("  %1  %2\n").arg(command->Definition.Name.leftJustified(width), command->Definition.Summary);
    text += QStringLiteral(
        "\nRun 'ivo COMMAND --help' for the options of a command.\n"
        "Exit status: 0 when the work is done, 1 when it failed, 2 for a command\n"
        "line that cannot be carried out, 130 (SIGINT, Ctrl+C) or 143 (SIGTERM)\n"
        "when a signal stopped it.\n");
    return text;
}

int RunTool(const QStringList& Args)
{
    if (Args.isEmpty())
        return Usage(QString(), QStringLiteral("a command is needed"));
    const QString& first = Args.front();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        PrintOut(ToolHelpText());
        return ExitSuccess;
    }
    if (first == QLatin1String("help")) {
        if (Args.size() == 1) {
            PrintOut(ToolHelpText());
            return ExitSuccess;
        }
        const TCommand* command = FindCommand(Args[1]);
        if (!command)
            return Usage(QString(), QStringLiteral("no command '%1'").arg(Args[1]));
        PrintOut(HelpText(command->Definition));
        return ExitSuccess;
    }
    if (first.startsWith(QLatin1Char('-')))
        return Usage(QString(), QStringLiteral("unknown option %1 before the command").arg(first));
    const TCommand* command = FindCommand(first);
    if (!command)
        return Usage(QString(), QStringLiteral("no command '%1'").arg(first));
    CatchInterrupts(first);
    return RunCommand(*command, Args.mid(1));
}

}  // namespace ivo::cli
