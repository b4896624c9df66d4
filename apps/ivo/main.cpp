// ivo: the command-line tool. The commands live in cmd_*.cpp, each
// registering itself in the command table (cli.h).

#include "cli.h"

#include "host/application.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The address sanitizer's leak checker runs at exit.
#if defined(__SANITIZE_ADDRESS__)
#define IVO_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IVO_LEAK_CHECK_AT_EXIT 1
#endif
#endif

namespace {

// ivo view and ivo run --preview show the viewer window.
bool ShowsWindows(int argc, char** argv)
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "view") == 0)
        return true;
    if (std::strcmp(argv[1], "run") != 0)
        return false;
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--preview") == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // The other commands show no window: they must not need, or wait for,
    // a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !ShowsWindows(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ivo::TApplication::Initialize(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int status = ivo::cli::RunTool(args);
#if IVO_LEAK_CHECK_AT_EXIT
    return status;
#else
    // Whatever the command wrote is closed by now. Taking down the static
    // objects of the seventy libraries loaded, one by one, paged their
    // destructors in: some forty page faults, a few per cent of a short
    // command.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
}
