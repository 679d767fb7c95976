#pragma once
// What a world's last collision pass found and how many bodies it moves:
// figures that explain where time goes, for demos and benchmarks (in the
// manner of Box2D's b2World_GetCounters). Read through
// PublicWorld::getCounters; refreshed at the end of every manageCollisions.
// Nothing in the simulation reads them.

#include <cstdint>

struct WorldCounters {
    int64_t pairsTested = 0;      // candidate pairs the narrow phase tested in the pass
    int32_t contactPairs = 0;     // pairs in contact after the pass
    int32_t contacts = 0;         // contact points of those pairs
    int32_t awakeBodies = 0;      // dynamic bodies the world moves (not asleep)
    int32_t sleepingBodies = 0;   // dynamic bodies asleep
    int64_t pairAllocations = 0;  // contact-pair records allocated since the world was made
};
