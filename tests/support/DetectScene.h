#pragma once
// The whole-detection scene of the collision manager tests: hull cubes and
// the solver's ground (top face in y = 0) in lists of the manager's own,
// handed to it as the world would.

#include <memory>
#include <utility>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

// Pairs in contact go back to the pool before the bodies go; bodies a test
// adds to the lists from elsewhere must outlive the scene.
class DetectScene {
public:
    DetectScene()
    {
        Mgc::MgcVector3 up(0.0, 1.0, 0.0);
        ground.reset(createGroundBody(Mgc::MgcVector3(0.0, -0.5, 0.0), up, 0.5f));
        staticBodies.push(ground.get());
        manager.clear();
    }

    ~DetectScene()
    {
        // Pairs in contact go back to the pool before the bodies go.
        manager.pairCount = 1;
        manager.releasePairs();
    }

    HardBody* cube(const Mgc::MgcVector3& c, const Mgc::MgcVector3& velocity = Mgc::MgcVector3(0.0, 0.0, 0.0),
                   const Mgc::MgcMatrix3& rotation = support::identity())
    {
        HullBody* body = addCube(c, rotation);
        body->setVelocity(velocity);
        body->saveDynamics();
        dynamicBodies.push(body);
        return body;
    }

    // An upright unit cube asleep at `c`.
    HardBody* sleepingCube(const Mgc::MgcVector3& c)
    {
        HullBody* body = addCube(c, support::identity());
        body->saveDynamics();
        body->deActivate();
        sleepingBodies.push(body);
        return body;
    }

    // A static unit cube saved at `c`, in the static list: a test may move it
    // since (setPosition) to have it met as a moved body.
    HullBody* savedStaticCube(const Mgc::MgcVector3& c)
    {
        HullBody* body = addCube(c, support::identity());
        body->enableStatic();
        body->saveDynamics();
        staticBodies.push(body);
        return body;
    }

    // One detection through the threaded entry with the given thread
    // setting (the setting is 1 again afterwards).
    bool detectThreaded(int threads)
    {
        manager.threadSetting = threads;
        const bool found = manager.detectCollisionsThreaded(dynamicBodies, staticBodies, sleepingBodies);
        manager.threadSetting = 1;
        return found;
    }
    bool detect()
    {
        manager.pairCount = manager.contactPairs.count;
        manager.releasePairs();
        return manager.detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
    }

    // A unit cube of mass 1 placed at `c`, owned by the scene, in no list.
    HullBody* addCube(const Mgc::MgcVector3& c, const Mgc::MgcMatrix3& rotation)
    {
        std::unique_ptr<ZYKmesh> mesh(support::placedCube(c, rotation));
        cubes.emplace_back(createHullBody(mesh.get()));
        HullBody* body = cubes.back().get();
        body->setMass(1.0f);
        body->init(c, rotation, Mgc::MgcVector3(1.0, 1.0, 1.0));
        return body;
    }

    std::vector<std::pair<HardBody*, HardBody*>> contactBodies() const
    {
        std::vector<std::pair<HardBody*, HardBody*>> out;
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next)
            out.emplace_back(node->value->bodyA, node->value->bodyB);
        return out;
    }

    // The place of `body` among the cubes (their count for any other body).
    size_t cubePlace(const HardBody* body) const
    {
        size_t k = 0;
        while (k < cubes.size() && cubes[k].get() != body)
            ++k;
        return k;
    }

    // Each pair in contact, in order: its bodies' places to `bodies`, its
    // depths and then its weights to `numbers`.
    void recordContactPairs(std::vector<size_t>& bodies, std::vector<double>& numbers) const
    {
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
            const ContactPair* pair = node->value;
            bodies.insert(bodies.end(), {cubePlace(pair->bodyA), cubePlace(pair->bodyB)});
            numbers.insert(numbers.end(), pair->depth, pair->depth + pair->count);
            numbers.insert(numbers.end(),
                           {pair->linearWeightA, pair->angularWeightA, pair->linearWeightB, pair->angularWeightB});
        }
    }

    CollisionManager manager;
    std::unique_ptr<HullBody> ground;
    std::vector<std::unique_ptr<HullBody>> cubes;
    CollisionManager::BodyList dynamicBodies, staticBodies, sleepingBodies;
};
