// Bodies of mixed sizes, whose grid boxes cover from one to several cells
// along each axis and start anywhere within a cell, on both sides of the
// origin: a broad phase kept from one build to the next (its lists found by
// walks of the grid, cell by cell), one whose searches always walk the grid
// and one built afresh every time find the same bodies, and every search
// finds each body whose bounding sphere the narrow phase's first test lets
// pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

// A small linear congruential generator (Knuth's MMIX constants): the same
// numbers on every platform.
struct Seeded {
    uint64_t state;

    double uniform(double lo, double hi)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

// Cubes of edge `scale` at seeded places in [-span, span]^3.
struct MixedScene {
    MixedScene(uint64_t seed, const std::vector<double>& scales, int count, double span) : random{seed}
    {
        for (int i = 0; i < count; ++i) {
            const double scale = scales[size_t(i) % scales.size()];
            const MgcVector3 at(random.uniform(-span, span), random.uniform(-span, span), random.uniform(-span, span));
            std::unique_ptr<ZYKmesh> mesh(support::placedCube(at, support::identity()));
            scene.cubes.emplace_back(createHullBody(mesh.get()));
            HullBody* body = scene.cubes.back().get();
            body->setMass(1.0f);
            body->init(at, support::identity(), MgcVector3(scale, scale, scale));
            body->saveDynamics();
            scene.dynamicBodies.push(body);
        }
        for (auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next)
            bodies.push_back(node->value);
    }

    void build(BroadPhase& broad)
    {
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        broad.build(lists, 2);
        broad.numberList(scene.dynamicBodies);
    }

    // Every third body by a hair, every third across cells, the rest stay.
    void move(double far)
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (i % 3 == 0)
                bodies[i]->translate(MgcVector3(0.002, -0.001, 0.003));
            else if (i % 3 == 1)
                bodies[i]->translate(
                    MgcVector3(random.uniform(-far, far), random.uniform(-far, far), random.uniform(-far, far)));
        }
    }

    Seeded random;
    DetectScene scene;
    std::vector<HardBody*> bodies;
};

// Whether the narrow phase's first test lets the bounding spheres of the
// two cubes pass (their centres are their positions).
bool spheresPass(const HardBody* a, const HardBody* b)
{
    const MgcVector3 d = a->getDyn().position - b->getDyn().position;
    const double reach = a->getInfo().radius + b->getInfo().radius;
    return d.Dot(d) - reach * reach < 1e-5;
}

bool contains(const std::vector<HardBody*>& found, const HardBody* body)
{
    for (const HardBody* f : found) {
        if (f == body)
            return true;
    }
    return false;
}

}  // namespace

TEST(BroadPhaseMixedSizes, KeptWalkingAndFreshBroadPhasesFindTheSameBodies)
{
    struct Case {
        uint64_t seed;
        std::vector<double> scales;
        int count;
        double span;
        double far;
    };
    const Case cases[] = {
        {1, {1.0}, 90, 4.0, 1.5},
        {2, {0.3, 1.0, 2.2}, 120, 6.0, 2.0},
        {3, {0.25, 0.6, 1.0, 1.7, 3.5}, 150, 7.0, 3.0},
        {4, {0.5, 4.0}, 80, 5.0, 6.0},
    };
    for (const Case& c : cases) {
        MixedScene mixed(c.seed, c.scales, c.count, c.span);
        BroadPhase kept;
        BroadPhase walking;
        walking.keepsNeighbours = false;
        for (int round = 0; round < 4; ++round) {
            mixed.build(kept);
            mixed.build(walking);
            BroadPhase fresh;
            mixed.build(fresh);
            const auto expected = support::searchEveryBody(fresh, mixed.bodies);
            EXPECT_EQ(support::searchEveryBody(kept, mixed.bodies), expected)
                << "seed " << c.seed << " round " << round;
            EXPECT_EQ(support::searchEveryBody(walking, mixed.bodies), expected)
                << "seed " << c.seed << " round " << round;

            // Searched from place 0, each body finds every other body
            // whose sphere passes with its own.
            std::vector<BroadPhase::Near> out;
            int32_t passing = 0;
            for (HardBody* body : mixed.bodies) {
                kept.searchInto(body, 0, out);
                std::vector<HardBody*> found;
                for (const BroadPhase::Near& n : out)
                    found.push_back(n.body);
                for (HardBody* other : mixed.bodies) {
                    if (other == body || !spheresPass(body, other))
                        continue;
                    ++passing;
                    EXPECT_TRUE(contains(found, other)) << "seed " << c.seed << " round " << round;
                }
            }
            EXPECT_GT(passing, 0) << "seed " << c.seed << " round " << round;
            mixed.move(c.far);
        }
    }
}
