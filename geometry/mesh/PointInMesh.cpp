/*
 * Places points and whole meshes relative to face planes, moves points into convex meshes, and
 * clamps, samples and measures winding. The inside tests, the pushes and the hull sampler share
 * one signed distance, positive in front of a face, and compare it with a margin. Some functions
 * read the local arrays and others the world arrays; nothing here updates the world arrays, so
 * they must match the mesh's pose before such a call. pushPointIntoMesh tries simple projections
 * first and falls back on movePointIntoConvexMesh.
 */
#include "geometry/mesh/PointInMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Overlap.h"

using Mgc::MgcVector3;

namespace {

// Signed distance of p from the plane of face f (through its first corner).
inline double faceDistance(const MgcVector3& p, const MgcVector3* verts, const MgcVector3* normals,
                           uint32_t firstVertex, uint32_t f)
{
    // The dot product is a distance only for a unit normal, and both arrays must come from the
    // same frame, local with local or world with world.
    return (p - verts[firstVertex]).Dot(normals[f]);
}

uint32_t firstCorner(const MeshFace& f)
{
    return f.vertexIndices[0];
}
uint32_t firstCorner(const DFmeshFace& f)
{
    // ~0u stands for a missing corner list, so the range check in pointsInside turns the mesh down
    // before any vertex is read.
    return f.vertexIndices ? f.vertexIndices[0] : ~0u;
}
uint32_t cornerCount(const MeshFace& f)
{
    return f.numVertices;
}
uint32_t cornerCount(const DFmeshFace& f)
{
    return f.vertexIndices ? f.numVertices : 0;
}

template <class Mesh>
bool pointsInside(const Mesh* mesh, const MgcVector3* points, uint32_t count)
{
    if (mesh == nullptr)
        return false;
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const uint32_t c = firstCorner(mesh->faces[f]);
        if (cornerCount(mesh->faces[f]) == 0 || c >= mesh->numVertices)
            return false;
        // A point on the plane fails: the distance must be -1e-5 or less, so -2e-5 passes and
        // -5e-6 does not.
        for (uint32_t i = 0; i < count; ++i)
            if (faceDistance(points[i], mesh->worldVertices, mesh->worldFaceNormals, c, f) > -zyk::kTolerance)
                return false;
    }
    return true;
}

template <class Mesh>
int classifyByPlane(const Mesh* mesh, const MgcVector3& normalIn, const MgcVector3& point)
{
    MgcVector3 n = normalIn;
    const double len2 = n.SquaredLength();
    if (len2 > 1.00001 || len2 < 0.99999)
        n.Unitize();
    if (mesh == nullptr || mesh->numVertices == 0 || mesh->worldVertices == nullptr)
        return 1;
    // A vertex closer than 1e-5 sets neither flag. Distances 0 and 0.5 therefore give 1, -0.5 and
    // 0 give -1, and -0.5 and 0.5 give 0; a mesh lying wholly in the margin counts as above.
    bool above = false, below = false;
    for (uint32_t i = 0; i < mesh->numVertices; ++i) {
        const double d = n.Dot(mesh->worldVertices[i] - point);
        if (d >= zyk::kTolerance)
            above = true;
        else if (d <= -zyk::kTolerance)
            below = true;
    }
    if (!below)
        return 1;
    return above ? 0 : -1;
}

}  // namespace

bool pointWithinFacePlanes(const MgcVector3& p, const ZYKmesh* mesh, double tolerance)
{
    for (uint32_t f = 0; f < mesh->numFaces; ++f)
        if (faceDistance(p, mesh->vertices, mesh->faceNormals, firstCorner(mesh->faces[f]), f) > tolerance)
            return false;
    return true;
}

bool pointsOnSameSide(const MgcVector3& p, const MgcVector3& q, const ZYKmesh* mesh)
{
    // True does not mean that either point is inside. For a cube, p beyond the +x face and q
    // beyond the +y face are not both in front of one face, so the answer is true.
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const uint32_t c = firstCorner(mesh->faces[f]);
        const double a = faceDistance(p, mesh->vertices, mesh->faceNormals, c, f);
        const double b = faceDistance(q, mesh->vertices, mesh->faceNormals, c, f);
        if (a > zyk::kTolerance && b > zyk::kTolerance)
            return false;
    }
    return true;
}

bool pointsInsideConvexMesh(const ZYKmesh* mesh, const MgcVector3* points, uint32_t count)
{
    return pointsInside(mesh, points, count);
}

bool pointsInsideConvexMesh(const ZYK_DFmesh* mesh, const MgcVector3* points, uint32_t count)
{
    return pointsInside(mesh, points, count);
}

bool pushPointIntoMesh(const ZYKmesh* mesh, MgcVector3& p, bool snap)
{
    const uint32_t F = mesh->numFaces;
    if (F == 0)
        return false;  // nothing to push against
    // UnitRandom can return exactly 1, which makes the start F: the walk
    // below then visits 0 .. F-1 in order.
    const uint32_t start = static_cast<uint32_t>(static_cast<int>(Mgc::Math::UnitRandom(0.0) * F));
    bool moved = false;
    for (uint32_t step = 0; step < F; ++step) {
        // With 6 faces and start 4 the order is 4, 5, 0, 1, 2, 3. The order affects the result,
        // because each distance is taken from the point as the earlier steps left it.
        const uint32_t f = (start + step) % F;
        const MgcVector3& n = mesh->faceNormals[f];
        const double d = faceDistance(p, mesh->vertices, mesh->faceNormals, firstCorner(mesh->faces[f]), f);
        if (d > zyk::kTolerance) {
            // A distance of 0.3 gives a move of 0.30001 against the normal, which leaves the point
            // 1e-5 behind this plane.
            p = p - n * (d + zyk::kTolerance);
            moved = true;
        }
    }
    // One pass of projections does not reach the inside of a thin wedge: a
    // later plane pushes the point back out of an earlier one. The point
    // then goes to the nearest point of the mesh, just inside.
    if (moved && !pointWithinFacePlanes(p, mesh, zyk::kTolerance))
        movePointIntoConvexMesh(mesh, p);
    if (!snap || moved)
        return moved;
    uint32_t nearest = 0;
    double nearestDistance = zyk::kFloatMax;
    double nearestD = 0.0;
    for (uint32_t f = 0; f < F; ++f) {
        const double d = faceDistance(p, mesh->vertices, mesh->faceNormals, firstCorner(mesh->faces[f]), f);
        // The size of the distance picks the face, but its sign is kept for the move: at -0.2 the
        // point travels 0.19999 outwards along the normal and stops 1e-5 behind the plane.
        if (std::fabs(d) < nearestDistance) {
            nearestDistance = std::fabs(d);
            nearestD = d;
            nearest = f;
        }
    }
    p = p - mesh->faceNormals[nearest] * (nearestD + zyk::kTolerance);
    return moved;
}

int classifyMeshByPlane(const ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    return classifyByPlane(mesh, normal, point);
}

int classifyMeshByPlane(const ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    return classifyByPlane(mesh, normal, point);
}

bool meshesIntersect(const ZYKmesh* a, const ZYKmesh* b)
{
    MgcVector3 triA[3], triB[3];
    // Each face of b is tried against the faces of a until a pair overlaps, so the cost grows with
    // the product of the face counts.
    for (uint32_t j = 0; j < b->numFaces; ++j) {
        const MeshFace& fb = b->faces[j];
        if (fb.numVertices < 3)
            continue;
        const MgcVector3& nB = b->worldFaceNormals[j];
        for (uint32_t l = 0; l < a->numFaces; ++l) {
            const MeshFace& fa = a->faces[l];
            if (fa.numVertices < 3)
                continue;
            const MgcVector3& nA = a->worldFaceNormals[l];
            // Perpendicular faces have a dot product of 0 and are still tested; at 0.5 the pair is
            // skipped before the triangle test.
            if (nB.Dot(nA) > zyk::kTolerance)
                continue;  // both faces point the same way
            for (int c = 0; c < 3; ++c) {
                triA[c] = a->worldVertices[fa.vertexIndices[c]];
                triB[c] = b->worldVertices[fb.vertexIndices[c]];
            }
            if (testTriTri(triA, nA, triB, nB))
                return true;
        }
    }
    return false;
}

MgcVector3& clampPointToBox(MgcVector3& out, MgcVector3& p, const MgcVector3& cornerA, const MgcVector3& cornerB,
                            double tolerance)
{
    // The corners may come in either order, since lo and hi are sorted per axis. The tolerance
    // decides whether to clamp but does not move the target: with lo 0, hi 1 and tolerance 0.1,
    // 1.05 stays and 1.2 becomes 1.
    for (int i = 0; i < 3; ++i) {
        const double lo = std::fmin(cornerA[i], cornerB[i]);
        const double hi = std::fmax(cornerA[i], cornerB[i]);
        if (p[i] < lo - tolerance)
            p[i] = lo;
        else if (p[i] > hi + tolerance)
            p[i] = hi;
    }
    out = p;
    return out;
}

Mgc::Quaternion& clampQuaternionToBox(Mgc::Quaternion& out, Mgc::Quaternion& q, const Mgc::Quaternion& cornerA,
                                      const Mgc::Quaternion& cornerB, double tolerance)
{
    for (int i = 0; i < 4; ++i) {
        const double lo = std::fmin(cornerA[i], cornerB[i]);
        const double hi = std::fmax(cornerA[i], cornerB[i]);
        if (q[i] < lo - tolerance)
            q[i] = lo;
        else if (q[i] > hi + tolerance)
            q[i] = hi;
    }
    out = q;
    return out;
}

MgcVector3 gaussianRandomPair(const MgcVector3& offset, const MgcVector3& scale, const Mgc::MgcMatrix3& rotation,
                              MgcVector3 out[2])
{
    double first[3], second[3];
    // Each pass fills one axis of both points from a single accepted pair u, v. Pairs outside the
    // unit circle are drawn again, so the number of random draws varies from call to call.
    for (int axis = 0; axis < 3; ++axis) {
        double u, v, s;
        do {
            u = Mgc::Math::SymmetricRandom(0.0);
            v = Mgc::Math::SymmetricRandom(0.0);
            s = u * u + v * v;
        } while (s >= 1.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        first[axis] = u * f;
        second[axis] = v * f;
    }
    const MgcVector3 g[2] = {MgcVector3(first[0], first[1], first[2]), MgcVector3(second[0], second[1], second[2])};
    for (int i = 0; i < 2; ++i) {
        const MgcVector3 r = rotation * g[i];
        out[i] = MgcVector3(scale[0] * r[0], scale[1] * r[1], scale[2] * r[2]) + offset;
    }
    return out[1];
}

uint32_t sampleVerticesOutsideHull(const ZYKmesh* mesh, const ZYKmesh* hull, uint32_t k, MgcVector3* out)
{
    if (mesh == nullptr)
        return 0;
    return sampleVerticesOutsideHull(mesh->vertices, mesh->numVertices, hull, k, out);
}

uint32_t sampleVerticesOutsideHull(const MgcVector3* vertices, uint32_t numVertices, const ZYKmesh* hull, uint32_t k,
                                   MgcVector3* out)
{
    if (vertices == nullptr || hull == nullptr || hull->vertices == nullptr || hull->faceNormals == nullptr || k == 0)
        return 0;
    std::vector<uint32_t> outside;
    for (uint32_t v = 0; v < numVertices; ++v) {
        const MgcVector3& p = vertices[v];
        for (uint32_t f = 0; f < hull->numFaces; ++f) {
            const uint32_t c = firstCorner(hull->faces[f]);
            if (hull->faces[f].numVertices == 0 || c >= hull->numVertices)
                continue;
            if (faceDistance(p, hull->vertices, hull->faceNormals, c, f) > zyk::kTolerance) {
                outside.push_back(v);
                break;
            }
        }
    }
    const uint32_t m = static_cast<uint32_t>(outside.size());
    if (m == 0)
        return 0;
    // With no more outside vertices than asked for, every one is kept: a
    // stride of m / k would be 0 and repeat the first one k times, leaving
    // the rest outside the hull built from the sample.
    if (m <= k) {
        for (uint32_t j = 0; j < m; ++j)
            out[j] = vertices[outside[j]];
        return m;
    }
    // With m = 10 and k = 4 the stride is 2 and entries 0, 2, 4 and 6 are taken. Rounding down
    // keeps the last index, (k - 1) * stride, below m.
    const uint32_t stride = m / k;
    for (uint32_t j = 0; j < k; ++j)
        out[j] = vertices[outside[j * stride]];
    return k;
}

double windingNumber(const ZYK_DFmesh* mesh, const Mgc::MgcVector3& p)
{
    if (mesh == nullptr || mesh->worldVertices == nullptr || mesh->faces == nullptr)
        return 0.0;
    double angle = 0.0;
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const DFmeshFace& face = mesh->faces[f];
        if (face.vertexIndices == nullptr)
            continue;
        // Writing the bound as k + 1 keeps a face of 0 corners from wrapping around, as
        // numVertices - 1 would in unsigned arithmetic.
        for (uint32_t k = 1; k + 1 < face.numVertices; ++k) {
            const uint32_t i0 = face.vertexIndices[0], i1 = face.vertexIndices[k], i2 = face.vertexIndices[k + 1];
            if (i0 >= mesh->numVertices || i1 >= mesh->numVertices || i2 >= mesh->numVertices)
                continue;
            const Mgc::MgcVector3 a = mesh->worldVertices[i0] - p;
            const Mgc::MgcVector3 b = mesh->worldVertices[i1] - p;
            const Mgc::MgcVector3 c = mesh->worldVertices[i2] - p;
            const double la = a.Length(), lb = b.Length(), lc = c.Length();
            const double numerator = a.Dot(b.Cross(c));
            const double denominator = la * lb * lc + a.Dot(b) * lc + a.Dot(c) * lb + b.Dot(c) * la;
            // The numerator's sign tells which side of the triangle p is on, and atan2 still gives
            // the right angle when a wide triangle makes the denominator negative. From the centre
            // of an outward-wound cube of 12 triangles each adds pi / 3, which sums to 4 pi and
            // yields 1.
            angle += 2.0 * std::atan2(numerator, denominator);
        }
    }
    return angle / (4.0 * zyk::kPi);
}

bool movePointIntoConvexMesh(const ZYKmesh* mesh, MgcVector3& p)
{
    if (mesh == nullptr || mesh->numFaces == 0 || mesh->numVertices == 0 ||
        pointWithinFacePlanes(p, mesh, zyk::kTolerance))
        return false;
    // The nearest point of the boundary: the foot on a face plane when it
    // falls inside the face, else the nearest point of a face's edges.
    MgcVector3 nearest = mesh->vertices[0];
    double best = (p - nearest).SquaredLength();
    auto consider = [&](const MgcVector3& q) {
        const double d = (p - q).SquaredLength();
        if (d < best) {
            best = d;
            nearest = q;
        }
    };
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const MeshFace& face = mesh->faces[f];
        const uint32_t count = face.numVertices;
        if (count < 3)
            continue;
        const MgcVector3& n = mesh->faceNormals[f];
        const MgcVector3 foot = p - n * (p - mesh->vertices[face.vertexIndices[0]]).Dot(n);
        bool inside = true;
        for (uint32_t k = 0; k < count; ++k) {
            const MgcVector3& a = mesh->vertices[face.vertexIndices[k]];
            const MgcVector3& b = mesh->vertices[face.vertexIndices[(k + 1) % count]];
            // With corners running anticlockwise about n, the foot must not lie to the right of an
            // edge. In the unit square with n along +z, (2, 0.5) gives -1 on the edge x = 1 and is
            // outside; a foot on an edge gives 0 and passes.
            inside = inside && (b - a).Cross(foot - a).Dot(n) >= 0.0;
            const MgcVector3 ab = b - a;
            const double length2 = ab.SquaredLength();
            // Clamping t keeps the candidate between the two corners, and an edge of zero length
            // uses its first corner instead of dividing by zero.
            const double t = length2 > 0.0 ? std::clamp((p - a).Dot(ab) / length2, 0.0, 1.0) : 0.0;
            consider(a + ab * t);
        }
        if (inside)
            consider(foot);
    }
    // Then a step towards the centroid of the vertices, which lies inside:
    // 2e-5 (or half the way) is enough to be behind every face plane through
    // the nearest point, and the others stay behind.
    MgcVector3 centroid;
    for (uint32_t i = 0; i < mesh->numVertices; ++i)
        centroid += mesh->vertices[i];
    centroid = centroid / static_cast<double>(mesh->numVertices);
    double depth = zyk::kFloatMax;
    for (uint32_t f = 0; f < mesh->numFaces; ++f)
        depth =
            std::min(depth, -faceDistance(centroid, mesh->vertices, mesh->faceNormals, firstCorner(mesh->faces[f]), f));
    const MgcVector3 inward = centroid - nearest;
    // depth is the centroid's smallest distance behind a face plane. At depth 0.1 the step is 2e-4
    // of the way, which carries a point on that plane 2e-5 behind it. At 4e-5 or less the cap of
    // one half applies, and a flat mesh with depth 0 skips the division.
    const double step = depth > 0.0 ? std::min(0.5, 2.0 * zyk::kTolerance / depth) : 0.5;
    p = nearest + inward * step;
    return true;
}
