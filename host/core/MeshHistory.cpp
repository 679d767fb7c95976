/*
 * Splices history nodes in front of a mesh shape and, in the other direction, bakes the evaluated
 * result into the shape and deletes what fed it. Both work on the connection into "inMesh", which
 * alone decides whether a shape takes its geometry from upstream or from its own store. Inserting
 * into a shape without history first moves its geometry to an intermediate shape. Deleting takes
 * the evaluated geometry before it touches the graph, since the result can't be evaluated again
 * once its sources are gone.
 */
#include "host/core/MeshHistory.h"

#include "host/MFnDagNode.h"
#include "host/MPlug.h"
#include "host/core/HostScene.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshShapeNode.h"

#include <algorithm>

namespace zykhost {

namespace {

// The caller must test attr before using the key, as insertMeshHistory does for both names.
PlugKey keyOf(const NodeRecord& node, const char* name)
{
    return PlugKey{node.findAttribute(name), {}};
}

// Upstream of a node's incoming connections: history nodes (not DAG) and
// intermediate mesh shapes; the time node and other DAG nodes end the walk.
void collectUpstream(const std::shared_ptr<NodeRecord>& node, std::vector<std::shared_ptr<NodeRecord>>& out)
{
    for (const Connection* c : node->incoming) {
        const auto& src = c->src;
        if (!src || !src->isLive() || src->apiType() == MFn::kTime)
            continue;
        const bool dag = MFn::isKindOf(src->apiType(), MFn::kDagNode);
        // A DAG source is followed only when it is an intermediate mesh. Without this limit,
        // deleting history could reach visible shapes or transforms that merely drive an input.
        if (dag && !(src->apiType() == MFn::kMesh && isIntermediateShape(src)))
            continue;
        // A node reached by two paths is taken once; this also ends the recursion on a loop in the
        // graph.
        if (std::find(out.begin(), out.end(), src) != out.end())
            continue;
        out.push_back(src);
        collectUpstream(src, out);
    }
}

}  // namespace

bool hasMeshHistory(const std::shared_ptr<NodeRecord>& shape)
{
    return shape && shape->isLive() && MPlug(shape->handle(), MeshShapeNode::inMesh).isDestination();
}

MStatus insertMeshHistory(const std::shared_ptr<NodeRecord>& shape, const std::shared_ptr<NodeRecord>& historyNode,
                          const char* inputName, const char* outputName)
{
    // The cast fails for a record that isn't a mesh shape, so one test covers that and a null
    // shape.
    auto* mesh = shape ? dynamic_cast<MeshShapeNode*>(shape->user) : nullptr;
    if (!mesh || !historyNode)
        return MStatus(MS::kInvalidParameter, "history goes in front of a mesh shape");
    const PlugKey in = keyOf(*historyNode, inputName), out = keyOf(*historyNode, outputName);
    if (!in.attr || !out.attr)
        return MStatus(MS::kInvalidParameter, "the history node has no mesh input or output");
    auto& scene = HostScene::instance();
    auto& graph = scene.graph();
    const PlugKey inMesh{MeshShapeNode::inMesh.as<AttributeDef>().get(), {}};
    std::shared_ptr<NodeRecord> src;
    PlugKey srcKey;
    // src and srcKey are copied out, so they don't depend on the connection object once the
    // disconnect below is made. With nothing connected src stays null, which selects the other
    // branch.
    for (const Connection* c : graph.connectionsOf(*shape, inMesh, true, false)) {
        src = c->src;
        srcKey = c->srcKey;
    }
    MStatus st;
    if (src) {
        st = graph.disconnect(src, srcKey, shape, inMesh);
    } else {
        // The present geometry becomes the original, kept by an
        // intermediate shape beside the shape.
        auto geometry = mesh->currentGeometry()->clone();
        // Edits left from an earlier history are in the present geometry.
        mesh->edits().clear();
        // An instanced shape has several parents; the original goes below the first.
        std::shared_ptr<NodeRecord> parent = shape->dagParents.empty() ? nullptr : shape->dagParents.front().lock();
        src = graph.createNode(scene.types().find(MString("mesh")), shape->name + "Orig", parent, &st);
        if (!src)
            return st;
        // Written straight into the store, as the new shape has no history to evaluate.
        static_cast<MeshShapeNode*>(src->user)->storedGeometry() = geometry;
        // The flag is what lets collectUpstream find this shape again when the history is deleted.
        st = MFnDagNode(src->handle()).setIntermediateObject(true);
        srcKey = PlugKey{MeshShapeNode::outMesh.as<AttributeDef>().get(), {}};
    }
    // From here both cases are alike: the old source, or the new original, feeds the node and the
    // node feeds the shape. A second insert therefore lands between the first node and the shape.
    if (st)
        st = graph.connect(src, srcKey, historyNode, in);
    if (st)
        st = graph.connect(historyNode, out, shape, inMesh);
    if (!st)
        return st;
    mesh->currentGeometry();  // evaluated now, so the shape holds the result
    return MS::kSuccess;
}

// Shapes are handled one after another, and a failed removal returns at once, with the shapes
// before it already converted.
MStatus deleteMeshHistory(const std::shared_ptr<NodeRecord>& node)
{
    auto& graph = HostScene::instance().graph();
    for (const auto& shape : meshShapesBelow(node)) {
        if (!hasMeshHistory(shape))
            continue;
        auto* mesh = static_cast<MeshShapeNode*>(shape->user);
        // The clone holds the tweaks and edits already applied, and is separate from the object
        // that evaluation hands to readers.
        auto geometry = mesh->currentGeometry()->clone();
        std::vector<std::shared_ptr<NodeRecord>> upstream;
        // Collected before any removal, because the walk follows the connections that removal
        // breaks.
        collectUpstream(shape, upstream);
        for (const auto& h : upstream) {
            if (!h->isLive())
                continue;
            // An intermediate shape that also feeds other meshes stays.
            if (MFn::isKindOf(h->apiType(), MFn::kDagNode))
                continue;
            const MStatus st = graph.removeNode(h, DependencyGraph::Removal::Destroy, false);
            if (!st)
                return MStatus(st.statusCode(), h->name + ": " + st.description());
        }
        // This pass must follow the first: a connection into a history node would still count in
        // outgoing and keep the intermediate shape.
        for (const auto& h : upstream) {
            if (!h->isLive() || !MFn::isKindOf(h->apiType(), MFn::kDagNode) || !h->outgoing.empty())
                continue;
            const MStatus st = graph.removeNode(h, DependencyGraph::Removal::Destroy, false);
            if (!st)
                return MStatus(st.statusCode(), h->name + ": " + st.description());
        }
        // The tweaks and the edits kept over the history are part of the
        // kept geometry now.
        mesh->edits().clear();
        // Left in place, the offsets would be added a second time as soon as the shape got history
        // again.
        MPlug tweaks(shape->handle(), MeshShapeNode::pnts);
        for (unsigned int i = 0; i < tweaks.numElements(); ++i)
            for (unsigned int c = 0; c < 3; ++c)
                tweaks.elementByPhysicalIndex(i).child(c).setValue(0.0);
        // Stored only after the removals, since evaluating a shape that still has history replaces
        // its stored geometry.
        mesh->storedGeometry() = geometry;
        mesh->geometryEdited();
    }
    return MS::kSuccess;
}

}  // namespace zykhost
