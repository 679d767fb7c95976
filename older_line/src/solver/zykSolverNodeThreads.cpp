// The thread setting of the older solver node: "numThreads" above 1 gives
// the world's collision manager every processor, else one thread.

#include "src/solver/zykSolverNode.h"

#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MDataBlock.h"

void zykSolverNode::applyThreadSetting(MDataBlock& block)
{
    if (activeWorld) {
        if (block.inputValue(numThreads).asInt() > 1)
            activeWorld->useAllThreads();
        else
            activeWorld->useSingleThread();
    }
    deactivateCachedMode();
}
