#include "examples/zyksim/SimRunner.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/PoseWriter.h"
#include "examples/zyksim/SimScenes.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/BodyChecks.h"
#include "support/ShardFacts.h"
#include "support/SimSceneBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
using support::lowestPoint;

// Every pose row of every frame.
struct RowRecorder : FrameObserver {
    const std::vector<HardBody*>& bodies;
    std::vector<int> frames;
    std::vector<double> times;
    std::vector<std::string> rows;
    explicit RowRecorder(const std::vector<HardBody*>& b) : bodies(b) {}
    void frameDone(int frame, double time) override
    {
        frames.push_back(frame);
        times.push_back(time);
        for (size_t i = 0; i < bodies.size(); ++i)
            rows.push_back(PoseWriter::formatRow(frame, time, int(i), *bodies[i]));
    }
};

std::vector<std::string> runAndRecord(SceneKind kind, int count, const RunSettings& run)
{
    auto scene = support::buildSimScene(kind, count);
    RowRecorder recorder(scene->bodies());
    runScene(*scene, run, &recorder);
    return recorder.rows;
}

}  // namespace

TEST(SimRunner, SubstepIsTheFrameCutIntoEqualParts)
{
    struct Case {
        double fps;
        int substeps;
        double expected;
    };
    const Case cases[] = {
        {24.0, 5, 1.0 / 120.0}, {24.0, 1, 1.0 / 24.0}, {30.0, 10, 1.0 / 300.0}, {100.0, 3, 1.0 / 300.0}};
    for (const Case& c : cases) {
        RunSettings run;
        run.fps = c.fps;
        run.substeps = c.substeps;
        EXPECT_NEAR(substepLength(run), c.expected, 1e-15) << c.fps << " " << c.substeps;
    }
}

TEST(SimRunner, RunsEveryFrameAndSubstepAndReportsTheScene)
{
    auto scene = support::buildSimScene(SceneKind::Tower, 4);
    RunSettings run;
    run.frames = 6;
    run.fps = 24.0;
    run.substeps = 3;
    RowRecorder recorder(scene->bodies());
    const RunSummary summary = runScene(*scene, run, &recorder);
    EXPECT_EQ(summary.frames, 6);
    EXPECT_EQ(summary.substeps, 18);
    EXPECT_EQ(summary.bodies, 4);
    EXPECT_DOUBLE_EQ(summary.simulatedSeconds, 0.25);
    EXPECT_GE(summary.wallSeconds, 0.0);
    EXPECT_GE(summary.lastContacts, 0);
    EXPECT_LE(summary.lastContacts, summary.maxContacts);
    EXPECT_LE(int64_t(summary.maxContacts), summary.contacts);
    EXPECT_EQ(recorder.frames, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(recorder.times.back(), 0.25);
}

TEST(SimRunner, ZeroFramesLeaveTheSceneAsBuilt)
{
    auto scene = support::buildSimScene(SceneKind::Pile, 5);
    std::vector<std::string> before;
    for (size_t i = 0; i < scene->bodies().size(); ++i)
        before.push_back(PoseWriter::formatRow(0, 0.0, int(i), *scene->bodies()[i]));
    RunSettings run;
    run.frames = 0;
    const RunSummary summary = runScene(*scene, run, nullptr);
    EXPECT_EQ(summary.frames, 0);
    EXPECT_EQ(summary.substeps, 0);
    for (size_t i = 0; i < scene->bodies().size(); ++i)
        EXPECT_EQ(PoseWriter::formatRow(0, 0.0, int(i), *scene->bodies()[i]), before[i]);
}

TEST(SimRunner, GravityMovesFreeBoxesDownAtFirst)
{
    auto scene = support::buildSimScene(SceneKind::Pile, 8);
    std::vector<double> heights;
    for (HardBody* body : scene->bodies())
        heights.push_back(body->getDyn().position.y);
    RunSettings run;
    run.frames = 1;
    runScene(*scene, run, nullptr);
    // The pile starts in the air: nothing touches within the first frame.
    for (size_t i = 0; i < heights.size(); ++i) {
        const double drop = heights[i] - scene->bodies()[i]->getDyn().position.y;
        EXPECT_GT(drop, 0.0) << i;
        // At most a free fall of 1/24 s under 9.81 m/s^2.
        EXPECT_LT(drop, 0.5 * 9.81 * (1.0 / 24.0) * (1.0 / 24.0) + 1e-3) << i;
    }
}

TEST(SimRunner, SameSceneRunTwiceGivesBitIdenticalPoses)
{
    RunSettings run;
    run.frames = 24;
    for (SceneKind kind : {SceneKind::Pile, SceneKind::Tower, SceneKind::Fracture}) {
        SCOPED_TRACE(sceneKindName(kind));
        const int count = kind == SceneKind::Pile ? 27 : kDefaultTowerStoreys;
        const std::vector<std::string> first = runAndRecord(kind, count, run);
        const std::vector<std::string> second = runAndRecord(kind, count, run);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, second);
    }
}

// ---- the scenes make physical sense -------------------------------------------

namespace {

// Total mass of the bodies that move in the world (awake or asleep): the
// parts a split fracture body was replaced by count, the parked body not.
double movingMass(const PublicWorld& world)
{
    const auto& w = static_cast<const PrivateWorld&>(world);
    double mass = 0.0;
    for (const auto* list : {&w.getDynamicBodies(), &w.getSleepingBodies()})
        for (auto* node = list->sentinel->next; node; node = node->next)
            mass += node->value->getMass();
    return mass;
}

}  // namespace

TEST(SimRunner, TowerStandsForTenSeconds)
{
    auto scene = support::buildSimScene(SceneKind::Tower, kDefaultTowerStoreys);
    RunSettings run;
    run.frames = 240;
    runScene(*scene, run, nullptr);
    const auto& boxes = scene->bodies();
    const Mgc::MgcVector3 top = boxes.back()->getDyn().position;
    EXPECT_LT(std::hypot(top.x, top.z), 0.05);
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Resting on the box below (or the ground), sunk by less than 0.02.
        EXPECT_GT(lowestPoint(*boxes[i]), double(i) - 0.02) << i;
        EXPECT_LT(lowestPoint(*boxes[i]), double(i) + 0.02) << i;
    }
}

TEST(SimRunner, PileComesToRestOnTheGround)
{
    auto scene = support::buildSimScene(SceneKind::Pile, 20);
    std::vector<Mgc::MgcVector3> start;
    for (HardBody* box : scene->bodies())
        start.push_back(box->getDyn().position);
    RunSettings run;
    run.frames = 240;
    const RunSummary summary = runScene(*scene, run, nullptr);
    EXPECT_GT(summary.contacts, 0);
    // The square the boxes were dropped over.
    double loX = start[0].x, hiX = start[0].x, loZ = start[0].z, hiZ = start[0].z;
    for (const Mgc::MgcVector3& p : start) {
        loX = std::min(loX, p.x);
        hiX = std::max(hiX, p.x);
        loZ = std::min(loZ, p.z);
        hiZ = std::max(hiZ, p.z);
    }
    double released = 0.0;  // potential energy given up by the fall, J
    double kinetic = 0.0;   // J
    for (size_t i = 0; i < start.size(); ++i) {
        const HardBody& box = *scene->bodies()[i];
        const RBDynamics& d = box.getDyn();
        EXPECT_GT(lowestPoint(box), -0.02) << box.getInfo().getName();
        // Nothing was flung out of the heap: a box may slide off the top of
        // the heap and come down beside it, but ends near the square.
        const double outX = std::max({loX - d.position.x, 0.0, d.position.x - hiX});
        const double outZ = std::max({loZ - d.position.z, 0.0, d.position.z - hiZ});
        EXPECT_LT(std::hypot(outX, outZ), 1.5) << box.getInfo().getName();
        released += box.getMass() * -kSceneGravity * (start[i].y - d.position.y);
        kinetic += 0.5 * (box.getMass() * d.velocity.Dot(d.velocity) + d.angularMomentum.Dot(d.angularVelocity));
    }
    EXPECT_GT(released, 0.0);
    EXPECT_LT(kinetic, 1e-3 * released);
}

TEST(SimRunner, StruckBlockCracksIntoPiecesThatKeepItsMass)
{
    auto scene = support::buildSimScene(SceneKind::Fracture, 0);
    const double mass = movingMass(*scene->world());
    EXPECT_NEAR(mass, kBlockSide * kBlockSide * kBlockSide * double(kFragmentMass) + kProjectileMass, 1e-9);
    RunSettings run;
    run.frames = 24;
    const RunSummary summary = runScene(*scene, run, nullptr);
    EXPECT_GT(summary.brokenJoints, 0);
    EXPECT_LT(summary.brokenJoints, summary.joints);
    // The block was replaced by its parts: more bodies than the ground, the
    // block and the projectile.
    EXPECT_GT(summary.worldBodies, 3);
    EXPECT_NEAR(movingMass(*scene->world()), mass, 1e-9);
}

TEST(SimRunner, RunningASceneAgainStartsFromItsStartState)
{
    // The fracture block splits in the first run; the rewind makes it whole
    // again in the same world.
    RunSettings run;
    run.frames = 24;
    for (SceneKind kind : {SceneKind::Pile, SceneKind::Tower, SceneKind::Fracture}) {
        SCOPED_TRACE(sceneKindName(kind));
        auto scene = support::buildSimScene(kind, kind == SceneKind::Pile ? 20 : kDefaultTowerStoreys);
        RowRecorder first(scene->bodies());
        const RunSummary firstSummary = runScene(*scene, run, &first);
        RowRecorder second(scene->bodies());
        const RunSummary secondSummary = runScene(*scene, run, &second);
        EXPECT_EQ(first.rows, second.rows);
        EXPECT_EQ(firstSummary.brokenJoints, secondSummary.brokenJoints);
        EXPECT_EQ(firstSummary.contacts, secondSummary.contacts);
        EXPECT_EQ(firstSummary.pairsTested, secondSummary.pairsTested);
        EXPECT_EQ(firstSummary.worldBodies, secondSummary.worldBodies);
        if (kind == SceneKind::Fracture) {
            EXPECT_GT(firstSummary.brokenJoints, 0);
            EXPECT_GT(firstSummary.worldBodies, 3) << "the block split";
        }
    }
}

TEST(SimRunner, RewoundPileRepeatsEveryFrameOfAFreshRun)
{
    // A pile run a second time in its own world after the runner's rewind,
    // and the same pile built anew, give the same rows in every frame.
    RunSettings run;
    run.frames = 36;
    // Each seed runs four piles of 36 frames, slow under the sanitizers and
    // without optimisation: there both sizes of pile take the first seed only.
    const std::vector<uint32_t> seeds =
        support::kSlowTestBuild ? std::vector<uint32_t>{1u} : std::vector<uint32_t>{1u, 25u};
    for (int count : {20, 27}) {
        for (uint32_t seed : seeds) {
            SCOPED_TRACE(testing::Message() << count << " boxes, seed " << seed);
            SceneSettings settings;
            settings.kind = SceneKind::Pile;
            settings.count = count;
            settings.seed = seed;
            std::vector<std::string> rows[3];
            for (int pass = 0; pass < 3; pass += 2) {
                std::string error;
                auto scene = buildScene(settings, error);
                ASSERT_TRUE(scene) << error;
                RowRecorder first(scene->bodies());
                runScene(*scene, run, &first);
                rows[pass] = first.rows;
                if (pass == 0) {
                    RowRecorder second(scene->bodies());
                    runScene(*scene, run, &second);
                    rows[1] = second.rows;
                }
            }
            ASSERT_FALSE(rows[0].empty());
            EXPECT_EQ(rows[1], rows[0]) << "after the rewind";
            EXPECT_EQ(rows[2], rows[0]) << "in a fresh scene";
        }
    }
}
