// The thread setting of the solver node.

#include "src/solver/zykSolverNode.h"

void zykSolverNode::applyThreadSetting(MDataBlock&)
{
    // The thread setting is kept with the scene; the collision work stays on
    // the host's thread.
}
