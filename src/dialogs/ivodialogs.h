#pragma once

// Installs the dialogs of this folder where the engine and the viewer look
// for them.

#pragma GCC visibility push(default)
namespace ivo {

// Makes the engine's destination dialog and status window, the viewer's
// print dialog, the host's printer setup dialog and the abort question these
// windows. This happens by itself when the application object is made with a
// display; a program without one that still shows windows (tests, offscreen)
// calls it.
void IvoInstallDialogs();

}  // namespace ivo
#pragma GCC visibility pop
