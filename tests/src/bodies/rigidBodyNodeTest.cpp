// The rigid-body node's attributes and state: a fresh node, its queries
// (selection, animation tests, volume), the locking of its parameters, the
// motion type and the keyed-body rules of the active state.
#include "support/RigidBodyScene.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"

#include <cmath>

using namespace plugintest;

namespace {

// Drives the rigid-body node through host commands and plug writes, then compares three views of
// the result: the node's plugs, its own queries, and the engine body with its membership of
// activeWorld. The fixture makes one solver per test, and most tests wire a cube to it. The usual
// path is to write plugs, call refresh() so that the node evaluates them, and only then read the
// engine side. The motion-type tests call setMotionType() directly instead, and some changes are
// also checked by whether they end the solver's cached mode.
class rigidBodyNodeTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    MObject solver;
};

}  // namespace

TEST_F(rigidBodyNodeTest, AFreshNodeHasNoBodyAndTheDefaults)
{
    zykhost::TestMeshes::cube("box");
    MString name;
    // A bare createNode wires neither mesh nor solver, so the node exists with no engine body
    // behind it, which is the state every expectation below describes.
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p box", name));
    const MObject node = nodeNamed(name.asChar());
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isActive());
    EXPECT_FALSE(body->isMassNegative());
    EXPECT_EQ(body->passiveState(), 0);
    EXPECT_FALSE(body->isEnabled());
    EXPECT_EQ(body->engineBody(), nullptr);
    // -1 stands for "no body in the world"; a made body has an index of 0 or more.
    EXPECT_EQ(MPlug(node, rigidBodyNode::index).asInt(), -1);
    // The default is exactly 2^-23, which binary floating point holds without rounding, so an
    // exact comparison works.
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(MPlug(node, rigidBodyNode::massCenter).child(k).asDouble(), 1.1920928955078125e-7);
    EXPECT_TRUE(body->offsetMatrix.isIdentity(0.0));
    EXPECT_EQ(body->cache.count, 0u);
    EXPECT_EQ(body->cache.positions, nullptr);
}

TEST_F(rigidBodyNodeTest, AMadeBodyIsActiveEnabledAndIndexedByTheWorld)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 2, 0), solver);
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(s.body->isActive());
    EXPECT_TRUE(s.body->isEnabled());
    // The world hands out the index and the node mirrors it in its plug, so both must agree once
    // the body is made.
    EXPECT_EQ(MPlug(s.rigid, rigidBodyNode::index).asInt(), static_cast<int>(body->info.getIndex()));
    EXPECT_GE(MPlug(s.rigid, rigidBodyNode::index).asInt(), 0);

    // Disabling takes the body out of the world but does not replace it: the pointer fetched above
    // is the one found in the world again after enabling.
    MPlug(s.rigid, rigidBodyNode::enabled).setValue(false);
    s.body->refresh();
    EXPECT_FALSE(activeWorld->containsBody(body));
    EXPECT_FALSE(s.body->isActive());
    MPlug(s.rigid, rigidBodyNode::enabled).setValue(true);
    s.body->refresh();
    EXPECT_TRUE(activeWorld->containsBody(body));
}

TEST_F(rigidBodyNodeTest, MassIsNegativeForAnInsideOutTriangleMesh)
{
    // The ordinary cube with the same mesh shape type is the control: it shows that the sign comes
    // from the winding of the faces and not from using a mesh shape.
    RigidBodyScene plain = makeCubeBody("box", MVector(0, 0, 0), solver, collisionShapeNode::kMesh);
    EXPECT_FALSE(plain.body->isMassNegative());
    RigidBodyScene inverted =
        wireRigidBody(zykhost::TestMeshes::invertedCube("inside"), solver, collisionShapeNode::kMesh);
    inverted.body->refresh();
    // An inside-out mesh still gets an engine body; its negative mass is reported, not refused.
    ASSERT_NE(inverted.body->engineBody(), nullptr);
    EXPECT_TRUE(inverted.body->isMassNegative());
}

TEST_F(rigidBodyNodeTest, SelectionCountsTheLocatorOrItsTransformUnlessAnotherLocatorIsSelected)
{
    // Two locators are needed: the body's, and a different plug-in locator under "other" that can
    // take precedence over a selected transform.
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    zykhost::TestMeshes::cube("other");
    MString cracker;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykCracker -p other", cracker));
    struct Case {
        const char* name;
        // The text is pasted behind "select -r", so names separated by a space are selected
        // together.
        std::string select;  // "" clears the selection
        bool selected;
    };
    const Case cases[] = {
        {"nothing selected", "", false},
        {"the body's transform", "box", true},
        {"the locator itself", std::string(nameOf(s.rigid).asChar()), true},
        {"another transform", "other", false},
        {"another plug-in locator and the body's transform", std::string(cracker.asChar()) + " box", false},
        {"the locator among other locators", std::string(cracker.asChar()) + " " + nameOf(s.rigid).asChar(), true},
    };
    // The last two cases differ only in what accompanies the cracker. With the body's transform
    // the answer is false, since a selected foreign locator makes transforms stop counting; with
    // the body's own locator it is true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.select.empty() ? MString("select -cl") : MString("select -r ") + c.select.c_str());
        EXPECT_EQ(s.body->isSelected(), c.selected);
    }
}

TEST_F(rigidBodyNodeTest, AnimationTestsLookWhereTheirBitsSay)
{
    // The argument of isAnimated() is a mask, and one matching place is enough: with only the
    // body's transform keyed, 3 (1 | 2) is true while 14 (2 | 4 | 8) is false.
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    // The group gives the body a parent that can be keyed separately, so keys on the transform and
    // keys above it can be told apart.
    run("group -n grp box");
    EXPECT_FALSE(s.body->isAnimated(1 | 2 | 4 | 8));
    EXPECT_FALSE(s.body->isTransformAnimated());

    // The body's own transform: bit 1, but not "above the transform".
    run("setKeyframe -t 1 -v 0 -at translateX box");
    EXPECT_TRUE(s.body->isAnimated(1));
    EXPECT_TRUE(s.body->isAnimated(3));
    EXPECT_FALSE(s.body->isAnimated(2 | 4 | 8));
    EXPECT_FALSE(s.body->isTransformAnimated());
    // What lies above it.
    run("setKeyframe -t 1 -v 0 -at translateY grp");
    EXPECT_TRUE(s.body->isTransformAnimated());

    // Parameters: bit 4.
    run("setKeyframe -t 1 -v 0.5 " + nameOf(s.rigid) + ".friction");
    EXPECT_TRUE(s.body->isAnimated(4));

    // History in front of the input mesh: bit 8.
    zykhost::TestMeshes::cube("source");
    MString history;
    ASSERT_TRUE(MGlobal::executeCommand("createNode worldMeshHistory", history));
    run("connectAttr " + nameOf(meshBelow(nodeNamed("source"))) + ".worldMesh[0] " + history + ".inMesh");
    // The history node already reads another mesh here, but it does not count until its output
    // drives this body's input mesh.
    EXPECT_FALSE(s.body->isAnimated(8));
    run("connectAttr " + history + ".output " + nameOf(s.mesh) + ".inMesh");
    EXPECT_TRUE(s.body->isAnimated(8));
}

TEST_F(rigidBodyNodeTest, LockingCoversTheEighteenUserParameters)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    const char* const parameters[] = {
        "enabled",  "passive",       "firstHitActive", "mass",      "massCenter",      "bounciness",
        "friction", "linearDamping", "angularDamping", "gapfactor", "initialVelocity", "initialSpin",
        "randomVX", "randomVY",      "randomVZ",       "randomWX",  "randomWY",        "randomWZ"};
    // The parameters are looked up by name, so renaming an attribute of the node breaks this list.
    const MFnDependencyNode fn(s.rigid);
    s.body->setParamsLocked(true);
    for (const char* p : parameters)
        EXPECT_TRUE(fn.findPlug(p).isLocked()) << p;
    // These two attributes stay editable while the others are locked, which shows that the lock
    // works from a chosen list and not on the whole node.
    EXPECT_FALSE(fn.findPlug("isJaggy").isLocked());
    EXPECT_FALSE(fn.findPlug("affectForceFields").isLocked());
    s.body->setParamsLocked(false);
    for (const char* p : parameters)
        EXPECT_FALSE(fn.findPlug(p).isLocked()) << p;
}

TEST_F(rigidBodyNodeTest, BecomingDynamicTakesAnInitialVelocityAboveTheTolerance)
{
    // The two speeds lie on either side of the tolerance: 0.001 is ignored and 0.01 is applied.
    struct Case {
        double vx;
        bool applied;
    };
    for (const Case& c : {Case{0.001, false}, Case{0.01, true}}) {
        SCOPED_TRACE(c.vx);
        // Clearing the scene also drops the solver made in SetUp, so each round needs a new one
        // before a body can be wired.
        scene().clearScene();
        makeSolver(&solver);
        RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
        HardBody* body = s.body->hardBody();
        MPlug(s.rigid, rigidBodyNode::initialVelocity).child(0).setValue(c.vx);
        MPlug(s.rigid, rigidBodyNode::initialSpin).child(1).setValue(c.vx);
        // The sevens are markers on axes that the initial values do not use. At 0.001 both
        // survive; at 0.01 the whole vectors are replaced, so velocity becomes (0.01, 0, 0) and
        // the spin's z falls to 0.
        body->setVelocity(Mgc::MgcVector3(0, 7, 0));
        body->setAngularVelocity(Mgc::MgcVector3(0, 0, 7));
        s.body->setMotionType(0, true);
        // The expected x goes through float because the initial velocity reaches the body in
        // single precision, and 0.01 as a float differs from 0.01 as a double.
        EXPECT_EQ(body->getDyn().velocity,
                  c.applied ? Mgc::MgcVector3(static_cast<float>(c.vx), 0, 0) : Mgc::MgcVector3(0, 7, 0));
        EXPECT_EQ(body->getDyn().angularVelocity[2], c.applied ? 0.0 : 7.0);
        EXPECT_FALSE(body->isStatic());
    }
}

TEST_F(rigidBodyNodeTest, AMotionTypeNotKeptIsWrittenAndTheActiveStateEvaluated)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    HardBody* body = s.body->hardBody();
    // With false as the second argument the state is written to the node, so passiveState()
    // follows without a refresh. State 2 makes the body static yet leaves it in the world.
    s.body->setMotionType(2, false);
    EXPECT_EQ(s.body->passiveState(), 2);
    EXPECT_TRUE(body->isStatic());
    EXPECT_TRUE(activeWorld->containsBody(body));
    s.body->setMotionType(0, false);
    EXPECT_EQ(s.body->passiveState(), 0);
    EXPECT_FALSE(body->isStatic());
}

TEST_F(rigidBodyNodeTest, AnAnimatedBodyWithoutItsOwnKeysStaysKeyedPassive)
{
    // The whole message is compared, so this text has to match the node's warning letter for
    // letter.
    const std::string keyedWarning = " cannot be active becouse it has already animation keys";
    zykhost::TestMeshes::cube("box");
    // The keys exist before the body is wired, so its first evaluation already finds an animated
    // transform that is not marked as keyed by the plug-in.
    run("setKeyframe -t 1 -v 0 -at translateX box");
    run("setKeyframe -t 10 -v 5 -at translateX box");
    scene().clearLog();
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    s.body->refresh();
    const std::string warning = "Object " + std::string(nameOf(s.rigid).asChar()) + keyedWarning;
    // Comparing the whole list also proves that the warning is given once and not repeated by
    // wiring and refresh together.
    EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{warning});
    EXPECT_EQ(s.body->passiveState(), 2);
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isStatic());

    // A command asks for it to become dynamic: refused again.
    scene().clearLog();
    // The flag marks the next change as coming from a command. It must be set before the refresh,
    // which uses it up: it reads false again afterwards.
    MPlug(s.rigid, rigidBodyNode::usercommand).setValue(true);
    MPlug(s.rigid, rigidBodyNode::passive).setValue(0);
    s.body->refresh();
    EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{warning});
    EXPECT_EQ(s.body->passiveState(), 2);
    EXPECT_FALSE(MPlug(s.rigid, rigidBodyNode::usercommand).asBool());

    // First-hit activation is refused whoever asks.
    scene().clearLog();
    // usercommand is already false at this point, so this refusal does not depend on it.
    MPlug(s.rigid, rigidBodyNode::firstHitActive).setValue(true);
    s.body->refresh();
    EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{warning});
    EXPECT_FALSE(s.body->isFirstHitActive());

    // Set back to dynamic without a command: it becomes dynamic.
    MPlug(s.rigid, rigidBodyNode::passive).setValue(0);
    s.body->refresh();
    EXPECT_EQ(s.body->passiveState(), 0);
    EXPECT_FALSE(body->isStatic());

    // With the plug-in's own keys it may be active from the start.
    zykhost::TestMeshes::cube("keyed");
    run("setKeyframe -t 1 -v 0 -at translateX keyed");
    RigidBodyScene own = wireRigidBody(nodeNamed("keyed"), solver);
    // Set before the refresh, so that the evaluation already knows the keys belong to the plug-in
    // and leaves the body dynamic.
    MPlug(own.rigid, rigidBodyNode::hasZykKeys).setValue(true);
    own.body->refresh();
    EXPECT_EQ(own.body->passiveState(), 0);
    EXPECT_FALSE(own.body->hardBody()->isStatic());
}

TEST_F(rigidBodyNodeTest, FirstHitActivationSetsTheEngineFlag)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    HardBody* body = s.body->hardBody();
    MPlug(s.rigid, rigidBodyNode::firstHitActive).setValue(true);
    s.body->refresh();
    // The plug is mirrored in one bit of the engine flags, hence the mask; the second half checks
    // that the bit is cleared again.
    EXPECT_TRUE(body->getFlags() & HardBody::FirstHit);
    MPlug(s.rigid, rigidBodyNode::firstHitActive).setValue(false);
    s.body->refresh();
    EXPECT_FALSE(body->getFlags() & HardBody::FirstHit);
}

TEST_F(rigidBodyNodeTest, ParameterChangesEndBakeCachedMode)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    // Four rounds: each input is written once as a plain edit and once as a command. Cached mode
    // is switched on again every time, because the round before has ended it.
    for (const MObject* input : {&rigidBodyNode::affectForceFields, &rigidBodyNode::massCenter})
        for (bool command : {false, true}) {
            MPlug(solver, zykSolverNode::cachedMode).setValue(true);
            MPlug(s.rigid, rigidBodyNode::usercommand).setValue(command);
            if (input == &rigidBodyNode::affectForceFields)
                MPlug(s.rigid, *input).setValue(command);
            else
                MPlug(s.rigid, *input).child(0).setValue(command ? 0.1 : 0.2);
            s.body->refresh();
            EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
        }
    // The last value written to this plug was true, in the command round, and the node's member
    // must have followed it.
    EXPECT_TRUE(s.body->affectsForceFields);
    // A command's change of the mass ends it through the parameter push.
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);
    MPlug(s.rigid, rigidBodyNode::usercommand).setValue(true);
    MPlug(s.rigid, rigidBodyNode::mass).setValue(9.0);
    s.body->refresh();
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
    // The parameter push also consumes the command flag, so the next edit counts as a plain one.
    EXPECT_FALSE(MPlug(s.rigid, rigidBodyNode::usercommand).asBool());
}

TEST_F(rigidBodyNodeTest, TheLocatorHasAFixedUnitBox)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    const MBoundingBox box = s.body->boundingBox();
    EXPECT_EQ(box.min(), MPoint(-1, -1, -1));
    EXPECT_EQ(box.max(), MPoint(1, 1, 1));
    // The node offers a box and yet answers that it is not bounded; the two answers are
    // independent.
    EXPECT_FALSE(s.body->isBounded());
}

TEST_F(rigidBodyNodeTest, InitialVelocityAndSpinReachTheBodyAndItsStartState)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    HardBody* body = s.body->hardBody();
    MPlug(s.rigid, rigidBodyNode::initialVelocity).child(2).setValue(3.0);
    MPlug(s.rigid, rigidBodyNode::initialSpin).child(0).setValue(-2.0);
    // Switched on after both writes, so it is the evaluation that follows, and not the writes
    // themselves, that must end it. There is no refresh() here: reading the output plugs brings
    // the values up to date.
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);
    EXPECT_EQ(MPlug(s.rigid, rigidBodyNode::velocity).child(2).asDouble(), 3.0);
    EXPECT_EQ(MPlug(s.rigid, rigidBodyNode::welocity).child(0).asDouble(), -2.0);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0, 0, 3));
    // The start state must take the values as well as the current one, or a return to the start
    // would lose them.
    EXPECT_EQ(body->getDynInit().velocity, Mgc::MgcVector3(0, 0, 3));
    EXPECT_EQ(body->getDynInit().angularVelocity.x, -2.0);
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
}

TEST_F(rigidBodyNodeTest, TheIndexAttributeIsPushedIntoTheBody)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    // The index also travels the other way: the world fills the plug when the body is made, and a
    // value written to the plug replaces the body's own.
    MPlug(s.rigid, rigidBodyNode::index).setValue(41);
    s.body->refresh();
    EXPECT_EQ(s.body->hardBody()->info.getIndex(), 41u);
}

TEST_F(rigidBodyNodeTest, TheConnectedClusterIsTheClusterFeedingTheFracturePlug)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    EXPECT_TRUE(s.body->connectedCluster().isNull());
    MString cluster, fracture;
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", cluster));
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", fracture));
    // Both nodes get a message attribute of the same name, so that only the type of the source
    // node can tell a cluster from a fracture body.
    for (const MString& node : {cluster, fracture})
        run("addAttr -ln fragments -at message " + node);
    run("connectAttr " + fracture + ".fragments " + nameOf(s.rigid) + ".fracture");
    EXPECT_TRUE(s.body->connectedCluster().isNull());  // a fracture body is no cluster
    // -f replaces the fracture body's connection, since an input plug takes a single source.
    run("connectAttr -f " + cluster + ".fragments " + nameOf(s.rigid) + ".fracture");
    EXPECT_EQ(s.body->connectedCluster(), nodeNamed(cluster.asChar()));
    EXPECT_EQ(s.body->collisionShapeObject(), s.collision);
}
