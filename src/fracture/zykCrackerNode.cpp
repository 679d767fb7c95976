#include "src/fracture/zykCrackerNode.h"

const MTypeId zykCrackerNode::id(0x113A71);

void* zykCrackerNode::creator() { return new zykCrackerNode; }

MStatus zykCrackerNode::initialize() { return MS::kSuccess; }

void crackerRemovedCallback(MObject&, void*) {}
