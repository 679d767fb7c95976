/*
 * Flattens a polygon to 2D, joins its holes to the outer loop by bridges walked in both
 * directions, and clips triangles off the single loop that results. Corner numbers are kept
 * throughout, so only the coordinates in `p` are projected and the triangles index the caller's
 * points. Loops must be turned the right way before bridging and clipping, because the corner
 * tests take a left turn to be convex. The winding of the outer loop is restored at the end.
 */
#include "host/core/PolygonTriangulator.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

namespace {

struct P2 {
    double x, y;
};

// Twice the signed area of triangle o, a, b: positive for a left turn at a, zero when the three
// are in line. (0,0), (1,0), (0,1) gives 1.
double cross(const P2& o, const P2& a, const P2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Shoelace sum: a unit square gives 1 counter-clockwise and -1 clockwise.
double signedArea(const std::vector<int>& loop, const std::vector<P2>& p)
{
    double a = 0.0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const P2& u = p[loop[i]];
        const P2& v = p[loop[(i + 1) % loop.size()]];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5 * a;
}

bool samePlace(const P2& a, const P2& b)
{
    return a.x == b.x && a.y == b.y;
}

// Proper crossing of segments ab and cd (touching at ends does not count).
bool segmentsCross(const P2& a, const P2& b, const P2& c, const P2& d)
{
    // A bridge starts at a hole vertex and ends at a loop vertex, which are themselves ends of the
    // sides it is tested against. Without this exit, rounding could count those contacts as
    // crossings.
    if (samePlace(a, c) || samePlace(a, d) || samePlace(b, c) || samePlace(b, d))
        return false;
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

bool crossesLoops(const P2& a, const P2& b, const std::vector<std::vector<int>>& loops, const std::vector<P2>& p)
{
    for (const auto& loop : loops)
        for (size_t i = 0; i < loop.size(); ++i)
            if (segmentsCross(a, b, p[loop[i]], p[loop[(i + 1) % loop.size()]]))
                return true;
    return false;
}

bool insideTriangle(const P2& q, const P2& a, const P2& b, const P2& c)
{
    // Needs a, b, c counter-clockwise. A point exactly on a side is not inside.
    return cross(a, b, q) > 0.0 && cross(b, c, q) > 0.0 && cross(c, a, q) > 0.0;
}

}  // namespace

std::vector<std::array<int, 3>> triangulatePolygon(const std::vector<MPoint>& points,
                                                   const std::vector<std::vector<int>>& loopsIn, const MVector& normal)
{
    std::vector<std::array<int, 3>> out;
    if (loopsIn.empty() || loopsIn[0].size() < 3)
        return out;

    // Plane across the dominant axis of the normal, kept right-handed about it.
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    // Dropping the axis with the largest normal component keeps the flattened polygon from
    // collapsing to a line. The pairs are cyclic: x keeps (y, z), y keeps (z, x) and z keeps (x,
    // y).
    int u = 0, v = 1;
    double sign = normal.z;
    if (ax >= ay && ax >= az) {
        u = 1;
        v = 2;
        sign = normal.x;
    } else if (ay >= az) {
        u = 2;
        v = 0;
        sign = normal.y;
    }
    std::vector<P2> p(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        p[i] = {points[i][u], points[i][v]};
        // A normal pointing down the dropped axis would show the polygon from behind, so x is
        // mirrored.
        if (sign < 0.0)
            p[i].x = -p[i].x;
    }

    std::vector<std::vector<int>> loops;
    for (const auto& l : loopsIn)
        if (l.size() >= 3)
            loops.push_back(l);
    if (loops.empty() || loops[0] != loopsIn[0])
        return out;
    // Outer loop counter-clockwise, holes clockwise, in the working plane.
    const bool outerReversed = signedArea(loops[0], p) < 0.0;
    if (outerReversed)
        std::reverse(loops[0].begin(), loops[0].end());
    for (size_t h = 1; h < loops.size(); ++h)
        if (signedArea(loops[h], p) > 0.0)
            std::reverse(loops[h].begin(), loops[h].end());

    // Bridge the holes in, the one reaching furthest in x first.
    std::vector<int> merged = loops[0];
    std::vector<std::vector<int>> holes(loops.begin() + 1, loops.end());
    auto maxX = [&](const std::vector<int>& hole) {
        return std::max_element(hole.begin(), hole.end(), [&](int a, int b) { return p[a].x < p[b].x; });
    };
    std::sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) { return p[*maxX(a)].x > p[*maxX(b)].x; });
    for (size_t h = 0; h < holes.size(); ++h) {
        const auto& hole = holes[h];
        const size_t m = static_cast<size_t>(maxX(hole) - hole.begin());
        const P2 mp = p[hole[m]];
        // Holes already bridged are part of `merged`; the current one and those still waiting are
        // added as loops of their own.
        std::vector<std::vector<int>> obstacles{merged};
        for (size_t k = h; k < holes.size(); ++k)
            obstacles.push_back(holes[k]);
        // merged.size() stands for no vertex found yet. Squared distances are enough for
        // comparing, and the cheap distance test spares the crossing test for vertices that could
        // not win.
        size_t best = merged.size();
        double bestDist = 0.0;
        for (size_t i = 0; i < merged.size(); ++i) {
            const P2& q = p[merged[i]];
            const double d = (q.x - mp.x) * (q.x - mp.x) + (q.y - mp.y) * (q.y - mp.y);
            if (best != merged.size() && d >= bestDist)
                continue;
            if (crossesLoops(mp, q, obstacles, p))
                continue;
            best = i;
            bestDist = d;
        }
        if (best == merged.size())
            best = 0;  // nothing visible: degenerate input
        std::vector<int> next(merged.begin(), merged.begin() + static_cast<long>(best) + 1);
        // The count runs one past the hole's size to return to its first vertex, and the insert
        // below repeats the bridge's outer end. Outer 0 1 2 3 and hole 4 5 6 joined from 1 to 4
        // give 0 1 4 5 6 4 1 2 3.
        for (size_t k = 0; k <= hole.size(); ++k)
            next.push_back(hole[(m + k) % hole.size()]);
        next.insert(next.end(), merged.begin() + static_cast<long>(best), merged.end());
        merged = std::move(next);
    }

    // Ear clipping.
    std::vector<int> ring = merged;
    size_t guard = 0;
    // Each round clips one corner or stops the loop, and `guard` counts the corners tried, as a
    // second bound on the work.
    while (ring.size() > 3 && guard < 4 * merged.size() * merged.size() + 16) {
        bool clipped = false;
        for (size_t i = 0; i < ring.size(); ++i, ++guard) {
            const size_t ip = (i + ring.size() - 1) % ring.size(), in = (i + 1) % ring.size();
            const P2 &a = p[ring[ip]], &b = p[ring[i]], &c = p[ring[in]];
            if (cross(a, b, c) <= 0.0)
                continue;
            bool empty = true;
            for (size_t k = 0; k < ring.size() && empty; ++k) {
                if (k == ip || k == i || k == in)
                    continue;
                const P2& q = p[ring[k]];
                // Bridge ends occur twice in the ring, so another entry may share a place with a
                // corner of this triangle; it must not block the ear.
                if (samePlace(q, a) || samePlace(q, b) || samePlace(q, c))
                    continue;
                if (insideTriangle(q, a, b, c))
                    empty = false;
            }
            if (!empty)
                continue;
            out.push_back({ring[ip], ring[i], ring[in]});
            ring.erase(ring.begin() + static_cast<long>(i));
            clipped = true;
            // The erase shifts later positions, so the scan starts again on the shorter ring.
            break;
        }
        if (!clipped)
            break;
    }
    // What is left (a triangle, or a degenerate rest) is fanned.
    for (size_t i = 1; i + 1 < ring.size(); ++i)
        out.push_back({ring[0], ring[i], ring[i + 1]});
    // The ring was walked against the caller's winding, so each triangle is flipped back: {0, 1,
    // 2} becomes {0, 2, 1}.
    if (outerReversed)
        for (auto& t : out)
            std::swap(t[1], t[2]);
    return out;
}

}  // namespace zykhost
