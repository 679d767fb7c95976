// Node lifetime and naming of the dependency graph.
#include "host/core/DependencyGraph.h"

#include "host/MPxNode.h"
#include "host/core/HostScene.h"

#include <algorithm>
#include <cctype>

namespace zykhost {

namespace {
// Process-wide home of nodes forgotten at host exit: reachable, never freed,
// their destructors never run.
std::vector<std::shared_ptr<NodeRecord>>& graveyard()
{
    static auto* g = new std::vector<std::shared_ptr<NodeRecord>>();
    return *g;
}
std::list<Connection>& connectionGraveyard()
{
    static auto* g = new std::list<Connection>();
    return *g;
}
} // namespace

std::shared_ptr<NodeRecord> DependencyGraph::createNode(const std::shared_ptr<NodeType>& type, const MString& name,
                                                        const std::shared_ptr<NodeRecord>& parent, MStatus* status)
{
    if (!type) {
        setStatus(status, MStatus(MS::kNotFound, "unknown node type"));
        return nullptr;
    }
    if (parent && !parent->isLive()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the parent is not in the scene"));
        return nullptr;
    }
    void* raw = type->creator ? type->creator() : nullptr;
    if (!raw) {
        setStatus(status, MStatus(MS::kFailure, "the creator of " + type->name + " made no node"));
        return nullptr;
    }
    auto rec = std::make_shared<NodeRecord>();
    rec->type = type;
    rec->user = static_cast<MPxNode*>(raw);
    rec->serial = ++m_nodeSerial;
    rec->user->m_record = rec;
    for (const AttributeDef* a : type->computed) rec->dirty.insert(a);
    rec->name = uniqueName(name.isEmpty() ? type->name + "1" : name, nullptr);
    m_nodes.push_back(rec);
    if (parent) addChild(parent, rec);

    rec->user->postConstructor();
    if (rec->isLive()) {
        MObject obj = rec->handle();
        HostScene::instance().messages().fireNodeAdded(obj);
    }
    setStatus(status, MS::kSuccess);
    return rec;
}

MStatus DependencyGraph::addChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child)
{
    if (!parent || !child || !parent->isLive() || !child->isLive())
        return MStatus(MS::kInvalidParameter, "parenting needs two nodes in the scene");
    for (NodeRecord* p = parent.get(); p;) {
        if (p == child.get()) return MStatus(MS::kInvalidParameter, "a node cannot be parented below itself");
        p = p->dagParents.empty() ? nullptr : p->dagParents.front().lock().get();
    }
    parent->dagChildren.push_back(child);
    child->dagParents.push_back(parent);
    return MS::kSuccess;
}

void DependencyGraph::collectDescendants(const std::shared_ptr<NodeRecord>& node,
                                         std::vector<std::shared_ptr<NodeRecord>>& out)
{
    for (const auto& weak : node->dagChildren) {
        auto child = weak.lock();
        if (!child || !child->isLive()) continue;
        // An instanced child stays while another parent remains.
        const size_t liveParents = std::count_if(child->dagParents.begin(), child->dagParents.end(), [](const auto& p) {
            auto q = p.lock();
            return q && q->isLive();
        });
        if (liveParents > 1) continue;
        if (std::find(out.begin(), out.end(), child) != out.end()) continue;
        collectDescendants(child, out);
        out.push_back(child);
    }
}

MStatus DependencyGraph::removeNode(const std::shared_ptr<NodeRecord>& node, Removal how, bool ignoreLocks,
                                   std::vector<std::shared_ptr<NodeRecord>>* removed)
{
    if (!node || !node->isLive()) return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    if (node->removing) return MS::kSuccess;
    std::vector<std::shared_ptr<NodeRecord>> doomed;
    collectDescendants(node, doomed);
    doomed.push_back(node);
    if (!ignoreLocks)
        for (const auto& n : doomed)
            if (n->locked) return MStatus(MS::kFailure, "node " + n->name + " is locked and cannot be deleted");
    for (const auto& n : doomed) {
        if (!n->isLive()) continue;
        removeOne(n, how);
        if (removed) removed->push_back(n);
    }
    return MS::kSuccess;
}

void DependencyGraph::removeOne(const std::shared_ptr<NodeRecord>& node, Removal how)
{
    if (!node->isLive() || node->removing) return;
    node->removing = true;

    // 1. Node-removed messages, with every connection still in place.
    MObject obj = node->handle();
    HostScene::instance().messages().fireNodeRemoved(obj);

    // 2. Connections broken (remembered for a modifier's undo).
    node->brokenConnections.clear();
    while (!node->incoming.empty() || !node->outgoing.empty()) {
        Connection* c = !node->incoming.empty() ? node->incoming.front() : node->outgoing.front();
        node->brokenConnections.push_back(*c);
        auto dst = c->dst;
        const PlugKey dstKey = c->dstKey;
        eraseConnection(c);
        if (dst != node && dst->isLive()) propagateDirty(*dst, dstKey);
    }

    // 3. Unlinked from the DAG and the node list (which is the name table).
    node->formerParents = node->dagParents;
    for (const auto& weak : node->dagParents)
        if (auto p = weak.lock()) {
            auto& kids = p->dagChildren;
            kids.erase(std::remove_if(kids.begin(), kids.end(),
                                      [&](const auto& k) { return k.lock() == node || k.expired(); }),
                       kids.end());
        }
    node->dagParents.clear();
    for (const auto& weak : node->dagChildren)
        if (auto k = weak.lock()) {
            auto& ps = k->dagParents;
            ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const auto& p) { return p.lock() == node; }), ps.end());
        }
    node->dagChildren.clear();
    m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), node), m_nodes.end());
    node->removing = false;

    // 4. Destroyed, or kept for undo.
    if (how == Removal::Detach) {
        node->state = NodeRecord::State::Detached;
        m_detached.push_back(node);
    } else {
        destroy(node);
    }
}

void DependencyGraph::destroy(const std::shared_ptr<NodeRecord>& node)
{
    if (node->state == NodeRecord::State::Destroyed) return;
    m_detached.erase(std::remove(m_detached.begin(), m_detached.end(), node), m_detached.end());
    node->state = NodeRecord::State::Destroyed;
    if (node->busy > 0) {
        // Deleted from inside its own compute: the object goes when compute returns.
        node->destroyPending = true;
        return;
    }
    MPxNode* user = node->user;
    node->user = nullptr;
    delete user;
    node->store.clear();
    node->brokenConnections.clear();
}

void DependencyGraph::destroyDetached(const std::shared_ptr<NodeRecord>& node)
{
    if (node && node->state == NodeRecord::State::Detached) destroy(node);
}

void DependencyGraph::destroyDetachedOwnedBy(const void* owner)
{
    for (const auto& n : std::vector(m_detached))
        if (n->type && n->type->owner == owner) destroy(n);
}

MStatus DependencyGraph::reinsertNode(const std::shared_ptr<NodeRecord>& node)
{
    if (!node || node->state != NodeRecord::State::Detached)
        return MStatus(MS::kInvalidParameter, "only a detached node can be put back");
    m_detached.erase(std::remove(m_detached.begin(), m_detached.end(), node), m_detached.end());
    node->state = NodeRecord::State::Live;
    node->name = uniqueName(node->name, nullptr);
    m_nodes.push_back(node);
    // Keep creation order among live nodes.
    std::stable_sort(m_nodes.begin(), m_nodes.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
    for (const auto& weak : node->formerParents)
        if (auto p = weak.lock(); p && p->isLive()) addChild(p, node);
    node->formerParents.clear();
    const auto broken = std::move(node->brokenConnections);
    node->brokenConnections.clear();
    for (const Connection& c : broken)
        if (c.src->isLive() && c.dst->isLive()) connect(c.src, c.srcKey, c.dst, c.dstKey, c.serial);
    MObject obj = node->handle();
    HostScene::instance().messages().fireNodeAdded(obj);
    return MS::kSuccess;
}

MString DependencyGraph::uniqueName(const MString& wanted, const NodeRecord* self) const
{
    auto taken = [&](const MString& n) {
        return std::any_of(m_nodes.begin(), m_nodes.end(),
                           [&](const auto& r) { return r.get() != self && r->isLive() && r->name == n; });
    };
    if (!taken(wanted)) return wanted;
    // Replace a trailing number with the smallest free one from 1 up.
    std::string base = wanted.str();
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    for (unsigned int n = 1;; ++n) {
        MString candidate(base + std::to_string(n));
        if (!taken(candidate)) return candidate;
    }
}

MStatus DependencyGraph::rename(NodeRecord& node, const MString& wanted, MString* result)
{
    if (!node.isLive()) return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    if (wanted.isEmpty()) return MStatus(MS::kInvalidParameter, "a node name cannot be empty");
    if (node.locked) return MStatus(MS::kFailure, "node " + node.name + " is locked and cannot be renamed");
    node.name = uniqueName(wanted, &node);
    if (result) *result = node.name;
    return MS::kSuccess;
}

std::shared_ptr<NodeRecord> DependencyGraph::findNode(const MString& name) const
{
    for (const auto& n : m_nodes)
        if (n->isLive() && n->name == name) return n;
    return nullptr;
}

void DependencyGraph::clear()
{
    // Remove the first live node until none is left: destructors and
    // callbacks may remove other nodes meanwhile.
    for (;;) {
        auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [](const auto& n) { return n->isLive() && !n->removing; });
        if (it == m_nodes.end()) break;
        auto node = *it;
        removeNode(node, Removal::Destroy, true);
    }
    while (!m_detached.empty()) {
        auto node = m_detached.front();
        destroy(node);
    }
    m_nodes.clear();
    m_connections.clear();
}

void DependencyGraph::abandonAll()
{
    // Marked destroyed so that handles read as null, but the user objects are
    // kept as they are: no destructor runs after the exit message.
    for (auto& n : m_nodes) { n->state = NodeRecord::State::Destroyed; graveyard().push_back(n); }
    for (auto& n : m_detached) { n->state = NodeRecord::State::Destroyed; graveyard().push_back(n); }
    connectionGraveyard().splice(connectionGraveyard().end(), m_connections);
    m_nodes.clear();
    m_detached.clear();
    m_computing.clear();
}

} // namespace zykhost
