/*
 * Answers questions about the scene and supplies small vector, time and string helpers. The
 * shatter searches rest on one test, a transform whose only child is a shatter-history node: it
 * makes the parent a group, the root search climbs from group to group, and the node lookup
 * applies it once more to the root. The two rigid-body searches share one walk over direct
 * children and differ only in the test they pass in. Nothing is kept between calls.
 */
#include "src/solver/SceneHelpers.h"

#include "host/M3dView.h"
#include "host/MFnCamera.h"
#include "host/MFnDagNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/shatter/voronoiNode.h"

#include <algorithm>
#include <vector>

namespace {

// Host API types of the nodes that the jagginess tool leaves between a mesh
// and its source.
enum JagginessHistoryType : int {
    kFacetHistory = 423,     // feeds the mesh directly
    kHistoryChain = 745,     // passes another history on
    kPolymeshHistory = 746,  // counts when its "inputPolymesh" comes from one of the other two
};

// The child of a transform when it is its only child and a shatter-history
// node; null otherwise.
MObject onlyVoronoiChild(const MObject& transform)
{
    if (!transform.hasFn(MFn::kTransform))
        return MObject();
    MFnDagNode fn(transform);
    // A second child of any kind disqualifies the transform, so parenting something next to the
    // history node hides the group from the searches.
    if (fn.childCount() != 1)
        return MObject();
    const MObject child = fn.child(0);
    return MFnDependencyNode(child).typeId() == voronoiNode::id ? child : MObject();
}

// The first child transform of the path's end whose only child is a history node.
MObject firstVoronoiInGroup(const MDagPath& group)
{
    for (unsigned i = 0; i < group.childCount(); ++i) {
        const MObject node = onlyVoronoiChild(group.child(i));
        if (!node.isNull())
            return node;
    }
    return MObject();
}

// Looks at direct children only and stops at the first match, before which `child` is not written.
bool findChildOfType(const MObject& node, MObject& child, bool (*matches)(const MFnDependencyNode&))
{
    if (!node.hasFn(MFn::kDagNode))
        return false;
    MFnDagNode fn(node);
    for (unsigned i = 0; i < fn.childCount(); ++i) {
        const MObject c = fn.child(i);
        if (matches(MFnDependencyNode(c))) {
            child = c;
            return true;
        }
    }
    return false;
}

bool hasPolyHistoryFrom(const MObject& node, std::vector<MObject>& visited)
{
    // A history loop would otherwise recurse for ever.
    if (std::find(visited.begin(), visited.end(), node) != visited.end())
        return false;
    visited.push_back(node);
    MPlug inMesh = MFnDependencyNode(node).findPlug("inMesh");
    if (inMesh.isNull())
        return false;
    MPlugArray sources;
    inMesh.connectedTo(sources, true, false);
    // Each source is judged by its type: a facet node settles the answer at once, a polymesh node
    // is looked at one step further back, and other types are passed over.
    for (unsigned i = 0; i < sources.length(); ++i) {
        const MObject source = sources[i].node();
        const int type = source.apiType();
        if (type == kFacetHistory)
            return true;
        if (type == kPolymeshHistory) {
            MPlug input = MFnDependencyNode(source).findPlug("inputPolymesh");
            MPlugArray feeding;
            if (!input.isNull() && input.connectedTo(feeding, true, false)) {
                // A plug takes at most one incoming connection, so the first entry is the only
                // one.
                const int feedingType = feeding[0].node().apiType();
                if (feedingType == kHistoryChain || feedingType == kFacetHistory)
                    return true;
            }
            continue;
        }
        // The same test is repeated on the node behind, through its own "inMesh". Its answer is
        // final for this level: sources after it are not looked at.
        if (type == kHistoryChain)
            return hasPolyHistoryFrom(source, visited);
    }
    return false;
}

}  // namespace

MVector& transformPoint(MVector& out, const MVector& v, const MMatrix& M)
{
    // The product of a vector and a matrix leaves out the translation row, which is why it is
    // added next. `v` is not read after this line, so `out` may be the same vector.
    out = v * M;
    out += MVector(M(3, 0), M(3, 1), M(3, 2));
    return out;
}

// For two pure translations, A by (1, 0, 0) and B by (0, 2, 0), the linear part stays the identity
// and B's translation carried through A gives (1, 2, 0).
MMatrix& affineMultiply(MMatrix& out, const MMatrix& A, const MMatrix& B)
{
    MMatrix linearB = B;
    linearB(3, 0) = linearB(3, 1) = linearB(3, 2) = 0.0;
    MMatrix product = linearB * A;
    MVector moved;
    transformPoint(moved, MVector(B(3, 0), B(3, 1), B(3, 2)), A);
    // The product so far holds only A's translation in row 3, because B's was zeroed. It is
    // replaced by B's translation moved through A, which includes A's own.
    product(3, 0) = moved.x;
    product(3, 1) = moved.y;
    product(3, 2) = moved.z;
    // Written last, so `out` may be the same matrix as A or B.
    out = product;
    return out;
}

MVector& activeViewDirection(MVector& out)
{
    MDagPath camera;
    M3dView::active3dView().getCamera(camera);
    out = MFnCamera(camera).viewDirection(MSpace::kWorld);
    return out;
}

// 3725.5 seconds become 62 minutes and 5.5 seconds, then 1 hour, 2 minutes and 5.5 seconds. The
// second test reads `minutes` even when no minute was carried, so the caller's preset takes part
// in it.
void splitElapsedTime(double& seconds, int& minutes, unsigned int& hours)
{
    if (seconds > 60.0) {
        minutes = static_cast<int>(static_cast<long long>(seconds) / 60);
        seconds -= minutes * 60.0;
    }
    if (minutes > 60) {
        hours = static_cast<unsigned int>(minutes / 60);
        minutes -= static_cast<int>(hours) * 60;
    }
}

bool findHostRigidBodyChild(const MObject& node, MObject& child)
{
    return findChildOfType(node, child, [](const MFnDependencyNode& fn) { return fn.typeName() == "rigidBody"; });
}

bool findZykRigidBodyChild(const MObject& node, MObject& child)
{
    return findChildOfType(node, child, [](const MFnDependencyNode& fn) { return fn.typeId() == rigidBodyNode::id; });
}

MObject sourceNodeOf(const MPlug& plug)
{
    MPlugArray sources;
    if (plug.isNull() || !plug.connectedTo(sources, true, false) || sources.length() == 0)
        return MObject();
    return sources[0].node();
}

bool isShatterGroup(const MDagPath& path)
{
    if (!path.isValid() || !path.hasFn(MFn::kTransform))
        return false;
    return !firstVoronoiInGroup(path).isNull();
}

bool parentIsShatterGroup(const MDagPath& path)
{
    MDagPath parent = path;
    parent.pop();
    return parent.isValid() && parent.hasFn(MFn::kTransform) && isShatterGroup(parent);
}

// Take |top|g1|g2|shard, where g1 and g2 are shatter groups and top is not. The first loop stops
// at g2, the second climbs to g1 and then to top, which fails the test, so g1 is restored and
// returned. `root` is also the working variable: after a false result it holds the point where the
// climb ended.
bool findShatterGroupRoot(const MDagPath& path, MDagPath& root)
{
    root = path;
    // Up to the nearest shatter group, or the world.
    if (root.isValid() && root.apiType() != MFn::kWorld) {
        while (root.apiType() != MFn::kWorld && !isShatterGroup(root)) {
            root.pop();
            if (!root.isValid())
                break;
        }
    }
    if (!root.isValid() || root.apiType() == MFn::kWorld)
        return false;
    // On up while the parent is a shatter group too.
    for (;;) {
        // Keeps the last path known to be a shatter group, since the pop below changes `root` in
        // place.
        const MDagPath below = root;
        root.pop();
        if (!root.isValid())
            return false;
        if (!isShatterGroup(root)) {
            root = below;
            return true;
        }
    }
}

bool findVoronoiNodeOfPath(const MDagPath& path, MObject& node, MDagPath& group)
{
    if (!path.isValid())
        return false;
    // From here on a failure leaves `node` null, while `group` is written only once a root has
    // been found.
    node = MObject();
    MDagPath root;
    if (!findShatterGroupRoot(path, root))
        return false;
    group = root;
    node = firstVoronoiInGroup(root);
    return !node.isNull();
}

void findVoronoiNodeInGroup(const MDagPath& group, MObject& node)
{
    node = firstVoronoiInGroup(group);
}

void findVoronoiNodeOfMesh(const MDagPath& mesh, MObject& node)
{
    MPlug worldMesh = MFnDagNode(mesh).findPlug("worldMesh");
    if (worldMesh.isNull())
        return;
    MPlugArray destinations;
    // Each instance of a mesh has its own "worldMesh" element, so a history node fed by another
    // instance is not returned.
    worldMesh.elementByLogicalIndex(mesh.instanceNumber()).connectedTo(destinations, false, true);
    for (unsigned i = 0; i < destinations.length(); ++i) {
        const MObject candidate = destinations[i].node();
        if (candidate.hasFn(MFn::kPluginLocatorNode) && MFnDependencyNode(candidate).typeId() == voronoiNode::id) {
            node = candidate;
            return;
        }
    }
}

bool hasPolyHistory(const MObject& node)
{
    // One list serves the whole recursion, so the walk expands each node at most once and ends.
    std::vector<MObject> visited;
    return hasPolyHistoryFrom(node, visited);
}

bool uiWindowExists(const char* window)
{
    int exists = 0;
    // The name is spliced in without quotes, so it has to be a single plain word.
    MGlobal::executeCommand(MString("window -ex ") + window, exists);
    return exists > 0;
}

MString commandStringWord(const MString& text)
{
    std::string word = "\"";
    // The three characters a"b come out as the six characters "a\"b". Path separators need no
    // escape inside the quotes.
    for (const char c : text.str()) {
        if (c == '"' || c == '\\')
            word += '\\';
        word += c;
    }
    return MString((word + "\"").c_str());
}
