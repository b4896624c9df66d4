// The run driver: passes, destinations, prompting, status and the preview.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/printers.h"
#include "host/sysutils.h"
#include "output/ivofile.h"
#include "printing/ivopset.h"

namespace ivo {

// Application-wide hooks and window factories. Each is empty until the application sets it.
// Preview, ShowStatus and PromptPrint try them in turn, and Process refuses a pass whose
// destination needs a factory that is not set.
TKelOverrideEvent CustomPreview;
TKelOverrideEvent CustomStatus;
TKelOverridePromptEvent CustomPrompt;
TKelDestinationDialogFactory KelCreateDestinationDialog;
TKelStatusWindowFactory KelCreateStatusWindow;
TKelPreviewWindowFactory KelCreatePreviewWindow;
TKelPrintPlayerFactory KelCreatePrintPlayer;
TKelRtfWriterFactory KelCreateRtfWriter;

// Finishes the writer's document, or discards it when Discard is set. Returns the error text of a
// failing step, and an empty string when there is no writer or the step succeeds. EndDoc passes
// the report's CancelPrintJob as Discard.
QString KelCloseRtfWriter(std::unique_ptr<TKelRtfWriter> Writer, bool Discard)
{
    if (!Writer)
        return QString();
    try {
        if (Discard)
            Writer->Discard();
        else
            Writer->Finish();
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    }
    return QString();
}

namespace {

// InitReport asks this before loading printer settings on the design surface, and refuses the run
// outright while it holds.
bool PrinterBusy()
{
    return Printer()->Printing();
}

// Only millimetres and centimetres have their own symbol; every other unit is named as inches.
QString UnitSymbol(TKelUnits Units)
{
    switch (Units) {
    case unitMiliMeters: return QStringLiteral("mm");
    case unitCentiMeters: return QStringLiteral("cm");
    default: return QStringLiteral("in");
    }
}

// Six significant digits with trailing zeros dropped: 8.5 gives "8.5", 210.0 gives "210" and
// 0.3333333 gives "0.333333".
QString Length(double Value)
{
    return QString::number(Value, 'g', 6);
}

// Runs an application handler that answers yes or no; a handler that
// raises answers no.
bool AskHandler(const std::function<void(bool&)>& Handler)
{
    // Starts as no, so a handler that never sets the answer also declines.
    bool result = false;
    try {
        Handler(result);
    } catch (...) {
        return false;
    }
    return result;
}

}  // namespace

// --- Report ---

bool TKelReport::Designing() const
{
    return ComponentState().Contains(csDesigning);
}

// Each pass of the loop is one ProcessReport step. The loop ends once EndReport has cleared
// FPrinting, whether through success, a declined prompt or an error.
void TKelReport::Run()
{
    FExceptionText.clear();
    if (FPage)
        FPage->ClearProblems();
    if (InitReport()) {
        while (FPrinting) {
            ProcessReport();
            if (!FExceptionText.isEmpty())
                TApplication::ProcessMessages();
        }
    }
    // Raised only here, after EndReport has released the output and restored the page setup, so
    // the caller never sees a half-ended run.
    if (!FExceptionText.isEmpty())
        throw Exception(FExceptionText);
}

// Returns false without doing anything when a run is already going. Setting FPrinting first makes
// a nested call from a handler refuse too.
bool TKelReport::InitReport()
{
    if (FPrinting)
        return false;
    FPrinting = true;
    try {
        // Only the first page is ever run.
        FGroupPage = FPages.empty() ? nullptr : FPages.front();
        if (!FGroupPage)
            throw Exception(QStringLiteral("The report %1 has no page to run.").arg(Name()));
        TKelPageSetup* pageSetup = FGroupPage->PageSetup();
        FPrintTo.reset();
        FStatusWin = nullptr;
        FPass = 0;
        // This copy is what EndReport assigns back, so prompt choices and design-time overrides
        // last only for this run.
        FSaveSetup = std::make_unique<TKelPageSetup>();
        FSaveSetup->Assign(pageSetup);
        // Two passes for TwoPass: the first only counts pages, and the second makes the output
        // knowing PageCount.
        FPassCount = FGroupPage->TwoPass() ? 2 : 1;
        // On the design surface the user's Prompt is kept in FSavePrompt and restored by
        // EndReport. A design preview skips the prompt and always goes to the screen.
        if (Designing()) {
            if (!PrinterBusy())
                pageSetup->LoadSettings();
            FSavePrompt = FPrompt;
            FPrompt = !FDesignPreview;
            if (FDesignPreview)
                pageSetup->SetDestination(destScreen);
        }
        if (PrinterBusy())
            throw Exception(QStringLiteral("The printer is busy, please wait."));
        // Only normal output gets an output object. Rich-text runs leave FPrintTo empty, and later
        // steps test it before use.
        if (FGroupPage->OutputType() == otNormal) {
            try {
                FPrintTo = std::make_unique<TIvoOutput>();
            } catch (const std::exception&) {
                throw Exception(QStringLiteral("Could not run report, Error: 60655"));
            }
            FPrintTo->SetPixelsPerInchX(FPixelsPerInch);
            FPrintTo->SetPixelsPerInchY(FPixelsPerInch);
        }
        IvoResetPrinter();
        pageSetup->LoadSettings();
        bool result = true;
        if (FPrompt)
            result = PromptPrint(FGroupPage);
        // A custom size's height and width are read before CopySettings and set back after it,
        // together with psCustom.
        if (pageSetup->Size() == psCustom) {
            const double height = pageSetup->Height();
            const double width = pageSetup->Width();
            pageSetup->CopySettings();
            pageSetup->SetSize(psCustom);
            pageSetup->SetHeight(height);
            pageSetup->SetWidth(width);
        } else {
            pageSetup->CopySettings();
        }
        if (FPrintTo) {
            pageSetup->GetIvoPrinterSetup(FPrintTo->IvoPrinterSetup());
            FPrintTo->IvoPrinterSetup().SetData();
        }
        // Checked only for a run that goes ahead; a declined prompt raises nothing.
        if (result)
            CheckPrintableArea();
        if (FGroupPage->OutputType() == otRichText)
            FPassCount = 1;
        // A declined prompt ends the run without an error text, so Run returns quietly.
        if (!result)
            EndReport();
        return result;
    } catch (const EAbort&) {
        EndReport();
        return false;
    } catch (const std::exception& E) {
        // The run does not start; Run raises the reason once everything
        // has been released.
        FExceptionText = QString::fromUtf8(E.what());
        EndReport();
        return false;
    }
}

void TKelReport::KeepRunError(const std::exception& E)
{
    // The silent abort stops a run the way it was asked to, without a word.
    if (dynamic_cast<const EAbort*>(&E) || !FExceptionText.isEmpty())
        return;
    // The library exception's own message is preferred to what(); anything else is described by
    // what().
    const auto* ours = dynamic_cast<const Exception*>(&E);
    FExceptionText = ours ? ours->Message() : QString::fromUtf8(E.what());
    // Shown at once through the application's handler, while Run raises the same text only after
    // the run has ended.
    TApplication::HandleException(E);
}

void TKelReport::CheckPrintableArea() const
{
    const TKelPage* page = FGroupPage;
    // Both sizes are in output pixels at the page's resolution, so a zero width or height means
    // the margins leave no room.
    if (page->PageWidth() > 0 && page->PageHeight() > 0)
        return;
    // Every page would be blank or hold a line at most, and the run would
    // go on for pages and pages: refuse it, naming what to correct.
    const TKelPageSetup* setup = page->PageSetup();
    const QString unit = UnitSymbol(setup->Units());
    // The size's entry in the list of paper names, without its first two characters.
    const QString paper = KelPaperSizeNames().value(setup->Size()).mid(2);
    // The multi-argument arg fills every occurrence of %1 to %9, so the unit %5 appears three
    // times. The second arg call then fills %10 and %11 with the printable width and height.
    throw Exception(QStringLiteral("The page %1 has no room to print: the paper (%2, %3 x %4 %5) less the margins "
                                   "(left %6, top %7, right %8, bottom %9 %5) leaves %10 x %11 %5.")
                        .arg(page->Name().isEmpty() ? page->PageName() : page->Name(), paper, Length(setup->Width()),
                             Length(setup->Height()), unit, Length(setup->LeftMargin()), Length(setup->TopMargin()),
                             Length(setup->RightMargin()), Length(setup->BottomMargin()))
                        .arg(Length(setup->PrintWidth()), Length(setup->PrintHeight())));
}

// A single step. While the page is printing it handles one record. Otherwise the page's pass has
// stopped, and the step ends that pass, then starts the next or ends the run. With TwoPass: step 1
// starts pass 1, the records follow, then a step ends pass 1 and starts pass 2; the last step ends
// pass 2, finds 2 < 2 false and calls EndReport.
void TKelReport::ProcessReport()
{
    if (!FPrinting)
        return;
    TKelPage* page = FGroupPage;
    try {
        if (page->Printing()) {
            page->Process();
            return;
        }
        if (FPass > 0)
            EndPass();
        if (FPass < FPassCount)
            Process();
        else
            EndReport();
    } catch (const std::exception& E) {
        KeepRunError(E);
        EndReport();
    } catch (...) {
        // Anything that is not a standard exception still ends the run, with a fixed message.
        KeepRunError(Exception(QStringLiteral("An unknown error stopped the report.")));
        EndReport();
    }
}

void TKelReport::EndPass()
{
    TKelPage* page = FGroupPage;
    try {
        page->EndReport();
    } catch (const std::exception& E) {
        // The pass still ends properly: the pages made so far are kept.
        KeepRunError(E);
    }
    // A cancelled job drops its output instead of finishing the document. The viewer is unhooked
    // and deleted, and the recording taken from the output is freed when this block ends.
    if (FCancelPrintJob && FPrintTo) {
        FPrintTo->Abort();
        if (TKelPreviewWindow* viewer = page->FIvoViewer) {
            std::unique_ptr<TIvoIvoFile> recording = FPrintTo->TakeIvoFile();
            viewer->SetOnAbort(nullptr);
            viewer->SetGenerating(false);
            delete viewer;
            page->FIvoViewer = nullptr;
        }
    } else {
        page->EndDoc();
    }
    // Restores the page's units, which PageStart switched to inches.
    page->PageEnd();
    ForgetStatusWindow();
    // Raising FPass to 2 makes ProcessReport's FPass < FPassCount test fail, since FPassCount is
    // at most 2, so a cancel skips any remaining pass.
    if (FCancelPrintJob)
        FPass = 2;
    AfterPrint();
}

// Only a window made by ShowStatus swapped the page's handler. CustomStatus leaves FStatusWin
// empty, so its handler stays untouched.
void TKelReport::ForgetStatusWindow()
{
    // The window freed itself at the end of the pass: the page's status
    // handler goes back to the application's.
    if (FStatusWin && FGroupPage)
        FGroupPage->OnUpdateStatus = FSavedOnUpdateStatus;
    FStatusWin = nullptr;
    FSavedOnUpdateStatus = nullptr;
}

// A status window appears for rich text, the printer, a file, a modal screen preview and the
// counting pass of a two-pass run. A non-modal screen preview gets none.
bool TKelReport::ShowsStatus() const
{
    if (FSuppressStatus)
        return false;
    const TKelPage* page = FGroupPage;
    const TKelPageSetup* pageSetup = page->PageSetup();
    const TKelDestination destination = pageSetup->Destination();
    return page->OutputType() == otRichText || destination == destPrinter ||
           (destination == destScreen && pageSetup->PreviewSettings()->ModalPreview() == mpModal) ||
           (FPass == 1 && FPassCount == 2) || destination == destFile;
}

// CustomStatus replaces the window entirely. Otherwise the window's UpdateStatus takes over the
// page's status handler until ForgetStatusWindow restores the saved one.
void TKelReport::ShowStatus()
{
    if (CustomStatus) {
        CustomStatus(FGroupPage);
        return;
    }
    if (!KelCreateStatusWindow)
        throw Exception(QStringLiteral("No status window is available to show the progress of %1; "
                                       "set SuppressStatus or the CustomStatus hook.")
                            .arg(Name()));
    FStatusWin = KelCreateStatusWindow(nullptr);
    FStatusWin->SetReport(this);
    TKelStatusWindow* window = FStatusWin;
    FSavedOnUpdateStatus = FGroupPage->OnUpdateStatus;
    // Captures the window and not the report, so the handler needs nothing else to stay alive.
    FGroupPage->OnUpdateStatus = [window](TKelPage* Page, TKelStatus Stat) { window->UpdateStatus(Page, Stat); };
    FStatusWin->Show();
    // Lets the window appear before the pass starts working.
    TApplication::ProcessMessages();
}

// Starts one pass: its number is counted first, and OnBeforePrint fires once for each pass.
void TKelReport::Process()
{
    ++FPass;
    BeforePrint();
    TKelPage* page = FGroupPage;
    try {
        if (ShowsStatus())
            ShowStatus();
        // A screen destination needs one of four ways to show a preview. The counting pass is
        // exempt because its output goes nowhere.
        if (page->OutputType() == otNormal && page->PageSetup()->Destination() == destScreen && !page->OnPreview &&
            !CustomPreview && !KelCreatePreviewWindow && !(FPass == 1 && FPassCount == 2))
            throw Exception(QStringLiteral("No preview window is available to show %1; "
                                           "choose the printer or a file, or set the page's OnPreview.")
                                .arg(Name()));
        if (page->OutputType() == otNormal && page->PageSetup()->Destination() == destPrinter &&
            !KelCreatePrintPlayer)
            throw Exception(QStringLiteral("No printer player is available to print %1.").arg(Name()));
        if (page->OutputType() == otRichText && !KelCreateRtfWriter)
            throw Exception(QStringLiteral("No rich-text writer is available to write %1.").arg(Name()));
    } catch (const std::exception& E) {
        // A missing collaborator ends the whole run before the page is touched. Run then raises
        // this text.
        FExceptionText = QString::fromUtf8(E.what());
        AfterPrint();
        EndReport();
        return;
    }
    page->FPrintTo = FPrintTo.get();
    page->PageStart();
    FCancelPrintJob = false;
    // The counting pass draws nowhere. Any other pass records its pages, which EndDoc then
    // previews, prints or files.
    if (FPrintTo) {
        const bool countingPass = FPass == 1 && FPassCount == 2;
        FPrintTo->SetDestination(countingPass ? adNoWhere : adIvoFile);
    }
    bool started = false;
    try {
        started = page->InitReport();
    } catch (const std::exception& E) {
        // The data could not be read from the start: the pass does not begin.
        KeepRunError(E);
    }
    // BeginDoc comes only after the page has started its data, so a page that could not start
    // never opens a document.
    if (started) {
        page->BeginDoc();
        try {
            page->StartReport();
        } catch (const std::exception& E) {
            // As for a failing record: the pass closes with what it has.
            KeepRunError(E);
            // Clearing the page's flag makes the next ProcessReport step run EndPass, which ends
            // the document with the pages made so far.
            page->FPrinting = false;
        }
    } else {
        page->PageEnd();
        AfterPrint();
        EndReport();
        FPrinting = false;
    }
}

// Every step is guarded and the order matters: the status handler goes back first, then the saved
// page setup is restored, then the page lets go of the lent output before the output is freed. A
// second call finds FSaveSetup empty and leaves the setup alone. A run without a page skips the
// page steps.
void TKelReport::EndReport()
{
    const auto guarded = [](const std::function<void()>& Step) {
        try {
            Step();
        } catch (...) {
            // Ending the run must release everything; one failing step does
            // not keep the others from running.
        }
    };
    TKelPage* page = FGroupPage;
    ForgetStatusWindow();
    guarded([&] {
        if (FSaveSetup && page)
            page->PageSetup()->Assign(FSaveSetup.get());
        FSaveSetup.reset();
    });
    if (Designing())
        FPrompt = FSavePrompt;
    guarded([&] {
        if (page) {
            page->UnInitReport();
            page->FPrintTo = nullptr;
        }
    });
    guarded([&] { FPrintTo.reset(); });
    FPrinting = false;
}

// Only sets the page's abort flag; the page stops at its own pace. It does nothing outside a run.
void TKelReport::AbortReport()
{
    if (FPrinting && !FPages.empty())
        FPages.front()->SetAbortPrinting(true);
}

// Asks OnPromptPrint first, then CustomPrompt, then a destination dialog. A handler that raises
// answers no, and the dialog's ShowModal result is the answer.
bool TKelReport::PromptPrint(TKelPage* Page)
{
    if (OnPromptPrint)
        return AskHandler([&](bool& Result) { OnPromptPrint(Page, Result); });
    if (CustomPrompt)
        return AskHandler([&](bool& Result) { CustomPrompt(Page, Result); });
    if (!KelCreateDestinationDialog)
        throw Exception(QStringLiteral("No destination dialog is available to ask where %1 goes; "
                                       "set Prompt to false or the CustomPrompt hook.")
                            .arg(Name()));
    std::unique_ptr<TKelDestinationDialog> dialog = KelCreateDestinationDialog(nullptr);
    dialog->SetPageSetup(Page->PageSetup());
    return dialog->ShowModal();
}

void TKelReport::BeforePrint()
{
    if (OnBeforePrint)
        CallGuarded([this] { OnBeforePrint(this); });
}

void TKelReport::AfterPrint()
{
    if (OnAfterPrint)
        CallGuarded([this] { OnAfterPrint(this); });
}

// Keeps the application's windows responsive during a run unless status is suppressed; the page
// number is not used here.
void TKelReport::UpdateStatus(int32_t)
{
    if (!FSuppressStatus)
        TApplication::ProcessMessages();
}

// --- Page: document operations ---

void TKelPage::Run()
{
    // A copy: a label's print event may add or remove labels.
    const std::vector<TControl*> labels = FLabels;
    // Only labels placed directly on the page print here; labels inside bands are skipped.
    for (TControl* control : labels)
        if (auto* label = dynamic_cast<TKelLabel*>(control); label && label->Parent() == this)
            label->Print(this, PageHeight());
}

// A pass works in inches. The user's units are kept in FSaveUnits, and PageEnd restores them,
// after a pass or a failed start.
void TKelPage::PageStart()
{
    FSaveUnits = FPageSetup->Units();
    FPageSetup->SetUnits(unitInches);
}

void TKelPage::PageEnd()
{
    UpdateStatus(ssEnd);
    FPageSetup->SetUnits(FSaveUnits);
}

// Counters restart for every pass, so the second pass of TwoPass counts its pages from 1 again.
void TKelPage::BeginDoc()
{
    FPercentDone = 0;
    FPgNum = 1;
    FPageNumber = 1;
    FPagesPrinted = 0;
    if (FOutputType == otNormal && FPrintTo) {
        FCanvas = &FPrintTo->IvoCanvas();
        // The output writes the page file itself only for the file destination.
        FPrintTo->SetCreateFile(FPageSetup->Destination() == destFile);
        FPrintTo->SetFileName(FIvoFileName);
        FPrintTo->SetDescription(FDescription);
        FPrintTo->OnPageFinished = OnPageRecorded;
        FPrintTo->BeginDoc();
        // A recording pass offers its preview as it starts. Preview returns at once for anything
        // but the screen.
        if (FPrintTo->Destination() == adIvoFile)
            Preview();
        // In the counting pass PageCount starts at 0; EndDoc then sets it to the last page number,
        // ready for the second pass.
        if (FPrintTo->Destination() == adNoWhere)
            FPageCount = 0;
    }
    UpdateStatus(ssBegin);
}

// OnPreview wins, then CustomPreview, and only then a window from the factory, which Process has
// already made sure exists.
void TKelPage::Preview()
{
    if (FPageSetup->Destination() != destScreen)
        return;
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    if (CustomPreview) {
        CustomPreview(this);
        return;
    }
    const TKelPreviewSettings* settings = FPageSetup->PreviewSettings();
    const bool designing = ComponentState().Contains(csDesigning);
    // The preview belongs to the page's owner only at run time with form ownership chosen;
    // otherwise it has no owner.
    TComponent* owner = designing || settings->PreviewOwner() != poFormOwned ? nullptr : Owner();
    FIvoViewer = KelCreatePreviewWindow(owner);
    switch (settings->FormStyle()) {
    // An MDI child preview becomes a normal window on the design surface. pfsDefault leaves the
    // window's own style.
    case pfsMDIChild:
        FIvoViewer->SetFormStyle(designing ? pfsNormal : pfsMDIChild);
        break;
    case pfsNormal:
    case pfsStayOnTop:
        FIvoViewer->SetFormStyle(settings->FormStyle());
        break;
    case pfsDefault:
        break;
    }
    FIvoViewer->SetWindowState(settings->WindowState());
    FIvoViewer->SetZoom(settings->Zoom());
    FIvoViewer->SetIvoFile(FPrintTo->IvoFile());
    // The viewer's abort stops generation through AbortGeneration while keeping what was made.
    FIvoViewer->SetOnAbort([this] { AbortGeneration(); });
    FIvoViewer->SetGenerating(true);
    // A non-modal preview shows the pages as they are made. A modal one is shown by EndDoc once
    // the document is finished.
    if (settings->ModalPreview() != mpModal)
        FIvoViewer->Show();
}

void TKelPage::EndDoc()
{
    // The last page number becomes the page count. After a counting pass this is the total the
    // second pass reports.
    FPageCount = FPageNumber;
    FPercentDone = 100;
    FRecordsPending = false;
    if (FOutputType == otRichText) {
        // The document is written now, so that a write error becomes the
        // report's error; a run the user dropped leaves none.
        const QString failure = KelCloseRtfWriter(std::move(FRtf), FReport && FReport->CancelPrintJob());
        if (!failure.isEmpty() && FReport && FReport->FExceptionText.isEmpty())
            FReport->FExceptionText = failure;
        return;
    }
    if (!FPrintTo)
        return;
    FPrintTo->EndPage();
    FPrintTo->EndDoc();
    const bool drewNowhere = FPrintTo->Destination() == adNoWhere;
    const TKelDestination destination = FPageSetup->Destination();
    // Plays the recording to the printer from page 1 to its last page. The page number and
    // percentage restart so that PrintingStatus reports printing progress instead of generation.
    if (destination == destPrinter && !drewNowhere) {
        FAbortPrinting = false;
        FPageNumber = 1;
        FPercentDone = 0;
        std::unique_ptr<TIvoIvoFile> recording = FPrintTo->TakeIvoFile();
        std::unique_ptr<TKelPrintPlayer> player = KelCreatePrintPlayer();
        FIvoPrinter = player.get();
        player->SetOnStatus([this] { PrintingStatus(); });
        QString failure;
        try {
            if (recording)
                recording->SendPages(player->Target(), 1, recording->PageCount());
            failure = player->ExceptionText();
        } catch (const std::exception& E) {
            failure = QString::fromUtf8(E.what());
        }
        // A printing failure becomes the report's error, which Run raises when the run ends.
        if (!failure.isEmpty() && FReport)
            FReport->FExceptionText = failure;
        FIvoPrinter = nullptr;
    } else if (destination == destFile && !drewNowhere) {
        // The file was written by the output; the recording is taken and released at once.
        FPrintTo->TakeIvoFile();
    }
    std::unique_ptr<TIvoIvoFile> recording = FPrintTo->TakeIvoFile();
    // A preview from the factory adopts the recording and stops showing generation. A modal one is
    // shown and deleted here, while a non-modal one stays open on its own and the page just
    // forgets it.
    if (FIvoViewer) {
        if (recording)
            FIvoViewer->AdoptIvoFile(std::move(recording));
        FIvoViewer->SetOnAbort(nullptr);
        FIvoViewer->SetGenerating(false);
        FIvoViewer->UpdatePage();
        if (FPageSetup->PreviewSettings()->ModalPreview() == mpModal) {
            FIvoViewer->ShowModal();
            delete FIvoViewer;
        }
        FIvoViewer = nullptr;
    } else if (recording && destination == destScreen) {
        // Shown by OnPreview or CustomPreview: the page keeps the recording
        // for them until they take it or the next run starts.
        FRecording = std::move(recording);
    }
    FCanvas = nullptr;
}

// Called by the print player as it prints. The page's abort flag asks it to stop, and a cancelled
// job asks it to abort.
void TKelPage::PrintingStatus()
{
    if (!FIvoPrinter)
        return;
    if (FAbortPrinting)
        FIvoPrinter->SetStopPrinting(true);
    if (FReport && FReport->CancelPrintJob())
        FIvoPrinter->SetAbortPrinting(true);
    FPageNumber = FIvoPrinter->PageNumber();
    // Printed pages as a share of the page count: page 3 of 12 gives 25. A zero count gives 0
    // instead of dividing by zero.
    FPercentDone = FPageCount == 0 ? 0.0f : float(FPageNumber) / float(FPageCount) * 100.0f;
    UpdateStatus(ssPrinting);
}

// The page's status handlers are dropped, so no further status reaches them.
void TKelPage::AbortGeneration()
{
    FAbortPrinting = true;
    OnUpdateStatus = nullptr;
    OnUpdate = nullptr;
    // On the screen, the document is ended now. The recording made so far goes to the viewer, or
    // else is kept for TakeIvoFile. Later records draw nowhere.
    if (FPageSetup->Destination() == destScreen && FPrintTo) {
        FPrintTo->EndDoc();
        std::unique_ptr<TIvoIvoFile> recording = FPrintTo->TakeIvoFile();
        if (FIvoViewer && recording)
            FIvoViewer->AdoptIvoFile(std::move(recording));
        else
            FRecording = std::move(recording);
        FPrintTo->SetDestination(adNoWhere);
    }
    // The page forgets the viewer, so EndDoc neither touches nor deletes it.
    if (FIvoViewer) {
        FIvoViewer->SetOnAbort(nullptr);
        FIvoViewer = nullptr;
    }
}

void TKelPage::UpdateStatus(TKelStatus Stat)
{
    if (FReport)
        FReport->UpdateStatus(FPageNumber);
    if (FIvoViewer)
        FIvoViewer->UpdatePage();
    if (OnUpdateStatus) {
        TKelStatus reported = Stat;
        // While the output draws nowhere (the counting pass, or after an abort), printing progress
        // is reported as ssNoWhere.
        if ((Stat == ssPrinting || Stat == ssNoWhere) && FPrintTo && FPrintTo->Destination() == adNoWhere)
            reported = ssNoWhere;
        CallGuarded([&] { OnUpdateStatus(this, reported); });
    }
    if (OnUpdate)
        CallGuarded([&] { OnUpdate(this); });
}

// --- Report button ---

TKelReportButton::TKelReportButton(TComponent* AOwner) : TBitBtn(AOwner) {}

// The free notification lets Notification clear FReport when the report goes.
void TKelReportButton::SetReport(TKelReport* Value)
{
    if (FReport == Value)
        return;
    FReport = Value;
    if (Value)
        Value->FreeNotification(this);
}

// The button's choices are set on the report and page before running and stay set afterwards. If
// Run raises, the button's own click is never reached.
void TKelReportButton::Click()
{
    if (FReport) {
        TKelPage* page = FReport->Page();
        if (page && FDestination != bdDefault)
            page->PageSetup()->SetDestination(FDestination == bdPrinter ? destPrinter : destScreen);
        if (FPrompt != bpDefault)
            FReport->SetPrompt(FPrompt == bpPrompt);
        if (page && FDataRange != brDefault)
            page->SetDataRange(FDataRange == brSingleRecord ? drSingleRecord : drAllRecords);
        bool run = true;
        if (OnBeforeRun) {
            try {
                // The handler gets the page setup, or nil when the report has no page.
                OnBeforeRun(page ? page->PageSetup() : nullptr);
            } catch (...) {
                // Raising is how the handler cancels the run: nothing to
                // report, the report just does not run.
                run = false;
            }
        }
        if (run)
            FReport->Run();
    }
    TBitBtn::Click();
}

void TKelReportButton::Notification(TComponent* AComponent, TOperation Operation)
{
    TBitBtn::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FReport)
        FReport = nullptr;
}

void TKelReportButton::SetParent(TWinControl* AParent)
{
    // The silent abort leaves the button's parent unchanged.
    if (dynamic_cast<TKelReport*>(AParent) || dynamic_cast<TKelPage*>(AParent) || dynamic_cast<TKelBand*>(AParent))
        Abort();
    TBitBtn::SetParent(AParent);
}

}  // namespace ivo
