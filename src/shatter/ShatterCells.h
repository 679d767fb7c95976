#pragma once
// Steps of cutting one source into cells that both lines share: the shading
// group of the cut faces, the shards of a finished cell, and the progress
// shown per cell.

#include "host/M3dView.h"
#include "host/MDagPath.h"
#include "host/MString.h"
#include "src/shatter/ShatterContext.h"

class ZYK_DFmesh;
struct ShatterSource;

// The shading group that cut faces go to: the one the command made in this
// run, else the cut material's name + "SG" (with a new cut material: the
// full name of the first node downstream of the mesh whose name begins
// with it, when there is one).
MString cutShadingGroupOf(const ShatterContext& context, const MDagPath& meshPath, bool newCutMaterial);

// Makes the shards of a finished cell numbered `cellNumber` (VoronoiCells.h:
// the cell itself, or its parts when it fell apart) with createShardMesh;
// a shard that cannot be made is skipped. Returns the number made. The cell
// itself stays the caller's.
unsigned int makeCellShards(ZYK_DFmesh* cell, unsigned int cellNumber, const ShatterSource& source,
                            ShatterContext& context, bool newCutMaterial, const MString& cutShadingGroup,
                            MStringArray& shardNames);

// The progress of the cells of one source: after a finished cell K of
// `cells`, the percentage p = 100 K / cells, shown ("done.." p " %", and
// the progress base + p) whenever it exceeds the largest shown so far
// (API errors reported as code lines 467 and 468); the active view is
// refreshed every 64 finished cells.
class ShatterCellProgress {
public:
    explicit ShatterCellProgress(int base);
    void cellDone(unsigned int cell, unsigned int cells);

private:
    M3dView m_view;
    int m_base;
    int m_shown = 0;
    unsigned int m_finished = 1;
};
