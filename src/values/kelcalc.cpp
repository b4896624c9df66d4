/*
 * Accumulates samples for report totals: each NewVal stores the value and folds it into the sum,
 * count and extremes. TKelCalc works on doubles. TKelCurrCalc works on raw currency units, checks
 * the sum for overflow before changing any state, and rounds its average. Reset and Assign replace
 * the whole state by copy assignment.
 */
#include "values/kelcalc.h"

#include "host/formatting.h"
#include "host/sysutils.h"

#include <cstdlib>

namespace ivo {

void TKelCalc::NewVal(double X)
{
    FValue = X;
    Update();
}

void TKelCalc::Update()
{
    FSum += FValue;
    // The first sample seeds both extremes, so the zero they start at cannot win over data that is
    // all positive or all negative.
    if (FCount == 0) {
        FMax = FValue;
        FMin = FValue;
    }
    if (FValue > FMax)
        FMax = FValue;
    if (FValue < FMin)
        FMin = FValue;
    ++FCount;
}

double TKelCalc::Average() const
{
    return FCount != 0 ? FSum / FCount : 0.0;
}

void TKelCalc::Reset()
{
    *this = TKelCalc();
}

void TKelCalc::Assign(const TKelCalc& Source)
{
    *this = Source;
}

void TKelCurrCalc::NewVal(Currency X)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(FSum.Raw(), X.Raw(), &sum))
        throw EConvertError(QStringLiteral("Adding %1 leaves the currency range of the sum %2")
                                .arg(CurrToStr(X), CurrToStr(FSum)));
    FValue = X;
    FSum = Currency::FromRaw(sum);
    if (FCount == 0) {
        FMax = X;
        FMin = X;
    }
    if (X > FMax)
        FMax = X;
    if (X < FMin)
        FMin = X;
    ++FCount;
}

Currency TKelCurrCalc::Average() const
{
    if (FCount == 0)
        return Currency();
    const int64_t sum = FSum.Raw();
    int64_t quotient = sum / FCount;
    const int64_t remainder = sum % FCount;
    // Compare twice the remainder with the divisor; both fit, as the
    // remainder is smaller than a 32-bit count.
    const int64_t twice = 2 * std::llabs(remainder);
    const bool odd = quotient % 2 != 0;
    // Worked on raw units: a sum of 5 over 2 gives 2 with a tie and an even 2, so it stays 2. A
    // sum of 7 gives an odd 3, so it becomes 4. A sum of -7 gives an odd -3, so it becomes -4.
    if (twice > FCount || (twice == FCount && odd))
        quotient += sum < 0 ? -1 : 1;
    return Currency::FromRaw(quotient);
}

void TKelCurrCalc::Reset()
{
    *this = TKelCurrCalc();
}

void TKelCurrCalc::Assign(const TKelCurrCalc& Source)
{
    *this = Source;
}

}  // namespace ivo
