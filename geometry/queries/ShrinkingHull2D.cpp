#include "geometry/queries/ShrinkingHull2D.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// dropRun's renumbering four places at a time: for k < n (whole blocks
// only), toInputs[k] = fromInputs[k], less `end - prefix` where it is at
// least `end`, and toMapped[k] = fromMapped[k] the same way, or -1 where it
// lies in [prefix, end). With `StopAtRun`, stops before the first block
// holding an input in [prefix, end) and leaves that block as it was.
// Returns the places done. The `to` arrays may be the `from` arrays or lie
// before them in the same arrays: each block is read before it is written
// and no later block reads what an earlier one wrote. Indices fit in int
// (the caller checks).
template <bool StopAtRun>
unsigned blockRenumber(unsigned* toInputs, int* toMapped, const unsigned* fromInputs, const int* fromMapped, unsigned n,
                       unsigned prefix, unsigned end)
{
    unsigned k = 0;
#if defined(__SSE2__)
    const __m128i belowRun = _mm_set1_epi32(static_cast<int>(prefix) - 1);
    const __m128i lastOfRun = _mm_set1_epi32(static_cast<int>(end) - 1);
    const __m128i prefixAt = _mm_set1_epi32(static_cast<int>(prefix));
    const __m128i step = _mm_set1_epi32(static_cast<int>(end - prefix));
    for (; k + 4 <= n; k += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromInputs + k));
        const __m128i past = _mm_cmpgt_epi32(in, lastOfRun);
        if constexpr (StopAtRun) {
            const __m128i inRun = _mm_andnot_si128(past, _mm_cmpgt_epi32(in, belowRun));
            if (_mm_movemask_epi8(inRun) != 0)
                break;
        }
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromMapped + k));
        const __m128i mPast = _mm_cmpgt_epi32(m, lastOfRun);
        // -1 where neither below the run nor past it.
        const __m128i mInRun = _mm_andnot_si128(_mm_or_si128(mPast, _mm_cmplt_epi32(m, prefixAt)), _mm_set1_epi32(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toInputs + k), _mm_sub_epi32(in, _mm_and_si128(past, step)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toMapped + k),
                         _mm_or_si128(_mm_sub_epi32(m, _mm_and_si128(mPast, step)), mInRun));
    }
#else
    (void)toInputs;
    (void)toMapped;
    (void)fromInputs;
    (void)fromMapped;
    (void)n;
    (void)prefix;
    (void)end;
#endif
    return k;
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
    // Four places at a time where every index fits in int.
    const bool blocks = before <= static_cast<unsigned>(std::numeric_limits<int>::max());
    unsigned s = blocks ? blockRenumber<true>(inputs, mapped, inputs, mapped, before, prefix, end) : 0;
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
        const unsigned moved = before - s;
        unsigned k =
            blocks ? blockRenumber<false>(inputs + out, mapped + out, inputs + s, mapped + s, moved, prefix, end) : 0;
        for (; k < moved; ++k) {
            const unsigned old = inputs[s + k];
            inputs[out + k] = old >= end ? old - removed : old;
            mapped[out + k] = remap(mapped[s + k]);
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
                                     unsigned prefix, unsigned removed, std::vector<int>& hull, bool keepFresh)
{
    const std::size_t before = points_.size();
    lastReused_ = removed > 0 && count + std::size_t{removed} == before && std::size_t{prefix} + removed <= before &&
                  sameFrame(points, count, normal);
    if (lastReused_)
        dropRun(prefix, removed);
    else
        lastReused_ = reuseFor(points, count, normal);
    finish(points, count, normal, hull, keepFresh);
}

void ShrinkingHull2D::finish(const MgcVector3* points, unsigned count, const MgcVector3& normal, std::vector<int>& hull,
                             bool keepFresh)
{
    hull.clear();
    if (!lastReused_ && !keepFresh) {
        // convexHull2D's own steps; the chain's result is the recorded
        // chain's, and each entry maps back as the kept mapping does.
        valid_ = false;
        chain_.forget();
        if (!projectAndSort2D(points, count, normal, sorted_))
            return;
        try {
            hull.resize(count < 3 ? 3 : count);
        } catch (const std::bad_alloc&) {
            hull.clear();
            return;
        }
        const int used = hullOfSorted2D(sorted_, hull.data());
        hull.resize(static_cast<std::size_t>(used));
        return;
    }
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
    // The chain writes into room kept between calls (it only grows), so
    // that no call fills a list of `count` entries it mostly does not use.
    try {
        const std::size_t room = count < 3 ? 3 : count;
        if (chainOut_.size() < room)
            chainOut_.resize(room);
    } catch (const std::bad_alloc&) {
        chain_.forget();
        return;
    }
    int* out = chainOut_.data();
    // The chain takes up its last steps when only the dropped points changed.
    const MgcVector2* projected = sorted_.projected.data();
    const int used =
        lastReused_ ? chain_.runWithout(projected, static_cast<int>(count), static_cast<int>(droppedFirst_),
                                        static_cast<int>(droppedLast_), static_cast<int>(removedCount_), out)
                    : chain_.run(projected, static_cast<int>(count), out);
    // Back to input indices, each sorted place looked up once while the
    // list is kept.
    for (int k = 0; k < used; ++k) {
        int& known = mapped_[static_cast<std::size_t>(out[k])];
        if (known < 0) {
            known = out[k];
            sortedHullToInputs(sorted_, &known, 1);
        }
        out[k] = known;
    }
    try {
        hull.assign(out, out + used);
    } catch (const std::bad_alloc&) {
        hull.clear();
    }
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
        std::vector<std::pair<Mgc::MgcVector2, unsigned>>().swap(sorted_.merged);
        std::vector<MgcVector3>().swap(points_);
    }
    if (chainOut_.capacity() > keptRoom)
        std::vector<int>().swap(chainOut_);
}

std::size_t ShrinkingHull2D::room() const
{
    return std::max({points_.capacity(), sorted_.projected.capacity(), sorted_.inputs.capacity(),
                     sorted_.order.capacity(), sorted_.merged.capacity(), mapped_.capacity(), chainOut_.capacity(),
                     chain_.room()});
}
