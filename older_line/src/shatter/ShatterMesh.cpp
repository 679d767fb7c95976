#include "src/shatter/ShatterMesh.h"

#include <algorithm>

#include "geometry/math/MgcMath.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/FaceSubdivision.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/SeedStyles.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnNurbsCurve.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MProgressWindow.h"
#include "host/MPxCommand.h"
#include "src/shatter/ShatterCells.h"
#include "src/shatter/ShatterCentres.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/ShatterSeedCentres.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/shatter/ShatterSource.h"
#include "src/shatter/VoronoiCells.h"

namespace {

using Mgc::MgcVector3;

// Radial style: more seeds per ring than this raise the ring count.
constexpr unsigned int kMostSeedsPerRing = 300;
// The seeds spread at least this wide (single-precision values): the path
// and Gaussian styles, and the slab around the pivot.
const double kSmallestSeedWidth = static_cast<double>(0.01f);
const double kSmallestSlabWidth = static_cast<double>(0.1f);

// Uniform points made beside the clusters of the centres style: the share
// (16 - centres) / 100 of the seeds, in single precision.
unsigned int uniformSeedsBesideCentres(unsigned int count, int numCenters)
{
    const float share = static_cast<float>(kMaxSeedCentres - numCenters) / 100.0f;
    return static_cast<unsigned int>(static_cast<float>(count) * share);
}

// A record for the path and Gaussian generators: the fields they do not
// read zero.
zyk_shatter_params seedRecord(MgcVector3* table, unsigned int count, double width, unsigned int seed)
{
    zyk_shatter_params record;
    record.points = table;
    record.count = count;
    record.numPoints = 0;
    record.numPathPoints = 0;
    record.width = std::max(width, kSmallestSeedWidth);
    record.numRings = 0;
    record.numCenters = 0;
    record.noise = 0.0;
    record.radialAxis = 0;
    record.seed = seed;
    return record;
}

// The centres of the preview locators under the transform (elements 0 to
// numCenters - 1 of each one's "shatter_pos", as stored); false when there is
// none.
bool previewCentres(const MDagPath& transform, std::vector<MgcVector3>& centres)
{
    bool found = false;
    for (unsigned int c = 0; c < transform.childCount(); ++c) {
        MFnDependencyNode child(transform.child(c));
        if (child.typeId() != ShatterLocator::id)
            continue;
        MStatus st;
        const MPlug plug = child.findPlug("shatter_pos", false, &st);
        if (!st || plug.isNull())
            continue;
        const unsigned int n = std::min(plug.numElements(), static_cast<unsigned int>(centres.size()));
        for (unsigned int j = 0; j < n; ++j)
            centres[j] = readShatterCentre(plug, j);
        found = true;
    }
    return found;
}

// Seeds of the centres style: uniform points first, then Gaussian clusters
// around the centres (the preview locator's, or picked on the mesh).
bool centreSeeds(const ShatterContext& context, const MDagPath& meshPath, const ShatterSource& source,
                 const ShatterMeshRequest& request, MgcVector3* table, unsigned int& made)
{
    const int numCenters = std::clamp(context.numCenters, 1, kMaxSeedCentres);
    std::vector<MgcVector3> centres(static_cast<std::size_t>(numCenters));
    centres[0] = source.pivot;
    MgcVector3 centre = source.pivot;
    if (previewCentres(source.transform, centres))
        centre = centres[0];
    else
        computeSeedCentres(numCenters, centres.data(), request.seed, meshPath, source.mesh, context.onCorners);
    unsigned int uniform = 0;
    if (context.onCorners) {
        centre = centres[0];
    } else {
        uniform = uniformSeedsBesideCentres(request.shardCount, numCenters);
        if (!generateUniformPoints(source.mesh, table, uniform, request.seed != 0, 0))
            return false;
    }
    zyk_shatter_params record = seedRecord(table + uniform, request.shardCount - uniform, context.width, request.seed);
    record.centre = centre;
    record.numCenters = numCenters;
    for (int k = 0; k < numCenters; ++k)
        record.centres[k] = centres[k];
    const bool clustered = generateGaussianPoints(source.mesh, &record);
    made = uniform + record.numPoints;
    return clustered;
}

// Seeds of the radial style: rings about the pivot, their count and noise
// drawn from the command's ranges and left in the context.
bool ringSeeds(ShatterContext& context, const ShatterSource& source, const ShatterMeshRequest& request,
               MgcVector3* table, unsigned int& made, int& rings)
{
    const unsigned int count = request.shardCount;
    rings = context.minRings;
    if (context.minRings != context.maxRings)
        rings = static_cast<int>(
            Mgc::Math::IntervalRandom(static_cast<float>(context.minRings), static_cast<float>(context.maxRings), 0.0));
    if (rings < 1)
        return false;
    if (count / static_cast<unsigned int>(rings) > kMostSeedsPerRing) {
        rings = static_cast<int>(count / kMostSeedsPerRing);
        MPxCommand::displayWarning("number of rings increased to prevent from too little fragments in dynamics");
    }
    context.numRings = rings;
    double noise = context.minNoise;
    if (context.minNoise != context.maxNoise)
        noise = Mgc::Math::IntervalRandom(context.minNoise, context.maxNoise, 0.0);
    context.noise = noise;
    if (!generateRingPoints(source.mesh, rings, noise, request.radialAxis, &source.pivot, table, count, request.seed))
        return false;
    made = static_cast<unsigned int>(rings) * (count / static_cast<unsigned int>(rings));
    return true;
}

// Seeds of the path style: pulled toward the samples of the curve.
bool pathSeeds(const ShatterContext& context, const ShatterSource& source, const ShatterMeshRequest& request,
               const MFnNurbsCurve& curve, MgcVector3* table, unsigned int& made, bool& curveSampled)
{
    zyk_shatter_params record = seedRecord(table, request.shardCount, context.width, request.seed);
    std::vector<MgcVector3> path;
    sampleSeedPath(curve, path, record);
    curveSampled = record.pathPoints != nullptr;
    if (!curveSampled)
        return false;
    const bool pulled = generatePathPoints(source.mesh, &record, request.severalObjects);
    made = record.numPoints;
    return pulled;
}

// The seeds of the mesh by the request's style into `table` (cleared
// first); false when the generator fails. `rings` is set for the radial
// style.
bool generateSeeds(ShatterContext& context, const MDagPath& meshPath, const ShatterSource& source,
                   const ShatterMeshRequest& request, const MFnNurbsCurve& curve, std::vector<MgcVector3>& table,
                   unsigned int& made, int& rings)
{
    std::fill(table.begin(), table.end(), MgcVector3());
    made = 0;
    const unsigned int count = request.shardCount;
    if (count > table.size())
        return false;
    switch (request.style) {
    case kSeedStyleGaussian: return centreSeeds(context, meshPath, source, request, table.data(), made);
    case kSeedStyleRings: return ringSeeds(context, source, request, table.data(), made, rings);
    case kSeedStyleSlab: {
        const double width = context.width > kSmallestSlabWidth ? context.width : kSmallestSlabWidth;
        if (!generatePointsAroundPositions(source.mesh, table.data(), count, request.radialAxis, width, &source.pivot,
                                           request.seed))
            return false;
        made = count;
        return true;
    }
    case kSeedStylePath: {
        bool sampled = false;
        const bool pulled = pathSeeds(context, source, request, curve, table.data(), made, sampled);
        if (!sampled)
            MPxCommand::displayError("curve " + curve.name() + " is not defined");
        return pulled;
    }
    default:
        if (!generateUniformPoints(source.mesh, table.data(), count, request.seed != 0, 0))
            return false;
        made = count;
        return true;
    }
}

// `order` := seeds[at] followed by the other seeds of the list `members`
// (indices into `seeds`), in list order.
void orderFrom(const std::vector<MgcVector3>& seeds, const std::vector<unsigned int>& members, unsigned int at,
               std::vector<MgcVector3>& order)
{
    order.clear();
    order.push_back(seeds[members[at]]);
    for (unsigned int i = 0; i < members.size(); ++i)
        if (i != at)
            order.push_back(seeds[members[i]]);
}

// What every cell of one mesh needs.
struct CellCutting {
    ShatterContext& context;
    const ShatterSource& source;
    const ShatterMeshRequest& request;
    MString cutShadingGroup;
    bool byPieces;
    MStringArray& shardNames;

    // Cuts `from` (only read) down to the cell of order[0]; the shards of
    // the cell, numbered `id`, when something is left. -1 when nothing is.
    int cellShards(const ZYK_DFmesh* from, const std::vector<MgcVector3>& order, unsigned int id)
    {
        ZYK_DFmesh* cell = cutVoronoiCellOf(from, order.data(), static_cast<unsigned int>(order.size()), byPieces);
        int made = -1;
        if (cell != nullptr)
            made = static_cast<int>(
                makeCellShards(cell, id, source, context, request.newCutMaterial, cutShadingGroup, shardNames));
        destroyDFMesh(&cell);
        return made;
    }
};

bool cancelled()
{
    if (!MProgressWindow::isCancelled())
        return false;
    MGlobal::displayInfo("Shatter interrupted!");
    return true;
}

// One cell per seed, each cut against every other seed in table order.
unsigned int cutCells(CellCutting& cutting, const std::vector<MgcVector3>& seeds, unsigned int count)
{
    std::vector<unsigned int> all(count);
    for (unsigned int i = 0; i < count; ++i)
        all[i] = i;
    ShatterCellProgress progress(MProgressWindow::progress());
    std::vector<MgcVector3> order;
    unsigned int made = 0;
    for (unsigned int k = 0; k < count; ++k) {
        if (cancelled())
            break;
        orderFrom(seeds, all, k, order);
        const int shards = cutting.cellShards(cutting.source.mesh, order, k + 1);
        if (shards < 0)
            continue;
        made += static_cast<unsigned int>(shards);
        progress.cellDone(k, count);
    }
    return made;
}

// The radial style in two levels. Ring r's seeds sit at entries
// r perRing .. r perRing + perRing - 1, column K of every ring at offset K:
// column K's sector is cut against the other seeds of ring 0 (its faces from
// those cuts become inherited cut faces), then each ring's cell of the
// sector against the column's seeds of the other rings.
unsigned int cutRadialCells(CellCutting& cutting, const std::vector<MgcVector3>& seeds, unsigned int rings,
                            unsigned int perRing)
{
    ShatterCellProgress progress(0);
    std::vector<unsigned int> firstRing(perRing), column(rings);
    for (unsigned int i = 0; i < perRing; ++i)
        firstRing[i] = i;
    std::vector<MgcVector3> order;
    unsigned int id = 0;
    unsigned int made = 0;
    for (unsigned int k = 0; k < perRing; ++k) {
        if (cancelled())
            break;
        ++id;
        // A sector needs at least one cut.
        if (perRing < 2)
            continue;
        ZYK_DFmesh* sector = copyDFMesh(cutting.source.mesh);
        orderFrom(seeds, firstRing, k, order);
        if (sector == nullptr ||
            !cutVoronoiCell(sector, order.data(), static_cast<unsigned int>(order.size()), cutting.byPieces)) {
            destroyDFMesh(&sector);
            continue;
        }
        replaceFaceFlag(sector, kFaceFlagCap, kFaceFlagHostCutFace);
        for (unsigned int r = 0; r < rings; ++r)
            column[r] = k + r * perRing;
        for (unsigned int r = 0; r < rings; ++r) {
            ++id;
            orderFrom(seeds, column, r, order);
            const int shards = cutting.cellShards(sector, order, id);
            if (shards < 0)
                continue;
            made += static_cast<unsigned int>(shards);
            progress.cellDone(k, perRing);
        }
        destroyDFMesh(&sector);
    }
    return made;
}

}  // namespace

MStatus shatterMesh(ShatterContext& context, const MDagPath& meshPath, const ShatterMeshRequest& request,
                    const MFnNurbsCurve& curve, std::vector<Mgc::MgcVector3>& seeds, unsigned int& seedCount,
                    MStringArray& shardNames)
{
    seedCount = 0;
    ShatterSource source;
    if (!readShatterSource(meshPath, context.uvSetNames, source))
        return MS::kFailure;

    int rings = 0;
    unsigned int count = 0;
    if (!generateSeeds(context, meshPath, source, request, curve, seeds, count, rings))
        return MS::kFailure;
    const bool radial = request.style == kSeedStyleRings;
    // Two seeds at one place would make a plane without a normal. The radial
    // style keeps its layout of rings and columns; its cuts skip such planes.
    if (!radial)
        count = removeDuplicateSeeds(seeds.data(), count);
    seedCount = count;
    // A cell needs at least one cut.
    if (count < 2)
        return MS::kFailure;

    CellCutting cutting{context,
                        source,
                        request,
                        cutShadingGroupOf(context, meshPath, request.newCutMaterial),
                        meshHasPieces(source.mesh),
                        shardNames};
    const unsigned int made = radial ? cutRadialCells(cutting, seeds, static_cast<unsigned int>(rings),
                                                      count / static_cast<unsigned int>(rings))
                                     : cutCells(cutting, seeds, count);
    return made > 0 ? MS::kSuccess : MS::kFailure;
}
