#include "engine/collision/HullSeparation.h"

#include <algorithm>
#include <cmath>

#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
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

// Largest gap between the faces of `first` and the vertices of `second`:
// for each face, the distance of the second's nearest vertex beyond the
// face's plane. Stops at a gap wider than `enough`.
double faceSeparation(const ZYKmesh* first, const ZYKmesh* second, double enough)
{
    double best = -zyk::kFloatMax;
    for (uint32_t f = 0; f < first->numFaces && best <= enough; ++f) {
        if (first->faces[f].numVertices < 3)
            continue;
        const MgcVector3 n = outwardNormal(first, f);
        const double plane = n.Dot(first->worldVertices[first->faces[f].vertexIndices[0]]);
        double nearest = zyk::kFloatMax;
        for (uint32_t i = 0; i < second->numVertices; ++i)
            nearest = std::min(nearest, n.Dot(second->worldVertices[i]));
        best = std::max(best, nearest - plane);
    }
    return best;
}

// The arcs a-b (normals of the faces beside an edge of the first hull) and
// c-d (the negated normals beside an edge of the second) cross on the unit
// sphere: the two edges build a face of the Minkowski difference.
bool buildMinkowskiFace(const MgcVector3& a, const MgcVector3& b, const MgcVector3& c, const MgcVector3& d)
{
    const MgcVector3 bxa = b.Cross(a);
    const MgcVector3 dxc = d.Cross(c);
    const double cba = c.Dot(bxa);
    const double dba = d.Dot(bxa);
    const double adc = a.Dot(dxc);
    const double bdc = b.Dot(dxc);
    return cba * dba < 0.0 && adc * bdc < 0.0 && cba * bdc > 0.0;
}

double edgeSeparation(const BVmesh* first, const BVmesh* second, double enough)
{
    const ZYKmesh* a = first->mesh;
    const ZYKmesh* b = second->mesh;
    double best = -zyk::kFloatMax;
    for (uint32_t i = 0; i < first->numEdges && best <= enough; ++i) {
        const connect_edge& ea = first->edges[i];
        if (ea.face0 == ea.face1 || ea.face0 >= a->numFaces || ea.face1 >= a->numFaces)
            continue;
        const MgcVector3 na0 = outwardNormal(a, ea.face0);
        const MgcVector3 na1 = outwardNormal(a, ea.face1);
        const MgcVector3& pa = a->worldVertices[ea.vertex0];
        const MgcVector3 da = a->worldVertices[ea.vertex1] - pa;
        for (uint32_t j = 0; j < second->numEdges; ++j) {
            const connect_edge& eb = second->edges[j];
            if (eb.face0 == eb.face1 || eb.face0 >= b->numFaces || eb.face1 >= b->numFaces)
                continue;
            if (!buildMinkowskiFace(na0, na1, -outwardNormal(b, eb.face0), -outwardNormal(b, eb.face1)))
                continue;
            const MgcVector3& pb = b->worldVertices[eb.vertex0];
            const MgcVector3 db = b->worldVertices[eb.vertex1] - pb;
            MgcVector3 axis = da.Cross(db);
            const double lengthSq = axis.SquaredLength();
            if (lengthSq <= kParallelSineSq * da.SquaredLength() * db.SquaredLength())
                continue;
            axis = axis / std::sqrt(lengthSq);
            if (axis.Dot(pa - a->worldCenter) < 0.0)
                axis = -axis;
            best = std::max(best, axis.Dot(pb - pa));
            if (best > enough)
                break;
        }
    }
    return best;
}

}  // namespace

double hullSeparation(const BVmesh* a, const BVmesh* b, double enough)
{
    if (!placed(a) || !placed(b))
        return zyk::kFloatMax;
    double best = faceSeparation(a->mesh, b->mesh, enough);
    if (best <= enough)
        best = std::max(best, faceSeparation(b->mesh, a->mesh, enough));
    if (best <= enough)
        best = std::max(best, edgeSeparation(a, b, enough));
    return best;
}
