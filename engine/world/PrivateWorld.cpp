// Construction, body queries, forwarding into the collision manager, timer
// and thread settings.

#include "engine/world/PrivateWorld.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/BodyListOps.h"
#include "geometry/math/Constants.h"
#include "geometry/queries/Overlap.h"

using namespace BodyListOps;

namespace {
// Processor-clock ticks of the last startTimer and stopTimer (process-wide).
std::clock_t timerStart = 0;
// Both tick values are shared by all worlds, while elapsedTime belongs to one world, so
// overlapping timings from two worlds disturb each other.
std::clock_t timerStop = 0;
}  // namespace

PrivateWorld::PrivateWorld()
{
    gravity = Mgc::MgcVector3(0.0, -10.0, 0.0);
    collisionManager = new CollisionManager();
}

// The collision manager goes first and its pointer is nulled, because deleteAllBodies still runs
// afterwards and members that test the pointer must find it gone.
PrivateWorld::~PrivateWorld()
{
    delete collisionManager;
    collisionManager = nullptr;
    // The world deletes every body still listed; the host releases its bodies
    // (removing them from the world) before it destroys the world.
    deleteAllBodies();
}

bool PrivateWorld::testBodyBoxes(HardBody* a, HardBody* b)
{
    if (!a || !b)
        return false;
    ZYKbox boxA = a->getBbox();
    ZYKbox boxB = b->getBbox();
    // The halving is done on local copies, so the bodies keep their own boxes: an extent of 4
    // enters the overlap test as 2.
    for (int i = 0; i < 3; ++i) {
        boxA.extents[i] *= 0.5;
        boxB.extents[i] *= 0.5;
    }
    return testBoxBox(boxA, boxB);
}

double PrivateWorld::getBodyDistance(HardBody* a, HardBody* b, unsigned* faceA, unsigned* faceB, unsigned* featureA,
                                     unsigned* featureB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB)
{
    // With a body missing, the answer is the largest distance, so a caller looking for near pairs
    // passes over it; the face, feature and point outputs are not written.
    if (!a || !b)
        return zyk::kFloatMax;
    return meshDistance(a, b, faceA, faceB, featureA, featureB, pointA, pointB);
}

// --- forwarding into the collision manager ------------------------------------------

#if !ZYK_OLDER_LINE
bool PrivateWorld::constrainToCrackers()
{
    collisionManager->constrainToCrackers();
    return true;
}
#endif

void PrivateWorld::applyImpulseAtPoint(HardBody* body, double restitution, double friction, Mgc::MgcVector3* point,
                                       double mass, Mgc::MgcVector3* normal, Mgc::MgcVector3* velocity)
{
    // The three vectors are dereferenced for the manager below, so a null one drops the whole
    // impulse.
    if (!collisionManager || !body || !point || !normal || !velocity)
        return;
    collisionManager->applyImpulseAtPoint(body, restitution, friction, *point, mass, *normal, *velocity);
}

int PrivateWorld::getTouchingBodies(HardBody* body, HardBody*** list)
{
    return collisionManager->getTouchingBodies(body, list);
}

int PrivateWorld::getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points)
{
    return collisionManager->getContactPoints(a, b, points);
}

Mgc::MgcVector3* PrivateWorld::getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals, double** depths)
{
    // The results come back through normals and depths; the returned pointer is null on every
    // call.
    collisionManager->getContactNormals(a, b, normals, depths);
    return nullptr;
}

void PrivateWorld::releaseReportedContacts()
{
    collisionManager->releaseReportedContacts();
}

void PrivateWorld::enableConstraintCoupling()
{
    // The flag lives in the collision manager, so the setting lasts as long as that manager does.
    if (collisionManager)
        collisionManager->constraintCoupling = true;
}

void PrivateWorld::disableConstraintCoupling()
{
    if (collisionManager)
        collisionManager->constraintCoupling = false;
}

bool PrivateWorld::isConstraintCouplingEnabled() const
{
    return collisionManager && collisionManager->constraintCoupling;
}

// --- figures -----------------------------------------------------------------------------

double PrivateWorld::computeMomentum()
{
    // The figures are members that the loop adds to, so they must start from zero on each call.
    // With no dynamic bodies they stay zero and the energy returned is 0.
    momentumLineal = Mgc::MgcVector3(0.0, 0.0, 0.0);
    momentumAngular = Mgc::MgcVector3(0.0, 0.0, 0.0);
    linearEnergy = 0.0;
    angularEnergy = 0.0;
    // The sentinel holds no body; the walk starts at the node after it.
    for (Node* node = dynamicBodies.sentinel->next; node; node = node->next) {
        const HardBody* body = node->value;
        const RBDynamics& dyn = body->getDyn();
        // Bodies store the inverse mass, so 0.5 here means a mass of 2.
        const double mass = 1.0 / dyn.invMass;
        momentumLineal += dyn.velocity * mass;
        // Angular momentum is taken about the world origin: the body's own spin plus position
        // cross linear momentum. A body of mass 2 at (1,0,0) moving at (0,3,0) adds (0,0,6) to its
        // spin.
        momentumAngular += dyn.angularMomentum + dyn.position.Cross(dyn.velocity) * mass;
        linearEnergy += mass * dyn.velocity.Dot(dyn.velocity);
        angularEnergy += dyn.angularMomentum.Dot(dyn.angularVelocity);
    }
    energy = linearEnergy + angularEnergy;
    return energy;
}

void PrivateWorld::restoreAllDynamics()
{
    // Covers the dynamic list only; static and inactive bodies keep their present state.
    for (Node* node = dynamicBodies.sentinel->next; node; node = node->next)
        node->value->restoreDynamics();
}

// --- timer ---------------------------------------------------------------------------------

void PrivateWorld::startTimer()
{
    timerStart = std::clock();
}

void PrivateWorld::stopTimer()
{
    timerStop = std::clock();
    // std::clock counts processor time, not wall time. Both operands are converted before dividing
    // so fractions of a second survive: 250000 ticks at 1000000 per second give 0.25. The result
    // stays until the next stopTimer.
    elapsedTime = static_cast<double>(timerStop - timerStart) / static_cast<double>(CLOCKS_PER_SEC);
}

double PrivateWorld::getElapsedTime()
{
    return elapsedTime;
}

// --- threads -------------------------------------------------------------------------------

void PrivateWorld::useAllThreads()
{
    // The calling thread works alongside the workers, hence the extra one: three workers give a
    // setting of 4.
    if (collisionManager)
        collisionManager->threadSetting = collisionManager->workerCount() + 1;
}

void PrivateWorld::useSingleThread()
{
    if (collisionManager)
        collisionManager->threadSetting = 1;
}

// With three workers, a count of 0 or less becomes 1 and a count of 9 becomes 4.
void PrivateWorld::setNumThreads(int count)
{
    // Kept within 1 .. workers + 1: the per-worker tables have no room beyond.
    if (collisionManager)
        collisionManager->threadSetting = std::clamp(count, 1, collisionManager->workerCount() + 1);
}

int PrivateWorld::getNumThreads()
{
    // Zero means there is no collision manager, as setNumThreads never stores less than 1.
    return collisionManager ? collisionManager->threadSetting : 0;
}

int PrivateWorld::getNumProcessors()
{
    const unsigned processors = std::thread::hardware_concurrency();
    // The standard library may report 0 when the count is unknown; callers then get 1.
    return processors > 0 ? static_cast<int>(processors) : 1;
}
