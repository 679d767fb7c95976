// The rubber-band selection tool, made and switched through the host's
// commands as the user-interface script does it.
#include "support/PluginTestHost.h"

#include "host/MCursor.h"
#include "host/MEvent.h"
#include "host/MPxContext.h"
#include "host/MSelectionMask.h"
#include "host/core/Interpreter.h"
#include "host/core/ToolContexts.h"
#include "src/context/SelectZykContext.h"

using namespace plugintest;
using zykhost::Interpreter;
using zykhost::ToolContexts;

namespace {

// Drives the selection tool as the host would: made by a command, switched to, fed mouse events
// and removed again. A press starts the rubber band, and the release turns it into a screen
// rectangle, replaces the selection with what the pick returns and runs the zykSelectPath script.
// The tests watch state shared through the host: selection mode and masks, the active selection,
// the recorded rectangles and the log of script calls. Mode and masks count from the moment of
// entering, so tests that check them set them before enterTool().
const char* const kTool = "zykSelTool";

class SelectZykContextTest : public PluginTestHost {
protected:
    // Makes the tool with the context command and switches to it.
    SelectZykContext* enterTool()
    {
        MString given;
        EXPECT_TRUE(MGlobal::executeCommand(MString("selectZykContext ") + kTool, given));
        // The command must keep the requested name, because switching to the tool and removing it
        // both go by that name.
        EXPECT_EQ(given, kTool);
        EXPECT_TRUE(MGlobal::executeCommand(MString("setToolTo ") + kTool));
        // The cast gives null when some other tool is active. The checks here do not stop the
        // test, as googletest's fatal ones need a void function, so callers assert the pointer
        // themselves.
        auto* tool = dynamic_cast<SelectZykContext*>(ToolContexts::instance().active());
        EXPECT_NE(tool, nullptr);
        return tool;
    }
    // Removing the active tool also leaves it, which is when the mode and masks are restored; it
    // frees the name for the next enterTool() too.
    static void leaveTool() { ASSERT_TRUE(ToolContexts::instance().remove(kTool)); }

    static MObject makeNode()
    {
        // createNode also selects what it makes, so each call replaces the current selection.
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode transform", name));
        return nodeNamed(name.asChar());
    }
    static std::vector<MObject> selected()
    {
        // The order of the list is kept, so comparisons with the result depend on order as well as
        // content.
        MSelectionList list;
        MGlobal::getActiveSelectionList(list);
        std::vector<MObject> out;
        for (unsigned i = 0; i < list.length(); ++i) {
            MObject node;
            list.getDependNode(i, node);
            out.push_back(node);
        }
        return out;
    }
    static const std::vector<std::vector<short>>& rectangles() { return scene().selection().screenSelections; }
    static size_t selectPathCalls()
    {
        size_t n = 0;
        // Only calls without arguments count; the script is expected to read the selection itself.
        for (const Interpreter::UiCall& call : Interpreter::instance().uiCalls())
            if (call.name == "zykSelectPath" && call.args.empty())
                ++n;
        return n;
    }
};

}  // namespace

TEST_F(SelectZykContextTest, ToolShowsItsTitleImageHelpAndCursor)
{
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->titleString(), " Zyk interactive selection");
    EXPECT_EQ(tool->image(MPxContext::kImage1), "zykToolIcon.xpm");
    EXPECT_EQ(tool->helpString(), "select zyk entities interactively when a zyk window is open");
    EXPECT_EQ(tool->cursor(), MCursor::doubleCrossHairCursor);
}

TEST_F(SelectZykContextTest, LeavingRestoresTheModeAndMasksInForceOnEntering)
{
    // The cases mix modes and masks so that a tool restoring fixed defaults would fail at least
    // one of them.
    const struct {
        MGlobal::MSelectionMode mode;
        int objectMask, componentMask;
    } cases[] = {
        {MGlobal::kSelectComponentMode, 12, 31},
        {MGlobal::kSelectObjectMode, 29, 31},
        {MGlobal::kSelectObjectMode, 7, 9},
        {MGlobal::kSelectRootMode, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " masks " << c.objectMask << "/" << c.componentMask);
        MGlobal::setSelectionMode(c.mode);
        MGlobal::setObjectSelectionMask(MSelectionMask(c.objectMask));
        MGlobal::setComponentSelectionMask(MSelectionMask(c.componentMask));

        SelectZykContext* tool = enterTool();
        ASSERT_NE(tool, nullptr);
        // A complete press and release is needed, as it is the release that changes mode and mask;
        // without it there would be nothing to restore.
        MEvent press(10, 10), release(40, 30);
        ASSERT_TRUE(tool->doPress(press));
        ASSERT_TRUE(tool->doRelease(release));
        // The release's mode and mask stay in force while the tool is active.
        EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectObjectMode);
        EXPECT_EQ(MGlobal::componentSelectionMask().type(), MSelectionMask::kSelectObjectsMask);
        leaveTool();

        // In the first case the mode goes from component to object on release and back to
        // component here, with masks 12 and 31 again.
        EXPECT_EQ(MGlobal::selectionMode(), c.mode);
        EXPECT_EQ(MGlobal::objectSelectionMask().type(), c.objectMask);
        EXPECT_EQ(MGlobal::componentSelectionMask().type(), c.componentMask);
    }
}

TEST_F(SelectZykContextTest, ReleaseReplacesTheSelectionWithTheRectangleThenRunsTheScript)
{
    const MObject a = makeNode(), b = makeNode();
    const MObject before = makeNode();  // a new node is the selection
    // Starting in component mode makes the switch to object mode by the release visible.
    MGlobal::setSelectionMode(MGlobal::kSelectComponentMode);
    std::vector<short> asked;
    // 99 cannot come from the pick, so a 0 at the end proves both that the picker ran and that the
    // script had not run before it.
    size_t scriptCallsAtPick = 99;
    scene().selection().picker = [&](short x1, short y1, short x2, short y2) {
        asked = {x1, y1, x2, y2};
        scriptCallsAtPick = selectPathCalls();
        return std::vector<MObject>{a, b};
    };
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    // Entering the tool must leave the selection alone; only the release replaces it.
    ASSERT_EQ(selected(), std::vector<MObject>{before});

    // The band spans press and release only: x runs from 5 to 30 and y from 60 down to 40. The
    // drag point (20, 10) lies outside that range and must leave no trace.
    MEvent press(30, 40), drag(20, 10), release(5, 60);
    ASSERT_TRUE(tool->doPress(press));
    ASSERT_TRUE(tool->doDrag(drag));
    ASSERT_TRUE(tool->doRelease(release));

    // From (left, top) to (right, bottom); top is the larger y.
    EXPECT_EQ(asked, (std::vector<short>{5, 60, 30, 40}));
    EXPECT_EQ(selected(), (std::vector<MObject>{a, b}));
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectObjectMode);
    EXPECT_EQ(scriptCallsAtPick, 0u);
    EXPECT_EQ(selectPathCalls(), 1u);
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "zykSelectPath()"));
}

TEST_F(SelectZykContextTest, ClickWithoutDraggingSelectsTheDegenerateRectangle)
{
    const MObject before = makeNode();
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(selected(), std::vector<MObject>{before});
    // One event serves as press and release, so both corners coincide; the rectangle is still
    // picked and the script still runs.
    MEvent click(17, 23);
    ASSERT_TRUE(tool->doPress(click));
    ASSERT_TRUE(tool->doRelease(click));
    ASSERT_EQ(rectangles().size(), 1u);
    EXPECT_EQ(rectangles()[0], (std::vector<short>{17, 23, 17, 23}));
    EXPECT_TRUE(selected().empty()) << "nothing lies there: the selection is replaced by nothing";
    EXPECT_EQ(selectPathCalls(), 1u);
}

TEST_F(SelectZykContextTest, HoldAndDragFollowTheRubberBandOfAPress)
{
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    MEvent at(8, 9);
    // A refused event is reported through the returned status, here for hold and drag alike.
    EXPECT_FALSE(tool->doHold(at)) << "no rubber band before a press";
    EXPECT_FALSE(tool->doDrag(at));
    ASSERT_TRUE(tool->doPress(at));
    EXPECT_TRUE(tool->marqueeActive());
    EXPECT_TRUE(tool->doHold(at));
    EXPECT_TRUE(tool->doDrag(at));
    ASSERT_TRUE(tool->doRelease(at));
    EXPECT_FALSE(tool->marqueeActive());
}

TEST_F(SelectZykContextTest, ReleaseWithoutPressFailsAndLeavesEverythingAsItWas)
{
    const MObject before = makeNode();
    // Mode and mask are set to values that a successful release would change, so a partly executed
    // release would show up below.
    MGlobal::setSelectionMode(MGlobal::kSelectComponentMode);
    MGlobal::setComponentSelectionMask(MSelectionMask(12));
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    MEvent release(5, 5);
    EXPECT_FALSE(tool->doRelease(release));
    EXPECT_TRUE(rectangles().empty());
    EXPECT_EQ(selected(), std::vector<MObject>{before});
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectComponentMode);
    EXPECT_EQ(MGlobal::componentSelectionMask().type(), 12);
    EXPECT_EQ(selectPathCalls(), 0u);
}

TEST_F(SelectZykContextTest, PressClassifiesModifierKeysButReleaseStillReplaces)
{
    const struct {
        int modifiers;
        MGlobal::ListAdjustment expected;
    } cases[] = {
        {0, MGlobal::kReplaceList},
        {MEvent::shiftKey, MGlobal::kXORWithList},
        {MEvent::shiftKey | MEvent::controlKey, MGlobal::kRemoveFromList},
        {MEvent::controlKey, MGlobal::kAddToList},
    };
    const MObject a = makeNode(), b = makeNode();
    // The pick always returns b while a is selected beforehand. Adding or toggling would give both
    // nodes and removing would leave a, so a result of b alone can only come from replacing.
    scene().selection().picker = [&](short, short, short, short) { return std::vector<MObject>{b}; };
    SelectZykContext* tool = enterTool();
    ASSERT_NE(tool, nullptr);
    // One tool serves all rounds, so each press must classify its keys afresh and not keep the
    // adjustment of the round before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "modifiers " << c.modifiers);
        MSelectionList only;
        only.add(a);
        MGlobal::setActiveSelectionList(only);
        MEvent press(1, 1, c.modifiers), release(9, 9, c.modifiers);
        ASSERT_TRUE(tool->doPress(press));
        // The classification is made by the press, so it can be read before the release.
        EXPECT_EQ(tool->listAdjustment(), c.expected);
        ASSERT_TRUE(tool->doRelease(release));
        EXPECT_EQ(selected(), std::vector<MObject>{b});
    }
}
