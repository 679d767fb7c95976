// The older line's scene and event handlers, driven through the host with
// zykplug2 loaded: time changes (and the baking line of batch mode),
// playback-range changes, saving, opening and new scenes.
#include "support/FractureBodyScene.h"

#include "host/M3dView.h"
#include "host/MAnimControl.h"
#include "host/core/SceneFile.h"
#include "src/shatter/voronoiNode.h"

#include <cstdio>
#include <unistd.h>

using namespace plugintest;
using zykhost::SceneFile;

namespace {

// Scene messages as the host numbers them (the plug-in's own numbers for
// the same messages are those of API 201300).
constexpr int kHostBeforeNew = 1;
constexpr int kHostBeforeOpen = 5;
constexpr int kHostAfterOpen = 6;
constexpr int kHostBeforeExport = 9;

// The leading newline is part of what gets printed, so every baking entry in the log starts with
// it; bakedFrames() reads the counter from what follows the two dots.
const char* const kBakingPrefix = "\nbaking frame..";

// No solver is made up front, because several tests check what a handler does without one. Tests
// that need a solver make it themselves.
class OlderSceneCallbacksTest : public PluginTestHost {
protected:
    static std::string scenePath() { return sceneFilePath("OlderSceneCallbacksTest"); }
    // Runs after every test here, also those that saved nothing; std::remove on a missing file
    // only returns an error, which is ignored.
    void TearDown() override
    {
        std::remove(scenePath().c_str());
        PluginTestHost::TearDown();
    }
    // Loads the plug-in again, with or without the host's main window.
    void reload(bool mainWindow)
    {
        // The window entry changes between the unload and the load, so it is already in place when
        // the plug-in starts. A failed assertion leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(scene().plugins().unload("zykplug2"));
        if (mainWindow)
            scene().settings().openWindows.insert("MayaWindow");
        else
            scene().settings().openWindows.erase("MayaWindow");
        MStatus st;
        plugin = scene().plugins().load(kPluginUnderTest, &st);
        ASSERT_TRUE(st) << st.errorString().asChar();
        // Drops what the unload and load logged, so bakedFrames() afterwards sees only the prints
        // of later time changes.
        scene().clearLog();
    }
    // The frame numbers of the baking lines printed since the log was cleared.
    static std::vector<int> bakedFrames()
    {
        std::vector<int> frames;
        const std::string prefix(kBakingPrefix);
        for (const std::string& p : logged(LogEntry::Kind::Print)) {
            // A print of another kind fails here instead of being skipped. From "\nbaking
            // frame..12" the text after the prefix is "12", which gives 12.
            EXPECT_EQ(p.compare(0, prefix.size(), prefix), 0) << p;
            frames.push_back(std::stoi(p.substr(prefix.size())));
        }
        return frames;
    }
};

}  // namespace

TEST_F(OlderSceneCallbacksTest, BatchModePrintsABakingLinePerTimeChangeWithACounterSinceLoad)
{
    M3dView::resetCounters();
    reload(false);
    setTime(2.0);  // no solver: the line is printed all the same
    setTime(3.0);
    const std::vector<int> first = bakedFrames();
    ASSERT_EQ(first.size(), 2u);
    // Only a lower bound: the counter outlives a reload, so tests that ran earlier in the same
    // process may have raised it.
    EXPECT_GE(first[0], 0);
    EXPECT_EQ(first[1], first[0] + 1);
    // The statement as the host's script language gets it (its own newline escape).
    EXPECT_TRUE(
        contains(logged(LogEntry::Kind::Command), " print (\"\\nbaking frame.." + std::to_string(first[0]) + "\")"));

    // With the main window nothing is printed, but the time changes count.
    reload(true);
    for (double t : {4.0, 5.0, 6.0})
        setTime(t);
    EXPECT_TRUE(logged(LogEntry::Kind::Print).empty());

    reload(false);
    setTime(7.0);
    // The printed number counts time changes and is not the frame. If the first two lines showed n
    // and n + 1, the silent changes to 4, 5 and 6 used n + 2 to n + 4, and the change to 7 prints
    // n + 5, which is first[1] + 4. The count therefore has to survive both reloads.
    EXPECT_EQ(bakedFrames(), std::vector<int>{first[1] + 4});
    EXPECT_EQ(M3dView::refreshCount(), 0) << "the older handler refreshes no view";
}

TEST_F(OlderSceneCallbacksTest, TimeChangePullsTheFirstSolverWithoutRefreshingTheView)
{
    M3dView::resetCounters();
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    setTime(1.0);
    setTime(2.0);
    // The test never evaluates the solver itself, so a previous time of 2 shows that the time
    // change reached it.
    EXPECT_EQ(solver->getPreviousTime().value(), 2.0);  // the run started there
    EXPECT_EQ(M3dView::refreshCount(), 0);
    EXPECT_TRUE(logged(LogEntry::Kind::Print).empty()) << "the host's main window is up";
}

TEST_F(OlderSceneCallbacksTest, RangeUpTo1000FramesSizesTheCachesAndLeavesTheStartFrame)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    // None of the ranges below begins at frame 3, so a handler that copied the range's first frame
    // into the start frame would be noticed.
    MPlug(node, zykSolverNode::startFrame).setValue(3);
    struct Case {
        double first, last;
        int expectSize;
        bool warned;
    };
    // The size is last - first + 1: 5 to 40 gives 36, and 10 to 1009 gives exactly 1000. The row
    // order matters: 1 to 1001 would need 1001 frames, so it warns and leaves the 1000 set by the
    // row before it.
    const Case cases[] = {
        {1.0, 120.0, 120, false},    {5.0, 40.0, 36, false},
        {1.0, 1000.0, 1000, false},  {1.0, 1001.0, 1000, true},  // one frame too many: unchanged
        {10.0, 1009.0, 1000, false}, {1.0, 50.0, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        scene().clearLog();
        scene().setPlaybackRange(MTime(c.first, MTime::kFilm), MTime(c.last, MTime::kFilm));
        EXPECT_EQ(MPlug(node, zykSolverNode::cacheSize).asInt(), c.expectSize);
        // At least, not exactly: the last row asks for 50 frames after one of 1000, and longer
        // caches are accepted.
        EXPECT_GE(solver->getCacheLength(), c.expectSize) << "the caches follow";
        EXPECT_EQ(contains(logged(LogEntry::Kind::Warning), " ZYK cache size is less than current time range "),
                  c.warned);
        EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 3);
        EXPECT_TRUE(idleQueue().empty());
    }
}

TEST_F(OlderSceneCallbacksTest, RangeChangeWithoutASolverDoesNothing)
{
    // With a solver, 5000 frames would be over the limit and warn, so the empty warning list shows
    // that the handler stops when there is none.
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(5000.0, MTime::kFilm));
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    EXPECT_TRUE(idleQueue().empty());
}

TEST_F(OlderSceneCallbacksTest, SavingAwayFromTheFirstFrameRewindsAndResetsButPurgesNoLocators)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    OwnedBody box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
    activeWorld->addBody(box.get(), 0);
    // The jump from 3 to 50 is not simulated, so the last simulated time stays at 3 while the
    // current time is 50. The save then has to bring both back to 1.
    for (double t : {1.0, 2.0, 3.0, 50.0})
        setTime(t);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.0);
    scene().clearLog();

    ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
    EXPECT_EQ(MAnimControl::currentTime().value(), 1.0);
    EXPECT_EQ(solver->getPreviousTime().value(), 1.0);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 1.0);
    EXPECT_FALSE(contains(logged(LogEntry::Kind::Command), "deleteZykLocators()"));

    // At the first frame: nothing at all happens.
    M3dView::resetCounters();
    scene().clearLog();
    // The save above left the time at 1. Firing the message directly exports no file, so anything
    // in the log would come from a handler.
    scene().messages().fireSceneMessage(kHostBeforeExport);
    EXPECT_TRUE(scene().log().empty());
    EXPECT_EQ(M3dView::refreshCount(), 0);
}

TEST_F(OlderSceneCallbacksTest, OpeningASceneWithoutASolverOnlyRenumbersShatterHistories)
{
    for (int index : {3, 7}) {
        MString name;
        ASSERT_TRUE(MGlobal::executeCommand("createNode voronoiNode", name));
        MPlug(nodeNamed(name.asChar()), voronoiNode::index).setValue(index);
    }
    // An open panel would get an update if a solver were there, so the empty idle queue below is a
    // real check.
    scene().settings().openWindows.insert("winZykBasicFractures");
    ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
    // Back to 0, so the 8 can only come from opening the scene: one more than the highest index in
    // it, 7.
    voronoiNode::setIndexCounter(0);
    ASSERT_TRUE(SceneFile::open(scenePath().c_str()));
    EXPECT_EQ(voronoiNode::indexCounter(), 8);
    EXPECT_TRUE(idleQueue().empty());
}

TEST_F(OlderSceneCallbacksTest, OpeningASceneSizesTheCachesAndUpdatesOnlyTheBasicPanel)
{
    MObject node;
    zykSolverNode* solver = makeSolver(&node);
    MPlug(node, zykSolverNode::cacheSize).setValue(80);
    scene().messages().fireSceneMessage(kHostAfterOpen);
    EXPECT_EQ(solver->getCacheLength(), 80);  // the caches were sized
    EXPECT_TRUE(idleQueue().empty()) << "no panel window is open";

    scene().settings().openWindows.insert("winZykBasicFractures");
    scene().settings().openWindows.insert("winZykManageWorld");
    // The idle queue was empty before this message and both windows are open, so the single entry
    // shows that the world panel gets no update.
    scene().messages().fireSceneMessage(kHostAfterOpen);
    EXPECT_EQ(idleQueue(), std::vector<std::string>{"updateZykBasicFracturesPanel"});
}

TEST_F(OlderSceneCallbacksTest, OpeningASceneMakesTheSolversBodiesAgain)
{
    MObject solver;
    makeSolver(&solver);
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), solver);
    MPlug(s.rigid, rigidBodyNode::mass).setValue(40.0);
    s.body->refresh();
    // Opening replaces the scene, so the node is found again by its name and not through the
    // handles taken before the save.
    const MString name = nameOf(s.rigid);
    ASSERT_TRUE(SceneFile::save(scenePath().c_str()));
    ASSERT_TRUE(SceneFile::open(scenePath().c_str()));

    rigidBodyNode* rigid = userNodeOf<rigidBodyNode>(nodeNamed(name.asChar()));
    ASSERT_NE(rigid, nullptr);
    HardBody* body = rigid->engineBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(body));
    EXPECT_EQ(body->getMass(), 40.0);
    EXPECT_NEAR(body->getDyn().position[1], 10.0, 1e-6);
}

TEST_F(OlderSceneCallbacksTest, ANewOrOpenedSceneReleasesTheFractureBodiesAndRunsNoPanelCommand)
{
    for (int message : {kHostBeforeNew, kHostBeforeOpen}) {
        SCOPED_TRACE(message);
        scene().clearScene();
        MObject solver;
        makeSolver(&solver);
        const std::vector<RigidBodyScene> frags = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0)}, solver);
        FractureBodyNode* fracture = wireFractureBody(frags, solver);
        ASSERT_TRUE(fracture->buildFractureBody(false));
        ASSERT_NE(fracture->fractureBody, nullptr);
        scene().settings().openWindows.insert("winZykBasicFractures");
        scene().settings().openWindows.insert("winZykManageWorld");
        // Building the fracture body may queue or log something; both are emptied so the checks
        // below see only what the message causes.
        scene().flushIdle();
        scene().clearLog();

        // Only the message is fired and no scene is cleared after it, so the fracture node and its
        // fragments can still be read. The fracture body goes, but the fragments' own bodies stay
        // in the world.
        scene().messages().fireSceneMessage(message);
        EXPECT_EQ(fracture->fractureBody, nullptr);
        for (const RigidBodyScene& f : frags)
            EXPECT_TRUE(activeWorld->containsBody(f.body->engineBody()));
        EXPECT_TRUE(idleQueue().empty());
        EXPECT_FALSE(contains(logged(LogEntry::Kind::Command), "window -ex winZykManageWorld"));
    }
}
