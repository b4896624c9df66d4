#pragma once

// The page manager: the window in which a report page's band and group
// structure is edited. Each page has at most one, made hidden by the page's
// component editor and freed by the page. It lists the page's bands in
// print order and its groups, adds, moves and deletes bands other than the
// main ones and groups, hosts the data control center and starts the
// describing reports.

#include "engine/kelrep.h"
#include "host/designintf.h"
#include "host/menus.h"
#include "host/windows.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <vector>

namespace ivo {

class TKelItemList;
class TKelDSVariableOptions;

// One drawn line of the page manager's lists: an indented name with its
// connector columns, and further columns at fractions of the width.
struct TKelListLine {
    QString Text;
    int Depth = 0;
    // For every indentation column 1..Depth: whether a vertical line runs on
    // below this line (a later sibling of the band at that depth follows).
    std::vector<bool> Continues;
    QColor Colour = Qt::black;
    struct TColumn {
        double At = 0;  // fraction of the width where the column starts
        QString Text;
        QColor Colour = Qt::black;
    };
    std::vector<TColumn> Columns;
};

class TKelPageManager : public TForm {
    IVO_CLASS(TKelPageManager, TForm)

public:
    explicit TKelPageManager(TComponent* AOwner);
    ~TKelPageManager() override;

    // The managed page; not owned (the page owns the manager).
    TKelGrouppage* Page() const { return FPage; }
    void SetPage(TKelGrouppage* Value);
    // The designer of the form that holds the report; not owned.
    TFormDesigner* PageDesigner() const { return FPageDesigner; }
    void SetPageDesigner(TFormDesigner* Value) { FPageDesigner = Value; }
    // The page's groups, parallel to the group list.
    const std::vector<TKelGroup*>& GroupPosList() const { return FGroupPosList; }
    // The data control center once a request made it; owned by the manager.
    TKelDSVariableOptions* DataControl() const { return FDataControl; }

    // Refills the group list and the caption, then the band outline.
    void UpdateLists();
    // Refills the band list from the page's bands in print order.
    void UpdateOutline();
    // The band list's lines (indented names) and the band of each line.
    QStringList BandItems() const;
    const std::vector<TKelBand*>& BandListBands() const { return FBandListBands; }
    const std::vector<TKelListLine>& BandLines() const;
    QStringList GroupItems() const;
    const std::vector<TKelListLine>& GroupLines() const;

    // Adds the data source named S to the page's full data-source lists when
    // it is one and not there yet.
    void AddDataLists(const QString& S);

    // The selection of the two lists; selecting a band clears the group's.
    TKelBand* SelectedBand() const;
    void SelectBand(TKelBand* Band);
    TKelGroup* SelectedGroup() const;
    void SelectGroup(TKelGroup* Group);

    // The right-click menus, their items enabled for the current selection
    // (UpdateBandMenu, UpdateGroupMenu run as they open).
    TPopupMenu* BandMenu() const { return FBandMenu; }
    TPopupMenu* GroupMenu() const { return FGroupMenu; }
    void UpdateBandMenu();
    void UpdateGroupMenu();

    // The band commands on the selected band; each returns the new band.
    TKelBand* AddSubBand(bool Above);
    TKelBand* AddDataBand(int Tag);
    TKelBand* AddHeadFoot(bool Header);
    TKelBand* AddOverlay(bool First);
    void MoveBand(bool Down);
    void DeleteSelectedBand();
    // The group commands.
    TKelGroup* AddGroup();
    void MoveGroup(bool Down);
    void DeleteSelectedGroup();

    // Whether Dragged may hang from Target; and re-attaching it there.
    bool ValidMove(TKelBand* Dragged, TKelBand* Target) const;
    void DragBand(TKelBand* Dragged, TKelBand* Target);
    // Whether the first guide of Source sits at Band's update level.
    bool IsSameLevel(TDataSource* Source, TKelBand* Band) const;

    // The cascades of deleting a band: everything hanging from Band.
    void DeleteSubDataBandsOf(TKelBand* Band);
    void DeleteSubBandsOf(TKelBand* Band);
    void DeleteHFBandsOf(TKelBand* Band);
    void SubdataDelete(TKelBand* Band);
    void SubbandDelete(TKelBand* Band);
    void OverlayDelete(TKelBand* Band);
    void DataHFDelete(TKelBand* Band);

    int GroupIndex() const;
    int BandIndex() const;

protected:
    void WndProc(TMessage& Message) override;

private:
    void BuildMenus();
    TMenuItem* MenuItem(TMenuItem* Parent, const QString& Caption, TNotifyEvent OnClick = {}, int Tag = 0);
    void RebuildDataBandItems();
    TKelBand* NewBand(TKelBand* Made, const QString& Stem, const QString& Failure);
    TKelLevel* NewLevel(TKelBand* Band, bool Header);
    void BandAdded(TKelBand* Band);
    void Reordered();
    void Changed();
    void DetachAndDelete(TKelBand* Band);
    bool RefuseInherited(const TComponent* Component);
    TKelListLine BandLine(TKelBand* Band);
    TKelListLine GroupLine(TKelGroup* Group);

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
    TPopupMenu* FBandMenu = nullptr;
    TPopupMenu* FGroupMenu = nullptr;
    TKelGrouppage* FPage = nullptr;
    std::vector<TKelGroup*> FGroupPosList;
    std::vector<TKelBand*> FBandListBands;
    TFormDesigner* FPageDesigner = nullptr;
    TKelDSVariableOptions* FDataControl = nullptr;
    bool InDataControl = false;
    bool InUpdateLists = false;
    bool InUpdateOutline = false;
};

// The name of the method bound to the event property PropertyName of
// Instance in the form being designed; empty when none.
QString IvoGetMethodValue(const TComponent* Instance, const QString& PropertyName, TFormDesigner* Designer);

// Puts every published property of Instance back to its ancestor form's
// value; nothing for a component the form introduced itself.
void IvoRevertToAncestor(TComponent* Instance, TFormDesigner* Designer);

// A list of drawn lines in a window (the page manager's lists), with a
// right-click menu and, for the band list, dragging one line onto another.
class TKelItemList : public TWinControl {
    IVO_CLASS(TKelItemList, TWinControl)

public:
    explicit TKelItemList(TComponent* AOwner);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& Value);
    const std::vector<TKelListLine>& Lines() const { return FLines; }
    void SetLines(const std::vector<TKelListLine>& Value);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);

    TPopupMenu* PopupMenu = nullptr;
    std::function<void()> OnPopup;
    // Dragging: whether line From may be dropped on line To, and the drop.
    std::function<bool(int From, int To)> OnDragOver;
    std::function<void(int From, int To)> OnDragDrop;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
    std::vector<TKelListLine> FLines;
    int FItemIndex = -1;
};

}  // namespace ivo
