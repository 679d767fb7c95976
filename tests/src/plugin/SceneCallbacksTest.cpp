// The scene and event callbacks, driven through the host: time changes,
// playback-range changes, saving, opening, new scenes and software renders.
#include "support/PluginTestHost.h"

#include "host/M3dView.h"
#include "host/MAnimControl.h"
#include "host/MSceneMessage.h"
#include "host/core/SceneFile.h"
#include "src/shatter/voronoiNode.h"

#include <cstdio>
#include <limits>
#include <unistd.h>

using namespace plugintest;
using zykhost::SceneFile;

namespace {

// Each test builds a solver or shatter nodes where it needs them, triggers a host event and reads
// the effects from four places: node attributes, the solver's own state, the command log and the
// idle queue. Events come either from a real action, such as setTime or SceneFile::save, or from
// fireSceneMessage, which needs no file. Log, idle queue and refresh counter accumulate, so tests
// clear them before the step they want to judge. Save and open tests share one scene file, which
// TearDown removes before the base class cleans up.
class SceneCallbacksTest : public PluginTestHost {
protected:
    static std::string scenePath() { return sceneFilePath("SceneCallbacksTest"); }
    void TearDown() override
    {
        std::remove(scenePath().c_str());
        PluginTestHost::TearDown();
    }
};

}  // namespace

TEST_F(SceneCallbacksTest, TimeChangePullsTheSolverAndRefreshesTheView)
{
    M3dView::resetCounters();
    setTime(5.0);
    EXPECT_EQ(M3dView::refreshCount(), 1);  // no solver: the view only

    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    setTime(1.0);
    setTime(2.0);
    // The counter runs on from the first change: one refresh without a solver and one for each of
    // the two changes with it.
    EXPECT_EQ(M3dView::refreshCount(), 3);
    EXPECT_EQ(solver->getPreviousTime().value(), 2.0);  // the run started there
}

TEST_F(SceneCallbacksTest, RangeChangeSizesTheCachesAndRaisesTheStartFrame)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(120.0, MTime::kFilm));
    // Both end frames count: 120 - 1 + 1 = 120, and for the range 5 to 40 below 40 - 5 + 1 = 36.
    EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), 120);
    EXPECT_EQ(solver->getCacheLength(), 120);
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 1);
    // The range starts at the start frame already set, so nothing was raised and no panel update
    // is queued.
    EXPECT_TRUE(idleQueue().empty());

    scene().setPlaybackRange(MTime(5.0, MTime::kFilm), MTime(40.0, MTime::kFilm));
    EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), 36);
    // The new first frame 5 lies above the start frame 1, so it is taken over, and that change
    // queues the single panel update.
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 5);
    EXPECT_EQ(idleQueue(), std::vector<std::string>{"updateZykSolverPanel()"});

    // A range starting before the start frame leaves it.
    scene().flushIdle();
    // Starts at 2, below the start frame 5. The queue was flushed just before, so the check that
    // it is empty speaks for this change alone.
    scene().setPlaybackRange(MTime(2.0, MTime::kFilm), MTime(40.0, MTime::kFilm));
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 5);
    EXPECT_TRUE(idleQueue().empty());
}

// A range whose length no cache size can count (a scene file may give any)
// leaves the caches as they were and says so; a first frame below every int
// raises the start frame no further than the ints go.
TEST_F(SceneCallbacksTest, ARangeLongerThanACacheCanCountLeavesTheCaches)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(48.0, MTime::kFilm));
    // Fixes the length that must survive the oversized range; without it the later checks for 48
    // would prove nothing.
    ASSERT_EQ(solver->getCacheLength(), 48);
    scene().clearLog();
    // Three billion frames exceed the largest int, 2147483647, so the length cannot be stored in
    // cacheSize.
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(3e9, MTime::kFilm));
    EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), 48);
    EXPECT_EQ(solver->getCacheLength(), 48);
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), " ZYK cache size is less than current time range "));

    // The start frame is put at the lowest int first. A range beginning at -5e9 must then leave it
    // there, although that frame cannot be expressed as an int.
    MPlug(node, zykSolverNode::startFrame).setValue(std::numeric_limits<int>::min());
    scene().setPlaybackRange(MTime(-5e9, MTime::kFilm), MTime(-4e9, MTime::kFilm));
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), std::numeric_limits<int>::min());
    // The first frame 3e9 is above the start frame, so it is raised, but it stops at the largest
    // int.
    scene().setPlaybackRange(MTime(3e9, MTime::kFilm), MTime(4e9, MTime::kFilm));
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), std::numeric_limits<int>::max());
}

TEST_F(SceneCallbacksTest, SavingAwayFromTheFirstFrameReturnsThereAndResetsFirst)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    OwnedBody box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
    activeWorld->addBody(box.get(), 0);
    // Frames 1 to 3 are consecutive and get simulated. The jump to 50 is not, so the last
    // simulated time stays at 3 while the current time is away from the first frame, which is the
    // situation the save has to handle.
    for (double t : {1.0, 2.0, 3.0, 50.0})
        setTime(t);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.0);
    scene().clearLog();

    ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
    // The save itself moved the time from 50 back to 1, and both solver times followed, so the
    // file is written from the reset state.
    EXPECT_EQ(MAnimControl::currentTime().value(), 1.0);
    EXPECT_EQ(solver->getPreviousTime().value(), 1.0);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 1.0);
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "deleteZykLocators()"));

    // At the first frame: neither the time nor the simulation is touched.
    M3dView::resetCounters();
    // Counter and log are both cleared, so the second save is judged alone. A time change would
    // refresh the view, hence zero refreshes mean the time was left as it was; the locator purge
    // still runs.
    scene().clearLog();
    ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
    EXPECT_EQ(M3dView::refreshCount(), 0);
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Command), "deleteZykLocators()"));

    // Without the host's main window no locator purge runs.
    scene().settings().openWindows.clear();
    scene().clearLog();
    // Export is fired as a bare message, so the purge is tested without writing a file.
    scene().messages().fireSceneMessage(MSceneMessage::kBeforeExport);
    EXPECT_FALSE(contains(logged(LogEntry::Kind::Command), "deleteZykLocators()"));
}

TEST_F(SceneCallbacksTest, OpeningASceneNumbersNewShatterHistoriesAfterTheLargestIndex)
{
    // With a usable saved index the next one is the largest plus 2: saved 3 and 7 give 9. Without
    // one it is counterBefore plus 1, so 4 gives 5. The second case shows that neither the order
    // of the nodes nor a higher earlier counter of 20 matters.
    struct Case {
        std::vector<int> saved;
        int counterBefore;
        int expectNext;
    };
    const Case cases[] = {
        {{3, 7}, 0, 9},
        {{7, 3}, 20, 9},
        {{-1}, 4, 5},  // no index given yet: the counter keeps its value
        // An index with no next integer gives no next index; the others count.
        {{std::numeric_limits<int>::max()}, 4, 5},
        {{3, std::numeric_limits<int>::max()}, 0, 5},
    };
    for (const Case& c : cases) {
        // Nodes left from the previous case would be saved again and add their indices to this
        // one.
        scene().clearScene();
        for (int index : c.saved) {
            MString name;
            ASSERT_TRUE(MGlobal::executeCommand("createNode voronoiNode", name));
            MPlug(nodeNamed(name.asChar()), voronoiNode::index).setValue(index);
        }
        ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
        // Set after the nodes were made and saved, so the value the open starts from is exactly
        // the one in the table.
        voronoiNode::setIndexCounter(c.counterBefore);
        ASSERT_TRUE(SceneFile::open(scenePath().c_str()));

        MString made;
        ASSERT_TRUE(MGlobal::executeCommand("createNode voronoiNode", made));
        voronoiNode* history = userNodeOf<voronoiNode>(nodeNamed(made.asChar()));
        ASSERT_NE(history, nullptr);
        // Creating a node gives it no index; it stays at -1 until assignNextIndex is called, which
        // is where the counter shows.
        EXPECT_EQ(history->getIndex(), -1);
        history->assignNextIndex();
        EXPECT_EQ(history->getIndex(), c.expectNext);
    }
}

TEST_F(SceneCallbacksTest, OpeningASceneRebuildsAndUpdatesTheOpenPanels)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    MPlug(node, zykSolverNode::cacheSize).setValue(80);
    scene().settings().openWindows.insert("winZykBasicFractures");
    scene().settings().openWindows.insert("winZykManageWorld");
    scene().messages().fireSceneMessage(MSceneMessage::kAfterOpen);
    EXPECT_EQ(solver->getCacheLength(), 80);  // the caches were sized
    // Compared as a whole, so the order counts as well: the fractures panel first, then the manage
    // panel, and nothing else queued.
    EXPECT_EQ(idleQueue(), (std::vector<std::string>{"updateZykBasicFracturesPanel", "updateZykManagePanel"}));
}

// Covers two messages with one half each: kBeforeNew without a solver queues nothing although both
// windows are open, and kBeforeOpen with a solver queues both commands. For the manage window that
// is a command emptying its list, not the update used after opening.
TEST_F(SceneCallbacksTest, BeforeANewSceneThePanelsAreClearedOnlyWithASolver)
{
    scene().settings().openWindows.insert("winZykBasicFractures");
    scene().settings().openWindows.insert("winZykManageWorld");
    scene().messages().fireSceneMessage(MSceneMessage::kBeforeNew);
    EXPECT_TRUE(idleQueue().empty());

    makeSolver();
    scene().messages().fireSceneMessage(MSceneMessage::kBeforeOpen);
    EXPECT_EQ(idleQueue(), (std::vector<std::string>{"updateZykBasicFracturesPanel",
                                                     "textScrollList -edit -removeAll $zykBodiesList;"}));
}

TEST_F(SceneCallbacksTest, SoftwareRenderMessagesChangeNothing)
{
    makeSolver();
    // Making the solver may log something itself, so the log is cleared before the messages. The
    // check then covers entries of every kind, not just commands.
    scene().clearLog();
    scene().messages().fireSceneMessage(MSceneMessage::kBeforeSoftwareRender);
    scene().messages().fireSceneMessage(MSceneMessage::kAfterSoftwareRender);
    EXPECT_TRUE(scene().log().empty());
    EXPECT_TRUE(idleQueue().empty());
}
