/*
 * Gives a node's compute its values as handles on slots held by the scene's graph. Both inputs and
 * outputs end in handle(), which evaluates the plug first for inputs and skips that for outputs.
 * Calls taking an attribute build their key through keyOf(), while calls taking a plug compare its
 * node with the block's and use the plug's own key. The context pointer goes along to the graph,
 * so that values and clean marks belong to the evaluation under way.
 */
#include "host/MDataBlock.h"

#include "host/core/HostScene.h"

using zykhost::AttributeDef;
using zykhost::HostScene;
using zykhost::PlugKey;

MDataBlock::MDataBlock(std::shared_ptr<zykhost::NodeRecord> node, zykhost::EvalContext* ctx)
    : m_node(std::move(node)), m_ctx(ctx)
{}

// Leaves the status alone on success, since handle() sets it afterwards. A block without a node
// fails here too, so callers may dereference m_node once this returns true.
bool MDataBlock::keyOf(const MObject& attribute, PlugKey& key, MStatus* status) const
{
    auto a = attribute.as<AttributeDef>();
    if (!m_node || !a || !m_node->hasAttribute(a.get())) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the attribute does not belong to the node"));
        return false;
    }
    key = PlugKey{a.get(), {}};
    return true;
}

MDataHandle MDataBlock::handle(const PlugKey& key, bool pull, MStatus* status)
{
    auto& graph = HostScene::instance().graph();
    // A node that is not live is not evaluated; the handle then shows what its slot already holds.
    if (pull && m_node->isLive())
        graph.evaluate(*m_node, key, m_ctx);
    setStatus(status, MS::kSuccess);
    // The slot is looked up by the storage key, but the handle keeps the full key: for a child
    // attribute it needs childIndex to find its number within the slot.
    return MDataHandle(m_node, key, m_ctx, graph.dataSlot(*m_node, key.storageKey(), m_ctx));
}

MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* status)
{
    PlugKey key;
    if (!keyOf(attribute, key, status))
        return MDataHandle();
    return handle(key, true, status);
}

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* status)
{
    if (plug.record() != m_node) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the plug does not belong to the node"));
        return MDataHandle();
    }
    return handle(plug.key(), true, status);
}

MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* status)
{
    PlugKey key;
    if (!keyOf(attribute, key, status))
        return MDataHandle();
    return handle(key, false, status);
}

MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* status)
{
    if (plug.record() != m_node) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the plug does not belong to the node"));
        return MDataHandle();
    }
    return handle(plug.key(), false, status);
}

MStatus MDataBlock::setClean(const MPlug& plug)
{
    if (plug.record() != m_node)
        return MStatus(MS::kInvalidParameter, "the plug does not belong to the node");
    HostScene::instance().graph().setClean(*m_node, plug.key(), m_ctx);
    return MS::kSuccess;
}

MStatus MDataBlock::setClean(const MObject& attribute)
{
    PlugKey key;
    MStatus st;
    if (!keyOf(attribute, key, &st))
        return st;
    HostScene::instance().graph().setClean(*m_node, key, m_ctx);
    return MS::kSuccess;
}

bool MDataBlock::isClean(const MObject& attribute, MStatus* status)
{
    PlugKey key;
    if (!keyOf(attribute, key, status))
        return false;
    // Inside a context, clean means that this node and key are in the computed set; the node's own
    // dirty state counts only without one.
    if (m_ctx)
        return m_ctx->computed.count({m_node.get(), key}) > 0;
    return !m_node->isDirty(key);
}

MDGContext MDataBlock::context() const
{
    return m_ctx ? MDGContext(m_ctx->time) : MDGContext();
}
