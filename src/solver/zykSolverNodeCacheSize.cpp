// The frame caches sized to the solver's `cacheSize`.

#include "src/solver/zykSolverNode.h"

#include "host/MAnimControl.h"
#include "host/MDataBlock.h"

void zykSolverNode::sizeCaches(MDataBlock& block)
{
    if (block.inputValue(cacheActive).asBool()) {
        const int size = block.inputValue(cacheSize).asInt();
        const int simulated = static_cast<int>((lastSimulatedTime - MAnimControl::minTime()).value());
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
