/*
 * Replays recorded graph edits backwards for undo and forwards for redo. Each step kind has an
 * inverse pair of actions, and most check the present state of the node or connection first, so a
 * step that no longer applies is passed over. Removed nodes are detached, not destroyed, which
 * lets later steps bring the same record back; the journal's destructor disposes of those still
 * detached.
 */
#include "host/core/UndoJournal.h"

#include "host/core/DependencyGraph.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

namespace zykhost {

namespace {
using Kind = UndoJournal::Step::Kind;
}

void UndoJournal::dropConnection(DependencyGraph& g, std::uint64_t serial)
{
    const auto c = g.m_connections.find(serial);
    if (c == g.m_connections.end())
        return;
    // The destination and its key are copied first, because erasing the connection ends the entry
    // they are read from, and both are needed to spread the dirtiness.
    auto dst = c->second.dst;
    const PlugKey dstKey = c->second.dstKey;
    g.eraseConnection(&c->second);
    if (dst->isLive())
        g.propagateDirty(*dst, dstKey);
}

void UndoJournal::restoreConnection(DependencyGraph& g, const Connection& c)
{
    // Needs both ends live, and the serial check keeps a connection that is already there from
    // being inserted twice.
    if (c.src->isLive() && c.dst->isLive() && !g.m_connections.count(c.serial))
        g.insertConnection(c);
}

void UndoJournal::link(DependencyGraph& g, const Step& s)
{
    if (!s.node->isLive() || !s.parent->isLive())
        return;
    // The recorded index puts the child back in its old place among its siblings. A new parent
    // changes its world placement, so that is dirtied from the node down.
    g.linkChild(s.parent, s.node, s.index);
    dirtyWorldBelow(*s.node, true);
}

void UndoJournal::unlink(DependencyGraph& g, const Step& s)
{
    if (s.node->isLive() && s.parent->isLive() && g.removeChild(s.parent, s.node))
        dirtyWorldBelow(*s.node, true);
}

void UndoJournal::setPlugLock(const Step& s, bool locked)
{
    if (locked)
        s.node->lockedPlugs.insert(s.key);
    else
        s.node->lockedPlugs.erase(s.key);
}

UndoJournal::~UndoJournal()
{
    // A detached node here is one the command removed (never put back) or
    // made (taken out again by undo): nothing else will bring it back.
    for (const Step& s : m_steps)
        if ((s.kind == Kind::Created || s.kind == Kind::Removed) && s.node &&
            s.node->state == NodeRecord::State::Detached)
            HostScene::instance().graph().destroyDetached(s.node);
}

// The current journal is saved before it is replaced, so nested pauses unwind correctly: the inner
// one restores null and the outer one the real journal.
JournalPause::JournalPause(DependencyGraph& graph, bool pause) : m_graph(graph), m_journal(graph.journal())
{
    if (pause)
        m_graph.setJournal(nullptr);
}

JournalPause::~JournalPause()
{
    // Runs even when pause was false, so a journal set during the scope is replaced by the one
    // saved at its start.
    m_graph.setJournal(m_journal);
}

void UndoJournal::undo(DependencyGraph& g)
{
    // Reverse order matters: if a connection was cut and its node then removed, the node must be
    // back before restoreConnection runs, or that call finds an end that is not live and does
    // nothing.
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        const Step& s = *it;
        NodeRecord* n = s.node.get();
        switch (s.kind) {
        case Kind::Created:
            if (n->isLive())
                g.removeNode(s.node, DependencyGraph::Removal::Detach, true);
            break;
        case Kind::Removed:
            if (n->state == NodeRecord::State::Detached)
                g.reinsertNode(s.node);
            break;
        case Kind::Renamed:
            if (n->isLive())
                g.renameForUndo(*n, s.oldName);
            break;
        case Kind::Connected: dropConnection(g, s.connection.serial); break;
        case Kind::Disconnected: restoreConnection(g, s.connection); break;
        // hadBefore tells a plug that had no stored value from one that had; redo passes true
        // because the step did store one.
        case Kind::ValueSet:
            if (n->isLive())
                g.restoreStored(*n, s.key, s.hadBefore, s.before);
            break;
        case Kind::Parented: unlink(g, s); break;
        case Kind::Unparented: link(g, s); break;
        // Locks are set without a liveness check, so a detached node carries the right state when
        // it returns.
        case Kind::NodeLock: n->locked = s.lockBefore; break;
        case Kind::PlugLock: setPlugLock(s, s.lockBefore); break;
        }
    }
}

void UndoJournal::redo(DependencyGraph& g)
{
    // Recorded order, so a node is back in the graph before the steps that connect it or set its
    // values.
    for (const Step& s : m_steps) {
        NodeRecord* n = s.node.get();
        switch (s.kind) {
        case Kind::Created:
            if (n->state == NodeRecord::State::Detached)
                g.reinsertNode(s.node);
            break;
        case Kind::Removed:
            if (n->isLive())
                g.removeNode(s.node, DependencyGraph::Removal::Detach, true);
            break;
        case Kind::Renamed:
            if (n->isLive())
                g.renameForUndo(*n, s.newName);
            break;
        case Kind::Connected: restoreConnection(g, s.connection); break;
        case Kind::Disconnected: dropConnection(g, s.connection.serial); break;
        case Kind::ValueSet:
            if (n->isLive())
                g.restoreStored(*n, s.key, true, s.after);
            break;
        case Kind::Parented: link(g, s); break;
        case Kind::Unparented: unlink(g, s); break;
        case Kind::NodeLock: n->locked = s.lockAfter; break;
        case Kind::PlugLock: setPlugLock(s, s.lockAfter); break;
        }
    }
}

}  // namespace zykhost
