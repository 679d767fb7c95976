/*
 * Checks the settings a world starts with and the accessors that change them. Each test builds its
 * own PrivateWorld and calls it through the PublicWorld interface, so no state passes between
 * tests. The feature switches share one bit mask, which the tests read whole to catch a setter
 * that disturbs a neighbouring bit.
 */
#include <gtest/gtest.h>

#include "engine/world/PrivateWorld.h"

namespace {

TEST(PublicWorld, FreshWorldHasDampingFrictionAndGravityOnly)
{
    PrivateWorld world;
    // 7 is 0x1 | 0x2 | 0x4: the air damping, friction and gravity bits.
    EXPECT_EQ(world.getFeatures(), 7u);
    EXPECT_TRUE(world.isAirDampingActive());
    EXPECT_TRUE(world.isFrictionActive());
    EXPECT_TRUE(world.isGravityActive());
    EXPECT_FALSE(world.isDetectModeActive());
    EXPECT_FALSE(world.isRepportCollisionsActive());
    EXPECT_FALSE(world.isBodyChangeState());
    EXPECT_FALSE(world.isBodyDeactivationEnabled());
    EXPECT_EQ(world.GetGravity().y, -10.0);
    EXPECT_EQ(world.GetGravity().x, 0.0);
    EXPECT_EQ(world.GetGravity().z, 0.0);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
    EXPECT_EQ(world.getNumberOfStaticBodies(), 0);
    EXPECT_EQ(world.GetEnergy(), 0.0);
}

// One row ties a mask bit to its accessors; the member pointers let a single loop drive them all.
struct FeatureCase {
    uint32_t bit;
    void (PublicWorld::*enable)();
    void (PublicWorld::*disable)();
    bool (PublicWorld::*is)() const;
};

TEST(PublicWorld, EachFeatureAccessorTogglesItsOwnBit)
{
    const FeatureCase cases[] = {
        {0x1, &PublicWorld::enableAirDamping, &PublicWorld::disableAirDamping, &PublicWorld::isAirDampingActive},
        {0x2, &PublicWorld::enableFriction, &PublicWorld::disableFriction, &PublicWorld::isFrictionActive},
        {0x4, &PublicWorld::enableGravity, &PublicWorld::disableGravity, &PublicWorld::isGravityActive},
        {0x8, &PublicWorld::enableDetectMode, &PublicWorld::disableDetectMode, &PublicWorld::isDetectModeActive},
        {0x10, &PublicWorld::enableRepportCollisions, &PublicWorld::disableRepportCollisions,
         &PublicWorld::isRepportCollisionsActive},
        {0x40, &PublicWorld::enableBodyChangeState, &PublicWorld::disableBodyChangeState,
         &PublicWorld::isBodyChangeState},
        {0x80, &PublicWorld::enableBodyDeactivation, &PublicWorld::disableBodyDeactivation,
         &PublicWorld::isBodyDeactivationEnabled},
    };
    for (const FeatureCase& c : cases) {
        PrivateWorld world;
        // The expected mask without the tested bit: 7 & ~0x2 = 5 for friction, but still 7 for
        // 0x8, which starts clear.
        const uint32_t others = world.getFeatures() & ~c.bit;
        (world.*c.enable)();
        EXPECT_TRUE((world.*c.is)()) << c.bit;
        // For bits already set at the start, this shows that enabling sets the bit rather than
        // flipping it.
        EXPECT_EQ(world.getFeatures(), others | c.bit) << c.bit;
        (world.*c.disable)();
        EXPECT_FALSE((world.*c.is)()) << c.bit;
        EXPECT_EQ(world.getFeatures(), others) << c.bit;
    }
}

TEST(PublicWorld, GravityAndMinimumEnergyAreStored)
{
    PrivateWorld world;
    world.SetGravity(Mgc::MgcVector3(1.0, 2.0, 3.0));
    EXPECT_EQ(world.GetGravity().z, 3.0);
    world.SetMinEnergy(0.25);
    // Exact comparison works because 0.25 has an exact binary form.
    EXPECT_EQ(world.GetMinEnergy(), 0.25);
}

}  // namespace
