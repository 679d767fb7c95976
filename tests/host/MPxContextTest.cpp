/*
 * Registers a context command from a plug-in, has it make a selection tool, and plays a press,
 * drag and release through that tool. The tool saves the selection mode and mask when it is
 * activated, changes the mode on release and puts both back on clean-up. The picker and the
 * interpreter's record of calls let the test see what was selected and which command ran.
 */
#include "host/HostTestNodes.h"

#include "host/MGlobal.h"
#include "host/MPxContext.h"
#include "host/MPxContextCommand.h"
#include "host/core/Interpreter.h"
#include "host/core/ToolContexts.h"

namespace {

// A selection tool as the plug-in builds one: saves mode and mask on set-up,
// selects the rubber band's rectangle on release, restores on clean-up.
class PickTool : public MPxSelectionContext {
public:
    PickTool()
    {
        setTitleString(" Pick");
        setImage("pick.xpm", MPxContext::kImage1);
    }
    void toolOnSetup(MEvent&) override
    {
        setCursor(MCursor::doubleCrossHairCursor);
        m_mode = MGlobal::selectionMode();
        m_mask = MGlobal::objectSelectionMask();
    }
    void toolOffCleanup() override
    {
        MGlobal::setSelectionMode(m_mode);
        MGlobal::setObjectSelectionMask(m_mask);
    }
    MStatus doRelease(MEvent& event) override
    {
        short top, left, bottom, right;
        const MStatus st = releaseMarquee(event, top, left, bottom, right);
        // Object mode is set before picking and stays on after the release; only toolOffCleanup()
        // brings back the saved mode.
        MGlobal::setSelectionMode(MGlobal::kSelectObjectMode);
        MGlobal::selectFromScreen(left, top, right, bottom, MGlobal::kReplaceList, MGlobal::kSurfaceSelectMethod);
        MGlobal::executeCommand("zykSelectPath()");
        return st;
    }

private:
    MGlobal::MSelectionMode m_mode = MGlobal::kSelectObjectMode;
    MSelectionMask m_mask;
};

class PickToolCmd : public MPxContextCommand {
public:
    static void* creator() { return new PickToolCmd; }
    MPxContext* makeObj() override { return new PickTool; }
};

}  // namespace

class MPxContextTest : public HostFixture {};

TEST_F(MPxContextTest, ContextCommandMakesAToolThatSelectsTheRubberBand)
{
    MFnPlugin fn(m_plugin);
    ASSERT_TRUE(fn.registerContextCommand("pickToolContext", PickToolCmd::creator));
    MObject a = make("sumNode", "a");
    // Makes the name known to the interpreter, so the command issued by doRelease() can run and be
    // found in uiCalls().
    zykhost::Interpreter::instance().addProcedure("zykSelectPath");
    // Returns node a whatever the rectangle; the rectangle itself is checked through
    // screenSelections.
    scene().selection().picker = [&](short, short, short, short) { return std::vector<MObject>{a}; };
    MString tool;
    ASSERT_TRUE(MGlobal::executeCommand("pickToolContext myPick", tool));
    EXPECT_EQ(tool, "myPick");
    // Set before the tool is activated and different from the mode doRelease() sets, so that the
    // restore at the end can be seen.
    MGlobal::setSelectionMode(MGlobal::kSelectComponentMode);
    ASSERT_TRUE(MGlobal::executeCommand("setToolTo myPick"));
    MPxContext* ctx = zykhost::ToolContexts::instance().active();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->titleString(), " Pick");
    EXPECT_EQ(ctx->cursor(), MCursor::doubleCrossHairCursor);

    // The rectangle spans press and release: x from 5 to 30, y from 60 down to 40. The drag point
    // at y 10 lies outside it and must not widen it.
    MEvent press(30, 40), drag(20, 10), release(5, 60);
    ASSERT_TRUE(ctx->doPress(press));
    ASSERT_TRUE(ctx->doDrag(drag));
    ASSERT_TRUE(ctx->doRelease(release));
    ASSERT_EQ(scene().selection().screenSelections.size(), 1u);
    // From (left, top) to (right, bottom); top is the larger y.
    EXPECT_EQ(scene().selection().screenSelections[0], (std::vector<short>{5, 60, 30, 40}));
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectObjectMode);
    MSelectionList sel;
    MGlobal::getActiveSelectionList(sel);
    EXPECT_EQ(sel.length(), 1u);
    ASSERT_FALSE(zykhost::Interpreter::instance().uiCalls().empty());
    EXPECT_EQ(zykhost::Interpreter::instance().uiCalls().back().name, "zykSelectPath");

    // A release without a press has no rubber band.
    EXPECT_FALSE(ctx->doRelease(release));
    // Clearing the contexts runs the active tool's clean-up, which writes the saved mode over the
    // object mode left by the releases.
    zykhost::ToolContexts::instance().clear();
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectComponentMode) << "clean-up restores the saved mode";
}
