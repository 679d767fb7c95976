#include "geometry/queries/ConvexHull2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

using Mgc::MgcVector2;
using Mgc::MgcVector3;

namespace {

// Squared distance under which two input points (or projections) are one.
constexpr double COINCIDENT_SQ = 1e-5;

// Runs of a projected polygon that the sort still merges.
constexpr std::size_t kMostMergedRuns = 16;

// The chain itself, pushing sorted indices through `push`, which may refuse
// (the index form stops at count entries). Stack size and top are tracked
// here; `at(k)` reads the k-th pushed index.
template <typename Output>
int monotoneChain(const MgcVector2* P, int count, Output& output)
{
    if (count <= 0)
        return 0;

    int minmax = 0;
    while (minmax + 1 < count && P[minmax + 1].x == P[0].x)
        ++minmax;

    if (minmax == count - 1) {
        // Every point has the same x: a vertical segment or a single point.
        output.force(0);
        if (P[minmax].y != P[0].y)
            output.force(minmax);
        output.force(0);
        return output.size();
    }

    int maxmax = count - 1;
    int maxmin = maxmax;
    while (maxmin - 1 >= 0 && P[maxmin - 1].x == P[maxmax].x)
        --maxmin;

    // Lower chain, left to right, below the line from P[0] to P[maxmin].
    output.push(0);
    for (int i = minmax + 1; i <= maxmin; ++i) {
        if (hullTurn2D(P[0], P[maxmin], P[i]) >= 0.0 && i < maxmin)
            continue;
        while (output.size() >= 2 && hullTurn2D(P[output.at(output.size() - 2)], P[output.top()], P[i]) <= 0.0)
            output.pop();
        output.push(i);
    }

    // The ends of the vertical runs at either side are compared by position,
    // so that a repeated extreme point is not listed twice.
    if (P[maxmax].y != P[maxmin].y)
        output.push(maxmax);
    int bottom = output.size() - 1;

    // Upper chain, right to left, above the line from P[maxmax] to P[minmax].
    for (int i = maxmin - 1; i >= minmax; --i) {
        if (hullTurn2D(P[maxmax], P[minmax], P[i]) >= 0.0 && i > minmax)
            continue;
        while (output.size() - 1 > bottom && hullTurn2D(P[output.at(output.size() - 2)], P[output.top()], P[i]) <= 0.0)
            output.pop();
        output.push(i);
    }

    if (P[minmax].y != P[0].y)
        output.push(0);
    return output.size();
}

// Index output limited to `limit` entries.
struct IndexOutput {
    int* out;
    int limit;
    int n = 0;
    void push(int i)
    {
        if (n < limit)
            out[n++] = i;
    }
    void force(int i) { out[n++] = i; }
    void pop() { --n; }
    int size() const { return n; }
    int top() const { return out[n - 1]; }
    int at(int k) const { return out[k]; }
};

// Point output without a limit; the indices are kept alongside the points.
struct PointOutput {
    const MgcVector2* P;
    MgcVector2* out;
    std::vector<int> stack;
    void push(int i)
    {
        out[stack.size()] = P[i];
        stack.push_back(i);
    }
    void force(int i) { push(i); }
    void pop() { stack.pop_back(); }
    int size() const { return static_cast<int>(stack.size()); }
    int top() const { return stack.back(); }
    int at(int k) const { return stack[k]; }
};

using Projection = std::pair<MgcVector2, unsigned>;

// comparePoint2D(a, b) < 0 for finite points, in a form the sorts inline.
[[gnu::always_inline]] inline bool sortsBefore(const Projection& a, const Projection& b)
{
    return a.first.x < b.first.x || (a.first.x == b.first.x && a.first.y < b.first.y);
}

// Sorts a polygon's projections by sortsBefore. The corners of a polygon
// projected on a line in boundary order rise and fall in a few long runs
// (two for a convex one), so the runs are found and merged pairwise
// (natural merge sort); a list of many short runs goes to std::sort.
// Either way the result is a sort by sortsBefore: it differs from any other
// only in the order of projections that compare equal. `spare` is room for
// the merges; returns the list holding the result (`order` or `spare`).
std::vector<Projection>& sortProjections(std::vector<Projection>& order, std::vector<Projection>& spare)
{
    const std::size_t n = order.size();
    // Where each run ends. Rising runs (equal neighbours included) are
    // taken as they are, strictly falling ones turned round (which makes
    // them strictly rising).
    std::array<std::size_t, kMostMergedRuns> runEnds;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n;) {
        // Merging costs about n per halving of the runs; past that many
        // runs a comparison sort is cheaper.
        if (runs == kMostMergedRuns) {
            std::sort(order.begin(), order.end(), sortsBefore);
            return order;
        }
        std::size_t j = i + 1;
        if (j < n && sortsBefore(order[j], order[j - 1])) {
            while (j < n && sortsBefore(order[j], order[j - 1]))
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            while (j < n && !sortsBefore(order[j], order[j - 1]))
                ++j;
        }
        runEnds[runs++] = j;
        i = j;
    }
    if (runs > 1)
        spare.resize(n);
    std::vector<Projection>* from = &order;
    std::vector<Projection>* to = &spare;
    while (runs > 1) {
        const Projection* src = from->data();
        Projection* dst = to->data();
        std::size_t begin = 0;
        std::size_t kept = 0;
        for (std::size_t r = 0; r < runs; r += 2) {
            const std::size_t middle = runEnds[r];
            const std::size_t end = r + 1 < runs ? runEnds[r + 1] : middle;
            // Equal projections take the left run's first.
            std::size_t a = begin;
            std::size_t b = middle;
            std::size_t k = begin;
            while (a < middle && b < end)
                dst[k++] = sortsBefore(src[b], src[a]) ? src[b++] : src[a++];
            while (a < middle)
                dst[k++] = src[a++];
            while (b < end)
                dst[k++] = src[b++];
            runEnds[kept++] = end;
            begin = end;
        }
        runs = kept;
        std::swap(from, to);
    }
    return *from;
}

// Room kept for the next call on the same thread, up to a bound: larger
// buffers are given back when the call ends.
constexpr std::size_t kKeptRoom = 1u << 14;

template <class Buffer>
struct KeptRoom {
    Buffer& buffer;
    ~KeptRoom()
    {
        if (buffer.capacity() > kKeptRoom)
            Buffer().swap(buffer);
    }
};

}  // namespace

int comparePoint2D(const MgcVector2& a, const MgcVector2& b)
{
    if (a.x > b.x)
        return 1;
    if (a.x < b.x)
        return -1;
    if (a.y > b.y)
        return 1;
    if (a.y < b.y)
        return -1;
    return 0;
}

int monotoneChainHullIndices(const MgcVector2* sorted, int count, int* out)
{
    IndexOutput output{out, count};
    return monotoneChain(sorted, count, output);
}

int monotoneChainHull(const MgcVector2* sorted, int count, MgcVector2* out)
{
    PointOutput output{sorted, out, {}};
    output.stack.reserve(static_cast<size_t>(count) + 1);
    return monotoneChain(sorted, count, output);
}

unsigned hullFrameStart(const MgcVector3* points, unsigned count)
{
    unsigned first = 0;
    while (first + 1 < count && (points[first + 1] - points[first]).SquaredLength() <= COINCIDENT_SQ)
        ++first;
    return first;
}

bool projectAndSort2D(const MgcVector3* points, unsigned count, const MgcVector3& normal, ProjectedPoints2D& out)
{
    if (count == 0)
        return false;

    const unsigned first = hullFrameStart(points, count);
    if (first + 1 >= count)
        return false;

    // Projections with their input indices, sorted by position.
    std::vector<std::pair<MgcVector2, unsigned>>& order = out.order;
    try {
        order.resize(count);
        out.projected.resize(count);
        out.inputs.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.frameFirst = points[first];
    out.frameSecond = points[first + 1];

    MgcVector3 U = points[first + 1] - points[first];
    U.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    MgcVector3 V = U.Cross(normal);

    for (unsigned i = 0; i < count; ++i) {
        order[i] = {MgcVector2(points[i].Dot(U), points[i].Dot(V)), i};
        // A NaN or infinite coordinate has no place in the sort order.
        if (!std::isfinite(order[i].first.x) || !std::isfinite(order[i].first.y))
            return false;
    }
    const std::vector<std::pair<MgcVector2, unsigned>>* sorted = nullptr;
    try {
        sorted = &sortProjections(order, out.merged);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        out.projected[i] = (*sorted)[i].first;
        out.inputs[i] = (*sorted)[i].second;
    }
    return true;
}

int hullOfSorted2D(const ProjectedPoints2D& sorted, int* hull)
{
    const int used = monotoneChainHullIndices(sorted.projected.data(), static_cast<int>(sorted.projected.size()), hull);
    return sortedHullToInputs(sorted, hull, used);
}

int sortedHullToInputs(const ProjectedPoints2D& sorted, int* hull, int used)
{
    const std::vector<MgcVector2>& projected = sorted.projected;
    const std::vector<unsigned>& inputs = sorted.inputs;
    const unsigned count = static_cast<unsigned>(projected.size());

    // Back to input indices: the first input point whose projection lies
    // within the coincidence distance of the hull point. Such points lie
    // within that distance in x too, so only the sorted neighbours whose x
    // is that close are looked at.
    for (int k = 0; k < used; ++k) {
        const unsigned at = static_cast<unsigned>(hull[k]);
        const MgcVector2 q = projected[at];
        unsigned best = count;
        auto look = [&](unsigned s) {
            const double dx = (projected[s] - q).x;
            if (dx * dx >= COINCIDENT_SQ)
                return false;
            if ((projected[s] - q).SquaredLength() < COINCIDENT_SQ && inputs[s] < best)
                best = inputs[s];
            return true;
        };
        for (unsigned s = at; s < count && look(s); ++s) {
        }
        for (unsigned s = at; s-- > 0 && look(s);) {
        }
        if (best < count)
            hull[k] = static_cast<int>(best);
    }
    return used;
}

unsigned convexHull2D(const MgcVector3* points, unsigned count, const MgcVector3& normal, int** indices)
{
    // The room is kept per thread: callers may ask for many hulls in a row.
    thread_local ProjectedPoints2D sorted;
    const KeptRoom<std::vector<MgcVector2>> keepProjected{sorted.projected};
    const KeptRoom<std::vector<unsigned>> keepInputs{sorted.inputs};
    const KeptRoom<std::vector<std::pair<MgcVector2, unsigned>>> keepOrder{sorted.order};
    const KeptRoom<std::vector<std::pair<MgcVector2, unsigned>>> keepMerged{sorted.merged};
    if (!projectAndSort2D(points, count, normal, sorted))
        return 0;

    // The chain may write three entries for a vertical set (coordinates so
    // large that the projections of distinct points round together).
    int* hull = new (std::nothrow) int[count < 3 ? 3 : count];
    if (!hull)
        return 0;
    *indices = hull;
    return static_cast<unsigned>(hullOfSorted2D(sorted, hull));
}
