/*
 * Holds the result that commands hand back and the defaults a command gets when it does not
 * override them. There is one result for all commands, not one per object. Each setResult replaces
 * it with a value and a matching kind, while appendToResult grows it into an array. Messages are
 * passed on to MGlobal.
 */
#include "host/MPxCommand.h"

#include "host/MGlobal.h"

namespace {
zykhost::CommandResult g_result;
}

using Kind = zykhost::CommandResult::Kind;

// isUndoable is false by default; a command that returns true there needs its own undoIt and
// redoIt, or both report failure.
MStatus MPxCommand::undoIt()
{
    return MStatus(MS::kFailure, "the command cannot be undone");
}
MStatus MPxCommand::redoIt()
{
    return MStatus(MS::kFailure, "the command cannot be redone");
}

MSyntax MPxCommand::syntax() const
{
    // The lookup goes by the name stored in this object; an unknown name or a command without a
    // syntax function gives an empty MSyntax.
    const auto* entry = zykhost::HostScene::instance().commands().find(m_commandName, false);
    if (entry && entry->syntax)
        return entry->syntax();
    return MSyntax();
}

zykhost::CommandResult& MPxCommand::currentResult()
{
    return g_result;
}

void MPxCommand::setResult(bool v)
{
    // There is no separate boolean kind: true is stored as the integer 1.
    setResult(v ? 1 : 0);
}
void MPxCommand::setResult(int v)
{
    // Clearing first drops values of another kind, so only the list that matches the new kind is
    // filled.
    g_result.clear();
    g_result.kind = Kind::Int;
    g_result.ints = {v};
}
void MPxCommand::setResult(unsigned int v)
{
    setResult(static_cast<int>(v));
}
void MPxCommand::setResult(double v)
{
    g_result.clear();
    g_result.kind = Kind::Double;
    g_result.doubles = {v};
}
void MPxCommand::setResult(const MString& v)
{
    g_result.clear();
    g_result.kind = Kind::String;
    g_result.strings = {v};
}

void MPxCommand::setResult(const MIntArray& v)
{
    g_result.clear();
    g_result.kind = Kind::IntArray;
    g_result.ints = v.items();
}

void MPxCommand::setResult(const MDoubleArray& v)
{
    g_result.clear();
    g_result.kind = Kind::DoubleArray;
    g_result.doubles = v.items();
}

void MPxCommand::setResult(const MStringArray& v)
{
    g_result.clear();
    g_result.kind = Kind::StringArray;
    g_result.strings = v.items();
}

void MPxCommand::appendToResult(const MString& v)
{
    // A single string becomes the first element of the array: setResult("a") followed by appending
    // "b" gives the string array a, b. The integer and double versions promote in the same way.
    if (g_result.kind == Kind::None || g_result.kind == Kind::String)
        g_result.kind = Kind::StringArray;
    g_result.strings.push_back(v);
}

void MPxCommand::appendToResult(int v)
{
    if (g_result.kind == Kind::None || g_result.kind == Kind::Int)
        g_result.kind = Kind::IntArray;
    g_result.ints.push_back(v);
}

void MPxCommand::appendToResult(double v)
{
    if (g_result.kind == Kind::None || g_result.kind == Kind::Double)
        g_result.kind = Kind::DoubleArray;
    g_result.doubles.push_back(v);
}

void MPxCommand::clearResult()
{
    g_result.clear();
}

void MPxCommand::displayError(const MString& text)
{
    MGlobal::displayError(text);
}
void MPxCommand::displayWarning(const MString& text)
{
    MGlobal::displayWarning(text);
}
void MPxCommand::displayInfo(const MString& text)
{
    MGlobal::displayInfo(text);
}
