#pragma once

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MSpace.h"

#include <memory>
#include <vector>

namespace zykhost {
class MeshGeometry;
}

// Walks the edges of a mesh: every vertex pair that is a side of a polygon
// loop, in order of first appearance over the polygons. Smoothing marks an
// edge soft (true) or hard (false); edges start soft.
class MItMeshEdge {
public:
    explicit MItMeshEdge(const MObject& mesh, MStatus* status = nullptr);
    explicit MItMeshEdge(const MDagPath& path, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    unsigned int count(MStatus* status = nullptr) const;
    int index(MStatus* status = nullptr) const
    {
        setStatus(status, MS::kSuccess);
        return static_cast<int>(m_index);
    }
    // Vertex 0 or 1 of the edge.
    int vertexId(int which, MStatus* status = nullptr) const;
    MPoint point(int which, MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    int getConnectedFaces(MIntArray& faces, MStatus* status = nullptr) const;
    bool isSmooth(MStatus* status = nullptr) const;
    MStatus setSmoothing(bool smooth);

private:
    struct Edge {
        int v0, v1;
        std::vector<int> faces;
    };
    MObject m_object;  // the shape or mesh data walked
    std::shared_ptr<zykhost::MeshGeometry> m_mesh;
    MMatrix m_world;
    std::vector<Edge> m_edges;
    size_t m_index = 0;
    void load();
};

// Walks the vertices of a mesh in index order.
class MItMeshVertex {
public:
    explicit MItMeshVertex(const MObject& mesh, MStatus* status = nullptr);
    explicit MItMeshVertex(const MDagPath& path, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    unsigned int count(MStatus* status = nullptr) const;
    int index(MStatus* status = nullptr) const
    {
        setStatus(status, MS::kSuccess);
        return m_index;
    }
    MStatus setIndex(int index, int& previous);
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MStatus setPosition(const MPoint& point, MSpace::Space space = MSpace::kObject);
    // The polygons that use the vertex, ascending.
    MStatus getConnectedFaces(MIntArray& faces) const;
    MStatus getNormal(MVector& normal, MSpace::Space space = MSpace::kObject) const;

private:
    MObject m_object;
    MDagPath m_path;
    bool m_hasPath = false;
    std::shared_ptr<zykhost::MeshGeometry> m_mesh;
    MMatrix m_world;
    int m_index = 0;
};
