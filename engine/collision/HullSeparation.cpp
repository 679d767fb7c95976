#include "engine/collision/HullSeparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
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
MgcVector3 outwardNormal(const ZYKmesh* m, uint32_t face)
{
    const MgcVector3& n = m->worldFaceNormals[face];
    const MgcVector3& corner = m->worldVertices[m->faces[face].vertexIndices[0]];
    return n.Dot(corner - m->worldCenter) < 0.0 ? -n : n;
}

// Hulls of up to this many faces keep the outward normals of their faces
// for the whole test: the face axes and the edge axes of both hulls read
// each of them several times.
constexpr uint32_t kTabledFaces = 64;

// The outward normals of a hull's faces, each made by outwardNormal when it
// is first asked for and read again from the table after that (a hull with
// more faces than the table holds has them made at every request). Only the
// faces asked for are read, as without the table.
class OutwardNormals {
public:
    explicit OutwardNormals(const ZYKmesh* m) : mesh_(m), tabled_(m->numFaces <= kTabledFaces) {}
    MgcVector3 operator()(uint32_t face)
    {
        if (!tabled_)
            return outwardNormal(mesh_, face);
        const uint64_t bit = uint64_t(1) << face;
        if ((made_ & bit) == 0) {
            new (&cells_[face].normal) MgcVector3(outwardNormal(mesh_, face));
            made_ |= bit;
        }
        return cells_[face].normal;
    }

private:
    // Room for the table: only the faces asked for are written (the
    // vectors' constructors would zero every entry first).
    union Cell {
        MgcVector3 normal;
        Cell() {}
    };
    static_assert(std::is_trivially_destructible_v<MgcVector3>);
    static_assert(kTabledFaces <= 64, "one bit of made_ per face");
    const ZYKmesh* mesh_;
    bool tabled_;
    uint64_t made_ = 0;
    Cell cells_[kTabledFaces];
};

// Largest gap between the faces of `first` and the vertices of `second`:
// for each face, the distance of the second's nearest vertex beyond the
// face's plane. Stops at a gap wider than `enough`.
double faceSeparation(const ZYKmesh* first, OutwardNormals& normalsOfFirst, const ZYKmesh* second, double enough)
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

// An edge of the second hull as the edge-edge axes read it: the negated
// outward normals c, d of the faces beside it (coordinate i of both in
// cd[i], c in the first lane), d x c, its first end and its direction.
struct SecondEdge {
    bool usable;
    DoublePair cd[3];
    MgcVector3 dxc;
    const MgcVector3* start;
    MgcVector3 direction;
    double lengthSq;
};

SecondEdge secondEdge(const BVmesh* second, OutwardNormals& normalsOfSecond, uint32_t j)
{
    const ZYKmesh* b = second->mesh;
    const connect_edge& eb = second->edges[j];
    SecondEdge e{};
    e.usable = !(eb.face0 == eb.face1 || eb.face0 >= b->numFaces || eb.face1 >= b->numFaces);
    if (!e.usable)
        return e;
    const MgcVector3 c = -normalsOfSecond(eb.face0);
    const MgcVector3 d = -normalsOfSecond(eb.face1);
    e.cd[0] = DoublePair{c.x, d.x};
    e.cd[1] = DoublePair{c.y, d.y};
    e.cd[2] = DoublePair{c.z, d.z};
    e.dxc = d.Cross(c);
    e.start = &b->worldVertices[eb.vertex0];
    e.direction = b->worldVertices[eb.vertex1] - *e.start;
    e.lengthSq = e.direction.SquaredLength();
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

// edgeOf(j) gives edge j of the second hull.
template <class EdgeOf>
double edgeSeparation(const BVmesh* first, OutwardNormals& normalsOfFirst, const BVmesh* second, double enough,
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
        for (uint32_t j = 0; j < second->numEdges; ++j) {
            const SecondEdge& eb = edgeOf(j);
            if (!eb.usable || !buildMinkowskiFace(na0, na1, bxa, eb))
                continue;
            MgcVector3 axis = da.Cross(eb.direction);
            const double lengthSq = axis.SquaredLength();
            if (lengthSq <= parallelA * eb.lengthSq)
                continue;
            axis = axis / std::sqrt(lengthSq);
            if (axis.Dot(pa - a->worldCenter) < 0.0)
                axis = -axis;
            best = std::max(best, axis.Dot(*eb.start - pa));
            if (best > enough)
                break;
        }
    }
    return best;
}

double edgeSeparation(const BVmesh* first, OutwardNormals& normalsOfFirst, const BVmesh* second,
                      OutwardNormals& normalsOfSecond, double enough)
{
    if (second->numEdges > kTabledEdges) {
        SecondEdge scratch;
        return edgeSeparation(first, normalsOfFirst, second, enough, [&](uint32_t j) -> const SecondEdge& {
            scratch = secondEdge(second, normalsOfSecond, j);
            return scratch;
        });
    }
    // Room for the table: only the second hull's edges are written (the
    // vectors' constructors would zero every entry first).
    union Cell {
        SecondEdge edge;
        Cell() {}
    };
    static_assert(std::is_trivially_destructible_v<SecondEdge>);
    Cell table[kTabledEdges];
    for (uint32_t j = 0; j < second->numEdges; ++j)
        new (&table[j].edge) SecondEdge(secondEdge(second, normalsOfSecond, j));
    return edgeSeparation(first, normalsOfFirst, second, enough,
                          [&](uint32_t j) -> const SecondEdge& { return table[j].edge; });
}

}  // namespace

double hullSeparation(const BVmesh* a, const BVmesh* b, double enough)
{
    if (!placed(a) || !placed(b))
        return zyk::kFloatMax;
    OutwardNormals normalsOfA(a->mesh);
    OutwardNormals normalsOfB(b->mesh);
    double best = faceSeparation(a->mesh, normalsOfA, b->mesh, enough);
    if (best <= enough)
        best = std::max(best, faceSeparation(b->mesh, normalsOfB, a->mesh, enough));
    if (best <= enough)
        best = std::max(best, edgeSeparation(a, normalsOfA, b, normalsOfB, enough));
    return best;
}
