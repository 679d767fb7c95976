#pragma once

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MSpace.h"

#include <memory>
#include <utility>
#include <vector>

namespace zykhost {
class MeshGeometry;
class MeshShapeNode;
}  // namespace zykhost

// Function set over a polygon mesh: a mesh shape (through a node or a DAG
// path) or mesh data (from a mesh plug). World-space values use the path's
// world matrix, the data's own world matrix (world-mesh data) or, for a
// shape given as a node, its first path. Edits of a shape dirty its outputs.
//
// A shape with history (its "inMesh" connected) takes its geometry from the
// history on every evaluation. Edits of such a shape stay on the shape:
// setPoints/setPoint store the change as vertex tweaks ("pnts", object-space
// offsets added to the input's points; world-space points go through the
// inverse of the shape's world matrix first); blind data, vertex normals,
// UV sets and colour sets are kept by the shape and laid again over every
// new evaluation. Topology edits (addHole) of such a shape are refused.
//
// Component type numbers of blind data: MFn::kMeshPolygonComponent (541)
// for faces, MFn::kMeshVertComponent (543) for vertices.
class MFnMesh : public MFnDagNode {
public:
    MFnMesh() = default;
    explicit MFnMesh(const MObject& object, MStatus* status = nullptr);
    explicit MFnMesh(const MDagPath& path, MStatus* status = nullptr);
    MStatus setObject(const MObject& object);
    MStatus setObject(const MDagPath& path);

    // Makes a mesh. parentOrOwner null: a new transform with a mesh shape
    // below it, the transform is returned; a transform: a shape below it,
    // returned; mesh data: the data is filled and returned.
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   const MObject& parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);
    MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray, const MIntArray& polygonCounts,
                   const MIntArray& polygonConnects, const MObject& parentOrOwner = MObject::kNullObj,
                   MStatus* status = nullptr);
    // Adds a hole loop to a polygon.
    MStatus addHole(int polygonId, const MIntArray& loop);

    int numVertices(MStatus* status = nullptr) const;
    int numPolygons(MStatus* status = nullptr) const;
    int numEdges(MStatus* status = nullptr) const;
    int numFaceVertices(MStatus* status = nullptr) const;
    int polygonVertexCount(int polygonId, MStatus* status = nullptr) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;

    MStatus getPoints(MFloatPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoints(const MFloatPointArray& points, MSpace::Space space = MSpace::kObject);
    MStatus setPoints(const MPointArray& points, MSpace::Space space = MSpace::kObject);
    MStatus getPoint(int vertexId, MPoint& point, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoint(int vertexId, const MPoint& point, MSpace::Space space = MSpace::kObject);

    MStatus getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space = MSpace::kObject) const;
    MStatus getVertexNormal(int vertexId, bool angleWeighted, MVector& normal,
                            MSpace::Space space = MSpace::kObject) const;
    MStatus setVertexNormals(const MVectorArray& normals, const MIntArray& vertexList,
                             MSpace::Space space = MSpace::kObject);
    // Area of a polygon (holes taken off) in object or world space.
    MStatus getPolygonArea(int polygonId, double& area, MSpace::Space space = MSpace::kObject) const;
    MStatus getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const;
    MStatus updateSurface();
    MStatus syncObject() { return updateSurface(); }

    // UV sets.
    int numUVSets(MStatus* status = nullptr) const;
    MStatus getUVSetNames(MStringArray& names) const;
    MStatus getCurrentUVSetName(MString& name, int instance = -1) const;
    MString currentUVSetName(MStatus* status = nullptr, int instance = -1) const;
    MStatus setCurrentUVSetName(const MString& name);
    MString createUVSetWithName(const MString& name, MStatus* status = nullptr);
    MStatus renameUVSet(const MString& oldName, const MString& newName);
    MStatus deleteUVSet(const MString& name);
    int numUVs(const MString& setName, MStatus* status = nullptr) const;
    int numUVs(MStatus* status = nullptr) const;
    MStatus getUVs(MFloatArray& u, MFloatArray& v, const MString* setName = nullptr) const;
    MStatus setUVs(const MFloatArray& u, const MFloatArray& v, const MString* setName = nullptr);
    // UV ids per face corner: counts per face, ids in face order.
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* setName = nullptr);
    MStatus getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* setName = nullptr) const;

    // Colour sets (one colour per vertex).
    int numColorSets(MStatus* status = nullptr) const;
    MStatus getColorSetNames(MStringArray& names) const;
    MString createColorSetWithName(const MString& name, MStatus* status = nullptr);
    MStatus setCurrentColorSetName(const MString& name);
    MStatus getCurrentColorSetName(MString& name, int instance = -1) const;
    MString currentColorSetName(MStatus* status = nullptr, int instance = -1) const;
    MStatus deleteColorSet(const MString& name);
    // Writes into the current set (a set "colorSet1" is made when there is none).
    MStatus setVertexColors(const MColorArray& colors, const MIntArray& vertexList);
    MStatus getVertexColors(MColorArray& colors, const MString* setName = nullptr) const;

    // Shading: the sets the shape's instance belongs to (whole or by faces)
    // and per face the index of its set in `sets` (-1 for none).
    MStatus getConnectedShaders(unsigned int instance, MObjectArray& sets, MIntArray& indices) const;

    // Blind data by component type and id; values carry a name.
    bool hasBlindData(MFn::Type compType, int blindDataId, MStatus* status = nullptr) const;
    bool hasBlindData(int compId, MFn::Type compType, int blindDataId, MStatus* status = nullptr) const;
    MStatus getIntBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName, int& data) const;
    MStatus getIntBlindData(MFn::Type compType, int blindDataId, const MString& attrName, MIntArray& compIds,
                            MIntArray& data) const;
    MStatus getFloatBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName,
                              float& data) const;
    MStatus getDoubleBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName,
                               double& data) const;
    MStatus getFloatBlindData(MFn::Type compType, int blindDataId, const MString& attrName, MIntArray& compIds,
                              MFloatArray& data) const;
    MStatus setIntBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName, int data);
    MStatus setIntBlindData(const MIntArray& compIds, MFn::Type compType, int blindDataId, const MString& attrName,
                            const MIntArray& data);
    MStatus setFloatBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName, float data);
    MStatus setFloatBlindData(const MIntArray& compIds, MFn::Type compType, int blindDataId, const MString& attrName,
                              const MFloatArray& data);
    MStatus setDoubleBlindData(int compId, MFn::Type compType, int blindDataId, const MString& attrName, double data);

    // Host side.
    std::shared_ptr<zykhost::MeshGeometry> geometry(MStatus* status = nullptr) const;
    MMatrix worldMatrix() const;
    // The mesh shape behind this function set when it has history (null
    // for mesh data or a shape without history).
    zykhost::MeshShapeNode* shapeWithHistory() const;

private:
    MStatus edited() const;
    MStatus setBlind(int compId, MFn::Type compType, int id, const MString& name, bool isInt, double value);
    MStatus moveVertices(const std::vector<std::pair<int, MPoint>>& targets, MSpace::Space space);
    // Keeps the UV or colour set named (as it now is, or as deleted) among
    // the edits of a shape with history.
    void keepUVSetEdit(const zykhost::MeshGeometry& g, const MString& name) const;
    void keepColorSetEdit(const zykhost::MeshGeometry& g, const MString& name) const;
    MStatus getBlind(int compId, MFn::Type compType, int id, const MString& name, double& value) const;

    std::shared_ptr<zykhost::MeshGeometry> m_data;  // mesh data attached (no node)
};
