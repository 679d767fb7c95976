/*
 * Tests the box tree in its two uses, over the triangles of a mesh and over a list of bodies. For
 * meshes, polygons are split into triangles, wrapped in a BVmesh and passed to initTriangles,
 * after which leaves hold face indices into that mesh. transform derives world boxes from the
 * local ones, refit recomputes local boxes after vertices move, and translate shifts them. For
 * bodies, build takes a NodeList and the leaves hold lists of body pointers instead. The wrapper
 * is given a raw mesh pointer, so the mesh has to stay alive while the tree is built or refitted
 * from it.
 */
#include "engine/collision/BoxTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/bodies/TriMeshBody.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/BoxTestBody.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::boxContains;

// Lets a unique_ptr own the raw pointers the mesh makers return, so a test that an ASSERT ends
// early still frees its meshes.
struct MeshDeleter {
    void operator()(ZYKmesh* m) const { delete m; }
};
using MeshPtr = std::unique_ptr<ZYKmesh, MeshDeleter>;

// The mesh split into triangles (fans of its polygons).
MeshPtr triangulated(const ZYKmesh& source)
{
    // The faces are counted first because allocateMesh needs the final size. A cube's six quads
    // give 6 * 2 = 12.
    uint32_t t = 0;
    for (uint32_t f = 0; f < source.numFaces; ++f)
        t += triangleCountOfFace(source.faces[f].numVertices);
    MeshPtr m(allocateMesh(static_cast<int>(source.numVertices), static_cast<int>(t)));
    // Vertices keep their indices, so the corner indices of the source polygons stay valid in the
    // triangles.
    std::copy(source.vertices, source.vertices + source.numVertices, m->vertices);
    writeTriangles(source, *m);
    return m;
}

// True when p lies in the box, allowing `slack` beyond each face.
std::vector<BVTreeNode*> leavesOf(const Binary_Tree<BVbox>& tree)
{
    // One slot more than leafCount, so that a tree with more leaves than it reports gives a longer
    // result instead of being cut off unnoticed.
    std::vector<BVTreeNode*> leaves(tree.leafCount + 1);
    const uint32_t n = tree.collectLeaves(leaves.data(), static_cast<uint32_t>(leaves.size()));
    leaves.resize(n);
    return leaves;
}

// The reference placement of a local point: scale along the local axes, then rotate, then
// translate. With unequal scale components, rotating first would give a different point.
MgcVector3 placed(const MgcVector3& v, const MgcVector3& T, const MgcMatrix3& R, const MgcVector3& S)
{
    return R * MgcVector3(S.x * v.x, S.y * v.y, S.z * v.z) + T;
}

}  // namespace

TEST(BoxTreeTest, TwelveTrianglesMakeOneLeafRoot)
{
    MeshPtr cube(support::makeCube());
    MeshPtr tris = triangulated(*cube);
    // Twelve triangles is exactly the most a leaf may hold, so the root is not split. Its depth is
    // 1 because depth counts levels, the root's included.
    ASSERT_EQ(tris->numFaces, 12u);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    EXPECT_EQ(tree.depth, 1u);
    EXPECT_EQ(tree.leafCount, 1u);
    EXPECT_EQ(tree.ready, 1);
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->itemCount, 12u);
    // Corners shared between triangles count once: 12 * 3 = 36 corner entries refer to 8 vertices.
    EXPECT_EQ(tree.root->vertexCount, 8u);
}

TEST(BoxTreeTest, BuildFailsWithoutFacesOrMesh)
{
    // One tree goes through all three failing builds (no wrapper, a wrapper without a mesh, a mesh
    // without faces), so a failure must leave it empty and ready for the next attempt.
    Binary_Tree<BVbox> tree;
    EXPECT_FALSE(tree.initTriangles(nullptr));
    BVmesh empty;
    EXPECT_FALSE(tree.initTriangles(&empty));
    MeshPtr noFaces(allocateMesh(3, 1));
    noFaces->numFaces = 0;
    BVmesh wrapper(noFaces.get());
    EXPECT_FALSE(tree.initTriangles(&wrapper));
    EXPECT_EQ(tree.root, nullptr);
}

TEST(BoxTreeTest, EveryFaceLiesInExactlyOneLeafOfAtMostTwelve)
{
    MeshPtr sphere(makeSphereMesh(2.0, 16, 24));
    MeshPtr tris = triangulated(*sphere);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    EXPECT_GT(tree.leafCount, 1u);
    EXPECT_GT(tree.depth, 1u);
    ASSERT_NE(tree.leafSlots, nullptr);

    // Counts how often each face turns up in a leaf. A final 0 means the split lost the face, and
    // 2 means both sides took it.
    std::vector<int> seen(tris->numFaces, 0);
    const std::vector<BVTreeNode*> leaves = leavesOf(tree);
    ASSERT_EQ(leaves.size(), tree.leafCount);
    for (const BVTreeNode* leaf : leaves) {
        EXPECT_LE(leaf->itemCount, Binary_Tree<BVbox>::kMaxFacesPerLeaf);
        EXPECT_GE(leaf->level + 1, 1);
        // Levels start at 0 for the root while depth is a number of levels, so the deepest leaf
        // has level depth - 1.
        EXPECT_LE(static_cast<uint32_t>(leaf->level) + 1, tree.depth);
        for (uint32_t k = 0; k < leaf->itemCount; ++k)
            ++seen[leaf->faces[k]];
    }
    for (uint32_t f = 0; f < tris->numFaces; ++f)
        EXPECT_EQ(seen[f], 1) << "face " << f;
}

TEST(BoxTreeTest, NodesAreNumberedLeftSubtreeFirst)
{
    MeshPtr sphere(makeSphereMesh(2.0, 8, 12));
    MeshPtr tris = triangulated(*sphere);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    ASSERT_NE(tree.root->left, nullptr);
    EXPECT_EQ(tree.root->number, 0);
    EXPECT_EQ(tree.root->left->number, 1);
    // The right child is numbered after the whole left subtree.
    std::vector<const BVTreeNode*> stack = {tree.root->left};
    // Counts the nodes below and including the left child. If there are 3, they take the numbers 1
    // to 3 after the root's 0, and the right child must be 1 + 3 = 4. The visiting order does not
    // matter for a count.
    int leftSubtree = 0;
    while (!stack.empty()) {
        const BVTreeNode* n = stack.back();
        stack.pop_back();
        ++leftSubtree;
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
    }
    EXPECT_EQ(tree.root->right->number, 1 + leftSubtree);
    EXPECT_EQ(tree.root->left->level, 1);
}

// Leaf world boxes contain their triangles after placement, for uniform and
// non-uniform scales.
TEST(BoxTreeTest, LeafWorldBoxesContainTheirTrianglesAfterTransform)
{
    MeshPtr sphere(makeSphereMesh(1.5, 12, 20, MgcVector3(0.3, -0.2, 0.5)));
    MeshPtr tris = triangulated(*sphere);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    const MgcVector3 T(4.0, -1.0, 2.5);
    const MgcMatrix3 R = support::rotationAbout(MgcVector3(1, 2, -0.5), 0.8);
    // The tree is placed again for each scale without a rebuild, so world boxes must come from the
    // local boxes and not from the previous placement.
    for (const MgcVector3& S : {MgcVector3(1, 1, 1), MgcVector3(2, 2, 2), MgcVector3(0.5, 2.0, 3.0)}) {
        tree.transform(tree.root, T, R, S);
        // The size grows by the largest scale component, since no length can grow by more. For
        // (0.5, 2.0, 3.0) the factor is 3.
        EXPECT_DOUBLE_EQ(tree.root->worldSize, tree.root->size * std::max({S.x, S.y, S.z}));
        for (const BVTreeNode* leaf : leavesOf(tree)) {
            const ZYKbox& box = *leaf->worldBox.getBox();
            for (uint32_t k = 0; k < leaf->itemCount; ++k) {
                const MeshFace& face = tris->faces[leaf->faces[k]];
                for (int c = 0; c < 3; ++c)
                    EXPECT_TRUE(boxContains(box, placed(tris->vertices[face.vertexIndices[c]], T, R, S), 1e-9));
            }
        }
    }
}

TEST(BoxTreeTest, RefitFollowsMovedVerticesAndTranslateMovesBoxes)
{
    MeshPtr sphere(makeSphereMesh(1.0, 10, 16));
    MeshPtr tris = triangulated(*sphere);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    // Stretches x by 3 and lifts z by 1, so the old boxes no longer fit. The faces keep their
    // corner indices, which is why refitting the boxes is enough and the tree need not be rebuilt.
    for (uint32_t i = 0; i < tris->numVertices; ++i)
        tris->vertices[i] = MgcVector3(3.0 * tris->vertices[i].x, tris->vertices[i].y, tris->vertices[i].z + 1.0);
    ASSERT_TRUE(tree.refit(tree.root, &wrapper));
    // A refit without a mesh reports failure and must not spoil the boxes, as the containment
    // check that follows uses them.
    EXPECT_FALSE(tree.refit(tree.root, nullptr));
    // Captures by reference and reads the current vertices and boxes on each call, so it can be
    // used again after the translation.
    auto allContained = [&](double slack) {
        for (const BVTreeNode* leaf : leavesOf(tree))
            for (uint32_t k = 0; k < leaf->itemCount; ++k)
                for (int c = 0; c < 3; ++c)
                    if (!boxContains(*leaf->localBox.getBox(),
                                     tris->vertices[tris->faces[leaf->faces[k]].vertexIndices[c]], slack))
                        return false;
        return true;
    };
    EXPECT_TRUE(allContained(1e-9));
    // The root box bounds its children's corners.
    MgcVector3 corners[8];
    // A box is convex, so if all eight corners of the child lie in the root box, the whole child
    // does.
    tree.root->left->localBox.computeVertexes(corners);
    for (const MgcVector3& p : corners)
        EXPECT_TRUE(boxContains(*tree.root->localBox.getBox(), p, 1e-9));

    const MgcVector3 d(0.5, -2.0, 1.0);
    const MgcVector3 before = tree.root->right->localBox.getCenter();
    tree.translate(tree.root, d);
    // translate moves the boxes but not the mesh, so the vertices get the same shift before
    // containment is checked again.
    for (uint32_t i = 0; i < tris->numVertices; ++i)
        tris->vertices[i] += d;
    EXPECT_NEAR((tree.root->right->localBox.getCenter() - (before + d)).Length(), 0.0, 1e-12);
    EXPECT_TRUE(allContained(1e-9));
}

TEST(BoxTreeTest, ReleaseEmptiesTheTree)
{
    MeshPtr sphere(makeSphereMesh(1.0, 10, 16));
    MeshPtr tris = triangulated(*sphere);
    BVmesh wrapper(tris.get());
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.initTriangles(&wrapper));
    // The tree object lives on after release, so its pointers must be null and its counts zero,
    // not just its nodes freed.
    tree.release();
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.leafSlots, nullptr);
    EXPECT_EQ(tree.leafCount, 0u);
    EXPECT_EQ(tree.ready, 0);
}

// ---------------------------------------------------------------------------
// Body trees

namespace {

// Owns the test bodies and lists them for build. The list holds raw pointers, which stay valid as
// the vector grows because the bodies sit behind unique_ptrs and do not move.
struct BodySet {
    std::vector<std::unique_ptr<BoxTestBody>> bodies;
    NodeList<HardBody*> list;

    void add(const MgcVector3& centre)
    {
        bodies.push_back(std::make_unique<BoxTestBody>());
        bodies.back()->bbox.center = centre;
        list.push(bodies.back().get());
    }
};

}  // namespace

TEST(BoxTreeTest, EmptyBodyListFails)
{
    NodeList<HardBody*> none;
    Binary_Tree<BVbox> tree;
    EXPECT_FALSE(tree.build(none));
}

TEST(BoxTreeTest, FourBodiesOrFiveAtOnePlaceStayOneLeaf)
{
    // The four bodies span 30 units in x, yet they stay together: a list this short is not split,
    // however far apart its bodies are.
    BodySet four;
    for (int i = 0; i < 4; ++i)
        four.add(MgcVector3(10.0 * i, 0, 0));
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.build(four.list));
    EXPECT_EQ(tree.depth, 1u);
    EXPECT_EQ(tree.leafCount, 1u);
    EXPECT_EQ(tree.root->itemCount, 4u);

    // Five bodies are more than the four above, but with equal centres no split can separate them,
    // so the leaf keeps all five.
    BodySet five;
    for (int i = 0; i < 5; ++i)
        five.add(MgcVector3(1, 2, 3));
    // Builds into a tree that already holds the first set. The item count of 5 shows that the old
    // bodies are replaced, not added to.
    ASSERT_TRUE(tree.build(five.list));
    EXPECT_EQ(tree.leafCount, 1u);
    EXPECT_EQ(tree.root->itemCount, 5u);
}

TEST(BoxTreeTest, TwoClustersSplitAndLeafGroupsNumberThem)
{
    // Six bodies in two groups of three. The groups are 10 apart in x and spread by at most 0.2 in
    // y, so the split has one clear place to fall.
    BodySet set;
    for (int i = 0; i < 3; ++i)
        set.add(MgcVector3(-5.0, 0.1 * i, 0.05 * i));
    for (int i = 0; i < 3; ++i)
        set.add(MgcVector3(5.0, 0.1 * i, -0.05 * i));
    Binary_Tree<BVbox> tree;
    ASSERT_TRUE(tree.build(set.list));
    ASSERT_EQ(tree.leafCount, 2u);
    EXPECT_EQ(tree.depth, 2u);
    EXPECT_EQ(tree.root->itemCount, 0u);
    EXPECT_EQ(tree.root->left->itemCount + tree.root->right->itemCount, 6u);
    // Each leaf holds one cluster.
    for (const BVTreeNode* leaf : {tree.root->left, tree.root->right}) {
        // The sentinel carries no body and the first real entry follows it. The side is read from
        // that entry because the test does not fix which cluster goes left.
        const double side = leaf->items.sentinel->next->value->bbox.center.x;
        for (auto* n = leaf->items.sentinel->next; n; n = n->next)
            EXPECT_EQ(n->value->bbox.center.x, side);
    }

    // g is both the starting number and the result. With the second argument 1, starting at 3
    // gives the left leaf 6 = 2 * 3 and the right leaf 7 = 2 * 3 + 1, and g ends as 7, the last
    // number given.
    int32_t g = 3;
    tree.assignLeafGroups(tree.root, 1, g);
    const HardBody* leftBody = tree.root->left->items.sentinel->next->value;
    const HardBody* rightBody = tree.root->right->items.sentinel->next->value;
    EXPECT_EQ(leftBody->info.bodyId, 6);
    EXPECT_EQ(rightBody->info.bodyId, 7);
    EXPECT_EQ(g, 7);

    // g must be set back, as the call above left it at 7. With the second argument 0 both leaves
    // get the starting number itself, and g does not change.
    g = 3;
    tree.assignLeafGroups(tree.root, 0, g);
    EXPECT_EQ(leftBody->info.bodyId, 3);
    EXPECT_EQ(rightBody->info.bodyId, 3);
    EXPECT_EQ(g, 3);

    // An identity placement makes world boxes equal to local boxes.
    tree.transform(tree.root, MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // Equality can be exact because multiplying by 1 and adding 0 cause no rounding.
    EXPECT_EQ(tree.root->left->worldBox.getCenter().x, tree.root->left->localBox.getCenter().x);
    EXPECT_EQ(tree.root->worldSize, tree.root->size);
}
