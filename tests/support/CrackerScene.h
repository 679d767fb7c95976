#pragma once
// Crackers wired into the host scene the way the cracker command wires them:
// a "zykCracker" locator below the mesh's transform, a collision-shape node
// of type Cracker (6) fed by the mesh's world mesh and feeding the locator,
// and the solver's `crackers` wired to the locator's `solver`.

#include "support/RigidBodyScene.h"

#include "src/fracture/zykCrackerNode.h"

namespace plugintest {

struct CrackerScene {
    MObject transform;
    MObject mesh;
    MObject collision;
    MObject locator;
    zykCrackerNode* cracker = nullptr;
};

// Wires the mesh below `transform` as a cracker; nothing is evaluated.
inline CrackerScene wireCracker(const MObject& transform, const MObject& solver = MObject())
{
    CrackerScene s;
    s.transform = transform;
    s.mesh = meshBelow(transform);
    MString locator, collision;
    EXPECT_TRUE(MGlobal::executeCommand("createNode zykCracker -p " + nameOf(transform), locator));
    s.locator = nodeNamed(locator.asChar());
    if (!solver.isNull())
        run("connectAttr " + nameOf(solver) + ".crackers " + locator + ".solver");
    EXPECT_TRUE(MGlobal::executeCommand("createNode zykCollisionShape", collision));
    s.collision = nodeNamed(collision.asChar());
    run("connectAttr " + collision + ".outCollisionShape " + locator + ".inCollisionShape");
    MPlug(s.collision, collisionShapeNode::type).setValue(collisionShapeNode::kCracker);
    run("connectAttr " + nameOf(s.mesh) + ".worldMesh[0] " + collision + ".inShape");
    s.cracker = userNodeOf<zykCrackerNode>(s.locator);
    return s;
}

// A wired cracker whose body is built as the command builds it.
inline CrackerScene makeCracker(const MObject& transform, const MObject& solver = MObject())
{
    CrackerScene s = wireCracker(transform, solver);
    MPlug(s.locator, zykCrackerNode::usercommand).setValue(true);
    if (s.cracker)
        s.cracker->evaluateAll();
    return s;
}

}  // namespace plugintest
