// The rewind of the older frame driver, at the first time of the playback
// range. In bake-cached mode the bodies take their cached start poses
// without a reset of the world.

#include "src/solver/zykSolverNode.h"

#include "geometry/math/TraceMessage.h"
#include "host/MAnimControl.h"
#include "host/MDataBlock.h"

void zykSolverNode::rewindToStart(MDataBlock& block, const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb,
                                  int n)
{
    traceMessage(this, "START SIMULATION ******************** \n");
    bool cached = block.inputValue(cachedMode).asBool();
    if (!prepareRewind(block, rb, fb, cached))
        return;
    const MTime tmin = MAnimControl::minTime();
    if (cached)
        applyStartCachedFrame(rb);
    else
        startRun(rb, cr, fb, tmin, n);
    previousTime = tmin;
}
