#include "engine/collision/CollisionManager.h"

#include <algorithm>

#include "engine/bodies/HardBody.h"
#include "engine/solver/JointWorkspace.h"
#include "geometry/math/MgcMatrix3.h"

namespace
{
// Common small tolerance (speeds, lengths, energies).
const double Tolerance = 1e-5;
}  // namespace

CollisionManager::CollisionManager() : jointWorkspace(new JointWorkspace()) {}

CollisionManager::~CollisionManager()
{
    delete jointWorkspace;
    jointWorkspace = nullptr;
}

void CollisionManager::clear() {}

void CollisionManager::releasePairs() {}

void CollisionManager::releaseContactConstraints() {}

void CollisionManager::reserveConvexQuery(int32_t& /*count*/) {}

bool CollisionManager::detectCollisions(BodyList&, BodyList&, BodyList&)
{
    return false;
}

int CollisionManager::detectCrackerContacts(BodyList&, BodyList&, BodyList&)
{
    return 0;
}

bool CollisionManager::detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies,
                                                BodyList& sleepingBodies)
{
    // Serial while threadSetting is 1, which nothing raises.
    return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
}

void CollisionManager::collisionStep(BodyList&, int*, const Mgc::MgcVector3&, int*) {}

void CollisionManager::propagateCracks(int*, const Mgc::MgcVector3&, BodyList&, BodyList&, int*) {}

void CollisionManager::updateDeactivation() {}

void CollisionManager::constrainToCrackers() {}

void CollisionManager::applyImpulseAtPoint(HardBody* body, double restitution, double friction,
                                           const Mgc::MgcVector3& point, double mass,
                                           const Mgc::MgcVector3& normal, Mgc::MgcVector3& velocity)
{
    // A massless object would divide its impulse by zero.
    if (!body || !jointWorkspace || !(mass > 0.0))
        return;
    const RBDynamics& dyn = body->getDyn();
    const Mgc::MgcVector3 r = point - dyn.position;
    const double e = std::min(restitution, body->getRestitutionCoeff());
    const double mu = std::max(body->getFrictionCoeff(), friction);

    Mgc::MgcVector3 u = velocity;
    if (body->computeEnergy() > Tolerance)
        u -= dyn.velocity + dyn.angularVelocity.Cross(r);
    const double h = u.Dot(normal);
    if (h > Tolerance)
        return;  // separating

    const bool isStatic = body->isStatic();
    double mm = mass;
    if (!isStatic)
        mm *= body->getMass();

    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!jointWorkspace->prepare(3, A, b, x))
        return;
    Mgc::MgcMatrix3 K = Mgc::MgcMatrix3::IDENTITY;
    if (!isStatic)
    {
        const Mgc::MgcMatrix3 skew = Mgc::SkewSymmetric(r);
        K = Mgc::MgcMatrix3::IDENTITY * (body->getMass() + mass) - skew * (dyn.invWorldInertia * mass) * skew;
    }
    const Mgc::MgcVector3 rhs = (normal * (-e * h) - u) * mm;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            A->at(i, j) = K(i, j);
        (*b)[i] = rhs[i];
    }
    jointWorkspace->solve(A, b, x);
    Mgc::MgcVector3 J((*x)[0], (*x)[1], (*x)[2]);

    // Coulomb friction: outside the cone, slide along the tangent.
    Mgc::MgcVector3 t = u - normal * h;
    const double tangentLength = t.Length();
    if (tangentLength > Tolerance)
    {
        t /= tangentLength;
        const double jn = J.Dot(normal);
        if ((J - normal * jn).Length() > mu * jn)
        {
            const Mgc::MgcVector3 slide = normal - t * mu;
            const double denominator = normal.Dot(K * slide);
            if (denominator != 0.0)
                J = (t * mu - normal) * (mm * h * (1.0 + e) / denominator);
        }
    }

    velocity += J / mass;
    if (!isStatic)
        body->applyImpulse(-J, point);
}

void CollisionManager::reportCollisions() {}

int CollisionManager::getTouchingBodies(HardBody*, HardBody***)
{
    return 0;
}

int CollisionManager::getContactPoints(HardBody*, HardBody*, Mgc::MgcVector3**)
{
    return 0;
}

int CollisionManager::getContactNormals(HardBody*, HardBody*, Mgc::MgcVector3**, double**)
{
    return 0;
}

void CollisionManager::releaseReportedContacts() {}
