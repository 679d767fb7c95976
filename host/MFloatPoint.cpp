/*
 * Narrows a double-precision point to floats, copying w without dividing by it.
 */
#include "host/MFloatPoint.h"

#include "host/MPoint.h"

MFloatPoint::MFloatPoint(const MPoint& p)
    : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)), w(static_cast<float>(p.w))
{}
