// ivo printers: the printers the spooler offers.

#include "cli.h"

#include "host/printers.h"

namespace ivo::cli {

namespace {

// Args is read only for --long. The command takes no positional arguments, as the registration's
// 0, 0 shows.
int RunPrinters(const TArguments& Args)
{
    TPrinter* printer = Printer();
    const QStringList names = WithSubject(QStringLiteral("printers"), [&] { return printer->Printers(); });
    // Having no printers is not an error. A note goes to the error stream, standard output stays
    // empty, and the exit status is success.
    if (names.isEmpty()) {
        PrintError(QStringLiteral("ivo printers: no printers are installed"));
        return ExitSuccess;
    }
    // The long form prints Describe()'s text as it is and does not mark the default printer.
    if (Args.Has(QStringLiteral("long"))) {
        PrintOut(WithSubject(QStringLiteral("printers"), [&] { return printer->Describe(); }));
        return ExitSuccess;
    }
    // A name gets "* " only when its index equals defaultIndex. For example, names A, B with index
    // 1 print "  A" and "* B". An index outside the list marks no name.
    const int defaultIndex = printer->DefaultPrinterIndex();
    QString text;
    for (int i = 0; i < names.size(); ++i)
        text += (i == defaultIndex ? QStringLiteral("* ") : QStringLiteral("  ")) + names[i] + QLatin1Char('\n');
    PrintOut(text);
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("printers"),
        QStringLiteral("[--long]"),
        QStringLiteral("List the printers, the default one marked with *"),
        QStringLiteral(
            "The printers are those of the CUPS spooler; CUPS_SERVER chooses another\n"
            "spooler than the usual one. With --long every printer is described:\n"
            "maker and model, papers, trays, duplex, copies and resolutions."),
        {
            {QStringLiteral("long"), QLatin1Char('l'), QString(), QStringLiteral("Describe every printer")},
        },
        0,
        0,
    },
    RunPrinters);

}  // namespace

}  // namespace ivo::cli
