#include "engine/collision/TreeTraversal.h"

#include <cmath>

#include "engine/collision/ContactPair.h"
#include "geometry/queries/PolygonClipping.h"

namespace
{
// Common small tolerance (dot products and squared lengths).
const double Tolerance = 1e-5;
// Depths further than this many standard deviations from the mean are outliers.
const double OutlierSpread = 1.1;
// Points a reduced contact set keeps.
const unsigned ReducedCount = 6;

void moveEntry(ContactPair& set, uint32_t from, uint32_t to)
{
    if (from == to)
        return;
    set.localPointA[to] = set.localPointA[from];
    set.normal[to] = set.normal[from];
    set.depth[to] = set.depth[from];
    set.feature[to] = set.feature[from];
}

uint32_t setCount(const ContactPair& set)
{
    return set.count < ContactPair::MaxContacts ? set.count : ContactPair::MaxContacts;
}

void compactUnmarked(ContactPair& set, const bool* marked)
{
    const uint32_t n = setCount(set);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!marked[i])
            moveEntry(set, i, kept++);
    set.count = kept;
}
}  // namespace

void filterOpposingContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t a = 0; a < n; ++a)
    {
        if (marked[a])
            continue;
        for (uint32_t i = a + 1; i < n && !marked[a]; ++i)
        {
            if (marked[i] || !(set.normal[a].Dot(set.normal[i]) < -Tolerance))
                continue;
            if (set.depth[a] <= set.depth[i])
                marked[a] = true;
            else
                marked[i] = true;
        }
    }
    compactUnmarked(set, marked);
}

void filterDuplicateContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t a = 0; a < n; ++a)
    {
        if (marked[a])
            continue;
        for (uint32_t i = a + 1; i < n; ++i)
        {
            if (marked[i] || !((set.localPointA[i] - set.localPointA[a]).SquaredLength() < Tolerance))
                continue;
            if (set.depth[i] > set.depth[a])
                marked[a] = true;
            else
                marked[i] = true;
            break;
        }
    }
    compactUnmarked(set, marked);
}

void filterOutlierContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    if (n == 0)
        return;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += set.depth[i];
        sumSquares += set.depth[i] * set.depth[i];
    }
    const double mean = sum / double(n);
    // Rounding can make the variance a hair negative; its root is then NaN
    // and no contact compares outside the band.
    const double sigma = std::sqrt(sumSquares / double(n) - mean * mean);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t i = 0; i < n; ++i)
        marked[i] = set.depth[i] < mean - OutlierSpread * sigma || set.depth[i] > mean + OutlierSpread * sigma;
    compactUnmarked(set, marked);
}

void reduceContactSet(ContactPair& set)
{
    const uint32_t n = setCount(set);
    if (n <= ReducedCount)
        return;
    unsigned indices[ContactPair::MaxContacts] = {};
    unsigned wanted = ReducedCount;
    reduceContactPoints(set.localPointA, n, indices, wanted);
    // The indices rise, so every move goes to a slot already read.
    for (unsigned k = 0; k < wanted && k < ReducedCount; ++k)
        moveEntry(set, indices[k], k);
    set.count = wanted < ReducedCount ? wanted : ReducedCount;
}
