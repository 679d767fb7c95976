#pragma once
// The collision-shape node ("zykCollisionShape"): turns the host mesh wired
// into `inShape` (a mesh shape's world mesh) into the engine mesh a body node
// is made of, and carries the shape type that chooses the kind of engine body.
//
// The node keeps one engine mesh (world space). It is built with a new
// allocation when the trigger `ca_collisionShape` evaluates: at the first
// evaluation and whenever `type` or `flipCollisionSide(Mesh)` changed. That
// rebuild also makes the body node at the far end of `outCollisionShape`
// release its engine body, which the body node then makes again from the new
// mesh. While `animated(Mesh)` is on, each evaluation of `outCollisionShape`
// rewrites the mesh in place from the input. `outCollisionShape` carries no
// data, only the dependency: body nodes take the mesh through getMesh.
//
// The two mesh-only options `animated(Mesh)` and `flipCollisionSide(Mesh)`
// are switched off and locked whenever the parameters evaluate with a type
// other than Mesh, and unlocked with the type Mesh.

#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MTypeId.h"

class ZYKmesh;

class collisionShapeNode : public MPxNode {
public:
    // Values of `type` (there is no 5; the older line has no cracker).
    enum ShapeType { kNone = 0, kCapsule = 1, kConvexHull = 2, kMesh = 3, kAuto = 4, kCracker = 6 };

    collisionShapeNode() = default;
    ~collisionShapeNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    // The cached mesh after evaluating whatever of `outCollisionShape` and
    // `collisionShapeParam` is dirty; null when no mesh could be built or it
    // was released. The node keeps ownership.
    ZYKmesh* getMesh();
    // The value of `type` (0, 1, 2, 3, 4 or 6).
    int getShapeType() const;
    // Rewrites the cached mesh from the current input mesh, in place when
    // the input keeps its layout (a new mesh when none is cached).
    void updateMeshPoints();
    // Frees the cached mesh; body nodes call it once their body is made.
    void releaseMesh();
    // The cached mesh as it is, without evaluating anything.
    ZYKmesh* cachedMesh() const { return mesh; }

    // The three trigger computations and the mesh build of the data block's
    // inputs.
    void buildMesh(const MPlug& plug, MDataBlock& block, bool forceNew);
    void computeShapeParam(const MPlug& plug, MDataBlock& block);
    void computeOutShape(const MPlug& plug, MDataBlock& block);
    void computeCollisionShape(const MPlug& plug, MDataBlock& block);

    static MObject type, outCollisionShape, inShape, animatedMesh, flipCollisionSide, ca_collisionShape,
        collisionShapeParam;

private:
    // Printed when `outCollisionShape` leads to a node that holds no body.
    static constexpr const char* kNotABodyNodeText = "CollisionShapeNode connected to a non-rigid node!";

    // Tells the body node wired to `outCollisionShape` to release its
    // engine body (the mesh it was made of has changed).
    void releaseConnectedBody();
    // Releases the body of a node other than a rigid body (a cracker in the
    // newer line; collisionShapeNodeRelease.cpp); false when the node holds
    // no body this line knows.
    static bool releaseOtherBody(const MObject& node);

    ZYKmesh* mesh = nullptr;  // owned; world space

    friend void collisionShapeRemovedCallback(MObject& node, void* clientData);
};

// Node-removed message of "zykCollisionShape": frees the node's cached mesh.
void collisionShapeRemovedCallback(MObject& node, void* clientData);
