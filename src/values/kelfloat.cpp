/*
 * Every write to a TKelFloat adds one sample to its TKelCalc accumulator, and every read reports
 * the figure that FTotalType picks. All the As… writers convert to a double and go through
 * SetValueFloat, and all the readers go through GetValueFloat. KelTruncToInteger turns such a
 * figure into a 32-bit integer when it fits.
 */
#include "values/kelfloat.h"

#include <cmath>
#include <limits>
#include <typeinfo>

namespace ivo {

int32_t KelTruncToInteger(double Value)
{
    const double whole = std::trunc(Value);
    // The negated test also rejects NaN, since every comparison with NaN is false; 2147483647.9
    // truncates to 2147483647 and passes.
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
        throw EConvertError(QStringLiteral("%1 is outside the integer range").arg(FloatToStr(Value)));
    return int32_t(whole);
}

double TKelFloat::GetValueFloat()
{
    switch (FTotalType) {
    case ttSum: return FCalc.Sum();
    case ttCount: return FCalc.Count();
    case ttMax: return FCalc.Max();
    case ttMin: return FCalc.Min();
    case ttAverage: return FCalc.Average();
    // ttValue and any other total type give the last sample.
    default: return FCalc.Value();
    }
}

void TKelFloat::SetValueFloat(double Value)
{
    FCalc.NewVal(Value);
}

void TKelFloat::SetValue(const QVariant& Value)
{
    bool ok = false;
    const double number = Value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("A TKelFloat value cannot hold '%1'").arg(Value.toString()));
    SetValueFloat(number);
}

void TKelFloat::SetData(TKelData& Data)
{
    // Totals copy one float into another for every record: an exact
    // TKelFloat needs no search of the class tree.
    const TKelFloat* source = &typeid(Data) == &typeid(TKelFloat) ? static_cast<const TKelFloat*>(&Data)
                                                                    : dynamic_cast<const TKelFloat*>(&Data);
    RequireKind(Data, source != nullptr);
    FCalc.Assign(source->FCalc);
    // The null flag is copied from the source along with the accumulator.
    SetIsNull(Data.IsNull());
}

void TKelFloat::Reset()
{
    TKelData::Reset();
    FCalc.Reset();
}

void TKelFloat::SetAsString(const QString& Value) { SetValueFloat(StrToFloat(Value)); }
void TKelFloat::SetAsInteger(int32_t Value) { SetValueFloat(Value); }
void TKelFloat::SetAsFloat(double Value) { SetValueFloat(Value); }
void TKelFloat::SetAsBoolean(bool Value) { SetValueFloat(Value ? 1.0 : 0.0); }

QString TKelFloat::GetAsString() { return FloatToStr(GetValueFloat()); }
int32_t TKelFloat::GetAsInteger() { return KelTruncToInteger(GetValueFloat()); }
double TKelFloat::GetAsFloat() { return GetValueFloat(); }
// Any nonzero figure reads as true.
bool TKelFloat::GetAsBoolean() { return GetValueFloat() != 0; }

}  // namespace ivo
