/*
 * Lays out the whole walk in advance: build fills two parallel lists, the nodes in visiting order
 * and their depths, and m_at marks the place in them. settle then moves m_at past entries that the
 * filter rejects or whose node is gone, so next only steps and settles again. The lists hold weak
 * pointers, so a walk keeps no node alive. Connections made or cut after build show up only after
 * reset.
 */
#include "host/MItDependencyGraph.h"

#include "host/core/ApiNumbering.h"
#include "host/core/HostScene.h"

#include <algorithm>
#include <deque>
#include <set>

using zykhost::HostScene;
using zykhost::NodeRecord;

MItDependencyGraph::MItDependencyGraph(const MObject& root, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level, MStatus* status)
    : m_filter(filter), m_direction(direction), m_traversal(traversal)
{
    auto rec = root.as<NodeRecord>();
    // A bad root leaves the lists empty, so isDone is true from the start.
    if (!rec || !rec->isLive()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the root is not a node in the scene"));
        return;
    }
    m_root = rec;
    build(rec);
    setStatus(status, MS::kSuccess);
}

MItDependencyGraph::MItDependencyGraph(const MPlug& root, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level level, MStatus* status)
    : MItDependencyGraph(root.node(), filter, direction, traversal, level, status)
{}

void MItDependencyGraph::build(const std::shared_ptr<NodeRecord>& root)
{
    m_order.clear();
    m_depth.clear();
    m_at = 0;
    auto neighbours = [&](const NodeRecord& n) {
        std::vector<std::shared_ptr<NodeRecord>> out;
        const auto& list = m_direction == kDownstream ? n.outgoing : n.incoming;
        for (const auto* c : list) {
            auto other = m_direction == kDownstream ? c->dst : c->src;
            // Two nodes joined by several connections count as neighbours once, at the place of
            // the first connection.
            if (other->isLive() && std::find(out.begin(), out.end(), other) == out.end())
                out.push_back(other);
        }
        return out;
    };
    std::set<const NodeRecord*> seen{root.get()};
    if (m_traversal == kBreadthFirst) {
        std::deque<std::pair<std::shared_ptr<NodeRecord>, int>> queue{{root, 0}};
        while (!queue.empty()) {
            auto [n, d] = queue.front();
            queue.pop_front();
            m_order.push_back(n);
            m_depth.push_back(d);
            for (auto& o : neighbours(*n))
                if (seen.insert(o.get()).second)
                    queue.emplace_back(o, d + 1);
        }
    } else {
        std::vector<std::pair<std::shared_ptr<NodeRecord>, int>> stack{{root, 0}};
        // Depth first marks a node when it is popped, not when it is pushed, so a deeper route can
        // claim it first. With R connected to A and B, and A to B, the order is R, A, B with B at
        // depth 2; breadth first gives B depth 1. The root must leave the set here, or its own pop
        // would be skipped.
        seen.clear();
        while (!stack.empty()) {
            auto [n, d] = stack.back();
            stack.pop_back();
            if (!seen.insert(n.get()).second)
                continue;
            m_order.push_back(n);
            m_depth.push_back(d);
            auto next = neighbours(*n);
            // Pushed in reverse, so that the first neighbour is popped first.
            for (auto it = next.rbegin(); it != next.rend(); ++it)
                if (!seen.count(it->get()))
                    stack.emplace_back(*it, d + 1);
        }
    }
    settle();
}

void MItDependencyGraph::settle()
{
    while (m_at < m_order.size()) {
        auto n = m_order[m_at].lock();
        if (n && n->isLive() &&
            (m_filter == MFn::kInvalid || MFn::isKindOf(n->apiType(), zykhost::ApiNumbering::typeFromApi(m_filter))))
            return;
        ++m_at;
    }
}

MStatus MItDependencyGraph::next()
{
    if (isDone())
        return MStatus(MS::kFailure, "the walk is done");
    ++m_at;
    settle();
    return MS::kSuccess;
}

MObject MItDependencyGraph::currentItem(MStatus* status) const
{
    if (isDone()) {
        setStatus(status, MStatus(MS::kFailure, "the walk is done"));
        return MObject();
    }
    auto n = m_order[m_at].lock();
    setStatus(status, n ? MStatus() : MStatus(MS::kFailure, "the node was removed"));
    return n ? n->handle() : MObject();
}

MObject MItDependencyGraph::rootNode() const
{
    auto r = m_root.lock();
    return r ? r->handle() : MObject();
}

MStatus MItDependencyGraph::reset()
{
    auto r = m_root.lock();
    if (!r || !r->isLive())
        return MStatus(MS::kFailure, "the root is gone");
    build(r);
    return MS::kSuccess;
}

MStatus MItDependencyGraph::prune()
{
    if (isDone())
        return MStatus(MS::kFailure, "the walk is done");
    // The nodes below the current one are the entries after it with a greater depth, up to the
    // first that is not deeper. For depths 0 1 2 2 1 with m_at 1, end becomes 4, entries 2 and 3
    // go, and next steps to the last one.
    const int depth = m_depth[m_at];
    size_t end = m_at + 1;
    while (end < m_order.size() && m_depth[end] > depth)
        ++end;
    if (m_traversal == kDepthFirst) {
        m_order.erase(m_order.begin() + m_at + 1, m_order.begin() + end);
        m_depth.erase(m_depth.begin() + m_at + 1, m_depth.begin() + end);
    }
    return MS::kSuccess;
}
