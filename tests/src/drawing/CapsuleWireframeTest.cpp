// The capsule wireframe: four lines along the segment offset by the radius
// along the locator's Y and X axes, and at each end of the segment a full
// circle and two half circles, with the ends placed through the body's
// matrix into the locator's space.
#include "src/drawing/CapsuleWireframe.h"

#include "host/MTransformationMatrix.h"
#include "src/drawing/GlDrawing.h"
#include "support/GlCalls.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

using zykhost::GlCall;
using zykhost::GlRecorder;

namespace {

using Point = std::vector<double>;

Point floats(double x, double y, double z)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The wireframe read back from the GL log.
struct Wireframe {
    std::vector<std::pair<Point, Point>> lines;
    std::vector<Point> ends;            // translations of the pushed matrices
    std::vector<std::string> capCalls;  // calls after the lines; "loop N" for a loop of N vertices
    std::vector<int> loopStarts;        // first vertex of each loop, as the degree it stands for
};

Wireframe readWireframe(float radius)
{
    Wireframe w;
    const auto& log = GlRecorder::log();
    size_t i = 0;
    while (i + 3 < log.size() && log[i] == GlCall{"glBegin", {double(GL_LINES)}, ""}) {
        w.lines.emplace_back(log[i + 1].args, log[i + 2].args);
        i += 4;
    }
    for (; i < log.size(); ++i) {
        const GlCall& c = log[i];
        if (c.name == "glMultMatrixf")
            w.ends.push_back({c.args[12], c.args[13], c.args[14]});
        if (c.name == "glBegin") {
            int n = 0;
            const std::vector<double> first = log[i + 1].args;
            while (log[i + 1].name == "glVertex3f") {
                ++i;
                ++n;
            }
            w.loopStarts.push_back(drawingtest::circleDegreeOf(first, radius));
            w.capCalls.push_back("loop " + std::to_string(n));
            continue;
        }
        if (c.name != "glEnd")
            w.capCalls.push_back(c.name);
    }
    return w;
}

MMatrix translated(double x, double y, double z)
{
    MMatrix m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

class CapsuleWireframeTest : public ::testing::Test {
protected:
    void SetUp() override { GlRecorder::clear(); }
    void TearDown() override { GlRecorder::clear(); }
};

}  // namespace

TEST_F(CapsuleWireframeTest, LinesAlongTheSegmentThenACapAtEachEnd)
{
    ZYKcapsule capsule;
    capsule.center = Mgc::MgcVector3(7.0, 7.0, 7.0);  // not used: the body's origin is the centre
    capsule.axis = Mgc::MgcVector3(0.0, 0.0, 1.0);
    capsule.length = 2.0;
    capsule.radius = 0.5;
    drawCapsuleWireframe(capsule, MMatrix());
    const Wireframe w = readWireframe(0.5f);

    const std::vector<std::pair<Point, Point>> lines = {
        {{0, 0.5, -1}, {0, 0.5, 1}},
        {{0, -0.5, -1}, {0, -0.5, 1}},
        {{0.5, 0, -1}, {0.5, 0, 1}},
        {{-0.5, 0, -1}, {-0.5, 0, 1}},
    };
    EXPECT_EQ(w.lines, lines);
    EXPECT_EQ(w.ends, (std::vector<Point>{{0, 0, -1}, {0, 0, 1}}));
    const std::vector<std::string> cap = {
        "glMatrixMode", "glPushMatrix", "glMultMatrixf",                             // to the end
        "glLineWidth",  "glPushMatrix", "glRotatef",     "loop 360", "glPopMatrix",  // full circle, YZ
        "glLineWidth",  "glPushMatrix", "glRotatef",     "loop 180", "glPopMatrix",  // half circle, XZ
        "glLineWidth",  "loop 180",                                                  // half circle, XY
        "glMatrixMode", "glPopMatrix",
    };
    std::vector<std::string> both = cap;
    both.insert(both.end(), cap.begin(), cap.end());
    EXPECT_EQ(w.capCalls, both);
    // First halves at the first end, second halves at the other.
    EXPECT_EQ(w.loopStarts, (std::vector<int>{0, 90, 90, 0, 270, 270}));
}

TEST_F(CapsuleWireframeTest, EndsFollowTheBodyMatrixInDoublePrecision)
{
    struct Case {
        const char* name;
        MMatrix bodyToLocator;
        Point end1, end2;
    };
    // A quarter turn about +X takes the axis +Z to -Y (row vectors).
    MTransformationMatrix turned;
    turned.rotateTo(MQuaternion(std::numbers::pi / 2.0, MVector(1.0, 0.0, 0.0)));
    turned.setTranslation(MVector(1.0, 2.0, 3.0));
    // The inverse of a parent scaled 2: the body's 4 units are 2 of the locator's.
    const double half[3] = {0.5, 0.5, 0.5};
    MTransformationMatrix shrunk;
    shrunk.setScale(half);
    shrunk.setTranslation(MVector(0.1, 0.2, 0.3));
    const Case cases[] = {
        {"moved", translated(0.1, 0.2, 0.3), floats(0.1, 0.2, -1.7), floats(0.1, 0.2, 2.3)},
        {"turned and moved", turned.asMatrix(), floats(1.0, 4.0, 3.0), floats(1.0, 0.0, 3.0)},
        {"parent scaled 2", shrunk.asMatrix(), floats(0.1, 0.2, -0.7), floats(0.1, 0.2, 1.3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlRecorder::clear();
        ZYKcapsule capsule;
        capsule.axis = Mgc::MgcVector3(0.0, 0.0, 1.0);
        capsule.length = 4.0;
        capsule.radius = 0.25;
        drawCapsuleWireframe(capsule, c.bodyToLocator);
        const Wireframe w = readWireframe(0.25f);
        ASSERT_EQ(w.ends.size(), 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(w.ends[0][k], c.end1[k], 1e-6) << k;
            EXPECT_NEAR(w.ends[1][k], c.end2[k], 1e-6) << k;
        }
        ASSERT_EQ(w.lines.size(), 4u);
        // The first line runs between the ends raised by the radius along Y.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(w.lines[0].first[k], w.ends[0][k] + (k == 1 ? 0.25 : 0.0), 1e-6);
            EXPECT_NEAR(w.lines[0].second[k], w.ends[1][k] + (k == 1 ? 0.25 : 0.0), 1e-6);
        }
    }
}
