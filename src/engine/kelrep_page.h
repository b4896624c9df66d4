#pragma once

// A report's page: its bands, groups, levels and lists, the page loop and
// the state of a run; and the designer's interface to a report.

#include "engine/ivods.h"
#include "engine/ivopage.h"
#include "engine/kelrep_design.h"
#include "engine/kelrep_band.h"
#include "engine/kelrep_group.h"
#include "engine/kelrep_types.h"
#include "engine/kelwin.h"
#include "output/ivofile.h"
#include "host/controls.h"
#include "host/db.h"
#include "host/windows.h"
#include "labels/kelctrl.h"
#include "output/ivofile.h"
#include "output/ivoout.h"
#include "printing/psetup.h"
#include "values/kelvar.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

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

    // --- The design surface ---
    // The page manager window of the design-time tools; the page frees it
    // when it goes.
    TForm* PageManager() const { return FPageManager; }
    void SetPageManager(TForm* Value);
    // The strip under each band, at the band's index in Bands; empty off
    // the design surface.
    const std::vector<TKelBandHead*>& BandHeads() const { return FBandHeads; }
    // Stacks the bands with their heads, one under the other.
    void ArrangeBands();
    // Whether the page may be destroyed now (see TKelBand::OkDelete).
    bool OkDelete() const;
    bool GetAllowDelete() const { return OkDelete(); }
    // How the page manager deletes: allowed for this once; a failure keeps
    // the page and leaves AllowDelete cleared.
    void SafeDelete();
    // Deletes every group the page holds, each safely.
    void DeleteAllGroups();
    // On the design surface the page's bounds follow the report's.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Loaded() override;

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
    int32_t PageNumber() const override { return FPageNumber; }
    int32_t PagesPrinted() const { return FPagesPrinted; }
    int32_t PgNum() const { return FPgNum; }
    // Pages of the last generation; with TwoPass, known during the second.
    int32_t PageCount() const override { return FPageCount; }
    // The record count behind the percentage is taken the first time
    // either is asked for: a run nobody watches never counts its records.
    float PercentDone() const;
    int32_t Skipped() const { return FSkipped; }
    int32_t Records() const;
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
    // What labels reported while the report ran (each once): a bar code whose
    // data it cannot encode, for one. A run starts with none.
    void ReportProblem(const QString& Text) override
    {
        if (!FProblems.contains(Text))
            FProblems << Text;
    }
    const QStringList& Problems() const { return FProblems; }
    void ClearProblems() { FProblems.clear(); }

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
    // Given to the page file of every run that records one: told of each
    // page as it is finished, so that it can be written out while the run
    // goes on. Not an event of the form.
    TIvoPageFinishedEvent OnPageRecorded;

protected:
    void ValidateFree() override;
    void BeforeDestruction() override;
    void WndProc(TMessage& Message) override;
    void ScrollPositionChanged() override;

private:
    bool DesignSurface() const;
    void SyncBandHeads();
    void DropBandHead(TKelBand* Band);
    void FreeBandHeads();
    void FreePageManager();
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
    QStringList FProblems;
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
    TForm* FPageManager = nullptr;
    std::vector<TKelBandHead*> FBandHeads;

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
    void CountPendingRecords() const;
    void UpdatePercentDone() const;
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
    mutable float FPercentDone = 0;
    int32_t FSkipped = 0;
    mutable int32_t FRecords = 0;
    // DataStart would have counted the records; nobody has asked yet.
    mutable bool FRecordsPending = false;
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

}  // namespace ivo
#pragma GCC visibility pop
