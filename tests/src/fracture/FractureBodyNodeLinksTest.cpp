// The fracture-body node's small queries: the fragments a stress node names,
// the tree groups of its ends, the node's name in the engine, its plugs'
// neighbours and the animated group of its fragments.
#include "support/FractureBodyScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MSelectionList.h"

#include <string>

using namespace plugintest;

namespace {

// Checks the lookups that the fracture-body node answers from its plugs, its stress nodes and its
// engine body, each on a pair of touching fragments with one joint. SetUp makes the solver;
// buildPair() then wires the fragments, stores the scene node in node and builds the engine body,
// so node and frags are empty until it has run. Several tests ask before and after a plug, key or
// selection is changed, which shows that the answer follows the scene.
class FractureBodyNodeLinksTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Both fragments go below the same group. The default null group leaves them without one.
    FractureBodyNode* buildPair(const MObject& group = MObject())
    {
        frags = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0)}, solver, {group, group});
        FractureBodyNode* fracture = wireFractureBody(frags, solver, 0.05, &node);
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }

    MObject solver;
    MObject node;
    std::vector<RigidBodyScene> frags;
};

}  // namespace

TEST_F(FractureBodyNodeLinksTest, AStressNodesBodyNamesLeadToItsFragments)
{
    FractureBodyNode* fracture = buildPair();
    SceneStress* s = stressNodesOf(node).at(0);
    MObject first, second;
    fracture->findStressBodies(s, first, second);
    // The fragments are found by the names held in the stress node, so the results are compared
    // with those names and not with a fixed order of F1 and F2.
    EXPECT_EQ(nameOf(first), s->getBody1Name());
    EXPECT_EQ(nameOf(second), s->getBody2Name());
    EXPECT_NE(first, second);

    // The same name twice sets the first only.
    s->setBody2Name(s->getBody1Name());
    // Fresh handles start out null, so a null second one shows that it was never set.
    MObject again, none;
    fracture->findStressBodies(s, again, none);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(none.isNull());
}

TEST_F(FractureBodyNodeLinksTest, TheTreeGroupsOfAJointsEndsAreRecorded)
{
    FractureBodyNode* fracture = buildPair();
    SceneStress* s = stressNodesOf(node).at(0);
    // Two different numbers reveal swapped ends: the C node's 4 must land in the first end and the
    // P node's 9 in the second.
    s->joint->getCNode()->info.bodyId = 4;
    s->joint->getPNode()->info.bodyId = 9;
    fracture->recordStressGroups(s);
    EXPECT_EQ(s->firstEndTreeGroup, 4);
    EXPECT_EQ(s->secondEndTreeGroup, 9);
    EXPECT_EQ(fracture->findStressNode(s->joint), s);
    EXPECT_EQ(fracture->findStressNode(nullptr), nullptr);
}

TEST_F(FractureBodyNodeLinksTest, TheNodesNameIsTheEngineBodysName)
{
    FractureBodyNode* fracture = buildPair();
    fracture->setName("Wall");
    EXPECT_EQ(nameOf(node), MString("Wall"));
    EXPECT_EQ(std::string(fracture->fractureBody->info.getName()), "Wall");
    EXPECT_EQ(dependNodeName(fracture), MString("Wall"));
    // The engine keeps 255 characters of a longer name.
    const std::string longName = "W" + std::string(300, 'a');
    fracture->setName(longName.c_str());
    EXPECT_EQ(std::string(fracture->fractureBody->info.getName()), longName.substr(0, 255));
}

TEST_F(FractureBodyNodeLinksTest, NeighboursOnThePlugs)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    FractureBodyNode* empty = userNodeOf<FractureBodyNode>(nodeNamed(name.asChar()));
    // A node with nothing wired to it still has to answer, with zero counts and the default
    // values.
    EXPECT_FALSE(empty->hasRigidBodies());
    EXPECT_EQ(empty->clusterCount(), 0u);
    EXPECT_TRUE(empty->isEnabled());
    EXPECT_EQ(empty->getStressThreshold(), 50.0);

    FractureBodyNode* fracture = buildPair();
    EXPECT_TRUE(fracture->hasRigidBodies());
    MString cluster;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", cluster));
    run("connectAttr " + nameOf(node) + ".clusters " + cluster + ".fracture");
    EXPECT_EQ(fracture->clusterCount(), 1u);
    // Released, the node dissolves the cluster.
    fracture->releaseFractureBody();
    // Looked up by name, because the node is expected to be gone from the scene.
    EXPECT_TRUE(nodeNamed(cluster.asChar()).isNull());
}

TEST_F(FractureBodyNodeLinksTest, AKeyedShatterGroupOrItsParentMakesTheGroupAnimated)
{
    const MObject group = makeShatterGroup("shatterA", 1);
    FractureBodyNode* fracture = buildPair(group);
    // animatedGroup is a stored flag. A key set after the build shows in it once
    // updateAnimatedFlag() has run, hence the call after each change.
    fracture->updateAnimatedFlag();
    EXPECT_FALSE(fracture->animatedGroup);
    EXPECT_TRUE(fracture->findAnimatedGroup().isNull());

    run("setKeyframe -t 1 -v 0 -at translateY shatterA");
    fracture->updateAnimatedFlag();
    EXPECT_TRUE(fracture->animatedGroup);
    EXPECT_EQ(fracture->findAnimatedGroup(), group);

    // A keyed parent of an unkeyed group counts too.
    MString parent;
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n holder", parent));
    const MObject other = makeShatterGroup("shatterB", 2);
    run("parent shatterB holder");
    run("setKeyframe -t 1 -v 0 -at translateX holder");
    // The second pair lies at x 5 and 6, well away from the first at 0 and 1.
    std::vector<RigidBodyScene> more = makeFragments({MVector(5, 0, 0), MVector(6, 0, 0)}, solver, {other, other});
    // No node pointer is passed, so the member node still refers to the first pair.
    FractureBodyNode* second = wireFractureBody(more, solver);
    ASSERT_TRUE(second->buildFractureBody(false));
    // Here the keys existed before the build, which sets the flag by itself.
    EXPECT_TRUE(second->animatedGroup);
    // The group returned is the one that carries the keys, the parent, and not the shatter group
    // directly above the fragments.
    EXPECT_EQ(second->findAnimatedGroup(), nodeNamed("holder"));
}

TEST_F(FractureBodyNodeLinksTest, SelectedInTheSceneNeedsTheFlagAndAFragmentSelected)
{
    FractureBodyNode* fracture = buildPair();
    MSelectionList fragment;
    // Selecting one fragment of the two is enough.
    fragment.add(frags[1].rigid);
    MGlobal::setActiveSelectionList(fragment);
    // The fragment is selected but the flag is still off; the last check has the flag on and
    // nothing selected. Either one alone gives false.
    EXPECT_FALSE(fracture->isSelectedInScene());
    MPlug(node, FractureBodyNode::selected).setValue(true);
    EXPECT_TRUE(fracture->isSelectedInScene());
    MGlobal::setActiveSelectionList(MSelectionList());
    EXPECT_FALSE(fracture->isSelectedInScene());
}

TEST_F(FractureBodyNodeLinksTest, AnimatedThresholdsCountOnlyInModeFour)
{
    FractureBodyNode* fracture = buildPair();
    // The same mode is asked before the key is set, so the later true is due to the key.
    EXPECT_FALSE(fracture->isAnimated(4));
    run("setKeyframe -t 1 -v 30 -at stressThreshold " + nameOf(node));
    EXPECT_TRUE(fracture->isAnimated(4));
    EXPECT_FALSE(fracture->isAnimated(3));
    EXPECT_FALSE(fracture->isAnimated(8));
}

TEST_F(FractureBodyNodeLinksTest, ActivationAndBreakFramesAreTheNodesPlugs)
{
    FractureBodyNode* fracture = buildPair();
    // The defaults: no activation by frame, and both frames at 1.
    EXPECT_FALSE(fracture->activatesAtFrame());
    EXPECT_EQ(fracture->getActFrame(), 1);
    EXPECT_EQ(fracture->getBreakFrame(), 1);
    // The value 2 is what makes activatesAtFrame() true; the frame number in actFrame is a
    // separate plug.
    MPlug(node, FractureBodyNode::firstHitActive).setValue(short(2));
    MPlug(node, FractureBodyNode::actFrame).setValue(12);
    MPlug(node, FractureBodyNode::breakFrame).setValue(30);
    EXPECT_TRUE(fracture->activatesAtFrame());
    EXPECT_EQ(fracture->getActFrame(), 12);
    EXPECT_EQ(fracture->getBreakFrame(), 30);
}
