#pragma once
// The vertex adjacency of a mesh wrapper in one flat block: for every vertex
// record, the vertex at the other end of each of its edges, in the order of
// the record's edge list. Walks that step from vertex to vertex (the support
// search of the convex queries) read it instead of the edge records, which
// are large and lie apart in memory, and so visit the same vertices in the
// same order at a fraction of the memory traffic.
//
// The wrapper owns its table. It is made whenever the wrapper's adjacency
// block is built or copied and dropped when the block is released; it also
// remembers the block it was made from, and a reader uses it only while the
// wrapper still holds that block (`mirrors`).

#include <cstdint>
#include <vector>

#include "geometry/bounds/BVmesh.h"

struct VertexNeighbours {
    // Neighbours of vertex record v: vertex[first[v]] .. vertex[first[v + 1] - 1].
    std::vector<uint32_t> first;
    std::vector<uint32_t> vertex;
    // Every record has exactly three neighbours (as every corner of a box or
    // of a hull whose corners each join three faces): those of v are then
    // vertex[3 v] .. vertex[3 v + 2], and a walk need not read `first`.
    bool threeEach = false;
    // The block it was made from.
    const connect_edge* edges = nullptr;
    const connect_vertex* records = nullptr;
    uint32_t numEdges = 0;
    uint32_t numRecords = 0;

    // True when the wrapper holds the block the table was made from.
    bool mirrors(const BVmesh& wrapper) const
    {
        return edges == wrapper.edges && records == wrapper.vertexRecords && numEdges == wrapper.numEdges &&
               numRecords == wrapper.numVertexRecords;
    }
};

// Makes the wrapper's table anew from its adjacency block. Without a block,
// with an edge index or an end outside the block, or when memory runs out,
// the wrapper is left without a table (readers then walk the edge records).
void refreshVertexNeighbours(BVmesh& wrapper);
// Drops the wrapper's table.
void dropVertexNeighbours(BVmesh& wrapper);
// The wrapper's table when it mirrors the wrapper's block, else null. Every
// convex query asks for it, so it is inline.
inline const VertexNeighbours* vertexNeighboursOf(const BVmesh& wrapper)
{
    const VertexNeighbours* table = wrapper.vertexNeighbours;
    return table && table->mirrors(wrapper) ? table : nullptr;
}
