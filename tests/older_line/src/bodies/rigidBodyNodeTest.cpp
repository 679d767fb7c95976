// The older line's rigid-body node: its attribute table (keyable mass and
// material parameters, a centre of mass of three floats), the centre a user
// set kept when the body is made, the shape input's animation rule through
// the mesh's history, the velocities written back each frame and at a
// rewind, the draw that evaluates the node first, and the motion type that
// does not evaluate the active state again.
#include "support/RigidBodyScene.h"

#include "support/GlCalls.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"
#include "host/MBoundingBox.h"
#include "host/MFnAttribute.h"
#include "host/MFnMesh.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTransform.h"
#include "host/MFnUnitAttribute.h"
#include "src/bodies/PoseConversions.h"

#include <cmath>
#include <string>
#include <vector>

using namespace plugintest;

namespace {

// 2^-23: the value of `massCenter` that means "not set".
constexpr double kUnsetCentre = 1.1920928955078125e-7;

// Gives each test a fresh host scene with one solver in it, and two helpers for the three-float
// attributes. Bodies are wired to `solver` by the tests themselves, and in most of them the engine
// body comes into being at the first refresh() or draw, so attributes that shape it have to be set
// before that.
class OlderRigidBodyNode : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }

    // Reads the three children one by one. The attributes hold single-precision floats, so what
    // comes back is a float widened to double: an engine value in double precision has to be
    // rounded to float before the two can be compared exactly.
    static Mgc::MgcVector3 vectorOf(const MObject& node, const MObject& attribute)
    {
        const MPlug p(node, attribute);
        return Mgc::MgcVector3(p.child(0).asDouble(), p.child(1).asDouble(), p.child(2).asDouble());
    }
    // Writes through the child plugs, where the value is rounded to single precision. The tests
    // that read a value back with EXPECT_EQ use numbers such as 1.5, -0.5 or -0.125, which a float
    // holds without loss.
    static void setVector(const MObject& node, const MObject& attribute, const Mgc::MgcVector3& v)
    {
        const MPlug p(node, attribute);
        for (unsigned k = 0; k < 3; ++k)
            p.child(k).setValue(v[k]);
    }

    // Made in SetUp. A test that clears the scene has to fill it again before wiring a body, as
    // the old object went with the scene.
    MObject solver;
};

// Decides which checks a row gets. Message and MessageArray share one API type and differ in
// isArray(); FloatPoint is a compound of three floats, and Angle is a unit attribute, not a plain
// number.
enum class Kind { Mesh, Message, MessageArray, Bool, Int, Double, FloatPoint, Angle };

struct Row {
    const char* longName;
    const char* shortName;
    Kind kind;
    // Compared for the numeric, angle and float-point rows, and for the last of these with all
    // three children. It is not looked at for mesh and message rows, nor for the "ca_" triggers.
    double defaultValue;
    bool keyable, hidden, storable, connectable;
    // True asks for both limits, 0 and 1. False asks that the two limits are not both there, so an
    // attribute with a minimum alone still passes.
    bool unitRange;
};

// The older line's table; flags the table leaves to the host are the host's
// defaults (not keyable, not hidden, storable, connectable).
const Row kRows[] = {
    {"inCollisionShape", "incs", Kind::Mesh, 0, false, false, true, true, false},
    {"solver", "solv", Kind::Message, 0, false, true, true, true, false},
    {"fracture", "frac", Kind::Message, 0, false, false, true, true, false},
    {"transFbody", "tfb", Kind::Message, 0, false, false, true, true, false},
    {"fieldList", "afld", Kind::MessageArray, 0, false, false, true, true, false},
    {"selected", "sel", Kind::Bool, 0, false, true, false, true, false},
    {"enabled", "enb", Kind::Bool, 0, false, false, true, true, false},
    {"passive", "ac", Kind::Int, 0, true, false, true, true, false},
    {"firstHitActive", "fha", Kind::Bool, 0, false, false, true, true, false},
    {"isJaggy", "jag", Kind::Bool, 0, false, true, true, true, false},
    {"mass", "ma", Kind::Double, 0, true, false, true, true, false},
    {"massCenter", "cm", Kind::FloatPoint, kUnsetCentre, false, false, true, true, false},
    {"bounciness", "bou", Kind::Double, 0.3, true, false, true, true, true},
    {"friction", "fc", Kind::Double, 0.7, true, false, true, true, true},
    {"linearDamping", "ld", Kind::Double, 0.01, true, false, true, true, true},
    {"angularDamping", "ad", Kind::Double, 0.01, true, false, true, true, true},
    {"gapfactor", "gpf", Kind::Double, 0, false, false, true, true, true},
    {"initialVelocity", "inve", Kind::FloatPoint, 0, false, false, true, true, false},
    {"velocity", "vel", Kind::FloatPoint, 0, false, true, false, false, false},
    {"welocity", "wel", Kind::FloatPoint, 0, false, true, false, false, false},
    {"randomVX", "rvx", Kind::Int, 0, false, true, true, false, false},
    {"randomVY", "rvy", Kind::Int, 0, false, true, true, false, false},
    {"randomVZ", "rvz", Kind::Int, 0, false, true, true, false, false},
    {"initialSpin", "insp", Kind::FloatPoint, 0, false, false, true, true, false},
    {"randomWX", "rwx", Kind::Int, 0, false, true, true, false, false},
    {"randomWY", "rwy", Kind::Int, 0, false, true, true, false, false},
    {"randomWZ", "rwz", Kind::Int, 0, false, true, true, false, false},
    {"ca_rigidBody", "carb", Kind::Bool, 0, false, true, false, false, false},
    {"ca_rigidBodyParam", "carbp", Kind::Bool, 0, false, true, false, false, false},
    {"ca_activeState", "caas", Kind::Bool, 0, false, true, false, false, false},
    {"ca_rigidBodyDeform", "carbpd", Kind::Bool, 0, false, true, false, false, false},
    {"animatedTRS", "atrs", Kind::Bool, 0, false, true, false, false, false},
    {"hasZykKeys", "hpk", Kind::Bool, 0, false, true, true, false, false},
    {"animated", "anim", Kind::Bool, 0, false, true, false, true, false},
    {"affectForceFields", "aff", Kind::Bool, 0, false, false, true, true, false},
    {"ca_forceFields", "caff", Kind::Bool, 0, false, true, false, false, false},
    {"ca_centerMass", "cacm", Kind::Bool, 0, false, true, false, false, false},
    {"ca_selected", "ces", Kind::Bool, 0, false, true, false, false, false},
    {"usercommand", "use", Kind::Bool, 0, false, true, false, false, false},
    {"lastPosition", "pos0", Kind::FloatPoint, 0, false, true, false, false, false},
    {"lastRotation", "rot0", Kind::FloatPoint, 0, false, true, false, false, false},
    {"index", "idx", Kind::Int, -1, false, true, true, false, false},
    {"ca_index", "cidx", Kind::Bool, 0, false, true, false, false, false},
    {"keysTX", "ktx", Kind::Double, 0, false, true, true, true, false},
    {"keysTY", "kty", Kind::Double, 0, false, true, true, true, false},
    {"keysTZ", "ktz", Kind::Double, 0, false, true, true, true, false},
    {"keysRX", "krx", Kind::Angle, 0, false, true, true, true, false},
    {"keysRY", "kry", Kind::Angle, 0, false, true, true, true, false},
    {"keysRZ", "krz", Kind::Angle, 0, false, true, true, true, false},
    {"transFrame", "tfr", Kind::Int, 0, false, true, true, false, false},
};

}  // namespace

// Walks the table row by row and looks each attribute up by its long name on a bare node that is
// wired to no solver. The row's kind then chooses the type and default checks. An attribute
// changed on the node needs the same change in its row.
TEST_F(OlderRigidBodyNode, EveryAttributeAsTheOlderLineDeclaresIt)
{
    zykhost::TestMeshes::cube("box");
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p box", name));
    const MObject node = nodeNamed(name.asChar());
    const MFnDependencyNode fn(node);
    // A lower bound, not an equal count: the node may carry attributes that the table does not
    // list.
    ASSERT_EQ(fn.attributeCount() >= std::size(kRows), true);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.longName);
        const MObject attribute = fn.attribute(row.longName);
        // Ends the whole test at the first name not found, since the function sets below need a
        // real attribute; the trace names the row.
        ASSERT_FALSE(attribute.isNull());
        const MFnAttribute a(attribute);
        EXPECT_EQ(a.shortName(), row.shortName);
        EXPECT_EQ(a.isKeyable(), row.keyable);
        EXPECT_EQ(a.isHidden(), row.hidden);
        EXPECT_EQ(a.isStorable(), row.storable);
        EXPECT_EQ(a.isConnectable(), row.connectable);
        EXPECT_EQ(a.isArray(), row.kind == Kind::MessageArray);
        const MPlug plug(node, attribute);
        switch (row.kind) {
        // Checks that the attribute is typed, not which data type it takes.
        case Kind::Mesh: EXPECT_EQ(attribute.apiType(), MFn::kTypedAttribute); break;
        case Kind::Message:
        case Kind::MessageArray: EXPECT_EQ(attribute.apiType(), MFn::kMessageAttribute); break;
        case Kind::Angle:
            ASSERT_EQ(attribute.apiType(), MFn::kUnitAttribute);
            EXPECT_EQ(MFnUnitAttribute(attribute).unitType(), MFnUnitAttribute::kAngle);
            EXPECT_EQ(plug.asDouble(), row.defaultValue);
            break;
        case Kind::FloatPoint:
            // The exact comparison of the children also holds for `massCenter`: 2^-23 is a power
            // of two, so a float stores it unchanged.
            EXPECT_EQ(MFnNumericAttribute(attribute).unitType(), MFnNumericData::k3Float);
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(plug.child(k).asDouble(), row.defaultValue);
            break;
        default: {
            ASSERT_EQ(attribute.apiType(), MFn::kNumericAttribute);
            // Bool, Int and Double rows arrive here. The declared type matters for the exact
            // default below: 0.3 kept in a float would read back as about 0.300000012 and not
            // match the 0.3 of "bounciness".
            const MFnNumericData::Type type = row.kind == Kind::Bool  ? MFnNumericData::kBoolean
                                              : row.kind == Kind::Int ? MFnNumericData::kInt
                                                                      : MFnNumericData::kDouble;
            EXPECT_EQ(MFnNumericAttribute(attribute).unitType(), type);
            // A trigger read is a trigger run: its default is not what is read.
            if (std::string(row.longName).rfind("ca_", 0) != 0) {
                EXPECT_EQ(plug.asDouble(), row.defaultValue);
            }
        }
        }
        double lo = -1.0, hi = -1.0;
        const MFnNumericAttribute numeric(attribute);
        // The API type is tested first, so limits are asked of numeric attributes alone. Both
        // getMin and getMax have to succeed for the attribute to count as ranged.
        const bool ranged = attribute.apiType() == MFn::kNumericAttribute && numeric.getMin(lo) && numeric.getMax(hi);
        EXPECT_EQ(ranged, row.unitRange);
        if (row.unitRange) {
            EXPECT_EQ(lo, 0.0);
            EXPECT_EQ(hi, 1.0);
        }
    }
}

// Sets a key on six parameters and then asks the node once, with the parameter flag, whether it is
// animated; the answer speaks for the six together.
TEST_F(OlderRigidBodyNode, TheKeyableParametersTakeKeys)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    for (const char* param : {"passive", "mass", "bounciness", "friction", "linearDamping", "angularDamping"}) {
        SCOPED_TRACE(param);
        run("setKeyframe -t 1 -v 0.5 " + nameOf(s.rigid) + "." + param);
    }
    EXPECT_TRUE(s.body->isAnimated(rigidBodyNode::kParamsAnimated));
}

// The marker for "not set" is 2^-23 and not zero, so a user can put the centre at the origin and
// have it kept. The "origin" case guards that difference; "untouched" shows the marker being
// replaced by the mesh's centre.
TEST_F(OlderRigidBodyNode, OnlyTheUntouchedCentreIsReplacedWhenTheBodyIsMade)
{
    struct Case {
        const char* name;
        // When false, `massCenter` keeps its default and `userCentre` is not used.
        bool set;
        Mgc::MgcVector3 userCentre;
    };
    const Case cases[] = {
        {"untouched", false, Mgc::MgcVector3(0, 0, 0)},
        {"origin", true, Mgc::MgcVector3(0, 0, 0)},
        {"negative", true, Mgc::MgcVector3(-0.25, -0.5, -0.125)},
    };
    double x = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene, so the cubes are set three units apart, at x = 3, 6 and 9,
        // and do not overlap.
        x += 3.0;
        zykhost::TestMeshes::cube(c.name);
        run(MString("move ") + x + " 2 0 " + c.name);
        RigidBodyScene s = wireRigidBody(nodeNamed(c.name), solver);
        if (c.set)
            setVector(s.rigid, rigidBodyNode::massCenter, c.userCentre);
        // Makes the body. The user's centre has to be in the attribute by now, because this is the
        // step that decides between keeping it and writing the mesh's own.
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        const Mgc::MgcVector3 kept = vectorOf(s.rigid, rigidBodyNode::massCenter);
        if (c.set) {
            // The centre is in world space: the "origin" cube stands at (6, 2, 0), yet both the
            // attribute and the body's position are expected at (0, 0, 0).
            EXPECT_EQ(kept, c.userCentre);
            // The body's reference point went where the user put it.
            EXPECT_NEAR((body->getDyn().position - c.userCentre).Length(), 0.0, 1e-6);
        } else {
            // The mesh's centre, in single precision.
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(kept[k], static_cast<double>(static_cast<float>(body->getDyn().position[k])));
            // For the first case this is (3, 2, 0), where the cube was moved.
            EXPECT_NEAR((kept - Mgc::MgcVector3(x, 2, 0)).Length(), 0.0, 1e-6);
        }
    }
}

// Builds a chain from a driver transform through a matrix history into the box's mesh, then keys
// the driver. The box's own transform has no keys, so the shape input is the one thing that can
// report animation.
TEST_F(OlderRigidBodyNode, AMeshPlacedByAnAnimatedMatrixMakesTheShapeInputAnimated)
{
    // Joined to the node's name below to form the expected warning. The spelling is that of the
    // logged text and has to stay as it is for the match.
    const std::string keyedWarning = " cannot be active becouse it has already animation keys";
    zykhost::TestMeshes::cube("box");
    zykhost::TestMeshes::cube("source");
    run("createNode transform -n driver");
    MString history;
    ASSERT_TRUE(MGlobal::executeCommand("createNode matrixHistory", history));
    run("connectAttr " + nameOf(meshBelow(nodeNamed("source"))) + ".worldMesh[0] " + history + ".inputPolymesh");
    // A message attribute carries no data. It serves here as the link by which the mesh's history
    // leads back to the driver.
    run("addAttr -ln placement -at message driver");
    run("connectAttr driver.placement " + history + ".matrix");
    run("connectAttr " + history + ".output " + nameOf(meshBelow(nodeNamed("box"))) + ".inMesh");

    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    // A matrix history alone is not enough: as long as the driver has no keys, the input counts as
    // still.
    EXPECT_FALSE(s.body->isAnimated(rigidBodyNode::kShapeInputAnimated));
    run("setKeyframe -t 1 -v 0 -at translateX driver");
    run("setKeyframe -t 10 -v 3 -at translateX driver");
    EXPECT_TRUE(s.body->isAnimated(rigidBodyNode::kShapeInputAnimated));
    // The argument is a set of flags and one match suffices: the pair gives true here although the
    // transform flag alone, on the next line, gives false.
    EXPECT_TRUE(s.body->isAnimated(rigidBodyNode::kTransformAnimated | rigidBodyNode::kShapeInputAnimated));
    EXPECT_FALSE(s.body->isAnimated(rigidBodyNode::kTransformAnimated));

    // Made with "passive" 0 and without the plug-in's keys: keyed passive.
    scene().clearLog();
    // The body is made after the keys are set and the log is emptied, so the warning found below
    // comes from this refresh.
    s.body->refresh();
    ASSERT_NE(s.body->hardBody(), nullptr);
    EXPECT_EQ(s.body->passiveState(), 2);
    EXPECT_TRUE(s.body->hardBody()->isStatic());
    EXPECT_TRUE(
        contains(logged(LogEntry::Kind::Warning), "Object " + std::string(nameOf(s.rigid).asChar()) + keyedWarning));
}

// In contrast to the matrix history, a world mesh history counts as animated as soon as it is
// connected. Nothing in this scene has a key; the check before the connection shows that the plain
// cube does not count.
TEST_F(OlderRigidBodyNode, AWorldMeshHistoryInFrontOfTheMeshCountsAsAnimatedInput)
{
    zykhost::TestMeshes::cube("box");
    zykhost::TestMeshes::cube("source");
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    EXPECT_FALSE(s.body->isAnimated(rigidBodyNode::kShapeInputAnimated));
    MString history;
    ASSERT_TRUE(MGlobal::executeCommand("createNode worldMeshHistory", history));
    run("connectAttr " + nameOf(meshBelow(nodeNamed("source"))) + ".worldMesh[0] " + history + ".inMesh");
    run("connectAttr " + history + ".output " + nameOf(s.mesh) + ".inMesh");
    EXPECT_TRUE(s.body->isAnimated(rigidBodyNode::kShapeInputAnimated));
}

// Follows `velocity` and `welocity` through three stages: the start motion after the body is made,
// the body's own motion during playback, and the start motion again after going back to frame 1.
TEST_F(OlderRigidBodyNode, VelocitiesFollowTheBodyEachFrameAndComeBackAtARewind)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
    zykhost::TestMeshes::cube("box");
    // Starts high enough that the cube is still in free fall at frame 8, as the check for growing
    // speed needs.
    run("move 0 10 0 box");
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    const Mgc::MgcVector3 start(1.5, 0.0, -0.5);
    const Mgc::MgcVector3 startSpin(0.0, 2.0, 0.0);
    setVector(s.rigid, rigidBodyNode::initialVelocity, start);
    setVector(s.rigid, rigidBodyNode::initialSpin, startSpin);
    s.body->refresh();
    // Shown once (the attribute editor reads them): the start motion goes
    // into the body and the two outputs are up to date.
    EXPECT_EQ(vectorOf(s.rigid, rigidBodyNode::velocity), start);
    EXPECT_EQ(vectorOf(s.rigid, rigidBodyNode::welocity), startSpin);
    s.body->allocateCache(30);
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);

    // Frames are played in order, since each step builds on the one before. The comparisons begin
    // at frame 3, where `lastVy` of 0 already demands a downward velocity.
    setTime(1.0);
    setTime(2.0);
    double lastVy = 0.0;
    for (int frame = 3; frame <= 8; ++frame) {
        SCOPED_TRACE(frame);
        setTime(frame);
        const Mgc::MgcVector3 v = vectorOf(s.rigid, rigidBodyNode::velocity);
        const Mgc::MgcVector3 w = vectorOf(s.rigid, rigidBodyNode::welocity);
        for (unsigned k = 0; k < 3; ++k) {
            // The body computes in double precision and the output holds floats. Rounding the
            // body's value the same way allows an exact comparison, with no tolerance to hide a
            // value left from the previous frame.
            EXPECT_EQ(v[k], static_cast<double>(static_cast<float>(body->getDyn().velocity[k])));
            EXPECT_EQ(w[k], static_cast<double>(static_cast<float>(body->getDyn().angularVelocity[k])));
        }
        // Falling faster each frame.
        EXPECT_LT(v.y, lastVy);
        lastVy = v.y;
    }

    // Frame 1 is the start of the playback range, so this is the rewind. By now the cube has
    // gained downward speed, which must be gone from the output.
    setTime(1.0);
    EXPECT_NEAR((vectorOf(s.rigid, rigidBodyNode::velocity) - start).Length(), 0.0, 1e-6);
    EXPECT_NEAR((vectorOf(s.rigid, rigidBodyNode::welocity) - startSpin).Length(), 0.0, 1e-6);
}

// A body under a turned transform scaled flat keeps the transform's turn
// frame after frame, and its mesh stays on it though it lies away from the
// transform's pivot.
TEST_F(OlderRigidBodyNode, ABodyUnderATurnedTransformScaledFlatKeepsItsTurn)
{
    // One axis at a time is scaled to 0. The transform's matrix then has no inverse, so the turn
    // cannot depend on inverting it.
    for (const char* flat : {"1 0 1", "0 1 1", "1 1 0"}) {
        SCOPED_TRACE(flat);
        // Each scale gets its own scene. This drops the solver made in SetUp and the settings with
        // it, so the range and the solver are made again before the card.
        scene().clearScene();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
        makeSolver(&solver);
        const MObject transform = turnedScaledCard(flat);
        const MDagPath path = MFnDagNode(transform).dagPath();
        // Reads the turn from the scene at each call, so the same lambda serves before and after
        // the frames are played.
        const auto worldTurn = [&] {
            MQuaternion q;
            MFnTransform(path).getRotation(q, MSpace::kWorld);
            return q;
        };
        const MQuaternion turn = worldTurn();
        // A quaternion and its negative are the same turn, hence the absolute value: (0, 0, 0, 1)
        // and (0, 0, 0, -1) have a dot product of -1 and still pass. The tolerance of 1e-6 allows
        // a difference of roughly 0.16 degrees.
        const auto same = [](const MQuaternion& a, const MQuaternion& b) {
            return std::abs(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0) < 1e-6;
        };
        RigidBodyScene s = wireRigidBody(transform, solver, collisionShapeNode::kMesh);
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(same(hostQuaternion(body->getDyn().orientation), turn));
        const double startY = body->getDyn().position.y;

        for (double t : {1.0, 2.0, 3.0, 4.0})
            setTime(t);
        EXPECT_TRUE(same(worldTurn(), turn));
        EXPECT_TRUE(same(hostQuaternion(body->getDyn().orientation), turn));
        // The body's position is the mesh's centre and not the transform's pivot, so the local box
        // is taken to world space and its centre compared. Refitting the box to the axes after the
        // turn makes it larger but leaves its centre in place.
        MBoundingBox box = MFnDagNode(meshBelow(transform)).boundingBox();
        box.transformUsing(path.inclusiveMatrix());
        EXPECT_TRUE(MPoint(hostVector(body->getDyn().position)).isEquivalent(box.center(), 1e-5));
        EXPECT_LT(body->getDyn().position.y, startY) << "it falls";
    }
}

// The node is created bare, without solver or shape, so it has no body. A reset then has no start
// motion to hand over and must not write the outputs. The value (1, 2, 3) differs from the zero
// default of `initialVelocity`, so such a write would show.
TEST_F(OlderRigidBodyNode, ARewindOfANodeWithoutABodyLeavesTheVelocitiesAlone)
{
    zykhost::TestMeshes::cube("box");
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p box", name));
    const MObject node = nodeNamed(name.asChar());
    rigidBodyNode* rigid = userNodeOf<rigidBodyNode>(node);
    ASSERT_NE(rigid, nullptr);
    EXPECT_EQ(vectorOf(node, rigidBodyNode::velocity), Mgc::MgcVector3(0, 0, 0));
    setVector(node, rigidBodyNode::velocity, Mgc::MgcVector3(1, 2, 3));
    rigid->resetTransformToRest();
    EXPECT_EQ(vectorOf(node, rigidBodyNode::velocity), Mgc::MgcVector3(1, 2, 3));
}

// Drawing does two things here, evaluating the node and issuing GL calls, and the test separates
// them: wireframe style records no calls, yet the body exists afterwards and is in the world.
TEST_F(OlderRigidBodyNode, EveryDrawEvaluatesTheNodeFirstEvenInWireframeStyle)
{
    zykhost::TestMeshes::cube("box");
    run("move 0 2 0 box");
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    // engineBody() does not make the body, so it can be asked without spoiling the test: the node
    // is wired, but nothing has evaluated it yet.
    ASSERT_EQ(s.body->engineBody(), nullptr);
    zykhost::GlRecorder::clear();
    EXPECT_TRUE(drawingtest::drawnBy(s.rigid, M3dView::kWireFrame).empty());
    ASSERT_NE(s.body->engineBody(), nullptr);
    EXPECT_TRUE(activeWorld->containsBody(s.body->engineBody()));
    // The same node does record calls in flat shaded style, so the empty result above is due to
    // the style.
    EXPECT_FALSE(drawingtest::drawnBy(s.rigid, M3dView::kFlatShaded).empty());
    zykhost::GlRecorder::clear();
}

// With false as its second argument, setMotionType() writes the type to the attribute and the body
// but leaves the pending change of `enabled` alone. The body's place in the world tells whether
// the active state was evaluated.
TEST_F(OlderRigidBodyNode, AMotionTypeNotKeptIsWrittenWithoutEvaluatingTheActiveState)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);
    // Switched off but not evaluated: the active state would take it out of the world.
    MPlug(s.rigid, rigidBodyNode::enabled).setValue(false);
    s.body->setMotionType(2, false);
    EXPECT_EQ(MPlug(s.rigid, rigidBodyNode::passive).asInt(), 2);
    EXPECT_TRUE(body->isStatic());
    EXPECT_TRUE(activeWorld->containsBody(body));
    // Now the pending switch is carried out and the body leaves the world, which shows that it was
    // still waiting during the checks above.
    s.body->refresh();
    EXPECT_FALSE(activeWorld->containsBody(body));
}
