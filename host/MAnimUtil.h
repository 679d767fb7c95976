#pragma once

#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MSelectionList.h"

// Whether something is animated: a plug is animated when an animation curve
// or a motion path drives it (directly, or drives one of its children or its
// parent); a node when any of its plugs is. With checkParents, a DAG path is
// also animated when any node above it on the path is. A selection list is
// animated when one of its items is: an item naming a plug of its node
// ("ball.tx") asks for that plug, any other item for its node.
class MAnimUtil {
public:
    static bool isAnimated(const MObject& node, bool checkParents = false, MStatus* status = nullptr);
    static bool isAnimated(const MDagPath& path, bool checkParents = false, MStatus* status = nullptr);
    static bool isAnimated(const MPlug& plug, bool checkParents = false, MStatus* status = nullptr);
    static bool isAnimated(const MSelectionList& list, bool checkParents = false, MStatus* status = nullptr);
};
