#include "geometry/mesh/MeshPlacement.h"

#include <algorithm>
#include <cmath>

#include "geometry/math/DoublePair.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

Mgc::MgcVector3 scaled(const Mgc::MgcVector3& v, const Mgc::MgcVector3& s)
{
    return Mgc::MgcVector3(v.x * s.x, v.y * s.y, v.z * s.z);
}

Mgc::MgcVector3 divided(const Mgc::MgcVector3& v, const Mgc::MgcVector3& s)
{
    return Mgc::MgcVector3(v.x / s.x, v.y / s.y, v.z / s.z);
}

// A scaled sphere of radius r fits in a sphere of radius max|s_k| r about the
// scaled centre; rotation and translation do not change that.
double worldRadiusFor(double radius, const Mgc::MgcVector3& s)
{
    // max(max(a, b), c) keeps the first of equal largest values, as the
    // list form does, and inlines.
    const double largest = std::max(std::max(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z));
    return largest * radius;
}

// Vertices of a box mesh, the count most placements move.
constexpr unsigned kBoxVertexCount = 8;

// Asks for the start of an array that is read or written soon, so that its
// first cache miss overlaps the work before it.
void prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Every entry of the rotation and the translation in both lanes, for two
// points placed side by side (lane k is point k).
struct PointPairLanes {
    DoublePair r00, r01, r02, r10, r11, r12, r20, r21, r22, tx, ty, tz;

    PointPairLanes(const Mgc::MgcMatrix3& r, const Mgc::MgcVector3& t)
        : r00(splatPair(r(0, 0))), r01(splatPair(r(0, 1))), r02(splatPair(r(0, 2))), r10(splatPair(r(1, 0))),
          r11(splatPair(r(1, 1))), r12(splatPair(r(1, 2))), r20(splatPair(r(2, 0))), r21(splatPair(r(2, 1))),
          r22(splatPair(r(2, 2))), tx(splatPair(t.x)), ty(splatPair(t.y)), tz(splatPair(t.z))
    {}
};

// Points a and b placed at once (lane k is point k), each component of R v + T
// summed as the matrix product and then the translation add it: ((r0 v.x +
// r1 v.y) + r2 v.z) + t. With `withScale`, each coordinate is first multiplied
// by the scale's (v.x s.x, as scaled() does). With `rotated`, the sums before
// the translation go there too (lane k to rotated[k]).
template <bool withScale>
inline void placePointPair(Mgc::MgcVector3* out, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                           const PointPairLanes& p, const Mgc::MgcVector3& s, Mgc::MgcVector3* rotated = nullptr)
{
    DoublePair x{a.x, b.x};
    DoublePair y{a.y, b.y};
    DoublePair z{a.z, b.z};
    if (withScale) {
        x = x * splatPair(s.x);
        y = y * splatPair(s.y);
        z = z * splatPair(s.z);
    }
    const DoublePair rx = dotPair(p.r00, p.r01, p.r02, x, y, z);
    const DoublePair ry = dotPair(p.r10, p.r11, p.r12, x, y, z);
    const DoublePair rz = dotPair(p.r20, p.r21, p.r22, x, y, z);
    if (rotated) {
        rotated[0] = Mgc::MgcVector3(rx[0], ry[0], rz[0]);
        rotated[1] = Mgc::MgcVector3(rx[1], ry[1], rz[1]);
    }
    const DoublePair px = rx + p.tx;
    const DoublePair py = ry + p.ty;
    const DoublePair pz = rz + p.tz;
    out[0] = Mgc::MgcVector3(px[0], py[0], pz[0]);
    out[1] = Mgc::MgcVector3(px[1], py[1], pz[1]);
}

// Whether both lanes of a comparison hold.
inline bool bothLanes(decltype(DoublePair{} > DoublePair{}) mask)
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(mask)) == 3;
#else
    return mask[0] != 0 && mask[1] != 0;
#endif
}

// Two face normals rotated and made unit at once (lane k is normal k), each
// lane with the operations of rotation * n followed by Unitize(): the length
// ((x x + y y) + z z) under the square root, and a lane whose length does not
// exceed the tolerance (or is NaN) left as rotated. Lanes at or under the
// tolerance still divide 1 / length (floating-point flags may be raised); the
// stored values are the scalar code's.
inline void placeNormalPair(Mgc::MgcVector3* out, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                            const PointPairLanes& r)
{
    const DoublePair nx{a.x, b.x};
    const DoublePair ny{a.y, b.y};
    const DoublePair nz{a.z, b.z};
    DoublePair x = dotPair(r.r00, r.r01, r.r02, nx, ny, nz);
    DoublePair y = dotPair(r.r10, r.r11, r.r12, nx, ny, nz);
    DoublePair z = dotPair(r.r20, r.r21, r.r22, nx, ny, nz);
    const DoublePair length = sqrtPair(dotPair(x, y, z, x, y, z));
    const auto longer = length > splatPair(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    const DoublePair inv = splatPair(1.0) / length;
    if (bothLanes(longer)) {
        x = x * inv;
        y = y * inv;
        z = z * inv;
    } else {
        x = longer ? x * inv : x;
        y = longer ? y * inv : y;
        z = longer ? z * inv : z;
    }
    storePair(&out[0].x, DoublePair{x[0], y[0]});
    out[0].z = z[0];
    storePair(&out[1].x, DoublePair{x[1], y[1]});
    out[1].z = z[1];
}

// The world points, centre and (with `withNormals`) face normals of a mesh
// whose local arrays are set (either pointer of a pair null skips that
// pair), with `withScale` when the scale is not the unit one: points are
// then multiplied by it (v.x s.x, as scaled() does) and normals divided by it
// (as divided() does). Points and normals go two at a time; the centre and an
// odd last point or normal go through both lanes of a pair and lane 0 is
// kept. With `rotated` (room for the points and then the centre), each
// point's sums before the translation go there too. Every value that is not
// a NaN is the scalar code's bit for bit; where two NaNs meet in one sum,
// which one (and so its sign) is passed on follows the operand order the
// compiler picks.
template <bool withScale, bool withNormals, class Mesh>
void placeArrays(Mesh* mesh, const PointPairLanes& lanes, const Mgc::MgcVector3& s, Mgc::MgcVector3* rotated)
{
    Mgc::MgcVector3 both[2];
    Mgc::MgcVector3 rotatedBoth[2];
    const unsigned count = mesh->vertices && mesh->worldVertices ? mesh->numVertices : 0;
    placePointPair<withScale>(both, mesh->center, mesh->center, lanes, s, rotated ? rotatedBoth : nullptr);
    mesh->worldCenter = both[0];
    if (rotated)
        rotated[count] = rotatedBoth[0];
    if (count != 0) {
        const Mgc::MgcVector3* local = mesh->vertices;
        Mgc::MgcVector3* world = mesh->worldVertices;
        unsigned i = 0;
        for (; i + 1 < count; i += 2)
            placePointPair<withScale>(world + i, local[i], local[i + 1], lanes, s, rotated ? rotated + i : nullptr);
        if (i < count) {
            placePointPair<withScale>(both, local[i], local[i], lanes, s, rotated ? rotatedBoth : nullptr);
            world[i] = both[0];
            if (rotated)
                rotated[i] = rotatedBoth[0];
        }
    }
    if (withNormals && mesh->faceNormals && mesh->worldFaceNormals) {
        const Mgc::MgcVector3* local = mesh->faceNormals;
        Mgc::MgcVector3* world = mesh->worldFaceNormals;
        const unsigned count = mesh->numFaces;
        unsigned i = 0;
        for (; i + 1 < count; i += 2) {
            if (withScale)
                placeNormalPair(world + i, divided(local[i], s), divided(local[i + 1], s), lanes);
            else
                placeNormalPair(world + i, local[i], local[i + 1], lanes);
        }
        if (i < count) {
            const Mgc::MgcVector3 n = withScale ? divided(local[i], s) : local[i];
            placeNormalPair(both, n, n, lanes);
            world[i] = both[0];
        }
    }
}

template <bool withNormals, class Mesh>
void placeScaleFirst(Mesh* mesh, const Mgc::MgcVector3& t, const Mgc::MgcMatrix3& r, const Mgc::MgcVector3& s,
                     Mgc::MgcVector3* rotated = nullptr)
{
    if (mesh == nullptr)
        return;
    // Everything the placement reads of the arguments is taken before the
    // first write: the writes go through pointers the compiler cannot tell
    // apart from the arguments.
    const PointPairLanes lanes(r, t);
    const Mgc::MgcVector3 scale = s;
    mesh->rotation = r;
    mesh->translation = t;
    mesh->scale = scale;
    mesh->worldRadius = worldRadiusFor(mesh->radius, scale);
    if (withNormals && mesh->faceNormals && mesh->worldFaceNormals) {
        prefetch(mesh->faceNormals);
        prefetch(mesh->worldFaceNormals);
    }
    // Multiplying or dividing by 1 changes no value, and every scaled value
    // is only multiplied further, so the unit scale skips it bit for bit.
    if (scale.x == 1.0 && scale.y == 1.0 && scale.z == 1.0)
        placeArrays<false, withNormals>(mesh, lanes, scale, rotated);
    else
        placeArrays<true, withNormals>(mesh, lanes, scale, rotated);
}

template <class Mesh>
void placeTranslationFirst(Mesh* mesh, const Mgc::MgcVector3& t, const Mgc::MgcMatrix3& r, const Mgc::MgcVector3& s)
{
    if (mesh == nullptr)
        return;
    if (mesh->vertices && mesh->worldVertices) {
        for (unsigned i = 0; i < mesh->numVertices; ++i)
            mesh->worldVertices[i] = scaled(r * (mesh->vertices[i] + t), s);
    }
    if (mesh->faceNormals && mesh->worldFaceNormals) {
        for (unsigned i = 0; i < mesh->numFaces; ++i) {
            Mgc::MgcVector3 w = divided(r * mesh->faceNormals[i], s);
            w.Unitize();
            mesh->worldFaceNormals[i] = w;
        }
    }
    mesh->worldCenter = scaled(r * (mesh->center + t), s);
    mesh->worldRadius = worldRadiusFor(mesh->radius, s);
    mesh->scale = s;
    mesh->rotation = r;
    mesh->translation = t;
}

template <class Mesh>
void unscalePositions(Mesh& mesh, double s)
{
    for (std::uint32_t i = 0; i < mesh.numVertices; ++i) {
        if (mesh.worldVertices != nullptr)
            mesh.worldVertices[i] /= s;
        if (mesh.vertices != nullptr)
            mesh.vertices[i] /= s;
    }
    mesh.worldCenter /= s;
}

}  // namespace

void meshTransformSRT(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale)
{
    placeScaleFirst<true>(mesh, translation, rotation, scale);
}

void meshTransformSRT(ZYK_DFmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale)
{
    placeScaleFirst<true>(mesh, translation, rotation, scale);
}

void meshTransformSRTKeepingNormals(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                                    const Mgc::MgcVector3& scale)
{
    placeScaleFirst<false>(mesh, translation, rotation, scale);
}

void meshTransformSRTHandingBackRotated(ZYKmesh* mesh, const Mgc::MgcVector3& translation,
                                        const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                                        Mgc::MgcVector3* rotated)
{
    placeScaleFirst<true>(mesh, translation, rotation, scale, rotated);
}

void meshTranslateRotated(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcVector3* rotated)
{
    if (mesh == nullptr)
        return;
    static_assert(sizeof(Mgc::MgcVector3) == 3 * sizeof(double), "a point is its three coordinates");
    // Read before the first write, as the placement reads its arguments.
    // Two points are six doubles in a row: their coordinates take the
    // translation's as (x, y), (z, x), (y, z), each sum the placement's own.
    const DoublePair txy{translation.x, translation.y};
    const DoublePair tzx{translation.z, translation.x};
    const DoublePair tyz{translation.y, translation.z};
    const double tz = translation.z;
    const unsigned count = mesh->vertices && mesh->worldVertices ? mesh->numVertices : 0;
    Mgc::MgcVector3* world = mesh->worldVertices;
    const auto movePair = [&](unsigned k) {
        const double* from = &rotated[k].x;
        double* to = &world[k].x;
        storePair(to, loadPair(from) + txy);
        storePair(to + 2, loadPair(from + 2) + tzx);
        storePair(to + 4, loadPair(from + 4) + tyz);
    };
    unsigned i = 0;
    if (count == kBoxVertexCount) {
        // The boxes of a pile, most of the meshes moved: the pairs written out.
        movePair(0);
        movePair(2);
        movePair(4);
        movePair(6);
        i = kBoxVertexCount;
    }
    for (; i + 1 < count; i += 2)
        movePair(i);
    if (i < count) {
        storePair(&world[i].x, loadPair(&rotated[i].x) + txy);
        world[i].z = rotated[i].z + tz;
    }
    storePair(&mesh->worldCenter.x, loadPair(&rotated[count].x) + txy);
    mesh->worldCenter.z = rotated[count].z + tz;
    mesh->translation = Mgc::MgcVector3(txy[0], txy[1], tz);
    mesh->worldRadius = worldRadiusFor(mesh->radius, mesh->scale);
}

void meshTransformTRS(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale)
{
    placeTranslationFirst(mesh, translation, rotation, scale);
}

void meshTransformTRS(ZYK_DFmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale)
{
    placeTranslationFirst(mesh, translation, rotation, scale);
}

Mgc::MgcVector3 computeFaceCenter(const Mgc::MgcVector3* points, unsigned count)
{
    if (count == 0 || points == nullptr)
        return Mgc::MgcVector3(0.0, 0.0, 0.0);
    Mgc::MgcVector3 sum = points[0];
    for (unsigned i = 1; i < count; ++i)
        sum += points[i];
    return sum / static_cast<double>(count);
}

void meshUnscalePositions(ZYKmesh& mesh, double s)
{
    unscalePositions(mesh, s);
}
void meshUnscalePositions(ZYK_DFmesh& mesh, double s)
{
    unscalePositions(mesh, s);
}
