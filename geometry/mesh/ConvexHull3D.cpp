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
                for (uint32_t i = 0; i < 3; ++i)
                    if (sideKey(r, i) == key) {
                        across = sideLink(o, i);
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

bool HullBuilder::nearVertex(const MgcVector3& p) const
{
    const double reach = tol_ * tol_;
    for (uint32_t v = 0; v < numVertices_; ++v)
        if ((V_[v] - p).SquaredLength() <= reach)
            return true;
    return false;
}


void HullBuilder::compactVertices()
{
    std::vector<char> used(numVertices_, 0);
    for (uint32_t s : liveFaces_)
        if (live(s))
            for (uint32_t v : faces_[s].idx)
                if (v < numVertices_)
                    used[v] = 1;
    // Every vertex kept (as on a set of points all on the hull): nothing
    // moves.
    if (std::find(used.begin(), used.end(), 0) == used.end())
        return;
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
