// Data-field variables: the value of one field of a data set.
#include "values/kelvar.h"

#include "host/db.h"
#include "host/typinfo.h"

#include <QRegularExpression>

#include <limits>
#include <typeinfo>

namespace ivo {

namespace {

// The lines of a memo's text as a memo control presents them: a line break
// at the very end closes the last line instead of opening an empty one.
QStringList MemoLines(const QString& Content)
{
    QStringList lines = Content.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

TKelDataTypes KelFieldDataType(TFieldType Type)
{
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftWideMemo: return dtypeString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return dtypeInteger;
    case ftBoolean: return dtypeBoolean;
    case ftFloat:
    case ftFMTBcd:
    case ftSingle: return dtypeFloat;
    case ftCurrency:
    case ftBCD: return dtypeCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return dtypeDateTime;
    case ftMemo: return dtypeMemo;
    case ftGraphic: return dtypeGraphic;
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return dtypeBlob;
    default: return dtypeUnknown;
    }
}

namespace {

// Text tables report null unreliably: their fields never count as null.
bool NullsUnreliable(const TDataSet& DataSet)
{
    if (DataSet.ClassName() != QLatin1String("TTable"))
        return false;
    const TPropInfo* tableType = FindPropInfo(DataSet.ClassInfo(), QStringLiteral("TableType"));
    return tableType && tableType->GetOrdinal && tableType->GetOrdinal(const_cast<TDataSet&>(DataSet)) == 4;
}

// Data when it is of exactly the kind TKind, else null: then the payload can
// be stored directly rather than through SetValue and a QVariant.
template <class TKind>
TKind* ExactKind(TKelData& Data)
{
    return typeid(Data) == typeid(TKind) ? static_cast<TKind*>(&Data) : nullptr;
}

// TField::AsInteger, read straight from Value (the field's value) when it
// holds a 32- or 64-bit integer, as drivers give integer columns; a null,
// any other type and a number outside the 32-bit range take the field's
// own conversion.
int32_t IntegerOf(const TField& Field, const QVariant& Value, bool IsNull)
{
    switch (IsNull ? QMetaType::UnknownType : Value.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int*>(Value.constData());
    case QMetaType::LongLong: {
        const qlonglong number = *static_cast<const qlonglong*>(Value.constData());
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())
            return int32_t(number);
        break;
    }
    default:
        break;
    }
    return Field.AsInteger();
}

// TField::AsFloat, read straight from Value when it holds a double or an
// integer; a null is zero.
double FloatOf(const TField& Field, const QVariant& Value, bool IsNull)
{
    if (IsNull)
        return 0.0;
    switch (Value.typeId()) {
    case QMetaType::Double:
        return *static_cast<const double*>(Value.constData());
    case QMetaType::Int:
        return *static_cast<const int*>(Value.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong*>(Value.constData()));
    default:
        return Field.AsFloat();
    }
}

}  // namespace

TKelDBVar::TKelDBVar(TComponent* AOwner) : TKelVar(AOwner), FDataLink(std::make_unique<TFieldDataLink>())
{
    FDataLink->OnActiveChange = [this] { ActiveChange(); };
    SetId(vidDBVar);
    SetActive(false);
}

TKelDBVar::~TKelDBVar() = default;

TDataSource* TKelDBVar::DataSource() const
{
    return FDataLink->DataSource();
}

void TKelDBVar::SetDataSource(TDataSource* Value)
{
    if (Value == DataSource())
        return;
    FDataLink->SetDataSource(Value);
    if (Value)
        FreeNotification(Value);
}

void TKelDBVar::SetDataField(const QString& Value)
{
    FDataField = Value;
    FDataLink->SetFieldName(Value);
}

TField* TKelDBVar::Field() const
{
    TDataSet* dataSet = FDataLink->DataSet();
    if (FFieldNo < 0 || !dataSet || !dataSet->Active() || FFieldNo >= dataSet->FieldCount())
        return nullptr;
    return dataSet->Fields()[FFieldNo];
}

bool TKelDBVar::FieldMissing() const
{
    const TDataSet* dataSet = FDataLink->DataSet();
    return dataSet && dataSet->Active() && !dataSet->FindField(FDataField);
}

TFieldType TKelDBVar::GetFieldDataType() const
{
    if (TField* field = Field())
        return field->DataType();
    TDataSet* dataSet = FDataLink->DataSet();
    if (FDataField.isEmpty() || !dataSet)
        return ftUnknown;
    try {
        if (const TFieldDef* def = dataSet->FieldDefs().Find(FDataField))
            return def->DataType();
    } catch (const std::exception&) {
        // A data set that cannot describe its fields has none of that name.
    }
    return ftUnknown;
}

TKelDataTypes TKelDBVar::GetDataType()
{
    TField* field = Field();
    return field ? KelFieldDataType(field->DataType()) : dtypeUnknown;
}

void TKelDBVar::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelVar::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TKelDBVar::Initialize()
{
    SetActive(false);
    TDataSource* source = DataSource();
    if (source && source->DataSet()) {
        try {
            TKelVarPage* page = Page();
            if (Running())
                SetActive(page && page->ActivateDataSource(source));
            else
                SetActive(source->DataSet()->Active());
            if (GetActive()) {
                TField* field = source->DataSet()->FindField(FDataField);
                FFieldNo = field ? source->DataSet()->Fields().IndexOf(field) : -1;
            }
        } catch (const std::exception&) {
            // A data source that cannot be activated leaves the variable inactive.
            SetActive(false);
        }
    }
    if (!GetActive())
        FFieldNo = -1;
    TKelVar::Initialize();
}

void TKelDBVar::ActiveChange()
{
    SetActive(!GetActive());
    if (GetActive()) {
        Initialize();
    } else {
        FFieldNo = -1;
        Reset();
    }
}

void TKelDBVar::UpdateData()
{
    if (UpdateMode() != umNeedUpdate)
        return;
    SetUpdateMode(umUpdating);
    TKelData& now = Now();
    TField* field = Field();
    if (!field) {
        now.Reset();
        SetUpdateMode(umNoUpdate);
        return;
    }
    try {
        if (FDisplayTextWanted)
            FDisplayText = field->DisplayText();
        else
            FDisplayTextStale = true;
        const QVariant& value = field->Value();
        const bool isNull = value.isNull();
        if (isNull && !NullsUnreliable(*field->DataSet())) {
            now.Reset();
            now.SetIsNull(true);
        } else {
            now.SetIsNull(false);
            ReadField(*field, value, isNull, now);
        }
    } catch (const std::exception&) {
        // An unreadable field gives a reset value, not an error.
        now.Reset();
    }
    SetUpdateMode(umNoUpdate);
}

const QString& TKelDBVar::DisplayText() const
{
    if (FDisplayTextStale) {
        FDisplayTextStale = false;
        FDisplayTextWanted = true;
        if (TField* field = Field()) {
            try {
                FDisplayText = field->DisplayText();
            } catch (const std::exception&) {
                // As at an update: the text stays as it was.
            }
        }
    }
    return FDisplayText;
}

void TKelDBVar::ReadField(TField& Field, const QVariant& Value, bool IsNull, TKelData& Now)
{
    const TFieldType type = Field.DataType();
    switch (KelFieldDataType(type)) {
    case dtypeString:
        if (TKelString* text = ExactKind<TKelString>(Now))
            text->SetValueString(Field.AsString());
        else
            Now.SetValue(QVariant(Field.AsString()));
        break;
    case dtypeInteger: {
        const int32_t number = IntegerOf(Field, Value, IsNull);
        if (TKelInteger* integer = ExactKind<TKelInteger>(Now))
            integer->SetValueInteger(number);
        else
            Now.SetValue(QVariant(number));
        break;
    }
    case dtypeBoolean: Now.SetValue(QVariant(Field.AsBoolean())); break;
    case dtypeFloat:
    case dtypeCurrency: Now.SetAsFloat(FloatOf(Field, Value, IsNull)); break;
    case dtypeDateTime: Now.SetAsDateTime(IsNull ? 0.0 : Field.AsDateTime()); break;
    case dtypeMemo: {
        Now.Reset();
        // The memo's lines as text, each ended by CR LF.
        QByteArray text;
        const QString content = Field.AsString();
        if (!content.isEmpty())
            for (const QString& line : MemoLines(content))
                text += line.toUtf8() + "\r\n";
        TMemoryStream source;
        source.SetData(text);
        Now.SetAsStream(source);
        break;
    }
    case dtypeBlob:
    case dtypeGraphic: {
        Now.Reset();
        TMemoryStream content;
        Field.SaveToStream(content);
        content.SetPosition(0);
        Now.SetAsStream(content);
        break;
    }
    default:
        if (type == ftUnknown)
            Now.Reset();
        break;  // other types are not read: the value keeps what it had
    }
}

}  // namespace ivo
