#pragma once

#include "host/MArgList.h"
#include "host/MArrays.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MSyntax.h"
#include "host/core/HostScene.h"

// Base class of the plug-in's commands. The host creates one object per
// invocation with the command's creator and calls doIt; an undoable command
// is then kept for undo and redo, anything else is deleted.
class MPxCommand {
public:
    MPxCommand() = default;
    virtual ~MPxCommand() = default;
    MPxCommand(const MPxCommand&) = delete;
    MPxCommand& operator=(const MPxCommand&) = delete;

    virtual MStatus doIt(const MArgList& args) = 0;
    virtual MStatus undoIt();
    virtual MStatus redoIt();
    virtual bool isUndoable() const { return false; }
    virtual bool hasSyntax() const { return true; }

    // The syntax registered with the command (empty without a syntax function).
    MSyntax syntax() const;

    static void setResult(bool value);
    static void setResult(int value);
    static void setResult(unsigned int value);
    static void setResult(double value);
    static void setResult(const MString& value);
    static void setResult(const char* value) { setResult(MString(value)); }
    static void setResult(const MIntArray& value);
    static void setResult(const MDoubleArray& value);
    static void setResult(const MStringArray& value);
    static void appendToResult(const MString& value);
    static void appendToResult(int value);
    static void appendToResult(double value);
    static void clearResult();

    static void displayError(const MString& text);
    static void displayWarning(const MString& text);
    static void displayInfo(const MString& text);

    // Host side: the result of the command being run.
    static zykhost::CommandResult& currentResult();

private:
    friend class zykhost::HostScene;
    MString m_commandName;
};
