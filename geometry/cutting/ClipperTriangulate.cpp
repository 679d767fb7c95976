// Triangulation of cap loops that turn both ways: the loop is split at its
// deepest concave corner (the point farthest from the edge of its planar
// hull that spans its pocket) along diagonals until a triangle is left.
// When no diagonal is found the loop is capped by ear clipping instead, so
// that a cut never leaves a hole in its cap.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>

#include "geometry/cutting/CapRingBlocks.h"
#include "geometry/cutting/CapTriangulation.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/math/Constants.h"
#include "geometry/queries/ConvexHull2D.h"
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
    // The ends of the loop's edges in loop order, kept in step with the loop
    // from one diagonal to the next while `ringFollows` is set: the crossing
    // check reads them here instead of walking the list and its records.
    std::vector<EdgeEnds> ring;
    bool ringFollows = false;
    // The ring in blocks, kept in step with it while `blocksFollow` is set.
    CapRingBlocks blocks;
    bool blocksFollow = false;
    // Each corner's distance from the hull edge of its pocket, for the last
    // diagonal's hull, while `cornerDepthsKept` is set (every corner then
    // lay in one pocket only); kept in step with `points`.
    std::vector<double> cornerDepths;
    bool cornerDepthsKept = false;
    // Where each renumbered corner stood in the last diagonal's hull (-1:
    // not in it), while the kept depths are brought up to date.
    std::vector<int> oldPlace;
    // The last diagonal's deepest point X and the first corner s near it,
    // while `pointsFollow` is set (the corners up to s are then unchanged),
    // and the loop's s-th edge: the diagonal went in after it and the run
    // taken out lay after it too, so it is still the s-th.
    Mgc::MgcVector3 keptX;
    std::size_t keptS = 0;
    CapEdgeList::iterator keptEdgeS;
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
        scratch_->ringFollows = false;
        scratch_->blocksFollow = false;
        scratch_->blocks.forget(kKeptCapRoom / CapRingBlocks::kBlockEdges);
        if (scratch_->ring.capacity() > kKeptCapRoom) {
            std::vector<EdgeEnds>().swap(scratch_->ring);
        }
        scratch_->cornerDepthsKept = false;
        if (scratch_->cornerDepths.capacity() > kKeptCapRoom) {
            std::vector<double>().swap(scratch_->cornerDepths);
        }
        if (scratch_->oldPlace.capacity() > kKeptCapRoom) {
            std::vector<int>().swap(scratch_->oldPlace);
        }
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

// Whether the pockets of the hull's edges (corners from hull vertex i up to
// the next one, cyclically) hold every one of the k corners once.
bool pocketsTileCorners(const std::vector<int>& hull, std::uint32_t k)
{
    const std::size_t H = hull.size();
    std::size_t total = 0;
    for (std::size_t i = 0; i < H; ++i) {
        const int start = hull[i];
        const int end = hull[(i + 1) % H];
        if (start < 0 || end < 0 || static_cast<std::uint32_t>(start) >= k || static_cast<std::uint32_t>(end) >= k) {
            return false;
        }
        total += start == end ? k : (static_cast<std::size_t>(end) + k - static_cast<std::size_t>(start)) % k;
    }
    return total == k;
}

// Sets the depth of every corner in the pocket of hull edge i (the corners
// from hull vertex i up to the next one): its distance from that edge.
void fillPocketDepths(const std::vector<Mgc::MgcVector3>& points, const std::vector<int>& hull, std::size_t i,
                      std::uint32_t k, std::vector<double>& depths)
{
    const std::size_t H = hull.size();
    std::uint32_t j = static_cast<std::uint32_t>(hull[i]);
    const std::uint32_t end = static_cast<std::uint32_t>(hull[(i + 1) % H]);
    const SegmentDistanceSq edge(points[hull[i]], points[hull[(i + 1) % H]]);
    do {
        double t = 0.0;
        depths[j] = edge(points[j], t);
        if (++j == k) {
            j = 0;
        }
    } while (j != end);
}

// Fills the pockets of every hull edge in hull order: a corner in more than
// one pocket keeps the depth of the last.
void fillEveryPocket(const std::vector<Mgc::MgcVector3>& points, const std::vector<int>& hull, std::uint32_t k,
                     std::vector<double>& depths)
{
    for (std::size_t i = 0; i < hull.size(); ++i) {
        fillPocketDepths(points, hull, i, k, depths);
    }
}

// The first corner of largest depth; -1 when no corner gives one (a depth
// of minus infinity is none).
std::ptrdiff_t firstDeepest(const std::vector<double>& depths, std::uint32_t k)
{
    double deepest = -zyk::kFloatMax;
    std::ptrdiff_t X = -1;
    for (std::uint32_t j = 0; j < k; ++j) {
        const double d = depths[j];
        if (d > deepest) {
            deepest = d;
            X = static_cast<std::ptrdiff_t>(j);
        }
    }
    return X;
}

// The corner farthest from the hull edge that spans its pocket (the last
// one that holds it); the first largest wins. -1 when no corner gives a
// distance. `depths` is scratch. Kept out of line: it serves the rare
// hulls whose pockets do not tile the corners.
[[gnu::noinline]] std::ptrdiff_t deepestCorner(const std::vector<Mgc::MgcVector3>& points, const std::vector<int>& hull,
                                               std::uint32_t k, std::vector<double>& depths)
{
    depths.assign(k, -std::numeric_limits<double>::infinity());
    fillEveryPocket(points, hull, k, depths);
    return firstDeepest(depths, k);
}

// deepestCorner with scratch of its own, to check the kept depths against.
[[maybe_unused]] std::ptrdiff_t deepestCornerAnew(const std::vector<Mgc::MgcVector3>& points,
                                                  const std::vector<int>& hull, std::uint32_t k)
{
    std::vector<double> depths;
    return deepestCorner(points, hull, k, depths);
}

// Corner `old` of the last diagonal's list in the list that lost the run of
// `removed` corners after the first `prefix`; -1 for a corner taken out.
std::ptrdiff_t renumbered(std::ptrdiff_t old, std::ptrdiff_t prefix, std::ptrdiff_t removed)
{
    if (old < prefix) {
        return old;
    }
    return old < prefix + removed ? -1 : old - removed;
}

// deepestCorner for hulls whose pockets tile the corners, with each
// corner's depth kept in `scratch` for the next diagonal. A corner's depth
// depends on the corner and its pocket's edge alone: when the corners are
// the last diagonal's with one run taken out (`follows`: the scratch's
// `runRemoved` corners after its first `runPrefix`), the depths of the
// corners left in the pocket of an edge the last hull had too (its two ends
// renumbered) are the kept ones, and only the pockets of new edges are
// measured again. With one pocket per corner every depth is then the one
// deepestCorner fills in, so the first largest is its answer.
std::ptrdiff_t deepestCornerByPockets(CapScratch& scratch, const std::vector<Mgc::MgcVector3>& points,
                                      const std::vector<int>& hull, std::uint32_t k, bool follows)
{
    std::vector<double>& depths = scratch.cornerDepths;
    const std::size_t H = hull.size();
    if (!pocketsTileCorners(hull, k)) {
        scratch.cornerDepthsKept = false;
        return deepestCorner(points, hull, k, depths);
    }
    if (follows && scratch.cornerDepthsKept && depths.size() == k) {
        const std::ptrdiff_t prefix = scratch.runPrefix;
        const std::ptrdiff_t removed = scratch.runRemoved;
        std::vector<int>& oldPlace = scratch.oldPlace;
        const std::vector<int>& oldHull = scratch.keptHull;
        const std::size_t oldH = oldHull.size();
        oldPlace.assign(k, -1);
        for (std::size_t p = 0; p < oldH; ++p) {
            const std::ptrdiff_t r = renumbered(oldHull[p], prefix, removed);
            if (r >= 0) {
                oldPlace[static_cast<std::size_t>(r)] = static_cast<int>(p);
            }
        }
        for (std::size_t i = 0; i < H; ++i) {
            const int p = oldPlace[static_cast<std::size_t>(hull[i])];
            if (p < 0 ||
                renumbered(oldHull[(static_cast<std::size_t>(p) + 1) % oldH], prefix, removed) != hull[(i + 1) % H]) {
                fillPocketDepths(points, hull, i, k, depths);
            }
        }
    } else {
        depths.resize(k);
        fillEveryPocket(points, hull, k, depths);
    }
    scratch.cornerDepthsKept = true;
    const std::ptrdiff_t X = firstDeepest(depths, k);
    assert(X == deepestCornerAnew(points, hull, k));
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
    for (std::size_t i = 0; i < hull.size(); ++i) {
        if (renumbered(scratch.keptHull[i], prefix, removed) != hull[i]) {
            return false;
        }
    }
    deepest = renumbered(scratch.keptDeepest, prefix, removed);
    return deepest >= 0;
}

// The test of one ring edge against a diagonal x-y, its screen made.
struct EdgeCheck {
    const Mgc::MgcVector3* positions;
    const EdgeEnds* edges;
    const SegmentCrossingScreen& screen;
    bool screened;
    std::uint32_t x;
    std::uint32_t y;

    // Whether edge i, whose end's terms are `last`, crosses; `before` holds
    // the terms of the end of the edge before it, read only when they are
    // known (`beforeKnown`) and that edge ends where edge i starts.
    // `alongLine` is set when the edge is passed over as lying along the
    // diagonal's line beyond it.
    [[gnu::always_inline]] bool crosses(std::size_t i, bool beforeKnown, const SegmentCrossingScreen::End& before,
                                        const SegmentCrossingScreen::End& last, bool& alongLine) const
    {
        // Each test only passes an edge over; the one that passes over most
        // edges goes first.
        const EdgeEnds e = edges[i];
        const Mgc::MgcVector3& b0 = positions[e.from];
        const Mgc::MgcVector3& b1 = positions[e.to];
        if (screened) {
            const bool follows = beforeKnown && edges[i - 1].to == e.from;
            if (follows ? screen.clearlyApart(before, last) : screen.clearlyApart(screen.end(b0), last)) {
                return false;
            }
        }
        if (e.from == x || e.to == x || e.from == y || e.to == y) {
            return false;
        }
        if (screen.beyondAlongLine(b0, b1)) {
            alongLine = true;
            return false;
        }
        return segmentsIntersect(positions[x], positions[y], b0, b1);
    }
};

// Whether edge i of the ring, for i from `begin` to `end`, crosses the
// diagonal of the check. The screen's terms of the edges' ends are made two
// at a time as the edges are looked at; an edge mostly starts where the edge
// before it ends, whose terms are then taken (they depend on the vertex
// alone).
//
// A diagonal often runs along a straight stretch of the loop (where the
// plane crosses an earlier cap, the loop has many corners on one line), and
// the stretch's edges beyond the diagonal then pass neither the screen nor
// the test of their ends, only the look for edges along the line. After an
// edge passed over that way, that look goes first (its answer is the
// segment test's own, whatever the order), until an edge does not pass it;
// `along` carries that state from one call to the next (stretches run on
// from one block to the next).
bool edgesCross(const EdgeCheck& check, const Mgc::MgcVector3* positions, const EdgeEnds* edges, std::size_t begin,
                std::size_t end, bool& along)
{
    using End = SegmentCrossingScreen::End;
    const SegmentCrossingScreen& screen = check.screen;
    const bool screened = check.screened;
    End last;
    End first;
    End second;
    bool lastKnown = false;  // `last` holds the terms of the end of edge i - 1
    std::size_t i = begin;
    while (i < end) {
        if (along) {
            const EdgeEnds e = edges[i];
            if (screen.beyondAlongLine(positions[e.from], positions[e.to])) {
                ++i;
                lastKnown = false;
                continue;
            }
            along = false;
        }
        bool alongLine = false;
        if (i + 1 < end) {
            if (screened) {
                screen.ends(positions[edges[i].to], positions[edges[i + 1].to], first, second);
            }
            if (check.crosses(i, lastKnown, last, first, alongLine)) {
                return true;
            }
            alongLine = false;
            if (check.crosses(i + 1, true, first, second, alongLine)) {
                return true;
            }
            last = second;
            i += 2;
        } else {
            if (screened) {
                first = screen.end(positions[edges[i].to]);
            }
            if (check.crosses(i, lastKnown, last, first, alongLine)) {
                return true;
            }
            last = first;
            i += 1;
        }
        lastKnown = screened;
        along = alongLine;
    }
    return false;
}

// Whether some edge of the ring, other than the run of `removed` edges after
// the s-th (cyclically) and the edges that end at x or y, crosses the
// diagonal x-y. Whether any edge crosses does not depend on the order the
// edges are looked at, so those clearly apart are passed over: a block of
// the ring at once when its ball is, else edge by edge.
bool diagonalCrosses(const Mgc::MgcVector3* positions, const std::vector<EdgeEnds>& ring,
                     const std::vector<CapRingBlocks::Block>& blocks, std::size_t s, std::size_t removed,
                     std::uint32_t x, std::uint32_t y)
{
    const std::size_t n = ring.size();
    const EdgeEnds* const edges = ring.data();
    const SegmentCrossingScreen screen(positions[x], positions[y]);
    // The edges left: [0, s] and the ones after the run, or, for a run past
    // the last edge, the ones from the run's end to s.
    std::size_t spans[2][2] = {{0, s + 1}, {s + removed + 1, n}};
    std::size_t spanCount = 2;
    if (s + removed >= n) {
        spans[0][0] = s + removed + 1 - n;
        spanCount = 1;
    }
    const bool screened = screen.active();
    const EdgeCheck check{positions, edges, screen, screened, x, y};
    const std::size_t after = (s + removed + 1) % n;
    bool along = false;
    std::size_t b = 0;
    for (std::size_t span = 0; span < spanCount; ++span) {
        const std::size_t begin = spans[span][0];
        const std::size_t end = spans[span][1];
        while (b < blocks.size() && blocks[b].end <= begin) {
            ++b;
        }
        for (; b < blocks.size() && blocks[b].begin < end; ++b) {
            const CapRingBlocks::Block& block = blocks[b];
            // The blocks holding edge s (which ends at x) and the edge after
            // the run (which starts at y) touch the diagonal: no look.
            const bool touches = (block.begin <= s && s < block.end) || (block.begin <= after && after < block.end);
            if (screened && !touches &&
                screen.ballClearlyApart(block.center, block.radius, block.clearanceSq, block.longest, block.bundle)) {
                continue;
            }
            if (edgesCross(check, positions, edges, std::max<std::size_t>(block.begin, begin),
                           std::min<std::size_t>(block.end, end), along)) {
                return true;
            }
        }
        // The last block may run on into the next span.
        if (b > 0) {
            --b;
        }
    }
    return false;
}

// The ring of the loop after the diagonal went in after its s-th edge in
// place of the run of `removed` edges after it (cyclically): a run past the
// last edge leaves the ring starting after it, with the diagonal last.
void followDiagonal(std::vector<EdgeEnds>& ring, std::size_t s, std::size_t removed, EdgeEnds diagonal)
{
    const std::size_t n = ring.size();
    const auto at = [&ring](std::size_t i) { return ring.begin() + static_cast<std::ptrdiff_t>(i); };
    if (s + removed < n) {
        ring[s + 1] = diagonal;
        ring.erase(at(s + 2), at(s + removed + 1));
        return;
    }
    ring.erase(at(s + 1), ring.end());
    ring.erase(ring.begin(), at(s + removed + 1 - n));
    ring.push_back(diagonal);
}

// Whether the ring holds the loop's edges' ends in loop order.
[[maybe_unused]] bool ringMatches(const std::vector<EdgeEnds>& ring, const CapLoop& loop)
{
    if (ring.size() != loop.edges.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const connect_edge* e : loop.edges) {
        if (ring[i].from != e->vertex0 || ring[i].to != e->vertex1) {
            return false;
        }
        ++i;
    }
    return true;
}

// Whether the blocks cover the ring's edges in order, each once, each
// block's ball, length bound and bundle holding every edge of it.
[[maybe_unused]] bool blocksHoldRing(const std::vector<CapRingBlocks::Block>& blocks, const std::vector<EdgeEnds>& ring,
                                     const Mgc::MgcVector3* positions)
{
    std::size_t next = 0;
    for (const CapRingBlocks::Block& block : blocks) {
        if (block.begin != next || block.end <= block.begin || block.end > ring.size()) {
            return false;
        }
        next = block.end;
        // Only finite blocks promise anything (the others are never passed
        // over); lengths near the smallest doubles lose their low digits, far
        // below the screen's absolute margins.
        if (!(std::isfinite(block.radius) && std::isfinite(block.longest)))
            continue;
        const double slack = 1e-150;
        for (std::size_t i = block.begin; i < block.end; ++i) {
            const Mgc::MgcVector3& from = positions[ring[i].from];
            const Mgc::MgcVector3& to = positions[ring[i].to];
            if (!((from - block.center).Length() <= block.radius + slack &&
                  (to - block.center).Length() <= block.radius + slack &&
                  (to - from).Length() <= block.longest + slack)) {
                return false;
            }
            // The bundle, where it knows something, holds the edge too.
            const SegmentCrossingScreen::Bundle& bundle = block.bundle;
            if (std::isfinite(bundle.spread) && (to - from).Length() > 0.0 &&
                !(((to - from) * (1.0 / (to - from).Length()) - bundle.axis).Length() <= bundle.spread)) {
                return false;
            }
            if (std::isfinite(bundle.thickness) &&
                !((from - bundle.anchor).Cross(bundle.axis).Length() <= bundle.thickness &&
                  (to - bundle.anchor).Cross(bundle.axis).Length() <= bundle.thickness)) {
                return false;
            }
        }
    }
    return next == ring.size();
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

// The `at`-th edge of `edges` (at below its size), walked to from whichever
// is nearest of its first edge, its end and, when `known` is not null, the
// edge *known stands at index knownAt (a list is walked one link a step).
CapEdgeList::iterator edgeAt(CapEdgeList& edges, std::size_t at, const CapEdgeList::iterator* known,
                             std::size_t knownAt)
{
    const std::size_t size = edges.size();
    std::size_t steps = at;
    CapEdgeList::iterator from = edges.begin();
    bool back = false;
    if (size - at < steps) {
        steps = size - at;
        from = edges.end();
        back = true;
    }
    if (known != nullptr) {
        const std::size_t apart = knownAt > at ? knownAt - at : at - knownAt;
        if (apart < steps) {
            steps = apart;
            from = *known;
            back = knownAt > at;
        }
    }
    const auto step = static_cast<std::ptrdiff_t>(steps);
    return back ? std::prev(from, step) : std::next(from, step);
}

}  // namespace

void Clipper::emitSubLoop(CapLoop& sub, const Mgc::MgcVector3& m)
{
    if (capWatch_ == CapWatch::Lost) {
        return;  // the cap cannot close (ClipperBuildCaps.cpp)
    }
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
    level->ringFollows = false;
    level->cornerDepthsKept = false;
    std::vector<Mgc::MgcVector3>& points = level->points;
    std::vector<EdgeEnds>& ring = level->ring;
    while (loop.edges.size() > 3) {
        if (capLossTakenBack_) {
            return true;  // the loop is capped again (ClipperBuildCaps.cpp)
        }
        if (!level->ringFollows) {
            ring.clear();
            for (const connect_edge* e : loop.edges) {
                ring.push_back({e->vertex0, e->vertex1});
            }
            level->ringFollows = true;
            level->blocksFollow = false;
        }
        if (!level->blocksFollow) {
            level->blocks.build(positions, ring);
            level->blocksFollow = true;
        }
        assert(ringMatches(ring, loop));
        assert(blocksHoldRing(level->blocks.blocks(), ring, positions));
        // 1. Corners and their planar hull.
        std::uint32_t k = 0;
        if (level->pointsFollow) {
            k = static_cast<std::uint32_t>(points.size());
            // A run taken out at the frame's second point or before it (the
            // deepest corner is the loop's first) changes the frame, and the
            // deepest corner mostly stays: the next diagonal will likely
            // change it again, so a sort made for this one is not kept.
            const bool frameKept = level->runPrefix > hullFrameStart(points.data(), k) + 1;
            level->hull.computeWithout(points.data(), k, m, level->runPrefix, level->runRemoved, hull, frameKept);
        } else {
            k = capLoopPoints(loop, points);
            level->hull.compute(points.data(), k, m, hull);
        }
        // Whether each edge ends at a corner (then corner i ends edge i).
        const bool allCorners = k == loop.edges.size();
        const bool pointsFollowed = level->pointsFollow;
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
        // The kept depths follow the corners: the run taken out goes.
        if (!pointsFollowed) {
            level->cornerDepthsKept = false;
        } else if (level->cornerDepthsKept) {
            std::vector<double>& depths = level->cornerDepths;
            const std::size_t from = std::min<std::size_t>(level->runPrefix, depths.size());
            const std::size_t to = std::min<std::size_t>(from + level->runRemoved, depths.size());
            depths.erase(depths.begin() + static_cast<std::ptrdiff_t>(from),
                         depths.begin() + static_cast<std::ptrdiff_t>(to));
        }
        std::ptrdiff_t deepestAt = -1;
        if (!deepestCornerHolds(*level, hull, deepestAt)) {
            deepestAt = deepestCornerByPockets(*level, points, hull, k, pointsFollowed);
        }
        // (Taken rather than copied: the next pass fills `hull` anew before
        // it reads it.)
        level->keptHull.swap(hull);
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
            // The corners up to the last diagonal's s are the ones it searched
            // (a run after s was taken out), none before s near its X and s
            // near it: for an X of equal value (every nearX answer is then
            // the same), s is the first again.
            const Mgc::MgcVector3& keptX = level->keptX;
            if (pointsFollowed && X.x == keptX.x && X.y == keptX.y && X.z == keptX.z) {
                // A run after s was taken out, s left in.
                assert(level->keptS < k);
                s = level->keptS;
            }
            while (s < k && !nearX(points[s])) {
                ++s;
            }
            // The walk to the s-th edge starts at the nearest edge whose
            // place is known: the loop's ends, and the last diagonal's s-th
            // while the corners follow it.
            if (s >= k) {
                itS = loop.edges.end();
            } else {
                itS = edgeAt(loop.edges, s, pointsFollowed ? &level->keptEdgeS : nullptr, level->keptS);
            }
            assert(s >= k || itS == std::next(loop.edges.begin(), static_cast<std::ptrdiff_t>(s)));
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
            if (!diagonalCrosses(positions, ring, level->blocks.blocks(), s, sub.edges.size(), x, Q->vertex1)) {
                break;
            }
        }

        // 5. The diagonal joins the loop after S, its reverse closes the
        // sub-polygon; both records belong to the Clipper.
        connect_edge* diagonal = newDiagonal(diagonalRecords_, numDiagonals, x, Q->vertex1);
        connect_edge* reverse = newDiagonal(diagonalRecords_, numDiagonals, Q->vertex1, x);
        if (capWatch_ != CapWatch::Off) {
            noteDiagonalEnd(x);
            noteDiagonalEnd(Q->vertex1);
        }
        loop.edges.insert(std::next(itS), diagonal);
        level->blocksFollow =
            level->blocks.follow(ring.size(), s, sub.edges.size(), positions[x], positions[Q->vertex1]);
        followDiagonal(ring, s, sub.edges.size(), {x, Q->vertex1});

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
            level->keptX = X;
            level->keptS = s;
            level->keptEdgeS = itS;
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
    if (capWatch_ == CapWatch::Lost) {
        // A drop it held is taken back: the loop is capped again from the
        // start (ClipperBuildCaps.cpp).
        capLossTakenBack_ = true;
        return;
    }
    // No diagonal was found: the faces made so far are discarded and the
    // whole loop is capped by ear clipping instead of leaving a hole.
    dropFacesFrom(facesBefore);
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
