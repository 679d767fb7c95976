// The kept neighbour lists hold each body once whatever order the lists
// numbered for the searches give the bodies: searches read through kept
// lists find what searches that walk the grid find and what a broad phase
// built afresh finds, sorted by place and each body once, on lattices whose
// spacing puts the boxes' faces at, just inside or just outside each other
// and at every position against the cells, near the origin and far from it.
// Also with faces exactly on each other, with bodies that every search
// tests (a body with no box, a cube too wide for the grid) numbered among
// the cubes, and with a twin lattice whose cells share the hash keys of the
// first's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/DetectScene.h"
#include "support/TestMeshes.h"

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
    double spacing;     // m between neighbouring centres; 0: faces exactly on each other
    // Besides the cubes, numbered among them: the ground (no box) and a
    // cube ten times as wide, too wide for the grid.
    bool unnarrowed = false;
    // Cells of a cube's box apart along x, if not 0, from a second lattice
    // like the first: 2^21 cells apart, their cells share hash keys.
    double twinCells = 0.0;
};

// Half the width of a unit cube's box centred at `c`, as the broad phase
// takes it: the bounding sphere widened by 4 mm and by 1e-9 of the
// farthest of the centre's coordinates and the radius.
double reachAt(const MgcVector3& c, double radius)
{
    const double far = std::max(std::max(std::fabs(c.x), std::fabs(c.y)), std::max(std::fabs(c.z), radius));
    return radius + 0.004 + 1e-9 * far;
}

// The centre of the body's bounding sphere.
MgcVector3 centreOf(HardBody* body)
{
    MgcVector3 centre;
    double radius = 0.0;
    body->getBSphere(centre, radius);
    return centre;
}

// The high face of the body's box along `axis`.
double highFace(HardBody* body, int axis, double radius)
{
    const MgcVector3 c = centreOf(body);
    return c[axis] + reachAt(c, radius);
}

// Moves the body along `axis`, a step of its position at a time, until its
// box's low face lies on `face` (or, with `beyond`, just beyond it). False
// when no step gets there.
bool putLowFace(HardBody* body, int axis, double face, double radius, bool beyond = false)
{
    // Near first (the widening depends on the centre), then a step at a time.
    for (int tries = 0; tries < 3; ++tries) {
        MgcVector3 c = centreOf(body);
        const double from = c[axis];
        c[axis] = face + reachAt(c, radius);
        MgcVector3 step(0.0, 0.0, 0.0);
        step[axis] = c[axis] - from;
        body->translate(step);
        body->updateCollisionData();
    }
    for (int tries = 0; tries < 64; ++tries) {
        const MgcVector3 c = centreOf(body);
        const double low = c[axis] - reachAt(c, radius);
        if (beyond ? low > face : low == face)
            return true;
        const double p = body->getDyn().position[axis];
        MgcVector3 step(0.0, 0.0, 0.0);
        step[axis] = std::nextafter(p, low < face || beyond ? std::numeric_limits<double>::infinity()
                                                            : -std::numeric_limits<double>::infinity()) -
                     p;
        body->translate(step);
        body->updateCollisionData();
    }
    return false;
}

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
    // Far above the origin, so that every cube of a layer has the same
    // box width and equal faces along x and z.
    {"faces on each other", MgcVector3(2.2, 1000.0, -0.2), 0.0},
    {"faces on each other, with bodies searched always", MgcVector3(2.2, 1000.0, -0.2), 0.0, true},
    {"with bodies searched always", MgcVector3(-4.3, 3.0, -7.1), 1.2, true},
    {"twin lattices sharing cell keys", MgcVector3(-0.7, 3.0, 0.4), 1.3, false, 2097152.0},
    {"twin lattices sharing cell keys, with bodies searched always", MgcVector3(-0.7, 3.0, 0.4), 0.9, true, 2097152.0},
};

// The cubes of a 5 x 3 x 5 lattice from `corner`, by layer, row and
// column. With no spacing, each cube's box has its low faces on the high
// faces of the boxes before it along each axis (the layer first: the
// height sets the widening of the box, the same then along x and z) where
// the rounding allows it; `touching` counts those faces.
std::vector<HardBody*> addLattice(DetectScene& scene, const SpacedLattice& lattice, const MgcVector3& corner,
                                  double radius, int* touching = nullptr)
{
    std::vector<HardBody*> cubes;
    const double step = lattice.spacing > 0.0 ? lattice.spacing : 2.0 * reachAt(corner, radius);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i) {
            for (int k = 0; k < 5; ++k) {
                HardBody* cube = scene.cube(corner + MgcVector3(step * i, step * j, step * k));
                if (lattice.spacing <= 0.0) {
                    const int index[3] = {i, j, k};
                    const size_t stride[3] = {5, 25, 1};
                    for (const int axis : {1, 0, 2}) {
                        if (index[axis] > 0) {
                            HardBody* before = cubes[cubes.size() - stride[axis]];
                            if (putLowFace(cube, axis, highFace(before, axis, radius), radius) && touching)
                                ++*touching;
                        }
                    }
                }
                cubes.push_back(cube);
            }
        }
    }
    return cubes;
}

}  // namespace

TEST(BroadPhaseListOrder, KeptListsFindWhatWalksFindInEveryListOrder)
{
    for (const SpacedLattice& lattice : kSpacedLattices) {
        // Outlives the scene, whose lists may name it.
        std::unique_ptr<HullBody> wide;
        DetectScene scene;
        std::vector<HardBody*> cubes;
        MgcVector3 probe;
        double radius = 0.0;
        scene.cube(lattice.corner)->getBSphere(probe, radius);
        scene.dynamicBodies.clear();
        if (lattice.twinCells == 0.0) {
            int touching = 0;
            cubes = addLattice(scene, lattice, lattice.corner, radius, &touching);
            // Of the 170 pairs of neighbours, those along y, z and most
            // along x.
            if (lattice.spacing <= 0.0) {
                EXPECT_GE(touching, 120) << lattice.name;
            }
        } else {
            // The lattices lie as far from the origin on either side, so
            // that their boxes are as wide, and a cell is as wide as a box
            // (the median one).
            MgcVector3 half(0.0, 0.0, 0.0);
            for (int i = 0; i < 3; ++i)
                half.x = 0.5 * lattice.twinCells * 2.0 * reachAt(lattice.corner + half, radius);
            cubes = addLattice(scene, lattice, lattice.corner - half, radius);
            for (HardBody* cube : addLattice(scene, lattice, lattice.corner + half, radius))
                cubes.push_back(cube);
        }
        if (lattice.unnarrowed) {
            std::unique_ptr<ZYKmesh> mesh(support::placedCube(lattice.corner, support::identity()));
            wide.reset(createHullBody(mesh.get()));
            wide->setMass(1.0f);
            wide->init(lattice.corner + MgcVector3(3.0, 1.0, 2.0), support::identity(), MgcVector3(10.0, 10.0, 10.0));
            scene.dynamicBodies.push(wide.get());
            cubes.insert(cubes.begin() + 7, wide.get());
            scene.dynamicBodies.push(scene.ground.get());
            cubes.insert(cubes.begin() + 21, scene.ground.get());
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
                    // Searched for are the bodies the broad phase narrows.
                    ASSERT_EQ(kept.narrows(x), walked.narrows(x)) << lattice.name << ", " << when;
                    ASSERT_EQ(kept.narrows(x), fresh.narrows(x)) << lattice.name << ", " << when;
                    if (!kept.narrows(x))
                        continue;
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
        const double spacing = lattice.spacing > 0.0 ? lattice.spacing : 2.0 * reachAt(lattice.corner, radius);
        for (size_t i = 0; i < cubes.size(); i += 4) {
            cubes[i]->translate(MgcVector3(0.6 * spacing, 0.0, -0.45 * spacing));
            cubes[i]->updateCollisionData();
            kept.moved(cubes[i]);
            walked.moved(cubes[i]);
        }
        expectSameSearches("after the moves");
    }
}

TEST(BroadPhaseListOrder, BoxesWhoseFacesLieOnEachOtherMeet)
{
    // The lattice of equal faces above is built on this: a cube whose box's
    // low face lies on another's high face is found, just beyond it not.
    for (int axis = 0; axis < 3; ++axis) {
        for (const bool beyond : {false, true}) {
            DetectScene scene;
            // Faces and centres within one binade along each axis, so
            // that a step of the centre is a step of the face.
            const MgcVector3 corner(2.2, 1000.0, -0.2);
            HardBody* first = scene.cube(corner);
            MgcVector3 centre;
            double radius = 0.0;
            first->getBSphere(centre, radius);
            MgcVector3 next = corner;
            next[axis] += 2.0 * reachAt(corner, radius);
            HardBody* second = scene.cube(next);
            ASSERT_TRUE(putLowFace(second, axis, highFace(first, axis, radius), radius, beyond)) << axis;
            BroadPhase walked;
            walked.keepsNeighbours = false;
            const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
            walked.build(lists, 2);
            walked.numberList(scene.dynamicBodies);
            const std::vector<HardBody*> found = foundBodies(walked.search(first, 0));
            EXPECT_EQ(found, beyond ? std::vector<HardBody*>{} : std::vector<HardBody*>{second}) << axis;
        }
    }
}
