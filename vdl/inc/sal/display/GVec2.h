// Two-component vector: positions and sizes in pixels or reference units.
#pragma once

namespace vdl {

template <class T>
struct GVec2 {
    T x;
    T y;

    GVec2() : x(), y() {}
    GVec2(T inX, T inY) : x(inX), y(inY) {}

    bool operator==(const GVec2& other) const { return x == other.x && y == other.y; }
    bool operator!=(const GVec2& other) const { return !(*this == other); }
};

}  // namespace vdl
