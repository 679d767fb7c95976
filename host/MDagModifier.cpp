/*
 * Adds parented node creation and reparenting to the graph modifier. Created nodes go into the
 * base class's Op list through adoptCreated, while reparenting has a list of its own. doIt runs
 * the base list first and then the reparents, whatever order they were queued in, and undoIt goes
 * the opposite way. A reparent can therefore rely on the batch's queued graph edits having been
 * made.
 */
#include "host/MDagModifier.h"

#include "host/MFnDagNode.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

using zykhost::HostScene;
using zykhost::NodeRecord;

MObject MDagModifier::createNode(const MTypeId& typeId, const MObject& parent, MStatus* status)
{
    auto type = HostScene::instance().types().find(typeId);
    if (!type) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no node type with this id"));
        return MObject();
    }
    return create(type, parent, status);
}

MObject MDagModifier::createNode(const MString& typeName, const MObject& parent, MStatus* status)
{
    auto type = HostScene::instance().types().find(typeName);
    if (!type) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown node type " + typeName));
        return MObject();
    }
    return create(type, parent, status);
}

MObject MDagModifier::create(const std::shared_ptr<zykhost::NodeType>& type, const MObject& parent, MStatus* status)
{
    auto& graph = HostScene::instance().graph();
    auto parentRec = parent.as<NodeRecord>();
    const bool dagType = MFn::isKindOf(type->apiType, MFn::kDagNode);
    // A null parent is allowed and skips these checks. Any other must be a live DAG node, and the
    // new type must be a DAG type too.
    if (!parent.isNull()) {
        if (!parentRec || !parentRec->isLive() || !MFn::isKindOf(parentRec->apiType(), MFn::kDagNode)) {
            setStatus(status, MStatus(MS::kInvalidParameter, "the parent is not a DAG node in the scene"));
            return MObject();
        }
        if (!dagType) {
            setStatus(status, MStatus(MS::kInvalidParameter, type->name + " is not a DAG node type"));
            return MObject();
        }
        return adoptCreated(graph.createNode(type, MString(), parentRec, status));
    }
    if (!MFn::isKindOf(type->apiType, MFn::kShape))
        return adoptCreated(graph.createNode(type, MString(), nullptr, status));
    auto node = zykhost::createHostNode(type->name, MString(), nullptr, status);
    if (!node)
        return MObject();
    // The first parent, when there is one, is the transform above the shape. Recording it instead
    // of the shape lets one Create Op cover the pair.
    auto xf = node->dagParents.empty() ? node : node->dagParents.front().lock();
    return adoptCreated(xf);
}

MStatus MDagModifier::reparentNode(const MObject& node, const MObject& newParent)
{
    auto rec = node.as<NodeRecord>();
    if (!rec || !MFn::isKindOf(rec->apiType(), MFn::kDagNode))
        return MStatus(MS::kInvalidParameter, "object is not a DAG node");
    auto parentRec = newParent.as<NodeRecord>();
    if (!newParent.isNull() && (!parentRec || !MFn::isKindOf(parentRec->apiType(), MFn::kDagNode)))
        return MStatus(MS::kInvalidParameter, "the new parent is not a DAG node");
    // The old parents stay empty here, since the node may still move before doIt reaches this
    // entry.
    m_reparents.push_back({rec, parentRec, {}, false});
    return MS::kSuccess;
}

namespace {
// Replaces the whole parent list of a node. With parents A and B and the list {C}, it leaves A and
// B and joins C; an empty list only detaches, which is how the world is expressed.
MStatus moveUnder(const std::shared_ptr<NodeRecord>& node, const std::vector<std::shared_ptr<NodeRecord>>& parents)
{
    // Detach from every current parent, then attach to the given ones.
    for (const auto& w : std::vector(node->dagParents))
        if (auto p = w.lock()) {
            MFnDagNode fn(p->handle());
            fn.removeChild(node->handle());
        }
    for (const auto& p : parents) {
        MFnDagNode fn(p->handle());
        const MStatus st = fn.addChild(node->handle(), MFnDagNode::kNextPos, true);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}
}  // namespace

MStatus MDagModifier::doIt()
{
    MStatus st = MDGModifier::doIt();
    if (!st)
        return st;
    for (Reparent& r : m_reparents) {
        if (r.done)
            continue;
        if (!r.node->isLive())
            return MStatus(MS::kInvalidParameter, "the node to reparent is gone");
        // Collected just before the move, so each entry undoes its own step: after moves below A
        // and then B, the second entry holds A.
        r.oldParents.clear();
        for (const auto& w : r.node->dagParents)
            if (auto p = w.lock())
                r.oldParents.push_back(p);
        std::vector<std::shared_ptr<NodeRecord>> target;
        if (r.newParent)
            target.push_back(r.newParent);
        st = moveUnder(r.node, target);
        // The node may already have left its old parents, so it is put back before returning.
        // Earlier reparents stay done.
        if (!st) {
            moveUnder(r.node, r.oldParents);
            return st;
        }
        r.done = true;
    }
    return MS::kSuccess;
}

MStatus MDagModifier::undoIt()
{
    // Reparents ran last and so are undone first, while nodes created by this batch are still in
    // the scene to be detached from.
    for (auto it = m_reparents.rbegin(); it != m_reparents.rend(); ++it) {
        if (!it->done)
            continue;
        if (it->node->isLive())
            moveUnder(it->node, it->oldParents);
        it->done = false;
    }
    return MDGModifier::undoIt();
}
