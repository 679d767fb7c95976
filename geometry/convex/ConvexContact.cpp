// Pk_jump: contact generation for overlapping convex pairs by an expanding
// polytope (van den Bergen 2001). The polytope grows inside the Minkowski
// difference (second shape minus first shape) from a tetrahedron until the
// face nearest to the origin is found; its outward normal is the direction
// of least penetration, pointing from the second shape towards the first.
// The face's three points are reduced to the feature simplex of each shape,
// and the closest-feature builders turn them into the contact.

#include "geometry/convex/ConvexContact.h"

#include <algorithm>
#include <cmath>

#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/convex/ScratchList.h"
#include "geometry/convex/SupportWalk.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Distance.h"
#include "geometry/queries/Overlap.h"

using Mgc::MgcVector3;

namespace {

constexpr std::size_t kPointBlock = 32;
// Room for the points, faces and edges of the largest polytope an expansion
// can make (the first four points and one per iteration, up to the query's
// iteration cap; a closed polytope of P points has at most 2P - 4 faces and
// 3P - 6 edges), made up front in every thread's scratch: which thread meets
// the largest polytope of a step changes from step to step, and a thread
// should not first grow its arrays then.
constexpr std::size_t kPointRoom = std::size_t(kConvexQueryIterationCap) + kPointBlock;
constexpr std::size_t kFaceBlock = 2 * kPointRoom;
constexpr std::size_t kEdgeBlock = 3 * kPointRoom;

bool meshWithAdjacency(const BVmesh* m)
{
    return m && m->mesh && m->mesh->worldVertices && m->mesh->numVertices > 0 && m->vertexRecords && m->edges;
}

void clampVertex(const BVmesh* m, int32_t& v)
{
    if (v < 0 || static_cast<uint32_t>(v) >= m->mesh->numVertices)
        v = 0;
}

// --- Flavours: what the second shape changes -------------------------------

struct MeshMeshFlavour {
    Pk_jump& q;
    const BVmesh* a;
    const BVmesh* b;
    SupportWalk walkA;
    SupportWalk walkB;
    const CentreLineHull* describedA;
    const CentreLineHull* describedB;
    MeshMeshFlavour(Pk_jump& query, const BVmesh* first, const BVmesh* second, const CentreLineHull* describedFirst,
                    const CentreLineHull* describedSecond)
        : q(query), a(first), b(second), walkA(query, first, vertexNeighboursOf(*first), describedFirst),
          walkB(query, second, vertexNeighboursOf(*second), describedSecond), describedA(describedFirst),
          describedB(describedSecond)
    {}
    static constexpr bool hasVertexB = true;
    const MgcVector3& pa(int32_t i) const { return a->mesh->worldVertices[i]; }
    const MgcVector3& pb(int32_t i) const { return b->mesh->worldVertices[i]; }
    bool overlap(SupportRecord& r) const { return q.intersectMeshMesh(a, b, r, describedA, describedB); }
    void clamp(SupportRecord& r) const
    {
        clampVertex(a, r.vertexA);
        clampVertex(b, r.vertexB);
    }
    // The point of the difference highest along n, climbing from the starts
    // (laid in the caller: the expansion asks for one at every step).
    [[gnu::always_inline]] SupportRecord support(const MgcVector3& n, int32_t startA, int32_t startB) const
    {
        SupportRecord s{};
        s.vertexA = walkA(startA, -n);
        s.vertexB = walkB(startB, n);
        s.difference = pb(s.vertexB) - pa(s.vertexA);
        return s;
    }
    SupportRecord point0(const SupportRecord& r) const
    {
        SupportRecord s{};
        s.vertexA = r.vertexA;
        s.vertexB = r.vertexB;
        s.difference = pb(r.vertexB) - pa(r.vertexA);
        return s;
    }
    bool same(const SupportRecord& x, const SupportRecord& y) const
    {
        return x.vertexA == y.vertexA && x.vertexB == y.vertexB;
    }
    double value(const MgcVector3& d, int32_t va, int32_t vb) const { return d.Dot(pb(vb) - pa(va)); }
    bool done(const SupportRecord& candidate, const PolytopeFace& face, const ScratchList<SupportRecord>& pts) const
    {
        // The candidate's difference is the point the test would make again
        // from its vertices, bit for bit (support makes it the same way).
        return q.expansionDoneAt(candidate.difference, face, pts.data(), static_cast<unsigned>(pts.size()));
    }
};

struct MeshCapsuleFlavour {
    Pk_jump& q;
    const BVmesh* a;
    const ZYKcapsule* c;
    SupportWalk walkA;
    MeshCapsuleFlavour(Pk_jump& query, const BVmesh* mesh, const ZYKcapsule* capsule)
        : q(query), a(mesh), c(capsule), walkA(query, mesh, vertexNeighboursOf(*mesh))
    {}
    static constexpr bool hasVertexB = false;
    const MgcVector3& pa(int32_t i) const { return a->mesh->worldVertices[i]; }
    bool overlap(SupportRecord& r) const { return q.intersectMeshCapsule(a, c, r); }
    void clamp(SupportRecord& r) const { clampVertex(a, r.vertexA); }
    SupportRecord support(const MgcVector3& n, int32_t startA, int32_t) const
    {
        SupportRecord s{};
        s.vertexA = walkA(startA, -n);
        s.vertexB = -1;
        s.direction = -n;
        s.difference = q.capsuleSupport(*c, n) - pa(s.vertexA);
        return s;
    }
    SupportRecord point0(const SupportRecord& r) const
    {
        SupportRecord s{};
        s.vertexA = r.vertexA;
        s.vertexB = -1;
        s.direction = r.direction;
        s.difference = q.capsuleSupport(*c, -r.direction) - pa(r.vertexA);
        return s;
    }
    bool same(const SupportRecord& x, const SupportRecord& y) const { return x.vertexA == y.vertexA; }
    double value(const MgcVector3& d, int32_t va, int32_t) const { return d.Dot(q.capsuleSupport(*c, -d) - pa(va)); }
    bool done(const SupportRecord& candidate, const PolytopeFace& face, const ScratchList<SupportRecord>& pts) const
    {
        return q.expansionDoneMeshCapsule(a, *c, candidate, face, pts.data(), static_cast<unsigned>(pts.size()));
    }
};

struct MeshSphereFlavour {
    Pk_jump& q;
    const BVmesh* a;
    MgcVector3 centre;
    double radius;
    SupportWalk walkA;
    MeshSphereFlavour(Pk_jump& query, const BVmesh* mesh, const MgcVector3& c, double r)
        : q(query), a(mesh), centre(c), radius(r), walkA(query, mesh, vertexNeighboursOf(*mesh))
    {}
    static constexpr bool hasVertexB = false;
    const MgcVector3& pa(int32_t i) const { return a->mesh->worldVertices[i]; }
    bool overlap(SupportRecord& r) const { return q.intersectMeshSphere(a, centre, radius, r); }
    void clamp(SupportRecord& r) const { clampVertex(a, r.vertexA); }
    SupportRecord support(const MgcVector3& n, int32_t startA, int32_t) const
    {
        SupportRecord s{};
        s.vertexA = walkA(startA, -n);
        s.vertexB = -1;
        s.direction = -n;
        s.difference = centre + n * radius - pa(s.vertexA);
        return s;
    }
    SupportRecord point0(const SupportRecord& r) const
    {
        SupportRecord s{};
        s.vertexA = r.vertexA;
        s.vertexB = -1;
        s.direction = r.direction;
        s.difference = centre - r.direction * radius - pa(r.vertexA);
        return s;
    }
    bool same(const SupportRecord& x, const SupportRecord& y) const { return x.vertexA == y.vertexA; }
    double value(const MgcVector3& d, int32_t va, int32_t) const { return d.Dot(centre - d * radius - pa(va)); }
    bool done(const SupportRecord& candidate, const PolytopeFace& face, const ScratchList<SupportRecord>& pts) const
    {
        return q.expansionDoneMeshSphere(a, centre, radius, candidate, face, pts.data(),
                                         static_cast<unsigned>(pts.size()));
    }
};

// --- The polytope -----------------------------------------------------------

// The face through points i, j, k with the outward normal n, its distance
// worked out from its first point.
inline PolytopeFace makeFace(const SupportRecord* points, uint32_t i, uint32_t j, uint32_t k, const MgcVector3& n)
{
    PolytopeFace f;
    f.points[0] = i;
    f.points[1] = j;
    f.points[2] = k;
    f.normal = n;
    f.distance = points[i].difference.Dot(n);
    return f;
}

// Faces are kept oldest first; scans run from the back, newest first.
struct Polytope {
    ScratchList<SupportRecord> points{kPointRoom};
    ScratchList<PolytopeFace> faces{kFaceBlock};
    MgcVector3 interior;

    const MgcVector3& P(uint32_t i) const { return points[i].difference; }
    void append(const SupportRecord& s) { points.push_back(s); }
    void addFace(uint32_t i, uint32_t j, uint32_t k, const MgcVector3& n)
    {
        faces.push_back(makeFace(points.data(), i, j, k, n));
    }
    double distance(const PolytopeFace& f) const { return f.distance; }
    // Index of the face of least face distance (or least absolute distance);
    // of equal ones the newest wins.
    std::size_t nearest(bool absolute) const
    {
        std::size_t best = faces.size();
        double bestValue = NO_PAIR_DISTANCE_SQ;
        for (std::size_t k = faces.size(); k-- > 0;) {
            double value = distance(faces[k]);
            if (absolute)
                value = std::fabs(value);
            if (value < bestValue) {
                bestValue = value;
                best = k;
            }
        }
        return best;
    }
};

// The polytope of the calling thread, with room for the largest one from
// the start. Its arrays keep their capacity from query to query, so that
// contact generation in a steady scene allocates nothing;
// initialTetrahedron empties it.
Polytope& scratchPolytope()
{
    static thread_local Polytope poly;
    return poly;
}

template <class F>
void initialTetrahedron(const F& fl, const SupportRecord& r, Polytope& poly)
{
    poly.points.clear();
    poly.faces.clear();
    const MgcVector3 d0 = -r.direction;
    poly.append(fl.point0(r));
    const MgcVector3 P0 = poly.P(0);

    // The coordinate axis of d0's smallest component.
    MgcVector3 e;
    if (std::fabs(d0.y) > std::fabs(d0.x))
        e = std::fabs(d0.z) > std::fabs(d0.x) ? MgcVector3(1, 0, 0) : MgcVector3(0, 0, 1);
    else
        e = std::fabs(d0.z) > std::fabs(d0.y) ? MgcVector3(0, 1, 0) : MgcVector3(0, 0, 1);
    MgcVector3 d1 = Mgc::Unitized(e.Cross(d0));
    SupportRecord s1 = fl.support(-d1, r.vertexA, r.vertexB);
    if (fl.same(s1, poly.points.back())) {
        d1 = -d1;
        s1 = fl.support(-d1, r.vertexA, r.vertexB);
    }
    poly.append(s1);
    const MgcVector3 P1 = poly.P(1);

    const MgcVector3 u = P1 - P0;
    const MgcVector3 ref = std::fabs(d0.Dot(u)) < std::fabs(d1.Dot(u)) ? d0 : d1;
    const MgcVector3 d2 = Mgc::Unitized(ref.Cross(u));
    const SupportRecord c1 = fl.support(-d2, r.vertexA, r.vertexB);
    const SupportRecord c2 = fl.support(d2, r.vertexA, r.vertexB);
    const bool takeC2 = u.Cross(c2.difference - P1).Length() > u.Cross(c1.difference - P1).Length();
    poly.append(takeC2 ? c2 : c1);
    const MgcVector3 P2 = poly.P(2);

    const MgcVector3 d3 = Mgc::Unitized((P1 - P0).Cross(P2 - P1));
    const SupportRecord cMinus = fl.support(-d3, r.vertexA, r.vertexB);
    const SupportRecord cPlus = fl.support(d3, r.vertexA, r.vertexB);
    SupportRecord s3;
    MgcVector3 firstNormal;
    if (std::fabs((cPlus.difference - P0).Dot(-d3)) > std::fabs((cMinus.difference - P0).Dot(d3))) {
        s3 = cPlus;
        firstNormal = -d3;
    } else {
        s3 = cMinus;
        firstNormal = d3;
    }
    const MgcVector3 P3 = s3.difference;

    poly.addFace(0, 1, 2, firstNormal);
    const uint32_t sides[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& side : sides) {
        const MgcVector3& Pi = poly.P(side[0]);
        const MgcVector3& Pj = poly.P(side[1]);
        const MgcVector3& Pk = poly.P(side[2]);
        MgcVector3 m = Mgc::Unitized((Pj - Pi).Cross(P3 - Pj));
        if ((Pk - P3).Dot(m) > zyk::kTolerance)
            m = -m;
        poly.addFace(side[0], side[1], 3, m);
    }
    poly.append(s3);
    poly.interior = (P0 + P1 + P2 + P3) * 0.25;
}

// Scratch lists of an expansion, per thread, with room for the largest
// polytope from the start, reused from call to call.
struct ExpansionScratch {
    ScratchList<PolytopeFace> visible{kFaceBlock};
    ScratchList<std::size_t> visiblePlaces{kFaceBlock};
    ScratchList<PolytopeEdge> interiorEdges{kEdgeBlock};
    ScratchList<PolytopeEdge> horizon{kEdgeBlock};
};

ExpansionScratch& expansionScratch()
{
    static thread_local ExpansionScratch scratch;
    return scratch;
}

// Whether the face (through `corner`, normal of length at most one) sees
// the point w: the unit direction from the corner to w rises above the
// tolerance along the normal. When the unscaled rise is not above zero the
// unit one is not above the tolerance either (scaling to unit length moves
// the sum by a few ulps of one, far below it; a direction too short to
// unitize is the unscaled one), so the square root and the division are
// saved for the faces that w lies behind, most of them.
inline bool seesPoint(const PolytopeFace& f, const MgcVector3& corner, const MgcVector3& w)
{
    const MgcVector3 towards = w - corner;
    if (towards.Dot(f.normal) <= 0.0)
        return false;
    return Mgc::Unitized(towards).Dot(f.normal) > zyk::kTolerance;
}

// Moves the faces that see w from the polytope into `visible`, newest
// first; the faces that stay keep their order. `places` is scratch.
void takeVisibleFaces(Polytope& poly, const MgcVector3& w, ScratchList<PolytopeFace>& visible,
                      ScratchList<std::size_t>& places)
{
    ScratchList<PolytopeFace>& faces = poly.faces;
    const std::size_t count = faces.size();
    // Every face may see w: room for all of them first, so that the loop
    // writes through plain pointers that no append can move.
    visible.reserve(count);
    places.reserve(count);
    PolytopeFace* const face = faces.data();
    const SupportRecord* const points = poly.points.data();
    PolytopeFace* const seen = visible.data();
    std::size_t* const place = places.data();
    std::size_t found = 0;
    for (std::size_t k = count; k-- > 0;) {
        const PolytopeFace& f = face[k];
        if (seesPoint(f, points[f.points[0]].difference, w)) {
            seen[found] = f;
            place[found] = k;
            ++found;
        }
    }
    visible.resize(found);
    places.resize(found);
    if (found == 0)
        return;
    // The places run from the newest face seen to the oldest: the faces
    // below the oldest stay where they are, the rest close up over the gaps.
    std::size_t next = found;
    std::size_t kept = place[next - 1];
    for (std::size_t k = kept; k < count; ++k) {
        if (next > 0 && place[next - 1] == k) {
            --next;
            continue;
        }
        face[kept++] = face[k];
    }
    faces.resize(kept);
}

// The faces that close the horizon, one per side (i, j) of it, through the
// new point w (index `fresh`): unit normal of (Pj - Pi) x (w - Pj), turned
// away from t, the direction from w into the polytope; a side whose face is
// degenerate gives none. Appended to `faces` at faceCount, in order.
struct HorizonSides {
    const SupportRecord* points;
    const PolytopeEdge* sides;
    std::size_t count;
    MgcVector3 w;
    MgcVector3 t;
    uint32_t fresh;
};

// Adds the face of side k, or nothing when the face is degenerate: `normal`
// is the side's unit normal turned outward and `clearlyWide` whether
// clearlyNotDegenerate already found the triangle not degenerate.
inline void closeSide(const HorizonSides& h, std::size_t k, const MgcVector3& normal, double distance, bool clearlyWide,
                      PolytopeFace* faces, std::size_t& faceCount)
{
    const uint32_t i = h.sides[k].first;
    const uint32_t j = h.sides[k].second;
    if (clearlyWide ||
        !isDegenerateTriangle(h.points[i].difference, h.points[j].difference, h.w, true, zyk::kTolerance)) {
        PolytopeFace f;
        f.points[0] = i;
        f.points[1] = j;
        f.points[2] = h.fresh;
        f.normal = normal;
        f.distance = distance;
        faces[faceCount++] = f;
    }
}

// The faces of the horizon one side at a time.
void closeHorizon(const HorizonSides& h, PolytopeFace* faces, std::size_t& faceCount)
{
    for (std::size_t k = 0; k < h.count; ++k) {
        const MgcVector3& Pi = h.points[h.sides[k].first].difference;
        const MgcVector3& Pj = h.points[h.sides[k].second].difference;
        const MgcVector3 along = Pj - Pi;
        const MgcVector3 onwards = h.w - Pj;
        const MgcVector3 across = along.Cross(onwards);
        MgcVector3 m = Mgc::Unitized(across);
        if (!(h.t.Dot(m) < -zyk::kTolerance))
            m = -m;
        closeSide(h, k, m, Pi.Dot(m), clearlyNotDegenerate(Pi, h.w, along, onwards, across), faces, faceCount);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// closeHorizon four sides at a time, for processors with AVX (the routine
// alone is built for it): lane k works out side k's normal, its distance and
// clearlyNotDegenerate by the same operations in the same order as
// closeHorizon (each product and sum rounded as the scalar one, no fused
// multiply-add; the square root and the division are correctly rounded in
// both), so each lane holds the bits of that side's values. A batch of fewer
// than four sides repeats its last side in the spare lanes, which are not
// read.
[[gnu::target("avx"), gnu::noinline]] void closeHorizonFourWide(const HorizonSides& h, PolytopeFace* faces,
                                                                std::size_t& faceCount)
{
    const DoubleQuad wx = splatQuad(h.w.x), wy = splatQuad(h.w.y), wz = splatQuad(h.w.z);
    const DoubleQuad tx = splatQuad(h.t.x), ty = splatQuad(h.t.y), tz = splatQuad(h.t.z);
    const DoubleQuad unitize = splatQuad(MgcVector3::UNITIZE_TOLERANCE);
    const DoubleQuad tolerance = splatQuad(zyk::kTolerance);
    const DoubleQuad negativeTolerance = splatQuad(-zyk::kTolerance);
    const DoubleQuad one = splatQuad(1.0);
    const DoubleQuad wideBound = splatQuad(kClearlyWide * (zyk::kTolerance * zyk::kTolerance));
    for (std::size_t k0 = 0; k0 < h.count; k0 += 4) {
        alignas(32) double pix[4], piy[4], piz[4], pjx[4], pjy[4], pjz[4];
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t k = k0 + l < h.count ? k0 + l : h.count - 1;
            const MgcVector3& Pi = h.points[h.sides[k].first].difference;
            const MgcVector3& Pj = h.points[h.sides[k].second].difference;
            pix[l] = Pi.x;
            piy[l] = Pi.y;
            piz[l] = Pi.z;
            pjx[l] = Pj.x;
            pjy[l] = Pj.y;
            pjz[l] = Pj.z;
        }
        const DoubleQuad ix = loadQuad(pix), iy = loadQuad(piy), iz = loadQuad(piz);
        const DoubleQuad jx = loadQuad(pjx), jy = loadQuad(pjy), jz = loadQuad(pjz);
        // along = Pj - Pi, onwards = w - Pj, across = along x onwards.
        const DoubleQuad ax = jx - ix, ay = jy - iy, az = jz - iz;
        const DoubleQuad ox = wx - jx, oy = wy - jy, oz = wz - jz;
        const DoubleQuad cx = ay * oz - az * oy;
        const DoubleQuad cy = az * ox - ax * oz;
        const DoubleQuad cz = ax * oy - ay * ox;
        // Mgc::Unitized(across): scaled by 1 / length where the length
        // exceeds the tolerance, else left as it is.
        const DoubleQuad acrossSq = cx * cx + cy * cy + cz * cz;
        const DoubleQuad length = __builtin_ia32_sqrtpd256(acrossSq);
        const auto scaled = length > unitize;
        const DoubleQuad inv = one / length;
        DoubleQuad mx = scaled ? cx * inv : cx;
        DoubleQuad my = scaled ? cy * inv : cy;
        DoubleQuad mz = scaled ? cz * inv : cz;
        // Turned away from t.
        const auto keepsSign = tx * mx + ty * my + tz * mz < negativeTolerance;
        mx = keepsSign ? mx : -mx;
        my = keepsSign ? my : -my;
        mz = keepsSign ? mz : -mz;
        const DoubleQuad distance = ix * mx + iy * my + iz * mz;
        // clearlyNotDegenerate(Pi, w, along, onwards, across).
        const DoubleQuad gx = ix - wx, gy = iy - wy, gz = iz - wz;
        const DoubleQuad g = gx * gx + gy * gy + gz * gz;
        const DoubleQuad hs = ax * ax + ay * ay + az * az;
        const DoubleQuad f = ox * ox + oy * oy + oz * oz;
        const auto sidesLong = (g >= tolerance) & (hs >= tolerance) & (f >= tolerance);
        const DoubleQuad longerOfTwo = hs < f ? f : hs;
        const DoubleQuad longest = g < longerOfTwo ? longerOfTwo : g;
        const auto wide = sidesLong & (acrossSq > wideBound * longest * longest);
        alignas(32) double nx[4], ny[4], nz[4], d[4];
        storeQuad(nx, mx);
        storeQuad(ny, my);
        storeQuad(nz, mz);
        storeQuad(d, distance);
        const int wideLanes = __builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(wide));
        for (std::size_t l = 0; l < 4 && k0 + l < h.count; ++l)
            closeSide(h, k0 + l, MgcVector3(nx[l], ny[l], nz[l]), d[l], (wideLanes >> l) & 1, faces, faceCount);
    }
}

// Whether the processor runs closeHorizonFourWide; set when the library is
// loaded (a query before that takes closeHorizon, whose bits are the same).
const bool horizonFourWideRuns = processorRunsAvx();
#endif

// Adds the candidate point: faces that see it leave, the horizon is closed
// by new faces to it. False (the point stays in the array) when no face sees
// it.
bool expand(Polytope& poly, const SupportRecord& candidate)
{
    poly.append(candidate);
    const uint32_t fresh = static_cast<uint32_t>(poly.points.size() - 1);
    const MgcVector3 w = poly.P(fresh);

    ExpansionScratch& scratch = expansionScratch();
    takeVisibleFaces(poly, w, scratch.visible, scratch.visiblePlaces);
    const std::size_t seenCount = scratch.visible.size();
    if (seenCount == 0)
        return false;

    // Each visible face gives at most three new faces and three interior
    // or horizon sides: room for them first, so that the loops below write
    // through plain pointers that no append can move.
    std::size_t faceCount = poly.faces.size();
    poly.faces.reserve(faceCount + 3 * seenCount);
    scratch.interiorEdges.reserve(3 * seenCount);
    scratch.horizon.reserve(3 * seenCount);
    const PolytopeFace* const visible = scratch.visible.data();
    PolytopeEdge* const interiorEdges = scratch.interiorEdges.data();
    PolytopeEdge* const horizon = scratch.horizon.data();
    std::size_t interiorCount = 0;
    std::size_t horizonCount = 0;

    // Sides of the visible faces that two of them share lie inside the
    // region the new point replaces; each is noted when its first face is
    // met and passed over at the second. The other sides form the horizon.
    const auto holds = [interiorEdges, &interiorCount](uint32_t i, uint32_t j) {
        for (std::size_t k = 0; k < interiorCount; ++k)
            if (interiorEdges[k].joins(i, j))
                return true;
        return false;
    };
    for (std::size_t v = 0; v < seenCount; ++v) {
        const PolytopeFace& F = visible[v];
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = F.points[k];
            const uint32_t j = F.points[(k + 1) % 3];
            if (holds(i, j))
                continue;
            bool shared = false;
            for (std::size_t later = v + 1; later < seenCount && !shared; ++later) {
                const uint32_t* p = visible[later].points;
                const bool hasI = p[0] == i || p[1] == i || p[2] == i;
                const bool hasJ = p[0] == j || p[1] == j || p[2] == j;
                shared = hasI && hasJ;
            }
            if (shared)
                interiorEdges[interiorCount++] = PolytopeEdge{i, j};
            else
                horizon[horizonCount++] = PolytopeEdge{i, j};
        }
    }
    scratch.interiorEdges.resize(interiorCount);
    scratch.horizon.resize(horizonCount);

    // The direction from the new point into the polytope, which turns every
    // new face outward.
    const HorizonSides sides{poly.points.data(), horizon, horizonCount, w, Mgc::Unitized(poly.interior - w), fresh};
    PolytopeFace* const faces = poly.faces.data();
#if defined(__x86_64__) || defined(__i386__)
    if (vectorExpansionEnabled && horizonFourWideRuns)
        closeHorizonFourWide(sides, faces, faceCount);
    else
        closeHorizon(sides, faces, faceCount);
#else
    closeHorizon(sides, faces, faceCount);
#endif
    poly.faces.resize(faceCount);
    return true;
}

// Feature simplices of the final face's three points.
struct FaceFeatures {
    enum Kind { kVertexCase, kEdgeCase, kFaceCase } kind = kVertexCase;
    int nearestPoint = 0;  // vertex case
    int nearestEdge = 0;   // edge case: points e and (e + 1) mod 3
};

FaceFeatures nearestFeature(const Pk_jump& q, const MgcVector3 pts[3], const MgcVector3& n, bool sphereRule)
{
    FaceFeatures out;
    int k = pts[1].SquaredLength() > pts[0].SquaredLength() ? 0 : 1;
    k = pts[2].SquaredLength() > pts[k].SquaredLength() ? k : 2;
    const double dV = pts[k].SquaredLength();
    double edgeValue[3];
    for (int e = 0; e < 3; ++e)
        edgeValue[e] = q.penetrationDepth(pts[e], pts[(e + 1) % 3]);
    int e = edgeValue[1] > edgeValue[0] ? 0 : 1;
    e = edgeValue[2] > edgeValue[e] ? e : 2;
    const double dE = edgeValue[e];
    const double planeDistance = pts[0].Dot(n);
    const double dF = planeDistance * planeDistance;
    out.nearestPoint = k;
    out.nearestEdge = e;
    if (!sphereRule) {
        if (dE >= dF && dV >= dF)
            out.kind = FaceFeatures::kFaceCase;
        else if (dV >= dE && dF >= dE)
            out.kind = FaceFeatures::kEdgeCase;
        else
            out.kind = FaceFeatures::kVertexCase;
    } else if (dE > dF) {
        out.kind = dV > dF ? FaceFeatures::kFaceCase : FaceFeatures::kVertexCase;
    } else {
        out.kind = dV > dE ? FaceFeatures::kEdgeCase : FaceFeatures::kVertexCase;
    }
    return out;
}

// Distinct vertex indices of the chosen face points, in order.
void simplexOf(const FaceFeatures& f, const SupportRecord* s[3], bool sideB, int32_t simplex[3], unsigned& n)
{
    int which[3];
    unsigned m = 0;
    if (f.kind == FaceFeatures::kFaceCase) {
        which[0] = 0, which[1] = 1, which[2] = 2;
        m = 3;
    } else if (f.kind == FaceFeatures::kEdgeCase) {
        which[0] = f.nearestEdge, which[1] = (f.nearestEdge + 1) % 3;
        m = 2;
    } else {
        which[0] = f.nearestPoint;
        m = 1;
    }
    n = 0;
    for (unsigned k = 0; k < m; ++k) {
        const int32_t v = sideB ? s[which[k]]->vertexB : s[which[k]]->vertexA;
        bool seen = false;
        for (unsigned j = 0; j < n; ++j)
            seen = seen || simplex[j] == v;
        if (!seen)
            simplex[n++] = v;
    }
}

// How far beyond the final face the origin lies at most when the shapes are
// apart within the tolerance: the pair reaches the query apart by at most the
// tolerance, and the expansion stops on a face within the tolerance of the
// difference's boundary.
constexpr double kApartFaceReach = 2.0 * zyk::kTolerance;

// Whether a final face of the given distance has the origin just outside it,
// as shapes apart within the tolerance leave it. A face farther beyond is no
// face of touching shapes but a sliver turned the wrong way, which the stop
// on a repeated point can leave as the least distant face (a cube sunk a few
// millimetres into the ground met one at -0.58 m whose features gave the
// ground's side as the normal); the nearest face in absolute distance
// replaces it.
bool originJustOutside(double distance)
{
    return distance < 0.0 && distance >= -kApartFaceReach;
}

// The expansion loop and the record update shared by the flavours. On
// return `face` is the loop's final face and (a, b) its candidate vertices.
template <class F>
void runExpansion(const F& fl, Polytope& poly, PolytopeFace& face, int32_t& a, int32_t& b)
{
    a = poly.points[0].vertexA;
    b = poly.points[0].vertexB;
    face = poly.faces.front();
    for (int iteration = 0;; ++iteration) {
        const std::size_t chosen = poly.nearest(false);
        if (chosen >= poly.faces.size())
            return;  // every face was degenerate: keep the last one
        face = poly.faces[chosen];
        const SupportRecord& first = poly.points[face.points[0]];
        const SupportRecord candidate = fl.support(face.normal, first.vertexA, first.vertexB);
        a = candidate.vertexA;
        b = candidate.vertexB;
        if (iteration >= kConvexQueryIterationCap || fl.done(candidate, face, poly.points)) {
            // A face with the origin just outside it (shapes apart within
            // the tolerance) stays: every face through an edge near the
            // origin lies about as close to it, so the least absolute
            // distance would pick one of them by rounding.
            const std::size_t nearestAbs = poly.nearest(true);
            if (nearestAbs < poly.faces.size() && !originJustOutside(poly.distance(face)))
                face = poly.faces[nearestAbs];
            a = poly.points[face.points[0]].vertexA;
            b = poly.points[face.points[0]].vertexB;
            return;
        }
        if (!expand(poly, candidate))
            return;
    }
}

template <class F>
bool prepare(const F& fl, SupportRecord& r, Polytope& poly, PolytopeFace& face, int32_t& a, int32_t& b, double& vOld)
{
    if (r.direction.SquaredLength() < zyk::kTolerance) {
        if (!fl.overlap(r))
            return false;
    }
    fl.clamp(r);
    vOld = fl.value(r.direction, r.vertexA, r.vertexB);
    initialTetrahedron(fl, r, poly);
    runExpansion(fl, poly, face, a, b);

    // The value nearer to the touching tolerance wins; a tie keeps the old.
    const MgcVector3 d = -face.normal;
    const double vNew = fl.value(d, a, b);
    if (std::fabs((zyk::kTolerance - vOld) * 0.5) > std::fabs((zyk::kTolerance - vNew) * 0.5)) {
        r.direction = d;
        r.vertexA = a;
        if (F::hasVertexB)
            r.vertexB = b;
    }
    return true;
}

bool finish(SupportRecord& r, unsigned count)
{
    if (count > 0)
        return true;
    r.direction = MgcVector3(0.0, 0.0, 0.0);
    return false;
}

}  // namespace

bool Pk_jump::collideMeshMesh(const BVmesh* meshA, const BVmesh* meshB, SupportRecord& record, Mgc::MgcVector3* points,
                              Mgc::MgcVector3* normals, unsigned& count, double* depths, int32_t* featureA,
                              int32_t* featureB, const CentreLineHull* describedA, const CentreLineHull* describedB)
{
    if (!meshWithAdjacency(meshA) || !meshWithAdjacency(meshB) || !points || !normals || !depths || !featureA ||
        !featureB)
        return false;
    MeshMeshFlavour fl{*this, meshA, meshB, describedA, describedB};
    Polytope& poly = scratchPolytope();
    PolytopeFace face;
    int32_t a = 0, b = 0;
    double vOld = 0.0;
    if (!prepare(fl, record, poly, face, a, b, vOld))
        return false;

    const SupportRecord* s[3] = {&poly.points[face.points[0]], &poly.points[face.points[1]],
                                 &poly.points[face.points[2]]};
    const MgcVector3 q[3] = {s[0]->difference, s[1]->difference, s[2]->difference};
    const FaceFeatures features = nearestFeature(*this, q, face.normal, false);
    int32_t simplexA[3] = {0, 0, 0}, simplexB[3] = {0, 0, 0};
    unsigned nA = 0, nB = 0;
    simplexOf(features, s, false, simplexA, nA);
    simplexOf(features, s, true, simplexB, nB);

    count = 0;
    closestFeaturesMeshMesh(meshA, meshB, simplexA, nA, simplexB, nB, points, count, depths[0], normals[0], featureA[0],
                            featureB[0]);
    return finish(record, count);
}

bool Pk_jump::collideMeshCapsule(const BVmesh* meshA, const ZYKcapsule* capsule, SupportRecord& record,
                                 Mgc::MgcVector3* points, Mgc::MgcVector3* normals, unsigned& count, double* depths,
                                 int32_t* featureA)
{
    if (!meshWithAdjacency(meshA) || !capsule || !points || !normals || !depths || !featureA)
        return false;
    MeshCapsuleFlavour fl{*this, meshA, capsule};
    Polytope& poly = scratchPolytope();
    PolytopeFace face;
    int32_t a = 0, b = 0;
    double vOld = 0.0;
    if (!prepare(fl, record, poly, face, a, b, vOld))
        return false;

    const SupportRecord* s[3] = {&poly.points[face.points[0]], &poly.points[face.points[1]],
                                 &poly.points[face.points[2]]};
    const MgcVector3 q[3] = {s[0]->difference, s[1]->difference, s[2]->difference};
    const FaceFeatures features = nearestFeature(*this, q, face.normal, false);
    int32_t simplexA[3] = {0, 0, 0};
    unsigned nA = 0;
    simplexOf(features, s, false, simplexA, nA);

    // The capsule points that produced the face's points.
    MgcVector3 c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = q[k] + meshA->mesh->worldVertices[s[k]->vertexA];
    const MgcVector3& centre = capsule->center;
    const MgcVector3& x = capsule->axis;
    MgcVector3 capsulePoints[2];
    unsigned capsuleCount = 1;
    if (features.kind == FaceFeatures::kFaceCase) {
        const double e01 = std::fabs((c[1] - c[0]).Dot(x));
        const double e02 = std::fabs((c[2] - c[0]).Dot(x));
        const double e12 = std::fabs((c[2] - c[1]).Dot(x));
        int i = 1, j = 2;
        if (e01 >= e02 && e01 >= e12)
            i = 0, j = 1;
        else if (e02 >= e01 && e02 >= e12)
            i = 0, j = 2;
        if (((c[i] - centre).Dot(x)) * ((c[j] - centre).Dot(x)) < -zyk::kTolerance) {
            capsulePoints[0] = c[i];
            capsulePoints[1] = c[j];
            capsuleCount = 2;
        } else {
            capsulePoints[0] = c[0];
        }
    } else if (features.kind == FaceFeatures::kEdgeCase) {
        const int e = features.nearestEdge;
        const int f = (e + 1) % 3;
        capsulePoints[0] = c[e];
        if (std::fabs((c[f] - c[e]).Dot(x)) > zyk::kTolerance) {
            capsulePoints[1] = c[f];
            capsuleCount = 2;
        }
    } else {
        capsulePoints[0] = c[features.nearestPoint];
    }

    count = 0;
    closestFeaturesMeshCapsule(meshA, *capsule, simplexA, nA, capsulePoints, capsuleCount, points, count, depths[0],
                               normals[0], featureA[0]);
    return finish(record, count);
}

bool Pk_jump::collideMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, double radius,
                                SupportRecord& record, Mgc::MgcVector3* points, Mgc::MgcVector3* normals,
                                unsigned& count, double* depths, int32_t* featureA)
{
    if (!meshWithAdjacency(meshA) || !points || !normals || !depths || !featureA)
        return false;
    MeshSphereFlavour fl{*this, meshA, centre, radius};
    Polytope& poly = scratchPolytope();
    PolytopeFace face;
    int32_t a = 0, b = 0;
    double vOld = 0.0;
    if (!prepare(fl, record, poly, face, a, b, vOld))
        return false;

    const SupportRecord* s[3] = {&poly.points[face.points[0]], &poly.points[face.points[1]],
                                 &poly.points[face.points[2]]};
    const MgcVector3 q[3] = {s[0]->difference, s[1]->difference, s[2]->difference};
    const FaceFeatures features = nearestFeature(*this, q, face.normal, true);
    int32_t simplexA[3] = {0, 0, 0};
    unsigned nA = 0;
    simplexOf(features, s, false, simplexA, nA);

    MgcVector3 K;
    if (features.kind == FaceFeatures::kFaceCase) {
        K = face.normal;
    } else if (features.kind == FaceFeatures::kEdgeCase) {
        const MgcVector3& qe = q[features.nearestEdge];
        const MgcVector3 u = qe - q[(features.nearestEdge + 1) % 3];
        const double uu = u.SquaredLength();
        K = Mgc::Unitized(uu > 0.0 ? qe - u * (qe.Dot(u) / uu) : qe);
    } else {
        K = Mgc::Unitized(q[features.nearestPoint]);
    }
    const MgcVector3 spherePoint = centre + K * radius;

    count = 0;
    closestFeaturesMeshSphere(meshA, centre, simplexA, nA, spherePoint, points, count, depths[0], normals[0],
                              featureA[0]);
    return finish(record, count);
}

void reserveConvexContactScratch()
{
    scratchPolytope();
    expansionScratch();
}
