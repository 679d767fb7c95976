#include "geometry/mesh/ConvexHull3DBestPoint.h"

#include <algorithm>
#include <bit>
#include <limits>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/ConvexHull3DSearch.h"

namespace convex_hull {

namespace {

constexpr double kNoKey = -std::numeric_limits<double>::infinity();
constexpr uint32_t kKeyLanes = 4;

// The greatest of keys[0 .. count) (count a multiple of four), none of them
// not a number.
double greatestKey(const double* keys, uint32_t count)
{
    double top = kNoKey;
    for (uint32_t i = 0; i < count; ++i)
        top = keys[i] > top ? keys[i] : top;
    return top;
}

// The highest i below count with keys[i] == key (one exists).
uint32_t lastWithKey(const double* keys, uint32_t count, double key)
{
    uint32_t i = count;
    while (keys[--i] != key) {
    }
    return i;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same four keys at a time (sixteen a pass). Without keys that are not
// numbers the greatest is the same whichever of two equal ones (+0 and -0)
// is kept, and the search below compares with ==.
[[gnu::target("avx")]] double greatestKeyAvx(const double* keys, uint32_t count)
{
    __m256d top0 = _mm256_set1_pd(kNoKey), top1 = top0, top2 = top0, top3 = top0;
    uint32_t i = 0;
    for (; i + 4 * kKeyLanes <= count; i += 4 * kKeyLanes) {
        top0 = _mm256_max_pd(top0, _mm256_loadu_pd(keys + i));
        top1 = _mm256_max_pd(top1, _mm256_loadu_pd(keys + i + kKeyLanes));
        top2 = _mm256_max_pd(top2, _mm256_loadu_pd(keys + i + 2 * kKeyLanes));
        top3 = _mm256_max_pd(top3, _mm256_loadu_pd(keys + i + 3 * kKeyLanes));
    }
    for (; i < count; i += kKeyLanes)
        top0 = _mm256_max_pd(top0, _mm256_loadu_pd(keys + i));
    const __m256d top = _mm256_max_pd(_mm256_max_pd(top0, top1), _mm256_max_pd(top2, top3));
    alignas(32) double lanes[kKeyLanes];
    _mm256_store_pd(lanes, top);
    return greatestKey(lanes, kKeyLanes);
}

// Eight keys a pass from the top, then the last four.
[[gnu::target("avx")]] uint32_t lastWithKeyAvx(const double* keys, uint32_t count, double key)
{
    const __m256d wanted = _mm256_set1_pd(key);
    uint32_t i = count;
    for (; i >= 2 * kKeyLanes; i -= 2 * kKeyLanes) {
        const __m256d high = _mm256_cmp_pd(_mm256_loadu_pd(keys + i - kKeyLanes), wanted, _CMP_EQ_OQ);
        const __m256d low = _mm256_cmp_pd(_mm256_loadu_pd(keys + i - 2 * kKeyLanes), wanted, _CMP_EQ_OQ);
        if (_mm256_movemask_pd(_mm256_or_pd(high, low)) == 0)
            continue;
        const uint32_t equal = static_cast<uint32_t>(_mm256_movemask_pd(high) << kKeyLanes | _mm256_movemask_pd(low));
        return i - 2 * kKeyLanes + static_cast<uint32_t>(31 - std::countl_zero(equal));
    }
    return lastWithKey(keys, i, key);
}
#endif

// Whether the scans take their AVX forms.
// Bit i set for each keys[i] == key, i below BestPointTree::kTreeBlock.
uint32_t equalKeysScalar(const double* keys, double key)
{
    uint32_t equal = 0;
    for (uint32_t i = 0; i < BestPointTree::kTreeBlock; ++i)
        equal |= static_cast<uint32_t>(keys[i] == key) << i;
    return equal;
}

#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx")]] uint32_t equalKeysAvx(const double* keys, double key)
{
    static_assert(BestPointTree::kTreeBlock % kKeyLanes == 0 && BestPointTree::kTreeBlock <= 32);
    const __m256d wanted = _mm256_set1_pd(key);
    uint32_t equal = 0;
    for (uint32_t i = 0; i < BestPointTree::kTreeBlock; i += kKeyLanes) {
        const __m256d same = _mm256_cmp_pd(_mm256_loadu_pd(keys + i), wanted, _CMP_EQ_OQ);
        equal |= static_cast<uint32_t>(_mm256_movemask_pd(same)) << i;
    }
    return equal;
}
#endif

bool scansWithAvx()
{
#if defined(__GNUC__) && defined(__x86_64__)
    return vectorLeafTestsEnabled && processorRunsAvx();
#else
    return false;
#endif
}

double greatestOf(const double* keys, uint32_t count, bool avx)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (avx)
        return greatestKeyAvx(keys, count);
#endif
    (void)avx;
    return greatestKey(keys, count);
}

uint32_t equalKeys(const double* keys, double key, bool avx)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (avx)
        return equalKeysAvx(keys, key);
#endif
    (void)avx;
    return equalKeysScalar(keys, key);
}

uint32_t lastWith(const double* keys, uint32_t count, double key, bool avx)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (avx)
        return lastWithKeyAvx(keys, count, key);
#endif
    (void)avx;
    return lastWithKey(keys, count, key);
}

}  // namespace

BestPointTree::BestPointTree(uint32_t count, const uint32_t* ranks)
    : count_(count), scanned_(ranks == nullptr && count <= kMostScannedPoints), blocked_(!scanned_), leaves_(1),
      ranks_(ranks)
{
    while (leaves_ < count)
        leaves_ *= 2;
    if (blocked_) {
        const size_t blocks = (static_cast<size_t>(count) + kTreeBlock - 1) / kTreeBlock;
        held_.assign(blocks * kTreeBlock, 0);
        key_.assign(blocks * kTreeBlock, kNoKey);
        while (blockLeaves_ < blocks)
            blockLeaves_ *= 2;
        blockWinner_.assign(2 * static_cast<size_t>(blockLeaves_), kNone);
        blockKey_.assign(2 * static_cast<size_t>(blockLeaves_), kNoKey);
        blockMarked_.assign(blocks, 0);
    } else if (scanned_) {
        held_.assign(count, 0);
        const size_t blocks = (static_cast<size_t>(count) + kBlock - 1) / kBlock;
        key_.assign(blocks * kBlock, kNoKey);
        blockTop_.assign((blocks + kKeyLanes - 1) / kKeyLanes * kKeyLanes, kNoKey);
    } else {
        key_.assign(count, 0.0);
        winner_.assign(2 * static_cast<size_t>(leaves_), kNone);
    }
    if (ranks_ == nullptr) {
        ownRanks_.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            ownRanks_[i] = i;
        ranks_ = ownRanks_.data();
    }
}

void BestPointTree::clear(uint32_t index)
{
    if (blocked_) {
        if (held_[index] == 0)
            return;
        held_[index] = 0;
        key_[index] = kNoKey;
        markBlock(index / kTreeBlock);
        return;
    }
    if (scanned_) {
        held_[index] = 0;
        const double was = key_[index];
        key_[index] = kNoKey;
        keySetInBlock(index, was, kNoKey);
        return;
    }
    if (winner_[leaves_ + index] == kNone)
        return;
    winner_[leaves_ + index] = kNone;
    replay(index);
}

void BestPointTree::refreshBlocks(bool avx) const
{
    for (; staleBlocks_ != 0; staleBlocks_ &= staleBlocks_ - 1) {
        const uint32_t block = static_cast<uint32_t>(std::countr_zero(staleBlocks_));
        blockTop_[block] = greatestOf(key_.data() + static_cast<size_t>(block) * kBlock, kBlock, avx);
    }
}

uint32_t BestPointTree::scanBest() const
{
    const uint32_t blocks = static_cast<uint32_t>(blockTop_.size());
    if (blocks == 0)
        return kNone;
    const bool avx = scansWithAvx();
    refreshBlocks(avx);
    const double top = greatestOf(blockTop_.data(), blocks, avx);
    if (top == kNoKey) {
        // Every point holding a key holds -infinity (or none holds one):
        // the highest index of them.
        for (uint32_t i = count_; i-- > 0;)
            if (held_[i])
                return i;
        return kNone;
    }
    // Above -infinity: a point holding a key, in the last block whose
    // greatest key it is (a block holding it has no greater one).
    const uint32_t block = lastWith(blockTop_.data(), blocks, top, avx);
    return block * kBlock + lastWith(key_.data() + static_cast<size_t>(block) * kBlock, kBlock, top, avx);
}

uint32_t BestPointTree::blockBest(uint32_t block) const
{
    const uint32_t first = block * kTreeBlock;
    const double top = greatestOf(key_.data() + first, kTreeBlock, scansWithAvx());
    uint32_t w = kNone;
    if (top == kNoKey) {
        // Every point holding a key holds -infinity (or none holds one):
        // the highest rank of them.
        for (uint32_t i = first; i < first + kTreeBlock; ++i)
            if (held_[i] && (w == kNone || ranks_[i] > ranks_[w]))
                w = i;
        return w;
    }
    // Above -infinity: the points holding the greatest key (those holding
    // none have -infinity), the highest rank of them.
    uint32_t equal = equalKeys(key_.data() + first, top, scansWithAvx());
    w = first + static_cast<uint32_t>(std::countr_zero(equal));
    for (equal &= equal - 1; equal != 0; equal &= equal - 1) {
        const uint32_t i = first + static_cast<uint32_t>(std::countr_zero(equal));
        w = ranks_[i] > ranks_[w] ? i : w;
    }
    return w;
}

void BestPointTree::replayBlocks()
{
    // Level by level from the leaves, each node once: a node is played
    // again when a child's winner or its key changed, so that every match
    // reads its children as they end up.
    std::sort(markedBlocks_.begin(), markedBlocks_.end());
    // The nodes to play at the next level: replayed_[0 .. playing), in
    // room made once for the most the leaves can give.
    if (replayed_.size() < markedBlocks_.size())
        replayed_.resize(markedBlocks_.size());
    size_t playing = 0;
    const auto changes = [this](size_t node, uint32_t w) {
        const double k = w == kNone ? kNoKey : key_[w];
        if (blockWinner_[node] == w && std::bit_cast<uint64_t>(blockKey_[node]) == std::bit_cast<uint64_t>(k))
            return false;
        blockWinner_[node] = w;
        blockKey_[node] = k;
        return true;
    };
    for (uint32_t block : markedBlocks_) {
        blockMarked_[block] = 0;
        const size_t node = blockLeaves_ + static_cast<size_t>(block);
        if (changes(node, blockBest(block)) && node > 1)
            replayed_[playing++] = static_cast<uint32_t>(node);
    }
    markedBlocks_.clear();
    while (playing != 0) {
        // The parents of a sorted list of nodes come sorted, equal ones
        // side by side; those that change make the next level's list, in
        // place.
        size_t kept = 0;
        uint32_t last = 0;
        for (size_t i = 0; i < playing; ++i) {
            const uint32_t node = replayed_[i] / 2;
            if (node == last)
                continue;
            last = node;
            const uint32_t a = blockWinner_[2 * node], b = blockWinner_[2 * node + 1];
            uint32_t w;
            if (b == kNone)
                w = a;
            else if (a == kNone)
                w = b;
            else {
                const double ka = blockKey_[2 * node], kb = blockKey_[2 * node + 1];
                w = ka != kb ? (ka > kb ? a : b) : (ranks_[a] > ranks_[b] ? a : b);
            }
            if (changes(node, w) && node > 1)
                replayed_[kept++] = node;
        }
        playing = kept;
    }
}

void BestPointTree::leaveBlocks()
{
    blocked_ = false;
    makeTree();
    blockWinner_ = std::vector<uint32_t>();
    blockKey_ = std::vector<double>();
    blockMarked_ = std::vector<char>();
    markedBlocks_ = std::vector<uint32_t>();
    replayed_ = std::vector<uint32_t>();
}

void BestPointTree::makeTree()
{
    scanned_ = false;
    winner_.assign(2 * static_cast<size_t>(leaves_), kNone);
    for (uint32_t i = 0; i < count_; ++i)
        winner_[leaves_ + i] = held_[i] ? i : kNone;
    for (size_t node = leaves_; node-- > 1;) {
        const uint32_t a = winner_[2 * node], b = winner_[2 * node + 1];
        winner_[node] = beats(a, b) ? a : b;
    }
    held_ = std::vector<char>();
}

}  // namespace convex_hull
