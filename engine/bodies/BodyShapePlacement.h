#pragma once
// Shared steps of the body kinds that move a fitted shape from the input
// space of a factory (the coordinates of the mesh it was given) into body
// coordinates, and that turn a local inertia tensor into the body's tensors.
//
// Input space to body coordinates: v -> (1/S) o (R^T (v - p)), with o the
// per-component product; placing the body at p, R, S (v -> R (S o v) + p)
// gives the input back.

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

class ZYKmesh;
class PrivateHardBody;
struct HardBodyInfo;

// Determinant tolerance of the local inverse inertia (a single-precision
// constant).
inline constexpr double kInertiaInverseTolerance = static_cast<double>(1e-14f);

// Copies the world vertices, world face normals, world centre and world
// radius over the local ones. A null mesh is ignored.
void commitWorldMesh(ZYKmesh* mesh);
// meshTransformTRS (world = K o (M (v + T))), then commitWorldMesh.
void placeAndCommitMesh(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& matrix,
                        const Mgc::MgcVector3& scale);
// Fills the mesh with the box (8 corners, 6 quads) in the box's own space,
// with the box's bounding radius, and commits it: afterwards the local
// vertices are the box corners.
void fillBoxMesh(ZYKmesh* mesh, const ZYKbox& box);

// The box that `info` describes: centre localCentre, axes localFrame, half
// extents extents / 2.
ZYKbox boxOfInfo(const HardBodyInfo& info);
// localCentre, extents (2 x half extents), localFrame and localOrientation
// from a fitted box.
void setInfoFromBox(HardBodyInfo& info, const ZYKbox& box);
// Scale with every zero or non-finite component replaced by 1: a body is
// never flattened (placement divides by the scale).
Mgc::MgcVector3 usableScale(const Mgc::MgcVector3& scale);
// Per-component inverse of a usable scale.
Mgc::MgcVector3 inverseScale(const Mgc::MgcVector3& scale);
double largestComponent(const Mgc::MgcVector3& v);
// localCentre := (1/S) o (R^T (localCentre - p)); localFrame := R^T
// localFrame and its quaternion; scale := S.
void infoToBodyCoordinates(HardBodyInfo& info, const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation,
                           const Mgc::MgcVector3& scale);
// localFrame := M localFrame and its quaternion; localCentre := M
// (localCentre - p). Used by modify, whose meshes are in world space.
void infoFromWorld(HardBodyInfo& info, const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& toBody);

// Adds the parallel-axis terms of a mass m whose centre lies at c from the
// body origin: diagonal m (c.y^2 + c.z^2) ..., off-diagonal -m c_i c_j.
void addInertiaOffset(Mgc::MgcMatrix3& inertia, double mass, const Mgc::MgcVector3& c);
// localInertia := the tensor; localInvInertia := its inverse (zero when the
// determinant is within the tolerance); world tensors at the current
// rotation; angular momentum re-derived from the current angular velocity.
void setLocalInertia(PrivateHardBody& body, const Mgc::MgcMatrix3& inertia);
