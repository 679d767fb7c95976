// The older preview's manipulator container: one handle per centre element,
// up to 16, bound to its element; the label above the locator; nothing
// pulled on release.
#include "support/OlderShatterFixture.h"

#include "host/GlRecorder.h"
#include "host/MFnFreePointTriadManip.h"
#include "host/core/Manipulators.h"

using zykhost::Manipulators;

namespace {

// Shows a locator's manipulator container through the host and reads it back through the paths of
// its child manipulators. The tests add a locator to a cube, write its centre elements, call show,
// and then compare handles, plugs or recorded GL calls with those elements. The elements are
// written before show, which is when the tests expect the handles to match them. Dragging also
// goes through the host, so the binding from handle to element is covered in both directions.
class OlderPreviewManip : public OlderShatterFixture {
protected:
    static MPxManipContainer* show(ShatterLocator* locator)
    {
        MStatus st;
        MPxManipContainer* container = Manipulators::instance().show(locator->thisMObject(), &st);
        EXPECT_TRUE(st) << st.errorString();
        return container;
    }
    static unsigned int visibleHandles(MPxManipContainer* container)
    {
        // The count asks the children one by one, because manipCount() gives 16 however many
        // elements the locator has.
        unsigned int n = 0;
        for (unsigned int i = 0; i < container->manipCount(); ++i)
            if (MFnManip3D(container->manipPath(i)).isVisible())
                ++n;
        return n;
    }
};

}  // namespace

TEST_F(OlderPreviewManip, ShowsOneHandlePerElementUpToSixteen)
{
    // The last two rows stand on either side of the limit: with 20 elements, 16 handles show and
    // elements 16 to 19 get none.
    const struct {
        unsigned int elements;
        unsigned int visible;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {16, 16}, {20, 16}};
    for (const auto& c : cases) {
        // The cubes of earlier rows stay in the scene, so the element count in the name keeps the
        // names apart: cube0, cube1, cube5 and so on.
        const MString name = MString("cube") + c.elements;
        ASSERT_TRUE(run("polyCube -n " + name));
        ShatterLocator* locator = addLocator(name);
        ASSERT_NE(locator, nullptr);
        // Steps of 0.01 give the elements different points, so a handle bound to the wrong one is
        // noticed: handle 4 has to read (0.04, 0, 0).
        for (unsigned int i = 0; i < c.elements; ++i)
            setCentre(locator, i, MPoint(0.01 * i, 0.0, 0.0));
        MPxManipContainer* container = show(locator);
        ASSERT_NE(container, nullptr);
        EXPECT_NE(dynamic_cast<ShatterLocatorManip*>(container), nullptr);
        EXPECT_EQ(container->manipCount(), 16u);
        EXPECT_EQ(visibleHandles(container), c.visible) << c.elements << " elements";
        for (unsigned int i = 0; i < c.visible; ++i) {
            MFnFreePointTriadManip handle(container->manipPath(i));
            EXPECT_TRUE(handle.isVisible()) << i;
            EXPECT_TRUE(handle.point().isEquivalent(MPoint(0.01 * i, 0.0, 0.0))) << i;
            EXPECT_EQ(handle.pointPlug().logicalIndex(), i);
        }
        Manipulators::instance().hide(container);
    }
}

TEST_F(OlderPreviewManip, DraggingMovesItsCentreAndReleasePullsNothing)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ShatterLocator* locator = addLocator("cube");
    for (unsigned int i = 0; i < 3; ++i)
        setCentre(locator, i, MPoint(0.1 * i, 0, 0));
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(Manipulators::instance().dragHandle(*container, 2, MPoint(0.3, 0.2, -0.1)));
    EXPECT_TRUE(centre(locator, 2).isEquivalent(MPoint(0.3, 0.2, -0.1)));
    EXPECT_TRUE(centre(locator, 1).isEquivalent(MPoint(0.1, 0, 0)));
    // Three elements leave handle 3 in the container but hidden, and a drag on it has to be
    // refused.
    EXPECT_FALSE(Manipulators::instance().dragHandle(*container, 3, MPoint(1, 1, 1))) << "a hidden handle";
    EXPECT_TRUE(container->doRelease());
    // Still three: neither the refused drag on handle 3 nor the release may add an element.
    EXPECT_EQ(centresOf(locator).numElements(), 3u);
}

TEST_F(OlderPreviewManip, ConnectingToNoNodeFails)
{
    ShatterLocatorManip manip;
    EXPECT_EQ(manip.connectToDependNode(MObject()).statusCode(), MS::kFailure);
}

TEST_F(OlderPreviewManip, LabelStandsAboveTheLocatorInItsOwnUpDirection)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("move -r 1 2 3 cube"));
    // The scale tells a scaled offset from a plain one: 0.1 times 2 puts the label at y = 2 + 0.2
    // = 2.2, where an unscaled offset would give 2.1.
    ASSERT_TRUE(run("scale 2 2 2 cube"));
    ShatterLocator* locator = addLocator("cube");
    setCentre(locator, 0, MPoint(0, 0, 0));
    MPxManipContainer* container = show(locator);
    ASSERT_NE(container, nullptr);
    zykhost::GlRecorder::clear();
    M3dView view;
    container->draw(view, container->containerPath(), M3dView::kWireFrame, M3dView::kActive);
    const auto& log = zykhost::GlRecorder::log();
    // Comes before the indexing from both ends of the log, which would read out of bounds on a
    // shorter one.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0].name, "beginGL");
    EXPECT_EQ(log[1].name, "glPushAttrib");
    EXPECT_EQ(log[log.size() - 2].name, "glPopAttrib");
    EXPECT_EQ(log.back().name, "endGL");
    const zykhost::GlCall* text = nullptr;
    const zykhost::GlCall* colour = nullptr;
    for (const auto& call : log) {
        if (call.name == "drawText")
            text = &call;
        if (call.name == "setDrawColor")
            colour = &call;
    }
    ASSERT_NE(text, nullptr);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(text->text, "Edit Shatter Centers");
    EXPECT_EQ(colour->args, (std::vector<double>{0, 1, 0, 1}));
    // The transform's world translation plus (0, 0.1, 0) scaled with it.
    ASSERT_GE(text->args.size(), 3u);
    EXPECT_NEAR(text->args[0], 1.0, 1e-9);
    EXPECT_NEAR(text->args[1], 2.2, 1e-9);
    EXPECT_NEAR(text->args[2], 3.0, 1e-9);
}
