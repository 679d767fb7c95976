#pragma once
// The contact front against itself in the threaded detection, with its pair
// tests made ahead on every thread (CollisionManagerFrontPairs.cpp).

#include "engine/collision/ThreadedRestingPairs.h"

class CollisionManager;
class CollisionManagerEarlyRefreshes;
struct WorkerPool;

namespace threadedDetection {

// CollisionManager::testFrontPairs with its tests made on the calling
// thread and `workers` workers of the pool, taken in the serial order up to
// the first correction; the front's world data are brought up to date
// first (noted in `early`, and met by the tests taken). The same pairs,
// contacts, poses, flags and pair-test counts as the serial loop run as a
// serial step of `early`. Runs as that serial step for a short front. The
// loop's item k (the front body at place k) has its home in `homes` (null:
// none).
bool testFrontPairsShared(CollisionManager& m, WorkerPool& pool, int workers, LoopPart* outputs, int parts,
                          NearLists& near, RestingPairsScratch& scratch, CollisionManagerEarlyRefreshes& early,
                          const LoopHomes* homes);

}  // namespace threadedDetection
