#pragma once

#include "host/MArrays.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

// Global host services: messages to the user, command execution and node
// deletion.
class MGlobal {
public:
    static void displayError(const MString& text);
    static void displayWarning(const MString& text);
    static void displayInfo(const MString& text);

    // Runs a command string now. The display and undo flags are accepted;
    // every executed string is logged by the host.
    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, double& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MIntArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MDoubleArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // Queues a command string; it runs when the host's idle queue is flushed.
    static MStatus executeCommandOnIdle(const MString& command, bool displayEnabled = false);

    // Deletes a node at once (node-removed messages, connections broken,
    // destroyed); a locked node refuses.
    static MStatus deleteNode(const MObject& node);
};
