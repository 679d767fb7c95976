/*
 * Keeps tools by name and tracks the active one. The map owns the tools and the active pointer
 * only borrows from it, so the active tool gets its clean-up call and the pointer is cleared
 * before that tool is destroyed. Each tool also records the owner of its command, by which a
 * plug-in's tools are found and removed as a group.
 */
#include "host/core/ToolContexts.h"

#include "host/MPxContext.h"
#include "host/MPxContextCommand.h"
#include "host/core/HostScene.h"

namespace zykhost {

ToolContexts& ToolContexts::instance()
{
    static ToolContexts* tools = new ToolContexts();
    return *tools;
}

MStatus ToolContexts::make(const MString& contextCommand, const MString& toolName, MString* given)
{
    const CommandRegistry::Entry* entry = HostScene::instance().commands().find(contextCommand, true);
    if (!entry)
        return MStatus(MS::kNotFound, "unknown context command " + contextCommand);
    // The command object serves only to make the tool and is deleted on return; the tool lives on
    // in the map.
    std::unique_ptr<MPxContextCommand> cmd(static_cast<MPxContextCommand*>(entry->creator()));
    if (!cmd)
        return MStatus(MS::kFailure, "the creator of " + contextCommand + " made nothing");
    std::unique_ptr<MPxContext> tool(cmd->makeObj());
    if (!tool)
        return MStatus(MS::kFailure, contextCommand + " made no tool");
    MString name = toolName;
    // Numbers are tried from 1 until a name is free: with selectZykContext1 taken, the result is
    // selectZykContext2. A name given by the caller is not altered, so a clash there fails.
    if (name.isEmpty())
        for (int k = 1; name.isEmpty() || m_tools.count(name); ++k)
            name = contextCommand + MString(std::to_string(k));
    if (m_tools.count(name))
        return MStatus(MS::kFailure, "a tool named " + name + " exists");
    m_tools[name] = Tool{std::move(tool), entry->owner};
    if (given)
        *given = name;
    return MS::kSuccess;
}

MPxContext* ToolContexts::find(const MString& toolName) const
{
    const auto it = m_tools.find(toolName);
    return it == m_tools.end() ? nullptr : it->second.context.get();
}

MStatus ToolContexts::setToolTo(const MString& toolName)
{
    MPxContext* next = find(toolName);
    if (!next)
        return MStatus(MS::kNotFound, "no tool named " + toolName);
    if (m_active == next)
        return MS::kSuccess;
    if (m_active)
        m_active->toolOffCleanup();
    // Switched between the two calls, so the new tool is already the active one while its
    // toolOnSetup runs.
    m_active = next;
    MEvent event;
    next->toolOnSetup(event);
    return MS::kSuccess;
}

MStatus ToolContexts::remove(const MString& toolName)
{
    const auto it = m_tools.find(toolName);
    if (it == m_tools.end())
        return MStatus(MS::kNotFound, "no tool named " + toolName);
    if (m_active == it->second.context.get()) {
        m_active->toolOffCleanup();
        m_active = nullptr;
    }
    m_tools.erase(it);
    return MS::kSuccess;
}

void ToolContexts::clear()
{
    if (m_active)
        m_active->toolOffCleanup();
    m_active = nullptr;
    m_tools.clear();
}

MString ToolContexts::madeBy(const void* owner) const
{
    for (const auto& [name, tool] : m_tools)
        if (tool.owner == owner)
            return name;
    return MString();
}

void ToolContexts::removeMadeBy(const void* owner)
{
    // Searches afresh each time because remove erases the entry just found. An empty name can mean
    // "none left" since make never stores one.
    for (MString name = madeBy(owner); !name.isEmpty(); name = madeBy(owner))
        (void)remove(name);
}

}  // namespace zykhost
