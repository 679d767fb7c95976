#pragma once
// Stamps of placements: a body takes a new one whenever its world mesh
// (world vertices, face normals and centre, and the description the
// centre-line test reads) may have changed, so that a reader that kept an
// answer worked out from a body's world mesh knows it still holds while
// the body's stamp is the one it kept.
//
// No two bodies ever hold the same stamp, in any world, on any thread: a
// body takes its stamps from blocks that the process hands out once each,
// so that a body made where a deleted one lay never takes a stamp the
// deleted body held. 0 is in no block; a body that has not been placed
// holds it.

#include <cstdint>

// Stamps in one block; blocks start at multiples of it.
inline constexpr uint64_t kPlacementStampBlock = uint64_t(1) << 32;

// The first stamp of a block no body has taken.
uint64_t freshPlacementStamp();

// The stamp that follows `stamp` for the body that holds it: the next of
// its block, or the first of a fresh block once the block is used up or
// when the body holds none.
inline uint64_t nextPlacementStamp(uint64_t stamp)
{
    const uint64_t next = stamp + 1;
    if (stamp == 0 || next % kPlacementStampBlock == 0) [[unlikely]]
        return freshPlacementStamp();
    return next;
}
