

// The world's counters against what its collision manager and lists hold,
// on the demo's tower (examples/zyksim).

#include "engine/world/WorldCounters.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimScenes.h"

namespace {

// The counters as the manager's list and the world's lists give them.
WorldCounters countedByHand(const PrivateWorld& world)
{
    WorldCounters c;
    const CollisionManager& manager = *world.getCollisionManager();
    c.pairsTested = manager.getPairsTested();
    for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
        ++c.contactPairs;
        c.contacts += static_cast<int32_t>(node->value->count);
    }
    c.awakeBodies = world.getDynamicBodies().count;
    c.sleepingBodies = world.getSleepingBodies().count;
    return c;
}

// A tower low enough to fall asleep within the run.
constexpr int kStoreys = 2;

}  // namespace

TEST(WorldCounters, FollowEveryCollisionPassUntilTheTowerSleeps)
{
    SimScene scene;
    std::string error;
    ASSERT_TRUE(buildTower(scene, kStoreys, error)) << error;
    scene.rewind();
    PublicWorld& world = *scene.world();
    const auto& inside = static_cast<const PrivateWorld&>(world);
    EXPECT_EQ(world.getCounters().contactPairs, 0);
    bool slept = false;
    int64_t allocated = 0;
    for (int pass = 0; pass < 24 * 10; ++pass) {
        ASSERT_TRUE(world.manageCollisions(1.0 / 24.0));
        const WorldCounters& c = world.getCounters();
        const WorldCounters expected = countedByHand(inside);
        ASSERT_EQ(c.pairsTested, expected.pairsTested) << pass;
        ASSERT_EQ(c.contactPairs, expected.contactPairs) << pass;
        ASSERT_EQ(c.contacts, expected.contacts) << pass;
        ASSERT_EQ(c.awakeBodies, expected.awakeBodies) << pass;
        ASSERT_EQ(c.sleepingBodies, expected.sleepingBodies) << pass;
        ASSERT_EQ(c.awakeBodies + c.sleepingBodies, kStoreys) << pass;
        // Records are only ever added to the pools.
        ASSERT_GE(c.pairAllocations, allocated) << pass;
        allocated = c.pairAllocations;
        slept = slept || c.sleepingBodies == kStoreys;
        ASSERT_TRUE(world.step(1.0 / 24.0, nullptr));
    }
    EXPECT_GT(allocated, 0);
    EXPECT_TRUE(slept);
}
