#pragma once

#include "values/kelcalc.h"
#include "values/keldata.h"

#pragma GCC visibility push(default)
namespace ivo {

// A floating-point value with its accumulator: every write is one more
// sample, and ValueFloat reports the figure TotalType chooses (the last
// sample by default).
class TKelFloat : public TKelData {
public:
    TKelFloat() : TKelData(dtypeFloat) {}

    TKelCalc& Calc() { return FCalc; }
    const TKelCalc& Calc() const { return FCalc; }
    TKelTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TKelTotalType Value) { FTotalType = Value; }
    virtual double GetValueFloat();
    virtual void SetValueFloat(double Value);
    double ValueFloat() { return GetValueFloat(); }

    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

    void SetAsString(const QString& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsBoolean(bool Value) override;

protected:
    QString GetAsString() override;
    // ValueFloat truncated toward zero; EConvertError outside 32 bits.
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

private:
    TKelCalc FCalc;
    TKelTotalType FTotalType = ttValue;
};

// The integer part of Value as a 32-bit integer; EConvertError naming Value
// when it does not fit.
int32_t KelTruncToInteger(double Value);

}  // namespace ivo
#pragma GCC visibility pop
