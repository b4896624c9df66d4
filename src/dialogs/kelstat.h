#pragma once

// The status window of a report run (page number, progress and an Abort
// button), and the abort question that the status windows ask.

#include "engine/kelwin.h"
#include "host/stdctrls.h"
#include "host/windows.h"
#include "preview/ivometer.h"

#pragma GCC visibility push(default)
namespace ivo {

class TKelPage;
class TKelReport;

// "Abort Report?": Yes discards the report (mrYes), No keeps the pages made
// so far (mrNo), Cancel goes on (mrCancel).
int KelAskAbort();

class TFormPrintStatus : public TForm, public TKelStatusWindow {
    IVO_CLASS(TFormPrintStatus, TForm)

public:
    explicit TFormPrintStatus(TComponent* AOwner);

    // Set by the end of the pass: the window may go.
    bool Closing = false;
    // The running report; not owned. The window forgets it when it goes.
    TKelReport* Report() const { return FReport; }
    void SetReport(TKelReport* Value) override;

    // The page's status handler.
    void UpdateStatus(TKelPage* Page, int Stat) override;
    void Show() override;

    TLabel& lbWait() const { return ComponentNamed<TLabel>(*this, QStringLiteral("lbWait")); }
    TLabel& lbPage() const { return ComponentNamed<TLabel>(*this, QStringLiteral("lbPage")); }
    TPanel& pagenumber() const { return ComponentNamed<TPanel>(*this, QStringLiteral("pagenumber")); }
    TButton& abortbutton() const { return ComponentNamed<TButton>(*this, QStringLiteral("abortbutton")); }
    TIvoMeter& LoadMeter() const { return ComponentNamed<TIvoMeter>(*this, QStringLiteral("LoadMeter")); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool CloseQuery() override;
    void DoClose(TCloseAction& Action) override;

private:
    void AbortClick(TPersistent* Sender);
    // Asks the abort question and acts on the answer.
    void AskAbort();

    TKelReport* FReport = nullptr;
};

}  // namespace ivo
#pragma GCC visibility pop
