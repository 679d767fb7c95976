// The frame driver, driven by the scene time through the "timeChanged"
// callback, with one engine body falling in the world (no body nodes): the
// rewind, the run start, substepped steps, jumps, short steps and the end of
// a run.
#include "support/PluginTestHost.h"

#include "host/MAnimControl.h"
#include "host/MTimer.h"

using namespace plugintest;

namespace {

// Gravity of the solver's default attribute, as the world gets it.
const double kGravity = static_cast<double>(-9.81f);
const double kFrame = 1.0 / 24.0; // seconds per frame of the default unit

class zykSolverNodeFrameTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolver(&node);
        ASSERT_NE(solver, nullptr);
    }
    void addBox()
    {
        box = makeBoxBody(Mgc::MgcVector3(0.0, 10.0, 0.0));
        ASSERT_NE(box, nullptr);
        activeWorld->addBody(box.get(), 0);
    }
    double height() const { return box->getDyn().position[1]; }
    double fallSpeed() const { return box->getDyn().velocity[1]; }
    bool cachedMode() const { return MPlug(node, zykSolverNode::cachedMode).asBool(); }

    MObject node;
    zykSolverNode* solver = nullptr;
    OwnedBody box;
};

} // namespace

TEST_F(zykSolverNodeFrameTest, RewindOfAnEmptyWorldChangesNothing)
{
    setTime(2.0);
    const MTime previous = solver->getPreviousTime();
    setTime(1.0);
    EXPECT_EQ(solver->getPreviousTime(), previous);
    EXPECT_EQ(MAnimControl::playbackSpeed(), 1.0);
    // The solver parameters were not pulled either.
    EXPECT_EQ(activeWorld->GetGravity(), Mgc::MgcVector3(0.0, -40.0, 0.0));
}

TEST_F(zykSolverNodeFrameTest, BodyRestsOnTheRunStartFrameAndFallsFromTheNext)
{
    addBox();
    setTime(1.0);
    EXPECT_EQ(MAnimControl::playbackSpeed(), 0.0);
    EXPECT_EQ(activeWorld->GetGravity(), Mgc::MgcVector3(0.0, kGravity, 0.0));
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 1.0);

    setTime(2.0); // the run starts here: not stepped
    EXPECT_EQ(height(), 10.0);
    EXPECT_EQ(fallSpeed(), 0.0);
    EXPECT_EQ(solver->getPreviousTime().value(), 2.0);

    setTime(3.0);
    EXPECT_LT(height(), 10.0);
    EXPECT_NEAR(fallSpeed(), kGravity * kFrame, 1e-9);
    const double afterOne = height();

    setTime(4.0);
    EXPECT_LT(height(), afterOne);
    EXPECT_NEAR(fallSpeed(), 2.0 * kGravity * kFrame, 1e-9);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 4.0);
}

TEST_F(zykSolverNodeFrameTest, AJumpOfTwoFramesMovesNothing)
{
    addBox();
    for (double t : {1.0, 2.0, 3.0}) setTime(t);
    const double y = height(), v = fallSpeed();
    setTime(5.0);
    EXPECT_EQ(height(), y);
    EXPECT_EQ(fallSpeed(), v);
    EXPECT_EQ(solver->getPreviousTime().value(), 3.0);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.0);
}

TEST_F(zykSolverNodeFrameTest, HalfAFramePastTheLastEvaluationIsOneShortStep)
{
    MPlug(node, zykSolverNode::cacheActive).setValue(false);
    addBox();
    for (double t : {1.0, 2.0, 3.0}) setTime(t);
    const double y = height(), v = fallSpeed();
    setTime(3.5);
    EXPECT_LT(height(), y);
    EXPECT_NEAR(fallSpeed() - v, kGravity * 0.5 * kFrame, 1e-9);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.5);
}

TEST_F(zykSolverNodeFrameTest, EndOfTheRangeQueuesTheTimingLineAndCachedModeWithCaching)
{
    for (bool caching : {true, false}) {
        SCOPED_TRACE(caching);
        scene().clearScene();
        solver = makeSolver(&node);
        addBox();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(4.0, MTime::kFilm));
        MPlug(node, zykSolverNode::cacheActive).setValue(caching);
        double now = 100.0;
        MTimer::setClock([&now] { return now; });
        setTime(1.0);
        setTime(2.0); // the run's timer starts
        setTime(3.0);
        scene().flushIdle();
        scene().clearLog();
        now = 100.0 + 3725.5;
        setTime(4.0);
        MTimer::setClock(nullptr);

        std::vector<std::string> queued;
        for (const MString& c : scene().idleQueue()) queued.push_back(c.str());
        std::vector<std::string> expected = {" print  \"\\n simulation time 1::2::5.50\\n\""};
        if (caching) expected.push_back(" print \" ZYK bake cached mode is active \"");
        EXPECT_EQ(queued, expected);
        EXPECT_EQ(cachedMode(), caching);
        box.reset();
    }
}

TEST_F(zykSolverNodeFrameTest, ADynamicsFieldEndsCachedModeAtTheRewindUnlessPlayingBack)
{
    addBox();
    setTime(1.0);
    setTime(2.0);
    MString field;
    ASSERT_TRUE(MGlobal::executeCommand("createNode gravityField", field));
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        scene().messages().setConditionState("playingBack", playing);
        MPlug(node, zykSolverNode::cachedMode).setValue(true);
        setTime(1.0);
        EXPECT_EQ(cachedMode(), playing);
        setTime(2.0);
    }
    scene().messages().setConditionState("playingBack", false);
}

TEST_F(zykSolverNodeFrameTest, CachedFramesAreReplayedNotSimulatedAgain)
{
    addBox();
    for (double t : {1.0, 2.0, 3.0, 4.0}) setTime(t);
    const double y = height();
    // Back over simulated frames: replayed from the caches; the world stays.
    setTime(3.0);
    setTime(4.0);
    EXPECT_EQ(height(), y);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 4.0);
    // The next new frame is simulated again.
    setTime(5.0);
    EXPECT_LT(height(), y);
}
