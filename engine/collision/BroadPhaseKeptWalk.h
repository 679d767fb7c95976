#pragma once
// The broad phase's box tests and kept-list bounds that its searches and
// its walks share, inline, and the walk of the loops that visits each
// result as it reads a kept list (BroadPhase::visitNear). Included by
// BroadPhase.h.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/collision/BroadPhase.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"

// meets(a, box) for many boxes a against one `box`, six comparisons on
// three pairs of lanes: a.lo > box.hi or box.lo > a.hi on some axis keeps
// them apart. The second pair compares -a.hi[0] > -box.lo[0], which holds
// exactly when box.lo[0] > a.hi[0] (negation is exact, and a comparison
// with a NaN is false either way).
struct BroadPhase::BoxMeets {
    explicit BoxMeets(const Box& box)
        : hi01(loadPair(box.hi)), hi2lo0{box.hi[2], -box.lo[0]}, lo12(loadPair(box.lo + 1))
    {}
    bool operator()(const Box& a) const
    {
        static_assert(sizeof(Box) == 6 * sizeof(double));
        const char* bytes = reinterpret_cast<const char*>(&a);
        DoublePair lo01;
        DoublePair lo2hi0;
        DoublePair hi12;
        std::memcpy(&lo01, bytes, sizeof lo01);
        std::memcpy(&lo2hi0, bytes + 2 * sizeof(double), sizeof lo2hi0);
        std::memcpy(&hi12, bytes + 4 * sizeof(double), sizeof hi12);
#if defined(__SSE2__)
        const __m128d negateSecond = _mm_set_pd(-0.0, 0.0);
        const __m128d apart =
            _mm_or_pd(_mm_or_pd(_mm_cmpgt_pd(lo01, hi01), _mm_cmpgt_pd(_mm_xor_pd(lo2hi0, negateSecond), hi2lo0)),
                      _mm_cmplt_pd(hi12, lo12));
        return _mm_movemask_pd(apart) == 0;
#else
        return !(lo01[0] > hi01[0] || lo01[1] > hi01[1] || lo2hi0[0] > hi2lo0[0] || -lo2hi0[1] > hi2lo0[1] ||
                 lo12[0] > hi12[0] || lo12[1] > hi12[1]);
#endif
    }
    DoublePair hi01;
    DoublePair hi2lo0;
    DoublePair lo12;
};

#if defined(__x86_64__) || defined(__i386__)
// BoxMeets on four lanes (addKeptOrderedWide's test: the same comparisons,
// so the same answers), for code built for processors with AVX.
struct BroadPhase::BoxMeetsWide {
    [[gnu::target("avx")]] explicit BoxMeetsWide(const Box& box)
        : hi{box.hi[0], box.hi[1], box.hi[2], HUGE_VAL}, lo{-HUGE_VAL, box.lo[0], box.lo[1], box.lo[2]}
    {}
    // a.lo[0..2] > hi[0..2] (the fourth lane a.hi[0] > +inf, never), and
    // lo[0..2] > a.hi[0..2] (the first lane -inf > a.lo[2], never).
    [[gnu::target("avx")]] bool operator()(const Box& a) const
    {
        static_assert(sizeof(Box) == 6 * sizeof(double));
        const auto apart = (loadQuad(a.lo) > hi) | (lo > loadQuad(a.lo + 2));
        return __builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(apart)) == 0;
    }
    DoubleQuad hi;
    DoubleQuad lo;
};
#endif

inline int32_t BroadPhase::gridUntilFor(const Slot& mine, const BoxMeets& meetsMine, int32_t until) const
{
    if (nearNumbering == numbering && mine.hasBox && !meetsMine(nearBox))
        return std::min(until, nearFrom);
    return until;
}

// Inline: most searches take one or two bounds.
[[gnu::always_inline]] inline const int32_t* BroadPhase::keptBound(const int32_t* first, const int32_t* split,
                                                                   const int32_t* end, int32_t me, int32_t value)
{
    if (value <= me)
        return value == me ? split : std::lower_bound(first, split, value);
    const int32_t* p = split;
    for (int k = 0; k < 4; ++k, ++p) {
        if (p == end || *p >= value)
            return p;
    }
    return std::lower_bound(p, end, value);
}

[[gnu::always_inline]] inline void BroadPhase::orderedPart(int32_t me, const Slot& mine, int32_t from,
                                                           int32_t gridUntil, const int32_t*& first,
                                                           const int32_t*& end) const
{
    // The slots at places [from, gridUntil) up to orderedPlaces are those in
    // [lowest, beyond).
    const int32_t places = orderedPlaces;
    const int32_t behind = slotsFall ? -1 : INT32_MAX;
    const int32_t upTo = std::clamp(gridUntil, 0, places);
    const int32_t atFrom = from >= places ? behind : slotAt[size_t(std::max(from, 0))];
    const int32_t atUntil = upTo >= places ? behind : slotAt[size_t(upTo)];
    const int32_t lowest = slotsFall ? atUntil + 1 : atFrom;
    const int32_t beyond = slotsFall ? atFrom + 1 : atUntil;
    first = neighbourPool.data() + mine.firstNeighbour;
    end = first + mine.neighbourCount;
    const int32_t* const split = first + mine.neighboursBelow;
    if (first != end && *first < lowest)
        first = keptBound(first, split, end, me, lowest);
    if (first != end && end[-1] >= beyond)
        end = keptBound(first, std::max(first, split), end, me, beyond);
}

template <bool falling, class Meets, class Visit>
inline bool BroadPhase::visitKept(int32_t me, const int32_t* first, const int32_t* end, const Meets& meetsMine,
                                  int32_t& from, Visit& visit)
{
    // By place within the kept list, which a visit that changes something
    // may move to a larger pool.
    const Slot& mine = slots[size_t(me)];
    const int32_t listAt = mine.firstNeighbour;
    const uint64_t version = changes;
    const uint32_t current = numbering;
    ptrdiff_t k = falling ? end - neighbourPool.data() : first - neighbourPool.data();
    const ptrdiff_t stop = falling ? first - neighbourPool.data() : end - neighbourPool.data();
    const int32_t* list = neighbourPool.data();
    const uint32_t* stamps = numberedIn.data();
    const Placed* byslot = placed.data();
    const Place* at = placeIn.data();
    while (k != stop) {
        const int32_t s = falling ? list[--k] : list[k++];
        if (stamps[s] != current)
            continue;
        const Placed& candidate = byslot[s];
        if (!meetsMine(candidate.box))
            continue;
        const Near n{at[s].order, candidate.body};
        if (visit(n))
            continue;
        if (changes != version || numbering != current || orderedNumbering != current || !mine.hasNeighbours ||
            mine.firstNeighbour != listAt || mine.firstAdded >= 0 || !alwaysNumbered.empty() || !pending.empty()) {
            from = n.order + 1;
            return false;
        }
        list = neighbourPool.data();
        stamps = numberedIn.data();
        byslot = placed.data();
        at = placeIn.data();
    }
    return true;
}

template <bool wide, class Visit>
void BroadPhase::visitNear(int32_t me, int32_t from, Visit& visit)
{
#if defined(__x86_64__) || defined(__i386__)
    using Meets = std::conditional_t<wide, BoxMeetsWide, BoxMeets>;
#else
    static_assert(!wide);
    using Meets = BoxMeets;
#endif
    for (;;) {
        keepUpForSearch(me);
        const Slot& mine = slots[size_t(me)];
        // The places from which on searchResults finds what is left.
        int32_t rest = from;
        if (orderedNumbering == numbering && keepsNeighbours && mine.gridded && mine.hasNeighbours &&
            mine.firstAdded < 0 && alwaysNumbered.empty()) {
            const BoxMeets meetsNear(placed[size_t(me)].box);
            const int32_t gridUntil = gridUntilFor(mine, meetsNear, INT32_MAX);
            if (gridUntil <= std::max(from, 0))
                return;
            const int32_t* first;
            const int32_t* end;
            orderedPart(me, mine, from, gridUntil, first, end);
            const Meets meetsMine(placed[size_t(me)].box);
            if (!(slotsFall ? visitKept<true>(me, first, end, meetsMine, from, visit)
                            : visitKept<false>(me, first, end, meetsMine, from, visit)))
                continue;
            // The tail, behind every place of the ordered part.
            const int32_t tailFrom = std::max(from, orderedPlaces);
            if (tailFrom >= std::min(gridUntil, numberedBodies))
                return;
            rest = tailFrom;
        }
        const uint64_t version = changes;
        found.clear();
        searchResults(me, rest, INT32_MAX, found);
        size_t i = 0;
        for (; i < found.size(); ++i) {
            const Near n = found[i];
            if (visit(n))
                continue;
            if (changes != version) {
                from = n.order + 1;
                break;
            }
        }
        if (i >= found.size())
            return;
    }
}

template <class Visit>
inline bool BroadPhase::visitOutsideGridOnly(int32_t me, int32_t& from, Visit& visit)
{
    // A numbering already looked into that got no box: nothing to find out.
    if (nearChecked == numbering && nearNumbering != numbering)
        return false;
    keepUpForSearch(me);
    const Slot& mine = slots[size_t(me)];
    // searchResults' test of gridUntilFor(mine, meetsMine, INT32_MAX) <=
    // max(from, 0), for a numbering whose bodies outside the grid need no
    // sort (at most one).
    if (nearNumbering != numbering || nearFrom > std::max(from, 0) || alwaysNumbered.size() > 1 || !mine.hasBox)
        return false;
    const BoxMeets meetsMine(placed[size_t(me)].box);
    if (meetsMine(nearBox))
        return false;
    // searchResults' results: no gridded body, and the body outside the
    // grid when the search wants it.
    if (alwaysNumbered.empty())
        return true;
    const int32_t s = alwaysNumbered.front();
    const Place& at = placeIn[size_t(s)];
    const Placed& candidate = placed[size_t(s)];
    if (s == me || at.numbering != numbering || at.order < from ||
        (slots[size_t(s)].hasBox && !meetsMine(candidate.box)))
        return true;
    const uint64_t version = changes;
    const Near n{at.order, candidate.body};
    if (!visit(n) && changes != version) {
        // As after a search's visit that changed a box: searched again
        // behind it.
        from = n.order + 1;
        return false;
    }
    return true;
}
