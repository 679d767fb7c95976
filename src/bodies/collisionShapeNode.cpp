#include "src/bodies/collisionShapeNode.h"

const MTypeId collisionShapeNode::id(0x113A50);

void* collisionShapeNode::creator() { return new collisionShapeNode; }

MStatus collisionShapeNode::initialize() { return MS::kSuccess; }

void collisionShapeRemovedCallback(MObject&, void*) {}
