#pragma once

#include "host/MDagPath.h"
#include "host/MPxNode.h"
#include "host/MStatus.h"

namespace zykhost {

// Id of the host's camera node type (a shape below a transform).
namespace HostCameraIds {
constexpr unsigned int kCamera = 0x480050;
}

// The camera shape. It has no attributes of its own: a camera looks along
// the −Z axis of its transform, with +Y up and +X to the right, from the
// transform's world position.
class CameraNode : public MPxNode {
public:
    static void* creator() { return new CameraNode; }
    static MStatus initialize() { return MS::kSuccess; }
};

// Registers the node type "camera" once per process (later calls do
// nothing).
MStatus registerCameraType();

// The camera of the viewport: the one set with M3dView::setCamera while it
// is in the scene, else the first camera of the scene in creation order,
// else a new default camera "persp" (shape "perspShape") at the origin,
// looking along the host setting cameraDirection.
MStatus viewCamera(MDagPath& camera);
MStatus setViewCamera(const MDagPath& camera);

}  // namespace zykhost
