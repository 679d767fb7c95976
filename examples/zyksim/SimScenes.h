#pragma once
// The demo scenes, built through the engine facade and the body factories in
// the order the host layer uses: the world with its ground, then rigid bodies
// from meshes (factory, mass and coefficients, init, start state, addBody),
// then fracture bodies from fragments and their joints.
//
// Units: metres, kilograms, seconds; y is up and the ground's top face is the
// plane y = 0.

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PublicWorld;
class HardBody;
class HullBody;
class FractureBody;
class DynamicStress;

enum class SceneKind {
    Pile,      // N boxes dropped onto the ground from a loose grid
    Tower,     // boxes stacked on top of each other
    Fracture,  // a 3 x 3 x 3 block of glued fragments struck by a projectile
};

// "pile", "tower" or "fracture"; false for any other name.
bool parseSceneKind(const std::string& name, SceneKind& kind);
const char* sceneKindName(SceneKind kind);

// A box body as the host makes one from a box-shaped collision mesh.
struct BoxSpec {
    std::string name;
    Mgc::MgcVector3 centre;
    Mgc::MgcVector3 halfExtents{0.5, 0.5, 0.5};
    Mgc::MgcMatrix3 rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float mass = 1.0f;
    double restitution = 0.0;
    double friction = 0.5;
    Mgc::MgcVector3 velocity;
};

// Coefficients every scene body gets.
inline constexpr double kBoxRestitution = 0.0;
inline constexpr double kBoxFriction = 0.5;
// The host's default damping attribute (0.01) times its damping scale (0.1
// in single precision).
inline constexpr double kBoxAirDamping = 0.01 * static_cast<double>(0.1f);
// Gravity of the scenes, m/s^2.
inline constexpr double kSceneGravity = -9.81;

// Fracture scene figures.
inline constexpr int kBlockSide = 3;              // fragments per edge of the block
inline constexpr float kFragmentMass = 1.0f;      // kg per unit fragment
inline constexpr float kProjectileMass = 10.0f;   // kg
inline constexpr double kProjectileSpeed = 10.0;  // m/s, towards +x
inline constexpr double kJointDistance = 0.05;    // the fracture node's default distThreshold
// Break tolerance of the block's joints (and the body's global stress
// threshold): the fracture node's default of 50 holds 1 kg fragments
// together against the projectile; 2 lets the strike split the block resting
// on the ground into pieces.
inline constexpr double kJointTolerance = 2.0;
inline constexpr int kSecondaryImpactPercent = 5;  // the host's secondary-impact percentage

// One scene: the world (which is the process's activeWorld while the scene
// lives), the ground, the bodies it made and at most one fracture body.
// Only one scene may exist at a time. The destructor releases everything
// through the facade in the order the host's solver node does: the fracture
// body, the bodies, the ground, then the world.
class SimScene {
public:
    // Creates the world as the solver node does (reset, gravity, constraint
    // coupling, gravity and deactivation features) and adds the ground.
    SimScene();
    ~SimScene();
    SimScene(const SimScene&) = delete;
    SimScene& operator=(const SimScene&) = delete;

    // False when the world or the ground could not be made.
    bool isReady() const { return world_ != nullptr && ground_ != nullptr; }
    PublicWorld* world() const { return world_; }
    HullBody* ground() const { return ground_; }

    // Every body the scene made, in creation order, fragments included (not
    // the ground and not the fracture body, whose pose is its fragments').
    const std::vector<HardBody*>& bodies() const { return bodies_; }
    FractureBody* fractureBody() const { return fracture_; }
    // Every joint the fracture body was built with (the body owns them).
    const std::vector<DynamicStress*>& joints() const { return joints_; }

    // Makes a hull body from a box mesh and adds it to the world; null when
    // the body could not be made.
    HardBody* addBox(const BoxSpec& desc);
    // Makes a box body that is not added to the world: a fragment waiting
    // for its fracture body.
    HardBody* makeBox(const BoxSpec& desc);
    // Glues the given bodies into one fracture body, as the fracture-body
    // node builds one, and adds it to the world; false when no joint results
    // or the compound cannot be initialised.
    bool addFractureBody(const std::string& name, const std::vector<HardBody*>& fragments);

    // Puts everything back to its start state, as the host's frame driver
    // does at the first frame of the playback range: the world is cleared,
    // every body takes its stored initial state, the joints take their start
    // flags and tolerance back (as the stress nodes hand them over again),
    // and the fracture body is reset (its joints held again, its parts
    // gathered back) and enabled. A run after a rewind repeats the first.
    void rewind();

    // Joints of the fracture body that no longer hold.
    int brokenJointCount() const;
    // Total mass of the scene's bodies (the fragments counted one by one).
    double totalMass() const;

private:
    PublicWorld* world_ = nullptr;
    HullBody* ground_ = nullptr;
    std::vector<HardBody*> bodies_;
    FractureBody* fracture_ = nullptr;
    std::vector<HardBody*> fragments_;
    std::vector<DynamicStress*> joints_;
};

struct SceneSettings {
    SceneKind kind = SceneKind::Pile;
    int count = 20;     // boxes of the pile; storeys of the tower
    uint32_t seed = 1;  // jitter of the pile
};

inline constexpr int kDefaultTowerStoreys = 10;
inline constexpr double kPileSpacing = 2.0;  // m between grid points
inline constexpr double kPileJitter = 0.1;   // m, largest shift along one axis
inline constexpr double kPileLowest = 1.0;   // m, height of the lowest layer's grid points
inline constexpr int kMaxSceneBodies = 100000;

// Builds a scene; null with a message in `error` when it cannot be built.
std::unique_ptr<SimScene> buildScene(const SceneSettings& settings, std::string& error);

// The pile: unit boxes on a square grid of layers 2 m apart (k x k boxes a
// layer, k^3 >= N), the lowest centres 1 m above the ground, each shifted by
// up to 0.1 m along every axis and turned about y and a tilted axis by angles
// drawn from the seed (the same seed gives the same pile). Centres stay more
// than a box diagonal (1.732 m) apart, so no two boxes start overlapping.
bool buildPile(SimScene& scene, int count, uint32_t seed, std::string& error);
// The tower: unit boxes stacked from the ground up, each resting on the one
// below, over the point `base` of the ground.
bool buildTower(SimScene& scene, int storeys, std::string& error,
                const Mgc::MgcVector3& base = Mgc::MgcVector3(0.0, 0.0, 0.0));
// A block of side x side x side unit box fragments of `mass`, named
// "frag_ijk", fragment (i, j, k) centred at first + (i, j, k), glued where
// they touch into the fracture body "block".
bool addGluedBlock(SimScene& scene, int side, const Mgc::MgcVector3& first, float mass, std::string& error);
// The fracture block: 27 unit fragments filling the cube [-1.5, 1.5] x
// [0, 3] x [-1.5, 1.5], glued where they touch, and a 0.6 m projectile of
// 10 kg flying at it along +x at 10 m/s, 2 m before its face.
bool buildFractureBlock(SimScene& scene, std::string& error);
