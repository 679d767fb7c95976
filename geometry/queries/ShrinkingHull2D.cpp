#include "geometry/queries/ShrinkingHull2D.h"

#include <bit>
#include <cstdint>
#include <new>

using Mgc::MgcVector3;

namespace {

bool sameHullBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameHullBits(const MgcVector3& a, const MgcVector3& b)
{
    return sameHullBits(a.x, b.x) && sameHullBits(a.y, b.y) && sameHullBits(a.z, b.z);
}

}  // namespace

bool ShrinkingHull2D::reuseFor(const MgcVector3* points, unsigned count, const MgcVector3& normal)
{
    const unsigned before = static_cast<unsigned>(points_.size());
    if (!valid_ || count == 0 || count >= before || !sameHullBits(normal, normal_))
        return false;
    const unsigned first = hullFrameStart(points, count);
    if (first + 1 >= count || !sameHullBits(points[first], sorted_.frameFirst) ||
        !sameHullBits(points[first + 1], sorted_.frameSecond))
        return false;

    // The new list must be a prefix of the old one followed by a suffix.
    unsigned prefix = 0;
    while (prefix < count && sameHullBits(points[prefix], points_[prefix]))
        ++prefix;
    const unsigned removed = before - count;
    for (unsigned i = prefix; i < count; ++i)
        if (!sameHullBits(points[i], points_[i + removed]))
            return false;

    // Old index i < prefix stays i, i >= prefix + removed becomes i - removed.
    unsigned out = 0;
    for (unsigned s = 0; s < before; ++s) {
        const unsigned old = sorted_.order[s].second;
        if (old >= prefix && old < prefix + removed)
            continue;
        sorted_.order[out] = {sorted_.order[s].first, old < prefix ? old : old - removed};
        sorted_.projected[out] = sorted_.order[s].first;
        ++out;
    }
    sorted_.order.resize(count);
    sorted_.projected.resize(count);
    points_.erase(points_.begin() + prefix, points_.begin() + prefix + removed);
    keptPrefix_ = prefix;
    removedCount_ = removed;
    return true;
}

void ShrinkingHull2D::compute(const MgcVector3* points, unsigned count, const MgcVector3& normal,
                              std::vector<int>& hull)
{
    hull.clear();
    lastReused_ = reuseFor(points, count, normal);
    if (lastReused_) {
        ++reused_;
    } else {
        valid_ = false;
        if (!projectAndSort2D(points, count, normal, sorted_))
            return;
        try {
            points_.assign(points, points + count);
        } catch (const std::bad_alloc&) {
            return;
        }
        normal_ = normal;
        valid_ = true;
    }
    try {
        hull.resize(count < 3 ? 3 : count);
    } catch (const std::bad_alloc&) {
        hull.clear();
        return;
    }
    hull.resize(static_cast<std::size_t>(hullOfSorted2D(sorted_, hull.data())));
}

void ShrinkingHull2D::forget(std::size_t keptRoom)
{
    valid_ = false;
    lastReused_ = false;
    if (points_.capacity() > keptRoom) {
        std::vector<Mgc::MgcVector2>().swap(sorted_.projected);
        std::vector<std::pair<Mgc::MgcVector2, unsigned>>().swap(sorted_.order);
        std::vector<MgcVector3>().swap(points_);
    }
}
