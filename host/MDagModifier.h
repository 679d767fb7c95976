#pragma once

#include "host/MDGModifier.h"

namespace zykhost {
class NodeType;
}

// A graph modifier that also makes DAG nodes. createNode with a parent puts
// the node below it; a shape or locator type without a parent gets a new
// transform, and the transform is returned. Undo takes out everything the
// modifier made (a transform together with its shape).
class MDagModifier : public MDGModifier {
public:
    MDagModifier() = default;

    MObject createNode(const MTypeId& typeId, const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
    MObject createNode(const MString& typeName, const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
    // Queued: parents `node` below `newParent` (null: the world) at doIt.
    MStatus reparentNode(const MObject& node, const MObject& newParent = MObject::kNullObj);

    MStatus doIt();
    MStatus undoIt();

private:
    MObject create(const std::shared_ptr<zykhost::NodeType>& type, const MObject& parent, MStatus* status);

    struct Reparent {
        std::shared_ptr<zykhost::NodeRecord> node, newParent;
        std::vector<std::shared_ptr<zykhost::NodeRecord>> oldParents;
        bool done = false;
    };
    std::vector<Reparent> m_reparents;
};
