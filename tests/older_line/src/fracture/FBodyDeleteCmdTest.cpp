// The older line's "delete_dFBody": no solver reset first, no solver needed,
// no advanced-panel refresh.
#include "support/FractureCommandFixture.h"

#include "engine/fracture/FractureBody.h"

using namespace plugintest;

namespace {

// Sets up a row of cubes glued into one fracture body, with the solver's cache switched off, for
// the delete command to take apart.
class OlderFBodyDeleteCmdTest : public FractureCommandFixture {
protected:
    void SetUp() override
    {
        // The host's set-up is called by name and the remaining steps follow here, so that
        // `cacheActive` is off before the row is made.
        PluginTestHost::SetUp();
        makeCommandSolver();
        MPlug(solver, zykSolverNode::cacheActive).setValue(false);
        makeFractureRow("new_dFractureBody");
    }
};

}  // namespace

TEST_F(OlderFBodyDeleteCmdTest, FragmentsComeBackFreeWithoutAnAdvancedPanelRefresh)
{
    ASSERT_TRUE(MGlobal::executeCommand("delete_dFBody ZykFractureBody"));
    EXPECT_TRUE(nodeNamed("ZykFractureBody").isNull());
    // The stress nodes between the fragments go with the fracture body.
    EXPECT_EQ(pluginNodesOfType(SceneStress::id), 0u);
    for (const rigidBodyNode* body : bodies) {
        EXPECT_EQ(body->fractureNode, nullptr);
        EXPECT_FALSE(isLockedNode(*body));
        EXPECT_FALSE(paramsLocked(*body));
        EXPECT_TRUE(activeWorld->containsBody(body->engineBody()));
    }
    EXPECT_EQ(idleQueued("updateZykManagePanel"), 1u);
    EXPECT_EQ(idleQueued("updateZykAdvancedFracturesPanel"), 0u);
}

TEST_F(OlderFBodyDeleteCmdTest, DuringPlaybackNothingIsRewoundFirst)
{
    setTime(1.0);
    for (int frame = 2; frame <= 12; ++frame)
        setTime(frame);
    // The height is kept to be compared exactly after the command; being below 4.9 proves that
    // playback has moved the body, so a reset would show.
    const double fallen = fractureBody->getDyn().position.y;
    ASSERT_LT(fallen, 4.9);
    // Not a fracture body: nothing is deleted, and nothing was reset.
    ASSERT_TRUE(MGlobal::executeCommand("delete_dFBody " + nameOf(*bodies[0])));
    // The command reports success even though it was given a fragment and deletes nothing.
    EXPECT_FALSE(nodeNamed("ZykFractureBody").isNull());
    EXPECT_EQ(fractureBody->getDyn().position.y, fallen);
}

TEST_F(OlderFBodyDeleteCmdTest, SucceedsWithoutASolver)
{
    run("delete zykSolverNode1");
    // Leaves out whatever deleting the solver logged.
    scene().clearLog();
    EXPECT_TRUE(MGlobal::executeCommand("delete_dFBody -deleteBodies ZykFractureBody"));
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    EXPECT_TRUE(nodeNamed("ZykFractureBody").isNull());
    EXPECT_EQ(pluginNodesOfType(rigidBodyNode::id), 0u);
}
