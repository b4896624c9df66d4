#pragma once

#include "host/currency.h"

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

// Sees every value written to a floating-point value object and keeps the
// last one, the sum, the count, the minimum and the maximum, so one object
// can report any of them. Copying the whole state with Assign and back again
// undoes accumulation steps exactly.
class TKelCalc {
public:
    double Value() const { return FValue; }
    // One more sample: Value := X, then the sum, extremes and count follow.
    void NewVal(double X);
    void SetValue(double X) { NewVal(X); }
    double Sum() const { return FSum; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    int32_t Count() const { return FCount; }
    // Sum / Count, 0 before the first sample.
    double Average() const;

    void Reset();
    void Assign(const TKelCalc& Source);

private:
    void Update();

    double FValue = 0;
    double FSum = 0;
    double FMin = 0;
    double FMax = 0;
    int32_t FCount = 0;
};

// The same on exact currency amounts: sums never drift.
class TKelCurrCalc {
public:
    Currency Value() const { return FValue; }
    // One more sample. Raises EConvertError when the sum leaves the currency
    // range; the state is then unchanged.
    void NewVal(Currency X);
    void SetValue(Currency X) { NewVal(X); }
    Currency Sum() const { return FSum; }
    Currency Min() const { return FMin; }
    Currency Max() const { return FMax; }
    int32_t Count() const { return FCount; }
    // Sum / Count rounded to the nearest 1/10 000, ties to even; 0 before the
    // first sample.
    Currency Average() const;

    void Reset();
    void Assign(const TKelCurrCalc& Source);

private:
    Currency FValue;
    Currency FSum;
    Currency FMin;
    Currency FMax;
    int32_t FCount = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
