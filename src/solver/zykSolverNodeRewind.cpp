// The rewind of the frame driver, at the first time of the playback range.

#include "src/solver/zykSolverNode.h"

#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"

void zykSolverNode::rewindToStart(MDataBlock& block, const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb,
                                  int n)
{
    bool cached = block.inputValue(cachedMode).asBool();
    if (!prepareRewind(block, rb, fb, cached))
        return;
    const MTime tmin = MAnimControl::minTime();
    if (cached) {
        // Bake-cached mode: the bodies take their cached start poses.
        resetSimulation(rb, cr, fb);
        applyStartCachedFrame(rb);
        for (unsigned i = 0; i < cr.length(); ++i)
            if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i])) {
                cracker->resetToStart();
                cracker->updateBodyPose(tmin);
            }
    } else {
        startRun(rb, cr, fb, tmin, n);
    }
    previousTime = tmin;
}
