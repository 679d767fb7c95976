// "Detach_FBody": one fragment leaves as a free body, two dynamic ones make
// a new fracture body named after the source, static ones and ones that
// share no joint leave one by one; the name of the new node stays within the
// engine's names; the refusals.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "src/fracture/FBodyDetachCmd.h"
#include "src/fracture/FractureCommandLinks.h"

#include <memory>

using namespace plugintest;

namespace {

// Detaches fragments from a fracture body made of four cubes in a row and checks both sides of the
// split: the fragments that left and the source they came from. SetUp makes the solver, the cubes
// and the fracture body through commands, then empties the idle queue and the log, so that the
// tests see only what their own command caused. The row has three joints, 0-1, 1-2 and 2-3, and
// most expected counts follow from which of them are cut or moved. A joint is counted in the
// engine's fracture body and again as a stress node in the scene, so the two must agree.
class FBodyDetachCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolverByCommand(48.0, false, false);
        // Four cubes in a row, each joined to the next.
        bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0), MVector(3, 5, 0)});
        ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        source = fractureNodeNamed("ZykFractureBody");
        // A fatal failure here keeps the test from running, so the tests can use source and its
        // fracture body without checking them again.
        ASSERT_NE(source->fractureBody, nullptr);
        scene().flushIdle();
        scene().clearLog();
    }

    // Puts a space before each name, so the result can be added straight after the command's name:
    // names({2, 3}) gives a space, the third cube, a space and the fourth.
    MString names(std::initializer_list<size_t> which) const
    {
        MString out;
        for (size_t i : which)
            out += " " + nameOf(*bodies[i]);
        return out;
    }
    // Looks at the fragment's own node only: its pointer, its locks and its incoming connection.
    // Whether the source's engine body has let go of it is a separate matter, which the tests
    // check with hasJointBody.
    static void expectDetached(const rigidBodyNode& body)
    {
        SCOPED_TRACE(nameOf(body).asChar());
        EXPECT_EQ(body.fractureNode, nullptr);
        EXPECT_FALSE(isLockedNode(body));
        EXPECT_FALSE(paramsLocked(body));
        MPlugArray sources;
        MPlug(body.thisMObject(), rigidBodyNode::fracture).connectedTo(sources, true, false);
        EXPECT_EQ(sources.length(), 0u);
    }

    MObject solver;
    std::vector<rigidBodyNode*> bodies;
    FractureBodyNode* source = nullptr;
};

}  // namespace

TEST_F(FBodyDetachCmdTest, OneFragmentLeavesAsAFreeBody)
{
    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({3})));
    expectDetached(*bodies[3]);
    EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[3]->engineBody()));
    // Taking out the last cube cuts joint 2-3 only, so 0-1 and 1-2 remain, with one stress node
    // each.
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 2);
    EXPECT_EQ(stressNodesOf(source->thisMObject()).size(), 2u);
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 3u);
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
}

TEST_F(FBodyDetachCmdTest, TwoDynamicFragmentsMakeANewFractureBodyNamedAfterTheSource)
{
    // The last argument records the command for undo, which the end of this test relies on.
    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({2, 3}), false, true));
    const MObject node = nodeNamed("ZykFractureBody1");
    FractureBodyNode* detached = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(detached, nullptr);
    ASSERT_NE(detached->fractureBody, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(detached->fractureBody));
    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        // Membership is kept in three places that must agree: the pointer in the node, the
        // connection in the scene and the joints in the engine. The loop checks all three, and
        // that the source's engine body has given the fragment up.
        EXPECT_EQ(bodies[i]->fractureNode, detached);
        EXPECT_TRUE(isFedBy(MPlug(bodies[i]->thisMObject(), rigidBodyNode::fracture),
                            MPlug(node, FractureBodyNode::rigidBodies)));
        EXPECT_TRUE(detached->fractureBody->hasJointBody(bodies[i]->engineBody()));
        EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    // The joint between the two moved with them; the one to the source's
    // fragments is gone.
    EXPECT_EQ(detached->fractureBody->getNActiveJoints(), 1);
    EXPECT_NE(stressNodeBetween(node, bodies[2]->engineBody(), bodies[3]->engineBody()), nullptr);
    // Of the three joints, 2-3 went to the new body and 1-2 was cut, which leaves the source with
    // 0-1 and its two cubes.
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 1);
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 2u);
    // The new node has to be connected to the solver just as a fracture body made directly would
    // be.
    EXPECT_TRUE(isFedBy(MPlug(node, FractureBodyNode::solver), MPlug(solver, zykSolverNode::fractureBodies)));
    // SetUp emptied the queue, so this one entry comes from the detach command.
    EXPECT_EQ(idleQueued("updateZykBasicFracturesPanel"), 1u);

    // Undo takes out the node and its connections.
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_TRUE(nodeNamed("ZykFractureBody1").isNull());
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
}

TEST_F(FBodyDetachCmdTest, FragmentsThatShareNoJointLeaveOneByOne)
{
    // The cubes at the ends of the row are joined to their neighbours only:
    // together they make no fracture body.
    scene().clearLog();
    EXPECT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({0, 3}), false, true));
    // Leaving one by one is a normal result and not a refusal, so nothing may be logged as an
    // error.
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
    for (size_t i : {0u, 3u}) {
        expectDetached(*bodies[i]);
        EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    // Joints 0-1 and 2-3 go with the end cubes; only 1-2, between the two that stay, is left.
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 1);
    EXPECT_EQ(stressNodesOf(source->thisMObject()).size(), 1u);
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 2u);
}

TEST_F(FBodyDetachCmdTest, AFragmentJoinedToNoOtherSelectedOneLeavesOnItsOwn)
{
    // The first two cubes are joined; the last is joined only to the third,
    // which stays. The first two make the new body, the last leaves free.
    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({0, 1, 3}), false, true));
    const MObject node = nodeNamed("ZykFractureBody1");
    FractureBodyNode* detached = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(detached, nullptr);
    ASSERT_NE(detached->fractureBody, nullptr);
    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]->fractureNode, detached);
        EXPECT_TRUE(detached->fractureBody->hasJointBody(bodies[i]->engineBody()));
        EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    // The third selected cube must not be connected to the new node, although it was named in the
    // same command.
    EXPECT_EQ(fragmentsFedBy(node).size(), 2u);
    EXPECT_EQ(detached->fractureBody->getNActiveJoints(), 1);
    EXPECT_NE(stressNodeBetween(node, bodies[0]->engineBody(), bodies[1]->engineBody()), nullptr);

    expectDetached(*bodies[3]);
    // The cube that leaves alone must be gone from both fracture bodies, not just moved from one
    // to the other.
    EXPECT_FALSE(detached->fractureBody->hasJointBody(bodies[3]->engineBody()));
    EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[3]->engineBody()));

    EXPECT_EQ(bodies[2]->fractureNode, source);
    // The third cube stays a fragment of the source even with no joint left: 0-1 moved to the new
    // body, while 1-2 and 2-3 were cut.
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 1u);
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 0);
    EXPECT_TRUE(stressNodesOf(source->thisMObject()).empty());
}

TEST_F(FBodyDetachCmdTest, FragmentsWhoseJointLostItsStressNodeLeaveOneByOne)
{
    // The joint between the last two cubes has no stress node any more: it
    // moves nowhere, so the two make no fracture body together and the
    // source keeps its other fragments and joints as they were.
    SceneStress* stress = stressNodeBetween(source->thisMObject(), bodies[2]->engineBody(), bodies[3]->engineBody());
    // Fatal, since the next line reads the node's name through this pointer.
    ASSERT_NE(stress, nullptr);
    // Removes the stress node directly, outside the detach command, so the command meets a pair of
    // neighbours with nothing between them to move.
    ASSERT_TRUE(MGlobal::executeCommand("delete " + MFnDependencyNode(stress->thisMObject()).name()));
    scene().clearLog();
    EXPECT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({2, 3}), false, true));
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
    for (size_t i : {2u, 3u}) {
        expectDetached(*bodies[i]);
        EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]->fractureNode, source);
        EXPECT_TRUE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 2u);
    // Joint 0-1 is the one that remains: 1-2 is cut as the third cube leaves, and 2-3 is not
    // carried over.
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 1);
    EXPECT_NE(stressNodeBetween(source->thisMObject(), bodies[0]->engineBody(), bodies[1]->engineBody()), nullptr);
}

TEST_F(FBodyDetachCmdTest, WithoutASolverNoNewBodyIsMadeAndTheSourceStaysAsItWas)
{
    ASSERT_TRUE(MGlobal::executeCommand("delete " + MFnDependencyNode(solver).name()));
    scene().clearLog();
    // The same two cubes would make a new fracture body if there were a solver, so this request is
    // one that needs it.
    EXPECT_FALSE(MGlobal::executeCommand("Detach_FBody" + names({2, 3}), false, true));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no zyk solver found, abort"));
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
    // The refusal must come before the first change: four fragments, three joints and three stress
    // nodes are all still there, with nothing half moved.
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]->fractureNode, source);
        EXPECT_TRUE(source->fractureBody->hasJointBody(bodies[i]->engineBody()));
    }
    EXPECT_EQ(fragmentsFedBy(source->thisMObject()).size(), 4u);
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 3);
    EXPECT_EQ(stressNodesOf(source->thisMObject()).size(), 3u);
}

TEST_F(FBodyDetachCmdTest, StaticFragmentsLeaveOneByOne)
{
    // These two cubes are neighbours with an intact joint, so as dynamic fragments they would make
    // a new body. Being static is what makes them leave singly.
    for (size_t i : {0u, 1u}) {
        bodies[i]->setParamsLocked(false);
        MPlug(bodies[i]->thisMObject(), rigidBodyNode::passive).setValue(1);
        // Brings the engine's body in line with the changed attribute; the check below reads the
        // engine's side, not the attribute.
        bodies[i]->refresh();
        bodies[i]->setParamsLocked(true);
        ASSERT_TRUE(bodies[i]->engineBody()->isStatic());
    }
    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({0, 1})));
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
    expectDetached(*bodies[0]);
    expectDetached(*bodies[1]);
    // Joints 0-1 and 1-2 end with the two cubes, and 2-3 is left.
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 1);
}

TEST_F(FBodyDetachCmdTest, TheTimeIsMovedToTheStartFirst)
{
    setTime(5.0);
    scene().clearLog();
    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody" + names({3})));
    // The start frame is 1, and the time stays there after the command. It is compared in film
    // frames, the unit in which the frame is written.
    EXPECT_EQ(MAnimControl::currentTime(), MTime(1.0, MTime::kFilm));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), " time set to start frame to detach fracture body"));
}

TEST_F(FBodyDetachCmdTest, AFirstObjectThatIsNoFragmentIsRefused)
{
    const std::vector<rigidBodyNode*> loose = makeCubesByCommand({MVector(8, 5, 0)});
    // The first selection starts with a loose cube followed by a real fragment, the second names
    // the fracture body itself. Both are refused, so one valid name later in the list does not
    // help.
    for (const MString& objects : {" " + nameOf(*loose[0]) + names({1}), MString(" ZykFractureBody")}) {
        SCOPED_TRACE(objects.asChar());
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand("Detach_FBody" + objects));
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
    }
    // The fragment named second has not been detached by the refused command.
    EXPECT_EQ(bodies[1]->fractureNode, source);
    // creator() hands over a new object, which the unique_ptr deletes at the end. Calling doIt
    // directly tests the empty argument list without the command line.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(FBodyDetachCmd::creator()));
    EXPECT_TRUE(command->isUndoable());
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}

TEST_F(FBodyDetachCmdTest, TheNewNameStaysWithinTheEnginesNames)
{
    EXPECT_EQ(FBodyDetachCmd::detachedName("wall"), "wall1");
    // 254 characters and the added digit make exactly 255, the longest name allowed, so nothing is
    // cut.
    const std::string fits(254, 'a');
    EXPECT_EQ(FBodyDetachCmd::detachedName(fits.c_str()).str(), fits + "1");
    // Of the 300 characters the first 254 are kept and the digit takes the last place. Cutting
    // after adding the digit would lose it and leave a name without the mark of the new body.
    const std::string tooLong(300, 'b');
    const std::string cut = FBodyDetachCmd::detachedName(tooLong.c_str()).str();
    EXPECT_EQ(cut.size(), 255u);
    std::string expected(255, 'b');
    expected.back() = '1';
    EXPECT_EQ(cut, expected);
}
