#include "src/solver/ForceFields.h"

#include "src/solver/zykSolverNode.h"

void nodeAddedCallback(MObject&, void*) {}

void zykSolverNode::applyForceFields(const MPlugArray&, const MPlugArray&, float) {}
