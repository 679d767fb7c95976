#pragma once
// Binary trees of oriented boxes, built top-down by splitting a node along
// the axes of the box fitted to it. Two forms share the node record:
//   - body trees (a fracture body over its fragments): a leaf holds at most
//     4 bodies, and node boxes bound the bodies' world box centres;
//   - triangle trees (a triangle-mesh body over its faces): a leaf holds at
//     most 12 faces, and node boxes bound the faces' vertices in the mesh's
//     local coordinates.
// A node is split at the mean of its points projected onto the axis, trying
// the axes of widest spread first, and only when the split balances (see
// BoxTree.cpp). World boxes are the local boxes placed by transform.

#include <cstdint>
#include <vector>

#include "geometry/bounds/BVbox.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"

class HardBody;
class BVmesh;
class BCapsule;
class ContactPair;

// One node of a box tree.
struct BVTreeNode {
    int32_t level = 0;                   // 0 at the root
    NodeList<HardBody*> items;           // bodies held (body trees); emptied by a split
    Mgc::MgcVector3* centres = nullptr;  // item centres while the node is split (body trees)
    int32_t number = 0;                  // creation number, 0 at the root
    BVbox localBox;                      // fitted box in the tree's own space
    BVbox worldBox;                      // localBox placed by transform
    double size = 0.0;                   // length of the local half-extent vector
    double worldSize = 0.0;              // size times the largest scale component
    BVTreeNode* left = nullptr;
    BVTreeNode* right = nullptr;
    uint32_t itemCount = 0;     // bodies or faces held; 0 for an inner node
    uint32_t* faces = nullptr;  // face indices (triangle trees)
    uint32_t vertexCount = 0;
    uint32_t* vertexIndices = nullptr;  // distinct vertices of the faces (triangle trees)
    uint32_t cornerCount = 0;
    Mgc::MgcVector3 corners[16];  // the children's 8 + 8 box corners for refit

    BVTreeNode() = default;
    ~BVTreeNode();
    BVTreeNode(const BVTreeNode&) = delete;
    BVTreeNode& operator=(const BVTreeNode&) = delete;

    bool isLeaf() const { return left == nullptr && right == nullptr && itemCount != 0; }
    // Frees the face, vertex and centre arrays.
    void freeArrays();

    // ---- queries of triangle trees (TreeTraversal.cpp) ------------------------
    // `mesh` is the BVmesh the tree was built over; its world vertices and
    // world face normals are read, and a leaf face is the triangle of the
    // face's first three corners. A null mesh makes every leaf test false.
    //
    // Overlap walks stop at the first hit. A failed bounding test empties the
    // cache slot(s); a hit writes the leaf (or leaf pair) that hit.
    bool intersectCapsule(BVmesh* mesh, const BCapsule& capsule, BVTreeNode*& cache);
    bool intersectMesh(BVmesh* mesh, BVmesh* convex, BVTreeNode*& cache);
    // This node of tree A against node `other` of tree B: the node whose
    // world box is larger is split first.
    bool intersectNode(BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, BVTreeNode*& cache, BVTreeNode*& otherCache);
    bool leafIntersectCapsule(BVmesh* mesh, const BCapsule& capsule) const;
    bool leafIntersectMesh(BVmesh* mesh, BVmesh* convex) const;
    bool leafIntersectLeaf(const BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh) const;

    // Contact walks visit every overlapping leaf (pair) and append its
    // contacts to `set` (the pair's localPointA, normal, depth, feature and
    // count); they return whether the set holds any contact. Normals point
    // from the other shape towards this tree's mesh; depths are negative for
    // interpenetration.
    bool contactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set);
    bool contactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set);
    bool contactsNode(BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, ContactPair& set);
    void leafContactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set) const;
    void leafContactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set) const;
    void leafContactsLeaf(const BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, ContactPair& set) const;
};

template <class Volume>
class Binary_Tree;

template <>
class Binary_Tree<BVbox> {
public:
    // Leaf capacities: a node holding no more items than this is not split.
    static constexpr uint32_t kMaxBodiesPerLeaf = 4;
    static constexpr uint32_t kMaxFacesPerLeaf = 12;

    BVbox** leafSlots = nullptr;  // one slot per leaf, filled by the engine facade
    uint32_t leafCount = 0;
    uint32_t depth = 0;  // largest leaf level + 1
    uint8_t ready = 0;   // triangle trees: 0 while building, 1 afterwards
    BVTreeNode* root = nullptr;

    // Process-wide creation counters of the two tree forms; each build
    // restarts its own at 1.
    static int32_t bodyNodeCounter;
    static int32_t triangleNodeCounter;

    Binary_Tree() = default;
    ~Binary_Tree();
    Binary_Tree(const Binary_Tree&) = delete;
    Binary_Tree& operator=(const Binary_Tree&) = delete;

    // Body tree over the listed bodies (their `bbox` centres; null entries
    // are skipped). False for an empty list or when a node cannot be fitted.
    bool build(const NodeList<HardBody*>& bodies);
    bool splitNode(BVTreeNode* node);

    // Triangle tree over every face of the mesh held by `mesh` (the first
    // three corners of each face). False without a wrapper or mesh, for a
    // mesh without faces, or when a node cannot be fitted. Sets `ready`.
    bool initTriangles(BVmesh* mesh);
    bool buildTriangleTree(BVTreeNode* node, BVmesh* mesh);

    // Refits the local boxes bottom-up to the mesh's current local vertices
    // (same topology). False only without a wrapper or mesh.
    bool refit(BVTreeNode* node, BVmesh* mesh);
    // Moves every local box centre by d.
    void translate(BVTreeNode* node, const Mgc::MgcVector3& d);
    // World box := the local box placed by scale, rotation, translation
    // (world = R (S o v) + T); world size := max(S) * size.
    void transform(BVTreeNode* node, const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                   const Mgc::MgcVector3& scale);
    // Numbers the leaves' bodies (HardBodyInfo::bodyId): above the target
    // level each inner node doubles the running number for its left subtree
    // and adds one for its right subtree; from the target level on, every
    // leaf below a node gets that node's number.
    void assignLeafGroups(BVTreeNode* node, int32_t targetLevel, int32_t& group);

    // Deletes the node's subtrees (not the node itself) and frees its arrays.
    void freeNodes(BVTreeNode* node);
    // Deletes every node and the leaf slots; clears `ready`.
    void release();

    // Leaves in depth-first order (left before right); writes at most
    // `capacity` and returns how many there are.
    uint32_t collectLeaves(BVTreeNode** out, uint32_t capacity) const;

    // ---- queries of triangle trees against other shapes (TreeTraversal.cpp) ----
    // The narrow phase asks these for a triangle-mesh body (this tree, over
    // `mesh`, placed by transform at the body's pose) against a capsule, a
    // convex hull or another triangle-mesh body. `mesh` and `otherMesh` hold
    // world vertices and world face normals; `convex` is a hull with edge and
    // vertex records.
    //
    // Overlap: true when the shapes touch. The cache slot(s) (the pair's
    // cachedNodeA / cachedNodeB) are tried first when set; afterwards they
    // hold the leaf (pair) that hit, null, or what they held before when the
    // walk found nothing on a path that kept them. False without a root.
    bool intersectCapsule(BVmesh* mesh, const BCapsule& capsule, BVTreeNode*& cache);
    bool intersectMesh(BVmesh* mesh, BVmesh* convex, BVTreeNode*& cache);
    bool intersectTree(BVmesh* mesh, BVmesh* otherMesh, Binary_Tree* other, BVTreeNode*& cache,
                       BVTreeNode*& otherCache);

    // Contacts: the set's count starts at 0, every overlapping leaf (pair)
    // appends, the set is kept within its 24 entries by reducing it to 6
    // extreme points, and then cleaned (opposing and duplicate contacts; for
    // meshes and trees also depth outliers). Contacts belong to this tree's
    // mesh: normals point from the other shape towards it, depths are
    // negative for interpenetration, feature ids are (this tree's face, the
    // other's face or -1 for a capsule). True when contacts remain.
    bool contactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set);
    bool contactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set);
    bool contactsTree(BVmesh* mesh, BVmesh* otherMesh, Binary_Tree* other, ContactPair& set);

private:
    void finishBuild();
    void deleteRootSubtree();

    // Per-vertex marks that collect a node's distinct vertices in order of
    // first use in one pass (a vertex is taken when its mark is not yet the
    // node's stamp).
    std::vector<uint32_t> vertexMarks;
    uint32_t markStamp = 0;
};
