#include "geometry/mesh/ConvexHull3DBestPoint.h"

namespace convex_hull {

BestPointTree::BestPointTree(uint32_t count, const uint32_t* ranks) : leaves_(1), ranks_(ranks)
{
    while (leaves_ < count)
        leaves_ *= 2;
    key_.assign(count, 0.0);
    winner_.assign(2 * static_cast<size_t>(leaves_), kNone);
    if (ranks_ == nullptr) {
        ownRanks_.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            ownRanks_[i] = i;
        ranks_ = ownRanks_.data();
    }
}

void BestPointTree::clear(uint32_t index)
{
    if (winner_[leaves_ + index] == kNone)
        return;
    winner_[leaves_ + index] = kNone;
    replay(index);
}

}  // namespace convex_hull
