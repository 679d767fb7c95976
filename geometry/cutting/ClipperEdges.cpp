// The per-cut edge table of the Clipper and the splitting of crossing edges.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/mesh/OpenEdgeTable.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

constexpr std::uint32_t kNotShared = 0xFFFFFFFFu;
// face1 values from here on are not face indices (chords carry 0xFFFFFFFF).
constexpr std::uint32_t kFaceIndexLimit = 0x7FFFFFFFu;
// Chords that a face may add before the edge table has to grow.
constexpr std::uint32_t kSpareEdgesPerFace = 3;

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t lo = std::min(a, b);
    const std::uint32_t hi = std::max(a, b);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// An edge record while the table is built: the fields of the table's record
// that the build sets for a face with only UV set 0 (edgeFlags 0, one UV
// set, every other field zero), with the UV indices at the first and second
// end as face0 ([0]) and face1 ([1]) use them.
struct MetEdge {
    std::uint32_t vertex0;
    std::uint32_t vertex1;
    std::uint32_t face0;
    std::uint32_t face1;
    std::uint32_t faceSlot0;
    std::uint32_t faceSlot1;
    std::uint32_t uvAt1st[2];
    std::uint32_t uvAt2nd[2];
    std::uint32_t matchOrder;  // order in which its second face reached it; kNotShared while open
    std::uint32_t whole;       // its whole record (a face with further UV sets on either side), or kNoWholeRecord
};
constexpr std::uint32_t kNoWholeRecord = 0xFFFFFFFFu;

bool faceHasExtraUVs(const DFmeshFace& face)
{
    return (face.flags & kFaceFlagMultiUV) != 0 && face.numUVSets > 1;
}

std::uint32_t extraIndex(const DFmeshFace& face, unsigned slot, std::uint32_t corner)
{
    const std::uint32_t* indices = face.extraUVIndices[slot];
    return indices != nullptr ? indices[corner] : 0;
}

// The second face's side of further sets 0 .. count - 1 of a whole record:
// the face ran the edge from corner ca to corner cb, the same way as the
// record's first face or (sameWay false) the other way.
void putSecondSideExtras(connect_edge& e, const DFmeshFace& face, std::uint32_t ca, std::uint32_t cb, bool sameWay,
                         unsigned count)
{
    for (unsigned s = 0; s < count; ++s) {
        const std::uint32_t xa = extraIndex(face, s, ca);
        const std::uint32_t xb = extraIndex(face, s, cb);
        e.extraUvAt0[s][1] = sameWay ? xa : xb;
        e.extraUvAt1[s][1] = sameWay ? xb : xa;
    }
}

// The split points of one cut by cells of a coarse grid, so that the first
// split point near a new crossing point is found among the few in the cells
// around it instead of by a scan of them all. A split point within
// sqrt(kClipTolerance) of a point (as SquaredLength finds it) differs from it
// by less than half a cell along each axis, even after the division by the
// cell size is rounded (coordinates are bounded by kLargestCoordinate), so
// its cell is one of the 27 around the point's. Points that are not finite or
// lie beyond that bound are never placed: once one is, the grid is given up.
class SplitPointGrid {
public:
    static constexpr double kCell = 0.02;
    static constexpr double kLargestCoordinate = 1e9;
    static_assert(kClipTolerance <= 1e-5, "the cell must be at least twice the tolerance's distance");

    // Empties the grid for a cut of at most `points` split points.
    void clear(std::uint32_t points)
    {
        std::size_t buckets = 64;
        while (buckets < 2u * static_cast<std::size_t>(points) && buckets < (std::size_t{1} << 16))
            buckets *= 2;
        heads_.assign(buckets, -1);
        nodes_.clear();
    }
    static bool placeable(const Mgc::MgcVector3& p)
    {
        return std::fabs(p.x) <= kLargestCoordinate && std::fabs(p.y) <= kLargestCoordinate &&
               std::fabs(p.z) <= kLargestCoordinate;
    }
    // Enters split point j at p (placeable); a point moved keeps its old
    // entry too, which only adds a candidate.
    void place(std::uint32_t j, const Mgc::MgcVector3& p)
    {
        std::int32_t& head = heads_[bucket(cellOf(p.x), cellOf(p.y), cellOf(p.z))];
        nodes_.push_back({j, head});
        head = static_cast<std::int32_t>(nodes_.size() - 1);
    }
    // Gives back the room of a table that grew past `keptRoom` entries (the
    // next clear() refills the grid whole, so what is kept never matters).
    void forget(std::size_t keptRoom)
    {
        if (heads_.capacity() > keptRoom)
            std::vector<std::int32_t>().swap(heads_);
        if (nodes_.capacity() > keptRoom)
            std::vector<Node>().swap(nodes_);
    }
    // The smallest split point j with (vertices[j] - p).SquaredLength() below
    // the tolerance, or `none` (p placeable).
    // Only the neighbour cells that the tolerance's distance can reach are
    // looked in: along an axis, the cell below when p lies in the lower
    // kNeighbourReach of its cell, the cell above when in the upper.
    std::uint32_t firstNear(const Mgc::MgcVector3& p, const std::vector<Mgc::MgcVector3>& vertices,
                            std::uint32_t none) const
    {
        const Span x = spanOf(p.x), y = spanOf(p.y), z = spanOf(p.z);
        std::uint32_t first = none;
        for (std::int64_t cx = x.low; cx <= x.high; ++cx)
            for (std::int64_t cy = y.low; cy <= y.high; ++cy)
                for (std::int64_t cz = z.low; cz <= z.high; ++cz)
                    for (std::int32_t n = heads_[bucket(cx, cy, cz)]; n >= 0; n = nodes_[n].next) {
                        const std::uint32_t j = nodes_[n].point;
                        if (j < first && (vertices[j] - p).SquaredLength() < kClipTolerance)
                            first = j;
                    }
        return first;
    }

private:
    struct Node {
        std::uint32_t point;
        std::int32_t next;
    };
    static std::int64_t cellOf(double x) { return static_cast<std::int64_t>(std::floor(x / kCell)); }
    // The cells along one axis that a point within the tolerance's distance
    // of coordinate x can lie in. Such a point's x / kCell differs from x's
    // by less than sqrt(kClipTolerance) / kCell (about 0.16) plus the
    // rounding of the two divisions (below 1e-5 for coordinates up to
    // kLargestCoordinate); the fraction of x / kCell past its floor is within
    // an ulp.
    struct Span {
        std::int64_t low;
        std::int64_t high;
    };
    static constexpr double kNeighbourReach = 0.25;
    static_assert(kClipTolerance < 0.5 * (kNeighbourReach * kCell) * (kNeighbourReach * kCell),
                  "the reach must exceed the tolerance's distance, with room for rounding");
    static Span spanOf(double x)
    {
        const double scaled = x / kCell;
        const double floor = std::floor(scaled);
        const double fraction = scaled - floor;
        const std::int64_t cell = static_cast<std::int64_t>(floor);
        return {fraction < kNeighbourReach ? cell - 1 : cell, fraction >= 1.0 - kNeighbourReach ? cell + 1 : cell};
    }
    std::size_t bucket(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        const std::uint64_t h = static_cast<std::uint64_t>(x) * 73856093u ^ static_cast<std::uint64_t>(y) * 19349663u ^
                                static_cast<std::uint64_t>(z) * 83492791u;
        return static_cast<std::size_t>(h ^ (h >> 17)) & (heads_.size() - 1);
    }
    std::vector<std::int32_t> heads_;
    std::vector<Node> nodes_;
};

// Split points a cut makes before their grid pays for itself; until then
// they are scanned.
constexpr std::uint32_t kScannedSplitPoints = 16;

// Room (entries per table) the thread's split point grid keeps after a cut.
constexpr std::size_t kKeptSplitGridRoom = 1u << 14;

// Edge records the thread keeps for the next cut's edge table.
constexpr std::size_t kKeptEdgeRecords = 1u << 14;

// The split point grid of this thread, kept from cut to cut while it stays
// small; a cut that grew it large gives the room back when it leaves, even
// by an exception.
class KeptSplitPointGrid {
public:
    KeptSplitPointGrid() : grid_(threadGrid()) {}
    ~KeptSplitPointGrid() { grid_.forget(kKeptSplitGridRoom); }
    KeptSplitPointGrid(const KeptSplitPointGrid&) = delete;
    KeptSplitPointGrid& operator=(const KeptSplitPointGrid&) = delete;
    SplitPointGrid& grid() { return grid_; }

private:
    static SplitPointGrid& threadGrid()
    {
        thread_local SplitPointGrid kept;
        return kept;
    }
    SplitPointGrid& grid_;
};

}  // namespace

void Clipper::reset()
{
    forgetFacing(0);  // a new cut
    const bool hasUVs = numUVs > 0 && !uvs.empty();

    // Records in the order they were first met, each with the order in which
    // its second face reached it (kNotShared while it has one). A record
    // either of whose faces has further UV sets also has a whole record in
    // metEdges_ for the further sets of each side, flags and the larger set
    // count; the table's record takes the rest from the compact one (every
    // other field is zero).
    // The records are kept on the thread from cut to cut while they stay
    // small; a cut that grew them large gives the room back when it leaves,
    // even by an exception.
    thread_local std::vector<MetEdge> records;
    struct GiveBackLargeRoom {
        std::vector<MetEdge>& kept;
        ~GiveBackLargeRoom()
        {
            if (kept.capacity() > kKeptEdgeRecords)
                std::vector<MetEdge>().swap(kept);
        }
    } giveBack{records};
    std::vector<connect_edge>& wholeRecords = metEdges_;
    records.clear();
    wholeRecords.clear();
    // The record of each vertex pair that has one face so far (a pair's
    // record is matched by the next face to run it, and a later face opens a
    // new one).
    // Which faces lie wholly on one side (1). A face on one side enters no
    // edge: it is settled first (no edges; dead when below), and only the
    // crossing faces, in face order, are met again to build the table. A
    // cut that took its faces at once settled each as it took it.
    std::vector<std::uint8_t>& oneSide = faceOnOneSide_;
    if (!facesSettled_) {
        untakenBelow_ = 0;
        oneSide.assign(numFaces, 0);
        crossingFaces_.clear();
        crossingCorners_ = 0;
        for (std::uint32_t f = 0; f < numFaces; ++f) {
            const DFmeshFace& face = faces[f];
            if (face.numVertices != 0 && face.vertexIndices != nullptr) {
                oneSide[f] = liesOnOneSide(face) ? 1 : 0;
            }
            settleFace(f);
        }
    }
    fanStrayCrossingFaces();
    const std::vector<std::uint32_t>& crossing = crossingFaces_;
    const std::size_t crossingCorners = crossingCorners_;
    facesSettled_ = false;
    oneSideFaces_ = numFaces;
    records.reserve(crossingCorners);
    OpenEdgeTable& open = openEdges_;
    open.clear(crossingCorners);
    std::uint32_t sharedCount = 0;
    // Some edge's second face has more further UV sets than its first.
    bool secondFaceWider = false;

    for (const std::uint32_t f : crossing) {
        DFmeshFace& face = faces[f];
        const std::uint32_t n = face.numVertices;
        face.numEdges = 0;

        face.flags = static_cast<std::uint16_t>(face.flags | kFaceFlagCrossing);
        if (face.edges == nullptr || face.edgeCapacity < n) {
            face.reserve(static_cast<int>(n), face.numUVSets);
        }
        const bool extras = hasUVs && faceHasExtraUVs(face);
        const unsigned extraCount = extras ? std::min<unsigned>(face.numUVSets, kMaxUVSets) - 1 : 0;

        for (std::uint32_t k = 1; k <= n; ++k) {
            const std::uint32_t ca = k - 1;
            const std::uint32_t cb = k == n ? 0 : k;
            const std::uint32_t a = face.vertexIndices[ca];
            const std::uint32_t b = face.vertexIndices[cb];
            const std::uint32_t slot = face.numEdges;
            std::uint32_t index;

            const std::uint64_t key = pairKey(a, b);
            const std::size_t openSlot = open.find(key);
            const std::int32_t match = open.head(openSlot);
            if (match >= 0) {
                index = static_cast<std::uint32_t>(match);
                open.setHead(openSlot, key, -1);
                MetEdge& m = records[index];
                m.face1 = f;
                m.faceSlot1 = slot;
                m.matchOrder = sharedCount++;
                if (hasUVs) {
                    const bool sameWay = a == m.vertex0;
                    const std::uint32_t ua = face.uvIndices[ca];
                    const std::uint32_t ub = face.uvIndices[cb];
                    m.uvAt1st[1] = sameWay ? ua : ub;
                    m.uvAt2nd[1] = sameWay ? ub : ua;
                    // The further sets both faces have go in here; a second
                    // face with more than the first (or with some where the
                    // first has none) is given the rest after the build.
                    if (m.whole != kNoWholeRecord) {
                        connect_edge& e = wholeRecords[m.whole];
                        const unsigned shared = std::min<unsigned>(extraCount, e.numUVSets > 0 ? e.numUVSets - 1 : 0);
                        putSecondSideExtras(e, face, ca, cb, sameWay, shared);
                    }
                    secondFaceWider =
                        secondFaceWider ||
                        (extras && (m.whole == kNoWholeRecord || wholeRecords[m.whole].numUVSets < face.numUVSets));
                }
            } else {
                index = static_cast<std::uint32_t>(records.size());
                MetEdge& m = records.emplace_back();
                m.vertex0 = a;
                m.vertex1 = b;
                m.face0 = f;
                m.face1 = f;
                m.faceSlot0 = slot;
                m.faceSlot1 = slot;
                m.uvAt1st[0] = hasUVs ? face.uvIndices[ca] : 0;
                m.uvAt2nd[0] = hasUVs ? face.uvIndices[cb] : 0;
                m.uvAt1st[1] = 0;
                m.uvAt2nd[1] = 0;
                m.matchOrder = kNotShared;
                m.whole = kNoWholeRecord;
                if (extras) {
                    // The whole record, zeroed in place, for what the
                    // compact one cannot hold.
                    m.whole = static_cast<std::uint32_t>(wholeRecords.size());
                    connect_edge& e = wholeRecords.emplace_back();
                    for (unsigned s = 0; s < extraCount; ++s) {
                        e.extraUvAt0[s][0] = extraIndex(face, s, ca);
                        e.extraUvAt1[s][0] = extraIndex(face, s, cb);
                    }
                    e.edgeFlags = kFaceFlagMultiUV;
                    e.numUVSets = face.numUVSets;
                }
                open.setHead(openSlot, key, static_cast<std::int32_t>(index));
            }
            face.edges[slot] = index;
            face.numEdges = slot + 1;
        }
    }

    // Each side of an edge keeps the further sets of its own face: where the
    // second face has more than the first (or the first none), the second
    // face's indices of them go into the whole record (made now when there
    // is none, the first face's slots of those sets left zero, as that face
    // never reads them), and the record's set count becomes the second
    // face's, so that the split interpolates every set either side has.
    // Only meshes whose faces differ in their sets come here. The second
    // face ran the edge from its corner faceSlot1.
    if (secondFaceWider) {
        for (MetEdge& m : records) {
            if (m.matchOrder == kNotShared || !faceHasExtraUVs(faces[m.face1]))
                continue;
            const DFmeshFace& face = faces[m.face1];
            if (m.whole != kNoWholeRecord && wholeRecords[m.whole].numUVSets >= face.numUVSets)
                continue;
            if (m.whole == kNoWholeRecord) {
                m.whole = static_cast<std::uint32_t>(wholeRecords.size());
                connect_edge& fresh = wholeRecords.emplace_back();
                fresh.edgeFlags = kFaceFlagMultiUV;
            }
            connect_edge& e = wholeRecords[m.whole];
            const std::uint32_t ca = m.faceSlot1;
            const std::uint32_t cb = (ca + 1) % face.numVertices;
            const bool sameWay = face.vertexIndices[ca] == m.vertex0;
            putSecondSideExtras(e, face, ca, cb, sameWay, std::min<unsigned>(face.numUVSets, kMaxUVSets) - 1);
            e.numUVSets = face.numUVSets;
        }
    }

    // Lay the table out: the open records in the order they were met, then
    // the shared ones in the order their second face reached them. The
    // table is zeroed whole, and each record is written at its place; it
    // holds room past them for a chord of every crossing face (re-forming
    // writes each chord whole, and grows the table for more).
    const std::uint32_t count = static_cast<std::uint32_t>(records.size());
    numBaseEdges = count;
    numEdges = count;
    edgeCapacity = count + kSpareEdgesPerFace * numFaces;
    edges.clear();
    edges.resize(count + crossing.size());
    const std::uint32_t openCount = count - sharedCount;
    std::uint32_t nextOpen = 0;
    for (const MetEdge& m : records) {
        const std::uint32_t i = m.matchOrder == kNotShared ? nextOpen++ : openCount + m.matchOrder;
        connect_edge& e = edges[i];
        if (m.whole != kNoWholeRecord)
            e = wholeRecords[m.whole];
        else
            e.numUVSets = 1;
        e.vertex0 = m.vertex0;
        e.vertex1 = m.vertex1;
        e.uvAt0[0] = m.uvAt1st[0];
        e.uvAt0[1] = m.uvAt1st[1];
        e.uvAt1[0] = m.uvAt2nd[0];
        e.uvAt1[1] = m.uvAt2nd[1];
        e.face0 = m.face0;
        e.face1 = m.face1;
        e.faceSlot0 = m.faceSlot0;
        e.faceSlot1 = m.faceSlot1;
        e.edgeAlive = 1;
        faces[m.face0].edges[m.faceSlot0] = i;
        faces[m.face1].edges[m.faceSlot1] = i;
    }
}

void Clipper::markRemovedImpl(std::uint32_t sourceVertexCount)
{
    const bool hasUVs = numUVs > 0 && !uvs.empty();
    sourceVertexCount = std::min(sourceVertexCount, numVertices);

    auto refreshAlive = [this](std::uint32_t f) {
        DFmeshFace& face = faces[f];
        std::uint8_t alive = 0;
        for (std::uint32_t k = 0; k < face.numEdges; ++k) {
            if (edges[face.edges[k]].edgeAlive != 0) {
                alive = 1;
                break;
            }
        }
        face.alive = alive;
    };

    // Vertices of the mesh on the plane: a crossing edge that passes one of
    // them (the mesh already had that vertex on the edge's line, as a cut
    // through it leaves it) is split at that vertex, not at a copy of it.
    // Only vertices that some face uses count: a vertex left behind by an
    // earlier cut is no part of the surface.
    std::vector<std::uint32_t> onPlane;
    if (classifiedOnPlane_) {
        for (std::uint32_t i = 0; i < sourceVertexCount; ++i) {
            if (distances[i] == 0.0) {
                onPlane.push_back(i);
            }
        }
    }
    if (!onPlane.empty()) {
        std::vector<std::uint8_t> used(sourceVertexCount, 0);
        for (std::uint32_t f = 0; f < numFaces; ++f) {
            for (std::uint32_t k = 0; k < faces[f].numVertices; ++k) {
                if (faces[f].vertexIndices[k] < sourceVertexCount) {
                    used[faces[f].vertexIndices[k]] = 1;
                }
            }
        }
        onPlane.erase(std::remove_if(onPlane.begin(), onPlane.end(), [&](std::uint32_t w) { return used[w] == 0; }),
                      onPlane.end());
    }

    // Split points near a crossing point are looked up in a grid once there
    // are many (null until then, and for good once a split point cannot be
    // placed in it).
    KeptSplitPointGrid kept;
    SplitPointGrid* grid = nullptr;
    bool gridUsable = true;

    for (std::uint32_t i = 0; i < numBaseEdges; ++i) {
        connect_edge& e = edges[i];
        if (e.edgeAlive == 0 || e.vertex0 >= sourceVertexCount || e.vertex1 >= sourceVertexCount) {
            continue;
        }
        const double da = distances[e.vertex0];
        const double db = distances[e.vertex1];

        if (da <= 0.0 && db <= 0.0) {
            // No end above the plane (an edge in the plane included).
            e.edgeAlive = 0;
            refreshAlive(e.face0);
            if (e.face1 < kFaceIndexLimit) {
                refreshAlive(e.face1);
            }
            continue;
        }
        if (!((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0))) {
            continue;  // one end above, none below: unchanged
        }

        // The crossing point; split points within sqrt(1e-5) of each other
        // (the two copies of a seam edge) are one vertex.
        const double t = da / (da - db);
        const Mgc::MgcVector3 point = t * vertices[e.vertex1] + (1.0 - t) * vertices[e.vertex0];
        std::uint32_t j = sourceVertexCount;
        if (grid == nullptr && gridUsable && numVertices - sourceVertexCount >= kScannedSplitPoints) {
            SplitPointGrid& g = kept.grid();
            g.clear(numBaseEdges);
            for (std::uint32_t k = sourceVertexCount; k < numVertices && gridUsable; ++k) {
                gridUsable = SplitPointGrid::placeable(vertices[k]);
                if (gridUsable)
                    g.place(k, vertices[k]);
            }
            grid = gridUsable ? &g : nullptr;
        }
        // Whether the crossing point is looked up in, and entered into, the grid.
        const bool inGrid = grid != nullptr && SplitPointGrid::placeable(point);
        if (inGrid) {
            j = grid->firstNear(point, vertices, numVertices);
        } else {
            while (j < numVertices && (vertices[j] - point).SquaredLength() >= kClipTolerance) {
                ++j;
            }
        }
        if (j == numVertices) {
            const auto atVertex = std::find_if(onPlane.begin(), onPlane.end(), [&](std::uint32_t w) {
                return (vertices[w] - point).SquaredLength() < kClipTolerance;
            });
            if (atVertex != onPlane.end()) {
                j = *atVertex;
            } else {
                ensureVertexCapacity(numVertices + 1);
                distances[j] = 0.0;
                vertexKept[j] = 1;
                ++numVertices;
            }
        }
        if (j >= sourceVertexCount) {
            vertices[j] = point;
            if (inGrid) {
                grid->place(j, point);
            } else if (grid != nullptr) {
                grid = nullptr;
                gridUsable = false;
            }
        }
        const bool belowAt0 = da < 0.0;
        if (belowAt0) {
            e.vertex0 = j;
        } else {
            e.vertex1 = j;
        }

        if (!hasUVs) {
            continue;
        }
        // Two new UVs per split record, one for each side of the edge.
        ensureUVCapacity(numUVs + 2);
        const std::uint32_t u = numUVs;
        uvs[u] = t * uvAt(0, e.uvAt1[0]) + (1.0 - t) * uvAt(0, e.uvAt0[0]);
        uvs[u + 1] = t * uvAt(0, e.uvAt1[1]) + (1.0 - t) * uvAt(0, e.uvAt0[1]);
        std::uint32_t* belowPair = belowAt0 ? e.uvAt0 : e.uvAt1;
        belowPair[0] = u;
        belowPair[1] = u + 1;
        if ((e.edgeFlags & kFaceFlagMultiUV) != 0 && sourceUVSets_ > 1) {
            const unsigned sets = std::min<unsigned>(e.numUVSets, sourceUVSets_);
            for (unsigned s = 0; s + 1 < sets; ++s) {
                std::vector<Mgc::MgcVector3>& set = extraUVs[s];
                if (set.empty()) {
                    continue;
                }
                set[u] = t * uvAt(static_cast<int>(s) + 1, e.extraUvAt1[s][0]) +
                         (1.0 - t) * uvAt(static_cast<int>(s) + 1, e.extraUvAt0[s][0]);
                set[u + 1] = t * uvAt(static_cast<int>(s) + 1, e.extraUvAt1[s][1]) +
                             (1.0 - t) * uvAt(static_cast<int>(s) + 1, e.extraUvAt0[s][1]);
                std::uint32_t(&extraBelow)[2] = belowAt0 ? e.extraUvAt0[s] : e.extraUvAt1[s];
                extraBelow[0] = u;
                extraBelow[1] = u + 1;
            }
        }
        numUVs += 2;
    }
}

void Clipper::markRemoved(const ZYK_DFmesh* mesh)
{
    if (mesh != nullptr) {
        markRemovedImpl(mesh->numVertices);
    }
}

void Clipper::markRemoved(const ZYKmesh* mesh)
{
    if (mesh != nullptr) {
        markRemovedImpl(mesh->numVertices);
    }
}
