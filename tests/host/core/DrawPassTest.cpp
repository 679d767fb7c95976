/*
 * Registers a small locator type and runs the host's draw pass over a scene that also holds an
 * ordinary node. The locator's GL calls land in GlRecorder, whose log is then compared call by
 * call. The locator itself notes whether it was handed a valid path.
 */
#include "host/HostTestNodes.h"

#include "host/GlRecorder.h"
#include "host/MDagPath.h"
#include "host/core/DrawPass.h"

using zykhost::GlRecorder;

namespace {
// Draws one line in the style it was given.
class LineLocator : public MPxLocatorNode {
public:
    static void* creator() { return new LineLocator; }
    static MStatus initialize() { return MS::kSuccess; }
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus) override
    {
        view.beginGL();
        // The polygon mode depends on the style, so the recorded argument reveals which style the
        // pass handed over.
        glPolygonMode(GL_FRONT_AND_BACK, style == M3dView::kWireFrame ? GL_LINE : GL_FILL);
        glBegin(GL_LINES);
        glVertex3f(0, 0, 0);
        glVertex3f(1, 0, 0);
        glEnd();
        view.endGL();
        drewValidPath = path.isValid();
    }
    bool drewValidPath = false;
};
}  // namespace

class DrawPassTest : public HostFixture {};

TEST_F(DrawPassTest, CallsEveryLocatorsDrawWithTheStyle)
{
    MFnPlugin fn(m_plugin);
    ASSERT_TRUE(fn.registerNode("lineLocator", MTypeId(0x7F0F1), LineLocator::creator, LineLocator::initialize,
                                MPxNode::kLocatorNode));
    MObject loc = make("lineLocator", "line1");
    make("sumNode", "notDrawn");
    // Empties the recorder so that the exact comparison below sees only this pass.
    GlRecorder::clear();
    // The result counts locators drawn; the sumNode must not raise it to 2.
    EXPECT_EQ(zykhost::drawLocators(M3dView::kWireFrame), 1);
    const std::vector<std::string> expected = {"beginGL",    "glPolygonMode", "glBegin", "glVertex3f",
                                               "glVertex3f", "glEnd",         "endGL"};
    EXPECT_EQ(GlRecorder::names(), expected);
    EXPECT_EQ(GlRecorder::log()[1].args, (std::vector<double>{double(GL_FRONT_AND_BACK), double(GL_LINE)}));
    EXPECT_TRUE(static_cast<LineLocator*>(MFnDependencyNode(loc).userNode())->drewValidPath);
}
