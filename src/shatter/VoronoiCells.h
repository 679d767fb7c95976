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

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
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

// A point's squared distance to the reference point as the bit pattern of
// the number, with the point's place in the input.
struct DistanceKey {
    std::uint64_t distance;
    unsigned int index;
};

// The radix passes of sortDistanceKeys: keys[0, count) ordered by the
// three highest bytes of their distances, equal ones in their input order.
inline void radixSortDistanceKeysByHighBytes(DistanceKey* keys, DistanceKey* scratch, unsigned int count)
{
    constexpr unsigned int kRadixBytes = 3;
    constexpr unsigned int kLowestShift = 8 * (sizeof(std::uint64_t) - kRadixBytes);
    std::uint32_t places[kRadixBytes][256] = {};
    for (unsigned int i = 0; i < count; ++i)
        for (unsigned int b = 0; b < kRadixBytes; ++b)
            ++places[b][(keys[i].distance >> (kLowestShift + 8 * b)) & 0xFFu];
    DistanceKey* from = keys;
    DistanceKey* to = scratch;
    for (unsigned int b = 0; b < kRadixBytes; ++b) {
        std::uint32_t* place = places[b];
        const unsigned int shift = kLowestShift + 8 * b;
        if (count == 0 || place[(from[0].distance >> shift) & 0xFFu] == count)
            continue;
        std::uint32_t next = 0;
        for (unsigned int v = 0; v < 256; ++v) {
            const std::uint32_t n = place[v];
            place[v] = next;
            next += n;
        }
        for (unsigned int i = 0; i < count; ++i)
            to[place[(from[i].distance >> shift) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys)
        std::copy(from, from + count, keys);
}

// Sorts keys[0, count) by distance, equal distances in their input order
// (`scratch` holds count keys). First a radix sort by the three highest
// bytes of the distances' bit patterns (sign, exponent and the leading
// mantissa bits), a byte a pass from the lowest of them, each pass keeping
// the order of keys whose byte is equal (a byte that every key shares is
// passed over); then an insertion sort by the whole pattern, which moves
// only the few keys that agree in those bytes. Neither step branches on how
// two keys compare but for those few, so the seeds' order cannot make the
// sort guess wrong often. A few keys take the insertion sort alone: the
// radix tables would cost them more than the guesses.
inline void sortDistanceKeys(DistanceKey* keys, DistanceKey* scratch, unsigned int count)
{
    constexpr unsigned int kInsertionSortOnly = 64;
    if (count > kInsertionSortOnly)
        radixSortDistanceKeysByHighBytes(keys, scratch, count);
    for (unsigned int i = 1; i < count; ++i) {
        if (!(keys[i].distance < keys[i - 1].distance))
            continue;
        const DistanceKey moved = keys[i];
        unsigned int j = i;
        for (; j > 0 && moved.distance < keys[j - 1].distance; --j)
            keys[j] = keys[j - 1];
        keys[j] = moved;
    }
}

// Sorts the points by their distance to `centre` (standard quick sort: equal
// distances in no defined order). The C library's sort here is a stable merge
// sort, so with every distance a number the order is the one stable order of
// compareDistanceToCentre: the squared distances, each computed once as the
// comparator computes it, ranked with equal ones in their input order.
// Distances that are not numbers (which no order can rank) go to the
// library's sort.
// (A squared length is never negative, nor negative zero: the bit patterns of
// these numbers rank as the numbers do, and are equal only when they are.)
inline void sortByDistanceTo(Mgc::MgcVector3* points, unsigned int count, const Mgc::MgcVector3& centre)
{
    if (points == nullptr || count < 2)
        return;
    gShatterReferencePoint = centre;
    thread_local std::vector<DistanceKey> keyed;
    thread_local std::vector<DistanceKey> scratch;
    thread_local std::vector<Mgc::MgcVector3> input;
    keyed.resize(count);
    scratch.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        const double d = (points[i] - gShatterReferencePoint).SquaredLength();
        if (std::isnan(d)) {
            std::qsort(points, count, sizeof(Mgc::MgcVector3), compareDistanceToCentre);
            return;
        }
        keyed[i] = {std::bit_cast<std::uint64_t>(d), i};
    }
    input.assign(points, points + count);
    sortDistanceKeys(keyed.data(), scratch.data(), count);
    for (unsigned int i = 0; i < count; ++i)
        points[i] = input[keyed[i].index];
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
// whole, planes skipped for want of a normal, and planes passed over because
// they could not reach the cell (each of which the cut would have left whole).
struct VoronoiCellCounts {
    std::uint64_t cuts = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t skipped = 0;
    std::uint64_t unreached = 0;
};

// A plane cut leaves the mesh untouched when no vertex lies 1e-5 or more (in
// the cutter's working units) below the plane. A plane is passed over only
// when every world vertex lies above it by more than this many times the size
// of the coordinates involved: the cutter's rounding (a few units in the last
// place of those coordinates, times its working scale, which scales the
// distances alike) can then never bring a vertex below it, at any scale.
inline constexpr double kUnreachedMargin = 1e-12;

// What the cell's plane test needs of it: the largest distance of a world
// vertex from the cell's seed, the largest world coordinate magnitude, and
// whether planes may be passed over at all: only for a cell cut as one mesh
// (a mesh cut part by part is rebuilt from its parts even when every part is
// kept), with faces, finite world vertices and every corner
// naming a vertex (the cutter refuses anything else).
struct CellReach {
    double radius = 0.0;
    double magnitude = 0.0;
    bool usable = false;
};

inline double largestMagnitude(const Mgc::MgcVector3& v)
{
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

// The reach of `cell` about `seed`, the mesh counting `numPieces` connected
// parts (a copy of it counts 0). `cornersInRange`: the cut that made the
// cell found every corner naming a vertex (as cutCheckedMeshByPlane and
// cutCopyByPlane report it), so they are not checked again.
inline CellReach reachOfCell(const ZYK_DFmesh& cell, const Mgc::MgcVector3& seed, bool byPieces, std::int32_t numPieces,
                             bool cornersInRange = false)
{
    CellReach reach;
    if (byPieces || numPieces > 1 || cell.numFaces == 0 || cell.faces == nullptr || cell.numVertices == 0 ||
        cell.worldVertices == nullptr)
        return reach;
    const std::uint32_t checkedFaces = cornersInRange ? 0 : cell.numFaces;
    for (std::uint32_t f = 0; f < checkedFaces; ++f) {
        const DFmeshFace& face = cell.faces[f];
        if (face.numVertices > 0 && face.vertexIndices == nullptr)
            return reach;
        for (std::uint32_t k = 0; k < face.numVertices; ++k)
            if (face.vertexIndices[k] >= cell.numVertices)
                return reach;
    }
    double r2 = 0.0;
    for (std::uint32_t v = 0; v < cell.numVertices; ++v) {
        const Mgc::MgcVector3& p = cell.worldVertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return reach;
        r2 = std::max(r2, (p - seed).SquaredLength());
        reach.magnitude = std::max(reach.magnitude, largestMagnitude(p));
    }
    reach.radius = std::sqrt(r2);
    reach.usable = true;
    return reach;
}

// The reach of `cell` about `seed` with the parts it counts.
inline CellReach reachOfCell(const ZYK_DFmesh& cell, const Mgc::MgcVector3& seed, bool byPieces,
                             bool cornersInRange = false)
{
    return reachOfCell(cell, seed, byPieces, cell.numPieces, cornersInRange);
}

// What reachOfCell finds of a fresh copy of a source apart from the seed's
// radius: whether planes may be passed over, and the largest coordinate
// magnitude. Every copy of one source holds the same faces and vertices (a
// copy is deterministic), so this is found on the first copy a shatter cuts
// and reused for every later copy of that source, as is the cutter's working
// scale of a cut straight from it (cutCopyByPlane).
struct SourceCopyReach {
    bool known = false;
    bool usable = false;
    double magnitude = 0.0;
    SourceScale scale;
};

// reachOfCell of `cell`, a fresh copy of the source `copies` was made for
// (or is about to be made for), or that source itself (a copy counts no
// pieces): the same result, with the faces checked and the magnitude found
// once per source.
inline CellReach reachOfSourceCopy(const ZYK_DFmesh& cell, const Mgc::MgcVector3& seed, bool byPieces,
                                   SourceCopyReach& copies)
{
    if (!copies.known) {
        const CellReach reach = reachOfCell(cell, seed, byPieces, 0);
        copies.known = true;
        copies.usable = reach.usable;
        copies.magnitude = reach.magnitude;
        return reach;
    }
    CellReach reach;
    if (!copies.usable)
        return reach;
    double r2 = 0.0;
    for (std::uint32_t v = 0; v < cell.numVertices; ++v)
        r2 = std::max(r2, (cell.worldVertices[v] - seed).SquaredLength());
    reach.radius = std::sqrt(r2);
    reach.magnitude = copies.magnitude;
    reach.usable = true;
    return reach;
}

// True when the bisecting plane of `seed` and `other` (normal seed - other,
// through `midpoint`) certainly has the whole cell on its kept side. First
// the cheap test: the other seed lies farther than twice the cell's radius
// about its seed, so every vertex is at least half their distance less the
// radius above the plane; else every vertex is tested.
inline bool planeMissesCell(const ZYK_DFmesh& cell, const CellReach& reach, const Mgc::MgcVector3& seed,
                            const Mgc::MgcVector3& other, const Mgc::MgcVector3& normal,
                            const Mgc::MgcVector3& midpoint)
{
    if (!reach.usable)
        return false;
    const double size = reach.magnitude + largestMagnitude(seed) + largestMagnitude(other);
    const double margin = kUnreachedMargin * size;
    const double gap = normal.Length();
    if (!(gap > 0.0) || !std::isfinite(size))
        return false;
    if (0.5 * gap - reach.radius > margin)
        return true;
    const Mgc::MgcVector3 n = normal / gap;
    for (std::uint32_t v = 0; v < cell.numVertices; ++v)
        if (!(n.Dot(cell.worldVertices[v] - midpoint) > margin))
            return false;
    return true;
}

// The largest coordinate magnitude of order[first, count); infinite when
// any coordinate is not a finite number.
inline double largestSeedMagnitude(const Mgc::MgcVector3* order, unsigned int first, unsigned int count)
{
    double largest = 0.0;
    for (unsigned int i = first; i < count; ++i) {
        const Mgc::MgcVector3& p = order[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return std::numeric_limits<double>::infinity();
        largest = std::max(largest, largestMagnitude(p));
    }
    return largest;
}

// True when planeMissesCell's first test passes for the bisecting plane of
// `seed` and a seed at `normal` from it with the margin of any other seed
// whose coordinates are at most `otherMagnitude` in size. Every step of that
// test is monotone (a correctly rounded square root, sums and products of
// non-negative terms), so every plane of a seed at least as far from `seed`
// (squared distance, as SquaredLength gives it) then misses the cell too,
// whichever of those seeds it is.
inline bool planeMissesCellFromAnySeed(const CellReach& reach, const Mgc::MgcVector3& seed, double otherMagnitude,
                                       const Mgc::MgcVector3& normal)
{
    if (!reach.usable || !std::isfinite(otherMagnitude))
        return false;
    const double size = reach.magnitude + largestMagnitude(seed) + otherMagnitude;
    const double gap = normal.Length();
    if (!(gap > 0.0) || !std::isfinite(size))
        return false;
    return 0.5 * gap - reach.radius > kUnreachedMargin * size;
}

// What a cut that keeps the whole mesh leaves on it, done for the planes
// passed over: every face alive (the cutter's load) and room for an edge
// entry per corner, the face's edge count cleared first (the adjacency the
// cut builds; the entries themselves are remade by every later user).
inline void markKeptWhole(ZYK_DFmesh& cell)
{
    for (std::uint32_t f = 0; f < cell.numFaces; ++f) {
        DFmeshFace& face = cell.faces[f];
        const std::uint32_t n = face.vertexIndices != nullptr ? face.numVertices : 0;
        if (n > 0) {
            face.numEdges = 0;
            if (face.edges == nullptr || face.edgeCapacity < n)
                face.reserve(static_cast<int>(std::max(n, face.indexCapacity)),
                             face.numUVSets == 0 ? 1 : face.numUVSets);
        }
        face.alive = 1;
    }
}

// True, counted as skipped, when a bisecting plane's normal is too short to
// be one.
inline bool bisectorSkipped(const Mgc::MgcVector3& normal, VoronoiCellCounts* counts)
{
    if (!(normal.SquaredLength() < kShortestBisectorNormal * kShortestBisectorNormal))
        return false;
    if (counts != nullptr)
        ++counts->skipped;
    return true;
}

// The cuts of cutVoronoiCell from plane `first` of `order` on, `reach`
// being the cell's as it stands.
inline bool cutCellFromPlane(ZYK_DFmesh* cell, const Mgc::MgcVector3* order, unsigned int first, unsigned int count,
                             bool byPieces, VoronoiCellCounts* counts, CellReach reach)
{
    const Mgc::MgcVector3& seed = order[0];
    // Planes passed over since the last cut: their traces are laid on the
    // cell before the next cut or at the end, as the cuts would have left them.
    bool passedOver = false;
    const double otherMagnitude = largestSeedMagnitude(order, first, count);
    // Squared seed distance from which on every plane misses the cell as
    // it stands (infinite until a plane shows it).
    double missedFrom = std::numeric_limits<double>::infinity();
    for (unsigned int i = first; i < count; ++i) {
        const Mgc::MgcVector3 normal = seed - order[i];
        if (bisectorSkipped(normal, counts))
            continue;
        const double distanceSq = normal.SquaredLength();
        // (Only a plane that missed sets the threshold: an infinite distance
        // must not pass the infinite start.)
        bool misses = std::isfinite(missedFrom) && distanceSq >= missedFrom;
        // (Only a plane not passed over yet needs its point.)
        Mgc::MgcVector3 midpoint;
        if (!misses) {
            midpoint = (seed + order[i]) * 0.5;
            if (planeMissesCell(*cell, reach, seed, order[i], normal, midpoint)) {
                misses = true;
                if (planeMissesCellFromAnySeed(reach, seed, otherMagnitude, normal))
                    missedFrom = distanceSq;
            }
        }
        if (misses) {
            passedOver = true;
            if (counts != nullptr)
                ++counts->unreached;
            continue;
        }
        if (passedOver) {
            markKeptWhole(*cell);
            passedOver = false;
        }
        // A usable reach has found every corner naming a vertex, and the
        // corners stay as they are until the next cut that changes the cell.
        bool cornersInRange = false;
        const int result = reach.usable ? cutCheckedMeshByPlane(cell, normal, midpoint, &cornersInRange)
                                        : cutMeshByPlane(cell, normal, midpoint, byPieces);
        if (counts != nullptr) {
            ++counts->cuts;
            if (result == kCutKeptWhole)
                ++counts->unchanged;
        }
        if (result < 0)
            return false;
        if (result != kCutKeptWhole) {
            reach = reachOfCell(*cell, seed, byPieces, cornersInRange);
            missedFrom = std::numeric_limits<double>::infinity();
        }
    }
    if (passedOver)
        markKeptWhole(*cell);
    return true;
}

// Cuts `cell` (a copy of the source) down to the cell of `order[0]`, where
// `order` holds all `count` seeds sorted by distance to order[0]: the plane
// through the midpoint of order[0] and order[i] with the normal
// order[0] - order[i] keeps the half nearer to order[0]. False, the cell
// being dropped, when a cut leaves nothing (or fails). A caller that cuts
// many fresh copies of one source (copyDFMesh) may pass one `copies` for all
// of them: the same cells, with less checking.
inline bool cutVoronoiCell(ZYK_DFmesh* cell, const Mgc::MgcVector3* order, unsigned int count, bool byPieces,
                           VoronoiCellCounts* counts = nullptr, SourceCopyReach* copies = nullptr)
{
    if (cell == nullptr)
        return false;
    const Mgc::MgcVector3& seed = order[0];
    const CellReach reach =
        copies != nullptr ? reachOfSourceCopy(*cell, seed, byPieces, *copies) : reachOfCell(*cell, seed, byPieces);
    return cutCellFromPlane(cell, order, 1, count, byPieces, counts, reach);
}

// The cell cutVoronoiCell makes of copyDFMesh(source), cut from `source`
// itself, which is only read: the first plane that cuts reads the source's
// faces and writes only what it keeps (a copy is made first only when that
// plane would leave the whole copy, when a plane before it is passed over,
// or for a cut part by part). Null where cutVoronoiCell drops the cell or no
// copy can be made; otherwise the caller owns the cell.
inline ZYK_DFmesh* cutVoronoiCellOf(const ZYK_DFmesh* source, const Mgc::MgcVector3* order, unsigned int count,
                                    bool byPieces, VoronoiCellCounts* counts = nullptr,
                                    SourceCopyReach* copies = nullptr)
{
    if (source == nullptr || source->numVertices == 0 || source->numFaces == 0)
        return nullptr;
    const Mgc::MgcVector3& seed = order[0];
    const CellReach reach = copies != nullptr ? reachOfSourceCopy(*source, seed, byPieces, *copies)
                                              : reachOfCell(*source, seed, byPieces, 0);
    unsigned int first = 1;
    for (; first < count && !byPieces; ++first) {
        const Mgc::MgcVector3 normal = seed - order[first];
        if (bisectorSkipped(normal, counts))
            continue;
        const Mgc::MgcVector3 midpoint = (seed + order[first]) * 0.5;
        if (planeMissesCell(*source, reach, seed, order[first], normal, midpoint))
            break;
        ZYK_DFmesh* made = nullptr;
        bool cornersInRange = false;
        const int result = cutCopyByPlane(source, normal, midpoint, &made, copies != nullptr ? &copies->scale : nullptr,
                                          &cornersInRange);
        if (result == kCutKeptWhole)
            break;  // the copy below is cut by this plane again
        if (counts != nullptr)
            ++counts->cuts;
        if (result < 0)
            return nullptr;
        std::unique_ptr<ZYK_DFmesh> cell(made);
        if (!cutCellFromPlane(cell.get(), order, first + 1, count, byPieces, counts,
                              reachOfCell(*cell, seed, byPieces, cornersInRange)))
            return nullptr;
        return cell.release();
    }
    std::unique_ptr<ZYK_DFmesh> cell(copyDFMesh(source));
    if (cell == nullptr || !cutCellFromPlane(cell.get(), order, first, count, byPieces, counts, reach))
        return nullptr;
    return cell.release();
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
