#pragma once

#include "host/MFnManip3D.h"
#include "host/MPlug.h"
#include "host/MPoint.h"

namespace zykhost {
class FreePointTriadManip;
}

// Function set over a free-point triad handle: a handle that moves a point
// freely. Bound to a point plug (three numbers, e.g. an element of a
// three-double array), every move of the handle writes the plug.
class MFnFreePointTriadManip : public MFnManip3D {
public:
    MFnFreePointTriadManip() = default;
    explicit MFnFreePointTriadManip(const MDagPath& manip, MStatus* status = nullptr);
    explicit MFnFreePointTriadManip(const MObject& manip, MStatus* status = nullptr);

    // Binds the handle to a plug with three numeric children; another plug
    // fails with kInvalidParameter and keeps the former binding.
    MStatus connectToPointPlug(const MPlug& pointPlug);
    // Places the handle (the plug is not written: only moves are).
    MStatus setPoint(const MPoint& point);
    MPoint point(MStatus* status = nullptr) const;
    // Host side: the plug the handle is bound to (null when none).
    MPlug pointPlug(MStatus* status = nullptr) const;

protected:
    bool accepts(const zykhost::ManipRecord& record) const override;

private:
    zykhost::FreePointTriadManip* triad(MStatus* status) const;
};
