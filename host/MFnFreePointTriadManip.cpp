/*
 * Narrows the general manipulator function set to free-point triad handles. MFnManip3D::setObject
 * asks accepts before attaching, and triad repeats the cast and the liveness test on each access,
 * since a handle may die while it is held.
 */
#include "host/MFnFreePointTriadManip.h"

#include "host/core/FreePointTriadManip.h"

using zykhost::FreePointTriadManip;

namespace {
const MStatus kNoTriad(MS::kInvalidParameter, "object is not a free-point triad manipulator");
}

// setObject must run in this body and not in the base constructor: there the virtual accepts would
// still be the base version, which takes any manipulator.
MFnFreePointTriadManip::MFnFreePointTriadManip(const MDagPath& manip, MStatus* status)
{
    setStatus(status, setObject(manip) ? MStatus(MS::kSuccess) : kNoTriad);
}

MFnFreePointTriadManip::MFnFreePointTriadManip(const MObject& manip, MStatus* status)
{
    setStatus(status, setObject(manip) ? MStatus(MS::kSuccess) : kNoTriad);
}

bool MFnFreePointTriadManip::accepts(const zykhost::ManipRecord& record) const
{
    return dynamic_cast<const FreePointTriadManip*>(&record) != nullptr;
}

FreePointTriadManip* MFnFreePointTriadManip::triad(MStatus* status) const
{
    auto* t = m_manip && m_manip->isLive() ? dynamic_cast<FreePointTriadManip*>(m_manip.get()) : nullptr;
    setStatus(status, t ? MStatus(MS::kSuccess) : kNoTriad);
    return t;
}

MStatus MFnFreePointTriadManip::connectToPointPlug(const MPlug& pointPlug)
{
    MStatus st;
    FreePointTriadManip* t = triad(&st);
    return t ? t->connectToPointPlug(pointPlug) : st;
}

MStatus MFnFreePointTriadManip::setPoint(const MPoint& point)
{
    MStatus st;
    FreePointTriadManip* t = triad(&st);
    if (!t)
        return st;
    t->point = point;
    return MS::kSuccess;
}

// On failure this gives a default point, so only the status tells it from a real position.
MPoint MFnFreePointTriadManip::point(MStatus* status) const
{
    const FreePointTriadManip* t = triad(status);
    return t ? t->point : MPoint();
}

MPlug MFnFreePointTriadManip::pointPlug(MStatus* status) const
{
    const FreePointTriadManip* t = triad(status);
    return t ? t->pointPlug : MPlug();
}
