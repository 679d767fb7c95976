// A fracture body saved with its scene and opened again: the engine body,
// one joint per stress node bound by the fragment names the node stores,
// the joints' indices and strengths, stress nodes that name no fragment, and
// the same simulation after opening as before saving.
#include "support/FractureBodyFixture.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MFnTransform.h"

#include <ostream>
#include <string>
#include <vector>

using namespace plugintest;

namespace {

// The rigid-body node below the transform of that name, or null.
rigidBodyNode* fragmentBelow(const char* transform)
{
    MFnDagNode fn(nodeNamed(transform));
    // Only direct children are searched, and the first rigid-body node found wins, so callers must
    // test the result for null.
    for (unsigned i = 0; i < fn.childCount(); ++i)
        if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(fn.child(i)))
            return body;
    return nullptr;
}

// The tests edit the built scene, call saveAndOpen, and then fetch stress nodes and fragments
// again by node or by name. What has to be compared across the save is copied out as values first.
class FractureBodyReloadTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        // Calls the host's SetUp by name, so a SetUp of FractureBodyFixture would not run. The
        // scene here comes solely from the lines below.
        PluginTestHost::SetUp();
        makeSolver(&solver);
        MPlug(solver, zykSolverNode::cacheActive).setValue(false);
        // The fragments start above the ground and fall on it, which gives the run test its
        // impacts.
        MPlug(solver, zykSolverNode::useGroundGrid).setValue(true);
        // F1 and F2 side by side, F3 on both: three joints.
        ASSERT_NE(buildFragments({MVector(0, 3, 0), MVector(1, 3, 0), MVector(0.5, 4, 0)}), nullptr);
    }

    // Hides the fixture's method of the same name, so that the tests here share one scene file
    // name.
    FractureBodyNode* saveAndOpen() { return FractureBodyFixture::saveAndOpen("fracture-reload.scene"); }

    // The engine position and orientation of every fragment named F1..F3,
    // one frame after another from the start frame.
    std::vector<double> run(int lastFrame)
    {
        // Each frame adds 21 numbers: three position and four orientation components for each of
        // three fragments. A full run(30) therefore returns 630.
        std::vector<double> out;
        for (int t = 1; t <= lastFrame; ++t) {
            // Frames are stepped one by one from 1, because each simulated state follows from the
            // one before.
            setTime(t);
            for (const char* name : {"F1", "F2", "F3"}) {
                // Looked up by name on every pass, so the same code serves the built scene and the
                // reopened one without holding node pointers.
                rigidBodyNode* body = fragmentBelow(name);
                // A missing body fails the test but still returns what was gathered, because
                // ASSERT macros cannot be used in a function that returns a value.
                if (!body || !body->engineBody()) {
                    ADD_FAILURE() << name << " has no engine body";
                    return out;
                }
                const RBDynamics& d = body->engineBody()->getDyn();
                for (int k = 0; k < 3; ++k)
                    out.push_back(d.position[k]);
                for (int k = 0; k < 4; ++k)
                    out.push_back(d.orientation[k]);
            }
        }
        return out;
    }
};

}  // namespace

namespace {

// What the engine body lists and sums, in its order: active joints, then
// fragments, by name; then the body's mass and inertia.
struct BodyLayout {
    std::vector<std::string> joints;
    std::vector<std::string> fragments;
    double invMass = 0.0;
    std::vector<double> inertia;
    // The defaulted comparison is exact for the doubles and sensitive to order in the vectors: the
    // same joints listed in another sequence make two layouts unequal.
    bool operator==(const BodyLayout&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ on layouts fails, so it
// must stay in the namespace of BodyLayout.
void PrintTo(const BodyLayout& b, std::ostream* os)
{
    *os << "joints";
    for (const std::string& j : b.joints)
        *os << ' ' << j;
    *os << "; fragments";
    for (const std::string& f : b.fragments)
        *os << ' ' << f;
    *os << "; inverse mass " << b.invMass << "; inertia";
    for (double v : b.inertia)
        *os << ' ' << v;
}

BodyLayout layoutOf(FractureBody& body)
{
    BodyLayout out;
    // getNextActiveJoint takes no argument, so the position of the walk is kept outside this loop.
    // Do not start a second walk over the same body inside it.
    for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint())
        out.joints.push_back(j->getName());
    // The list begins with a sentinel that carries no fragment, so the walk starts at the node
    // after it and ends at null.
    for (auto* n = body.jointBodies.sentinel->next; n; n = n->next)
        out.fragments.push_back(n->value->info.getName());
    out.invMass = body.getDyn().invMass;
    const Mgc::MgcMatrix3 I = body.getLocalInertiaTensor();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.inertia.push_back(I[r][c]);
    return out;
}

}  // namespace

// A reopened body is the body that was saved: same joints and fragments in
// the same order, so the same mass sums bit for bit.
TEST_F(FractureBodyReloadTest, TheReopenedBodyListsAndWeighsItsPartsAsTheSavedOne)
{
    // The layout holds copies of names and numbers, so it can still be compared once the scene has
    // been replaced.
    const BodyLayout built = layoutOf(*fracture->fractureBody);
    // The counts are checked first, since two empty layouts would also compare equal.
    ASSERT_EQ(built.joints.size(), 3u);
    ASSERT_EQ(built.fragments.size(), 3u);
    ASSERT_NE(saveAndOpen(), nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_EQ(layoutOf(*fracture->fractureBody), built);
}

TEST_F(FractureBodyReloadTest, OpeningRebuildsOneJointPerStressNodeWithItsNameEndsAndStrength)
{
    std::vector<SceneStress*> saved = stressNodesOf(node);
    ASSERT_EQ(saved.size(), 3u);
    // Three different strengths, so a joint bound to the wrong stress node shows up as a wrong
    // tolerance.
    const double strengths[] = {21.0, 42.0, 63.0};
    // Names are copied into strings here because the saved pointers are not used again after
    // opening.
    std::vector<std::string> names, firsts, seconds;
    for (size_t i = 0; i < saved.size(); ++i) {
        saved[i]->setDoubleProperty("forceStrenght", strengths[i]);
        names.push_back(saved[i]->getName().str());
        firsts.push_back(saved[i]->getBody1Name().str());
        seconds.push_back(saved[i]->getBody2Name().str());
    }

    ASSERT_NE(saveAndOpen(), nullptr);
    FractureBody* body = fracture->fractureBody;
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(body));
    // The node's index plug has to agree with the index the engine gave the reopened body.
    EXPECT_EQ(MPlug(node, FractureBodyNode::index).asInt(), static_cast<int>(body->info.getIndex()));
    EXPECT_EQ(std::string(body->info.getName()), nodeName.str());
    EXPECT_EQ(fracture->stressCounter, 3u);

    const std::vector<SceneStress*> opened = stressNodesOf(node);
    ASSERT_EQ(opened.size(), 3u);
    const unsigned indices[] = {0, 1, 2};
    for (size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        SceneStress* s = opened[i];
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->joint, nullptr);
        EXPECT_EQ(s->ownerNode, fracture);
        EXPECT_EQ(s->getName().str(), names[i]);
        EXPECT_EQ(std::string(s->joint->getName()), names[i]);
        // The joint's C node answers to the first stored body name and its P node to the second,
        // so swapped ends fail here.
        EXPECT_EQ(std::string(s->joint->getCNode()->info.getName()), firsts[i]);
        EXPECT_EQ(std::string(s->joint->getPNode()->info.getName()), seconds[i]);
        // Joint indices count from 0 in the order of the stress nodes.
        EXPECT_EQ(s->joint->getIndex(), indices[i]);
        EXPECT_EQ(s->joint->get_break_tolerance(), strengths[i]);
        EXPECT_EQ(s->getDoubleProperty("forceStrenght"), strengths[i]);
        EXPECT_TRUE(s->joint->isActive());
        EXPECT_TRUE(s->joint->isBreakableByForce());
        EXPECT_TRUE(s->joint->isTorsionEnabled());
    }
    // The joints reach the engine body in the stress nodes' order.
    std::vector<DynamicStress*> order;
    for (DynamicStress* j = body->getFirstActiveJoint(); j; j = body->getNextActiveJoint())
        order.push_back(j);
    EXPECT_EQ(order, (std::vector<DynamicStress*>{opened[0]->joint, opened[1]->joint, opened[2]->joint}));

    // The fragments belong to the node again, the first one leading.
    for (const char* name : {"F1", "F2", "F3"}) {
        SCOPED_TRACE(name);
        rigidBodyNode* fragment = fragmentBelow(name);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(fragment->fractureNode, fracture);
        // The right-hand side is true for F1 alone, so this also checks that F2 and F3 do not
        // lead.
        EXPECT_EQ(fragment->isLeadFragment, std::string(name) == "F1");
        EXPECT_TRUE(body->hasJointBody(fragment->engineBody()));
        EXPECT_TRUE(MFnDependencyNode(fragment->thisMObject()).isLocked());
    }
}

TEST_F(FractureBodyReloadTest, AStressNodeNamingNoFragmentGetsNoJoint)
{
    std::vector<SceneStress*> saved = stressNodesOf(node);
    ASSERT_EQ(saved.size(), 3u);
    // No fragment has this name, so the first stress node cannot find one of its two ends.
    saved[0]->setBody1Name("Ghost");

    ASSERT_NE(saveAndOpen(), nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    const std::vector<SceneStress*> opened = stressNodesOf(node);
    ASSERT_EQ(opened.size(), 3u);
    // The node itself survives at its place in the list; it just has no joint, and the other two
    // are bound as usual.
    EXPECT_EQ(opened[0]->joint, nullptr);
    EXPECT_NE(opened[1]->joint, nullptr);
    EXPECT_NE(opened[2]->joint, nullptr);
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 2u);
    EXPECT_TRUE(activeWorld->containsBody(fracture->fractureBody));
    // Its settings change the node alone.
    EXPECT_TRUE(opened[0]->setDoubleProperty("forceStrenght", 5.0));
    EXPECT_EQ(opened[0]->getDoubleProperty("forceStrenght"), 5.0);
}

TEST_F(FractureBodyReloadTest, TheRunAfterOpeningIsTheRunBeforeSaving)
{
    // F1's two joints breaking at frame 8 and the ground: a split and impacts.
    for (size_t i : {0, 1}) {
        SceneStress* breaking = stressNodesOf(node).at(i);
        // With breaking by force off, the frame event is what can part these two joints, which
        // fixes the moment of the split.
        breaking->setBoolProperty("breakByForce", false);
        breaking->setBoolProperty("breakByFrame", true);
        breaking->setIntProperty("frameToBreak", 8);
    }
    const std::vector<double> before = run(30);
    // F1's own engine body is in the world after the split, which shows that the first run really
    // broke it off.
    EXPECT_TRUE(activeWorld->containsBody(fragments[0].body->engineBody()));
    // Goes back to the start frame so that the scene is not saved in its state at frame 30, after
    // the split.
    setTime(1.0);

    ASSERT_NE(saveAndOpen(), nullptr);
    const std::vector<double> after = run(30);
    ASSERT_EQ(after.size(), before.size());
    // Exact equality of all the numbers, without a tolerance: the smallest drift in the order of
    // sums would fail.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(stressNodesOf(node).at(0)->joint->isActive());
    EXPECT_FALSE(stressNodesOf(node).at(1)->joint->isActive());
    EXPECT_TRUE(stressNodesOf(node).at(2)->joint->isActive());
}

TEST_F(FractureBodyReloadTest, DoTransMakesEveryFragmentDynamicAgain)
{
    MPlug(node, FractureBodyNode::doTrans).setValue(true);
    for (const RigidBodyScene& s : fragments) {
        // Opened fragments are locked, so both the parameter lock and the node lock come off
        // before the plug is written.
        s.body->setParamsLocked(false);
        MFnDependencyNode(s.rigid).setLocked(false);
        // Set to 1 so that the 0 found after opening must come from the reopening and not from a
        // default.
        MPlug(s.rigid, rigidBodyNode::passive).setValue(1);
    }
    ASSERT_NE(saveAndOpen(), nullptr);
    for (const char* name : {"F1", "F2", "F3"}) {
        rigidBodyNode* fragment = fragmentBelow(name);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(MPlug(fragment->thisMObject(), rigidBodyNode::passive).asInt(), 0) << name;
    }
}

TEST_F(FractureBodyReloadTest, NamesLongerThanTheEngineHoldsAreCut)
{
    const std::string longName(300, 'j');
    stressNodesOf(node).at(0)->setName(longName.c_str());
    const std::string longNode(280, 'n');
    MFnDependencyNode(node).setName(longNode.c_str());
    // The fixture's stored name is kept in step with the renamed node.
    nodeName = longNode.c_str();

    ASSERT_NE(saveAndOpen(), nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    // Of the 280 characters the engine body keeps the first 255.
    EXPECT_EQ(std::string(fracture->fractureBody->info.getName()), longNode.substr(0, 255));
    const SceneStress* s = stressNodesOf(node).at(0);
    ASSERT_NE(s->joint, nullptr);
    // The cut affects the engine's copy alone: the stress node still has all 300 characters while
    // its joint has 255.
    EXPECT_EQ(s->getName().str(), longName);
    EXPECT_EQ(std::string(s->joint->getName()), longName.substr(0, 255));
}
