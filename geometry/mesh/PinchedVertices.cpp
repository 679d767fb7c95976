#include "geometry/mesh/PinchedVertices.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/ZYK_DFmesh.h"

namespace {

std::uint64_t directedKey(std::uint32_t a, std::uint32_t b)
{
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

struct Corner {
    std::uint32_t face;
    std::uint32_t slot;
};

// Edges (unordered vertex pairs) not run once each way by the faces.
std::size_t openEdgeCount(const ZYK_DFmesh& mesh)
{
    std::unordered_map<std::uint64_t, int> net;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            const std::uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % face.numVertices];
            net[directedKey(std::min(a, b), std::max(a, b))] += a < b ? 1 : -1;
        }
    }
    return static_cast<std::size_t>(std::count_if(net.begin(), net.end(), [](const auto& e) { return e.second != 0; }));
}

// Union-find over a range of indices.
class Groups {
public:
    explicit Groups(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    std::uint32_t root(std::uint32_t x)
    {
        while (parent_[x] != x)
            x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t ra = root(a), rb = root(b);
        if (ra != rb)
            parent_[std::max(ra, rb)] = std::min(ra, rb);
    }

private:
    std::vector<std::uint32_t> parent_;
};

}  // namespace

unsigned splitPinchedVertices(ZYK_DFmesh& mesh)
{
    if (mesh.faces == nullptr || mesh.numFaces == 0 || mesh.numVertices == 0)
        return 0;
    const std::uint32_t nV = mesh.numVertices;
    // Faces running each directed edge, the corners at each vertex, and the
    // shells (faces joined through any shared edge).
    std::unordered_map<std::uint64_t, std::uint32_t> runs;
    std::unordered_map<std::uint64_t, std::uint32_t> faceOfEdge;
    std::vector<std::vector<Corner>> corners(nV);
    Groups shells(mesh.numFaces);
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            const std::uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % face.numVertices];
            if (a >= nV || b >= nV)
                return 0;  // not a mesh to repair
            ++runs[directedKey(a, b)];
            corners[a].push_back({f, k});
            const auto [it, fresh] = faceOfEdge.emplace(directedKey(std::min(a, b), std::max(a, b)), f);
            if (!fresh)
                shells.join(f, it->second);
        }
    }
    auto uses = [&](std::uint32_t a, std::uint32_t b) {
        auto it = runs.find(directedKey(a, b));
        return it == runs.end() ? 0u : it->second;
    };

    const std::size_t openBefore = openEdgeCount(mesh);
    // Corners renamed below, with their old vertex, for going back.
    std::vector<std::pair<Corner, std::uint32_t>> renamed;
    std::vector<Mgc::MgcVector3> local(mesh.vertices, mesh.vertices + nV);
    std::vector<Mgc::MgcVector3> world(mesh.worldVertices, mesh.worldVertices + nV);
    unsigned copies = 0;
    for (std::uint32_t v = 0; v < nV; ++v) {
        const std::vector<Corner>& at = corners[v];
        if (at.size() < 2)
            continue;
        // Two corners at v join when one face leaves v along an edge that
        // has one face each way and the other arrives along it.
        Groups fans(at.size());
        std::unordered_map<std::uint32_t, std::uint32_t> leaving;
        bool crowded = false;
        for (std::uint32_t c = 0; c < at.size(); ++c) {
            const DFmeshFace& face = mesh.faces[at[c].face];
            const std::uint32_t next = face.vertexIndices[(at[c].slot + 1) % face.numVertices];
            leaving[next] = c;
            crowded = crowded || uses(v, next) + uses(next, v) > 2;
        }
        for (std::uint32_t c = 0; c < at.size(); ++c) {
            const DFmeshFace& face = mesh.faces[at[c].face];
            const std::uint32_t previous = face.vertexIndices[(at[c].slot + face.numVertices - 1) % face.numVertices];
            if (uses(previous, v) != 1 || uses(v, previous) != 1)
                continue;
            auto it = leaving.find(previous);
            if (it != leaving.end())
                fans.join(c, it->second);
        }
        // Fans (by their root corner) and whether two of them share a shell.
        std::unordered_map<std::uint32_t, std::uint32_t> shellOfFan;
        bool selfTouch = false;
        std::vector<std::uint32_t> fanShells;
        for (std::uint32_t c = 0; c < at.size(); ++c) {
            const std::uint32_t fan = fans.root(c);
            if (shellOfFan.emplace(fan, shells.root(at[c].face)).second)
                fanShells.push_back(shells.root(at[c].face));
        }
        if (fanShells.size() < 2)
            continue;
        std::sort(fanShells.begin(), fanShells.end());
        selfTouch = std::adjacent_find(fanShells.begin(), fanShells.end()) != fanShells.end();
        if (!crowded && !selfTouch)
            continue;
        // The fan of the first corner keeps v; every other fan gets a copy.
        const std::uint32_t keep = fans.root(0);
        std::unordered_map<std::uint32_t, std::uint32_t> copyOf;
        for (std::uint32_t c = 0; c < at.size(); ++c) {
            const std::uint32_t fan = fans.root(c);
            if (fan == keep)
                continue;
            auto [it, fresh] = copyOf.emplace(fan, static_cast<std::uint32_t>(local.size()));
            if (fresh) {
                local.push_back(local[v]);
                world.push_back(world[v]);
                ++copies;
            }
            renamed.push_back({at[c], v});
            mesh.faces[at[c].face].vertexIndices[at[c].slot] = it->second;
        }
    }
    if (copies == 0)
        return 0;
    // Where the fans do not pair up at both ends of a crowded edge (slivers
    // of an already degenerate mesh), splitting opens edges instead of
    // closing them: the mesh is then left as it was.
    if (openEdgeCount(mesh) > openBefore) {
        for (const auto& [corner, v] : renamed)
            mesh.faces[corner.face].vertexIndices[corner.slot] = v;
        return 0;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(local.size());
    auto* newLocal = new Mgc::MgcVector3[count];
    auto* newWorld = new Mgc::MgcVector3[count];
    std::copy(local.begin(), local.end(), newLocal);
    std::copy(world.begin(), world.end(), newWorld);
    mesh_record::replaceArray(mesh.vertices, newLocal);
    mesh_record::replaceArray(mesh.worldVertices, newWorld);
    mesh_record::replaceArray(mesh.vertexVelocities, new Mgc::MgcVector3[count]);
    mesh.hasVertexVelocities = 0;
    mesh.numVertices = count;
    return copies;
}
