/*
 * Rigid body whose shape is a convex hull kept in body coordinates, with the pose in dyn carrying
 * it into the world. init, setMassCenter and modify each re-express the hull and the box in info
 * in that frame, recompute the inertia and then bring the world data up to date. Each of them also
 * forgets the last placement, because the local vertices it was worked out from have changed. The
 * wrapper bvMesh borrows the hull, so modify replaces the two together.
 */
#include "engine/bodies/HullBody.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/bodies/BodyShapePlacement.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

ZYKmesh* buildBodyHull(const ZYKmesh* source)
{
    if (source == nullptr || source->vertices == nullptr || source->numVertices == 0)
        return nullptr;
    // Exactly 512 vertices already go to the sample; 511 is the largest count hulled from every
    // vertex.
    if (source->numVertices >= HullBody::kHullSampleSize)
        return hullOfVertexSample(source, HullBody::kHullSampleSize);
    return convexHull3D(source->vertices, source->numVertices);
}

HullBody::HullBody()
{
    type = eHBodyType::HullBody;
}

ZYKmesh* HullBody::hullOfMesh(const ZYKmesh* source)
{
    if (source == nullptr || source->vertices == nullptr || source->numVertices == 0)
        return nullptr;
    ZYKmesh* hull = convexHull3D(source->vertices, source->numVertices);
    if (hull == nullptr)
        return nullptr;
    if (hull->numVertices == 0) {
        destroyMesh(&hull);
        return nullptr;
    }
    MgcVector3 sum(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < hull->numVertices; ++i)
        sum += hull->vertices[i];
    // Empty hulls were rejected above, so this cannot divide by zero. The centre must be set
    // before the loop below, which measures the radius from it.
    hull->center = sum / static_cast<double>(hull->numVertices);
    double farthest = 0.0;
    for (uint32_t i = 0; i < hull->numVertices; ++i)
        farthest = std::max(farthest, (hull->vertices[i] - hull->center).Length());
    hull->radius = farthest;
    delete[] hull->worldVertices;
    hull->worldVertices = new (std::nothrow) MgcVector3[hull->numVertices]();
    if (hull->worldVertices == nullptr)
        destroyMesh(&hull);
    return hull;
}

HullBody::~HullBody()
{
    delete bvMesh;
    bvMesh = nullptr;
}

void HullBody::init(const MgcVector3& position, const MgcMatrix3& rotation, const MgcVector3& scale)
{
    const MgcVector3 s = usableScale(scale);
    forgetPlacement();
    // The negated position, transposed rotation and reciprocal scale undo the pose, so that the
    // world placement can apply it again.
    placeAndCommitMesh(mesh, -position, rotation.Transpose(), inverseScale(s));
    infoToBodyCoordinates(info, position, rotation, s);
    const double boxHalf = info.extents.Length() / 2.0;
    // Keeps the tighter of two bounds: extents (2, 4, 4) give a half diagonal of 3, so a mesh
    // radius of 2.5 wins, and a largest scale component of 2 then makes info.radius 5.
    info.halfSize = (mesh != nullptr && mesh->radius < boxHalf) ? mesh->radius : boxHalf;
    info.radius = info.halfSize * largestComponent(s);
    setOrientation(rotation);
    computeInertia();
    dyn.position = dyn.committedPosition = position;
    dyn.forces = MgcVector3(0.0, 0.0, 0.0);
    dyn.torques = MgcVector3(0.0, 0.0, 0.0);
    // Copied only after the pose is set and the forces are cleared, so the last state starts out
    // equal to the current one.
    lastDyn = dyn;
    activate();
}

void HullBody::computeInertia()
{
    if (mesh == nullptr)
        return;
    MgcMatrix3 I;
    computeInertiaTensor(I, *mesh, 1.0 / dyn.invMass, MgcVector3(0.0, 0.0, 0.0), info.scale);
    setLocalInertia(*this, I);
}

void HullBody::setMassCenter(const MgcVector3& q)
{
    forgetPlacement();
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    // Must run before dyn.position changes, because the world centre is derived from the old
    // position.
    const MgcVector3 w = computeWCenter();
    const MgcVector3 inv = inverseScale(info.scale);
    const MgcVector3 c = toBody * (w - q);
    info.localCentre = MgcVector3(inv.x * c.x, inv.y * c.y, inv.z * c.z);
    // The vertices shift against the move of the origin: with identity rotation and unit scale,
    // moving it from x = 0 to x = 1 adds -1 to each vertex x, and the world shape stays where it
    // was.
    const MgcVector3 delta = toBody * (dyn.position - q);
    if (mesh != nullptr) {
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            mesh->vertices[i] += delta;
        mesh->center += delta;
    }
    dyn.position = q;
    lastDyn.position = q;
    computeInertia();
    updateCollisionData();
}

void HullBody::modify(ZYKmesh* m)
{
    if (m == nullptr)
        return;
    ZYKmesh* hull = buildBodyHull(m);
    if (hull == nullptr)
        return;
    if (hull->numVertices == 0) {
        destroyMesh(&hull);
        return;
    }
    if (hull->worldVertices == nullptr) {
        hull->worldVertices = new (std::nothrow) MgcVector3[hull->numVertices]();
        if (hull->worldVertices == nullptr) {
            destroyMesh(&hull);
            return;
        }
    }
    // Allocated before anything in the body is written, so each early return leaves the old shape
    // intact.
    BVmesh* wrapper = new (std::nothrow) BVmesh();
    if (wrapper == nullptr) {
        destroyMesh(&hull);
        return;
    }

    const ZYKbox box = containOrientedBox(hull->numVertices, hull->vertices);
    hull->center = box.center;
    hull->radius = 2.0 * boxBoundingRadius(box);
    setInfoFromBox(info, box);

    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    placeAndCommitMesh(hull, -dyn.position, toBody, MgcVector3(1.0, 1.0, 1.0));
    infoFromWorld(info, dyn.position, toBody);

    info.halfSize = info.extents.Length() / 2.0;
    const MgcVector3& e = info.extents;
    const MgcVector3& s = info.scale;
    info.radius = 0.5 * std::sqrt((s.x * e.x) * (s.x * e.x) + (s.y * e.y) * (s.y * e.y) + (s.z * e.z) * (s.z * e.z));
    info.scale = MgcVector3(1.0, 1.0, 1.0);

    // The wrapper goes first because it borrows the old hull.
    delete bvMesh;
    delete mesh;
    mesh = hull;
    forgetPlacement();
    wrapper->init(hull, kShapeFlags);
    bvMesh = wrapper;
    computeInertia();
    updateCollisionData();
}

void HullBody::updateCollisionData()
{
    PrivateHardBody::updateCollisionData();
    transformMesh();
}
