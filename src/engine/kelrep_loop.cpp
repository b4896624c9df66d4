// The page loop of one pass: master data, groups, page breaks, repeats, and
// the variables' update protocol.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/db.h"
#include "host/sysutils.h"
#include "output/ivofile.h"
#include "values/keldata.h"

#include <algorithm>
#include <exception>

namespace ivo {

namespace {

template <typename T>
bool Holds(const std::vector<T*>& List, const T* Item)
{
    return std::find(List.begin(), List.end(), Item) != List.end();
}

TKelTotalvar* AsTotal(TKelVar* Var)
{
    return dynamic_cast<TKelTotalvar*>(Var);
}

// DB variables and totals are the data variables: InitReport initializes them after DataStart has
// reached the first record, and all other variables before it.
bool IsDataVar(const TKelVar* Var)
{
    return dynamic_cast<const TKelDBVar*>(Var) != nullptr || dynamic_cast<const TKelTotalvar*>(Var) != nullptr;
}

const char* const NoDataSourceText =
    "The DataSource property on the TKelGroupPage component is not filled in.  You need to set this "
    "property to let the report know what database to skip thru.  Right click the glasses button, this "
    "selects the TKelGroupPage component.";

}  // namespace

// Runs Move. EAbort and EKelDataError pass through unchanged; any other std::exception becomes an
// EKelDataError naming the data set and record. Example: set "Orders", record 5, message "Orders:
// bad field" gives "Orders, record 5: bad field". Exceptions not derived from std::exception are
// not caught here.
void KelReadRecord(const QString& DataSetName, int64_t RecordNo, const std::function<void()>& Move)
{
    try {
        Move();
    } catch (const EAbort&) {
        throw;
    } catch (const EKelDataError&) {
        throw;
    } catch (const std::exception& E) {
        const auto* ours = dynamic_cast<const Exception*>(&E);
        QString reason = ours ? ours->Message() : QString::fromUtf8(E.what());
        // The data set's own errors often start with its name already.
        const QString named = DataSetName + QLatin1String(": ");
        if (reason.startsWith(named))
            reason.remove(0, named.size());
        throw EKelDataError(QStringLiteral("%1, record %2: %3").arg(DataSetName).arg(RecordNo).arg(reason));
    }
}

// Record 1 is named for the first move. An inactive set's First is called outside KelReadRecord,
// so its error is not rewrapped.
void KelFirstRecord(TDataSet& DataSet)
{
    // A data set that could not be opened fails here as it always did, as
    // an error among the handlers: it has no record to name.
    if (!DataSet.Active())
        DataSet.First();
    else
        KelReadRecord(DataSet.DisplayName(), 1, [&DataSet] { DataSet.First(); });
}

// Runs the handlers through CallGuarded but catches EKelDataError inside it and rethrows it
// afterwards. A data error therefore always escapes to the caller, while other failures are left
// to CallGuarded, whose result is returned.
bool KelCallHandlers(const std::function<void()>& Handlers)
{
    std::exception_ptr dataError;
    const bool ok = CallGuarded([&] {
        try {
            Handlers();
        } catch (const EKelDataError&) {
            dataError = std::current_exception();
        }
    });
    if (dataError)
        std::rethrow_exception(dataError);
    return ok;
}

// The flag is set only while Do runs and is cleared on a normal return and when Do throws; the
// exception is rethrown.
template <typename Step>
void TKelPage::WithState(TKelGroupPageStateFlag Flag, Step&& Do)
{
    FGroupPageState.Include(Flag);
    try {
        Do();
    } catch (...) {
        FGroupPageState.Exclude(Flag);
        throw;
    }
    FGroupPageState.Exclude(Flag);
}

TDataSet* TKelPage::DataSet() const
{
    // A data set reached through the data link takes precedence over the one set directly.
    if (TDataSet* fromSource = FDataLink->DataSet())
        return fromSource;
    return FDataSet;
}

void TKelPage::SetDataSet(TDataSet* Value)
{
    FDataSet = Value;
    if (Value)
        Value->FreeNotification(this);
}

// The first of two passes, the one that only counts pages.
bool TKelPage::CountingPass() const
{
    return FReport && FReport->PassCount() == 2 && FReport->Pass() == 1;
}

// FPgNum must lie in [RangeStart, RangeEnd], and a RangeEnd of 0 means no upper end. Example,
// range 3..5: page 2 gives false, page 4 true, and page 6 false; outside a counting pass page 6
// also sets FAbortPrinting.
bool TKelPage::PrintOk()
{
    if (FPgNum < FPageSetup->RangeStart())
        return false;
    const int32_t rangeEnd = FPageSetup->RangeEnd();
    if (rangeEnd == 0 || FPgNum <= rangeEnd)
        return true;
    // The counting pass goes on to the end: "page N of M" needs every page
    // of the report, not only those up to the range's end.
    if (!CountingPass())
        FAbortPrinting = true;
    return false;
}

// --- Variables and totals ---

void TKelPage::VarMarkUpdate(TKelLevel* L, TKelUpdateMode Mode)
{
    for (TKelVar* var : FVars)
        if (var->UpdateLevel() == L)
            var->SetUpdateMode(Mode);
}

void TKelPage::UpdateVars(TKelLevel* L)
{
    for (TKelVar* var : FVars)
        if (var->UpdateLevel() == L)
            var->UpdateLast();
}

void TKelPage::UpdateData()
{
    for (TKelVar* var : FVars)
        var->UpdateData();
}

bool TKelPage::VarUsed(const TKelVar* Var) const
{
    if (!Var)
        return false;
    const auto shows = [Var](const TControl* Control) {
        if (const auto* label = dynamic_cast<const TKelTVLabel*>(Control))
            return label->Variable() == Var;
        if (const auto* label = dynamic_cast<const TKelTotalvarLabel*>(Control))
            return label->TotalVariable() == Var;
        return false;
    };
    const auto totals = [Var](const TKelVar* Total) {
        const auto* total = dynamic_cast<const TKelTotalvar*>(Total);
        return total && total->Variable() == Var;
    };
    const auto breaks = [Var](const TKelGroup* Group) { return Group->Variable() == Var; };
    return std::any_of(FLabels.begin(), FLabels.end(), shows) ||
           std::any_of(FTotalVars.begin(), FTotalVars.end(), totals) ||
           std::any_of(FGroups.begin(), FGroups.end(), breaks);
}

// A null level does nothing. For the level's variables the order is UpdateLast, then mark
// umNeedUpdate, then Fetch, so each variable keeps its previous value before it takes a new one.
void TKelPage::AdvanceLevel(TKelLevel* L, void (TKelVar::*Fetch)())
{
    if (!L)
        return;
    for (TKelVar* var : FVars)
        if (var->UpdateLevel() == L)
            var->UpdateLast();
    VarMarkUpdate(L, umNeedUpdate);
    for (TKelVar* var : FVars)
        if (var->UpdateLevel() == L)
            (var->*Fetch)();
}

void TKelPage::UpdateDataLevel(TKelLevel* L)
{
    AdvanceLevel(L, &TKelVar::UpdateData);
}

// Same null check as AdvanceLevel. Process calls this after UpdateDataLevel, so the group break
// check can read the next record's values before the variables are reversed.
void TKelPage::ReverseUpdateDataLevel(TKelLevel* L)
{
    if (!L)
        return;
    for (TKelVar* var : FVars)
        if (var->UpdateLevel() == L)
            var->ReverseUpdate();
}

void TKelPage::ResetDataLevel(TKelLevel* L)
{
    AdvanceLevel(L, &TKelVar::ResetData);
}

void TKelPage::ResetTotalLevel(TKelLevel* L)
{
    if (!L)
        return;
    for (TKelVar* var : FTotalVars)
        if (TKelTotalvar* total = AsTotal(var))
            total->ResetLevel(L);
}

// The level is appended even if it is already listed. RemoveUpdateLevel takes out only the first
// occurrence, so each add needs its own remove.
void TKelPage::AddUpdateBand(TKelBand* B)
{
    FUpdateBandLevelList.push_back(B->UpdateLevel());
    UpdateDataLevel(B->UpdateLevel());
}

void TKelPage::RemoveUpdateLevel(TKelLevel* L)
{
    auto found = std::find(FUpdateBandLevelList.begin(), FUpdateBandLevelList.end(), L);
    if (found != FUpdateBandLevelList.end())
        FUpdateBandLevelList.erase(found);
}

// A band with no level does nothing; otherwise every total resets at the level, then updates at
// it.
void TKelPage::CloseBand(TKelBand* B)
{
    TKelLevel* level = B->UpdateLevel();
    if (!level)
        return;
    ResetTotalLevel(level);
    for (TKelVar* var : FTotalVars)
        if (TKelTotalvar* total = AsTotal(var))
            total->UpdateAtlevel(level);
}

// --- Master data ---

int TKelPage::RecordCount() const
{
    // Gives 0 without a data set, and also when the set is inactive and any class in its chain is
    // named TQUERY, compared in upper case.
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return 0;
    for (const TClassInfo* info = &dataSet->ClassInfo(); info; info = info->Parent)
        if (QString::fromLatin1(info->Name).toUpper() == QLatin1String("TQUERY") && !dataSet->Active())
            return 0;
    return dataSet->RecordCount();
}

void TKelPage::CountPendingRecords() const
{
    // The count is taken at most once per DataStart; a count that throws gives 0.
    if (!FRecordsPending)
        return;
    FRecordsPending = false;
    try {
        FRecords = RecordCount();
    } catch (const std::exception&) {
        // Without a count the percentage stays where it is; the run goes on.
        FRecords = 0;
    }
}

void TKelPage::UpdatePercentDone() const
{
    // Only with a known count. The value is capped below 100: 50 of 200 gives 25, and 200 of 200
    // gives 99.
    if (FRecords > 0) {
        float percent = float(FSkipped) / float(FRecords) * 100.0f;
        FPercentDone = percent >= 100.0f ? 99.0f : percent;
    }
}

float TKelPage::PercentDone() const
{
    // Asking for the figure is what triggers the deferred record count.
    if (FRecordsPending) {
        CountPendingRecords();
        UpdatePercentDone();
    }
    return FPercentDone;
}

int32_t TKelPage::Records() const
{
    if (FRecordsPending) {
        CountPendingRecords();
        UpdatePercentDone();
    }
    return FRecords;
}

bool TKelPage::DoOnDataFilter()
{
    // Without a handler every record is accepted. With one, result starts false, so the handler
    // must set it true to accept the record.
    if (!OnDataFilter)
        return true;
    bool result = false;
    OnDataFilter(this, result);
    return result;
}

void TKelPage::AfterDataSkip()
{
    if (OnAfterDataSkip)
        KelCallHandlers([this] { OnAfterDataSkip(static_cast<TKelGrouppage*>(this)); });
}

void TKelPage::DataStart()
{
    // Counters and the end flag are reset before any handler runs.
    FSkipped = 0;
    FRecords = 0;
    FRecordsPending = false;
    FDataIsFinished = false;
    const bool ok = KelCallHandlers([this] {
        TDataSet* dataSet = DataSet();
        // A page over all records with neither a data set nor OnDataStart has no data: the data is
        // marked finished before the throw, and KelCallHandlers passes this exception to
        // CallGuarded.
        if (FDataRange == drAllRecords && !dataSet && !OnDataStart) {
            FDataIsFinished = true;
            throw Exception(QString::fromLatin1(NoDataSourceText));
        }
        if (OnDataStart)
            OnDataStart(this);
        // An OnDataStart handler replaces the default opening, the first-record move and the Eof
        // check.
        if (dataSet && !OnDataStart) {
            if (DataSource())
                ActivateDataSource(DataSource());
            if (FDataRange == drAllRecords) {
                // The run only moves on through the master data: a buffered
                // data set need not keep every record it passed.
                dataSet->SetReadForward(true);
                // The count is deferred until PercentDone or Records asks for it, and never taken
                // when FNoRecordCount is set.
                FRecordsPending = !FNoRecordCount;
                KelFirstRecord(*dataSet);
                if (dataSet->Eof())
                    FDataIsFinished = true;
            }
        }
        if (FDataRange == drSingleRecord && !FDataIsFinished) {
            FSkipped = 1;
            FRecords = 1;
            if (!DoOnDataFilter())
                FDataIsFinished = true;
            else
                AfterDataSkip();
        }
        // The first record is filtered too: if it is rejected, DataSkip moves on to the next
        // record that is accepted.
        if (FDataRange == drAllRecords && !FDataIsFinished) {
            if (DoOnDataFilter())
                AfterDataSkip();
            else
                DataSkip();
        }
    });
    // A failed handler, as reported by CallGuarded, ends the data.
    if (!ok)
        FDataIsFinished = true;
}

void TKelPage::DoSkip()
{
    if (OnDataSkip) {
        OnDataSkip(this);
    } else if (TDataSet* dataSet = DataSet()) {
        // FSkipped moves so far lead from the first record to the current one.
        KelReadRecord(dataSet->DisplayName(), int64_t(FSkipped) + 2, [dataSet] { dataSet->Next(); });
        if (dataSet->Eof())
            FDataIsFinished = true;
    } else {
        // Neither a handler nor a data set can move on: the data ends here
        // rather than printing the same record for ever.
        FDataIsFinished = true;
    }
    // Counts every move, rejected records included, so percentages follow the data set's position.
    ++FSkipped;
}

void TKelPage::DataSkip()
{
    // A single-record range ends at its first skip.
    if (FDataRange == drSingleRecord) {
        FDataIsFinished = true;
    } else {
        KelCallHandlers([this] {
            DoSkip();
            // Skips until the filter accepts a record or the data ends; AfterDataSkip runs only
            // for an accepted record.
            while (!FDataIsFinished && !DoOnDataFilter())
                DoSkip();
            if (!FDataIsFinished)
                AfterDataSkip();
        });
    }
    // Lets the application handle events between records.
    TApplication::ProcessMessages();
    UpdatePercentDone();
}

void TKelPage::DataFinish()
{
    // Nobody asked for the count while the data was read: none is taken now.
    FRecordsPending = false;
    // The skip count is set to the record count once the data ends.
    FSkipped = FRecords;
    if (TDataSet* dataSet = DataSet())
        dataSet->SetReadForward(false);
    // OnDataFinish replaces the default close, which happens only when FCloseDataSet is set.
    CallGuarded([this] {
        if (OnDataFinish)
            OnDataFinish(this);
        else if (TDataSet* dataSet = DataSet(); dataSet && FCloseDataSet)
            dataSet->Close();
    });
}

// --- Start and end of a pass ---

bool TKelPage::InitReport()
{
    // Returns false when the rich-text writer cannot be created or when a run without data is
    // dropped.
    FRecording.reset();
    if (FOutputType == otRichText) {
        const QString fileName = FRtfFile.trimmed().isEmpty() ? QStringLiteral("IvoRtf.rtf") : FRtfFile;
        try {
            FRtf = KelCreateRtfWriter(fileName, FPageSetup.get());
        } catch (const std::exception& E) {
            // A document that cannot be created ends the run before it starts.
            if (FReport)
                FReport->FExceptionText = QString::fromUtf8(E.what());
            return false;
        }
        FContinuous = true;
    } else {
        FContinuous = false;
    }
    FPrintDataList.clear();
    for (TKelBand* band : FBands)
        band->SetContinued(false);
    FAtGroupLevel = -1;
    FLastPagePos = 0;
    FFirstNewPage = true;
    FAbortPrinting = false;
    FPrintList.clear();
    FUpdateBandLevelList.clear();
    FGroupPageState = TKelGroupPageState();

    OrderBands();
    FPageSetup->SetUnits(unitInches);
    // The lists are built once per pass; UnInitReport clears them and the flag.
    if (!FListsBuilt) {
        MakeList();
        FListsBuilt = true;
    }
    // FPFHeight is the summed height of the visible bands in the page foot's family; it is the
    // space kept free at the bottom of each page.
    FPFHeight = 0;
    if (FPageFoot && FPageFoot->ListPos() >= 0 && size_t(FPageFoot->ListPos()) < FPageList.size())
        for (TKelBand* band : FPageList[size_t(FPageFoot->ListPos())])
            if (band->Visible())
                FPFHeight += band->Height();
    Position(0, 0);
    // Each level gets its index as its level number.
    for (size_t i = 0; i < FLevels.size(); ++i)
        FLevels[i]->SetLevel(int32_t(i));

    for (TKelVar* var : FVars) {
        if (IsDataVar(var))
            continue;
        // Variables run only when there is data, but they are initialized either way.
        if (!FDataIsFinished)
            var->SetRunning(true);
        var->Initialize();
    }
    DataStart();
    for (TKelVar* var : FVars) {
        if (!IsDataVar(var))
            continue;
        if (!FDataIsFinished)
            var->SetRunning(true);
        var->Initialize();
    }
    if (!FDataIsFinished)
        return true;
    if (FNoDataQuit) {
        FPrinting = false;
        // The report is dropped: no document either.
        KelCloseRtfWriter(std::move(FRtf), true);
        return false;
    }
    // If OnNoData fails the report is dropped; if it returns normally, the run goes on without
    // data.
    if (OnNoData && !CallGuarded([this] { OnNoData(this); })) {
        FPrinting = false;
        KelCloseRtfWriter(std::move(FRtf), true);
        return false;
    }
    return true;
}

void TKelPage::StartReport()
{
    FFirstBorder = true;
    FPrintedHead = false;
    UpdateStatus(ssGenerating);
    if (!FDataIsFinished)
        UpdateDataLevel(DetailLevel());
    // A report head that printed fills a page of its own, which is closed the way ClosePage does.
    // The output page is started only for normal output when the next page is in range and some
    // page has printed.
    if (FHead)
        WithState(gpsPrintHead, [this] { PrintBandList(FHead); });
    if (FPrintedHead) {
        if (PrintOk())
            ++FPagesPrinted;
        ++FPgNum;
        // Range checked for the page just begun.
        const bool inRange = PrintOk();
        if (!FAbortPrinting)
            ++FPageNumber;
        Position(0, 0);
        if (!FAbortPrinting && FOutputType == otNormal && inRange && FPagesPrinted > 0 && FPrintTo)
            FPrintTo->NewPage();
        UpdateStatus(ssGenerating);
    }
    if (FAbortPrinting)
        return;
    FFirstNewPage = true;
    PrintOverLays(true);
    PrintBorder();
    if (FPageHead)
        WithState(gpsPrintPageHead, [this] { PrintBandList(FPageHead); });
    FLastPagePos = FyPos;
    // All group headers print, from the outermost; detail variables are then reversed so the first
    // Process reads the first record afresh.
    PrintGroupHeads(0);
    ReverseUpdateDataLevel(DetailLevel());
    FGroupPageState.Include(gpsPrintDetail);
    // The first Process prints the current record without a group check or an advance.
    FFirstTime = true;
    FPrinting = true;
    FInProcess = false;
}

void TKelPage::Process()
{
    // Each call prints one record; a nested call returns at once.
    if (FInProcess)
        return;
    FInProcess = true;
    try {
        if (FFirstTime) {
            FFirstTime = false;
        } else {
            UpdateDataLevel(DetailLevel());
            // The first group that breaks, in list order, sets the level. Example with three
            // groups where group 1 breaks: footers 2 and 1 print, then headers 1 and 2.
            int32_t groupLevel = -1;
            for (size_t i = 0; i < FGroups.size(); ++i) {
                if (FGroups[i]->CheckBroken()) {
                    groupLevel = int32_t(i);
                    break;
                }
            }
            ReverseUpdateDataLevel(DetailLevel());
            if (groupLevel >= 0) {
                PrintGroupFeet(groupLevel);
                // The detail level stays listed while the headers print, so a new page inside them
                // reverses and re-advances it; afterwards it is removed and reversed again.
                AddUpdateBand(FDetail);
                PrintGroupHeads(groupLevel);
                RemoveUpdateLevel(DetailLevel());
                ReverseUpdateDataLevel(DetailLevel());
            }
        }
        if (!FDataIsFinished) {
            if (!FPrintTo)
                UpdateStatus(ssGenerating);
            if (FDetail)
                PrintBandList(FDetail);
            if (!FAbortPrinting)
                DataSkip();
        }
        // FPrinting false tells the caller the loop is over.
        FPrinting = !(FDataIsFinished || FAbortPrinting);
        FInProcess = false;
    } catch (const std::exception& E) {
        // A failing record ends the loop and the pass closes with what it
        // has, but the error is kept: a short report must not pass for a
        // whole one.
        FInProcess = false;
        FPrinting = false;
        if (FReport)
            FReport->KeepRunError(E);
    } catch (...) {
        FInProcess = false;
        FPrinting = false;
        if (FReport)
            FReport->KeepRunError(Exception(QStringLiteral("An unknown error stopped the report.")));
    }
}

void TKelPage::EndReport()
{
    FGroupPageState.Exclude(gpsPrintDetail);
    if (FAbortPrinting)
        return;
    // Closes every group, then the report foot, the last page foot unless FOmitLastPgFt, and the
    // end-of-page overlays; an aborted run prints none of these.
    PrintGroupFeet(0);
    if (FFoot)
        WithState(gpsPrintFoot, [this] { PrintBandList(FFoot); });
    if (!FOmitLastPgFt)
        PrintPageFoot();
    PrintOverLays(false);
}

void TKelPage::UnInitReport()
{
    DataFinish();
    // Each variable is stopped under its own guard, so one failure does not keep the others
    // running.
    for (TKelVar* var : FVars)
        CallGuarded([var] { var->SetRunning(false); });
    FPageList.clear();
    FMainList.clear();
    FListsBuilt = false;
    // A run that ended before EndDoc still leaves a valid document of what
    // it wrote.
    const QString failure = KelCloseRtfWriter(std::move(FRtf), FReport && FReport->CancelPrintJob());
    // A close failure is kept only when no earlier error text is set.
    if (!failure.isEmpty() && FReport && FReport->FExceptionText.isEmpty())
        FReport->FExceptionText = failure;
    if (FCloseDataSources)
        FDataSourceManager->CloseDataSources();
}

// --- Groups ---

void TKelPage::PrintGroupHeads(int32_t GroupLevel)
{
    if (FGroups.empty())
        return;
    WithState(gpsPrintGroupHead, [&] {
        // Prints from GroupLevel inward; a negative level starts at 0.
        for (int32_t index = std::max(GroupLevel, 0); index < int32_t(FGroups.size()); ++index) {
            FAtGroupLevel = index;
            TKelBand* header = FGroups[size_t(index)]->Header();
            if (!header)
                continue;
            // Without FGroupPageBreaks only the header of the group that broke may start a new
            // page. Example: GroupLevel 1 with three groups keeps header 1's new page and turns
            // off header 2's. The setting is restored even when printing throws.
            const bool suppressNewPage = !FGroupPageBreaks && index != GroupLevel;
            if (suppressNewPage)
                BandListSaveNewPage(header, false);
            try {
                PrintBandList(header);
            } catch (...) {
                if (suppressNewPage)
                    BandListSaveNewPage(header, true);
                throw;
            }
            if (suppressNewPage)
                BandListSaveNewPage(header, true);
        }
    });
}

void TKelPage::PrintGroupFeet(int32_t GroupLevel)
{
    if (FGroups.empty())
        return;
    WithState(gpsPrintGroupFoot, [&] {
        // Closes from the innermost group out to GroupLevel. FAtGroupLevel follows each closed
        // group and ends at GroupLevel - 1.
        for (int32_t index = int32_t(FGroups.size()) - 1; index >= GroupLevel; --index) {
            if (TKelBand* footer = FGroups[size_t(index)]->Footer())
                PrintBandList(footer);
            FAtGroupLevel = index - 1;
        }
    });
}

bool TKelGroup::CheckBroken()
{
    // Groups compare the break variable's current and last values as text; missing data counts as
    // empty text, so null against an empty string is no break.
    FBroken = false;
    if (FVariable) {
        TKelData* now = FVariable->DataNow();
        TKelData* last = FVariable->DataLast();
        const QString nowText = now ? now->AsString() : QString();
        const QString lastText = last ? last->AsString() : QString();
        FBroken = nowText != lastText;
    }
    // The handler may change FBroken; if it fails, the computed value stands.
    if (OnCheckBroken)
        CallGuarded([this] { OnCheckBroken(this); });
    return FBroken;
}

void TKelGroup::PrintHead(TKelPage* Page)
{
    if (FShowHead && FHeader)
        FHeader->Print(Page);
    // A printed header clears the break flag.
    FBroken = false;
}

void TKelGroup::PrintFoot(TKelPage* Page)
{
    if (FShowFoot && FFooter)
        FFooter->Print(Page);
}

// --- Page breaks ---

void TKelPage::ClosePage()
{
    // Only in-range pages count as printed; the check after the increment may set FAbortPrinting,
    // which then stops page numbering.
    if (PrintOk())
        ++FPagesPrinted;
    ++FPgNum;
    PrintOk();
    if (!FAbortPrinting)
        ++FPageNumber;
    Position(0, 0);
}

void TKelPage::StartNewOutputPage()
{
    // EndPage, then the printer settings, then StartPage: OnNewPage can change the settings for
    // the page about to begin, after which the page setup is reloaded and copied into the printer
    // setup.
    FPrintTo->EndPage();
    try {
        FPrintTo->IvoPrinterSetup().ClearSettings();
        if (OnNewPage) {
            OnNewPage(static_cast<TKelGrouppage*>(this), FPrintTo, FPageNumber);
            FPageSetup->LoadSettings();
            FPageSetup->GetIvoPrinterSetup(FPrintTo->IvoPrinterSetup());
            FPrintTo->IvoPrinterSetup().SetData();
        }
    } catch (...) {
        // A failing page-setting change leaves the settings as they are.
    }
    FPrintTo->StartPage();
    // The preview window shows how far the run is: only then is the
    // figure worth counting the records for.
    FPrintTo->SetLoadPercent(FIvoViewer ? PercentDone() : FPercentDone);
}

void TKelPage::NewPage()
{
    // Nothing happens while the page holds nothing since it began, or while overlays print.
    if (FyPos <= FLastPagePos || FGroupPageState.Contains(gpsPrintOverLays))
        return;
    if (OnBeforeNewPage) {
        bool doNewPage = true;
        const int32_t before = FyPos;
        OnBeforeNewPage(this, doNewPage);
        // The handler can refuse the new page only by moving FyPos up; if it leaves FyPos at or
        // below where it was, the page break happens anyway.
        if (FyPos >= before)
            doNewPage = true;
        if (!doNewPage)
            return;
    }
    // The listed levels are reversed innermost-first before the page foot prints, and re-advanced
    // in list order once the page is closed.
    for (auto level = FUpdateBandLevelList.rbegin(); level != FUpdateBandLevelList.rend(); ++level)
        ReverseUpdateDataLevel(*level);
    PrintPageFoot();
    PrintOverLays(false);
    ClosePage();
    for (TKelLevel* level : FUpdateBandLevelList)
        UpdateDataLevel(level);
    if (PrintOk()) {
        if (FOutputType == otNormal && FPagesPrinted > 0 && FPrintTo)
            StartNewOutputPage();
        PrintOverLays(true);
        PrintBorder();
    }
    UpdateStatus(ssGenerating);
    // While the page head itself prints, neither the page head nor the repeats print again; while
    // the report head prints, the page head is left out.
    if (!FGroupPageState.Contains(gpsPrintPageHead)) {
        if (!FGroupPageState.Contains(gpsPrintHead) && FPageHead)
            WithState(gpsPrintPageHead, [this] { PrintBandList(FPageHead); });
        PrintNewPageRepeats();
    }
    FLastPagePos = FyPos;
}

int32_t TKelPage::GetPageFootHeight() const
{
    // While the report head prints there is no page foot, so no space is kept for one.
    return FGroupPageState.Contains(gpsPrintHead) ? 0 : FPFHeight;
}

void TKelPage::PrintPageFoot()
{
    if (FGroupPageState.Contains(gpsPrintHead) || FGroupPageState.Contains(gpsPrintPageFoot) || !FPageFoot)
        return;
    // The page foot stacks its family up from the bottom. Example: PageHeight 1000 and FPFHeight
    // 80, with bands of 50 and 30: they print at 920 and 970.
    WithState(gpsPrintPageFoot, [this] {
        TKelLevel* level = FPageFoot->UpdateLevel();
        for (TKelVar* var : FTotalVars)
            if (TKelTotalvar* total = AsTotal(var))
                total->ResetMarkedLevel(level);
        UpdateDataLevel(level);
        int32_t sum = 0;
        for (TKelBand* band : FPageList[size_t(FPageFoot->ListPos())]) {
            Position(0, PageHeight() + sum - FPFHeight);
            if (FRtf)
                band->PrintRtf(this, *FRtf);
            else
                band->Print(this);
            if (band->Visible())
                sum += band->Height();
        }
        // After printing, the totals are reset and updated at the foot's level, as CloseBand does.
        ResetTotalLevel(level);
        for (TKelVar* var : FTotalVars)
            if (TKelTotalvar* total = AsTotal(var))
                total->UpdateAtlevel(level);
    });
}

void TKelPage::PrintOverLays(bool First)
{
    if (FGroupPageState.Contains(gpsPrintHead))
        return;
    // The flag makes NewPage ignore anything the overlays print.
    WithState(gpsPrintOverLays, [&] {
        for (TKelBand* band : FOverLayList) {
            auto* overlay = static_cast<TKelOverlayBand*>(band);
            if (overlay->UseMargins()) {
                Position(overlay->LeftOffset(), overlay->TopOffset());
            } else {
                FxPos = overlay->LeftOffset();
                FyPos = overlay->TopOffset();
            }
            // First picks the overlays printed at the start of a page (true) or at its end
            // (false); the position is reset after each one.
            if (overlay->First() == First)
                PrintBandList(overlay);
            Position(0, 0);
        }
    });
}

void TKelPage::PrintBorder()
{
    // Single borders are drawn only on in-range, non-rich-text pages that have a canvas.
    FFirstBorder = false;
    if (FBorderType != btSingle || FOutputType == otRichText || !FCanvas || !PrintOk())
        return;
    KelDrawBorder(*FCanvas, Bounds(LeftMarginPx(), TopMarginPx(), PageWidth() - 1, PageHeight()), btSingle, false);
}

// --- New-page repeats ---

bool TKelPage::IsInnermostPrinting(const TKelBand* B) const
{
    // FPrintList is the stack of bands being printed; its back is the innermost one.
    return !FPrintList.empty() && FPrintList.back() == B;
}

void TKelPage::PrintNewPageRepeats()
{
    if (FGroupPageState.Contains(gpsPrintRepeats))
        return;
    FGroupPageState.Include(gpsPrintRepeats);
    // Every band is marked continued while the repeats print, and unmarked afterwards even if
    // printing throws.
    for (TKelBand* band : FBands)
        band->SetContinued(true);
    const auto finish = [this] {
        for (TKelBand* band : FBands)
            band->SetContinued(false);
        FGroupPageState.Exclude(gpsPrintRepeats);
    };
    try {
        const bool validGroup = FAtGroupLevel >= 0 && FAtGroupLevel < int32_t(FGroups.size());
        if (FGroupPageState.Contains(gpsPrintHead) && FHead)
            PrintRepeats(FHead);
        // The headers of the groups in progress, printed or still printing.
        if (validGroup)
            for (int32_t i = 0; i <= FAtGroupLevel; ++i)
                if (TKelBand* header = FGroups[size_t(i)]->Header())
                    PrintRepeats(header);
        // While footers close a group its last detail has printed; while
        // the headers of a new group print, that group has no detail yet.
        if (FGroupPageState.Contains(gpsPrintDetail) && !FGroupPageState.Contains(gpsPrintGroupHead) && FDetail)
            PrintRepeats(FDetail);
        // Of the footers only the one printing: the outer ones come after it.
        if (validGroup && FGroupPageState.Contains(gpsPrintGroupFoot))
            for (int32_t i = FAtGroupLevel; i >= 0; --i)
                if (TKelBand* footer = FGroups[size_t(i)]->Footer(); footer && Holds(FPrintList, footer))
                    PrintRepeats(footer);
        if (FGroupPageState.Contains(gpsPrintFoot) && FFoot)
            PrintRepeats(FFoot);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TKelPage::PrintRepeats(TKelBand* B)
{
    // A sub-data band repeats only if it is in FPrintDataList.
    if (dynamic_cast<TKelSubDataBand*>(B) && !Holds(FPrintDataList, B))
        return;
    const std::vector<TKelBand*>& family = FPageList[size_t(B->ListPos())];
    // A band that is no longer printing has printed in full: a group header
    // of the group in progress repeats as much as one still printing.
    bool complete = true;
    // A band still on the print stack is complete only if it is not innermost and no family member
    // before it is printing deeper.
    if (auto printing = std::find(FPrintList.begin(), FPrintList.end(), B); printing != FPrintList.end()) {
        // Members placed before B in its family that print deeper than B
        // mean B itself is still being printed.
        complete = !IsInnermostPrinting(B);
        for (TKelBand* member : family) {
            if (member == B)
                break;
            if (std::find(printing + 1, FPrintList.end(), member) != FPrintList.end())
                complete = false;
        }
    }
    // A complete band that repeats brings its whole family back. Otherwise the members are walked,
    // stopping at the innermost one printing.
    if (complete && B->NewPageRepeat()) {
        RepeatPrintBandList(B);
        return;
    }
    for (TKelBand* member : family) {
        if (member == B)
            continue;
        if (member->NewPageRepeat())
            RepeatPrintBandList(member);
        else
            PrintRepeats(member);
        if (IsInnermostPrinting(member))
            break;
    }
}

void TKelPage::RepeatMembers(TKelBand* B)
{
    for (TKelBand* member : FPageList[size_t(B->ListPos())])
        if (member != B)
            RepeatPrintBandList(member);
}

void TKelPage::RepeatPrintBandList(TKelBand* B)
{
    if (auto* subData = dynamic_cast<TKelSubDataBand*>(B)) {
        RepeatSubDataLoop(subData);
        return;
    }
    if (IsInnermostPrinting(B))
        return;
    const bool isSub = dynamic_cast<TKelSubBand*>(B) != nullptr;
    // Repeats of the detail band and of sub-bands leave the update levels unchanged.
    const bool keepsLevel = !isSub && B->NewPageRepeat() && B != FDetail;
    if (keepsLevel) {
        // The level stays listed until the band next prints; a band repeated
        // on page after page is listed once, not once per page.
        RemoveUpdateLevel(B->UpdateLevel());
        AddUpdateBand(B);
    }
    for (TKelBand* member : FPageList[size_t(B->ListPos())]) {
        if (member == B) {
            if (B->NewPageRepeat())
                RepeatPrintBand(B);
        } else {
            RepeatPrintBandList(member);
        }
    }
    if (keepsLevel)
        CloseBand(B);
}

void TKelPage::RepeatPrintBand(TKelBand* B)
{
    if (B->Stretch()) {
        if (!B->PrintOk())
            return;
        B->StartPrint();
        do {
            CheckHeight(0);
            // The space left above the page foot: for example PageHeight 1000, top margin 50,
            // FyPos 300 and FPFHeight 80 leave 670. Continuous output passes -1.
            const int32_t space = FContinuous ? -1 : PageHeight() + TopMarginPx() - FyPos - FPFHeight;
            if (FRtf) {
                B->PrintRtf(this, *FRtf);
            } else {
                const int32_t height = B->PrintHeight(this, space);
                if (!FContinuous)
                    FyPos += height;
            }
        } while (!B->EndPrint());
        B->FinishedPrint();
        return;
    }
    if (!B->PrintOk())
        return;
    CheckBandHeight(B);
    if (FRtf)
        B->PrintRtf(this, *FRtf);
    else
        B->Print(this);
    // Continuous output never moves FyPos.
    if (!FContinuous)
        FyPos += B->Height();
}

}  // namespace ivo
