// Contact preparation, penetration correction and contact reduction: the
// operations that shape a pair's contact set between contact generation and
// impulse resolution, and the position correction that pushes overlapping
// bodies apart once per new pair and host substep.
//
// Conventions: contacts belong to bodyA, normals point from bodyB towards
// bodyA and a negative depth means interpenetration.
#include "engine/collision/CollisionManager.h"

#include <atomic>
#include <initializer_list>

#include <algorithm>
#include <cmath>

#include "engine/bodies/HardBody.h"
#include "engine/collision/HeldEnergyStores.h"
#include "engine/collision/PenetrationRules.h"
#include "engine/fracture/FractureBody.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/ImpulseMatrix.h"
#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/VectorRoom.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/ContactPrimitives.h"
#include "geometry/queries/PolygonClipping.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
// Contacts kept by the reduction.
const unsigned ReducedContactCount = 6;
// Contacts farther from the mean depth than this many standard deviations
// are outliers.
const double OutlierDeviations = 1.1;

MgcVector3 worldPointOfA(const ContactPair& pair, uint32_t i)
{
    const RBDynamics& a = pair.bodyA->dyn;
    return a.rotation * pair.localPointA[i] + a.position;
}

// Weight with which a correction shared by two bodies of one stage moves
// `body`: the inverse mass of the body it moves, 0 when that must stay or is
// asleep (a sleeper keeps its pose).
double sharedCorrectionWeight(HardBody* body)
{
    const double weight = penetration::correctionWeight(body);
    const HardBody* moved = penetration::movedBody(body);
    if (weight == 0.0 || !moved->isActive())
        return 0.0;
    return moved->dyn.invMass;
}

void moveContact(ContactPair& pair, uint32_t from, uint32_t to)
{
    pair.localPointA[to] = pair.localPointA[from];
    pair.normal[to] = pair.normal[from];
    pair.depth[to] = pair.depth[from];
    pair.relativeVelocity[to] = pair.relativeVelocity[from];
    pair.feature[to] = pair.feature[from];
    pair.leverA[to] = pair.leverA[from];
    pair.leverB[to] = pair.leverB[from];
    pair.frictionDir[to] = pair.frictionDir[from];
}
}  // namespace

namespace {
thread_local bool energyStoresHeld = false;
}  // namespace

HeldEnergyStores::HeldEnergyStores() : before(energyStoresHeld)
{
    energyStoresHeld = true;
}

HeldEnergyStores::~HeldEnergyStores()
{
    energyStoresHeld = before;
}

bool HeldEnergyStores::held()
{
    return energyStoresHeld;
}

void CollisionManager::prepareContacts(ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return;
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    const RBDynamics& da = a->dyn;
    const RBDynamics& db = b->dyn;
    const uint32_t n = std::min(pair->count, ContactPair::MaxContacts);
    pair->count = n;
    const MgcMatrix3 toA = da.rotation.Transpose();
    const MgcMatrix3 toB = db.rotation.Transpose();
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3 w = pair->localPointA[i];
        pair->localPointA[i] = toA * (w - da.position);
        pair->localPointB[i] = toB * ((w - pair->normal[i] * pair->depth[i]) - db.position);
    }
    computeStaticContactVelocities(pair);
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3 p = worldPointOfA(*pair, i);
        pair->leverA[i] = p - da.position;
        pair->leverB[i] = p - db.position;
        pair->dropped[i] = 0;
    }
    const double energyB = HeldEnergyStores::held() ? b->kineticEnergy() : b->computeEnergy();
    const bool restingB = energyB <= zyk::kTolerance;
    const bool staticB = b->isStatic();
    for (uint32_t i = 0; i < n; ++i) {
        MgcVector3 velocityB(0.0, 0.0, 0.0);
        if (restingB)
            velocityB = MgcVector3(0.0, 0.0, 0.0);
        else if (staticB)
            velocityB = pair->staticVelocity[i];
        else
            velocityB = db.velocity + db.angularVelocity.Cross(pair->leverB[i]);
        pair->relativeVelocity[i] = (da.velocity + da.angularVelocity.Cross(pair->leverA[i])) - velocityB;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3& u = pair->relativeVelocity[i];
        const MgcVector3 w = u - pair->normal[i] * u.Dot(pair->normal[i]);
        const double length = w.Length();
        pair->frictionDir[i] = length > zyk::kTolerance ? w * (-1.0 / length) : MgcVector3(0.0, 0.0, 0.0);
    }
    pair->state = 1;
    pair->restitution = std::min(a->restitutionCoeff, b->restitutionCoeff);
    pair->friction = std::max(a->frictionCoeff, b->frictionCoeff);
    // Atomic: worker threads of the threaded detection may prepare pairs that
    // share a body at the same time (the same value from every thread). A
    // body in several pairs is marked by the first: the others leave its
    // first line, which every test of the body reads, as it is.
    for (HardBody* body : {a, b}) {
        std::atomic_ref<EMotionState> state(body->collisionState);
        if (state.load(std::memory_order_relaxed) != EMotionState::InContact)
            state.store(EMotionState::InContact, std::memory_order_relaxed);
    }
}

void CollisionManager::computeStaticContactVelocities(ContactPair* pair)
{
    if (!pair || !pair->bodyA || !pair->bodyB)
        return;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->staticVelocity[i] = MgcVector3(0.0, 0.0, 0.0);
    HardBody* b = pair->bodyB;
    if (!b->isStatic())
        return;
    const ZYKmesh* mesh = b->getWorldMesh();
    const bool deforming = mesh && mesh->hasVertexVelocities && mesh->vertexVelocities && mesh->worldVertices &&
                           b->type == eHBodyType::TriMeshBody;
    const RBDynamics& db = b->dyn;
    for (uint32_t i = 0; i < pair->count && i < ContactPair::MaxContacts; ++i) {
        const MgcVector3 p = worldPointOfA(*pair, i);
        if (!deforming) {
            pair->leverB[i] = p - db.position;
            pair->staticVelocity[i] = db.velocity + db.angularVelocity.Cross(p - db.position);
            continue;
        }
        // A keyed, deforming mesh: the velocity of the surface under the
        // contact, interpolated over the first triangle of the touched face.
        const int32_t faceId = pair->feature[i].featureB;
        if (faceId < 0 || uint32_t(faceId) >= mesh->numFaces)
            continue;
        const MeshFace& face = mesh->faces[faceId];
        if (face.numVertices < 3)
            continue;
        bool valid = true;
        MgcVector3 triangle[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = face.vertexIndices[k];
            if (v >= mesh->numVertices)
                valid = false;
            else
                triangle[k] = mesh->worldVertices[v];
        }
        if (!valid)
            continue;
        double weights[4] = {0.0, 0.0, 0.0, 0.0};
        if (!closestPointOnSimplex(triangle, p, weights))
            continue;
        MgcVector3 velocity(0.0, 0.0, 0.0);
        for (int k = 0; k < 3; ++k) {
            if (weights[k] != 0.0)
                velocity += mesh->vertexVelocities[face.vertexIndices[k]] * weights[k];
        }
        pair->staticVelocity[i] = velocity;
    }
}

void CollisionManager::buildCorrectionMatrix(HardBody* a, HardBody* b, double weightA, double weightB,
                                             double linearFactor, const MgcVector3* leverA, const MgcVector3* leverB,
                                             int32_t n, DenseMatrix* K)
{
    if (!K)
        return;
    if (!a || !b) {
        K->setIdentity(1.0);
        return;
    }
    const bool withB = !b->isStatic();
    const double linear = linearFactor * (weightA + (withB ? weightB : 0.0));
    const MgcMatrix3 inertiaA = a->dyn.invWorldInertia * weightA;
    const MgcMatrix3 inertiaB = b->dyn.invWorldInertia * weightB;
    writeImpulseMatrix(*K, uint32_t(n), linear, leverA, inertiaA, withB ? leverB : nullptr, inertiaB);
}

void CollisionManager::correctPenetration(ContactPair* pair)
{
    if (!pair)
        return;
    PairCorrection correction;
    workOutCorrection(*pair, contactWorkspace, correction);
    writeCorrection(*pair, correction);
}

// Every body field read here, or by the rules called from here (the
// penetration rules, sharedCorrectionWeight, buildCorrectionMatrix), must be part
// of the reading a correction worked out ahead is checked against
// (CorrectionAhead::BodyReading, readBody in CollisionManagerDetect.cpp).
void CollisionManager::workOutCorrection(const ContactPair& pair, ContactWorkspace* workspace, PairCorrection& out)
{
    out.reach = PairCorrection::Nothing;
    if (!pair.bodyA || !pair.bodyB || pair.count == 0)
        return;
    HardBody* a = pair.bodyA;
    HardBody* b = pair.bodyB;
    if (penetration::skipsCorrection(b))
        return;
    const uint32_t n = std::min(pair.count, ContactPair::MaxContacts);

    bool penetrates = false;
    double deepest = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3 pa = worldPointOfA(pair, i);
        const MgcVector3 pb = b->dyn.rotation * pair.localPointB[i] + b->dyn.position;
        const double d = (pa - pb).Dot(pair.normal[i]);
        if (d < -zyk::kTolerance) {
            out.depth[i] = d;
            deepest = std::max(deepest, -d);
            penetrates = true;
        } else {
            out.depth[i] = 0.0;
        }
    }
    out.reach = PairCorrection::Depths;
    if (!penetrates)
        return;

    out.reach = PairCorrection::Weights;
    out.linearWeightA = out.angularWeightA = 0.0;
    out.linearWeightB = out.angularWeightB = 0.0;
    if (a->contactStage > b->contactStage)
        out.linearWeightA = out.angularWeightA = penetration::correctionWeight(a);
    if (b->contactStage > a->contactStage)
        out.linearWeightB = out.angularWeightB = penetration::correctionWeight(b);
    if (a->contactStage == b->contactStage) {
        // Neither lies higher in the stack (neighbours reached in the same
        // pass): both awake bodies share the correction, each by its inverse
        // mass, so that the lighter moves more. Otherwise side by side
        // neighbours of a pile, never corrected, sink into each other.
        out.linearWeightA = out.angularWeightA = sharedCorrectionWeight(a);
        out.linearWeightB = out.angularWeightB = sharedCorrectionWeight(b);
    }
    if (out.linearWeightA == 0.0 && out.angularWeightA == 0.0 && out.linearWeightB == 0.0 && out.angularWeightB == 0.0)
        return;

    HardBody* movedA = penetration::movedBody(a);
    HardBody* movedB = penetration::movedBody(b);
    // Only the first n levers are written and read. A contact's world point
    // is needed only for a lever to a moved body other than the pair's own.
    VectorRoom<ContactPair::MaxContacts> leversA;
    VectorRoom<ContactPair::MaxContacts> leversB;
    if (movedA == a && movedB == b) {
        for (uint32_t i = 0; i < n; ++i) {
            leversA[i] = pair.leverA[i];
            leversB[i] = pair.leverB[i];
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const MgcVector3 p = worldPointOfA(pair, i);
            leversA[i] = movedA != a ? p - movedA->dyn.position : pair.leverA[i];
            leversB[i] = movedB != b ? p - movedB->dyn.position : pair.leverB[i];
        }
    }

    DenseMatrix* K = nullptr;
    DenseVector* rhs = nullptr;
    DenseVector* x = nullptr;
    if (!workspace || !workspace->prepareFull(int32_t(n), 0, K, rhs, x))
        return;
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3 target = pair.normal[i] * -out.depth[i];
        for (int r = 0; r < 3; ++r)
            (*rhs)[int32_t(3 * i) + r] = target[r];
    }
    const double linearFactor = penetration::linearFactor();
    buildCorrectionMatrix(movedA, movedB, out.linearWeightA, out.linearWeightB, linearFactor, leversA, leversB,
                          int32_t(n), K);
    // The drop marks of the solve are the correction's own: the pair's stay
    // clear. Only the surviving impulses are read, each at its contact's own
    // place, so the system is left uncompacted.
    uint8_t dropped[ContactPair::MaxContacts];
    workspace->solveFullInPlace(int32_t(n), K, rhs, x, pair.normal, dropped);

    // Sums gathered in locals; the accumulators of the moved bodies are left
    // zero, as the correction promises.
    MgcVector3 displacementA(0.0, 0.0, 0.0), rotationA(0.0, 0.0, 0.0);
    MgcVector3 displacementB(0.0, 0.0, 0.0), rotationB(0.0, 0.0, 0.0);
    const bool moveA = !movedA->isStatic();
    const bool moveB = !movedB->isStatic();
    for (uint32_t i = 0; i < n; ++i) {
        if (dropped[i])
            continue;
        const int32_t at = int32_t(3 * i);
        const MgcVector3 xi((*x)[at], (*x)[at + 1], (*x)[at + 2]);
        if (moveA) {
            displacementA += xi * (linearFactor * out.linearWeightA);
            rotationA += leversA[i].Cross(xi) * out.angularWeightA;
        }
        if (moveB) {
            displacementB -= xi * (linearFactor * out.linearWeightB);
            rotationB -= leversB[i].Cross(xi) * out.angularWeightB;
        }
    }
    out.reach = PairCorrection::Moves;
    out.movedA = movedA;
    out.movedB = movedB;
    out.displacementA = displacementA;
    out.rotationA = rotationA;
    out.displacementB = displacementB;
    out.rotationB = rotationB;
    out.deepest = deepest;
}

void CollisionManager::writeCorrection(ContactPair& pair, const PairCorrection& correction)
{
    if (correction.reach == PairCorrection::Nothing)
        return;
    const uint32_t n = std::min(pair.count, ContactPair::MaxContacts);
    for (uint32_t i = 0; i < n; ++i)
        pair.depth[i] = correction.depth[i];
    if (correction.reach == PairCorrection::Depths)
        return;
    pair.linearWeightA = correction.linearWeightA;
    pair.angularWeightA = correction.angularWeightA;
    pair.linearWeightB = correction.linearWeightB;
    pair.angularWeightB = correction.angularWeightB;
    if (correction.reach == PairCorrection::Weights)
        return;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair.dropped[i] = 0;
    HardBody* movedA = correction.movedA;
    HardBody* movedB = correction.movedB;
    movedA->clearDynForces();
    movedA->clearDynTorques();
    movedB->clearDynForces();
    movedB->clearDynTorques();
    movedA->applyCorrection(correction.displacementA, correction.rotationA, correction.deepest);
    movedB->applyCorrection(correction.displacementB, correction.rotationB, correction.deepest);
}

#if !ZYK_OLDER_LINE
void CollisionManager::mergePairContacts(ContactPair* destination, ContactPair* source, float sign)
{
    if (!destination || !source || !destination->bodyA || !destination->bodyB || !source->bodyA)
        return;
    const RBDynamics& sa = source->bodyA->dyn;
    const RBDynamics& da = destination->bodyA->dyn;
    const RBDynamics& db = destination->bodyB->dyn;
    const MgcMatrix3 toA = da.rotation.Transpose();
    const MgcMatrix3 toB = db.rotation.Transpose();
    const double s = double(sign);
    const uint32_t available = std::min(source->count, ContactPair::MaxContacts);
    for (uint32_t i = 0; i < available && destination->count < ContactPair::MaxContacts; ++i) {
        const MgcVector3 w = sa.rotation * source->localPointA[i] + sa.position;
        const uint32_t k = destination->count;
        destination->localPointA[k] = toA * (w - da.position);
        destination->localPointB[k] = toB * (w - db.position);
        destination->leverA[k] = w - da.position;
        destination->leverB[k] = w - db.position;
        destination->normal[k] = source->normal[i] * s;
        // Depth and feature ids are not carried over; they start cleared,
        // so that nothing of the record's earlier use (which depends on the
        // pool it came from) is read or reported for the merged contact.
        destination->depth[k] = 0.0;
        destination->feature[k] = ContactFeature{};
        destination->frictionDir[k] = source->frictionDir[i] * s;
        destination->dropped[k] = 0;
        destination->staticVelocity[k] = source->staticVelocity[i];
        destination->count = k + 1;
    }
}
#endif

void CollisionManager::reduceContacts(ContactPair* pair)
{
    if (!pair || pair->count == 0)
        return;
    const uint32_t n = std::min(pair->count, ContactPair::MaxContacts);
    pair->count = n;
    if (n <= ReducedContactCount)
        return;
    unsigned indices[ContactPair::MaxContacts] = {};
    unsigned wanted = ReducedContactCount;
    reduceContactPoints(pair->localPointA, n, indices, wanted);
    // The indices ascend, so each chosen contact moves forward or stays.
    const uint32_t kept = std::min<uint32_t>(wanted, ReducedContactCount);
    for (uint32_t k = 0; k < kept; ++k) {
        const uint32_t from = indices[k];
        if (from == k || from >= n)
            continue;
        pair->localPointA[k] = pair->localPointA[from];
        pair->normal[k] = pair->normal[from];
        pair->depth[k] = pair->depth[from];
        pair->feature[k] = pair->feature[from];
    }
    pair->count = kept;
}

void CollisionManager::dropOutlierContacts(ContactPair* pair)
{
    if (!pair)
        return;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
    const uint32_t n = std::min(pair->count, ContactPair::MaxContacts);
    if (n == 0)
        return;
    double sum = 0.0;
    double sumSq = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += pair->depth[i];
        sumSq += pair->depth[i] * pair->depth[i];
    }
    const double mean = sum / double(n);
    const double sigma = std::sqrt(sumSq / double(n) - mean * mean);
    if (!(sigma > 0.0))
        return;
    const double low = mean - OutlierDeviations * sigma;
    const double high = mean + OutlierDeviations * sigma;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double d = pair->depth[i];
        if (d < low || d > high) {
            pair->dropped[i] = 1;
            continue;
        }
        if (kept != i)
            moveContact(*pair, i, kept);
        ++kept;
    }
    pair->count = kept;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
}

void CollisionManager::separateOpposedNormals(ContactPair* pair)
{
    if (!pair)
        return;
    const uint32_t n = std::min(pair->count, ContactPair::MaxContacts);
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            if (pair->dropped[i] || pair->dropped[j])
                continue;
            if (!(pair->normal[i].Dot(pair->normal[j]) < -zyk::kTolerance))
                continue;
            // The contact with the smaller depth value gives way.
            const uint32_t yielding = pair->depth[i] < pair->depth[j] ? i : j;
            const uint32_t other = yielding == i ? j : i;
            MgcVector3 v =
                pair->normal[yielding] - pair->normal[other] * pair->normal[yielding].Dot(pair->normal[other]);
            if (v.SquaredLength() <= zyk::kTolerance) {
                pair->dropped[yielding] = 1;
                continue;
            }
            v.Unitize();
            pair->normal[yielding] = v;
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (pair->dropped[i])
            continue;
        if (kept != i)
            moveContact(*pair, i, kept);
        ++kept;
    }
    pair->count = kept;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i)
        pair->dropped[i] = 0;
}

int CollisionManager::pairKindCode(int kindA, int kindB)
{
    // Rows: the first body's kind; columns: the second's. Crackers collide as
    // capsules.
    auto column = [](int kind) {
        switch (kind) {
        case int(eHBodyType::CapsuleBody):
#if !ZYK_OLDER_LINE
        case int(eHBodyType::ZykCrackerBody):
#endif
            return 0;
        case int(eHBodyType::HullBody): return 1;
        case int(eHBodyType::TriMeshBody): return 2;
        default: return -1;
        }
    };
    static const int codes[3][3] = {{1, 2, 4}, {3, 6, 7}, {5, 8, 9}};
    const int row = column(kindA);
    const int col = column(kindB);
    if (row < 0 || col < 0)
        return 0;
    return codes[row][col];
}
