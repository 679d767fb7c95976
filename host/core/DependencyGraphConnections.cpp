// Connections of the dependency graph.
#include "host/core/DependencyGraph.h"

#include "host/core/UndoJournal.h"

#include <algorithm>

namespace zykhost {

namespace {

// Makes, breaks and looks up connections between plugs, and answers which plugs are locked and
// which array elements exist. The connection records live in m_connections under their serial
// numbers, while both end nodes hold raw pointers to them in lists sorted by serial. connect
// checks both ends and hands over to insertConnection, which links the record and dirties what
// depends on the destination; disconnect finds the record and hands it to eraseConnection. Both
// write a journal step when a journal is set. A plug can be an end only when it carries exactly
// one index per array level.
bool resolved(const PlugKey& k)
{
    return k.attr && static_cast<int>(k.indices.size()) == k.attr->arrayDepth();
}

// Both ends must agree on kind for message and typed data, and typed data also on its data type.
// Otherwise time goes only with time, and the component counts must be equal: a three-component
// compound is refused for a single number.
bool compatible(const AttributeDef& a, const AttributeDef& b)
{
    if (a.kind == AttrKind::Message || b.kind == AttrKind::Message)
        return a.kind == b.kind;
    if (a.kind == AttrKind::Typed || b.kind == AttrKind::Typed)
        return a.kind == b.kind && a.dataType == b.dataType;
    if (a.isTime() != b.isTime())
        return false;
    return a.components == b.components;
}

// Keeps the list ascending by serial, which the merge in connectionsOf relies on. A connection put
// back by undo with an old serial lands in the middle: 4 goes into 2, 5, 9 between 2 and 5.
void insertBySerial(std::vector<Connection*>& list, Connection* c)
{
    auto at = std::upper_bound(list.begin(), list.end(), c,
                               [](const Connection* x, const Connection* y) { return x->serial < y->serial; });
    list.insert(at, c);
}

}  // namespace

// Looks at the attributes alone, so it can answer without any node. Locks and connections already
// present depend on the node and are tested in connect. The resolved test comes first because it
// also rules out a null attribute, which the lines after it dereference.
MStatus DependencyGraph::checkConnectionPlugs(const PlugKey& srcKey, const PlugKey& dstKey)
{
    if (!resolved(srcKey) || !resolved(dstKey))
        return MStatus(MS::kInvalidParameter, "an array plug is connected through one of its elements");
    const AttributeDef& a = *srcKey.attr;
    const AttributeDef& b = *dstKey.attr;
    if (!a.connectable || !b.connectable)
        return MStatus(MS::kFailure, "attribute is not connectable");
    if (!a.readable)
        return MStatus(MS::kFailure, a.longName + " cannot be a connection source");
    if (!b.writable)
        return MStatus(MS::kFailure, b.longName + " cannot be a connection destination");
    if (!compatible(a, b))
        return MStatus(MS::kFailure, a.longName + " and " + b.longName + " have different types");
    return MS::kSuccess;
}

// Matches the exact key, so a connection into the compound parent is not found for a child;
// evaluate asks a second time with the parent's key. The first match is enough because connect
// refuses a destination that overlaps one already connected.
Connection* DependencyGraph::incomingAt(const NodeRecord& node, const PlugKey& key) const
{
    for (Connection* c : node.incoming)
        if (c->dstKey == key)
            return c;
    return nullptr;
}

// Records the first index under the storage owner with no indices, the same key that
// elementIndices looks up. A child of a compound array therefore registers the element of the
// compound.
void DependencyGraph::registerElement(NodeRecord& node, const PlugKey& key)
{
    const AttributeDef* owner = key.attr->storageOwner();
    if (owner->array && !key.indices.empty())
        node.elements[PlugKey{owner, {}}].insert(key.indices.front());
}

MStatus DependencyGraph::connect(const std::shared_ptr<NodeRecord>& src, const PlugKey& srcKey,
                                 const std::shared_ptr<NodeRecord>& dst, const PlugKey& dstKey, std::uint64_t serial,
                                 std::uint64_t* serialOut)
{
    if (!src || !dst || !src->isLive() || !dst->isLive())
        return MStatus(MS::kInvalidParameter, "both nodes of a connection must be in the scene");
    if (!srcKey.attr || !dstKey.attr || !src->hasAttribute(srcKey.attr) || !dst->hasAttribute(dstKey.attr))
        return MStatus(MS::kInvalidParameter, "a connection needs a plug of each node");
    if (!resolved(srcKey) || !resolved(dstKey))
        return MStatus(MS::kInvalidParameter, "an array plug is connected through one of its elements");
    if (src == dst && plugsOverlap(srcKey, dstKey))
        return MStatus(MS::kInvalidParameter, "a plug cannot be connected to itself");
    if (const MStatus st = checkConnectionPlugs(srcKey, dstKey); !st)
        return st;
    const AttributeDef& b = *dstKey.attr;
    if (isPlugLocked(*dst, dstKey))
        return MStatus(MS::kFailure, "the destination plug is locked");
    // A destination has one source at most, and overlap counts: when a compound is driven its
    // children cannot be connected as well, and the reverse.
    for (const Connection* c : dst->incoming)
        if (plugsOverlap(c->dstKey, dstKey))
            return MStatus(MS::kFailure, dst->name + "." + b.longName + " already has an incoming connection");

    Connection conn;
    conn.src = src;
    conn.srcKey = srcKey;
    conn.dst = dst;
    conn.dstKey = dstKey;
    conn.serial = serial ? serial : ++m_connectionSerial;
    // Keeps the counter at or above a serial given by the caller, so later new connections sort
    // after it. With the counter at 7, a given 12 raises it to 12 and the next new connection gets
    // 13.
    if (serial > m_connectionSerial)
        m_connectionSerial = serial;
    // Must come before insertConnection: emplace leaves an existing entry alone, so the node lists
    // would receive the pointer of the other connection a second time.
    if (m_connections.count(conn.serial))
        return MStatus(MS::kFailure, "a connection with this place exists");
    insertConnection(conn);
    if (m_journal) {
        UndoJournal::Step step{UndoJournal::Step::Kind::Connected, dst};
        step.connection = conn;
        m_journal->add(std::move(step));
    }
    if (serialOut)
        *serialOut = conn.serial;
    return MS::kSuccess;
}

void DependencyGraph::insertConnection(const Connection& conn)
{
    // The node lists may keep this address because entries of a std::map do not move when others
    // are added or erased.
    Connection* c = &m_connections.emplace(conn.serial, conn).first->second;
    insertBySerial(c->src->outgoing, c);
    insertBySerial(c->dst->incoming, c);
    registerElement(*c->src, c->srcKey);
    registerElement(*c->dst, c->dstKey);
    propagateDirty(*c->dst, c->dstKey);
}

MStatus DependencyGraph::disconnect(const std::shared_ptr<NodeRecord>& src, const PlugKey& srcKey,
                                    const std::shared_ptr<NodeRecord>& dst, const PlugKey& dstKey,
                                    std::uint64_t* serialOut)
{
    if (!src || !dst || !src->isLive() || !dst->isLive())
        return MStatus(MS::kInvalidParameter, "both nodes of a connection must be in the scene");
    // Both keys must match exactly; a connection of a child is not found through its compound. The
    // lock is tested only after a match, so unconnected plugs answer kNotFound even when locked.
    for (Connection* c : dst->incoming) {
        if (c->src == src && c->srcKey == srcKey && c->dstKey == dstKey) {
            if (isPlugLocked(*dst, dstKey))
                return MStatus(MS::kFailure, "the destination plug is locked");
            if (serialOut)
                *serialOut = c->serial;
            // The step copies the record, serial included, and has to do so before eraseConnection
            // destroys it.
            if (m_journal) {
                UndoJournal::Step step{UndoJournal::Step::Kind::Disconnected, dst};
                step.connection = *c;
                m_journal->add(std::move(step));
            }
            // This changes the list being looped over, so the method must return without taking
            // another step of the loop.
            eraseConnection(c);
            propagateDirty(*dst, dstKey);
            return MS::kSuccess;
        }
    }
    return MStatus(MS::kNotFound, "the plugs are not connected");
}

// Only unlinks and destroys; journal and dirtying are left to the caller. The lists go first
// because the end nodes are reached through c, which is gone once the map entry is erased.
void DependencyGraph::eraseConnection(Connection* c)
{
    auto drop = [c](std::vector<Connection*>& list) {
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    };
    drop(c->src->outgoing);
    drop(c->dst->incoming);
    const auto it = m_connections.find(c->serial);
    if (it != m_connections.end() && &it->second == c)
        m_connections.erase(it);
}

// The pointers returned lead into m_connections and are valid only until their connection is
// erased.
std::vector<const Connection*> DependencyGraph::connectionsOf(const NodeRecord& node, const PlugKey& key, bool asDst,
                                                              bool asSrc) const
{
    std::vector<const Connection*> out;
    // The node's two lists, each in connection order, merged.
    auto in = node.incoming.begin(), ine = node.incoming.end();
    auto outIt = node.outgoing.begin(), oute = node.outgoing.end();
    while (in != ine || outIt != oute) {
        const Connection* c = nullptr;
        // On equal serials the incoming list goes first and the same record is then skipped in the
        // outgoing one. Incoming 2, 5 and outgoing 3, 5 give 2, 3, 5.
        if (outIt == oute || (in != ine && (*in)->serial <= (*outIt)->serial)) {
            c = *in++;
            if (outIt != oute && *outIt == c)
                ++outIt;  // a connection between two plugs of this node
        } else {
            c = *outIt++;
        }
        if (asDst && c->dst.get() == &node && plugsOverlap(c->dstKey, key))
            out.push_back(c);
        else if (asSrc && c->src.get() == &node && plugsOverlap(c->srcKey, key))
            out.push_back(c);
    }
    return out;
}

// A lock covers the plug itself, its children when it is a compound, and its elements when it is
// an array. It does not work upwards: a locked child leaves its compound unlocked, and a locked
// element, having more indices than the array plug, leaves the array unlocked.
bool DependencyGraph::isPlugLocked(const NodeRecord& node, const PlugKey& key) const
{
    if (node.lockedPlugs.empty())
        return false;
    for (const PlugKey& locked : node.lockedPlugs)
        if (plugsOverlap(locked, key) && (locked.attr == key.attr || locked.attr == key.attr->parent) &&
            locked.indices.size() <= key.indices.size())
            return true;
    return false;
}

std::vector<unsigned int> DependencyGraph::elementIndices(const NodeRecord& node, const PlugKey& arrayKey) const
{
    const auto it = node.elements.find(PlugKey{arrayKey.attr->storageOwner(), {}});
    if (it == node.elements.end())
        return {};
    return std::vector<unsigned int>(it->second.begin(), it->second.end());
}

}  // namespace zykhost
