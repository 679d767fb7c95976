#include "geometry/queries/ShrinkingHull2D.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

using Mgc::MgcVector2;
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

bool ShrinkingHull2D::sameFrame(const MgcVector3* points, unsigned count, const MgcVector3& normal) const
{
    if (!valid_ || count == 0 || count >= points_.size() || !sameHullBits(normal, normal_))
        return false;
    const unsigned first = hullFrameStart(points, count);
    return first + 1 < count && sameHullBits(points[first], sorted_.frameFirst) &&
           sameHullBits(points[first + 1], sorted_.frameSecond);
}

bool ShrinkingHull2D::reuseFor(const MgcVector3* points, unsigned count, const MgcVector3& normal)
{
    if (!sameFrame(points, count, normal))
        return false;

    // The new list must be a prefix of the old one followed by a suffix.
    const unsigned before = static_cast<unsigned>(points_.size());
    unsigned prefix = 0;
    while (prefix < count && sameHullBits(points[prefix], points_[prefix]))
        ++prefix;
    const unsigned removed = before - count;
    for (unsigned i = prefix; i < count; ++i)
        if (!sameHullBits(points[i], points_[i + removed]))
            return false;
    dropRun(prefix, removed);
    return true;
}

void ShrinkingHull2D::dropRun(unsigned prefix, unsigned removed)
{
    // Old index i < prefix stays i, i >= prefix + removed becomes i - removed.
    const unsigned before = static_cast<unsigned>(points_.size());
    const unsigned end = prefix + removed;
    unsigned* inputs = sorted_.inputs.data();
    MgcVector2* projected = sorted_.projected.data();
    int* mapped = mapped_.data();
    // A place's known input index stays the least of the points near it
    // unless it was taken out (then it is looked up again).
    auto remap = [prefix, end, removed](int m) {
        if (m < static_cast<int>(prefix))
            return m;
        return m >= static_cast<int>(end) ? m - static_cast<int>(removed) : -1;
    };
    // Before the first place taken out the projections stay where they are;
    // only the indices past the run move.
    unsigned s = 0;
    for (; s < before; ++s) {
        unsigned& old = inputs[s];
        if (old >= prefix && old < end)
            break;
        if (old >= end)
            old -= removed;
        mapped[s] = remap(mapped[s]);
    }
    unsigned out = s;
    droppedFirst_ = s;
    droppedLast_ = 0;
    unsigned dropped = 0;
    for (; s < before && dropped < removed; ++s) {
        const unsigned old = inputs[s];
        if (old >= prefix && old < end) {
            droppedLast_ = s;
            ++dropped;
            continue;
        }
        inputs[out] = old < prefix ? old : old - removed;
        projected[out] = projected[s];
        mapped[out] = remap(mapped[s]);
        ++out;
    }
    // Past the last place taken out the entries move down as one block;
    // none of them is in the run.
    if (s < before) {
        std::move(projected + s, projected + before, projected + out);
        for (unsigned k = s; k < before; ++k) {
            const unsigned old = inputs[k];
            inputs[out + (k - s)] = old >= end ? old - removed : old;
            mapped[out + (k - s)] = remap(mapped[k]);
        }
    }
    sorted_.inputs.resize(before - removed);
    mapped_.resize(before - removed);
    sorted_.projected.resize(before - removed);
    points_.erase(points_.begin() + prefix, points_.begin() + prefix + removed);
    keptPrefix_ = prefix;
    removedCount_ = removed;
}

void ShrinkingHull2D::compute(const MgcVector3* points, unsigned count, const MgcVector3& normal,
                              std::vector<int>& hull)
{
    lastReused_ = reuseFor(points, count, normal);
    finish(points, count, normal, hull);
}

void ShrinkingHull2D::computeWithout(const MgcVector3* points, unsigned count, const MgcVector3& normal,
                                     unsigned prefix, unsigned removed, std::vector<int>& hull)
{
    const std::size_t before = points_.size();
    lastReused_ = removed > 0 && count + std::size_t{removed} == before && std::size_t{prefix} + removed <= before &&
                  sameFrame(points, count, normal);
    if (lastReused_)
        dropRun(prefix, removed);
    else
        lastReused_ = reuseFor(points, count, normal);
    finish(points, count, normal, hull);
}

void ShrinkingHull2D::finish(const MgcVector3* points, unsigned count, const MgcVector3& normal, std::vector<int>& hull)
{
    hull.clear();
    if (lastReused_) {
        ++reused_;
    } else {
        valid_ = false;
        if (!projectAndSort2D(points, count, normal, sorted_))
            return;
        try {
            points_.assign(points, points + count);
            mapped_.assign(count, -1);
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
        chain_.forget();
        return;
    }
    // The chain takes up its last steps when only the dropped points changed.
    const MgcVector2* projected = sorted_.projected.data();
    const int used =
        lastReused_ ? chain_.runWithout(projected, static_cast<int>(count), static_cast<int>(droppedFirst_),
                                        static_cast<int>(droppedLast_), static_cast<int>(removedCount_), hull.data())
                    : chain_.run(projected, static_cast<int>(count), hull.data());
    // Back to input indices, each sorted place looked up once while the
    // list is kept.
    for (int k = 0; k < used; ++k) {
        int& known = mapped_[static_cast<std::size_t>(hull[static_cast<std::size_t>(k)])];
        if (known < 0) {
            known = hull[static_cast<std::size_t>(k)];
            sortedHullToInputs(sorted_, &known, 1);
        }
        hull[static_cast<std::size_t>(k)] = known;
    }
    hull.resize(static_cast<std::size_t>(used));
}

void ShrinkingHull2D::forget(std::size_t keptRoom)
{
    valid_ = false;
    chain_.forget(keptRoom);
    lastReused_ = false;
    if (points_.capacity() > keptRoom) {
        std::vector<Mgc::MgcVector2>().swap(sorted_.projected);
        std::vector<unsigned>().swap(sorted_.inputs);
        std::vector<int>().swap(mapped_);
        std::vector<std::pair<Mgc::MgcVector2, unsigned>>().swap(sorted_.order);
        std::vector<MgcVector3>().swap(points_);
    }
}

std::size_t ShrinkingHull2D::room() const
{
    return std::max({points_.capacity(), sorted_.projected.capacity(), sorted_.inputs.capacity(),
                     sorted_.order.capacity(), mapped_.capacity(), chain_.room()});
}
