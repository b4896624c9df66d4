#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#pragma GCC visibility push(default)
namespace ivo {

// A small set of the members of an unscoped enumeration whose ordinals are
// below 64, stored as a bit mask (bit n = ordinal n), as stored forms expect.
template <typename E>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds enumeration members");

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E m : members)
            FBits |= Bit(m);
    }

    static constexpr TSet FromBits(uint64_t bits)
    {
        TSet s;
        s.FBits = bits;
        return s;
    }
    constexpr uint64_t Bits() const { return FBits; }

    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TSet& Include(E m) { FBits |= Bit(m); return *this; }
    constexpr TSet& Exclude(E m) { FBits &= ~Bit(m); return *this; }

    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr TSet& operator+=(TSet o) { FBits |= o.FBits; return *this; }
    constexpr TSet& operator-=(TSet o) { FBits &= ~o.FBits; return *this; }
    constexpr TSet& operator*=(TSet o) { FBits &= o.FBits; return *this; }
    constexpr bool operator==(const TSet&) const = default;
    // Subset test: every member of this set is in o.
    constexpr bool operator<=(TSet o) const { return (FBits & ~o.FBits) == 0; }

private:
    static constexpr uint64_t Bit(E m) { return uint64_t(1) << static_cast<unsigned>(m); }
    uint64_t FBits = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
