#include "src/fracture/FractureBodyNode.h"

const MTypeId FractureBodyNode::id(0x113A80);

void* FractureBodyNode::creator() { return new FractureBodyNode; }

MStatus FractureBodyNode::initialize() { return MS::kSuccess; }

void fractureBodyRemovedCallback(MObject&, void*) {}
