#include "geometry/mesh/ConvexHull3DPairIndex.h"

#include <utility>

namespace convex_hull {

void PairIndex::grow()
{
    std::vector<Slot> old(table_.size() * 2);
    old.swap(table_);
    const uint32_t was = generation_;
    generation_ = 1;
    for (const Slot& slot : old)
        if (slot.generation == was)
            find(slot.key) = {slot.key, slot.head, generation_};
}

void PairIndex::reserve(size_t keys, size_t values)
{
    while (table_.size() < 2 * keys)
        grow();
    pool_.reserve(values);
}

}  // namespace convex_hull
