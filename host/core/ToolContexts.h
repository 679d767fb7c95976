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
    // Tools are dropped (the active one cleaned up first).
    void clear();

private:
    std::map<MString, std::unique_ptr<MPxContext>> m_tools;
    MPxContext* m_active = nullptr;
};

} // namespace zykhost
