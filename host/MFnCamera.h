#pragma once

#include "host/MFnDagNode.h"
#include "host/MPoint.h"
#include "host/MSpace.h"
#include "host/MVector.h"

// Function set over a camera (the camera shape, or its transform). A camera
// looks along the −Z axis of its own space, with +Y up and +X to the right,
// from its origin. In MSpace::kWorld these go through the camera's world
// matrix (of the attached path, or the camera's first path); directions are
// of unit length. Other spaces give the camera's own axes.
class MFnCamera : public MFnDagNode {
public:
    MFnCamera() = default;
    explicit MFnCamera(const MObject& camera, MStatus* status = nullptr);
    explicit MFnCamera(const MDagPath& camera, MStatus* status = nullptr);

    MStatus setObject(const MObject& camera);
    MStatus setObject(const MDagPath& camera);

    MPoint eyePoint(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector viewDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector upDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector rightDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;

    // Places the camera (world space): moves and turns its transform so
    // that the camera sits at `eye`, looks along `viewDirection` and has
    // `up` (made perpendicular to the view) as its up direction. An up
    // along the view is replaced by world +Y, or +Z when the view is
    // vertical. A zero view direction fails with kInvalidParameter.
    MStatus set(const MPoint& eye, const MVector& viewDirection, const MVector& up);

private:
    MStatus attachCamera(MStatus found);
    MMatrix worldMatrix(MSpace::Space space, MStatus* status) const;
};
