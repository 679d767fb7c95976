#include "engine/bodies/PlacementStamp.h"

#include <atomic>

namespace {

// The start of the next block to hand out. The first block starts past 0,
// so that 0 is never handed out.
std::atomic<uint64_t> nextBlock{kPlacementStampBlock};

}  // namespace

uint64_t freshPlacementStamp()
{
    return nextBlock.fetch_add(kPlacementStampBlock, std::memory_order_relaxed);
}
