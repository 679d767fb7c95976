/*
 * Tallies how often each undirected mesh edge is run in each direction and sorts the edges into
 * open, over-shared and same-way ones. Three overloads feed one template: the two mesh records go
 * in directly, while plain index lists are first wrapped in a view with the same member names. The
 * resulting counts are then turned into text, first as a list of problems and then as a warning
 * sentence.
 */
#include "geometry/mesh/MeshEdgeCounts.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

template <class Mesh>
MeshEdgeCounts countEdges(const Mesh& mesh)
{
    MeshEdgeCounts counts;
    // Per unordered pair: faces running it from the lower index to the
    // higher, and the other way.
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> uses;
    // A null face array ends the loop at once, leaving all counts zero, which closed() accepts.
    for (std::uint32_t f = 0; f < mesh.numFaces && mesh.faces != nullptr; ++f) {
        const auto& face = mesh.faces[f];
        const std::uint32_t n = face.numVertices;
        // The whole face is checked before any edge is recorded, so a bad last corner cannot leave
        // half its edges in the map. A face without corners is bad too.
        bool valid = n > 0;
        for (std::uint32_t k = 0; k < n && valid; ++k)
            valid = face.vertexIndices[k] < mesh.numVertices;
        if (!valid) {
            ++counts.badFaces;
            continue;
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % n];
            // A repeated corner, or the single corner of a one-corner face, spans no edge.
            if (a == b)
                continue;
            // Widened before the shift, which would otherwise overflow 32 bits. Side 5 to 2 gets
            // key (2 << 32) | 5, the same as 2 to 5, but adds to `second`.
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            auto& use = uses[key];
            (a < b ? use.first : use.second) += 1;
        }
    }
    counts.edges = static_cast<std::uint32_t>(uses.size());
    for (const auto& [key, use] : uses) {
        // With a total of two, first == 1 means one use each way; 2 and 0, or 0 and 2, is a
        // flipped edge.
        const std::uint32_t total = use.first + use.second;
        if (total == 1)
            ++counts.openEdges;
        else if (total > 2)
            ++counts.nonManifoldEdges;
        else if (use.first != 1)
            ++counts.flippedEdges;
    }
    return counts;
}

// Faces given as index lists, seen through the members the counting reads.
struct FaceListView {
    struct Face {
        std::uint32_t numVertices;
        const std::uint32_t* vertexIndices;
    };
    // The entries only borrow the callers' index arrays, which must outlive the view.
    std::vector<Face> storage;
    const Face* faces = nullptr;
    std::uint32_t numFaces = 0;
    std::uint32_t numVertices = 0;
};

std::string countOf(std::uint32_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

MeshEdgeCounts countMeshEdges(const ZYK_DFmesh& mesh)
{
    return countEdges(mesh);
}

MeshEdgeCounts countMeshEdges(const ZYKmesh& mesh)
{
    return countEdges(mesh);
}

MeshEdgeCounts countMeshEdges(const std::vector<std::vector<std::uint32_t>>& faces, std::uint32_t numVertices)
{
    FaceListView view;
    view.storage.reserve(faces.size());
    for (const auto& face : faces)
        view.storage.push_back({static_cast<std::uint32_t>(face.size()), face.data()});
    // Taken once all entries are in, since a growing vector may move its storage.
    view.faces = view.storage.data();
    view.numFaces = static_cast<std::uint32_t>(view.storage.size());
    view.numVertices = numVertices;
    return countEdges(view);
}

std::string meshEdgeProblems(const MeshEdgeCounts& counts)
{
    std::vector<std::string> parts;
    if (counts.openEdges != 0)
        parts.push_back(countOf(counts.openEdges, "open edge"));
    if (counts.nonManifoldEdges != 0)
        parts.push_back(countOf(counts.nonManifoldEdges, "non-manifold edge"));
    if (counts.flippedEdges != 0)
        parts.push_back(countOf(counts.flippedEdges, "inconsistently wound edge"));
    if (counts.badFaces != 0)
        parts.push_back(countOf(counts.badFaces, "face with a missing vertex"));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : ", ") + parts[i];
    return text;
}

std::string meshEdgeWarning(const std::string& meshName, const MeshEdgeCounts& counts)
{
    if (counts.closed())
        return std::string();
    return meshName + " is not a closed mesh: " + meshEdgeProblems(counts) + "; its shards can be open or inside out";
}
