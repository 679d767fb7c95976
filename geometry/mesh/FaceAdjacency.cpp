#include "geometry/mesh/FaceAdjacency.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/OpenEdgeTable.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// The two mesh records differ only in how a face's corners, edge list and
// label are reached; the algorithms below are written once over these.
struct ZykMeshAccess {
    using Wrapper = BVmesh;
    using Mesh = ZYKmesh;
    using Face = MeshFace;
    static uint32_t corners(const Face& f) { return std::min<uint32_t>(f.numVertices, kMeshFaceMaxVertices); }
    static uint32_t vertexAt(const Face& f, uint32_t k) { return f.vertexIndices[k]; }
    static uint32_t uvAt(const Face& f, uint32_t k) { return f.uvIndices[k]; }
    static bool ensureEdgeRoom(Face&, uint32_t) { return true; }  // fixed room for 32 edges
    static uint32_t edgeRoom(const Face&) { return kMeshFaceMaxVertices; }
    static uint32_t* edgeList(Face& f) { return f.edges; }
    static const uint32_t* edgeList(const Face& f) { return f.edges; }
    static uint16_t& label(Face& f) { return f.groupId; }
    static void setLabelCount(Mesh& m, int count) { m.numMeshGroups = count; }
};

struct DFmeshAccess {
    using Wrapper = BVDFmesh;
    using Mesh = ZYK_DFmesh;
    using Face = DFmeshFace;
    static uint32_t corners(const Face& f) { return f.vertexIndices ? f.numVertices : 0; }
    static uint32_t vertexAt(const Face& f, uint32_t k) { return f.vertexIndices[k]; }
    static uint32_t uvAt(const Face& f, uint32_t k) { return f.uvIndices ? f.uvIndices[k] : 0; }
    // A face's edge list must hold one entry per corner; grow it (keeping
    // its corners) when a producer left it smaller.
    static bool ensureEdgeRoom(Face& f, uint32_t n)
    {
        if (f.edges != nullptr && f.edgeCapacity >= n)
            return true;
        f.reserve(static_cast<int>(std::max(n, f.indexCapacity)), f.numUVSets == 0 ? 1 : f.numUVSets);
        return f.edges != nullptr && f.edgeCapacity >= n;
    }
    static uint32_t edgeRoom(const Face& f) { return f.edges ? f.edgeCapacity : 0; }
    static uint32_t* edgeList(Face& f) { return f.edges; }
    static const uint32_t* edgeList(const Face& f) { return f.edges; }
    static uint16_t& label(Face& f) { return f.pieceId; }
    static void setLabelCount(Mesh& m, int count) { m.numPieces = count; }
};

// Working form of an edge record during the face walk.
struct WorkEdge {
    uint32_t vertex0, vertex1;
    uint32_t uvAt0[2], uvAt1[2];
    uint32_t face0, face1;
    uint32_t faceSlot0, faceSlot1;
    int32_t olderOpenSameKey;  // next most recent open record with the same end pair
    bool open;
};

inline uint64_t edgeKey(uint32_t a, uint32_t b)
{
    return a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
}

template <class Access>
void releaseVertexRecords(typename Access::Wrapper& w)
{
    if (w.vertexRecords != nullptr) {
        for (uint32_t i = 0; i < w.numVertexRecords; ++i) {
            std::free(w.vertexRecords[i].edges);
            std::free(w.vertexRecords[i].faces);
        }
        std::free(w.vertexRecords);
        w.vertexRecords = nullptr;
    }
}

// How a build of the adjacency block ended.
enum class BuildResult {
    kBuilt,
    kNoMesh,       // the wrapper holds no mesh
    kNoEdges,      // edges were asked for and the mesh yields none
    kOutOfMemory,  // an allocation failed; the mesh's faces are as they were
};

// Releases the edge array and, when they were asked for, the vertex records
// (their count zeroed), so that a wrapper whose build failed keeps no block.
template <class Access>
BuildResult failedBuild(typename Access::Wrapper& w, bool wantVertices)
{
    std::free(w.edges);
    w.edges = nullptr;
    w.numEdges = 0;
    if (wantVertices) {
        releaseVertexRecords<Access>(w);
        w.numVertexRecords = 0;
    }
    return BuildResult::kOutOfMemory;
}

// Every allocation is made before a face's edge count or edge list changes:
// a build that runs out of memory leaves the faces as they were (a face's
// edge list may only have grown its room, keeping its entries).
template <class Access>
BuildResult buildAdjacency(typename Access::Wrapper* w, int flags)
{
    using Face = typename Access::Face;
    if (w == nullptr || w->mesh == nullptr)
        return BuildResult::kNoMesh;
    auto& mesh = *w->mesh;
    const bool wantEdges = (flags & kConnectEdgeRecords) != 0;
    const bool wantVertices = (flags & kConnectVertexRecords) != 0;

    w->connectFlags &= ~3u;
    w->numEdges = 0;

    if (wantVertices) {
        releaseVertexRecords<Access>(*w);
        w->numVertexRecords = 0;
        if (mesh.numVertices > 0) {
            w->vertexRecords = static_cast<connect_vertex*>(std::calloc(mesh.numVertices, sizeof(connect_vertex)));
            if (w->vertexRecords == nullptr)
                return failedBuild<Access>(*w, wantVertices);
            w->numVertexRecords = mesh.numVertices;
        }
    }
    if (!wantEdges) {
        if (wantVertices)
            w->connectFlags |= 2u;  // records exist, all empty
        return BuildResult::kBuilt;
    }

    std::vector<WorkEdge> records;
    std::vector<int32_t> sharedOrder;
    std::vector<uint32_t> faceRoom, edgeRoom;  // room of each vertex record's lists
    try {
        if (wantVertices && w->vertexRecords != nullptr) {
            faceRoom.resize(w->numVertexRecords);
            edgeRoom.resize(w->numVertexRecords);
        }
        size_t totalCorners = 0;
        for (uint32_t f = 0; f < mesh.numFaces; ++f)
            totalCorners += Access::corners(mesh.faces[f]);
        records.reserve(totalCorners);
        sharedOrder.reserve(totalCorners / 2);
        OpenEdgeTable table(totalCorners);
        const bool hasUVs = mesh.numUVs != 0;
        connect_vertex* vrec = wantVertices ? w->vertexRecords : nullptr;
        const uint32_t numVrec = wantVertices ? w->numVertexRecords : 0;

        for (uint32_t f = 0; f < mesh.numFaces; ++f) {
            Face& face = mesh.faces[f];
            const uint32_t n = Access::corners(face);
            if (n == 0)
                continue;
            if (!Access::ensureEdgeRoom(face, n))
                return failedBuild<Access>(*w, wantVertices);
            // Slot of the corner's edge in the face's edge list; the face's
            // edge count is written once the block is made.
            uint32_t faceSlot = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t kn = (k + 1) % n;
                const uint32_t a = Access::vertexAt(face, k);
                const uint32_t b = Access::vertexAt(face, kn);
                uint32_t ua = 0, ub = 0;
                if (hasUVs) {
                    ua = Access::uvAt(face, k);
                    ub = Access::uvAt(face, kn);
                }
                if (vrec != nullptr && a < numVrec)
                    vrec[a].numFaces += 1;

                const uint64_t key = edgeKey(a, b);
                const size_t slot = table.find(key);
                const int32_t match = table.head(slot);
                if (match >= 0) {
                    WorkEdge& e = records[match];
                    e.face1 = f;
                    if (hasUVs) {
                        if (a == e.vertex0) {
                            e.uvAt0[1] = ua;
                            e.uvAt1[1] = ub;
                        } else {
                            e.uvAt1[1] = ua;
                            e.uvAt0[1] = ub;
                        }
                    }
                    e.faceSlot1 = faceSlot++;
                    e.open = false;
                    table.setHead(slot, key, e.olderOpenSameKey);
                    sharedOrder.push_back(match);
                } else {
                    WorkEdge e{};
                    e.vertex0 = a;
                    e.vertex1 = b;
                    e.uvAt0[0] = ua;
                    e.uvAt1[0] = ub;
                    e.face0 = e.face1 = f;
                    e.faceSlot0 = e.faceSlot1 = faceSlot++;
                    e.olderOpenSameKey = match;  // -1: no other open record with these ends
                    e.open = true;
                    records.push_back(e);
                    table.setHead(slot, key, static_cast<int32_t>(records.size() - 1));
                    if (vrec != nullptr) {
                        if (a < numVrec)
                            vrec[a].numEdges += 1;
                        if (b < numVrec)
                            vrec[b].numEdges += 1;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return failedBuild<Access>(*w, wantVertices);
    }

    const size_t total = records.size();
    auto* out = total != 0 ? static_cast<connect_edge*>(std::calloc(total, sizeof(connect_edge))) : nullptr;
    if (total != 0 && out == nullptr)
        return failedBuild<Access>(*w, wantVertices);
    std::free(w->edges);
    w->edges = nullptr;
    // Every corner of a face gave one entry of its edge list.
    for (uint32_t f = 0; f < mesh.numFaces; ++f)
        mesh.faces[f].numEdges = Access::corners(mesh.faces[f]);
    if (total == 0)
        return BuildResult::kNoEdges;

    // Records still open, in creation order, then the shared records in the
    // order in which their second face reached them.
    uint32_t next = 0;
    auto store = [&](const WorkEdge& e) {
        connect_edge& r = out[next];
        r.vertex0 = e.vertex0;
        r.vertex1 = e.vertex1;
        r.uvAt0[0] = e.uvAt0[0];
        r.uvAt0[1] = e.uvAt0[1];
        r.uvAt1[0] = e.uvAt1[0];
        r.uvAt1[1] = e.uvAt1[1];
        r.face0 = e.face0;
        r.face1 = e.face1;
        Access::edgeList(mesh.faces[e.face0])[e.faceSlot0] = next;
        Access::edgeList(mesh.faces[e.face1])[e.faceSlot1] = next;
        ++next;
    };
    for (const WorkEdge& e : records)
        if (e.open)
            store(e);
    for (int32_t i : sharedOrder)
        store(records[i]);
    w->edges = out;
    w->numEdges = static_cast<uint32_t>(total);
    w->connectFlags |= 1u;

    if (wantVertices && w->vertexRecords != nullptr) {
        connect_vertex* vrec = w->vertexRecords;
        const uint32_t nv = w->numVertexRecords;
        // Room for the counted entries; appends beyond a list's room are
        // skipped. When a list cannot be allocated the vertex records are
        // released rather than left incomplete (the edge records stay).
        bool listsMade = true;
        for (uint32_t v = 0; v < nv; ++v) {
            faceRoom[v] = vrec[v].numFaces;
            edgeRoom[v] = vrec[v].numEdges;
            vrec[v].faces = faceRoom[v] ? static_cast<uint32_t*>(std::malloc(faceRoom[v] * sizeof(uint32_t))) : nullptr;
            if (vrec[v].faces == nullptr)
                faceRoom[v] = 0;
            vrec[v].edges = edgeRoom[v] ? static_cast<uint32_t*>(std::malloc(edgeRoom[v] * sizeof(uint32_t))) : nullptr;
            if (vrec[v].edges == nullptr)
                edgeRoom[v] = 0;
            listsMade = listsMade && faceRoom[v] == vrec[v].numFaces && edgeRoom[v] == vrec[v].numEdges;
            vrec[v].numFaces = 0;
            vrec[v].numEdges = 0;
        }
        if (!listsMade) {
            releaseVertexRecords<Access>(*w);
            w->numVertexRecords = 0;
            return BuildResult::kOutOfMemory;
        }
        for (uint32_t f = 0; f < mesh.numFaces; ++f) {
            const Face& face = mesh.faces[f];
            const uint32_t n = Access::corners(face);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t v = Access::vertexAt(face, k);
                if (v < nv && vrec[v].numFaces < faceRoom[v])
                    vrec[v].faces[vrec[v].numFaces++] = f;
            }
        }
        for (uint32_t i = 0; i < w->numEdges; ++i) {
            for (uint32_t v : {out[i].vertex0, out[i].vertex1}) {
                if (v < nv && vrec[v].numEdges < edgeRoom[v])
                    vrec[v].edges[vrec[v].numEdges++] = i;
            }
        }
        w->connectFlags |= 2u;
    }
    return BuildResult::kBuilt;
}

// The flood over the two frontier lists given (with room for every face
// they never grow, so that the flood cannot fail part way).
template <class Access>
void floodFill(typename Access::Wrapper* w, typename Access::Face* seed, std::vector<uint32_t>& frontier,
               std::vector<uint32_t>& nextFrontier)
{
    if (w == nullptr || w->mesh == nullptr || seed == nullptr)
        return;
    auto& mesh = *w->mesh;
    frontier.clear();
    frontier.push_back(static_cast<uint32_t>(seed - mesh.faces));
    while (!frontier.empty()) {
        nextFrontier.clear();
        for (uint32_t f : frontier) {
            auto& face = mesh.faces[f];
            const uint16_t label = Access::label(face);
            const uint32_t count = std::min(face.numEdges, Access::edgeRoom(face));
            const uint32_t* list = Access::edgeList(face);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t ei = list[k];
                if (ei >= w->numEdges)
                    continue;  // list left from an older block
                const connect_edge& e = w->edges[ei];
                if (e.face0 == e.face1)
                    continue;
                const uint32_t other = e.face0 == f ? e.face1 : e.face0;
                if (other >= mesh.numFaces)
                    continue;
                if (Access::label(mesh.faces[other]) == 0) {
                    Access::label(mesh.faces[other]) = label;
                    nextFrontier.push_back(other);
                }
            }
        }
        frontier.swap(nextFrontier);
    }
}

template <class Access>
void floodFill(typename Access::Wrapper* w, typename Access::Face* seed)
{
    std::vector<uint32_t> frontier, nextFrontier;
    floodFill<Access>(w, seed, frontier, nextFrontier);
}

template <class Access>
void labelFaces(typename Access::Wrapper* w)
{
    if (w == nullptr || w->mesh == nullptr)
        return;
    auto& mesh = *w->mesh;
    // Room for the floods and the edge records are made before any label
    // changes: running out of memory throws std::bad_alloc with the labels
    // and the label count as they were. Labels flooded over a block that
    // could not be built would part every face from its neighbours.
    std::vector<uint32_t> frontier, nextFrontier;
    frontier.reserve(mesh.numFaces);
    nextFrontier.reserve(mesh.numFaces);
    if ((w->connectFlags & 1u) == 0 && buildAdjacency<Access>(w, kConnectEdgeRecords) == BuildResult::kOutOfMemory)
        throw std::bad_alloc();
    for (uint32_t f = 0; f < mesh.numFaces; ++f)
        Access::label(mesh.faces[f]) = 0;
    // Labels are 16-bit; a mesh with 65536 or more groups is outside the data
    // model. Labels then wrap (skipping 0, which means "unlabelled"), so the
    // scan still ends. Faces below `first` are all labelled.
    int count = 0;
    uint32_t first = 0;
    while (true) {
        while (first < mesh.numFaces && Access::label(mesh.faces[first]) != 0)
            ++first;
        if (first >= mesh.numFaces)
            break;
        uint16_t label = static_cast<uint16_t>(count + 1);
        if (label == 0)
            label = 1;
        Access::label(mesh.faces[first]) = label;
        ++count;
        floodFill<Access>(w, &mesh.faces[first], frontier, nextFrontier);
    }
    Access::setLabelCount(mesh, count);
}

}  // namespace

bool buildFaceAdjacency(BVmesh* wrapper, int flags)
{
    const bool built = buildAdjacency<ZykMeshAccess>(wrapper, flags) == BuildResult::kBuilt;
    if (wrapper)
        refreshVertexNeighbours(*wrapper);
    return built;
}
bool buildFaceAdjacency(BVDFmesh* wrapper, int flags)
{
    return buildAdjacency<DFmeshAccess>(wrapper, flags) == BuildResult::kBuilt;
}

void computeMeshGroups(BVmesh* wrapper)
{
    // The neighbour table follows the adjacency block: it is made again only
    // when the labelling builds the block first, or when the wrapper has no
    // table of its block.
    const bool buildsBlock = wrapper && (wrapper->connectFlags & 1u) == 0;
    labelFaces<ZykMeshAccess>(wrapper);
    if (wrapper && (buildsBlock || !vertexNeighboursOf(*wrapper)))
        refreshVertexNeighbours(*wrapper);
}
void computeDFmeshPieces(BVDFmesh* wrapper)
{
    labelFaces<DFmeshAccess>(wrapper);
}

void floodFillGroup(BVmesh* wrapper, MeshFace* seed)
{
    floodFill<ZykMeshAccess>(wrapper, seed);
}
void floodFillPiece(BVDFmesh* wrapper, DFmeshFace* seed)
{
    floodFill<DFmeshAccess>(wrapper, seed);
}

bool anyOpenEdge(uint32_t numEdges, const connect_edge* edges)
{
    if (numEdges == 0 || edges == nullptr)
        return false;
    for (uint32_t i = 0; i < numEdges; ++i)
        if (edges[i].face0 == edges[i].face1)
            return true;
    return false;
}

void releaseAdjacencyBlock(uint32_t& numEdges, connect_edge*& edges, uint32_t& numVertexRecords,
                           connect_vertex*& vertexRecords)
{
    if (edges != nullptr) {
        std::free(edges);
        edges = nullptr;
    }
    numEdges = 0;
    if (vertexRecords != nullptr) {
        for (uint32_t i = 0; i < numVertexRecords; ++i) {
            std::free(vertexRecords[i].edges);
            std::free(vertexRecords[i].faces);
        }
        std::free(vertexRecords);
        vertexRecords = nullptr;
    }
    numVertexRecords = 0;
}

bool copyAdjacencyBlock(uint32_t numEdges, const connect_edge* edges, uint32_t numVertexRecords,
                        const connect_vertex* vertexRecords, connect_edge*& edgesOut, connect_vertex*& vertexRecordsOut)
{
    edgesOut = nullptr;
    vertexRecordsOut = nullptr;
    if (edges != nullptr && numEdges > 0) {
        edgesOut = static_cast<connect_edge*>(std::malloc(numEdges * sizeof(connect_edge)));
        if (edgesOut == nullptr)
            return false;
        std::memcpy(edgesOut, edges, numEdges * sizeof(connect_edge));
    }
    if (vertexRecords != nullptr && numVertexRecords > 0) {
        vertexRecordsOut = static_cast<connect_vertex*>(std::calloc(numVertexRecords, sizeof(connect_vertex)));
        bool ok = vertexRecordsOut != nullptr;
        for (uint32_t i = 0; ok && i < numVertexRecords; ++i) {
            const connect_vertex& s = vertexRecords[i];
            connect_vertex& d = vertexRecordsOut[i];
            if (s.faces != nullptr && s.numFaces > 0) {
                d.faces = static_cast<uint32_t*>(std::malloc(s.numFaces * sizeof(uint32_t)));
                if (d.faces == nullptr) {
                    ok = false;
                    break;
                }
                std::memcpy(d.faces, s.faces, s.numFaces * sizeof(uint32_t));
                d.numFaces = s.numFaces;
            }
            if (s.edges != nullptr && s.numEdges > 0) {
                d.edges = static_cast<uint32_t*>(std::malloc(s.numEdges * sizeof(uint32_t)));
                if (d.edges == nullptr) {
                    ok = false;
                    break;
                }
                std::memcpy(d.edges, s.edges, s.numEdges * sizeof(uint32_t));
                d.numEdges = s.numEdges;
            }
        }
        if (!ok) {
            uint32_t ne = numEdges, nv = numVertexRecords;
            releaseAdjacencyBlock(ne, edgesOut, nv, vertexRecordsOut);
            return false;
        }
    }
    return true;
}
