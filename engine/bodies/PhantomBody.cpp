/*
 * Body shaped as a plain box, whose mesh is filled from an oriented box and whose inertia follows
 * from the box edges. init takes the box already held in info, while modify fits a new one around
 * the given mesh. Both then move mesh and info into body coordinates before computing the inertia
 * and placing the world mesh.
 */
#include "engine/bodies/PhantomBody.h"

#include <new>

#include "engine/bodies/BodyShapePlacement.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

PhantomBody::PhantomBody()
{
    type = eHBodyType::PhantomBody;
}

bool PhantomBody::ensureMesh()
{
    // Created on demand and then reused by later calls; a false result means the allocation
    // failed.
    if (mesh == nullptr)
        mesh = new (std::nothrow) ZYKmesh();
    return mesh != nullptr;
}

void PhantomBody::init(const MgcVector3& position, const MgcMatrix3& rotation, const MgcVector3& scale)
{
    const MgcVector3 s = usableScale(scale);
    forgetPlacement();
    if (ensureMesh()) {
        // Reads the box while info is still in input space; infoToBodyCoordinates below converts
        // it.
        fillBoxMesh(mesh, boxOfInfo(info));
        placeAndCommitMesh(mesh, -position, rotation.Transpose(), inverseScale(s));
    }
    infoToBodyCoordinates(info, position, rotation, s);
    info.halfSize = largestComponent(info.extents) / 2.0;
    info.radius = info.halfSize * largestComponent(s);
    setOrientation(rotation);
    computeInertia();
    dyn.position = dyn.committedPosition = position;
    dyn.forces = MgcVector3(0.0, 0.0, 0.0);
    dyn.torques = MgcVector3(0.0, 0.0, 0.0);
    transformMesh();
    activate();
}

void PhantomBody::computeInertia()
{
    const double m = 1.0 / dyn.invMass;
    const MgcVector3& e = info.extents;
    const MgcVector3& s = info.scale;
    const double x2 = (s.x * e.x) * (s.x * e.x);
    const double y2 = (s.y * e.y) * (s.y * e.y);
    const double z2 = (s.z * e.z) * (s.z * e.z);
    MgcMatrix3 I;
    // Solid box about its own centre: mass 12 and scaled edges 1, 2, 3 give the squares 1, 4, 9
    // and the diagonal 13, 10, 5.
    I.MakeDiagonal(m / 12.0 * (y2 + z2), m / 12.0 * (x2 + z2), m / 12.0 * (x2 + y2));
    addInertiaOffset(I, m, info.localCentre);
    const MgcMatrix3& F = info.localFrame;
    setLocalInertia(*this, F * I * F.Transpose());
}

void PhantomBody::setMassCenter(const MgcVector3& q)
{
    forgetPlacement();
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    const MgcVector3 w = computeWCenter();
    const MgcVector3 inv = inverseScale(info.scale);
    const MgcVector3 c = toBody * (w - q);
    // Stored without the scale, which computeWCenter multiplies in again: an offset of 4 at scale
    // 2 is kept as 2.
    info.localCentre = MgcVector3(inv.x * c.x, inv.y * c.y, inv.z * c.z);
    const MgcVector3 delta = toBody * (dyn.position - q);
    if (mesh != nullptr) {
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            mesh->vertices[i] += delta;
        mesh->center += delta;
    }
    dyn.position = q;
    lastDyn.position = q;
    computeInertia();
    transformMesh();
    updateCollisionData();
}

void PhantomBody::modify(ZYKmesh* m)
{
    // The null test comes first, so a null m returns without creating a mesh.
    if (m == nullptr || !ensureMesh())
        return;
    const ZYKbox box = containOrientedBox(m->numVertices, m->vertices);
    setInfoFromBox(info, box);
    forgetPlacement();
    fillBoxMesh(mesh, box);
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    placeAndCommitMesh(mesh, -dyn.position, toBody, MgcVector3(1.0, 1.0, 1.0));
    infoFromWorld(info, dyn.position, toBody);
    info.halfSize = largestComponent(info.extents) / 2.0;
    info.radius = info.halfSize * largestComponent(info.scale);
    computeInertia();
    transformMesh();
    updateCollisionData();
}
