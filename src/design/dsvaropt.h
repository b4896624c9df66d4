#pragma once

// The data control center: every variable of one report page in one
// window — the data-source guides with their automatic database variables,
// the fields that have none yet, the expression variables, the totals and
// the manual database variables. It creates variables by menu and by drag
// and drop between its lists, deletes them, and keeps the automatic
// variables in step with the fields of their data sets (UpdateVars).

#include "engine/kelrep.h"
#include "host/menus.h"
#include "host/windows.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace ivo {

class TKelPageManager;
class TKelVarListView;

// The rows of the lists, shared with the variables report.
struct TDsgItem {
    bool CreateVariables = false;
    QString DataSourceName;
    QString UpdateLevelName;
    TRect CheckRect;
};
struct TExprItem {
    QString ExprName, ExprLevelName, ExprEventName, ExprTypeName;
    bool Used = false;
};
struct TDBItem {
    QString DBName, DataSourceName, DataField, LevelName;
    bool Used = false;
    bool LevelMatch = true;
};
struct TTotalItem {
    QString TotalName, TotalLevelName, TotalVarName;
    bool Used = false;
    bool LevelMatch = true;
};

enum TIvoDSOptionsStateFlag : uint8_t { dsoUpdatingVars, dsoRefreshLists };

// The page's field names of the guide's data set; none when they cannot be
// read (a closed data set without a connection).
QStringList KelGuideFieldNames(const TKelDSGuide* Guide);
// The page's automatic database variables of the guide, in VarList order.
std::vector<TKelDBVar*> KelGuideAutoVars(const TKelPage& Page, const TKelDSGuide* Guide);

class TKelDSVariableOptions : public TForm {
    IVO_CLASS(TKelDSVariableOptions, TForm)

public:
    TKelDSVariableOptions(TComponent* AOwner, TKelPageManager* Manager);
    ~TKelDSVariableOptions() override;

    TKelPageManager* PageManager = nullptr;
    TKelGrouppage* Page() const;

    // Brings every guide's automatic variables in step with its fields;
    // false (and the window shown modally) when more than 99 are missing.
    bool UpdateVars();
    void UpdateDSG(TKelDSGuide* Guide);
    void AddDbVar(TKelDSGuide* Guide, const QString& FieldName);
    // Posts a refresh to this window.
    void ObjectChanged();
    void RefreshLists();

    const std::vector<std::unique_ptr<TDsgItem>>& DsgList() const { return FDsgList; }
    const std::vector<std::unique_ptr<TExprItem>>& ExprList() const { return FExprList; }
    const std::vector<std::unique_ptr<TTotalItem>>& TotalList() const { return FTotalList; }
    const std::vector<std::unique_ptr<TDBItem>>& DBList() const { return FDBList; }

    // The lists by their component names: DataSourceList, flist, clist,
    // ExprVarList, TotalVarList, DBVarList.
    TKelVarListView* List(const QString& Name) const;
    TKelDSGuide* CurrentGuide() const;
    TKelVar* GetVar(const QString& Name) const;
    TKelVar* GetDbVar(const TKelDSGuide* Guide, const QString& FieldName) const;

    // The menu commands.
    void Define();
    void UnDefine();
    void AddExpression(int TypeTag);
    void AddDB();
    void DeleteSelected(TKelVarListView* List);
    void SelectAllUnused(TKelVarListView* List);
    void SelectAll(TKelVarListView* List);
    void DeleteGuide();
    void AddGuideBack(const QString& Name);
    void RevertGuide();
    void Optimize();
    void HelpClick();
    void PrintClick();
    void ToggleCreateVariables(int Row);
    // A drop of Source's selection on Target; false when Target refuses it.
    bool AcceptsDrop(TKelVarListView* Target, TKelVarListView* Source) const;
    void DropOn(TKelVarListView* Target, TKelVarListView* Source);
    // Enables the items of the list's menu for its state.
    void UpdateMenu(TKelVarListView* List);
    TPopupMenu* MenuOf(TKelVarListView* List) const;
    // Enlarges a panel (the zoom buttons).
    void ToggleZoom(const QString& Panel);

protected:
    void WndProc(TMessage& Message) override;
    void BoundsChanged() override;

private:
    void BuildWindow();
    void BuildMenus();
    void Relayout();
    void RefreshGuides();
    void RefreshFields();
    void RefreshDBVars();
    void RefreshExprVars();
    void RefreshTotals();
    void Modified();
    void SelectInDesigner(TPersistent* Instance);
    bool Used(const TKelVar* Var) const;
    TKelVar* VarOfItem(TKelVarListView* List, int Index) const;
    void SelectNew(TKelVarListView* List, int OldCount);
    bool ShowInherited(const QString& Text);
    void DeleteVar(TKelVar* Var);

    std::vector<std::unique_ptr<TDsgItem>> FDsgList;
    std::vector<std::unique_ptr<TExprItem>> FExprList;
    std::vector<std::unique_ptr<TTotalItem>> FTotalList;
    std::vector<std::unique_ptr<TDBItem>> FDBList;
    TSet<TIvoDSOptionsStateFlag> FDSOptionsState;
    bool DataSourceZoomed = false, ExprZoomed = false, TotalZoomed = false, DBVarZoomed = false;
    bool FieldZoomed = false, VarZoomed = false;
};

// A multi-column list of the data control center: lines of column texts,
// a multiple selection, a right-click menu and drag and drop between lists.
class TKelVarListView : public TWinControl {
    IVO_CLASS(TKelVarListView, TWinControl)

public:
    explicit TKelVarListView(TComponent* AOwner);

    struct TLine {
        QStringList Texts;
        bool Used = false;          // "> " in green before the first column
        int Unmatched = -1;         // the column that gets "* " in red
        int Check = -1;             // -1 no check box, else its state (0, 1)
    };
    void SetHeaders(const QStringList& Value);
    const QStringList& Headers() const { return FHeaders; }
    void SetLines(const std::vector<TLine>& Value);
    const std::vector<TLine>& Lines() const { return FLines; }
    int Count() const { return int(FLines.size()); }
    // The first column's texts.
    QStringList Names() const;
    std::vector<bool> Selected;
    void SetSelected(int Index, bool Value);
    void ClearSelection();
    std::vector<int> SelectedIndexes() const;
    int ItemIndex = -1;
    // Shown text of a line (the prefixes included), for tests and drawing.
    QString DisplayText(int Line, int Column) const;
    // Column widths as fractions of the list's width; the last takes the rest.
    std::vector<double> ColumnFractions;
    // Whether the first column's width is fixed in pixels (the guide grid).
    std::vector<int> FixedWidths;

    TPopupMenu* PopupMenu = nullptr;
    std::function<void()> OnPopup;
    std::function<void(int Row)> OnCheck;
    std::function<bool(TKelVarListView* Source)> OnDragOver;
    std::function<void(TKelVarListView* Source)> OnDragDrop;
    bool DragSource = false;

    void SyncWidget();

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;
    void BoundsChanged() override;

private:
    QStringList FHeaders;
    std::vector<TLine> FLines;
    bool FSyncing = false;
};

}  // namespace ivo
