// "update_dFBody": selected fragments made static or dynamic with the
// strengths of the joints leaving them, the fracture body's passive state
// after it, recolouring only, and the group transform frozen with the
// fragments' shapes read again.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "src/fracture/FBodyUpdateCmd.h"

#include <memory>

using namespace plugintest;

namespace {

// The tests share one chain of five fragments and name them by index 0 to 4. Joint i to i+1 links
// neighbours, so five bodies give the four joints that SetUp asserts. The tests judge the command
// by which of those four joints cross the edge of the selection.
class FBodyUpdateCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand(48.0, false, false);
        // Five cubes in a row, each joined to the next.
        bodies = makeCubesByCommand(
            {MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0), MVector(3, 5, 0), MVector(4, 5, 0)});
        // The command returns the name of the node it made. Comparing it here also fixes the
        // literal name that later tests pass to update_dFBody.
        ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        node = nodeNamed("ZykFractureBody");
        fracture = userNodeOf<FractureBodyNode>(node);
        ASSERT_NE(fracture->fractureBody, nullptr);
        ASSERT_EQ(fracture->fractureBody->getNActiveJoints(), 4);
        // Building queues idle work and log lines of its own. Both are emptied so that a test
        // counts only what its own command adds, such as the single panel refresh expected below.
        scene().flushIdle();
        scene().clearLog();
    }

    // The strength of the joint between bodies i and j.
    double strength(size_t i, size_t j) const
    {
        // A value-returning function cannot use ASSERT_, so a missing stress node is recorded as a
        // failure and -1.0 is returned instead of reading through a null pointer.
        SceneStress* s = stressNodeBetween(node, bodies[i]->engineBody(), bodies[j]->engineBody());
        EXPECT_NE(s, nullptr);
        return s ? s->getDoubleProperty("forceStrenght") : -1.0;
    }

    std::vector<rigidBodyNode*> bodies;
    MObject node;
    FractureBodyNode* fracture = nullptr;
};

}  // namespace

TEST_F(FBodyUpdateCmdTest, StaticFragmentsCutTheirOutgoingJointsAndTheBodyTurnsPassiveWithFirstHit)
{
    // The strength as built serves as the reference for joint 3-4 and also for joint 0-1, so the
    // test relies on both having been built equally strong.
    const double inner = strength(3, 4);
    const double threshold = fracture->getStressThreshold();
    ASSERT_GT(threshold, 0.0);
    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody -stf true " + nameOf(*bodies[3]) + " " + nameOf(*bodies[4])));

    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MPlug(bodies[i]->thisMObject(), rigidBodyNode::passive).asInt(), i >= 3 ? 1 : 0);
        EXPECT_EQ(bodies[i]->engineBody()->isStatic(), i >= 3);
        EXPECT_TRUE(paramsLocked(*bodies[i]));
    }
    // With fragments 3 and 4 selected, joint 2-3 is the only one with one end inside the selection
    // and one outside, so it alone drops to 0. Joint 3-4 has both ends inside and joint 0-1 both
    // outside, and they keep their strength.
    EXPECT_EQ(strength(2, 3), 0.0);
    EXPECT_EQ(strength(3, 4), inner);
    EXPECT_EQ(strength(0, 1), inner);
    EXPECT_TRUE(MPlug(node, FractureBodyNode::passive).asBool());
    EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asInt(), 1);
    EXPECT_TRUE(fracture->fractureBody->isFirstHit(false));
    EXPECT_EQ(idleQueued("updateZykBasicFracturesPanel"), 1u);

    // Dynamic again: the outgoing joint takes half the threshold and the
    // passive state follows the engine body.
    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody -stf false " + nameOf(*bodies[3]) + " " + nameOf(*bodies[4])));
    EXPECT_EQ(MPlug(bodies[3]->thisMObject(), rigidBodyNode::passive).asInt(), 0);
    // The strength from before the cut is not restored: a threshold of 50 would give 25 here,
    // whatever the joint had at first.
    EXPECT_EQ(strength(2, 3), 0.5 * threshold);
    EXPECT_EQ(strength(3, 4), inner);
    EXPECT_EQ(MPlug(node, FractureBodyNode::passive).asBool(), fracture->fractureBody->isStatic());
}

TEST_F(FBodyUpdateCmdTest, AnAlreadyPassiveBodyFollowsItsEngineBody)
{
    MPlug(node, FractureBodyNode::passive).setValue(true);
    // The value is dropped on purpose. Setting a plug only marks what depends on it as dirty, and
    // reading ca_passive asks for it to be computed before the command runs.
    MPlug(node, FractureBodyNode::ca_passive).asBool();
    // Taken after the body turned passive, so the comparison below shows that the command itself
    // leaves the first-hit setting alone when the node was passive already.
    const int firstHit = MPlug(node, FractureBodyNode::firstHitActive).asInt();
    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody -stf true " + nameOf(*bodies[0])));
    EXPECT_EQ(MPlug(node, FractureBodyNode::passive).asBool(), fracture->fractureBody->isStatic());
    EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asInt(), firstHit);
    EXPECT_EQ(strength(0, 1), 0.0);
}

TEST_F(FBodyUpdateCmdTest, StressesMapOnlyRecolours)
{
    const double before = strength(2, 3);
    // Both -map and -stf true are given, and -map must win. If the fragment were processed as
    // well, body 3 would become passive and joint 2-3 would drop to 0, as in the first test.
    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody -map -stf true ZykFractureBody " + nameOf(*bodies[3])));
    EXPECT_EQ(MPlug(bodies[3]->thisMObject(), rigidBodyNode::passive).asInt(), 0);
    EXPECT_EQ(strength(2, 3), before);
    EXPECT_FALSE(MPlug(node, FractureBodyNode::passive).asBool());
}

TEST_F(FBodyUpdateCmdTest, WithoutFlagsTheGroupIsFrozenAndTheShapesReadAgain)
{
    // The fragments hang below holder|grp; another transform of the scene
    // is moved too and must stay as it is.
    run("createNode transform -n holder");
    // Two transforms may both be called grp because their parents differ. The names returned by
    // the commands are kept, since the bare name would not tell the two apart.
    MString group, other;
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n grp -p holder", group));
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n grp", other));
    MDagPath groupPath;
    for (const rigidBodyNode* body : bodies) {
        MDagPath path;
        MFnDagNode(body->thisMObject()).getPath(path);
        path.pop();
        run("parent " + path.fullPathName() + " " + group);
        // The path is fetched again because parenting changed it. It ends at the body's shape, so
        // popping two levels goes past the fragment's transform to the group:
        // holder|grp|cube|shape becomes holder|grp.
        MFnDagNode(body->thisMObject()).getPath(groupPath);
        groupPath.pop(2);
    }
    ASSERT_EQ(MFnDagNode(groupPath).name(), "grp");
    MPlug groupY = MFnDependencyNode(groupPath.node()).findPlug("translateY");
    MPlug otherY = MFnDependencyNode(nodeNamed(other.asChar())).findPlug("translateY");
    groupY.setValue(2.0);
    otherY.setValue(7.0);
    // Read after the group was raised by 2 but before the command. The engine body still holds its
    // old height here, which is why the final check expects this value plus 2.
    const double before = bodies[0]->engineBody()->getDyn().position.y;

    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody ZykFractureBody"));
    EXPECT_EQ(groupY.asDouble(), 0.0);
    EXPECT_EQ(otherY.asDouble(), 7.0);
    // The fragments' bodies are read from where the group moved them.
    for (const rigidBodyNode* body : bodies) {
        SCOPED_TRACE(nameOf(*body).asChar());
        // One reference height serves all five bodies because SetUp places every cube at y = 5.
        EXPECT_NEAR(body->engineBody()->getDyn().position.y, before + 2.0, 1e-5);
        EXPECT_TRUE(isLockedNode(*body));
        EXPECT_TRUE(paramsLocked(*body));
    }
}

TEST_F(FBodyUpdateCmdTest, ReportsItselfNotUndoableAndNeedsObjects)
{
    // creator() hands back an untyped pointer that the caller owns, hence the cast and the
    // unique_ptr. Calling doIt directly allows an empty argument list without going through the
    // command parser.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(FBodyUpdateCmd::creator()));
    EXPECT_FALSE(command->isUndoable());
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}
