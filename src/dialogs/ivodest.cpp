/*
 * Runs the viewer's print dialog. The constructor builds the controls from a table and wires their
 * clicks. Execute calls Prepare to load the texts and reset the boxes, then shows the window
 * modally. The range buttons enable or empty the From and To boxes. Print reads and checks every
 * box, writes copies and collation into the printer setup, stores StartPage and EndPage for the
 * caller to read once Execute returns true, and closes with mrOk.
 */
#include "dialogs/ivodest.h"

#include "dialogs/keldest.h"
#include "host/sysutils.h"
#include "preview/ivoprev.h"
#include "preview/ivoview.h"
#include "printing/ivosetup.h"
#include "printing/kelconst.h"

namespace ivo {

// The English captions set here and in the table stand until Prepare replaces them with the loaded
// strings.
TIvoPrintDestination::TIvoPrintDestination(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Print Preview"));
    SetBounds(0, 0, 372, 234);
    SetPosition(poScreenCenter);
    SetFormStyle(fsStayOnTop);
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-12);
    SetFont(&font);
    // The table of the window's components: name, class, parent, bounds,
    // caption.
    CreateFormItems(*this, {
        {QStringLiteral("rangegroup"), MakeControl<TGroupBox>, {}, Rect(8, 8, 228, 152), QStringLiteral("Range")},
        {QStringLiteral("rangeAll"), MakeControl<TRadioButton>, QStringLiteral("rangegroup"), Rect(12, 24, 140, 44), QStringLiteral("All")},
        {QStringLiteral("rangeCurrent"), MakeControl<TRadioButton>, QStringLiteral("rangegroup"), Rect(12, 50, 140, 70), QStringLiteral("Current Page")},
        {QStringLiteral("rangePages"), MakeControl<TRadioButton>, QStringLiteral("rangegroup"), Rect(12, 76, 140, 96), QStringLiteral("Pages")},
        {QStringLiteral("lbFrom"), MakeControl<TLabel>, QStringLiteral("rangegroup"), Rect(12, 112, 48, 130), QStringLiteral("From")},
        {QStringLiteral("StartRange"), MakeControl<TEdit>, QStringLiteral("rangegroup"), Rect(50, 108, 100, 132)},
        {QStringLiteral("lbTo"), MakeControl<TLabel>, QStringLiteral("rangegroup"), Rect(110, 112, 136, 130), QStringLiteral("To")},
        {QStringLiteral("EndRange"), MakeControl<TEdit>, QStringLiteral("rangegroup"), Rect(140, 108, 190, 132)},
        {QStringLiteral("lbCopies"), MakeControl<TLabel>, {}, Rect(240, 16, 300, 34), QStringLiteral("Copies")},
        {QStringLiteral("Copies"), MakeControl<TEdit>, {}, Rect(300, 12, 356, 36)},
        {QStringLiteral("CollatedCopies"), MakeControl<TCheckBox>, {}, Rect(240, 48, 360, 68), QStringLiteral("Collate")},
        {QStringLiteral("btnPrint"), MakeControl<TButton>, {}, Rect(16, 184, 116, 216), QStringLiteral("&Print")},
        {QStringLiteral("btnCancel"), MakeControl<TButton>, {}, Rect(132, 184, 232, 216), QStringLiteral("&Cancel")},
        {QStringLiteral("printersetup"), MakeControl<TButton>, {}, Rect(248, 184, 364, 216), QStringLiteral("Printer &Setup")},
    });
    // The setup dialog is made with this form as owner.
    FPrintsetup = new TPrinterSetupDialog(this);
    FPrintsetup->SetName(QStringLiteral("Printsetup"));
    // All starts checked, so the range boxes start disabled to match it.
    rangeAll().SetChecked(true);
    StartRange().SetEnabled(false);
    EndRange().SetEnabled(false);
    btnPrint().SetDefault(true);
    btnCancel().SetCancel(true);
    btnCancel().SetModalResult(mrCancel);
    // All and Current Page share one handler because neither reads the From and To boxes, so both
    // empty and disable them.
    rangeAll().OnClick = [this](TPersistent* Sender) { rangeAllClick(Sender); };
    rangeCurrent().OnClick = [this](TPersistent* Sender) { rangeAllClick(Sender); };
    rangePages().OnClick = [this](TPersistent* Sender) { rangePagesClick(Sender); };
    printersetup().OnClick = [this](TPersistent* Sender) { printersetupClick(Sender); };
    btnPrint().OnClick = [this](TPersistent* Sender) { btnPrintClick(Sender); };
}

// This runs on every Execute, so the range boxes come up empty each time. StartPage and EndPage go
// back to 0, so a cancelled run leaves the every-page result.
void TIvoPrintDestination::Prepare()
{
    rangeAll().SetCaption(KelLoadStr(SKelAll));
    rangePages().SetCaption(KelLoadStr(SKelPages));
    rangeCurrent().SetCaption(KelLoadStr(SKelCurrentPage));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbFrom")).SetCaption(KelLoadStr(SKelFrom));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbTo")).SetCaption(KelLoadStr(SKelTo));
    btnPrint().SetCaption(KelLoadStr(SKelPrint));
    btnCancel().SetCaption(KelLoadStr(SKelCancel));
    printersetup().SetCaption(KelLoadStr(SKelPrinterSetup));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbCopies")).SetCaption(KelLoadStr(SKelCopies));
    CollatedCopies().SetCaption(KelLoadStr(SKelCollate));
    SetCaption(KelLoadStr(SKelReportDestination));
    ComponentNamed<TGroupBox>(*this, QStringLiteral("rangegroup")).SetCaption(KelLoadStr(SKelRange));
    StartRange().SetText(QString());
    EndRange().SetText(QString());
    // Without a printer setup the Copies box keeps whatever text it already had.
    if (IvoPrinterSetup) {
        Copies().SetText(QString::number(IvoPrinterSetup->Copies()));
        CollatedCopies().SetChecked(IvoPrinterSetup->CollatedCopies());
    }
    StartPage = 0;
    EndPage = 0;
}

bool TIvoPrintDestination::Execute()
{
    Prepare();
    // Only btnPrintClick sets mrOk; Cancel closes with mrCancel, so Execute returns false.
    return ShowModal() == mrOk;
}

void TIvoPrintDestination::EmptyRange()
{
    StartRange().SetText(QString());
    EndRange().SetText(QString());
    StartRange().SetEnabled(false);
    EndRange().SetEnabled(false);
}

void TIvoPrintDestination::rangeAllClick(TPersistent*)
{
    EmptyRange();
}

// Pages proposes the whole recording: with a preview of 12 pages the boxes read 1 and 12. With no
// preview they are left empty.
void TIvoPrintDestination::rangePagesClick(TPersistent*)
{
    StartRange().SetEnabled(true);
    EndRange().SetEnabled(true);
    if (Preview) {
        StartRange().SetText(QStringLiteral("1"));
        EndRange().SetText(QString::number(Preview->PageCount()));
    } else {
        StartRange().SetText(QString());
        EndRange().SetText(QString());
    }
}

void TIvoPrintDestination::printersetupClick(TPersistent*)
{
    // A viewer that stays on top would hide the setup dialog too.
    const std::function<bool()> dialog = [this] { return FPrintsetup->Execute(); };
    // When the viewer stays on top, the run for this form is itself wrapped in a run for the
    // viewer, so both windows take part.
    if (Viewer && Viewer->FormStyle() == fsStayOnTop)
        KelRunPrinterSetup(*Viewer, [&] { return KelRunPrinterSetup(*this, dialog); });
    else
        KelRunPrinterSetup(*this, dialog);
}

void TIvoPrintDestination::btnPrintClick(TPersistent*)
{
    // Every box is read before anything changes, so that a box that is not
    // a number leaves the printer setup as it was.
    const bool pages = rangePages().Checked();
    int32_t start = 0;
    int32_t end = 0;
    if (pages) {
        start = KelBoxNumber(StartRange(), KelLoadStr(SKelFrom));
        end = KelBoxNumber(EndRange(), KelLoadStr(SKelTo));
    }
    const int32_t copies = KelBoxNumber(Copies(), KelLoadStr(SKelCopies));
    // A count of 0, or one above KelMaxCopies, throws before the setup or the modal result is
    // touched.
    if (copies < 1 || copies > KelMaxCopies)
        throw EConvertError(
            QStringLiteral("The box %1 needs a number from 1 to %2.").arg(KelLoadStr(SKelCopies)).arg(KelMaxCopies));
    // Empty From and To boxes are shown as "0", which for StartPage and EndPage means from the
    // first page or to the last.
    if (pages) {
        if (StartRange().Text().isEmpty())
            StartRange().SetText(QStringLiteral("0"));
        if (EndRange().Text().isEmpty())
            EndRange().SetText(QStringLiteral("0"));
    }
    if (IvoPrinterSetup) {
        // The setup is refreshed with GetData before the two values change and written back with
        // SetData after.
        IvoPrinterSetup->GetData();
        IvoPrinterSetup->SetCollatedCopies(CollatedCopies().Checked());
        IvoPrinterSetup->SetCopies(copies);
        IvoPrinterSetup->SetData();
    }
    // Current Page prints one page: if the preview shows page 5, the result is 5 to 5. Without a
    // preview it is 0 to 0, every page. All keeps the 0 and 0 that start and end were given.
    if (rangeCurrent().Checked()) {
        StartPage = Preview ? Preview->Page() : 0;
        EndPage = StartPage;
    } else {
        StartPage = start;
        EndPage = end;
    }
    // mrOk ends the modal loop, and Execute then returns true.
    SetModalResult(mrOk);
}

}  // namespace ivo
