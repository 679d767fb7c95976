#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

class ZYKmesh;
class ZYK_DFmesh;

// Volume, centre of mass and inertia of a closed polygon mesh at uniform
// density, from the divergence-theorem form of the polyhedral mass integrals
// (Mirtich 1996; Eberly, "Polyhedral Mass Properties"). Faces are fan
// triangulated from their first corner; a face wound counter-clockwise seen
// from outside contributes positive volume, so an inside-out mesh has negative
// volume. Only the local `vertices` and the faces are read.
//
// Faces with fewer than 3 corners, more corners than a face record holds, or a
// vertex index outside the vertex array contribute nothing.

// Signed volume.
double computeMeshVolume(const ZYKmesh& mesh);
double computeMeshVolume(const ZYK_DFmesh& mesh);

// Signed volume; `centre` receives the centroid when it is plausible (strictly
// inside the vertex box, volume at least 1e-5, origin inertia without
// eigenvalues below -1e-5), otherwise the centre of the vertex box. A null
// mesh or a mesh without vertices returns 0 and leaves `centre` unchanged.
double ComputeMassProperties(const ZYKmesh* mesh, Mgc::MgcVector3& centre);
double ComputeMassProperties(const ZYK_DFmesh* mesh, Mgc::MgcVector3& centre);

// Signed volume; `centroid` receives the first moments divided by the volume,
// untested (not finite for a zero volume).
double computeVolumeAndCentroid(const ZYKmesh& mesh, Mgc::MgcVector3& centroid);

// Inertia tensor of the mesh, its vertices first scaled per axis by `scale`,
// for the given mass, referred to `centre` by the parallel-axis transfer (exact
// when `centre` is the centre of mass of the scaled mesh). A mesh whose volume
// is below 1e-5 or whose origin tensor is not positive semi-definite (an
// eigenvalue below -1e-5) is treated as equal point masses at its vertices. A
// mesh without vertices gives the zero matrix. Writes and returns `out`.
Mgc::MgcMatrix3& computeInertiaTensor(Mgc::MgcMatrix3& out, const ZYKmesh& mesh, const double& mass,
                                      Mgc::MgcVector3 centre, Mgc::MgcVector3 scale);
