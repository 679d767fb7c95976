// A kept neighbour list found on any thread (findNeighbours, which only
// reads) and then kept (keepFoundNeighbours) leaves the broad phase as
// keepNeighboursOf leaves it: every search finds the same bodies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

// Unit cubes on a 6 x 3 x 6 lattice 1.1 m apart, two broad phases over
// them. Cubes around the middle then move out of their grid boxes one by
// one (the middle cube's list names them already), and so do the cubes
// three places from it along x, which come near enough to join its list:
// the middle cube drops its list once too many have joined.
struct Lattice {
    Lattice() : bodies(support::addCubeLattice(scene))
    {
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
        for (BroadPhase* broad : {&kept, &found}) {
            broad->build(lists, 1);
            broad->numberList(scene.dynamicBodies);
        }
        middle = bodies[size_t(2 * 18 + 1 * 6 + 2)];
        for (HardBody* body : bodies) {
            if (!support::moveAroundLatticeMiddle(body, middle))
                continue;
            kept.moved(body);
            found.moved(body);
        }
    }

    std::vector<std::vector<HardBody*>> searchAll(const BroadPhase& broad) const
    {
        return support::searchEveryBody(broad, bodies);
    }

    DetectScene scene;
    std::vector<HardBody*> bodies;
    HardBody* middle = nullptr;
    BroadPhase kept;
    BroadPhase found;
};

}  // namespace

TEST(BroadPhaseFoundNeighbours, FoundAndKeptListsSearchAsListsKeptAtOnce)
{
    Lattice lattice;
    std::vector<int32_t> list;
    ASSERT_TRUE(lattice.found.findNeighbours(lattice.middle, list)) << "the middle cube kept its list";
    EXPECT_GE(list.size(), 8u);
    // Each body that meets the middle cube is named once, though most of
    // them share several grid cells with it.
    std::vector<int32_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    const auto before = lattice.searchAll(lattice.found);

    for (HardBody* body : lattice.bodies) {
        lattice.kept.keepNeighboursOf(body);
        if (lattice.found.findNeighbours(body, list))
            lattice.found.keepFoundNeighbours(body, list.data(), int32_t(list.size()));
    }
    const auto kept = lattice.searchAll(lattice.kept);
    EXPECT_EQ(lattice.searchAll(lattice.found), kept);
    EXPECT_EQ(kept, before);

    // Every body has its list now: nothing more to find, and keeping an
    // empty list over a kept one changes nothing.
    for (HardBody* body : lattice.bodies) {
        EXPECT_FALSE(lattice.found.findNeighbours(body, list));
        EXPECT_TRUE(list.empty());
    }
    lattice.found.keepFoundNeighbours(lattice.middle, nullptr, 0);
    EXPECT_EQ(lattice.searchAll(lattice.found), kept);
}

// The ground is not in the grid (wider than it holds) and needs no list.
TEST(BroadPhaseFoundNeighbours, BodiesOutsideTheGridNeedNoList)
{
    Lattice lattice;
    const NodeList<HardBody*>* lists[] = {&lattice.scene.dynamicBodies, &lattice.scene.staticBodies};
    BroadPhase broad;
    broad.build(lists, 2);
    std::vector<int32_t> list = {7};
    EXPECT_FALSE(broad.findNeighbours(lattice.scene.ground.get(), list));
    EXPECT_TRUE(list.empty());
}

// Threads finding lists at once each find what a lone thread finds.
TEST(BroadPhaseFoundNeighbours, ThreadsFindingAtOnceFindWhatALoneThreadFinds)
{
    Lattice lattice;
    std::vector<int32_t> expected;
    ASSERT_TRUE(lattice.found.findNeighbours(lattice.middle, expected));
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int32_t> list;
            for (int round = 0; round < 50; ++round) {
                if (!lattice.found.findNeighbours(lattice.middle, list) || list != expected)
                    ++mismatches[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}
