#pragma once

// The viewer's print dialog: which of the recorded pages to print (all, the
// current one, or a range), copies and collation, and the printer setup.

#include "host/printdialogs.h"
#include "host/stdctrls.h"
#include "host/windows.h"

#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPreview;
class TIvoPrinterSetup;
class TIvoViewer;

class TIvoPrintDestination : public TForm {
    IVO_CLASS(TIvoPrintDestination, TForm)

public:
    explicit TIvoPrintDestination(TComponent* AOwner);

    // Set by the creator; none owned. Viewer and Preview may be nil.
    TIvoViewer* Viewer = nullptr;
    TIvoPreview* Preview = nullptr;
    TIvoPrinterSetup* IvoPrinterSetup = nullptr;
    // The result: first and last page, 0 and 0 for every page, an end of 0
    // for "to the last page".
    int32_t StartPage = 0;
    int32_t EndPage = 0;
    // The host's printer setup dialog that "Printer &Setup" runs.
    TPrinterSetupDialog& PrintDialog() const { return *FPrintsetup; }

    // Shows the dialog modally; true when "&Print" closed it.
    bool Execute();
    // Sets the texts and fills the controls (done when shown).
    void Prepare();

    TRadioButton& rangeAll() const { return Radio(QStringLiteral("rangeAll")); }
    TRadioButton& rangeCurrent() const { return Radio(QStringLiteral("rangeCurrent")); }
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
    void EmptyRange();

    TPrinterSetupDialog* FPrintsetup;
};

}  // namespace ivo
#pragma GCC visibility pop
