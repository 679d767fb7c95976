/*
 * Answers small geometric questions about boxes, polygons, rays and triangle meshes, and compares
 * strings over their common length. The functions are mostly independent; the coincident-face
 * search is the main exception, as it gathers face corners into two scratch arrays, averages them
 * and hands each average to the point-in-prism wrapper. Results go back through return values and
 * caller-supplied storage, whose room is not checked here. The polygon functions take corners as
 * an ordered loop that closes from the last to the first.
 */
#include "geometry/mesh/MeshTouchQueries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/mesh/BoxMesh.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Overlap.h"

using Mgc::MgcVector3;

namespace {
constexpr unsigned kMaxCorners = 32;

MgcVector3 cornerAverage(const MgcVector3* pts, unsigned n)
{
    MgcVector3 sum = pts[0];
    for (unsigned i = 1; i < n; ++i)
        sum += pts[i];
    return sum / static_cast<double>(n);
}
}  // namespace

int compareCommonPrefix(const char* a, const char* b)
{
    // Stops at the first terminator, so "ab" against "abc" gives 0 and "abc" against "abd" gives
    // -1. This is not a full ordering: 0 does not mean that the strings are equal.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts fix the order whatever the platform's plain char is: a byte of 0xE9 counts as
        // -23 and sorts before every ASCII letter.
        const signed char ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

double boxCornersDistanceSq(const ZYKbox& a, const ZYKbox& b)
{
    MgcVector3 ca[8], cb[8];
    computeBoxCorners(a, ca);
    computeBoxCorners(b, cb);
    double best = zyk::kFloatMax;
    for (const MgcVector3& p : ca)
        for (const MgcVector3& q : cb) {
            const double d = (p - q).SquaredLength();
            if (d < best)
                best = d;
        }
    return best;
}

bool pointInConvexPolygon3D(const MgcVector3& p, const MgcVector3* polygon, unsigned count, const MgcVector3& normal)
{
    // The prism test requires somewhere to write the failed edge; the value is dropped here.
    int failedEdge = -1;
    return pointInPolygonPrism(p, polygon, count, normal, failedEdge);
}

bool findCoincidentFaces(const ZYKmesh* a, const ZYKmesh* b, int& faceA, int& faceB)
{
    // Static so that the buffers are allocated once. Every call shares them, which is why corner
    // counts are clamped to their size below.
    static std::vector<MgcVector3> scratchA(kMaxCorners), scratchB(kMaxCorners);
    faceA = -1;
    faceB = -1;
    for (uint32_t i = 0; i < a->numFaces; ++i) {
        const MeshFace& fa = a->faces[i];
        const unsigned na = std::min<unsigned>(fa.numVertices, kMaxCorners);
        if (na == 0)
            continue;
        // Loaded once per face of A and then reused against every face of B, so the inner loop
        // must leave scratchA alone.
        for (unsigned k = 0; k < na; ++k)
            scratchA[k] = a->worldVertices[fa.vertexIndices[k]];
        const MgcVector3 centreA = cornerAverage(scratchA.data(), na);
        for (uint32_t j = 0; j < b->numFaces; ++j) {
            const MeshFace& fb = b->faces[j];
            const unsigned nb = std::min<unsigned>(fb.numVertices, kMaxCorners);
            if (nb == 0)
                continue;
            // The absolute value admits normals that point the same way as well as opposite ones,
            // and the negated comparison skips a NaN.
            if (!(std::fabs(a->worldFaceNormals[i].Dot(b->worldFaceNormals[j])) > zyk::kParallelCosine))
                continue;
            for (unsigned k = 0; k < nb; ++k)
                scratchB[k] = b->worldVertices[fb.vertexIndices[k]];
            const MgcVector3 centreB = cornerAverage(scratchB.data(), nb);
            // Both directions are needed: a small face lying off-centre within a large one has its
            // centre inside the large face, while the large face's centre falls outside the small
            // one.
            if (pointInConvexPolygon3D(centreA, scratchB.data(), nb, b->worldFaceNormals[j]) &&
                pointInConvexPolygon3D(centreB, scratchA.data(), na, a->worldFaceNormals[i])) {
                faceA = static_cast<int>(i);
                faceB = static_cast<int>(j);
                return true;
            }
        }
    }
    return false;
}

bool pointInPolygonByNormal(const MgcVector3& p, const MgcVector3* polygon, unsigned count, const MgcVector3& normalIn)
{
    if (count < 3)
        return false;
    MgcVector3 normal = normalIn;
    // Edge direction cross normal points out of the polygon when the corners run counter-clockwise
    // seen from the normal's tip. Unit length makes the dot products below distances, comparable
    // with the tolerance.
    auto outward = [&](unsigned i) {
        MgcVector3 o = (polygon[(i + 1) % count] - polygon[i]).Cross(normal);
        o.Unitize();
        return o;
    };
    // The lambda captures normal by reference, so this flip also turns every outward direction
    // computed in the loop below.
    if ((polygon[2] - polygon[0]).Dot(outward(0)) > zyk::kTolerance)
        normal = -normal;
    for (unsigned i = 0; i < count; ++i)
        if ((p - polygon[i]).Dot(outward(i)) > zyk::kTolerance)
            return false;
    return true;
}

unsigned splitPolygonByPlane(const MgcVector3* polygon, unsigned count, const MgcVector3& planePoint,
                             const MgcVector3& normal, MgcVector3* lower, MgcVector3* upper, unsigned& upperCount)
{
    std::vector<double> d(count);
    bool anyBelow = false, anyAbove = false;
    for (unsigned i = 0; i < count; ++i) {
        d[i] = (polygon[i] - planePoint).Dot(normal);
        // Snapping to exactly zero lets the sign tests below treat a near-plane corner as on the
        // plane, so no extra crossing point is made right beside it.
        if (std::fabs(d[i]) < zyk::kTolerance)
            d[i] = 0.0;
        anyBelow = anyBelow || d[i] < 0.0;
        anyAbove = anyAbove || d[i] > 0.0;
    }
    unsigned nl = 0, nu = 0;
    // A polygon wholly on the plane also lands here: it goes to the upper side alone and the lower
    // count is 0.
    if (!anyBelow) {
        for (unsigned i = 0; i < count; ++i)
            upper[nu++] = polygon[i];
    } else if (!anyAbove) {
        for (unsigned i = 0; i < count; ++i)
            lower[nl++] = polygon[i];
    } else {
        for (unsigned i = 0; i < count; ++i) {
            const unsigned j = (i + 1) % count;
            if (d[i] <= 0.0)
                lower[nl++] = polygon[i];
            if (d[i] >= 0.0)
                upper[nu++] = polygon[i];
            // Strictly opposite signs keep the divisor away from zero. With distances -1 and 3, t
            // is -1 / -4 = 0.25, a quarter of the way along the edge. An on-plane corner was
            // already sent to both sides above.
            if ((d[i] < 0.0 && d[j] > 0.0) || (d[i] > 0.0 && d[j] < 0.0)) {
                const double t = d[i] / (d[i] - d[j]);
                const MgcVector3 x = polygon[i] + (polygon[j] - polygon[i]) * t;
                lower[nl++] = x;
                upper[nu++] = x;
            }
        }
    }
    upperCount = nu;
    return nl;
}

bool intersectRaySphere(const MgcVector3& p, const MgcVector3& d, const MgcVector3& c, double r, MgcVector3 points[2],
                        int& count)
{
    count = 0;
    const MgcVector3 e = p - c;
    const double a = d.SquaredLength();
    const double b = e.Dot(d);
    // Since b is half the usual linear coefficient, the factors 4 and 2 drop out. From the origin
    // along (1,0,0) to a sphere at (5,0,0) with radius 2: a = 1, b = -5, disc = 25 - 21 = 4, so t
    // is 3 and 7.
    const double disc = b * b - a * (e.SquaredLength() - r * r);
    if (disc < 0.0 || a == 0.0)
        return false;
    if (disc == 0.0) {
        const double t = -b / a;
        if (t >= 0.0)
            points[count++] = p + d * t;
        return count > 0;
    }
    const double root = std::sqrt(disc);
    const double t0 = (-b - root) / a, t1 = (-b + root) / a;
    if (t0 >= 0.0) {
        points[count++] = p + d * t0;
        points[count++] = p + d * t1;
    } else if (t1 >= 0.0) {
        // The ray starts inside the sphere, so only the exit point lies ahead.
        points[count++] = p + d * t1;
    }
    return count > 0;
}

unsigned listCornerVertices(const ZYKmesh* mesh, MgcVector3* out)
{
    // Faces are listed per vertex first, so that only faces around the same vertex are paired.
    // Just the first three corners are read, and an index past the vertex count is ignored.
    std::vector<std::vector<uint32_t>> facesAt(mesh->numVertices);
    for (uint32_t f = 0; f < mesh->numFaces; ++f)
        for (uint32_t k = 0; k < mesh->faces[f].numVertices && k < 3; ++k) {
            const uint32_t v = mesh->faces[f].vertexIndices[k];
            if (v < mesh->numVertices)
                facesAt[v].push_back(f);
        }
    // The two other corners of triangle f around vertex v.
    auto neighbours = [&](uint32_t f, uint32_t v, uint32_t n[2]) {
        int j = 0;
        for (uint32_t k = 0; k < 3; ++k)
            if (mesh->faces[f].vertexIndices[k] != v && j < 2)
                n[j++] = mesh->faces[f].vertexIndices[k];
        // Fails for a triangle that names v more than once, since it then has fewer than two other
        // corners.
        return j == 2;
    };
    unsigned written = 0;
    for (uint32_t v = 0; v < mesh->numVertices; ++v) {
        bool straight = false;
        const auto& fs = facesAt[v];
        for (size_t i = 0; i < fs.size() && !straight; ++i) {
            uint32_t ni[2];
            if (!neighbours(fs[i], v, ni))
                continue;
            for (size_t j = i + 1; j < fs.size() && !straight; ++j) {
                uint32_t nj[2];
                if (!neighbours(fs[j], v, nj))
                    continue;
                // A neighbour shared by both faces makes no line through
                // the vertex (the triple would fold back on itself).
                for (uint32_t x : ni)
                    for (uint32_t y : nj)
                        if (!straight && x != y &&
                            isDegenerateTriangle(mesh->vertices[x], mesh->vertices[v], mesh->vertices[y], true,
                                                 zyk::kTolerance))
                            straight = true;
            }
        }
        // A vertex without faces has no pair to test and is therefore kept.
        if (!straight)
            out[written++] = mesh->vertices[v];
    }
    return written;
}
