// Pk_jump: the stop test of the expanding polytope and the closest-feature
// contact builders. A feature simplex (1 vertex, 2 edge, 3 face) of each
// shape is classified on the mesh adjacency, edges lying flat on faces are
// refined into faces, and the pair of feature kinds gives the contact
// points (on the first shape A), one normal (from B towards A) and one depth
// (negative = interpenetration).

#include <cmath>
#include <initializer_list>

#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/ConvexContact.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/VectorRoom.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Distance.h"
#include "geometry/queries/PolygonClipping.h"

using Mgc::MgcVector3;

namespace {

// Room of the polygon clip output: the sum of two faces' corner limits.
constexpr unsigned kClipRoom = 64;

// Kinds of feature: a vertex, an edge (with its edge record) or a face.
enum FeatureKind : unsigned { kVertex = 1, kEdge = 2, kFace = 3 };

struct Feature {
    unsigned kind = kVertex;
    int32_t edge = -1;
    int32_t face = -1;
};

bool hasAdjacency(const BVmesh* m)
{
    return m && m->mesh && m->mesh->worldVertices && m->mesh->worldFaceNormals && m->edges && m->vertexRecords &&
           m->numEdges > 0 && m->mesh->numFaces > 0;
}

const MgcVector3& vertexOf(const BVmesh* m, int32_t i)
{
    return m->mesh->worldVertices[i];
}
const MgcVector3& faceNormal(const BVmesh* m, int32_t f)
{
    return m->mesh->worldFaceNormals[f];
}

bool validVertex(const BVmesh* m, int32_t i)
{
    return i >= 0 && static_cast<uint32_t>(i) < m->mesh->numVertices && static_cast<uint32_t>(i) < m->numVertexRecords;
}

void takeFace(const BVmesh* m, int32_t f, Feature& feature, int32_t simplex[3], unsigned& n)
{
    const MeshFace& face = m->mesh->faces[f];
    for (unsigned k = 0; k < 3; ++k)
        simplex[k] = static_cast<int32_t>(face.vertexIndices[k < face.numVertices ? k : 0]);
    n = 3;
    feature.kind = kFace;
    feature.face = f;
}

void takeEdge(const BVmesh* m, int32_t e, Feature& feature, int32_t simplex[3], unsigned& n)
{
    feature.kind = kEdge;
    feature.edge = e;
    simplex[0] = static_cast<int32_t>(m->edges[e].vertex0);
    simplex[1] = static_cast<int32_t>(m->edges[e].vertex1);
    n = 2;
}

// Turns a simplex into a feature of the mesh, looking only at the faces and
// edges around its vertices unless no face there holds the whole simplex.
Feature classify(const BVmesh* m, int32_t simplex[3], unsigned& n)
{
    Feature feature;
    if (n <= 1) {
        n = 1;
        return feature;
    }
    const connect_vertex* records = m->vertexRecords;
    if (n == 2) {
        const int32_t a = simplex[0];
        const int32_t b = simplex[1];
        const connect_vertex& ra = records[a];
        for (uint32_t k = 0; k < ra.numEdges; ++k) {
            const connect_edge& e = m->edges[ra.edges[k]];
            if (e.vertex0 == static_cast<uint32_t>(b) || e.vertex1 == static_cast<uint32_t>(b)) {
                feature.kind = kEdge;
                feature.edge = static_cast<int32_t>(ra.edges[k]);
                return feature;
            }
        }
        for (uint32_t k = 0; k < ra.numFaces; ++k) {
            const MeshFace& face = m->mesh->faces[ra.faces[k]];
            for (uint32_t c = 0; c < face.numVertices; ++c) {
                if (face.vertexIndices[c] == static_cast<uint32_t>(b)) {
                    takeFace(m, static_cast<int32_t>(ra.faces[k]), feature, simplex, n);
                    return feature;
                }
            }
        }
        const MgcVector3 dir = Mgc::Unitized(vertexOf(m, b) - vertexOf(m, a));
        double best = 0.0;
        int32_t bestEdge = 0;
        for (int32_t end : {a, b}) {
            const connect_vertex& r = records[end];
            for (uint32_t k = 0; k < r.numEdges; ++k) {
                const connect_edge& e = m->edges[r.edges[k]];
                const MgcVector3 ed = Mgc::Unitized(vertexOf(m, static_cast<int32_t>(e.vertex1)) -
                                                    vertexOf(m, static_cast<int32_t>(e.vertex0)));
                const double value = std::fabs(ed.Dot(dir));
                if (value > best) {
                    best = value;
                    bestEdge = static_cast<int32_t>(r.edges[k]);
                }
            }
        }
        takeEdge(m, bestEdge, feature, simplex, n);
        return feature;
    }

    n = 3;
    const int32_t a = simplex[0], b = simplex[1], c = simplex[2];
    int32_t fewest = records[a].numFaces < records[b].numFaces ? a : b;
    fewest = records[fewest].numFaces < records[c].numFaces ? fewest : c;
    const connect_vertex& rf = records[fewest];
    for (uint32_t k = 0; k < rf.numFaces; ++k) {
        const MeshFace& face = m->mesh->faces[rf.faces[k]];
        unsigned among = 0;
        for (uint32_t i = 0; i < face.numVertices; ++i) {
            const int32_t v = static_cast<int32_t>(face.vertexIndices[i]);
            if (v == a || v == b || v == c)
                ++among;
        }
        if (among > 2) {
            feature.kind = kFace;
            feature.face = static_cast<int32_t>(rf.faces[k]);
            return feature;
        }
    }
    double best = NO_PAIR_DISTANCE_SQ;
    int32_t bestFace = 0;
    for (uint32_t f = 0; f < m->mesh->numFaces; ++f) {
        const MeshFace& face = m->mesh->faces[f];
        if (face.numVertices == 0)
            continue;
        const MgcVector3& q = vertexOf(m, static_cast<int32_t>(face.vertexIndices[0]));
        const MgcVector3& nf = faceNormal(m, static_cast<int32_t>(f));
        const double sum = std::fabs((vertexOf(m, a) - q).Dot(nf)) + std::fabs((vertexOf(m, b) - q).Dot(nf)) +
                           std::fabs((vertexOf(m, c) - q).Dot(nf));
        if (sum < best) {
            best = sum;
            bestFace = static_cast<int32_t>(f);
        }
    }
    feature.kind = kFace;
    feature.face = bestFace;
    return feature;
}

// Edge features lying flat against each other or against a face become the
// faces that touch (mesh-mesh only).
void refine(const BVmesh* a, Feature& fa, int32_t sa[3], unsigned& na, const BVmesh* b, Feature& fb, int32_t sb[3],
            unsigned& nb)
{
    if (fa.kind == kEdge && fb.kind == kEdge) {
        const connect_edge& ea = a->edges[fa.edge];
        const connect_edge& eb = b->edges[fb.edge];
        const MgcVector3 va =
            vertexOf(a, static_cast<int32_t>(ea.vertex1)) - vertexOf(a, static_cast<int32_t>(ea.vertex0));
        const MgcVector3 vb =
            vertexOf(b, static_cast<int32_t>(eb.vertex1)) - vertexOf(b, static_cast<int32_t>(eb.vertex0));
        const bool parallel = va.Cross(vb).SquaredLength() < zyk::kTolerance;
        const int32_t a0 = static_cast<int32_t>(ea.face0), a1 = static_cast<int32_t>(ea.face1);
        const int32_t b0 = static_cast<int32_t>(eb.face0), b1 = static_cast<int32_t>(eb.face1);
        const MgcVector3 &nA0 = faceNormal(a, a0), &nA1 = faceNormal(a, a1);
        const MgcVector3 &nB0 = faceNormal(b, b0), &nB1 = faceNormal(b, b1);
        const bool crosswise =
            std::fabs(nA0.Dot(-nB1)) + std::fabs(nA1.Dot(-nB0)) > std::fabs(nA0.Dot(-nB0)) + std::fabs(nA1.Dot(-nB1));
        // The first pair holds B's face 0, the second B's face 1.
        const int32_t firstA = crosswise ? a1 : a0;
        const int32_t secondA = crosswise ? a0 : a1;
        const double d1 = -faceNormal(a, firstA).Dot(nB0);
        const double d2 = -faceNormal(a, secondA).Dot(nB1);
        int choice = 0;  // 0 keep the edges, 1 first pair, 2 second pair, 3 by distance
        if (!parallel) {
            if (d1 > zyk::kParallelCosine && d2 > zyk::kParallelCosine)
                choice = 3;
            else if (d1 > zyk::kParallelCosine)
                choice = 1;
            else if (d2 > zyk::kParallelCosine)
                choice = 2;
        } else if (std::fabs(d1 - d2) > zyk::kParallelCosine) {
            choice = 3;
        } else if (d1 > d2) {
            choice = d2 > zyk::kParallelCosine ? 3 : 1;
        } else {
            choice = d1 > zyk::kParallelCosine ? 3 : 2;
        }
        if (choice == 3) {
            const MgcVector3 s =
                vertexOf(a, static_cast<int32_t>(ea.vertex0)) - vertexOf(b, static_cast<int32_t>(eb.vertex0));
            choice = std::fabs(s.Dot(nB1)) > std::fabs(s.Dot(nB0)) ? 1 : 2;
        }
        if (choice == 1) {
            takeFace(a, firstA, fa, sa, na);
            takeFace(b, b0, fb, sb, nb);
        } else if (choice == 2) {
            takeFace(a, secondA, fa, sa, na);
            takeFace(b, b1, fb, sb, nb);
        }
    } else if (fa.kind == kEdge && fb.kind == kFace) {
        const connect_edge& ea = a->edges[fa.edge];
        const MgcVector3& nB = faceNormal(b, fb.face);
        if (nB.Dot(-faceNormal(a, static_cast<int32_t>(ea.face0))) > zyk::kParallelCosine)
            takeFace(a, static_cast<int32_t>(ea.face0), fa, sa, na);
        else if (nB.Dot(-faceNormal(a, static_cast<int32_t>(ea.face1))) > zyk::kParallelCosine)
            takeFace(a, static_cast<int32_t>(ea.face1), fa, sa, na);
    } else if (fa.kind == kFace && fb.kind == kEdge) {
        const connect_edge& eb = b->edges[fb.edge];
        const MgcVector3& nA = faceNormal(a, fa.face);
        if (nA.Dot(-faceNormal(b, static_cast<int32_t>(eb.face0))) > zyk::kParallelCosine)
            takeFace(b, static_cast<int32_t>(eb.face0), fb, sb, nb);
        else if (nA.Dot(-faceNormal(b, static_cast<int32_t>(eb.face1))) > zyk::kParallelCosine)
            takeFace(b, static_cast<int32_t>(eb.face1), fb, sb, nb);
    }
}

// The first face around the vertex whose normal is opposite to n (within
// the parallel cosine), or -1.
int32_t faceAroundVertexAgainst(const BVmesh* m, int32_t vertex, const MgcVector3& n)
{
    const connect_vertex& r = m->vertexRecords[vertex];
    for (uint32_t k = 0; k < r.numFaces; ++k) {
        const int32_t f = static_cast<int32_t>(r.faces[k]);
        if (n.Dot(-faceNormal(m, f)) > zyk::kParallelCosine)
            return f;
    }
    return -1;
}

// A vertex feature against a face becomes the vertex's face that lies flat
// against that face: aligned boxes give polytope faces whose three points
// share one vertex of a shape, and a vertex touches at one point only.
void refineVertexAgainstFace(const BVmesh* a, Feature& fa, int32_t sa[3], unsigned& na, const BVmesh* b,
                             const Feature& fb)
{
    if (fa.kind != kVertex || fb.kind != kFace)
        return;
    const int32_t f = faceAroundVertexAgainst(a, sa[0], faceNormal(b, fb.face));
    if (f >= 0)
        takeFace(a, f, fa, sa, na);
}

// A feature's geometry: its vertex (kVertex), its edge ends and the normals
// of the edge's two faces (kEdge), or its face polygon and normal (kFace);
// for a vertex, `around` is the sum of the normals of its faces. Corners
// from v[count] on are read by no one; shapeOf zeroes the first three
// before it sets any.
struct Shape {
    unsigned kind = 0;
    VectorRoom<kMeshFaceMaxVertices> v;
    unsigned count = 0;
    MgcVector3 n0, n1;  // edge faces' normals, or the face normal in n0
    MgcVector3 around;
    bool hasNormals = true;
};

Shape shapeOf(const BVmesh* m, const Feature& f, const int32_t simplex[3])
{
    Shape s;
    s.kind = f.kind;
    for (unsigned k = 0; k < 3; ++k)
        s.v[k] = MgcVector3(0.0, 0.0, 0.0);
    if (f.kind == kVertex) {
        s.v[0] = vertexOf(m, simplex[0]);
        s.count = 1;
        const connect_vertex& r = m->vertexRecords[simplex[0]];
        for (uint32_t k = 0; k < r.numFaces; ++k)
            s.around += faceNormal(m, static_cast<int32_t>(r.faces[k]));
    } else if (f.kind == kEdge) {
        const connect_edge& e = m->edges[f.edge];
        s.v[0] = vertexOf(m, static_cast<int32_t>(e.vertex0));
        s.v[1] = vertexOf(m, static_cast<int32_t>(e.vertex1));
        s.count = 2;
        s.n0 = faceNormal(m, static_cast<int32_t>(e.face0));
        s.n1 = faceNormal(m, static_cast<int32_t>(e.face1));
    } else {
        const MeshFace& face = m->mesh->faces[f.face];
        s.count = face.numVertices < kMeshFaceMaxVertices ? face.numVertices : kMeshFaceMaxVertices;
        for (unsigned k = 0; k < s.count; ++k)
            s.v[k] = vertexOf(m, static_cast<int32_t>(face.vertexIndices[k]));
        s.n0 = faceNormal(m, f.face);
    }
    return s;
}

double lowest(const Shape& s, const MgcVector3& n)
{
    double v = s.v[0].Dot(n);
    for (unsigned k = 1; k < s.count; ++k)
        v = std::fmin(v, s.v[k].Dot(n));
    return v;
}

double highest(const Shape& s, const MgcVector3& n)
{
    double v = s.v[0].Dot(n);
    for (unsigned k = 1; k < s.count; ++k)
        v = std::fmax(v, s.v[k].Dot(n));
    return v;
}

// Projection of p on the line of the segment a-b (a for a point segment).
MgcVector3 onLine(const MgcVector3& a, const MgcVector3& b, const MgcVector3& p)
{
    const MgcVector3 e = b - a;
    const double ll = e.SquaredLength();
    if (ll <= 0.0)
        return a;
    return a + e * ((p - a).Dot(e) / ll);
}

struct Contact {
    MgcVector3* points;  // caller's array, kConvexContactCapacity entries
    unsigned count = 0;
    MgcVector3 normal;
    double depth = 0.0;
};

// Writes clip output, reduced to the caller's capacity by the extreme points
// of a fitted box when it holds more.
void writeReduced(const MgcVector3* found, unsigned n, const MgcVector3& shift, Contact& out)
{
    if (n <= kConvexContactCapacity) {
        for (unsigned k = 0; k < n; ++k)
            out.points[k] = found[k] + shift;
        out.count = n;
        return;
    }
    unsigned indices[kClipRoom];
    unsigned wanted = kConvexContactCapacity;
    reduceContactPoints(found, n, indices, wanted);
    for (unsigned k = 0; k < wanted; ++k)
        out.points[k] = found[indices[k]] + shift;
    out.count = wanted;
}

// Edges of A and B (B given as a segment): normal across both, point of A's
// edge at the closest parameters.
void edgeAgainstSegment(const Shape& a, const MgcVector3& b0, const MgcVector3& b1, const MgcVector3& fallback,
                        Contact& out)
{
    double s = 0.0, t = 0.0;
    distanceSq_seg2seg(a.v[0], a.v[1], b0, b1, s, t);
    out.points[0] = a.v[0] + (a.v[1] - a.v[0]) * s;
    out.count = 1;
    out.normal = fallback;
    Shape bs;
    bs.v[0] = b0;
    bs.v[1] = b1;
    bs.count = 2;
    out.depth = lowest(a, out.normal) - highest(bs, out.normal);
}

// A's face polygon against a segment of B: normal -n_f, segment moved onto
// A's face plane and clipped against the polygon.
void faceAgainstSegment(const Shape& a, const MgcVector3& b0, const MgcVector3& b1, bool alwaysClip, Contact& out)
{
    out.normal = -a.n0;
    Shape bs;
    bs.v[0] = b0;
    bs.v[1] = b1;
    bs.count = 2;
    out.depth = lowest(a, out.normal) - highest(bs, out.normal);
    const MgcVector3 edgeDir = Mgc::Unitized(b1 - b0);
    if (!alwaysClip && std::fabs(edgeDir.Dot(out.normal)) >= zyk::kTolerance) {
        MgcVector3 onSeg = b0, onPoly = a.v[0];
        distanceSq_seg2poly(b0, b1, a.v, a.count, a.n0, onSeg, onPoly);
        out.points[0] = onPoly;
        out.count = 1;
        return;
    }
    const MgcVector3 w = out.normal * out.depth;
    MgcVector3 clipped[2];
    const unsigned n = a.count;
    out.count = static_cast<unsigned>(intersectCoplanarTriangles(b0 + w, b1 + w, a.v, &n, a.n0, clipped));
    for (unsigned k = 0; k < out.count; ++k)
        out.points[k] = clipped[k];
}

// A's edge against B's face polygon (normal n_f of B).
void edgeAgainstFace(const Shape& a, const Shape& b, Contact& out)
{
    out.normal = b.n0;
    out.depth = lowest(a, out.normal) - highest(b, out.normal);
    const MgcVector3 edgeDir = Mgc::Unitized(a.v[1] - a.v[0]);
    if (std::fabs(edgeDir.Dot(out.normal)) >= zyk::kTolerance) {
        MgcVector3 onSeg = a.v[0], onPoly = b.v[0];
        distanceSq_seg2poly(a.v[0], a.v[1], b.v, b.count, b.n0, onSeg, onPoly);
        out.points[0] = onSeg;
        out.count = 1;
        return;
    }
    const MgcVector3 w = out.normal * out.depth;
    MgcVector3 clipped[2];
    const unsigned n = b.count;
    out.count = static_cast<unsigned>(intersectCoplanarTriangles(a.v[0] - w, a.v[1] - w, b.v, &n, b.n0, clipped));
    for (unsigned k = 0; k < out.count; ++k)
        out.points[k] = clipped[k] + w;
}

// A point of the second shape (vertex of B, capsule or sphere point) against
// A's feature. `fallback` is the normal of a vertex-vertex contact whose two
// points coincide.
void featureAgainstPoint(const Shape& a, const MgcVector3& p0, const MgcVector3& fallback, Contact& out)
{
    if (a.kind == kVertex) {
        const MgcVector3 diff = p0 - a.v[0];
        const double length = diff.Length();
        out.points[0] = a.v[0];
        if (length < zyk::kTolerance) {
            out.normal = Mgc::Unitized(fallback);
            out.depth = 0.0;
        } else {
            out.normal = Mgc::Unitized(diff);
            out.depth = -length;
        }
        out.count = 1;
    } else if (a.kind == kEdge) {
        out.normal = -Mgc::Unitized(a.n0 + a.n1);
        const MgcVector3 c = onLine(a.v[0], a.v[1], p0);
        out.points[0] = c;
        out.depth = (c - p0).Dot(out.normal);
        out.count = 1;
    } else if (a.kind == kFace) {
        out.normal = -a.n0;
        out.depth = (p0 - a.v[0]).Dot(a.n0);
        out.points[0] = p0 + out.normal * out.depth;
        out.count = 1;
    }
}

int32_t featureId(const BVmesh* m, const int32_t simplex[3])
{
    const connect_vertex& r = m->vertexRecords[simplex[0]];
    return r.numFaces > 0 ? static_cast<int32_t>(r.faces[0]) : -1;
}

bool simplexValid(const BVmesh* m, const int32_t simplex[3], unsigned n)
{
    if (n < 1 || n > 3)
        return false;
    for (unsigned k = 0; k < n; ++k)
        if (!validVertex(m, simplex[k]))
            return false;
    return true;
}

// The two stop tests of the expansion, for the candidate point w.
// Laid in each of the tests below: the expansion calls one of them at every
// step.
[[gnu::always_inline]] inline bool expansionDone(const MgcVector3& w, const PolytopeFace& face,
                                                 const SupportRecord* points, unsigned count)
{
    if ((w - points[face.points[0]].difference).Dot(face.normal) < zyk::kTolerance)
        return true;
    unsigned i = 0;
#if defined(__SSE2__)
    // Two points at a time, each lane's squared length summed x, y, z as
    // MgcVector3::SquaredLength sums it (only whether any point is near
    // is asked, not which).
    const DoublePair wx = splatPair(w.x), wy = splatPair(w.y), wz = splatPair(w.z);
    const DoublePair tolerance = splatPair(zyk::kTolerance);
    for (; i + 1 < count; i += 2) {
        const MgcVector3& p = points[i].difference;
        const MgcVector3& q = points[i + 1].difference;
        const DoublePair dx = DoublePair{p.x, q.x} - wx;
        const DoublePair dy = DoublePair{p.y, q.y} - wy;
        const DoublePair dz = DoublePair{p.z, q.z} - wz;
        const auto near = dx * dx + dy * dy + dz * dz < tolerance;
        if (__builtin_ia32_movmskpd(reinterpret_cast<DoublePair>(near)) != 0)
            return true;
    }
#endif
    for (; i < count; ++i)
        if ((points[i].difference - w).SquaredLength() < zyk::kTolerance)
            return true;
    return false;
}

}  // namespace

double Pk_jump::penetrationDepth(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b) const
{
    const MgcVector3 d = b - a;
    const double dd = d.Dot(d);
    // Coinciding ends: the segment is the point a.
    if (dd <= 0.0)
        return a.SquaredLength();
    const double t = -a.Dot(d) / dd;
    MgcVector3 nearest;
    if (t < 0.0)
        nearest = a;
    else if (t > 1.0)
        nearest = b;
    else
        nearest = a + d * t;
    return nearest.SquaredLength();
}

bool Pk_jump::expansionDoneAt(const Mgc::MgcVector3& w, const PolytopeFace& face, const SupportRecord* points,
                              unsigned count) const
{
    return expansionDone(w, face, points, count);
}

bool Pk_jump::expansionDoneMeshCapsule(const BVmesh* meshA, const ZYKcapsule& capsule, const SupportRecord& candidate,
                                       const PolytopeFace& face, const SupportRecord* points, unsigned count) const
{
    const MgcVector3 w = capsuleSupport(capsule, -candidate.direction) - vertexOf(meshA, candidate.vertexA);
    return expansionDone(w, face, points, count);
}

bool Pk_jump::expansionDoneMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, double radius,
                                      const SupportRecord& candidate, const PolytopeFace& face,
                                      const SupportRecord* points, unsigned count) const
{
    const MgcVector3 w = centre - candidate.direction * radius - vertexOf(meshA, candidate.vertexA);
    return expansionDone(w, face, points, count);
}

void Pk_jump::closestFeaturesMeshMesh(const BVmesh* meshA, const BVmesh* meshB, int32_t simplexA[3], unsigned& countA,
                                      int32_t simplexB[3], unsigned& countB, Mgc::MgcVector3* points, unsigned& count,
                                      double& depth, Mgc::MgcVector3& normal, int32_t& featureA,
                                      int32_t& featureB) const
{
    count = 0;
    if (!points || !hasAdjacency(meshA) || !hasAdjacency(meshB) || !simplexValid(meshA, simplexA, countA) ||
        !simplexValid(meshB, simplexB, countB))
        return;
    Feature fa = classify(meshA, simplexA, countA);
    Feature fb = classify(meshB, simplexB, countB);
    refine(meshA, fa, simplexA, countA, meshB, fb, simplexB, countB);
    refineVertexAgainstFace(meshA, fa, simplexA, countA, meshB, fb);
    refineVertexAgainstFace(meshB, fb, simplexB, countB, meshA, fa);
    const Shape a = shapeOf(meshA, fa, simplexA);
    const Shape b = shapeOf(meshB, fb, simplexB);

    Contact out;
    out.points = points;
    if (b.kind == kVertex) {
        featureAgainstPoint(a, b.v[0], b.around, out);
    } else if (a.kind == kVertex && b.kind == kEdge) {
        out.normal = Mgc::Unitized(b.n0 + b.n1);
        out.points[0] = a.v[0];
        out.depth = (a.v[0] - b.v[0]).Dot(out.normal);
        out.count = 1;
    } else if (a.kind == kVertex && b.kind == kFace) {
        out.normal = b.n0;
        out.points[0] = a.v[0];
        out.depth = (a.v[0] - b.v[0]).Dot(out.normal);
        out.count = 1;
    } else if (a.kind == kEdge && b.kind == kEdge) {
        const MgcVector3 ea = a.v[1] - a.v[0];
        const MgcVector3 eb = b.v[1] - b.v[0];
        MgcVector3 n = ea.Cross(eb);
        if (n.Unitize(MgcVector3::UNITIZE_TOLERANCE) == 0.0) {
            // Parallel edges have no common normal: use B's edge normal.
            n = Mgc::Unitized(b.n0 + b.n1);
        } else {
            const double s0 = b.n0.Dot(n), s1 = b.n1.Dot(n);
            if ((std::fabs(s0) >= std::fabs(s1) ? s0 : s1) < -zyk::kTolerance)
                n = -n;
        }
        edgeAgainstSegment(a, b.v[0], b.v[1], n, out);
    } else if (a.kind == kEdge && b.kind == kFace) {
        edgeAgainstFace(a, b, out);
    } else if (a.kind == kFace && b.kind == kEdge) {
        faceAgainstSegment(a, b.v[0], b.v[1], false, out);
    } else if (a.kind == kFace && b.kind == kFace) {
        out.normal = b.n0;
        out.depth = lowest(a, out.normal) - highest(b, out.normal);
        // Two faces that do not lie quite flat against each other: along
        // B's normal a wide face of A (a ground slab under a slightly tilted
        // cube) sinks by its width times the tilt. Its own normal is then the
        // axis of least overlap, as it is when the shapes come in the other
        // order; B's normal stays on a tie.
        const double depthAlongA = lowest(a, -a.n0) - highest(b, -a.n0);
        const bool alongA = depthAlongA > out.depth;
        if (alongA) {
            out.normal = -a.n0;
            out.depth = depthAlongA;
        }
        // B's face moved onto A's lowest level, so the overlap polygon lies
        // in A's face plane (contact points belong to A).
        const MgcVector3 w = out.normal * out.depth;
        VectorRoom<kMeshFaceMaxVertices> moved;
        for (unsigned k = 0; k < b.count; ++k)
            moved[k] = b.v[k] + w;
        VectorRoom<kClipRoom> clipped;
        const unsigned nb = b.count, na = a.count;
        const int found = clipPolygonByPolygon(moved, &nb, out.normal, a.v, &na, clipped);
        // The clip lies in the moved copy of B's face; when that face is
        // tilted against A's, bring the points down onto A's face plane.
        for (int k = 0; alongA && k < found; ++k)
            clipped[k] = clipped[k] - a.n0 * (clipped[k] - a.v[0]).Dot(a.n0);
        writeReduced(clipped, found > 0 ? static_cast<unsigned>(found) : 0u, MgcVector3(0.0, 0.0, 0.0), out);
    }
    count = out.count;
    if (count == 0)
        return;
    normal = out.normal;
    depth = out.depth;
    featureA = featureId(meshA, simplexA);
    featureB = featureId(meshB, simplexB);
}

void Pk_jump::closestFeaturesMeshCapsule(const BVmesh* meshA, const ZYKcapsule& capsule, int32_t simplexA[3],
                                         unsigned& countA, const Mgc::MgcVector3 capsulePoints[2],
                                         unsigned capsuleCount, Mgc::MgcVector3* points, unsigned& count, double& depth,
                                         Mgc::MgcVector3& normal, int32_t& featureA) const
{
    count = 0;
    if (!points || !hasAdjacency(meshA) || !simplexValid(meshA, simplexA, countA) || capsuleCount < 1)
        return;
    const Feature fa = classify(meshA, simplexA, countA);
    const Shape a = shapeOf(meshA, fa, simplexA);
    const MgcVector3& c = capsule.center;
    const MgcVector3& axis = capsule.axis;
    MgcVector3 p0 = capsulePoints[0];
    MgcVector3 p1 = capsuleCount > 1 ? capsulePoints[1] : p0;
    unsigned segmentCount = capsuleCount > 1 ? 2u : 1u;

    // A capsule lying flat on a face touches it along a line: the surface
    // line through p0 to the capsule's other end.
    if (a.kind == kFace && segmentCount == 1 && axis.SquaredLength() > zyk::kTolerance &&
        std::fabs(a.n0.Dot(axis)) < zyk::kTolerance) {
        const double along = (p0 - c).Dot(axis);
        const MgcVector3 r = (p0 - c) - axis * along;
        const MgcVector3 end =
            (along < -zyk::kTolerance ? c + axis * (capsule.length * 0.5) : c - axis * (capsule.length * 0.5)) + r;
        p1 = end;
        segmentCount = 2;
    }
    const MgcVector3 radial = Mgc::Unitized((p0 - c) - axis * ((p0 - c).Dot(axis)));

    Contact out;
    out.points = points;
    if (segmentCount == 1) {
        featureAgainstPoint(a, p0, -a.around, out);
    } else if (a.kind == kVertex) {
        out.normal = radial;
        out.points[0] = a.v[0];
        out.depth = (a.v[0] - p0).Dot(out.normal);
        out.count = 1;
    } else if (a.kind == kEdge) {
        const MgcVector3 ea = a.v[1] - a.v[0];
        MgcVector3 n = ea.Cross(p1 - p0);
        double s = 0.0, t = 0.0;
        distanceSq_seg2seg(a.v[0], a.v[1], p0, p1, s, t);
        const MgcVector3 point = a.v[0] + ea * s;
        if (n.Unitize(MgcVector3::UNITIZE_TOLERANCE) == 0.0) {
            const MgcVector3 off = point - c;
            n = Mgc::Unitized(off - axis * off.Dot(axis));
        }
        if (n.Dot(radial) < -zyk::kTolerance)
            n = -n;
        edgeAgainstSegment(a, p0, p1, n, out);
    } else {
        faceAgainstSegment(a, p0, p1, true, out);
    }
    count = out.count;
    if (count == 0)
        return;
    normal = out.normal;
    depth = out.depth;
    featureA = featureId(meshA, simplexA);
}

void Pk_jump::closestFeaturesMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, int32_t simplexA[3],
                                        unsigned& countA, const Mgc::MgcVector3& spherePoint, Mgc::MgcVector3* points,
                                        unsigned& count, double& depth, Mgc::MgcVector3& normal,
                                        int32_t& featureA) const
{
    (void)centre;
    count = 0;
    if (!points || !hasAdjacency(meshA) || !simplexValid(meshA, simplexA, countA))
        return;
    const Feature fa = classify(meshA, simplexA, countA);
    const Shape a = shapeOf(meshA, fa, simplexA);
    Contact out;
    out.points = points;
    featureAgainstPoint(a, spherePoint, -a.around, out);
    count = out.count;
    if (count == 0)
        return;
    normal = out.normal;
    depth = out.depth;
    featureA = featureId(meshA, simplexA);
}

const PolytopeFace* Pk_jump::nearestFace(const PolytopeFace* faces, unsigned count, const SupportRecord* points) const
{
    const PolytopeFace* best = nullptr;
    double bestValue = NO_PAIR_DISTANCE_SQ;
    for (unsigned k = 0; k < count; ++k) {
        const double value = points[faces[k].points[0]].difference.Dot(faces[k].normal);
        if (value < bestValue) {
            bestValue = value;
            best = &faces[k];
        }
    }
    return best;
}

const PolytopeFace* Pk_jump::nearestFaceAbs(const PolytopeFace* faces, unsigned count,
                                            const SupportRecord* points) const
{
    const PolytopeFace* best = nullptr;
    double bestValue = NO_PAIR_DISTANCE_SQ;
    for (unsigned k = 0; k < count; ++k) {
        const double value = std::fabs(points[faces[k].points[0]].difference.Dot(faces[k].normal));
        if (value < bestValue) {
            bestValue = value;
            best = &faces[k];
        }
    }
    return best;
}

bool Pk_jump::pointsAgainst(const Mgc::MgcVector3& n, const Mgc::MgcVector3& p, const Mgc::MgcVector3& q) const
{
    return Mgc::Unitized(q - p).Dot(n) < -zyk::kTolerance;
}

int Pk_jump::triangleEdgeIndex(const int32_t pair[2], const int32_t triangle[3]) const
{
    for (int k = 0; k < 3; ++k) {
        const int32_t i = triangle[k], j = triangle[(k + 1) % 3];
        if ((pair[0] == i && pair[1] == j) || (pair[0] == j && pair[1] == i))
            return k;
    }
    return -1;
}
