#pragma once

#include "host/MPxNode.h"

namespace zykhost {

// The scene's time node ("time1"): "outTime" answers the time of the
// context it is read in, so in the normal context the scene's current time
// and in a context at time t that t. Setting the current time dirties it,
// and with it everything animated.
class TimeNode : public MPxNode {
public:
    static MObject outTime;
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
};

// The first time node of the scene, or null.
MObject sceneTimeNode();

}  // namespace zykhost
