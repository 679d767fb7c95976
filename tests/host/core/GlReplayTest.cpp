/*
 * Feeds recorded lists of GL calls to a replay and checks the outcome both as counts of fills and
 * strokes and as pixels. The calls go through GlReplay::read, which sorts them into fills and
 * strokes under a fixed view, and then through draw, which puts them into a black 200 x 100
 * Rasterizer; read has to come first. Because the view maps the plane z = 0 to pixels by a plain
 * scale and shift, each expected pixel can be worked out by hand.
 */
#include "host/core/GlReplay.h"

#include <gtest/gtest.h>

using zykhost::GlCall;
using zykhost::GlReplay;
using zykhost::Rasterizer;
using zykhost::Rgba;
using zykhost::ViewProjection;

namespace {

// The eye at (0, 0, 10) looking down -z, 90 degrees across 200 x 100
// pixels: (x, y, 0) lands at (100 + 10 x, 50 - 10 y).
ViewProjection testView()
{
    // At distance 10 a 90 degree view reaches 10 units to either side, and 100 pixels cover that
    // half, hence 10 pixels per unit. The sign of y turns because pixel rows count downwards.
    return ViewProjection(MPoint(0, 0, 10), MVector(1, 0, 0), MVector(0, 1, 0), MVector(0, 0, -1),
                          3.14159265358979323846 / 2.0, 200, 100);
}

const Rgba kBlack{0, 0, 0, 1};

std::vector<GlCall> quad(bool counterClockwise, double x)
{
    std::vector<GlCall> calls{{"glBegin", {double(GL_QUADS)}, ""}};
    const double ys[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        // Reading the corner table backwards reverses the winding, so the same square turns its
        // back to an eye on the +z side.
        const auto& c = ys[counterClockwise ? k : 3 - k];
        calls.push_back({"glVertex3f", {x + c[0], c[1], 0}, ""});
    }
    calls.push_back({"glEnd", {}, ""});
    return calls;
}

bool isBlack(const Rasterizer& r, int x, int y)
{
    const std::uint8_t* p = r.image().at(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

bool isRgb(const Rasterizer& r, int x, int y, int red, int green, int blue)
{
    const std::uint8_t* p = r.image().at(x, y);
    return p[0] == red && p[1] == green && p[2] == blue;
}

}  // namespace

TEST(GlReplayTest, PolygonModesFollowWhichSideFacesTheEye)
{
    const ViewProjection view = testView();
    std::vector<GlCall> calls{{"glColor4f", {1, 0, 0, 1}, ""},
                              {"glPolygonMode", {double(GL_BACK), double(GL_LINE)}, ""}};
    // Left: facing the eye, filled. Right: turned away, outlined.
    for (const GlCall& c : quad(true, -5))
        calls.push_back(c);
    for (const GlCall& c : quad(false, 5))
        calls.push_back(c);
    GlReplay replay(view);
    replay.read(calls, 0, calls.size(), MMatrix());
    // The front-facing quad stays one fill, while GL_LINE for back faces turns the other into one
    // stroke for each of its four sides.
    EXPECT_EQ(replay.fillCount(), 1u);
    EXPECT_EQ(replay.strokeCount(), 4u);
    zykhost::RgbImage image;
    std::vector<float> depth;
    Rasterizer r(image, depth, 200, 100, kBlack);
    replay.draw(r);
    // The left quad is centred on x = -5, which is column 100 - 50 = 50. The right one spans x = 4
    // to 6, so its left side is column 140 and its middle column 150.
    EXPECT_TRUE(isRgb(r, 50, 50, 255, 0, 0)) << "inside the filled quad";
    EXPECT_TRUE(isBlack(r, 150, 50)) << "inside the outlined quad";
    EXPECT_TRUE(isRgb(r, 140, 50, 255, 0, 0)) << "on its left side";
}

TEST(GlReplayTest, LoopsCloseAndPoppedStateComesBack)
{
    const ViewProjection view = testView();
    const std::vector<GlCall> calls{
        {"glColor4f", {0, 1, 0, 1}, ""},
        {"glPushAttrib", {double(GL_ALL_ATTRIB_BITS)}, ""},
        {"glColor4f", {0, 0, 1, 1}, ""},
        {"glPopAttrib", {}, ""},
        // The projection matrix is the host's: changes to it are passed over.
        {"glMatrixMode", {double(GL_PROJECTION)}, ""},
        {"glMultMatrixf", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 9, 9, 9, 1}, ""},
        {"glMatrixMode", {double(GL_MODELVIEW)}, ""},
        {"glLineWidth", {3}, ""},
        {"glBegin", {double(GL_LINE_LOOP)}, ""},
        {"glVertex3f", {-4, -2, 0}, ""},
        {"glVertex3f", {4, -2, 0}, ""},
        {"glVertex3f", {0, 3, 0}, ""},
        {"glEnd", {}, ""},
    };
    GlReplay replay(view);
    replay.read(calls, 0, calls.size(), MMatrix());
    // Three vertices give three strokes only if the loop adds the side from the last vertex back
    // to the first.
    EXPECT_EQ(replay.strokeCount(), 3u);
    zykhost::RgbImage image;
    std::vector<float> depth;
    Rasterizer r(image, depth, 200, 100, kBlack);
    replay.draw(r);
    // The closing side from (0, 3) back to (-4, -2) passes (-2, 0.5): pixel (80, 45).
    EXPECT_TRUE(isRgb(r, 80, 45, 0, 255, 0)) << "green again after the pop";
    // y = -2 falls on row 50 + 20 = 70, so row 71 is covered only if the line width of 3 is used.
    EXPECT_TRUE(isRgb(r, 100, 71, 0, 255, 0)) << "three pixels wide across y = -2";
    // The origin lies inside the triangle and stays black, since a line loop has no filling.
    EXPECT_TRUE(isBlack(r, 100, 50));
}
