#pragma once

// The printer setup dialog: printer, paper (from the printer's own list),
// orientation, paper source, two-sided printing, copies, collation, quality
// and colour. Confirmed, it selects the printer and writes the choices into
// its device-mode block the way a driver's dialog does, so that whoever
// reads the printer's settings next finds them.

#include "host/classes.h"
#include "host/stdctrls.h"
#include "host/windows.h"

#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

struct TDevMode;

// The dialog's window; built anew for every Execute.
class TPrinterSetupForm : public TForm {
    IVO_CLASS(TPrinterSetupForm, TForm)

public:
    explicit TPrinterSetupForm(TComponent* AOwner);

    // Fills the controls from the current printer and its device mode.
    void LoadFromPrinter();
    // Selects the chosen printer and writes the choices into its device
    // mode.
    void SaveToPrinter();

    TComboBox& PrinterName() const { return Combo(QStringLiteral("PrinterName")); }
    TComboBox& PaperSize() const { return Combo(QStringLiteral("PaperSize")); }
    TComboBox& PaperSource() const { return Combo(QStringLiteral("PaperSource")); }
    TRadioButton& Portrait() const { return ComponentNamed<TRadioButton>(*this, QStringLiteral("Portrait")); }
    TRadioButton& Landscape() const { return ComponentNamed<TRadioButton>(*this, QStringLiteral("Landscape")); }
    TComboBox& Duplex() const { return Combo(QStringLiteral("Duplex")); }
    TSpinEdit& Copies() const { return ComponentNamed<TSpinEdit>(*this, QStringLiteral("Copies")); }
    TCheckBox& Collate() const { return ComponentNamed<TCheckBox>(*this, QStringLiteral("Collate")); }
    TComboBox& Quality() const { return Combo(QStringLiteral("Quality")); }
    TCheckBox& Color() const { return ComponentNamed<TCheckBox>(*this, QStringLiteral("Color")); }
    TButton& OKButton() const { return ComponentNamed<TButton>(*this, QStringLiteral("OKButton")); }
    TButton& CancelButton() const { return ComponentNamed<TButton>(*this, QStringLiteral("CancelButton")); }

private:
    TComboBox& Combo(const QString& Name) const { return ComponentNamed<TComboBox>(*this, Name); }
    void PrinterChange(TPersistent* Sender);
    // Fills the lists from the printer now selected, showing Dm's choices.
    void LoadChoices(const TDevMode& Dm);

    // The quality choices' device-mode values: a DMRES_ code, or dots per
    // inch across and down.
    struct TQualityChoice {
        int16_t Quality;
        int16_t YResolution;
    };
    std::vector<TQualityChoice> FQualities;
};

class TPrinterSetupDialog : public TComponent {
    IVO_CLASS(TPrinterSetupDialog, TComponent)

public:
    explicit TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}

    // Shows the dialog modally; true when confirmed. Cancelled, the printer
    // and its settings stay as they were. False without printers.
    bool Execute();

    // Called with the window before it is shown (tests and scripts that play
    // the user).
    std::function<void(TPrinterSetupForm& Form)> OnShowForm;
};

}  // namespace ivo
#pragma GCC visibility pop
