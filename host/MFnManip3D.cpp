/*
 * Attaches to a live manipulator record, shares its ownership, and reads or sets its visibility.
 * The path form of setObject resolves the node and joins the object form, where accepts lets a
 * derived class narrow what may attach.
 */
#include "host/MFnManip3D.h"

#include "host/core/FreePointTriadManip.h"

using zykhost::ManipRecord;

namespace {
const MStatus kNoManip(MS::kInvalidParameter, "object is not a manipulator");
}

MFnManip3D::MFnManip3D(const MDagPath& manip, MStatus* status)
{
    setStatus(status, setObject(manip));
}
MFnManip3D::MFnManip3D(const MObject& manip, MStatus* status)
{
    setStatus(status, setObject(manip));
}

bool MFnManip3D::accepts(const ManipRecord&) const
{
    return true;
}

MStatus MFnManip3D::setObject(const MObject& manip)
{
    auto rec = manip.as<ManipRecord>();
    // Detaching comes before the tests, so a refused object leaves nothing attached, not the
    // former handle.
    m_manip.reset();
    if (!rec || !rec->isLive() || !accepts(*rec))
        return kNoManip;
    m_manip = rec;
    return MS::kSuccess;
}

MStatus MFnManip3D::setObject(const MDagPath& manip)
{
    MStatus st;
    const MObject node = manip.node(&st);
    if (!st) {
        m_manip.reset();
        return kNoManip;
    }
    return setObject(node);
}

// Asks only whether a record is held; the visibility calls also need it to be live.
MObject MFnManip3D::object(MStatus* status) const
{
    setStatus(status, m_manip ? MStatus(MS::kSuccess) : kNoManip);
    return m_manip ? MObject(m_manip) : MObject();
}

MStatus MFnManip3D::setVisible(bool visible)
{
    if (!m_manip || !m_manip->isLive())
        return kNoManip;
    m_manip->visible = visible;
    return MS::kSuccess;
}

bool MFnManip3D::isVisible(MStatus* status) const
{
    const bool ok = m_manip && m_manip->isLive();
    setStatus(status, ok ? MStatus(MS::kSuccess) : kNoManip);
    return ok && m_manip->visible;
}
