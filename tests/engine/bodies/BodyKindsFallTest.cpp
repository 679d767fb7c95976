// Every body kind made by the factories falls freely like any body of the
// engine: after 24 frames of 1/24 s under gravity (0, -10, 0) its velocity is
// -10 and it has dropped 4.904 (the position rule integrates against the
// velocity at the start of each world step), with its orientation unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "geometry/mesh/ZYKmesh.h"
#include "tests/engine/bodies/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// One world step of length dt for one dynamic body, by the world's rule:
// the state is saved once, then passes of 1/300 s (and one pass of the
// remainder) each zero the accumulators, add the weight, integrate the
// velocities with damping and then the positions.
void worldStep(HardBody& body, double dt, const MgcVector3& gravity)
{
    const double internal = 0.0033333333333333335;
    double h = internal;
    double a = dt / h;
    long n = static_cast<long>(a);
    if (n == 0) {
        h = dt;
        n = 1;
        a = 1.0;
    }
    body.saveDynamics();
    for (long i = 0; i <= n; ++i) {
        if (i == n) {
            if (a == static_cast<double>(n)) break;
            h = (a - static_cast<double>(n)) * internal;
        }
        if (body.isActive() && !body.isStatic()) {
            body.clearDynForces();
            body.clearDynTorques();
            body.addDynForces(gravity * (1.0 / body.getInvMass()));
            body.integrateVelocities(h, true);
        }
        if (body.isActive()) body.integratePositions(h);
    }
}

}  // namespace

TEST(BodyKindsFallTest, EveryKindFallsLikeTheFreeFallFigure)
{
    std::unique_ptr<ZYKmesh> cube(testmesh::makeCube(MgcVector3(0, 0, 0), 0.8));
    std::unique_ptr<ZYKmesh> sphere(testmesh::makeSphere(0.5, 8, 12));
    std::unique_ptr<ZYKmesh> lPrism(testmesh::makeLPrism());
    std::unique_ptr<HardBody> bodies[] = {
        std::unique_ptr<HardBody>(createPhantomBody(cube.get())),
        std::unique_ptr<HardBody>(createCapsuleBody(sphere.get())),
        std::unique_ptr<HardBody>(createHullBody(sphere.get())),
        std::unique_ptr<HardBody>(createTriMeshBody(lPrism.get())),
        std::unique_ptr<HardBody>(createCrackerBody(cube.get())),
        std::unique_ptr<HardBody>(createBodyFromMesh(cube.get())),
    };
    const MgcMatrix3 tilt = testmesh::rotationAbout(MgcVector3(0.3, 1.0, -0.2), 0.7);
    const MgcVector3 start(1.0, 10.0, -2.0);
    for (auto& body : bodies) {
        ASSERT_NE(body, nullptr);
        body->setMass(2.5f);
        body->setAirDampingCoeff(0.0);
        body->setAirDampingCoeff2(0.0);
        body->init(start, tilt, MgcVector3(1, 1, 1));
        const MgcMatrix3 rotationBefore = body->getDyn().rotation;
        for (int frame = 0; frame < 24; ++frame) worldStep(*body, 1.0 / 24.0, MgcVector3(0, -10, 0));
        const RBDynamics& d = body->getDyn();
        EXPECT_NEAR(d.velocity.y, -10.0, 1e-9) << static_cast<int>(body->getType());
        EXPECT_NEAR(d.position.y - start.y, -4.904, 1e-9) << static_cast<int>(body->getType());
        EXPECT_EQ(d.position.x, start.x);
        EXPECT_EQ(d.position.z, start.z);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(d.rotation(r, c), rotationBefore(r, c));
        // The collision data follow the body down.
        body->updateCollisionData();
        EXPECT_NEAR(body->computeBbox().center.y, body->computeWCenter().y, 1e-12);
    }
}
