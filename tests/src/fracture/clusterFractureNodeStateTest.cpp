// The cluster's joints made again after a scene is opened: inner joints only
// between two members, boundary joints also to a fragment of a neighbouring
// cluster, each joint once, indices from the place in the list; and a run
// after opening that repeats the run before saving.
#include "support/ClusterScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MFnTransform.h"
#include "host/core/SceneFile.h"
#include "support/TempFiles.h"

#include <cstdio>

using namespace plugintest;

namespace {

class clusterFractureNodeStateTest : public ClusterSceneTest {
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
    // Saves the scene and opens it again.
    static void saveAndOpen(const char* file)
    {
        const std::string path = support::tempPath(file);
        ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
        ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
        std::remove(path.c_str());
    }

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

// The clusters' part of the fracture-body node's rebuild after opening,
// once more: every cluster's joints, in connection order.
void rebuildClusters(const MObject& fractureNode)
{
    MPlugArray fed;
    MPlug(fractureNode, FractureBodyNode::clusters).connectedTo(fed, false, true);
    for (unsigned i = 0; i < fed.length(); ++i)
        if (clusterFractureNode* c = userNodeOf<clusterFractureNode>(fed[i].node()))
            c->buildClusterJoints();
}

}  // namespace

TEST_F(clusterFractureNodeStateTest, AfterOpeningTwoNeighbouringClustersStayJoined)
{
    buildRow();
    ASSERT_TRUE(cluster("-as -n left", {0, 1}));
    ASSERT_TRUE(cluster("-as -n right", {2, 3}));
    // left: inner F1-F2, boundary F2-F3; right: inner F3-F4 (F2-F3 is
    // already held by left).
    const std::vector<MString> rigidNames = {nameOf(frags[0].rigid), nameOf(frags[1].rigid), nameOf(frags[2].rigid),
                                             nameOf(frags[3].rigid)};
    const MString fractureName = nameOf(fractureObject);
    saveAndOpen("clusters.zyk");
    if (HasFatalFailure())
        return;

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

    // Opening rebuilt the joints; a second rebuild makes no second joint.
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

TEST_F(clusterFractureNodeStateTest, AfterOpeningInnerJointsNeedBothEndsAsMembersAndTakeTheirPlaceAsIndex)
{
    clusterFractureNode* c = makeChainCluster();
    const MString clusterName = nameOf(clusterObject);
    const MString fractureName = nameOf(fractureObject);
    const MString lostName = c->innerStresses()[1]->getName();
    // The second inner stress node names a fragment that is not a member.
    c->innerStresses()[1]->setBody2Name("noSuchFragment");
    saveAndOpen("chain.zyk");
    if (HasFatalFailure())
        return;

    clusterFractureNode* opened = clusterNamed(clusterName);
    ASSERT_NE(opened, nullptr);
    const std::vector<SceneStress*> inner = opened->innerStresses();
    ASSERT_EQ(inner.size(), 2u);
    ASSERT_NE(inner[0]->joint, nullptr);
    EXPECT_EQ(inner[0]->joint->getIndex(), 0u);
    EXPECT_EQ(inner[1]->getName(), lostName);
    EXPECT_EQ(inner[1]->joint, nullptr);
    // The boundary joint's outer end is on the fracture body's own list.
    const std::vector<SceneStress*> boundary = opened->boundaryStresses();
    ASSERT_EQ(boundary.size(), 1u);
    ASSERT_NE(boundary[0]->joint, nullptr);
    EXPECT_EQ(boundary[0]->joint->getIndex(), 0u);
    FractureBodyNode* owner = userNodeOf<FractureBodyNode>(nodeNamed(fractureName.asChar()));
    EXPECT_EQ(owner->fractureBody->getNActiveJoints(), 2u);
}

TEST_F(clusterFractureNodeStateTest, AfterOpeningTheRunMatchesTheRunBeforeSaving)
{
    // Four cubes falling freely, the middle two a cluster.
    MPlug(solverNode, zykSolverNode::cacheActive).setValue(false);
    std::vector<MVector> centres;
    for (int i = 0; i < 4; ++i)
        centres.emplace_back(double(i), 2.0, 0.0);
    frags = makeFragments(centres, solverNode);
    fracture = wireFractureBody(frags, solverNode, 0.05, &fractureObject);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    MString name;
    ASSERT_TRUE(cluster("-as -n middle", {1, 2}, &name));
    clusterObject = nodeNamed(name.asChar());
    plug(clusterFractureNode::stressThreshold).setValue(500.0);
    pull(clusterObject, clusterFractureNode::ca_stressThreshold);
    std::vector<MString> transforms;
    for (const RigidBodyScene& f : frags)
        transforms.push_back(nameOf(f.transform));
    const auto poses = [&transforms]() {
        std::vector<double> out;
        for (const MString& t : transforms) {
            const MMatrix m = MFnTransform(nodeNamed(t.asChar())).transformationMatrix();
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    out.push_back(m(r, c));
        }
        return out;
    };
    const auto run = [&poses]() {
        std::vector<std::vector<double>> frames;
        setTime(1.0);
        for (int t = 2; t <= 24; ++t) {
            setTime(t);
            frames.push_back(poses());
        }
        return frames;
    };

    setTime(1.0);
    const std::string path = support::tempPath("run.zyk");
    ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
    const std::vector<std::vector<double>> before = run();
    ASSERT_NE(before.back(), before.front());

    ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
    std::remove(path.c_str());
    clusterFractureNode* opened = clusterNamed(name);
    ASSERT_NE(opened, nullptr);
    for (SceneStress* s : opened->innerStresses())
        ASSERT_NE(s->joint, nullptr);
    const std::vector<std::vector<double>> after = run();
    ASSERT_EQ(after.size(), before.size());
    for (size_t f = 0; f < before.size(); ++f)
        ASSERT_EQ(after[f], before[f]) << "frame " << f + 2;
}
