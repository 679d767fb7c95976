#pragma once
// Scenes for the threaded collision tests: a world with the solver's ground
// and unit hull cubes (and capsule bars), run or detected with a given
// thread setting, and the process-wide thread controls reset after a test.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

namespace threadscene {
using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

inline constexpr double FrameLength = 1.0 / 24.0;

// Resets the process-wide thread controls whatever a test does.
struct ThreadControls {
    ~ThreadControls()
    {
        stdThreadsApi::overrideProcessorCount(0);
        stdThreadsApi::failCreationAfter(-1);
        stdThreadsApi::setStartHook(nullptr);
    }
};

// Holds every pool's workers before they claim a task (as threads the system
// has not scheduled) while it lives, or until released.
class HeldWorkers {
public:
    explicit HeldWorkers(bool hold = true) : holding(hold) { holdWorkersBeforeTasks(holding); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    ~HeldWorkers() { release(); }
    void release()
    {
        if (holding)
            holdWorkersBeforeTasks(false);
        holding = false;
    }

private:
    bool holding;
};

// A world with the solver's ground (top face in y = 0) and unit hull cubes.
class Scene {
public:
    explicit Scene(bool coupling = true)
    {
        world = static_cast<PrivateWorld*>(createWorld());
        if (coupling)
            enableConstraintCoupling();
        else
            disableConstraintCoupling();
        MgcVector3 up(0.0, 1.0, 0.0);
        ground = createGroundBody(MgcVector3(0.0, -0.5, 0.0), up, 0.5f);
        world->addBody(ground, 0);
    }

    ~Scene() { destroyWorld(reinterpret_cast<PublicWorld**>(&world)); }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    HardBody* addCube(const MgcVector3& c, const MgcVector3& velocity = MgcVector3(0.0, 0.0, 0.0),
                      const MgcMatrix3& rotation = support::identity())
    {
        std::unique_ptr<ZYKmesh> mesh(support::placedCube(c, rotation));
        HullBody* body = createHullBody(mesh.get());
        EXPECT_NE(body, nullptr);
        body->setMass(1.0f);
        body->setRestitutionCoeff(0.0);
        body->setFrictionCoeff(0.5);
        body->init(c, rotation, MgcVector3(1.0, 1.0, 1.0));
        body->setVelocity(velocity);
        body->storeInitialState(HardBody::StoreAll);
        world->addBody(body, 0);
        bodies.push_back(body);
        return body;
    }

    // A dynamic triangle-mesh body of a unit cube centred on c.
    HardBody* addMeshCube(const MgcVector3& c, const MgcMatrix3& rotation = support::identity())
    {
        std::unique_ptr<ZYKmesh> mesh(support::placedCube(c, rotation));
        TriMeshBody* body = createTriMeshBody(mesh.get());
        EXPECT_NE(body, nullptr);
        body->setMass(1.0f);
        body->setRestitutionCoeff(0.0);
        body->setFrictionCoeff(0.5);
        body->init(c, rotation, MgcVector3(1.0, 1.0, 1.0));
        body->storeInitialState(HardBody::StoreAll);
        world->addBody(body, 0);
        bodies.push_back(body);
        return body;
    }

    // A capsule bar of length 2.5 and radius 0.25 along x.
    HardBody* addCapsule(const MgcVector3& c)
    {
        std::unique_ptr<ZYKmesh> mesh(
            support::makeBox(MgcVector3(-1.0, -0.25, -0.25) + c, MgcVector3(1.0, 0.25, 0.25) + c));
        CapsuleBody* body = createCapsuleBody(mesh.get());
        EXPECT_NE(body, nullptr);
        body->setMass(1.0f);
        body->setRestitutionCoeff(0.0);
        body->setFrictionCoeff(0.5);
        body->init(c, support::identity(), MgcVector3(1.0, 1.0, 1.0));
        body->storeInitialState(HardBody::StoreAll);
        world->addBody(body, 0);
        bodies.push_back(body);
        return body;
    }

    CollisionManager& manager() { return *world->getCollisionManager(); }

    void start() { world->clear(); }

    bool frame()
    {
        const bool managed = world->manageCollisions(FrameLength);
        world->step(FrameLength, nullptr);
        return managed;
    }

    // Rewinds the scene and runs one detection with the given thread setting;
    // the pairs in contact by their two bodies (either order) with their
    // contact counts.
    std::map<std::pair<HardBody*, HardBody*>, unsigned> detect(int threads)
    {
        world->clear();
        manager().releasePairs();
        manager().threadSetting = threads;
        auto& lists = const_cast<PrivateWorld&>(*world);
        manager().detectCollisionsThreaded(const_cast<CollisionManager::BodyList&>(lists.getDynamicBodies()),
                                           const_cast<CollisionManager::BodyList&>(lists.getStaticBodies()),
                                           const_cast<CollisionManager::BodyList&>(lists.getSleepingBodies()));
        manager().threadSetting = 1;
        std::map<std::pair<HardBody*, HardBody*>, unsigned> pairs;
        order.clear();
        for (auto* node = manager().contactPairs.sentinel->next; node; node = node->next) {
            ContactPair* pair = node->value;
            auto key = std::minmax(pair->bodyA, pair->bodyB);
            pairs[{key.first, key.second}] = pair->count;
            order.push_back({indexOf(pair->bodyA), indexOf(pair->bodyB)});
        }
        return pairs;
    }

    // Position of the body in `bodies`; -1 for the ground.
    int indexOf(const HardBody* body) const
    {
        const auto found = std::find(bodies.begin(), bodies.end(), body);
        return found == bodies.end() ? -1 : int(found - bodies.begin());
    }

    // The first detection of a fresh scene (clearing the world alone keeps
    // the poses detection corrected): the pairs by the indices of their
    // bodies, with their contact counts.
    std::map<std::pair<int, int>, unsigned> detectOnce(int threads)
    {
        std::map<std::pair<int, int>, unsigned> pairs;
        for (const auto& [bodiesOfPair, count] : detect(threads)) {
            const int a = indexOf(bodiesOfPair.first);
            const int b = indexOf(bodiesOfPair.second);
            pairs[{std::min(a, b), std::max(a, b)}] = count;
        }
        return pairs;
    }

    // Bodies of every frame until the given count, each run from the start;
    // the final states in body order.
    std::vector<RBDynamics> run(int threads, int frames)
    {
        start();
        world->setNumThreads(threads);
        for (int n = 0; n < frames; ++n)
            EXPECT_TRUE(frame()) << "frame " << n;
        world->setNumThreads(1);
        std::vector<RBDynamics> states;
        for (HardBody* body : bodies)
            states.push_back(body->getDyn());
        return states;
    }

    // contactPairs of the last detect: the indices of bodyA and bodyB of
    // each pair in list order.
    std::vector<std::pair<int, int>> order;

    PrivateWorld* world = nullptr;
    HullBody* ground = nullptr;
    std::vector<HardBody*> bodies;
};

// 200 cubes in 100 separate cells of a 10 x 10 grid: in each cell one cube
// on or near the ground and one on or near the first, with small random
// offsets and tilts, so that some pairs touch, some penetrate and some miss.
inline void buildRandomCells(Scene& scene, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.04, 0.04);
    std::uniform_real_distribution<double> tilt(-0.05, 0.05);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const double x = 4.0 * (i - 5);
            const double z = 4.0 * (j - 5);
            const MgcVector3 low(x + jitter(random), 0.5 + jitter(random), z + jitter(random));
            const MgcVector3 high(low.x + 5.0 * jitter(random), low.y + 1.0 + jitter(random),
                                  low.z + 5.0 * jitter(random));
            scene.addCube(low, MgcVector3(0.0, 0.0, 0.0),
                          support::rotationAbout(MgcVector3(0.0, 0.0, 1.0), tilt(random)));
            scene.addCube(high, MgcVector3(0.0, 0.0, 0.0),
                          support::rotationAbout(MgcVector3(1.0, 0.0, 0.0), tilt(random)));
        }
    }
}

// The pairs of a detection without their contact counts.
inline std::set<std::pair<HardBody*, HardBody*>>
pairsOf(const std::map<std::pair<HardBody*, HardBody*>, unsigned>& found)
{
    std::set<std::pair<HardBody*, HardBody*>> pairs;
    for (const auto& entry : found)
        pairs.insert(entry.first);
    return pairs;
}

inline int workerLimit(Scene& scene)
{
    return scene.manager().workerCount();
}

}  // namespace threadscene
