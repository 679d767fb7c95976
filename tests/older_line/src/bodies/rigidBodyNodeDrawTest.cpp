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
#include <string>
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

// The scenes played: two loose cubes, the higher one landing on the lower
// one's edge and tipping off; and a row of three cubes glued into a fracture
// body, dropped with one end on a lone cube.
enum class Scene { LooseCubes, GluedRow };

class OlderRigidBodyDraw : public PluginTestHost {
protected:
    static constexpr double kLastFrame = 36.0;

    // The scene played from the first frame to the last, every locator drawn
    // in `style` after each frame when `draw` is set. The bodies' states at
    // the end, in the order made, and whether the solver kept its cached mode.
    std::vector<BodyState> play(Scene kind, bool draw, M3dView::DisplayStyle style, bool* cachedMode)
    {
        scene().clearScene();
        const MObject solver = makeSolverByCommand(kLastFrame, true, false);
        std::vector<rigidBodyNode*> cubes;
        if (kind == Scene::LooseCubes) {
            cubes = {makeCubeByCommand(2.0), makeCubeByCommand(3.5, 0.3)};
        } else {
            cubes = {makeCubeByCommand(1.0, 2.3), makeCubeByCommand(3.0), makeCubeByCommand(3.0, 1.0),
                     makeCubeByCommand(3.0, 2.0)};
            MString glued = "new_dFractureBody -dTh 0.02 -n row";
            for (size_t i = 1; i < cubes.size(); ++i)
                glued += " " + (cubes[i] ? nameOf(*cubes[i]) : MString("none"));
            EXPECT_TRUE(MGlobal::executeCommand(glued));
        }
        for (double t = 1.0; t <= kLastFrame; ++t) {
            setTime(t);
            if (draw)
                zykhost::drawLocators(style);
        }
        *cachedMode = MPlug(solver, zykSolverNode::cachedMode).asBool();
        std::vector<BodyState> states;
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
            const MString transform = "pCube" + MString(std::to_string(i + 1).c_str());
            EXPECT_TRUE(MGlobal::executeCommand("getAttr " + transform + ".translateY", s.translateY));
            states.push_back(s);
        }
        zykhost::GlRecorder::clear();
        return states;
    }
};

}  // namespace

TEST_F(OlderRigidBodyDraw, DrawingBetweenFramesLeavesTheSimulationAsItIs)
{
    for (Scene kind : {Scene::LooseCubes, Scene::GluedRow}) {
        SCOPED_TRACE(kind == Scene::LooseCubes ? "loose cubes" : "glued row");
        bool undrawnCachedMode = false;
        const std::vector<BodyState> undrawn = play(kind, false, M3dView::kFlatShaded, &undrawnCachedMode);
        ASSERT_FALSE(undrawn.empty());
        // A run worth comparing: the last cube made fell and turned, and no
        // cube sank into the ground (a unit cube resting on it has its
        // centre half a unit up).
        EXPECT_LT(undrawn.back().translateY, 2.0);
        EXPECT_LT(std::abs(undrawn.back().orientation.W()), 0.9999);
        for (const BodyState& s : undrawn)
            EXPECT_GT(s.position.y, 0.45);

        for (M3dView::DisplayStyle style : {M3dView::kFlatShaded, M3dView::kWireFrame}) {
            SCOPED_TRACE(style == M3dView::kFlatShaded ? "flat shaded" : "wireframe");
            bool cachedMode = !undrawnCachedMode;
            const std::vector<BodyState> drawn = play(kind, true, style, &cachedMode);
            ASSERT_EQ(drawn.size(), undrawn.size());
            for (size_t i = 0; i < drawn.size(); ++i)
                EXPECT_TRUE(drawn[i] == undrawn[i]) << "cube " << i + 1;
            EXPECT_EQ(cachedMode, undrawnCachedMode);
        }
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
