// Building a fracture-body node's engine body from touching fragments: one
// stress node per joint, named, numbered and placed after its joint; group
// ids from the shatter history; ownership and the lead fragment; the body in
// the world with its index; and the builds that find no joint.
#include "support/FractureBodyScene.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

#include <string>
#include <vector>

using namespace plugintest;

namespace {

// These tests wire the fragments to the node themselves and call buildFractureBody directly, so
// they see the result of the build alone, without the selection checks, locking and clean-up of
// the zykFractureBody command. Every test starts with a new solver, to which the fragments are
// wired.
class FractureBodyBuildTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    MObject solver;
};

// The walk keeps its place inside the body, since getNextActiveJoint takes no argument. Two walks
// over one body must therefore not be interleaved. Copying the pointers into a vector first lets
// the tests index the joints freely and compare them with the stress nodes in the same order.
std::vector<DynamicStress*> activeJoints(FractureBody& body)
{
    std::vector<DynamicStress*> out;
    for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint())
        out.push_back(j);
    return out;
}

}  // namespace

TEST_F(FractureBodyBuildTest, ThreeTouchingShardsGetOneStressNodePerJointInActiveJointOrder)
{
    // The 3 given here is the group id that each fragment's engine body must report after the
    // build.
    const MObject group = makeShatterGroup("shatterA", 3);
    // F3 lies on F1 and F2, which lie side by side: three joints.
    const std::vector<RigidBodyScene> shards =
        makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(0.5, 1, 0)}, solver, {group, group, group});
    MObject node;
    FractureBodyNode* fracture = wireFractureBody(shards, solver, 0.05, &node);
    ASSERT_NE(fracture, nullptr);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    FractureBody* body = fracture->fractureBody;
    ASSERT_NE(body, nullptr);

    const std::vector<DynamicStress*> joints = activeJoints(*body);
    ASSERT_EQ(joints.size(), 3u);
    const std::vector<SceneStress*> stresses = stressNodesOf(node);
    ASSERT_EQ(stresses.size(), 3u);
    // The counter ends at the number of stress nodes made, and a failed build leaves it at 0, as a
    // later test checks.
    EXPECT_EQ(fracture->stressCounter, 3u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SceneStress* s = stresses[i];
        ASSERT_NE(s, nullptr);
        // Three numberings must agree: the place in the active-joint walk, the stress node's
        // stressId and the engine joint's own index. For the second joint all of them are 1.
        EXPECT_EQ(s->joint, joints[i]);
        EXPECT_EQ(s->stressId, int(i));
        EXPECT_EQ(joints[i]->getIndex(), i);
        EXPECT_EQ(s->ownerNode, fracture);
        // The node takes the joint's name, "str_" and the names of its two
        // ends; body1Name names the first end.
        const std::string first = joints[i]->getCNode()->info.getName();
        const std::string second = joints[i]->getPNode()->info.getName();
        EXPECT_EQ(s->getBody1Name().str(), first);
        EXPECT_EQ(s->getBody2Name().str(), second);
        EXPECT_EQ(s->getName().str(), joints[i]->getName());
        EXPECT_EQ(s->getName().str(), "str_" + second + "_" + first);
        // At the midpoint of the two anchors, between the two fragments.
        float p[3];
        // The node hands out its position as floats. The engine's midpoint is cast to float before
        // comparing, so that exact equality can be asked for.
        s->getPosition(p);
        const Mgc::MgcVector3 mid = joints[i]->getWorldPosition();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(p[k], static_cast<float>(mid[k]));
        const Mgc::MgcVector3 a = joints[i]->getCNode()->getDyn().position;
        const Mgc::MgcVector3 b = joints[i]->getPNode()->getDyn().position;
        // Only a loose bound, because the anchors need not lie on the line between the two
        // centres. For the fragments at (0,0,0) and (1,0,0) the midpoint of the centres is
        // (0.5,0,0), and the joint must lie within 0.75 of it.
        EXPECT_LT((mid - (a + b) * 0.5).Length(), 0.75);
        EXPECT_TRUE(s->getBoolProperty("breakByForce"));
        EXPECT_TRUE(s->getBoolProperty("enabled"));
        EXPECT_TRUE(s->getBoolProperty("torsion"));
        EXPECT_TRUE(joints[i]->isBreakableByForce());
    }

    for (size_t i = 0; i < shards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shards[i].body->fractureNode, fracture);
        // Only the first fragment in the wiring order leads.
        // AFragmentWithoutJointStaysWiredButUnowned covers the case where that first fragment has
        // no joint.
        EXPECT_EQ(shards[i].body->isLeadFragment, i == 0);
        EXPECT_EQ(shards[i].body->engineBody()->getGroupID(), 3);
        EXPECT_TRUE(body->hasJointBody(shards[i].body->engineBody()));
        // The fracture body stands for its fragments in the world.
        EXPECT_FALSE(activeWorld->containsBody(shards[i].body->engineBody()));
    }
    EXPECT_TRUE(activeWorld->containsBody(body));
    // The body must hold a real index, and the node's index plug must show the same number.
    EXPECT_NE(body->info.getIndex(), HardBodyInfo::kNoIndex);
    EXPECT_EQ(MPlug(node, FractureBodyNode::index).asInt(), static_cast<int>(body->info.getIndex()));
    EXPECT_TRUE(MPlug(node, FractureBodyNode::enabled).asBool());
    // The node's parameters reach the compound.
    EXPECT_DOUBLE_EQ(MPlug(node, FractureBodyNode::mass).asDouble(), body->getMass());
    EXPECT_DOUBLE_EQ(body->getFrictionCoeff(), 0.7);
    EXPECT_DOUBLE_EQ(body->getGlobalStressThreshold(), 50.0);
    EXPECT_TRUE(body->isSecImpacts());
    EXPECT_FALSE(MPlug(node, FractureBodyNode::passive).asBool());
}

TEST_F(FractureBodyBuildTest, GroupIdsComeFromTheShatterHistoryOfEachFragment)
{
    const MObject groupA = makeShatterGroup("shatterA", 3);
    const MObject groupB = makeShatterGroup("shatterB", 7);
    // Three fragments but only two groups: the list is matched by position, so the third fragment
    // gets no shatter group.
    const std::vector<RigidBodyScene> shards =
        makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0)}, solver, {groupA, groupB});
    FractureBodyNode* fracture = wireFractureBody(shards, solver);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    EXPECT_EQ(shards[0].body->engineBody()->getGroupID(), 3);
    EXPECT_EQ(shards[1].body->engineBody()->getGroupID(), 7);
    // A fragment without a shatter group in its history gets -1, which keeps it distinct from the
    // real ids 3 and 7.
    EXPECT_EQ(shards[2].body->engineBody()->getGroupID(), -1);
}

TEST_F(FractureBodyBuildTest, ABuildWithoutContactReleasesEverythingAndFails)
{
    // Centres 5 apart leave a gap of 4 between cubes of unit size, so no pair is close enough to
    // be joined.
    const std::vector<RigidBodyScene> shards = makeFragments({MVector(0, 0, 0), MVector(5, 0, 0)}, solver);
    MObject node;
    FractureBodyNode* fracture = wireFractureBody(shards, solver, 0.05, &node);
    EXPECT_FALSE(fracture->buildFractureBody(false));
    // A build that finds no joint does not leave an empty body behind: the engine body is gone,
    // the counter is 0 and there are no stress nodes.
    EXPECT_EQ(fracture->fractureBody, nullptr);
    EXPECT_EQ(fracture->stressCounter, 0u);
    EXPECT_TRUE(stressNodesOf(node).empty());
    for (const RigidBodyScene& s : shards) {
        // Still wired (the command takes them back), owned by nobody, and a
        // body of the world again.
        EXPECT_TRUE(isFedBy(MPlug(s.rigid, rigidBodyNode::fracture), MPlug(node, FractureBodyNode::rigidBodies)));
        EXPECT_EQ(s.body->fractureNode, nullptr);
        EXPECT_TRUE(activeWorld->containsBody(s.body->engineBody()));
    }
    // Released: building again finds no engine body.
    EXPECT_FALSE(fracture->buildFractureBody(false));
}

TEST_F(FractureBodyBuildTest, AFragmentWithoutJointStaysWiredButUnowned)
{
    // The loose fragment comes first: no fragment leads.
    const std::vector<RigidBodyScene> shards = {makeFragment("Loose", MVector(10, 0, 0), solver),
                                                makeFragment("F1", MVector(0, 0, 0), solver),
                                                makeFragment("F2", MVector(1, 0, 0), solver)};
    MObject node;
    FractureBodyNode* fracture = wireFractureBody(shards, solver, 0.05, &node);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    FractureBody* body = fracture->fractureBody;
    // Loose sits at x = 10, far from the other two, so the single joint is the one between F1 and
    // F2. One fragment without a joint does not make the whole build fail.
    EXPECT_EQ(body->getNActiveJoints(), 1u);
    EXPECT_EQ(stressNodesOf(node).size(), 1u);

    const RigidBodyScene& loose = shards[0];
    EXPECT_TRUE(isFedBy(MPlug(loose.rigid, rigidBodyNode::fracture), MPlug(node, FractureBodyNode::rigidBodies)));
    EXPECT_EQ(loose.body->fractureNode, nullptr);
    EXPECT_FALSE(body->hasJointBody(loose.body->engineBody()));
    EXPECT_TRUE(activeWorld->containsBody(loose.body->engineBody()));
    // The lead flag belongs to the first wired fragment and is not handed on. Loose is first but
    // not part of the body, so F1 and F2 stay without the flag too. Code that looks for a lead
    // fragment must cope with finding none.
    for (const RigidBodyScene& s : shards)
        EXPECT_FALSE(s.body->isLeadFragment);
    EXPECT_EQ(shards[1].body->fractureNode, fracture);
    EXPECT_EQ(shards[2].body->fractureNode, fracture);
}

TEST_F(FractureBodyBuildTest, ADynamicBodyIsWrittenNotPassiveAndKeepsItsFirstHitSetting)
{
    const std::vector<RigidBodyScene> shards = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0)}, solver);
    MObject node;
    FractureBodyNode* fracture = wireFractureBody(shards, solver, 0.05, &node);
    // Both plugs are set before the build to tell apart what it overwrites from what it keeps.
    // Passive is written back from the dynamic engine body and turns false, while the first-hit
    // setting stays 2 and the engine body reports no first hit.
    MPlug(node, FractureBodyNode::passive).setValue(true);
    MPlug(node, FractureBodyNode::firstHitActive).setValue(short(2));
    ASSERT_TRUE(fracture->buildFractureBody(false));
    EXPECT_FALSE(fracture->fractureBody->isStatic());
    EXPECT_FALSE(MPlug(node, FractureBodyNode::passive).asBool());
    EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asShort(), 2);
    EXPECT_FALSE(fracture->fractureBody->isFirstHit(false));
}

TEST_F(FractureBodyBuildTest, WithoutFragmentsOrEngineBodyNothingIsBuilt)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(nodeNamed(name.asChar()));
    // A new node already owns an engine body before anything is wired to it, so the failure below
    // comes from the missing fragments and not from a missing body.
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_FALSE(fracture->buildFractureBody(false));
    // Nothing was connected, so nothing was released either.
    EXPECT_NE(fracture->fractureBody, nullptr);
    // Releasing takes the engine body away, so the next build fails for that second reason. It is
    // called with true, so both values of the argument are seen to fail.
    fracture->releaseFractureBody();
    EXPECT_FALSE(fracture->buildFractureBody(true));
}

TEST_F(FractureBodyBuildTest, ABuiltBodyFallsAsOneThroughTheFrameDriver)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
    const std::vector<RigidBodyScene> shards = makeFragments({MVector(0, 10, 0), MVector(1, 10, 0)}, solver);
    FractureBodyNode* fracture = wireFractureBody(shards, solver);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    // Reads the position from the whole chain of transforms above the object, not just its own
    // channels. Maya matrices multiply row vectors, so the translation is in the fourth row, at
    // (3,0), (3,1) and (3,2).
    const auto worldTranslation = [](const MObject& transform) {
        MDagPath path;
        MDagPath::getAPathTo(transform, path);
        const MMatrix m = path.inclusiveMatrix();
        return MVector(m(3, 0), m(3, 1), m(3, 2));
    };
    // The run begins at the first frame of the playback range and advances one frame at a time.
    // The height at frame 2 is the first reference, so the fall is checked from frame 3 on.
    setTime(1.0);
    setTime(2.0);
    double lastY = worldTranslation(shards[0].transform).y;
    for (int frame = 3; frame <= 8; ++frame) {
        SCOPED_TRACE(frame);
        setTime(frame);
        const MVector a = worldTranslation(shards[0].transform);
        const MVector b = worldTranslation(shards[1].transform);
        // Each frame is compared with the one before, so a body that stops or rises for a single
        // frame fails the test.
        EXPECT_LT(a.y, lastY);
        lastY = a.y;
        // Held together: the pair keeps its shape while it falls.
        EXPECT_NEAR((b - a).length(), 1.0, 1e-9);
        // A constant distance alone would still allow the pair to rotate. Both fragments start at
        // y = 10, so equal heights also rule out a tilt.
        EXPECT_NEAR(b.y, a.y, 1e-9);
    }
    EXPECT_TRUE(activeWorld->containsBody(fracture->fractureBody));
}
