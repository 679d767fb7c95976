#pragma once
// Fracture bodies wired into the host scene the way the fracture creation
// command wires them: unit-cube rigid bodies (optionally the shards of a
// shatter group with a history node of a given index), a fracture-body node
// whose `rigidBodies` feeds each body's `fracture`, the bodies' rest poses
// stored and the bodies locked, and the solver's `fractureBodies` feeding the
// node's `solver`. Nothing is built: the tests call buildFractureBody.

#include "support/RigidBodyScene.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "host/MAnimControl.h"
#include "host/MFnDagNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/shatter/voronoiNode.h"

#include <string>
#include <vector>

namespace plugintest {

// A shatter group: an empty group transform "<name>" and, below it, a
// holder transform whose only child is a shatter-history node of the given
// index. Returns the group.
inline MObject makeShatterGroup(const char* name, int index)
{
    MString group, holder, history;
    EXPECT_TRUE(MGlobal::executeCommand(MString("createNode transform -n ") + name, group));
    EXPECT_TRUE(MGlobal::executeCommand("createNode transform -p " + group, holder));
    EXPECT_TRUE(MGlobal::executeCommand("createNode voronoiNode -p " + holder, history));
    MPlug(nodeNamed(history.asChar()), voronoiNode::index).setValue(index);
    return nodeNamed(group.asChar());
}

// A unit cube body named `name` at `at`, below `group` when one is given,
// evaluated as the creation command leaves it.
inline RigidBodyScene makeFragment(const char* name, const MVector& at, const MObject& solver,
                                   const MObject& group = MObject())
{
    const MObject transform = zykhost::TestMeshes::cube(name);
    // The name given, or the one the host made unique.
    const MString given = nameOf(transform);
    if (!group.isNull())
        run("parent " + given + " " + nameOf(group));
    run(MString("move ") + at.x + " " + at.y + " " + at.z + " " + given);
    RigidBodyScene s = wireRigidBody(transform, solver);
    if (s.body)
        s.body->refresh();
    return s;
}

// Unit cube bodies "F1", "F2", ... at the centres; fragment i below
// groups[i] when given and not null.
inline std::vector<RigidBodyScene> makeFragments(const std::vector<MVector>& centres, const MObject& solver,
                                                 const std::vector<MObject>& groups = {})
{
    std::vector<RigidBodyScene> out;
    for (size_t i = 0; i < centres.size(); ++i)
        out.push_back(makeFragment(("F" + std::to_string(i + 1)).c_str(), centres[i], solver,
                                   i < groups.size() ? groups[i] : MObject()));
    return out;
}

// A new fracture-body node wired to the bodies and the solver; its
// distThreshold set to `distance`.
inline FractureBodyNode* wireFractureBody(const std::vector<RigidBodyScene>& bodies, const MObject& solver,
                                          double distance = 0.05, MObject* nodeOut = nullptr)
{
    MString name;
    EXPECT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    const MObject node = nodeNamed(name.asChar());
    if (nodeOut)
        *nodeOut = node;
    MPlug(node, FractureBodyNode::distThreshold).setValue(distance);
    for (const RigidBodyScene& body : bodies) {
        run("connectAttr " + name + ".rigidBodies " + nameOf(body.rigid) + ".fracture");
        body.body->storeRestPosition(MAnimControl::currentTime());
        body.body->setParamsLocked(true);
        MFnDependencyNode(body.rigid).setLocked(true);
    }
    if (!solver.isNull())
        run("connectAttr " + nameOf(solver) + ".fractureBodies " + name + ".solver");
    return userNodeOf<FractureBodyNode>(node);
}

// A stress node of its own, bound to nothing (its node object in `node` when
// given); null when it was not made.
inline SceneStress* makeStressNode(MObject* node = nullptr)
{
    MString name;
    EXPECT_TRUE(MGlobal::executeCommand("createNode stressNode", name));
    const MObject object = nodeNamed(name.asChar());
    if (node)
        *node = object;
    return userNodeOf<SceneStress>(object);
}

// The stress nodes the fracture-body node's `stresses` feeds, in order.
inline std::vector<SceneStress*> stressNodesOf(const MObject& fractureNode)
{
    std::vector<SceneStress*> out;
    MPlugArray fed;
    MPlug(fractureNode, FractureBodyNode::stresses).connectedTo(fed, false, true);
    for (unsigned i = 0; i < fed.length(); ++i)
        out.push_back(userNodeOf<SceneStress>(fed[i].node()));
    return out;
}

// The stress node on the fracture-body node's `stresses` whose joint joins
// the two engine bodies (either way round), or null.
inline SceneStress* stressNodeBetween(const MObject& fractureNode, const HardBody* a, const HardBody* b)
{
    for (SceneStress* s : stressNodesOf(fractureNode)) {
        if (!s || !s->joint)
            continue;
        const HardBody* c = s->joint->getCNode();
        const HardBody* p = s->joint->getPNode();
        if ((c == a && p == b) || (c == b && p == a))
            return s;
    }
    return nullptr;
}

// Whether `source` feeds the plug.
inline bool isFedBy(const MPlug& plug, const MPlug& source)
{
    MPlugArray sources;
    plug.connectedTo(sources, true, false);
    return sources.length() == 1 && sources[0] == source;
}

}  // namespace plugintest
