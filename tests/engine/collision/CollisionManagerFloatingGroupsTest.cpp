// Floating groups: bodies that touch nothing resting, a fracture body's
// fragments among them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/ThreadsScene.h"

using Mgc::MgcVector3;
using namespace threadscene;

namespace {

// What one substep left: the pair tests, pairs and contacts of its
// detection, and every body's motion.
struct SubstepRecord {
    SubstepContacts found;
    std::vector<RBDynamics> motion;
};

// A block of 3 x 3 x 3 glued unit fragments, its centre 12 m above the
// ground, and 64 unit boxes around it at the same heights (a ring of
// columns 2 m apart, four boxes a column), thrown inwards at 4 m/s so that
// the outer boxes strike the block and each other on the way down. For the
// first second nothing touches the ground: every pair is a floating one.
bool buildFallingBlockAmongBoxes(SimScene& scene, std::string& error)
{
    std::vector<HardBody*> fragments;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                BoxSpec desc;
                desc.name = "frag_" + std::to_string(i) + std::to_string(j) + std::to_string(k);
                desc.centre = MgcVector3(i - 1.0, 11.0 + j, k - 1.0);
                HardBody* fragment = scene.addBox(desc);
                if (!fragment) {
                    error = "cannot make " + desc.name;
                    return false;
                }
                fragments.push_back(fragment);
            }
        }
    }
    if (!scene.addFractureBody("block", fragments)) {
        error = "cannot glue the block";
        return false;
    }
    int made = 0;
    for (int x = -2; x <= 2; ++x) {
        for (int z = -2; z <= 2; ++z) {
            if (x > -2 && x < 2 && z > -2 && z < 2)
                continue;
            for (int level = 0; level < 4; ++level) {
                BoxSpec desc;
                desc.name = "box" + std::to_string(++made);
                desc.centre = MgcVector3(2.0 * x, 10.0 + 1.5 * level, 2.0 * z);
                const double length = std::sqrt(double(x * x + z * z));
                desc.velocity = MgcVector3(-4.0 * x / length, 0.0, -4.0 * z / length);
                if (!scene.addBox(desc)) {
                    error = "cannot make " + desc.name;
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<SubstepRecord> runFallingBlock(int threads, int substeps)
{
    SimScene scene;
    std::string error;
    EXPECT_TRUE(buildFallingBlockAmongBoxes(scene, error)) << error;
    scene.rewind();
    PublicWorld& world = *scene.world();
    world.setNumThreads(threads);
    EXPECT_EQ(world.getNumThreads(), threads);
    std::vector<SubstepRecord> records;
    for (int substep = 0; substep < substeps; ++substep) {
        SubstepRecord record;
        record.found = runSubstep(world, 1.0 / 120.0);
        for (const HardBody* body : scene.bodies())
            record.motion.push_back(body->getDyn());
        records.push_back(record);
    }
    return records;
}

}  // namespace

// The active boxes are many (the broad phase searches among them) and the
// fragments few: serial and threaded runs test the same pairs, so that the
// pairs-tested counter of every substep agrees, and move every body alike.
TEST(CollisionManagerFloatingGroups, FragmentsFallingAmongManyBoxesAreTestedAsInAThreadedRun)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    const int substeps = 90;
    const std::vector<SubstepRecord> serial = runFallingBlock(1, substeps);
    ASSERT_EQ(serial.size(), size_t(substeps));
    int substepsWithPairs = 0;
    for (const SubstepRecord& record : serial) {
        substepsWithPairs += record.found.pairs > 0 ? 1 : 0;
        // 64 boxes against 27 fragments would be 1,728 tests alone.
        EXPECT_LT(record.found.tested, 27 * 64);
    }
    EXPECT_GT(substepsWithPairs, 10) << "the boxes never met the block";
    for (int threads : {2, 4}) {
        const std::vector<SubstepRecord> threaded = runFallingBlock(threads, substeps);
        ASSERT_EQ(threaded.size(), serial.size());
        for (size_t s = 0; s < serial.size(); ++s) {
            const std::string where = "threads " + std::to_string(threads) + " substep " + std::to_string(s);
            EXPECT_EQ(threaded[s].found.tested, serial[s].found.tested) << where;
            EXPECT_EQ(threaded[s].found.pairs, serial[s].found.pairs) << where;
            EXPECT_EQ(threaded[s].found.contacts, serial[s].found.contacts) << where;
            ASSERT_EQ(threaded[s].motion.size(), serial[s].motion.size()) << where;
            for (size_t i = 0; i < serial[s].motion.size(); ++i) {
                const RBDynamics& a = threaded[s].motion[i];
                const RBDynamics& b = serial[s].motion[i];
                ASSERT_EQ(std::memcmp(&a.position, &b.position, sizeof(a.position)), 0) << where << " body " << i;
                ASSERT_EQ(std::memcmp(&a.velocity, &b.velocity, sizeof(a.velocity)), 0) << where << " body " << i;
                ASSERT_EQ(std::memcmp(&a.orientation, &b.orientation, sizeof(a.orientation)), 0)
                    << where << " body " << i;
            }
        }
    }
}
