#pragma once

#include "host/MArrays.h"
#include "host/MObject.h"
#include "host/MSelectionList.h"
#include "host/MSelectionMask.h"
#include "host/MStatus.h"
#include "host/MString.h"

// Global host services: messages to the user, command execution and node
// deletion.
class MGlobal {
public:
    enum ListAdjustment { kReplaceList = 0, kXORWithList = 1, kRemoveFromList = 2, kAddToList = 3 };
    enum MSelectionMode { kSelectObjectMode = 0, kSelectComponentMode = 1, kSelectRootMode = 2 };
    enum SelectionMethod { kWireframeSelectMethod = 0, kSurfaceSelectMethod = 1 };

    // --- selection ----------------------------------------------------------
    static MStatus getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable = false);
    static MStatus setActiveSelectionList(const MSelectionList& list, ListAdjustment how = kReplaceList);
    static MStatus selectByName(const MString& name, ListAdjustment how = kAddToList);
    // Selects what the host's picker reports inside the rectangle (the
    // stand-in has no viewport; without a picker nothing lies there).
    static MStatus selectFromScreen(short x1, short y1, short x2, short y2, ListAdjustment how = kAddToList,
                                    SelectionMethod method = kWireframeSelectMethod);
    static MSelectionMode selectionMode(MStatus* status = nullptr);
    static MStatus setSelectionMode(MSelectionMode mode);
    static MSelectionMask objectSelectionMask(MStatus* status = nullptr);
    static MStatus setObjectSelectionMask(const MSelectionMask& mask);
    static MSelectionMask componentSelectionMask(MStatus* status = nullptr);
    static MStatus setComponentSelectionMask(const MSelectionMask& mask);

    static void displayError(const MString& text);
    static void displayWarning(const MString& text);
    static void displayInfo(const MString& text);

    // Runs a command string now; every executed string is logged by the
    // host. With `undoEnabled` false (the default) nothing the command does
    // enters the undo queue. A result variable is left untouched when the
    // command gives no result.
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
