// The cluster node: its attributes, the triggers that push its inputs into
// inner or boundary stress nodes, the first and reset values of its stress
// nodes, start state and rewind.
#include "support/ClusterScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTransform.h"

using namespace plugintest;

namespace {

// Fixture for tests that set an input on the cluster node, pull the matching ca_ plug and then
// look at the stress nodes and their engine joints. Most tests start from makeChainCluster, which
// leaves one fragment outside so that both inner and boundary joints exist.
class clusterFractureNodeTest : public ClusterSceneTest {
protected:
    // A cluster of F1, F2, F3 over the row of four: inner F1-F2, F2-F3,
    // boundary F3-F4.
    clusterFractureNode* makeChainCluster()
    {
        // The row must be built first, as the command picks its members from the fragments by
        // index.
        buildRow();
        MString name;
        EXPECT_TRUE(cluster("-as -n chain", {0, 1, 2}, &name));
        // Kept in the fixture because plug() and the pulls work on this object. A test that makes
        // its node in another way must set it itself.
        clusterObject = nodeNamed(name.asChar());
        return clusterNamed(name);
    }
    MPlug plug(const MObject& attribute) const { return MPlug(clusterObject, attribute); }

    MObject clusterObject;
};

}  // namespace

TEST_F(clusterFractureNodeTest, ANewNodeHasItsDefaults)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", name));
    clusterObject = nodeNamed(name.asChar());
    EXPECT_EQ(plug(clusterFractureNode::stressThreshold).asDouble(), 50.0);
    EXPECT_EQ(plug(clusterFractureNode::breakEnergy).asDouble(), 0.0);
    EXPECT_EQ(plug(clusterFractureNode::breakFrame).asInt(), 1);
    EXPECT_FALSE(plug(clusterFractureNode::breakByFrame).asBool());
    EXPECT_FALSE(plug(clusterFractureNode::selected).asBool());
    double low = -1.0, high = -1.0;
    // The limits are read from the attribute, not from the node's plug, since they belong to the
    // node type.
    const MFnNumericAttribute threshold(clusterFractureNode::stressThreshold);
    threshold.getMin(low);
    threshold.getMax(high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 1000000.0);
    // Scripts reach the attribute by the name "frac", so that name must lead to the same attribute
    // object as the static member.
    EXPECT_TRUE(MFnDependencyNode(clusterObject).findPlug("frac").attribute() == clusterFractureNode::fracture);
}

TEST_F(clusterFractureNodeTest, ThresholdAndEnergyReachInnerJointsOnly)
{
    clusterFractureNode* c = makeChainCluster();
    SceneStress* boundary = c->boundaryStresses().at(0);
    // Cached replay is switched on by hand, so that finding it off later shows that the trigger
    // ended it.
    MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
    plug(clusterFractureNode::stressThreshold).setValue(75.0);
    bool out = false;
    // Setting the input alone changes no stress node. Pulling the ca_ plug does the work and
    // yields true.
    pull(clusterObject, clusterFractureNode::ca_stressThreshold, &out);
    EXPECT_TRUE(out);
    // Checked before the energy is pulled, so it is the threshold's trigger that ended the replay.
    EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    plug(clusterFractureNode::breakEnergy).setValue(3.5);
    pull(clusterObject, clusterFractureNode::ca_breakEnergy, &out);
    EXPECT_TRUE(out);
    for (SceneStress* inner : c->innerStresses()) {
        EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 75.0);
        // The value must arrive in two places, the scene node's property and the engine joint's
        // tolerance. Checking only the property would miss a joint left with its old strength.
        EXPECT_EQ(inner->joint->get_break_tolerance(), 75.0);
        EXPECT_EQ(inner->getDoubleProperty("breakEnergy"), 3.5);
    }
    // The boundary joint keeps the zeros it got when the cluster was made, although the inner
    // joints now hold 75 and 3.5.
    EXPECT_EQ(boundary->getDoubleProperty("forceStrenght"), 0.0);
    EXPECT_EQ(boundary->getDoubleProperty("breakEnergy"), 0.0);
}

TEST_F(clusterFractureNodeTest, BreakFrameAndSwitchReachInnerAndBoundaryJoints)
{
    clusterFractureNode* c = makeChainCluster();
    // The frame is pushed before the switch, so the joints already know frame 12 when breaking by
    // frame is turned on.
    plug(clusterFractureNode::breakFrame).setValue(12);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
    plug(clusterFractureNode::breakByFrame).setValue(true);
    pull(clusterObject, clusterFractureNode::ca_breakByFrame);
    std::vector<SceneStress*> all = c->innerStresses();
    // Two inner joints and one boundary joint make the three counted below. Unlike threshold and
    // energy, these two inputs go to both kinds.
    all.push_back(c->boundaryStresses().at(0));
    ASSERT_EQ(all.size(), 3u);
    for (SceneStress* s : all) {
        EXPECT_EQ(s->getIntProperty("frameToBreak"), 12);
        EXPECT_TRUE(s->getBoolProperty("breakByFrame"));
        EXPECT_TRUE(s->joint->isBreakableByFrame());
    }
    // Switching on also enters each stress node in the fracture body's list, once each; a double
    // entry would make the count exceed three.
    EXPECT_EQ(fracture->frameBreakStresses.size(), 3u);
}

TEST_F(clusterFractureNodeTest, SelectedTriggerYieldsTheSelectedValueAndOtherPlugsChangeNothing)
{
    clusterFractureNode* c = makeChainCluster();
    // Starts as true, so that the false expected next must have been written by the pull.
    bool out = true;
    pull(clusterObject, clusterFractureNode::ca_selected, &out);
    EXPECT_FALSE(out);
    EXPECT_FALSE(c->isSelected());
    plug(clusterFractureNode::selected).setValue(true);
    pull(clusterObject, clusterFractureNode::ca_selected, &out);
    EXPECT_TRUE(out);
    EXPECT_TRUE(c->isSelected());
    // An input reaches the stress nodes only through its trigger.
    plug(clusterFractureNode::stressThreshold).setValue(99.0);
    pull(clusterObject, clusterFractureNode::ca_selected, &out);
    // The threshold input is 99 by now, but its own trigger was not pulled. The joint therefore
    // keeps the value from the cluster's making, 50 times the single-precision 1.2.
    EXPECT_EQ(c->innerStresses()[0]->getDoubleProperty("forceStrenght"), 60.00000238418579);
}

TEST_F(clusterFractureNodeTest, ATriggerOfAnEmptyClusterStillEndsTheCachedReplay)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", name));
    clusterObject = nodeNamed(name.asChar());
    clusterFractureNode* c = clusterNamed(name);
    // The cluster has no members and no link to this solver, yet pulling its trigger must still
    // switch the mode off.
    MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
    plug(clusterFractureNode::breakFrame).setValue(4);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
    EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    // With no stress node to write to, the direct call reports false.
    EXPECT_FALSE(c->applyBreakFrame(plug(clusterFractureNode::ca_breakFrame), 4));
    // No fracture node: first and reset values change nothing.
    c->initClusterStresses();
    c->resetClusterStresses();
    c->buildClusterJoints();
    // Without a solver the trigger still runs.
    ASSERT_TRUE(MGlobal::deleteNode(solverNode));
    // A new value is set before the pull, so that the trigger has a changed input to work on. The
    // test only asks that this ends without a crash.
    plug(clusterFractureNode::breakFrame).setValue(5);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
}

TEST_F(clusterFractureNodeTest, FirstAndResetValuesOfTheStressNodes)
{
    clusterFractureNode* c = makeChainCluster();
    // Set without a pull, so the stress nodes still hold 60.00000238418579. Finding exactly 60.0
    // afterwards shows that initClusterStresses reads the input itself.
    plug(clusterFractureNode::stressThreshold).setValue(60.0);
    // A value other than 0 is put in first, or the zero expected after the call would prove
    // nothing.
    c->innerStresses()[0]->setDoubleProperty("breakEnergy", 2.0);
    c->initClusterStresses();
    for (SceneStress* inner : c->innerStresses()) {
        EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 60.0);
        EXPECT_EQ(inner->getDoubleProperty("breakEnergy"), 0.0);
    }
    EXPECT_EQ(c->boundaryStresses()[0]->getDoubleProperty("forceStrenght"), 0.0);

    // The fracture body's 40 differs from the cluster's 60, so the result shows whose threshold
    // the reset takes. Boundary joints get it too, where the first values gave them 0.
    MPlug(fractureObject, FractureBodyNode::stressThreshold).setValue(40.0);
    c->boundaryStresses()[0]->setBoolProperty("breakByFrame", true);
    MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
    c->resetClusterStresses();
    std::vector<SceneStress*> all = c->innerStresses();
    all.push_back(c->boundaryStresses()[0]);
    for (SceneStress* s : all) {
        EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 40.0);
        EXPECT_EQ(s->joint->get_break_tolerance(), 40.0);
        EXPECT_EQ(s->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_FALSE(s->getBoolProperty("breakByFrame"));
    }
    EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    // The cluster's own attributes and connections stay.
    EXPECT_EQ(plug(clusterFractureNode::stressThreshold).asDouble(), 60.0);
    EXPECT_EQ(c->memberFragments().size(), 3u);
    EXPECT_EQ(c->innerStresses().size(), 2u);
}

TEST_F(clusterFractureNodeTest, ReleasingTheFractureBodyDissolvesItsClusterWithResetValues)
{
    makeChainCluster();
    // The name is taken now because the node is gone after disconnectAll, and the object could no
    // longer be asked.
    const MString clusterName = nameOf(clusterObject);
    fracture->disconnectAll();
    EXPECT_TRUE(nodeNamed(clusterName.asChar()).isNull());
    const std::vector<SceneStress*> back = stressNodesOf(fractureObject);
    ASSERT_EQ(back.size(), 3u);
    // 50 is the fracture body's threshold. A joint still holding 60.00000238418579 or the
    // boundary's 0 would have come back without a reset.
    for (SceneStress* s : back)
        EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 50.0);
}

TEST_F(clusterFractureNodeTest, RewindPutsMembersAndStressNodesBackToTheStartState)
{
    clusterFractureNode* c = makeChainCluster();
    // The start state must be stored before anything below is changed, as it is what
    // resetToStartState goes back to.
    c->storeStartState(MAnimControl::currentTime());
    const rigidBodyNode* member = c->memberFragments()[1];
    EXPECT_TRUE(MFnDependencyNode(member->thisMObject()).isLocked());
    EXPECT_TRUE(MPlug(member->thisMObject(), rigidBodyNode::friction).isLocked());

    // Unlocked so that a lock on the transform cannot stop the move.
    MFnDependencyNode(frags[1].transform).setLocked(false);
    run("move 4 4 4 " + nameOf(frags[1].transform));
    SceneStress* inner = c->innerStresses()[0];
    SceneStress* boundary = c->boundaryStresses()[0];
    // Values the run changed (the setters would move the start values too).
    MPlug(inner->thisMObject(), SceneStress::forceStrenght).setValue(1.0);
    MPlug(boundary->thisMObject(), SceneStress::breakEnergy).setValue(7.0);

    c->resetToStartState();
    // F2 stands second in the row, at x 1 and y 0. Without the rewind it would still be at 4, 4,
    // 4.
    const MVector at = MFnTransform(frags[1].transform).getTranslation(MSpace::kTransform);
    EXPECT_NEAR(at.x, 1.0, 1e-6);
    EXPECT_NEAR(at.y, 0.0, 1e-6);
    EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 60.00000238418579);
    EXPECT_EQ(boundary->getDoubleProperty("breakEnergy"), 0.0);
    // Putting the values back must leave the node and its friction plug locked, as they were
    // before the rewind.
    EXPECT_TRUE(MFnDependencyNode(member->thisMObject()).isLocked());
    EXPECT_TRUE(MPlug(member->thisMObject(), rigidBodyNode::friction).isLocked());
}

TEST_F(clusterFractureNodeTest, MembersAreRecolouredOnlyWhileTheFractureBodyShowsStresses)
{
    makeChainCluster();
    // Flattens the colours into plain floats, so that two states can be compared with one vector
    // comparison, exactly and in order.
    const auto coloursOf = [this](size_t i) {
        MColorArray colours;
        const MString set("colorStresses");
        MFnMesh(frags[i].mesh).getVertexColors(colours, &set);
        std::vector<float> out;
        for (unsigned k = 0; k < colours.length(); ++k)
            out.insert(out.end(), {colours[k].r, colours[k].g, colours[k].b, colours[k].a});
        return out;
    };
    const std::vector<float> before = coloursOf(0);
    // Fragment 3 is F4, the one outside the cluster, though it shares the boundary joint with F3.
    const std::vector<float> outsider = coloursOf(3);
    MPlug(fractureObject, FractureBodyNode::displayStressses).setValue(false);
    plug(clusterFractureNode::stressThreshold).setValue(75.0);
    pull(clusterObject, clusterFractureNode::ca_stressThreshold);
    EXPECT_EQ(coloursOf(0), before);

    MPlug(fractureObject, FractureBodyNode::displayStressses).setValue(true);
    // A different threshold from the 75 above, so that this pull brings a change of its own while
    // the display is on.
    plug(clusterFractureNode::stressThreshold).setValue(90.0);
    pull(clusterObject, clusterFractureNode::ca_stressThreshold);
    EXPECT_NE(coloursOf(0), before);
    // The colours would also differ from before if they had vanished, so this makes sure that some
    // are there.
    EXPECT_FALSE(coloursOf(0).empty());
    // A fragment outside the cluster is not the cluster's to paint.
    EXPECT_EQ(coloursOf(3), outsider);
}
