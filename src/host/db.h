#pragma once

#include "host/classes.h"
#include "host/currency.h"
#include "host/streams.h"
#include "host/sysutils.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// Date and time as days since 30 December 1899, the time as the fraction.
using TDateTime = double;

// Conversions between the day count and Qt's date and time (local, no
// zone). Days before the epoch keep their time as a positive fraction, so
// 29 Dec 1899 06:00 is -1.25.
TDateTime DataDateTimeFromQt(const QDate& Date, const QTime& Time);
QDateTime DataDateTimeToQt(TDateTime Value);

// Raised by every data-access failure; the message names the data set, the
// field, the file or the statement concerned.
class EDatabaseError : public Exception { using Exception::Exception; };

// Field types with their customary ordinals: stored forms and report
// variables compare these numbers, so members are never reordered.
enum TFieldType : uint8_t {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
    ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord,
    ftShortint, ftByte, ftExtended, ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject,
    ftSingle,
};

// The name of a field type without its prefix ("Integer" for ftInteger).
QString FieldTypeName(TFieldType Type);

// The field type a declared column type stands for: "VARCHAR(40)" is a
// string of size 40, "MONEY" currency, "DECIMAL(10,2)" BCD, "CLOB" and "MEMO"
// memo, "GRAPHIC"/"IMAGE" graphic; ftUnknown when the name says nothing.
// Size receives a declared length, or 0.
TFieldType FieldTypeFromDeclaredType(const QString& Declared, int& Size);

// Converts Value (as a driver or a caller gives it) into the form data sets
// keep for Type: qlonglong for integers, double for floats and currency
// (AsCurrency reads the amount back exactly to four decimals), double days
// for dates and times, bool, QString, QByteArray.
// A null or empty-text value gives a null QVariant. Raises EConvertError with
// a message that starts with Context when Value does not fit the type.
QVariant NormalizeFieldValue(TFieldType Type, const QVariant& Value, const QString& Context);

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TDataSetState : uint8_t { dsInactive, dsBrowse };

// What a data set tells its data sources and links about.
enum TDataEvent : uint8_t {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState,
};

class TDataSet;
class TDataSource;
class TField;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;

// The description of one column: what a data set knows before any field
// object exists.
class TFieldDef {
public:
    TFieldDef(QString AName, TFieldType ADataType, int ASize, int AFieldNo)
        : FName(std::move(AName)), FDataType(ADataType), FSize(ASize), FFieldNo(AFieldNo) {}

    const QString& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    // 1-based position in the data set's columns.
    int FieldNo() const { return FFieldNo; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }

    // A new field object of the class this type calls for, not attached to
    // any data set (its values read as null). The caller owns it.
    std::unique_ptr<TField> CreateField() const;

private:
    QString FName;
    TFieldType FDataType;
    int FSize;
    int FFieldNo;
    int FPrecision = 0;
    bool FRequired = false;
};

class TFieldDefs {
public:
    int Count() const { return int(FItems.size()); }
    const TFieldDef& Items(int Index) const;
    const TFieldDef& operator[](int Index) const { return Items(Index); }

    // Names compare without regard to case. Add raises EDatabaseError when
    // the name is empty or already taken.
    TFieldDef& Add(const QString& Name, TFieldType DataType, int Size = 0, bool Required = false);
    int IndexOf(const QString& Name) const;
    const TFieldDef* Find(const QString& Name) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<TFieldDef> FItems;
};

// One column of the current record. Fields belong to their data set and live
// while it is open; they hold no data of their own but read the data set's
// current record, so a field read after a move sees the new record.
class TField : public TComponent {
    IVO_CLASS(TField, TComponent)

public:
    TField(TFieldType ADataType, int ASize);

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value) { FFieldName = Value; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    // Position in the data set's field list: Index from 0, FieldNo from 1.
    int Index() const { return FIndex; }
    int FieldNo() const { return FIndex + 1; }

    // The caption report tools use; the field name when none was set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& Value) { FDisplayLabel = Value; }
    // Width in characters report tools reserve for the value.
    int DisplayWidth() const;
    void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { FAlignment = Value; }
    // Picture and mask for report tools that format the value themselves;
    // DisplayText below does not apply them.
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& Value) { FDisplayFormat = Value; }
    const QString& EditMask() const { return FEditMask; }
    void SetEditMask(const QString& Value) { FEditMask = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }

    // Replaces the text of AsString and DisplayText when set.
    TFieldGetTextEvent OnGetText;

    // The stored value of the current record: null without a record.
    const QVariant& Value() const;
    bool IsNull() const { return Value().isNull(); }
    bool IsBlob() const { return IsBlobType(FDataType); }
    static bool IsBlobType(TFieldType Type);

    // Conversions; a null value reads as the empty text, 0, false. A value
    // the conversion cannot take raises EConvertError naming the field.
    QString AsString() const;
    QString DisplayText() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The raw bytes: a blob's content, a text's UTF-8 bytes.
    QByteArray AsBytes() const;

    // Writes AsBytes to Stream at its position.
    void SaveToStream(TStream& Stream) const;

protected:
    virtual QString GetAsString() const;
    virtual QString GetDisplayText() const { return GetAsString(); }
    [[noreturn]] void ConversionFailed(const char* Target) const;

private:
    friend class TDataSet;
    void Bind(TDataSet* ADataSet, int AIndex)
    {
        FDataSet = ADataSet;
        FIndex = AIndex;
    }

    TDataSet* FDataSet = nullptr;
    int FIndex = -1;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    QString FDisplayLabel;
    int FDisplayWidth = 0;
    TAlignment FAlignment = taLeftJustify;
    QString FDisplayFormat;
    QString FEditMask;
    bool FVisible = true;
};

class TStringField : public TField {
    IVO_CLASS(TStringField, TField)
public:
    using TField::TField;
};

// Integer kinds (also small integer, word, 64-bit and auto-increment).
class TNumericField : public TField {
    IVO_CLASS(TNumericField, TField)
public:
    TNumericField(TFieldType ADataType, int ASize);
};

class TIntegerField : public TNumericField {
    IVO_CLASS(TIntegerField, TNumericField)
public:
    using TNumericField::TNumericField;
};
class TSmallintField : public TIntegerField {
    IVO_CLASS(TSmallintField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};
class TWordField : public TIntegerField {
    IVO_CLASS(TWordField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};
class TAutoIncField : public TIntegerField {
    IVO_CLASS(TAutoIncField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};
class TLargeintField : public TNumericField {
    IVO_CLASS(TLargeintField, TNumericField)
public:
    using TNumericField::TNumericField;
};

class TFloatField : public TNumericField {
    IVO_CLASS(TFloatField, TNumericField)
public:
    using TNumericField::TNumericField;
    // Report tools format a currency-flagged float as money.
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value) { FCurrency = Value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }

protected:
    QString GetAsString() const override;

private:
    bool FCurrency = false;
    int FPrecision = 15;
};

class TCurrencyField : public TFloatField {
    IVO_CLASS(TCurrencyField, TFloatField)
public:
    TCurrencyField(TFieldType ADataType, int ASize);
};

class TBCDField : public TNumericField {
    IVO_CLASS(TBCDField, TNumericField)
public:
    using TNumericField::TNumericField;
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value) { FCurrency = Value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }

protected:
    QString GetAsString() const override;

private:
    bool FCurrency = false;
    int FPrecision = 0;
};

class TBooleanField : public TField {
    IVO_CLASS(TBooleanField, TField)
public:
    using TField::TField;

protected:
    QString GetAsString() const override;
};

// Date, time and date-time kinds. The text is ISO ordered ("2024-03-05",
// "14:30:00", "2024-03-05 14:30:00"; a date-time at midnight shows the date).
class TDateTimeField : public TField {
    IVO_CLASS(TDateTimeField, TField)
public:
    using TField::TField;

protected:
    QString GetAsString() const override;
};
class TDateField : public TDateTimeField {
    IVO_CLASS(TDateField, TDateTimeField)
public:
    using TDateTimeField::TDateTimeField;
};
class TTimeField : public TDateTimeField {
    IVO_CLASS(TTimeField, TDateTimeField)
public:
    using TDateTimeField::TDateTimeField;
};

// Binary content. DisplayText is "(BLOB)" ("(blob)" when empty), as grids and
// designers show it.
class TBlobField : public TField {
    IVO_CLASS(TBlobField, TField)
public:
    using TField::TField;
    int64_t BlobSize() const { return AsBytes().size(); }

protected:
    QString GetAsString() const override;
    QString GetDisplayText() const override;
};

// Text content: AsString is the text, saving to a stream writes UTF-8.
class TMemoField : public TBlobField {
    IVO_CLASS(TMemoField, TBlobField)
public:
    using TBlobField::TBlobField;

protected:
    QString GetAsString() const override;
};

class TGraphicField : public TBlobField {
    IVO_CLASS(TGraphicField, TBlobField)
public:
    using TBlobField::TBlobField;
};

// The open data set's fields, in column order.
class TFields {
public:
    int Count() const { return int(FItems.size()); }
    TField* Fields(int Index) const;
    TField* operator[](int Index) const { return Fields(Index); }
    int IndexOf(const TField* Field) const;
    // Case-insensitive; nullptr when absent.
    TField* FindField(const QString& Name) const;

private:
    friend class TDataSet;
    std::vector<std::unique_ptr<TField>> FItems;
};

class TDataLink;

// A cursor over records. Descendants supply the records through the
// Internal* operations below; the base keeps the fields, the cursor flags,
// the events and the notifications of data sources.
//
// Two ways to hold records: buffered (every record read is kept, so Prior,
// Last and RecordCount work) or unidirectional (only the current record is
// kept; First starts the cursor over, Prior and Last raise).
//
// A buffered data set read forward (SetReadForward, as a report's run reads
// its master data) keeps only the last ForwardWindow records it passed, so
// that its memory stays bounded however many records there are. Everything
// still works: moving back past those records reads the source again from
// its start (re-running a query) up to the wanted record, and from then on
// every record is kept again; First after the window moved starts the
// source over, as a unidirectional data set does.
class TDataSet : public TComponent {
    IVO_CLASS(TDataSet, TComponent)

public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    bool Active() const { return FState != dsInactive; }
    // Opening runs BeforeOpen, reads the structure and positions on the first
    // record, then AfterOpen. A failure leaves the data set closed and raises.
    // While a form is being read the value is kept and applied by Loaded.
    void SetActive(bool Value);
    void Loaded() override;
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    void First();
    void Next();
    void Prior();
    void Last();
    // Moves Distance records forward (negative: back); returns how many moved.
    int MoveBy(int Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const;
    // Number of records; counts the whole result where the data set must
    // read ahead or ask the server. 0 when closed.
    int RecordCount();
    // 1-based number of the current record; 0 without one.
    int RecNo() const;

    bool UniDirectional() const { return FUniDirectional; }
    // Only while closed (EInvalidOperation otherwise).
    void SetUniDirectional(bool Value);

    // See the class comment. Closing ends it; without effect on a
    // unidirectional data set, which keeps one record anyway.
    bool ReadForward() const { return FReadForward; }
    void SetReadForward(bool Value);
    // Records a buffered data set read forward keeps behind the current one.
    static constexpr int ForwardWindow = 256;

    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FindField(const QString& FieldName) const { return FFields.FindField(FieldName); }
    // Raises EDatabaseError naming the field and this data set when absent.
    TField* FieldByName(const QString& FieldName) const;
    // The columns; on a closed data set they are read from its source first.
    TFieldDefs& FieldDefs();
    void UpdateFieldDefs();
    // Field names of the open data set, else of its field definitions.
    QStringList GetFieldNames();

    // While disabled, data sources hear of nothing; the balancing enable
    // sends one data-set change (or active change when that happened).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    TDataSetNotifyEvent BeforeOpen;
    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent BeforeClose;
    TDataSetNotifyEvent AfterClose;
    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterScroll;

    // The data set's component name, or its class name when unnamed.
    QString DisplayName() const;

    // The current record's value of the field at Index (null without one).
    const QVariant& CurrentValue(int Index) const
    {
        return FRecord != nullptr ? (*FRecord)[size_t(Index)] : NullValue();
    }

protected:
    using TRecord = std::vector<QVariant>;

    // Prepares the source and fills FieldDefs (which the base has cleared);
    // undone by InternalClose, which the base also calls when opening fails.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Fills FieldDefs without opening; the default opens and closes.
    virtual void InternalInitFieldDefs();
    // Reads the next record of the source into Record; false at the end.
    virtual bool FetchRecord(TRecord& Record) = 0;
    // Starts the source over so that FetchRecord reads from the first
    // record again (unidirectional First after the cursor moved).
    virtual void RestartSource() = 0;
    // The number of records without reading them, for unidirectional data
    // sets and buffered ones read forward; the default raises.
    virtual int CountSourceRecords();
    // True when CountSourceRecords answers; a buffered data set read
    // forward otherwise counts by reading (and re-reading up to where it was).
    virtual bool CountsSource() const { return false; }

    void CheckActive() const;
    void CheckInactive() const;
    void CheckBiDirectional(const char* Operation) const;
    // Tells data sources (and through them their links) about Event.
    void DataEvent(TDataEvent Event, TField* Field = nullptr);
    // Re-reads every record from the source (after the data changed).
    void Resync();

    // Descendants' destructors call this: the base destructor can no longer
    // reach their InternalClose.
    void CloseForDestruction();
    // The definitions themselves, for InternalOpen and InternalInitFieldDefs
    // to fill (FieldDefs() would ask for them again).
    TFieldDefs& FieldDefList() { return FFieldDefs; }
    // Marks the field definitions as stale after the source changed.
    void InvalidateFieldDefs() { FFieldDefsValid = false; }

    void BeforeDestruction() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSource;
    static const QVariant& NullValue();

    void OpenCursor();
    void CloseCursor();
    void CreateFields();
    bool FetchBuffered();
    void SetCurrent(int Index);
    int BufferedEnd() const { return FRowsBase + int(FRows.size()); }
    void DropRowsBefore(int Index);
    void RereadTo(int Index, bool KeepReadingForward);
    void RestartBuffered();
    int CountForward();
    void DoScroll(const std::function<void()>& Move);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);

    TDataSetState FState = dsInactive;
    TFields FFields;
    TFieldDefs FFieldDefs;
    bool FFieldDefsValid = false;
    bool FUniDirectional = false;
    bool FStreamedActive = false;

    // Buffered mode: the records read so far from number FRowsBase on (0
    // unless read forward); FSourceDone when all are. FCurrent counts from
    // the first record of the source.
    std::deque<TRecord> FRows;
    int FRowsBase = 0;
    bool FSourceDone = false;
    int FCurrent = -1;
    bool FReadForward = false;
    // Unidirectional mode: the current record and how many were read.
    TRecord FBuffer;
    int FBufferNo = 0;
    const TRecord* FRecord = nullptr;
    bool FEof = true;
    bool FBof = true;

    std::vector<TDataSource*> FDataSources;
    int FDisableCount = 0;
    bool FActiveChangedWhileDisabled = false;
};

using TDataChangeEvent = std::function<void(TDataSource* Sender, TField* Field)>;

// Connects a data set to the links of reports and controls.
class TDataSource : public TComponent {
    IVO_CLASS(TDataSource, TComponent)

public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    // Not owned; cleared when the data set is destroyed.
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    // A disabled source tells its links that it is inactive.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TDataSetState State() const;

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;

    int DataLinkCount() const { return int(FDataLinks.size()); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, TField* Field);
    void NotifyLinks(TDataEvent Event, TField* Field);
    void AddDataLink(TDataLink* Link);
    void RemoveDataLink(TDataLink* Link);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FDataLinks;
};

// A client of a data source: told when the data set opens or closes, changes,
// scrolls or changes a record. Override the virtual operations. The link
// does not own its data source and leaves it when either is destroyed.
class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    // The data source is enabled and its data set open.
    bool Active() const { return FActive; }

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) {}
    virtual void LayoutChanged() { DataSetChanged(); }

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, TField* Field);
    void UpdateActive();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
};

// A link to one field by name, as data-aware controls and report variables
// use it. Field() is the field of that name while the data set is open.
class TFieldDataLink : public TDataLink {
public:
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value);
    TField* Field() const { return FField; }

    std::function<void()> OnActiveChange;
    std::function<void()> OnDataChange;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField* Field) override;
    void LayoutChanged() override;

private:
    void UpdateField();

    QString FFieldName;
    TField* FField = nullptr;
};

}  // namespace ivo
#pragma GCC visibility pop
