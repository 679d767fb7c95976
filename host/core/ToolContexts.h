#pragma once

#include "host/MEvent.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <map>
#include <memory>

class MPxContext;

namespace zykhost {

// The tools made by context commands, by name, and the active one.
// Running a context command ("selectZykContext myTool") makes a tool
// through its MPxContextCommand::makeObj; `setToolTo` switches tools
// (clean-up of the old one, set-up of the new one).
class ToolContexts {
public:
    static ToolContexts& instance();

    MStatus make(const MString& contextCommand, const MString& toolName, MString* given);
    MStatus setToolTo(const MString& toolName);
    MPxContext* active() const { return m_active; }
    MPxContext* find(const MString& toolName) const;
    // Deletes a tool (cleaned up first when it is the active one).
    MStatus remove(const MString& toolName);
    // Tools are dropped (the active one cleaned up first).
    void clear();

    // Tools made by the context commands of a plug-in: the name of one of
    // them (empty when none), and deleting them before the plug-in goes.
    MString madeBy(const void* owner) const;
    void removeMadeBy(const void* owner);

private:
    struct Tool {
        std::unique_ptr<MPxContext> context;
        const void* owner = nullptr;  // the plug-in of the context command
    };
    std::map<MString, Tool> m_tools;
    MPxContext* m_active = nullptr;
};

}  // namespace zykhost
