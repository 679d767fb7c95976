// What the world needs of particular body kinds: the parts, joints and
// fragments of fracture bodies, and the mesh records of hull and
// triangle-mesh bodies.
//
// A fracture body stands in the world for its fragments (its joint bodies):
// while it is listed they are not, and when it leaves, they come back as
// single bodies. A split fracture body is replaced by its loose bodies and
// child fracture bodies.

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/Constants.h"
#include "geometry/math/TraceMessage.h"
#include "geometry/mesh/MeshWrapperQueries.h"

#include <vector>

namespace {

FractureBody* asFractureBody(HardBody* body)
{
    if (!body || body->getType() != eHBodyType::FractureBody)
        return nullptr;
    return static_cast<FractureBody*>(body);
}

// A snapshot of a body list: the world's add and remove calls below may
// change the fracture body's lists while they are walked.
std::vector<HardBody*> snapshot(const NodeList<HardBody*>& list)
{
    std::vector<HardBody*> bodies;
    bodies.reserve(static_cast<size_t>(list.count));
    for (auto* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

std::vector<FractureBody*> snapshot(const NodeList<FractureBody*>& list)
{
    std::vector<FractureBody*> bodies;
    bodies.reserve(static_cast<size_t>(list.count));
    for (auto* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// A missing end is a fixed world point, which never moves.
bool endIsStatic(const PrivateHardBody* end)
{
    return !end || end->isStatic();
}
}  // namespace

// A fracture body whose disconnected-body or child list is not empty: it has
// been split and is replaced by its parts.
bool PrivateWorld::isSplitFractureBody(HardBody* body)
{
    const FractureBody* fracture = asFractureBody(body);
    return fracture && fracture->isSplitted();
}

// Fracture body entering the world: its fragments (joint bodies) leave the
// world, its disconnected bodies are added one by one, and its disconnected
// list is emptied.
void PrivateWorld::addFractureParts(HardBody* body)
{
    FractureBody* fracture = asFractureBody(body);
    if (!fracture)
        return;
    for (HardBody* fragment : snapshot(fracture->jointBodies))
        removeBody(fragment, nullptr);
    for (HardBody* loose : snapshot(fracture->disconnectedBodies))
        addBody(loose, 0);
    fracture->removeDisconectBodies();
}

// Fracture body leaving the world: its child fracture bodies are removed
// (recursively), then its joint bodies are added back as single bodies.
void PrivateWorld::removeFractureParts(HardBody* body)
{
    FractureBody* fracture = asFractureBody(body);
    if (!fracture)
        return;
    for (FractureBody* child : snapshot(fracture->childFBodies)) {
        if (child != fracture)
            removeBody(child, nullptr);
    }
    for (HardBody* fragment : snapshot(fracture->jointBodies))
        addBody(fragment, 0);
}

// Split fracture body: enableBody for each disconnected body, activateBody
// for each child fracture body (whose own parts enter in turn when it is
// split too).
void PrivateWorld::activateFractureParts(HardBody* body)
{
    FractureBody* fracture = asFractureBody(body);
    if (!fracture)
        return;
    for (HardBody* loose : snapshot(fracture->disconnectedBodies))
        enableBody(loose);
    for (FractureBody* child : snapshot(fracture->childFBodies)) {
        if (child != fracture)
            activateBody(child);
    }
}

// A fracture body counts as its fragments: joint bodies minus one.
int PrivateWorld::extraFragmentCount(HardBody* body)
{
    const FractureBody* fracture = asFractureBody(body);
    return fracture ? static_cast<int>(fracture->getNJointBodies()) - 1 : 0;
}

// Joints of a fragment that turned static lose their break-by-force flag when
// both their ends are static; those of a fragment that turned dynamic get it
// back.
void PrivateWorld::updateJointBreakability(HardBody* body, bool makeStatic)
{
    PrivateHardBody* fragment = asFragment(body);
    if (!fragment)
        return;
    for (auto* node = fragment->joints.sentinel->next; node; node = node->next) {
        DynamicStress* joint = node->value;
        if (!joint)
            continue;
        if (!makeStatic)
            joint->enableBreakableByForce();
        else if (endIsStatic(joint->getCNode()) && endIsStatic(joint->getPNode()))
            joint->disableBreakableByForce();
    }
}

// The owner recomputes centre of mass, mass, box and inertia from its joint bodies.
void PrivateWorld::reinitialiseOwner(FractureBody* owner)
{
    if (asFractureBody(owner))
        owner->initFromJointBodies();
}

// The joint joins the owner's joints (in index order).
bool PrivateWorld::addJointToOwner(DynamicStress* joint, FractureBody* owner)
{
    if (asFractureBody(owner))
        owner->addJoint(joint);
    return true;
}

// The joint leaves the owner; each end body no longer among the owner's joint
// bodies is added to the world, unless a part the owner split into still
// holds it (that part moves it).
void PrivateWorld::removeJointFromOwner(DynamicStress* joint, FractureBody* owner)
{
    if (!asFractureBody(owner))
        return;
    PrivateHardBody* ends[2] = {joint->getCNode(), joint->getPNode()};
    owner->removeJoint(joint);
    for (PrivateHardBody* end : ends) {
        if (!end || owner->hasJointBody(end))
            continue;
        FractureBody* holder = end->getParent();
        if (holder && holder != owner && owner->holdsPart(holder) && holder->hasJointBody(end))
            continue;
        addBody(end, 0);
    }
}

void PrivateWorld::traceFractureBody(HardBody* body, bool withJoints)
{
    traceMessage(this, " fracture body %s [%u]\n", body->info.name, body->info.index);
    FractureBody* fracture = asFractureBody(body);
    if (!fracture)
        return;
    if (withJoints) {
        for (auto* node = fracture->activeJoints.sentinel->next; node; node = node->next) {
            const DynamicStress* joint = node->value;
            traceMessage(this, "  joint %s [%u] tolerance %g: %s - %s\n", joint->getName(), joint->getIndex(),
                         joint->get_break_tolerance(), joint->getPNode() ? joint->getPNode()->info.name : "(world)",
                         joint->getCNode() ? joint->getCNode()->info.name : "(world)");
        }
    }
    for (auto* node = fracture->jointBodies.sentinel->next; node; node = node->next) {
        const HardBody* part = node->value;
        const Mgc::MgcVector3& p = part->getDyn().position;
        traceMessage(this, "  connected %s [%u] (%g, %g, %g)\n", part->info.name, part->info.index, p.x, p.y, p.z);
    }
    for (auto* node = fracture->disconnectedBodies.sentinel->next; node; node = node->next) {
        const HardBody* part = node->value;
        traceMessage(this, "  disconnected %s [%u]\n", part->info.name, part->info.index);
    }
}

namespace {
BVmesh* meshRecordOf(HardBody* body)
{
    switch (body->getType()) {
    case eHBodyType::HullBody: return static_cast<HullBody*>(body)->bvMesh;
    case eHBodyType::TriMeshBody: return static_cast<TriMeshBody*>(body)->bvMesh;
    default: return nullptr;
    }
}
}  // namespace

// Hull and triangle-mesh bodies: the smallest gap between opposite-facing
// features of their mesh records, with the four feature ids (in the order of
// distanceSq_bvmesh2bvmesh) and the closest points. Any other pair: no
// distance, nothing filled.
double PrivateWorld::meshDistance(HardBody* a, HardBody* b, unsigned* id0, unsigned* id1, unsigned* id2, unsigned* id3,
                                  Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB)
{
    BVmesh* meshA = meshRecordOf(a);
    BVmesh* meshB = meshRecordOf(b);
    if (!meshA || !meshB)
        return zyk::kFloatMax;
    return distanceSq_bvmesh2bvmesh(meshA, meshB, id0, id1, id2, id3, pointA, pointB);
}
