#pragma once
// One Voronoi cell of a shatter, cut from a copy of the source mesh: the
// cell of seed K is the region of the mesh nearer to K than to any other seed,
// made by cutting with the bisecting plane of K and every other seed, nearest
// seed first (a far plane then usually finds the cell wholly on its kept
// side). A cell that is not convex may fall apart into parts; each part is
// a shard of its own.
//
// Header only, so that the shatter benchmark measures this very code without
// the host.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"

// The point compareDistanceToCentre measures from; one per process, set
// before every sort (so only one shatter may sort at a time).
inline Mgc::MgcVector3 gShatterReferencePoint;

// Quick-sort comparator of points (three doubles): 1 when the first lies
// farther from the reference point, -1 when nearer, 0 when equally far.
inline int compareDistanceToCentre(const void* a, const void* b)
{
    const double da = (*static_cast<const Mgc::MgcVector3*>(a) - gShatterReferencePoint).SquaredLength();
    const double db = (*static_cast<const Mgc::MgcVector3*>(b) - gShatterReferencePoint).SquaredLength();
    return da > db ? 1 : (da < db ? -1 : 0);
}

// Sorts the points by their distance to `centre` (standard quick sort: equal
// distances in no defined order).
inline void sortByDistanceTo(Mgc::MgcVector3* points, unsigned int count, const Mgc::MgcVector3& centre)
{
    if (points == nullptr || count < 2)
        return;
    gShatterReferencePoint = centre;
    std::qsort(points, count, sizeof(Mgc::MgcVector3), compareDistanceToCentre);
}

// Two seeds closer than this are one seed, and a bisecting plane whose
// normal (the difference of its seeds) is shorter is no plane: cutting by it
// would keep an arbitrary side.
inline constexpr double kShortestBisectorNormal = 1e-9;

// Removes every seed lying within kShortestBisectorNormal of an earlier one,
// keeping the order; returns the new count.
inline unsigned int removeDuplicateSeeds(Mgc::MgcVector3* seeds, unsigned int count)
{
    unsigned int kept = 0;
    for (unsigned int i = 0; i < count; ++i) {
        bool duplicate = false;
        for (unsigned int j = 0; j < kept && !duplicate; ++j)
            duplicate = (seeds[i] - seeds[j]).SquaredLength() < kShortestBisectorNormal * kShortestBisectorNormal;
        if (!duplicate)
            seeds[kept++] = seeds[i];
    }
    return kept;
}

// What cutting the cells cost: planes cut with, planes that left the cell
// whole, and planes skipped for want of a normal.
struct VoronoiCellCounts {
    std::uint64_t cuts = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t skipped = 0;
};

// Cuts `cell` (a copy of the source) down to the cell of `order[0]`, where
// `order` holds all `count` seeds sorted by distance to order[0]: the plane
// through the midpoint of order[0] and order[i] with the normal
// order[0] - order[i] keeps the half nearer to order[0]. False, the cell
// being dropped, when a cut leaves nothing (or fails).
inline bool cutVoronoiCell(ZYK_DFmesh* cell, const Mgc::MgcVector3* order, unsigned int count, bool byPieces,
                           VoronoiCellCounts* counts = nullptr)
{
    if (cell == nullptr)
        return false;
    const Mgc::MgcVector3& seed = order[0];
    for (unsigned int i = 1; i < count; ++i) {
        const Mgc::MgcVector3 normal = seed - order[i];
        if (normal.SquaredLength() < kShortestBisectorNormal * kShortestBisectorNormal) {
            if (counts != nullptr)
                ++counts->skipped;
            continue;
        }
        const int result = cutMeshByPlane(cell, normal, (seed + order[i]) * 0.5, byPieces);
        if (counts != nullptr) {
            ++counts->cuts;
            if (result == kCutKeptWhole)
                ++counts->unchanged;
        }
        if (result < 0)
            return false;
    }
    return true;
}

// Shard ids: the cell number n for a whole cell, j * 10000 + n for part j
// of a cell that fell apart, kept in 16 bits (so the value wraps past 65535).
inline constexpr unsigned int kShardIdStride = 10000;

inline std::uint16_t shardIdOf(unsigned int part, unsigned int cellNumber)
{
    return static_cast<std::uint16_t>(part * kShardIdStride + cellNumber);
}

// The shards of a finished cell numbered `cellNumber`, each with its shard
// id: the cell itself when it passes the convexity test or does not come
// apart (`ownsCell` false), otherwise its connected parts (`ownsCell` true:
// the caller destroys each entry).
struct CellShards {
    std::vector<ZYK_DFmesh*> shards;
    bool ownsCell = false;
};

inline CellShards shardsOfCell(ZYK_DFmesh* cell, unsigned int cellNumber)
{
    CellShards out;
    if (cell == nullptr)
        return out;
    if (!isMeshConvex(cell)) {
        ZYK_DFmesh** parts = nullptr;
        const int n = splitMeshPieces(cell, &parts);
        if (n > 1 && parts != nullptr) {
            out.ownsCell = true;
            for (int j = 0; j < n; ++j) {
                if (parts[j] == nullptr)
                    continue;
                parts[j]->shardId = shardIdOf(static_cast<unsigned int>(j), cellNumber);
                out.shards.push_back(parts[j]);
            }
            delete[] parts;
            return out;
        }
        if (parts != nullptr) {
            // Nested parts merged back into one: the cell stays whole.
            for (int j = 0; j < cell->numPieces; ++j)
                destroyDFMesh(&parts[j]);
            delete[] parts;
        }
    }
    cell->shardId = static_cast<std::uint16_t>(cellNumber);
    out.shards.push_back(cell);
    return out;
}

// Frees the separate parts of a cell that fell apart (not the cell itself).
inline void releaseCellShards(CellShards& shards)
{
    if (shards.ownsCell)
        for (ZYK_DFmesh*& part : shards.shards)
            destroyDFMesh(&part);
    shards.shards.clear();
}
