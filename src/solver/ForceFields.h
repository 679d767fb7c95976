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
//   collision management and before its step): samples every field of the
//   scene at every body that takes field forces and adds the forces, as
//   they are, to the bodies' external forces. The `fieldList` connections are
//   bookkeeping for the artist: every field acts on every such body.
//
// A free rigid body takes field forces when its node's copy of
// `affectForceFields` is on and its body is not static; a fragment of a
// fracture body takes them only through its fracture body, whose active,
// dynamic compound, loose bodies and split-off fracture bodies are sampled.
// Samples are in engine units: position and linear velocity of the body's
// current state, mass 1 / inverse mass.

#include "host/MObject.h"

// Whether the object is a dynamics field (one of the host's ten field types).
bool isFieldNode(const MObject& node);

// Node-added message of every dependency node.
void nodeAddedCallback(MObject& node, void* clientData);
