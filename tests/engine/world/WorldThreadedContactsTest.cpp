// What a host reads of a world after each collision pass, with the collision
// work spread over worker threads: the counters, the pairs in contact in
// their order, each pair's contact normals, depths and points as the host's
// queries give them, and after the step the world's body lists and every
// listed body's flags, all the same, bit for bit, as in the serial run of
// the same scene, on two, four and eight threads and run after run.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/PrivateWorld.h"
#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

namespace {

// Everything read after one collision pass, as raw values: doubles by their
// bits, so that comparing two records compares every bit.
struct PassRecord {
    std::vector<uint64_t> values;

    void add(int64_t v) { values.push_back(uint64_t(v)); }
    void add(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        values.push_back(bits);
    }
    void add(const Mgc::MgcVector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
};

struct SceneCase {
    SceneKind kind;
    int count;
    int frames;
};

// Bodies by the order in which the run first met them (the scene's bodies
// first), so that runs with bodies at other addresses compare.
class BodyNumbers {
public:
    int64_t of(const HardBody* body)
    {
        const auto found = numbers.find(body);
        if (found != numbers.end())
            return found->second;
        const int64_t n = int64_t(numbers.size());
        numbers[body] = n;
        return n;
    }

private:
    std::map<const HardBody*, int64_t> numbers;
};

// The scene run with the given thread setting, one record per host substep:
// what a host reads between the collision pass and the step, then the lists
// and flags after the step.
std::vector<PassRecord> runScene(const SceneCase& c, int threads)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    std::unique_ptr<SimScene> scene = support::buildSimScene(c.kind, c.count);
    if (!scene)
        return {};
    PublicWorld& world = *scene->world();
    world.setNumThreads(threads);
    EXPECT_EQ(world.getNumThreads(), threads);
    CollisionManager& manager = *static_cast<PrivateWorld&>(world).getCollisionManager();
    BodyNumbers numbers;
    for (const HardBody* body : scene->bodies())
        numbers.of(body);

    scene->rewind();
    RunSettings settings;
    settings.frames = c.frames;
    const double dt = substepLength(settings);
    std::vector<PassRecord> records;
    for (int n = 0; n < settings.frames * settings.substeps; ++n) {
        world.manageCollisions(dt);
        PassRecord record;
        const WorldCounters& counters = world.getCounters();
        record.add(counters.pairsTested);
        record.add(int64_t(counters.contactPairs));
        record.add(int64_t(counters.contacts));
        record.add(int64_t(counters.awakeBodies));
        record.add(int64_t(counters.sleepingBodies));
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
            HardBody* a = node->value->bodyA;
            HardBody* b = node->value->bodyB;
            record.add(numbers.of(a));
            record.add(numbers.of(b));
            record.add(int64_t(node->value->state));
            Mgc::MgcVector3* normals = nullptr;
            double* depths = nullptr;
            world.getContactNormals(a, b, &normals, &depths);
            const int contacts = manager.countContactNormals(a, b);
            record.add(int64_t(contacts));
            for (int i = 0; i < contacts; ++i) {
                record.add(normals[i]);
                record.add(depths[i]);
            }
            for (uint32_t i = 0; i < node->value->count; ++i)
                record.add(node->value->localPointA[i]);
        }
        int result = 0;
        world.step(dt, &result);
        // The world's lists in order, with every listed body's flags.
        const auto& lists = static_cast<PrivateWorld&>(world);
        for (const PrivateWorld::BodyList* list : {&lists.getDynamicBodies(), &lists.getStaticBodies(),
                                                   &lists.getInactiveBodies(), &lists.getSleepingBodies()}) {
            record.add(int64_t(list->count));
            for (auto* node = list->sentinel->next; node; node = node->next) {
                record.add(numbers.of(node->value));
                record.add(int64_t(node->value->getFlags()));
            }
        }
        records.push_back(record);
    }
    return records;
}

// The first substep whose records differ, or -1.
int firstDifference(const std::vector<PassRecord>& x, const std::vector<PassRecord>& y)
{
    if (x.size() != y.size())
        return int(std::min(x.size(), y.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].values != y[i].values)
            return int(i);
    }
    return -1;
}

}  // namespace

// The struck block (its split, merged fragment pairs and loose fragments), a
// tower settling to sleep (bodies that no pair test meets any more) and a
// small pile: candidate lists short enough to be walked whole and pairs of
// split fracture bodies whose contacts are merged.
TEST(WorldThreadedContacts, HostSeesTheSerialCountersPairsAndContactsOnEveryThreadSetting)
{
    const SceneCase cases[] = {
        {SceneKind::Fracture, 20, 24},
        {SceneKind::Tower, kDefaultTowerStoreys, 12},
        {SceneKind::Pile, 20, 24},
    };
    constexpr int kRuns = 2;
    for (const SceneCase& c : cases) {
        const std::vector<PassRecord> serial = runScene(c, 1);
        ASSERT_FALSE(serial.empty()) << sceneKindName(c.kind);
        for (int threads : {2, 4, 8}) {
            for (int run = 0; run < kRuns; ++run) {
                EXPECT_EQ(firstDifference(runScene(c, threads), serial), -1)
                    << sceneKindName(c.kind) << " with " << threads << " threads, run " << run;
            }
        }
    }
}
