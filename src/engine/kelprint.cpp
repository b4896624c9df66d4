#include "engine/kelprint.h"

#include <QCoreApplication>

namespace ivo {

void TKelIvoPrintPlayer::SetOnStatus(std::function<void()> Handler)
{
    if (Handler)
        FPrinter.OnStatus = [Handler = std::move(Handler)](TPersistent*) { Handler(); };
    else
        FPrinter.OnStatus = nullptr;
}

void KelInstallPrintPlayer()
{
    KelCreatePrintPlayer = [] { return std::make_unique<TKelIvoPrintPlayer>(); };
}

namespace {

// Installed when the application object is made rather than when the
// library loads: the factory is itself a global of the library, and globals
// of different source files are set up in no fixed order. A player the
// application installed before is kept.
void InstallUnlessInstalled()
{
    if (!KelCreatePrintPlayer)
        KelInstallPrintPlayer();
}

Q_COREAPP_STARTUP_FUNCTION(InstallUnlessInstalled)

}  // namespace

}  // namespace ivo
