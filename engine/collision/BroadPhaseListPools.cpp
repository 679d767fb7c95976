#include "engine/collision/BroadPhase.h"

// The pools of the broad phase's kept neighbour lists between fresh starts:
// the entries that lists made again, dropped or added to leave behind, and
// the compaction that lets them go.

#include <algorithm>
#include <cstring>

bool BroadPhase::listPoolsOverflow() const
{
    return neighbourPool.size() + added.size() > kFreshPerLive * listedAtRebuild + kFreshSlack;
}

void BroadPhase::compactLists()
{
    // The kept lists' parts made at once move down over the entries let go,
    // in the order they lie in the pool (each moves to a place no later
    // than its own), so that no copy of the pool is made: a fresh copy
    // would be memory not touched yet, each page first written at a cost of
    // microseconds. The added chains, a few entries a list, are copied out
    // and back in chain order. Every list names the same slots in the same
    // order as before. A slot without a list keeps its fields, which are
    // read only once a list is set.
    std::vector<Meeting>& spans = compactedSpans;  // (first entry, slot)
    std::vector<Added>& chains = compactedAdded;
    spans.clear();
    chains.clear();
    for (int32_t s = 0; s < int32_t(slots.size()); ++s) {
        const Slot& slot = slots[size_t(s)];
        if (!slot.hasNeighbours)
            continue;
        spans.push_back({slot.firstNeighbour, s});
        for (int32_t a = slot.firstAdded; a >= 0; a = added[size_t(a)].next)
            chains.push_back({added[size_t(a)].slot, int32_t(chains.size()) + 1});
    }
    // Nothing has changed so far: the moves and the copy back need no room.
    std::sort(spans.begin(), spans.end(),
              [](const Meeting& x, const Meeting& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); });
    int32_t first = 0;
    for (const Meeting& span : spans) {
        Slot& slot = slots[size_t(span.b)];
        if (span.a != first) {
            std::memmove(neighbourPool.data() + first, neighbourPool.data() + span.a,
                         size_t(slot.neighbourCount) * sizeof(int32_t));
            slot.firstNeighbour = first;
        }
        first += slot.neighbourCount;
    }
    neighbourPool.resize(size_t(first));
    int32_t chain = 0;
    for (Slot& slot : slots) {
        if (!slot.hasNeighbours || slot.addedCount == 0)
            continue;
        if (slot.firstAdded != chain)
            slot.firstAdded = chain;
        chain += slot.addedCount;
        chains[size_t(chain - 1)].next = -1;
    }
    std::copy(chains.begin(), chains.end(), added.begin());
    added.resize(chains.size());
    listedAtRebuild = neighbourPool.size();
    ++listCompactions;
    // Room for the lists to grow until the next compaction, as after a
    // fresh start.
    reserveLists(listedAtRebuild);
}
