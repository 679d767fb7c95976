#pragma once

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MSpace.h"

#include <memory>

namespace zykhost {
class MeshGeometry;
}

// Walks the polygons of a mesh (shape, path or mesh data) in index order.
// A polygon's vertex list holds its outer loop and then its holes' loops;
// triangles cover the polygon less its holes.
class MItMeshPolygon {
public:
    explicit MItMeshPolygon(const MObject& mesh, MStatus* status = nullptr);
    explicit MItMeshPolygon(const MDagPath& path, MStatus* status = nullptr);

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

    unsigned int polygonVertexCount(MStatus* status = nullptr) const;
    MStatus getVertices(MIntArray& vertices) const;
    int vertexIndex(int corner, MStatus* status = nullptr) const;
    MPoint point(int corner, MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    bool isHoled(MStatus* status = nullptr) const;
    MStatus numTriangles(int& count) const;
    MStatus getTriangle(int triangle, MPointArray& points, MIntArray& vertexList,
                        MSpace::Space space = MSpace::kObject) const;
    MStatus getNormal(MVector& normal, MSpace::Space space = MSpace::kObject) const;
    MStatus getArea(double& area, MSpace::Space space = MSpace::kObject) const;
    MPoint center(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    // UV id of a corner in a set (the current one when none is named).
    MStatus getUVIndex(int corner, int& uvId, const MString* setName = nullptr) const;
    MStatus getConnectedFaces(MIntArray& faces) const;

private:
    MMatrix matrix(MSpace::Space space) const;

    std::shared_ptr<zykhost::MeshGeometry> m_mesh;
    MMatrix m_world;
    int m_index = 0;
};
