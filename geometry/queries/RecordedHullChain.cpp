#include "geometry/queries/RecordedHullChain.h"

#include <algorithm>

#include "geometry/queries/ConvexHull2D.h"

using Mgc::MgcVector2;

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
    }
    mostLow_ = 0;
    mostHigh_ = 0;
    refused_ = false;
    const int used = chain(sorted, count, minmax, maxmin, minmax + 1, maxmin - 1, out);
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
    const int used = chain(sorted, count, minmax, maxmin, first, last - removed, out);
    count_ = count;
    maxmin_ = maxmin;
    valid_ = !refused_;
    ++resumed_;
    return used;
}

int RecordedHullChain::chain(const MgcVector2* P, int count, int minmax, int maxmin, int lowFrom, int highFrom,
                             int* out)
{
    const int limit = count;
    int n = 0;
    // Lower part: the kept stack after place lowFrom - 1, or a fresh start.
    if (lowFrom > minmax + 1) {
        restored_.clear();
        for (int t = lowTop_[static_cast<std::size_t>(lowFrom - 1)]; t >= 0; t = lowBelow_[static_cast<std::size_t>(t)])
            restored_.push_back(t);
        for (auto it = restored_.rbegin(); it != restored_.rend(); ++it)
            out[n++] = *it;
    } else {
        out[n++] = 0;
        lowBelow_[0] = -1;
        mostLow_ = std::max(mostLow_, n);
    }
    for (int i = lowFrom; i <= maxmin; ++i) {
        if (!(hullTurn2D(P[0], P[maxmin], P[i]) >= 0.0 && i < maxmin)) {
            while (n >= 2 && hullTurn2D(P[out[n - 2]], P[out[n - 1]], P[i]) <= 0.0)
                --n;
            refused_ = refused_ || n >= limit;
            if (n < limit) {
                lowBelow_[static_cast<std::size_t>(i)] = n >= 1 ? out[n - 1] : -1;
                out[n++] = i;
            }
            mostLow_ = std::max(mostLow_, n);
        }
        lowTop_[static_cast<std::size_t>(i)] = out[n - 1];
    }

    const int maxmax = count - 1;
    if (P[maxmax].y != P[maxmin].y) {
        refused_ = refused_ || n >= limit;
        if (n < limit)
            out[n++] = maxmax;
    }
    const int bottom = n - 1;
    auto fromRight = [count](int place) { return count - 1 - place; };

    // Upper part: the kept stack after place highFrom + 1, when every push
    // it made still fits above this bottom, or a fresh start.
    if (highFrom < maxmin - 1 && bottom + 1 + mostHigh_ < limit) {
        restored_.clear();
        for (int t = highTop_[static_cast<std::size_t>(fromRight(highFrom + 1))]; t >= 0;
             t = highBelow_[static_cast<std::size_t>(t)])
            restored_.push_back(fromRight(t));
        for (auto it = restored_.rbegin(); it != restored_.rend(); ++it)
            out[n++] = *it;
    } else {
        highFrom = maxmin - 1;
    }
    for (int i = highFrom; i >= minmax; --i) {
        if (!(hullTurn2D(P[maxmax], P[minmax], P[i]) >= 0.0 && i > minmax)) {
            while (n - 1 > bottom && hullTurn2D(P[out[n - 2]], P[out[n - 1]], P[i]) <= 0.0)
                --n;
            refused_ = refused_ || n >= limit;
            if (n < limit) {
                highBelow_[static_cast<std::size_t>(fromRight(i))] = n - 1 > bottom ? fromRight(out[n - 1]) : -1;
                out[n++] = i;
            }
            mostHigh_ = std::max(mostHigh_, n - 1 - bottom);
        }
        highTop_[static_cast<std::size_t>(fromRight(i))] = n - 1 > bottom ? fromRight(out[n - 1]) : -1;
    }

    if (P[minmax].y != P[0].y && n < limit)
        out[n++] = 0;
    return n;
}
