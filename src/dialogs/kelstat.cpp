/*
 * Implements the window that shows a report run's progress, and the question asked when the user
 * wants to stop the run. The page drives the window through UpdateStatus, which shows the page
 * number and percentage. At the end status, UpdateStatus sets Closing and closes the window, which
 * then frees itself. Any close or Abort click before that goes to AskAbort instead. AskAbort acts
 * on the report registered with SetReport, a pointer that free notification clears if the report
 * goes first.
 */
#include "dialogs/kelstat.h"

#include "engine/kelrep.h"
#include "host/application.h"
#include "host/sysutils.h"
#include "preview/ivopstat.h"
#include "printing/kelconst.h"

namespace ivo {

namespace {

// Sets an Arial font of PixelHeight on Control, bold when asked.
void SetArial(TControl& Control, int PixelHeight, bool Bold = false)
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-PixelHeight);
    if (Bold)
        font.SetStyle(TFontStyles{fsBold});
    Control.SetFont(&font);
}

}  // namespace

int KelAskAbort()
{
    // The three answers on three lines, as the message table words them.
    const QString text = KelLoadStr(SKelDiscardReport) + QLatin1Char('\r') + KelLoadStr(SKelRetainReport) +
                         QLatin1Char('\r') + KelLoadStr(SKelContinueReport);
    // Any answer other than Yes or No, including a dismissed box, counts as Cancel, so the run
    // goes on.
    switch (TApplication::MessageBox(text, KelLoadStr(SKelAbortReport), TApplication::MB_YESNOCANCEL)) {
    case TApplication::IDYES: return mrYes;
    case TApplication::IDNO: return mrNo;
    default: return mrCancel;
    }
}

TFormPrintStatus::TFormPrintStatus(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Print Status"));
    SetBounds(0, 0, 300, 170);
    SetPosition(poScreenCenter);
    SetArial(*this, 13);
    // The table of the window's components: name, class, parent, bounds,
    // caption.
    CreateFormItems(*this, {
        {QStringLiteral("Panel1"), MakeControl<TPanel>, {}, Rect(8, 8, 292, 162)},
        {QStringLiteral("lbWait"), MakeControl<TLabel>, QStringLiteral("Panel1"), Rect(14, 10, 270, 30), QStringLiteral("Printing Please Wait...")},
        {QStringLiteral("lbPage"), MakeControl<TLabel>, QStringLiteral("Panel1"), Rect(14, 44, 70, 62), QStringLiteral("Page:")},
        {QStringLiteral("pagenumber"), MakeControl<TPanel>, QStringLiteral("Panel1"), Rect(74, 38, 170, 66), QStringLiteral("1")},
        {QStringLiteral("LoadMeter"), MakeControl<TIvoMeter>, QStringLiteral("Panel1"), Rect(14, 76, 270, 96)},
        {QStringLiteral("abortbutton"), MakeControl<TButton>, QStringLiteral("Panel1"), Rect(102, 110, 182, 140), QStringLiteral("Abort")},
    });
    TPanel& panel = ComponentNamed<TPanel>(*this, QStringLiteral("Panel1"));
    panel.SetBevelInner(bvLowered);
    panel.SetBevelWidth(2);
    SetArial(lbWait(), 16, true);
    SetArial(pagenumber(), 17, true);
    pagenumber().SetBevelOuter(bvLowered);
    abortbutton().SetDefault(true);
    abortbutton().OnClick = [this](TPersistent* Sender) { AbortClick(Sender); };
    TIvoMeter& meter = LoadMeter();
    meter.SetMeterColor(clRed);
    meter.SetBackGroundColor(clWhite);
    meter.SetBorderStyle(bsSingle);
    meter.SetMin(0);
    meter.SetMax(100);
    meter.SetShowText(true);
}

// The old report's notification is removed so that its later destruction cannot clear the pointer
// to the new one.
void TFormPrintStatus::SetReport(TKelReport* Value)
{
    if (FReport)
        FReport->RemoveFreeNotification(this);
    FReport = Value;
    if (FReport)
        FReport->FreeNotification(this);
}

void TFormPrintStatus::Notification(TComponent* AComponent, TOperation Operation)
{
    TForm::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FReport)
        FReport = nullptr;
}

void TFormPrintStatus::Show()
{
    lbPage().SetCaption(KelLoadStr(SKelPage));
    abortbutton().SetCaption(KelLoadStr(SKelAbort));
    SetCaption(KelLoadStr(SKelPrintStatus));
    TForm::Show();
}

void TFormPrintStatus::UpdateStatus(TKelPage* Page, int Stat)
{
    // Other statuses leave the wait text as it was.
    if (Stat == ssPrinting)
        lbWait().SetCaption(KelLoadStr(SKelPrintingWait));
    else if (Stat == ssGenerating)
        lbWait().SetCaption(KelLoadStr(SKelGeneratingWait));
    if (Page) {
        pagenumber().SetCaption(QString::number(Page->PageNumber()));
        // The meter runs from 0 to 100, so a page 42.6 percent done shows 43.
        LoadMeter().SetProgress(int(Round(Page->PercentDone())));
    }
    if (Stat == ssEnd) {
        // The page's handler is dropped before the window closes and frees itself, so the page
        // does not call it afterwards.
        if (Page)
            Page->OnUpdateStatus = nullptr;
        // Set before Close so that CloseQuery lets this close through.
        Closing = true;
        Close();
    }
}

bool TFormPrintStatus::CloseQuery()
{
    if (Closing)
        return TForm::CloseQuery();
    // The user closed the window: that is a request to abort, and the
    // window stays while the run goes on.
    AskAbort();
    return false;
}

void TFormPrintStatus::DoClose(TCloseAction& Action)
{
    TForm::DoClose(Action);
    // caFree makes the window free itself once closed, whatever the base handler chose.
    Action = caFree;
}

void TFormPrintStatus::AbortClick(TPersistent*)
{
    AskAbort();
}

void TFormPrintStatus::AskAbort()
{
    // Asked first and checked after, because the run may end while the question is open.
    const int answer = IvoAskAbort ? IvoAskAbort() : KelAskAbort();
    // A run that ended without telling the window leaves nothing to abort.
    if (Closing || !FReport || !FReport->Printing())
        return;
    TKelPage* page = FReport->GroupPage();
    switch (answer) {
    // Yes cancels the whole job as well as the page; No aborts only the printing, keeping the
    // pages made so far; Cancel changes nothing.
    case mrYes:
        FReport->SetCancelPrintJob(true);
        if (page)
            page->SetAbortPrinting(true);
        break;
    case mrNo:
        if (page)
            page->SetAbortPrinting(true);
        break;
    default:
        break;
    }
}

}  // namespace ivo
