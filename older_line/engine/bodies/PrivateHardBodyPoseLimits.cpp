// The pose corrections translate and rotate of a body in the older line:
// the move is kept within the ball about the midpoint of the last and the
// current position, widened by the extraction coefficient c (radius times
// 1 / sqrt(1 - c); no move at all for c >= 1 when the body did not move),
// and the turned quaternion within the ball about the midpoint of the last
// and the current orientation.

#include "engine/bodies/PrivateHardBody.h"

#include "engine/bodies/SweptBall.h"
#include "geometry/math/Constants.h"

void PrivateHardBody::translate(const Mgc::MgcVector3& d)
{
    const double factor = extractionCoeff >= 1.0 ? zyk::kFloatMax : 1.0 / (1.0 - extractionCoeff);
    dyn.position = limitToSweptBall(dyn.position + d, lastDyn.position, dyn.position, factor);
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::rotate(const Mgc::MgcVector3& r)
{
    Mgc::Quaternion turned;
    if (turnedOrientation(r, turned)) {
        storeTurnedOrientation(limitToSweptBall(turned, lastDyn.orientation, dyn.orientation));
    }
    flags &= ~uint32_t(WorldUpdate);
}
