// Fragments leaving a fracture body or moving to a new one, and single stress
// nodes connected, disconnected and reset.
#include "support/FractureBodyScene.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MSelectionList.h"

#include <algorithm>

using namespace plugintest;

namespace {

// Each test builds three fragments into one fracture body, then takes a fragment or a joint out of
// it and compares the two sides that must stay in step: the plugs and owner pointers of the scene
// nodes, and the joint and body lists of the engine. SetUp makes the solver, and build() fills
// frags and node. The helpers bodyOf() and stressBetween() read those members, so they work only
// after build(). Fragment Fn of the comments is frags[n - 1].
class FractureBodyDetachTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // F1 - F2 - F3 side by side (the joints F1-F2 and F2-F3), or with F3 on
    // top of F1 and F2 (three joints).
    FractureBodyNode* build(bool triangle = false)
    {
        frags = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), triangle ? MVector(0.5, 1, 0) : MVector(2, 0, 0)},
                              solver);
        FractureBodyNode* fracture = wireFractureBody(frags, solver, 0.05, &node);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }
    HardBody* bodyOf(int i) const { return frags[size_t(i)].body->engineBody(); }
    // Searches the stress nodes of the member node, which stays the source node in the take-over
    // test. A stress node that has moved or been disconnected is no longer found here, so tests
    // fetch their pointers first.
    SceneStress* stressBetween(int a, int b) const { return stressNodeBetween(node, bodyOf(a), bodyOf(b)); }
    // Tests the fracture plug alone; a connection on another plug of the stress node would not be
    // noticed.
    static bool isConnectedAnywhere(const SceneStress* s)
    {
        return MPlug(s->thisMObject(), SceneStress::fracture).isConnected();
    }
    // Walks the active joints of the body. The next call takes no argument, so the position of the
    // walk is kept by the body: don't start a second walk on the same body inside this one. A null
    // joint gives false.
    static bool isActiveJointOf(FractureBody* body, const DynamicStress* joint)
    {
        for (DynamicStress* j = body->getFirstActiveJoint(); j; j = body->getNextActiveJoint())
            if (j == joint)
                return true;
        return false;
    }

    MObject solver;
    MObject node;
    std::vector<RigidBodyScene> frags;
};

}  // namespace

TEST_F(FractureBodyDetachTest, ADetachedFragmentTakesItsJointsAndLeavesTheirStressNodesOrphaned)
{
    FractureBodyNode* fracture = build();
    FractureBody* body = fracture->fractureBody;
    SceneStress* s12 = stressBetween(0, 1);
    SceneStress* s23 = stressBetween(1, 2);
    // The handle is taken while the node is still wired, so that the scene can be asked for the
    // node afterwards instead of relying on the old pointer.
    const MObject orphan = s23->thisMObject();

    // In the row F3 has a single joint, F2-F3, so the count drops from two to one and F1-F2 must
    // be the joint that remains.
    fracture->detachRigidBody(frags[2].body, false);

    EXPECT_FALSE(body->hasJointBody(bodyOf(2)));
    EXPECT_EQ(body->getNActiveJoints(), 1u);
    EXPECT_TRUE(isActiveJointOf(body, s12->joint));
    // The stress node stays in the scene, disconnected and unbound.
    EXPECT_EQ(userNodeOf<SceneStress>(orphan), s23);
    EXPECT_FALSE(isConnectedAnywhere(s23));
    EXPECT_EQ(s23->ownerNode, nullptr);
    EXPECT_EQ(s23->joint, nullptr);
    EXPECT_EQ(stressNodesOf(node), std::vector<SceneStress*>{s12});
    // The fragment is free: unwired, unowned, unlocked, simulated alone.
    const RigidBodyScene& f3 = frags[2];
    EXPECT_FALSE(MPlug(f3.rigid, rigidBodyNode::fracture).isConnected());
    EXPECT_EQ(f3.body->fractureNode, nullptr);
    EXPECT_FALSE(MFnDependencyNode(f3.rigid).isLocked());
    EXPECT_FALSE(MPlug(f3.rigid, rigidBodyNode::mass).isLocked());
    EXPECT_TRUE(activeWorld->containsBody(bodyOf(2)));
    // Editing the orphan reaches no joint.
    s23->setBoolProperty("enabled", false);
    s23->setDoubleProperty("forceStrenght", 1.0);

    // The lead fragment loses its flag.
    ASSERT_TRUE(frags[0].body->isLeadFragment);
    fracture->detachRigidBody(frags[0].body, false);
    EXPECT_FALSE(frags[0].body->isLeadFragment);
    EXPECT_EQ(frags[0].body->fractureNode, nullptr);
}

TEST_F(FractureBodyDetachTest, TakingOverTwoOfThreeMovesTheirJointAndLeavesTheThirdWithTheSource)
{
    FractureBodyNode* source = build();
    const MObject sourceNode = node;
    // 80 differs from the default threshold of 50, so finding it on the new node proves that it
    // was carried over. With randomThreshold at 0 the joint strength can be compared with exactly
    // 80.
    MPlug(sourceNode, FractureBodyNode::stressThreshold).setValue(80.0);
    MPlug(sourceNode, FractureBodyNode::randomThreshold).setValue(0);
    // Both pointers are fetched before the take-over, since afterwards the source lists neither
    // stress node.
    SceneStress* s12 = stressBetween(0, 1);
    SceneStress* s23 = stressBetween(1, 2);

    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    const MObject takerNode = nodeNamed(name.asChar());
    FractureBodyNode* taker = userNodeOf<FractureBodyNode>(takerNode);
    MSelectionList selection;
    selection.add(frags[0].rigid);
    selection.add(frags[1].rigid);
    ASSERT_TRUE(taker->takeOverBodies(selection, source, true));

    // F1-F2's stress node and joint belong to the new node now.
    FractureBody* taken = taker->fractureBody;
    // Comparing the whole list shows both that s12 arrived and that nothing else came with it.
    EXPECT_EQ(stressNodesOf(takerNode), std::vector<SceneStress*>{s12});
    EXPECT_EQ(s12->ownerNode, taker);
    EXPECT_EQ(taken->getNActiveJoints(), 1u);
    EXPECT_TRUE(isActiveJointOf(taken, s12->joint));
    // Checked on both bodies: the joint has to leave the old one, not be listed twice.
    EXPECT_FALSE(isActiveJointOf(source->fractureBody, s12->joint));
    EXPECT_EQ(taker->findStressNode(s12->joint), s12);
    EXPECT_TRUE(taken->hasJointBody(bodyOf(0)));
    EXPECT_TRUE(taken->hasJointBody(bodyOf(1)));
    EXPECT_FALSE(taken->hasJointBody(bodyOf(2)));
    // F2-F3's stress node was disconnected when F2 left the source.
    EXPECT_FALSE(isConnectedAnywhere(s23));
    EXPECT_EQ(s23->ownerNode, nullptr);
    // F2-F3 had one end in each body after the move, so neither node can keep it. The source is
    // left with F3 and an empty list of stress nodes.
    EXPECT_TRUE(stressNodesOf(sourceNode).empty());

    // F1 and F2 belong to the new node, F1 leading; F3 stays with the source.
    EXPECT_EQ(frags[0].body->fractureNode, taker);
    EXPECT_EQ(frags[1].body->fractureNode, taker);
    EXPECT_TRUE(frags[0].body->isLeadFragment);
    EXPECT_FALSE(frags[1].body->isLeadFragment);
    // A taken fragment is owned through its fractureNode pointer while its fracture plug is
    // unconnected. F3, which stayed, has both the pointer and the connection, so the plug alone
    // doesn't tell who owns a fragment.
    EXPECT_FALSE(MPlug(frags[0].rigid, rigidBodyNode::fracture).isConnected());
    EXPECT_EQ(frags[2].body->fractureNode, source);
    EXPECT_TRUE(
        isFedBy(MPlug(frags[2].rigid, rigidBodyNode::fracture), MPlug(sourceNode, FractureBodyNode::rigidBodies)));
    // The source keeps its engine body even with one fragment and no joint left.
    ASSERT_NE(source->fractureBody, nullptr);

    // The new body takes the source's thresholds, in the world.
    EXPECT_EQ(MPlug(takerNode, FractureBodyNode::stressThreshold).asDouble(), 80.0);
    EXPECT_EQ(MPlug(takerNode, FractureBodyNode::randomThreshold).asInt(), 0);
    EXPECT_EQ(taken->getGlobalStressThreshold(), 80.0);
    EXPECT_EQ(s12->getDoubleProperty("forceStrenght"), 80.0);
    EXPECT_TRUE(activeWorld->containsBody(taken));
    // The plug is compared with the engine first, then the engine with the number, which tells a
    // stale plug from a wrong mass.
    EXPECT_DOUBLE_EQ(MPlug(takerNode, FractureBodyNode::mass).asDouble(), taken->getMass());
    EXPECT_DOUBLE_EQ(taken->getMass(), 1000.0);

    // Both engine bodies are released with their nodes (each joint once).
    taker->releaseFractureBody();
    source->releaseFractureBody();
    EXPECT_EQ(frags[0].body->fractureNode, nullptr);
    EXPECT_EQ(frags[2].body->fractureNode, nullptr);
}

TEST_F(FractureBodyDetachTest, ATakeOverNeedsAnEngineBodyAndASource)
{
    FractureBodyNode* source = build();
    MSelectionList selection;
    selection.add(frags[0].rigid);
    // A node is refused as its own source, and the next line covers a null source.
    EXPECT_FALSE(source->takeOverBodies(selection, source, true));
    EXPECT_FALSE(source->takeOverBodies(selection, nullptr, true));
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    FractureBodyNode* taker = userNodeOf<FractureBodyNode>(nodeNamed(name.asChar()));
    // Makes sure that the taker has no engine body, the third ground for refusal.
    taker->releaseFractureBody();
    EXPECT_FALSE(taker->takeOverBodies(selection, source, true));
    // The refused calls left the fragment with its owner.
    EXPECT_EQ(frags[0].body->fractureNode, source);
}

TEST_F(FractureBodyDetachTest, DisconnectingRenumbersTheJointsByTheirFormerPlaces)
{
    FractureBodyNode* fracture = build(true);
    std::vector<SceneStress*> stresses = stressNodesOf(node);
    ASSERT_EQ(stresses.size(), 3u);
    // Indices 10, 11 and 12 match no place in the list, so the 0, 1 and 2 expected below can only
    // come from renumbering.
    for (unsigned i = 0; i < 3; ++i)
        stresses[i]->joint->setIndex(10 + i);
    SceneStress* middle = stresses[1];
    DynamicStress* joint = middle->joint;

    fracture->disconnectStressNode(middle);
    EXPECT_EQ(stresses[0]->joint->getIndex(), 0u);
    // The joint taken out gets a number too: places are counted with the middle node still in the
    // list, which is why the last joint becomes 2 and not 1.
    EXPECT_EQ(joint->getIndex(), 1u);
    EXPECT_EQ(stresses[2]->joint->getIndex(), 2u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(stressNodesOf(node), (std::vector<SceneStress*>{stresses[0], stresses[2]}));
    EXPECT_EQ(middle->ownerNode, nullptr);
    // The node keeps its joint, which left the engine body.
    EXPECT_EQ(middle->joint, joint);
    EXPECT_FALSE(isActiveJointOf(fracture->fractureBody, joint));
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 2u);

    // Connected again, the joint is back in the engine body.
    fracture->connectStressNode(middle);
    EXPECT_EQ(middle->ownerNode, fracture);
    EXPECT_TRUE(isActiveJointOf(fracture->fractureBody, joint));
    // Reconnecting appends, so the order is now first, third, middle; the node doesn't return to
    // its old place.
    EXPECT_EQ(stressNodesOf(node).back(), middle);

    // A place outside the list changes nothing.
    fracture->deleteStressNode(7);
    fracture->deleteStressNode(-1);
    EXPECT_EQ(stressNodesOf(node).size(), 3u);
    fracture->deleteStressNode(0);
    EXPECT_EQ(stressNodesOf(node).size(), 2u);
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 2u);
}

TEST_F(FractureBodyDetachTest, ResettingPutsEveryStressNodeBackToTheNodesParameters)
{
    FractureBodyNode* fracture = build(true);
    // These settings make the strength expected after the reset exactly the threshold, 30.
    MPlug(node, FractureBodyNode::stress2mass).setValue(false);
    MPlug(node, FractureBodyNode::randomThreshold).setValue(0);
    MPlug(node, FractureBodyNode::stressThreshold).setValue(30.0);
    std::vector<SceneStress*> stresses = stressNodesOf(node);
    SceneStress* s = stresses[0];
    // Only the first node is changed, yet the loop below checks all three, so the reset must
    // restore this one and bring the others to the same values.
    s->setBoolProperty("breakByFrame", true);
    s->setDoubleProperty("breakEnergy", 5.0);
    s->setBoolProperty("enabled", false);
    s->setBoolProperty("torsion", false);
    s->setBoolProperty("breakByForce", false);
    ASSERT_EQ(fracture->frameBreakStresses.size(), 1u);

    fracture->resetAllStresses();
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    // The break-by-frame setting lives in three places besides the list: the node's own state, its
    // plug and the joint. The reset has to clear them together.
    EXPECT_FALSE(s->breakByFrameState);
    EXPECT_FALSE(MPlug(s->thisMObject(), SceneStress::breakByFrame).asBool());
    EXPECT_FALSE(s->joint->isBreakableByFrame());
    for (SceneStress* each : stresses) {
        EXPECT_EQ(each->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_EQ(each->getDoubleProperty("forceStrenght"), 30.0);
        EXPECT_TRUE(each->getBoolProperty("enabled"));
        EXPECT_TRUE(each->getBoolProperty("torsion"));
        EXPECT_TRUE(each->getBoolProperty("breakByForce"));
        // Processed is masked out and may be set or not. The remaining flags must match exactly,
        // so a leftover extra flag fails as well as a missing one.
        EXPECT_EQ(each->joint->getFlags() & ~uint32_t(DynamicStress::Processed),
                  uint32_t(DynamicStress::Active | DynamicStress::BreakableByForce | DynamicStress::Torsion));
        EXPECT_EQ(each->joint->get_break_tolerance(), 30.0);
    }
    // The joint disabled above counts as active again.
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 3u);
}
