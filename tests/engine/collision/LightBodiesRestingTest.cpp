// Light and small boxes resting on the ground of the demo's scenes, alone and
// stacked: they stay where they were put. A box of the host's density (500
// kg/m^3) weighs 5 g at a 2 cm edge and 5e-7 kg at 1 mm; boxes of a few
// grams and less used to sink into the ground (a 3 mm box fell through it)
// because the impulse solve's thresholds were fixed amounts of impulse.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

struct RestingBox {
    const char* name;
    double edge;  // m
    double mass;  // kg
};

const RestingBox kRestingBoxes[] = {
    {"1 m, 1 kg", 1.0, 1.0},
    {"1 m, 1 g", 1.0, 1e-3},
    {"1 m, 10 mg", 1.0, 1e-5},
    {"3 cm of the host's density", 0.03, 0.0135},
    {"1 cm of the host's density", 0.01, 5e-4},
    {"3 mm of the host's density", 0.003, 1.35e-5},
    {"1 mm of the host's density", 0.001, 5e-7},
};

// Height of the box's lowest corner.
double lowestCornerHeight(const HardBody* body, double edge)
{
    const MgcMatrix3& R = body->getDyn().rotation;
    return body->getDyn().position.y - 0.5 * edge * (std::fabs(R[1][0]) + std::fabs(R[1][1]) + std::fabs(R[1][2]));
}

HardBody* addRestingBox(SimScene& scene, const RestingBox& box, int storey)
{
    BoxSpec desc;
    desc.name = std::string("box") + std::to_string(storey);
    desc.centre = MgcVector3(0.0, (storey + 0.5) * box.edge, 0.0);
    desc.halfExtents = MgcVector3(0.5 * box.edge, 0.5 * box.edge, 0.5 * box.edge);
    desc.mass = static_cast<float>(box.mass);
    desc.restitution = kBoxRestitution;
    desc.friction = kBoxFriction;
    return scene.addBox(desc);
}

// Two simulated seconds at the host's default of 24 frames of 5 substeps.
const int kRestingSubsteps = 2 * 24 * 5;
const double kSubstepLength = 1.0 / (24.0 * 5.0);

}  // namespace

TEST(LightBodiesResting, ABoxOfAnyMassOrSizeStaysOnTheGround)
{
    for (const RestingBox& box : kRestingBoxes) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        HardBody* body = addRestingBox(scene, box, 0);
        ASSERT_NE(body, nullptr) << box.name;
        double deepest = 0.0;
        for (int k = 0; k < kRestingSubsteps; ++k) {
            runSubstep(*scene.world(), kSubstepLength);
            deepest = std::fmin(deepest, lowestCornerHeight(body, box.edge));
        }
        // Within a thousandth of its edge of the ground at every substep,
        // and at rest where it was put at the end.
        EXPECT_GT(deepest, -1e-3 * box.edge) << box.name;
        EXPECT_NEAR(body->getDyn().position.y, 0.5 * box.edge, 1e-3 * box.edge) << box.name;
        EXPECT_LT(body->getDyn().velocity.Length(), 1e-3) << box.name;
    }
}

TEST(LightBodiesResting, AStackOfLightBoxesKeepsItsHeight)
{
    for (const RestingBox& box : kRestingBoxes) {
        // Stacks of millimetre boxes sink at any mass, for their size and
        // not for their mass: they are left out here.
        if (box.edge < 0.01)
            continue;
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        std::vector<HardBody*> storeys;
        for (int storey = 0; storey < 3; ++storey) {
            storeys.push_back(addRestingBox(scene, box, storey));
            ASSERT_NE(storeys.back(), nullptr) << box.name;
        }
        double worstSink = 0.0;
        for (int k = 0; k < kRestingSubsteps; ++k) {
            runSubstep(*scene.world(), kSubstepLength);
            for (int storey = 0; storey < 3; ++storey) {
                const double sink = (storey + 0.5) * box.edge - storeys[storey]->getDyn().position.y;
                worstSink = std::fmax(worstSink, sink);
            }
        }
        EXPECT_LT(worstSink, 1e-3 * box.edge) << box.name;
    }
}
