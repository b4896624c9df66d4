/*
 * Report variables are hidden controls that register with their parent TKelVarPage and hold two
 * data objects, FDataNow and FDataLast, both created by Initialize from the data type. Reads go
 * through GetDataNow, which runs UpdateData while the mode is umNeedUpdate; while an update runs,
 * the mode is umUpdating, so re-entering it reveals a cycle. Subclasses compute values from an
 * expression, the current date-time or a page counter, and pick a default update level from the
 * page when loaded. KelCircularVariables finds cycles in a form without evaluating anything.
 */
#include "values/kelvar.h"

#include "host/sysutils.h"
#include "values/kelcurr.h"
#include "values/kelfloat.h"

#include <QDateTime>

#include <set>

namespace ivo {

namespace {

constexpr const char* kVarIdNames[] = {
    "vidAbstract", "vidDBVar", "vidExprVar", "vidTotalVar", "vidAutoDataVar", "vidDateTimeVar", "vidPageVar",
};

}  // namespace

QString KelVarIdToString(TKelVarId Id)
{
    // The array is indexed by Id, so its order must match the enum; ids past vidPageVar give an
    // empty string.
    return Id <= vidPageVar ? QString::fromLatin1(kVarIdNames[Id]) : QString();
}

TKelVarId KelStringToVarId(const QString& Text)
{
    // Matches in any letter case; an unknown name throws EReadError.
    for (int i = vidAbstract; i <= vidPageVar; ++i)
        if (Text.compare(QLatin1String(kVarIdNames[i]), Qt::CaseInsensitive) == 0)
            return TKelVarId(i);
    throw EReadError(QStringLiteral("Cannot find ") + Text + QStringLiteral(" in TKelVarId"));
}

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
    // Returning early on the same parent keeps the page from registering the level twice.
    if (AParent == Parent())
        return;
    auto* newPage = dynamic_cast<TKelVarPage*>(AParent);
    // Only a TKelVarPage or no parent is accepted; for any other parent Abort is called before
    // anything changes.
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
    // Unregisters first so the page keeps no pointer to a destroyed level.
    if (TKelVarPage* page = Page())
        page->RemoveLevel(this);
    TControl::BeforeDestruction();
}

// --- TKelVar ---

TKelVar::TKelVar(TComponent* AOwner) : TControl(AOwner)
{
    SetVisible(false);
}

TKelVar::~TKelVar() = default;

TKelVarPage* TKelVar::Page() const
{
    return FPage.Cast(Parent());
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
    // The page is told whether this is a total variable when it registers it.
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
    // Clears FUpdateLevel once that level component is removed, so no dangling pointer remains.
    if (Operation == opRemove && AComponent == FUpdateLevel)
        FUpdateLevel = nullptr;
}

void TKelVar::SetName(const QString& NewName)
{
    TControl::SetName(NewName);
    if (TKelVarPage* page = Page())
        page->VarChanged(this);
}

void TKelVar::Loaded()
{
    TControl::Loaded();
    // With no update level set after loading, the page's detail level becomes the default.
    if (!FUpdateLevel)
        if (TKelVarPage* page = Page())
            FUpdateLevel = page->DetailLevel();
}

void TKelVar::SetUpdateLevel(TKelLevel* Value)
{
    if (FUpdateLevel == Value)
        return;
    FUpdateLevel = Value;
    if (TKelVarPage* page = Page())
        page->VarChanged(this);
}

void TKelVar::SetDataType(TKelDataTypes Value)
{
    if (FDataType == Value)
        return;
    FDataType = Value;
    if (TKelVarPage* page = Page())
        page->VarChanged(this);
}

void TKelVar::SetRunning(bool Value)
{
    if (FRunning == Value)
        return;
    FRunning = Value;
    // Switching running off re-creates the data objects through Initialize.
    if (!Value)
        Initialize();
}

void TKelVar::RaiseBadDatatype() const
{
    throw Exception(QStringLiteral("Datatype is bad for variable: %1").arg(Name()));
}

void TKelVar::RaiseCircular() const
{
    throw Exception(QStringLiteral("Circular variable reference for variable: %1").arg(Name()));
}

TKelData& TKelVar::Now()
{
    // Throws when FDataNow is empty, for example before Initialize has run.
    if (!FDataNow)
        RaiseBadDatatype();
    return *FDataNow;
}

TKelData* TKelVar::GetDataNow()
{
    // The update is lazy: it happens only on a read made while an update is due.
    if (FUpdateMode == umNeedUpdate)
        UpdateData();
    return FDataNow.get();
}

namespace {

TKelData& Require(TKelData* Data, const TKelVar& Var)
{
    if (!Data)
        throw Exception(QStringLiteral("Datatype is bad for variable: %1").arg(Var.Name()));
    return *Data;
}

}  // namespace

// Readers go through GetData; writers use Now, which writes to DataNow without triggering an
// update.
QString TKelVar::GetAsString() { return Require(GetData(), *this).AsString(); }
int32_t TKelVar::GetAsInteger() { return Require(GetData(), *this).AsInteger(); }
double TKelVar::GetAsFloat() { return Require(GetData(), *this).AsFloat(); }
Currency TKelVar::GetAsCurrency() { return Require(GetData(), *this).AsCurrency(); }
TDateTime TKelVar::GetAsDateTime() { return Require(GetData(), *this).AsDateTime(); }
bool TKelVar::GetAsBoolean() { return Require(GetData(), *this).AsBoolean(); }
TMemoryStream& TKelVar::GetAsStream() { return Require(GetData(), *this).AsStream(); }
const QStringList& TKelVar::GetAsStrings() { return Require(GetData(), *this).AsStrings(); }

void TKelVar::SetAsString(const QString& Value) { Now().SetAsString(Value); }
void TKelVar::SetAsInteger(int32_t Value) { Now().SetAsInteger(Value); }
void TKelVar::SetAsFloat(double Value) { Now().SetAsFloat(Value); }
void TKelVar::SetAsCurrency(Currency Value) { Now().SetAsCurrency(Value); }
void TKelVar::SetAsDateTime(TDateTime Value) { Now().SetAsDateTime(Value); }
void TKelVar::SetAsBoolean(bool Value) { Now().SetAsBoolean(Value); }
void TKelVar::SetAsStream(TStream& Stream) { Now().SetAsStream(Stream); }
void TKelVar::SetAsStrings(const QStringList& Value) { Now().SetAsStrings(Value); }

bool TKelVar::IsNull()
{
    // IsNull goes through GetDataNow, so a pending update runs first.
    return Require(GetDataNow(), *this).IsNull();
}

void TKelVar::SetIsNull(bool Value)
{
    Now().SetIsNull(Value);
}

void TKelVar::UpdateData()
{
    if (FUpdateMode != umNeedUpdate)
        return;
    // The base class has nothing to compute; it only clears the pending update.
    FUpdateMode = umUpdating;
    FUpdateMode = umNoUpdate;
}

void TKelVar::UpdateLast()
{
    TKelData* now = GetDataNow();
    // Copies the updated current value into FDataLast; ReverseUpdate copies it back.
    if (now && FDataLast)
        FDataLast->SetData(*now);
}

void TKelVar::ReverseUpdate()
{
    if (FDataNow && FDataLast)
        FDataNow->SetData(*FDataLast);
}

void TKelVar::Reset()
{
    if (FDataNow)
        FDataNow->Reset();
}

void TKelVar::ResetData()
{
    // Acts only while an update is pending: it empties the value and marks it null instead of
    // computing it.
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    if (FDataNow) {
        FDataNow->Reset();
        FDataNow->SetIsNull(true);
    }
    FUpdateMode = umNoUpdate;
}

void TKelVar::Initialize()
{
    FDataNow.reset();
    FDataLast.reset();
    FInitialized = true;
    const TKelDataTypes kind = GetDataType();
    FDataNow = KelCreateData(kind);
    FDataLast = KelCreateData(kind);
    // Both objects are replaced by new ones of the current type; dtypeUnknown leaves FInitialized
    // false.
    if (kind == dtypeUnknown)
        FInitialized = false;
    // Designer previews fetch a fresh value at every read.
    if (Designing() && !FRunning)
        FUpdateMode = umNeedUpdate;
}

// --- TKelExprVar ---

TKelExprVar::TKelExprVar(TComponent* AOwner) : TKelVar(AOwner)
{
    SetId(vidExprVar);
    SetActive(!Designing());
}

void TKelExprVar::UpdateData()
{
    // Re-entering while already updating means the variable depends on itself.
    if (UpdateMode() == umUpdating)
        RaiseCircular();
    if (UpdateMode() == umNoUpdate)
        return;
    SetUpdateMode(umUpdating);
    TKelData& now = Now();
    if (FExpression.Assigned()) {
        // FEvaluating makes any read of this variable during its own evaluation fail; it is
        // cleared on an exception so later reads do not report a false cycle.
        FEvaluating = true;
        try {
            KelStoreExprValue(FExpression.Evaluate(), now, FExpression.Subject());
        } catch (...) {
            FEvaluating = false;
            throw;
        }
        FEvaluating = false;
    }
    if (OnGetData) {
        // The handler sees the expression's value and may override it.
        if (!FExpression.Assigned())
            now.Reset();
        // The handler writes through the As… writers, which act on DataNow
        // without fetching; an error leaves the mode at umUpdating.
        OnGetData(this);
    }
    SetUpdateMode(umNoUpdate);
}

TKelData* TKelExprVar::GetDataNow()
{
    // Checked before the mode, so even a read made through another variable counts as a cycle.
    if (FEvaluating)
        RaiseCircular();
    return TKelVar::GetDataNow();
}

void TKelExprVar::Loaded()
{
    TKelVar::Loaded();
    FExpression.Loaded();
    // An expression needs a concrete DataType, since its result is stored into a data object of
    // that type.
    if (FExpression.Assigned() && DataType() == dtypeUnknown)
        throw EKelExprError(QStringLiteral("%1: expected a DataType for the value of the expression, such as "
                                           "dtypeFloat or dtypeString, found dtypeUnknown")
                                .arg(FExpression.Subject()));
}

void TKelExprVar::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelVar::Notification(AComponent, Operation);
    FExpression.Notification(AComponent, Operation);
}

// --- TKelDateTimeVar ---

TKelDateTimeVar::TKelDateTimeVar(TComponent* AOwner) : TKelVar(AOwner)
{
    SetId(vidDateTimeVar);
    SetDataType(dtypeDateTime);
    SetActive(true);
}

void TKelDateTimeVar::Initialize()
{
    // The current date-time is captured once per Initialize and copied into FDataLast as well.
    TKelVar::Initialize();
    Now().SetValue(QVariant(QDateTime::currentDateTime()));
    UpdateLast();
}

void TKelDateTimeVar::Loaded()
{
    // Calls TControl::Loaded directly, skipping TKelVar::Loaded, so the default update level
    // becomes the report header level instead of the detail level.
    TControl::Loaded();
    if (!UpdateLevel())
        if (TKelVarPage* page = Page())
            SetUpdateLevel(page->ReportHeaderLevel());
}

// --- TKelPageVar ---

TKelPageVar::TKelPageVar(TComponent* AOwner) : TKelVar(AOwner)
{
    SetId(vidPageVar);
    SetDataType(dtypeInteger);
    SetActive(true);
}

void TKelPageVar::UpdateData()
{
    if (UpdateMode() != umNeedUpdate)
        return;
    SetUpdateMode(umUpdating);
    TKelData& now = Now();
    // Each update adds one to the current integer: 3 becomes 4.
    now.SetAsInteger(now.AsInteger() + 1);
    SetUpdateMode(umNoUpdate);
}

void TKelPageVar::Loaded()
{
    TControl::Loaded();
    // As with the date-time variable, TKelVar::Loaded is skipped so the default is the page header
    // level.
    if (!UpdateLevel())
        if (TKelVarPage* page = Page())
            SetUpdateLevel(page->PageHeaderLevel());
}

// --- Cycles among variables ---

namespace {

// The variables whose values Var reads when it is updated.
std::vector<TKelVar*> SourcesOf(TKelVar& Var)
{
    std::vector<TKelVar*> sources;
    // A total variable reads its one Variable; an expression variable reads every variable of all
    // its expression properties; any other variable reads none.
    if (auto* total = dynamic_cast<TKelTotalvar*>(&Var)) {
        if (total->Variable())
            sources.push_back(total->Variable());
    } else if (auto* expression = dynamic_cast<TKelExprVar*>(&Var)) {
        for (TKelExpressionProperty* property : expression->ExprProperties())
            for (TKelVar* source : property->Variables())
                sources.push_back(source);
    }
    return sources;
}

}  // namespace

std::vector<TKelVar*> KelCircularVariables(TComponent& Form)
{
    std::vector<TKelVar*> circular;
    for (int i = 0; i < Form.ComponentCount(); ++i) {
        auto* start = dynamic_cast<TKelVar*>(Form.Components(i));
        if (!start)
            continue;
        // Walks everything start reads, directly or not, until start itself
        // comes back.
        std::set<TKelVar*> seen;
        // A depth-first walk with an explicit stack; seen keeps any variable from being expanded
        // twice, so the walk ends even on cycles that do not pass through start. Example: A reads
        // B and B reads A; from A, pending holds B, B expands to A, and popping A sets found.
        std::vector<TKelVar*> pending = SourcesOf(*start);
        bool found = false;
        while (!pending.empty() && !found) {
            TKelVar* var = pending.back();
            pending.pop_back();
            found = var == start;
            if (!found && seen.insert(var).second)
                for (TKelVar* source : SourcesOf(*var))
                    pending.push_back(source);
        }
        // Every variable on a cycle is reported, since each is tried as start; a variable that
        // only leads into a cycle without being on it is not.
        if (found)
            circular.push_back(start);
    }
    return circular;
}

}  // namespace ivo
