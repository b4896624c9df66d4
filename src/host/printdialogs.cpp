/*
 * Builds and runs the printer setup dialog. The form's constructor lays out its controls from a
 * table. LoadFromPrinter fills them from the shared printer object's current printer and device
 * mode, and SaveToPrinter writes the user's choices back into that device mode. Choosing another
 * entry in the printer list selects that printer at once and reloads every list from its
 * capabilities, so each list position indexes the current printer's Papers, Bins or FQualities.
 * Execute keeps a copy of the printer name and device mode before showing the form, so that a
 * cancel can put the old printer back.
 */
#include "host/printdialogs.h"

#include "host/printers.h"
#include "host/sysutils.h"

#include <algorithm>
#include <memory>

namespace ivo {

namespace {

// Position 0 is one-sided, 1 long edge and 2 short edge, the order of DMDUP_SIMPLEX,
// DMDUP_VERTICAL and DMDUP_HORIZONTAL. LoadChoices subtracts the offset to get a position and
// SaveToPrinter adds DMDUP_SIMPLEX to turn a position back into a code.
const QStringList DuplexChoices = {QStringLiteral("One-sided"), QStringLiteral("Long edge (book)"),
                                   QStringLiteral("Short edge (tablet)")};

// Negative device-mode values are the four DMRES codes and get a word. Any other value is dots per
// inch across: 600 with 1200 gives "600 x 1200 dpi", while 600 with 600 or with 0 gives "600 dpi".
QString QualityName(int16_t Quality, int16_t YResolution)
{
    switch (Quality) {
    case DMRES_DRAFT: return QStringLiteral("Draft");
    case DMRES_LOW: return QStringLiteral("Low");
    case DMRES_MEDIUM: return QStringLiteral("Medium");
    case DMRES_HIGH: return QStringLiteral("High");
    default: break;
    }
    if (YResolution > 0 && YResolution != Quality)
        return QStringLiteral("%1 x %2 dpi").arg(Quality).arg(YResolution);
    return QStringLiteral("%1 dpi").arg(Quality);
}

}  // namespace

TPrinterSetupForm::TPrinterSetupForm(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Print Setup"));
    SetBounds(0, 0, 420, 330);
    SetPosition(poScreenCenter);
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-12);
    SetFont(&font);
    // The table of the window's components: name, class, parent, bounds,
    // caption.
    CreateFormItems(*this, {
        {QStringLiteral("lbPrinter"), MakeControl<TLabel>, {}, Rect(12, 16, 100, 34), QStringLiteral("&Printer:")},
        {QStringLiteral("PrinterName"), MakeControl<TComboBox>, {}, Rect(104, 12, 408, 36)},
        {QStringLiteral("lbPaper"), MakeControl<TLabel>, {}, Rect(12, 52, 100, 70), QStringLiteral("Paper si&ze:")},
        {QStringLiteral("PaperSize"), MakeControl<TComboBox>, {}, Rect(104, 48, 408, 72)},
        {QStringLiteral("lbSource"), MakeControl<TLabel>, {}, Rect(12, 88, 100, 106), QStringLiteral("&Source:")},
        {QStringLiteral("PaperSource"), MakeControl<TComboBox>, {}, Rect(104, 84, 408, 108)},
        {QStringLiteral("OrientationGroup"), MakeControl<TGroupBox>, {}, Rect(12, 118, 200, 196), QStringLiteral("Orientation")},
        {QStringLiteral("Portrait"), MakeControl<TRadioButton>, QStringLiteral("OrientationGroup"), Rect(12, 22, 170, 42), QStringLiteral("P&ortrait")},
        {QStringLiteral("Landscape"), MakeControl<TRadioButton>, QStringLiteral("OrientationGroup"), Rect(12, 48, 170, 68), QStringLiteral("&Landscape")},
        {QStringLiteral("lbDuplex"), MakeControl<TLabel>, {}, Rect(212, 124, 300, 142), QStringLiteral("T&wo-sided:")},
        {QStringLiteral("Duplex"), MakeControl<TComboBox>, {}, Rect(212, 144, 408, 168)},
        {QStringLiteral("lbCopies"), MakeControl<TLabel>, {}, Rect(12, 212, 70, 230), QStringLiteral("&Copies:")},
        {QStringLiteral("Copies"), MakeControl<TSpinEdit>, {}, Rect(72, 208, 140, 232)},
        {QStringLiteral("Collate"), MakeControl<TCheckBox>, {}, Rect(152, 210, 260, 230), QStringLiteral("C&ollate")},
        {QStringLiteral("Color"), MakeControl<TCheckBox>, {}, Rect(272, 210, 408, 230), QStringLiteral("Co&lour")},
        {QStringLiteral("lbQuality"), MakeControl<TLabel>, {}, Rect(12, 248, 100, 266), QStringLiteral("&Quality:")},
        {QStringLiteral("Quality"), MakeControl<TComboBox>, {}, Rect(104, 244, 408, 268)},
        {QStringLiteral("OKButton"), MakeControl<TButton>, {}, Rect(224, 288, 312, 318), QStringLiteral("OK")},
        {QStringLiteral("CancelButton"), MakeControl<TButton>, {}, Rect(320, 288, 408, 318), QStringLiteral("Cancel")},
    });
    // Drop-down lists only accept listed items, so each item index maps straight back to an entry
    // of the capability vectors that SaveToPrinter reads.
    for (TComboBox* combo : {&PrinterName(), &PaperSize(), &PaperSource(), &Duplex(), &Quality()})
        combo->SetStyle(csDropDownList);
    // The duplex items never change; LoadChoices only selects one of them and enables or disables
    // the list.
    Duplex().SetItems(DuplexChoices);
    OKButton().SetDefault(true);
    OKButton().SetModalResult(mrOk);
    CancelButton().SetCancel(true);
    CancelButton().SetModalResult(mrCancel);
    // Hooked up after the controls exist, so that choosing a printer reloads the paper, source and
    // quality lists for it.
    PrinterName().OnChange = [this](TPersistent* Sender) { PrinterChange(Sender); };
}

// The lists come from whichever printer is current when this is called. Without a device mode (no
// printer installed) only the printer list is filled.
void TPrinterSetupForm::LoadFromPrinter()
{
    TPrinter* printer = Printer();
    PrinterName().SetItems(printer->Printers());
    PrinterName().SetItemIndex(printer->PrinterIndex());
    if (const TDevMode* dm = printer->DevMode())
        LoadChoices(*dm);
}

// Selects the printer as soon as it is chosen, because Capabilities and DevMode always describe
// the current printer. SetPrinterIndex throws while a print job runs.
void TPrinterSetupForm::PrinterChange(TPersistent*)
{
    const int index = PrinterName().ItemIndex();
    if (index < 0)
        return;
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(index);
    if (const TDevMode* dm = printer->DevMode())
        LoadChoices(*dm);
}

// An item index of -1 leaves the list with no selection when the device mode's value is not among
// the printer's choices. SaveToPrinter then leaves that field of the device mode as it was.
void TPrinterSetupForm::LoadChoices(const TDevMode& Dm)
{
    const TPrinterCapabilities& caps = Printer()->Capabilities();

    QStringList papers;
    int paperIndex = -1;
    for (const TPrinterPaper& paper : caps.Papers) {
        if (paper.Number == Dm.dmPaperSize)
            paperIndex = int(papers.size());
        papers << paper.Name;
    }
    PaperSize().SetItems(papers);
    PaperSize().SetItemIndex(paperIndex);

    QStringList bins;
    int binIndex = -1;
    for (const TPrinterBin& bin : caps.Bins) {
        if (bin.Number == Dm.dmDefaultSource)
            binIndex = int(bins.size());
        bins << bin.Name;
    }
    PaperSource().SetItems(bins);
    PaperSource().SetItemIndex(binIndex);
    // A printer that names no input slots gets an empty, disabled source list.
    PaperSource().SetEnabled(!bins.isEmpty());

    if (Dm.dmOrientation == DMORIENT_LANDSCAPE)
        Landscape().SetChecked(true);
    else
        Portrait().SetChecked(true);

    Duplex().SetEnabled(caps.Duplex);
    // dmDuplex is clamped into DMDUP_SIMPLEX..DMDUP_HORIZONTAL before the offset, so an
    // out-of-range value still selects an item. A printer without duplex always shows one-sided.
    Duplex().SetItemIndex(caps.Duplex ? std::clamp<int>(Dm.dmDuplex, DMDUP_SIMPLEX, DMDUP_HORIZONTAL) - 1 : 0);

    // MaxCopies 0 means the spooler gave no limit, so the cap is 9999; that cap also keeps the
    // count within the int16_t dmCopies field.
    Copies().SetRange(1, caps.MaxCopies > 0 ? std::min(caps.MaxCopies, 9999) : 9999);
    Copies().SetValue(std::max<int>(Dm.dmCopies, 1));
    Collate().SetChecked(Dm.dmCollate != DMCOLLATE_FALSE);

    Color().SetEnabled(caps.Color);
    Color().SetChecked(caps.Color && Dm.dmColor == DMCOLOR_COLOR);

    // The first four entries are the DMRES codes with no down resolution, followed by each
    // resolution the printer lists. The combo items are built in the same order, so SaveToPrinter
    // can index FQualities with the item index.
    FQualities = {{DMRES_DRAFT, 0}, {DMRES_LOW, 0}, {DMRES_MEDIUM, 0}, {DMRES_HIGH, 0}};
    for (const TPrinterResolution& resolution : caps.Resolutions)
        FQualities.push_back({int16_t(resolution.X), int16_t(resolution.Y)});
    QStringList qualities;
    int qualityIndex = -1;
    for (const TQualityChoice& choice : FQualities) {
        // A DMRES code matches on the code alone. A dpi entry also needs the same down resolution,
        // or a device mode without one. When several entries match, the last one is selected: with
        // 600x600 and 600x1200 listed and dmYResolution 0, the 600x1200 item is chosen.
        if (choice.Quality == Dm.dmPrintQuality &&
            (choice.Quality < 0 || choice.YResolution == Dm.dmYResolution || Dm.dmYResolution == 0))
            qualityIndex = int(qualities.size());
        qualities << QualityName(choice.Quality, choice.YResolution);
    }
    Quality().SetItems(qualities);
    Quality().SetItemIndex(qualityIndex);
}

// The printer is switched first because DevMode() and Capabilities() below belong to whichever
// printer is current.
void TPrinterSetupForm::SaveToPrinter()
{
    TPrinter* printer = Printer();
    if (PrinterName().ItemIndex() >= 0 && PrinterName().ItemIndex() != printer->PrinterIndex())
        printer->SetPrinterIndex(PrinterName().ItemIndex());
    TDevMode* dm = printer->DevMode();
    if (!dm)
        return;
    const TPrinterCapabilities& caps = printer->Capabilities();
    const int paperIndex = PaperSize().ItemIndex();
    // The range check keeps an index from one list from being used on another printer's vector.
    if (paperIndex >= 0 && paperIndex < int(caps.Papers.size())) {
        const TPrinterPaper& paper = caps.Papers[size_t(paperIndex)];
        dm->dmPaperSize = int16_t(paper.Number);
        // Form names are cut to 31 characters, as DefaultDevMode and ValidateDevMode also do.
        dm->dmFormName = paper.Name.left(31);
        dm->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
        // A paper chosen from the list replaces a custom length and width.
        dm->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    const int binIndex = PaperSource().ItemIndex();
    if (binIndex >= 0 && binIndex < int(caps.Bins.size())) {
        dm->dmDefaultSource = int16_t(caps.Bins[size_t(binIndex)].Number);
        dm->dmFields |= DM_DEFAULTSOURCE;
    }
    dm->dmOrientation = Landscape().Checked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm->dmFields |= DM_ORIENTATION;
    // Turns the item position back into a DMDUP code; a printer without duplex keeps its dmDuplex.
    if (caps.Duplex && Duplex().ItemIndex() >= 0) {
        dm->dmDuplex = int16_t(Duplex().ItemIndex() + DMDUP_SIMPLEX);
        dm->dmFields |= DM_DUPLEX;
    }
    // The spin edit's range (1 to at most 9999) keeps the value within int16_t.
    dm->dmCopies = int16_t(Copies().Value());
    dm->dmCollate = Collate().Checked() ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    dm->dmFields |= DM_COPIES | DM_COLLATE;
    if (caps.Color) {
        dm->dmColor = Color().Checked() ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        dm->dmFields |= DM_COLOR;
    }
    const int qualityIndex = Quality().ItemIndex();
    if (qualityIndex >= 0 && qualityIndex < int(FQualities.size())) {
        const TQualityChoice& choice = FQualities[size_t(qualityIndex)];
        dm->dmPrintQuality = choice.Quality;
        dm->dmFields |= DM_PRINTQUALITY;
        // Only a dpi entry carries a down resolution. For a DMRES code the flag is cleared, so
        // DeviceResolution and the other readers do not pair the code with an old dmYResolution.
        if (choice.Quality > 0) {
            dm->dmYResolution = choice.YResolution;
            dm->dmFields |= DM_YRESOLUTION;
        } else {
            dm->dmFields &= ~DM_YRESOLUTION;
        }
    }
}

// Returns false before showing anything when no printer or device mode exists. The form changes
// the device mode only in SaveToPrinter, so a cancel on the same printer leaves nothing to undo. A
// cancel after choosing another printer restores the old one together with a copy of its old
// device mode, but not while Printing() reports a job.
bool TPrinterSetupDialog::Execute()
{
    TPrinter* printer = Printer();
    if (!printer->HasPrinters() || !printer->DevMode())
        return false;
    // Choosing another printer in the dialog selects it at once (its lists
    // come from it): a cancel puts the old one and its settings back.
    const QString oldPrinter = printer->PrinterName();
    const TDevMode oldMode = *printer->DevMode();
    TPrinterSetupForm form(nullptr);
    form.LoadFromPrinter();
    if (OnShowForm)
        OnShowForm(form);
    if (form.ShowModal() == mrOk) {
        form.SaveToPrinter();
        return true;
    }
    if (!printer->Printing() && printer->PrinterName() != oldPrinter)
        printer->SetPrinter(oldPrinter, QString(), QString(), &oldMode);
    return false;
}

}  // namespace ivo
