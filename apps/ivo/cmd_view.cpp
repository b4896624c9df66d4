// ivo view: shows a page file in the viewer window. Also the viewer side of
// ivo run --preview, which shows the report while it is generated.

#include "cli.h"

#include "engine/kelrep.h"
#include "host/application.h"
#include "preview/ivoview.h"

#include <QEventLoop>
#include <QWidget>

namespace ivo::cli {

namespace {

// Throws ECliFailure tagged with Subject when TApplication reports no display, so both callers
// fail before any window is made.
void RequireDisplay(const QString& Subject)
{
    if (!TApplication::HasDisplay())
        throw ECliFailure(Subject, QStringLiteral("no display to show the viewer on (set DISPLAY, or run under xvfb-run)"));
}

// Waits until the viewer is closed (it frees itself then).
void WaitForViewer(TIvoViewer* Viewer, const std::weak_ptr<bool>& Alive)
{
    // Alive is tested before Viewer is touched, because a viewer that has already closed has freed
    // itself and its pointer must not be used; a viewer that is not showing would never send
    // destroyed, so waiting on it would block forever.
    if (Alive.expired() || !Viewer->Showing())
        return;
    QEventLoop loop;
    // The local loop quits once the viewer's handle object is destroyed; exec blocks here while
    // still handling the window's events.
    QObject::connect(Viewer->Handle(), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

int RunView(const TArguments& Args)
{
    const QString input = Args.Positional().front();
    // The file is loaded before the display check, so an unreadable file is reported even where no
    // display exists.
    std::unique_ptr<TIvoIvoFile> file = LoadPageFile(input);
    RequireDisplay(input);
    file->SetFileName(input);
    // The viewer has no parent and frees itself when closed; its alive flag is taken now, while
    // the pointer is still valid.
    auto* viewer = new TIvoViewer(nullptr);
    const std::weak_ptr<bool> alive = viewer->AliveFlag();
    viewer->SetWindowState(wsMaximized);
    // The preview takes ownership of the loaded file; file is empty after this.
    viewer->CurrentPreview()->AdoptIvoFile(std::move(file));
    viewer->UpdatePage();
    viewer->Show();
    WaitForViewer(viewer, alive);
    return ExitSuccess;
}

// Binds RunView to the view command; the help text is what the command prints.
const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("view"),
        QStringLiteral("FILE.ivo"),
        QStringLiteral("Show a page file in the viewer window"),
        QStringLiteral(
            "Opens the viewer window on FILE.ivo and returns when it is closed.\n"
            "The viewer moves through the pages (Page Up, Page Down, Ctrl+Home),\n"
            "zooms (the zoom list, Ctrl+wheel), shows two pages side by side,\n"
            "saves, exports and prints. It needs a display; without one, run it\n"
            "under xvfb-run."),
        {},
        1,
        1,
    },
    RunView);

}  // namespace

// Runs Report with its output sent to a non-modal screen preview, catches the viewer that run
// creates through the IvoViewEvent hook, and then waits until that viewer is closed.
int RunWithPreview(TKelReport& Report, const QString& FormName)
{
    RequireDisplay(FormName);
    IvoInstallViewer();
    TIvoViewer* viewer = nullptr;
    std::weak_ptr<bool> alive;
    // The hook captures viewer and alive by reference, so it must be cleared before this frame
    // ends, on both the throwing and the normal path below.
    IvoViewEvent = [&](TIvoViewer* Made) {
        viewer = Made;
        alive = Made->AliveFlag();
    };
    TKelPage* page = Report.Page();
    // Prompting and status output are turned off, and OnPreview is cleared, so the run shows its
    // own viewer with no other handler.
    Report.SetPrompt(false);
    Report.SetSuppressStatus(true);
    page->OnPreview = nullptr;
    page->PageSetup()->SetDestination(destScreen);
    // Non-modal, so Run returns while the viewer is still open, and the wait below keeps the
    // process alive.
    page->PageSetup()->PreviewSettings()->SetModalPreview(mpNonModal);
    try {
        WithSubject(FormName, [&] { Report.Run(); });
    } catch (...) {
        IvoViewEvent = nullptr;
        throw;
    }
    IvoViewEvent = nullptr;
    // Failures the report records as ExceptionText rather than throwing become an ECliFailure
    // here.
    if (!Report.ExceptionText().isEmpty())
        throw ECliFailure(FormName, Report.ExceptionText());
    // viewer stays null when the run never opened a viewer; then nothing is awaited.
    if (viewer)
        WaitForViewer(viewer, alive);
    return ExitSuccess;
}

}  // namespace ivo::cli
