#pragma once
// How a body node (rigid body or cracker) reaches the nodes it is wired to:
// the collision-shape node feeding its collision input, the solver on its
// solver plug; and how it removes itself when it has no usable shape.

#include "host/MObject.h"
#include "host/MPlug.h"

class collisionShapeNode;
class zykSolverNode;

// The node at the far end of the plug's first connection (connections listed
// in both directions), or a null object when the plug is not connected.
MObject firstConnectedNode(const MPlug& plug);

// The collision-shape node at the far end of a body node's collision input.
// Null when the input is not connected, and null after printing
// `wrongNodeText` and a line end on standard output when another node type is
// connected there.
collisionShapeNode* connectedCollisionShape(const MPlug& collisionInput, const char* wrongNodeText);

// The solver node at the far end of a body node's solver plug, or null.
zykSolverNode* connectedSolver(const MPlug& solverPlug);

// Queues "delete " followed by the node's full DAG path, to run on idle: a
// body node without a usable collision shape removes itself.
void deleteNodeOnIdle(const MObject& node);
