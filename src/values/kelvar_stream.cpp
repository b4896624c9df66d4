// How variables and levels are stored in form files.
#include "values/kelvar.h"

#include "host/filer.h"
#include "host/typinfo.h"

namespace ivo {

namespace {

// Names under which TKelExprVar's DataType is written to and read from form text, as in the tests'
// DataType = dtypeString.
const QStringList DataTypeNames{"dtypeUnknown", "dtypeString", "dtypeFloat", "dtypeInteger", "dtypeBoolean",
                                "dtypeDateTime", "dtypeBlob", "dtypeMemo", "dtypeGraphic", "dtypeCurrency"};

}  // namespace

void TKelLevel::DefineProperties(TFiler& Filer)
{
    TControl::DefineProperties(Filer);
    // FIsHeader is passed where the other properties pass true, so only header levels write
    // IsHeader; a running total skips header levels when it accumulates.
    Filer.DefineProperty(
        QStringLiteral("IsHeader"), [this](TReader& r) { FIsHeader = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FIsHeader); }, FIsHeader);
}

void TKelVar::DefineProperties(TFiler& Filer)
{
    TControl::DefineProperties(Filer);
    // AutoVar and ID are passed true there, so they are written whatever their value.
    Filer.DefineProperty(
        QStringLiteral("AutoVar"), [this](TReader& r) { FAutovar = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FAutovar); }, true);
    // The ID is written as an identifier, such as vidExprVar, and turned back into its id value on
    // reading.
    Filer.DefineProperty(
        QStringLiteral("ID"), [this](TReader& r) { FId = KelStringToVarId(r.ReadIdent()); },
        [this](TWriter& w) { w.WriteIdent(KelVarIdToString(FId)); }, true);
}

IVO_REGISTER_CLASSES(Kelvar)
{
    RegisterClass<TKelLevel>();
    RegisterClass<TKelVar>();
    // UpdateLevel is registered on each variable class that exposes it, each time with TKelVar's
    // accessors; TKelLevel and TKelVar register no published properties here.
    RegisterClass<TKelDBVar>()
        .String("DataField", &TKelDBVar::DataField, &TKelDBVar::SetDataField)
        .Component("DataSource", &TKelDBVar::DataSource, &TKelDBVar::SetDataSource)
        .Component("UpdateLevel", &TKelVar::UpdateLevel, &TKelVar::SetUpdateLevel);
    RegisterClass<TKelExprVar>()
        .Enumeration("DataType", DataTypeNames, &TKelVar::DataType, &TKelVar::SetDataType)
        .Event("OnGetData", &TKelExprVar::OnGetData)
        .String("Expression", &TKelExprVar::Expression, &TKelExprVar::SetExpression).Default(QString())
        .Component("UpdateLevel", &TKelVar::UpdateLevel, &TKelVar::SetUpdateLevel);
    RegisterClass<TKelDateTimeVar>().Component("UpdateLevel", &TKelVar::UpdateLevel, &TKelVar::SetUpdateLevel);
    RegisterClass<TKelPageVar>().Component("UpdateLevel", &TKelVar::UpdateLevel, &TKelVar::SetUpdateLevel);
    // Defaults are declared only for IgnoreNulls (false) and, above, Expression (empty).
    RegisterClass<TKelTotalvar>()
        .Component("Variable", &TKelTotalvar::Variable, &TKelTotalvar::SetVariable)
        .Component("UpdateLevel", &TKelVar::UpdateLevel, &TKelVar::SetUpdateLevel)
        .Boolean("IgnoreNulls", &TKelTotalvar::IgnoreNulls, &TKelTotalvar::SetIgnoreNulls).Default(false);
}

}  // namespace ivo
