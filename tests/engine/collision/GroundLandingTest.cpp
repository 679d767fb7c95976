// A box of the demo's pile that has not turned since it was made keeps the
// box the host fitted to it in world axes: its world box shares the ground
// slab's directions, with products of rounding size (about 1e-17) where the
// frames should give zeros. The box test of the pair must still find the
// overlap, or the ground contact is never made and the box falls through.
// The cases are boxes of the seeded pile (seed 1) at 3,000 and 10,000 boxes,
// each dropped alone from its start: a corner used to cross y = 0 after about
// 84 substeps and the box fell on for good. A third box of the pile, whose
// products part the boxes by the face axes alone, lands as it always did.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

struct LandingBox {
    const char* name;
    MgcVector3 centre;
    double rotation[9];  // rows
};

// Start poses of the pile's boxes, bit for bit.
const LandingBox kLandingBoxes[] = {
    {"box138 of 3000",
     MgcVector3(-0x1.4211301674ab8p+3, 0x1.0a4dada259a1cp+0, 0x1.013fcf1287d96p+2),
     {0x1.1f6f876b52984p-3, 0x1.afba69c38e9f1p-3, -0x1.ef4f184a17017p-1, -0x1.7857faf5c72aap-3, 0x1.ee688dd41e447p-1,
      0x1.7857faf5c72aap-3, 0x1.f21fe70c45137p-1, 0x1.37415f9bfb915p-3, 0x1.64e5134cd0e4ep-3}},
    {"box385 of 10000",
     MgcVector3(-0x1.cd0af95805f36p-1, 0x1.0299de22c623bp+0, 0x1.9de70aa037b4ap+3),
     {-0x1.05877af6ef48ep-1, 0x1.4b3d93e2ec931p-5, -0x1.b7ade582b8224p-1, -0x1.d5b0621b7c652p-4, 0x1.f93904e24d54cp-1,
      0x1.d5b0621b7c652p-4, 0x1.b43bb7f6632b8p-1, 0x1.41a17acabae94p-3, -0x1.ff6309a66273dp-2}},
    {"box6 of 1000",
     MgcVector3(0x1.10da31c394343p+0, 0x1.10e02d5e6ac12p+0, -0x1.2173d5bd1fcp+3),
     {-0x1.dc2d1c311471cp-1, 0x1.4ff2c9d361fd9p-5, -0x1.75f2ca3a20a26p-2, 0x1.27d30bacdcc05p-4, 0x1.fd5284fb522d9p-1,
      -0x1.27d30bacdcc05p-4, 0x1.70f5b7975101ap-2, -0x1.7f2808fe0884cp-4, -0x1.db33cd28adb5ap-1}},
};

// Height of the box's lowest corner (a unit cube).
double lowestCornerHeight(const HardBody* body)
{
    const MgcMatrix3& R = body->getDyn().rotation;
    return body->getDyn().position.y - 0.5 * (std::fabs(R[1][0]) + std::fabs(R[1][1]) + std::fabs(R[1][2]));
}

}  // namespace

TEST(GroundLandingTest, PileBoxesWhoseBoxesShareTheGroundsAxesLand)
{
    for (const LandingBox& box : kLandingBoxes) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        BoxSpec desc;
        desc.name = box.name;
        desc.centre = box.centre;
        const double* r = box.rotation;
        desc.rotation = MgcMatrix3(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
        desc.restitution = kBoxRestitution;
        desc.friction = kBoxFriction;
        HardBody* body = scene.addBox(desc);
        ASSERT_NE(body, nullptr) << box.name;

        // One simulated second at the pile's substeps: the box falls about
        // 0.4 m, lands and settles.
        const double dt = 1.0 / 300.0;
        double lowest = lowestCornerHeight(body);
        for (int k = 0; k < 300; ++k) {
            runSubstep(*scene.world(), dt);
            lowest = std::fmin(lowest, lowestCornerHeight(body));
        }
        // Penetration stays within about one substep of the landing speed
        // (2.7 m/s, 9 mm), and the box ends at rest
        // on the ground, not below it.
        EXPECT_GT(lowest, -0.03) << box.name;
        EXPECT_NEAR(lowestCornerHeight(body), 0.0, 0.01) << box.name;
        EXPECT_GT(body->getDyn().position.y, 0.4) << box.name;
        EXPECT_NEAR(body->getDyn().velocity.y, 0.0, 0.05) << box.name;
    }
}
