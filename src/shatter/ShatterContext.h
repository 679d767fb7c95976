#pragma once
// What the shatter of one mesh (shatterMesh) takes from, and leaves in, the
// shatter command that runs it. Both plug-in lines use it; each line's
// shatterMesh reads the settings its seeds need.

#include <cstdint>

#include "host/MArrays.h"
#include "host/MDagModifier.h"
#include "host/MObject.h"
#include "host/MString.h"

struct ShatterContext {
    // Settings of the seed generators.
    std::int32_t numCenters = 1;
    bool onCorners = false;  // centres only at sharp corners (the older line's "-onCorners")
    double width = 0.0;
    std::int32_t minRings = 1;  // ring counts as the generators take them (the flag value + 1)
    std::int32_t maxRings = 1;
    double minNoise = 0.0;
    double maxNoise = 0.0;
    // The command's ring count and noise: from its flags, and in the older
    // line the values drawn for the last mesh cut in the radial style.
    std::int32_t numRings = 1;
    double noise = 0.0;
    // The cut material, and its shading group when the command made it in
    // this run (empty: the material's name + "SG", or the group found
    // downstream of the mesh).
    MString cutMaterialName;
    MString cutShadingGroup;

    // State the command keeps for its undo and grouping.
    MStringArray uvSetNames;           // UV sets of the mesh being shattered
    MObjectArray shardObjects;         // transforms of every shard made
    MDagModifier* modifier = nullptr;  // makes the history nodes (owned by the command)
    MObject historyTransform;          // transform of the last history node made
};
