#include "engine/bodies/HardBody.h"
#include <cmath>
#include <new>

#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include "geometry/mesh/ZYKmesh.h"

void* HardBody::operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return BodyArena::take(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HardBody::HardBody()
    : matrixPivotCm(RBDynamics::identity()), localInvInertia(RBDynamics::identity()),
      localInertia(RBDynamics::identity())
{
    dynInit.setIdentityState();
    lastDyn = dynInit;
    dyn = dynInit;
    savedLastDyn = dynInit;
    savedDyn = dynInit;
}

HardBody::HardBody(const HardBody& other)
{
    *this = other;
}

HardBody& HardBody::operator=(const HardBody& other)
{
    if (this == &other) {
        return *this;
    }
    // A shared mesh would be deleted by both bodies: the copy gets its own.
    ZYKmesh* meshCopy = other.mesh ? copyMesh(other.mesh) : nullptr;
    delete mesh;
    mesh = meshCopy;
    forgetPlacement();

    contactStage = other.contactStage;
    layer = other.layer;
    groupID = other.groupID;
    parent = other.parent;
    flags = other.flags;
    for (int i = 0; i < kThreadSlots; ++i) {
        processedThread[i] = other.processedThread[i];
    }
    type = other.type;
    localInvInertia = other.localInvInertia;
    localInertia = other.localInertia;
    matrixPivotCm = other.matrixPivotCm;
    transPivotCm = other.transPivotCm;
    restitutionCoeff = other.restitutionCoeff;
    initialRestitutionCoeff = other.initialRestitutionCoeff;
    frictionCoeff = other.frictionCoeff;
    initialFrictionCoeff = other.initialFrictionCoeff;
    extractionCoeff = other.extractionCoeff;
    airDampingCoeff = other.airDampingCoeff;
    airDampingCoeff2 = other.airDampingCoeff2;
    linearEnergy = other.linearEnergy;
    angularEnergy = other.angularEnergy;
    minEnergy = other.minEnergy;
#if !ZYK_OLDER_LINE
    sleepCount = other.sleepCount;
#endif
    dynInit = other.dynInit;
    lastDyn = other.lastDyn;
    dyn = other.dyn;
    savedLastDyn = other.savedLastDyn;
    savedDyn = other.savedDyn;
    collisionState = other.collisionState;
    capsule = other.capsule;
    bbox = other.bbox;
    info = other.info;
    return *this;
}

HardBody::~HardBody()
{
    delete mesh;
    mesh = nullptr;
    parent = nullptr;
}

void HardBody::setAirDampingCoeff(double c)
{
    airDampingCoeff = c;
}

void HardBody::setAirDampingCoeff2(double c)
{
    airDampingCoeff2 = c;
}

double HardBody::kineticEnergy() const
{
    if (isStatic())
        return kHardBodyMaxEnergy;
    return dyn.linearEnergyTerm(dyn.invMass) + dyn.angularEnergyTerm();
}

void HardBody::resetDynamics() {}

void HardBody::storeInitialState(unsigned mask)
{
    if (mask & StoreAll) {
        dynInit = dyn;
        initialRestitutionCoeff = restitutionCoeff;
        initialFrictionCoeff = frictionCoeff;
    } else if (mask & StoreInvMass) {
        dynInit.invMass = dyn.invMass;
    } else if (mask & StoreVelocity) {
        dynInit.velocity = dyn.velocity;
    } else if (mask & StoreSpin) {
        dynInit.angularVelocity = dyn.angularVelocity;
        dynInit.angularMomentum = dyn.angularMomentum;
    }
}

void HardBody::applyInitialState()
{
    dyn = dynInit;
    lastDyn = dynInit;
    frictionCoeff = initialFrictionCoeff;
    restitutionCoeff = initialRestitutionCoeff;
    if (isFirstHit(false) && !isStatic()) {
        enableStatic();
    }
    updateCollisionData();
}

void HardBody::clearExternalForces()
{
    dyn.externalForces = Mgc::MgcVector3(0.0, 0.0, 0.0);
    dyn.externalTorques = Mgc::MgcVector3(0.0, 0.0, 0.0);
}

void HardBody::applyExternalForce(Mgc::MgcVector3 force, Mgc::MgcVector3 point)
{
    dyn.externalForces += force;
    dyn.externalTorques += (point - dyn.position).Cross(force);
}

void HardBody::applyExternalForce(Mgc::MgcVector3 force)
{
    dyn.externalForces += force;
}

void HardBody::applyExternalTorque(Mgc::MgcVector3 torque)
{
    dyn.externalTorques += torque;
}

namespace {

// The scaled local centre at the body's pose: R (S o c) + p.
[[gnu::always_inline]] inline Mgc::MgcVector3 worldCentreAtPose(const HardBody& body)
{
    const Mgc::MgcVector3& s = body.info.scale;
    const Mgc::MgcVector3& c = body.info.localCentre;
    return body.getDyn().rotation * Mgc::MgcVector3(s.x * c.x, s.y * c.y, s.z * c.z) + body.getDyn().position;
}

}  // namespace

Mgc::MgcVector3 HardBody::computeWCenter()
{
    info.worldCentre = worldCentreAtPose(*this);
    return info.worldCentre;
}

void HardBody::getBSphere(Mgc::MgcVector3& centre, double& radius)
{
    centre = computeWCenter();
    radius = info.radius;
}

void HardBody::applyImpulse(const Mgc::MgcVector3& J)
{
    dyn.velocity += J * dyn.invMass;
    if (!isActive()) {
        activate();
    }
}

void HardBody::applyImpulse(const Mgc::MgcVector3& J, const Mgc::MgcVector3& p)
{
    dyn.velocity += J * dyn.invMass;
    dyn.angularMomentum += (p - dyn.position).Cross(J);
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
    if (!isActive()) {
        activate();
    }
}

void HardBody::applyTorque(const Mgc::MgcVector3& T)
{
    dyn.angularMomentum += T;
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
    if (!isActive()) {
        activate();
    }
}

Mgc::MgcVector3 HardBody::getPointVelocity(const Mgc::MgcVector3& p) const
{
    return dyn.velocity + dyn.angularVelocity.Cross(p - dyn.position);
}

bool HardBody::isExternalForces() const
{
    return dyn.externalTorques.SquaredLength() + dyn.externalForces.SquaredLength() > 0.0;
}

int HardBody::getProcessedThreadID() const
{
    for (int i = 0; i < kThreadSlots; ++i) {
        if (processedThread[i]) {
            return i;
        }
    }
    return -1;
}

void HardBody::enableProcessedThread(int i)
{
    if (i >= 0 && i < kThreadSlots) {
        processedThread[i] = 1;
    }
}

void HardBody::disableProcessedThread(int i)
{
    if (i >= 0 && i < kThreadSlots) {
        processedThread[i] = 0;
    }
}

bool HardBody::isProcessedThread(int i) const
{
    return i >= 0 && i < kThreadSlots && processedThread[i] != 0;
}

namespace {

// A B for 3x3 matrices into `product`, columns 0 and 1 of each row side by
// side in the two lanes and column 2 alone, every entry summed as the matrix
// product sums it: (a0 b0c + a1 b1c) + a2 b2c. Both factors are read whole
// before the first entry is written (the product may lie in the same record
// as either), and the entries go straight to `product`.
[[gnu::always_inline]] inline void productByLanes(const Mgc::MgcMatrix3& a, const Mgc::MgcMatrix3& b,
                                                  Mgc::MgcMatrix3& product)
{
    const double* p = a;
    const double* q = b;
    const DoublePair b0 = loadPair(q), b1 = loadPair(q + 3), b2 = loadPair(q + 6);
    const double c0 = q[2], c1 = q[5], c2 = q[8];
    const double x0 = p[0], y0 = p[1], z0 = p[2];
    const double x1 = p[3], y1 = p[4], z1 = p[5];
    const double x2 = p[6], y2 = p[7], z2 = p[8];
    double* o = product;
    const auto putRow = [o, b0, b1, b2, c0, c1, c2](int row, double x, double y, double z) {
        storePair(o + 3 * row, dotPair(splatPair(x), splatPair(y), splatPair(z), b0, b1, b2));
        o[3 * row + 2] = x * c0 + y * c1 + z * c2;
    };
    putRow(0, x0, y0, z0);
    putRow(1, x1, y1, z1);
    putRow(2, x2, y2, z2);
}

#if defined(__x86_64__) || defined(__i386__)
// The double at `p` on four lanes, put there straight from memory.
[[gnu::target("avx"), gnu::always_inline]] inline DoubleQuad splatFrom(const double* p)
{
    return DoubleQuad(_mm256_broadcast_sd(p));
}

// productByLanes with every row of the product on four lanes (the fourth
// is dropped): row r is a_r0 B0 + a_r1 B1 + a_r2 B2 over the rows Bk of
// `b`, summed in that order, each entry as the matrix product sums it. The
// rows of `b` are read from b[3k] on, the last one's fourth lane made of
// its third entry (nothing past the matrix is read). The product's rows
// are written after all three are made, the first two four lanes wide
// (the first one's fourth lane is then overwritten by the second row).
[[gnu::target("avx"), gnu::always_inline]] inline void
productWithAvx(const Mgc::MgcMatrix3& a, const Mgc::MgcMatrix3& b, Mgc::MgcMatrix3& product)
{
    const double* p = a;
    const double* q = b;
    const DoubleQuad b0 = loadQuad(q);
    const DoubleQuad b1 = loadQuad(q + 3);
    const DoubleQuad b2{q[6], q[7], q[8], q[8]};
    const DoubleQuad r0 = splatFrom(p) * b0 + splatFrom(p + 1) * b1 + splatFrom(p + 2) * b2;
    const DoubleQuad r1 = splatFrom(p + 3) * b0 + splatFrom(p + 4) * b1 + splatFrom(p + 5) * b2;
    const DoubleQuad r2 = splatFrom(p + 6) * b0 + splatFrom(p + 7) * b1 + splatFrom(p + 8) * b2;
    double* o = product;
    storeQuad(o, r0);
    storeQuad(o + 3, r1);
    storePair(o + 6, DoublePair{r2[0], r2[1]});
    o[8] = r2[2];
}

// HardBody::fitBoxAtPose built for AVX: the same values, the axes' products
// four lanes at a time.
[[gnu::target("avx")]] void fitBoxWithAvx(HardBody& body)
{
    body.info.worldCentre = worldCentreAtPose(body);
    body.bbox.center = body.info.worldCentre;
    productWithAvx(body.dyn.rotation, body.info.localFrame, body.bbox.axes);
    const Mgc::MgcVector3& e = body.info.extents;
    const Mgc::MgcVector3& s = body.info.scale;
    body.bbox.extents[0] = 0.5 * (e.x * s.x);
    body.bbox.extents[1] = 0.5 * (e.y * s.y);
    body.bbox.extents[2] = 0.5 * (e.z * s.z);
}

// Whether the processor runs fitBoxWithAvx; set when the library is loaded.
const bool avxBoxFit = processorRunsAvx();
#endif

}  // namespace

void HardBody::fitBoxAtPose()
{
#if defined(__x86_64__) || defined(__i386__)
    if (avxBoxFit) {
        fitBoxWithAvx(*this);
        return;
    }
#endif
    // computeWCenter, inline.
    info.worldCentre = worldCentreAtPose(*this);
    bbox.center = info.worldCentre;
    productByLanes(dyn.rotation, info.localFrame, bbox.axes);
    const Mgc::MgcVector3& e = info.extents;
    const Mgc::MgcVector3& s = info.scale;
    bbox.extents[0] = 0.5 * (e.x * s.x);
    bbox.extents[1] = 0.5 * (e.y * s.y);
    bbox.extents[2] = 0.5 * (e.z * s.z);
}

void HardBody::fitCapsuleToBox()
{
    capsule.center = info.worldCentre;
    // Axis of the largest unscaled local extent, z first, then y, else x.
    const Mgc::MgcVector3& e = info.extents;
    int axis = 0;
    if (e.z >= e.x && e.z >= e.y) {
        axis = 2;
    } else if (e.y >= e.x && e.y >= e.z) {
        axis = 1;
    }
    const int other1 = (axis + 1) % 3;
    const int other2 = (axis + 2) % 3;
    capsule.axis = bbox.axes.GetColumn(axis);
    capsule.length = 2.0 * bbox.extents[axis];
    const double wider = bbox.extents[other1] > bbox.extents[other2] ? bbox.extents[other1] : bbox.extents[other2];
    capsule.radius = 2.0 * wider;
}

void HardBody::applyCorrection(const Mgc::MgcVector3& displacement, const Mgc::MgcVector3& rotation, double reach)
{
    correctionReach = reach > 0.0 ? reach : 0.0;
    applyExtraction(displacement, rotation);
    correctionReach = 0.0;
}

void HardBody::correctionBounds(Mgc::MgcVector3& low, Mgc::MgcVector3& high) const
{
    for (int i = 0; i < 3; ++i) {
        low[i] = std::fmin(lastDyn.position[i], dyn.committedPosition[i]) - correctionReach;
        high[i] = std::fmax(lastDyn.position[i], dyn.committedPosition[i]) + correctionReach;
    }
}
