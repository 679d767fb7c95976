// The shatter preview's manipulator container: handles per "numLoc", the
// binding of each handle to its centre, and the regeneration on release.
#include "support/ShatterTestFixture.h"

#include "host/GlRecorder.h"
#include "host/MFnFreePointTriadManip.h"
#include "host/MPlug.h"
#include "host/core/Manipulators.h"

using Mgc::MgcVector3;
using zykhost::Manipulators;

namespace {

// Drives the preview's manipulator container the way a user would: show it, drag a handle,
// release. The helpers write and read the locator's centres through its plugs, and show() builds a
// container for the locator's current state, so the number of centres has to be set before it. A
// drag writes the new position back to the matching element of shatter_pos, after which the
// preview points are regenerated. The locator is the state shared by both sides, and the GL
// recorder catches what the container draws.
class PreviewManip : public ShatterFixture {
protected:
    // A unit cube "cube" with an empty preview locator under its transform.
    ShatterLocatorNode* cubeWithLocator()
    {
        EXPECT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
        return addPreviewLocator("cube", {});
    }
    static MPlug plugOf(ShatterLocatorNode* locator, const char* name)
    {
        return MFnDependencyNode(locator->thisMObject()).findPlug(name);
    }
    static void setCentre(ShatterLocatorNode* locator, unsigned int index, const MPoint& p)
    {
        // The logical index is the number of the centre itself. It stays valid in a sparse array,
        // where the physical position of an element depends on which others exist.
        const MPlug element = plugOf(locator, "shatter_pos").elementByLogicalIndex(index);
        for (unsigned int c = 0; c < 3; ++c)
            element.child(c).setValue(p[c]);
    }
    static MPoint centre(ShatterLocatorNode* locator, unsigned int index)
    {
        const MPlug element = plugOf(locator, "shatter_pos").elementByLogicalIndex(index);
        return MPoint(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
    }
    static MPxManipContainer* show(ShatterLocatorNode* locator)
    {
        MStatus st;
        MPxManipContainer* container = Manipulators::instance().show(locator->thisMObject(), &st);
        // A failed status does not stop the helper, so callers assert on the returned container
        // before they use it.
        EXPECT_TRUE(st) << st.errorString();
        return container;
    }
    static unsigned int visibleHandles(MPxManipContainer* container)
    {
        unsigned int n = 0;
        // Hidden handles remain in the container, so manipCount alone does not tell how many a
        // user sees.
        for (unsigned int i = 0; i < container->manipCount(); ++i)
            if (MFnManip3D(container->manipPath(i)).isVisible())
                ++n;
        return n;
    }
};

}  // namespace

TEST_F(PreviewManip, ShowsOneHandlePerCentreUpToFive)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    ASSERT_NE(locator, nullptr);
    const struct {
        int numLoc;
        unsigned int visible;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {7, 5}, {-2, 0}};
    for (const auto& c : cases) {
        plugOf(locator, "numLoc").setValue(c.numLoc);
        // Shown anew for each case, so that the container is built from the numLoc just set.
        MPxManipContainer* container = show(locator);
        ASSERT_NE(container, nullptr);
        EXPECT_NE(dynamic_cast<ShatterLocatorManip*>(container), nullptr) << "found by the locator's type name";
        // Five handles exist for each count, even for 0; the count decides only their visibility.
        EXPECT_EQ(container->manipCount(), 5u);
        EXPECT_EQ(visibleHandles(container), c.visible) << "numLoc " << c.numLoc;
        // Together with the total above this fixes which handles are hidden: with 3 visible and
        // the first 3 shown, handles 3 and 4 must be the hidden ones.
        for (unsigned int i = 0; i < c.visible; ++i)
            EXPECT_EQ(MFnManip3D(container->manipPath(i)).isVisible(), true) << "the first handles are shown";
    }
}

TEST_F(PreviewManip, HandlesSitAtTheirCentresAndUnsetOnesAtTheOrigin)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    setCentre(locator, 0, MPoint(0.25, -0.5, 1.5));
    // Two centres are announced but only element 0 has been given a value, so the second handle
    // has to cope with an element nobody has set.
    plugOf(locator, "numLoc").setValue(2);
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    MFnFreePointTriadManip first(container->manipPath(0)), second(container->manipPath(1));
    EXPECT_TRUE(first.point().isEquivalent(MPoint(0.25, -0.5, 1.5)));
    EXPECT_TRUE(second.point().isEquivalent(MPoint(0, 0, 0))) << "an element without a value starts at the default";
    // Handle i must be tied to element i, or a drag would move some other centre.
    EXPECT_EQ(first.pointPlug().logicalIndex(), 0u);
    EXPECT_EQ(second.pointPlug().logicalIndex(), 1u);
}

TEST_F(PreviewManip, DraggingAHandleMovesItsCentreOnly)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    plugOf(locator, "numLoc").setValue(3);
    // The centres start at x = 0, 0.1 and 0.2, all different, so a drag that wrote to the wrong
    // element would show in the checks below.
    for (unsigned int i = 0; i < 3; ++i)
        setCentre(locator, i, MPoint(0.1 * i, 0, 0));
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(Manipulators::instance().dragHandle(*container, 2, MPoint(0.3, 0.2, -0.1)));
    EXPECT_TRUE(centre(locator, 2).isEquivalent(MPoint(0.3, 0.2, -0.1)));
    EXPECT_TRUE(centre(locator, 0).isEquivalent(MPoint(0, 0, 0)));
    EXPECT_TRUE(centre(locator, 1).isEquivalent(MPoint(0.1, 0, 0)));
    // With numLoc 3 the handles 0 to 2 are visible, so index 3 is the first hidden one and must
    // refuse the drag.
    EXPECT_FALSE(Manipulators::instance().dragHandle(*container, 3, MPoint(1, 1, 1))) << "a hidden handle";
}

TEST_F(PreviewManip, ReleaseRegeneratesThePreviewOnlyAfterAChange)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    ASSERT_TRUE(run("zykShatterPreview -ns 12 -st 2 -noc 2 -sed 4 -dp cube"));
    // The cube reaches 0.5 from the origin, so a point at (5, 5, 5) cannot come from the
    // generator. Finding twelve of them proves that no regeneration took place.
    const std::vector<MgcVector3> sentinel(12, MgcVector3(5, 5, 5));
    auto holdsSentinel = [&] {
        const MPointArray& points = locator->pointSet().points;
        if (points.length() != sentinel.size())
            return false;
        for (unsigned int i = 0; i < points.length(); ++i)
            if (!points[i].isEquivalent(MPoint(5, 5, 5)))
                return false;
        return true;
    };
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(visibleHandles(container), 2u);

    // Emptied by hand, so that the list holds exactly the twelve sentinel points and holdsSentinel
    // can compare lengths.
    locator->pointSet().points.setLength(0);
    locator->setPoints(sentinel.data(), 12);
    ASSERT_TRUE(Manipulators::instance().dragHandle(*container, 1, MPoint(0.2, 0.2, 0.2)));
    EXPECT_FALSE(holdsSentinel()) << "the drag regenerated the points";
    EXPECT_EQ(locator->pointSet().points.length(), 12u);
    // Gaussian points around the two centres, the moved one included.
    double nearest = 1e9;
    // Random points have no exact place to compare with, so it is enough that the closest one lies
    // near the moved centre.
    for (unsigned int i = 0; i < 12; ++i)
        nearest = std::min(nearest, locator->pointSet().points[i].distanceTo(MPoint(0.2, 0.2, 0.2)));
    EXPECT_LT(nearest, 0.5);

    locator->pointSet().points.setLength(0);
    // Written straight into the locator and not through a plug, so this dirties nothing. The drag
    // has already pulled the trigger, and the release finds it up to date.
    locator->setPoints(sentinel.data(), 12);
    EXPECT_TRUE(container->doRelease());
    EXPECT_TRUE(holdsSentinel()) << "nothing moved: the trigger was clean";
}

TEST_F(PreviewManip, ConnectingToNoNodeFails)
{
    ShatterLocatorManip manip;
    EXPECT_EQ(manip.connectToDependNode(MObject()).statusCode(), MS::kFailure);
    EXPECT_TRUE(manip.doRelease()) << "a release with no locator pulls nothing";
}

TEST_F(PreviewManip, DrawsTheHandlesInsideItsOwnGlState)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    plugOf(locator, "numLoc").setValue(1);
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    // Cleared after show(), so the log starts with the first call of draw() and fixed positions
    // can be checked.
    zykhost::GlRecorder::clear();
    M3dView view;
    container->draw(view, container->containerPath(), M3dView::kWireFrame, M3dView::kActive);
    const auto& log = zykhost::GlRecorder::log();
    // Guards the indexing below, which reads two calls from each end of the log.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].name, "beginGL");
    EXPECT_EQ(log[1].name, "glPushAttrib");
    // The current colour is saved before the handles change it and restored by glPopAttrib, so the
    // colours do not leak into whatever the viewport draws next.
    EXPECT_EQ(log[1].args, (std::vector<double>{static_cast<double>(GL_CURRENT_BIT)}));
    EXPECT_EQ(log[log.size() - 2].name, "glPopAttrib");
    EXPECT_EQ(log.back().name, "endGL");
    size_t points = 0;
    for (const auto& call : log)
        if (call.name == "glBegin" && call.args == std::vector<double>{static_cast<double>(GL_POINTS)})
            ++points;
    EXPECT_EQ(points, 1u) << "one visible handle drawn";
}
