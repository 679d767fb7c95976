#include "engine/collision/HullSeparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// Edge pairs closer to parallel than this (squared sine of their angle) span
// no axis: the face normals already cover them.
const double kParallelSineSq = 1e-10;

bool placed(const BVmesh* wrapper)
{
    const ZYKmesh* m = wrapper ? wrapper->mesh : nullptr;
    return m && m->worldVertices && m->worldFaceNormals && m->faces && m->numVertices > 0 && wrapper->edges &&
           wrapper->isConnectEdges();
}

// Unit normal of a face, turned outward (away from the hull's centre).
[[gnu::always_inline]] inline MgcVector3 outwardNormal(const ZYKmesh* m, uint32_t face)
{
    const MgcVector3& n = m->worldFaceNormals[face];
    const MgcVector3& corner = m->worldVertices[m->faces[face].vertexIndices[0]];
    return n.Dot(corner - m->worldCenter) < 0.0 ? -n : n;
}

// Hulls of up to this many faces keep the outward normals of their faces
// for the whole test: the face axes and the edge axes of both hulls read
// each of them several times.
constexpr uint32_t kTabledFaces = 64;

// The outward normals of a hull's faces, made by outwardNormal for every
// face when the hull's test starts and read from the table after that: a
// test reads each face's normal several times (the face axes read each
// face, the edge axes the faces beside each edge), and a table made in one
// loop leaves a single check per request. A hull with more faces than the
// table holds, or with a face whose first corner is not one of its
// vertices, has them made at every request, as without the table.
class OutwardNormals {
public:
    explicit OutwardNormals(const ZYKmesh* m) : mesh_(m), tabled_(m->numFaces <= kTabledFaces)
    {
        if (tabled_)
            makeTable();
    }
    MgcVector3 operator()(uint32_t face) const
    {
        if (!tabled_) [[unlikely]]
            return outwardNormal(mesh_, face);
        return cells_[face].normal;
    }
    // Whether every face's normal is in the table (tabledNormal reads it).
    bool tabled() const { return tabled_; }
    const MgcVector3& tabledNormal(uint32_t face) const { return cells_[face].normal; }

private:
    // Fills the table, or gives it up when a face's first corner lies
    // outside the vertex array (such a face is made only when asked for;
    // the normals already written are not read).
    void makeTable()
    {
        const uint32_t faces = mesh_->numFaces;
        for (uint32_t f = 0; f < faces; ++f) {
            if (mesh_->faces[f].vertexIndices[0] >= mesh_->numVertices) {
                tabled_ = false;
                return;
            }
            new (&cells_[f].normal) MgcVector3(outwardNormal(mesh_, f));
        }
    }

    // Room for the table: only the hull's faces are written (the vectors'
    // constructors would zero every entry first).
    union Cell {
        MgcVector3 normal;
        Cell() {}
    };
    static_assert(std::is_trivially_destructible_v<MgcVector3>);
    const ZYKmesh* mesh_;
    bool tabled_;
    Cell cells_[kTabledFaces];
};

// Largest gap between the faces of `first` and the vertices of `second`:
// for each face, the distance of the second's nearest vertex beyond the
// face's plane. Stops at a gap wider than `enough`.
double faceSeparation(const ZYKmesh* first, const OutwardNormals& normalsOfFirst, const ZYKmesh* second, double enough)
{
    double best = -zyk::kFloatMax;
    for (uint32_t f = 0; f < first->numFaces && best <= enough; ++f) {
        if (first->faces[f].numVertices < 3)
            continue;
        const MgcVector3 n = normalsOfFirst(f);
        const double plane = n.Dot(first->worldVertices[first->faces[f].vertexIndices[0]]);
        double nearest = zyk::kFloatMax;
        for (uint32_t i = 0; i < second->numVertices; ++i)
            nearest = std::min(nearest, n.Dot(second->worldVertices[i]));
        best = std::max(best, nearest - plane);
    }
    return best;
}

#if defined(__x86_64__) || defined(__i386__)
// faceSeparation eight faces of `first` at a time, for processors with AVX
// (the routine alone is built for it), in two sets of four lanes that share
// the spread coordinates of each vertex: lane k measures face f0 + k, over
// the second's vertices in order, by the same operations as faceSeparation
// (the dot summed x, y, z as MgcVector3::Dot sums it, the least kept as
// std::min keeps it), so each lane holds the bits of that face's nearest
// value. The faces are then taken in order with faceSeparation's stop; the
// up to seven faces measured past a stop are not read. A lane with no face,
// or with a face of fewer than three corners, is measured along a zero
// normal and passed over, as faceSeparation passes such a face.
// normalsOfFirst(f) gives the outward normal of face f of `first`.
template <class NormalOf>
[[gnu::target("avx"), gnu::always_inline]] inline double faceSeparationEightWide(const ZYKmesh* first,
                                                                                 const NormalOf& normalsOfFirst,
                                                                                 const ZYKmesh* second, double enough)
{
    constexpr uint32_t kLanes = 8;
    const MgcVector3* vertices = second->worldVertices;
    const uint32_t count = second->numVertices;
    double best = -zyk::kFloatMax;
    for (uint32_t f0 = 0; f0 < first->numFaces && best <= enough; f0 += kLanes) {
        alignas(32) double nx[kLanes], ny[kLanes], nz[kLanes], nearest[kLanes];
        double plane[kLanes];
        bool measured[kLanes];
        for (uint32_t k = 0; k < kLanes; ++k) {
            const uint32_t f = f0 + k;
            measured[k] = f < first->numFaces && first->faces[f].numVertices >= 3;
            const MgcVector3 n = measured[k] ? normalsOfFirst(f) : MgcVector3(0.0, 0.0, 0.0);
            nx[k] = n.x;
            ny[k] = n.y;
            nz[k] = n.z;
            plane[k] = measured[k] ? n.Dot(first->worldVertices[first->faces[f].vertexIndices[0]]) : 0.0;
        }
        const DoubleQuad x = loadQuad(nx), y = loadQuad(ny), z = loadQuad(nz);
        const DoubleQuad x2 = loadQuad(nx + 4), y2 = loadQuad(ny + 4), z2 = loadQuad(nz + 4);
        DoubleQuad least = {zyk::kFloatMax, zyk::kFloatMax, zyk::kFloatMax, zyk::kFloatMax};
        DoubleQuad least2 = least;
        for (uint32_t i = 0; i < count; ++i) {
            const MgcVector3& v = vertices[i];
            const DoubleQuad vx = {v.x, v.x, v.x, v.x}, vy = {v.y, v.y, v.y, v.y}, vz = {v.z, v.z, v.z, v.z};
            const DoubleQuad along = x * vx + y * vy + z * vz;
            const DoubleQuad along2 = x2 * vx + y2 * vy + z2 * vz;
            // along < least ? along : least, lane by lane: std::min(least, along).
            least = __builtin_ia32_minpd256(along, least);
            least2 = __builtin_ia32_minpd256(along2, least2);
        }
        storeQuad(nearest, least);
        storeQuad(nearest + 4, least2);
        for (uint32_t k = 0; k < kLanes && f0 + k < first->numFaces && best <= enough; ++k) {
            if (measured[k])
                best = std::max(best, nearest[k] - plane[k]);
        }
    }
    return best;
}

// faceSeparationEightWide, with tabled normals read in place (no check per
// face).
[[gnu::target("avx"), gnu::noinline]] double faceSeparationFourWide(const ZYKmesh* first,
                                                                    const OutwardNormals& normalsOfFirst,
                                                                    const ZYKmesh* second, double enough)
{
    if (normalsOfFirst.tabled()) {
        return faceSeparationEightWide(
            first, [&](uint32_t f) -> const MgcVector3& { return normalsOfFirst.tabledNormal(f); }, second, enough);
    }
    return faceSeparationEightWide(first, normalsOfFirst, second, enough);
}
#endif

// An edge of the second hull as an edge-edge axis reads it: its first end,
// its direction and the direction's squared length.
struct EdgeLine {
    const MgcVector3* start;
    MgcVector3 direction;
    double lengthSq;
};

// The outward normals n0, n1 of the faces beside edge j of the second hull
// and its line; false (nothing written) for an edge that is not usable.
// normalsOfSecond(f) gives the outward normal of face f.
template <class NormalOf>
inline bool edgeFaces(const BVmesh* second, const NormalOf& normalsOfSecond, uint32_t j, MgcVector3& n0,
                      MgcVector3& n1, EdgeLine& line)
{
    const ZYKmesh* b = second->mesh;
    const connect_edge& eb = second->edges[j];
    if (eb.face0 == eb.face1 || eb.face0 >= b->numFaces || eb.face1 >= b->numFaces)
        return false;
    n0 = normalsOfSecond(eb.face0);
    n1 = normalsOfSecond(eb.face1);
    line.start = &b->worldVertices[eb.vertex0];
    line.direction = b->worldVertices[eb.vertex1] - *line.start;
    line.lengthSq = line.direction.SquaredLength();
    return true;
}

// The negated outward normals c, d of the faces beside edge j of the second
// hull and its line; false (nothing written) for an edge that is not usable.
inline bool edgeSides(const BVmesh* second, const OutwardNormals& normalsOfSecond, uint32_t j, MgcVector3& c, MgcVector3& d,
                      EdgeLine& line)
{
    if (!edgeFaces(second, normalsOfSecond, j, c, d, line))
        return false;
    c = -c;
    d = -d;
    return true;
}

// An edge of the second hull as the edge-edge axes read it: c and d of
// edgeSides (coordinate i of both in cd[i], c in the first lane), d x c and
// its line.
struct SecondEdge {
    bool usable;
    DoublePair cd[3];
    MgcVector3 dxc;
    EdgeLine line;
};

SecondEdge secondEdge(const BVmesh* second, const OutwardNormals& normalsOfSecond, uint32_t j)
{
    MgcVector3 c, d;
    EdgeLine line;
    // An edge that is not usable is all zero; a usable one has every member
    // written below.
    if (!edgeSides(second, normalsOfSecond, j, c, d, line))
        return SecondEdge{};
    SecondEdge e;
    e.usable = true;
    e.cd[0] = DoublePair{c.x, d.x};
    e.cd[1] = DoublePair{c.y, d.y};
    e.cd[2] = DoublePair{c.z, d.z};
    e.dxc = d.Cross(c);
    e.line = line;
    return e;
}

// The arcs a-b (normals of the faces beside an edge of the first hull, with
// bxa = b x a) and c-d (the negated normals beside an edge of the second,
// with dxc = d x c) cross on the unit sphere: the two edges build a face of
// the Minkowski difference. The second arc's terms are made only when the
// first arc's sides differ (most edge pairs fail there). c . bxa and
// d . bxa are made side by side, each lane summed x, y, z as MgcVector3::Dot
// sums it.
inline bool buildMinkowskiFace(const MgcVector3& a, const MgcVector3& b, const MgcVector3& bxa, const SecondEdge& e)
{
    const DoublePair sides = dotPair(e.cd[0], e.cd[1], e.cd[2], splatPair(bxa.x), splatPair(bxa.y), splatPair(bxa.z));
    const double cba = sides[0];
    const double dba = sides[1];
    if (!(cba * dba < 0.0))
        return false;
    const double adc = a.Dot(e.dxc);
    const double bdc = b.Dot(e.dxc);
    return adc * bdc < 0.0 && cba * bdc > 0.0;
}

// Hulls of up to this many edges have their edges read once per test rather
// than once per edge of the other hull.
constexpr uint32_t kTabledEdges = 64;

// The axis of an edge of the first hull (first end pa, pa less the hull's
// centre in fromCentre, direction da, the parallel bound parallelA of its
// length) and the second hull's edge e, whose arcs cross: the gap along the
// unit cross product of the two edges, turned away from the first hull's
// centre; false for edges too near parallel, which span no axis.
inline bool edgeAxisGap(const MgcVector3& pa, const MgcVector3& fromCentre, const MgcVector3& da, double parallelA,
                        const EdgeLine& e, double& gap)
{
    MgcVector3 axis = da.Cross(e.direction);
    const double lengthSq = axis.SquaredLength();
    if (lengthSq <= parallelA * e.lengthSq)
        return false;
    axis = axis / std::sqrt(lengthSq);
    if (axis.Dot(fromCentre) < 0.0)
        axis = -axis;
    gap = axis.Dot(*e.start - pa);
    return true;
}

// edgeOf(j) gives edge j of the second hull.
template <class EdgeOf>
double edgeSeparation(const BVmesh* first, const OutwardNormals& normalsOfFirst, const BVmesh* second, double enough,
                      EdgeOf edgeOf)
{
    const ZYKmesh* a = first->mesh;
    double best = -zyk::kFloatMax;
    for (uint32_t i = 0; i < first->numEdges && best <= enough; ++i) {
        const connect_edge& ea = first->edges[i];
        if (ea.face0 == ea.face1 || ea.face0 >= a->numFaces || ea.face1 >= a->numFaces)
            continue;
        const MgcVector3 na0 = normalsOfFirst(ea.face0);
        const MgcVector3 na1 = normalsOfFirst(ea.face1);
        const MgcVector3 bxa = na1.Cross(na0);
        const MgcVector3& pa = a->worldVertices[ea.vertex0];
        const MgcVector3 da = a->worldVertices[ea.vertex1] - pa;
        const double parallelA = kParallelSineSq * da.SquaredLength();
        const MgcVector3 fromCentre = pa - a->worldCenter;
        for (uint32_t j = 0; j < second->numEdges; ++j) {
            const SecondEdge& eb = edgeOf(j);
            double gap = 0.0;
            if (!eb.usable || !buildMinkowskiFace(na0, na1, bxa, eb) ||
                !edgeAxisGap(pa, fromCentre, da, parallelA, eb.line, gap))
                continue;
            best = std::max(best, gap);
            if (best > enough)
                break;
        }
    }
    return best;
}

// Room of the table's coordinate rows: the edges and a pad to a whole
// number of fours.
constexpr uint32_t kEdgeRowRoom = kTabledEdges + 3;

// The second hull's edges, read once per test, with the terms of the arc
// test laid out by coordinate so that several edges are tested side by
// side: the outward normals n0 = -c and n1 = -d of edgeFaces (c and d of
// edgeSides, not negated) and d x c as secondEdge makes them. An edge that
// is not usable has all its terms zero, and so have the pads of the rows to
// a whole number of fours; their arcs never cross.
class SecondEdgeTable {
public:
    SecondEdgeTable(const BVmesh* second, const OutwardNormals& normalsOfSecond) : count(second->numEdges)
    {
        // Tabled normals are read in place, without a check per face.
        if (normalsOfSecond.tabled())
            fill(second, [&](uint32_t f) -> const MgcVector3& { return normalsOfSecond.tabledNormal(f); });
        else
            fill(second, normalsOfSecond);
    }

    // The line of a usable edge.
    const EdgeLine& line(uint32_t j) const { return cells_[j].line; }

    uint32_t count;
    // Coordinates of n0 = -c, of n1 = -d and of d x c, edge by edge.
    double cx[kEdgeRowRoom], cy[kEdgeRowRoom], cz[kEdgeRowRoom];
    double dx[kEdgeRowRoom], dy[kEdgeRowRoom], dz[kEdgeRowRoom];
    double ex[kEdgeRowRoom], ey[kEdgeRowRoom], ez[kEdgeRowRoom];

private:
    // The rows and lines of every edge, the pads after them zero.
    template <class NormalOf>
    void fill(const BVmesh* second, const NormalOf& normalsOfSecond)
    {
        for (uint32_t j = 0; j < count; ++j) {
            MgcVector3 n0, n1;
            EdgeLine& line = *new (&cells_[j].line) EdgeLine;
            if (!edgeFaces(second, normalsOfSecond, j, n0, n1, line)) {
                cx[j] = cy[j] = cz[j] = dx[j] = dy[j] = dz[j] = 0.0;
                continue;
            }
            cx[j] = n0.x;
            cy[j] = n0.y;
            cz[j] = n0.z;
            dx[j] = n1.x;
            dy[j] = n1.y;
            dz[j] = n1.z;
        }
        for (uint32_t j = count; j % 4 != 0; ++j)
            cx[j] = cy[j] = cz[j] = dx[j] = dy[j] = dz[j] = 0.0;
        // d x c = (-n1) x (-n0): a product of two negated coordinates has
        // the bits of the product of the coordinates, so n1 x n0 is d x c
        // bit for bit. Made two edges at a time from the rows, each lane as
        // MgcVector3::Cross makes a coordinate, up to the end of the pads;
        // an edge that is not usable, and a pad, has zero rows and so a
        // zero product.
        const uint32_t padded = (count + 3) & ~3u;
        for (uint32_t j = 0; j < padded; j += 2) {
            const DoublePair n0x = loadPair(cx + j), n0y = loadPair(cy + j), n0z = loadPair(cz + j);
            const DoublePair n1x = loadPair(dx + j), n1y = loadPair(dy + j), n1z = loadPair(dz + j);
            storePair(ex + j, n1y * n0z - n1z * n0y);
            storePair(ey + j, n1z * n0x - n1x * n0z);
            storePair(ez + j, n1x * n0y - n1y * n0x);
        }
    }

    // Room for the lines: only those of usable edges are written (the
    // vectors' constructors would zero every entry first).
    union Cell {
        EdgeLine line;
        Cell() {}
    };
    static_assert(std::is_trivially_destructible_v<EdgeLine>);
    Cell cells_[kTabledEdges];
};
static_assert(kTabledEdges <= 64, "one bit of a crossing mask per tabled edge");

// The arc test of buildMinkowskiFace of one edge of the first hull (a, b,
// bxa) against every tabled edge of the second: bit j is set when the arcs
// of edge j cross. Each term is made as buildMinkowskiFace makes it (c . bxa
// and d . bxa summed x, y, z as its lanes sum them, a . (d x c) and
// b . (d x c) as MgcVector3::Dot sums them), lane by lane, so each bit is
// its answer; the terms of the second arc are made for every edge rather
// than only where the first arc's sides differ, which changes no answer and
// leaves no branch to guess edge by edge. Two edges at a time.
//
// The table holds n0 = -c and n1 = -d, so the sums made here are
// n0 . bxa and n1 . bxa: where c . bxa is not zero, n0 . bxa is its exact
// negation (negating every product negates the rounded sum), and where it
// is zero (of either sign) so is the other. Hence (c . bxa)(d . bxa) < 0
// exactly when (n0 . bxa)(n1 . bxa) < 0, and (c . bxa)(b . (d x c)) > 0
// exactly when (n0 . bxa)(b . (d x c)) < 0 (a zero or a NaN fails both).
uint64_t crossingEdges(const SecondEdgeTable& t, const MgcVector3& a, const MgcVector3& b, const MgcVector3& bxa)
{
    const DoublePair zero = splatPair(0.0);
    const DoublePair bx = splatPair(bxa.x), by = splatPair(bxa.y), bz = splatPair(bxa.z);
    const DoublePair ax = splatPair(a.x), ay = splatPair(a.y), az = splatPair(a.z);
    const DoublePair qx = splatPair(b.x), qy = splatPair(b.y), qz = splatPair(b.z);
    uint64_t mask = 0;
    for (uint32_t j = 0; j < t.count; j += 2) {
        const DoublePair ex = loadPair(t.ex + j), ey = loadPair(t.ey + j), ez = loadPair(t.ez + j);
        const DoublePair nba = loadPair(t.cx + j) * bx + loadPair(t.cy + j) * by + loadPair(t.cz + j) * bz;
        const DoublePair mba = loadPair(t.dx + j) * bx + loadPair(t.dy + j) * by + loadPair(t.dz + j) * bz;
        const DoublePair adc = ax * ex + ay * ey + az * ez;
        const DoublePair bdc = qx * ex + qy * ey + qz * ez;
        const auto crosses = (nba * mba < zero) & (adc * bdc < zero) & (nba * bdc < zero);
        mask |= (uint64_t(crosses[0] != 0) | uint64_t(crosses[1] != 0) << 1) << j;
    }
    return mask;
}

#if defined(__x86_64__) || defined(__i386__)
// crossingEdges four edges at a time, for processors with AVX (the routine
// alone is built for it): the same terms by the same operations, in other
// lanes. The normals a and b are read where they lie (the first hull's
// table of outward normals, as a rule), each coordinate spread over the
// lanes straight from memory, and b x a is made here as the caller of
// crossingEdges makes it.
[[gnu::target("avx"), gnu::noinline]] uint64_t crossingEdgesFourWide(const SecondEdgeTable& t, const MgcVector3& a,
                                                                     const MgcVector3& b)
{
    const MgcVector3 bxa = b.Cross(a);
    const DoubleQuad zero = {0.0, 0.0, 0.0, 0.0};
    const DoubleQuad bx = {bxa.x, bxa.x, bxa.x, bxa.x}, by = {bxa.y, bxa.y, bxa.y, bxa.y},
                     bz = {bxa.z, bxa.z, bxa.z, bxa.z};
    // Spread from memory (the scalars are also read for b x a, which would
    // otherwise have each spread from a register in two steps).
    const DoubleQuad ax = __builtin_ia32_vbroadcastsd256(&a.x), ay = __builtin_ia32_vbroadcastsd256(&a.y),
                     az = __builtin_ia32_vbroadcastsd256(&a.z);
    const DoubleQuad qx = __builtin_ia32_vbroadcastsd256(&b.x), qy = __builtin_ia32_vbroadcastsd256(&b.y),
                     qz = __builtin_ia32_vbroadcastsd256(&b.z);
    uint64_t mask = 0;
    for (uint32_t j = 0; j < t.count; j += 4) {
        const DoubleQuad ex = loadQuad(t.ex + j), ey = loadQuad(t.ey + j), ez = loadQuad(t.ez + j);
        const DoubleQuad nba = loadQuad(t.cx + j) * bx + loadQuad(t.cy + j) * by + loadQuad(t.cz + j) * bz;
        const DoubleQuad mba = loadQuad(t.dx + j) * bx + loadQuad(t.dy + j) * by + loadQuad(t.dz + j) * bz;
        const DoubleQuad adc = ax * ex + ay * ey + az * ez;
        const DoubleQuad bdc = qx * ex + qy * ey + qz * ez;
        const auto crosses = (nba * mba < zero) & (adc * bdc < zero) & (nba * bdc < zero);
        mask |= uint64_t(__builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(crosses))) << j;
    }
    return mask;
}

// Room of the rows of crossingMasksFourWide: the first hull's faces times
// the table's edges padded to a whole number of fours.
constexpr uint32_t kFaceRowRoom = 1024;

// Whether crossingMasksFourWide takes the pair: the first hull's normals
// tabled, its edges at most one mask each, and its rows within the room.
bool fitsFaceRows(const BVmesh* first, const OutwardNormals& normalsOfFirst, const SecondEdgeTable& t)
{
    const uint32_t stride = (t.count + 3) & ~3u;
    return normalsOfFirst.tabled() && first->numEdges <= kTabledEdges && first->mesh->numFaces * stride <= kFaceRowRoom;
}

// crossingEdgesFourWide for every edge of the first hull at once (taken
// when fitsFaceRows): masks[i] is the crossing mask of edge i, zero for an
// edge that is not usable. Of the terms, a . (d x c) and b . (d x c) depend
// only on the face of the first hull (a or b) and the edge of the table, and
// each face lies beside several edges: they are made once per face, as a
// row over the table, by the same operations as crossingEdgesFourWide makes
// them (summed x, y, z), and each edge reads the rows of its two faces.
// The other terms, and the tests, are crossingEdgesFourWide's, so every
// mask has its bits. Masks past an early stop of the caller are made but
// not read.
[[gnu::target("avx"), gnu::noinline]] void crossingMasksFourWide(const SecondEdgeTable& t, const BVmesh* first,
                                                                 const OutwardNormals& normalsOfFirst, uint64_t* masks)
{
    const ZYKmesh* m = first->mesh;
    const uint32_t stride = (t.count + 3) & ~3u;
    alignas(32) double rows[kFaceRowRoom];
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        const MgcVector3& a = normalsOfFirst.tabledNormal(f);
        const DoubleQuad ax = __builtin_ia32_vbroadcastsd256(&a.x), ay = __builtin_ia32_vbroadcastsd256(&a.y),
                         az = __builtin_ia32_vbroadcastsd256(&a.z);
        double* row = rows + f * stride;
        for (uint32_t j = 0; j < t.count; j += 4) {
            const DoubleQuad ex = loadQuad(t.ex + j), ey = loadQuad(t.ey + j), ez = loadQuad(t.ez + j);
            storeQuad(row + j, ax * ex + ay * ey + az * ez);
        }
    }
    const DoubleQuad zero = {0.0, 0.0, 0.0, 0.0};
    for (uint32_t i = 0; i < first->numEdges; ++i) {
        const connect_edge& ea = first->edges[i];
        if (ea.face0 == ea.face1 || ea.face0 >= m->numFaces || ea.face1 >= m->numFaces) {
            masks[i] = 0;
            continue;
        }
        const MgcVector3 bxa = normalsOfFirst.tabledNormal(ea.face1).Cross(normalsOfFirst.tabledNormal(ea.face0));
        const DoubleQuad bx = {bxa.x, bxa.x, bxa.x, bxa.x}, by = {bxa.y, bxa.y, bxa.y, bxa.y},
                         bz = {bxa.z, bxa.z, bxa.z, bxa.z};
        const double* rowA = rows + ea.face0 * stride;
        const double* rowB = rows + ea.face1 * stride;
        uint64_t mask = 0;
        for (uint32_t j = 0; j < t.count; j += 4) {
            const DoubleQuad nba = loadQuad(t.cx + j) * bx + loadQuad(t.cy + j) * by + loadQuad(t.cz + j) * bz;
            const DoubleQuad mba = loadQuad(t.dx + j) * bx + loadQuad(t.dy + j) * by + loadQuad(t.dz + j) * bz;
            const DoubleQuad adc = loadQuad(rowA + j);
            const DoubleQuad bdc = loadQuad(rowB + j);
            const auto crosses = (nba * mba < zero) & (adc * bdc < zero) & (nba * bdc < zero);
            mask |= uint64_t(__builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(crosses))) << j;
        }
        masks[i] = mask;
    }
}

// Whether the processor runs the four-wide routines (crossingEdgesFourWide,
// crossingMasksFourWide, faceSeparationFourWide); set when the library is
// loaded (a test before that takes the portable forms, whose bits are the
// same).
const bool fourWideRuns = processorRunsAvx();
#endif

// The largest of `best` and the gaps along the axes of edge ea of the first
// hull and the table's edges in `crossing` (whose arcs cross it), taken in
// order; stops once the largest is wider than `enough`.
[[gnu::always_inline]] inline double crossingGaps(const ZYKmesh* a, const connect_edge& ea,
                                                  const SecondEdgeTable& table, uint64_t crossing, double best,
                                                  double enough)
{
    const MgcVector3& pa = a->worldVertices[ea.vertex0];
    const MgcVector3 da = a->worldVertices[ea.vertex1] - pa;
    const double parallelA = kParallelSineSq * da.SquaredLength();
    const MgcVector3 fromCentre = pa - a->worldCenter;
    // Only usable edges of the table have their bits set: the terms of
    // any other are zero, and a zero times anything is a zero or a NaN,
    // never below zero.
    while (crossing != 0 && best <= enough) {
        const uint32_t j = static_cast<uint32_t>(__builtin_ctzll(crossing));
        crossing &= crossing - 1;
        double gap = 0.0;
        if (!edgeAxisGap(pa, fromCentre, da, parallelA, table.line(j), gap))
            continue;
        best = std::max(best, gap);
    }
    return best;
}

// edgeSeparation over a table: for each edge of the first hull, the edges
// of the second whose arcs cross it, in order.
double tabledEdgeSeparation(const BVmesh* first, const OutwardNormals& normalsOfFirst, const SecondEdgeTable& table,
                            double enough)
{
    const ZYKmesh* a = first->mesh;
    double best = -zyk::kFloatMax;
#if defined(__x86_64__) || defined(__i386__)
    const bool fourWide = vectorHullSeparationEnabled && fourWideRuns;
    if (fourWide && fitsFaceRows(first, normalsOfFirst, table)) {
        // Every mask at once (an edge that is not usable has none set, so
        // its faces are not looked at again).
        uint64_t masks[kTabledEdges];
        crossingMasksFourWide(table, first, normalsOfFirst, masks);
        for (uint32_t i = 0; i < first->numEdges && best <= enough; ++i) {
            if (masks[i] != 0)
                best = crossingGaps(a, first->edges[i], table, masks[i], best, enough);
        }
        return best;
    }
#endif
    for (uint32_t i = 0; i < first->numEdges && best <= enough; ++i) {
        const connect_edge& ea = first->edges[i];
        if (ea.face0 == ea.face1 || ea.face0 >= a->numFaces || ea.face1 >= a->numFaces)
            continue;
#if defined(__x86_64__) || defined(__i386__)
        uint64_t crossing = 0;
        if (fourWide && normalsOfFirst.tabled()) {
            crossing = crossingEdgesFourWide(table, normalsOfFirst.tabledNormal(ea.face0),
                                             normalsOfFirst.tabledNormal(ea.face1));
        } else {
            const MgcVector3 na0 = normalsOfFirst(ea.face0);
            const MgcVector3 na1 = normalsOfFirst(ea.face1);
            crossing = fourWide ? crossingEdgesFourWide(table, na0, na1) : crossingEdges(table, na0, na1, na1.Cross(na0));
        }
#else
        const MgcVector3 na0 = normalsOfFirst(ea.face0);
        const MgcVector3 na1 = normalsOfFirst(ea.face1);
        uint64_t crossing = crossingEdges(table, na0, na1, na1.Cross(na0));
#endif
        // Most edges cross none; the edge's line is made for those that do.
        if (crossing != 0)
            best = crossingGaps(a, ea, table, crossing, best, enough);
    }
    return best;
}

double edgeSeparation(const BVmesh* first, const OutwardNormals& normalsOfFirst, const BVmesh* second,
                      const OutwardNormals& normalsOfSecond, double enough)
{
    if (second->numEdges > kTabledEdges) {
        SecondEdge scratch;
        return edgeSeparation(first, normalsOfFirst, second, enough, [&](uint32_t j) -> const SecondEdge& {
            scratch = secondEdge(second, normalsOfSecond, j);
            return scratch;
        });
    }
    const SecondEdgeTable table(second, normalsOfSecond);
    return tabledEdgeSeparation(first, normalsOfFirst, table, enough);
}

// faceSeparation, four faces at a time where the processor runs it.
double measuredFaceSeparation(const ZYKmesh* first, const OutwardNormals& normalsOfFirst, const ZYKmesh* second,
                              double enough)
{
#if defined(__x86_64__) || defined(__i386__)
    if (vectorHullSeparationEnabled && fourWideRuns)
        return faceSeparationFourWide(first, normalsOfFirst, second, enough);
#endif
    return faceSeparation(first, normalsOfFirst, second, enough);
}

}  // namespace

double hullSeparation(const BVmesh* a, const BVmesh* b, double enough)
{
    if (!placed(a) || !placed(b))
        return zyk::kFloatMax;
    OutwardNormals normalsOfA(a->mesh);
    OutwardNormals normalsOfB(b->mesh);
    double best = measuredFaceSeparation(a->mesh, normalsOfA, b->mesh, enough);
    if (best <= enough)
        best = std::max(best, measuredFaceSeparation(b->mesh, normalsOfB, a->mesh, enough));
    if (best <= enough)
        best = std::max(best, edgeSeparation(a, normalsOfA, b, normalsOfB, enough));
    return best;
}
