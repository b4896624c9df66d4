/*
 * Implements the currency value on top of TKelCurrCalc. SetValue and every As… writer end in one
 * NewVal, so each write is one more sample. Every reader goes through GetValueCurrency, which
 * picks the figure TotalType names. A double is involved only for float input and output; string,
 * integer and Boolean input becomes an amount directly.
 */
#include "values/kelcurr.h"

#include "values/kelfloat.h"

namespace ivo {

Currency TKelCurrency::GetValueCurrency()
{
    switch (FTotalType) {
    case ttSum: return FCalc.Sum();
    case ttCount: return Currency::FromInt(FCalc.Count());
    case ttMax: return FCalc.Max();
    case ttMin: return FCalc.Min();
    case ttAverage: return FCalc.Average();
    // Any other type, ttValue included, reports the last sample.
    default: return FCalc.Value();
    }
}

double TKelCurrency::GetValueFloat()
{
    return GetValueCurrency().ToDouble();
}

void TKelCurrency::SetValueFloat(double Value)
{
    FCalc.NewVal(Currency::FromDouble(Value));
}

void TKelCurrency::SetValueCurrency(Currency Value)
{
    FCalc.NewVal(Value);
}

void TKelCurrency::SetValue(const QVariant& Value)
{
    // A Currency variant goes in exactly. Anything else, numeric text included, is read as a
    // double and rounded by SetValueFloat; text that is no number raises, and nothing is sampled.
    if (Value.metaType() == QMetaType::fromType<Currency>()) {
        SetValueCurrency(Value.value<Currency>());
        return;
    }
    bool ok = false;
    const double number = Value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("A TKelCurrency value cannot hold '%1'").arg(Value.toString()));
    SetValueFloat(number);
}

void TKelCurrency::SetData(TKelData& Data)
{
    const TKelCurrency* source = dynamic_cast<const TKelCurrency*>(&Data);
    RequireKind(Data, source != nullptr);
    // Takes the source's count, sum, extremes and last value, but keeps this value's own
    // TotalType.
    FCalc.Assign(source->FCalc);
    SetIsNull(Data.IsNull());
}

void TKelCurrency::Reset()
{
    TKelData::Reset();
    FCalc.Reset();
}

void TKelCurrency::SetAsString(const QString& Value) { SetValueCurrency(StrToCurr(Value)); }
void TKelCurrency::SetAsInteger(int32_t Value) { SetValueCurrency(Currency::FromInt(Value)); }
void TKelCurrency::SetAsFloat(double Value) { SetValueFloat(Value); }
void TKelCurrency::SetAsCurrency(Currency Value) { SetValueCurrency(Value); }
void TKelCurrency::SetAsBoolean(bool Value) { SetValueCurrency(Currency::FromInt(Value ? 1 : 0)); }

QString TKelCurrency::GetAsString() { return FloatToStr(GetValueFloat()); }
int32_t TKelCurrency::GetAsInteger() { return KelTruncToInteger(GetValueFloat()); }
double TKelCurrency::GetAsFloat() { return GetValueFloat(); }
Currency TKelCurrency::GetAsCurrency() { return GetValueCurrency(); }
bool TKelCurrency::GetAsBoolean() { return GetValueCurrency() != Currency(); }

}  // namespace ivo
