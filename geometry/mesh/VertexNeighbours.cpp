/*
 * Flattens a wrapper's edge and vertex records into one table of neighbours and hands it to the
 * wrapper, which owns it. The table is attached only after the whole block has been read and
 * checked; on failure the wrapper is left with none.
 */
#include "geometry/mesh/VertexNeighbours.h"

#include <new>

#include "geometry/mesh/FaceAdjacency.h"

void dropVertexNeighbours(BVmesh& wrapper)
{
    delete wrapper.vertexNeighbours;
    // Clearing the pointer keeps a second drop from deleting the table twice.
    wrapper.vertexNeighbours = nullptr;
}

void refreshVertexNeighbours(BVmesh& wrapper)
{
    dropVertexNeighbours(wrapper);
    if (!wrapper.edges || !wrapper.vertexRecords || wrapper.numVertexRecords == 0)
        return;
    VertexNeighbours* table = new (std::nothrow) VertexNeighbours();
    if (!table)
        return;
    try {
        table->first.reserve(size_t(wrapper.numVertexRecords) + 1);
        for (uint32_t v = 0; v < wrapper.numVertexRecords; ++v) {
            table->first.push_back(uint32_t(table->vertex.size()));
            const connect_vertex& record = wrapper.vertexRecords[v];
            if (record.numEdges > 0 && !record.edges) {
                delete table;
                return;
            }
            for (uint32_t k = 0; k < record.numEdges; ++k) {
                const uint32_t e = record.edges[k];
                if (e >= wrapper.numEdges) {
                    delete table;
                    return;
                }
                const connect_edge& edge = wrapper.edges[e];
                const uint32_t other = v == edge.vertex0 ? edge.vertex1 : edge.vertex0;
                if (other >= wrapper.numVertexRecords) {
                    delete table;
                    return;
                }
                table->vertex.push_back(other);
            }
        }
        // The closing entry gives the last record an end, which is why first holds one entry more
        // than there are records.
        table->first.push_back(uint32_t(table->vertex.size()));
    } catch (const std::bad_alloc&) {
        delete table;
        return;
    }
    // A total of 3 per record is not enough: two records with 2 and 4 neighbours also make 6, but
    // their offsets 0, 2, 6 differ from 0, 3, 6.
    table->threeEach = table->vertex.size() == 3 * size_t(wrapper.numVertexRecords);
    for (uint32_t v = 0; table->threeEach && v <= wrapper.numVertexRecords; ++v)
        table->threeEach = table->first[v] == 3 * v;
    table->edges = wrapper.edges;
    table->records = wrapper.vertexRecords;
    table->numEdges = wrapper.numEdges;
    table->numRecords = wrapper.numVertexRecords;
    wrapper.vertexNeighbours = table;
}
