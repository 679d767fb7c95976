/*
 * Gives plug-ins static access to the services of the one HostScene: messages, command strings,
 * node deletion and selection. The executeCommand() overloads run the command the same way and
 * differ in how they turn the CommandResult into the caller's type. Selection changes meet in
 * adjust(), which combines a new list with the stored active one, while modes and masks are read
 * and written directly in the scene's selection state.
 */
#include "host/MGlobal.h"

#include "host/core/HostScene.h"

#include <algorithm>

using zykhost::CommandResult;
using zykhost::HostScene;

void MGlobal::displayError(const MString& text)
{
    HostScene::instance().logError(text);
}
void MGlobal::displayWarning(const MString& text)
{
    HostScene::instance().logWarning(text);
}
void MGlobal::displayInfo(const MString& text)
{
    HostScene::instance().logInfo(text);
}

MStatus MGlobal::executeCommand(const MString& command, bool, bool undoEnabled)
{
    // The scene needs somewhere to put a result, though this overload drops it.
    CommandResult ignored;
    return HostScene::instance().executeCommand(command, ignored, undoEnabled);
}

// A result variable is left as it is when the command gives no result.
// Integer results read an int result, else the first element of an int
// array, else a number. Likewise for the others.
MStatus MGlobal::executeCommand(const MString& command, int& result, bool, bool undoEnabled)
{
    // A number is clamped before the cast because converting a double outside the int range is
    // undefined in C++: 3.7 gives 3, and 5e9 gives 2147483647. A string counts only if it reads as
    // an int, so other text leaves the result variable alone.
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    if (!r.ints.empty())
        result = r.ints.front();
    else if (!r.doubles.empty())
        result = static_cast<int>(std::clamp(r.doubles.front(), -2147483648.0, 2147483647.0));
    else if (!r.strings.empty() && r.strings.front().isInt())
        result = r.strings.front().asInt();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool, bool undoEnabled)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    // Doubles come first here so that a fraction is not lost; ints and then a numeric string are
    // the fallbacks.
    if (!r.doubles.empty())
        result = r.doubles.front();
    else if (!r.ints.empty())
        result = r.ints.front();
    else if (!r.strings.empty() && r.strings.front().isDouble())
        result = r.strings.front().asDouble();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool, bool undoEnabled)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    // Only the first element is used. For a double the target is emptied first because += appends
    // to it.
    if (!r.strings.empty())
        result = r.strings.front();
    else if (!r.ints.empty())
        result = MString(std::to_string(r.ints.front()));
    else if (!r.doubles.empty())
        (result = MString()) += r.doubles.front();
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool, bool undoEnabled)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    // The test is on the kind and not on empty lists: a command that returns an empty array clears
    // the caller's array, while one that returns nothing leaves it untouched.
    if (r.kind == CommandResult::Kind::None)
        return st;
    result.clear();
    // Only ints are copied; a result of another kind leaves the array empty.
    for (int v : r.ints)
        result.append(v);
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool, bool undoEnabled)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    if (r.kind == CommandResult::Kind::None)
        return st;
    result.clear();
    for (double v : r.doubles)
        result.append(v);
    // An int array is widened to doubles, but only when there are no doubles, so the two lists are
    // not mixed.
    if (r.doubles.empty())
        for (int v : r.ints)
            result.append(v);
    return st;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool, bool undoEnabled)
{
    CommandResult r;
    const MStatus st = HostScene::instance().executeCommand(command, r, undoEnabled);
    if (r.kind == CommandResult::Kind::None)
        return st;
    result.clear();
    // Numbers are not turned into text here, unlike in the single-string overload.
    for (const MString& v : r.strings)
        result.append(v);
    return st;
}

MStatus MGlobal::executeCommandOnIdle(const MString& command, bool)
{
    // Success means only that the command was queued; its own outcome is not reported here.
    HostScene::instance().queueIdle(command);
    return MS::kSuccess;
}

MStatus MGlobal::deleteNode(const MObject& node)
{
    // The object must resolve to a node record before the graph is asked to remove it.
    auto rec = node.as<zykhost::NodeRecord>();
    if (!rec)
        return MStatus(MS::kInvalidParameter, "object is not a node");
    return HostScene::instance().graph().removeNode(rec, zykhost::DependencyGraph::Removal::Destroy, false);
}

// --- selection ------------------------------------------------------------------

namespace {
// Works on a copy and writes it back at the end, which lets MSelectionList do the merging. For
// instance, with A and B active and a list of B and C, replacing gives B and C, adding gives A, B
// and C, XOR gives A and C, and removing gives A.
void adjust(std::vector<zykhost::SelectionItem>& active, const MSelectionList& list, MGlobal::ListAdjustment how)
{
    MSelectionList current;
    current.setItems(active);
    switch (how) {
    case MGlobal::kReplaceList: current = list; break;
    case MGlobal::kAddToList: current.merge(list, MSelectionList::kMergeNormal); break;
    case MGlobal::kXORWithList: current.merge(list, MSelectionList::kXORWithList); break;
    case MGlobal::kRemoveFromList: current.merge(list, MSelectionList::kRemoveFromList); break;
    }
    active = current.items();
}
}  // namespace

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    // The caller gets a copy of the live items, so later selection changes do not alter its list.
    list.setItems(HostScene::instance().selection().liveActive());
    return MS::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(const MSelectionList& list, ListAdjustment how)
{
    adjust(HostScene::instance().selection().active, list, how);
    return MS::kSuccess;
}

MStatus MGlobal::selectByName(const MString& name, ListAdjustment how)
{
    MSelectionList list;
    // A name that cannot be added ends the call here, before the active selection is touched.
    const MStatus st = list.add(name);
    if (!st)
        return st;
    return setActiveSelectionList(list, how);
}

MStatus MGlobal::selectFromScreen(short x1, short y1, short x2, short y2, ListAdjustment how, SelectionMethod)
{
    auto& sel = HostScene::instance().selection();
    // The rectangle is recorded even when there is no picker or nothing is hit.
    sel.screenSelections.push_back({x1, y1, x2, y2});
    MSelectionList picked;
    if (sel.picker)
        for (const MObject& node : sel.picker(x1, y1, x2, y2))
            if (!node.isNull())
                picked.add(node);
    // An empty pick still goes through adjust(): with kReplaceList it clears the selection, with
    // the other adjustments it changes nothing.
    adjust(sel.active, picked, how);
    return MS::kSuccess;
}

MGlobal::MSelectionMode MGlobal::selectionMode(MStatus* status)
{
    setStatus(status, MS::kSuccess);
    // The mode is stored in the scene and cast back to the enum here; setSelectionMode() writes
    // the same field.
    return static_cast<MSelectionMode>(HostScene::instance().selection().mode);
}

MStatus MGlobal::setSelectionMode(MSelectionMode mode)
{
    HostScene::instance().selection().mode = mode;
    return MS::kSuccess;
}

MSelectionMask MGlobal::objectSelectionMask(MStatus* status)
{
    setStatus(status, MS::kSuccess);
    return MSelectionMask(HostScene::instance().selection().objectMask);
}

MStatus MGlobal::setObjectSelectionMask(const MSelectionMask& mask)
{
    // Only the type value of the mask is stored, and the getter builds a new mask from it. The
    // component mask below is kept separately in the same way.
    HostScene::instance().selection().objectMask = mask.type();
    return MS::kSuccess;
}

MSelectionMask MGlobal::componentSelectionMask(MStatus* status)
{
    setStatus(status, MS::kSuccess);
    return MSelectionMask(HostScene::instance().selection().componentMask);
}

MStatus MGlobal::setComponentSelectionMask(const MSelectionMask& mask)
{
    HostScene::instance().selection().componentMask = mask.type();
    return MS::kSuccess;
}
