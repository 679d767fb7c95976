// Node lifetime and naming of the dependency graph.
#include "host/core/DependencyGraph.h"

#include "host/MPxNode.h"
#include "host/core/HostScene.h"
#include "host/core/NodeNames.h"
#include "host/core/UndoJournal.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace zykhost {

namespace {
// Process-wide home of nodes forgotten at host exit: reachable, never freed,
// their destructors never run.
std::vector<std::shared_ptr<NodeRecord>>& graveyard()
{
    static auto* g = new std::vector<std::shared_ptr<NodeRecord>>();
    return *g;
}
// Holds whole connection maps: moving a std::map leaves its elements at their addresses, and nodes
// keep raw Connection pointers in their incoming and outgoing lists.
std::vector<std::map<std::uint64_t, Connection>>& connectionGraveyard()
{
    static auto* g = new std::vector<std::map<std::uint64_t, Connection>>();
    return *g;
}
// "pCube12" -> stem "pCube", number 12. A name without a number of its
// own making (no digits, a leading zero, too many digits) gives number 0.
unsigned long splitNumber(const std::string& name, std::string& stem)
{
    size_t at = name.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
        --at;
    stem = name.substr(0, at);
    const std::string digits = name.substr(at);
    // Nine digits at most keep std::stoul within a 32-bit unsigned long. The stem is set even when
    // 0 is returned, so "pCube007" gives stem "pCube" and number 0.
    if (digits.empty() || digits[0] == '0' || digits.size() > 9)
        return 0;
    return std::stoul(digits);
}

}  // namespace

// Sweeps out entries that are no longer live before returning the list, although the method is
// const. The sweep moves elements, so code that may remove nodes while looping must loop over a
// copy, as clear() does.
const std::vector<std::shared_ptr<NodeRecord>>& DependencyGraph::nodes() const
{
    if (m_removedInList > 0) {
        m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [](const auto& n) { return !n->isLive(); }),
                      m_nodes.end());
        m_removedInList = 0;
    }
    return m_nodes;
}

// A null journal switches recording off. The previous one is returned so that the caller can
// restore it afterwards.
UndoJournal* DependencyGraph::setJournal(UndoJournal* journal)
{
    UndoJournal* previous = m_journal;
    m_journal = journal;
    return previous;
}

// Overwrites whatever entry the name has, so callers pass the name through uniqueName first. The
// table holds raw pointers, which makes releaseName necessary before a node goes.
void DependencyGraph::takeName(NodeRecord& node)
{
    m_byName[node.name.str()] = &node;
}

void DependencyGraph::releaseName(const NodeRecord& node)
{
    // Must run while the node still carries the name to be freed. An entry that belongs to another
    // node is left alone.
    const auto it = m_byName.find(node.name.str());
    if (it == m_byName.end() || it->second != &node)
        return;
    m_byName.erase(it);
    std::string stem;
    const unsigned long number = splitNumber(node.name.str(), stem);
    if (number == 0)
        return;
    // Lowers the hint so that every number below it is still taken: with the hint at 5, freeing
    // "pCube3" sets it to 3. A stem without a hint needs nothing, as uniqueName starts it at 1.
    auto hint = m_freeNumber.find(stem);
    if (hint != m_freeNumber.end() && number < hint->second)
        hint->second = number;
}

void DependencyGraph::insertInOrder(const std::shared_ptr<NodeRecord>& node)
{
    nodes();  // drop removed entries first
    // The binary search needs the list sorted by serial. createNode keeps it so by appending nodes
    // with ever higher serials.
    const auto at = std::upper_bound(m_nodes.begin(), m_nodes.end(), node->serial,
                                     [](std::uint64_t s, const auto& n) { return s < n->serial; });
    m_nodes.insert(at, node);
}

std::shared_ptr<NodeRecord> DependencyGraph::createNode(const std::shared_ptr<NodeType>& type, const MString& name,
                                                        const std::shared_ptr<NodeRecord>& parent, MStatus* status)
{
    // Type, parent and name are checked before the creator runs, so a refusal leaves no half-made
    // node behind.
    if (!type) {
        setStatus(status, MStatus(MS::kNotFound, "unknown node type"));
        return nullptr;
    }
    if (parent && !parent->isLive()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the parent is not in the scene"));
        return nullptr;
    }
    if (!name.isEmpty()) {
        const MStatus valid = checkNodeName(name);
        if (!valid) {
            setStatus(status, valid);
            return nullptr;
        }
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
    // Computed attributes start out dirty, as nothing has been calculated for them yet.
    for (const AttributeDef* a : type->computed)
        rec->dirty.insert(a);
    // An unnamed node asks for its type name plus "1", so a second unnamed "motionPath" becomes
    // "motionPath2" while the first still exists.
    rec->name = uniqueName(name.isEmpty() ? type->name + "1" : name, nullptr);
    takeName(*rec);
    m_nodes.push_back(rec);
    if (parent)
        linkChild(parent, rec, SIZE_MAX);
    if (m_journal)
        m_journal->add({UndoJournal::Step::Kind::Created, rec});

    // Runs after the node has its record, name, place in the list and parent, so an override can
    // use them all. Steps it journals come after the Created step.
    rec->user->postConstructor();
    // postConstructor may have removed the node again; then no added message is sent.
    if (rec->isLive()) {
        MObject obj = rec->handle();
        HostScene::instance().messages().fireNodeAdded(obj);
    }
    setStatus(status, MS::kSuccess);
    return rec;
}

void DependencyGraph::linkChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child,
                                size_t index)
{
    // An index past the end, such as SIZE_MAX, appends. This helper neither checks nor journals,
    // which is left to its callers.
    auto& kids = parent->dagChildren;
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(std::min(index, kids.size())), child);
    child->dagParents.push_back(parent);
}

MStatus DependencyGraph::addChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child,
                                  size_t index)
{
    if (!parent || !child || !parent->isLive() || !child->isLive())
        return MStatus(MS::kInvalidParameter, "parenting needs two nodes in the scene");
    // The walk begins at the parent itself, so making a node its own child is refused too.
    for (NodeRecord* p = parent.get(); p;) {
        if (p == child.get())
            return MStatus(MS::kInvalidParameter, "a node cannot be parented below itself");
        p = p->dagParents.empty() ? nullptr : p->dagParents.front().lock().get();
    }
    // Clamped before it is recorded, so that the journal step holds the real position and not a
    // value such as SIZE_MAX.
    index = std::min(index, parent->dagChildren.size());
    linkChild(parent, child, index);
    if (m_journal) {
        UndoJournal::Step step{UndoJournal::Step::Kind::Parented, child, parent};
        step.index = index;
        m_journal->add(std::move(step));
    }
    return MS::kSuccess;
}

MStatus DependencyGraph::removeChild(const std::shared_ptr<NodeRecord>& parent,
                                     const std::shared_ptr<NodeRecord>& child)
{
    if (!parent || !child)
        return MStatus(MS::kInvalidParameter, "unparenting needs two nodes");
    auto& kids = parent->dagChildren;
    const auto it = std::find_if(kids.rbegin(), kids.rend(), [&](const auto& k) { return k.lock() == child; });
    if (it == kids.rend())
        return MStatus(MS::kInvalidParameter, child->name + " is not a child of " + parent->name);
    // A reverse iterator's base() lies one past the element it refers to. With children {a, b, c}
    // and b to go, base() points at c, index 2, and subtracting 1 gives b's index 1.
    // next(it).base() is then the forward iterator to b.
    const size_t index = static_cast<size_t>(std::distance(kids.begin(), it.base()) - 1);
    kids.erase(std::next(it).base());
    auto& ps = child->dagParents;
    ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const auto& p) { return p.lock() == parent; }), ps.end());
    if (m_journal) {
        UndoJournal::Step step{UndoJournal::Step::Kind::Unparented, child, parent};
        step.index = index;
        m_journal->add(std::move(step));
    }
    return MS::kSuccess;
}

void DependencyGraph::setNodeLocked(NodeRecord& node, bool locked)
{
    // Setting the state a node already has returns early, so the journal gets no empty step.
    if (node.locked == locked)
        return;
    if (m_journal) {
        UndoJournal::Step step{UndoJournal::Step::Kind::NodeLock, node.shared_from_this()};
        step.lockBefore = node.locked;
        step.lockAfter = locked;
        m_journal->add(std::move(step));
    }
    node.locked = locked;
}

// A plug counts as locked while its key is in lockedPlugs. The step keeps the key with both the
// old and the new state.
void DependencyGraph::setPlugLocked(NodeRecord& node, const PlugKey& key, bool locked)
{
    const bool before = node.lockedPlugs.count(key) > 0;
    if (before == locked)
        return;
    if (m_journal) {
        UndoJournal::Step step{UndoJournal::Step::Kind::PlugLock, node.shared_from_this()};
        step.key = key;
        step.lockBefore = before;
        step.lockAfter = locked;
        m_journal->add(std::move(step));
    }
    if (locked)
        node.lockedPlugs.insert(key);
    else
        node.lockedPlugs.erase(key);
}

void DependencyGraph::collectDescendants(const std::shared_ptr<NodeRecord>& node,
                                         std::vector<std::shared_ptr<NodeRecord>>& out)
{
    // Children before their parents, last child first (each then leaves the
    // end of its parent's list), without recursion.
    std::unordered_set<const NodeRecord*> seen;
    struct Frame {
        std::shared_ptr<NodeRecord> node;
        size_t next;  // children still to visit, counted from the end
    };
    // The starting node is not put in the output; removeNode appends it last. If it has children A
    // and B, and A has a child C, the order is B, C, A.
    std::vector<Frame> stack{{node, node->dagChildren.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == 0) {
            if (top.node != node)
                out.push_back(top.node);
            stack.pop_back();
            continue;
        }
        auto child = top.node->dagChildren[--top.next].lock();
        if (!child || !child->isLive() || seen.count(child.get()))
            continue;
        // An instanced child stays while another parent remains.
        const size_t liveParents = std::count_if(child->dagParents.begin(), child->dagParents.end(), [](const auto& p) {
            auto q = p.lock();
            return q && q->isLive();
        });
        if (liveParents > 1)
            continue;
        seen.insert(child.get());
        stack.push_back({child, child->dagChildren.size()});
    }
}

MStatus DependencyGraph::removeNode(const std::shared_ptr<NodeRecord>& node, Removal how, bool ignoreLocks,
                                    std::vector<std::shared_ptr<NodeRecord>>* removed)
{
    if (!node || !node->isLive())
        return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    // A callback fired during this node's removal may ask for the removal again; that request
    // succeeds without doing anything.
    if (node->removing)
        return MS::kSuccess;
    std::vector<std::shared_ptr<NodeRecord>> doomed;
    collectDescendants(node, doomed);
    doomed.push_back(node);
    // Locks are checked over the whole list before anything is removed, so one locked descendant
    // stops the deletion with the scene unchanged.
    if (!ignoreLocks)
        for (const auto& n : doomed)
            if (n->locked)
                return MStatus(MS::kFailure, "node " + n->name + " is locked and cannot be deleted");
    for (const auto& n : doomed) {
        // Callbacks or destructors run for an earlier node may already have removed this one.
        if (!n->isLive())
            continue;
        removeOne(n, how);
        if (removed)
            removed->push_back(n);
    }
    return MS::kSuccess;
}

void DependencyGraph::removeOne(const std::shared_ptr<NodeRecord>& node, Removal how)
{
    if (!node->isLive() || node->removing)
        return;
    // Under a journal the node is kept, so that undo can put it back.
    if (m_journal && how == Removal::Destroy)
        how = Removal::Detach;
    const bool journaled = m_journal && how == Removal::Detach;
    // Stays set while callbacks run and links are taken apart, so that a nested call for the same
    // node returns at once.
    node->removing = true;

    // 1. Node-removed messages, with every connection still in place.
    MObject obj = node->handle();
    HostScene::instance().messages().fireNodeRemoved(obj);

    // 2. Connections broken (remembered for a modifier's undo).
    node->brokenConnections.clear();
    // Takes the front connection again on each pass, because eraseConnection changes the lists
    // being emptied. The destination and its key are copied beforehand, as c cannot be read once
    // it is erased.
    while (!node->incoming.empty() || !node->outgoing.empty()) {
        Connection* c = !node->incoming.empty() ? node->incoming.front() : node->outgoing.front();
        node->brokenConnections.push_back(*c);
        auto dst = c->dst;
        const PlugKey dstKey = c->dstKey;
        eraseConnection(c);
        // Clearing the scene: every node goes, no dirt needs to travel.
        if (dst != node && dst->isLive() && !m_clearing)
            propagateDirty(*dst, dstKey);
    }

    // 3. Unlinked from the DAG (its place among each parent's children
    // kept for putting it back), the name table and the node list.
    node->formerParents = node->dagParents;
    // Runs parallel to formerParents. A parent that no longer exists still gets an index, 0, so
    // that the two lists stay aligned for reinsertNode.
    node->formerIndices.clear();
    for (const auto& weak : node->dagParents) {
        size_t index = 0;
        if (auto p = weak.lock()) {
            auto& kids = p->dagChildren;
            const auto it = std::find_if(kids.rbegin(), kids.rend(), [&](const auto& k) { return k.lock() == node; });
            if (it != kids.rend()) {
                index = static_cast<size_t>(std::distance(kids.begin(), it.base()) - 1);
                kids.erase(std::next(it).base());
            }
        }
        node->formerIndices.push_back(index);
    }
    node->dagParents.clear();
    // Children still linked here, such as instanced ones kept by another parent, drop this node
    // from their parents.
    for (const auto& weak : node->dagChildren)
        if (auto k = weak.lock()) {
            auto& ps = k->dagParents;
            ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const auto& p) { return p.lock() == node; }), ps.end());
        }
    node->dagChildren.clear();
    releaseName(*node);
    ++m_removedInList;  // dropped from m_nodes at the next read of the list
    node->removing = false;

    // 4. Destroyed, or kept for undo.
    if (how == Removal::Detach) {
        node->state = NodeRecord::State::Detached;
        // m_detached now owns a reference, which keeps the record alive until the node is put back
        // or destroyed.
        m_detached.push_back(node);
        if (journaled)
            m_journal->add({UndoJournal::Step::Kind::Removed, node});
    } else {
        destroy(node);
    }
}

// Callers must not pass a reference to an element of m_detached, because the erase below would
// shift or release it; clear() and destroyDetachedOwnedBy work on copies for this reason.
void DependencyGraph::destroy(const std::shared_ptr<NodeRecord>& node)
{
    if (node->state == NodeRecord::State::Destroyed)
        return;
    m_detached.erase(std::remove(m_detached.begin(), m_detached.end(), node), m_detached.end());
    // Set before the user object is deleted, so a nested call from its destructor ends at the
    // check above.
    node->state = NodeRecord::State::Destroyed;
    if (node->busy > 0) {
        // Deleted from inside its own compute: the object goes when compute returns.
        node->destroyPending = true;
        return;
    }
    MPxNode* user = node->user;
    // Cleared before the delete, so that code reached from the destructor finds no pointer to the
    // half-destroyed object.
    node->user = nullptr;
    delete user;
    node->store.clear();
    node->brokenConnections.clear();
}

void DependencyGraph::destroyDetached(const std::shared_ptr<NodeRecord>& node)
{
    if (node && node->state == NodeRecord::State::Detached)
        destroy(node);
}

void DependencyGraph::destroyDetachedOwnedBy(const void* owner)
{
    // Loops over a copy, since destroy erases from m_detached. Live nodes with the same owner are
    // not touched.
    for (const auto& n : std::vector(m_detached))
        if (n->type && n->type->owner == owner)
            destroy(n);
}

// Parents have to return before their children, as links are restored only to live parents.
// removeNode lists children first, so going through its list backwards gives the right order and
// also fits the stored indices: of children {A, B}, B left index 1 and A index 0, so A returns at
// 0 and then B at 1.
MStatus DependencyGraph::reinsertNode(const std::shared_ptr<NodeRecord>& node)
{
    if (!node || node->state != NodeRecord::State::Detached)
        return MStatus(MS::kInvalidParameter, "only a detached node can be put back");
    m_detached.erase(std::remove(m_detached.begin(), m_detached.end(), node), m_detached.end());
    // Must come before the state turns Live, or the sweep would keep the old entry and the node
    // would be listed twice.
    nodes();  // its old entry leaves the list before it comes back
    // Another node may have taken the name in the meantime; this one then gets a new number.
    node->name = uniqueName(node->name, nullptr);
    node->state = NodeRecord::State::Live;
    takeName(*node);
    // Keep creation order among live nodes.
    insertInOrder(node);
    for (size_t k = 0; k < node->formerParents.size(); ++k)
        if (auto p = node->formerParents[k].lock(); p && p->isLive())
            linkChild(p, node, k < node->formerIndices.size() ? node->formerIndices[k] : SIZE_MAX);
    node->formerParents.clear();
    node->formerIndices.clear();
    const auto broken = std::move(node->brokenConnections);
    node->brokenConnections.clear();
    // A connection whose other end is not live is left out. Where both ends were removed, the one
    // removed first holds the record, so restoring in reverse order finds both live. The old
    // serial is passed on to connect.
    for (const Connection& c : broken)
        if (c.src->isLive() && c.dst->isLive())
            connect(c.src, c.srcKey, c.dst, c.dstKey, c.serial);
    MObject obj = node->handle();
    HostScene::instance().messages().fireNodeAdded(obj);
    return MS::kSuccess;
}

MString DependencyGraph::uniqueName(const MString& wanted, const NodeRecord* self)
{
    // A name held by self does not count as taken, so a node being renamed does not clash with
    // itself.
    auto taken = [&](const std::string& n) {
        const auto it = m_byName.find(n);
        return it != m_byName.end() && it->second != self;
    };
    if (!taken(wanted.str()))
        return wanted;
    // Replace a trailing number with the smallest free one from 1 up. Every
    // number below the stem's hint is known to be taken.
    std::string stem;
    splitNumber(wanted.str(), stem);
    // With "pCube1" to "pCube3" taken and the hint at 1, asking for "pCube1" counts up to 4,
    // returns "pCube4" and leaves the hint at 5. Names taken without passing here are skipped by
    // the loop.
    unsigned long& hint = m_freeNumber.try_emplace(stem, 1).first->second;
    unsigned long n = hint;
    while (taken(stem + std::to_string(n)))
        ++n;
    hint = n + 1;
    return MString(stem + std::to_string(n));
}

MStatus DependencyGraph::rename(NodeRecord& node, const MString& wanted, MString* result)
{
    if (!node.isLive())
        return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    const MStatus valid = checkNodeName(wanted);
    if (!valid)
        return valid;
    if (node.locked)
        return MStatus(MS::kFailure, "node " + node.name + " is locked and cannot be renamed");
    const MString before = node.name;
    renameForUndo(node, wanted);
    // Records the name actually given, which can differ from the wanted one, and only if it
    // changed.
    if (m_journal && node.name != before) {
        UndoJournal::Step step{UndoJournal::Step::Kind::Renamed, node.shared_from_this()};
        step.oldName = before;
        step.newName = node.name;
        m_journal->add(std::move(step));
    }
    if (result)
        *result = node.name;
    return MS::kSuccess;
}

// Changes the name without checking validity or locks and without journaling; rename does these
// around it. The old name must be released before node.name is overwritten, because releaseName
// looks it up there.
void DependencyGraph::renameForUndo(NodeRecord& node, const MString& name)
{
    if (node.name == name)
        return;
    const MString given = uniqueName(name, &node);
    releaseName(node);
    node.name = given;
    takeName(node);
}

std::shared_ptr<NodeRecord> DependencyGraph::findNode(const MString& name) const
{
    const auto it = m_byName.find(name.str());
    if (it == m_byName.end() || !it->second->isLive())
        return nullptr;
    return it->second->shared_from_this();
}

void DependencyGraph::clear()
{
    // Without this, removeOne would turn Destroy into Detach and record every removal. The journal
    // is put back at the end.
    UndoJournal* const journal = setJournal(nullptr);
    m_clearing = true;
    // Node by node in creation order until none is left: destructors and
    // callbacks may remove (or make) other nodes meanwhile.
    for (;;) {
        // A copy, because removals reach back into m_nodes. Nodes made by callbacks are met on the
        // next pass, and the loop ends after a pass that removes nothing.
        const auto snapshot = nodes();
        bool removed = false;
        for (const auto& node : snapshot) {
            if (!node->isLive() || node->removing)
                continue;
            removeNode(node, Removal::Destroy, true);
            removed = true;
        }
        if (!removed)
            break;
    }
    while (!m_detached.empty()) {
        // Copied out of the list, as destroy erases the entry; that erase also moves the loop on.
        auto node = m_detached.front();
        destroy(node);
    }
    m_nodes.clear();
    m_removedInList = 0;
    m_byName.clear();
    m_freeNumber.clear();
    m_connections.clear();
    m_clearing = false;
    setJournal(journal);
}

void DependencyGraph::abandonAll()
{
    // Marked destroyed so that handles read as null, but the user objects are
    // kept as they are: no destructor runs after the exit message.
    for (auto& n : m_nodes) {
        n->state = NodeRecord::State::Destroyed;
        graveyard().push_back(n);
    }
    // Detached nodes are buried too, since dropping the last reference to them would free their
    // records.
    for (auto& n : m_detached) {
        n->state = NodeRecord::State::Destroyed;
        graveyard().push_back(n);
    }
    // Moved whole: the forgotten nodes still point at these connections.
    connectionGraveyard().push_back(std::move(m_connections));
    m_nodes.clear();
    m_removedInList = 0;
    m_byName.clear();
    m_freeNumber.clear();
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    m_connections.clear();
    m_detached.clear();
    m_computing.clear();
}

}  // namespace zykhost
