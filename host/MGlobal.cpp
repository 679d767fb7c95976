#include "host/MGlobal.h"

#include "host/core/HostScene.h"

using zykhost::CommandResult;
using zykhost::HostScene;

void MGlobal::displayError(const MString& text) { HostScene::instance().logError(text); }
void MGlobal::displayWarning(const MString& text) { HostScene::instance().logWarning(text); }
void MGlobal::displayInfo(const MString& text) { HostScene::instance().logInfo(text); }

MStatus MGlobal::executeCommand(const MString& command, bool, bool)
{
    CommandResult ignored;
    return HostScene::instance().executeCommand(command, ignored);
}

// Integer results read an int result, else the first element of an int
// array, else a number; 0 when the command gave none. Likewise for the others.
MStatus MGlobal::executeCommand(const MString& command, int& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result = 0;
    if (!r.ints.empty()) result = r.ints.front();
    else if (!r.doubles.empty()) result = static_cast<int>(r.doubles.front());
    else if (!r.strings.empty() && r.strings.front().isInt()) result = r.strings.front().asInt();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result = 0.0;
    if (!r.doubles.empty()) result = r.doubles.front();
    else if (!r.ints.empty()) result = r.ints.front();
    else if (!r.strings.empty() && r.strings.front().isDouble()) result = r.strings.front().asDouble();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result = MString();
    if (!r.strings.empty()) result = r.strings.front();
    else if (!r.ints.empty()) result = MString(std::to_string(r.ints.front()));
    else if (!r.doubles.empty()) result += r.doubles.front();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result.clear();
    for (int v : r.ints) result.append(v);
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result.clear();
    for (double v : r.doubles) result.append(v);
    if (r.doubles.empty())
        for (int v : r.ints) result.append(v);
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool, bool)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r);
    result.clear();
    for (const MString& v : r.strings) result.append(v);
    return st;
}

MStatus MGlobal::executeCommandOnIdle(const MString& command, bool)
{
    HostScene::instance().queueIdle(command);
    return MS::kSuccess;
}

MStatus MGlobal::deleteNode(const MObject& node)
{
    auto rec = node.as<zykhost::NodeRecord>();
    if (!rec) return MStatus(MS::kInvalidParameter, "object is not a node");
    return HostScene::instance().graph().removeNode(rec, zykhost::DependencyGraph::Removal::Destroy, false);
}
