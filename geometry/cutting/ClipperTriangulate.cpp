// Triangulation of cap loops that turn both ways: the loop is split at its
// deepest concave corner (the point farthest from the edge of its planar
// hull that spans its pocket) along diagonals until a triangle is left.
// When no diagonal is found the loop is capped by ear clipping instead, so
// that a cut never leaves a hole in its cap.

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>

#include "geometry/cutting/CapTriangulation.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/math/Constants.h"
#include "geometry/queries/Overlap.h"
#include "geometry/queries/SegmentCrossingScreen.h"
#include "geometry/queries/ShrinkingHull2D.h"

namespace {

// Convex sub-polygons up to this many edges become one face.
constexpr std::size_t kMaxConvexCapEdges = 16;

// Room (entries) a level of cap scratch keeps after its loop is done.
constexpr std::size_t kKeptCapRoom = 1u << 14;

// Scratch of one level of nested cap loops on this thread, taken in turn
// by each loop being capped and given back when it is done: the kept hull
// of a loop cut down diagonal by diagonal (it reuses its sorted corners
// while a sub-polygon in between is capped at the next level), and the
// corners a loop keeps for capping it whole by ear clipping.
struct CapScratch {
    ShrinkingHull2D hull;
    std::vector<std::uint32_t> corners;
    std::vector<std::uint32_t> cornerUVs;
    // The loop's corner points, kept from one diagonal to the next while
    // every edge of the loop is a corner (`pointsFollow`): the list then
    // lost the run of `runRemoved` points after the first `runPrefix`.
    std::vector<Mgc::MgcVector3> points;
    bool pointsFollow = false;
    std::uint32_t runPrefix = 0;
    std::uint32_t runRemoved = 0;
    // The last diagonal's hull (as corner indices) and deepest corner (-1:
    // none found), while `depthsKept` is set.
    std::vector<int> keptHull;
    std::ptrdiff_t keptDeepest = -1;
    bool depthsKept = false;
};

class CapLevel {
public:
    CapLevel()
    {
        thread_local std::vector<std::unique_ptr<CapScratch>> levels;
        thread_local std::size_t depth = 0;
        depth_ = &depth;
        if (levels.size() <= depth)
            levels.push_back(std::make_unique<CapScratch>());
        scratch_ = levels[depth].get();
        ++depth;
    }
    ~CapLevel()
    {
        scratch_->hull.forget(kKeptCapRoom);
        scratch_->depthsKept = false;
        if (scratch_->keptHull.capacity() > kKeptCapRoom) {
            std::vector<int>().swap(scratch_->keptHull);
        }
        if (scratch_->points.capacity() > kKeptCapRoom) {
            std::vector<Mgc::MgcVector3>().swap(scratch_->points);
        }
        if (scratch_->corners.capacity() > kKeptCapRoom) {
            std::vector<std::uint32_t>().swap(scratch_->corners);
            std::vector<std::uint32_t>().swap(scratch_->cornerUVs);
        }
        --*depth_;
    }
    CapLevel(const CapLevel&) = delete;
    CapLevel& operator=(const CapLevel&) = delete;

    CapScratch& operator*() { return *scratch_; }
    CapScratch* operator->() { return scratch_; }

private:
    CapScratch* scratch_;
    std::size_t* depth_;
};

// The corner farthest from the hull edge that spans its pocket (the
// corners from hull vertex i up to the next one); the first largest wins.
// -1 when no corner gives a distance.
std::ptrdiff_t deepestCorner(const std::vector<Mgc::MgcVector3>& points, const std::vector<int>& hull, std::uint32_t k)
{
    thread_local std::vector<int> pocket;
    thread_local std::vector<SegmentDistanceSq> pocketEdges;
    const std::size_t H = hull.size();
    pocket.assign(k, -1);
    for (std::size_t i = 0; i < H; ++i) {
        std::uint32_t j = static_cast<std::uint32_t>(hull[i]);
        const std::uint32_t end = static_cast<std::uint32_t>(hull[(i + 1) % H]);
        do {
            pocket[j] = static_cast<int>(i);
            if (++j == k) {
                j = 0;
            }
        } while (j != end);
    }

    pocketEdges.clear();
    for (std::size_t i = 0; i < H; ++i) {
        pocketEdges.emplace_back(points[hull[i]], points[hull[(i + 1) % H]]);
    }
    double deepest = -zyk::kFloatMax;
    std::ptrdiff_t X = -1;
    for (std::uint32_t j = 0; j < k; ++j) {
        if (pocket[j] < 0) {
            continue;
        }
        double t = 0.0;
        const double d = pocketEdges[static_cast<std::size_t>(pocket[j])](points[j], t);
        if (d > deepest) {
            deepest = d;
            X = static_cast<std::ptrdiff_t>(j);
        }
    }
    return X;
}

// The deepest corner of the last diagonal is still the deepest, renumbered
// into `deepest`, when the corner list is the last one with one run taken
// out (the planar hull reused its sort), the hull is the last one
// renumbered and that corner was not taken out. Then every corner left lies
// in the pocket of the same hull edge as before, so its distance is the
// same value; the kept corners keep their order, so the first largest of
// them is still the first largest.
bool deepestCornerHolds(const CapScratch& scratch, const std::vector<int>& hull, std::ptrdiff_t& deepest)
{
    if (!scratch.depthsKept || scratch.keptDeepest < 0 || !scratch.hull.lastReused() ||
        hull.size() != scratch.keptHull.size()) {
        return false;
    }
    const std::ptrdiff_t prefix = scratch.hull.keptPrefix();
    const std::ptrdiff_t removed = scratch.hull.removedCount();
    auto renumbered = [&](std::ptrdiff_t old) -> std::ptrdiff_t {
        if (old < prefix) {
            return old;
        }
        return old < prefix + removed ? -1 : old - removed;
    };
    for (std::size_t i = 0; i < hull.size(); ++i) {
        if (renumbered(scratch.keptHull[i]) != hull[i]) {
            return false;
        }
    }
    deepest = renumbered(scratch.keptDeepest);
    return deepest >= 0;
}

// A diagonal record from the Clipper's store, set as a new record with only
// its two ends; `inUse` counts the records taken since the load.
connect_edge* newDiagonal(std::deque<connect_edge>& records, std::uint32_t& inUse, std::uint32_t from, std::uint32_t to)
{
    if (inUse == records.size()) {
        records.emplace_back();
    }
    connect_edge& record = records[inUse];
    record = connect_edge{};
    record.vertex0 = from;
    record.vertex1 = to;
    ++inUse;
    return &record;
}

}  // namespace

void Clipper::emitSubLoop(CapLoop& sub, const Mgc::MgcVector3& m)
{
    const std::size_t count = sub.edges.size();
    if (count <= 3) {
        capLoopIndices(sub);
        return;
    }
    if (count > kMaxConvexCapEdges) {
        capConcaveLoop(sub, m);
        return;
    }
    if (turnsBothWays(sub, m)) {
        capConcaveLoop(sub, m);
    } else {
        capLoopIndices(sub);
    }
}

bool Clipper::triangulateCaps(CapLoop& loop, const Mgc::MgcVector3& m)
{
    const Mgc::MgcVector3* positions = vertices.data();
    // Kept on this thread between loops. A sub-polygon capped below may come
    // back here and refill it; every pass of this loop fills it anew before
    // it reads it, so that does no harm.
    thread_local std::vector<int> hull;
    CapLevel level;
    level->depthsKept = false;
    level->pointsFollow = false;
    std::vector<Mgc::MgcVector3>& points = level->points;
    while (loop.edges.size() > 3) {
        // 1. Corners and their planar hull.
        std::uint32_t k = 0;
        if (level->pointsFollow) {
            k = static_cast<std::uint32_t>(points.size());
            level->hull.computeWithout(points.data(), k, m, level->runPrefix, level->runRemoved, hull);
        } else {
            k = capLoopPoints(loop, points);
            level->hull.compute(points.data(), k, m, hull);
        }
        // Whether each edge ends at a corner (then corner i ends edge i).
        const bool allCorners = k == loop.edges.size();
        level->pointsFollow = false;
        // Steps to an equal entry are dropped (the list is cyclic).
        hull.erase(std::unique(hull.begin(), hull.end()), hull.end());
        while (hull.size() > 1 && hull.back() == hull.front()) {
            hull.pop_back();
        }
        if (hull.empty()) {
            return false;
        }

        // 2. The deepest corner, kept from the last diagonal when that holds.
        std::ptrdiff_t deepestAt = -1;
        if (!deepestCornerHolds(*level, hull, deepestAt)) {
            deepestAt = deepestCorner(points, hull, k);
        }
        level->keptHull = hull;
        level->keptDeepest = deepestAt;
        level->depthsKept = true;
        const Mgc::MgcVector3 X = points[deepestAt >= 0 ? static_cast<std::size_t>(deepestAt) : 0];

        // 3. The edge S ending at X, the s-th of the loop: the first whose
        // end lies within the tolerance of X. With every edge a corner, the
        // corner list holds each edge's end (the same point, bit for bit) in
        // loop order, so it is searched in place of the list.
        auto nearX = [&X](const Mgc::MgcVector3& p) { return (p - X).SquaredLength() < zyk::kTolerance; };
        std::size_t s = 0;
        CapEdgeList::iterator itS;
        if (allCorners) {
            while (s < k && !nearX(points[s])) {
                ++s;
            }
            itS = s < k ? std::next(loop.edges.begin(), static_cast<std::ptrdiff_t>(s)) : loop.edges.end();
        } else {
            itS = std::find_if(loop.edges.begin(), loop.edges.end(), [&](const connect_edge* e) {
                if (nearX(positions[e->vertex1])) {
                    return true;
                }
                ++s;
                return false;
            });
        }
        if (itS == loop.edges.end()) {
            return false;
        }
        connect_edge* S = *itS;
        const std::uint32_t x = S->vertex1;
        const std::size_t edgesAtStart = loop.edges.size();

        // 4. Cut off a sub-polygon after S until a diagonal from x is
        // acceptable: turning the right way at X and crossing no other edge.
        // Whether the run taken out passed the loop's last edge.
        CapLoop sub;
        bool wrapped = std::next(itS) == loop.edges.end();
        auto first = cyclicNext(loop.edges, itS);
        if (first == itS) {
            return false;
        }
        sub.edges.splice(sub.edges.end(), loop.edges, first);
        connect_edge* Q = nullptr;
        for (;;) {
            wrapped = wrapped || std::next(itS) == loop.edges.end();
            auto itQ = cyclicNext(loop.edges, itS);
            if (itQ == itS) {
                loop.numEdges = static_cast<std::uint32_t>(loop.edges.size());
                return false;
            }
            Q = *itQ;
            sub.edges.splice(sub.edges.end(), loop.edges, itQ);
            if (Q->vertex1 == S->vertex0) {
                loop.numEdges = static_cast<std::uint32_t>(loop.edges.size());
                return false;
            }
            connect_edge diagonal{};
            diagonal.vertex0 = x;
            diagonal.vertex1 = Q->vertex1;
            if (turnTest(*S, diagonal, m) < 0) {
                continue;
            }
            // Whether any edge crosses does not depend on the order the
            // edges are looked at, so those clearly apart are passed over.
            // An edge's end is mostly the last edge's end: its terms are
            // carried over (they depend on the vertex alone).
            bool crosses = false;
            const SegmentCrossingScreen screen(positions[x], positions[Q->vertex1]);
            SegmentCrossingScreen::Chain chain(screen);
            for (const connect_edge* e : loop.edges) {
                if (e->vertex0 == x || e->vertex1 == x || e->vertex0 == Q->vertex1 || e->vertex1 == Q->vertex1) {
                    continue;
                }
                const Mgc::MgcVector3& b0 = positions[e->vertex0];
                const Mgc::MgcVector3& b1 = positions[e->vertex1];
                if (chain.clearlyApart(e->vertex0, b0, e->vertex1, b1) || screen.beyondAlongLine(b0, b1)) {
                    continue;
                }
                if (segmentsIntersect(positions[x], positions[Q->vertex1], b0, b1)) {
                    crosses = true;
                    break;
                }
            }
            if (!crosses) {
                break;
            }
        }

        // 5. The diagonal joins the loop after S, its reverse closes the
        // sub-polygon; both records belong to the Clipper.
        connect_edge* diagonal = newDiagonal(diagonalRecords_, numDiagonals, x, Q->vertex1);
        connect_edge* reverse = newDiagonal(diagonalRecords_, numDiagonals, Q->vertex1, x);
        loop.edges.insert(std::next(itS), diagonal);

        // With every edge a corner and the run inside the list, the corners
        // now are the old ones up to x, then Q's end (the diagonal's end,
        // the same vertex), then the rest: the corners of the edges between
        // S and Q left.
        const std::size_t taken = sub.edges.size();
        if (allCorners && !wrapped && s + taken < k) {
            level->runPrefix = static_cast<std::uint32_t>(s + 1);
            level->runRemoved = static_cast<std::uint32_t>(taken - 1);
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(s + 1),
                         points.begin() + static_cast<std::ptrdiff_t>(s + taken));
            level->pointsFollow = true;
        }
        sub.edges.push_back(reverse);
        loop.numEdges = static_cast<std::uint32_t>(loop.edges.size());

        // 6. A sub-polygon that took the whole loop leaves nothing to split.
        if (sub.edges.size() >= edgesAtStart) {
            return false;
        }
        sub.numEdges = static_cast<std::uint32_t>(sub.edges.size());
        sub.closed = 1;
        emitSubLoop(sub, m);
    }
    capLoopIndices(loop);
    return true;
}

void Clipper::capConcaveLoop(CapLoop& loop, const Mgc::MgcVector3& m)
{
    CapLevel level;
    std::vector<std::uint32_t>& corners = level->corners;
    std::vector<std::uint32_t>& cornerUVs = level->cornerUVs;
    capLoopCorners(loop, corners, cornerUVs);
    if (m.SquaredLength() < zyk::kTolerance) {
        // The loop's turning sense is undecided: no deepest corner to use.
        earClipCap(corners, cornerUVs, m);
        return;
    }
    const std::uint32_t facesBefore = numFaces;
    if (triangulateCaps(loop, m)) {
        return;
    }
    // No diagonal was found: the faces made so far are discarded and the
    // whole loop is capped by ear clipping instead of leaving a hole.
    for (std::uint32_t f = facesBefore; f < numFaces; ++f) {
        faces[f].release();
        faces[f] = DFmeshFace();
    }
    numFaces = facesBefore;
    earClipCap(corners, cornerUVs, m);
}

void Clipper::earClipCap(const std::vector<std::uint32_t>& corners, const std::vector<std::uint32_t>& cornerUVs,
                         const Mgc::MgcVector3& m)
{
    // Ear clipping (Meisters 1975) in the plane of the loop. The plane's
    // normal comes from the corners themselves (Newell's method), so the
    // orientation of m does not matter.
    std::vector<std::size_t> ring(corners.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ring[i] = i;
    }
    if (ring.size() < 3) {
        appendCapFace(corners.data(), cornerUVs.data(), static_cast<std::uint32_t>(corners.size()));
        return;
    }
    Mgc::MgcVector3 normal;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Mgc::MgcVector3& a = vertices[corners[i]];
        const Mgc::MgcVector3& b = vertices[corners[(i + 1) % corners.size()]];
        normal += Mgc::MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    if (normal.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE) == 0.0) {
        normal = m;
    }
    auto at = [&](std::size_t r) { return vertices[corners[ring[r]]]; };
    auto turn = [&](std::size_t r) {
        const std::size_t count = ring.size();
        const Mgc::MgcVector3 a = at((r + count - 1) % count);
        const Mgc::MgcVector3 b = at(r);
        const Mgc::MgcVector3 c = at((r + 1) % count);
        return (b - a).Cross(c - b).Dot(normal);
    };
    auto inside = [&](const Mgc::MgcVector3& p, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                      const Mgc::MgcVector3& c) {
        const double e0 = (b - a).Cross(p - a).Dot(normal);
        const double e1 = (c - b).Cross(p - b).Dot(normal);
        const double e2 = (a - c).Cross(p - c).Dot(normal);
        return e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0;
    };
    auto emit = [&](std::size_t r) {
        const std::size_t count = ring.size();
        const std::size_t prev = ring[(r + count - 1) % count];
        const std::size_t next = ring[(r + 1) % count];
        const std::uint32_t tri[3] = {corners[prev], corners[ring[r]], corners[next]};
        const std::uint32_t triUVs[3] = {cornerUVs[prev], cornerUVs[ring[r]], cornerUVs[next]};
        appendCapFace(tri, triUVs, 3);
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(r));
    };
    while (ring.size() > 3) {
        const std::size_t count = ring.size();
        std::size_t chosen = count;
        std::size_t mostConvex = 0;
        double mostTurn = -zyk::kFloatMax;
        for (std::size_t r = 0; r < count && chosen == count; ++r) {
            const double t = turn(r);
            if (t > mostTurn) {
                mostTurn = t;
                mostConvex = r;
            }
            if (t <= 0.0) {
                continue;
            }
            const std::size_t prev = (r + count - 1) % count;
            const std::size_t next = (r + 1) % count;
            const Mgc::MgcVector3 a = at(prev);
            const Mgc::MgcVector3 b = at(r);
            const Mgc::MgcVector3 c = at(next);
            bool empty = true;
            for (std::size_t o = 0; o < count && empty; ++o) {
                if (o == prev || o == r || o == next) {
                    continue;
                }
                const std::uint32_t v = corners[ring[o]];
                if (v == corners[ring[prev]] || v == corners[ring[r]] || v == corners[ring[next]]) {
                    continue;  // the other end of a bridge
                }
                empty = !inside(at(o), a, b, c);
            }
            if (empty) {
                chosen = r;
            }
        }
        // A polygon without a clean ear (degenerate input) still gets a
        // closed cap: the most convex corner is cut off.
        emit(chosen < count ? chosen : mostConvex);
    }
    emit(1);
}
