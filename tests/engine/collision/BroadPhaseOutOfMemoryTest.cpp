// A broad phase that runs out of memory while it puts bodies in the grid
// again (a build, lists left pending, a correction's move) is left so that
// the next build finds what a broad phase built afresh finds: no body keeps
// a neighbour list of a grid box it no longer has, and no body is half in
// the grid.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"
#include "support/HeapCounter.h"

using Mgc::MgcVector3;

namespace {

enum class Refits { Build, BuildPending, Moves };

struct RefitCase {
    const char* name;
    Refits refits;
};

const RefitCase kRefitCases[] = {
    {"build", Refits::Build},
    {"build leaving the lists pending", Refits::BuildPending},
    {"moves", Refits::Moves},
};

// Runs `act` on copies of `before` (a copy holds no room to spare: what grows
// allocates) with allocation k = 1, 2, ... failing, until one runs without
// reaching k. After each, the copy is built again and must find `expected`
// (and, when `numberedWhole`, number its whole list). Returns how many
// allocations failed.
template <class Act>
long failEachAllocation(const char* name, const BroadPhase& before, DetectScene& scene,
                        const std::vector<HardBody*>& bodies, const std::vector<std::vector<HardBody*>>& expected,
                        bool numberedWhole, Act act)
{
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
    long failed = 0;
    for (long k = 1;; ++k) {
        BroadPhase broad = before;
        heapcounter::failAllocationNumber(k);
        bool threw = false;
        try {
            act(broad);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = heapcounter::stopFailing();
        EXPECT_EQ(threw, reached) << name << ", allocation " << k;
        broad.build(lists, 2);
        broad.numberList(scene.dynamicBodies);
        if (numberedWhole) {
            EXPECT_TRUE(broad.numberedWhole()) << name << ", allocation " << k;
        }
        // keepNeighboursOf makes the lists that searchInto then reads.
        for (HardBody* body : bodies)
            broad.keepNeighboursOf(body);
        EXPECT_EQ(support::searchEveryBody(broad, bodies), expected) << name << ", allocation " << k;
        if (!reached)
            return failed;
        ++failed;
    }
}

}  // namespace

TEST(BroadPhaseOutOfMemory, TheNextBuildFindsWhatAFreshBroadPhaseFinds)
{
    for (const RefitCase& c : kRefitCases) {
        DetectScene scene;
        const std::vector<HardBody*> bodies = support::addCubeLattice(scene);
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        // Built twice, so that the second build keeps the grid and the
        // lists of the first.
        BroadPhase before;
        before.build(lists, 2);
        before.build(lists, 2);
        // Every third cube goes to cells nearby, every seventh a few cells
        // away: new grid boxes, new cells, new lists, and joining the
        // lists of other cubes.
        std::vector<HardBody*> moved;
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (i % 3 == 0)
                bodies[i]->translate(MgcVector3(0.7, 0.05, -0.55));
            else if (i % 7 == 0)
                bodies[i]->translate(MgcVector3(-3.1, 0.0, 2.2));
            else
                continue;
            bodies[i]->updateCollisionData();
            moved.push_back(bodies[i]);
        }
        BroadPhase fresh;
        fresh.build(lists, 2);
        fresh.numberList(scene.dynamicBodies);
        const std::vector<std::vector<HardBody*>> expected = support::searchEveryBody(fresh, bodies);

        const long failed = failEachAllocation(c.name, before, scene, bodies, expected, false, [&](BroadPhase& broad) {
            switch (c.refits) {
            case Refits::Build: broad.build(lists, 2); break;
            case Refits::BuildPending:
                broad.build(lists, 2, 0, true);
                broad.finishPending();
                break;
            case Refits::Moves:
                broad.numberList(scene.dynamicBodies);
                for (HardBody* body : moved)
                    broad.moved(body);
                break;
            }
        });
        // Each case allocates at several points.
        EXPECT_GE(failed, 3) << c.name;
    }
}

namespace {

enum class Before { Nothing, FewerBodies };

struct AfreshCase {
    const char* name;
    Before before;
};

const AfreshCase kAfreshCases[] = {
    // The first build of a broad phase that knows no body yet.
    {"first build", Before::Nothing},
    // A broad phase built over the ground alone: the lattice's bodies need
    // larger tables, so the build starts afresh over a grid it had.
    {"build starting afresh", Before::FewerBodies},
};

}  // namespace

TEST(BroadPhaseOutOfMemory, ABuildStartingAfreshThatFailsLeavesTheNextToStartAfresh)
{
    for (const AfreshCase& c : kAfreshCases) {
        DetectScene scene;
        const std::vector<HardBody*> bodies = support::addCubeLattice(scene);
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        BroadPhase before;
        if (c.before == Before::FewerBodies)
            before.build(lists + 1, 1);
        BroadPhase fresh;
        fresh.build(lists, 2);
        fresh.numberList(scene.dynamicBodies);
        const std::vector<std::vector<HardBody*>> expected = support::searchEveryBody(fresh, bodies);

        const long failed = failEachAllocation(c.name, before, scene, bodies, expected, true,
                                               [&](BroadPhase& broad) { broad.build(lists, 2); });
        // The tables, the slots, the cells and the lists all allocate.
        EXPECT_GE(failed, 5) << c.name;
    }
}
