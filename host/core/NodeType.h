#pragma once

#include "host/MFn.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"
#include "host/core/AttributeDef.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

// Creator of a node or command: returns a new object on the heap.
using MCreatorFunction = void* (*)();
// Initializer of a node type: creates and adds its attributes.
using MInitializeFunction = MStatus (*)();

namespace zykhost {

// A registered node type: its names, kind, creator, and the static attributes
// and affects relations that its initializer declared.
class NodeType {
public:
    MString name;
    MTypeId id;
    int kind = 0;  // MPxNode::Type
    MString classification;
    MCreatorFunction creator = nullptr;
    MInitializeFunction initialize = nullptr;
    MFn::Type apiType = MFn::kPluginDependNode;
    const void* owner = nullptr;  // the plug-in that registered it; null for the host's own types

    // Top-level attributes in the order they were added (children hang below).
    std::vector<std::shared_ptr<AttributeDef>> attributes;
    // input -> outputs it affects, in declaration order.
    std::map<const AttributeDef*, std::vector<const AttributeDef*>> affects;
    // Attributes that are outputs of some affects relation: reading them runs compute.
    std::set<const AttributeDef*> computed;
    // DAG placement: attributes whose change moves the node's DAG descendants
    // (a transform's translate, rotate, scale, pivot), and attributes that
    // depend on where the node sits in the world (a mesh's worldMesh).
    // Changing a placement input dirties the world dependents of every
    // descendant.
    std::set<const AttributeDef*> placementInputs;
    std::set<const AttributeDef*> worldDependents;

    // Looks up a static attribute (or a child of one) by long or short name.
    const AttributeDef* findAttribute(const MString& name) const;
    bool owns(const AttributeDef* attr) const;
};

// All node types known to the process. Registering runs the type's
// initializer with the type as the target of MPxNode::addAttribute and
// MPxNode::attributeAffects.
class NodeTypeRegistry {
public:
    // Fails with kFailure when the name or the id is taken, kInvalidParameter
    // for an empty name or a missing creator, or with the initializer's status.
    MStatus add(const std::shared_ptr<NodeType>& type);
    MStatus remove(const MTypeId& id);
    std::shared_ptr<NodeType> find(const MTypeId& id) const;
    std::shared_ptr<NodeType> find(const MString& name) const;
    const std::vector<std::shared_ptr<NodeType>>& all() const { return m_types; }
    // Removes every type registered by `owner`; returns their names.
    std::vector<MString> removeOwnedBy(const void* owner);
    // Removes all types that a plug-in registered.
    void removePluginTypes();

    NodeType* initializing() const { return m_initializing; }
    MStatus addAttribute(const MObject& attr);
    MStatus attributeAffects(const MObject& in, const MObject& out);

private:
    std::vector<std::shared_ptr<NodeType>> m_types;
    NodeType* m_initializing = nullptr;
};

}  // namespace zykhost
