#include "src/bodies/rigidBodyNode.h"

const MTypeId rigidBodyNode::id(0x113A70);

void* rigidBodyNode::creator() { return new rigidBodyNode; }

MStatus rigidBodyNode::initialize() { return MS::kSuccess; }

void rigidBodyRemovedCallback(MObject&, void*) {}
