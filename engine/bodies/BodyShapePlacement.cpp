/*
 * Moves meshes and the info record that describes them between spaces, and turns an inertia tensor
 * into the tensors a body works with. A mesh moves in two steps: a transform writes the world
 * arrays, then commitWorldMesh copies them over the local ones, so the next transform starts from
 * the moved shape. The info functions apply the matching change to centre and frame. Mesh and info
 * hold separate copies of the shape, so a caller has to move both.
 */
#include "engine/bodies/BodyShapePlacement.h"

#include <algorithm>
#include <cmath>

#include "engine/bodies/HardBodyInfo.h"
#include "engine/bodies/PrivateHardBody.h"
#include "geometry/mesh/BoxMesh.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

void commitWorldMesh(ZYKmesh* mesh)
{
    if (mesh == nullptr)
        return;
    if (mesh->vertices != nullptr && mesh->worldVertices != nullptr)
        std::copy(mesh->worldVertices, mesh->worldVertices + mesh->numVertices, mesh->vertices);
    if (mesh->faceNormals != nullptr && mesh->worldFaceNormals != nullptr)
        std::copy(mesh->worldFaceNormals, mesh->worldFaceNormals + mesh->numFaces, mesh->faceNormals);
    // Centre and radius are copied even when the mesh has no vertex or normal arrays.
    mesh->center = mesh->worldCenter;
    mesh->radius = mesh->worldRadius;
}

void placeAndCommitMesh(ZYKmesh* mesh, const MgcVector3& translation, const MgcMatrix3& matrix, const MgcVector3& scale)
{
    if (mesh == nullptr)
        return;
    meshTransformTRS(mesh, translation, matrix, scale);
    commitWorldMesh(mesh);
}

void fillBoxMesh(ZYKmesh* mesh, const ZYKbox& box)
{
    if (mesh == nullptr)
        return;
    makeBoxMesh(&box, mesh);
    // Set before the commit, which copies worldRadius into radius.
    mesh->worldRadius = boxBoundingRadius(box);
    commitWorldMesh(mesh);
}

ZYKbox boxOfInfo(const HardBodyInfo& info)
{
    ZYKbox box;
    box.center = info.localCentre;
    box.axes = info.localFrame;
    // Info keeps full widths and the box half widths: an extent of 4 becomes 2 here, and
    // setInfoFromBox doubles it back.
    box.extents[0] = info.extents.x / 2.0;
    box.extents[1] = info.extents.y / 2.0;
    box.extents[2] = info.extents.z / 2.0;
    return box;
}

void setInfoFromBox(HardBodyInfo& info, const ZYKbox& box)
{
    info.localCentre = box.center;
    info.extents = MgcVector3(2.0 * box.extents[0], 2.0 * box.extents[1], 2.0 * box.extents[2]);
    info.setRotation(box.axes);
}

MgcVector3 usableScale(const MgcVector3& scale)
{
    // Only zero, infinities and NaN become 1; a negative scale such as -2 passes unchanged.
    auto usable = [](double s) { return (s != 0.0 && std::isfinite(s)) ? s : 1.0; };
    return MgcVector3(usable(scale.x), usable(scale.y), usable(scale.z));
}

MgcVector3 inverseScale(const MgcVector3& scale)
{
    // Going through usableScale first keeps zero out of the divisions: (2, 0, 4) gives (0.5, 1,
    // 0.25).
    const MgcVector3 s = usableScale(scale);
    return MgcVector3(1.0 / s.x, 1.0 / s.y, 1.0 / s.z);
}

double largestComponent(const MgcVector3& v)
{
    return std::max({v.x, v.y, v.z});
}

void infoToBodyCoordinates(HardBodyInfo& info, const MgcVector3& position, const MgcMatrix3& rotation,
                           const MgcVector3& scale)
{
    const MgcMatrix3 toBody = rotation.Transpose();
    const MgcVector3 inv = inverseScale(scale);
    // The steps undo a placement in reverse order: position, rotation, then scale. With no
    // rotation, p.x = 1 and S.x = 2, a centre at x = 5 becomes (5 - 1) / 2 = 2, and placing it
    // gives 2 * 2 + 1 = 5 again.
    const MgcVector3 c = toBody * (info.localCentre - position);
    info.localCentre = MgcVector3(inv.x * c.x, inv.y * c.y, inv.z * c.z);
    info.setRotation(toBody * info.localFrame);
    info.scale = scale;
}

void infoFromWorld(HardBodyInfo& info, const MgcVector3& position, const MgcMatrix3& toBody)
{
    info.setRotation(toBody * info.localFrame);
    info.localCentre = toBody * (info.localCentre - position);
}

void addInertiaOffset(MgcMatrix3& inertia, double mass, const MgcVector3& c)
{
    inertia(0, 0) += mass * (c.y * c.y + c.z * c.z);
    inertia(1, 1) += mass * (c.x * c.x + c.z * c.z);
    inertia(2, 2) += mass * (c.x * c.x + c.y * c.y);
    // These entries are assigned, not added, so the tensor passed in must be diagonal; earlier
    // products of inertia would be lost. A mass of 2 at c = (1, 0, 0) adds 0, 2 and 2 to the
    // diagonal and leaves the products zero.
    inertia(0, 1) = inertia(1, 0) = -mass * c.x * c.y;
    inertia(0, 2) = inertia(2, 0) = -mass * c.x * c.z;
    inertia(1, 2) = inertia(2, 1) = -mass * c.y * c.z;
}

void setLocalInertia(PrivateHardBody& body, const MgcMatrix3& inertia)
{
    body.localInertia = inertia;
    // A singular tensor (a flat or empty shape) gets a zero inverse: the
    // body does not turn, instead of turning by the adjugate.
    if (!inertia.Inverse(body.localInvInertia, kInertiaInverseTolerance))
        body.localInvInertia.SetZero();
    const MgcMatrix3& R = body.dyn.rotation;
    body.dyn.worldInertia = R * body.localInertia * R.Transpose();
    body.dyn.invWorldInertia = R * body.localInvInertia * R.Transpose();
    // Comes last, once the world tensors are new: the spin stays as it was and the momentum
    // follows the new tensor.
    body.setAngularVelocity(body.dyn.angularVelocity);
}
