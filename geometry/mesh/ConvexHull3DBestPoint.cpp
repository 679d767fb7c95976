#include "geometry/mesh/ConvexHull3DBestPoint.h"

namespace convex_hull {

BestPointTree::BestPointTree(uint32_t count) : leaves_(1)
{
    while (leaves_ < count)
        leaves_ *= 2;
    key_.assign(count, 0.0);
    winner_.assign(2 * static_cast<size_t>(leaves_), kNone);
}

void BestPointTree::set(uint32_t index, double key)
{
    key_[index] = key;
    winner_[leaves_ + index] = index;
    replay(index);
}

void BestPointTree::clear(uint32_t index)
{
    if (winner_[leaves_ + index] == kNone)
        return;
    winner_[leaves_ + index] = kNone;
    replay(index);
}

void BestPointTree::replay(uint32_t index)
{
    for (size_t node = (leaves_ + static_cast<size_t>(index)) / 2; node >= 1; node /= 2) {
        const uint32_t a = winner_[2 * node], b = winner_[2 * node + 1];
        const uint32_t w = beats(a, b) ? a : b;
        if (winner_[node] == w && w != index)
            break;  // this match and every one above it are decided as before
        winner_[node] = w;
    }
}

}  // namespace convex_hull
