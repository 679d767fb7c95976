/*
 * Registers the camera node type and decides which camera the viewport looks through.
 * setViewCamera stores a checked path in one process-wide variable, and viewCamera tests that path
 * again on each call, because the camera may have left the scene since. If the test fails, the
 * first live camera with a path is used; failing that, the type is registered if need be and a new
 * camera is made.
 */
#include "host/core/CameraNode.h"

#include "host/MFnCamera.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

namespace zykhost {

namespace {
MDagPath& chosenCamera()
{
    // Allocated once and never deleted, so no MDagPath destructor runs at process exit.
    static MDagPath* path = new MDagPath();
    return *path;
}

bool isCameraPath(const MDagPath& path)
{
    return path.isValid() && path.node().isHostKind(MFn::kCamera);
}
}  // namespace

MStatus registerCameraType()
{
    if (HostScene::instance().types().find(MString("camera")))
        return MS::kSuccess;
    return addHostType("camera", HostCameraIds::kCamera, MFn::kCamera, &CameraNode::creator, &CameraNode::initialize);
}

MStatus setViewCamera(const MDagPath& camera)
{
    MDagPath path = camera;
    // A camera's transform stands for its camera.
    if (path.isValid() && path.node().isHostKind(MFn::kTransform))
        path.extendToShape();
    // Also catches a transform without a camera shape, since the result of extendToShape is not
    // looked at.
    if (!isCameraPath(path))
        return MStatus(MS::kInvalidParameter, "the path does not lead to a camera");
    chosenCamera() = path;
    return MS::kSuccess;
}

MStatus viewCamera(MDagPath& camera)
{
    if (isCameraPath(chosenCamera())) {
        camera = chosenCamera();
        return MS::kSuccess;
    }
    HostScene& scene = HostScene::instance();
    for (const auto& node : scene.graph().nodes())
        if (node->isLive() && MFn::isKindOf(node->apiType(), MFn::kCamera)) {
            MDagPath path;
            if (MDagPath::getAPathTo(node->handle(), path)) {
                camera = path;
                return MS::kSuccess;
            }
        }
    MStatus st = registerCameraType();
    if (!st)
        return st;
    auto shape = createHostNode("camera", "persp", nullptr, &st);
    if (!shape)
        return st;
    MDagPath path;
    st = MDagPath::getAPathTo(shape->handle(), path);
    if (!st)
        return st;
    // A zero direction in the settings leaves the camera looking along −Z.
    MFnCamera fn(path);
    (void)fn.set(MPoint(0, 0, 0), scene.settings().cameraDirection, MVector(0, 1, 0));
    camera = path;
    return MS::kSuccess;
}

}  // namespace zykhost
