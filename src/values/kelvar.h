#pragma once

#include "host/controls.h"
#include "host/db.h"
#include "values/kelcast.h"
#include "values/keldata.h"
#include "values/kelexpr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TKelLevel;
class TKelVar;

// What update levels and variables need of the report page they live on.
// The report page implements it; keeping it here lets values code talk to
// the page without depending on the engine.
class TKelVarPage {
public:
    virtual void InsertLevel(TKelLevel* Level) = 0;
    virtual void RemoveLevel(TKelLevel* Level) = 0;
    // Totals are kept in a list of their own as well.
    virtual void InsertVar(TKelVar* Var, bool IsTotal) = 0;
    virtual void RemoveVar(TKelVar* Var) = 0;
    // A variable's level, kind or source changed.
    virtual void VarChanged(TKelVar* Var) = 0;
    // The page's levels; a level's Level is its index here during a run.
    virtual const std::vector<TKelLevel*>& Levels() const = 0;
    // The page being printed and the page count of the last generation, for
    // expressions; pages that do not number their pages answer 0.
    virtual int32_t PageNumber() const { return 0; }
    virtual int32_t PageCount() const { return 0; }
    // The levels of the detail, report header and page header bands of a
    // group page; nil elsewhere or when the band is missing.
    virtual TKelLevel* DetailLevel() const = 0;
    virtual TKelLevel* ReportHeaderLevel() const = 0;
    virtual TKelLevel* PageHeaderLevel() const = 0;
    // Opens the data source's data set for the run if it is closed, and
    // remembers to close it when the run ends; true when it is open.
    virtual bool ActivateDataSource(TDataSource* DataSource) = 0;

protected:
    ~TKelVarPage() = default;
};

// An update level: the variables attached to it advance together when the
// band that owns the level prints. Its parent must be a report page.
class TKelLevel : public TControl {
    IVO_CLASS(TKelLevel, TControl)

public:
    explicit TKelLevel(TComponent* AOwner);

    // The index in the page's level list, renumbered at the start of a run.
    int32_t Level() const { return FLevel; }
    void SetLevel(int32_t Value) { FLevel = Value; }
    // A group header's level: running totals do not accumulate at it.
    bool IsHeader() const { return FIsHeader; }
    void SetIsHeader(bool Value) { FIsHeader = Value; }

    TKelVarPage* Page() const;

    // A parent that is not a report page is refused silently; joining or
    // leaving a page registers or unregisters the level there.
    void SetParent(TWinControl* AParent) override;
    void DefineProperties(TFiler& Filer) override;

protected:
    void BeforeDestruction() override;

private:
    int32_t FLevel = 0;
    bool FIsHeader = false;
};

enum TKelUpdateMode : uint8_t { umNeedUpdate, umUpdating, umNoUpdate };
enum TKelVarId : uint8_t {
    vidAbstract, vidDBVar, vidExprVar, vidTotalVar, vidAutoDataVar, vidDateTimeVar, vidPageVar,
};

// The identifier text of a kind ("vidDBVar"), as report streams store it,
// and back; the reverse raises "Cannot find <text> in TKelVarId".
QString KelVarIdToString(TKelVarId Id);
TKelVarId KelStringToVarId(const QString& Text);

// A named value source on a report page, advanced at its update level.
//
// Each variable holds the current value (DataNow) and the value before the
// last update (DataLast). The page updates a level's variables with
// UpdateLast, then UpdateMode := umNeedUpdate, then UpdateData; reads between
// two updates return the value fetched at the first, so every label on a
// band sees one consistent set of values, and ReverseUpdate undoes a
// look-ahead.
class TKelVar : public TControl {
    IVO_CLASS(TKelVar, TControl)

public:
    explicit TKelVar(TComponent* AOwner);
    ~TKelVar() override;

    TKelVarPage* Page() const;
    // A page parent registers the variable there; other parents are refused silently.
    void SetParent(TWinControl* AParent) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetName(const QString& NewName) override;
    // A variable read from a stream without a level takes its band's level.
    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;

    // The current value, fetched first when an update is pending; nil before
    // the first Initialize. Values are replaced by Initialize, so a pointer
    // kept across it is no longer valid.
    TKelData* DataNow() { return GetDataNow(); }
    TKelData* Data() { return GetData(); }
    TKelData* DataLast() const { return FDataLast.get(); }

    QString AsString() { return GetAsString(); }
    int32_t AsInteger() { return GetAsInteger(); }
    double AsFloat() { return GetAsFloat(); }
    Currency AsCurrency() { return GetAsCurrency(); }
    TDateTime AsDateTime() { return GetAsDateTime(); }
    bool AsBoolean() { return GetAsBoolean(); }
    TMemoryStream& AsStream() { return GetAsStream(); }
    const QStringList& AsStrings() { return GetAsStrings(); }
    // The writers act on DataNow without fetching.
    virtual void SetAsString(const QString& Value);
    virtual void SetAsInteger(int32_t Value);
    virtual void SetAsFloat(double Value);
    virtual void SetAsCurrency(Currency Value);
    virtual void SetAsDateTime(TDateTime Value);
    virtual void SetAsBoolean(bool Value);
    virtual void SetAsStream(TStream& Stream);
    virtual void SetAsStrings(const QStringList& Value);
    bool IsNull();
    void SetIsNull(bool Value);

    TKelDataTypes DataType() { return GetDataType(); }
    void SetDataType(TKelDataTypes Value);
    TKelLevel* UpdateLevel() const { return FUpdateLevel; }
    void SetUpdateLevel(TKelLevel* Value);
    TKelUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TKelUpdateMode Value) { FUpdateMode = Value; }
    TKelVarId Id() const { return FId; }
    void SetId(TKelVarId Value) { FId = Value; }
    bool AutoVar() const { return FAutovar; }
    void SetAutoVar(bool Value) { FAutovar = Value; }
    bool Active() { return GetActive(); }
    bool Initialized() const { return FInitialized; }
    bool Running() const { return FRunning; }
    // Leaving a run initializes the variable again.
    void SetRunning(bool Value);

    // Totals also join the page's list of totals.
    virtual bool IsTotal() const { return false; }

    virtual void UpdateData();
    virtual void UpdateLast();
    virtual void ReverseUpdate();
    virtual void Initialize();
    virtual void Reset();
    virtual void ResetData();

protected:
    void BeforeDestruction() override;

    virtual QString GetAsString();
    virtual int32_t GetAsInteger();
    virtual double GetAsFloat();
    virtual Currency GetAsCurrency();
    virtual TDateTime GetAsDateTime();
    virtual bool GetAsBoolean();
    virtual TMemoryStream& GetAsStream();
    virtual const QStringList& GetAsStrings();
    virtual TKelDataTypes GetDataType() { return FDataType; }
    virtual TKelData* GetDataNow();
    virtual TKelData* GetData() { return GetDataNow(); }
    virtual bool GetActive() { return FActive; }

    void SetActive(bool Value) { FActive = Value; }
    void SetInitialized(bool Value) { FInitialized = Value; }
    // DataNow without fetching; raises "Datatype is bad for variable" when
    // the variable has never been initialized.
    TKelData& Now();
    [[noreturn]] void RaiseBadDatatype() const;
    [[noreturn]] void RaiseCircular() const;

private:
    TKelCastMemo<TKelVarPage> FPage;
    std::unique_ptr<TKelData> FDataLast;
    std::unique_ptr<TKelData> FDataNow;
    bool FAutovar = false;
    TKelDataTypes FDataType = dtypeUnknown;
    TKelUpdateMode FUpdateMode = umNoUpdate;
    TKelLevel* FUpdateLevel = nullptr;
    TKelVarId FId = vidAbstract;
    bool FActive = true;
    bool FInitialized = false;
    bool FRunning = false;
};

// The content of one field of a data set, read at every update.
class TKelDBVar : public TKelVar {
    IVO_CLASS(TKelDBVar, TKelVar)

public:
    explicit TKelDBVar(TComponent* AOwner);
    ~TKelDBVar() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    const QString& DataField() const { return FDataField; }
    void SetDataField(const QString& Value);
    // The field while its data set is open and has it; nil otherwise.
    TField* Field() const;
    // The field's type; without a field, the type of the field definition
    // of that name when there is one.
    virtual TFieldType GetFieldDataType() const;
    TFieldType FieldDataType() const { return GetFieldDataType(); }
    // The field's display text at the last update. Few reports print it,
    // so it is made the first time it is asked for (a label asks while the
    // field is still on the record of the update) and from then on at
    // every update.
    const QString& DisplayText() const;
    // The data set is open and has no field named DataField (a misspelt
    // name, say): the variable reads nothing, and the report runs on.
    bool FieldMissing() const;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void UpdateData() override;
    void Initialize() override;

protected:
    TKelDataTypes GetDataType() override;

private:
    void ActiveChange();
    // Value is Field's current value, IsNull whether it is null.
    void ReadField(TField& Field, const QVariant& Value, bool IsNull, TKelData& Now);

    int32_t FFieldNo = -1;
    QString FDataField;
    std::unique_ptr<TFieldDataLink> FDataLink;
    mutable QString FDisplayText;
    mutable bool FDisplayTextWanted = false;
    // Updated since the display text was last made.
    mutable bool FDisplayTextStale = false;
};

// The value kind a field type is read as.
TKelDataTypes KelFieldDataType(TFieldType Type);

class TKelExprVar;
using TGetDataEvent = std::function<void(TKelExprVar* oVar)>;

// A variable whose value its Expression or an application handler
// computes. At every update the expression's value is stored first; the
// handler, when set, runs after it and may override it.
class TKelExprVar : public TKelVar, public TKelExprHolder {
    IVO_CLASS(TKelExprVar, TKelVar)

public:
    explicit TKelExprVar(TComponent* AOwner);
    void UpdateData() override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Parsed when set (a syntax error raises EKelExprError); empty: none.
    const QString& Expression() const { return FExpression.Text(); }
    void SetExpression(const QString& Value) { FExpression.SetText(Value); }

    TKelLevel* ExprLevel() override { return UpdateLevel(); }
    TKelVarPage* ExprPage() override { return Page(); }
    std::vector<TKelExpressionProperty*> ExprProperties() override { return {&FExpression}; }

    TGetDataEvent OnGetData;

protected:
    // Read while its own expression is being evaluated, the variable
    // depends on itself (directly, or through other variables and totals):
    // raises "Circular variable reference for variable". The handler may
    // still read the value it is building.
    TKelData* GetDataNow() override;

private:
    TKelExpressionProperty FExpression{*this, *this, "Expression"};
    bool FEvaluating = false;
};

// The date and time the run started.
class TKelDateTimeVar : public TKelVar {
    IVO_CLASS(TKelDateTimeVar, TKelVar)

public:
    explicit TKelDateTimeVar(TComponent* AOwner);
    void Initialize() override;
    void Loaded() override;
};

// The page number: one more at every update of the page header's level.
class TKelPageVar : public TKelVar {
    IVO_CLASS(TKelPageVar, TKelVar)

public:
    explicit TKelPageVar(TComponent* AOwner);
    void UpdateData() override;
    void Loaded() override;
};

// A running total of another variable, kept separately for every update
// level of the page; see the implementation for the accumulation protocol.
class TKelTotalvar : public TKelVar {
    IVO_CLASS(TKelTotalvar, TKelVar)

public:
    explicit TKelTotalvar(TComponent* AOwner);
    ~TKelTotalvar() override;

    bool IsTotal() const override { return true; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    bool IgnoreNulls() const { return FIgnoreNulls; }
    void SetIgnoreNulls(bool Value) { FIgnoreNulls = Value; }
    bool IsCurrency() const { return FIsCurrency; }

    // Accumulators per level index; Float or Currency values.
    const std::vector<std::unique_ptr<TKelData>>& DataNowList() const { return FDataNowList; }
    const std::vector<std::unique_ptr<TKelData>>& DataLastList() const { return FDataLastList; }
    const std::vector<uint8_t>& ResetNowList() const { return FResetNowList; }
    const std::vector<uint8_t>& ResetLastList() const { return FResetLastList; }

    void UpdateData() override;
    void UpdateLast() override;
    void ReverseUpdate() override;
    void Initialize() override;
    void Reset() override {}
    void ResetData() override;

    // Marks the level's accumulator for reset at the next accumulation.
    void ResetLevel(TKelLevel* Level);
    // Resets the level's accumulator now when a reset is pending.
    void ResetMarkedLevel(TKelLevel* Level);
    // Resets the level's accumulator now.
    void ResetAtlevel(TKelLevel* Level);
    // Saves the level's current accumulator.
    void UpdateAtlevel(TKelLevel* Level);
    // The level's current accumulator reporting TotalType (fetching first
    // when an update is pending); nil for a level the total does not know.
    TKelData* Getlevel(TKelLevel* Level, TKelTotalType TotalType) { return GetLevelNow(Level, TotalType); }
    TKelData* GetLevelNow(TKelLevel* Level, TKelTotalType TotalType);
    TKelData* GetLevelLast(TKelLevel* Level, TKelTotalType TotalType);
    void AddLevels();
    void DeleteLevels();

protected:
    TKelDataTypes GetDataType() override;
    // A total has no value of its own: reading one raises.
    TKelData* GetDataNow() override;
    bool GetActive() override;

private:
    // Whether the source's kind is Currency, following a chain of totals;
    // a total that is its own source, directly or through others, raises
    // "Circular variable reference for variable".
    bool SourceIsCurrency();
    // The index of Level in the lists, or -1 when out of range.
    int IndexOf(const TKelLevel* Level) const;
    std::unique_ptr<TKelData> NewAccumulator() const;
    static void SetTotalType(TKelData& Accumulator, TKelTotalType TotalType);

    TKelVar* FVariable = nullptr;
    std::vector<std::unique_ptr<TKelData>> FDataNowList;
    std::vector<std::unique_ptr<TKelData>> FDataLastList;
    std::vector<uint8_t> FResetNowList;
    std::vector<uint8_t> FResetLastList;
    bool FIgnoreNulls = false;
    bool FIsCurrency = false;
    bool FFollowingSource = false;
};

// The variables of Form whose value depends on itself: an expression
// variable whose Expression names it, directly or through other expression
// variables and totals, or a total whose source chain comes back to it.
// Each such variable once, in the order of Form's components.
std::vector<TKelVar*> KelCircularVariables(TComponent& Form);

}  // namespace ivo
#pragma GCC visibility pop
