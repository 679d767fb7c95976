#pragma once
// "deleteZykFBody": deletes the selected fracture-body nodes. Every solver's
// simulation is reset first. Each node's clusters are dissolved, its engine
// body released and the node deleted; its fragments come back as free
// bodies (unlocked, in the world; a fragment set for first-hit activation
// comes back static with first-hit activation), or are deleted too with
// "-deleteBodies". The deletions are kept out of the host's undo queue.
//
// It records nothing an undo could replay, so it reports itself as not
// undoable.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class FractureBodyNode;

class FBodyDeleteCmd : public UndoableCommand {
public:
    FBodyDeleteCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;
    bool isUndoable() const override { return false; }

private:
    static void deleteFractureBody(FractureBodyNode& fracture, bool deleteBodies);
};
