/*
 * Builds a box mesh that already has the slab's position and tilt, has createHullBody fit a hull
 * to it, and then places the body at `centre` with no rotation or scale, since the tilt lies in
 * the shape itself.
 */
#include "engine/bodies/GroundBody.h"

#include <cmath>
#include <new>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/BodyShapePlacement.h"
#include "engine/bodies/HullBody.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
constexpr double kZeroUp = 1e-5;
}  // namespace

HullBody* createGroundBody(const MgcVector3& centre, MgcVector3& up, float thickness)
{
    if (up.Length() < kZeroUp)
        up = MgcVector3(0.0, 1.0, 0.0);
    // The slab's axes must be unit vectors whatever length `up` was given with.
    MgcVector3 n = up;
    n.Unitize();
    MgcVector3 u;
    MgcVector3 v;
    generateOrthonormalBasis(n, u, v);
    // Half extents are never negative.
    const double halfThickness = std::fabs(static_cast<double>(thickness));
    // Half extents pair with the axes by order, so n comes first to take the thickness: 0.5 gives
    // a slab 1 unit thick.
    const ZYKbox box =
        makeBox(MgcMatrix3(n, u, v), centre, MgcVector3(halfThickness, kGroundHalfWidth, kGroundHalfWidth));
    ZYKmesh* slab = new (std::nothrow) ZYKmesh();
    if (slab == nullptr)
        return nullptr;
    fillBoxMesh(slab, box);
    HullBody* body = createHullBody(slab);
    // The body has its own mesh, so the slab is deleted whether or not a hull was built.
    delete slab;
    if (body == nullptr)
        return nullptr;
    body->init(centre, MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), MgcVector3(1.0, 1.0, 1.0));
    body->setRestitutionCoeff(1.0);
    body->setFrictionCoeff(0.0);
    body->enableStatic();
    return body;
}
