// The print-tree order of a page's bands and the band families of a run.
#include "engine/kelrep.h"

#include <algorithm>

namespace ivo {

namespace {

bool IsSubDataBand(const TKelBand* B) { return dynamic_cast<const TKelSubDataBand*>(B) != nullptr; }
bool IsDataFootBand(const TKelBand* B) { return dynamic_cast<const TKelDataFootBand*>(B) != nullptr; }
bool IsDataHeadOnly(const TKelBand* B)
{
    // True for a data head band that is not also a data foot band.
    return dynamic_cast<const TKelDataHeadBand*>(B) != nullptr && !IsDataFootBand(B);
}

// Attached kinds whose family is the band they name in Band.
bool IsAttachedKind(const TKelBand* B)
{
    // Overlay bands are not attached kinds: MakeList starts a family of their own for each
    // overlay.
    return dynamic_cast<const TKelSubBand*>(B) || IsSubDataBand(B) || dynamic_cast<const TKelDataHeadBand*>(B);
}

// Repeatedly takes the member with the smallest Order and renumbers the
// members 0, 1, 2 … in the order taken. On equal orders the later member
// wins when LaterWinsTies, else the earlier one.
std::vector<TKelBand*> TakeByOrder(std::vector<TKelBand*> Members, bool LaterWinsTies)
{
    std::vector<TKelBand*> taken;
    while (!Members.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < Members.size(); ++i) {
            const int32_t order = Members[i]->Order();
            const int32_t bestOrder = Members[best]->Order();
            // Example: orders [3, 1, 1] with LaterWinsTies take the third, then the second, then
            // the first, numbered 0, 1, 2; without it, the second is taken before the third.
            if (order < bestOrder || (LaterWinsTies && order == bestOrder))
                best = i;
        }
        Members[best]->StoreOrder(int32_t(taken.size()));
        taken.push_back(Members[best]);
        Members.erase(Members.begin() + std::ptrdiff_t(best));
    }
    return taken;
}

}  // namespace

void TKelPage::OrderBands()
{
    // Nothing is ordered while streaming in, during an insert or on an empty page, and likewise
    // until all five main bands exist.
    if (ComponentState().Contains(csReading) || FPageState.Contains(psInsertBand) || FBands.empty())
        return;
    if (!FHead || !FPageHead || !FDetail || !FPageFoot || !FFoot)
        return;

    // 1. Groups by Level, ties to the earlier one, renumbered 0, 1, 2 ….
    std::vector<TKelGroup*> groups = FGroups;
    std::vector<TKelGroup*> sorted;
    while (!groups.empty()) {
        size_t best = 0;
        // Example: levels [5, 2, 5] sort to 2, then the first 5, then the second 5, stored as
        // levels 0, 1, 2.
        for (size_t i = 1; i < groups.size(); ++i)
            if (groups[i]->Level() < groups[best]->Level())
                best = i;
        groups[best]->StoreLevel(int32_t(sorted.size()));
        sorted.push_back(groups[best]);
        groups.erase(groups.begin() + std::ptrdiff_t(best));
    }
    FGroups = sorted;

    // 2. The main walk.
    std::vector<TKelBand*> ordered;
    AddSubBand(FHead, ordered);
    AddSubBand(FPageHead, ordered);
    for (TKelGroup* g : FGroups)
        AddSubBand(g->Header(), ordered);
    AddSubBand(FDetail, ordered);
    // Footers go in reverse group order, so the group with the lowest level has its header printed
    // first and its footer last.
    for (auto g = FGroups.rbegin(); g != FGroups.rend(); ++g)
        AddSubBand((*g)->Footer(), ordered);
    AddSubBand(FPageFoot, ordered);
    AddSubBand(FFoot, ordered);

    // 3. Overlays: those printed first, then the others.
    for (const bool first : {true, false}) {
        std::vector<TKelBand*> set;
        for (TKelBand* b : FOverLayBands)
            if (static_cast<TKelOverlayBand*>(b)->First() == first)
                set.push_back(b);
        for (TKelBand* b : TakeByOrder(set, true))
            AddBand(b, ordered);
    }

    // 4.
    FBands = ordered;
    ArrangeBands();
}

void TKelPage::AddSubBand(TKelBand* B, std::vector<TKelBand*>& Ordered)
{
    if (!B)
        return;
    // A sub-data band is preceded by the data head bands that name it; the data foot bands that
    // name it follow at the end.
    if (IsSubDataBand(B))
        for (TKelBand* h : FDataHFBands)
            if (IsDataHeadOnly(h) && h->Band() == B)
                AddSubBand(h, Ordered);

    std::vector<TKelBand*> above;
    std::vector<TKelBand*> below;
    for (TKelBand* s : FSubBands)
        if (s->Band() == B)
            (static_cast<TKelSubBand*>(s)->Above() ? above : below).push_back(s);

    // Sub bands marked Above come before their band, the others after it, each set taken by Order
    // with later ties first.
    for (TKelBand* s : TakeByOrder(above, true))
        AddBand(s, Ordered);
    AddBand(B, Ordered);
    for (TKelBand* s : TakeByOrder(below, true))
        AddBand(s, Ordered);

    if (IsSubDataBand(B))
        for (TKelBand* f : FDataHFBands)
            if (IsDataFootBand(f) && f->Band() == B)
                AddSubBand(f, Ordered);
}

void TKelPage::AddBand(TKelBand* B, std::vector<TKelBand*>& Ordered)
{
    // A band reached twice (a Band reference that loops back) is added once,
    // and its sub-data bands are not walked again.
    if (std::find(Ordered.begin(), Ordered.end(), B) != Ordered.end())
        return;
    // Only bands already on the page are added, but the band's sub-data bands are walked either
    // way.
    if (std::find(FBands.begin(), FBands.end(), B) != FBands.end())
        Ordered.push_back(B);
    std::vector<TKelBand*> subData;
    for (TKelBand* s : FSubDataBands)
        if (s->Band() == B)
            subData.push_back(s);
    // Sub-data bands are taken by Order, with earlier ties first.
    for (TKelBand* s : TakeByOrder(subData, false))
        AddSubBand(s, Ordered);
}

void TKelPage::MakeList()
{
    FPageList.clear();
    FMainList.clear();
    // Here the group footers follow the groups in FGroups order, not reversed as in OrderBands;
    // missing bands are dropped.
    std::vector<TKelBand*> mains{FHead, FPageHead};
    for (TKelGroup* g : FGroups)
        mains.push_back(g->Header());
    mains.push_back(FDetail);
    for (TKelGroup* g : FGroups)
        mains.push_back(g->Footer());
    mains.push_back(FPageFoot);
    mains.push_back(FFoot);
    mains.erase(std::remove(mains.begin(), mains.end(), nullptr), mains.end());

    for (TKelBand* b : mains)
        MakeBandList(b);
    FOverLayList.clear();
    for (TKelBand* b : FBands)
        if (dynamic_cast<TKelOverlayBand*>(b))
            FOverLayList.push_back(b);
    for (TKelBand* b : FOverLayList)
        MakeBandList(b);
    FMainList = mains;
}

void TKelPage::MakeBandList(TKelBand* Band)
{
    std::vector<TKelBand*> family;
    // A family holds the band itself and the attached bands that name it, in FBands order.
    for (TKelBand* x : FBands)
        if (x == Band || (IsAttachedKind(x) && x->Band() == Band))
            family.push_back(x);
    // The position is set before the members are recursed into, so each band's ListPos indexes its
    // own family in FPageList.
    Band->SetListPos(int32_t(FPageList.size()));
    FPageList.push_back(family);
    for (TKelBand* x : family)
        if (x != Band)
            MakeBandList(x);
}

int32_t TKelPage::GetBandListHeight(TKelBand* Band)
{
    const size_t pos = size_t(Band->ListPos());
    // Without a family entry, which includes a negative position that wraps to a large size_t,
    // only the band's own printed height counts.
    if (pos >= FPageList.size())
        return Band->PHeight();
    int32_t height = 0;
    for (TKelBand* x : FPageList[pos])
        height += x == Band ? x->PHeight() : GetBandListHeight(x);
    return height;
}

}  // namespace ivo
