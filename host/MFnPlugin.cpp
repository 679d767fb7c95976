/*
 * Reads and updates the record of one plug-in and enters its node types and commands in the
 * scene's shared registries. The constructor resolves the plug-in object to a PluginRecord that
 * the other methods work on; without one they report kNoPlugin and touch no registry.
 * Registrations carry the record's address as their owner, and the deregister methods compare that
 * address before they remove an entry, so one plug-in does not remove what another has registered.
 */
#include "host/MFnPlugin.h"

#include "host/core/HostScene.h"

using zykhost::HostScene;
using zykhost::PluginRecord;

namespace {
const MStatus kNoPlugin(MS::kInvalidParameter, "no plug-in object");

// Kinds without a case of their own count as kPluginDependNode, so a kind that needs a different
// API type must get a case here.
MFn::Type apiTypeOf(MPxNode::Type kind)
{
    switch (kind) {
    case MPxNode::kLocatorNode: return MFn::kPluginLocatorNode;
    case MPxNode::kManipContainer: return MFn::kPluginManipContainer;
    default: return MFn::kPluginDependNode;
    }
}
}  // namespace

MFnPlugin::MFnPlugin(const MObject& plugin, const char* vendor, const char* version, const char* requiredApiVersion,
                     MStatus* status)
{
    // If the object does not resolve to a plug-in record, m_plugin stays null and every later call
    // on this function set fails with kNoPlugin.
    m_plugin = plugin.as<PluginRecord>();
    if (!m_plugin) {
        setStatus(status, kNoPlugin);
        return;
    }
    // The placeholders ("Unknown", as given at unload or by default) keep
    // what the plug-in said when it loaded.
    if (vendor && MString(vendor) != "Unknown")
        m_plugin->vendor = vendor;
    if (version && MString(version) != "Unknown")
        m_plugin->version = version;
    if (requiredApiVersion)
        m_plugin->requiredApiVersion = requiredApiVersion;
    setStatus(status, MS::kSuccess);
}

MString MFnPlugin::vendor(MStatus* status) const
{
    // The status is written in both cases, so a caller can tell an empty vendor from a missing
    // record, which also gives an empty string. The getters below work the same way.
    setStatus(status, m_plugin ? MStatus() : kNoPlugin);
    return m_plugin ? m_plugin->vendor : MString();
}

MString MFnPlugin::version(MStatus* status) const
{
    setStatus(status, m_plugin ? MStatus() : kNoPlugin);
    return m_plugin ? m_plugin->version : MString();
}

MString MFnPlugin::apiVersion(MStatus* status) const
{
    setStatus(status, m_plugin ? MStatus() : kNoPlugin);
    return m_plugin ? m_plugin->apiVersion : MString();
}

MString MFnPlugin::name(MStatus* status) const
{
    setStatus(status, m_plugin ? MStatus() : kNoPlugin);
    return m_plugin ? m_plugin->name : MString();
}

MString MFnPlugin::loadPath(MStatus* status) const
{
    setStatus(status, m_plugin ? MStatus() : kNoPlugin);
    return m_plugin ? m_plugin->path : MString();
}

MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creator,
                                MInitializeFunction initialize, MPxNode::Type type, const MString* classification)
{
    if (!m_plugin)
        return kNoPlugin;
    auto t = std::make_shared<zykhost::NodeType>();
    t->name = typeName;
    t->id = typeId;
    t->kind = type;
    // A null classification is stored as an empty string.
    t->classification = classification ? *classification : MString();
    t->creator = creator;
    t->initialize = initialize;
    t->apiType = apiTypeOf(type);
    // The owner is a bare address for deregisterNode() to compare; it does not keep the record
    // alive.
    t->owner = m_plugin.get();
    return HostScene::instance().types().add(t);
}

MStatus MFnPlugin::deregisterNode(const MTypeId& typeId)
{
    if (!m_plugin)
        return kNoPlugin;
    auto& types = HostScene::instance().types();
    // The type is fetched first because its owner has to be checked; an unknown id fails before
    // remove() is reached.
    auto t = types.find(typeId);
    if (!t)
        return MStatus(MS::kFailure, "no node type with this id is registered");
    if (t->owner != m_plugin.get())
        return MStatus(MS::kFailure, "node type " + t->name + " belongs to another plug-in");
    return types.remove(typeId);
}

MStatus MFnPlugin::registerCommand(const MString& commandName, MCreatorFunction creator,
                                   MCreateSyntaxFunction createSyntax)
{
    if (!m_plugin)
        return kNoPlugin;
    // The last field is false for a plain command and true for a context command; find() and
    // remove() are given the same flag.
    return HostScene::instance().commands().add({commandName, creator, createSyntax, m_plugin.get(), false});
}

MStatus MFnPlugin::deregisterCommand(const MString& commandName)
{
    if (!m_plugin)
        return kNoPlugin;
    auto& commands = HostScene::instance().commands();
    // A name that is not found skips the owner check, and the status of remove() becomes the
    // answer.
    const auto* e = commands.find(commandName, false);
    if (e && e->owner != m_plugin.get())
        return MStatus(MS::kFailure, "command " + commandName + " belongs to another plug-in");
    return commands.remove(commandName, false);
}

MStatus MFnPlugin::registerContextCommand(const MString& commandName, MCreatorFunction creator)
{
    if (!m_plugin)
        return kNoPlugin;
    return HostScene::instance().commands().add({commandName, creator, nullptr, m_plugin.get(), true});
}

MStatus MFnPlugin::deregisterContextCommand(const MString& commandName)
{
    if (!m_plugin)
        return kNoPlugin;
    auto& commands = HostScene::instance().commands();
    const auto* e = commands.find(commandName, true);
    if (e && e->owner != m_plugin.get())
        return MStatus(MS::kFailure, "context command " + commandName + " belongs to another plug-in");
    return commands.remove(commandName, true);
}
