// Floating groups: bodies that touch nothing resting, a fracture body's
// fragments among them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/PooledPairs.h"
#include "support/ThreadsScene.h"
#include "support/WorldTestBody.h"

using Mgc::MgcVector3;
using namespace threadscene;

namespace {

// What one substep left: the pair tests, pairs and contacts of its
// detection, and every body's motion.
struct SubstepRecord {
    SubstepContacts found;
    std::vector<RBDynamics> motion;
};

// A block of side x side x side glued unit fragments, its lowest layer
// centred 11 m above the ground, and unit boxes around it at the same
// heights (a ring of 16 columns 2 m apart, `levels` boxes a column), thrown
// inwards at 4 m/s so that the boxes strike the block and each other on the
// way down. For the first second nothing touches the ground: every pair is
// a floating one.
bool buildFallingBlockAmongBoxes(SimScene& scene, int side, int levels, std::string& error)
{
    const double half = 0.5 * (side - 1);
    if (!addGluedBlock(scene, side, MgcVector3(-half, 11.0, -half), BoxSpec().mass, error))
        return false;
    int made = 0;
    for (int x = -2; x <= 2; ++x) {
        for (int z = -2; z <= 2; ++z) {
            if (x > -2 && x < 2 && z > -2 && z < 2)
                continue;
            for (int level = 0; level < levels; ++level) {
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

std::vector<SubstepRecord> runFallingBlock(int side, int levels, int threads, int substeps)
{
    SimScene scene;
    std::string error;
    EXPECT_TRUE(buildFallingBlockAmongBoxes(scene, side, levels, error)) << error;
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

// A unit body at the origin moving along x at the given speed.
void movingAt(WorldTestBody& body, double speed)
{
    body.setVelocity(MgcVector3(speed, 0.0, 0.0));
    body.setPosition(MgcVector3(0.0, 0.0, 0.0));
}

}  // namespace

// Serial and threaded runs test the same pairs of the floating groups, so
// that the pairs-tested counter of every substep agrees, and move every body
// alike: many boxes and few fragments (the broad phase searches among the
// boxes), few boxes and many fragments (it searches among the fragments),
// and many of both.
TEST(CollisionManagerFloatingGroups, FragmentsFallingAmongBoxesAreTestedAsInAThreadedRun)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    struct Case {
        int side;       // fragments along an edge of the block
        int levels;     // boxes in each of the 16 columns
        int64_t below;  // every serial substep tests fewer pairs (0: no bound)
    };
    // 64 boxes against 27 fragments would be 1,728 tests alone.
    const Case cases[] = {{3, 4, 27 * 64}, {4, 1, 0}, {4, 4, 0}};
    const int substeps = 90;
    for (const Case& c : cases) {
        const std::string scene = "block " + std::to_string(c.side) + " levels " + std::to_string(c.levels);
        const std::vector<SubstepRecord> serial = runFallingBlock(c.side, c.levels, 1, substeps);
        ASSERT_EQ(serial.size(), size_t(substeps)) << scene;
        int substepsWithPairs = 0;
        for (const SubstepRecord& record : serial) {
            substepsWithPairs += record.found.pairs > 0 ? 1 : 0;
            if (c.below > 0) {
                EXPECT_LT(record.found.tested, c.below) << scene;
            }
        }
        EXPECT_GT(substepsWithPairs, 10) << scene << ": the boxes never met the block";
        for (int threads : {2, 4}) {
            const std::vector<SubstepRecord> threaded = runFallingBlock(c.side, c.levels, threads, substeps);
            ASSERT_EQ(threaded.size(), serial.size()) << scene;
            for (size_t s = 0; s < serial.size(); ++s) {
                const std::string where =
                    scene + " threads " + std::to_string(threads) + " substep " + std::to_string(s);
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
}

TEST(CollisionManagerFloatingGroups, GroupsListedInterleavedAreEachRootedAtTheirMostEnergeticBody)
{
    // Three groups whose pairs alternate in the list: a - b - c, d - e - f
    // and g - h. Each search for a root passes over the pairs grouped so far
    // and still sees every body left with its own energy.
    CollisionManager manager;
    WorldTestBody a("a"), b("b"), c("c"), d("d"), e("e"), f("f"), g("g"), h("h");
    movingAt(d, 4.0);  // root of the first group
    movingAt(a, 3.0);  // of the second
    movingAt(g, 2.0);  // of the third
    movingAt(b, 1.0);
    movingAt(c, 0.5);
    movingAt(e, 0.25);
    movingAt(f, 0.125);
    movingAt(h, 0.0);
    NodeList<ContactPair*> pairs, ordered;
    ContactPair* ab = support::makePair(manager, &b, &a);
    ContactPair* de = support::makePair(manager, &d, &e);
    ContactPair* bc = support::makePair(manager, &c, &b);
    ContactPair* ef = support::makePair(manager, &e, &f);
    ContactPair* gh = support::makePair(manager, &h, &g);
    // Pushed last to first, so the list runs ab, de, bc, ef, gh.
    for (ContactPair* pair : {gh, ef, bc, de, ab})
        pairs.push(pair);
    int32_t stage = 1;
    manager.orderPairsByEnergy(pairs, ordered, stage);
    struct Staged {
        const char* name;
        const WorldTestBody* body;
        int32_t stage;
    };
    const Staged stages[] = {{"d", &d, 1}, {"e", &e, 2}, {"f", &f, 3}, {"a", &a, 3},
                             {"b", &b, 4}, {"c", &c, 5}, {"g", &g, 5}, {"h", &h, 6}};
    for (const Staged& staged : stages)
        EXPECT_EQ(staged.body->getContactStage(), staged.stage) << staged.name;
    EXPECT_EQ(stage, 6);
    EXPECT_EQ(pairs.count, 0);
    // Pushed as they were reached: de, ef, ab, bc, gh.
    EXPECT_EQ(support::listed(ordered), (std::vector<ContactPair*>{gh, bc, ab, ef, de}));
    for (ContactPair* pair : {ab, de, bc, ef, gh})
        manager.freePair(pair, 0);
}
