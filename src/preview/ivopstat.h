#pragma once

// The print status window of the viewer: the page being printed, and an
// Abort button that asks whether to drop the job or keep what was printed.

#include "host/controls.h"
#include "host/stdctrls.h"
#include "host/windows.h"

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPreview;

class TIvoPreviewStatus : public TForm {
    IVO_CLASS(TIvoPreviewStatus, TForm)

public:
    // Preview is the one printing; not owned.
    TIvoPreviewStatus(TComponent* AOwner, TIvoPreview* Preview);

    // Shows the printer player's page number.
    void UpdateStatus(TPersistent* Sender);

    TPanel& PageNumber() const { return ComponentNamed<TPanel>(*this, QStringLiteral("PageNumber")); }
    TButton& AbortButton() const { return ComponentNamed<TButton>(*this, QStringLiteral("AbortButton")); }

private:
    void AbortClick(TPersistent* Sender);

    TIvoPreview* FPreview;
};

// Asks whether to abort: Yes drops the job (mrYes), No keeps the pages done
// so far (mrNo), Cancel goes on (mrCancel). The dialogs' module answers it
// with its own window; until then a message box asks.
extern std::function<int()> IvoAskAbort;

}  // namespace ivo
#pragma GCC visibility pop
