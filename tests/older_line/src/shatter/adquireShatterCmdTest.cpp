// "zykAdqShatter": parses its arguments, changes nothing, and fails.
#include "support/OlderShatterFixture.h"

#include <memory>

// Runs the command with no, one and two arguments, and compares the node count, command log and
// undo depth around the calls.
TEST_F(OlderShatterFixture, AcquireShatterFailsAndLeavesTheSceneAsItWas)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    const size_t nodes = scene().graph().nodes().size();
    scene().clearLog();
    for (const char* arguments : {"", " cube", " cube lambert1"}) {
        EXPECT_FALSE(MGlobal::executeCommand(MString("zykAdqShatter") + arguments)) << arguments;
        EXPECT_EQ(scene().graph().nodes().size(), nodes) << arguments;
    }
    // The three entries are the loop's own calls, one per argument string; a command run from
    // inside would add to them.
    EXPECT_EQ(loggedCommands().size(), 3u) << "it runs nothing of its own";
    EXPECT_EQ(scene().undoDepth(), 0u);
    EXPECT_FALSE(MGlobal::executeCommand("zykAdqShatter -numShards 4 cube")) << "it takes no flag";
}

TEST_F(OlderShatterFixture, AcquireShatterUndoFindsNothingToDelete)
{
    std::unique_ptr<adquireShatterCmd> command(static_cast<adquireShatterCmd*>(adquireShatterCmd::creator()));
    EXPECT_TRUE(command->isUndoable());
    EXPECT_TRUE(command->hasSyntax());
    EXPECT_EQ(command->redoIt().statusCode(), MS::kFailure);
    // Called after a failed redoIt, so undo has to succeed with nothing recorded.
    EXPECT_TRUE(command->undoIt());
}
