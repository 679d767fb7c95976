#pragma once
// The pending point with the greatest key, kept up to date as keys change
// (the convex hull builder's point choice; see ConvexHull3DPendingPoints.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace convex_hull {

// A tournament tree over point indices 0 .. count-1: every node holds the
// winner of its two children, so changing one key replays only the matches
// on its path to the root. The greater key wins; of equal keys the higher
// rank (the index itself unless ranks are given). Points that hold no key
// take no part.
class BestPointTree {
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    // `ranks`: when given, ranks[i] for each point i, all distinct, kept
    // by the caller for the tree's life.
    explicit BestPointTree(uint32_t count, const uint32_t* ranks = nullptr);
    // Not copied: the ranks may be its own.
    BestPointTree(const BestPointTree&) = delete;
    BestPointTree& operator=(const BestPointTree&) = delete;

    // Inline with its replay: the point choice sets a key for every point
    // whose first face changes, and a call cost a seventh of the setting.
    [[gnu::always_inline]] void set(uint32_t index, double key)
    {
        key_[index] = key;
        winner_[leaves_ + index] = index;
        replay(index);
    }
    void clear(uint32_t index);

    // The winner, or kNone when no point holds a key.
    uint32_t best() const { return winner_[1]; }
    double key(uint32_t index) const { return key_[index]; }

private:
    bool beats(uint32_t a, uint32_t b) const
    {
        if (b == kNone)
            return a != kNone;
        if (a == kNone)
            return false;
        if (key_[a] != key_[b])
            return key_[a] > key_[b];
        return ranks_[a] > ranks_[b];
    }
    [[gnu::always_inline]] void replay(uint32_t index)
    {
        for (size_t node = (leaves_ + static_cast<size_t>(index)) / 2; node >= 1; node /= 2) {
            const uint32_t a = winner_[2 * node], b = winner_[2 * node + 1];
            const uint32_t w = beats(a, b) ? a : b;
            if (winner_[node] == w && w != index)
                break;  // this match and every one above it are decided as before
            winner_[node] = w;
        }
    }

    uint32_t leaves_;                 // a power of two, at least the point count
    std::vector<double> key_;         // by point index
    std::vector<uint32_t> winner_;    // node 1 is the root; leaf of point i is leaves_ + i
    std::vector<uint32_t> ownRanks_;  // the indices themselves, when no ranks are given
    const uint32_t* ranks_;           // by point index
};

}  // namespace convex_hull
