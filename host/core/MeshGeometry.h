#pragma once

#include "host/MColor.h"
#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MPoint.h"
#include "host/MString.h"
#include "host/MVector.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zykhost {

// One polygon: its corners' vertex ids, the outer loop first and then each
// hole's loop; holeStarts gives where each hole begins in `verts`.
struct MeshFace {
    std::vector<int> verts;
    std::vector<int> holeStarts;
    bool isHoled() const { return !holeStarts.empty(); }
    int outerCount() const { return holeStarts.empty() ? static_cast<int>(verts.size()) : holeStarts.front(); }
    // The loops as corner numbers (outer first).
    std::vector<std::vector<int>> loops() const;
};

// A named UV set: the UVs and, per face and corner, the UV id (-1: none).
struct UVSet {
    MString name;
    std::vector<float> u, v;
    std::vector<std::vector<int>> ids;
};

// A named colour set with one colour per vertex (unset vertices hold none).
struct ColorSet {
    MString name;
    std::vector<MColor> colors;
    std::vector<bool> assigned;
};

// A blind-data value of one component.
struct BlindValue {
    bool isInt = true;
    int i = 0;
    double d = 0.0;
};

// Polygon mesh data: the value carried by mesh plugs ("inMesh", "outMesh",
// "worldMesh[i]") and edited through MFnMesh. Points are in the mesh's object
// space; data read from a world-mesh plug also carries the world matrix of
// its instance, which MFnMesh applies for world-space queries.
class MeshGeometry : public HostObject {
public:
    MFn::Type apiType() const override { return MFn::kMeshData; }
    std::shared_ptr<MeshGeometry> clone() const { return std::make_shared<MeshGeometry>(*this); }

    int numVertices() const { return static_cast<int>(points.size()); }
    int numPolygons() const { return static_cast<int>(faces.size()); }
    int numFaceVertices() const;

    // Replaces the topology: faces from counts and connects. Refuses ids out
    // of range and faces of fewer than three corners. UV and colour sets are
    // reset to one empty UV set "map1" and none.
    bool setTopology(const std::vector<MPoint>& pts, const std::vector<int>& counts, const std::vector<int>& connects);
    // Adds a hole loop to a face.
    bool addHole(int face, const std::vector<int>& loop);

    // Newell normal of the outer loop, unit length (zero for a degenerate face).
    MVector faceNormal(int face) const;
    // Corner triangles of a face (corner numbers into its verts).
    std::vector<std::array<int, 3>> triangles(int face) const;
    // Area of a face in object space (outer loop less the holes).
    double faceArea(int face) const;
    // Unit normal of a vertex: an explicit one when set, else the mean of its
    // faces' normals.
    MVector vertexNormal(int vertex) const;
    std::vector<int> facesOfVertex(int vertex) const;

    // Edges: each unordered vertex pair that is a side of a loop, in order
    // of first appearance, with the faces that use it.
    struct Edge {
        int v0, v1;
        std::vector<int> faces;
    };
    std::vector<Edge> edges() const;

    UVSet* uvSet(const MString& name);
    const UVSet* uvSet(const MString& name) const;
    ColorSet* colorSet(const MString& name);
    const ColorSet* colorSet(const MString& name) const;
    MString uniqueSetName(const MString& wanted, bool uv) const;

    std::vector<MPoint> points;
    std::vector<MeshFace> faces;
    std::vector<UVSet> uvSets;
    MString currentUVSet;
    std::vector<ColorSet> colorSets;
    MString currentColorSet;
    std::map<int, MVector> explicitNormals;
    // Hard edges by (smaller, larger) vertex id; edges are smooth otherwise.
    std::map<std::pair<int, int>, bool> hardEdges;
    // (component type, blind-data id) -> component index -> value name -> value.
    std::map<std::pair<int, int>, std::map<int, std::map<std::string, BlindValue>>> blindData;

    MMatrix worldMatrix;
    bool hasWorldMatrix = false;
};

}  // namespace zykhost
