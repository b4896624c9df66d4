/*
 * Aligns the labels selected in the designer that sit in bands of one page. SelectedLabelsOf
 * filters the selection. Then AlignEdges lines every label up on an edge of the first selected
 * label, or CenterOnPage shifts the whole group so its span is centred on the page width. The
 * designer is told of the change only after a label was moved.
 */
#include "design/ivoalign.h"

#include "host/designintf.h"
#include "labels/kelctrl.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace ivo {

namespace {

std::vector<TKelLabel*> SelectedLabelsOf(TKelPage* Page, const TFormDesigner& Designer)
{
    std::vector<TKelLabel*> labels;
    for (TPersistent* selected : Designer.GetSelections()) {
        auto* label = dynamic_cast<TKelLabel*>(selected);
        auto* band = label ? dynamic_cast<TKelBand*>(label->Parent()) : nullptr;
        if (band && band->Page() == Page)
            labels.push_back(label);
    }
    return labels;
}

// Distance from a label's left to the edge being aligned; a width of 41 gives 20 for centres,
// since the division truncates.
int EdgeOffset(const TKelLabel& Label, int Mode)
{
    switch (Mode) {
    case alignCenters: return Label.Width() / 2;
    case alignRightEdges: return Label.Width();
    default: return 0;
    }
}

void AlignEdges(const std::vector<TKelLabel*>& Labels, int Mode)
{
    // The first selected label keeps its place and gives the anchor. With an anchor of 100 and
    // centre mode, a label 30 wide gets left 100 - 15 = 85.
    const int anchor = Labels.front()->Left() + EdgeOffset(*Labels.front(), Mode);
    for (TKelLabel* label : Labels)
        label->SetLeft(anchor - EdgeOffset(*label, Mode));
}

void CenterOnPage(TKelPage* Page, const std::vector<TKelLabel*>& Labels)
{
    int smallestLeft = INT_MAX;
    int largestRight = INT_MIN;
    for (const TKelLabel* label : Labels) {
        smallestLeft = std::min(smallestLeft, label->Left());
        largestRight = std::max(largestRight, label->Left() + label->Width());
    }
    // Positions within the group are kept. For example, a page 600 wide with labels spanning
    // 50..250 gives shift 300 - 100 - 50 = 150, so the span becomes 200..400.
    const int shift = Page->PageWidth() / 2 - (largestRight - smallestLeft) / 2 - smallestLeft;
    for (TKelLabel* label : Labels)
        label->SetLeft(label->Left() + shift);
}

}  // namespace

void IvoAlignLabel(TKelPage* Page, int Mode)
{
    TFormDesigner* designer = Page ? FindRootDesigner(Page) : nullptr;
    if (!designer)
        return;
    const std::vector<TKelLabel*> labels = SelectedLabelsOf(Page, *designer);
    if (labels.empty())
        return;
    // A mode outside 0..3 returns here without marking the form modified.
    if (Mode == alignPageCenter)
        CenterOnPage(Page, labels);
    else if (Mode >= alignLeftEdges && Mode <= alignRightEdges)
        AlignEdges(labels, Mode);
    else
        return;
    designer->Modified();
}

}  // namespace ivo
