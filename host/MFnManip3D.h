#pragma once

#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MStatus.h"

#include <memory>

namespace zykhost {
class ManipRecord;
}

// Function set over a manipulator handle of a container (attached to the
// DAG path that MPxManipContainer gave when the handle was added).
class MFnManip3D {
public:
    MFnManip3D() = default;
    explicit MFnManip3D(const MDagPath& manip, MStatus* status = nullptr);
    explicit MFnManip3D(const MObject& manip, MStatus* status = nullptr);
    virtual ~MFnManip3D() = default;

    MStatus setObject(const MDagPath& manip);
    MStatus setObject(const MObject& manip);
    MObject object(MStatus* status = nullptr) const;

    // Hidden handles are neither drawn nor dragged.
    MStatus setVisible(bool visible);
    bool isVisible(MStatus* status = nullptr) const;

protected:
    virtual bool accepts(const zykhost::ManipRecord& record) const;
    std::shared_ptr<zykhost::ManipRecord> m_manip;
};
