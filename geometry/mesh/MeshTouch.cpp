/*
 * Decides whether two placed meshes touch, by two independent routes, and whether an edge has
 * shrunk to a point. One route walks all face pairs, drops those whose normals are not nearly
 * opposed and measures corners against planes. The other finds the closest pair of vertices and
 * asks whether the gap between them runs along a face that uses either one. The touch tests read
 * world vertices and world face normals, so these must be up to date before the call.
 */
#include "geometry/mesh/MeshTouch.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// Cosine of about 177.4 degrees, so two normals may be some 2.6 degrees away from exactly
// opposite.
constexpr double kOpposedDot = -0.999;

// Some corner of `face` (positions in `verts`) lies closer than `tolerance`
// to the plane through `planePoint` with normal `n`.
bool cornerNearPlane(const MeshFace& face, const MgcVector3* verts, const MgcVector3& planePoint, const MgcVector3& n,
                     double tolerance)
{
    // Corners past the thirty-second are not tested. The dot product is a distance only while n
    // has unit length.
    for (uint32_t c = 0; c < face.numVertices && c < 32; ++c)
        if (std::fabs((verts[face.vertexIndices[c]] - planePoint).Dot(n)) < tolerance)
            return true;
    return false;
}

// The first face (in face order) with `vertex` among its corners whose
// world normal has |d·n| below the tolerance.
bool vertexFaceAlong(const ZYKmesh* mesh, uint32_t vertex, const MgcVector3& d, double tolerance)
{
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const MeshFace& face = mesh->faces[f];
        for (uint32_t c = 0; c < face.numVertices && c < 32; ++c) {
            if (face.vertexIndices[c] != vertex)
                continue;
            if (std::fabs(d.Dot(mesh->worldFaceNormals[f])) < tolerance)
                return true;
            break;  // the first occurrence of the vertex in this face counts
        }
    }
    return false;
}

}  // namespace

bool meshesTouch(const ZYKmesh* a, const ZYKmesh* b, double tolerance)
{
    for (uint32_t i = 0; i < a->numFaces; ++i) {
        const MeshFace& fa = a->faces[i];
        if (fa.numVertices == 0)
            continue;
        const MgcVector3& nA = a->worldFaceNormals[i];
        for (uint32_t k = 0; k < b->numFaces; ++k) {
            const MeshFace& fb = b->faces[k];
            if (fb.numVertices == 0)
                continue;
            const MgcVector3& nB = b->worldFaceNormals[k];
            // Written as a negated less-than so that a NaN dot product also skips the pair.
            if (!(nA.Dot(nB) < kOpposedDot))
                continue;
            const MgcVector3& b0 = b->worldVertices[fb.vertexIndices[0]];
            if (cornerNearPlane(fa, a->worldVertices, b0, nB, tolerance))
                return true;
            // The roles are swapped because, with a slight tilt, the corners of one face can miss
            // the other's plane while the reverse test succeeds.
            const MgcVector3& a0 = a->worldVertices[fa.vertexIndices[0]];
            if (cornerNearPlane(fb, b->worldVertices, a0, nA, tolerance))
                return true;
        }
    }
    return false;
}

bool meshesTouchByVertices(const ZYKmesh* a, const ZYKmesh* b, double tolerance)
{
    if (a->numVertices == 0 || b->numVertices == 0)
        return false;
    double best = zyk::kFloatMax;
    uint32_t va = 0, vb = 0;
    bool found = false;
    for (uint32_t i = 0; i < a->numVertices; ++i) {
        for (uint32_t j = 0; j < b->numVertices; ++j) {
            const double d = (a->worldVertices[i] - b->worldVertices[j]).SquaredLength();
            if (d < best) {
                best = d;
                va = i;
                vb = j;
                found = true;
            }
        }
    }
    if (!found)
        return false;  // every distance overflowed the search start
    const MgcVector3 d = b->worldVertices[vb] - a->worldVertices[va];
    // When the two vertices coincide, d is zero and the first face found at the vertex passes for
    // a positive tolerance. A vertex that no face uses cannot pass.
    return vertexFaceAlong(a, va, d, tolerance) || vertexFaceAlong(b, vb, d, tolerance);
}

bool meshesTouchByVertices(const ZYKmesh* a, const ZYKmesh* b, const MgcVector3& /*direction*/, double tolerance)
{
    return meshesTouchByVertices(a, b, tolerance);
}

bool isZeroLengthEdge(const connect_edge& edge, const MgcVector3* vertices)
{
    if (edge.vertex0 == edge.vertex1)
        return true;
    // The tolerance applies to the squared length: 1e-5 here means a length under about 0.0032.
    return (vertices[edge.vertex0] - vertices[edge.vertex1]).SquaredLength() < zyk::kTolerance;
}
