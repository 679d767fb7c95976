#include "src/shatter/ShatterLocatorNode.h"

const MTypeId ShatterLocatorNode::id(0x113A86);

void* ShatterLocatorNode::creator() { return new ShatterLocatorNode; }

MStatus ShatterLocatorNode::initialize() { return MS::kSuccess; }
