#pragma once

// The preview control: a scroll box that shows one recorded page of a page
// file at a chosen zoom, on the paper recorded for that page, and sends
// ranges of pages to the printer player.

#include "host/controls.h"
#include "host/stdctrls.h"
#include "output/ivofile.h"
#include "output/ivoprint.h"
#include "printing/ivosetup.h"
#include "printing/psetup.h"

#include <QString>

#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPreview : public TScrollBox {
    IVO_CLASS(TIvoPreview, TScrollBox)

public:
    explicit TIvoPreview(TComponent* AOwner);
    ~TIvoPreview() override;

    // The printer setup of the page shown, and the one printing uses.
    TIvoPrinterSetup& IvoPrinterSetup() const { return *FIvoPrinterSetup; }
    void SetIvoPrinterSetup(const TIvoPrinterSetup& Value) { FIvoPrinterSetup->Assign(&Value); }
    TIvoFiler& Filer() const { return *FFiler; }
    TIvoDeviceContext& IvoDC() const { return *FIvoDC; }
    // The paint box sized to the page at the zoom (it gives the scroll
    // range) and the one covering the client area.
    TPaintBox* PaintBox() const { return FPaintBox; }
    TPaintBox* PaintBox2() const { return FPaintBox2; }

    // The page file shown; null when none is.
    TIvoIvoFile* IvoFile() const;
    // True when the preview frees the page file it shows.
    bool OwnsIvoFile() const { return FShared == nullptr && FFiler->IvoFile() != nullptr; }

    int Page() const { return FPage; }
    // Shows Page when it is another page of the file (1 to PageCount).
    virtual void SetPage(int Value);
    int PageCount() const;
    int Zoom() const { return FZoom; }
    void SetZoom(int Value);
    TIvoZoom IvoZoom() const { return FIvoZoom; }
    void SetIvoZoom(TIvoZoom Value);
    // The file's generation progress in percent; 0 without a file.
    float LoadPercent() const;
    QString Description() const;
    void SetDescription(const QString& Value);
    bool IgnorePrinterSettings() const { return FIgnorePrinterSettings; }
    void SetIgnorePrinterSettings(bool Value) { FIgnorePrinterSettings = Value; }
    // The printer player while pages are printed; null otherwise.
    TIvoPrinter* IvoPrinter() const { return FIvoPrinter; }
    bool Printing() const { return FPrinting; }
    // Status callback of the next print; cleared after it.
    TNotifyEvent PrintStatus;

    // Shows AF (not owned, not copied: the file may still be recording).
    void LoadFromIvoFile(TIvoIvoFile* AF);
    // Takes over the page file: the one shown (then kept shown) or another.
    void AdoptIvoFile(std::unique_ptr<TIvoIvoFile> AF);
    // Stops showing the page file; it is freed when the preview owned it,
    // unless Keep, which hands an owned file to the caller.
    std::unique_ptr<TIvoIvoFile> CloseIvoFile();
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);
    void SaveToStream(TStream& Stream);

    void NextPage() { SetPage(FPage + 1); }
    void PriorPage() { SetPage(FPage - 1); }
    void FirstPage() { SetPage(1); }
    void LastPage() { SetPage(PageCount()); }

    void ZoomWidth();
    void ZoomHeight();
    void ZoomPage();
    // Reads the printer setup recorded for the current page and applies it
    // to the printer, which gives back the paper size.
    void LoadCurrentAPS();
    // Sizes the page paint box to the page at the zoom, or repaints.
    void SizePage();
    void SendPageToPrinter() { SendPagesToPrinter(FPage, FPage); }
    // Prints pages StartPage to EndPage (0 or less: the last) through the
    // printer player. Raises "Printing in progress." while printing.
    void SendPagesToPrinter(int StartPage, int EndPage);

    // The page's size in screen pixels at the zoom.
    TSize PageSize() const;

    // Text found on the pages: its places on the page shown are marked.
    const QString& Highlight() const { return FHighlight; }
    void SetHighlight(const QString& Value);
    // Where the page shown draws the highlighted text, in page pixels at
    // the zoom.
    std::vector<TRect> HighlightRects();

    TNotifyEvent OnVertScroll;
    TNotifyEvent OnHorzScroll;

protected:
    virtual void ClickedMe(TPersistent* Sender);
    virtual void DblClickedMe(TPersistent* Sender);
    virtual void PrevMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void PrevMouseMove(TPersistent* Sender, TShiftState Shift, int X, int Y);
    virtual void PrevMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void PaintPage(TPersistent* Sender);
    void WndProc(TMessage& Message) override;
    void BeforeDestruction() override;

private:
    void FreePaintBoxes();
    void AttachPaintBox(TPaintBox* Box);
    void ErasePage(TDeviceContext* DC);
    int FittedZoom(int ControlExtent, double PaperInches) const;

    std::unique_ptr<TIvoPrinterSetup> FIvoPrinterSetup;
    std::unique_ptr<TIvoFiler> FFiler;
    TPaintBox* FPaintBox = nullptr;
    TPaintBox* FPaintBox2 = nullptr;
    std::unique_ptr<TIvoDeviceContext> FIvoDC;
    TIvoIvoFile* FShared = nullptr;
    int FPage = 1;
    int FZoom = 100;
    TIvoZoom FIvoZoom = az100;
    bool FIgnorePrinterSettings = false;
    bool FPrinting = false;
    TIvoPrinter* FIvoPrinter = nullptr;
    bool FPainting = false;
    int FPaintedSerial = -1;
    QString FHighlight;
    // HighlightRects of the page, zoom and text they were found for.
    std::vector<TRect> FHighlightRects;
    int FHighlightPage = 0;
    int FHighlightZoom = 0;
    bool FHighlightFound = false;
    // The setup last applied to the printer, so that turning pages with the
    // same setup asks the printer nothing.
    std::unique_ptr<TIvoPrinterSetup> FAppliedSetup;
};

}  // namespace ivo
#pragma GCC visibility pop
