// Colour of four floats: red, green, blue, alpha. Arithmetic treats the four
// components alike and never clamps; division by 0 gives infinities or NaNs.
#pragma once

namespace vdl {
namespace gal {

struct TColor {
    float r;
    float g;
    float b;
    float a;

    TColor() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    TColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    TColor operator+(float v) const { return TColor(r + v, g + v, b + v, a + v); }
    TColor operator-(float v) const { return TColor(r - v, g - v, b - v, a - v); }
    TColor operator+(const TColor& o) const { return TColor(r + o.r, g + o.g, b + o.b, a + o.a); }
    TColor operator-(const TColor& o) const { return TColor(r - o.r, g - o.g, b - o.b, a - o.a); }
    TColor operator*(float v) const { return TColor(r * v, g * v, b * v, a * v); }
    TColor operator/(float v) const { return TColor(r / v, g / v, b / v, a / v); }
    bool operator==(const TColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const TColor& o) const { return !(*this == o); }
};

static_assert(sizeof(TColor) == 16, "four packed floats");

// Text form "(r, g, b, a)", as property tables print values (defined with the shaders).
char* PropToStr(char* buffer, int size, const TColor& value);

}  // namespace gal
}  // namespace vdl
