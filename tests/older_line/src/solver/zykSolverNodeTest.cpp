// The older solver node: its attribute table, the world and ground it makes,
// the start time it moves the host to, the thread-count switch, the
// cache-size rule and the ground question.
#include "support/CommandScene.h"
#include "support/SolverAttributeTable.h"
#include "support/SolverCacheSizing.h"

#include "host/MAnimControl.h"
#include "host/core/Interpreter.h"
#include "host/core/SceneFile.h"
#include "src/bodies/rigidBodyNode.h"

#include <cstdio>

using namespace plugintest;

namespace {

// The tests here set up a solver, change its plugs or the scene time, and then read the result
// back from the node, the global activeWorld and the host's log. The ground question tests share
// one path: solverWithFallingCube builds the scene, playAndRewind steps forward and back to the
// start, and groundQuestions picks the dialogs out of the log. Because playAndRewind clears the
// log just before going back, a count covers that one rewind. An answer to the dialog has to be
// queued before the rewind that asks for it.
const char* const kGroundQuestion =
    "confirmDialog -title \"ZYK Info\" -message \"There is not ground in this scene, do you want to use Maya grid as "
    "default ground?\" -button \"Yes\" -button \"No\" -defaultButton \"Yes\"-cancelButton \"No\" -dismissString "
    "\"No\"";

class OlderSolverNodeTest : public PluginTestHost {
protected:
    // The ground questions the host was asked since the log was cleared.
    static std::vector<std::string> groundQuestions()
    {
        // The log holds the other commands too, so an entry counts when its text begins with
        // confirmDialog; the word further inside a command does not match.
        std::vector<std::string> out;
        for (const std::string& c : logged(LogEntry::Kind::Command))
            if (c.rfind("confirmDialog", 0) == 0)
                out.push_back(c);
        return out;
    }
    // A solver made by "zykSolver" without the ground grid, its range
    // 1 .. 48, and a unit cube falling from y = 3.
    MObject solverWithFallingCube(rigidBodyNode** cube = nullptr)
    {
        const MObject solver = makeSolverByCommand(48.0, false, false);
        rigidBodyNode* body = makeCubeByCommand(3.0);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns the solver. A test that uses the cube has to check the pointer itself.
        EXPECT_NE(body, nullptr);
        if (cube)
            *cube = body;
        return solver;
    }
    // Plays two frames and goes back to the start while not playing back.
    static void playAndRewind()
    {
        // Two steps forward first, so that the change to frame 1 is a step back to the start and
        // not a change to the current frame.
        setTime(2.0);
        setTime(3.0);
        // Cleared after the forward frames and before the rewind, so that what a test finds in the
        // log comes from the rewind. This also drops the questions of an earlier call, which the
        // second-rewind checks rely on.
        scene().clearLog();
        setTime(1.0);
    }
};

}  // namespace

TEST_F(OlderSolverNodeTest, AttributeTableRowByRowWithoutCrackers)
{
    const std::vector<SolverAttributeRow> rows = solverAttributeRows(false);
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykSolverNode", name));
    const MObject node = nodeNamed(name.asChar());
    checkSolverAttributeTable(node, rows);
    const MFnDependencyNode fn(node);
    // Looked up under both names, so that neither spelling may resolve to an attribute.
    EXPECT_TRUE(fn.attribute("crackers").isNull());
    EXPECT_TRUE(fn.attribute("crks").isNull());
}

TEST_F(OlderSolverNodeTest, NewSolverMakesAWorldThatLetsBodiesSleepNeverAndAGroundBelowTheGrid)
{
    struct Case {
        const char* upAxis;
        int axis;
    };
    for (const Case& c : {Case{"y", 1}, Case{"z", 2}}) {
        SCOPED_TRACE(c.upAxis);
        scene().clearScene();
        // The up axis is set after clearScene and before the solver is made, since the ground's
        // position is checked right after creation with no later update.
        scene().settings().upAxis = c.upAxis;
        zykSolverNode* solver = makeSolver();
        ASSERT_NE(solver, nullptr);
        ASSERT_NE(activeWorld, nullptr);
        // The same vector is expected in both cases: with z up, gravity still points down y, and
        // the ground's offset alone follows the up axis.
        EXPECT_EQ(activeWorld->GetGravity(), Mgc::MgcVector3(0.0, -40.0, 0.0));
        EXPECT_TRUE(activeWorld->isGravityActive());
        EXPECT_EQ(activeWorld->getFeatures() & PublicWorld::FeatureBodyDeactivation, 0u);
        EXPECT_TRUE(isConstraintCouplingEnabled());
        HardBody* ground = solver->getGroundBody();
        ASSERT_NE(ground, nullptr);
        EXPECT_STREQ(ground->info.getName(), "groundGrid");
        // The ground body exists from the start but stays out of the world as long as nothing has
        // switched the grid on.
        EXPECT_FALSE(activeWorld->containsBody(ground));
        // Its top face through the grid.
        Mgc::MgcVector3 centre(0.0, 0.0, 0.0);
        // Half a unit below the origin along the up axis, which puts the top face at height 0: (0,
        // -0.5, 0) for y up and (0, 0, -0.5) for z up.
        centre[c.axis] = -0.5;
        EXPECT_EQ(ground->getDyn().position, centre);
    }
}

TEST_F(OlderSolverNodeTest, ANewSolverMovesTheHostToItsStartTime)
{
    // The range start (5), the current time (7) and the expected time (1) all differ, so a result
    // of 1 cannot come from the range or from leaving the time alone.
    scene().setPlaybackRange(MTime(5.0, MTime::kFilm), MTime(50.0, MTime::kFilm));
    setTime(7.0);
    MObject node;
    makeSolver(&node);
    EXPECT_EQ(MAnimControl::currentTime().value(), 1.0);
    // The start time and frame keep their defaults, not the range's start.
    EXPECT_EQ(MPlug(node, zykSolverNode::startTime).asMTime().value(), 1.0);
    EXPECT_EQ(MPlug(node, zykSolverNode::startFrame).asInt(), 1);
}

TEST_F(OlderSolverNodeTest, ThreadCountSwitchesTheWorldAndEndsCachedMode)
{
    MObject node;
    makeSolver(&node);
    // What the world's own switch gives with every processor.
    activeWorld->useAllThreads();
    // Read from the world and not written as a number, because it depends on the machine. With one
    // processor it is 1, and the cases below then all expect the same count.
    const int allThreads = activeWorld->getNumThreads();
    activeWorld->useSingleThread();
    ASSERT_GE(allThreads, 1);

    struct Case {
        int numThreads;
        int expected;
    };
    // Any count above 1 means all processors, not that many threads: 2 and 8 both give allThreads,
    // while 1 and 0 give one thread. The order alternates between the two, so each case has to
    // switch the world away from what the case before it left.
    for (const Case& c : {Case{2, allThreads}, Case{1, 1}, Case{8, allThreads}, Case{0, 1}}) {
        SCOPED_TRACE(c.numThreads);
        // Switched on again in each pass, since the pass before ended it, and before the log is
        // cleared, so that the one warning expected below belongs to the thread count.
        MPlug(node, zykSolverNode::cachedMode).setValue(true);
        scene().clearLog();
        MPlug(node, zykSolverNode::numThreads).setValue(c.numThreads);
        // Pulled before the world is checked: in Maya's graph, setting an input marks what depends
        // on it dirty, and the computing waits until an output is read.
        EXPECT_TRUE(pullBool(node, zykSolverNode::ca_numThreads));
        EXPECT_EQ(activeWorld->getNumThreads(), c.expected);
        EXPECT_FALSE(MPlug(node, zykSolverNode::cachedMode).asBool());
        EXPECT_EQ(logged(LogEntry::Kind::Warning), std::vector<std::string>{kCachedModeOffText});
    }
}

TEST_F(OlderSolverNodeTest, CacheSizeRuleReallocatesUnlessGrowingAfterSimulatedFrames)
{
    using Before = CacheSizingCase::Before;
    // Short names for the two texts, to keep the rows readable. The shorter-than-range text goes
    // with sizes 60 and 100, below the 119 frames of the range, and not with 120, 150 or 200. The
    // last row asks for 60 with caching off: the size stays 120 and that text does not appear.
    const char* const off = kCachedModeOffText;
    const char* const shorter = kCacheShorterThanRangeText;
    // The playback range is 1 .. 120 (119 frames long).
    const std::vector<CacheSizingCase> cases = {
        {"first sizing allocates", 0, Before::Nothing, false, true, 120, 120, {}, {}, true},
        {"a cache shorter than the range warns", 0, Before::Nothing, false, true, 100, 100, {shorter}, {}, true},
        {"lowering before any run reallocates", 120, Before::Nothing, false, true, 60, 60, {shorter}, {}, true},
        {"lowering at the start frame reallocates", 120, Before::Rewound, false, true, 60, 60, {shorter}, {}, true},
        {"raising at the start frame reallocates", 120, Before::Rewound, false, true, 200, 200, {}, {}, true},
        {"raising after simulated frames resizes and always warns",
         120,
         Before::Simulated,
         false,
         true,
         200,
         200,
         {off},
         {},
         false},
        {"lowering after simulated frames reallocates",
         120,
         Before::Simulated,
         false,
         true,
         60,
         60,
         {shorter},
         {},
         true},
        {"the same size after simulated frames reallocates",
         120,
         Before::Simulated,
         false,
         true,
         120,
         120,
         {},
         {},
         true},
        {"allocating in cached mode tells it went off", 120, Before::Nothing, true, true, 150, 150, {}, {off}, true},
        {"caching off sizes nothing and ends cached mode",
         120,
         Before::Simulated,
         true,
         false,
         60,
         120,
         {off},
         {},
         false},
    };
    for (const CacheSizingCase& c : cases)
        runCacheSizingCase(c, [this](MObject* node) { return makeSolver(node); });
}

TEST_F(OlderSolverNodeTest, TheGroundQuestionIsAskedOnceAndYesPutsTheGroundIntoTheWorld)
{
    MObject solver = solverWithFallingCube();
    zykSolverNode* node = userNodeOf<zykSolverNode>(solver);
    ASSERT_NE(node, nullptr);
    scene().settings().openWindows.insert("winZykSolver");
    // Queued before the rewind, because the dialog is raised during it and takes its answer from
    // this queue.
    zykhost::Interpreter::instance().queueConfirmAnswer("Yes");
    playAndRewind();
    EXPECT_EQ(groundQuestions(), std::vector<std::string>{kGroundQuestion});
    EXPECT_TRUE(MPlug(solver, zykSolverNode::useGroundGrid).asBool());
    EXPECT_TRUE(activeWorld->containsBody(node->getGroundBody()));
    EXPECT_TRUE(contains(idleQueue(), "updateZykSolverPanel"));

    // A second rewind asks nothing.
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());
}

TEST_F(OlderSolverNodeTest, AnyOtherAnswerLeavesTheGridOffAndIsNotAskedAgain)
{
    MObject solver = solverWithFallingCube();
    zykhost::Interpreter::instance().queueConfirmAnswer("No");
    playAndRewind();
    EXPECT_EQ(groundQuestions().size(), 1u);
    EXPECT_FALSE(MPlug(solver, zykSolverNode::useGroundGrid).asBool());
    EXPECT_FALSE(activeWorld->containsBody(userNodeOf<zykSolverNode>(solver)->getGroundBody()));
    // Without the solver's window no panel is refreshed.
    EXPECT_FALSE(contains(idleQueue(), "updateZykSolverPanel"));
    // The grid is still off and the scene still has no ground, so the silence here shows that the
    // question is remembered as asked. After a Yes, the grid being on could explain it as well.
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());
}

TEST_F(OlderSolverNodeTest, AStaticBodyThatStaysInPlaceMeansTheSceneHasItsGround)
{
    rigidBodyNode* cube = nullptr;
    solverWithFallingCube(&cube);
    ASSERT_NE(cube, nullptr);
    run("setAttr " + nameOf(*cube) + ".passive 1");
    // The attribute alone is not relied on: the node is refreshed, and the engine body is then
    // checked to be static before the rewind.
    cube->refresh();
    ASSERT_TRUE(cube->engineBody()->isStatic());
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());

    // The flag is gone: a falling body added later brings no question.
    run("setAttr " + nameOf(*cube) + ".passive 0");
    cube->refresh();
    ASSERT_FALSE(cube->engineBody()->isStatic());
    // No static body and no grid now, the state in which other tests get the question. The first
    // rewind settled it for this scene.
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());
}

TEST_F(OlderSolverNodeTest, TheQuestionWaitsWhileTheHostPlaysBackOrTheGridIsOn)
{
    MObject solver = solverWithFallingCube();
    setTime(2.0);
    // Set after the step to frame 2 and taken back after the rewind, so that the rewind alone
    // happens during playback.
    scene().messages().setConditionState("playingBack", true);
    scene().clearLog();
    setTime(1.0);
    scene().messages().setConditionState("playingBack", false);
    EXPECT_TRUE(groundQuestions().empty());

    // The grid switched on and off again in between: asked at the next
    // rewind that finds it off.
    MPlug(solver, zykSolverNode::useGroundGrid).setValue(true);
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());
    MPlug(solver, zykSolverNode::useGroundGrid).setValue(false);
    // Neither the rewind during playback nor the one with the grid on used up the question, so it
    // comes now, once.
    playAndRewind();
    EXPECT_EQ(groundQuestions().size(), 1u);
}

TEST_F(OlderSolverNodeTest, AnOpenedSceneNeverAsks)
{
    solverWithFallingCube();
    const std::string path = sceneFilePath("OlderSolverNodeTest");
    // Saved before any rewind, while the question is still open, so the silence after loading
    // comes from opening the scene and not from an earlier answer.
    ASSERT_TRUE(zykhost::SceneFile::save(path.c_str()));
    ASSERT_TRUE(zykhost::SceneFile::open(path.c_str()));
    scene().flushIdle();
    playAndRewind();
    EXPECT_TRUE(groundQuestions().empty());
    std::remove(path.c_str());
}
