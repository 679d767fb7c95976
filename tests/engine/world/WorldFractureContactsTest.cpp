// A fracture body among other bodies, run through the world frame by frame:
// it is one moving body while its joints hold, so contacts with it must
// keep momentum, and it must rest on what carries it like any other body.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/PrivateWorld.h"
#include "support/BodyChecks.h"
#include "support/FractureTestBlock.h"

namespace {

using Mgc::MgcVector3;
using support::hullCube;

const double Frame = 1.0 / 24.0;

struct Motion {
    MgcVector3 momentum;
    double energy = 0.0;
};

// Linear momentum and kinetic energy of every body the world moves.
Motion motionOf(const PrivateWorld& world)
{
    Motion m;
    for (auto* node = world.getDynamicBodies().sentinel->next; node; node = node->next) {
        const HardBody* body = node->value;
        const RBDynamics& d = body->getDyn();
        m.momentum += d.velocity * body->getMass();
        m.energy += 0.5 * (d.velocity.Dot(d.velocity) * body->getMass() + d.angularMomentum.Dot(d.angularVelocity));
    }
    return m;
}

}  // namespace

// In zero gravity an unbreakable glued block struck by a projectile drives
// into loose cubes in front of it. The block is one body of the collision:
// whatever it pushes pushes it back, so the momentum of the whole scene
// stays the projectile's and no energy appears.
TEST(WorldFractureContacts, StruckBlockAmongLooseCubesKeepsMomentum)
{
    struct Case {
        int edge;        // cubes along each side of the block
        int looseCubes;  // loose cubes in front of the block's +x face
        double speed;
    };
    const Case cases[] = {{2, 4, 10.0}, {4, 4, 10.0}, {2, 4, 3.0}, {3, 2, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " x " << c.edge << " block, " << c.looseCubes << " cubes");
        FractureTestBlock block(c.edge, c.edge, c.edge, MgcVector3(0, 0, 0));
        block.body.setUnBreakable();
        const double middle = 0.5 * c.edge;
        std::unique_ptr<HullBody> projectile = hullCube(MgcVector3(-0.399, middle, middle), 6.0, 0.8);
        projectile->setVelocity(MgcVector3(c.speed, 0, 0));
        std::vector<std::unique_ptr<HullBody>> loose;
        for (int i = 0; i < c.looseCubes; ++i) {
            const double y = middle - 0.5 + (i % 2 == 0 ? -0.5 : 0.5);
            const double z = middle - 0.5 + (i / 2 == 0 ? -0.5 : 0.5);
            loose.push_back(hullCube(MgcVector3(c.edge + 0.5, y + 0.5, z + 0.5), 1.0));
        }

        PrivateWorld world;
        world.disableGravity();
        world.disableAirDamping();
        world.addBody(&block.body, 0);
        world.addBody(projectile.get(), 0);
        for (auto& cube : loose)
            world.addBody(cube.get(), 0);

        const Motion start = motionOf(world);
        double drift = 0.0;
        double energyGain = 0.0;
        for (int frame = 0; frame < 24; ++frame) {
            world.manageCollisions(Frame);
            world.step(Frame, nullptr);
            const Motion now = motionOf(world);
            drift = std::max(drift, (now.momentum - start.momentum).Length());
            energyGain = std::max(energyGain, now.energy - start.energy);
        }
        EXPECT_LT(drift, 1e-9 * start.momentum.x);
        EXPECT_LE(energyGain, 1e-9 * start.energy);
        // The strike reached the cubes through the block.
        for (auto& cube : loose)
            EXPECT_GT(cube->getDyn().velocity.x, 0.0);
        world.removeAllBodies();
    }
}
