#include "values/kelvar.h"

#include "host/sysutils.h"

namespace ivo {

// --- TKelLevel ---

TKelLevel::TKelLevel(TComponent* AOwner) : TControl(AOwner)
{
    SetVisible(false);
}

TKelVarPage* TKelLevel::Page() const
{
    return dynamic_cast<TKelVarPage*>(Parent());
}

void TKelLevel::SetParent(TWinControl* AParent)
{
    if (AParent == Parent())
        return;
    auto* newPage = dynamic_cast<TKelVarPage*>(AParent);
    if (AParent && !newPage)
        Abort();
    if (TKelVarPage* oldPage = Page())
        oldPage->RemoveLevel(this);
    if (newPage)
        newPage->InsertLevel(this);
    TControl::SetParent(AParent);
}

void TKelLevel::BeforeDestruction()
{
    if (TKelVarPage* page = Page())
        page->RemoveLevel(this);
    TControl::BeforeDestruction();
}

// --- TKelVar ---

TKelVar::TKelVar(TComponent* AOwner) : TControl(AOwner)
{
    SetVisible(false);
}

TKelVarPage* TKelVar::Page() const
{
    return dynamic_cast<TKelVarPage*>(Parent());
}

void TKelVar::SetParent(TWinControl* AParent)
{
    if (AParent == Parent())
        return;
    auto* newPage = dynamic_cast<TKelVarPage*>(AParent);
    if (AParent && !newPage)
        Abort();
    if (TKelVarPage* oldPage = Page())
        oldPage->RemoveVar(this);
    if (newPage)
        newPage->InsertVar(this, IsTotal());
    TControl::SetParent(AParent);
}

void TKelVar::BeforeDestruction()
{
    if (TKelVarPage* page = Page())
        page->RemoveVar(this);
    TControl::BeforeDestruction();
}

void TKelVar::Notification(TComponent* AComponent, TOperation Operation)
{
    TControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FUpdateLevel)
        FUpdateLevel = nullptr;
}

void TKelVar::SetUpdateLevel(TKelLevel* Value)
{
    if (FUpdateLevel == Value)
        return;
    FUpdateLevel = Value;
    if (TKelVarPage* page = Page())
        page->VarChanged(this);
}

}  // namespace ivo
