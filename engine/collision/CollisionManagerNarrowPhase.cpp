// Narrow phase: do two bodies overlap, and where do they touch. Both
// questions dispatch on a pair code made of the two body kinds; each code
// names its cheap bounding pre-tests (spheres, then world boxes) and the query
// that decides it: the capsule tests of the geometry layer, the convex
// queries of Pk_jump for hulls and the box-tree traversals for triangle
// meshes. A fracture body never takes part as itself: it is replaced by its
// fragments and the answers are combined.
//
// Contacts end in the pair with its convention: points on bodyA (world
// coordinates until the pair is prepared), normals from bodyB towards bodyA,
// negative depth for interpenetration. A query asked with the bodies in the
// other order has its contacts flipped: each point moves by its depth
// against the normal onto the other body's surface, and the normal turns.
#include "engine/collision/CollisionManager.h"

#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/HandedSeparation.h"
#include "engine/collision/HullCentreLine.h"
#include "engine/collision/HullPairAnswers.h"
#include "engine/collision/HullSeparation.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/ContactPrimitives.h"
#include "geometry/queries/Overlap.h"

#include <typeinfo>

using Mgc::MgcVector3;

[[gnu::noinline]] HullBody* hullOfDerived(HardBody* body)
{
    return dynamic_cast<HullBody*>(body);
}

namespace {
enum PairCode {
    CapsuleCapsule = 1,
    CapsuleHull = 2,
    HullCapsule = 3,
    CapsuleMesh = 4,
    MeshCapsule = 5,
    HullHull = 6,
    HullMesh = 7,
    MeshHull = 8,
    MeshMesh = 9,
};

bool isFracture(const HardBody* body)
{
    return body->type == eHBodyType::FractureBody;
}

// The hull's mesh wrapper, or null for a body that is no hull.
inline BVmesh* convexMeshOf(HardBody* body)
{
    HullBody* hull = hullOf(body);
    return hull ? hull->bvMesh : nullptr;
}

// A hull's mesh wrapper and the description the hull keeps of its placed
// mesh, which the support walks read in place of the vertices when it is of
// the mesh's present vertices (both null for a body that is no hull).
struct PlacedHull {
    BVmesh* mesh = nullptr;
    const CentreLineHull* described = nullptr;
};

inline PlacedHull placedHullOf(HardBody* body)
{
    HullBody* hull = hullOf(body);
    if (!hull)
        return {};
    return {hull->bvMesh, &hull->centreLine};
}

TriMeshBody* triangleMeshOf(HardBody* body)
{
    return dynamic_cast<TriMeshBody*>(body);
}

CapsuleBody* capsuleBodyOf(HardBody* body)
{
    return dynamic_cast<CapsuleBody*>(body);
}

// A search record filled from the pair's cache, in the pair's order.
SupportRecord cachedRecord(const ContactPair* pair)
{
    SupportRecord record;
    record.difference = MgcVector3(0.0, 0.0, 0.0);
    record.vertexA = pair->cachedVertexA;
    record.vertexB = pair->cachedVertexB;
    record.direction = pair->cachedDirection;
    return record;
}

SupportRecord freshRecord()
{
    SupportRecord record;
    record.difference = MgcVector3(0.0, 0.0, 0.0);
    record.vertexA = -1;
    record.vertexB = -1;
    record.direction = MgcVector3(0.0, 0.0, 0.0);
    return record;
}

// A hull pair that the convex query let go without a separating gap: the
// query answers "no overlap" when its repeat or cycle rule stops on a
// direction along which the shapes lie within the tolerance of touching
// (d . w <= 1e-5), and only its distance exit proves a gap beyond it.
// Penetration correction leaves resting bodies exactly touching, so such a
// pair is a resting contact and stays a candidate; otherwise a box corrected
// onto the ground would be missed by the next detection and fall for a frame.
// The direction the search stopped on need not part the shapes, though: an
// edge-edge axis may hold them centimetres apart, so the pair is kept only
// when the hulls' own separation (HullSeparation.h) is within the tolerance.
bool touchesWithinTolerance(const SupportRecord& record)
{
    return record.direction.Dot(record.difference) <= zyk::kTolerance;
}

// A contact depth that says the shapes lie apart by more than the tolerance.
bool apartBeyondTolerance(double depth)
{
    return depth > zyk::kTolerance;
}

void storeRecord(ContactPair* pair, const SupportRecord& record)
{
    pair->cachedVertexA = record.vertexA;
    pair->cachedVertexB = record.vertexB;
    pair->cachedDirection = record.direction;
}

// Contact i re-expressed on the other body of the query.
void flipContact(ContactPair* pair, uint32_t i, bool swapFeatures)
{
    pair->localPointA[i] -= pair->normal[i] * pair->depth[i];
    pair->normal[i] = -pair->normal[i];
    if (swapFeatures) {
        const int32_t a = pair->feature[i].featureA;
        pair->feature[i].featureA = pair->feature[i].featureB;
        pair->feature[i].featureB = a;
    }
}

// The convex queries write the normal, depth and features of contact 0
// only; every further contact shares them.
void shareFirstContact(ContactPair* pair)
{
    for (uint32_t i = 1; i < pair->count && i < ContactPair::MaxContacts; ++i) {
        pair->normal[i] = pair->normal[0];
        pair->depth[i] = pair->depth[0];
        pair->feature[i] = pair->feature[0];
    }
}

// Appends the scratch pair's contacts after the target's and empties the
// scratch; both are first cut to 6 contacts when together they would reach 24.
void appendContacts(CollisionManager& manager, ContactPair* target, ContactPair* scratch)
{
    if (target->count + scratch->count >= ContactPair::MaxContacts) {
        manager.reduceContacts(target);
        manager.reduceContacts(scratch);
    }
    for (uint32_t i = 0; i < scratch->count && target->count < ContactPair::MaxContacts; ++i) {
        const uint32_t k = target->count++;
        target->localPointA[k] = scratch->localPointA[i];
        target->normal[k] = scratch->normal[i];
        target->depth[k] = scratch->depth[i];
        target->feature[k].featureA = scratch->feature[i].featureA;
        target->feature[k].featureB = scratch->feature[i].featureB;
    }
    scratch->count = 0;
}

void resetScratch(ContactPair* scratch)
{
    scratch->state = 0;
    scratch->cachedDirection = MgcVector3(0.0, 0.0, 0.0);
    scratch->cachedVertexA = -1;
    scratch->cachedVertexB = -1;
    scratch->cachedNodeA = nullptr;
    scratch->cachedNodeB = nullptr;
    scratch->count = 0;
}
}  // namespace

namespace {
// The search of hullPairMeets and what follows it, for meshes both present;
// `separation` receives the hulls' separation when it is measured.
HullMeeting hullMeshesMeet(const CollisionManager& manager, const PlacedHull& hullA, const PlacedHull& hullB,
                           ContactPair* pair, double& separation)
{
    BVmesh* meshA = hullA.mesh;
    BVmesh* meshB = hullB.mesh;
    dropHandedSeparation();
    SupportRecord record = cachedRecord(pair);
    const bool overlap = manager.convexQuery->intersectMeshMesh(meshA, meshB, record, hullA.described, hullB.described);
    storeRecord(pair, record);
    if (overlap)
        return HullMeeting::Overlap;
    if (!touchesWithinTolerance(record))
        return HullMeeting::Apart;
    separation = hullSeparation(meshA, meshB, zyk::kTolerance);
    if (separation > zyk::kTolerance)
        return HullMeeting::SeparatedBeyond;
    // The contacts that follow may need the same separation.
    handOverSeparation(pair, meshA, meshB, separation);
    return HullMeeting::Touching;
}

bool meets(HullMeeting meeting)
{
    return meeting == HullMeeting::Overlap || meeting == HullMeeting::Touching;
}

// hullMeshesMeet's writes as it made them when it ended as kept.
bool meetAsKept(const PlacedHull& hullA, const PlacedHull& hullB, ContactPair* pair, HullMeeting meeting,
                const PairSearchCache& cacheOut, double separation)
{
    dropHandedSeparation();
    cacheOut.storeIn(*pair);
    if (meeting == HullMeeting::Touching)
        handOverSeparation(pair, hullA.mesh, hullB.mesh, separation);
    return meets(meeting);
}

// The contacts of two hulls whose meshes are both present, into the pair
// (its cache, points, and contact 0's normal, depth and features; with
// true, its count and every contact's share of contact 0). `count`
// receives the points written.
bool hullMeshContacts(Pk_jump& query, const PlacedHull& hullA, const PlacedHull& hullB, ContactPair* pair,
                      unsigned& count)
{
    BVmesh* meshA = hullA.mesh;
    BVmesh* meshB = hullB.mesh;
    SupportRecord record = cachedRecord(pair);
    const bool found =
        query.collideMeshMesh(meshA, meshB, record, pair->localPointA, pair->normal, count, pair->depth,
                              &pair->feature[0].featureA, &pair->feature[0].featureB, hullA.described, hullB.described);
    storeRecord(pair, record);
    // A gap wider than the touching tolerance is no contact: the overlap
    // test lets touching pairs through on the direction its search
    // stopped at, which need not be the shapes' separating axis.
    if (!found || apartBeyondTolerance(pair->depth[0]))
        return false;
    // The polytope expansion, started on shapes that barely touch, can
    // end on a face far from the origin and claim a penetration the
    // shapes do not have; no contact is deeper than the hulls'
    // penetration depth.
    if (pair->depth[0] < -zyk::kTolerance) {
        double separation = 0.0;
        if (!handedSeparation(pair, meshA, meshB, separation))
            separation = hullSeparation(meshA, meshB, zyk::kTolerance);
        if (apartBeyondTolerance(separation))
            return false;
        pair->depth[0] = std::max(pair->depth[0], std::min(separation, 0.0));
    }
    pair->count = count;
    shareFirstContact(pair);
    return true;
}

// hullMeshContacts' writes as it made them when it ended as kept.
bool contactsAsKept(const HullContactsAnswer& kept, ContactPair* pair)
{
    kept.cacheOut.storeIn(*pair);
    if (kept.count > 0) {
        for (uint32_t i = 0; i < kept.count; ++i)
            pair->localPointA[i] = kept.points[i];
        pair->normal[0] = kept.normal;
        pair->depth[0] = kept.depth;
        pair->feature[0].featureA = kept.featureA;
        pair->feature[0].featureB = kept.featureB;
    }
    if (!kept.found)
        return false;
    pair->count = kept.count;
    shareFirstContact(pair);
    return true;
}
}  // namespace

bool hullPairApartBeforeSearch(const CollisionManager& manager, HardBody* a, HardBody* b)
{
    return hullsApartOnCentreLine(manager, a, b);
}

bool hullPairMeets(const CollisionManager& manager, HardBody* a, HardBody* b, ContactPair* pair)
{
    // A pair with no cached direction that the line between the centres
    // parts by more than the tolerance is apart whatever the support walks
    // find; most candidate pairs end here. The search's record is then not
    // kept, as a pair that does not meet goes back to its pool and is reset
    // before it is used again.
    if (pair->cachedDirection.SquaredLength() < zyk::kTolerance && hullPairApartBeforeSearch(manager, a, b))
        return false;
    return hullPairSearchMeets(manager, a, b, pair);
}

bool hullPairSearchMeets(const CollisionManager& manager, HardBody* a, HardBody* b, ContactPair* pair)
{
    if (!manager.convexQuery)
        return false;
    const PlacedHull hullA = placedHullOf(a);
    const PlacedHull hullB = placedHullOf(b);
    if (!hullA.mesh || !hullB.mesh)
        return false;
    HullMeeting meeting = HullMeeting::Apart;
    PairSearchCache cacheOut;
    double separation = 0.0;
    if (keptHullMeeting(a, b, *pair, meeting, cacheOut, separation))
        return meetAsKept(hullA, hullB, pair, meeting, cacheOut, separation);
    const PairSearchCache cacheIn = PairSearchCache::of(*pair);
    meeting = hullMeshesMeet(manager, hullA, hullB, pair, separation);
    keepHullMeeting(a, b, cacheIn, meeting, PairSearchCache::of(*pair), separation);
    return meets(meeting);
}

bool CollisionManager::testPairCollision(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    if (!a || !b || !pair)
        return false;
    if ((a->flags & HardBody::Static) && (b->flags & HardBody::Static)) {
        if (!a->isFirstHit(false) && !b->isFirstHit(false))
            return false;
    }
    ensureCollisionData(a);
    ensureCollisionData(b);

    switch (pairKindCode(int(a->type), int(b->type))) {
    case CapsuleCapsule: return testCapsuleCapsule(a->getCapsule(true), b->getCapsule(true));
    case CapsuleHull:
    case HullCapsule: {
        const bool hullFirst = a->type == eHBodyType::HullBody;
        HardBody* hull = hullFirst ? a : b;
        HardBody* capsule = hullFirst ? b : a;
        if (!boxesOverlap(a, b) || !convexQuery)
            return false;
        BVmesh* mesh = convexMeshOf(hull);
        if (!mesh)
            return false;
        SupportRecord record = freshRecord();
        const ZYKcapsule& shape = capsule->getCapsule(true);
        return convexQuery->intersectMeshCapsule(mesh, &shape, record);
    }
    case HullHull: return spheresOverlap(a, b) && boxesOverlap(a, b) && hullPairMeets(*this, a, b, pair);
    case CapsuleMesh:
    case MeshCapsule:
    case HullMesh:
    case MeshHull:
    case MeshMesh: return testTreePair(a, b, pair, threadIndex);
    default: return false;
    }
}

bool CollisionManager::intersectBodies(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    if (!a || !b)
        return false;
    if (!isFracture(a) && !isFracture(b))
        return testPairCollision(a, b, pair, threadIndex);

    const bool fractureFirst = isFracture(a);
    auto* fracture = static_cast<FractureBody*>(fractureFirst ? a : b);
    ensureCollisionData(a);
    ensureCollisionData(b);
    if (!spheresOverlap(a, b) || !boxesOverlap(a, b))
        return false;

    bool result = false;
    for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody()) {
        ContactPair* scratch = allocPair(threadIndex);
        if (!scratch)
            return false;
        scratch->bodyA = fractureFirst ? fragment : a;
        scratch->bodyB = fractureFirst ? b : fragment;
        resetScratch(scratch);
        result = intersectBodies(scratch->bodyA, scratch->bodyB, scratch, threadIndex);
        freePair(scratch, threadIndex);
        if (result)
            break;
    }
    return result;
}

bool CollisionManager::generatePairContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    if (!a || !b || !pair)
        return false;
    // Fragments that the overlap test did not reach still need their world
    // shapes at the current pose.
    ensureCollisionData(a);
    ensureCollisionData(b);
    switch (pairKindCode(int(a->type), int(b->type))) {
    case CapsuleHull: {
        BVmesh* mesh = convexMeshOf(b);
        if (!convexQuery || !mesh)
            return false;
        // The query is asked with the hull first, so its record runs in the
        // other order than the pair's cache.
        SupportRecord record;
        record.difference = MgcVector3(0.0, 0.0, 0.0);
        record.vertexA = pair->cachedVertexB;
        record.vertexB = pair->cachedVertexA;
        record.direction = -pair->cachedDirection;
        const ZYKcapsule& shape = a->getCapsule(true);
        unsigned count = 0;
        const bool found = convexQuery->collideMeshCapsule(mesh, &shape, record, pair->localPointA, pair->normal, count,
                                                           pair->depth, &pair->feature[0].featureB);
        pair->cachedVertexA = record.vertexB;
        pair->cachedVertexB = record.vertexA;
        pair->cachedDirection = -record.direction;
        if (!found)
            return false;
        pair->count = count;
        // Every point moves from the hull onto the capsule (by contact 0's
        // depth, which all of them share).
        shareFirstContact(pair);
        for (uint32_t i = 0; i < pair->count; ++i)
            flipContact(pair, i, false);
        return true;
    }
    case HullCapsule: {
        BVmesh* mesh = convexMeshOf(a);
        if (!convexQuery || !mesh)
            return false;
        SupportRecord record = cachedRecord(pair);
        const ZYKcapsule& shape = b->getCapsule(true);
        unsigned count = 0;
        const bool found = convexQuery->collideMeshCapsule(mesh, &shape, record, pair->localPointA, pair->normal, count,
                                                           pair->depth, &pair->feature[0].featureA);
        storeRecord(pair, record);
        if (!found)
            return false;
        pair->count = count;
        shareFirstContact(pair);
        return true;
    }
    case HullHull: {
        const PlacedHull hullA = placedHullOf(a);
        const PlacedHull hullB = placedHullOf(b);
        if (!convexQuery || !hullA.mesh || !hullB.mesh)
            return false;
        if (const HullContactsAnswer* kept = keptHullContacts(a, b, *pair))
            return contactsAsKept(*kept, pair);
        const PairSearchCache cacheIn = PairSearchCache::of(*pair);
        unsigned count = 0;
        const bool found = hullMeshContacts(*convexQuery, hullA, hullB, pair, count);
        keepHullContacts(a, b, cacheIn, *pair, count, found);
        return found;
    }
    case CapsuleMesh:
    case MeshCapsule:
    case HullMesh:
    case MeshHull:
    case MeshMesh: return treePairContacts(a, b, pair, threadIndex);
    case CapsuleCapsule: {
        MgcVector3 point;
        MgcVector3 normal;
        double depth = 0.0;
        capsuleCapsuleContact(a->getCapsule(true), b->getCapsule(true), point, normal, depth);
        pair->localPointA[0] = point;
        pair->normal[0] = normal;
        pair->depth[0] = depth;
        pair->feature[0].featureA = -1;
        pair->feature[0].featureB = -1;
        pair->count = 1;
        // The sphere contact lies on A's surface with its normal towards B;
        // the pair wants the normal pointing into A. The point already lies
        // on A and stays.
        if ((a->info.worldCentre - pair->localPointA[0]).Dot(pair->normal[0]) < zyk::kTolerance)
            pair->normal[0] = -pair->normal[0];
        return true;
    }
    default:
        // A kind without a pair code (a phantom fragment of a fracture body)
        // has no shape to touch with, as it overlaps nothing: no contacts.
        return false;
    }
}

bool CollisionManager::computeContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    if (!a || !b || !pair)
        return false;
    if (!isFracture(a) && !isFracture(b))
        return generatePairContacts(a, b, pair, threadIndex);

    if (isFracture(a) && isFracture(b)) {
        pair->count = 0;
        ContactPair* scratch = allocPair(threadIndex);
        if (!scratch)
            return false;
        scratch->bodyB = b;
        bool found = false;
        auto* fracture = static_cast<FractureBody*>(a);
        for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody()) {
            scratch->bodyA = fragment;
            resetScratch(scratch);
            if (computeContacts(fragment, b, scratch, threadIndex)) {
                appendContacts(*this, pair, scratch);
                found = true;
            }
        }
        freePair(scratch, threadIndex);
        if (pair->count == 0)
            return found;
        dropOutlierContacts(pair);
        return true;
    }

    const bool fractureFirst = isFracture(a);
    auto* fracture = static_cast<FractureBody*>(fractureFirst ? a : b);
    HardBody* other = fractureFirst ? b : a;
    pair->count = 0;
    ContactPair* scratch = allocPair(threadIndex);
    if (!scratch)
        return false;
    for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody()) {
        scratch->bodyA = fractureFirst ? fragment : other;
        scratch->bodyB = fractureFirst ? other : fragment;
        resetScratch(scratch);
        appendFragmentContacts(pair, scratch, other, threadIndex);
    }
    freePair(scratch, threadIndex);
    if (pair->count == 0)
        return false;
    dropOutlierContacts(pair);
    return true;
}

bool CollisionManager::appendFragmentContacts(ContactPair* target, ContactPair* scratch, HardBody* other,
                                              int threadIndex)
{
    (void)other;
    if (!target || !scratch)
        return false;
    scratch->cachedDirection = MgcVector3(0.0, 0.0, 0.0);
    scratch->cachedVertexA = -1;
    scratch->cachedVertexB = -1;
    if (!generatePairContacts(scratch->bodyA, scratch->bodyB, scratch, threadIndex))
        return false;
    appendContacts(*this, target, scratch);
    return true;
}

bool CollisionManager::testTreePair(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    (void)threadIndex;
    const int code = pairKindCode(int(a->type), int(b->type));
    if (code != CapsuleMesh && code != MeshCapsule && !spheresOverlap(a, b))
        return false;
    if (!boxesOverlap(a, b))
        return false;
    TriMeshBody* meshA = triangleMeshOf(a);
    TriMeshBody* meshB = triangleMeshOf(b);
    switch (code) {
    case CapsuleMesh: {
        CapsuleBody* capsule = capsuleBodyOf(a);
        if (!meshB || !meshB->treeMesh || !capsule)
            return false;
        return meshB->treeMesh->intersectCapsule(meshB->bvMesh, capsule->placedCapsule(), pair->cachedNodeB);
    }
    case MeshCapsule: {
        CapsuleBody* capsule = capsuleBodyOf(b);
        if (!meshA || !meshA->treeMesh || !capsule)
            return false;
        return meshA->treeMesh->intersectCapsule(meshA->bvMesh, capsule->placedCapsule(), pair->cachedNodeA);
    }
    case HullMesh: {
        BVmesh* hull = convexMeshOf(a);
        if (!meshB || !meshB->treeMesh || !hull)
            return false;
        return meshB->treeMesh->intersectMesh(meshB->bvMesh, hull, pair->cachedNodeA);
    }
    case MeshHull: {
        BVmesh* hull = convexMeshOf(b);
        if (!meshA || !meshA->treeMesh || !hull)
            return false;
        return meshA->treeMesh->intersectMesh(meshA->bvMesh, hull, pair->cachedNodeA);
    }
    case MeshMesh:
        if (!meshA || !meshA->treeMesh || !meshB || !meshB->treeMesh)
            return false;
        return meshA->treeMesh->intersectTree(meshA->bvMesh, meshB->bvMesh, meshB->treeMesh, pair->cachedNodeA,
                                              pair->cachedNodeB);
    default: return false;
    }
}

bool CollisionManager::treePairContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    (void)threadIndex;
    TriMeshBody* meshA = triangleMeshOf(a);
    TriMeshBody* meshB = triangleMeshOf(b);
    // Asked with the mesh first when the mesh is B: the answers are flipped.
    bool flip = false;
    bool found = false;
    switch (pairKindCode(int(a->type), int(b->type))) {
    case CapsuleMesh: {
        CapsuleBody* capsule = capsuleBodyOf(a);
        if (!meshB || !meshB->treeMesh || !capsule)
            return false;
        found = meshB->treeMesh->contactsCapsule(meshB->bvMesh, capsule->placedCapsule(), *pair);
        flip = true;
        break;
    }
    case MeshCapsule: {
        CapsuleBody* capsule = capsuleBodyOf(b);
        if (!meshA || !meshA->treeMesh || !capsule)
            return false;
        found = meshA->treeMesh->contactsCapsule(meshA->bvMesh, capsule->placedCapsule(), *pair);
        break;
    }
    case HullMesh: {
        BVmesh* hull = convexMeshOf(a);
        if (!meshB || !meshB->treeMesh || !hull)
            return false;
        found = meshB->treeMesh->contactsMesh(meshB->bvMesh, hull, *pair);
        flip = true;
        break;
    }
    case MeshHull: {
        BVmesh* hull = convexMeshOf(b);
        if (!meshA || !meshA->treeMesh || !hull)
            return false;
        found = meshA->treeMesh->contactsMesh(meshA->bvMesh, hull, *pair);
        break;
    }
    case MeshMesh:
        if (!meshA || !meshA->treeMesh || !meshB || !meshB->treeMesh)
            return false;
        found = meshA->treeMesh->contactsTree(meshA->bvMesh, meshB->bvMesh, meshB->treeMesh, *pair);
        break;
    default: return false;
    }
    if (!found)
        return false;
    if (flip) {
        for (uint32_t i = 0; i < pair->count && i < ContactPair::MaxContacts; ++i)
            flipContact(pair, i, true);
    }
    return true;
}
