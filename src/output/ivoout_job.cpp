// The output's print jobs go to the host printer: this installs it as the
// application-wide printer when the library loads.

#include "output/ivoout.h"

#include "host/printers.h"

namespace ivo {

namespace {

// The output ends a page and starts the next in two steps; the host printer
// does both in one, with the paper the device mode holds by then.
class TIvoHostPrintJob : public TIvoPrintJob {
public:
    void SetTitle(const QString& Title) override { Printer()->SetTitle(Title); }
    void BeginDoc() override
    {
        FPageEnded = false;
        Printer()->BeginDoc();
    }
    void EndPage() override { FPageEnded = true; }
    void StartPage() override
    {
        if (!FPageEnded)
            return;
        FPageEnded = false;
        Printer()->NewPage();
    }
    void EndDoc() override
    {
        FPageEnded = false;
        Printer()->EndDoc();
    }
    void Abort() override
    {
        FPageEnded = false;
        Printer()->Abort();
    }
    HDC Handle() override { return Printer()->Handle(); }

private:
    bool FPageEnded = false;
};

TIvoHostPrintJob GHostPrintJob;

// IvoPrinter is a constant-initialised pointer, so it is already null here.
const bool GInstalled = [] {
    IvoPrinter = &GHostPrintJob;
    return true;
}();

}  // namespace

}  // namespace ivo
