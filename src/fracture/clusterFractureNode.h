#pragma once
// The node type "ClusterZykNode": a cluster of fragments inside a fracture body. Registered under its
// final name and id; its attributes and behaviour are not part of this build
// yet.

#include "host/MPxNode.h"
#include "host/MTypeId.h"

class clusterFractureNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;
};
