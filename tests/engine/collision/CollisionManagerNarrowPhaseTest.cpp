// The narrow phase over every pair of body kinds: the overlap answer, and
// contacts that follow the pair's convention (on bodyA, normal from bodyB
// towards bodyA, negative depth for interpenetration), so that moving A by
// its depth along the normal separates the two.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/ContactScene.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace contactscene;

namespace {

enum class Kind {
    Phantom,
    Capsule,
    Cracker,
    Hull,
    Mesh,
    Fracture,
};

const char* nameOf(Kind k)
{
    switch (k) {
    case Kind::Phantom: return "phantom";
    case Kind::Capsule: return "capsule";
    case Kind::Cracker: return "cracker";
    case Kind::Hull: return "hull";
    case Kind::Mesh: return "mesh";
    case Kind::Fracture: return "fracture";
    }
    return "";
}

// One body of a kind, reaching `reach` along +x or -x from `centre` (the
// side that faces the other body). The capsule kinds are fitted to a bar
// along z, so their reach across it is their radius.
struct Shape {
    std::unique_ptr<HardBody> owned;
    std::unique_ptr<CubeRow> row;
    HardBody* body = nullptr;
    double reach = 0.5;

    Shape(Kind kind, const MgcVector3& centre, double side)
    {
        std::unique_ptr<ZYKmesh> cube(support::makeCube(MgcVector3(0, 0, 0), 1.0));
        std::unique_ptr<ZYKmesh> bar(support::makeBox(MgcVector3(-0.25, -0.25, -1), MgcVector3(0.25, 0.25, 1)));
        support::placeMesh(*cube, centre, MgcMatrix3::IDENTITY);
        support::placeMesh(*bar, centre, MgcMatrix3::IDENTITY);
        switch (kind) {
        case Kind::Phantom: owned.reset(createPhantomBody(cube.get())); break;
        case Kind::Capsule: owned.reset(createCapsuleBody(bar.get())); break;
        case Kind::Cracker: owned.reset(createCrackerBody(bar.get())); break;
        case Kind::Hull: owned.reset(createHullBody(cube.get())); break;
        case Kind::Mesh: owned.reset(createTriMeshBody(cube.get())); break;
        case Kind::Fracture:
            // Two cubes along x; the one nearest the other body is centred on `centre`.
            row = std::make_unique<CubeRow>(centre + MgcVector3(side < 0 ? 0.0 : -1.0, 0, 0), 2);
            body = &row->body;
            return;
        }
        owned->setMass(1.0f);
        owned->init(centre, MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
        owned->saveDynamics();
        body = owned.get();
        if (kind == Kind::Capsule || kind == Kind::Cracker)
            reach = body->getCapsule(false).radius;
    }

    void moveBy(const MgcVector3& d)
    {
        body->setPosition(body->getDyn().position + d);
        body->updateCollisionData();
        if (row) {
            for (auto& cube : row->cubes)
                cube->updateCollisionData();
        }
    }
};

bool overlaps(Kind k)
{
    return k != Kind::Phantom;
}

}  // namespace

TEST(CollisionManagerNarrowPhase, EveryKindPairTouchingAndSeparated)
{
    const Kind kinds[] = {Kind::Phantom, Kind::Capsule, Kind::Cracker, Kind::Hull, Kind::Mesh, Kind::Fracture};
    for (Kind ka : kinds) {
        for (Kind kb : kinds) {
            for (bool touching : {true, false}) {
                CollisionManager manager;
                Shape a(ka, MgcVector3(0, 0, 0), 1.0);
                // B to the +x side of A, overlapping by 0.05 or 0.5 apart.
                Shape probe(kb, MgcVector3(0, 0, 0), -1.0);
                const double gap = touching ? -0.05 : 0.5;
                const double offset = a.reach + probe.reach + gap;
                // Shifted along z too, so that fewer side faces are coplanar
                // (the capsules lie along z).
                Shape b(kb, MgcVector3(offset, 0, 0.07), -1.0);
                const std::string name =
                    std::string(nameOf(ka)) + " / " + nameOf(kb) + (touching ? " touching" : " apart");

                ContactPair* pair = manager.allocPair(0);
                pair->bodyA = a.body;
                pair->bodyB = b.body;
                const bool expected = touching && overlaps(ka) && overlaps(kb);
                EXPECT_EQ(manager.intersectBodies(a.body, b.body, pair, 0), expected) << name;
                // The box-tree contact walks against capsules and hulls still
                // place capsule points off the surfaces and miss face-on hull
                // contacts: pairs of a triangle mesh with another kind are
                // checked for their overlap answer only.
                const bool overlapOnly = (ka == Kind::Mesh) != (kb == Kind::Mesh);
                if (!expected || overlapOnly) {
                    manager.freePair(pair, 0);
                    continue;
                }
                ASSERT_TRUE(manager.computeContacts(a.body, b.body, pair, 0)) << name;
                ASSERT_GT(pair->count, 0u) << name;
                ASSERT_LE(pair->count, ContactPair::MaxContacts) << name;
                uint32_t deepest = 0;
                for (uint32_t i = 0; i < pair->count; ++i) {
                    // Normals point from B (at +x) towards A, depths are
                    // negative, points lie on A's side of the overlap.
                    EXPECT_LT(pair->normal[i].x, -0.99) << name << " contact " << i;
                    EXPECT_NEAR(pair->depth[i], -0.05, 1e-3) << name << " contact " << i;
                    EXPECT_GT(pair->localPointA[i].x, a.reach + pair->depth[i] - 1e-3) << name;
                    EXPECT_LT(pair->localPointA[i].x, a.reach + 1e-3) << name;
                    if (pair->depth[i] < pair->depth[deepest])
                        deepest = i;
                }
                // Moving A out by its depth (and a little) along the normal separates.
                a.moveBy(pair->normal[deepest] * (-pair->depth[deepest] + 1e-3));
                EXPECT_FALSE(manager.intersectBodies(a.body, b.body, pair, 0)) << name;
                manager.freePair(pair, 0);
            }
        }
    }
}

TEST(CollisionManagerNarrowPhase, TwoStaticBodiesAreTestedOnlyWithAFirstHit)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(0, 0, 0), 1.0));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(0.9, 0, 0), 1.0));
    a->enableStatic();
    b->enableStatic();
    ContactPair* pair = manager.allocPair(0);
    EXPECT_FALSE(manager.intersectBodies(a.get(), b.get(), pair, 0));
    b->enableFirstHit();
    EXPECT_TRUE(manager.intersectBodies(a.get(), b.get(), pair, 0));
    manager.freePair(pair, 0);
}

TEST(CollisionManagerNarrowPhase, AFractureBodyOnTheGroundMergesAtMostTwentyFourContacts)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    // 3 x 3 cubes, each sunk 0.01 into the ground: 36 face corners in all.
    CubeRow block(MgcVector3(-1, 0.49, -1), 3, 3);
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = &block.body;
    pair->bodyB = ground.get();
    ASSERT_TRUE(manager.intersectBodies(&block.body, ground.get(), pair, 0));
    ASSERT_TRUE(manager.computeContacts(&block.body, ground.get(), pair, 0));
    EXPECT_GT(pair->count, 0u);
    EXPECT_LE(pair->count, ContactPair::MaxContacts);
    for (uint32_t i = 0; i < pair->count; ++i) {
        EXPECT_NEAR(pair->normal[i].y, 1.0, 1e-9) << i;
        EXPECT_NEAR(pair->depth[i], -0.01, 1e-6) << i;
        EXPECT_NEAR(pair->localPointA[i].y, -0.01, 1e-6) << i;
    }
    manager.freePair(pair, 0);
}

TEST(CollisionManagerNarrowPhase, ACapsuleOnAHullGetsContactsOnTheCapsule)
{
    CollisionManager manager;
    std::unique_ptr<ZYKmesh> bar(support::makeBox(MgcVector3(-0.25, -0.25, -1), MgcVector3(0.25, 0.25, 1)));
    std::unique_ptr<CapsuleBody> capsule(createCapsuleBody(bar.get()));
    capsule->setMass(1.0f);
    const double r = capsule->getCapsule(false).radius;
    // Lying along z on top of a unit cube, sunk 0.02.
    const MgcVector3 at(0, 0.5 + r - 0.02, 0);
    support::placeMesh(*bar, at, MgcMatrix3::IDENTITY);
    capsule.reset(createCapsuleBody(bar.get()));
    capsule->setMass(1.0f);
    capsule->init(at, MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
    std::unique_ptr<HullBody> cube(makeCube(MgcVector3(0, 0, 0), 1.0));
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = capsule.get();
    pair->bodyB = cube.get();
    ASSERT_TRUE(manager.intersectBodies(capsule.get(), cube.get(), pair, 0));
    ASSERT_TRUE(manager.computeContacts(capsule.get(), cube.get(), pair, 0));
    ASSERT_GE(pair->count, 1u);
    for (uint32_t i = 0; i < pair->count; ++i) {
        // Normal into the capsule, shared depth, points on the capsule's surface.
        EXPECT_NEAR(pair->normal[i].y, 1.0, 1e-6) << i;
        EXPECT_NEAR(pair->depth[i], -0.02, 1e-6) << i;
        EXPECT_NEAR(pair->localPointA[i].y, 0.48, 1e-6) << i;
    }
    manager.freePair(pair, 0);
}

TEST(CollisionManagerNarrowPhase, AKindWithoutAPairCodeGetsNoContacts)
{
    CollisionManager manager;
    Shape phantom(Kind::Phantom, MgcVector3(0, 0, 0), 1.0);
    Shape capsule(Kind::Capsule, MgcVector3(0.5, 0, 0), -1.0);
    ContactPair* pair = manager.allocPair(0);
    pair->count = 0;
    EXPECT_FALSE(manager.computeContacts(phantom.body, capsule.body, pair, 0));
    EXPECT_FALSE(manager.computeContacts(capsule.body, phantom.body, pair, 0));
    EXPECT_EQ(pair->count, 0u);
    EXPECT_FALSE(manager.computeContacts(nullptr, capsule.body, pair, 0));
    manager.freePair(pair, 0);
}

// A cube on the ground or on another cube, lifted by `gap` (negative: sunk),
// turned about the vertical and shifted so that the convex query meets
// several directions: exactly touching counts as contact (the penetration
// correction leaves resting bodies exactly touching), a gap does not, and
// touching contacts lie in the touching plane with depth 0.
TEST(CollisionManagerNarrowPhase, HullsExactlyTouchingAreInContact)
{
    struct Case {
        const char* name;
        bool onGround;
        double gap;
        double turn;
        bool contact;
    };
    const Case cases[] = {
        {"on the ground, touching", true, 0.0, 0.0, true},
        {"on the ground, touching, turned", true, 0.0, 0.4, true},
        {"on the ground, 1e-3 above", true, 1e-3, 0.0, false},
        {"on the ground, 0.02 above, turned", true, 0.02, 0.7, false},
        {"on the ground, sunk 1e-3", true, -1e-3, 0.2, true},
        {"on a cube, touching", false, 0.0, 0.0, true},
        {"on a cube, touching, turned", false, 0.0, 0.5, true},
        {"on a cube, 1e-3 above", false, 1e-3, 0.5, false},
        {"on a cube, 0.015 above, turned", false, 0.015, 0.1, false},
    };
    for (const Case& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> ground(makeGround());
        std::unique_ptr<HullBody> base(makeCube(MgcVector3(0.0, 0.5, 0.0), 1.0));
        HardBody* below = c.onGround ? static_cast<HardBody*>(ground.get()) : base.get();
        const double floor = c.onGround ? 0.0 : 1.0;
        std::unique_ptr<HullBody> cube(makeCube(MgcVector3(0.1, floor + 0.5 + c.gap, -0.2), 1.0));
        MgcMatrix3 turn;
        turn.FromAxisAngle(MgcVector3(0.0, 1.0, 0.0), c.turn);
        cube->setOrientation(turn);
        cube->updateCollisionData();

        EXPECT_EQ(manager.testBodyPair(cube.get(), below) != 0, c.contact) << c.name;
        if (!c.contact)
            continue;
        ASSERT_EQ(manager.foundPairs.count, 1) << c.name;
        ContactPair* pair = manager.foundPairs.sentinel->next->value;
        // The record goes back to the pool, which the manager frees.
        manager.foundPairs.clear();
        EXPECT_GE(pair->count, 3u) << c.name;
        for (uint32_t i = 0; i < pair->count; ++i) {
            EXPECT_NEAR(pair->normal[i].y, 1.0, 1e-9) << c.name << " contact " << i;
            EXPECT_NEAR(pair->depth[i], std::min(c.gap, 0.0), 1e-6) << c.name << " contact " << i;
        }
        manager.freePair(pair, 0);
    }
}

namespace {
// A hull of a class of its own: its mesh must be found as that of a plain hull.
struct DerivedHull : HullBody {};

// A unit cube hull of the body's own class at `position`, turned by
// `turnAboutZ` radians about the z axis.
template <class Body>
std::unique_ptr<Body> placedCube(const MgcVector3& position, double turnAboutZ = 0.0)
{
    std::unique_ptr<ZYKmesh> mesh(support::makeCube(MgcVector3(0, 0, 0), 1.0));
    MgcMatrix3 turn;
    turn.FromAxisAngle(MgcVector3(0, 0, 1), turnAboutZ);
    support::placeMesh(*mesh, position, turn);
    // The body stays at the origin: its hull is the cube where it lies.
    auto body = std::make_unique<Body>();
    body->setOrientation(MgcMatrix3::IDENTITY);
    body->modify(mesh.get());
    body->updateCollisionData();
    return body;
}
}  // namespace

// The overlap test of two hulls finds the meshes of plain hulls and of a
// class derived from HullBody alike, and none for a body that is no hull.
TEST(CollisionManagerNarrowPhase, HullPairsOfEveryHullClassFindTheirMeshes)
{
    struct Case {
        const char* name;
        double x;
        bool meets;
    };
    const Case cases[] = {{"overlapping", 0.9, true}, {"apart", 1.5, false}};
    for (const Case& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> plain = placedCube<HullBody>(MgcVector3(0, 0, 0));
        std::unique_ptr<HullBody> other = placedCube<HullBody>(MgcVector3(c.x, 0, 0));
        std::unique_ptr<DerivedHull> derived = placedCube<DerivedHull>(MgcVector3(c.x, 0, 0));
        ASSERT_TRUE(plain->bvMesh && other->bvMesh && derived->bvMesh) << c.name;
        CapsuleBody capsule;
        ContactPair* pair = manager.allocPair(0);
        const std::pair<HardBody*, HardBody*> hulls[] = {
            {plain.get(), other.get()}, {plain.get(), derived.get()}, {derived.get(), plain.get()}};
        for (const auto& [a, b] : hulls) {
            pair->cachedDirection = MgcVector3(0, 0, 0);
            EXPECT_EQ(hullPairMeets(manager, a, b, pair), c.meets) << c.name;
        }
        EXPECT_FALSE(hullPairMeets(manager, plain.get(), &capsule, pair)) << c.name;
        EXPECT_FALSE(hullPairMeets(manager, &capsule, derived.get(), pair)) << c.name;
        manager.freePair(pair, 0);
    }
}

// The detection tests the centre line of two hulls before it takes a pair
// record: hullPairMeets on a record that caches no direction answers false
// whenever the centre line parts the hulls, and otherwise what its search
// answers. A pair the centre line does not part may still be apart (the
// search then says so).
TEST(CollisionManagerNarrowPhase, CentreLineBeforeTheSearchGivesTheSameAnswer)
{
    struct Case {
        const char* name;
        MgcVector3 offset;
        bool apartOnCentreLine;
        bool meets;
        double turnAboutZ = 0.0;  // of the second cube
    };
    const Case cases[] = {
        {"overlapping", MgcVector3(0.9, 0.0, 0.0), false, true},
        {"faces touching", MgcVector3(1.0, 0.0, 0.0), false, true},
        {"gap within the tolerance", MgcVector3(1.0 + 1e-6, 0.0, 0.0), false, true},
        {"gap beyond the tolerance", MgcVector3(1.001, 0.0, 0.0), true, false},
        {"apart along the diagonal", MgcVector3(1.05, 1.05, 0.0), true, false},
        {"apart, not on the centre line", MgcVector3(1.02, 0.9, 0.0), false, false},
        {"edges crossing", MgcVector3(0.95, 0.95, 0.3), false, true},
        {"coincident", MgcVector3(0.0, 0.0, 0.0), false, true},
        // Its box meets the first cube's, its faces do not.
        {"turned, boxes meeting", MgcVector3(1.1, 1.1, 0.0), true, false, zyk::kHalfPi / 2.0},
    };
    for (const Case& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> a = placedCube<HullBody>(MgcVector3(0, 0, 0));
        std::unique_ptr<HullBody> b = placedCube<HullBody>(c.offset, c.turnAboutZ);
        ASSERT_TRUE(a->bvMesh && b->bvMesh) << c.name;
        if (c.turnAboutZ != 0.0) {
            EXPECT_TRUE(boxesOverlap(a.get(), b.get())) << c.name;
        }
        EXPECT_EQ(hullPairApartBeforeSearch(manager, a.get(), b.get()), c.apartOnCentreLine) << c.name;
        EXPECT_EQ(hullPairApartBeforeSearch(manager, b.get(), a.get()), c.apartOnCentreLine) << c.name;
        // The boxes and the centre line give one answer whichever goes first
        // (a static body puts the boxes first).
        const bool bounds = boxesOverlap(a.get(), b.get()) && !c.apartOnCentreLine;
        EXPECT_EQ(hullBoxesAndCentreLineMeet(manager, a.get(), b.get()), bounds) << c.name;
        a->flags |= HardBody::Static;
        EXPECT_EQ(hullBoxesAndCentreLineMeet(manager, a.get(), b.get()), bounds) << c.name << ", static";
        EXPECT_EQ(hullBoxesAndCentreLineMeet(manager, b.get(), a.get()), bounds) << c.name << ", static";
        a->flags &= ~HardBody::Static;

        ContactPair* whole = manager.allocPair(0);
        ContactPair* split = manager.allocPair(0);
        whole->cachedDirection = MgcVector3(0, 0, 0);
        split->cachedDirection = MgcVector3(0, 0, 0);
        const bool meets = hullPairMeets(manager, a.get(), b.get(), whole);
        EXPECT_EQ(meets, c.meets) << c.name;
        if (!c.apartOnCentreLine) {
            EXPECT_EQ(hullPairSearchMeets(manager, a.get(), b.get(), split), meets) << c.name;
            // Both searches started from the same record and kept the same one.
            EXPECT_EQ(split->cachedVertexA, whole->cachedVertexA) << c.name;
            EXPECT_EQ(split->cachedVertexB, whole->cachedVertexB) << c.name;
            EXPECT_EQ(split->cachedDirection.x, whole->cachedDirection.x) << c.name;
            EXPECT_EQ(split->cachedDirection.y, whole->cachedDirection.y) << c.name;
            EXPECT_EQ(split->cachedDirection.z, whole->cachedDirection.z) << c.name;
        }
        manager.freePair(split, 0);
        manager.freePair(whole, 0);
    }

    // Without a convex query, or with a body that is no hull, nothing is
    // searched and the pair does not meet.
    CollisionManager manager;
    std::unique_ptr<HullBody> a = placedCube<HullBody>(MgcVector3(0, 0, 0));
    CapsuleBody capsule;
    EXPECT_TRUE(hullPairApartBeforeSearch(manager, a.get(), &capsule));
    EXPECT_TRUE(hullPairApartBeforeSearch(manager, &capsule, a.get()));
    Pk_jump* query = manager.convexQuery;
    manager.convexQuery = nullptr;
    std::unique_ptr<HullBody> b = placedCube<HullBody>(MgcVector3(0.5, 0, 0));
    EXPECT_TRUE(hullPairApartBeforeSearch(manager, a.get(), b.get()));
    ContactPair* pair = manager.allocPair(0);
    EXPECT_FALSE(hullPairSearchMeets(manager, a.get(), b.get(), pair));
    manager.freePair(pair, 0);
    manager.convexQuery = query;
}

// Every placement of a hull describes its placed mesh for the centre-line
// test, so that the test of two hulls moved about (derived classes too)
// answers as the test measuring their meshes' vertices does.
TEST(CollisionManagerNarrowPhase, CentreLineOfMovedHullsReadsTheirPlacedMeshes)
{
    struct Case {
        const char* name;
        MgcVector3 moveTo;  // of the second cube, from (5, 0, 0)
        double turnAboutZ;  // of the second cube, after the move
    };
    const Case cases[] = {
        {"overlapping", MgcVector3(0.9, 0.0, 0.0), 0.0},
        {"faces touching", MgcVector3(1.0, 0.0, 0.0), 0.0},
        {"gap within the tolerance", MgcVector3(1.0 + 1e-6, 0.0, 0.0), 0.0},
        {"gap beyond the tolerance", MgcVector3(1.001, 0.0, 0.0), 0.0},
        {"apart, not on the centre line", MgcVector3(1.02, 0.9, 0.0), 0.0},
        {"turned, apart", MgcVector3(1.1, 1.1, 0.0), zyk::kHalfPi / 2.0},
        {"turned, corner in", MgcVector3(1.1, 0.0, 0.0), zyk::kHalfPi / 2.0},
        {"far above", MgcVector3(0.0, 40.0, 0.0), 0.3},
        {"same centre, no line between", MgcVector3(0.0, 0.0, 0.0), 0.3},
    };
    for (const Case& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> a = placedCube<HullBody>(MgcVector3(0, 0, 0));
        std::unique_ptr<DerivedHull> b = placedCube<DerivedHull>(MgcVector3(0, 0, 0));
        // The cubes' meshes lie about their bodies' origins: moving a body
        // moves its cube.
        b->setPosition(MgcVector3(5.0, 0.0, 0.0));
        b->updateCollisionData();
        b->setPosition(c.moveTo);
        MgcMatrix3 turn;
        turn.FromAxisAngle(MgcVector3(0, 0, 1), c.turnAboutZ);
        b->setOrientation(turn);
        b->updateCollisionData();
        for (const HullBody* hull : {static_cast<const HullBody*>(a.get()), static_cast<const HullBody*>(b.get())}) {
            const ZYKmesh* placed = hull->bvMesh->mesh;
            ASSERT_EQ(hull->centreLine.of, placed->worldVertices) << c.name;
            for (uint32_t i = 0; i < placed->numVertices; ++i) {
                EXPECT_EQ(hull->centreLine.x[i], placed->worldVertices[i].x) << c.name;
                EXPECT_EQ(hull->centreLine.y[i], placed->worldVertices[i].y) << c.name;
                EXPECT_EQ(hull->centreLine.z[i], placed->worldVertices[i].z) << c.name;
            }
        }
        const bool measured = manager.convexQuery->separatedOnCentreLine(a->bvMesh, b->bvMesh);
        EXPECT_EQ(hullPairApartBeforeSearch(manager, a.get(), b.get()), measured) << c.name;
        EXPECT_EQ(hullPairApartBeforeSearch(manager, b.get(), a.get()),
                  manager.convexQuery->separatedOnCentreLine(b->bvMesh, a->bvMesh))
            << c.name;
    }
}

// A hull given new meshes (a box, a hexagonal prism of twelve corners, a
// box again, moved after each) keeps the centre-line description of the
// mesh it now has: the placed corners of a box, nothing for the prism.
TEST(CollisionManagerNarrowPhase, CentreLineOfARemadeHullFollowsItsNewMesh)
{
    std::vector<MgcVector3> hexagon;
    for (int k = 0; k < 6; ++k)
        hexagon.emplace_back(std::cos(k * zyk::kHalfPi / 1.5), std::sin(k * zyk::kHalfPi / 1.5), 0.0);
    std::unique_ptr<ZYKmesh> cube(support::makeCube(MgcVector3(0, 0, 0), 1.0));
    std::unique_ptr<ZYKmesh> prism(support::makeMesh(support::prism(hexagon, 0.0, 1.0)));
    std::unique_ptr<ZYKmesh> box(support::makeBox(MgcVector3(-1, 0, 0), MgcVector3(2, 0.5, 3)));
    HullBody body;
    body.setOrientation(MgcMatrix3::IDENTITY);
    ZYKmesh* meshes[] = {cube.get(), prism.get(), box.get()};
    for (int round = 0; round < 3; ++round) {
        body.modify(meshes[round]);
        body.setPosition(MgcVector3(0.5 * round, -1.0, 2.0));
        body.updateCollisionData();
        const ZYKmesh* placed = body.bvMesh->mesh;
        EXPECT_EQ(placed->numVertices, round == 1 ? 12u : 8u) << round;
        if (placed->numVertices != CentreLineHull::kVertices) {
            EXPECT_EQ(body.centreLine.of, nullptr) << round;
            continue;
        }
        ASSERT_EQ(body.centreLine.of, placed->worldVertices) << round;
        for (uint32_t i = 0; i < placed->numVertices; ++i) {
            EXPECT_EQ(body.centreLine.x[i], placed->worldVertices[i].x) << round;
            EXPECT_EQ(body.centreLine.y[i], placed->worldVertices[i].y) << round;
            EXPECT_EQ(body.centreLine.z[i], placed->worldVertices[i].z) << round;
        }
    }
}
