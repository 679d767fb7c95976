#pragma once
// The order in which several threads may resolve the pairs in contact and
// still leave every body exactly as the serial loop does.
//
// Resolving one pair reads and writes only the pair's own record, the state
// of its two bodies (a fragment's whole fracture body: an impulse may wake
// it, and a fracture body wakes its fragments), its constraint records and
// their carriers, and the calling thread's workspaces; it reads the poses of
// the records' supports, which no resolution changes, and static bodies,
// which no resolution changes unless their first hit releases them. So a
// pair's result depends only on the states that the earlier pairs (in list
// order) sharing one of those bodies left, and the list order is a
// dependency graph: each pair waits for the last earlier pair of each of its
// bodies. The pairs are put in levels (a pair's level is one more than the
// highest level it waits for; pairs of one level share no body), and every
// thread claims pairs from one counter in level order, waiting before each
// for the pairs it depends on. Within a level the costly pairs go first (by
// their contact count, a pair between two moving bodies counting more), so
// that a costly pair claimed last keeps no thread busy after the others
// have run out of pairs; pairs of equal cost keep the list order. Whatever
// thread resolves a pair, and however the threads interleave, each pair sees
// the same states as in the serial loop, so every result is the same bit for
// bit.
//
// No claimed pair waits for ever: claims go out in level order, so the pairs
// a claimed pair waits for were all claimed before it, and the lowest
// unfinished claimed pair waits for nothing unfinished. A thread that never
// starts claims nothing (the calling thread then resolves everything).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/threads/CacheLinePadded.h"
#include "engine/threads/WorkerPool.h"
#include "geometry/math/NodeList.h"

class ContactPair;
class HardBody;

class ResolutionSchedule {
public:
    // Puts `pairs` (in the serial order) in levels. Uses the bodies'
    // dealNode fields as scratch; allocates only when the list is longer
    // than any before.
    void build(const NodeList<ContactPair*>& pairs);
    // True when a build of `pairs` now would give the levels and waits of
    // the last one: the same pairs in the same order, each with the same
    // bodies a resolution may change, and no constraint record, then or
    // now, naming a body beyond its pair's own two. (The order of the
    // costly pairs within a level may differ: contact counts change, and
    // the order of the claims changes no result.) Reads the pairs and
    // their bodies only. The resting pass mostly meets the pairs of the
    // impact pass just before it this way (their records name their own
    // bodies, and the resting pass drops them), as does each further
    // resting pass of one step.
    bool dependsAlike(const NodeList<ContactPair*>& pairs) const;
    // Makes the last build ready to run again, every pair not done.
    void rearm();
    // Runs made ready by rearm instead of a build since the schedule was
    // made.
    int64_t rearmedRuns() const { return rearms; }

    int32_t size() const { return int32_t(order.size()); }
    // Levels of the last build (0 for no pair) and the most pairs of one.
    int32_t levels() const { return levelCount; }
    int32_t widestLevel() const { return widest; }
    // The pairs in level order, each level by falling cost (the serial
    // order among equals).
    ContactPair* pairAt(int32_t i) const { return order[size_t(i)]; }
    int32_t levelAt(int32_t i) const { return levelOfSlot[size_t(i)]; }
    // Pairs (as places in the level order) that pair i waits for.
    const int32_t* waitsBegin(int32_t i) const { return waits.data() + firstWait[size_t(i)]; }
    const int32_t* waitsEnd(int32_t i) const { return waits.data() + firstWait[size_t(i) + 1]; }

    // Run of one thread (threadIndex 0 .. kMaxWorkerThreads): claims pairs
    // until none is left and resolves each with resolve(pair) once the pairs
    // it waits for are done; returns the OR of resolve's results. When a
    // resolution throws, the run marks the schedule failed (every thread
    // then stops waiting and leaves) and throws again.
    template <class Resolve>
    unsigned run(int threadIndex, Resolve resolve);

    // Pairs each thread index resolved since the last resetCounts.
    int64_t resolvedBy(int threadIndex) const { return resolvedCounts[threadIndex].value; }
    void resetCounts();

private:
    // Waits until every pair that pair `slot` waits for is done: watching
    // a short while, then asleep on the pair's mark. False when the
    // schedule failed (the pairs waited for may then be left unresolved).
    bool waitFor(int32_t slot);
    // Marks pair `slot` done (resolved, or left because the schedule
    // failed) and wakes the threads asleep on it, so that no thread waits
    // for ever on a claimed pair.
    void markDone(int32_t slot);
    // Every pair not done, the claims from the start, no failure.
    void resetMarks();

    std::vector<ContactPair*> order;
    std::vector<int32_t> levelOfSlot;
    std::vector<int32_t> firstWait;  // order.size() + 1 entries
    std::vector<int32_t> waits;
    // Scratch of build, by serial position: each pair's level, place in the
    // level order and the serial positions it waits for.
    std::vector<ContactPair*> serialPairs;
    std::vector<int32_t> levelOfPair;
    std::vector<int32_t> slotOfPair;
    std::vector<int32_t> serialFirstWait;
    std::vector<int32_t> serialWaits;
    std::vector<int32_t> levelStart;
    std::vector<int32_t> costOfPair;
    std::vector<int32_t> placed;  // serial positions in the level order
    // By serial position: the dependency keys of each pair's own two bodies
    // (null: none); whether a record of any pair named a further key; and
    // whether the last build ran to its end.
    std::vector<HardBody*> ownKeys;
    // Scratch of build: the keys forEachKey gives each pair, in its order
    // (pair s has entries pairKeysStart[s] .. pairKeysStart[s + 1] - 1),
    // with whether each is one of the pair's own two; read once from the
    // pairs and their records, then walked for the levels.
    std::vector<HardBody*> pairKeys;
    std::vector<uint8_t> pairKeyOwn;
    std::vector<int32_t> pairKeysStart;
    bool recordsAddedKeys = false;
    bool built = false;
    int64_t rearms = 0;
    int32_t levelCount = 0;
    int32_t widest = 0;

    // Marks by place in the level order: 0 not done, 1 done, 2 not done and
    // a thread asleep on it.
    std::unique_ptr<std::atomic<uint8_t>[]> done;
    size_t doneCapacity = 0;
    alignas(kCacheLineSize) std::atomic<int32_t> next{0};
    alignas(kCacheLineSize) std::atomic<bool> failed{false};
    PerThreadCount resolvedCounts[kMaxWorkerThreads + 1];
};

template <class Resolve>
unsigned ResolutionSchedule::run(int threadIndex, Resolve resolve)
{
    const int32_t n = size();
    unsigned result = 0;
    int64_t resolved = 0;
    while (!failed.load(std::memory_order_relaxed)) {
        const int32_t slot = next.fetch_add(1, std::memory_order_relaxed);
        if (slot >= n)
            break;
        if (!waitFor(slot)) {
            markDone(slot);
            break;
        }
        try {
            result |= resolve(order[size_t(slot)]);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            markDone(slot);
            resolvedCounts[threadIndex].value += resolved;
            throw;
        }
        ++resolved;
        markDone(slot);
    }
    resolvedCounts[threadIndex].value += resolved;
    return result;
}
