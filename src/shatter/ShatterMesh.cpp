/*
 * Cuts one mesh into the Voronoi cells of a set of seeds and turns the cells into shards. The
 * seeds come from the preview's point set when it holds points, and from the generators otherwise.
 * Duplicates are removed and the rest sorted, and that order then numbers the cells. Each cell is
 * cut from the same source mesh, using a second table sorted around its own seed. The history node
 * is written last, once at least one shard exists.
 */
#include "src/shatter/ShatterMesh.h"

#include <algorithm>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/M3dView.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MFnNurbsCurve.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MProgressWindow.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ShardMesh.h"
#include "src/shatter/ShatterCells.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterPointSet.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSeedCentres.h"
#include "src/shatter/ShatterSeedRequest.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/shatter/ShatterSource.h"
#include "src/shatter/VoronoiCells.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

namespace {

using Mgc::MgcVector3;

// Radial style: more seeds per ring than this raise the ring count.
constexpr unsigned int kMostSeedsPerRing = 300;

// Seeds of one shatter: the seed table and the previous points among them.
struct ShatterSeedTables {
    std::vector<MgcVector3> seeds;
    // Copies of the seeds taken over from the previous shatter, made before duplicates are
    // removed; empty when the generators made the seeds.
    std::vector<MgcVector3> previous;
};

MgcVector3 shatterPointOf(const MPoint& p)
{
    return MgcVector3(p.x, p.y, p.z);
}

// The preview locator's points, then its previous points, in world space.
void takePreviewSeeds(const ShatterPointSet& pointSet, ShatterSeedTables& tables)
{
    // Preview points have first claim on the room, so at the limit it is previous points that are
    // dropped first. Below it, 10 preview and 5 previous points give 15 seeds, the last 5 of them
    // also in previous.
    const unsigned int total = std::min(pointSet.points.length() + pointSet.previousPoints.length(), kMaxShatterSeeds);
    for (unsigned int i = 0; i < pointSet.points.length() && tables.seeds.size() < total; ++i)
        tables.seeds.push_back(shatterPointOf(pointSet.points[i] * pointSet.matrix));
    for (unsigned int i = 0; i < pointSet.previousPoints.length() && tables.seeds.size() < total; ++i) {
        const MgcVector3 p = shatterPointOf(pointSet.previousPoints[i] * pointSet.matrix);
        tables.seeds.push_back(p);
        tables.previous.push_back(p);
    }
}

// Seeds from the generators; false when they make none.
bool generateSeeds(const ShatterContext& context, const MDagPath& meshPath, ZYK_DFmesh* source, unsigned int shardCount,
                   unsigned int seed, const MFnNurbsCurve& curve, const ShatterPointSet& pointSet,
                   const MgcVector3& centre, ShatterSeedTables& tables)
{
    const unsigned int count = std::min(shardCount, kMaxShatterSeeds);
    std::vector<MgcVector3> table(kMaxShatterSeeds);
    zyk_shatter_params params = shatterSeedRequest(table.data(), kMaxShatterSeeds, count, pointSet.style, seed);
    params.center = centre;
    params.radialAxis = pointSet.radialAxis;
    params.numCenters = context.numCenters;
    params.width = std::max(context.width, kSmallestSeedWidth);
    params.numRings = context.maxRings;
    params.minNumRings = context.minRings;
    params.noise = context.maxNoise;
    params.minNoise = context.minNoise;

    std::vector<MgcVector3> path;
    if (params.style == kSeedStyleGaussian) {
        computeSeedCentres(kMaxSeedCentres, params.centers, seed, meshPath, source);
    } else if (params.style == kSeedStylePath) {
        sampleSeedPath(curve, path, params);
    } else if (params.style == kSeedStyleRings) {
        // A count below 1 must be turned away before the division: zero would divide by zero, and
        // a negative number would become a huge unsigned one.
        if (params.numRings < 1)
            return false;
        if (count / static_cast<unsigned int>(params.numRings) > kMostSeedsPerRing) {
            // For 1000 seeds in 2 rings, 500 per ring is over the limit, so the count becomes 1000
            // / 300 = 3. The division rounds down, which leaves about 333 per ring.
            params.numRings = static_cast<std::int32_t>(count / kMostSeedsPerRing);
            MGlobal::displayWarning("number of rings increased to prevent from too little fragments in dynamics");
        }
    }
    if (!params.generatePoints(source))
        return false;
    const unsigned int made = std::min(params.numPoints, kMaxShatterSeeds);
    tables.seeds.assign(table.begin(), table.begin() + made);
    return made > 0;
}

// Records the shatter in a new history node grouped later with the shards.
void makeHistoryNode(ShatterContext& context, const MDagPath& meshPath, bool newCutMaterial,
                     const ShatterPointSet& pointSet, const std::vector<MgcVector3>& seeds,
                     const std::vector<MgcVector3>& previous)
{
    if (context.modifier == nullptr)
        return;
    MStatus st;
    const MObject transform = context.modifier->createNode(voronoiNode::id, MObject::kNullObj, &st);
    context.historyTransform = transform;
    // The modifier only queues the new node until doIt runs; the shape under the transform can be
    // looked up after that.
    context.modifier->doIt();
    if (transform.isNull())
        return;
    MFnDagNode fn(transform);
    if (fn.childCount() == 0)
        return;
    const MObject child = fn.child(0);
    MFnDependencyNode node(child);
    auto* history = node.typeId() == voronoiNode::id ? dynamic_cast<voronoiNode*>(node.userNode()) : nullptr;
    if (history == nullptr)
        return;
    ShatterPointSet& record = history->pointSet();
    record.style = pointSet.style;
    record.cutMaterialName = newCutMaterial ? context.cutMaterialName : MString();
    record.numRings = pointSet.numRings;
    record.noise = pointSet.noise;
    history->setVoroPoints(seeds.data(), static_cast<unsigned int>(seeds.size()));
    history->assignNextIndex();
    if (!previous.empty())
        history->appendPreviousPoints(previous.data(), static_cast<unsigned int>(previous.size()));
    // The element of this path's own instance is used, so an instanced mesh is recorded where this
    // copy stands. The second doIt runs just the connection queued since the first.
    const MPlug worldMesh = MFnDependencyNode(meshPath.node()).findPlug("worldMesh");
    context.modifier->connect(worldMesh.elementByLogicalIndex(meshPath.instanceNumber()),
                              MPlug(child, voronoiNode::inShape));
    context.modifier->doIt();
}

}  // namespace

MStatus shatterMesh(ShatterContext& context, const MDagPath& meshPath, unsigned int shardCount, unsigned int seed,
                    const MFnNurbsCurve& curve, bool newCutMaterial, ShatterPointSet& pointSet,
                    MStringArray& shardNames)
{
    ShatterSource source;
    if (!readShatterSource(meshPath, context.uvSetNames, source))
        return MS::kFailure;

    ShatterSeedTables tables;
    bool seeded = true;
    if (pointSet.points.length() == 0)
        seeded = generateSeeds(context, meshPath, source.mesh, shardCount, seed, curve, pointSet, source.pivot, tables);
    else
        takePreviewSeeds(pointSet, tables);
    // Two seeds at one place would make a plane without a normal.
    tables.seeds.resize(removeDuplicateSeeds(tables.seeds.data(), static_cast<unsigned int>(tables.seeds.size())));
    // Counted after the duplicates are gone, so two seeds at one place count as one and fail here:
    // a single seed has no neighbour to cut against.
    const unsigned int count = static_cast<unsigned int>(tables.seeds.size());
    if (!seeded || count < 2)
        return MS::kFailure;

    std::vector<MgcVector3> order(count);
    const MString cutShadingGroup = cutShadingGroupOf(context, meshPath, newCutMaterial);
    const bool byPieces = meshHasPieces(source.mesh);
    ShatterCellProgress progress(MProgressWindow::progress());

    sortByDistanceTo(tables.seeds.data(), count, tables.seeds[0]);
    std::copy(tables.seeds.begin(), tables.seeds.end(), order.begin());

    unsigned int shardsMade = 0;
    SourceCopyReach copies;
    for (unsigned int k = 0; k < count; ++k) {
        // A cancel keeps the shards made so far, and the history is still written with the full
        // seed list; a cancel before the first shard ends in kFailure.
        if (MProgressWindow::isCancelled()) {
            MGlobal::displayInfo("Shatter interrupted!");
            break;
        }
        // Sorting the scratch table leaves the cell numbering in tables.seeds alone. It puts seed
        // k first and the others after it from near to far: for seeds at x = 0, 1 and 5 and k = 1
        // the order is 1, 0, 5, at distances 0, 1 and 4.
        sortByDistanceTo(order.data(), count, tables.seeds[k]);
        ZYK_DFmesh* cell = cutVoronoiCellOf(source.mesh, order.data(), count, byPieces, nullptr, &copies);
        if (cell != nullptr) {
            // The number follows the seed, not the shards made: if the second of three cells comes
            // back null, the others are still numbered 1 and 3.
            shardsMade += makeCellShards(cell, k + 1, source, context, newCutMaterial, cutShadingGroup, shardNames);
            progress.cellDone(k, count);
        }
        destroyDFMesh(&cell);
    }
    // The cutter's working room, sized for this mesh, goes with the last cell.
    releaseSpareClipper();

    // A mesh that gave no shard leaves no history: its source is shown again
    // and may be shattered anew.
    if (shardsMade == 0)
        return MS::kFailure;
    makeHistoryNode(context, meshPath, newCutMaterial, pointSet, tables.seeds, tables.previous);
    return MS::kSuccess;
}
