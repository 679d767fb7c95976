/*
 * Builds, refits and places binary trees of fitted boxes, over the centres of bodies or over the
 * triangles of one mesh. Both builds work top down: fit a box to the node's points, look for a
 * balanced split plane along its axes, hand the items to two children and recurse. A node with few
 * items, or with no usable plane, stays a leaf, and after a split the items live in the children
 * alone. Refitting goes from the leaves up, while transform derives world boxes from the local
 * ones. A build that fails midway leaves its partial tree under root until the next build or
 * release.
 */
#include "engine/collision/BoxTree.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// Shared by all trees and restarted by each build, so a number identifies a node within one tree
// only. They start at 1 because the root takes 0.
int32_t Binary_Tree<BVbox>::bodyNodeCounter = 1;
int32_t Binary_Tree<BVbox>::triangleNodeCounter = 1;

namespace {

// Points closer than this to a split plane count as on it (and go right).
constexpr double kPlaneTolerance = 1e-5;
// Reach (scene units) beyond which both sides of a split are taken as
// balanced at once.
constexpr double kBalancedReach = 1.0;

// Balance test of a split plane through m with unit normal a: both sides
// must hold a point more than the tolerance away, and the smaller side's
// reach must be more than 1e-5 of the larger side's. Points more than one
// scene unit away on both sides accept the plane at once.
bool splitIsBalanced(const MgcVector3* points, uint32_t count, const MgcVector3& m, const MgcVector3& a)
{
    double mostNegative = 0.0;
    double mostPositive = 0.0;
    bool negativeSeen = false;
    bool positiveSeen = false;
    for (uint32_t k = 0; k < count; ++k) {
        const double d = (points[k] - m).Dot(a);
        if (d < -kPlaneTolerance) {
            negativeSeen = true;
            if (d < mostNegative)
                mostNegative = d;
        } else if (d > kPlaneTolerance) {
            positiveSeen = true;
            if (d > mostPositive)
                mostPositive = d;
        }
        // This skips the ratio test: reaches of 1.5 and 200000 have the ratio 7.5e-6, which would
        // fail below, yet the plane is accepted here.
        if (negativeSeen && positiveSeen && mostPositive > kBalancedReach && mostNegative < -kBalancedReach)
            return true;
    }
    const double larger = std::max(mostPositive, -mostNegative);
    const double smaller = std::min(mostPositive, -mostNegative);
    if (!(larger > 0.0))
        return false;  // no point off the plane on either side
    // A side with no point beyond the tolerance has reach 0 and so ratio 0, which refuses the
    // plane. Reaches 0.5 and 0.001 give 0.002 and pass.
    return smaller / larger > kPlaneTolerance;
}

// Mean of the points projected onto the line through c along a, summed in
// point order.
MgcVector3 projectedMean(const MgcVector3* points, uint32_t count, const MgcVector3& c, const MgcVector3& a)
{
    MgcVector3 sum(0.0, 0.0, 0.0);
    // Only the component along a survives, so the result sits at the mean offset from c: offsets
    // 0, 1 and 5 give c + 2a.
    for (uint32_t k = 0; k < count; ++k)
        sum += c + a * (points[k] - c).Dot(a);
    return sum / static_cast<double>(count);
}

// Tries the box axes in the order 2, 1, 0 (the box fit orders them by
// increasing spread, so the widest spread comes first). True with the split
// point and axis of the first balanced plane.
bool chooseSplit(const BVbox& box, const MgcVector3* points, uint32_t count, MgcVector3& splitPoint,
                 MgcVector3& splitAxis)
{
    const MgcVector3 c = box.getCenter();
    for (int axis = 2; axis >= 0; --axis) {
        const MgcVector3 a = box.getAxis(axis);
        const MgcVector3 m = projectedMean(points, count, c, a);
        if (splitIsBalanced(points, count, m, a)) {
            splitPoint = m;
            splitAxis = a;
            return true;
        }
    }
    return false;
}

// Uses the same tolerance as splitIsBalanced, so a plane accepted there has at least one point on
// each side here. Neither child is empty, each is smaller than its parent, and the recursion ends.
bool goesLeft(const MgcVector3& p, const MgcVector3& m, const MgcVector3& a)
{
    return (p - m).Dot(a) < -kPlaneTolerance;
}

// Incentre of the face's first three corners, the point that represents the
// face in splits. A face of zero perimeter is represented by its first
// corner (the weighted mean has no value there).
MgcVector3 faceIncentre(const ZYKmesh& mesh, const MeshFace& face)
{
    const uint32_t n = face.numVertices;
    if (n == 0)
        return MgcVector3(0.0, 0.0, 0.0);
    // A face with fewer than three corners repeats its last one, so the formula below still
    // applies.
    const MgcVector3& P = mesh.vertices[face.vertexIndices[0]];
    const MgcVector3& Q = mesh.vertices[face.vertexIndices[n > 1 ? 1 : 0]];
    const MgcVector3& R = mesh.vertices[face.vertexIndices[n > 2 ? 2 : n - 1]];
    const double qp = (Q - P).Length();
    const double rp = (R - P).Length();
    const double rq = (R - Q).Length();
    const double perimeter = qp + rp + rq;
    if (!(perimeter > 0.0))
        return P;
    // Each corner is weighted by the length of the opposite side. For (0, 0, 0), (3, 0, 0) and (0,
    // 4, 0) the sides are 3, 4 and 5, and the result is (1, 1, 0).
    return (P * rq + Q * rp + R * qp) / perimeter;
}

// Every corner index of the node's faces lies inside the vertex array.
bool faceCornersValid(const ZYKmesh& mesh, const uint32_t* faces, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        if (faces[k] >= mesh.numFaces)
            return false;
        const MeshFace& face = mesh.faces[faces[k]];
        // Corners past the third are not checked, since the build and the incentre read just the
        // first three.
        const uint32_t n = std::min<uint32_t>(face.numVertices, 3);
        for (uint32_t j = 0; j < n; ++j)
            if (face.vertexIndices[j] >= mesh.numVertices)
                return false;
    }
    return true;
}

// Box of the local box placed by scale, rotation, translation. Under a
// uniform scale this is BVbox::transformSRT. Under a non-uniform scale the
// placed box is a parallelepiped; it is bounded by the box with the rotated
// axes and half extents e'_k = sum_i e_i |A_k . (S o A_i)|, so the world box
// still contains everything the local box contains.
void placeBox(const BVbox& local, const MgcVector3& translation, const MgcMatrix3& rotation, const MgcVector3& scale,
              BVbox& world)
{
    if (scale.x == scale.y && scale.y == scale.z) {
        local.transformSRT(translation, rotation, scale, world);
        return;
    }
    const ZYKbox& source = *local.getBox();
    ZYKbox placed = source;
    MgcVector3 scaled(scale.x * source.center.x, scale.y * source.center.y, scale.z * source.center.z);
    placed.center = rotation * scaled + translation;
    MgcVector3 axes[3];
    MgcVector3 scaledAxes[3];
    for (int i = 0; i < 3; ++i) {
        axes[i] = source.axes.GetColumn(i);
        scaledAxes[i] = MgcVector3(scale.x * axes[i].x, scale.y * axes[i].y, scale.z * axes[i].z);
    }
    for (int k = 0; k < 3; ++k) {
        double e = 0.0;
        // Example: half extents 1, axes turned 45 degrees in the xy plane and scale (2, 1, 1). For
        // k = 0 the terms are 1.5 and 0.5, so the half extent becomes 2.
        for (int i = 0; i < 3; ++i)
            e += source.extents[i] * std::fabs(axes[k].Dot(scaledAxes[i]));
        placed.extents[k] = e;
    }
    placed.axes = rotation * source.axes;
    world.init(placed);
}

void findDepthAndLeaves(const BVTreeNode* node, uint32_t& depth, uint32_t& leaves)
{
    if (node == nullptr)
        return;
    if (node->left == nullptr && node->right == nullptr) {
        ++leaves;
        // Depth counts levels, not steps: a leaf at level 2 gives depth 3.
        depth = std::max(depth, static_cast<uint32_t>(node->level) + 1);
        return;
    }
    findDepthAndLeaves(node->left, depth, leaves);
    findDepthAndLeaves(node->right, depth, leaves);
}

void gatherLeaves(BVTreeNode* node, BVTreeNode** out, uint32_t capacity, uint32_t& found)
{
    if (node == nullptr)
        return;
    if (node->isLeaf()) {
        // Counting goes on past the capacity, so the caller learns how many leaves there are even
        // when its array is too short; a capacity of 0 just counts them.
        if (found < capacity)
            out[found] = node;
        ++found;
        return;
    }
    gatherLeaves(node->left, out, capacity, found);
    gatherLeaves(node->right, out, capacity, found);
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

BVTreeNode::~BVTreeNode()
{
    // Children are owned, so deleting a node deletes its whole subtree.
    delete left;
    delete right;
    freeArrays();
}

// Leaves itemCount alone; code that empties a node but keeps it has to reset that count itself.
void BVTreeNode::freeArrays()
{
    delete[] centres;
    centres = nullptr;
    delete[] faces;
    faces = nullptr;
    delete[] vertexIndices;
    vertexIndices = nullptr;
    vertexCount = 0;
}

// ---------------------------------------------------------------------------
// Tree object

Binary_Tree<BVbox>::~Binary_Tree()
{
    release();
}

void Binary_Tree<BVbox>::deleteRootSubtree()
{
    delete root;
    root = nullptr;
    delete[] leafSlots;
    leafSlots = nullptr;
    leafCount = 0;
    depth = 0;
}

void Binary_Tree<BVbox>::finishBuild()
{
    uint32_t d = 0;
    uint32_t leaves = 0;
    findDepthAndLeaves(root, d, leaves);
    depth = d;
    leafCount = leaves;
    delete[] leafSlots;
    // The slots start out null. If the allocation fails, leafCount still holds the number of
    // leaves, so the pointer must be tested before use.
    leafSlots = leaves > 0 ? new (std::nothrow) BVbox*[leaves]() : nullptr;
}

// Empties a node and deletes its subtree, but keeps the node itself and its box.
void Binary_Tree<BVbox>::freeNodes(BVTreeNode* node)
{
    if (node == nullptr)
        return;
    delete node->left;
    node->left = nullptr;
    delete node->right;
    node->right = nullptr;
    node->freeArrays();
    node->items.clear();
    node->itemCount = 0;
}

void Binary_Tree<BVbox>::release()
{
    deleteRootSubtree();
    // With ready cleared, TriMeshBody::init builds the triangles anew instead of refitting.
    ready = 0;
}

uint32_t Binary_Tree<BVbox>::collectLeaves(BVTreeNode** out, uint32_t capacity) const
{
    uint32_t found = 0;
    gatherLeaves(root, out, capacity, found);
    return found;
}

// ---------------------------------------------------------------------------
// Body trees

bool Binary_Tree<BVbox>::build(const NodeList<HardBody*>& bodies)
{
    // An empty list returns before the old tree is deleted, so that tree stays in place; the
    // failures further down come after it is gone.
    if (bodies.count <= 0)
        return false;
    deleteRootSubtree();
    root = new (std::nothrow) BVTreeNode();
    if (root == nullptr)
        return false;
    for (const auto* n = bodies.sentinel->next; n != nullptr; n = n->next)
        if (n->value != nullptr && !root->items.push(n->value))
            return false;
    root->itemCount = static_cast<uint32_t>(root->items.count);
    if (root->itemCount == 0)
        return false;  // the list held only null entries
    bodyNodeCounter = 1;
    root->number = 0;
    // After a failure depth and leafCount keep the zeros set by deleteRootSubtree.
    const bool built = splitNode(root);
    if (built)
        finishBuild();
    return built;
}

// Returns true both when the node was split and when it stays a leaf; false means that there were
// no items, or that memory or a box fit failed somewhere in the subtree.
bool Binary_Tree<BVbox>::splitNode(BVTreeNode* node)
{
    if (node == nullptr || node->itemCount == 0 || node->items.count <= 0)
        return false;
    const uint32_t n = static_cast<uint32_t>(node->items.count);
    delete[] node->centres;
    node->centres = new (std::nothrow) MgcVector3[n];
    if (node->centres == nullptr)
        return false;
    uint32_t k = 0;
    for (const auto* it = node->items.sentinel->next; it != nullptr; it = it->next)
        node->centres[k++] = it->value->bbox.center;

    // The box is fitted to the centres of the bodies' boxes, so it does not bound the bodies' full
    // volumes.
    if (!node->localBox.fitPoints(node->centres, n))
        return false;
    node->size = node->localBox.getRadio();
    if (n <= kMaxBodiesPerLeaf)
        return true;

    MgcVector3 m;
    MgcVector3 a;
    if (!chooseSplit(node->localBox, node->centres, n, m, a))
        return true;

    BVTreeNode* left = new (std::nothrow) BVTreeNode();
    BVTreeNode* right = new (std::nothrow) BVTreeNode();
    if (left == nullptr || right == nullptr) {
        delete left;
        delete right;
        return true;  // the node stays a leaf with all its items
    }
    // Walks the list in the same order as when the centres were filled, so that index k pairs each
    // body with its own centre.
    k = 0;
    for (const auto* it = node->items.sentinel->next; it != nullptr; it = it->next) {
        BVTreeNode* side = goesLeft(node->centres[k++], m, a) ? left : right;
        // The children are not attached yet and the node still holds its items and centres, so
        // dropping both leaves a complete leaf.
        if (!side->items.push(it->value)) {
            delete left;
            delete right;
            return true;
        }
    }
    left->itemCount = static_cast<uint32_t>(left->items.count);
    right->itemCount = static_cast<uint32_t>(right->items.count);
    delete[] node->centres;
    node->centres = nullptr;
    node->left = left;
    node->right = right;
    node->items.clear();
    node->itemCount = 0;

    left->level = node->level + 1;
    // The left subtree is numbered completely before the right child gets its number. If the
    // root's left child has two leaves, they are 2 and 3, and the root's right child is 4.
    left->number = bodyNodeCounter++;
    if (!splitNode(left))
        return false;
    right->level = node->level + 1;
    right->number = bodyNodeCounter++;
    return splitNode(right);
}

void Binary_Tree<BVbox>::assignLeafGroups(BVTreeNode* node, int32_t targetLevel, int32_t& group)
{
    if (node == nullptr)
        return;
    if (node->left == nullptr && node->right == nullptr) {
        for (const auto* it = node->items.sentinel->next; it != nullptr; it = it->next)
            it->value->info.bodyId = group;
        return;
    }
    if (node->level < targetLevel) {
        // group is passed by reference and comes back changed from the left subtree, so the
        // numbers are distinct but may have gaps. Starting from 1 at a level 0 root with
        // targetLevel 2, four leaves at level 2 get 4, 5, 12 and 13.
        group = 2 * group;
        assignLeafGroups(node->left, targetLevel, group);
        group = group + 1;
        assignLeafGroups(node->right, targetLevel, group);
    } else {
        // From the target level down the number is no longer changed, so all leaves of this
        // subtree share one group.
        int32_t shared = group;
        assignLeafGroups(node->left, targetLevel, shared);
        assignLeafGroups(node->right, targetLevel, shared);
    }
}

// ---------------------------------------------------------------------------
// Triangle trees

bool Binary_Tree<BVbox>::initTriangles(BVmesh* mesh)
{
    if (mesh == nullptr || mesh->getMesh() == nullptr)
        return false;
    ready = 0;
    deleteRootSubtree();
    const ZYKmesh& m = *mesh->getMesh();
    if (m.numFaces == 0)
        return false;
    root = new (std::nothrow) BVTreeNode();
    if (root == nullptr)
        return false;
    root->faces = new (std::nothrow) uint32_t[m.numFaces];
    if (root->faces == nullptr)
        return false;
    for (uint32_t f = 0; f < m.numFaces; ++f)
        root->faces[f] = f;
    root->itemCount = m.numFaces;
    triangleNodeCounter = 1;
    root->number = 0;
    const bool built = buildTriangleTree(root, mesh);
    if (built)
        finishBuild();
    // The marks are scratch space for the build. markStamp may keep its value, because the next
    // build that needs marks starts them again at 0.
    vertexMarks.clear();
    vertexMarks.shrink_to_fit();
    // Set even when the build failed; the return value tells the caller whether the tree can be
    // used.
    ready = 1;
    return built;
}

bool Binary_Tree<BVbox>::buildTriangleTree(BVTreeNode* node, BVmesh* mesh)
{
    if (node == nullptr || node->itemCount == 0 || node->faces == nullptr)
        return false;
    if (mesh == nullptr || mesh->getMesh() == nullptr)
        return false;
    const ZYKmesh& m = *mesh->getMesh();
    const uint32_t count = node->itemCount;
    // Checked first, because the corner indices are used below to address both the marks and the
    // vertices.
    if (!faceCornersValid(m, node->faces, count))
        return false;

    delete[] node->vertexIndices;
    node->vertexCount = 0;
    // Just the root holds all faces, since a split leaves neither child empty. It takes the whole
    // vertex array, including vertices that no face uses, and needs no marks.
    if (count == m.numFaces) {
        node->vertexIndices = new (std::nothrow) uint32_t[m.numVertices > 0 ? m.numVertices : 1];
        if (node->vertexIndices == nullptr)
            return false;
        for (uint32_t v = 0; v < m.numVertices; ++v)
            node->vertexIndices[v] = v;
        node->vertexCount = m.numVertices;
    } else {
        // Room for the worst case, in which no two triangles share a corner.
        node->vertexIndices = new (std::nothrow) uint32_t[3 * count];
        if (node->vertexIndices == nullptr)
            return false;
        try {
            if (vertexMarks.size() != m.numVertices)
                vertexMarks.assign(m.numVertices, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A new stamp for each node makes the old marks stale without clearing the array. When the
        // stamp wraps to 0, the value of a fresh mark, the marks are cleared and it restarts at 1.
        if (++markStamp == 0) {
            std::fill(vertexMarks.begin(), vertexMarks.end(), 0);
            markStamp = 1;
        }
        for (uint32_t k = 0; k < count; ++k) {
            const MeshFace& face = m.faces[node->faces[k]];
            const uint32_t corners = std::min<uint32_t>(face.numVertices, 3);
            for (uint32_t j = 0; j < corners; ++j) {
                const uint32_t v = face.vertexIndices[j];
                // Keeps shared corners from being listed twice: triangles (0, 1, 2) and (0, 2, 3)
                // give 0, 1, 2, 3.
                if (vertexMarks[v] == markStamp)
                    continue;
                vertexMarks[v] = markStamp;
                node->vertexIndices[node->vertexCount++] = v;
            }
        }
    }

    if (!node->localBox.fitTriangles(m.vertices, node->vertexIndices, node->vertexCount))
        return false;
    node->size = node->localBox.getRadio();
    if (count <= kMaxFacesPerLeaf)
        return true;

    std::vector<MgcVector3> incentres;
    try {
        incentres.resize(count);
    } catch (const std::bad_alloc&) {
        return true;  // stays a leaf
    }
    // One point stands for the whole triangle, so a triangle that crosses the plane still goes to
    // exactly one child, and the boxes of the two children may overlap.
    for (uint32_t k = 0; k < count; ++k)
        incentres[k] = faceIncentre(m, m.faces[node->faces[k]]);

    MgcVector3 split;
    MgcVector3 a;
    if (!chooseSplit(node->localBox, incentres.data(), count, split, a))
        return true;

    BVTreeNode* left = new (std::nothrow) BVTreeNode();
    BVTreeNode* right = new (std::nothrow) BVTreeNode();
    // Both arrays get full room because the size of each side is not known until the faces are
    // dealt out.
    uint32_t* leftFaces = new (std::nothrow) uint32_t[count];
    uint32_t* rightFaces = new (std::nothrow) uint32_t[count];
    if (left == nullptr || right == nullptr || leftFaces == nullptr || rightFaces == nullptr) {
        delete left;
        delete right;
        delete[] leftFaces;
        delete[] rightFaces;
        return true;  // the node stays a leaf with all its faces
    }
    left->faces = leftFaces;
    right->faces = rightFaces;
    for (uint32_t k = 0; k < count; ++k) {
        BVTreeNode* side = goesLeft(incentres[k], split, a) ? left : right;
        side->faces[side->itemCount++] = node->faces[k];
    }
    // Must follow the loop above, which still reads this node's faces. The box and its size stay.
    node->freeArrays();
    node->itemCount = 0;
    node->left = left;
    node->right = right;

    left->level = node->level + 1;
    left->number = triangleNodeCounter++;
    if (!buildTriangleTree(left, mesh))
        return false;
    right->level = node->level + 1;
    right->number = triangleNodeCounter++;
    return buildTriangleTree(right, mesh);
}

// Fits the existing boxes to moved vertices without changing the splits. False means that there is
// no mesh; a node that cannot be refitted is passed over and still counts as done.
bool Binary_Tree<BVbox>::refit(BVTreeNode* node, BVmesh* mesh)
{
    if (mesh == nullptr || mesh->getMesh() == nullptr)
        return false;
    if (node == nullptr)
        return true;
    const ZYKmesh& m = *mesh->getMesh();
    if (node->left == nullptr && node->right == nullptr) {
        if (node->vertexIndices == nullptr)
            return true;
        for (uint32_t k = 0; k < node->vertexCount; ++k)
            if (node->vertexIndices[k] >= m.numVertices)
                return true;  // topology changed: keep the box
        if (node->localBox.fitTriangles(m.vertices, node->vertexIndices, node->vertexCount))
            node->size = node->localBox.getRadio();
        return true;
    }
    // Children go first, because the parent's box is made from their new boxes.
    const bool leftDone = node->left == nullptr || refit(node->left, mesh);
    const bool rightDone = node->right == nullptr || refit(node->right, mesh);
    if (!(leftDone && rightDone))
        return false;
    if (node->left == nullptr || node->right == nullptr || node->left->localBox.getBox() == nullptr ||
        node->right->localBox.getBox() == nullptr)
        return true;
    // Eight corners from each child fill the array of 16. The parent is fitted around the child
    // boxes rather than the vertices, which costs less but can give a looser box than a new build.
    node->left->localBox.computeVertexes(node->corners);
    node->right->localBox.computeVertexes(node->corners + 8);
    node->cornerCount = 16;
    if (node->localBox.fitPoints(node->corners, node->cornerCount))
        node->size = node->localBox.getRadio();
    return true;
}

// Moves the local boxes only; the world boxes stay as they were until transform runs. The sizes do
// not depend on position.
void Binary_Tree<BVbox>::translate(BVTreeNode* node, const MgcVector3& d)
{
    if (node == nullptr)
        return;
    if (node->localBox.getBox() != nullptr)
        node->localBox.translate(d);
    translate(node->left, d);
    translate(node->right, d);
}

void Binary_Tree<BVbox>::transform(BVTreeNode* node, const MgcVector3& translation, const MgcMatrix3& rotation,
                                   const MgcVector3& scale)
{
    if (node == nullptr)
        return;
    // A node without a fitted box is passed over, but its children are still placed.
    if (node->localBox.getBox() != nullptr)
        placeBox(node->localBox, translation, rotation, scale, node->worldBox);
    // For positive scales the largest component bounds the stretch in any direction: size 2 under
    // scale (1, 2, 3) gives 6.
    node->worldSize = std::max({scale.x, scale.y, scale.z}) * node->size;
    transform(node->left, translation, rotation, scale);
    transform(node->right, translation, rotation, scale);
}
