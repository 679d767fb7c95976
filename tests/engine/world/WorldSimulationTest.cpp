// Whole simulations through the engine facade and the world, driven the way
// the host drives them: per host substep the world's collision management,
// then the world's step.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/FractureTestBlock.h"
#include "support/HeapCounter.h"
#include "support/SimSceneBuild.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include "support/ThreadsScene.h"

namespace {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

const double FrameLength = 1.0 / 24.0;
const int FramesPerSecond = 24;

// Takes a test block's body and cubes out of the world before the block
// goes, whichever of them the world still lists.
struct BlockUnlister {
    PrivateWorld* world;
    FractureTestBlock* block;
    ~BlockUnlister()
    {
        world->removeBody(&block->body, nullptr);
        for (const auto& cube : block->cubes)
            world->removeBody(cube.get(), nullptr);
    }
};

// A world made through the facade with the solver's ground (top face in the
// plane y = 0) and unit hull cubes, advanced frame by frame.
class Scene {
public:
    Scene()
    {
        world = static_cast<PrivateWorld*>(createWorld());
        // The host layer couples the constraint records when it makes its world.
        enableConstraintCoupling();
        MgcVector3 up(0.0, 1.0, 0.0);
        ground = createGroundBody(MgcVector3(0.0, -0.5, 0.0), up, 0.5f);
        world->addBody(ground, 0);
    }

    ~Scene() { destroyWorld(reinterpret_cast<PublicWorld**>(&world)); }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A unit cube of mass 1, restitution 0 and friction 0.5 centred on c.
    HardBody* addCube(const MgcVector3& c, const MgcVector3& velocity = MgcVector3(0.0, 0.0, 0.0),
                      const MgcMatrix3& rotation = support::identity(), float mass = 1.0f)
    {
        std::unique_ptr<ZYKmesh> mesh(support::placedCube(c, rotation));
        HullBody* body = createHullBody(mesh.get());
        EXPECT_NE(body, nullptr);
        body->setMass(mass);
        body->setRestitutionCoeff(0.0);
        body->setFrictionCoeff(0.5);
        body->init(c, rotation, MgcVector3(1.0, 1.0, 1.0));
        body->setVelocity(velocity);
        body->storeInitialState(HardBody::StoreAll);
        world->addBody(body, 0);
        return body;
    }

    // The rewind the host runs at its start frame.
    void start() { world->clear(); }

    bool frame()
    {
        const bool managed = world->manageCollisions(FrameLength);
        world->step(FrameLength, nullptr);
        return managed;
    }

    int contactPairCount() const { return world->getCollisionManager()->contactPairs.count; }

    bool isSleeping(const HardBody* body) const
    {
        for (auto* node = world->getSleepingBodies().sentinel->next; node; node = node->next) {
            if (node->value == body)
                return true;
        }
        return false;
    }

    PrivateWorld* world = nullptr;
    HullBody* ground = nullptr;
};

double bottomOf(const HardBody* cube)
{
    return cube->getDyn().position.y - 0.5;
}

bool samePose(const HardBody* a, const RBDynamics& pose)
{
    return std::memcmp(&a->getDyn().position, &pose.position, sizeof(MgcVector3)) == 0 &&
           std::memcmp(&a->getDyn().orientation, &pose.orientation, sizeof(pose.orientation)) == 0;
}

// --- box drop --------------------------------------------------------------------------

// Most a resting box may sink in one frame: a box that the detection lost
// would fall freely for that frame (10 m/s^2 for 1/24 s, about 4.7 mm).
const double RestingDropPerFrame = 1e-3;

TEST(WorldSimulation, DroppedBoxComesToRestOnGroundAndSleeps)
{
    Scene scene;
    scene.world->enableBodyDeactivation();
    HardBody* box = scene.addCube(MgcVector3(0.0, 1.5, 0.0));
    scene.start();

    int firstContact = -1;
    int sleepFrame = -1;
    double previousBottom = bottomOf(box);
    for (int frame = 0; frame < 3 * FramesPerSecond && sleepFrame < 0; ++frame) {
        ASSERT_TRUE(scene.frame());
        if (firstContact < 0 && scene.contactPairCount() > 0)
            firstContact = frame;
        if (firstContact >= 0 && frame >= firstContact + 2) {
            // At rest: no bounce, no sinking, no sliding, and no frame in
            // which the ground contact is missed.
            EXPECT_NEAR(bottomOf(box), 0.0, 0.01) << frame;
            EXPECT_GT(bottomOf(box), previousBottom - RestingDropPerFrame) << frame;
            EXPECT_EQ(scene.contactPairCount(), 1) << frame;
            EXPECT_LT(box->getDyn().velocity.Length(), 1e-6) << frame;
            EXPECT_LT(std::hypot(box->getDyn().position.x, box->getDyn().position.z), 1e-9) << frame;
        }
        previousBottom = bottomOf(box);
        if (scene.isSleeping(box))
            sleepFrame = frame;
    }
    ASSERT_GE(firstContact, 0) << "the box never reached the ground";
    ASSERT_GE(sleepFrame, 0) << "the box never fell asleep";
    // Asleep after its fifth consecutive calm rest test, one per frame from
    // the frame of first contact on, since the ground contact is found in
    // every frame.
    EXPECT_EQ(box->getsleepCount(), 5);
    EXPECT_LE(sleepFrame, firstContact + 5);
    EXPECT_NEAR(bottomOf(box), 0.0, 0.01);
    EXPECT_EQ(box->getDyn().velocity, MgcVector3(0.0, 0.0, 0.0));
    EXPECT_EQ(box->getDyn().angularVelocity, MgcVector3(0.0, 0.0, 0.0));

    const RBDynamics asleep = box->getDyn();
    for (int frame = 0; frame < 10 * FramesPerSecond; ++frame) {
        ASSERT_TRUE(scene.frame());
        ASSERT_TRUE(samePose(box, asleep)) << frame;
    }
    EXPECT_TRUE(scene.isSleeping(box));
}

TEST(WorldSimulation, DroppedBoxStaysAtRestWithoutDeactivation)
{
    Scene scene;
    scene.world->disableBodyDeactivation();
    HardBody* box = scene.addCube(MgcVector3(0.0, 1.5, 0.0));
    scene.start();
    for (int frame = 0; frame < FramesPerSecond; ++frame)
        ASSERT_TRUE(scene.frame());
    const MgcVector3 settled = box->getDyn().position;
    EXPECT_NEAR(bottomOf(box), 0.0, 0.01);

    double previousBottom = bottomOf(box);
    for (int frame = 0; frame < 10 * FramesPerSecond; ++frame) {
        ASSERT_TRUE(scene.frame());
        ASSERT_EQ(scene.contactPairCount(), 1) << frame;
        ASSERT_GT(bottomOf(box), previousBottom - RestingDropPerFrame) << frame;
        previousBottom = bottomOf(box);
    }
    const MgcVector3 p = box->getDyn().position;
    EXPECT_LT(std::hypot(p.x - settled.x, p.z - settled.z), 1e-3);
    EXPECT_NEAR(bottomOf(box), 0.0, 0.01);
    EXPECT_LT(box->getDyn().velocity.Length(), 1e-6);
    EXPECT_FALSE(scene.isSleeping(box));
}

// --- tower ---------------------------------------------------------------------------------

// The demo's tower (examples/zyksim), one host substep a frame.
TEST(WorldSimulation, TowerOfTenBoxesStandsAndIsStagedFromTheGroundUp)
{
    SimScene scene;
    std::string error;
    ASSERT_TRUE(buildTower(scene, 10, error)) << error;
    const std::vector<HardBody*>& tower = scene.bodies();
    scene.rewind();

    bool staged = false;
    for (int frame = 0; frame < 10 * FramesPerSecond; ++frame) {
        const SubstepContacts found = runSubstep(*scene.world(), FrameLength);
        if (!staged && found.pairs >= 10) {
            staged = true;
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(tower[i]->getContactStage(), i + 1) << "box " << i;
        }
        for (int i = 1; i < 10; ++i) {
            const double gap = bottomOf(tower[i]) - (bottomOf(tower[i - 1]) + 1.0);
            ASSERT_GT(gap, -0.02) << "box " << i << " frame " << frame;
        }
    }
    EXPECT_TRUE(staged);
    const MgcVector3 top = tower.back()->getDyn().position;
    EXPECT_LT(std::hypot(top.x, top.z), 0.05);
    EXPECT_GT(bottomOf(tower.front()), -0.02);
}

// --- collisions in mid-air --------------------------------------------------------------------

TEST(WorldSimulation, TwoBodiesCollidingInMidAirConserveLinearMomentum)
{
    Scene scene;
    scene.world->disableGravity();
    HardBody* a = scene.addCube(MgcVector3(-1.0, 5.0, 0.0), MgcVector3(3.0, 0.0, 0.0),
                                support::rotationAbout(MgcVector3(0.0, 0.0, 1.0), 0.3));
    HardBody* b = scene.addCube(MgcVector3(1.0, 5.3, 0.2), MgcVector3(-1.0, 0.0, 0.5));
    scene.start();
    const MgcVector3 before = a->getDyn().velocity * a->getMass() + b->getDyn().velocity * b->getMass();

    int touchingFrames = 0;
    for (int frame = 0; frame < FramesPerSecond; ++frame) {
        ASSERT_TRUE(scene.frame());
        if (scene.contactPairCount() > 0)
            ++touchingFrames;
        const MgcVector3 now = a->getDyn().velocity * a->getMass() + b->getDyn().velocity * b->getMass();
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(now[k], before[k], 1e-6) << "frame " << frame << " axis " << k;
    }
    EXPECT_GT(touchingFrames, 0) << "the bodies never met";
    // They no longer pass through each other: a is slower than before.
    EXPECT_LT(a->getDyn().velocity.x, 3.0);
}

// --- waking -------------------------------------------------------------------------------------

TEST(WorldSimulation, SleepingBoxStruckByFallingBoxWakesAtTheNextStep)
{
    Scene scene;
    scene.world->enableBodyDeactivation();
    HardBody* sleeper = scene.addCube(MgcVector3(0.0, 0.5, 0.0));
    scene.start();
    for (int frame = 0; frame < 2 * FramesPerSecond && !scene.isSleeping(sleeper); ++frame)
        ASSERT_TRUE(scene.frame());
    ASSERT_TRUE(scene.isSleeping(sleeper));

    HardBody* falling = scene.addCube(MgcVector3(0.1, 3.0, 0.0));
    bool woke = false;
    for (int frame = 0; frame < 2 * FramesPerSecond && !woke; ++frame) {
        ASSERT_TRUE(scene.world->manageCollisions(FrameLength));
        // Detection wakes a resting body that an active body touches.
        const bool struck = sleeper->isActive();
        scene.world->step(FrameLength, nullptr);
        if (struck) {
            woke = true;
            EXPECT_FALSE(scene.isSleeping(sleeper));
            bool dynamic = false;
            for (auto* node = scene.world->getDynamicBodies().sentinel->next; node; node = node->next)
                dynamic = dynamic || node->value == sleeper;
            EXPECT_TRUE(dynamic);
        } else {
            EXPECT_TRUE(scene.isSleeping(sleeper));
        }
    }
    EXPECT_TRUE(woke);
    EXPECT_GT(falling->getDyn().position.y, 1.0);
}

// --- detect mode ----------------------------------------------------------------------------------

TEST(WorldSimulation, DetectModeFindsContactsButSleepsNothing)
{
    Scene scene;
    scene.world->enableBodyDeactivation();
    scene.world->enableDetectMode();
    HardBody* box = scene.addCube(MgcVector3(0.0, 0.499, 0.0));
    scene.start();
    int found = 0;
    for (int frame = 0; frame < 2 * FramesPerSecond; ++frame) {
        if (scene.frame())
            ++found;
    }
    EXPECT_EQ(found, 2 * FramesPerSecond);
    EXPECT_EQ(scene.world->getSleepingBodies().count, 0);
    EXPECT_TRUE(box->isActive());
}

TEST(WorldSimulation, DetectModeBreaksNoJointOfAStruckFractureBody)
{
    // The same strike breaks joints when the world resolves it, and none in
    // detect mode.
    for (bool detectOnly : {false, true}) {
        FractureTestBlock block(2, 2, 2, MgcVector3(-1.0, 0.0, -1.0));
        block.setJointTolerance(1e-6);
        const unsigned joints = block.body.getNActiveJoints();
        ASSERT_GT(joints, 0u);
        bool split = false;
        bool contact = false;
        {
            Scene scene;
            if (detectOnly)
                scene.world->enableDetectMode();
            ASSERT_TRUE(scene.world->addBody(&block.body, 0));
            // The block and its cubes (which enter the world when it
            // splits) belong to this test, not to the world.
            BlockUnlister unlist{scene.world, &block};
            scene.addCube(MgcVector3(0.0, 2.6, 0.0), MgcVector3(0.0, -10.0, 0.0), support::identity(), 10.0f);
            scene.start();
            for (int frame = 0; frame < 6; ++frame)
                contact = scene.frame() && scene.contactPairCount() > 0 ? true : contact;
            split = block.body.isSplitted();
        }
        EXPECT_TRUE(contact) << detectOnly;
        if (detectOnly) {
            EXPECT_EQ(block.body.getNActiveJoints(), joints);
            EXPECT_FALSE(split);
        } else {
            EXPECT_LT(block.body.getNActiveJoints(), joints);
        }
    }
}

// --- rewind after a split ---------------------------------------------------------------------

// Every cube's and the projectile's pose, bit for bit, after every frame, with
// the count of joints that held.
struct StruckBlockRun {
    std::vector<std::vector<unsigned char>> poses;
    std::vector<unsigned> activeJoints;
    bool split = false;
    int worldBodies = 0;
};

void recordFrame(StruckBlockRun& run, const FractureTestBlock& block, const HardBody* projectile)
{
    std::vector<unsigned char> bytes;
    auto add = [&bytes](const HardBody* body) {
        const RBDynamics& d = body->getDyn();
        const auto* p = reinterpret_cast<const unsigned char*>(&d.position);
        bytes.insert(bytes.end(), p, p + sizeof(d.position));
        const auto* q = reinterpret_cast<const unsigned char*>(&d.orientation);
        bytes.insert(bytes.end(), q, q + sizeof(d.orientation));
    };
    for (const auto& cube : block.cubes)
        add(cube.get());
    add(projectile);
    run.poses.push_back(bytes);
    unsigned held = 0;
    for (auto* node = block.body.activeJoints.sentinel->next; node; node = node->next)
        held += node->value->isActive() ? 1u : 0u;
    run.activeJoints.push_back(held);
    run.split = run.split || block.body.isSplitted();
}

TEST(WorldSimulation, RewindAfterASplitReplaysTheRunBitForBit)
{
    // A 3 x 3 x 3 block on the ground struck at mid height by a heavy cube:
    // it splits. The host's rewind in the same world (clear, then the
    // fracture body's reset and enabling, then every fragment's and the
    // projectile's start state) must make the replay the same run.
    FractureTestBlock block(3, 3, 3, MgcVector3(-1.5, 0.0, -1.5));
    block.setJointTolerance(0.5);
    block.body.storeInitialState(HardBody::StoreAll);
    const unsigned joints = block.body.getNActiveJoints();
    Scene scene;
    scene.world->enableBodyDeactivation();
    ASSERT_TRUE(scene.world->addBody(&block.body, 0));
    BlockUnlister unlist{scene.world, &block};
    HardBody* projectile =
        scene.addCube(MgcVector3(-3.0, 1.5, 0.0), MgcVector3(10.0, 0.0, 0.0), support::identity(), 10.0f);

    auto run = [&]() {
        StruckBlockRun result;
        for (int frame = 0; frame < FramesPerSecond; ++frame) {
            scene.frame();
            recordFrame(result, block, projectile);
        }
        result.worldBodies = scene.world->getNumberOfBodies();
        return result;
    };
    auto rewind = [&]() {
        scene.world->clear();
        projectile->applyInitialState();
        scene.world->resetBody(&block.body, nullptr);
        scene.world->enableBody(&block.body);
        for (const auto& cube : block.cubes)
            cube->applyInitialState();
    };

    rewind();
    const StruckBlockRun first = run();
    ASSERT_TRUE(first.split) << "the strike must split the block";
    ASSERT_LT(first.activeJoints.back(), joints);
    // Rewound, the block is whole again: every joint holds, every cube is back
    // in it, and the world lists the block instead of its parts.
    rewind();
    EXPECT_FALSE(block.body.isSplitted());
    EXPECT_EQ(block.body.getNActiveJoints(), joints);
    EXPECT_EQ(block.body.getNJointBodies(), block.cubes.size());
    for (const auto& cube : block.cubes) {
        EXPECT_EQ(cube->getParent(), &block.body);
        EXPECT_FALSE(scene.world->containsBody(cube.get()));
    }
    EXPECT_TRUE(scene.world->containsBody(&block.body));
    EXPECT_NEAR(block.body.getMass(), block.totalMass(), 1e-9);

    const StruckBlockRun second = run();
    EXPECT_EQ(second.activeJoints, first.activeJoints);
    EXPECT_EQ(second.worldBodies, first.worldBodies);
    ASSERT_EQ(second.poses.size(), first.poses.size());
    for (size_t frame = 0; frame < first.poses.size(); ++frame)
        ASSERT_TRUE(second.poses[frame] == first.poses[frame]) << "frame " << frame;
}

// --- split while asleep ---------------------------------------------------------------

bool listed(const NodeList<HardBody*>& list, const HardBody* body)
{
    for (auto* node = list.sentinel->next; node; node = node->next) {
        if (node->value == body)
            return true;
    }
    return false;
}

// The host's break of a joint at its chosen frame: the joint is deactivated
// and, when it holds a break energy, its last force is released on both ends
// and the crack spreads from both.
void breakByFrame(FractureBody& body, DynamicStress* joint)
{
    body.deActivateJoint(joint);
    if (joint->getBreakEnergy() > 1e-5) {
        body.clearProcessed();
        const Mgc::MgcMatrix3 force = joint->computeForce();
        joint->applyImpulses(force, -1.0, 0);
        body.propagateCrack(joint->getCNode(), 3.4028234663852886e38);
        body.propagateCrack(joint->getPNode(), 3.4028234663852886e38);
    }
}

TEST(WorldSimulation, BlockSplitWhileAsleepPutsItsPartsInTheWorld)
{
    // A row of three cubes comes to rest on the ground and falls asleep; the
    // host then breaks the joint between the first two cubes, splits the
    // block and has the world replace it. The loose cube and the two-cube
    // child must be in the world, awake, and stop cubes dropped on them.
    for (double breakEnergy : {0.0, 0.05}) {
        SCOPED_TRACE(breakEnergy);
        FractureTestBlock block(3, 1, 1, MgcVector3(-1.5, 0.0, -0.5));
        // Strong enough that only the host's break splits it.
        block.setJointTolerance(100.0);
        block.body.storeInitialState(HardBody::StoreAll);
        Scene scene;
        scene.world->enableBodyDeactivation();
        ASSERT_TRUE(scene.world->addBody(&block.body, 0));
        BlockUnlister unlist{scene.world, &block};
        scene.start();
        for (int frame = 0; frame < 2 * FramesPerSecond && !scene.isSleeping(&block.body); ++frame)
            ASSERT_TRUE(scene.frame());
        ASSERT_TRUE(scene.isSleeping(&block.body));
        const int bodies = scene.world->getNumberOfBodies();

        HardBody* loose = block.cubes[0].get();
        DynamicStress* joint = block.body.findBodyJoint(loose, block.cubes[1].get());
        ASSERT_NE(joint, nullptr);
        joint->setBreakEnergy(breakEnergy);
        breakByFrame(block.body, joint);
        block.body.splitByExternalBrokenJoints();
        ASSERT_TRUE(block.body.isSplitted());
        ASSERT_EQ(block.body.childFBodies.count, 1);
        FractureBody* child = block.body.childFBodies.sentinel->next->value;
        scene.world->replaceSplitBodies();

        EXPECT_FALSE(scene.isSleeping(&block.body));
        EXPECT_FALSE(listed(scene.world->getDynamicBodies(), &block.body));
        EXPECT_TRUE(listed(scene.world->getInactiveBodies(), &block.body));
        EXPECT_FALSE(block.body.isActive());
        for (HardBody* part : {loose, static_cast<HardBody*>(child)}) {
            EXPECT_TRUE(listed(scene.world->getDynamicBodies(), part)) << part->info.name;
            EXPECT_TRUE(part->isActive()) << part->info.name;
        }
        // The parked block, the ground and the two parts; the parts are
        // the world's dynamic bodies.
        EXPECT_EQ(scene.world->getNumberOfBodies(), bodies + 2);
        EXPECT_EQ(scene.world->getNumberOfDynamicBodies(), 2);
        EXPECT_EQ(scene.world->getDynamicBodies().count + scene.world->getSleepingBodies().count, 2);

        // A cube dropped on each part lands on it, not on the ground.
        HardBody* onLoose = scene.addCube(loose->getDyn().position + MgcVector3(0.0, 2.0, 0.0));
        HardBody* onChild = scene.addCube(block.cubes[2]->getDyn().position + MgcVector3(0.0, 2.0, 0.0));
        for (int frame = 0; frame < FramesPerSecond; ++frame)
            ASSERT_TRUE(scene.frame());
        EXPECT_GT(bottomOf(onLoose), 0.9);
        EXPECT_GT(bottomOf(onChild), 0.9);
        // The parts stay on the ground. Struck by cubes from 2 m they still
        // rock on it by a few centimetres a second later (up to 4.4 cm in
        // either direction), so the bound only tells resting on the ground
        // from sinking through it.
        EXPECT_GT(bottomOf(loose), -0.05);
        EXPECT_GT(bottomOf(block.cubes[2].get()), -0.05);

        // The rewind leaves the split block to the host and keeps its parts.
        scene.world->clear();
        EXPECT_FALSE(scene.world->containsBody(&block.body));
        EXPECT_TRUE(scene.world->containsBody(loose));
        EXPECT_TRUE(scene.world->containsBody(child));
    }
}

TEST(WorldSimulation, DetectModeReportsNoContactWhenNothingTouches)
{
    Scene scene;
    scene.world->enableDetectMode();
    scene.world->disableGravity();
    scene.addCube(MgcVector3(0.0, 5.0, 0.0));
    scene.start();
    EXPECT_FALSE(scene.frame());
}

// --- reports --------------------------------------------------------------------------------------

TEST(WorldSimulation, TouchingBodiesOfARestingBoxListTheGround)
{
    Scene scene;
    scene.world->enableRepportCollisions();
    HardBody* box = scene.addCube(MgcVector3(0.0, 0.6, 0.0));
    scene.start();
    for (int frame = 0; frame < FramesPerSecond; ++frame)
        ASSERT_TRUE(scene.frame());
    HardBody** touching = nullptr;
    ASSERT_EQ(scene.world->getTouchingBodies(box, &touching), 1);
    EXPECT_EQ(touching[0], scene.ground);
    MgcVector3* points = nullptr;
    const int n = scene.world->getContactPoints(box, scene.ground, &points);
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(points[i].y, 0.0, 0.02) << i;

    scene.world->releaseReportedContacts();
    EXPECT_EQ(scene.world->getTouchingBodies(box, &touching), 0);
}

// --- determinism ------------------------------------------------------------------------------------

std::vector<RBDynamics> runPile()
{
    Scene scene;
    std::vector<HardBody*> boxes;
    for (int i = 0; i < 6; ++i) {
        const MgcMatrix3 tilt = support::rotationAbout(MgcVector3(0.2 * i, 1.0, 0.3), 0.4 * i);
        boxes.push_back(scene.addCube(MgcVector3(0.3 * (i % 3) - 0.3, 1.0 + 1.3 * i, 0.2 * (i % 2)),
                                      MgcVector3(0.0, 0.0, 0.0), tilt));
    }
    scene.start();
    for (int frame = 0; frame < 3 * FramesPerSecond; ++frame)
        scene.frame();
    std::vector<RBDynamics> poses;
    for (HardBody* box : boxes)
        poses.push_back(box->getDyn());
    return poses;
}

TEST(WorldSimulation, SameSceneTwiceGivesBitIdenticalPoses)
{
    const std::vector<RBDynamics> first = runPile();
    const std::vector<RBDynamics> second = runPile();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(std::memcmp(&first[i].position, &second[i].position, sizeof(MgcVector3)), 0) << i;
        EXPECT_EQ(std::memcmp(&first[i].orientation, &second[i].orientation, sizeof(first[i].orientation)), 0) << i;
        // The pile fell: nothing is left hanging in the air.
        EXPECT_LT(first[i].position.y, 1.0 + 1.3 * 6) << i;
    }
}

// --- allocation-free frames -------------------------------------------------------------------------

TEST(WorldSimulation, StaticSceneAllocatesNothingAfterTheFirstFrames)
{
    Scene scene;
    scene.world->disableBodyDeactivation();
    scene.world->enableRepportCollisions();
    for (int i = 0; i < 3; ++i)
        scene.addCube(MgcVector3(2.0 * i, 0.5, 0.0));
    scene.addCube(MgcVector3(0.0, 1.5, 0.0));
    scene.start();
    for (int frame = 0; frame < FramesPerSecond; ++frame)
        ASSERT_TRUE(scene.frame());
    ASSERT_GE(scene.contactPairCount(), 4);

    heapcounter::startCounting();
    int framesRun = 0;
    for (; framesRun < 1000; ++framesRun) {
        if (!scene.frame())
            break;
    }
    const long allocations = heapcounter::stopCounting();
    EXPECT_EQ(framesRun, 1000);
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(scene.contactPairCount(), 4);
}

// Heap allocations while `frames` frames of the demo's rates run.
long allocationsOver(SimScene& scene, int frames)
{
    RunSettings run;
    const double dt = substepLength(run);
    heapcounter::startCounting();
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < run.substeps; ++i)
            runSubstep(*scene.world(), dt);
    }
    return heapcounter::stopCounting();
}

// A scene at rest costs no heap allocation per step, with the collision work
// on the calling thread alone and spread over workers: the tower asleep, and
// a small pile whose boxes fall asleep and wake again as neighbours settle
// (each sleep and each wake moves list nodes that must go back to the pools
// they came from).
TEST(WorldSimulation, ScenesAtRestAllocateNothingPerStep)
{
    struct Case {
        SceneKind kind;
        int count;
        int settleFrames;
    };
    const Case cases[] = {{SceneKind::Tower, 10, 120}, {SceneKind::Pile, 27, 240}};
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            threadscene::ThreadControls controls;
            stdThreadsApi::overrideProcessorCount(8);
            std::unique_ptr<SimScene> scene = support::buildSimScene(c.kind, c.count);
            ASSERT_TRUE(scene);
            scene->world()->setNumThreads(threads);
            scene->rewind();
            allocationsOver(*scene, c.settleFrames);
            EXPECT_EQ(allocationsOver(*scene, 48), 0) << sceneKindName(c.kind) << " with " << threads << " thread(s)";
        }
    }
}

// Which thread does which share of the collision work changes from step to
// step: the pile settles with its work spread as usual, then runs with the
// workers held back (the calling thread takes over every share), then with
// each worker doing its own share again. No distribution allocates.
TEST(WorldSimulation, PileAtRestAllocatesNothingWhateverThreadDoesWhichShare)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, 27);
    ASSERT_TRUE(scene);
    auto& world = static_cast<PrivateWorld&>(*scene->world());
    world.setNumThreads(4);
    ASSERT_EQ(world.getNumThreads(), 4);
    scene->rewind();
    WorkerPool& pool = *world.getCollisionManager()->workerPool;
    allocationsOver(*scene, 240);
    {
        threadscene::HeldWorkers held;
        EXPECT_EQ(allocationsOver(*scene, 16), 0) << "workers held back";
    }
    pool.takeOverLateShares = false;
    EXPECT_EQ(allocationsOver(*scene, 16), 0) << "workers doing their own shares";
    pool.takeOverLateShares = true;
    {
        threadscene::HeldWorkers held;
        EXPECT_EQ(allocationsOver(*scene, 16), 0) << "workers held back again";
    }
}

// Falling asleep and waking again, over and over: every list node goes
// back to the pool it came from, so the cycles allocate nothing.
TEST(WorldSimulation, SleepAndWakeCyclesAllocateNothing)
{
    Scene scene;
    scene.world->enableBodyDeactivation();
    HardBody* box = scene.addCube(MgcVector3(0.0, 0.5, 0.0));
    scene.start();
    auto cycle = [&]() {
        int frames = 0;
        while (!scene.isSleeping(box) && frames < 5 * FramesPerSecond) {
            ASSERT_TRUE(scene.frame());
            ++frames;
        }
        ASSERT_TRUE(scene.isSleeping(box));
        box->activate();
        box->setVelocity(MgcVector3(0.0, 1.0, 0.0));
        ASSERT_TRUE(scene.frame());
        ASSERT_FALSE(scene.isSleeping(box));
    };
    for (int i = 0; i < 3; ++i)
        cycle();
    heapcounter::startCounting();
    for (int i = 0; i < 10; ++i)
        cycle();
    EXPECT_EQ(heapcounter::stopCounting(), 0);
}

}  // namespace
