#pragma once
// Body kind 3: the host mesh split into triangles, held in a BVmesh, with a
// box tree over its triangles for the tree queries of the narrow phase. The
// body owns the mesh, the wrapper (which borrows the mesh) and the tree.

#include <cstdint>

#include "engine/bodies/PrivateHardBody.h"
#include "engine/collision/BoxTree.h"

class TriMeshBody : public PrivateHardBody {
public:
    TriMeshBody();
    ~TriMeshBody() override;

    // Moves the mesh and info into body coordinates, builds (or refits) the
    // triangle tree, sets the pose and activates. Nothing without a mesh. A
    // tree that cannot be built is dropped; the body collides without it.
    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override;
    // Mass properties of the mesh about the body origin; nothing without a mesh.
    void computeInertia() override;
    void setMassCenter(const Mgc::MgcVector3& q) override;
    // Copies m's triangles (world space) into the body's face records. A
    // mesh that splits into more triangles than the body was made with
    // leaves the body unchanged.
    void modify(ZYKmesh* m) override;
    // The world box, then the world mesh and world tree at the current pose.
    void updateCollisionData() override;
    // Places the mesh and, when the tree has a root, the tree's world boxes.
    void updateWorldTree();

    // The wrapper of the mesh is PrivateHardBody::bvMesh, owned by this body
    // (made by the factory or modify, deleted by modify and the destructor).
    Binary_Tree<BVbox>* treeMesh = nullptr;
    // Face records the body mesh was made with (the most modify can write).
    uint32_t faceCapacity = 0;

private:
    void dropTree();
};

// Number of triangles a face of n corners becomes: 1 for n <= 3, n - 2 above.
uint32_t triangleCountOfFace(uint32_t corners);
// Writes the triangles of `source`'s faces into `target`'s face records from
// record 0: faces of 3 or fewer corners whole, larger ones as the fan
// (P0, Pk+1, Pk+2), each with the polygon's face normal. `target` must hold
// enough records. Returns the number written.
uint32_t writeTriangles(const ZYKmesh& source, ZYKmesh& target);
