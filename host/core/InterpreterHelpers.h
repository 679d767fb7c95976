#pragma once

#include "host/MGlobal.h"
#include "host/MSelectionList.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/HostScene.h"
#include "host/core/NodeRecord.h"

#include <memory>

// Small pieces the interpreter's command files share. Only the command files
// (host/core/Interpreter*.cpp) include this header.
namespace zykhost {

// A command's refusal of its words: "command: why".
inline MStatus fail(const char* command, const MString& why)
{
    return MStatus(MS::kInvalidParameter, MString(command) + ": " + why);
}

// Makes `node` the whole active selection.
inline void selectOnly(const std::shared_ptr<NodeRecord>& node)
{
    MSelectionList sel;
    sel.add(node->handle());
    MGlobal::setActiveSelectionList(sel);
}

// Gives the node's name as the command's result.
inline MStatus giveNodeName(const std::shared_ptr<NodeRecord>& node, CommandResult& result)
{
    result.kind = CommandResult::Kind::String;
    result.strings = {node->name};
    return MS::kSuccess;
}

// What a command that makes a node does last: the new node becomes the
// selection and its name the result.
inline MStatus selectAndGiveName(const std::shared_ptr<NodeRecord>& node, CommandResult& result)
{
    selectOnly(node);
    return giveNodeName(node, result);
}

}  // namespace zykhost
