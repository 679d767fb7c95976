// "deleteZykFBody": the fracture-body node goes, its fragments come back as
// free bodies or go too; every solver is reset first; a scene without a
// solver deletes nothing.
#include "support/FractureCommandFixture.h"

#include "engine/fracture/FractureBody.h"
#include "src/fracture/FBodyDeleteCmd.h"

#include <memory>

using namespace plugintest;

namespace {

// Runs the delete command by name on a scene with a solver and a row of bodies joined in a
// fracture body, then reads the result back from the nodes, from the engine's world and from the
// queue of idle commands. The tests share the fixture's bodies and fractureBody, which SetUp
// builds anew for each of them. The later tests leave out the fracture body, the solver or the
// arguments to show what the command still does or refuses.
class FBodyDeleteCmdTest : public FractureCommandFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeCommandSolver();
        makeFractureRow("zykFractureBody");
    }
};

}  // namespace

TEST_F(FBodyDeleteCmdTest, FragmentsComeBackFreeAndAFirstHitOneStaticWithFirstHit)
{
    // A fragment's parameters are locked while it belongs to a fracture body. They are opened for
    // this one change and locked again, so that the command itself has to unlock them.
    bodies[2]->setParamsLocked(false);
    MPlug(bodies[2]->thisMObject(), rigidBodyNode::firstHitActive).setValue(true);
    bodies[2]->setParamsLocked(true);

    ASSERT_TRUE(MGlobal::executeCommand("deleteZykFBody ZykFractureBody"));
    EXPECT_TRUE(nodeNamed("ZykFractureBody").isNull());
    EXPECT_EQ(pluginNodesOfType(SceneStress::id), 0u) << "stress nodes go with their fracture body";
    EXPECT_FALSE(activeWorld->containsBody(fractureBody));
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        const rigidBodyNode& body = *bodies[i];
        EXPECT_EQ(body.fractureNode, nullptr);
        EXPECT_FALSE(isLockedNode(body));
        EXPECT_FALSE(paramsLocked(body));
        EXPECT_TRUE(activeWorld->containsBody(body.engineBody()));
        EXPECT_TRUE(MPlug(body.thisMObject(), rigidBodyNode::enabled).asBool());
        // Only the body marked above comes back static, and it keeps its first hit flag; the
        // others come back dynamic.
        EXPECT_EQ(body.engineBody()->isStatic(), i == 2);
        EXPECT_EQ(body.engineBody()->isFirstHit(false), i == 2);
        MPlugArray sources;
        // Asks for incoming connections only, so zero means that no fracture node feeds this body
        // any more.
        MPlug(body.thisMObject(), rigidBodyNode::fracture).connectedTo(sources, true, false);
        EXPECT_EQ(sources.length(), 0u);
    }
    // Each panel is refreshed once for the whole command, not once per fragment.
    EXPECT_EQ(idleQueued("updateZykAdvancedFracturesPanel"), 1u);
    EXPECT_EQ(idleQueued("updateZykManagePanel"), 1u);
}

TEST_F(FBodyDeleteCmdTest, DeleteBodiesDeletesTheFragmentsToo)
{
    const MString names = namesOf(bodies);
    ASSERT_TRUE(MGlobal::executeCommand("deleteZykFBody -db ZykFractureBody"));
    EXPECT_TRUE(nodeNamed("ZykFractureBody").isNull());
    EXPECT_EQ(pluginNodesOfType(rigidBodyNode::id), 0u);
    // Neither the fracture body nor a fragment stays behind in the engine.
    EXPECT_EQ(activeWorld->getNumberOfBodies(), 0);
}

TEST_F(FBodyDeleteCmdTest, EverySolverIsResetFirstEvenWithoutAFractureBodySelected)
{
    setTime(1.0);
    for (int frame = 2; frame <= 12; ++frame)
        setTime(frame);
    const double fallen = fractureBody->getDyn().position.y;
    // Proves that the body has fallen from its height of 5; without this the last check could pass
    // with no reset at all.
    ASSERT_LT(fallen, 4.9);
    // Only a fragment is named, so the command succeeds without deleting the fracture body.
    ASSERT_TRUE(MGlobal::executeCommand("deleteZykFBody " + nameOf(*bodies[0])));
    EXPECT_FALSE(nodeNamed("ZykFractureBody").isNull());
    // The reset put the fracture body back at its start.
    EXPECT_NEAR(fractureBody->getDyn().position.y, 5.0, 1e-6);
}

TEST_F(FBodyDeleteCmdTest, WithoutASolverNothingIsDeleted)
{
    run("delete zykSolverNode1");
    // Leaves only the command's own messages to search.
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("deleteZykFBody ZykFractureBody"));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no zyk solver found, abort"));
    EXPECT_FALSE(nodeNamed("ZykFractureBody").isNull());
}

TEST_F(FBodyDeleteCmdTest, ReportsItselfNotUndoableAndNeedsObjects)
{
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(FBodyDeleteCmd::creator()));
    EXPECT_FALSE(command->isUndoable());
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}
