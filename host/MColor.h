#pragma once

// Colour of four floats (r, g, b, a), each nominally in [0, 1].
class MColor {
public:
    MColor() = default;
    MColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const MColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const MColor& o) const { return !(*this == o); }

    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
