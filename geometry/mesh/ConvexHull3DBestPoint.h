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
//
// A few points ranked by index are kept without the tree while every key
// is a number (the keys then order the points fully, and the winner is
// the greatest key of the highest index): the winner is found by scanning
// the keys, four at a time. For 512 points that costs fewer instructions
// than the replays of the keys a step of the hull changes (about twenty),
// and none of their mispredicted branches. The keys are scanned in blocks
// of kBlock, each with the greatest of its keys kept beside it: the scan
// takes the greatest of those, and then looks in the last block holding it
// only. A block's greatest key is raised as keys are set, and made again
// when the scan comes only when the key that was it has been lowered. A
// key that is not a number makes the tree (then exactly as the replays
// would have left it).
//
// More points, while every key is a number, are kept in blocks of
// kTreeBlock, with a tournament tree over the blocks' winners: a key set only
// marks its block, and the blocks marked since the winner was last asked
// for are scanned and replayed together then, level by level, each node
// once. A step of the hull re-keys some fifty points in a few blocks
// (points numbered near each other lie near each other), which the tree
// over points replayed one by one, some three nodes each, on branches the
// processor could not guess. The tree's nodes hold their winner's key
// beside it, so that a match reads its two keys from one place.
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
        const double was = key_[index];
        key_[index] = key;
        if (blocked_) {
            held_[index] = 1;
            if (key == key) {
                markBlock(index / kTreeBlock);
                return;
            }
            leaveBlocks();
            return;
        }
        if (scanned_) {
            held_[index] = 1;
            if (key == key) {
                keySetInBlock(index, was, key);
                return;
            }
            makeTree();
            return;
        }
        winner_[leaves_ + index] = index;
        replay(index);
    }
    void clear(uint32_t index);

    // The winner, or kNone when no point holds a key.
    uint32_t best()
    {
        if (blocked_) {
            if (!markedBlocks_.empty())
                replayBlocks();
            return blockWinner_[1];
        }
        return scanned_ ? scanBest() : winner_[1];
    }
    double key(uint32_t index) const { return key_[index]; }

    // Point counts up to which points ranked by index are scanned rather
    // than kept in the tree.
    static constexpr uint32_t kMostScannedPoints = 1024;
    // Keys per block of the scan.
    static constexpr uint32_t kBlock = 16;
    // Keys per block of the tree over blocks (a multiple of four). Blocks
    // of 32 rather than 16 took 100,000 points on a sphere 1.2% fewer
    // instructions, 20,000 points 1%; blocks of 64 took more again.
    static constexpr uint32_t kTreeBlock = 32;

private:
    static_assert(kMostScannedPoints / kBlock <= 64, "a block's bit in a mask of 64");
    // Keeps the greatest key of the block of `index` (whose key went from
    // `was` to `key`) or marks it to be made again: only when the key that
    // was the greatest is lowered can the greatest fall.
    [[gnu::always_inline]] void keySetInBlock(uint32_t index, double was, double key)
    {
        const uint32_t block = index / kBlock;
        double& top = blockTop_[block];
        staleBlocks_ |= static_cast<uint64_t>((key < top) & (was == top)) << block;
        top = key > top ? key : top;
    }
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

    [[gnu::always_inline]] void markBlock(uint32_t block)
    {
        if (blockMarked_[block] == 0) {
            blockMarked_[block] = 1;
            markedBlocks_.push_back(block);
        }
    }
    // The winner by a scan of the keys (the points not holding one have
    // the key -infinity while scanned).
    uint32_t scanBest() const;
    // The winner of block b's points: the greatest key, then the highest
    // rank; kNone when none holds a key.
    uint32_t blockBest(uint32_t block) const;
    // Replays the marked blocks' winners up the tree over blocks.
    void replayBlocks();
    // Leaves the blocks: the tree of the points holding keys.
    void leaveBlocks();
    // Makes again the greatest keys of the blocks marked stale.
    void refreshBlocks(bool avx) const;
    // Leaves the scanning: the tree of the points holding keys.
    void makeTree();

    uint32_t count_;
    bool scanned_;
    bool blocked_;
    std::vector<char> held_;          // by point index, while scanned or blocked: whether it holds a key
    uint32_t leaves_;                 // a power of two, at least the point count
    std::vector<double> key_;         // by point index (padded to a multiple of kBlock while scanned)
    // While scanned: each block's greatest key (-infinity for none; padded
    // to a multiple of four), and the blocks (bit b: block b) whose
    // greatest is to be made again before it is read. Kept up to date by
    // the scan, which the caller sees as reading.
    mutable std::vector<double> blockTop_;
    mutable uint64_t staleBlocks_ = 0;
    std::vector<uint32_t> winner_;    // node 1 is the root; leaf of point i is leaves_ + i
    // While blocked: the tree over blocks (node 1 the root, the leaf of
    // block b at blockLeaves_ + b), each node's winner and its key (kNone
    // and -infinity for none), and the blocks marked since the last replay.
    uint32_t blockLeaves_ = 1;
    std::vector<uint32_t> blockWinner_;
    std::vector<double> blockKey_;
    std::vector<char> blockMarked_;
    std::vector<uint32_t> markedBlocks_;
    std::vector<uint32_t> replayed_;  // scratch of replayBlocks
    std::vector<uint32_t> ownRanks_;  // the indices themselves, when no ranks are given
    const uint32_t* ranks_;           // by point index
};

}  // namespace convex_hull
