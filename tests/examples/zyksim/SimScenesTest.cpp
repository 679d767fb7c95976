/*
 * Builds each kind of scene and checks its start state before any frame has run: the world
 * settings, the bodies with their masses and names, their placement, and for the fracture scene
 * the joints and the projectile. Other code leans on the order of the body list, which is bottom
 * to top for the tower and fragments first with the projectile last for the fracture scene. A
 * scene owns the active world for as long as it lives, so the tests let one scene go before they
 * build the next.
 */
#include "examples/zyksim/SimScenes.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/BodyChecks.h"
#include "support/SimSceneBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using Mgc::MgcVector3;

namespace {
using support::lowestPoint;

// Lowest world height of the body's mesh at its pose.
const double kBoxHalfDiagonal = std::sqrt(3.0) / 2.0;

}  // namespace

TEST(SimScenes, SceneNamesRoundTripAndUnknownNamesAreRefused)
{
    for (SceneKind kind : {SceneKind::Pile, SceneKind::Tower, SceneKind::Fracture}) {
        // Reset for each name, so a result left over from the previous kind cannot pass for a
        // fresh one.
        SceneKind parsed = SceneKind::Pile;
        ASSERT_TRUE(parseSceneKind(sceneKindName(kind), parsed));
        EXPECT_EQ(parsed, kind);
    }
    // Starts as something other than the pile, so the last check shows that a refused name leaves
    // the caller's value alone. Names are case-sensitive: "Pile" is refused where the lower-case
    // name is accepted.
    SceneKind kind = SceneKind::Tower;
    EXPECT_FALSE(parseSceneKind("Pile", kind));
    EXPECT_FALSE(parseSceneKind("", kind));
    EXPECT_EQ(kind, SceneKind::Tower);
}

TEST(SimScenes, WorldIsSetUpAsTheSolverDoesWithTheGroundInIt)
{
    SimScene scene;
    ASSERT_TRUE(scene.isReady());
    // Constructing a scene makes its world the global active one.
    EXPECT_EQ(scene.world(), activeWorld);
    EXPECT_TRUE(scene.world()->isGravityActive());
    EXPECT_TRUE(scene.world()->isBodyDeactivationEnabled());
    EXPECT_TRUE(isConstraintCouplingEnabled());
    EXPECT_DOUBLE_EQ(scene.world()->GetGravity().y, kSceneGravity);
    // The ground is the only static body at this point.
    EXPECT_EQ(scene.world()->getNumberOfStaticBodies(), 1);
    EXPECT_TRUE(scene.world()->containsBody(static_cast<HardBody*>(scene.ground())));
    EXPECT_STREQ(static_cast<HardBody*>(scene.ground())->getInfo().getName(), "groundGrid");
}

TEST(SimScenes, DestroyingTheSceneLeavesNoWorld)
{
    {
        // The inner braces end the scene's life before the check, which needs the destructor to
        // have cleared the global pointer.
        SimScene scene;
    }
    EXPECT_EQ(activeWorld, nullptr);
}

TEST(SimScenes, PileHasTheAskedBoxesOfUnitMassAllInTheWorld)
{
    for (int count : {1, 7, 8, 30}) {
        SCOPED_TRACE(count);
        auto scene = support::buildSimScene(SceneKind::Pile, count);
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->bodies().size(), size_t(count));
        // Each box weighs 1, so the total mass equals the number of boxes.
        EXPECT_DOUBLE_EQ(scene->totalMass(), count);
        EXPECT_EQ(scene->world()->getNumberOfDynamicBodies(), count);
        std::set<std::string> names;
        for (HardBody* body : scene->bodies()) {
            EXPECT_DOUBLE_EQ(body->getMass(), 1.0);
            EXPECT_DOUBLE_EQ(body->getRestitutionCoeff(), kBoxRestitution);
            EXPECT_DOUBLE_EQ(body->getFrictionCoeff(), kBoxFriction);
            EXPECT_EQ(body->getType(), eHBodyType::HullBody);
            EXPECT_TRUE(scene->world()->containsBody(body));
            names.insert(body->getInfo().getName());
        }
        // The set drops duplicates, so its size matches the count only if every box has a name of
        // its own.
        EXPECT_EQ(names.size(), size_t(count));
        EXPECT_EQ(scene->fractureBody(), nullptr);
        EXPECT_EQ(scene->brokenJointCount(), 0);
    }
}

TEST(SimScenes, PileBoxesStartApartAndAboveTheGround)
{
    auto scene = support::buildSimScene(SceneKind::Pile, 64, 7);
    ASSERT_TRUE(scene);
    const auto& bodies = scene->bodies();
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_GT(lowestPoint(*bodies[i]), 0.0) << i;
        for (size_t j = i + 1; j < bodies.size(); ++j) {
            // A unit box reaches at most half its diagonal, about 0.866, from its centre. Two
            // boxes whose centres are more than 1.732 apart cannot touch however they are turned,
            // so the test need not look at their orientations.
            const double d = (bodies[i]->getDyn().position - bodies[j]->getDyn().position).Length();
            EXPECT_GT(d, 2.0 * kBoxHalfDiagonal) << i << " " << j;
        }
    }
}

TEST(SimScenes, PileDependsOnlyOnTheSeed)
{
    // Returns plain numbers, since the scene and its bodies are gone when the call ends. That also
    // keeps the worlds of two calls from existing at the same time.
    auto posesOf = [](uint32_t seed) {
        auto scene = support::buildSimScene(SceneKind::Pile, 12, seed);
        std::vector<double> poses;
        for (HardBody* body : scene->bodies()) {
            const RBDynamics& d = body->getDyn();
            for (double v : {d.position.x, d.position.y, d.position.z, d.orientation.w, d.orientation.x,
                             d.orientation.y, d.orientation.z})
                poses.push_back(v);
        }
        return poses;
    };
    // Exact comparison of all 12 * 7 = 84 values: the same seed must repeat to the last bit.
    EXPECT_EQ(posesOf(3), posesOf(3));
    EXPECT_NE(posesOf(3), posesOf(4));
}

TEST(SimScenes, TowerStacksUnitBoxesFromTheGroundUp)
{
    auto scene = support::buildSimScene(SceneKind::Tower, kDefaultTowerStoreys);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->bodies().size(), size_t(kDefaultTowerStoreys));
    EXPECT_DOUBLE_EQ(scene->totalMass(), kDefaultTowerStoreys);
    for (int i = 0; i < kDefaultTowerStoreys; ++i) {
        const HardBody& box = *scene->bodies()[size_t(i)];
        EXPECT_DOUBLE_EQ(box.getDyn().position.x, 0.0);
        // Box i spans the heights i to i + 1, so its centre is at i + 0.5. The boxes start in
        // exact contact, with neither gap nor overlap.
        EXPECT_DOUBLE_EQ(box.getDyn().position.y, 0.5 + i);
        EXPECT_NEAR(lowestPoint(box), double(i), 1e-12);
    }
}

TEST(SimScenes, BadCountsAreRefusedWithAMessage)
{
    for (SceneKind kind : {SceneKind::Pile, SceneKind::Tower}) {
        // Covers zero, a negative count and the first value above the limit.
        for (int count : {0, -3, kMaxSceneBodies + 1}) {
            SceneSettings settings;
            settings.kind = kind;
            settings.count = count;
            std::string error;
            // A refused count gives no scene at all, and the reason is in the error text.
            EXPECT_EQ(buildScene(settings, error), nullptr);
            EXPECT_NE(error.find("needs 1 to"), std::string::npos) << error;
        }
    }
}

TEST(SimScenes, FractureBlockGluesTwentySevenFragmentsAndAimsTheProjectile)
{
    auto scene = support::buildSimScene(SceneKind::Fracture, 0);
    ASSERT_TRUE(scene);
    // For a side of 3 this is 27 fragments. Along each of the 3 axes there are 9 rows with 2
    // shared faces, so 54 joints is then the least number accepted below.
    const int fragments = kBlockSide * kBlockSide * kBlockSide;
    // The extra body is the projectile; the block itself is not in this list and is reached
    // through fractureBody().
    ASSERT_EQ(scene->bodies().size(), size_t(fragments + 1));
    FractureBody* block = scene->fractureBody();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getNJointBodies(), unsigned(fragments));
    // No fragment has come loose yet.
    EXPECT_EQ(block->getNDisconectBodies(), 0u);
    EXPECT_NEAR(block->getMass(), fragments * double(kFragmentMass), 1e-9);
    EXPECT_TRUE(block->isBreakable());
    EXPECT_TRUE(block->isSecImpacts());
    EXPECT_DOUBLE_EQ(block->getGlobalStressThreshold(), kJointTolerance);
    EXPECT_TRUE(scene->world()->containsBody(block));

    // Every face-sharing pair of fragments is glued.
    ASSERT_GE(scene->joints().size(), size_t(3 * kBlockSide * kBlockSide * (kBlockSide - 1)));
    // Every joint must be live and able to break from the start, with the same tolerance as the
    // block's global threshold.
    for (const DynamicStress* j : scene->joints()) {
        EXPECT_TRUE(j->isActive());
        EXPECT_TRUE(j->isBreakableByForce());
        EXPECT_TRUE(j->isTorsionEnabled());
        EXPECT_DOUBLE_EQ(j->get_break_tolerance(), kJointTolerance);
    }
    // Runs over the first entries only, which leaves out the projectile: it is no part of the
    // block.
    for (int i = 0; i < fragments; ++i) {
        HardBody* fragment = scene->bodies()[size_t(i)];
        EXPECT_DOUBLE_EQ(fragment->getMass(), double(kFragmentMass));
        EXPECT_EQ(fragment->getParent(), block);
        EXPECT_TRUE(block->hasJointBody(fragment));
    }

    const HardBody& projectile = *scene->bodies().back();
    EXPECT_STREQ(projectile.getInfo().getName(), "projectile");
    EXPECT_DOUBLE_EQ(projectile.getMass(), double(kProjectileMass));
    EXPECT_DOUBLE_EQ(projectile.getDyn().velocity.x, kProjectileSpeed);
    EXPECT_EQ(projectile.getDyn().velocity.y, 0.0);
    // Flying along +x at the block's middle height, in front of its face.
    EXPECT_LT(projectile.getDyn().position.x, -0.5 * kBlockSide);
    // The block stands on the ground, so with a side of 3 its middle is at height 1.5.
    EXPECT_DOUBLE_EQ(projectile.getDyn().position.y, 0.5 * kBlockSide);
    // Twice the kinetic energy, the engine's unit, is far above the crack
    // limit of 100.
    EXPECT_GT(kProjectileMass * kProjectileSpeed * kProjectileSpeed, 100.0);
    // Building the scene breaks nothing; cracks can come only from running it.
    EXPECT_EQ(scene->brokenJointCount(), 0);
}
