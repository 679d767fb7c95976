/*
 * Loads plug-in libraries, runs their entry points and takes them down again. The list of loaded
 * records is the shared state: name lookups search it and the host's API numbering is derived from
 * it, so each removal from the list is followed by settling the numbering. A record's address
 * marks ownership of node types, commands, tools and manipulators, while callbacks are matched by
 * the library's address range. Teardown keeps one order: registrations are removed while the
 * library is still open, and it is closed last.
 */
#include "host/core/PluginManager.h"

#include "host/core/ApiNumbering.h"
#include "host/core/HostScene.h"
#include "host/core/Manipulators.h"
#include "host/core/ToolContexts.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>

namespace zykhost {

namespace {

// Cuts at the first dot, not the last: "/p/tool.1.so" gives "tool". A file name that starts with a
// dot is kept whole.
MString baseName(const MString& path)
{
    std::string p = path.str();
    const auto slash = p.find_last_of('/');
    if (slash != std::string::npos)
        p = p.substr(slash + 1);
    const auto dot = p.find('.');
    if (dot != std::string::npos && dot > 0)
        p = p.substr(0, dot);
    return MString(p);
}

// Address range of the loaded segments of the library that holds `symbol`.
struct Range {
    uintptr_t base = 0;
    // Begin starts at the maximum and end at 0, so the first segment sets both, and a range that
    // no segment touched fails the end > begin test.
    uintptr_t begin = UINTPTR_MAX;
    uintptr_t end = 0;
};

// Callback of dl_iterate_phdr: 0 moves on to the next loaded object, 1 stops the walk once the one
// with the wanted base address has been measured.
int segmentRange(struct dl_phdr_info* info, size_t, void* data)
{
    auto* r = static_cast<Range*>(data);
    if (info->dlpi_addr != r->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // p_vaddr is relative to the load address. The memory size, not the file size, is used so
        // that zero-filled data counts too. Segments at 0x0-0x1000 and 0x2000-0x2800 give one
        // range of 0x2800 bytes, the gap included.
        r->begin = std::min<uintptr_t>(r->begin, info->dlpi_addr + ph.p_vaddr);
        r->end = std::max<uintptr_t>(r->end, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    }
    return 1;
}

// Leaves begin and end untouched when the range cannot be found; they then stay null in a new
// record, and removeLeftovers skips the callbacks.
void codeRange(void* handle, const void*& begin, const void*& end)
{
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    Range r;
    r.base = map->l_addr;
    dl_iterate_phdr(segmentRange, &r);
    if (r.end > r.begin) {
        begin = reinterpret_cast<const void*>(r.begin);
        end = reinterpret_cast<const void*>(r.end);
    }
}

}  // namespace

// Compares owner addresses, not type names, and looks only at the nodes the graph lists.
bool PluginManager::inUse(const PluginRecord& plugin) const
{
    HostScene& scene = HostScene::instance();
    for (const auto& n : scene.graph().nodes())
        if (n->type && n->type->owner == &plugin)
            return true;
    return false;
}

// Must run while the record is alive, since its address is the key for types and commands. The
// flag `warn` only controls logging; the removal is the same either way.
void PluginManager::removeLeftovers(PluginRecord& plugin, bool warn)
{
    HostScene& scene = HostScene::instance();
    for (const MString& t : scene.types().removeOwnedBy(&plugin))
        if (warn)
            scene.logWarning("plug-in " + plugin.name + " left node type " + t + " registered; removed");
    for (const MString& c : scene.commands().removeOwnedBy(&plugin))
        if (warn)
            scene.logWarning("plug-in " + plugin.name + " left command " + c + " registered; removed");
    // In-process plug-in objects have no address range, so no callbacks are removed for them here.
    if (plugin.codeBegin) {
        const size_t n = scene.messages().removeInRange(plugin.codeBegin, plugin.codeEnd);
        if (n && warn)
            scene.logWarning("plug-in " + plugin.name + " left " + MString(std::to_string(n)) +
                             " callbacks installed; removed");
    }
}

MObject PluginManager::load(const MString& path, MStatus* status)
{
    HostScene& scene = HostScene::instance();
    if (path.isEmpty()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no plug-in path given"));
        return MObject();
    }
    const MString name = baseName(path);
    if (!find(name).isNull()) {
        setStatus(status, MStatus(MS::kFailure, "plug-in " + name + " is already loaded"));
        return MObject();
    }
    // RTLD_NOW resolves function symbols now, so a missing one fails here with a message instead
    // of at a later call. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries
    // loaded later.
    void* handle = dlopen(path.asChar(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() also clears the stored error, so it is called once and its result kept.
        const char* err = dlerror();
        setStatus(status, MStatus(MS::kFailure, "cannot open " + path + ": " + (err ? err : "unknown error")));
        return MObject();
    }
    auto plugin = std::make_shared<PluginRecord>();
    plugin->name = name;
    plugin->path = path;
    plugin->handle = handle;
    plugin->initialize = reinterpret_cast<PluginRecord::EntryFunction>(dlsym(handle, "initializePlugin"));
    plugin->uninitialize = reinterpret_cast<PluginRecord::EntryFunction>(dlsym(handle, "uninitializePlugin"));
    const char* api = static_cast<const char*>(dlsym(handle, "MApiVersion"));
    if (!plugin->initialize || !plugin->uninitialize || !api) {
        dlclose(handle);
        setStatus(status, MStatus(MS::kFailure, path + " is not a plug-in: it lacks " +
                                                    (!plugin->initialize     ? "initializePlugin"
                                                     : !plugin->uninitialize ? "uninitializePlugin"
                                                                             : "MApiVersion")));
        return MObject();
    }
    plugin->apiVersion = api;
    plugin->numbering = ApiNumbering::versionOf(plugin->apiVersion);
    // Checked before the record is listed and before initializePlugin runs, so a refusal only has
    // to close the library.
    if (const MStatus numbering = checkNumbering(name, plugin->numbering); !numbering) {
        dlclose(handle);
        setStatus(status, numbering);
        return MObject();
    }
    codeRange(handle, plugin->codeBegin, plugin->codeEnd);
    // Listed before initializePlugin runs, so find() already knows the plug-in during its
    // start-up; the failure branch has to take it out again.
    m_plugins.push_back(plugin);
    // Its registrations already speak its numbering.
    ApiNumbering::setVersion(plugin->numbering);

    MObject obj(plugin);
    const MStatus init = plugin->initialize(obj);
    if (!init) {
        scene.logError("plug-in " + name + " failed to initialise: " + init.errorString());
        // Nodes made during the failed start-up go first, then its registrations.
        for (const auto& n : std::vector(scene.graph().nodes()))
            if (n->type && n->type->owner == plugin.get())
                scene.graph().removeNode(n, DependencyGraph::Removal::Destroy, true);
        // Has to come before dlclose, while the code behind the registrations is still mapped. No
        // warnings, as the failure itself has been logged.
        removeLeftovers(*plugin, false);
        m_plugins.erase(std::remove(m_plugins.begin(), m_plugins.end(), plugin), m_plugins.end());
        // Follows the erase, so that the failed plug-in's numbering no longer counts.
        settleNumbering();
        dlclose(handle);
        plugin->handle = nullptr;
        setStatus(status, init);
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return obj;
}

MStatus PluginManager::unload(const MString& name)
{
    HostScene& scene = HostScene::instance();
    const auto it = std::find_if(m_plugins.begin(), m_plugins.end(), [&](const auto& p) { return p->name == name; });
    if (it == m_plugins.end())
        return MStatus(MS::kFailure, "plug-in " + name + " is not loaded");
    // This copy keeps the record alive after it is erased from the list, as its handle is still
    // needed to close the library.
    auto plugin = *it;
    // The three refusals come before any change, so a refused unload leaves the undo list, the
    // registrations and the library as they were.
    if (inUse(*plugin))
        return MStatus(MS::kFailure, "plug-in " + name + " is in use: nodes of its types exist");
    // Its code runs tools and manipulators: they must go first.
    const MString tool = ToolContexts::instance().madeBy(plugin.get());
    if (!tool.isEmpty())
        return MStatus(MS::kFailure, "plug-in " + name + " is in use: its tool " + tool + " exists");
    const MString manip = Manipulators::instance().shownOwnedBy(plugin.get());
    if (!manip.isEmpty())
        return MStatus(MS::kFailure, "plug-in " + name + " is in use: its manipulator " + manip + " is shown");
    // Commands kept for undo may belong to the plug-in; their code goes away.
    scene.flushUndo();
    scene.graph().destroyDetachedOwnedBy(plugin.get());
    // By now the undo list is flushed, and it stays so even when uninitializePlugin fails.
    if (plugin->uninitialize) {
        const MStatus st = plugin->uninitialize(MObject(plugin));
        if (!st) {
            scene.logError("plug-in " + name + " failed to uninitialise: " + st.errorString());
            // The record stays listed with its library open, so unload can be called again.
            return st;
        }
    }
    // Runs after uninitializePlugin, so the warnings name only what the plug-in did not deregister
    // itself, and before dlclose.
    removeLeftovers(*plugin, true);
    m_plugins.erase(std::find(m_plugins.begin(), m_plugins.end(), plugin));
    settleNumbering();
    if (plugin->handle)
        dlclose(plugin->handle);
    plugin->handle = nullptr;
    return MS::kSuccess;
}

// With nothing loaded, any numbering is accepted. Otherwise it must equal that of every loaded
// plug-in, which keeps the whole list on one numbering.
MStatus PluginManager::checkNumbering(const MString& name, int apiVersion) const
{
    for (const auto& p : m_plugins)
        if (p->numbering != apiVersion)
            return MStatus(MS::kFailure, "plug-in " + name + " is built for host API " +
                                             MString(std::to_string(apiVersion)) + " but the loaded plug-in " +
                                             p->name + " for " + MString(std::to_string(p->numbering)) +
                                             ": the host answers one API numbering at a time");
    return MS::kSuccess;
}

void PluginManager::settleNumbering()
{
    // The first record can speak for all, because checkNumbering lets only equal numberings into
    // the list.
    ApiNumbering::setVersion(m_plugins.empty() ? ApiNumbering::kNewer : m_plugins.front()->numbering);
}

// Returns a null object when the numbering clashes with a loaded plug-in. Unlike load(), it does
// not check whether the name is taken, and it calls no entry point.
MObject PluginManager::createInProcess(const MString& name, int apiVersion)
{
    auto plugin = std::make_shared<PluginRecord>();
    plugin->name = name;
    plugin->apiVersion = MString(std::to_string(apiVersion));
    plugin->numbering = ApiNumbering::versionOf(plugin->apiVersion);
    if (!checkNumbering(name, plugin->numbering))
        return MObject();
    m_plugins.push_back(plugin);
    ApiNumbering::setVersion(plugin->numbering);
    return MObject(plugin);
}

void PluginManager::releaseInProcess(const MObject& obj)
{
    auto plugin = obj.as<PluginRecord>();
    // Records with a library behind them are ignored here; they have to go through unload().
    if (!plugin || plugin->handle)
        return;
    ToolContexts::instance().removeMadeBy(plugin.get());
    Manipulators::instance().dropOwnedBy(plugin.get());
    removeLeftovers(*plugin, false);
    // The local shared pointer keeps the record alive through this erase.
    m_plugins.erase(std::remove(m_plugins.begin(), m_plugins.end(), plugin), m_plugins.end());
    settleNumbering();
}

MObject PluginManager::find(const MString& name) const
{
    for (const auto& p : m_plugins)
        if (p->name == name)
            return MObject(p);
    return MObject();
}

std::vector<MObject> PluginManager::loaded() const
{
    std::vector<MObject> out;
    for (const auto& p : m_plugins)
        out.emplace_back(p);
    return out;
}

void PluginManager::unloadAll(bool force)
{
    while (!m_plugins.empty()) {
        // Works from the newest plug-in to the oldest. Each pass either shortens the list by one
        // or returns, so the loop ends.
        auto plugin = m_plugins.back();
        if (force) {
            ToolContexts::instance().removeMadeBy(plugin.get());
            Manipulators::instance().dropOwnedBy(plugin.get());
        }
        // A plug-in object without a library counts as a failure: without `force` it ends the
        // loop, leaving itself and the older plug-ins loaded; with `force` it is removed below.
        const MStatus st = plugin->handle ? unload(plugin->name) : MStatus(MS::kFailure);
        if (!st) {
            if (!force)
                return;
            // A failed unload leaves the record in the list, so the removal it did not reach is
            // done here, without warnings.
            removeLeftovers(*plugin, false);
            m_plugins.erase(std::remove(m_plugins.begin(), m_plugins.end(), plugin), m_plugins.end());
            settleNumbering();
            // While nodes of its types remain the library is left open, because closing it would
            // unmap the code they run.
            if (plugin->handle && !inUse(*plugin))
                dlclose(plugin->handle);
            plugin->handle = nullptr;
        }
    }
}

}  // namespace zykhost
