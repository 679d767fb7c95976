#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MTime.h"
#include "host/core/NodeRecord.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class MPlug;

namespace zykhost {

class UndoJournal;

// Values computed for a read at another time (an MDGContext that is not the
// normal one). They live only for that read; the normal store is untouched.
struct EvalContext {
    MTime time;
    std::map<std::pair<const NodeRecord*, PlugKey>, Value> values;
    std::set<std::pair<const NodeRecord*, PlugKey>> computed;
};

// The dependency graph of the scene: nodes in creation order, the name table,
// the connections in connection order, and evaluation.
//
// Names are unique in the scene and follow the rules of core/NodeNames.h;
// they are indexed, so looking a node up by name and making a new unique
// name take constant time.
//
// Evaluation pulls: reading a plug that is the destination of a connection
// reads the source; reading a dirty computed plug calls the node's compute.
// Setting a plug (MPlug::setValue), connecting and disconnecting dirty
// everything downstream through affects relations and connections, even
// when the value does not change. Writes through a data block store the value
// and dirty nothing.
class DependencyGraph {
public:
    DependencyGraph() = default;
    DependencyGraph(const DependencyGraph&) = delete;
    DependencyGraph& operator=(const DependencyGraph&) = delete;

    // --- nodes ------------------------------------------------------------
    // Makes a node of the type: creator, record, name (`name`, or the type
    // name followed by a number, made unique), DAG parent when given,
    // postConstructor, then the node-added message. A name that breaks the
    // naming rules is refused before anything is made.
    std::shared_ptr<NodeRecord> createNode(const std::shared_ptr<NodeType>& type, const MString& name,
                                           const std::shared_ptr<NodeRecord>& parent, MStatus* status);

    enum class Removal { Destroy, Detach };
    // Removes a node and its DAG descendants (children first). Per node:
    // node-removed messages (connections still in place), connections broken,
    // unlinked from the DAG and the name table, then destroyed (or, with
    // Detach, kept for a modifier's undo). A locked node (or descendant)
    // refuses unless `ignoreLocks`.
    MStatus removeNode(const std::shared_ptr<NodeRecord>& node, Removal how, bool ignoreLocks,
                       std::vector<std::shared_ptr<NodeRecord>>* removed = nullptr);
    // Puts a detached node back: name (made unique if taken meanwhile), DAG
    // parents (at its former place among their children), its broken
    // connections whose other end is in the scene (at their former place in
    // the connection order), then node-added.
    MStatus reinsertNode(const std::shared_ptr<NodeRecord>& node);
    // Destroys a node that is detached (no-op otherwise).
    void destroyDetached(const std::shared_ptr<NodeRecord>& node);
    // Destroys the detached nodes of the types a plug-in registered.
    void destroyDetachedOwnedBy(const void* owner);

    // Refuses names that break the naming rules, and locked nodes.
    MStatus rename(NodeRecord& node, const MString& wanted, MString* result);
    std::shared_ptr<NodeRecord> findNode(const MString& name) const;
    // The nodes of the scene in creation order.
    const std::vector<std::shared_ptr<NodeRecord>>& nodes() const;
    size_t nodeCount() const { return m_byName.size(); }

    // Removes every node, locks ignored; survives nodes deleted from inside
    // other nodes' destructors and removal callbacks.
    void clear();
    // Host exit: forgets every node without running any destructor.
    void abandonAll();

    // Parents `child` under `parent`, at `index` among its children (at the
    // end when the index is past it).
    MStatus addChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child,
                     size_t index = SIZE_MAX);
    // Takes `child` from below `parent` (nothing else changes).
    MStatus removeChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child);
    void setNodeLocked(NodeRecord& node, bool locked);
    void setPlugLocked(NodeRecord& node, const PlugKey& key, bool locked);

    // --- undo -------------------------------------------------------------
    // While a journal is set, every edit of the scene made through this
    // class (nodes made, removed and renamed, connections, values set
    // through plugs, DAG links, locks) is written into it; removed nodes
    // are then kept (detached) so that the journal can put them back.
    UndoJournal* setJournal(UndoJournal* journal);
    UndoJournal* journal() const { return m_journal; }

    // --- connections --------------------------------------------------------
    // Whether the attributes alone allow a connection from `srcKey` to
    // `dstKey` (both plugs resolved, connectable, a readable source, a
    // writable destination, matching types); the reason when they do not.
    static MStatus checkConnectionPlugs(const PlugKey& srcKey, const PlugKey& dstKey);
    // serial 0: a new connection at the end of the order; otherwise the
    // connection takes that serial (undo puts connections back in place).
    MStatus connect(const std::shared_ptr<NodeRecord>& src, const PlugKey& srcKey,
                    const std::shared_ptr<NodeRecord>& dst, const PlugKey& dstKey, std::uint64_t serial = 0,
                    std::uint64_t* serialOut = nullptr);
    MStatus disconnect(const std::shared_ptr<NodeRecord>& src, const PlugKey& srcKey,
                       const std::shared_ptr<NodeRecord>& dst, const PlugKey& dstKey,
                       std::uint64_t* serialOut = nullptr);
    // Connections of a plug: where it (or, for an array plug, one of its
    // elements; for a compound, one of its children) is the destination
    // and/or the source, in connection order.
    std::vector<const Connection*> connectionsOf(const NodeRecord& node, const PlugKey& key, bool asDst,
                                                 bool asSrc) const;
    // Every connection of the scene by serial number (connection order).
    const std::map<std::uint64_t, Connection>& connections() const { return m_connections; }

    // --- values -------------------------------------------------------------
    // Reads a plug in the normal context (ctx null) or another one. A chain
    // of connections is followed without recursion; a plug on a cycle of
    // connections answers its stored value, with a warning.
    Value evaluate(NodeRecord& node, const PlugKey& key, EvalContext* ctx);
    // MPlug::setValue: refuses locked plugs and unresolved array plugs,
    // clamps to min/max, stores, then dirties the dependents.
    MStatus setPlugValue(NodeRecord& node, const PlugKey& key, const Value& value);
    // The storage slot of a data-block handle (created with the default).
    Value* dataSlot(NodeRecord& node, const PlugKey& storageKey, EvalContext* ctx);
    // The value held in the store (no evaluation).
    Value storedValue(const NodeRecord& node, const PlugKey& key, const EvalContext* ctx) const;
    // Writes a value straight into the store (no dirt): data-block writes.
    void storeValue(NodeRecord& node, const PlugKey& key, const Value& value, EvalContext* ctx);
    void setClean(NodeRecord& node, const PlugKey& key, EvalContext* ctx);
    void propagateDirty(NodeRecord& node, const PlugKey& key);
    bool isPlugLocked(const NodeRecord& node, const PlugKey& key) const;
    // Existing logical indices of an array plug, ascending.
    std::vector<unsigned int> elementIndices(const NodeRecord& node, const PlugKey& arrayKey) const;

private:
    friend class UndoJournal;

    void removeOne(const std::shared_ptr<NodeRecord>& node, Removal how);
    void destroy(const std::shared_ptr<NodeRecord>& node);
    void collectDescendants(const std::shared_ptr<NodeRecord>& node, std::vector<std::shared_ptr<NodeRecord>>& out);
    MString uniqueName(const MString& wanted, const NodeRecord* self);
    // The name table: a name taken, and a name given up (the next unique
    // name of its stem may use its number again).
    void takeName(NodeRecord& node);
    void releaseName(const NodeRecord& node);
    void linkChild(const std::shared_ptr<NodeRecord>& parent, const std::shared_ptr<NodeRecord>& child, size_t index);
    void insertInOrder(const std::shared_ptr<NodeRecord>& node);
    void renameForUndo(NodeRecord& node, const MString& name);
    void restoreStored(NodeRecord& node, const PlugKey& storageKey, bool present, const Value& value);
    void eraseConnection(Connection* c);
    // Puts a connection in place (its serial free, its ends checked).
    void insertConnection(const Connection& conn);
    void registerElement(NodeRecord& node, const PlugKey& key);
    Connection* incomingAt(const NodeRecord& node, const PlugKey& key) const;
    void runCompute(NodeRecord& node, const PlugKey& key, EvalContext* ctx);
    // Reads a plug that is not the destination of a connection: its children's
    // sources, its compute when dirty, its stored value.
    Value evaluateAt(NodeRecord& node, const PlugKey& key, EvalContext* ctx);
    // Marks the world dependents of every DAG descendant of `node` dirty and
    // queues them for further propagation.
    void dirtyWorldDependentsBelow(NodeRecord& node, std::deque<std::pair<std::shared_ptr<NodeRecord>, PlugKey>>& work);

    // In creation (serial) order. Removed nodes stay until the next read of
    // the list, which drops them all at once.
    mutable std::vector<std::shared_ptr<NodeRecord>> m_nodes;
    mutable size_t m_removedInList = 0;
    std::unordered_map<std::string, NodeRecord*> m_byName;
    // Per name stem ("pCube"): the smallest number that may be free.
    std::unordered_map<std::string, unsigned long> m_freeNumber;
    std::vector<std::shared_ptr<NodeRecord>> m_detached;
    std::map<std::uint64_t, Connection> m_connections;
    UndoJournal* m_journal = nullptr;
    bool m_clearing = false;
    std::uint64_t m_nodeSerial = 0;
    std::uint64_t m_connectionSerial = 0;
    std::set<std::tuple<const NodeRecord*, PlugKey, const EvalContext*>> m_computing;
};

}  // namespace zykhost
