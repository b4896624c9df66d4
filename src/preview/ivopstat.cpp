/*
 * Runs the print status window shown while a preview prints. The constructor builds a caption
 * label, a page number panel and an Abort button. UpdateStatus is what the viewer's PrintPages
 * installs as the preview's PrintStatus callback: it copies the printer player's page number into
 * the panel and lets pending events run. AbortClick asks through the replaceable IvoAskAbort hook
 * and sets the player's stop and abort flags to match the answer.
 */
#include "preview/ivopstat.h"

#include "host/application.h"
#include "preview/ivoprev.h"

namespace ivo {

namespace {

// Maps the three buttons onto modal results; Cancel, or anything else the box returns, becomes
// mrCancel, which leaves printing running.
int AskAbortByMessageBox()
{
    switch (TApplication::MessageBox(QStringLiteral("Abort printing?\nYes: discard the print job.\n"
                                                    "No: stop after the pages printed so far."),
                                     QStringLiteral("Abort"), TApplication::MB_YESNOCANCEL)) {
    case TApplication::IDYES: return mrYes;
    case TApplication::IDNO: return mrNo;
    default: return mrCancel;
    }
}

}  // namespace

std::function<int()> IvoAskAbort = AskAbortByMessageBox;

TIvoPreviewStatus::TIvoPreviewStatus(TComponent* AOwner, TIvoPreview* Preview) : TForm(AOwner), FPreview(Preview)
{
    SetCaption(QStringLiteral("Print Status"));
    SetBounds(0, 0, 260, 130);
    SetPosition(poScreenCenter);
    SetFormStyle(fsStayOnTop);
    CreateFormItems(*this, {
        {QStringLiteral("Label1"), MakeControl<TLabel>, {}, Rect(16, 12, 244, 30), QStringLiteral("Printing, Please Wait...")},
        {QStringLiteral("Label2"), MakeControl<TLabel>, {}, Rect(16, 44, 60, 62), QStringLiteral("Page:")},
        {QStringLiteral("PageNumber"), MakeControl<TPanel>, {}, Rect(64, 40, 140, 64)},
        {QStringLiteral("AbortButton"), MakeControl<TButton>, {}, Rect(90, 88, 170, 116), QStringLiteral("Abort")},
    });
    PageNumber().SetBevelOuter(bvLowered);
    AbortButton().OnClick = [this](TPersistent* Sender) { AbortClick(Sender); };
}

void TIvoPreviewStatus::UpdateStatus(TPersistent*)
{
    if (FPreview && FPreview->IvoPrinter())
        PageNumber().SetCaption(QString::number(FPreview->IvoPrinter()->PageNumber()));
    // Processing events here is what lets the window repaint and the Abort button get clicked
    // while the print loop still holds control.
    TApplication::ProcessMessages();
}

void TIvoPreviewStatus::AbortClick(TPersistent*)
{
    // With no preview or no player (nothing printing), the answer is still asked for but changes
    // nothing.
    TIvoPrinter* printer = FPreview ? FPreview->IvoPrinter() : nullptr;
    // An empty IvoAskAbort counts as Yes, so the job is dropped without asking. Yes sets both
    // flags, No only stops so the pages printed so far are kept, and Cancel sets nothing.
    switch (IvoAskAbort ? IvoAskAbort() : mrYes) {
    case mrYes:
        if (printer) {
            printer->SetStopPrinting(true);
            printer->SetAbortPrinting(true);
        }
        break;
    case mrNo:
        if (printer)
            printer->SetStopPrinting(true);
        break;
    default:
        break;
    }
}

}  // namespace ivo
