// The frame caches sized to the solver's `cacheSize`.

#include "src/solver/zykSolverNode.h"

#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "src/solver/TimeCounts.h"

void zykSolverNode::sizeCaches(MDataBlock& block)
{
    if (block.inputValue(cacheActive).asBool()) {
        const int size = block.inputValue(cacheSize).asInt();
        const long long simulated = wholeUnits(lastSimulatedTime - MAnimControl::minTime());
        if (cacheLength < size) {
            // Growing keeps the frames simulated so far.
            if (simulated > 0)
                resizeCaches(block, size);
            else
                allocateCaches(block, size);
        } else if (simulated == 0) {
            allocateCaches(block, size);
        }
    }
    deactivateCachedMode();
}
