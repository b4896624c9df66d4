#pragma once

#include "values/kelcalc.h"
#include "values/keldata.h"

#pragma GCC visibility push(default)
namespace ivo {

// A currency value with its exact accumulator: every write is one more
// sample. ValueCurrency reports the figure TotalType chooses as an amount
// (the count as that many units); ValueFloat the same as a double.
class TKelCurrency : public TKelData {
public:
    TKelCurrency() : TKelData(dtypeCurrency) {}

    TKelCurrCalc& Calc() { return FCalc; }
    const TKelCurrCalc& Calc() const { return FCalc; }
    TKelTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TKelTotalType Value) { FTotalType = Value; }
    virtual double GetValueFloat();
    // Feeds Value × 10 000 rounded to an integer, ties to even.
    virtual void SetValueFloat(double Value);
    double ValueFloat() { return GetValueFloat(); }
    virtual Currency GetValueCurrency();
    virtual void SetValueCurrency(Currency Value);
    Currency ValueCurrency() { return GetValueCurrency(); }

    // Takes an amount as Currency, or a number.
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

    // Read exactly, without a detour through a double.
    void SetAsString(const QString& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsCurrency(Currency Value) override;
    void SetAsBoolean(bool Value) override;

protected:
    QString GetAsString() override;
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    // ValueCurrency, exact.
    Currency GetAsCurrency() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

private:
    TKelCurrCalc FCalc;
    TKelTotalType FTotalType = ttValue;
};

}  // namespace ivo
#pragma GCC visibility pop
