#pragma once

// The drop-labels tool ("FAST Label Utility"): the report designer picks
// variables of the page in a list and drags them onto a band; the tool
// makes a value label for each (and a caption when asked), lays them out
// from the drop point, deals with rows past the printable width, adds
// dividers and grows the bands.

#include "design/kelrepds.h"
#include "engine/kelrep.h"
#include "host/designintf.h"
#include "host/stdctrls.h"
#include "host/windows.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace ivo {

enum TKelDropStyle : uint8_t {
    dropVertDiffBand, dropVertLeft, dropVertAbove, dropHorzDiffBand, dropHorzLeft, dropHorzAbove,
};

// What to do with a row of labels past the printable width.
enum TIvoOverflowChoice : int8_t { ocCancel = -1, ocWrap, ocShrink, ocDelete, ocIgnore };

// The list of variables the labels are made for: many columns, several
// picked at a time, dragged onto bands.
class TIvoVariableList : public TWinControl {
    IVO_CLASS(TIvoVariableList, TWinControl)

public:
    explicit TIvoVariableList(TComponent* AOwner);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    std::vector<bool> Selected;
    void SetSelected(int Index, bool Value);
    void SyncWidget();

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
    int FColumns = 3;
    bool FSyncing = false;
};

// The question asked when labels run past the printable width.
class TIvoFastAskForm : public TForm {
    IVO_CLASS(TIvoFastAskForm, TForm)

public:
    explicit TIvoFastAskForm(TComponent* AOwner);
    // True unless "Ok" closed the window.
    bool Canceled = true;
    // The choice taken (0 wrap, 1 shrink, 2 delete, 3 ignore).
    int Choice() const;
};

class TIvoDropLabels : public TForm {
    IVO_CLASS(TIvoDropLabels, TForm)

public:
    explicit TIvoDropLabels(TComponent* AOwner);
    ~TIvoDropLabels() override;

    TKelGrouppage* Page = nullptr;
    TIvoVariableList* SList = nullptr;
    TFormDesigner* PageDesigner = nullptr;

    void FillComboBoxes();
    // The variable list for the VariableSelection entry chosen.
    void FillVariableList();
    void DropLabels(TKelBand* bd, int x, int y);
    // Frees what the last drop made and is still there.
    void UndoLastDrop();
    void ChangeColumns(int Delta);

    // Picking: the indexes picked, in picking order.
    const QStringList& SelectedList() const { return FSelectedList; }
    void SelectionChanged();
    // The variable of a list line.
    const std::vector<TKelVar*>& ListVars() const { return FListVars; }

    // The layout buttons and lists, by name (sbHoriz, sbHorizdiv, sbVert,
    // sbTop, sbLeft; VariableSelection, TextBand).
    TSpeedButton& Button(const QString& Name) const;
    TComboBox& Combo(const QString& Name) const;
    void PressLayout(const QString& Name);

    // Asks what to do with labels past the printable width; the dialog by
    // default.
    std::function<TIvoOverflowChoice()> AskOverflow;

    const std::vector<TKelLabel*>& TextLabelList() const { return FTextLabelList; }
    const std::vector<TKelLabel*>& VarLabelList() const { return FVarLabelList; }
    const std::vector<TKelLabel*>& TextDivList() const { return FTextDivList; }
    const std::vector<TKelLabel*>& VarDivList() const { return FVarDivList; }

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void BuildWindow();
    void CreateLabels();
    TKelLabel* CreateCaption(TKelVar* Var);
    TKelLabel* CreateValue(TKelVar* Var);
    bool Arrange(bool Wrap);
    void Shrink();
    void DeleteExcess();
    void CreateDividers();
    void GrowBands();
    void SelectNewLabels();
    void DeleteAll();
    void Forget(TComponent* Component);
    void Track(TKelLabel* Label, std::vector<TKelLabel*>& List);

    QStringList FSelectedList;
    std::vector<TKelVar*> FListVars;
    std::vector<TKelLabel*> FTextLabelList, FVarLabelList, FTextDivList, FVarDivList;
    TKelBand* TextLabelBand = nullptr;
    TKelBand* VarLabelBand = nullptr;
    bool DropHorz = true, TextAbove = true, Dividers = false;
    int32_t xDrop = 0, yDrop = 0;
};

// The toolbar's handle on the tool: owns the window and frees it.
class TIvoDropLabelsTool : public TKelDropLabelsTool {
public:
    explicit TIvoDropLabelsTool(TKelGrouppage* Page);
    ~TIvoDropLabelsTool() override;
    TPersistent* SList() const override { return FForm->SList; }
    void FillComboBoxes() override { FForm->FillComboBoxes(); }
    void Show() override { FForm->Show(); }
    void DropLabels(TKelBand* Band, int X, int Y) override { FForm->DropLabels(Band, X, Y); }
    TIvoDropLabels* Form() const { return FForm; }

private:
    TIvoDropLabels* FForm;
};

}  // namespace ivo
