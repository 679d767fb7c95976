#pragma once

#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"
#include "host/core/CommandRegistry.h"
#include "host/core/NodeType.h"

#include <memory>

namespace zykhost {
class PluginRecord;
}

// Function set over the plug-in object given to initializePlugin and
// uninitializePlugin: the plug-in's identity and its registrations. A name
// or id that another registration holds fails with kFailure and leaves the
// earlier registration in place.
class MFnPlugin {
public:
    MFnPlugin() = default;
    explicit MFnPlugin(const MObject& plugin, const char* vendor = "Unknown", const char* version = "Unknown",
                       const char* requiredApiVersion = "Any", MStatus* status = nullptr);

    MString vendor(MStatus* status = nullptr) const;
    MString version(MStatus* status = nullptr) const;
    MString apiVersion(MStatus* status = nullptr) const;
    MString name(MStatus* status = nullptr) const;
    MString loadPath(MStatus* status = nullptr) const;

    // Registers a node type; the initializer runs now and its failure fails
    // the registration. The classification is stored with the type.
    MStatus registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creator,
                         MInitializeFunction initialize, MPxNode::Type type = MPxNode::kDependNode,
                         const MString* classification = nullptr);
    MStatus deregisterNode(const MTypeId& typeId);
    MStatus registerCommand(const MString& commandName, MCreatorFunction creator,
                            MCreateSyntaxFunction createSyntax = nullptr);
    MStatus deregisterCommand(const MString& commandName);
    MStatus registerContextCommand(const MString& commandName, MCreatorFunction creator);
    MStatus deregisterContextCommand(const MString& commandName);

private:
    std::shared_ptr<zykhost::PluginRecord> m_plugin;
};
