#pragma once

#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"
#include "host/core/AttributeDef.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zykhost {
class NodeRecord;
}

// A batch of graph edits, done by doIt() and reverted by undoIt().
//
// - createNode makes the node at once (live, named, node-added sent) and
//   returns it; undo takes it out of the scene (node-removed sent) and redo
//   puts it back (node-added again).
// - renameNode, connect, disconnect and deleteNode are queued and run by
//   doIt in order; doIt stops at the first failing edit and returns its
//   status (earlier edits stay done). A second doIt after undoIt redoes.
// - deleteNode removes the node (and its DAG children) at doIt, sending
//   node-removed; undo puts them back with their names and connections at
//   their former places in the connection order.
// - Nodes taken out by a modifier are kept alive for its undo and destroyed
//   when the modifier is destroyed (or the scene cleared).
class MDGModifier {
public:
    MDGModifier() = default;
    virtual ~MDGModifier();
    MDGModifier(const MDGModifier&) = delete;
    MDGModifier& operator=(const MDGModifier&) = delete;

    MObject createNode(const MTypeId& typeId, MStatus* status = nullptr);
    MObject createNode(const MString& typeName, MStatus* status = nullptr);
    MStatus renameNode(const MObject& node, const MString& newName);
    MStatus connect(const MPlug& source, const MPlug& destination);
    MStatus connect(const MObject& sourceNode, const MObject& sourceAttr, const MObject& destNode,
                    const MObject& destAttr);
    MStatus disconnect(const MPlug& source, const MPlug& destination);
    MStatus disconnect(const MObject& sourceNode, const MObject& sourceAttr, const MObject& destNode,
                       const MObject& destAttr);
    MStatus deleteNode(const MObject& node);

    MStatus doIt();
    MStatus undoIt();

protected:
    struct Op {
        enum class Kind { Create, Rename, Connect, Disconnect, Delete };
        Kind kind;
        std::shared_ptr<zykhost::NodeRecord> node;
        MString newName, oldName;
        std::shared_ptr<zykhost::NodeRecord> src, dst;
        zykhost::PlugKey srcKey, dstKey;
        std::uint64_t serial = 0;
        std::vector<std::shared_ptr<zykhost::NodeRecord>> removed;
        bool done = false;
    };
    // Records a node made by createNode (also used by the DAG modifier).
    MObject adoptCreated(const std::shared_ptr<zykhost::NodeRecord>& node);
    MStatus run(Op& op);
    MStatus revert(Op& op);

    std::vector<Op> m_ops;
};
