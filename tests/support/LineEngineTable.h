#pragma once
// Where the two lines' world and collision manager differ: what each library
// holds, and each behaviour that differs with the value each line must give.
// Both engine test programs include this header once; the older line's is
// built with ZYK_OLDER_LINE and its own variant sources.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/CrackStartRule.h"
#include "engine/collision/PenetrationRules.h"
#include "engine/collision/RestingPairSkip.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "support/ContactScene.h"
#include "support/FractureTestBlock.h"
#include "support/WorldTestBody.h"

namespace line_engine {

using Mgc::MgcVector3;

#if ZYK_OLDER_LINE
inline constexpr bool Older = true;
#else
inline constexpr bool Older = false;
#endif

// The value a case must give in this line.
template <class T>
T expected(T newer, T older)
{
    return Older ? older : newer;
}

// The virtual slot of a member function, from its pointer-to-member form
// (1 + the slot's byte offset in the table, for a virtual function).
template <class F>
int slotOf(F member)
{
    static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    return int((words[0] - 1) / sizeof(void*));
}

template <class W>
constexpr bool hasCrackerList = requires(W& w)
{
    w.getCrackerBodies();
};
template <class W>
constexpr bool hasConstrainToCrackers = requires(W& w)
{
    w.constrainToCrackers();
};
template <class W>
constexpr bool hasDeactivationBit = requires(W& w)
{
    w.enableBodyDeactivation();
    w.isBodyChangeState();
};
template <class W>
constexpr bool removesWithoutOwner = requires(W& w, HardBody* b)
{
    w.removeBody(b);
};
template <class M>
constexpr bool hasCrackerPairs = requires(M& m)
{
    m.crackerPairs;
};
template <class M>
constexpr bool hasSleeping = requires(M& m, HardBody* b)
{
    m.updateDeactivation();
    m.isResting(b, 1.0f);
};
template <class M>
constexpr bool hasMergePairContacts = requires(M& m, ContactPair* p)
{
    m.mergePairContacts(p, p, 1.0f);
};
template <class M>
constexpr bool hasCrackerContacts = requires(M& m, PrivateWorld::BodyList& l)
{
    m.detectCrackerContacts(l, l, l);
};
template <class M>
constexpr bool stepTakesResultFlag = requires(M& m, PrivateWorld::BodyList& l, int* mode)
{
    m.collisionStep(l, mode, MgcVector3(), mode);
};

// Pair lists of the collision manager.
inline int pairListCount()
{
    return 7 + (hasCrackerPairs<CollisionManager> ? 1 : 0);
}

inline bool listed(const PrivateWorld::BodyList& list, const HardBody* body)
{
    return BodyListOps::contains(list, body);
}

// A world that holds a fracture block; the world is emptied (not deleted
// from) before the block goes.
struct BlockWorld {
    FractureTestBlock block;
    PrivateWorld world;

    explicit BlockWorld(int n) : block(n, 1, 1, MgcVector3(0, 0, 0), "block") {}
    ~BlockWorld() { world.removeAllBodies(); }
};

// A unit cube resting on the static ground, held by a caller that deletes
// both; a pair of the two filled with the four corners of the cube's lower
// face.
struct CubeOnGround {
    CollisionManager manager;
    std::unique_ptr<HullBody> ground{contactscene::makeGround()};
    std::unique_ptr<HullBody> cube{contactscene::makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, -1, 0))};
    ContactPair* pair = nullptr;

    CubeOnGround()
    {
        pair = manager.allocPair(0);
        contactscene::fillPair(manager, pair, cube.get(), ground.get(),
                               contactscene::faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
        manager.contactPairs.push(pair);
    }
    ~CubeOnGround()
    {
        manager.contactPairs.clear();
        manager.freePair(pair, 0);
    }
};

}  // namespace line_engine

#if ZYK_OLDER_LINE
#define LINE_ENGINE_SUITE OlderLineEngine
#else
#define LINE_ENGINE_SUITE NewerLineEngine
#endif

TEST(LINE_ENGINE_SUITE, EachLibraryHoldsItsOwnLinesWorldAndCollisionManager)
{
    using namespace line_engine;
    EXPECT_EQ(hasCrackerList<PrivateWorld>, !Older);
    EXPECT_EQ(hasConstrainToCrackers<PrivateWorld>, !Older);
    EXPECT_EQ(hasDeactivationBit<PrivateWorld>, !Older);
    EXPECT_EQ(removesWithoutOwner<PrivateWorld>, Older);
    EXPECT_EQ(hasCrackerPairs<CollisionManager>, !Older);
    EXPECT_EQ(hasSleeping<CollisionManager>, !Older);
    EXPECT_EQ(hasMergePairContacts<CollisionManager>, !Older);
    EXPECT_EQ(hasCrackerContacts<CollisionManager>, !Older);
    EXPECT_EQ(stepTakesResultFlag<CollisionManager>, !Older);
    EXPECT_EQ(pairListCount(), expected(8, 7));

    // The world's virtual slots: the older table lacks constrainToCrackers,
    // so every slot after step moves up by one.
    EXPECT_EQ(slotOf(&PublicWorld::testBodyBoxes), 0);
    EXPECT_EQ(slotOf(&PublicWorld::step), 6);
    EXPECT_EQ(slotOf(&PublicWorld::advance), expected(8, 7));
    EXPECT_EQ(slotOf(&PublicWorld::manageCollisions), expected(9, 8));
    EXPECT_EQ(slotOf(&PublicWorld::getNumProcessors), expected(40, 39));
    // Four body lists in the older world, five in the newer.
    EXPECT_EQ(sizeof(PrivateWorld) - sizeof(PrivateWorld::BodyList) * expected(5, 4),
              sizeof(PublicWorld) + 3 * sizeof(void*));
}

TEST(LINE_ENGINE_SUITE, ABodyTakenOutOfTheDynamicListIsInactiveOnlyInTheOlderLine)
{
    using namespace line_engine;
    PrivateWorld world;
    WorldTestBody body("moving");
    ASSERT_TRUE(world.addBody(&body, 0));
    ASSERT_TRUE(world.removeBody(&body, nullptr));
    EXPECT_EQ(body.isActive(), expected(true, false));
    EXPECT_FALSE(world.containsBody(&body));
    ASSERT_TRUE(world.addBody(&body, 0));
    EXPECT_TRUE(body.isActive());

    // From the static list a body keeps its flags in both lines.
    WorldTestBody fixed("fixed");
    fixed.enableStatic();
    ASSERT_TRUE(world.addBody(&fixed, 0));
    ASSERT_TRUE(world.removeBody(&fixed, nullptr));
    EXPECT_TRUE(fixed.isActive());
    world.removeAllBodies();
}

TEST(LINE_ENGINE_SUITE, AnInactiveDynamicBodyLeavesTheOlderWorldAtTheNextIntegration)
{
    using namespace line_engine;
    PrivateWorld world;
    WorldTestBody still("still");
    WorldTestBody moving("moving");
    ASSERT_TRUE(world.addBody(&still, 0));
    ASSERT_TRUE(world.addBody(&moving, 0));
    still.deActivate();
    world.integrateBodies(PrivateWorld::InternalStep);

    EXPECT_FALSE(listed(world.getDynamicBodies(), &still));
    EXPECT_EQ(listed(world.getInactiveBodies(), &still), !Older);
    EXPECT_EQ(listed(world.getSleepingBodies(), &still), !Older);
    EXPECT_EQ(world.findBody("still") == &still, !Older);
    EXPECT_EQ(world.getSleepingBodies().count, expected(1, 0));
    EXPECT_EQ(world.getDynamicBodies().count, 1);
    EXPECT_EQ(world.getNumberOfDynamicBodies(), expected(2, 1));
    EXPECT_TRUE(listed(world.getDynamicBodies(), &moving));
    world.removeAllBodies();
}

TEST(LINE_ENGINE_SUITE, AStepRefreshesTheSavedStatesOfStaticBodiesOnlyInTheNewerLine)
{
    using namespace line_engine;
    PrivateWorld world;
    WorldTestBody fixed("fixed");
    fixed.enableStatic();
    ASSERT_TRUE(world.addBody(&fixed, 0));
    fixed.saveDynamics();
    fixed.setPosition(MgcVector3(0, 2, 0));
    world.saveAllDynamics();
    EXPECT_EQ(fixed.getLastDyn().position.y, expected(2.0, 0.0));
    world.removeAllBodies();
}

TEST(LINE_ENGINE_SUITE, SetBodyStaticKeepsTheJointsBreakableByForceInTheOlderLine)
{
    using namespace line_engine;
    BlockWorld scene(3);
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    DynamicStress* j01 = body.findBodyJoint(c[0].get(), c[1].get());
    ASSERT_NE(j01, nullptr);
    c[0]->enableStatic();
    scene.world.setBodyStatic(c[1].get(), &body);
    EXPECT_TRUE(c[1]->isStatic());
    EXPECT_EQ(j01->isBreakableByForce(), Older);
    scene.world.setBodyDynamic(c[1].get(), &body);
    EXPECT_FALSE(c[1]->isStatic());
    EXPECT_TRUE(j01->isBreakableByForce());
}

TEST(LINE_ENGINE_SUITE, DisablingAFractureBodyDeactivatesItsFragmentsOnlyInTheNewerLine)
{
    using namespace line_engine;
    BlockWorld scene(2);
    ASSERT_TRUE(scene.world.addBody(&scene.block.body, 0));
    for (auto& cube : scene.block.cubes)
        cube->activate();
    ASSERT_TRUE(scene.world.disableBody(&scene.block.body));
    EXPECT_FALSE(scene.block.body.isActive());
    EXPECT_TRUE(listed(scene.world.getInactiveBodies(), &scene.block.body));
    for (auto& cube : scene.block.cubes)
        EXPECT_EQ(cube->isActive(), Older);
}

TEST(LINE_ENGINE_SUITE, RestingCandidatesAreSkippedByTheirActiveBitsOnlyInTheNewerLine)
{
    using namespace line_engine;
    WorldTestBody x("x");
    WorldTestBody y("y");
    // Two active bodies that are neither first-hit nor fragments: skipped.
    EXPECT_TRUE(skipsRestingPair(&x, &y));
    // One asleep: tested in the newer line, skipped in the older.
    y.deActivate();
    EXPECT_EQ(skipsRestingPair(&x, &y), Older);
    // A first-hit body is tested in both.
    y.enableFirstHit();
    EXPECT_FALSE(skipsRestingPair(&x, &y));
}

TEST(LINE_ENGINE_SUITE, PenetrationCorrectionWeightsAFragmentOfAStaticFractureBodyOnlyInTheOlderLine)
{
    using namespace line_engine;
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 2);
    HardBody* fragment = row.cubes[0].get();
    const double parentMass = 1.0 / row.body.dyn.invMass;
    EXPECT_EQ(penetration::linearFactor(), expected(100.0, 1.0));
    EXPECT_EQ(penetration::correctionWeight(fragment), parentMass);
    EXPECT_EQ(penetration::movedBody(fragment), static_cast<HardBody*>(&row.body));

    row.body.enableStatic();
    EXPECT_EQ(penetration::correctionWeight(fragment), expected(0.0, parentMass));
    EXPECT_EQ(penetration::movedBody(fragment), expected<HardBody*>(&row.body, fragment));
}

TEST(LINE_ENGINE_SUITE, AFractureBodyThatCrackedItsMostTakesNoNewCracksInTheOlderLine)
{
    using namespace line_engine;
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 2);
    row.body.setMaxCracks(0);
    EXPECT_EQ(mayStartCracks(&row.body), !Older);
    row.body.setMaxCracks(1);
    EXPECT_TRUE(mayStartCracks(&row.body));
}

TEST(LINE_ENGINE_SUITE, TwoStaticFirstHitBodiesAreReleasedAndReportedOnlyInTheNewerLine)
{
    using namespace line_engine;
    CubeOnGround scene;
    scene.cube->enableStatic();
    scene.cube->enableFirstHit();
    scene.ground->enableFirstHit();
    const int mode = CollisionManager::ImpactPass;
    const unsigned bits = scene.manager.resolvePairContact(scene.pair, &mode, 0);
    EXPECT_FALSE(scene.cube->isStatic());
    EXPECT_FALSE(scene.ground->isStatic());
    EXPECT_EQ(bits, expected(unsigned(CollisionManager::StaticBodyChanged), 0u));
}

TEST(LINE_ENGINE_SUITE, APairOfTwoInactiveBodiesIsResolvedOnlyInTheOlderLine)
{
    using namespace line_engine;
    CubeOnGround scene;
    scene.cube->deActivate();
    scene.ground->deActivate();
    const int mode = CollisionManager::ImpactPass;
    scene.manager.resolvePairContact(scene.pair, &mode, 0);
    // The falling cube is stopped by the ground only where the pair is resolved.
    EXPECT_EQ(scene.cube->getDyn().velocity.y < -0.5, !Older);
}

TEST(LINE_ENGINE_SUITE, PenetrationCorrectionLiftsAFragmentOfAStaticFractureBodyOnlyInTheOlderLine)
{
    using namespace line_engine;
    contactscene::CubeRow row(MgcVector3(0, 0.45, 0), 2);
    row.body.enableStatic();
    HardBody* fragment = row.cubes[0].get();
    std::unique_ptr<HullBody> ground(contactscene::makeGround());
    CollisionManager manager;
    ContactPair* pair = manager.allocPair(0);
    // The fragment's lower face 5 cm into the ground; the fragment lies
    // above the ground in the contact stages.
    contactscene::fillPair(manager, pair, fragment, ground.get(), contactscene::faceCorners(MgcVector3(0, -0.05, 0), 1),
                           MgcVector3(0, 1, 0), -0.05);
    fragment->setContactStage(1);
    const double fragmentBefore = fragment->getDyn().position.y;
    const double bodyBefore = row.body.getDyn().position.y;
    manager.correctPenetration(pair);
    EXPECT_EQ(fragment->getDyn().position.y - fragmentBefore > 0.01, Older);
    EXPECT_EQ(row.body.getDyn().position.y, bodyBefore);
    EXPECT_EQ(ground->getDyn().position.y, -0.5);
    manager.freePair(pair, 0);
}
