/*
 * Keeps a triangulated mesh, its box info and its triangle tree in step while the body is
 * initialised, re-centred, reshaped or moved. The setup methods change the body-local data first
 * and then refresh the world placement through updateCollisionData, which places mesh and tree
 * from the same pose and scale. The tree refers to faces and vertices by number, so it can be
 * refitted while the triangles stay the same and must be rebuilt once they differ.
 */
#include "engine/bodies/TriMeshBody.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/bodies/BodyShapePlacement.h"
#include "engine/bodies/HullBody.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

uint32_t triangleCountOfFace(uint32_t corners)
{
    // The same clamp as in writeTriangles, so that the number counted here matches the number of
    // records written there.
    const uint32_t n = std::min<uint32_t>(corners, kMeshFaceMaxVertices);
    return n <= 3 ? 1 : n - 2;
}

// Source and target must be different meshes: a fan writes more records than it has read and would
// overwrite faces still to come.
uint32_t writeTriangles(const ZYKmesh& source, ZYKmesh& target)
{
    uint32_t t = 0;
    for (uint32_t f = 0; f < source.numFaces; ++f) {
        const MeshFace& face = source.faces[f];
        const uint32_t n = std::min<uint32_t>(face.numVertices, kMeshFaceMaxVertices);
        const MgcVector3 normal = source.faceNormals != nullptr ? source.faceNormals[f] : MgcVector3();
        if (n <= 3) {
            copyMeshFace(face, target.faces[t]);
            if (target.faceNormals != nullptr)
                target.faceNormals[t] = normal;
            ++t;
            continue;
        }
        // A quad gives two triangles, corners (0, 1, 2) and (0, 2, 3).
        for (uint32_t k = 0; k + 2 < n; ++k) {
            MeshFace& tri = target.faces[t];
            tri.numVertices = 3;
            tri.numEdges = 3;
            tri.vertexIndices[0] = face.vertexIndices[0];
            tri.vertexIndices[1] = face.vertexIndices[k + 1];
            tri.vertexIndices[2] = face.vertexIndices[k + 2];
            if (target.faceNormals != nullptr)
                target.faceNormals[t] = normal;
            ++t;
        }
    }
    return t;
}

TriMeshBody::TriMeshBody()
{
    type = eHBodyType::TriMeshBody;
}

TriMeshBody::~TriMeshBody()
{
    delete bvMesh;
    bvMesh = nullptr;
    dropTree();
}

void TriMeshBody::dropTree()
{
    if (treeMesh != nullptr)
        treeMesh->release();
    delete treeMesh;
    treeMesh = nullptr;
}

void TriMeshBody::init(const MgcVector3& position, const MgcMatrix3& rotation, const MgcVector3& scale)
{
    if (mesh == nullptr)
        return;
    const MgcVector3 s = usableScale(scale);
    forgetPlacement();
    // Applies the inverse pose: the transpose undoes the rotation, and the reciprocal scale undoes
    // s, which updateWorldTree puts back when it places the mesh.
    placeAndCommitMesh(mesh, -position, rotation.Transpose(), inverseScale(s));
    if (treeMesh != nullptr) {
        // A tree that was built before only needs its boxes refitted to the new vertices. The root
        // is tested here because refit reports success for a null node.
        const bool built = treeMesh->ready ? (treeMesh->root != nullptr && treeMesh->refit(treeMesh->root, bvMesh))
                                           : treeMesh->initTriangles(bvMesh);
        if (!built)
            dropTree();
    }
    infoToBodyCoordinates(info, position, rotation, s);
    const double boxHalf = info.extents.Length() / 2.0;
    // Takes the tighter of two bounds. Extents (2, 4, 4) have length 6, so half of that is 3; a
    // mesh radius of 2.5 wins over it.
    info.halfSize = mesh->radius < boxHalf ? mesh->radius : boxHalf;
    info.radius = info.halfSize * largestComponent(s);
    dyn.position = dyn.committedPosition = position;
    setOrientation(rotation);
    computeInertia();
    dyn.forces = MgcVector3(0.0, 0.0, 0.0);
    dyn.torques = MgcVector3(0.0, 0.0, 0.0);
    // Copied after the pose is set and the accumulators are cleared, so the body starts with its
    // last state equal to its current one.
    lastDyn = dyn;
    activate();
}

void TriMeshBody::computeInertia()
{
    if (mesh == nullptr)
        return;
    MgcMatrix3 I;
    // The mass is recovered as the reciprocal of dyn.invMass, which must hold a nonzero value
    // before this runs.
    computeInertiaTensor(I, *mesh, 1.0 / dyn.invMass, MgcVector3(0.0, 0.0, 0.0), info.scale);
    setLocalInertia(*this, I);
}

void TriMeshBody::setMassCenter(const MgcVector3& q)
{
    forgetPlacement();
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    const MgcVector3 w = computeWCenter();
    const MgcVector3 inv = inverseScale(info.scale);
    const MgcVector3 c = toBody * (w - q);
    info.localCentre = MgcVector3(inv.x * c.x, inv.y * c.y, inv.z * c.z);
    // Reads the old dyn.position, so it has to come before q is stored below. With identity
    // rotation, an origin at (5, 0, 0) and q at (4, 0, 0), delta is (1, 0, 0).
    const MgcVector3 delta = toBody * (dyn.position - q);
    if (mesh != nullptr) {
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            mesh->vertices[i] += delta;
        mesh->center += delta;
    }
    if (treeMesh != nullptr)
        treeMesh->translate(treeMesh->root, delta);
    // Both states get the new origin, so that re-centring does not look like a movement between
    // them.
    dyn.position = q;
    lastDyn.position = q;
    computeInertia();
    updateCollisionData();
}

void TriMeshBody::modify(ZYKmesh* m)
{
    if (m == nullptr || mesh == nullptr)
        return;
    forgetPlacement();
    bool sameTriangles = true;
    if (m != mesh) {
        // Counted before any face record is overwritten, because writeTriangles does not check the
        // room in its target.
        uint32_t count = 0;
        for (uint32_t f = 0; f < m->numFaces; ++f)
            count += triangleCountOfFace(m->faces[f].numVertices);
        if (count > faceCapacity)
            return;  // the face records cannot hold it
        // The tree can be refitted only over the triangles it was built on.
        std::vector<MeshFace> before(mesh->faces, mesh->faces + mesh->numFaces);
        mesh->numFaces = 0;
        mesh->numFaces = writeTriangles(*m, *mesh);
        // An equal count is not enough: every record must also hold the same corners in the same
        // order, because the tree's leaves keep those numbers.
        sameTriangles = before.size() == mesh->numFaces;
        for (uint32_t t = 0; sameTriangles && t < mesh->numFaces; ++t)
            sameTriangles =
                std::equal(before[t].vertexIndices, before[t].vertexIndices + 3, mesh->faces[t].vertexIndices) &&
                before[t].numVertices == mesh->faces[t].numVertices;
        const uint32_t nv = std::min(mesh->numVertices, m->numVertices);
        if (m->hasVertexNormals != 0 && m->vertexNormals != nullptr) {
            // The body mesh gets a normal array of its full vertex room when it
            // has none; without memory for it the normals are not taken.
            if (mesh->vertexNormals == nullptr)
                mesh->vertexNormals = new (std::nothrow) MgcVector3[std::max<uint32_t>(mesh->numVertices, 1)];
            if (mesh->vertexNormals != nullptr) {
                std::copy(m->vertexNormals, m->vertexNormals + nv, mesh->vertexNormals);
                mesh->hasVertexNormals = 1;
            }
        }
        mesh->numVertices = nv;
        std::copy(m->vertices, m->vertices + nv, mesh->vertices);
    }

    // The box is fitted while the vertices are still in world space; the calls below then take the
    // mesh and the info into body coordinates.
    const ZYKbox box = containOrientedBox(mesh->numVertices, mesh->vertices);
    setInfoFromBox(info, box);
    const MgcMatrix3 toBody = dyn.rotation.Transpose();
    placeAndCommitMesh(mesh, -dyn.position, toBody, MgcVector3(1.0, 1.0, 1.0));
    if (treeMesh != nullptr && treeMesh->root != nullptr && sameTriangles)
        treeMesh->refit(treeMesh->root, bvMesh);
    infoFromWorld(info, dyn.position, toBody);

    info.halfSize = info.extents.Length() / 2.0;
    const MgcVector3& e = info.extents;
    const MgcVector3& s = info.scale;
    // Half the diagonal of the scaled box: extents (1, 2, 1) under scale (2, 1, 1) become (2, 2,
    // 1), with diagonal 3 and radius 1.5.
    info.radius = 0.5 * std::sqrt((s.x * e.x) * (s.x * e.x) + (s.y * e.y) * (s.y * e.y) + (s.z * e.z) * (s.z * e.z));

    // Without memory bvMesh becomes null; initTriangles then fails for changed triangles, and the
    // tree is dropped.
    BVmesh* wrapper = new (std::nothrow) BVmesh();
    delete bvMesh;
    bvMesh = wrapper;
    if (bvMesh != nullptr)
        bvMesh->init(mesh, HullBody::kShapeFlags);
    if (treeMesh != nullptr && !sameTriangles) {
        // Other triangles than the tree was built on: build it anew.
        if (!treeMesh->initTriangles(bvMesh))
            dropTree();
    }
    computeInertia();
    updateCollisionData();
}

void TriMeshBody::updateCollisionData()
{
    PrivateHardBody::updateCollisionData();
    updateWorldTree();
}

void TriMeshBody::updateWorldTree()
{
    if (mesh == nullptr)
        return;
    meshTransformSRT(mesh, dyn.position, dyn.rotation, info.scale);
    // Placed here, not by transformMesh: what its last placement kept no
    // longer belongs to the mesh's placed pose.
    forgetPlacement();
    if (treeMesh != nullptr && treeMesh->root != nullptr)
        treeMesh->transform(treeMesh->root, dyn.position, dyn.rotation, info.scale);
}
