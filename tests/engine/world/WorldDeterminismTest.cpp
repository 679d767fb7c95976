// Determinism of whole simulations: the demo's shared scenes (examples/
// zyksim) run for one second end in poses whose hash is pinned here, with
// the collision work on the calling thread alone and spread over workers.
// A change to the engine that moves any pose by one bit fails this test;
// when the change is meant to, the new hashes go here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/bodies/HardBody.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

namespace {

// FNV-1a (Fowler, Noll and Vo), 64 bits, over the bytes of the values.
class PoseHash {
public:
    void add(double value)
    {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (unsigned char b : bytes) {
            hash_ ^= b;
            hash_ *= 1099511628211ull;
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;
};

// The poses the demo writes (position, then orientation w, x, y, z) of every
// scene body in order, after `frames` frames at the demo's rates.
uint64_t finalPoseHash(SceneKind kind, int threads, int frames = 24)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    const int count = kind == SceneKind::Tower ? kDefaultTowerStoreys : 20;
    std::unique_ptr<SimScene> scene = support::buildSimScene(kind, count);
    if (!scene)
        return 0;
    scene->world()->setNumThreads(threads);
    EXPECT_EQ(scene->world()->getNumThreads(), threads);
    RunSettings settings;
    settings.frames = frames;
    runScene(*scene, settings, nullptr);
    PoseHash hash;
    for (const HardBody* body : scene->bodies()) {
        const RBDynamics& d = body->getDyn();
        for (double v : {d.position.x, d.position.y, d.position.z, d.orientation.w, d.orientation.x, d.orientation.y,
                         d.orientation.z})
            hash.add(v);
    }
    return hash.value();
}

// Hashes of the final poses, the same at every thread setting.
constexpr uint64_t kPileHash = 0xfa8629b45ab859d3ull;
constexpr uint64_t kTowerHash = 0xcb5a05a1004ac823ull;
constexpr uint64_t kFractureHash = 0x7004eaac3695762bull;

void expectPinned(SceneKind kind, uint64_t pinned, std::initializer_list<int> threadSettings)
{
    for (int threads : threadSettings) {
        const uint64_t hash = finalPoseHash(kind, threads);
        EXPECT_EQ(hash, pinned) << sceneKindName(kind) << " with " << threads << " thread(s): 0x" << std::hex << hash;
    }
}

}  // namespace

TEST(WorldDeterminism, PileEndsInThePinnedPosesOnOneAndSeveralThreads)
{
    expectPinned(SceneKind::Pile, kPileHash, {1, 3});
}

TEST(WorldDeterminism, TowerEndsInThePinnedPosesOnOneAndSeveralThreads)
{
    expectPinned(SceneKind::Tower, kTowerHash, {1, 3});
}

TEST(WorldDeterminism, FractureEndsInThePinnedPosesOnOneThread)
{
    expectPinned(SceneKind::Fracture, kFractureHash, {1});
}

TEST(WorldDeterminism, FractureEndsInThePinnedPosesOnSeveralThreads)
{
    expectPinned(SceneKind::Fracture, kFractureHash, {2, 3});
}

// The struck block for ten seconds: the split, the loose fragments and the
// pieces they rest on move bit-identically with 1, 2, 4 and 8 threads.
TEST(WorldDeterminism, FractureRunsTheSameTenSecondsOnOneTwoFourAndEightThreads)
{
    const uint64_t serial = finalPoseHash(SceneKind::Fracture, 1, 240);
    for (int threads : {2, 4, 8})
        EXPECT_EQ(finalPoseHash(SceneKind::Fracture, threads, 240), serial) << threads << " threads";
}
