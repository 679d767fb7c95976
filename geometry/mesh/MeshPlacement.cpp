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
    const double largest = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return largest * radius;
}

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

// The rotation's first two rows side by side, column by column, and the
// translation's x and y: lane 0 works out a placed point's x, lane 1 its y.
struct PlacementLanes {
    DoublePair column0, column1, column2, translationXY;
    double row2[3];
    double translationZ;

    PlacementLanes(const Mgc::MgcMatrix3& r, const Mgc::MgcVector3& t)
        : column0{r(0, 0), r(1, 0)}, column1{r(0, 1), r(1, 1)}, column2{r(0, 2), r(1, 2)},
          translationXY{t.x, t.y}, row2{r(2, 0), r(2, 1), r(2, 2)}, translationZ(t.z)
    {}
};

// out = R v + T, each component summed as the matrix product and then the
// translation add it: ((r0 v.x + r1 v.y) + r2 v.z) + t.
inline void placePoint(Mgc::MgcVector3& out, const Mgc::MgcVector3& v, const PlacementLanes& p)
{
    const DoublePair xy =
        dotPair(p.column0, p.column1, p.column2, splatPair(v.x), splatPair(v.y), splatPair(v.z)) + p.translationXY;
    const double z = p.row2[0] * v.x + p.row2[1] * v.y + p.row2[2] * v.z + p.translationZ;
    out.x = xy[0];
    out.y = xy[1];
    out.z = z;
}

// Two face normals rotated and made unit at once (lane k is normal k), each
// lane with the operations of rotation * n followed by Unitize(): the length
// ((x x + y y) + z z) under the square root, and a lane whose length does not
// exceed the tolerance (or is NaN) left as rotated. Lanes at or under the
// tolerance still divide 1 / length (floating-point flags may be raised); the
// stored values are the scalar code's.
inline void placeNormalPair(Mgc::MgcVector3* out, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                            const Mgc::MgcMatrix3& r)
{
    const DoublePair nx{a.x, b.x};
    const DoublePair ny{a.y, b.y};
    const DoublePair nz{a.z, b.z};
    const DoublePair x = dotPair(splatPair(r(0, 0)), splatPair(r(0, 1)), splatPair(r(0, 2)), nx, ny, nz);
    const DoublePair y = dotPair(splatPair(r(1, 0)), splatPair(r(1, 1)), splatPair(r(1, 2)), nx, ny, nz);
    const DoublePair z = dotPair(splatPair(r(2, 0)), splatPair(r(2, 1)), splatPair(r(2, 2)), nx, ny, nz);
    const DoublePair length = sqrtPair(dotPair(x, y, z, x, y, z));
    const auto longer = length > splatPair(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    const DoublePair inv = splatPair(1.0) / length;
    const DoublePair ux = longer ? x * inv : x;
    const DoublePair uy = longer ? y * inv : y;
    const DoublePair uz = longer ? z * inv : z;
    out[0] = Mgc::MgcVector3(ux[0], uy[0], uz[0]);
    out[1] = Mgc::MgcVector3(ux[1], uy[1], uz[1]);
}

template <class Mesh>
void placeScaleFirst(Mesh* mesh, const Mgc::MgcVector3& t, const Mgc::MgcMatrix3& r, const Mgc::MgcVector3& s)
{
    if (mesh == nullptr)
        return;
    // Copies: the loops write through pointers the compiler cannot tell apart
    // from the arguments.
    const Mgc::MgcMatrix3 rotation = r;
    const Mgc::MgcVector3 translation = t;
    const Mgc::MgcVector3 scale = s;
    // Multiplying or dividing by 1 changes no value, and every scaled value
    // is only multiplied further, so the unit scale skips it bit for bit.
    const bool unit = scale.x == 1.0 && scale.y == 1.0 && scale.z == 1.0;
    const bool placesNormals = mesh->faceNormals && mesh->worldFaceNormals;
    const PlacementLanes lanes(rotation, translation);
    if (placesNormals) {
        prefetch(mesh->faceNormals);
        prefetch(mesh->worldFaceNormals);
    }
    if (mesh->vertices && mesh->worldVertices) {
        const Mgc::MgcVector3* local = mesh->vertices;
        Mgc::MgcVector3* world = mesh->worldVertices;
        const unsigned count = mesh->numVertices;
        if (unit) {
            for (unsigned i = 0; i < count; ++i)
                placePoint(world[i], local[i], lanes);
        } else {
            for (unsigned i = 0; i < count; ++i)
                placePoint(world[i], scaled(local[i], scale), lanes);
        }
    }
    if (placesNormals) {
        const Mgc::MgcVector3* local = mesh->faceNormals;
        Mgc::MgcVector3* world = mesh->worldFaceNormals;
        const unsigned count = mesh->numFaces;
        unsigned i = 0;
        if (unit) {
            for (; i + 1 < count; i += 2)
                placeNormalPair(world + i, local[i], local[i + 1], rotation);
        } else {
            for (; i + 1 < count; i += 2)
                placeNormalPair(world + i, divided(local[i], scale), divided(local[i + 1], scale), rotation);
        }
        for (; i < count; ++i) {
            Mgc::MgcVector3 w = rotation * (unit ? local[i] : divided(local[i], scale));
            w.Unitize();
            world[i] = w;
        }
    }
    placePoint(mesh->worldCenter, unit ? mesh->center : scaled(mesh->center, scale), lanes);
    mesh->worldRadius = worldRadiusFor(mesh->radius, scale);
    mesh->scale = scale;
    mesh->rotation = rotation;
    mesh->translation = translation;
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
    placeScaleFirst(mesh, translation, rotation, scale);
}

void meshTransformSRT(ZYK_DFmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale)
{
    placeScaleFirst(mesh, translation, rotation, scale);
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

Mgc::MgcVector3 localFaceNormal(const Mgc::MgcVector3& world, const Mgc::MgcMatrix3& rotation)
{
    Mgc::MgcVector3 local = world * rotation;
    local.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    return local;
}

void meshUnscalePositions(ZYKmesh& mesh, double s)
{
    unscalePositions(mesh, s);
}
void meshUnscalePositions(ZYK_DFmesh& mesh, double s)
{
    unscalePositions(mesh, s);
}
