/*
 * Checks how a view finds its camera and how MFnCamera reports and sets eye point, view, up and
 * right directions. Camera paths here end at the camera shape, while placement lives in the
 * transforms above it, so the tests move those transforms and read the result in world space. The
 * fixture registers the camera type after the host setup, and a camera can be created only after
 * that.
 */
#include "host/HostTestNodes.h"

#include "host/M3dView.h"
#include "host/MFnCamera.h"
#include "host/MFnDagNode.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MQuaternion.h"
#include "host/core/CameraNode.h"

#include <cmath>

class MFnCameraTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(zykhost::registerCameraType());
    }
    // Creating a camera returns its transform, so the path is extended down to the shape before it
    // is handed out.
    MDagPath camera(const MString& name)
    {
        MObject xf = MFnDagNode().create("camera", name);
        MDagPath path;
        MDagPath::getAPathTo(xf, path);
        path.extendToShape();
        return path;
    }
};

TEST_F(MFnCameraTest, ViewFindsOrMakesItsCamera)
{
    // Has to be set before the first getCamera call, since the camera that call makes takes its
    // direction from the setting.
    scene().settings().cameraDirection = MVector(1, 0, 0);
    M3dView view = M3dView::active3dView();
    MDagPath cam;
    ASSERT_TRUE(view.getCamera(cam));
    EXPECT_EQ(cam.fullPathName(), "|persp|perspShape");
    EXPECT_TRUE(MFnCamera(cam).viewDirection(MSpace::kWorld).isEquivalent(MVector(1, 0, 0), 1e-12));
    EXPECT_TRUE(MFnCamera(cam).upDirection(MSpace::kWorld).isEquivalent(MVector(0, 1, 0), 1e-12));
    // Asked again: the same camera, not a new one.
    MDagPath again;
    ASSERT_TRUE(view.getCamera(again));
    EXPECT_TRUE(again == cam);

    // A chosen camera wins while it exists; then the scene's first camera.
    const MDagPath side = camera("side");
    ASSERT_TRUE(view.setCamera(side));
    ASSERT_TRUE(view.getCamera(again));
    EXPECT_TRUE(again == side);
    // Deletes the transform, and the camera shape goes with it. The view's chosen camera is then
    // gone and it falls back to persp.
    MGlobal::deleteNode(MFnDagNode(side).parent(0));
    ASSERT_TRUE(view.getCamera(again));
    EXPECT_TRUE(again == cam);

    // Only cameras can be looked through; a camera's transform stands for it.
    MDagPath notCamera;
    MDagPath::getAPathTo(MFnDagNode().create("transform", "empty"), notCamera);
    EXPECT_FALSE(view.setCamera(notCamera));
    // Popped to the transform; setCamera has to find the camera shape below it.
    MDagPath perspTransform = cam;
    perspTransform.pop();
    EXPECT_TRUE(view.setCamera(perspTransform));
}

TEST_F(MFnCameraTest, SetPlacesTheCamera)
{
    const MDagPath cam = camera("cam");
    struct Case {
        const char* what;
        MVector view, up, expectedUp;
    };
    const double r = std::sqrt(0.5);
    // The up vector loses its part along the view and is then normalised. For "tilted" the unit
    // view is (0, -r, -r), and removing that part from (0, 1, 0) leaves (0, 0.5, -0.5), which
    // normalises to (0, r, -r). In the "straight down" case nothing is left of up, so a substitute
    // is expected, +Z.
    const Case cases[] = {
        {"down -Z", {0, 0, -1}, {0, 1, 0}, {0, 1, 0}},
        {"along +X", {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"slanted up made perpendicular", {0, 0, -2}, {0, 1, 1}, {0, 1, 0}},
        {"diagonal", {1, 0, -1}, {0, 1, 0}, {0, 1, 0}},
        {"straight down, up along the view", {0, -1, 0}, {0, -1, 0}, {0, 0, 1}},
        {"tilted", {0, -1, -1}, {0, 1, 0}, {0, r, -r}},
    };
    for (const Case& c : cases) {
        MFnCamera fn(cam);
        ASSERT_TRUE(fn.set(MPoint(1, 2, 3), c.view, c.up)) << c.what;
        EXPECT_TRUE(fn.viewDirection(MSpace::kWorld).isEquivalent(c.view.normal(), 1e-12)) << c.what;
        EXPECT_TRUE(fn.upDirection(MSpace::kWorld).isEquivalent(c.expectedUp, 1e-12)) << c.what;
        EXPECT_NEAR(fn.upDirection(MSpace::kWorld) * fn.viewDirection(MSpace::kWorld), 0.0, 1e-12) << c.what;
        // Right, up and backward form a right-handed frame, as X ^ Y = Z. A mirrored camera would
        // pass the perpendicular check above but fail here.
        EXPECT_TRUE((fn.rightDirection(MSpace::kWorld) ^ fn.upDirection(MSpace::kWorld))
                        .isEquivalent(-fn.viewDirection(MSpace::kWorld), 1e-12))
            << c.what;
        EXPECT_TRUE(fn.eyePoint(MSpace::kWorld).isEquivalent(MPoint(1, 2, 3), 1e-12)) << c.what;
        // In its own space a camera always looks down -Z.
        EXPECT_TRUE(fn.viewDirection().isEquivalent(MVector(0, 0, -1))) << c.what;
    }
    // A zero view vector has no direction, so set must refuse it.
    EXPECT_FALSE(MFnCamera(cam).set(MPoint(), MVector(0, 0, 0), MVector(0, 1, 0)));
}

TEST_F(MFnCameraTest, ViewDirectionFollowsTheTransforms)
{
    const MDagPath cam = camera("cam");
    MObject rig = MFnDagNode().create("transform", "rig");
    MDagPath xfPath = cam;
    xfPath.pop();
    ASSERT_TRUE(MFnDagNode(rig).addChild(xfPath.node()));
    // The path is fetched again because the camera now hangs below rig, which the old path does
    // not contain.
    MDagPath camPath;
    MDagPath::getAPathTo(cam.node(), camPath);
    EXPECT_EQ(camPath.fullPathName(), "|rig|cam|camShape");
    // A quarter turn of the parent about +Y takes -Z to -X.
    MFnTransform(rig).setRotation(MQuaternion(M_PI / 2, MVector(0, 1, 0)));
    EXPECT_TRUE(MFnCamera(camPath).viewDirection(MSpace::kWorld).isEquivalent(MVector(-1, 0, 0), 1e-12));
    // Scale does not change the direction's length.
    const double s[3] = {2, 3, 4};
    // The scale is uneven on purpose: a direction merely multiplied by the matrix would not keep
    // length 1.
    MFnTransform(rig).setScale(s);
    EXPECT_NEAR(MFnCamera(camPath).viewDirection(MSpace::kWorld).length(), 1.0, 1e-12);
    // Set works through the parent too.
    ASSERT_TRUE(MFnCamera(camPath).set(MPoint(0, 5, 0), MVector(0, 0, 1), MVector(0, 1, 0)));
    EXPECT_TRUE(MFnCamera(camPath).viewDirection(MSpace::kWorld).isEquivalent(MVector(0, 0, 1), 1e-9));
    EXPECT_TRUE(MFnCamera(camPath).eyePoint(MSpace::kWorld).isEquivalent(MPoint(0, 5, 0), 1e-9));
}

TEST_F(MFnCameraTest, OnlyCamerasAttach)
{
    MStatus st;
    MFnCamera fn(MFnDagNode().create("transform", "plain"), &st);
    EXPECT_FALSE(st);
    // After a failed attach, queries must report failure too.
    fn.viewDirection(MSpace::kWorld, &st);
    EXPECT_FALSE(st);
    MFnCamera byTransform(MFnDagNode().create("camera", "viaTransform"), &st);
    EXPECT_TRUE(st) << "a camera's transform attaches to its camera";
}
