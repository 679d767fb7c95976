#pragma once
// The host's dynamics fields acting on the simulated bodies: the node-added
// message that marks new field nodes, and the solver's sampling of every
// field at every body once per substep (zykSolverNode::applyForceFields).
// Both are registered and called by this build; the marking and sampling
// themselves are not part of it yet.

#include "host/MObject.h"

// Node-added message of every dependency node.
void nodeAddedCallback(MObject& node, void* clientData);
