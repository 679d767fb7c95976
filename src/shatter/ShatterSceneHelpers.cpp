/*
 * Answers questions about the scene by following plugs and the DAG: which history node belongs to
 * a mesh or a group, and whether a mesh has certain history nodes in front of it. A history node
 * is reached either along the mesh's "worldMesh" connection or as the lone child of a transform in
 * a group. The elapsed-time split stands apart from these and touches only its arguments.
 */
#include "src/shatter/ShatterSceneHelpers.h"

#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/shatter/voronoiNode.h"

namespace {

// Host type numbers of the mesh history nodes these queries look for.
constexpr int kFacetSubdivisionType = 423;
constexpr int kPolyHistoryType745 = 745;
constexpr int kPolyHistoryType746 = 746;

bool isVoronoiHistoryNode(const MObject& node)
{
    // The node is recognised by its type id, so renaming it does no harm.
    return !node.isNull() && node.hasFn(MFn::kPluginLocatorNode) &&
           MFnDependencyNode(node).typeId() == voronoiNode::id;
}

// The nodes connected as sources into the named input of `node` (none when
// the node has no such attribute).
MObjectArray inputSourcesOf(const MObject& node, const char* input)
{
    MObjectArray sources;
    MFnDependencyNode fn(node);
    MStatus st;
    const MPlug plug = fn.findPlug(input, false, &st);
    if (!st || plug.isNull()) return sources;
    MPlugArray connected;
    // The flags true, false ask for the plugs feeding this one, not for those it feeds.
    plug.connectedTo(connected, true, false);
    for (unsigned int i = 0; i < connected.length(); ++i) sources.append(connected[i].node());
    return sources;
}

// The only child of the transform `child` when that is a "voronoiNode".
bool loneVoronoiChild(const MObject& child, MObject& node)
{
    if (!child.hasFn(MFn::kTransform)) return false;
    MFnDagNode fn(child);
    // A transform with a second child is turned down, even if one of the two is a history node.
    if (fn.childCount() != 1) return false;
    const MObject only = fn.child(0);
    if (!isVoronoiHistoryNode(only)) return false;
    node = only;
    return true;
}

}  // namespace

bool isShatterGroup(const MDagPath& path)
{
    // Relies on the search setting `node` to null when it finds nothing.
    MObject node;
    findVoronoiNodeInGroup(path, node);
    return !node.isNull();
}

void findVoronoiNodeOfMesh(const MDagPath& meshPath, MObject& node)
{
    if (!meshPath.isValid()) return;
    MStatus st;
    const MPlug worldMesh = MFnDependencyNode(meshPath.node()).findPlug("worldMesh", false, &st);
    if (!st || worldMesh.isNull()) return;
    // "worldMesh" has one element per instance, so another instance's history node is not picked
    // up.
    const MPlug element = worldMesh.elementByLogicalIndex(meshPath.instanceNumber());
    MPlugArray destinations;
    element.connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        const MObject candidate = destinations[i].node();
        if (isVoronoiHistoryNode(candidate)) {
            node = candidate;
            return;
        }
    }
}

void findVoronoiNodeInGroup(const MDagPath& group, MObject& node)
{
    // Cleared first, unlike in findVoronoiNodeOfMesh, so an old value in `node` does not survive a
    // failed search.
    node = MObject::kNullObj;
    if (!group.isValid() || group.length() == 0 || !group.hasFn(MFn::kTransform)) return;
    const unsigned int children = group.childCount();
    for (unsigned int c = 0; c < children; ++c) {
        MObject found;
        // The loop does not stop at a hit, so a later child replaces an earlier one.
        if (loneVoronoiChild(group.child(c), found)) node = found;
    }
}

bool hasPolyHistory(const MObject& node)
{
    const MObjectArray sources = inputSourcesOf(node, "inMesh");
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const int type = sources[i].apiType();
        if (type == kFacetSubdivisionType) return true;
        // A node of type 746 alone is not enough; one of its own inputs must be of type 745 or
        // 423, otherwise the next source is tried.
        if (type == kPolyHistoryType746) {
            const MObjectArray inputs = inputSourcesOf(sources[i], "inputPolymesh");
            for (unsigned int j = 0; j < inputs.length(); ++j) {
                const int t = inputs[j].apiType();
                if (t == kPolyHistoryType745 || t == kFacetSubdivisionType) return true;
            }
        } else if (type == kPolyHistoryType745) {
            // Recurses through the "inMesh" of this node, and its answer is final: sources after
            // it are not looked at.
            return hasPolyHistory(sources[i]);
        }
    }
    return false;
}

void splitElapsedTime(double& seconds, int& minutes, unsigned int& hours)
{
    // 7325 seconds with zero presets give 122 minutes and 5 seconds, then 2 hours, 2 minutes and 5
    // seconds. Exactly 3600 seconds stay at 60 minutes. Minutes are carried into hours only when
    // seconds were carried too.
    if (seconds > 60.0) {
        const int whole = static_cast<int>(seconds / 60.0);
        minutes += whole;
        seconds -= 60.0 * whole;
        if (minutes > 60) {
            const int h = minutes / 60;
            hours += static_cast<unsigned int>(h);
            minutes -= 60 * h;
        }
    }
}
