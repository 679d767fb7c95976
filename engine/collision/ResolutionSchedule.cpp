#include "engine/collision/ResolutionSchedule.h"

#include <algorithm>
#include <utility>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactConstraint.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/MovingBody.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/SpinHint.h"

namespace {
using PairNode = NodeList<ContactPair*>::Node;

// The body that stands for `body` in the dependencies: a fragment counts as
// its outermost fracture body (whose state its resolution may change, and
// which wakes every fragment with it); null for a body no resolution
// changes, a static body of its own that its first hit cannot release.
HardBody* keyOf(HardBody* body)
{
    if (!body)
        return nullptr;
    if (!body->getParent() && body->isStatic() && !(body->getFlags() & HardBody::FirstHit))
        return nullptr;
    return movingBody(body);
}

// The keys of the pair's own two bodies (null: none). A pair missing a body
// is not resolved and changes none.
std::pair<HardBody*, HardBody*> ownKeysOf(const ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return {nullptr, nullptr};
    return {keyOf(pair->bodyA), keyOf(pair->bodyB)};
}

// Calls use(key, own) for every body one resolution of `pair` may change:
// its two bodies (own true) and the carriers of its constraint records (own
// false); a key may come more than once. A pair missing a body changes none.
template <class Use>
void forEachKey(const ContactPair* pair, Use use)
{
    if (!pair->bodyA || !pair->bodyB)
        return;
    const auto [keyA, keyB] = ownKeysOf(pair);
    if (keyA)
        use(keyA, true);
    if (keyB)
        use(keyB, true);
    for (const auto* record = pair->constraints.sentinel->next; record; record = record->next) {
        if (record->value) {
            if (HardBody* key = keyOf(record->value->body))
                use(key, false);
        }
    }
}

// True when a constraint record of the pair names a key that is neither of
// the pair's own two.
bool recordsAddKeys(const ContactPair* pair, HardBody* keyA, HardBody* keyB)
{
    bool added = false;
    forEachKey(pair, [&](HardBody* key, bool own) { added = added || (!own && key != keyA && key != keyB); });
    return added;
}

// What resolving `pair` is expected to cost, in rough units: its contacts,
// three times over when both its bodies move (their coupled solve is the
// larger one). Only the order of the claims depends on it.
int32_t costOf(const ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return 0;
    const bool bothMove = keyOf(pair->bodyA) && keyOf(pair->bodyB);
    return int32_t(pair->count) * (bothMove ? 3 : 1);
}

// Marks of a pair.
constexpr uint8_t NotDone = 0;
constexpr uint8_t Done = 1;
constexpr uint8_t Waited = 2;  // not done, and a thread sleeps on it

// Checks of a mark before a waiting thread sleeps.
constexpr int kWatchChecks = 2048;

}  // namespace

void ResolutionSchedule::build(const NodeList<ContactPair*>& pairs)
{
    order.clear();
    levelOfSlot.clear();
    firstWait.clear();
    waits.clear();
    levelOfPair.clear();
    costOfPair.clear();
    serialPairs.clear();
    serialFirstWait.clear();
    serialWaits.clear();
    ownKeys.clear();
    recordsAddedKeys = false;
    built = false;
    levelCount = 0;
    widest = 0;

    // The pairs, their bodies and their records are read once: each pair's
    // keys (as forEachKey gives them), own keys and cost are listed, and
    // each key's dealNode is reset to name no pair; the levels then come
    // from the lists. Each key's dealNode names the last pair so far
    // (serial position) that may change it.
    pairKeys.clear();
    pairKeyOwn.clear();
    pairKeysStart.clear();
    for (const PairNode* node = pairs.sentinel->next; node; node = node->next) {
        pairKeysStart.push_back(int32_t(pairKeys.size()));
        const auto [keyA, keyB] = ownKeysOf(node->value);
        ownKeys.push_back(keyA);
        ownKeys.push_back(keyB);
        costOfPair.push_back(costOf(node->value));
        serialPairs.push_back(node->value);
        if (node->value) {
            forEachKey(node->value, [&](HardBody* key, bool own) {
                key->dealNode = -1;
                pairKeys.push_back(key);
                pairKeyOwn.push_back(own ? 1 : 0);
            });
        }
    }
    pairKeysStart.push_back(int32_t(pairKeys.size()));
    int32_t s = 0;
    for (; s < int32_t(serialPairs.size()); ++s) {
        const size_t first = serialWaits.size();
        serialFirstWait.push_back(int32_t(first));
        int32_t level = 0;
        const HardBody* keyA = ownKeys[2 * size_t(s)];
        const HardBody* keyB = ownKeys[2 * size_t(s) + 1];
        for (int32_t k = pairKeysStart[size_t(s)]; k < pairKeysStart[size_t(s) + 1]; ++k) {
            HardBody* key = pairKeys[size_t(k)];
            const bool own = pairKeyOwn[size_t(k)] != 0;
            recordsAddedKeys = recordsAddedKeys || (!own && key != keyA && key != keyB);
            const int32_t last = key->dealNode;
            key->dealNode = s;
            if (last < 0 || last == s)
                continue;
            if (std::find(serialWaits.begin() + std::ptrdiff_t(first), serialWaits.end(), last) != serialWaits.end())
                continue;
            serialWaits.push_back(last);
            level = std::max(level, levelOfPair[size_t(last)] + 1);
        }
        levelOfPair.push_back(level);
        levelCount = std::max(levelCount, level + 1);
    }
    serialFirstWait.push_back(int32_t(serialWaits.size()));
    const int32_t n = s;

    // Places in the level order: a counting sort by level, stable, then
    // each level by falling cost, the serial order among equals.
    levelStart.assign(size_t(levelCount) + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        ++levelStart[size_t(levelOfPair[size_t(i)]) + 1];
    for (int32_t l = 0; l < levelCount; ++l) {
        widest = std::max(widest, levelStart[size_t(l) + 1]);
        levelStart[size_t(l) + 1] += levelStart[size_t(l)];
    }
    placed.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        placed[size_t(levelStart[size_t(levelOfPair[size_t(i)])]++)] = i;
    auto costlierFirst = [&](int32_t x, int32_t y) {
        const int32_t cx = costOfPair[size_t(x)];
        const int32_t cy = costOfPair[size_t(y)];
        return cx != cy ? cx > cy : x < y;
    };
    for (int32_t l = 0, begin = 0; l < levelCount; ++l) {
        // levelStart[l] is now the end of level l.
        const int32_t end = levelStart[size_t(l)];
        std::sort(placed.begin() + begin, placed.begin() + end, costlierFirst);
        begin = end;
    }
    slotOfPair.resize(size_t(n));
    for (int32_t k = 0; k < n; ++k)
        slotOfPair[size_t(placed[size_t(k)])] = k;
    order.resize(size_t(n));
    levelOfSlot.resize(size_t(n));
    firstWait.assign(size_t(n) + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = slotOfPair[size_t(i)];
        order[size_t(slot)] = serialPairs[size_t(i)];
        levelOfSlot[size_t(slot)] = levelOfPair[size_t(i)];
        firstWait[size_t(slot) + 1] = serialFirstWait[size_t(i) + 1] - serialFirstWait[size_t(i)];
    }
    for (int32_t i = 0; i < n; ++i)
        firstWait[size_t(i) + 1] += firstWait[size_t(i)];
    waits.resize(serialWaits.size());
    for (int32_t i = 0; i < n; ++i) {
        int32_t at = firstWait[size_t(slotOfPair[size_t(i)])];
        for (int32_t w = serialFirstWait[size_t(i)]; w < serialFirstWait[size_t(i) + 1]; ++w)
            waits[size_t(at++)] = slotOfPair[size_t(serialWaits[size_t(w)])];
    }

    const size_t count = order.size();
    if (doneCapacity < count) {
        // The room counts only once the marks are made.
        const size_t grown = std::max(count, 2 * doneCapacity);
        done.reset(new std::atomic<uint8_t>[grown]);
        doneCapacity = grown;
    }
    resetMarks();
    built = true;
}

bool ResolutionSchedule::dependsAlike(const NodeList<ContactPair*>& pairs) const
{
    if (!built || recordsAddedKeys)
        return false;
    const size_t n = serialPairs.size();
    size_t i = 0;
    for (const PairNode* node = pairs.sentinel->next; node; node = node->next, ++i) {
        if (i == n || node->value != serialPairs[i])
            return false;
        const auto [keyA, keyB] = ownKeysOf(node->value);
        if (keyA != ownKeys[2 * i] || keyB != ownKeys[2 * i + 1])
            return false;
        if (node->value && recordsAddKeys(node->value, keyA, keyB))
            return false;
    }
    return i == n;
}

void ResolutionSchedule::rearm()
{
    resetMarks();
    ++rearms;
}

void ResolutionSchedule::resetMarks()
{
    for (size_t i = 0; i < order.size(); ++i)
        done[i].store(NotDone, std::memory_order_relaxed);
    next.store(0, std::memory_order_relaxed);
    failed.store(false, std::memory_order_relaxed);
}

bool ResolutionSchedule::waitFor(int32_t slot)
{
    for (const int32_t* w = waitsBegin(slot); w != waitsEnd(slot); ++w) {
        std::atomic<uint8_t>& mark = done[size_t(*w)];
        int spins = 0;
        for (uint8_t state = mark.load(std::memory_order_acquire); state != Done;
             state = mark.load(std::memory_order_acquire)) {
            if (failed.load(std::memory_order_relaxed))
                return false;
            // A pair takes microseconds: watch first. A thread that watches
            // longer than that waits for a thread the system has put aside,
            // and sleeps rather than take the processor it needs.
            if (++spins < kWatchChecks) {
                spinHint();
                continue;
            }
            if (state == NotDone && !mark.compare_exchange_weak(state, Waited, std::memory_order_acquire))
                continue;
            mark.wait(Waited, std::memory_order_acquire);
        }
    }
    // A failure is stored before the failed pair's mark.
    return !failed.load(std::memory_order_relaxed);
}

void ResolutionSchedule::markDone(int32_t slot)
{
    if (done[size_t(slot)].exchange(Done, std::memory_order_release) == Waited)
        done[size_t(slot)].notify_all();
}

void ResolutionSchedule::resetCounts()
{
    for (PerThreadCount& count : resolvedCounts)
        count.value = 0;
}
