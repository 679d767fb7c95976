#pragma once
// Rigid bodies wired into the host scene the way the creation command wires
// them: a collision-shape node fed by the mesh's world mesh, a rigid-body
// locator below the mesh's transform fed by the shape, and the solver's
// `rigidBodies` wired to the body's `solver`.

#include "support/PluginTestHost.h"

#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "support/HostTestMeshes.h"

namespace plugintest {

struct RigidBodyScene {
    MObject transform;
    MObject mesh;
    MObject collision;
    MObject rigid;
    collisionShapeNode* shape = nullptr;
    rigidBodyNode* body = nullptr;
};

inline MString nameOf(const MObject& node)
{
    return MFnDependencyNode(node).name();
}

inline void run(const MString& command)
{
    EXPECT_TRUE(MGlobal::executeCommand(command)) << command.asChar();
}

// The first mesh shape below the transform.
inline MObject meshBelow(const MObject& transform)
{
    const MFnDagNode fn(transform);
    for (unsigned i = 0; i < fn.childCount(); ++i)
        if (fn.child(i).hasFn(MFn::kMesh))
            return fn.child(i);
    return MObject();
}

// A unit cube "card" whose mesh lies away from its transform's pivot, under
// a transform turned (30, 40, 10) degrees, scaled by `scale` (such as
// "1 0 1", a flat axis) and moved to (2, 5, -1).
inline MObject turnedScaledCard(const char* scale)
{
    const MObject transform = zykhost::TestMeshes::cube("card");
    MFnMesh mesh(meshBelow(transform));
    MFloatPointArray points;
    mesh.getPoints(points);
    for (unsigned i = 0; i < points.length(); ++i)
        points[i] = MFloatPoint(points[i].x + 0.5f, points[i].y + 0.25f, points[i].z - 0.75f);
    mesh.setPoints(points);
    run("rotate 30 40 10 card");
    run(MString("scale ") + scale + " card");
    run("move 2 5 -1 card");
    return transform;
}

// Wires the mesh below `transform` as a rigid body with the collision shape
// type given (-1 keeps the default, Convex Hull); connected to the solver
// when one is given. Nothing is evaluated.
inline RigidBodyScene wireRigidBody(const MObject& transform, const MObject& solver = MObject(), int shapeType = -1)
{
    RigidBodyScene s;
    s.transform = transform;
    s.mesh = meshBelow(transform);
    MString collision, rigid;
    EXPECT_TRUE(MGlobal::executeCommand("createNode zykCollisionShape", collision));
    s.collision = nodeNamed(collision.asChar());
    if (shapeType >= 0)
        MPlug(s.collision, collisionShapeNode::type).setValue(shapeType);
    run("connectAttr " + nameOf(s.mesh) + ".worldMesh[0] " + collision + ".inShape");
    EXPECT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p " + nameOf(transform), rigid));
    s.rigid = nodeNamed(rigid.asChar());
    run("connectAttr " + collision + ".outCollisionShape " + rigid + ".inCollisionShape");
    if (!solver.isNull())
        run("connectAttr " + nameOf(solver) + ".rigidBodies " + rigid + ".solver");
    s.shape = userNodeOf<collisionShapeNode>(s.collision);
    s.body = userNodeOf<rigidBodyNode>(s.rigid);
    return s;
}

// A unit cube (or of the edge given) named `name`, moved to `at`, made a rigid
// body and evaluated (refresh), as the creation command leaves it.
inline RigidBodyScene makeCubeBody(const char* name, const MVector& at, const MObject& solver = MObject(),
                                   int shapeType = -1, double edge = 1.0)
{
    const MObject transform = zykhost::TestMeshes::cube(name, edge);
    run(MString("move ") + at.x + " " + at.y + " " + at.z + " " + name);
    RigidBodyScene s = wireRigidBody(transform, solver, shapeType);
    if (s.body)
        s.body->refresh();
    return s;
}

}  // namespace plugintest
