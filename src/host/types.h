/*
 * Plain integer geometry shared by the host: points, sizes, rectangles whose Right and Bottom are
 * exclusive, builders for them, and an intersection that reports whether anything overlaps.
 */
#pragma once

#include <algorithm>
#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const TSize&) const = default;
};

// A rectangle whose Right and Bottom lie just outside it.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    // A rectangle is empty when either extent is zero or negative, so one with Right == Left
    // (width 0) contains no point.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
    void Offset(int32_t DX, int32_t DY) { Left += DX; Right += DX; Top += DY; Bottom += DY; }
    bool operator==(const TRect&) const = default;
};

constexpr TPoint Point(int32_t X, int32_t Y) { return TPoint{X, Y}; }
constexpr TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return TRect{Left, Top, Right, Bottom}; }
// Takes a width and height instead of far corners: Bounds(10, 20, 30, 40) gives Left 10, Top 20,
// Right 40, Bottom 60.
constexpr TRect Bounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height)
{
    return TRect{Left, Top, Left + Width, Top + Height};
}

// The common part of two rectangles; false (and an empty Dest) when none.
inline bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B)
{
    // Takes the larger near edges and the smaller far edges, so (0,0,10,10) and (5,5,20,20) give
    // (5,5,10,10); disjoint inputs give a reversed rectangle, which is reset to all zeros.
    Dest = TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
    if (Dest.IsEmpty()) {
        Dest = TRect{};
        return false;
    }
    return true;
}

}  // namespace ivo
#pragma GCC visibility pop
