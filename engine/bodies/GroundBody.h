#pragma once
// The ground: a static hull slab 1000 x 1000 wide and 2t thick, centred on
// `centre` with its thin axis along `up`, bounciness 1 and no friction. A
// zero up vector (shorter than 1e-5) is replaced by (0, 1, 0), also in the
// caller's vector. The solver passes centre = -0.5 up and t = 0.5, so the
// slab's top face lies in the plane through the origin. Null when the hull
// cannot be built or memory runs out; the caller owns the body.

#include "geometry/math/MgcVector3.h"

class HullBody;

// Half width of the slab in both directions across `up` (scene units).
inline constexpr double kGroundHalfWidth = 500.0;

HullBody* createGroundBody(const Mgc::MgcVector3& centre, Mgc::MgcVector3& up, float thickness);
