// The fracture-body node's attributes and compute: each trigger pushes its
// parameter group into the engine fracture body, the random-threshold pass
// and the strength rules re-value the stress nodes, and the mass rule scales
// them.
#include "support/FractureBodyScene.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MDataBlock.h"
#include "host/MSelectionList.h"

#include <cmath>
#include <string>

using namespace plugintest;

namespace {

// Shared fixture. SetUp makes the solver, and a test then fills node either with makeNode (a bare
// node) or by wiring a chain. The helpers write input plugs and pull reads a trigger plug, which
// makes the node compute and push the group into the engine body. node must be filled before set,
// pull or stressBetween is used, and chain before bodyOf.
class FractureBodyNodeTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Makes a node with no fragments wired to it. createNode hands back a name, so the object is
    // looked up by that name. EXPECT is used instead of ASSERT because gtest's ASSERT macros need
    // a function that returns void, so the caller checks the pointer where it matters.
    FractureBodyNode* makeNode(MObject* node)
    {
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
        *node = nodeNamed(name.asChar());
        return userNodeOf<FractureBodyNode>(*node);
    }
    // F1 - F2 - F3 side by side: the joints F1-F2 and F2-F3. F1 and F2 come
    // from the shatter of index 3, F3 from the one of index 7.
    FractureBodyNode* buildChain()
    {
        // Two groups with different indices, so that F2-F3 joins fragments of different shatters
        // and gets a tenth of the strength, while F1-F2 gets all of it.
        const MObject groupA = makeShatterGroup("shatterA", 3);
        const MObject groupB = makeShatterGroup("shatterB", 7);
        chain = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0)}, solver, {groupA, groupA, groupB});
        FractureBodyNode* fracture = wireFractureBody(chain, solver, 0.05, &node);
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }
    // Asks the fragment for its engine body at each call and keeps no pointer. The index is
    // unchecked, so the chain must already hold fragment i.
    HardBody* bodyOf(int i) const { return chain[size_t(i)].body->engineBody(); }
    // The stress node of the joint between fragments a and b.
    SceneStress* stressBetween(int a, int b) const { return stressNodeBetween(node, bodyOf(a), bodyOf(b)); }
    // Writes the input plug and nothing more; the tests pull the matching trigger afterwards. The
    // int and bool variants keep a literal from being stored through the double overload.
    void set(const MObject& attribute, double value) { MPlug(node, attribute).setValue(value); }
    void setInt(const MObject& attribute, int value) { MPlug(node, attribute).setValue(value); }
    void setBool(const MObject& attribute, bool value) { MPlug(node, attribute).setValue(value); }
    // Returns the trigger's own bool value. Most callers want just the side effect of the compute
    // and drop it.
    bool pull(const MObject& trigger) const { return pullBool(node, trigger); }

    MObject solver;
    MObject node;
    std::vector<RigidBodyScene> chain;
};

}  // namespace

// The engine body exists from the node's creation, but it has no joint bodies and is not yet in
// the world.
TEST_F(FractureBodyNodeTest, ANewNodeHasAnEmptyEngineBodyAndTheDefaults)
{
    FractureBodyNode* fracture = makeNode(&node);
    ASSERT_NE(fracture, nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_EQ(fracture->fractureBody->getNJointBodies(), 0u);
    EXPECT_FALSE(activeWorld->containsBody(fracture->fractureBody));
    EXPECT_NE(fracture->modifier, nullptr);
    EXPECT_EQ(fracture->stressCounter, 0u);
    EXPECT_TRUE(fracture->affectForceFieldsOn);
    EXPECT_FALSE(fracture->animatedGroup);
    // Still 0 although randomThreshold defaults to 40: the field is written by the random pass,
    // which has not run yet.
    EXPECT_EQ(fracture->randomPercent, 0);

    // Bool, int and double attributes share one table, as all are compared through asDouble: a
    // flag that is on reads as 1.
    const struct {
        const MObject* attribute;
        double value;
    } defaults[] = {
        {&FractureBodyNode::distThreshold, 0.05},
        {&FractureBodyNode::stressThreshold, 50},
        {&FractureBodyNode::randomThreshold, 40},
        {&FractureBodyNode::stress2mass, 1},
        {&FractureBodyNode::enabled, 1},
        {&FractureBodyNode::torsion, 1},
        {&FractureBodyNode::secCracks, 1},
        {&FractureBodyNode::percentSecCracks, 5},
        {&FractureBodyNode::mass, 1},
        {&FractureBodyNode::friction, 0.7},
        {&FractureBodyNode::bounciness, 0.3},
        {&FractureBodyNode::linearDamping, 0.01},
        {&FractureBodyNode::angularDamping, 0.01},
        {&FractureBodyNode::index, -1},
        {&FractureBodyNode::actFrame, 1},
        {&FractureBodyNode::breakFrame, 1},
        {&FractureBodyNode::propStyle, 0},
        {&FractureBodyNode::passive, 0},
        {&FractureBodyNode::firstHitActive, 0},
        {&FractureBodyNode::unbreakable, 0},
        {&FractureBodyNode::affectForceFields, 0},
        {&FractureBodyNode::displayStressses, 0},
    };
    // The attribute name is streamed into the message, as the line number alone would not tell
    // which row failed.
    for (const auto& d : defaults)
        EXPECT_DOUBLE_EQ(MPlug(node, *d.attribute).asDouble(), d.value) << MPlug(node, *d.attribute).name().asChar();
    // Limits of the ranged inputs.
    setInt(FractureBodyNode::randomThreshold, 150);
    // The plug itself holds the value to its upper limit, before any pass sees it.
    EXPECT_EQ(MPlug(node, FractureBodyNode::randomThreshold).asInt(), 100);
    set(FractureBodyNode::friction, 2.0);
    EXPECT_EQ(MPlug(node, FractureBodyNode::friction).asDouble(), 1.0);

    // mass is an input and not a trigger, so compute must turn it down. The data block is built by
    // hand because compute is called directly here, without a plug being pulled.
    const MPlug other(node, FractureBodyNode::mass);
    MDataBlock block(other.record(), nullptr);
    EXPECT_EQ(fracture->compute(other, block).statusCode(), MS::kUnknownParameter);
}

// The percentage is cut down to a multiple of ten, not rounded to the nearest: 39 gives 30 and 9
// gives 0. Values outside 0 to 100 end at the nearer limit.
TEST_F(FractureBodyNodeTest, TheRandomThresholdIsKeptInWholeTens)
{
    FractureBodyNode* fracture = makeNode(&node);
    const struct {
        int value;
        int percent;
    } throughPlug[] = {{0, 0}, {9, 0}, {39, 30}, {100, 100}, {150, 100}, {-5, 0}};
    for (const auto& c : throughPlug) {
        setInt(FractureBodyNode::randomThreshold, c.value);
        pull(FractureBodyNode::ca_randomThreshold);
        EXPECT_EQ(fracture->randomPercent, c.percent) << c.value;
    }
    // Unclamped values handed straight to the pass.
    for (const auto& c : {std::pair{150, 100}, std::pair{-5, 0}, std::pair{55, 50}}) {
        // Calling the pass directly goes round the plug's limits, so its own clamping is what
        // gives 100 for 150 and 0 for -5.
        fracture->applyIntParam(MPlug(node, FractureBodyNode::ca_randomThreshold), c.first);
        EXPECT_EQ(fracture->randomPercent, c.second) << c.first;
    }
    // Without an engine body the pass stops after the percentage.
    fracture->releaseFractureBody();
    // 70 differs from the 50 left by the last loop round, so the check proves that the percentage
    // was written anew after the release.
    fracture->applyIntParam(MPlug(node, FractureBodyNode::ca_randomThreshold), 70);
    EXPECT_EQ(fracture->randomPercent, 70);
}

// Reads strengths after the pass at level 0, at the deepest level and with a static fragment, then
// compares the pass with the plain threshold rule. The steps build on each other: each starts from
// the level and body states the one before left.
TEST_F(FractureBodyNodeTest, TheRandomPassGivesJointsTheirStrengthBySubtreeGroupAndStaticEnds)
{
    // Six cubes in a row: more than a box-tree leaf holds, so the tree
    // splits them into two subtrees. F1 to F5 come from the shatter of index
    // 3, F6 from the one of index 7.
    const MObject groupA = makeShatterGroup("shatterA", 3);
    const MObject groupB = makeShatterGroup("shatterB", 7);
    chain = makeFragments(
        {MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0), MVector(3, 0, 0), MVector(4, 0, 0), MVector(5, 0, 0)},
        solver, {groupA, groupA, groupA, groupA, groupA, groupB});
    FractureBodyNode* fracture = wireFractureBody(chain, solver, 0.05, &node);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    FractureBody* body = fracture->fractureBody;
    // Six cubes in a row touch at five places. The loops below index the joints by their left
    // fragment, 0 to 4, so a missing joint must stop the test here.
    ASSERT_EQ(body->getNActiveJoints(), 5u);
    // With a single level there would be no subtrees to part, and level 100 would give the same
    // strengths as level 0.
    ASSERT_GT(body->getTreeDepth(), 1u);
    // The mass rule is on by default and would scale the strengths again. With it off, the values
    // below come from the subtree rule alone.
    setBool(FractureBodyNode::stress2mass, false);
    pull(FractureBodyNode::ca_stress2mass);
    // The float 0.1f widened to double. It is not equal to the double 0.1: 50 times it is about
    // 5.00000007 and not 5, so the exact comparisons below show which of the two rules wrote a
    // strength.
    const double floatTenth = 0.10000000149011612;
    // Strength of the joint between fragment a and its right neighbour, looked up afresh at each
    // call so that it shows the latest pass.
    const auto strength = [this](int a) { return stressBetween(a, a + 1)->getDoubleProperty("forceStrenght"); };
    // Fragments that the pass put in the same subtree carry the same bodyId, so this reads the
    // partition the last pass left in the bodies.
    const auto sameSubtree = [this](int a, int b) { return bodyOf(a)->info.bodyId == bodyOf(b)->info.bodyId; };

    // Level 0: one subtree.
    setInt(FractureBodyNode::randomThreshold, 0);
    pull(FractureBodyNode::ca_randomThreshold);
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ(strength(a), 50.0) << a;
    // F5-F6 joins the shatter groups 3 and 7, so it gets a tenth even though both ends are in the
    // one subtree.
    EXPECT_EQ(strength(4), 50.0 * floatTenth);

    // The deepest level: the row falls into subtrees; a joint across their
    // boundary holds nothing, one inside keeps its share.
    setInt(FractureBodyNode::randomThreshold, 100);
    pull(FractureBodyNode::ca_randomThreshold);
    // The test does not fix where the tree splits the row. It counts the joints that cross a
    // boundary and checks the count after the loop.
    int across = 0;
    for (int a = 0; a < 5; ++a) {
        SCOPED_TRACE(a);
        const bool sameGroup = a < 4;
        // The subtree test comes first: if F5-F6 crossed a boundary it would hold 0, not the tenth
        // for differing groups.
        const double expected = !sameSubtree(a, a + 1) ? 0.0 : sameGroup ? 50.0 : 50.0 * floatTenth;
        across += !sameSubtree(a, a + 1);
        EXPECT_EQ(strength(a), expected);
        // The value must reach the engine joint as well as the stress node's property.
        EXPECT_EQ(stressBetween(a, a + 1)->joint->get_break_tolerance(), expected);
    }
    // At least one joint is cut and at least one is kept, so both outcomes of the expected value
    // were really met in the loop.
    EXPECT_GT(across, 0);
    EXPECT_LT(across, 5);

    // A static end holds nothing at any level.
    bodyOf(1)->enableStatic();
    // Back at level 0 there is one subtree, so a strength of 0 can come only from the static F2.
    // It is an end of joints 0 and 1; joint 2, F3-F4, does not touch it.
    setInt(FractureBodyNode::randomThreshold, 0);
    pull(FractureBodyNode::ca_randomThreshold);
    EXPECT_EQ(strength(0), 0.0);
    EXPECT_EQ(strength(1), 0.0);
    EXPECT_EQ(strength(2), 50.0);
    // Must be undone before the next checks, which expect joint 0 to hold its full strength again.
    bodyOf(1)->disableStatic();

    // A new threshold alone (the first rule) uses the double tenth; the
    // compute row then runs the pass, whose rule stays in force.
    fracture->applyDoubleParam(MPlug(node, FractureBodyNode::ca_stressThreshold), 50.0);
    EXPECT_EQ(strength(0), 50.0);
    // Exactly 50 * 0.1 in doubles, so this value was not written by the random pass.
    EXPECT_EQ(strength(4), 50.0 * 0.1);
    EXPECT_EQ(body->getGlobalStressThreshold(), 50.0);
    set(FractureBodyNode::stressThreshold, 20.0);
    pull(FractureBodyNode::ca_stressThreshold);
    EXPECT_EQ(body->getGlobalStressThreshold(), 20.0);
    EXPECT_EQ(strength(0), 20.0);
    // The float tenth again, about 2.00000003: the random pass ran after the threshold rule and
    // had the last word.
    EXPECT_EQ(strength(4), 20.0 * floatTenth);
}

TEST_F(FractureBodyNodeTest, TheMassRuleScalesStrengthsByTheMeanEndMassAgainstTheAverage)
{
    FractureBodyNode* fracture = buildChain();
    SceneStress* s12 = stressBetween(0, 1);
    SceneStress* s23 = stressBetween(1, 2);
    const struct {
        const char* name;
        // Mass given to F3, while F1 and F2 stay at 1. For 61 the means are 1 and (1 + 61) / 2 =
        // 31, and their average is 16.
        float m3;
        double s12, s23;
    } cases[] = {
        // Mean masses 1 and 31: F1-F2 has 0.0625 of the average, r = 1/2;
        // F2-F3 has 1.9375 of it and keeps all.
        {"a sixteenth of the average halves", 61.0f, 20.0, 40.0},
        // Mean masses 1 and 1999: 0.001 of the average, below 0.3 after the
        // fourth root: no strength; F2-F3 at about twice the average keeps all.
        {"a thousandth of the average breaks", 3997.0f, 0.0, 40.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bodyOf(0)->setMass(1.0f);
        bodyOf(1)->setMass(1.0f);
        bodyOf(2)->setMass(c.m3);
        // The rule scales what the node holds at that moment, so the strengths are set back for
        // each case; otherwise the 20 of the first case would be scaled again.
        s12->setDoubleProperty("forceStrenght", 40.0);
        s23->setDoubleProperty("forceStrenght", 40.0);
        // Switched off beforehand so that the check below shows the rule switching it on again.
        s12->setBoolProperty("enabled", false);
        fracture->setStressToMass();
        EXPECT_DOUBLE_EQ(s12->getDoubleProperty("forceStrenght"), c.s12);
        EXPECT_DOUBLE_EQ(s23->getDoubleProperty("forceStrenght"), c.s23);
        // Every joint comes back enabled, with torsion.
        EXPECT_TRUE(s12->getBoolProperty("enabled"));
        EXPECT_TRUE(s12->joint->isActive());
        EXPECT_TRUE(s23->getBoolProperty("torsion"));
    }

    // A static end gives 0 and still counts in the average: F1-F2's mean
    // mass alone over two joints is half its own, so it keeps all.
    bodyOf(2)->setMass(61.0f);
    // The joint with the static end adds 0 to the sum, so the average is (1 + 0) / 2 = 0.5. F1-F2
    // is at 1 / 0.5 = 2 times the average and is not scaled.
    bodyOf(2)->enableStatic();
    s12->setDoubleProperty("forceStrenght", 40.0);
    s23->setDoubleProperty("forceStrenght", 40.0);
    fracture->setStressToMass();
    EXPECT_EQ(s12->getDoubleProperty("forceStrenght"), 40.0);
    EXPECT_EQ(s23->getDoubleProperty("forceStrenght"), 0.0);
    bodyOf(2)->disableStatic();

    // A stress node without a joint counts too: three nodes, masses 1 and 31
    // average 32 / 3, so F1-F2 has 3/32 of it (r about 0.553).
    MString extra;
    ASSERT_TRUE(MGlobal::executeCommand("createNode stressNode", extra));
    // This connection is what puts the extra node among the fracture body's stress nodes. It has
    // no mass to add but raises the divisor from 2 to 3.
    run("connectAttr " + nameOf(node) + ".stresses " + extra + ".fracture");
    s12->setDoubleProperty("forceStrenght", 40.0);
    s23->setDoubleProperty("forceStrenght", 40.0);
    fracture->setStressToMass();
    // Two nested square roots make the fourth root, which gives about 22.13. F2-F3, at 31 * 3 / 32
    // = 2.9 times the average, keeps its 40.
    EXPECT_DOUBLE_EQ(s12->getDoubleProperty("forceStrenght"), 40.0 * std::sqrt(std::sqrt(3.0 / 32.0)));
    EXPECT_DOUBLE_EQ(s23->getDoubleProperty("forceStrenght"), 40.0);
}

// Scaling cannot be undone from the scaled value, so the strengths must be worked out again from
// the threshold when the rule goes off.
TEST_F(FractureBodyNodeTest, SwitchingTheMassRuleOffRestoresTheSubtreeRule)
{
    buildChain();
    SceneStress* s12 = stressBetween(0, 1);
    SceneStress* s23 = stressBetween(1, 2);
    bodyOf(0)->setMass(1.0f);
    bodyOf(1)->setMass(1.0f);
    bodyOf(2)->setMass(61.0f);
    // Level 0 keeps the chain in one subtree, so no joint is cut and F1-F2 starts from the full
    // threshold of 50.
    setInt(FractureBodyNode::randomThreshold, 0);
    pull(FractureBodyNode::ca_randomThreshold);
    // With the mass rule (on by default) F1-F2 is halved.
    EXPECT_DOUBLE_EQ(s12->getDoubleProperty("forceStrenght"), 25.0);
    setBool(FractureBodyNode::stress2mass, false);
    pull(FractureBodyNode::ca_stress2mass);
    // 50 and not 25: the trigger re-valued the joint and did not just skip the next scaling.
    EXPECT_EQ(s12->getDoubleProperty("forceStrenght"), 50.0);
    EXPECT_EQ(s23->getDoubleProperty("forceStrenght"), 50.0 * 0.10000000149011612);
}

// Each block writes the inputs of one group, pulls that group's trigger and reads the engine side.
// The chain is built first because the torsion block needs real joints to look at.
TEST_F(FractureBodyNodeTest, FlagRowsReachTheEngineBody)
{
    FractureBodyNode* fracture = buildChain();
    FractureBody* body = fracture->fractureBody;

    setBool(FractureBodyNode::unbreakable, true);
    pull(FractureBodyNode::ca_unbreakable);
    // The attribute and the engine flag have opposite senses: unbreakable on means isBreakable is
    // false.
    EXPECT_FALSE(body->isBreakable());
    setBool(FractureBodyNode::unbreakable, false);
    pull(FractureBodyNode::ca_unbreakable);
    EXPECT_TRUE(body->isBreakable());

    setBool(FractureBodyNode::secCracks, false);
    // Written before the pull because ca_secCracks carries the flag and the count together; the
    // body's mass goes along as secImpactsMass.
    setInt(FractureBodyNode::percentSecCracks, 12);
    pull(FractureBodyNode::ca_secCracks);
    EXPECT_FALSE(body->isSecImpacts());
    EXPECT_EQ(body->secImpactsCount, 12);
    EXPECT_EQ(body->secImpactsMass, body->getMass());

    setInt(FractureBodyNode::propStyle, 1);
    pull(FractureBodyNode::ca_propStyle);
    EXPECT_EQ(body->getPropagationType(), 1);

    setBool(FractureBodyNode::torsion, false);
    pull(FractureBodyNode::ca_torsion);
    // Torsion is held twice, as a property of the stress node and as a flag of its engine joint,
    // and both must follow.
    for (SceneStress* s : stressNodesOf(node)) {
        EXPECT_FALSE(s->getBoolProperty("torsion"));
        EXPECT_FALSE(s->joint->isTorsionEnabled());
    }

    setBool(FractureBodyNode::passive, true);
    pull(FractureBodyNode::ca_passive);
    EXPECT_TRUE(body->isStatic());
    // Only 1 and 0 are told apart: another value leaves the flag.
    fracture->applyBoolParam(MPlug(node, FractureBodyNode::ca_passive), 2);
    EXPECT_TRUE(body->isStatic());
    fracture->applyBoolParam(MPlug(node, FractureBodyNode::ca_passive), 0);
    EXPECT_FALSE(body->isStatic());
    fracture->applyBoolParam(MPlug(node, FractureBodyNode::ca_passive), 2);
    EXPECT_FALSE(body->isStatic());

    setInt(FractureBodyNode::firstHitActive, 1);
    pull(FractureBodyNode::ca_firstHit);
    EXPECT_TRUE(body->isFirstHit(false));
    setInt(FractureBodyNode::firstHitActive, 2);
    pull(FractureBodyNode::ca_firstHit);
    EXPECT_FALSE(body->isFirstHit(false));

    setBool(FractureBodyNode::affectForceFields, true);
    pull(FractureBodyNode::ca_forceFields);
    EXPECT_TRUE(fracture->affectForceFieldsOn);
}

TEST_F(FractureBodyNodeTest, MaterialAndMassRowsReachTheEngineBody)
{
    FractureBodyNode* fracture = buildChain();
    FractureBody* body = fracture->fractureBody;
    set(FractureBodyNode::friction, 0.25);
    pull(FractureBodyNode::ca_friction);
    EXPECT_EQ(body->getFrictionCoeff(), 0.25);
    set(FractureBodyNode::bounciness, 0.5);
    pull(FractureBodyNode::ca_bounciness);
    EXPECT_EQ(body->getRestitutionCoeff(), 0.5);
    set(FractureBodyNode::linearDamping, 0.2);
    pull(FractureBodyNode::ca_airdamping);
    // The damping is scaled by the float 0.1f, so 0.2 becomes about 0.02. The expected value uses
    // the same widened float because the comparison is exact.
    EXPECT_EQ(body->getAirDampingCoeff(), 0.2 * static_cast<double>(0.1f));
    set(FractureBodyNode::angularDamping, 0.4);
    pull(FractureBodyNode::ca_angdamping);
    EXPECT_EQ(body->getAirDampingCoeff2(), 0.4 * static_cast<double>(0.1f));

    // Not followed by a pull of ca_secCracks: the mass trigger must carry the count along with the
    // mass, as the check for 7 below shows.
    setInt(FractureBodyNode::percentSecCracks, 7);
    set(FractureBodyNode::mass, 9.0);
    pull(FractureBodyNode::ca_mass);
    EXPECT_DOUBLE_EQ(body->getMass(), 9.0);
    // The start state stores the inverse mass, so it is inverted for the comparison; both states
    // must get the new mass.
    EXPECT_DOUBLE_EQ(1.0 / body->getDynInit().invMass, 9.0);
    EXPECT_EQ(body->secImpactsCount, 7);
    EXPECT_DOUBLE_EQ(body->secImpactsMass, 9.0);
}

// The start velocity has two ways into the engine body: its own trigger, which pushes any length
// tried here, and the enabled trigger, which leaves out tiny vectors.
TEST_F(FractureBodyNodeTest, StartMotionIsPushedByItsOwnRowsAndByEnablingWhenNotTiny)
{
    FractureBodyNode* fracture = buildChain();
    FractureBody* body = fracture->fractureBody;
    // Enabling pushes no start velocity shorter than 1e-5.
    body->setVelocity(Mgc::MgcVector3(1.0, 2.0, 3.0));
    MPlug velocity(node, FractureBodyNode::initialVelocity);
    // Half the limit of 1e-5, so the velocity (1, 2, 3) set directly on the body must survive the
    // enabling.
    velocity.child(0).setValue(5e-6f);
    setBool(FractureBodyNode::enabled, true);
    pull(FractureBodyNode::ca_enabled);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(1.0, 2.0, 3.0));
    // Its own row pushes even a zero vector, into the start state too.
    velocity.child(0).setValue(0.0f);
    pull(FractureBodyNode::ca_initialVelocity);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0.0, 0.0, 0.0));
    EXPECT_EQ(body->getDynInit().velocity, Mgc::MgcVector3(0.0, 0.0, 0.0));
    velocity.child(1).setValue(4.0f);
    // ca_initialVelocity is not pulled after the change to 4, so the new velocity can arrive only
    // through switching off and on again.
    setBool(FractureBodyNode::enabled, false);
    pull(FractureBodyNode::ca_enabled);
    setBool(FractureBodyNode::enabled, true);
    pull(FractureBodyNode::ca_enabled);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0.0, 4.0, 0.0));
}

// While the fracture body is enabled it moves with the driver's velocity and the driver leaves the
// world; disabling puts the driver back, so the two are not simulated together.
TEST_F(FractureBodyNodeTest, EnablingTakesOverAnAnimationSourceAndDisablingGivesItBack)
{
    FractureBodyNode* fracture = buildChain();
    FractureBody* body = fracture->fractureBody;
    RigidBodyScene source = makeFragment("Driver", MVector(0, 5, 0), solver);
    HardBody* driver = source.body->hardBody();
    ASSERT_NE(driver, nullptr);
    driver->setVelocity(Mgc::MgcVector3(0.0, -3.0, 0.0));
    run("connectAttr " + nameOf(node) + ".animBody " + nameOf(source.rigid) + ".transFbody");

    // Starts from the disabled state, so that the driver is known to be in the world before the
    // take-over is checked.
    setBool(FractureBodyNode::enabled, false);
    pull(FractureBodyNode::ca_enabled);
    EXPECT_TRUE(activeWorld->containsBody(driver));
    setBool(FractureBodyNode::enabled, true);
    pull(FractureBodyNode::ca_enabled);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0.0, -3.0, 0.0));
    EXPECT_FALSE(activeWorld->containsBody(driver));
    setBool(FractureBodyNode::enabled, false);
    pull(FractureBodyNode::ca_enabled);
    EXPECT_TRUE(activeWorld->containsBody(driver));
}

TEST_F(FractureBodyNodeTest, AnAnimationSourceWithoutEngineBodyIsPassedOver)
{
    FractureBodyNode* fracture = buildChain();
    // A rigid-body node with no collision shape can make no body.
    const MObject transform = zykhost::TestMeshes::cube("Driver");
    MString rigid;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p " + nameOf(transform), rigid));
    run("connectAttr " + nameOf(node) + ".animBody " + rigid + ".transFbody");
    const Mgc::MgcVector3 before = fracture->fractureBody->getDyn().velocity;
    // On, off and on again goes through both the take-over and the giving back, and each must cope
    // with a source that has no engine body.
    for (bool on : {true, false, true}) {
        setBool(FractureBodyNode::enabled, on);
        pull(FractureBodyNode::ca_enabled);
    }
    // Checked after the loop, to show that the switching did not make a body for the source
    // either.
    EXPECT_EQ(userNodeOf<rigidBodyNode>(nodeNamed(rigid.asChar()))->engineBody(), nullptr);
    // With nothing to take a velocity from, the fracture body keeps its own.
    EXPECT_EQ(fracture->fractureBody->getDyn().velocity, before);
    EXPECT_TRUE(activeWorld->containsBody(fracture->fractureBody));
}

TEST_F(FractureBodyNodeTest, SelectingSelectsTheFirstFragmentAndDeselectingChangesNothing)
{
    buildChain();
    MSelectionList other;
    other.add(solver);
    // The solver serves as a marker: if deselecting touched the selection, it would no longer be
    // the one selected object.
    MGlobal::setActiveSelectionList(other);
    setBool(FractureBodyNode::selected, false);
    EXPECT_FALSE(pull(FractureBodyNode::ca_selected));
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    ASSERT_EQ(active.length(), 1u);
    MObject picked;
    active.getDependNode(0, picked);
    EXPECT_EQ(picked, solver);

    setBool(FractureBodyNode::selected, true);
    EXPECT_TRUE(pull(FractureBodyNode::ca_selected));
    MGlobal::getActiveSelectionList(active);
    // One entry, so the fragment replaced the solver in the selection and was not added to it.
    ASSERT_EQ(active.length(), 1u);
    active.getDependNode(0, picked);
    EXPECT_EQ(picked, chain[0].rigid);
}

// The trigger must answer true in both states. After the release fractureBody is null, so the row
// has to do without the engine index.
TEST_F(FractureBodyNodeTest, TheIndexRowSetsTheEngineIndexWhileThereIsABody)
{
    FractureBodyNode* fracture = makeNode(&node);
    setInt(FractureBodyNode::index, 12);
    EXPECT_TRUE(pull(FractureBodyNode::ca_index));
    EXPECT_EQ(fracture->fractureBody->info.getIndex(), 12u);
    fracture->releaseFractureBody();
    setInt(FractureBodyNode::index, 13);
    EXPECT_TRUE(pull(FractureBodyNode::ca_index));
}

// Cached mode on the solver ends when a parameter changes under usercommand, which is used up by
// it: the flag is false again after the pull.
TEST_F(FractureBodyNodeTest, AUserCommandChangeEndsBakeCachedMode)
{
    buildChain();
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);
    setBool(FractureBodyNode::usercommand, true);
    setInt(FractureBodyNode::propStyle, 1);
    pull(FractureBodyNode::ca_propStyle);
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
    EXPECT_FALSE(MPlug(node, FractureBodyNode::usercommand).asBool());
    // Material rows end it whatever usercommand says.
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);
    set(FractureBodyNode::friction, 0.1);
    // usercommand is still false from the step above, so it is the friction row by itself that
    // ends cached mode here.
    pull(FractureBodyNode::ca_friction);
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
}
