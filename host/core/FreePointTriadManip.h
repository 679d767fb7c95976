#pragma once

#include "host/MPlug.h"
#include "host/MPoint.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <memory>

namespace zykhost {

// A manipulator handle as the host keeps it: a record below its container
// (so that it has a DAG path), shown or hidden. Manipulators are not scene
// nodes: they are in no node list, never saved, and die with their
// container.
class ManipRecord : public NodeRecord {
public:
    bool visible = true;
};

// The free-point triad: a handle that moves a point freely in space. When
// it is bound to a point plug (a compound of three numbers), moving the
// handle writes the new position into the plug's three children.
class FreePointTriadManip : public ManipRecord {
public:
    // The node type all triads share (not in the type registry: the host
    // makes triads only for containers).
    static std::shared_ptr<NodeType> nodeType();

    MString pointName;
    MPoint point;
    MPlug pointPlug;  // null until connectToPointPlug

    MStatus connectToPointPlug(const MPlug& plug);
    // The host moves the handle: the point, then the bound plug.
    MStatus moveTo(const MPoint& to);
    // Recorded GL: the point, and three axis lines of unit length from it.
    void draw() const;
};

}  // namespace zykhost
