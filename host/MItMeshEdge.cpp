/*
 * Steps through a mesh's edges or vertices by index, over geometry that MFnMesh resolves from an
 * object or a path. Both iterators share that geometry and keep a world matrix read once at
 * construction, so later moves of the transform do not show in world-space reads. The edge
 * iterator walks its own copy of the edge list, while points and hardness are read from the
 * geometry at each call. Without geometry a walk is done at once, and the queries on the current
 * element test for that first.
 */
#include "host/MItMeshEdge.h"

#include "host/MFnMesh.h"
#include "host/core/MeshGeometry.h"
#include "host/core/MeshShapeNode.h"

#include <algorithm>

namespace {
const MStatus kDone(MS::kFailure, "the iteration is over");
}

MItMeshEdge::MItMeshEdge(const MObject& mesh, MStatus* status) : m_object(mesh)
{
    MFnMesh fn(mesh, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
    load();
}

MItMeshEdge::MItMeshEdge(const MDagPath& path, MStatus* status) : m_object(path.node())
{
    MFnMesh fn(path, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
    load();
}

void MItMeshEdge::load()
{
    m_edges.clear();
    if (!m_mesh)
        return;
    for (const auto& e : m_mesh->edges())
        m_edges.push_back({e.v0, e.v1, e.faces});
}

bool MItMeshEdge::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_index >= m_edges.size();
}

MStatus MItMeshEdge::next()
{
    // At the end this stays put and still reports success, so a loop must stop on isDone.
    if (!isDone())
        ++m_index;
    return MS::kSuccess;
}

MStatus MItMeshEdge::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

unsigned int MItMeshEdge::count(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return static_cast<unsigned int>(m_edges.size());
}

int MItMeshEdge::vertexId(int which, MStatus* status) const
{
    // The result -1 covers both a finished walk and a which outside 0 and 1; point relies on it to
    // avoid indexing the points.
    if (isDone() || which < 0 || which > 1) {
        setStatus(status, kDone);
        return -1;
    }
    setStatus(status, MS::kSuccess);
    return which == 0 ? m_edges[m_index].v0 : m_edges[m_index].v1;
}

MPoint MItMeshEdge::point(int which, MSpace::Space space, MStatus* status) const
{
    const int v = vertexId(which, status);
    if (v < 0)
        return MPoint();
    return space == MSpace::kWorld ? m_mesh->points[v] * m_world : m_mesh->points[v];
}

int MItMeshEdge::getConnectedFaces(MIntArray& faces, MStatus* status) const
{
    faces.clear();
    if (isDone()) {
        setStatus(status, kDone);
        return 0;
    }
    setStatus(status, MS::kSuccess);
    for (int f : m_edges[m_index].faces)
        faces.append(f);
    return static_cast<int>(faces.length());
}

bool MItMeshEdge::isSmooth(MStatus* status) const
{
    if (isDone()) {
        setStatus(status, kDone);
        return false;
    }
    setStatus(status, MS::kSuccess);
    // hardEdges holds true for hard, and an edge without an entry is smooth. After
    // setSmoothing(false) on edge 3, 7 the entry {3, 7} is true and this returns false;
    // setSmoothing(true) sets the entry to false but keeps it.
    const auto it = m_mesh->hardEdges.find({m_edges[m_index].v0, m_edges[m_index].v1});
    return it == m_mesh->hardEdges.end() || !it->second;
}

MStatus MItMeshEdge::setSmoothing(bool smooth)
{
    if (isDone())
        return kDone;
    const Edge& e = m_edges[m_index];
    m_mesh->hardEdges[{e.v0, e.v1}] = !smooth;
    // Over history the shape keeps the edit for the next evaluations.
    MFnMesh fn;
    if (fn.setObject(m_object))
        if (auto* shape = fn.shapeWithHistory())
            shape->edits().setHardEdge(e.v0, e.v1, !smooth);
    return MS::kSuccess;
}

MItMeshVertex::MItMeshVertex(const MObject& mesh, MStatus* status) : m_object(mesh)
{
    MFnMesh fn(mesh, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
}

// Only m_path is set here and m_object keeps its default; m_hasPath tells setPosition which of the
// two to use.
MItMeshVertex::MItMeshVertex(const MDagPath& path, MStatus* status) : m_path(path), m_hasPath(true)
{
    MFnMesh fn(path, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
}

bool MItMeshVertex::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return !m_mesh || m_index >= m_mesh->numVertices();
}

MStatus MItMeshVertex::next()
{
    if (!isDone())
        ++m_index;
    return MS::kSuccess;
}

MStatus MItMeshVertex::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

unsigned int MItMeshVertex::count(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_mesh ? static_cast<unsigned int>(m_mesh->numVertices()) : 0;
}

MStatus MItMeshVertex::setIndex(int index, int& previous)
{
    // A refused index leaves both previous and the position as they were.
    if (!m_mesh || index < 0 || index >= m_mesh->numVertices())
        return MStatus(MS::kInvalidParameter, "no such vertex");
    previous = m_index;
    m_index = index;
    return MS::kSuccess;
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* status) const
{
    if (isDone()) {
        setStatus(status, kDone);
        return MPoint();
    }
    setStatus(status, MS::kSuccess);
    return space == MSpace::kWorld ? m_mesh->points[m_index] * m_world : m_mesh->points[m_index];
}

MStatus MItMeshVertex::setPosition(const MPoint& point, MSpace::Space space)
{
    if (isDone())
        return kDone;
    MFnMesh fn;
    const MStatus st = m_hasPath ? fn.setObject(m_path) : fn.setObject(m_object);
    if (!st)
        return st;
    return fn.setPoint(m_index, point, space);
}

MStatus MItMeshVertex::getConnectedFaces(MIntArray& faces) const
{
    if (isDone())
        return kDone;
    faces.items() = m_mesh->facesOfVertex(m_index);
    return MS::kSuccess;
}

MStatus MItMeshVertex::getNormal(MVector& normal, MSpace::Space space) const
{
    if (isDone())
        return kDone;
    normal = m_mesh->vertexNormal(m_index);
    // Normals go through the inverse transpose so that they stay perpendicular under uneven scale.
    // With x scaled by 2, (0.707, 0.707, 0) becomes (0.354, 0.707, 0) and then (0.447, 0.894, 0)
    // at unit length, still at right angles to the direction (1, -1, 0), which has become (2, -1,
    // 0).
    if (space == MSpace::kWorld)
        normal = (normal * m_world.inverse().transpose()).normal();
    return MS::kSuccess;
}
