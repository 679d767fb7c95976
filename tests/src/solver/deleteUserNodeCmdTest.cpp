// "deleteUserNode": deletes the nodes it is given at once. Registered here
// under a name of the test's own with the objects-only syntax it shares with
// "Detach_FBody".
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"

#include "host/MFnPlugin.h"
#include "src/solver/deleteUserNodeCmd.h"

using namespace plugintest;

namespace {

const char* const kCommand = "deleteUserNodeUnderTest";

MSyntax objectsOnly()
{
    MSyntax syntax;
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    return syntax;
}

class deleteUserNodeCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerCommand(kCommand, deleteUserNodeCmd::creator, objectsOnly));
    }
};

}  // namespace

TEST_F(deleteUserNodeCmdTest, DeletesEveryNodeGivenAndSkipsThoseAlreadyGone)
{
    makeSolverByCommand();
    rigidBodyNode* body = makeCubeByCommand(2.0);
    ASSERT_NE(body, nullptr);
    HardBody* engineBody = body->engineBody();
    ASSERT_NE(engineBody, nullptr);
    run("createNode transform -n parentNode");
    run("createNode transform -n childNode -p parentNode");

    // The child goes with its parent before its own turn comes.
    ASSERT_TRUE(MGlobal::executeCommand(MString(kCommand) + " pCubeZykBody1 parentNode childNode"));
    EXPECT_TRUE(nodeNamed("pCubeZykBody1").isNull());
    EXPECT_TRUE(nodeNamed("parentNode").isNull());
    EXPECT_TRUE(nodeNamed("childNode").isNull());
    EXPECT_FALSE(activeWorld->containsBody(engineBody));
    EXPECT_FALSE(nodeNamed("pCube1").isNull());
    // Not undoable: nothing comes back.
    MGlobal::executeCommand("undo");
    EXPECT_TRUE(nodeNamed("pCubeZykBody1").isNull());
}

TEST_F(deleteUserNodeCmdTest, WithoutObjectsTheCommandSaysInvalidSelection)
{
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(deleteUserNodeCmd::creator()));
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}

// Nodes the host will not delete (a locked transform, a fragment of a fracture
// body) are each named in an error and the command fails; the other nodes
// given are deleted all the same, and the fragment stays in its fracture body.
TEST_F(deleteUserNodeCmdTest, NodesThatCannotBeDeletedMakeTheCommandFail)
{
    makeSolverByCommand();
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05 -n fracture" + namesOf(bodies)), "fracture");
    FractureBody* fracture = fractureNodeNamed("fracture")->fractureBody;
    ASSERT_NE(fracture, nullptr);
    run("createNode transform -n lockedNode");
    MFnDependencyNode(nodeNamed("lockedNode")).setLocked(true);
    run("createNode transform -n freeNode");
    const MString fragment = nameOf(*bodies[0]);
    scene().clearLog();

    EXPECT_FALSE(MGlobal::executeCommand(MString(kCommand) + " lockedNode " + fragment + " freeNode"));
    const std::vector<std::string> errors = logged(LogEntry::Kind::Error);
    EXPECT_TRUE(contains(errors, "cannot delete lockedNode"));
    EXPECT_TRUE(contains(errors, std::string("cannot delete ") + fragment.asChar()));
    EXPECT_FALSE(nodeNamed("lockedNode").isNull());
    EXPECT_FALSE(nodeNamed(fragment.asChar()).isNull());
    EXPECT_TRUE(fracture->hasJointBody(bodies[0]->engineBody()));
    EXPECT_TRUE(nodeNamed("freeNode").isNull());
}
