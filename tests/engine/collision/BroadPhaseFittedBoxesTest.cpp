// Boxes taken ahead of a build on several threads (beginFitting, fitBox)
// build the broad phase the build taking them itself builds: every search
// finds the same bodies. Boxes taken for another build are never used.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

// Unit cubes on a 6 x 3 x 6 lattice 1.1 m apart, in two broad phases.
struct FitLattice {
    FitLattice() : bodies(support::addCubeLattice(scene))
    {
        build(plain, 0);
        build(fitted, 0);
    }

    void build(BroadPhase& broad, uint32_t fitting)
    {
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        broad.build(lists, 2, fitting);
        broad.numberList(scene.dynamicBodies);
    }

    // Some cubes stay inside their grid boxes, some leave them for cells
    // nearby, some go far.
    void move(double scale)
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            switch (i % 4) {
            case 0: bodies[i]->translate(MgcVector3(0.001 * scale, 0.0, 0.0)); break;
            case 1: bodies[i]->translate(MgcVector3(0.4 * scale, 0.1, -0.3 * scale)); break;
            case 2: bodies[i]->translate(MgcVector3(-2.3 * scale, 0.0, 1.7)); break;
            default: break;
            }
        }
    }

    // Boxes of every cube taken by `threads` threads at once, each a share:
    // every threads-th cube one by one, or (byGroups) a range of cubes in
    // one call.
    uint32_t fitOnThreads(int threads, int64_t* taken = nullptr, bool byGroups = false)
    {
        const uint32_t fitting = fitted.beginFitting();
        std::vector<int64_t> counts(size_t(threads), 0);
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                if (byGroups) {
                    const size_t begin = bodies.size() * size_t(t) / size_t(threads);
                    const size_t end = bodies.size() * size_t(t + 1) / size_t(threads);
                    counts[size_t(t)] = fitted.fitBoxes(bodies.data() + begin, int32_t(end - begin), fitting);
                    return;
                }
                for (size_t i = size_t(t); i < bodies.size(); i += size_t(threads)) {
                    if (fitted.fitBox(bodies[i], fitting))
                        ++counts[size_t(t)];
                }
            });
        }
        for (std::thread& thread : running)
            thread.join();
        if (taken) {
            *taken = 0;
            for (int64_t c : counts)
                *taken += c;
        }
        return fitting;
    }

    std::vector<std::vector<HardBody*>> searchAll(const BroadPhase& broad) const
    {
        return support::searchEveryBody(broad, bodies);
    }

    DetectScene scene;
    std::vector<HardBody*> bodies;
    BroadPhase plain;
    BroadPhase fitted;
};

}  // namespace

TEST(BroadPhaseFittedBoxes, BoxesTakenOnThreadsBuildWhatTheBuildBuilds)
{
    for (const bool byGroups : {false, true}) {
        FitLattice lattice;
        for (int round = 0; round < 3; ++round) {
            lattice.move(1.0 + round);
            int64_t taken = 0;
            const uint32_t fitting = lattice.fitOnThreads(4, &taken, byGroups);
            EXPECT_EQ(taken, int64_t(lattice.bodies.size()));
            lattice.build(lattice.fitted, fitting);
            lattice.build(lattice.plain, 0);
            const auto expected = lattice.searchAll(lattice.plain);
            EXPECT_EQ(lattice.searchAll(lattice.fitted), expected) << "round " << round << ", by groups " << byGroups;
        }
    }
}

// A box taken ahead that stays inside the body's grid box is all the build
// needs of that body: the fitting thread tells so, and the build only takes
// the box; the bodies that left their grid boxes are placed anew by the
// build. Every search finds what it finds after a build that takes every box
// itself.
TEST(BroadPhaseFittedBoxes, BoxesThatStayInTheirGridBoxesAreOnlyTakenByTheBuild)
{
    FitLattice lattice;
    // Cubes 0, 4, 8, ... move a millimetre, 3, 7, ... stay: inside their
    // grid boxes; the others leave them.
    lattice.move(1.0);
    int32_t staying = 0;
    for (size_t i = 0; i < lattice.bodies.size(); ++i)
        staying += i % 4 == 0 || i % 4 == 3 ? 1 : 0;
    ASSERT_GT(staying, 0);
    ASSERT_LT(staying, int32_t(lattice.bodies.size()));
    // The same whether the threads take them one by one or by groups.
    struct Way {
        int threads;
        bool byGroups;
    };
    for (const Way way : {Way{1, false}, Way{4, false}, Way{1, true}, Way{4, true}}) {
        const uint32_t fitting = lattice.fitOnThreads(way.threads, nullptr, way.byGroups);
        lattice.build(lattice.fitted, fitting);
        EXPECT_EQ(lattice.fitted.settledFits(), staying) << way.threads << " threads, by groups " << way.byGroups;
        lattice.build(lattice.plain, 0);
        EXPECT_EQ(lattice.plain.settledFits(), 0);
        EXPECT_EQ(lattice.searchAll(lattice.fitted), lattice.searchAll(lattice.plain)) << way.threads << " threads";
        // Nothing moved since: every box stays inside its grid box.
        lattice.build(lattice.fitted, lattice.fitOnThreads(way.threads, nullptr, way.byGroups));
        EXPECT_EQ(lattice.fitted.settledFits(), int32_t(lattice.bodies.size())) << way.threads << " threads";
        EXPECT_EQ(lattice.searchAll(lattice.fitted), lattice.searchAll(lattice.plain)) << way.threads << " threads";
        lattice.move(1.0);
    }
}

// Boxes taken before the bodies moved again are left alone by a build with
// no number, or with the number of a later fitting that took none.
TEST(BroadPhaseFittedBoxes, BoxesOfAnotherBuildAreNotUsed)
{
    FitLattice lattice;
    lattice.move(1.0);
    const uint32_t stale = lattice.fitOnThreads(2);
    lattice.move(1.0);
    lattice.build(lattice.plain, 0);
    const auto expected = lattice.searchAll(lattice.plain);

    lattice.build(lattice.fitted, 0);
    EXPECT_EQ(lattice.searchAll(lattice.fitted), expected) << "no number";

    lattice.fitOnThreads(2);
    lattice.move(1.0);
    const uint32_t later = lattice.fitted.beginFitting();
    EXPECT_NE(later, stale);
    lattice.build(lattice.fitted, later);
    lattice.build(lattice.plain, 0);
    EXPECT_EQ(lattice.searchAll(lattice.fitted), lattice.searchAll(lattice.plain)) << "a later number";
}

// A body the broad phase does not know yet has no box taken ahead: its
// build takes it.
TEST(BroadPhaseFittedBoxes, ANewBodyIsLeftToTheBuild)
{
    FitLattice lattice;
    HardBody* added = lattice.scene.cube(MgcVector3(0.5, 4.0, 0.5));
    lattice.bodies.push_back(added);
    const uint32_t fitting = lattice.fitted.beginFitting();
    EXPECT_FALSE(lattice.fitted.fitBox(added, fitting));
    EXPECT_TRUE(lattice.fitted.fitBox(lattice.bodies.front(), fitting));
    // By groups, the new body is passed over as well.
    const HardBody* const group[] = {added, lattice.bodies[1], added};
    EXPECT_EQ(lattice.fitted.fitBoxes(group, 3, fitting), 1);
    lattice.build(lattice.fitted, fitting);
    lattice.build(lattice.plain, 0);
    const auto expected = lattice.searchAll(lattice.plain);
    EXPECT_EQ(lattice.searchAll(lattice.fitted), expected);
    EXPECT_GE(lattice.fitted.orderOf(added), 0);
}

// A build that leaves the new lists of the bodies that left their grid
// boxes pending: the lists found on several threads and kept in order, or
// made by finishPending, by a search or by a move, give every search what
// the build listing them at once gives.
TEST(BroadPhaseFittedBoxes, PendingListsKeptInOrderSearchAsListsMadeByTheBuild)
{
    enum class Finish { FoundOnThreads, FinishPending, Search, Move };
    for (Finish finish : {Finish::FoundOnThreads, Finish::FinishPending, Finish::Search, Finish::Move}) {
        FitLattice lattice;
        for (int round = 0; round < 3; ++round) {
            lattice.move(1.0 + round);
            const NodeList<HardBody*>* lists[] = {&lattice.scene.dynamicBodies, &lattice.scene.staticBodies};
            lattice.fitted.build(lists, 2, 0, true);
            lattice.fitted.numberList(lattice.scene.dynamicBodies);
            const int32_t pending = lattice.fitted.pendingCount();
            EXPECT_GT(pending, 0) << round;
            switch (finish) {
            case Finish::FoundOnThreads: {
                std::vector<std::vector<int32_t>> found(static_cast<size_t>(pending));
                std::vector<char> listed(static_cast<size_t>(pending), 0);
                std::vector<std::thread> running;
                for (int t = 0; t < 3; ++t) {
                    running.emplace_back([&, t] {
                        for (int32_t i = t; i < pending; i += 3)
                            listed[size_t(i)] = lattice.fitted.findPending(i, found[size_t(i)]) ? 1 : 0;
                    });
                }
                for (std::thread& thread : running)
                    thread.join();
                for (int32_t i = 0; i < pending; ++i) {
                    ASSERT_TRUE(listed[size_t(i)]) << i;
                    // Each body that meets the pending one is named once.
                    std::vector<int32_t> sorted = found[size_t(i)];
                    std::sort(sorted.begin(), sorted.end());
                    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << i;
                    lattice.fitted.keepPending(i, found[size_t(i)].data(), int32_t(found[size_t(i)].size()));
                }
                // Every list is kept: nothing is left to find.
                std::vector<int32_t> again;
                for (int32_t i = 0; i < pending; ++i)
                    EXPECT_FALSE(lattice.fitted.findPending(i, again));
                lattice.fitted.finishPending();
                break;
            }
            case Finish::FinishPending: lattice.fitted.finishPending(); break;
            case Finish::Search: lattice.fitted.search(lattice.bodies[5], 0); break;
            case Finish::Move: lattice.fitted.moved(lattice.bodies[7]); break;
            }
            EXPECT_EQ(lattice.fitted.pendingCount(), 0);
            lattice.build(lattice.plain, 0);
            const auto expected = lattice.searchAll(lattice.plain);
            EXPECT_EQ(lattice.searchAll(lattice.fitted), expected) << "round " << round << ", way " << int(finish);
        }
    }
}

// A fresh start that leaves every list pending (as the threaded detection's
// build does) searches, once its lists are found on several threads and kept
// in order, as a fresh start that makes them at once; so do the builds that
// follow it, while the cubes move.
TEST(BroadPhaseFittedBoxes, AFreshStartLeavingItsListsPendingSearchesAsOneThatMakesThem)
{
    FitLattice lattice;
    const NodeList<HardBody*>* lists[] = {&lattice.scene.dynamicBodies, &lattice.scene.staticBodies};
    BroadPhase deferred;
    for (int round = 0; round < 4; ++round) {
        if (round > 0)
            lattice.move(double(round));
        deferred.build(lists, 2, 0, true);
        deferred.numberList(lattice.scene.dynamicBodies);
        const int32_t pending = deferred.pendingCount();
        if (round == 0) {
            // Every cube is in the grid, and its list is left to be found.
            EXPECT_EQ(pending, int32_t(lattice.bodies.size()));
        }
        std::vector<std::vector<int32_t>> found(static_cast<size_t>(pending));
        std::vector<char> listed(static_cast<size_t>(pending), 0);
        std::vector<std::thread> running;
        for (int t = 0; t < 3; ++t) {
            running.emplace_back([&, t] {
                for (int32_t i = t; i < pending; i += 3)
                    listed[size_t(i)] = deferred.findPending(i, found[size_t(i)]) ? 1 : 0;
            });
        }
        for (std::thread& thread : running)
            thread.join();
        for (int32_t i = 0; i < pending; ++i) {
            ASSERT_TRUE(listed[size_t(i)]) << "round " << round << ", list " << i;
            deferred.keepPending(i, found[size_t(i)].data(), int32_t(found[size_t(i)].size()));
        }
        deferred.finishPending();
        EXPECT_EQ(deferred.pendingCount(), 0);
        lattice.build(lattice.plain, 0);
        EXPECT_EQ(lattice.searchAll(deferred), lattice.searchAll(lattice.plain)) << "round " << round;
    }
}

// Lists left pending by a build nobody finished are made by the next build
// before it changes anything.
TEST(BroadPhaseFittedBoxes, TheNextBuildMakesTheListsLeftPending)
{
    FitLattice lattice;
    const NodeList<HardBody*>* lists[] = {&lattice.scene.dynamicBodies, &lattice.scene.staticBodies};
    lattice.move(1.0);
    lattice.fitted.build(lists, 2, 0, true);
    ASSERT_GT(lattice.fitted.pendingCount(), 0);
    lattice.move(1.0);
    lattice.fitted.build(lists, 2, 0, false);
    lattice.fitted.numberList(lattice.scene.dynamicBodies);
    EXPECT_EQ(lattice.fitted.pendingCount(), 0);
    lattice.build(lattice.plain, 0);
    lattice.build(lattice.plain, 0);
    EXPECT_EQ(lattice.searchAll(lattice.fitted), lattice.searchAll(lattice.plain));
}

// A body that stays inside its grid box but lost its list (too many bodies
// came to meet it) has the list found with those left pending, not by the
// searches: the searches on several threads could not make it. Keeping it
// tells no other body (they name it already), and the body then searches
// as in a broad phase built afresh.
TEST(BroadPhaseFittedBoxes, ABodyThatLostItsListHasItFoundWithThePendingOnes)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    std::vector<HardBody*> bodies{a};
    for (int i = 0; i < 12; ++i)
        bodies.push_back(scene.cube(MgcVector3(30.0 + 3.0 * i, 3.0, 0.0)));
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    BroadPhase broad;
    broad.build(lists, 1);
    broad.numberList(scene.dynamicBodies);
    broad.keepNeighboursOf(a);
    // The others come round a one by one, each put in the grid at once.
    std::vector<int32_t> list;
    for (size_t i = 1; i < bodies.size(); ++i) {
        const double angle = 2.0 * 3.141592653589793 * double(i) / double(bodies.size() - 1);
        HardBody* b = bodies[i];
        b->translate(MgcVector3(1.5 * std::cos(angle), 3.0, 1.5 * std::sin(angle)) - b->getDyn().position);
        b->updateCollisionData();
        broad.moved(b);
    }
    ASSERT_GT(broad.droppedLists(), 0u);
    ASSERT_TRUE(broad.findNeighbours(a, list));

    // Nothing moves: only lists that were dropped are left to find (a's
    // among them), on several threads.
    broad.build(lists, 1, 0, true);
    broad.numberList(scene.dynamicBodies);
    const int32_t pending = broad.pendingCount();
    ASSERT_GT(pending, 0);
    EXPECT_FALSE(broad.findNeighbours(a, list));
    std::vector<std::vector<int32_t>> found(static_cast<size_t>(pending));
    std::vector<std::thread> running;
    for (int t = 0; t < 2; ++t) {
        running.emplace_back([&, t] {
            for (int32_t i = t; i < pending; i += 2)
                EXPECT_TRUE(broad.findPending(i, found[size_t(i)])) << i;
        });
    }
    for (std::thread& thread : running)
        thread.join();
    const uint64_t dropped = broad.droppedLists();
    for (int32_t i = 0; i < pending; ++i)
        broad.keepPending(i, found[size_t(i)].data(), int32_t(found[size_t(i)].size()));
    broad.finishPending();
    // No body joined another's list: none was dropped.
    EXPECT_EQ(broad.droppedLists(), dropped);
    for (HardBody* body : bodies)
        EXPECT_FALSE(broad.findNeighbours(body, list));

    BroadPhase fresh;
    fresh.build(lists, 1);
    fresh.numberList(scene.dynamicBodies);
    EXPECT_EQ(support::searchEveryBody(broad, bodies), support::searchEveryBody(fresh, bodies));
}
