/*
 * Implements the dialog a report run shows to pick printer or screen, a page range, copies and
 * collation, plus two helpers that other dialogs share. The constructor builds the form from a
 * component table. ShowModal refills the controls from the attached TKelPageSetup on each show
 * through LoadFromPageSetup, which also sets the translated captions. Only btnPrintClick writes
 * back: it reads and checks every box first, then stores destination, range, printer settings,
 * copies and collation, and closes with mrOk. The Printer Setup button runs the host dialog
 * through KelRunPrinterSetup, which takes the form off stay-on-top while that dialog runs.
 */
#include "dialogs/keldest.h"

#include "host/sysutils.h"
#include "printing/kelconst.h"
#include "printing/kelutil.h"
#include "printing/psetup.h"

#include <QWidget>

namespace ivo {

// Trailing blanks are cut before parsing, so "12  " gives 12. An empty or all-blank box gives 0,
// which callers treat as no value. "12a" throws, with the box caption in the message.
int32_t KelBoxNumber(const TEdit& Box, const QString& Caption)
{
    const QString text = KelRightTrim(Box.Text());
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int32_t value = text.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' in the box %2 is not a valid number.").arg(text, Caption));
    return value;
}

bool KelRunPrinterSetup(TForm& Form, const std::function<bool()>& Dialog)
{
    // An empty function gives false without touching the form's style.
    if (!Dialog)
        return false;
    // A window that stays on top would hide the setup dialog.
    const bool onTop = Form.FormStyle() == fsStayOnTop;
    // Changing the window flag of a visible Qt widget hides it, so the window is shown again when
    // it was visible before. Without a handle only the form style changes.
    auto stayOnTop = [&Form](bool Value) {
        Form.SetFormStyle(Value ? fsStayOnTop : fsNormal);
        if (Form.HandleAllocated()) {
            QWidget* window = Form.Handle();
            const bool visible = window->isVisible();
            window->setWindowFlag(Qt::WindowStaysOnTopHint, Value);
            if (visible)
                window->show();
        }
    };
    if (onTop)
        stayOnTop(false);
    // The destructor puts stay-on-top back even when Dialog throws, so an exception from the setup
    // dialog cannot leave the form in normal style.
    struct TRestore {
        std::function<void()> Restore;
        ~TRestore() { Restore(); }
    } restore{[&] {
        if (onTop)
            stayOnTop(true);
    }};
    return Dialog();
}

namespace {

// Reads the printer back into PageSetup. A custom paper stays the report's
// own: the printer knows it only as its nearest paper, and reading that back
// would change the size of every page of the report.
void CopyPrinterSettings(TKelPageSetup& PageSetup)
{
    // A standard paper is taken over from the printer as it stands.
    if (PageSetup.Size() != psCustom) {
        PageSetup.CopySettings();
        return;
    }
    // Saved first because CopySettings replaces the size, height and width with what the printer
    // reports.
    const double height = PageSetup.Height();
    const double width = PageSetup.Width();
    PageSetup.CopySettings();
    PageSetup.SetSize(psCustom);
    PageSetup.SetHeight(height);
    PageSetup.SetWidth(width);
}

}  // namespace

TKelReportDestination::TKelReportDestination(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Report Destination"));
    SetBounds(0, 0, 372, 262);
    SetPosition(poScreenCenter);
    SetFormStyle(fsStayOnTop);
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-12);
    SetFont(&font);
    // The table of the window's components: name, class, parent, bounds,
    // caption.
    CreateFormItems(*this, {
        {QStringLiteral("destgroup"), MakeControl<TGroupBox>, {}, Rect(8, 8, 136, 96), QStringLiteral("Destination")},
        {QStringLiteral("goPrinter"), MakeControl<TRadioButton>, QStringLiteral("destgroup"), Rect(12, 24, 120, 44), QStringLiteral("P&rinter")},
        {QStringLiteral("goScreen"), MakeControl<TRadioButton>, QStringLiteral("destgroup"), Rect(12, 52, 120, 72), QStringLiteral("Scr&een")},
        {QStringLiteral("rangegroup"), MakeControl<TGroupBox>, {}, Rect(144, 8, 364, 124), QStringLiteral("Range")},
        {QStringLiteral("rangeAll"), MakeControl<TRadioButton>, QStringLiteral("rangegroup"), Rect(12, 24, 100, 44), QStringLiteral("All")},
        {QStringLiteral("rangePages"), MakeControl<TRadioButton>, QStringLiteral("rangegroup"), Rect(12, 52, 100, 72), QStringLiteral("Pages")},
        {QStringLiteral("lbFrom"), MakeControl<TLabel>, QStringLiteral("rangegroup"), Rect(12, 84, 48, 102), QStringLiteral("From")},
        {QStringLiteral("StartRange"), MakeControl<TEdit>, QStringLiteral("rangegroup"), Rect(50, 80, 100, 104)},
        {QStringLiteral("lbTo"), MakeControl<TLabel>, QStringLiteral("rangegroup"), Rect(110, 84, 136, 102), QStringLiteral("To")},
        {QStringLiteral("EndRange"), MakeControl<TEdit>, QStringLiteral("rangegroup"), Rect(140, 80, 190, 104)},
        {QStringLiteral("lbCopies"), MakeControl<TLabel>, {}, Rect(16, 112, 70, 130), QStringLiteral("Copies")},
        {QStringLiteral("Copies"), MakeControl<TEdit>, {}, Rect(72, 108, 128, 132)},
        {QStringLiteral("CollatedCopies"), MakeControl<TCheckBox>, {}, Rect(16, 140, 136, 160), QStringLiteral("Collate")},
        {QStringLiteral("btnPrint"), MakeControl<TButton>, {}, Rect(16, 212, 116, 244), QStringLiteral("&Print")},
        {QStringLiteral("btnCancel"), MakeControl<TButton>, {}, Rect(132, 212, 232, 244), QStringLiteral("&Cancel")},
        {QStringLiteral("printersetup"), MakeControl<TButton>, {}, Rect(248, 212, 364, 244), QStringLiteral("Printer &Setup")},
    });
    // Created with the form as owner; PrintDialog returns it and printersetupClick runs it.
    FPrintsetup = new TPrinterSetupDialog(this);
    FPrintsetup->SetName(QStringLiteral("Printsetup"));
    // Defaults before any page setup is loaded: screen, the whole report, and the range boxes
    // disabled until Pages is chosen.
    goScreen().SetChecked(true);
    rangeAll().SetChecked(true);
    StartRange().SetEnabled(false);
    EndRange().SetEnabled(false);
    btnPrint().SetDefault(true);
    btnCancel().SetCancel(true);
    btnCancel().SetModalResult(mrCancel);
    rangeAll().OnClick = [this](TPersistent* Sender) { rangeAllClick(Sender); };
    rangePages().OnClick = [this](TPersistent* Sender) { rangePagesClick(Sender); };
    printersetup().OnClick = [this](TPersistent* Sender) { printersetupClick(Sender); };
    btnPrint().OnClick = [this](TPersistent* Sender) { btnPrintClick(Sender); };
}

// Replaces the English captions set by the constructor with strings from the message table;
// LoadFromPageSetup calls it on each show.
void TKelReportDestination::SetTexts()
{
    CollatedCopies().SetCaption(KelLoadStr(SKelCollate));
    SetCaption(KelLoadStr(SKelReportDestination));
    ComponentNamed<TGroupBox>(*this, QStringLiteral("rangegroup")).SetCaption(KelLoadStr(SKelRange));
    ComponentNamed<TGroupBox>(*this, QStringLiteral("destgroup")).SetCaption(KelLoadStr(SKelDestination));
    goPrinter().SetCaption(KelLoadStr(SKelPrinter));
    goScreen().SetCaption(KelLoadStr(SKelScreen));
    rangeAll().SetCaption(KelLoadStr(SKelAll));
    rangePages().SetCaption(KelLoadStr(SKelPages));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbFrom")).SetCaption(KelLoadStr(SKelFrom));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbTo")).SetCaption(KelLoadStr(SKelTo));
    btnPrint().SetCaption(KelLoadStr(SKelPrint));
    btnCancel().SetCaption(KelLoadStr(SKelCancel));
    printersetup().SetCaption(KelLoadStr(SKelPrinterSetup));
    ComponentNamed<TLabel>(*this, QStringLiteral("lbCopies")).SetCaption(KelLoadStr(SKelCopies));
}

void TKelReportDestination::LoadFromPageSetup()
{
    // Captions are set first, so the dialog is translated even without a page setup, in which case
    // the controls keep their current state.
    SetTexts();
    if (!FPageSetup)
        return;
    // Without any printer, the printer choice and the setup button are disabled and the screen is
    // checked, whatever destination was stored.
    const bool printers = FPageSetup->AnyPrinters();
    goPrinter().SetEnabled(printers);
    printersetup().SetEnabled(printers);
    // Only printer and screen are offered: a file destination shows as the
    // screen.
    if (FPageSetup->Destination() == destPrinter && printers)
        goPrinter().SetChecked(true);
    else
        goScreen().SetChecked(true);
    // Cleared first so numbers from an earlier show do not stay. A stored 0 leaves its box empty,
    // so start 3 and end 0 show "3" and an empty To box.
    StartRange().SetText(QString());
    EndRange().SetText(QString());
    if (FPageSetup->RangeStart() > 0)
        StartRange().SetText(QString::number(FPageSetup->RangeStart()));
    if (FPageSetup->RangeEnd() > 0)
        EndRange().SetText(QString::number(FPageSetup->RangeEnd()));
    if (FPageSetup->RangeStart() > 0 || FPageSetup->RangeEnd() > 0)
        rangePages().SetChecked(true);
    Copies().SetText(QString::number(FPageSetup->Copies()));
    CollatedCopies().SetChecked(FPageSetup->CollatedCopies());
    if (printers)
        FPageSetup->LoadSettings();
}

bool TKelReportDestination::ShowModal()
{
    LoadFromPageSetup();
    // True only for mrOk, which only btnPrintClick sets; Cancel or any other way of closing gives
    // false.
    return TForm::ShowModal() == mrOk;
}

void TKelReportDestination::rangeAllClick(TPersistent*)
{
    // Clearing the boxes means that choosing Pages again starts from the defaults rangePagesClick
    // fills in; btnPrintClick ignores the boxes while All is checked.
    StartRange().SetText(QString());
    EndRange().SetText(QString());
    StartRange().SetEnabled(false);
    EndRange().SetEnabled(false);
}

void TKelReportDestination::rangePagesClick(TPersistent*)
{
    StartRange().SetEnabled(true);
    EndRange().SetEnabled(true);
    // Typed numbers are kept; an empty box gets a default, start 1 and end 0. An end of 0 sets no
    // last page: the CSV collector's range check applies RangeEnd only above 0.
    if (StartRange().Text().isEmpty())
        StartRange().SetText(QStringLiteral("1"));
    if (EndRange().Text().isEmpty())
        EndRange().SetText(QStringLiteral("0"));
}

void TKelReportDestination::printersetupClick(TPersistent*)
{
    // The dialog's result is not used here; what it changed on the printer reaches the page setup
    // only when Print is pressed.
    KelRunPrinterSetup(*this, [this] { return FPrintsetup->Execute(); });
}

void TKelReportDestination::btnPrintClick(TPersistent*)
{
    // With no page setup attached there is nothing to store, and the dialog just closes as
    // accepted.
    if (!FPageSetup) {
        SetModalResult(mrOk);
        return;
    }
    // Every box is read before anything changes, so that a box that is not
    // a number leaves the page setup as it was.
    const bool pages = !rangeAll().Checked();
    int32_t start = 0;
    int32_t end = 0;
    // With All checked, start and end stay 0, meaning the whole report.
    if (pages) {
        start = KelBoxNumber(StartRange(), KelLoadStr(SKelFrom));
        end = KelBoxNumber(EndRange(), KelLoadStr(SKelTo));
    }
    // Copies is always read. An empty box gives 0 and fails the check just as "0" or "10000" do. A
    // throw here or above leaves ModalResult unset, so the dialog stays open and nothing has been
    // stored.
    const int32_t copies = KelBoxNumber(Copies(), KelLoadStr(SKelCopies));
    if (copies < 1 || copies > KelMaxCopies)
        throw EConvertError(
            QStringLiteral("The box %1 needs a number from 1 to %2.").arg(KelLoadStr(SKelCopies)).arg(KelMaxCopies));
    // The boxes are made to show the 0 that an empty box stored.
    if (pages) {
        if (StartRange().Text().isEmpty())
            StartRange().SetText(QStringLiteral("0"));
        if (EndRange().Text().isEmpty())
            EndRange().SetText(QStringLiteral("0"));
    }
    const bool printers = FPageSetup->AnyPrinters();
    // Printer is stored only when it is checked and a printer exists; otherwise the screen.
    FPageSetup->SetDestination(goPrinter().Checked() && printers ? destPrinter : destScreen);
    FPageSetup->SetRangeStart(start);
    FPageSetup->SetRangeEnd(end);
    // Read before copies and collation are set, so whatever CopySettings brings back cannot
    // replace the numbers chosen in the dialog.
    if (printers)
        CopyPrinterSettings(*FPageSetup);
    FPageSetup->SetCopies(TKelPaperCopies(copies));
    FPageSetup->SetCollatedCopies(CollatedCopies().Checked());
    if (printers)
        FPageSetup->LoadSettings();
    SetModalResult(mrOk);
}

}  // namespace ivo
