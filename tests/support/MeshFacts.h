#pragma once
// Facts the tests check on meshes: closedness (every edge shared by two
// faces running it in opposite directions), open boundaries, areas,
// volumes, convexity and the shape of hulls.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

namespace support {

// How many faces run each directed edge (a, b).
template <class Mesh>
std::map<std::pair<uint32_t, uint32_t>, int> directedEdges(const Mesh& mesh)
{
    std::map<std::pair<uint32_t, uint32_t>, int> count;
    for (uint32_t f = 0; f < mesh.numFaces; ++f) {
        const auto& face = mesh.faces[f];
        for (uint32_t k = 0; k < face.numVertices; ++k)
            ++count[{face.vertexIndices[k], face.vertexIndices[(k + 1) % face.numVertices]}];
    }
    return count;
}

// Every directed edge is run by exactly one face and matched by exactly one
// reverse. False for a mesh without faces.
template <class Mesh>
bool isClosed(const Mesh& mesh)
{
    const auto count = directedEdges(mesh);
    if (count.empty())
        return false;
    for (const auto& [edge, n] : count) {
        const auto back = count.find({edge.second, edge.first});
        if (n != 1 || back == count.end() || back->second != 1)
            return false;
    }
    return true;
}

// Directed edges without an opposite partner: the open boundary, as
// (from, to) vertex pairs.
template <class Mesh>
std::vector<std::pair<uint32_t, uint32_t>> openEdges(const Mesh& mesh)
{
    const auto count = directedEdges(mesh);
    std::vector<std::pair<uint32_t, uint32_t>> open;
    for (const auto& [edge, c] : count) {
        const auto back = count.find({edge.second, edge.first});
        const int opposite = back == count.end() ? 0 : back->second;
        for (int i = opposite; i < c; ++i)
            open.push_back(edge);
    }
    return open;
}

// World positions of the corners of face f.
template <class Mesh>
std::vector<MgcVector3> facePoints(const Mesh& mesh, uint32_t f)
{
    std::vector<MgcVector3> p;
    for (uint32_t k = 0; k < mesh.faces[f].numVertices; ++k)
        p.push_back(mesh.worldVertices[mesh.faces[f].vertexIndices[k]]);
    return p;
}

// Summed area of the faces (world positions).
template <class Mesh>
double totalArea(const Mesh& mesh)
{
    double area = 0.0;
    for (uint32_t f = 0; f < mesh.numFaces; ++f)
        area += 0.5 * newellVector(facePoints(mesh, f)).Length();
    return area;
}

// Signed volume of the world positions by the divergence theorem over fan
// triangles.
template <class Mesh>
double volume(const Mesh& mesh)
{
    double v = 0.0;
    for (uint32_t f = 0; f < mesh.numFaces; ++f) {
        const std::vector<MgcVector3> p = facePoints(mesh, f);
        for (size_t k = 1; k + 1 < p.size(); ++k)
            v += p[0].Dot(p[k].Cross(p[k + 1])) / 6.0;
    }
    return v;
}

// Every vertex lies no more than `tolerance` in front of any face plane
// (Newell normals of the local vertices).
inline bool isConvex(const ZYK_DFmesh& m, double tolerance)
{
    for (uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        std::vector<MgcVector3> corners;
        for (uint32_t k = 0; k < face.numVertices; ++k)
            corners.push_back(m.vertices[face.vertexIndices[k]]);
        MgcVector3 n = newellVector(corners);
        n.Unitize();
        for (uint32_t v = 0; v < m.numVertices; ++v)
            if ((m.vertices[v] - corners[0]).Dot(n) > tolerance)
                return false;
    }
    return true;
}

// Facts about a hull: closed with consistent winding, Euler characteristic,
// edge count, volume, and whether every face runs counter-clockwise about
// its normal.
struct HullFacts {
    bool closed = true;
    bool consistentWinding = true;
    bool counterClockwise = true;
    int euler = 0;
    size_t edges = 0;
    double volume = 0.0;
};

inline HullFacts hullFacts(const ZYKmesh* h)
{
    HullFacts facts;
    for (uint32_t f = 0; f < h->numFaces; ++f) {
        const MeshFace& face = h->faces[f];
        MgcVector3 turn;
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            const MgcVector3& p1 = h->vertices[face.vertexIndices[k]];
            const MgcVector3& p2 = h->vertices[face.vertexIndices[(k + 1) % face.numVertices]];
            const MgcVector3& p3 = h->vertices[face.vertexIndices[(k + 2) % face.numVertices]];
            turn += (p2 - p1).Cross(p3 - p2);
        }
        if (turn.Dot(h->faceNormals[f]) <= 0.0)
            facts.counterClockwise = false;
    }
    const auto directed = directedEdges(*h);
    for (const auto& [e, count] : directed) {
        if (count != 1)
            facts.consistentWinding = false;
        const auto back = directed.find({e.second, e.first});
        if (back == directed.end() || back->second != 1)
            facts.closed = false;
    }
    facts.edges = directed.size() / 2;
    facts.euler = static_cast<int>(h->numVertices) - static_cast<int>(facts.edges) + static_cast<int>(h->numFaces);
    facts.volume = computeMeshVolume(*h);
    return facts;
}

// Largest height of any of the points above any face plane of the hull (a
// mesh or a cuttable record).
template <class Mesh>
double worstHeightAboveFaces(const Mesh& h, const std::vector<MgcVector3>& points)
{
    double worst = -1e300;
    for (uint32_t f = 0; f < h.numFaces; ++f) {
        const MgcVector3& c = h.vertices[h.faces[f].vertexIndices[0]];
        for (const MgcVector3& p : points)
            worst = std::max(worst, (p - c).Dot(h.faceNormals[f]));
    }
    return worst;
}

inline double worstHeightAbove(const ZYKmesh* h, const std::vector<MgcVector3>& points)
{
    return worstHeightAboveFaces(*h, points);
}

inline double worstHeightAbove(const ZYK_DFmesh& h, const std::vector<MgcVector3>& points)
{
    return worstHeightAboveFaces(h, points);
}

// p lies in the oriented box, each extent grown by `slack`.
inline bool boxContains(const ZYKbox& box, const MgcVector3& p, double slack)
{
    const MgcVector3 d = p - box.center;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(d.Dot(box.axes.GetColumn(k))) > box.extents[k] + slack)
            return false;
    return true;
}

}  // namespace support
