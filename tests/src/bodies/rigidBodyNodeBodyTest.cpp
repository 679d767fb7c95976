// The rigid-body node's engine body: the kind made for each collision shape
// type, mass from the mesh volume, the creation and parameter pushes, the
// centre of mass, release and rebuild when the collision shape changes.
#include "support/RigidBodyScene.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/OutputCapture.h"
#include "host/core/SceneFile.h"
#include "src/fracture/FractureBodyNode.h"
#include "support/MathPrinters.h"
#include "support/TempFiles.h"

#include <cstdio>

using namespace plugintest;

namespace {

// Each test starts with a solver in the scene. Body nodes are then wired to it, and the tests read
// the engine body, the node's attributes and the logged warnings.
class rigidBodyNodeBodyTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // Joins the logged warnings with "|" after each, so that a failed check can print them all in
    // one message.
    static MString warningsText()
    {
        MString all;
        for (const std::string& w : logged(LogEntry::Kind::Warning))
            all += (w + "|").c_str();
        return all;
    }

    // Handle to the current solver. Clearing the scene leaves it stale, so tests that clear must
    // call makeSolver(&solver) again before wiring a body.
    MObject solver;
};

// A thin-armed L-shaped prism, far from convex (volume 2.75, its hull's
// 5.875): the L of the XY plane extruded along Z by 1.
MObject makeLPrism(const char* name)
{
    // Counter-clockwise seen from +Z. The area is 3 * 0.5 + 0.5 * 2.5 = 2.75; the hull's is the 3
    // by 3 square less the corner triangle 2.5 * 2.5 / 2, so 9 - 3.125 = 5.875. With a depth of 1
    // these are also the volumes.
    const double outline[6][2] = {{0, 0}, {3, 0}, {3, 0.5}, {0.5, 0.5}, {0.5, 3}, {0, 3}};
    MFloatPointArray points;
    for (double z : {0.0, 1.0})
        for (const auto& p : outline)
            points.append(MFloatPoint(float(p[0]), float(p[1]), float(z)));
    MIntArray counts, connects;
    // Bottom (z = 0) seen from below, top (z = 1) seen from above.
    counts.append(6);
    // Reversed against the outline, so that the bottom's normal points to -Z and the solid is
    // closed with all faces outward.
    for (int i : {0, 5, 4, 3, 2, 1})
        connects.append(i);
    counts.append(6);
    for (int i : {6, 7, 8, 9, 10, 11})
        connects.append(i);
    // One quad per outline edge, from the bottom ring (0 to 5) to the top ring (6 to 11). Edge 5
    // wraps to corner 0 and gives {5, 0, 6, 11}; without the modulo it would run into the top
    // ring.
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        counts.append(4);
        for (int k : {i, j, j + 6, i + 6})
            connects.append(k);
    }
    MFnMesh fn;
    const MObject transform = fn.create(points.length(), counts.length(), points, counts, connects);
    MFnDependencyNode(transform).setName(name);
    return transform;
}

}  // namespace

// The mesh for each case is chosen so that the type decides the result: Convex Hull gets the
// concave prism and Mesh gets the convex cube. For Auto the mesh decides, and the jagged flag
// turns a concave mesh's body into a hull, except with type 6.
TEST_F(rigidBodyNodeBodyTest, EachShapeTypeMakesItsKindOfBody)
{
    struct Case {
        const char* name;
        int shapeType;
        bool jaggy;
        bool convex;  // a cube, else an L-shaped prism
        eHBodyType kind;
    };
    const Case cases[] = {
        {"None: phantom", 0, false, true, eHBodyType::PhantomBody},
        {"Capsule", 1, false, true, eHBodyType::CapsuleBody},
        {"Convex Hull", 2, false, false, eHBodyType::HullBody},
        {"Mesh", 3, false, true, eHBodyType::TriMeshBody},
        {"Auto, convex", 4, false, true, eHBodyType::HullBody},
        {"Auto, concave", 4, false, false, eHBodyType::TriMeshBody},
        {"Auto, concave and jagged", 4, true, false, eHBodyType::HullBody},
        {"Cracker: Auto without the jagged test", 6, true, false, eHBodyType::TriMeshBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MObject transform = c.convex ? zykhost::TestMeshes::cube("box") : makeLPrism("ell");
        RigidBodyScene s = wireRigidBody(transform, solver, c.shapeType);
        // Set before the body is asked for, as the flag takes part in choosing the kind of body.
        MPlug(s.rigid, rigidBodyNode::isJaggyAttr).setValue(c.jaggy);
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->getType(), c.kind);
        EXPECT_TRUE(activeWorld->containsBody(body));
        // The nodes are deleted one by one instead of clearing the scene, because the solver from
        // SetUp serves all cases. The next case can then use the same names.
        ASSERT_TRUE(MGlobal::deleteNode(s.rigid));
        ASSERT_TRUE(MGlobal::deleteNode(s.collision));
        ASSERT_TRUE(MGlobal::deleteNode(transform));
    }
}

TEST_F(rigidBodyNodeBodyTest, MassComesFromTheVolumeOfTheCollisionMesh)
{
    struct Case {
        const char* name;
        const char* mesh;  // "cube", "inverted" or "flat"
        bool fitUnits;
        double mass;
        const char* warning;  // after "body <node name>"
    };
    // A volume of 1 gives a mass of 500, or 7.5 with the units fitted. The inverted cube's volume
    // comes out negative: the user is warned, but the mass is still the positive 500. A volume of
    // zero falls back to a mass of 1.
    const Case cases[] = {
        {"unit cube", "cube", false, 500.0, nullptr},
        {"unit cube, units fitted to the host", "cube", true, 7.5, nullptr},
        {"inverted cube", "inverted", false, 500.0, " mass negative"},
        {"flat pentagon", "flat", false, 1.0, " has no volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        // Clearing the scene removed the solver made by SetUp, and fitUnitsToMayaScale has to be
        // set on the new one before the body is made.
        makeSolver(&solver);
        MPlug(solver, zykSolverNode::fitUnitsToMayaScale).setValue(c.fitUnits);
        const std::string kind = c.mesh;
        const MObject transform = kind == "cube"       ? zykhost::TestMeshes::cube("box")
                                  : kind == "inverted" ? zykhost::TestMeshes::invertedCube("box")
                                                       : zykhost::TestMeshes::ngon("box", 5);
        // A flat mesh has no hull: it is made a triangle-mesh body.
        RigidBodyScene s = wireRigidBody(transform, solver, kind == "flat" ? collisionShapeNode::kMesh : -1);
        // Warnings logged while the scene was wired are dropped, so that only those of the refresh
        // count.
        scene().clearLog();
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->getMass(), c.mass, 1e-4);
        EXPECT_NEAR(MPlug(s.rigid, rigidBodyNode::mass).asDouble(), c.mass, 1e-12);
        std::vector<std::string> warnings;
        if (c.warning)
            warnings.push_back("body " + std::string(nameOf(s.rigid).asChar()) + c.warning);
        // The whole list is compared: a case without a warning must log none, and the others
        // exactly one.
        EXPECT_EQ(logged(LogEntry::Kind::Warning), warnings);
        if (kind == "flat") {
            // Centred on the mean of the vertices, not on their box.
            MFloatPointArray points;
            MFnMesh(s.mesh).getPoints(points, MSpace::kWorld);
            // Each point adds its share to the sum, so the result is the plain average of the
            // vertices, here in world space.
            double mean[3] = {0, 0, 0};
            for (unsigned i = 0; i < points.length(); ++i)
                for (int k = 0; k < 3; ++k)
                    mean[k] += points[i][k] / points.length();
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(body->getDyn().position[k], mean[k], 1e-6);
            // Makes sure the check above can tell the two centres apart. The pentagon's x runs
            // from cos(144 degrees), about -0.809, to 1, so the middle of its box is about 0.095,
            // while the mean of its vertices is about 0.
            EXPECT_GT(std::fabs(mean[0] - 0.5 * (1.0 + std::cos(0.8 * M_PI))), 0.05);
        }
    }
}

// A flat mesh (its points on one plane) has no convex hull: with the hull
// shape type, or Auto for a jagged body, it gets no body, and the user is
// told which node and why, even when its volume is not exactly 0 (a tilted
// card away from the origin). Other shape types make a body of it.
TEST_F(rigidBodyNodeBodyTest, AFlatMeshWithTheHullShapeGetsNoBodyAndSaysWhy)
{
    struct Case {
        const char* name;
        int shapeType;
        bool jaggy;
        bool made;
    };
    // Auto appears twice: a flat mesh that is not jagged becomes a triangle-mesh body, while the
    // jagged flag leads to a hull, which a flat mesh cannot give.
    const Case cases[] = {
        {"Convex Hull", collisionShapeNode::kConvexHull, false, false},
        {"Auto, jagged", collisionShapeNode::kAuto, true, false},
        {"Auto", collisionShapeNode::kAuto, false, true},
        {"Mesh", collisionShapeNode::kMesh, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        makeSolver(&solver);
        const MObject transform = zykhost::TestMeshes::ngon("card", 5);
        run("rotate 20 30 40 card");
        run("move 3 7 -2 card");
        RigidBodyScene s = wireRigidBody(transform, solver, c.shapeType);
        MPlug(s.rigid, rigidBodyNode::isJaggyAttr).setValue(c.jaggy);
        scene().clearLog();
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        // The message has to name the node, so the expected text is built from the node's current
        // name.
        const std::string noHull = "body " + std::string(nameOf(s.rigid).asChar()) +
                                   " not made: its collision mesh has no convex hull (its points lie on one plane); "
                                   "choose another collision shape";
        const std::vector<std::string> warnings = logged(LogEntry::Kind::Warning);
        if (c.made) {
            EXPECT_NE(body, nullptr);
            EXPECT_FALSE(contains(warnings, noHull));
        } else {
            EXPECT_EQ(body, nullptr);
            EXPECT_TRUE(contains(warnings, noHull)) << warningsText().asChar();
            // Pulling the trigger attribute gives false when no body was made, so a failed build
            // can be told from a successful one.
            EXPECT_FALSE(pullBool(s.rigid, rigidBodyNode::ca_rigidBody));
            // A flat mesh can be cured by choosing another shape type, so the node must survive.
            // This differs from a body with no usable shape connected, which queues its own
            // deletion.
            for (const std::string& queued : idleQueue())
                EXPECT_EQ(queued.find("delete"), std::string::npos) << "the node stays: " << queued;
        }
    }
}

// A mass set before the body is first made wins over the 500 that the unit cube's volume would
// give, and it is not overwritten in the attribute either.
TEST_F(rigidBodyNodeBodyTest, AUserMassStaysAndIsPushed)
{
    const MObject transform = zykhost::TestMeshes::cube("box");
    RigidBodyScene s = wireRigidBody(transform, solver);
    MPlug(s.rigid, rigidBodyNode::mass).setValue(2.0);
    s.body->refresh();
    ASSERT_NE(s.body->hardBody(), nullptr);
    EXPECT_EQ(s.body->hardBody()->getMass(), 2.0);
    EXPECT_EQ(MPlug(s.rigid, rigidBodyNode::mass).asDouble(), 2.0);
    MPlug(s.rigid, rigidBodyNode::mass).setValue(3.0);
    // No refresh is called after the second change: hardBody() by itself brings the new mass to
    // the engine body.
    EXPECT_EQ(s.body->hardBody()->getMass(), 3.0);
}

// Numbers rise by two for each body made and are not given out again: after 1, 3 and 5 the rebuilt
// first body gets 7, not its old 1. The expected values are absolute, so no other body may be made
// earlier in this test.
TEST_F(rigidBodyNodeBodyTest, BodiesAreNumberedOneThreeFiveFromTheLoad)
{
    RigidBodyScene a = makeCubeBody("a", MVector(0, 0, 0), solver);
    RigidBodyScene b = makeCubeBody("b", MVector(3, 0, 0), solver);
    RigidBodyScene c = makeCubeBody("c", MVector(6, 0, 0), solver);
    EXPECT_EQ(a.body->serialNumber, 1);
    EXPECT_EQ(b.body->serialNumber, 3);
    EXPECT_EQ(c.body->serialNumber, 5);
    EXPECT_EQ(c.body->hardBody()->info.bodyId, 5);  // the tree group number
    EXPECT_STREQ(a.body->hardBody()->info.getName(), nameOf(a.rigid).asChar());
    // A body made again after a rebuild takes the next number.
    MPlug(a.collision, collisionShapeNode::type).setValue(int(collisionShapeNode::kMesh));
    // The type change gives up the old body, and this refresh makes the new one that takes the
    // next number.
    a.body->refresh();
    EXPECT_EQ(a.body->serialNumber, 7);
}

TEST_F(rigidBodyNodeBodyTest, DampingIsPushedScaledOnlyByTheParameterPush)
{
    const MObject transform = zykhost::TestMeshes::cube("box");
    RigidBodyScene s = wireRigidBody(transform, solver);
    MPlug(s.rigid, rigidBodyNode::linearDamping).setValue(0.5);
    MObject pulled;
    // The value read is not used; getValue serves to make the node compute ca_rigidBody, and so
    // create the body, without pulling the parameter push as well.
    MPlug(s.rigid, rigidBodyNode::ca_rigidBody).getValue(pulled);
    // engineBody() is used rather than hardBody(), so that reading the body does not push the
    // parameters and hide the creation values.
    HardBody* body = s.body->engineBody();
    ASSERT_NE(body, nullptr);
    // At creation the attribute values as they are.
    EXPECT_EQ(body->getAirDampingCoeff(), 0.5);
    EXPECT_EQ(body->getAirDampingCoeff2(), 0.01);
    MPlug(s.rigid, rigidBodyNode::ca_rigidBodyParam).getValue(pulled);
    // The factor is 0.1 as a float widened to double. The checks are exact, so the literal 0.1
    // would not match: 0.5 becomes about 0.05000000075, not 0.05.
    EXPECT_EQ(body->getAirDampingCoeff(), 0.5 * 0.10000000149011612);
    EXPECT_EQ(body->getAirDampingCoeff2(), 0.01 * 0.10000000149011612);
    EXPECT_EQ(body->getRestitutionCoeff(), 0.3);
    EXPECT_EQ(body->getFrictionCoeff(), 0.7);
}

// The centre is computed from the mesh only when all three components hold the default. Zero and
// negative values are real positions, and one component set by the user is enough to keep all
// three.
TEST_F(rigidBodyNodeBodyTest, OnlyTheDefaultMassCentreCountsAsUnset)
{
    struct Case {
        const char* name;
        double centre[3];
        bool overwritten;
    };
    // This is 2 to the power -23, which both float and double hold exactly, so it survives
    // conversion between them and can be recognised by an equality test.
    const double unset = 1.1920928955078125e-7;
    const Case cases[] = {
        {"the default", {unset, unset, unset}, true},
        {"a centre in the negative octant", {-3, -2, -1}, false},
        {"a centre at the origin", {0, 0, 0}, false},
        {"one component away from the default", {unset, unset, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        makeSolver(&solver);
        const MObject transform = zykhost::TestMeshes::cube("box");
        // Puts the computed centre at (0, 10, 0), which none of the cases sets by hand, so an
        // overwritten centre cannot be mistaken for a kept one.
        run("move 0 10 0 box");
        RigidBodyScene s = wireRigidBody(transform, solver);
        const MPlug centre(s.rigid, rigidBodyNode::massCenter);
        for (unsigned k = 0; k < 3; ++k)
            centre.child(k).setValue(c.centre[k]);
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        const double expected[3] = {c.overwritten ? 0.0 : c.centre[0], c.overwritten ? 10.0 : c.centre[1],
                                    c.overwritten ? 0.0 : c.centre[2]};
        for (unsigned k = 0; k < 3; ++k) {
            // The attribute must hold exactly what was set or computed, while the body's position
            // is allowed a small tolerance.
            EXPECT_EQ(centre.child(k).asDouble(), expected[k]) << k;
            // The body's reference point is the centre of mass.
            EXPECT_NEAR(body->getDyn().position[k], expected[k], 1e-6) << k;
        }
    }
}

TEST_F(rigidBodyNodeBodyTest, MovingTheCentreOfMassLeavesTheTransformWhereItIs)
{
    RigidBodyScene s = makeCubeBody("box", MVector(1, 10, 2), solver);
    const MMatrix before = MFnDagNode(s.transform).dagPath().inclusiveMatrix();
    const MPlug centre(s.rigid, rigidBodyNode::massCenter);
    // Shifted by (0.25, 0.5, -0.25) from the cube's centre at (1, 10, 2), with a different amount
    // on each axis or a different sign, so that a mixed-up axis shows.
    const double moved[3] = {1.25, 10.5, 1.75};
    for (unsigned k = 0; k < 3; ++k)
        centre.child(k).setValue(moved[k]);
    s.body->refresh();
    HardBody* body = s.body->hardBody();
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_NEAR(body->getDyn().position[k], moved[k], 1e-6);
    // Written back at rest, the body puts the transform where it was.
    s.body->applySimulatedPose();
    // The body's position is now the moved centre, so writing the pose back has to take out the
    // offset between centre and transform. Otherwise the box would jump by that offset although
    // nothing has moved.
    EXPECT_TRUE(MFnDagNode(s.transform).dagPath().inclusiveMatrix().isEquivalent(before, 1e-6));
}

// Each written-back frame dirties `massCenter` (the transform moves the
// collision input) while it keeps the point where the body lay at rest: a
// refresh between frames must not move the falling body's centre back there.
TEST_F(rigidBodyNodeBodyTest, RefreshingABodyBetweenFramesLeavesItsFallAsItIs)
{
    struct End {
        Mgc::MgcVector3 position, velocity, angularVelocity;
    };
    // Both runs build the same scene from nothing and play frames 1 to 24; the refresh is the only
    // difference. The end state is returned by value because the next run's clearScene destroys
    // the body.
    const auto fall = [&](bool refreshEachFrame) {
        scene().clearScene();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
        makeSolver(&solver);
        RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), solver);
        for (double t = 1.0; t <= 24.0; ++t) {
            setTime(t);
            if (refreshEachFrame)
                s.body->refresh();
        }
        const HardBody* body = s.body->engineBody();
        EXPECT_NE(body, nullptr);
        // EXPECT_NE does not stop the run, and the fatal ASSERT macros cannot be used in a lambda
        // that returns a value, so a missing body gives a default End instead of a null access.
        return body ? End{body->getDyn().position, body->getDyn().velocity, body->getDyn().angularVelocity} : End{};
    };
    const End undisturbed = fall(false);
    // Proves that the body really fell, by more than 1 from its start at 10. With a body at rest
    // the comparisons below would pass without testing anything.
    ASSERT_LT(undisturbed.position.y, 9.0);
    const End refreshed = fall(true);
    // Compared exactly, not within a tolerance: a refresh must not disturb the state at all, since
    // small changes would add up over the frames.
    EXPECT_EQ(refreshed.position, undisturbed.position);
    EXPECT_EQ(refreshed.velocity, undisturbed.velocity);
    EXPECT_EQ(refreshed.angularVelocity, undisturbed.angularVelocity);
}

TEST_F(rigidBodyNodeBodyTest, ABodyWithoutAUsableShapeDeletesItselfOnIdle)
{
    struct Case {
        const char* name;
        bool wireMeshDirectly;  // a mesh shape instead of a collision shape
        const char* printed;
    };
    const Case cases[] = {
        {"nothing connected", false, ""},
        {"another node type connected", true, "rigidBodyNode connected to a non-collision shape node!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        makeSolver(&solver);
        const MObject transform = zykhost::TestMeshes::cube("box");
        MString rigid;
        // Created by command rather than through wireRigidBody, which would give the node a
        // collision shape.
        ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p box", rigid));
        if (c.wireMeshDirectly)
            run("connectAttr " + nameOf(meshBelow(transform)) + ".worldMesh[0] " + rigid + ".inCollisionShape");
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(nodeNamed(rigid.asChar()));
        // Empties the queue of anything left by the setup, so that the single entry found later
        // comes from the refresh.
        scene().flushIdle();
        OutputCapture capture;
        body->refresh();
        EXPECT_EQ(capture.out(), c.printed);
        EXPECT_EQ(body->engineBody(), nullptr);
        // The node only queues its deletion, as removing it at once would destroy it while its own
        // method is still running.
        ASSERT_EQ(scene().idleQueue().size(), 1u);
        // The full path in quotes names exactly this node, even if another node elsewhere in the
        // scene has the same short name.
        EXPECT_EQ(scene().idleQueue().front(), "delete \"|box|" + rigid + "\"");
        // Running the queue deletes the node, so `body` must not be used after this; the check
        // looks the node up by name instead.
        scene().flushIdle();
        EXPECT_TRUE(nodeNamed(rigid.asChar()).isNull());
    }
}

TEST_F(rigidBodyNodeBodyTest, ChangingTheShapeTypeReleasesTheBodyAndRefreshMakesTheNewKind)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 5, 0), solver);
    HardBody* before = s.body->hardBody();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->getType(), eHBodyType::HullBody);
    // Taken while the first body is in the world. An equal count at the end shows that the old
    // body was removed when the new one was added.
    const int bodies = activeWorld->getNumberOfBodies();

    MPlug(s.collision, collisionShapeNode::type).setValue(int(collisionShapeNode::kMesh));
    s.body->refresh();
    // `before` is not touched from here on, since the rebuild released the body it pointed to.
    HardBody* after = s.body->engineBody();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->getType(), eHBodyType::TriMeshBody);
    EXPECT_TRUE(activeWorld->containsBody(after));
    EXPECT_EQ(activeWorld->getNumberOfBodies(), bodies);
    EXPECT_NEAR(after->getDyn().position[1], 5.0, 1e-6);
    // The mesh was handed over; the shape keeps none.
    EXPECT_EQ(s.shape->cachedMesh(), nullptr);
}

TEST_F(rigidBodyNodeBodyTest, AFragmentsBodyIsMadeAgainAfterItsShapeIsRebuilt)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 5, 0), solver);
    MString fracture;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", fracture));
    // The fragment state is set by hand, without a real fracture. The rebuild has to clear both
    // the link and the lead flag, so that the new body is an ordinary one.
    s.body->fractureNode = userNodeOf<FractureBodyNode>(nodeNamed(fracture.asChar()));
    s.body->isLeadFragment = true;

    // The shape's rebuild releases the body inside the shape's evaluation;
    // the body's trigger stays dirty, so the refresh that follows makes it.
    MPlug(s.collision, collisionShapeNode::type).setValue(int(collisionShapeNode::kMesh));
    s.body->refresh();
    ASSERT_NE(s.body->engineBody(), nullptr);
    EXPECT_EQ(s.body->engineBody()->getType(), eHBodyType::TriMeshBody);
    EXPECT_EQ(s.body->fractureNode, nullptr);
    EXPECT_FALSE(s.body->isLeadFragment);
}

TEST_F(rigidBodyNodeBodyTest, RemovingTheNodeReleasesItsBodyFromTheWorld)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 5, 0), solver);
    ASSERT_NE(s.body->hardBody(), nullptr);
    const int bodies = activeWorld->getNumberOfBodies();
    // s.body points into the deleted node from here on, so the result is read from the world's
    // body count only.
    ASSERT_TRUE(MGlobal::deleteNode(s.rigid));
    EXPECT_EQ(activeWorld->getNumberOfBodies(), bodies - 1);
}

// Goes through the reshape path on an existing body. Doubling the unit cube gives a volume of 8
// and so a mass of 8 * 500 = 4000; the flattened one has no volume and takes the fallback mass of
// 1.
TEST_F(rigidBodyNodeBodyTest, ReshapingTheBodyTakesTheNewMassAndCentre)
{
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "cube");
        scene().clearScene();
        makeSolver(&solver);
        RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver, collisionShapeNode::kMesh);
        ASSERT_NE(s.body->hardBody(), nullptr);
        // The cube's points doubled about (1, 0, 0), or all flattened to y = 0.
        MFloatPointArray points;
        MFnMesh mesh(s.mesh);
        // Object-space points will do, because the cube's transform is at the origin and local and
        // world positions agree.
        mesh.getPoints(points);
        for (unsigned i = 0; i < points.length(); ++i) {
            if (flat)
                points[i].y = 0.0f;
            else
                points[i] = MFloatPoint(2 * points[i].x + 1, 2 * points[i].y, 2 * points[i].z);
        }
        mesh.setPoints(points);
        scene().clearLog();
        s.body->updateHardBodyShape();
        // A reshape to a flat mesh stays silent, unlike the making of a flat body, which warns
        // that it has no volume.
        EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{});
        EXPECT_NEAR(MPlug(s.rigid, rigidBodyNode::mass).asDouble(), flat ? 1.0 : 4000.0, 1e-9);
        EXPECT_NEAR(s.body->hardBody()->getMass(), flat ? 1.0 : 4000.0, 1e-9);
        // The new points are 2x + 1, so the cube's centre moves from x = 0 to x = 1; flattening
        // changes y only and leaves x at 0.
        EXPECT_NEAR(MPlug(s.rigid, rigidBodyNode::massCenter).child(0).asDouble(), flat ? 0.0 : 1.0, 1e-6);
    }
}

namespace {

// Saves the scene and opens it again (the after-open callback rebuilds the
// engine bodies); the node of that name in the opened scene, or null.
rigidBodyNode* reopened(const MString& name)
{
    const std::string path = support::tempPath("scene.zyk");
    // The scene is opened only if saving succeeded. Opening replaces the scene, so node handles
    // and pointers taken earlier are stale afterwards.
    const bool done = zykhost::SceneFile::save(path.c_str()) && zykhost::SceneFile::open(path.c_str());
    // The file is removed whether or not the steps above worked, so a failed test leaves nothing
    // behind for the next one.
    std::remove(path.c_str());
    return done ? userNodeOf<rigidBodyNode>(nodeNamed(name.asChar())) : nullptr;
}

}  // namespace

TEST_F(rigidBodyNodeBodyTest, OpeningASavedSceneMakesTheBodiesAgainWithTheirSavedMass)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), solver);
    // Differs from the 500 that the volume would give, so a mass computed afresh on opening would
    // be noticed.
    MPlug(s.rigid, rigidBodyNode::mass).setValue(40.0);
    s.body->refresh();
    // The name is read before the scene is replaced; after that the node can be found by name
    // only, and `s` is no longer used.
    rigidBodyNode* rigid = reopened(nameOf(s.rigid));
    ASSERT_NE(rigid, nullptr);
    const MObject node = rigid->thisMObject();
    // engineBody() shows the body as opening left it. hardBody() could make a missing one on
    // demand and hide a callback that did not run.
    HardBody* body = rigid->engineBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(body));
    EXPECT_EQ(body->getMass(), 40.0);
    EXPECT_EQ(MPlug(node, rigidBodyNode::mass).asDouble(), 40.0);
    EXPECT_NEAR(body->getDyn().position[1], 10.0, 1e-6);
}

// `massCenter` is both a user setting and an output of the body's compute:
// the saved scene must keep the user's value.
TEST_F(rigidBodyNodeBodyTest, OpeningASavedSceneKeepsAUsersMassCentre)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), solver);
    // These fractions are exact in binary, even as floats, so the equality checks after saving and
    // opening allow no rounding. They also lie off the cube's centre (0, 10, 0), so a recomputed
    // centre would fail.
    const double centre[3] = {0.25, 10.125, -0.375};
    for (unsigned k = 0; k < 3; ++k)
        MPlug(s.rigid, rigidBodyNode::massCenter).child(k).setValue(centre[k]);
    s.body->refresh();
    rigidBodyNode* rigid = reopened(nameOf(s.rigid));
    ASSERT_NE(rigid, nullptr);
    const MObject node = rigid->thisMObject();
    HardBody* body = rigid->engineBody();
    ASSERT_NE(body, nullptr);
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(MPlug(node, rigidBodyNode::massCenter).child(k).asDouble(), centre[k]);
        EXPECT_NEAR(body->getDyn().position[k], centre[k], 1e-6);
    }
}

// A centre a float cannot hold comes back as saved rather than as an
// infinity, so the opened scene can be saved again.
TEST_F(rigidBodyNodeBodyTest, OpeningASavedSceneKeepsAMassCentreBeyondAFloat)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), solver);
    // The largest float is about 3.4e38, so 1e300 and -1e39 would turn into infinities if they
    // passed through one; the middle value is an ordinary number that has to come back beside
    // them.
    const double centre[3] = {1e300, 10.125, -1e39};
    for (unsigned k = 0; k < 3; ++k)
        MPlug(s.rigid, rigidBodyNode::massCenter).child(k).setValue(centre[k]);
    s.body->refresh();
    // Kept outside the loop because `s` goes stale with the first opening, while the name is
    // needed for both rounds.
    const MString name = nameOf(s.rigid);
    // The second round saves the scene that the first one opened, so a value damaged on the first
    // opening shows up as a failed save or a changed centre.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        rigidBodyNode* rigid = reopened(name);
        ASSERT_NE(rigid, nullptr);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(MPlug(rigid->thisMObject(), rigidBodyNode::massCenter).child(k).asDouble(), centre[k]);
    }
}
