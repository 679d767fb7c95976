#pragma once

#include "host/MPoint.h"
#include "host/MPxNode.h"

#include <vector>

namespace zykhost {

// A NURBS curve shape of degree 1 (a polyline through its CVs). Its
// parameter runs from 0 at the first CV to numCVs - 1 at the last, one unit
// per span. "worldSpace" links it to the nodes that follow it.
class NurbsCurveNode : public MPxNode {
public:
    static MObject worldSpace;
    static void* creator();
    static MStatus initialize();
    std::vector<MPoint> cvs;
};

// A NURBS surface shape: present so that tools can meet (and refuse) one.
class NurbsSurfaceNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
};

// A motion path: "geometryPath" takes a curve's "worldSpace"; "uValue" is the
// curve parameter; "allCoordinates" the world point there. Attached to a
// transform it drives "translate" and links its "message" into the
// transform's "specifiedManipLocation".
class MotionPathNode : public MPxNode {
public:
    static MObject geometryPath, uValue, allCoordinates, message;
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
};

// Makes a motion path from the curve (shape or its transform) to the
// transform. Returns the motion-path node.
MObject attachToMotionPath(const MObject& curve, const MObject& transform, MStatus* status = nullptr);

// A history node known by its API type number only: mesh inputs
// "inputPolymesh" and "inMesh", output "output" (a copy of whichever input
// is connected), and a "matrix" input.
class HistoryNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
};

// The host's own rigid body (type name "rigidBody"), a shape with no behaviour.
class HostRigidBodyNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
};

}  // namespace zykhost
