// The solver's reset: every body and cracker back at its start.

#include "src/solver/zykSolverNode.h"

#include "host/MAnimControl.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"

void zykSolverNode::resetSimulation(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb)
{
    resetBodiesToStart(rb, fb);
    const MTime tmin = MAnimControl::minTime();
    for (unsigned i = 0; i < cr.length(); ++i)
        if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i])) {
            cracker->resetToStart();
            cracker->updateBodyPose(tmin);
        }
}
