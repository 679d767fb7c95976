#pragma once
// The host's dynamics fields acting on the simulated bodies.
//
// - nodeAddedCallback (the node-added message of every dependency node):
//   gives a new field node the connectable message attribute "zykfield" and
//   connects it at once to every body of the solver that takes field forces
//   (the command "zykConnectForceFields -connectAll" with the field's full
//   DAG path); a host rigid body made under a transform that holds a
//   plug-in rigid body is deleted on idle with an error.
// - zykSolverNode::applyForceFields (once per substep, after the world's
//   collision management and before its step; zykSolverNodeFields.cpp):
//   samples the fields at the bodies that take field forces and adds the
//   forces to the bodies' external forces.

#include "host/MObject.h"

// Whether the object is a dynamics field (one of the host's ten field types).
bool isFieldNode(const MObject& node);

// Node-added message of every dependency node.
void nodeAddedCallback(MObject& node, void* clientData);
