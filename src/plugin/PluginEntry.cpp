// The library's entry points: the host calls initializePlugin once after
// loading the library and uninitializePlugin before unloading it. Between the
// two, the node types, commands, the selection context and the message
// callbacks of the line's tables (LineTraits.h) exist in the host.
//
// Every registration step checks its status; the first failing one prints the
// plug-in's failure report. A failed start-up then takes back everything it
// had registered and installed, so that the host is left as it was (besides
// the user-interface script it sourced), and returns the failing status.

#include "host/MDGMessage.h"
#include "host/MEventMessage.h"
#include "host/MFnPlugin.h"
#include "host/MGlobal.h"
#include "host/MMessage.h"
#include "host/MSceneMessage.h"
#include "src/plugin/FailureReport.h"
#include "src/plugin/LineTraits.h"
#include "src/plugin/SceneCallbacks.h"

#include <vector>

extern "C" const char MApiVersion[] = ZYK_LINE_API_VERSION;

namespace {

MCallbackId g_lineCallbackIds[zykline::kCallbackCount] = {};

MCallbackId installLineCallback(int row)
{
    const zykline::CallbackRow& c = zykline::kCallbacks[row];
    switch (c.kind) {
    case zykline::CallbackKind::NodeRemoved: return MDGMessage::addNodeRemovedCallback(c.nodeHandler, c.filter);
    case zykline::CallbackKind::NodeAdded: return MDGMessage::addNodeAddedCallback(c.nodeHandler, c.filter);
    case zykline::CallbackKind::Event: return MEventMessage::addEventCallback(c.filter, c.basicHandler);
    case zykline::CallbackKind::Scene:
        return MSceneMessage::addCallback(static_cast<MSceneMessage::Message>(c.message), c.basicHandler);
    }
    return 0;
}

void removeLineCallback(int row)
{
    if (g_lineCallbackIds[row] != 0)
        MMessage::removeCallback(g_lineCallbackIds[row]);
    g_lineCallbackIds[row] = 0;
}

// What one start-up has registered and installed so far, taken back in
// reverse order when a later step fails.
class StartupLedger {
public:
    explicit StartupLedger(MFnPlugin& plugin) : m_plugin(plugin) {}

    void nodeRegistered(int row) { m_nodes.push_back(row); }
    void commandRegistered(int row) { m_commands.push_back(row); }
    void callbackInstalled(int row)
    {
        g_lineCallbackIds[row] = installLineCallback(row);
        m_callbacks.push_back(row);
    }

    // Prints the failure report of the step, undoes the start-up so far and
    // returns the step's status.
    MStatus fail(const MStatus& status, const char* step)
    {
        reportFailure(status, step);
        for (auto it = m_callbacks.rbegin(); it != m_callbacks.rend(); ++it)
            removeLineCallback(*it);
        for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
            const zykline::CommandRow& c = zykline::kCommands[*it];
            if (c.context)
                m_plugin.deregisterContextCommand(c.name);
            else
                m_plugin.deregisterCommand(c.name);
        }
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            m_plugin.deregisterNode(*zykline::kNodeTypes[*it].id);
        return status;
    }

private:
    MFnPlugin& m_plugin;
    std::vector<int> m_nodes, m_commands, m_callbacks;
};

MStatus registerLineNode(MFnPlugin& plugin, int row)
{
    const zykline::NodeTypeRow& n = zykline::kNodeTypes[row];
    if (!n.classification)
        return plugin.registerNode(n.name, *n.id, n.creator, n.initialize, n.kind);
    const MString classification(n.classification);
    return plugin.registerNode(n.name, *n.id, n.creator, n.initialize, n.kind, &classification);
}

}  // namespace

extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, zykline::kVendor, zykline::kVersion, zykline::kRequiredApiVersion);
    StartupLedger ledger(plugin);
    constexpr int nodeCount = static_cast<int>(sizeof zykline::kNodeTypes / sizeof zykline::kNodeTypes[0]);
    constexpr int commandCount = static_cast<int>(sizeof zykline::kCommands / sizeof zykline::kCommands[0]);

    MStatus st = registerLineNode(plugin, 0);
    if (!st)
        return ledger.fail(st, zykline::kNodeTypes[0].registerText);
    ledger.nodeRegistered(0);
    MGlobal::executeCommand(zykline::kSourceUiScript);
    readMainWindowState();

    for (int row = 1; row < nodeCount; ++row) {
        st = registerLineNode(plugin, row);
        if (row == zykline::kNodeRowBeforeShapeCallback)
            ledger.callbackInstalled(0);
        if (!st)
            return ledger.fail(st, zykline::kNodeTypes[row].registerText);
        ledger.nodeRegistered(row);
    }
    for (int row = 0; row < commandCount; ++row) {
        const zykline::CommandRow& c = zykline::kCommands[row];
        st = c.context ? plugin.registerContextCommand(c.name, c.creator)
                       : plugin.registerCommand(c.name, c.creator, c.syntax);
        if (!st)
            return ledger.fail(st, c.registerText);
        ledger.commandRegistered(row);
    }
    for (int row = 1; row < zykline::kCallbackCount; ++row)
        ledger.callbackInstalled(row);

    for (const char* command : zykline::kStartupCommands)
        MGlobal::executeCommand(command);
    return st;
}

extern "C" MStatus uninitializePlugin(MObject obj)
{
    if (obj.isNull())
        return MS::kFailure;
    MGlobal::executeCommand(zykline::kShutdownCommand);
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");

    MStatus st = plugin.deregisterNode(*zykline::kNodeTypes[0].id);
    if (!st)
        return reportFailure(st, zykline::kNodeTypes[0].deregisterText);
    for (int row : zykline::kCallbackRemovalOrder)
        removeLineCallback(row);

    for (const zykline::CommandRow& c : zykline::kCommands)
        if (c.context) {
            st = plugin.deregisterContextCommand(c.name);
            if (!st)
                return reportFailure(st, c.deregisterText);
        }
    for (int row : zykline::kCommandDeregistrationOrder) {
        st = plugin.deregisterCommand(zykline::kCommands[row].name);
        if (!st)
            return reportFailure(st, zykline::kCommands[row].deregisterText);
    }
    for (int row : zykline::kNodeDeregistrationOrder) {
        st = plugin.deregisterNode(*zykline::kNodeTypes[row].id);
        if (!st)
            return reportFailure(st, zykline::kNodeTypes[row].deregisterText);
    }
    return st;
}
