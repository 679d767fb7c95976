// The cracker locator: its attributes, the cracker body built from the
// collision mesh (kind, material, mass, serial numbers, pose relation, the
// world's cracker list), the cracker that deletes itself without a shape,
// world membership, index and centre of mass, release and rebuild, the
// rebuild after a scene is opened, and its draw.
#include "support/CrackerScene.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PrivateWorld.h"
#include "host/MDagPath.h"
#include "host/MFnAttribute.h"
#include "host/MTransformationMatrix.h"
#include "host/OutputCapture.h"
#include "host/core/DrawPass.h"
#include "host/core/SceneFile.h"
#include "support/GlCalls.h"
#include "support/TempFiles.h"

#include <string>
#include <vector>

using namespace plugintest;
using zykhost::GlCall;
using zykhost::GlRecorder;

namespace {

// Builds crackers on small test meshes and checks how the locator turns its mesh into an engine
// body, keeps that body in step with its plugs and lets it go again. Inputs are set on plugs, and
// the node acts on them when the matching ca_ plug is read or evaluateAll runs, so a test has to
// pull before it looks at the body. The body is then checked against the plugs, the node's own
// fields and the world's cracker list. The world, the displaySelectedOnly flag and the recorded GL
// calls are global state that outlives a single test.
class zykCrackerNodeTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolver(&solverNode);
        displaySelectedOnly = false;
    }
    // Runs even when a test stops early at a failed ASSERT, so a flag left on or old GL calls
    // cannot reach the next test.
    void TearDown() override
    {
        displaySelectedOnly = false;
        GlRecorder::clear();
        PluginTestHost::TearDown();
    }

    // Goes through activeWorld on each call, so it needs a world to be set. A world of another
    // class would make the cast to a reference throw.
    static const PrivateWorld::BodyList& crackerList()
    {
        return dynamic_cast<PrivateWorld&>(*activeWorld).getCrackerBodies();
    }
    static bool inCrackerList(HardBody* body) { return crackerList().contains(body); }
    // The exclusive matrix leaves out the locator itself and gives the world matrix of the
    // transform above it. This is the W that the body's pose is derived from.
    static MMatrix parentMatrix(const CrackerScene& s)
    {
        MDagPath path;
        MFnDagNode(s.locator).getPath(path);
        return path.exclusiveMatrix();
    }
    static std::vector<GlCall> drawn(const CrackerScene& s, M3dView::DisplayStyle style = M3dView::kFlatShaded)
    {
        return drawingtest::drawnBy(s.locator, style);
    }

    MObject solverNode;
    zykSolverNode* solver = nullptr;
};

}  // namespace

TEST_F(zykCrackerNodeTest, AttributesWithTheirNamesDefaultsAndFlags)
{
    zykhost::TestMeshes::cube("ball");
    MString name;
    // The node is created bare, with no shape or solver wired, so the defaults are seen before a
    // build has written to them.
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykCracker -p ball", name));
    const MObject node = nodeNamed(name.asChar());
    struct Row {
        const char* longName;
        const char* shortName;
        double value;  // default (first component of a compound)
        bool hidden, keyable, storable, connectable;
    };
    // This is 2 to the power of -23, the float epsilon. As a power of two it is exact in both
    // float and double, so it can be compared with EXPECT_EQ after passing through either type.
    const double unset = 1.1920928955078125e-7;
    const Row rows[] = {
        {"type", "tp", 0, false, false, true, true},
        {"inCollisionShape", "incs", 0, false, false, true, true},
        {"solver", "solv", 0, true, false, true, true},
        {"selected", "sel", 0, true, false, false, true},
        {"enabled", "enb", 0, false, false, true, true},
        {"size", "sz", 1, false, false, true, true},
        {"multiplier", "mt", 1, false, false, true, true},
        {"multrand", "mrn", 0, false, false, true, true},
        {"impulseDir", "imd", 0, false, false, true, true},
        {"massCenter", "cm", unset, true, false, true, true},
        {"ca_cracker", "cacr", 0, true, false, false, false},
        {"ca_crackerParam", "cacp", 0, true, false, false, false},
        {"ca_size", "caz", 0, true, false, false, false},
        {"ca_enabled", "caas", 0, true, false, false, false},
        {"animatedTRS", "atrs", 0, true, false, false, false},
        {"ca_centerMass", "cacm", 0, true, false, false, false},
        {"ca_selected", "ces", 0, true, false, false, false},
        {"usercommand", "use", 0, true, false, false, false},
        {"index", "idx", -1, true, false, true, false},
        {"ca_index", "cidx", 0, true, false, false, false},
    };
    const MFnDependencyNode fn(node);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.longName);
        const MObject attribute = fn.attribute(r.longName);
        ASSERT_FALSE(attribute.isNull());
        // The short name has to lead to the same attribute object, not just to some attribute.
        EXPECT_EQ(fn.attribute(r.shortName), attribute);
        const MFnAttribute a(attribute);
        EXPECT_EQ(a.isHidden(), r.hidden);
        EXPECT_EQ(a.isKeyable(), r.keyable);
        EXPECT_EQ(a.isStorable(), r.storable);
        EXPECT_EQ(a.isConnectable(), r.connectable);
        // Defaults of the inputs (reading a trigger would compute it).
        const std::string longName = r.longName;
        const MPlug plug = fn.findPlug(r.longName);
        // Compounds such as impulseDir and massCenter have no single number to read, so their
        // first child stands for them.
        if (plug.numChildren() == 3) {
            // Searching backwards from position 0 matches a prefix and nothing else: "ca_size" is
            // skipped while "size" is read. The value column of skipped rows is never compared.
            // The two connection inputs are left out as well.
            EXPECT_EQ(plug.child(0).asDouble(), r.value);
        } else if (longName.rfind("ca_", 0) != 0 && longName != "inCollisionShape" && longName != "solver") {
            EXPECT_EQ(plug.asDouble(), r.value);
        }
    }
    // The impulse types.
    MPlug type = fn.findPlug("type");
    for (int value : {0, 1, 2}) {
        EXPECT_TRUE(type.setValue(value));
        EXPECT_EQ(type.asInt(), value);
    }
    // A locator with the fixed unit box, drawn without a body.
    zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(node);
    ASSERT_NE(cracker, nullptr);
    EXPECT_FALSE(cracker->isBounded());
    // The box includes its border: the corner (1, 1, 1) counts as inside, while 1.01 on one axis
    // is already outside.
    EXPECT_TRUE(cracker->boundingBox().contains(MPoint(1, 1, 1)));
    EXPECT_FALSE(cracker->boundingBox().contains(MPoint(1.01, 0, 0)));
    EXPECT_EQ(cracker->engineBody(), nullptr);
    EXPECT_FALSE(cracker->isEnabled());
}

TEST_F(zykCrackerNodeTest, BuildMakesAStaticCapsuleInTheWorldsCrackerList)
{
    const MObject ball = zykhost::TestMeshes::cube("ball");
    // A different value on each axis makes swapped components show up in the position checks.
    run("move 2 3 4 ball");
    run("rotate 0 30 0 ball");
    CrackerScene s = makeCracker(ball, solverNode);
    ASSERT_NE(s.cracker, nullptr);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getType(), eHBodyType::ZykCrackerBody);
    EXPECT_TRUE(body->isStatic());
    EXPECT_TRUE(inCrackerList(body));
    EXPECT_EQ(crackerList().count, 1);
    EXPECT_EQ(activeWorld->getNumberOfBodies(), 0) << "crackers are kept apart from the bodies";
    // The tolerance is relative because the mass is worked out from the mesh's volume and may
    // carry rounding; the two coefficients below are compared exactly.
    EXPECT_NEAR(body->getMass(), 500.0, 500.0 * 1e-6);
    EXPECT_EQ(body->getRestitutionCoeff(), 0.3);
    EXPECT_EQ(body->getFrictionCoeff(), 0.7);
    EXPECT_EQ(std::string(body->info.getName()), nameOf(s.locator).asChar());
    EXPECT_EQ(s.cracker->serialNumber, 1);
    EXPECT_EQ(body->info.bodyId, 1);

    EXPECT_TRUE(MPlug(s.locator, zykCrackerNode::enabled).asBool());
    EXPECT_TRUE(s.cracker->isEnabled());
    EXPECT_FALSE(MPlug(s.locator, zykCrackerNode::usercommand).asBool());
    EXPECT_TRUE(MPlug(s.locator, zykCrackerNode::ca_cracker).asBool());
    // The world gives crackers no index.
    EXPECT_EQ(MPlug(s.locator, zykCrackerNode::index).asInt(), -1);

    // Centred on the cube, turned with its transform; massCenter written.
    const Mgc::MgcVector3 p = body->getDyn().position;
    EXPECT_NEAR(p.x, 2.0, 1e-6);
    EXPECT_NEAR(p.y, 3.0, 1e-6);
    EXPECT_NEAR(p.z, 4.0, 1e-6);
    const MPlug centre(s.locator, zykCrackerNode::massCenter);
    EXPECT_NEAR(centre.child(0).asDouble(), p.x, 1e-6);
    EXPECT_NEAR(centre.child(1).asDouble(), p.y, 1e-6);
    EXPECT_NEAR(centre.child(2).asDouble(), p.z, 1e-6);
    // inverse(offset) * W is the body's pose.
    const MTransformationMatrix pose(s.cracker->offsetMatrix.inverse() * parentMatrix(s));
    const MVector t = pose.getTranslation();
    EXPECT_NEAR(t.x, p.x, 1e-9);
    EXPECT_NEAR(t.y, p.y, 1e-9);
    EXPECT_NEAR(t.z, p.z, 1e-9);
    const MQuaternion q = pose.rotation();
    const Mgc::Quaternion& r = body->getDyn().orientation;
    // A quaternion and its negative describe the same turn, so the absolute value of their dot
    // product is compared with 1 instead of comparing components.
    EXPECT_NEAR(std::abs(q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z), 1.0, 1e-6);
    // The collision shape's mesh was freed once the body was made.
    EXPECT_EQ(s.cracker->engineBody(), body);
    // The build already fills both the current and the rest translation. They are stored as
    // floats, and small whole numbers are exact there, so no tolerance is needed.
    EXPECT_EQ(s.cracker->translation[0], 2.0f);
    EXPECT_EQ(s.cracker->restTranslation[2], 4.0f);
}

TEST_F(zykCrackerNodeTest, SerialNumbersRunOneThreeFiveApartFromRigidBodies)
{
    const int expected[3] = {1, 3, 5};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "c" + std::to_string(i);
        CrackerScene s = makeCracker(zykhost::TestMeshes::cube(name.c_str()), solverNode);
        ASSERT_NE(s.cracker->engineBody(), nullptr);
        EXPECT_EQ(s.cracker->serialNumber, expected[i]);
        EXPECT_EQ(s.cracker->engineBody()->info.bodyId, expected[i]);
        // The rigid body is made between the first and second cracker. With one common counter,
        // either it would not get 1 or the next cracker would not get 3.
        if (i == 0) {
            RigidBodyScene rigid = makeCubeBody("rigid", MVector(5, 0, 0), solverNode);
            EXPECT_EQ(rigid.body->serialNumber, 1);
        }
    }
    EXPECT_EQ(crackerList().count, 3);
}

TEST_F(zykCrackerNodeTest, MassFromTheVolumeOfTheCollisionMesh)
{
    struct Case {
        const char* name;
        const char* mesh;  // "cube", "inverted" or "flat"
        bool fitUnits;
        double mass;
        const char* warning;  // after "body <node name>"
    };
    // Without fitted units the mass is 500 per unit of volume: volume 1 gives 500 and volume 2
    // gives 1000. With fitted units the same volume 2 gives 15. An inverted cube has a negative
    // signed volume, so its mass is turned positive and a warning is logged. A flat mesh has
    // volume 0 and falls back to mass 1, also with a warning.
    const Case cases[] = {
        {"unit cube", "cube", false, 500.0, nullptr},
        {"cube of volume 2 with units fitted", "cube2", true, 15.0, nullptr},
        {"cube of volume 2", "cube2", false, 1000.0, nullptr},
        {"inverted cube", "inverted", false, 500.0, " mass negative"},
        {"flat pentagon", "flat", false, 1.0, " has no volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLog();
        // Has to be set before the cracker is built, since the mass is worked out during the
        // build.
        MPlug(solverNode, zykSolverNode::fitUnitsToMayaScale).setValue(c.fitUnits);
        const std::string mesh = c.mesh;
        MObject transform;
        // The second argument scales the cube's edge: the cube root of 2 is about 1.26, and 1.26
        // cubed gives the volume of 2 that the table names.
        if (mesh == "cube")
            transform = zykhost::TestMeshes::cube("shape");
        else if (mesh == "cube2")
            transform = zykhost::TestMeshes::cube("shape", std::cbrt(2.0));
        else if (mesh == "inverted")
            transform = zykhost::TestMeshes::invertedCube("shape");
        else
            transform = zykhost::TestMeshes::ngon("shape", 5);
        run("move 1 2 3 shape");
        CrackerScene s = makeCracker(transform, solverNode);
        HardBody* body = s.cracker->engineBody();
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->getMass(), c.mass, 1e-6 * c.mass);
        // The log was emptied at the start of the row, so rows without an expected warning can
        // demand that there is none at all.
        const std::vector<std::string> warnings = logged(LogEntry::Kind::Warning);
        if (c.warning) {
            EXPECT_TRUE(contains(warnings, "body " + std::string(nameOf(s.locator).asChar()) + c.warning));
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        // A centre of mass weighted by volume would divide by zero here, so the expected centre
        // comes from the vertices instead.
        if (mesh == "flat") {
            // Centred at the mean of the pentagon's vertices.
            const Mgc::MgcVector3 p = body->getDyn().position;
            EXPECT_NEAR(p.x, 1.0, 1e-6);
            EXPECT_NEAR(p.y, 2.0, 1e-6);
            EXPECT_NEAR(p.z, 3.0, 1e-6);
        }
        // The locator lies under the transform and would go with it, so the transform is deleted
        // last. Clearing all three also frees the name "shape" for the next row.
        ASSERT_TRUE(MGlobal::deleteNode(s.locator));
        ASSERT_TRUE(MGlobal::deleteNode(s.collision));
        ASSERT_TRUE(MGlobal::deleteNode(transform));
    }
}

TEST_F(zykCrackerNodeTest, CrackerWithoutAUsableShapeDeletesItselfOnIdle)
{
    struct Case {
        const char* name;
        const char* wiring;  // "none": no shape; "mesh": a mesh wired straight in
        std::string printed;
    };
    const Case cases[] = {
        {"nothing connected", "none", ""},
        {"a mesh instead of a collision shape", "mesh", "crackerNode connected to a non-collision shape node!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zykhost::TestMeshes::cube("ball");
        MString name;
        ASSERT_TRUE(MGlobal::executeCommand("createNode zykCracker -p ball", name));
        const MObject locator = nodeNamed(name.asChar());
        if (std::string(c.wiring) == "mesh")
            run("connectAttr ballShape.worldMesh[0] " + name + ".inCollisionShape");
        zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(locator);
        // Capturing starts after the wiring, so the text compared is what the evaluation prints.
        OutputCapture capture;
        cracker->evaluateAll();
        EXPECT_EQ(capture.out(), c.printed);
        EXPECT_EQ(cracker->engineBody(), nullptr);
        // The node does not delete itself during its own evaluation; it queues a command for the
        // idle loop. Until the queue is flushed the node still exists, which is why the pointer
        // could be used just above.
        ASSERT_EQ(scene().idleQueue().size(), 1u);
        // The full path in quotes names exactly this node, even if another one elsewhere in the
        // scene has the same short name.
        EXPECT_EQ(scene().idleQueue().front(), "delete \"|ball|" + name + "\"");
        // The deletion happens here, so the cracker pointer must not be used from this point on.
        scene().flushIdle();
        EXPECT_TRUE(nodeNamed(name.asChar()).isNull());
        ASSERT_TRUE(MGlobal::deleteNode(nodeNamed("ball")));
    }

    // A cracker that has its body keeps it when its shape goes.
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("rock"), solverNode);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    // Unlike the rows above, this cracker already has a body when the shape is missing. The body
    // stays the same object and no deletion is queued.
    run("disconnectAttr " + nameOf(s.collision) + ".outCollisionShape " + nameOf(s.locator) + ".inCollisionShape");
    s.cracker->evaluateAll();
    EXPECT_EQ(s.cracker->engineBody(), body);
    EXPECT_TRUE(scene().idleQueue().empty());
}

TEST_F(zykCrackerNodeTest, EnabledPutsTheBodyOnceIntoTheCrackerListOrTakesItOut)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    MPlug enabled(s.locator, zykCrackerNode::enabled);
    bool pulled = false;
    // Each value comes twice in a row. The second "on" must not add the body again (the count
    // stays 1), and the second "off" must cope with a body that is no longer listed. The last pair
    // checks that the body can come back.
    for (bool on : {true, true, false, false, true, true}) {
        SCOPED_TRACE(on);
        enabled.setValue(on);
        // Reading the trigger makes the node act on the new value; the list is checked after that.
        MPlug(s.locator, zykCrackerNode::ca_enabled).getValue(pulled);
        EXPECT_EQ(crackerList().count, on ? 1 : 0);
        EXPECT_EQ(inCrackerList(body), on);
        EXPECT_EQ(s.cracker->isEnabled(), on);
    }
    // Without a world the plugs are still written.
    HardBody* keep = body;
    PublicWorld* world = activeWorld;
    activeWorld = nullptr;
    enabled.setValue(false);
    MPlug(s.locator, zykCrackerNode::ca_enabled).getValue(pulled);
    EXPECT_FALSE(enabled.asBool());
    // The world has to be back before the next line, because inCrackerList goes through
    // activeWorld.
    activeWorld = world;
    EXPECT_TRUE(inCrackerList(keep)) << "the world was not reached";
}

TEST_F(zykCrackerNodeTest, IndexInputSetsTheBodysIndexWhateverItsValue)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    bool pulled = false;
    // The value is passed on without a range check: -1 arrives as 4294967295 in the body's
    // unsigned index, which is what the cast below expects.
    for (int value : {7, -1, 0}) {
        MPlug(s.locator, zykCrackerNode::index).setValue(value);
        MPlug(s.locator, zykCrackerNode::ca_index).getValue(pulled);
        EXPECT_EQ(body->info.getIndex(), static_cast<uint32_t>(value));
    }
}

TEST_F(zykCrackerNodeTest, UsersCentreOfMassIsKeptAndMovesTheBody)
{
    // A centre in the negative octant is the user's, not the unset default.
    const MObject ball = zykhost::TestMeshes::cube("ball");
    run("move 1 1 1 ball");
    // Wires the nodes without evaluating them, so the centre can be written before the body is
    // built. makeCracker would have built the body already, around the cube's own centre.
    CrackerScene s = wireCracker(ball, solverNode);
    MPlug centre(s.locator, zykCrackerNode::massCenter);
    // The cube's own centre is (1, 1, 1), so these values cannot be confused with a centre
    // computed from the mesh.
    const double user[3] = {-3.0, -2.0, -1.0};
    for (unsigned k = 0; k < 3; ++k)
        centre.child(k).setValue(user[k]);
    MPlug(s.locator, zykCrackerNode::usercommand).setValue(true);
    s.cracker->evaluateAll();
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(centre.child(k).asDouble(), user[k]);
    // The body's reference point moved there; the pose relation follows it.
    const Mgc::MgcVector3 p = body->getDyn().position;
    EXPECT_NEAR(p.x, -3.0, 1e-6);
    EXPECT_NEAR(p.y, -2.0, 1e-6);
    EXPECT_NEAR(p.z, -1.0, 1e-6);
    // The offset between transform and body has to include the shift of centre, or the body would
    // jump back to the mesh's centre the next time its pose is derived from the transform.
    const MVector t = MTransformationMatrix(s.cracker->offsetMatrix.inverse() * parentMatrix(s)).getTranslation();
    EXPECT_NEAR(t.x, -3.0, 1e-6);
    EXPECT_NEAR(t.y, -2.0, 1e-6);
    EXPECT_NEAR(t.z, -1.0, 1e-6);
    // The start state holds the new centre.
    EXPECT_NEAR(body->getDynInit().position.x, -3.0, 1e-6);
}

TEST_F(zykCrackerNodeTest, ShapeRebuildReleasesTheBodyAndTheNextEvaluationMakesANewOne)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    ASSERT_NE(s.cracker->engineBody(), nullptr);
    run("setAttr " + nameOf(s.collision) + ".type 6");
    MObject pulled;
    // Setting the attribute does not rebuild the shape by itself; reading the output does. As part
    // of that rebuild the cracker connected to the shape loses its body and its place in the list.
    MPlug(s.collision, collisionShapeNode::outCollisionShape).getValue(pulled);
    EXPECT_EQ(s.cracker->engineBody(), nullptr);
    EXPECT_EQ(crackerList().count, 0);
    EXPECT_FALSE(s.cracker->isEnabled());

    s.cracker->evaluateAll();
    ASSERT_NE(s.cracker->engineBody(), nullptr);
    // The number of a released body is not used again: the first build took 1, so the second takes
    // 3.
    EXPECT_EQ(s.cracker->serialNumber, 3);
    EXPECT_TRUE(inCrackerList(s.cracker->engineBody()));
}

TEST_F(zykCrackerNodeTest, RemovingTheNodeReleasesItsBody)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    ASSERT_EQ(crackerList().count, 1);
    // Deleting the node has to take its body out of the world too, or the list would keep an entry
    // without an owner. The scene struct still holds the old pointer, which must not be used after
    // this.
    ASSERT_TRUE(MGlobal::deleteNode(s.locator));
    EXPECT_EQ(crackerList().count, 0);
}

TEST_F(zykCrackerNodeTest, SizeChangeRefitsTheCapsuleToTheMeshAsItIsNow)
{
    const MObject ball = zykhost::TestMeshes::cube("ball");
    CrackerScene s = makeCracker(ball, solverNode);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);
    // Kept from before the scaling, as the base for both comparisons below.
    const double radius = body->getCapsule(false).radius;
    // The mesh grows; the body keeps its capsule until the size is touched.
    run("scale 3 3 3 ball");
    EXPECT_EQ(body->getCapsule(false).radius, radius);
    // The radius below grows three times, by the mesh's scale, and not by the 2 written here. The
    // size input works as the signal to measure the mesh again.
    MPlug(s.locator, zykCrackerNode::size).setValue(2.0);
    bool pulled = false;
    MPlug(s.locator, zykCrackerNode::ca_size).getValue(pulled);
    // The capsule is refitted within the same body, unlike a shape rebuild, which replaces the
    // body.
    ASSERT_EQ(s.cracker->engineBody(), body);
    EXPECT_NEAR(body->getCapsule(false).radius, 3.0 * radius, 1e-6 * radius);
}

TEST_F(zykCrackerNodeTest, ParameterChangesEndBakeCachedReplay)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    bool pulled = false;
    struct Case {
        const char* name;
        MObject* input;
        MObject* trigger;
    };
    const Case cases[] = {
        {"multiplier", &zykCrackerNode::multiplier, &zykCrackerNode::ca_crackerParam},
        {"size", &zykCrackerNode::size, &zykCrackerNode::ca_size},
        {"enabled", &zykCrackerNode::enabled, &zykCrackerNode::ca_enabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched on again for each row, because the row before has just ended it.
        MPlug(solverNode, zykSolverNode::cachedMode).setValue(true);
        MPlug input(s.locator, *c.input);
        // A zero becomes 1 and other values are written back as they are. With multiplier and size
        // at their default of 1 and a built cracker enabled, the value stays the same, so writing
        // the plug and pulling the trigger is enough to end the replay.
        input.setValue(input.asDouble() == 0.0 ? 1.0 : input.asDouble());
        MPlug(s.locator, *c.trigger).getValue(pulled);
        EXPECT_FALSE(MPlug(solverNode, zykSolverNode::cachedMode).asBool());
    }
}

TEST_F(zykCrackerNodeTest, OpenedSceneRebuildsTheCrackerBody)
{
    const MObject ball = zykhost::TestMeshes::cube("ball");
    run("move 0 4 0 ball");
    CrackerScene s = makeCracker(ball, solverNode);
    // Opening the file replaces the scene, so the handles in s are of no use afterwards. The name
    // is what survives, and the node is found again by it.
    const MString name = nameOf(s.locator);
    const std::string path = support::tempPath("cracker.zyk");
    ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
    ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
    // Removed before the checks, so a failing assertion below does not leave the file behind.
    std::remove(path.c_str());
    zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(nodeNamed(name.asChar()));
    ASSERT_NE(cracker, nullptr);
    // No evaluateAll is called here: opening the scene must have built the body by itself.
    HardBody* body = cracker->engineBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(inCrackerList(body));
    // The count of 1 also shows that the body from the scene before opening has left the list.
    EXPECT_EQ(crackerList().count, 1);
    EXPECT_NEAR(body->getDyn().position.y, 4.0, 1e-6);
    EXPECT_TRUE(cracker->isEnabled());
}

TEST_F(zykCrackerNodeTest, DrawsItsCapsuleCyanWhenSelectedElseBlue)
{
    const MObject bar = zykhost::TestMeshes::cube("bar");
    // Stretched along Z, the mesh is clearly longer in one direction, so the capsule's two ends
    // lie apart and its axis can be checked.
    run("scale 0.5 0.5 3 bar");
    run("move 1 2 3 bar");
    CrackerScene s = makeCracker(bar, solverNode);
    HardBody* body = s.cracker->engineBody();
    ASSERT_NE(body, nullptr);

    // Clears the selection first, since the expected blue is the colour of an unselected cracker.
    run("select -cl");
    std::vector<GlCall> calls = drawn(s);
    ASSERT_GE(calls.size(), 8u);
    // The order matters: the attributes and the matrix are saved before anything changes them. The
    // matrix multiplied in is the identity, and both faces are set to lines so the capsule shows
    // as a wire. The colour comes eighth, at index 7, where the selected case looks for it again.
    const std::vector<GlCall> head = {
        {"beginGL", {}, ""},
        {"glPushAttrib", {double(GL_ALL_ATTRIB_BITS)}, ""},
        {"glMatrixMode", {double(GL_MODELVIEW)}, ""},
        {"glPushMatrix", {}, ""},
        {"glMultMatrixf", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, ""},
        {"glPolygonMode", {double(GL_BACK), double(GL_LINE)}, ""},
        {"glPolygonMode", {double(GL_FRONT), double(GL_LINE)}, ""},
        {"glColor4f", {0, 0, 1, 1}, ""},
    };
    EXPECT_EQ(std::vector<GlCall>(calls.begin(), calls.begin() + 8), head);
    // The modelview stack is selected again before the pop, so that the pop undoes the push made
    // at the start. The pops run in the reverse order of the pushes.
    const std::vector<std::string> tail = {"glMatrixMode", "glPopMatrix", "glPopAttrib", "endGL"};
    std::vector<std::string> names = GlRecorder::names();
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()), tail);
    EXPECT_EQ(drawingtest::callsNamed("glLineWidth").size(), 6u) << "three circles at each end";

    // The capsule's ends, through the locator's world matrix, lie on the body's segment.
    drawingtest::expectCapsuleEndsOn(body->getCapsule(true), parentMatrix(s));

    // Selecting the transform above the locator has to highlight the capsule just as selecting the
    // locator itself does.
    for (const char* select : {"bar", "locator"}) {
        SCOPED_TRACE(select);
        run(std::string(select) == "bar" ? MString("select -r bar") : "select -r " + nameOf(s.locator));
        calls = drawn(s);
        ASSERT_GE(calls.size(), 8u);
        EXPECT_EQ(calls[7], (GlCall{"glColor4f", {0, 1, 1, 1}, ""}));
    }
}

TEST_F(zykCrackerNodeTest, NothingIsDrawnInWireframeStylePlaybackBusyOrWhenHidden)
{
    CrackerScene s = makeCracker(zykhost::TestMeshes::cube("ball"), solverNode);
    run("select -r " + nameOf(s.locator));
    // Shows first that this cracker does draw in shaded style, so the empty results below come
    // from the style or condition being tested.
    ASSERT_FALSE(drawn(s).empty());
    EXPECT_TRUE(drawn(s, M3dView::kWireFrame).empty());
    for (const char* condition : {"playingBack", "busy"}) {
        SCOPED_TRACE(condition);
        scene().messages().setConditionState(condition, true);
        EXPECT_TRUE(drawn(s).empty());
        // Reset within the loop, so that the second condition is tested on its own and the checks
        // after the loop run with both off.
        scene().messages().setConditionState(condition, false);
    }
    // With the flag on, the selection decides: the cracker is still selected here and draws, and
    // stops once the selection is cleared.
    displaySelectedOnly = true;
    EXPECT_FALSE(drawn(s).empty()) << "selected";
    run("select -cl");
    EXPECT_TRUE(drawn(s).empty()) << "not selected";
    displaySelectedOnly = false;

    // The host's draw pass in wireframe style: neither crackers nor rigid bodies draw.
    makeCubeBody("box", MVector(4, 0, 0), solverNode);
    // Drops the calls recorded by the earlier draws, since the check below needs an empty log.
    GlRecorder::clear();
    // The pass counts 2 locators, the cracker and the rigid body. Both are visited, although
    // neither sends a GL call.
    EXPECT_EQ(zykhost::drawLocators(M3dView::kWireFrame), 2);
    EXPECT_TRUE(GlRecorder::log().empty());
}
