#pragma once

// The report destination dialog that a run shows before it starts: printer
// or screen, the page range, copies and collation, and the printer setup.

#include "engine/kelwin.h"
#include "host/printdialogs.h"
#include "host/stdctrls.h"
#include "host/windows.h"

#include <QString>

#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

class TKelPageSetup;

// The number in Box without trailing blanks, an empty box counting as 0.
// Raises an EConvertError that names the box (by its label Caption) when
// the text is not a decimal number.
int32_t KelBoxNumber(const TEdit& Box, const QString& Caption);

// The most copies the dialogs take, as far as a page setup can hold.
constexpr int32_t KelMaxCopies = 9999;

// Runs Dialog (the host's printer setup dialog) with Form off stay-on-top,
// so that the setup dialog is not hidden behind it; false when there is
// no dialog or it was cancelled.
bool KelRunPrinterSetup(TForm& Form, const std::function<bool()>& Dialog);

class TKelReportDestination : public TForm, public TKelDestinationDialog {
    IVO_CLASS(TKelReportDestination, TForm)

public:
    explicit TKelReportDestination(TComponent* AOwner);

    // The page setup the dialog edits; not owned.
    TKelPageSetup* PageSetup() const { return FPageSetup; }
    void SetPageSetup(TKelPageSetup* Value) override { FPageSetup = Value; }
    // The host's printer setup dialog that "Printer &Setup" runs.
    TPrinterSetupDialog& PrintDialog() const { return *FPrintsetup; }

    // Shows the dialog modally; true when "&Print" closed it.
    bool ShowModal() override;
    // Fills the controls from the page setup (done when shown).
    void LoadFromPageSetup();

    TRadioButton& goPrinter() const { return Radio(QStringLiteral("goPrinter")); }
    TRadioButton& goScreen() const { return Radio(QStringLiteral("goScreen")); }
    TRadioButton& rangeAll() const { return Radio(QStringLiteral("rangeAll")); }
    TRadioButton& rangePages() const { return Radio(QStringLiteral("rangePages")); }
    TEdit& StartRange() const { return ComponentNamed<TEdit>(*this, QStringLiteral("StartRange")); }
    TEdit& EndRange() const { return ComponentNamed<TEdit>(*this, QStringLiteral("EndRange")); }
    TEdit& Copies() const { return ComponentNamed<TEdit>(*this, QStringLiteral("Copies")); }
    TCheckBox& CollatedCopies() const { return ComponentNamed<TCheckBox>(*this, QStringLiteral("CollatedCopies")); }
    TButton& btnPrint() const { return ComponentNamed<TButton>(*this, QStringLiteral("btnPrint")); }
    TButton& btnCancel() const { return ComponentNamed<TButton>(*this, QStringLiteral("btnCancel")); }
    TButton& printersetup() const { return ComponentNamed<TButton>(*this, QStringLiteral("printersetup")); }

    void rangeAllClick(TPersistent* Sender);
    void rangePagesClick(TPersistent* Sender);
    void printersetupClick(TPersistent* Sender);
    void btnPrintClick(TPersistent* Sender);

private:
    TRadioButton& Radio(const QString& Name) const { return ComponentNamed<TRadioButton>(*this, Name); }
    void SetTexts();

    TKelPageSetup* FPageSetup = nullptr;
    TPrinterSetupDialog* FPrintsetup;
};

}  // namespace ivo
#pragma GCC visibility pop
