// Band printing: fitting on the page, one-piece and stretching bands, the
// rich-text form, and the page geometry they rely on.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/sysutils.h"
#include "labels/kelctrl.h"

#include <algorithm>

namespace ivo {

namespace {

// Visits the labels by index. Entries that LabelAt cannot cast to a report label come back null
// and are skipped, so plain controls on the band are passed over.
template <typename Each>
void ForEachLabel(const TKelBand& Band, Each&& Do)
{
    for (size_t i = 0; i < Band.Labels().size(); ++i)
        if (TKelLabel* label = Band.LabelAt(i))
            Do(*label);
}

// The largest height the band's unfinished labels need within Space.
int32_t LargestSpend(const TKelBand& Band, TKelPage* Page, int32_t Space)
{
    // Starts at 0, and only labels that have not finished printing count. When every label is done
    // the result is 0, which PrintHeight takes as nothing left to paint. Example: unfinished
    // labels needing 40 and 25 within Space give 40.
    int32_t height = 0;
    ForEachLabel(Band, [&](TKelLabel& Label) {
        if (!Label.EndPrint())
            height = std::max(height, Label.SpendHeight(Page, Space));
    });
    return height;
}

bool AnyLabelUnfinished(const TKelBand& Band)
{
    bool unfinished = false;
    ForEachLabel(Band, [&](TKelLabel& Label) { unfinished = unfinished || !Label.EndPrint(); });
    return unfinished;
}

int64_t TotalProgress(const TKelBand& Band)
{
    // PrintHeight compares this sum before and after a piece to tell whether any label moved on.
    int64_t progress = 0;
    ForEachLabel(Band, [&](TKelLabel& Label) { progress += Label.PrintProgress(); });
    return progress;
}

}  // namespace

TKelLabel* TKelBand::LabelAt(size_t Index) const
{
    // The cast memos grow on demand to the label count, so every Index below Labels().size() has a
    // memo. Index must be in that range.
    if (FLabelCasts.size() < FLabels.size())
        FLabelCasts.resize(FLabels.size());
    return FLabelCasts[Index].Cast(FLabels[Index]);
}

namespace {

bool IsOverlay(const TKelBand* Band)
{
    return dynamic_cast<const TKelOverlayBand*>(Band) != nullptr;
}

bool IsSubBand(const TKelBand* Band)
{
    return dynamic_cast<const TKelSubBand*>(Band) != nullptr;
}

// The x where a label's text stands: its left edge, centre or right edge.
int32_t RtfAnchor(const TKelLabel& Label)
{
    // Example: Left 100 and Width 60 give 130 when centred, 160 when right-aligned, and 100 for
    // any other alignment. PrintRtf orders labels by this x.
    switch (Label.AlignHorizontal()) {
    case laCenter:
        return Label.Left() + Label.Width() / 2;
    case laRight:
        return Label.Left() + Label.Width();
    default:
        return Label.Left();
    }
}

}  // namespace

// --- Page geometry ---

int32_t TKelPage::PageWidth() const
{
    // The setup's print width in its units is converted to inches, multiplied by the pixels per
    // inch and rounded. Example: 8 in at 96 ppi gives 768 px. The height and margins take the same
    // route.
    return int32_t(Round(FPageSetup->UM()->ToIn(FPageSetup->PrintWidth(), FPageSetup->Units()) * PixelsPerInch()));
}

int32_t TKelPage::PageHeight() const
{
    return int32_t(Round(FPageSetup->UM()->ToIn(FPageSetup->PrintHeight(), FPageSetup->Units()) * PixelsPerInch()));
}

int32_t TKelPage::LeftMarginPx() const
{
    return int32_t(Round(FPageSetup->UM()->ToIn(FPageSetup->LeftMargin(), FPageSetup->Units()) * PixelsPerInch()));
}

int32_t TKelPage::TopMarginPx() const
{
    return int32_t(Round(FPageSetup->UM()->ToIn(FPageSetup->TopMargin(), FPageSetup->Units()) * PixelsPerInch()));
}

void TKelPage::Position(int32_t X, int32_t Y)
{
    // The stored position already includes the margins, so the drawing calls only add
    // band-relative offsets to it.
    FxPos = X + LeftMarginPx();
    FyPos = Y + TopMarginPx();
}

void TKelPage::MoveTo(int32_t X, int32_t Y)
{
    // MoveTo, LineTo and FillRect draw only with a canvas and while the page's PrintOk holds.
    if (FCanvas && PrintOk())
        FCanvas->MoveTo(FxPos + X, FyPos + Y);
}

void TKelPage::LineTo(int32_t X, int32_t Y)
{
    if (FCanvas && PrintOk())
        FCanvas->LineTo(FxPos + X, FyPos + Y);
}

void TKelPage::FillRect(const TRect& Rect)
{
    if (!FCanvas || !PrintOk())
        return;
    TRect box = Rect;
    box.Offset(FxPos, FyPos);
    FCanvas->FillRect(box);
}

// --- Fitting ---

void TKelPage::CheckHeight(int32_t nH)
{
    // A continuous page never breaks. Otherwise KelHeightFits tests whether nH more pixels below
    // FyPos stay above the page foot within the bottom (page height plus top margin); if they do
    // not, a new page begins.
    if (FContinuous)
        return;
    if (!KelHeightFits(FyPos, nH, GetPageFootHeight(), PageHeight() + TopMarginPx()))
        NewPage();
}

void TKelPage::CheckBandHeight(TKelBand* B)
{
    // Overlays never cause a break. A band whose PHeight is 0, because it does not print or has no
    // height, is not tested.
    if (IsOverlay(B))
        return;
    const int32_t height = B->PHeight();
    if (height > 0)
        CheckHeight(height);
}

void TKelPage::BandListSaveNewPage(TKelBand* B, bool Restore)
{
    // Walks B's list recursively, treating every member other than B as a list of its own. Without
    // Restore, each band's NewPage is saved and then cleared. With Restore, the saved flag is
    // written back.
    for (TKelBand* member : FPageList[size_t(B->ListPos())]) {
        if (member != B) {
            BandListSaveNewPage(member, Restore);
        } else if (Restore) {
            B->StoreNewPage(B->SaveNewPage());
        } else {
            B->SetSaveNewPage(B->NewPage());
            B->StoreNewPage(false);
        }
    }
}

// --- Band families ---

void TKelPage::PrintBandList(TKelBand* B, bool PageFootBand)
{
    // Bands being printed are stacked in FPrintList. leave erases the last occurrence of B, found
    // from the back, and runs on normal exit and on an exception alike.
    FPrintList.push_back(B);
    const auto leave = [this, B] {
        auto found = std::find(FPrintList.rbegin(), FPrintList.rend(), B);
        if (found != FPrintList.rend())
            FPrintList.erase(std::next(found).base());
    };
    try {
        // A sub-data band runs its own record loop. Any other band prints together with the
        // members of its list, in list order.
        if (auto* subData = dynamic_cast<TKelSubDataBand*>(B)) {
            PrintSubDataLoop(subData);
        } else {
            const bool isSub = IsSubBand(B);
            // Sub bands skip AddUpdateBand and CloseBand, which every other kind gets around its
            // list.
            if (!isSub)
                AddUpdateBand(B);
            for (TKelBand* member : FPageList[size_t(B->ListPos())]) {
                if (member != B) {
                    PrintBandList(member, PageFootBand);
                    continue;
                }
                // Page-foot bands print with no break or fitting test. A NewPage band breaks only
                // once FFirstNewPage has been cleared, which PrintBand does when a band other than
                // the page head prints. Otherwise the band's height is tested against the room
                // left.
                if (!PageFootBand) {
                    if (B->NewPage() && !FFirstNewPage)
                        NewPage();
                    else
                        CheckBandHeight(B);
                }
                PrintBand(B, PageFootBand);
            }
            if (!isSub)
                CloseBand(B);
        }
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void TKelPage::PrintBand(TKelBand* B, bool PageFootBand)
{
    if (B->PrintOk()) {
        if (FGroupPageState.Contains(gpsPrintHead))
            FPrintedHead = true;
        if (FFirstBorder)
            PrintBorder();
        // For rich-text output the flag is cleared after the band's paragraphs are written
        // instead.
        if (B != FPageHead && FOutputType != otRichText)
            FFirstNewPage = false;
        if (B->Stretch() && !PageFootBand) {
            B->StartPrint();
            // Before the first piece, the band's need is measured. With KeepTogether the whole
            // page height is offered; otherwise the room left, less 1. The break test uses the
            // larger of that need and the reserve plus the design height. Example: reserve 30,
            // Height 50 and need 40 test 80.
            if (!IsOverlay(B) && !FContinuous) {
                const int32_t pageBottom = PageHeight() + TopMarginPx();
                const int32_t available =
                    int32_t(KelAvailableSpace(pageBottom, GetPageFootHeight(), FyPos) - 1);
                const int32_t space = B->KeepTogether() ? PageHeight() : available;
                const int32_t need = B->SpendHeight(this, space);
                CheckHeight(std::max(need, B->ReserveSpace()->Reserve() + B->Height()));
            }
            RemoveUpdateLevel(B->UpdateLevel());
            // Each pass first breaks a full page with CheckHeight(0), then prints one piece.
            // Continuous pages pass -1 for no limit and do not advance FyPos.
            do {
                CheckHeight(0);
                if (FRtf) {
                    B->PrintRtf(this, *FRtf);
                    if (B != FPageHead)
                        FFirstNewPage = false;
                } else {
                    const int32_t space =
                        FContinuous
                            ? -1
                            : int32_t(KelAvailableSpace(PageHeight() + TopMarginPx(), GetPageFootHeight(), FyPos));
                    const int32_t height = B->PrintHeight(this, space);
                    if (!FContinuous)
                        FyPos += height;
                }
                // The page does not break while overlays print: an overlay
                // gets the room it has, and what does not fit is left out.
                if (!B->EndPrint() && FGroupPageState.Contains(gpsPrintOverLays))
                    B->AbandonPrint();
            } while (!B->EndPrint());
            B->FinishedPrint();
        } else {
            // A one-piece band needs its height plus the room reserved below it. Overlays and
            // page-foot bands skip this test.
            if (!IsOverlay(B) && !PageFootBand)
                CheckHeight(B->ReserveSpace()->Reserve() + B->Height());
            RemoveUpdateLevel(B->UpdateLevel());
            if (FRtf) {
                B->PrintRtf(this, *FRtf);
                if (B != FPageHead)
                    FFirstNewPage = false;
            } else {
                B->Print(this);
            }
            if (!FContinuous)
                FyPos += B->Height();
        }
    }
    RemoveUpdateLevel(B->UpdateLevel());
}

// --- Band side ---

void TKelBand::BeforePrint()
{
    if (OnBeforePrint)
        CallGuarded([this] { OnBeforePrint(this); });
}

void TKelBand::AfterPrint()
{
    if (OnAfterPrint)
        CallGuarded([this] { OnAfterPrint(this); });
}

void TKelBand::PaintBackground(TIvoCanvas& Canvas, const TRect& ShadeBox, const TRect& FillBox,
                               const TRect& BorderBox)
{
    // The shade is drawn with a solid white brush, which is then switched to clear so it fills
    // nothing afterwards.
    if (FShade != spNone) {
        TBrush white;
        white.SetColor(clWhite);
        white.SetStyle(bsSolid);
        Canvas.SetBrush(white);
        Canvas.ShadeRect(ShadeBox, FShade);
        white.SetStyle(bsClear);
        Canvas.SetBrush(white);
    }
    // The border uses a 1 px black pen. The fill is drawn only when the band's colour is not
    // white.
    FPen->SetWidth(1);
    FPen->SetColor(clBlack);
    Canvas.SetPen(*FPen);
    FBrush->SetColor(Color());
    Canvas.SetBrush(*FBrush);
    if (Color() != clWhite)
        Canvas.FillRect(FillBox);
    KelDrawBorder(Canvas, BorderBox, FBorderType, false);
}

void TKelBand::Print(TKelPage* Page)
{
    // The piece runs from the current x to the right edge of the printable area. Example: x 96,
    // margin 96 and width 768 give a width of 767. The shade box is inset by 1 px on every side,
    // and the fill starts 1 px below the top.
    if (!PrintOk())
        return;
    BeforePrint();
    FBandState.Include(bsPrinting);
    TIvoCanvas* canvas = Page->Canvas();
    if (canvas && Page->PrintOk()) {
        const int32_t x = Page->XPos();
        const int32_t y = Page->YPos();
        const int32_t width = Page->PageWidth() + Page->LeftMarginPx() - x - 1;
        const TRect box = Bounds(x, y, width, Height());
        canvas->SetFont(*Font());
        PaintBackground(*canvas, Rect(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1),
                        Bounds(x, y + 1, width, Height()), box);
        ForEachLabel(*this, [&](TKelLabel& Label) { Label.Print(Page, Height()); });
    }
    FBandState.Exclude(bsPrinting);
    AfterPrint();
}

void TKelBand::StartPrint()
{
    // The band is marked finished at once, so PrintBand's piece loop ends after one zero-height
    // piece.
    if (!PrintOk()) {
        FEndPrint = true;
        return;
    }
    BeforePrint();
    FBandState.Include(bsPrinting);
    ForEachLabel(*this, [](TKelLabel& Label) { Label.StartPrint(); });
    // FFirstPass makes the first piece at least the design height.
    FEndPrint = false;
    FFirstPass = true;
    FStuckOnFreshPage = false;
}

int32_t TKelBand::SpendHeight(TKelPage* Page, int32_t Space)
{
    if (!PrintOk())
        return 0;
    // A fixed band needs its whole height, or 0 when it does not fit. A stretching band asks its
    // labels when Space holds the design height, is unlimited (-1), or the page is fresh, since a
    // fresh page has no more room to offer.
    if (!FStretch)
        return Space >= Height() ? Height() : 0;
    const bool freshPage = Page->LastPagePos() == Page->YPos();
    if (Space >= Height() || Space == -1 || freshPage)
        return LargestSpend(*this, Page, Space);
    return 0;
}

int32_t TKelBand::PrintHeight(TKelPage* Page, int32_t Space)
{
    if (!PrintOk()) {
        FEndPrint = true;
        return 0;
    }
    int32_t height;
    const bool freshPage = Page->LastPagePos() == Page->YPos();
    if (freshPage || Space >= Height()) {
        if (freshPage && FStuckOnFreshPage) {
            // Nothing moved on a whole page last time: the rest prints in
            // full, running past the bottom, rather than breaking pages for
            // ever.
            Space = -1;
        }
        height = LargestSpend(*this, Page, Space);
        TIvoCanvas* canvas = Page->Canvas();
        if (height > 0 && Page->PrintOk() && canvas) {
            // Example: labels needing 20 in a band of Height 50 still paint a 50 px background on
            // the first piece.
            if (height < Height() && FFirstPass)
                height = Height();
            const int32_t x = Page->XPos();
            const int32_t y = Page->YPos();
            PaintBackground(*canvas, Bounds(x + 1, y + 1, Page->PageWidth() - 2, height - 2),
                            Bounds(x, y + 1, Page->PageWidth() + Page->LeftMarginPx() - x - 1, height),
                            Bounds(x, y, Page->PageWidth() - 1, height));
        }
        // If the piece began on a fresh page, the band is unfinished and the progress is
        // unchanged, FStuckOnFreshPage is set. The next fresh-page piece then prints without a
        // limit.
        const int64_t progressBefore = TotalProgress(*this);
        PushDest(Page);
        // Every label gets the running height and may raise it. Between PushDest and PopDest, a
        // page whose PrintOk is false sends that output nowhere.
        ForEachLabel(*this, [&](TKelLabel& Label) { height = std::max(height, Label.PrintHeight(Page, Space, height)); });
        PopDest(Page);
        if (!AnyLabelUnfinished(*this))
            FEndPrint = true;
        FStuckOnFreshPage = freshPage && !FEndPrint && TotalProgress(*this) == progressBefore;
        if (height < Height() && FFirstPass)
            height = Height();
    } else {
        // The band cannot start here: using up the rest of the page makes
        // the next fitting test break it.
        height = Space;
    }
    FFirstPass = false;
    // AfterPrint runs only with the last piece. AbandonPrint runs it for an ended print and
    // returns early when the band has already finished, so it never runs twice.
    if (FEndPrint)
        AfterPrint();
    return height;
}

void TKelBand::FinishedPrint()
{
    FBandState.Exclude(bsPrinting);
}

void TKelBand::AbandonPrint()
{
    if (FEndPrint)
        return;
    FEndPrint = true;
    AfterPrint();
}

void TKelBand::PushDest(TKelPage* Page)
{
    TIvoOutput* output = Page->PrintTo();
    if (!output)
        return;
    // The destination is saved for PopDest. Without an output nothing is saved, and PopDest does
    // nothing either.
    FSaveOutputDest = output->Destination();
    if (!Page->PrintOk())
        output->SetDestination(adNoWhere);
}

void TKelBand::PopDest(TKelPage* Page)
{
    if (TIvoOutput* output = Page->PrintTo())
        output->SetDestination(FSaveOutputDest);
}

void TKelBand::PrintRtf(TKelPage* Page, TKelRtfWriter& Rtf)
{
    if (PrintOk()) {
        // Labels are started, gathered and stably sorted by anchor x, so tabs and texts go left to
        // right. Labels at the same x keep band order.
        std::vector<TKelLabel*> ordered;
        ForEachLabel(*this, [&](TKelLabel& Label) {
            Label.StartPrint();
            ordered.push_back(&Label);
        });
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const TKelLabel* A, const TKelLabel* B) { return RtfAnchor(*A) < RtfAnchor(*B); });
        BeforePrint();
        FBandState.Include(bsPrinting);
        // An underline border becomes a bottom border and every other type a box, but the border
        // opens only when the type is not btNone.
        Rtf.SetBorderType(FBorderType == btUnderLine ? rbtBottom : rbtBox);
        if (FBorderType != btNone)
            Rtf.StartBorder();
        // Each pass writes one row of every label, tabs first and then texts, and the page-break
        // flag is set again for each row. A band with no labels writes one row. Zero-height bands
        // end no paragraph.
        for (int32_t row = 0;; ++row) {
            Rtf.SetPageBreak(FNewPage && !Page->FirstNewPage());
            Rtf.ParagraphDefault();
            for (TKelLabel* label : ordered)
                label->PrintTab(Page, Rtf, row);
            for (TKelLabel* label : ordered)
                label->PrintRtf(Page, Rtf, row);
            if (Height() > 0)
                Rtf.NewParagraph();
            const bool allFinished =
                std::all_of(ordered.begin(), ordered.end(), [](const TKelLabel* L) { return L->EndPrint(); });
            if (allFinished)
                break;
        }
        if (FBorderType != btNone)
            Rtf.EndBorder();
        FBandState.Exclude(bsPrinting);
        AfterPrint();
    }
    // This is set even when PrintOk is false, so PrintBand's piece loop ends.
    FEndPrint = true;
}

}  // namespace ivo
