// Reported contacts: copies of the pairs in contact kept for the host's body
// queries (which bodies a body touches, and where). The copies accumulate
// until the host releases them: a pair of bodies that touched once stays
// reported with the contacts of its latest report.

#include <new>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/math/MgcMatrix3.h"

namespace {
// Room of the touching-bodies query.
const int MaxTouchingBodies = 24;

bool joins(const ContactPair* pair, const HardBody* a, const HardBody* b)
{
    return (pair->bodyA == a && pair->bodyB == b) || (pair->bodyA == b && pair->bodyB == a);
}
}  // namespace

void CollisionManager::reportCollisions()
{
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        const ContactPair* pair = node->value;
        ContactPair* copy = nullptr;
        for (auto* r = reportedPairs.sentinel->next; r; r = r->next) {
            if (joins(r->value, pair->bodyA, pair->bodyB)) {
                copy = r->value;
                break;
            }
        }
        if (copy) {
            copy->copyFrom(*pair);
            continue;
        }
        // A record or node that cannot be had leaves this pair unreported
        // for this frame.
        try {
            copy = allocPair(0);
        } catch (const std::bad_alloc&) {
            copy = nullptr;
        }
        if (!copy)
            continue;
        copy->copyFrom(*pair);
        if (!reportedPairs.push(copy))
            freePair(copy, 0);
    }
}

int CollisionManager::getTouchingBodies(HardBody* body, HardBody*** list)
{
    if (!touchingBodiesBuffer) {
        touchingBodiesBuffer = new (std::nothrow) HardBody*[MaxTouchingBodies];
        if (!touchingBodiesBuffer)
            return 0;
    }
    int listed = 0;
    for (auto* node = reportedPairs.sentinel->next; node && listed < MaxTouchingBodies; node = node->next) {
        const ContactPair* copy = node->value;
        if (copy->bodyA == body)
            touchingBodiesBuffer[listed++] = copy->bodyB;
        else if (copy->bodyB == body)
            touchingBodiesBuffer[listed++] = copy->bodyA;
    }
    if (list)
        *list = touchingBodiesBuffer;
    return listed;
}

int CollisionManager::getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points)
{
    const ContactPair* copy = nullptr;
    for (auto* node = reportedPairs.sentinel->next; node; node = node->next) {
        if (joins(node->value, a, b)) {
            copy = node->value;
            break;
        }
    }
    if (!copy || copy->count == 0 || !copy->bodyA)
        return 0;
    const uint32_t n = copy->count;
    delete[] contactPointBuffer;
    contactPointBuffer = new (std::nothrow) Mgc::MgcVector3[n];
    if (!contactPointBuffer)
        return 0;
    // The points follow the first body to where it is now.
    const RBDynamics& dyn = copy->bodyA->getDyn();
    for (uint32_t i = 0; i < n; ++i)
        contactPointBuffer[i] = dyn.rotation * copy->localPointA[i] + dyn.position;
    if (points)
        *points = contactPointBuffer;
    return static_cast<int>(n);
}

int CollisionManager::getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals, double** depths)
{
    // The live pairs of this frame, not the reported copies.
    uint32_t n = 0;
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        if (joins(node->value, a, b))
            n += node->value->count;
    }
    if (n == 0)
        return 0;
    delete[] contactDepthBuffer;
    contactDepthBuffer = nullptr;
    delete[] contactNormalBuffer;
    contactNormalBuffer = new (std::nothrow) Mgc::MgcVector3[n];
    if (!contactNormalBuffer)
        return 0;
    contactDepthBuffer = new (std::nothrow) double[n];
    if (!contactDepthBuffer)
        return 0;
    uint32_t k = 0;
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        const ContactPair* pair = node->value;
        if (!joins(pair, a, b))
            continue;
        // Every normal as for the pair (a, b): pointing from b towards a.
        const double sign = pair->bodyA == a ? 1.0 : -1.0;
        for (uint32_t i = 0; i < pair->count; ++i, ++k) {
            contactDepthBuffer[k] = pair->depth[i];
            contactNormalBuffer[k] = pair->normal[i] * sign;
        }
    }
    if (normals)
        *normals = contactNormalBuffer;
    if (depths)
        *depths = contactDepthBuffer;
    return 0;
}

void CollisionManager::releaseReportedContacts()
{
    for (auto* node = reportedPairs.sentinel->next; node; node = node->next)
        freePair(node->value, 0);
    reportedPairs.clear();
}

int CollisionManager::countContactNormals(HardBody* a, HardBody* b)
{
    uint32_t n = 0;
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        if (joins(node->value, a, b))
            n += node->value->count;
    }
    return static_cast<int>(n);
}
