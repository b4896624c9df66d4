#pragma once

// The bands of a report: the band with its reserve space, and the kinds
// that attach themselves to another band.

#include "engine/kelrep_design.h"
#include "engine/kelrep_types.h"
#include "engine/kelwin.h"
#include "host/controls.h"
#include "host/db.h"
#include "labels/kelctrl.h"
#include "output/ivoout.h"
#include "values/kelvar.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// A band's reserve-space settings: room kept free below the band for the
// bands that must follow it.
class TKelReserveSpace : public TPersistent {
    IVO_CLASS(TKelReserveSpace, TPersistent)

public:
    explicit TKelReserveSpace(TKelBand* AOwner) : FOwner(AOwner) {}
    void Assign(const TPersistent* Source) override;

    TKelBand* Band() const { return FBand; }
    void SetBand(TKelBand* Value) { FBand = Value; }
    int32_t BandCount() const { return FBandCount; }
    void SetBandCount(int32_t Value) { FBandCount = Value; }
    int32_t Space() const { return FSpace; }
    void SetSpace(int32_t Value) { FSpace = Value; }
    // Band height × BandCount + Space with a band, else Space; in report pixels.
    int32_t Reserve() const;
    TKelBand* Owner() const { return FOwner; }

private:
    TKelBand* FBand = nullptr;
    int32_t FBandCount = 1;
    int32_t FSpace = 0;
    TKelBand* FOwner;
};

// A band of the report. The five main bands and the group bands are plain
// TKelBand; the kinds below attach themselves to another band.
class TKelBand : public TCustomPanel, public TKelLabelBand, public TKelExprHolder {
    IVO_CLASS(TKelBand, TCustomPanel)

public:
    explicit TKelBand(TComponent* AOwner);
    ~TKelBand() override;
    void Loaded() override;

    TKelPage* Page() const { return FPage; }
    TKelReport* Report() const;
    // Refuses (silently) any parent that is not a report page.
    void SetParent(TWinControl* AParent) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    const QString& BandName() const { return FBandName; }
    void SetBandName(const QString& Value);

    // Whether the band prints; the band stays on the design surface either way.
    void SetVisible(bool Value) override;
    bool Stretch() const { return FStretch; }
    virtual void SetStretch(bool Value);
    bool NewPage() const { return FNewPage; }
    virtual void SetNewPage(bool Value);
    bool NewPageRepeat() const { return FNewPageRepeat; }
    virtual void SetNewPageRepeat(bool Value);
    bool KeepTogether() const { return FKeepTogether; }
    void SetKeepTogether(bool Value) { FKeepTogether = Value; }
    TKelBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TKelBorderType Value);
    TIvoShadePercent Shade() const { return FShade; }
    virtual void SetShade(TIvoShadePercent Value);
    TKelLevel* UpdateLevel() const override { return FUpdateLevel; }
    void SetUpdateLevel(TKelLevel* Value);
    TKelReserveSpace* ReserveSpace() const { return FReserveSpace.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    TPen* Pen() const { return FPen.get(); }

    // Position among sibling sub bands, sub-data bands or overlays.
    int32_t Order() const { return FOrder; }
    virtual void SetOrder(int32_t Value);
    // Stores the order without reordering the page (used while ordering).
    void StoreOrder(int32_t Value) { FOrder = Value; }
    // For sub bands, sub-data bands and data head and foot bands: the band
    // they belong to.
    TKelBand* Band() const { return FBand; }
    void SetBand(TKelBand* Value);
    // The band itself, or for attached kinds the main band they hang from.
    virtual TKelBand* GetMainBand();
    TKelBand* MainBand() { return GetMainBand(); }

    // Labels whose parent is the band; empty while there are none.
    const std::vector<TControl*>& Labels() const { return FLabels; }
    // Labels()[Index] as a report label, or null when it is none.
    TKelLabel* LabelAt(size_t Index) const;
    void InsertLabel(TControl* Label) override;
    void RemoveLabel(TControl* Label) override;
    TKelLabelPage* LabelPage() const override;

    int32_t ListPos() const { return FListPos; }
    void SetListPos(int32_t Value) { FListPos = Value; }
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool Value) { FAllowDelete = Value; }
    // Whether the band may be destroyed now: off the design surface, with
    // AllowDelete, while being destroyed with its form or page, without a
    // parent, or when it comes from an ancestor form.
    bool OkDelete() const;
    bool GetAllowDelete() const { return OkDelete(); }
    // How the page manager deletes: allowed for this once; a failure keeps
    // the band and leaves AllowDelete cleared.
    void SafeDelete();
    // The strip under the band on the design surface; nil elsewhere.
    TKelBandHead* BandHead() const;
    // Drag and drop on the design surface, handed to the report's designer
    // object: whether Source may be dropped, and the drop at (X, Y).
    bool KelDropOK(TPersistent* Source) const;
    void KelDroplabels(TPersistent* Source, int X, int Y);
    bool Continued() const { return FContinued; }
    void SetContinued(bool Value) { FContinued = Value; }
    TKelBandState BandState() const { return FBandState; }
    bool EndPrint() const { return FEndPrint; }
    bool FirstPass() const { return FFirstPass; }

    // False when invisible, or continued without NewPageRepeat; otherwise
    // the print-when handler's answer (false when it raises), or true.
    bool PrintOk();
    // Height when PrintOk, else 0.
    int32_t PHeight();

    // --- Printing ---
    // Run OnBeforePrint / OnAfterPrint; an error goes to the application's
    // exception handler and the band prints all the same.
    void BeforePrint();
    void AfterPrint();
    // Prints the band in one piece at the page's position.
    void Print(TKelPage* Page);
    // The piecewise protocol of a stretching band: StartPrint, then
    // PrintHeight for every piece until EndPrint, then FinishedPrint.
    void StartPrint();
    virtual int32_t PrintHeight(TKelPage* Page, int32_t Space);
    // The height the next piece needs within Space pixels (-1: no limit).
    int32_t SpendHeight(TKelPage* Page, int32_t Space);
    void FinishedPrint();
    // Ends a piecewise print that cannot go on where it stands (the page
    // cannot break): what has not printed yet is dropped.
    void AbandonPrint();
    // Around label printing: pages outside the print range draw nowhere.
    void PushDest(TKelPage* Page);
    void PopDest(TKelPage* Page);
    // The band as rich-text paragraphs, a row of tabs and texts at a time.
    void PrintRtf(TKelPage* Page, TKelRtfWriter& Rtf);
    bool SaveNewPage() const { return FSaveNewPage; }
    void SetSaveNewPage(bool Value) { FSaveNewPage = Value; }
    // Writes NewPage without the designer's checks.
    void StoreNewPage(bool Value) { FNewPage = Value; }

private:
    // Shade, colour fill and border of a band piece.
    void PaintBackground(TIvoCanvas& Canvas, const TRect& ShadeBox, const TRect& FillBox, const TRect& BorderBox);

public:

    TKelPrintWhenEvent OnPrintWhen;
    TKelBandPrintEvent OnBeforePrint;
    TKelBandPrintEvent OnAfterPrint;

    // A condition: false (or null) suppresses the band as an OnPrintWhen
    // handler answering false does; both must allow it when both are set.
    // A value that is not a Boolean ends the run with the error.
    const QString& PrintWhen() const { return FPrintWhen.Text(); }
    void SetPrintWhen(const QString& Value) { FPrintWhen.SetText(Value); }
    // Totals in the condition read the figures of the band's level; a sub
    // band prints with its main band's values, and reads its level.
    TKelLevel* ExprLevel() override;
    TKelVarPage* ExprPage() override;
    std::vector<TKelExpressionProperty*> ExprProperties() override { return {&FPrintWhen}; }

protected:
    void ValidateFree() override;
    void BeforeDestruction() override;
    void WndProc(TMessage& Message) override;
    void Paint() override;
    void BoundsChanged() override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    // The settings changed: the band head shows them.
    void RefreshHead();
    // Joins or leaves the page's list of this kind; plain bands have none.
    virtual void JoinPageKindList(TKelGrouppage* Page) {}
    virtual void LeavePageKindList(TKelGrouppage* Page) {}
    // Which pages the band accepts as a parent.
    virtual bool AcceptsPage(TWinControl* AParent) const;
    // Re-sorts the page at once when the order changes on the design surface.
    void ReorderPage();

private:
    friend class TKelPage;
    std::vector<TControl*> FLabels;
    // The label casts of FLabels, by position; a band prints its labels
    // for every record.
    mutable std::vector<TKelCastMemo<TKelLabel>> FLabelCasts;
    // Names of labels that left the band on the design surface since the
    // last written-label message, for a label cut after it was written.
    std::map<const TControl*, QString> FWrittenLabelNames;
    bool FStretch = false;
    QString FBandName;
    bool FAllowDelete = false;
    TKelPage* FPage = nullptr;
    TKelLevel* FUpdateLevel = nullptr;
    bool FEndPrint = false;
    bool FFirstPass = false;
    int32_t FListPos = 0;
    bool FNewPage = false;
    bool FNewPageRepeat = false;
    TKelBandState FBandState;
    bool FContinued = false;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    TKelBorderType FBorderType = btNone;
    std::unique_ptr<TKelReserveSpace> FReserveSpace;
    int32_t FOrder = 0;
    TKelBand* FBand = nullptr;
    bool FKeepTogether = false;
    bool FSaveNewPage = false;
    TIvoShadePercent FShade = spNone;
    TIvoDestination FSaveOutputDest = adIvoFile;
    // The last piece began on a fresh page and no label moved on.
    bool FStuckOnFreshPage = false;
    TKelExpressionProperty FPrintWhen{*this, *this, "PrintWhen"};
};

// An extra band printed above or below the band it belongs to.
class TKelSubBand : public TKelBand {
    IVO_CLASS(TKelSubBand, TKelBand)

public:
    using TKelBand::TKelBand;
    bool Above() const { return FAbove; }
    virtual void SetAbove(bool Value);
    TKelBand* GetMainBand() override;

protected:
    bool AcceptsPage(TWinControl* AParent) const override;
    void JoinPageKindList(TKelGrouppage* Page) override;
    void LeavePageKindList(TKelGrouppage* Page) override;

private:
    bool FAbove = false;
};

// A band printed at a fixed place on every page, before or after the content.
class TKelOverlayBand : public TKelBand {
    IVO_CLASS(TKelOverlayBand, TKelBand)

public:
    using TKelBand::TKelBand;
    bool First() const { return FFirst; }
    virtual void SetFirst(bool Value);
    int32_t TopOffset() const { return FTopOffset; }
    void SetTopOffset(int32_t Value) { FTopOffset = Value; }
    int32_t LeftOffset() const { return FLeftOffset; }
    void SetLeftOffset(int32_t Value) { FLeftOffset = Value; }
    bool UseMargins() const { return FUseMargins; }
    void SetUseMargins(bool Value) { FUseMargins = Value; }

protected:
    bool AcceptsPage(TWinControl* AParent) const override;
    void JoinPageKindList(TKelGrouppage* Page) override;
    void LeavePageKindList(TKelGrouppage* Page) override;

private:
    bool FFirst = true;
    int32_t FTopOffset = 0;
    int32_t FLeftOffset = 0;
    bool FUseMargins = true;
};

// A band repeated once per record of its own data set.
class TKelSubDataBand : public TKelBand {
    IVO_CLASS(TKelSubDataBand, TKelBand)

public:
    explicit TKelSubDataBand(TComponent* AOwner);
    ~TKelSubDataBand() override;
    TKelBand* GetMainBand() override;
    TKelDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TKelDataRange Value) { FDataRange = Value; }
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool Value) { FCloseDataSet = Value; }
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
    // The data source's data set; nil without one.
    TDataSet* DataSet() const { return FDataLink->DataSet(); }
    TDataLink* DataLink() const { return FDataLink.get(); }
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool Value) { FDataIsFinished = Value; }

    // The band's record loop: positions on the first record (or lets
    // OnDataStart do it), moves on, and finishes.
    void DataStart();
    void DataSkip();
    void DataFinish();
    void AfterDataSkip();
    bool DoOnDataFilter();

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DefineProperties(TFiler& Filer) override;
    // On the design surface repeating is set up otherwise: the flag stays off.
    void SetNewPageRepeat(bool Value) override;

    TNotifyEvent OnDataStart;
    TNotifyEvent OnDataSkip;
    TNotifyEvent OnDataFinish;
    TKelBandAfterSkipEvent OnAfterDataSkip;
    TKelDataFilterEvent OnDataFilter;

protected:
    bool AcceptsPage(TWinControl* AParent) const override;
    void JoinPageKindList(TKelGrouppage* Page) override;
    void LeavePageKindList(TKelGrouppage* Page) override;

private:
    std::unique_ptr<TDataLink> FDataLink;
    bool FDataIsFinished = false;
    TKelDataRange FDataRange = drAllRecords;
    bool FCloseDataSet = false;
    // The position of the data set's current record, counted from 1 at
    // DataStart, for naming a record that cannot be read.
    int64_t FRecordNo = 0;
};

// Printed once before the records of the sub-data band it belongs to.
class TKelDataHeadBand : public TKelBand {
    IVO_CLASS(TKelDataHeadBand, TKelBand)

public:
    using TKelBand::TKelBand;
    TKelBand* GetMainBand() override;

protected:
    bool AcceptsPage(TWinControl* AParent) const override;
    void JoinPageKindList(TKelGrouppage* Page) override;
    void LeavePageKindList(TKelGrouppage* Page) override;
};

// Printed once after the records of the sub-data band it belongs to.
class TKelDataFootBand : public TKelDataHeadBand {
    IVO_CLASS(TKelDataFootBand, TKelDataHeadBand)

public:
    using TKelDataHeadBand::TKelDataHeadBand;
};

}  // namespace ivo
#pragma GCC visibility pop
