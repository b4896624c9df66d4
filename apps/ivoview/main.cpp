// ivoview: the viewer as an application. ivoview [FILE.ivo] opens the page
// file; without one, a file-open dialog asks for it.

#include "host/application.h"
#include "host/stdctrls.h"
#include "preview/ivoview.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

const char Usage[] =
    "Usage: ivoview [FILE.ivo]\n"
    "Shows a page file in the viewer window. Without FILE a dialog asks for one.\n";

// The file the user chooses; empty when the dialog is cancelled.
QString AskForFile()
{
    ivo::TOpenDialog dialog(nullptr);
    dialog.SetTitle(QStringLiteral("Open Report"));
    dialog.SetFilter(QStringLiteral("Ivo File (*.ivo)|*.ivo|All Files (*.*)|*.*"));
    dialog.SetDefaultExt(QStringLiteral("ivo"));
    dialog.SetInitialDir(ivo::IvoViewerDir);
    return dialog.Execute() ? dialog.FileName() : QString();
}

}  // namespace

int main(int argc, char** argv)
{
    ivo::TApplication::Initialize(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // -h or --help anywhere among the arguments prints the usage to stdout and exits 0, even
    // beside other arguments.
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // Two or more arguments send the usage to stderr with status 2.
    if (args.size() > 1) {
        std::fputs(Usage, stderr);
        return 2;
    }
    ivo::IvoInstallViewer();
    const QString fileName = args.isEmpty() ? AskForFile() : args.front();
    // A cancelled dialog gives an empty name, which ends quietly with status 0.
    if (fileName.isEmpty())
        return 0;
    try {
        // A path that is not a regular file is thrown, so it is reported by the same catch as a
        // failed load.
        if (!QFileInfo(fileName).isFile())
            throw ivo::Exception(QStringLiteral("%1: no such page file").arg(fileName));
        ivo::IvoFileView(fileName);
    } catch (const std::exception& E) {
        // Ivo's own exceptions give their Message; any other std::exception gives what().
        const auto* ours = dynamic_cast<const ivo::Exception*>(&E);
        QString message = ours ? ours->Message() : QString::fromLocal8Bit(E.what());
        // The 7-character "ERROR: " prefix is dropped and the file name put in front unless
        // already there: "ERROR: bad header" for a.ivo becomes "a.ivo: bad header".
        if (message.startsWith(QLatin1String("ERROR: ")))
            message = message.mid(7);
        if (!message.startsWith(fileName))
            message = fileName + QStringLiteral(": ") + message;
        // The message goes both to stderr and to a message box.
        std::fprintf(stderr, "ivoview: %s\n", message.toLocal8Bit().constData());
        ivo::TApplication::MessageBox(message, QStringLiteral("Ivo Viewer"), ivo::TApplication::MB_OK);
        return 1;
    }
    return 0;
}
