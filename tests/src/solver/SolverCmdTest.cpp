// "zykSolver": the solver it finds or makes, the user-interface procedure it
// queues for a new one, the collision-report switch, and undo.
#include "support/RigidBodyScene.h"

#include "host/MFnDependencyNode.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"

#include <limits>

using namespace plugintest;

namespace {

// Runs the zykSolver command in a scene that starts without a solver and reads its effects back
// through the result string, the nodes and plugs, the idle queue and the global activeWorld. The
// first call makes a solver node and later calls find it, so several tests call the command once
// as setup. The idle queue belongs to the whole scene, so tests that check it flush it first and
// then see only what the call under test has queued.
class SolverCmdTest : public PluginTestHost {
protected:
    // Copies the queue as strings without running it, so a check can compare it whole, order
    // included.
    static std::vector<std::string> idleCommands()
    {
        std::vector<std::string> out;
        for (const MString& c : scene().idleQueue())
            out.push_back(c.str());
        return out;
    }
    static size_t solverCount()
    {
        size_t n = 0;
        // Nodes are matched by type id, so a renamed solver still counts.
        for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
            if (MFnDependencyNode(it.item()).typeId() == zykSolverNode::id)
                ++n;
        return n;
    }
};

}  // namespace

TEST_F(SolverCmdTest, InAnEmptySceneMakesTheSolverWiredToTimeWithACacheAsLongAsTheRange)
{
    // Both end frames count: the range 1 to 100 gives a cache of 100 - 1 + 1 = 100 frames.
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(100.0, MTime::kFilm));
    scene().flushIdle();
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver", result));
    EXPECT_EQ(result, "zykSolverNode1");

    const MObject node = nodeNamed("zykSolverNode1");
    zykSolverNode* solver = userNodeOf<zykSolverNode>(node);
    ASSERT_NE(solver, nullptr);
    MPlugArray sources;
    MPlug(node, zykSolverNode::inTime).connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(sources[0].node()).name(), "time1");
    EXPECT_EQ(sources[0].partialName(false, true), "outTime");
    EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), 100);
    EXPECT_EQ(solver->getCacheLength(), 100);
    EXPECT_EQ(idleCommands(), std::vector<std::string>{"zykSetGravityAxis"});
}

// A range longer than a cache size can count, given by command: the new
// solver's caches are sized at the largest count.
TEST_F(SolverCmdTest, ARangeLongerThanTheIntegersGivesTheLargestCacheSize)
{
    // The range spans about 2e12 frames, far above the int maximum of 2147483647, so the count has
    // to be clamped.
    ASSERT_TRUE(MGlobal::executeCommand("playbackOptions -min -1e12 -max 1e12"));
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
    const MObject node = nodeNamed("zykSolverNode1");
    EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(userNodeOf<zykSolverNode>(node)->getCacheLength(), std::numeric_limits<int>::max());
}

TEST_F(SolverCmdTest, ASecondCallAnswersTheSolversNameAndQueuesNothing)
{
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
    // Drops what making the solver queued, so the empty queue checked below speaks for the second
    // call alone.
    scene().flushIdle();
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver", result));
    EXPECT_EQ(result, "zykSolverNode1");
    EXPECT_TRUE(scene().idleQueue().empty());
    EXPECT_EQ(solverCount(), 1u);

    // The first solver of the scene, whatever its name.
    run("rename zykSolverNode1 mySolver");
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver", result));
    EXPECT_EQ(result, "mySolver");
    EXPECT_EQ(solverCount(), 1u);
}

TEST_F(SolverCmdTest, TheCollisionReportFlagSwitchesTheWorldAndSaysSo)
{
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
    const struct {
        const char* command;
        const char* result;
        bool reporting;
    } cases[] = {
        {"zykSolver -rc true", "repport collisions enabled", true},
        {"zykSolver -repportCollisions false", "repport collisions disabled", false},
        {"zykSolver -repportCollisions 1", "repport collisions enabled", true},
    };
    // The cases share one solver and run on, off, on, so the second and third each flip the state
    // left by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        MString result;
        ASSERT_TRUE(MGlobal::executeCommand(c.command, result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(activeWorld->isRepportCollisionsActive(), c.reporting);
    }
    // Clearing the reported contacts gives no result.
    MString result = "untouched";
    EXPECT_TRUE(MGlobal::executeCommand("zykSolver -cac", result));
    EXPECT_EQ(result, "untouched");
}

TEST_F(SolverCmdTest, TheFlagsActOnANewSolverToo)
{
    MString result;
    // With this flag the result is the flag's message, not the new solver's name, although the
    // same call makes the solver.
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver -rc true", result));
    EXPECT_EQ(result, "repport collisions enabled");
    EXPECT_EQ(solverCount(), 1u);
    EXPECT_TRUE(activeWorld->isRepportCollisionsActive());
}

TEST_F(SolverCmdTest, UndoRemovesTheSolverItMadeAndRedoMakesItAgain)
{
    // The last argument makes the call undoable, which the undo below depends on.
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver", false, true));
    ASSERT_EQ(solverCount(), 1u);
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_EQ(solverCount(), 0u);
    MPlugArray destinations;
    // Undo has to free time1.outTime as well as remove the node, so its destinations are counted
    // too.
    MFnDependencyNode(nodeNamed("time1")).findPlug("outTime").connectedTo(destinations, false, true);
    EXPECT_EQ(destinations.length(), 0u);

    ASSERT_TRUE(MGlobal::executeCommand("redo"));
    EXPECT_EQ(solverCount(), 1u);
    EXPECT_FALSE(nodeNamed("zykSolverNode1").isNull());

    // Undo of a call that only found the solver changes nothing.
    ASSERT_TRUE(MGlobal::executeCommand("zykSolver", false, true));
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_EQ(solverCount(), 1u);
}
