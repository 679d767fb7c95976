/*
 * Checks how the scene behaves towards a plug-in: the order of events when nodes are deleted, time
 * events, the idle queue, command dispatch, undo and the message log. The small node and command
 * types defined here are registered with the plug-in before each test. Callbacks and commands
 * report through file-level globals, which SetUp resets so that no test sees the counts of
 * another. A test acts through MGlobal or the scene and then compares these globals, the node
 * graph and the log with what it expects.
 */
#include "host/HostTestNodes.h"

#include "host/MDGMessage.h"
#include "host/MDGModifier.h"
#include "host/MEventMessage.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/MPxCommand.h"
#include "host/MSceneMessage.h"
#include "host/core/Interpreter.h"

using zykhost::HostScene;
using zykhost::LogEntry;

namespace {

// What a node-removed callback sees of the node's connections.
std::vector<unsigned> g_connectionsSeen;
void recordConnections(MObject& node, void*)
{
    // Asks the links plug as a whole, sources and destinations alike; the test connects element 0
    // and expects that connection to be counted here.
    MPlugArray arr;
    MPlug(node, SumNode::links).connectedTo(arr, true, true);
    g_connectionsSeen.push_back(arr.length());
}

// A node whose destructor deletes another node (as the solver node deletes
// its bodies) and whose removal callback deletes a third.
MObject g_victimOfDestructor;
MObject g_victimOfCallback;
class GreedyNode : public MPxNode {
public:
    static void* creator() { return new GreedyNode; }
    ~GreedyNode() override
    {
        // A handle reads as null once its node is deleted, so this test also keeps a victim that
        // is already gone from being deleted twice.
        if (!g_victimOfDestructor.isNull())
            MGlobal::deleteNode(g_victimOfDestructor);
    }
};
void deleteOnRemoval(MObject&, void*)
{
    if (!g_victimOfCallback.isNull())
        MGlobal::deleteNode(g_victimOfCallback);
}

int g_exitMessages = 0;
void onExit(void*)
{
    ++g_exitMessages;
}

int g_timeEvents = 0;
MTime g_timeSeen;
void onTime(void*)
{
    ++g_timeEvents;
    // Reads the time during the callback rather than after it, which shows whether the new time is
    // already in place when the event fires.
    g_timeSeen = HostScene::instance().currentTime();
}

int g_echoRuns = 0;
class EchoCommand : public MPxCommand {
public:
    static void* creator() { return new EchoCommand; }
    // The result is the number of arguments. With "again" as first word the command queues a plain
    // echo while it runs itself; that one has no arguments, so the chain ends after one step.
    MStatus doIt(const MArgList& args) override
    {
        ++g_echoRuns;
        if (args.length() > 0 && args.asString(0) == "again")
            MGlobal::executeCommandOnIdle("echo");
        setResult(static_cast<int>(args.length()));
        return MS::kSuccess;
    }
};

// makeSum: creates a sumNode through a modifier; undoable.
class MakeSumCommand : public MPxCommand {
public:
    static void* creator() { return new MakeSumCommand; }
    MStatus doIt(const MArgList&) override
    {
        m_mod.createNode(SumNode::id);
        return m_mod.doIt();
    }
    MStatus undoIt() override { return m_mod.undoIt(); }
    MStatus redoIt() override { return m_mod.doIt(); }
    bool isUndoable() const override { return true; }

private:
    // Held by the command and not local to doIt, since undoIt and redoIt replay the same modifier.
    // Redo must not go through createNode again, or the modifier would hold a second node to
    // create.
    MDGModifier m_mod;
};

}  // namespace

class HostSceneTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        g_connectionsSeen.clear();
        g_victimOfDestructor = MObject();
        g_victimOfCallback = MObject();
        g_exitMessages = 0;
        g_timeEvents = 0;
        g_echoRuns = 0;
        MFnPlugin fn(m_plugin);
        ASSERT_TRUE(fn.registerNode("greedyNode", MTypeId(0x7E010), GreedyNode::creator, nullptr));
        ASSERT_TRUE(fn.registerCommand("echo", EchoCommand::creator));
        ASSERT_TRUE(fn.registerCommand("makeSum", MakeSumCommand::creator));
    }
    void TearDown() override
    {
        // The victims are cleared before the base class tears down, so that a GreedyNode destroyed
        // from there on finds nothing to delete.
        g_victimOfDestructor = MObject();
        g_victimOfCallback = MObject();
        HostFixture::TearDown();
    }
};

TEST_F(HostSceneTest, RemovalCallbacksSeeConnectionsBeforeTheDestructorRuns)
{
    MObject hub = make();
    MObject feeder = make();
    MDGModifier mod;
    mod.connect(MPlug(feeder, SumNode::targets), MPlug(hub, SumNode::links).elementByLogicalIndex(0));
    ASSERT_TRUE(mod.doIt());
    MDGMessage::addNodeRemovedCallback(recordConnections, "sumNode");
    ASSERT_TRUE(MGlobal::deleteNode(hub));
    // A single entry of 1 means that the callback ran once and that the connection still stood at
    // that moment.
    ASSERT_EQ(g_connectionsSeen, std::vector<unsigned>{1u});
    EXPECT_EQ(SumNode::destroyed, 1);
    EXPECT_TRUE(hub.isNull());
    MPlugArray arr;
    EXPECT_FALSE(MPlug(feeder, SumNode::targets).connectedTo(arr, false, true)) << "connections broken";
    // Only the connection is lost at the other end; the feeder node itself must survive the
    // deletion of hub.
    EXPECT_EQ(scene().graph().findNode(MFnDependencyNode(feeder).name()) != nullptr, true);
}

TEST_F(HostSceneTest, DeletingAParentDeletesItsChildren)
{
    MObject parent = make("plainLocator", "parent");
    MObject child = make("plainLocator", "child");
    ASSERT_TRUE(scene().graph().addChild(parent.as<zykhost::NodeRecord>(), child.as<zykhost::NodeRecord>()));
    ASSERT_TRUE(MGlobal::deleteNode(parent));
    EXPECT_TRUE(child.isNull());
    // The count can reach zero because the scene of this fixture starts without default nodes.
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
}

TEST_F(HostSceneTest, ClearingIgnoresLocksAndSurvivesDeletionsFromDestructorsAndCallbacks)
{
    MObject greedy = make("greedyNode");
    g_victimOfDestructor = make("sumNode", "destructorVictim");
    g_victimOfCallback = make("sumNode", "callbackVictim");
    MObject locked = make();
    MFnDependencyNode(locked).setLocked(true);
    // Deleting greedy now takes two more nodes with it at different moments, one in the removal
    // callback and one in the destructor, while clearScene is still working through the graph. A
    // loop that relied on the node list staying unchanged would break here.
    MDGMessage::addNodeRemovedCallback(deleteOnRemoval, "greedyNode");
    scene().clearScene();
    // Only the default nodes of a new scene are left.
    for (const auto& n : scene().graph().nodes())
        EXPECT_EQ(n->type->owner, nullptr) << n->name.asChar();
    EXPECT_TRUE(scene().graph().findNode("time1"));
    EXPECT_TRUE(greedy.isNull());
    EXPECT_TRUE(locked.isNull());
    // The three are the two victims and the locked node. A node destroyed twice would raise the
    // count, and one skipped because of its lock would lower it.
    EXPECT_EQ(SumNode::destroyed, 3);
}

TEST_F(HostSceneTest, NoDestructorRunsAfterTheExitMessage)
{
    MSceneMessage::addCallback(MSceneMessage::kMayaExiting, onExit);
    MObject n = make();
    scene().exitHost();
    EXPECT_EQ(g_exitMessages, 1);
    // Nodes still in the scene at exit are dropped without running their destructors, yet handles
    // to them must read as null.
    EXPECT_EQ(SumNode::destroyed, 0);
    EXPECT_TRUE(n.isNull());
    // The later reset must not make up for the destructors that the exit left out, hence the
    // second look at the counter.
    scene().resetForTests();
    EXPECT_EQ(SumNode::destroyed, 0);
}

TEST_F(HostSceneTest, TimeChangedFiresInsideSettingTheCurrentTime)
{
    MEventMessage::addEventCallback("timeChanged", onTime);
    scene().setCurrentTime(MTime(7.0, MTime::kFilm));
    EXPECT_EQ(g_timeEvents, 1);
    EXPECT_EQ(g_timeSeen, MTime(7.0, MTime::kFilm));
    MStatus st;
    // An unknown event name gives the callback id 0 and a failing status.
    EXPECT_EQ(MEventMessage::addEventCallback("noSuchEvent", onTime, nullptr, &st), 0u);
    EXPECT_FALSE(st);
}

TEST_F(HostSceneTest, IdleQueueRunsOnlyWhenFlushedIncludingCommandsQueuedMeanwhile)
{
    zykhost::Interpreter::instance().addProcedure("updateZykManagePanel");
    MGlobal::executeCommandOnIdle("echo again");
    MGlobal::executeCommandOnIdle("updateZykManagePanel");
    EXPECT_EQ(g_echoRuns, 0);
    EXPECT_EQ(scene().idleQueue().size(), 2u);
    // Three and not two: "echo again" queues a plain echo during the flush, and the flush goes on
    // until the queue is empty.
    EXPECT_EQ(scene().flushIdle(), 3u);
    EXPECT_EQ(g_echoRuns, 2);
    EXPECT_TRUE(scene().idleQueue().empty());
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::UiCall), std::vector<MString>{"updateZykManagePanel"});
    // The plain echo comes last because it is queued only when the first command runs.
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::IdleQueued),
              (std::vector<MString>{"echo again", "updateZykManagePanel", "echo"}));
}

TEST_F(HostSceneTest, ExecuteCommandDispatchesRegisteredCommandsWithResults)
{
    int words = -1;
    ASSERT_TRUE(MGlobal::executeCommand("echo one two", words));
    EXPECT_EQ(words, 2);
    EXPECT_FALSE(MGlobal::executeCommand("noSuchCommand"));
    zykhost::Interpreter::instance().addProcedure("zykUI_initialize");
    EXPECT_TRUE(MGlobal::executeCommand("zykUI_initialize"));
    // The unknown command is listed too: a command is logged whether or not it succeeds.
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Command),
              (std::vector<MString>{"echo one two", "noSuchCommand", "zykUI_initialize"}));
}

TEST_F(HostSceneTest, DisplayedMessagesGoToTheLog)
{
    MGlobal::displayError("bad");
    MGlobal::displayWarning("careful");
    MGlobal::displayInfo("fyi");
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Error), std::vector<MString>{"bad"});
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Warning), std::vector<MString>{"careful"});
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Info), std::vector<MString>{"fyi"});
}

TEST_F(HostSceneTest, UndoAndRedoReplayAnUndoableCommand)
{
    // The two flags are displayEnabled and undoEnabled, in the order of Maya's API.
    ASSERT_TRUE(MGlobal::executeCommand("makeSum", false, true));
    EXPECT_EQ(scene().undoDepth(), 1u);
    EXPECT_EQ(scene().graph().nodeCount(), 1u);
    ASSERT_TRUE(scene().undo());
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
    ASSERT_TRUE(scene().redo());
    EXPECT_EQ(scene().graph().nodeCount(), 1u);
    // The first redo used up the only undone command, so a second one has to fail rather than run
    // makeSum again.
    EXPECT_FALSE(scene().redo()) << "nothing left to redo";

    scene().setUndoRecording(false);
    ASSERT_TRUE(MGlobal::executeCommand("makeSum", false, true));
    EXPECT_EQ(scene().undoDepth(), 1u) << "not recorded while recording is off";
    scene().setUndoRecording(true);
    scene().flushUndo();
    EXPECT_EQ(scene().undoDepth(), 0u);
    EXPECT_FALSE(scene().undo());
    // Flushing forgets the history and leaves the scene alone: the redone node and the one made
    // without recording are both still there.
    EXPECT_EQ(scene().graph().nodeCount(), 2u);
}

// A result variable keeps its value when the command gives no result (the
// plug-in starts "window -ex" results at 1 and relies on this).
TEST_F(HostSceneTest, ExecuteCommandLeavesTheResultAloneWhenThereIsNone)
{
    int i = 1;
    double d = 2.5;
    MString s("kept");
    // Each array starts with one element, so one that was cleared by mistake would show up as
    // length 0.
    MIntArray ia(1, 7);
    MDoubleArray da(1, 7.5);
    MStringArray sa(1, "kept");
    // One command prints and gives no result, the other is unknown; neither may touch the variable
    // passed in.
    for (const char* command : {"print \"x\"", "noSuchCommand"}) {
        SCOPED_TRACE(command);
        MGlobal::executeCommand(command, i);
        MGlobal::executeCommand(command, d);
        MGlobal::executeCommand(command, s);
        MGlobal::executeCommand(command, ia);
        MGlobal::executeCommand(command, da);
        MGlobal::executeCommand(command, sa);
        EXPECT_EQ(i, 1);
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(s, "kept");
        EXPECT_EQ(ia.length(), 1u);
        EXPECT_EQ(da.length(), 1u);
        EXPECT_EQ(sa.length(), 1u);
    }
    // Shows that i is written when there is a result, so the checks above cannot pass merely
    // because nothing is ever stored.
    ASSERT_TRUE(MGlobal::executeCommand("echo a b c", i));
    EXPECT_EQ(i, 3) << "a result is given";
}

// An idle command that fails is displayed once (by the interpreter).
TEST_F(HostSceneTest, AFailingIdleCommandIsDisplayedOnce)
{
    MGlobal::executeCommandOnIdle("noSuchCommand 1");
    scene().flushIdle();
    const auto errors = scene().logTexts(LogEntry::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot find procedure \"noSuchCommand\"");
}
