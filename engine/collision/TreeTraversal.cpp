#include "engine/collision/TreeTraversal.h"

#include <cmath>

#include "engine/collision/BoxTree.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/MeshWrapperTests.h"
#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVbox.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/ContactPrimitives.h"
#include "geometry/queries/Overlap.h"
#include "geometry/queries/PolygonClipping.h"

namespace {
// Depths further than this many standard deviations from the mean are outliers.
const double OutlierSpread = 1.1;
// Points a reduced contact set keeps.
const unsigned ReducedCount = 6;

void moveEntry(ContactPair& set, uint32_t from, uint32_t to)
{
    if (from == to)
        return;
    set.localPointA[to] = set.localPointA[from];
    set.normal[to] = set.normal[from];
    set.depth[to] = set.depth[from];
    set.feature[to] = set.feature[from];
}

uint32_t setCount(const ContactPair& set)
{
    return set.count < ContactPair::MaxContacts ? set.count : ContactPair::MaxContacts;
}

void compactUnmarked(ContactPair& set, const bool* marked)
{
    const uint32_t n = setCount(set);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!marked[i])
            moveEntry(set, i, kept++);
    set.count = kept;
}
}  // namespace

void filterOpposingContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t a = 0; a < n; ++a) {
        if (marked[a])
            continue;
        for (uint32_t i = a + 1; i < n && !marked[a]; ++i) {
            if (marked[i] || !(set.normal[a].Dot(set.normal[i]) < -zyk::kTolerance))
                continue;
            if (set.depth[a] <= set.depth[i])
                marked[a] = true;
            else
                marked[i] = true;
        }
    }
    compactUnmarked(set, marked);
}

void filterDuplicateContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t a = 0; a < n; ++a) {
        if (marked[a])
            continue;
        for (uint32_t i = a + 1; i < n; ++i) {
            if (marked[i] || !((set.localPointA[i] - set.localPointA[a]).SquaredLength() < zyk::kTolerance))
                continue;
            if (set.depth[i] > set.depth[a])
                marked[a] = true;
            else
                marked[i] = true;
            break;
        }
    }
    compactUnmarked(set, marked);
}

void filterOutlierContacts(ContactPair& set)
{
    const uint32_t n = setCount(set);
    if (n == 0)
        return;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += set.depth[i];
        sumSquares += set.depth[i] * set.depth[i];
    }
    const double mean = sum / double(n);
    // Rounding can make the variance a hair negative; its root is then NaN
    // and no contact compares outside the band.
    const double sigma = std::sqrt(sumSquares / double(n) - mean * mean);
    bool marked[ContactPair::MaxContacts] = {};
    for (uint32_t i = 0; i < n; ++i)
        marked[i] = set.depth[i] < mean - OutlierSpread * sigma || set.depth[i] > mean + OutlierSpread * sigma;
    compactUnmarked(set, marked);
}

void reduceContactSet(ContactPair& set)
{
    const uint32_t n = setCount(set);
    if (n <= ReducedCount)
        return;
    unsigned indices[ContactPair::MaxContacts] = {};
    unsigned wanted = ReducedCount;
    reduceContactPoints(set.localPointA, n, indices, wanted);
    // The indices rise, so every move goes to a slot already read.
    for (unsigned k = 0; k < wanted && k < ReducedCount; ++k)
        moveEntry(set, indices[k], k);
    set.count = wanted < ReducedCount ? wanted : ReducedCount;
}

// ---------------------------------------------------------------------------
// Box-tree overlap and contact traversal of triangle trees.
//
// A node's bounding test is a sphere test (the node's world size against the
// other shape's bounding sphere, or the other node's world size) followed by
// a box test of its world box. Leaf faces are the triangles of the first
// three corners of the mesh faces, in world coordinates.

namespace {
// Two unit normals count as parallel (or opposed) beyond this dot product.
// Widening of the normal axis when two coplanar triangles face each other;
// a single-precision value widened to double.
const double FacingTolerance = double(0.01f);
// A contact set holds at most this many entries before it is reduced.
const uint32_t SetLimit = 23;

// The mesh a traversal reads, when it has what the leaf tests need.
const ZYKmesh* worldMeshOf(const BVmesh* wrapper)
{
    if (wrapper == nullptr || wrapper->mesh == nullptr)
        return nullptr;
    const ZYKmesh* m = wrapper->mesh;
    if (m->faces == nullptr || m->worldVertices == nullptr || m->worldFaceNormals == nullptr)
        return nullptr;
    return m;
}

// Triangle of the face's first three corners and the face's world normal;
// false for a face index or corner index outside the mesh.
bool faceTriangle(const ZYKmesh& m, uint32_t face, Mgc::MgcVector3 tri[3], Mgc::MgcVector3& normal)
{
    if (face >= m.numFaces || m.faces[face].numVertices < 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = m.faces[face].vertexIndices[k];
        if (v >= m.numVertices)
            return false;
        tri[k] = m.worldVertices[v];
    }
    normal = m.worldFaceNormals[face];
    return true;
}

// True when every corner of the face names a vertex of the mesh.
bool faceValid(const ZYKmesh& m, uint32_t face)
{
    const MeshFace& f = m.faces[face];
    if (f.numVertices < 3 || f.numVertices > kMeshFaceMaxVertices)
        return false;
    for (uint32_t k = 0; k < f.numVertices; ++k)
        if (f.vertexIndices[k] >= m.numVertices)
            return false;
    return true;
}

// Fan triangle k of a face: its first corner and corners k + 1, k + 2.
void fanTriangle(const ZYKmesh& m, const MeshFace& f, uint32_t k, Mgc::MgcVector3 tri[3])
{
    tri[0] = m.worldVertices[f.vertexIndices[0]];
    tri[1] = m.worldVertices[f.vertexIndices[k + 1]];
    tri[2] = m.worldVertices[f.vertexIndices[k + 2]];
}

// Sphere test of two centres and reaches: |a - b|^2 - reach^2 < 1e-5.
bool spheresMeet(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b, double reach)
{
    return (a - b).SquaredLength() - reach * reach < zyk::kTolerance;
}

bool capsuleBounds(BVTreeNode& node, const BCapsule& capsule)
{
    if (node.worldBox.box == nullptr || capsule.cap == nullptr)
        return false;
    const ZYKcapsule& c = *capsule.cap;
    if (!spheresMeet(c.center, node.worldBox.box->center, c.length * 0.5 + c.radius + node.worldSize))
        return false;
    return node.worldBox.intersectCapsule(capsule);
}

bool meshBounds(BVTreeNode& node, BVmesh* convex)
{
    if (node.worldBox.box == nullptr || convex == nullptr || convex->mesh == nullptr)
        return false;
    const ZYKmesh& m = *convex->mesh;
    if (!spheresMeet(m.worldCenter, node.worldBox.box->center, m.worldRadius + node.worldSize))
        return false;
    return testMeshBox(convex, &node.worldBox);
}

bool nodeBounds(const BVTreeNode& a, const BVTreeNode& b)
{
    if (a.worldBox.box == nullptr || b.worldBox.box == nullptr)
        return false;
    if (!spheresMeet(a.worldBox.box->center, b.worldBox.box->center, a.worldSize + b.worldSize))
        return false;
    return a.worldBox.intersect(b.worldBox);
}

// Node-node descent: split `a` when it is inner and `b` is a leaf or not
// larger (world box volume); otherwise split `b`.
bool splitFirst(const BVTreeNode& a, const BVTreeNode& b)
{
    if (a.isLeaf())
        return false;
    return b.isLeaf() || !(b.worldBox.getVolumen() > a.worldBox.getVolumen());
}

void appendContact(ContactPair& set, const Mgc::MgcVector3& point, const Mgc::MgcVector3& normal, double depth,
                   int32_t featureA, int32_t featureB)
{
    if (set.count >= ContactPair::MaxContacts)
        return;
    const uint32_t k = set.count++;
    set.localPointA[k] = point;
    set.normal[k] = normal;
    set.depth[k] = depth;
    set.feature[k].featureA = featureA;
    set.feature[k].featureB = featureB;
    set.feature[k].spare = Mgc::MgcVector3(0.0, 0.0, 0.0);
}

// Makes room for k new entries: a set that would pass 23 entries is first
// reduced to its 6 most extreme points.
void makeRoom(ContactPair& set, unsigned k)
{
    if (set.count + k > SetLimit)
        reduceContactSet(set);
}
}  // namespace

// ---- leaf tests ----------------------------------------------------------------

bool BVTreeNode::leafIntersectCapsule(BVmesh* mesh, const BCapsule& capsule) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    if (m == nullptr || faces == nullptr || capsule.cap == nullptr)
        return false;
    Mgc::MgcVector3 tri[3], n;
    for (uint32_t i = 0; i < itemCount; ++i)
        if (faceTriangle(*m, faces[i], tri, n) && capsule.intersectTriangle(tri, n))
            return true;
    return false;
}

bool BVTreeNode::leafIntersectMesh(BVmesh* mesh, BVmesh* convex) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    const ZYKmesh* hull = worldMeshOf(convex);
    if (m == nullptr || hull == nullptr || faces == nullptr)
        return false;
    const unsigned three = 3;
    Mgc::MgcVector3 tri[3], nT, fan[3];
    for (uint32_t i = 0; i < itemCount; ++i) {
        if (!faceTriangle(*m, faces[i], tri, nT))
            continue;
        for (uint32_t f = 0; f < hull->numFaces; ++f) {
            if (!faceValid(*hull, f))
                continue;
            const Mgc::MgcVector3& nf = hull->worldFaceNormals[f];
            // A hull face turned the same way as the triangle cannot be the
            // one it touches first.
            if (nT.Dot(nf) > zyk::kTolerance)
                continue;
            const MeshFace& face = hull->faces[f];
            if (pointsInFrontOfPlane(tri, three, hull->worldVertices[face.vertexIndices[0]], nf))
                break;  // separated from the hull by this face's plane
            for (uint32_t k = 0; k + 2 < face.numVertices; ++k) {
                fanTriangle(*hull, face, k, fan);
                if (testTriTri(tri, nT, fan, nf))
                    return true;
            }
        }
    }
    return false;
}

bool BVTreeNode::leafIntersectLeaf(const BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    const ZYKmesh* o = worldMeshOf(otherMesh);
    if (m == nullptr || o == nullptr || other == nullptr || faces == nullptr || other->faces == nullptr)
        return false;
    Mgc::MgcVector3 a[3], nA, b[3], nB;
    for (uint32_t i = 0; i < itemCount; ++i) {
        if (!faceTriangle(*m, faces[i], a, nA))
            continue;
        for (uint32_t j = 0; j < other->itemCount; ++j)
            if (faceTriangle(*o, other->faces[j], b, nB) && testTriTri(a, nA, b, nB))
                return true;
    }
    return false;
}

// ---- overlap walks ---------------------------------------------------------------

namespace {
// Overlap walk of one tree against one shape: a node that `bounds` rejects
// empties the cache; the first leaf that `leafHits` accepts becomes the
// cache. Left before right.
template <class Bounds, class LeafHits>
bool firstOverlappingLeaf(BVTreeNode* node, BVTreeNode*& cache, const Bounds& bounds, const LeafHits& leafHits)
{
    if (!bounds(*node)) {
        cache = nullptr;
        return false;
    }
    if (node->isLeaf()) {
        if (!leafHits(*node))
            return false;
        cache = node;
        return true;
    }
    if (node->left != nullptr && firstOverlappingLeaf(node->left, cache, bounds, leafHits))
        return true;
    return node->right != nullptr && firstOverlappingLeaf(node->right, cache, bounds, leafHits);
}

// Contact walk of one tree against one shape: every leaf that `bounds`
// keeps and that overlaps adds its contacts (`leafContacts`), left before
// right; true when the set holds any contact after a leaf or a subtree.
template <class Bounds, class LeafContacts>
bool collectLeafContacts(BVTreeNode* node, ContactPair& set, const Bounds& bounds, const LeafContacts& leafContacts)
{
    if (!bounds(*node))
        return false;
    if (node->isLeaf()) {
        leafContacts(*node);
        return set.count > 0;
    }
    const bool l = node->left != nullptr && collectLeafContacts(node->left, set, bounds, leafContacts);
    const bool r = node->right != nullptr && collectLeafContacts(node->right, set, bounds, leafContacts);
    return l || r;
}
}  // namespace

bool BVTreeNode::intersectCapsule(BVmesh* mesh, const BCapsule& capsule, BVTreeNode*& cache)
{
    return firstOverlappingLeaf(
        this, cache, [&](BVTreeNode& node) { return capsuleBounds(node, capsule); },
        [&](const BVTreeNode& leaf) { return leaf.leafIntersectCapsule(mesh, capsule); });
}

bool BVTreeNode::intersectMesh(BVmesh* mesh, BVmesh* convex, BVTreeNode*& cache)
{
    return firstOverlappingLeaf(
        this, cache, [&](BVTreeNode& node) { return meshBounds(node, convex); },
        [&](const BVTreeNode& leaf) { return leaf.leafIntersectMesh(mesh, convex); });
}

bool BVTreeNode::intersectNode(BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, BVTreeNode*& cache,
                               BVTreeNode*& otherCache)
{
    if (other == nullptr || !nodeBounds(*this, *other)) {
        cache = nullptr;
        otherCache = nullptr;
        return false;
    }
    if (isLeaf() && other->isLeaf()) {
        if (!leafIntersectLeaf(other, mesh, otherMesh))
            return false;
        cache = this;
        otherCache = other;
        return true;
    }
    if (splitFirst(*this, *other)) {
        if (left != nullptr && left->intersectNode(other, mesh, otherMesh, cache, otherCache))
            return true;
        return right != nullptr && right->intersectNode(other, mesh, otherMesh, cache, otherCache);
    }
    if (other->left != nullptr && intersectNode(other->left, mesh, otherMesh, cache, otherCache))
        return true;
    return other->right != nullptr && intersectNode(other->right, mesh, otherMesh, cache, otherCache);
}

// ---- leaf contacts ------------------------------------------------------------------

void BVTreeNode::leafContactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    if (m == nullptr || faces == nullptr || capsule.cap == nullptr)
        return;
    Mgc::MgcVector3 tri[3], nT, points[2], n;
    for (uint32_t i = 0; i < itemCount; ++i) {
        if (!faceTriangle(*m, faces[i], tri, nT) || !capsule.intersectTriangle(tri, nT))
            continue;
        unsigned k = 0;
        double d = 0.0;
        // n points from the triangle towards the capsule; the set's normals
        // point the other way, into the tree's mesh.
        if (!capsuleTriangleContact(*capsule.cap, tri, nT, points, n, k, d))
            continue;
        makeRoom(set, k);
        for (unsigned p = 0; p < k; ++p)
            appendContact(set, points[p] + n * d, -n, d, int32_t(faces[i]), -1);
    }
}

void BVTreeNode::leafContactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    const ZYKmesh* hull = worldMeshOf(convex);
    if (m == nullptr || hull == nullptr || faces == nullptr)
        return;
    const unsigned three = 3;
    Mgc::MgcVector3 tri[3], nT, fan[3], points[6], n;
    for (uint32_t i = 0; i < itemCount; ++i) {
        if (!faceTriangle(*m, faces[i], tri, nT))
            continue;
        for (uint32_t f = 0; f < hull->numFaces; ++f) {
            if (!faceValid(*hull, f))
                continue;
            const Mgc::MgcVector3& nf = hull->worldFaceNormals[f];
            const MeshFace& face = hull->faces[f];
            if (pointsInFrontOfPlane(tri, three, hull->worldVertices[face.vertexIndices[0]], nf))
                break;
            for (uint32_t t = 0; t + 2 < face.numVertices; ++t) {
                fanTriangle(*hull, face, t, fan);
                if (!testTriTri(tri, nT, fan, nf))
                    continue;
                unsigned k = 0;
                double d = 0.0;
                if (!triTriContact(tri, nT, fan, nf, points, n, k, d))
                    continue;
                if (set.count + k > SetLimit) {
                    reduceContactSet(set);
                    unsigned chosen[6] = {};
                    unsigned wanted = ReducedCount;
                    reduceContactPoints(points, k, chosen, wanted);
                    // The indices rise, so every move reads a slot not yet written.
                    for (unsigned p = 0; p < wanted; ++p)
                        points[p] = points[chosen[p]];
                    k = wanted;
                }
                for (unsigned p = 0; p < k; ++p)
                    appendContact(set, points[p], n, d, int32_t(faces[i]), int32_t(f));
            }
        }
    }
}

void BVTreeNode::leafContactsLeaf(const BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, ContactPair& set) const
{
    const ZYKmesh* m = worldMeshOf(mesh);
    const ZYKmesh* o = worldMeshOf(otherMesh);
    if (m == nullptr || o == nullptr || other == nullptr || faces == nullptr || other->faces == nullptr)
        return;
    Mgc::MgcVector3 a[3], nA, b[3], nB, points[6], n;
    for (uint32_t j = 0; j < other->itemCount; ++j) {
        if (!faceTriangle(*o, other->faces[j], b, nB))
            continue;
        for (uint32_t i = 0; i < itemCount; ++i) {
            if (!faceTriangle(*m, faces[i], a, nA))
                continue;
            // Triangles turned the same way never touch face to face.
            if (nB.Dot(nA) > zyk::kParallelCosine)
                continue;
            bool overlap;
            if ((-nA).Dot(nB) > zyk::kParallelCosine) {
                // Facing each other: only when neither lies in front of the
                // other's plane, and then with a widened normal axis.
                if (!((a[0] - b[0]).Dot(nB) < zyk::kTolerance && (b[0] - a[0]).Dot(nA) < zyk::kTolerance))
                    continue;
                overlap = testTriTriTolerance(a, nA, b, nB, FacingTolerance);
            } else {
                overlap = testTriTri(a, nA, b, nB);
            }
            if (!overlap)
                continue;
            unsigned k = 0;
            double d = 0.0;
            if (!triTriContact(a, nA, b, nB, points, n, k, d))
                continue;
            makeRoom(set, k);
            for (unsigned p = 0; p < k && set.count < ContactPair::MaxContacts; ++p)
                appendContact(set, points[p], n, d, int32_t(faces[i]), int32_t(other->faces[j]));
        }
    }
}

// ---- contact walks --------------------------------------------------------------------

bool BVTreeNode::contactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set)
{
    return collectLeafContacts(
        this, set, [&](BVTreeNode& node) { return capsuleBounds(node, capsule); },
        [&](const BVTreeNode& leaf) {
            if (leaf.leafIntersectCapsule(mesh, capsule))
                leaf.leafContactsCapsule(mesh, capsule, set);
        });
}

bool BVTreeNode::contactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set)
{
    return collectLeafContacts(
        this, set, [&](BVTreeNode& node) { return meshBounds(node, convex); },
        [&](const BVTreeNode& leaf) {
            if (leaf.leafIntersectMesh(mesh, convex))
                leaf.leafContactsMesh(mesh, convex, set);
        });
}

bool BVTreeNode::contactsNode(BVTreeNode* other, BVmesh* mesh, BVmesh* otherMesh, ContactPair& set)
{
    if (other == nullptr || !nodeBounds(*this, *other))
        return false;
    if (isLeaf() && other->isLeaf()) {
        if (leafIntersectLeaf(other, mesh, otherMesh))
            leafContactsLeaf(other, mesh, otherMesh, set);
        return set.count > 0;
    }
    bool l, r;
    if (splitFirst(*this, *other)) {
        l = left != nullptr && left->contactsNode(other, mesh, otherMesh, set);
        r = right != nullptr && right->contactsNode(other, mesh, otherMesh, set);
    } else {
        l = other->left != nullptr && contactsNode(other->left, mesh, otherMesh, set);
        r = other->right != nullptr && contactsNode(other->right, mesh, otherMesh, set);
    }
    return l || r;
}

// ---- tree entries ------------------------------------------------------------------------

bool Binary_Tree<BVbox>::intersectCapsule(BVmesh* mesh, const BCapsule& capsule, BVTreeNode*& cache)
{
    if (cache != nullptr && cache->intersectCapsule(mesh, capsule, cache))
        return true;
    return root != nullptr && root->intersectCapsule(mesh, capsule, cache);
}

bool Binary_Tree<BVbox>::intersectMesh(BVmesh* mesh, BVmesh* convex, BVTreeNode*& cache)
{
    if (cache != nullptr && cache->intersectMesh(mesh, convex, cache))
        return true;
    return root != nullptr && root->intersectMesh(mesh, convex, cache);
}

bool Binary_Tree<BVbox>::intersectTree(BVmesh* mesh, BVmesh* otherMesh, Binary_Tree* other, BVTreeNode*& cache,
                                       BVTreeNode*& otherCache)
{
    if (cache != nullptr && otherCache != nullptr &&
        cache->intersectNode(otherCache, mesh, otherMesh, cache, otherCache))
        return true;
    if (root == nullptr || other == nullptr || other->root == nullptr)
        return false;
    return root->intersectNode(other->root, mesh, otherMesh, cache, otherCache);
}

bool Binary_Tree<BVbox>::contactsCapsule(BVmesh* mesh, const BCapsule& capsule, ContactPair& set)
{
    set.count = 0;
    if (root != nullptr)
        root->contactsCapsule(mesh, capsule, set);
    filterOpposingContacts(set);
    filterDuplicateContacts(set);
    return set.count > 0;
}

bool Binary_Tree<BVbox>::contactsMesh(BVmesh* mesh, BVmesh* convex, ContactPair& set)
{
    set.count = 0;
    if (root != nullptr)
        root->contactsMesh(mesh, convex, set);
    filterOpposingContacts(set);
    filterDuplicateContacts(set);
    filterOutlierContacts(set);
    return set.count > 0;
}

bool Binary_Tree<BVbox>::contactsTree(BVmesh* mesh, BVmesh* otherMesh, Binary_Tree* other, ContactPair& set)
{
    set.count = 0;
    if (root != nullptr && other != nullptr && other->root != nullptr)
        root->contactsNode(other->root, mesh, otherMesh, set);
    filterOpposingContacts(set);
    filterDuplicateContacts(set);
    filterOutlierContacts(set);
    return set.count > 0;
}
