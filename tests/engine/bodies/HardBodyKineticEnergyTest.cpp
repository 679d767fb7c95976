// The read-only kinetic energy gives, bit for bit, what computeEnergy
// returns, for hull bodies and fracture bodies, and stores nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "support/FractureTestBlock.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {
// The three parts are set independently, so the angular velocity need not fit the momentum and the
// body's inertia.
struct Motion {
    MgcVector3 velocity;
    MgcVector3 angularMomentum;
    MgcVector3 angularVelocity;
};

// The rows cover rest, ordinary values, components whose squares underflow (1e-160 squared is the
// subnormal 1e-320, 3e-170 squared is 0), large ones whose squares come near the top of the double
// range (1e151 squared is 1e302), and fractions that round in binary, where another order of
// operations could change the last bit.
const Motion kMotions[] = {
    {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    {{1.0, -2.0, 3.0}, {0.1, 0.2, -0.3}, {0.7, -0.4, 0.25}},
    {{1e-160, 3e-170, -2e-165}, {1e-300, 0.0, 0.0}, {1e-10, 0.0, 0.0}},
    {{1e150, -1e151, 3e149}, {1e100, 2e100, 3e100}, {-1e50, 1e49, 1e51}},
    {{0.1, 0.2, 0.3}, {-0.3, 0.2, -0.1}, {0.3, 0.1, 0.2}},
};

bool sameBits(double a, double b)
{
    // Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Sets the motion, asks both energies and checks that kineticEnergy leaves
// the stored parts as they were.
void expectSameEnergy(HardBody& body, const Motion& m, int row)
{
    body.dyn.velocity = m.velocity;
    body.dyn.angularMomentum = m.angularMomentum;
    body.dyn.angularVelocity = m.angularVelocity;
    // The rows do not produce these marker values, so a write by kineticEnergy would show.
    body.linearEnergy = -7.0;
    body.angularEnergy = -9.0;
    // The read-only call comes first, because computeEnergy overwrites the markers that the two
    // checks below rely on.
    const double readOnly = body.kineticEnergy();
    EXPECT_EQ(body.linearEnergy, -7.0) << row;
    EXPECT_EQ(body.angularEnergy, -9.0) << row;
    const double stored = body.computeEnergy();
    EXPECT_TRUE(sameBits(readOnly, stored)) << "row " << row << ": " << readOnly << " vs " << stored;
}
}  // namespace

TEST(HardBodyKineticEnergy, ReadOnlyEnergyIsComputeEnergyBitForBitWithoutStoring)
{
    std::unique_ptr<ZYKmesh> mesh(support::placedCube(MgcVector3(0.0, 0.5, 0.0), support::identity()));
    std::unique_ptr<HullBody> hull(createHullBody(mesh.get()));
    ASSERT_TRUE(hull);
    hull->setMass(2.5f);
    hull->init(MgcVector3(0.0, 0.5, 0.0), support::identity(), MgcVector3(1.0, 1.0, 1.0));
    FractureTestBlock block(2, 1, 1, MgcVector3(0.0, 0.0, 0.0));
    int row = 0;
    for (const Motion& m : kMotions) {
        expectSameEnergy(*hull, m, row);
        expectSameEnergy(block.body, m, row);
        ++row;
    }
    // A static body: the largest energy, nothing stored.
    hull->enableStatic();
    block.body.enableStatic();
    for (HardBody* body : {static_cast<HardBody*>(hull.get()), static_cast<HardBody*>(&block.body)}) {
        // For a static body computeEnergy stores nothing either, so the marker must outlive both
        // calls.
        body->linearEnergy = -7.0;
        EXPECT_EQ(body->kineticEnergy(), kHardBodyMaxEnergy);
        EXPECT_EQ(body->computeEnergy(), kHardBodyMaxEnergy);
        EXPECT_EQ(body->linearEnergy, -7.0);
    }
}
