#include "src/fracture/clusterFractureNode.h"

const MTypeId clusterFractureNode::id(0x113A81);

void* clusterFractureNode::creator() { return new clusterFractureNode; }

MStatus clusterFractureNode::initialize() { return MS::kSuccess; }
