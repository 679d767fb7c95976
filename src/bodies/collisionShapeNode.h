#pragma once
// The collision-shape node ("zykCollisionShape"): the engine mesh built from a
// host mesh, and the shape type a rigid body is made with. Registered under
// its final name and id; its attributes and mesh are not part of this build
// yet.

#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MTypeId.h"

class collisionShapeNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;
};

// Node-removed message of "zykCollisionShape": frees the node's cached mesh.
void collisionShapeRemovedCallback(MObject& node, void* clientData);
