#pragma once
// The shatter of one host mesh in the older line: seeds by the style the
// command asks for (the older generators), one cell per seed cut from a copy
// of the mesh by the bisecting planes against every other seed in table
// order, or, in the radial style, sectors cut between the first ring's
// seeds and then cells between the rings; every part made a shard mesh.
// The command makes the history node itself.

#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MStatus.h"
#include "src/shatter/ShatterContext.h"

class MFnNurbsCurve;
class ZYK_DFmesh;

// What the command asks of one mesh.
struct ShatterMeshRequest {
    unsigned int shardCount = 0;  // N; no more than the seed table holds
    unsigned int seed = 0;
    std::int16_t style = -1;  // "-shatterStyle" minus 1
    std::int16_t radialAxis = 0;
    bool newCutMaterial = false;
    bool severalObjects = false;  // filters the path's segments by the mesh
};

// Shatters the mesh at `meshPath` into shards, around seeds generated into
// `seeds` (the command's table, cleared first; at least shardCount long).
// `seedCount` receives the number of seeds used: N, the rings times the
// seeds per ring in the radial style, or the points the path or Gaussian
// generators produced. Appends the shard meshes' names to `shardNames` and
// their transforms to the context; the radial style leaves the ring count
// and noise it drew in the context.
//
// kFailure when the mesh cannot be read, its seeds cannot be made (the
// generator fails, or fewer than two seeds), or no shard was made (every
// cell dropped, or the user cancelled first). Success otherwise.
MStatus shatterMesh(ShatterContext& context, const MDagPath& meshPath, const ShatterMeshRequest& request,
                    const MFnNurbsCurve& curve, std::vector<Mgc::MgcVector3>& seeds, unsigned int& seedCount,
                    MStringArray& shardNames);
