#pragma once

#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"

#include <memory>

class MPxNode;
class MPlugArray;
namespace zykhost {
class NodeRecord;
}

// Function set over a dependency node.
class MFnDependencyNode {
public:
    enum MAttrClass { kLocalDynamicAttr = 1, kNormalAttr = 2, kExtensionAttr = 3, kInvalidAttr = 4 };

    MFnDependencyNode() = default;
    explicit MFnDependencyNode(const MObject& node, MStatus* status = nullptr);
    virtual ~MFnDependencyNode() = default;

    MStatus setObject(const MObject& node);
    MObject object(MStatus* status = nullptr) const;

    // Creates a node of the type (by id or name) in the scene and attaches to it.
    MObject create(const MTypeId& typeId, const MString& name = MString(), MStatus* status = nullptr);
    MObject create(const MString& typeName, const MString& name = MString(), MStatus* status = nullptr);

    MTypeId typeId(MStatus* status = nullptr) const;
    MString typeName(MStatus* status = nullptr) const;
    MString name(MStatus* status = nullptr) const;
    // Renames the node; a name in use is made unique by a number. Returns the
    // name given. A locked node refuses.
    MString setName(const MString& name, bool createNamespace = false, MStatus* status = nullptr);
    MPlug findPlug(const MString& attributeName, bool wantNetworkedPlug = false, MStatus* status = nullptr) const;
    MPlug findPlug(const MObject& attribute, bool wantNetworkedPlug = false, MStatus* status = nullptr) const;
    MObject attribute(const MString& attributeName, MStatus* status = nullptr) const;
    unsigned int attributeCount(MStatus* status = nullptr) const;
    // Top-level attributes, static then dynamic.
    MObject attribute(unsigned int index, MStatus* status = nullptr) const;
    bool hasAttribute(const MString& name, MStatus* status = nullptr) const;
    MPxNode* userNode(MStatus* status = nullptr) const;
    bool isLocked(MStatus* status = nullptr) const;
    MStatus setLocked(bool locked);
    // Connections of every plug of the node, in connection order.
    MStatus getConnections(MPlugArray& plugs) const;

    // Adds an attribute to this node only (kLocalDynamicAttr).
    MStatus addAttribute(const MObject& attribute, MAttrClass type = kLocalDynamicAttr);
    MStatus removeAttribute(const MObject& attribute, MAttrClass type = kLocalDynamicAttr);

protected:
    std::shared_ptr<zykhost::NodeRecord> record(MStatus* status) const;
    std::shared_ptr<zykhost::NodeRecord> m_node;
};
