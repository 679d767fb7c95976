// Adding, removing and moving single bodies and joints; list queries.

#include <cstring>
#include <initializer_list>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/TraceMessage.h"
#include "geometry/mesh/ZYKmesh.h"

using namespace BodyListOps;

namespace {
// Process-wide source of body indices; never reset, so indices stay unique
// across worlds and rewinds.
uint32_t nextBodyId = 0;

void assignIndex(HardBody* body)
{
    uint32_t& index = body->info.index;
    if (index == HardBodyInfo::kNoIndex)
        index = nextBodyId++;
    else if (index >= nextBodyId)
        nextBodyId = index + 1;
}

void makeRestingStatic(HardBody* body)
{
    body->setAngularVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
    body->setVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
    body->setContactStage(0);
}
}  // namespace

void PrivateWorld::syncCounts()
{
    staticCount = staticBodies.count;
    dynamicCount = dynamicBodies.count + sleepingBodies.count;
    bodyCount = dynamicBodies.count + staticBodies.count + inactiveBodies.count;
}

void PrivateWorld::noteListed(const HardBody* body)
{
    if (body->getType() == eHBodyType::FractureBody)
        collisionManager->worldListedFractureBody = true;
}

bool PrivateWorld::insertNewBody(BodyList& list, HardBody* body)
{
    noteListed(body);
    const uint32_t savedIndex = body->info.index;
    const uint32_t savedNext = nextBodyId;
    assignIndex(body);
    if (!insertInIndexOrder(list, body)) {
        body->info.index = savedIndex;
        nextBodyId = savedNext;
        return false;
    }
    return true;
}

void PrivateWorld::unlinkEverywhere(HardBody* body)
{
    remove(dynamicBodies, body);
    remove(staticBodies, body);
    remove(sleepingBodies, body);
    remove(inactiveBodies, body);
}

bool PrivateWorld::addBody(HardBody* body, int layer)
{
    if (!body)
        return false;

    if (body->getType() == eHBodyType::HullBody) {
        // Size hint for the convex queries (keeps nothing).
        if (const ZYKmesh* mesh = body->getWorldMesh()) {
            int32_t vertices = static_cast<int32_t>(mesh->numVertices);
            collisionManager->reserveConvexQuery(vertices);
        }
    }

#if !ZYK_OLDER_LINE
    if (body->getType() == eHBodyType::ZykCrackerBody) {
        // Crackers get no index and change no count.
        if (!contains(crackerBodies, body)) {
            if (!pushFront(crackerBodies, body))
                return false;
            body->activate();
        }
        return true;
    }
#endif

    if (layer != 0)
        return true;
    body->setLayer(0);

    // A body the world already holds (a disabled or sleeping one included)
    // is not added a second time.
    if (contains(inactiveBodies, body))
        return true;

    if (!body->isStatic()) {
        if (contains(dynamicBodies, body))
            return true;
        if (contains(staticBodies, body))
            removeBody(body, nullptr);
        if (!insertNewBody(dynamicBodies, body)) {
            syncCounts();
            return false;
        }
    } else {
        makeRestingStatic(body);
        if (contains(staticBodies, body))
            return true;
        if (contains(dynamicBodies, body))
            removeBody(body, nullptr);
        if (!insertNewBody(staticBodies, body)) {
            syncCounts();
            return false;
        }
    }
    body->activate();
    syncCounts();

    if (body->getType() == eHBodyType::FractureBody)
        addFractureParts(body);
    return true;
}

#if ZYK_OLDER_LINE
bool PrivateWorld::removeBody(HardBody* body)
{
    if (!body)
        return false;
#else
bool PrivateWorld::removeBody(HardBody* body, FractureBody* /*owner*/)
{
    if (!body)
        return false;

    if (body->getType() == eHBodyType::ZykCrackerBody) {
        if (Node* node = find(crackerBodies, body)) {
            collisionManager->releasePairs();
            collisionManager->releaseContactConstraints();
            release(crackerBodies, node);
        }
        return true;
    }
#endif

    // The layer rule protects bodies the world does not hold; a listed body
    // is always taken out, since its owner deletes it right after.
    if (body->getLayer() != 0 && !containsBody(body))
        return true;

    if (Node* node = find(dynamicBodies, body)) {
        collisionManager->releasePairs();
        collisionManager->releaseContactConstraints();
        leftDynamicList(body);
        release(dynamicBodies, node);
    } else if (Node* inactive = find(inactiveBodies, body)) {
        release(inactiveBodies, inactive);
        remove(sleepingBodies, body);
    } else if (Node* fixed = find(staticBodies, body)) {
        collisionManager->releasePairs();
        collisionManager->releaseContactConstraints();
        release(staticBodies, fixed);
    }
    syncCounts();

    if (body->getType() == eHBodyType::FractureBody)
        removeFractureParts(body);
    return true;
}

bool PrivateWorld::enableBody(HardBody* body)
{
    if (!body)
        return false;
    // Out of the inactive list (and the sleeping list, its sub-list) first,
    // so that the body ends up in exactly one list.
    if (remove(inactiveBodies, body))
        remove(sleepingBodies, body);
    else if (!body->isStatic())
        remove(staticBodies, body);
    syncCounts();
    return addBody(body, 0);
}

bool PrivateWorld::disableBody(HardBody* body)
{
    if (!body)
        return false;

#if !ZYK_OLDER_LINE
    if (body->getType() == eHBodyType::ZykCrackerBody) {
        // A disabled cracker leaves the cracker list; enableBody brings it back.
        if (Node* node = find(crackerBodies, body)) {
            collisionManager->releasePairs();
            collisionManager->releaseContactConstraints();
            release(crackerBodies, node);
        }
        body->deActivate();
        return true;
    }
#endif

    // Looked up in both lists whatever its flag: the flag may have changed
    // since the body was listed.
    BodyList* from = &dynamicBodies;
    Node* node = find(dynamicBodies, body);
    if (!node) {
        from = &staticBodies;
        node = find(staticBodies, body);
    }
    if (!node)
        from = nullptr;

    // A sleeping body is already inactive; it only stops sleeping, so that
    // nothing wakes it but enableBody.
    remove(sleepingBodies, body);

    bool listed = true;
    if (!contains(inactiveBodies, body)) {
        if (from) {
            moveToFront(*from, node, inactiveBodies);
        } else {
            noteListed(body);
            listed = pushFront(inactiveBodies, body);
        }
    } else if (from) {
        release(*from, node);
    }
    takeOutOfPlay(body);
    syncCounts();
    return listed;
}

void PrivateWorld::moveBody(HardBody* body, bool dynamic)
{
    if (!body)
        return;
#if !ZYK_OLDER_LINE
    // Crackers stay in their own list.
    if (body->getType() == eHBodyType::ZykCrackerBody)
        return;
#endif

    if (dynamic) {
        body->disableStatic();
        Node* node = find(staticBodies, body);
        if (contains(dynamicBodies, body) || contains(inactiveBodies, body)) {
            if (node)
                release(staticBodies, node);
        } else {
            if (node) {
                moveInIndexOrder(staticBodies, node, dynamicBodies);
            } else {
                noteListed(body);
                if (!insertInIndexOrder(dynamicBodies, body)) {
                    syncCounts();
                    return;
                }
            }
            body->activate();
        }
    } else {
        body->enableStatic();
        BodyList* from = nullptr;
        Node* node = find(dynamicBodies, body);
        if (node)
            from = &dynamicBodies;
        else if ((node = find(inactiveBodies, body))) {
            from = &inactiveBodies;
            remove(sleepingBodies, body);
        }

        if (contains(staticBodies, body)) {
            if (from)
                release(*from, node);
        } else {
            makeRestingStatic(body);
            if (from) {
                moveInIndexOrder(*from, node, staticBodies);
            } else {
                noteListed(body);
                if (!insertInIndexOrder(staticBodies, body)) {
                    syncCounts();
                    return;
                }
            }
            body->activate();
        }
    }
    syncCounts();
}

void PrivateWorld::setBodyStatic(HardBody* body, FractureBody* owner)
{
    if (!body)
        return;
    body->enableStatic();
    removeBody(body, owner);
    addBody(body, 0);
    if (owner) {
        updateJointsOnStaticChange(body, true);
        reinitialiseOwner(owner);
    }
}

void PrivateWorld::setBodyDynamic(HardBody* body, FractureBody* owner)
{
    if (!body)
        return;
    body->disableStatic();
    removeBody(body, owner);
    addBody(body, 0);
    if (owner) {
        updateJointsOnStaticChange(body, false);
        reinitialiseOwner(owner);
    }
}

bool PrivateWorld::containsBody(HardBody* body)
{
    return contains(dynamicBodies, body) || contains(inactiveBodies, body) || contains(staticBodies, body);
}

HardBody* PrivateWorld::findBody(const char* name)
{
    if (!name)
        return nullptr;
    for (const BodyList* list : {&dynamicBodies, &inactiveBodies, &staticBodies}) {
        for (Node* node = list->sentinel->next; node; node = node->next) {
            if (std::strcmp(node->value->info.name, name) == 0)
                return node->value;
        }
    }
    return nullptr;
}

void PrivateWorld::resetBody(HardBody* body, FractureBody* owner)
{
    if (!body)
        return;
    if (body->getType() == eHBodyType::FractureBody) {
        removeBody(body, owner);
        body->applyInitialState();
        addBody(body, 0);
    } else {
        body->applyInitialState();
    }
}

bool PrivateWorld::addJoint(DynamicStress* joint, FractureBody* owner)
{
    if (!joint || !owner)
        return false;
    return addJointToOwner(joint, owner);
}

bool PrivateWorld::removeJoint(DynamicStress* joint, FractureBody* owner)
{
    if (!owner)
        return false;
    collisionManager->releasePairs();
    collisionManager->releaseContactConstraints();
    if (joint)
        removeJointFromOwner(joint, owner);
    return true;
}

int PrivateWorld::removeDynamicBodies()
{
    const int former = dynamicCount;
    dynamicBodies.clear();
    sleepingBodies.clear();
    inactiveBodies.clear();
    syncCounts();
    return former;
}

void PrivateWorld::deleteListed(BodyList& list)
{
    for (Node* node = list.sentinel->next; node; node = node->next)
        delete node->value;
    list.clear();
}

int PrivateWorld::deleteDynamicBodies()
{
    const int former = dynamicCount;
    // Sleeping bodies are also in the inactive list: deleted once, from there.
    sleepingBodies.clear();
    deleteListed(dynamicBodies);
    deleteListed(inactiveBodies);
    syncCounts();
    return former;
}

void PrivateWorld::removeAllBodies()
{
    removeDynamicBodies();
    staticBodies.clear();
#if !ZYK_OLDER_LINE
    crackerBodies.clear();
#endif
    syncCounts();
}

void PrivateWorld::deleteAllBodies()
{
    deleteDynamicBodies();
    deleteListed(staticBodies);
#if !ZYK_OLDER_LINE
    deleteListed(crackerBodies);
#endif
    syncCounts();
}

int PrivateWorld::getNumberOfObjects()
{
    int objects = bodyCount;
    for (const BodyList* list : {&dynamicBodies, &inactiveBodies, &staticBodies}) {
        for (Node* node = list->sentinel->next; node; node = node->next)
            objects += extraFragmentCount(node->value);
    }
    return objects;
}

void PrivateWorld::checkWorld()
{
    traceMessage(this, "static bodies: %d\n", staticCount);
    for (Node* node = staticBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        if (body->getType() == eHBodyType::FractureBody)
            traceFractureBody(body, false);
        else {
            const Mgc::MgcVector3& p = body->getDyn().position;
            traceMessage(this, " %s [%u] (%g, %g, %g)\n", body->info.name, body->info.index, p.x, p.y, p.z);
        }
    }
    traceMessage(this, "dynamic bodies: %d\n", dynamicCount);
    for (Node* node = dynamicBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        if (body->getType() == eHBodyType::FractureBody)
            traceFractureBody(body, true);
        else {
            const Mgc::MgcVector3& p = body->getDyn().position;
            traceMessage(this, " %s [%u] (%g, %g, %g)\n", body->info.name, body->info.index, p.x, p.y, p.z);
        }
    }
    traceMessage(this, "inactive bodies: %d\n", inactiveBodies.count);
    for (Node* node = inactiveBodies.sentinel->next; node; node = node->next)
        traceMessage(this, " %s [%u]\n", node->value->info.name, node->value->info.index);
}
