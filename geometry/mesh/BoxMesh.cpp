/*
 * Turns a box, oriented or axis-aligned, into an eight-corner, six-quad mesh. Both builders first
 * secure the mesh's arrays, then write the world corners, and derive the local vertices and the
 * face normals from those, so that order matters. The corner numbering and the face table depend
 * on each other: changing one without the other gives quads that are not box faces.
 */
#include "geometry/mesh/BoxMesh.h"

#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// A face normal pointing towards the box centre by more than this is flipped.
constexpr double kInwardTolerance = 1e-5;

constexpr unsigned kBoxVertices = 8;
constexpr unsigned kBoxFaces = 6;

// Corner indices of the six faces before orientation: +a0, -a0, +a1, -a1,
// +a2, -a2. Each row runs clockwise about its outward normal when the axes are
// right-handed.
constexpr unsigned kFaceCorners[kBoxFaces][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {6, 5, 1, 0}, {7, 3, 2, 4}, {3, 7, 6, 0}, {4, 2, 1, 5},
};

// Corners from the centre and the three axes already multiplied by their half
// extents.
void cornersFromAxes(const Mgc::MgcVector3& c, const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1,
                     const Mgc::MgcVector3& a2, Mgc::MgcVector3 corners[8])
{
    corners[0] = c + a0 + a1 + a2;
    corners[1] = c + a0 + a1 - a2;
    corners[2] = c + a0 - a1 - a2;
    corners[3] = c + a0 - a1 + a2;
    // Corners 4 to 7 mirror the first four through the centre, so those must be written first.
    // Corner 5 mirrors corner 3: c+a0-a1+a2 becomes c-a0+a1-a2.
    corners[4] = c - (corners[0] - c);
    corners[5] = c - (corners[3] - c);
    corners[6] = c - (corners[2] - c);
    corners[7] = c - (corners[1] - c);
}

// Gives the mesh room for the box: arrays too small are replaced by fresh
// zeroed ones, larger ones keep their storage and only the counts change.
void ensureBoxStorage(ZYKmesh* mesh)
{
    // The vertex count stands in for the capacity of the arrays, as no separate capacity is
    // consulted. A reused larger array is counted as 8 afterwards, which still passes this test on
    // the next call.
    if (mesh->numVertices < kBoxVertices || mesh->vertices == nullptr || mesh->worldVertices == nullptr) {
        delete[] mesh->vertices;
        delete[] mesh->worldVertices;
        delete[] mesh->vertexVelocities;
        mesh->vertices = new Mgc::MgcVector3[kBoxVertices]();
        mesh->worldVertices = new Mgc::MgcVector3[kBoxVertices]();
        // The velocity array must keep one entry per vertex; old values belong
        // to vertices that no longer exist.
        mesh->vertexVelocities = new Mgc::MgcVector3[kBoxVertices]();
        mesh->hasVertexVelocities = 0;
    }
    mesh->numVertices = kBoxVertices;

    if (mesh->numFaces < kBoxFaces || mesh->faces == nullptr || mesh->faceNormals == nullptr ||
        mesh->worldFaceNormals == nullptr) {
        delete[] mesh->faces;
        delete[] mesh->faceNormals;
        delete[] mesh->worldFaceNormals;
        mesh->faces = new MeshFace[kBoxFaces]();
        // The new records start zeroed, so alive has to be set by hand.
        for (unsigned i = 0; i < kBoxFaces; ++i)
            mesh->faces[i].alive = 1;
        mesh->faceNormals = new Mgc::MgcVector3[kBoxFaces]();
        mesh->worldFaceNormals = new Mgc::MgcVector3[kBoxFaces]();
    }
    mesh->numFaces = kBoxFaces;
}

}  // namespace

void computeBoxCorners(const ZYKbox& box, Mgc::MgcVector3 corners[8])
{
    const Mgc::MgcVector3 a0 = box.axes.GetColumn(0) * box.extents[0];
    const Mgc::MgcVector3 a1 = box.axes.GetColumn(1) * box.extents[1];
    const Mgc::MgcVector3 a2 = box.axes.GetColumn(2) * box.extents[2];
    cornersFromAxes(box.center, a0, a1, a2, corners);
}

void computeAABoxCorners(const ZYKAAbox& box, Mgc::MgcVector3 corners[8])
{
    // With minimum (0,0,0) and maximum (2,4,6), half and c are both (1,2,3): corner 0 is the
    // maximum and corner 4 the minimum.
    const Mgc::MgcVector3 half = (box.maximum - box.minimum) / 2.0;
    const Mgc::MgcVector3 c = (box.minimum + box.maximum) / 2.0;
    cornersFromAxes(c, Mgc::MgcVector3(half.x, 0.0, 0.0), Mgc::MgcVector3(0.0, half.y, 0.0),
                    Mgc::MgcVector3(0.0, 0.0, half.z), corners);
}

void makeBoxMesh(const ZYKbox* box, ZYKmesh* mesh)
{
    if (mesh == nullptr || box == nullptr)
        return;
    ensureBoxStorage(mesh);

    computeBoxCorners(*box, mesh->worldVertices);
    const Mgc::MgcVector3& c = box->center;
    // The transpose undoes the rotation only while the axes are orthonormal; scaled or skewed axes
    // would give wrong local vertices and normals.
    const Mgc::MgcMatrix3 toBox = box->axes.Transpose();
    for (unsigned i = 0; i < kBoxVertices; ++i)
        mesh->vertices[i] = toBox * (mesh->worldVertices[i] - c);
    mesh->center = Mgc::MgcVector3(0.0, 0.0, 0.0);
    mesh->worldCenter = c;

    for (unsigned i = 0; i < kBoxFaces; ++i) {
        MeshFace& face = mesh->faces[i];
        face.numVertices = 4;
        for (unsigned k = 0; k < 4; ++k)
            face.vertexIndices[k] = kFaceCorners[i][k];
        const Mgc::MgcVector3& p0 = mesh->worldVertices[kFaceCorners[i][0]];
        const Mgc::MgcVector3& p1 = mesh->worldVertices[kFaceCorners[i][1]];
        const Mgc::MgcVector3& p2 = mesh->worldVertices[kFaceCorners[i][2]];
        Mgc::MgcVector3 n = (p1 - p0).Cross(p2 - p0);
        n.Unitize();
        // For a centred box with unit half extents and right-handed axes, face 0 has edges
        // (0,0,-2) and (0,-2,-2), so n is (-1,0,0) and the dot product is 1. The normal becomes
        // (1,0,0) and the corners 3, 2, 1, 0.
        if ((c - p0).Dot(n) > kInwardTolerance) {
            n = -n;
            // Reads the constant table, not the face's own indices, which would be overwritten
            // halfway through the reversal.
            for (unsigned k = 0; k < 4; ++k)
                face.vertexIndices[k] = kFaceCorners[i][3 - k];
        }
        mesh->worldFaceNormals[i] = n;
        // A normal is a direction: it is rotated into the box frame but, unlike the vertices, not
        // shifted by the centre.
        mesh->faceNormals[i] = toBox * n;
    }
}

void makeAABoxMesh(const ZYKAAbox* box, ZYKmesh* mesh)
{
    if (mesh == nullptr || box == nullptr)
        return;
    ensureBoxStorage(mesh);

    computeAABoxCorners(*box, mesh->worldVertices);
    const Mgc::MgcVector3 c = (box->minimum + box->maximum) / 2.0;
    for (unsigned i = 0; i < kBoxVertices; ++i)
        mesh->vertices[i] = mesh->worldVertices[i] - c;
    mesh->center = Mgc::MgcVector3(0.0, 0.0, 0.0);
    mesh->worldCenter = c;

    for (unsigned i = 0; i < kBoxFaces; ++i) {
        MeshFace& face = mesh->faces[i];
        face.numVertices = 4;
        for (unsigned k = 0; k < 4; ++k)
            face.vertexIndices[k] = kFaceCorners[i][k];
        const Mgc::MgcVector3& p0 = mesh->worldVertices[kFaceCorners[i][0]];
        const Mgc::MgcVector3& p1 = mesh->worldVertices[kFaceCorners[i][1]];
        const Mgc::MgcVector3& p2 = mesh->worldVertices[kFaceCorners[i][2]];
        // Taking p2 - p1 instead of p2 - p0 gives the same direction, since the two differ by p1 -
        // p0, which adds nothing to the cross product.
        Mgc::MgcVector3 n = (p1 - p0).Cross(p2 - p1);
        n.Unitize();
        if ((c - p0).Dot(n) > kInwardTolerance)
            n = -n;
        mesh->worldFaceNormals[i] = n;
        // The local frame is only shifted from the world frame, so one normal serves both.
        mesh->faceNormals[i] = n;
    }
}
