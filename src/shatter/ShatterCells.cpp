/*
 * Handles what surrounds a finished cell: the shading group for its cut faces, the shards made
 * from its parts, and the progress display. makeCellShards adds to the context's shard objects and
 * the caller's name list, while ShatterCellProgress keeps its own count of finished cells.
 */
#include "src/shatter/ShatterCells.h"

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MProgressWindow.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/ShardMesh.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSource.h"
#include "src/shatter/VoronoiCells.h"

namespace {

// The view is refreshed once per this many finished cells.
constexpr unsigned int kCellsPerRefresh = 64;
constexpr int kStatusTextLine = 467;
constexpr int kProgressLine = 468;

}  // namespace

MString cutShadingGroupOf(const ShatterContext& context, const MDagPath& meshPath, bool newCutMaterial)
{
    if (!context.cutShadingGroup.isEmpty())
        return context.cutShadingGroup;
    MString group = context.cutMaterialName + "SG";
    MString found;
    // The prefix match also finds a group whose name carries a number, so "cutSG" can become
    // "cutSG1".
    if (newCutMaterial && findNodeByNamePrefix(meshPath, group, found))
        group = found;
    return group;
}

unsigned int makeCellShards(ZYK_DFmesh* cell, unsigned int cellNumber, const ShatterSource& source,
                            ShatterContext& context, bool newCutMaterial, const MString& cutShadingGroup,
                            MStringArray& shardNames)
{
    unsigned int made = 0;
    CellShards shards = shardsOfCell(cell, cellNumber);
    for (ZYK_DFmesh* part : shards.shards) {
        // A shard whose UVs could not all be set is still made.
        if (createShardMesh(part, newCutMaterial, source.meshName, cutShadingGroup, source.sets, context.uvSetNames,
                            source.textures, context.shardObjects, shardNames) != MS::kFailure)
            ++made;
    }
    // Comes after the loop because createShardMesh still reads the parts.
    releaseCellShards(shards);
    return made;
}

ShatterCellProgress::ShatterCellProgress(int base) : m_view(M3dView::active3dView()), m_base(base) {}

void ShatterCellProgress::cellDone(unsigned int cell, unsigned int cells)
{
    // Integer division rounds down: cell 3 of 8 gives 300 / 8 = 37.
    const int percent = cells > 0 ? static_cast<int>(100u * cell / cells) : 0;
    // With 1000 cells ten share each percentage, so the window is updated once for them.
    if (percent > m_shown) {
        m_shown = percent;
        checkApiCall(MProgressWindow::setProgressStatus(MString("done..") + percent + " %"), kShatterSourceName,
                     kStatusTextLine);
        checkApiCall(MProgressWindow::setProgress(m_base + percent), kShatterSourceName, kProgressLine);
    }
    // The count starts at 1 and rises after this test, so the 64th call is the first to refresh.
    if (m_finished % kCellsPerRefresh == 0)
        m_view.refresh(false, false);
    ++m_finished;
}
