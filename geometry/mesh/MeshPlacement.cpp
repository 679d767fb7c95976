#include "geometry/mesh/MeshPlacement.h"

#include <algorithm>
#include <cmath>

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
                world[i] = rotation * local[i] + translation;
        } else {
            for (unsigned i = 0; i < count; ++i)
                world[i] = rotation * scaled(local[i], scale) + translation;
        }
    }
    if (placesNormals) {
        const Mgc::MgcVector3* local = mesh->faceNormals;
        Mgc::MgcVector3* world = mesh->worldFaceNormals;
        const unsigned count = mesh->numFaces;
        for (unsigned i = 0; i < count; ++i) {
            Mgc::MgcVector3 w = rotation * (unit ? local[i] : divided(local[i], scale));
            w.Unitize();
            world[i] = w;
        }
    }
    mesh->worldCenter = rotation * (unit ? mesh->center : scaled(mesh->center, scale)) + translation;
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
