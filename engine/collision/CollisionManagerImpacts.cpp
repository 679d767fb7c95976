// Impacts on fracture bodies: a contact that strikes a fragment is tried as a
// single elastic impulse on the per-thread trial states of the two bodies,
// and crack propagation tests the struck fragment's joints against the
// resulting motion. Live body states are never changed here; broken joints
// only become pending, and the fracture body splits later (crack driver).
//
// Also here (newer library only): laying bodies onto cracker bodies (no
// caller in the simulation).

#include <algorithm>
#include <cmath>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CrackStartRule.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/Constants.h"

using Mgc::MgcVector3;

namespace {
// Stands for "no incoming tolerance" in crack propagation: the largest
// single-precision value.
constexpr double NoTolerance = zyk::kFloatMax;
// Impact energies (twice the kinetic energy) at or below this limit crack
// nothing; a fracture body with a global stress threshold g below 1 uses
// 100 g instead.
constexpr double ImpactEnergyLimit = 100.0;
// Restitution of the trial impulse: fully elastic.
constexpr double ImpactRestitution = 1.0;
#if !ZYK_OLDER_LINE
// A body is laid onto a cracker only while its local z axis is within about
// 11.5 degrees of world +Z (0.98 as a single-precision value).
constexpr double CrackerUprightCosine = static_cast<double>(0.98f);
constexpr double SmallAngle = 1e-5;
#endif

bool validThread(int threadIndex)
{
    return threadIndex >= 0 && threadIndex < HardBody::kThreadSlots;
}

// The trial state of thread index i starts from the live state (bodies
// without trial states, fracture bodies, are left alone).
void startTrialState(HardBody* body, int threadIndex)
{
    if (PrivateHardBody* fragment = asFragment(body))
        fragment->threadDyn[threadIndex] = fragment->dyn;
}
}  // namespace

void CollisionManager::impactFractureBody(ContactPair* pair, int threadIndex, bool force)
{
    if (!pair || pair->count == 0 || !pair->bodyA || !pair->bodyB || !validThread(threadIndex))
        return;

    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    FractureImpact impact;
    if (a->getParent()) {
        impact.first = a->getParent();
        impact.firstFragment = a;
        impact.other = b;
        impact.second = b->getParent();
    } else {
        impact.first = b->getParent();
        if (!impact.first)
            return;
        impact.firstFragment = b;
        impact.other = a;
        impact.second = nullptr;
    }

    impact.propagateFirst = !impact.firstFragment->isStatic() && impact.first->isBreakable();
    impact.propagateSecond = impact.second && impact.second->isBreakable() && !impact.other->isStatic();
    if (!impact.propagateFirst && !impact.propagateSecond)
        return;

    const RBDynamics& stateA = a->getDyn();
    const MgcVector3 point = stateA.rotation * pair->localPointA[0] + stateA.position;
    const MgcVector3 normal = pair->normal[0];

    startTrialState(a, threadIndex);
    startTrialState(b, threadIndex);

    // Two static bodies, the struck one a fracture body: only a forced
    // impulse can move anything on the trial states.
    if (impact.first->isStatic() && impact.other->isStatic())
        force = true;

    const double g = impact.first->getGlobalStressThreshold();
    const double limit = g < 1.0 ? ImpactEnergyLimit * g : ImpactEnergyLimit;
    if (!(pair->energy > limit) && !force)
        return;

    // A moving fracture body striking a static body first weakens its
    // joints along the halves of its box tree.
    if (b->isStatic() && !impact.first->isStatic() && impact.first->isSecImpacts() &&
        impact.first->checkSecImpactsCond())
        impact.first->applySecondaryCracks();

    if (applyPointImpulse(a, b, point, normal, ImpactRestitution, threadIndex, force))
        propagatePairCracks(impact, threadIndex);
}

void CollisionManager::propagatePairCracks(const FractureImpact& impact, int threadIndex)
{
    if (!validThread(threadIndex))
        return;

    auto crack = [threadIndex](FractureBody* body, HardBody* struck) {
        PrivateHardBody* fragment = asFragment(struck);
        if (!body || !fragment || !mayStartCracks(body))
            return;
        // The struck fragment's trial state carries the impact impulse;
        // clearing the marks resets every trial state to the live one.
        const RBDynamics struckState = fragment->threadDyn[threadIndex];
        body->clearMarksOfThread(threadIndex);
        fragment->threadDyn[threadIndex] = struckState;
        body->propagateCracksOfThread(fragment, threadIndex, NoTolerance);
    };

    if (impact.propagateFirst)
        crack(impact.first, impact.firstFragment);
    if (impact.propagateSecond)
        crack(impact.second, impact.other);
}

#if !ZYK_OLDER_LINE
void CollisionManager::constrainToCrackers()
{
    for (auto* node = crackerPairs.sentinel->next; node; node = node->next)
        constrainPairToCracker(node->value);
}

void CollisionManager::constrainPairToCracker(ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return;
    HardBody* body = pair->bodyA;
    HardBody* cracker = pair->bodyB;

    const MgcVector3 axis = body->getDyn().rotation.GetColumn(2);
    if (!(axis.z > CrackerUprightCosine))
        return;

    const MgcVector3 c = cracker->info.worldCentre;
    const double a = cracker->info.radius;
    const MgcVector3 x = body->getDyn().position;
    MgcVector3 z(0.0, 0.0, 1.0);

    double b = (x - c).Dot(z);
    if (b < 0.0) {
        z = -z;
        b = -b;
    }
    // A body farther from the cracker's centre than its radius has no place
    // on the cracker's sphere: it is left where it is.
    if (a * a < b * b)
        return;

    const MgcVector3 q = c + z * b;
    MgcVector3 d1 = x - q;
    d1.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    const MgcVector3 p = q + d1 * (2.0 * std::sqrt(a * a - b * b));
    const MgcVector3 top = c + z * a;
    MgcVector3 d2 = top - p;
    d2.Unitize(MgcVector3::UNITIZE_TOLERANCE);

    const MgcVector3 w = -(d1.Cross(d2));
    const double length = w.Length();
    const double theta = std::asin(std::min(length, 1.0));
    if (theta > SmallAngle) {
        // rotate applies the inverse world inertia to its argument.
        body->rotate(body->getDyn().worldInertia * (w * (theta / length)));
    }
    body->translate((p + d2 * (x - p).Length()) - x);
}
#endif
