#include "geometry/cutting/CapLoop.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "geometry/math/Constants.h"
#include "geometry/queries/Overlap.h"
#include "geometry/queries/SegmentCrossingScreen.h"

namespace {

// Crossing-number test of p against the polygon of a's vertex0 corners,
// projected onto the plane of n (Shimrat 1962, with the half-open edge rule).
bool insideByCrossings(const CapLoop& a, const Mgc::MgcVector3& p, const Mgc::MgcVector3& n,
                       const Mgc::MgcVector3* positions)
{
    Mgc::MgcVector3 u;
    Mgc::MgcVector3 v;
    Mgc::MgcVector3 w = Mgc::Unitized(n);
    Mgc::MgcVector3::GenerateOrthonormalBasis(u, v, w, true);
    const double px = p.Dot(u);
    const double py = p.Dot(v);
    bool inside = false;
    for (const connect_edge* e : a.edges) {
        const Mgc::MgcVector3& a0 = positions[e->vertex0];
        const Mgc::MgcVector3& a1 = positions[e->vertex1];
        const double x0 = a0.Dot(u);
        const double y0 = a0.Dot(v);
        const double x1 = a1.Dot(u);
        const double y1 = a1.Dot(v);
        if ((y0 > py) != (y1 > py)) {
            const double x = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
            if (px < x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

}  // namespace

void reverseCapEdge(connect_edge& e)
{
    std::swap(e.vertex0, e.vertex1);
    std::swap(e.uvAt0, e.uvAt1);
    std::swap(e.extraUvAt0, e.extraUvAt1);
}

connect_edge* newCapEdge(std::uint32_t from, std::uint32_t to, std::vector<std::unique_ptr<connect_edge>>& store)
{
    auto edge = std::make_unique<connect_edge>();
    *edge = connect_edge{};
    edge->vertex0 = from;
    edge->vertex1 = to;
    store.push_back(std::move(edge));
    return store.back().get();
}

bool loopsCross(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& /*n*/, const Mgc::MgcVector3* positions)
{
    if (a.closed == 0) {
        return false;
    }
    // Whether any pair crosses does not depend on the order the pairs are
    // looked at, so those the screens find apart are passed over. Consecutive
    // edges of b share a vertex, whose terms are made once.
    for (const connect_edge* ea : a.edges) {
        const Mgc::MgcVector3& a0 = positions[ea->vertex0];
        const Mgc::MgcVector3& a1 = positions[ea->vertex1];
        const SegmentCrossingScreen screen(a0, a1);
        SegmentCrossingScreen::Chain chain(screen);
        for (const connect_edge* eb : b.edges) {
            const Mgc::MgcVector3& b0 = positions[eb->vertex0];
            const Mgc::MgcVector3& b1 = positions[eb->vertex1];
            if (chain.clearlyApart(eb->vertex0, b0, eb->vertex1, b1) || screen.beyondAlongLine(b0, b1)) {
                continue;
            }
            if (segmentsIntersect(a0, a1, b0, b1)) {
                return true;
            }
        }
    }
    return false;
}

bool loopContainsLoop(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions)
{
    if (a.closed == 0 || a.edges.empty() || b.edges.empty() || a.numEdges == 0) {
        return false;
    }
    const Mgc::MgcVector3 p = positions[b.edges.front()->vertex0];
    Mgc::MgcVector3 c;
    for (const connect_edge* e : a.edges) {
        c += positions[e->vertex0];
    }
    c = c / static_cast<double>(a.numEdges);
    const connect_edge* e0 = a.edges.front();
    const Mgc::MgcVector3 e0Out = Mgc::Unitized((positions[e0->vertex1] - positions[e0->vertex0]).Cross(n));
    const double sigma = (c - positions[e0->vertex0]).Dot(e0Out) < zyk::kTolerance ? -1.0 : 1.0;
    bool allInside = true;
    for (const connect_edge* e : a.edges) {
        const Mgc::MgcVector3 out = Mgc::Unitized((positions[e->vertex1] - positions[e->vertex0]).Cross(n));
        if ((p - positions[e->vertex0]).Dot(out) * sigma < -zyk::kTolerance) {
            allInside = false;
            break;
        }
    }
    if (allInside) {
        return true;
    }
    // The side test holds only for convex loops: a hole inside a non-convex
    // outer loop is recognised by the crossing number, so that it is bridged
    // into the outer cap instead of being capped a second time on top of it.
    return insideByCrossings(a, p, n, positions);
}

void CapLoop::mergeHole(CapLoop& hole, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions,
                        std::vector<std::unique_ptr<connect_edge>>& store)
{
    if (edges.empty() || hole.edges.empty()) {
        return;
    }
    // 1. The closest pair of edges by their closest end pair; the first
    // minimum wins.
    CapEdgeList::iterator bestR = edges.end();
    CapEdgeList::iterator bestS = hole.edges.end();
    double best = 0.0;
    for (auto r = edges.begin(); r != edges.end(); ++r) {
        const Mgc::MgcVector3& r0 = positions[(*r)->vertex0];
        const Mgc::MgcVector3& r1 = positions[(*r)->vertex1];
        for (auto s = hole.edges.begin(); s != hole.edges.end(); ++s) {
            const Mgc::MgcVector3& s0 = positions[(*s)->vertex0];
            const Mgc::MgcVector3& s1 = positions[(*s)->vertex1];
            const double v = std::min({(s0 - r0).SquaredLength(), (s0 - r1).SquaredLength(), (s1 - r0).SquaredLength(),
                                       (s1 - r1).SquaredLength()});
            if (bestR == edges.end() || v < best) {
                best = v;
                bestR = r;
                bestS = s;
            }
        }
    }
    // 2. A hole running the same way as the outer loop is turned around. The
    // sense of each loop is that of its area vector about n (Newell's
    // method); comparing the sides of a's centroid against the first edge of
    // each loop decides wrongly for a hole that does not surround the
    // centroid, and the hole was then covered by the outer cap.
    auto areaAbout = [&](const CapEdgeList& list) {
        Mgc::MgcVector3 area;
        for (const connect_edge* e : list) {
            const Mgc::MgcVector3& a0 = positions[e->vertex0];
            const Mgc::MgcVector3& a1 = positions[e->vertex1];
            area += Mgc::MgcVector3((a0.y - a1.y) * (a0.z + a1.z), (a0.z - a1.z) * (a0.x + a1.x),
                                    (a0.x - a1.x) * (a0.y + a1.y));
        }
        return area.Dot(n);
    };
    if (areaAbout(edges) * areaAbout(hole.edges) > 0.0) {
        hole.edges.reverse();
        for (connect_edge* e : hole.edges) {
            reverseCapEdge(*e);
        }
    }

    // 3. Splice before r: bridge r.vertex0 -> s.vertex1, the hole from the
    // edge after s around to s, bridge s.vertex1 -> r.vertex0.
    connect_edge* r = *bestR;
    connect_edge* s = *bestS;
    edges.insert(bestR, newCapEdge(r->vertex0, s->vertex1, store));
    auto after = std::next(bestS);
    for (auto it = after; it != hole.edges.end(); ++it) {
        edges.insert(bestR, *it);
    }
    for (auto it = hole.edges.begin(); it != after; ++it) {
        edges.insert(bestR, *it);
    }
    edges.insert(bestR, newCapEdge(s->vertex1, r->vertex0, store));
    numEdges += hole.numEdges + 2;
    hole.edges.clear();
    hole.numEdges = 0;
}

void CapPoolIndex::reset(CapEdgeList& pool, connect_edge* table, std::uint32_t tableCount)
{
    for (std::uint32_t v : touched_) {
        heads_[v] = -1;
    }
    touched_.clear();
    entries_.clear();
    others_.clear();
    pool_ = &pool;
    indexed_ = tableCount > kScannedPool;
    found_ = nullptr;
    table_ = table;
    tableCount_ = indexed_ ? tableCount : 0;
    slots_.assign(tableCount_, Slot{});
    lastStamp_ = 0;
}

CapPoolIndex::Slot& CapPoolIndex::otherSlot(const connect_edge* e)
{
    for (auto& other : others_) {
        if (other.first == e) {
            return other.second;
        }
    }
    others_.emplace_back(e, Slot{});
    return others_.back().second;
}

void CapPoolIndex::file(std::uint32_t vertex, connect_edge* e, std::uint32_t stamp)
{
    if (vertex >= heads_.size()) {
        heads_.resize(static_cast<std::size_t>(vertex) + 1, -1);
    }
    if (heads_[vertex] < 0) {
        touched_.push_back(vertex);
    }
    entries_.push_back(Entry{e, stamp, heads_[vertex]});
    heads_[vertex] = static_cast<std::int32_t>(entries_.size() - 1);
}

void CapPoolIndex::enterAt(connect_edge* e, CapEdgeList::iterator at)
{
    const std::uint32_t stamp = ++lastStamp_;
    file(e->vertex0, e, stamp);
    if (e->vertex1 != e->vertex0) {
        file(e->vertex1, e, stamp);
    }
    Slot& slot = slotOf(e);
    slot.stamp = stamp;
    slot.at = at;
}

void CapPoolIndex::enter(connect_edge* e)
{
    if (indexed_) {
        enterAt(e, pool_->begin());
    }
}

void CapPoolIndex::enterFront(std::size_t count)
{
    if (!indexed_) {
        return;
    }
    auto it = std::next(pool_->begin(), static_cast<std::ptrdiff_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        --it;
        enterAt(*it, it);
    }
}

void CapPoolIndex::remove(connect_edge* e)
{
    if (!indexed_) {
        if (found_ == e) {
            pool_->erase(foundAt_);
        } else if (!pool_->empty() && pool_->front() == e) {
            pool_->pop_front();
        } else {
            pool_->remove(e);
        }
        found_ = nullptr;
        return;
    }
    Slot& slot = slotOf(e);
    slot.stamp = 0;
    pool_->erase(slot.at);
}
