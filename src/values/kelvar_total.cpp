// Running totals: one accumulator per update level of the page.
//
// Every update of the total's own level (normally the detail level) feeds
// the sample into the accumulators of all levels at once; what tells the
// levels apart is when each is reset. A reset is only marked (ResetLevel)
// and carried out at the next accumulation, so a footer printed later on the
// same page, or a look-ahead undo, still sees the figures. UpdateLast saves
// every accumulator and reset flag, ReverseUpdate restores them: together
// they undo exactly one accumulation step, the reset it performed included.
#include "values/kelvar.h"

#include "host/sysutils.h"
#include "values/kelcurr.h"
#include "values/kelfloat.h"

namespace ivo {

TKelTotalvar::TKelTotalvar(TComponent* AOwner) : TKelVar(AOwner)
{
    SetId(vidTotalVar);
}

TKelTotalvar::~TKelTotalvar() = default;

void TKelTotalvar::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelVar::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FVariable)
        FVariable = nullptr;
}

void TKelTotalvar::SetVariable(TKelVar* Value)
{
    if (FVariable == Value)
        return;
    FVariable = Value;
    if (TKelVarPage* page = Page())
        page->VarChanged(this);
}

bool TKelTotalvar::SourceIsCurrency()
{
    if (!FVariable)
        return false;
    // Asked again while the chain of sources is being followed: the chain
    // has come back to this total and would never end.
    if (FFollowingSource)
        RaiseCircular();
    FFollowingSource = true;
    try {
        // A source total is asked the same way, not for the kind it
        // stored, so that an initialized total does not hide a cycle.
        auto* total = dynamic_cast<TKelTotalvar*>(FVariable);
        const bool currency = total ? total->SourceIsCurrency() : FVariable->DataType() == dtypeCurrency;
        FFollowingSource = false;
        return currency;
    } catch (...) {
        FFollowingSource = false;
        throw;
    }
}

TKelDataTypes TKelTotalvar::GetDataType()
{
    if (!Initialized() && FVariable)
        FIsCurrency = SourceIsCurrency();
    return FIsCurrency ? dtypeCurrency : dtypeFloat;
}

TKelData* TKelTotalvar::GetDataNow()
{
    throw Exception(QStringLiteral("Invalid access to totalvar: %1").arg(Name()));
}

bool TKelTotalvar::GetActive()
{
    return FVariable && FVariable->Active();
}

std::unique_ptr<TKelData> TKelTotalvar::NewAccumulator() const
{
    return KelCreateData(FIsCurrency ? dtypeCurrency : dtypeFloat);
}

void TKelTotalvar::AddLevels()
{
    DeleteLevels();
    FIsCurrency = SourceIsCurrency();
    const size_t count = Page() ? Page()->Levels().size() : 0;
    for (size_t i = 0; i < count; ++i) {
        FDataNowList.push_back(NewAccumulator());
        FDataLastList.push_back(NewAccumulator());
        FResetNowList.push_back(0);
        FResetLastList.push_back(0);
    }
}

void TKelTotalvar::DeleteLevels()
{
    FDataNowList.clear();
    FDataLastList.clear();
    FResetNowList.clear();
    FResetLastList.clear();
    FIsCurrency = false;
}

void TKelTotalvar::Initialize()
{
    AddLevels();
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        FDataNowList[i]->Reset();
        FDataLastList[i]->Reset();
        FResetNowList[i] = 0;
        FResetLastList[i] = 0;
    }
    if (Designing() && !Running())
        SetUpdateMode(umNeedUpdate);
    SetInitialized(true);
}

int TKelTotalvar::IndexOf(const TKelLevel* Level) const
{
    if (!Level || Level->Level() < 0 || size_t(Level->Level()) >= FDataNowList.size())
        return -1;
    return Level->Level();
}

void TKelTotalvar::UpdateData()
{
    if (UpdateMode() == umUpdating)
        RaiseCircular();
    if (UpdateMode() == umNoUpdate)
        return;
    SetUpdateMode(umUpdating);

    double sampleFloat = 0;
    Currency sampleCurrency;
    bool sampleNull = false;
    if (FVariable) {
        if (Designing() && !FVariable->Initialized())
            FVariable->Initialize();
        if (!Designing() || FVariable->Active()) {
            sampleNull = FVariable->IsNull();
            switch (FVariable->DataType()) {
            case dtypeFloat:
            case dtypeInteger:
            case dtypeCurrency:
                sampleFloat = FVariable->AsFloat();
                sampleCurrency = FVariable->AsCurrency();
                break;
            case dtypeBoolean: sampleFloat = FVariable->AsBoolean() ? 1.0 : 0.0; break;
            default: break;  // other kinds only count records
            }
        }
    }

    const std::vector<TKelLevel*>* levels = Page() ? &Page()->Levels() : nullptr;
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        if (FResetNowList[i]) {
            FDataNowList[i]->Reset();
            FResetNowList[i] = 0;
        }
        const bool headerLevel = levels && i < levels->size() && (*levels)[i]->IsHeader();
        if (headerLevel || (FIgnoreNulls && sampleNull))
            continue;
        if (FIsCurrency)
            FDataNowList[i]->SetAsCurrency(sampleCurrency);
        else
            FDataNowList[i]->SetAsFloat(sampleFloat);
    }
    SetUpdateMode(umNoUpdate);
}

void TKelTotalvar::UpdateLast()
{
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        FDataLastList[i]->SetData(*FDataNowList[i]);
        FResetLastList[i] = FResetNowList[i];
    }
}

void TKelTotalvar::ReverseUpdate()
{
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        FDataNowList[i]->SetData(*FDataLastList[i]);
        FResetNowList[i] = FResetLastList[i];
    }
}

void TKelTotalvar::ResetData()
{
    if (UpdateMode() != umNeedUpdate)
        return;
    SetUpdateMode(umUpdating);
    for (size_t i = 0; i < FDataNowList.size(); ++i)
        if (FResetNowList[i]) {
            FDataNowList[i]->Reset();
            FResetNowList[i] = 0;
        }
    SetUpdateMode(umNoUpdate);
}

void TKelTotalvar::ResetLevel(TKelLevel* Level)
{
    if (const int i = IndexOf(Level); i >= 0)
        FResetNowList[size_t(i)] = 1;
}

void TKelTotalvar::ResetMarkedLevel(TKelLevel* Level)
{
    const int i = IndexOf(Level);
    if (i >= 0 && FResetNowList[size_t(i)]) {
        FDataNowList[size_t(i)]->Reset();
        FResetNowList[size_t(i)] = 0;
    }
}

void TKelTotalvar::ResetAtlevel(TKelLevel* Level)
{
    if (const int i = IndexOf(Level); i >= 0)
        FDataNowList[size_t(i)]->Reset();
}

void TKelTotalvar::UpdateAtlevel(TKelLevel* Level)
{
    if (const int i = IndexOf(Level); i >= 0)
        FDataLastList[size_t(i)]->SetData(*FDataNowList[size_t(i)]);
}

void TKelTotalvar::SetTotalType(TKelData& Accumulator, TKelTotalType TotalType)
{
    if (auto* f = dynamic_cast<TKelFloat*>(&Accumulator))
        f->SetTotalType(TotalType);
    else if (auto* c = dynamic_cast<TKelCurrency*>(&Accumulator))
        c->SetTotalType(TotalType);
}

TKelData* TKelTotalvar::GetLevelNow(TKelLevel* Level, TKelTotalType TotalType)
{
    // Read while its own accumulation step reads the source: the source
    // depends on this total.
    if (UpdateMode() == umUpdating)
        RaiseCircular();
    if (UpdateMode() == umNeedUpdate)
        UpdateData();
    const int i = IndexOf(Level);
    if (i < 0)
        return nullptr;
    SetTotalType(*FDataNowList[size_t(i)], TotalType);
    return FDataNowList[size_t(i)].get();
}

TKelData* TKelTotalvar::GetLevelLast(TKelLevel* Level, TKelTotalType TotalType)
{
    const int i = IndexOf(Level);
    if (i < 0)
        return nullptr;
    SetTotalType(*FDataLastList[size_t(i)], TotalType);
    return FDataLastList[size_t(i)].get();
}

}  // namespace ivo
