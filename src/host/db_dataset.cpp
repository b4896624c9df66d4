/*
 * Gives a record cursor to any descendant that can fetch records one at a time and start its
 * source over, and relays the cursor's changes to data sources and their links. Records are either
 * kept in FRows, a deque whose front FRowsBase counts the records dropped while reading forward,
 * or kept one at a time in FBuffer. FRecord points at whichever record is current, and every field
 * reads through it. Notifications travel from TDataSet::DataEvent to each TDataSource, which tells
 * its TDataLinks first and then runs its own handlers. TFieldDataLink finds its field by name
 * again whenever the link's active state or the layout changes.
 */
#include "host/db.h"

#include <algorithm>

namespace ivo {

// --- TDataSet ---

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet()
{
    // Clearing each source's pointer keeps the source's destructor from calling RemoveDataSource
    // on this freed data set.
    for (TDataSource* source : FDataSources)
        source->FDataSet = nullptr;
}

const QVariant& TDataSet::NullValue()
{
    // One shared null lets CurrentValue return a reference when there is no current record.
    static const QVariant null;
    return null;
}

QString TDataSet::DisplayName() const
{
    return Name().isEmpty() ? ClassName() : Name();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: cannot perform this operation on a closed data set").arg(DisplayName()));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EInvalidOperation(QStringLiteral("%1: cannot perform this operation on an open data set").arg(DisplayName()));
}

void TDataSet::CheckBiDirectional(const char* Operation) const
{
    if (FUniDirectional)
        throw EDatabaseError(QStringLiteral("%1: %2 is not possible on a unidirectional data set")
                                 .arg(DisplayName(), QLatin1String(Operation)));
}

void TDataSet::SetUniDirectional(bool Value)
{
    if (Value == FUniDirectional)
        return;
    CheckInactive();
    FUniDirectional = Value;
}

void TDataSet::SetReadForward(bool Value)
{
    FReadForward = Value;
}

void TDataSet::SetActive(bool Value)
{
    // While loading, only a request to open counts: the closing that other
    // property setters do must not cancel an Active read before them.
    if (ComponentState().Contains(csLoading)) {
        FStreamedActive = FStreamedActive || Value;
        return;
    }
    if (Value == Active())
        return;
    if (Value) {
        if (BeforeOpen)
            BeforeOpen(this);
        // If OpenCursor raises, BeforeOpen has already run, but the state notification and
        // AfterOpen do not.
        OpenCursor();
        DataEvent(deUpdateState);
        if (AfterOpen)
            AfterOpen(this);
    } else {
        if (BeforeClose)
            BeforeClose(this);
        // The fields are gone before deUpdateState goes out, so handlers of that event must not
        // read values.
        CloseCursor();
        DataEvent(deUpdateState);
        if (AfterClose)
            AfterClose(this);
    }
}

void TDataSet::Loaded()
{
    TComponent::Loaded();
    if (FStreamedActive) {
        FStreamedActive = false;
        Open();
    }
}

void TDataSet::OpenCursor()
{
    // The state becomes dsBrowse before the first fetch, so a fetch that raises is also undone by
    // the catch.
    try {
        InternalOpen();
        FFieldDefsValid = true;
        CreateFields();
        FState = dsBrowse;
        FRows.clear();
        FRowsBase = 0;
        FSourceDone = false;
        FBufferNo = 0;
        FCurrent = -1;
        FRecord = nullptr;
        if (FUniDirectional) {
            if (FetchRecord(FBuffer)) {
                FBufferNo = 1;
                FRecord = &FBuffer;
            }
        } else if (FetchBuffered()) {
            SetCurrent(0);
        }
        FEof = FRecord == nullptr;
        // Bof is always true after opening; Eof is true only when the source gave no record.
        FBof = true;
    } catch (...) {
        // CloseCursor calls InternalClose, which undoes a failed InternalOpen as the header
        // requires.
        CloseCursor();
        throw;
    }
}

void TDataSet::CloseCursor()
{
    FState = dsInactive;
    FRecord = nullptr;
    FRows.clear();
    FRowsBase = 0;
    FBuffer.clear();
    // Fields are destroyed here. A TFieldDataLink drops its pointer only when the deUpdateState
    // sent after closing reaches it, or at EnableControls while controls are disabled.
    FFields.FItems.clear();
    FEof = FBof = true;
    FCurrent = -1;
    FBufferNo = 0;
    // Reading forward lasts only until the data set closes, so it has to be set again after each
    // open.
    FReadForward = false;
    InternalClose();
}

void TDataSet::CloseForDestruction()
{
    if (!Active())
        return;
    // Leaving the state inactive makes a later Close return at once, so InternalClose is not
    // called twice and no close events fire.
    FState = dsInactive;
    FRecord = nullptr;
    FFields.FItems.clear();
    InternalClose();
}

void TDataSet::BeforeDestruction()
{
    Close();
    TComponent::BeforeDestruction();
}

void TDataSet::CreateFields()
{
    FFields.FItems.clear();
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        std::unique_ptr<TField> f = FFieldDefs[i].CreateField();
        // Field i is bound to index i, so CurrentValue(i) reads column i. Each record a descendant
        // fetches must hold one value per definition, in definition order.
        f->Bind(this, i);
        FFields.FItems.push_back(std::move(f));
    }
}

bool TDataSet::FetchBuffered()
{
    // FSourceDone latches, so FetchRecord is not called again after the end until RestartBuffered
    // clears the flag.
    if (FSourceDone)
        return false;
    TRecord record;
    if (!FetchRecord(record)) {
        FSourceDone = true;
        return false;
    }
    FRows.push_back(std::move(record));
    return true;
}

void TDataSet::SetCurrent(int Index)
{
    FCurrent = Index;
    // Index counts from the source's first record, so the deque position is Index minus FRowsBase:
    // with FRowsBase 300, record 310 is FRows[10].
    FRecord = &FRows[size_t(Index - FRowsBase)];
    if (FReadForward)
        DropRowsBefore(FCurrent);
}

void TDataSet::DropRowsBefore(int Index)
{
    // Dropping from the front of a deque leaves the other records where
    // they are, so FRecord stays valid while it is not dropped itself.
    while (Index - FRowsBase > ForwardWindow) {
        FRows.pop_front();
        ++FRowsBase;
    }
}

void TDataSet::RestartBuffered()
{
    RestartSource();
    FRows.clear();
    FRowsBase = 0;
    FSourceDone = false;
    FCurrent = -1;
    // FRecord is left null; callers either call SetCurrent or leave the data set without a record.
    FRecord = nullptr;
}

void TDataSet::RereadTo(int Index, bool KeepReadingForward)
{
    // The mode is set before reading so that the trimming in the loop below follows it.
    FReadForward = KeepReadingForward;
    RestartBuffered();
    // Reading stops once Index is buffered or the source ends. If the source now has fewer
    // records, the last one becomes current.
    while (BufferedEnd() <= Index && FetchBuffered()) {
        if (FReadForward)
            DropRowsBefore(BufferedEnd() - 1);
    }
    if (!FRows.empty())
        SetCurrent(std::min(Index, BufferedEnd() - 1));
}

void TDataSet::DoScroll(const std::function<void()>& Move)
{
    CheckActive();
    // CheckActive runs before BeforeScroll. The scroll event and AfterScroll fire even when Move
    // leaves the same record current, as Last does at the end.
    if (BeforeScroll)
        BeforeScroll(this);
    Move();
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First()
{
    DoScroll([this] {
        if (FUniDirectional) {
            // FBufferNo 1 means the first record is already current, so the source is not
            // restarted. Any other count, 0 included, restarts it.
            if (FBufferNo != 1) {
                RestartSource();
                FBufferNo = 0;
                FRecord = nullptr;
                if (FetchRecord(FBuffer)) {
                    FBufferNo = 1;
                    FRecord = &FBuffer;
                }
            }
        } else {
            // A positive FRowsBase means the first record was dropped, so the source has to be
            // read again. FReadForward stays as it is.
            if (FRowsBase > 0)
                RestartBuffered();
            if (!FRows.empty() || FetchBuffered())
                SetCurrent(0);
        }
        FEof = FRecord == nullptr;
        FBof = true;
    });
}

void TDataSet::Next()
{
    CheckActive();
    // Next at Eof returns before DoScroll, so no scroll events fire.
    if (FEof)
        return;
    DoScroll([this] {
        if (FUniDirectional) {
            if (FetchRecord(FBuffer))
                ++FBufferNo;
            else
                FEof = true;
            // At the end FBufferNo is unchanged, so RecNo still reports the last record read.
            FRecord = FBufferNo > 0 ? &FBuffer : nullptr;
        } else if (FCurrent + 1 < BufferedEnd() || FetchBuffered()) {
            SetCurrent(FCurrent + 1);
        } else {
            FEof = true;
        }
        // Bof is cleared only by a move that found a record.
        if (!FEof)
            FBof = false;
    });
}

void TDataSet::Prior()
{
    CheckActive();
    CheckBiDirectional("Prior");
    if (FBof)
        return;
    DoScroll([this] {
        // The previous record is still in the deque.
        if (FCurrent > FRowsBase) {
            SetCurrent(FCurrent - 1);
            FEof = false;
        } else if (FCurrent > 0) {
            // The records before the window are gone: the source is read
            // again. Whoever moves back this far may well do so again, so
            // from here on every record is kept.
            RereadTo(FCurrent - 1, false);
            FEof = false;
        } else {
            // On the first record Prior only sets Bof, yet the scroll events still fire.
            FBof = true;
        }
    });
}

void TDataSet::Last()
{
    CheckActive();
    CheckBiDirectional("Last");
    DoScroll([this] {
        // While reading forward, each step is trimmed, so Last keeps a bounded window however long
        // the source is.
        while (FetchBuffered()) {
            if (FReadForward)
                DropRowsBefore(BufferedEnd() - 1);
        }
        if (!FRows.empty()) {
            SetCurrent(BufferedEnd() - 1);
            // Bof stays true only when the source holds a single record.
            FBof = BufferedEnd() == 1;
        }
        FEof = true;
    });
}

int TDataSet::MoveBy(int Distance)
{
    // Each step goes through Next or Prior, so every step fires scroll events. Example: on record
    // 3 of 4, MoveBy(5) reaches record 4, then Next only sets Eof, so the result is 1.
    int moved = 0;
    while (Distance > 0 && !Eof()) {
        Next();
        if (!Eof())
            ++moved;
        --Distance;
    }
    while (Distance < 0 && !Bof()) {
        Prior();
        if (!Bof())
            --moved;
        ++Distance;
    }
    return moved;
}

bool TDataSet::IsEmpty() const
{
    return !Active() || FRecord == nullptr;
}

int TDataSet::RecordCount()
{
    if (!Active())
        return 0;
    if (FUniDirectional)
        return CountSourceRecords();
    // BufferedEnd counts the dropped records too, so the count covers the whole source.
    if (FSourceDone)
        return BufferedEnd();
    if (FReadForward) {
        if (CountsSource())
            return CountSourceRecords();
        return CountForward();
    }
    while (FetchBuffered()) {
    }
    if (FCurrent >= 0)
        SetCurrent(FCurrent);
    return int(FRows.size());
}

int TDataSet::CountForward()
{
    // Reading ahead would drop the current record from the window; count
    // to the end, then read back up to where the cursor was.
    const int current = FCurrent;
    // Example: the cursor is on record 10 of 1000. After this loop FRowsBase is 743, so record 10
    // is gone and RereadTo fetches it again from the start while still reading forward.
    while (FetchBuffered())
        DropRowsBefore(BufferedEnd() - 1);
    const int count = BufferedEnd();
    if (current >= FRowsBase)
        SetCurrent(current);
    else if (current >= 0)
        RereadTo(current, true);
    return count;
}

int TDataSet::CountSourceRecords()
{
    throw EDatabaseError(QStringLiteral("%1 cannot count its records without reading them").arg(DisplayName()));
}

int TDataSet::RecNo() const
{
    if (!Active() || FRecord == nullptr)
        return 0;
    // The buffered number counts from the source's start even when earlier records were dropped.
    // The unidirectional number counts reads since the last restart.
    return FUniDirectional ? FBufferNo : FCurrent + 1;
}

void TDataSet::Resync()
{
    if (!Active())
        return;
    // Records are re-read up to the old position, or to the last one if fewer remain. A
    // unidirectional data set always returns to its first record.
    const int wanted = std::max(FCurrent, 0);
    RestartBuffered();
    if (FUniDirectional) {
        FBufferNo = 0;
        if (FetchRecord(FBuffer)) {
            FBufferNo = 1;
            FRecord = &FBuffer;
        }
    } else {
        while (BufferedEnd() <= wanted && FetchBuffered()) {
        }
        if (!FRows.empty())
            SetCurrent(std::min(wanted, BufferedEnd() - 1));
    }
    FEof = FRecord == nullptr;
    // A unidirectional data set keeps FCurrent at -1 after RestartBuffered, so its Bof is true
    // here.
    FBof = FCurrent <= 0;
    // Resync sends only a data-set change; no scroll events fire.
    DataEvent(deDataSetChange);
}

TField* TDataSet::FieldByName(const QString& FieldName) const
{
    TField* f = FindField(FieldName);
    if (f == nullptr)
        throw EDatabaseError(QStringLiteral("Field '%1' not found in %2").arg(FieldName, DisplayName()));
    return f;
}

TFieldDefs& TDataSet::FieldDefs()
{
    // On a closed data set the definitions are read once and cached until InvalidateFieldDefs.
    if (!Active() && !FFieldDefsValid)
        UpdateFieldDefs();
    return FFieldDefs;
}

void TDataSet::UpdateFieldDefs()
{
    if (Active())
        return;
    InternalInitFieldDefs();
    FFieldDefsValid = true;
}

void TDataSet::InternalInitFieldDefs()
{
    try {
        InternalOpen();
    } catch (...) {
        // InternalClose runs on both paths, so reading the structure never leaves the source open.
        InternalClose();
        throw;
    }
    InternalClose();
}

QStringList TDataSet::GetFieldNames()
{
    QStringList names;
    if (Active()) {
        for (int i = 0; i < FFields.Count(); ++i)
            names << FFields[i]->FieldName();
        return names;
    }
    // On a closed data set this can open and close the source through FieldDefs.
    const TFieldDefs& defs = FieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
        names << defs[i].Name();
    return names;
}

void TDataSet::DisableControls()
{
    // Calls nest: after two DisableControls and one EnableControls, controls stay disabled.
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    // An unbalanced EnableControls is ignored, so the count never goes negative.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount > 0)
        return;
    const bool activeChanged = FActiveChangedWhileDisabled;
    FActiveChangedWhileDisabled = false;
    // One deUpdateState makes links check their active state again. Any other events held back
    // collapse into one data-set change.
    DataEvent(activeChanged ? deUpdateState : deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent Event, TField* Field)
{
    if (FDataSources.empty())
        return;
    if (FDisableCount > 0) {
        if (Event == deUpdateState)
            FActiveChangedWhileDisabled = true;
        return;
    }
    // Copy: a handler may detach a data source while being told.
    const std::vector<TDataSource*> sources = FDataSources;
    // Each source is checked again so that one removed by an earlier handler is not told.
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->DataEvent(Event, Field);
}

void TDataSet::AddDataSource(TDataSource* Source)
{
    // Duplicates are ignored, so one source never hears the same event twice.
    if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end())
        FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source)
{
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source), FDataSources.end());
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Compared as components: the one leaving need not be a data source.
    FDataSources.erase(std::remove_if(FDataSources.begin(), FDataSources.end(),
                                      [AComponent](TDataSource* s) { return static_cast<TComponent*>(s) == AComponent; }),
                       FDataSources.end());
}

// --- TDataSource ---

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource()
{
    if (FDataSet != nullptr)
        FDataSet->RemoveDataSource(this);
    // Links are detached directly, so their ActiveChanged is not called, although Active turns
    // false.
    for (TDataLink* link : FDataLinks) {
        link->FDataSource = nullptr;
        link->FActive = false;
    }
}

void TDataSource::SetDataSet(TDataSet* Value)
{
    if (Value == FDataSet)
        return;
    if (FDataSet != nullptr) {
        FDataSet->RemoveDataSource(this);
        RemoveFreeNotification(FDataSet);
    }
    FDataSet = Value;
    if (FDataSet != nullptr) {
        // The free notification lets Notification clear FDataSet when the data set is destroyed.
        FreeNotification(FDataSet);
        FDataSet->AddDataSource(this);
    }
    // Only this source's links are told; OnStateChange fires even when the state is unchanged.
    DataEvent(deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    DataEvent(deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const
{
    // A disabled source reports itself inactive, and that is how its links come to see themselves
    // as inactive.
    return FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive;
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataSet) {
        FDataSet = nullptr;
        DataEvent(deUpdateState, nullptr);
    }
}

void TDataSource::DataEvent(TDataEvent Event, TField* Field)
{
    // Links hear every event before the source's own handlers. OnStateChange runs even while the
    // source is disabled.
    NotifyLinks(Event, Field);
    if (Event == deUpdateState) {
        if (OnStateChange)
            OnStateChange(this);
        return;
    }
    // A field change (deFieldChange) and layout changes do not reach OnDataChange.
    if (FEnabled && OnDataChange &&
        (Event == deDataSetChange || Event == deDataSetScroll || Event == deRecordChange))
        OnDataChange(this, Field);
}

void TDataSource::NotifyLinks(TDataEvent Event, TField* Field)
{
    // Copy and re-check, as in TDataSet::DataEvent: a link removed by an earlier handler is
    // skipped.
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
            link->DataEvent(Event, Field);
}

void TDataSource::AddDataLink(TDataLink* Link)
{
    if (std::find(FDataLinks.begin(), FDataLinks.end(), Link) == FDataLinks.end())
        FDataLinks.push_back(Link);
}

void TDataSource::RemoveDataLink(TDataLink* Link)
{
    FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), Link), FDataLinks.end());
}

// --- TDataLink ---

TDataLink::~TDataLink()
{
    if (FDataSource != nullptr)
        FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value)
{
    if (Value == FDataSource)
        return;
    if (FDataSource != nullptr)
        FDataSource->RemoveDataLink(this);
    FDataSource = Value;
    if (FDataSource != nullptr)
        FDataSource->AddDataLink(this);
    // ActiveChanged runs only when the computed active state differs from the stored one.
    UpdateActive();
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
}

void TDataLink::UpdateActive()
{
    const bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
    if (active == FActive)
        return;
    FActive = active;
    ActiveChanged();
}

void TDataLink::DataEvent(TDataEvent Event, TField* Field)
{
    if (Event == deUpdateState) {
        UpdateActive();
        return;
    }
    // While inactive, a link hears only state changes.
    if (!FActive)
        return;
    switch (Event) {
    case deDataSetChange: DataSetChanged(); break;
    // The distance is always passed as 0; by default it ends in DataSetChanged.
    case deDataSetScroll: DataSetScrolled(0); break;
    // deUpdateRecord falls to the default case and is ignored.
    case deRecordChange: case deFieldChange: RecordChanged(Field); break;
    case deLayoutChange: LayoutChanged(); break;
    default: break;
    }
}

// --- TFieldDataLink ---

void TFieldDataLink::SetFieldName(const QString& Value)
{
    if (Value == FFieldName)
        return;
    FFieldName = Value;
    // While active, the field is resolved at once; otherwise it stays null until ActiveChanged.
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TDataSet* ds = DataSet();
    // An empty name or an unknown name leaves the pointer null.
    FField = Active() && ds != nullptr && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::DataSetChanged()
{
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::RecordChanged(TField* Field)
{
    // A null Field stands for the whole record, so it reaches every field link.
    if ((Field == nullptr || Field == FField) && OnDataChange)
        OnDataChange();
}

void TFieldDataLink::LayoutChanged()
{
    // The fields may have been recreated, so the pointer is looked up again before the change is
    // reported.
    UpdateField();
    DataSetChanged();
}

}  // namespace ivo
