#pragma once
// Limits of a pose correction: a body asked to move or turn by a correction
// stays within the ball about the midpoint of its last and current state
// whose radius is the current state's distance from that midpoint, so that
// a correction never carries a body beyond where the step already moved it.

#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"

// The target position kept within the ball about m = (last + current) / 2 of
// squared radius |current - m|^2 x factor; the direction from m is made a
// unit vector with MgcVector3::UNITIZE_TOLERANCE. A target on or inside the
// ball is returned as it is.
Mgc::MgcVector3 limitToSweptBall(const Mgc::MgcVector3& target, const Mgc::MgcVector3& last,
                                 const Mgc::MgcVector3& current, double factor);

// The same limit in the four-dimensional space of quaternion components,
// with the midpoint of the stored quaternions (neither sign changed) and no
// factor. The result is not normalised.
Mgc::Quaternion limitToSweptBall(const Mgc::Quaternion& target, const Mgc::Quaternion& last,
                                 const Mgc::Quaternion& current);
