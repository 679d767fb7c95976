#pragma once
// Mass and centre of a body node's engine body, from the collision mesh the
// body is made of, and the value that marks a body node's `massCenter` as
// not set. Shared by the rigid-body and cracker nodes.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;

// Mass per unit of volume.
inline constexpr double kBodyDensity = 500.0;
// Extra mass factor when the solver fits units to the host's scale.
inline constexpr double kUnitFittingMassFactor = 0.015;
// 2^-23: the default of `massCenter` in each component. A centre that holds
// exactly this value is "not set" and body creation writes the computed
// centre into it.
inline constexpr double kUnsetMassCenter = 1.1920928955078125e-7;

// Whether all three components hold exactly kUnsetMassCenter (a user's
// centre, in the negative octant too, is never taken for unset).
bool isUnsetMassCenter(double x, double y, double z);

struct BodyMass {
    enum class Volume { Positive, Negative, Zero };
    double mass = 0.0;
    Mgc::MgcVector3 centre;  // world position the body is centred on
    Volume volume = Volume::Positive;
};

// Signed mesh volume times the density (times the unit-fitting factor when
// asked), with the centre of the mass properties. A negative volume (faces
// turned inwards) gives its absolute value; a zero volume (a flat mesh) mass
// 1 and the mean of the vertices as the centre. The caller reports the two.
BodyMass computeBodyMass(const ZYKmesh& mesh, bool fitUnitsToHostScale);
