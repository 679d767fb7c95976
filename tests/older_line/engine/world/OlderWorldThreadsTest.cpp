// The older line's world with its collision work on worker threads: a pile,
// a tower and a struck fracture block, recorded after every host substep
// (the counters, the pairs in contact in their order with their states,
// contact normals, depths and points; after the step the world's lists with
// every listed body's flags, pose, velocities and contact stage, and every
// box of the scene, fragments included, with its flags, processed marks,
// position and velocities), each value by its bits.
//
// The older threaded resolution deals the pairs in contact over its workers
// by the owners of their bodies; a pair whose bodies belong to two workers,
// whose first body is a fragment of a fracture body no worker owns yet, or
// which carries constraint records, waits for the join and is resolved on
// the calling thread after every worker's pairs. Such a pair is resolved
// after pairs that follow it in the list, where the serial run resolves the
// pairs one by one in list order: the threaded run resolves them in the
// dealt order (each worker's pairs in list order, then the waiting ones).
// With no worker thread to be made the calling thread resolves every
// worker's pairs itself, worker after worker, then the waiting ones: the
// threaded run must equal that run bit for bit, run after run. The dealing's
// ownership marks go back as they were, so where the order comes to the same
// the threaded run is the serial run bit for bit, marks and flags included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/RunRecords.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include "support/ThreadsScene.h"

namespace {
using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

constexpr double kSubstep = 1.0 / (24.0 * 5.0);
constexpr double kAirDamping = 0.01 * static_cast<double>(0.1f);
constexpr int kProcessors = 8;

enum class SceneKind { Pile, Tower, Fracture };

const char* nameOf(SceneKind kind)
{
    switch (kind) {
    case SceneKind::Pile: return "pile";
    case SceneKind::Tower: return "tower";
    case SceneKind::Fracture: return "fracture";
    }
    return "?";
}

// Every value read after one substep, doubles by their bits.
struct SubstepRecord : support::BitRecord {
    // Whether a pair in contact joined a fragment and a moving body that is
    // no fragment: the block struck (not compared).
    bool struck = false;
};

using support::BodyNumbers;
using support::firstDifference;

// A world as the solver makes it (gravity, the ground, with or
// without constraint coupling) holding hull boxes and at most one fracture
// body glued from some of them. The world is released as the host releases
// it: the fracture body first, then every box.
class OlderScene {
public:
    explicit OlderScene(bool coupling)
    {
        world = static_cast<PrivateWorld*>(createWorld());
        world->reset();
        world->SetGravity(MgcVector3(0.0, -9.81, 0.0));
        if (coupling)
            enableConstraintCoupling();
        else
            disableConstraintCoupling();
        world->enableGravity();
        MgcVector3 up(0.0, 1.0, 0.0);
        ground = createGroundBody(MgcVector3(0.0, -0.5, 0.0), up, 0.5f);
        world->addBody(ground, 0);
    }

    ~OlderScene()
    {
        if (fracture)
            releaseFractureBody(&fracture);
        for (HardBody*& body : bodies)
            releaseBody(&body);
        HardBody* floor = ground;
        releaseBody(&floor);
        destroyWorld(reinterpret_cast<PublicWorld**>(&world));
    }

    OlderScene(const OlderScene&) = delete;
    OlderScene& operator=(const OlderScene&) = delete;

    HardBody* addBox(const MgcVector3& centre, const MgcMatrix3& rotation, double half, float mass,
                     const MgcVector3& velocity, bool listed = true)
    {
        std::unique_ptr<ZYKmesh> mesh(half == 0.5 ? support::placedCube(centre, rotation)
                                                  : support::makeBox(centre - MgcVector3(half, half, half),
                                                                     centre + MgcVector3(half, half, half)));
        HullBody* body = createHullBody(mesh.get());
        EXPECT_NE(body, nullptr);
        body->setMass(mass);
        body->setRestitutionCoeff(0.0);
        body->setFrictionCoeff(0.5);
        body->setAirDampingCoeff(kAirDamping);
        body->setAirDampingCoeff2(kAirDamping);
        body->setExtractionCoeff(0.0);
        body->info.setName(("box" + std::to_string(bodies.size() + 1)).c_str());
        body->init(centre, rotation, MgcVector3(1.0, 1.0, 1.0));
        body->setVelocity(velocity);
        body->storeInitialState(HardBody::StoreAll);
        if (listed)
            world->addBody(body, 0);
        bodies.push_back(body);
        return body;
    }

    // A loose heap: layers of k x k boxes 2 m apart, shifted and turned at
    // random, dropped from 1 m up.
    void buildPile(int count, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> shift(-0.1, 0.1);
        std::uniform_real_distribution<double> turn(-3.14159265358979, 3.14159265358979);
        std::uniform_real_distribution<double> tilt(-0.3, 0.3);
        int side = 1;
        while (side * side * side < count)
            ++side;
        const double offset = 0.5 * 2.0 * (side - 1);
        for (int i = 0; i < count; ++i) {
            const int layer = i / (side * side);
            const double dx = shift(random);
            const double dy = shift(random);
            const double dz = shift(random);
            const MgcVector3 centre((i % side) * 2.0 - offset + dx, 1.0 + layer * 2.0 + dy,
                                    ((i / side) % side) * 2.0 - offset + dz);
            const double yaw = turn(random);
            const double pitch = tilt(random);
            const MgcMatrix3 rotation =
                support::rotationAbout(MgcVector3(0, 1, 0), yaw) * support::rotationAbout(MgcVector3(1, 0, 1), pitch);
            addBox(centre, rotation, 0.5, 1.0f, MgcVector3(0.0, 0.0, 0.0));
        }
    }

    // Unit boxes stacked on the ground.
    void buildTower(int storeys)
    {
        for (int i = 0; i < storeys; ++i)
            addBox(MgcVector3(0.0, 0.5 + i, 0.0), support::identity(), 0.5, 1.0f, MgcVector3(0.0, 0.0, 0.0));
    }

    // A 3 x 3 x 3 block of unit fragments glued by breakable joints, struck
    // by a 10 kg box at 10 m/s.
    void buildFractureBlock()
    {
        std::vector<HardBody*> fragments;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    fragments.push_back(addBox(MgcVector3(i - 1.0, j + 0.5, k - 1.0), support::identity(), 0.5, 1.0f,
                                               MgcVector3(0.0, 0.0, 0.0)));
        fracture = createFractureBody();
        ASSERT_NE(fracture, nullptr);
        fracture->info.setName("block");
        for (HardBody* fragment : fragments) {
            fracture->addJointBody(fragment);
            fragment->setGroupID(-1);
        }
        fracture->buildJoints(0.05, false, false);
        fracture->buildTreeMesh();
        ASSERT_GT(fracture->getNActiveJoints(), 0);
        for (DynamicStress* j = fracture->getFirstActiveJoint(); j; j = fracture->getNextActiveJoint()) {
            j->setBreakEnergy(0.0);
            j->set_break_tolerance(2.0);
            j->activate();
            j->enableTorsion();
            j->enableBreakableByForce();
            j->storeInitialState(~0u);
        }
        fracture->setGlobalStressThreshold(2.0);
        fracture->setRestitutionCoeff(0.0);
        fracture->setFrictionCoeff(0.5);
        fracture->setAirDampingCoeff(kAirDamping);
        fracture->setAirDampingCoeff2(kAirDamping);
        ASSERT_TRUE(fracture->initFromJointBodies());
        fracture->setVelocity(MgcVector3(0.0, 0.0, 0.0));
        fracture->setAngularVelocity(MgcVector3(0.0, 0.0, 0.0));
        fracture->setSecImpactsParams(5, fracture->getMass());
        fracture->enableSecImpacts();
        fracture->storeInitialState(HardBody::StoreAll);
        world->addBody(fracture, 0);
        addBox(MgcVector3(-3.8, 1.5, 0.0), support::identity(), 0.3, 10.0f, MgcVector3(10.0, 0.0, 0.0));
    }

    PrivateWorld* world = nullptr;
    HardBody* ground = nullptr;
    FractureBody* fracture = nullptr;
    std::vector<HardBody*> bodies;
};

// What a host reads after the collision pass: the counters and each pair in
// contact in order, with its state and contacts.
void addPass(SubstepRecord& record, PrivateWorld& world, BodyNumbers& numbers)
{
    CollisionManager& manager = *world.getCollisionManager();
    support::addCollisionPass(record, world, manager, numbers);
    for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
        HardBody* a = node->value->bodyA;
        HardBody* b = node->value->bodyB;
        for (const auto& [x, y] : {std::pair(a, b), std::pair(b, a)})
            record.struck = record.struck || (x->parent && !y->parent && !y->isStatic());
    }
}

// Every box of the scene, listed or a fragment, and the fracture body: its
// flags and processed marks, position and velocities.
void addSceneBodies(SubstepRecord& record, const OlderScene& scene, BodyNumbers& numbers)
{
    std::vector<const HardBody*> all(scene.bodies.begin(), scene.bodies.end());
    if (scene.fracture)
        all.push_back(scene.fracture);
    for (const HardBody* body : all) {
        const RBDynamics& d = body->getDyn();
        record.add(numbers.of(body));
        record.add(int64_t(body->getFlags()));
        for (uint8_t mark : body->processedThread)
            record.add(int64_t(mark));
        record.add(d.position);
        record.add(d.velocity);
        record.add(d.angularVelocity);
    }
}

struct SceneCase {
    SceneKind kind;
    int count;
    int substeps;
    bool coupled;
};

std::string nameOf(const SceneCase& c)
{
    return std::string(nameOf(c.kind)) + (c.coupled ? "" : " without coupling");
}

// The scene run with the given thread setting, one record per host substep.
// With `callerOnly` no worker thread can be made, so the calling thread
// resolves every worker's pairs itself, worker after worker, before the
// deferred ones.
std::vector<SubstepRecord> runScene(const SceneCase& c, int threads, bool callerOnly = false)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(kProcessors);
    if (callerOnly)
        stdThreadsApi::failCreationAfter(0);
    OlderScene scene(c.coupled);
    switch (c.kind) {
    case SceneKind::Pile: scene.buildPile(c.count, 1); break;
    case SceneKind::Tower: scene.buildTower(c.count); break;
    case SceneKind::Fracture: scene.buildFractureBlock(); break;
    }
    BodyNumbers numbers;
    for (const HardBody* body : scene.bodies)
        numbers.of(body);
    if (scene.fracture)
        numbers.of(scene.fracture);

    PrivateWorld& world = *scene.world;
    world.clear();
    world.setNumThreads(threads);
    EXPECT_EQ(world.getNumThreads(), threads);
    const int64_t made = stdThreadsApi::threadsCreated();
    std::vector<SubstepRecord> records;
    for (int n = 0; n < c.substeps; ++n) {
        world.manageCollisions(kSubstep);
        SubstepRecord record;
        addPass(record, world, numbers);
        int result = 0;
        world.step(kSubstep, &result);
        record.add(int64_t(result));
        support::addLists(record, world, numbers, true);
        addSceneBodies(record, scene, numbers);
        records.push_back(record);
    }
    if (callerOnly || threads == 1)
        EXPECT_EQ(stdThreadsApi::threadsCreated(), made) << nameOf(c);
    else
        EXPECT_GT(stdThreadsApi::threadsCreated(), made) << nameOf(c);
    world.setNumThreads(1);
    return records;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
// The sanitizer and unoptimised builds keep to what puts the workers to
// work: the pile and the struck block (past the impact) on two and on eight
// threads.
const SceneCase kCases[] = {
    {SceneKind::Pile, 40, 60, true},
    {SceneKind::Fracture, 0, 40, true},
};
const int kThreadSettings[] = {2, 8};
#else
// A pile and a tower (both with and without constraint coupling) and the
// struck block, each long enough to settle or to split.
const SceneCase kCases[] = {
    {SceneKind::Pile, 40, 180, true},  {SceneKind::Tower, 10, 120, true},  {SceneKind::Fracture, 0, 120, true},
    {SceneKind::Pile, 40, 180, false}, {SceneKind::Tower, 10, 120, false}, {SceneKind::Fracture, 0, 120, false},
};
const int kThreadSettings[] = {2, 4, 8};
#endif

TEST(OlderWorldThreads, ThreadedRunsResolveThePairsInTheDealtOrderRunAfterRun)
{
    for (const SceneCase& c : kCases) {
        for (int threads : kThreadSettings) {
            const std::vector<SubstepRecord> dealt = runScene(c, threads, true);
            ASSERT_EQ(dealt.size(), size_t(c.substeps));
            for (int run = 0; run < 2; ++run) {
                EXPECT_EQ(firstDifference(runScene(c, threads), dealt), -1)
                    << nameOf(c) << " with " << threads << " threads, run " << run;
            }
        }
    }
}

// In the pile and the tower no pair that waits for the join changes what
// follows it: on every thread setting the host reads the serial run, and no
// body keeps a mark the dealing set.
TEST(OlderWorldThreads, PilesAndTowersOnWorkersAreTheSerialRun)
{
    for (const SceneCase& c : kCases) {
        if (c.kind == SceneKind::Fracture)
            continue;
        const std::vector<SubstepRecord> serial = runScene(c, 1);
        for (int threads : kThreadSettings)
            EXPECT_EQ(firstDifference(runScene(c, threads), serial), -1)
                << nameOf(c) << " with " << threads << " threads";
    }
}

// Struck, the block's fragments meet the ground and the projectile in pairs
// whose first body may be a fragment of a fracture body that no worker owns
// yet (and, with constraint coupling, in pairs carrying constraint records):
// those wait for the join, so from the impact on the threaded run may resolve
// some pairs later than the serial run does, and the two may part. Until the
// projectile strikes the block they are the same.
TEST(OlderWorldThreads, TheStruckBlockIsTheSerialRunUntilTheImpact)
{
    for (const SceneCase& c : kCases) {
        if (c.kind != SceneKind::Fracture)
            continue;
        const std::vector<SubstepRecord> serial = runScene(c, 1);
        int impact = -1;
        for (size_t i = 0; i < serial.size() && impact < 0; ++i) {
            if (serial[i].struck)
                impact = int(i);
        }
        ASSERT_GE(impact, 0) << nameOf(c) << ": the block is never struck";
        for (int threads : kThreadSettings) {
            const int parted = firstDifference(runScene(c, threads), serial);
            if (parted != -1) {
                EXPECT_GE(parted, impact) << nameOf(c) << " with " << threads << " threads";
            }
        }
    }
}

}  // namespace
