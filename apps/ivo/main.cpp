// ivo: the command-line tool. The commands live in cmd_*.cpp, each
// registering itself in the command table (cli.h).

#include "cli.h"

#include "host/application.h"

#include <QStringList>

int main(int argc, char** argv)
{
    // The tool shows no window: it must not need, or wait for, a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ivo::TApplication::Initialize(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return ivo::cli::RunTool(args);
}
