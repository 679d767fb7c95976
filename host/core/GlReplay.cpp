/*
 * Replays a stretch of the GL log in two stages. read() follows the state calls and collects the
 * vertices of each glBegin/glEnd pair, and finish() splits them into lines, points and polygons,
 * which end up as fills and strokes in camera space. draw() later projects these onto a
 * rasterizer. Each read() starts with fresh state but adds to the same two lists, so several
 * locators can be gathered before one draw(). The view is held by reference and must outlive the
 * replay.
 */
#include "host/core/GlReplay.h"

#include "host/MQuaternion.h"

#include <cmath>
#include <string>

namespace zykhost {

namespace {

// Values of the GL interface the recorder does not name.
constexpr GLenum kGlPoint = 0x1B00;
constexpr GLenum kGlTriangleStrip = 0x0005;
constexpr GLenum kGlTriangleFan = 0x0006;
constexpr GLenum kGlQuadStrip = 0x0008;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Needs four values; read() checks the count before calling.
Rgba glColour(const std::vector<double>& a)
{
    return Rgba{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]), static_cast<float>(a[3])};
}

// The 16 values glMultMatrixf takes (column-major for column vectors) are
// the rows of the same matrix for row vectors.
MMatrix glMatrix(const std::vector<double>& a)
{
    // A translation, in a[12] to a[14], lands in the bottom row, where row vectors expect it.
    double m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = a[static_cast<size_t>(i * 4 + j)];
    return MMatrix(m);
}

}  // namespace

void GlReplay::read(const std::vector<GlCall>& calls, size_t first, size_t last, const MMatrix& modelView)
{
    std::vector<MMatrix> stack{modelView};
    std::vector<State> saved;
    State state;
    bool modelViewMode = true;
    bool inside = false;
    GLenum mode = GL_POINTS;
    std::vector<Vertex> vertices;
    // Position and colour are fixed when the vertex is issued, so a later matrix or colour call
    // does not alter vertices already collected.
    auto vertex = [&](double x, double y, double z) {
        const MPoint world = MPoint(x, y, z) * stack.back();
        vertices.push_back({m_view.toCamera(world), state.colour});
    };
    for (size_t i = first; i < last && i < calls.size(); ++i) {
        const GlCall& c = calls[i];
        const std::string& n = c.name;
        const size_t argc = c.args.size();
        if (n == "glVertex3f" || n == "glVertex3fv") {
            // Vertices outside a glBegin/glEnd pair are dropped.
            if (inside && argc == 3)
                vertex(c.args[0], c.args[1], c.args[2]);
        } else if (n == "glBegin") {
            if (argc == 1) {
                inside = true;
                mode = static_cast<GLenum>(c.args[0]);
                vertices.clear();
            }
        } else if (n == "glEnd") {
            // Line width, point size and polygon mode are taken as they stand at glEnd, unlike the
            // colour kept with each vertex.
            if (inside)
                finish(mode, vertices, state);
            inside = false;
        } else if ((n == "glColor4f" || n == "setDrawColor") && argc == 4) {
            state.colour = glColour(c.args);
        } else if (n == "glPointSize" && argc == 1) {
            state.pointSize = c.args[0];
        } else if (n == "glLineWidth" && argc == 1) {
            state.lineWidth = c.args[0];
        } else if (n == "glPolygonMode" && argc == 2) {
            const GLenum face = static_cast<GLenum>(c.args[0]), polygonMode = static_cast<GLenum>(c.args[1]);
            if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
                state.frontMode = polygonMode;
            if (face == GL_BACK || face == GL_FRONT_AND_BACK)
                state.backMode = polygonMode;
        } else if (n == "glMatrixMode" && argc == 1) {
            // The matrix branches must stay below the mode test that follows, or calls meant for
            // another matrix would change the model-view stack.
            modelViewMode = static_cast<GLenum>(c.args[0]) == GL_MODELVIEW;
        } else if (!modelViewMode) {
            continue;
        } else if (n == "glPushMatrix") {
            stack.push_back(stack.back());
        } else if (n == "glPopMatrix") {
            // The starting matrix is never popped, so stack.back() stays valid even when pops
            // outnumber pushes.
            if (stack.size() > 1)
                stack.pop_back();
        } else if (n == "glMultMatrixf" && argc == 16) {
            // GL post-multiplies: the new matrix applies to vertices first.
            stack.back() = glMatrix(c.args) * stack.back();
        } else if (n == "glRotatef" && argc == 4) {
            const MVector axis(c.args[1], c.args[2], c.args[3]);
            // A zero axis has no direction to normalise, so such a rotation is skipped.
            if (axis.length() > 0.0)
                stack.back() = MQuaternion(c.args[0] * kDegreesToRadians, axis.normal()).asMatrix() * stack.back();
        } else if (n == "glPushAttrib") {
            // Saves the whole tracked state, whatever mask the call carries; the matrix stack is
            // separate and unaffected.
            saved.push_back(state);
        } else if (n == "glPopAttrib") {
            if (!saved.empty()) {
                state = saved.back();
                saved.pop_back();
            }
        }
    }
}

void GlReplay::addLine(const Vertex& a, const Vertex& b, const State& s)
{
    // The line takes the colour of its second vertex, so a loop's closing line has the colour of
    // the first vertex issued.
    m_strokes.push_back({a.camera, b.camera, b.colour, s.lineWidth, false});
}

void GlReplay::addPolygon(const std::vector<MPoint>& corners, const Rgba& colour, const State& s)
{
    // The eye sits at the origin of camera space: the corners turn
    // counter-clockwise seen from it when the normal points back at it.
    MVector centre;
    for (const MPoint& p : corners)
        centre += MVector(p.x, p.y, p.z);
    // Only the sign of the product matters, so the corners' sum serves as the centre without
    // dividing. A product of zero, as when the polygon's plane passes through the eye, selects the
    // back mode.
    const MVector normal = newellNormal(corners);
    const bool front = normal * centre > 0.0;
    const GLenum mode = front ? s.frontMode : s.backMode;
    if (mode == GL_FILL) {
        m_fills.push_back({corners, colour});
    } else if (mode == GL_LINE) {
        // The modulo closes the outline: with four corners the last edge runs from 3 to (3 + 1) %
        // 4 = 0.
        for (size_t i = 0; i < corners.size(); ++i)
            m_strokes.push_back({corners[i], corners[(i + 1) % corners.size()], colour, s.lineWidth, false});
    } else if (mode == kGlPoint) {
        for (const MPoint& p : corners)
            m_strokes.push_back({p, p, colour, s.pointSize, true});
    }
}

void GlReplay::finish(GLenum mode, const std::vector<Vertex>& v, const State& s)
{
    // The loops below compare i + k < n rather than subtracting from n, which is unsigned and
    // would wrap for short lists. Vertices that do not complete a primitive are ignored: seven
    // under GL_TRIANGLES give two triangles.
    const size_t n = v.size();
    // Takes the corners in winding order and, separately, the index of the vertex that gives the
    // colour.
    auto polygon = [&](std::initializer_list<size_t> ids, size_t colourOf) {
        std::vector<MPoint> corners;
        for (size_t id : ids)
            corners.push_back(v[id].camera);
        addPolygon(corners, v[colourOf].colour, s);
    };
    switch (mode) {
    case GL_POINTS:
        for (const Vertex& p : v)
            m_strokes.push_back({p.camera, p.camera, p.colour, s.pointSize, true});
        break;
    case GL_LINES:
        for (size_t i = 0; i + 1 < n; i += 2)
            addLine(v[i], v[i + 1], s);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (size_t i = 0; i + 1 < n; ++i)
            addLine(v[i], v[i + 1], s);
        // With only two vertices the closing line would repeat the first one.
        if (mode == GL_LINE_LOOP && n > 2)
            addLine(v[n - 1], v[0], s);
        break;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3)
            polygon({i, i + 1, i + 2}, i + 2);
        break;
    // Five vertices give (0, 1, 2), (2, 1, 3) and (2, 3, 4).
    case kGlTriangleStrip:
        // Every other triangle is turned so that all keep the strip's winding.
        for (size_t i = 0; i + 2 < n; ++i)
            if (i % 2 == 0)
                polygon({i, i + 1, i + 2}, i + 2);
            else
                polygon({i + 1, i, i + 2}, i + 2);
        break;
    // All triangles share vertex 0: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    case kGlTriangleFan:
        for (size_t i = 1; i + 1 < n; ++i)
            polygon({0, i, i + 1}, i + 1);
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4)
            polygon({i, i + 1, i + 2, i + 3}, i + 3);
        break;
    // Vertices come in pairs across the strip, so the second pair is swapped to go round the quad:
    // 0, 1, 3, 2. In the order issued the outline would cross itself. The colour still comes from
    // the last vertex issued, i + 3.
    case kGlQuadStrip:
        for (size_t i = 0; i + 3 < n; i += 2)
            polygon({i, i + 1, i + 3, i + 2}, i + 3);
        break;
    case GL_POLYGON:
        if (n >= 3) {
            std::vector<MPoint> corners;
            for (const Vertex& p : v)
                corners.push_back(p.camera);
            addPolygon(corners, v[0].colour, s);
        }
        break;
    default: break;
    }
}

void GlReplay::draw(Rasterizer& r) const
{
    // Fills must come first so that the strokes lie on top; within each list the recorded order is
    // kept.
    for (const Fill& f : m_fills)
        m_view.fillPolygon(r, f.camera, f.colour);
    for (const Stroke& s : m_strokes)
        if (s.point)
            m_view.drawPoint(r, s.a, s.colour, s.size);
        else
            m_view.drawLine(r, s.a, s.b, s.colour, s.size);
}

}  // namespace zykhost
