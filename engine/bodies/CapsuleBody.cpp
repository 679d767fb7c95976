/*
 * Keeps a capsule, the box mesh around it and the info record in step while a body is placed,
 * given a new mass centre or refitted. worldCapsule has two uses: it takes the result of a
 * transform that is then copied into localCapsule, and it caches the capsule at the current pose.
 * placedFrom records what the cached capsule was made from, and the steps that use worldCapsule as
 * scratch clear it. Readers go through placedCapsule, which places the capsule again when that
 * record no longer matches.
 */
#include "engine/bodies/CapsuleBody.h"

#include <cstring>
#include <new>

#include "engine/bodies/BodyShapePlacement.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

void setCapsuleFromEnds(CapsuleBody* body, const MgcVector3& p1, const MgcVector3& p2, double radius)
{
    if (body == nullptr)
        return;
    body->localCapsule.init(capsuleFromEnds(p1, p2, radius));
}

CapsuleBody::CapsuleBody() : CapsuleBody(eHBodyType::CapsuleBody) {}

// Only worldCapsule is initialised here. localCapsule has no record until setCapsuleFromEnds runs,
// which is why the methods below test getCap() for null.
CapsuleBody::CapsuleBody(eHBodyType kind)
{
    type = kind;
    worldCapsule.init(capsule);
}

bool CapsuleBody::ensureMesh()
{
    if (mesh == nullptr)
        mesh = new (std::nothrow) ZYKmesh();
    return mesh != nullptr;
}

void CapsuleBody::init(const MgcVector3& position, const MgcMatrix3& rotation, const MgcVector3& scale)
{
    const MgcVector3 s = usableScale(scale);
    const MgcMatrix3 toBody = rotation.Transpose();
    const MgcVector3 inv = inverseScale(s);
    forgetPlacement();
    // The box has to be built while info is still in input space. Mesh, capsule and info are then
    // each moved once by the same pose; building the box after infoToBodyCoordinates would move it
    // twice.
    if (ensureMesh())
        fillBoxMesh(mesh, boxOfInfo(info));
    if (localCapsule.getCap() != nullptr) {
        localCapsule.transformTRS(-position, toBody, inv, worldCapsule);
        localCapsule.init(*worldCapsule.getCap());
        // worldCapsule now holds the capsule in body coordinates, not at the pose, so it must not
        // pass for a placed one.
        placedFrom.valid = false;
    }
    placeAndCommitMesh(mesh, -position, toBody, inv);
    infoToBodyCoordinates(info, position, rotation, s);
    info.halfSize = largestComponent(info.extents) / 2.0;
    info.radius = info.halfSize * largestComponent(s);
    // The orientation is set before computeInertia, because setLocalInertia forms the world
    // tensors from dyn.rotation.
    setOrientation(rotation);
    computeInertia();
    dyn.position = dyn.committedPosition = position;
    dyn.forces = MgcVector3(0.0, 0.0, 0.0);
    dyn.torques = MgcVector3(0.0, 0.0, 0.0);
    transformMesh();
    activate();
}

void CapsuleBody::computeInertia()
{
    // The mass is recovered from its inverse, so it must be set before init calls this.
    const double m = 1.0 / dyn.invMass;
    const MgcVector3& c = info.localCentre;
    const MgcVector3& e = info.extents;
    const MgcVector3& s = info.scale;
    const ZYKcapsule* cap = localCapsule.getCap();
    const double L = cap != nullptr ? cap->length : 0.0;
    const double r = cap != nullptr ? cap->radius : 0.0;
    const double f = L / 2.0 + r;
    const double k = s.x > s.y ? s.x : s.y;
    const double axial = (4.0 * f + e.z) * s.z;
    // The tensor has the form of a solid cylinder along the third axis, with f * k as radius and
    // axial as height. For L = 4, r = 1, e.z = 6 and scale 1, f is 3 and axial is 18, so across is
    // m * (9 / 4 + 324 / 12) = 29.25 m and the third entry is 4.5 m.
    const double across = m * (f * f * k * k / 4.0 + axial * axial / 12.0);
    MgcMatrix3 I;
    I.MakeDiagonal(across, across, m * f * f * k * k / 2.0);
    // The tensor is still diagonal at this point, as addInertiaOffset requires; turning it by F
    // has to wait until afterwards.
    addInertiaOffset(I, m, c);
    const MgcMatrix3& F = info.localFrame;
    setLocalInertia(*this, F * I * F.Transpose());
}

void CapsuleBody::setMassCenter(const MgcVector3& q)
{
    forgetPlacement();
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    // The world centre is taken at the old position and then expressed relative to q, so it stays
    // in place when the origin moves. With no rotation, scale 2, a centre at x = 5 and q.x = 3,
    // the local centre becomes 1, and 2 * 1 + 3 = 5.
    const MgcVector3 w = computeWCenter();
    const MgcVector3 inv = inverseScale(info.scale);
    const MgcVector3 c = toBody * (w - q);
    info.localCentre = MgcVector3(inv.x * c.x, inv.y * c.y, inv.z * c.z);
    if (localCapsule.getCap() != nullptr)
        localCapsule.setCenter(info.localCentre);
    const MgcVector3 delta = toBody * (dyn.position - q);
    if (mesh != nullptr) {
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            mesh->vertices[i] += delta;
        mesh->center += delta;
    }
    // Written only after the centre and delta have used the old position. Both states get q, so
    // the change of origin does not show as a movement between them.
    dyn.position = q;
    lastDyn.position = q;
    computeInertia();
    transformMesh();
    updateCollisionData();
}

void CapsuleBody::modify(ZYKmesh* m)
{
    // ensureMesh is tested last, so unusable input leaves the body unchanged and allocates
    // nothing.
    if (m == nullptr || m->numVertices == 0 || m->vertices == nullptr || !ensureMesh())
        return;
    MgcVector3 p0;
    MgcVector3 p1;
    double r = 0.0;
    containCapsule(m->numVertices, m->vertices, p0, p1, r);
    setCapsuleFromEnds(this, p0, p1, r);
    info.localCentre = (p0 + p1) * 0.5;
    // The caps add one radius at each end: a segment of length 4 with r = 1 gives (2, 2, 6).
    info.extents = MgcVector3(2.0 * r, 2.0 * r, (p1 - p0).Length() + 2.0 * r);
    // A segment too short to have a direction leaves the axis zero; the identity then keeps
    // localFrame a proper rotation.
    if (localCapsule.u.SquaredLength() > zyk::kTolerance)
        info.setRotation(MgcMatrix3(localCapsule.u, localCapsule.v, localCapsule.getAxis(2)));
    else
        info.setRotation(MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    forgetPlacement();
    fillBoxMesh(mesh, boxOfInfo(info));

    const MgcMatrix3 M = dyn.rotation.Transpose();
    // The SRT transforms add their translation after the rotation, so the position is turned
    // first: M * v + A equals M * (v - position).
    const MgcVector3 A = -(M * dyn.position);
    info.localCentre = M * info.localCentre + A;
    info.setRotation(M * info.localFrame);
    localCapsule.transformSRT(A, M, MgcVector3(1.0, 1.0, 1.0), worldCapsule);
    localCapsule.init(*worldCapsule.getCap());
    placedFrom.valid = false;
    if (mesh != nullptr) {
        meshTransformSRT(mesh, A, M, MgcVector3(1.0, 1.0, 1.0));
        commitWorldMesh(mesh);
    }
    info.halfSize = largestComponent(info.extents) / 2.0;
    info.radius = largestComponent(info.scale) * r;
    computeInertia();
    transformMesh();
    updateCollisionData();
}

const ZYKcapsule& CapsuleBody::getCapsule(bool world)
{
    // Until a capsule has been fitted, both values of `world` give the base record.
    if (localCapsule.getCap() == nullptr)
        return capsule;
    if (!world)
        return *localCapsule.getCap();
    return *placedCapsule().getCap();
}

const BCapsule& CapsuleBody::placedCapsule()
{
    if (worldCapsuleCurrent())
        return worldCapsule;
    return updateWorldCapsule();
}

void CapsuleBody::updateCollisionData()
{
    PrivateHardBody::updateCollisionData();
    // Placing the capsule here means that later pair tests at this pose find it current and only
    // read it; otherwise several threads could write worldCapsule at once.
    if (!worldCapsuleCurrent())
        updateWorldCapsule();
}

// Every input of the transform in updateWorldCapsule is compared, so an input added there must
// also be stored in placedFrom and tested here. A NaN with unchanged bits counts as equal, where
// == would force a new placement on each call.
bool CapsuleBody::worldCapsuleCurrent() const
{
    const ZYKcapsule* local = localCapsule.getCap();
    const ZYKcapsule* placed = worldCapsule.getCap();
    if (!placedFrom.valid || local == nullptr || placed == nullptr)
        return false;
    // Bitwise: the placement is redone for any change, even of a sign of zero.
    return std::memcmp(&placedFrom.position, &dyn.position, sizeof(MgcVector3)) == 0 &&
           std::memcmp(&placedFrom.rotation, &dyn.rotation, sizeof(MgcMatrix3)) == 0 &&
           std::memcmp(&placedFrom.scale, &info.scale, sizeof(MgcVector3)) == 0 &&
           std::memcmp(&placedFrom.local.center, &local->center, sizeof(MgcVector3)) == 0 &&
           std::memcmp(&placedFrom.local.axis, &local->axis, sizeof(MgcVector3)) == 0 &&
           std::memcmp(&placedFrom.local.length, &local->length, sizeof(double)) == 0 &&
           std::memcmp(&placedFrom.local.radius, &local->radius, sizeof(double)) == 0;
}

// Places without testing whether the copy is stale. With no local capsule, worldCapsule and
// placedFrom stay as they were.
BCapsule& CapsuleBody::updateWorldCapsule()
{
    if (localCapsule.getCap() != nullptr) {
        localCapsule.transformSRT(dyn.position, dyn.rotation, info.scale, worldCapsule);
        placedFrom.position = dyn.position;
        placedFrom.rotation = dyn.rotation;
        placedFrom.scale = info.scale;
        placedFrom.local = *localCapsule.getCap();
        placedFrom.valid = worldCapsule.getCap() != nullptr;
    }
    return worldCapsule;
}
