// The GL helpers every locator draws with: the exact call sequences, the
// circle vertices (whole degrees times 3.14 / 180, in single precision) and
// the axis codes of the axis circles.
#include "src/drawing/GlDrawing.h"

#include "support/GlCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using zykhost::GlCall;
using zykhost::GlRecorder;
using namespace drawingtest;

namespace {

// Calls the drawing helpers and compares what they send to OpenGL with an expected list, call by
// call. GlRecorder keeps one log for the whole program, so it is emptied before and after each
// test, and again between the cases a test runs in a loop; otherwise the sizes and first entries
// would mix two drawings. The circle tests check the vertices first, and the axis tests then check
// only the calls around the loop, its first vertex and its vertex count. The remaining tests
// compare whole logs for the simple shapes and state helpers, and the elements of the identity
// matrix.
class GlDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { GlRecorder::clear(); }
    void TearDown() override { GlRecorder::clear(); }
};

}  // namespace

TEST_F(GlDrawingTest, UnitCircleIsALoopOf360VerticesFromOneDegreeSteps)
{
    drawCircle(1.0f);
    const auto& log = GlRecorder::log();
    // One glBegin, 360 vertices and one glEnd make 362 entries. The check is fatal because front()
    // and back() below need a log that is not empty.
    ASSERT_EQ(log.size(), 362u);
    EXPECT_EQ(log.front(), (GlCall{"glBegin", {double(GL_LINE_LOOP)}, ""}));
    EXPECT_EQ(log.back().name, "glEnd");
    const auto vertices = callsNamed("glVertex3f");
    ASSERT_EQ(vertices.size(), 360u);
    // Degree 0 gives cos 0 = 1 and sin 0 = 0 without rounding, so an exact comparison holds here.
    EXPECT_EQ(vertices.front()->args, (std::vector<double>{1.0, 0.0, 0.0}));
    // The last vertex is at 359 * 3.14 / 180 = 6.262555555555556 rad
    // (358.818 degrees): the loop's closing segment spans about 1.18 degrees.
    EXPECT_EQ(static_cast<float>(359 * kDegreesToRadians), static_cast<float>(6.262555555555556));
    EXPECT_EQ(vertices.back()->args, circleVertexAt(359, 1.0f));
    // These two compare with the double precision cosine and sine of the written angle,
    // independently of circleVertexAt. The tolerance leaves room for the single precision of the
    // drawn values.
    EXPECT_NEAR(vertices.back()->args[0], std::cos(6.262555555555556), 1e-6);
    EXPECT_NEAR(vertices.back()->args[1], std::sin(6.262555555555556), 1e-6);
    // Position d in the list is also the degree, as the loop starts at 0 and steps by one. The
    // first wrong vertex ends the test and its degree is printed, which avoids up to 360 failures
    // for one cause.
    for (int d = 0; d < 360; ++d)
        ASSERT_EQ(vertices[d]->args, circleVertexAt(d, 1.0f)) << d;
}

TEST_F(GlDrawingTest, CircleRadiusScalesEveryVertex)
{
    drawCircle(2.5f);
    const auto vertices = callsNamed("glVertex3f");
    ASSERT_EQ(vertices.size(), 360u);
    EXPECT_EQ(vertices.front()->args, (std::vector<double>{2.5, 0.0, 0.0}));
    // A quarter of the way round, x is close to 0 and y close to 2.5, so this shows the radius
    // acting on y, which the first vertex, with y = 0, cannot.
    EXPECT_EQ(vertices[90]->args, circleVertexAt(90, 2.5f));
}

// The flag picks the start: true runs over degrees 90 to 269, false over 270 to 449. Degrees above
// 359 are not brought back to 0, and that matters: 360 * 3.14 / 180 is 6.28, a little less than a
// full turn, so degree 360 is not the same point as degree 0 and a wrapped angle would fail the
// exact comparison.
TEST_F(GlDrawingTest, HalfCirclesAre180VerticesFromTheirStartDegree)
{
    struct Case {
        bool first;
        int from;  // degrees of the first vertex; the last is from + 179
    };
    for (const Case c : {Case{true, 90}, Case{false, 270}}) {
        SCOPED_TRACE(c.first ? "first half" : "second half");
        // Without this the second case would find 364 entries in the log instead of 182.
        GlRecorder::clear();
        drawHalfCircle(1.0f, c.first);
        const auto& log = GlRecorder::log();
        ASSERT_EQ(log.size(), 182u);
        // A half circle is also drawn as a line loop, so OpenGL joins its last vertex to its first
        // by a straight line across the diameter.
        EXPECT_EQ(log.front(), (GlCall{"glBegin", {double(GL_LINE_LOOP)}, ""}));
        EXPECT_EQ(log.back().name, "glEnd");
        const auto vertices = callsNamed("glVertex3f");
        ASSERT_EQ(vertices.size(), 180u);
        for (int k = 0; k < 180; ++k)
            ASSERT_EQ(vertices[k]->args, circleVertexAt(c.from + k, 1.0f)) << k;
    }
    // The first half starts at the top and ends just short of the bottom.
    GlRecorder::clear();
    drawHalfCircle(1.0f, true);
    const auto vertices = callsNamed("glVertex3f");
    // 90 * 3.14 / 180 is 1.57, slightly less than half pi, so the sine is about 0.9999997 and not
    // exactly 1.
    EXPECT_NEAR(vertices.front()->args[1], 1.0, 1e-5);
    // At degree 269 the angle is about 4.6926 and the sine about -0.9998.
    EXPECT_NEAR(vertices.back()->args[1], std::sin(269 * kDegreesToRadians), 1e-6);
}

TEST_F(GlDrawingTest, AxisCodesTurnTheCircleOrDrawNothingMore)
{
    // The calls around the loop; "loop" stands for glBegin, the vertices and glEnd.
    using Calls = std::vector<std::string>;
    // The rotation sits between a push and a pop of the matrix, so it turns this circle only and
    // leaves the caller's matrix as it was. The line width is set before the push.
    const Calls turnedYZ = {"glLineWidth", "glPushMatrix", "glRotatef", "loop", "glPopMatrix"};
    // Both turned axes make the same calls; they differ only in the arguments of glRotatef, which
    // the cases hold separately.
    const Calls turnedXZ = turnedYZ;
    const Calls flat = {"glLineWidth", "loop"};
    // A code outside the range still sets the line width, but touches no matrix and opens no
    // glBegin block.
    const Calls nothing = {"glLineWidth"};
    struct Case {
        bool half;
        int code;
        Calls calls;
        // The angle in degrees followed by the axis x, y, z. Empty means that no glRotatef may
        // appear at all.
        std::vector<double> rotation;  // of glRotatef, when turned
        int firstDegree;               // of the loop, when drawn
        int vertices;
    };
    // Full circles know the codes 0 to 2. Half circles know 0 to 5, where code % 3 picks the turn
    // and code / 3 the half: code 4 turns by -90 about x, as code 1 does, and starts at degree
    // 270. The codes just outside each range, -1 and 3 or 6, draw nothing.
    const Case cases[] = {
        {false, 0, turnedYZ, {90, 0, 1, 0}, 0, 360},
        {false, 1, turnedXZ, {-90, 1, 0, 0}, 0, 360},
        {false, 2, flat, {}, 0, 360},
        {false, 3, nothing, {}, 0, 0},
        {false, -1, nothing, {}, 0, 0},
        {true, 0, turnedYZ, {90, 0, 1, 0}, 90, 180},
        {true, 1, turnedXZ, {-90, 1, 0, 0}, 90, 180},
        {true, 2, flat, {}, 90, 180},
        {true, 3, turnedYZ, {90, 0, 1, 0}, 270, 180},
        {true, 4, turnedXZ, {-90, 1, 0, 0}, 270, 180},
        {true, 5, flat, {}, 270, 180},
        {true, 6, nothing, {}, 0, 0},
        {true, -1, nothing, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.half ? "half circle, code " : "circle, code ") + std::to_string(c.code));
        GlRecorder::clear();
        if (c.half)
            drawAxisHalfCircle(c.code, 0.5f);
        else
            drawAxisCircle(c.code, 0.5f);
        Calls seen;
        // Shrinks the log to its outline: the vertices and glEnd are dropped and glBegin is
        // written as "loop". A turned half circle with its 180 vertices thus becomes just five
        // names, which can be compared with the table.
        for (const GlCall& call : GlRecorder::log()) {
            if (call.name == "glVertex3f" || call.name == "glEnd")
                continue;
            seen.push_back(call.name == "glBegin" ? "loop" : call.name);
        }
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(GlRecorder::log().front(), (GlCall{"glLineWidth", {2.0}, ""}));
        const auto rotations = callsNamed("glRotatef");
        if (c.rotation.empty()) {
            EXPECT_TRUE(rotations.empty());
        } else {
            // Fatal, because the next line reads the first rotation.
            ASSERT_EQ(rotations.size(), 1u);
            EXPECT_EQ(rotations[0]->args, c.rotation);
        }
        const auto vertices = callsNamed("glVertex3f");
        ASSERT_EQ(static_cast<int>(vertices.size()), c.vertices);
        // The cases that draw nothing have no first vertex to look at.
        if (c.vertices > 0) {
            EXPECT_EQ(vertices.front()->args, circleVertexAt(c.firstDegree, 0.5f));
        }
    }
}

TEST_F(GlDrawingTest, ShapesAndStateHelpersIssueTheirCallsInOrder)
{
    // All the coordinates differ, so a helper that swaps or repeats a corner gives a different
    // log.
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9}, d[3] = {-1, -2, -3};
    // Five corners are available while the cases ask for 3, 0 and -2, which shows that the count
    // passed in, not the size of the array, decides how many are sent.
    const float polygon[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}};
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float matrix[16];
    // The values 1 to 16 make a transposed or shifted matrix visible, which an identity matrix
    // would not.
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i + 1);
    struct Case {
        const char* name;
        // The lambdas capture the arrays above by reference and run in the loop below, while those
        // arrays still exist.
        std::function<void()> draw;
        std::vector<GlCall> calls;
    };
    const std::vector<double> A = {1, 2, 3}, B = {4, 5, 6}, C = {7, 8, 9}, D = {-1, -2, -3};
    const Case cases[] = {
        {"line",
         [&] { drawLine(a, b); },
         {{"glBegin", {double(GL_LINES)}, ""}, {"glVertex3fv", A, ""}, {"glVertex3fv", B, ""}, {"glEnd", {}, ""}}},
        {"point",
         [&] { drawPoint(a); },
         {{"glBegin", {double(GL_POINTS)}, ""}, {"glVertex3fv", A, ""}, {"glEnd", {}, ""}}},
        {"triangle",
         [&] { drawTriangle(a, b, c); },
         {{"glBegin", {double(GL_TRIANGLES)}, ""},
          {"glVertex3fv", A, ""},
          {"glVertex3fv", B, ""},
          {"glVertex3fv", C, ""},
          {"glEnd", {}, ""}}},
        {"quad",
         [&] { drawQuad(a, b, c, d); },
         {{"glBegin", {double(GL_QUADS)}, ""},
          {"glVertex3fv", A, ""},
          {"glVertex3fv", B, ""},
          {"glVertex3fv", C, ""},
          {"glVertex3fv", D, ""},
          {"glEnd", {}, ""}}},
        {"polygon of 3",
         [&] { drawPolygon(polygon, 3); },
         {{"glBegin", {double(GL_POLYGON)}, ""},
          {"glVertex3fv", {0, 0, 0}, ""},
          {"glVertex3fv", {1, 0, 0}, ""},
          {"glVertex3fv", {1, 1, 0}, ""},
          {"glEnd", {}, ""}}},
        {"polygon of 0: an empty block",
         [&] { drawPolygon(polygon, 0); },
         {{"glBegin", {double(GL_POLYGON)}, ""}, {"glEnd", {}, ""}}},
        {"polygon of a negative count",
         [&] { drawPolygon(polygon, -2); },
         {{"glBegin", {double(GL_POLYGON)}, ""}, {"glEnd", {}, ""}}},
        {"push matrix",
         [&] { pushMatrix(matrix); },
         {{"glMatrixMode", {double(GL_MODELVIEW)}, ""},
          {"glPushMatrix", {}, ""},
          {"glMultMatrixf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, ""}}},
        {"pop matrix", [&] { popMatrix(); }, {{"glMatrixMode", {double(GL_MODELVIEW)}, ""}, {"glPopMatrix", {}, ""}}},
        {"colour", [&] { setColor(colour); }, {{"glColor4f", {0.25, 0.5, 0.75, 1.0}, ""}}},
        {"front lines", [&] { setFrontPolygonMode(1); }, {{"glPolygonMode", {double(GL_FRONT), double(GL_LINE)}, ""}}},
        {"front lines for any non-zero flag",
         [&] { setFrontPolygonMode(-7); },
         {{"glPolygonMode", {double(GL_FRONT), double(GL_LINE)}, ""}}},
        {"front filled", [&] { setFrontPolygonMode(0); }, {{"glPolygonMode", {double(GL_FRONT), double(GL_FILL)}, ""}}},
        {"back lines", [&] { setBackPolygonMode(2); }, {{"glPolygonMode", {double(GL_BACK), double(GL_LINE)}, ""}}},
        {"back filled", [&] { setBackPolygonMode(0); }, {{"glPolygonMode", {double(GL_BACK), double(GL_FILL)}, ""}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GlRecorder::clear();
        k.draw();
        // Compares names, arguments and length at once, so one extra or missing call fails the
        // case.
        EXPECT_EQ(GlRecorder::log(), k.calls);
    }

    // Checked outside the table because this helper also returns a value, which the table's
    // functions, returning void, cannot pass on.
    GlRecorder::clear();
    EXPECT_EQ(setPointSize(4.0f), 4.0f);
    EXPECT_EQ(GlRecorder::log(), (std::vector<GlCall>{{"glPointSize", {4.0}, ""}}));
}

TEST_F(GlDrawingTest, IdentityMatrixHoldsTranslationInElementsTwelveToFourteen)
{
    // The indices divisible by 5 are 0, 5, 10 and 15, the diagonal. Elements 12 to 14 must
    // therefore be 0, which means no translation.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(kIdentityMatrix[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}
