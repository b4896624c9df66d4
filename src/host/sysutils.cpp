/*
 * Implements the small runtime helpers: raising the silent abort, integer scaling with rounding,
 * conversions from double to integer, and identifier checks.
 */
#include "host/sysutils.h"

#include <cmath>
#include <cstdlib>

namespace ivo {

void Abort()
{
    throw EAbort();
}

int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    const int64_t product = int64_t(Number) * Numerator;
    // Half the divisor is added to the absolute product before dividing, so halves round away from
    // zero: MulDiv(7, 3, 2) gives (21 + 1) / 2 = 11, and MulDiv(-7, 3, 2) gives -11.
    const int64_t magnitude = (std::llabs(product) + std::llabs(int64_t(Denominator)) / 2)
                              / std::llabs(int64_t(Denominator));
    const bool negative = (product < 0) != (Denominator < 0);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int64_t Round(double Value)
{
    // nearbyint follows the current floating-point rounding mode; in the default mode ties go to
    // even, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(Value));
}

int64_t Trunc(double Value)
{
    return static_cast<int64_t>(std::trunc(Value));
}

bool IsValidIdent(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    auto isAlpha = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (!isAlpha(Name[0]))
        return false;
    for (QChar c : Name)
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

}  // namespace ivo
