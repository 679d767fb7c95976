// The cluster node: its attributes, the triggers that push its inputs into
// inner or boundary stress nodes, the first and reset values of its stress
// nodes, start state and rewind, and the engine joints rebuilt after a scene
// is opened (also for two neighbouring clusters).
#include "support/ClusterScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTransform.h"
#include "host/core/SceneFile.h"
#include "support/TempFiles.h"

#include <cstdio>

using namespace plugintest;

namespace {

class clusterFractureNodeTest : public ClusterSceneTest {
protected:
    // A cluster of F1, F2, F3 over the row of four: inner F1-F2, F2-F3,
    // boundary F3-F4.
    clusterFractureNode* makeChainCluster()
    {
        buildRow();
        MString name;
        EXPECT_TRUE(cluster("-as -n chain", {0, 1, 2}, &name));
        clusterObject = nodeNamed(name.asChar());
        return clusterNamed(name);
    }
    MPlug plug(const MObject& attribute) const { return MPlug(clusterObject, attribute); }

    MObject clusterObject;
};

// Engine joints of the fracture body joining the two bodies, either way.
int jointsJoining(FractureBody& body, HardBody* a, HardBody* b)
{
    int count = 0;
    for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint())
        if ((j->getCNode() == a && j->getPNode() == b) || (j->getCNode() == b && j->getPNode() == a))
            ++count;
    return count;
}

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
    const MFnNumericAttribute threshold(clusterFractureNode::stressThreshold);
    threshold.getMin(low);
    threshold.getMax(high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 1000000.0);
    EXPECT_TRUE(MFnDependencyNode(clusterObject).findPlug("frac").attribute() == clusterFractureNode::fracture);
}

TEST_F(clusterFractureNodeTest, ThresholdAndEnergyReachInnerJointsOnly)
{
    clusterFractureNode* c = makeChainCluster();
    SceneStress* boundary = c->boundaryStresses().at(0);
    MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
    plug(clusterFractureNode::stressThreshold).setValue(75.0);
    bool out = false;
    pull(clusterObject, clusterFractureNode::ca_stressThreshold, &out);
    EXPECT_TRUE(out);
    EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    plug(clusterFractureNode::breakEnergy).setValue(3.5);
    pull(clusterObject, clusterFractureNode::ca_breakEnergy, &out);
    EXPECT_TRUE(out);
    for (SceneStress* inner : c->innerStresses()) {
        EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 75.0);
        EXPECT_EQ(inner->joint->get_break_tolerance(), 75.0);
        EXPECT_EQ(inner->getDoubleProperty("breakEnergy"), 3.5);
    }
    EXPECT_EQ(boundary->getDoubleProperty("forceStrenght"), 0.0);
    EXPECT_EQ(boundary->getDoubleProperty("breakEnergy"), 0.0);
}

TEST_F(clusterFractureNodeTest, BreakFrameAndSwitchReachInnerAndBoundaryJoints)
{
    clusterFractureNode* c = makeChainCluster();
    plug(clusterFractureNode::breakFrame).setValue(12);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
    plug(clusterFractureNode::breakByFrame).setValue(true);
    pull(clusterObject, clusterFractureNode::ca_breakByFrame);
    std::vector<SceneStress*> all = c->innerStresses();
    all.push_back(c->boundaryStresses().at(0));
    ASSERT_EQ(all.size(), 3u);
    for (SceneStress* s : all) {
        EXPECT_EQ(s->getIntProperty("frameToBreak"), 12);
        EXPECT_TRUE(s->getBoolProperty("breakByFrame"));
        EXPECT_TRUE(s->joint->isBreakableByFrame());
    }
    EXPECT_EQ(fracture->frameBreakStresses.size(), 3u);
}

TEST_F(clusterFractureNodeTest, SelectedTriggerYieldsTheSelectedValueAndOtherPlugsChangeNothing)
{
    clusterFractureNode* c = makeChainCluster();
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
    EXPECT_EQ(c->innerStresses()[0]->getDoubleProperty("forceStrenght"), 60.00000238418579);
}

TEST_F(clusterFractureNodeTest, ATriggerOfAnEmptyClusterStillEndsTheCachedReplay)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", name));
    clusterObject = nodeNamed(name.asChar());
    clusterFractureNode* c = clusterNamed(name);
    MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
    plug(clusterFractureNode::breakFrame).setValue(4);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
    EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    EXPECT_FALSE(c->applyBreakFrame(plug(clusterFractureNode::ca_breakFrame), 4));
    // No fracture node: first and reset values change nothing.
    c->initClusterStresses();
    c->resetClusterStresses();
    c->buildClusterJoints();
    // Without a solver the trigger still runs.
    ASSERT_TRUE(MGlobal::deleteNode(solverNode));
    plug(clusterFractureNode::breakFrame).setValue(5);
    pull(clusterObject, clusterFractureNode::ca_breakFrame);
}

TEST_F(clusterFractureNodeTest, FirstAndResetValuesOfTheStressNodes)
{
    clusterFractureNode* c = makeChainCluster();
    plug(clusterFractureNode::stressThreshold).setValue(60.0);
    c->innerStresses()[0]->setDoubleProperty("breakEnergy", 2.0);
    c->initClusterStresses();
    for (SceneStress* inner : c->innerStresses()) {
        EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 60.0);
        EXPECT_EQ(inner->getDoubleProperty("breakEnergy"), 0.0);
    }
    EXPECT_EQ(c->boundaryStresses()[0]->getDoubleProperty("forceStrenght"), 0.0);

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
    const MString clusterName = nameOf(clusterObject);
    fracture->disconnectAll();
    EXPECT_TRUE(nodeNamed(clusterName.asChar()).isNull());
    const std::vector<SceneStress*> back = stressNodesOf(fractureObject);
    ASSERT_EQ(back.size(), 3u);
    for (SceneStress* s : back)
        EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 50.0);
}

TEST_F(clusterFractureNodeTest, RewindPutsMembersAndStressNodesBackToTheStartState)
{
    clusterFractureNode* c = makeChainCluster();
    c->storeStartState(MAnimControl::currentTime());
    const rigidBodyNode* member = c->memberFragments()[1];
    EXPECT_TRUE(MFnDependencyNode(member->thisMObject()).isLocked());
    EXPECT_TRUE(MPlug(member->thisMObject(), rigidBodyNode::friction).isLocked());

    MFnDependencyNode(frags[1].transform).setLocked(false);
    run("move 4 4 4 " + nameOf(frags[1].transform));
    SceneStress* inner = c->innerStresses()[0];
    SceneStress* boundary = c->boundaryStresses()[0];
    // Values the run changed (the setters would move the start values too).
    MPlug(inner->thisMObject(), SceneStress::forceStrenght).setValue(1.0);
    MPlug(boundary->thisMObject(), SceneStress::breakEnergy).setValue(7.0);

    c->resetToStartState();
    const MVector at = MFnTransform(frags[1].transform).getTranslation(MSpace::kTransform);
    EXPECT_NEAR(at.x, 1.0, 1e-6);
    EXPECT_NEAR(at.y, 0.0, 1e-6);
    EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 60.00000238418579);
    EXPECT_EQ(boundary->getDoubleProperty("breakEnergy"), 0.0);
    EXPECT_TRUE(MFnDependencyNode(member->thisMObject()).isLocked());
    EXPECT_TRUE(MPlug(member->thisMObject(), rigidBodyNode::friction).isLocked());
}

namespace {

// What the fracture-body node's rebuild asks of its clusters after a scene is
// opened: every cluster's joints, in connection order.
void rebuildClusters(const MObject& fractureNode)
{
    MPlugArray fed;
    MPlug(fractureNode, FractureBodyNode::clusters).connectedTo(fed, false, true);
    for (unsigned i = 0; i < fed.length(); ++i)
        if (clusterFractureNode* c = userNodeOf<clusterFractureNode>(fed[i].node()))
            c->buildClusterJoints();
}

}  // namespace

TEST_F(clusterFractureNodeTest, AfterOpeningTwoNeighbouringClustersStayJoined)
{
    buildRow();
    ASSERT_TRUE(cluster("-as -n left", {0, 1}));
    ASSERT_TRUE(cluster("-as -n right", {2, 3}));
    // left: inner F1-F2, boundary F2-F3; right: inner F3-F4 (F2-F3 is
    // already held by left).
    const std::vector<MString> rigidNames = {nameOf(frags[0].rigid), nameOf(frags[1].rigid), nameOf(frags[2].rigid),
                                             nameOf(frags[3].rigid)};
    const MString fractureName = nameOf(fractureObject);
    const std::string path = support::tempPath("clusters.zyk");
    ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
    ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
    std::remove(path.c_str());

    const MObject opened = nodeNamed(fractureName.asChar());
    FractureBodyNode* owner = userNodeOf<FractureBodyNode>(opened);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(owner->fractureBody, nullptr);
    clusterFractureNode* left = clusterNamed("left");
    clusterFractureNode* right = clusterNamed("right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(left->innerStresses().size(), 1u);
    ASSERT_EQ(left->boundaryStresses().size(), 1u);
    ASSERT_EQ(right->innerStresses().size(), 1u);
    EXPECT_TRUE(right->boundaryStresses().empty());

    rebuildClusters(opened);
    // A second rebuild makes no second joint.
    rebuildClusters(opened);
    std::vector<HardBody*> bodies;
    for (const MString& name : rigidNames) {
        rigidBodyNode* node = userNodeOf<rigidBodyNode>(nodeNamed(name.asChar()));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->fractureNode, owner);
        bodies.push_back(node->engineBody());
        EXPECT_TRUE(owner->fractureBody->hasJointBody(bodies.back()));
    }
    FractureBody& body = *owner->fractureBody;
    EXPECT_EQ(body.getNActiveJoints(), 3u);
    EXPECT_EQ(jointsJoining(body, bodies[0], bodies[1]), 1);
    EXPECT_EQ(jointsJoining(body, bodies[1], bodies[2]), 1);
    EXPECT_EQ(jointsJoining(body, bodies[2], bodies[3]), 1);
    // Each stress node is bound to its joint with its saved properties; the
    // first end is the fragment named by body1Name.
    for (clusterFractureNode* c : {left, right}) {
        std::vector<SceneStress*> all = c->innerStresses();
        for (SceneStress* s : c->boundaryStresses())
            all.push_back(s);
        for (SceneStress* s : all) {
            ASSERT_NE(s->joint, nullptr);
            EXPECT_EQ(s->ownerNode, owner);
            EXPECT_EQ(MString(s->joint->getCNode()->info.getName()), s->getBody1Name());
            EXPECT_EQ(MString(s->joint->getPNode()->info.getName()), s->getBody2Name());
            EXPECT_EQ(s->joint->get_break_tolerance(), s->getDoubleProperty("forceStrenght"));
            EXPECT_EQ(MString(s->joint->getName()), s->getName());
        }
    }
    EXPECT_EQ(left->boundaryStresses()[0]->joint->get_break_tolerance(), 0.0);
    EXPECT_EQ(left->innerStresses()[0]->joint->get_break_tolerance(), 60.00000238418579);
}

TEST_F(clusterFractureNodeTest, AfterOpeningInnerJointsNeedBothEndsAsMembersAndTakeTheirPlaceAsIndex)
{
    clusterFractureNode* c = makeChainCluster();
    const MString clusterName = nameOf(clusterObject);
    const MString fractureName = nameOf(fractureObject);
    const MString lostName = c->innerStresses()[1]->getName();
    // The second inner stress node names a fragment that is not a member.
    c->innerStresses()[1]->setBody2Name("noSuchFragment");
    const std::string path = support::tempPath("chain.zyk");
    ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
    ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
    std::remove(path.c_str());

    clusterFractureNode* opened = clusterNamed(clusterName);
    ASSERT_NE(opened, nullptr);
    opened->buildClusterJoints();
    const std::vector<SceneStress*> inner = opened->innerStresses();
    ASSERT_EQ(inner.size(), 2u);
    ASSERT_NE(inner[0]->joint, nullptr);
    EXPECT_EQ(inner[0]->joint->getIndex(), 1u);
    EXPECT_EQ(inner[1]->getName(), lostName);
    EXPECT_EQ(inner[1]->joint, nullptr);
    // The boundary joint's outer end is on the fracture body's own list.
    const std::vector<SceneStress*> boundary = opened->boundaryStresses();
    ASSERT_EQ(boundary.size(), 1u);
    ASSERT_NE(boundary[0]->joint, nullptr);
    EXPECT_EQ(boundary[0]->joint->getIndex(), 1u);
    FractureBodyNode* owner = userNodeOf<FractureBodyNode>(nodeNamed(fractureName.asChar()));
    EXPECT_EQ(owner->fractureBody->getNActiveJoints(), 2u);
}
