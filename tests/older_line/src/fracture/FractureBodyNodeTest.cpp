// The older line's fracture-body node: its 57 attributes in order, and the
// compute and parameter rules where it goes its own way (no unbreakable
// state, strength passes that need no stress counter, a mass change that
// leaves the secondary cracks alone, the mass rule's reset of the joints,
// the selection read through its trigger).
#include "support/FractureBodyScene.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MDataBlock.h"
#include "host/MFnAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MSelectionList.h"
#include "host/core/NodeRecord.h"

#include <cmath>
#include <limits>
#include <string>

using namespace plugintest;

namespace {

// Checks the fracture-body node in two ways. The declaration tests make a bare node and compare
// its attributes, ranges and dependencies with tables written out here. The behaviour tests build
// a chain of three fragments, set an input plug and then pull the matching "ca_" trigger, because
// it is the read of the trigger that runs compute and carries the value on to the engine body, the
// stress nodes and their joints. The order of the pulls therefore matters: a setting that
// influences a later pass has to be pulled before it.
class OlderFractureBodyNodeTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Makes the node alone, with no solver wired and no engine body built, which is enough for the
    // declaration tests. The handle is kept in the member "node", which the tests use for their
    // plugs.
    FractureBodyNode* makeNode()
    {
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
        node = nodeNamed(name.asChar());
        return userNodeOf<FractureBodyNode>(node);
    }
    // F1 - F2 - F3 side by side: the joints F1-F2 and F2-F3.
    FractureBodyNode* buildChain()
    {
        // With the distance threshold of 0.05 only touching neighbours are joined. F1 and F3 have
        // the whole of F2 between them, so the chain yields two joints and two stress nodes.
        chain = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0)}, solver);
        FractureBodyNode* fracture = wireFractureBody(chain, solver, 0.05, &node);
        // An EXPECT is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }
    // Mostly called for its side effect: reading the trigger makes the node compute. The value it
    // returns is often ignored.
    bool pull(const MObject& trigger) const { return pullBool(node, trigger); }

    MObject solver;
    MObject node;
    std::vector<RigidBodyScene> chain;
};

// A marker outside the real defaults; -1 would not do, since "index" defaults to it. NaN is
// unequal to itself, so it has to be tested with std::isnan and never with ==.
constexpr double kNoDefault = std::numeric_limits<double>::quiet_NaN();

// One expected attribute. The five flags are positional, so a row ending in false, true, true,
// true, false means not keyable, hidden, storable, connectable and not an array. Names are
// compared letter by letter, so a spelling such as "displayStressses" has to stay as the node
// declares it.
struct AttributeRow {
    const char* longName;
    const char* shortName;
    double defaultValue;  // kNoDefault: message, point or array
    bool keyable, hidden, storable, connectable, array;
};

// The table as the older node declares it, in order.
const AttributeRow kOlderFractureAttributes[] = {
    {"usercommand", "use", 0, false, true, false, false, false},
    {"rigidBodies", "rbds", kNoDefault, false, true, true, true, false},
    {"animBody", "anim", kNoDefault, false, true, true, true, false},
    {"stresses", "strs", kNoDefault, false, true, true, true, false},
    {"solver", "solv", kNoDefault, false, false, true, true, false},
    {"initialVelocity", "inve", kNoDefault, false, false, true, true, false},
    {"initialSpin", "insp", kNoDefault, false, false, true, true, false},
    {"distThreshold", "dthr", 0.05, false, true, true, true, false},
    {"passive", "pass", 0, false, false, true, true, false},
    {"firstHitActive", "fha", 0, false, false, true, true, false},
    {"actFrame", "acf", 1, false, false, true, true, false},
    {"stressThreshold", "sthr", 50, true, false, true, true, false},
    {"randomThreshold", "rthr", 40, true, false, true, true, false},
    {"stress2mass", "st2m", 1, false, false, true, true, false},
    {"propStyle", "pst", 0, true, false, true, true, false},
    {"enabled", "enb", 1, false, false, true, true, false},
    {"torsion", "tor", 1, false, false, true, true, false},
    {"secCracks", "scrk", 1, false, false, true, true, false},
    {"percentSecCracks", "pscr", 5, true, false, true, true, false},
    {"doTrans", "dot", 0, false, false, true, true, false},
    {"mass", "ma", 1, false, false, true, true, false},
    {"friction", "fc", 0.7, false, false, true, true, false},
    {"bounciness", "bcn", 0.3, true, false, true, true, false},
    {"linearDamping", "lid", 0.01, true, false, true, true, false},
    {"angularDamping", "and", 0.01, true, false, true, true, false},
    {"selected", "sel", 0, false, true, false, false, false},
    {"displayStressses", "dst", 0, false, true, true, false, false},
    {"index", "idx", -1, false, true, true, false, false},
    {"ca_index", "cidx", 0, false, true, false, false, false},
    {"keysTX", "ktx", 0, false, true, true, true, false},
    {"keysTY", "kty", 0, false, true, true, true, false},
    {"keysTZ", "ktz", 0, false, true, true, true, false},
    {"keysRX", "krx", 0, false, true, true, true, false},
    {"keysRY", "kry", 0, false, true, true, true, false},
    {"keysRZ", "krz", 0, false, true, true, true, false},
    {"transFrame", "tfr", 0, false, true, true, false, false},
    {"ca_initialVelocity", "caiv", 0, false, true, false, false, false},
    {"ca_initialSpin", "caiw", 0, false, true, false, false, false},
    {"ca_stressThreshold", "cast", 0, false, true, false, false, false},
    {"ca_randomThreshold", "cart", 0, false, true, false, false, false},
    {"ca_propStyle", "caps", 0, false, true, false, false, false},
    {"ca_enabled", "cebl", 0, false, true, false, false, false},
    {"ca_firstHit", "cafh", 0, false, true, false, false, false},
    {"ca_stress2mass", "cas2", 0, false, true, false, false, false},
    {"ca_secCracks", "cscr", 0, false, true, false, false, false},
    {"ca_torsion", "ctor", 0, false, true, false, false, false},
    {"ca_mass", "cmss", 0, false, true, false, false, false},
    {"ca_friction", "cfr", 0, false, true, false, false, false},
    {"ca_bounciness", "cbn", 0, false, true, false, false, false},
    {"ca_airdamping", "cad", 0, false, true, false, false, false},
    {"ca_angdamping", "cgd", 0, false, true, false, false, false},
    {"affectForceFields", "aff", 0, false, false, true, true, false},
    {"fieldList", "ffl", kNoDefault, false, false, true, true, true},
    {"ca_forceFields", "caff", 0, false, true, false, false, false},
    {"ca_selected", "csel", 0, false, true, false, false, false},
    {"ca_disStresses", "cdst", 0, false, true, false, false, false},
    {"ca_passive", "cpas", 0, false, true, false, false, false},
};

}  // namespace

TEST_F(OlderFractureBodyNodeTest, HasItsFiftySevenAttributesInOrder)
{
    ASSERT_NE(makeNode(), nullptr);
    const MFnDependencyNode fn(node);
    // These names must not exist on this node, so a script that looks for them has to cope with
    // their absence.
    for (const char* absent : {"clusters", "breakFrame", "unbreakable", "ca_unbreakable"})
        EXPECT_FALSE(fn.hasAttribute(absent)) << absent;

    // The node's own attributes follow the ones every node has.
    unsigned first = 0;
    // If "usercommand" is not found, the scan stops at the attribute count. The difference checked
    // below is then 0 and the test ends there, before any attribute is indexed.
    while (first < fn.attributeCount() && MFnAttribute(fn.attribute(first)).name() != "usercommand")
        ++first;
    constexpr unsigned kCount = sizeof kOlderFractureAttributes / sizeof kOlderFractureAttributes[0];
    static_assert(kCount == 57);
    // This has to be an ASSERT, since the loop reads the attributes at first + i for the whole
    // table. Together with the comparison by position it also rules out an extra attribute at the
    // end or a swapped pair.
    ASSERT_EQ(fn.attributeCount() - first, kCount);
    for (unsigned i = 0; i < kCount; ++i) {
        const AttributeRow& row = kOlderFractureAttributes[i];
        SCOPED_TRACE(row.longName);
        const MFnAttribute attribute(fn.attribute(first + i));
        EXPECT_EQ(attribute.name(), row.longName);
        EXPECT_EQ(attribute.shortName(), row.shortName);
        EXPECT_EQ(attribute.isKeyable(), row.keyable);
        EXPECT_EQ(attribute.isHidden(), row.hidden);
        EXPECT_EQ(attribute.isStorable(), row.storable);
        EXPECT_EQ(attribute.isConnectable(), row.connectable);
        EXPECT_EQ(attribute.isArray(), row.array);
        // Only the default is skipped for message, point and array attributes; their names and
        // flags have been compared by now.
        if (std::isnan(row.defaultValue))
            continue;
        // Triggers compute when read: their declared default is compared.
        double value = -1.0;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // "ca_mass" takes the declared default, while "mass" is read from the plug, which still
        // holds its default because the node is new.
        if (std::string(row.longName).rfind("ca_", 0) == 0) {
            EXPECT_TRUE(MFnNumericAttribute(fn.attribute(first + i)).getDefault(value));
        } else {
            value = MPlug(node, fn.attribute(first + i)).asDouble();
        }
        EXPECT_DOUBLE_EQ(value, row.defaultValue);
    }
    // Ranges of the limited inputs.
    const struct {
        MObject* attribute;
        double lo, hi;
    } ranges[] = {
        {&FractureBodyNode::distThreshold, 0, 100},   {&FractureBodyNode::stressThreshold, 0, 1000000},
        {&FractureBodyNode::randomThreshold, 0, 100}, {&FractureBodyNode::percentSecCracks, 0, 100},
        {&FractureBodyNode::friction, 0, 1},          {&FractureBodyNode::bounciness, 0, 1},
        {&FractureBodyNode::linearDamping, 0, 1},     {&FractureBodyNode::angularDamping, 0, 1},
    };
    for (const auto& r : ranges) {
        MFnNumericAttribute numeric(*r.attribute);
        // Both start at -1, which is no expected bound, so a getter that left its argument
        // untouched would fail the comparison.
        double lo = -1, hi = -1;
        EXPECT_TRUE(numeric.getMin(lo));
        EXPECT_TRUE(numeric.getMax(hi));
        EXPECT_EQ(lo, r.lo) << numeric.name().asChar();
        EXPECT_EQ(hi, r.hi) << numeric.name().asChar();
    }
}

// The total and the single entries work together. There are 21 rows, each input must have exactly
// one trigger, and the total over the whole type must be 21 as well, so a dependency that is not
// listed here fails the test. "secCracks" and "percentSecCracks" share one trigger, which makes 20
// different triggers.
TEST_F(OlderFractureBodyNodeTest, DeclaresItsTwentyOneDependencies)
{
    ASSERT_NE(makeNode(), nullptr);
    const struct {
        const char* input;
        const char* trigger;
    } affects[] = {
        {"initialVelocity", "ca_initialVelocity"},
        {"initialSpin", "ca_initialSpin"},
        {"stressThreshold", "ca_stressThreshold"},
        {"randomThreshold", "ca_randomThreshold"},
        {"propStyle", "ca_propStyle"},
        {"enabled", "ca_enabled"},
        {"firstHitActive", "ca_firstHit"},
        {"stress2mass", "ca_stress2mass"},
        {"secCracks", "ca_secCracks"},
        {"percentSecCracks", "ca_secCracks"},
        {"passive", "ca_passive"},
        {"torsion", "ca_torsion"},
        {"selected", "ca_selected"},
        {"index", "ca_index"},
        {"displayStressses", "ca_disStresses"},
        {"mass", "ca_mass"},
        {"friction", "ca_friction"},
        {"bounciness", "ca_bounciness"},
        {"linearDamping", "ca_airdamping"},
        {"angularDamping", "ca_angdamping"},
        {"affectForceFields", "ca_forceFields"},
    };
    const MFnDependencyNode fn(node);
    // The dependency map belongs to the node type and not to a single plug, so the mass plug
    // serves only as a way to reach it. It is keyed by the input attribute and holds the list of
    // attributes that input affects.
    const auto& declared = MPlug(node, FractureBodyNode::mass).record()->type->affects;
    size_t total = 0;
    for (const auto& entry : declared)
        total += entry.second.size();
    EXPECT_EQ(total, 21u);
    for (const auto& a : affects) {
        SCOPED_TRACE(a.input);
        const auto found = declared.find(fn.findPlug(a.input).key().attr);
        // ASSERT is needed here, because the iterator is dereferenced on the next line.
        ASSERT_NE(found, declared.end());
        ASSERT_EQ(found->second.size(), 1u);
        EXPECT_EQ(found->second[0], fn.findPlug(a.trigger).key().attr);
    }
}

// Inputs such as mass are plain values, and compute has no branch for them; the work hangs on
// their triggers. By the Maya convention kUnknownParameter says that the node does not compute
// this plug. The test calls compute directly with a data block of its own, since an ordinary read
// of an input would not show the status.
TEST_F(OlderFractureBodyNodeTest, PlugsWithoutABranchAreUnknownParameters)
{
    FractureBodyNode* fracture = makeNode();
    ASSERT_NE(fracture, nullptr);
    for (const MObject* attribute :
         {&FractureBodyNode::mass, &FractureBodyNode::actFrame, &FractureBodyNode::doTrans}) {
        const MPlug plug(node, *attribute);
        MDataBlock block(plug.record(), nullptr);
        EXPECT_EQ(fracture->compute(plug, block).statusCode(), MS::kUnknownParameter);
    }
}

TEST_F(OlderFractureBodyNodeTest, AStressThresholdReachesTheStressNodesWithoutTheCounter)
{
    FractureBodyNode* fracture = buildChain();
    ASSERT_NE(fracture, nullptr);
    // The mass rule is switched off and pulled first, so that the threshold reaches the joints as
    // it was typed and is not derived from the masses.
    MPlug(node, FractureBodyNode::stress2mass).setValue(false);
    pull(FractureBodyNode::ca_stress2mass);
    // With the counter at zero the strength pass must still reach the stress nodes.
    fracture->stressCounter = 0;
    // No random spread: with 0 the strength can be compared exactly with the 80 set below. It is
    // pulled before the threshold, so the last pass already works with it.
    MPlug(node, FractureBodyNode::randomThreshold).setValue(0);
    pull(FractureBodyNode::ca_randomThreshold);
    MPlug(node, FractureBodyNode::stressThreshold).setValue(80.0);
    pull(FractureBodyNode::ca_stressThreshold);
    // Both ends in one group (no shatter history): the whole threshold.
    for (SceneStress* stress : stressNodesOf(node)) {
        // The strength is held twice, in the node's attribute and in the engine joint, and both
        // copies must have changed.
        EXPECT_DOUBLE_EQ(stress->getDoubleProperty("forceStrenght"), 80.0);
        EXPECT_DOUBLE_EQ(stress->joint->get_break_tolerance(), 80.0);
    }
}

TEST_F(OlderFractureBodyNodeTest, ANewMassLeavesTheSecondaryCracksUntilTheyChange)
{
    FractureBodyNode* fracture = buildChain();
    ASSERT_NE(fracture, nullptr);
    FractureBody* body = fracture->fractureBody;
    MPlug(node, FractureBodyNode::percentSecCracks).setValue(7);
    pull(FractureBodyNode::ca_secCracks);
    // The secondary cracks carry a mass of their own, taken from the body when their trigger is
    // pulled. This value is the one that must outlast the mass change below.
    const double massBefore = body->secImpactsMass;
    EXPECT_EQ(body->secImpactsCount, 7);

    MPlug(node, FractureBodyNode::mass).setValue(9.0);
    pull(FractureBodyNode::ca_mass);
    EXPECT_DOUBLE_EQ(body->getMass(), 9.0);
    // Only the body's mass has moved to 9. The copy in the secondary cracks is now out of step
    // with it, and that is the rule being held here.
    EXPECT_EQ(body->secImpactsMass, massBefore);

    // Going from 7 to 8 is a real change, so the pull runs the secondary-crack branch again. That
    // branch sets the count to 8 and only now takes in the body mass of 9.
    MPlug(node, FractureBodyNode::percentSecCracks).setValue(8);
    pull(FractureBodyNode::ca_secCracks);
    EXPECT_EQ(body->secImpactsCount, 8);
    EXPECT_DOUBLE_EQ(body->secImpactsMass, 9.0);
}

TEST_F(OlderFractureBodyNodeTest, TheMassRuleEmptiesTheFrameListAndResetsEveryJoint)
{
    FractureBodyNode* fracture = buildChain();
    ASSERT_NE(fracture, nullptr);
    const std::vector<SceneStress*> stresses = stressNodesOf(node);
    ASSERT_EQ(stresses.size(), 2u);
    // Each setting is given the opposite of what the mass rule leaves behind, so none of the
    // checks below can pass just because the value was there from the start.
    for (SceneStress* stress : stresses) {
        stress->setBoolProperty("breakByFrame", true);
        stress->setDoubleProperty("breakEnergy", 3.0);
        stress->setBoolProperty("enabled", false);
        stress->setBoolProperty("torsion", false);
        stress->setBoolProperty("breakByForce", false);
    }
    ASSERT_EQ(fracture->frameBreakStresses.size(), 2u);

    // The rule is on by default, so it is switched off and pulled before it is switched on again.
    // Setting both values and pulling once would show the node only the final one.
    MPlug(node, FractureBodyNode::stress2mass).setValue(false);
    pull(FractureBodyNode::ca_stress2mass);
    MPlug(node, FractureBodyNode::stress2mass).setValue(true);
    pull(FractureBodyNode::ca_stress2mass);

    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    for (SceneStress* stress : stresses) {
        // Breaking by frame is recorded in the attribute, in the node's own flag, in the joint's
        // bit and in the owner's list. The reset has to clear them together, or a joint would be
        // left half registered.
        EXPECT_FALSE(stress->getBoolProperty("breakByFrame"));
        EXPECT_FALSE(stress->breakByFrameState);
        EXPECT_FALSE(stress->joint->isBreakableByFrame());
        EXPECT_EQ(stress->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_EQ(stress->joint->getBreakEnergy(), 0.0);
        // Joints that were disabled come back to life: the rule restores enabled, torsion and
        // breaking by force in the node and in the joint alike.
        EXPECT_TRUE(stress->getBoolProperty("enabled"));
        EXPECT_TRUE(stress->joint->isActive());
        EXPECT_TRUE(stress->getBoolProperty("torsion"));
        EXPECT_TRUE(stress->joint->isTorsionEnabled());
        EXPECT_TRUE(stress->getBoolProperty("breakByForce"));
        EXPECT_TRUE(stress->joint->isBreakableByForce());
    }
}

TEST_F(OlderFractureBodyNodeTest, SelectionIsReadThroughItsTrigger)
{
    FractureBodyNode* fracture = buildChain();
    ASSERT_NE(fracture, nullptr);
    MSelectionList list;
    list.add(chain[1].rigid);
    MGlobal::setActiveSelectionList(list, MGlobal::kReplaceList);
    // A fragment of this body is selected in the scene, yet the answer is still false, because it
    // comes through the "selected" attribute and its trigger and that attribute is still off.
    EXPECT_FALSE(fracture->isSelectedInScene());
    MPlug(node, FractureBodyNode::selected).setValue(true);
    // The pull pushes the selection first: the first fragment becomes the
    // selected one, and it belongs to this node.
    EXPECT_TRUE(fracture->isSelectedInScene());
    EXPECT_TRUE(MPlug(node, FractureBodyNode::ca_selected).asBool());
}
