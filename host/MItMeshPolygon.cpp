/*
 * Steps through a mesh's polygons by index and answers questions about the current one from the
 * shared geometry. A corner is a position in the polygon's vertex list; vertexIndex turns it into
 * a mesh vertex id, which in turn indexes the points. Space is handled by matrix, from a world
 * matrix taken once in the constructor. Queries about the current polygon test isDone first, which
 * also covers a mesh that could not be resolved.
 */
#include "host/MItMeshPolygon.h"

#include "host/MFnMesh.h"
#include "host/core/MeshGeometry.h"

#include <set>

namespace {
const MStatus kDone(MS::kFailure, "the iteration is over");
}

MItMeshPolygon::MItMeshPolygon(const MObject& mesh, MStatus* status)
{
    MFnMesh fn(mesh, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
}

MItMeshPolygon::MItMeshPolygon(const MDagPath& path, MStatus* status)
{
    MFnMesh fn(path, status);
    m_mesh = fn.geometry();
    if (m_mesh)
        m_world = fn.worldMatrix();
}

MMatrix MItMeshPolygon::matrix(MSpace::Space space) const
{
    // Any space but kWorld gives the default matrix, so callers multiply without a test of their
    // own.
    return space == MSpace::kWorld ? m_world : MMatrix();
}

bool MItMeshPolygon::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return !m_mesh || m_index >= m_mesh->numPolygons();
}

MStatus MItMeshPolygon::next()
{
    if (!isDone())
        ++m_index;
    return MS::kSuccess;
}

MStatus MItMeshPolygon::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

unsigned int MItMeshPolygon::count(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_mesh ? static_cast<unsigned int>(m_mesh->numPolygons()) : 0;
}

MStatus MItMeshPolygon::setIndex(int index, int& previous)
{
    if (!m_mesh || index < 0 || index >= m_mesh->numPolygons())
        return MStatus(MS::kInvalidParameter, "no such polygon");
    previous = m_index;
    m_index = index;
    return MS::kSuccess;
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* status) const
{
    if (isDone()) {
        setStatus(status, kDone);
        return 0;
    }
    setStatus(status, MS::kSuccess);
    return static_cast<unsigned int>(m_mesh->faces[m_index].verts.size());
}

MStatus MItMeshPolygon::getVertices(MIntArray& vertices) const
{
    if (isDone())
        return kDone;
    vertices.items() = m_mesh->faces[m_index].verts;
    return MS::kSuccess;
}

int MItMeshPolygon::vertexIndex(int corner, MStatus* status) const
{
    if (isDone() || corner < 0 || corner >= static_cast<int>(m_mesh->faces[m_index].verts.size())) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no such corner"));
        return -1;
    }
    setStatus(status, MS::kSuccess);
    return m_mesh->faces[m_index].verts[corner];
}

MPoint MItMeshPolygon::point(int corner, MSpace::Space space, MStatus* status) const
{
    // vertexIndex checks the corner and sets the status; its -1 yields a default point.
    const int v = vertexIndex(corner, status);
    return v < 0 ? MPoint() : m_mesh->points[v] * matrix(space);
}

MStatus MItMeshPolygon::getPoints(MPointArray& points, MSpace::Space space) const
{
    if (isDone())
        return kDone;
    points.clear();
    for (int v : m_mesh->faces[m_index].verts)
        points.append(m_mesh->points[v] * matrix(space));
    return MS::kSuccess;
}

bool MItMeshPolygon::isHoled(MStatus* status) const
{
    setStatus(status, isDone() ? kDone : MStatus(MS::kSuccess));
    return !isDone() && m_mesh->faces[m_index].isHoled();
}

MStatus MItMeshPolygon::numTriangles(int& count) const
{
    if (isDone())
        return kDone;
    count = static_cast<int>(m_mesh->triangles(m_index).size());
    return MS::kSuccess;
}

MStatus MItMeshPolygon::getTriangle(int triangle, MPointArray& points, MIntArray& vertexList, MSpace::Space space) const
{
    if (isDone())
        return kDone;
    const auto tris = m_mesh->triangles(m_index);
    if (triangle < 0 || triangle >= static_cast<int>(tris.size()))
        return MStatus(MS::kInvalidParameter, "no such triangle");
    points.clear();
    vertexList.clear();
    for (int k = 0; k < 3; ++k) {
        // Triangles hold corner positions, not vertex ids. For verts 4 7 9 2 and triangle 0 2 3,
        // the vertex list gets 4, 9, 2.
        const int v = m_mesh->faces[m_index].verts[tris[triangle][k]];
        vertexList.append(v);
        points.append(m_mesh->points[v] * matrix(space));
    }
    return MS::kSuccess;
}

MStatus MItMeshPolygon::getNormal(MVector& normal, MSpace::Space space) const
{
    if (isDone())
        return kDone;
    normal = m_mesh->faceNormal(m_index);
    // The inverse transpose keeps the normal perpendicular when the matrix scales unevenly;
    // normal() restores unit length.
    if (space == MSpace::kWorld)
        normal = (normal * m_world.inverse().transpose()).normal();
    return MS::kSuccess;
}

MStatus MItMeshPolygon::getArea(double& area, MSpace::Space space) const
{
    if (isDone())
        return kDone;
    const auto& f = m_mesh->faces[m_index];
    const MMatrix m = matrix(space);
    area = 0.0;
    // The corners are transformed before measuring, so scale counts. A unit square with x scaled
    // by 2 gives two triangles of area 1 each, so 2 in world space against 1 in object space.
    for (const auto& t : m_mesh->triangles(m_index)) {
        const MPoint a = m_mesh->points[f.verts[t[0]]] * m, b = m_mesh->points[f.verts[t[1]]] * m,
                     c = m_mesh->points[f.verts[t[2]]] * m;
        area += 0.5 * ((b - a) ^ (c - a)).length();
    }
    return MS::kSuccess;
}

MPoint MItMeshPolygon::center(MSpace::Space space, MStatus* status) const
{
    if (isDone()) {
        setStatus(status, kDone);
        return MPoint();
    }
    setStatus(status, MS::kSuccess);
    const auto& f = m_mesh->faces[m_index];
    MVector sum;
    // Hole corners come after the outer loop and are left out. The result is the mean of the
    // corners, not a centre weighted by area: outer corners (0, 0, 0), (4, 0, 0), (4, 2, 0), (0,
    // 2, 0) give (2, 1, 0).
    const int n = f.outerCount();
    for (int k = 0; k < n; ++k)
        sum += MVector(m_mesh->points[f.verts[k]].x, m_mesh->points[f.verts[k]].y, m_mesh->points[f.verts[k]].z);
    return MPoint(sum / n) * matrix(space);
}

MStatus MItMeshPolygon::getUVIndex(int corner, int& uvId, const MString* setName) const
{
    if (isDone())
        return kDone;
    const MString name = setName && !setName->isEmpty() ? *setName : m_mesh->currentUVSet;
    const zykhost::UVSet* s = m_mesh->uvSet(name);
    if (!s)
        return MStatus(MS::kInvalidParameter, "no UV set " + name);
    // The set's own id table is measured before it is indexed, both by polygon and by corner.
    if (corner < 0 || m_index >= static_cast<int>(s->ids.size()) || corner >= static_cast<int>(s->ids[m_index].size()))
        return MStatus(MS::kInvalidParameter, "no such corner");
    uvId = s->ids[m_index][corner];
    // uvId is written even when it is negative; the failure status marks such a corner.
    return uvId < 0 ? MStatus(MS::kFailure, "the corner has no UV") : MStatus(MS::kSuccess);
}

MStatus MItMeshPolygon::getConnectedFaces(MIntArray& faces) const
{
    if (isDone())
        return kDone;
    // Faces count as connected when they share an edge; touching at a vertex is not enough. The
    // set drops repeats and sorts: for polygon 2, edges with faces {2, 5}, {1, 2} and {2, 5} give
    // 1, 5. Each call goes over all edges of the mesh.
    std::set<int> out;
    for (const auto& e : m_mesh->edges()) {
        bool mine = false;
        for (int f : e.faces)
            mine = mine || f == m_index;
        if (mine)
            for (int f : e.faces)
                if (f != m_index)
                    out.insert(f);
    }
    faces.clear();
    for (int f : out)
        faces.append(f);
    return MS::kSuccess;
}
