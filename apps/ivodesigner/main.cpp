// ivodesigner: the report designer. Opens FORM.kfm when given, else starts
// with a new report.

#include "formdesigner/mainwindow.h"
#include "host/application.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char* const Usage =
    "Usage: ivodesigner [FORM.kfm]\n"
    "\n"
    "The report designer: a window with the component palette, the object\n"
    "inspector and the design surface showing the form's report as it will\n"
    "print, its bands and labels in place. Without FORM a new report is made.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "\n"
    "See docs/designer.md for the mouse, the keys and the commands.\n";

}  // namespace

int main(int argc, char** argv)
{
    // Help is looked for before anything else is checked, so it wins wherever it stands:
    // "ivodesigner --bogus -h" prints the usage and exits with status 0.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Any other argument that starts with '-' ends the program with status 2, so a form file
        // cannot be given by a name that begins with '-'.
        if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "ivodesigner: unknown option %s (see ivodesigner --help)\n", argv[i]);
            return 2;
        }
        files << arg;
    }
    if (files.size() > 1) {
        std::fputs("ivodesigner: one form file at most (see ivodesigner --help)\n", stderr);
        return 2;
    }
    // The application is set up only once the arguments have passed, so bad usage exits before it
    // starts.
    ivo::TApplication::Initialize(argc, argv);
    ivo::TDesignerWindow window;
    if (files.isEmpty())
        window.NewReport();
    else if (!window.OpenFile(files.front()))
        return 1;
    window.show();
    // The event loop's result becomes the exit status.
    return QApplication::exec();
}
