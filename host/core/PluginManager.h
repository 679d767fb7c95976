#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <memory>
#include <vector>

namespace zykhost {

// A loaded plug-in: its library and the identity it gave through MFnPlugin.
class PluginRecord : public HostObject {
public:
    using EntryFunction = MStatus (*)(MObject);
    MFn::Type apiType() const override { return MFn::kPlugin; }

    MString name;
    MString path;
    MString vendor = "Unknown";
    MString version = "Unknown";
    MString requiredApiVersion = "Any";
    MString apiVersion;      // the library's exported MApiVersion
    int numbering = 201400;  // the API numbering it asks for (core/ApiNumbering.h)
    void* handle = nullptr;  // dlopen handle; null for a plug-in object made in process
    const void* codeBegin = nullptr;
    const void* codeEnd = nullptr;
    EntryFunction initialize = nullptr;
    EntryFunction uninitialize = nullptr;
};

// Loads plug-in libraries with dlopen and calls their entry points
// (initializePlugin, uninitializePlugin; both take the plug-in object), and
// reads their exported "MApiVersion" text.
class PluginManager {
public:
    // Loads and initialises a plug-in; its name is the file name without
    // directory and extension. From then on the host answers in the
    // numbering of the plug-in's MApiVersion (core/ApiNumbering.h). Fails
    // (library closed, nothing left behind) when the file cannot be opened,
    // lacks an entry point or MApiVersion, a plug-in of that name or of
    // another API numbering is loaded, or initializePlugin fails: then every
    // node type, command and callback it registered is removed.
    MObject load(const MString& path, MStatus* status);
    // Calls uninitializePlugin and closes the library. Refused while nodes
    // of its types exist, a tool made by one of its context commands exists
    // (ToolContexts::remove deletes tools) or a manipulator container of
    // its types is shown (Manipulators::hide). What the plug-in left registered is removed, with
    // a warning per item. When uninitializePlugin fails the plug-in stays.
    MStatus unload(const MString& name);
    // A plug-in object for calling entry points linked into the program
    // (tests of an entry point's failure paths); no library behind it. Its
    // API version is that of the calling code's build.
    MObject createInProcess(const MString& name, int apiVersion = ZYK_HOST_API_VERSION);
    // Removes what an in-process plug-in object left registered.
    void releaseInProcess(const MObject& plugin);

    MObject find(const MString& name) const;
    std::vector<MObject> loaded() const;
    // Unloads every plug-in; with `force`, the plug-ins' tools and
    // manipulators are dropped first, and failures and nodes in use do not
    // stop it (nodes must already be gone).
    void unloadAll(bool force);

private:
    void removeLeftovers(PluginRecord& plugin, bool warn);
    // Refuses a plug-in whose API numbering differs from the loaded ones'.
    MStatus checkNumbering(const MString& name, int apiVersion) const;
    // The numbering of the loaded plug-ins (the newer one when none is).
    void settleNumbering();
    bool inUse(const PluginRecord& plugin) const;

    std::vector<std::shared_ptr<PluginRecord>> m_plugins;
};

}  // namespace zykhost
