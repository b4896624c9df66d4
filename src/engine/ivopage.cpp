/*
 * Implements the data-source guide control and its data link. A guide accepts only a group page as
 * parent, and enters or leaves that page's guide list when it is reparented or destroyed. Its
 * setters tell the page to rebuild its variables unless the page is being destroyed. Free
 * notifications keep the update level and data source pointers from outliving their components.
 */
#include "engine/ivopage.h"

#include "engine/kelrep.h"
#include "host/sysutils.h"

namespace ivo {

void TIvoDataLink::ActiveChanged()
{
    TDataLink::ActiveChanged();
    // Redraws only at design time, and not while the page is being torn down.
    if (!DSG || !DSG->Designing())
        return;
    if (TKelGrouppage* page = DSG->Page(); page && !page->ComponentState().Contains(csDestroying))
        page->Redraw();
}

TKelDSGuide::TKelDSGuide(TComponent* AOwner) : TControl(AOwner), FDataLink(std::make_unique<TIvoDataLink>())
{
    // The back pointer lets the link reach the guide's page.
    FDataLink->DSG = this;
}

TKelDSGuide::~TKelDSGuide() = default;

TKelGrouppage* TKelDSGuide::Page() const
{
    return dynamic_cast<TKelGrouppage*>(Parent());
}

bool TKelDSGuide::PageDestroying() const
{
    const TKelGrouppage* page = Page();
    return page && page->ComponentState().Contains(csDestroying);
}

void TKelDSGuide::SetCreateVariables(bool Value)
{
    if (FCreateVariables == Value)
        return;
    FCreateVariables = Value;
    if (TKelGrouppage* page = Page(); page && !PageDestroying())
        page->VarChanged(nullptr);
}

void TKelDSGuide::SetUpdateLevel(TKelLevel* Value)
{
    if (FUpdateLevel == Value)
        return;
    TKelGrouppage* page = Page();
    // A nil level becomes the page's detail level when there is a live page; without one it stays
    // nil.
    if (!Value && page && !PageDestroying())
        Value = page->DetailLevel();
    FUpdateLevel = Value;
    if (Value)
        Value->FreeNotification(this);
    if (page && !PageDestroying()) {
        page->PostUpdateVarlist();
        page->VarChanged(nullptr);
    }
}

void TKelDSGuide::SetDataSource(TDataSource* Value)
{
    FDataLink->SetDataSource(Value);
    if (Value)
        Value->FreeNotification(this);
}

TDataSource* TKelDSGuide::GetDataSource() const
{
    return FDataLink->DataSource();
}

void TKelDSGuide::SetParent(TWinControl* AParent)
{
    if (AParent == Parent())
        return;
    auto* newPage = dynamic_cast<TKelGrouppage*>(AParent);
    if (AParent && !newPage)
        Abort();
    // The guide leaves the old page's list before reparenting, so no two pages list it at once.
    if (TKelGrouppage* oldPage = Page())
        oldPage->RemoveDataSourceGuide(this);
    TControl::SetParent(AParent);
    if (newPage)
        newPage->InsertDataSourceGuide(this);
}

void TKelDSGuide::Notification(TComponent* AComponent, TOperation Operation)
{
    TControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FUpdateLevel) {
        TKelGrouppage* page = Page();
        // A removed level falls back to the page's detail level, unless the detail level itself is
        // going or there is no live page; then it becomes nil.
        FUpdateLevel = page && !PageDestroying() && page->DetailLevel() != AComponent ? page->DetailLevel() : nullptr;
    }
    if (AComponent == GetDataSource())
        FDataLink->SetDataSource(nullptr);
}

void TKelDSGuide::BeforeDestruction()
{
    // Leave the page's list even when no owner will announce the removal.
    if (TKelGrouppage* page = Page())
        page->RemoveDataSourceGuide(this);
    TControl::BeforeDestruction();
}

}  // namespace ivo
