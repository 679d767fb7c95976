/*
 * Regrows the pair table, refiling live slots while their pooled value chains stay put.
 */
#include "geometry/mesh/ConvexHull3DPairIndex.h"

#include <utility>

namespace convex_hull {

void PairIndex::reserveKeys(size_t keys)
{
    size_t slots = table_.size();
    // 31 keys fit 64 slots; 32 need 128.
    while (slots < 2 * (keys + 1))
        slots *= 2;
    if (slots > table_.size())
        rehash(slots);
}

void PairIndex::rehash(size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(table_);
    const uint32_t was = generation_;
    // Fresh slots hold generation 0, so they read as empty.
    generation_ = 1;
    for (const Slot& slot : old)
        if (slot.generation == was)
            find(slot.key) = {slot.key, slot.head, generation_};
}

}  // namespace convex_hull
