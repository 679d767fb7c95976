/*
 * Records graph edits as a list of Ops and plays that list forwards or backwards. The queueing
 * methods check their input and append an Op; doIt passes pending Ops to run, and undoIt passes
 * finished ones to revert, last first. The done flag of each Op links the two, and also tells the
 * destructor which nodes are out of the scene. Node creation is the exception: it happens at once
 * and is recorded as already done.
 */
#include "host/MDGModifier.h"

#include "host/core/HostScene.h"

using zykhost::DependencyGraph;
using zykhost::HostScene;
using zykhost::NodeRecord;

namespace {
DependencyGraph& graph()
{
    return HostScene::instance().graph();
}
}  // namespace

MDGModifier::~MDGModifier()
{
    // Only detached nodes are destroyed here: those of an undone create and those of a delete
    // still in force. Nodes of the other Ops are left to the graph.
    for (Op& op : m_ops) {
        if (op.kind == Op::Kind::Create && !op.done)
            graph().destroyDetached(op.node);
        if (op.kind == Op::Kind::Delete && op.done)
            for (const auto& n : op.removed)
                graph().destroyDetached(n);
    }
}

MObject MDGModifier::adoptCreated(const std::shared_ptr<NodeRecord>& node)
{
    // Creation failed and the graph call was given the status, so no Op is recorded and there is
    // nothing to undo.
    if (!node)
        return MObject();
    Op op;
    op.kind = Op::Kind::Create;
    op.node = node;
    // The node is already in the graph, so the first doIt must skip this Op; reinsertNode is for a
    // redo after undoIt.
    op.done = true;
    m_ops.push_back(op);
    return node->handle();
}

MObject MDGModifier::createNode(const MTypeId& typeId, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto type = scene.types().find(typeId);
    if (!type) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no node type with this id"));
        return MObject();
    }
    return adoptCreated(scene.graph().createNode(type, MString(), nullptr, status));
}

MObject MDGModifier::createNode(const MString& typeName, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto type = scene.types().find(typeName);
    if (!type) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown node type " + typeName));
        return MObject();
    }
    return adoptCreated(scene.graph().createNode(type, MString(), nullptr, status));
}

MStatus MDGModifier::renameNode(const MObject& node, const MString& newName)
{
    auto rec = node.as<NodeRecord>();
    if (!rec || !rec->isAlive())
        return MStatus(MS::kInvalidParameter, "object is not a node");
    if (newName.isEmpty())
        return MStatus(MS::kInvalidParameter, "a node name cannot be empty");
    Op op;
    op.kind = Op::Kind::Rename;
    op.node = rec;
    op.newName = newName;
    m_ops.push_back(op);
    return MS::kSuccess;
}

MStatus MDGModifier::connect(const MPlug& source, const MPlug& destination)
{
    if (source.isNull() || destination.isNull())
        return MStatus(MS::kInvalidParameter, "null plug");
    Op op;
    op.kind = Op::Kind::Connect;
    // The ends are kept as record and key. The shared pointers keep both records in memory for as
    // long as the Op exists.
    op.src = source.record();
    op.srcKey = source.key();
    op.dst = destination.record();
    op.dstKey = destination.key();
    m_ops.push_back(op);
    return MS::kSuccess;
}

MStatus MDGModifier::connect(const MObject& sn, const MObject& sa, const MObject& dn, const MObject& da)
{
    return connect(MPlug(sn, sa), MPlug(dn, da));
}

MStatus MDGModifier::disconnect(const MPlug& source, const MPlug& destination)
{
    if (source.isNull() || destination.isNull())
        return MStatus(MS::kInvalidParameter, "null plug");
    Op op;
    op.kind = Op::Kind::Disconnect;
    op.src = source.record();
    op.srcKey = source.key();
    op.dst = destination.record();
    op.dstKey = destination.key();
    m_ops.push_back(op);
    return MS::kSuccess;
}

MStatus MDGModifier::disconnect(const MObject& sn, const MObject& sa, const MObject& dn, const MObject& da)
{
    return disconnect(MPlug(sn, sa), MPlug(dn, da));
}

MStatus MDGModifier::deleteNode(const MObject& node)
{
    auto rec = node.as<NodeRecord>();
    if (!rec || !rec->isAlive())
        return MStatus(MS::kInvalidParameter, "object is not a node");
    Op op;
    op.kind = Op::Kind::Delete;
    op.node = rec;
    m_ops.push_back(op);
    return MS::kSuccess;
}

MStatus MDGModifier::run(Op& op)
{
    MStatus st;
    switch (op.kind) {
    case Op::Kind::Create: st = graph().reinsertNode(op.node); break;
    case Op::Kind::Rename:
        // Read when the edit runs, not when it is queued, because an earlier Op may have renamed
        // the node. With a to b and then b to c queued, the second Op saves b.
        op.oldName = op.node->name;
        st = graph().rename(*op.node, op.newName, nullptr);
        break;
    // The serial is passed in and written back, so a redo hands the graph the value left by the
    // first run.
    case Op::Kind::Connect: st = graph().connect(op.src, op.srcKey, op.dst, op.dstKey, op.serial, &op.serial); break;
    // Saves the connection's serial, which revert gives back to connect when it restores the
    // connection.
    case Op::Kind::Disconnect: st = graph().disconnect(op.src, op.srcKey, op.dst, op.dstKey, &op.serial); break;
    case Op::Kind::Delete:
        // A redo fills the list afresh; entries from the earlier run must not linger.
        op.removed.clear();
        st = graph().removeNode(op.node, DependencyGraph::Removal::Detach, false, &op.removed);
        break;
    }
    // A failed Op stays pending, so the next doIt tries it again.
    if (st)
        op.done = true;
    return st;
}

MStatus MDGModifier::revert(Op& op)
{
    MStatus st;
    switch (op.kind) {
    case Op::Kind::Create:
        st = op.node->isLive() ? graph().removeNode(op.node, DependencyGraph::Removal::Detach, true)
                               : MStatus(MS::kFailure, "the created node is gone");
        break;
    case Op::Kind::Rename: st = graph().rename(*op.node, op.oldName, nullptr); break;
    case Op::Kind::Connect: st = graph().disconnect(op.src, op.srcKey, op.dst, op.dstKey); break;
    case Op::Kind::Disconnect: st = graph().connect(op.src, op.srcKey, op.dst, op.dstKey, op.serial); break;
    case Op::Kind::Delete:
        // Works backwards through the removal list and carries on after a failure, so that as many
        // nodes as possible return. The last failure is the one reported.
        for (auto it = op.removed.rbegin(); it != op.removed.rend(); ++it) {
            const MStatus one = graph().reinsertNode(*it);
            if (!one)
                st = one;
        }
        break;
    }
    op.done = false;
    return st;
}

MStatus MDGModifier::doIt()
{
    for (Op& op : m_ops) {
        // Skips creations and edits finished before an earlier failure: if the second of three
        // failed, the next call resumes there.
        if (op.done)
            continue;
        const MStatus st = run(op);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus MDGModifier::undoIt()
{
    MStatus result;
    for (auto it = m_ops.rbegin(); it != m_ops.rend(); ++it) {
        if (!it->done)
            continue;
        const MStatus st = revert(*it);
        // Undo goes on past a failing edit, but the first failure met is the one returned.
        if (!st && result)
            result = st;
    }
    return result;
}
