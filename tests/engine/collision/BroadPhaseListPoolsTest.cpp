// The pools of the kept neighbour lists over many builds: bodies that leave
// their grid boxes at every build have their lists made again and join the
// lists of the bodies they now meet, so that the entries left behind pile
// up until a build copies the kept lists together. Before and after, the
// searches find what a broad phase built afresh on the same poses finds and
// what searches that walk the grid find, with lists found at once or left
// pending by the builds, and with moves announced during a detection too.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

struct PoolCase {
    const char* name;
    bool deferLists;    // the builds leave the new lists pending
    int movers;         // cubes that jump between two detections
    double reach;       // the largest jump along each axis, m
    bool announcedToo;  // a few cubes also jump during each detection
};

const PoolCase kPoolCases[] = {
    {"a third of the cubes within a cell", false, 36, 0.6, false},
    {"a third of the cubes, lists left pending", true, 36, 0.6, false},
    {"half the cubes by a hair past their grid boxes", false, 54, 0.3, false},
    {"a fifth of the cubes two cells away, jumps announced", false, 22, 2.3, true},
    {"a fifth of the cubes, pending lists, jumps announced", true, 22, 2.3, true},
};

}  // namespace

TEST(BroadPhaseListPools, KeptListsCopiedTogetherFindWhatAFreshBroadPhaseFinds)
{
    for (const PoolCase& c : kPoolCases) {
        DetectScene scene;
        const std::vector<HardBody*> cubes = support::addCubeLattice(scene);
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
        BroadPhase kept;
        BroadPhase walked;
        walked.keepsNeighbours = false;
        auto expectSameSearches = [&](int build, const char* when) {
            BroadPhase fresh;
            fresh.build(lists, 1);
            for (BroadPhase* broad : {&kept, &walked, &fresh})
                broad->numberList(scene.dynamicBodies);
            const auto expected = support::searchEveryBody(fresh, cubes);
            ASSERT_EQ(support::searchEveryBody(kept, cubes), expected) << c.name << ", build " << build << when;
            ASSERT_EQ(support::searchEveryBody(walked, cubes), expected) << c.name << ", build " << build << when;
        };
        // Each cube jumps about its place on the lattice, so that the cubes
        // around it take it into their lists and later name it where it is
        // no longer.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> jump(-c.reach, c.reach);
        std::vector<MgcVector3> home;
        for (HardBody* cube : cubes)
            home.push_back(cube->getDyn().position);
        auto jumpAbout = [&](size_t i) {
            const MgcVector3 to = home[i] + MgcVector3(jump(random), jump(random), jump(random));
            cubes[i]->translate(to - cubes[i]->getDyn().position);
            cubes[i]->updateCollisionData();
        };
        constexpr int kBuilds = 60;
        for (int build = 0; build < kBuilds; ++build) {
            kept.build(lists, 1, 0, c.deferLists);
            walked.build(lists, 1, 0, c.deferLists);
            kept.finishPending();
            walked.finishPending();
            expectSameSearches(build, "");
            if (c.announcedToo) {
                for (int k = 0; k < 3; ++k) {
                    const size_t i = size_t(random() % cubes.size());
                    jumpAbout(i);
                    kept.moved(cubes[i]);
                    walked.moved(cubes[i]);
                }
                expectSameSearches(build, ", after the jumps");
            }
            for (int k = 0; k < c.movers; ++k)
                jumpAbout(size_t(random() % cubes.size()));
        }
        // The lists made again outgrew the pools' slack more than once.
        EXPECT_GE(kept.compactedLists(), 2u) << c.name;
    }
}
