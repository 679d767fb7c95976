/*
 * Builds the demo scenes on the engine's world and body factories and can put a scene back to its
 * start. buildScene creates a SimScene, whose constructor sets up world and ground, and passes it
 * to one builder; the builder fills BoxSpec values and hands them to addBox, and the glued block
 * then goes on to addFractureBody. The scene keeps lists of its bodies, fragments and joints,
 * which the destructor and rewind walk. The world is shared through activeWorld, so constructing a
 * second scene destroys the first one's world.
 */
#include "examples/zyksim/SimScenes.h"

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/BodyShapePlacement.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

const MgcMatrix3 kIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

// The axis is taken by value because it is normalised here, so callers may pass one such as (1, 0,
// 1). The angle is in radians.
MgcMatrix3 rotationAbout(MgcVector3 axis, double angle)
{
    axis.Unitize();
    MgcMatrix3 r;
    r.FromAxisAngle(axis, angle);
    return r;
}

// Layers of the pile: k x k boxes each, k the smallest side whose square
// layers of height about k hold the count.
int pileSide(int count)
{
    // For 20 boxes k goes 1, 2, 3 and stops, as 8 < 20 <= 27; 28 boxes would need 4. At the limit
    // of 100000 boxes k is 47, so the product stays well inside an int.
    int k = 1;
    while (k * k * k < count)
        ++k;
    return k;
}

}  // namespace

bool parseSceneKind(const std::string& name, SceneKind& kind)
{
    if (name == "pile") {
        kind = SceneKind::Pile;
    } else if (name == "tower") {
        kind = SceneKind::Tower;
    } else if (name == "fracture") {
        kind = SceneKind::Fracture;
    } else {
        // kind keeps its former value when the name is unknown.
        return false;
    }
    return true;
}

const char* sceneKindName(SceneKind kind)
{
    switch (kind) {
    case SceneKind::Pile: return "pile";
    case SceneKind::Tower: return "tower";
    case SceneKind::Fracture: return "fracture";
    }
    return "?";
}

SimScene::SimScene()
{
    // The solver node replaces any earlier world.
    if (activeWorld)
        destroyWorld(&activeWorld);
    world_ = createWorld();
    // Leaving early keeps ground_ null as well, and isReady then reports false; a constructor has
    // no return value to do so.
    if (!world_)
        return;
    world_->reset();
    world_->SetGravity(MgcVector3(0.0, kSceneGravity, 0.0));
    enableConstraintCoupling();
    world_->enableGravity();
    world_->enableBodyDeactivation();

    MgcVector3 up(0.0, 1.0, 0.0);
    // The ground's reference point lies at y = -0.5, which puts its top face at y = 0. The
    // builders count on that height: the tower's first box has its centre at 0.5.
    ground_ = createGroundBody(MgcVector3(0.0, 0.0, 0.0) - 0.5 * up, up, 0.5f);
    if (!ground_)
        return;
    ground_->info.setName("groundGrid");
    world_->addBody(ground_, 0);
}

SimScene::~SimScene()
{
    // The fracture body first: taking it out of the world puts its fragments
    // back as single bodies, which releaseBody then removes and deletes.
    if (fracture_)
        releaseFractureBody(&fracture_);
    // The loop variable is a reference so that releaseBody gets the address of the list's own
    // entry.
    for (HardBody*& body : bodies_)
        releaseBody(&body);
    if (ground_) {
        // releaseBody takes the address of a HardBody pointer, and the address of a HullBody
        // pointer does not convert to that, hence the local copy.
        HardBody* ground = ground_;
        releaseBody(&ground);
        ground_ = nullptr;
    }
    if (world_ && world_ == activeWorld)
        destroyWorld(&activeWorld);
    world_ = nullptr;
}

// Turns a BoxSpec into a hull body with its start state stored. The body is listed in bodies_ even
// though it is not in the world, so the destructor releases it either way. The temporary mesh is
// freed on return.
HardBody* SimScene::makeBox(const BoxSpec& desc)
{
    // The collision mesh as the host hands it over: the box's corners in
    // world space.
    std::unique_ptr<ZYKmesh> mesh(new ZYKmesh());
    // The leading :: is needed because inside the class the member makeBox hides the free function
    // of that name.
    const ZYKbox box = ::makeBox(desc.rotation, desc.centre, desc.halfExtents);
    fillBoxMesh(mesh.get(), box);
    MgcVector3 centre;
    ComputeMassProperties(mesh.get(), centre);

    HardBody* body = createHullBody(mesh.get());
    if (!body)
        return nullptr;
    body->setMass(desc.mass);
    body->setRestitutionCoeff(desc.restitution);
    body->setFrictionCoeff(desc.friction);
    body->setAirDampingCoeff(kBoxAirDamping);
    body->setAirDampingCoeff2(kBoxAirDamping);
    body->setExtractionCoeff(0.0);
    body->info.setName(desc.name.c_str());
    // The position comes from the centre computed from the mesh, not directly from desc.centre.
    body->init(centre, desc.rotation, MgcVector3(1.0, 1.0, 1.0));
    body->setVelocity(desc.velocity);
    body->setAngularVelocity(MgcVector3(0.0, 0.0, 0.0));
    // Stored only after pose, coefficients and velocity are set, since this is the state rewind
    // returns to. For the projectile that includes its launch speed.
    body->storeInitialState(HardBody::StoreAll);
    bodies_.push_back(body);
    return body;
}

HardBody* SimScene::addBox(const BoxSpec& desc)
{
    HardBody* body = makeBox(desc);
    if (body && world_)
        world_->addBody(body, 0);
    return body;
}

// Collects the fragments, joins those close enough, drops the loose ones, sets up the joints and
// then makes the compound from what is left. Only after that does the fracture body enter the
// world.
bool SimScene::addFractureBody(const std::string& name, const std::vector<HardBody*>& fragments)
{
    if (fracture_ || fragments.empty())
        return false;
    fracture_ = createFractureBody();
    if (!fracture_)
        return false;
    fracture_->info.setName(name.c_str());
    // Kept so that rewind can tell fragments from free bodies and reset them after the fracture
    // body.
    fragments_ = fragments;
    for (HardBody* fragment : fragments) {
        fracture_->addJointBody(fragment);
        fragment->setGroupID(-1);
    }
    fracture_->buildJoints(kJointDistance, false, false);
    // Fragments that got no joint leave the fracture body.
    while (HardBody* loose = fracture_->getFirstDisconectBody())
        fracture_->removeJointBody(loose);
    fracture_->buildTreeMesh();
    // With no joint there is nothing to hold together, so the fracture body is given up and the
    // call fails.
    if (fracture_->getNActiveJoints() == 0) {
        releaseFractureBody(&fracture_);
        return false;
    }
    // The stress nodes' defaults: breakable by force at the node's threshold,
    // with torsion, no break energy.
    for (DynamicStress* j = fracture_->getFirstActiveJoint(); j; j = fracture_->getNextActiveJoint()) {
        j->setBreakEnergy(0.0);
        j->set_break_tolerance(kJointTolerance);
        j->activate();
        j->enableTorsion();
        j->enableBreakableByForce();
        // All flag bits are set, and the call comes after activation and the torsion and force
        // settings, so a rewind brings those back.
        j->storeInitialState(~0u);
        // The joints are listed now, while they are active. Walking the active joints later would
        // miss broken ones, which rewind and brokenJointCount need.
        joints_.push_back(j);
    }
    fracture_->setGlobalStressThreshold(kJointTolerance);
    fracture_->setRestitutionCoeff(kBoxRestitution);
    fracture_->setFrictionCoeff(kBoxFriction);
    fracture_->setAirDampingCoeff(kBoxAirDamping);
    fracture_->setAirDampingCoeff2(kBoxAirDamping);
    if (!fracture_->initFromJointBodies())
        return false;
    fracture_->setVelocity(MgcVector3(0.0, 0.0, 0.0));
    fracture_->setAngularVelocity(MgcVector3(0.0, 0.0, 0.0));
    // The mass is read after initFromJointBodies, which sets the compound up from its fragments.
    fracture_->setSecImpactsParams(kSecondaryImpactPercent, fracture_->getMass());
    fracture_->enableSecImpacts();
    fracture_->storeInitialState(HardBody::StoreAll);
    if (world_)
        world_->addBody(fracture_, 0);
    return true;
}

// Free bodies are restored first, then the joints, then the fracture body and last its fragments.
void SimScene::rewind()
{
    if (!world_)
        return;
    world_->clear();
    // Fragments are skipped here because they are restored at the end, once the fracture body has
    // been reset.
    for (HardBody* body : bodies_)
        if (std::find(fragments_.begin(), fragments_.end(), body) == fragments_.end())
            body->applyInitialState();
    // The stress nodes' reset: secondary cracks may have lowered tolerances.
    for (DynamicStress* j : joints_) {
        j->applyInitialState();
        j->set_break_tolerance(kJointTolerance);
    }
    if (fracture_) {
        // The fracture-body node's reset: the world takes the body out, lets
        // it return to its start and puts it back; then its fragments return
        // to their rest poses.
        world_->resetBody(fracture_, nullptr);
        world_->enableBody(fracture_);
        fracture_->disableStatic();
        fracture_->setBreakable();
        for (HardBody* fragment : fragments_)
            fragment->applyInitialState();
    }
}

int SimScene::brokenJointCount() const
{
    // A scene without a fracture body has an empty joint list and gives 0.
    int broken = 0;
    for (const DynamicStress* j : joints_)
        if (!j->isActive())
            ++broken;
    return broken;
}

double SimScene::totalMass() const
{
    // The fracture body is not in bodies_, so its mass is not added on top of its fragments'. The
    // fracture scene gives 27 x 1 + 10 = 37 kg.
    double mass = 0.0;
    for (const HardBody* body : bodies_)
        mass += body->getMass();
    return mass;
}

bool buildPile(SimScene& scene, int count, uint32_t seed, std::string& error)
{
    if (count < 1 || count > kMaxSceneBodies) {
        error = "the pile needs 1 to " + std::to_string(kMaxSceneBodies) + " boxes";
        return false;
    }
    // The generator's sequence is fixed by the C++ standard but the distributions' results are
    // not, so a seed may give another pile with another standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-kPileJitter, kPileJitter);
    std::uniform_real_distribution<double> turn(-3.14159265358979, 3.14159265358979);
    std::uniform_real_distribution<double> tilt(-0.3, 0.3);
    const int side = pileSide(count);
    const double spacing = kPileSpacing;
    // Centres the grid on the origin: with side 3 and spacing 2 the offset is 2 and the columns
    // stand at x = -2, 0 and 2.
    const double offset = 0.5 * spacing * (side - 1);
    for (int i = 0; i < count; ++i) {
        // Boxes fill a row, then a layer, then the next layer up. With side 3, box i = 19 gets
        // layer 2, column 1, row 0.
        const int layer = i / (side * side);
        const int column = i % side;
        const int row = (i / side) % side;
        BoxSpec desc;
        desc.name = "box" + std::to_string(i + 1);
        // One draw per statement: argument evaluation order is unspecified.
        const double dx = shift(random);
        const double dy = shift(random);
        const double dz = shift(random);
        // The lowest centres lie at y = 0.9 or higher after the shift, above the box's half
        // diagonal of 0.866, so no rotation can push a corner into the ground.
        desc.centre =
            MgcVector3(column * spacing - offset + dx, kPileLowest + layer * spacing + dy, row * spacing - offset + dz);
        const double yaw = turn(random);
        const double pitch = tilt(random);
        // The tilt acts first and the turn about y second.
        desc.rotation = rotationAbout(MgcVector3(0, 1, 0), yaw) * rotationAbout(MgcVector3(1, 0, 1), pitch);
        desc.mass = 1.0f;
        desc.restitution = kBoxRestitution;
        desc.friction = kBoxFriction;
        if (!scene.addBox(desc)) {
            error = "cannot make " + desc.name;
            return false;
        }
    }
    return true;
}

bool buildTower(SimScene& scene, int storeys, std::string& error, const MgcVector3& base)
{
    if (storeys < 1 || storeys > kMaxSceneBodies) {
        error = "the tower needs 1 to " + std::to_string(kMaxSceneBodies) + " boxes";
        return false;
    }
    for (int i = 0; i < storeys; ++i) {
        BoxSpec desc;
        desc.name = "storey" + std::to_string(i + 1);
        // Storey 0 is centred at 0.5 and spans 0 to 1 above the base, storey 1 spans 1 to 2, so
        // neighbours touch without a gap. This relies on the default half extents of 0.5.
        desc.centre = base + MgcVector3(0.0, 0.5 + i, 0.0);
        desc.rotation = kIdentity;
        if (!scene.addBox(desc)) {
            error = "cannot make " + desc.name;
            return false;
        }
    }
    return true;
}

bool addGluedBlock(SimScene& scene, int side, const MgcVector3& first, float mass, std::string& error)
{
    std::vector<HardBody*> fragments;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) {
                BoxSpec desc;
                desc.name = "frag_" + std::to_string(i) + std::to_string(j) + std::to_string(k);
                // Centres one unit apart with half extents of 0.5 make neighbouring faces meet,
                // well within kJointDistance, so joints can form.
                desc.centre = MgcVector3(first.x + i, first.y + j, first.z + k);
                desc.mass = mass;
                // Each fragment enters the world as a single body first; addFractureBody then
                // takes it over.
                HardBody* fragment = scene.addBox(desc);
                if (!fragment) {
                    error = "cannot make " + desc.name;
                    return false;
                }
                fragments.push_back(fragment);
            }
    if (!scene.addFractureBody("block", fragments)) {
        error = "cannot glue the block's fragments";
        return false;
    }
    return true;
}

bool buildFractureBlock(SimScene& scene, std::string& error)
{
    const double half = 0.5 * kBlockSide;
    // half is 1.5, so the first fragment is centred at (-1, 0.5, -1) and the columns run from -1
    // to 1.
    if (!addGluedBlock(scene, kBlockSide, MgcVector3(0.5 - half, 0.5, 0.5 - half), kFragmentMass, error))
        return false;
    BoxSpec projectile;
    projectile.name = "projectile";
    projectile.halfExtents = MgcVector3(0.3, 0.3, 0.3);
    // x is -1.5 - 2 - 0.3 = -3.8, which puts the leading face at -3.5, and y = 1.5 is the block's
    // mid-height. At 10 m/s the gap takes about 0.2 s, in which gravity lowers the projectile by
    // roughly 0.2 m.
    projectile.centre = MgcVector3(-half - 2.0 - 0.3, half, 0.0);
    projectile.mass = kProjectileMass;
    projectile.velocity = MgcVector3(kProjectileSpeed, 0.0, 0.0);
    if (!scene.addBox(projectile)) {
        error = "cannot make the projectile";
        return false;
    }
    return true;
}

// The caller owns the returned scene. When a builder fails halfway, dropping the unique_ptr
// releases the bodies made so far together with the world.
std::unique_ptr<SimScene> buildScene(const SceneSettings& settings, std::string& error)
{
    auto scene = std::make_unique<SimScene>();
    if (!scene->isReady()) {
        error = "cannot create the world";
        return nullptr;
    }
    bool built = false;
    switch (settings.kind) {
    case SceneKind::Pile: built = buildPile(*scene, settings.count, settings.seed, error); break;
    case SceneKind::Tower: built = buildTower(*scene, settings.count, error); break;
    case SceneKind::Fracture: built = buildFractureBlock(*scene, error); break;
    }
    if (!built)
        return nullptr;
    return scene;
}
