#pragma once
// The Voronoi shatter of one host mesh: seeds from the preview locator or
// the seed generators, one cell per seed cut from a copy of the mesh (see
// VoronoiCells.h), every part made a shard mesh (createShardMesh), and a
// shatter history node ("voronoiNode") recording the seeds.

#include <cstdint>

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "src/shatter/ShatterContext.h"

class MFnNurbsCurve;
struct ShatterPointSet;

// Seed tables hold this many points: generated seeds, or a preview
// locator's points and previous points together.
inline constexpr unsigned int kMaxShatterSeeds = 200;

// Shatters the mesh at `meshPath` into shards. Seeds: the point set's points
// and previous points (world space through its matrix) when it has points,
// else `shardCount` points from the generators by the point set's style
// (`curve` serves the path style). Duplicate seeds count once. Appends the
// names of the shard meshes to `shardNames` and their transforms to the
// context; when at least one shard was made, creates the history node
// through the context's modifier and keeps its transform.
//
// kFailure when the mesh cannot be read, no seeds can be made (or fewer than
// two distinct ones), or no shard was made (every cell dropped, or the user
// cancelled first): then no history node is left either. Success otherwise,
// also when some cells were dropped or the user cancelled later on.
MStatus shatterMesh(ShatterContext& context, const MDagPath& meshPath, unsigned int shardCount, unsigned int seed,
                    const MFnNurbsCurve& curve, bool newCutMaterial, ShatterPointSet& pointSet,
                    MStringArray& shardNames);
