/*
 * Creates, reads and edits polygon meshes held either by a shape node or by bare mesh data. The
 * two are exclusive: m_data wins wherever it is set, so attaching one source has to clear the
 * other. Queries fetch the current geometry through geometry() and check their indices against it.
 * Edits write to that same geometry and finish in edited(), which notifies the shape; point edits
 * of a shape with history are handed to the shape instead. World-space values are converted with
 * worldMatrix().
 */
#include "host/MFnMesh.h"

#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/MeshShapeNode.h"

using zykhost::MeshGeometry;
using zykhost::MeshShapeNode;
using zykhost::NodeRecord;

namespace {
const MStatus kNoMesh(MS::kInvalidParameter, "no mesh attached");
const MStatus kBadIndex(MS::kInvalidParameter, "index out of range");

// The plain matrix would tilt normals off their surface under uneven scale. With x scaled by 2,
// (1, 1, 0) becomes (0.5, 1, 0) and, normalised, about (0.447, 0.894, 0).
MVector transformNormal(const MVector& n, const MMatrix& m)
{
    // Normals go through the inverse transpose: n' = n * (M^-1)^T.
    const MMatrix it = m.inverse().transpose();
    return (n * it).normal();
}
}  // namespace

MFnMesh::MFnMesh(const MObject& object, MStatus* status)
{
    setStatus(status, setObject(object));
}
MFnMesh::MFnMesh(const MDagPath& path, MStatus* status)
{
    setStatus(status, setObject(path));
}

MStatus MFnMesh::setObject(const MObject& object)
{
    // All former state goes first, because leftover data would hide a newly attached shape from
    // geometry().
    m_data.reset();
    m_node.reset();
    m_hasPath = false;
    if (auto g = object.as<MeshGeometry>()) {
        m_data = g;
        return MS::kSuccess;
    }
    if (!object.isHostKind(MFn::kMesh))
        return MStatus(MS::kInvalidParameter, "object is not a mesh");
    return MFnDagNode::setObject(object);
}

MStatus MFnMesh::setObject(const MDagPath& path)
{
    m_data.reset();
    if (!path.node().isHostKind(MFn::kMesh)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "path does not end at a mesh");
    }
    return MFnDagNode::setObject(path);
}

// The result is the geometry itself, not a copy: the editing methods write through it and then
// call edited().
std::shared_ptr<MeshGeometry> MFnMesh::geometry(MStatus* status) const
{
    if (m_data) {
        setStatus(status, MS::kSuccess);
        return m_data;
    }
    auto rec = record(nullptr);
    if (!rec) {
        setStatus(status, kNoMesh);
        return nullptr;
    }
    auto g = zykhost::meshGeometryOf(rec->handle());
    setStatus(status, g ? MStatus(MS::kSuccess) : kNoMesh);
    return g;
}

MMatrix MFnMesh::worldMatrix() const
{
    // Data without a matrix of its own counts as identity, so its world and object values are the
    // same.
    if (m_data)
        return m_data->hasWorldMatrix ? m_data->worldMatrix : MMatrix();
    return dagPath().inclusiveMatrix();
}

// Callers read null as leave to edit the geometry in place, which covers both mesh data and shapes
// without history.
MeshShapeNode* MFnMesh::shapeWithHistory() const
{
    if (m_data)
        return nullptr;
    auto rec = record(nullptr);
    auto* shape = rec && rec->isAlive() ? dynamic_cast<MeshShapeNode*>(rec->user) : nullptr;
    return shape && shape->hasHistory() ? shape : nullptr;
}

MStatus MFnMesh::moveVertices(const std::vector<std::pair<int, MPoint>>& targets, MSpace::Space space)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    // Every index is checked before any point moves, so one bad index leaves the whole mesh as it
    // was.
    for (const auto& [v, p] : targets)
        if (v < 0 || v >= g->numVertices())
            return kBadIndex;
    std::vector<std::pair<int, MPoint>> local = targets;
    if (space == MSpace::kWorld) {
        // Points are row vectors, world = local * M, so the inverse brings them back. With a shift
        // of 5 along x, world (7, 0, 0) is stored as (2, 0, 0).
        const MMatrix inv = worldMatrix().inverse();
        for (auto& [v, p] : local) {
            p.cartesianize();
            p = p * inv;
        }
    }
    // This pass also serves object-space points, which skipped the branch above. The stored points
    // should have w = 1: (2, 4, 6, 2) becomes (1, 2, 3, 1).
    for (auto& [v, p] : local)
        p.cartesianize();
    // Writing into the geometry would be lost at the next evaluation, so the shape takes the
    // object-space targets itself.
    if (auto* shape = shapeWithHistory())
        return shape->moveVerticesOverHistory(local);
    for (const auto& [v, p] : local)
        g->points[v] = p;
    return edited();
}

// To be called after each in-place change of a shape's geometry. Mesh data has no node to notify,
// so it succeeds at once.
MStatus MFnMesh::edited() const
{
    if (m_data)
        return MS::kSuccess;
    auto rec = record(nullptr);
    if (auto* shape = rec ? dynamic_cast<MeshShapeNode*>(rec->user) : nullptr)
        shape->geometryEdited();
    return MS::kSuccess;
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects, const MObject& parentOrOwner,
                        MStatus* status)
{
    MPointArray pts;
    for (unsigned int i = 0; i < vertexArray.length(); ++i)
        pts.append(MPoint(vertexArray[i]));
    return create(numVertices, numPolygons, pts, polygonCounts, polygonConnects, parentOrOwner, status);
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects, const MObject& parentOrOwner,
                        MStatus* status)
{
    // Negative counts are tested first, as the cast to unsigned would turn -1 into a huge number.
    if (numVertices < 0 || numPolygons < 0 || static_cast<unsigned int>(numVertices) != vertexArray.length() ||
        static_cast<unsigned int>(numPolygons) != polygonCounts.length()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "vertex or polygon counts do not match the arrays"));
        return MObject();
    }
    auto g = std::make_shared<MeshGeometry>();
    // The topology is built in a fresh geometry, so bad input fails before the owner's data is
    // touched or a node is made. Counts of 4 and 3, for example, need 7 connects.
    if (!g->setTopology(vertexArray.items(), polygonCounts.items(), polygonConnects.items())) {
        setStatus(status, MStatus(MS::kInvalidParameter, "polygon connects do not fit the counts and vertices"));
        return MObject();
    }
    // The contents are copied into the existing object rather than the pointer being swapped, so
    // other holders of this data see the new mesh.
    if (auto data = parentOrOwner.as<MeshGeometry>()) {
        *data = *g;
        m_data = data;
        m_node.reset();
        setStatus(status, MS::kSuccess);
        return parentOrOwner;
    }
    auto parent = parentOrOwner.as<NodeRecord>();
    // A null parent passes this test and gets a new transform below; other objects that are not
    // transforms are refused before a node is created.
    if (!parentOrOwner.isNull() && !parentOrOwner.isHostKind(MFn::kTransform)) {
        setStatus(status, MStatus(MS::kInvalidParameter, "a mesh goes below a transform or into mesh data"));
        return MObject();
    }
    auto shape = zykhost::createHostNode("mesh", parent ? MString() : MString("polySurface1"), parent, status);
    if (!shape)
        return MObject();
    static_cast<MeshShapeNode*>(shape->user)->storedGeometry() = g;
    // The order matters: edited() finds the shape through the attached node and returns early
    // while m_data is set, so both must be settled before it is called.
    MFnDagNode::setObject(shape->handle());
    m_data.reset();
    edited();
    setStatus(status, MS::kSuccess);
    // The caller gets the new transform, but this function set stays attached to the shape below
    // it.
    if (!parent && !shape->dagParents.empty())
        if (auto xf = shape->dagParents.front().lock())
            return xf->handle();
    return shape->handle();
}

MStatus MFnMesh::addHole(int polygonId, const MIntArray& loop)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (shapeWithHistory())
        return MStatus(MS::kFailure, "the mesh has history: its polygons come from its input");
    if (!g->addHole(polygonId, loop.items()))
        return MStatus(MS::kInvalidParameter, "hole refused");
    return edited();
}

int MFnMesh::numVertices(MStatus* status) const
{
    auto g = geometry(status);
    return g ? g->numVertices() : 0;
}

int MFnMesh::numPolygons(MStatus* status) const
{
    auto g = geometry(status);
    return g ? g->numPolygons() : 0;
}

int MFnMesh::numEdges(MStatus* status) const
{
    auto g = geometry(status);
    return g ? static_cast<int>(g->edges().size()) : 0;
}

int MFnMesh::numFaceVertices(MStatus* status) const
{
    auto g = geometry(status);
    return g ? g->numFaceVertices() : 0;
}

int MFnMesh::polygonVertexCount(int polygonId, MStatus* status) const
{
    auto g = geometry(status);
    if (!g)
        return 0;
    if (polygonId < 0 || polygonId >= g->numPolygons()) {
        // geometry() has already reported success by now, so the status must be overwritten.
        setStatus(status, kBadIndex);
        return 0;
    }
    return static_cast<int>(g->faces[polygonId].verts.size());
}

MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return kBadIndex;
    vertexList.items() = g->faces[polygonId].verts;
    return MS::kSuccess;
}

MStatus MFnMesh::getPoints(MPointArray& points, MSpace::Space space) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    points.clear();
    const MMatrix m = space == MSpace::kWorld ? worldMatrix() : MMatrix();
    for (const MPoint& p : g->points)
        points.append(space == MSpace::kWorld ? p * m : p);
    return MS::kSuccess;
}

// On failure the list comes back empty, whereas the MPointArray overload leaves the caller's array
// untouched.
MStatus MFnMesh::getPoints(MFloatPointArray& points, MSpace::Space space) const
{
    MPointArray pts;
    const MStatus st = getPoints(pts, space);
    points.clear();
    for (unsigned int i = 0; i < pts.length(); ++i)
        points.append(MFloatPoint(pts[i]));
    return st;
}

MStatus MFnMesh::setPoints(const MPointArray& points, MSpace::Space space)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (points.length() != static_cast<unsigned int>(g->numVertices()))
        return MStatus(MS::kInvalidParameter, "point count differs from the mesh's vertex count");
    std::vector<std::pair<int, MPoint>> targets;
    // Each point is paired with its index, so a full update shares the space conversion and
    // history handling of moveVertices.
    for (unsigned int i = 0; i < points.length(); ++i)
        targets.push_back({static_cast<int>(i), points[i]});
    return moveVertices(targets, space);
}

MStatus MFnMesh::setPoints(const MFloatPointArray& points, MSpace::Space space)
{
    MPointArray pts;
    for (unsigned int i = 0; i < points.length(); ++i)
        pts.append(MPoint(points[i]));
    return setPoints(pts, space);
}

MStatus MFnMesh::getPoint(int vertexId, MPoint& point, MSpace::Space space) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (vertexId < 0 || vertexId >= g->numVertices())
        return kBadIndex;
    point = space == MSpace::kWorld ? g->points[vertexId] * worldMatrix() : g->points[vertexId];
    return MS::kSuccess;
}

MStatus MFnMesh::setPoint(int vertexId, const MPoint& point, MSpace::Space space)
{
    return moveVertices({{vertexId, point}}, space);
}

MStatus MFnMesh::getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return kBadIndex;
    normal = g->faceNormal(polygonId);
    if (space == MSpace::kWorld)
        normal = transformNormal(normal, worldMatrix());
    return MS::kSuccess;
}

MStatus MFnMesh::getVertexNormal(int vertexId, bool, MVector& normal, MSpace::Space space) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (vertexId < 0 || vertexId >= g->numVertices())
        return kBadIndex;
    normal = g->vertexNormal(vertexId);
    if (space == MSpace::kWorld)
        normal = transformNormal(normal, worldMatrix());
    return MS::kSuccess;
}

MStatus MFnMesh::setVertexNormals(const MVectorArray& normals, const MIntArray& vertexList, MSpace::Space space)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (normals.length() != vertexList.length())
        return MStatus(MS::kInvalidParameter, "one normal per vertex");
    for (unsigned int i = 0; i < vertexList.length(); ++i)
        if (vertexList[i] < 0 || vertexList[i] >= g->numVertices())
            return kBadIndex;
    // transformNormal expects the matrix that leads to the target space, here world to object.
    // With x scaled by 2, the world normal (0.447, 0.894, 0) returns to about (0.707, 0.707, 0).
    const MMatrix toObject = space == MSpace::kWorld ? worldMatrix().inverse() : MMatrix();
    auto* shape = shapeWithHistory();
    for (unsigned int i = 0; i < vertexList.length(); ++i) {
        const MVector n = space == MSpace::kWorld ? transformNormal(normals[i], toObject) : normals[i].normal();
        // The normal goes into the present geometry and, with history, also into the shape's
        // edits, from which it is laid over later evaluations.
        g->explicitNormals[vertexList[i]] = n;
        if (shape)
            shape->edits().setNormal(vertexList[i], n);
    }
    return edited();
}

MStatus MFnMesh::getPolygonArea(int polygonId, double& area, MSpace::Space space) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return kBadIndex;
    if (space != MSpace::kWorld) {
        area = g->faceArea(polygonId);
        return MS::kSuccess;
    }
    // Uneven scale changes a face's area according to its orientation, so no single factor would
    // do and the transformed triangles are summed. With x scaled by 3, a unit square in the xy
    // plane gives 1.5 + 1.5 = 3, while one in the yz plane stays at 1.
    const MMatrix m = worldMatrix();
    const auto& f = g->faces[polygonId];
    area = 0.0;
    for (const auto& t : g->triangles(polygonId)) {
        // Triangles hold corner positions within the polygon, not vertex ids, so they are looked
        // up through verts first.
        const MPoint a = g->points[f.verts[t[0]]] * m, b = g->points[f.verts[t[1]]] * m,
                     c = g->points[f.verts[t[2]]] * m;
        area += 0.5 * ((b - a) ^ (c - a)).length();
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return kBadIndex;
    const auto tris = g->triangles(polygonId);
    if (triangleId < 0 || triangleId >= static_cast<int>(tris.size()))
        return kBadIndex;
    // Turns corner positions into mesh vertex ids: with verts 10, 11, 12, 13 the triangle 0, 2, 3
    // yields 10, 12, 13.
    for (int k = 0; k < 3; ++k)
        vertexList[k] = g->faces[polygonId].verts[tris[triangleId][k]];
    return MS::kSuccess;
}

// Changes no geometry itself; it notifies the shape after a caller has written through geometry()
// directly, and fails when no mesh is attached.
MStatus MFnMesh::updateSurface()
{
    MStatus st;
    if (!geometry(&st))
        return st;
    return edited();
}
