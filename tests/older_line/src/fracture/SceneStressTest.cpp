// The older line's stress node: its attributes ("breakByForce" off by
// default), the setters' own unknown-property message, the snapshot taken
// again by every setter (strength and break energy read from the joint, the
// joint's whole flag word saved), and what a rewind gives back.
#include "support/FractureBodyScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "host/MFnAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/core/NodeRecord.h"

using namespace plugintest;

namespace {

// Checks the stress node, the scene-side partner of one engine joint, on a pair of touching cubes.
// Values live in three places: the node's attributes, the joint, and a snapshot in the node's
// "start" members together with the joint's initial flags. A setter writes the attribute and the
// joint and then takes the snapshot again, and a rewind uses the snapshot to restore position and
// strength. Some tests change the joint directly, without the setters, to show which of the three
// places a value is read from.
class OlderSceneStressTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Two touching cubes built into a fracture body: one joint, one stress node.
    SceneStress* buildPair()
    {
        pair = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0)}, solver);
        fracture = wireFractureBody(pair, solver, 0.05, &node);
        EXPECT_TRUE(fracture->buildFractureBody(false));
        const std::vector<SceneStress*> stresses = stressNodesOf(node);
        // Anything but exactly one stress node gives null, so the ASSERT_NE after each call also
        // checks that the pair has a single joint.
        return stresses.size() == 1 ? stresses[0] : nullptr;
    }
    // The snapshot equals what the node and its joint hold now.
    static void expectSnapshotIsCurrent(SceneStress& s)
    {
        float p[3];
        s.getPosition(p);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.startPosition[k], p[k]);
        // Strength and break energy are compared with the joint and not with the node's
        // attributes, since the joint may have been changed since the attribute was written.
        // Enabled and torsion are compared with the attributes.
        EXPECT_EQ(s.startForceStrenght, s.joint->get_break_tolerance());
        EXPECT_EQ(s.startBreakEnergy, s.joint->getBreakEnergy());
        EXPECT_EQ(s.startEnabled, s.getBoolProperty("enabled"));
        EXPECT_EQ(s.startTorsion, s.getBoolProperty("torsion"));
        // The source here is the node's in-list flag, not the "breakByFrame" attribute.
        EXPECT_EQ(s.startBreakByFrame, s.breakByFrameState);
        // The flag word is compared as a whole, so a bit without a "start" member of its own is
        // covered too.
        EXPECT_EQ(s.joint->getInitialFlags(), s.joint->getFlags());
    }

    MObject solver;
    MObject node;
    FractureBodyNode* fracture = nullptr;
    std::vector<RigidBodyScene> pair;
};

}  // namespace

TEST_F(OlderSceneStressTest, HasItsEighteenAttributesAndSevenDependencies)
{
    // This local hides the member of the same name: the test uses a stress node standing alone,
    // without a fracture body or a joint.
    MObject node;
    SceneStress* s = makeStressNode(&node);
    ASSERT_NE(s, nullptr);
    const MFnDependencyNode fn(node);
    const struct {
        const char* longName;
        const char* shortName;
        double defaultValue;  // < -1: no numeric default
        bool keyable, hidden, storable, connectable;
    } rows[] = {
        {"enabled", "enb", 0, false, false, true, true},
        {"torsion", "tor", 0, false, false, true, true},
        {"breakByForce", "bbf", 0, false, false, true, true},
        {"breakByFrame", "bfr", 0, false, false, true, true},
        {"position", "pos", -2, false, false, true, true},
        {"forceStrenght", "fes", 0, true, false, true, true},
        {"breakEnergy", "bre", 0, true, false, true, true},
        {"frameToBreak", "frb", 0, false, false, true, true},
        {"fracture", "frac", -2, false, false, true, true},
        {"body1Name", "bd1", -2, false, false, true, true},
        {"body2Name", "bd2", -2, false, false, true, true},
        {"ca_enabled", "cebl", 0, false, true, false, false},
        {"ca_torsion", "ctor", 0, false, true, false, false},
        {"ca_breakByFrame", "cbfr", 0, false, true, false, false},
        {"ca_frameToBreak", "cftb", 0, false, true, false, false},
        {"ca_breakByForce", "cfrb", 0, false, true, false, false},
        {"ca_forceStrenght", "cfrv", 0, false, true, false, false},
        {"ca_breakEnergy", "cbre", 0, false, true, false, false},
    };
    unsigned first = 0;
    // If "enabled" is missing, the scan ends at the attribute count and the ASSERT below stops the
    // test before the table is indexed.
    while (first < fn.attributeCount() && MFnAttribute(fn.attribute(first)).name() != "enabled")
        ++first;
    ASSERT_EQ(fn.attributeCount() - first, 18u);
    for (unsigned i = 0; i < 18; ++i) {
        SCOPED_TRACE(rows[i].longName);
        const MFnAttribute a(fn.attribute(first + i));
        EXPECT_EQ(a.name(), rows[i].longName);
        EXPECT_EQ(a.shortName(), rows[i].shortName);
        EXPECT_EQ(a.isKeyable(), rows[i].keyable);
        EXPECT_EQ(a.isHidden(), rows[i].hidden);
        EXPECT_EQ(a.isStorable(), rows[i].storable);
        EXPECT_EQ(a.isConnectable(), rows[i].connectable);
        // The -2 rows (position, fracture and the two body names) have no number to compare; their
        // names and flags were checked above.
        if (rows[i].defaultValue >= -1) {
            double value = -1;
            EXPECT_TRUE(MFnNumericAttribute(fn.attribute(first + i)).getDefault(value));
            EXPECT_EQ(value, rows[i].defaultValue);
        }
    }
    // "breakByForce" reads false until something sets it.
    EXPECT_FALSE(s->getBoolProperty("breakByForce"));

    const auto& declared = fn.findPlug("enabled").record()->type->affects;
    size_t total = 0;
    for (const auto& entry : declared)
        total += entry.second.size();
    // Seven in total, and one for each of the seven inputs below, leaves no room for a dependency
    // that is not listed.
    EXPECT_EQ(total, 7u);
    for (const char* input :
         {"enabled", "torsion", "breakByFrame", "breakByForce", "frameToBreak", "forceStrenght", "breakEnergy"}) {
        const auto found = declared.find(fn.findPlug(input).key().attr);
        ASSERT_NE(found, declared.end()) << input;
        ASSERT_EQ(found->second.size(), 1u);
        // The trigger's name is the input's name behind "ca_", so "torsion" must lead to
        // "ca_torsion". A new input that breaks this pattern would need a table like the one in
        // the fracture node's test.
        EXPECT_EQ(found->second[0], fn.findPlug((std::string("ca_") + input).c_str()).key().attr) << input;
    }
}

TEST_F(OlderSceneStressTest, UnknownNamesAreReportedWithoutABlankAndChangeNothing)
{
    SceneStress* s = buildPair();
    ASSERT_NE(s, nullptr);
    const uint32_t flags = s->joint->getFlags();
    scene().clearLog();
    // The setters return true even for a name they do not know, so a caller cannot learn of the
    // mistake from the result; only the error log tells.
    EXPECT_TRUE(s->setBoolProperty("locked", true));
    EXPECT_TRUE(s->setIntProperty("bogus", 3));
    // "frameToBreak" does exist, but as an integer property. Each setter knows only the names of
    // its own type, so the double setter reports it as unknown.
    EXPECT_TRUE(s->setDoubleProperty("frameToBreak", 2.0));
    // The getter reports the name as well and falls back to false, which is why "locked" appears
    // twice in the expected log.
    EXPECT_FALSE(s->getBoolProperty("locked"));
    const std::vector<std::string> expected = {
        "sceneStrNode pptylocked not found",
        "sceneStrNode pptybogus not found",
        "sceneStrNode pptyframeToBreak not found",
        "sceneStrNode pptylocked not found",
    };
    EXPECT_EQ(logged(LogEntry::Kind::Error), expected);
    EXPECT_EQ(s->joint->getFlags(), flags);
    EXPECT_FALSE(MFnDependencyNode(s->thisMObject()).hasAttribute("locked"));
}

TEST_F(OlderSceneStressTest, EverySetterTakesTheSnapshotAgain)
{
    SceneStress* s = buildPair();
    ASSERT_NE(s, nullptr);
    const struct {
        const char* name;
        void (*set)(SceneStress&);
    } steps[] = {
        {"forceStrenght", [](SceneStress& n) { n.setDoubleProperty("forceStrenght", 12.5); }},
        {"breakEnergy", [](SceneStress& n) { n.setDoubleProperty("breakEnergy", 2.0); }},
        {"enabled off", [](SceneStress& n) { n.setBoolProperty("enabled", false); }},
        {"enabled on", [](SceneStress& n) { n.setBoolProperty("enabled", true); }},
        {"torsion", [](SceneStress& n) { n.setBoolProperty("torsion", false); }},
        {"breakByFrame", [](SceneStress& n) { n.setBoolProperty("breakByFrame", true); }},
        {"breakByForce", [](SceneStress& n) { n.setBoolProperty("breakByForce", false); }},
        {"frameToBreak", [](SceneStress& n) { n.setIntProperty("frameToBreak", 7); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The joint changes behind the node's back (as the engine does), and
        // the node is moved: the next setter takes all of it in.
        s->joint->set_break_tolerance(s->joint->get_break_tolerance() + 1.0);
        const float moved[3] = {1.0f, 2.0f, 3.0f};
        s->setPosition(moved);
        step.set(*s);
        expectSnapshotIsCurrent(*s);
    }
    // These are the results of the whole sequence: no later setter may have undone an earlier one.
    EXPECT_EQ(s->getDoubleProperty("breakEnergy"), 2.0);
    EXPECT_EQ(s->joint->getBreakEnergy(), 2.0);
    EXPECT_TRUE(s->joint->isActive());
    EXPECT_FALSE(s->joint->isTorsionEnabled());
    EXPECT_TRUE(s->joint->isBreakableByFrame());
    EXPECT_TRUE(s->breakByFrameState);
    // The owner's list must hold the node exactly once, even though other setters ran after the
    // one that registered it.
    EXPECT_EQ(fracture->frameBreakStresses, std::vector<SceneStress*>{s});
    EXPECT_FALSE(s->joint->isBreakableByForce());
    EXPECT_EQ(s->frameToBreakValue, 7);
}

TEST_F(OlderSceneStressTest, BreakByForcePutsTheNodesStrengthBackIntoTheJoint)
{
    SceneStress* s = buildPair();
    ASSERT_NE(s, nullptr);
    s->setDoubleProperty("forceStrenght", 10.0);
    // Node and joint now disagree, 10 against 3. Switching on breaking by force must settle this
    // in the node's favour, and before the snapshot is taken: the snapshot reads the joint and
    // would otherwise keep the 3.
    s->joint->set_break_tolerance(3.0);
    s->setBoolProperty("breakByForce", true);
    EXPECT_TRUE(s->joint->isBreakableByForce());
    EXPECT_EQ(s->joint->get_break_tolerance(), 10.0);
    EXPECT_EQ(s->startForceStrenght, 10.0);
}

TEST_F(OlderSceneStressTest, AnUnownedNodeSetsItsJointsBitsItself)
{
    SceneStress* s = buildPair();
    ASSERT_NE(s, nullptr);
    // Without an owner there is no fracture body to go through, so the setters have to change the
    // joint's bits themselves.
    s->ownerNode = nullptr;
    s->setBoolProperty("enabled", false);
    EXPECT_FALSE(s->joint->isActive());
    s->setBoolProperty("breakByFrame", true);
    EXPECT_TRUE(s->breakByFrameState);
    EXPECT_TRUE(s->joint->isBreakableByFrame());
    // The node's flag and the joint's bit are set, but the fracture body's list stays empty
    // because the node no longer knows whom to register with.
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    s->setBoolProperty("breakByFrame", false);
    EXPECT_FALSE(s->joint->isBreakableByFrame());
    expectSnapshotIsCurrent(*s);
    // The link is put back before the fixture is torn down, so the pair ends as buildPair left it.
    s->ownerNode = fracture;
}

TEST_F(OlderSceneStressTest, ARewindGivesBackPositionAndStrengthAndKeepsTheRest)
{
    SceneStress* s = buildPair();
    ASSERT_NE(s, nullptr);
    s->setDoubleProperty("forceStrenght", 20.0);
    // This stores the position and the strength of 20 as the start state; the changes below are
    // made after it.
    fracture->storeStartState(MAnimControl::currentTime());
    float start[3];
    s->getPosition(start);

    // What a run does to the joint and the node without the setters.
    const float moved[3] = {start[0] + 1.0f, start[1] - 2.0f, start[2]};
    s->setPosition(moved);
    s->joint->set_break_tolerance(4.0);
    s->joint->setBreakEnergy(6.0);
    // An edit of the attribute that was never pulled.
    MPlug(s->thisMObject(), SceneStress::enabled).setValue(false);

    fracture->resetToStartState();
    float after[3];
    s->getPosition(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(after[k], start[k]);
    // The 4 set on the joint is discarded, and the stored 20 goes to both the attribute and the
    // joint.
    EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 20.0);
    EXPECT_EQ(s->joint->get_break_tolerance(), 20.0);
    // Break energy and enabled keep what the joint and the node held at the
    // rewind.
    EXPECT_EQ(s->getDoubleProperty("breakEnergy"), 6.0);
    EXPECT_EQ(s->joint->getBreakEnergy(), 6.0);
    // The rewind reads the edited attribute, so the joint goes inactive although "ca_enabled" was
    // not pulled here.
    EXPECT_FALSE(s->joint->isActive());
    // The rewind also renews the snapshot. The break energy of 6 and the disabled state are part
    // of the start state from here on, and a second rewind would not bring the earlier values
    // back.
    expectSnapshotIsCurrent(*s);
}
