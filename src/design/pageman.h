#pragma once

// The page manager: the window in which a report page's band and group
// structure is edited. Each page has at most one, made hidden by the page's
// component editor and freed by the page. This window lists the page's bands
// in print order and answers the messages the engine and the designer
// toolbar send it; the editing tools come with it later.

#include "engine/kelrep.h"
#include "host/designintf.h"
#include "host/windows.h"

#include <QStringList>

#include <vector>

namespace ivo {

class TKelItemList;

class TKelPageManager : public TForm {
    IVO_CLASS(TKelPageManager, TForm)

public:
    explicit TKelPageManager(TComponent* AOwner);

    // The managed page; not owned (the page owns the manager).
    TKelGrouppage* Page() const { return FPage; }
    void SetPage(TKelGrouppage* Value);
    // The designer of the form that holds the report; not owned.
    TFormDesigner* PageDesigner() const { return FPageDesigner; }
    void SetPageDesigner(TFormDesigner* Value) { FPageDesigner = Value; }
    // The page's groups, parallel to the group list.
    const std::vector<TKelGroup*>& GroupPosList() const { return FGroupPosList; }

    // Refills the group list and the caption, then the band outline.
    void UpdateLists();
    // Refills the band list from the page's bands in print order.
    void UpdateOutline();
    // The band list's lines and the band of each line.
    QStringList BandItems() const;
    const std::vector<TKelBand*>& BandListBands() const { return FBandListBands; }
    QStringList GroupItems() const;

    // Adds the data source named S to the page's full data-source lists when
    // it is one and not there yet.
    void AddDataLists(const QString& S);

protected:
    void WndProc(TMessage& Message) override;

private:
    void UpdateListsMessage();
    void AddDataListsMessage();
    void SelectPageMessage();
    void OpenDataControlMessage(bool Show);
    void ObjectChangedMessage();
    void DescribingReportMessage(bool Overview);
    void BandListClick(TPersistent* Sender);
    void GroupListClick(TPersistent* Sender);

    TKelItemList* FBandList = nullptr;
    TKelItemList* FGroupList = nullptr;
    TKelGrouppage* FPage = nullptr;
    std::vector<TKelGroup*> FGroupPosList;
    std::vector<TKelBand*> FBandListBands;
    TFormDesigner* FPageDesigner = nullptr;
    bool InUpdateLists = false;
    bool InUpdateOutline = false;
};

// A list of text lines in a window (the page manager's lists).
class TKelItemList : public TWinControl {
    IVO_CLASS(TKelItemList, TWinControl)

public:
    explicit TKelItemList(TComponent* AOwner);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& Value);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
    int FItemIndex = -1;
};

}  // namespace ivo
