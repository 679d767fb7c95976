// The frame driver, driven by the scene time through the "timeChanged"
// callback: with one engine body falling in the world, the rewind, the run
// start, substepped steps, jumps, short steps, the end of a run and the
// refusal of a substep count beyond the limit; with rigid-body nodes, the
// replay of their frame caches, the memory of a huge cache and keyed bodies.
#include "support/PluginTestHost.h"
#include "support/RigidBodyScene.h"

#include "support/HeapCounter.h"

#include "geometry/mesh/ZYKmesh.h"
#include "host/MFnTransform.h"

#include <limits>
#include <numbers>
#include <string>

#include "host/MAnimControl.h"
#include "host/MTimer.h"

using namespace plugintest;

namespace {

// Gravity of the solver's default attribute, as the world gets it.
const double kGravity = static_cast<double>(-9.81f);
const double kFrame = 1.0 / 24.0;  // seconds per frame of the default unit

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

}  // namespace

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

    setTime(2.0);  // the run starts here: not stepped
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
    for (double t : {1.0, 2.0, 3.0})
        setTime(t);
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
    for (double t : {1.0, 2.0, 3.0})
        setTime(t);
    const double y = height(), v = fallSpeed();
    setTime(3.5);
    EXPECT_LT(height(), y);
    EXPECT_NEAR(fallSpeed() - v, kGravity * 0.5 * kFrame, 1e-9);
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.5);
}

TEST_F(zykSolverNodeFrameTest, SubstepCountsBeyondTheLimitAreRefusedNotRun)
{
    struct Case {
        int substeps;
        bool stepped;
    };
    const Case cases[] = {
        {1, true},
        {zykSolverNode::kMaxSubsteps, true},
        {zykSolverNode::kMaxSubsteps + 1, false},
        {std::numeric_limits<int>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.substeps);
        scene().clearScene();
        solver = makeSolver(&node);
        addBox();
        MPlug(node, zykSolverNode::substeps).setValue(c.substeps);
        setTime(1.0);
        setTime(2.0);
        scene().clearLog();
        setTime(3.0);
        const std::vector<std::string> warnings = logged(LogEntry::Kind::Warning);
        if (c.stepped) {
            EXPECT_TRUE(warnings.empty());
            EXPECT_NEAR(fallSpeed(), kGravity * kFrame, 1e-9);
            EXPECT_EQ(solver->getLastSimulatedTime().value(), 3.0);
        } else {
            const std::string text = " ZYK substeps " + std::to_string(c.substeps) +
                                     " exceed the limit of 10000 per frame, the frame is not simulated ";
            EXPECT_EQ(warnings, std::vector<std::string>{text});
            EXPECT_EQ(height(), 10.0);
            EXPECT_EQ(fallSpeed(), 0.0);
            EXPECT_EQ(solver->getLastSimulatedTime().value(), 1.0);
            EXPECT_EQ(solver->getPreviousTime().value(), 2.0);
        }
    }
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
        setTime(2.0);  // the run's timer starts
        setTime(3.0);
        scene().flushIdle();
        scene().clearLog();
        now = 100.0 + 3725.5;
        setTime(4.0);
        MTimer::setClock(nullptr);

        std::vector<std::string> queued;
        for (const MString& c : scene().idleQueue())
            queued.push_back(c.str());
        std::vector<std::string> expected = {" print  \"\\n simulation time 1::2::5.50\\n\""};
        if (caching)
            expected.push_back(" print \" ZYK bake cached mode is active \"");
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
    for (double t : {1.0, 2.0, 3.0, 4.0})
        setTime(t);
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

TEST_F(zykSolverNodeFrameTest, StartFramesAtTheEndsOfTheIntegersAreCountedFromTheRangeWithoutOverflow)
{
    struct Case {
        double first;  // of the playback range
        int startFrame;
        bool stepped;  // the two frames after the first
    };
    const Case cases[] = {
        {1.0, std::numeric_limits<int>::min(), true},    // long before the range: every new frame is stepped
        {-5.0, std::numeric_limits<int>::max(), false},  // never reached: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startFrame);
        scene().clearScene();
        scene().setPlaybackRange(MTime(c.first, MTime::kFilm), MTime(24.0, MTime::kFilm));
        solver = makeSolver(&node);
        addBox();
        MPlug(node, zykSolverNode::startFrame).setValue(c.startFrame);
        for (double t : {c.first, c.first + 1.0, c.first + 2.0})
            setTime(t);
        if (c.stepped) {
            EXPECT_NEAR(fallSpeed(), 2.0 * kGravity * kFrame, 1e-9);
        } else {
            EXPECT_EQ(height(), 10.0);
            EXPECT_EQ(fallSpeed(), 0.0);
        }
    }
}

namespace {

// Rigid-body nodes wired to the solver, over the playback range 1 .. 24.
class zykSolverNodeFrameBodiesTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(24.0, MTime::kFilm));
        solver = makeSolver(&node);
        ASSERT_NE(solver, nullptr);
    }
    // The solver's caches sized for the range, as the range callback does.
    void sizeCaches()
    {
        MPlug(node, zykSolverNode::cacheSize).setValue(24);
        bool pulled = false;
        MPlug(node, zykSolverNode::ca_cacheSize).getValue(pulled);
    }
    static MMatrix localOf(const MObject& transform) { return MFnTransform(transform).transformationMatrix(); }
    bool cachedMode() const { return MPlug(node, zykSolverNode::cachedMode).asBool(); }

    MObject node;
    zykSolverNode* solver = nullptr;
};

}  // namespace

TEST_F(zykSolverNodeFrameBodiesTest, ARewoundRunReplaysTheCachedPosesWithoutSteppingTheWorld)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), node);
    const MPlug spin(s.rigid, rigidBodyNode::initialSpin);
    spin.child(1).setValue(3.0);
    sizeCaches();
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);

    std::vector<MMatrix> first(25);
    for (int t = 1; t <= 24; ++t) {
        setTime(t);
        first[t] = localOf(s.transform);
    }
    EXPECT_TRUE(cachedMode());
    EXPECT_EQ(s.body->cache.count, 23u);  // the start pose and frames 3 .. 24
    EXPECT_LT(first[24](3, 1), 9.0);      // it fell

    setTime(1.0);
    const Mgc::MgcVector3 start = body->getDyn().position;
    EXPECT_EQ(localOf(s.transform), first[1]);
    for (int t = 2; t <= 24; ++t) {
        SCOPED_TRACE(t);
        setTime(t);
        EXPECT_EQ(localOf(s.transform), first[t]);
        EXPECT_EQ(body->getDyn().position, start);  // the world is not stepped
    }
    EXPECT_EQ(solver->getLastSimulatedTime().value(), 24.0);
}

TEST_F(zykSolverNodeFrameBodiesTest, AHugeStoredCacheSizeTakesMemoryOnlyForTheFramesCached)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), node);
    // A size as a scene file may hold: 1,000,000 frames of 56 bytes would
    // be 56 MB for this one body.
    MPlug(node, zykSolverNode::cacheSize).setValue(1'000'000);
    scene().clearLog();
    bool pulled = false;
    heapcounter::startCounting();
    MPlug(node, zykSolverNode::ca_cacheSize).getValue(pulled);
    heapcounter::stopCounting();
    const std::size_t bytes = static_cast<std::size_t>(heapcounter::bytesCounted());
    EXPECT_LT(bytes, std::size_t(1) << 20);
    EXPECT_EQ(solver->getCacheLength(), 1'000'000);
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());

    std::vector<MMatrix> first(25);
    for (int t = 1; t <= 24; ++t) {
        setTime(t);
        first[t] = localOf(s.transform);
    }
    EXPECT_EQ(s.body->cache.count, 23u);  // the start pose and frames 3 .. 24
    for (int t = 1; t <= 24; ++t) {
        SCOPED_TRACE(t);
        setTime(t);
        EXPECT_EQ(localOf(s.transform), first[t]);
    }
}

TEST_F(zykSolverNodeFrameBodiesTest, RewindingInBakeCachedModeGoesToTheFirstCachedFrame)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), node);
    sizeCaches();
    setTime(1.0);
    const MMatrix startPose = localOf(s.transform);
    for (int t = 2; t <= 24; ++t)
        setTime(t);
    ASSERT_TRUE(cachedMode());
    setTime(12.0);
    EXPECT_FALSE(localOf(s.transform).isEquivalent(startPose, 1e-3));
    setTime(1.0);
    EXPECT_TRUE(cachedMode());
    EXPECT_TRUE(localOf(s.transform).isEquivalent(startPose, 1e-12));
    // Frame 2, where the run starts, shows the start pose too.
    setTime(2.0);
    EXPECT_TRUE(localOf(s.transform).isEquivalent(startPose, 1e-12));
}

TEST_F(zykSolverNodeFrameBodiesTest, WithoutCachingGoingBackSimulatesNothing)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 10, 0), node);
    MPlug(node, zykSolverNode::cacheActive).setValue(false);
    sizeCaches();
    for (int t = 1; t <= 6; ++t)
        setTime(t);
    const MMatrix at6 = localOf(s.transform);
    EXPECT_EQ(s.body->cache.count, 0u);
    setTime(4.0);
    EXPECT_EQ(localOf(s.transform), at6);
    setTime(5.0);  // not after the last simulated frame: nothing
    EXPECT_EQ(localOf(s.transform), at6);
}

TEST_F(zykSolverNodeFrameBodiesTest, AKeyedPassiveBodyFollowsItsKeysWithTheirVelocityAndSpin)
{
    // A unit move and a quarter turn (keyed in radians) from frame 2 to 3.
    zykhost::TestMeshes::cube("box");
    for (const char* key : {"-t 1 -v 0 -at translateX", "-t 2 -v 0 -at translateX", "-t 3 -v 1 -at translateX",
                            "-t 1 -v 0 -at rotateY", "-t 2 -v 0 -at rotateY", "-t 3 -v 1.5707963267948966 -at rotateY"})
        run(MString("setKeyframe ") + key + " box");
    RigidBodyScene s = wireRigidBody(nodeNamed("box"), node);
    MPlug(s.rigid, rigidBodyNode::passive).setValue(2);
    s.body->refresh();
    sizeCaches();
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->isStatic());

    setTime(1.0);
    setTime(2.0);
    setTime(3.0);
    EXPECT_NEAR(body->getDyn().velocity.x, 24.0, 1e-4);
    EXPECT_NEAR(body->getDyn().angularVelocity.y, std::numbers::pi / 2 * 24.0, 1e-4);
    // At the end of the frame the body is where the keys put the transform.
    EXPECT_NEAR(body->getDyn().position.x, 1.0, 1e-6);
    EXPECT_NEAR(body->getDyn().position.y, 0.0, 1e-6);
    MQuaternion turned;
    MFnTransform(nodeNamed("box")).getRotation(turned, MSpace::kWorld);
    const Mgc::Quaternion q = body->getDyn().orientation;
    EXPECT_NEAR(std::fabs(q.w * turned.w + q.x * turned.x + q.y * turned.y + q.z * turned.z), 1.0, 1e-6);
    // The keys, not the solver, move the transform.
    EXPECT_NEAR(MFnTransform(nodeNamed("box")).getTranslation(MSpace::kTransform).x, 1.0, 1e-12);
    EXPECT_EQ(s.body->cache.count, 2u);  // its poses are cached too
}

TEST_F(zykSolverNodeFrameBodiesTest, ADynamicBodyHitsAKeyedPassiveOne)
{
    // A keyed slab sweeps under a falling cube: the keyed body's velocity
    // reaches the cube through the contact.
    const MObject slab = zykhost::TestMeshes::cube("slab", 4.0);
    run("scale 1 0.25 1 slab");
    run("setKeyframe -t 1 -v 0 -at translateX slab");
    run("setKeyframe -t 24 -v 1.5 -at translateX slab");
    RigidBodyScene keyed = wireRigidBody(slab, node);
    MPlug(keyed.rigid, rigidBodyNode::passive).setValue(2);
    keyed.body->refresh();
    RigidBodyScene falling = makeCubeBody("box", MVector(0, 1.2, 0), node);
    sizeCaches();
    for (int t = 1; t <= 24; ++t)
        setTime(t);
    // Carried along +x by the slab, and on its top (y = 0.5), not through it.
    HardBody* cube = falling.body->hardBody();
    EXPECT_GT(cube->getDyn().position.x, 0.5);
    const ZYKmesh* mesh = cube->getWorldMesh();
    double bottom = 1e300;
    for (uint32_t i = 0; i < mesh->numVertices; ++i)
        bottom = std::min(bottom, mesh->worldVertices[i].y);
    EXPECT_NEAR(bottom, 0.5, 0.01);
}
