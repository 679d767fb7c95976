// The solver's reset: every body back at its start.

#include "src/solver/zykSolverNode.h"

#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/FrameBodyTests.h"

void zykSolverNode::resetSimulation(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb)
{
    if (activeWorld)
        activeWorld->clear();
    const MTime tmin = MAnimControl::minTime();
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]);
        if (!body || !body->isActive() || body->fractureNode)
            continue;
        body->resetTransformToRest();
        if (solverframe::hasStaticBody(*body) && body->passiveState() == 2)
            body->applyKeyedPose(tmin, true);
    }
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            fracture->resetToStartState();
    for (unsigned i = 0; i < cr.length(); ++i)
        if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i])) {
            cracker->resetToStart();
            cracker->updateBodyPose(tmin);
        }
}
