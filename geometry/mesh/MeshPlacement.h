#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

class ZYKmesh;
class ZYK_DFmesh;

// Placement of a mesh: recomputes its world vertices, world face normals,
// world centre and world radius from the local ones and records the scale,
// rotation and translation used. The local arrays, UVs, velocities and face
// records are not touched. Scale components must be non-zero (face normals are
// divided by them).
//
// Scale first:       world = R (S o v) + T,   normal = unit(R (n / S))
// Translation first: world = S o (R (v + T)), normal = unit((R n) / S)
// (o and / componentwise). Both normal rules are the inverse transpose of the
// vertex map, so world normals stay perpendicular to world faces under
// non-uniform scale. The world radius is max(|sx|, |sy|, |sz|) times the local
// radius, a bound on how far any scaled vertex can lie from the scaled centre.
void meshTransformSRT(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);
void meshTransformSRT(ZYK_DFmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);
// meshTransformSRT without the face normals: the world vertices, centre and
// radius are placed and the scale, rotation and translation recorded, while
// the world face normals keep what they hold. World normals depend only on
// the local normals, the rotation and the scale: where they hold those of a
// scale-first placement from the same local normals at the same rotation and
// scale (bit for bit), the result is meshTransformSRT's.
void meshTransformSRTKeepingNormals(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                                    const Mgc::MgcVector3& scale);
// meshTransformSRT that also hands back each point's placement before the
// translation, R (S o v): rotated[i] for vertex i and rotated[numVertices]
// for the centre (room for numVertices + 1 entries; a mesh without a vertex
// array or world vertex array hands back only the centre, at rotated[0]).
void meshTransformSRTHandingBackRotated(ZYKmesh* mesh, const Mgc::MgcVector3& translation,
                                        const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                                        Mgc::MgcVector3* rotated);
// Moves a placed mesh to a new translation: each world vertex and the world
// centre is its rotated point plus the translation, the world radius is
// worked out again from the recorded scale and the translation recorded;
// the world face normals, rotation and scale stay. With the points that
// meshTransformSRTHandingBackRotated handed back for the same local vertices
// and centre at the recorded rotation and scale, the result is that of
// meshTransformSRT at the recorded rotation and scale and the new
// translation, bit for bit in every value that is not a NaN (where a NaN
// meets another value in a sum, the NaN passed on may carry another sign).
void meshTranslateRotated(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcVector3* rotated);
void meshTransformTRS(ZYKmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);
void meshTransformTRS(ZYK_DFmesh* mesh, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);

// Mean of count points, summed in index order. An empty run gives the origin.
Mgc::MgcVector3 computeFaceCenter(const Mgc::MgcVector3* points, unsigned count);

// Local face normal of a world one: unit(R^T n), computed as the row vector n
// times R. (Inline: a cut's write-back makes one for nearly every face it
// writes.)
inline Mgc::MgcVector3 localFaceNormal(const Mgc::MgcVector3& world, const Mgc::MgcMatrix3& rotation)
{
    Mgc::MgcVector3 local = world * rotation;
    local.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    return local;
}

// Back from the working coordinates of a cut: local and world positions and
// the world centre divided by the working scale s.
void meshUnscalePositions(ZYKmesh& mesh, double s);
void meshUnscalePositions(ZYK_DFmesh& mesh, double s);
