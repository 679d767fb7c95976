// The frame caches sized to the older solver's `cacheSize`: a cache that is
// not shorter than the size asked for is made again at that size, also in
// the middle of a simulated range.

#include "src/solver/zykSolverNode.h"

#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "src/solver/TimeCounts.h"

void zykSolverNode::sizeCaches(MDataBlock& block)
{
    if (block.inputValue(cacheActive).asBool()) {
        const int size = block.inputValue(cacheSize).asInt();
        const long long simulated = wholeUnits(lastSimulatedTime - MAnimControl::minTime());
        // Growing keeps the frames simulated so far.
        if (cacheLength < size && simulated > 0)
            resizeCaches(block, size);
        else
            allocateCaches(block, size);
    }
    deactivateCachedMode();
}
