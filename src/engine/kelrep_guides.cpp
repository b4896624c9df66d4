// The page's data-source guides and the design-time variable list.
#include "engine/kelrep.h"

#include "printing/kelutil.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ivo {

namespace {

// Clears a re-entry flag however the guarded work ends: left set, it would
// make every later call return at once.
template <typename Flag>
class TReentryGuard {
public:
    // Keeps the callable and runs it when the guard leaves scope, whether the guarded work returns
    // or throws.
    explicit TReentryGuard(Flag Clear) : FClear(std::move(Clear)) {}
    ~TReentryGuard() { FClear(); }
    // Copying is deleted: a copy would run the clear a second time, possibly while the first
    // guard's work is still going on.
    TReentryGuard(const TReentryGuard&) = delete;
    TReentryGuard& operator=(const TReentryGuard&) = delete;

private:
    Flag FClear;
};

// True when the component's state holds csAncestor or csInline; UpdateVarList leaves such guides
// and variables in place rather than freeing them.
bool Inherited(const TComponent* Component)
{
    return Component->ComponentState().Contains(csAncestor) || Component->ComponentState().Contains(csInline);
}

// Linear search; an empty list gives false.
template <typename T>
bool HasVarId(const std::vector<T*>& Vars, TKelVarId Id)
{
    return std::any_of(Vars.begin(), Vars.end(), [Id](const T* Var) { return Var->Id() == Id; });
}

}  // namespace

void TKelPage::InsertDataSourceGuide(TKelDSGuide* Guide)
{
    // Each guide is listed at most once: a second insert of the same pointer does nothing.
    if (std::find(FDataSourceList.begin(), FDataSourceList.end(), Guide) == FDataSourceList.end())
        FDataSourceList.push_back(Guide);
}

void TKelPage::RemoveDataSourceGuide(TKelDSGuide* Guide)
{
    // Erase-remove drops every occurrence of the guide; a guide that is not listed leaves the list
    // as it is.
    FDataSourceList.erase(std::remove(FDataSourceList.begin(), FDataSourceList.end(), Guide), FDataSourceList.end());
}

// The two lists are parallel: Names[i] names Sources[i]. GetDataSourceGuide and UpdateVarList rely
// on that pairing by index.
void TKelPage::SetFullDSLists(const std::vector<TDataSource*>& Sources, const QStringList& Names)
{
    FFullDSList = Sources;
    FFullDSNames = Names;
}

// Finds the first name equal to FullDSName ignoring case, then the guide bound to the source at
// that index. Only that first match counts: if its source has no guide the result is null, even if
// a later duplicate name has one. The loop stops at the shorter list, so lists of unequal length
// are never overrun.
TKelDSGuide* TKelPage::GetDataSourceGuide(const QString& FullDSName) const
{
    if (FullDSName.isEmpty())
        return nullptr;
    for (qsizetype i = 0; i < FFullDSNames.size() && size_t(i) < FFullDSList.size(); ++i) {
        if (FFullDSNames[i].compare(FullDSName, Qt::CaseInsensitive) != 0)
            continue;
        const TDataSource* source = FFullDSList[size_t(i)];
        for (TKelDSGuide* guide : FDataSourceList)
            if (guide->DataSource() == source)
                return guide;
        return nullptr;
    }
    return nullptr;
}

void TKelPage::AddDataSource(TDataSource* DataSource)
{
    // Guides are made only at design time and never while the page is being read.
    if (!Designing() || ComponentState().Contains(csLoading))
        return;
    auto* guide = new TKelDataSourceGuide(Owner());
    guide->SetParent(this);
    KelAutoSetComponentName(guide, guide->ClassName(), true);
    guide->SetDataSource(DataSource);
    // The new guide updates with the detail level; the page manager is then told to refresh.
    guide->SetUpdateLevel(DetailLevel());
    UpdatePageManager();
}

void TKelPage::UpdateDataLists()
{
    // Re-entry guard: the designer calls made below could lead back here.
    if (FInUpdateDataLists)
        return;
    FInUpdateDataLists = true;
    const TReentryGuard guard([this] { FInUpdateDataLists = false; });
    if (FLetUpdateDataList) {
        FFullDSList.clear();
        FFullDSNames.clear();
        // The full lists are emptied first and refilled by the report designer through
        // RefreshDataLists(this); without a designer they stay empty.
        if (FReport && FReport->RepDesign()) {
            FReport->RepDesign()->CreatePageManager();
            FReport->RepDesign()->RefreshDataLists(this);
        }
        if (FPageManager)
            FPageManager->Perform(KM_ADDDATALISTS);
    }
}

void TKelPage::PostUpdateVarlist()
{
    if (!Designing() || ComponentState().Contains(csLoading) || !QCoreApplication::instance())
        return;
    // The timer lambda holds a raw this, so it first locks this weak copy of FAlive and also
    // checks csDestroying; a page gone before the zero-delay timer fires is not touched.
    std::weak_ptr<bool> alive = FAlive;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (alive.lock() && !ComponentState().Contains(csDestroying))
            UpdateVarList();
    });
}

void TKelPage::UpdateVarList()
{
    // Also skipped while UpdateDataLists runs, because that call empties and refills the full
    // lists walked below.
    if (FPageState.Contains(psUpdateVarList) || FInUpdateDataLists)
        return;
    FPageState.Include(psUpdateVarList);
    const TReentryGuard guard([this] { FPageState.Exclude(psUpdateVarList); });
    // The date-time and page variables are created once per page, each marked as automatic.
    if (!HasVarId(FVars, vidDateTimeVar)) {
        auto* var = new TKelDateTimeVar(Owner());
        KelAutoSetComponentName(var, QStringLiteral("svarDateTime"), false);
        var->SetParent(this);
        var->SetAutoVar(true);
    }
    if (!HasVarId(FVars, vidPageVar)) {
        auto* var = new TKelPageVar(Owner());
        KelAutoSetComponentName(var, QStringLiteral("svarPage"), false);
        var->SetParent(this);
        var->SetAutoVar(true);
        var->SetUpdateLevel(PageHeaderLevel());
    }
    UpdateDataLists();
    // Walks a copy: unparenting and freeing a guide can change FDataSourceList. Guides with no
    // data source are freed unless inherited.
    for (TKelDSGuide* guide : std::vector<TKelDSGuide*>(FDataSourceList)) {
        if (guide->DataSource() || Inherited(guide))
            continue;
        guide->SetParent(nullptr);
        guide->Free();
    }
    for (size_t i = 0; i < FFullDSList.size(); ++i) {
        TDataSource* source = FFullDSList[i];
        const bool guided = std::any_of(FDataSourceList.begin(), FDataSourceList.end(),
                                        [source](const TKelDSGuide* g) { return g->DataSource() == source; });
        const QString name = qsizetype(i) < FFullDSNames.size() ? FFullDSNames[qsizetype(i)] : QString();
        // Each listed source that has no guide and whose name is not in FNoDsgList gets one
        // through AddDataSource.
        if (!guided && !FNoDsgList.contains(name))
            AddDataSource(source);
    }
    // Again a copy, since freeing changes FVars. Automatic data variables whose data source or
    // data set is gone are freed, unless inherited.
    for (TKelVar* var : std::vector<TKelVar*>(FVars)) {
        auto* dbVar = dynamic_cast<TKelDBVar*>(var);
        if (!dbVar || dbVar->Id() != vidAutoDataVar || Inherited(dbVar))
            continue;
        if (dbVar->DataSource() && dbVar->DataSource()->DataSet())
            continue;
        dbVar->SetParent(nullptr);
        dbVar->Free();
    }
    if (FPageManager)
        FPageManager->Perform(KM_UPDATEDATACONTROL);
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->VarListUpdated(this);
}

}  // namespace ivo
