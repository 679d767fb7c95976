/*
 * Looks up what surrounds a mesh in the scene: its shading sets, nodes up or down the dependency
 * graph, its history node, and whether its surface is closed. Graph walks go node by node, breadth
 * first, and stop at or remember a match. The history search tries the mesh's own connection first
 * and the group above it second, through the plug-in layer's scene helpers. Nothing here changes
 * the scene.
 */
#include "src/shatter/ShatterSceneQueries.h"

#include "geometry/mesh/MeshEdgeCounts.h"

#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MItDependencyGraph.h"
#include "host/MPlugArray.h"
#include "src/shatter/ShatterLineTraits.h"
#include "src/solver/SceneHelpers.h"

#include <cstdint>
#include <vector>

namespace {

// Host type number that ends the downstream name search.
constexpr int kNameSearchStopType = 265;

}  // namespace

bool getMeshShaders(const MDagPath& meshPath, MObjectArray& sets, MIntArray& indices)
{
    MFnMesh mesh(meshPath);
    // The instance number matters because each instance of a mesh can have its own shading sets.
    mesh.getConnectedShaders(meshPath.instanceNumber(), sets, indices);
    return sets.length() > 0;
}

bool findNodeByNamePrefix(const MDagPath& meshPath, const MString& prefix, MString& name)
{
    name.clear();
    const MObject start = meshPath.node();
    MItDependencyGraph it(start, MFn::kInvalid, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kNodeLevel);
    const std::string& head = prefix.str();
    for (; !it.isDone(); it.next()) {
        const MObject node = it.currentItem();
        // Tested before the name, so a stopping node is not returned even if its name begins with
        // the prefix.
        if (node != start && node.apiType() == kNameSearchStopType)
            return false;
        const MString candidate = MFnDependencyNode(node).name();
        // The start node's own name counts too, and an empty prefix matches the first node
        // visited.
        if (candidate.str().compare(0, head.size(), head) == 0 && candidate.length() >= head.size()) {
            name = candidate;
            return true;
        }
    }
    return false;
}

MDagPath findUpstreamMesh(const MDagPath& path)
{
    MObject last;
    MItDependencyGraph it(path.node(), MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kNodeLevel);
    for (; !it.isDone(); it.next()) {
        const MObject node = it.currentItem();
        if (node.apiType() == MFn::kMesh)
            last = node;
    }
    MDagPath found;
    // The walk can meet the start node itself, so finding only that one counts as finding no other
    // mesh.
    if (last.isNull() || last == path.node() || !MDagPath::getAPathTo(last, found))
        return path;
    return found;
}

void findVoronoiNodeForMesh(const MDagPath& meshPath, MObject& node)
{
    node = MObject::kNullObj;
    // Leaves `node` untouched when nothing is found, so it has to be null beforehand for the test
    // below to work.
    findVoronoiNodeOfMesh(meshPath, node);
    if (!node.isNull())
        return;
    MDagPath group = meshPath;
    // Two steps up lead from the shape past its own transform to the group: |group|shard|shape
    // becomes |group. A path too short for that has no group.
    if (!group.pop(2) || group.length() == 0) {
        node = MObject::kNullObj;
        return;
    }
    findVoronoiNodeInGroup(group, node);
}

std::string meshNotClosedReason(const MDagPath& meshPath)
{
    MStatus st;
    const MFnMesh mesh(meshPath, &st);
    // The count reuses `st`, so the test below catches both a mesh that cannot be attached and a
    // count that fails.
    const int polygons = st ? mesh.numPolygons(&st) : 0;
    if (!st || polygons <= 0)
        return "it has no faces";
    std::vector<std::vector<std::uint32_t>> faces(static_cast<std::size_t>(polygons));
    for (int f = 0; f < polygons; ++f) {
        MIntArray corners;
        mesh.getPolygonVertices(f, corners);
        for (unsigned int k = 0; k < corners.length(); ++k)
            faces[static_cast<std::size_t>(f)].push_back(static_cast<std::uint32_t>(corners[k]));
    }
    // An empty string means closed, so callers must read any text as a failure.
    return meshEdgeProblems(countMeshEdges(faces, static_cast<std::uint32_t>(mesh.numVertices())));
}

bool pathLiesUnder(const MDagPath& path, const MDagPath& group)
{
    // Requiring a strictly longer path excludes the group itself and keeps the pop count below at
    // least 1.
    if (!path.isValid() || !group.isValid() || group.length() == 0 || path.length() <= group.length())
        return false;
    MDagPath above = path;
    // Cuts the path to the group's length: a path of length 5 under a group of length 2 pops 3.
    // Comparing whole paths tells instances of one node apart.
    above.pop(path.length() - group.length());
    return above == group;
}

bool hasInMeshHistoryNode(const MObject& node)
{
    MStatus st;
    const MPlug inMesh = MFnDependencyNode(node).findPlug("inMesh", false, &st);
    if (!st || inMesh.isNull())
        return false;
    MPlugArray sources;
    // Only direct sources are examined; unlike hasPolyHistory, nothing further upstream is
    // followed.
    inMesh.connectedTo(sources, true, false);
    for (unsigned int i = 0; i < sources.length(); ++i)
        if (sources[i].node().apiType() == shatterline::kWorldMeshHistoryType)
            return true;
    return false;
}
