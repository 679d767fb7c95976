#pragma once
// The seeded box pile of the simulation examples run on a given number of
// threads (with eight processors), with a choice of how its workers start,
// for the tests that compare threaded runs with the serial one.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/BodyChecks.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

namespace support {

// How the workers of a threaded run start.
enum class PileWorkers {
    TakenOverWhenLate,  // as built: late shares are done by the threads at work
    DoTheirOwnShares,   // every started worker does its own share
    HeldBack,           // no worker claims a task before the run ends
};

// Runs the pile of `boxes` boxes (seed `seed`) for `substeps` host
// substeps of length `dt` (by default one internal pass each);
// before(world) runs before every substep, after(world) once the run ended
// (the workers released). Returns every body's dynamic state at the end
// (none when the scene cannot be built).
template <class Before, class After>
std::vector<RBDynamics> runThreadedPile(int boxes, int seed, int substeps, int threads, PileWorkers workers,
                                        Before before, After after, double dt = PrivateWorld::InternalStep)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    std::vector<RBDynamics> ends;
    std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, boxes, seed);
    if (!scene)
        return ends;
    auto& world = static_cast<PrivateWorld&>(*scene->world());
    world.setNumThreads(threads);
    EXPECT_EQ(world.getNumThreads(), threads);
    world.getCollisionManager()->workerPool->takeOverLateShares = workers != PileWorkers::DoTheirOwnShares;
    threadscene::HeldWorkers held(workers == PileWorkers::HeldBack);
    for (int i = 0; i < substeps; ++i) {
        before(world);
        runSubstep(world, dt);
    }
    held.release();
    after(world);
    for (const HardBody* body : scene->bodies())
        ends.push_back(body->getDyn());
    return ends;
}

// Every body of a threaded run ends bit for bit as in the serial run.
inline void expectSameEnds(const std::vector<RBDynamics>& run, const std::vector<RBDynamics>& serial, const char* what,
                           int threads)
{
    ASSERT_EQ(run.size(), serial.size()) << what << ", " << threads << " threads";
    for (size_t i = 0; i < serial.size(); ++i)
        EXPECT_TRUE(sameBits(run[i], serial[i])) << what << ", body " << i << ", " << threads << " threads";
}

}  // namespace support
