#pragma once

#include "host/controls.h"
#include "host/sets.h"
#include "labels/kelctrl.h"
#include "output/ivoout.h"
#include "engine/ivods.h"
#include "engine/ivopage.h"
#include "engine/kelwin.h"
#include "host/db.h"
#include "printing/psetup.h"
#include "values/kelvar.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace ivo {

class TIvoOutput;
class TKelReport;
class TKelPage;
class TKelGrouppage;
class TKelBand;
class TKelGroup;

enum TKelPageStateFlag : uint8_t { psArrangeBands, psUpdateVarList, psInsertBand };
using TKelPageState = TSet<TKelPageStateFlag>;
enum TKelOutputType : uint8_t { otNormal, otRichText };
enum TKelStatus : uint8_t { ssBegin, ssEnd, ssPrinting, ssNoWhere, ssGenerating };
enum TKelDataRange : uint8_t { drAllRecords, drSingleRecord };
enum TKelGroupPageStateFlag : uint8_t {
    gpsPrintHead, gpsPrintPageHead, gpsPrintDetail, gpsPrintPageFoot, gpsPrintFoot,
    gpsPrintRepeats, gpsPrintGroupHead, gpsPrintGroupFoot, gpsPrintOverLays,
};
using TKelGroupPageState = TSet<TKelGroupPageStateFlag>;
enum TKelBandStateFlag : uint8_t { bsPrinting };
using TKelBandState = TSet<TKelBandStateFlag>;
enum TKelVersion : uint8_t { vIVO1_0 };
enum TKelBtnDest : uint8_t { bdPrinter, bdScreen, bdDefault };
enum TKelBtnPrompt : uint8_t { bpPrompt, bpNoPrompt, bpDefault };
enum TKelBtnDataRange : uint8_t { brAllRecords, brSingleRecord, brDefault };

using TKelBandPrintEvent = std::function<void(TKelBand* Band)>;
using TKelPrintWhenEvent = std::function<void(TKelBand* Band, bool& Result)>;
using TKelReportPrintEvent = std::function<void(TKelReport* Report)>;
using TKelPromptPrintEvent = std::function<void(TKelPage* Page, bool& Result)>;
using TKelOnUpdateStatus = std::function<void(TKelPage* Page, TKelStatus Stat)>;
using TKelDataFilterEvent = std::function<void(TPersistent* Sender, bool& Result)>;
// IvoOutput is the run's output, whose printer setup the handler may change.
using TKelOnNewPage = std::function<void(TKelGrouppage* Page, TIvoOutput* IvoOutput, int32_t PageNum)>;
using TKelPageAfterSkipEvent = std::function<void(TKelGrouppage* Page)>;
using TKelOnBeforeNewPage = std::function<void(TKelPage* Page, bool& DoNewPage)>;
using TKelBandAfterSkipEvent = std::function<void(TKelBand* Band)>;
using TKelOverrideEvent = std::function<void(TKelPage* Page)>;
using TKelOnBeforeRunEvent = std::function<void(TPersistent* PageSetup)>;
using TKelOverridePromptEvent = std::function<void(TKelPage* Page, bool& Result)>;

// Application-wide replacements of the built-in preview, status and prompt
// windows; the page's OnPreview and the report's OnPromptPrint come first.
extern TKelOverrideEvent CustomPreview;
extern TKelOverrideEvent CustomStatus;
extern TKelOverridePromptEvent CustomPrompt;

// Called for every report created on the design surface; the design-time
// tools install it.
using TKelDesignCreate = void (*)(TKelReport* Report);
extern TKelDesignCreate KelDesignCreate;

// Page space, in output pixels. PageBottom is the printable height plus the
// top margin; FootHeight the page footer's height.
// The room above the page footer at YPos.
inline int64_t KelAvailableSpace(int32_t PageBottom, int32_t FootHeight, int32_t YPos)
{
    return int64_t(PageBottom) - FootHeight - YPos;
}
// A height fits when it ends strictly above the page footer, so a band as
// tall as the available space does not fit.
inline bool KelHeightFits(int32_t YPos, int32_t Height, int32_t FootHeight, int32_t PageBottom)
{
    return int64_t(YPos) + Height + FootHeight < PageBottom;
}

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
class TKelBand : public TCustomPanel, public TKelLabelBand {
    IVO_CLASS(TKelBand, TCustomPanel)

public:
    explicit TKelBand(TComponent* AOwner);
    ~TKelBand() override;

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
    void InsertLabel(TControl* Label) override;
    void RemoveLabel(TControl* Label) override;
    TKelLabelPage* LabelPage() const override;

    int32_t ListPos() const { return FListPos; }
    void SetListPos(int32_t Value) { FListPos = Value; }
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool Value) { FAllowDelete = Value; }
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

protected:
    void BeforeDestruction() override;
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

// A group: its break variable, header band and footer band.
class TKelGroup : public TControl {
    IVO_CLASS(TKelGroup, TControl)

public:
    explicit TKelGroup(TComponent* AOwner);

    TKelGrouppage* Page() const;
    // Refuses (silently) any parent that is not a group page.
    void SetParent(TWinControl* AParent) override;
    // A group keeps its bounds at 0, 0, 0, 0.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {}
    void SetName(const QString& NewName) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    TKelBand* Header() const { return FHeader; }
    void SetHeader(TKelBand* Value) { FHeader = Value; }
    TKelBand* Footer() const { return FFooter; }
    void SetFooter(TKelBand* Value) { FFooter = Value; }
    bool ShowHead() const { return FShowHead; }
    bool ShowFoot() const { return FShowFoot; }
    bool Broken() const { return FBroken; }
    void SetBroken(bool Value) { FBroken = Value; }
    const QString& GroupName() const { return FGroupName; }
    virtual void SetGroupName(const QString& Value) { FGroupName = Value; }
    int32_t Level() const { return FLevel; }
    // Level := Pos and GroupName := "Group: " + Pos.
    virtual void SetLevel(int32_t Pos);
    // Stores the level without renaming (used while ordering and reading).
    void StoreLevel(int32_t Value) { FLevel = Value; }
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool Value) { FAllowDelete = Value; }

    // Broken := the break variable's text changed since its last update
    // (exact comparison), then OnCheckBroken may change it.
    bool CheckBroken();
    bool IsBroken() { return CheckBroken(); }
    // Print the header or footer band alone, with its plain Print.
    void PrintHead(TKelPage* Page);
    void PrintFoot(TKelPage* Page);

    // Creates the header and footer bands, each with its own level, on BandParent.
    void AddBands(TWinControl* BandParent);
    // Removes and frees the header and footer bands and their levels.
    void DeleteBands();

    TNotifyEvent OnCheckBroken;

    void DefineProperties(TFiler& Filer) override;

protected:
    void BeforeDestruction() override;

private:
    void ApplyNameToBands();

    TKelVar* FVariable = nullptr;
    TKelBand* FHeader = nullptr;
    TKelBand* FFooter = nullptr;
    bool FShowHead = true;
    bool FShowFoot = true;
    bool FBroken = false;
    int32_t FLevel = 0;
    QString FGroupName;
    bool FAllowDelete = false;
};

// Designer interface of a report; every operation does nothing until the
// design-time tools install their own.
class TKelRptDsgn {
public:
    virtual ~TKelRptDsgn() = default;
    virtual void UpdatePageManager(TKelPage* Page) {}
    virtual void UpdateRulers(TKelPage* Page) {}
    virtual void SetMinMax(TKelReport* Report) {}
    // The page manager of the design surface: created on demand, then told
    // to refill the page's data-source lists, that the variable list was
    // rebuilt, or that a variable changed.
    virtual void CreatePageManager(TKelPage* Page) {}
    virtual void RefreshDataLists(TKelPage* Page) {}
    virtual void VarListUpdated(TKelPage* Page) {}
    virtual void VarChanged(TKelPage* Page) {}
};

// The page base class: bands, groups, levels and the page's lists.
//
// Element lists (labels, variables, totals, bands, levels, groups, the four
// band-kind lists) are empty until their first insertion and become empty
// again when their last element leaves; an empty list is the "no list" state.
class TKelPage : public TScrollBox, public TKelVarPage, public TKelLabelPage {
    IVO_CLASS(TKelPage, TScrollBox)

public:
    explicit TKelPage(TComponent* AOwner);
    ~TKelPage() override;

    TKelReport* Report() const { return FReport; }
    // Refuses (silently) any parent that is not a report.
    void SetParent(TWinControl* AParent) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    const std::vector<TKelBand*>& Bands() const { return FBands; }
    const std::vector<TKelLevel*>& Levels() const override { return FLevels; }
    TKelLevel* DetailLevel() const override;
    TKelLevel* ReportHeaderLevel() const override;
    TKelLevel* PageHeaderLevel() const override;
    bool ActivateDataSource(TDataSource* DataSource) override;
    TIvoDataSourceManager* DataSourceManager() const { return FDataSourceManager.get(); }
    // Owned; its page reference points back here.
    TKelPageSetup* PageSetup() const { return FPageSetup.get(); }
    const std::vector<TKelGroup*>& Groups() const { return FGroups; }
    const std::vector<TControl*>& Labels() const { return FLabels; }
    const std::vector<TKelVar*>& VarList() const { return FVars; }
    const std::vector<TKelVar*>& TotalVars() const { return FTotalVars; }
    const std::vector<TKelBand*>& SubBands() const { return FSubBands; }
    const std::vector<TKelBand*>& SubDataBands() const { return FSubDataBands; }
    const std::vector<TKelBand*>& DataHFBands() const { return FDataHFBands; }
    const std::vector<TKelBand*>& OverLayBands() const { return FOverLayBands; }
    const std::vector<std::vector<TKelBand*>>& PageList() const { return FPageList; }
    const std::vector<TKelBand*>& MainList() const { return FMainList; }
    const std::vector<TKelBand*>& OverLayList() const { return FOverLayList; }

    virtual void InsertBand(TKelBand* Band);
    virtual void RemoveBand(TKelBand* Band);
    void InsertLevel(TKelLevel* Level) override;
    void RemoveLevel(TKelLevel* Level) override;
    virtual void InsertGroup(TKelGroup* Group);
    virtual void RemoveGroup(TKelGroup* Group);
    void InsertLabel(TControl* Label) override;
    void RemoveLabel(TControl* Label) override;
    // The print position in output pixels: the top-left corner of the band
    // being printed.
    int32_t XPos() const override { return FxPos; }
    void SetXPos(int32_t Value) { FxPos = Value; }
    int32_t YPos() const override { return FyPos; }
    void SetYPos(int32_t Value) { FyPos = Value; }
    // The output of the current run, lent by the report; nil outside a run.
    TIvoOutput* PrintTo() const { return FPrintTo; }
    void SetPrintTo(TIvoOutput* Value) { FPrintTo = Value; }
    TIvoCanvas* LabelCanvas() const override;
    void InsertVar(TKelVar* Var, bool IsTotal) override;
    void RemoveVar(TKelVar* Var) override;
    void VarChanged(TKelVar* Var) override;
    void InsertSubBand(TKelBand* Band);
    void RemoveSubBand(TKelBand* Band);
    void InsertSubDataBand(TKelBand* Band);
    void RemoveSubDataBand(TKelBand* Band);
    void InsertDataHFBand(TKelBand* Band);
    void RemoveDataHFBand(TKelBand* Band);
    void InsertOverLayBand(TKelBand* Band);
    void RemoveOverLayBand(TKelBand* Band);

    TKelBand* Head() const { return FHead; }
    void SetHead(TKelBand* Value) { FHead = Value; }
    TKelBand* PageHead() const { return FPageHead; }
    void SetPageHead(TKelBand* Value) { FPageHead = Value; }
    TKelBand* Detail() const { return FDetail; }
    void SetDetail(TKelBand* Value) { FDetail = Value; }
    TKelBand* PageFoot() const { return FPageFoot; }
    void SetPageFoot(TKelBand* Value) { FPageFoot = Value; }
    TKelBand* Foot() const { return FFoot; }
    void SetFoot(TKelBand* Value) { FFoot = Value; }

    // Creates the five main bands, each with a level of its own.
    void AddMainBands();
    // Puts the bands into print-tree order; see the implementation.
    virtual void OrderBands();
    // Builds the band families of a run.
    void MakeList();
    void MakeBandList(TKelBand* Band);
    // The height of Band's family, counting only bands that print.
    int32_t GetBandListHeight(TKelBand* Band);

    int32_t Order() const { return FOrder; }
    // Order := Pos and PageName := "Page: " + Pos.
    virtual void SetOrder(int32_t Pos);
    void StoreOrder(int32_t Value) { FOrder = Value; }
    const QString& PageName() const { return FPageName; }
    virtual void SetPageName(const QString& Value) { FPageName = Value; }

    TKelPageState PageState() const { return FPageState; }
    bool ClipLabels() const override { return FClipLabels; }
    void SetClipLabels(bool Value) { FClipLabels = Value; }
    TKelBorderType BorderType() const { return FBorderType; }
    void SetBorderType(TKelBorderType Value) { FBorderType = Value; }
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool Value) { FAllowDelete = Value; }
    // The report's design resolution; the screen's without a report.
    int PixelsPerInch() const override;

    // Tells the page manager of the design surface; nothing outside it.
    void UpdatePageManager();

    bool TwoPass() const { return FTwoPass; }
    void SetTwoPass(bool Value) { FTwoPass = Value; }
    TKelOutputType OutputType() const { return FOutputType; }
    void SetOutputType(TKelOutputType Value) { FOutputType = Value; }
    // The page file written for the file destination; empty writes none.
    const QString& IvoFileName() const { return FIvoFileName; }
    void SetIvoFileName(const QString& Value) { FIvoFileName = Value; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    const QString& RtfFile() const { return FRtfFile; }
    void SetRtfFile(const QString& Value) { FRtfFile = Value; }
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool Value) { FCloseDataSet = Value; }
    TKelDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TKelDataRange Value) { FDataRange = Value; }
    bool OmitLastPgFt() const { return FOmitLastPgFt; }
    void SetOmitLastPgFt(bool Value) { FOmitLastPgFt = Value; }
    bool CloseDataSources() const { return FCloseDataSources; }
    void SetCloseDataSources(bool Value) { FCloseDataSources = Value; }
    bool NoDataQuit() const { return FNoDataQuit; }
    void SetNoDataQuit(bool Value) { FNoDataQuit = Value; }
    bool NoRecordCount() const { return FNoRecordCount; }
    void SetNoRecordCount(bool Value) { FNoRecordCount = Value; }
    bool GroupPageBreaks() const { return FGroupPageBreaks; }
    void SetGroupPageBreaks(bool Value) { FGroupPageBreaks = Value; }
    // Data-source names that get no guide on the design surface.
    const QStringList& NoDsgList() const { return FNoDsgList; }
    void SetNoDsgList(const QStringList& Value) { FNoDsgList = Value; }

    // The master data: the data source's data set, else DataSet set directly.
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
    TDataSet* DataSet() const;
    // Not owned; the page hears of its removal, whoever owns it.
    void SetDataSet(TDataSet* Value);
    TPen* Pen() const { return FPen.get(); }

    // --- Data-source guides (design time) ---
    const std::vector<TKelDSGuide*>& DataSourceList() const { return FDataSourceList; }
    void InsertDataSourceGuide(TKelDSGuide* Guide);
    void RemoveDataSourceGuide(TKelDSGuide* Guide);
    // Every data source visible to the report and its full name, filled by
    // the design tools.
    const std::vector<TDataSource*>& FullDSList() const { return FFullDSList; }
    const QStringList& FullDSNames() const { return FFullDSNames; }
    void SetFullDSLists(const std::vector<TDataSource*>& Sources, const QStringList& Names);
    bool InUpdateDataLists() const { return FInUpdateDataLists; }
    bool LetUpdateDataList() const { return FLetUpdateDataList; }
    void SetLetUpdateDataList(bool Value) { FLetUpdateDataList = Value; }
    // The guide of the data source named FullDSName (any case); nil when none.
    TKelDSGuide* GetDataSourceGuide(const QString& FullDSName) const;
    // On the design surface: a guide for DataSource at the detail level.
    virtual void AddDataSource(TDataSource* DataSource);
    void UpdateDataLists();
    // On the design surface: rebuild the variable list once pending work is done.
    void PostUpdateVarlist();
    virtual void UpdateVarList();
    virtual void Redraw() { Invalidate(); }

    // --- Geometry of a run, in output pixels ---
    // The page setup's printable width and height at PixelsPerInch.
    int32_t PageWidth() const;
    int32_t PageHeight() const;
    int32_t LeftMarginPx() const;
    int32_t TopMarginPx() const;
    // Print position relative to the margins.
    void Position(int32_t X, int32_t Y);
    TKelUnits Units() const { return FPageSetup->Units(); }
    // Drawing relative to the print position, only inside the print range.
    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);
    void FillRect(const TRect& Rect);

    // --- Run state ---
    bool Printing() const { return FPrinting; }
    bool AbortPrinting() const { return FAbortPrinting; }
    void SetAbortPrinting(bool Value) { FAbortPrinting = Value; }
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool Value) { FDataIsFinished = Value; }
    int32_t PageNumber() const { return FPageNumber; }
    int32_t PagesPrinted() const { return FPagesPrinted; }
    int32_t PgNum() const { return FPgNum; }
    // Pages of the last generation; with TwoPass, known during the second.
    int32_t PageCount() const { return FPageCount; }
    float PercentDone() const { return FPercentDone; }
    int32_t Skipped() const { return FSkipped; }
    int32_t Records() const { return FRecords; }
    TKelGroupPageState GroupPageState() const { return FGroupPageState; }
    int32_t AtGroupLevel() const { return FAtGroupLevel; }
    int32_t LastPagePos() const { return FLastPagePos; }
    bool FirstNewPage() const { return FFirstNewPage; }
    int32_t PFHeight() const { return FPFHeight; }
    bool Continuous() const { return FContinuous; }
    TIvoCanvas* Canvas() const { return FCanvas; }
    TKelPreviewWindow* IvoViewer() const { return FIvoViewer; }
    TKelPrintPlayer* IvoPrinter() const { return FIvoPrinter; }
    TKelRtfWriter* Rtf() const { return FRtf.get(); }
    // The recording of the last run to the screen that OnPreview or
    // CustomPreview showed; the caller takes it over. Nil when none.
    std::unique_ptr<TIvoIvoFile> TakeIvoFile() { return std::move(FRecording); }
    const std::vector<TKelBand*>& PrintList() const { return FPrintList; }
    const std::vector<TKelBand*>& PrintDataList() const { return FPrintDataList; }
    const std::vector<TKelLevel*>& UpdateBandLevelList() const { return FUpdateBandLevelList; }
    // Inside the print range. Past a set range end it also stops the run.
    bool PrintOk();
    bool RichTextOutput() const override { return FOutputType == otRichText; }
    bool TextDriverCompatibility() const override { return FPageSetup->TextDriverCompatibility(); }

    // --- Document operations of a pass ---
    void PageStart();
    void PageEnd();
    void BeginDoc();
    void EndDoc();
    void Preview();
    void PrintingStatus();
    // The preview window's abort: stop generating, keep what was made.
    void AbortGeneration();
    virtual void UpdateStatus(TKelStatus Stat);
    // Prints the labels whose parent is the page itself, at the print
    // position and with the page's height; it does not run the report.
    virtual void Run();

    // --- The page loop ---
    bool InitReport();
    void StartReport();
    // One record; the report calls it while Printing.
    void Process();
    void EndReport();
    void UnInitReport();
    virtual void NewPage();
    void PrintPageFoot();
    virtual void PrintOverLays(bool First);
    void PrintBorder();
    void PrintGroupHeads(int32_t GroupLevel);
    void PrintGroupFeet(int32_t GroupLevel);
    void PrintNewPageRepeats();
    void PrintRepeats(TKelBand* B);
    void RepeatPrintBandList(TKelBand* B);
    void RepeatPrintBand(TKelBand* B);

    // --- Master data ---
    void DataStart();
    void DataSkip();
    void DoSkip();
    void DataFinish();
    void AfterDataSkip();
    bool DoOnDataFilter();

    // --- Variables and totals ---
    void UpdateDataLevel(TKelLevel* L);
    void ReverseUpdateDataLevel(TKelLevel* L);
    void ResetDataLevel(TKelLevel* L);
    void ResetTotalLevel(TKelLevel* L);
    void VarMarkUpdate(TKelLevel* L, TKelUpdateMode Mode);
    // UpdateLast on every variable of L.
    virtual void UpdateVars(TKelLevel* L);
    // UpdateData on every variable of the page.
    void UpdateData();
    // A label of the page shows Var, a total totals it or a group breaks on it.
    bool VarUsed(const TKelVar* Var) const;
    virtual void AddUpdateBand(TKelBand* B);
    // After B's family printed: its level's totals restart.
    void CloseBand(TKelBand* B);

    // --- Bands and page space ---
    void PrintBandList(TKelBand* B, bool PageFootBand = false);
    void PrintBand(TKelBand* B, bool PageFootBand = false);
    void CheckHeight(int32_t nH);
    void CheckBandHeight(TKelBand* B);
    void BandListSaveNewPage(TKelBand* B, bool Restore);
    int32_t GetPageFootHeight() const;

    void DefineProperties(TFiler& Filer) override;

    TNotifyEvent OnPreview;
    TKelOnUpdateStatus OnUpdateStatus;
    TNotifyEvent OnUpdate;
    TNotifyEvent OnDataStart;
    TNotifyEvent OnDataSkip;
    TNotifyEvent OnDataFinish;
    TKelDataFilterEvent OnDataFilter;
    TNotifyEvent OnNoData;
    TKelOnNewPage OnNewPage;
    TKelOnBeforeNewPage OnBeforeNewPage;
    TKelPageAfterSkipEvent OnAfterDataSkip;

protected:
    void BeforeDestruction() override;

private:
    TKelBand* MakeMainBand(const QString& BandName, const QString& Stem, int Height, bool HeaderLevel,
                           bool Visible, int Top);
    void AddSubBand(TKelBand* B, std::vector<TKelBand*>& Ordered);
    void AddBand(TKelBand* B, std::vector<TKelBand*>& Ordered);
    void AddInOrder(std::vector<TKelBand*> Members, bool LaterWinsTies, std::vector<TKelBand*>& Ordered,
                    bool AsSubBands);

    TKelReport* FReport = nullptr;
    std::vector<TControl*> FLabels;
    TIvoOutput* FPrintTo = nullptr;
    int32_t FxPos = 0;
    int32_t FyPos = 0;
    std::vector<TKelVar*> FVars;
    std::vector<TKelVar*> FTotalVars;
    std::vector<TKelBand*> FBands;
    std::vector<TKelLevel*> FLevels;
    bool FAllowDelete = false;
    bool FClipLabels = false;
    QString FPageName;
    int32_t FOrder = 0;
    TKelPageState FPageState;
    TKelBorderType FBorderType = btNone;
    TKelBand* FDetail = nullptr;
    TKelBand* FHead = nullptr;
    TKelBand* FFoot = nullptr;
    TKelBand* FPageHead = nullptr;
    TKelBand* FPageFoot = nullptr;
    std::vector<TKelGroup*> FGroups;
    std::vector<std::vector<TKelBand*>> FPageList;
    std::vector<TKelBand*> FMainList;
    std::vector<TKelBand*> FSubBands;
    std::vector<TKelBand*> FSubDataBands;
    std::vector<TKelBand*> FDataHFBands;
    std::vector<TKelBand*> FOverLayBands;
    std::vector<TKelBand*> FOverLayList;
    bool FTwoPass = false;
    TKelOutputType FOutputType = otNormal;
    QString FIvoFileName;
    QString FDescription;
    QString FRtfFile;
    bool FCloseDataSet = false;
    TKelDataRange FDataRange = drAllRecords;
    bool FOmitLastPgFt = false;
    bool FCloseDataSources = true;
    bool FNoDataQuit = false;
    bool FNoRecordCount = false;
    bool FGroupPageBreaks = false;
    QStringList FNoDsgList;
    std::unique_ptr<TIvoDataSourceManager> FDataSourceManager = std::make_unique<TIvoDataSourceManager>();
    std::unique_ptr<TKelPageSetup> FPageSetup;
    std::unique_ptr<TDataLink> FDataLink = std::make_unique<TDataLink>();
    TDataSet* FDataSet = nullptr;
    std::vector<TKelDSGuide*> FDataSourceList;
    std::vector<TDataSource*> FFullDSList;
    QStringList FFullDSNames;
    bool FInUpdateDataLists = false;
    bool FLetUpdateDataList = true;
    // Cleared when the page goes, so that a posted rebuild finds it gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::unique_ptr<TPen> FPen = std::make_unique<TPen>();

    // Run state.
    friend class TKelReport;
    friend class TKelBand;
    friend class TKelSubDataBand;
    void RemoveUpdateLevel(TKelLevel* L);
    // UpdateLast, mark for update, then Fetch on every variable of L.
    void AdvanceLevel(TKelLevel* L, void (TKelVar::*Fetch)());
    void PrintSubDataLoop(TKelSubDataBand* B);
    void RepeatSubDataLoop(TKelSubDataBand* B);
    void RepeatMembers(TKelBand* B);
    bool IsInnermostPrinting(const TKelBand* B) const;
    int RecordCount() const;
    void ClosePage();
    void StartNewOutputPage();
    // The first pass of a two-pass run, which only counts the pages.
    bool CountingPass() const;
    template <typename Step>
    void WithState(TKelGroupPageStateFlag Flag, Step&& Do);

    bool FPrinting = false;
    bool FInProcess = false;
    bool FFirstTime = true;
    bool FDataIsFinished = false;
    bool FAbortPrinting = false;
    int32_t FPageNumber = 0;
    int32_t FPagesPrinted = 0;
    int32_t FPgNum = 0;
    int32_t FPageCount = 0;
    float FPercentDone = 0;
    int32_t FSkipped = 0;
    int32_t FRecords = 0;
    TKelUnits FSaveUnits = unitInches;
    TIvoCanvas* FCanvas = nullptr;
    TKelPreviewWindow* FIvoViewer = nullptr;
    TKelPrintPlayer* FIvoPrinter = nullptr;
    std::unique_ptr<TKelRtfWriter> FRtf;
    std::unique_ptr<TIvoIvoFile> FRecording;
    bool FContinuous = false;
    bool FFirstNewPage = true;
    bool FFirstBorder = true;
    bool FPrintedHead = false;
    int32_t FLastPagePos = 0;
    int32_t FPFHeight = 0;
    TKelGroupPageState FGroupPageState;
    int32_t FAtGroupLevel = -1;
    std::vector<TKelBand*> FPrintDataList;
    std::vector<TKelBand*> FPrintList;
    std::vector<TKelLevel*> FUpdateBandLevelList;
    bool FListsBuilt = false;
};

// The class of every page the system creates, and the only parent that sub
// bands, overlays, sub-data bands, data head and foot bands and groups accept.
class TKelGrouppage : public TKelPage {
    IVO_CLASS(TKelGrouppage, TKelPage)

public:
    using TKelPage::TKelPage;
};

// The report component: holds the pages and runs them.
class TKelReport : public TScrollBox {
    IVO_CLASS(TKelReport, TScrollBox)

public:
    explicit TKelReport(TComponent* AOwner);
    ~TKelReport() override;

    const std::vector<TKelPage*>& Pages() const { return FPages; }
    TKelPage* Page() const { return FPage; }
    void InsertPage(TKelPage* APage);
    void RemovePage(TKelPage* APage);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Creates a group page owned by the report's owner, named from "ReportPage".
    TKelGrouppage* ToolAddPage();

    TKelRptDsgn* RepDesign() const { return FRepDesign.get(); }
    void SetRepDesign(std::unique_ptr<TKelRptDsgn> Value) { FRepDesign = std::move(Value); }

    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    bool Prompt() const { return FPrompt; }
    void SetPrompt(bool Value) { FPrompt = Value; }
    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool Value) { FAutoRun = Value; }
    bool SuppressStatus() const { return FSuppressStatus; }
    void SetSuppressStatus(bool Value) { FSuppressStatus = Value; }
    bool Minimized() const { return FMinimized; }
    void SetMinimized(bool Value) { FMinimized = Value; }
    TKelVersion Version() const { return FVersion; }

    int32_t STop() const { return FSTop; }
    int32_t SLeft() const { return FSLeft; }
    int32_t SWidth() const { return FSWidth; }
    int32_t SHeight() const { return FSHeight; }
    int32_t MTop() const { return FMTop; }
    int32_t MLeft() const { return FMLeft; }
    TAlign SAlign() const { return FSAlign; }

    // --- Running ---
    // Runs the report to the end; raises ExceptionText when printing failed.
    void Run();
    bool InitReport();
    // One step: a record of the page, or the end of a pass.
    void ProcessReport();
    // Starts a pass.
    void Process();
    void EndReport();
    // Stops generating after the current record, keeping what was made.
    void AbortReport();
    virtual bool PromptPrint(TKelPage* Page);
    virtual void BeforePrint();
    virtual void AfterPrint();
    void UpdateStatus(int32_t PageNumber);

    bool Printing() const { return FPrinting; }
    int32_t PassCount() const { return FPassCount; }
    int32_t Pass() const { return FPass; }
    bool CancelPrintJob() const { return FCancelPrintJob; }
    void SetCancelPrintJob(bool Value) { FCancelPrintJob = Value; }
    TKelPage* GroupPage() const { return FGroupPage; }
    TIvoOutput* PrintTo() const { return FPrintTo.get(); }
    const QString& ExceptionText() const { return FExceptionText; }
    bool DesignPreview() const { return FDesignPreview; }
    void SetDesignPreview(bool Value) { FDesignPreview = Value; }

    TKelPromptPrintEvent OnPromptPrint;
    TKelReportPrintEvent OnBeforePrint;
    TKelReportPrintEvent OnAfterPrint;

    void DefineProperties(TFiler& Filer) override;

private:
    friend class TKelPage;
    bool ShowsStatus() const;
    void ShowStatus();
    void EndPass();
    void ForgetStatusWindow();
    // Keeps the first error that ends a step of the run for Run to raise,
    // and shows it once through the application's exception handler.
    void KeepRunError(const std::exception& E);
    // Refuses a page setup that leaves no room to print, naming its values.
    void CheckPrintableArea() const;
    bool Designing() const;

    bool FPrinting = false;
    int32_t FPassCount = 1;
    int32_t FPass = 0;
    bool FCancelPrintJob = false;
    TKelPage* FGroupPage = nullptr;
    std::unique_ptr<TIvoOutput> FPrintTo;
    std::unique_ptr<TKelPageSetup> FSaveSetup;
    TKelStatusWindow* FStatusWin = nullptr;
    TKelOnUpdateStatus FSavedOnUpdateStatus;
    QString FExceptionText;
    bool FSavePrompt = true;
    bool FDesignPreview = false;
    std::unique_ptr<TKelRptDsgn> FRepDesign;
    std::vector<TKelPage*> FPages;
    TKelPage* FPage = nullptr;
    bool FPrompt = true;
    int FPixelsPerInch;
    bool FAutoRun = false;
    int32_t FSTop = 0;
    int32_t FSLeft = 0;
    int32_t FSWidth = 800;
    int32_t FSHeight = 400;
    int32_t FMTop = 0;
    int32_t FMLeft = 0;
    TAlign FSAlign = alNone;
    bool FMinimized = false;
    TKelVersion FVersion = vIVO1_0;
    bool FSuppressStatus = false;
};

// Runs a report from a button; its window comes with the designer.
class TKelReportButton : public TBitBtn {
    IVO_CLASS(TKelReportButton, TBitBtn)

public:
    explicit TKelReportButton(TComponent* AOwner);

    TKelReport* Report() const { return FReport; }
    void SetReport(TKelReport* Value);
    TKelBtnDest Destination() const { return FDestination; }
    void SetDestination(TKelBtnDest Value) { FDestination = Value; }
    TKelBtnPrompt Prompt() const { return FPrompt; }
    void SetPrompt(TKelBtnPrompt Value) { FPrompt = Value; }
    TKelBtnDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TKelBtnDataRange Value) { FDataRange = Value; }

    // Applies the button's choices, runs the report, then the own click.
    void Click() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Refuses (silently) a report, a page or a band as parent.
    void SetParent(TWinControl* AParent) override;

    TKelOnBeforeRunEvent OnBeforeRun;

private:
    TKelReport* FReport = nullptr;
    TKelBtnDest FDestination = bdDefault;
    TKelBtnPrompt FPrompt = bpDefault;
    TKelBtnDataRange FDataRange = brDefault;
};

}  // namespace ivo
