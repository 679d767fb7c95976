/*
 * Converts a host mesh in two passes over its polygons: the first counts the engine faces to size
 * the arrays, the second fills them. Both passes must split polygons by the same rules, or the
 * faces written would not fit the faces allocated.
 */
#include "src/bodies/CollisionMeshBuilder.h"

#include "geometry/mesh/ZYKmesh.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/MItMeshPolygon.h"

namespace {

// Below this length the first three corners of a face give no normal.
constexpr double kNormalLengthTolerance = 1e-5;

// Engine faces made of the iterator's current polygon.
int facesOfPolygon(const MItMeshPolygon& polygon)
{
    if (polygon.isHoled()) {
        int triangles = 0;
        polygon.numTriangles(triangles);
        return triangles;
    }
    const int corners = static_cast<int>(polygon.polygonVertexCount());
    // 32 corners stay one face, while 33 need 33 - 2 = 31 triangles.
    return corners <= static_cast<int>(kMeshFaceMaxVertices) ? 1 : corners - 2;
}

// Reads the corners already stored in face f, so it has to run after they are written.
void computeFaceNormal(ZYKmesh& mesh, uint32_t f, bool flip)
{
    const MeshFace& face = mesh.faces[f];
    const Mgc::MgcVector3& p0 = mesh.vertices[face.vertexIndices[0]];
    const Mgc::MgcVector3& p1 = mesh.vertices[face.vertexIndices[1]];
    const Mgc::MgcVector3& p2 = mesh.vertices[face.vertexIndices[2]];
    // Corners (0,0,0), (1,0,0), (1,1,0) give the edges (1,0,0) and (0,1,0), whose product is
    // (0,0,1).
    Mgc::MgcVector3 n = (p1 - p0).Cross(p2 - p1);
    if (n.Length() <= kNormalLengthTolerance)
        return;
    if (flip)
        n = -n;
    n.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    mesh.faceNormals[f] = n;
}

void writeFace(ZYKmesh& mesh, uint32_t& f, const int* corners, uint32_t count, bool flip)
{
    MeshFace& face = mesh.faces[f];
    face.numVertices = count;
    for (uint32_t k = 0; k < count; ++k)
        face.vertexIndices[k] = static_cast<uint32_t>(corners[k]);
    // With fewer than three corners this face has not set all the indices the normal reads.
    if (count >= 3)
        computeFaceNormal(mesh, f, flip);
    // The caller's index moves on with each face, which keeps whole polygons and triangles packed
    // in one run.
    ++f;
}

}  // namespace

void buildCollisionMesh(ZYKmesh*& mesh, const MObject& meshData, bool flipNormals, bool forceNew)
{
    MStatus st;
    MFloatPointArray points;
    const MFnMesh fn(meshData, &st);
    if (st)
        fn.getPoints(points, MSpace::kWorld);
    MItMeshPolygon polygon(meshData, &st);
    int faceCount = 0;
    if (st)
        for (polygon.reset(); !polygon.isDone(); polygon.next())
            faceCount += facesOfPolygon(polygon);
    const int vertexCount = static_cast<int>(points.length());

    // Only the counts are compared. A new topology with equal counts can reuse the arrays because
    // vertices, corner counts and indices are all rewritten below.
    const bool sameLayout = mesh && mesh->numVertices == static_cast<uint32_t>(vertexCount) &&
                            mesh->numFaces == static_cast<uint32_t>(faceCount);
    // The allocation below depends on the pointer being null after this call.
    if (forceNew || !sameLayout)
        destroyMesh(&mesh);
    if (!mesh)
        mesh = allocateMesh(vertexCount, faceCount);
    if (!mesh)
        return;

    for (int i = 0; i < vertexCount; ++i)
        mesh->vertices[i] = Mgc::MgcVector3(points[i].x, points[i].y, points[i].z);

    uint32_t f = 0;
    MIntArray corners;
    MIntArray triangle;
    MPointArray trianglePoints;
    for (polygon.reset(); !polygon.isDone(); polygon.next()) {
        polygon.getVertices(corners);
        const uint32_t n = corners.length();
        if (polygon.isHoled()) {
            int triangles = 0;
            polygon.numTriangles(triangles);
            for (int k = 0; k < triangles; ++k) {
                polygon.getTriangle(k, trianglePoints, triangle);
                writeFace(*mesh, f, &triangle[0], 3, flipNormals);
            }
        } else if (n <= kMeshFaceMaxVertices) {
            // An empty corner list has no element 0 to point at, so null goes with a count of 0
            // and nothing is copied.
            writeFace(*mesh, f, n ? &corners[0] : nullptr, n, flipNormals);
        } else {
            // For n = 33 the fan runs from corners 0, 1, 2 to corners 0, 31, 32, each triangle
            // keeping the polygon's corner order.
            for (uint32_t k = 2; k < n; ++k) {
                const int fan[3] = {corners[0], corners[k - 1], corners[k]};
                writeFace(*mesh, f, fan, 3, flipNormals);
            }
        }
    }
    mesh->numFaces = f;
}
