/*
 * Sets the hooks through which the engine and the viewer create their dialogs. At application
 * startup it installs them by itself only when a display is present and no hook has been set yet.
 */
#include "dialogs/ivodialogs.h"

#include "dialogs/ivodest.h"
#include "dialogs/keldest.h"
#include "dialogs/kelstat.h"
#include "engine/kelwin.h"
#include "host/printdialogs.h"
#include "preview/ivopstat.h"
#include "preview/ivoview.h"

#include <QCoreApplication>

namespace ivo {

void IvoInstallDialogs()
{
    KelCreateDestinationDialog = [](TComponent* Owner) -> std::unique_ptr<TKelDestinationDialog> {
        return std::make_unique<TKelReportDestination>(Owner);
    };
    KelCreateStatusWindow = [](TComponent* Owner) -> TKelStatusWindow* { return new TFormPrintStatus(Owner); };
    // A fresh dialog with no owner is made for each print. Range changes only when Print closed
    // it; Cancel returns false and leaves Range as it was.
    IvoPrintDestination = [](TIvoViewer& Viewer, TIvoPreview& Preview, TIvoPrinterSetup& Setup,
                             TIvoPrintRange& Range) {
        TIvoPrintDestination dialog(nullptr);
        dialog.Viewer = &Viewer;
        dialog.Preview = &Preview;
        dialog.IvoPrinterSetup = &Setup;
        if (!dialog.Execute())
            return false;
        Range.StartPage = dialog.StartPage;
        Range.EndPage = dialog.EndPage;
        return true;
    };
    IvoPrinterSetupDialog = [] {
        TPrinterSetupDialog dialog(nullptr);
        return dialog.Execute();
    };
    IvoAskAbort = KelAskAbort;
}

namespace {

// Modal dialogs nobody can see would wait for ever: only a display makes
// them the run's and the viewer's by themselves.
void InstallWithDisplay()
{
    // The offscreen and minimal platforms show no windows, so the dialogs are not installed there.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal")
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    // A program that set either hook before startup keeps its own.
    if (!KelCreateDestinationDialog && !KelCreateStatusWindow)
        IvoInstallDialogs();
}

// Runs InstallWithDisplay when the application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(InstallWithDisplay)

}  // namespace

}  // namespace ivo
