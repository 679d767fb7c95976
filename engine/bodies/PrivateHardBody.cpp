#include "engine/bodies/PrivateHardBody.h"

#include "engine/bodies/DampingFactor.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using Mgc::Quaternion;

PrivateHardBody::PrivateHardBody()
{
    type = eHBodyType::PhantomBody;
    mesh = nullptr;
    dyn.setZero(1.0);
    lastDyn.setZero(1.0);
    collisionState = EMotionState::None;
}

PrivateHardBody::~PrivateHardBody()
{
    clearJoints();
    delete mesh;
    mesh = nullptr;
}

void PrivateHardBody::setRestitutionCoeff(double c)
{
    restitutionCoeff = c;
    initialRestitutionCoeff = c;
}

void PrivateHardBody::setFrictionCoeff(double c)
{
    frictionCoeff = c;
    initialFrictionCoeff = c;
}

void PrivateHardBody::resetProcessed()
{
    // Marks already clear (as they mostly are) are left unwritten, so that
    // the record's lines stay clean: the walks that clear them read the
    // records of every body, which other threads wrote last.
    static constexpr uint8_t noMarks[kThreadSlots] = {};
    if (!(flags & Processed) && std::memcmp(processedThread, noMarks, sizeof processedThread) == 0)
        return;
    for (int i = 0; i < kThreadSlots; ++i) {
        processedThread[i] = 0;
    }
    flags &= ~uint32_t(Processed);
}

void PrivateHardBody::modify(ZYKmesh* m)
{
    if (m != mesh) {
        delete mesh;
    }
    mesh = m;
    forgetPlacement();
}

void PrivateHardBody::updateCollisionData()
{
    computeBbox();
    if (type != eHBodyType::PhantomBody) {
        flags |= WorldUpdate;
    }
}

double PrivateHardBody::computeEnergy()
{
    if (isStatic()) {
        return kHardBodyMaxEnergy;
    }
    linearEnergy = dyn.linearEnergyTerm(dyn.invMass);
    angularEnergy = dyn.angularEnergyTerm();
    return linearEnergy + angularEnergy;
}

double PrivateHardBody::computeEnergyThread(int i) const
{
    if (isStatic() || i < 0 || i >= kThreadSlots) {
        return kHardBodyMaxEnergy;
    }
    const RBDynamics& t = threadDyn[i];
    return t.linearEnergyTerm(dyn.invMass) + t.angularEnergyTerm();
}

void PrivateHardBody::applyBreakPush(const MgcVector3& direction, double breakEnergy, bool isCNode)
{
    if (!(breakEnergy > zyk::kTolerance)) {
        return;
    }
    MgcVector3 d = direction * (breakEnergy * breakEnergy);
    if (isCNode) {
        d = -d;
    }
    dyn.velocity += d * dyn.invMass;
    if (!isActive()) {
        activate();
    }
}

bool PrivateHardBody::poseChangedSinceLastState()
{
    // The host layer marks the mesh of a keyed body: it moves whatever its pose says.
    if (const ZYKmesh* world = getWorldMesh(); world && world->animated) {
        return true;
    }
    if ((dyn.position - lastDyn.position).SquaredLength() > zyk::kTolerance) {
        return true;
    }
    // last R^T, each entry the dot of a row of the last rotation with a row
    // of the current one (the products and sums of last * R.Transpose()),
    // all nine tested at once.
    const double* a = lastDyn.rotation;
    const double* b = dyn.rotation;
    bool turned = false;
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
        const double x = a[3 * r], y = a[3 * r + 1], z = a[3 * r + 2];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            const double entry = x * b[3 * c] + y * b[3 * c + 1] + z * b[3 * c + 2];
            const double expected = r == c ? 1.0 : 0.0;
            turned |= std::fabs(entry - expected) > zyk::kTolerance;
        }
    }
    return turned;
}

double PrivateHardBody::massAtScale(const MgcVector3& s, bool& follows) const
{
    const MgcVector3& e = info.extents;
    const MgcVector3& old = info.scale;
    const double oldVolume = (e.x * old.x) * (e.y * old.y) * (e.z * old.z);
    const double newVolume = (e.x * s.x) * (e.y * s.y) * (e.z * s.z);
    // The mass follows the scaled box volume at constant density. A body
    // without a box volume (before or after) keeps its mass: the density is
    // undefined, and a zero mass would make the inverse mass infinite.
    follows = oldVolume > 0.0 && newVolume > 0.0 && std::isfinite(oldVolume) && std::isfinite(newVolume);
    const double density = follows ? getMass() / oldVolume : 0.0;
    return newVolume * density;
}

void PrivateHardBody::fitRadiusToScale()
{
    const MgcVector3& e = info.extents;
    const MgcVector3& s = info.scale;
    const double sx = s.x * e.x;
    const double sy = s.y * e.y;
    const double sz = s.z * e.z;
    switch (type) {
    case eHBodyType::PhantomBody: break;
    case eHBodyType::CapsuleBody:
#if !ZYK_OLDER_LINE
    case eHBodyType::ZykCrackerBody:
#endif
        info.radius = 0.5 * std::sqrt(sx * sx + sz * sz);
        break;
    case eHBodyType::HullBody:
        info.radius = 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz);
        transformMesh();
        break;
    default: info.radius = 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz); break;
    }
}

void PrivateHardBody::applyMass(double mass)
{
    if (!(mass > 0.0) || !std::isfinite(mass)) {
        return;
    }
    dyn.invMass = 1.0 / mass;
    computeInertia();
}

bool PrivateHardBody::turnedOrientation(const MgcVector3& r, Quaternion& turned) const
{
    const MgcVector3 v = dyn.invWorldInertia * r;
    if (!(v.SquaredLength() > zyk::kTolerance)) {
        return false;
    }
    const double angle = v.Length();
    Quaternion q;
    q.FromAxisAngle(v / angle, angle);
    turned = q * dyn.orientation;
    return true;
}

void PrivateHardBody::storeTurnedOrientation(const Quaternion& n)
{
    const double length = n.Length();
    if (length > 0.0) {
        dyn.orientation = n / length;
    }
    dyn.orientation.ToRotationMatrix(dyn.rotation);
    updateWorldInertia();
}

namespace {

inline DoublePair entryPair(const double* l, const double* j, int k)
{
    return DoublePair{l[k], j[k]};
}

// Whether two matrices hold the same bits (so -0 differs from +0 and a NaN
// equals only the same NaN).
inline bool sameBits(const MgcMatrix3& a, const MgcMatrix3& b)
{
    static_assert(sizeof(MgcMatrix3) == 9 * sizeof(double), "a matrix is its nine entries");
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(static_cast<const double*>(a));
    const auto* q = reinterpret_cast<const unsigned char*>(static_cast<const double*>(b));
    const auto chunk = [](const unsigned char* x, int offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + offset));
    };
    __m128i same = _mm_cmpeq_epi32(chunk(p, 0), chunk(q, 0));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(chunk(p, 16), chunk(q, 16)));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(chunk(p, 32), chunk(q, 32)));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(chunk(p, 48), chunk(q, 48)));
    // The last entry alone: both upper halves load as zero.
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 64)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 64))));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(static_cast<const double*>(a), static_cast<const double*>(b), sizeof(MgcMatrix3)) == 0;
#endif
}

// Whether two vectors hold the same bits.
inline bool sameBits(const MgcVector3& a, const MgcVector3& b)
{
    static_assert(sizeof(MgcVector3) == 3 * sizeof(double), "a vector is its three components");
#if defined(__SSE2__)
    // The first two components side by side, then the last alone (both
    // upper halves load as zero).
    const auto* p = reinterpret_cast<const unsigned char*>(&a.x);
    const auto* q = reinterpret_cast<const unsigned char*>(&b.x);
    __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 16))));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(&a.x, &b.x, sizeof(MgcVector3)) == 0;
#endif
}

}  // namespace

// R L R^T for the inertia L and its inverse, side by side: lane 0 of every
// pair works out the inertia's entry and lane 1 the inverse's, each by the
// products and sums of (R * L) * R.Transpose() in their order (every product
// written R first, then the intermediate first). The matrix products zero
// their results first and walk their entries in loops, which costs more than
// the arithmetic on this path (every moving body, every step). Everything is
// written out and every result goes straight to its record, so no result
// passes through a temporary array; the intermediates stay in locals the
// compiler can keep in registers as far as the registers go.
void PrivateHardBody::rebuildWorldInertia()
{
    // Most bodies of a settled scene turn by less than the integrator's
    // tolerance in a step and keep their rotation bit for bit.
    InertiaRebuild& last = lastRebuild;
    if (sameBits(last.rotation, dyn.rotation) && sameBits(last.worldInertia, dyn.worldInertia) &&
        sameBits(last.invWorldInertia, dyn.invWorldInertia) && sameBits(last.localInertia, localInertia) &&
        sameBits(last.localInvInertia, localInvInertia))
        return;
    last.rotation = dyn.rotation;
    last.localInertia = localInertia;
    last.localInvInertia = localInvInertia;
    // The rotation is read whole before the results, which go into the same
    // record, are written.
    const double* q = dyn.rotation;
    const DoublePair r0 = splatPair(q[0]), r1 = splatPair(q[1]), r2 = splatPair(q[2]);
    const DoublePair r3 = splatPair(q[3]), r4 = splatPair(q[4]), r5 = splatPair(q[5]);
    const DoublePair r6 = splatPair(q[6]), r7 = splatPair(q[7]), r8 = splatPair(q[8]);
    const double* l = localInertia;
    const double* j = localInvInertia;
    const DoublePair t0 = entryPair(l, j, 0), t1 = entryPair(l, j, 1), t2 = entryPair(l, j, 2);
    const DoublePair t3 = entryPair(l, j, 3), t4 = entryPair(l, j, 4), t5 = entryPair(l, j, 5);
    const DoublePair t6 = entryPair(l, j, 6), t7 = entryPair(l, j, 7), t8 = entryPair(l, j, 8);
    // R L: row i of R against column c of the tensors.
    const DoublePair m0 = dotPair(r0, r1, r2, t0, t3, t6);
    const DoublePair m1 = dotPair(r0, r1, r2, t1, t4, t7);
    const DoublePair m2 = dotPair(r0, r1, r2, t2, t5, t8);
    const DoublePair m3 = dotPair(r3, r4, r5, t0, t3, t6);
    const DoublePair m4 = dotPair(r3, r4, r5, t1, t4, t7);
    const DoublePair m5 = dotPair(r3, r4, r5, t2, t5, t8);
    const DoublePair m6 = dotPair(r6, r7, r8, t0, t3, t6);
    const DoublePair m7 = dotPair(r6, r7, r8, t1, t4, t7);
    const DoublePair m8 = dotPair(r6, r7, r8, t2, t5, t8);
    // (R L) R^T: row a of R L against row b of R; each entry pair is stored
    // as soon as it is worked out.
    double* inertia = dyn.worldInertia;
    double* inverse = dyn.invWorldInertia;
    double* lastInertia = last.worldInertia;
    double* lastInverse = last.invWorldInertia;
    const auto put = [inertia, inverse, lastInertia, lastInverse](int k, DoublePair pair) {
        inertia[k] = pair[0];
        inverse[k] = pair[1];
        lastInertia[k] = pair[0];
        lastInverse[k] = pair[1];
    };
    put(0, dotPair(m0, m1, m2, r0, r1, r2));
    put(1, dotPair(m0, m1, m2, r3, r4, r5));
    put(2, dotPair(m0, m1, m2, r6, r7, r8));
    put(3, dotPair(m3, m4, m5, r0, r1, r2));
    put(4, dotPair(m3, m4, m5, r3, r4, r5));
    put(5, dotPair(m3, m4, m5, r6, r7, r8));
    put(6, dotPair(m6, m7, m8, r0, r1, r2));
    put(7, dotPair(m6, m7, m8, r3, r4, r5));
    put(8, dotPair(m6, m7, m8, r6, r7, r8));
}

void PrivateHardBody::updateWorldInertia()
{
    rebuildWorldInertia();
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
}

void PrivateHardBody::setAngularVelocity(const MgcVector3& w)
{
    dyn.angularVelocity = w;
    dyn.angularMomentum = dyn.worldInertia * w;
}

void PrivateHardBody::resetDynamics()
{
    dyn.setZero(0.0);
    lastDyn.setZero(0.0);
}

void PrivateHardBody::setOrientation(const Quaternion& q)
{
    dyn.orientation = q;
    dyn.committedOrientation = q;
    q.ToRotationMatrix(dyn.rotation);
    rebuildWorldInertia();
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::setOrientation(const MgcMatrix3& m)
{
    dyn.rotation = m;
    dyn.orientation.FromRotationMatrix(m);
    dyn.committedOrientation = dyn.orientation;
    rebuildWorldInertia();
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::setPosition(const MgcVector3& p)
{
    dyn.position = p;
    dyn.committedPosition = p;
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::setVelocity(const MgcVector3& v)
{
    dyn.velocity = v;
}

const ZYKbox& PrivateHardBody::computeBbox()
{
    fitBoxAtPose();
    bbox.reserved = 0;
    return bbox;
}

const ZYKcapsule& PrivateHardBody::getCapsule(bool /*world*/)
{
    fitBoxAtPose();
    fitCapsuleToBox();
    return capsule;
}

ZYKmesh* PrivateHardBody::getWorldMesh()
{
    if (!(flags & WorldUpdate)) {
        transformMesh();
    }
    return mesh;
}

// A body at rest keeps its rotation bit for bit from substep to substep
// while its position still moves: the world face normals, which depend only
// on the local normals, the rotation and the scale, are then those the last
// placement worked out, and each world point is its rotated point (kept by
// that placement for meshes of few vertices) plus the new translation. Both
// are taken over only when the last placement was this one's, of the same
// mesh and arrays (the key; every other change of the mesh forgets it), and
// the rotation and scale the mesh records from its last placement hold the
// bits of the pose.
void PrivateHardBody::transformMesh()
{
    if (!mesh) {
        return;
    }
    const PlacedMesh& placed = placedMesh;
    const bool samePlacement = placed.mesh == mesh && placed.vertices == mesh->vertices &&
                               placed.worldVertices == mesh->worldVertices && placed.normals == mesh->faceNormals &&
                               placed.worldNormals == mesh->worldFaceNormals &&
                               placed.vertexCount == mesh->numVertices && placed.faceCount == mesh->numFaces &&
                               sameBits(mesh->rotation, dyn.rotation) && sameBits(mesh->scale, info.scale);
    // Placed at this very translation too, by this body's last placement,
    // and described after it (the description is made nowhere else): a
    // placement and description now would write the bits the mesh and the
    // description hold. A body that is asked for its world mesh before its
    // collision data are brought up to date is placed twice at one pose.
    if (samePlacement && sameBits(mesh->translation, dyn.position) && centreLine.mesh == mesh &&
        centreLine.of == (mesh->numVertices == CentreLineHull::kVertices ? mesh->worldVertices : nullptr)) {
        return;
    }
    if (samePlacement && placed.rotatedKept) {
        meshTranslateRotated(mesh, dyn.position, rotatedPoints);
    } else if (samePlacement) {
        meshTransformSRTKeepingNormals(mesh, dyn.position, dyn.rotation, info.scale);
    } else {
        const bool keep = mesh->numVertices < kRotatedPointRoom;
        if (keep) {
            meshTransformSRTHandingBackRotated(mesh, dyn.position, dyn.rotation, info.scale, rotatedPoints);
        } else {
            meshTransformSRT(mesh, dyn.position, dyn.rotation, info.scale);
        }
        placedMesh = PlacedMesh{mesh,
                                mesh->vertices,
                                mesh->worldVertices,
                                mesh->faceNormals,
                                mesh->worldFaceNormals,
                                mesh->numVertices,
                                mesh->numFaces,
                                keep};
    }
    describeForCentreLine(mesh, centreLine);
    placementStamp = nextPlacementStamp(placementStamp);
}

namespace {

// The three record copies of saveDynamics in one pass over the records, a
// Chunk at a time: each chunk of the current state is loaded once and
// stored twice, and each chunk of the last state is saved before it is
// overwritten. The records are plain bytes (all doubles), so the result is
// that of the three assignments in order, whatever the chunk. A whole chunk
// is held in a vector, which the compiler moves whole; the bytes after the
// last whole chunk go through a byte array.
template <class Chunk>
[[gnu::always_inline]] inline void copyStates(const unsigned char* current, unsigned char* last,
                                              unsigned char* savedLast, unsigned char* saved)
{
    constexpr std::size_t kBytes = sizeof(RBDynamics);
    constexpr std::size_t kChunk = sizeof(Chunk);
    std::size_t k = 0;
#pragma GCC unroll 32
    for (; k + kChunk <= kBytes; k += kChunk) {
        Chunk lastChunk;
        Chunk chunk;
        std::memcpy(&lastChunk, last + k, kChunk);
        std::memcpy(savedLast + k, &lastChunk, kChunk);
        std::memcpy(&chunk, current + k, kChunk);
        std::memcpy(saved + k, &chunk, kChunk);
        std::memcpy(last + k, &chunk, kChunk);
    }
    if constexpr (kBytes % kChunk != 0) {
        constexpr std::size_t kRest = kBytes % kChunk;
        unsigned char lastRest[kRest];
        unsigned char rest[kRest];
        std::memcpy(lastRest, last + k, kRest);
        std::memcpy(savedLast + k, lastRest, kRest);
        std::memcpy(rest, current + k, kRest);
        std::memcpy(saved + k, rest, kRest);
        std::memcpy(last + k, rest, kRest);
    }
}

using NarrowChunk = long long __attribute__((vector_size(16)));

#if defined(__x86_64__) || defined(__i386__)
using WideChunk = long long __attribute__((vector_size(32)));

// 32 bytes at a time, on processors with AVX (this routine alone is built
// for it).
[[gnu::target("avx"), gnu::noinline]] void copyStatesWide(const unsigned char* current, unsigned char* last,
                                                          unsigned char* savedLast, unsigned char* saved)
{
    copyStates<WideChunk>(current, last, savedLast, saved);
}
#endif

}  // namespace

void PrivateHardBody::saveDynamics()
{
    static_assert(std::is_trivially_copyable_v<RBDynamics>, "the state records are copied as bytes");
    const auto* current = reinterpret_cast<const unsigned char*>(&dyn);
    auto* last = reinterpret_cast<unsigned char*>(&lastDyn);
    auto* savedLast = reinterpret_cast<unsigned char*>(&savedLastDyn);
    auto* saved = reinterpret_cast<unsigned char*>(&savedDyn);
#if defined(__x86_64__) || defined(__i386__)
    if (processorRunsAvx()) {
        copyStatesWide(current, last, savedLast, saved);
        return;
    }
#endif
    copyStates<NarrowChunk>(current, last, savedLast, saved);
}

void PrivateHardBody::restoreDynamics()
{
    dyn = savedDyn;
    lastDyn = savedLastDyn;
}

void PrivateHardBody::integrateVelocities(double dt, bool damping)
{
    const double k = dt * dyn.invMass;
    dyn.velocity += dyn.forces * k;
    dyn.velocity += dyn.externalForces * k;
    double linearFactor = 1.0;
    if (damping) {
        linearFactor = dampingFactor(airDampingCoeff, dt);
        dyn.velocity *= linearFactor;
    }
    dyn.angularMomentum += dyn.torques * dt;
    dyn.angularMomentum += dyn.externalTorques * dt;
    if (damping) {
        // Bodies are mostly damped alike in both ways: the factor of the
        // same coefficient (bit for bit) over the same step is the one just
        // taken, which the second call would only look up.
        const bool alike = std::memcmp(&airDampingCoeff2, &airDampingCoeff, sizeof(double)) == 0;
        dyn.angularMomentum *= alike ? linearFactor : dampingFactor(airDampingCoeff2, dt);
    }
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
}

void PrivateHardBody::integratePositions(double dt)
{
    if (isStatic()) {
        return;
    }
    // Trapezoidal rule against the velocity at the start of the world step.
    dyn.position += (lastDyn.velocity + dyn.velocity) * (dt / 2.0);

    // A body that does not turn (a zero angular velocity, of either sign)
    // and whose angular momentum did not change in the step keeps its
    // orientation: the mean rotation vector below is then made of zeros
    // (or is not a number, when the momentum or the inverse inertia is not
    // finite, or dt is so small that its reciprocal overflows), its length
    // is not above the tolerance, and nothing is turned.
    const MgcVector3& spin = dyn.angularVelocity;
    const bool turns =
        !(spin.x == 0.0 && spin.y == 0.0 && spin.z == 0.0 && dyn.angularMomentum.x == lastDyn.angularMomentum.x &&
          dyn.angularMomentum.y == lastDyn.angularMomentum.y && dyn.angularMomentum.z == lastDyn.angularMomentum.z);
    if (dt > 0.0 && turns) {
        const MgcVector3& w = dyn.angularVelocity;
        const MgcVector3 Ldot = (dyn.angularMomentum - lastDyn.angularMomentum) / dt;
        const MgcVector3 a = dyn.invWorldInertia * (dyn.angularMomentum.Cross(w) + Ldot);
        // Mean rotation vector over the step (third-order Magnus expansion).
        const MgcVector3 f = w + a * (dt / 2.0) + a.Cross(w) * (dt * dt / 12.0);
        const double length = f.Length();
        if (length > zyk::kTolerance) {
            Quaternion q;
            q.FromAxisAngle(f / length, dt * length);
            dyn.orientation = q * dyn.orientation;
            dyn.orientation /= dyn.orientation.Length();
            // Stay in the hemisphere of the orientation at the step's start.
            if (dyn.orientation.Dot(lastDyn.orientation) < -zyk::kTolerance) {
                dyn.orientation = -dyn.orientation;
            }
            dyn.orientation.ToRotationMatrix(dyn.rotation);
        }
    }

    dyn.committedPosition = dyn.position;
    dyn.committedOrientation = dyn.orientation;
    updateWorldInertia();
}

void PrivateHardBody::applyExtraction(const MgcVector3& displacement, const MgcVector3& rotation)
{
    // Keep the body near the region it swept in this step: the box between
    // the start-of-step and end-of-step poses, widened by extractionCoeff.
    const double tolerance = extractionCoeff >= 1.0 ? kHardBodyMaxEnergy : extractionCoeff;
    MgcVector3 p = dyn.position + displacement;
    MgcVector3 clamped;
    MgcVector3 low;
    MgcVector3 high;
    correctionBounds(low, high);
    dyn.position = clampPointToBox(clamped, p, low, high, tolerance);

    const MgcVector3 r = dyn.invWorldInertia * rotation;
    const double angle = r.Length();
    if (angle > zyk::kTolerance) {
        Quaternion q;
        q.FromAxisAngle(r / angle, angle);
        Quaternion turned = q * dyn.orientation;
        Quaternion n;
        clampQuaternionToBox(n, turned, lastDyn.orientation, dyn.committedOrientation, 0.0);
        const double length = n.Length();
        if (length > 0.0) {
            n /= length;
            dyn.orientation = n;
            dyn.orientation.ToRotationMatrix(dyn.rotation);
            updateWorldInertia();
        }
    }
    flags &= ~uint32_t(WorldUpdate);
}

bool PrivateHardBody::addJoint(DynamicStress* joint)
{
    for (auto* node = joints.sentinel->next; node; node = node->next) {
        if (node->value == joint) {
            return true;
        }
    }
    if (!joints.push(joint)) {
        return false;
    }
    ++jointCount;
    flags |= Joined;
    return true;
}

void PrivateHardBody::clearJoints()
{
    joints.clear();
    jointCount = 0;
    jointCursor = nullptr;
    jointIterating = 0;
    flags &= ~uint32_t(Joined);
}

void PrivateHardBody::applyImpulseThread(const MgcVector3& J, const MgcVector3& P, int i)
{
    if (i < 0 || i >= kThreadSlots) {
        return;
    }
    RBDynamics& t = threadDyn[i];
    t.velocity += J * dyn.invMass;
    t.angularMomentum += (P - t.position).Cross(J);
    t.angularVelocity = t.invWorldInertia * t.angularMomentum;
}

double PrivateHardBody::velocityChange(double x) const
{
    return ((dyn.velocity - lastDyn.velocity).SquaredLength() +
            (dyn.angularVelocity - lastDyn.angularVelocity).SquaredLength()) /
           x;
}
