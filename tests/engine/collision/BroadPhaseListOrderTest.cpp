// The kept neighbour lists hold each body once whatever order the lists
// numbered for the searches give the bodies: searches read through kept
// lists find what searches that walk the grid find and what a broad phase
// built afresh finds, sorted by place and each body once, on lattices whose
// spacing puts the boxes' faces at, just inside or just outside each other
// and at every position against the cells, near the origin and far from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

std::vector<HardBody*> foundBodies(const std::vector<BroadPhase::Near>& near)
{
    std::vector<HardBody*> bodies;
    for (const BroadPhase::Near& n : near)
        bodies.push_back(n.body);
    return bodies;
}

struct SpacedLattice {
    const char* name;
    MgcVector3 corner;  // m, centre of the first cube
    double spacing;     // m between neighbouring centres
};

// The box of a unit cube (its bounding sphere's, widened by 4 mm) is
// 2 (sqrt(3) / 2 + 0.004) = 1.74005 m wide: spacings about that width make
// neighbouring boxes just overlap or just miss, the others make them
// overlap by much or lie apart by about a cell.
const SpacedLattice kSpacedLattices[] = {
    {"overlapping by much", MgcVector3(0.0, 3.0, 0.0), 0.9},
    {"just overlapping", MgcVector3(-4.3, 3.0, -7.1), 1.7400},
    {"just missing", MgcVector3(-4.3, 3.0, -7.1), 1.7401},
    {"a cell apart", MgcVector3(0.25, 3.0, 0.75), 3.48},
    {"far from the origin", MgcVector3(-1.0e4, 3.0, 2.5e4), 1.2},
};

}  // namespace

TEST(BroadPhaseListOrder, KeptListsFindWhatWalksFindInEveryListOrder)
{
    for (const SpacedLattice& lattice : kSpacedLattices) {
        DetectScene scene;
        std::vector<HardBody*> cubes;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 5; ++k) {
                    const MgcVector3 step(lattice.spacing * i, lattice.spacing * j, lattice.spacing * k);
                    cubes.push_back(scene.cube(lattice.corner + step));
                }
            }
        }
        // The same cubes in the order they were made (a list push puts a
        // body at the front) and, below, with every third cube moved to the
        // front: places that run against the order the broad phase met the
        // bodies in.
        NodeList<HardBody*> made;
        for (auto it = cubes.rbegin(); it != cubes.rend(); ++it)
            made.push(*it);
        NodeList<HardBody*> shuffled;
        for (size_t i = 0; i < cubes.size(); ++i) {
            if (i % 3 != 0)
                shuffled.push(cubes[i]);
        }
        for (size_t i = 0; i < cubes.size(); i += 3)
            shuffled.push(cubes[i]);

        BroadPhase kept;
        BroadPhase walked;
        walked.keepsNeighbours = false;
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        kept.build(lists, 2);
        walked.build(lists, 2);
        auto expectSameSearches = [&](const char* when) {
            BroadPhase fresh;
            fresh.build(lists, 2);
            for (const NodeList<HardBody*>* list : {&scene.dynamicBodies, &made, &shuffled}) {
                kept.numberList(*list);
                walked.numberList(*list);
                fresh.numberList(*list);
                for (HardBody* x : cubes) {
                    for (const int32_t from : {0, 11, 40}) {
                        const std::vector<BroadPhase::Near> near = kept.search(x, from);
                        const std::vector<HardBody*> expected = foundBodies(walked.search(x, from));
                        EXPECT_EQ(foundBodies(near), expected) << lattice.name << ", " << when;
                        EXPECT_EQ(foundBodies(fresh.search(x, from)), expected) << lattice.name << ", " << when;
                        for (size_t i = 0; i < near.size(); ++i) {
                            EXPECT_GE(near[i].order, from) << lattice.name << ", " << when;
                            EXPECT_NE(near[i].body, x) << lattice.name << ", " << when;
                            if (i > 0) {
                                EXPECT_LT(near[i - 1].order, near[i].order) << lattice.name << ", " << when;
                            }
                        }
                    }
                }
            }
        };
        expectSameSearches("after the build");
        // Cubes moved across cells get new lists and join those of the
        // cubes they now meet.
        for (size_t i = 0; i < cubes.size(); i += 4) {
            cubes[i]->translate(MgcVector3(0.6 * lattice.spacing, 0.0, -0.45 * lattice.spacing));
            cubes[i]->updateCollisionData();
            kept.moved(cubes[i]);
            walked.moved(cubes[i]);
        }
        expectSameSearches("after the moves");
    }
}
