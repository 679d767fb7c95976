#pragma once
// Reading the GL calls the stand-in recorded: calls by name, and the vertex
// the circle helpers emit at a whole degree.

#include "host/GlRecorder.h"
#include "src/drawing/GlDrawing.h"

#include <cmath>
#include <ostream>
#include <vector>

namespace zykhost {

// Test output of a recorded call: its name and arguments.
inline void PrintTo(const GlCall& call, std::ostream* out)
{
    *out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        *out << (i ? ", " : "") << call.args[i];
    *out << ")" << call.text;
}

}  // namespace zykhost

namespace drawingtest {

// The vertex (x, y, 0) a circle helper emits at `degrees` for the radius r:
// the angle and both coordinates rounded to single precision.
inline std::vector<double> circleVertexAt(int degrees, float r)
{
    const double a = static_cast<float>(degrees * kDegreesToRadians);
    // Stored through volatile floats: the compiler must not keep the
    // coordinates in double precision when it computes sine and cosine together.
    volatile float x = static_cast<float>(std::cos(a) * r);
    volatile float y = static_cast<float>(std::sin(a) * r);
    return {x, y, 0.0};
}

// The degree (0 to 449) whose circle vertex is `vertex`, or -1.
inline int circleDegreeOf(const std::vector<double>& vertex, float r)
{
    for (int d = 0; d < 450; ++d)
        if (circleVertexAt(d, r) == vertex)
            return d;
    return -1;
}

inline std::vector<const zykhost::GlCall*> callsNamed(const char* name)
{
    std::vector<const zykhost::GlCall*> out;
    for (const zykhost::GlCall& c : zykhost::GlRecorder::log())
        if (c.name == name)
            out.push_back(&c);
    return out;
}

}  // namespace drawingtest
