#include "examples/zyksim/SimRunner.h"

#include "engine/bodies/HardBody.h"
#include "examples/zyksim/PoseWriter.h"
#include "examples/zyksim/SimScenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<SimScene> build(SceneKind kind, int count)
{
    SceneSettings settings;
    settings.kind = kind;
    settings.count = count;
    std::string error;
    auto scene = buildScene(settings, error);
    EXPECT_TRUE(scene) << error;
    return scene;
}

// Every pose row of every frame.
struct RowRecorder : FrameObserver
{
    const std::vector<HardBody*>& bodies;
    std::vector<int> frames;
    std::vector<double> times;
    std::vector<std::string> rows;
    explicit RowRecorder(const std::vector<HardBody*>& b) : bodies(b) {}
    void frameDone(int frame, double time) override
    {
        frames.push_back(frame);
        times.push_back(time);
        for (size_t i = 0; i < bodies.size(); ++i) rows.push_back(PoseWriter::formatRow(frame, time, int(i), *bodies[i]));
    }
};

std::vector<std::string> runAndRecord(SceneKind kind, int count, const RunSettings& run)
{
    auto scene = build(kind, count);
    RowRecorder recorder(scene->bodies());
    runScene(*scene, run, &recorder);
    return recorder.rows;
}

}  // namespace

TEST(SimRunner, SubstepIsTheFrameCutIntoEqualParts)
{
    struct Case { double fps; int substeps; double expected; };
    const Case cases[] = {{24.0, 5, 1.0 / 120.0}, {24.0, 1, 1.0 / 24.0}, {30.0, 10, 1.0 / 300.0}, {100.0, 3, 1.0 / 300.0}};
    for (const Case& c : cases) {
        RunSettings run;
        run.fps = c.fps;
        run.substeps = c.substeps;
        EXPECT_NEAR(substepLength(run), c.expected, 1e-15) << c.fps << " " << c.substeps;
    }
}

TEST(SimRunner, RunsEveryFrameAndSubstepAndReportsTheScene)
{
    auto scene = build(SceneKind::Tower, 4);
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
    auto scene = build(SceneKind::Pile, 5);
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
    auto scene = build(SceneKind::Pile, 8);
    std::vector<double> heights;
    for (HardBody* body : scene->bodies()) heights.push_back(body->getDyn().position.y);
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
