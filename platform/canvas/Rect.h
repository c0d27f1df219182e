#pragma once
#include <algorithm>

// A rectangle of pixels with its right and bottom edges excluded; empty when right <= left or
// bottom <= top.
struct TRect {
    int Left, Top, Right, Bottom;

    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

inline bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline int WidthOf(const TRect& r) { return IsEmpty(r) ? 0 : r.Right - r.Left; }
inline int HeightOf(const TRect& r) { return IsEmpty(r) ? 0 : r.Bottom - r.Top; }

// The smallest rectangle holding both; an empty one adds nothing.
inline TRect Union(const TRect& a, const TRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// The pixels both hold; empty when they do not meet.
inline TRect Intersection(const TRect& a, const TRect& b)
{
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return IsEmpty(r) ? TRect{0, 0, 0, 0} : r;
}
