// Contact preparation, penetration correction by contact stages, and the
// operations that merge, thin and clean contact sets.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/collision/CollisionManager.h"
#include "support/Comparisons.h"
#include "support/ContactScene.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace contactscene;

namespace {
using support::expectNear;

}  // namespace

// The results are read straight after fillPair, so that helper has to leave the pair fully
// prepared. Body a is turned and spinning and b is not, so a mix-up of world and body frames, or a
// dropped spin term, shows up in the numbers.
TEST(CollisionManagerContacts, PreparationGivesBodyPointsLeversAndPairCoefficients)
{
    CollisionManager manager;
    const MgcMatrix3 turn = support::rotationAbout(MgcVector3(0, 1, 0), 0.5);
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(0.1, 0.45, 0.2), 2.0, MgcVector3(1, -1, 0), 1.0, turn));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(0, -0.5, 0), 1.0, MgcVector3(0, 0, 3)));
    a->setAngularVelocity(MgcVector3(0, 2, 0));
    a->setRestitutionCoeff(0.8);
    b->setRestitutionCoeff(0.3);
    a->setFrictionCoeff(0.2);
    b->setFrictionCoeff(0.6);
    // The record is taken from the manager and goes back through freePair with the same second
    // argument as here; it is not deleted by the test.
    ContactPair* pair = manager.allocPair(0);
    const MgcVector3 w(0.3, -0.05, 0.1);
    const MgcVector3 n(0, 1, 0);
    fillPair(manager, pair, a.get(), b.get(), {w}, n, -0.05);

    const RBDynamics& da = a->getDyn();
    const RBDynamics& db = b->getDyn();
    expectNear(da.rotation * pair->localPointA[0] + da.position, w, 1e-12, "point on A");
    // The normal points from B towards A and a negative depth means overlap, so B's point lies
    // 0.05 further along the normal than A's: w = (0.3, -0.05, 0.1) gives (0.3, 0, 0.1).
    expectNear(db.rotation * pair->localPointB[0] + db.position, w + n * 0.05, 1e-12, "point on B");
    expectNear(pair->leverA[0], w - da.position, 1e-12, "lever A");
    expectNear(pair->leverB[0], w - db.position, 1e-12, "lever B");
    // Velocity of A's point minus that of B's. b has no spin, so its linear velocity is enough.
    // The lever (0.2, -0.5, -0.1) under spin (0, 2, 0) adds (-0.2, 0, -0.4) to (1, -1, 0); less
    // (0, 0, 3) that gives u = (0.8, -1, -3.4).
    const MgcVector3 u = (da.velocity + da.angularVelocity.Cross(w - da.position)) - db.velocity;
    expectNear(pair->relativeVelocity[0], u, 1e-12, "relative velocity");
    MgcVector3 tangent = u - n * u.Dot(n);
    tangent.Unitize();
    // Friction acts against the sliding, hence the minus sign. With u as above the tangent part is
    // (0.8, 0, -3.4), so the direction is (-0.8, 0, 3.4) scaled to unit length.
    expectNear(pair->frictionDir[0], -tangent, 1e-12, "friction direction");
    EXPECT_EQ(pair->state, 1);
    // 0.3 is the smaller of the two restitutions, while 0.6 below is the larger of the two
    // frictions; here both happen to be the values set on b.
    EXPECT_EQ(pair->restitution, 0.3);
    EXPECT_EQ(pair->friction, 0.6);
    EXPECT_EQ(a->getCollisionState(), EMotionState::InContact);
    EXPECT_EQ(b->getCollisionState(), EMotionState::InContact);
    manager.prepareContacts(nullptr);  // no effect
    manager.freePair(pair, 0);
}

TEST(CollisionManagerContacts, AStaticBodyContributesItsOwnVelocityAtTheContact)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    std::unique_ptr<HullBody> ground(makeGround());
    // A keyed static body moves without taking impulses.
    ground->dyn.velocity = MgcVector3(1, 0, 0);
    ground->dyn.angularVelocity = MgcVector3(0, 0.5, 0);
    ContactPair* pair = manager.allocPair(0);
    const MgcVector3 w(2, 0, 0);
    fillPair(manager, pair, box.get(), ground.get(), {w}, MgcVector3(0, 1, 0));
    // The velocity of a rigid body at a point is v + spin x lever. For a spin of 0.5 about y and a
    // lever r the second term is (0.5 * r.z, 0, -0.5 * r.x), so the result depends on where w lies
    // relative to the ground's position.
    const MgcVector3 expected = MgcVector3(1, 0, 0) + MgcVector3(0, 0.5, 0).Cross(w - ground->getDyn().position);
    expectNear(pair->staticVelocity[0], expected, 1e-12);
    // The box is at rest and relative velocity is A minus B, so what remains is the static body's
    // velocity with its sign turned.
    expectNear(pair->relativeVelocity[0], -expected, 1e-12);
    manager.freePair(pair, 0);
}

namespace {

// Only the corners listed here become contacts; the rest of the box plays no part in the
// correction. The name is printed when a check fails, to tell the cases apart.
struct SunkCase {
    const char* name;
    MgcMatrix3 rotation;
    std::vector<MgcVector3> corners;  // body-local corners that touch
};

// The world points of the given local corners of a box, their depth below
// y = 0 and the contacts a generator would give for them.
void fillSunk(CollisionManager& manager, ContactPair* pair, HullBody* box, HullBody* ground,
              const std::vector<MgcVector3>& corners)
{
    // The points come from the box's present pose, so the box has to be in its final place before
    // this helper is called.
    std::vector<MgcVector3> points;
    for (const MgcVector3& c : corners)
        points.push_back(box->getDyn().rotation * c + box->getDyn().position);
    fillPair(manager, pair, box, ground, points, MgcVector3(0, 1, 0));
    // fillPair got no depths, so they are written here per corner. A corner at (0.5, -0.05, 0.5)
    // gets depth -0.05 and the ground point (0.5, 0, 0.5), which the transposed rotation, the
    // inverse of the ground's rotation, then takes into the ground's frame.
    for (size_t i = 0; i < points.size(); ++i) {
        // The ground's point lies on its surface, straight above A's point.
        pair->depth[i] = points[i].y;
        const MgcVector3 onGround(points[i].x, 0, points[i].z);
        pair->localPointB[i] = ground->getDyn().rotation.Transpose() * (onGround - ground->getDyn().position);
    }
}

}  // namespace

TEST(CollisionManagerContacts, CorrectionLiftsTheHigherStageOutOfTheGround)
{
    const std::vector<MgcVector3> bottom = {MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, -0.5, -0.5),
                                            MgcVector3(-0.5, -0.5, 0.5), MgcVector3(0.5, -0.5, 0.5)};
    const SunkCase cases[] = {
        {"flat, sunk 0.05", MgcMatrix3::IDENTITY, bottom},
        {"on an edge",
         support::rotationAbout(MgcVector3(0, 0, 1), 0.7853981633974483),
         {MgcVector3(0.5, -0.5, -0.5), MgcVector3(0.5, -0.5, 0.5)}},
        {"on a corner", support::rotationAbout(MgcVector3(1, 0, 1), 0.6), {MgcVector3(0.5, -0.5, -0.5)}},
    };
    for (const SunkCase& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> ground(makeGround());
        // Placed so that its lowest touching corner lies 0.05 below y = 0.
        std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0, 0), 1.0, MgcVector3(0, 0, 0), 1.0, c.rotation));
        // For the flat case the lowest corner is at -0.5, so the centre is set to -0.05 + 0.5 =
        // 0.45 and the bottom corners end at y = -0.05.
        double lowest = 0.0;
        for (const MgcVector3& corner : c.corners)
            lowest = std::min(lowest, (c.rotation * corner).y);
        box->setPosition(MgcVector3(0, -0.05 - lowest, 0));
        // The order matters: saving after the placement makes the sunk pose the saved one, not the
        // origin where the cube was made.
        box->saveDynamics();
        box->setExtractionCoeff(1.0);
        // The body of the higher stage gives way to the one of the lower stage. With 1 against 0
        // the box has to take the whole correction and the ground none.
        box->setContactStage(1);
        ground->setContactStage(0);
        const MgcVector3 groundAt = ground->getDyn().position;

        ContactPair* pair = manager.allocPair(0);
        fillSunk(manager, pair, box.get(), ground.get(), c.corners);
        manager.correctPenetration(pair);
        // Compared exactly, since the lower stage must not take even a rounding-sized share.
        EXPECT_EQ(ground->getDyn().position, groundAt) << c.name;
        EXPECT_GT(box->getDyn().position.y, -0.05 - lowest) << c.name;
        // The correction changes the pose directly. Any force or torque left behind here would act
        // on the body again when it is next integrated.
        EXPECT_EQ(box->getDyn().forces, MgcVector3(0, 0, 0)) << c.name;
        EXPECT_EQ(box->getDyn().torques, MgcVector3(0, 0, 0)) << c.name;
        EXPECT_EQ(pair->count, c.corners.size()) << c.name;

        // Measured again from the new pose. Flat on its face the lift alone
        // removes the penetration. Tilted, a small share of the correction is
        // a turn, which the extraction of a body that has not turned in this
        // step holds back: most of the depth is still gone.
        manager.correctPenetration(pair);
        // The tilted cases may keep a tenth of the first 0.05, that is a depth of -0.005; the flat
        // one has to be clear to within 1e-5.
        const double limit = c.rotation == MgcMatrix3::IDENTITY ? -1e-5 : -0.1 * 0.05;
        for (uint32_t i = 0; i < pair->count; ++i)
            EXPECT_GE(pair->depth[i], limit) << c.name << " contact " << i;
        manager.freePair(pair, 0);
    }
}

// Box, overlap and depth are the same as in BodiesOfOneStageShareTheCorrection, where they do move
// the bodies, so the stillness checked here comes from B being a cracker and not from a lack of
// penetration.
TEST(CollisionManagerContacts, CorrectionMovesNothingAgainstACracker)
{
    std::unique_ptr<ZYKmesh> mesh(support::makeCube(MgcVector3(0, 0, 0), 1.0));
    CollisionManager manager;
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.45, 0), 1.0));
    box->setExtractionCoeff(1.0);
    std::unique_ptr<ZykCrackerBody> cracker(createCrackerBody(mesh.get()));
    cracker->setMass(1.0f);
    cracker->init(MgcVector3(0, -0.5, 0), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
    cracker->setExtractionCoeff(1.0);
    box->setContactStage(1);  // would move, were B not a cracker
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box.get(), cracker.get(), faceCorners(MgcVector3(0, -0.05, 0), 1), MgcVector3(0, 1, 0),
             -0.05);
    const MgcVector3 boxAt = box->getDyn().position;
    const MgcVector3 crackerAt = cracker->getDyn().position;
    manager.correctPenetration(pair);
    EXPECT_EQ(box->getDyn().position, boxAt);
    EXPECT_EQ(cracker->getDyn().position, crackerAt);
    manager.freePair(pair, 0);
}

// Two bodies of one stage (neighbours reached in the same pass) share the
// correction by their inverse masses; a sleeper keeps its pose and the
// awake body takes the whole of it.
TEST(CollisionManagerContacts, BodiesOfOneStageShareTheCorrection)
{
    struct Case {
        const char* name;
        double massBelow;
        bool belowAsleep;
        double upBox;      // the upper box's rise
        double downBelow;  // the lower box's drop
    };
    // The upper box has mass 1 and the rise and drop add up to the depth of 0.05. With mass 3
    // below, the inverse masses are 1 and 1/3, so the upper box takes 0.05 * 1 / (4/3) = 0.0375
    // and the lower one 0.0125. The sleeper has mass 1 as well, so its zero share comes from
    // sleeping alone.
    const Case cases[] = {
        {"equal masses", 1.0, false, 0.025, 0.025},
        {"three times heavier below", 3.0, false, 0.0375, 0.0125},
        {"asleep below", 1.0, true, 0.05, 0.0},
    };
    for (const Case& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.45, 0), 1.0));
        std::unique_ptr<HullBody> below(makeCube(MgcVector3(0, -0.5, 0), c.massBelow));
        // What counts is that both stages are equal; with different stages only the higher one
        // would move, as in the test of the higher stage.
        box->setContactStage(2);
        below->setContactStage(2);
        if (c.belowAsleep)
            below->deActivate();
        ContactPair* pair = manager.allocPair(0);
        fillPair(manager, pair, box.get(), below.get(), faceCorners(MgcVector3(0, -0.05, 0), 1), MgcVector3(0, 1, 0),
                 -0.05);
        manager.correctPenetration(pair);
        EXPECT_NEAR(box->getDyn().position.y, 0.45 + c.upBox, 1e-9) << c.name;
        EXPECT_NEAR(below->getDyn().position.y, -0.5 - c.downBelow, 1e-9) << c.name;
        manager.freePair(pair, 0);
    }
}

// The pair names a fragment, but a fragment is held by its fracture body, so the lift has to
// arrive at the whole body. The contact stage is set on the fragment, while the extraction
// coefficient is set on the fracture body.
TEST(CollisionManagerContacts, CorrectionMovesTheFractureBodyOfAFragment)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    CubeRow row(MgcVector3(0, 0.45, 0), 3);
    row.body.setExtractionCoeff(1.0);
    HullBody* fragment = row.cubes[1].get();
    fragment->setContactStage(1);
    ground->setContactStage(0);
    // A copy, because getDyn gives a view of the live state, which the correction changes.
    const MgcVector3 start = row.body.getDyn().position;
    // A fracture body's correction stays within the box it swept in this
    // step: let it have come down from 0.1 higher.
    row.body.lastDyn.position = start + MgcVector3(0, 0.1, 0);
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, fragment, ground.get(), faceCorners(MgcVector3(1, -0.05, 0), 1), MgcVector3(0, 1, 0),
             -0.05);
    manager.correctPenetration(pair);
    expectNear(row.body.getDyn().position - start, MgcVector3(0, 0.05, 0), 1e-6, "fracture body lifted");

    // A static fracture body stays where it is.
    row.body.enableStatic();
    const MgcVector3 now = row.body.getDyn().position;
    // The first correction has already used up the overlap, so the pair is filled again with a
    // depth of -0.05. Without that the body would stay put for want of anything to correct,
    // whether static or not.
    fillPair(manager, pair, fragment, ground.get(), faceCorners(MgcVector3(1, -0.05, 0), 1), MgcVector3(0, 1, 0),
             -0.05);
    manager.correctPenetration(pair);
    EXPECT_EQ(row.body.getDyn().position, now);
    manager.freePair(pair, 0);
}

TEST(CollisionManagerContacts, MergeAppendsUpToTwentyFourAndFlipsSwappedPairs)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(0, -0.5, 0), 1.0));
    ContactPair* source = manager.allocPair(0);
    ContactPair* destination = manager.allocPair(0);
    // The source names the bodies in the opposite order, b first, so its normal points down, from
    // a towards b.
    fillPair(manager, source, b.get(), a.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, -1, 0));
    destination->bodyA = a.get();
    destination->bodyB = b.get();
    // Merging appends behind the contacts already counted, so an empty destination needs its count
    // set to zero by hand.
    destination->count = 0;

    // A sign of -1 swaps the two sides as well as turning the vectors: the source's B side, which
    // is body a, becomes the destination's A side.
    manager.mergePairContacts(destination, source, -1.0f);
    ASSERT_EQ(destination->count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(destination->normal[i], MgcVector3(0, 1, 0));
        EXPECT_EQ(destination->frictionDir[i], -source->frictionDir[i]);
        // This catches points copied without the swap. The contact is at local y = -0.5 on a but
        // at +0.5 on b; read in a's frame, b's value would land at y = 1 instead of 0.
        const MgcVector3 w = a->getDyn().rotation * destination->localPointA[i] + a->getDyn().position;
        expectNear(w, faceCorners(MgcVector3(0, 0, 0), 1)[i], 1e-12);
        expectNear(destination->leverA[i], w - a->getDyn().position, 1e-12);
    }
    // Starting from 4, five merges of 4 contacts reach 24 and the sixth finds no room; uncapped,
    // the count would be 28.
    for (int k = 0; k < 6; ++k)
        manager.mergePairContacts(destination, source, -1.0f);
    EXPECT_EQ(destination->count, 24u);
    const MgcVector3 last = destination->localPointA[23];
    // A full destination ignores further contacts whatever the sign, and must not overwrite its
    // last entry to make room.
    manager.mergePairContacts(destination, source, 1.0f);
    EXPECT_EQ(destination->count, 24u);
    EXPECT_EQ(destination->localPointA[23], last);
    manager.freePair(source, 0);
    manager.freePair(destination, 0);
}

TEST(CollisionManagerContacts, ReductionKeepsAtMostSixOfTheGivenContacts)
{
    CollisionManager manager;
    ContactPair* pair = manager.allocPair(0);
    // The counts cover the empty pair, a single contact, the limit of six, one above it, and 24,
    // the most that merging leaves in a pair.
    for (uint32_t n : {0u, 1u, 6u, 7u, 24u}) {
        pair->count = n;
        for (uint32_t i = 0; i < n; ++i) {
            const double t = double(i);
            pair->localPointA[i] = MgcVector3(std::cos(t), 0.1 * t, std::sin(2 * t));
            pair->normal[i] = MgcVector3(0, 1, 0);
            pair->depth[i] = -0.001 * t;
            // The index serves as a tag that travels with the contact, so that the checks below
            // can tell which original a kept one was.
            pair->feature[i].featureA = int32_t(i);
        }
        manager.reduceContacts(pair);
        EXPECT_EQ(pair->count, std::min(n, 6u)) << n;
        // Each kept contact is one of the originals, with its own depth.
        for (uint32_t k = 0; k < pair->count; ++k) {
            const int32_t i = pair->feature[k].featureA;
            // Exact equality holds because the same expression is evaluated as when filling; a
            // contact that was averaged, or paired with another one's depth, would fail.
            EXPECT_EQ(pair->depth[k], -0.001 * i) << n;
            EXPECT_EQ(pair->localPointA[k], MgcVector3(std::cos(double(i)), 0.1 * i, std::sin(2.0 * i))) << n;
            if (k > 0) {
                // Strictly rising tags prove two things at once: the kept contacts stay in their
                // first order, and none is kept twice.
                EXPECT_LT(pair->feature[k - 1].featureA, i) << n;
            }
        }
    }
    manager.freePair(pair, 0);
}

TEST(CollisionManagerContacts, OutliersOfDepthAreDropped)
{
    CollisionManager manager;
    ContactPair* pair = manager.allocPair(0);
    // Sets the count anew on each call, so the one pair can be reused. Only depths and index tags
    // are written, since depth is what decides here.
    auto fill = [&](const std::vector<double>& depths) {
        pair->count = uint32_t(depths.size());
        for (uint32_t i = 0; i < pair->count; ++i) {
            pair->depth[i] = depths[i];
            pair->feature[i].featureA = int32_t(i);
        }
    };
    // With equal depths there is no spread at all, and a contact that sits exactly on the average
    // must not count as an outlier.
    fill({-0.01, -0.01, -0.01, -0.01});
    manager.dropOutlierContacts(pair);
    EXPECT_EQ(pair->count, 4u);

    // Five depths lie between -0.009 and -0.012, and -0.5 is about fifty times as deep. Only index
    // 2 goes, and the later contacts close the gap in their order.
    fill({-0.01, -0.011, -0.5, -0.012, -0.009, -0.01});
    manager.dropOutlierContacts(pair);
    ASSERT_EQ(pair->count, 5u);
    const int32_t kept[] = {0, 1, 3, 4, 5};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(pair->feature[k].featureA, kept[k]);

    fill({});
    manager.dropOutlierContacts(pair);
    EXPECT_EQ(pair->count, 0u);
    manager.freePair(pair, 0);
}

TEST(CollisionManagerContacts, PairKindCodesFollowTheKindTable)
{
    struct Row {
        eHBodyType a, b;
        int code;
    };
    using K = eHBodyType;
    // The order of the bodies matters: hull against mesh is 7, mesh against hull 8. In these rows
    // a cracker is coded like a capsule, so cracker with capsule gives 1 just as two capsules do.
    // Pairs with a phantom or a fracture body give 0.
    const Row rows[] = {
        {K::CapsuleBody, K::CapsuleBody, 1},    {K::ZykCrackerBody, K::CapsuleBody, 1},
        {K::CapsuleBody, K::HullBody, 2},       {K::HullBody, K::ZykCrackerBody, 3},
        {K::ZykCrackerBody, K::TriMeshBody, 4}, {K::TriMeshBody, K::CapsuleBody, 5},
        {K::HullBody, K::HullBody, 6},          {K::HullBody, K::TriMeshBody, 7},
        {K::TriMeshBody, K::HullBody, 8},       {K::TriMeshBody, K::TriMeshBody, 9},
        {K::PhantomBody, K::HullBody, 0},       {K::HullBody, K::FractureBody, 0},
        {K::FractureBody, K::FractureBody, 0},  {K::PhantomBody, K::PhantomBody, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CollisionManager::pairKindCode(int(r.a), int(r.b)), r.code) << int(r.a) << " " << int(r.b);
}

TEST(CollisionManagerContacts, ADeformingStaticMeshGivesTheVelocityOfItsSurface)
{
    CollisionManager manager;
    // A static 2 x 2 square of two triangles in y = 0 whose vertices the host
    // moves (keyed and deforming): every vertex runs at (1, 0, 0), except
    // vertex 3, which runs at (0, 0, 3).
    std::unique_ptr<ZYKmesh> sheet(
        support::makeMesh({MgcVector3(-1, 0, -1), MgcVector3(1, 0, -1), MgcVector3(1, 0, 1), MgcVector3(-1, 0, 1)},
                          {{0, 3, 2}, {0, 2, 1}}));
    std::unique_ptr<HardBody> floor(createTriMeshBody(sheet.get()));
    ASSERT_NE(floor, nullptr);
    floor->setMass(1.0f);
    floor->init(MgcVector3(0, 0, 0), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
    floor->enableStatic();
    ZYKmesh* world = floor->getWorldMesh();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->vertexVelocities, nullptr);
    for (uint32_t v = 0; v < world->numVertices; ++v)
        world->vertexVelocities[v] = MgcVector3(1, 0, 0);
    world->hasVertexVelocities = 1;

    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box.get(), floor.get(), {MgcVector3(0.2, 0, -0.3)}, MgcVector3(0, 1, 0));
    // The tolerance of 0 asks for exactly zero: with no face named, the vertex velocities set
    // above must not leak in, and the floor itself does not move.
    expectNear(pair->staticVelocity[0], MgcVector3(0, 0, 0), 0.0, "feature -1 names no face");
    // featureB is an index into the faces of B's mesh. Face 1 joins vertices 0, 2 and 1 and
    // contains the contact point, as z = -0.3 is less than x = 0.2.
    pair->feature[0].featureB = 1;
    manager.computeStaticContactVelocities(pair);
    // The three vertices of the face move alike, so any weights that add up to 1 give the same (1,
    // 0, 0).
    expectNear(pair->staticVelocity[0], MgcVector3(1, 0, 0), 1e-12, "uniform surface motion");

    world->vertexVelocities[world->faces[1].vertexIndices[0]] = MgcVector3(0, 0, 3);
    manager.computeStaticContactVelocities(pair);
    // The point has a barycentric weight of 0.4 at the corner (-1, 0, -1), the first vertex of
    // face 1 as the sheet lists it. The checks ask only that this vertex's motion shows in z and
    // takes some of x away, not for an exact weighting.
    EXPECT_GT(pair->staticVelocity[0].z, 0.0);
    EXPECT_LT(pair->staticVelocity[0].x, 1.0);
    manager.freePair(pair, 0);
}

TEST(CollisionManagerContacts, OpposedNormalsAreSeparated)
{
    CollisionManager manager;
    ContactPair* pair = manager.allocPair(0);
    // Contacts 0 and 1 are fully opposed (dot product -1) and 0 and 2 partly (-0.707), while 1 and
    // 2 lean the same way (+0.707).
    pair->count = 3;
    pair->normal[0] = MgcVector3(0, 1, 0);
    pair->normal[1] = MgcVector3(0, -1, 0);
    pair->normal[2] = MgcVector3(std::sqrt(0.5), -std::sqrt(0.5), 0);
    pair->depth[0] = -0.01;
    pair->depth[1] = -0.02;
    pair->depth[2] = -0.005;
    manager.separateOpposedNormals(pair);
    // Of each opposed couple the contact with the smaller depth value gives
    // way: 1 loses all of its normal against 0 and goes; 0 then loses its
    // component along 2's normal.
    ASSERT_EQ(pair->count, 2u);
    // 0 is deeper than 2 (-0.01 against -0.005), so it is 0 that changes: (0, 1, 0) + 0.707 *
    // (0.707, -0.707, 0) = (0.5, 0.5, 0), which is then brought back to unit length.
    expectNear(pair->normal[0], MgcVector3(std::sqrt(0.5), std::sqrt(0.5), 0), 1e-12);
    // With 1 removed, the former contact 2 has moved down to index 1, and its depth and normal
    // must come along unchanged.
    EXPECT_EQ(pair->depth[1], -0.005);
    EXPECT_EQ(pair->normal[1], MgcVector3(std::sqrt(0.5), -std::sqrt(0.5), 0));
    manager.freePair(pair, 0);
}
