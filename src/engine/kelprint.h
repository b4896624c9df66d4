#pragma once

// The printer player a report run prints its pages with: the page-file
// printer behind the engine's player interface. It is installed when the
// application object is made, so a report run to the printer needs no
// set-up.

#include "engine/kelwin.h"
#include "output/ivoprint.h"

#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TKelIvoPrintPlayer : public TKelPrintPlayer {
public:
    TIvoFile& Target() override { return FPrinter; }
    int32_t PageNumber() const override { return FPrinter.PageNumber(); }
    void SetStopPrinting(bool Value) override { FPrinter.SetStopPrinting(Value); }
    void SetAbortPrinting(bool Value) override { FPrinter.SetAbortPrinting(Value); }
    QString ExceptionText() const override { return FPrinter.ExceptionText(); }
    void SetOnStatus(std::function<void()> Handler) override;

    TIvoPrinter& Printer() { return FPrinter; }

private:
    TIvoPrinter FPrinter;
};

// Makes KelCreatePrintPlayer make a TKelIvoPrintPlayer. This happens by
// itself when the application object is made, unless a player is installed
// by then; an application that installed a player of its own and wants this
// one back calls it.
void KelInstallPrintPlayer();

}  // namespace ivo
#pragma GCC visibility pop
