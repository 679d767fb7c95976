// A sleeping body woken by a moving body that reaches it moves from that
// substep on, so the detection that wakes it must also find what it rests
// on and what rests on it, although neither of them has moved yet. A pair
// missed there lets the woken body fall for a whole substep into its
// support (3.6 mm for a unit cube struck from the side at 6 m/s, 24 frames
// of 3 substeps).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/BodyChecks.h"
#include "support/PairsInContact.h"
#include "support/SceneCubes.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

// Named, so that the helpers hide those of the other test files built with
// this one.
namespace wokenpairs {

using support::addCube;
using support::collisionManagerOf;
using support::pairInContact;

struct Setting {
    const char* name;
    int threads;
    bool coupling;
};

const Setting kSettings[] = {
    {"one thread", 1, true},
    {"four threads", 4, true},
    {"one thread, no coupling", 1, false},
    {"four threads, no coupling", 4, false},
};

void apply(SimScene& scene, const Setting& setting)
{
    PrivateWorld* world = static_cast<PrivateWorld*>(scene.world());
    world->setNumThreads(setting.threads);
    if (setting.coupling)
        world->enableConstraintCoupling();
    else
        world->disableConstraintCoupling();
}

const double kDt = 1.0 / (24.0 * 3.0);

// Runs substeps of the scene (collision management, then the step), three
// seconds at most, until a detection wakes the watched bodies: `asleep`
// tells whether they sleep before it, `woken` whether it woke them.
// `atWake` sees the pairs that detection left, `afterWake` the bodies after
// that substep's step.
struct Wake {
    int wakes = 0;       // 1 when the bodies woke, as meant
    bool slept = false;  // whether they were ever asleep
};

Wake runUntilWoken(SimScene& scene, const std::function<bool()>& asleep, const std::function<bool()>& woken,
                   const std::function<void()>& atWake, const std::function<void()>& afterWake)
{
    Wake out;
    for (int k = 0; k < 24 * 3 && out.wakes == 0; ++k) {
        const bool sleeping = asleep();
        out.slept |= sleeping;
        scene.world()->manageCollisions(kDt);
        if (sleeping && woken()) {
            ++out.wakes;
            atWake();
        }
        int result = 0;
        scene.world()->step(kDt, &result);
        if (out.wakes > 0)
            afterWake();
    }
    return out;
}

TEST(WokenPairsTest, StruckSleepingCubeKeepsItsGroundPairInTheSubstepItWakes)
{
    // A unit cube falls asleep on the ground; a 0.4 m cube sliding at 4 m/s
    // then strikes it from the side. In the substep of the strike the cube
    // wakes, its pair with the ground is among the pairs in contact, and it
    // does not sink into the ground.
    for (const Setting& setting : kSettings) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        apply(scene, setting);
        HardBody* struck = addCube(scene, "struck", 1.0, MgcVector3(0.0, 0.5, 0.0));
        HardBody* striker = addCube(scene, "striker", 0.4, MgcVector3(-1.2, 0.2, 0.0), 1.0f, MgcVector3(4.0, 0.0, 0.0));
        ASSERT_NE(struck, nullptr);
        ASSERT_NE(striker, nullptr);
        const Wake wake = runUntilWoken(
            scene, [&] { return !struck->isActive(); }, [&] { return struck->isActive(); },
            [&] {
                EXPECT_NE(pairInContact(collisionManagerOf(scene), struck, striker), nullptr) << setting.name;
                EXPECT_NE(pairInContact(collisionManagerOf(scene), struck, scene.ground()), nullptr) << setting.name;
            },
            [&] { EXPECT_GT(support::lowestPoint(*struck), -1e-4) << setting.name; });
        EXPECT_TRUE(wake.slept) << setting.name;
        EXPECT_EQ(wake.wakes, 1) << setting.name;
    }
}

TEST(WokenPairsTest, WokenCubeMeetsTheGroundAsAMovingCubeDoes)
{
    // The struck cube's ground pair, found in the substep it wakes, is
    // ordered as a moving body's pair with the ground: the cube is bodyA and
    // carries the contacts, each normal pointing up from the ground into
    // the cube (with the ground slab as bodyA, a slightly tilted cube's
    // contacts could come out far off on the slab with sideways normals,
    // and the resolution spun the cube). The cube then turns no faster than
    // the strike can make it.
    for (const Setting& setting : kSettings) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        apply(scene, setting);
        HardBody* struck = addCube(scene, "struck", 1.0, MgcVector3(0.0, 0.5, 0.0));
        HardBody* striker = addCube(scene, "striker", 0.4, MgcVector3(-1.2, 0.2, 0.0), 1.0f, MgcVector3(4.0, 0.0, 0.0));
        ASSERT_NE(struck, nullptr);
        ASSERT_NE(striker, nullptr);
        const Wake wake = runUntilWoken(
            scene, [&] { return !struck->isActive(); }, [&] { return struck->isActive(); },
            [&] {
                const ContactPair* pair = pairInContact(collisionManagerOf(scene), struck, scene.ground());
                ASSERT_NE(pair, nullptr) << setting.name;
                EXPECT_EQ(pair->bodyA, struck) << setting.name;
                EXPECT_GT(pair->count, 0u) << setting.name;
                for (uint32_t i = 0; i < pair->count; ++i)
                    EXPECT_GT(pair->normal[i].y, 0.999) << setting.name << ", contact " << i;
            },
            [&] { EXPECT_LT(struck->getDyn().angularVelocity.Length(), 1.0) << setting.name; });
        EXPECT_EQ(wake.wakes, 1) << setting.name;
    }
}

TEST(WokenPairsTest, WokenCubeKeepsThePairsOfTheCubeItCarries)
{
    // A unit cube asleep on the ground carries a second one, asleep too; a
    // 0.4 m cube strikes the lower one. In the substep it wakes, the lower
    // cube keeps its pairs with the ground and with the cube on it (which
    // the sleeping pass then wakes through that pair), and it does not sink
    // into the ground by a substep of fall. (The strike tips the lower cube,
    // whose far edge goes about 1 mm into the ground in that substep; without
    // its ground pair it sank 2.4 mm, and 9.4 mm in the next substep. The
    // carried cube, woken only after the impact pass, still goes about 1 cm
    // into the turning cube below it.)
    for (const Setting& setting : kSettings) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        apply(scene, setting);
        HardBody* lower = addCube(scene, "lower", 1.0, MgcVector3(0.0, 0.5, 0.0));
        HardBody* upper = addCube(scene, "upper", 1.0, MgcVector3(0.0, 1.5, 0.0));
        HardBody* striker = addCube(scene, "striker", 0.4, MgcVector3(-1.2, 0.2, 0.0), 1.0f, MgcVector3(4.0, 0.0, 0.0));
        ASSERT_NE(lower, nullptr);
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(striker, nullptr);
        const Wake wake = runUntilWoken(
            scene, [&] { return !lower->isActive() && !upper->isActive(); }, [&] { return lower->isActive(); },
            [&] {
                EXPECT_NE(pairInContact(collisionManagerOf(scene), lower, scene.ground()), nullptr) << setting.name;
                EXPECT_NE(pairInContact(collisionManagerOf(scene), lower, upper), nullptr) << setting.name;
            },
            [&] { EXPECT_GT(support::lowestPoint(*lower), kSceneGravity * kDt * kDt) << setting.name; });
        EXPECT_EQ(wake.wakes, 1) << setting.name;
    }
}

TEST(WokenPairsTest, CubesWokenTogetherKeepTheirPairWithEachOther)
{
    // Two unit cubes asleep side by side on the ground, face to face; a
    // 0.4 m cube sliding along the gap between them strikes both at once.
    // In the substep they wake, each keeps its ground pair and their pair
    // with each other is found, so that neither sinks into the ground by a
    // substep of fall (without those pairs they sank 7 to 10 mm).
    for (const Setting& setting : kSettings) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        apply(scene, setting);
        HardBody* left = addCube(scene, "left", 1.0, MgcVector3(0.0, 0.5, -0.5));
        HardBody* right = addCube(scene, "right", 1.0, MgcVector3(0.0, 0.5, 0.5));
        HardBody* striker = addCube(scene, "striker", 0.4, MgcVector3(-1.2, 0.2, 0.0), 1.0f, MgcVector3(4.0, 0.0, 0.0));
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        ASSERT_NE(striker, nullptr);
        const Wake wake = runUntilWoken(
            scene, [&] { return !left->isActive() && !right->isActive(); },
            [&] { return left->isActive() && right->isActive(); },
            [&] {
                const CollisionManager& manager = collisionManagerOf(scene);
                EXPECT_NE(pairInContact(manager, left, scene.ground()), nullptr) << setting.name;
                EXPECT_NE(pairInContact(manager, right, scene.ground()), nullptr) << setting.name;
                EXPECT_NE(pairInContact(manager, left, right), nullptr) << setting.name;
            },
            [&] {
                EXPECT_GT(support::lowestPoint(*left), kSceneGravity * kDt * kDt) << setting.name;
                EXPECT_GT(support::lowestPoint(*right), kSceneGravity * kDt * kDt) << setting.name;
            });
        EXPECT_EQ(wake.wakes, 1) << setting.name;
    }
}

// A tilted unit cube dropped from 3 m onto a unit cube on the ground; the
// lower cube is asleep, or kept awake by a world that puts nothing to sleep.
// Returns the falling cube's horizontal speed after the substep of the
// strike and the lower cube's lowest point then (and whether it slept).
struct DropOutcome {
    bool struck = false;
    bool slept = false;
    double sideways = 0.0;  // m/s
    double lowest = 0.0;    // m
};

DropOutcome dropOnCube(const Setting& setting, double yaw, double pitch, const MgcVector3& offset, bool keepAwake)
{
    DropOutcome out;
    SimScene scene;
    if (!scene.isReady())
        return out;
    apply(scene, setting);
    if (keepAwake)
        scene.world()->disableBodyDeactivation();
    HardBody* lower = addCube(scene, "lower", 1.0, MgcVector3(0.0, 0.5, 0.0));
    BoxSpec desc;
    desc.name = "falling";
    desc.centre = MgcVector3(0.0, 3.0, 0.0) + offset;
    desc.rotation = support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), yaw) *
                    support::rotationAbout(MgcVector3(1.0, 0.0, 1.0), pitch);
    desc.restitution = kBoxRestitution;
    desc.friction = kBoxFriction;
    HardBody* falling = scene.addBox(desc);
    if (!lower || !falling)
        return out;
    for (int k = 0; k < 24 * 3; ++k) {
        out.slept |= !lower->isActive();
        const double before = falling->getDyn().velocity.y;
        scene.world()->manageCollisions(kDt);
        int result = 0;
        scene.world()->step(kDt, &result);
        const RBDynamics& d = falling->getDyn();
        // The strike: a fall of more than 3 m/s checked by at least 0.5 m/s.
        if (before < -3.0 && d.velocity.y > before + 0.5) {
            out.struck = true;
            out.sideways = std::hypot(d.velocity.x, d.velocity.z);
            out.lowest = support::lowestPoint(*lower);
            return out;
        }
    }
    return out;
}

TEST(WokenPairsTest, CubeDroppedOnASleepingCubeLandsAsOnAnAwakeOne)
{
    // A cube that lands on a corner on a cube asleep on the ground meets
    // what it would meet on an awake cube: a cube held by the ground. The
    // sleeper wakes and keeps its ground pair, and the impact pass resolves
    // the strike together with the sleeper's ground contacts, so that the
    // sleeper does not sink by a substep of fall and the falling cube is not
    // thrown sideways. (Without the ground pair the sleeper sank 4 to 5 cm;
    // with the pair but without its contacts in the impact pass it still
    // sank 1.6 to 2.1 cm, and the resting passes stopped the falling cube
    // at its one corner contact and threw it sideways at 0.4 to 0.5 m/s,
    // against 0.04 to 0.09 m/s on an awake cube.)
    const struct {
        double yaw;
        double pitch;
        MgcVector3 offset;
    } drops[] = {
        {0.3, 0.25, MgcVector3(0.0, 0.0, 0.0)},
        {1.0, 0.28, MgcVector3(0.05, 0.0, 0.0)},
        {2.0, -0.2, MgcVector3(0.0, 0.0, 0.1)},
        {0.7, 0.15, MgcVector3(0.1, 0.0, -0.1)},
    };
    for (const Setting& setting : kSettings) {
        for (const auto& drop : drops) {
            SCOPED_TRACE(std::string(setting.name) + ", yaw " + std::to_string(drop.yaw));
            const DropOutcome asleep = dropOnCube(setting, drop.yaw, drop.pitch, drop.offset, false);
            const DropOutcome awake = dropOnCube(setting, drop.yaw, drop.pitch, drop.offset, true);
            ASSERT_TRUE(asleep.struck);
            ASSERT_TRUE(awake.struck);
            EXPECT_TRUE(asleep.slept);
            EXPECT_FALSE(awake.slept);
            EXPECT_GT(asleep.lowest, kSceneGravity * kDt * kDt);
            EXPECT_NEAR(asleep.sideways, awake.sideways, 0.1);
            // Without coupling the impact pass never sees the struck cube's
            // other contacts, awake or not, and the falling cube is thrown
            // sideways alike (0.4 to 0.5 m/s).
            if (setting.coupling) {
                EXPECT_LT(asleep.sideways, 0.2);
            }
        }
    }
}

}  // namespace wokenpairs
