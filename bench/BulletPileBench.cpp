// The peer engine's side of the box-pile benchmark: the demo's seeded pile of
// BM_BoxPileInternalStep (BoxPileBench.cpp) run by Bullet, built only where
// Bullet is installed (ZYK_HAVE_BULLET). Without it this file is empty and
// the benchmark list does not change.
//
// The scene is read from the bodies the demo's scene builder makes, so the
// two sides cannot drift apart: every box takes its body's mass, centre of
// mass, rotation, half extents (from its mesh), principal inertia, velocity
// and angular velocity. The world is Bullet's usual one: a dynamic AABB tree
// broad phase, the default collision configuration and the sequential impulse
// solver at its default settings, a btBoxShape per box and a static plane as
// the ground's top face (y = 0). Gravity is the scenes' gravity.
//
// Where the two engines' models differ, the coefficients are mapped so that
// every pair sees what it sees in this engine:
//   friction     this engine takes the larger coefficient of a pair, Bullet
//                multiplies them: every object gets the square root of the
//                largest box coefficient (all boxes share one), so every pair
//                gets that coefficient.
//   restitution  this engine takes the smaller, Bullet multiplies: every
//                object, the ground included, gets the square root of the
//                boxes' coefficient (all boxes share one; the ground's own 1
//                makes the smaller the boxes'), so every pair gets it.
//   damping      this engine keeps (1 - c)^(100 dt) of the motion over a
//                step, Bullet (1 - d)^dt: d = 1 - (1 - c)^100, linear and
//                angular alike.
// Bullet's sleeping keeps its own defaults.
//
// Bullet steps at the fixed internal step 1/300 s (one stepSimulation call
// with no substeps per internal step): the pile falls for half a simulated
// second, then one benchmark iteration is one frame of 10 steps, with the
// same number of frames as this engine's run of the same size. Bullet runs on
// one thread.
//
// Counters (the names of BM_BoxPileInternalStep where they mean the same):
//   wall_s_per_sim_s          wall-clock seconds per simulated second
//   pairs_tested_per_substep  pairs of the broad phase's pair cache after a
//                             step (the pairs handed to the narrow phase)
//   pairs_per_substep         contact manifolds holding at least one point
//   contacts_per_substep      points of all contact manifolds
//   awake_bodies              boxes Bullet does not hold asleep at the end
//   mean_height               mean height of the box centres at the end, m

#ifdef ZYK_HAVE_BULLET

#include "bench/PileScene.h"
#include "engine/bodies/HardBody.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "geometry/mesh/ZYKmesh.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// One box of the pile as the scene builder made it.
struct PileBox {
    Mgc::MgcVector3 position;  // centre of mass
    Mgc::MgcMatrix3 rotation;  // body axes to world
    Mgc::MgcVector3 halfExtents;
    Mgc::MgcVector3 inertia;  // principal moments about the body axes
    Mgc::MgcVector3 velocity;
    Mgc::MgcVector3 angularVelocity;
    double mass = 0.0;
    double friction = 0.0;
    double restitution = 0.0;
    double linearDamping = 0.0;
    double angularDamping = 0.0;
};

// Reads the boxes of a built pile; false with a reason when a body is not a
// box centred on its centre of mass along its body axes.
bool readPile(const SimScene& scene, std::vector<PileBox>& boxes, std::string& error)
{
    constexpr double kSlack = 1e-9;
    for (const HardBody* body : scene.bodies()) {
        const RBDynamics& dyn = body->getDyn();
        const ZYKmesh* mesh = body->getMesh();
        if (!mesh || mesh->numVertices == 0) {
            error = "a pile body has no mesh";
            return false;
        }
        Mgc::MgcVector3 low = mesh->vertices[0];
        Mgc::MgcVector3 high = mesh->vertices[0];
        for (uint32_t i = 1; i < mesh->numVertices; ++i)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], mesh->vertices[i][k]);
                high[k] = std::max(high[k], mesh->vertices[i][k]);
            }
        const Mgc::MgcMatrix3 inertia = body->getLocalInertiaTensor();
        PileBox box;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(low[k] + high[k]) > kSlack) {
                error = "a pile box is not centred on its centre of mass";
                return false;
            }
            box.halfExtents[k] = 0.5 * (high[k] - low[k]);
            box.inertia[k] = inertia[k][k];
            for (int j = 0; j < 3; ++j)
                if (j != k && std::fabs(inertia[k][j]) > kSlack * std::fabs(inertia[k][k])) {
                    error = "a pile box's inertia is not diagonal along its axes";
                    return false;
                }
        }
        box.position = dyn.position;
        box.rotation = dyn.rotation;
        box.velocity = dyn.velocity;
        box.angularVelocity = dyn.angularVelocity;
        box.mass = body->getMass();
        box.friction = body->getFrictionCoeff();
        box.restitution = body->getRestitutionCoeff();
        box.linearDamping = 1.0 - std::pow(1.0 - body->getAirDampingCoeff(), 100.0);
        box.angularDamping = 1.0 - std::pow(1.0 - body->getAirDampingCoeff2(), 100.0);
        boxes.push_back(box);
    }
    return true;
}

btVector3 toBullet(const Mgc::MgcVector3& v)
{
    return btVector3(btScalar(v[0]), btScalar(v[1]), btScalar(v[2]));
}

btMatrix3x3 toBullet(const Mgc::MgcMatrix3& m)
{
    return btMatrix3x3(btScalar(m[0][0]), btScalar(m[0][1]), btScalar(m[0][2]), btScalar(m[1][0]), btScalar(m[1][1]),
                       btScalar(m[1][2]), btScalar(m[2][0]), btScalar(m[2][1]), btScalar(m[2][2]));
}

// Bullet's default world with the pile's boxes and the ground plane. Owns
// everything it made; members are released in the reverse order of
// declaration, the world before what it uses.
class BulletPile {
public:
    explicit BulletPile(const std::vector<PileBox>& boxes)
    {
        world_.setGravity(btVector3(0, btScalar(kSceneGravity), 0));
        double friction = 0.0;
        for (const PileBox& box : boxes)
            friction = std::max(friction, box.friction);
        const btScalar objectFriction = btScalar(std::sqrt(friction));
        double restitution = 1.0;
        for (const PileBox& box : boxes)
            restitution = std::min(restitution, box.restitution);
        const btScalar objectRestitution = btScalar(std::sqrt(restitution));

        ground_ = std::make_unique<btRigidBody>(btScalar(0), nullptr, &plane_, btVector3(0, 0, 0));
        ground_->setFriction(objectFriction);
        ground_->setRestitution(objectRestitution);
        world_.addRigidBody(ground_.get());

        shapes_.reserve(boxes.size());
        bodies_.reserve(boxes.size());
        for (const PileBox& box : boxes) {
            shapes_.push_back(std::make_unique<btBoxShape>(toBullet(box.halfExtents)));
            btRigidBody::btRigidBodyConstructionInfo info(btScalar(box.mass), nullptr, shapes_.back().get(),
                                                          toBullet(box.inertia));
            info.m_startWorldTransform = btTransform(toBullet(box.rotation), toBullet(box.position));
            info.m_friction = objectFriction;
            info.m_restitution = objectRestitution;
            info.m_linearDamping = btScalar(box.linearDamping);
            info.m_angularDamping = btScalar(box.angularDamping);
            bodies_.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *bodies_.back();
            body.setLinearVelocity(toBullet(box.velocity));
            body.setAngularVelocity(toBullet(box.angularVelocity));
            world_.addRigidBody(&body);
        }
    }

    ~BulletPile()
    {
        for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it)
            world_.removeRigidBody(it->get());
        world_.removeRigidBody(ground_.get());
    }

    BulletPile(const BulletPile&) = delete;
    BulletPile& operator=(const BulletPile&) = delete;

    // One internal step of dt.
    void step(double dt) { world_.stepSimulation(btScalar(dt), 0); }

    // Adds what the last step left: broad-phase pairs, manifolds with points
    // and their points.
    void count(long long& tested, long long& pairs, long long& contacts)
    {
        tested += world_.getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
        const int manifolds = dispatcher_.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const int points = dispatcher_.getManifoldByIndexInternal(i)->getNumContacts();
            pairs += points > 0 ? 1 : 0;
            contacts += points;
        }
    }

    int awakeBoxes() const
    {
        int awake = 0;
        for (const auto& body : bodies_)
            awake += body->isActive() ? 1 : 0;
        return awake;
    }

    double meanHeight() const
    {
        double sum = 0.0;
        for (const auto& body : bodies_)
            sum += double(body->getCenterOfMassPosition().y());
        return bodies_.empty() ? 0.0 : sum / double(bodies_.size());
    }

private:
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_{&configuration_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
    btStaticPlaneShape plane_{btVector3(0, 1, 0), btScalar(0)};
    std::unique_ptr<btRigidBody> ground_;
    std::vector<std::unique_ptr<btBoxShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

void BM_BulletBoxPile(benchmark::State& state)
{
    std::vector<PileBox> boxes;
    {
        std::unique_ptr<SimScene> scene = buildPileOrSkip(state, int(state.range(0)));
        if (!scene)
            return;
        std::string error;
        if (!readPile(*scene, boxes, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    BulletPile pile(boxes);
    const double dt = pileSubstepLength();
    const int fallSubsteps = pileFallSubsteps(dt);
    for (int i = 0; i < fallSubsteps; ++i)
        pile.step(dt);

    long long tested = 0;
    long long pairs = 0;
    long long contacts = 0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPileSubsteps; ++i) {
            pile.step(dt);
            pile.count(tested, pairs, contacts);
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double substeps = double(state.iterations()) * kPileSubsteps;
    const double simulated = substeps * dt;
    state.counters["wall_s_per_sim_s"] = simulated > 0.0 ? wallSeconds / simulated : 0.0;
    state.counters["pairs_tested_per_substep"] = substeps > 0 ? double(tested) / substeps : 0.0;
    state.counters["pairs_per_substep"] = substeps > 0 ? double(pairs) / substeps : 0.0;
    state.counters["contacts_per_substep"] = substeps > 0 ? double(contacts) / substeps : 0.0;
    state.counters["awake_bodies"] = double(pile.awakeBoxes());
    state.counters["mean_height"] = pile.meanHeight();
}

// The sizes and frame counts of BM_BoxPileInternalStep; Bullet's world runs
// on one thread only.
void bulletPileArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"boxes", "threads"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BulletBoxPile)->Apply(bulletPileArgs)->Args({100, 1})->Iterations(pileFrames(100));
BENCHMARK(BM_BulletBoxPile)->Apply(bulletPileArgs)->Args({300, 1})->Iterations(pileFrames(300));
BENCHMARK(BM_BulletBoxPile)->Apply(bulletPileArgs)->Args({1000, 1})->Iterations(pileFrames(1000));
BENCHMARK(BM_BulletBoxPile)->Apply(bulletPileArgs)->Args({3000, 1})->Iterations(pileFrames(3000));
BENCHMARK(BM_BulletBoxPile)->Apply(bulletPileArgs)->Args({10000, 1})->Iterations(pileFrames(10000));

#endif  // ZYK_HAVE_BULLET
