// Contact impulse resolution with restitution and Coulomb friction.
//
// One pair at a time: the relative velocities at the contacts classify the
// pair (impact, resting, nothing), separating contacts are dropped, and one
// least-squares system over every contact's 3-component impulse aims at a
// relative velocity of zero tangentially and -e times the approach speed
// along the normal. When that impulse leaves the friction cone, the normal
// impulses are solved again with the friction impulse tied to them (sliding).
// In the impact pass the normal impulses are then refined together with the
// pair's constraint records, the resting contacts of its bodies elsewhere.
//
// Conventions: contacts belong to bodyA, normals point from bodyB towards
// bodyA, and the relative velocity is the velocity of A minus that of B, so
// u.n < 0 means the bodies approach. The systems are multiplied through by
// h (the product of the two masses, or A's mass against a static body) to
// keep them well scaled; their solutions are the impulses themselves.
#include "engine/collision/CollisionManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/ImpulseMatrix.h"
#include "engine/solver/ProjectedBlocks.h"
#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/TraceMessage.h"
#include "geometry/math/VectorRoom.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
// Below this squared length a relative or tangential velocity is zero.
const double VelocityEpsilonSq = 1e-10;
// Impact classification against a moving static body (keyed bodies).
const double KeyedApproachLimit = -2e-5;
// Pairs whose masses differ by this factor or more get no refinement pass.
const double RefinementMassRatio = 100.0;
// Largest single-precision value: the impulse factor of a forced point impulse.
const double ForcedImpulseFactor = zyk::kFloatMax;

// The solves' thresholds are the common tolerance for pairs of a kilogram
// and more. Their right-hand sides are velocities times the scale h (kg, or
// kg^2 for two free bodies) and their solutions are impulses (N s), so a
// fixed threshold on them stands for a velocity that grows as the mass
// falls: against 1e-5 N s a gram box on the ground takes no impulse from one
// internal step of gravity (8e-6 N s at each of its four corners), and a
// 10 mg one sinks until it approaches at a metre per second. Below a scale
// of 1 a threshold shrinks with the scale, so that it stands for the same
// velocity as at a kilogram; from 1 up it stays the common tolerance.
double toleranceAtScale(double scale)
{
    return scale < 1.0 ? zyk::kTolerance * scale : zyk::kTolerance;
}

// The threshold of the pair's impulses: the common tolerance at the mass of
// the lighter body the impulses move (a static or held body moves not).
double impulseTolerance(const ContactPair& pair)
{
    const bool movesA = !pair.bodyA->isStatic() && pair.heldBody != 1;
    const bool movesB = !pair.bodyB->isStatic() && pair.heldBody != 2;
    const double massA = 1.0 / pair.bodyA->dyn.invMass;
    const double massB = 1.0 / pair.bodyB->dyn.invMass;
    if (movesA && movesB)
        return toleranceAtScale(std::min(massA, massB));
    if (movesA)
        return toleranceAtScale(massA);
    return movesB ? toleranceAtScale(massB) : zyk::kTolerance;
}

[[gnu::always_inline]] inline MgcVector3 pointVelocity(const RBDynamics& d, const MgcVector3& lever)
{
    return d.velocity + d.angularVelocity.Cross(lever);
}

// Applies J to A at the contact and -J to B unless B (or A) is static or
// held still by the resolution.
void applyContactImpulse(ContactPair& pair, uint32_t i, const MgcVector3& J)
{
    const MgcVector3 point = pair.leverA[i] + pair.bodyA->dyn.position;
    if (!pair.bodyA->isStatic() && pair.heldBody != 1)
        pair.bodyA->applyImpulse(J, point);
    if (!pair.bodyB->isStatic() && pair.heldBody != 2)
        pair.bodyB->applyImpulse(-J, point);
}

static_assert(sizeof(MgcVector3) == 3 * sizeof(double), "a normal's bytes are its three components");

// Two contacts whose normals make an obtuse angle push the bodies against
// each other from opposite sides (a body wedged in a slot of the other, or
// held between two of its parts). In one least-squares system such contacts
// can press together with any strength: their normal impulses cancel, and
// the friction tied to them turns the squeeze into momentum. Each contact
// joins the first group holding no contact that faces it; the groups are
// numbered in the order of their first contact. Returns the group count.
uint32_t groupFacingContacts(const ContactPair& pair, uint8_t* group)
{
    // Contacts that share one normal (bit for bit, as a face's contacts do)
    // face none of each other: n . n is a sum of squares, never below
    // -kTolerance (a NaN compares false), so all join the first group.
    uint32_t same = 1;
    while (same < pair.count && std::memcmp(&pair.normal[same], &pair.normal[0], sizeof(MgcVector3)) == 0)
        ++same;
    if (same >= pair.count) {
        for (uint32_t i = 0; i < pair.count; ++i)
            group[i] = 0;
        return pair.count != 0 ? 1 : 0;
    }
    uint32_t groups = 0;
    for (uint32_t i = 0; i < pair.count; ++i) {
        uint32_t g = 0;
        for (; g < groups; ++g) {
            bool faces = false;
            for (uint32_t j = 0; j < i && !faces; ++j)
                faces = group[j] == g && pair.normal[i].Dot(pair.normal[j]) < -zyk::kTolerance;
            if (!faces)
                break;
        }
        group[i] = uint8_t(g);
        if (g == groups)
            ++groups;
    }
    return groups;
}

// Everything a pair holds about one contact, for moving contacts between
// the pair and a side buffer.
struct ContactCopy {
    MgcVector3 localPointA, localPointB, normal, relativeVelocity, leverA, leverB, frictionDir, staticVelocity;
    MgcVector3 impulse;
    double depth = 0.0;
    ContactFeature feature{};

    void takeFrom(const ContactPair& pair, uint32_t i)
    {
        localPointA = pair.localPointA[i];
        localPointB = pair.localPointB[i];
        normal = pair.normal[i];
        relativeVelocity = pair.relativeVelocity[i];
        leverA = pair.leverA[i];
        leverB = pair.leverB[i];
        frictionDir = pair.frictionDir[i];
        staticVelocity = pair.staticVelocity[i];
        impulse = pair.impulses[i];
        depth = pair.depth[i];
        feature = pair.feature[i];
    }

    void putInto(ContactPair& pair, uint32_t i) const
    {
        pair.localPointA[i] = localPointA;
        pair.localPointB[i] = localPointB;
        pair.normal[i] = normal;
        pair.relativeVelocity[i] = relativeVelocity;
        pair.leverA[i] = leverA;
        pair.leverB[i] = leverB;
        pair.frictionDir[i] = frictionDir;
        pair.staticVelocity[i] = staticVelocity;
        pair.impulses[i] = impulse;
        pair.depth[i] = depth;
        pair.feature[i] = feature;
        pair.dropped[i] = 0;
    }
};

// CollisionManager::computeContactVelocities, with or without the friction
// directions: the refinement reads only the relative velocities (its
// targets) and the state, and every solve that reads a friction direction
// works out the velocities again before it. Each contact's u.n goes to
// `speeds` (n elements).
template <bool kFrictionDirs>
void workOutContactVelocities(ContactPair* pair, const int* mode, double* speeds)
{
    if (!pair || pair->count == 0)
        return;
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    const uint32_t n = pair->count;
    pair->keptCount = n;

    // B's energy (twice its kinetic energy, kg m^2/s^2) is measured at its
    // mass like the impulses, so that a light body moving as fast as a
    // heavy one counts as moving.
    // Taken once: nothing below moves B, and the impact test reads it too.
    const double energyB = b->computeEnergy();
    const bool restingB = energyB <= toleranceAtScale(1.0 / b->dyn.invMass);
    const bool staticB = b->isStatic();
    // Each contact's relative velocity, then its friction direction (the
    // sliding direction against u's tangential part), in one pass; the loop
    // is laid out once for each way of taking B's velocity.
    const RBDynamics& dynA = a->dyn;
    auto eachContact = [&](auto velocityOfB) __attribute__((always_inline)) {
        for (uint32_t i = 0; i < n; ++i) {
            MgcVector3 u = pointVelocity(dynA, pair->leverA[i]) - velocityOfB(i);
            if (u.SquaredLength() < VelocityEpsilonSq)
                u = MgcVector3(0.0, 0.0, 0.0);
            pair->relativeVelocity[i] = u;
            const MgcVector3& nrm = pair->normal[i];
            const double speed = u.Dot(nrm);
            speeds[i] = speed;
            if constexpr (kFrictionDirs) {
                const MgcVector3 w = u - nrm * speed;
                const double lengthSq = w.SquaredLength();
                pair->frictionDir[i] =
                    lengthSq > VelocityEpsilonSq ? w * (-1.0 / std::sqrt(lengthSq)) : MgcVector3(0, 0, 0);
            }
        }
    };
    if (restingB)
        eachContact([](uint32_t) { return MgcVector3(0.0, 0.0, 0.0); });
    else if (staticB)
        eachContact([&](uint32_t i) { return pair->staticVelocity[i]; });
    else
        eachContact([&](uint32_t i) { return pointVelocity(b->dyn, pair->leverB[i]); });

    if (*mode != CollisionManager::ImpactPass) {
        for (uint32_t i = 0; i < n; ++i) {
            if (speeds[i] < -zyk::kTolerance) {
                pair->state = 2;
                break;
            }
        }
        return;
    }

    pair->state = 0;
    const bool energeticB = energyB > zyk::kTolerance;
    for (uint32_t i = 0; i < n && pair->state != 1; ++i) {
        const double approach = speeds[i];
        if (!(approach < -zyk::kTolerance))
            continue;
        const RBDynamics& lastA = a->lastDyn;
        const MgcVector3 pointA = lastA.rotation * pair->localPointA[i] + lastA.position;
        const MgcVector3 velocityA = pointVelocity(lastA, pointA - lastA.position);
        if (!staticB) {
            const RBDynamics& lastB = b->lastDyn;
            const MgcVector3 pointB = lastB.rotation * pair->localPointB[i] + lastB.position;
            const MgcVector3 velocityB = pointVelocity(lastB, pointB - lastB.position);
            pair->state = (velocityA - velocityB).Dot(pair->normal[i]) > -zyk::kTolerance ? 2 : 1;
        } else if (energeticB) {
            pair->state = approach > KeyedApproachLimit ? 2 : 1;
        } else {
            pair->state = velocityA.Dot(pair->normal[i]) > -zyk::kTolerance ? 2 : 1;
        }
    }
}

// computeNormalVelocities' marks, from the contacts' u.n: contacts that
// separate are marked dropped, every other mark is cleared.
void markSeparatingContacts(ContactPair& pair, const double* speeds)
{
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair.dropped[i] = 0;
    for (uint32_t i = 0; i < pair.count; ++i) {
        if (speeds[i] > zyk::kTolerance)
            pair.dropped[i] = 1;
    }
}

// computeContactVelocities and then computeNormalVelocities, each contact's
// u.n taken once.
void separateContacts(CollisionManager& manager, ContactPair* pair, const int* mode)
{
    double speeds[ContactPair::MaxContacts];
    workOutContactVelocities<true>(pair, mode, speeds);
    markSeparatingContacts(*pair, speeds);
    manager.compactContacts(pair);
}

}  // namespace

ContactWorkspace* CollisionManager::workspaceOfThread(int threadIndex)
{
    if (threadIndex == 0)
        return contactWorkspace;
    if (threadIndex < 1 || threadIndex > workers || !workerContactWorkspaces)
        return nullptr;
    return &workerContactWorkspaces[threadIndex - 1];
}

double CollisionManager::pairKineticEnergy(ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return -1.0;
    const RBDynamics& a = pair->bodyA->dyn;
    const RBDynamics& b = pair->bodyB->dyn;
    const double massA = 1.0 / a.invMass;
    const double massB = 1.0 / b.invMass;
    return massA * a.velocity.Dot(a.velocity) + massB * b.velocity.Dot(b.velocity) +
           a.angularMomentum.Dot(a.angularVelocity) + b.angularMomentum.Dot(b.angularVelocity);
}

int32_t CollisionManager::heldSide(const ContactPair* pair) const
{
    const int32_t stageA = pair->bodyA->contactStage;
    const int32_t stageB = pair->bodyB->contactStage;
    if (stageA == stageB || std::min(stageA, stageB) >= floatingStage)
        return 0;
    return stageA < stageB ? 1 : 2;
}

void CollisionManager::resolveCheckedPair(ContactPair* pair, const int* mode, int threadIndex)
{
    pair->heldBody = 0;
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    // A static body cannot take impulses; two of them have nothing to resolve.
    if (a->isStatic() && b->isStatic()) {
        pair->state = 0;
        return;
    }

    // Resting contact with shock propagation (Guendelman, Bridson and Fedkiw
    // 2003): in a stack that rests on something the resting pass resolves
    // the pairs level by level from the bottom (contactPairs holds them in
    // stage order) and holds the lower body of each pair still, so that one
    // pass carries every level and the weight of the upper levels cannot
    // push the lower ones into what they rest on (nor wake a sleeper below).
    if (*mode == RestingPass && !a->isStatic() && !b->isStatic())
        pair->heldBody = uint8_t(heldSide(pair));

    const double massA = 1.0 / a->dyn.invMass;
    const double massB = 1.0 / b->dyn.invMass;
    double h = 0.0;
    double ratio = 1.0;
    if (b->isStatic() || pair->heldBody == 2)
        h = massA;
    else if (a->isStatic() || pair->heldBody == 1)
        h = massB;
    else {
        h = massA * massB;
        ratio = std::max(massA, massB) / std::min(massA, massB);
    }

    separateContacts(*this, pair, mode);

    pair->constraintContacts = 0;
    if (pair->constraintCount != 0) {
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
            node->value->flags |= ContactConstraint::Built;
            pair->constraintContacts += int32_t(node->value->count);
        }
    }

    if (pair->state != 0)
        solveFacingGroups(pair, mode, threadIndex, h, ratio);

    if (*mode == ImpactPass) {
        if (pair->state == 1)
            pair->state = 0;
    } else if (pair->state != 0) {
        pair->state = 2;
    }
}

void CollisionManager::solveContactSet(ContactPair* pair, const int* mode, int threadIndex, double h, double ratio,
                                       bool withRecords)
{
    DenseMatrix* K = nullptr;
    solvePairContacts(pair, mode, K, threadIndex, h);
    // Only velocities change from here on: the records placed for the
    // coupled solve stay placed for the refinement.
    int32_t records = RecordsNotPlaced;
    if (withRecords && *mode == ImpactPass && constraintCoupling) {
        ContactWorkspace* workspace = workspaceOfThread(threadIndex);
        const int32_t capacity = workspace ? workspace->getCapacity() : 0;
        records = solveCoupledContacts(pair, h, threadIndex);
        // A workspace that grew for the records no longer holds K (nor
        // their system).
        if (workspace && workspace->getCapacity() != capacity) {
            if (K)
                K = rebuildImpulseMatrix(pair, threadIndex);
            records = std::min(records, RecordsPlaced);
        }
    }
    if (ratio < RefinementMassRatio && constraintCoupling && pair->state != 0 && K)
        prepareAndSolvePair(pair, mode, K, h, threadIndex, records);
}

void CollisionManager::solveFacingGroups(ContactPair* pair, const int* mode, int threadIndex, double h, double ratio)
{
    uint8_t group[ContactPair::MaxContacts];
    const uint32_t groups = groupFacingContacts(*pair, group);
    if (groups <= 1) {
        solveContactSet(pair, mode, threadIndex, h, ratio, true);
        return;
    }

    // Each group is resolved as a pair of its own, in the order of its first
    // contact, from the velocities the groups before it left; the contacts
    // each solve keeps are gathered and become the pair's.
    ContactCopy all[ContactPair::MaxContacts];
    ContactCopy kept[ContactPair::MaxContacts];
    const uint32_t total = pair->count;
    for (uint32_t i = 0; i < total; ++i)
        all[i].takeFrom(*pair, i);
    const int32_t entryState = pair->state;
    int32_t finalState = 0;
    uint32_t keptCount = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < total; ++i) {
            if (group[i] == g)
                all[i].putInto(*pair, n++);
        }
        pair->count = n;
        pair->state = entryState;
        separateContacts(*this, pair, mode);
        if (pair->state != 0)
            solveContactSet(pair, mode, threadIndex, h, ratio, g == 0);
        // Resting (2) outranks an impact (1), which outranks nothing (0).
        if (pair->state == 2 || (pair->state == 1 && finalState == 0))
            finalState = pair->state;
        for (uint32_t i = 0; i < pair->count; ++i)
            kept[keptCount++].takeFrom(*pair, i);
    }
    for (uint32_t i = 0; i < keptCount; ++i)
        kept[i].putInto(*pair, i);
    pair->count = keptCount;
    pair->state = finalState;
}

void CollisionManager::computeContactVelocities(ContactPair* pair, const int* mode)
{
    double speeds[ContactPair::MaxContacts];
    workOutContactVelocities<true>(pair, mode, speeds);
}

void CollisionManager::computeNormalVelocities(ContactPair* pair)
{
    if (!pair)
        return;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
    for (uint32_t i = 0; i < pair->count; ++i) {
        if (pair->relativeVelocity[i].Dot(pair->normal[i]) > zyk::kTolerance)
            pair->dropped[i] = 1;
    }
    compactContacts(pair);
}

void CollisionManager::compactContacts(ContactPair* pair)
{
    if (!pair)
        return;
    const uint32_t n = pair->count;
    // No mark set anywhere (the common case): every contact stays where it
    // is and the marks are clear already.
    static_assert(sizeof pair->dropped == 3 * sizeof(uint64_t));
    uint64_t marks[3];
    std::memcpy(marks, pair->dropped, sizeof marks);
    if ((marks[0] | marks[1] | marks[2]) == 0) {
        pair->keptCount = n;
        return;
    }
    pair->keptCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (pair->dropped[i])
            continue;
        const uint32_t k = pair->keptCount++;
        if (k == i)
            continue;
        pair->localPointA[k] = pair->localPointA[i];
        pair->localPointB[k] = pair->localPointB[i];
        pair->normal[k] = pair->normal[i];
        pair->depth[k] = pair->depth[i];
        pair->relativeVelocity[k] = pair->relativeVelocity[i];
        pair->feature[k] = pair->feature[i];
        pair->leverA[k] = pair->leverA[i];
        pair->leverB[k] = pair->leverB[i];
        pair->frictionDir[k] = pair->frictionDir[i];
        pair->staticVelocity[k] = pair->staticVelocity[i];
    }
    pair->count = pair->keptCount;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
}

static_assert(ContactPair::MaxContacts <= kMaxImpulseContacts, "every contact of a pair has its blocks");
static_assert(ContactPair::MaxContacts <= kMaxProjectedContacts, "every contact of a pair has its projections");

// Writes every entry of K's 3n x 3n block (K comes from prepareFull with no
// extra unknowns), so K needs no clearing before.
void CollisionManager::buildImpulseMatrix(ContactPair* pair, DenseMatrix* K)
{
    if (!pair || !K)
        return;
    const bool withB = !pair->bodyB->isStatic();
    const double linear = pair->linearWeightA + (withB ? pair->linearWeightB : 0.0);
    const MgcMatrix3 weightedA = pair->bodyA->dyn.invWorldInertia * pair->angularWeightA;
    const MgcMatrix3 weightedB = withB ? pair->bodyB->dyn.invWorldInertia * pair->angularWeightB : MgcMatrix3();
    writeImpulseMatrix(*K, pair->count, linear, pair->leverA, weightedA, withB ? pair->leverB : nullptr, weightedB);
}

DenseMatrix* CollisionManager::rebuildImpulseMatrix(ContactPair* pair, int threadIndex)
{
    ContactWorkspace* workspace = workspaceOfThread(threadIndex);
    DenseMatrix* K = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!workspace || pair->count == 0 || !workspace->prepareFull(int32_t(pair->count), 0, K, b, x))
        return nullptr;
    buildImpulseMatrix(pair, K);
    return K;
}

void CollisionManager::buildSlidingSystem(ContactPair* pair, DenseMatrix* K, DenseMatrix* M, double frictionScale)
{
    const uint32_t n = pair->count;
    VectorRoom<ContactPair::MaxContacts> directions;
    for (uint32_t j = 0; j < n; ++j)
        directions[j] = pair->normal[j] + pair->frictionDir[j] * (frictionScale * pair->friction);
    writeProjectedBlocks(*K, n, pair->normal, directions.data(), M->data, M->stride);
}

void CollisionManager::buildNormalSystem(ContactPair* pair, DenseMatrix* K, DenseMatrix* M)
{
    writeProjectedBlocks(*K, pair->count, pair->normal, pair->normal, M->data, M->stride);
}

void CollisionManager::projectRhsOnNormals(ContactPair* pair, DenseVector* b, DenseVector* c)
{
    for (uint32_t i = 0; i < pair->count; ++i) {
        const MgcVector3 bi((*b)[int32_t(3 * i)], (*b)[int32_t(3 * i + 1)], (*b)[int32_t(3 * i + 2)]);
        (*c)[int32_t(i)] = bi.Dot(pair->normal[i]);
    }
}

void CollisionManager::solvePairContacts(ContactPair* pair, const int* mode, DenseMatrix*& K, int threadIndex, double h)
{
    if (!pair || pair->count == 0)
        return;
    ContactWorkspace* workspace = workspaceOfThread(threadIndex);
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!workspace || !workspace->prepareFull(int32_t(pair->count), 0, K, b, x)) {
        K = nullptr;
        return;
    }
    const uint32_t n = pair->count;
    const double e = *mode == ImpactPass ? pair->restitution : 0.0;
    const double approachTolerance = toleranceAtScale(h);
    for (uint32_t i = 0; i < n; ++i) {
        pair->dropped[i] = 0;
        const MgcVector3& u = pair->relativeVelocity[i];
        const MgcVector3& nrm = pair->normal[i];
        const MgcVector3 g = (u + nrm * (e * u.Dot(nrm))) * -h;
        const bool approaches = g.Dot(nrm) > approachTolerance;
        for (int r = 0; r < 3; ++r)
            (*b)[int32_t(3 * i) + r] = approaches ? g[r] : 0.0;
    }

    const double smallestImpulse = impulseTolerance(*pair);
    const HardBody* a = pair->bodyA;
    const HardBody* bb = pair->bodyB;
    const bool fixedA = a->isStatic() || pair->heldBody == 1;
    const bool fixedB = pair->heldBody == 2;
    pair->linearWeightA = fixedA ? 0.0 : h * a->dyn.invMass;
    pair->angularWeightA = fixedA ? 0.0 : h;
    pair->linearWeightB = fixedB ? 0.0 : h * bb->dyn.invMass;
    pair->angularWeightB = fixedB ? 0.0 : h;
    buildImpulseMatrix(pair, K);

    // The right-hand side is kept for the sliding solve, which starts again
    // from every contact (see below).
    double rhs[3 * ContactPair::MaxContacts];
    for (uint32_t r = 0; r < 3 * n; ++r)
        rhs[r] = (*b)[int32_t(r)];

    workspace->solveFull(int32_t(n), K, b, x, pair->normal, pair->dropped, true);
    // The contacts' impulses start at zero; the slots past the contacts
    // hold none and are not read.
    for (uint32_t i = 0; i < n; ++i)
        pair->impulses[i] = MgcVector3(0.0, 0.0, 0.0);
    pair->impulseFlag = 0;

    // The cone test runs over the contacts the full solve kept, in order.
    bool sliding = false;
    double largestNormal = 0.0;
    int32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (pair->dropped[i])
            continue;
        const MgcVector3 xi((*x)[3 * k], (*x)[3 * k + 1], (*x)[3 * k + 2]);
        ++k;
        const double xn = xi.Dot(pair->normal[i]);
        const MgcVector3 xt = xi - pair->normal[i] * xn;
        largestNormal = std::max(largestNormal, xn);
        if (xt.Length() > pair->friction * xn)
            sliding = true;
    }
    // A trial that kept no contact against a static body found no sticking
    // impulse that pushes: the contacts must slide (a cube spinning and
    // sliding on one edge, whose friction alone would lift that edge off
    // the ground). Left at that, the body would get no impulse at all, lose
    // its contacts for the rest of the substep and fall into the ground
    // until its next detection; the sliding solve stops its approach.
    if (k == 0 && (a->isStatic() || bb->isStatic()))
        sliding = true;

    // Sticking impulses below the threshold are not applied. The test is on
    // the impulse's length, as the sliding and refining passes test their
    // normal impulses, not on its square: a squared length of 1e-5 would
    // let through no impulse under 3e-3 N s, and the share of one step of
    // gravity at each corner of a 0.1 kg box (8e-4 N s) would be lost.
    if (!sliding) {
        compactContacts(pair);
        const uint32_t kept = pair->count;
        for (uint32_t i = 0; i < kept; ++i) {
            const MgcVector3 xi((*x)[int32_t(3 * i)], (*x)[int32_t(3 * i + 1)], (*x)[int32_t(3 * i + 2)]);
            if (xi.Length() > smallestImpulse) {
                applyContactImpulse(*pair, i, xi);
                pair->impulses[i] = xi;
            }
        }
        return;
    }

    // Sliding: the impulse at contact j is y_j (n_j + s mu t_j); first with
    // the friction coupled (s = 1), and without it (s = 0) when that asks for
    // more normal impulse than the sticking solve did. The sticking trial may
    // have dropped contacts that pulled against its tangential target; the
    // sliding solve has no such target and starts again from every contact,
    // with the full system as the trial kept it aside before its first drop
    // (it compacted its own), or else built again.
    if (k != int32_t(n)) {
        if (!workspace->prepareFull(int32_t(n), 0, K, b, x)) {
            K = nullptr;
            return;
        }
        if (DenseMatrix* before = workspace->systemBeforeDrops())
            K = before;
        else
            buildImpulseMatrix(pair, K);
        for (uint32_t r = 0; r < 3 * n; ++r)
            (*b)[int32_t(r)] = rhs[r];
    }
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
    const uint32_t kept = n;
    double frictionScale = 1.0;
    DenseMatrix* M = nullptr;
    DenseVector* c = nullptr;
    DenseVector* y = nullptr;
    uint8_t* mask = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!workspace->prepareNormal(int32_t(kept), M, c, y, mask))
            return;
        projectRhsOnNormals(pair, b, c);
        // Every entry of M's n x n block is written.
        buildSlidingSystem(pair, K, M, frictionScale);
        workspace->solveNormal(int32_t(kept), 0, M, c, y, pair->dropped, nullptr);
        bool exceeds = false;
        for (int32_t l = 0; l < y->size; ++l) {
            if ((*y)[l] > largestNormal)
                exceeds = true;
        }
        if (!exceeds || attempt == 1)
            break;
        frictionScale = 0.0;
    }
    workspace->compactSolution(int32_t(kept), K, b, x, pair->dropped);
    compactContacts(pair);
    pair->impulseFlag = frictionScale < zyk::kTolerance ? 1 : 0;

    for (uint32_t i = 0; i < pair->count; ++i) {
        const double yi = (*y)[int32_t(i)];
        if (!(yi > smallestImpulse))
            continue;
        const MgcVector3 J = (pair->normal[i] + pair->frictionDir[i] * (frictionScale * pair->friction)) * yi;
        applyContactImpulse(*pair, i, J);
        pair->impulses[i] = J;
        if (frictionScale < zyk::kTolerance) {
            const MgcVector3 F = pair->frictionDir[i] * (pair->friction * yi);
            applyContactImpulse(*pair, i, F);
            pair->impulses[i] += F;
        }
    }
}

void CollisionManager::sumConstraintContacts(ContactPair* pair)
{
    if (!pair)
        return;
    pair->constraintContacts = 0;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        node->value->flags |= ContactConstraint::Built;
        pair->constraintContacts += int32_t(node->value->count);
    }
}

void CollisionManager::prepareAndSolvePair(ContactPair* pair, const int* mode, DenseMatrix* K, double h,
                                           int threadIndex, int32_t records)
{
    if (!pair)
        return;
    double speeds[ContactPair::MaxContacts];
    workOutContactVelocities<false>(pair, mode, speeds);
    sumConstraintContacts(pair);
    if (pair->count != 0)
        solvePairImpulses(pair, mode, K, pair->constraintCount, h, threadIndex, records);
}

void CollisionManager::solvePairImpulses(ContactPair* pair, const int* mode, DenseMatrix* K, int32_t constraintCount,
                                         double h, int threadIndex, int32_t records)
{
    if (!pair || pair->state == 0 || !K)
        return;
    const uint32_t n = pair->count;
    // K belongs to the full system of the same contacts; anything else is stale.
    if (K->rows != int32_t(3 * n))
        return;
    ContactWorkspace* workspace = workspaceOfThread(threadIndex);
    if (!workspace)
        return;
    const int32_t extra = constraintCount != 0 ? pair->constraintContacts : 0;

    // The target of each contact: the approach speed (times h and 1 + e)
    // that the normal impulses are to cancel, zero below the threshold.
    const double e = *mode == ImpactPass ? pair->restitution : 0.0;
    const double approachTolerance = toleranceAtScale(h);
    double target[ContactPair::MaxContacts];
    bool anyTarget = false;
    for (uint32_t i = 0; i < n; ++i) {
        const double value = -(1.0 + e) * h * pair->relativeVelocity[i].Dot(pair->normal[i]);
        target[i] = value < approachTolerance ? 0.0 : value;
        anyTarget = anyTarget || target[i] != 0.0;
    }
    // With every target zero and no records, the solve starts from x = 0
    // with b = 0: for a finite system it ends at once with x = 0, and any
    // other system leaves zeros or NaNs. No element is below the drop
    // threshold and none passes the impulse threshold, so the solve would
    // drop no contact and apply nothing; only the pair's compaction, which
    // keeps every contact, remains.
    if (!anyTarget && extra == 0) {
        for (uint32_t i = 0; i < n; ++i)
            pair->dropped[i] = 0;
        compactContacts(pair);
        return;
    }

    // A workspace that grows for the records gives up K's storage: the
    // normal blocks are then read before the normal system is prepared, and
    // written into it in place otherwise.
    const bool grows = int64_t(n) + extra >= workspace->getCapacity();
    double normalBlock[ContactPair::MaxContacts][ContactPair::MaxContacts];
    if (grows)
        writeProjectedBlocks(*K, n, pair->normal, pair->normal, normalBlock[0], ContactPair::MaxContacts);

    DenseMatrix* M = nullptr;
    DenseVector* c = nullptr;
    DenseVector* y = nullptr;
    uint8_t* recordMask = nullptr;
    if (!workspace->prepareNormal(int32_t(n) + extra, M, c, y, recordMask))
        return;

    for (int32_t i = 0; i < c->size; ++i)
        (*c)[i] = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        (*c)[int32_t(i)] = target[i];
    // The records' own system, as the coupled solve left it in place, is
    // this system's block from row and column n: the same writers wrote it
    // from the same placing, inertias and masses (impulses change only
    // velocities). Around it, the identity's zeros and ones; the pair's
    // block and the couplings of the pair with the records overwrite them.
    const bool recordSystemKept = extra != 0 && records == int32_t(n);
    if (recordSystemKept) {
        const int32_t total = int32_t(n) + extra;
        for (int32_t i = 0; i < int32_t(n); ++i) {
            double* row = &M->at(i, 0);
            for (int32_t j = int32_t(n); j < total; ++j)
                row[j] = 0.0;
        }
        for (int32_t i = int32_t(n); i < total; ++i) {
            double* row = &M->at(i, 0);
            for (int32_t j = 0; j < int32_t(n); ++j)
                row[j] = 0.0;
        }
    } else if (extra != 0) {
        // Without records the pair's block, written next, is all of it.
        M->setIdentity(1.0);
    }
    if (grows) {
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                M->at(int32_t(i), int32_t(j)) = normalBlock[i][j];
    } else {
        writeProjectedBlocks(*K, n, pair->normal, pair->normal, M->data, M->stride);
    }

    if (extra != 0) {
        int32_t s = int32_t(n);
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
            if (records == RecordsNotPlaced)
                node->value->placeContacts();
            node->value->writeRhs(*c, s, h);
            s += int32_t(node->value->count);
        }
        s = int32_t(n);
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
            if (recordSystemKept)
                node->value->writePairCoupling(*M, *pair, 0, s, h);
            else
                node->value->writeOwnBlockAndPairCoupling(*M, *pair, 0, s, h);
            s += int32_t(node->value->count);
        }
        if (!recordSystemKept)
            writeRecordCouplings(pair, M, int32_t(n), h);
        workspace->solveNormal(int32_t(n), extra, M, c, y, pair->dropped, recordMask);
    } else {
        workspace->solveNormal(int32_t(n), 0, M, c, y, pair->dropped, nullptr);
    }

    compactContacts(pair);
    const uint32_t kept = pair->count;
    const double smallestImpulse = impulseTolerance(*pair);
    for (uint32_t i = 0; i < kept; ++i) {
        const double yi = (*y)[int32_t(i)];
        if (std::fabs(yi) > smallestImpulse)
            applyContactImpulse(*pair, i, pair->normal[i] * yi);
    }

    if (extra != 0) {
        // Each record's part of the mask starts at its running offset; the
        // solution rows of its kept contacts follow the pair's kept contacts.
        int32_t offset = 0;
        pair->constraintContacts = 0;
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
            pair->constraintContacts += int32_t(node->value->applyMask(recordMask + offset));
            offset += int32_t(node->value->count);
        }
        int32_t s = int32_t(kept);
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
            if (node->value->keptCount == 0)
                continue;
            node->value->applyImpulses(*y, s);
            s += int32_t(node->value->keptCount);
        }
    }
}

void CollisionManager::writeRecordCouplings(ContactPair* pair, DenseMatrix* M, int32_t firstRow, double h)
{
    int32_t s = firstRow;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        int32_t t = s + int32_t(node->value->count);
        for (auto* later = node->next; later; later = later->next) {
            node->value->writeRecordCoupling(*later->value, *M, s, t, h);
            t += int32_t(later->value->count);
        }
        s += int32_t(node->value->count);
    }
}

int32_t CollisionManager::solveCoupledContacts(ContactPair* pair, double h, int threadIndex)
{
    if (!pair || pair->constraintContacts == 0)
        return RecordsNotPlaced;
    ContactWorkspace* workspace = workspaceOfThread(threadIndex);
    DenseMatrix* M = nullptr;
    DenseVector* c = nullptr;
    DenseVector* y = nullptr;
    uint8_t* mask = nullptr;
    const int32_t extra = pair->constraintContacts;
    if (!workspace || !workspace->prepareNormal(extra, M, c, y, mask))
        return RecordsNotPlaced;
    // Where the refinement's system of the pair's contacts and these
    // records fits the workspace as it is, this system is laid at its
    // place there (rows and columns from the pair's count) and solved
    // through a view of that block: the solve reads and writes the same
    // entries wherever they lie. The refinement then finds it in place
    // unless the solve dropped a contact (which zeroes and compacts it).
    const int32_t at = int32_t(pair->count);
    const bool laidForRefinement = int64_t(at) + extra < workspace->getCapacity();
    DenseMatrix view;
    DenseMatrix* system = M;
    if (laidForRefinement) {
        view.data = M->data + int64_t(at) * M->stride + at;
        view.rows = extra;
        view.rowCapacity = M->rowCapacity - at;
        view.cols = extra;
        view.stride = M->stride;
        system = &view;
    }
    int32_t s = 0;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        node->value->placeContacts();
        node->value->writeRhs(*c, s, h);
        s += int32_t(node->value->count);
    }
    system->setIdentity(1.0);
    s = 0;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        node->value->writeOwnBlock(*system, s, h);
        s += int32_t(node->value->count);
    }
    writeRecordCouplings(pair, system, 0, h);
    workspace->solveNormal(0, extra, system, c, y, nullptr, mask);
    view.data = nullptr;

    // The records' marks take this solve's drops, so that each record reads
    // the compacted solution at the rows of its kept contacts (a dropped
    // contact gets no impulse).
    int32_t offset = 0;
    int32_t kept = 0;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        kept += int32_t(node->value->applyMask(mask + offset));
        offset += int32_t(node->value->count);
    }
    s = 0;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next) {
        node->value->applyImpulses(*y, s);
        s += int32_t(node->value->keptCount);
    }
    return laidForRefinement && kept == extra ? at : RecordsPlaced;
}

void CollisionManager::resolvePairWithoutCheck(ContactPair* pair, const int* mode, int threadIndex, bool coupled)
{
    if (!pair || !mode || !pair->bodyA || !pair->bodyB)
        return;
    separateContacts(*this, pair, mode);
    sumConstraintContacts(pair);
    if (pair->state == 0)
        return;
    const double massA = 1.0 / pair->bodyA->dyn.invMass;
    const double h = pair->bodyB->isStatic() ? massA : massA / pair->bodyB->dyn.invMass;
    DenseMatrix* K = nullptr;
    solvePairContacts(pair, mode, K, threadIndex, h);
    if (*mode == ImpactPass && coupled)
        solveCoupledContacts(pair, h, threadIndex);
}

bool CollisionManager::applyPointImpulse(HardBody* a, HardBody* b, const MgcVector3& point, const MgcVector3& normal,
                                         double restitution, int threadIndex, bool force)
{
    if (!a || !b)
        return false;
    const RBDynamics& da = a->dyn;
    const RBDynamics& db = b->dyn;
    const MgcVector3 rA = point - da.position;
    const MgcVector3 rB = point - db.position;
    MgcVector3 u = pointVelocity(da, rA);
    if (b->hasMoved())
        u -= pointVelocity(db, rB);
    const double un = u.Dot(normal);
    if (un > zyk::kTolerance)
        return false;

    const double kA = da.invMass + normal.Dot((da.invWorldInertia * rA.Cross(normal)).Cross(rA));
    double k = kA;
    if (!b->isStatic())
        k = kA + db.invMass + normal.Dot((db.invWorldInertia * rB.Cross(normal)).Cross(rB));
    MgcVector3 J = normal * (-((1.0 + restitution) * un / k));
    if (force)
        J *= ForcedImpulseFactor;

    if (auto* privateA = dynamic_cast<PrivateHardBody*>(a))
        privateA->applyImpulseThread(J, point, threadIndex);
    if (!b->isStatic()) {
        if (auto* privateB = dynamic_cast<PrivateHardBody*>(b))
            privateB->applyImpulseThread(-J, point, threadIndex);
    }
    return true;
}
