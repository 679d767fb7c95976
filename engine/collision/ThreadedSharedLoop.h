#pragma once
// The shared loops of the threaded detection (CollisionManagerThreadsDetect.cpp,
// CollisionManagerRestingPairs.cpp): a loop's items taken by the calling
// thread and the workers, each thread writing its own output, merged after
// the join in the serial order.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerEarlyRefreshes.h"
#include "engine/threads/CacheLinePadded.h"
#include "engine/threads/HomeShares.h"
#include "engine/threads/RangeFork.h"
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

// Kinds of loops whose homes are sized by what their items cost (LoopHomes):
// each kind keeps the time its threads spent on each home.
inline constexpr int kCostedLoops = 3;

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
    // The time (ns) the thread spent on the items of each home of a costed
    // list (LoopHomes), by kind of loop, since the calling thread last took
    // them.
    int64_t homeCost[kCostedLoops][kMaxWorkerThreads + 1] = {};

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

// Which thread calls an item of a shared loop its own (its home): the items
// [begin, begin + count) split in `threads` homes of consecutive items,
// from thread `first` on, as runRanges splits a list over its threads
// (RangeFork.h). A loop over a list that a range fork split just before
// (the refreshes of the candidates, the integration of the bodies) then
// gives each thread first the bodies whose records it wrote last, which its
// cache still holds. The homes are those of `shares` when set (sized for
// `threads`), equal otherwise. The time spent on the homes of a costed list
// (costKind set) is kept in the threads' outputs (LoopPart::homeCost), from
// which the caller sizes the shares of the loop's next run.
struct LoopHomes {
    int32_t begin = 0;
    int32_t count = 0;
    int first = 0;
    int threads = 1;
    const HomeShares* shares = nullptr;
    int costKind = -1;  // the kind of costed loop (0 .. kCostedLoops - 1), -1: none

    // The first item of home b (0 .. threads), from `begin`.
    int32_t homeStart(int b) const
    {
        return begin + (shares ? shares->begin(count, b) : homeBegin(count, threads, b));
    }
};

// One loop shared by the calling thread and the workers: the items
// 0 .. items - 1 are taken in small chunks by whichever thread is free, so
// that a worker the system starts late leaves its part to the others (and
// its task, not started by the join, is taken back). Each thread first takes
// the chunks of its home items (setHomes; without homes every item is
// shared), then those left of the other threads' homes. Without that
// take-over (the pool's takeOverLateShares off), the items are split evenly
// over the threads of the fork, each thread first doing half of its part on
// its own, so that every started worker does real work however late it
// wakes. Each thread (with its thread index) writes into its own output.
// Every item's work is independent of the thread that does it and of the
// other items done meanwhile; what the items produce is merged after the
// join in the serial order, so the result is the same whatever thread did
// which item, and in whatever order the items are handed out.
//
// The items are handed out from the last one down, so that the costly
// items tend to go first and the cheap ones even out the threads' finish:
// an item of the floating groups tests its body against the bodies listed
// before it, so the later items have more to test, and on the demo's pile
// the last fifth of the items held about three quarters of the test time of
// the movers' loop and of the front loops (the last tenth about half). So
// does each home, and a thread done with its own takes over first the home
// of the next later items.
class SharedLoop {
public:
    virtual ~SharedLoop() = default;
    // One item's work with thread index `index` into `out`.
    virtual void item(int32_t i, int index, LoopPart& out) const = 0;

    // The thread's work: its own share, its homes, then chunks of every
    // other home until none is left. Place k of the hand-out is item
    // items - 1 - k, or order[k] when the loop hands out a list of items.
    void run(int index, LoopPart& out) const
    {
        int from = blockCount > 0 ? index % blockCount : 0;
        if (index < threads) {
            for (int h = 0; h < 2; ++h) {
                if (const int b = ownBlocks[index][h]; b >= 0) {
                    const int64_t before = costSoFar(b);
                    for (int32_t k = blocks[b].begin; k < blocks[b].shareEnd; ++k)
                        item(itemAt(k), index, out);
                    const int32_t done = blocks[b].shareEnd - blocks[b].begin + drain(b, index, out);
                    noteCost(b, before, done, out);
                    from = h == 0 ? b : from;
                }
            }
        }
        // The other homes from the one handed out before the thread's own
        // (the next later items: the neighbours of its own, and costlier)
        // towards the first, then from the last: the threads done early
        // start on different homes rather than all on one.
        for (int k = 1; k <= blockCount; ++k) {
            const int b = (from - k + blockCount) % blockCount;
            const int64_t before = costSoFar(b);
            noteCost(b, before, drain(b, index, out), out);
        }
    }

    // Hands out only the items of `list`, in its order (costly first), with
    // chunks for up to `parts` threads; an item left out must have nothing
    // to do. The list stays unchanged until the join; with homes, the items
    // are handed out from `grouped` (the caller's storage), the list's
    // items grouped by home in the list's order.
    void handOut(const std::vector<int32_t>& list, int parts, std::vector<int32_t>& grouped)
    {
        setItems(int32_t(list.size()), parts);
        order = list.data();
        handedOut = &list;
        groupedOut = &grouped;
    }

    // Chunks for up to `parts` threads: small enough that a slow chunk at
    // the end keeps no thread waiting long, large enough that taking them
    // costs little. No homes until setHomes.
    void setItems(int32_t count, int parts)
    {
        order = nullptr;
        handedOut = nullptr;
        groupedOut = nullptr;
        items = count;
        chunk = std::max<int32_t>(1, count / (8 * parts));
        homeLists = 0;
        costKind = -1;
        blockCount = 0;
        threads = 0;
    }
    // The homes of the items (one or two lists of them, after setItems or
    // handOut): an item before or after them is shared from the start.
    void setHomes(const LoopHomes& a) { homes[0] = a, homeLists = 1, costKind = a.costKind; }
    // The second list follows the first.
    void setHomes(const LoopHomes& a, const LoopHomes& b)
    {
        assert(b.begin == a.begin + a.count);
        homes[0] = a, homes[1] = b, homeLists = 2;
        costKind = a.costKind >= 0 ? a.costKind : b.costKind;
    }

    // Threads worth starting: at most `parts`, one per chunk.
    int threadsFor(int parts) const { return int(std::min<int32_t>(parts, (items + chunk - 1) / chunk)); }
    // Before the fork: the threads of indices 0 .. count - 1 take part; each
    // has its own share of half its part of the items unless late shares
    // are taken over (the homes are then the parts).
    void startThreads(int count, bool takeOver)
    {
        threads = count;
        for (int t = 0; t < count; ++t)
            ownBlocks[t][0] = ownBlocks[t][1] = -1;
        blockCount = 0;
        if (!takeOver) {
            // Thread t's part: places [items * t / count, items * (t + 1) / count).
            if (handedOut)
                order = handedOut->data();
            for (int t = 0; t < count; ++t) {
                const int32_t from = homeBegin(items, count, t);
                const int32_t to = homeBegin(items, count, t + 1);
                addBlock(t, from, to, from + (to - from) / 2);
            }
            return;
        }
        if (homeLists == 0) {
            addBlock(-1, 0, items, 0);
            return;
        }
        if (handedOut) {
            groupByHome();
            return;
        }
        // From the last item down: the lists from the last one, each list's
        // homes from the last thread's.
        for (int h = homeLists - 1; h >= 0; --h) {
            const LoopHomes& list = homes[h];
            for (int b = list.threads - 1; b >= 0; --b) {
                const int32_t from = std::max<int32_t>(0, list.homeStart(b));
                const int32_t to = std::min(items, list.homeStart(b + 1));
                if (from < to)
                    addBlock(list.first + b, items - to, items - from, items - to, list.costKind >= 0 ? b : -1);
            }
        }
        // Items in no list, last first: shared.
        int32_t lowest = items;
        int32_t highest = 0;
        for (int h = 0; h < homeLists; ++h) {
            lowest = std::min(lowest, homes[h].begin);
            highest = std::max(highest, homes[h].begin + homes[h].count);
        }
        if (highest < items)
            addBlock(-1, 0, items - highest, 0);
        if (lowest > 0)
            addBlock(-1, items - lowest, items, items - lowest);
    }

    LoopPart* outputs = nullptr;
    // The bodies refreshed ahead, which the loop's tests meet; null when no
    // body refreshed ahead waits to be met (most loops after the first).
    CollisionManagerEarlyRefreshes* early = nullptr;

private:
    // Hand-out places [begin, end) of one home: [begin, shareEnd) done by
    // its thread on its own, the rest taken in chunks from `next`. Each
    // block has a line of its own: its thread takes its chunks without
    // taking the line from the threads taking theirs. Written by addBlock
    // alone (a loop is made on the stack, and writing every block's line
    // would cost the calling thread more than the few blocks it uses).
    struct alignas(kCacheLineSize) Block {
        int32_t next;  // atomic (std::atomic_ref) while the threads take chunks
        int32_t begin;
        int32_t shareEnd;
        int32_t end;
        int costHome;  // the home whose cost its items are (-1: none kept)
        int32_t chunk;  // items taken at once
    };
    static constexpr int MaxBlocks = 2 * (kMaxWorkerThreads + 1) + 2;
    static constexpr int32_t kChunksPerHome = 8;

    int32_t itemAt(int32_t k) const { return order ? order[k] : items - 1 - k; }

    // Thread `home` (-1: none) gets places [from, to), the first `shareEnd`
    // of its own; their cost is that of home `costHome` (-1: none kept).
    void addBlock(int home, int32_t from, int32_t to, int32_t shareEnd, int costHome = -1)
    {
        // Room for every block a loop makes: two lists of homes of at most
        // kMaxWorkerThreads + 1 threads each (rangeThreadsFor), and the
        // shared items before and after them.
        assert(blockCount < MaxBlocks);
        if (from >= to || blockCount == MaxBlocks)
            return;
        Block& block = blocks[blockCount];
        block.begin = from;
        block.shareEnd = shareEnd;
        block.end = to;
        block.next = shareEnd;
        block.costHome = costHome;
        // A costed home's chunks are at most an eighth of it: homes sized by
        // cost are short where the items are costly, and a chunk there
        // then costs about what one costs elsewhere, so that the last chunk
        // taken keeps no thread waiting long.
        block.chunk = costHome >= 0 ? std::min(chunk, std::max<int32_t>(1, (to - from) / kChunksPerHome)) : chunk;
        if (home >= 0 && home < threads) {
            int* own = ownBlocks[home];
            own[own[0] < 0 ? 0 : 1] = blockCount;
        }
        ++blockCount;
    }

    // Where the homes of each list start (LoopHomes::homeStart), to find
    // the homes of many items with comparisons alone.
    struct HomeStarts {
        int32_t at[2][kMaxWorkerThreads + 2];
    };

    void findHomeStarts(HomeStarts& starts) const
    {
        for (int h = 0; h < homeLists; ++h) {
            assert(homes[h].threads <= kMaxWorkerThreads + 1);
            for (int b = 0; b <= homes[h].threads && b <= kMaxWorkerThreads + 1; ++b)
                starts.at[h][b] = homes[h].homeStart(b);
        }
    }

    // The thread whose home item i is; -1 for none. The home's place in
    // its list goes to `costHome` when its cost is kept (-1 otherwise).
    int homeOfItem(int32_t i, const HomeStarts& starts, int& costHome) const
    {
        costHome = -1;
        for (int h = 0; h < homeLists; ++h) {
            const LoopHomes& list = homes[h];
            if (i >= list.begin && i < list.begin + list.count) {
                const int last = std::min(list.threads, kMaxWorkerThreads + 1) - 1;
                int b = 0;
                while (b < last && starts.at[h][b + 1] <= i)
                    ++b;
                costHome = list.costKind >= 0 ? b : -1;
                return list.first + b;
            }
        }
        return -1;
    }

    // The time on this thread's clock, in ns.
    static int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The time now, when block b's cost is kept.
    int64_t costSoFar(int b) const { return blocks[b].costHome >= 0 ? now() : 0; }

    // `done` items of block b since `before` (costSoFar) on this thread.
    void noteCost(int b, int64_t before, int32_t done, LoopPart& out) const
    {
        if (blocks[b].costHome >= 0 && done > 0)
            out.homeCost[costKind][blocks[b].costHome] += now() - before;
    }

    // The handed-out list grouped by home into groupedOut, each home's items
    // in the list's order, the homes in the order the list first names them.
    void groupByHome()
    {
        const std::vector<int32_t>& list = *handedOut;
        std::vector<int32_t>& grouped = *groupedOut;
        grouped.resize(list.size());
        // Per home (-1 as kMaxWorkerThreads + 1): items, then start place.
        constexpr int Homes = kMaxWorkerThreads + 2;
        int32_t starts[Homes] = {};
        int8_t rank[Homes];
        int homeOrder[Homes];
        int costHomes[Homes];
        HomeStarts homeStarts;
        findHomeStarts(homeStarts);
        int named = 0;
        for (int h = 0; h < Homes; ++h)
            rank[h] = -1;
        for (const int32_t i : list) {
            int costHome = -1;
            const int home = homeOfItem(i, homeStarts, costHome);
            const int slot = home < 0 || home > kMaxWorkerThreads ? Homes - 1 : home;
            if (rank[slot] < 0) {
                rank[slot] = int8_t(named);
                homeOrder[named++] = slot;
                costHomes[slot] = costHome;
            }
            ++starts[slot];
        }
        int32_t place = 0;
        for (int r = 0; r < named; ++r) {
            const int slot = homeOrder[r];
            const int32_t count = starts[slot];
            starts[slot] = place;
            addBlock(slot == Homes - 1 ? -1 : slot, place, place + count, place, costHomes[slot]);
            place += count;
        }
        for (const int32_t i : list) {
            int costHome = -1;
            const int home = homeOfItem(i, homeStarts, costHome);
            const int slot = home < 0 || home > kMaxWorkerThreads ? Homes - 1 : home;
            grouped[size_t(starts[slot]++)] = i;
        }
        order = grouped.data();
    }

    // Chunks of block b until none is left; the items done.
    int32_t drain(int b, int index, LoopPart& out) const
    {
        Block& block = blocks[b];
        const std::atomic_ref<int32_t> next(block.next);
        // A block done costs its line read, not taken.
        if (next.load(std::memory_order_relaxed) >= block.end)
            return 0;
        int32_t done = 0;
        for (;;) {
            const int32_t start = next.fetch_add(block.chunk, std::memory_order_relaxed);
            if (start >= block.end)
                return done;
            const int32_t end = std::min(block.end, start + block.chunk);
            for (int32_t k = start; k < end; ++k)
                item(itemAt(k), index, out);
            done += end - start;
        }
    }

    const int32_t* order = nullptr;
    const std::vector<int32_t>* handedOut = nullptr;
    std::vector<int32_t>* groupedOut = nullptr;
    int32_t items = 0;
    int32_t chunk = 1;
    int threads = 0;  // threads taking part
    LoopHomes homes[2];
    int homeLists = 0;
    int costKind = -1;  // of the costed list, if any
    int blockCount = 0;
    // Each thread's blocks (-1: none), first list first.
    int ownBlocks[kMaxWorkerThreads + 1][2];
    mutable Block blocks[MaxBlocks];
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
