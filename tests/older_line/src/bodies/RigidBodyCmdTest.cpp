// The older line's "new_ZYKBody": the time goes to the solver's start time
// whenever it stands elsewhere, animated selection or not; without a solver
// it fails with the older text; and the body it makes falls onto the ground.
#include "support/RigidBodyScene.h"

#include "engine/bodies/HardBody.h"
#include "host/MAnimControl.h"

using namespace plugintest;

namespace {

class OlderRigidBodyCmd : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(48.0, MTime::kFilm));
    }
};

}  // namespace

TEST_F(OlderRigidBodyCmd, WithoutASolverItFailsWithTheOlderText)
{
    run("polyCube");
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no zyk solver found"));
    EXPECT_FALSE(contains(logged(LogEntry::Kind::Error), "no zyk solver found, abort"));
}

TEST_F(OlderRigidBodyCmd, TheTimeGoesToTheSolversStartTimeWhateverIsSelected)
{
    MObject solver;
    makeSolver(&solver);
    MPlug(solver, zykSolverNode::startTime).setValue(MTime(3.0, MTime::kFilm));
    run("polyCube");
    run("polyCube");
    setTime(7.0);
    scene().clearLog();
    // Nothing selected is animated.
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    EXPECT_EQ(MAnimControl::currentTime().value(), 3.0);
    EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{" time set to start frame"});
    ASSERT_NE(userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody1")), nullptr);

    // Already there: nothing is said.
    scene().clearLog();
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube2"));
    EXPECT_EQ(MAnimControl::currentTime().value(), 3.0);
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
}

TEST_F(OlderRigidBodyCmd, ACubeDroppedOnTheGroundFallsAndSettles)
{
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
    run("setAttr zykSolverNode1.useGroundGrid 1");
    run("polyCube");
    run("move 0 3 0 pCube1");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 2 pCube1"));
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody1"));
    ASSERT_NE(body, nullptr);
    const MPlug velocity(nodeNamed("pCubeZykBody1"), rigidBodyNode::velocity);
    // Falling freely at frame 12: the hidden velocity follows the body.
    for (int frame = 2; frame <= 12; ++frame)
        setTime(frame);
    ASSERT_NE(body->engineBody(), nullptr);
    EXPECT_LT(body->engineBody()->getDyn().velocity.y, -2.0);
    EXPECT_EQ(velocity.child(1).asDouble(),
              static_cast<double>(static_cast<float>(body->engineBody()->getDyn().velocity.y)));
    setTime(1.0);
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    ASSERT_EQ(MAnimControl::currentTime().value(), 48.0);
    HardBody* engineBody = body->engineBody();
    ASSERT_NE(engineBody, nullptr);
    // On the ground (the unit cube's centre half a unit above it), nearly
    // still (bodies of the older world never sleep, so some jitter stays),
    // and the hidden velocity is the body's.
    EXPECT_NEAR(engineBody->getDyn().position.y, 0.5, 0.01);
    EXPECT_LT(engineBody->getDyn().velocity.Length(), 0.1);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(velocity.child(k).asDouble(),
                  static_cast<double>(static_cast<float>(engineBody->getDyn().velocity[k])));
}
