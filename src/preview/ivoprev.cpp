/*
 * Implements a scrolling viewer for a recorded page file. On each window paint, the current page
 * is played into an off-screen image at the current zoom and scroll, search matches are tinted
 * over it, and the image is copied onto a paint box. The file is either owned by the filer or only
 * borrowed through FShared, and IvoFile prefers the borrowed one. Moving to a page first applies
 * that page's recorded printer setup and then sizes the page box from it; the fitted zoom modes
 * recompute the zoom on every resize. Printing sends pages through a local printer object, and the
 * page is not painted while it runs.
 */
#include "preview/ivoprev.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/sysutils.h"
#include "host/windows.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace ivo {

namespace {

// Finds where a page draws a text: the page is played to it as to an export
// filter, and each drawn text that contains the text gives the box of the
// match, measured in the font the page selected.
class TTextFinder : public TIvoExportTarget {
public:
    explicit TTextFinder(const QString& Wanted) : FWanted(Wanted) {}
    std::vector<TRect> Found;

    // The page's font is kept as a Qt font, so the drawn text can be measured as the page would
    // draw it.
    void SetLogFont(TFont* Font, const TIvoLogFont&) override { FFont = LogFontToQFont(Font->LogFont()); }
    void SetTextAlign(uint16_t Flags) override { FAlign = Flags; }
    void Textout(int X, int Y, const QString& Text) override { Add(X, Y, Text); }
    void PTextout(int X, int Y, const char16_t* Text, int Count) override
    {
        Add(X, Y, QString::fromUtf16(Text, Count));
    }
    void ExtTextout(int X, int Y, uint16_t, const TRect&, const char16_t* Text, uint16_t Count) override
    {
        Add(X, Y, QString::fromUtf16(Text, Count));
    }
    void TextRect(const TRect&, int X, int Y, const QString& Text) override { Add(X, Y, Text); }
    void TextJustify(const TRect&, int X, int Y, const QString& Text, bool, const TRect&) override
    {
        Add(X, Y, Text);
    }

private:
    // Only the first case-insensitive match in each drawn string is recorded. Its box starts where
    // the drawn string starts, adjusted for the string's alignment, and is then moved right by the
    // width of the text before the match.
    void Add(int X, int Y, const QString& Text)
    {
        const qsizetype at = Text.indexOf(FWanted, 0, Qt::CaseInsensitive);
        if (at < 0)
            return;
        const QFontMetrics metrics(FFont);
        const int width = metrics.horizontalAdvance(Text);
        int left = X;
        // In GDI, TA_CENTER shares its bits with TA_RIGHT, so centring has to be tested against
        // the full mask before right alignment. The same applies to TA_BASELINE and TA_BOTTOM
        // below.
        if ((FAlign & TA_CENTER) == TA_CENTER)
            left -= width / 2;
        else if (FAlign & TA_RIGHT)
            left -= width;
        int top = Y;
        if ((FAlign & TA_BASELINE) == TA_BASELINE)
            top -= metrics.ascent();
        else if (FAlign & TA_BOTTOM)
            top -= metrics.height();
        // For "Total 42" with the search text "42", at is 6, so the box starts at left plus the
        // width of "Total ".
        const int start = left + metrics.horizontalAdvance(Text.left(at));
        const int matched = metrics.horizontalAdvance(Text.mid(at, FWanted.size()));
        Found.push_back(Bounds(start, top, matched, metrics.height()));
    }

    QString FWanted;
    QFont FFont;
    uint16_t FAlign = 0;
};

}  // namespace

TIvoPreview::TIvoPreview(TComponent* AOwner)
    : TScrollBox(AOwner),
      FIvoPrinterSetup(std::make_unique<TIvoPrinterSetup>()),
      FFiler(std::make_unique<TIvoFiler>()),
      FIvoDC(std::make_unique<TIvoDeviceContext>())
{
    // The paint boxes have no owner: they are the preview's parts, not
    // components of the form it is on.
    FPaintBox = new TPaintBox(nullptr);
    FPaintBox->SetBounds(0, 0, 0, 0);
    AttachPaintBox(FPaintBox);
    FPaintBox2 = new TPaintBox(nullptr);
    FPaintBox2->SetBounds(0, 0, 0, 0);
    AttachPaintBox(FPaintBox2);
    // Outside design time, the second box fills the client area around the page-sized first box,
    // and both boxes get the same handlers.
    if (!Designing())
        FPaintBox2->SetAlign(alClient);
}

// A preview that is simply deleted (a member or a local, never Free()d)
// has had no BeforeDestruction: its parts still go with it.
TIvoPreview::~TIvoPreview()
{
    FreePaintBoxes();
}

void TIvoPreview::BeforeDestruction()
{
    FreePaintBoxes();
    TScrollBox::BeforeDestruction();
}

void TIvoPreview::FreePaintBoxes()
{
    for (TPaintBox** box : {&FPaintBox, &FPaintBox2}) {
        // Each pointer is cleared before its box is freed, so a second call (BeforeDestruction
        // followed by the destructor) finds nothing left to free.
        TPaintBox* part = std::exchange(*box, nullptr);
        if (!part)
            continue;
        // The paint handler is removed first, so painting while the box is freed cannot call back
        // into a preview that is being destroyed.
        part->OnPaint = nullptr;
        part->Free();
    }
}

void TIvoPreview::AttachPaintBox(TPaintBox* Box)
{
    Box->SetParent(this);
    // The handlers capture this, so the boxes must go before the preview does; FreePaintBoxes
    // removes them.
    Box->OnPaint = [this](TPersistent* Sender) { PaintPage(Sender); };
    Box->OnClick = [this](TPersistent* Sender) { ClickedMe(Sender); };
    Box->OnDblClick = [this](TPersistent* Sender) { DblClickedMe(Sender); };
    Box->OnMouseDown = [this](TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PrevMouseDown(Sender, Button, Shift, X, Y);
    };
    Box->OnMouseMove = [this](TPersistent* Sender, TShiftState Shift, int X, int Y) {
        PrevMouseMove(Sender, Shift, X, Y);
    };
    Box->OnMouseUp = [this](TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PrevMouseUp(Sender, Button, Shift, X, Y);
    };
}

// --- The page file ---

TIvoIvoFile* TIvoPreview::IvoFile() const
{
    if (FShared)
        return FShared;
    // When nothing is borrowed, this is the filer's file, or null if the filer holds a file of
    // another kind.
    return dynamic_cast<TIvoIvoFile*>(FFiler->IvoFile());
}

int TIvoPreview::PageCount() const
{
    const TIvoIvoFile* file = IvoFile();
    return file ? file->PageCount() : 0;
}

float TIvoPreview::LoadPercent() const
{
    const TIvoIvoFile* file = IvoFile();
    return file ? file->PercentDone() : 0.0f;
}

QString TIvoPreview::Description() const
{
    const TIvoIvoFile* file = IvoFile();
    return file ? file->Description() : QString();
}

void TIvoPreview::SetDescription(const QString& Value)
{
    if (TIvoIvoFile* file = IvoFile())
        file->SetDescription(Value);
}

void TIvoPreview::LoadFromIvoFile(TIvoIvoFile* AF)
{
    if (!AF)
        return;
    // The page is set directly because SetPage ignores a value equal to the current page.
    FPage = 1;
    if (AF != FFiler->IvoFile())
        FFiler->SetIvoFile(nullptr);
    // A file other than the filer's makes the filer drop its own and is then only borrowed.
    // Passing the filer's own file clears any borrowed one. The setup is loaded before sizing
    // because the page size comes from it.
    FShared = AF == FFiler->IvoFile() ? nullptr : AF;
    LoadCurrentAPS();
    SizePage();
}

void TIvoPreview::AdoptIvoFile(std::unique_ptr<TIvoIvoFile> AF)
{
    if (!AF)
        return;
    // When the file being adopted is the one already shown as borrowed, only its ownership moves
    // to the filer; the page and setup stay as they are.
    if (AF.get() == FShared) {
        FShared = nullptr;
        FFiler->SetIvoFile(std::move(AF));
        SizePage();
        return;
    }
    TIvoIvoFile* file = AF.get();
    FFiler->SetIvoFile(std::move(AF));
    FShared = nullptr;
    LoadFromIvoFile(file);
}

std::unique_ptr<TIvoIvoFile> TIvoPreview::CloseIvoFile()
{
    FShared = nullptr;
    std::unique_ptr<TIvoFile> owned = FFiler->TakeIvoFile();
    // The pointer is released only after the cast succeeds, so exactly one pointer owns the file.
    // A file of another kind is destroyed when owned goes out of scope, and null is returned. A
    // borrowed file is forgotten, never returned.
    std::unique_ptr<TIvoIvoFile> file(dynamic_cast<TIvoIvoFile*>(owned.get()));
    if (file)
        owned.release();
    FPage = 1;
    FPaintBox->SetBounds(0, 0, 0, 0);
    Invalidate();
    return file;
}

void TIvoPreview::LoadFromStream(TStream& Stream)
{
    FFiler->LoadFromStream(Stream);
    FShared = nullptr;
    // Setting the page to -1 keeps SetPage(1) from skipping as "same page", which forces the setup
    // to load and the page to be sized. With a file of no pages, SetPage does nothing and the page
    // stays -1.
    FPage = -1;
    SetPage(1);
}

void TIvoPreview::LoadFromFile(const QString& FileName)
{
    FFiler->LoadFromFile(FileName);
    FShared = nullptr;
    FPage = -1;
    SetPage(1);
}

void TIvoPreview::SaveToFile(const QString& FileName)
{
    if (TIvoIvoFile* file = IvoFile())
        file->SaveToFile(FileName);
}

void TIvoPreview::SaveToStream(TStream& Stream)
{
    if (TIvoIvoFile* file = IvoFile())
        file->SaveToStream(Stream);
}

// --- Pages and zoom ---

void TIvoPreview::SetPage(int Value)
{
    // A page out of range or equal to the current one is ignored silently.
    if (Value == FPage || !IvoFile() || Value < 1 || Value > PageCount())
        return;
    FPage = Value;
    LoadCurrentAPS();
    SizePage();
}

void TIvoPreview::SetZoom(int Value)
{
    if (Value == FZoom)
        return;
    FZoom = Value;
    if (TIvoIvoFile* file = IvoFile()) {
        file->SetHorzScale(Value);
        file->SetVertScale(Value);
    }
    SizePage();
}

void TIvoPreview::SetIvoZoom(TIvoZoom Value)
{
    // Each fixed zoom indexes this table by its enum value; azWidth, azHeight and azPage never
    // reach it.
    static const int percentages[] = {200, 150, 100, 75, 50, 25, 10};
    FIvoZoom = Value;
    switch (Value) {
    case azWidth: ZoomWidth(); break;
    case azHeight: ZoomHeight(); break;
    case azPage: ZoomPage(); break;
    default: SetZoom(percentages[Value]); break;
    }
}

int TIvoPreview::FittedZoom(int ControlExtent, double PaperInches) const
{
    const double paperPixels = TApplication::ScreenPixelsPerInch() * PaperInches;
    if (paperPixels <= 0)
        return FZoom;
    // At 96 ppi, an 816-pixel control and paper 8.5 in wide give 816 paper pixels, so 100 − 2 = 98
    // %. The 2 % taken off leaves the page slightly inside the control.
    return int(std::lround(ControlExtent * 100.0 / paperPixels)) - 2;
}

void TIvoPreview::ZoomWidth()
{
    SetZoom(FittedZoom(Width(), FIvoPrinterSetup->Width()));
}

void TIvoPreview::ZoomHeight()
{
    SetZoom(FittedZoom(Height(), FIvoPrinterSetup->Length()));
}

void TIvoPreview::ZoomPage()
{
    if (Width() <= 0 || FIvoPrinterSetup->Width() <= 0)
        return;
    // The page is fitted by width when the control is proportionally taller than the paper. For
    // example, a 400 × 800 control gives a ratio of 2.0, which is above 11 / 8.5 ≈ 1.29 for the
    // paper, so the width limits the zoom.
    if (double(Height()) / Width() > FIvoPrinterSetup->Length() / FIvoPrinterSetup->Width())
        ZoomWidth();
    else
        ZoomHeight();
}

void TIvoPreview::LoadCurrentAPS()
{
    TIvoIvoFile* file = IvoFile();
    if (!file)
        return;
    // Read onto a fresh setup, so that the same recording compares equal
    // whatever the printer gave back for the page before.
    auto recorded = std::make_unique<TIvoPrinterSetup>();
    if (!file->GetPagePrinterInfo(*recorded, FPage))
        return;
    // Applying a setup asks the printer system; pages mostly share one, so
    // the answer for the last one applied is reused.
    if (FAppliedSetup && FAppliedSetup->IsEqual(*recorded))
        return;
    FIvoPrinterSetup->Assign(recorded.get());
    FIvoPrinterSetup->SetDataReset();
    // The recorded copy, not the live setup, is kept for the next comparison.
    FAppliedSetup = std::move(recorded);
}

TSize TIvoPreview::PageSize() const
{
    const double ppi = TApplication::ScreenPixelsPerInch();
    // At 96 ppi and a zoom of 50, paper of 8.5 × 11 in gives a page of 408 × 528 pixels.
    return TSize{int(std::lround(ppi * (FZoom * FIvoPrinterSetup->Width() / 100.0))),
                 int(std::lround(ppi * (FZoom * FIvoPrinterSetup->Length() / 100.0)))};
}

void TIvoPreview::SizePage()
{
    if (FPrinting || !IvoFile())
        return;
    const TSize size = PageSize();
    // When the size is unchanged, setting the bounds brings no repaint, so the page is invalidated
    // explicitly, because its content may have changed.
    if (FPaintBox->Width() == size.cx && FPaintBox->Height() == size.cy)
        Invalidate();
    else
        FPaintBox->SetBounds(0, 0, size.cx, size.cy);
    // The scroll area's viewport is updated as well, so the new page is drawn there.
    if (HandleAllocated())
        ClientWidget()->update();
}

// --- Painting ---

void TIvoPreview::PaintPage(TPersistent* Sender)
{
    // A paint arriving while a page is being played is dropped.
    if (FPainting)
        return;
    auto* box = dynamic_cast<TControl*>(Sender);
    if (!box || !box->PaintDC())
        return;
    // Both paint boxes paint the whole window; once per window paint does.
    if (PaintSerial() == FPaintedSerial)
        return;
    FPaintedSerial = PaintSerial();
    FPainting = true;
    struct TClearPainting {
        bool& Painting;
        ~TClearPainting() { Painting = false; }
    } clear{FPainting};
    if (FPrinting)
        return;
    const TSize client = ViewportSize();
    if (client.cx <= 0 || client.cy <= 0)
        return;
    const int ppi = TApplication::ScreenPixelsPerInch();
    TImageDevice bitmap(client.cx, client.cy, ppi, ppi);
    TIvoIvoFile* file = IvoFile();
    if (file) {
        // The bitmap is made at the screen's ppi, so these values equal the scroll positions; the
        // conversion only matters if the device reports another resolution.
        const int horizontal = MulDiv(HorzScrollBar()->Position(), ppi, bitmap.GetDeviceCaps(LOGPIXELSX));
        const int vertical = MulDiv(VertScrollBar()->Position(), ppi, bitmap.GetDeviceCaps(LOGPIXELSY));
        file->SetHorzScale(FZoom);
        file->SetVertScale(FZoom);
        // The erase message is sent while FPainting is set, so WndProc passes the bitmap to
        // ErasePage. It is sent before the origin shift because ErasePage subtracts the scroll
        // positions itself.
        Perform(WM_ERASEBKGND, intptr_t(static_cast<TDeviceContext*>(&bitmap)));
        bitmap.SetViewportOrgEx(-horizontal, -vertical);
        if (file->PageCount() > 0) {
            FIvoDC->SetDC(&bitmap);
            try {
                // A page is sent even when FPage is still -1 after loading.
                file->SendPage(*FIvoDC, FPage);
            } catch (const std::exception&) {
                // A page that cannot be played shows what was drawn of it;
                // the error is not the painter's to report on every paint.
            }
            FIvoDC->SetDC(nullptr);
        }
    } else {
        EraseBackground(&bitmap);
    }
    QImage shown = bitmap.Image();
    if (!FHighlight.isEmpty()) {
        QPainter marker(&shown);
        marker.setCompositionMode(QPainter::CompositionMode_Multiply);
        // The match boxes are in unscrolled page coordinates, so they are shifted by the scroll.
        // Multiply blending tints the page yellow while keeping its dark text readable.
        marker.translate(-HorzScrollBar()->Position(), -VertScrollBar()->Position());
        for (const TRect& r : HighlightRects())
            marker.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QColor(255, 235, 0));
    }
    QPainter* painter = box->PaintDC()->Painter();
    painter->save();
    // The transform and clip are reset so that the image lands at the box's origin and covers the
    // whole window.
    painter->resetTransform();
    painter->setClipping(false);
    painter->drawImage(0, 0, shown);
    painter->restore();
}

void TIvoPreview::SetHighlight(const QString& Value)
{
    if (Value == FHighlight)
        return;
    FHighlight = Value;
    // Clearing the flag drops the cached boxes, so the next paint searches again.
    FHighlightFound = false;
    Invalidate();
    if (HandleAllocated())
        ClientWidget()->update();
}

std::vector<TRect> TIvoPreview::HighlightRects()
{
    TIvoIvoFile* file = IvoFile();
    if (FHighlight.isEmpty() || !file || file->PageCount() == 0)
        return {};
    // The cached boxes are reused until the page, the zoom or the search text changes.
    if (FHighlightFound && FHighlightPage == FPage && FHighlightZoom == FZoom)
        return FHighlightRects;
    const int ppi = TApplication::ScreenPixelsPerInch();
    // The 1 × 1 device only supplies the resolution; the text is collected through the export
    // filter, not drawn.
    TImageDevice scale(1, 1, ppi, ppi);
    TTextFinder finder(FHighlight);
    // The file's own exporting state and filter are saved here and restored after the play,
    // including after a failed one, so a filter set elsewhere is kept.
    const bool exporting = file->Exporting();
    TIvoExportTarget* target = file->ExportFilter();
    file->SetHorzScale(FZoom);
    file->SetVertScale(FZoom);
    file->SetExporting(true);
    file->SetExportFilter(&finder);
    try {
        file->PlayPage(&scale, std::clamp(FPage, 1, file->PageCount()));
    } catch (const std::exception&) {
        // What was found before the damage is still shown.
    }
    file->SetExporting(exporting);
    file->SetExportFilter(target);
    FHighlightRects = std::move(finder.Found);
    FHighlightPage = FPage;
    FHighlightZoom = FZoom;
    FHighlightFound = true;
    return FHighlightRects;
}

void TIvoPreview::ErasePage(TDeviceContext* DC)
{
    const TSize page = PageSize();
    const TSize client = ViewportSize();
    const int horizontal = HorzScrollBar()->Position();
    const int vertical = VertScrollBar()->Position();
    // With a 408 × 528 page scrolled 100 pixels right, the sheet spans x −100 to 308. The strip to
    // its right and the strip below it, up to its right edge, are filled in the button face
    // colour.
    const TRect sheet = Rect(-horizontal, -vertical, page.cx - horizontal, page.cy - vertical);
    DC->FillRect(sheet, CreateSolidBrush(clWhite));
    DC->FillRect(Rect(std::max(0, sheet.Right), 0, client.cx, client.cy),
                 CreateSolidBrush(ScreenColorToRGB(clBtnFace)));
    DC->FillRect(Rect(0, std::max(0, sheet.Bottom), std::max(0, sheet.Right), client.cy),
                 CreateSolidBrush(ScreenColorToRGB(clBtnFace)));
}

void TIvoPreview::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_HSCROLL:
        TScrollBox::WndProc(Message);
        // The callbacks run after the base class has handled the scroll, so they see the new
        // positions.
        if (OnHorzScroll)
            OnHorzScroll(this);
        return;
    case WM_VSCROLL:
        TScrollBox::WndProc(Message);
        if (OnVertScroll)
            OnVertScroll(this);
        return;
    case WM_SIZE:
        // The fitted zooms are recomputed from the new control size.
        if (FIvoZoom == azWidth || FIvoZoom == azHeight || FIvoZoom == azPage)
            SetIvoZoom(FIvoZoom);
        TScrollBox::WndProc(Message);
        return;
    case WM_ERASEBKGND:
        if (Designing() || !IvoFile()) {
            TScrollBox::WndProc(Message);
            return;
        }
        // The page covers what it paints; erasing only while the page is
        // painted into its bitmap keeps the window from flickering.
        if (FPainting)
            ErasePage(reinterpret_cast<TDeviceContext*>(Message.WParam));
        // A result of 1 reports the background as erased, so it is not erased again before the
        // page paints.
        Message.Result = 1;
        return;
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS;
        return;
    default:
        TScrollBox::WndProc(Message);
        return;
    }
}

// --- Mouse ---

void TIvoPreview::ClickedMe(TPersistent*)
{
    // The paint boxes' events are raised as the preview's own, with coordinates relative to the
    // paint box.
    Click();
}

void TIvoPreview::DblClickedMe(TPersistent*)
{
    DblClick();
}

void TIvoPreview::PrevMouseDown(TPersistent*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    MouseDown(Button, Shift, X, Y);
}

void TIvoPreview::PrevMouseMove(TPersistent*, TShiftState Shift, int X, int Y)
{
    MouseMove(Shift, X, Y);
}

void TIvoPreview::PrevMouseUp(TPersistent*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    MouseUp(Button, Shift, X, Y);
}

// --- Printing ---

void TIvoPreview::SendPagesToPrinter(int StartPage, int EndPage)
{
    // A second print started while one runs raises an error instead of nesting.
    if (FPrinting)
        throw Exception(QStringLiteral("Printing in progress."));
    FPrinting = true;
    struct TEndPrinting {
        TIvoPreview& Preview;
        ~TEndPrinting()
        {
            // The guard runs on every exit, including errors. It clears the pointer to the local
            // printer and drops PrintStatus, so the status handler serves one print only.
            Preview.FPrinting = false;
            Preview.FIvoPrinter = nullptr;
            Preview.Invalidate();
            Preview.PrintStatus = nullptr;
        }
    } end{*this};
    TIvoIvoFile* file = IvoFile();
    if (!file)
        return;
    TIvoPrinter printer;
    FIvoPrinter = &printer;
    printer.SetIgnorePrinterSettings(FIgnorePrinterSettings);
    file->SetIvoPrinterSetup(*FIvoPrinterSetup);
    // An EndPage of 0 or below means the last page, and a StartPage below 1 is raised to 1.
    const int last = EndPage <= 0 ? file->PageCount() : EndPage;
    printer.OnStatus = PrintStatus;
    file->SendPages(printer, std::max(StartPage, 1), last);
    // Errors inside the printer are collected as text and raised only after the pages have been
    // sent.
    if (!printer.ExceptionText().isEmpty())
        throw Exception(printer.ExceptionText());
}

}  // namespace ivo
