#pragma once

#include <compare>
#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

// A money amount as a signed 64-bit integer holding the amount times 10 000,
// so four decimal places are exact and sums never drift.
class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;

    // The amount whose scaled integer is Scaled (FromRaw(15000) is 1.5).
    static constexpr Currency FromRaw(int64_t Scaled)
    {
        Currency c;
        c.FRaw = Scaled;
        return c;
    }
    // Whole units: FromInt(3) is 3.0000.
    static constexpr Currency FromInt(int64_t Units) { return FromRaw(Units * Scale); }
    // Value × 10 000 rounded to the nearest integer, ties to even. Raises
    // EConvertError when Value is not a number or outside the currency range.
    static Currency FromDouble(double Value);

    constexpr int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }

    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    constexpr Currency operator+(Currency Other) const { return FromRaw(FRaw + Other.FRaw); }
    constexpr Currency operator-(Currency Other) const { return FromRaw(FRaw - Other.FRaw); }
    constexpr Currency& operator+=(Currency Other)
    {
        FRaw += Other.FRaw;
        return *this;
    }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t FRaw = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
