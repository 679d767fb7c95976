#include "geometry/queries/RecordedHullChain.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/queries/ConvexHull2D.h"

using Mgc::MgcVector2;

namespace {

// to[k] = from[k], less `by` where it is above `above`, for k < n, in two
// arrays at once (a step's top and the entry below it). Each `from` may lie
// after its `to` in the same array: each block is read before it is
// written, and no later block reads what an earlier one wrote.
void renumberInto(int* toTop, const int* fromTop, int* toBelow, const int* fromBelow, int n, int above, int by)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(above);
    const __m128i step = _mm_set1_epi32(by);
    for (; k + 4 <= n; k += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromTop + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromBelow + k));
        const __m128i movedTop = _mm_and_si128(_mm_cmpgt_epi32(t, limit), step);
        const __m128i movedBelow = _mm_and_si128(_mm_cmpgt_epi32(b, limit), step);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toTop + k), _mm_sub_epi32(t, movedTop));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toBelow + k), _mm_sub_epi32(b, movedBelow));
    }
#endif
    for (; k < n; ++k) {
        toTop[k] = fromTop[k] > above ? fromTop[k] - by : fromTop[k];
        toBelow[k] = fromBelow[k] > above ? fromBelow[k] - by : fromBelow[k];
    }
}

}  // namespace

int RecordedHullChain::run(const MgcVector2* sorted, int count, int* out)
{
    valid_ = false;
    if (count <= 0)
        return 0;
    int minmax = 0;
    while (minmax + 1 < count && sorted[minmax + 1].x == sorted[0].x)
        ++minmax;
    if (minmax == count - 1)
        return monotoneChainHullIndices(sorted, count, out);
    int maxmin = count - 1;
    while (maxmin - 1 >= 0 && sorted[maxmin - 1].x == sorted[count - 1].x)
        --maxmin;
    const std::size_t places = static_cast<std::size_t>(count);
    if (lowTop_.size() < places) {
        lowTop_.resize(places);
        lowBelow_.resize(places);
        highTop_.resize(places);
        highBelow_.resize(places);
        sameLow_.resize(places);
        sameHigh_.resize(places);
    }
    mostLow_ = 0;
    mostHigh_ = 0;
    refused_ = false;
    const int used = chain<false>(sorted, count, minmax, maxmin, minmax + 1, maxmin - 1, 0, 0, out);
    count_ = count;
    minmax_ = minmax;
    maxmin_ = maxmin;
    valid_ = !refused_;
    return used;
}

int RecordedHullChain::runWithout(const MgcVector2* sorted, int count, int first, int last, int removed, int* out)
{
    // The points taken out lie strictly between the end groups, which are
    // then the same points at the same places (the right one shifted).
    if (!valid_ || removed <= 0 || count + removed != count_ || first > last || first <= minmax_ || last >= maxmin_ ||
        mostLow_ >= count)
        return run(sorted, count, out);
    // The end groups, checked where they must be.
    const int maxmin = maxmin_ - removed;
    const int minmax = minmax_;
    if (maxmin <= minmax || sorted[minmax + 1].x == sorted[0].x || sorted[maxmin - 1].x == sorted[count - 1].x)
        return run(sorted, count, out);
    for (int i = 1; i <= minmax; ++i)
        if (sorted[i].x != sorted[0].x)
            return run(sorted, count, out);
    for (int i = maxmin; i < count - 1; ++i)
        if (sorted[i].x != sorted[count - 1].x)
            return run(sorted, count, out);
    const int used = chain<true>(sorted, count, minmax, maxmin, first, last - removed, last, removed, out);
    count_ = count;
    maxmin_ = maxmin;
    valid_ = !refused_;
    ++resumed_;
    return used;
}

template <bool Resumed>
int RecordedHullChain::chain(const MgcVector2* P, int count, int minmax, int maxmin, int lowFrom, int highFrom,
                             int last, int removed, int* out)
{
    const int limit = count;
    const int first = lowFrom;
    auto samePlace = [](int place) { return place; };
    // The steps are written through local pointers and the counts kept in
    // locals (stored back at the end), so that the byte flags written on
    // the way do not make the compiler read them again.
    int* lowTop = lowTop_.data();
    int* lowBelow = lowBelow_.data();
    int* highTop = highTop_.data();
    int* highBelow = highBelow_.data();
    unsigned char* sameLow = sameLow_.data();
    unsigned char* sameHigh = sameHigh_.data();
    int mostLow = mostLow_;
    int mostHigh = mostHigh_;
    bool refused = refused_;
    int n = 0;
    // Lower part: the kept stack after place lowFrom - 1, or a fresh start.
    if (lowFrom > minmax + 1) {
        n = restoreChain(lowTop[lowFrom - 1], lowBelow_, samePlace, out, n);
    } else {
        out[n++] = 0;
        lowBelow[0] = -1;
        mostLow = std::max(mostLow, n);
    }
    // Places from rightFrom on were the last call's places `removed` further
    // on; its entries there and before `first` are renumbered by lowMap
    // (-2: a place taken out or between them, matching no entry).
    const int rightFrom = removed > 0 ? last - removed + 1 : count;
    auto lowMap = [first, last, removed](int old) { return old > last ? old - removed : (old < first ? old : -2); };
    // Whether the push of entry e is the last call's: the kept stack's
    // pushes are.
    auto sameLowPush = [sameLow, first](int e) { return e < first || sameLow[e] != 0; };
    // The ends of the line each part tests its points against, read once.
    const MgcVector2 leftEnd = P[0];
    const MgcVector2 rightStart = P[maxmin];
    for (int i = lowFrom; i <= maxmin; ++i) {
        if (!(hullTurn2D(leftEnd, rightStart, P[i]) >= 0.0 && i < maxmin)) {
            while (n >= 2 && hullTurn2D(P[out[n - 2]], P[out[n - 1]], P[i]) <= 0.0)
                --n;
            refused = refused || n >= limit;
            if (n < limit) {
                const int below = n >= 1 ? out[n - 1] : -1;
                if constexpr (Resumed) {
                    bool same = false;
                    if (i >= rightFrom) {
                        const std::size_t old = static_cast<std::size_t>(i + removed);
                        same = lowTop[old] == i + removed && lowMap(lowBelow[old]) == below && sameLowPush(below);
                    }
                    sameLow[i] = same;
                }
                lowBelow[i] = below;
                out[n++] = i;
            }
            mostLow = std::max(mostLow, n);
        }
        const int top = out[n - 1];
        if (Resumed && i >= rightFrom && i < maxmin && lowMap(lowTop[i + removed]) == top && sameLowPush(top)) {
            lowTop[i] = top;
            // Past the stack they share, the last call's steps hold only
            // entries left of `first` (kept) or right of `last` (moved down
            // by `removed`).
            n = finishFromKept(lowTop_, lowBelow_, i + 1, maxmin - i, last, removed, samePlace, out, 0);
            ++caughtUp_;
            break;
        }
        lowTop[i] = top;
    }

    const int maxmax = count - 1;
    if (P[maxmax].y != P[maxmin].y) {
        refused = refused || n >= limit;
        if (n < limit)
            out[n++] = maxmax;
    }
    const int bottom = n - 1;
    auto fromRight = [count](int place) { return count - 1 - place; };

    // Upper part: the kept stack after place highFrom + 1, when every push
    // it made still fits above this bottom, or a fresh start.
    bool takenUp = false;
    if (highFrom < maxmin - 1 && bottom + 1 + mostHigh < limit) {
        n = restoreChain(highTop[fromRight(highFrom + 1)], highBelow_, fromRight, out, n);
        takenUp = true;
    } else {
        highFrom = maxmin - 1;
    }
    // The last call's entries, counted from the right: those left of
    // `first` were `removed` further, those right of `last` are unchanged.
    const int countBefore = count + removed;
    const int leftAbove = countBefore - 1 - first;
    const int rightBelow = countBefore - 1 - last;
    auto highMap = [leftAbove, rightBelow, removed](int old) {
        return old > leftAbove ? old - removed : (old < rightBelow ? old : -2);
    };
    // The kept stack's pushes (right of `last`) are the last call's; a
    // fresh start's pushes there are not counted as such.
    auto sameHighPush = [sameHigh, rightBelow, takenUp](int f) {
        return f < 0 || (f < rightBelow ? takenUp : sameHigh[f] != 0);
    };
    const MgcVector2 rightEnd = P[maxmax];
    const MgcVector2 leftTop = P[minmax];
    for (int i = highFrom; i >= minmax; --i) {
        const int f = fromRight(i);
        if (!(hullTurn2D(rightEnd, leftTop, P[i]) >= 0.0 && i > minmax)) {
            while (n - 1 > bottom && hullTurn2D(P[out[n - 2]], P[out[n - 1]], P[i]) <= 0.0)
                --n;
            refused = refused || n >= limit;
            if (n < limit) {
                const int below = n - 1 > bottom ? fromRight(out[n - 1]) : -1;
                if constexpr (Resumed) {
                    bool same = false;
                    if (i < first) {
                        const std::size_t old = static_cast<std::size_t>(f + removed);
                        same = highTop[old] == f + removed && highMap(highBelow[old]) == below && sameHighPush(below);
                    }
                    sameHigh[f] = same;
                }
                highBelow[f] = below;
                out[n++] = i;
            }
            mostHigh = std::max(mostHigh, n - 1 - bottom);
        }
        const int top = n - 1 > bottom ? fromRight(out[n - 1]) : -1;
        // The kept steps left of here pushed no more than mostHigh entries
        // above the bottom, so none of them is dropped at this bottom.
        if (Resumed && i < first && i > minmax && bottom + 1 + mostHigh < limit &&
            highMap(highTop[f + removed]) == top && sameHighPush(top)) {
            highTop[f] = top;
            // Counted from the right, the last call's entries left of
            // `first` lie above leftAbove and move down by `removed`; the
            // others stay.
            n = finishFromKept(highTop_, highBelow_, f + 1, i - minmax, leftAbove, removed, fromRight, out, bottom + 1);
            ++caughtUp_;
            break;
        }
        highTop[f] = top;
    }

    if (P[minmax].y != P[0].y && n < limit)
        out[n++] = 0;
    mostLow_ = mostLow;
    mostHigh_ = mostHigh;
    refused_ = refused;
    return n;
}

template <class Map>
int RecordedHullChain::restoreChain(int top, const std::vector<int>& below, Map map, int* out, int n)
{
    // Written top first where the stack goes, then turned round in place.
    int end = n;
    for (int t = top; t >= 0; t = below[static_cast<std::size_t>(t)])
        out[end++] = map(t);
    std::reverse(out + n, out + end);
    return end;
}

template <class Map>
int RecordedHullChain::finishFromKept(std::vector<int>& top, std::vector<int>& below, int start, int moved, int above,
                                      int removed, Map map, int* out, int n)
{
    renumberInto(top.data() + start, top.data() + start + removed, below.data() + start, below.data() + start + removed,
                 moved, above, removed);
    return restoreChain(top[static_cast<std::size_t>(start + moved - 1)], below, map, out, n);
}

void RecordedHullChain::forget(std::size_t keptRoom)
{
    valid_ = false;
    if (room() > keptRoom) {
        std::vector<int>().swap(lowTop_);
        std::vector<int>().swap(lowBelow_);
        std::vector<int>().swap(highTop_);
        std::vector<int>().swap(highBelow_);
        std::vector<unsigned char>().swap(sameLow_);
        std::vector<unsigned char>().swap(sameHigh_);
    }
}

std::size_t RecordedHullChain::room() const
{
    return std::max({lowTop_.capacity(), lowBelow_.capacity(), highTop_.capacity(), highBelow_.capacity(),
                     sameLow_.capacity(), sameHigh_.capacity()});
}
