#pragma once
// The node type "stressNode": one stress joint of a fracture body. Registered under its
// final name and id; its attributes and behaviour are not part of this build
// yet.

#include "host/MPxNode.h"
#include "host/MTypeId.h"

class SceneStress : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;
};
