#pragma once

#include "host/MObject.h"
#include "host/MString.h"
#include "host/core/AttributeDef.h"
#include "host/core/NodeType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class MPxNode;

namespace zykhost {

class NodeRecord;

// One connection from a source plug to a destination plug. Serial numbers
// give the scene's connection order.
struct Connection {
    std::shared_ptr<NodeRecord> src;
    PlugKey srcKey;
    std::shared_ptr<NodeRecord> dst;
    PlugKey dstKey;
    std::uint64_t serial = 0;
};

// The scene's record of one node: its type, its user object, name, lock,
// value store, dirty state, connections and DAG links.
class NodeRecord : public HostObject, public std::enable_shared_from_this<NodeRecord> {
public:
    // Live: in the scene. Detached: removed but kept alive by a modifier for
    // undo. Destroyed: the user object is gone; handles read as null.
    enum class State { Live, Detached, Destroyed };

    ~NodeRecord() override;

    MFn::Type apiType() const override { return type ? type->apiType : MFn::kDependencyNode; }
    bool isAlive() const override { return state != State::Destroyed; }
    bool isLive() const { return state == State::Live; }
    MObject handle() { return MObject(shared_from_this()); }

    // Static attributes first, then dynamic ones; children by their names too.
    const AttributeDef* findAttribute(const MString& name) const;
    bool hasAttribute(const AttributeDef* attr) const;
    bool isComputed(const AttributeDef* attr) const;
    bool isDirty(const PlugKey& key) const;
    void markDirty(const AttributeDef* attr);
    void setClean(const PlugKey& key);

    std::shared_ptr<NodeType> type;
    MPxNode* user = nullptr;  // owned; deleted when the node is destroyed
    MString name;
    State state = State::Live;
    bool locked = false;
    std::uint64_t serial = 0;
    std::vector<std::shared_ptr<AttributeDef>> dynamicAttributes;

    std::map<PlugKey, Value> store;
    // Existing logical indices of each array plug, keyed by the array's
    // storage key (the array attribute and the indices above it).
    std::map<PlugKey, std::set<unsigned int>> elements;
    std::set<const AttributeDef*> dirty;
    std::set<PlugKey> cleanElements;
    std::set<PlugKey> lockedPlugs;

    std::vector<Connection*> incoming;  // in connection order
    std::vector<Connection*> outgoing;  // in connection order

    // DAG links (parents: several for instanced nodes), in child order.
    std::vector<std::weak_ptr<NodeRecord>> dagParents;
    std::vector<std::weak_ptr<NodeRecord>> dagChildren;

    // Removal bookkeeping: computes running on this node (its destruction
    // waits for them), a removal in progress, and what a detached node needs
    // to be put back.
    int busy = 0;
    bool destroyPending = false;
    bool removing = false;
    std::vector<Connection> brokenConnections;
    std::vector<std::weak_ptr<NodeRecord>> formerParents;
    std::vector<size_t> formerIndices;  // its place among each former parent's children
};

}  // namespace zykhost
