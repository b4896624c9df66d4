// Options of the commands and their help texts.

#include "cli.h"

#include <algorithm>

namespace ivo::cli {

namespace {

// Linear search by long name, without the leading dashes, since ParseArguments strips them before
// calling; the first match wins and nullptr means unknown.
const TOptionDefinition* FindLong(const TCommandDefinition& Definition, const QString& Name)
{
    for (const TOptionDefinition& option : Definition.Options)
        if (option.Name == Name)
            return &option;
    return nullptr;
}

// Options whose Short is null are skipped, so an option without a letter can never be reached
// through a single dash.
const TOptionDefinition* FindShort(const TCommandDefinition& Definition, QChar Short)
{
    for (const TOptionDefinition& option : Definition.Options)
        if (!option.Short.isNull() && option.Short == Short)
            return &option;
    return nullptr;
}

// Messages always use the long spelling, even when the user typed the short letter.
QString Spelling(const TOptionDefinition& Option)
{
    return QStringLiteral("--") + Option.Name;
}

// Stores one option's value, refusing a second value of a single option.
void Store(std::vector<std::pair<QString, QString>>& Options, const TOptionDefinition& Option, const QString& Value)
{
    // A repeatable option appends one pair per use, in command-line order, which is the order
    // Values returns; a second use of any other option throws.
    const bool given = std::any_of(Options.begin(), Options.end(),
                                   [&](const auto& Entry) { return Entry.first == Option.Name; });
    if (given && !Option.Repeatable)
        throw ECliUsage(QStringLiteral("%1 is given more than once").arg(Spelling(Option)));
    Options.emplace_back(Option.Name, Value);
}

}  // namespace

// True when the option was given at least once; flags are stored with an empty value, so presence
// is the only thing to test for them.
bool TArguments::Has(const QString& Name) const
{
    return std::any_of(FOptions.begin(), FOptions.end(), [&](const auto& Entry) { return Entry.first == Name; });
}

QString TArguments::Value(const QString& Name, const QString& Default) const
{
    // Walks backwards so the last use wins: "--x a --x b" gives "b".
    for (auto it = FOptions.rbegin(); it != FOptions.rend(); ++it)
        if (it->first == Name)
            return it->second;
    return Default;
}

QStringList TArguments::Values(const QString& Name) const
{
    QStringList values;
    for (const auto& [name, value] : FOptions)
        if (name == Name)
            values << value;
    return values;
}

// Default is returned only when the option is absent; a given value that is not a number or is out
// of range throws, e.g. Min 1 and "--copies 0".
int TArguments::Number(const QString& Name, int Min, int Max, int Default) const
{
    if (!Has(Name))
        return Default;
    const QString text = Value(Name);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < Min || value > Max)
        throw ECliUsage(QStringLiteral("--%1 needs a whole number from %2 to %3, not '%4'").arg(Name).arg(Min).arg(Max).arg(text));
    return value;
}

// Options and positional arguments may be mixed in any order; the positional count is checked only
// after the whole line is read.
TArguments ParseArguments(const TCommandDefinition& Definition, const QStringList& Args)
{
    TArguments result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        // After "--", and for a lone "-" or any word without a leading dash, the argument is
        // positional.
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            result.FPositional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const TOptionDefinition* option = nullptr;
        QString value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            // For "--out=a.pdf", equals is 5, so the name is mid(2, 3) = "out" and the value is
            // "a.pdf"; without '=', mid(2, -1) takes the rest of the word.
            const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
            option = FindLong(Definition, name);
            if (!option)
                throw ECliUsage(QStringLiteral("unknown option --%1").arg(name));
            if (equals >= 0) {
                value = arg.mid(equals + 1);
                hasValue = true;
            }
        } else {
            // Only the letter after the dash is looked up; a lone "-" was already taken as
            // positional, so arg[1] exists here.
            option = FindShort(Definition, arg[1]);
            if (!option)
                throw ECliUsage(QStringLiteral("unknown option %1").arg(arg.left(2)));
            if (arg.size() > 2) {
                // "-ofile" gives -o the value "file" when -o takes one; letters after a flag
                // ("-vq") are refused, so flags cannot be bundled.
                if (option->ValueName.isEmpty())
                    throw ECliUsage(QStringLiteral("unknown option %1").arg(arg));
                value = arg.mid(2);
                hasValue = true;
            }
        }
        // A valued option without an attached value takes the next argument whole, even one that
        // starts with a dash.
        if (option->ValueName.isEmpty()) {
            if (hasValue)
                throw ECliUsage(QStringLiteral("%1 takes no value").arg(Spelling(*option)));
        } else if (!hasValue) {
            if (i + 1 >= Args.size())
                throw ECliUsage(QStringLiteral("%1 needs a value %2").arg(Spelling(*option), option->ValueName));
            value = Args[++i];
        }
        Store(result.FOptions, *option, value);
    }
    const qsizetype count = result.FPositional.size();
    if (count < Definition.MinArguments)
        throw ECliUsage(QStringLiteral("missing %1").arg(Definition.Synopsis.section(QLatin1Char(' '), 0, 0)));
    if (count > Definition.MaxArguments)
        throw ECliUsage(QStringLiteral("unexpected argument '%1'").arg(result.FPositional[Definition.MaxArguments]));
    return result;
}

// Checked before ParseArguments, so help is shown even for a line that would not parse; words
// after "--" do not count.
bool AsksForHelp(const QStringList& Args)
{
    for (const QString& arg : Args) {
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return true;
    }
    return false;
}

// Usage line, summary, optional description, then one aligned row per option, with --help always
// added last because it is not among Definition.Options.
QString HelpText(const TCommandDefinition& Definition)
{
    QString text = QStringLiteral("Usage: ivo %1 %2\n\n%3\n").arg(Definition.Name, Definition.Synopsis, Definition.Summary);
    if (!Definition.Description.isEmpty())
        text += QLatin1Char('\n') + Definition.Description.trimmed() + QLatin1Char('\n');

    struct TLine {
        QString Left, Help;
    };
    std::vector<TLine> lines;
    for (const TOptionDefinition& option : Definition.Options) {
        // Four spaces take the place of "-x, " so long names line up under those that have a
        // letter.
        QString left = option.Short.isNull() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(option.Short);
        left += Spelling(option);
        if (!option.ValueName.isEmpty())
            left += QLatin1Char(' ') + option.ValueName;
        lines.push_back({left, option.Help});
    }
    lines.push_back({QStringLiteral("-h, --help"), QStringLiteral("Show this help")});
    // Width of the longest left column; shorter ones are padded to it, e.g. to 17 for "-o,
    // --output FILE".
    qsizetype width = 0;
    for (const TLine& line : lines)
        width = std::max(width, line.Left.size());
    text += QStringLiteral("\nOptions:\n");
    for (const TLine& line : lines)
        text += QStringLiteral("  %1  %2\n").arg(line.Left.leftJustified(width), line.Help);
    return text;
}

}  // namespace ivo::cli
