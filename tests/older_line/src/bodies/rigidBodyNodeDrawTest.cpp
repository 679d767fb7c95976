// The older line's rigid-body draw evaluates the node first, at every draw
// (the viewport's, a picture's): played with a draw after every frame, a
// scene moves exactly as it does undrawn, and keeps its cached frames; a
// centre of mass the user sets between frames still reaches the body.
#include "support/CommandScene.h"

#include "engine/bodies/HardBody.h"
#include "host/GlRecorder.h"
#include "host/core/DrawPass.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/solver/zykSolverNode.h"

#include <cmath>
#include <vector>

using namespace plugintest;

namespace {

// Where a body's engine state and its transform stand after a run.
struct BodyState {
    Mgc::MgcVector3 position, velocity, angularVelocity;
    Mgc::Quaternion orientation;
    double translateY = 0.0;
};

bool operator==(const BodyState& a, const BodyState& b)
{
    return a.position == b.position && a.velocity == b.velocity && a.angularVelocity == b.angularVelocity &&
           a.orientation.W() == b.orientation.W() && a.orientation.X() == b.orientation.X() &&
           a.orientation.Y() == b.orientation.Y() && a.orientation.Z() == b.orientation.Z() &&
           a.translateY == b.translateY;
}

class OlderRigidBodyDraw : public PluginTestHost {
protected:
    static constexpr double kLastFrame = 36.0;

    // Two cubes, the higher one landing on the lower one's edge and tipping
    // off, played from the first frame to the last; every locator drawn in
    // `style` after each frame when `draw` is set. The bodies' states at the
    // end, lower cube first, and whether the solver kept its cached mode.
    std::vector<BodyState> play(bool draw, M3dView::DisplayStyle style, bool* cachedMode)
    {
        scene().clearScene();
        const MObject solver = makeSolverByCommand(kLastFrame, true, false);
        const std::vector<rigidBodyNode*> cubes = {makeCubeByCommand(2.0), makeCubeByCommand(3.5, 0.3)};
        for (double t = 1.0; t <= kLastFrame; ++t) {
            setTime(t);
            if (draw)
                zykhost::drawLocators(style);
        }
        *cachedMode = MPlug(solver, zykSolverNode::cachedMode).asBool();
        std::vector<BodyState> states;
        const char* transforms[] = {"pCube1", "pCube2"};
        for (size_t i = 0; i < cubes.size(); ++i) {
            const HardBody* body = cubes[i] ? cubes[i]->engineBody() : nullptr;
            EXPECT_NE(body, nullptr);
            if (!body)
                continue;
            BodyState s;
            s.position = body->getDyn().position;
            s.velocity = body->getDyn().velocity;
            s.angularVelocity = body->getDyn().angularVelocity;
            s.orientation = body->getDyn().orientation;
            EXPECT_TRUE(MGlobal::executeCommand(MString("getAttr ") + transforms[i] + ".translateY", s.translateY));
            states.push_back(s);
        }
        zykhost::GlRecorder::clear();
        return states;
    }
};

}  // namespace

TEST_F(OlderRigidBodyDraw, DrawingBetweenFramesLeavesTheSimulationAsItIs)
{
    bool undrawnCachedMode = false;
    const std::vector<BodyState> undrawn = play(false, M3dView::kFlatShaded, &undrawnCachedMode);
    ASSERT_EQ(undrawn.size(), 2u);
    // The run is one worth comparing: both cubes fell and the upper one turned.
    EXPECT_LT(undrawn[0].translateY, 1.0);
    EXPECT_LT(undrawn[1].translateY, 2.0);
    EXPECT_LT(std::abs(undrawn[1].orientation.W()), 0.9999);

    for (M3dView::DisplayStyle style : {M3dView::kFlatShaded, M3dView::kWireFrame}) {
        SCOPED_TRACE(style == M3dView::kFlatShaded ? "flat shaded" : "wireframe");
        bool cachedMode = !undrawnCachedMode;
        const std::vector<BodyState> drawn = play(true, style, &cachedMode);
        ASSERT_EQ(drawn.size(), undrawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_TRUE(drawn[i] == undrawn[i]) << "cube " << i + 1;
        EXPECT_EQ(cachedMode, undrawnCachedMode);
    }
}

TEST_F(OlderRigidBodyDraw, ACentreOfMassSetBetweenFramesReachesTheBodyAtTheNextDraw)
{
    makeSolverByCommand(kLastFrame, true, false);
    rigidBodyNode* cube = makeCubeByCommand(5.0);
    ASSERT_NE(cube, nullptr);
    for (double t = 1.0; t <= 6.0; ++t)
        setTime(t);
    const HardBody* body = cube->engineBody();
    ASSERT_NE(body, nullptr);
    const Mgc::MgcVector3 fallen = body->getDyn().position;
    ASSERT_LT(fallen.y, 4.9);

    // A point a quarter off the falling cube's centre, in single precision.
    const float centre[3] = {static_cast<float>(fallen.x + 0.25), static_cast<float>(fallen.y),
                             static_cast<float>(fallen.z)};
    const MPlug massCenter(cube->thisMObject(), rigidBodyNode::massCenter);
    for (unsigned k = 0; k < 3; ++k)
        massCenter.child(k).setValue(centre[k]);
    zykhost::drawLocators(M3dView::kWireFrame);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(body->getDyn().position[k], static_cast<double>(centre[k])) << k;
    zykhost::GlRecorder::clear();
}
