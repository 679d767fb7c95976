#pragma once
// How far a mesh is from a closed surface, counted over its edges: what a
// tool that makes solids of a mesh (the shatter) reports before it starts.
// A closed mesh has every edge used by exactly two faces that run it in
// opposite directions; a mesh that is not closed still cuts, but its pieces
// are open sheets or shells turned inside out.

#include <cstdint>
#include <string>
#include <vector>

class ZYKmesh;
class ZYK_DFmesh;

struct MeshEdgeCounts {
    std::uint32_t edges = 0;             // distinct edges (unordered vertex pairs)
    std::uint32_t openEdges = 0;         // used by one face only: a hole's border
    std::uint32_t nonManifoldEdges = 0;  // used by three faces or more
    std::uint32_t flippedEdges = 0;      // used by two faces running it the same way
    // Faces whose corners name a vertex that does not exist; their edges
    // are not counted.
    std::uint32_t badFaces = 0;

    bool closed() const { return openEdges == 0 && nonManifoldEdges == 0 && flippedEdges == 0 && badFaces == 0; }
};

// The counts of the mesh's faces (corner indices only; positions are never
// compared).
MeshEdgeCounts countMeshEdges(const ZYK_DFmesh& mesh);
MeshEdgeCounts countMeshEdges(const ZYKmesh& mesh);
// The counts of faces given as lists of vertex indices, over `numVertices`
// vertices (a host mesh read face by face).
MeshEdgeCounts countMeshEdges(const std::vector<std::vector<std::uint32_t>>& faces, std::uint32_t numVertices);

// What keeps the mesh from being closed, e.g. "12 open edges, 3
// non-manifold edges"; empty when it is closed.
std::string meshEdgeProblems(const MeshEdgeCounts& counts);

// A warning naming the mesh, for a mesh that is not closed: "<name> is not
// a closed mesh: 12 open edges, 3 non-manifold edges; its shards can be open
// or inside out". Empty when the mesh is closed.
std::string meshEdgeWarning(const std::string& meshName, const MeshEdgeCounts& counts);
