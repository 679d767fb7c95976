// "queryZykFBody": the transforms of a fracture body's fragments, nothing
// without the flag, and its refusals.
#include "support/FractureCommandScene.h"

#include "src/fracture/queryZykFBodyCmd.h"

#include <memory>

using namespace plugintest;

namespace {

// Fixture with three touching cubes joined into one fracture body, all made by the plugin's own
// commands. The tests query that body or one of its rigid bodies by name.
class queryZykFBodyCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand(48.0, false, false);
        bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0)});
        ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        // Messages from the set-up are dropped, so an error found later comes from the query
        // itself.
        scene().clearLog();
    }
    std::vector<rigidBodyNode*> bodies;
};

}  // namespace

TEST_F(queryZykFBodyCmdTest, ListsTheFragmentsTransformsInConnectionOrder)
{
    bool ok = false;
    // The answer names the cubes' transforms, not the rigid body nodes that are connected to the
    // fracture body.
    EXPECT_EQ(arrayResult("queryZykFBody -gtn ZykFractureBody", &ok),
              (std::vector<std::string>{"pCube1", "pCube2", "pCube3"}));
    EXPECT_TRUE(ok);
}

TEST_F(queryZykFBodyCmdTest, WithoutTheFlagItSucceedsWithNoResult)
{
    MStringArray out;
    EXPECT_TRUE(MGlobal::executeCommand("queryZykFBody ZykFractureBody", out));
    EXPECT_EQ(out.length(), 0u);
    // Without the flag even a rigid body is accepted, as nothing is looked up. The same object
    // with -gtn is refused in the next test.
    EXPECT_TRUE(MGlobal::executeCommand("queryZykFBody " + nameOf(*bodies[0])));
}

TEST_F(queryZykFBodyCmdTest, RefusalsSayNoFractureBodyIsSelected)
{
    EXPECT_FALSE(MGlobal::executeCommand("queryZykFBody -gtn " + nameOf(*bodies[0])));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "not fracture body selected"));
    // Made by hand so that doIt can be called directly with an argument list of the test's
    // choosing; the pointer deletes it afterwards.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(queryZykFBodyCmd::creator()));
    EXPECT_FALSE(command->isUndoable());
    // The same text was logged just above, so without clearing, the second check would pass on the
    // first message.
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "not fracture body selected"));
}
