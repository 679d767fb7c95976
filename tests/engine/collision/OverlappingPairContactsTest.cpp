// Two boxes that fall together while sunk into each other, high above
// anything resting (a floating pair: no pass reaches them from a resting
// body), as the upper boxes of a collapsing pile do.
//
// Their pair is found with the contacts of the overlap, but with constraint
// coupling on (the scenes' setting) a floating pair is only ordered by
// energy and never position-corrected, and with no approach along the
// normal the impulse resolution has nothing to do: the overlap stays until
// one of the boxes touches something resting. In a 200-box pile (seeds 1 to
// 6) the worst of these pairs stayed sunk 50 to 100 mm into each other for
// several substeps, their contacts dropped as not approaching. The test
// marked DISABLED shows it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SceneMeasures.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

constexpr double kSunk = 0.05;          // m, how far the upper box starts sunk into the lower one
constexpr double kHigh = 20.0;          // m, height of the lower box's centre: far above the ground
constexpr double kSubstep = 1.0 / 120;  // s, the demo's 24 frames of 5 substeps

struct FallingPair {
    const char* name;
    MgcMatrix3 rotation;  // both boxes
    MgcVector3 offset;    // of the upper box's centre across the lower one's top
};

const FallingPair kPairs[] = {
    {"upright, one above the other", support::identity(), MgcVector3(0.0, 0.0, 0.0)},
    {"upright, shifted across", support::identity(), MgcVector3(0.3, 0.0, -0.2)},
    {"both turned and tilted", support::rotationY(0.4) * support::rotationX(0.05), MgcVector3(0.1, 0.0, 0.1)},
};

// Two unit boxes of the scenes, the upper one sunk kSunk into the lower one
// along the lower one's vertical axis, both falling at 3 m/s.
struct FallingScene {
    SimScene scene;
    HardBody* lower = nullptr;
    HardBody* upper = nullptr;

    explicit FallingScene(const FallingPair& pair)
    {
        const MgcVector3 up = pair.rotation * MgcVector3(0.0, 1.0, 0.0);
        BoxSpec box;
        box.rotation = pair.rotation;
        box.velocity = MgcVector3(0.0, -3.0, 0.0);
        box.restitution = kBoxRestitution;
        box.friction = kBoxFriction;
        box.name = "lower";
        box.centre = MgcVector3(0.0, kHigh, 0.0);
        lower = scene.addBox(box);
        box.name = "upper";
        box.centre = box.centre + up * (1.0 - kSunk) + pair.rotation * pair.offset;
        upper = scene.addBox(box);
    }

    double overlap() const { return measureOverlaps(scene.bodies()).largestOverlap; }

    // The pair of the two boxes in contact after the last collision
    // management, or null.
    const ContactPair* pair() const
    {
        CollisionManager& manager = *static_cast<PrivateWorld*>(scene.world())->getCollisionManager();
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
            const ContactPair* p = node->value;
            if ((p->bodyA == lower && p->bodyB == upper) || (p->bodyA == upper && p->bodyB == lower))
                return p;
        }
        return nullptr;
    }
};

}  // namespace

// Detection finds the pair with the contacts of the overlap: the depth of
// the overlap, the normal along the boxes' common vertical axis, pointing
// from bodyB towards bodyA.
TEST(OverlappingPairContacts, BoxesFallingTogetherSunkIntoEachOtherGetTheContactsOfTheOverlap)
{
    for (const FallingPair& falling : kPairs) {
        SCOPED_TRACE(falling.name);
        FallingScene s(falling);
        ASSERT_TRUE(s.scene.isReady());
        ASSERT_NE(s.lower, nullptr);
        ASSERT_NE(s.upper, nullptr);
        EXPECT_NEAR(s.overlap(), kSunk, 1e-6);

        s.scene.world()->manageCollisions(kSubstep);
        const ContactPair* p = s.pair();
        ASSERT_NE(p, nullptr) << "the pair is in contact";
        ASSERT_GE(p->count, 1u);
        const MgcVector3 up = falling.rotation * MgcVector3(0.0, 1.0, 0.0);
        const MgcVector3 towardsA = p->bodyA == s.upper ? up : -up;
        for (uint32_t i = 0; i < p->count; ++i) {
            EXPECT_NEAR(p->depth[i], -kSunk, 1e-3) << "contact " << i;
            EXPECT_GT(p->normal[i].Dot(towardsA), 0.999) << "contact " << i;
        }
    }
}

// Still open: the overlap of a floating pair is never corrected, so the two
// boxes fall the whole way sunk into each other. Correcting floating pairs
// as they are found (in the floating-group pass of detection) pushes them
// apart within a few substeps.
TEST(OverlappingPairContacts, DISABLED_BoxesFallingTogetherSunkIntoEachOtherArePushedApart)
{
    for (const FallingPair& falling : kPairs) {
        SCOPED_TRACE(falling.name);
        FallingScene s(falling);
        ASSERT_TRUE(s.scene.isReady());
        ASSERT_NE(s.lower, nullptr);
        ASSERT_NE(s.upper, nullptr);
        // A tenth of a second: a fall of about 0.35 m, far from the ground.
        for (int k = 0; k < 12; ++k)
            runSubstep(*s.scene.world(), kSubstep);
        EXPECT_GT(s.lower->getDyn().position.y, kHigh - 1.0);
        EXPECT_LT(s.overlap(), 0.1 * kSunk);
    }
}
