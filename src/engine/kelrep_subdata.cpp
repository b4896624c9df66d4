// Sub-data bands: a band printed once per record of its own data set, with
// optional data head and foot bands around the records.
#include "engine/kelrep.h"

#include "host/application.h"
#include "host/sysutils.h"

#include <algorithm>

namespace ivo {

namespace {

// Holds the family's data head and data foot bands; each stays null when the family has no band of
// that kind.
struct DataBands {
    TKelBand* Head = nullptr;
    TKelBand* Foot = nullptr;
};

// The last data head and the last data foot band of a family.
DataBands FindDataBands(const std::vector<TKelBand*>& Family)
{
    // A band that matches neither cast is passed over. A later band of a kind replaces an earlier
    // one, so with two data heads the second is the one printed.
    DataBands found;
    for (TKelBand* member : Family) {
        if (dynamic_cast<TKelDataFootBand*>(member))
            found.Foot = member;
        else if (dynamic_cast<TKelDataHeadBand*>(member))
            found.Head = member;
    }
    return found;
}

}  // namespace

// --- Band side ---

TKelSubDataBand::TKelSubDataBand(TComponent* AOwner) : TKelBand(AOwner), FDataLink(std::make_unique<TDataLink>()) {}

TKelSubDataBand::~TKelSubDataBand() = default;

// When the data source this band reads from is removed, the band drops it, so DataSet() is not
// asked of a freed component.
void TKelSubDataBand::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelBand::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSource())
        SetDataSource(nullptr);
}

// Result starts false, so a filter handler that never sets it rejects the record. Every caller
// checks OnDataFilter first.
bool TKelSubDataBand::DoOnDataFilter()
{
    bool result = false;
    OnDataFilter(this, result);
    return result;
}

// Runs only once a record has been accepted, through KelCallHandlers, so a data error raised here
// still reaches the caller.
void TKelSubDataBand::AfterDataSkip()
{
    if (OnAfterDataSkip)
        KelCallHandlers([this] { OnAfterDataSkip(this); });
}

// Both flags are reset first, so each start of the loop begins again from no records read.
void TKelSubDataBand::DataStart()
{
    FDataIsFinished = false;
    FRecordNo = 0;
    const bool ok = KelCallHandlers([this] {
        // With OnDataStart assigned, the handler positions the records itself and may finish the
        // data. A first record the filter rejects goes to DataSkip, which moves on until one is
        // accepted.
        if (OnDataStart) {
            OnDataStart(this);
            if (!FDataIsFinished) {
                if (OnDataFilter && !DoOnDataFilter())
                    DataSkip();
                else
                    AfterDataSkip();
            }
            return;
        }
        TDataSet* dataSet = DataSet();
        // No data set and no handler means there is nothing to print; the data is finished before
        // any record.
        if (!dataSet) {
            FDataIsFinished = true;
            return;
        }
        if (TKelPage* page = Page())
            page->ActivateDataSource(DataSource());
        // Single-record mode prints the record the data set already stands on, without moving it.
        // A filter rejection ends the data instead of looking further.
        if (FDataRange == drSingleRecord) {
            FDataIsFinished = dataSet->Eof();
            if (!FDataIsFinished && OnDataFilter)
                FDataIsFinished = !DoOnDataFilter();
            if (!FDataIsFinished)
                AfterDataSkip();
            return;
        }
        // Records are counted from 1, as KelReadRecord expects; DataSkip raises the count before
        // each move, so an error names record 2, then 3, and so on.
        FRecordNo = 1;
        KelFirstRecord(*dataSet);
        FDataIsFinished = dataSet->Eof();
        if (!FDataIsFinished) {
            if (OnDataFilter && !DoOnDataFilter())
                DataSkip();
            else
                AfterDataSkip();
        }
    });
    // False means a handler error went to the exception handler. Finishing the data keeps the page
    // loop from printing a half-started record.
    if (!ok)
        FDataIsFinished = true;
}

void TKelSubDataBand::DataSkip()
{
    KelCallHandlers([this] {
        // OnDataSkip replaces the data set's Next. With a filter, the handler is called again
        // until a record passes or the handler finishes the data.
        if (OnDataSkip) {
            OnDataSkip(this);
            if (OnDataFilter)
                while (!FDataIsFinished && !DoOnDataFilter())
                    OnDataSkip(this);
            if (!FDataIsFinished)
                AfterDataSkip();
            return;
        }
        TDataSet* dataSet = DataSet();
        if (!dataSet) {
            // Nothing can move the records on: the loop ends here instead
            // of printing the same record for ever.
            FDataIsFinished = true;
            return;
        }
        // Only one record is printed in this mode, so any skip ends the data.
        if (FDataRange == drSingleRecord) {
            FDataIsFinished = true;
            return;
        }
        // Each move is numbered, so a data set that fails while moving raises an EKelDataError
        // naming the record it was reaching.
        const auto next = [this, dataSet] {
            KelReadRecord(dataSet->DisplayName(), ++FRecordNo, [dataSet] { dataSet->Next(); });
        };
        next();
        if (OnDataFilter) {
            // Eof is checked after every move, so the loop stops at the end instead of asking the
            // filter about a record past it.
            while (!FDataIsFinished && !DoOnDataFilter()) {
                next();
                if (dataSet->Eof())
                    FDataIsFinished = true;
            }
        }
        if (dataSet->Eof())
            FDataIsFinished = true;
        else
            AfterDataSkip();
    });
    // Lets pending events run between records.
    TApplication::ProcessMessages();
}

void TKelSubDataBand::DataFinish()
{
    // An error here goes to the exception handler rather than to the page loop. OnDataFinish
    // replaces the close, and without it the data set is closed only when FCloseDataSet is set.
    CallGuarded([this] {
        if (OnDataFinish)
            OnDataFinish(this);
        else if (TDataSet* dataSet = DataSet(); dataSet && FCloseDataSet)
            dataSet->Close();
    });
}

// --- Page side ---

void TKelPage::PrintSubDataLoop(TKelSubDataBand* B)
{
    // The family is the band list at B's list position: B itself, its data head and foot, and any
    // other bands printed with each record.
    const std::vector<TKelBand*>& family = FPageList[size_t(B->ListPos())];
    const DataBands data = FindDataBands(family);
    // B is registered in FPrintDataList only while its loop runs; leave undoes this and finishes
    // the data on both the normal and the exception path.
    B->DataStart();
    FPrintDataList.push_back(B);
    const auto leave = [this, B] {
        B->DataFinish();
        auto found = std::find(FPrintDataList.begin(), FPrintDataList.end(), B);
        if (found != FPrintDataList.end())
            FPrintDataList.erase(found);
    };
    try {
        // When there are no records, neither head nor foot is printed; the data level is reset and
        // the band closed.
        if (B->DataIsFinished()) {
            ResetDataLevel(B->UpdateLevel());
            CloseBand(B);
        } else {
            // The head is printed once, before the first record, with B's update level raised
            // around it.
            if (data.Head) {
                UpdateDataLevel(B->UpdateLevel());
                PrintBandList(data.Head);
                ReverseUpdateDataLevel(B->UpdateLevel());
            }
            do {
                // For each record, every family member except head and foot is printed in family
                // order, with B at its own place among them.
                AddUpdateBand(B);
                for (TKelBand* member : family) {
                    if (member == B) {
                        // B starts a new page when it asks for one and FFirstNewPage is not set;
                        // otherwise its height is checked against the page.
                        if (B->NewPage() && !FFirstNewPage)
                            NewPage();
                        else
                            CheckBandHeight(B);
                        PrintBand(B);
                    } else if (member != data.Head && member != data.Foot) {
                        PrintBandList(member);
                    }
                }
                CloseBand(B);
                // An abort stops the loop without moving to another record; the foot then follows
                // the last record printed.
                if (!FAbortPrinting)
                    B->DataSkip();
            } while (!B->DataIsFinished() && !FAbortPrinting);
            if (data.Foot)
                PrintBandList(data.Foot);
        }
    } catch (...) {
        leave();
        // The exception is passed on after B has left FPrintDataList, so no band stays registered
        // after an error.
        throw;
    }
    leave();
}

void TKelPage::RepeatSubDataLoop(TKelSubDataBand* B)
{
    // A band that does not repeat on a new page only repeats its members. Otherwise its data
    // starts again and head, records and foot are printed once more through the Repeat variants.
    // Unlike the print loop, this path has no FPrintDataList entry, no DataFinish, no forced new
    // page and no abort check.
    if (!B->NewPageRepeat()) {
        RepeatMembers(B);
        return;
    }
    const std::vector<TKelBand*>& family = FPageList[size_t(B->ListPos())];
    const DataBands data = FindDataBands(family);
    B->DataStart();
    if (B->DataIsFinished()) {
        ResetDataLevel(B->UpdateLevel());
        CloseBand(B);
        return;
    }
    if (data.Head) {
        // The head is printed with B as update band; B's update level is then removed and the data
        // level reversed before the records.
        AddUpdateBand(B);
        RepeatPrintBandList(data.Head);
        RemoveUpdateLevel(B->UpdateLevel());
        ReverseUpdateDataLevel(B->UpdateLevel());
    }
    do {
        AddUpdateBand(B);
        for (TKelBand* member : family) {
            if (member == B) {
                // Each repeated record only has its height checked.
                CheckBandHeight(B);
                RepeatPrintBand(B);
            } else if (member != data.Head && member != data.Foot) {
                RepeatPrintBandList(member);
            }
        }
        CloseBand(B);
        B->DataSkip();
    } while (!B->DataIsFinished());
    if (data.Foot)
        RepeatPrintBandList(data.Foot);
}

}  // namespace ivo
