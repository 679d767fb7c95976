#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/BodyChecks.h"
#include "support/Comparisons.h"
#include "support/FractureTestBlock.h"
#include "support/TestMeshes.h"

namespace {
using support::expectNear;
using support::hullCube;

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

MgcVector3 worldPoint(const HardBody* body, const MgcVector3& local)
{
    return body->getDyn().rotation * local + body->getDyn().position;
}

// A 3 x 1 x 1 block on a static ground slab, with pairs in contact built by
// hand as detection leaves them: fragment pairs in contactPairs, points in
// the bodies' frames, normals from bodyB towards bodyA.
struct CrackScene {
    FractureTestBlock block{3, 1, 1, MgcVector3(0, 0, 0)};
    std::unique_ptr<HullBody> ground;
    std::unique_ptr<HullBody> cracker = hullCube(MgcVector3(2.5, 1.5, 0.5), 1.0);
    CollisionManager manager;
    CollisionManager::BodyList dynamicBodies;
    CollisionManager::BodyList staticBodies;

    CrackScene()
    {
        std::unique_ptr<ZYKmesh> slab(support::makeBox(MgcVector3(-1, -1, -1), MgcVector3(4, 0, 2)));
        ground.reset(createHullBody(slab.get()));
        ground->setMass(100.0f);
        ground->init(MgcVector3(1.5, -0.5, 0.5), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
        ground->enableStatic();
        dynamicBodies.push(&block.body);
        staticBodies.push(ground.get());
    }

    ContactPair* touch(HardBody* a, HardBody* b, const MgcVector3& w, const MgcVector3& normal,
                       NodeList<ContactPair*>& list)
    {
        ContactPair* pair = manager.allocPair(0);
        pair->state = 1;
        pair->bodyA = a;
        pair->bodyB = b;
        pair->count = 1;
        pair->localPointA[0] = a->getDyn().rotation.Transpose() * (w - a->getDyn().position);
        pair->localPointB[0] = b->getDyn().rotation.Transpose() * (w - b->getDyn().position);
        pair->leverA[0] = w - a->getDyn().position;
        pair->leverB[0] = w - b->getDyn().position;
        pair->normal[0] = normal;
        auto* last = list.sentinel->prev;
        list.insertAfter(pair, last);
        if (&list == &manager.contactPairs)
            ++manager.pairCount;
        return pair;
    }

    // Fragment i on the ground, under its centre.
    ContactPair* onGround(int i)
    {
        HardBody* cube = block.cubes[size_t(i)].get();
        return touch(cube, ground.get(), cube->getDyn().position - MgcVector3(0, 0.5, 0), MgcVector3(0, 1, 0),
                     manager.contactPairs);
    }

    // A cracker touching fragment 2 from above.
    ContactPair* crackerOnLast()
    {
        return touch(block.cubes[2].get(), cracker.get(), MgcVector3(2.5, 1.0, 0.5), MgcVector3(0, -1, 0),
                     manager.crackerPairs);
    }

    int run()
    {
        int mode = CollisionManager::ImpactPass;
        int result = 0;
        manager.propagateCracks(&mode, MgcVector3(0, -1, 0), dynamicBodies, staticBodies, &result);
        return result;
    }

    std::vector<ContactPair*> contactPairs() const
    {
        std::vector<ContactPair*> pairs;
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next)
            pairs.push_back(node->value);
        return pairs;
    }

    ~CrackScene()
    {
        manager.releasePairs();
        manager.clear();
    }
};

}  // namespace

TEST(CollisionManagerCracks, PairsWithoutFragmentsStayAsTheyWere)
{
    CrackScene scene;
    auto a = hullCube(MgcVector3(0, 5, 0), 1.0);
    auto b = hullCube(MgcVector3(0, 6, 0), 1.0);
    ContactPair* first = scene.touch(a.get(), scene.ground.get(), MgcVector3(0, 4.5, 0), MgcVector3(0, 1, 0),
                                     scene.manager.contactPairs);
    ContactPair* second =
        scene.touch(b.get(), a.get(), MgcVector3(0, 5.5, 0), MgcVector3(0, 1, 0), scene.manager.contactPairs);
    const MgcVector3 local = second->localPointA[0];
    EXPECT_EQ(scene.run(), 0);
    EXPECT_EQ(scene.contactPairs(), (std::vector<ContactPair*>{first, second}));
    EXPECT_EQ(second->bodyA, b.get());
    EXPECT_EQ(second->localPointA[0], local);
    EXPECT_EQ(scene.manager.fracturePairs.count, 0);
}

TEST(CollisionManagerCracks, FragmentContactsMoveOntoTheFractureBodyAndMergePerPairOfBodies)
{
    CrackScene scene;
    auto other = hullCube(MgcVector3(6, 0.5, 0.5), 1.0);
    ContactPair* plain = scene.touch(other.get(), scene.ground.get(), MgcVector3(6, 0, 0.5), MgcVector3(0, 1, 0),
                                     scene.manager.contactPairs);
    ContactPair* p0 = scene.onGround(0);
    ContactPair* p2 = scene.onGround(2);
    // The same contact seen from the ground: the opposite order of bodies.
    ContactPair* p1 = scene.touch(scene.ground.get(), scene.block.cubes[1].get(), MgcVector3(1.5, 0, 0.5),
                                  MgcVector3(0, -1, 0), scene.manager.contactPairs);
    const MgcVector3 w0 = worldPoint(scene.block.cubes[0].get(), p0->localPointA[0]);

    scene.run();
    const std::vector<ContactPair*> pairs = scene.contactPairs();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], plain);  // the other pairs first, in their order
    EXPECT_EQ(pairs[1], p0);     // then the merged fracture pairs
    EXPECT_EQ(p0->bodyA, &scene.block.body);
    EXPECT_EQ(p0->bodyB, scene.ground.get());
    // Re-expressed: the same world point, now in the compound's frame and
    // the ground's.
    expectNear(worldPoint(&scene.block.body, p0->localPointA[0]), w0, 1e-12, "point on the compound");
    expectNear(worldPoint(scene.ground.get(), p0->localPointB[0]), w0, 1e-12, "point on the ground");
    expectNear(p0->leverA[0], w0 - scene.block.body.dyn.position, 1e-12, "lever");
    // The merged records went back to the pool.
    EXPECT_TRUE(p1->pooled);
    EXPECT_TRUE(p2->pooled);
    EXPECT_FALSE(p0->pooled);
}

TEST(CollisionManagerCracks, StrongerImpactsComeFirstAndAMovingStaticBodyStrikesFirstOfAll)
{
    CrackScene scene;
    auto fast = hullCube(MgcVector3(0.5, 1.5, 0.5), 2.0);
    auto slow = hullCube(MgcVector3(1.5, 1.5, 0.5), 1.0);
    fast->setVelocity(MgcVector3(0, -3, 0));
    slow->setVelocity(MgcVector3(0, -1, 0));
    ContactPair* pSlow = scene.touch(slow.get(), scene.block.cubes[1].get(), MgcVector3(1.5, 1, 0.5),
                                     MgcVector3(0, 1, 0), scene.manager.contactPairs);
    ContactPair* pFast = scene.touch(fast.get(), scene.block.cubes[0].get(), MgcVector3(0.5, 1, 0.5),
                                     MgcVector3(0, 1, 0), scene.manager.contactPairs);
    ContactPair* pGround = scene.onGround(2);
    scene.ground->getWorldMesh()->animated = 1;  // a keyed static body

    scene.run();
    // Twice the kinetic energy of both sides; the moving static body counts
    // as the largest energy.
    EXPECT_DOUBLE_EQ(pFast->energy, 2.0 * 9.0);
    EXPECT_DOUBLE_EQ(pSlow->energy, 1.0 * 1.0);
    EXPECT_EQ(pGround->energy, 3.4028234663852886e38);
}

TEST(CollisionManagerCracks, SplitComesFirstSoContactsLandOnThePieces)
{
    CrackScene scene;
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    ContactPair* p0 = scene.onGround(0);
    ContactPair* p2 = scene.onGround(2);
    const MgcVector3 w2 = worldPoint(c[2].get(), p2->localPointA[0]);
    scene.crackerOnLast();
    // The joint c0-c1 broke (as crack propagation leaves it: inactive, pending).
    DynamicStress* j01 = body.findBodyJoint(c[0].get(), c[1].get());
    ASSERT_NE(j01, nullptr);
    j01->deActivate();
    ++body.pendingBreakCount;

    const int result = scene.run();
    EXPECT_EQ(result & CollisionManager::StaticBodyChanged, 0);  // a dynamic body split
    ASSERT_TRUE(body.isSplitted());
    ASSERT_EQ(body.childFBodies.count, 1);
    FractureBody* child = body.childFBodies.sentinel->next->value;
    // c0 is loose: its pair names it; c2 is in the child: its pair names the child.
    EXPECT_EQ(p0->bodyA, c[0].get());
    EXPECT_EQ(p2->bodyA, child);
    expectNear(worldPoint(child, p2->localPointA[0]), w2, 1e-12, "point on the child");
    for (ContactPair* pair : scene.contactPairs()) {
        EXPECT_NE(pair->bodyA, &body);
        EXPECT_NE(pair->bodyB, &body);
    }
}

TEST(CollisionManagerCracks, StaticFractureBodyThatSplitsReportsAStaticChange)
{
    CrackScene scene;
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    body.enableStatic();
    scene.dynamicBodies.clear();
    scene.staticBodies.push(&body);
    scene.crackerOnLast();
    ASSERT_TRUE(body.deActivateJoint(body.findBodyJoint(c[1].get(), c[2].get())));

    const int result = scene.run();
    EXPECT_TRUE(body.isSplitted());
    EXPECT_NE(result & CollisionManager::StaticBodyChanged, 0);
}

TEST(CollisionManagerCracks, NothingSplitsWithoutAnImpact)
{
    CrackScene scene;
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    ASSERT_TRUE(body.deActivateJoint(body.findBodyJoint(c[1].get(), c[2].get())));
    // No pair at all: no impact happened in this pass.
    scene.run();
    EXPECT_FALSE(body.isSplitted());
    EXPECT_TRUE(body.isSplitReady());
}

// --- whole collision passes through the world ---------------------------------------

namespace {

const double Frame = 1.0 / 24.0;

// A 3 x 3 x 3 block of unit hull fragments (corner at the origin) joined by
// contact joints of tolerance 0.3, with the global stress threshold 1 (so
// impacts must bring more than 100, twice the kinetic energy), and a
// projectile of mass 10: a hull cube of edge 0.8 that just touches the middle
// fragment of the block's -x face, flying along +x (10 m/s: 1000). No gravity
// and no air damping, so that momentum is kept between contacts.
struct StruckBlock {
    FractureTestBlock block{3, 3, 3, MgcVector3(0, 0, 0)};
    std::unique_ptr<HullBody> projectile = hullCube(MgcVector3(-0.399, 1.5, 1.5), 10.0, 0.8);
    PrivateWorld world;

    explicit StruckBlock(double speed = 10.0)
    {
        block.setJointTolerance(0.3);
        block.body.setGlobalStressThreshold(1.0);
        world.disableGravity();
        world.disableAirDamping();
        projectile->setVelocity(MgcVector3(speed, 0, 0));
        world.addBody(&block.body, 0);
        world.addBody(projectile.get(), 0);
    }
    ~StruckBlock() { world.removeAllBodies(); }

    // Linear momentum of everything the world moves.
    MgcVector3 momentum() const
    {
        MgcVector3 p;
        for (auto* node = world.getDynamicBodies().sentinel->next; node; node = node->next)
            p += node->value->getDyn().velocity * node->value->getMass();
        return p;
    }

    double worldMass() const
    {
        double m = 0.0;
        for (auto* node = world.getDynamicBodies().sentinel->next; node; node = node->next)
            m += node->value->getMass();
        return m;
    }

    int brokenJoints() const
    {
        int broken = 0;
        for (auto* node = block.body.brokenJoints.sentinel->next; node; node = node->next)
            ++broken;
        for (auto* node = block.body.activeJoints.sentinel->next; node; node = node->next)
            broken += node->value->isActive() ? 0 : 1;
        return broken;
    }

    // Runs frames until the block splits (or `frames` frames passed); true
    // when it split. The momentum just before and just after the collision
    // pass of the split frame, and after that frame's step, are kept.
    bool runUntilSplit(int frames)
    {
        for (framesRun = 1; framesRun <= frames; ++framesRun) {
            before = momentum();
            EXPECT_TRUE(world.manageCollisions(Frame));
            afterPass = momentum();
            const bool split = block.body.isSplitted();
            world.step(Frame, nullptr);
            afterStep = momentum();
            if (split)
                return true;
        }
        return false;
    }

    MgcVector3 before, afterPass, afterStep;
    int framesRun = 0;
};

}  // namespace

TEST(CollisionManagerCracks, ProjectileAboveTheEnergyLimitSplitsTheBlockAndThePiecesTakeTheStrike)
{
    StruckBlock scene;
    const double blockMass = scene.block.body.getMass();
    const MgcVector3 start = scene.momentum();
    ASSERT_NEAR(start.x, 100.0, 1e-9);
    ASSERT_TRUE(scene.runUntilSplit(6)) << "the block splits while the projectile drives into it";
    EXPECT_LT(scene.framesRun, 6);
    EXPECT_GT(scene.brokenJoints(), 0);
    // Replaced by its pieces in that same collision pass: the compound is
    // parked, every piece moves in the world.
    const FractureBody& body = scene.block.body;
    EXPECT_FALSE(BodyListOps::contains(scene.world.getDynamicBodies(), &body));
    EXPECT_TRUE(BodyListOps::contains(scene.world.getInactiveBodies(), &body));
    double pieces = 0.0;
    for (auto* node = body.disconnectedBodies.sentinel->next; node; node = node->next) {
        EXPECT_TRUE(BodyListOps::contains(scene.world.getDynamicBodies(), node->value));
        pieces += node->value->getMass();
    }
    for (auto* node = body.childFBodies.sentinel->next; node; node = node->next) {
        EXPECT_TRUE(BodyListOps::contains(scene.world.getDynamicBodies(), node->value));
        pieces += node->value->getMass();
    }
    EXPECT_NEAR(pieces, blockMass, 1e-9);
    EXPECT_NEAR(scene.worldMass(), blockMass + 10.0, 1e-9);

    // The strike went into the pieces: nothing was lost with the parked
    // compound, in the collision pass or in the frame's step.
    for (const MgcVector3& p : {scene.before, scene.afterPass, scene.afterStep}) {
        EXPECT_NEAR(p.x, start.x, 1e-9);
        EXPECT_NEAR(p.y, start.y, 1e-9);
        EXPECT_NEAR(p.z, start.z, 1e-9);
    }
    EXPECT_LT(scene.projectile->getDyn().velocity.x, 10.0);
}

TEST(CollisionManagerCracks, NothingBreaksWhenUnbreakableTooStrongOrStruckTooSoftly)
{
    struct Case {
        const char* what;
        double speed;
        bool unbreakable;
        double tolerance;
    };
    const Case cases[] = {
        {"unbreakable", 10.0, true, 0.5},
        {"huge tolerance", 10.0, false, 1e12},
        {"huge tolerance, fast", 100.0, false, 1e12},
        {"below the energy limit", 3.0, false, 0.5},  // 10 * 3^2 = 90 < 100
    };
    for (const Case& c : cases) {
        StruckBlock scene(c.speed);
        if (c.unbreakable)
            scene.block.body.setUnBreakable();
        scene.block.setJointTolerance(c.tolerance);
        const MgcVector3 start = scene.momentum();
        const unsigned joints = scene.block.body.getNActiveJoints();
        EXPECT_FALSE(scene.runUntilSplit(3)) << c.what;
        EXPECT_EQ(scene.brokenJoints(), 0) << c.what;
        EXPECT_EQ(scene.block.body.getNActiveJoints(), joints) << c.what;
        EXPECT_TRUE(BodyListOps::contains(scene.world.getDynamicBodies(), &scene.block.body)) << c.what;
        // The block took the strike as one body.
        EXPECT_NEAR(scene.momentum().x, start.x, 1e-9) << c.what;
        EXPECT_GT(scene.block.body.getDyn().velocity.x, 0.0) << c.what;
    }
}

TEST(CollisionManagerCracks, CrackerPassingThroughBreaksJointsWhateverTheEnergy)
{
    StruckBlock scene(0.0);
    scene.world.removeBody(scene.projectile.get(), nullptr);
    // A slow, thin cracker reaching into the top of the block.
    std::unique_ptr<ZYKmesh> rod(support::makeBox(MgcVector3(1.4, 2.6, 0.2), MgcVector3(1.6, 3.6, 2.8)));
    std::unique_ptr<ZykCrackerBody> cracker(createCrackerBody(rod.get()));
    ASSERT_NE(cracker, nullptr);
    cracker->setMass(1.0f);
    cracker->init(MgcVector3(1.5, 3.1, 1.5), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
    scene.world.addBody(cracker.get(), 0);
    // The host moves it down at 0.1 m/s: far below any energy limit.
    cracker->setVelocity(MgcVector3(0, -0.1, 0));
    cracker->setPosition(MgcVector3(1.5, 3.0, 1.5));
    cracker->updateCollisionData();

    EXPECT_TRUE(scene.world.manageCollisions(Frame));
    EXPECT_GT(scene.brokenJoints(), 0);
    EXPECT_TRUE(scene.block.body.isSplitted());
    scene.world.removeBody(cracker.get(), nullptr);
}

TEST(CollisionManagerCracks, StruckBlockRunsTheSameTwice)
{
    auto run = [] {
        StruckBlock scene;
        for (int f = 0; f < 12; ++f) {
            scene.world.manageCollisions(Frame);
            scene.world.step(Frame, nullptr);
        }
        std::vector<RBDynamics> poses;
        for (auto& cube : scene.block.cubes)
            poses.push_back(cube->dyn);
        poses.push_back(scene.projectile->dyn);
        return poses;
    };
    const std::vector<RBDynamics> first = run();
    const std::vector<RBDynamics> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].position, second[i].position) << i;
        EXPECT_EQ(first[i].orientation, second[i].orientation) << i;
        EXPECT_EQ(first[i].velocity, second[i].velocity) << i;
    }
}
