#include "geometry/mesh/ConvexHull3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"
#include "geometry/mesh/ConvexHull3DMending.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Overlap.h"

// Incremental hull with a fixed point-choice rule, after the classic
// beneath-beyond construction (Kallay 1981; Preparata and Shamos 1985).
//
// Ordering rules that decide the result (and are kept exactly):
//  * the face list and the edge list behave as stacks: every new face or
//    edge goes to the front, and every scan runs front to back. Each face
//    and edge gets an increasing stamp when it is pushed, so "list order"
//    is descending stamp among the live records;
//  * the pending points run from the highest input index to the lowest;
//  * a pending point's score is its projection on the normal of the first
//    face (in list order) whose plane it lies more than 1e-5 in front of;
//    the highest score is added next, the first in pending order on a tie.
//
// The naive form rescans every pending point against every face at each
// step, which is cubic in the point count. Here each pending point caches
// the face it was first found in front of. Faces never move in the list and
// new faces are pushed in front of all old ones, so the first face in front
// of a point is either a face made since its last scan, or its cached face
// while that is alive, or else the first face behind the cached one: the
// same answer as the full rescan, read from the chain of faces each pending
// point keeps of those it lies in front of. Only the points
// whose cached face died and the points a k-d tree finds possibly in front
// of a new face are looked at again after a step; the others keep their face
// and score, and a tournament tree holds the best (one bookkeeping for
// both point choices, ConvexHull3DPendingPoints.cpp). The faces a new
// point sees are found by walking across neighbours from a face it lies in
// front of, checked against every other face it lies in front of (each
// pending point keeps them), or else through a grid of face normals (coarse
// for small inputs). Every filter is conservative and the exact tests decide,
// so the hull is the one the rule gives. Each triangle keeps the edge records
// of its three sides, so an edge is found through a face that has it instead
// of by a list walk; the coplanar merge reads an edge's faces from those
// sides too, and searches for them among the faces filed under one of its
// ends only where a merge has changed faces.

namespace convex_hull {

namespace {

// A workspace is kept for the thread's next build when its build made at
// most kKeptFaces faces and none of its indexes grew past kKeptSlots slots;
// else it gives its memory back. What counts is what the build wrote: room
// reserved ahead and never used is address space, not memory. Every build a
// kept workspace served stayed within both limits, so what it holds is
// bounded by one such build: measured at most about 15 MB per thread (points
// on a sphere, about 11,600 of them, the most that stay within the limits).
constexpr size_t kKeptFaces = size_t{1} << 16;
constexpr size_t kKeptSlots = size_t{1} << 18;

// Faces and edges a build makes per point added, a little above what a
// point adds on average (one face and one edge per side of the hole it
// opens, about six): room reserved for them is address space, not memory,
// until used.
// Reserved at most: past that the records grow as they come.
constexpr size_t kRecordsPerPoint = 7;
constexpr size_t kMostReservedRecords = size_t{1} << 20;

// Visible sets of up to this many triangles are joined up by comparing
// their sides directly (a point added to a hull of points spread over a
// sphere sees three or four).
constexpr size_t kFewVisible = 16;

// What a side of a large visible set is filed under once its edge has been
// taken down (no visible triangle has that index).
constexpr uint32_t kRemovedSide = PairIndex::kNone - 1;

}  // namespace

HullWorkspace* HullBuilder::acquireWorkspace()
{
    thread_local HullWorkspace shared;
    if (shared.inUse)
        return new HullWorkspace();
    shared.inUse = true;
    return &shared;
}

void HullBuilder::releaseWorkspace(HullWorkspace* ws)
{
    if (!ws->inUse) {  // a builder's own (only the thread's is marked in use)
        delete ws;
        return;
    }
    ws->inUse = false;
    const size_t slots = ws->visibleSides.slotCount();
    // The mark tables grow by doubling to what a build uses: at most twice
    // its faces, and more faces than that are not kept anyway.
    const size_t marks =
        std::max({ws->walkMarks.size(), ws->vertexMarks.size(), ws->vertexFaces.size(), ws->vertexEdges.size()});
    if (ws->faces.size() > kKeptFaces || slots > kKeptSlots || marks > 2 * kKeptFaces)
        *ws = HullWorkspace();
}

uint32_t HullBuilder::pushFace(uint32_t a, uint32_t b, uint32_t c, const MgcVector3& normal, const FaceSides& sides)
{
    const uint32_t s = static_cast<uint32_t>(faces_.size());
    const MgcVector3& corner = V_[a];
    // Written in place, field by field: a record built on the stack and
    // copied in 16-byte moves stalled the store forwarding on every face.
    FacePlane& plane = planes_.emplace_back();
    plane.normal = normal;
    plane.frontLevel = corner.Dot(normal) + tol_;
    plane.corner = corner;
    plane.alive = true;
    alive_.push_back(1);
    // Filled in place: a triangle's corners need no temporary to move from.
    faces_.emplace_back().idx.setTriangle(a, b, c);
    neighbours_.push_back({kNoFace, kNoFace, kNoFace});
    sideEdges_.push_back(sides);
    liveFaces_.push_back(s);
    ++numLiveFaces_;
    if (gridActive_)
        fileFace(s);
    return s;
}

void HullBuilder::killFace(uint32_t s)
{
    if (!live(s))
        return;
    if (logKills_)
        killed_.push_back(s);
    if (gridActive_)
        grid_->erase(s);
    planes_[s].alive = false;
    alive_[s] = 0;
    --numLiveFaces_;
}

void HullBuilder::compactLiveFaces()
{
    if (liveFaces_.size() < 64 || liveFaces_.size() < 2 * static_cast<size_t>(numLiveFaces_))
        return;
    size_t j = 0;
    for (uint32_t s : liveFaces_)
        if (live(s))
            liveFaces_[j++] = s;
    liveFaces_.resize(j);
}

void HullBuilder::reserveRecords()
{
    const size_t records = std::min(kRecordsPerPoint * static_cast<size_t>(count_) + 16, kMostReservedRecords);
    // Only a head start: a build that cannot have it grows its records as
    // they come instead.
    try {
        faces_.reserve(records);
        planes_.reserve(records);
        alive_.reserve(records);
        liveFaces_.reserve(records);
        neighbours_.reserve(records);
        sideEdges_.reserve(records);
        edges_.reserve(records);
    } catch (const std::bad_alloc&) {
    }
}

uint32_t HullBuilder::pushEdge(uint32_t a, uint32_t b)
{
    const uint32_t s = static_cast<uint32_t>(edges_.size());
    edges_.push_back({a, b, true});
    return s;
}

bool HullBuilder::build(int32_t simplex[4])
{
    faces_.clear();
    planes_.clear();
    alive_.clear();
    liveFaces_.clear();
    numLiveFaces_ = 0;
    edges_.clear();
    neighbours_.clear();
    sideEdges_.clear();
    linked_ = false;
    seenFromBehind_ = false;
    numVertices_ = 0;
    if (count_ < 3)
        return false;
    reserveRecords();

    const MgcVector3* P = points_;
    if (count_ == 3) {
        simplex[0] = 0;
        simplex[1] = 1;
        simplex[2] = 2;
    } else {
        int32_t s0 = 0;
        for (uint32_t i = 1; i < count_; ++i)
            if (P[i].x > P[s0].x)
                s0 = static_cast<int32_t>(i);
        int32_t s1 = -1;
        double best = -zyk::kFloatMax;
        for (uint32_t i = 0; i < count_; ++i) {
            const double d = (P[i] - P[s0]).SquaredLength();
            if (d > best) {
                best = d;
                s1 = static_cast<int32_t>(i);
            }
        }
        const MgcVector3 axis = P[s1] - P[s0];
        int32_t s2 = -1;
        best = zyk::kFloatMax;
        for (uint32_t i = 0; i < count_; ++i) {
            if ((P[i] - P[s0]).SquaredLength() < tolSquared_)
                continue;
            const double d = std::fabs((P[i] - P[s0]).Dot(axis));
            if (d < best) {
                best = d;
                s2 = static_cast<int32_t>(i);
            }
        }
        // The rule above only keeps away from the first point: it can return
        // the second one, or a point on their line, and the start triangle
        // then has no area (a small box came out with a corner outside its
        // hull). The point farthest from the line is taken instead; when
        // even that lies within the tolerance of it, every point does: the
        // input is collinear (or all but coincident) and has no hull.
        if (s2 < 0 || s2 == s1 || isDegenerateTriangle(P[s0], P[s1], P[s2], true, zyk::kTolerance)) {
            s2 = farthestFromLine(s0, s1);
            if (s2 < 0)
                return false;
        }
        simplex[0] = s0;
        simplex[1] = s1;
        simplex[2] = s2;
    }
    const MgcVector3 a = P[simplex[0]], b = P[simplex[1]], c = P[simplex[2]];
    MgcVector3 n = unitNormal((b - a).Cross(c - b));
    V_[0] = a;
    V_[1] = b;
    V_[2] = c;
    numVertices_ = 3;
    const uint32_t base = pushFace(0, 1, 2, n);
    pushEdge(0, 1);
    pushEdge(1, 2);
    pushEdge(2, 0);
    if (count_ == 3)
        return true;

    // Apex: the point farthest from the base plane. The scan starts from
    // index 0 even when that is a base corner; no minimum height is needed.
    int32_t s3 = 0;
    double h3 = (P[0] - a).Dot(n);
    for (uint32_t i = 1; i < count_; ++i) {
        const int32_t ii = static_cast<int32_t>(i);
        if (ii == simplex[0] || ii == simplex[1] || ii == simplex[2])
            continue;
        const double h = (P[i] - a).Dot(n);
        if (std::fabs(h) > std::fabs(h3)) {
            h3 = h;
            s3 = ii;
        }
    }
    simplex[3] = s3;
    // Every point within the tolerance of the start plane: the input is flat
    // and has no solid hull.
    if (!(std::fabs(h3) > tol_))
        return false;
    if (h3 > tol_) {
        // The apex lies in front of the base: turn the base outwards. The
        // front level depends on the normal, so refresh it too.
        FacePlane& plane = planes_[base];
        plane.normal = -plane.normal;
        plane.frontLevel = V_[0].Dot(plane.normal) + tol_;
    }
    const MgcVector3 d = P[s3];
    V_[3] = d;
    numVertices_ = 4;
    const uint32_t ring[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& r : ring) {
        const uint32_t i = r[0], j = r[1], o = r[2];
        MgcVector3 m = unitNormal((V_[j] - V_[i]).Cross(d - V_[j]));
        const double height = (V_[o] - d).Dot(m);
        closeCall_ = closeCall_ || !(std::fabs(height) > tol_);
        if (strict_ ? height > 0.0 : height > tol_)
            m = -m;
        pushFace(i, j, 3, m);
    }
    pushEdge(1, 3);
    pushEdge(3, 0);
    pushEdge(3, 2);
    recordStartSides();
    linkStart();
    return true;
}

void HullBuilder::recordStartSides()
{
    for (uint32_t s = 0; s < faces_.size(); ++s)
        for (int j = 0; j < 3; ++j) {
            const uint64_t key = sideKey(faces_[s].idx, j);
            for (uint32_t e = 0; e < edges_.size(); ++e)
                if (pairKey(edges_[e].vertex0, edges_[e].vertex1) == key)
                    sideEdges_[s][j] = e;
        }
}

void HullBuilder::linkStart()
{
    // Four triangles: each side is matched by comparing it with every other
    // triangle's sides. A closed tetrahedron has each side on exactly two.
    linked_ = true;
    for (uint32_t s = 0; s < faces_.size(); ++s) {
        const auto& q = faces_[s].idx;
        for (int j = 0; j < 3; ++j) {
            const uint64_t key = sideKey(q, j);
            uint32_t across = kNoFace;
            int found = 0;
            for (uint32_t o = 0; o < faces_.size(); ++o) {
                if (o == s)
                    continue;
                const auto& r = faces_[o].idx;
                for (int i = 0; i < 3; ++i)
                    if (sideKey(r, i) == key) {
                        across = o;
                        ++found;
                    }
            }
            if (found != 1) {
                linked_ = false;
                return;
            }
            neighbours_[s][j] = across;
        }
    }
}

void HullBuilder::keepConnected(const MgcVector3& p, std::vector<uint32_t>& visible)
{
    if (visible.size() < 2)
        return;
    // The face p lies farthest in front of is surely seen; the region grows
    // from it across shared edges.
    size_t seed = 0;
    double farthest = -zyk::kFloatMax;
    for (size_t i = 0; i < visible.size(); ++i) {
        const uint32_t s = visible[i];
        const double height = heightAbove(p, s);
        if (height > farthest) {
            farthest = height;
            seed = i;
        }
    }
    std::vector<char>& reached = ws_->reached;
    reached.assign(visible.size(), 0);
    std::vector<uint32_t>& stack = ws_->stack;
    stack.assign(1, static_cast<uint32_t>(seed));
    reached[seed] = 1;
    size_t count = 1;
    bool triangles = true;
    for (size_t i = 0; i < visible.size() && triangles; ++i)
        triangles = faces_[visible[i]].idx.size() == 3;
    if (triangles && visible.size() <= kFewVisible) {
        // A few triangles: their sides compared directly, without the index.
        uint64_t sides[kFewVisible][3];
        for (size_t i = 0; i < visible.size(); ++i) {
            const auto& q = faces_[visible[i]].idx;
            for (int a = 0; a < 3; ++a)
                sides[i][a] = sideKey(q, a);
        }
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            for (size_t j = 0; j < visible.size(); ++j) {
                if (reached[j])
                    continue;
                bool joined = false;
                for (int a = 0; a < 3 && !joined; ++a)
                    joined = sides[i][a] == sides[j][0] || sides[i][a] == sides[j][1] || sides[i][a] == sides[j][2];
                if (joined) {
                    reached[j] = 1;
                    ++count;
                    stack.push_back(static_cast<uint32_t>(j));
                }
            }
        }
        keepReached(visible, reached, count);
        return;
    }
    PairIndex& byEdge = visibleSides_;
    byEdge.clear();
    for (size_t i = 0; i < visible.size(); ++i) {
        const auto& q = faces_[visible[i]].idx;
        for (size_t c = 0; c < q.size(); ++c)
            byEdge.add(sideKey(q, c), static_cast<uint32_t>(i));
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        const auto& q = faces_[visible[i]].idx;
        for (size_t c = 0; c < q.size(); ++c)
            byEdge.findIf(sideKey(q, c), [&](uint32_t j) {
                if (!reached[j]) {
                    reached[j] = 1;
                    ++count;
                    stack.push_back(j);
                }
                return false;
            });
    }
    keepReached(visible, reached, count);
}

void HullBuilder::keepReached(std::vector<uint32_t>& visible, const std::vector<char>& reached, size_t count)
{
    if (count == visible.size())
        return;
    size_t out = 0;
    for (size_t i = 0; i < visible.size(); ++i)
        if (reached[i])
            visible[out++] = visible[i];
    visible.resize(out);
}

int32_t HullBuilder::farthestFromLine(int32_t a, int32_t b) const
{
    const MgcVector3 axis = unitDirection(points_[b] - points_[a]);
    int32_t best = -1;
    double bestDistance = tol_;
    for (uint32_t i = 0; i < count_; ++i) {
        const MgcVector3 d = points_[i] - points_[a];
        const double distance = (d - axis * d.Dot(axis)).Length();
        if (distance > bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

bool HullBuilder::newFacesKeepConvex(uint32_t firstNew) const
{
    if (!linked_)
        return false;
    const uint32_t end = static_cast<uint32_t>(faces_.size());
    for (uint32_t f = firstNew; f < end; ++f)
        for (uint32_t across : neighbours_[f])
            for (uint32_t v : faces_[across].idx)
                if (heightAbove(V_[v], f) > tol_)
                    return false;
    return true;
}

bool HullBuilder::nearVertex(const MgcVector3& p) const
{
    const double reach = tol_ * tol_;
    for (uint32_t v = 0; v < numVertices_; ++v)
        if ((V_[v] - p).SquaredLength() <= reach)
            return true;
    return false;
}

bool HullBuilder::seesPlaneClosely(const MgcVector3& v, const MgcVector3& normal)
{
    return unitDirection(v).Dot(normal) > -zyk::kTolerance;
}

uint32_t HullBuilder::nextPass(uint32_t& pass, std::vector<uint32_t>& marks)
{
    pass += 2;
    if (pass < 2) {  // the count wrapped: old marks would look current
        std::fill(marks.begin(), marks.end(), 0);
        pass = 2;
    }
    return pass;
}

void HullBuilder::growMarks(std::vector<uint32_t>& marks, size_t used)
{
    // To what is used, doubling: a table by input point or by reserved
    // record would write memory the thread then keeps for builds that
    // never use it.
    if (marks.size() < used)
        marks.resize(std::max(used, 2 * marks.size()), 0);
}

bool HullBuilder::walkVisible(const MgcVector3& p, std::vector<uint32_t>& visible)
{
    // The full search takes every face p sees and keeps those joined through
    // shared sides to the one p lies farthest in front of (the first of
    // equal heights in stamp order). Here the region R joined to the seed
    // face is walked instead. It is that set exactly when the farthest face
    // seen lies on R, which holds when no face off R is as high as R's
    // highest, h: a face with a height of h > tol + slack has p more than
    // the tolerance in front of it (the slack bounds the rounding of the
    // two forms by far), and the point choice knows every live face p lies
    // in front of (ws_->fronts). Off R they are checked one by one; when h
    // is not that high, the walk proves nothing and the full search runs.
    if (!linked_ || walkSeed_ < 0 || !visibleWalkEnabled)
        return false;
    const uint32_t seed = static_cast<uint32_t>(walkSeed_);
    if (!live(seed) || !seesFace(p, seed))
        return false;
    std::vector<uint32_t>& marks = ws_->walkMarks;
    growMarks(marks, faces_.size());
    // Two marks per walk: tested and not seen, and on R.
    const uint32_t unseen = nextPass(ws_->walkPass, marks), onRegion = unseen + 1;
    visible.assign(1, seed);
    marks[seed] = onRegion;
    for (size_t i = 0; i < visible.size(); ++i) {
        const FaceSides& across = neighbours_[visible[i]];
        for (uint32_t x : across) {
            if (x == kNoFace || !live(x))
                return false;
            if (marks[x] == unseen || marks[x] == onRegion)
                continue;
            if (seesFace(p, x)) {
                marks[x] = onRegion;
                visible.push_back(x);
            } else {
                marks[x] = unseen;
            }
        }
    }
    double highest = -zyk::kFloatMax;
    for (uint32_t s : visible)
        highest = std::max(highest, heightAbove(p, s));
    // The slack's absolute part is 1 for a set whose points reach 1 or
    // more from the origin, their reach for a smaller set (an absolute 1
    // failed every walk of a set a few 1e-12 across, each point then
    // searching all faces), never below 1e-300: the rounding beyond the
    // relative part comes from results among the subnormal numbers, below
    // 1e-321 in all.
    const double slack = 1e-12 * (p.Length() + pointNormBound_ + std::min(1.0, pointNormBound_) + 1e-300);
    if (!(highest > tol_ + slack))
        return false;
    for (uint32_t s : ws_->fronts) {
        if (!live(s) || marks[s] == onRegion)
            continue;
        const double height = heightAbove(p, s);
        if (!(height < highest))
            return false;
    }
    std::sort(visible.begin(), visible.end());
    return true;
}

void HullBuilder::linkAcross(uint32_t made, uint32_t gone, int j, uint64_t key)
{
    const uint32_t x = neighbours_[gone][j];
    if (x == kNoFace || !live(x) || x == made) {
        linked_ = false;
        return;
    }
    const auto& q = faces_[x].idx;
    for (int i = 0; i < 3; ++i)
        if (neighbours_[x][i] == gone && sideKey(q, i) == key) {
            neighbours_[x][i] = made;
            neighbours_[made][0] = x;
            return;
        }
    linked_ = false;
}

void HullBuilder::linkNewFaces(uint32_t firstNew)
{
    // New face (a, b, k) has side 1 (b, k) and side 2 (k, a): the new faces
    // meet across the sides to k, and the two that hold a horizon corner v
    // meet across (v, k). (The visible faces' corners run either way round,
    // so a corner may start or end both horizon sides through it.) Around
    // a horizon of one loop every corner is on exactly two new faces.
    const uint32_t end = static_cast<uint32_t>(faces_.size());
    if (end >= (uint32_t{1} << 30)) {  // beyond what a slot holds
        linked_ = false;
        return;
    }
    std::vector<uint32_t>& slot = ws_->vertexFaces;  // (face << 2) | side of the first side to v
    std::vector<uint32_t>& marks = ws_->vertexMarks;
    // Each is grown on its own: should the second fail to grow, the first
    // being larger changes nothing.
    growMarks(marks, numVertices_);
    growMarks(slot, numVertices_);
    // Two marks per addition: one side to v seen, both seen.
    const uint32_t one = nextPass(ws_->vertexPass, marks), both = one + 1;
    for (uint32_t f = firstNew; f < end; ++f) {
        for (uint32_t side = 1; side <= 2; ++side) {
            const uint32_t v = faces_[f].idx[side == 1 ? 1 : 0];
            if (marks[v] == both) {
                linked_ = false;
                return;
            }
            if (marks[v] != one) {
                marks[v] = one;
                slot[v] = (f << 2) | side;
                continue;
            }
            marks[v] = both;
            const uint32_t g = slot[v] >> 2, gSide = slot[v] & 3;
            neighbours_[f][side] = g;
            neighbours_[g][gSide] = f;
        }
    }
    for (uint32_t f = firstNew; f < end; ++f)
        if (marks[faces_[f].idx[0]] != both || marks[faces_[f].idx[1]] != both) {
            linked_ = false;
            return;
        }
}

void HullBuilder::findVisible(const MgcVector3& p, std::vector<uint32_t>& found)
{
    found.clear();
    if (grid_ != nullptr && !gridActive_) {
        // The first full search of the build: the grid takes every live
        // face and follows them from here on.
        grid_->reserve(faces_.capacity());
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s))
                fileFace(s);
        gridActive_ = true;
    }
    if (gridActive_) {
        // The grid hands over every face p may see, in no useful order.
        // The grid holds the live faces only.
        grid_->collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane& f) {
            if (seesPlane(p, f))
                found.push_back(s);
        });
        std::sort(found.begin(), found.end());
    } else {
        // No grid (a point added outside the point choice): every live face.
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s) && seesFace(p, s))
                found.push_back(s);
    }
    if (found.empty())
        return;
    std::vector<uint32_t>& visible = found;
    // Faces nearly parallel to a visible one and sharing a corner with it
    // are not added to the set as well: p lies behind their plane (else they
    // would be visible), and coning them to p folds the surface inwards. On
    // dense point sets those folds left points up to 1e-4 outside the hull
    // and edges with one or four faces.
    keepConnected(p, visible);
}

bool HullBuilder::addPoint(const MgcVector3& p, const MgcVector3& interior)
{
    const uint32_t k = numVertices_;
    V_[k] = p;
    ++numVertices_;
    if (numLiveFaces_ == 0)
        return false;

    // Visible faces, in reverse list order (ascending stamp): the list they
    // were gathered into in list order is a stack.
    std::vector<uint32_t>& found = ws_->visible;
    found.clear();
    // Whether a visible face lies in front of p: coning it tilts the new
    // faces hinged on its sides towards p, steeply where those are short.
    // Every face the walk sees is visible; the full search may see some
    // apart from the visible region.
    seenFromBehind_ = false;
    bool conedFromBehind = false;
    if (walkVisible(p, found)) {
        conedFromBehind = seenFromBehind_;
    } else {
        seenFromBehind_ = false;
        findVisible(p, found);
        if (seenFromBehind_)
            for (uint32_t s : found)
                conedFromBehind = conedFromBehind || heightAbove(p, s) < 0.0;
    }
    if (found.empty())
        return false;
    std::vector<uint32_t>& visible = found;
    for (uint32_t s : visible)
        killFace(s);

    // Horizon: edges of exactly one visible triangle get a new face to p.
    std::vector<uint64_t>& removedEdges = ws_->removedEdges;
    removedEdges.clear();
    std::vector<std::pair<uint32_t, uint32_t>>& newEdges = ws_->newEdges;  // creation order
    newEdges.clear();
    // Every new edge runs from p (vertex k) to a horizon corner, so a corner
    // marked with this addition's pass already has its edge to p.
    std::vector<uint32_t>& joined = ws_->vertexMarks;
    growMarks(joined, numVertices_);
    const uint32_t toP = nextPass(ws_->vertexPass, joined);
    // The place in newEdges of each joined corner's edge to p.
    std::vector<uint32_t>& edgeTo = ws_->vertexEdges;
    growMarks(edgeTo, numVertices_);
    MgcVector3 w = unitNormal(interior - p);
    // A new face is turned so that the interior point lies behind it: by
    // more than the margin under the standard rules, by the plain sign
    // under the strict ones (the interior point lies strictly inside).
    const double turnBelow = strict_ ? 0.0 : -zyk::kTolerance;
    // The least |cosine| between a new face's normal and the direction to
    // the interior point: within the margin, the turn was a close call.
    double closestTurn = std::numeric_limits<double>::infinity();
    const uint32_t firstNew = static_cast<uint32_t>(faces_.size());
    // A side is inside the visible set when a later visible triangle has it
    // too. A few triangles are compared directly; a larger set (a point over
    // a flat or nearly flat region sees many) files each side under the
    // last triangle holding it, and a side whose edge is taken down is filed
    // again as removed.
    const bool indexed = visible.size() > kFewVisible;
    PairIndex& lastWithSide = visibleSides_;
    // A few triangles' side keys, made once for all the comparisons.
    uint64_t fewSides[kFewVisible][3];
    if (indexed) {
        lastWithSide.clear();
        for (size_t m = 0; m < visible.size(); ++m) {
            const auto& q = faces_[visible[m]].idx;
            for (int c = 0; c < 3; ++c)
                lastWithSide.add(sideKey(q, c), static_cast<uint32_t>(m));
        }
    } else {
        for (size_t m = 0; m < visible.size(); ++m) {
            const auto& q = faces_[visible[m]].idx;
            for (int c = 0; c < 3; ++c)
                fewSides[m][c] = sideKey(q, c);
        }
    }
    for (size_t m = 0; m < visible.size(); ++m) {
        const HullFace& tri = faces_[visible[m]];
        const uint32_t t[3] = {tri.idx[0], tri.idx[1], tri.idx[2]};
        const uint32_t sides[3][2] = {{t[0], t[1]}, {t[1], t[2]}, {t[2], t[0]}};
        for (int j = 0; j < 3; ++j) {
            const uint32_t a = sides[j][0], b = sides[j][1];
            const uint64_t key = indexed ? pairKey(a, b) : fewSides[m][j];
            bool interiorEdge = false;
            if (indexed) {
                const uint32_t last = lastWithSide.newest(key);
                if (last == kRemovedSide)
                    continue;
                interiorEdge = last > m;
            } else {
                if (std::find(removedEdges.begin(), removedEdges.end(), key) != removedEdges.end())
                    continue;
                for (size_t o = m + 1; o < visible.size() && !interiorEdge; ++o)
                    interiorEdge = fewSides[o][0] == key || fewSides[o][1] == key || fewSides[o][2] == key;
            }
            if (interiorEdge) {
                const uint32_t e = sideEdges_[visible[m]][j];
                if (e != kNoFace && edges_[e].alive) {
                    edges_[e].alive = false;
                    if (indexed)
                        lastWithSide.add(key, kRemovedSide);
                    else
                        removedEdges.push_back(key);
                }
                continue;
            }
            MgcVector3 n = unitNormal((V_[b] - V_[a]).Cross(p - V_[b]));
            const double turn = w.Dot(n);
            closestTurn = std::min(closestTurn, std::fabs(turn));
            if (!(turn < turnBelow))
                n = -n;
            if (joined[a] != toP) {
                joined[a] = toP;
                edgeTo[a] = static_cast<uint32_t>(newEdges.size());
                newEdges.emplace_back(a, k);
            }
            if (joined[b] != toP) {
                joined[b] = toP;
                edgeTo[b] = static_cast<uint32_t>(newEdges.size());
                newEdges.emplace_back(k, b);
            }
            // Every horizon edge gets its face, thin or not: leaving out a
            // degenerate triangle (one with an edge shorter than sqrt(1e-5),
            // say to a close neighbour of the new point) would leave a hole
            // in the surface, with two edges of a single face each.
            // Its sides (a, b), (b, k), (k, a): the horizon edge, and the
            // edges to p by their places (stamped once pushed below).
            const uint32_t made = pushFace(a, b, k, n, {sideEdges_[visible[m]][j], edgeTo[b], edgeTo[a]});
            if (linked_)
                linkAcross(made, visible[m], j, key);
        }
    }
    if (linked_)
        linkNewFaces(firstNew);
    if (!(closestTurn > zyk::kTolerance) || (conedFromBehind && !newFacesKeepConvex(firstNew)))
        closeCall_ = true;
    // The new-edge list is a stack; its records go onto the edge list from
    // its first (the last made) to its last, so the first made ends in front.
    const uint32_t firstEdge = static_cast<uint32_t>(edges_.size());
    const uint32_t lastPlace = static_cast<uint32_t>(newEdges.size()) - 1;
    for (size_t i = newEdges.size(); i-- > 0;)
        pushEdge(newEdges[i].first, newEdges[i].second);
    for (uint32_t f = firstNew; f < faces_.size(); ++f) {
        sideEdges_[f][1] = firstEdge + (lastPlace - sideEdges_[f][1]);
        sideEdges_[f][2] = firstEdge + (lastPlace - sideEdges_[f][2]);
    }
    compactLiveFaces();
    return true;
}

void HullBuilder::compactVertices()
{
    std::vector<char> used(numVertices_, 0);
    for (uint32_t s : liveFaces_)
        if (live(s))
            for (uint32_t v : faces_[s].idx)
                if (v < numVertices_)
                    used[v] = 1;
    // Each kept vertex moves down past the dropped ones before it; faces
    // still name the same points.
    std::vector<uint32_t> remap(numVertices_, 0);
    uint32_t j = 0;
    for (uint32_t i = 0; i < numVertices_; ++i) {
        remap[i] = j;
        if (used[i])
            V_[j++] = V_[i];
    }
    for (uint32_t s : liveFaces_)
        if (live(s))
            for (uint32_t& v : faces_[s].idx)
                v = remap[v];
    numVertices_ = j;
}

MgcVector3 HullBuilder::longestTurn(const HullFace& f) const
{
    const uint32_t n = static_cast<uint32_t>(f.idx.size());
    // With a `scale` other than 1, the turns compared scaled by that power
    // of two (exactly, but for coordinates that fall among the subnormal
    // numbers when scaled down: far shorter than the longest).
    MgcVector3 m(0.0, 0.0, 0.0);
    double mLen = 0.0;
    const auto takeLongestTurn = [&](double scale) {
        for (uint32_t t = 0; t + 2 < n; ++t) {
            const MgcVector3& P1 = V_[f.idx[t]];
            const MgcVector3& P2 = V_[f.idx[t + 1]];
            const MgcVector3& P3 = V_[f.idx[t + 2]];
            MgcVector3 cand = (P3 - P2).Cross(P2 - P1);
            if (scale != 1.0)
                cand = cand * scale;
            const double len = cand.Length();
            if (len > mLen) {
                m = cand;
                mLen = len;
            }
        }
    };
    takeLongestTurn(1.0);
    if (mLen == 0.0) {
        // Every turn too short for its length to be told from zero:
        // compared again scaled up.
        takeLongestTurn(0x1p600);
    } else if (!(mLen <= std::numeric_limits<double>::max())) {
        // A turn too long for its squared length (a face some 1e77
        // across): all compared again scaled down.
        m = MgcVector3(0.0, 0.0, 0.0);
        mLen = 0.0;
        takeLongestTurn(0x1p-600);
    }
    return m;
}

uint32_t HullBuilder::outputFaceCount() const
{
    uint32_t total = 0;
    for (uint32_t s : liveFaces_) {
        if (!live(s))
            continue;
        const uint32_t n = static_cast<uint32_t>(faces_[s].idx.size());
        total += 1 + (n > kMeshFaceMaxVertices ? n - 3 : 0);
    }
    return total;
}

ZYKmesh* HullBuilder::emit(ZYKmesh* mesh)
{
    const uint32_t total = outputFaceCount();
    if (total == 0)
        return nullptr;
    mesh->faces = new (std::nothrow) MeshFace[total];
    mesh->faceNormals = new (std::nothrow) MgcVector3[total];
    mesh->worldFaceNormals = new (std::nothrow) MgcVector3[total];
    if (mesh->faces == nullptr || mesh->faceNormals == nullptr || mesh->worldFaceNormals == nullptr)
        return nullptr;
    // The records come zero-filled from their constructor (over 400 bytes
    // each: a second pass over them cost as much as the writing).
    mesh->numFaces = 0;
    forEachOutputFace([&](const uint32_t* corners, uint32_t count, const MgcVector3& normal) {
        MeshFace& out = mesh->faces[mesh->numFaces];
        out.numVertices = count;
        for (uint32_t t = 0; t < count; ++t)
            out.vertexIndices[t] = corners[t];
        mesh->faceNormals[mesh->numFaces] = normal;
        ++mesh->numFaces;
    });
    return mesh;
}

bool hullPointBox(const Mgc::MgcVector3* points, uint32_t count, MgcVector3& lo, MgcVector3& hi)
{
    MgcVector3 low = points[0], high = points[0];
    for (uint32_t i = 0; i < count; ++i) {
        const MgcVector3& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        low = MgcVector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = MgcVector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    lo = low;
    hi = high;
    return true;
}

double hullToleranceScale(const Mgc::MgcVector3* points, uint32_t count)
{
    if (points == nullptr || count < 3)
        return -1.0;
    MgcVector3 lo, hi;
    if (!hullPointBox(points, count, lo, hi))
        return -1.0;
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    const double scale = std::max(std::min(1.0, extent), extent / kWidestFixedToleranceExtent);
    const bool wideEnough = count == 3 || extent >= kLeastHullExtent;
    return wideEnough && extent < kMostHullExtent ? scale : -1.0;
}

namespace {

// One build of the hull of points whose tolerance scale is `scale`.
ZYKmesh* buildHull(const MgcVector3* points, uint32_t count, double scale, HullAttempt attempt, HullBuildNotes& notes)
{
    ZYKmesh* mesh = new (std::nothrow) ZYKmesh();
    if (mesh == nullptr) {
        notes.outOfMemory = true;
        return nullptr;
    }
    mesh->vertices = new (std::nothrow) MgcVector3[count];
    if (mesh->vertices == nullptr) {
        notes.outOfMemory = true;
        discardHull(mesh);
        return nullptr;
    }
    try {
        HullBuilder hull(points, count, mesh->vertices, scale, attempt.rules);
        int32_t simplex[4] = {-1, -1, -1, -1};
        const bool started = hull.build(simplex);
        notes.closeCall = hull.metCloseCall();
        if (!started) {
            discardHull(mesh);
            return nullptr;
        }
        if (hull.numVertices() == 3) {
            // Exactly three input points: one triangle.
            mesh->numVertices = 3;
            mesh->faces = new MeshFace[1];
            std::memset(static_cast<void*>(mesh->faces), 0, sizeof(MeshFace));
            mesh->faceNormals = new MgcVector3[1];
            mesh->worldFaceNormals = new MgcVector3[1];
            mesh->faces[0].numVertices = 3;
            mesh->faces[0].vertexIndices[0] = 0;
            mesh->faces[0].vertexIndices[1] = 1;
            mesh->faces[0].vertexIndices[2] = 2;
            mesh->faceNormals[0] = hull.faceNormal(0);
            mesh->worldFaceNormals[0] = hull.faceNormal(0);
            mesh->numFaces = 1;
            return mesh;
        }
        const MgcVector3 interior =
            (((points[simplex[0]] + points[simplex[1]]) + points[simplex[2]]) + points[simplex[3]]) * 0.25;
        hull.insertPending(simplex, interior);
        notes.closeCall = hull.metCloseCall();
        if (attempt.merge)
            hull.mergeFaces();
        hull.compactVertices();
        mesh->numVertices = hull.numVertices();
        if (hull.emit(mesh) == nullptr) {
            notes.outOfMemory = hull.outputFaceCount() != 0;
            discardHull(mesh);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        notes.outOfMemory = true;
        discardHull(mesh);
        return nullptr;
    }
    return mesh;
}

}  // namespace

}  // namespace convex_hull

ZYKmesh* convexHull3D(const Mgc::MgcVector3* points, uint32_t count)
{
    return convex_hull::mendedHull<ZYKmesh>(points, count, convex_hull::buildHull);
}
