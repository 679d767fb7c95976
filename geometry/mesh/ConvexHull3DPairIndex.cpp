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

}  // namespace convex_hull
