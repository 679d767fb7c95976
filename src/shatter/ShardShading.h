#pragma once
// How a shard's faces go into shading sets. Cut faces go into the cut
// material's group the same way in both lines; without a new cut material
// the shard takes its source's sets, which each line assigns its own way
// (assignSourceShading, in ShardSourceShading.cpp).

#include <cstdint>
#include <vector>

#include "host/MArrays.h"
#include "host/MString.h"

// The set a face goes to when it is in none of the source's sets.
inline constexpr const char* kDefaultShadingGroup = "initialShadingGroup";

// " <shard>.f[<face>]": one face in a "sets" command.
MString shardFaceEntry(const MString& shard, unsigned int face);

// The name of the set of a face with shading index `index` in the source's
// sets; a face in no set, or with an index the list does not hold, goes to
// the default set.
MString shadingSetNameOf(const MObjectArray& sets, std::uint8_t index);

// Runs a composed command with display and undo recording off.
void runShardCommand(const MString& command);

// Puts the shard's faces into the source's shading sets (no new cut
// material): `setIndex` holds each face's shading index in `sets`.
void assignSourceShading(const MString& shard, const std::vector<std::uint8_t>& setIndex, const MObjectArray& sets);
