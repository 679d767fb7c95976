/*
 * Checks the motion, inertia, bounds, joints and mesh placement that the body base class gives its
 * kinds, using a plain box body. A step runs in a fixed order: saveDynamics copies dyn into
 * lastDyn, forces are gathered, integrateVelocities turns them into velocity and angular momentum,
 * and integratePositions moves the pose with the average of the step-start and the new velocity.
 * Torques change the angular momentum, and the angular velocity follows from it through the
 * inverse world tensor. Many tests write fields directly and then call the update that has to pick
 * them up, often comparing the results bit for bit.
 */
#include "engine/bodies/PrivateHardBody.h"

#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"

#include <gtest/gtest.h>

#include "support/BodyChecks.h"
#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using Mgc::Quaternion;

namespace {
using support::sameBits;
using support::sameComponents;

// The axis must have length 1, as (0, 0.6, 0.8) has; a positive angle turns counter-clockwise
// about it.
MgcMatrix3 rotationAboutUnit(const MgcVector3& axis, double angle)
{
    MgcMatrix3 m;
    m.FromAxisAngle(axis, angle);
    return m;
}

void expectMatrixNear(const MgcMatrix3& a, const MgcMatrix3& b, double tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << r << "," << c;
}

// A body of the given kind placed at `position` with `rotation`, unit scale.
struct Body : BoxTestBody {
    explicit Body(eHBodyType kind = eHBodyType::PhantomBody, const MgcVector3& extents = MgcVector3(1.0, 2.0, 3.0),
                  double mass = 1.0, const MgcVector3& position = MgcVector3(0.0, 0.0, 0.0),
                  const MgcMatrix3& rotation = support::identity())
        : BoxTestBody(kind, extents, mass)
    {
        // init comes after the base constructor has set extents and mass, and gives the body its
        // rotation; without it a new body's rotation is a zero matrix.
        init(position, rotation, MgcVector3(1.0, 1.0, 1.0));
    }

    // One world step of a single internal pass, as the world drives it.
    void step(double h, const MgcVector3& force, bool damping = false)
    {
        // saveDynamics goes first because integratePositions averages against the velocity it
        // stores. The clears keep the last step's force and torque from adding to this one's.
        saveDynamics();
        clearDynForces();
        clearDynTorques();
        addDynForces(force);
        integrateVelocities(h, damping);
        integratePositions(h);
    }
};

}  // namespace

TEST(PrivateHardBodyTest, ConstantForceFallMatchesTheClosedForm)
{
    // Gravity 10 on a 2 kg body for 300 steps of 1/300 s: the trapezoidal
    // rule is exact for constant acceleration.
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 1.0, 1.0), 2.0);
    const double h = 1.0 / 300.0;
    for (int i = 0; i < 300; ++i) {
        // The force is the weight, -10 * 2 = -20, so the acceleration is -10 whatever the mass.
        // After 300 steps, one second, y = -10 / 2 = -5 and the velocity is -10.
        body.step(h, MgcVector3(0.0, -10.0 * 2.0, 0.0));
    }
    EXPECT_NEAR(body.dyn.position.y, -5.0, 1e-9);
    EXPECT_NEAR(body.dyn.velocity.y, -10.0, 1e-9);
    EXPECT_EQ(body.dyn.position.x, 0.0);
    EXPECT_TRUE(sameComponents(body.dyn.committedPosition, body.dyn.position));
}

// A body without spin whose angular momentum holds through the step keeps
// its orientation and rotation bit for bit, whatever the momentum (signed
// zeros and infinities among them); a torque in the step, or a spin, turns
// it.
TEST(PrivateHardBodyTest, TurnsOnlyWithASpinOrAChangeOfAngularMomentum)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        MgcVector3 spin;
        MgcVector3 momentum;
        MgcVector3 momentumChange;  // added after the step start
        bool turns;
    };
    // The first four have no spin and an unchanged momentum. In the one with infinities, a test by
    // subtraction would give inf - inf = NaN and see a change where there is none. In the sixth
    // the momentum goes from 1 to -1, so the two sum to zero, yet the body must turn. The last has
    // a spin without a matching momentum, which is enough to turn it.
    const Case cases[] = {
        {MgcVector3(0.0, 0.0, 0.0), MgcVector3(0.0, 0.0, 0.0), MgcVector3(0.0, 0.0, 0.0), false},
        {MgcVector3(-0.0, 0.0, -0.0), MgcVector3(-0.0, -0.0, 0.0), MgcVector3(0.0, 0.0, 0.0), false},
        {MgcVector3(0.0, -0.0, 0.0), MgcVector3(2.0, -3.0, 0.5), MgcVector3(0.0, 0.0, 0.0), false},
        {MgcVector3(0.0, 0.0, 0.0), MgcVector3(inf, 1.0, -inf), MgcVector3(0.0, 0.0, 0.0), false},
        {MgcVector3(0.0, 0.0, 0.0), MgcVector3(0.0, 0.0, 0.0), MgcVector3(0.0, 0.0, 5.0), true},
        {MgcVector3(0.0, 0.0, 0.0), MgcVector3(1.0, 0.0, 0.0), MgcVector3(-2.0, 0.0, 0.0), true},
        {MgcVector3(0.0, 3.0, 0.0), MgcVector3(0.0, 0.0, 0.0), MgcVector3(0.0, 0.0, 0.0), true},
    };
    for (const Case& c : cases) {
        Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 1.0, MgcVector3(0.0, 0.0, 0.0),
                  rotationAboutUnit(MgcVector3(0.6, 0.8, 0.0), 0.7));
        // Written directly, so spin and momentum need not agree, and before saveDynamics, so that
        // both count as the step start.
        body.dyn.angularVelocity = c.spin;
        body.dyn.angularMomentum = c.momentum;
        body.saveDynamics();
        // Added after the save: lastDyn keeps the old momentum, and the difference acts like a
        // torque within the step.
        body.dyn.angularMomentum += c.momentumChange;
        const Quaternion orientation = body.dyn.orientation;
        const MgcMatrix3 rotation = body.dyn.rotation;
        body.integratePositions(0.1);
        const bool kept = std::memcmp(&orientation, &body.dyn.orientation, sizeof orientation) == 0 &&
                          std::memcmp(&rotation, &body.dyn.rotation, sizeof rotation) == 0;
        EXPECT_EQ(!kept, c.turns) << c.spin.y << " " << c.momentum.x << " " << c.momentumChange.z;
        EXPECT_EQ(std::memcmp(&body.dyn.committedOrientation, &body.dyn.orientation, sizeof orientation), 0);
    }
}

TEST(PrivateHardBodyTest, PassesWithinOneWorldStepAverageAgainstTheStepStartVelocity)
{
    // Two passes after one saveDynamics: x = h/2 (0 + g h) + h/2 (0 + 2 g h) = 1.5 g h^2.
    Body body;
    const double h = 0.01;
    const double g = -10.0;
    // Saved once for both passes, so the second also averages with the start velocity 0. The
    // position adds up over the passes: with g = -10 and h = 0.01 the first adds -0.0005 and the
    // second -0.001, in all -0.0015.
    body.saveDynamics();
    for (int pass = 0; pass < 2; ++pass) {
        body.clearDynForces();
        body.addDynForces(MgcVector3(0.0, g, 0.0));
        body.integrateVelocities(h, false);
        body.integratePositions(h);
    }
    EXPECT_NEAR(body.dyn.velocity.y, 2.0 * g * h, 1e-15);
    EXPECT_NEAR(body.dyn.position.y, 1.5 * g * h * h, 1e-15);
}

// The motion the damping tests start from, and its velocities integrated
// over dt with the given linear and angular damping coefficients.
const MgcVector3 kDampedVelocity(2.0, -4.0, 6.0);
const MgcVector3 kDampedMomentum(0.3, 0.6, -0.9);

// The body gets no force, so what integrateVelocities changes is the damping's doing. The momentum
// is set directly, and the integration derives the angular velocity from it.
template <typename B>
void integrateDamped(B& body, double linear, double angular, double dt, bool damping)
{
    body.setAirDampingCoeff(linear);
    body.setAirDampingCoeff2(angular);
    body.setVelocity(kDampedVelocity);
    body.dyn.angularMomentum = kDampedMomentum;
    body.integrateVelocities(dt, damping);
}

// The factor is (1 - coefficient)^(100 * dt): 0.5 over 0.02 s gives 0.5^2 = 0.25, and over 1/300 s
// the cube root of 0.5, so three short steps damp like one of 0.01 s. With damping off the
// coefficient has no effect.
TEST(PrivateHardBodyTest, AirDampingIsAFactorPerHundredthOfASecond)
{
    struct Case {
        double coefficient;
        double dt;
        bool damping;
        double factor;
    };
    const Case cases[] = {
        {0.5, 0.01, true, 0.5},  {0.5, 1.0 / 300.0, true, std::cbrt(0.5)},
        {0.5, 0.02, true, 0.25}, {0.0, 0.01, true, 1.0},
        {0.5, 0.01, false, 1.0}, {1.0, 0.01, true, 0.0},
        {1.5, 0.01, true, 0.0},  // beyond 1: stops like 1 instead of a NaN factor
    };
    for (const Case& c : cases) {
        Body body;
        const MgcVector3& v = kDampedVelocity;
        const MgcVector3& L = kDampedMomentum;
        integrateDamped(body, c.coefficient, c.coefficient, c.dt, c.damping);
        SCOPED_TRACE(testing::Message() << c.coefficient << " over " << c.dt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(body.dyn.velocity[i], v[i] * c.factor, 1e-15 * std::fabs(v[i]));
            EXPECT_NEAR(body.dyn.angularMomentum[i], L[i] * c.factor, 1e-15 * std::fabs(L[i]));
        }
        // Multiplying by 1 or 0.5 loses no bits here, so these cases must match exactly; the cube
        // root needs the tolerance above.
        if (c.factor == 1.0 || c.factor == 0.5) {
            EXPECT_TRUE(sameComponents(body.dyn.velocity, v * c.factor));  // exact
        }
        EXPECT_TRUE(sameComponents(body.dyn.angularVelocity, body.dyn.invWorldInertia * body.dyn.angularMomentum));
    }
}

// The velocity takes the linear coefficient's factor and the angular
// momentum the angular one's, each bit for bit the power worked out afresh,
// whether the two coefficients are equal, differ, or differ only in the sign
// of a zero, and whatever was damped before.
TEST(PrivateHardBodyTest, EachMotionIsDampedByItsOwnCoefficient)
{
    // Clamped at 0 because pow of a negative base with a fractional exponent is NaN: a coefficient
    // of 1.5 gives -0.5, and at 1/300 s the exponent is 1/3.
    const auto fresh = [](double coefficient, double dt) {
        return std::pow(std::max(1.0 - coefficient, 0.0), 100.0 * dt);
    };
    // Pairs with equal coefficients could share one power; those that differ must not. 0.5 and
    // 0.25 over 0.01 s give 0.5 for the velocity and 0.75 for the momentum. A zero of either sign
    // gives 1 - 0 = 1, so the factor is 1, and a dt of 0 also gives 1.
    const struct {
        double linear;
        double angular;
        double dt;
    } cases[] = {
        {0.5, 0.5, 0.01},  {0.5, 0.25, 0.01},       {0.25, 0.5, 1.0 / 300.0}, {0.0, -0.0, 1.0 / 300.0},
        {-0.0, 0.0, 0.02}, {0.1, 0.1, 1.0 / 300.0}, {1.5, 0.2, 0.01},         {0.2, 1.5, 0.01},
        {0.3, 0.3, 0.0},   {0.3, 0.7, 0.25},        {0.7, 0.3, 0.25},         {0.3, 0.3, 1.0 / 300.0},
    };
    for (const auto& c : cases) {
        Body body;
        const MgcVector3& v = kDampedVelocity;
        const MgcVector3& L = kDampedMomentum;
        integrateDamped(body, c.linear, c.angular, c.dt, true);
        SCOPED_TRACE(testing::Message() << c.linear << " and " << c.angular << " over " << c.dt);
        EXPECT_TRUE(sameComponents(body.dyn.velocity, v * fresh(c.linear, c.dt)));
        EXPECT_TRUE(sameComponents(body.dyn.angularMomentum, L * fresh(c.angular, c.dt)));
    }
}

// The internal and external forces sum to (8, 4, 0); over 0.5 s on mass 4 that is (1, 0.5, 0). The
// torques sum to (1, 0, 2) and add (0.5, 0, 1) to the angular momentum, with no mass or inertia in
// between.
TEST(PrivateHardBodyTest, VelocityIntegrationAddsInternalAndExternalForces)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 4.0);
    body.addDynForces(MgcVector3(8.0, 0.0, 0.0));
    body.applyExternalForce(MgcVector3(0.0, 4.0, 0.0));
    body.addDynTorques(MgcVector3(0.0, 0.0, 2.0));
    body.applyExternalTorque(MgcVector3(1.0, 0.0, 0.0));
    body.integrateVelocities(0.5, false);
    EXPECT_TRUE(sameComponents(body.dyn.velocity, MgcVector3(1.0, 0.5, 0.0)));
    EXPECT_TRUE(sameComponents(body.dyn.angularMomentum, MgcVector3(0.5, 0.0, 1.0)));
}

// At 2 pi rad/s, 300 steps of 1/300 s make one full turn, so the body must end as it began.
TEST(PrivateHardBodyTest, SpinAboutAPrincipalAxisReturnsToTheStartRotation)
{
    const MgcMatrix3 starts[] = {
        support::identity(),
        rotationAboutUnit(MgcVector3(1.0, 0.0, 0.0), 0.3),
        rotationAboutUnit(MgcVector3(0.0, 0.6, 0.8), 2.0),
    };
    for (int principal = 0; principal < 3; ++principal) {
        for (const MgcMatrix3& start : starts) {
            Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 1.5, MgcVector3(0.0, 0.0, 0.0), start);
            // A column of the start rotation is a principal axis in world space. About it momentum
            // and spin are parallel, so the axis stays put and the spin does not wobble.
            const MgcVector3 axis = start.GetColumn(principal);
            body.setAngularVelocity(axis * (2.0 * zyk::kPi));
            // setAngularVelocity has set the matching momentum. With coefficients of 0 the damping
            // factor is 1 and no torque acts, so it must stay equal through the steps.
            const MgcVector3 L = body.dyn.angularMomentum;
            const double h = 1.0 / 300.0;
            for (int i = 0; i < 300; ++i) {
                body.step(h, MgcVector3(0.0, 0.0, 0.0), true);  // damping on, coefficients 0
                // Steps count from 0, so 74 is the 75th: 75 / 300 * 2 pi = pi / 2. A turn in the
                // wrong direction would pass the full-turn check but not this one.
                if (i == 74) {
                    // A quarter turn after 75 steps, counter-clockwise about the axis.
                    expectMatrixNear(body.dyn.rotation, rotationAboutUnit(axis, zyk::kPi / 2.0) * start, 1e-9);
                }
                ASSERT_TRUE(sameComponents(body.dyn.angularMomentum, L)) << "step " << i;
            }
            SCOPED_TRACE(principal);
            expectMatrixNear(body.dyn.rotation, start, 1e-9);
            EXPECT_NEAR(body.dyn.orientation.Length(), 1.0, 1e-12);
        }
    }
}

TEST(PrivateHardBodyTest, NoSpinLeavesTheOrientationBitIdentical)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 1.0, MgcVector3(1.0, 1.0, 1.0),
              rotationAboutUnit(MgcVector3(0.0, 1.0, 0.0), 0.7));
    const Quaternion q = body.dyn.orientation;
    const MgcMatrix3 R = body.dyn.rotation;
    // Spoiled on purpose, so that the last check shows the step wrote the committed orientation
    // even though nothing turned.
    body.dyn.committedOrientation = Quaternion(0.0, 0.0, 0.0, 0.0);
    body.step(1.0 / 300.0, MgcVector3(0.0, -9.8, 0.0));
    EXPECT_TRUE(body.dyn.orientation == q);
    EXPECT_EQ(body.dyn.rotation, R);
    EXPECT_TRUE(body.dyn.committedOrientation == q);
}

TEST(PrivateHardBodyTest, StaticBodyIsNeitherMovedNorFinite)
{
    Body body;
    body.enableStatic();
    body.setVelocity(MgcVector3(1.0, 0.0, 0.0));
    body.dyn.angularVelocity = MgcVector3(0.0, 5.0, 0.0);
    body.linearEnergy = 7.0;
    const RBDynamics before = body.dyn;
    body.saveDynamics();
    body.integratePositions(0.1);
    EXPECT_TRUE(sameBits(body.dyn, before));
    EXPECT_EQ(body.computeEnergy(), 3.4028234663852886e38);
    EXPECT_EQ(body.linearEnergy, 7.0);  // untouched
}

// No factor of one half is applied: m * v^2 = 2 * 9 = 18, and Izz = 2 / 12 * (1 + 4) = 0.833 times
// 4 is 3.333, in all 21.333.
TEST(PrivateHardBodyTest, EnergyIsTwiceTheKineticEnergy)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 2.0);
    body.setVelocity(MgcVector3(1.0, 2.0, 2.0));         // |v|^2 = 9
    body.setAngularVelocity(MgcVector3(0.0, 0.0, 2.0));  // Izz = 2/12 * 5
    const double izz = 2.0 / 12.0 * 5.0;
    EXPECT_NEAR(body.computeEnergy(), 2.0 * 9.0 + izz * 4.0, 1e-14);
    EXPECT_EQ(body.linearEnergy, 18.0);
    EXPECT_NEAR(body.angularEnergy, izz * 4.0, 1e-14);
}

// The shift is judged by its squared length: 0.01 gives 1e-4 and counts, 0.001 gives 1e-6 and does
// not. A turn of 0.01 rad counts, one of 1e-6 does not.
TEST(PrivateHardBodyTest, HasMovedComparesWithTheStepStart)
{
    struct Case {
        bool active;
        MgcVector3 shift;
        double turn;
        bool moved;
    };
    const Case cases[] = {
        {true, {0.0, 0.0, 0.0}, 0.0, false},   {true, {0.01, 0.0, 0.0}, 0.0, true},  // squared 1e-4
        {true, {0.001, 0.0, 0.0}, 0.0, false},                                       // squared 1e-6
        {true, {0.0, 0.0, 0.0}, 0.01, true},   {true, {0.0, 0.0, 0.0}, 1e-6, false},
        {false, {1.0, 0.0, 0.0}, 1.0, false},  // inactive bodies never move
    };
    for (const Case& c : cases) {
        Body body;
        body.saveDynamics();
        body.setPosition(c.shift);
        body.setOrientation(rotationAboutUnit(MgcVector3(0.0, 0.0, 1.0), c.turn));
        if (!c.active)
            body.deActivate();
        EXPECT_EQ(body.hasMoved(), c.moved) << c.shift.x << " " << c.turn;
    }
}

// An animated mesh can change shape while the pose stands still, so its flag alone makes the body
// count as moved. Being inactive still wins over it.
TEST(PrivateHardBodyTest, KeyedBodyWithAnAnimatedMeshHasAlwaysMoved)
{
    Body body;
    body.mesh = allocateMesh(1, 1);  // the body owns and frees its mesh
    body.saveDynamics();
    ZYKmesh* world = body.getWorldMesh();
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(body.hasMoved());
    world->animated = 1;
    EXPECT_TRUE(body.hasMoved());
    body.deActivate();
    EXPECT_FALSE(body.hasMoved());  // inactive bodies never move
}

// The region runs from the step-start position to the current one. With 0, a target 0.5 back from
// 1 is inside and kept, while 1.5 goes back to 1. With 0.1, an overshoot of 0.05 is kept but one
// of 0.2 is taken back to 1, not to 1.1; the coordinates are judged one by one. With 1.0 the whole
// displacement applies.
TEST(PrivateHardBodyTest, ExtractionStaysNearTheRegionSweptInTheStep)
{
    struct Case {
        double coefficient;
        MgcVector3 displacement;
        MgcVector3 expected;
    };
    // Swept box: x in [0, 1], y = z = 0; the body ends the step at (1, 0, 0).
    const Case cases[] = {
        {0.0, {-0.5, 0.0, 0.0}, {0.5, 0.0, 0.0}},     {0.0, {0.5, 0.3, 0.0}, {1.0, 0.0, 0.0}},
        {0.1, {0.05, 0.05, -0.2}, {1.05, 0.05, 0.0}}, {0.1, {0.2, -0.05, 0.0}, {1.0, -0.05, 0.0}},
        {1.0, {5.0, 5.0, 5.0}, {6.0, 5.0, 5.0}},
    };
    for (const Case& c : cases) {
        Body body;
        body.setExtractionCoeff(c.coefficient);
        body.saveDynamics();
        body.setPosition(MgcVector3(1.0, 0.0, 0.0));
        body.updateCollisionData();
        // Raises the flag so the last check can see applyExtraction lower it: the placed data no
        // longer fit the new position.
        body.enableWorldUpdate();
        body.applyExtraction(c.displacement, MgcVector3(0.0, 0.0, 0.0));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(body.dyn.position[i], c.expected[i], 1e-15);
        EXPECT_FALSE(body.isWorldModified());
    }
}

// From 0.2 a turn of -0.1 ends at 0.1, inside the step's range, and is kept. One of -0.3 would end
// at -0.1, before the step's start, and stops at 0. The tiny 1e-7 leaves the angle at 0.2.
TEST(PrivateHardBodyTest, ExtractionRotationIsKeptBetweenTheStepsOrientations)
{
    const MgcVector3 z(0.0, 0.0, 1.0);
    struct Case {
        double turn;
        double expectedAngle;
    };
    // The step turned the body from 0 to 0.2 rad about z.
    const Case cases[] = {{-0.1, 0.1}, {-0.3, 0.0}, {1e-7, 0.2}};
    for (const Case& c : cases) {
        Body body;
        body.saveDynamics();
        body.setOrientation(rotationAboutUnit(z, 0.2));
        body.updateWorldInertia();
        // The rotation argument is an angular impulse: turn = I_world^-1 * argument.
        body.applyExtraction(MgcVector3(0.0, 0.0, 0.0), body.dyn.worldInertia * (z * c.turn));
        expectMatrixNear(body.dyn.rotation, rotationAboutUnit(z, c.expectedAngle), 1e-12);
    }
}

// The axis follows the longest extent, which is also the length; the radius is the larger of the
// other two, so (4, 1, 2) gives axis x, length 4 and radius 2.
TEST(PrivateHardBodyTest, CapsuleOfABoxFollowsItsLongestLocalExtent)
{
    struct Case {
        MgcVector3 extents;
        int axis;
        double length;
        double radius;
    };
    const Case cases[] = {
        {{1.0, 3.0, 2.0}, 1, 3.0, 2.0},
        {{1.0, 2.0, 3.0}, 2, 3.0, 2.0},
        {{4.0, 1.0, 2.0}, 0, 4.0, 2.0},
        {{2.0, 2.0, 2.0}, 2, 2.0, 2.0},  // ties go to z
    };
    const MgcMatrix3 R = rotationAboutUnit(MgcVector3(0.0, 0.0, 1.0), zyk::kPi / 2.0);
    for (const Case& c : cases) {
        Body body(eHBodyType::HullBody, c.extents, 1.0, MgcVector3(1.0, 2.0, 3.0), R);
        const ZYKcapsule& cap = body.getCapsule(true);
        EXPECT_NEAR(cap.length, c.length, 1e-15);
        EXPECT_NEAR(cap.radius, c.radius, 1e-15);
        const MgcVector3 axis = R.GetColumn(c.axis);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(cap.axis[i], axis[i], 1e-15);
        EXPECT_TRUE(sameComponents(cap.center, MgcVector3(1.0, 2.0, 3.0)));
    }
}

// The local centre is scaled, then rotated, then moved: (1, 0, 0) becomes (2, 0, 0), (0, 2, 0) and
// (1, 4, 3). The box stores half sizes after scaling: 1 * 2 / 2 = 1, 2 / 2 = 1 and 3 / 2 = 1.5.
TEST(PrivateHardBodyTest, WorldBoxUsesPoseFrameAndScaledExtents)
{
    Body body(eHBodyType::HullBody, MgcVector3(1.0, 2.0, 3.0), 1.0, MgcVector3(1.0, 2.0, 3.0),
              rotationAboutUnit(MgcVector3(0.0, 0.0, 1.0), zyk::kPi / 2.0));
    body.info.localCentre = MgcVector3(1.0, 0.0, 0.0);
    body.info.scale = MgcVector3(2.0, 1.0, 1.0);
    const ZYKbox& box = body.computeBbox();
    EXPECT_NEAR(box.center.x, 1.0, 1e-15);
    EXPECT_NEAR(box.center.y, 4.0, 1e-15);
    EXPECT_EQ(box.extents[0], 1.0);
    EXPECT_EQ(box.extents[1], 1.0);
    EXPECT_EQ(box.extents[2], 1.5);
    expectMatrixNear(box.axes, body.dyn.rotation, 0.0);
    // computeBbox returns the body's stored box by reference, so a held reference changes with the
    // next call.
    EXPECT_EQ(&box, &body.getBbox());
}

// updateCollisionData leaves the flag down for a phantom and raises it for the other four kinds. A
// move then lowers it, since the world data are those of the old pose.
TEST(PrivateHardBodyTest, CollisionDataFlagDependsOnTheKind)
{
    struct Case {
        eHBodyType kind;
        bool flagged;
    };
    const Case cases[] = {
        {eHBodyType::PhantomBody, false}, {eHBodyType::CapsuleBody, true},    {eHBodyType::HullBody, true},
        {eHBodyType::TriMeshBody, true},  {eHBodyType::ZykCrackerBody, true},
    };
    for (const Case& c : cases) {
        Body body(c.kind);
        body.disableWorldUpdate();
        body.updateCollisionData();
        EXPECT_EQ(body.isWorldModified(), c.flagged) << int(c.kind);
        body.translate(MgcVector3(1.0, 0.0, 0.0));
        EXPECT_FALSE(body.isWorldModified());
    }
}

// Volume 1 * 2 * 3 = 6 with mass 6 is density 1; doubling x makes volume and mass 12. The hull and
// triangle mesh kinds take half the full diagonal of (2, 2, 3), about 2.06; the capsule and
// cracker kinds use just 2 and 3, about 1.80.
TEST(PrivateHardBodyTest, ScaleChangesMassAtConstantDensityAndRadiusByKind)
{
    struct Case {
        eHBodyType kind;
        double radius;
    };
    const MgcVector3 s(2.0, 1.0, 1.0);  // scaled extents (2, 2, 3)
    const Case cases[] = {
        {eHBodyType::PhantomBody, 0.25},  // unchanged
        {eHBodyType::CapsuleBody, 0.5 * std::sqrt(4.0 + 9.0)},
        {eHBodyType::ZykCrackerBody, 0.5 * std::sqrt(4.0 + 9.0)},
        {eHBodyType::HullBody, 0.5 * std::sqrt(4.0 + 4.0 + 9.0)},
        {eHBodyType::TriMeshBody, 0.5 * std::sqrt(4.0 + 4.0 + 9.0)},
    };
    for (const Case& c : cases) {
        Body body(c.kind, MgcVector3(1.0, 2.0, 3.0), 6.0);  // density 1
        // A value none of the formulas here gives, so an untouched radius can be told from a
        // recomputed one.
        body.info.radius = 0.25;
        const int before = body.inertiaComputations;
        body.setScale(s);
        EXPECT_EQ(body.getMass(), 12.0) << int(c.kind);
        EXPECT_EQ(body.inertiaComputations, before + 1);
        EXPECT_TRUE(sameComponents(body.info.scale, s));
        EXPECT_NEAR(body.info.radius, c.radius, 1e-15) << int(c.kind);
    }
}

// Mass is rescaled by volume, so a flat body would have density 5 / 0, and a scale of 0 would
// bring the mass to 0 and its inverse to infinity. Both cases must keep the mass.
TEST(PrivateHardBodyTest, ScaleOfABodyWithoutVolumeKeepsItsMass)
{
    Body body(eHBodyType::HullBody, MgcVector3(1.0, 0.0, 3.0), 5.0);
    body.setScale(MgcVector3(2.0, 2.0, 2.0));
    EXPECT_EQ(body.getMass(), 5.0);
    EXPECT_TRUE(std::isfinite(body.dyn.invMass));
    Body flat(eHBodyType::HullBody, MgcVector3(1.0, 2.0, 3.0), 5.0);
    flat.setScale(MgcVector3(1.0, 0.0, 1.0));
    EXPECT_EQ(flat.getMass(), 5.0);
}

TEST(PrivateHardBodyTest, MassMustBePositiveAndFinite)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 1.0, 1.0), 1.0);
    body.setMass(4.0f);
    EXPECT_EQ(body.dyn.invMass, 0.25);
    const int before = body.inertiaComputations;
    // A NaN compares false with 0, so a check for mass <= 0 would let it through. A refused mass
    // must leave the inverse mass and the inertia alone.
    for (float bad : {0.0f, -2.0f, std::nanf(""), INFINITY}) {
        body.setMass(bad);
        EXPECT_EQ(body.dyn.invMass, 0.25);
    }
    EXPECT_EQ(body.inertiaComputations, before);
}

// a takes the matrix and b the quaternion of the same rotation. The setter also writes the
// committed orientation, lowers the world flag and rebuilds the world tensors.
TEST(PrivateHardBodyTest, OrientationSettersAgreeAndRebuildTheInertia)
{
    const MgcMatrix3 R = rotationAboutUnit(MgcVector3(0.0, 0.6, 0.8), 1.1);
    Body a;
    Body b;
    a.setAngularVelocity(MgcVector3(1.0, 0.0, 0.0));
    // setOrientation rebuilds the tensors but leaves the angular velocity that went with the old
    // ones; updateWorldInertia is the call that derives it afresh.
    const MgcVector3 w = a.dyn.angularVelocity;
    a.enableWorldUpdate();
    a.setOrientation(R);
    Quaternion q;
    q.FromRotationMatrix(R);
    b.setOrientation(q);
    expectMatrixNear(a.dyn.rotation, b.dyn.rotation, 1e-15);
    EXPECT_FALSE(a.isWorldModified());
    EXPECT_TRUE(a.dyn.committedOrientation == a.dyn.orientation);
    EXPECT_TRUE(sameComponents(a.dyn.angularVelocity, w));  // not re-derived
    expectMatrixNear(a.dyn.worldInertia, (R * a.localInertia) * R.Transpose(), 1e-15);
    expectMatrixNear(a.dyn.worldInertia * a.dyn.invWorldInertia, support::identity(), 1e-14);
}

// The world tensors are R L R^T, bit for bit as (R * L) * R.Transpose()
// gives them (signed zeros included), for full and diagonal tensors.
TEST(PrivateHardBodyTest, WorldInertiaIsTheRotatedTensorBitForBit)
{
    // Symmetric, as an inertia tensor is, with -0.0 entries, whose sign can be lost if terms are
    // left out or added in another order.
    const MgcMatrix3 full(2.5, -0.3, 0.125, -0.3, 1.75, -0.0, 0.125, -0.0, 3.0);
    const MgcMatrix3 diagonal(1.0 / 3.0, 0.0, 0.0, 0.0, 0.7, -0.0, 0.0, 0.0, 1e-3);
    const MgcMatrix3 rotations[] = {
        support::identity(),
        MgcMatrix3(0.0, -1.0, 0.0, 1.0, -0.0, 0.0, -0.0, 0.0, 1.0),
        rotationAboutUnit(MgcVector3(0.0, 0.6, 0.8), 1.1),
        rotationAboutUnit(MgcVector3(1.0, 0.0, 0.0), -2.9),
        rotationAboutUnit(MgcVector3(2.0 / 7.0, -3.0 / 7.0, 6.0 / 7.0), 0.4),
    };
    auto sameMatrixBits = [](const MgcMatrix3& a, const MgcMatrix3& b) {
        return std::memcmp(static_cast<const double*>(a), static_cast<const double*>(b), 9 * sizeof(double)) == 0;
    };
    for (const MgcMatrix3& R : rotations) {
        for (const MgcMatrix3& L : {full, diagonal}) {
            Body body;
            // Written before setOrientation, which rebuilds the world tensors from them. The
            // second tensor is not the inverse of the first: the two are rotated independently.
            body.localInertia = L;
            body.localInvInertia = diagonal;
            body.setOrientation(R);
            EXPECT_TRUE(sameMatrixBits(body.dyn.worldInertia, (R * L) * R.Transpose()));
            EXPECT_TRUE(sameMatrixBits(body.dyn.invWorldInertia, (R * diagonal) * R.Transpose()));
        }
    }
}

// The two world tensors are worked out side by side; each still equals
// (R * L) * R.Transpose() bit for bit (a NaN only as a NaN): random
// rotations and tensors, and tensors with signed zeros, subnormals, huge
// values, infinities and NaNs, each tensor in either place.
TEST(PrivateHardBodyTest, WorldInertiaOfVariedTensorsIsTheRotatedTensorBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<MgcMatrix3> tensors = {
        MgcMatrix3(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0),
        MgcMatrix3(tiny, -tiny, 0.0, -tiny, 3.0 * tiny, -0.0, 0.0, -0.0, 1e-310),
        MgcMatrix3(1e300, -1e300, 1e-300, -1e300, 1e300, 7.0, 1e-300, 7.0, -1e308),
        MgcMatrix3(inf, 0.0, -0.0, 0.0, 1.0, -inf, -0.0, -inf, 2.0),
        MgcMatrix3(nan, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0),
    };
    for (int i = 0; i < 12; ++i) {
        const double a = unit(rng), b = unit(rng), c = unit(rng);
        tensors.push_back(MgcMatrix3(1.0 + unit(rng), a, b, a, 2.0 + unit(rng), c, b, c, 0.5 + unit(rng)));
    }
    std::vector<MgcMatrix3> rotations = {support::identity(),
                                         MgcMatrix3(-0.0, -1.0, 0.0, 1.0, -0.0, 0.0, -0.0, 0.0, 1.0)};
    for (int i = 0; i < 30; ++i) {
        const MgcVector3 axis = Mgc::Unitized(MgcVector3(unit(rng), unit(rng), unit(rng)));
        rotations.push_back(rotationAboutUnit(axis, 3.2 * unit(rng)));
    }
    // A NaN matches a NaN whatever its sign and payload, which can depend on how the operations
    // are arranged; other entries must agree in every bit.
    auto sameEntries = [](const MgcMatrix3& x, const MgcMatrix3& y) {
        for (int k = 0; k < 9; ++k) {
            const double a = static_cast<const double*>(x)[k];
            const double b = static_cast<const double*>(y)[k];
            if (!(std::isnan(a) && std::isnan(b)) && std::memcmp(&a, &b, sizeof a) != 0)
                return false;
        }
        return true;
    };
    for (const MgcMatrix3& R : rotations) {
        for (std::size_t i = 0; i < tensors.size(); ++i) {
            const MgcMatrix3& L = tensors[i];
            // There are 5 + 12 = 17 tensors, and 7 shares no factor with 17, so as i runs through
            // them J takes each one once, starting with index 3. That puts the unusual values into
            // the inverse's place as well.
            const MgcMatrix3& J = tensors[(i * 7 + 3) % tensors.size()];
            Body body;
            body.localInertia = L;
            body.localInvInertia = J;
            body.setOrientation(R);
            const MgcMatrix3& Q = body.dyn.rotation;
            EXPECT_TRUE(sameEntries(body.dyn.worldInertia, (Q * L) * Q.Transpose()));
            EXPECT_TRUE(sameEntries(body.dyn.invWorldInertia, (Q * J) * Q.Transpose()));
        }
    }
}

// A rebuild at an unchanged rotation still gives R L R^T bit for bit,
// whatever changed since the last one: the world tensors overwritten (a
// restore, a fracture body writing them), a local tensor changed, or the
// rotation changed only in the sign of a zero or in its last bit.
TEST(PrivateHardBodyTest, WorldInertiaAtAnUnchangedRotationFollowsEveryChange)
{
    const MgcMatrix3 L(2.5, -0.3, 0.125, -0.3, 1.75, -0.0, 0.125, -0.0, 3.0);
    const MgcMatrix3 J(0.5, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0, 1.0 / 3.0);
    const MgcMatrix3 R = rotationAboutUnit(MgcVector3(2.0 / 7.0, -3.0 / 7.0, 6.0 / 7.0), 0.4);
    // Has exact zeros, so one of them can turn into -0.0: a change that == does not see but that
    // may flip the sign of a zero in the result.
    const MgcMatrix3 quarterTurn(0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    using Change = void (*)(Body&);
    // Apart from the first, the changes write a field directly, past the setters, so the next
    // rebuild gets no notice of them and has to go by the values.
    const struct {
        const char* name;
        MgcMatrix3 start;
        Change change;
    } cases[] = {
        {"nothing", R, [](Body&) {}},
        {"world tensor overwritten", R, [](Body& b) { b.dyn.worldInertia = support::identity(); }},
        {"inverse world tensor overwritten", R, [](Body& b) { static_cast<double*>(b.dyn.invWorldInertia)[4] = -0.0; }},
        {"local tensor changed", R, [](Body& b) { static_cast<double*>(b.localInertia)[1] = -0.25; }},
        {"local inverse changed", R, [](Body& b) { b.localInvInertia = support::identity(); }},
        {"rotation zero turned negative", quarterTurn, [](Body& b) { static_cast<double*>(b.dyn.rotation)[0] = -0.0; }},
        {"rotation moved by its last bit", R,
         [](Body& b) {
             double& e = static_cast<double*>(b.dyn.rotation)[5];
             e = std::nextafter(e, 2.0);
         }},
    };
    auto sameMatrixBits = [](const MgcMatrix3& a, const MgcMatrix3& b) {
        return std::memcmp(static_cast<const double*>(a), static_cast<const double*>(b), 9 * sizeof(double)) == 0;
    };
    for (const auto& c : cases) {
        Body body;
        body.localInertia = L;
        body.localInvInertia = J;
        body.setOrientation(c.start);
        // After this second rebuild the body has seen the same rotation twice; whatever it may
        // keep from that must not outlive the change made next.
        body.updateWorldInertia();
        c.change(body);
        body.updateWorldInertia();
        const MgcMatrix3& Q = body.dyn.rotation;
        EXPECT_TRUE(sameMatrixBits(body.dyn.worldInertia, (Q * body.localInertia) * Q.Transpose())) << c.name;
        EXPECT_TRUE(sameMatrixBits(body.dyn.invWorldInertia, (Q * body.localInvInertia) * Q.Transpose())) << c.name;
        EXPECT_EQ(body.dyn.angularVelocity, body.dyn.invWorldInertia * body.dyn.angularMomentum) << c.name;
    }
}

// The first rebuild of a body that was never rebuilt writes R L R^T bit for
// bit, from whatever the new body's state holds: zeros throughout (which
// stay zeros), or zero inputs with world tensors written directly, or
// inputs set directly with zero world tensors.
TEST(PrivateHardBodyTest, FirstWorldInertiaOfANewBodyIsTheRotatedTensor)
{
    const MgcMatrix3 L(2.5, -0.3, 0.125, -0.3, 1.75, 0.0, 0.125, 0.0, 3.0);
    const MgcMatrix3 R = rotationAboutUnit(MgcVector3(2.0 / 7.0, -3.0 / 7.0, 6.0 / 7.0), 0.4);
    using Setup = void (*)(BoxTestBody&, const MgcMatrix3&, const MgcMatrix3&);
    // Some setups leave inputs at zero, so the expected product can be zero throughout; a body
    // must not take its zero start state for a result already worked out.
    const struct {
        const char* name;
        Setup setup;
    } cases[] = {
        {"all zero", [](BoxTestBody&, const MgcMatrix3&, const MgcMatrix3&) {}},
        {"world tensors written",
         [](BoxTestBody& b, const MgcMatrix3&, const MgcMatrix3&) {
             b.dyn.worldInertia = support::identity();
             static_cast<double*>(b.dyn.invWorldInertia)[8] = -0.0;
         }},
        {"rotation only", [](BoxTestBody& b, const MgcMatrix3& r, const MgcMatrix3&) { b.dyn.rotation = r; }},
        {"local tensors only",
         [](BoxTestBody& b, const MgcMatrix3&, const MgcMatrix3& l) {
             b.localInertia = l;
             b.localInvInertia = l;
         }},
        {"rotation and local tensors",
         [](BoxTestBody& b, const MgcMatrix3& r, const MgcMatrix3& l) {
             b.dyn.rotation = r;
             b.localInertia = l;
             b.localInvInertia = support::identity();
         }},
    };
    auto sameMatrixBits = [](const MgcMatrix3& a, const MgcMatrix3& b) {
        return std::memcmp(static_cast<const double*>(a), static_cast<const double*>(b), 9 * sizeof(double)) == 0;
    };
    for (const auto& c : cases) {
        // BoxTestBody rather than Body, whose constructor calls init: this one must reach
        // updateWorldInertia without an earlier rebuild.
        BoxTestBody body;
        c.setup(body, R, L);
        body.dyn.angularMomentum = MgcVector3(0.5, -1.0, 2.0);
        body.updateWorldInertia();
        const MgcMatrix3& Q = body.dyn.rotation;
        EXPECT_TRUE(sameMatrixBits(body.dyn.worldInertia, (Q * body.localInertia) * Q.Transpose())) << c.name;
        EXPECT_TRUE(sameMatrixBits(body.dyn.invWorldInertia, (Q * body.localInvInertia) * Q.Transpose())) << c.name;
        EXPECT_EQ(body.dyn.angularVelocity, body.dyn.invWorldInertia * body.dyn.angularMomentum) << c.name;
    }
}

// saveDynamics keeps two levels: dyn goes to lastDyn and savedDyn, and the old lastDyn to
// savedLastDyn. restoreDynamics therefore brings back the earlier step start too, not just the
// current state.
TEST(PrivateHardBodyTest, SaveAndRestoreUndoAStep)
{
    Body body;
    body.setVelocity(MgcVector3(0.0, 1.0, 0.0));
    const RBDynamics dyn0 = body.dyn;
    const RBDynamics last0 = body.lastDyn;
    body.saveDynamics();
    EXPECT_TRUE(sameBits(body.lastDyn, dyn0));
    body.addDynForces(MgcVector3(0.0, -10.0, 0.0));
    body.integrateVelocities(0.1, false);
    body.integratePositions(0.1);
    body.restoreDynamics();
    EXPECT_TRUE(sameBits(body.dyn, dyn0));
    EXPECT_TRUE(sameBits(body.lastDyn, last0));
}

// Every byte of the states is carried: the step-start and saved copies take
// the current state and the saved step start the old step start, whatever
// the bits (signed zeros, NaN payloads, subnormals and infinities among
// them), and the current state is left alone.
TEST(PrivateHardBodyTest, SaveCopiesEveryBitOfBothStates)
{
    Body body;
    std::mt19937_64 random(77);
    // Writes in words of 8 bytes, so the size of RBDynamics must be a multiple of 8, or the last
    // write would run past its end.
    auto fill = [&](RBDynamics& state) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&state);
        for (std::size_t k = 0; k < sizeof(RBDynamics); k += sizeof(uint64_t)) {
            const uint64_t word = random();
            std::memcpy(bytes + k, &word, sizeof word);
        }
    };
    const double unusual[] = {-0.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::denorm_min()};
    for (int round = 0; round < 8; ++round) {
        fill(body.dyn);
        fill(body.lastDyn);
        fill(body.savedDyn);
        fill(body.savedLastDyn);
        // Random bits seldom give these values, so they are placed by hand: round 0 puts -0.0 in
        // the inverse mass and a NaN in the old position.
        body.dyn.invMass = unusual[round % 4];
        body.lastDyn.position.y = unusual[(round + 1) % 4];
        const RBDynamics current = body.dyn;
        const RBDynamics stepStart = body.lastDyn;
        body.saveDynamics();
        EXPECT_TRUE(sameBits(body.dyn, current)) << round;
        EXPECT_TRUE(sameBits(body.lastDyn, current)) << round;
        EXPECT_TRUE(sameBits(body.savedDyn, current)) << round;
        EXPECT_TRUE(sameBits(body.savedLastDyn, stepStart)) << round;
    }
}

// The argument is an angular impulse, so worldInertia * v turns the body by v. With |v|^2 = 1e-6
// the turn is dropped, yet the flag is lowered; 0.5 rad about z is carried out in full.
TEST(PrivateHardBodyTest, SmallRotateOnlyInvalidatesTheWorldData)
{
    Body body(eHBodyType::HullBody);
    const MgcMatrix3 R = body.dyn.rotation;
    body.enableWorldUpdate();
    body.rotate(body.dyn.worldInertia * MgcVector3(0.001, 0.0, 0.0));  // |v|^2 = 1e-6
    EXPECT_EQ(body.dyn.rotation, R);
    EXPECT_FALSE(body.isWorldModified());
    body.rotate(body.dyn.worldInertia * MgcVector3(0.0, 0.0, 0.5));
    expectMatrixNear(body.dyn.rotation, rotationAboutUnit(MgcVector3(0.0, 0.0, 1.0), 0.5), 1e-14);
}

// The impulse (2, 0, 0) on mass 2 adds 1 to the velocity; at arm (0, 1, 0) the cross product of
// arm and impulse is (0, 0, -2), which goes into the angular momentum.
TEST(PrivateHardBodyTest, ThreadImpulseTouchesOnlyItsStateCopy)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 2.0);
    body.threadDyn[3] = body.dyn;
    const RBDynamics live = body.dyn;
    body.applyImpulseThread(MgcVector3(2.0, 0.0, 0.0), MgcVector3(0.0, 1.0, 0.0), 3);
    EXPECT_TRUE(sameBits(body.dyn, live));
    EXPECT_TRUE(sameComponents(body.threadDyn[3].velocity, MgcVector3(1.0, 0.0, 0.0)));
    EXPECT_TRUE(sameComponents(body.threadDyn[3].angularMomentum, MgcVector3(0.0, 0.0, -2.0)));
    body.applyImpulseThread(MgcVector3(2.0, 0.0, 0.0), MgcVector3(0.0, 1.0, 0.0), 32);  // ignored
    EXPECT_NEAR(body.computeEnergyThread(3),
                2.0 * 1.0 + body.threadDyn[3].angularMomentum.Dot(body.threadDyn[3].angularVelocity), 1e-14);
}

// The speed gained is 2^2 / mass = 4 / 2 = 2, along d for the PNode end and against it for the
// CNode end, as the last argument says. The push also wakes cNode, which was switched off first.
TEST(PrivateHardBodyTest, BreakPushSeparatesTheJointEnds)
{
    Body pNode(eHBodyType::PhantomBody, MgcVector3(1.0, 1.0, 1.0), 2.0);
    Body cNode(eHBodyType::PhantomBody, MgcVector3(1.0, 1.0, 1.0), 2.0);
    cNode.deActivate();
    const MgcVector3 d(1.0, 0.0, 0.0);  // from the CNode body to the PNode body
    pNode.applyBreakPush(d, 2.0, false);
    cNode.applyBreakPush(d, 2.0, true);
    EXPECT_TRUE(sameComponents(pNode.dyn.velocity, MgcVector3(2.0, 0.0, 0.0)));
    EXPECT_TRUE(sameComponents(cNode.dyn.velocity, MgcVector3(-2.0, 0.0, 0.0)));
    EXPECT_TRUE(cNode.isActive());
    Body weak;
    weak.applyBreakPush(d, 1e-5, false);  // not above the tolerance
    EXPECT_TRUE(sameComponents(weak.dyn.velocity, MgcVector3(0.0, 0.0, 0.0)));
}

TEST(PrivateHardBodyTest, JointListKeepsEachJointOnce)
{
    Body body;
    int a = 0, b = 0;
    // The pointers lead to plain ints, so addJoint and clearJoints may compare and store them but
    // must not read through them. hasActiveJoint looks at the joints and is therefore asked after
    // the list is empty.
    DynamicStress* ja = reinterpret_cast<DynamicStress*>(&a);
    DynamicStress* jb = reinterpret_cast<DynamicStress*>(&b);
    body.addJoint(ja);
    body.addJoint(jb);
    body.addJoint(ja);
    EXPECT_EQ(body.jointCount, 2);
    EXPECT_EQ(body.joints.count, 2);
    EXPECT_TRUE(body.isJoined());
    body.clearJoints();
    EXPECT_EQ(body.jointCount, 0);
    EXPECT_EQ(body.joints.count, 0);
    EXPECT_FALSE(body.isJoined());
    EXPECT_FALSE(body.hasActiveJoint());
}

// The flag is lowered and a sleep counted beforehand, so the checks show what activate itself did.
TEST(PrivateHardBodyTest, ActivationRefreshesCollisionDataAndResetsSleep)
{
    Body body(eHBodyType::CapsuleBody);
    body.deActivate();
    body.disableWorldUpdate();
    body.countSleeping();
    body.activate();
    EXPECT_TRUE(body.isActive());
    EXPECT_TRUE(body.isWorldModified());
    EXPECT_EQ(body.getsleepCount(), 0);
}

TEST(PrivateHardBodyTest, FirstHitAsksTheParentOnlyWhenToldTo)
{
    Body body;
    EXPECT_FALSE(body.isFirstHit(true));
    body.enableFirstHit();
    EXPECT_TRUE(body.isFirstHit(false));
}

TEST(PrivateHardBodyTest, CoefficientSettersAlsoSetTheInitialCopies)
{
    Body body;
    body.setRestitutionCoeff(0.3);
    body.setFrictionCoeff(0.6);
    EXPECT_EQ(body.initialRestitutionCoeff, 0.3);
    EXPECT_EQ(body.initialFrictionCoeff, 0.6);
}

// The save holds both velocities at zero, so they differ by 3 and by 4. The angular one is written
// directly with no momentum, so the measure has to read velocities, not momentum.
TEST(PrivateHardBodyTest, VelocityChangeMeasuresBothVelocitiesSinceTheSave)
{
    Body body;
    body.saveDynamics();
    body.setVelocity(MgcVector3(3.0, 0.0, 0.0));
    body.dyn.angularVelocity = MgcVector3(0.0, 4.0, 0.0);
    EXPECT_EQ(body.velocityChange(5.0), 5.0);
}

// The pose and the inverse mass are cleared with the velocities, so the body needs its mass and
// pose set again before it is used.
TEST(PrivateHardBodyTest, ResetDynamicsZeroesBothStates)
{
    Body body;
    body.setVelocity(MgcVector3(1.0, 2.0, 3.0));
    body.resetDynamics();
    RBDynamics zero;
    EXPECT_TRUE(sameBits(body.dyn, zero));
    EXPECT_TRUE(sameBits(body.lastDyn, zero));
}

// A raised flag says the world vertices fit the pose, so getWorldMesh returns them as they are; a
// lowered one makes it place the mesh. The vertex (1, 0, 0) turns a quarter about z to (0, 1, 0)
// and moves to (0, 1, 5).
TEST(PrivateHardBodyTest, WorldMeshIsPlacedOnlyWhenTheWorldDataAreStale)
{
    Body body(eHBodyType::PhantomBody);
    ZYKmesh* mesh = allocateMesh(1, 1);
    ASSERT_NE(mesh, nullptr);
    mesh->vertices[0] = MgcVector3(1.0, 0.0, 0.0);
    body.modify(mesh);
    EXPECT_EQ(body.mesh, mesh);
    body.setPosition(MgcVector3(0.0, 0.0, 5.0));
    body.setOrientation(rotationAboutUnit(MgcVector3(0.0, 0.0, 1.0), zyk::kPi / 2.0));

    // Raised by hand although the mesh has not been placed; the zeros that are still there show
    // the placement was skipped.
    body.enableWorldUpdate();
    EXPECT_EQ(body.getWorldMesh(), mesh);
    EXPECT_TRUE(sameComponents(mesh->worldVertices[0], MgcVector3(0.0, 0.0, 0.0)));  // not placed

    body.disableWorldUpdate();
    EXPECT_EQ(body.getWorldMesh(), mesh);
    EXPECT_NEAR(mesh->worldVertices[0].x, 0.0, 1e-15);
    EXPECT_NEAR(mesh->worldVertices[0].y, 1.0, 1e-15);
    EXPECT_NEAR(mesh->worldVertices[0].z, 5.0, 1e-15);
    EXPECT_FALSE(body.isWorldModified());  // placing does not set the flag

    // modify frees the old mesh and owns the new one (checked by the leak checker).
    body.modify(allocateMesh(2, 1));
    EXPECT_NE(body.mesh, nullptr);
    // Freeing the old mesh before comparing it with the new one would leave the body holding freed
    // memory here.
    body.modify(body.mesh);  // handing back its own mesh keeps it
    EXPECT_NE(body.mesh, nullptr);
}

// Whatever happened to the body since its last placement (a move alone, a
// turn, a new scale, a new or replaced mesh, a stand-still), its placed mesh
// is, bit for bit, what a fresh placement of a copy of its local mesh at its
// pose gives.
TEST(PrivateHardBodyTest, PlacedMeshIsAFreshPlacementAfterEveryChange)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 2.0, 3.0), 1.0, MgcVector3(0.5, 1.0, -2.0),
              rotationAboutUnit(MgcVector3(0.0, 0.6, 0.8), 0.7));
    // A tetrahedron of its own, with unit face normals.
    auto tetrahedron = [](double size) {
        // The mesh goes on to the body, which owns it from then on. In a regular tetrahedron the
        // face opposite a corner points straight away from that corner, hence the normal -corner /
        // |corner|; the corners lie at size * sqrt(3) from the centre.
        ZYKmesh* m = allocateMesh(4, 4);
        const MgcVector3 corners[] = {
            {size, size, size}, {size, -size, -size}, {-size, size, -size}, {-size, -size, size}};
        for (int i = 0; i < 4; ++i) {
            m->vertices[i] = corners[i];
            m->faceNormals[i] = -corners[i] / corners[i].Length();
        }
        m->radius = size * std::sqrt(3.0);
        return m;
    };
    const auto sameVectorBits = [](const MgcVector3& a, const MgcVector3& b) {
        return std::memcmp(&a, &b, sizeof(MgcVector3)) == 0;
    };
    // Holds the mesh that is swapped out: setMesh, unlike modify, does not free the old one, so
    // ownership stays with the test.
    ZYKmesh* spare = nullptr;
    // The list runs in order on one body, and an entry builds on what the earlier ones left. The
    // -0 entry writes dyn.rotation past the setters, so transformMesh has to notice the change
    // from the values. The qualified modify calls go straight to the base class, whatever an
    // override does.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"first placement", [&] { body.PrivateHardBody::modify(tetrahedron(1.5)); }},
        {"same pose", [] {}},
        {"moved", [&] { body.setPosition(MgcVector3(0.5, 0.75, -2.0)); }},
        {"moved again", [&] { body.setPosition(MgcVector3(3.0, 0.75, 1e-3)); }},
        {"turned", [&] { body.setOrientation(rotationAboutUnit(MgcVector3(1.0, 0.0, 0.0), -0.3)); }},
        {"turned by -0 entries", [&] { body.dyn.rotation[0][1] = -body.dyn.rotation[0][1]; }},
        {"rescaled", [&] { body.setScale(MgcVector3(2.0, 0.5, 1.0)); }},
        {"moved at the new scale", [&] { body.setPosition(MgcVector3(-1.0, 0.0, 0.0)); }},
        {"back to unit scale", [&] { body.setScale(MgcVector3(1.0, 1.0, 1.0)); }},
        {"new mesh", [&] { body.PrivateHardBody::modify(tetrahedron(1.0)); }},
        {"moved with the new mesh", [&] { body.setPosition(MgcVector3(2.0, 2.0, 2.0)); }},
        {"mesh swapped in",
         [&] {
             spare = body.mesh;
             body.setMesh(tetrahedron(0.5));
         }},
        {"mesh swapped back",
         [&] {
             ZYKmesh* other = body.mesh;
             body.setMesh(spare);
             spare = other;
         }},
        {"moved last", [&] { body.setPosition(MgcVector3(2.0, 2.5, 2.0)); }},
    };
    for (const auto& c : changes) {
        c.change();
        body.transformMesh();
        // The copy supplies the local data and is then placed in full, so what the body reuses
        // from earlier placements must not show.
        support::MeshPtr fresh(copyMesh(body.mesh));
        ASSERT_NE(fresh, nullptr) << c.name;
        meshTransformSRT(fresh.get(), body.dyn.position, body.dyn.rotation, body.info.scale);
        const ZYKmesh& placed = *body.mesh;
        for (uint32_t i = 0; i < placed.numVertices; ++i)
            EXPECT_TRUE(sameVectorBits(placed.worldVertices[i], fresh->worldVertices[i])) << c.name << " vertex " << i;
        for (uint32_t i = 0; i < placed.numFaces; ++i)
            EXPECT_TRUE(sameVectorBits(placed.worldFaceNormals[i], fresh->worldFaceNormals[i]))
                << c.name << " face " << i;
        EXPECT_TRUE(sameVectorBits(placed.worldCenter, fresh->worldCenter)) << c.name;
        EXPECT_TRUE(sameVectorBits(placed.scale, body.info.scale)) << c.name;
    }
    delete spare;
}

// A box mesh placed once or twice after each change (as a body asked for
// its world mesh before its collision data are brought up to date is), and
// then described for the centre-line test: world data and description are,
// bit for bit, a fresh placement's and a fresh description's, whether the
// pose changed by a whole move, by the least step, by the sign of a zero
// or not at all.
TEST(PrivateHardBodyTest, PlacedBoxAndItsDescriptionAreFreshOnesAfterEveryChange)
{
    Body body(eHBodyType::PhantomBody, MgcVector3(1.0, 1.0, 1.0), 1.0, MgcVector3(0.25, -1.5, 2.0),
              rotationAboutUnit(MgcVector3(0.0, 0.6, 0.8), 0.4));
    const auto sameVectorBits = [](const MgcVector3& a, const MgcVector3& b) {
        return std::memcmp(&a, &b, sizeof(MgcVector3)) == 0;
    };
    // The next double above x, so a pose check with a tolerance would miss the change.
    const auto nudged = [](double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); };
    // 0.0 == -0.0 holds, yet -0.0 + 0.0 is 0.0 while -0.0 + -0.0 is -0.0, so the pose at negative
    // zero can give other bits than the one at zero.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"first placement", [&] { body.PrivateHardBody::modify(support::makeCube(MgcVector3(0.0, 0.0, 0.0), 0.5)); }},
        {"same pose", [] {}},
        {"same pose again", [] {}},
        {"moved", [&] { body.setPosition(MgcVector3(1.0, -2.0, 0.5)); }},
        {"moved by the least step", [&] { body.setPosition(MgcVector3(1.0, nudged(-2.0), 0.5)); }},
        {"at zero", [&] { body.setPosition(MgcVector3(0.0, 0.0, 0.0)); }},
        {"at negative zero", [&] { body.setPosition(MgcVector3(-0.0, 0.0, -0.0)); }},
        {"turned", [&] { body.setOrientation(rotationAboutUnit(MgcVector3(1.0, 0.0, 0.0), -0.3)); }},
        {"turned by the least step", [&] { body.dyn.rotation[1][2] = nudged(body.dyn.rotation[1][2]); }},
        {"rescaled", [&] { body.setScale(MgcVector3(2.0, 0.5, 1.0)); }},
        {"new mesh at the same pose",
         [&] { body.PrivateHardBody::modify(support::makeCube(MgcVector3(0.1, 0.0, 0.0), 0.75)); }},
        {"moved last", [&] { body.setPosition(MgcVector3(2.0, 2.5, 2.0)); }},
    };
    // The body is shared by both rounds, so the second starts from the end of the first; placing
    // twice must give the same as placing once.
    for (const bool twice : {false, true}) {
        for (const auto& c : changes) {
            c.change();
            body.transformMesh();
            if (twice)
                body.transformMesh();
            support::MeshPtr fresh(copyMesh(body.mesh));
            ASSERT_NE(fresh, nullptr) << c.name;
            meshTransformSRT(fresh.get(), body.dyn.position, body.dyn.rotation, body.info.scale);
            const ZYKmesh& placed = *body.mesh;
            // A CentreLineHull describes a fixed number of vertices, which the box mesh has to
            // match for the comparison below.
            ASSERT_EQ(placed.numVertices, CentreLineHull::kVertices) << c.name;
            for (uint32_t i = 0; i < placed.numVertices; ++i)
                EXPECT_TRUE(sameVectorBits(placed.worldVertices[i], fresh->worldVertices[i]))
                    << c.name << " vertex " << i << " twice " << twice;
            for (uint32_t i = 0; i < placed.numFaces; ++i)
                EXPECT_TRUE(sameVectorBits(placed.worldFaceNormals[i], fresh->worldFaceNormals[i]))
                    << c.name << " face " << i << " twice " << twice;
            EXPECT_TRUE(sameVectorBits(placed.worldCenter, fresh->worldCenter)) << c.name << " twice " << twice;
            EXPECT_TRUE(sameVectorBits(placed.translation, body.dyn.position)) << c.name << " twice " << twice;
            EXPECT_EQ(std::memcmp(&placed.worldRadius, &fresh->worldRadius, sizeof(double)), 0)
                << c.name << " twice " << twice;

            // Described afresh from the mesh just placed, while centreLine is what the body keeps;
            // a stale one would still hold the coordinates of the earlier pose.
            CentreLineHull described;
            describeForCentreLine(body.mesh, described);
            const CentreLineHull& kept = body.centreLine;
            // The description names the vertices and the mesh it was made from, so after a new
            // mesh both pointers must have moved on.
            EXPECT_EQ(kept.of, placed.worldVertices) << c.name << " twice " << twice;
            EXPECT_EQ(kept.mesh, body.mesh) << c.name << " twice " << twice;
            EXPECT_EQ(std::memcmp(&kept.absoluteSum, &described.absoluteSum, sizeof(double)), 0)
                << c.name << " twice " << twice;
            EXPECT_EQ(std::memcmp(kept.x, described.x, sizeof kept.x), 0) << c.name << " twice " << twice;
            EXPECT_EQ(std::memcmp(kept.y, described.y, sizeof kept.y), 0) << c.name << " twice " << twice;
            EXPECT_EQ(std::memcmp(kept.z, described.z, sizeof kept.z), 0) << c.name << " twice " << twice;
        }
    }
}

// transformMesh has no result to check; it just has to return when there is no mesh.
TEST(PrivateHardBodyTest, BodyWithoutMeshHasNoWorldMesh)
{
    Body body;
    EXPECT_EQ(body.getWorldMesh(), nullptr);
    body.transformMesh();
}

// The world box's axes are the pose's rotation times the local frame, bit for
// bit the matrix product's, on varied values: ±0, subnormals, huge values,
// ±inf and NaN in either matrix.
TEST(PrivateHardBodyTest, WorldBoxAxesAreTheMatrixProductBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double edgeValues[] = {
        0.0,    -0.0, 1.0,   -1.0,  1e-310, -4.9e-324, 1e300,
        -1e300, 1e-7, 0.125, -3.75, inf,    -inf,      std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(77);
    // With edges on, about one draw in four takes a value from the table and the rest are ordinary
    // numbers between -2 and 2.
    auto pick = [&](bool edges) {
        if (edges && random() % 4 == 0)
            return edgeValues[random() % std::size(edgeValues)];
        return std::uniform_real_distribution<double>(-2.0, 2.0)(random);
    };
    Body body(eHBodyType::HullBody, MgcVector3(1.0, 2.0, 3.0), 1.0, MgcVector3(1.0, 2.0, 3.0));
    // The first 50 rounds use ordinary values, where infinities and NaNs cannot spread through an
    // entry and hide a wrong term.
    for (int round = 0; round < 300; ++round) {
        for (int k = 0; k < 9; ++k) {
            body.dyn.rotation[k / 3][k % 3] = pick(round >= 50);
            body.info.localFrame[k / 3][k % 3] = pick(round >= 50);
        }
        const MgcMatrix3 expected = body.dyn.rotation * body.info.localFrame;
        const ZYKbox& box = body.computeBbox();
        for (int k = 0; k < 9; ++k)
            EXPECT_TRUE(support::sameBitsOrBothNaN(box.axes[k / 3][k % 3], expected[k / 3][k % 3]))
                << "round " << round << " entry " << k;
    }
}
