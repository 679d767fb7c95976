#pragma once
// Solids for the piece, cut and seed tests, built in code, and the facts the
// tests check on them (closedness, volume, convexity).

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/DFmeshTestFixtures.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace shardtest {

using Mgc::MgcVector3;
using FaceList = std::vector<std::vector<unsigned>>;

struct Solid {
    std::vector<MgcVector3> points;
    FaceList faces;
};

struct MeshDeleter {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using MeshPtr = std::unique_ptr<ZYK_DFmesh, MeshDeleter>;

// Axis-aligned box with outward quads.
inline Solid box(const MgcVector3& lo, const MgcVector3& hi) {
    Solid s;
    s.points = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    s.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return s;
}

// Prism over a counter-clockwise polygon in the xy plane, from z0 to z1.
inline Solid prism(const std::vector<std::pair<double, double>>& polygon, double z0, double z1) {
    Solid s;
    const unsigned n = static_cast<unsigned>(polygon.size());
    for (const auto& p : polygon) s.points.emplace_back(p.first, p.second, z0);
    for (const auto& p : polygon) s.points.emplace_back(p.first, p.second, z1);
    std::vector<unsigned> bottom, top;
    for (unsigned k = 0; k < n; ++k) {
        bottom.push_back(n - 1 - k);
        top.push_back(n + k);
        const unsigned k1 = (k + 1) % n;
        s.faces.push_back({k, k1, n + k1, n + k});
    }
    s.faces.push_back(bottom);
    s.faces.push_back(top);
    return s;
}

// L-shaped prism of volume 3: the 2 x 2 square without its upper right quarter.
inline Solid lPrism() { return prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.0, 1.0); }

// Several solids in one mesh, each with its own vertices, in order.
inline Solid join(const std::vector<Solid>& parts) {
    Solid s;
    for (const Solid& p : parts) {
        const unsigned base = static_cast<unsigned>(s.points.size());
        s.points.insert(s.points.end(), p.points.begin(), p.points.end());
        for (auto f : p.faces) {
            for (unsigned& i : f) i += base;
            s.faces.push_back(f);
        }
    }
    return s;
}

// A mesh of the solid with one UV per vertex in each of numUVSets sets.
inline MeshPtr make(const Solid& s, unsigned numUVSets = 1) {
    return MeshPtr(dfmesh_fixtures::makeMesh(s.points, s.faces, numUVSets));
}

struct EngineMeshDeleter {
    void operator()(ZYKmesh* m) const { destroyMesh(&m); }
};
using EngineMeshPtr = std::unique_ptr<ZYKmesh, EngineMeshDeleter>;

// An engine mesh of the solid at identity placement, UV (x, y) per vertex.
inline EngineMeshPtr makeEngine(const Solid& s) {
    const int nV = static_cast<int>(s.points.size());
    EngineMeshPtr m(allocateMesh(nV, nV, static_cast<int>(s.faces.size())));
    for (int i = 0; i < nV; ++i) {
        m->vertices[i] = m->worldVertices[i] = s.points[i];
        m->uvs[i] = MgcVector3(s.points[i].x, s.points[i].y, 0.0);
    }
    for (size_t f = 0; f < s.faces.size(); ++f) {
        MeshFace& face = m->faces[f];
        face.numVertices = static_cast<unsigned>(s.faces[f].size());
        MgcVector3 n;
        for (size_t k = 0; k < s.faces[f].size(); ++k) {
            face.vertexIndices[k] = face.uvIndices[k] = s.faces[f][k];
            const MgcVector3& a = s.points[s.faces[f][k]];
            const MgcVector3& b = s.points[s.faces[f][(k + 1) % s.faces[f].size()]];
            n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        n.Unitize();
        m->faceNormals[f] = m->worldFaceNormals[f] = n;
    }
    for (int k = 0; k < 3; ++k) {
        m->rotation(k, k) = 1.0;
        m->scale[k] = 1.0;
    }
    return m;
}

// Every directed edge of an engine mesh is matched by exactly one reverse.
inline bool isClosed(const ZYKmesh& m) {
    std::map<std::pair<unsigned, unsigned>, int> count;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const MeshFace& face = m.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k)
            ++count[{face.vertexIndices[k], face.vertexIndices[(k + 1) % face.numVertices]}];
    }
    if (count.empty()) return false;
    for (const auto& [edge, n] : count) {
        auto back = count.find({edge.second, edge.first});
        if (n != 1 || back == count.end() || back->second != 1) return false;
    }
    return true;
}

// Every directed edge a->b of a live face is matched by exactly one b->a.
inline bool isClosed(const ZYK_DFmesh& m) {
    std::map<std::pair<unsigned, unsigned>, int> count;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k)
            ++count[{face.vertexIndices[k], face.vertexIndices[(k + 1) % face.numVertices]}];
    }
    if (count.empty()) return false;
    for (const auto& [edge, n] : count) {
        if (n != 1) return false;
        auto back = count.find({edge.second, edge.first});
        if (back == count.end() || back->second != 1) return false;
    }
    return true;
}

inline double volume(const ZYK_DFmesh& m) { return computeMeshVolume(m); }

// Every vertex lies no more than `tolerance` in front of any face plane
// (Newell normals of the local vertices).
inline bool isConvex(const ZYK_DFmesh& m, double tolerance) {
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        MgcVector3 n;
        for (unsigned k = 0; k < face.numVertices; ++k) {
            const MgcVector3& a = m.vertices[face.vertexIndices[k]];
            const MgcVector3& b = m.vertices[face.vertexIndices[(k + 1) % face.numVertices]];
            n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        n.Unitize();
        const MgcVector3& c = m.vertices[face.vertexIndices[0]];
        for (unsigned v = 0; v < m.numVertices; ++v)
            if ((m.vertices[v] - c).Dot(n) > tolerance) return false;
    }
    return true;
}

}  // namespace shardtest
