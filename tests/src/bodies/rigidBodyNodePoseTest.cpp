// The rigid-body node's poses: the write-back into the parent transform, the
// replay of cached frames, keyed bodies' velocity, spin and blend, deforming
// triangle meshes, the rest pose, and a cube falling frame by frame.
#include "support/RigidBodyScene.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "host/MAnimControl.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/MFnTransform.h"
#include "src/bodies/PoseConversions.h"

#include <cmath>
#include <numbers>

using namespace plugintest;

namespace {

// One frame at 24 frames per second. The expected velocities below are therefore the motion in one
// frame times 24.
constexpr double kSecondsPerFrame = 1.0 / 24.0;

// Reads one pose from two sides, the host's transform and the engine's body, and compares them.
// The helpers turn engine values into host types first, so that the checks work in one convention.
class rigidBodyNodePoseTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    // World-space queries need the path and not just the node, because the path knows the
    // transforms above it.
    static MDagPath pathOf(const MObject& transform) { return MFnDagNode(transform).dagPath(); }
    static MMatrix worldOf(const MObject& transform) { return pathOf(transform).inclusiveMatrix(); }
    static MQuaternion worldRotationOf(const MObject& transform)
    {
        MQuaternion q;
        MFnTransform(pathOf(transform)).getRotation(q, MSpace::kWorld);
        return q;
    }
    // A body's pose has a position and a rotation but no scale. Its matrix takes a point fixed in
    // the body, such as pivotInBody, to the world as point * matrix.
    static MMatrix bodyMatrix(const HardBody& body)
    {
        return poseMatrix(hostVector(body.getDyn().position), hostQuaternion(body.getDyn().orientation));
    }
    // Every world vertex of the host mesh lies on a world vertex of the body.
    static double farthestVertexGap(const RigidBodyScene& s)
    {
        MFloatPointArray points;
        MFnMesh(s.mesh).getPoints(points, MSpace::kWorld);
        ZYKmesh* world = s.body->engineBody()->getWorldMesh();
        // For each host vertex the nearest body vertex is searched, and the largest of those
        // distances is returned. The check runs one way: a body vertex with no host vertex near it
        // goes unnoticed. Vertex order does not matter.
        double worst = 0.0;
        for (unsigned i = 0; i < points.length(); ++i) {
            // The huge start value makes a body mesh without vertices fail the callers' checks
            // instead of passing as a gap of zero.
            double nearest = 1e300;
            for (uint32_t j = 0; j < world->numVertices; ++j)
                nearest = std::min(
                    nearest,
                    (world->worldVertices[j] - Mgc::MgcVector3(points[i].x, points[i].y, points[i].z)).Length());
            worst = std::max(worst, nearest);
        }
        return worst;
    }

    MObject solver;
};

// A quaternion and its negative are the same rotation, hence the absolute value of the dot
// product. For unit quaternions it is the cosine of half the angle between them, so the difference
// from 1 is about angle * angle / 8. A tolerance of 1e-6 lets through about 0.003 radians, and
// 1e-3 about 0.09.
bool sameRotation(const MQuaternion& a, const MQuaternion& b, double tolerance)
{
    const double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0) < tolerance;
}

}  // namespace

TEST_F(rigidBodyNodePoseTest, WriteBackCarriesThePivotAndGivesTheBodysRotationKeepingTheScale)
{
    RigidBodyScene s = makeCubeBody("box", MVector(1, 10, -2), solver);
    MFnTransform transform(pathOf(s.transform));
    // Scaled, with its pivot away from the body's centre.
    const double scales[3] = {1.0, 2.0, 0.5};
    // Unequal scales and a pivot in a corner make the result depend on the order in which scale,
    // pivot and rotation are combined; with unit scale and a centred pivot several wrong orders
    // would agree.
    transform.setScale(scales);
    transform.setRotatePivot(MPoint(0.5, 0.5, 0.5), MSpace::kTransform);
    // A mesh shape gives the body vertices to hold against those of the host mesh. The body is
    // fetched after refresh(), which applies the new shape type.
    MPlug(s.collision, collisionShapeNode::type).setValue(int(collisionShapeNode::kMesh));
    s.body->refresh();
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);

    // The length of (1, 2, 3) is the square root of 14, so the division gives the unit axis that
    // an axis-angle rotation needs.
    const Mgc::MgcVector3 axis = Mgc::MgcVector3(1, 2, 3) / std::sqrt(14.0);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // The steps grow with k: at k = 3 the body is at (1.9, 7, -1.7), turned by 2.1 radians.
        body->setPosition(Mgc::MgcVector3(1.0 + 0.3 * k, 10.0 - k, -2.0 + 0.1 * k));
        body->setOrientation(Mgc::Quaternion(axis, 0.7 * k));
        s.body->applySimulatedPose();
        const MMatrix B = bodyMatrix(*body);
        EXPECT_TRUE(sameRotation(worldRotationOf(s.transform), hostQuaternion(body->getDyn().orientation), 1e-12));
        // The pivot is fixed in the body's frame, so the body's matrix alone tells where it must
        // be in the world. Following the body's centre instead would leave the pivot off as soon
        // as the body turns.
        const MPoint expectedPivot = MPoint(s.body->pivotInBody[0], s.body->pivotInBody[1], s.body->pivotInBody[2]) * B;
        EXPECT_TRUE(transform.rotatePivot(MSpace::kWorld).isEquivalent(expectedPivot, 1e-9));
        double scale[3];
        transform.getScale(scale);
        // Compared exactly, because the write-back must leave the scale as it was and not
        // recompute it from a matrix with rounding.
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(scale[a], scales[a]);
        // The mesh is where the body is.
        EXPECT_LT(farthestVertexGap(s), 1e-6);
    }
}

TEST_F(rigidBodyNodePoseTest, ReplayingAnEntryWritesWhatTheWriteBackWrote)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 5, 0), solver);
    HardBody* body = s.body->hardBody();
    s.body->allocateCache(10);
    std::vector<MMatrix> written;
    MFnTransform transform(pathOf(s.transform));
    for (int k = 0; k < 4; ++k) {
        // The heights are 5, 4.5, 3 and 0.5, with turns of 0, 0.4, 0.8 and 1.2 radians, so the
        // four entries differ from one another and a mixed-up index shows.
        body->setPosition(Mgc::MgcVector3(0.25 * k, 5.0 - 0.5 * k * k, 0.0));
        body->setOrientation(Mgc::Quaternion(Mgc::MgcVector3(0, 0, 1), 0.4 * k));
        s.body->applySimulatedPose();
        // The frame is cached after the write-back, so that the entry and the matrix kept in
        // `written` describe the same pose.
        s.body->cacheCurrentFrame();
        written.push_back(transform.transformationMatrix());
    }
    EXPECT_EQ(s.body->cache.count, 4u);
    // The transform leaves the last written pose first, so a replay that did nothing would be
    // noticed. The body's position is read after the reset, as the value that the replay must
    // leave alone.
    s.body->resetTransformToRest();
    const Mgc::MgcVector3 rest = body->getDyn().position;
    for (int k = 0; k < 4; ++k) {
        s.body->applyCachedFrame(k);
        EXPECT_EQ(transform.transformationMatrix(), written[k]) << k;
    }
    // The engine body does not move.
    EXPECT_EQ(body->getDyn().position, rest);
    // Entries that were never stored change nothing.
    for (int i : {-1, 4, 10}) {
        s.body->applyCachedFrame(i);
        EXPECT_EQ(transform.transformationMatrix(), written[3]) << i;
    }
}

TEST_F(rigidBodyNodePoseTest, AKeyedQuarterTurnAndUnitMoveInOneFrame)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    // Passive value 2 makes a keyed body. The engine sees it as static, so its velocity has to be
    // worked out from the keys.
    MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
    s.body->refresh();
    HardBody* body = s.body->hardBody();
    ASSERT_TRUE(body->isStatic());

    run("move -r 1 0 0 box");
    run("rotate 0 90 0 box");
    // The key is recorded first: it is the target, and the velocity is the step from the body's
    // previous pose to it over the frame time. One unit in 1/24 second is 24 units per second, and
    // a quarter turn is about 1.5708 * 24 = 37.7 radians per second.
    s.body->recordKeyedPose(MAnimControl::currentTime());
    s.body->computeKinematicVelocity(kSecondsPerFrame, MAnimControl::currentTime());
    const Mgc::MgcVector3 v = body->getDyn().velocity;
    const Mgc::MgcVector3 w = body->getDyn().angularVelocity;
    EXPECT_NEAR(v.x, 24.0, 1e-4);
    EXPECT_NEAR(v.y, 0.0, 1e-9);
    EXPECT_NEAR(v.z, 0.0, 1e-9);
    EXPECT_NEAR(w.x, 0.0, 1e-4);
    EXPECT_NEAR(w.y, std::numbers::pi / 2 * 24.0, 1e-4);
    EXPECT_NEAR(w.z, 0.0, 1e-4);
}

TEST_F(rigidBodyNodePoseTest, TheSpinOfAKeyedTurnTakesTheShortWayWhateverTheQuaternionSigns)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver);
    MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
    s.body->refresh();
    // The same small turn, the target quaternion written with either sign.
    const MQuaternion small(0.1, MVector(0, 0, 1));
    for (double sign : {1.0, -1.0}) {
        // The members are written directly because a rotate command gives no say in the
        // quaternion's sign. Read without care, the negated one is a turn of 0.1 - 2 pi, about
        // -6.18 radians, and would spin the body at about -148 instead of 2.4 radians per second.
        storeQuaternion(s.body->rotation, MQuaternion());
        storeQuaternion(s.body->keyRotation, small * sign);
        storeVector(s.body->translation, MVector());
        storeVector(s.body->keyTranslation, MVector());
        s.body->computeKinematicVelocity(kSecondsPerFrame, MAnimControl::currentTime());
        EXPECT_NEAR(s.body->engineBody()->getDyn().angularVelocity.z, 0.1 * 24.0, 1e-5) << sign;
    }
}

TEST_F(rigidBodyNodePoseTest, TheBlendRunsFromTheLastPoseAndLandsExactlyOnTheKeyedOne)
{
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled transform" : "unit scale");
        // Clearing the scene also removes the solver made in SetUp, so a new one is made before
        // the body is wired.
        scene().clearScene();
        makeSolver(&solver);
        zykhost::TestMeshes::cube("box");
        if (scaled)
            run("scale 2 1 3 box");
        // The mesh off its transform's origin, so that the body's centre is too.
        MFloatPointArray points;
        MFnMesh mesh(meshBelow(nodeNamed("box")));
        mesh.getPoints(points);
        // With its centre away from the origin, the body's path includes the swing caused by the
        // transform's rotation. Under the scale of 2 in x, the shift of 1 becomes 2 in the world.
        for (unsigned i = 0; i < points.length(); ++i)
            points[i].x += 1.0f;
        mesh.setPoints(points);
        RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
        MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        const Mgc::MgcVector3 start = body->getDyn().position;

        run("move -r 1 2 0 box");
        run("rotate 0 0 60 box");
        s.body->recordKeyedPose(MAnimControl::currentTime());
        // The transform's world matrix is offsetMatrix * body pose, so the inverse offset in front
        // gives the pose that the body should reach.
        const MTransformationMatrix keyed(s.body->offsetMatrix.inverse() * worldOf(s.transform));

        // At 0 the blend must still be at the pose before the move, even though the key is already
        // recorded.
        s.body->interpolateKeyedPose(0.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(body->getDyn().position[k], start[k], 1e-6);

        s.body->interpolateKeyedPose(1.0);
        // Exactly the pose of the keyed members ...
        MTransformationMatrix key;
        // The target is rebuilt from the stored key members with the same factors: scale,
        // normalised rotation, translation, then the inverse offset. That allows an exact
        // comparison, so a blend that ends merely close to the key fails.
        const double keyScale[3] = {s.body->keyScale[0], s.body->keyScale[1], s.body->keyScale[2]};
        key.setScale(keyScale);
        key.rotateTo(quaternionOf(s.body->keyRotation).normal());
        key.setTranslation(vectorOf(s.body->keyTranslation));
        const MTransformationMatrix expected(s.body->offsetMatrix.inverse() * key.asMatrix());
        EXPECT_EQ(body->getDyn().position, engineVector(expected.getTranslation()));
        EXPECT_EQ(body->getDyn().orientation, engineQuaternion(expected.rotation()));
        // ... which is where the keyed transform puts the body.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(body->getDyn().position[k], keyed.getTranslation()[k], 1e-5) << k;
        EXPECT_TRUE(sameRotation(hostQuaternion(body->getDyn().orientation), keyed.rotation(), 1e-6));
    }
}

TEST_F(rigidBodyNodePoseTest, ADeformingTriangleMeshGetsTheMeanOfItsVertexVelocities)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 0, 0), solver, collisionShapeNode::kMesh);
    // Three settings work together here: the collision shape's mesh is marked as animated, the
    // body as animated, and the body as keyed.
    MPlug(s.collision, collisionShapeNode::animatedMesh).setValue(true);
    MPlug(s.rigid, rigidBodyNode::animated).setValue(true);
    MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
    s.body->refresh();
    HardBody* body = s.body->hardBody();
    ASSERT_EQ(body->getType(), eHBodyType::TriMeshBody);

    // The top four corners move 0.1 along x in the frame; one bottom corner
    // barely moves (counted in the mean, not summed). The transform stays.
    MFloatPointArray points;
    MFnMesh mesh(s.mesh);
    mesh.getPoints(points);
    // Vertex 0 is nudged by 1e-5 in z. Were it summed, the mean would show 1e-5 * 24 / 8 = 3e-5 in
    // z, far above the 1e-9 allowed below.
    for (unsigned i = 0; i < points.length(); ++i) {
        if (points[i].y > 0)
            points[i].x += 0.1f;
        else if (i == 0)
            points[i].z += 1e-5f;
    }
    mesh.setPoints(points);
    s.body->recordKeyedPose(MAnimControl::currentTime());
    s.body->computeKinematicVelocity(kSecondsPerFrame, MAnimControl::currentTime());

    const ZYKmesh* world = body->getWorldMesh();
    ASSERT_EQ(world->numVertices, 8u);
    EXPECT_EQ(world->hasVertexVelocities, 1);
    for (uint32_t i = 0; i < 8; ++i) {
        const double expected = world->worldVertices[i].y > 0 ? 0.1 * 24.0 : 0.0;
        EXPECT_NEAR(world->vertexVelocities[i].x, expected, 1e-4) << i;
    }
    // Four of the eight vertices move at 2.4, so the mean is 4 * 2.4 / 8 = 1.2. Dividing by the
    // moving vertices alone would give 2.4.
    EXPECT_NEAR(body->getDyn().velocity.x, 4 * 0.1 * 24.0 / 8, 1e-4);
    EXPECT_NEAR(body->getDyn().velocity.z, 0.0, 1e-9);

    // A changed topology gives no vertex-to-vertex motion, and nothing is
    // read past the body's mesh.
    run("polySubdivideFacet -ch false -dv 1 box.f[0:5]");
    // The flag was 1 and the velocity 1.2 after the previous step, so both have to be reset and
    // not merely left unwritten.
    s.body->computeKinematicVelocity(kSecondsPerFrame, MAnimControl::currentTime());
    EXPECT_EQ(body->getWorldMesh()->hasVertexVelocities, 0);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0, 0, 0));
}

TEST_F(rigidBodyNodePoseTest, TheRestPoseBringsBackTransformAndBody)
{
    RigidBodyScene s = makeCubeBody("box", MVector(2, 3, 4), solver);
    HardBody* body = s.body->hardBody();
    const MMatrix rest = worldOf(s.transform);
    const Mgc::MgcVector3 start = body->getDyn().position;
    s.body->storeRestPosition(MAnimControl::currentTime());

    body->setPosition(Mgc::MgcVector3(9, 9, 9));
    // The velocity is set along with the position because the rest pose has to stop the body as
    // well as move it back.
    body->setVelocity(Mgc::MgcVector3(1, 0, 0));
    s.body->applySimulatedPose();
    // Shows that the transform really left its rest pose, without which the checks after the reset
    // would hold trivially.
    EXPECT_FALSE(worldOf(s.transform).isEquivalent(rest, 1e-3));

    s.body->resetTransformToRest();
    EXPECT_TRUE(worldOf(s.transform).isEquivalent(rest, 1e-12));
    EXPECT_EQ(body->getDyn().position, start);
    EXPECT_EQ(body->getDyn().velocity, Mgc::MgcVector3(0, 0, 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.body->translation[k], s.body->restTranslation[k]);
}

TEST_F(rigidBodyNodePoseTest, KeyedPosePlacesTheBodyFromTheTransform)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 1, 0), solver);
    HardBody* body = s.body->hardBody();
    run("move -r 0.5 0 -1 box");
    run("rotate 30 0 0 box");
    // Unlike recordKeyedPose(), which stores a target for the blend, this call moves the body at
    // once, so the result can be read without an interpolation step.
    s.body->applyKeyedPose(MAnimControl::currentTime(), false);
    const MTransformationMatrix expected(s.body->offsetMatrix.inverse() * worldOf(s.transform));
    // The round trip through float changes a double that has more digits than single precision
    // holds: 0.1 would come back as about 0.100000001 and fail the second check.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(body->getDyn().position[k], expected.getTranslation()[k], 1e-6);
        // Rounded to single precision.
        EXPECT_EQ(body->getDyn().position[k], static_cast<double>(static_cast<float>(body->getDyn().position[k])));
    }
    EXPECT_TRUE(sameRotation(hostQuaternion(body->getDyn().orientation), expected.rotation(), 1e-6));
    EXPECT_LT(farthestVertexGap(s), 1e-5);
}

TEST_F(rigidBodyNodePoseTest, ACubeMadeADynamicBodyFallsFrameByFrame)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
    zykhost::TestMeshes::cube("box");
    run("move 0 10 0 box");
    run("scale 1 2 1 box");
    MFnTransform transform(pathOf(nodeNamed("box")));
    transform.setRotatePivot(MPoint(0.5, -0.5, 0.5), MSpace::kTransform);
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), solver);
    const MPlug spin(s.rigid, rigidBodyNode::initialSpin);
    // The spin about two axes, with the pivot in a corner and an uneven scale, makes the
    // written-back translation differ from the body's own movement in each frame.
    spin.child(0).setValue(1.0);
    spin.child(2).setValue(2.0);
    s.body->refresh();
    s.body->allocateCache(30);
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);

    // Time is stepped from the start of the playback range one frame at a time, as the simulation
    // advances from the frame before. The height at frame 2 is the first one that the loop
    // compares with.
    setTime(1.0);
    setTime(2.0);
    double lastY = worldOf(s.transform)(3, 1);
    for (int frame = 3; frame <= 12; ++frame) {
        SCOPED_TRACE(frame);
        setTime(frame);
        // Row 3 of the matrix holds the translation, so element (3, 1) is the world height of the
        // transform's local origin.
        const double y = worldOf(s.transform)(3, 1);
        EXPECT_LT(y, lastY);
        lastY = y;
        EXPECT_TRUE(sameRotation(worldRotationOf(s.transform), hostQuaternion(body->getDyn().orientation), 1e-9));
        const MPoint pivot =
            MPoint(s.body->pivotInBody[0], s.body->pivotInBody[1], s.body->pivotInBody[2]) * bodyMatrix(*body);
        EXPECT_TRUE(transform.rotatePivot(MSpace::kWorld).isEquivalent(pivot, 1e-9));
        double scale[3];
        transform.getScale(scale);
        EXPECT_EQ(scale[0], 1.0);
        EXPECT_EQ(scale[1], 2.0);
        EXPECT_EQ(scale[2], 1.0);
        EXPECT_LT(farthestVertexGap(s), 1e-6);
    }
    // It turned on the way down.
    EXPECT_FALSE(sameRotation(worldRotationOf(s.transform), MQuaternion(), 1e-3));
    EXPECT_EQ(s.body->cache.count, 11u);  // the start pose and ten frames
}

// A transform scaled flat (a card, a line, a point) gives a body whose pose
// has no inverse; its transform still follows the body down instead of
// jumping up by its own height.
TEST_F(rigidBodyNodePoseTest, ABodyUnderATransformScaledFlatIsFollowedByItsTransform)
{
    // A zero in the scale makes the determinant of the transform's matrix zero, so it cannot be
    // inverted. The last row removes all three directions at once.
    const char* scales[] = {"1 0 1", "0 1 1", "0 0 0"};
    for (const char* flat : scales) {
        SCOPED_TRACE(flat);
        scene().clearScene();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
        makeSolver(&solver);
        zykhost::TestMeshes::cube("card");
        run(MString("scale ") + flat + " card");
        run("move 2 5 -1 card");
        // The command builds the body for the named transform; its node is then found as the
        // transform's name followed by "ZykBody".
        run("new_ZYKBody card");
        rigidBodyNode* node = userNodeOf<rigidBodyNode>(nodeNamed("cardZykBody"));
        ASSERT_NE(node, nullptr);
        HardBody* body = node->hardBody();
        ASSERT_NE(body, nullptr);
        for (double t : {1.0, 2.0, 3.0, 4.0})
            setTime(t);
        const MMatrix world = worldOf(nodeNamed("card"));
        const Mgc::MgcVector3 centre = body->getDyn().position;
        // Having fallen is checked first: a body and transform that both stayed at y = 5 would
        // satisfy the three comparisons after it.
        EXPECT_LT(centre.y, 5.0);
        EXPECT_NEAR(world(3, 0), centre.x, 1e-9);
        EXPECT_NEAR(world(3, 1), centre.y, 1e-9);
        EXPECT_NEAR(world(3, 2), centre.z, 1e-9);
    }
}

// A turned transform scaled flat keeps its turn: the body takes the
// transform's rotation when it is made, the written-back transform keeps the
// body's rotation frame after frame, and the mesh stays on the body even
// when it lies away from the transform's pivot. A passive body made
// the same way sits on its mesh's centre with the transform's rotation.
TEST_F(rigidBodyNodePoseTest, ABodyUnderATurnedTransformScaledFlatKeepsItsRotation)
{
    const char* scales[] = {"1 0 1", "0 1 1", "1 1 0"};
    for (const bool passive : {false, true})
        for (const char* flat : scales) {
            SCOPED_TRACE(testing::Message() << flat << (passive ? " passive" : " dynamic"));
            scene().clearScene();
            scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
            makeSolver(&solver);
            const MObject transform = turnedScaledCard(flat);
            const MQuaternion turn = worldRotationOf(transform);
            // A card without a turn would make the rotation checks below pass even if the rotation
            // were lost.
            ASSERT_FALSE(sameRotation(turn, MQuaternion(), 1e-3));
            run("new_ZYKBody card");
            rigidBodyNode* node = userNodeOf<rigidBodyNode>(nodeNamed("cardZykBody"));
            ASSERT_NE(node, nullptr);
            if (passive) {
                // The node is made dynamic by default, so the passive case switches it over and
                // refreshes before the body is fetched.
                MPlug(node->thisMObject(), rigidBodyNode::passive).setValue(1);
                node->refresh();
            }
            HardBody* body = node->hardBody();
            ASSERT_NE(body, nullptr);

            MBoundingBox box = MFnDagNode(meshBelow(transform)).boundingBox();
            // The box is moved by its corners and a new box is put around them. They stay
            // symmetric about the moved centre, so center() is the world position of the mesh's
            // centre whatever the turn or flattening.
            box.transformUsing(worldOf(transform));
            // Kept as the starting place: after the four frames a passive body is compared with
            // it, and a dynamic one must lie below it.
            const MPoint made(hostVector(body->getDyn().position));
            EXPECT_TRUE(made.isEquivalent(box.center(), 1e-5));
            EXPECT_TRUE(sameRotation(hostQuaternion(body->getDyn().orientation), turn, 1e-6));

            for (double t : {1.0, 2.0, 3.0, 4.0})
                setTime(t);
            // Nothing gives this body a spin, so the turn must be unchanged after four frames. An
            // error made anew in each write-back would add up and show here.
            EXPECT_TRUE(sameRotation(worldRotationOf(transform), turn, 1e-6));
            EXPECT_TRUE(sameRotation(hostQuaternion(body->getDyn().orientation), turn, 1e-6));
            // The box is taken again from the present transform, so this tests that mesh and body
            // moved together, not just that each of them moved.
            MBoundingBox now = MFnDagNode(meshBelow(transform)).boundingBox();
            now.transformUsing(worldOf(transform));
            const MPoint centre(hostVector(body->getDyn().position));
            EXPECT_TRUE(centre.isEquivalent(now.center(), 1e-5));
            if (passive) {
                EXPECT_TRUE(centre.isEquivalent(made, 1e-5)) << "a passive body stays";
            } else {
                EXPECT_LT(centre.y, made.y) << "a dynamic body falls";
            }
        }
}

// A keyed body under a transform scaled flat lands, at the end of the
// frame's blend, where its keyed transform puts its mesh, turned as the
// transform is.
TEST_F(rigidBodyNodePoseTest, AKeyedBodyUnderATransformScaledFlatLandsOnItsKeyedPose)
{
    for (const char* flat : {"1 0 1", "0 1 1", "1 1 0"}) {
        SCOPED_TRACE(flat);
        scene().clearScene();
        makeSolver(&solver);
        const MObject transform = zykhost::TestMeshes::cube("card");
        MFloatPointArray points;
        MFnMesh mesh(meshBelow(transform));
        mesh.getPoints(points);
        // The shift leaves the mesh's centre off the pivot in all three directions. Flattening
        // removes one part of it: with "1 0 1" the shift (1, -0.5, 0.25) becomes (1, 0, 0.25)
        // before the rotation.
        for (unsigned i = 0; i < points.length(); ++i)
            points[i] = MFloatPoint(points[i].x + 1.0f, points[i].y - 0.5f, points[i].z + 0.25f);
        mesh.setPoints(points);
        // The body is made under a turn of 20 degrees and keyed to a different one below, so a
        // body that kept its first rotation would fail.
        run("rotate 20 0 0 card");
        run(MString("scale ") + flat + " card");
        RigidBodyScene s = wireRigidBody(transform, solver, collisionShapeNode::kMesh);
        MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);

        run("move -r 1 2 0 card");
        run("rotate 10 30 60 card");
        s.body->recordKeyedPose(MAnimControl::currentTime());
        // A blend factor of 1 is the end of the frame, where the body must have reached the
        // recorded key. The expected place is measured from the mesh itself and not from
        // offsetMatrix, so it does not rely on inverting a flattened matrix.
        s.body->interpolateKeyedPose(1.0);
        MBoundingBox box = MFnDagNode(meshBelow(transform)).boundingBox();
        box.transformUsing(worldOf(transform));
        EXPECT_TRUE(MPoint(hostVector(body->getDyn().position)).isEquivalent(box.center(), 1e-5));
        EXPECT_TRUE(sameRotation(hostQuaternion(body->getDyn().orientation), worldRotationOf(transform), 1e-6));
    }
}
