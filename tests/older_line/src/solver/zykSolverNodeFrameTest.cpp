// The older frame driver through zykplug2 in the host: a body dropped on the
// ground grid falls and settles, and a rewind in bake-cached mode poses the
// bodies from their first cached frame without resetting the world.
#include "support/CommandScene.h"

#include "host/MAnimControl.h"
#include "src/bodies/rigidBodyNode.h"

#include <vector>

using namespace plugintest;

namespace {

class OlderFrameDriverTest : public PluginTestHost {
protected:
    static double translateY(const char* transform)
    {
        double y = 0.0;
        EXPECT_TRUE(MGlobal::executeCommand(MString("getAttr ") + transform + ".translateY", y));
        return y;
    }
    static void play(int first, int last)
    {
        for (int t = first; t <= last; ++t)
            setTime(t);
    }
};

}  // namespace

TEST_F(OlderFrameDriverTest, ACubeDroppedOnTheGroundGridFallsAndSettlesOnIt)
{
    makeSolverByCommand(120.0, true, false);
    rigidBodyNode* cube = makeCubeByCommand(3.0);
    ASSERT_NE(cube, nullptr);
    play(1, 12);
    // Falling after the first two frames.
    EXPECT_LT(translateY("pCube1"), 2.9);
    play(13, 96);
    const Mgc::MgcVector3 settled = cube->engineBody()->getDyn().position;
    play(97, 120);
    // On the grid; the last second moves it by less than a millimetre.
    EXPECT_NEAR(translateY("pCube1"), 0.5, 0.01);
    EXPECT_NEAR(settled.y, 0.5, 0.01);
    EXPECT_LT((cube->engineBody()->getDyn().position - settled).Length(), 1e-3);
}

TEST_F(OlderFrameDriverTest, RewindInBakeCachedModePosesFromTheCacheWithoutResettingTheWorld)
{
    const MObject solver = makeSolverByCommand(24.0, true, false);
    rigidBodyNode* cube = makeCubeByCommand(3.0);
    ASSERT_NE(cube, nullptr);
    play(1, 24);
    ASSERT_TRUE(MPlug(solver, zykSolverNode::cachedMode).asBool());
    const Mgc::MgcVector3 end = cube->engineBody()->getDyn().position;
    ASSERT_LT(end.y, 2.0);

    setTime(1.0);
    EXPECT_TRUE(MPlug(solver, zykSolverNode::cachedMode).asBool());
    EXPECT_NEAR(translateY("pCube1"), 3.0, 1e-9);
    // The engine body stays where the run left it.
    EXPECT_EQ(cube->engineBody()->getDyn().position, end);
}

TEST_F(OlderFrameDriverTest, AllProcessorsGiveTheSameDropAsOneThread)
{
    std::vector<Mgc::MgcVector3> ends;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        scene().clearScene();
        const MObject solver = makeSolverByCommand(36.0, true, false);
        MPlug(solver, zykSolverNode::numThreads).setValue(threads);
        // Two cubes, one landing on the other.
        rigidBodyNode* low = makeCubeByCommand(2.0);
        rigidBodyNode* high = makeCubeByCommand(3.5, 0.3);
        ASSERT_TRUE(low && high);
        play(1, 36);
        ends.push_back(low->engineBody()->getDyn().position);
        ends.push_back(high->engineBody()->getDyn().position);
    }
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[0], ends[2]);
    EXPECT_EQ(ends[1], ends[3]);
    // The lower cube is on the grid, the upper one lies against it.
    EXPECT_NEAR(ends[0].y, 0.5, 0.01);
    EXPECT_GT(ends[1].y, ends[0].y + 0.5);
}
