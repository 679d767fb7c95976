#pragma once
// The shared loops of the threaded detection (CollisionManagerThreadsDetect.cpp,
// CollisionManagerRestingPairs.cpp): a loop's items taken by the calling
// thread and the workers, each thread writing its own output, merged after
// the join in the serial order.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerEarlyRefreshes.h"
#include "engine/threads/CacheLinePadded.h"
#include "engine/threads/WorkerPool.h"
#include "geometry/math/NodeList.h"

namespace threadedDetection {

// Kinds with a pair code; a pair with any other kind never overlaps, so
// workers skip it without touching the bodies (the test would only refresh
// the collision data of a kind that never keeps them up to date).
inline bool hasPairCode(const HardBody* body)
{
    switch (body->getType()) {
    case eHBodyType::CapsuleBody:
    case eHBodyType::HullBody:
    case eHBodyType::TriMeshBody:
    case eHBodyType::ZykCrackerBody: return true;
    default: return false;
    }
}

// The bodies of the list in order, into `bodies` (which keeps its room).
inline const std::vector<HardBody*>& snapshotInto(const NodeList<HardBody*>& list, std::vector<HardBody*>& bodies)
{
    bodies.clear();
    for (const NodeList<HardBody*>::Node* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// One pair test with a record of thread index `index`: the kept record, or
// null (the record went back to the pool). The test meets both bodies (told
// to `early` unless null, as met by that thread). Both are told before the
// test, which refreshes both unless it returns at once: for two static
// bodies neither of which is first hit (never paired here: these loops pair
// a moving candidate with another body, and two static bodies sit with the
// resting ones, which only the calling thread's own loops test), or when the
// pool has no record to give (out of memory; the early flag may then stay
// set).
inline ContactPair* tryPair(CollisionManager& manager, CollisionManagerEarlyRefreshes* early, HardBody* a, HardBody* b,
                     int index)
{
    if (!hasPairCode(a) || !hasPairCode(b))
        return nullptr;
    if (early) {
        early->met(a, index);
        early->met(b, index);
    }
    return manager.testPooledPair(a, b, index);
}

// A kept pair of a shared loop and its place in the serial order.
struct LoopHit {
    int loop;
    int32_t row;
    int32_t column;
    ContactPair* pair;
};

inline bool inSerialOrder(const LoopHit& x, const LoopHit& y)
{
    return std::tie(x.loop, x.row, x.column) < std::tie(y.loop, y.row, y.column);
}

// A pair test of the resting bodies' loop (CollisionManagerRestingPairs.cpp)
// at its place in the serial loop: made on a thread ahead of the serial
// merge, or left to the merge.
struct LoopTest {
    int32_t row;
    int32_t column;
    ContactPair* pair;  // the kept record; null on a miss or when not made
    int16_t part;       // thread index that made it
    int8_t counted;     // tests that thread counted for it
    bool made;          // false: left to the calling thread
    bool xFirst;        // the row's body is bodyA
    bool onStatic;      // a woken body against a static one
    bool known;         // false: whether and how is asked at the merge
};

inline bool testedInSerialOrder(const LoopTest& x, const LoopTest& y)
{
    return std::tie(x.row, x.column) < std::tie(y.row, y.column);
}

// What one thread of a shared loop produced. Each thread's output has cache
// lines of its own: the threads write theirs all the time.
struct alignas(kCacheLineSize) LoopPart {
    std::vector<LoopHit> hits;
    std::vector<LoopTest> tests;  // the resting bodies' loop
    std::vector<BroadPhase::Near> near;  // the thread's last search
    // Kept neighbour lists found by the thread, one after the other.
    std::vector<int32_t> neighbours;
    std::vector<int32_t> found;  // the list in hand
    int64_t listsFound = 0;      // lists found by the thread, this fork
    int64_t candidatesAsked = 0;  // candidates it asked whether they need a list
    int64_t pendingFound = 0;    // of them, lists the build left pending
    int64_t boxesFitted = 0;     // broad-phase boxes taken by the thread, this fork
    int64_t refreshedFromStale = 0;  // candidates it refreshed from stale data, this fork

    // Keeps a hit; the record goes back to the thread's pool when it cannot
    // be listed.
    void keep(CollisionManager& manager, int index, const LoopHit& hit)
    {
        try {
            hits.push_back(hit);
        } catch (...) {
            manager.freePair(hit.pair, index);
            throw;
        }
    }
};

// One loop shared by the calling thread and the workers: the items
// 0 .. items - 1 are taken in small chunks by whichever thread is free, so
// that a worker the system starts late leaves its part to the others (and
// its task, not started by the join, is taken back). Without that take-over
// (the pool's takeOverLateShares off), each thread of the fork first does a
// share of its own, so that every started worker does real work however late
// it wakes. Each thread (with its thread index) writes into its own output.
// Every
// item's work is independent of the thread that does it and of the other
// items done meanwhile; what the items produce is merged after the join in
// the serial order, so the result is the same whatever thread did which item,
// and in whatever order the items are handed out.
//
// The items are handed out from the last one down, so that the costly
// items tend to go first and the cheap ones even out the threads' finish:
// an item of the floating groups tests its body against the bodies listed
// before it, so the later items have more to test, and on the demo's pile
// the last fifth of the items held about three quarters of the test time of
// the movers' loop and of the front loops (the last tenth about half).
class SharedLoop {
public:
    virtual ~SharedLoop() = default;
    // One item's work with thread index `index` into `out`.
    virtual void item(int32_t i, int index, LoopPart& out) const = 0;

    // The thread's share: its own share, then chunks of items until none is
    // left. Place k of the hand-out is item items - 1 - k, or order[k] when
    // the loop hands out a list of items.
    void run(int index, LoopPart& out) const
    {
        if (index < threads) {
            for (int32_t k = index * share; k < (index + 1) * share; ++k)
                item(itemAt(k), index, out);
        }
        for (;;) {
            const int32_t start = next.fetch_add(chunk, std::memory_order_relaxed);
            if (start >= items)
                return;
            const int32_t end = std::min(items, start + chunk);
            for (int32_t k = start; k < end; ++k)
                item(itemAt(k), index, out);
        }
    }

    // Hands out only the items of `list`, in its order (costly first), with
    // chunks for up to `parts` threads; an item left out must have nothing
    // to do. The list stays unchanged until the join.
    void handOut(const std::vector<int32_t>& list, int parts)
    {
        setItems(int32_t(list.size()), parts);
        order = list.data();
    }

    // Chunks for up to `parts` threads: small enough that a slow chunk at
    // the end keeps no thread waiting long, large enough that taking them
    // costs little.
    void setItems(int32_t count, int parts)
    {
        order = nullptr;
        items = count;
        chunk = std::max<int32_t>(1, count / (8 * parts));
        share = 0;
        threads = 0;
        next.store(0, std::memory_order_relaxed);
    }
    // Threads worth starting: at most `parts`, one per chunk.
    int threadsFor(int parts) const { return int(std::min<int32_t>(parts, (items + chunk - 1) / chunk)); }
    // Before the fork: the threads of indices 0 .. count - 1 take part; each
    // has its own share of half the items unless late shares are taken over.
    void startThreads(int count, bool takeOver)
    {
        threads = count;
        share = count > 0 && !takeOver ? items / (2 * count) : 0;
        next.store(share * count, std::memory_order_relaxed);
    }

    LoopPart* outputs = nullptr;
    // The bodies refreshed ahead, which the loop's tests meet; null when no
    // body refreshed ahead waits to be met (most loops after the first).
    CollisionManagerEarlyRefreshes* early = nullptr;

private:
    int32_t itemAt(int32_t k) const { return order ? order[k] : items - 1 - k; }

    const int32_t* order = nullptr;
    int32_t items = 0;
    int32_t chunk = 1;
    int32_t share = 0;  // items of each thread's own share
    int threads = 0;    // threads with a share of their own
    // Taken by every thread: a line of its own.
    alignas(kCacheLineSize) mutable std::atomic<int32_t> next{0};
};

inline int sharedLoopWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    const SharedLoop& loop = *static_cast<const SharedLoop*>(record.task);
    loop.run(record.index, loop.outputs[record.index]);
    return 0;
}

// Fork, the calling thread's share, join; a worker is woken only when there
// is a chunk for it. Whatever a worker threw is raised here after every
// worker has finished. A loop with no chunk for a worker (few items, or no
// worker asked for) runs on the calling thread alone, without a fork.
// Kept out of line: one copy for every loop.
[[gnu::noinline]] inline void runShared(WorkerPool& pool, int workers, SharedLoop& loop)
{
    const int helpers = std::min(workers, loop.threadsFor(workers + 1) - 1);
    loop.startThreads(std::max(helpers, 0) + 1, pool.takeOverLateShares);
    if (helpers <= 0) {
        loop.run(0, loop.outputs[0]);
        return;
    }
    WorkerFork fork(pool, sharedLoopWorker, pool.takeOverLateShares);
    for (int k = 0; k < helpers; ++k) {
        pool.records[k].task = &loop;
        fork.start(k);
    }
    loop.run(0, loop.outputs[0]);
    fork.join();
}

}  // namespace threadedDetection
