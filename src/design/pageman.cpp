#include "design/pageman.h"

#include "host/application.h"
#include "host/db.h"
#include "host/stdctrls.h"

#include <QListWidget>

#include <algorithm>

namespace ivo {

namespace {

// Clears a re-entry flag however the guarded work ends.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

// How deep a band hangs in the print tree: main bands other than the
// detail and overlays at 0, group bands at their group's level + 1, the
// detail below every group, attached bands one below what they hang from.
int BandDepth(const TKelPage& Page, TKelBand* Band, int Guard = 0)
{
    if (Guard > 64)
        return 0;
    if (dynamic_cast<TKelOverlayBand*>(Band))
        return 0;
    if (Band == Page.Detail())
        return 1 + int(Page.Groups().size());
    for (TKelGroup* group : Page.Groups())
        if (group->Header() == Band || group->Footer() == Band)
            return group->Level() + 1;
    if (Band->Band())
        return 1 + BandDepth(Page, Band->Band(), Guard + 1);
    return 0;
}

}  // namespace

// --- TKelItemList ---

TKelItemList::TKelItemList(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 200, 120);
}

void TKelItemList::SetItems(const QStringList& Value)
{
    FItems = Value;
    FItemIndex = std::min(FItemIndex, int(FItems.size()) - 1);
    if (HandleAllocated())
        WidgetCreated();
}

void TKelItemList::SetItemIndex(int Value)
{
    FItemIndex = Value >= 0 && Value < FItems.size() ? Value : -1;
    if (HandleAllocated())
        static_cast<QListWidget*>(Handle())->setCurrentRow(FItemIndex);
}

QWidget* TKelItemList::CreateWidget(QWidget* ParentWidget)
{
    auto* list = new QListWidget(ParentWidget);
    LinkStandardWidget(list);
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int Row) {
        if (Row == FItemIndex)
            return;
        FItemIndex = Row;
        CallGuarded([this] { Click(); });
    });
    return list;
}

void TKelItemList::WidgetCreated()
{
    auto* list = static_cast<QListWidget*>(Handle());
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(FItems);
    list->setCurrentRow(FItemIndex);
}

// --- TKelPageManager ---

TKelPageManager::TKelPageManager(TComponent* AOwner) : TForm(AOwner)
{
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 480, 420);
    CreateFormItems(*this, {
        {"BandHeader", &MakeControl<TPanel>, {}, Rect(0, 0, 480, 20), "Bands", alTop},
        {"BandList", &MakeControl<TKelItemList>, {}, Rect(0, 20, 480, 220), {}, alTop},
        {"GroupHeader", &MakeControl<TPanel>, {}, Rect(0, 220, 480, 240), "Groups", alTop},
        {"grouplist", &MakeControl<TKelItemList>, {}, Rect(0, 240, 480, 420), {}, alClient},
    });
    FBandList = &ComponentNamed<TKelItemList>(*this, "BandList");
    FGroupList = &ComponentNamed<TKelItemList>(*this, "grouplist");
    FBandList->OnClick = [this](TPersistent* Sender) { BandListClick(Sender); };
    FGroupList->OnClick = [this](TPersistent* Sender) { GroupListClick(Sender); };
    for (TWinControl* list : {static_cast<TWinControl*>(FBandList), static_cast<TWinControl*>(FGroupList)}) {
        list->Font()->SetName(QStringLiteral("Arial"));
        list->Font()->SetHeight(-11);
    }
}

void TKelPageManager::SetPage(TKelGrouppage* Value)
{
    FPage = Value;
    UpdateLists();
}

void TKelPageManager::UpdateLists()
{
    if (InUpdateLists)
        return;
    const TFlagGuard guard(InUpdateLists);
    FGroupPosList.clear();
    QStringList groups;
    if (FPage) {
        for (TKelGroup* group : FPage->Groups()) {
            FGroupPosList.push_back(group);
            groups << group->Name();
        }
    }
    FGroupList->SetItems(groups);
    SetCaption(QStringLiteral("Band Manager for ") + (FPage ? FPage->Name() : QString()));
    UpdateOutline();
}

void TKelPageManager::UpdateOutline()
{
    if (InUpdateOutline)
        return;
    const TFlagGuard guard(InUpdateOutline);
    FBandListBands.clear();
    QStringList items;
    if (FPage) {
        // The page keeps its bands in print order once it has ordered them.
        FPage->OrderBands();
        for (TKelBand* band : FPage->Bands()) {
            FBandListBands.push_back(band);
            const QString name = band->BandName().isEmpty() ? band->Name() : band->BandName();
            items << QString(BandDepth(*FPage, band) * 2, QLatin1Char(' ')) + name;
        }
    }
    FBandList->SetItems(items);
}

QStringList TKelPageManager::BandItems() const
{
    return FBandList->Items();
}

QStringList TKelPageManager::GroupItems() const
{
    return FGroupList->Items();
}

void TKelPageManager::AddDataLists(const QString& S)
{
    if (!FPage || !FPageDesigner)
        return;
    auto* source = dynamic_cast<TDataSource*>(FPageDesigner->GetComponent(S));
    if (!source)
        return;
    const auto& sources = FPage->FullDSList();
    if (std::find(sources.begin(), sources.end(), source) != sources.end())
        return;
    std::vector<TDataSource*> list = sources;
    QStringList names = FPage->FullDSNames();
    list.push_back(source);
    names << S;
    FPage->SetFullDSLists(list, names);
}

void TKelPageManager::BandListClick(TPersistent*)
{
    const int index = FBandList->ItemIndex();
    if (index < 0 || size_t(index) >= FBandListBands.size())
        return;
    FGroupList->SetItemIndex(-1);
    if (FPageDesigner)
        FPageDesigner->SelectComponent(FBandListBands[size_t(index)]);
}

void TKelPageManager::GroupListClick(TPersistent*)
{
    const int index = FGroupList->ItemIndex();
    if (index >= 0 && size_t(index) < FGroupPosList.size() && FPageDesigner)
        FPageDesigner->SelectComponent(FGroupPosList[size_t(index)]);
}

void TKelPageManager::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case KM_UPDATELISTS: UpdateListsMessage(); return;
    case KM_ADDDATALISTS: AddDataListsMessage(); return;
    case KM_SELECTPAGE: SelectPageMessage(); return;
    case KM_OPENDATACONTROL: OpenDataControlMessage(true); return;
    case KM_UPDATEDATACONTROL: OpenDataControlMessage(false); return;
    case KM_OBJECTCHANGED: ObjectChangedMessage(); return;
    case KM_OVERVIEWREPORT: DescribingReportMessage(true); return;
    case KM_DIAGNOSTICREPORT: DescribingReportMessage(false); return;
    default: TForm::WndProc(Message);
    }
}

void TKelPageManager::UpdateListsMessage()
{
    UpdateLists();
}

void TKelPageManager::AddDataListsMessage()
{
    if (!FPageDesigner)
        return;
    QStringList names;
    FPageDesigner->GetComponentNames(TDataSource::StaticClassInfo(), [&names](const QString& Name) { names << Name; });
    for (const QString& name : names)
        AddDataLists(name);
}

void TKelPageManager::SelectPageMessage()
{
    if (FPageDesigner && FPage)
        FPageDesigner->SelectComponent(FPage);
}

// The data control center and the describing reports are tools of their
// own that this window hosts once they exist; until then their messages
// are received and change nothing.
void TKelPageManager::OpenDataControlMessage(bool)
{
}

void TKelPageManager::ObjectChangedMessage()
{
}

void TKelPageManager::DescribingReportMessage(bool)
{
}

}  // namespace ivo
