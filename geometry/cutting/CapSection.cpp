#include "geometry/cutting/CapSection.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "geometry/cutting/CyclicIndex.h"
#include "geometry/cutting/PairCountTable.h"

// Named rather than anonymous: unity builds put several sources in one unit.
namespace cap_section {

using Mgc::MgcVector3;

// Room (entries) a scratch list kept on the thread between sections may keep
// (as much as the table of edge pairs keeps); a section that grew one past it
// gives the room back.
constexpr std::size_t kKeptScratchRoom = PairCountTable::kKeptPairs;

struct Point2 {
    double x;
    double y;
};

inline Point2 minus(const Point2& a, const Point2& b)
{
    return {a.x - b.x, a.y - b.y};
}

inline double cross(const Point2& a, const Point2& b)
{
    return a.x * b.y - a.y * b.x;
}

inline double length(const Point2& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// Twice the signed area of (a, b, c): positive when they turn counter-
// clockwise.
inline double orient(const Point2& a, const Point2& b, const Point2& c)
{
    return cross(minus(b, a), minus(c, a));
}

// The section's points in the plane of the normal, with the rounding bound
// of the orientation tests: coordinates of magnitude up to `reach` carry an
// error of a few units in the last place, so an orientation below
// kRoundingSlack * reach * (edge lengths) is no evidence of a turn.
class PlaneFrame {
public:
    PlaneFrame(const MgcVector3* positions, const MgcVector3& normal) : positions_(positions)
    {
        w_ = Mgc::Unitized(normal);
        MgcVector3 v;
        MgcVector3::GenerateOrthonormalBasis(u_, v, w_, true);
        v_ = w_.Cross(u_);  // (u, v, w) right-handed: counter-clockwise about w
    }
    // Makes room for the vertices up to `highest`: each is projected on
    // first use and kept.
    void reserve(std::uint32_t highest)
    {
        if (highest >= cache_.size()) {
            cache_.resize(static_cast<std::size_t>(highest) + 1);
            known_.resize(static_cast<std::size_t>(highest) + 1, 0);
        }
    }
    const MgcVector3* positions() const { return positions_; }
    Point2 at(std::uint32_t vertex) const
    {
        if (vertex < known_.size() && known_[vertex] != 0)
            return cache_[vertex];
        const Point2 p{positions_[vertex].Dot(u_), positions_[vertex].Dot(v_)};
        reach_ = std::max({reach_, std::fabs(p.x), std::fabs(p.y)});
        if (vertex < known_.size()) {
            cache_[vertex] = p;
            known_[vertex] = 1;
        }
        return p;
    }
    // Below this a turn of (a, b, c) is not told from a straight line.
    double turnSlack(const Point2& a, const Point2& b, const Point2& c) const
    {
        return kRoundingSlack * reach_ * (length(minus(b, a)) + length(minus(c, b)) + length(minus(c, a)));
    }
    // A bound at least as large as turnSlack(a, b, c) as computed, without
    // square roots: each length is at most the sum of its components' sizes
    // (the factor covers the rounding of both, the added term a square in
    // the subnormal range). Meaningful for finite points only.
    double turnSlackBound(const Point2& a, const Point2& b, const Point2& c) const
    {
        const double sum = std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + (std::fabs(c.x - b.x) + std::fabs(c.y - b.y)) +
                           (std::fabs(c.x - a.x) + std::fabs(c.y - a.y));
        return kRoundingSlack * reach_ * (sum * (1.0 + 1e-9) + 1e-160);
    }
    double reach() const { return reach_; }

    static constexpr double kRoundingSlack = 1024.0 * DBL_EPSILON;

private:
    const MgcVector3* positions_;
    MgcVector3 u_, v_, w_;
    mutable std::vector<Point2> cache_;
    mutable std::vector<char> known_;
    mutable double reach_ = 0.0;
};

constexpr double kTwoPi = 6.283185307179586;

// Angle swept clockwise from direction a to direction b, in (0, 2 pi].
double clockwiseAngle(const Point2& a, const Point2& b)
{
    double angle = std::atan2(a.y, a.x) - std::atan2(b.y, b.x);
    while (angle <= 0.0)
        angle += kTwoPi;
    while (angle > kTwoPi)
        angle -= kTwoPi;
    return angle;
}

double signedArea2(const std::vector<std::uint32_t>& loop, const PlaneFrame& frame)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k)
        sum += cross(frame.at(loop[k]), frame.at(loop[(k + 1) % loop.size()]));
    return sum;
}

// Crossing-number test (Shimrat 1962, half-open edges).
bool insideLoop(const Point2& p, const std::vector<std::uint32_t>& loop, const PlaneFrame& frame)
{
    bool inside = false;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const Point2 a = frame.at(loop[k]);
        const Point2 b = frame.at(loop[(k + 1) % loop.size()]);
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x)
                inside = !inside;
        }
    }
    return inside;
}

// The boundary edges after opposite pairs cancel, in the order of their
// first appearance.
std::vector<SectionEdge> netEdges(const std::vector<SectionEdge>& edges)
{
    // Each pair of ends (lower first) summed, +1 per edge running up.
    PairCountTable table(edges.size());
    for (const SectionEdge& e : edges) {
        if (e.from == e.to)
            continue;
        const auto [lo, hi] = std::minmax(e.from, e.to);
        table.add(PairCountTable::pairKey(lo, hi), e.from < e.to ? 1 : -1);
    }
    std::vector<SectionEdge> out;
    table.visit([&out](std::uint64_t key, int count) {
        const std::uint32_t lo = PairCountTable::lowerOf(key);
        const std::uint32_t hi = PairCountTable::higherOf(key);
        for (int k = 0; k < std::abs(count); ++k)
            out.push_back(count > 0 ? SectionEdge{lo, hi} : SectionEdge{hi, lo});
    });
    return out;
}

// Splits the boundary into loops. At every vertex the walk leaves by the
// first outgoing edge clockwise from the edge it came in by, which keeps it
// on the side of its own material where several loops meet. False when a
// walk finds no way on or runs into an edge of another loop.
bool traceLoops(const std::vector<SectionEdge>& edges, const PlaneFrame& frame,
                std::vector<std::vector<std::uint32_t>>& loops)
{
    // The edges leaving each vertex, in edge order: (start, edge) sorted.
    // Kept on this thread between sections.
    thread_local std::vector<std::pair<std::uint32_t, std::size_t>> outgoing;
    if (outgoing.capacity() > kKeptScratchRoom && edges.size() <= kKeptScratchRoom)
        std::vector<std::pair<std::uint32_t, std::size_t>>().swap(outgoing);
    outgoing.clear();
    for (std::size_t i = 0; i < edges.size(); ++i)
        outgoing.emplace_back(edges[i].from, i);
    std::sort(outgoing.begin(), outgoing.end());
    auto nextOf = [&](std::size_t e) -> std::ptrdiff_t {
        const std::uint32_t at = edges[e].to;
        auto it = std::lower_bound(outgoing.begin(), outgoing.end(), std::pair<std::uint32_t, std::size_t>(at, 0));
        if (it == outgoing.end() || it->first != at)
            return -1;
        // The only edge leaving the vertex is taken whatever its angle.
        if (std::next(it) == outgoing.end() || std::next(it)->first != at)
            return static_cast<std::ptrdiff_t>(it->second);
        const Point2 back = minus(frame.at(edges[e].from), frame.at(edges[e].to));
        std::ptrdiff_t best = -1;
        double bestAngle = 0.0;
        for (; it != outgoing.end() && it->first == at; ++it) {
            const std::size_t candidate = it->second;
            const Point2 out = minus(frame.at(edges[candidate].to), frame.at(edges[candidate].from));
            const double angle = clockwiseAngle(back, out);
            if (best < 0 || angle < bestAngle) {
                best = static_cast<std::ptrdiff_t>(candidate);
                bestAngle = angle;
            }
        }
        return best;
    };
    std::vector<char> used(edges.size(), 0);
    for (std::size_t start = 0; start < edges.size(); ++start) {
        if (used[start])
            continue;
        std::vector<std::uint32_t> loop;
        std::size_t e = start;
        for (std::size_t steps = 0;; ++steps) {
            if (steps > edges.size() || used[e])
                return false;
            used[e] = 1;
            loop.push_back(edges[e].from);
            const std::ptrdiff_t next = nextOf(e);
            if (next < 0)
                return false;
            if (static_cast<std::size_t>(next) == start)
                break;
            e = static_cast<std::size_t>(next);
        }
        loops.push_back(std::move(loop));
    }
    return true;
}

// True when segment p-q touches segment a-b (a shared end excepted by the
// caller), within the rounding slack.
bool segmentsTouch(const Point2& p, const Point2& q, const Point2& a, const Point2& b, const PlaneFrame& frame)
{
    const double d1 = orient(p, q, a), d2 = orient(p, q, b);
    const double d3 = orient(a, b, p), d4 = orient(a, b, q);
    const double s1 = frame.turnSlack(p, q, a), s2 = frame.turnSlack(p, q, b);
    const double s3 = frame.turnSlack(a, b, p), s4 = frame.turnSlack(a, b, q);
    const bool apart = (d1 > s1 && d2 > s2) || (d1 < -s1 && d2 < -s2) || (d3 > s3 && d4 > s4) || (d3 < -s3 && d4 < -s4);
    if (apart)
        return false;
    // Not clearly on one side: either a crossing, or collinear within the
    // slack, in which case the segments touch when their extents overlap.
    const bool collinear = std::fabs(d1) <= s1 && std::fabs(d2) <= s2;
    if (!collinear)
        return true;
    const Point2 dir = minus(q, p);
    const double t0 = (a.x - p.x) * dir.x + (a.y - p.y) * dir.y;
    const double t1 = (b.x - p.x) * dir.x + (b.y - p.y) * dir.y;
    const double len2 = dir.x * dir.x + dir.y * dir.y;
    return std::max(t0, t1) >= 0.0 && std::min(t0, t1) <= len2;
}

// Joins the hole into the ring through a bridge from its rightmost vertex
// to the nearest ring vertex it can see (Eberly 2002), walking the hole in
// its own (clockwise) direction. False when no bridge is free.
bool bridgeHole(std::vector<std::uint32_t>& ring, const std::vector<std::uint32_t>& hole,
                const std::vector<const std::vector<std::uint32_t>*>& otherHoles, const PlaneFrame& frame)
{
    std::size_t j = 0;
    for (std::size_t k = 1; k < hole.size(); ++k)
        if (frame.at(hole[k]).x > frame.at(hole[j]).x)
            j = k;
    const std::uint32_t M = hole[j];
    const Point2 m = frame.at(M);
    std::vector<std::size_t> candidates(ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k)
        candidates[k] = k;
    auto distance2 = [&](std::size_t k) {
        const Point2 d = minus(frame.at(ring[k]), m);
        return d.x * d.x + d.y * d.y;
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return distance2(a) < distance2(b); });
    auto blocks = [&](const std::vector<std::uint32_t>& loop, std::uint32_t V, const Point2& v) {
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const std::uint32_t a = loop[k], b = loop[(k + 1) % loop.size()];
            if (a == V || b == V || a == M || b == M)
                continue;
            if (segmentsTouch(m, v, frame.at(a), frame.at(b), frame))
                return true;
        }
        return false;
    };
    for (std::size_t k : candidates) {
        const std::uint32_t V = ring[k];
        if (V == M)
            continue;
        const Point2 v = frame.at(V);
        if (blocks(ring, V, v) || blocks(hole, V, v))
            continue;
        bool free = true;
        for (const auto* other : otherHoles)
            if (blocks(*other, V, v)) {
                free = false;
                break;
            }
        if (!free)
            continue;
        const Point2 mid{0.5 * (m.x + v.x), 0.5 * (m.y + v.y)};
        if (!insideLoop(mid, ring, frame) || insideLoop(mid, hole, frame))
            continue;
        std::vector<std::uint32_t> spliced(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        for (std::size_t t = 0; t <= hole.size(); ++t)
            spliced.push_back(hole[(j + t) % hole.size()]);
        spliced.push_back(V);
        spliced.insert(spliced.end(), ring.begin() + static_cast<std::ptrdiff_t>(k) + 1, ring.end());
        ring.swap(spliced);
        return true;
    }
    return false;
}

// A ring corner in the list of corners by x: its point (y not a number once
// the corner is cut off, so that no box holds it, until the list is next
// packed: see forgetByX) and its position in the ring.
struct ByX {
    double x;
    double y;
    std::size_t k;
};

// The working lists of one ear clipping, kept on the thread from one ring to
// the next (a section is capped after most cuts) and given back when a ring
// larger than kKeptScratchRoom corners has used them.
struct EarClipperRoom {
    std::vector<Point2> at;
    std::vector<std::size_t> prev, next;
    std::vector<int> turn;
    std::vector<std::ptrdiff_t> ear;
    std::vector<std::vector<std::size_t>> blocked;
    std::vector<ByX> byX;
    std::vector<std::size_t> placeByX;
    std::vector<std::uint64_t> besideStraight;

    void trim()
    {
        if (at.capacity() > kKeptScratchRoom)
            *this = EarClipperRoom();
    }
};

// Ear clipping of a (weakly) simple counter-clockwise ring. An ear is a
// strictly convex corner whose triangle holds no other ring vertex, on its
// sides included (a vertex on the new diagonal would be a T-junction);
// repeated vertices of bridges are not counted against their own ears.
//
// Each pass cuts off the first ear in ring order, preferring ears beside a
// corner on a straight run. The ring is a doubly linked list over the
// corners in their first order, so ring order is the order of the corners'
// first positions with the cut corners left out. What a pass learns is kept
// for the next: cutting off a corner changes the turns and triangles of its
// two neighbours only; a corner that was no ear stays none while the ring
// vertex found in its triangle is still there (cutting only shrinks the set
// of other vertices, so an ear also stays an ear); and the corners before
// the ear a pass found stay no ears unless one of these changes reaches
// them, so the next search starts at the first corner that changed.
class EarClipper {
public:
    // The working lists are taken from `room` and given back when done.
    // `reversed`: the triangles are written the other way round (each is
    // judged for area as it is written).
    EarClipper(const std::vector<std::uint32_t>& ring, const PlaneFrame& frame, EarClipperRoom& room, bool reversed)
        : ring_(ring), frame_(frame), room_(room), reversed_(reversed)
    {
        swapRoom();
        const std::size_t n = ring.size();
        at_.resize(n);
        prev_.resize(n);
        next_.resize(n);
        turn_.resize(n);
        ear_.assign(n, kUnknown);
        // Lists kept from an earlier ring are emptied, their room kept.
        blocked_.resize(n);
        for (std::vector<std::size_t>& list : blocked_)
            list.clear();
        byX_.clear();
        bool finite = std::isfinite(frame.reach());
        for (std::size_t k = 0; k < n; ++k) {
            at_[k] = frame.at(ring[k]);
            prev_[k] = k == 0 ? n - 1 : k - 1;
            next_[k] = nextCorner(k, n);
            finite = finite && std::isfinite(at_[k].x) && std::isfinite(at_[k].y);
        }
        bounded_ = finite;
        const double reach = frame.reach();
        if (bounded_ && reach > kSmallestReach && reach < kLargestReach) {
            byX_.resize(n);
            for (std::size_t k = 0; k < n; ++k)
                byX_[k] = {at_[k].x, at_[k].y, k};
            // By x, ties by ring position (every x is finite here).
            std::sort(byX_.begin(), byX_.end(),
                      [](const ByX& l, const ByX& r) { return l.x < r.x || (!(r.x < l.x) && l.k < r.k); });
            placeByX_.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                placeByX_[byX_[i].k] = i;
        }
        for (std::size_t k = 0; k < n; ++k) {
            turn_[k] = turnAt(k);
            straight_ += turn_[k] == 0 ? 1 : 0;
        }
        besideStraight_.assign((n + 63) / 64, 0);
        for (std::size_t k = 0; k < n; ++k)
            markBesideStraight(k);
        count_ = n;
    }

    ~EarClipper() { swapRoom(); }
    EarClipper(const EarClipper&) = delete;
    EarClipper& operator=(const EarClipper&) = delete;

    bool clip(std::vector<std::vector<std::uint32_t>>& triangles)
    {
        if (count_ < 3)
            return false;
        while (count_ > 3) {
            // A corner on a straight run is never an ear tip; it must become
            // the corner of an ear next to it while a turning corner is left,
            // or the last triangle would be flat. Ears beside such a corner
            // go first.
            // Ring order from the head is index order (the head is the
            // first corner left), so the corners beside a straight run are
            // met in ring order in the bit list.
            std::size_t chosen = kNone;
            for (std::size_t w = 0; straight_ > 0 && w < besideStraight_.size() && chosen == kNone; ++w)
                for (std::uint64_t bits = besideStraight_[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    if (isEar(c)) {
                        chosen = c;
                        break;
                    }
                }
            if (chosen == kNone) {
                // Every corner before resume_ is known to be no ear.
                std::size_t k = resume_;
                do {
                    if (isEar(k))
                        chosen = k;
                    k = next_[k];
                } while (chosen == kNone && k != head_);
                if (chosen == kNone)
                    return false;
                resume_ = chosen;
            }
            triangles.push_back({ring_[prev_[chosen]], ring_[chosen], ring_[next_[chosen]]});
            cutOff(chosen);
        }
        if (turn_[next_[head_]] <= 0 || flatInCap(next_[head_]))
            return false;
        triangles.push_back({ring_[head_], ring_[next_[head_]], ring_[next_[next_[head_]]]});
        return true;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // ear_ entries: not yet known, an ear, or the position of a ring vertex
    // inside the corner's triangle.
    static constexpr std::ptrdiff_t kUnknown = -2;
    static constexpr std::ptrdiff_t kEar = -1;
    // Nothing in its triangle, but the triangle is too thin to keep: no ear
    // until a neighbour is cut off (which makes the entry unknown again).
    static constexpr std::ptrdiff_t kFlat = -3;
    // The blocker box is used for reaches in this range (its bounds neither
    // underflow nor overflow) and when it is narrower than this many times
    // the triangle's extent.
    static constexpr double kSmallestReach = 1e-100;
    static constexpr double kLargestReach = 1e100;
    static constexpr double kWidestSpread = 1e6;
    // The x order is packed only once this many of its entries are cut off.
    static constexpr std::size_t kPackedAfter = 32;

    // Takes the working lists from the room, or gives them back.
    void swapRoom()
    {
        at_.swap(room_.at);
        prev_.swap(room_.prev);
        next_.swap(room_.next);
        turn_.swap(room_.turn);
        ear_.swap(room_.ear);
        blocked_.swap(room_.blocked);
        byX_.swap(room_.byX);
        placeByX_.swap(room_.placeByX);
        besideStraight_.swap(room_.besideStraight);
    }

    int turnAt(std::size_t k) const
    {
        const Point2 a = at_[prev_[k]], b = at_[k], c = at_[next_[k]];
        const double t = orient(a, b, c);
        const double slack = frame_.turnSlack(a, b, c);
        return t > slack ? 1 : (t < -slack ? -1 : 0);
    }

    void setTurn(std::size_t k)
    {
        straight_ -= turn_[k] == 0 ? 1 : 0;
        turn_[k] = turnAt(k);
        straight_ += turn_[k] == 0 ? 1 : 0;
    }

    // Whether corner k (not cut off) has a neighbour on a straight run,
    // set in its bit of besideStraight_.
    void markBesideStraight(std::size_t k)
    {
        const std::uint64_t bit = std::uint64_t{1} << (k % 64);
        if (turn_[prev_[k]] == 0 || turn_[next_[k]] == 0)
            besideStraight_[k / 64] |= bit;
        else
            besideStraight_[k / 64] &= ~bit;
    }

    // orient(a, b, p) >= -turnSlack(a, b, p), deciding the clear cases
    // without the slack's square roots: a non-negative orientation always
    // passes, one below minus a bound of the slack never does.
    bool notRightOf(const Point2& a, const Point2& b, const Point2& p) const
    {
        const double o = orient(a, b, p);
        if (bounded_) {
            if (o >= 0.0)
                return true;
            if (o < -frame_.turnSlackBound(a, b, p))
                return false;
        }
        return o >= -frame_.turnSlack(a, b, p);
    }

    // A box that holds every point p passing the three tests of
    // blockerOf for the triangle (a, b, c); false when none is found
    // narrower than the whole ring. The triangle's barycentric coordinates
    // of such a p are each at least -T_e / A, with A twice the triangle's
    // area and T_e a bound of that edge's slack plus the orientation's
    // rounding (every coordinate is within the reach R, so every difference
    // within 2R); p then lies within M = sum(T_e) / A times the triangle's
    // extent beyond it on each axis. Each bound is taken twice over.
    bool blockerBox(const Point2& a, const Point2& b, const Point2& c, Point2& lo, Point2& hi) const
    {
        const double reach = frame_.reach();
        const double rounding = 64.0 * DBL_EPSILON * reach * reach;
        auto edgeBound = [&](const Point2& p, const Point2& q) {
            const double l1 = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
            return 2.0 * (PlaneFrame::kRoundingSlack * reach * (l1 + 8.0 * reach) + rounding);
        };
        const double area = orient(a, b, c) - rounding;
        if (!(area > 0.0))
            return false;
        const double spread = 2.0 * (edgeBound(a, b) + edgeBound(b, c) + edgeBound(c, a)) / area;
        if (!(spread < kWidestSpread))
            return false;
        const double pad = 1e-12 * reach;
        lo = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})};
        hi = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})};
        const double mx = 2.0 * spread * (hi.x - lo.x) + pad, my = 2.0 * spread * (hi.y - lo.y) + pad;
        lo = {lo.x - mx, lo.y - my};
        hi = {hi.x + mx, hi.y + my};
        return true;
    }

    // Bounds of turnSlackBound(p, q, x) for one edge p-q of a triangle and
    // every point x in its blocker box (lo, hi), which holds p and q: each
    // of |x - p| and |x - q| summed over the axes is at most the box's
    // width plus its height, and rounding moves neither sum by a part in
    // 1e-9 of it (taken as 1e-6). An orientation below minus such a bound
    // is below minus the slack, so the point is right of the edge.
    struct EdgeRejects {
        double ab, bc, ca;
    };
    EdgeRejects edgeRejects(const Point2& a, const Point2& b, const Point2& c, const Point2& lo, const Point2& hi) const
    {
        const double across = 2.0 * ((hi.x - lo.x) + (hi.y - lo.y));
        auto bound = [&](const Point2& p, const Point2& q) {
            const double sum = std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + across;
            return PlaneFrame::kRoundingSlack * frame_.reach() * (sum * (1.0 + 1e-6) + 1e-160);
        };
        return {bound(a, b), bound(b, c), bound(c, a)};
    }

    // blocks for a point of the blocker box, given the box's edge bounds:
    // a point clearly right of an edge is told without its slack.
    bool blocksInBox(std::size_t o, std::uint32_t ia, std::uint32_t ib, std::uint32_t ic, const Point2& a,
                     const Point2& b, const Point2& c, const EdgeRejects& rejects) const
    {
        const std::uint32_t id = ring_[o];
        if (id == ia || id == ib || id == ic)
            return false;
        const Point2 p = at_[o];
        if (orient(a, b, p) < -rejects.ab || orient(b, c, p) < -rejects.bc || orient(c, a, p) < -rejects.ca)
            return false;
        return notRightOf(a, b, p) && notRightOf(b, c, p) && notRightOf(c, a, p);
    }

    bool blocks(std::size_t o, std::uint32_t ia, std::uint32_t ib, std::uint32_t ic, const Point2& a, const Point2& b,
                const Point2& c) const
    {
        const std::uint32_t id = ring_[o];
        if (id == ia || id == ib || id == ic)
            return false;
        const Point2 p = at_[o];
        return notRightOf(a, b, p) && notRightOf(b, c, p) && notRightOf(c, a, p);
    }

    // A ring vertex (other than the corner's own three) in the triangle of
    // corner k, or kEar. Only vertices in the triangle's blocker box are
    // looked at when there is one.
    std::ptrdiff_t blockerOf(std::size_t k) const
    {
        const std::size_t pa = prev_[k], pc = next_[k];
        const std::uint32_t ia = ring_[pa], ib = ring_[k], ic = ring_[pc];
        const Point2 a = at_[pa], b = at_[k], c = at_[pc];
        Point2 lo, hi;
        if (!byX_.empty() && blockerBox(a, b, c, lo, hi)) {
            // The vertex that blocked the last corner looked at often blocks
            // this one too (neighbouring corners, a long reflex run): any
            // vertex in the triangle will do, as the corner is no ear either
            // way.
            const std::size_t hint = lastBlocker_;
            if (hint != kNone && placeByX_[hint] != kNone && !std::isnan(byX_[placeByX_[hint]].y) &&
                blocks(hint, ia, ib, ic, a, b, c))
                return static_cast<std::ptrdiff_t>(hint);
            auto it = std::lower_bound(byX_.begin(), byX_.end(), lo.x,
                                       [](const ByX& entry, double x) { return entry.x < x; });
            const EdgeRejects rejects = edgeRejects(a, b, c, lo, hi);
            // Corners cut off fail the y test: their y is not a number, and
            // every comparison with it is false (the tree never builds with
            // finite-only maths).
            for (; it != byX_.end() && it->x <= hi.x; ++it)
                if (it->y >= lo.y && it->y <= hi.y && blocksInBox(it->k, ia, ib, ic, a, b, c, rejects)) {
                    lastBlocker_ = it->k;
                    return static_cast<std::ptrdiff_t>(it->k);
                }
            return kEar;
        }
        std::size_t o = head_;
        for (std::size_t s = 0; s < count_; ++s, o = next_[o])
            if (blocks(o, ia, ib, ic, a, b, c))
                return static_cast<std::ptrdiff_t>(o);
        return kEar;
    }

    bool isEar(std::size_t k)
    {
        if (turn_[k] <= 0)
            return false;
        if (ear_[k] == kUnknown) {
            ear_[k] = blockerOf(k);
            if (ear_[k] >= 0)
                blocked_[static_cast<std::size_t>(ear_[k])].push_back(k);
            else if (flatInCap(k))
                ear_[k] = kFlat;
        }
        return ear_[k] == kEar;
    }

    // Whether the triangle of corner k, as it would be written, has no area
    // by the measure its cap is checked with (kFlatCapRatio): a long
    // triangle can turn clearly in the plane and still be that thin. Such a
    // corner is no ear while its neighbours stay.
    bool flatInCap(std::size_t k) const
    {
        const std::uint32_t corners[3] = {ring_[reversed_ ? next_[k] : prev_[k]], ring_[k],
                                          ring_[reversed_ ? prev_[k] : next_[k]]};
        const MgcVector3* positions = frame_.positions();
        // Cheap first: the squared perimeter is at most three times the sum
        // of the squared sides, so a cross product well above that bound
        // (a margin for rounding) is no flat triangle. Only near-flat ones
        // are measured as the cap check measures them.
        const MgcVector3 u = positions[corners[1]] - positions[corners[0]];
        const MgcVector3 v = positions[corners[2]] - positions[corners[0]];
        const double sides = u.SquaredLength() + v.SquaredLength() + (v - u).SquaredLength();
        if (u.Cross(v).Length() > 4.0 * kFlatCapRatio * sides)
            return false;
        return hasNoArea(corners, 3, positions);
    }

    // Takes corner k out of the x order: its y is made not a number, so
    // that every box test fails on it. Once an eighth of the entries are
    // such (and at least kPackedAfter), the list is packed down to the
    // corners left, in the same order: a search then meets the same corners
    // in the same order, only without the ones cut off, and finds the same
    // blocker.
    void forgetByX(std::size_t k)
    {
        byX_[placeByX_[k]].y = std::numeric_limits<double>::quiet_NaN();
        ++cutByX_;
        if (cutByX_ < kPackedAfter || 8 * cutByX_ <= byX_.size())
            return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < byX_.size(); ++i) {
            const ByX entry = byX_[i];
            if (std::isnan(entry.y)) {
                placeByX_[entry.k] = kNone;
                continue;
            }
            placeByX_[entry.k] = kept;
            byX_[kept++] = entry;
        }
        byX_.resize(kept);
        cutByX_ = 0;
    }

    // Ring order is index order from the head: the earlier of two corners.
    std::size_t earlier(std::size_t a, std::size_t b) const { return a < b ? a : b; }

    void cutOff(std::size_t k)
    {
        const std::size_t p = prev_[k], q = next_[k];
        next_[p] = q;
        prev_[q] = p;
        if (head_ == k)
            head_ = q;
        if (!byX_.empty())
            forgetByX(k);
        --count_;
        setTurn(p);
        setTurn(q);
        // A corner's bit depends on its neighbours' turns. Only p and q
        // changed turn and neighbours, so only they and the corners on their
        // outer sides can change bit; k's goes.
        besideStraight_[k / 64] &= ~(std::uint64_t{1} << (k % 64));
        markBesideStraight(p);
        markBesideStraight(q);
        markBesideStraight(prev_[p]);
        markBesideStraight(next_[q]);
        ear_[p] = kUnknown;
        ear_[q] = kUnknown;
        std::size_t first = earlier(p, q);
        // Corners whose triangle held k (entries of corners recomputed since
        // are stale and skipped).
        const std::ptrdiff_t gone = static_cast<std::ptrdiff_t>(k);
        for (std::size_t o : blocked_[k])
            if (ear_[o] == gone) {
                ear_[o] = kUnknown;
                first = earlier(first, o);
            }
        blocked_[k].clear();
        resume_ = resume_ == k ? first : earlier(resume_, first);
    }

    const std::vector<std::uint32_t>& ring_;
    const PlaneFrame& frame_;
    EarClipperRoom& room_;
    bool reversed_ = false;
    std::vector<Point2> at_;
    std::vector<std::size_t> prev_, next_;
    std::vector<int> turn_;
    std::vector<std::ptrdiff_t> ear_;
    std::vector<std::vector<std::size_t>> blocked_;  // corners whose triangle holds the vertex
    std::vector<ByX> byX_;                           // corners by x (empty: no blocker boxes)
    std::vector<std::size_t> placeByX_;              // each corner's place in byX_ (kNone once packed out)
    std::vector<std::uint64_t> besideStraight_;      // bit k: corner k is left and beside a straight run
    std::size_t head_ = 0;
    std::size_t resume_ = 0;
    std::size_t count_ = 0;
    std::size_t straight_ = 0;                 // corners with no turn
    mutable std::size_t lastBlocker_ = kNone;  // the vertex the last box search found
    std::size_t cutByX_ = 0;                   // entries of byX_ cut off since it was last packed
    bool bounded_ = false;                     // every point finite: the slack bound holds
};

bool clipEars(const std::vector<std::uint32_t>& ring, const PlaneFrame& frame,
              std::vector<std::vector<std::uint32_t>>& triangles, bool reversed)
{
    thread_local EarClipperRoom room;
    bool clipped = false;
    {
        EarClipper clipper(ring, frame, room, reversed);
        clipped = clipper.clip(triangles);
    }
    room.trim();
    return clipped;
}

// A simple ring without reflex corners and without repeated vertices.
bool turnsOneWay(const std::vector<std::uint32_t>& ring, const PlaneFrame& frame)
{
    std::vector<std::uint32_t> sorted = ring;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return false;
    const std::size_t n = ring.size();
    bool anyTurn = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = frame.at(ring[(i + n - 1) % n]), b = frame.at(ring[i]), c = frame.at(ring[(i + 1) % n]);
        const double turn = orient(a, b, c);
        const double slack = frame.turnSlack(a, b, c);
        if (turn < -slack)
            return false;
        // A corner that turns back on itself is not a corner of a convex
        // polygon even though its turn is zero.
        if (turn <= slack && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0.0)
            return false;
        anyTurn = anyTurn || turn > slack;
    }
    return anyTurn;
}

}  // namespace cap_section

bool triangulateSection(const std::vector<SectionEdge>& edges, const Mgc::MgcVector3* positions,
                        const Mgc::MgcVector3& normal, std::vector<std::vector<std::uint32_t>>& polygons)
{
    using namespace cap_section;
    polygons.clear();
    const std::vector<SectionEdge> boundary = netEdges(edges);
    if (boundary.empty() || positions == nullptr)
        return false;
    PlaneFrame frame(positions, normal);
    std::uint32_t highest = 0;
    for (const SectionEdge& e : boundary)
        highest = std::max({highest, e.from, e.to});
    frame.reserve(highest);
    for (const SectionEdge& e : boundary) {
        frame.at(e.from);
        frame.at(e.to);
    }
    std::vector<std::vector<std::uint32_t>> loops;
    if (!traceLoops(boundary, frame, loops))
        return false;

    // Outer loops enclose their material counter-clockwise, holes clockwise.
    std::vector<double> area(loops.size());
    std::vector<std::size_t> outers, holes;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].size() < 3)
            return false;
        area[i] = signedArea2(loops[i], frame);
        double slack = 0.0;
        for (std::size_t k = 0; k < loops[i].size(); ++k)
            slack += frame.turnSlack(frame.at(loops[i][0]), frame.at(loops[i][k]),
                                     frame.at(loops[i][(k + 1) % loops[i].size()]));
        if (std::fabs(area[i]) <= slack)
            return false;
        (area[i] > 0.0 ? outers : holes).push_back(i);
    }

    // Each hole goes to the smallest outer loop around it.
    std::vector<std::vector<std::size_t>> holesOf(loops.size());
    for (std::size_t h : holes) {
        const std::vector<std::uint32_t>& hole = loops[h];
        std::ptrdiff_t container = -1;
        for (std::size_t o : outers) {
            if (area[o] <= -area[h])
                continue;
            const std::vector<std::uint32_t>& outer = loops[o];
            Point2 probe{0.0, 0.0};
            bool found = false;
            for (std::uint32_t v : hole)
                if (std::find(outer.begin(), outer.end(), v) == outer.end()) {
                    probe = frame.at(v);
                    found = true;
                    break;
                }
            if (!found) {
                const Point2 a = frame.at(hole[0]), b = frame.at(hole[1]);
                probe = {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
            }
            if (insideLoop(probe, outer, frame) && (container < 0 || area[o] < area[container]))
                container = static_cast<std::ptrdiff_t>(o);
        }
        if (container < 0) {
            // A hole in nothing: the boundary of a shell turned inside out
            // (a cavity cut on its own). Its cap runs the loop's own way.
            std::vector<std::uint32_t> ring(hole.rbegin(), hole.rend());
            std::vector<std::vector<std::uint32_t>> pieces;
            if (turnsOneWay(ring, frame))
                pieces.push_back(ring);
            else if (!clipEars(ring, frame, pieces, true))
                return false;
            for (std::vector<std::uint32_t>& piece : pieces) {
                std::reverse(piece.begin(), piece.end());
                polygons.push_back(std::move(piece));
            }
            continue;
        }
        holesOf[static_cast<std::size_t>(container)].push_back(h);
    }

    for (std::size_t o : outers) {
        std::vector<std::uint32_t> ring = loops[o];
        std::vector<std::size_t>& inner = holesOf[o];
        if (inner.empty() && turnsOneWay(ring, frame)) {
            polygons.push_back(ring);
            continue;
        }
        // Holes from the rightmost in, so that a bridge never has to cross
        // a hole still waiting for its own.
        auto rightmost = [&](std::size_t h) {
            double x = -DBL_MAX;
            for (std::uint32_t v : loops[h])
                x = std::max(x, frame.at(v).x);
            return x;
        };
        std::stable_sort(inner.begin(), inner.end(),
                         [&](std::size_t a, std::size_t b) { return rightmost(a) > rightmost(b); });
        for (std::size_t k = 0; k < inner.size(); ++k) {
            std::vector<const std::vector<std::uint32_t>*> waiting;
            for (std::size_t l = k + 1; l < inner.size(); ++l)
                waiting.push_back(&loops[inner[l]]);
            if (!bridgeHole(ring, loops[inner[k]], waiting, frame)) {
                polygons.clear();
                return false;
            }
        }
        if (!clipEars(ring, frame, polygons, false)) {
            polygons.clear();
            return false;
        }
    }
    return true;
}

bool hasThreeDistinctCorners(const std::uint32_t* corners, std::uint32_t count)
{
    if (count < 3)
        return false;
    if (corners[0] != corners[1] && corners[0] != corners[2] && corners[1] != corners[2])
        return true;
    std::uint32_t distinct = 0;
    for (std::uint32_t c = 0; c < count && distinct < 3; ++c) {
        bool seen = false;
        for (std::uint32_t e = 0; e < c && !seen; ++e)
            seen = corners[e] == corners[c];
        distinct += seen ? 0 : 1;
    }
    return distinct >= 3;
}

bool hasNoArea(const std::uint32_t* corners, std::uint32_t count, const Mgc::MgcVector3* positions)
{
    double perimeter = 0.0;
    for (std::uint32_t k = 0; k < count; ++k)
        perimeter += (positions[corners[nextCorner(k, count)]] - positions[corners[k]]).Length();
    return polygonAreaVector(corners, count, positions).Length() <= kFlatCapRatio * perimeter * perimeter;
}

Mgc::MgcVector3 polygonAreaVector(const std::uint32_t* corners, std::uint32_t count, const Mgc::MgcVector3* positions)
{
    // Edges (c, c + 1) in corner order, the closing edge last.
    NewellSum sum;
    if (count == 0)
        return sum.vector();
    const Mgc::MgcVector3* a = &positions[corners[0]];
    for (std::uint32_t c = 1; c < count; ++c) {
        const Mgc::MgcVector3* b = &positions[corners[c]];
        sum.add(*a, *b);
        a = b;
    }
    sum.add(*a, positions[corners[0]]);
    return sum.vector();
}
