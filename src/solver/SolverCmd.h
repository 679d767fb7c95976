#pragma once
// "zykSolver": finds the scene's solver node, or makes one when there is
// none, and acts on it. A new solver ("zykSolverNode1" in a fresh scene) is
// made through the command's modifier, fed by the scene's time node, given a
// frame cache as long as the playback range, and followed on idle by the
// user-interface procedure that aligns gravity with the up axis.
//
// The action, on the found or new solver: "-repportCollisions" switches the
// world's collision reporting (result "repport collisions enabled" /
// "repport collisions disabled"); else "-clearAllcollisions" releases the
// reported contacts; else the result is the solver's name. Undo removes a
// solver the call made (with its time connection); the report setting and
// the cache size are not undone.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class SolverCmd : public UndoableCommand {
public:
    SolverCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;

private:
    // Makes the solver through the modifier and wires and sizes it.
    MObject makeSolver();
    void act(const MObject& solver);
};
