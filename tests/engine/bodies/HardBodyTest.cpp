/*
 * Tests the state handling of rigid bodies: construction values, flags, thread marks, stored start
 * states, impulses, external forces and copying. The live state is dyn; storeInitialState fills
 * dynInit from it, and applyInitialState brings the stored state back into both dyn and lastDyn.
 * Cases that need a pose start at (1, 2, 3) with mass 2, so levers and momenta can be worked out
 * by hand. A second, nearly empty body class isolates the copying done by HardBody itself.
 */
#include "engine/bodies/HardBody.h"

#include "geometry/mesh/ZYKmesh.h"

#include <gtest/gtest.h>

#include "support/BodyChecks.h"
#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"
#include <cstring>
#include <string>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::sameBits;
using support::sameComponents;

// A hull-kind body at rest at (1, 2, 3), extents (1, 2, 3), mass 2.
struct PlacedBody : BoxTestBody {
    PlacedBody() : BoxTestBody(eHBodyType::HullBody, MgcVector3(1.0, 2.0, 3.0), 2.0)
    {
        init(MgcVector3(1.0, 2.0, 3.0), support::identity(), MgcVector3(1.0, 1.0, 1.0));
    }
};

}  // namespace

TEST(HardBodyTest, NewBodyHasTheConstructionState)
{
    BoxTestBody body;
    EXPECT_EQ(body.flags, 0u);
    EXPECT_EQ(body.groupID, 0);
    EXPECT_EQ(body.layer, 0);
    EXPECT_EQ(body.parent, nullptr);
    EXPECT_EQ(body.mesh, nullptr);
    EXPECT_EQ(body.sleepCount, 0);
    EXPECT_EQ(body.getProcessedThreadID(), -1);
    EXPECT_EQ(body.localInertia, support::identity());
    EXPECT_EQ(body.matrixPivotCm, support::identity());
    EXPECT_EQ(body.dynInit.rotation, support::identity());
    EXPECT_EQ(body.dynInit.orientation.w, 1.0);
    EXPECT_EQ(body.dynInit.invMass, 1.0);
    EXPECT_EQ(body.dynInit.invWorldInertia, support::identity());
    // The implementation starts from an all-zero live state with unit inverse mass.
    EXPECT_EQ(body.dyn.rotation, MgcMatrix3());
    // The zero quaternion and zero rotation are no valid pose: dynInit starts with the identity,
    // but dyn needs an init or setter call before it can place anything.
    EXPECT_EQ(body.dyn.orientation.w, 0.0);
    EXPECT_EQ(body.dyn.invMass, 1.0);
    EXPECT_EQ(body.lastDyn.invMass, 1.0);
    EXPECT_EQ(body.getCollisionState(), EMotionState::None);
}

TEST(HardBodyTest, InfoRecordDefaultsAndNameBound)
{
    HardBodyInfo info;
    EXPECT_EQ(info.index, HardBodyInfo::kNoIndex);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.localFrame, support::identity());
    EXPECT_EQ(info.localOrientation.w, 1.0);
    EXPECT_TRUE(sameComponents(info.scale, MgcVector3(1.0, 1.0, 1.0)));
    EXPECT_EQ(info.bodyId, 0);

    EXPECT_TRUE(info.setName("cube_12"));
    EXPECT_STREQ(info.getName(), "cube_12");
    // A name of 300 characters is cut to 255 and the call returns false, though the cut name is
    // still stored. Null counts as an empty name and succeeds.
    const std::string longName(300, 'a');
    EXPECT_FALSE(info.setName(longName.c_str()));
    EXPECT_EQ(std::strlen(info.getName()), 255u);
    EXPECT_TRUE(info.setName(nullptr));
    EXPECT_STREQ(info.getName(), "");
}

TEST(HardBodyTest, FlagAccessorsSetAndClearTheirBits)
{
    // Pointers to members let one loop cover the seven flag pairs; a new flag with such a pair
    // needs a row here.
    struct Case {
        void (HardBody::*enable)();
        void (HardBody::*disable)();
        uint32_t bit;
    };
    const Case cases[] = {
        {&HardBody::enableJoined, &HardBody::disableJoined, HardBody::Joined},
        {&HardBody::enableStatic, &HardBody::disableStatic, HardBody::Static},
        {&HardBody::enableFirstHit, &HardBody::disableFirstHit, HardBody::FirstHit},
        {&HardBody::enableInContact, &HardBody::disableInContact, HardBody::InContact},
        {&HardBody::enableWorldUpdate, &HardBody::disableWorldUpdate, HardBody::WorldUpdate},
        {&HardBody::enableJagginess, &HardBody::disableJagginess, HardBody::Jagginess},
        {&HardBody::enableProcessed, &HardBody::disableProcessed, HardBody::Processed},
    };
    for (const Case& c : cases) {
        BoxTestBody body;
        body.flags = 0x1000;  // an unrelated bit stays untouched
        (body.*c.enable)();
        EXPECT_EQ(body.flags, 0x1000u | c.bit);
        (body.*c.disable)();
        EXPECT_EQ(body.flags, 0x1000u);
    }
    BoxTestBody body;
    body.enableStatic();
    body.enableJoined();
    body.enableInContact();
    body.enableWorldUpdate();
    body.enableJagginess();
    body.enableProcessed();
    EXPECT_TRUE(body.isStatic());
    EXPECT_TRUE(body.isJoined());
    EXPECT_TRUE(body.isInContact());
    EXPECT_TRUE(body.isWorldModified());
    EXPECT_TRUE(body.hasJagginess());
    EXPECT_TRUE(body.isProcessed());
    EXPECT_FALSE(body.isActive());
}

TEST(HardBodyTest, ProcessedThreadIdIsTheLowestMarkedIndex)
{
    BoxTestBody body;
    EXPECT_EQ(body.getProcessedThreadID(), -1);
    // The higher index is marked first, so the answer 3 shows that the lowest mark counts and not
    // the first one made. Clearing 3 uncovers 7, which stayed marked.
    body.enableProcessedThread(7);
    body.enableProcessedThread(3);
    EXPECT_EQ(body.getProcessedThreadID(), 3);
    EXPECT_TRUE(body.isProcessedThread(7));
    body.disableProcessedThread(3);
    EXPECT_EQ(body.getProcessedThreadID(), 7);
    body.enableProcessedThread(32);  // outside the table: ignored
    body.enableProcessedThread(-1);
    EXPECT_FALSE(body.isProcessedThread(32));
    // resetProcessed has to drop both records, the thread marks (7 is still set) and the Processed
    // flag.
    body.enableProcessed();
    body.resetProcessed();
    EXPECT_EQ(body.getProcessedThreadID(), -1);
    EXPECT_FALSE(body.isProcessed());
}

TEST(HardBodyTest, StoreInitialStateHonoursOnlyTheFirstBitOfTheMask)
{
    enum Part { All, InvMass, Velocity, Spin, Nothing };
    struct Case {
        unsigned mask;
        Part stored;
    };
    // Of two bits the stronger one wins alone: 1 before 8, 8 before 2, 2 before 4. So 8 | 2 stores
    // the inverse mass but not the velocity. The masks 0 and 16 select no part and leave dynInit
    // as it was.
    const Case cases[] = {
        {1, All},          {1 | 8, All}, {8, InvMass}, {8 | 2, InvMass}, {2, Velocity},
        {2 | 4, Velocity}, {4, Spin},    {0, Nothing}, {16, Nothing},
    };
    for (const Case& c : cases) {
        PlacedBody body;
        // A full store gives a known baseline. The parts are then changed in dyn, so a match
        // afterwards proves that the masked call stored that part.
        body.storeInitialState(1);
        const RBDynamics before = body.dynInit;
        body.setVelocity(MgcVector3(1.0, 2.0, 3.0));
        body.setAngularVelocity(MgcVector3(0.5, 0.0, 0.0));
        body.setMass(4.0f);
        body.setPosition(MgcVector3(-1.0, 0.0, 0.0));
        body.storeInitialState(c.mask);
        const RBDynamics& init = body.dynInit;
        SCOPED_TRACE(c.mask);
        // These checks run both ways: a part must match if the mask selects it and must differ
        // otherwise. With mask 8 the stored inverse mass goes from 1/2 to 1/4, while the stored
        // velocity stays zero.
        EXPECT_EQ(sameComponents(init.position, body.dyn.position), c.stored == All);
        EXPECT_EQ(init.invMass == body.dyn.invMass, c.stored == All || c.stored == InvMass);
        EXPECT_EQ(sameComponents(init.velocity, body.dyn.velocity), c.stored == All || c.stored == Velocity);
        EXPECT_EQ(sameComponents(init.angularMomentum, body.dyn.angularMomentum), c.stored == All || c.stored == Spin);
        EXPECT_EQ(sameComponents(init.angularVelocity, body.dyn.angularVelocity), c.stored == All || c.stored == Spin);
        if (c.stored == Nothing) {
            EXPECT_TRUE(sameBits(init, before));
        }
    }
}

TEST(HardBodyTest, ApplyInitialStateRestoresTheStoredStateBitForBit)
{
    PlacedBody body;
    body.setVelocity(MgcVector3(0.3, -1.0, 2.0));
    body.setAngularVelocity(MgcVector3(0.1, 0.2, -0.3));
    body.setRestitutionCoeff(0.4);
    body.setFrictionCoeff(0.7);
    body.storeInitialState(1);
    const RBDynamics stored = body.dyn;

    const double h = 1.0 / 300.0;
    // Fifty steps under force and torque carry the live state away from the stored one, so the
    // bitwise match below cannot come from a body that never moved.
    for (int i = 0; i < 50; ++i) {
        body.saveDynamics();
        body.clearDynForces();
        body.addDynForces(MgcVector3(0.0, -19.6, 0.0));
        body.addDynTorques(MgcVector3(0.5, 0.0, 0.1));
        body.integrateVelocities(h, true);
        body.integratePositions(h);
    }
    // Written straight to the live fields, so 0.4 and 0.7 can come back just from a stored copy.
    body.restitutionCoeff = 0.9;
    body.frictionCoeff = 0.1;
    body.applyInitialState();

    EXPECT_TRUE(sameBits(body.dyn, stored));
    // lastDyn must be reset as well, or it would still hold a state from the run before the
    // restore.
    EXPECT_TRUE(sameBits(body.lastDyn, stored));
    EXPECT_EQ(body.getRestitutionCoeff(), 0.4);
    EXPECT_EQ(body.getFrictionCoeff(), 0.7);
    EXPECT_TRUE(body.isWorldModified());  // collision data refreshed for a hull body
    EXPECT_FALSE(body.isStatic());
}

TEST(HardBodyTest, ApplyInitialStateMakesAFirstHitBodyStaticAgain)
{
    PlacedBody body;
    body.enableFirstHit();
    // Both flags are set before the store. A body without FirstHit is not turned static by the
    // restore, as the test above shows.
    body.enableStatic();
    body.storeInitialState(1);
    body.disableStatic();  // a hit made it dynamic
    body.applyInitialState();
    EXPECT_TRUE(body.isStatic());
    EXPECT_TRUE(body.isFirstHit(false));
}

TEST(HardBodyTest, ImpulseAtAPointChangesMomentumAndAngularMomentum)
{
    PlacedBody body;
    body.setVelocity(MgcVector3(0.5, 0.0, -1.0));
    body.setAngularVelocity(MgcVector3(0.0, 0.3, 0.0));
    const MgcVector3 J(0.7, -1.3, 2.1);
    const MgcVector3 p(1.4, 2.9, 2.2);
    // Momentum is compared as a difference, since the body already moves. The impulse adds J / 2 =
    // (0.35, -0.65, 1.05) to the velocity, and the lever (0.4, 0.9, -0.8) crossed with J adds
    // (0.85, -1.4, -1.15) to the angular momentum.
    const MgcVector3 momentum0 = body.dyn.velocity * body.getMass();
    const MgcVector3 L0 = body.dyn.angularMomentum;
    body.applyImpulse(J, p);
    const MgcVector3 dP = body.dyn.velocity * body.getMass() - momentum0;
    const MgcVector3 dL = body.dyn.angularMomentum - L0;
    const MgcVector3 expectedL = (p - body.dyn.position).Cross(J);
    EXPECT_NEAR(dP.x, J.x, 1e-12);
    EXPECT_NEAR(dP.y, J.y, 1e-12);
    EXPECT_NEAR(dP.z, J.z, 1e-12);
    EXPECT_NEAR(dL.x, expectedL.x, 1e-12);
    EXPECT_NEAR(dL.y, expectedL.y, 1e-12);
    EXPECT_NEAR(dL.z, expectedL.z, 1e-12);
    // The angular velocity has to be derived anew from the changed angular momentum, or the two
    // would no longer describe the same spin.
    const MgcVector3 w = body.dyn.invWorldInertia * body.dyn.angularMomentum;
    EXPECT_TRUE(sameComponents(body.dyn.angularVelocity, w));
}

TEST(HardBodyTest, ImpulsesWakeAnInactiveBody)
{
    struct Case {
        const char* name;
        void (*apply)(BoxTestBody&);
        bool spins;
    };
    // The point (2, 2, 3) has the lever (1, 0, 0), so the impulse along y gives the angular
    // momentum (0, 0, 1); the plain impulse has no lever and gives none.
    const Case cases[] = {
        {"linear", [](BoxTestBody& b) { b.applyImpulse(MgcVector3(0, 1, 0)); }, false},
        {"at point", [](BoxTestBody& b) { b.applyImpulse(MgcVector3(0, 1, 0), MgcVector3(2, 2, 3)); }, true},
        {"torque", [](BoxTestBody& b) { b.applyTorque(MgcVector3(0, 0, 1)); }, true},
    };
    for (const Case& c : cases) {
        PlacedBody body;
        body.deActivate();
        // Two counts make the later check for 0 meaningful.
        body.countSleeping();
        body.countSleeping();
        EXPECT_FALSE(body.isActive());
        c.apply(body);
        EXPECT_TRUE(body.isActive()) << c.name;
        EXPECT_EQ(body.getsleepCount(), 0) << c.name;
        EXPECT_EQ(body.dyn.angularMomentum.SquaredLength() > 0.0, c.spins) << c.name;
    }
}

TEST(HardBodyTest, ExternalForcesAccumulateUntilCleared)
{
    PlacedBody body;
    EXPECT_FALSE(body.isExternalForces());
    body.applyExternalForce(MgcVector3(1.0, 0.0, 0.0));
    body.applyExternalForce(MgcVector3(0.0, 2.0, 0.0), MgcVector3(2.0, 2.0, 3.0));  // lever (1, 0, 0)
    // The first force has no lever. The second adds (1, 0, 0) x (0, 2, 0) = (0, 0, 2) to the
    // torque, and with the 0.5 given here the sum is 2.5.
    body.applyExternalTorque(MgcVector3(0.0, 0.0, 0.5));
    EXPECT_TRUE(sameComponents(body.getExternalForces(), MgcVector3(1.0, 2.0, 0.0)));
    EXPECT_TRUE(sameComponents(body.getExternalTorques(), MgcVector3(0.0, 0.0, 2.5)));
    EXPECT_TRUE(body.isExternalForces());
    body.clearExternalForces();
    EXPECT_FALSE(body.isExternalForces());
}

TEST(HardBodyTest, PointVelocityAddsTheSpin)
{
    PlacedBody body;
    body.setVelocity(MgcVector3(1.0, 0.0, 0.0));
    // Set directly, so the value does not pass through momentum and inertia. At the lever it gives
    // (0, 0, 2) x (0, 1, 0) = (-2, 0, 0), which with the velocity (1, 0, 0) makes -1 along x.
    body.dyn.angularVelocity = MgcVector3(0.0, 0.0, 2.0);
    const MgcVector3 v = body.getPointVelocity(MgcVector3(1.0, 3.0, 3.0));  // lever (0, 1, 0)
    EXPECT_TRUE(sameComponents(v, MgcVector3(-1.0, 0.0, 0.0)));
}

TEST(HardBodyTest, WorldCentreAppliesScaleRotationAndPosition)
{
    PlacedBody body;
    body.info.localCentre = MgcVector3(1.0, 0.0, 0.0);
    body.info.scale = MgcVector3(2.0, 1.0, 1.0);
    body.setOrientation(MgcMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));  // +90 degrees about z
    // The order matters: scaling gives (2, 0, 0), the turn (0, 2, 0) and the position (1, 4, 3).
    // Turning before scaling would end at (1, 3, 3).
    const MgcVector3 c = body.computeWCenter();
    EXPECT_TRUE(sameComponents(c, MgcVector3(1.0, 4.0, 3.0)));
    EXPECT_TRUE(sameComponents(body.info.worldCentre, c));
    MgcVector3 centre;
    double radius = -1.0;
    body.info.radius = 1.5;
    // The sphere uses the world centre and the radius as stored; the x scale of 2 does not enlarge
    // 1.5.
    body.getBSphere(centre, radius);
    EXPECT_TRUE(sameComponents(centre, c));
    EXPECT_EQ(radius, 1.5);
}

TEST(HardBodyTest, AirDampingSettersAndMinEnergyAreStored)
{
    BoxTestBody body;
    // Four different values would expose a setter that writes to another one's field.
    body.setAirDampingCoeff(0.2);
    body.setAirDampingCoeff2(0.3);
    body.setMinEnergy(4.5);
    body.setExtractionCoeff(0.25);
    EXPECT_EQ(body.getAirDampingCoeff(), 0.2);
    EXPECT_EQ(body.getAirDampingCoeff2(), 0.3);
    EXPECT_EQ(body.getMinEnergy(), 4.5);
    EXPECT_EQ(body.getExtractionCoeff(), 0.25);
}

namespace {

// The smallest body built on HardBody alone, to exercise its own copy.
class PlainBody : public HardBody {
public:
    PlainBody() = default;
    // The defaulted copies add nothing of their own, so the test sees what the copy constructor
    // and assignment of HardBody do, above all with the owned mesh.
    PlainBody(const PlainBody&) = default;
    PlainBody& operator=(const PlainBody&) = default;

    // These overrides are here to make the class concrete. The setters and init have no effect, so
    // a test must write the fields directly.
    void setRestitutionCoeff(double) override {}
    void setFrictionCoeff(double) override {}
    void init(const MgcVector3&, const MgcMatrix3&, const MgcVector3&) override {}
    void activate() override { flags |= Active; }
    void deActivate() override {}
    bool isFirstHit(bool) const override { return false; }
    void resetProcessed() override {}
    void computeInertia() override {}
    void setMassCenter(const MgcVector3&) override {}
    void modify(ZYKmesh*) override {}
    void updateCollisionData() override {}
    double computeEnergy() override { return 0.0; }
    bool hasMoved() override { return false; }
    void ApplyBreakEnergy(DynamicStress*) override {}
    void setScale(const MgcVector3&) override {}
    void setMass(float) override {}
    void updateWorldInertia() override {}
    void setAngularVelocity(const MgcVector3&) override {}
    void setOrientation(const Mgc::Quaternion&) override {}
    void setOrientation(const MgcMatrix3&) override {}
    void setPosition(const MgcVector3&) override {}
    void setVelocity(const MgcVector3&) override {}
    const ZYKbox& computeBbox() override { return bbox; }
    const ZYKcapsule& getCapsule(bool) override { return capsule; }
    ZYKmesh* getWorldMesh() override { return mesh; }
    void saveDynamics() override {}
    void integrateVelocities(double, bool) override {}
    void integratePositions(double) override {}
    void restoreDynamics() override {}
    void applyExtraction(const MgcVector3&, const MgcVector3&) override {}
    void translate(const MgcVector3&) override {}
    void rotate(const MgcVector3&) override {}
};

}  // namespace

TEST(HardBodyTest, CopyTakesEveryFieldAndItsOwnMesh)
{
    PlainBody original;
    original.groupID = 4;
    original.flags = HardBody::Static | HardBody::Jagginess;
    original.dyn.velocity = MgcVector3(1.0, 2.0, 3.0);
    original.info.setName("original");
    original.mesh = allocateMesh(3, 1);
    ASSERT_NE(original.mesh, nullptr);
    original.mesh->vertices[2] = MgcVector3(7.0, 8.0, 9.0);

    PlainBody copy(original);
    EXPECT_EQ(copy.groupID, 4);
    EXPECT_EQ(copy.flags, original.flags);
    EXPECT_TRUE(sameBits(copy.dyn, original.dyn));
    EXPECT_STREQ(copy.info.getName(), "original");
    ASSERT_NE(copy.mesh, nullptr);
    EXPECT_NE(copy.mesh, original.mesh);  // each body frees its own mesh
    EXPECT_TRUE(sameComponents(copy.mesh->vertices[2], MgcVector3(7.0, 8.0, 9.0)));

    PlainBody assigned;
    // The target already owns a one-vertex mesh, so the assignment must replace it: the count of 3
    // shows the new size, and the pointer must differ or two bodies would free the same mesh.
    assigned.mesh = allocateMesh(1, 1);
    assigned = original;
    ASSERT_NE(assigned.mesh, nullptr);
    EXPECT_NE(assigned.mesh, original.mesh);
    EXPECT_EQ(assigned.mesh->numVertices, 3u);
}
