#pragma once

#include "host/GlRecorder.h"
#include "host/MMatrix.h"
#include "host/core/ViewProjection.h"

#include <cstddef>
#include <vector>

namespace zykhost {

// Recorded GL calls played back onto a picture: the fixed-function state
// the drawing code sets (the model-view matrix stack, colour, point size,
// line width, polygon mode per face, the attribute stack) is followed, and
// what lies between glBegin and glEnd (points, lines, line strips and loops,
// triangles, triangle strips and fans, quads, quad strips, polygons) is
// kept in camera space. draw() then fills the polygons (depth-tested and
// writing depth) and lays the lines and points over everything.
//
// A polygon is front-facing when its corners turn counter-clockwise seen
// from the eye; each side is filled, outlined or marked at its corners as
// glPolygonMode says. A primitive takes the colour current at its last
// vertex (at its first for a polygon), as GL's flat shading does. Calls of
// the projection matrix mode, texts and anything unknown are passed over.
class GlReplay {
public:
    explicit GlReplay(const ViewProjection& view) : m_view(view) {}

    // Plays the calls [first, last) of `calls`, the model-view matrix
    // starting as `modelView` (the drawing node's world matrix) with the
    // state at its GL defaults.
    void read(const std::vector<GlCall>& calls, size_t first, size_t last, const MMatrix& modelView);
    void draw(Rasterizer& r) const;

    size_t fillCount() const { return m_fills.size(); }
    size_t strokeCount() const { return m_strokes.size(); }

private:
    struct State {
        Rgba colour;
        double pointSize = 1.0;
        double lineWidth = 1.0;
        GLenum frontMode = GL_FILL;
        GLenum backMode = GL_FILL;
    };
    struct Vertex {
        MPoint camera;
        Rgba colour;
    };
    struct Fill {
        std::vector<MPoint> camera;
        Rgba colour;
    };
    struct Stroke {
        MPoint a, b;
        Rgba colour;
        double size;  // line width or point size in pixels
        bool point;
    };

    void finish(GLenum mode, const std::vector<Vertex>& v, const State& s);
    void addPolygon(const std::vector<MPoint>& corners, const Rgba& colour, const State& s);
    void addLine(const Vertex& a, const Vertex& b, const State& s);

    const ViewProjection& m_view;
    std::vector<Fill> m_fills;
    std::vector<Stroke> m_strokes;
};

}  // namespace zykhost
