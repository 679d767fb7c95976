// The stress node: its property setters write the attribute and mirror it
// into the engine joint (through the owner's engine body where it has one),
// the break-by-frame list, the unknown-property messages, compute, and the
// snapshot, its replay and the re-application to a fresh joint.
#include "support/FractureBodyScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "host/MDataBlock.h"

#include <memory>

using namespace plugintest;

namespace {

// The tests work in one of two ways. Some give a lone stress node a joint that the test owns,
// which shows the setters without a fracture body; others build a pair, where the joint lives in
// the engine body and changes go through the owner.
class SceneStressTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Two touching cubes built into a fracture body: one joint, one stress node.
    FractureBodyNode* buildPair(MObject* node = nullptr)
    {
        // Two cubes with centres one unit apart yield a single joint, so at(0) on the stress nodes
        // names it without doubt.
        pair = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0)}, solver);
        FractureBodyNode* fracture = wireFractureBody(pair, solver, 0.05, node);
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void.
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }

    MObject solver;
    std::vector<RigidBodyScene> pair;
};

// A joint the test owns.
struct JointDeleter {
    void operator()(DynamicStress* j) const { delete j; }
};
using OwnedJoint = std::unique_ptr<DynamicStress, JointDeleter>;

// The stress node is given just the raw pointer, so the returned owner has to outlive every use of
// the joint through that node.
OwnedJoint makeJoint()
{
    return OwnedJoint(createDynamicStress());
}

}  // namespace

TEST_F(SceneStressTest, ANewNodeIsUnboundWithItsDefaults)
{
    SceneStress* s = makeStressNode();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ownerNode, nullptr);
    EXPECT_EQ(s->joint, nullptr);
    EXPECT_FALSE(s->breakByFrameState);
    // The member stays at -1 until something reads or sets the frame; the plain property reads
    // above do not touch it.
    EXPECT_EQ(s->frameToBreakValue, -1);
    EXPECT_EQ(s->firstEndTreeGroup, 0);
    EXPECT_EQ(s->secondEndTreeGroup, 0);
    EXPECT_FALSE(s->getBoolProperty("enabled"));
    EXPECT_FALSE(s->getBoolProperty("torsion"));
    EXPECT_TRUE(s->getBoolProperty("breakByForce"));
    EXPECT_FALSE(s->getBoolProperty("breakByFrame"));
    EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 0.0);
    EXPECT_EQ(s->frameToBreakValue, -1);
    // Reading frameToBreak through the accessor remembers it.
    MPlug(s->thisMObject(), SceneStress::frameToBreak).setValue(7);
    EXPECT_EQ(s->getIntProperty("frameToBreak"), 7);
    EXPECT_EQ(s->frameToBreakValue, 7);
    // Setting breakByFrame refreshes it from the plug.
    MPlug(s->thisMObject(), SceneStress::frameToBreak).setValue(9);
    // The value passed equals the one already held, yet the remembered frame still moves from 7 to
    // 9.
    s->setBoolProperty("breakByFrame", false);
    EXPECT_EQ(s->frameToBreakValue, 9);
}

TEST_F(SceneStressTest, UnknownPropertiesAreReportedDifferentlyByGettersAndSetters)
{
    SceneStress* s = makeStressNode();
    // Empties the log so that messages from creating the node cannot mix with the six expected
    // below.
    scene().clearLog();
    EXPECT_FALSE(s->getBoolProperty("bogus"));
    // A property of another type counts as unknown: enabled is a bool, so the int getter reports
    // it and returns 0.
    EXPECT_EQ(s->getIntProperty("enabled"), 0);
    EXPECT_EQ(s->getDoubleProperty("torsion"), 0.0);
    // Setters return true even for a name they do not know, so the return value does not tell
    // whether something was written.
    EXPECT_TRUE(s->setBoolProperty("forceStrenght", true));
    EXPECT_TRUE(s->setIntProperty("bogus", 3));
    EXPECT_TRUE(s->setDoubleProperty("frameToBreak", 2.0));
    // In call order, three getters and then three setters. The getters' text has no space before
    // the property name and the setters' text has one; the comparison is exact.
    const std::vector<std::string> expected = {
        "sceneStrNode pptybogus not found",   "sceneStrNode pptyenabled not found",
        "sceneStrNode pptytorsion not found", "sceneStrNode ppty forceStrenght not found",
        "sceneStrNode ppty bogus not found",  "sceneStrNode ppty frameToBreak not found",
    };
    EXPECT_EQ(logged(LogEntry::Kind::Error), expected);
    // The failed setters left the real properties of those names at their defaults.
    EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 0.0);
    EXPECT_EQ(s->frameToBreakValue, -1);
}

TEST_F(SceneStressTest, SettersOfAnUnownedNodeWriteThePlugAndMirrorIntoTheJoint)
{
    SceneStress* s = makeStressNode();
    OwnedJoint joint = makeJoint();
    // With no owner set, the setters act on this joint directly.
    s->joint = joint.get();

    s->setBoolProperty("enabled", true);
    EXPECT_TRUE(s->getBoolProperty("enabled"));
    EXPECT_TRUE(joint->isActive());
    // Current and initial flags are separate words, and the setter has to change both.
    EXPECT_TRUE(joint->getInitialFlags() & DynamicStress::Active);
    // The start members belong to the snapshot, and this setter updates them as well, so a later
    // restore does not undo the edit.
    EXPECT_TRUE(s->startEnabled);
    s->setBoolProperty("enabled", false);
    EXPECT_FALSE(joint->isActive());
    EXPECT_FALSE(joint->getInitialFlags() & DynamicStress::Active);
    EXPECT_FALSE(s->startEnabled);

    s->setBoolProperty("breakByFrame", true);
    EXPECT_TRUE(s->breakByFrameState);
    EXPECT_TRUE(joint->isBreakableByFrame());
    EXPECT_TRUE(joint->getInitialFlags() & DynamicStress::BreakableByFrame);
    EXPECT_TRUE(s->startBreakByFrame);

    // breakByForce writes the joint's tolerance again from forceStrenght.
    MPlug(s->thisMObject(), SceneStress::forceStrenght).setValue(12.5);
    s->setBoolProperty("breakByForce", false);
    EXPECT_FALSE(joint->isBreakableByForce());
    // The tolerance is stored even while breaking by force is off, so turning it on again needs no
    // new strength.
    EXPECT_EQ(joint->get_break_tolerance(), 12.5);
    EXPECT_EQ(s->startForceStrenght, 12.5);
    s->setBoolProperty("breakByForce", true);
    EXPECT_TRUE(joint->isBreakableByForce());

    // Torsion leaves the snapshot's torsion alone.
    s->startTorsion = false;
    s->setBoolProperty("torsion", true);
    EXPECT_TRUE(joint->isTorsionEnabled());
    EXPECT_FALSE(s->startTorsion);

    s->setDoubleProperty("forceStrenght", 40.0);
    EXPECT_EQ(joint->get_break_tolerance(), 40.0);
    EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 40.0);
    s->setDoubleProperty("breakEnergy", 2.0);
    EXPECT_EQ(joint->getBreakEnergy(), 2.0);
    EXPECT_EQ(s->startBreakEnergy, 2.0);
    s->setIntProperty("frameToBreak", 30);
    EXPECT_EQ(s->frameToBreakValue, 30);
    EXPECT_EQ(MPlug(s->thisMObject(), SceneStress::frameToBreak).asInt(), 30);

    // Without a joint the plug and members still change.
    s->joint = nullptr;
    s->setDoubleProperty("forceStrenght", 5.0);
    EXPECT_EQ(s->startForceStrenght, 5.0);
    EXPECT_EQ(joint->get_break_tolerance(), 40.0);
}

TEST_F(SceneStressTest, EnabledThroughTheOwnerMovesTheJointBetweenTheEnginesLists)
{
    FractureBodyNode* fracture = buildPair();
    FractureBody* body = fracture->fractureBody;
    SceneStress* s = stressNodesOf(fracture->thisMObject()).at(0);
    ASSERT_EQ(body->getNActiveJoints(), 1u);

    s->setBoolProperty("enabled", false);
    EXPECT_EQ(body->getNActiveJoints(), 0u);
    EXPECT_FALSE(s->joint->isActive());
    // A disabled joint is parked in a second list rather than destroyed, which is why enabling it
    // can bring the same joint back.
    EXPECT_EQ(body->deactivatedJoints.count, 1);
    s->setBoolProperty("enabled", true);
    EXPECT_EQ(body->getNActiveJoints(), 1u);
    EXPECT_TRUE(s->joint->isActive());
}

TEST_F(SceneStressTest, EnablingUnderAnOwnerWithoutEngineBodyLeavesTheJoint)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    FractureBodyNode* owner = userNodeOf<FractureBodyNode>(nodeNamed(name.asChar()));
    // Makes sure the owner has no engine body, the one case in which enabling has nothing to go
    // through.
    owner->releaseFractureBody();
    SceneStress* s = makeStressNode();
    OwnedJoint joint = makeJoint();
    s->joint = joint.get();
    s->ownerNode = owner;
    s->setBoolProperty("enabled", true);
    EXPECT_TRUE(s->getBoolProperty("enabled"));
    EXPECT_TRUE(s->startEnabled);
    // Plug and snapshot change, but the joint does not: once an owner is set, the setter does not
    // fall back to switching the joint directly.
    EXPECT_FALSE(joint->isActive());
    // The link was made by hand and is undone by hand before the scene is torn down.
    s->ownerNode = nullptr;
}

TEST_F(SceneStressTest, TheBreakByFrameListHoldsANodeOnceAndIgnoresStrangers)
{
    FractureBodyNode* fracture = buildPair();
    SceneStress* s = stressNodesOf(fracture->thisMObject()).at(0);
    fracture->addFrameBreakStress(s);
    // Clears the joint's flag behind the list's back. The second add must set it again although
    // the node is already listed and is not added twice.
    s->joint->disableBreakableByFrame();
    fracture->addFrameBreakStress(s);
    EXPECT_EQ(fracture->frameBreakStresses, std::vector<SceneStress*>{s});
    EXPECT_TRUE(s->joint->isBreakableByFrame());
    EXPECT_TRUE(s->breakByFrameState);

    SceneStress* stranger = makeStressNode();
    OwnedJoint joint = makeJoint();
    joint->enableBreakableByFrame();
    stranger->joint = joint.get();
    // Both marks are set by hand, so that a removal which cleared them without finding the node in
    // the list would show.
    stranger->breakByFrameState = true;
    fracture->removeFrameBreakStress(stranger);
    EXPECT_TRUE(stranger->breakByFrameState);
    EXPECT_TRUE(joint->isBreakableByFrame());
    EXPECT_EQ(fracture->frameBreakStresses.size(), 1u);
    // Null is accepted by both calls and ignored.
    fracture->addFrameBreakStress(nullptr);
    fracture->removeFrameBreakStress(nullptr);

    // The setter goes through the owner.
    s->setBoolProperty("breakByFrame", false);
    // Turning the property off through the setter takes the node out of the owner's list and
    // clears the joint's flag; turning it on puts the node back.
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    EXPECT_FALSE(s->joint->isBreakableByFrame());
    s->setBoolProperty("breakByFrame", true);
    EXPECT_EQ(fracture->frameBreakStresses, std::vector<SceneStress*>{s});
}

TEST_F(SceneStressTest, ADeletedStressNodeLeavesItsOwnersBreakByFrameList)
{
    MObject node;
    FractureBodyNode* fracture = buildPair(&node);
    SceneStress* s = stressNodesOf(node).at(0);
    s->setBoolProperty("breakByFrame", true);
    ASSERT_EQ(fracture->frameBreakStresses.size(), 1u);
    // The list holds plain pointers, so the node has to leave it on deletion or the owner would
    // later follow a dangling one.
    ASSERT_TRUE(MGlobal::deleteNode(s->thisMObject()));
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    // The frame events walk the list: nothing of the deleted node is left.
    fracture->splitBrokenParts(100);
}

TEST_F(SceneStressTest, ComputePushesTheChangedAttributeAndEndsBakeCachedMode)
{
    MObject node;
    FractureBodyNode* fracture = buildPair(&node);
    SceneStress* s = stressNodesOf(node).at(0);
    const MObject stressNode = s->thisMObject();
    // Switched on first so that the check below can see compute switch it off.
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);

    MPlug(stressNode, SceneStress::forceStrenght).setValue(77.0);
    bool pulled = false;
    // Asking for the ca_ attribute is what runs compute, and compute pushes the changed value into
    // the joint. Starting from false, pulled turning true shows that it ran.
    MPlug(stressNode, SceneStress::ca_forceStrenght).getValue(pulled);
    EXPECT_TRUE(pulled);
    EXPECT_EQ(s->joint->get_break_tolerance(), 77.0);
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());

    MPlug(stressNode, SceneStress::enabled).setValue(false);
    MPlug(stressNode, SceneStress::ca_enabled).getValue(pulled);
    // Here the push goes through the owner's engine body: the joint leaves the active list, so the
    // count drops from 1 to 0.
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 0u);

    MPlug(stressNode, SceneStress::frameToBreak).setValue(15);
    MPlug(stressNode, SceneStress::ca_frameToBreak).getValue(pulled);
    EXPECT_EQ(s->frameToBreakValue, 15);

    const MPlug position(stressNode, SceneStress::position);
    MDataBlock block(position.record(), nullptr);
    // Position is not an output of this node, so compute answers with the status that means the
    // plug is not its own.
    EXPECT_EQ(s->compute(position, block).statusCode(), MS::kUnknownParameter);
}

TEST_F(SceneStressTest, AReplayedSnapshotGivesTheJointExactlyItsBits)
{
    SceneStress* s = makeStressNode();
    OwnedJoint joint = makeJoint();
    // The flag word is written outright, so the joint starts with exactly these two bits and the
    // later comparison is against a known value.
    joint->flags = DynamicStress::Active | DynamicStress::BreakableByForce;
    s->joint = joint.get();
    // The plugs are set to agree with the joint's bits before the snapshot is taken.
    MPlug(s->thisMObject(), SceneStress::enabled).setValue(true);
    MPlug(s->thisMObject(), SceneStress::torsion).setValue(false);
    MPlug(s->thisMObject(), SceneStress::breakByFrame).setValue(false);
    MPlug(s->thisMObject(), SceneStress::forceStrenght).setValue(20.0);
    const float start[3] = {1.0f, 2.0f, 3.0f};
    s->setPosition(start);
    s->storeSnapshot();
    // The strength was written through the plug and not the setter, so storeSnapshot must read it
    // from there.
    EXPECT_EQ(s->startForceStrenght, 20.0);
    EXPECT_TRUE(s->startEnabled);

    // What a run does meanwhile.
    joint->deActivate();
    joint->enableTorsion();
    joint->enableBreakableByFrame();
    joint->enableProcessed();
    const float moved[3] = {4.0f, 5.0f, 6.0f};
    s->setPosition(moved);
    MPlug(s->thisMObject(), SceneStress::torsion).setValue(true);

    s->restoreSnapshot();
    // Compares the whole word, so a restore that merely set the missing bits and left Processed or
    // Torsion behind would fail.
    EXPECT_EQ(joint->getFlags(), uint32_t(DynamicStress::Active | DynamicStress::BreakableByForce));
    float p[3];
    s->getPosition(p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    // The plugs go back too, not just the joint: torsion was changed to true after the snapshot.
    EXPECT_FALSE(s->getBoolProperty("torsion"));
    EXPECT_TRUE(s->getBoolProperty("enabled"));
    EXPECT_EQ(joint->get_break_tolerance(), 20.0);
}

TEST_F(SceneStressTest, ReapplyingPushesEveryAttributeIntoAFreshJoint)
{
    SceneStress* s = makeStressNode();
    const MObject node = s->thisMObject();
    // All attributes are written before a joint exists, so what the joint has at the end must come
    // from reapplyProperties.
    MPlug(node, SceneStress::enabled).setValue(true);
    MPlug(node, SceneStress::breakByFrame).setValue(false);
    MPlug(node, SceneStress::frameToBreak).setValue(12);
    MPlug(node, SceneStress::forceStrenght).setValue(30.0);
    MPlug(node, SceneStress::breakByForce).setValue(true);
    MPlug(node, SceneStress::breakEnergy).setValue(2.0);
    MPlug(node, SceneStress::torsion).setValue(true);
    OwnedJoint joint = makeJoint();
    s->joint = joint.get();
    s->reapplyProperties();
    // BreakableByFrame is absent because that attribute is false; the other three flags each
    // follow an attribute set to true.
    EXPECT_EQ(joint->getFlags(),
              uint32_t(DynamicStress::Active | DynamicStress::BreakableByForce | DynamicStress::Torsion));
    EXPECT_EQ(joint->get_break_tolerance(), 30.0);
    EXPECT_EQ(joint->getBreakEnergy(), 2.0);
    // The remembered frame is refreshed from its plug along with the joint.
    EXPECT_EQ(s->frameToBreakValue, 12);
}

TEST_F(SceneStressTest, NamesAndPositionAreThePlugsOfTheNode)
{
    SceneStress* s = makeStressNode();
    s->setName("str_a_b");
    EXPECT_EQ(s->getName(), MString("str_a_b"));
    s->setBody1Name("a");
    s->setBody2Name("b");
    EXPECT_EQ(s->getBody1Name(), MString("a"));
    EXPECT_EQ(s->getBody2Name(), MString("b"));
    // These values are exact in binary floating point, so the three child plugs can be compared
    // without a tolerance.
    const float p[3] = {0.25f, -1.5f, 8.0f};
    s->setPosition(p);
    const MPlug position(s->thisMObject(), SceneStress::position);
    EXPECT_EQ(position.child(0).asFloat(), 0.25f);
    EXPECT_EQ(position.child(1).asFloat(), -1.5f);
    EXPECT_EQ(position.child(2).asFloat(), 8.0f);
}
