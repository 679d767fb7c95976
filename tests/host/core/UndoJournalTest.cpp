// Undo of the host's own scene commands, and undo chunks around commands
// that run commands.
#include "host/HostTestNodes.h"

#include "host/MDGMessage.h"
#include "host/MGlobal.h"
#include "host/MPxCommand.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/SceneFile.h"

#include <functional>

using zykhost::SceneFile;

class UndoJournalTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
    }
    bool exists(const char* name) { return scene().graph().findNode(name) != nullptr; }
    // Runs a command the way a script line runs: recorded for undo.
    MStatus run(const MString& command) { return MGlobal::executeCommand(command, false, true); }
};

// Each undoable host command: undo gives back the scene as it was (the
// whole scene file text compared), redo the scene after the command.
TEST_F(UndoJournalTest, HostCommandsUndoAndRedoExactly)
{
    const char* setup = "createNode sumNode -n keep; createNode sumNode -n other; createNode sumNode -n feed;"
                        "connectAttr feed.sum keep.inputA; connectAttr feed.sum keep.inputB;"
                        "createNode transform -n top; createNode transform -n kid -p top;"
                        "createNode transform -n kid2 -p top; createNode transform -n loose;"
                        "setAttr top.translate 1 2 3; setAttr kid.rotateY 30;"
                        "connectAttr kid.translateX kid2.translateY; connectAttr keep.sum kid.translateZ;"
                        // Reading a destination keeps the value it read: read them once now.
                        "getAttr kid2.translate; getAttr kid.translate; getAttr keep.inputA; getAttr keep.inputB";
    const char* commands[] = {
        "createNode sumNode -n made",
        "createNode transform -n child -p kid",
        "delete top",
        "delete keep other",
        "rename keep renamed",
        "connectAttr keep.sum other.inputA",
        "connectAttr -f other.sum keep.inputA",
        "disconnectAttr feed.sum keep.inputB",
        "setAttr other.inputA 4",
        "setAttr other.point 1 2 3",
        "setAttr -lock true other.inputB",
        "setAttr -lock true other.inputB 5",
        "parent loose kid",
        "parent -w kid",
        "parent -r kid2 loose",
        "group -name g kid loose",
        "group -em -name empty -parent top",
        "move -r 1 2 3 kid",
        "move 4 5 6 kid2",
        "rotate 10 20 30 kid",
        "scale 2 3 4 top",
        "xform -ws -t 1 1 1 -ro 0 90 0 kid",
        "xform -rp 1 0 0 top",
        "polyCube -n box",
        "curve -p 0 0 0 -p 1 0 0 -p 1 1 0 -n path",
        "hide kid",
        "shadingNode -asShader lambert -n shader",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        scene().resetForTests();
        SetUp();
        ASSERT_TRUE(MGlobal::executeCommand(setup));
        ASSERT_EQ(scene().undoDepth(), 0u) << "run with undo off, nothing is recorded";
        const std::string before = SceneFile::write();
        ASSERT_TRUE(run(command));
        const std::string after = SceneFile::write();
        ASSERT_NE(after, before);
        ASSERT_EQ(scene().undoDepth(), 1u);
        ASSERT_TRUE(run("undo"));
        EXPECT_EQ(SceneFile::write(), before);
        ASSERT_TRUE(run("redo"));
        EXPECT_EQ(SceneFile::write(), after);
        ASSERT_TRUE(run("undo"));
        EXPECT_EQ(SceneFile::write(), before);
    }
}

TEST_F(UndoJournalTest, EachScriptStatementIsOneUndo)
{
    zykhost::CommandResult r;
    ASSERT_TRUE(scene().executeCommand("createNode sumNode -n a; createNode sumNode -n b; undo", r));
    EXPECT_TRUE(exists("a"));
    EXPECT_FALSE(exists("b"));
    ASSERT_TRUE(run("undo"));
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(run("undo")) << "nothing left";
    // Queries, selections and failures record nothing.
    ASSERT_TRUE(run("createNode sumNode -n c"));
    ASSERT_TRUE(run("getAttr c.inputA"));
    ASSERT_TRUE(run("select c"));
    EXPECT_FALSE(run("setAttr c.noSuchPlug 1"));
    EXPECT_EQ(scene().undoDepth(), 1u);
}

TEST_F(UndoJournalTest, RecordingOffAndUndoDisabledRecordNothing)
{
    ASSERT_TRUE(run("undoInfo -swf off"));
    ASSERT_TRUE(run("createNode sumNode -n a"));
    ASSERT_TRUE(run("undoInfo -swf on"));
    ASSERT_TRUE(MGlobal::executeCommand("createNode sumNode -n b"));  // undo disabled (the default)
    EXPECT_EQ(scene().undoDepth(), 0u);
    EXPECT_FALSE(run("undo"));
    EXPECT_TRUE(exists("a"));
    EXPECT_TRUE(exists("b"));
}

// A deleted node is kept while undo may bring it back: its destructor runs
// when the undo queue lets it go.
TEST_F(UndoJournalTest, DeletedNodesLiveUntilTheQueueForgetsThem)
{
    ASSERT_TRUE(run("createNode sumNode -n a"));
    ASSERT_TRUE(run("delete a"));
    EXPECT_FALSE(exists("a"));
    EXPECT_EQ(SumNode::destroyed, 0);
    ASSERT_TRUE(run("undo"));
    EXPECT_TRUE(exists("a"));
    ASSERT_TRUE(run("redo"));
    EXPECT_FALSE(exists("a"));
    scene().flushUndo();
    EXPECT_EQ(SumNode::destroyed, 1);
    // Made, taken back by undo, then forgotten when a new command empties
    // the redo queue.
    ASSERT_TRUE(run("createNode sumNode -n b"));
    ASSERT_TRUE(run("undo"));
    EXPECT_EQ(SumNode::destroyed, 1);
    ASSERT_TRUE(run("createNode sumNode -n c"));
    EXPECT_EQ(SumNode::destroyed, 2);
}

namespace {
// runHostCommands: makes a node and connects it through host commands run
// with undo enabled, and makes one more with undo disabled.
class RunHostCommands : public MPxCommand {
public:
    static void* creator() { return new RunHostCommands; }
    MStatus doIt(const MArgList&) override
    {
        MStatus st = MGlobal::executeCommand("createNode sumNode -n inner", false, true);
        if (st)
            st = MGlobal::executeCommand("connectAttr keep.sum inner.inputA", false, true);
        if (st)
            st = MGlobal::executeCommand("setAttr keep.inputB 9", false, true);
        if (st)
            st = MGlobal::executeCommand("createNode sumNode -n unrecorded");
        return st;
    }
};

void connectOnAdd(MObject& node, void*)
{
    // What the plug-in does for a new field: with undo disabled.
    MGlobal::executeCommand("connectAttr keep.inputA " + MFnDependencyNode(node).name() + ".magnitude");
}
}  // namespace

TEST_F(UndoJournalTest, APluginCommandRunningHostCommandsIsUndoneAsAWhole)
{
    MFnPlugin fn(m_plugin);
    ASSERT_TRUE(fn.registerCommand("runHostCommands", RunHostCommands::creator));
    ASSERT_TRUE(run("createNode sumNode -n keep"));
    const std::string before = SceneFile::write();
    ASSERT_TRUE(run("runHostCommands"));
    EXPECT_TRUE(exists("inner"));
    EXPECT_EQ(scene().undoDepth(), 2u);
    ASSERT_TRUE(run("undo"));
    EXPECT_FALSE(exists("inner"));
    EXPECT_DOUBLE_EQ(plug(scene().graph().findNode("keep")->handle(), "inputB").asDouble(), 0.0);
    EXPECT_TRUE(exists("unrecorded")) << "run with undo disabled";
    ASSERT_TRUE(run("delete unrecorded"));
    ASSERT_TRUE(run("undo"));
    ASSERT_TRUE(MGlobal::deleteNode(scene().graph().findNode("unrecorded")->handle()));
    EXPECT_EQ(SceneFile::write(), before);
}

// A callback's work done with undo disabled is not taken back on its own:
// undo of the command that made the node removes just that node.
TEST_F(UndoJournalTest, UndoAfterACallbackRanACommandWithUndoDisabled)
{
    ASSERT_TRUE(run("createNode sumNode -n keep"));
    MStatus st;
    MDGMessage::addNodeAddedCallback(connectOnAdd, "uniformField", nullptr, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(run("createNode uniformField -n field"));
    ASSERT_TRUE(exists("field"));
    ASSERT_EQ(scene().graph().findNode("field")->incoming.size(), 1u);
    ASSERT_TRUE(run("undo"));
    EXPECT_FALSE(exists("field"));
    EXPECT_TRUE(exists("keep"));
    EXPECT_TRUE(scene().graph().findNode("keep")->outgoing.empty());
    ASSERT_TRUE(run("undo")) << "the creation of keep is next";
    EXPECT_FALSE(exists("keep"));
}
