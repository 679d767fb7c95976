#include "geometry/cutting/CapRingBlocks.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "geometry/queries/SegmentCrossingScreen.h"

namespace {

// A bound on the length of the edge p-q: its length widened by more than
// its rounding.
double edgeBound(const Mgc::MgcVector3& p, const Mgc::MgcVector3& q)
{
    return (q - p).Length() * (1.0 + 16.0 * DBL_EPSILON);
}

// The smaller and the larger of a bound and a value, a value that is not a
// number taking the bound's place for good: a block holding one gets a ball
// that is not a number and is never passed over.
[[gnu::always_inline]] inline double lower(double bound, double v)
{
    return (v < bound || std::isnan(v)) ? v : bound;
}
[[gnu::always_inline]] inline double higher(double bound, double v)
{
    return (v > bound || std::isnan(v)) ? v : bound;
}

[[gnu::always_inline]] inline void grow(CapRingBlocks::Block& block, const Mgc::MgcVector3& p)
{
    block.lo = Mgc::MgcVector3(lower(block.lo.x, p.x), lower(block.lo.y, p.y), lower(block.lo.z, p.z));
    block.hi = Mgc::MgcVector3(higher(block.hi.x, p.x), higher(block.hi.y, p.y), higher(block.hi.z, p.z));
}

// The ball about the box's middle through its corners, its radius widened
// by the rounding of the middle and of the radius itself, and by 16 units
// in the last place of the largest coordinate: that term also covers the
// rounding of the absolute dot products the tolerant segment test compares
// along A's line when the edges are parallel (about 10.4 units), which the
// far-from-the-segment look relies on.
inline void fitBall(CapRingBlocks::Block& block)
{
    const Mgc::MgcVector3 half = (block.hi - block.lo) * 0.5;
    block.center = block.lo + half;
    const double largest = std::max({std::fabs(block.lo.x), std::fabs(block.lo.y), std::fabs(block.lo.z),
                                     std::fabs(block.hi.x), std::fabs(block.hi.y), std::fabs(block.hi.z)});
    block.radius = half.Length() * (1.0 + 16.0 * DBL_EPSILON) + 16.0 * DBL_EPSILON * largest;
    block.clearanceSq = SegmentCrossingScreen::lineClearanceSq(block.radius);
}

// The bundle's bounds widened by more than their rounding (the directions
// and distances they are made of are exact to about 1e-15).
constexpr double kBundleWidening = 1e-9;

double widened(double bound)
{
    return bound * (1.0 + kBundleWidening) + kBundleWidening;
}

// The distance of p from the bundle's line, widened.
double offLine(const SegmentCrossingScreen::Bundle& bundle, const Mgc::MgcVector3& p)
{
    return widened((p - bundle.anchor).Cross(bundle.axis).Length());
}

// The distance of the unit direction of p-q from the bundle's axis,
// widened; 0 for an edge of no length (it has no direction to bound, and
// every test takes it as parallel), not a number for one that has none.
double offAxis(const SegmentCrossingScreen::Bundle& bundle, const Mgc::MgcVector3& p, const Mgc::MgcVector3& q)
{
    const Mgc::MgcVector3 d = q - p;
    const double length = d.Length();
    if (length == 0.0)
        return 0.0;
    return widened((d * (1.0 / length) - bundle.axis).Length());
}

// The bundle of the block's edges: their mean direction, how far each
// edge's direction and each end lie from it. A block whose directions
// cancel out knows nothing (the bounds are infinite). Largest squares are
// kept and their roots taken once (the root is monotone, so the root of the
// largest is the largest root).
void fitBundle(CapRingBlocks::Block& block, const Mgc::MgcVector3* positions, const std::vector<EdgeEnds>& ring)
{
    SegmentCrossingScreen::Bundle& bundle = block.bundle;
    bundle = SegmentCrossingScreen::Bundle{};
    std::array<Mgc::MgcVector3, CapRingBlocks::kBlockEdges> directions;
    const std::size_t count = block.end - block.begin;
    Mgc::MgcVector3 sum;
    for (std::size_t k = 0; k < count; ++k) {
        const EdgeEnds e = ring[block.begin + k];
        const Mgc::MgcVector3 d = positions[e.to] - positions[e.from];
        const double length = d.Length();
        directions[k] = length > 0.0 ? d * (1.0 / length) : Mgc::MgcVector3();
        sum += directions[k];
    }
    const double length = sum.Length();
    if (!(length > 0.5))
        return;
    const Mgc::MgcVector3 axis = sum * (1.0 / length);
    double spreadSq = 0.0;
    double thicknessSq = 0.0;
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const EdgeEnds e = ring[block.begin + k];
        if (directions[k].x != 0.0 || directions[k].y != 0.0 || directions[k].z != 0.0)
            spreadSq = higher(spreadSq, (directions[k] - axis).SquaredLength());
        if (k == 0 || e.from != last)
            thicknessSq = higher(thicknessSq, (positions[e.from] - block.center).Cross(axis).SquaredLength());
        thicknessSq = higher(thicknessSq, (positions[e.to] - block.center).Cross(axis).SquaredLength());
        last = e.to;
    }
    bundle.axis = axis;
    bundle.anchor = block.center;
    bundle.spread = widened(std::sqrt(spreadSq));
    bundle.thickness = widened(std::sqrt(thicknessSq));
}

}  // namespace

void CapRingBlocks::build(const Mgc::MgcVector3* positions, const std::vector<EdgeEnds>& ring)
{
    blocks_.clear();
    const std::size_t n = ring.size();
    for (std::size_t begin = 0; begin < n; begin += kBlockEdges) {
        const std::size_t end = std::min(n, begin + kBlockEdges);
        Block block;
        block.begin = static_cast<std::uint32_t>(begin);
        block.end = static_cast<std::uint32_t>(end);
        block.lo = block.hi = positions[ring[begin].from];
        block.longest = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const Mgc::MgcVector3& from = positions[ring[i].from];
            const Mgc::MgcVector3& to = positions[ring[i].to];
            grow(block, from);
            grow(block, to);
            block.longest = higher(block.longest, edgeBound(from, to));
        }
        fitBall(block);
        fitBundle(block, positions, ring);
        blocks_.push_back(block);
    }
}

bool CapRingBlocks::follow(std::size_t n, std::size_t s, std::size_t removed, const Mgc::MgcVector3& diagonalStart,
                           const Mgc::MgcVector3& diagonalEnd)
{
    if (s >= n || removed >= n)
        return false;
    // Where each block boundary (the place before edge i, i from 0 to n)
    // goes: the block holding edge s takes the diagonal, blocks inside the
    // run come out empty and go; the others keep their order. With the run
    // inside the ring the blocks before the one holding s stay as they are.
    const bool inside = s + removed < n;
    const std::size_t front = inside ? 0 : s + removed + 1 - n;  // edges taken off the front
    const std::size_t count = inside ? n - removed + 1 : s + 2 - front;
    const auto place = [&](std::size_t i) -> std::size_t {
        if (inside) {
            if (i <= s)
                return i;
            return i <= s + removed + 1 ? s + 2 : i - removed + 1;
        }
        if (i <= front)
            return 0;
        return i <= s ? i - front : count;
    };
    std::size_t first = 0;
    if (inside) {
        while (first < blocks_.size() && blocks_[first].end <= s)
            ++first;
    }
    std::size_t kept = first;
    for (std::size_t b = first; b < blocks_.size(); ++b) {
        Block& block = blocks_[b];
        const bool holdsS = block.begin <= s && s < block.end;
        const std::size_t begin = place(block.begin);
        const std::size_t end = place(block.end);
        if (begin >= end)
            continue;
        block.begin = static_cast<std::uint32_t>(begin);
        block.end = static_cast<std::uint32_t>(end);
        if (holdsS) {
            grow(block, diagonalEnd);
            fitBall(block);
            block.longest = higher(block.longest, edgeBound(diagonalStart, diagonalEnd));
            block.bundle.spread = higher(block.bundle.spread, offAxis(block.bundle, diagonalStart, diagonalEnd));
            block.bundle.thickness = higher(block.bundle.thickness, offLine(block.bundle, diagonalEnd));
        }
        if (kept != b)
            blocks_[kept] = block;
        ++kept;
    }
    blocks_.resize(kept);
    return true;
}

void CapRingBlocks::forget(std::size_t keep)
{
    if (blocks_.capacity() > keep)
        std::vector<Block>().swap(blocks_);
}
